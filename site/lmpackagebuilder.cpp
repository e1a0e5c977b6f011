/*
 * Builds the zip packages offered for download, each with a signature from LMSiteCrypto.
 * seedSources creates the default plug-in sources, their clsid companions and the version file
 * under the data folder, but only where they are missing. pluginPackage and updatePackage both go
 * through cached: it reuses the zip and .sig under packages/ when they are newer than the source
 * and its companion and the stored signature still matches a fresh one. Otherwise it zips the
 * source again and writes both files. A mutex serialises cached, so two requests never build the
 * same file at once.
 */
#include "site/lmpackagebuilder.h"

#include "site/lmsitecrypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <minizip/zip.h>

namespace {
// A plug-in stand-in: a small script of our own that records that it ran. The version line
// is the file's version mark.
QByteArray pluginScript(const QString &name, const QString &version)
{
    return QStringLiteral("#!/bin/sh\n"
                          "# LMGameBox plug-in %1\n"
                          "# FileVersion: %2\n"
                          "dir=\"${XDG_DATA_HOME:-$HOME/.local/share}/lmgamebox/installed\"\n"
                          "mkdir -p \"$dir\" && echo \"$0 $*\" > \"$dir/%1\"\n")
            .arg(name, version.isEmpty() ? QStringLiteral("1.0.0.1") : version)
            .toUtf8();
}

// Missing parent folders are created first. QSaveFile replaces the file only when commit succeeds,
// and the execute bits are added after that.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    if (!f.commit())
        return false;
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                            | QFileDevice::ExeOther);
    return true;
}
}

LMPackageBuilder::LMPackageBuilder(const QString &dataDir)
    : m_dataDir(dataDir)
{
}

QString LMPackageBuilder::pluginSource(const QString &pluginName) const
{
    return m_dataDir + QStringLiteral("/plugins/") + pluginName;
}

QString LMPackageBuilder::updateSource() const
{
    return m_dataDir + QStringLiteral("/update/lmgamebox");
}

QString LMPackageBuilder::versionFile() const
{
    return m_dataDir + QStringLiteral("/update/version");
}

