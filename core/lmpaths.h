#pragma once

#include <QString>

// The client's data folder under the XDG data home and the folders below it.
// Every folder is returned absolute, with a trailing "/".
class LMPaths final
{
public:
    static LMPaths &instance();

    // Set once at start-up ("lmgamebox").
    void setFolderName(const QString &name);
    QString folderName() const { return m_folderName; }

    QString dataDir() const;
    // Empty name: the "settings" folder itself; otherwise the user's folder below it.
    // With create false the path is only computed (nothing is made on disk).
    QString settingsDir(const QString &userName = QString(), bool create = true) const;
    QString updateDir() const;
    QString gamePluginsDir() const;
    QString boxPluginsDir() const;
    // The system temporary folder; not created.
    QString tempDir() const;

    // The folder name used for a user name below "settings". An ordinary name is used as
    // it stands; a name that is no valid single path component ("", ".", "..", one with
    // "/" or NUL, longer than a file name may be, starting with "%", or the name of a file
    // of the settings folder itself) becomes "%" + its percent-encoded UTF-8 form, or
    // "%#" + its SHA-256 in hex when that would still be too long. No mapped name can
    // equal an ordinary one, so two users never share a folder.
    static QString userFolderName(const QString &userName);

private:
    LMPaths();
    QString subDir(const QString &relative, bool create = true) const;

    QString m_folderName;
};
