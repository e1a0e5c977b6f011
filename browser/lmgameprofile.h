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

    // A key is letters, digits and '-' only, at most 64 characters.
    static bool isValidKey(const QString &key);
    static QString storagePath(const QString &key);

    // A running process holds that key's storage folder now. Only looks: never takes the
    // lock, so a host opening the profile meanwhile is not turned away.
    static bool isInUse(const QString &key);

    // The profile of that key, owned by parent; null when the key is invalid or another
    // process holds it.
    static QWebEngineProfile *open(const QString &key, QObject *parent);
};
