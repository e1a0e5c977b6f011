/*
 * Shows a looping animation in the 602x24 inner area of a fixed 608x30 widget. A white label
 * raised above it covers the part not yet done, and setProgress resizes and moves that label from
 * the fraction.
 */
#include "widgets/progresslabel.h"

#include "widgets/lmwidgethelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QThread>

ProgressLabel::ProgressLabel(QWidget *parent)
    : QWidget(parent)
{
    lmInitResources();
    setFixedSize(608, 30);
    m_nBarWidth = width() - 6;
    m_nBarHeight = height() - 6;
    m_pAnimation = new QLabel(this);
    m_pMovie = new QMovie(QStringLiteral(":/install/progressgif"), QByteArray(), this);
    m_pAnimation->setScaledContents(true);
    m_pAnimation->setMovie(m_pMovie);
    m_pAnimation->setGeometry(3, 3, m_nBarWidth, m_nBarHeight);
    m_pMovie->start();
    m_pCover = new QLabel(this);
    m_pCover->raise();
    setProgress(0, true);
}

int ProgressLabel::coverWidth(int barWidth, float fraction)
{
    // With W = 602: f = 0.5 gives 301 + 1 = 302 wide at x 304; f = 0 gives 602 at x 3 with no
    // extra pixel; f = 1 gives 0 + 1 = 1 at x 605.
    int c = int(barWidth - barWidth * fraction);
    if (c < barWidth)
        c += 1;
    return c;
}

int ProgressLabel::coverX(int barWidth, float fraction)
{
    return int(barWidth * fraction + 3.0);
}

void ProgressLabel::setProgress(float fraction, bool pause)
{
    m_fProgress = fraction;
    const int c = coverWidth(m_nBarWidth, fraction);
    QPixmap cover(qMax(c, 0), m_nBarHeight);
    cover.fill(Qt::white);
    m_pCover->setPixmap(cover);
    m_pCover->setGeometry(coverX(m_nBarWidth, fraction), 3, qMax(c, 0), m_nBarHeight);
    // Repaints at once, so the bar moves even when called from a loop that blocks the event loop.
    QCoreApplication::processEvents();
    if (pause)
        QThread::msleep(20);
}
