#include "browser/child/webpage.h"

#include "browser/child/childipc.h"
#include "browser/child/lmruffleinjector.h"
#include "browser/lmwebswitches.h"
#include "browser/lmwebview.h"
#include "platform/foreignwindow.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QProcess>
#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWindow>

using namespace LMChildIpc;

namespace {

// Script errors of a game page or any of its frames never reach the user.
const char ErrorHandlerScript[] = "function fnOnError(msg,url,lineno){return true;}window.onerror=fnOnError;";

// The link under a point of the top document: frames the page can reach are searched at
// the point moved into them; the first anchor or area element upwards gives the address.
const char LinkAtPointScript[] =
    "(function(x,y){var d=document,e=null;"
    "for(;;){e=d.elementFromPoint(x,y);if(!e)break;"
    "if(e.tagName==='IFRAME'||e.tagName==='FRAME'){var c=null;try{c=e.contentDocument;}catch(x){}"
    "if(!c)break;var r=e.getBoundingClientRect();x-=r.left;y-=r.top;d=c;continue;}break;}"
    "for(;e;e=e.parentElement){var t=e.tagName?e.tagName.toUpperCase():'';"
    "if((t==='A'||t==='AREA')&&typeof e.href==='string'&&e.href)return e.href;}"
    "return '';})(%1,%2)";

QByteArray utf16WithTerminator(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), int((text.size() + 1) * 2));
}

} // namespace

WebPage::WebPage(LMHandle notifyWindow, bool serverList, QWidget *parent, QWebEngineProfile *profile)
    : QWidget(parent)
    , m_hNotify(notifyWindow)
    , m_bServerList(serverList)
    , m_view(new LMWebView(profile, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A view drawing through OpenGL draws through a texture. A window created before such a
    // child appears is recreated by the toolkit (under a new handle, which the hall already
    // holds), so the window is made for texture drawing from the start by a child that never
    // shows. A view drawn on the CPU needs none, and the window then skips composing every
    // frame through OpenGL.
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) {
        auto *textureSurface = new QOpenGLWidget(this);
        textureSurface->setGeometry(0, 0, 0, 0);
        textureSurface->hide();
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    LMWebPage *page = m_view->webPage();
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, m_bServerList);
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    page->addDocumentScript(QStringLiteral("lm-no-script-errors"), QString::fromLatin1(ErrorHandlerScript));
    LMRuffleInjector::attach(page);

    m_titleTimer.setInterval(TitleTimerMs);
    connect(&m_titleTimer, &QTimer::timeout, this, &WebPage::onTitleTimer);
    connect(page, &LMWebPage::beforeNavigate, this, &WebPage::onBeforeNavigate, Qt::DirectConnection);
    connect(page, &LMWebPage::navigateComplete, this, &WebPage::onNavigateComplete);
    connect(page, &LMWebPage::documentComplete, this, &WebPage::onDocumentComplete);
    connect(page, &LMWebPage::commandStateChange, this, &WebPage::onCommandStateChange);
    connect(page, &LMWebPage::newWindow, this, &WebPage::onNewWindow, Qt::DirectConnection);
    connect(page, &QWebEnginePage::scrollPositionChanged, this, &WebPage::onScrolled);
    // The title is known once the page's head is read, long before its pictures and
    // scripts have loaded: the hall gets it then, not at the next look of the timer. It is
    // sent from the event loop: a report waits for the hall, and the engine's own
    // notification must not be held up (nor re-entered) meanwhile.
    connect(page, &QWebEnginePage::titleChanged, this, [this] {
        if (!m_closing)
            reportTitle();
    }, Qt::QueuedConnection);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                qWarning("WebPage: renderer of page 0x%llx ended (status %d, code %d)",
                         static_cast<unsigned long long>(m_handle), int(status), exitCode);
                notify(NotifyCrashed, 0, m_handle, false);
            });
}

WebPage::~WebPage()
{
    if (m_handle)
        LMMessages::unregisterWindow(m_handle);
}

LMWebPage *WebPage::webPage() const
{
    return m_view->webPage();
}

