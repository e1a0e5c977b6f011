/*
 * Raises a window on X11: a visible top-level widget of this process through Qt, any other window
 * through a stacking request on the application's X connection. When altTab is set, it also asks
 * for activation: through Qt for an own widget, through the window manager for a foreign one. A
 * null handle and a hidden own widget are left alone, and so is every foreign window when the
 * process has no X connection.
 */
#include "platform/windowfront.h"
#include "platform/xcbconnection_linux.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

QWidget *ownTopLevel(LMHandle window)
{
    // Only widgets that already have a native window carry a non-zero id, so a widget never shown
    // cannot match.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() && LMHandle(widget->internalWinId()) == window)
            return widget;
    }
    return nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    // xcb replies are allocated with malloc and belong to the caller; a failed request gives a
    // null reply and XCB_ATOM_NONE.
    std::free(reply);
    return a;
}

} // namespace

void bringToFront(LMHandle window, bool altTab)
{
    if (!window)
        return;
    if (QWidget *widget = ownTopLevel(window)) {
        if (!widget->isVisible())
            return;
        widget->raise();
        if (altTab) {
            widget->activateWindow();
            if (QWindow *handle = widget->windowHandle())
                handle->requestActivate();
        }
        return;
    }
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c)
        return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (altTab) {
        // A top-level window of another process: the window manager activates it when asked.
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof(event));
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager: the user asked for it
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    }
    // xcb buffers requests; without the flush they may not reach the server until the next round
    // trip.
    xcb_flush(c);
}
