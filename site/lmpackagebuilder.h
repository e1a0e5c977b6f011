#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// Builds the zip packages the client downloads from source files in the data folder and
// signs each one (Ed25519, detached, raw 64 bytes beside it as "<package>.sig").
//
// Sources: "<data>/plugins/<plugin_name>" for plug-ins, "<data>/update/lmgamebox" for the
// update package with the version in "<data>/update/version". Built packages are cached in
// "<data>/packages/" and rebuilt when their source is newer.
class LMPackageBuilder final
{
public:
    explicit LMPackageBuilder(const QString &dataDir);

    // Writes the default plug-in sources and update version unless they exist.
    bool seedSources(const QString &clientVersion, QString *error);

    // A plug-in's archive: the entry "<plugin_name>" and, when the plug-in has a version, the
    // text entry "<plugin_name>.version" with it (the version mark a file carries here), and
    // "<plugin_name>.clsid" when the source has that companion (a control's class id).
    QByteArray pluginPackage(const QString &pluginName, const QString &version, QByteArray *signature);
    // The update's archive: the one entry "<package name>", the new executable.
    QByteArray updatePackage(const QString &packageName, QByteArray *signature);

    QString pluginSource(const QString &pluginName) const;
    QString updateSource() const;
    QString versionFile() const;

    struct Entry
    {
        QString name;
        QByteArray content;
        bool executable = false;
    };
    static QByteArray zip(const QList<Entry> &entries);

private:
    QByteArray cached(const QString &cacheName, const QString &entryName, const QString &sourcePath,
                      const QString &version, QByteArray *signature);

    QString m_dataDir;
    QMutex m_mutex;     // one build at a time
};
