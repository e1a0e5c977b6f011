#pragma once

#include <QString>

// The special folders the system asks for, over the XDG folders.
enum class LMSpecialFolder {
    AppData,   // $XDG_DATA_HOME (~/.local/share)
    Programs,  // $XDG_DATA_HOME/applications: the menu's entries
    Desktop,   // the XDG desktop folder (xdg-user-dirs, else ~/Desktop)
    Startup,   // $XDG_CONFIG_HOME/autostart
    Cache,     // $XDG_CACHE_HOME
};

// The folder's path followed by "/"; with a sub-folder name, that one folder is appended,
// created, and "/" follows again. Empty when the folder cannot be created.
QString specialFolderPath(LMSpecialFolder folder, const QString &subFolder = QString());

// Creates every missing folder along the path ("\" counts as "/"). False at the first
// folder that cannot be created.
bool createFolderPath(const QString &path);

// True when path does not resolve to an existing folder, or resolves to a file-system
// root, the home folder or a folder above it: never a program's own folder to delete.
bool isRootOrHomeFolder(const QString &path);

// Deletes the folder and everything in it: for good with permanent set, else into the
// desktop's trash. Refuses a filesystem root and the home folder. False when the folder
// does not exist or the deletion failed.
bool deleteFolder(const QString &path, bool permanent);

// Deletes everything inside the folder, keeping the folder itself and files named
// "desktop.ini" (any letter case); goes on after an item fails. False when the folder
// cannot be listed.
bool clearFolder(const QString &path);

// Makes a fresh folder that only this user may enter (mode 0700) in the system temporary
// folder, named prefix + random characters. Its path followed by "/", or empty.
QString createPrivateTempFolder(const QString &prefix);

// True when path names such a folder: directly in the system temporary folder, its name
// starting with prefix, a real folder (no link) owned by this user with mode 0700.
bool isPrivateTempFolder(const QString &path, const QString &prefix);

// Free bytes for this user on the file system that holds path (or, while path does not
// exist yet, its nearest existing parent); -1 when unknown.
qint64 freeSpaceBytes(const QString &path);
