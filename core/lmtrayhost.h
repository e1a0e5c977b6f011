#pragma once

class QObject;

// Which top-level window the tray icon follows.
namespace LMTrayState {
enum State : int {
    Register = 0,
    Login = 1,
    Hall = 2,
};
}

// The tray icon as the windows see it, so that a window can take it over without knowing
// the class behind it. The icon installs itself when it is made and removes itself when
// it goes.
class LMTrayHost
{
public:
    virtual ~LMTrayHost() = default;

    // The window becomes the icon's parent and the icon's menu follows the state.
    virtual void takeTray(QObject *window, LMTrayState::State state) = 0;

    static void install(LMTrayHost *host);
    static void uninstall(LMTrayHost *host);
    // The installed icon, or null before start-up made one.
    static LMTrayHost *current();
};
