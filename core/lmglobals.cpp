/*
 * Storage for the globals declared in lmglobals.h, all starting empty.
 */
#include "core/lmglobals.h"

LMHandle g_hwndLogin = 0;
LMHandle g_hwndReg = 0;
LMHandle g_hwndHall = 0;
LMHandle g_hwndSetting = 0;
LMTray *g_tray = nullptr;
QString g_menuStyleSheet;
