/*
 * Runs the add-alt-account dialog: it checks the typed account and password and the chosen game
 * and server, then asks the service to bind the account. On success it stores the service's url
 * and bind_id with the username in m_info and closes with accept, so the caller reads info() after
 * a result of 1. Any failure shows its reason in the error row and keeps the dialog open.
 */
#include "alt/lmsmalladdwidget.h"
#include "ui_lmsmalladdwidget.h"

#include "alt/lmsmallforms.h"
#include "alt/lmsmallservice.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"

LMSmallAddWidget::LMSmallAddWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), false, true)
    , m_ui(std::make_unique<Ui::SmallAdd>())
{
    // Set before initUi, so the base setup already uses the 31-pixel title height.
    m_nTitleHeight = 31;
    initUi();
    // Runs after initUi because the title label and close button exist only once setupUi has run.
    finishSmallTitle(this, m_ui->lbtitle, m_ui->close, QStringLiteral("添加小号"));
}

LMSmallAddWidget::~LMSmallAddWidget() = default;

void LMSmallAddWidget::initUi()
{
    m_ui->setupUi(this);
    setSmallEdit(m_ui->leuser, QStringLiteral("请输入小号帐号"), false);
    setSmallEdit(m_ui->lepass, QStringLiteral("请输入小号密码"), false);
    setSmallGameEdit(m_ui->legame);
    setSmallEdit(m_ui->lenote, QStringLiteral("帐号备注说明，选填"), false);
    // The error row starts empty.
    showSmallError(m_ui->lberrorinfo, QString());
    initConnections();
    initWindow();
}

void LMSmallAddWidget::initConnections()
{
    connect(m_ui->close, &LMToolButton::released, this, &LMSmallAddWidget::reject);
    connect(m_ui->pbcancel, &QPushButton::released, this, &LMSmallAddWidget::reject);
    connect(m_ui->pbadd, &QPushButton::released, this, &LMSmallAddWidget::slot_pbadd_clicked);
    connect(m_ui->pbselect, &QPushButton::released, this, &LMSmallAddWidget::slot_pbselect_clicked);
}

void LMSmallAddWidget::slot_pbselect_clicked()
{
    // On a complete choice this fills m_info's game fields and the game field's text; on cancel
    // both stay as they were.
    chooseSmallServer(this, m_info, m_ui->legame);
}

void LMSmallAddWidget::slot_pbadd_clicked()
{
    const QString name = m_ui->leuser->text();
    const QString password = m_ui->lepass->text();
    const QString note = m_ui->lenote->text();

    // isSmallBlank also treats the hint text as nothing typed.
    if (isSmallBlank(m_ui->leuser)) {
        showSmallError(m_ui->lberrorinfo, QStringLiteral("请输入待绑定的小号账号"));
        return;
    }
    if (isSmallBlank(m_ui->lepass)) {
        showSmallError(m_ui->lberrorinfo, QStringLiteral("请输入待绑定的小号密码"));
        return;
    }
    // The note is stored only when something other than the hint was typed; an earlier stored note
    // stays otherwise.
    if (!m_ui->lenote->isDefaultText() && !note.isEmpty())
        m_info.note = note;
    // All four game fields must be set; platform may be empty.
    if (m_info.gid.isEmpty() || m_info.sid.isEmpty() || m_info.server_name.isEmpty()
            || m_info.game_name_public.isEmpty()) {
        showSmallError(m_ui->lberrorinfo, QStringLiteral("请选择该小号需要绑定的游戏及区服"));
        return;
    }

    // The note goes to the service only with a later note change.
    const ServiceReply reply = smallServiceRequest(
        LMUrls::bindAccount(), QStringLiteral("uid=%1&token=%2&username=%3&password=%4&sid=%5&gid=%6&platform=%7"),
        {name, md5Hex(password), m_info.sid, m_info.gid, m_info.platform});
    if (!reply.isOk()) {
        showSmallError(m_ui->lberrorinfo, reply.result);
        return;
    }
    m_info.url = smallDataString(reply, "url");
    m_info.bind_id = smallDataString(reply, "bind_id");
    m_info.username = name;
    accept();
}
