#pragma once

// Test support for the alt-account windows: a script of steps that acts in the modal
// windows the code under test runs, and the user's ways of clicking and typing.

#include "widgets/lmmsgbox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

// Window pictures for a person to look at, into LM_ALT_SHOTS when it is set.
struct TestShots
{
    static void take(QWidget *window, const QString &name)
    {
        const QString dir = qEnvironmentVariable("LM_ALT_SHOTS");
        if (!dir.isEmpty() && window)
            window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

// Acts in the modal windows the code under test runs: each step is tried every 50 ms from
// inside an event loop (never while a window is still being shown outside one) and
// returns true once done; the next step starts then. Actions that open another modal
// window are posted, so the step itself returns at once. A script that has not ended
// after two minutes closes whatever modal window shows, so the case fails instead of
// hanging.
class ModalScript final : public QObject
{
public:
    using Step = std::function<bool()>;

    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::tick);
        m_timer.start(50);
        m_clock.start();
    }

    bool finished() const { return m_next >= m_steps.size(); }
    int next() const { return m_next; }

private:
    void tick()
    {
        if (m_busy || finished() || QThread::currentThread()->loopLevel() == 0)
            return;
        if (m_clock.hasExpired(120000)) {
            qWarning("modal script stuck at step %d: closing the modal windows", m_next);
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            else if (QWidget *modal = QApplication::activeModalWidget())
                modal->hide();
            return;
        }
        m_busy = true;
        if (m_steps.at(m_next)())
            ++m_next;
        m_busy = false;
    }

    QList<Step> m_steps;
    int m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
};


inline void later(const std::function<void()> &action)
{
    QTimer::singleShot(0, qApp, action);
}

template<typename T>
T *visibleTop()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

template<typename T>
T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Types as a user does: a click into the box (which drops the hint text), then keys.
inline void type(QLineEdit *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, box->height() / 2));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// A step: when window T shows, run action on it (posted) and go on.
template<typename T>
ModalScript::Step onWindow(const std::function<void(T *)> &action)
{
    return [action] {
        T *window = visibleTop<T>();
        if (!window)
            return false;
        later([window, action] { action(window); });
        return true;
    };
}

// A step: answer the message box that shows (OK or Cancel), keeping its text.
inline ModalScript::Step answerBox(QStringList *texts, bool ok = true)
{
    return onWindow<LMMsgBox>([texts, ok](LMMsgBox *box) {
        texts->append(child<QLabel>(box, "lbinfo")->text());
        click(child<QPushButton>(box, ok ? "pbok" : "pbcancel"));
    });
}

// A step: open the row's menu and pick the entry, keeping the entries it offered.
inline ModalScript::Step pickMenu(const QString &entry, QStringList *offered)
{
    return [entry, offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return false;
        offered->clear();
        QAction *target = nullptr;
        for (QAction *action : menu->actions()) {
            offered->append(action->text());
            if (action->text() == entry)
                target = action;
        }
        later([menu, target] {
            if (target)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
            else
                menu->close();
        });
        return true;
    };
}

