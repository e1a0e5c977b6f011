#include "app/lmmodes.h"

#include "browser/child/childprocess.h"
#include "browser/child/webpage.h"

int runChildProcess(const QStringList &args)
{
    return ChildProcess::run(args);
}

int runWebWindow(const QStringList &args)
{
    return WebPage::runStandalone(args.value(2));
}
