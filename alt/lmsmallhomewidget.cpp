/*
 * Shows the signed-in user's alt accounts in a four-column table. requestList sends a list request
 * and slot_smalllist_request rebuilds every row from the newest answer, ignoring replies that were
 * replaced. Each row's last-column widget reports note changes, new bindings and removals through
 * signals, and the slots here update that row's cells or remove the row and renumber the rows
 * below it. The bottom bar shows the add and register controls on page 0 and the refusal text on
 * page 1, chosen by m_bParentListed.
 */
#include "alt/lmsmallhomewidget.h"

#include "alt/lmaccountwidget.h"
#include "alt/lmoperatorwidget.h"
#include "alt/lmsmalladdwidget.h"
#include "alt/lmsmallforms.h"
#include "alt/lmsmallregredirectwidget.h"
#include "alt/lmsmallregwidget.h"
#include "alt/lmsmallservice.h"
#include "core/lmcookiejar.h"
#include "core/lmmanager.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const int kRowHeight = 44;

QSpacerItem *expandingSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QString countText(int n)
{
    return QStringLiteral("我的小号(%1)").arg(n);
}

} // namespace

// The window is 651 by 454 pixels, with a 31-pixel title height set before initUi builds the
// layout.
LMSmallHomeWidget::LMSmallHomeWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QStringLiteral("我的小号"), false, true)
{
    setObjectName(QStringLiteral("LMSmallHomeWidget"));
    m_nTitleHeight = 31;
    setFixedSize(651, 454);
    setWindowTitle(QStringLiteral("我的小号"));
    initUi();

    m_pManager = new QNetworkAccessManager(this);
    LMCookieJar *jar = sharedCookieJar();
    // setCookieJar makes the manager the jar's parent; clearing the parent again keeps the shared
    // jar alive when this window and its manager are destroyed.
    m_pManager->setCookieJar(jar);
    jar->setParent(nullptr);
    connect(m_pManager, &QNetworkAccessManager::finished, this, &LMSmallHomeWidget::slot_smalllist_request);
    // A first user is taken here; requestList takes the current one again on each call.
    m_pUser = LMManager::instance()->currentUser();
}

LMSmallHomeWidget::~LMSmallHomeWidget() = default;

void LMSmallHomeWidget::initUi()
{
    createTitleBar();

    m_pCountLabel = new QLabel(QStringLiteral("我的小号"), this);
    m_pCountLabel->setObjectName(QStringLiteral("lbsmall"));
    m_pCountLabel->setFixedHeight(27);

    // The table's four columns are account, game and server, note and actions.
    m_pTable = new QTableWidget(this);
    m_pTable->setObjectName(QStringLiteral("smalltable"));
    m_pTable->setColumnCount(4);
    m_pTable->setHorizontalHeaderLabels(
        {QStringLiteral("帐号"), QStringLiteral("游戏区服"), QStringLiteral("备注名称"), QStringLiteral("操作")});
    m_pTable->verticalHeader()->setVisible(false);
    QHeaderView *header = m_pTable->horizontalHeader();
    header->setFixedHeight(28);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setFocusPolicy(Qt::NoFocus);
    m_pTable->setShowGrid(false);
    // The widths add up to 624 pixels, inside 651 less the 12-pixel margins on each side, so the
    // fixed sections fit with no horizontal scroll bar.
    const int widths[] = {146, 186, 146, 146};
    for (int c = 0; c < 4; ++c)
        m_pTable->setColumnWidth(c, widths[c]);

    // Made without a parent; the page layout below takes them into page 0.
    m_pAddButton = new QPushButton(QStringLiteral("添加小号"));
    m_pAddButton->setObjectName(QStringLiteral("pbaddsmall"));
    m_pAddButton->setFixedSize(115, 30);
    m_pRegisterLink = new QLabel(QStringLiteral("没有小号? 立即注册>>"));
    m_pRegisterLink->setObjectName(QStringLiteral("lbregister"));
    m_pRegisterLink->setStyleSheet(QStringLiteral("color:rgb(64,156,247)"));
    setFontPixelSize(m_pRegisterLink, 12, false);
    m_pRegisterLink->setCursor(Qt::PointingHandCursor);
    m_pHintLabel = new QLabel(QStringLiteral("同时多开的小号个数与电脑配置相关"));
    m_pHintLabel->setObjectName(QStringLiteral("lbhint"));
    m_pHintLabel->setStyleSheet(QStringLiteral("color:rgb(123,123,123)"));
    setFontPixelSize(m_pHintLabel, 12, false);
    m_pRefusalLabel = new QLabel(QStringLiteral("小号不能再绑定小号"));
    m_pRefusalLabel->setObjectName(QStringLiteral("lbrefusal"));

    auto *page0 = new QWidget;
    auto *row0 = new QHBoxLayout(page0);
    row0->setSpacing(12);
    row0->setContentsMargins(17, 15, 0, 15);
    row0->addWidget(m_pAddButton);
    row0->addWidget(m_pRegisterLink);
    row0->addWidget(m_pHintLabel);
    row0->addItem(expandingSpacer());
    auto *page1 = new QWidget;
    auto *row1 = new QHBoxLayout(page1);
    row1->setContentsMargins(0, 0, 0, 0);
    row1->addItem(expandingSpacer());
    row1->addWidget(m_pRefusalLabel);
    row1->addItem(expandingSpacer());

    m_pBottomBar = new QStackedWidget(this);
    m_pBottomBar->setObjectName(QStringLiteral("smallstack"));
    m_pBottomBar->setFixedHeight(70);
    // Page 0 has the add button, register link and hint; page 1 has only the refusal text.
    m_pBottomBar->addWidget(page0);
    m_pBottomBar->addWidget(page1);
    m_pBottomBar->setCurrentIndex(0);

    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(0);
    countRow->setContentsMargins(0, 6, 0, 6);
    countRow->addItem(expandingSpacer());
    countRow->addWidget(m_pCountLabel);
    countRow->addItem(expandingSpacer());

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(12, 0, 12, 0);
    column->addLayout(countRow);
    column->addWidget(m_pTable);
    column->addWidget(m_pBottomBar);
    // m_pMainLayout comes from the base class and already holds the title bar from createTitleBar.
    m_pMainLayout->addLayout(column);

    initConnections();
    initWindow();
}

