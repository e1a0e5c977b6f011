/*
 * Maps Windows-style registry key paths onto INI files through QSettings. parseKeyPath splits a
 * path into a root name, which selects the file, and a "/"-joined group, which selects the place
 * inside it. Each call opens its root's file afresh through openRoot, creating the folder if
 * needed, so no state is kept between calls. Writes end with a sync and fail only on an access
 * error. The uninstall helpers build key paths under the uninstall prefix and read through the
 * same functions.
 */
#include "platform/registry.h"

#include "platform/sysinfo.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

const char *const Roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct RegistryKey {
    QString root;   // empty when the path names no known root
    QString group;  // the sub-key as a settings group, "/" between the parts
};

// The root is found by searching the path for each root name in order, as the system did;
// the sub-key is the text after the root name and one separator.
RegistryKey parseKeyPath(const QString &keyPath)
{
    // Example: "HKEY_LOCAL_MACHINE\SOFTWARE\\Vendor\" gives root "HKEY_LOCAL_MACHINE" and group
    // "SOFTWARE/Vendor"; empty parts are dropped. Text before the root name is ignored. The search
    // is case-sensitive, so "hkey_users\x" names no root and gives an empty root.
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const char *root : Roots) {
        const int at = path.indexOf(QLatin1String(root));
        if (at < 0)
            continue;
        QString sub = path.mid(at + int(qstrlen(root)));
        if (sub.startsWith(QLatin1Char('/')))
            sub.remove(0, 1);
        const QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return {QLatin1String(root), parts.join(QLatin1Char('/'))};
    }
    return {};
}

std::unique_ptr<QSettings> openRoot(const QString &root)
{
    // Each caller gets its own QSettings on a file such as ".../registry/HKEY_CURRENT_USER.ini".
    QDir().mkpath(registryFolder());
    return std::make_unique<QSettings>(registryFolder() + root + QStringLiteral(".ini"), QSettings::IniFormat);
}

// Qt reads lines it cannot parse as best it can and reports FormatError for them; only a
// file that could not be written is a failure of the write.
bool written(QSettings &settings)
{
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

bool keyExists(QSettings &settings, const QString &group)
{
    // An empty group is the root itself, which always exists.
    if (group.isEmpty())
        return true;
    // Example: for "A/B/C" the group "A/B" is entered and "C" is looked for among its child
    // groups.
    const int slash = group.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        settings.beginGroup(group.left(slash));
    const bool exists = settings.childGroups().contains(group.mid(slash + 1));
    if (slash >= 0)
        settings.endGroup();
    return exists;
}

} // namespace

QString registryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
         + QStringLiteral("/lmgamebox/registry/");
}

QString uninstallKeyPrefix()
{
    return isWow64() ? QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
                     : QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
}

QVariant readRegistryValue(const QString &keyPath, const QString &valueName, const QVariant &defaultValue)
{
    const RegistryKey key = parseKeyPath(keyPath);
    // An empty group reads from the top level of the root file.
    if (key.root.isEmpty() || valueName.isEmpty())
        return defaultValue;
    auto settings = openRoot(key.root);
    settings->beginGroup(key.group);
    return settings->value(valueName, defaultValue);
}

bool writeRegistryValue(const QString &keyPath, const QString &valueName, const QVariant &value)
{
    const RegistryKey key = parseKeyPath(keyPath);
    // An empty group is refused, so values are never written at a root's top level.
    if (key.root.isEmpty() || key.group.isEmpty() || valueName.isEmpty())
        return false;
    auto settings = openRoot(key.root);
    settings->beginGroup(key.group);
    settings->setValue(valueName, value);
    settings->endGroup();
    return written(*settings);
}

bool removeRegistryValue(const QString &keyPath, const QString &valueName)
{
    const RegistryKey key = parseKeyPath(keyPath);
    if (key.root.isEmpty() || key.group.isEmpty() || valueName.isEmpty())
        return false;
    auto settings = openRoot(key.root);
    settings->beginGroup(key.group);
    // Checked before removal so that the result reports whether the value existed; removing an
    // absent value still syncs and returns false.
    const bool had = settings->childKeys().contains(valueName);
    settings->remove(valueName);
    settings->endGroup();
    return written(*settings) && had;
}

bool registryKeyExists(const QString &keyPath)
{
    const RegistryKey key = parseKeyPath(keyPath);
    if (key.root.isEmpty())
        return false;
    auto settings = openRoot(key.root);
    return keyExists(*settings, key.group);
}

QStringList registrySubKeys(const QString &keyPath)
{
    const RegistryKey key = parseKeyPath(keyPath);
    if (key.root.isEmpty())
        return {};
    auto settings = openRoot(key.root);
    settings->beginGroup(key.group);
    // For an empty group this lists the top-level keys of the root file.
    return settings->childGroups();
}

bool deleteRegistryTree(const QString &keyPath)
{
    const RegistryKey key = parseKeyPath(keyPath);
    if (key.root.isEmpty() || key.group.isEmpty())
        return false;
    auto settings = openRoot(key.root);
    if (!keyExists(*settings, key.group))
        return false;
    // Removing the group from outside any group deletes it with all its sub-groups and values.
    settings->remove(key.group);
    return written(*settings);
}

void readUninstallEntry(const QString &keyName, QString *installLocation, QString *uninstallString)
{
    // The prefix ends with "\", so keyName is appended as one more part.
    const QString key = uninstallKeyPrefix() + keyName;
    if (installLocation)
        *installLocation = readRegistryValue(key, QStringLiteral("InstallLocation")).toString();
    if (uninstallString)
        *uninstallString = readRegistryValue(key, QStringLiteral("UninstallString")).toString();
}
