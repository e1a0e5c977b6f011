#include "platform/compositor.h"
#include "platform/xcbconnection_linux.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool selectionOwned(xcb_connection_t *c, int screen)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(name.size()), name.constData()), nullptr);
    bool owned = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
}

} // namespace

namespace LMCompositor {

bool isActive()
{
    // The application's own connection when it has one: a new one costs a round of
    // connection set-up for every window that asks.
    if (xcb_connection_t *app = lmAppXcbConnection()) {
        char *host = nullptr;
        int display = 0;
        int screen = 0;
        if (!xcb_parse_display(nullptr, &host, &display, &screen))
            screen = 0;
        std::free(host);
        return selectionOwned(app, screen);
    }
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const bool owned = selectionOwned(c, screen);
    xcb_disconnect(c);
    return owned;
}

} // namespace LMCompositor
