// The settings window: options stored at once in the user's "login.ini", the autostart
// entry, and the capture of hotkey combinations into "hotkey.ini".
#include "core/lmmanager.h"
#include "core/lmpaths.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhotkey.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmtoolbutton.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The eight hotkey fields in type order: index i holds the field for type i + 1, the number used
// as the key in hotkey.ini.
const QStringList kFields = {"lekeysmall", "lekeypress", "lekeyclean", "lekeysplit",
                             "lekeyhide", "lekeyfull", "lekeyrefresh", "lekeyswitch"};

} // namespace

class TestSettingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout();
    void captureRules_data();
    void captureRules();
    void tabIsSwallowed();
    void showLoadsOptions_data();
    void showLoadsOptions();
    void optionsStoredAtOnce();
    void optionMissingFromFileStaysInMemory();
    void autostartEntryFollowsOption();
    void tabButtonsSwitchPages();
    void closeOnlyHides();

private:
    void open();
    LMLineEdit *field(const QString &name) const { return m_window->findChild<LMLineEdit *>(name); }
    QStringList fieldTexts() const;
    QStringList iniEntries() const;
    int iniValue(const char *key) const;

    // The current user that the window reads and writes; init resets it and hands its address to
    // the manager, and cleanup clears that only after the window is deleted.
    LMUserInfo m_user;
    // Created in init and deleted in cleanup, so no case sees another case's window state.
    LMSettingWidget *m_window = nullptr;
};

void TestSettingWidget::initTestCase()
{
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
}

void TestSettingWidget::init()
{
    // Drops hotkeys left loaded by an earlier case before their file is removed.
    LMHotkey::unloadHotkeys();
    // Each case starts with no hotkey file and no autostart entry.
    QFile::remove(LMHotkey::iniPath(QStringLiteral("demo")));
    QFile::remove(LMSettingWidget::autostartEntryPath());
    m_user = LMUserInfo();
    m_user.username = QStringLiteral("demo");
    // Writes the blank user to login.ini, so that iniValue reads values from this case only.
    QVERIFY(saveUserInfo(m_user));
    LMManager::instance()->setCurrentUser(&m_user);
    m_window = new LMSettingWidget;
}

void TestSettingWidget::cleanup()
{
    // Deleted while the user is still current, and cleared only after.
    delete m_window;
    m_window = nullptr;
    LMHotkey::unloadHotkeys();
    LMManager::instance()->setCurrentUser(nullptr);
}

void TestSettingWidget::open()
{
    // Opens the window by posting the ShowSetting message to its handle instead of calling show();
    // the message is handled later, hence the wait.
    QVERIFY(LMMessages::postMessage(m_window->handle(), LMWindowMessage::ShowSetting));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 10000);
}

QStringList TestSettingWidget::fieldTexts() const
{
    // Texts in kFields order, so index 0 belongs to type 1.
    QStringList texts;
    for (const QString &name : kFields)
        texts << field(name)->text();
    return texts;
}

QStringList TestSettingWidget::iniEntries() const
{
    // Entries of the LMHotkey group as "type=key", sorted so that comparisons do not depend on the
    // file's order; a missing file gives an empty list.
    QSettings ini(LMHotkey::iniPath(QStringLiteral("demo")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("LMHotkey"));
    QStringList entries;
    for (const QString &key : ini.childKeys())
        entries << key + QLatin1Char('=') + ini.value(key).toString();
    entries.sort();
    return entries;
}

int TestSettingWidget::iniValue(const char *key) const
{
    QSettings ini(LMPaths::instance().settingsDir(QStringLiteral("demo")) + QStringLiteral("login.ini"),
                  QSettings::IniFormat);
    // -1 marks a key absent from login.ini, told apart from a stored 0.
    return ini.value(QStringLiteral("LMUser/") + QLatin1String(key), -1).toInt();
}

void TestSettingWidget::layout()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("系统设置"));
    QCOMPARE(m_window->size(), QSize(441, 401));
    QCOMPARE(m_window->findChild<QStackedWidget *>("stack")->currentIndex(), 0);
    auto *normal = m_window->findChild<LMToolButton *>("tbnormal");
    QVERIFY(normal->isSelected());
    QVERIFY(!m_window->findChild<LMToolButton *>("tbkey")->isSelected());
    QCOMPARE(normal->mode(), 2);
    // The selection stays (a frame-mode selection would end by itself after 1.5 s).
    QTimer later;
    QSignalSpy spy(&later, &QTimer::timeout);
    later.start(1800);
    QVERIFY(spy.wait(10000));
    QVERIFY(normal->isSelected());
    for (const QString &name : kFields) {
        QVERIFY2(field(name), qPrintable(name));
        // Read-only: keys are taken from key events and never typed in as text.
        QVERIFY(field(name)->isReadOnly());
    }
    QCOMPARE(m_window->findChild<QRadioButton *>("rbmin")->text(), QStringLiteral("最小化到托盘  "));
}

