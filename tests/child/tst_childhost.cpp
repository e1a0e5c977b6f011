// Page hosts as the hall sees them: real child processes of build/lmgamebox under Xvfb,
// their page windows embedded in test windows, driven with real X input (xdotool).
// The suite runs once without a window manager and its window tests again under openbox.

#include "testhall.h"

#include "browser/child/childipc.h"
#include "browser/child/childwebentry.h"
#include "browser/child/childwebhost.h"
#include "browser/lmgameprofile.h"
#include "core/lmpaths.h"
#include "platform/foreignwindow.h"
#include "platform/ipcpeer.h"
#include "platform/processlife.h"
#include "tests/browser/localpages.h"
#include "tests/common/lmscreencolour.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace LMChildIpc;

namespace {

const QByteArray PageHtml =
    "<html><head><title>page one</title><style>html,body{margin:0;height:100%;background:#ff0000;overflow:hidden}"
    "#t{position:absolute;left:10px;top:10px;width:200px;height:30px}"
    "#s{position:absolute;left:10px;top:60px;width:150px;height:24px}"
    "#l{position:absolute;left:10px;top:120px;width:100px;height:30px;background:#0000ff;display:block}"
    "</style></head><body>"
    "<input id=t oninput=\"location.hash='typed-'+this.value\">"
    "<select id=s><option>one</option><option>two</option><option>three</option><option>four</option></select>"
    "<a id=l href=\"#lnk\">link</a>"
    "<script>window.onresize=function(){location.hash='size-'+innerWidth+'x'+innerHeight;};</script>"
    "</body></html>";

// A page that changes its own title once it is shown, as games do for news.
const QByteArray RetitledHtml = "<html><head><title>first title</title></head><body><script>"
                                "setTimeout(function(){document.title='second title';},800);</script></body></html>";
// Leaves something in the page's local storage and a lasting cookie.
const QByteArray StoresHtml =
    "<html><head><title>storing</title></head><body><script>"
    "localStorage.setItem('lmstoredkey','lmstoredvalue');"
    "document.cookie='lmcookie=lmcookievalue; max-age=86400';"
    "document.title='stored';</script></body></html>";

const QByteArray SecondHtml = "<html><head><title>page two</title></head><body>two</body></html>";

const QByteArray ScrollHtml =
    "<html><head><title>servers</title></head><body style='margin:0'><div style='height:3000px'>list</div>"
    "<script>setTimeout(function(){scrollTo(0,120);},300);</script></body></html>";

const QByteArray ErrorHtml =
    "<html><head><title>errors</title></head><body><iframe src='/second'></iframe>"
    "<script>undefinedFunction();</script></body></html>";

const QByteArray PopupHtml =
    "<html><head><title>popups</title><style>body{margin:0;background:#ff0000}"
    "a{position:absolute;left:10px;width:120px;height:30px;display:block;background:#00ff00}</style></head><body>"
    "<a id=tab href='/second?tab' target='_blank' style='top:10px'>tab</a>"
    "<a id=win href='/second?win' style='top:60px'>window</a>"
    "</body></html>";

// Reports its visibility in its address whenever it changes.
const QByteArray VisibilityHtml =
    "<html><head><title>visibility</title></head><body><script>"
    "function report(){location.hash=document.visibilityState;}"
    "document.addEventListener('visibilitychange',report);report();</script></body></html>";

// Processes whose command line is exactly these arguments after the program.
QList<qint64> processesWithArguments(const QStringList &arguments)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!ok || !file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> words = file.readAll().split('\0');
        if (!words.isEmpty() && words.last().isEmpty())
            words.removeLast();
        QStringList rest;
        for (int i = 1; i < words.size(); ++i)
            rest << QString::fromLocal8Bit(words.at(i));
        if (rest == arguments && LMProcessLife::isRunning(pid))
            found << pid;
    }
    return found;
}

