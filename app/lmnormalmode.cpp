#include "app/lmmodes.h"

#include "account/lmloginwidget.h"
#include "account/lmregwidget.h"
#include "core/lmglobals.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhallwidget.h"
#include "hall/lmtray.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>

// The normal client: the four top-level windows are created once, hidden, and live until
// the process ends; they find one another through the handles in core/lmglobals.h.
int runNormalClient()
{
    installWidgetHooks();

    // Created without parent in this order: login, registration, hall, settings.
    auto *login = new LMLoginWidget;
    auto *reg = new LMRegWidget;
    auto *hall = new LMHallWidget;
    auto *setting = new LMSettingWidget;

    g_hwndLogin = login->handle();
    g_hwndReg = reg->handle();
    g_hwndHall = hall->handle();
    g_hwndSetting = setting->handle();

    LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin);

    g_tray = new LMTray;
    g_tray->setState(LMTrayState::Register);
    g_tray->show();

    return QApplication::exec();
}
