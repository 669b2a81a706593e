// Conditions against the demo database: the area captions expand through the framework's own
// statements, and text values reach the server as literals, however they are built.
#include "DBGateway.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "PointerLists.h"
#include "PubData.h"
#include "SqlFormat.h"
#include "TestSupport.h"
#include "UQueryCondition.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// Owns copies of the conditions it is given and frees them when it goes, so each test builds its
// list without cleaning up by hand.
struct OwnedList {
    TQueryFieldMsgList list;
    ~OwnedList() { ClearPointerTList<TQueryFieldMsg>(list); }
    void add(const TQueryFieldMsg& r) { list.append(new TQueryFieldMsg(r)); }
};

// Reads the first column of every row as an integer, in the order the server returns the rows.
QList<qint64> column(const QString& statement)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    QList<qint64> out;
    for (; !q->Eof(); q->Next())
        out << q->AsLargeInt(0);
    return out;
}

QString fill(const char* fmt, const QVariantList& args) { return FormatTemplate(QString::fromUtf8(fmt), args); }

// The GBK characters whose second byte is a backslash, from the platform's GBK converter.
QStringList gbkTrailBackslashChars()
{
    QStringList out;
    // Tries each lead byte followed by a backslash. A pair is kept only when it decodes without
    // error to exactly one character that is neither the replacement character nor private-use,
    // and that character encodes back to the same two bytes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        QByteArray bytes;
        bytes.append(char(lead)).append('\\');
        // A fresh decoder and encoder are made for each pair, so an error state from one pair does
        // not carry into the next.
        QStringDecoder dec("GBK");
        QStringEncoder enc("GBK");
        const QString s = dec.decode(bytes);
        if (dec.hasError() || s.size() != 1 || s.at(0) == QChar::ReplacementCharacter ||
            s.at(0).category() == QChar::Other_PrivateUse)
            continue;
        if (QByteArray(enc.encode(s)) == bytes)
            out << s;
    }
    return out;
}

}  // namespace

class TestConditionsDb : public QObject {
    Q_OBJECT

    int m_smallArea = -1;
    // With m_smallArea below: the parent of the lowest shop and that parent's parent, both read in
    // initTestCase; -1 until then.
    int m_largeArea = -1;
    // The lowest FID among the shops.
    int m_shop = -1;

