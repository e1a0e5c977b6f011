#include "browser/child/childprocess.h"

#include "browser/child/childipc.h"
#include "browser/child/webpage.h"
#include "browser/lmgameprofile.h"
#include "browser/lmwebswitches.h"
#include "platform/foreignwindow.h"
#include "platform/ipcendpoint.h"
#include "platform/ipcpeer.h"
#include "platform/processes.h"
#include "platform/processlife.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <QWindow>
#include <QtEndian>

#include <chrono>
#include <cstdlib>
#include <utility>

using namespace LMChildIpc;

namespace {

const QString SwitchGameBox = QStringLiteral("-LMGameBox");
const QString SwitchChild = QStringLiteral("-LMGameBoxChildProcess");
const QString SwitchHall = QStringLiteral("-LMHallWnd=");
const QString SwitchName = QStringLiteral("-ChildIPCWndName=");

// The text of a C string payload: up to its terminating zero, never beyond the data.
QByteArray cString(const QByteArray &payload)
{
    const int end = payload.indexOf('\0');
    return end < 0 ? payload : payload.left(end);
}

} // namespace

bool ChildProcess::parseArguments(const QStringList &arguments, LMHandle *hallWindow, QString *ipcName)
{
    if (arguments.size() != 4)
        return false;
    if (arguments.at(0).compare(SwitchGameBox, Qt::CaseInsensitive) != 0
        || arguments.at(1).compare(SwitchChild, Qt::CaseInsensitive) != 0
        || !arguments.at(2).startsWith(SwitchHall, Qt::CaseInsensitive)
        || !arguments.at(3).startsWith(SwitchName, Qt::CaseInsensitive))
        return false;
    bool ok = false;
    const qlonglong hall = arguments.at(2).mid(SwitchHall.size()).toLongLong(&ok);
    const QString name = arguments.at(3).mid(SwitchName.size()).left(511);
    if (!ok || hall == 0 || name.isEmpty())
        return false;
    *hallWindow = LMHandle(hall);
    *ipcName = name;
    return true;
}

int ChildProcess::run(const QStringList &arguments)
{
    LMHandle hall = 0;
    QString name;
    if (!parseArguments(arguments, &hall, &name))
        return -1;
    // Killing the hall must not leave page hosts behind.
    if (!LMProcessLife::endWithParent())
        qWarning("LMGameBoxChildProcess: no parent to watch (PID=%lld)", QCoreApplication::applicationPid());
    // The hall's memory clean asks the page hosts to give their freed heap back too.
    acceptTrimRequests();
    // The web engine's threads would each get a heap of their own, most of it idle; the
    // one game per host makes little use of that many.
    limitHeapArenas(HeapArenas);
    // Read by the web engine when its first object is made, so set before any page exists.
    LMWebSwitches::apply(LMWebSwitches::Role::PageHost);
    // Pages come and go; the process lives as long as its IPC window.
    QApplication::setQuitOnLastWindowClosed(false);
    ChildProcess child(hall, name);
    if (!child.start())
        return -1;
    qApp->exec();
    return 0;
}

ChildProcess::ChildProcess(LMHandle hallWindow, const QString &ipcName)
    : m_hallWnd(hallWindow)
    , m_ipcName(ipcName)
{
    m_ipcTimer.setInterval(WatchdogMs);
    connect(&m_ipcTimer, &QTimer::timeout, this, &ChildProcess::onIpcTimer);
    // A loaded game leaves much freed heap behind (about 15 MiB): given back once the page
    // has settled, not on every change.
    m_trimTimer.setSingleShot(true);
    m_trimTimer.setInterval(TrimDelayMs);
    connect(&m_trimTimer, &QTimer::timeout, this, [] { trimOwnHeap(); });
}

ChildProcess::~ChildProcess()
{
    m_stopping = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
    // Pages go before the profile they use.
    dropReadyPage();
    for (const QPointer<WebPage> &page : std::as_const(m_pages))
        delete page.data();
    if (m_ipcWnd)
        LMMessages::unregisterWindow(m_ipcWnd);
    delete m_ipcWindow;
}

