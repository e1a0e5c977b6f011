#include "app/lmmodes.h"

#include "widgets/lmfirstpaint.h"
#include "app/lmwebpart.h"
#include "app/lmwebpartloader.h"
#include "account/lmloginwidget.h"
#include "account/lmregwidget.h"
#include "core/lmglobals.h"
#include "core/lmwindowmessages.h"
#include "hall/lmtray.h"
#include "platform/processlife.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmbaseforewidget.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// Should the login window's first paint be late, the hall is still made before the login
// window's own timers (automatic sign-in after 500 ms) can need it.
const int kHallGuardMs = 400;

// The windows the login window does not need at once: registration and settings, and the
// hall, which lives in the web part. They are made once, when the login window is on the
// screen.
void createLaterWindows()
{
    static bool created = false;
    if (std::exchange(created, true))
        return;
    g_hwndReg = (new LMRegWidget)->handle();
    LMWebPartLoader::shareOpenGLContexts();
    const LMWebPart *web = LMWebPartLoader::loadOrSay();
    if (!web) {
        QApplication::exit(1);
        return;
    }
    g_hwndHall = web->createHall()->handle();
    g_hwndSetting = (new LMSettingWidget)->handle();
}

// Start-up measurements: with LMGAMEBOX_REPORT_PAINT set, one line once the login window
// has painted, saying whether the web engine was loaded by then and how many helper
// processes ran.
void reportFirstPaint()
{
    if (qEnvironmentVariableIsEmpty("LMGAMEBOX_REPORT_PAINT"))
        return;
    const qint64 self = QCoreApplication::applicationPid();
    const bool webEngine = LMProcessLife::mapsFile(self, "libQt6WebEngineCore");
    const qint64 helpers = LMProcessLife::processTree(self).size() - 1;
    std::printf("painted webengine=%d helpers=%lld\n", webEngine ? 1 : 0, helpers);
    std::fflush(stdout);
}

} // namespace

// The normal client: the top-level windows are created once, hidden, and live until the
// process ends; they find one another through the handles in core/lmglobals.h.
int runNormalClient()
{
    installWidgetHooks();
    QTimer::singleShot(kHallGuardMs, qApp, createLaterWindows);

    // Created without parent in this order: login; once it has painted, registration,
    // hall, settings.
    auto *login = new LMLoginWidget;
    g_hwndLogin = login->handle();
    LMFirstPaint::whenPainted(login, [] {
        reportFirstPaint();
        createLaterWindows();
    });

    LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin);

    g_tray = new LMTray;
    g_tray->setState(LMTrayState::Register);
    g_tray->show();

    return QApplication::exec();
}