QString lmgamebox()
{
    return QStringLiteral(LM_BINARY_DIR "/lmgamebox");
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void clickAt(const QPoint &global)
{
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}


QRect globalRect(QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// A window with a game area and a line edit of its own.
struct HostWindow
{
    TestHall window;
    QWidget *area;
    QLineEdit *edit;

    explicit HostWindow(const QRect &geometry)
    {
        window.setGeometry(geometry);
        area = new QWidget(&window);
        area->setGeometry(10, 60, geometry.width() - 20, geometry.height() - 70);
        edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        window.registerHall();
    }
};

} // namespace

class TestChildHost : public QObject
{
    Q_OBJECT

public:
    explicit TestChildHost(bool windowManager) : m_windowManager(windowManager) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void embeddedPageShowsAndTakesInput();
    void reportsTitlesHistoryScrollAndErrors();
    void reportsTitleChanges();
    void newWindowsAndRendererDeath();
    void killedChildIsSeenAtOnce();
    void killedHallEndsChildTree();
    void garbageOnTheEndpoint();
    void hungChildDoesNotHoldTheHall();
    void destroyedHostEndsChild();
    void homeIsTheGamesAddressAndHiddenPagesKnowIt();
    void profileComesOnceBeforeTheFirstPage();
    void warmsUpOnlyInAGamesOwnProfile();
    void hostAheadKeepsTheGamesDataInItsFolder();
    void profileLockOfAnEndedProcessIsFree();

private:
    // Starts a page host for hall and waits for its first page window.
    LMHandle startPage(ChildWebHost &host, TestHall &hall, const QString &path);
    // Starts a page host ahead of its game, as the spare is; whether it answered.
    static bool startAhead(ChildWebHost &host, TestHall &hall);

    bool m_windowManager;
    QProcess m_openbox;
    LocalPages m_pages;
};

void TestChildHost::initTestCase()
{
    QVERIFY2(QFile::exists(lmgamebox()), "build/lmgamebox is needed");
    QVERIFY(m_pages.isListening());
    ChildWebHost::setExecutable(lmgamebox());
    m_pages.setPage(QStringLiteral("/page"), PageHtml);
    m_pages.setPage(QStringLiteral("/second"), SecondHtml);
    m_pages.setPage(QStringLiteral("/stores"), StoresHtml);
    m_pages.setPage(QStringLiteral("/retitled"), RetitledHtml);
    m_pages.setPage(QStringLiteral("/server_list"), ScrollHtml);
    m_pages.setPage(QStringLiteral("/errors"), ErrorHtml);
    m_pages.setPage(QStringLiteral("/popups"), PopupHtml);
    m_pages.setPage(QStringLiteral("/visible"), VisibilityHtml);
    if (m_windowManager) {
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(m_openbox.waitForStarted());
        // openbox announces itself on the root window once it manages the screen.
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")}) == 0, 5000);
    }
}

void TestChildHost::cleanupTestCase()
{
    if (m_openbox.state() != QProcess::NotRunning) {
        m_openbox.terminate();
        m_openbox.waitForFinished(3000);
    }
}

LMHandle TestChildHost::startPage(ChildWebHost &host, TestHall &hall, const QString &path)
{
    const int before = hall.createdPages().size();
    QElapsedTimer started;
    started.start();
    if (host.start(hall.handle()) != 0) {
        qWarning("page host did not start within %lld ms", started.elapsed());
        return 0;
    }
    if (host.openPage((m_pages.base() + path).toUtf8()) != 0)
        return 0;
    QElapsedTimer timer;
    timer.start();
    while (hall.createdPages().size() == before && timer.elapsed() < 15000)
        QTest::qWait(10);
    return hall.createdPages().size() > before ? hall.createdPages().last() : 0;
}

bool TestChildHost::startAhead(ChildWebHost &host, TestHall &hall)
{
    QSignalSpy started(&host, &ChildWebHost::started);
    host.startInBackground(hall.handle(), 30000);
    return started.wait(30000) && started.first().first().toBool();
}

void TestChildHost::embeddedPageShowsAndTakesInput()
{
    HostWindow hall(QRect(100, 100, 700, 500));
    ChildWebHost host;
    const LMHandle page = startPage(host, hall.window, QStringLiteral("/page"));
    QVERIFY(page);
    QCOMPARE(ChildWebHost::processIdOfWindow(page), host.processId());
    QVERIFY(LMMessages::isWindow(page));
    host.addEntry(page);
    QTRY_VERIFY_WITH_TIMEOUT(hall.window.texts(CopyTitle).contains(QStringLiteral("page one")), 10000);

    LMForeignWindow embedded(page, hall.area);
    if (!embedded.isValid())
        QProcess::execute(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(page)});
    QVERIFY(embedded.isValid());
    // Shown inside the area, red as the page is.
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(globalRect(hall.area).adjusted(220, 160, -10, -10), Qt::red) > 0.9, 10000);

    // Typed text reaches the page's input (its handler moves the address to #typed-...).
    clickAt(hall.area->mapToGlobal(QPoint(60, 25)));
    QTRY_VERIFY(hall.window.notifyCount(NotifyClick) > 0);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("hello")});
    QTRY_VERIFY_WITH_TIMEOUT(hall.window.hasText(CopyNavigated, QStringLiteral("#typed-hello")), 5000);

    // A click on the window's own line edit takes the keyboard back from the page.
    hall.edit->clearFocus();
    clickAt(hall.edit->mapToGlobal(QPoint(20, 15)));
    QTRY_VERIFY(hall.window.isActiveWindow() && hall.edit->hasFocus());
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("abc")});
    QTRY_COMPARE(hall.edit->text(), QStringLiteral("abc"));
    QVERIFY(!hall.window.hasText(CopyNavigated, QStringLiteral("#typed-helloabc")));

    // The page follows a move of its window, and a <select> opens under itself there.
    hall.window.move(hall.window.pos() + QPoint(150, 120));
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(globalRect(hall.area).adjusted(220, 160, -10, -10), Qt::red) > 0.9, 5000);
    QTest::qWait(200);
    const QPoint select = hall.area->mapToGlobal(QPoint(80, 72));
    const QRect below(select + QPoint(-60, 26), QSize(120, 20));
    clickAt(select);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(below, Qt::red) < 0.3, 8000);
    // Choosing an option closes the list.
    clickAt(select + QPoint(0, 30));
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(below, Qt::red) > 0.9, 5000);

    // It follows a resize: the page sees its new size.
    hall.window.resize(760, 540);
    const QSize area(740, 470);
    hall.area->resize(area);
    QTRY_VERIFY_WITH_TIMEOUT(hall.window.hasText(CopyNavigated, QStringLiteral("#size-%1x%2").arg(area.width()).arg(area.height())), 5000);

    // Into a second top-level window and back.
    HostWindow second(QRect(900, 150, 500, 400));
    embedded.setHost(second.area);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(globalRect(second.area).adjusted(220, 160, -10, -10), Qt::red) > 0.9, 5000);
    QTRY_VERIFY(lmColourShare(globalRect(hall.area).adjusted(220, 160, -10, -10), Qt::red) < 0.1);
    embedded.setHost(hall.area);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(globalRect(hall.area).adjusted(220, 160, -10, -10), Qt::red) > 0.9, 5000);

    // Links: reported when they change, and once more with no data when clicked off.
    const int before = hall.window.links().size();
    clickAt(hall.area->mapToGlobal(QPoint(40, 135)));
    QTRY_COMPARE(hall.window.links().size(), before + 1);
    QVERIFY(hall.window.links().last().endsWith(QByteArray("#lnk") + '\0'));
    clickAt(hall.area->mapToGlobal(QPoint(40, 135)));
    QTest::qWait(300);
    QCOMPARE(hall.window.links().size(), before + 1);
    clickAt(hall.area->mapToGlobal(QPoint(400, 300)));
    QTRY_COMPARE(hall.window.links().size(), before + 2);
    QVERIFY(hall.window.links().last().isEmpty());
}