void LMSmallHomeWidget::initConnections()
{
    connect(m_pCloseButton, &LMToolButton::released, this, &LMSmallHomeWidget::accept);
    connect(m_pAddButton, &QPushButton::released, this, &LMSmallHomeWidget::slot_addsmall_clicked);
}

void LMSmallHomeWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    // The filter sends presses on the register label to eventFilter, which starts registration.
    m_pRegisterLink->installEventFilter(this);
}

LMOperatorWidget *LMSmallHomeWidget::operatorAt(int row) const
{
    // qobject_cast gives null for an empty cell or a cell holding another kind of widget.
    return qobject_cast<LMOperatorWidget *>(m_pTable->cellWidget(row, 3));
}

void LMSmallHomeWidget::requestList()
{
    // Whoever is signed in now: the window outlives a change of user.
    if (LMUserInfo *current = LMManager::instance()->currentUser())
        m_pUser = current;
    if (!m_pUser)
        return;
    // Only the newest request counts; the one it replaces is dropped unread.
    if (QNetworkReply *older = m_pPending) {
        // m_pPending is cleared before abort, so the finished signal the aborted reply sends no
        // longer matches m_pPending and is dropped in the slot.
        m_pPending = nullptr;
        older->abort();
    }
    const QString address = LMUrls::accountList() + LMUrls::credentialQuery(m_pUser->uid, m_pUser->token);
    // Bounded in size and time: an endless or stalled reply is cut off.
    QNetworkReply *reply = boundReply(m_pManager->get(QNetworkRequest(QUrl(address, QUrl::TolerantMode))),
                                      kSmallListMaxBytes);
    m_pPending = reply;
    // Reset as the request goes out; the bottom bar changes page only once the reply is handled.
    m_bParentListed = false;
}

void LMSmallHomeWidget::slot_smalllist_request(QNetworkReply *reply)
{
    // Queued first, so every reply is freed, stale and failed ones included.
    reply->deleteLater();
    if (reply != m_pPending)
        return;  // replaced by a newer request
    m_pPending = nullptr;
    // Reads at most one byte past the size limit.
    const QByteArray body = reply->read(kSmallListMaxBytes + 1);
    debugLog(QString::fromUtf8(body));

    const LMSmallListResult result = parseSmallList(body);
    // On a parse failure the old rows stay and the service's message is shown.
    if (!result.ok) {
        showSmallMessage(nullptr, result.message);
        return;
    }
    fillList(result.accounts);
}

void LMSmallHomeWidget::fillList(const QList<LMSmallInfo> &accounts)
{
    // Rows being replaced answer no more: an action of theirs still waiting for the service
    // would otherwise address a row that now holds another account.
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        if (LMOperatorWidget *op = operatorAt(row))
            disconnect(op, nullptr, this, nullptr);
    }
    // setRowCount grows or shrinks the table to n; fillRow then replaces every cell of the rows
    // kept.
    const int n = accounts.size();
    m_pCountLabel->setText(countText(n));
    m_pTable->setRowCount(n);
    for (const LMSmallInfo &info : accounts)
        m_bParentListed = info.level != QLatin1String("child");
    // Page 1, the refusal text, replaces the add and register controls.
    m_pBottomBar->setCurrentIndex(m_bParentListed ? 1 : 0);
    for (int j = 0; j < n; ++j)
        fillRow(j, accounts.at(j));
}

