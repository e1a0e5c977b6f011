// The tray icon: its menus by state, what a click and each menu entry post, and how the
// windows take it over.
#include "core/lmglobals.h"
#include "core/lmtrayhost.h"
#include "core/lmwindowmessages.h"
#include "hall/lmtray.h"
#include "platform/messages.h"
#include "widgets/lmbaseforewidget.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

namespace {

// Stands for a top-level window: records what is posted to its handle.
class Recorder final : public QObject, public LMMessageReceiver
{
    Q_OBJECT

public:
    // Registers this object for the handle, so messages posted to that handle reach winEvent. The
    // destructor unregisters it before the object goes away.
    explicit Recorder(LMHandle handle) : m_handle(handle) { LMMessages::registerWindow(handle, this); }
    ~Recorder() override { LMMessages::unregisterWindow(m_handle); }

    // Turns each message into a received signal that QSignalSpy can count, and returns true for
    // every message.
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *) override
    {
        emit received(message, wParam, lParam);
        return true;
    }

signals:
    void received(uint message, quintptr wParam, quintptr lParam);

private:
    LMHandle m_handle;
};

// The smallest top-level window of the client.
class PlainWindow final : public LMBaseForeWidget
{
public:
    // initUi is called from this constructor, and its override runs only initWindow.
    PlainWindow() { initUi(); }

protected:
    void initUi() override { initWindow(); }
};

// A null menu gives an empty list.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    if (menu) {
        for (QAction *action : menu->actions())
            texts << action->text();
    }
    return texts;
}

// Matches by the visible entry text and returns nullptr when no entry has it.
QAction *entry(LMTray *tray, const QString &text)
{
    for (QAction *action : tray->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The four recorders live for the whole run. A fresh LMTray is made in init and deleted in
// cleanup, so each test starts in the Login state.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuFollowsState_data();
    void menuFollowsState();
    void showPostsToCurrentWindow_data();
    void showPostsToCurrentWindow();
    void clickShowsOnlyOnTrigger_data();
    void clickShowsOnlyOnTrigger();
    void quitHidesAndPosts();
    void settingsEntryPosts();
    void windowTakesTray();
    void trayHostFollowsIcon();
    void takeTrayAndShowRestores_data();
    void takeTrayAndShowRestores();

private:
    std::unique_ptr<Recorder> m_reg;
    std::unique_ptr<Recorder> m_login;
    std::unique_ptr<Recorder> m_hall;
    std::unique_ptr<Recorder> m_setting;
    LMTray *m_tray = nullptr;
};

void TestTray::initTestCase()
{
    // The global window handles get fixed values before the recorders register them. This way,
    // anything the tray posts to a window lands in a recorder.
    g_hwndReg = 0xF1000001u;
    g_hwndLogin = 0xF1000002u;
    g_hwndHall = 0xF1000003u;
    g_hwndSetting = 0xF1000004u;
    m_reg = std::make_unique<Recorder>(g_hwndReg);
    m_login = std::make_unique<Recorder>(g_hwndLogin);
    m_hall = std::make_unique<Recorder>(g_hwndHall);
    m_setting = std::make_unique<Recorder>(g_hwndSetting);
}

void TestTray::init()
{
    m_tray = new LMTray;
}

void TestTray::cleanup()
{
    delete m_tray;
    m_tray = nullptr;
}

void TestTray::menuFollowsState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("menu");
    // Register and Login show two entries. Hall adds "设置" between them.
    const QStringList shortMenu = {QStringLiteral("打开主面板"), QStringLiteral("退出")};
    const QStringList fullMenu = {QStringLiteral("打开主面板"), QStringLiteral("设置"), QStringLiteral("退出")};
    QTest::newRow("registration") << int(LMTrayState::Register) << shortMenu;
    QTest::newRow("login") << int(LMTrayState::Login) << shortMenu;
    QTest::newRow("hall") << int(LMTrayState::Hall) << fullMenu;
}

void TestTray::menuFollowsState()
{
    QFETCH(int, state);
    QFETCH(QStringList, menu);
    // A freshly made tray starts in Login.
    QCOMPARE(m_tray->state(), LMTrayState::Login);
    m_tray->setState(state);
    QCOMPARE(int(m_tray->state()), state);
    QCOMPARE(entries(m_tray->contextMenu()), menu);
    // An unknown state keeps the menu it had.
    m_tray->setState(7);
    QCOMPARE(entries(m_tray->contextMenu()), menu);
    // The tooltip stays the same whatever state was set.
    QCOMPARE(m_tray->toolTip(), QStringLiteral("游戏盒子"));
}

void TestTray::showPostsToCurrentWindow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("window");   // 0 registration, 1 login, 2 hall
    QTest::addColumn<uint>("message");
    QTest::newRow("registration") << int(LMTrayState::Register) << 0 << uint(LMWindowMessage::ShowRegister);
    QTest::newRow("login") << int(LMTrayState::Login) << 1 << uint(LMWindowMessage::ShowLogin);
    QTest::newRow("hall, no user") << int(LMTrayState::Hall) << 2 << uint(LMWindowMessage::ShowHall);
}

