/*
 * Tests verifyPackageSignature against Ed25519 signatures made with LMTestKeyPair. They also check
 * how packageSigningKey picks a key, either from the override set by setPackageSigningKey or from
 * the environment variable, given as hex or as a key file path. The last group checks that
 * blockingDownload refuses bodies over the cap, error statuses, hung servers and addresses that
 * are not http(s). init and cleanup clear both key sources so no test sees another's key, and
 * cleanup puts the blocking timeout back to 30 s.
 */
#include "core/lmpackagesignature.h"
#include "core/lmservice.h"
#include "localhttpserver.h"
#include "tests/common/lmtestsigning.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Flips the lowest bit of one byte; the array is taken by value, so the caller's copy stays
// intact.
QByteArray flipped(QByteArray bytes, int index)
{
    bytes[index] = char(bytes.at(index) ^ 0x01);
    return bytes;
}

} // namespace

class TestPackageSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void verifiesOnlyTheSignedBytes_data();
    void verifiesOnlyTheSignedBytes();
    void keySetting_data();
    void keySetting();
    void overrideWinsOverSetting();

    void downloadIsBounded_data();
    void downloadIsBounded();
    void downloadTimesOut();

private:
    // One key pair per test object, so the data rows and the test bodies sign with the same keys.
    LMTestKeyPair m_keys;
    QByteArray m_package;
};

void TestPackageSignature::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    // Repeated 40 times so that flipping byte 100 later lands inside the package.
    m_package = QByteArray("PK\x03\x04 a package of some bytes", 30).repeated(40);
}

void TestPackageSignature::init()
{
    // Without this reset, an override from an earlier row would outlive its test function.
    setPackageSigningKey(QByteArray());
    qunsetenv(LMSigningKeyVariable);
}

void TestPackageSignature::cleanup()
{
    setPackageSigningKey(QByteArray());
    qunsetenv(LMSigningKeyVariable);
    setBlockingGetTimeout(30000);
}

void TestPackageSignature::verifiesOnlyTheSignedBytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");

    // Signed once here; the "other key" row uses a separately generated pair whose public key must
    // not verify it.
    const QByteArray good = m_keys.sign(m_package);
    const LMTestKeyPair other;
    QTest::newRow("signed") << m_package << good << m_keys.publicKey << true << QString();
    QTest::newRow("empty package signed") << QByteArray() << m_keys.sign(QByteArray())
                                          << m_keys.publicKey << true << QString();
    QTest::newRow("package byte changed") << flipped(m_package, 100) << good << m_keys.publicKey << false
                                          << QStringLiteral("安装包签名无效");
    QTest::newRow("package cut short") << m_package.left(m_package.size() - 1) << good << m_keys.publicKey
                                       << false << QStringLiteral("安装包签名无效");
    QTest::newRow("signature byte changed") << m_package << flipped(good, 10) << m_keys.publicKey << false
                                            << QStringLiteral("安装包签名无效");
    QTest::newRow("other key") << m_package << good << other.publicKey << false << QStringLiteral("安装包签名无效");
    // Each kind of failure has its own error text (missing, malformed, bad key, mismatch), and
    // each row compares the exact text.
    QTest::newRow("no signature") << m_package << QByteArray() << m_keys.publicKey << false
                                  << QStringLiteral("安装包缺少签名");
    // 63 bytes is one short of the 64-byte Ed25519 signature. The hex row is 128 bytes, so both
    // are format errors rather than mismatches.
    QTest::newRow("signature too short") << m_package << good.left(63) << m_keys.publicKey << false
                                         << QStringLiteral("安装包签名格式错误");
    QTest::newRow("signature as hex") << m_package << good.toHex() << m_keys.publicKey << false
                                      << QStringLiteral("安装包签名格式错误");
    // 31 bytes, one short of the 32-byte public key.
    QTest::newRow("key of wrong size") << m_package << good << m_keys.publicKey.left(31) << false
                                       << QStringLiteral("签名公钥无效");
}

void TestPackageSignature::verifiesOnlyTheSignedBytes()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, publicKey);
    QFETCH(bool, valid);
    QFETCH(QString, error);
    QString why;
    QCOMPARE(verifyPackageSignature(data, signature, publicKey, &why), valid);
    QCOMPARE(why, error);
    // The same through the key setting.
    setPackageSigningKey(publicKey);
    why.clear();
    QCOMPARE(verifyPackageSignature(data, signature, &why), valid);
    QCOMPARE(why, error);
}

