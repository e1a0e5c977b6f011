#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class LMGlobalShortcut;

// The user's eight hotkey kinds; the settings window lists them in this order and
// "hotkey.ini" keys them by number.
namespace LMHotkeyType {
enum Type : int {
    SmallHome = 1,   // open the alt-account list
    KeyPress = 2,    // none
    Clean = 3,       // none
    Split = 4,       // detach the current game
    Hide = 5,        // boss key: hide or show the whole client
    FullScreen = 6,  // current game page full screen on or off
    Refresh = 7,     // reload the current game page
    Switch = 8,      // show the next tab
    First = SmallHome,
    Last = Switch,
};
}

// One user-defined system-wide hotkey. Pressed, it reports its type; the hall acts on it.
class LMHotkey final : public QObject
{
    Q_OBJECT

public:
    LMHotkey(QObject *parent, int type);
    ~LMHotkey() override;

    // Registers the combination (portable text, e.g. "Ctrl+Alt+J"; empty: none) and
    // stores it under the type in the user's "hotkey.ini". Returns true.
    bool setKey(const QString &key);

    int type() const { return m_nType; }
    QString key() const { return m_strKey; }
    QString user() const { return m_strUser; }
    // Whether the system gave the combination to this hotkey (another program may hold it).
    bool isRegistered() const;

    // The hotkeys of the process by type, filled once by loadHotkeys.
    static QMap<int, LMHotkey *> s_hotkeys;

    // Reads the user's "hotkey.ini" into s_hotkeys and registers the combinations, then
    // adds a hotkey without combination for every missing type 1 to 8. Does nothing once
    // the process has hotkeys.
    static void loadHotkeys(const QString &userName);
    // Forgets the loaded hotkeys and releases their combinations; the next loadHotkeys
    // reads a file again.
    static void unloadHotkeys();
    // The user's "hotkey.ini".
    static QString iniPath(const QString &userName);

signals:
    void activated(int ntype);

public slots:
    void slot_shortcut_activated();

private:
    void registerKey();

    int m_nType = 0;
    LMGlobalShortcut *m_pShortcut = nullptr;
    QString m_strKey;
    QString m_strUser;
};
