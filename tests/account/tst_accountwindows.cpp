/*
 * Drives the real sign-in and registration windows against a local site fixture whose captchas all
 * show kCaptcha. Messages the windows post to the hall, register or login handle land in
 * MessageRecorder objects. initTestCase starts the site, points LMUrls at it and registers the
 * hall recorder. init then gives each test a tray, empty settings, no stored passwords for the
 * three test users, no recorded messages and no current user. Input arrives as real mouse and key
 * events, and results are read from labels, sizes, ini files and the password store; branches that
 * depend on the keyring follow LM_KEYRING.
 */
#include "account/lmloginwidget.h"
#include "account/lmpasswordstore.h"
#include "account/lmregwidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpaths.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmtray.h"
#include "platform/messages.h"
#include "tests/common/lmsitefixture.h"
#include "tests/common/lmwidgetfinder.h"
#include "widgets/lmcombobox.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmwidgethelpers.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// Handed to the site fixture; tests type it as the right answer and "9999" or "0000" as wrong
// ones.
const QString kCaptcha = QStringLiteral("4721");

// Stands in for a window the account windows talk to (hall, or the other account window):
// it records every message posted to its handle.
class MessageRecorder final : public LMMessageReceiver
{
public:
    struct Message
    {
        // The window message id plus its two parameters, kept for later checks.
        uint message;
        quintptr wParam;
        quintptr lParam;
    };

    // Registering makes every message posted to this handle reach winEvent; the destructor
    // unregisters it, so a recorder on the stack leaves nothing behind.
    explicit MessageRecorder(LMHandle handle) : m_handle(handle) { LMMessages::registerWindow(handle, this); }
    ~MessageRecorder() override { LMMessages::unregisterWindow(m_handle); }

    // Every message is recorded and answered with true and a result of 0 when a result pointer is
    // given.
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        messages.append({message, wParam, lParam});
        if (result)
            *result = 0;
        return true;
    }

    LMHandle handle() const { return m_handle; }
    QList<Message> messages;

private:
    LMHandle m_handle;
};

QString settingsFile(const QString &user, const QString &file)
{
    // No separator is inserted, so the directory string must already end in one; an empty user
    // gives the shared folder that holds latest.ini.
    return LMPaths::instance().settingsDir(user) + file;
}

QVariant iniValue(const QString &path, const QString &group, const QString &key)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(group);
    // Returns an invalid QVariant when the key is absent, which the tests use to prove that no
    // password is stored in the file.
    return ini.value(key);
}

// Takes the addresses the desktop would open in the default browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // The slot name must match the "open" string given to QDesktopServices::setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Both account windows against a running local site, under a real display; run once with
// a real Secret Service (with-keyring.sh) and once without a session bus.
class TestAccountWindows final : public QObject
{
    Q_OBJECT

private:
    // qEnvironmentVariableIntValue reads 0 for an unset or non-numeric variable, so only exactly 1
    // selects the keyring branches.
    static bool haveKeyring() { return qEnvironmentVariableIntValue("LM_KEYRING") == 1; }

    template<typename T>
    static T *child(QWidget *window, const char *name) { return lmChild<T>(window, name); }
    static QString errorText(QWidget *window) { return child<QLabel>(window, "lberrorinfo")->text(); }
    // isVisibleTo asks about visibility relative to the window, so the check also works before the
    // window itself is shown.
    static bool errorIconShown(QWidget *window) { return child<QLabel>(window, "lberroricon")->isVisibleTo(window); }