LMHandle WebPage::createWindowHandle()
{
    if (m_handle)
        return m_handle;
    m_handle = LMHandle(winId());
    LMMessages::registerWindow(m_handle, this);
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
    return m_handle;
}

void WebPage::navigate(const QByteArray &url)
{
    if (url.isEmpty())
        return;
    // The game's own address is the page's home.
    if (m_homeUrl.isEmpty())
        m_homeUrl = url;
    m_view->navigate(QString::fromLocal8Bit(url));
}

void WebPage::prepareAhead()
{
    if (LMWebPage *page = webPage())
        page->runJavaScript(QStringLiteral("0"));
}

void WebPage::setVisible(bool visible)
{
    QWidget::setVisible(visible && m_hallShown);
}

void WebPage::setShownByHall(bool shown)
{
    if (shown == m_hallShown)
        return;
    m_hallShown = shown;
    if (LMWebPage *page = webPage())
        page->setVisible(shown);
    // Shown again only where the hall has put it: never as a window of its own.
    if (!shown) {
        hide();
        // A hidden page's window keeps no picture of its size; it is painted anew when shown.
        if (QBackingStore *store = backingStore())
            store->resize(QSize(1, 1));
        emit pageSettled();
    } else if (LMForeignWindow::isEmbedded(m_handle))
        show();
}

bool WebPage::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    if (message == WM_CLOSE) {
        close();
        return true;
    }
    if (message == WM_SHOWWINDOW) {
        setShownByHall(wParam != 0);
        return true;
    }
    if (message == WM_SYSCOMMAND) {
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            setShownByHall(false);
        return true;
    }
    if (message == pageCommandMessage()) {
        pageCommand(wParam & 0xFFFF, lParam, result);
        return true;
    }
    return false;
}

void WebPage::pageCommand(quintptr command, quintptr lParam, qintptr *result)
{
    Q_UNUSED(lParam);
    switch (command) {
    case PageMarshal:
        // A browser object cannot be handed to another thread or process here.
        if (result)
            *result = 0;
        return;
    case PageBack:
        m_view->goBack();
        return;
    case PageForward:
        m_view->goForward();
        return;
    case PageReload:
        m_view->navigate(m_view->locationUrl());
        return;
    case PageHome:
        if (!m_homeUrl.isEmpty())
            m_view->navigate(QString::fromLocal8Bit(m_homeUrl));
        return;
    case PageNavigate:
        navigate(m_strCommandUrl);
        return;
    default:
        return;
    }
}

void WebPage::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        m_closing = true;
        m_titleTimer.stop();
        emit pageClosing(m_handle);
    }
    event->accept();
}

bool WebPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
                // An embedded window gets no focus from a window manager: take it on a click.
                if (event->type() == QEvent::MouseButtonPress && m_hNotify)
                    LMForeignWindow::takeInputFocus(m_handle);
                onMouseButton(mouse->position().toPoint());
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WebPage::onBeforeNavigate(const QUrl &url, bool topLevel, bool *cancel)
{
    Q_UNUSED(cancel);
    if (!topLevel)
        return;
    m_documentDone = false;
    m_titleTimer.start();
    // Reported from the event loop: the engine holds the navigation until this returns, and
    // the hall may be busy showing the page.
    QMetaObject::invokeMethod(this, [this, address = url.toString()] {
        if (!m_closing)
            reportText(CopyTitle, address);
    }, Qt::QueuedConnection);
}

void WebPage::onNavigateComplete(const QUrl &url)
{
    m_titleTimer.start();
    const QString location = m_view->locationUrl();
    Q_UNUSED(url);
    if (!location.isEmpty())
        reportText(CopyNavigated, location);
}

void WebPage::onDocumentComplete(const QUrl &url, bool ok)
{
    Q_UNUSED(url);
    Q_UNUSED(ok);
    if (m_view->readyState() != LMWebPage::ReadyComplete)
        return;
    if (reportTitle())
        m_titleTimer.stop();
    m_documentDone = true;
    notify(NotifyScroll, 0, 0, false);
    emit pageSettled();
}

