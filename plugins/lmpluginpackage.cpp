#include "plugins/lmpluginpackage.h"

#include "core/lmpackagesignature.h"
#include "core/lmservice.h"
#include "core/lmsystemhelpers.h"
#include "platform/comservers.h"
#include "platform/processes.h"
#include "plugins/lmpluginrules.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Companions a plug-in file may carry: its version mark and its class id.
const char *const Companions[] = {".version", ".clsid"};

} // namespace

LMPluginPackage::LMPluginPackage(const LMPlugin &plugin, const QString &folder)
    : m_plugin(plugin), m_folder(folder)
{
}

LMPluginPackage::Outcome LMPluginPackage::fetch(QObject *waitOwner)
{
    m_error.clear();
    if (!isSafePluginName(m_plugin.plugin_name)) {
        m_error = QStringLiteral("unusable plug-in name");
        return DownloadFailed;
    }
    QString error;
    const QByteArray archive = blockingDownload(m_plugin.plugin_url, MaxArchiveBytes, waitOwner, &error);
    if (archive.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("empty download") : error;
        return DownloadFailed;
    }
    // An error page or service reply where the archive should be is a failed download.
    if (!archive.startsWith("PK\x03\x04") && !archive.startsWith("PK\x05\x06")) {
        m_error = QStringLiteral("not a zip archive");
        return DownloadFailed;
    }
    // A missing signature (404, network error) is a refusal like a wrong one.
    const QByteArray signature =
        blockingDownload(m_plugin.plugin_url + QStringLiteral(".sig"), MaxSignatureBytes, waitOwner, &error);
    if (!verifyPackageSignature(archive, signature, &m_error))
        return SignatureRefused;
    return unpack(archive);
}

LMPluginPackage::Outcome LMPluginPackage::unpack(const QByteArray &archive)
{
    QDir().mkpath(m_folder);
    const QString local = localFile();
    QFile::remove(local);
    QFile::remove(archiveFile());
    for (const char *suffix : Companions)
        QFile::remove(local + QLatin1String(suffix));

    QSaveFile out(archiveFile());
    if (!out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size() || !out.commit()) {
        m_error = QStringLiteral("cannot write %1").arg(archiveFile());
        return UnpackFailed;
    }
    const int rc = unzipOneFile(archiveFile(), local);
    if (rc != 0) {
        m_error = QStringLiteral("cannot unpack %1 (%2)").arg(m_plugin.plugin_name).arg(rc);
        return UnpackFailed;
    }
    // Companions are optional: a plug-in without a version or class has none.
    for (const char *suffix : Companions)
        unzipOneFile(archiveFile(), local + QLatin1String(suffix));
    // Installers are started, so the unpacked file must be executable.
    QFile::setPermissions(local, QFile::permissions(local) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return Ready;
}

bool LMPluginPackage::install(const QString &parameters) const
{
    switch (pluginUse(m_plugin.plugin_usemethod)) {
    case LMPluginUse::Register:
        return registerComServer(localFile(), true);
    case LMPluginUse::Run:
        return run(parameters);
    case LMPluginUse::Nothing:
        break;
    }
    return false;
}

bool LMPluginPackage::run(const QString &parameters) const
{
    return runElevated(localFile(), parameters, false);
}
