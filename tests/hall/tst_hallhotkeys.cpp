// The hall with its desktop features, against a real site server under a private X
// display: a hotkey set in the settings window fires the hall's action when pressed
// system-wide, "Ctrl+Alt+J" asks for a game address, the gift pages and the clean tool.
// LM_SHOT_DIR, when set, receives screenshots of the windows seen.
#include "browser/child/childwebhost.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmpaths.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmgiftwidget.h"
#include "hall/lmhallwidget.h"
#include "hall/lmhotkey.h"
#include "hall/lminputurlwidget.h"
#include "hall/lmtray.h"
#include "tests/common/lmsitefixture.h"
#include "tools/lmcleanwidget.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmtoolbutton.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

QStringList s_log;

void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_log << message;
}

bool pressKeys(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

template <typename W>
W *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<W *>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

template <typename W>
bool anyWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<W *>(w))
            return true;
    }
    return false;
}

void shoot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LM_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestHallHotkeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void settingsHotkeyFiresBossKey();
    void hotkeyConnectedOncePerProcess();
    void pressedHotkeysReachHall_data();
    void pressedHotkeysReachHall();
    void customAddressOpensGame_data();
    void customAddressOpensGame();
    void customAddressTakesTypedKeys();
    void giftPages();
    void cleanToolFromHall();

private:
    void signIn();
    void openSettings();
    void runCustomAddress(const std::function<bool(LMInputURLWidget *)> &answer, QStringList *calls);

    LMSiteFixture m_site;
    LMUserInfo m_user;
    LMHallWidget *m_hall = nullptr;
    LMSettingWidget *m_setting = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

void TestHallHotkeys::initTestCase()
{
    QVERIFY2(m_site.start(true), qPrintable(m_site.errorString()));
    // Sign-in asks for the plug-in catalogue: packages of this site are signed with its own key.
    qputenv(LMSigningKeyVariable, QFile::encodeName(m_site.signingKeyFile()));
    LMUrls::setSiteBase(m_site.baseUrl());
    // Typed addresses open real page hosts: the client's own executable.
    ChildWebHost::setExecutable(QStringLiteral(LM_BINARY_DIR "/lmgamebox"));
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    const LMSiteFixture::Credentials credentials = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(credentials.isValid());
    m_user.uid = credentials.uid;
    m_user.token = credentials.token;
    m_user.username = QStringLiteral("demo");
    QVERIFY(saveUserInfo(m_user));
    LMManager::instance()->setCurrentUser(&m_user);
    g_tray = new LMTray;
    g_tray->show();
    m_hall = new LMHallWidget;
    g_hwndHall = m_hall->handle();
    m_setting = new LMSettingWidget;
    g_hwndSetting = m_setting->handle();
    m_previousHandler = qInstallMessageHandler(recordLog);
    signIn();
}

void TestHallHotkeys::cleanupTestCase()
{
    qInstallMessageHandler(m_previousHandler);
    delete m_setting;
    delete m_hall;
}

void TestHallHotkeys::init()
{
    s_log.clear();
    m_hall->closeAllTabs();
    if (m_hall->isBossHidden()) {
        m_hall->slot_hotkey_activated(LMHotkeyType::Hide);
        QTRY_VERIFY(m_hall->isVisible());
    }
}

void TestHallHotkeys::signIn()
{
    const auto checks = [] { return s_log.count(QStringLiteral("slotCheckUpdateAfterLogin")); };
    const qsizetype before = checks();
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&m_user)));
    QTRY_VERIFY_WITH_TIMEOUT(m_hall->isVisible(), 10000);
    QCOMPARE(g_tray->state(), LMTrayState::Hall);
    // The update check runs 3 s after a sign-in, in a loop of its own; a message box
    // shown inside that loop would be answered before its own loop starts. This wait
    // ends only once the check's handler has returned.
    QTRY_VERIFY_WITH_TIMEOUT(checks() > before, 20000);
}

void TestHallHotkeys::openSettings()
{
    QVERIFY(LMMessages::postMessage(g_hwndSetting, LMWindowMessage::ShowSetting));
    QTRY_VERIFY_WITH_TIMEOUT(m_setting->isVisible(), 10000);
    QTest::mouseClick(m_setting->findChild<LMToolButton *>("tbkey"), Qt::LeftButton);
}