    // Key presses carrying the text, as an input method delivers Chinese characters.
    static void keys(QWidget *target, const QString &text)
    {
        for (const QChar ch : text) {
            // Key_unknown with a text makes the widget act on the character, not on a key code;
            // each character gets a press and a release.
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    // Types as a user does: a click into the box (which drops the hint text), then keys.
    static void type(QLineEdit *box, const QString &text)
    {
        // The click lands 50 pixels in, at mid height; select-all then Delete clears the hint or
        // any earlier text, so an empty text leaves the box empty.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, box->height() / 2));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        keys(box, text);
    }
    static void type(LMComboBox *box, const QString &text)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, box->height() / 2));
        // The combo box is clicked, but clearing and typing go to its line edit.
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        keys(box->lineEdit(), text);
    }

    std::unique_ptr<LMLoginWidget> newLoginWindow()
    {
        auto login = std::make_unique<LMLoginWidget>();
        // g_hwndLogin points at the newest login window, so messages meant for the login window
        // reach this one.
        g_hwndLogin = login->handle();
        return login;
    }
    void showLogin(LMLoginWidget *login)
    {
        // The window is shown through its own ShowLogin message rather than show(), and
        // QTRY_VERIFY keeps processing events until it is visible.
        LMMessages::postMessage(login->handle(), LMWindowMessage::ShowLogin);
        QTRY_VERIFY(login->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(login));
    }
    void signIn(LMLoginWidget *login, const QString &user, const QString &password)
    {
        type(child<LMComboBox>(login, "cbuser"), user);
        type(child<LMLineEdit>(login, "lepass"), password);
        // Nothing is awaited here; callers poll or compare the error label afterwards.
        QTest::mouseClick(child<QPushButton>(login, "btnlogin"), Qt::LeftButton);
    }
    // The 2026 messages the hall has seen so far.
    QList<MessageRecorder::Message> hallSignIns() const
    {
        QList<MessageRecorder::Message> found;
        // Only ShowHall messages count as sign-ins; any other messages the hall receives are
        // ignored.
        for (const auto &m : m_hall->messages)
            if (m.message == LMWindowMessage::ShowHall)
                found.append(m);
        return found;
    }

    LMSiteFixture m_site{kCaptcha};
    std::unique_ptr<MessageRecorder> m_hall;
    std::unique_ptr<MessageRecorder> m_otherWindow;
    QPointer<LMTray> m_tray;

