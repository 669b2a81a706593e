// FormatTemplate: the one formatting step every statement template goes through.
#include "Exception.h"
#include "SqlFormat.h"

#include <QtTest>

class TestSqlFormat : public QObject {
    Q_OBJECT
private slots:
    void fills_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("out");
        // Shared two-item argument list: index 0 is the string "x" and index 1 the integer 42, so
        // %0 yields x and %1 yields 42 in every row that uses it.
        const QVariantList two = {QStringLiteral("x"), 42};
        QTest::newRow("indexed, repeated, out of order") << "%1:d %0:s %1:d" << two << "42 x 42";
        // %1 takes index 1, and a bare %s then takes the next index, 2, so it yields "b" rather
        // than starting again at "a".
        QTest::newRow("next after an index")
            << "%1:d %s" << QVariantList{QStringLiteral("a"), 1, QStringLiteral("b")} << "1 b";
        QTest::newRow("plain in order") << "%s=%d" << two << "x=42";
        QTest::newRow("upper-case kinds") << "%0:S/%1:D" << two << "x/42";
        // Each %% collapses to one percent sign, so the template becomes like '%x%' with the
        // argument filled in between.
        QTest::newRow("percent sign") << "like '%%%0:s%%'" << two << "like '%x%'";
        QTest::newRow("lone percent at the end") << "5%" << two << "5%";
        // An unknown kind letter leaves the whole placeholder exactly as written, with or without
        // an index.
        QTest::newRow("unknown kind stays") << "%x %0:q" << two << "%x %0:q";
        QTest::newRow("width without colon stays") << "%5s" << two << "%5s";
        // The argument itself contains %1:s and %%, which must come out untouched; a second pass
        // over the result would fill or collapse them.
        QTest::newRow("inserted text not re-scanned") << "%0:s" << QVariantList{QStringLiteral("%1:s %%")} << "%1:s %%";
        // Leading zeros are still digits, so %0001 means index 1, the integer 42.
        QTest::newRow("leading zeros") << "%0001:d" << two << "42";
        // Only ASCII digits make an index: others are plain text.
        QTest::newRow("arabic-indic digit") << QStringLiteral("%\u0661:s") << two << QStringLiteral("%\u0661:s");
        QTest::newRow("fullwidth digit") << QStringLiteral("%\uFF11:d") << two << QStringLiteral("%\uFF11:d");
    }
    void fills()
    {
        QFETCH(QString, fmt);
        QFETCH(QVariantList, args);
        QFETCH(QString, out);
        QCOMPARE(FormatTemplate(fmt, args), out);
    }

    // Every row names an index beyond the two arguments passed in indexPastTheArgumentsRaises, so
    // each must raise rather than fill anything.
    void indexPastTheArgumentsRaises_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::newRow("one past") << "%2:s";
        // %1:d takes index 1, so the following %s asks for index 2, past the end of a two-item
        // list.
        QTest::newRow("next past the end") << "%1:d %s";
        // Long runs of digits once wrapped around to a small index and filled the wrong value.
        QTest::newRow("2^32") << "%4294967296:s";
        // Truncated to 32 bits this would be index 1, the integer 42.
        QTest::newRow("2^32 + 1") << "%4294967297:s";
        QTest::newRow("twenty digits") << "%18446744073709551617:d";
        QTest::newRow("hundred digits") << (QStringLiteral("%") + QString(100, QLatin1Char('9')) +
                                            QStringLiteral(":s"));
    }
    void indexPastTheArgumentsRaises()
    {
        QFETCH(QString, fmt);
        // Stays empty when no Exception is thrown, so the contains check below then fails.
        QString message;
        try {
            FormatTemplate(fmt, {QStringLiteral("x"), 42});
        } catch (const Exception& e) {
            message = e.Message;
        }
        // qPrintable(message) puts the actual message into the failure output, or nothing when
        // none was raised.
        QVERIFY2(message.contains(QStringLiteral("invalid or incompatible")), qPrintable(message));
    }
};

QTEST_APPLESS_MAIN(TestSqlFormat)
#include "tst_sqlformat.moc"
