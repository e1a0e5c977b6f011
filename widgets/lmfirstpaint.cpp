#include "widgets/lmfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

LMFirstPaint::LMFirstPaint(std::function<void()> done, QObject *parent)
    : QObject(parent)
    , m_done(std::move(done))
{
}

void LMFirstPaint::whenPainted(QWidget *window, std::function<void()> done)
{
    window->installEventFilter(new LMFirstPaint(std::move(done), window));
}

bool LMFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // The paint event comes before the contents reach the screen; the next turn of the
        // event loop comes after.
        QTimer::singleShot(0, this, [this] {
            m_done();
            deleteLater();
        });
    }
    return false;
}
