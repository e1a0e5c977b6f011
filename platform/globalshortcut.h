#pragma once

#include <QKeySequence>
#include <QObject>

// A system-wide key combination: activated() is emitted on the GUI thread whenever the
// combination is pressed, whichever program has the focus. NumLock and CapsLock states do
// not matter. One key with any of Ctrl, Alt, Shift and Meta; on X11 through key grabs.
class LMGlobalShortcut final : public QObject
{
    Q_OBJECT

public:
    explicit LMGlobalShortcut(QObject *parent = nullptr);
    explicit LMGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~LMGlobalShortcut() override;

    QKeySequence shortcut() const { return m_shortcut; }

    // Replaces the current combination. False, and no combination held, when the display
    // offers no global keys, the sequence is not one key with modifiers, or another
    // program (or another shortcut of this process) holds it already.
    bool setShortcut(const QKeySequence &shortcut);
    bool unsetShortcut();

    // A disabled shortcut keeps its combination but does not fire.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // False on a display without X11 (for example pure Wayland); said once on the log.
    static bool isAvailable();

signals:
    void activated();

private:
    QKeySequence m_shortcut;
    bool m_enabled = true;
    bool m_registered = false;
    quint32 m_grab = 0;   // the grabbed key code and modifier bits
};