private slots:
    void initTestCase()
    {
        installWidgetHooks();
        QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
        LMUrls::setSiteBase(m_site.baseUrl());
        LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
        m_hall = std::make_unique<MessageRecorder>(0xF0000001u);
        g_hwndHall = m_hall->handle();
    }

    void init()
    {
        // A window takes the tray as its child, so the tray goes when a test's window does.
        if (!m_tray) {
            // QPointer becomes null once a window destroyed the tray, so a new one is made for the
            // next test, and the destroyed connection clears g_tray.
            m_tray = new LMTray;
            g_tray = m_tray;
            connect(m_tray, &QObject::destroyed, [] { g_tray = nullptr; });
        }
        // Wiping settings removes every login.ini and latest.ini, so no test sees a name, flag or
        // migrated password from an earlier one.
        QDir(LMPaths::instance().dataDir() + QStringLiteral("settings")).removeRecursively();
        // Only these three users are ever signed in or registered by the tests.
        for (const char *user : {"demo", "legacy", "fresh"})
            LMPasswordStore::removePassword(QString::fromLatin1(user));
        m_hall->messages.clear();
        LMManager::instance()->setCurrentUser(nullptr);
    }

    void cleanupTestCase()
    {
        // If the last window already took the tray with it, QPointer is null and this delete does
        // nothing.
        delete m_tray;
    }

    // ---- sign-in window ----

    void loginLayout()
    {
        auto login = newLoginWindow();
        QCOMPARE(login->objectName(), QString("LMLoginWidget"));
        QCOMPARE(login->windowTitle(), QString::fromUtf8("登录"));
        QCOMPARE(login->size(), QSize(331, 450));
        QCOMPARE(child<QPushButton>(login.get(), "btnlogin")->text(), QString::fromUtf8("登录"));
        QCOMPARE(child<QLabel>(login.get(), "lbReg")->text(), QString::fromUtf8("注册账号"));
        QCOMPARE(child<QCheckBox>(login.get(), "cbrem")->text(), QString::fromUtf8("记住密码"));
        QCOMPARE(child<QCheckBox>(login.get(), "cbauto")->text(), QString::fromUtf8("自动登录"));
        // The boxes start out holding their hint texts as real text.
        QCOMPARE(child<LMComboBox>(login.get(), "cbuser")->currentText(), QString::fromUtf8("帐号"));
        QCOMPARE(child<LMLineEdit>(login.get(), "lepass")->text(), QString::fromUtf8("密码"));
        // The captcha box stays hidden until the third failure.
        QVERIFY(!child<LMLineEdit>(login.get(), "leverify")->isVisibleTo(login.get()));
        QVERIFY(!errorIconShown(login.get()));
        QVERIFY(errorText(login.get()).isEmpty());
    }

    void showByMessage()
    {
        auto login = newLoginWindow();
        // The tray is set to 2 first, so reading 1 afterwards proves that showing the window
        // changed it.
        m_tray->setState(2);
        showLogin(login.get());
        QCOMPARE(m_tray->state(), 1);
        QCOMPARE(m_tray->parent(), login.get());
    }

    void emptyFields_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << "" << "" << QString::fromUtf8("请输入用户名");
        // Typing a box's own hint counts as leaving it empty.
        QTest::newRow("user hint typed") << QString::fromUtf8("帐号") << "demo123" << QString::fromUtf8("请输入用户名");
        QTest::newRow("no password") << "demo" << "" << QString::fromUtf8("请输入密码");
        QTest::newRow("password hint typed") << "demo" << QString::fromUtf8("密码") << QString::fromUtf8("请输入密码");
    }
    void emptyFields()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, error);
        auto login = newLoginWindow();
        showLogin(login.get());
        signIn(login.get(), user, password);
        QCOMPARE(errorText(login.get()), error);
        QVERIFY(errorIconShown(login.get()));
        QVERIFY(login->isVisible());
        // A short wait gives a stray posted message time to arrive before checking that the hall
        // saw none.
        QTest::qWait(50);
        QVERIFY(hallSignIns().isEmpty());
    }

    void returnKeySignsIn()
    {
        auto login = newLoginWindow();
        showLogin(login.get());
        QTest::keyClick(login.get(), Qt::Key_Return);
        QCOMPARE(errorText(login.get()), QString::fromUtf8("请输入用户名"));
        type(child<LMComboBox>(login.get(), "cbuser"), "demo");
        // Both Return and keypad Enter start a sign-in.
        QTest::keyClick(login.get(), Qt::Key_Enter);
        QCOMPARE(errorText(login.get()), QString::fromUtf8("请输入密码"));
    }

    void wrongPassword()
    {
        auto login = newLoginWindow();
        showLogin(login.get());
        signIn(login.get(), "demo", "wrong-password");
        QCOMPARE(errorText(login.get()), QString::fromUtf8("用户名或密码错误"));
        QVERIFY(login->isVisible());
        QVERIFY(hallSignIns().isEmpty());
        // A success afterwards resets the site's failure count for demo.
        signIn(login.get(), "demo", "demo123");
        QTRY_COMPARE(hallSignIns().size(), 1);
    }

    void siteUnreachable()
    {
        auto login = newLoginWindow();
        showLogin(login.get());
        // Nothing listens on port 1, so the request fails.
        LMUrls::setSiteBase(QStringLiteral("http://127.0.0.1:1"));  // nothing listens there
        signIn(login.get(), "demo", "demo123");
        // The base is restored before the checks, so a failing compare cannot leave later tests
        // pointing at the dead port.
        LMUrls::setSiteBase(m_site.baseUrl());
        QCOMPARE(errorText(login.get()), QString::fromUtf8("服务器数据返回错误！"));
        QVERIFY(hallSignIns().isEmpty());
    }

    void signInSuccess()
    {
        auto login = newLoginWindow();
        showLogin(login.get());
        child<QCheckBox>(login.get(), "cbrem")->setChecked(true);
        signIn(login.get(), "demo", "demo123");

        QTRY_COMPARE(hallSignIns().size(), 1);
        const auto message = hallSignIns().first();
        // wParam carries the address of the login window's own LMUserInfo, which also becomes the
        // manager's current user.
        QCOMPARE(message.wParam, reinterpret_cast<quintptr>(&login->userInfo()));
        QCOMPARE(message.lParam, quintptr(0));
        const LMUserInfo &info = *reinterpret_cast<const LMUserInfo *>(message.wParam);
        QVERIFY(!info.uid.isEmpty());
        QVERIFY(!info.token.isEmpty());
        QCOMPARE(info.username, QString("demo"));
        QCOMPARE(info.password, QString("demo123"));
        // nrempass is 2 when the remember box is ticked and 0 when it is not.
        QCOMPARE(info.nrempass, 2);
        QCOMPARE(info.nautologin, 0);
        QCOMPARE(info.photo, QString(":/pub/defaulthead"));
        QCOMPARE(LMManager::instance()->currentUser(), &login->userInfo());
        QVERIFY(!login->isVisible());

        const QString loginIni = settingsFile("demo", "login.ini");
        QCOMPARE(iniValue(loginIni, "LMUser", "username").toString(), QString("demo"));
        QCOMPARE(iniValue(loginIni, "LMUser", "nrempass").toInt(), 2);
        QCOMPARE(iniValue(loginIni, "LMUser", "nautologin").toInt(), 0);
        // The password never goes into login.ini; it lives in the keyring when one exists.
        QVERIFY(!iniValue(loginIni, "LMUser", "password").isValid());
        QCOMPARE(iniValue(settingsFile(QString(), "latest.ini"), "LMUser-LatestLogin", "username").toString(),
                 QString("demo"));

        QString stored;
        const auto status = LMPasswordStore::readPassword("demo", &stored);
        if (haveKeyring()) {
            QCOMPARE(status, LMPasswordStore::Status::Ok);
            QCOMPARE(stored, QString("demo123"));
        } else {
            QCOMPARE(status, LMPasswordStore::Status::NoKeyring);
            // Remembering the name only, and saying why.
            QVERIFY(errorText(login.get()).contains(QString::fromUtf8("密钥环")));
        }
    }

    void autoSignInAfterRestart()
    {
        {
            // The first window lives in this scope only, so it is destroyed before the second one
            // reads latest.ini, as after a restart.
            auto first = newLoginWindow();
            showLogin(first.get());
            child<QCheckBox>(first.get(), "cbauto")->setChecked(true);  // ticks "记住密码" too
            QVERIFY(child<QCheckBox>(first.get(), "cbrem")->isChecked());
            signIn(first.get(), "demo", "demo123");
            QTRY_COMPARE(hallSignIns().size(), 1);
        }
        m_hall->messages.clear();

        QElapsedTimer sinceStart;
        sinceStart.start();
        auto second = newLoginWindow();
        QCOMPARE(child<LMComboBox>(second.get(), "cbuser")->currentText(), QString("demo"));
        QVERIFY(child<QCheckBox>(second.get(), "cbrem")->isChecked());
        QVERIFY(child<QCheckBox>(second.get(), "cbauto")->isChecked());
        if (haveKeyring()) {
            // The keyring is asked without holding up the window.
            QTRY_COMPARE(child<LMLineEdit>(second.get(), "lepass")->text(), QString("demo123"));
            QCOMPARE(child<LMLineEdit>(second.get(), "lepass")->echoMode(), QLineEdit::Password);
            // The early check runs only when the test got here in under 400 ms, so a slow machine
            // cannot fail it.
            if (sinceStart.elapsed() < 400)
                QVERIFY(hallSignIns().isEmpty());  // not before 500 ms
            QTRY_COMPARE_WITH_TIMEOUT(hallSignIns().size(), 1, 5000);
            QCOMPARE(hallSignIns().first().wParam, reinterpret_cast<quintptr>(&second->userInfo()));
        } else {
            // No stored password: the automatic attempt asks for it.
            QTRY_COMPARE(errorText(second.get()), QString::fromUtf8("请输入密码"));
            QVERIFY(hallSignIns().isEmpty());
        }
    }

    void untickedRememberForgetsPassword()
    {
        if (!haveKeyring())
            QSKIP("needs the Secret Service");
        // A stored "older" password first, so NotFound afterwards shows that signing in without
        // the remember box deleted it.
        QCOMPARE(LMPasswordStore::writePassword("demo", "older"), LMPasswordStore::Status::Ok);
        auto login = newLoginWindow();
        showLogin(login.get());
        QVERIFY(!child<QCheckBox>(login.get(), "cbrem")->isChecked());
        signIn(login.get(), "demo", "demo123");
        QTRY_COMPARE(hallSignIns().size(), 1);
        QCOMPARE(LMPasswordStore::readPassword("demo", nullptr), LMPasswordStore::Status::NotFound);
        QCOMPARE(iniValue(settingsFile("demo", "login.ini"), "LMUser", "nrempass").toInt(), 0);
    }

    void legacyPasswordMoves()
    {
        const QString loginIni = settingsFile("legacy", "login.ini");
        {
            // The inner scope destroys both QSettings objects, which writes them to disk before
            // the window reads the files.
            QSettings ini(loginIni, QSettings::IniFormat);
            ini.beginGroup("LMUser");
            ini.setValue("username", "legacy");
            ini.setValue("password", "old-clear-text");
            ini.setValue("nrempass", 2);
            ini.setValue("nautologin", 0);
            QSettings latest(settingsFile(QString(), "latest.ini"), QSettings::IniFormat);
            latest.setValue("LMUser-LatestLogin/username", "legacy");
        }
        auto login = newLoginWindow();
        // Building the window alone moves the clear-text password out of login.ini and into the
        // password box.
        QVERIFY(!iniValue(loginIni, "LMUser", "password").isValid());
        QCOMPARE(iniValue(loginIni, "LMUser", "nrempass").toInt(), 2);  // the rest stays
        QCOMPARE(child<LMLineEdit>(login.get(), "lepass")->text(), QString("old-clear-text"));
        QString stored;
        if (haveKeyring()) {
            QCOMPARE(LMPasswordStore::readPassword("legacy", &stored), LMPasswordStore::Status::Ok);
            QCOMPARE(stored, QString("old-clear-text"));
        } else {
            QCOMPARE(LMPasswordStore::readPassword("legacy", &stored), LMPasswordStore::Status::NoKeyring);
            QVERIFY(errorText(login.get()).contains(QString::fromUtf8("密钥环")));
        }
        // The raw bytes are read so that no trace of the old password can remain anywhere in the
        // file.
        QFile file(loginIni);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("old-clear-text"));
    }

    void checkBoxCoupling()
    {
        auto login = newLoginWindow();
        auto *rem = child<QCheckBox>(login.get(), "cbrem");
        auto *autoBox = child<QCheckBox>(login.get(), "cbauto");
        // The rules: ticking auto login also ticks remember, unticking remember unticks auto, and
        // remember alone leaves auto as it is.
        rem->setChecked(true);
        QVERIFY(!autoBox->isChecked());  // ticking "记住密码" alone leaves it
        autoBox->setChecked(true);
        QVERIFY(rem->isChecked());
        rem->setChecked(false);
        QVERIFY(!autoBox->isChecked());
        autoBox->setChecked(true);
        QVERIFY(rem->isChecked());
    }

    void captchaAfterThirdFailure()
    {
        auto login = newLoginWindow();
        showLogin(login.get());
        auto *verify = child<LMLineEdit>(login.get(), "leverify");
        // Two failures leave the window at 450 pixels high with no captcha box.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            signIn(login.get(), "nobody", "bad");
            QCOMPARE(errorText(login.get()), QString::fromUtf8("用户名或密码错误"));
            QCOMPARE(login->height(), 450);
            QVERIFY(!verify->isVisible());
        }
        signIn(login.get(), "nobody", "bad");
        QCOMPARE(errorText(login.get()), QString::fromUtf8("用户名或密码错误"));
        // The third failure adds 40 pixels of height and shows the captcha box with a fresh
        // picture.
        QCOMPARE(login->size(), QSize(331, 490));
        QVERIFY(verify->isVisible());
        QVERIFY(verify->captchaUrl().contains("/login_box/captcha.html?width=80&height=35&fs=16&t="));
        QTRY_VERIFY(!verify->captcha().isNull());
        QCOMPARE(verify->width(), child<LMLineEdit>(login.get(), "lepass")->width());

        // From now on every request carries "captcha": empty, wrong, right.
        signIn(login.get(), "nobody", "bad");
        QCOMPARE(errorText(login.get()), QString::fromUtf8("请输入验证码"));
        type(verify, "9999");
        // The spy exists before the wrong attempt, so the picture reload that attempt triggers is
        // counted.
        QSignalSpy loaded(verify->manager(), &QNetworkAccessManager::finished);
        signIn(login.get(), "nobody", "bad");
        QCOMPARE(errorText(login.get()), QString::fromUtf8("验证码错误"));
        // A new picture, and a new code for the session: wait for the last one asked for, not
        // for one an earlier reply asked for that happened to end meanwhile.
        QTRY_VERIFY(loaded.size() >= 1 && verify->manager()->findChildren<QNetworkReply *>().isEmpty());
        type(verify, kCaptcha);
        signIn(login.get(), "nobody", "bad");
        QCOMPARE(errorText(login.get()), QString::fromUtf8("用户名或密码错误"));
        QCOMPARE(login->height(), 490);  // grows once only
    }

    void captchaTakesFourDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("four") << "1234" << "1234";
        // The box keeps digits only and at most four of them: "12345" keeps "1234", and "1a2b"
        // keeps "12".
        QTest::newRow("five") << "12345" << "1234";
        QTest::newRow("letters") << "1a2b" << "12";
        QTest::newRow("chinese") << QString::fromUtf8("一2") << "2";
    }
    void captchaTakesFourDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto reg = std::make_unique<LMRegWidget>();
        reg->show();
        QVERIFY(QTest::qWaitForWindowExposed(reg.get()));
        auto *verify = child<LMLineEdit>(reg.get(), "leverify");
        type(verify, typed);
        QCOMPARE(verify->text(), kept);
    }

    void registerLinkAndReturnLink()
    {
        MessageRecorder regRecorder(0xF0000002u);
        g_hwndReg = regRecorder.handle();
        auto login = newLoginWindow();
        showLogin(login.get());
        // The links react to a press, so mousePress is enough to follow them.
        QTest::mousePress(child<QLabel>(login.get(), "lbReg"), Qt::LeftButton);
        QVERIFY(!login->isVisible());
        QTRY_COMPARE(regRecorder.messages.size(), 1);
        QCOMPARE(regRecorder.messages.first().message, uint(LMWindowMessage::ShowRegister));
        g_hwndReg = 0;

        MessageRecorder loginRecorder(0xF0000003u);
        g_hwndLogin = loginRecorder.handle();
        LMRegWidget reg;
        LMMessages::postMessage(reg.handle(), LMWindowMessage::ShowRegister);
        QTRY_VERIFY(reg.isVisible());
        // The registration window sets the tray to 0 and takes it as its child, whereas the login
        // window sets 1.
        QCOMPARE(m_tray->state(), 0);
        QCOMPARE(m_tray->parent(), &reg);
        QTest::mousePress(child<QLabel>(&reg, "lbreturn"), Qt::LeftButton);
        QVERIFY(!reg.isVisible());
        QTRY_COMPARE(loginRecorder.messages.size(), 1);
        QCOMPARE(loginRecorder.messages.first().message, uint(LMWindowMessage::ShowLogin));
        g_hwndLogin = 0;
    }

    // ---- registration window ----

    void agreementLink()
    {
        UrlCatcher catcher;
        // http addresses now go to the catcher's open slot instead of a browser.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        LMRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QTest::mousePress(child<QLabel>(&reg, "lbxieyi"), Qt::LeftButton);
        // The handler is removed before the checks, so a failing compare cannot leave it pointing
        // at a destroyed catcher.
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first().toString(), m_site.accountUrl("/agreement.html"));
        QVERIFY(reg.isVisible());
    }

    void registrationLayout()
    {
        LMRegWidget reg;
        QCOMPARE(reg.objectName(), QString("LMRegWidget"));
        QCOMPARE(reg.windowTitle(), QString::fromUtf8("注册"));
        QCOMPARE(reg.size(), QSize(331, 490));
        QCOMPARE(child<QPushButton>(&reg, "btnreg")->text(), QString::fromUtf8("注册"));
        QCOMPARE(child<QLabel>(&reg, "lbxieyi")->text(), QString::fromUtf8("<<用户注册服务协议>>"));
        QCOMPARE(child<QLabel>(&reg, "lbreturn")->text(), QString::fromUtf8("返回登录"));
        auto *verify = child<LMLineEdit>(&reg, "leverify");
        QVERIFY(verify->captchaUrl().contains("/register_box/captcha.html?width=80&height=35&fs=16&t="));
        // The picture is fetched when the window is built, before it is shown.
        QTRY_VERIFY(!verify->captcha().isNull());
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        // Widths are compared only after the window is exposed, when the layout has set them.
        QCOMPARE(verify->width(), child<LMLineEdit>(&reg, "lepass")->width());
    }

    void registrationChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("captcha");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("error");
        const QString none;
        // Checks run in the order name, password, repeat, captcha, then mismatch and agreement;
        // the first one that fails gives the error, as rows with several gaps show.
        QTest::newRow("all empty") << none << none << none << none << false << QString::fromUtf8("请输入用户名");
        QTest::newRow("name hint") << QString::fromUtf8("帐号") << "pw" << "pw" << "1234" << true
                                   << QString::fromUtf8("请输入用户名");
        QTest::newRow("no password") << "fresh" << none << "pw" << "1234" << true << QString::fromUtf8("请输入密码");
        QTest::newRow("password hint") << "fresh" << QString::fromUtf8("密码") << "pw" << "1234" << true
                                       << QString::fromUtf8("请输入密码");
        QTest::newRow("no repeat") << "fresh" << "pw" << none << none << false << QString::fromUtf8("请输入确认密码");
        QTest::newRow("repeat hint") << "fresh" << "pw" << QString::fromUtf8("确认密码") << "1234" << true
                                     << QString::fromUtf8("请输入确认密码");
        QTest::newRow("no captcha") << "fresh" << "pw" << "px" << none << false << QString::fromUtf8("请输入验证码");
        // A mismatch is reported before a missing agreement.
        QTest::newRow("differ, not agreed") << "fresh" << "pw" << "px" << "1234" << false
                                            << QString::fromUtf8("两次输入密码不一致");
        QTest::newRow("not agreed") << "fresh" << "pw" << "pw" << "1234" << false
                                    << QString::fromUtf8("您尚未同意用户协议");
    }
    void registrationChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, captcha);
        QFETCH(bool, agree);
        QFETCH(QString, error);
        LMRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        // An empty column skips typing, so that box keeps its hint.
        if (!name.isEmpty())
            type(child<LMLineEdit>(&reg, "leuser"), name);
        if (!password.isEmpty())
            type(child<LMLineEdit>(&reg, "lepass"), password);
        if (!repeat.isEmpty())
            type(child<LMLineEdit>(&reg, "lerepass"), repeat);
        if (!captcha.isEmpty())
            type(child<LMLineEdit>(&reg, "leverify"), captcha);
        child<QCheckBox>(&reg, "cbagree")->setChecked(agree);
        QTest::keyClick(&reg, Qt::Key_Return);
        QCOMPARE(errorText(&reg), error);
        QVERIFY(errorIconShown(&reg));
        QVERIFY(reg.isVisible());
        QTest::qWait(50);
        QVERIFY(hallSignIns().isEmpty());
    }

    void registrationSuccess()
    {
        // The login window is made so that g_hwndLogin is set and its record can be checked as
        // untouched.
        auto login = newLoginWindow();
        LMRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        auto *verify = child<LMLineEdit>(&reg, "leverify");
        // Waiting for the picture makes sure the captcha session cookie exists before the code is
        // sent.
        QTRY_VERIFY(!verify->captcha().isNull());  // the captcha session cookie is set

        type(child<LMLineEdit>(&reg, "leuser"), "fresh");
        type(child<LMLineEdit>(&reg, "lepass"), "fresh-pw");
        type(child<LMLineEdit>(&reg, "lerepass"), "fresh-pw");
        type(verify, "0000");
        child<QCheckBox>(&reg, "cbagree")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(&reg, "btnreg"), Qt::LeftButton);
        // The registration window words a wrong captcha differently from the sign-in window.
        QCOMPARE(errorText(&reg), QString::fromUtf8("验证码错误，请点击图片刷新"));
        QVERIFY(hallSignIns().isEmpty());

        // A click on the picture fetches a new one for the session.
        QSignalSpy fetched(verify, &LMLineEdit::captchaRequested);
        QSignalSpy loaded(verify->manager(), &QNetworkAccessManager::finished);
        // A click 10 pixels from the right edge hits the picture and must ask for a new one at
        // once, before its load finishes.
        QTest::mouseClick(verify, Qt::LeftButton, {}, QPoint(verify->width() - 10, verify->height() / 2));
        QCOMPARE(fetched.size(), 1);
        QTRY_COMPARE(loaded.size(), 1);
        type(verify, kCaptcha);
        QTest::mouseClick(child<QPushButton>(&reg, "btnreg"), Qt::LeftButton);

        QTRY_COMPARE(hallSignIns().size(), 1);
        QVERIFY(!reg.isVisible());
        const auto *info = reinterpret_cast<const LMUserInfo *>(hallSignIns().first().wParam);
        // Registration signs in with its own LMUserInfo, not the login window's.
        QVERIFY(info != &login->userInfo());
        QCOMPARE(LMManager::instance()->currentUser(), info);
        QVERIFY(!info->uid.isEmpty());
        QVERIFY(!info->token.isEmpty());
        QCOMPARE(info->username, QString("fresh"));
        QCOMPARE(info->photo, QString(":/pub/defaulthead"));
        QCOMPARE(info->nrempass, 0);
        QCOMPARE(info->nautologin, 0);

        const QString loginIni = settingsFile("fresh", "login.ini");
        // All four flags of a freshly registered user are written as 0.
        for (const char *key : {"nrempass", "nautologin", "nautostart", "nquit"})
            QCOMPARE(iniValue(loginIni, "LMUser", key).toInt(), 0);
        QVERIFY(!iniValue(loginIni, "LMUser", "password").isValid());
        QCOMPARE(iniValue(settingsFile(QString(), "latest.ini"), "LMUser-LatestLogin", "username").toString(),
                 QString("fresh"));
        QVERIFY(login->userInfo().username.isEmpty());  // the login window's record is untouched

        // The next start shows the new name with an empty password box.
        auto next = newLoginWindow();
        QCOMPARE(child<LMComboBox>(next.get(), "cbuser")->currentText(), QString("fresh"));
        // The name comes from latest.ini, and the password box shows only its hint.
        QCOMPARE(child<LMLineEdit>(next.get(), "lepass")->text(), QString::fromUtf8("密码"));
    }
};

QTEST_MAIN(TestAccountWindows)
#include "tst_accountwindows.moc"