// A title the page sets later reaches the hall too, not only the one it loaded with.
void TestChildHost::reportsTitleChanges()
{
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    HostWindow window(QRect(100, 100, 600, 400));
    TestHall &hall = window.window;
    ChildWebHost host;
    QVERIFY(startPage(host, hall, QStringLiteral("/retitled")));
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("first title")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("second title")),
                              qPrintable(hall.texts(CopyTitle).join(QLatin1Char('|'))), 10000);
}

void TestChildHost::reportsTitlesHistoryScrollAndErrors()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    HostWindow window(QRect(100, 100, 600, 400));
    TestHall &hall = window.window;
    ChildWebHost host;
    const LMHandle page = startPage(host, hall, QStringLiteral("/errors"));
    QVERIFY(page);
    // The address first (code 1 before loading), then the title; script errors change nothing.
    QTRY_VERIFY2_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("errors")),
                              qPrintable(hall.texts(CopyTitle).join(QLatin1Char('|'))), 10000);
    QVERIFY(hall.hasText(CopyTitle, m_pages.base() + QStringLiteral("/errors")));
    QVERIFY(hall.hasText(CopyNavigated, QStringLiteral("/errors")));
    // The title comes before the document completes; the page navigates on only after its
    // completion report (scroll), since a navigation during the first load replaces that
    // load's history entry.
    QTRY_VERIFY_WITH_TIMEOUT(hall.lastNotify(NotifyScroll), 10000);

    // A second page in the same child, navigated by copy data 2: history goes back.
    QVERIFY(LMMessages::sendCopyData(host.ipcWindow(), page, CopyNavigate, (m_pages.base() + "/second").toUtf8() + '\0') == false);
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("page two")), 10000);
    QTRY_VERIFY(hall.lastNotify(NotifyBack) && (hall.lastNotify(NotifyBack)->wParam >> 16) == 1);
    QCOMPARE(hall.lastNotify(NotifyBack)->lParam, quintptr(page));
    LMMessages::postMessage(page, pageCommandMessage(), PageBack);
    QTRY_VERIFY_WITH_TIMEOUT(hall.lastNotify(NotifyForward) && (hall.lastNotify(NotifyForward)->wParam >> 16) == 1, 5000);

    // A second open request gives a second page, announced with its cookie.
    QCOMPARE(host.openPage((m_pages.base() + "/server_list?x=1").toUtf8(), 7), 0);
    QTRY_COMPARE_WITH_TIMEOUT(hall.createdPages().size(), 2, 10000);
    const LMHandle servers = hall.createdPages().last();
    QVERIFY(servers && servers != page);
    bool cookieSeen = false;
    for (const TestHall::Message &m : hall.messages)
        cookieSeen |= m.message == WM_IPC_PAGECREATED && m.wParam == 7 && m.lParam == servers;
    QVERIFY(cookieSeen);
    // Its page scrolls, once shown: (scrollTop << 16) | scrollLeft.
    LMForeignWindow shown(servers, window.area);
    QTRY_VERIFY_WITH_TIMEOUT(hall.lastNotify(NotifyScroll) && hall.lastNotify(NotifyScroll)->lParam == (quintptr(120) << 16), 10000);

    // Copy data 6 moves the page's reports to another window of the hall's process.
    TestHall other;
    other.registerHall();
    const quint32 otherHandle = quint32(other.handle());
    LMMessages::sendCopyData(host.ipcWindow(), servers, CopySetNotify,
                             QByteArray(reinterpret_cast<const char *>(&otherHandle), 4));
    LMMessages::sendCopyData(host.ipcWindow(), servers, CopyReload, {});
    QTRY_VERIFY_WITH_TIMEOUT(other.texts(CopyTitle).contains(QStringLiteral("servers")), 10000);

    // WM_IPC_CLOSEPAGE closes a page: its window is gone for the hall.
    LMMessages::postMessage(host.ipcWindow(), WM_IPC_CLOSEPAGE, 0, page);
    QTRY_VERIFY_WITH_TIMEOUT(!LMMessages::isWindow(page), 5000);
    QVERIFY(LMMessages::isWindow(servers));
}

