#pragma once

#include <QString>

// The rules a game address goes through before it becomes a tab: where it opens, what the
// site needs appended, which game it is, and which page texts make tab titles.
class LMGameAddress final
{
public:
    // "jump_to=pc": the game opens in the default browser, not in a tab.
    static bool opensInBrowser(const QString &address);
    // "jump_to=box": the site wants the player's uid and token appended.
    static QString withCredential(const QString &address, const QString &uid, const QString &token);
    // A page text the tab takes as its title: not an address being loaded.
    static bool isTitle(const QString &text);
    // The tab title of an alt account's game.
    static QString smallGameTitle(const QString &gameName, const QString &userName);
    // The browser profile a page host of this account and game keeps its data in: the
    // game id and a digest of the account name (any name makes a safe folder name).
    static QString profileKey(const QString &account, const QString &gameId);
};
