/*
 * Embeds another process' native window into a widget of this one over the X connection, using raw
 * XCB requests. Each LMForeignWindow reparents its window into the host widget's native window,
 * sizes it to the host in device pixels, and watches the host and its top-level widget so that
 * moves and resizes lead to a synthetic ConfigureNotify telling the embedded window its screen
 * position. Shared helpers live in an anonymous namespace: a reference-counted filter that returns
 * the X focus on clicks, a process-wide list of live embeddings fed by a native ConfigureNotify
 * filter, and a page host side watcher that shows a window once it has been reparented.
 */
#include "platform/foreignwindow.h"
#include "platform/xcbconnection_linux.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_window_t rootOf(xcb_connection_t *c)
{
    // Uses the root of the first screen the connection reports.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Errors of these queries (a window that is gone) are expected: take them here, so that they
// do not reach the toolkit's error output.
template<typename Reply>
Reply *checked(Reply *reply, xcb_generic_error_t *error)
{
    // The error is freed whether or not one was set; a failed query shows up only as a null reply,
    // which callers must test and later free.
    std::free(error);
    return reply;
}

xcb_query_tree_reply_t *queryTree(xcb_connection_t *c, xcb_window_t window)
{
    xcb_generic_error_t *error = nullptr;
    return checked(xcb_query_tree_reply(c, xcb_query_tree(c, window), &error), error);
}

xcb_get_geometry_reply_t *geometryOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_generic_error_t *error = nullptr;
    return checked(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error), error);
}

xcb_translate_coordinates_reply_t *rootPosition(xcb_connection_t *c, xcb_window_t window)
{
    xcb_generic_error_t *error = nullptr;
    return checked(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, rootOf(c), 0, 0), &error),
                   error);
}

bool queryParent(xcb_connection_t *c, xcb_window_t window, xcb_window_t *parent)
{
    xcb_query_tree_reply_t *tree = queryTree(c, window);
    // A null reply means the window no longer exists, so the caller gets false and *parent is left
    // untouched.
    if (!tree)
        return false;
    *parent = tree->parent;
    std::free(tree);
    return true;
}

// While any foreign window is embedded, a press on one of this process' own windows moves
// the X input focus back to it: the embedded window took the focus on its own, and the
// window manager may still count this top-level window as the active one.
class FocusReclaimer final : public QObject
{
public:
    static void retain()
    {
        // Reference-counted: the first retain creates the one application-wide filter and the last
        // release deletes it, so several embeddings share a single filter.
        if (s_users++ == 0 && qApp) {
            s_instance = new FocusReclaimer;
            qApp->installEventFilter(s_instance);
        }
    }
    static void release()
    {
        if (--s_users == 0 && s_instance) {
            delete s_instance;
            s_instance = nullptr;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only presses delivered to QWindow objects matter; widget-level press events are ignored,
        // so one click reclaims the focus once.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // Presses on foreign windows, popups and tooltips leave the focus alone, so an open menu
        // or list keeps its own focus.
        if (window->type() == Qt::ForeignWindow || window->type() == Qt::Popup
            || window->type() == Qt::ToolTip)
            return false;
        if (xcb_connection_t *c = lmAppXcbConnection()) {
            // Revert-to-parent means that if this window goes away, the focus falls to its parent
            // instead of to nothing.
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        // The press is never consumed; it still reaches the widget that was clicked.
        return false;
    }

private:
    static inline int s_users = 0;
    static inline FocusReclaimer *s_instance = nullptr;
};

// Page host side: shows a page window once another process has reparented it.
class EmbedWatcher final : public QAbstractNativeEventFilter
{
public:
    static EmbedWatcher *instance()
    {
        // Created and installed on first use and kept for the process' lifetime.
        static EmbedWatcher *watcher = [] {
            auto *w = new EmbedWatcher;
            qApp->installNativeEventFilter(w);
            return w;
        }();
        return watcher;
    }

    void watch(LMHandle handle, QWidget *widget) { m_widgets.insert(handle, widget); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // Masking with 0x7f clears the bit that marks events sent by another client, so synthetic
        // ReparentNotify events match too.
        if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
            return false;
        auto *reparent = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
        const auto it = m_widgets.constFind(reparent->window);
        if (it == m_widgets.constEnd())
            return false;
        QPointer<QWidget> widget = it.value();
        // A widget destroyed since it was watched is dropped from the table here, the next time
        // its window is reparented.
        if (!widget) {
            m_widgets.remove(reparent->window);
            return false;
        }
        xcb_connection_t *c = lmAppXcbConnection();
        // Being reparented back to the root is not an embedding, for example when the embedder
        // hands the window back on shutdown.
        if (!c || reparent->parent == rootOf(c))
            return false;
        // Shown on the next event-loop pass, not inside the native filter; the widget as context
        // object cancels the call if it is destroyed first.
        QTimer::singleShot(0, widget, [widget] {
            if (widget && !widget->isVisible())
                widget->show();
        });
        return false;
    }

private:
    QHash<LMHandle, QPointer<QWidget>> m_widgets;
};

// Every live embedding: a window manager moves the top-level window some time after this
// process asked for it, and tells it with a ConfigureNotify. Only then is the new screen
// position known, so those events (not the toolkit's early move events alone) trigger the
// position notice.
QList<LMForeignWindow *> g_embeddings;

class MoveWatcher final : public QAbstractNativeEventFilter
{
public:
    static void ensure()
    {
        // Installed once and never removed; it costs only an isEmpty test while nothing is
        // embedded.
        static MoveWatcher *watcher = [] {
            auto *w = new MoveWatcher;
            qApp->installNativeEventFilter(w);
            return w;
        }();
        Q_UNUSED(watcher);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || g_embeddings.isEmpty())
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const xcb_window_t window = reinterpret_cast<xcb_configure_notify_event_t *>(event)->window;
        // Every ConfigureNotify goes to every embedding; each one checks whether it concerns its
        // own top-level window.
        for (LMForeignWindow *embedding : std::as_const(g_embeddings))
            embedding->topLevelConfigured(window);
        return false;
    }
};

} // namespace

