#pragma once

// The X connection of this process's application, for the X11 implementations here; null
// without an X11 application (a process that has not made one, or another platform).

#include <QGuiApplication>

#include <xcb/xcb.h>

inline xcb_connection_t *lmAppXcbConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
