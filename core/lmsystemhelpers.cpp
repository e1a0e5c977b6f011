/*
 * Helpers for the rest of the client, none of which keep state. Version numbers are compared
 * through one 64-bit form. UTF-8 text is converted into caller-owned wide buffers. A single
 * archive entry is read into memory in bounded chunks, checked, and only then written out whole.
 * Credentials are masked in text before it reaches the debug output.
 */
#include "core/lmsystemhelpers.h"

#include "platform/sysinfo.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <minizip/unzip.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Entries larger than this are refused rather than read into memory.
constexpr qint64 MaxEntryBytes = qint64(1) << 30;

// Shared body of both utf8ToWide overloads. convert returns a standard string of the target
// character type, which is copied into the zeroed buffer. Example: "é" is 2 bytes, so size must be
// at least 3; one wide unit is written and the zeros after it end the text.
template<typename Char, typename Convert>
int convertInto(const char *utf8, Char *buffer, int size, Convert convert)
{
    if (!utf8 || !buffer || size <= 0)
        return -1;
    std::fill(buffer, buffer + size, Char(0));
    const size_t length = std::strlen(utf8);
    if (size_t(size) < length + 1)
        return -1;
    // A character never takes more wide units than UTF-8 bytes, so it fits.
    const auto wide = convert(QString::fromUtf8(utf8, qsizetype(length)));
    std::copy(wide.begin(), wide.end(), buffer);
    return 0;
}

// Deleter for the archive handle, so that every early return below closes the archive.
struct ArchiveCloser {
    void operator()(void *archive) const { unzClose(archive); }
};

} // namespace

qint64 comparableVersion(qint64 major, qint64 minor, qint64 build, qint64 revision)
{
    const QString text = QString::asprintf("%05lld%05lld%05lld%05lld", major, minor, build, revision);
    return text.toLongLong();
}

bool isFileVersionOlder(const QString &path, const QString &version)
{
    // Parts that are not numbers read as 0 through toInt below, so "1.x.0.0" compares as 1.0.0.0.
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const LMFileVersion file = getFileVersion(path).value_or(LMFileVersion());
    const qint64 fileForm = comparableVersion(file.major, file.minor, file.build, file.revision);
    const qint64 textForm = comparableVersion(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    return fileForm < textForm;
}

int utf8ToWide(const char *utf8, char16_t *buffer, int size)
{
    return convertInto(utf8, buffer, size, [](const QString &s) { return s.toStdU16String(); });
}

int utf8ToWide(const char *utf8, wchar_t *buffer, int size)
{
    return convertInto(utf8, buffer, size, [](const QString &s) { return s.toStdWString(); });
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

int readZipEntry(const QString &archivePath, const QByteArray &entryName, QByteArray *data, qint64 maxBytes)
{
    // The path is passed in the file system's 8-bit encoding. A null handle means the archive
    // could not be opened.
    std::unique_ptr<void, ArchiveCloser> archive(unzOpen64(QFile::encodeName(archivePath).constData()));
    if (!archive)
        return UNZ_ERRNO;
    // Case-sensitivity 2: ASCII letters compared without regard to case.
    int rc = unzLocateFile(archive.get(), entryName.constData(), 2);
    if (rc != UNZ_OK)
        return rc;
    rc = unzOpenCurrentFile(archive.get());
    if (rc != UNZ_OK)
        return rc;

    // A non-positive maxBytes means only the fixed ceiling applies; a larger maxBytes is lowered
    // to it.
    const qint64 cap = maxBytes > 0 ? qMin(maxBytes, MaxEntryBytes) : MaxEntryBytes;
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const int n = unzReadCurrentFile(archive.get(), chunk, sizeof chunk);
        // The size is checked before appending, so memory never grows past cap. An oversized entry
        // is reported as UNZ_BADZIPFILE, and read errors pass their own negative code through.
        if (n < 0 || bytes.size() + n > cap) {
            unzCloseCurrentFile(archive.get());
            return n < 0 ? n : UNZ_BADZIPFILE;
        }
        // A read of 0 bytes marks the end of the entry.
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    // Closing checks the entry's CRC: a damaged entry is never handed out.
    rc = unzCloseCurrentFile(archive.get());
    if (rc != UNZ_OK)
        return rc;
    *data = bytes;
    return UNZ_OK;
}

int unzipOneFile(const QString &archivePath, const QString &outputPath)
{
    // The entry name is what follows the last "/": "dir/a.dll" gives "a.dll". With no "/",
    // lastIndexOf gives -1, so the whole path is used.
    const QByteArray entryName = outputPath.mid(outputPath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    QByteArray data;
    const int rc = readZipEntry(archivePath, entryName, &data);
    if (rc != UNZ_OK)
        return rc;
    // QSaveFile writes to a temporary file and replaces outputPath only on commit, so a failed
    // write leaves any earlier file untouched.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return UNZ_ERRNO;
    return UNZ_OK;
}

QString maskCredentials(const QString &text)
{
    // Group 1 keeps the "?" or "&" and the key, and the value runs up to the next "&", "#" or
    // whitespace. Example: "?uid=5&token=abc#x" becomes "?uid=5&token=***#x". The static object
    // compiles the pattern once.
    static const QRegularExpression secret(QStringLiteral("([?&](?:token|password|pwd)=)[^&#\\s]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(secret, QStringLiteral("\\1***"));
    return masked;
}

void debugLog(const QString &text)
{
    // noquote prints the text without the quotes and escapes that qDebug adds to strings.
    qDebug().noquote() << maskCredentials(text);
}

void debugLog(int number)
{
    qDebug() << number;
}

void debugLog(qint64 number)
{
    qDebug() << number;
}

void debugLog(double number)
{
    qDebug() << number;
}
