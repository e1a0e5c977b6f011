#pragma once

#include <QByteArray>
#include <QString>

// Downloaded packages (plug-ins, updates) are accepted only with a detached Ed25519
// signature over the archive bytes (64 raw bytes, served at the package's address + ".sig")
// made with the site's signing key.
//
// The public key is a setting: the environment variable LMGAMEBOX_SIGNING_KEY holds either
// the key as 64 hexadecimal digits or the path of a file holding them (a site's
// "keys/sign_ed25519.pub"). Unset, it defaults to the local site server's key as
// scripts/run.sh runs it: "site-data/keys/sign_ed25519.pub" beside the executable.
inline constexpr char LMSigningKeyVariable[] = "LMGAMEBOX_SIGNING_KEY";
inline constexpr int LMSignatureBytes = 64;
inline constexpr int LMSigningKeyBytes = 32;

// Overrides the setting for this process (32 raw bytes); an empty key goes back to it.
void setPackageSigningKey(const QByteArray &publicKey);

// The public key in use, 32 raw bytes; empty (with the reason in error) when the setting
// names none, names a missing file or holds no valid key.
QByteArray packageSigningKey(QString *error = nullptr);

// Where the default key is looked for.
QString defaultPackageSigningKeyFile();

// Reads a key given as 64 hexadecimal digits (surrounding white space allowed); empty
// when the text is no such key.
QByteArray parseSigningKeyHex(const QByteArray &text);

// True when signature is a valid detached signature of data under the key in use. On
// false, error says why in a line fit for the user (no key, malformed or wrong signature).
bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature, QString *error);
// The same with an explicit public key (32 raw bytes).
bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature,
                            const QByteArray &publicKey, QString *error);
