#pragma once

#include "platform/messages.h"

#include <QString>

class LMTray;

// Handles of the four top-level windows, set once by the normal start; the windows reach
// one another by posting messages to them. 0 until the window exists.
extern LMHandle g_hwndLogin;
extern LMHandle g_hwndReg;
extern LMHandle g_hwndHall;
extern LMHandle g_hwndSetting;

// The single tray icon; whichever top-level window is shown takes it.
extern LMTray *g_tray;

// Text of ":/qss/menuqss", read at start-up; the hall and the tray apply it to their menus.
extern QString g_menuStyleSheet;
