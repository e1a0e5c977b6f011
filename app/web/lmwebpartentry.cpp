// The web part's module: its one entry hands the executable what needs the web engine.

#include "app/lmwebpart.h"
#include "browser/child/childprocess.h"
#include "browser/child/lmruffleschemehandler.h"
#include "browser/child/webpage.h"
#include "browser/lmwebswitches.h"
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
    // Where they draw on the CPU (a page host of a hall that chose so) nothing uses OpenGL,
    // and merely asking the driver about itself would load all of it into every page host.
    if (!QCoreApplication::instance()) {
        if (!LMWebSwitches::inheritsCpuDrawing())
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        else if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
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