bool ChildProcess::start()
{
    // The game's data persists in the profile the hall named, unless another page host
    // of the same account and game holds it: then this one runs off the record.
    const QString profileKey = qEnvironmentVariable(LMGameProfile::environmentName());
    m_profileChosen = !profileKey.isEmpty();
    const bool ahead = qEnvironmentVariableIsSet(LMGameProfile::aheadEnvironmentName());
    // Nothing this host starts is ahead of a game.
    qunsetenv(LMGameProfile::aheadEnvironmentName());
    if (!profileKey.isEmpty()) {
        m_profile = LMGameProfile::open(profileKey, this);
        if (!m_profile)
            qWarning("LMGameBoxChildProcess: profile %s is in use; this game runs off the record",
                     qPrintable(profileKey));
    } else if (ahead && LMWebSwitches::rendersInProcess()) {
        // Started ahead of its game with an engine that allows one profile: that profile is
        // made now, so that the engine has started when the hall sees this host, and becomes
        // the game's when the hall names it.
        m_aheadProfile = LMGameProfile::openAhead(this);
    }
    // The IPC window: never shown, titled with the IPC name; its native window gives the
    // handle a unique number on the display.
    m_ipcWindow = new QWindow;
    m_ipcWindow->setTitle(m_ipcName);
    m_ipcWindow->setGeometry(0, 0, 1, 1);
    m_ipcWindow->create();
    m_ipcWnd = LMHandle(m_ipcWindow->winId());
    if (!m_ipcWnd)
        return false;
    LMMessages::registerWindow(m_ipcWnd, this);

    m_endpoint = new LMIpcEndpoint(this);
    connect(m_endpoint, &LMIpcEndpoint::peerConnected, this, [this](LMIpcPeer *peer) {
        connect(peer, &LMIpcPeer::greeted, this, [this](LMHandle hall) {
            if (hall == m_hallWnd)
                m_hallSeen = true;
        });
    });
    if (!m_endpoint->listen(m_ipcName, m_ipcWnd)) {
        qWarning("LMGameBoxChildProcess: cannot listen as \"%s\": %s", qPrintable(m_ipcName),
                 qPrintable(m_endpoint->errorString()));
        return false;
    }
    m_ipcTimer.start();
    m_watchdog = std::thread([this] { watchdog(); });
    // A host started ahead of its game starts the engine now rather than with the page
    // (with one profile only, above).
    if (!m_profileChosen) {
        QTimer::singleShot(0, this, [this] {
            if (!m_profileChosen && !LMWebSwitches::rendersInProcess())
                QWebEngineProfile::defaultProfile();
        });
    }
    return true;
}

QList<WebPage *> ChildProcess::pages() const
{
    QList<WebPage *> pages;
    for (const QPointer<WebPage> &page : m_pages) {
        if (page)
            pages.append(page);
    }
    return pages;
}

bool ChildProcess::hallExists() const
{
    // Until the hall has connected there is nothing to lose; afterwards the hall is there
    // while its connection is.
    return !m_hallSeen || LMMessages::isWindow(m_hallWnd);
}

void ChildProcess::watchdog()
{
    using namespace std::chrono_literals;
    const auto slice = 50ms;
    int elapsed = 0;
    while (!m_stopping) {
        std::this_thread::sleep_for(slice);
        elapsed += int(slice.count());
        if (elapsed < WatchdogMs)
            continue;
        elapsed = 0;
        if (hallExists())
            continue;
        LMMessages::postMessage(m_ipcWnd, WM_CLOSE);
        for (int waited = 0; waited < WatchdogMs && !m_stopping; waited += int(slice.count()))
            std::this_thread::sleep_for(slice);
        if (!m_stopping)
            std::_Exit(0);
        return;
    }
}

void ChildProcess::onIpcTimer()
{
    if (!hallExists())
        destroyIpcWindow();
}

void ChildProcess::destroyIpcWindow()
{
    m_ipcTimer.stop();
    if (m_ipcWnd) {
        m_endpoint->withdrawWindow(m_ipcWnd);
        LMMessages::unregisterWindow(m_ipcWnd);
    }
    QCoreApplication::quit();
}

bool ChildProcess::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    switch (message) {
    case WM_CLOSE:
        destroyIpcWindow();
        return true;
    case WM_IPC_OPENPAGE: {
        WebPage *page = m_pendingUrl.isEmpty() ? nullptr : createPage(m_pendingUrl);
        if (page)
            m_pages.append(page);
        LMMessages::sendMessage(m_hallWnd, WM_IPC_PAGECREATED, wParam, page ? page->handle() : 0);
        return true;
    }
    case WM_IPC_CREATEPAGE: {
        WebPage *page = createPage(QByteArray());
        if (page)
            m_pages.append(page);
        if (result)
            *result = page ? qintptr(page->handle()) : 0;
        return true;
    }
    case WM_IPC_CLOSEPAGE:
        if (WebPage *page = findPage(LMHandle(lParam))) {
            LMMessages::postMessage(page->handle(), WM_CLOSE);
            m_pages.removeAll(page);
        }
        return true;
    default:
        return false;
    }
}