void TestSettingWidget::captureRules_data()
{
    QTest::addColumn<QByteArray>("ini");        // hotkey.ini before the window opens
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("texts");     // the eight fields afterwards
    QTest::addColumn<QStringList>("stored");    // hotkey.ini afterwards

    // Eight empty strings, one per field.
    const QStringList blank(8);
    // Sets the text of one type, counted from 1 like the file's keys.
    auto with = [](QStringList texts, int type, const QString &key) {
        texts[type - 1] = key;
        return texts;
    };
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);

    // Ctrl+Shift+K, held by type 7, is given to type 5: type 7 is left with an empty value in the
    // file and type 5 takes the combination.
    QTest::newRow("duplicate moves")
        << QByteArray("[LMHotkey]\n7=Ctrl+Shift+K\n") << "lekeyhide" << int(Qt::Key_K) << ctrlShift
        << with(blank, 5, "Ctrl+Shift+K") << QStringList{"5=Ctrl+Shift+K", "7="};
    QTest::newRow("alt") << QByteArray() << "lekeysmall" << int(Qt::Key_A) << int(Qt::AltModifier)
                         << with(blank, 1, "Alt+A") << QStringList{"1=Alt+A"};
    QTest::newRow("ctrl") << QByteArray() << "lekeypress" << int(Qt::Key_B) << int(Qt::ControlModifier)
                          << with(blank, 2, "Ctrl+B") << QStringList{"2=Ctrl+B"};
    QTest::newRow("shift") << QByteArray() << "lekeyclean" << int(Qt::Key_C) << int(Qt::ShiftModifier)
                           << with(blank, 3, "Shift+C") << QStringList{"3=Shift+C"};
    QTest::newRow("ctrl alt") << QByteArray() << "lekeysplit" << int(Qt::Key_D)
                              << int(Qt::ControlModifier | Qt::AltModifier) << with(blank, 4, "Ctrl+Alt+D")
                              << QStringList{"4=Ctrl+Alt+D"};
    QTest::newRow("ctrl shift") << QByteArray() << "lekeyfull" << int(Qt::Key_Z) << ctrlShift
                                << with(blank, 6, "Ctrl+Shift+Z") << QStringList{"6=Ctrl+Shift+Z"};
    QTest::newRow("shift alt") << QByteArray() << "lekeyswitch" << int(Qt::Key_Y)
                               << int(Qt::ShiftModifier | Qt::AltModifier) << with(blank, 8, "Shift+Alt+Y")
                               << QStringList{"8=Shift+Alt+Y"};
    // A new combination on a field replaces the field's old one.
    QTest::newRow("replaces own") << QByteArray("[LMHotkey]\n5=Alt+Q\n") << "lekeyhide" << int(Qt::Key_W)
                                  << int(Qt::AltModifier) << with(blank, 5, "Alt+W") << QStringList{"5=Alt+W"};

    // In the refused rows type 5 starts as Alt+Q, so a refusal shows as that value kept in both
    // the field and the file.
    const QByteArray preset("[LMHotkey]\n5=Alt+Q\n");
    const QStringList kept = with(blank, 5, "Alt+Q");
    // A letter needs at least one modifier.
    QTest::newRow("letter alone") << preset << "lekeyhide" << int(Qt::Key_K) << 0 << kept << QStringList{"5=Alt+Q"};
    // No more than two of Ctrl, Shift and Alt are accepted.
    QTest::newRow("three modifiers") << preset << "lekeyhide" << int(Qt::Key_K)
                                     << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << kept
                                     << QStringList{"5=Alt+Q"};
    // Digits and function keys are refused, with a modifier or without.
    QTest::newRow("digit") << preset << "lekeyhide" << int(Qt::Key_5) << int(Qt::ControlModifier) << kept
                           << QStringList{"5=Alt+Q"};
    QTest::newRow("function key") << preset << "lekeyhide" << int(Qt::Key_F5) << 0 << kept
                                  << QStringList{"5=Alt+Q"};
    QTest::newRow("meta") << preset << "lekeyhide" << int(Qt::Key_K) << int(Qt::MetaModifier) << kept
                          << QStringList{"5=Alt+Q"};
    // An extra flag such as the keypad flag makes an otherwise valid combination refused.
    QTest::newRow("keypad flag") << preset << "lekeyhide" << int(Qt::Key_K)
                                 << int(Qt::ControlModifier | Qt::KeypadModifier) << kept << QStringList{"5=Alt+Q"};
    QTest::newRow("modifier alone") << preset << "lekeyhide" << int(Qt::Key_Control) << int(Qt::ControlModifier)
                                    << kept << QStringList{"5=Alt+Q"};
    // Delete and Backspace clear the field and leave an empty value for the type in the file,
    // rather than removing the key.
    QTest::newRow("delete clears") << preset << "lekeyhide" << int(Qt::Key_Delete) << 0 << blank
                                   << QStringList{"5="};
    QTest::newRow("backspace clears") << preset << "lekeyhide" << int(Qt::Key_Backspace) << 0 << blank
                                      << QStringList{"5="};
}