void LMSmallHomeWidget::fillRow(int row, const LMSmallInfo &info)
{
    m_pTable->setRowHeight(row, kRowHeight);
    // setCellWidget reparents the cell widget into the table.
    m_pTable->setCellWidget(row, 0, new LMAccountWidget(this, info.username, info.level));
    auto *game = new QTableWidgetItem(smallGameText(info));
    game->setTextAlignment(Qt::AlignCenter);
    m_pTable->setItem(row, 1, game);
    auto *note = new QTableWidgetItem(info.note);
    note->setTextAlignment(Qt::AlignCenter);
    m_pTable->setItem(row, 2, note);
    // The operator widget learns its row index here; later removals keep it in step through
    // decreaseRow.
    auto *op = new LMOperatorWidget(nullptr, row);
    connect(op, &LMOperatorWidget::signalChangeNote, this, &LMSmallHomeWidget::slot_changenote);
    connect(op, &LMOperatorWidget::signaldelsuccess, this, &LMSmallHomeWidget::slot_delsuccess);
    connect(op, &LMOperatorWidget::signalbindgame, this, &LMSmallHomeWidget::slot_updatebindgame);
    op->setInfo(info);
    m_pTable->setCellWidget(row, 3, op);
}

void LMSmallHomeWidget::addRow(int row, const LMSmallInfo &info)
{
    // The shown callers pass rowCount(), so rows are only appended and no later operator's row
    // number has to change.
    m_pTable->insertRow(row);
    fillRow(row, info);
}

void LMSmallHomeWidget::updateCount()
{
    m_pCountLabel->setText(countText(m_pTable->rowCount()));
}

void LMSmallHomeWidget::slot_addsmall_clicked()
{
    LMSmallInfo info;
    {
        // The dialog is destroyed before the row is added; only the bound record leaves the block.
        const auto dialog = std::make_unique<LMSmallAddWidget>(nullptr);
        if (dialog->execModal() != 1)
            return;
        info = dialog->info();
    }
    addRow(m_pTable->rowCount(), info);
    updateCount();
}

bool LMSmallHomeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pRegisterLink && event->type() == QEvent::MouseButtonPress) {
        registerAndBind();
        // Returning true consumes the press, so the label itself never sees it.
        return true;
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMSmallHomeWidget::registerAndBind()
{
    LMSmallInfo registered;
    {
        // Registration comes first and binding second; cancelling either one leaves the table
        // unchanged.
        const auto reg = std::make_unique<LMSmallRegWidget>(nullptr);
        if (reg->execModal() != 1)
            return;
        registered = reg->info();
        reg->hide();
    }
    LMSmallInfo bound;
    {
        // The binding dialog starts from the record the registration returned.
        const auto bind = std::make_unique<LMSmallRegRedirectWidget>(nullptr, 0);
        bind->setInfo(registered);
        if (bind->execModal() != 1)
            return;
        bound = bind->info();
    }
    // The count label keeps its number until the next list, add or removal.
    addRow(m_pTable->rowCount(), bound);
}

void LMSmallHomeWidget::slot_changenote(int row, const QString &newnote)
{
    // A row with no item in that column, or a row out of range, leaves the table unchanged.
    if (QTableWidgetItem *item = m_pTable->item(row, 2))
        item->setText(newnote);
}

void LMSmallHomeWidget::slot_updatebindgame(int row, const LMSmallInfo &info)
{
    if (QTableWidgetItem *item = m_pTable->item(row, 1))
        item->setText(smallGameText(info));
    // An empty note in the new record keeps the note shown now.
    if (!info.note.isEmpty()) {
        if (QTableWidgetItem *item = m_pTable->item(row, 2))
            item->setText(info.note);
    }
}

void LMSmallHomeWidget::slot_delsuccess(int row)
{
    // A row index out of range, as from a stale signal, is ignored.
    if (row < 0 || row >= m_pTable->rowCount())
        return;
    // With rows 0 to 3 and row 1 removed, the operators of rows 2 and 3 become 1 and 2 before the
    // row goes, so their later signals name the right rows.
    for (int i = row + 1; i < m_pTable->rowCount(); ++i) {
        if (LMOperatorWidget *op = operatorAt(i))
            op->decreaseRow();
    }
    // The removed row's widgets go later: the row's own menu may still be on the stack.
    m_pTable->removeRow(row);
    updateCount();
    // Once the table is empty, the add and register controls come back.
    if (m_bParentListed && m_pTable->rowCount() == 0) {
        m_bParentListed = false;
        m_pBottomBar->setCurrentIndex(0);
    }
}