void WebPage::onTitleTimer()
{
    if (reportTitle())
        m_titleTimer.stop();
}

bool WebPage::reportTitle()
{
    const QString title = m_view->locationName();
    if (title.isEmpty())
        return false;
    reportText(CopyTitle, title);
    if (!m_hNotify)
        setWindowTitle(title);
    return true;
}

void WebPage::onCommandStateChange(int command, bool enabled)
{
    if (command == LMWebPage::CommandForward)
        notify(NotifyForward, enabled ? 1 : 0, m_handle, true);
    else if (command == LMWebPage::CommandBack)
        notify(NotifyBack, enabled ? 1 : 0, m_handle, true);
}

void WebPage::onScrolled(const QPointF &position)
{
    if (!m_documentDone)
        return;
    const quint32 left = quint32(qRound(position.x()));
    const quint32 top = quint32(qRound(position.y()));
    notify(NotifyScroll, 0, quintptr((top << 16) | (left & 0xFFFF)), false);
}

void WebPage::onMouseButton(const QPoint &pos)
{
    notify(NotifyClick, 0, m_handle, false);
    checkLink(pos);
}

void WebPage::checkLink(const QPoint &pos)
{
    const qreal zoom = m_view->zoomFactor() > 0 ? m_view->zoomFactor() : 1.0;
    const QPoint css = m_view->mapFrom(this, pos) / zoom;
    const quint64 check = ++m_linkCheck;
    QPointer<WebPage> self(this);
    webPage()->runScript(QString::fromLatin1(LinkAtPointScript).arg(css.x()).arg(css.y()),
                         [self, check](const QVariant &value) {
                             // Only the newest check counts; older answers may come late.
                             if (self && check == self->m_linkCheck)
                                 self->reportLink(value.toString().toLocal8Bit());
                         });
}

void WebPage::reportLink(const QByteArray &link)
{
    if (link == m_strLastLink)
        return;
    m_strLastLink = link;
    if (!m_hNotify)
        return;
    const QByteArray payload = link.isEmpty() ? QByteArray() : link + '\0';
    LMMessages::sendCopyData(m_hNotify, m_handle, CopyLink, payload);
}

void WebPage::reportText(quintptr code, const QString &text)
{
    if (!m_hNotify || text.isEmpty())
        return;
    LMMessages::sendCopyData(m_hNotify, m_handle, code, utf16WithTerminator(text));
}

void WebPage::notify(quintptr code, quintptr flag, quintptr lParam, bool send)
{
    if (!m_hNotify)
        return;
    if (send)
        LMMessages::sendMessage(m_hNotify, WM_IPC_PAGENOTIFY, makeNotifyParam(code, flag), lParam);
    else
        LMMessages::postMessage(m_hNotify, WM_IPC_PAGENOTIFY, makeNotifyParam(code, flag), lParam);
}

void WebPage::onNewWindow(LMNewWindow &request)
{
    // A page insisting on a real window of its own gets one in a separate process.
    if (request.forcesWindow()) {
        const QStringList arguments{QStringLiteral("-LMGameBox"), QStringLiteral("-web"),
                                    request.url.toString()};
        if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments)) {
            request.cancel = true;
            return;
        }
    }
    const LMHandle host = m_hNotify
        ? LMHandle(LMMessages::sendMessage(m_hNotify, WM_IPC_NEWHOST, quintptr(QCoreApplication::applicationPid()), 0))
        : 0;
    if (!host) {
        qWarning("WebPage::on_new_window3: [new_IWebBrowser2] return Error.\n");
        request.cancel = true;
        return;
    }
    // Pages share this process' one GUI thread, and a browser cannot be handed to another
    // process: a page offered by any host cannot be taken.
    qWarning("Browser: New Window Event Exception.\n");
    request.cancel = true;
}

int WebPage::runStandalone(const QString &url)
{
    LMWebSwitches::apply(LMWebSwitches::Role::PageHost);
    auto *page = new WebPage(0, true);
    page->resize(1024, 720);
    page->createWindowHandle();
    page->navigate(url.toLocal8Bit());
    page->show();
    return qApp->exec();
}
