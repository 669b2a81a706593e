/*
 * Derives one employee's keys from a password and uses them to name and seal rows. Argon2id turns
 * the password and salt into a master key. The key-derivation function splits that master key into
 * a sealing half and a naming half, and the master key is then freed. NameOf hashes with the
 * naming half; Seal and Open use XChaCha20-Poly1305 with the sealing half. The constructor is
 * private, so every instance comes from a successful Derive, and its m_keys is always filled
 * before NameOf, Seal or Open reads it.
 */
#include "OfflineKey.h"

#include <sodium.h>

#include <cstring>

namespace {
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The key-derivation function takes exactly crypto_kdf_CONTEXTBYTES characters plus the
// terminator. Changing this text changes both derived keys, so rows sealed before could no longer
// be opened or found.
constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "lumooffl";
// These checks tie the header's SaltBytes to what crypto_pwhash needs. They also let one 32-byte
// size serve as the master key, each derived key and the generichash key.
static_assert(TOfflineKey::SaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kKeyBytes == crypto_kdf_KEYBYTES && kKeyBytes == crypto_generichash_KEYBYTES);

bool sodiumReady()
{
    // The function-local static runs sodium_init once, even when called from several threads, and
    // caches the result. A failed start-up makes every later Derive return null.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

bool TOfflineKey::CostsAcceptable(quint64 Ops, qint64 Mem)
{
    // The upper bounds cap what a file may make Derive spend: at most 16 passes and 256 MiB. The
    // defaults of 2 passes and 32 MiB fall inside the range.
    return Ops >= crypto_pwhash_OPSLIMIT_MIN && Ops <= 16 && Mem >= 8LL * 1024 * 1024 && Mem <= 256LL * 1024 * 1024;
}

QByteArray TOfflineKey::NewSalt()
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    if (sodiumReady())
        randombytes_buf(salt.data(), size_t(salt.size()));
    return salt;
}

std::shared_ptr<const TOfflineKey> TOfflineKey::Derive(int UserID, const QByteArray& Secret, const QByteArray& Salt,
                                                       quint64 Ops, qint64 Mem)
{
    // A salt of the wrong size or costs outside the range return null before any memory is taken.
    if (!sodiumReady() || Salt.size() != SaltBytes || !CostsAcceptable(Ops, Mem))
        return nullptr;
    std::shared_ptr<TOfflineKey> key(new TOfflineKey);
    key->m_user = UserID;
    key->m_salt = Salt;
    key->m_ops = Ops;
    key->m_mem = Mem;
    // The keys are stored in the object first. If any step below fails, returning null drops the
    // only reference, and the destructor wipes and frees them.
    key->m_keys = static_cast<unsigned char*>(sodium_malloc(2 * kKeyBytes));
    auto* master = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    bool ok = key->m_keys && master &&
              crypto_pwhash(master, kKeyBytes, Secret.constData(), quint64(Secret.size()),
                            reinterpret_cast<const unsigned char*>(Salt.constData()), Ops, size_t(Mem),
                            crypto_pwhash_ALG_ARGON2ID13) == 0;
    // One key seals, another names: a name gives nothing about the sealing key.
    ok = ok && crypto_kdf_derive_from_key(key->m_keys, kKeyBytes, 1, kContext, master) == 0 &&
         crypto_kdf_derive_from_key(key->m_keys + kKeyBytes, kKeyBytes, 2, kContext, master) == 0;
    if (master)
        sodium_free(master);  // wiped by sodium_free
    if (!ok)
        return nullptr;
    return key;
}

TOfflineKey::~TOfflineKey()
{
    if (m_keys) {
        // The destructor wipes the bytes explicitly before handing them back to sodium_free.
        sodium_memzero(m_keys, 2 * kKeyBytes);
        sodium_free(m_keys);
    }
}

QByteArray TOfflineKey::NameOf(const QString& Key) const
{
    const QByteArray text = Key.toUtf8();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    // This is keyed BLAKE2b. The same Key text under the same TOfflineKey always gives the same
    // 32-byte name, so a lookup can find what a store wrote. Another employee's key gives
    // unrelated names.
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
                       m_keys + kKeyBytes, kKeyBytes);
    return out;
}

QByteArray TOfflineKey::Seal(const QByteArray& Plain, const QByteArray& Associated) const
{
    // The layout is a 24-byte nonce, then ciphertext as long as Plain, then a 16-byte tag. For
    // example, 100 plain bytes take 140 bytes.
    QByteArray out(qsizetype(kNonceBytes + size_t(Plain.size()) + kTagBytes), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Random 192-bit nonces: no counter to keep, no chance of reuse worth counting.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &sealed, reinterpret_cast<const unsigned char*>(Plain.constData()), quint64(Plain.size()),
        reinterpret_cast<const unsigned char*>(Associated.constData()), quint64(Associated.size()), nullptr, nonce,
        m_keys);
    out.truncate(qsizetype(kNonceBytes + sealed));
    return out;
}

bool TOfflineKey::Open(const QByteArray& Sealed, const QByteArray& Associated, QByteArray& Plain) const
{
    Plain.clear();
    // Anything shorter than a nonce plus a tag cannot be a sealed row. Rejecting it here also
    // keeps the size subtraction below from wrapping.
    if (size_t(Sealed.size()) < kNonceBytes + kTagBytes)
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(Sealed.constData());
    QByteArray out(qsizetype(size_t(Sealed.size()) - kNonceBytes - kTagBytes), Qt::Uninitialized);
    unsigned long long opened = 0;
    // The ciphertext and its tag start right after the nonce. Decryption fails on any changed
    // byte, on a different key, or on different associated data, and Plain is then left empty.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &opened, nullptr,
                                                   nonce + kNonceBytes, quint64(Sealed.size()) - kNonceBytes,
                                                   reinterpret_cast<const unsigned char*>(Associated.constData()),
                                                   quint64(Associated.size()), nonce, m_keys) != 0)
        return false;
    out.truncate(qsizetype(opened));
    Plain = std::move(out);
    return true;
}
