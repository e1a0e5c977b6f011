#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a function once a window's first paint has reached the screen: work that can wait
// for the first window (the web part, start-up reports) goes after it.
class LMFirstPaint final : public QObject
{
    Q_OBJECT

public:
    static void whenPainted(QWidget *window, std::function<void()> done);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LMFirstPaint(std::function<void()> done, QObject *parent);

    std::function<void()> m_done;
};
