/*
 * The registration window checks four boxes and the agreement box in a fixed order. It sends the
 * name, both password digests and the captcha to the register service. On success it creates a
 * user record, saves it, hands it to the manager and the hall, and hides. The return label hands
 * control back to the sign-in window; the agreement label opens the agreement page.
 */
#include "account/lmregwidget.h"
#include "ui_lmregwidget.h"

#include "account/lmaccountreply.h"
#include "account/lmformlayout.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "core/lmsystemhelpers.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "platform/browser.h"
#include "platform/messages.h"
#include "widgets/lmlineedit.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

const QColor kBorderColor(136, 174, 227);
const int kIconWidth = 34;
const int kBoxHeight = 42;

} // namespace

LMRegWidget::LMRegWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMRegWidget>())
{
    setObjectName(QStringLiteral("LMRegWidget"));
    // 331 by 490 is the sign-in window's size with its captcha row shown (450 + 40).
    setFixedSize(331, 490);
    m_strBackImage = QStringLiteral(":/reg/regbg");

    initUi();

    m_nTitleHeight = 90;
    setWindowTitle(QStringLiteral("注册"));
}

LMRegWidget::~LMRegWidget() = default;

void LMRegWidget::initUi()
{
    m_ui->setupUi(this);
    // This must come after setupUi and before createTitleBar makes m_pMainLayout.
    const QList<QLayoutItem *> formItems = takeFormItems(this);
    createTitleBar();
    appendLayoutItems(m_pMainLayout, formItems);

    m_pUserBox = new LMLineEdit(this, QStringLiteral(":/pub/user"), kBorderColor, kIconWidth, false);
    m_pUserBox->setObjectName(QStringLiteral("leuser"));
    m_pUserBox->setDefaultText(QStringLiteral("帐号"));

    m_pPassBox = new LMLineEdit(this, QStringLiteral(":/pub/pass"), kBorderColor, kIconWidth, true);
    m_pPassBox->setObjectName(QStringLiteral("lepass"));
    m_pPassBox->setDefaultText(QStringLiteral("密码"));

    m_pRepassBox = new LMLineEdit(this, QStringLiteral(":/pub/repass"), kBorderColor, kIconWidth, true);
    m_pRepassBox->setObjectName(QStringLiteral("lerepass"));
    m_pRepassBox->setDefaultText(QStringLiteral("确认密码"));

    m_pVerifyBox = new LMLineEdit(this, QStringLiteral(":/pub/verify"), kBorderColor, kIconWidth, false);
    m_pVerifyBox->setObjectName(QStringLiteral("leverify"));
    m_pVerifyBox->setDefaultText(QStringLiteral("验证码"));
    m_pVerifyBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,4}")), m_pVerifyBox));

    int row = 0;
    // row runs from 0 to 3, so the boxes keep this order at the top of layoutInputs.
    for (LMLineEdit *box : {m_pUserBox, m_pPassBox, m_pRepassBox, m_pVerifyBox}) {
        box->setFixedHeight(kBoxHeight);
        m_ui->layoutInputs->insertWidget(row++, box);  // above the register button
    }

    // Unlike the sign-in window, the captcha here is always shown and is fetched once, when the
    // window is built.
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    m_pVerifyBox->setCaptchaUrl(LMUrls::registerCaptcha() + QString::fromLatin1(LMUrls::kCaptchaQuery).arg(t));

    showErrorInfo(QString());
    initConnections();
    initWindow();
}

void LMRegWidget::initConnections()
{
    LMBaseForeWidget::initConnections();
    connect(m_ui->btnreg, &QPushButton::released, this, &LMRegWidget::slot_btnreg_clicked);
}

void LMRegWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    // Both labels act as links, so their presses are handled in eventFilter.
    m_ui->lbreturn->installEventFilter(this);
    m_ui->lbxieyi->installEventFilter(this);
}

bool LMRegWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    if (message != LMWindowMessage::ShowRegister)
        return LMBaseForeWidget::winEvent(message, wParam, lParam, result);

    takeTrayAndShow(LMTrayState::Register);
    if (result)
        *result = 0;
    return true;
}

bool LMRegWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses are handled. Return posts ShowLogin and hides this window; the agreement label
    // opens the page and keeps the window open.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_ui->lbreturn) {
            LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin, 0, 0);
            hide();
            return true;
        }
        if (watched == m_ui->lbxieyi) {
            openUrl(LMUrls::agreement());
            return true;
        }
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMRegWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slot_btnreg_clicked();
        event->accept();
        return;
    }
    event->ignore();
}

void LMRegWidget::showEvent(QShowEvent *event)
{
    LMBaseForeWidget::showEvent(event);
    // The password box has its laid-out width only once the window is shown.
    m_pVerifyBox->setFixedWidth(m_pPassBox->width());
}

bool LMRegWidget::isBlank(const LMLineEdit *box)
{
    // A box counts as blank when it is empty or still shows its hint.
    return box->text().isEmpty() || box->isDefaultText();
}

void LMRegWidget::slot_btnreg_clicked()
{
    const QString name = m_pUserBox->text();
    const QString password = m_pPassBox->text();
    const QString repeat = m_pRepassBox->text();
    const QString captcha = m_pVerifyBox->text();

    QString problem;
    // The first failing check wins, so one problem shows at a time: name, password, repeat,
    // captcha, match, agreement.
    if (isBlank(m_pUserBox))
        problem = QStringLiteral("请输入用户名");
    else if (isBlank(m_pPassBox))
        problem = QStringLiteral("请输入密码");
    else if (isBlank(m_pRepassBox))
        problem = QStringLiteral("请输入确认密码");
    else if (isBlank(m_pVerifyBox))
        problem = QStringLiteral("请输入验证码");
    else if (password != repeat)
        problem = QStringLiteral("两次输入密码不一致");
    else if (!m_ui->cbagree->isChecked())
        problem = QStringLiteral("您尚未同意用户协议");
    if (!problem.isEmpty()) {
        showErrorInfo(problem);
        return;
    }

    // Query-encoded values: a name with "&" or "=" cannot add or shift keys.
    const QString query = LMUrls::formatQuery(QStringLiteral("username=%1&password=%2&password1=%3&captcha=%4"),
                                              {name, md5Hex(password), md5Hex(repeat), captcha});
    const QByteArray body = blockingGet(LMUrls::registerService(), query, this);
    const LMAccountReply reply = LMAccountReply::parse(body);
    // An unparsable or wrongly shaped body is reported as a server data error.
    if (!reply.valid) {
        showErrorInfo(QStringLiteral("服务器数据返回错误！"));
        return;
    }
    // The message is logged whether or not registration succeeded.
    debugLog(reply.message);
    if (reply.status != 200) {
        showErrorInfo(reply.message);
        return;
    }

    // Lives until the process ends: the hall and LMManager keep its address.
    auto *user = new LMUserInfo;
    user->uid = reply.uid;
    user->token = reply.token;
    // A new account gets the default head image.
    user->photo = QStringLiteral(":/pub/defaulthead");
    user->username = m_pUserBox->text();
    user->password = m_pPassBox->text();
    saveUserInfo(*user);
    LMManager::instance()->setCurrentUser(user);
    // The hall receives the record's address in wParam.
    LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, reinterpret_cast<quintptr>(user), 0);
    hide();
}

void LMRegWidget::showErrorInfo(const QString &text)
{
    // Empty text hides the error icon and clears the error line.
    m_ui->lberroricon->setVisible(!text.isEmpty());
    if (text.isEmpty())
        m_ui->lberrorinfo->clear();
    else
        m_ui->lberrorinfo->setText(text);
}