void TestChildHost::newWindowsAndRendererDeath()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    HostWindow window(QRect(100, 100, 600, 400));
    ChildWebHost host;
    const LMHandle page = startPage(host, window.window, QStringLiteral("/popups"));
    QVERIFY(page);
    LMForeignWindow shown(page, window.area);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(globalRect(window.area).adjusted(200, 100, -10, -10), Qt::red) > 0.9, 10000);
    const QStringList webStart{QStringLiteral("-LMGameBox"), QStringLiteral("-web"), m_pages.base() + QStringLiteral("/second?win")};

    // A pop-up of the page's own (a new tab) is cancelled: nothing opens anywhere.
    clickAt(window.area->mapToGlobal(QPoint(50, 25)));
    QTRY_VERIFY(window.window.notifyCount(NotifyClick) > 0);
    QTest::qWait(1000);
    QVERIFY(!m_pages.requested().contains(QStringLiteral("/second?tab")));
    QVERIFY(processesWithArguments(webStart).isEmpty());

    // A request for a real window of its own starts "-LMGameBox -web URL".
    xdotool({QStringLiteral("mousemove"), QString::number(window.area->mapToGlobal(QPoint(50, 75)).x()),
             QString::number(window.area->mapToGlobal(QPoint(50, 75)).y()), QStringLiteral("keydown"),
             QStringLiteral("shift"), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("keyup"),
             QStringLiteral("shift")});
    QTRY_VERIFY_WITH_TIMEOUT(!processesWithArguments(webStart).isEmpty(), 10000);
    // ... which shows the page in a window of its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_pages.requested().contains(QStringLiteral("/second?win")), 15000);
    for (qint64 pid : processesWithArguments(webStart))
        LMProcessLife::killProcess(pid);
    QVERIFY(!window.window.hasText(CopyNavigated, QStringLiteral("/second?win")));

    // The page's renderer runs inside its host: no helper processes of its own.
    QCOMPARE(LMProcessLife::processTree(host.processId()), QList<qint64>{host.processId()});
    // A page that crashes takes exactly its own host down, and the hall sees it at once.
    QSignalSpy gone(&host, &ChildWebHost::processGone);
    LMMessages::sendCopyData(host.ipcWindow(), page, CopyNavigate, QByteArray("chrome://crash") + '\0');
    QVERIFY(gone.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(host.processId()), 5000);
    QVERIFY(!LMMessages::isWindow(page));
}