    // Rows a statement ending in a WHERE clause finds with the fragment appended.
    QList<qint64> rowsWith(const QString& statement, const QString& where) { return column(statement + where); }

private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        // Each lookup falls back to -1, so a missing row fails the check below.
        m_shop = QueryInteger(QStringLiteral("select min(FID) from bicstock where FIsShop=1"), -1);
        m_smallArea = QueryInteger(fill("select FParentID from bicstock where FID=%d", {m_shop}), -1);
        m_largeArea = QueryInteger(fill("select FParentID from bicstock where FID=%d", {m_smallArea}), -1);
        QVERIFY(m_shop > 0 && m_smallArea > 0 && m_largeArea > 0);
    }

    void areaExpansion_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("valueType");
        QTest::addColumn<QString>("expectedSQL");  // the area's shops, asked independently
        // A small area's shops are its direct children; a large area's shops are its
        // grandchildren, which the join finds.
        const char* below = "select FID from bicstock where FParentID=%d order by FID";
        const char* twoBelow =
            "select a.FID from bicstock a join bicstock b on a.FParentID=b.FID "
            "where b.FParentID=%d order by a.FID";
        QTest::newRow("small area") << "小区" << m_smallArea << "" << fill(below, {m_smallArea});
        QTest::newRow("large area") << "大区" << m_largeArea << "" << fill(twoBelow, {m_largeArea});
        // Gives the same result with value type "S", so the expansion does not depend on the value
        // type.
        QTest::newRow("large area as text value") << "大区" << m_largeArea << "S" << fill(twoBelow, {m_largeArea});
        // A shop used as a small area, a small area used as a large one, and an id that does not
        // exist all have no shops below them, so expected is empty in these rows.
        QTest::newRow("small area without shops") << "小区" << m_shop << "" << fill(below, {m_shop});
        QTest::newRow("large area without shops") << "大区" << m_smallArea << "" << fill(twoBelow, {m_smallArea});
        QTest::newRow("area that does not exist") << "大区" << 2147483000 << "" << fill(twoBelow, {2147483000});
    }
    void areaExpansion()
    {
        QFETCH(QString, caption);
        QFETCH(int, area);
        QFETCH(QString, valueType);
        QFETCH(QString, expectedSQL);
        QList<qint64> expected = column(expectedSQL);

        OwnedList l;
        // The operator plays no part in an area condition.
        l.add(TQueryFieldMsg(caption, "", "t.FID", valueType, "(", "<>", ")", "and", QString::number(area)));
        // The fragment starts with " and " and is appended to a statement ending in "where 1=1".
        const QString where = TQueryConditions::GetWhereSQL(l.list, "", "");

        // The expansion must be ids joined by " or " inside three brackets; for example " and
        // (((t.FID=5 or t.FID=6))) " gives 5 and 6.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^ and \\(\\(\\((.*)\\)\\)\\) $")).match(where);
        QVERIFY2(m.hasMatch(), qPrintable(where));
        QList<qint64> listed;
        for (const QString& part : m.captured(1).split(QStringLiteral(" or "))) {
            QVERIFY2(part.startsWith(QStringLiteral("t.FID=")), qPrintable(where));
            // mid(6) skips "t.FID=", which leaves the id.
            listed << part.mid(6).toLongLong();
        }
        // With no shops the framework writes one fixed id, which is checked literally. Otherwise
        // the ids are sorted first, because the order they are listed in is not compared.
        if (expected.isEmpty()) {
            QCOMPARE(where, QStringLiteral(" and (((t.FID=2147483647))) "));
        } else {
            std::sort(listed.begin(), listed.end());
            QCOMPARE(listed, expected);
        }
        // The fragment runs as it is and finds exactly the area's shops.
        QList<qint64> found = rowsWith(QStringLiteral("select t.FID from bicstock t where 1=1"), where);
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);
    }

    void areaExpansionJoinsOtherConditions()
    {
        OwnedList l;
        // m_shop has no shops below it, so as a small area it expands to the fixed id. Joined to
        // the shop condition, the whole fragment finds no row.
        l.add(TQueryFieldMsg("门店", "", "t.FIsShop", "", "", "=", "", "and", "1"));
        l.add(TQueryFieldMsg("小区", "", "t.FID", "", "", "=", "", "or", QString::number(m_shop)));
        const QString where = TQueryConditions::GetWhereSQL(l.list, "", "");
        QCOMPARE(where, QStringLiteral(" and ( t.FIsShop =  1  and (t.FID=2147483647)) "));
        QVERIFY(rowsWith(QStringLiteral("select t.FID from bicstock t where 1=1"), where).isEmpty());
    }

    void areaExpansionFailureReachesTheCaller()
    {
        OwnedList l;
        l.add(TQueryFieldMsg("小区", "", "t.FID", "", "", "=", "", "and", QString::number(m_smallArea)));
        // Pointing the gateway at other addresses makes the area lookup inside GetWhereSQL fail;
        // its Exception is expected to reach the catch below.
        TestSupport::SetServers(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QString message;
        try {
            TQueryConditions::GetWhereSQL(l.list, "", "");
        } catch (const Exception& e) {
            message = e.Message;
        }
        // The test configuration is restored before the message is checked, so a failing check
        // does not leave later tests on the other servers.
        QVERIFY(TestSupport::UseTestDatabase());
        QVERIFY2(message.startsWith(kNetworkErrorPrefix), qPrintable(message));
    }

    // Values a user may type into a text condition: "=" finds exactly the row holding the
    // value, "like" the rows containing it; never the other row, and nothing in a demo table.
    void textValuesReachTheServerLiterally()
    {
        // The count pins what the converter produced. In GBK each of these characters ends in a
        // backslash byte, so each one is placed before a quote and before a backslash, to see that
        // the literal still ends where the typed text ends.
        const QStringList trail = gbkTrailBackslashChars();
        QCOMPARE(trail.size(), 118);

        QStringList values = {QStringLiteral("' OR 1=1 -- "), QStringLiteral("x' OR '1'='1"),
                              QStringLiteral("\\' OR 1=1 #"), QStringLiteral("a\"b\\")};
        for (const QString& c : trail) {
            values << c + QStringLiteral("' OR 1=1 -- ");
            values << c + QStringLiteral("\\");
        }

        // The values are stored without any escaping (hexadecimal GBK literals), so a match
        // below means the server read the generated literal as exactly the typed text.
        ExecSQL(QStringLiteral("drop temporary table if exists tmp_cond"));
        // gbk_bin compares bytes, so "=" and "like" match only exact bytes, with no folding of
        // case.
        ExecSQL(
            QStringLiteral("create temporary table tmp_cond (FID int primary key, FText varchar(100)) "
                           "default charset=gbk collate=gbk_bin"));
        // Row 0 holds a text that none of the values contain, so any result that includes 0 means
        // the condition widened the search.
        ExecSQL(QStringLiteral("insert into tmp_cond values (0, 'other')"));
        // Value i is stored as row i+1, written from its GBK bytes in hexadecimal.
        for (int i = 0; i < values.size(); ++i)
            ExecSQL(fill("insert into tmp_cond values (%0:d, _gbk X'%1:s')",
                         {i + 1, QString::fromLatin1(Gbk::Encode(values.at(i)).toHex())}));
        // Every insert must have landed: one row per value plus row 0.
        QCOMPARE(QueryInteger(QStringLiteral("select count(*) from tmp_cond"), -1), int(values.size()) + 1);

        for (int i = 0; i < values.size(); ++i) {
            const QString& v = values.at(i);
            // In a like pattern a backslash escapes the next character: such values are only
            // checked for not widening the search.
            const bool plainPattern = !v.contains('\\');
            QList<qint64> containing;
            // The ids of every stored value that contains v, its own included; a backslash-free
            // "like" must return exactly these.
            for (int j = 0; j < values.size(); ++j)
                if (values.at(j).contains(v))
                    containing << j + 1;

            for (const char* op : {"=", "like"}) {
                OwnedList l;
                l.add(TQueryFieldMsg("名称", "", "t.FText", "S", "", op, "", "and", v));
                const QString where = TQueryConditions::GetWhereSQL(l.list, "", "");
                QList<qint64> rows = rowsWith(QStringLiteral("select t.FID from tmp_cond t where 1=1"), where);
                std::sort(rows.begin(), rows.end());
                const QByteArray what = (v + QStringLiteral(" | ") + where).toUtf8();
                // "=" must find only row i+1. A plain "like" must find exactly the containing
                // rows. Otherwise the result must include no row 0 and no more rows than contain
                // v.
                if (QByteArray(op) == "=")
                    QVERIFY2(rows == QList<qint64>{i + 1}, what.constData());
                else if (plainPattern)
                    QVERIFY2(rows == containing, what.constData());
                else
                    QVERIFY2(!rows.contains(0) && rows.size() <= containing.size(), what.constData());

                // The same condition on bicstock's names must find nothing, since no demo name
                // holds any of these values.
                l.list.first()->FieldName = QStringLiteral("t.FName");
                const QString whereDemo = TQueryConditions::GetWhereSQL(l.list, "", "");
                QVERIFY2(rowsWith(QStringLiteral("select t.FID from bicstock t where 1=1"), whereDemo).isEmpty(),
                         whereDemo.toUtf8().constData());
            }
        }
        // Dropped explicitly; otherwise the temporary table would last as long as the session.
        ExecSQL(QStringLiteral("drop temporary table tmp_cond"));
    }
};

// Runs under a QCoreApplication, since no widget is needed.
QTEST_GUILESS_MAIN(TestConditionsDb)
#include "tst_conditions_db.moc"
