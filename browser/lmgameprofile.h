#pragma once

#include <QString>

class QLockFile;
class QObject;
class QWebEngineProfile;

// The browser profile of a game page host: cookies, localStorage, IndexedDB and cache of
// one account's game kept on disk under the data folder ("games/<key>"), so that game
// saves outlive the tab. Only one process may use a storage folder at a time: a second
// host of the same key gets no profile and runs off the record.
class LMGameProfile final
{
public:
    // The environment variable a page host reads its key from.
    static const char *environmentName() { return "LMGAMEBOX_GAME_PROFILE"; }
    // Set for a page host started ahead of its game (the spare).
    static const char *aheadEnvironmentName() { return "LMGAMEBOX_HOST_AHEAD"; }

    // A key is letters, digits and '-' only, at most 64 characters.
    static bool isValidKey(const QString &key);
    static QString storagePath(const QString &key);

    // A running process holds that key's storage folder now. Only looks: never takes the
    // lock, so a host opening the profile meanwhile is not turned away.
    static bool isInUse(const QString &key);

    // The profile of that key, owned by parent; null when the key is invalid or another
    // process holds it.
    static QWebEngineProfile *open(const QString &key, QObject *parent);

    // A profile with no key yet, made ahead so that the engine starts before the game is
    // known (an engine with its renderer inside the host allows one profile only). Nothing
    // may use it before adopt(): its storage folders are set then.
    static QWebEngineProfile *openAhead(QObject *parent);
    // Gives a profile made ahead the storage of that key, as open() would. False, leaving it
    // unchanged, when the key is invalid or another process holds it.
    static bool adopt(QWebEngineProfile *profile, const QString &key);
};
