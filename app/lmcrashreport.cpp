#include "app/lmmodes.h"

#include "app/lmnotice.h"
#include "platform/processes.h"

#include <QProcess>

// Started by the crash handler of a failed process, after the dump is written and the
// games are ended: asks whether to start the client again.
int runCrashReport()
{
    if (showNotice(QStringLiteral("盒子遇到了一个错误即将关闭！\n是否重启盒子?"), true) == 1)
        QProcess::startDetached(currentExecutablePath(), {});
    return 0;
}