void TestChildHost::killedChildIsSeenAtOnce()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    // The kernel closes a killed process' socket only after tearing down its memory, which
    // a busy machine slows down: a second child gets a second chance.
    QStringList times;
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestHall hall;
        hall.registerHall();
        ChildWebHost host;
        QSignalSpy gone(&host, &ChildWebHost::processGone);
        const LMHandle page = startPage(host, hall, QStringLiteral("/second"));
        QVERIFY(page);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(LMProcessLife::killProcess(host.processId()));
        while (LMMessages::isWindow(page) && timer.elapsed() < 1000)
            QTest::qWait(1);
        const qint64 seen = timer.elapsed();
        QVERIFY(!LMMessages::isWindow(page));
        QVERIFY(!LMMessages::isWindow(host.ipcWindow()));
        QCOMPARE(gone.size(), 1);
        QCOMPARE(host.openPage("http://127.0.0.1/", 0), -1);
        times << QString::number(seen);
        if (seen < 100)
            return;
    }
    QFAIL(qPrintable(QStringLiteral("seen after %1 ms").arg(times.join(QStringLiteral(", ")))));
}

void TestChildHost::killedHallEndsChildTree()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    // A hall of its own: this test program in its hall role.
    QProcess hallProcess;
    hallProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hallProcess.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--hall"), m_pages.base() + QStringLiteral("/second")});
    QVERIFY(hallProcess.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(hallProcess.canReadLine(), 20000);
    const QByteArray line = hallProcess.readLine().trimmed();
    QVERIFY2(line.startsWith("CHILD "), line.constData());
    const qint64 child = line.mid(6).toLongLong();
    QVERIFY(LMProcessLife::isRunning(child));
    // Whatever helpers the child has started are part of what must end.
    const QList<qint64> tree = LMProcessLife::processTree(child);

    QVERIFY(LMProcessLife::killProcess(hallProcess.processId()));
    QElapsedTimer timer;
    timer.start();
    auto anyRunning = [&tree] {
        for (qint64 pid : tree) {
            if (LMProcessLife::isRunning(pid))
                return true;
        }
        return false;
    };
    while (anyRunning() && timer.elapsed() < 5000)
        QTest::qWait(20);
    QStringList left;
    for (qint64 pid : tree) {
        if (LMProcessLife::isRunning(pid)) {
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            cmd.open(QIODevice::ReadOnly);
            left << QString::number(pid) + QLatin1Char(' ') + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' ').left(80));
        }
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("page host processes left behind: ") + left.join(QStringLiteral("; "))));
    QVERIFY2(timer.elapsed() <= 2000, qPrintable(QStringLiteral("ended after %1 ms").arg(timer.elapsed())));
    hallProcess.waitForFinished(1000);
}

