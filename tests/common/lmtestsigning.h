#pragma once

// Ed25519 keys and detached signatures of a test's own (libsodium, as the site signs), for
// packages a test serves itself.

#include <QByteArray>

#include <sodium.h>

struct LMTestKeyPair
{
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    LMTestKeyPair()
    {
        if (sodium_init() >= 0)
            crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                                reinterpret_cast<unsigned char *>(secretKey.data()));
    }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};