LMForeignWindow::LMForeignWindow(LMHandle handle, QWidget *host)
    : m_handle(handle)
{
    xcb_connection_t *c = lmAppXcbConnection();
    // On any failed check the object stays invalid: nothing is reparented, no filter is retained
    // and the destructor does nothing.
    if (!c || !handle || !host || !windowExists(handle))
        return;
    // Should this process end first, the X server gives the window back to the root
    // instead of destroying it along with the host.
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, xcb_window_t(handle));
    // m_valid is set before attach so that the later methods, which all test it, act on this
    // embedding.
    m_valid = true;
    FocusReclaimer::retain();
    MoveWatcher::ensure();
    g_embeddings.append(this);
    attach(host);
}

LMForeignWindow::~LMForeignWindow()
{
    if (!m_valid)
        return;
    // Removed first, so that no ConfigureNotify reaches this object while it is being torn down.
    g_embeddings.removeAll(this);
    detach();
    FocusReclaimer::release();
    xcb_connection_t *c = lmAppXcbConnection();
    if (c && windowExists(m_handle)) {
        // Unmapped before the reparent, so the window does not show up on the root as a top-level
        // window; it then leaves the save set because it is no longer a child of this process.
        xcb_unmap_window(c, xcb_window_t(m_handle));
        xcb_reparent_window(c, xcb_window_t(m_handle), rootOf(c), 0, 0);
        xcb_change_save_set(c, XCB_SET_MODE_DELETE, xcb_window_t(m_handle));
        xcb_flush(c);
    }
}

void LMForeignWindow::setHost(QWidget *host)
{
    // Moving into the current host again would reparent for nothing, so it is skipped.
    if (!m_valid || !host || host == m_host)
        return;
    // detach only removes the event filters from the old host and top-level widget; attach then
    // reparents directly into the new host.
    detach();
    attach(host);
}

void LMForeignWindow::setVisible(bool visible)
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!m_valid || !c)
        return;
    if (visible)
        xcb_map_window(c, xcb_window_t(m_handle));
    else
        xcb_unmap_window(c, xcb_window_t(m_handle));
    xcb_flush(c);
}

void LMForeignWindow::attach(QWidget *host)
{
    m_host = host;
    // The top-level widget is kept apart from the host because moving the top-level gives its
    // children no Move events of their own.
    m_topLevel = host->window();
    xcb_connection_t *c = lmAppXcbConnection();
    // The window goes into the host's own native window, unmapped: its owner maps it when
    // it sees the new parent (a window mapped by this process first is never painted).
    const xcb_window_t parent = xcb_window_t(host->winId());
    xcb_reparent_window(c, xcb_window_t(m_handle), parent, 0, 0);
    resizeToHost();
    host->installEventFilter(this);
    // When the host is itself the top-level widget, installing the filter twice is avoided.
    if (m_topLevel != host)
        m_topLevel->installEventFilter(this);
    // The first position notice waits for the event loop, after the reparent and resize requests
    // have been sent.
    schedulePositionNotice();
}

void LMForeignWindow::detach()
{
    if (m_host)
        m_host->removeEventFilter(this);
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
}

