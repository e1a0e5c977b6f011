/*
 * Answers the window's resize hit-test from the cursor's position relative to the window's edges,
 * and toggles the caller's drag flag as the left button goes down and up.
 */
#include "hall/lmresizeedges.h"

#include "widgets/lmwndevent.h"

#include <QApplication>
#include <QWidget>

bool LMResizeEdges::hitTest(QWidget *window, const QPoint &globalPos, bool *dragFullWindows, qintptr *result)
{
    const bool buttonDown = QApplication::mouseButtons() & Qt::LeftButton;
    // The flag changes only on a transition: it becomes false when the left button is down and
    // true when it is released.
    if (buttonDown && *dragFullWindows)
        *dragFullWindows = false;
    else if (!buttonDown && !*dragFullWindows)
        *dragFullWindows = true;

    const QPoint pos = window->mapFromGlobal(globalPos);
    QWidget *under = window->childAt(pos);
    // childAt returns null over the window's own uncovered area, and that area is what gets
    // answered.
    if (under && under != window)
        return false;
    *result = LMHt::Caption;
    if (window->isMaximized())
        return true;
    const int x = pos.x();
    const int y = pos.y();
    const int w = window->width();
    const int h = window->height();
    // With an 800x600 window: (3, 300) gives Left, (797, 598) gives BottomRight, (400, 2) gives
    // Top, and (400, 300) stays Caption.
    if (x >= 0 && x <= Edge)
        *result = (y >= 0 && y <= Edge) ? LMHt::TopLeft : (y >= h - Edge && y <= h) ? LMHt::BottomLeft : LMHt::Left;
    if (x >= w - Edge && x <= w)
        *result = (y >= 0 && y <= Edge) ? LMHt::TopRight : (y >= h - Edge && y <= h) ? LMHt::BottomRight : LMHt::Right;
    if (x >= Edge && x <= w - Edge) {
        if (y >= 0 && y <= Edge)
            *result = LMHt::Top;
        else if (y >= h - Edge && y <= h)
            *result = LMHt::Bottom;
    }
    return true;
}