void TestSettingWidget::captureRules()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, stored);
    // A null array means no file: init removed it, so the window opens with no hotkeys set.
    if (!ini.isNull()) {
        QFile file(LMHotkey::iniPath(QStringLiteral("demo")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, before the window reads it.
        file.write(ini);
    }
    open();
    // The key event goes straight to the field, whether or not it holds focus.
    QTest::keyClick(field(target), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fieldTexts(), texts);
    QCOMPARE(iniEntries(), stored);
    // The running hotkeys hold what the fields show.
    for (int type = 1; type <= 8; ++type)
        QCOMPARE(LMHotkey::s_hotkeys.value(type)->key(), texts.at(type - 1));
}

void TestSettingWidget::tabIsSwallowed()
{
    open();
    LMLineEdit *hide = field(QStringLiteral("lekeyhide"));
    hide->setFocus();
    // Focus can only be checked while the window is active; otherwise the case tests the text and
    // the file alone.
    QTRY_VERIFY(hide->hasFocus() || !m_window->isActiveWindow());
    QTest::keyClick(hide, Qt::Key_Tab);
    QVERIFY(hide->hasFocus() || !m_window->isActiveWindow());
    // Tab was neither captured as a hotkey nor written to the file.
    QCOMPARE(hide->text(), QString());
    QVERIFY(iniEntries().isEmpty());
}

void TestSettingWidget::showLoadsOptions_data()
{
    QTest::addColumn<int>("autostart");
    QTest::addColumn<int>("autologin");
    QTest::addColumn<int>("quit");
    QTest::addColumn<int>("sparehost");
    QTest::newRow("all off") << 0 << 0 << 0 << 0;
    // 2 is Qt::Checked for the two check boxes; quit and sparehost count only as zero or not zero.
    QTest::newRow("all on") << 2 << 2 << 1 << 1;
    QTest::newRow("mixed") << 0 << 2 << 1 << 0;
}

void TestSettingWidget::showLoadsOptions()
{
    QFETCH(int, autostart);
    QFETCH(int, autologin);
    QFETCH(int, quit);
    QFETCH(int, sparehost);
    // Set in memory only, after init saved the blank user, so the window must take these from
    // m_user rather than from login.ini.
    m_user.nautostart = autostart;
    m_user.nautologin = autologin;
    m_user.nquit = quit;
    m_user.nsparehost = sparehost;
    open();
    QCOMPARE(int(m_window->findChild<QCheckBox *>("cbautostart")->checkState()), autostart);
    QCOMPARE(int(m_window->findChild<QCheckBox *>("cbautologin")->checkState()), autologin);
    QCOMPARE(m_window->findChild<QRadioButton *>("rbquit")->isChecked(), quit != 0);
    QCOMPARE(m_window->findChild<QRadioButton *>("rbmin")->isChecked(), quit == 0);
    QCOMPARE(m_window->findChild<QCheckBox *>("cbsparehost")->isChecked(), sparehost != 0);
    // Showing stores the same values again and nothing else.
    QCOMPARE(iniValue("nquit"), quit);
    QCOMPARE(iniValue("nautologin"), autologin);
}

void TestSettingWidget::optionsStoredAtOnce()
{
    open();
    m_window->findChild<QRadioButton *>("rbquit")->click();
    // Each click updates m_user and login.ini at once, with no separate save step.
    QCOMPARE(m_user.nquit, 1);
    QCOMPARE(iniValue("nquit"), 1);
    m_window->findChild<QRadioButton *>("rbmin")->click();
    QCOMPARE(m_user.nquit, 0);
    QCOMPARE(iniValue("nquit"), 0);
    m_window->findChild<QCheckBox *>("cbautologin")->click();
    // Ticking stores 2, Qt::Checked.
    QCOMPARE(m_user.nautologin, 2);
    QCOMPARE(iniValue("nautologin"), 2);
    // The spare page host is on unless turned off; the file keeps 1 or 0.
    QCOMPARE(iniValue("nsparehost"), 1);
    m_window->findChild<QCheckBox *>("cbsparehost")->click();
    QCOMPARE(m_user.nsparehost, 0);
    QCOMPARE(iniValue("nsparehost"), 0);
    m_window->findChild<QCheckBox *>("cbsparehost")->click();
    QCOMPARE(m_user.nsparehost, 1);
    QCOMPARE(iniValue("nsparehost"), 1);

    // Opened again, the window shows what was chosen.
    m_window->hide();
    // Changed while the window is hidden; open() must show the value now in m_user.
    m_window->findChild<QRadioButton *>("rbquit")->click();
    open();
    QVERIFY(m_window->findChild<QRadioButton *>("rbquit")->isChecked());
}

void TestSettingWidget::optionMissingFromFileStaysInMemory()
{
    QSettings ini(LMPaths::instance().settingsDir(QStringLiteral("demo")) + QStringLiteral("login.ini"),
                  QSettings::IniFormat);
    // Only nquit is removed from the user's group.
    ini.remove(QStringLiteral("LMUser/nquit"));
    // Written out before the window reads the file.
    ini.sync();
    open();
    m_window->findChild<QRadioButton *>("rbquit")->click();
    QCOMPARE(m_user.nquit, 1);
    // Still -1: neither showing the window nor the click adds a key that the file lacks, while
    // memory still changes.
    QCOMPARE(iniValue("nquit"), -1);
}

void TestSettingWidget::autostartEntryFollowsOption()
{
    open();
    const QString entry = LMSettingWidget::autostartEntryPath();
    // init removed the entry, and opening the window alone does not create it.
    QVERIFY(!QFile::exists(entry));
    m_window->findChild<QCheckBox *>("cbautostart")->click();
    QCOMPARE(m_user.nautostart, 2);
    QCOMPARE(iniValue("nautostart"), 2);
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The entry follows the desktop entry format, with a command to run.
    QVERIFY(content.contains("[Desktop Entry]"));
    QVERIFY(content.contains("Exec="));
    file.close();
    // Validation runs only where desktop-file-validate is installed; elsewhere the content checks
    // above stand alone.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    }
    // Unticking stores 0 and removes the entry.
    m_window->findChild<QCheckBox *>("cbautostart")->click();
    QCOMPARE(iniValue("nautostart"), 0);
    QVERIFY(!QFile::exists(entry));
}

void TestSettingWidget::tabButtonsSwitchPages()
{
    open();
    auto *stack = m_window->findChild<QStackedWidget *>("stack");
    auto *key = m_window->findChild<LMToolButton *>("tbkey");
    auto *normal = m_window->findChild<LMToolButton *>("tbnormal");
    QTest::mouseClick(key, Qt::LeftButton);
    // Page 1 is the hotkey page.
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(key->isSelected());
    QVERIFY(!normal->isSelected());
    // The page shown survives hiding and showing.
    m_window->hide();
    open();
    // Hiding and showing again keep page 1.
    QCOMPARE(stack->currentIndex(), 1);
    QTest::mouseClick(normal, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(normal->isSelected());
    QVERIFY(!key->isSelected());
}

void TestSettingWidget::closeOnlyHides()
{
    open();
    QPointer<LMSettingWidget> guard(m_window);
    QTest::mouseClick(m_window->findChild<LMToolButton *>("close"), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // The guard is still set, so closing did not delete the window.
    QVERIFY(guard);
}

// QTEST_MAIN creates a QApplication here, since the test is built with widgets.
QTEST_MAIN(TestSettingWidget)
#include "tst_settingwidget.moc"
