#pragma once

#include <QSystemTrayIcon>

class QMenu;

// The single notification-area icon. It follows whichever of the registration (0), login
// (1) or hall (2) window is current, and its menu opens that window, the settings
// window, or quits.
class LMTray final : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit LMTray(QObject *parent = nullptr);
    ~LMTray() override;

    void setState(int state);
    int state() const { return m_nState; }

private slots:
    void slot_show();
    void slot_quit();
    void slot_setting();
    void slot_activated(QSystemTrayIcon::ActivationReason reason);

private:
    QMenu *m_pMenuShort = nullptr;
    QMenu *m_pMenuFull = nullptr;
    int m_nState = 1;
};