void TestPackageSignature::keySetting_data()
{
    QTest::addColumn<QString>("setting");     // %KEYFILE% is replaced by a file holding fileText
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<bool>("hasKey");

    const QByteArray hex = m_keys.publicKey.toHex();
    QTest::newRow("hex") << QString::fromLatin1(hex) << QByteArray() << true;
    QTest::newRow("hex upper case, spaces") << QStringLiteral("  %1 ").arg(QString::fromLatin1(hex.toUpper()))
                                            << QByteArray() << true;
    // A key file holding the hex text and a newline, as in the site's own file.
    QTest::newRow("key file as the site writes it") << QStringLiteral("%KEYFILE%") << hex + '\n' << true;
    QTest::newRow("key file with garbage") << QStringLiteral("%KEYFILE%") << QByteArray("not a key\n") << false;
    // 62 hex digits decode to 31 bytes, too short for a key.
    QTest::newRow("key file too short") << QStringLiteral("%KEYFILE%") << hex.left(62) << false;
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/sign_ed25519.pub") << QByteArray() << false;
    // 66 hex digits decode to 33 bytes and are rejected.
    QTest::newRow("hex too long") << QString::fromLatin1(hex + "00") << QByteArray() << false;
    QTest::newRow("unset: local site default absent") << QString() << QByteArray() << false;
}

void TestPackageSignature::keySetting()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, fileText);
    QFETCH(bool, hasKey);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (setting == QLatin1String("%KEYFILE%")) {
        setting = dir.filePath(QStringLiteral("sign_ed25519.pub"));
        QFile file(setting);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText);
    }
    // isNull, not isEmpty: only the null "unset" row leaves the variable absent.
    if (!setting.isNull())
        qputenv(LMSigningKeyVariable, setting.toUtf8());
    QString error;
    const QByteArray key = packageSigningKey(&error);
    QCOMPARE(key.isEmpty(), !hasKey);
    if (hasKey) {
        QCOMPARE(key, m_keys.publicKey);
        QVERIFY(verifyPackageSignature(m_package, m_keys.sign(m_package), &error));
    } else {
        // Without a key, verification must fail with the very text packageSigningKey reported.
        QVERIFY(!error.isEmpty());
        // Without a key nothing passes, not even a well-signed package.
        QString why;
        QVERIFY(!verifyPackageSignature(m_package, m_keys.sign(m_package), &why));
        QCOMPARE(why, error);
    }
}

void TestPackageSignature::overrideWinsOverSetting()
{
    const LMTestKeyPair other;
    qputenv(LMSigningKeyVariable, other.publicKey.toHex());
    // The override beats the environment; clearing it (next lines) falls back to the variable's
    // key.
    setPackageSigningKey(m_keys.publicKey);
    QCOMPARE(packageSigningKey(), m_keys.publicKey);
    setPackageSigningKey(QByteArray());
    QCOMPARE(packageSigningKey(), other.publicKey);
}

void TestPackageSignature::downloadIsBounded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("within the cap") << 200 << 1000 << qint64(4096) << true;
    // A body of exactly the cap is delivered and one byte more is refused, so the limit is
    // inclusive.
    QTest::newRow("exactly the cap") << 200 << 4096 << qint64(4096) << true;
    QTest::newRow("one byte over") << 200 << 4097 << qint64(4096) << false;
    QTest::newRow("far over") << 200 << 3 * 1024 * 1024 << qint64(64 * 1024) << false;
    // Error statuses yield an empty result with an error even when the body is small.
    QTest::newRow("not found") << 404 << 100 << qint64(4096) << false;
    QTest::newRow("server error") << 500 << 100 << qint64(4096) << false;
}

void TestPackageSignature::downloadIsBounded()
{
    QFETCH(int, status);
    QFETCH(int, bodyBytes);
    QFETCH(qint64, cap);
    QFETCH(bool, delivered);
    LocalHttpServer server;
    QVERIFY(server.start());
    const QByteArray body(bodyBytes, 'x');
    server.setReply("/p.zip", status, body);
    QString error;
    const QByteArray got = blockingDownload(server.base() + QStringLiteral("/p.zip"), cap, nullptr, &error);
    // On any failure the result is empty, never a partial body.
    QCOMPARE(got, delivered ? body : QByteArray());
    QCOMPARE(error.isEmpty(), delivered);
}

void TestPackageSignature::downloadTimesOut()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    LocalHttpServer::Reply hang;
    hang.hang = true;
    server.setReply("/p.zip", hang);
    // A 1.5 s timeout makes the hung reply fail quickly; cleanup restores 30 s.
    setBlockingGetTimeout(1500);
    QString error;
    QVERIFY(blockingDownload(server.base() + QStringLiteral("/p.zip"), 4096, nullptr, &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("timed out")), qPrintable(error));

    // Addresses that are no http(s) never reach the network.
    for (const QString &address : {QStringLiteral("file:///etc/passwd"), QStringLiteral(""),
                                   QStringLiteral("ftp://127.0.0.1/p.zip"), QStringLiteral("http:///p.zip")}) {
        error.clear();
        QVERIFY(blockingDownload(address, 4096, nullptr, &error).isEmpty());
        QVERIFY2(!error.isEmpty(), qPrintable(address));
    }
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
