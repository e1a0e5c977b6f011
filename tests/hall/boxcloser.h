#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QThread>
#include <QTimer>

// Answers every modal message box of the process, keeping its texts. It answers only from
// inside a loop: outside the application loop a box's window runs events while it shows,
// and an answer given then would come before the box's own loop, which would never end.
class BoxCloser final : public QObject
{
public:
    explicit BoxCloser(QObject *parent = nullptr) : QObject(parent)
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                for (QLabel *label : box->findChildren<QLabel *>())
                    texts << label->text();
                box->accept();
            }
        });
        m_timer.start();
    }

    QStringList texts;

private:
    QTimer m_timer;
};
