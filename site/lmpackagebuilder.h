#pragma once

#include <QByteArray>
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

    // The archive holding one entry "entryName" with the bytes of "sourcePath"; empty on failure.
    QByteArray pluginPackage(const QString &pluginName, QByteArray *signature);
    QByteArray updatePackage(const QString &packageName, QByteArray *signature);

    QString pluginSource(const QString &pluginName) const;
    QString updateSource() const;
    QString versionFile() const;

    static QByteArray zipOneFile(const QString &entryName, const QByteArray &content, bool executable);

private:
    QByteArray cached(const QString &cacheName, const QString &entryName, const QString &sourcePath,
                      QByteArray *signature);

    QString m_dataDir;
    QMutex m_mutex;     // one build at a time
};
