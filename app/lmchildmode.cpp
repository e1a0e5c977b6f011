/*
 * Hands the two web-based modes to the loaded web part; the exit code is -1 when loadOrSay returns
 * null.
 */
#include "app/lmmodes.h"

#include "app/lmwebpart.h"
#include "app/lmwebpartloader.h"

int runChildProcess(const QStringList &args)
{
    const LMWebPart *web = LMWebPartLoader::loadOrSay();
    return web ? web->runChildProcess(args) : -1;
}

int runWebWindow(const QStringList &args)
{
    const LMWebPart *web = LMWebPartLoader::loadOrSay();
    return web ? web->runWebWindow(args) : -1;
}
