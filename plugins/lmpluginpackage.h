#pragma once

#include "plugins/lmplugin.h"

#include <QByteArray>
#include <QString>

class QObject;

// One plug-in's files in a plug-in folder and the steps that bring them in: the archive is
// downloaded with its detached signature and checked before anything is written, then
// unpacked (the file plugin_name and, when the archive holds them, its ".version" and
// ".clsid" companions), then registered or run as the use method says. Holds no widgets,
// so the Flash worker thread uses it too.
class LMPluginPackage final
{
public:
    enum Outcome { Ready, DownloadFailed, SignatureRefused, UnpackFailed };

    // A package or signature larger than these is refused.
    static constexpr qint64 MaxArchiveBytes = 64 * 1024 * 1024;
    static constexpr qint64 MaxSignatureBytes = 4096;

    // folder ends with "/".
    LMPluginPackage(const LMPlugin &plugin, const QString &folder);

    QString localFile() const { return m_folder + m_plugin.plugin_name; }
    QString archiveFile() const { return localFile() + QStringLiteral(".zip"); }

    // Downloads and checks the archive (the wait dialog over waitOwner when given), then
    // replaces the old files with it and unpacks. On DownloadFailed and SignatureRefused
    // nothing on disk has changed.
    Outcome fetch(QObject *waitOwner);
    // Why the last fetch failed, one line.
    QString errorString() const { return m_error; }

    // Registers the local file in the plug-in registry or starts it (not awaited) with
    // parameters, as the use method says. True when something was registered or started.
    bool install(const QString &parameters) const;
    // Starts the local file with parameters, not awaited; true when it started.
    bool run(const QString &parameters) const;

    // Shown with the installers the system runs.
    static QString silentParameters() { return QStringLiteral(" /sp- /VERYSILENT /norestart"); }

private:
    Outcome unpack(const QByteArray &archive);

    LMPlugin m_plugin;
    QString m_folder;
    QString m_error;
};
