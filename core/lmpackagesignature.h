#pragma once

#include <QByteArray>
#include <QString>

// Downloaded packages (update and plug-in archives) come with a detached Ed25519 signature
// over the archive bytes, 64 raw bytes at the package's address + ".sig". Nothing from a
// package is run or installed before its signature checks out against the site's key.

// The site's public key (32 bytes), from the setting in this order: the key set with
// setPackagePublicKey; the environment variable LMGAMEBOX_PACKAGE_KEY (64 hexadecimal
// digits); the key built in (LM_PACKAGE_PUBLIC_KEY at configure time); and, when the client
// is pointed at a site on this machine (LMGAMEBOX_SITE on a loopback address), the key that
// local site server publishes at BASE/app/download/pubkey. Empty when there is none, and
// then every package is refused.
QByteArray packagePublicKey();

// Overrides the setting for this process; an empty key goes back to it.
void setPackagePublicKey(const QByteArray &key);

// The public key from its hexadecimal text (surrounding blanks allowed); empty when the text
// is no 32-byte key.
QByteArray publicKeyFromHex(const QByteArray &text);

// True when signature is a valid Ed25519 signature of data under packagePublicKey(). On
// false, *error (when given) says why: no key, a signature of the wrong size, or a mismatch.
bool verifyPackageSignature(const QByteArray &data, const QByteArray &signature, QString *error);
