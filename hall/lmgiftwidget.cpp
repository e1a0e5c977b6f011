/*
 * A frameless window with a 31-pixel title row and one embedded browser in its centre area.
 * navigate passes an address to that browser, and the close button closes the window.
 */
#include "hall/lmgiftwidget.h"
#include "ui_lmgiftwidget.h"

#include "browser/lmiewidget.h"
#include "widgets/lmtoolbutton.h"

#include <QVBoxLayout>

LMGiftWidget::LMGiftWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::Gift>())
{
    m_nTitleHeight = 31;
    initUi();
    setWindowTitle(QStringLiteral("礼包兑换"));
}

LMGiftWidget::~LMGiftWidget() = default;

void LMGiftWidget::initUi()
{
    m_ui->setupUi(this);
    m_pBrowser = new LMIEWidget(this, true, false);
    auto *layout = new QVBoxLayout(m_ui->center);
    // Margins of 1 pixel at each side and 3 at the bottom keep the browser off the window's frame.
    layout->setContentsMargins(1, 0, 1, 3);
    layout->setSpacing(0);
    layout->addWidget(m_pBrowser);
    initConnections();
    initWindow();
    m_ui->close->setPlain(true);
    m_ui->close->setStyleSheet(closeStyleSheet());
}

void LMGiftWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &QWidget::close);
}

void LMGiftWidget::navigate(const QString &address)
{
    m_pBrowser->Navigate2(address);
}
