#pragma once

#include <QObject>
#include <QString>

// The install options as the check boxes give them: 0 not ticked, 2 ticked.
struct LMInstallOptions
{
    int bCreateShortcut = 0;
    int bQuickTaskBar = 0;
    int bAutoStart = 0;
};

// The installation itself, in its fixed order: ends running clients, copies the executable
// into the install folder as client and uninstaller, writes the options file, the menu
// entries, the uninstall entry and the shortcuts the options name. Runs on the calling
// (GUI) thread and reports its progress as it goes.
class LMInstaller final : public QObject
{
    Q_OBJECT

public:
    explicit LMInstaller(QObject *parent = nullptr);

    // The executable to install; empty (the default) means the running one.
    void setSourceExecutable(const QString &path) { m_source = path; }
    // How many copy passes (10 ms apart) are tried before giving up.
    void setMaxCopyPasses(int passes) { m_maxCopyPasses = passes; }

    // folder ends with "/". False only when the executables could not be put in place; the
    // folder then holds nothing new, and no entry or shortcut was written.
    bool install(const QString &folder, const LMInstallOptions &options);

    // The uninstall entry's key.
    static QString uninstallKey();
    // The desktop-entry files of the client and the uninstaller in the menu sub-folder, on
    // the desktop and in the autostart folder (computed, nothing is created).
    static QString menuFolder();
    static QString menuClientEntry();
    static QString menuUninstallerEntry();
    static QString desktopEntry();
    static QString autostartEntry();

signals:
    void progressChanged(float fraction);

private:
    bool copyExecutables(const QString &folder);
    void writeOptions(const QString &folder, const LMInstallOptions &options);
    void writeUninstallEntry(const QString &folder);
    void createLinks(const QString &folder, const LMInstallOptions &options);

    QString m_source;
    int m_maxCopyPasses = 500;
};
