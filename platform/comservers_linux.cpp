/*
 * Emulates in-process server registration on the file-backed registry. A server's class id comes
 * from its .clsid file. Registering writes the server's absolute path under the class's
 * InprocServer32 key, and unregistering removes the whole class key. The checks compare the stored
 * path with the file's own absolute path, and the Flash lookups read the same key for a fixed
 * class id.
 */
#include "platform/comservers.h"

#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char FlashClsid[] = "{D27CDB6E-AE6D-11CF-96B8-444553540000}";

QString serverKey(const QString &clsid)
{
    return QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\%1\\InprocServer32").arg(clsid);
}

QString classKey(const QString &clsid)
{
    return QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\%1").arg(clsid);
}

} // namespace

bool comServerClsid(const QString &serverPath, QString *clsid)
{
    QFile file(serverPath + QStringLiteral(".clsid"));
    // The server file itself must exist, not only its .clsid file.
    if (!QFileInfo(serverPath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    // Only the first 128 bytes are read. Upper-casing makes ids that differ only in letter case
    // map to the same registry key.
    const QString text = QString::fromLatin1(file.read(128)).trimmed().toUpper();
    if (!form.match(text).hasMatch())
        return false;
    if (clsid)
        *clsid = text;
    return true;
}

bool registerComServer(const QString &serverPath, bool doRegister)
{
    QString clsid;
    if (!comServerClsid(serverPath, &clsid))
        return false;
    if (!doRegister)
        return deleteRegistryTree(classKey(clsid)) || !registryKeyExists(classKey(clsid));
    return writeRegistryValue(serverKey(clsid), QStringLiteral("Path"), QFileInfo(serverPath).absoluteFilePath());
}

bool isComServerRegistered(const QString &serverPath)
{
    QString clsid;
    if (!comServerClsid(serverPath, &clsid))
        return false;
    return readRegistryValue(serverKey(clsid), QStringLiteral("Path")).toString()
        == QFileInfo(serverPath).absoluteFilePath();
}

bool isFlashInstalled()
{
    return registryKeyExists(serverKey(QLatin1String(FlashClsid)));
}

QString flashControlPath()
{
    return readRegistryValue(serverKey(QLatin1String(FlashClsid)), QStringLiteral("Path")).toString();
}