// Posting is asynchronous, so the spy waits. The "window" column picks the recorder in receivers.
// The open entry must post the state's show message with wParam 0.
void TestTray::showPostsToCurrentWindow()
{
    QFETCH(int, state);
    QFETCH(int, window);
    QFETCH(uint, message);
    m_tray->setState(state);
    Recorder *receivers[] = {m_reg.get(), m_login.get(), m_hall.get()};
    QSignalSpy spy(receivers[window], &Recorder::received);
    QAction *show = entry(m_tray, QStringLiteral("打开主面板"));
    QVERIFY(show);
    show->trigger();
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().at(0).toUInt(), message);
    QCOMPARE(spy.first().at(1).value<quintptr>(), quintptr(0));
}

void TestTray::clickShowsOnlyOnTrigger_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

// Emitting activated directly stands in for a click on the icon. Only Trigger posts to the hall
// window, and exactly once. 4242 only marks the end of the queue on the login handle.
void TestTray::clickShowsOnlyOnTrigger()
{
    QFETCH(int, reason);
    QFETCH(bool, shows);
    m_tray->setState(LMTrayState::Hall);
    QSignalSpy hallSpy(m_hall.get(), &Recorder::received);
    QSignalSpy loginSpy(m_login.get(), &Recorder::received);
    emit m_tray->activated(QSystemTrayIcon::ActivationReason(reason));
    // A marker posted after the click arrives after anything the click posted.
    QVERIFY(LMMessages::postMessage(g_hwndLogin, 4242));
    QVERIFY(loginSpy.wait(5000));
    QCOMPARE(hallSpy.count(), shows ? 1 : 0);
}

// The icon is hidden as soon as the entry is triggered, before QuitHall reaches the hall window.
void TestTray::quitHidesAndPosts()
{
    m_tray->setState(LMTrayState::Hall);
    m_tray->show();
    QSignalSpy spy(m_hall.get(), &Recorder::received);
    entry(m_tray, QStringLiteral("退出"))->trigger();
    QVERIFY(!m_tray->isVisible());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().at(0).toUInt(), uint(LMWindowMessage::QuitHall));
}

// "设置" exists only in Hall's menu. It posts ShowSetting to the settings window.
void TestTray::settingsEntryPosts()
{
    m_tray->setState(LMTrayState::Hall);
    QSignalSpy spy(m_setting.get(), &Recorder::received);
    entry(m_tray, QStringLiteral("设置"))->trigger();
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().at(0).toUInt(), uint(LMWindowMessage::ShowSetting));
}

// takeTray moves the tray under the given object and sets its state, giving Hall's three entries.
// Detaching the tray before window goes out of scope matters, because Qt deletes children with
// their parent. Without it, cleanup would delete the tray a second time.
void TestTray::windowTakesTray()
{
    QObject window;
    LMTrayHost::current()->takeTray(&window, LMTrayState::Hall);
    QCOMPARE(m_tray->parent(), &window);
    QCOMPARE(m_tray->state(), LMTrayState::Hall);
    QCOMPARE(entries(m_tray->contextMenu()).size(), 3);
    m_tray->setParent(nullptr);
}

// current() tracks the live tray: it is m_tray while that exists and null after delete. Nulling
// m_tray makes cleanup's delete a no-op.
void TestTray::trayHostFollowsIcon()
{
    QCOMPARE(LMTrayHost::current(), static_cast<LMTrayHost *>(m_tray));
    delete m_tray;
    m_tray = nullptr;
    QCOMPARE(LMTrayHost::current(), nullptr);
}

void TestTray::takeTrayAndShowRestores_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<int>("state");
    QTest::newRow("hidden, registration") << false << int(LMTrayState::Register);
    QTest::newRow("minimised, login") << true << int(LMTrayState::Login);
    QTest::newRow("minimised, hall") << true << int(LMTrayState::Hall);
}

// The window starts hidden or minimised. takeTrayAndShow must leave it visible and not minimised,
// with the tray under it in the given state. QTRY_VERIFY polls because window state changes arrive
// asynchronously.
void TestTray::takeTrayAndShowRestores()
{
    QFETCH(bool, minimised);
    QFETCH(int, state);
    PlainWindow window;
    if (minimised) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    window.takeTrayAndShow(LMTrayState::State(state));
    QVERIFY(window.isVisible());
    QTRY_VERIFY(!window.isMinimized());
    QCOMPARE(m_tray->parent(), &window);
    QCOMPARE(int(m_tray->state()), state);
    // Detached for the same reason as in windowTakesTray: the window would otherwise delete the
    // tray.
    m_tray->setParent(nullptr);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