void TestChildHost::garbageOnTheEndpoint()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    TestHall hall;
    hall.registerHall();
    ChildWebHost host;
    QVERIFY(startPage(host, hall, QStringLiteral("/second")));

    struct Case { const char *name; QByteArray bytes; };
    QByteArray hugeLength(4, '\xff');
    QByteArray badKind = QByteArray::fromHex("2c000000") + QByteArray(1, '\x63') + QByteArray(43, '\0');
    QByteArray shortFrame = QByteArray::fromHex("03000000") + "abc";
    const Case cases[] = {
        {"random", QByteArray("GET / HTTP/1.1\r\n\r\n").repeated(50)},
        {"huge length", hugeLength + QByteArray(100, 'x')},
        {"unknown kind", badKind},
        {"short frame", shortFrame},
    };
    for (const Case &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(LMIpcPeer::endpointPath(host.ipcName()));
        QVERIFY2(socket.waitForConnected(2000), c.name);
        socket.write(c.bytes);
        socket.flush();
        // The child drops that connection and only that one.
        QVERIFY2(socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(3000), c.name);
        QVERIFY2(LMProcessLife::isRunning(host.processId()), c.name);
    }
    // The hall's own connection still works.
    QCOMPARE(host.openPage((m_pages.base() + "/page").toUtf8(), 3), 0);
    QTRY_COMPARE_WITH_TIMEOUT(hall.createdPages().size(), 2, 10000);
}

void TestChildHost::hungChildDoesNotHoldTheHall()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    TestHall hall;
    hall.registerHall();
    ChildWebHost host;
    QVERIFY(startPage(host, hall, QStringLiteral("/second")));
    QVERIFY(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), QString::number(host.processId())}) == 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(host.openPage((m_pages.base() + "/page").toUtf8()), 0);
    const qint64 waited = timer.elapsed();
    QVERIFY2(waited < 1500, qPrintable(QStringLiteral("the hall waited %1 ms").arg(waited)));
    QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), QString::number(host.processId())});
    // The late answer is dropped; the request itself is served.
    QTRY_COMPARE_WITH_TIMEOUT(hall.createdPages().size(), 2, 10000);
}

void TestChildHost::destroyedHostEndsChild()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    TestHall hall;
    hall.registerHall();
    auto host = std::make_unique<ChildWebHost>();
    const LMHandle page = startPage(*host, hall, QStringLiteral("/second"));
    QVERIFY(page);
    host->addEntry(page);
    const qint64 pid = host->processId();
    // Even a child that no longer answers is ended.
    QVERIFY(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), QString::number(pid)}) == 0);
    host.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 2000);
    QVERIFY(!LMMessages::isWindow(page));
}

void TestChildHost::homeIsTheGamesAddressAndHiddenPagesKnowIt()
{
    // Under the window manager only what windows do is tested again.
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    HostWindow window(QRect(100, 100, 600, 400));
    TestHall &hall = window.window;
    ChildWebHost host;
    const LMHandle page = startPage(host, hall, QStringLiteral("/visible"));
    QVERIFY(page);
    LMForeignWindow shown(page, window.area);
    QTRY_VERIFY_WITH_TIMEOUT(hall.hasText(CopyNavigated, QStringLiteral("#visible")), 10000);
    // Told it is out of sight, the page's document is hidden; shown again, visible.
    LMMessages::postMessage(page, WM_SHOWWINDOW, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(hall.hasText(CopyNavigated, QStringLiteral("#hidden")), 10000);
    LMMessages::postMessage(page, WM_SHOWWINDOW, 1, 0);
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyNavigated).last().endsWith(QStringLiteral("#visible")), 10000);
    LMMessages::postMessage(page, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyNavigated).last().endsWith(QStringLiteral("#hidden")), 10000);

    // Elsewhere, then home: the page goes back to the game's own address.
    LMMessages::sendCopyData(host.ipcWindow(), page, CopyNavigate, (m_pages.base() + "/second").toUtf8() + '\0');
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("page two")), 10000);
    const int loads = m_pages.requested().filter(QStringLiteral("/visible")).size();
    LMMessages::postMessage(page, pageCommandMessage(), PageHome);
    QTRY_COMPARE_WITH_TIMEOUT(m_pages.requested().filter(QStringLiteral("/visible")).size(), loads + 1, 10000);
}

