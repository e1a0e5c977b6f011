#pragma once

#include <QString>

// One user's remembered sign-in data ("login.ini" in the user's settings folder).
struct LMUserInfo
{
    QString uid;
    QString token;
    QString photo;
    QString username;
    QString password;
    int nrempass = 0;
    int nautologin = 0;
    int nautostart = 0;
    int nquit = 0;
    // A page host kept started in the background so that a game opens at once (1: on).
    int nsparehost = 1;
};

// Writes the user's "login.ini" (group "LMUser") and names the user in "latest.ini".
// The password is never written here: it belongs in the system keyring, and an old
// "password" key is left as it is until takeLegacyPassword moves it out.
// Returns false when a file could not be written.
bool saveUserInfo(const LMUserInfo &info);

// Fills the record for the user named in "latest.ini"; uid and token stay empty.
bool loadUserInfo(LMUserInfo &info);

// Stores value under key in the user's "login.ini" only when the key is already there.
// Returns true when it was written.
bool updateUserInfoKey(const LMUserInfo &info, const QString &key, int value);

// Reads and removes a "password" key that an earlier version stored in the clear.
// Returns false when there was none (password is then left as it is).
bool takeLegacyPassword(const QString &username, QString &password);
