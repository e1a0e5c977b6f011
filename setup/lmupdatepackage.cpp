/*
 * Turns a downloaded update into a runnable program. A package name is taken from the download
 * address, and the archive and executable paths in the update folder are built from that name.
 * unpack verifies the detached signature before writing anything, writes the archive atomically,
 * then unzips the single executable and marks it runnable. Every failure is reported through the
 * optional error pointer.
 */
#include "setup/lmupdatepackage.h"

#include "core/lmpackagesignature.h"
#include "core/lmsystemhelpers.h"
#include "platform/processes.h"

#include <QFile>
#include <QSaveFile>

QString LMUpdatePackage::packageName(const QString &downloadUrl)
{
    // lastIndexOf returns -1 when there is no "/", so adding 1 takes the whole text. For example,
    // "x/y/lm_2.zip" gives "lm_2.zip" and the name "lm_2", while "a.b.zip" gives "a.b".
    const QString fileName = downloadUrl.mid(downloadUrl.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A file name that starts with its only dot yields an empty name: ".zip" has its dot at index
    // 0, so the name is refused.
    const QString name = dot < 0 ? fileName : fileName.left(dot);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200)
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return QString();
    }
    return name;
}

QString LMUpdatePackage::executablePath(const QString &updateDir, const QString &packageName)
{
    // No separator is inserted, so updateDir must already end with "/".
    return updateDir + packageName + QLatin1String(LMExecutableSuffix);
}

QString LMUpdatePackage::archivePath(const QString &updateDir, const QString &packageName)
{
    return executablePath(updateDir, packageName) + QStringLiteral(".zip");
}

bool LMUpdatePackage::unpack(const QString &downloadUrl, const QByteArray &archive, const QByteArray &signature,
                             const QString &updateDir, QString *executable, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString name = packageName(downloadUrl);
    if (name.isEmpty())
        return fail(QStringLiteral("the download address %1 names no package").arg(downloadUrl));
    QString why;
    if (archive.isEmpty())
        return fail(QStringLiteral("the package download is empty"));
    // Verification comes before any write, so a refused package never reaches the disk.
    if (!verifyPackageSignature(archive, signature, &why))
        return fail(QStringLiteral("the package is refused: %1").arg(why));

    const QString archiveFile = archivePath(updateDir, name);
    // QSaveFile writes to a temporary file and only replaces archiveFile on commit, so a failed
    // write leaves no partial archive at that path.
    QSaveFile file(archiveFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit())
        return fail(QStringLiteral("%1 could not be written").arg(archiveFile));

    const QString program = executablePath(updateDir, name);
    const int code = unzipOneFile(archiveFile, program);
    if (code != 0)
        return fail(QStringLiteral("%1 holds no %2 (%3)").arg(archiveFile, QFile(program).fileName()).arg(code));
    // Grants read and execute to everyone and write to the owner only (0755), so the unpacked
    // program can be started. The result of this call is not checked.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                       | QFileDevice::ExeOther);
    if (executable)
        *executable = program;
    return true;
}

QString LMUpdatePackage::startParameters(const QString &clientFolder)
{
    // For example, "/opt/lumo" gives -StartUpdate "/opt/lumo/".
    return QStringLiteral("-StartUpdate \"%1/\"").arg(clientFolder);
}
