// The web part's module: its one entry hands the executable what needs the web engine.

#include "app/lmwebpart.h"
#include "browser/child/childprocess.h"
#include "browser/child/lmruffleschemehandler.h"
#include "browser/child/webpage.h"
#include "hall/lmhallwidget.h"

#include <QCoreApplication>

namespace {

void prepare()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Page views share one OpenGL context; Qt honours this only before the application object.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The Flash player's scheme is known before any page exists.
    LMRuffleSchemeHandler::registerScheme();
}

int runChildProcess(const QStringList &args)
{
    prepare();
    return ChildProcess::run(args);
}

int runWebWindow(const QStringList &args)
{
    prepare();
    return WebPage::runStandalone(args.value(2));
}

LMBaseForeWidget *createHall()
{
    prepare();
    return new LMHallWidget;
}

const LMWebPart part{prepare, runChildProcess, runWebWindow, createHall};

} // namespace

extern "C" Q_DECL_EXPORT const LMWebPart *lmWebPart()
{
    return &part;
}
