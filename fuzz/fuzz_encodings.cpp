// The remembered-password cipher and its neighbours: any stored text may come back from the
// settings file, and whatever the cipher accepts must be what it would write.
#include "Encodings.h"
#include "FuzzSupport.h"
#include "PubData.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitPubData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString key = QString::fromLatin1(Fuzz::Bytes(in.ConsumeRandomLengthString(10)));
    const QString plain = QString::fromLatin1(Fuzz::Bytes(in.ConsumeRandomLengthString(64)));
    const QString stored = Fuzz::RestText(in);

    // A stored text decrypts to what, written again, gives the same leading blocks.
    const QString decrypted = DecryptFromHex(stored, key);
    if (!decrypted.isEmpty()) {
        const QString again = EncryptToHex(decrypted, key);
        Fuzz::Check(again.size() <= stored.size() && again == stored.left(again.size()).toUpper(),
                    "decrypted text does not encrypt back to the stored one", Fuzz::Quoted(stored));
        for (QChar c : decrypted)
            Fuzz::Check(c.unicode() <= 0xFF, "decrypted text beyond one byte per character");
    }

    // Our own texts come back whole (trailing NULs are padding by the format's rule).
    QString text = plain;
    while (text.endsWith(QChar(0)))
        text.chop(1);
    const QString hex = EncryptToHex(text, key);
    static const QRegularExpression upperHex(QStringLiteral("^(?:[0-9A-F]{16})*$"));
    Fuzz::Check(upperHex.match(hex).hasMatch(), "encrypted text is not whole blocks of upper-case hex", hex);
    Fuzz::Check(DecryptFromHex(hex, key) == text, "round trip lost the text", Fuzz::Quoted(text));
    Fuzz::Check(DecryptFromHex(hex.toLower(), key) == text, "lower-case hex not read");

    // Remembered password: kept for two days, then forgotten; garbage reads as nothing.
    const QString encoded = EncodePassword(plain);
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    Fuzz::Check(
        digits.match(encoded).hasMatch() && encoded.size() >= plain.size() && encoded.size() <= 6 * plain.size(),
        "encoded password is not its digits");
    const QDateTime signIn(QDate(2024, 2, 28), QTime(23, 59));
    const QString remembered = MakeRememberedPassword(signIn, encoded, key);
    Fuzz::Check(ReadRememberedPassword(remembered, signIn.addSecs(3600), key) == encoded, "remembered password lost");
    Fuzz::Check(ReadRememberedPassword(remembered, signIn.addDays(3), key).isEmpty(),
                "remembered password outlived two days");
    const QString read = ReadRememberedPassword(stored, signIn, key);
    Fuzz::Check(read.isEmpty() || DecryptFromHex(stored, key).endsWith(read),
                "remembered password not from the stored text");

    const QString md5 = MD5Hex(stored);
    static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{32}$"));
    Fuzz::Check(lowerHex.match(md5).hasMatch(), "MD5 is not 32 lower-case hex digits", md5);
    return 0;
}
