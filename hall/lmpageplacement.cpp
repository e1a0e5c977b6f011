/*
 * Places the hall's game pages: a black native child widget of the hall serves as the game area,
 * and a frameless top-level window is created on first use for full screen. Each page is reached
 * through LMPageView::of, so a record without a page window makes the page methods return false.
 * The area is positioned only by updateGeometry, so that must be called again whenever the hall is
 * resized. The full-screen window has no parent and is deleted by the destructor, with the
 * QPointer covering the case where it is already gone.
 */
#include "hall/lmpageplacement.h"

#include "browser/child/childwebhost.h"
#include "hall/lmpageview.h"
#include "platform/windowfront.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {
// For example, a hall of 1000x700 gives QRect(1, 76, 998, 596), whose bottom row is y 671, that is
// H - 29.
constexpr int kTopRegion = 76;
constexpr int kBottomRow = 28;
}

LMPagePlacement::LMPagePlacement(QWidget *hall)
    : QObject(hall)
    , m_hall(hall)
    , m_area(new QWidget(hall))
{
    m_area->setObjectName(QStringLiteral("gamearea"));
    // A native window of its own: page windows of other processes are embedded into it.
    // Its siblings (the hall's controls and site panes) stay drawn by the hall itself.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    m_area->setAttribute(Qt::WA_NativeWindow);
    // The black fill is what shows wherever no page window covers the area.
    m_area->setAutoFillBackground(true);
    QPalette palette = m_area->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_area->setPalette(palette);
    m_area->hide();
    updateGeometry();
}

LMPagePlacement::~LMPagePlacement()
{
    delete m_fullScreen;
}

QRect LMPagePlacement::gameAreaRect(const QSize &hall)
{
    return QRect(1, kTopRegion, hall.width() - 2, hall.height() - kTopRegion - kBottomRow);
}

void LMPagePlacement::updateGeometry()
{
    m_area->setGeometry(gameAreaRect(m_hall->size()));
}

void LMPagePlacement::setGameAreaVisible(bool visible)
{
    m_area->setVisible(visible);
    // Raising keeps the area above its sibling widgets, such as the site panes.
    if (visible)
        m_area->raise();
}

bool LMPagePlacement::showPage(ChildWebHost *record)
{
    LMPageView *view = LMPageView::of(record);
    if (!view)
        return false;
    // A page currently in the full-screen window stays there; showing it only makes it visible.
    if (!m_fullScreen || view->host() != m_fullScreen)
        view->placeIn(m_area);
    view->show();
    return true;
}

void LMPagePlacement::hidePage(ChildWebHost *record, bool minimize)
{
    if (LMPageView *view = LMPageView::of(record))
        view->hide(minimize);
}

bool LMPagePlacement::placePage(ChildWebHost *record)
{
    // A record with no page window, or with several, is refused.
    if (!record || record->entries().size() != 1)
        return false;
    return showPage(record);
}

bool LMPagePlacement::raisePage(ChildWebHost *record)
{
    if (!placePage(record))
        return false;
    bringToFront(record->firstPageWindow(), true);
    return true;
}

bool LMPagePlacement::setFullScreen(ChildWebHost *record, bool on, const QPoint &point)
{
    LMPageView *view = LMPageView::of(record);
    if (!view)
        return false;
    if (on) {
        // screenAt returns null when the point lies on no screen; the primary screen is used
        // instead.
        QScreen *screen = QGuiApplication::screenAt(point);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // The window is made once and reused. Each call resets its geometry, so turning full
        // screen on with another point moves it to that screen.
        if (!m_fullScreen) {
            m_fullScreen = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
            m_fullScreen->setObjectName(QStringLiteral("gamefullscreen"));
            m_fullScreen->setAttribute(Qt::WA_NativeWindow);
        }
        m_fullScreen->setGeometry(screen->geometry());
        m_fullScreen->show();
        m_fullScreen->raise();
        m_fullScreen->activateWindow();
        view->placeIn(m_fullScreen);
        view->show();
    } else {
        // The full-screen window is only hidden, not deleted, and is kept for the next time.
        view->placeIn(m_area);
        if (m_fullScreen)
            m_fullScreen->hide();
    }
    return true;
}
