#pragma once

#include <QByteArray>
#include <QString>

// Password hashing, tokens and package signatures (libsodium).
class LMSiteCrypto final
{
public:
    static bool init();

    // Argon2id over the MD5 digest the client sends: the stored text carries its own salt
    // and parameters.
    static QString hashPassword(const QString &md5Hex);
    static bool verifyPassword(const QString &stored, const QString &md5Hex);

    static QString randomToken();            // 64 hexadecimal digits
    static QString randomDigits(int count);
    static QString sha256Hex(const QString &text);

    // Ed25519 key pair kept in the data folder, made on first start.
    static bool loadOrCreateSigningKey(const QString &keyDir, QString *error);
    static QByteArray publicKey();           // 32 bytes
    static QByteArray sign(const QByteArray &message); // 64 bytes, detached
};
