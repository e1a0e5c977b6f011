/*
 * The sign-in window loads the remembered user and asks the keyring for the remembered password
 * without waiting. It sends the name and a digest of the password to the login service, and on
 * success saves the user, hands the hall a pointer to m_userInfo and hides. The constructor,
 * readRememberedPassword, slotAutoLogin and noteKeyringMissing share m_bPasswordPending,
 * m_bAutoLoginDue and m_keyring. An automatic sign-in that falls due before the keyring answers
 * waits for that answer, and the missing-keyring notice is held back until then. A failed reply
 * with vcode_enable set grows the window by a captcha row.
 */
#include "account/lmloginwidget.h"
#include "ui_lmloginwidget.h"

#include "account/lmaccountreply.h"
#include "account/lmformlayout.h"
#include "account/lmpasswordstore.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "core/lmsystemhelpers.h"
#include "core/lmwindowmessages.h"
#include "platform/messages.h"
#include "widgets/lmcombobox.h"
#include "widgets/lmfirstpaint.h"
#include "widgets/lmlineedit.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

const QColor kBorderColor(136, 174, 227);
const int kIconWidth = 34;
const int kBoxHeight = 42;
const int kWidth = 331;
const int kHeight = 450;
const int kVerifyExtraHeight = 40;
const int kAutoLoginDelayMs = 500;
// The remembered password is asked for by then at the latest, shown or not.
const int kKeyringGuardMs = 400;

const QString kKeyringMissing = QStringLiteral("系统密钥环不可用，只能记住帐号，不能记住密码");

} // namespace

LMLoginWidget::LMLoginWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMLoginWidget>())
{
    setObjectName(QStringLiteral("LMLoginWidget"));
    setFixedSize(kWidth, kHeight);
    m_strBackImage = QStringLiteral(":/login/loginbg");

    // m_userInfo has to be loaded before initUi, which scales its photo into the head label.
    loadUserInfo(m_userInfo);
    if (m_userInfo.photo.isEmpty())
        m_userInfo.photo = QStringLiteral(":/pub/defaulthead");
    // This runs before applyUserInfo, so a legacy password moved here is already in
    // m_userInfo.password when the password box is filled.
    m_bPasswordPending = loadRememberedPassword();

    initUi();

    m_nTitleHeight = 159;
    m_bVerifyShown = false;

    // With nautologin 2, this schedules slotAutoLogin 500 ms later. If the keyring is still
    // pending then, the sign-in only sets m_bAutoLoginDue.
    applyUserInfo(m_userInfo);
    setWindowTitle(QStringLiteral("登录"));
    if (m_bPasswordPending) {
        // Asked once the window has painted, or after a while if it is not shown: the
        // keyring's libraries and bus would otherwise load beside the first paint.
        auto asked = std::make_shared<bool>(false);
        // The shared flag lets whichever comes first, the first paint or the 400 ms timer, start
        // the read. std::exchange makes the second call a no-op.
        const auto read = [this, asked] {
            if (!std::exchange(*asked, true))
                readRememberedPassword();
        };
        LMFirstPaint::whenPainted(this, read);
        QTimer::singleShot(kKeyringGuardMs, this, read);
    }
}

LMLoginWidget::~LMLoginWidget() = default;

