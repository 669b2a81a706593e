/*
 * Exercises the program's text and secret helpers: password encoding, DES encryption to and from
 * hex, MD5 hashing, the device id, remembered-password stamps and the GBK codec. Each slot calls
 * the helpers directly and compares results against fixed expected values, so any change in output
 * bytes, letter case or padding shows up as a mismatch. InitPubData runs once before every other
 * slot, and bytesAsText turns hex test vectors into texts whose characters carry raw bytes, since
 * the DES helpers take and return QString.
 */
#include "Encodings.h"
#include "GbkCodec.h"
#include "PubData.h"

#include <QtTest>

namespace {
// A text whose characters carry the given bytes as their low 8 bits.
QString bytesAsText(const QByteArray& hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    QString s;
    // The uchar cast keeps bytes 0x80 to 0xFF positive, so 0x85 becomes U+0085 instead of a
    // sign-extended negative value.
    for (char c : b)
        s += QChar(uchar(c));
    return s;
}
}  // namespace

class TestEncodings : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test slot, so every later slot sees whatever state InitPubData
    // sets up.
    void initTestCase() { InitPubData(); }

    void encodePassword()
    {
        // An empty password encodes to an empty text; the ASCII case gives nine digits and the
        // single CJK character gives five.
        QCOMPARE(EncodePassword(QStringLiteral("abc")), QStringLiteral("291294297"));
        QCOMPARE(EncodePassword(QStringLiteral("中")), QStringLiteral("60039"));
        QCOMPARE(EncodePassword(QString()), QString());
    }

    void desVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("cipher");
        // Published single-DES test vectors.
        QTest::newRow("fips worked example")
            << QByteArray("133457799BBCDFF1") << QByteArray("0123456789ABCDEF") << "85E813540F0AB405";
        QTest::newRow("now is t") << QByteArray("0123456789ABCDEF") << QByteArray("4E6F772069732074")
                                  << "3FA40E8A984D4815";
        QTest::newRow("zero cipher") << QByteArray("0E329232EA6D0D73") << QByteArray("8787878787878787")
                                     << "0000000000000000";
    }
    // Each row checks both directions, and that upper-case hex output and lower-case hex input
    // decode alike.
    void desVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QString, cipher);
        const QString k = bytesAsText(key);
        QCOMPARE(EncryptToHex(bytesAsText(plain), k), cipher);
        QCOMPARE(DecryptFromHex(cipher, k), bytesAsText(plain));
        // Decoding ignores the letter case of hex digits.
        QCOMPARE(DecryptFromHex(cipher.toLower(), k), bytesAsText(plain));
    }

    void hexLengthsAndPadding()
    {
        const QString key = QStringLiteral("WZQ");
        // Worked sizes: 16 characters fill two 8-byte blocks, giving 32 hex digits; 17 characters
        // pad up to 24 bytes, giving 48 digits.
        QCOMPARE(EncryptToHex(QString(16, QLatin1Char('a')), key).size(), 32);
        QCOMPARE(EncryptToHex(QString(17, QLatin1Char('a')), key).size(), 48);
        // Empty input yields no padding block at all.
        QCOMPARE(EncryptToHex(QString(), key), QString());
        // Trailing NULs are taken for padding.
        QCOMPARE(DecryptFromHex(EncryptToHex(QStringLiteral("ab") + QChar(0) + QChar(0), key), key),
                 QStringLiteral("ab"));
        // The key is its first 8 characters padded with NULs: "WZQ" equals "WZQ\0\0".
        QCOMPARE(EncryptToHex(QStringLiteral("12345678"), key),
                 EncryptToHex(QStringLiteral("12345678"), key + QChar(0) + QChar(0)));
        // These 21 characters pad to three blocks, or 48 digits; below, hex.left(16 + 6) keeps one
        // whole block, the first 8 characters "2026-12-", plus three bytes of the next.
        const QString hex = EncryptToHex(QStringLiteral("2026-12-15 10:0012345"), key);
        // An odd last digit is ignored; a pair that is not hex gives nothing.
        QCOMPARE(DecryptFromHex(hex + QLatin1Char('F'), key), QStringLiteral("2026-12-15 10:0012345"));
        QString bad = hex;
        // Position 2 is the first digit of the second byte pair, so one bad pair empties the whole
        // result.
        bad[2] = QLatin1Char('G');
        QCOMPARE(DecryptFromHex(bad, key), QString());
        // An incomplete last block is ignored.
        QCOMPARE(DecryptFromHex(hex.left(16 + 6), key), QStringLiteral("2026-12-"));
    }

    void md5Hex()
    {
        // The well-known MD5 digests of "abc" and of empty input, in lower-case hex.
        QCOMPARE(MD5Hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
        QCOMPARE(MD5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // One character beyond ASCII: only the first byte of its UTF-8 form is hashed.
        const QByteArray e4("\xE4", 1);
        QCOMPARE(MD5Hex(QStringLiteral("中")),
                 QString::fromLatin1(QCryptographicHash::hash(e4, QCryptographicHash::Md5).toHex()));
    }

    void deviceId()
    {
        const QString id = GetDeviceId();
        // The id is 32 characters long and the same on every call within the process.
        QCOMPARE(id.size(), 32);
        QCOMPARE(GetDeviceId(), id);
    }

    void rememberedPassword_data()
    {
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<bool>("valid");
        // Validity holds at 47 hours and fails at 49, so the cut-off lies between them.
        QTest::newRow("same day") << 1 << true;
        QTest::newRow("47 hours") << 47 << true;
        QTest::newRow("49 hours") << 49 << false;
    }
    void rememberedPassword()
    {
        QFETCH(int, hoursLater);
        QFETCH(bool, valid);
        const QString key = QStringLiteral("WZQ");
        const QDateTime signIn(QDate(2026, 12, 15), QTime(9, 30, 45));
        // The stored value is hex ciphertext of a minute stamp followed by the already encoded
        // password.
        const QString stored = MakeRememberedPassword(signIn, EncodePassword(QStringLiteral("abc")), key);
        // The stamp has minutes only: "2026-12-15 09:30" then the encoded password.
        QCOMPARE(DecryptFromHex(stored, key), QStringLiteral("2026-12-15 09:30291294297"));
        // Reading decrypts, checks the stamp against the given time, and returns only the encoded
        // password or an empty text.
        QCOMPARE(ReadRememberedPassword(stored, signIn.addSecs(hoursLater * 3600), key),
                 valid ? QStringLiteral("291294297") : QString());
    }
    void rememberedPasswordGarbage()
    {
        QCOMPARE(ReadRememberedPassword(QStringLiteral("not hex"), QDateTime::currentDateTime(), QStringLiteral("WZQ")),
                 QString());
        // This decrypts cleanly, but its text does not start with a date stamp, so it is rejected
        // as well.
        QCOMPARE(ReadRememberedPassword(EncryptToHex(QStringLiteral("hello world 12345"), QStringLiteral("WZQ")),
                                        QDateTime::currentDateTime(), QStringLiteral("WZQ")),
                 QString());
    }

    void gbkRoundTrip()
    {
        const QString text = QStringLiteral("旗舰店 ABC 中文 表 功能");
        const QByteArray gbk = Gbk::Encode(text);
        // The first three characters take two GBK bytes each.
        QCOMPARE(gbk.left(6), QByteArray("\xC6\xEC\xBD\xA2\xB5\xEA"));
        QCOMPARE(Gbk::Decode(gbk), text);
        // Characters whose second GBK byte is a backslash survive both ways.
        const QByteArray withBackslash("\x81\x5C\xD5\x5C", 4);
        const QString decoded = Gbk::Decode(withBackslash);
        QCOMPARE(decoded.size(), 2);
        QVERIFY(decoded.at(0).unicode() > 0x4E00 && decoded.at(1).unicode() > 0x4E00);
        QCOMPARE(Gbk::Encode(decoded), withBackslash);
        // Characters without a GBK form, here one outside the Basic Multilingual Plane and one
        // Thai letter, each become a single '?'.
        QCOMPARE(Gbk::Encode(QStringLiteral("a\U0001F600b\u0E01")), QByteArray("a?b?"));
        // The length 6 covers every byte; a lone LF becomes CRLF, while an existing CRLF is not
        // doubled.
        QCOMPARE(Gbk::DecodeCrLf("a\nb\r\nc", 6), QStringLiteral("a\r\nb\r\nc"));
    }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
