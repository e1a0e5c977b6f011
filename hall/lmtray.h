#pragma once

#include "core/lmtrayhost.h"

#include <QSystemTrayIcon>

class QMenu;

// The single notification-area icon. It follows whichever of the registration, login or
// hall window is current, and its menu opens that window, the settings window, or quits.
class LMTray final : public QSystemTrayIcon, public LMTrayHost
{
    Q_OBJECT

public:
    explicit LMTray(QObject *parent = nullptr);
    ~LMTray() override;

    // Registration and login: the short menu; hall: the full menu; other values change no menu.
    void setState(int state);
    LMTrayState::State state() const { return LMTrayState::State(m_nState); }

    void takeTray(QObject *window, LMTrayState::State state) override;

private slots:
    void slot_show();
    void slot_quit();
    void slot_setting();
    void slot_activated(QSystemTrayIcon::ActivationReason reason);

private:
    QMenu *m_pMenuShort = nullptr;
    QMenu *m_pMenuFull = nullptr;
    int m_nState = LMTrayState::Login;
};