void LMLoginWidget::initUi()
{
    m_ui->setupUi(this);
    // This must come after setupUi has built the form layout and before createTitleBar makes
    // m_pMainLayout.
    const QList<QLayoutItem *> formItems = takeFormItems(this);
    createTitleBar();
    appendLayoutItems(m_pMainLayout, formItems);

    m_ui->lbhead->setPixmap(QPixmap(m_userInfo.photo).scaled(90, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_pUserBox = new LMComboBox(this, QStringLiteral(":/pub/user"), kBorderColor, kIconWidth);
    m_pUserBox->setObjectName(QStringLiteral("cbuser"));
    m_pUserBox->setEditable(true);
    m_pUserBox->setInsertPolicy(QComboBox::NoInsert);
    m_pUserBox->setDefaultText(QStringLiteral("帐号"));
    m_pUserBox->setFixedHeight(kBoxHeight);
    m_pUserBox->setFocusPolicy(Qt::StrongFocus);

    m_pPassBox = new LMLineEdit(this, QStringLiteral(":/pub/pass"), kBorderColor, kIconWidth, true);
    m_pPassBox->setObjectName(QStringLiteral("lepass"));
    m_pPassBox->setDefaultText(QStringLiteral("密码"));
    m_pPassBox->setFixedHeight(kBoxHeight);

    m_pVerifyBox = new LMLineEdit(this, QStringLiteral(":/pub/verify"), kBorderColor, kIconWidth, false);
    m_pVerifyBox->setObjectName(QStringLiteral("leverify"));
    m_pVerifyBox->setDefaultText(QStringLiteral("验证码"));
    m_pVerifyBox->setFixedHeight(kBoxHeight);
    // The captcha box accepts one to four digits only.
    m_pVerifyBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,4}")), m_pVerifyBox));
    // The box stays hidden until a reply asks for a captcha; showVerifyCode then reveals it
    // through refreshCaptcha.
    m_pVerifyBox->hide();

    // The boxes are appended to layoutInputs in the order user, password, captcha.
    m_ui->layoutInputs->addWidget(m_pUserBox);
    m_ui->layoutInputs->addWidget(m_pPassBox);
    m_ui->layoutInputs->addWidget(m_pVerifyBox);

    // Empty text hides the error icon and clears the error line.
    showErrorInfo(QString());
    initConnections();
    initWindow();
}

void LMLoginWidget::initConnections()
{
    LMBaseForeWidget::initConnections();
    connect(m_ui->btnlogin, &QPushButton::released, this, &LMLoginWidget::slot_btnlogin_clicked);
    connect(m_ui->cbrem, &QCheckBox::stateChanged, this, &LMLoginWidget::slot_cbrem_stateChanged);
    connect(m_ui->cbauto, &QCheckBox::stateChanged, this, &LMLoginWidget::slot_cbauto_stateChanged);
}

void LMLoginWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    // The register link is a label, so its clicks are caught in eventFilter.
    m_ui->lbReg->installEventFilter(this);
}

void LMLoginWidget::applyUserInfo(LMUserInfo info)
{
    if (!info.username.isEmpty())
        m_pUserBox->setEditText(info.username);

    // 2 is Qt::Checked, the value checkState() stores into nrempass at sign-in.
    if (info.nrempass == 2) {
        m_ui->cbrem->setChecked(true);
        if (!info.password.isEmpty()) {
            m_pPassBox->setEchoMode(QLineEdit::Password);
            m_pPassBox->setText(info.password);
        }
    } else {
        m_ui->cbrem->setChecked(false);
    }

    if (info.nautologin == 2) {
        m_ui->cbauto->setChecked(true);
        QTimer::singleShot(kAutoLoginDelayMs, this, &LMLoginWidget::slotAutoLogin);
    } else {
        m_ui->cbauto->setChecked(false);
    }
}

bool LMLoginWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    // Other messages go to the base. ShowLogin brings the window back from the tray and answers 0.
    if (message != LMWindowMessage::ShowLogin)
        return LMBaseForeWidget::winEvent(message, wParam, lParam, result);

    takeTrayAndShow(LMTrayState::Login);
    if (result)
        *result = 0;
    return true;
}

bool LMLoginWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the register label posts ShowRegister to the register window and hides this one.
    // The press is consumed.
    if (watched == m_ui->lbReg && event->type() == QEvent::MouseButtonPress) {
        LMMessages::postMessage(g_hwndReg, LMWindowMessage::ShowRegister, 0, 0);
        hide();
        return true;
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMLoginWidget::keyPressEvent(QKeyEvent *event)
{
    // Enter on either the main keyboard or the keypad signs in. Other keys are ignored so they
    // reach the parent.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slot_btnlogin_clicked();
        event->accept();
        return;
    }
    event->ignore();
}

void LMLoginWidget::slotIWebEvent(QString name, int argc, void *argv)
{
    Q_UNUSED(name);
    Q_UNUSED(argc);
    Q_UNUSED(argv);
}

