/*
 * Builds the custom-address dialog from its generated form, connects its close, OK and cancel
 * buttons, and gives the address field focus each time the dialog is shown. gameAddress is the
 * static check that turns the typed text into an address to open, or an empty string.
 */
#include "hall/lminputurlwidget.h"
#include "ui_lminputurlwidget.h"

#include "widgets/lmtoolbutton.h"

#include <QUrl>

LMInputURLWidget::LMInputURLWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::inputurl>())
{
    m_nTitleHeight = 31;
    initUi();
    setWindowTitle(QStringLiteral("自定义输入"));
}

LMInputURLWidget::~LMInputURLWidget() = default;

void LMInputURLWidget::initUi()
{
    m_ui->setupUi(this);
    initConnections();
    m_ui->close->setPlain(true);
    m_ui->close->setStyleSheet(closeStyleSheet());
    m_ui->inputedit->setStyleSheet(
        QStringLiteral("color:blue;background-color:white;border:3px;margin:0px;padding:0px;"));
    initWindow();
}

void LMInputURLWidget::showEvent(QShowEvent *event)
{
    LMBaseForeWidget::showEvent(event);
    // Opened by a system-wide key while another program may have the focus: typing goes
    // straight into the address field.
    activateWindow();
    raise();
    m_ui->inputedit->setFocus();
}

void LMInputURLWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &QWidget::close);
    // OK and cancel end the dialog through accept and reject, while the close button only closes
    // the window.
    connect(m_ui->pbok, &QPushButton::released, this, &LMInputURLWidget::accept);
    connect(m_ui->pbcancel, &QPushButton::released, this, &LMInputURLWidget::reject);
}

QString LMInputURLWidget::text() const
{
    return m_ui->inputedit->toPlainText();
}

QString LMInputURLWidget::gameAddress(const QString &typed)
{
    const QString a = typed.trimmed();
    if (a.isEmpty())
        return QString();
    // Read tolerantly, as typed addresses often carry blanks or unescaped characters.
    const QUrl url(a, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QString();
    return a;
}
