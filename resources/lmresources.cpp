#include "resources/lmresources.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE names a global function.
static void initCompiledResources()
{
    Q_INIT_RESOURCE(lmresources);
}

void lmInitResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initCompiledResources();
}
