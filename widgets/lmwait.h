#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QMovie;

// Small spinning wait indicator shown over a window while a blocking request runs.
class LMWait final : public QDialog
{
    Q_OBJECT

public:
    explicit LMWait(QWidget *parent = nullptr);

    // Centres the dialog over widget and starts the animation; the caller shows the dialog.
    void start(QWidget *widget);
    QMovie *movie() const { return m_pMovie; }

public slots:
    void stop();

private:
    QLabel *m_pLabel = nullptr;
    QMovie *m_pMovie = nullptr;
    QPointer<QWidget> m_pWidget;
};