void TestHallHotkeys::settingsHotkeyFiresBossKey()
{
    openSettings();
    LMLineEdit *hide = m_setting->findChild<LMLineEdit *>("lekeyhide");
    QTest::keyClick(hide, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(hide->text(), QStringLiteral("Ctrl+Shift+B"));
    shoot(m_setting, QStringLiteral("settings-hotkeys"));
    QSettings ini(LMHotkey::iniPath(QStringLiteral("demo")), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("LMHotkey/5")).toString(), QStringLiteral("Ctrl+Shift+B"));
    QTest::mouseClick(m_setting->findChild<LMToolButton *>("close"), Qt::LeftButton);
    QVERIFY(!m_setting->isVisible());

    QSignalSpy detached(m_hall, &LMHallWidget::signal_visible_splited);
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+b")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hall->isVisible(), 10000);
    QVERIFY(m_hall->isBossHidden());
    QVERIFY(!g_tray->isVisible());
    QCOMPARE(detached.count(), 1);
    QCOMPARE(detached.first().first().toBool(), false);

    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+b")));
    QTRY_VERIFY_WITH_TIMEOUT(m_hall->isVisible(), 10000);
    QVERIFY(!m_hall->isBossHidden());
    QVERIFY(g_tray->isVisible());
    QCOMPARE(detached.count(), 2);
    QCOMPARE(detached.last().first().toBool(), true);
}

void TestHallHotkeys::hotkeyConnectedOncePerProcess()
{
    openSettings();
    QTest::keyClick(m_setting->findChild<LMLineEdit *>("lekeyhide"), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    m_setting->hide();
    // Another sign-in message with a user, as after a user switch: the hotkeys stay and a
    // press still toggles once.
    signIn();
    QSignalSpy detached(m_hall, &LMHallWidget::signal_visible_splited);
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+n")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hall->isVisible(), 10000);
    QCOMPARE(detached.count(), 1);
}

void TestHallHotkeys::pressedHotkeysReachHall_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("noGameBox");   // "当前无显示的游戏窗体！" without a game
    QTest::newRow("split") << "lekeysplit" << int(LMHotkeyType::Split) << true;
    QTest::newRow("full screen") << "lekeyfull" << int(LMHotkeyType::FullScreen) << true;
    QTest::newRow("refresh") << "lekeyrefresh" << int(LMHotkeyType::Refresh) << true;
    QTest::newRow("next tab") << "lekeyswitch" << int(LMHotkeyType::Switch) << false;
    QTest::newRow("no action") << "lekeypress" << int(LMHotkeyType::KeyPress) << false;
}

void TestHallHotkeys::pressedHotkeysReachHall()
{
    QFETCH(QString, field);
    QFETCH(int, type);
    QFETCH(bool, noGameBox);
    QStringList texts;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        // Only from inside the box's own loop.
        if (QThread::currentThread()->loopLevel() < 2)
            return;
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            for (QLabel *label : box->findChildren<QLabel *>())
                texts << label->text();
            box->accept();
        }
    });
    closer.start(20);
    openSettings();
    QTest::keyClick(m_setting->findChild<LMLineEdit *>(field), Qt::Key_G, Qt::ShiftModifier | Qt::AltModifier);
    m_setting->hide();
    // The hall is connected before this spy: once the spy has the press, the hall has
    // handled it, message box and all.
    QSignalSpy pressed(LMHotkey::s_hotkeys.value(type), &LMHotkey::activated);
    QVERIFY(pressKeys(QStringLiteral("shift+alt+g")));
    QVERIFY(pressed.wait(20000));
    QCOMPARE(pressed.first().first().toInt(), type);
    QCOMPARE(texts.contains(QStringLiteral("当前无显示的游戏窗体！")), noGameBox);
    QVERIFY(m_hall->isVisible());
}

void TestHallHotkeys::customAddressOpensGame_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");        // pbok, else pbcancel
    QTest::addColumn<QString>("opened");  // the address a new tab opens, empty: no tab
    const QString game = m_site.appUrl(QStringLiteral("/box_game/play?gid=1002"));
    QTest::newRow("http address") << game << true << game;
    QTest::newRow("cancelled") << game << false << QString();
    QTest::newRow("file address refused") << QStringLiteral("file:///etc/passwd") << true << QString();
    QTest::newRow("script refused") << QStringLiteral("javascript:alert(1)") << true << QString();
    QTest::newRow("empty") << QString() << true << QString();
}

