#pragma once

#include "platform/messages.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

class LMWebView;
class LMWebPage;
class QWebEngineProfile;
struct LMNewWindow;

// One game page of a page-host process: a top-level window holding a browser view, which
// reports its title, addresses, history state, scrolling, clicks and links to its notify
// window (the hall) and obeys the page commands. Its window handle is its native window.
class WebPage final : public QWidget, public LMMessageReceiver
{
    Q_OBJECT

public:
    static constexpr int TitleTimerMs = 300;

    // notify: the window reports go to (0 for a page of its own, "-web");
    // serverList: the page keeps its scroll bars; profile: where the page keeps its data
    // (null: off the record).
    WebPage(LMHandle notify, bool serverList, QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr);
    ~WebPage() override;

    // Creates the native window (not shown) and registers it with the message layer.
    LMHandle createWindowHandle();
    LMHandle handle() const { return m_handle; }
    LMHandle notifyWindow() const { return m_hNotify; }
    void setNotifyWindow(LMHandle notify) { m_hNotify = notify; }
    void setCommandUrl(const QByteArray &url) { m_strCommandUrl = url; }
    QByteArray lastLink() const { return m_strLastLink; }
    bool isServerList() const { return m_bServerList; }
    void navigate(const QByteArray &url);
    // Starts the engine's side of the page (its contents and their empty first document in
    // the renderer) before the page has an address, without showing anything or leaving an
    // entry in its history.
    void prepareAhead();
    LMWebView *view() const { return m_view; }
    LMWebPage *webPage() const;

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;
    // The hall shows a page only while it is in sight; a page it has hidden stays hidden
    // (its document "hidden", no animation frames), also when embedding would show it.
    void setVisible(bool visible) override;
    bool isShownByHall() const { return m_hallShown; }

    // "-LMGameBox -web URL": the page in a normal window of its own; ends with that window.
    static int runStandalone(const QString &url);

signals:
    // The window is going away (WM_CLOSE, or the page host ends).
    void pageClosing(LMHandle handle);
    // The page has finished loading, or the hall has put it out of sight: what it freed
    // meanwhile can go back to the system.
    void pageSettled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onBeforeNavigate(const QUrl &url, bool topLevel, bool *cancel);
    void onNavigateComplete(const QUrl &url);
    void onDocumentComplete(const QUrl &url, bool ok);
    void onCommandStateChange(int command, bool enabled);
    void onNewWindow(LMNewWindow &request);
    void onTitleTimer();
    void onScrolled(const QPointF &position);
    void onMouseButton(const QPoint &pos);
    void checkLink(const QPoint &pos);
    void pageCommand(quintptr command, quintptr lParam, qintptr *result);
    bool reportTitle();
    void reportText(quintptr code, const QString &text);
    void reportLink(const QByteArray &link);
    void notify(quintptr code, quintptr flag, quintptr lParam, bool send);
    void setShownByHall(bool shown);

    LMHandle m_handle = 0;
    LMHandle m_hNotify;
    bool m_bServerList;
    bool m_documentDone = false;
    bool m_closing = false;
    QByteArray m_strLastLink;
    QByteArray m_strCommandUrl;
    QByteArray m_homeUrl;
    bool m_hallShown = true;
    LMWebView *m_view;
    QTimer m_titleTimer;
    quint64 m_linkCheck = 0;
};
