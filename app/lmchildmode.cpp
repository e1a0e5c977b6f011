#include "app/lmmodes.h"

#include "app/lmwebpart.h"
#include "app/lmwebpartloader.h"

#include <cstdio>

namespace {

const LMWebPart *webPart()
{
    QString error;
    const LMWebPart *web = LMWebPartLoader::load(&error);
    if (!web)
        std::fprintf(stderr, "lmgamebox: %s\n", qPrintable(error));
    return web;
}

} // namespace

int runChildProcess(const QStringList &args)
{
    const LMWebPart *web = webPart();
    return web ? web->runChildProcess(args) : -1;
}

int runWebWindow(const QStringList &args)
{
    const LMWebPart *web = webPart();
    return web ? web->runWebWindow(args) : -1;
}
