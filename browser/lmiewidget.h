#pragma once

#include "browser/lmwebview.h"

#include <QString>

class LMAxImpl;
class QWebChannel;

// Arguments of an event delivered by LMIEWidget::signal (argv points to one of these).
struct LMIEEvent
{
    QString url;             // the address the event is about
    QString context;         // NewWindow3: the page that asked
    uint flags = 0;          // NewWindow3: 0x10000 when the page insists on a real window
    bool *cancel = nullptr;  // NewWindow3, BeforeNavigate2: set true to stop it
};

// The in-process browser widget of the client's own pages (the hall's panes and dialogs):
// no context menu, scroll bars only when asked for, no border, and for pages of the site's
// own hosts the page-to-client call window.external.CppCall(a1..a5) (see lmaximpl.h).
// Pages of any other origin get no bridge at all. All views share LMWebProfile.
class LMIEWidget : public LMWebView
{
    Q_OBJECT

public:
    LMIEWidget(QWidget *parent, bool bNoBorder, bool bScrollBars);

    // The host object, created on the first call and kept for the widget's life.
    LMAxImpl *createAggregate();

    // Loads an address (the two names callers use for the same operation).
    void Navigate2(const QString &url) { navigate(url); }
    void Navigate(const QString &url) { navigate(url); }

    bool noBorder() const { return m_bNoBorder; }
    bool scrollBars() const { return m_bScrollBars; }

    // True for http(s) addresses on the origin of one of the site's hosts.
    static bool isSiteUrl(const QUrl &url);

signals:
    // Every browser event, by its signature text ("NewWindow3(...)", "BeforeNavigate2(...)",
    // "NavigateComplete2(...)", "DocumentComplete(...)", "CommandStateChange(...)"), its
    // parameter count and an LMIEEvent*. Connect directly: cancel is read on return.
    void signal(const QString &name, int argc, void *argv);

private:
    void armBridge(const QUrl &url);

    bool m_bNoBorder;
    bool m_bScrollBars;
    LMAxImpl *m_pAggregate = nullptr;
    QWebChannel *m_pChannel = nullptr;
    bool m_bridgeArmed = false;
};
