#include "app/lmmodes.h"

#include <cstdio>

// The page-host process and the "-web" popup window come with the browser's child
// process; until then these starts say so and end.

int runChildProcess(const QStringList &args)
{
    Q_UNUSED(args);
    std::fprintf(stderr, "lmgamebox: the game page host is not part of this build\n");
    return 3;
}

int runWebWindow(const QStringList &args)
{
    Q_UNUSED(args);
    std::fprintf(stderr, "lmgamebox: pages in windows of their own are not part of this build\n");
    return 3;
}
