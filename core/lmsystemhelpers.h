#pragma once

#include <QString>

// Helpers of the system that need no operating-system service (those live in platform/).

// True when the file's version is strictly lower than version, a text of exactly four
// parts separated by "." (any other count: false). Both are compared in one comparable
// form: the four numbers each printed as "%05d", joined, read as a 64-bit integer. A file
// without a version counts as 0.0.0.0.
bool isFileVersionOlder(const QString &path, const QString &version);

// The comparable form of four version parts (also used by the new-version check).
qint64 comparableVersion(qint64 major, qint64 minor, qint64 build, qint64 revision);

// Clears the buffer (size characters), then converts the UTF-8 text into it when the buffer
// holds at least the text's byte length plus one. 0, or -1 for a missing argument or a text
// that does not fit (the buffer then stays empty). char16_t takes UTF-16 as the system's
// wide strings did; wchar_t is the platform's wide character.
int utf8ToWide(const char *utf8, char16_t *buffer, int size);
int utf8ToWide(const char *utf8, wchar_t *buffer, int size);

// MD5 of the text's UTF-8 bytes: 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);

// Reads the entry entryName of the archive (ASCII letters in any case) into data, checked
// against its CRC; maxBytes > 0 refuses larger entries. Codes as unzipOneFile's below.
int readZipEntry(const QString &archivePath, const QByteArray &entryName, QByteArray *data, qint64 maxBytes = 0);

// Unpacks the one entry of the archive whose whole name equals outputPath's file name (ASCII
// letters in any case), so it must lie at the archive's top level and nothing is written but
// outputPath. The entry is read whole and checked before outputPath is replaced: a broken
// archive leaves no partial file. 0 on success, else the archive library's negative code
// (-100 when there is no such entry, -1 when the archive or the output cannot be opened).
int unzipOneFile(const QString &archivePath, const QString &outputPath);

// The text with the values of "token", "password" and "pwd" query items (the sign-in
// credential of the hall's addresses) written as "***": for any output a person may read.
QString maskCredentials(const QString &text);

// One line to the debug output, credentials masked as above; there is no log file.
void debugLog(const QString &text);
void debugLog(int number);
void debugLog(qint64 number);
void debugLog(double number);
