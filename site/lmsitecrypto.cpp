/*
 * Wraps libsodium for the site: Argon2id password strings, random tokens and digits, SHA-256 hex,
 * and an Ed25519 signing key held in g_secretKey and g_publicKey at file scope. init must succeed
 * before the other calls. Until loadOrCreateSigningKey succeeds, publicKey returns an empty array
 * and sign returns an empty array.
 */
#include "site/lmsitecrypto.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace {
// OWASP's minimum for Argon2id: 19 MiB, two passes.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

QByteArray g_secretKey;
QByteArray g_publicKey;
}

bool LMSiteCrypto::init()
{
    return sodium_init() >= 0;
}

QString LMSiteCrypto::hashPassword(const QString &md5Hex)
{
    // Lower-casing makes a digest hash the same whether the client sends it in upper or lower
    // case; verifyPassword lower-cases the same way.
    const QByteArray pw = md5Hex.toLower().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), kOpsLimit, kMemLimit) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool LMSiteCrypto::verifyPassword(const QString &stored, const QString &md5Hex)
{
    const QByteArray s = stored.toLatin1();
    const QByteArray pw = md5Hex.toLower().toUtf8();
    // A string of crypto_pwhash_STRBYTES or more cannot be a stored hash string, because that size
    // includes the terminator. Such a string is refused before libsodium is called.
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), quint64(pw.size())) == 0;
}

QString LMSiteCrypto::randomToken()
{
    QByteArray bytes(32, '\0');
    // 32 random bytes become 64 hex digits, the length that checkToken and webSessionUser require.
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

QString LMSiteCrypto::randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar('0' + int(randombytes_uniform(10)));
    return out;
}

QString LMSiteCrypto::sha256Hex(const QString &text)
{
    const QByteArray in = text.toUtf8();
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char *>(in.constData()), quint64(in.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex());
}

bool LMSiteCrypto::loadOrCreateSigningKey(const QString &keyDir, QString *error)
{
    QDir().mkpath(keyDir);
    // The key folder is limited to its owner before any key is read or written.
    QFile::setPermissions(keyDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString secretPath = keyDir + QStringLiteral("/sign_ed25519.key");
    const QString publicPath = keyDir + QStringLiteral("/sign_ed25519.pub");
    QFile secretFile(secretPath);
    if (secretFile.exists()) {
        if (!secretFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(secretPath);
            return false;
        }
        const QByteArray sk = secretFile.readAll();
        if (sk.size() != crypto_sign_SECRETKEYBYTES) {
            *error = QStringLiteral("%1 is not an Ed25519 secret key").arg(secretPath);
            return false;
        }
        g_secretKey = sk;
        // libsodium's Ed25519 secret key ends with the 32-byte public key, so the public half is
        // recovered without reading a second file.
        g_publicKey = sk.right(crypto_sign_PUBLICKEYBYTES);
        return true;
    }
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()));
    QSaveFile out(secretPath);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(secretPath);
        return false;
    }
    // The secret file is owner-only. QSaveFile writes to a temporary file and commit replaces the
    // target, so a failed write leaves no partial key.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(sk);
    if (!out.commit()) {
        *error = QStringLiteral("cannot write %1").arg(secretPath);
        return false;
    }
    QSaveFile pub(publicPath);
    // The .pub file holds the public key as hex text. A failure to write it is ignored, since
    // later starts derive the public key from the secret file.
    if (pub.open(QIODevice::WriteOnly)) {
        pub.write(pk.toHex() + '\n');
        pub.commit();
    }
    g_secretKey = sk;
    g_publicKey = pk;
    return true;
}

QByteArray LMSiteCrypto::publicKey()
{
    return g_publicKey;
}

QByteArray LMSiteCrypto::sign(const QByteArray &message)
{
    QByteArray sig(crypto_sign_BYTES, '\0');
    if (g_secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(g_secretKey.constData()));
    return sig;
}
