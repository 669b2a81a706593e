#pragma once
#include <QByteArray>
#include <QString>

// Ed25519 detached signatures (libsodium) for update packages. Keys travel as base64 text:
// the public key is 32 bytes, the secret key 64 bytes (seed and public key); a signature is
// 64 raw bytes.
namespace Signature {

// True only when Sig is a valid signature of Message by the key PublicKeyBase64.
// A malformed key or signature never verifies.
bool Verify(const QByteArray& Message, const QByteArray& Sig, const QString& PublicKeyBase64);

// Publisher side: a fresh key pair, and signing with its secret key (empty on a bad key).
void GenerateKeyPair(QString& PublicKeyBase64, QString& SecretKeyBase64);
QByteArray Sign(const QByteArray& Message, const QString& SecretKeyBase64);

}  // namespace Signature
