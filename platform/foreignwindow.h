#pragma once

#include "platform/messages.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>


// A native window of another process (a page window of a page host) shown inside one of
// this process' widgets, filling it. The window is reparented into the host widget's own
// native window (which the host becomes);
// whenever the container's position on the screen changes, the window is told its new
// screen position (its own toolkit would otherwise open popups such as <select> lists at
// the old place), and a click on any of this process' own widgets takes the keyboard focus
// back from the embedded window.
//
// The other side: a page host creates its page window without showing it and calls
// mapWhenEmbedded, so that the window is shown only once it has been embedded (a window
// mapped before is taken over by the window manager as a top-level window).
class LMForeignWindow final : public QObject
{
    Q_OBJECT

public:
    LMForeignWindow(LMHandle handle, QWidget *host);
    // Hands the window back unmapped to the screen's root, so that it survives this
    // process' widgets. Delete this object before its host widget.
    ~LMForeignWindow() override;

    // False when no window with that handle exists (nothing is embedded then).
    bool isValid() const { return m_valid; }
    LMHandle handle() const { return m_handle; }
    QWidget *host() const { return m_host; }

    // Moves the window into another widget, also of another top-level window.
    void setHost(QWidget *host);
    // Hides or shows the embedded window (it also hides with its host).
    void setVisible(bool visible);
    // Tells the embedded window its current screen position (done on every move).
    void notifyPosition();

    // Page host side and start-up helpers; all harmless no-ops off X11.
    // Before the application object exists: Wayland cannot embed foreign windows, so a
    // Wayland session runs the client on XWayland.
    static void preparePlatform();
    // Shows the top-level widget once its native window has been reparented by another
    // process; creates the native window (unmapped) if needed and returns its handle.
    static LMHandle mapWhenEmbedded(QWidget *topLevel);
    static bool isEmbedded(LMHandle window);
    static bool windowExists(LMHandle window);
    // Gives the keyboard focus to a window of this process that another process embeds.
    static bool takeInputFocus(LMHandle window);
    // The window's rectangle in screen coordinates; null when it does not exist.
    static QRect screenGeometry(LMHandle window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QWidget *host);
    void detach();
    void schedulePositionNotice();
    void resizeToHost();

    LMHandle m_handle;
    QPointer<QWidget> m_host;
    bool m_valid = false;
    QPointer<QWidget> m_topLevel;
    bool m_noticePending = false;
};
