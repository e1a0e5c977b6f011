/*
 * Tests the helpers in core/lmsystemhelpers: four-part version comparison via .version side files,
 * the packed comparable version, UTF-8 to wide conversion with a byte-count size rule, MD5 hex
 * digests, extracting or reading one zip entry, and masking of credentials in debug log lines.
 * initTestCase builds one archive with minizip. It holds a large payload, a nested entry and an
 * entry whose name climbs out of its folder. The unzip tests reuse that archive and damage copies
 * of it. Log masking is checked by swapping in a message handler that records each line.
 */
#include "core/lmsystemhelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <minizip/zip.h>

// Writes a real zip archive with minizip; entries are (name, data) pairs, deflated.
static bool writeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // zipOpen64 returns null when the archive cannot be created, and the function then returns
    // false.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto &entry : entries) {
        zip_fileinfo info = {};
        // Each step runs only while ok is still true, so after the first failure nothing more is
        // written to the archive.
        ok = ok && zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, entry.second.constData(), unsigned(entry.second.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose is evaluated first, so the archive is always closed, and success needs both the
    // close and every entry to succeed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A missing or unreadable file yields an empty array.
static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when every byte is written; opening WriteOnly drops any old content.
static bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

class TestSystemHelpers final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionOlder_data();
    void versionOlder();
    void versionOfFileWithoutVersion();
    void comparableForm();
    void utf8ToWideSizeRule_data();
    void utf8ToWideSizeRule();
    void utf8ToWideMissingArguments();
    void md5Hex_data();
    void md5Hex();
    void unzip_data();
    void unzip();
    void unzipDamagedArchiveKeepsOldFile_data();
    void unzipDamagedArchiveKeepsOldFile();
    void readEntryInMemory_data();
    void readEntryInMemory();
    void debugLogMasksCredentials_data();
    void debugLogMasksCredentials();

private:
    // m_archive and m_payload are built once in initTestCase and shared by the unzip and
    // readZipEntry tests.
    QTemporaryDir m_dir;
    QString m_archive;
    QByteArray m_payload;
};

void TestSystemHelpers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Big enough that a truncated copy loses real deflated data.
    for (int i = 0; i < 4000; ++i)
        m_payload += QByteArray::number(i * 7919) + ' ';
    m_archive = m_dir.filePath("plugins.zip");
    QVERIFY(writeZip(m_archive, {{"Plugin.OCX", m_payload},
                                 {"sub/other.dll", "nested"},
                                 {"../evil.txt", "outside"},
                                 {"readme.txt", "hello"}}));
}

// isFileVersionOlder returns true when the given version is higher than the file's. Text without
// exactly four parts, or with non-numeric parts, never counts as higher. Empty parts count as 0,
// so "2..0.0" is 2.0.0.0.
void TestSystemHelpers::versionOlder_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("older");

    // The file carries 1.2.3.4.
    QTest::newRow("same") << "1.2.3.4" << false;
    QTest::newRow("revision higher") << "1.2.3.5" << true;
    QTest::newRow("revision lower") << "1.2.3.3" << false;
    QTest::newRow("major higher") << "2.0.0.0" << true;
    QTest::newRow("numeric, not text order") << "1.10.0.0" << true;
    QTest::newRow("leading zeros") << "01.02.03.05" << true;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("three parts, much higher") << "9.9.9" << false;
    QTest::newRow("five parts") << "9.2.3.4.5" << false;
    QTest::newRow("empty part counts as 0") << "1..3.4" << false;
    QTest::newRow("empty part, higher") << "2..0.0" << true;
    QTest::newRow("empty text") << "" << false;
    QTest::newRow("not numbers") << "a.b.c.d" << false;
}

void TestSystemHelpers::versionOlder()
{
    QFETCH(QString, version);
    QFETCH(bool, older);
    const QString file = m_dir.filePath("versioned.so");
    QVERIFY(writeFile(file, "binary"));
    QVERIFY(writeFile(file + ".version", "1.2.3.4\n"));
    QCOMPARE(isFileVersionOlder(file, version), older);
}

void TestSystemHelpers::versionOfFileWithoutVersion()
{
    const QString file = m_dir.filePath("plain.so");
    QVERIFY(writeFile(file, "binary"));
    QVERIFY(isFileVersionOlder(file, "0.0.0.1"));
    QVERIFY(!isFileVersionOlder(file, "0.0.0.0"));
    QVERIFY(isFileVersionOlder(m_dir.filePath("missing.so"), "1.0.0.0"));
}