bool LMPackageBuilder::seedSources(const QString &clientVersion, QString *error)
{
    // Only entries with a clsid get a ".clsid" companion.
    struct { const char *name; const char *version; const char *clsid; } plugins[] = {
        {"flashplayer_install", "", nullptr},
        {"lmbrickaudio.ocx", "1.0.0.2", "{6C1A2F3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}"},
        {"lmmolehelper", "1.0.0.1", nullptr},
    };
    for (const auto &p : plugins) {
        const QString path = pluginSource(QString::fromLatin1(p.name));
        // An existing source is kept as it is, never overwritten.
        if (!QFile::exists(path)
                && !writeFile(path, pluginScript(QString::fromLatin1(p.name), QString::fromLatin1(p.version)), true)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        // A control names its class in "<name>.clsid", which its package carries beside it.
        const QString clsidPath = path + QStringLiteral(".clsid");
        if (p.clsid && !QFile::exists(clsidPath) && !writeFile(clsidPath, QByteArray(p.clsid) + '\n', false)) {
            *error = QStringLiteral("cannot write %1").arg(clsidPath);
            return false;
        }
    }
    // The offered version starts equal to the client's, so a fresh site offers no update.
    if (!QFile::exists(versionFile()) && !writeFile(versionFile(), clientVersion.toLatin1() + '\n', false)) {
        *error = QStringLiteral("cannot write %1").arg(versionFile());
        return false;
    }
    QDir().mkpath(m_dataDir + QStringLiteral("/packages"));
    return true;
}

// The version is part of the cache name, so each version gets its own files, e.g.
// "plugin-lmmolehelper-1.0.0.1.zip".
QByteArray LMPackageBuilder::pluginPackage(const QString &pluginName, const QString &version, QByteArray *signature)
{
    return cached(QStringLiteral("plugin-%1-%2.zip").arg(pluginName, version), pluginName, pluginSource(pluginName),
                  version, signature);
}

QByteArray LMPackageBuilder::updatePackage(const QString &packageName, QByteArray *signature)
{
    // The package's one entry is the new executable, named after the package (no suffix here).
    return cached(QStringLiteral("update-") + packageName + QStringLiteral(".zip"), packageName, updateSource(),
                  QString(), signature);
}

// Returns an empty array when the source is not a regular file, cannot be read or cannot be
// zipped; otherwise the archive, with its signature in *signature. The archive is returned whether
// or not writing the cache files succeeds.
QByteArray LMPackageBuilder::cached(const QString &cacheName, const QString &entryName, const QString &sourcePath,
                                    const QString &version, QByteArray *signature)
{
    QMutexLocker lock(&m_mutex);
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return {};
    const QString zipPath = m_dataDir + QStringLiteral("/packages/") + cacheName;
    const QString sigPath = zipPath + QStringLiteral(".sig");
    const QFileInfo zipInfo(zipPath);
    const QFileInfo companion(sourcePath + QStringLiteral(".clsid"));
    // Freshness goes by modification times. A zip without its .sig, or older than the source or an
    // existing clsid companion, is rebuilt.
    if (zipInfo.exists() && QFile::exists(sigPath) && zipInfo.lastModified() >= source.lastModified()
        && (!companion.exists() || zipInfo.lastModified() >= companion.lastModified())) {
        QFile zip(zipPath);
        QFile sig(sigPath);
        if (zip.open(QIODevice::ReadOnly) && sig.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = zip.readAll();
            *signature = sig.readAll();
            // A cache made with another key (a reset data folder) is rebuilt.
            if (*signature == LMSiteCrypto::sign(bytes))
                return bytes;
        }
    }
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The first entry keeps the source's execute bit. A ".version" entry follows only for
    // plug-ins, and a ".clsid" entry holds at most the companion's first 128 bytes.
    QList<Entry> entries{{entryName, in.readAll(), source.isExecutable()}};
    if (!version.isEmpty())
        entries.append({entryName + QStringLiteral(".version"), version.toLatin1() + '\n', false});
    if (QFile clsid(sourcePath + QStringLiteral(".clsid")); clsid.open(QIODevice::ReadOnly))
        entries.append({entryName + QStringLiteral(".clsid"), clsid.read(128), false});
    const QByteArray archive = zip(entries);
    if (archive.isEmpty())
        return {};
    *signature = LMSiteCrypto::sign(archive);
    writeFile(zipPath, archive, false);
    writeFile(sigPath, *signature, false);
    return archive;
}

// minizip writes to a file, so the archive is built in a temporary folder and read back.
// QTemporaryDir removes that folder when the function returns. Any failed step gives an empty
// result.
QByteArray LMPackageBuilder::zip(const QList<Entry> &entries)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return {};
    const QByteArray path = QFile::encodeName(tmp.filePath(QStringLiteral("p.zip")));
    zipFile zf = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return {};
    zip_fileinfo info = {};
    const QDateTime t = QDateTime::currentDateTime();
    info.tmz_date.tm_year = uInt(t.date().year());
    // minizip takes months from 0, while QDate counts from 1. All entries share this current local
    // time.
    info.tmz_date.tm_mon = uInt(t.date().month() - 1);
    info.tmz_date.tm_mday = uInt(t.date().day());
    info.tmz_date.tm_hour = uInt(t.time().hour());
    info.tmz_date.tm_min = uInt(t.time().minute());
    info.tmz_date.tm_sec = uInt(t.time().second());
    bool ok = true;
    for (const Entry &entry : entries) {
        // Unix mode in the high half of the external attributes ("made by" Unix below).
        info.external_fa = uLong(entry.executable ? 0100755 : 0100644) << 16;
        const QByteArray name = entry.name.toUtf8();
        // -MAX_WBITS writes raw deflate data, as zip expects. Flag bit 11 (1 << 11) marks entry
        // names as UTF-8, matching toUtf8 above.
        ok = ok && zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                           nullptr, 0, 3 << 8, 1 << 11, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, entry.content.constData(), unsigned(entry.content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose runs even after an entry failed, so the file is always closed.
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    if (!ok)
        return {};
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
