#include "core/lmpackagesignature.h"

#include "core/lmservice.h"
#include "core/lmurls.h"

#include <QHostAddress>
#include <QUrl>

#include <sodium.h>

#include <cctype>

namespace {

QByteArray s_overrideKey;

// The local site server publishes its key as hex; only a server on this machine is asked,
// since a key fetched from a remote site would prove nothing about its packages.
QByteArray localSiteKey()
{
    const QString base = LMUrls::siteBase();
    if (base.isEmpty())
        return QByteArray();
    const QUrl url(base);
    const QHostAddress host(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (!loopback || url.scheme() != QLatin1String("http"))
        return QByteArray();
    const QByteArray body = blockingGet(base + QStringLiteral("/app/download/pubkey"), QString(), nullptr);
    // The key's text is 64 digits and a line end; anything much longer is not a key.
    return body.size() > 256 ? QByteArray() : publicKeyFromHex(body);
}

} // namespace

QByteArray publicKeyFromHex(const QByteArray &text)
{
    const QByteArray hex = text.trimmed();
    if (hex.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return QByteArray();
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return QByteArray();
    }
    return QByteArray::fromHex(hex);
}

void setPackagePublicKey(const QByteArray &key)
{
    s_overrideKey = key;
}

QByteArray packagePublicKey()
{
    if (!s_overrideKey.isEmpty())
        return s_overrideKey.size() == crypto_sign_PUBLICKEYBYTES ? s_overrideKey : QByteArray();
    const QByteArray fromEnvironment = qgetenv("LMGAMEBOX_PACKAGE_KEY");
    if (!fromEnvironment.isEmpty())
        return publicKeyFromHex(fromEnvironment);
#ifdef LM_PACKAGE_PUBLIC_KEY
    const QByteArray builtIn = publicKeyFromHex(QByteArray(LM_PACKAGE_PUBLIC_KEY));
    if (!builtIn.isEmpty())
        return builtIn;
#endif
    return localSiteKey();
}

bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (sodium_init() < 0)
        return fail(QStringLiteral("the signature library could not start"));
    const QByteArray key = packagePublicKey();
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return fail(QStringLiteral("no public key for package signatures is set"));
    if (signature.size() != crypto_sign_BYTES)
        return fail(QStringLiteral("the signature has %1 bytes instead of %2")
                        .arg(signature.size())
                        .arg(crypto_sign_BYTES));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(data.constData()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return fail(QStringLiteral("the signature does not match the package"));
    return true;
}