// comparableVersion gives each lower part five decimal digits: 1,2,3,4 packs to 1·10^15 + 2·10^10
// + 3·10^5 + 4 = 1000020000300004. Parts up to 99999 therefore never carry into the next part.
void TestSystemHelpers::comparableForm()
{
    QCOMPARE(comparableVersion(1, 2, 3, 4), Q_INT64_C(1000020000300004));
    QCOMPARE(comparableVersion(0, 0, 0, 0), Q_INT64_C(0));
    QVERIFY(comparableVersion(1, 0, 0, 0) > comparableVersion(0, 99999, 99999, 99999));
}

// The buffer must have more units than the text has UTF-8 bytes: 255 bytes fit in 256 units, while
// 256 bytes do not. A size of zero always fails.
void TestSystemHelpers::utf8ToWideSizeRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");

    QTest::newRow("255 bytes in 256") << QByteArray(255, 'a') << 256 << 0;
    QTest::newRow("256 bytes in 256") << QByteArray(256, 'a') << 256 << -1;
    QTest::newRow("empty in 1") << QByteArray() << 1 << 0;
    // The rule counts bytes, not characters: six bytes of two characters need seven.
    QTest::newRow("CJK fits") << QByteArray("中文") << 7 << 0;
    QTest::newRow("CJK by bytes") << QByteArray("中文") << 6 << -1;
    QTest::newRow("zero size") << QByteArray("a") << 0 << -1;
}

// On success the converted text is followed by zeros up to the end of the buffer. On failure the
// whole buffer is zeroed, so it reads as empty.
void TestSystemHelpers::utf8ToWideSizeRule()
{
    QFETCH(QByteArray, text);
    QFETCH(int, size);
    QFETCH(int, result);

    // At least one element, so data() points to real storage even when size is 0.
    std::vector<char16_t> buffer(size_t(qMax(size, 1)), u'x');
    QCOMPARE(utf8ToWide(text.constData(), buffer.data(), size), result);
    if (size == 0)
        return;   // nothing of the buffer is the callee's to touch
    const QString expected = result == 0 ? QString::fromUtf8(text) : QString();
    QCOMPARE(QString::fromUtf16(buffer.data()), expected);
    for (int i = expected.size(); i < size; ++i)
        QCOMPARE(int(buffer[size_t(i)]), 0);

    // The same rule and the same output hold for a wchar_t buffer.
    std::vector<wchar_t> wide(size_t(qMax(size, 1)), L'x');
    QCOMPARE(utf8ToWide(text.constData(), wide.data(), size), result);
    QCOMPARE(QString::fromWCharArray(wide.data()), expected);
}

// A null source or a null buffer returns -1.
void TestSystemHelpers::utf8ToWideMissingArguments()
{
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    QCOMPARE(utf8ToWide(nullptr, buffer, 4), -1);
    QCOMPARE(utf8ToWide("a", static_cast<char16_t *>(nullptr), 4), -1);
}

void TestSystemHelpers::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("UTF-8 bytes") << "中文" << "a7bac2239fcdcb3a067903d8077c4a07";
}

// The digest covers the UTF-8 bytes of the text and is written as lower-case hex.
void TestSystemHelpers::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(::md5Hex(text), digest);
}

// unzipOneFile looks for an entry named like the output file's name among top-level entries only,
// ignoring case. It returns 0 on success, -100 when nothing matches and -102 when the name is too
// long. An empty content column means the result is compared with m_payload.
void TestSystemHelpers::unzip_data()
{
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("top-level entry") << "readme.txt" << 0 << QByteArray("hello");
    QTest::newRow("name in other case") << "plugin.ocx" << 0 << QByteArray();
    QTest::newRow("absent") << "missing.dll" << -100 << QByteArray();
    QTest::newRow("nested entry is not looked up") << "other.dll" << -100 << QByteArray();
    QTest::newRow("entry climbing out is not matched") << "evil.txt" << -100 << QByteArray();
    QTest::newRow("name too long") << QString(300, 'a') << -102 << QByteArray();
}

void TestSystemHelpers::unzip()
{
    QFETCH(QString, outputName);
    QFETCH(int, result);
    QFETCH(QByteArray, content);

    QTemporaryDir out;
    const QString output = out.filePath(outputName);
    QCOMPARE(unzipOneFile(m_archive, output), result);
    if (result == 0)
        QCOMPARE(readFile(output), content.isEmpty() ? m_payload : content);
    else
        QVERIFY(!QFile::exists(output));
    // Nothing but the output file is ever written.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             result == 0 ? 1 : 0);
    // No extraction ever writes the climbing entry into m_dir, the archive's folder.
    QVERIFY(!QFile::exists(m_dir.filePath("evil.txt")));
}

