#include "app/lmmodes.h"

#include <QApplication>

#include <cstdio>

// A setup package started without arguments: the installer window.
int runInstallerWindow()
{
    // The installer window is created here without parent, handed the data folder, shown
    // with showActive, and the event loop runs; until it is part of the build, say so.
    std::fprintf(stderr, "setup: the installer window is not part of this build\n");
    return 3;
}
