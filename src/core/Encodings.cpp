/*
 * Turns passwords and other text into stored forms: a per-character numeric encoding, single-DES
 * ECB cipher text in hex, MD5 hex digests and a machine identifier. A remembered password is the
 * sign-in stamp followed by the encoded password, enciphered as a whole. Reading it deciphers the
 * value, parses its first 16 characters as that stamp, and returns the rest only while the stamp
 * is recent enough. Both cipher directions derive their key through makeKey, so they must be given
 * the same key string.
 */
#include "Encodings.h"
#include "PubData.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <nettle/des.h>
#include <unistd.h>

QString EncodePassword(const QString& password)
{
    QString out;
    // Each unit gives at most six digits, since 65535 * 3 = 196605.
    out.reserve(password.size() * 6);
    for (QChar c : password)
        out += QString::number(uint(c.unicode()) * 3);
    return out;
}

namespace {
struct des_ctx makeKey(const QString& key)
{
    uint8_t k[8] = {};
    // Only the low byte of each of the first eight key characters is used; longer keys are cut.
    for (int i = 0; i < 8 && i < key.size(); ++i)
        k[i] = uint8_t(key.at(i).unicode() & 0xFF);
    struct des_ctx ctx;
    // The parity bits are ignored by the key schedule; nettle reports "weak key" through
    // the result, which the stored format cannot avoid, so it is not checked.
    des_fix_parity(8, k, k);
    des_set_key(&ctx, k);
    return ctx;
}
}  // namespace

QString EncryptToHex(const QString& text, const QString& key)
{
    if (text.isEmpty())
        return QString();
    QByteArray buf;
    buf.reserve(text.size() + 8);
    // Characters above 0xFF lose their high byte, so only Latin-1 text survives a round trip.
    for (QChar c : text)
        buf.append(char(c.unicode() & 0xFF));
    // ECB works on whole 8-byte blocks: a 10-character text is padded to 16 bytes, giving 32 hex
    // digits.
    while (buf.size() % 8)
        buf.append('\0');
    struct des_ctx ctx = makeKey(key);
    QByteArray out(buf.size(), Qt::Uninitialized);
    des_encrypt(&ctx, buf.size(), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(buf.constData()));
    return QString::fromLatin1(out.toHex().toUpper());
}

QString DecryptFromHex(const QString& hex, const QString& key)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // The loop condition skips an odd trailing digit.
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = false;
        const int v = hex.mid(i, 2).toInt(&ok, 16);
        if (!ok || !isxdigit(hex.at(i).unicode() & 0x7F) || !isxdigit(hex.at(i + 1).unicode() & 0x7F) ||
            hex.at(i).unicode() > 0x7F || hex.at(i + 1).unicode() > 0x7F)
            return QString();
        bytes.append(char(v));
    }
    // Bytes past the last whole block are dropped, so input shorter than 8 bytes gives an empty
    // result.
    bytes.truncate(bytes.size() - bytes.size() % 8);
    if (bytes.isEmpty())
        return QString();
    struct des_ctx ctx = makeKey(key);
    QByteArray plain(bytes.size(), Qt::Uninitialized);
    des_decrypt(&ctx, bytes.size(), reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(bytes.constData()));
    int n = plain.size();
    // This strips the padding, and with it any NULs that the text itself ended with.
    while (n > 0 && plain.at(n - 1) == '\0')
        --n;
    return QString::fromLatin1(plain.constData(), n);
}

QString MD5Hex(const QString& text)
{
    // For "é" (two UTF-8 bytes, one unit) only the first byte is hashed.
    const QByteArray utf8 = text.toUtf8().left(text.size());
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex());
}

QString GetDeviceId()
{
    // The machine id plays the part of a volume serial, the host name that of the computer
    // name: the id stays the same across runs and changes when the machine is renamed.
    QString serial;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            // Only the first eight characters are kept, uppercased.
            serial = QString::fromLatin1(f.readAll().trimmed().left(8)).toUpper();
            if (!serial.isEmpty())
                break;
        }
    }
    char host[256] = {};
    QString name;
    // Passing one less than the buffer size keeps a terminating NUL even when the name fills it.
    if (gethostname(host, sizeof host - 1) == 0)
        name = QString::fromLocal8Bit(host).left(15);
    if (serial.isEmpty() && name.isEmpty())
        return QString();
    if (serial.isEmpty())
        serial = QStringLiteral("00000000");
    return MD5Hex(serial + name);
}

QString MakeRememberedPassword(const QDateTime& signInTime, const QString& encodedPassword, const QString& key)
{
    const QString stamp = signInTime.toString(SessionFormat.LongDateFormat + QStringLiteral(" hh:mm"));
    return EncryptToHex(stamp + encodedPassword, key);
}

QString ReadRememberedPassword(const QString& stored, const QDateTime& now, const QString& key)
{
    const QString text = DecryptFromHex(stored, key);
    // The stamp is taken as the first 16 characters, so the encoded password starts at index 16.
    const QDateTime stamp =
        QDateTime::fromString(text.left(16), SessionFormat.LongDateFormat + QStringLiteral(" hh:mm"));
    if (!stamp.isValid())
        return QString();
    // The comparison is strict: a stamp exactly 48 hours before now is rejected.
    if (now.addDays(-2) < stamp)
        return text.mid(16);
    return QString();
}