void TestSystemHelpers::unzipDamagedArchiveKeepsOldFile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("corrupt data") << "flip";
    QTest::newRow("not an archive") << "garbage";
    QTest::newRow("archive missing") << "missing";
}

// Whatever the damage, unzipOneFile returns a negative code and the existing output keeps its old
// content. Only the archive file and the output are left in the folder.
void TestSystemHelpers::unzipDamagedArchiveKeepsOldFile()
{
    QFETCH(QString, damage);
    QTemporaryDir work;
    const QString archive = work.filePath("broken.zip");
    QByteArray bytes = readFile(m_archive);
    // The first entry's deflated data starts after its 30-byte header and its name.
    const int dataStart = 30 + int(qstrlen("Plugin.OCX"));
    if (damage == "truncate")
        bytes.truncate(dataStart + 200);
    else if (damage == "flip")
        for (int i = dataStart + 100; i < dataStart + 140; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
    else if (damage == "garbage")
        bytes = QByteArray(4096, 'z');
    if (damage != "missing")
        QVERIFY(writeFile(archive, bytes));

    const QString output = work.filePath("plugin.ocx");
    QVERIFY(writeFile(output, "old version"));
    QVERIFY(unzipOneFile(archive, output) < 0);
    QCOMPARE(readFile(output), QByteArray("old version"));
    const QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    // The missing case never writes the archive, so only the output file remains.
    QCOMPARE(left.size(), damage == "missing" ? 1 : 2);
}

// A maxBytes of 0 means no cap, and negative values are turned into payload-relative caps below.
// Reading past the cap returns -103, a missing entry returns -100, and entry names match
// regardless of case.
void TestSystemHelpers::readEntryInMemory_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("result");
    QTest::newRow("whole") << QByteArray("Plugin.OCX") << qint64(0) << 0;
    QTest::newRow("exactly the cap") << QByteArray("plugin.ocx") << qint64(-1) << 0;
    QTest::newRow("one byte over the cap") << QByteArray("Plugin.OCX") << qint64(-2) << -103;
    QTest::newRow("absent") << QByteArray("nothere.js") << qint64(0) << -100;
}

void TestSystemHelpers::readEntryInMemory()
{
    QFETCH(QByteArray, entry);
    QFETCH(qint64, maxBytes);
    QFETCH(int, result);
    // -1: the payload's size, -2: one byte less.
    if (maxBytes < 0)
        maxBytes = m_payload.size() + maxBytes + 1;
    QByteArray data("untouched");
    QCOMPARE(readZipEntry(m_archive, entry, &data, maxBytes), result);
    // When reading fails, the output array keeps its earlier content.
    QCOMPARE(data, result == 0 ? m_payload : QByteArray("untouched"));
}

namespace {

// A message handler is a plain function with no context, so the lines it catches are gathered in
// this file-level list.
QStringList g_logged;

void catchLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

} // namespace

void TestSystemHelpers::debugLogMasksCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    const QString site = QStringLiteral("http://127.0.0.1:8765/app/box_client/index.html");
    QTest::newRow("hall pane") << site + "?uid=7&token=3f9a0c" << site + "?uid=7&token=***";
    QTest::newRow("game address") << QStringLiteral("http://g/x?jump_to=box&uid=7&token=abc&server=2#top")
                                  << QStringLiteral("http://g/x?jump_to=box&uid=7&token=***&server=2#top");
    QTest::newRow("any case, password too") << QStringLiteral("/login?user=a&PassWord=secret&Token=t")
                                            << QStringLiteral("/login?user=a&PassWord=***&Token=***");
    QTest::newRow("empty value") << QStringLiteral("/a?token=&b=1") << QStringLiteral("/a?token=***&b=1");
    QTest::newRow("no query item") << QStringLiteral("token refreshed") << QStringLiteral("token refreshed");
    QTest::newRow("longer name") << QStringLiteral("/a?mytoken=1&tokens=2") << QStringLiteral("/a?mytoken=1&tokens=2");
}

// The previous handler is restored right after the call. Exactly one line, carrying the masked
// text, must have been logged.
void TestSystemHelpers::debugLogMasksCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchLine);
    debugLog(text);
    qInstallMessageHandler(previous);
    QCOMPARE(g_logged, QStringList{written});
}

QTEST_GUILESS_MAIN(TestSystemHelpers)
#include "tst_systemhelpers.moc"