// The hall role for killedHallEndsChildTree: starts a page host, reports its pid, waits.
static int runHall(const QString &url)
{
    ChildWebHost::setExecutable(lmgamebox());
    TestHall hall;
    hall.registerHall();
    ChildWebHost host;
    if (host.start(hall.handle()) != 0 || host.openPage(url.toUtf8()) != 0)
        return 1;
    QElapsedTimer timer;
    timer.start();
    while (hall.createdPages().isEmpty() && timer.elapsed() < 15000)
        QTest::qWait(10);
    std::printf("CHILD %lld\n", host.processId());
    std::fflush(stdout);
    return qApp->exec();
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--hall"))
        return runHall(arguments.at(2));
    TestChildHost plain(false);
    int failures = QTest::qExec(&plain, argc, argv);
    TestChildHost managed(true);
    failures += QTest::qExec(&managed, argc, argv);
    return failures;
}

void TestChildHost::profileComesOnceBeforeTheFirstPage()
{
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    TestHall hall;
    hall.registerHall();
    // Started ahead, without a profile and without holding the caller.
    ChildWebHost ahead;
    QSignalSpy started(&ahead, &ChildWebHost::started);
    ahead.startInBackground(hall.handle(), 30000);
    QVERIFY(started.wait(30000));
    QCOMPARE(started.first().first().toBool(), true);
    QVERIFY(LMMessages::isWindow(ahead.ipcWindow()));
    const QString key = QStringLiteral("9-ahead");
    QVERIFY(ahead.assignProfile(key));
    QCOMPARE(ahead.profileKey(), key);
    // The host holds that profile now, and keeps it.
    QLockFile lock(LMGameProfile::storagePath(key) + QStringLiteral("/lock"));
    QVERIFY(!lock.tryLock(0));
    QVERIFY(!ahead.assignProfile(QStringLiteral("9-other")));
    QCOMPARE(ahead.profileKey(), key);
    QVERIFY(!QFileInfo::exists(LMGameProfile::storagePath(QStringLiteral("9-other"))));
    const int before = hall.createdPages().size();
    QCOMPARE(ahead.openPage((m_pages.base() + QStringLiteral("/second")).toUtf8()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(hall.createdPages().size() > before, 15000);

    // A host whose page already runs off the record does not change its profile.
    ChildWebHost busy;
    QVERIFY(startPage(busy, hall, QStringLiteral("/second")));
    QVERIFY(!busy.assignProfile(QStringLiteral("9-late")));
    QVERIFY(!QFileInfo::exists(LMGameProfile::storagePath(QStringLiteral("9-late"))));

    // A host that never answers reports that it did not start.
    ChildWebHost::setExecutable(QStringLiteral("/bin/sleep"));
    ChildWebHost silent;
    QSignalSpy failed(&silent, &ChildWebHost::started);
    silent.startInBackground(hall.handle(), 500);
    ChildWebHost::setExecutable(lmgamebox());
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toBool(), false);
}

void TestChildHost::warmsUpOnlyInAGamesOwnProfile()
{
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    TestHall hall;
    hall.registerHall();

    // No profile yet: nothing to warm.
    ChildWebHost bare;
    QVERIFY(startAhead(bare, hall));
    QVERIFY(!bare.warmUp());

    // The game's profile is held elsewhere: a host ahead, whose engine has made its one
    // profile already, does not take the game (which then starts a host of its own, off
    // the record), nor a game without a key.
    const QString held = QStringLiteral("9-held");
    QVERIFY(QDir().mkpath(LMGameProfile::storagePath(held)));
    QLockFile lock(LMGameProfile::storagePath(held) + QStringLiteral("/lock"));
    QVERIFY(lock.tryLock(0));
    QVERIFY(LMGameProfile::isInUse(held));
    ChildWebHost refusing;
    QVERIFY(startAhead(refusing, hall));
    QVERIFY(!refusing.assignProfile(held));
    QVERIFY(!refusing.assignProfile(QString()));
    QVERIFY(!refusing.warmUp());
    QVERIFY(refusing.profileKey().isEmpty());
    lock.unlock();
    QVERIFY(!LMGameProfile::isInUse(held));

    // Its own profile: warmed once, and the blank page it warms with is no page of the hall's.
    const QString key = QStringLiteral("9-warm");
    QVERIFY(!LMGameProfile::isInUse(key));
    ChildWebHost ahead;
    QVERIFY(startAhead(ahead, hall));
    QVERIFY(ahead.assignProfile(key));
    QVERIFY(LMGameProfile::isInUse(key));
    QVERIFY(ahead.warmUp());
    QVERIFY(!ahead.warmUp());
    const int before = hall.createdPages().size();
    QCOMPARE(ahead.openPage((m_pages.base() + QStringLiteral("/second")).toUtf8()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(hall.createdPages().size(), before + 1, 15000);
    const LMHandle page = hall.createdPages().last();
    QVERIFY(page);
    QCOMPARE(ChildWebHost::processIdOfWindow(page), ahead.processId());
    // The page loads in the warmed profile and reports like any other, with nothing before
    // it in its history.
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle, page).contains(QStringLiteral("page two")), 15000);
    const auto notified = [&hall](quintptr code, quintptr flag, quintptr lParam) {
        for (const TestHall::Message &m : hall.messages) {
            if (m.message == WM_IPC_PAGENOTIFY && m.wParam == makeNotifyParam(code, flag) && m.lParam == lParam)
                return true;
        }
        return false;
    };
    // Document complete.
    QTRY_VERIFY_WITH_TIMEOUT(notified(NotifyScroll, 0, 0), 15000);
    QVERIFY(!notified(NotifyBack, 1, page));
    QVERIFY(ahead.addEntry(page));
    QVERIFY(!ahead.warmUp());
}

void TestChildHost::hostAheadKeepsTheGamesDataInItsFolder()
{
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    TestHall hall;
    hall.registerHall();
    // Started ahead: its engine and profile are made before the game is known.
    auto *ahead = new ChildWebHost;
    QVERIFY(startAhead(*ahead, hall));
    const QString key = QStringLiteral("9-placed");
    QVERIFY(ahead->assignProfile(key));
    const int before = hall.createdPages().size();
    QCOMPARE(ahead->openPage((m_pages.base() + QStringLiteral("/stores")).toUtf8()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(hall.createdPages().size() > before, 15000);
    const LMHandle page = hall.createdPages().last();
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle, page).contains(QStringLiteral("stored")), 15000);
    // The host ends the way the hall ends it, with time to store.
    const qint64 pid = ahead->processId();
    delete ahead;
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);

    // The page's local storage and cookie are in the game's folder, and nowhere else.
    const auto holding = [](const QString &root, const QByteArray &needle) {
        QStringList found;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found << file.fileName();
        }
        return found;
    };
    const QString game = LMGameProfile::storagePath(key) + QStringLiteral("/storage");
    QVERIFY(!holding(game, "lmstoredvalue").isEmpty());
    QVERIFY(!holding(game, "lmcookievalue").isEmpty());
    const QString data = LMPaths::instance().dataDir();
    const auto outside = [&](const QByteArray &needle) {
        QStringList files = holding(data, needle);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const QString &f) { return f.startsWith(LMGameProfile::storagePath(key)); }),
                    files.end());
        return files;
    };
    QCOMPARE(outside("lmstoredvalue"), QStringList());
    QCOMPARE(outside("lmcookievalue"), QStringList());
}

void TestChildHost::profileLockOfAnEndedProcessIsFree()
{
    if (m_windowManager)
        QSKIP("covered by the run without a window manager");
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    const QString key = QStringLiteral("9-stale");
    QVERIFY(QDir().mkpath(LMGameProfile::storagePath(key)));
    QVERIFY(!LMGameProfile::isInUse(key));
    // A host killed while holding the profile leaves its lock file behind.
    QProcess ended;
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished(10000));
    const QByteArray pid = ended.readAllStandardOutput().trimmed();
    QVERIFY(!pid.isEmpty());
    QFile file(LMGameProfile::storagePath(key) + QStringLiteral("/lock"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pid + "\nlmgamebox\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    file.close();
    QVERIFY(!LMGameProfile::isInUse(key));
    QVERIFY(!LMGameProfile::isInUse(QStringLiteral("../escape")));
}

#include "tst_childhost.moc"
