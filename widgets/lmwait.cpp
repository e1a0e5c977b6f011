/*
 * Builds a 55x55 frameless dialog that plays the wait animation in a label filling it. start only
 * moves the dialog over a widget and starts the movie; showing it is left to the caller. stop
 * halts the movie and hides the dialog.
 */
#include "widgets/lmwait.h"

#include "platform/compositor.h"
#include "widgets/lmwidgethelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QRegion>

LMWait::LMWait(QWidget *parent)
    : QDialog(parent)
{
    lmInitResources();
    setFixedSize(55, 55);
    if (LMCompositor::isActive()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Without a compositor the clear corners would show black: cut the window to the
        // animation's disc instead.
        setMask(QRegion(rect().adjusted(1, 1, -1, -1), QRegion::Ellipse));
        setStyleSheet(QStringLiteral("background:white;"));
    }
    setWindowTitle(QStringLiteral("正在获取数据。。。"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::ToolTip);
    m_pMovie = new QMovie(QStringLiteral(":/pub/waitgif"), QByteArray(), this);
    m_pLabel = new QLabel(this);
    m_pLabel->setScaledContents(true);
    m_pLabel->setMovie(m_pMovie);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pLabel);
}

void LMWait::start(QWidget *widget)
{
    if (!widget)
        return;
    m_pWidget = widget;
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // Centres the dialog on the widget's global centre; for example, a centre of (500, 300) puts
    // the 55x55 dialog at (473, 273), since 55 / 2 is 27.
    move(centre.x() - width() / 2, centre.y() - height() / 2);
    m_pMovie->start();
}

void LMWait::stop()
{
    m_pMovie->stop();
    hide();
}