void LMLoginWidget::slot_btnlogin_clicked()
{
    const QString user = m_pUserBox->currentText();
    const QString password = m_pPassBox->text();
    // isDefaultText catches the hint text, which leaves the box non-empty. The name is checked
    // before the password.
    if (user.isEmpty() || m_pUserBox->isDefaultText()) {
        showErrorInfo(QStringLiteral("请输入用户名"));
        return;
    }
    if (password.isEmpty() || m_pPassBox->isDefaultText()) {
        showErrorInfo(QStringLiteral("请输入密码"));
        return;
    }
    // The hint text in the box is no answer: it goes out empty.
    const QString captcha = m_pVerifyBox->isDefaultText() ? QString() : m_pVerifyBox->text();

    // The password goes out only as its digest; the values are query-encoded, so a name
    // with "&" or "=" cannot add or shift keys.
    const QString query = m_bVerifyShown
        ? LMUrls::formatQuery(QStringLiteral("username=%1&password=%2&captcha=%3"), {user, md5Hex(password), captcha})
        : LMUrls::formatQuery(QStringLiteral("username=%1&password=%2"), {user, md5Hex(password)});

    const QByteArray body = blockingGet(LMUrls::loginService(), query, this);
    // parse turns an empty or malformed body into an invalid reply, which is reported as a server
    // data error.
    const LMAccountReply reply = LMAccountReply::parse(body);
    if (!reply.valid) {
        showErrorInfo(QStringLiteral("服务器数据返回错误！"));
        return;
    }

    if (reply.status == 200) {
        m_userInfo.uid = reply.uid;
        m_userInfo.token = reply.token;
        m_userInfo.username = m_pUserBox->currentText();
        m_userInfo.password = m_pPassBox->text();
        // Storing checkState keeps 2 for checked, the value applyUserInfo and
        // loadRememberedPassword test for on the next start.
        m_userInfo.nrempass = m_ui->cbrem->checkState();
        m_userInfo.nautologin = m_ui->cbauto->checkState();
        saveUserInfo(m_userInfo);
        storeRememberedPassword();
        LMManager::instance()->setCurrentUser(&m_userInfo);
        // The manager and the hall get the address of m_userInfo. The window is only hidden, so
        // the object stays alive.
        LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, reinterpret_cast<quintptr>(&m_userInfo), 0);
        hide();
    } else {
        // showVerifyCode grows the window only the first time; after that it returns at once.
        if (reply.vcodeEnable)
            showVerifyCode(kVerifyExtraHeight);
        showErrorInfo(reply.message);
    }

    // While the captcha box is visible, every attempt, failed or not, fetches a new image.
    if (m_pVerifyBox->isVisible())
        refreshCaptcha();
}

void LMLoginWidget::slot_cbrem_stateChanged(int state)
{
    // Unchecking remember also unchecks auto sign-in. Checking it may raise the keyring notice.
    if (state == Qt::Unchecked)
        m_ui->cbauto->setChecked(false);
    else if (state == Qt::Checked)
        noteKeyringMissing();
}

void LMLoginWidget::slot_cbauto_stateChanged(int state)
{
    // Auto sign-in needs the password remembered, so checking it also checks remember, which can
    // in turn raise the keyring notice.
    if (state == Qt::Checked)
        m_ui->cbrem->setChecked(true);
}

void LMLoginWidget::showErrorInfo(const QString &text)
{
    m_ui->lberroricon->setVisible(!text.isEmpty());
    if (text.isEmpty())
        m_ui->lberrorinfo->clear();
    else
        m_ui->lberrorinfo->setText(text);
}

void LMLoginWidget::showVerifyCode(int extraHeight)
{
    if (m_bVerifyShown)
        return;
    m_bVerifyShown = true;
    // With the 40 px used at sign-in, the window becomes 331 by 490.
    setFixedSize(kWidth, kHeight + extraHeight);
    refreshCaptcha();
}

void LMLoginWidget::refreshCaptcha()
{
    // The current second in the query makes each captcha URL differ from the one fetched a second
    // earlier.
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    const QString url = LMUrls::loginCaptcha() + QString::fromLatin1(LMUrls::kCaptchaQuery).arg(t);
    m_pVerifyBox->setCaptchaUrl(url);
    m_pVerifyBox->show();
    // The password box's width is only right once laid out, so it is copied when the captcha is
    // shown.
    m_pVerifyBox->setFixedWidth(m_pPassBox->width());
}

