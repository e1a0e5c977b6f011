/*
 * Finds the Ed25519 public key for package checks and verifies detached signatures with libsodium.
 * The key comes from the process override when one is set, else from the environment variable,
 * else from the default file beside the executable. A setting is tried first as hex text and only
 * then as a file path. Every failure fills the optional error text and yields an empty key or
 * false.
 */
#include "core/lmpackagesignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <sodium.h>

namespace {

// The mutex guards the override key, which setPackageSigningKey writes and packageSigningKey
// reads.
QMutex s_mutex;
QByteArray s_overrideKey;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The key from a setting value: hex digits, or the path of a file holding them.
QByteArray keyFromSetting(const QString &value, QString *error)
{
    if (const QByteArray key = parseSigningKeyHex(value.toLatin1()); !key.isEmpty())
        return key;
    // Text that is not 64 hex digits is taken as a path, so a malformed key and a missing file
    // both end here.
    QFile file(value);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("未找到签名公钥 %1").arg(value));
        return {};
    }
    // Reads at most 256 bytes, which is enough for the 64 digits with surrounding white space.
    const QByteArray key = parseSigningKeyHex(file.read(256));
    if (key.isEmpty())
        setError(error, QStringLiteral("签名公钥无效 %1").arg(value));
    return key;
}

} // namespace

void setPackageSigningKey(const QByteArray &publicKey)
{
    QMutexLocker lock(&s_mutex);
    s_overrideKey = publicKey;
}

QString defaultPackageSigningKeyFile()
{
    // Without an application object the key is looked for below the current directory.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
    return dir + QStringLiteral("/site-data/keys/sign_ed25519.pub");
}

QByteArray parseSigningKeyHex(const QByteArray &text)
{
    // fromHex silently skips characters that are not hex, so the anchored match is what rejects
    // them. Exactly 64 digits always decode to 32 bytes, for example "  ab…(64 digits)\n" after
    // trimming.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QByteArray trimmed = text.trimmed();
    if (!form.match(QString::fromLatin1(trimmed)).hasMatch())
        return {};
    return QByteArray::fromHex(trimmed);
}

QByteArray packageSigningKey(QString *error)
{
    {
        QMutexLocker lock(&s_mutex);
        // An empty override means none is set. An override of the wrong length is reported and
        // does not fall back to the environment setting.
        if (!s_overrideKey.isEmpty()) {
            if (s_overrideKey.size() != LMSigningKeyBytes) {
                setError(error, QStringLiteral("签名公钥无效"));
                return {};
            }
            return s_overrideKey;
        }
    }
    // Trimming sends a variable that holds only white space to the default file.
    const QString setting = qEnvironmentVariable(LMSigningKeyVariable).trimmed();
    return keyFromSetting(setting.isEmpty() ? defaultPackageSigningKeyFile() : setting, error);
}

bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature, QString *error)
{
    const QByteArray key = packageSigningKey(error);
    if (key.isEmpty())
        return false;
    return verifyPackageSignature(data, signature, key, error);
}

bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey,
                            QString *error)
{
    // The cheap size checks come first, so each gives its own message before libsodium is touched.
    if (publicKey.size() != LMSigningKeyBytes) {
        setError(error, QStringLiteral("签名公钥无效"));
        return false;
    }
    if (signature.isEmpty()) {
        setError(error, QStringLiteral("安装包缺少签名"));
        return false;
    }
    if (signature.size() != LMSignatureBytes) {
        setError(error, QStringLiteral("安装包签名格式错误"));
        return false;
    }
    // sodium_init may be called repeatedly; only a negative result means the library cannot be
    // used.
    if (sodium_init() < 0) {
        setError(error, QStringLiteral("无法校验安装包签名"));
        return false;
    }
    // Returns 0 only when the signature matches the data under the key.
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                               reinterpret_cast<const unsigned char *>(data.constData()),
                                               quint64(data.size()),
                                               reinterpret_cast<const unsigned char *>(publicKey.constData()));
    if (rc != 0) {
        setError(error, QStringLiteral("安装包签名无效"));
        return false;
    }
    return true;
}