bool ChildProcess::copyData(LMHandle from, quintptr code, const QByteArray &payload)
{
    switch (code) {
    case CopyOpenPage:
        m_pendingUrl = cString(payload);
        LMMessages::sendMessage(m_ipcWnd, WM_IPC_OPENPAGE, from, 0);
        return true;
    case CopyNavigate:
        if (WebPage *page = findPage(from)) {
            page->setCommandUrl(cString(payload));
            LMMessages::postMessage(page->handle(), pageCommandMessage(), PageNavigate, 0);
        }
        return false;
    case CopyReload:
        if (WebPage *page = findPage(from))
            LMMessages::postMessage(page->handle(), pageCommandMessage(), PageReload, 0);
        return false;
    case CopySetProfile:
        // A host started ahead of its game learns the game's profile before any page.
        if (m_profile || !m_pages.isEmpty() || m_profileChosen)
            return false;
        if (m_aheadProfile) {
            // The one profile this engine may have is made: without its game's storage the
            // game cannot run here, and starts a host of its own.
            const QString key = QString::fromLatin1(cString(payload));
            if (!LMGameProfile::adopt(m_aheadProfile, key))
                return false;
            m_profile = m_aheadProfile;
            m_profileChosen = true;
            return true;
        }
        m_profileChosen = true;
        if (const QByteArray key = cString(payload); !key.isEmpty()) {
            m_profile = LMGameProfile::open(QString::fromLatin1(key), this);
            if (!m_profile)
                qWarning("LMGameBoxChildProcess: profile %s is in use; this game runs off the record", key.constData());
        }
        return true;
    case CopyWarmUp:
        return warmUp();
    case CopySetNotify:
        if (WebPage *page = findPage(from); page && payload.size() >= 4) {
            const LMHandle notify = payload.size() >= 8 ? LMHandle(qFromLittleEndian<quint64>(payload.constData()))
                                                        : LMHandle(qFromLittleEndian<quint32>(payload.constData()));
            // The new notify window lives in the hall's process too.
            if (LMIpcPeer *peer = LMIpcPeer::peerOf(page->notifyWindow()))
                peer->adoptRemoteWindow(notify);
            page->setNotifyWindow(notify);
        }
        return false;
    default:
        return false;
    }
}

WebPage *ChildProcess::createPage(const QByteArray &url)
{
    // A page beside a profile made ahead and never given its game's storage would keep its
    // data in no game's folder.
    if (m_aheadProfile && !m_profile) {
        qWarning("LMGameBoxChildProcess: no game's profile was given to this host; no page");
        return nullptr;
    }
    const bool serverList = url.contains("server_list?");
    // A page made ahead is a plain game page: server lists and pages inside the hall are made
    // as they come.
    WebPage *page = m_readyPage && !serverList && !url.contains("aschildxsd=1") ? std::exchange(m_readyPage, nullptr)
                                                                               : new WebPage(m_hallWnd, serverList, nullptr, m_profile);
    // The hall's game area, as far as this process can see the hall window.
    QRect rect = LMForeignWindow::screenGeometry(m_hallWnd).adjusted(0, 76, 0, -28);
    if (!rect.isValid() || rect.isEmpty())
        rect = QRect(0, 0, 800, 600);
    if (url.contains("aschildxsd=1")) {
        // A page asking to be a child of the hall window becomes one at once.
        page->setGeometry(QRect(QPoint(0, 76), rect.size()));
        page->createWindowHandle();
        if (QWindow *hall = QWindow::fromWinId(WId(m_hallWnd))) {
            hall->setParent(nullptr);
            connect(page, &QObject::destroyed, hall, &QObject::deleteLater);
            page->windowHandle()->setParent(hall);
        }
        page->show();
    } else {
        page->setGeometry(rect);
        page->createWindowHandle();
        LMForeignWindow::mapWhenEmbedded(page);
    }
    if (!page->handle()) {
        delete page;
        return nullptr;
    }
    connect(page, &WebPage::pageClosing, this, &ChildProcess::onPageClosing);
    connect(page, &WebPage::pageSettled, &m_trimTimer, qOverload<>(&QTimer::start));
    // A page made ahead that this page did not use has had its time.
    connect(page, &WebPage::pageSettled, this, &ChildProcess::dropReadyPage);
    m_endpoint->announceWindow(page->handle());
    page->navigate(url);
    return page;
}

bool ChildProcess::warmUp()
{
    // Only for a game's own profile: the hall must know the game would not run off the record.
    if (!m_profile || m_readyPage || !m_pages.isEmpty())
        return false;
    m_readyPage = new WebPage(m_hallWnd, false, nullptr, m_profile);
    m_readyPage->prepareAhead();
    return true;
}

void ChildProcess::dropReadyPage()
{
    delete m_readyPage;
    m_readyPage = nullptr;
}

WebPage *ChildProcess::findPage(LMHandle handle) const
{
    for (const QPointer<WebPage> &page : m_pages) {
        if (page && page->handle() == handle)
            return page;
    }
    return nullptr;
}

void ChildProcess::onPageClosing(LMHandle handle)
{
    m_endpoint->withdrawWindow(handle);
    LMMessages::unregisterWindow(handle);
    for (int i = m_pages.size() - 1; i >= 0; --i) {
        if (!m_pages.at(i) || m_pages.at(i)->handle() == handle)
            m_pages.removeAt(i);
    }
}
