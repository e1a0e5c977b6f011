#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A small registry kept in files: one INI file per root key ("HKEY_LOCAL_MACHINE.ini", ...)
// in the "registry" folder of the user's data folder ($XDG_DATA_HOME/lmgamebox/registry/).
// Key paths keep their Windows form, "HKEY_LOCAL_MACHINE\SOFTWARE\...\Key" ("\" or "/"
// between the parts); value names are those of the system. Names are case-sensitive here.

// The folder holding the root files, ending with "/".
QString registryFolder();

// The uninstall key folder the entries of installed programs live under, ending with "\".
QString uninstallKeyPrefix();

QVariant readRegistryValue(const QString &keyPath, const QString &valueName,
                           const QVariant &defaultValue = QVariant());
bool writeRegistryValue(const QString &keyPath, const QString &valueName, const QVariant &value);
bool removeRegistryValue(const QString &keyPath, const QString &valueName);
bool registryKeyExists(const QString &keyPath);
QStringList registrySubKeys(const QString &keyPath);

// Deletes the key with all its sub-keys and values. False when the path names no known
// root or the key does not exist.
bool deleteRegistryTree(const QString &keyPath);

// Reads "InstallLocation" and "UninstallString" of the uninstall entry keyName; absent
// values give empty strings.
void readUninstallEntry(const QString &keyName, QString *installLocation, QString *uninstallString);
