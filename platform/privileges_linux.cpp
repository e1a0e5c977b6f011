/*
 * Answers root-rights questions from the effective user id and checks whether pkexec can be found
 * on PATH.
 */
#include "platform/privileges.h"

#include <QStandardPaths>

#include <unistd.h>

bool isUserAdmin(bool *isAdmin)
{
    if (!isAdmin)
        return false;
    *isAdmin = ::geteuid() == 0;
    return true;
}

bool enableDebugPrivilege()
{
    return ::geteuid() == 0;
}

bool isElevationAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty();
}
