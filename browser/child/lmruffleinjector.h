#pragma once

#include <QString>

class QWebEnginePage;

// Brings the installed Flash player (Ruffle) into a game page: when the Flash control is
// registered and its bundle holds the player, the page gets the player at document creation
// (polyfill mode, so <embed>/<object> SWFs play) and its profile serves the player's files
// from the bundle. Without it installed nothing is added.
class LMRuffleInjector final
{
public:
    // True when the player was added to the page.
    static bool attach(QWebEnginePage *page);
    // The same with an explicit bundle (the registered Flash control's file).
    static bool attach(QWebEnginePage *page, const QString &bundlePath);

    // The configuration set before the player loads: games start at once on the user's
    // own opening of the game, without splash or unmute overlay.
    static QString configScript();
    static QString scriptName() { return QStringLiteral("lm-flash-player"); }
};