bool LMLoginWidget::loadRememberedPassword()
{
    // An older client kept the password in login.ini: it leaves the file in any case.
    // When the user had asked for it to be remembered it moves into the keyring; with no
    // keyring it serves this session only.
    QString legacy;
    // An empty legacy value counts as no legacy password.
    const bool hadLegacy = takeLegacyPassword(m_userInfo.username, legacy) && !legacy.isEmpty();
    m_userInfo.password.clear();
    // With no user, or remember not at 2, there is nothing to read.
    if (m_userInfo.username.isEmpty() || m_userInfo.nrempass != 2)
        return false;

    if (hadLegacy) {
        const auto status = LMPasswordStore::writePassword(m_userInfo.username, legacy);
        // The write doubles as a probe: success shows the keyring works, failure marks it missing.
        m_keyring = status == LMPasswordStore::Status::Ok ? Keyring::Available : Keyring::Missing;
        m_userInfo.password = legacy;
        // The password is already known, so the keyring need not be read.
        return false;
    }
    // The constructor will schedule readRememberedPassword.
    return true;
}

void LMLoginWidget::readRememberedPassword()
{
    // user is captured by value, so the answer is matched against the name the read was for. If
    // the box now shows another name, nothing is filled in.
    const QString user = m_userInfo.username;
    LMPasswordStore::readPasswordLater(user, this, [this, user](LMPasswordStore::Status status, const QString &stored) {
        m_bPasswordPending = false;
        // Only NoKeyring marks the keyring missing; NotFound and Ok both show it answers.
        m_keyring = status == LMPasswordStore::Status::NoKeyring ? Keyring::Missing : Keyring::Available;
        // What the user typed meanwhile wins over the remembered password.
        const bool untouched = m_pPassBox->text().isEmpty() || m_pPassBox->isDefaultText();
        if (status == LMPasswordStore::Status::Ok && untouched && m_pUserBox->currentText() == user) {
            m_userInfo.password = stored;
            m_pPassBox->setEchoMode(QLineEdit::Password);
            m_pPassBox->setText(stored);
        }
        // A notice held back while the read was pending can be shown now.
        if (m_ui->cbrem->isChecked())
            noteKeyringMissing();
        // A sign-in that fell due while waiting runs once now, with whatever the password box
        // holds.
        if (std::exchange(m_bAutoLoginDue, false))
            slot_btnlogin_clicked();
    });
}

void LMLoginWidget::slotAutoLogin()
{
    // While the keyring has not answered, the sign-in is only marked due; readRememberedPassword
    // runs it later.
    if (m_bPasswordPending)
        m_bAutoLoginDue = true;
    else
        slot_btnlogin_clicked();
}

void LMLoginWidget::storeRememberedPassword()
{
    // Scrub a clear password an older client may have left for this user.
    QString legacy;
    // The result is ignored; the call only clears the clear-text copy.
    takeLegacyPassword(m_userInfo.username, legacy);

    if (m_userInfo.nrempass == 2) {
        // A failed write marks the keyring missing and shows the notice, but the sign-in already
        // succeeded.
        const auto status = LMPasswordStore::writePassword(m_userInfo.username, m_userInfo.password);
        if (status != LMPasswordStore::Status::Ok) {
            m_keyring = Keyring::Missing;
            noteKeyringMissing();
        }
    } else {
        // Not to be remembered: a password kept earlier must not stay behind either.
        LMPasswordStore::removePassword(m_userInfo.username);
    }
}

void LMLoginWidget::noteKeyringMissing()
{
    // A keyring read on its way answers this when it comes.
    if (m_bKeyringNoticeShown || m_bPasswordPending)
        return;
    // Unknown is resolved through isAvailable, a probe read that blocks for at most the store's
    // time-out.
    if (m_keyring == Keyring::Unknown)
        m_keyring = LMPasswordStore::isAvailable() ? Keyring::Available : Keyring::Missing;
    if (m_keyring != Keyring::Missing)
        return;
    // The notice appears at most once per window.
    m_bKeyringNoticeShown = true;
    debugLog(QStringLiteral("keyring unavailable: %1").arg(LMPasswordStore::lastError()));
    showErrorInfo(kKeyringMissing);
}
