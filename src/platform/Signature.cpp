/*
 * Wraps libsodium's Ed25519 detached signatures. Keys are base64 text, decoded strictly to their
 * exact byte size. Every entry point first calls ready(), which initialises the library once and
 * keeps returning false if that failed. Verify rejects a signature of the wrong length before it
 * decodes the key. Sign and GenerateKeyPair wipe their secret key bytes once they are used.
 */
#include "Signature.h"

#include <sodium.h>

namespace {
bool ready()
{
    // The static local runs sodium_init only once, even across threads. A result of 1 (already
    // initialised) also counts as ready; only -1 fails.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Strict base64 of exactly `size` bytes; anything else gives an empty array.
QByteArray decodeKey(const QString& text, qsizetype size)
{
    // Trimming accepts a key pasted with surrounding blanks or a newline. A bad character or a
    // wrong decoded length gives an empty array, and every caller treats that as failure.
    const auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() != size)
        return QByteArray();
    return r.decoded;
}
}  // namespace

namespace Signature {

bool Verify(const QByteArray& Message, const QByteArray& Sig, const QString& PublicKeyBase64)
{
    if (!ready() || Sig.size() != crypto_sign_BYTES)
        return false;
    const QByteArray key = decodeKey(PublicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    if (key.isEmpty())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(Sig.constData()),
                                       reinterpret_cast<const unsigned char*>(Message.constData()),
                                       quint64(Message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

void GenerateKeyPair(QString& PublicKeyBase64, QString& SecretKeyBase64)
{
    PublicKeyBase64.clear();
    SecretKeyBase64.clear();
    if (!ready())
        return;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    PublicKeyBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    SecretKeyBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sk), sizeof sk).toBase64());
    sodium_memzero(sk, sizeof sk);
}

QByteArray Sign(const QByteArray& Message, const QString& SecretKeyBase64)
{
    if (!ready())
        return QByteArray();
    QByteArray key = decodeKey(SecretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (key.isEmpty())
        return QByteArray();
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(Message.constData()), quint64(Message.size()),
                         reinterpret_cast<const unsigned char*>(key.constData()));
    // The decoded copy of the secret key is wiped before returning, so it does not stay in freed
    // memory.
    sodium_memzero(key.data(), size_t(key.size()));
    return sig;
}

}  // namespace Signature
