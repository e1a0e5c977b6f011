/*
 * Dialog that binds the account held in m_info to a game and server through one of two service
 * endpoints, then stores the returned url and bind_id back into m_info. The caller fills m_info
 * with setInfo before the dialog is used. The select button lets chooseSmallServer update m_info
 * and the game edit. The add slot picks the request by the mode given at construction; on failure
 * it shows the service message and stays open, and on success it accepts so the caller can read
 * info().
 */
#include "alt/lmsmallregredirectwidget.h"
#include "ui_lmsmallregredirectwidget.h"

#include "alt/lmsmallforms.h"
#include "alt/lmsmallservice.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"

LMSmallRegRedirectWidget::LMSmallRegRedirectWidget(QWidget *parent, int mode)
    : LMBaseForeWidget(parent, QString(), false, true)
    , m_ui(std::make_unique<Ui::SmallRegRedirect>())
    , m_nMode(mode)
{
    m_nTitleHeight = 31;
    initUi();
    finishSmallTitle(this, m_ui->lbtitle, m_ui->close, QStringLiteral("绑定游戏"));
}

LMSmallRegRedirectWidget::~LMSmallRegRedirectWidget() = default;

void LMSmallRegRedirectWidget::initUi()
{
    m_ui->setupUi(this);
    setSmallGameEdit(m_ui->legame);
    // The note edit starts out showing its hint as default text; the add slot relies on
    // isDefaultText to tell that hint from a typed note.
    setSmallEdit(m_ui->lenote, QStringLiteral("帐号备注说明，选填"), false);
    initConnections();
    initWindow();
}

void LMSmallRegRedirectWidget::initConnections()
{
    connect(m_ui->pbselect, &QPushButton::released, this, &LMSmallRegRedirectWidget::slot_pbselect_clicked);
    connect(m_ui->close, &LMToolButton::released, this, &LMSmallRegRedirectWidget::reject);
    connect(m_ui->pbcancel, &QPushButton::released, this, &LMSmallRegRedirectWidget::reject);
    connect(m_ui->pbadd, &QPushButton::released, this, &LMSmallRegRedirectWidget::slot_pbadd_clicked);
}

void LMSmallRegRedirectWidget::slot_pbselect_clicked()
{
    chooseSmallServer(this, m_info, m_ui->legame);
}

void LMSmallRegRedirectWidget::slot_pbadd_clicked()
{
    // While the hint is still showing, m_info.note keeps whatever setInfo supplied.
    if (!m_ui->lenote->isDefaultText())
        m_info.note = m_ui->lenote->text();

    ServiceReply reply;
    QString fallbackBindId;
    // Mode 0 sends the password as its MD5 hex. Mode 1 sends no password and passes the account's
    // uid as subuid instead.
    if (m_nMode == 0) {
        reply = smallServiceRequest(
            LMUrls::bindAccount(),
            QStringLiteral("uid=%1&token=%2&username=%3&password=%4&sid=%5&gid=%6&platform=%7&note=%8"),
            {m_info.username, md5Hex(m_info.password), m_info.sid, m_info.gid, m_info.platform, m_info.note});
    } else if (m_nMode == 1) {
        // The pattern is held in a variable because both the debug line and the request use it.
        const QString pattern =
            QStringLiteral("uid=%1&token=%2&username=%3&sid=%4&gid=%5&platform=%6&note=%7&subuid=%8");
        const QStringList values{m_info.username, m_info.sid, m_info.gid, m_info.platform, m_info.note, m_info.uid};
        // The token stays out of the debug output.
        debugLog(LMUrls::formatQuery(pattern, QStringList{currentSmallUid(), QStringLiteral("***")} + values));
        reply = smallServiceRequest(LMUrls::addAccountGame(), pattern, values);
        // In mode 1, a reply without a string bind_id leaves bind_id as "-1"; in mode 0 the
        // fallback is empty.
        fallbackBindId = QStringLiteral("-1");
    } else {
        // Any other mode sends nothing and leaves the dialog open.
        return;
    }

    if (!reply.isOk()) {
        showSmallMessage(this, reply.result);
        return;
    }
    // A missing or non-string url becomes empty.
    m_info.url = smallDataString(reply, "url");
    m_info.bind_id = smallDataString(reply, "bind_id", fallbackBindId);
    accept();
}
