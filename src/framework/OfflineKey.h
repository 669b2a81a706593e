#pragma once
// The key of one employee's offline copies: derived from his password when he signs in (Argon2id,
// the salt kept in his file), held in locked memory for that run only and wiped when it goes. Rows
// are sealed with XChaCha20-Poly1305; what a row is bound to goes in as associated data.
#include <QByteArray>
#include <QString>

#include <memory>

class TOfflineKey {
public:
    static constexpr int SaltBytes = 16;
    // Argon2id costs for a handheld: two passes over 32 MiB (half of libsodium's "interactive"
    // memory), about 0.2 s on a small desktop core; the derivation runs behind the pages.
    static constexpr quint64 DefaultOps = 2;
    static constexpr qint64 DefaultMem = 32LL * 1024 * 1024;
    // What a file may ask for: outside this the file is not taken as ours (a tampered cost could
    // hang the derivation or exhaust memory).
    static bool CostsAcceptable(quint64 Ops, qint64 Mem);

    // Null when the costs are not acceptable or the memory cannot be had. Secret is not kept.
    static std::shared_ptr<const TOfflineKey> Derive(int UserID, const QByteArray& Secret, const QByteArray& Salt,
                                                     quint64 Ops = DefaultOps, qint64 Mem = DefaultMem);
    static QByteArray NewSalt();

    ~TOfflineKey();
    TOfflineKey(const TOfflineKey&) = delete;
    TOfflineKey& operator=(const TOfflineKey&) = delete;

    int UserID() const { return m_user; }
    QByteArray Salt() const { return m_salt; }
    quint64 Ops() const { return m_ops; }
    qint64 Mem() const { return m_mem; }

    // The name a row is stored under: a keyed hash, so what was asked (dates, shops) cannot be
    // tried against the file without the key.
    QByteArray NameOf(const QString& Key) const;
    // Nonce, then the sealed bytes and their tag.
    QByteArray Seal(const QByteArray& Plain, const QByteArray& Associated) const;
    // False (Plain empty) when the bytes were not sealed by this key for this associated data.
    bool Open(const QByteArray& Sealed, const QByteArray& Associated, QByteArray& Plain) const;

private:
    TOfflineKey() = default;
    int m_user = 0;
    QByteArray m_salt;
    quint64 m_ops = 0;
    qint64 m_mem = 0;
    unsigned char* m_keys = nullptr;  // the sealing key, then the naming key (sodium_malloc)
};
