/*
 * Keeps one tray icon whose context menu and click action follow the current window state. The
 * constructor builds both menus and starts in the login state, and setState swaps the attached
 * menu. The slots turn each menu choice, or a single click, into a message posted to the window
 * handle for that state. takeTray reparents the icon to a new window and sets its state in one
 * step.
 */
#include "hall/lmtray.h"

#include "core/lmglobals.h"
#include "core/lmsystemhelpers.h"
#include "core/lmwindowmessages.h"
#include "platform/messages.h"

#include <QIcon>
#include <QMenu>

// Both menus are made without a parent, so the destructor deletes them itself.
LMTray::LMTray(QObject *parent)
    : QSystemTrayIcon(parent)
    , m_pMenuShort(new QMenu)
    , m_pMenuFull(new QMenu)
{
    m_pMenuShort->addAction(QStringLiteral("打开主面板"), this, &LMTray::slot_show);
    m_pMenuShort->addAction(QStringLiteral("退出"), this, &LMTray::slot_quit);
    m_pMenuFull->addAction(QStringLiteral("打开主面板"), this, &LMTray::slot_show);
    m_pMenuFull->addAction(QStringLiteral("设置"), this, &LMTray::slot_setting);
    m_pMenuFull->addAction(QStringLiteral("退出"), this, &LMTray::slot_quit);
    m_pMenuShort->setStyleSheet(g_menuStyleSheet);
    m_pMenuFull->setStyleSheet(g_menuStyleSheet);

    // No context menu is attached here; the first setState call attaches one.
    m_nState = LMTrayState::Login;
    setToolTip(QStringLiteral("游戏盒子"));
    setIcon(QIcon(QStringLiteral(":/pub/appico16")));
    connect(this, &QSystemTrayIcon::activated, this, &LMTray::slot_activated);
    LMTrayHost::install(this);
}

LMTray::~LMTray()
{
    LMTrayHost::uninstall(this);
    delete m_pMenuShort;
    delete m_pMenuFull;
}

void LMTray::setState(int state)
{
    m_nState = state;
    // Any other value is still stored, so slot_show then does nothing while the previous menu
    // stays attached.
    if (state == LMTrayState::Register || state == LMTrayState::Login)
        setContextMenu(m_pMenuShort);
    else if (state == LMTrayState::Hall)
        setContextMenu(m_pMenuFull);
}

void LMTray::takeTray(QObject *window, LMTrayState::State state)
{
    // Once reparented, the icon is a child of that window and is destroyed with it unless it is
    // taken again.
    setParent(window);
    setState(state);
}

void LMTray::slot_show()
{
    switch (m_nState) {
    case LMTrayState::Register:
        LMMessages::postMessage(g_hwndReg, LMWindowMessage::ShowRegister);
        break;
    case LMTrayState::Login:
        LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin);
        break;
    case LMTrayState::Hall:
        LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, 0, 0);
        break;
    default:
        break;
    }
}

void LMTray::slot_quit()
{
    // Hidden first, so the icon is gone before the hall receives the quit message.
    hide();
    LMMessages::postMessage(g_hwndHall, LMWindowMessage::QuitHall);
}

void LMTray::slot_setting()
{
    LMMessages::postMessage(g_hwndSetting, LMWindowMessage::ShowSetting);
}

void LMTray::slot_activated(QSystemTrayIcon::ActivationReason reason)
{
    debugLog(QStringLiteral("slot_activated"));
    // Only a single click (Trigger) opens the window; double clicks, middle clicks and context
    // requests do nothing here.
    if (reason == QSystemTrayIcon::Trigger)
        slot_show();
}
