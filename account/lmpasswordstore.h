#pragma once

#include <QString>

#include <functional>

class QObject;

// Remembered sign-in passwords, kept in the system keyring (the freedesktop Secret
// Service) under the user name, never in a settings file.
//
// Every call waits for the keyring at most timeout() milliseconds: a locked keyring
// with a display may wait for an unlock prompt nobody answers, and a broken session
// can take the D-Bus default of 25 s. Any answer other than "no such entry", or no
// answer in time, counts as "no keyring"; after a time-out the keyring is not asked
// again in this process, so one stuck service costs one wait, not one per call.
class LMPasswordStore final
{
public:
    enum class Status {
        Ok,         // done; for a read, the password was found
        NotFound,   // the keyring works but holds no password for that user
        NoKeyring,  // no usable keyring (no bus, no service, locked, error, time-out)
    };

    static Status readPassword(const QString &user, QString *password);
    // The same read without waiting: done gets the outcome once, from the event loop,
    // unless context is gone by then.
    static void readPasswordLater(const QString &user, QObject *context,
                                  std::function<void(Status, const QString &)> done);
    static Status writePassword(const QString &user, const QString &password);
    // Removing a password that is not there is no error (Ok or NotFound).
    static Status removePassword(const QString &user);

    // Whether the keyring answers at all (a read that may find nothing).
    static bool isAvailable();

    // The last error text the keyring gave, for the diagnostics line.
    static QString lastError();

    static int timeout();
    static void setTimeout(int milliseconds);

    // The keyring's service name every entry is filed under.
    static QString serviceName();
};
