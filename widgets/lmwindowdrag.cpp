/*
 * Starts a window move or edge resize through QWindow's system move or resize. Only when that is
 * unavailable or refused does it record the press point and start geometry, so that mouseMoved can
 * apply the mouse offset itself. A non-null m_window marks this fallback drag, and mouseReleased
 * ends it.
 */
#include "widgets/lmwindowdrag.h"

#include <QWidget>
#include <QWindow>

bool LMWindowDrag::begin(QWidget *window, Qt::Edges edges, const QPoint &globalPos)
{
    // Cleared first so a drag handled by the system leaves the object inactive and mouseMoved
    // ignores it.
    m_window = nullptr;
    if (!window)
        return false;
    QWindow *handle = window->windowHandle();
    if (handle) {
        const bool started = edges ? handle->startSystemResize(edges) : handle->startSystemMove();
        if (started)
            return true;
    }
    // No window manager doing it for us: follow the mouse ourselves.
    m_window = window;
    m_edges = edges;
    m_startPos = globalPos;
    m_startGeometry = window->geometry();
    return true;
}

bool LMWindowDrag::mouseMoved(const QPoint &globalPos)
{
    if (!m_window)
        return false;
    const QPoint delta = globalPos - m_startPos;
    if (!m_edges) {
        m_window->move(m_startGeometry.topLeft() + delta);
        return true;
    }
    QRect g = m_startGeometry;
    const QSize minSize = m_window->minimumSize();
    const QSize maxSize = m_window->maximumSize();
    if (m_edges & Qt::LeftEdge)
        g.setLeft(qBound(g.right() - maxSize.width() + 1, g.left() + delta.x(), g.right() - minSize.width() + 1));
    if (m_edges & Qt::RightEdge)
        g.setRight(qBound(g.left() + minSize.width() - 1, g.right() + delta.x(), g.left() + maxSize.width() - 1));
    if (m_edges & Qt::TopEdge)
        g.setTop(qBound(g.bottom() - maxSize.height() + 1, g.top() + delta.y(), g.bottom() - minSize.height() + 1));
    if (m_edges & Qt::BottomEdge)
        g.setBottom(qBound(g.top() + minSize.height() - 1, g.bottom() + delta.y(), g.top() + maxSize.height() - 1));
    m_window->setGeometry(g);
    return true;
}

bool LMWindowDrag::mouseReleased()
{
    const bool wasActive = m_window != nullptr;
    m_window = nullptr;
    return wasActive;
}
