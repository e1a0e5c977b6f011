#include "app/lmmodes.h"

#include "core/lmglobals.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhallwidget.h"

#include <QApplication>

// The normal client: the four top-level windows are created once, hidden, and live until
// the process ends; they find one another through the handles in core/lmglobals.h.
int runNormalClient()
{
    // Created without parent in this order: login, registration, hall, settings.
    // (Each window class is added here as it lands.)
    auto *hall = new LMHallWidget;
    g_hwndHall = hall->handle();

    LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin);

    // The tray icon is created here, set to state 0 and shown.

    return QApplication::exec();
}
