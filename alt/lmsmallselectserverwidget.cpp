/*
 * Dialog that hosts an LMIEWidget loading the selection page inside homewidget. OK and cancel only
 * close it with accept or reject; the caller reads the choice from browser() afterwards.
 */
#include "alt/lmsmallselectserverwidget.h"
#include "ui_lmsmallselectserverwidget.h"

#include "alt/lmsmallforms.h"
#include "browser/lmiewidget.h"
#include "core/lmurls.h"

#include <QHBoxLayout>

LMSmallSelectServerWidget::LMSmallSelectServerWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), false, true)
    , m_ui(std::make_unique<Ui::SmallSelectServer>())
{
    m_nTitleHeight = 31;
    initUi();
    finishSmallTitle(this, m_ui->lbtitle, m_ui->close, QStringLiteral("游戏及区服选择"));
}

LMSmallSelectServerWidget::~LMSmallSelectServerWidget() = default;

void LMSmallSelectServerWidget::initUi()
{
    m_ui->setupUi(this);
    // The browser is created without a parent; adding it to the layout reparents it into
    // homewidget, so it is deleted together with the dialog.
    m_pBrowser = new LMIEWidget(nullptr, true, true);
    auto *row = new QHBoxLayout(m_ui->homewidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pBrowser);
    m_pBrowser->Navigate2(LMUrls::selectPage());
    initConnections();
    initWindow();
}

void LMSmallSelectServerWidget::initConnections()
{
    connect(m_ui->close, &LMToolButton::released, this, &LMSmallSelectServerWidget::reject);
    connect(m_ui->pbcancel, &QPushButton::released, this, &LMSmallSelectServerWidget::reject);
    connect(m_ui->pbok, &QPushButton::released, this, &LMSmallSelectServerWidget::slot_pbok_clicked);
}

void LMSmallSelectServerWidget::slot_pbok_clicked()
{
    // Nothing is read here; the caller gathers the result after exec returns.
    accept();
}
