#pragma once

#include <QByteArray>
#include <QString>

// A downloaded update package: a zip archive holding, at its top level, the new executable
// named after the package (package name + the platform's executable suffix).
class LMUpdatePackage final
{
public:
    // downloadUrl's file name (the text after its last "/") without its last extension;
    // empty when that is no usable file name ("", ".", "..", control characters).
    static QString packageName(const QString &downloadUrl);

    // updateDir + package name + suffix, and that + ".zip".
    static QString executablePath(const QString &updateDir, const QString &packageName);
    static QString archivePath(const QString &updateDir, const QString &packageName);

    // Checks the archive's signature, stores the archive and unpacks the executable from
    // it. On success *executable is the unpacked program; on failure *error says why and
    // nothing is run. A package whose signature does not check out is not even stored.
    static bool unpack(const QString &downloadUrl, const QByteArray &archive, const QByteArray &signature,
                       const QString &updateDir, QString *executable, QString *error);

    // The parameters the package is started with: "-StartUpdate" and the client's folder,
    // with a trailing "/", in double quotes.
    static QString startParameters(const QString &clientFolder);
};