// Presses "Ctrl+Alt+J" and lets answer() act on the dialog, tick by tick, until it says
// it has answered; then the dialog must be gone (made for one use), and *calls holds the
// texts of the game tabs that followed.
void TestHallHotkeys::runCustomAddress(const std::function<bool(LMInputURLWidget *)> &answer, QStringList *calls)
{
    bool answered = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        LMInputURLWidget *dialog = shownWindow<LMInputURLWidget>();
        if (dialog && !answered)
            answered = answer(dialog);
    });
    ticker.start(20);
    // System-wide: the hall need not have the focus.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+j")));
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!anyWindow<LMInputURLWidget>(), 10000);
    calls->clear();
    const QTabBar *bar = m_hall->findChild<QTabBar *>(QStringLiteral("gametab"));
    for (int i = 1; bar && i < bar->count(); ++i)
        calls->append(bar->tabText(i));
}

void TestHallHotkeys::customAddressOpensGame()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, opened);
    QString title;
    QStringList calls;
    runCustomAddress([&](LMInputURLWidget *dialog) {
        title = dialog->windowTitle();
        shoot(dialog, QStringLiteral("custom-address"));
        dialog->findChild<QPlainTextEdit *>("inputedit")->setPlainText(typed);
        QTest::mouseClick(dialog->findChild<QPushButton *>(ok ? "pbok" : "pbcancel"), Qt::LeftButton);
        return true;
    }, &calls);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(title, QStringLiteral("自定义输入"));
    // A typed address gets a tab of its own, made current.
    QCOMPARE(calls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(m_hall->findChild<QTabBar *>(QStringLiteral("gametab"))->currentIndex(), 1);
}

// Opened by the system-wide key, the dialog has the keyboard: what the user types lands
// in the address field.
void TestHallHotkeys::customAddressTakesTypedKeys()
{
    const QString game = m_site.appUrl(QStringLiteral("/box_game/play?gid=1003"));
    bool typed = false;
    QStringList calls;
    runCustomAddress([&](LMInputURLWidget *dialog) {
        auto *edit = dialog->findChild<QPlainTextEdit *>("inputedit");
        if (!typed && edit->hasFocus() && dialog->isActiveWindow()) {
            typed = true;
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), game});
        } else if (typed && edit->toPlainText() == game) {
            QTest::mouseClick(dialog->findChild<QPushButton *>("pbok"), Qt::LeftButton);
            return true;
        }
        return false;
    }, &calls);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(calls.size(), 1);
}

void TestHallHotkeys::giftPages()
{
    // The overview runs modally.
    QString modalAddress;
    bool wasModal = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        LMGiftWidget *gift = shownWindow<LMGiftWidget>();
        if (!gift || !modalAddress.isEmpty() || gift->browser()->locationUrl().isEmpty())
            return;
        modalAddress = gift->browser()->locationUrl();
        wasModal = gift->isModal();
        shoot(gift, QStringLiteral("gift-overview"));
        QTest::mouseClick(gift->findChild<LMToolButton *>("close"), Qt::LeftButton);
    });
    closer.start(50);
    QTest::mouseClick(m_hall->findChild<LMToolButton *>("tball_libao"), Qt::LeftButton);
    closer.stop();
    QCOMPARE(modalAddress, m_site.appUrl(QStringLiteral("/box_game/gift_gameinfo.html")) + m_hall->credential());
    QVERIFY(wasModal);
    QVERIFY(!shownWindow<LMGiftWidget>());

    // The current game's gifts: not modal; on the home tab the game id is empty.
    emit m_hall->findChild<LMToolButton *>("tblibao")->released();
    LMGiftWidget *gift = shownWindow<LMGiftWidget>();
    QVERIFY(gift);
    QVERIFY(!gift->isModal());
    QTRY_COMPARE_WITH_TIMEOUT(gift->browser()->locationUrl(),
                              m_site.appUrl(QStringLiteral("/box_game/gift")) + m_hall->credential()
                                  + QStringLiteral("&game_id="),
                              10000);
    gift->close();
}

void TestHallHotkeys::cleanToolFromHall()
{
    QString memory;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        LMCleanWidget *clean = shownWindow<LMCleanWidget>();
        if (!clean || !memory.isEmpty())
            return;
        memory = clean->findChild<QLabel *>("lbshowmemory")->text();
        shoot(clean, QStringLiteral("clean"));
        QTest::mouseClick(clean->findChild<LMToolButton *>("close"), Qt::LeftButton);
    });
    closer.start(50);
    QTest::mouseClick(m_hall->findChild<LMToolButton *>("tbjiasu"), Qt::LeftButton);
    closer.stop();
    QVERIFY2(QRegularExpression(QStringLiteral("^可用内存\\d{1,3}\\.\\d%$")).match(memory).hasMatch(),
             qPrintable(memory));
    // Made for one use.
    QTRY_VERIFY_WITH_TIMEOUT(!anyWindow<LMCleanWidget>(), 10000);
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestHallHotkeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hallhotkeys.moc"
