#pragma once

#include <QString>

// Shell links become desktop entries (".desktop" files, valid for desktop-file-validate):
// in the menu folder, on the desktop, or in the autostart folder (see folders.h).

// The desktop-entry file a link file name stands for: a ".lnk" suffix becomes ".desktop",
// any other name gets ".desktop" added unless it has it already.
QString shortcutFileName(const QString &linkFile);

// Writes the desktop entry for linkFile (through shortcutFileName), replacing an existing
// one: Name = the link's base name, Exec = the target, Path = workingFolder or else the
// target's folder, Icon = iconPath when given. True when the entry was written.
bool createShortcut(const QString &target, const QString &linkFile,
                    const QString &workingFolder = QString(), const QString &iconPath = QString());

// Desktops watch their entry folders themselves; kept for the callers' sake, does nothing.
void notifyShellChange(const QString &path);

enum class LMPinResult {
    Done,
    Failed,
    NotSupported,  // this desktop offers no way for a program to pin itself
};

// Pinning to a task bar has no freedesktop interface; both report NotSupported.
LMPinResult pinToTaskbar(const QString &path);
LMPinResult unpinFromTaskbar(const QString &path);
