#pragma once

#include "widgets/lmmsgbox.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>

// Answers every message box (OK) from inside the box's own loop and keeps the texts it
// showed. A box is answered only once its loop runs: the loop level at which it was shown
// is noted, and accepting it before its loop started would leave that loop running.
class LMBoxAnswerer final : public QObject
{
public:
    LMBoxAnswerer()
    {
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<LMMsgBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !m_shownAt.contains(box)
                || QThread::currentThread()->loopLevel() <= m_shownAt.value(box))
                return;
            m_shownAt.remove(box);
            const QLabel *info = box->findChild<QLabel *>(QStringLiteral("lbinfo"));
            texts << (info ? info->text() : QStringLiteral("(box)"));
            box->accept();
        });
        m_timer.start(30);
    }

    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<LMMsgBox *>(watched))
            m_shownAt.insert(watched, QThread::currentThread()->loopLevel());
        return false;
    }

private:
    QHash<QObject *, int> m_shownAt;
    QTimer m_timer;
};
