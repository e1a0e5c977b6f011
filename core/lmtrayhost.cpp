/*
 * Holds the one installed tray host in a single file-wide pointer.
 */
#include "core/lmtrayhost.h"

namespace {
LMTrayHost *s_host = nullptr;
}

void LMTrayHost::install(LMTrayHost *host)
{
    s_host = host;
}

// Clears the pointer only if it still points at this host, so an older host going away cannot
// remove a newer one.
void LMTrayHost::uninstall(LMTrayHost *host)
{
    if (s_host == host)
        s_host = nullptr;
}

LMTrayHost *LMTrayHost::current()
{
    return s_host;
}
