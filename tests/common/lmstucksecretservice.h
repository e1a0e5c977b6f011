#pragma once

// A Secret Service that takes every call and never answers, for tests of a keyring that
// hangs. The test binary starts itself with --stuck-secret-service (on a private session
// bus from dbus-run-session) and waits until the name is taken:
//
//   LM_TEST_MAIN_WITH_STUCK_SECRET_SERVICE(TestSomething)

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <thread>

inline bool isStuckSecretServiceStart(int argc, char *argv[])
{
    return argc == 2 && qstrcmp(argv[1], "--stuck-secret-service") == 0;
}

// Owns the Secret Service name for a minute and serves nothing.
inline int runStuckSecretService(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.freedesktop.secrets")))
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

// Starts this binary as the stuck service and returns once it owns the name.
inline bool startStuckSecretService(QProcess &process)
{
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stuck-secret-service")});
    if (!process.waitForStarted())
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return QTest::qWaitFor([bus] { return bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
                           10000);
}

// main() of a test binary that is also the stuck service when started with
// --stuck-secret-service.
#define LM_TEST_MAIN_WITH_STUCK_SECRET_SERVICE(TestClass)                                         \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        if (isStuckSecretServiceStart(argc, argv))                                                \
            return runStuckSecretService(argc, argv);                                             \
        QCoreApplication app(argc, argv);                                                         \
        TestClass test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