void LMForeignWindow::resizeToHost()
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c || !m_host)
        return;
    // Qt sizes are in device-independent pixels while X wants device pixels: a 400x300 host at
    // ratio 1.5 gives 600x450.
    const qreal ratio = m_host->devicePixelRatioF();
    // qMax keeps each side at least 1, because X refuses windows of zero width or height, such as
    // a host not laid out yet.
    const uint32_t values[] = {0, 0, uint32_t(qMax(1, qRound(m_host->width() * ratio))),
                               uint32_t(qMax(1, qRound(m_host->height() * ratio)))};
    // Position 0,0 plus the host's full size makes the window fill its host exactly.
    xcb_configure_window(c, xcb_window_t(m_handle),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

bool LMForeignWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Only a resize of the host changes the embedded window's size; a top-level resize can
        // still move the host on screen, so both lead to a notice.
        if (watched == m_host)
            resizeToHost();
        schedulePositionNotice();
        break;
    case QEvent::Move:
    case QEvent::Show:
        schedulePositionNotice();
        break;
    default:
        break;
    }
    // Events are only observed, never consumed.
    return false;
}

void LMForeignWindow::topLevelConfigured(LMHandle window)
{
    // internalWinId() does not create a native window; it gives 0 when the top-level has none,
    // which matches no event.
    if (m_topLevel && LMHandle(m_topLevel->internalWinId()) == window)
        schedulePositionNotice();
}

void LMForeignWindow::schedulePositionNotice()
{
    // Coalesces: a Move, a Resize and a ConfigureNotify in one pass of the event loop lead to a
    // single notice.
    if (m_noticePending)
        return;
    m_noticePending = true;
    // this as context drops the pending call if the object is destroyed before the timer fires.
    QTimer::singleShot(0, this, [this] {
        m_noticePending = false;
        notifyPosition();
    });
}

void LMForeignWindow::notifyPosition()
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c || !m_valid || !m_host)
        return;
    // Translating the host's origin (0,0) to root coordinates gives the screen position that the
    // embedded window fills.
    xcb_translate_coordinates_reply_t *at = rootPosition(c, xcb_window_t(m_host->winId()));
    if (!at)
        return;
    xcb_get_geometry_reply_t *geometry =
        geometryOf(c, xcb_window_t(m_handle));
    // Both replies are needed; every path frees what it received.
    if (!geometry) {
        std::free(at);
        return;
    }
    // A synthetic ConfigureNotify carries root coordinates, as a window manager sends them.
    xcb_configure_notify_event_t notice;
    std::memset(&notice, 0, sizeof(notice));
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = xcb_window_t(m_handle);
    notice.window = xcb_window_t(m_handle);
    notice.above_sibling = XCB_NONE;
    notice.x = at->dst_x;
    notice.y = at->dst_y;
    notice.width = geometry->width;
    notice.height = geometry->height;
    notice.border_width = 0;
    notice.override_redirect = 0;
    // Not propagated and sent with the StructureNotify mask to the window itself, so the window's
    // owner, which selects structure events on it, receives it.
    xcb_send_event(c, 0, xcb_window_t(m_handle), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&notice));
    xcb_flush(c);
    std::free(at);
    std::free(geometry);
}

void LMForeignWindow::preparePlatform()
{
    // A platform chosen explicitly in the environment is respected; this must run before the
    // application object reads the variable.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
    if (wayland)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

LMHandle LMForeignWindow::mapWhenEmbedded(QWidget *topLevel)
{
    // winId() creates the native window without showing it, so the window stays unmapped until
    // EmbedWatcher sees the reparent.
    const LMHandle handle = LMHandle(topLevel->winId());
    // Off X11 the handle is still returned, but nothing watches for an embedding.
    if (lmAppXcbConnection())
        EmbedWatcher::instance()->watch(handle, topLevel);
    return handle;
}

bool LMForeignWindow::isEmbedded(LMHandle window)
{
    xcb_connection_t *c = lmAppXcbConnection();
    xcb_window_t parent = XCB_NONE;
    // False when there is no connection or the window is gone; otherwise true whenever its parent
    // is any window other than the root.
    return c && queryParent(c, xcb_window_t(window), &parent) && parent != rootOf(c);
}

bool LMForeignWindow::windowExists(LMHandle window)
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c || !window)
        return false;
    // A successful geometry query is the test for existence; only the pointer's nullness is used
    // after the reply is freed.
    xcb_get_geometry_reply_t *geometry =
        geometryOf(c, xcb_window_t(window));
    std::free(geometry);
    return geometry != nullptr;
}

bool LMForeignWindow::takeInputFocus(LMHandle window)
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c)
        return false;
    // True means only that the request was sent; X reports a refused focus change asynchronously
    // as an error.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

QRect LMForeignWindow::screenGeometry(LMHandle window)
{
    xcb_connection_t *c = lmAppXcbConnection();
    if (!c || !window)
        return {};
    xcb_get_geometry_reply_t *geometry =
        geometryOf(c, xcb_window_t(window));
    // A gone window gives a null QRect, and so does a failed coordinate translation, since rect
    // then stays default-constructed.
    if (!geometry)
        return {};
    xcb_translate_coordinates_reply_t *at = rootPosition(c, xcb_window_t(window));
    QRect rect;
    if (at)
        rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(at);
    std::free(geometry);
    return rect;
}
