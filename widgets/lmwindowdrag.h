#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Moves or resizes a top-level window from a mouse press. The window system's own move and
// resize are used where it offers them; without a window manager that supports them the
// window follows the mouse itself until the button is released.
class LMWindowDrag final
{
public:
    // edges empty: move. Returns true once the move or resize is under way.
    bool begin(QWidget *window, Qt::Edges edges, const QPoint &globalPos);
    // Feed from the window's mouse-move and mouse-release handlers; true when consumed.
    bool mouseMoved(const QPoint &globalPos);
    bool mouseReleased();
    bool isActive() const { return m_window != nullptr; }

private:
    QWidget *m_window = nullptr;
    Qt::Edges m_edges;
    QPoint m_startPos;
    QRect m_startGeometry;
};
