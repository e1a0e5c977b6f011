/*
 * Builds the fixed-size window shown after the uninstallation has run. Its one button closes the
 * window and then ends the application's event loop. Its background is white, with a picture drawn
 * from the top-left corner over it.
 */
#include "setup/lmuninsokwidget.h"
#include "ui_lmuninsokwidget.h"

#include <QCoreApplication>
#include <QPainter>

LMUninsOkWidget::LMUninsOkWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMUninsOkWidget>())
{
    setObjectName(QStringLiteral("LMUninsOkWidget"));
    initUi();
}

LMUninsOkWidget::~LMUninsOkWidget() = default;

void LMUninsOkWidget::initUi()
{
    m_ui->setupUi(this);
    setFixedSize(684, 324);
    setWindowTitle(QStringLiteral("卸载完成"));
    // initWindow runs after setupUi and after the size is fixed, so it works on the finished form
    // at its final size.
    initWindow();
    m_ui->pbok->setStyleSheet(QStringLiteral("QPushButton{border-style:none;border-image:url(:/uninstall/ok)}"
                                             "QPushButton:hover{border-image:url(:/uninstall/okhover)}"
                                             "QPushButton:clicked{border-image:url(:/uninstall/okclick)}"));
    connect(m_ui->pbok, &QPushButton::released, this, &LMUninsOkWidget::slotOK);
}

void LMUninsOkWidget::slotOK()
{
    close();
    // close alone only hides this window. quit ends the event loop whether or not other windows
    // are still open, so the process exits here.
    QCoreApplication::quit();
}

void LMUninsOkWidget::drawBackground(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, QPixmap(QStringLiteral(":/uninstall/bg2")));
}
