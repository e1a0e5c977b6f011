/*
 * Registration dialog that checks the four fields and the agreement box locally, sends the request
 * with both passwords hashed, and on success keeps the uid, username and plain password in m_info
 * before accepting. The constructor builds the captcha image URL once, with the current time in
 * its query. initWindow installs an event filter so the agreement label opens the agreement page.
 * showEvent aligns the captcha row once real widths exist. Errors go to the inline error label,
 * not to a message box.
 */
#include "alt/lmsmallregwidget.h"
#include "ui_lmsmallregwidget.h"

#include "alt/lmsmallforms.h"
#include "alt/lmsmallservice.h"
#include "core/lmservice.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "platform/browser.h"

#include <QDateTime>
#include <QEvent>
#include <QRegularExpressionValidator>

LMSmallRegWidget::LMSmallRegWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), false, true)
    , m_ui(std::make_unique<Ui::SmallReg>())
{
    m_nTitleHeight = 31;
    initUi();
    finishSmallTitle(this, m_ui->lbtitle, m_ui->close, QStringLiteral("注册小号"));

    const qint64 t = QDateTime::currentSecsSinceEpoch();
    // The seconds count fills the captcha query's placeholder, so dialogs opened in different
    // seconds request different URLs.
    m_ui->leverify->setCaptchaUrl(LMUrls::registerCaptcha() + QString::fromLatin1(LMUrls::kAltCaptchaQuery).arg(t));
}

LMSmallRegWidget::~LMSmallRegWidget() = default;

void LMSmallRegWidget::initUi()
{
    m_ui->setupUi(this);
    setSmallEdit(m_ui->leuser, QStringLiteral("小号帐号"), false);
    setSmallEdit(m_ui->lepass, QStringLiteral("小号密码"), true);
    setSmallEdit(m_ui->lerepass, QStringLiteral("小号确认密码"), true);
    setSmallEdit(m_ui->leverify, QStringLiteral("验证码"), false);
    // Only 1 to 4 digits can be typed; a letter or a fifth digit is refused, and an empty field is
    // still caught by the blank check below.
    m_ui->leverify->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,4}")), m_ui->leverify));
    // Empty text starts the error label out cleared.
    showSmallError(m_ui->lberrorinfo, QString());
    initConnections();
    initWindow();
}

void LMSmallRegWidget::initConnections()
{
    connect(m_ui->close, &LMToolButton::released, this, &LMSmallRegWidget::reject);
    connect(m_ui->pbreg, &QPushButton::released, this, &LMSmallRegWidget::slot_pbok_clicked);
}

void LMSmallRegWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    // The filter goes on only after the base setup; eventFilter reacts to presses on this label
    // alone.
    m_ui->lbxieyi->installEventFilter(this);
}

bool LMSmallRegWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->lbxieyi && event->type() == QEvent::MouseButtonPress) {
        openUrl(LMUrls::agreement());
        // Returning true consumes the press, so the label sees no click of its own.
        return true;
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMSmallRegWidget::showEvent(QShowEvent *event)
{
    LMBaseForeWidget::showEvent(event);
    // The captcha row lines up with the rows above it.
    m_ui->leverify->setFixedWidth(m_ui->lepass->width());
    // The left margin is the difference of the two label widths. For example, 80 and 50 give 30,
    // so the captcha edit starts where the edits above it start.
    m_ui->verifyLayout->setContentsMargins(m_ui->lbrepass->width() - m_ui->lbverify->width(), 0, 0, 0);
}

void LMSmallRegWidget::slot_pbok_clicked()
{
    const QString name = m_ui->leuser->text();
    const QString password = m_ui->lepass->text();
    const QString captcha = m_ui->leverify->text();
    const QString repeat = m_ui->lerepass->text();

    QString problem;
    // The checks run in this order and only the first failure is shown; a mismatch is reported
    // only once all fields are filled.
    if (isSmallBlank(m_ui->leuser))
        problem = QStringLiteral("请输入用户名");
    else if (isSmallBlank(m_ui->lepass))
        problem = QStringLiteral("请输入密码");
    else if (isSmallBlank(m_ui->lerepass))
        problem = QStringLiteral("请输入确认密码");
    else if (isSmallBlank(m_ui->leverify))
        problem = QStringLiteral("请输入验证码");
    else if (password != repeat)
        problem = QStringLiteral("两次输入密码不一致");
    else if (!m_ui->cbxieyi->isChecked())
        problem = QStringLiteral("您尚未同意用户协议");
    if (!problem.isEmpty()) {
        showSmallError(m_ui->lberrorinfo, problem);
        return;
    }

    // The repeat password is hashed separately, so the service receives both hashes.
    const QString query = LMUrls::formatQuery(QStringLiteral("username=%1&password=%2&password1=%3&captcha=%4"),
                                              {name, md5Hex(password), md5Hex(repeat), captcha});
    // The call blocks until the reply arrives, with this dialog as the owner of the wait.
    const ServiceReply reply = parseServiceReply(QString::fromUtf8(blockingGet(LMUrls::registerService(), query, this)));
    if (!reply.isOk()) {
        showSmallError(m_ui->lberrorinfo, reply.result);
        return;
    }
    // Data of another shape tells as little as none: the account may exist all the same.
    if (!reply.data.isObject()) {
        showSmallError(m_ui->lberrorinfo, QStringLiteral("获取注册信息失败，请从添加小号页面进行添加！"));
        return;
    }
    // A missing or non-string uid leaves uid empty, yet the dialog still accepts.
    m_info.uid = smallDataString(reply, "uid");
    m_info.username = name;
    m_info.password = password;
    accept();
}
