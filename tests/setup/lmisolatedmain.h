#pragma once

// The installer, the uninstaller and the update end every process named "lmgamebox" they
// can see. A test of them runs in a PID namespace of its own (unshare), so that clients of
// other test runs on this machine are out of their reach; LM_ISOLATED_TEST_MAIN replaces
// QTEST_MAIN and starts the test again inside such a namespace. Without one the cases that
// end processes are skipped (isolatedFromOtherProcesses() is false).

#include <QtTest>

#include <cstdlib>
#include <unistd.h>
#include <vector>

inline bool isolatedFromOtherProcesses()
{
    return qEnvironmentVariable("LM_ISOLATED_TEST") == QLatin1String("1");
}

inline void enterPidNamespace(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("LM_ISOLATED_TEST"))
        return;
    // Tried once: where namespaces are not allowed the test runs without isolation.
    if (std::system("unshare --pid --fork --mount-proc --kill-child true >/dev/null 2>&1") != 0) {
        ::setenv("LM_ISOLATED_TEST", "0", 1);
        return;
    }
    ::setenv("LM_ISOLATED_TEST", "1", 1);
    std::vector<char *> args{const_cast<char *>("unshare"), const_cast<char *>("--pid"),
                             const_cast<char *>("--fork"), const_cast<char *>("--mount-proc"),
                             const_cast<char *>("--kill-child")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    ::setenv("LM_ISOLATED_TEST", "0", 1);
}

#define LM_ISOLATED_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        enterPidNamespace(argc, argv);                                                             \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
