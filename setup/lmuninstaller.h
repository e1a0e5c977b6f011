#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the uninstaller copy was started with: the three install options (non-zero means the
// installer made that shortcut) and the install folder, ending with "/".
struct LMUninstallArguments
{
    int bCreateShortcut = 0;
    int bQuickTaskBar = 0;
    int bAutoStart = 0;
    QString uninstallPath;
};

// Removes what the installer made, in its fixed order: ends running clients, removes the
// menu entries, the uninstall entry and the shortcuts the options name, and deletes the
// install folder. Runs on the calling (GUI) thread and reports its progress as it goes.
class LMUninstaller final : public QObject
{
    Q_OBJECT

public:
    explicit LMUninstaller(QObject *parent = nullptr);

    // Reads positions 1 to 4 of the process' argument list (program first), each with its
    // switch text removed; a value that is no number counts as 0.
    static LMUninstallArguments parseArguments(const QStringList &arguments);

    // The folder comes from the command line: it is only deleted when it plainly is an
    // install folder. It must exist, hold the client and the uninstaller as files, and be
    // neither a file-system root nor the home folder nor above it.
    static bool isPlausibleInstallFolder(const QString &folder);

    // False, with nothing removed, when the folder is not plausible.
    bool uninstall(const LMUninstallArguments &arguments);

signals:
    void progressChanged(float fraction);
};
