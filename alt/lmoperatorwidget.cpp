/*
 * Builds the last-column cell of an alt-account row: a start button that hands the row's record to
 * the hall window, and a menu button whose pop-up runs the note, binding and removal flows. Each
 * flow runs a modal dialog or a confirmation box first, then a service request, and reports
 * success to the owning table through a signal carrying m_nRow. The owner keeps m_nRow in step
 * through decreaseRow, so the signals always name the row the widget sits in now. After each
 * request a QPointer guard checks that the widget still exists before any member is touched.
 */
#include "alt/lmoperatorwidget.h"

#include "alt/lmsmallforms.h"
#include "alt/lmsmallmodifynotewidget.h"
#include "alt/lmsmallregredirectwidget.h"
#include "alt/lmsmallservice.h"
#include "core/lmglobals.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "core/lmwindowmessages.h"
#include "platform/messages.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <memory>

LMOperatorWidget::LMOperatorWidget(QWidget *parent, int row)
    : QWidget(parent)
    , m_nRow(row)
    , m_pEnterGame(new QPushButton(QStringLiteral("开始游戏"), this))
    , m_pMenu(new QPushButton(this))
{
    m_pEnterGame->setObjectName(QStringLiteral("pbentergame"));
    m_pEnterGame->setFixedSize(79, 31);
    m_pMenu->setObjectName(QStringLiteral("pbselect"));
    m_pMenu->setFixedSize(31, 31);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 6, 7, 0);
    // A spacer on each side of the two fixed-size buttons centres them in the cell.
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_pEnterGame);
    layout->addWidget(m_pMenu);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    connect(m_pEnterGame, &QPushButton::released, this, &LMOperatorWidget::slot_pbEnterGame_released);
    connect(m_pMenu, &QPushButton::released, this, &LMOperatorWidget::slot_pbMenu_released);
}

void LMOperatorWidget::slot_pbMenu_released()
{
    // The menu is owned by the unique_ptr and destroyed when this slot returns, whichever action
    // was chosen.
    const auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("smallmenu"));
    if (!g_menuStyleSheet.isEmpty())
        menu->setStyleSheet(g_menuStyleSheet);
    menu->addAction(QStringLiteral("修改备注"), this, &LMOperatorWidget::slot_modifynote);
    // The binding entry appears only while the account lacks a game id or a server id.
    if (m_info.gid.isEmpty() || m_info.sid.isEmpty())
        menu->addAction(QStringLiteral("绑定游戏"), this, &LMOperatorWidget::slot_bindgame);
    menu->addAction(QStringLiteral("删除绑定"), this, &LMOperatorWidget::slot_delbind);
    // A removal takes this row away while the menu still runs: nothing here touches the
    // widget after exec.
    menu->exec(m_pEnterGame->mapToGlobal(QPoint(0, m_pEnterGame->height())));
}

void LMOperatorWidget::slot_pbEnterGame_released()
{
    // The hall reads the record during the call only.
    LMMessages::sendMessage(g_hwndHall, LMWindowMessage::OpenSmallGame, reinterpret_cast<quintptr>(&m_info), 0);
}

void LMOperatorWidget::slot_modifynote()
{
    QString newnote;
    {
        // The dialog is scoped so it is destroyed before the request runs; only the typed note
        // leaves the block.
        const auto dialog = std::make_unique<LMSmallModifyNoteWidget>(nullptr);
        dialog->setInfo(m_info);
        // Any result other than 1, Cancel or close included, ends the flow with nothing sent.
        if (dialog->execModal() != 1)
            return;
        newnote = dialog->note();
    }
    debugLog(newnote);

    // The guard turns null if this widget is destroyed while the request is under way, and the
    // copy keeps the values the request was built from.
    QPointer<LMOperatorWidget> guard(this);
    const LMSmallInfo info = m_info;
    // uid and token are not in the value list; the three values given match username, note and
    // bind_id in the query.
    const ServiceReply reply = smallServiceRequest(LMUrls::editNote(),
                                                   QStringLiteral("uid=%1&token=%2&username=%3&note=%4&bind_id=%5"),
                                                   {info.username, newnote, info.bind_id});
    // If the widget is gone, nothing is emitted or shown.
    if (!guard)
        return;
    if (reply.isOk())
        emit signalChangeNote(m_nRow, newnote);
    else
        showSmallMessage(nullptr, reply.result);
}

void LMOperatorWidget::slot_delbind()
{
    // Only an answer of 1 (OK or the close button) goes on to the request.
    if (showSmallMessage(nullptr, QStringLiteral("是否确定删除该绑定?"), true) != 1)
        return;

    QPointer<LMOperatorWidget> guard(this);
    const LMSmallInfo info = m_info;
    // The level decides the address: "child" removes an alt account, any other level removes a
    // parent account.
    const QString address = info.level == QLatin1String("child") ? LMUrls::deleteAccount()
                                                                  : LMUrls::deleteParentAccount();
    const ServiceReply reply = smallServiceRequest(address, QStringLiteral("uid=%1&token=%2&username=%3&bind_id=%4"),
                                                   {info.username, info.bind_id});
    if (!guard)
        return;
    if (reply.isOk())
        emit signaldelsuccess(m_nRow);
    else
        showSmallMessage(nullptr, reply.result);
}

void LMOperatorWidget::slot_bindgame()
{
    LMSmallInfo bound;
    {
        // The dialog is scoped, so it is destroyed before the row's record changes.
        const auto dialog = std::make_unique<LMSmallRegRedirectWidget>(nullptr, 1);
        dialog->setInfo(m_info);
        if (dialog->execModal() != 1)
            return;
        bound = dialog->info();
    }
    // The dialog's record replaces the whole of m_info, not only the game fields.
    m_info = bound;
    emit signalbindgame(m_nRow, m_info);
}
