// Conditions without a server: list splitting, operators, field declarations, WHERE
// fragments (the area captions need the database and are tested there) and saved conditions.
#include "Exception.h"
#include "PointerLists.h"
#include "PubFunc.h"
#include "TestSupport.h"
#include "UQueryCondition.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets QList<TQueryFieldMsg> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<TQueryFieldMsg>)

namespace {

// Settings section that holds the saved conditions in these tests.
const QString kSection = QStringLiteral("lumo_cy");

// Takes its arguments in reading order, caption, field, value type, operator, value, then logic,
// brackets and type, and reorders them for the constructor; logic defaults to and, the rest to
// empty.
TQueryFieldMsg cond(const QString& caption, const QString& field, const QString& valueType, const QString& op,
                    const QString& value, const QString& logic = QStringLiteral("and"), const QString& open = {},
                    const QString& close = {}, const QString& typeID = {})
{
    return TQueryFieldMsg(caption, typeID, field, valueType, open, op, close, logic, value);
}

// Gives the nine fields in the order they are saved, so records compare as string lists and line
// up with savedRecord's layout.
QStringList fieldsOf(const TQueryFieldMsg& r)
{
    return {r.Caption, r.TypeID, r.FieldName, r.ValueType, r.BracketOpen, r.Operator, r.BracketClose, r.Logic, r.Value};
}

// The list a page holds: allocated records, freed by the holder.
struct OwnedList {
    TQueryFieldMsgList list;
    OwnedList() = default;
    // Copies each record onto the heap, so the list owns copies and the caller's values stay
    // untouched.
    explicit OwnedList(const QList<TQueryFieldMsg>& records)
    {
        for (const TQueryFieldMsg& r : records)
            list.append(new TQueryFieldMsg(r));
    }
    // The list holds pointers: the destructor frees every record through ClearPointerTList, and
    // copying is deleted so no two holders free the same records.
    ~OwnedList() { ClearPointerTList<TQueryFieldMsg>(list); }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
};

// A page's declared conditions: type list shorter than the others, blanks around pieces,
// value types ending in a separator and a blank.
TQueryFieldsDeclaration declaration()
{
    TQueryFieldsDeclaration d;
    // The three type pieces cover only the first three names; the fourth field gets an empty type.
    d.FQueryType = QStringLiteral("; ;Stock");
    d.FQueryFieldsNames = QStringLiteral("t3.FName; t1.FStockID ;t1.FUpLoadTime;t1.FPrice");
    d.FQueryFieldsCaption = QStringLiteral("商品名称;门店 ;上传时间;单价");
    // The blank last piece comes out empty, like the empty second one.
    d.FQueryFieldsValueType = QStringLiteral("S;;D; ");
    d.FQueryFieldsSQLList = QStringLiteral(";StockListSQL;; ");
    return d;
}

// One saved record in the settings format: fields joined by backslash-t, ended by backslash-n.
QString savedRecord(const QStringList& fields) { return fields.join(QStringLiteral("\\t")) + QStringLiteral("\\n"); }

// A record that reading accepts, matching the first declared field: text value abc, no brackets,
// logic and.
const QStringList kNameRecord = {"商品名称", "", "t3.FName", "S", "", "like", "", "and", "abc"};
// A record that reading accepts for the second declared field, bracketed on its own and joined by
// or; many tests place changed records around it.
const QStringList kShopRecord = {"门店", "", "t1.FStockID", "", "(", "=", ")", "or", "5"};

}  // namespace

// Settings are written under the temporary directory held in m_docs, which lasts as long as the
// test object.
class TestConditions : public QObject {
    Q_OBJECT

    QTemporaryDir m_docs;

    // Writes text under the module's key without WriteQuerySetting, so hand-made and changed texts
    // can be fed to ReadQuerySetting.
    void saveRaw(int moduleID, const QString& text)
    {
        WriteIniString(kSection, TQueryConditions::QuerySettingKey(moduleID), text);
    }
    // Reads the stored text as is, to check WriteQuerySetting's exact format.
    QString readRaw(int moduleID) { return ReadIniString(kSection, TQueryConditions::QuerySettingKey(moduleID)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_docs.isValid());
        TestSupport::UseTemporaryDocuments(m_docs);
    }

    // A trailing separator adds no piece but a separator alone gives one empty piece, empty text
    // gives none, pieces keep their blanks, and a two-character separator matches only as those
    // two characters, so a real tab does not split.
    void splitQueryList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("trailing separator adds nothing") << "a;b;"
                                                         << ";" << QStringList{"a", "b"};
        QTest::newRow("empty piece between separators") << "a;;b"
                                                        << ";" << QStringList{"a", "", "b"};
        QTest::newRow("empty text") << ""
                                    << ";" << QStringList{};
        QTest::newRow("separator alone") << ";"
                                         << ";" << QStringList{""};
        QTest::newRow("leading separator") << ";a"
                                           << ";" << QStringList{"", "a"};
        QTest::newRow("last piece a blank") << "S;D; "
                                            << ";" << QStringList{"S", "D", " "};
        QTest::newRow("pieces not trimmed") << " a | b "
                                            << "|" << QStringList{" a ", " b "};
        // Traced: x, y, an empty piece between the two adjacent separators, z, and nothing after
        // the last.
        QTest::newRow("two-character separator") << "x\\ty\\t\\tz\\t"
                                                 << "\\t" << QStringList{"x", "y", "", "z"};
        QTest::newRow("real tab is no separator") << "x\ty"
                                                  << "\\t" << QStringList{"x\ty"};
    }
    void splitQueryList()
    {
        QFETCH(QString, text);
        QFETCH(QString, sep);
        QFETCH(QStringList, pieces);
        QCOMPARE(SplitQueryList(text, sep), pieces);
    }

    // Each shown operator maps to its SQL form and back.
    void operators_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sql");
        QTest::newRow("=") << "="
                           << "=";
        QTest::newRow(">") << ">"
                           << ">";
        QTest::newRow("<") << "<"
                           << "<";
        QTest::newRow("≥") << "≥"
                           << ">=";
        QTest::newRow("≤") << "≤"
                           << "<=";
        QTest::newRow("不等于") << "不等于"
                                << "<>";
        QTest::newRow("类似") << "类似"
                              << "like";
        QTest::newRow("不类似") << "不类似"
                                << "not like";
    }
    void operators()
    {
        QFETCH(QString, shown);
        QFETCH(QString, sql);
        QCOMPARE(TQueryConditions::OperatorToSQL(shown), sql);
        QCOMPARE(TQueryConditions::SQLToOperator(sql), shown);
        // The way back ignores letter case, so NOT LIKE also gives 不类似.
        QCOMPARE(TQueryConditions::SQLToOperator(sql.toUpper()), shown);
    }
    // Texts that are not known operators come back unchanged both ways; " like" shows that blanks
    // are not trimmed before the lookup, and ≥= that only whole texts match.
    void operatorsLeaveOtherTextsUnchanged()
    {
        for (const QString& t : {QStringLiteral("between"), QString(), QStringLiteral(" like"), QStringLiteral("≥=")}) {
            QCOMPARE(TQueryConditions::OperatorToSQL(t), t);
            QCOMPARE(TQueryConditions::SQLToOperator(t), t);
        }
    }

    // Long texts are cut when records are built: 255 characters for caption, type, field, value
    // type and value, 16 for brackets, operator and logic, and 255 for every field of a
    // TQueryFieldDefine.
    void recordsCutTexts()
    {
        const QString longText(300, QLatin1Char('x'));
        const TQueryFieldMsg r(longText, longText, longText, longText, longText, longText, longText, longText,
                               longText);
        for (const QString& f : {r.Caption, r.TypeID, r.FieldName, r.ValueType, r.Value})
            QCOMPARE(f.size(), 255);
        for (const QString& f : {r.BracketOpen, r.Operator, r.BracketClose, r.Logic})
            QCOMPARE(f.size(), 16);
        const TQueryFieldDefine d(longText, longText, longText, longText);
        for (const QString& f : {d.TypeID, d.FieldName, d.ValueType, d.DictName})
            QCOMPARE(f.size(), 255);
        // A character outside the basic plane is not cut in half.
        const QString emoji = QString(254, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80");
        // 254 letters and one emoji make 256 UTF-16 units, the emoji being a surrogate pair; a cut
        // at 255 would split the pair, so the whole emoji goes and 254 letters remain.
        QCOMPARE(CutQueryText(emoji, 255), QString(254, QLatin1Char('a')));
        // A text within the limit comes back whole.
        QCOMPARE(CutQueryText(QStringLiteral("abc"), 255), QStringLiteral("abc"));
    }

    // message starts as stale to show that a successful build clears it.
    void buildFieldDefines()
    {
        TQueryFieldDeclaredList fields;
        QString message = QStringLiteral("stale");
        QVERIFY(declaration().BuildFieldDefines(fields, &message));
        QVERIFY(message.isEmpty());
        QCOMPARE(fields.size(), 4);
        // Pieces are trimmed and matched by position: t1.FStockID and 门店 lose their blanks, blank
        // value-type and dictionary pieces come out empty, Stock goes to the third field and the
        // fourth, beyond the three type pieces, gets an empty type.
        const QStringList expected[] = {{"商品名称", "", "t3.FName", "S", ""},
                                        {"门店", "", "t1.FStockID", "", "StockListSQL"},
                                        {"上传时间", "Stock", "t1.FUpLoadTime", "D", ""},
                                        {"单价", "", "t1.FPrice", "", ""}};
        for (int i = 0; i < 4; ++i) {
            const TQueryFieldDeclared& f = fields.at(i);
            QCOMPARE(
                (QStringList{f.Caption, f.Define.TypeID, f.Define.FieldName, f.Define.ValueType, f.Define.DictName}),
                expected[i]);
        }
    }
    void buildFieldDefinesRefuses()
    {
        TQueryFieldDeclaredList fields;
        QString message;
        TQueryFieldsDeclaration d = declaration();
        // As a trailing separator adds nothing, this list splits into three pieces against four
        // names.
        d.FQueryFieldsSQLList = QStringLiteral(";StockListSQL;;");  // one dictionary name short
        QVERIFY(!d.BuildFieldDefines(fields, &message));
        QCOMPARE(message, QStringLiteral("数组维数不一致!(QueryType 4 4 4 3)"));
        // A refused build gives no fields.
        QVERIFY(fields.isEmpty());

        d = declaration();
        // Six type pieces against four names are still accepted, so the type list's length is not
        // compared.
        d.FQueryType = QStringLiteral("a;b;c;d;e;f");  // the type list takes no part in the test
        QVERIFY(d.BuildFieldDefines(fields, &message));

        // Without names nothing is built, and the refusal carries no message.
        d = TQueryFieldsDeclaration();
        d.FQueryFieldsCaption = QStringLiteral("x");
        QVERIFY(!d.BuildFieldDefines(fields, &message));
        QVERIFY(message.isEmpty());  // no names: nothing offered, nothing to say
    }

    // A number is an optional leading minus and digits with at most one point and at least one
    // digit; blanks, exponents, a plus sign and full-width digits all fail.
    void isDecimalNumber_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("number");
        QTest::newRow("integer") << "5" << true;
        QTest::newRow("negative decimal") << "-1.5" << true;
        QTest::newRow("trailing point") << "5." << true;
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("minus alone") << "-" << false;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("blank before") << " 5" << false;
        QTest::newRow("exponent") << "1e5" << false;
        QTest::newRow("plus sign") << "+5" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("full-width digit") << "５" << false;
        QTest::newRow("statement") << "1 or 1=1" << false;
    }
    void isDecimalNumber()
    {
        QFETCH(QString, value);
        QFETCH(bool, number);
        QCOMPARE(TQueryConditions::IsDecimalNumber(value), number);
    }

    void getWhereSQL_data()
    {
        // Each row gives conditions, a type and a prefix list, and the exact WHERE fragment
        // expected, doubled blanks included; an empty result means nothing was kept.
        QTest::addColumn<QList<TQueryFieldMsg>>("conditions");
        QTest::addColumn<QString>("typeID");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("where");

        const QString date = QStringLiteral("上传时间");
        const QString up = QStringLiteral("t1.FUpLoadTime");
        const QString d = QStringLiteral("D");
        const TQueryFieldMsg name = cond("商品名称", "t3.FName", "S", "like", "abc");
        const TQueryFieldMsg shop = cond("门店", "t1.FStockID", "", "=", "5");

        // Traced: like wraps abc in % and quotes, the number 5 stands bare, the date with =
        // becomes a range over the whole day, each condition joins the next by its own logic word,
        // the last one's and goes unused, and the whole is wrapped in " and ( ... ) ".
        QTest::newRow("worked example")
            << QList<TQueryFieldMsg>{name, cond("门店", "t1.FStockID", "", "=", "5", "or", "("),
                                     cond(date, up, d, "=", "20200301", "and", "", ")")}
            << ""
            << ""
            << " and ( t3.FName like  '%abc%'  and ( t1.FStockID =  5  or   (t1.FUpLoadTime >= '2020-03-01' and "
               "t1.FUpLoadTime <= '2020-03-01 23:59:59.999') ) ) ";

        // dates
        QTest::newRow("date = covers the day")
            << QList<TQueryFieldMsg>{cond(date, up, d, "=", "20200301")} << ""
            << ""
            << " and (  (t1.FUpLoadTime >= '2020-03-01' and t1.FUpLoadTime <= '2020-03-01 23:59:59.999')  ) ";
        // <> is the opposite: before the day or after its end.
        QTest::newRow("date <> excludes the day")
            << QList<TQueryFieldMsg>{cond(date, up, d, "<>", "20200301")} << ""
            << ""
            << " and (  (t1.FUpLoadTime < '2020-03-01' or t1.FUpLoadTime > '2020-03-01 23:59:59.999')  ) ";
        // <= compares against 23:59:59 of the day, without the milliseconds, and so does > in the
        // next row.
        QTest::newRow("date <= to the day's end") << QList<TQueryFieldMsg>{cond(date, up, d, "<=", "20200301")} << ""
                                                  << ""
                                                  << " and (  t1.FUpLoadTime <= '2020-03-01 23:59:59'  ) ";
        // A lower-case d counts as a date type too.
        QTest::newRow("date > after the day's end")
            << QList<TQueryFieldMsg>{cond(date, up, "d", ">", "20200301", "and", "(", ")")} << ""
            << ""
            << " and ( ( t1.FUpLoadTime > '2020-03-01 23:59:59' ) ) ";
        // >= and < leave the value as typed, so 20200301 is compared as text and the leading blank
        // in the next row stays.
        QTest::newRow("date >= value as stored")
            << QList<TQueryFieldMsg>{cond(date, up, d, ">=", "20200301", "and", "(", ")")} << ""
            << ""
            << " and ( ( t1.FUpLoadTime >= '20200301' ) ) ";
        QTest::newRow("date < value as stored") << QList<TQueryFieldMsg>{cond(date, up, d, "<", " 20200301")} << ""
                                                << ""
                                                << " and (  t1.FUpLoadTime < ' 20200301'  ) ";
        // Blanks are trimmed before the length test, so this eight-digit value still expands.
        QTest::newRow("blanks trimmed before the length test")
            << QList<TQueryFieldMsg>{cond(date, up, d, "<=", " 20200301 ")} << ""
            << ""
            << " and (  t1.FUpLoadTime <= '2020-03-01 23:59:59'  ) ";
        // Ten characters with dashes are not expanded and compare as that exact moment.
        QTest::newRow("date with dashes is that moment")
            << QList<TQueryFieldMsg>{cond(date, up, d, "=", "2020-03-01")} << ""
            << ""
            << " and (  t1.FUpLoadTime = '2020-03-01'  ) ";
        // 2020'301 has eight characters, so dashes go after the fourth and sixth, giving
        // 2020-'3-01, and only then is the quote escaped.
        QTest::newRow("date length tested before escaping")
            << QList<TQueryFieldMsg>{cond(date, up, d, "=", "2020'301")} << ""
            << ""
            << " and (  (t1.FUpLoadTime >= '2020-\\'3-01' and t1.FUpLoadTime <= '2020-\\'3-01 23:59:59.999')  ) ";
        // Not eight characters long, this value is only escaped: each quote gets a backslash.
        QTest::newRow("short date escaped") << QList<TQueryFieldMsg>{cond(date, up, d, "=", "1' or '1'")} << ""
                                            << ""
                                            << " and (  t1.FUpLoadTime = '1\\' or \\'1\\''  ) ";

        // texts
        QTest::newRow("text not like") << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "s", "not like", "abc")}
                                       << ""
                                       << ""
                                       << " and ( t3.FName not like  '%abc%' ) ";
        // = takes the text as it is, without %.
        QTest::newRow("text = without wildcards")
            << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "=", "abc")} << ""
            << ""
            << " and ( t3.FName =  'abc' ) ";
        // An empty text value still gives a condition: like with %% matches any text.
        QTest::newRow("empty text like matches any")
            << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "like", "")} << ""
            << ""
            << " and ( t3.FName like  '%%' ) ";
        QTest::newRow("empty text =") << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "=", "")} << ""
                                      << ""
                                      << " and ( t3.FName =  '' ) ";
        // Quotes in a text value get a backslash, so they stay inside the literal.
        QTest::newRow("quote escaped") << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "=", "x' or '1'='1")}
                                       << ""
                                       << ""
                                       << " and ( t3.FName =  'x\\' or \\'1\\'=\\'1' ) ";
        // The value a\'b: the backslash is doubled, then the quote escaped, giving a\\\'b.
        QTest::newRow("backslash before quote escaped")
            << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "like", "a\\'b")} << ""
            << ""
            << " and ( t3.FName like  '%a\\\\\\'b%' ) ";
        // % and _ in the value are not escaped, so they act as wildcards inside the added ones.
        QTest::newRow("wildcards of the value kept")
            << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "like", "5%_")} << ""
            << ""
            << " and ( t3.FName like  '%5%_%' ) ";
        // Text values keep their blanks.
        QTest::newRow("value not trimmed") << QList<TQueryFieldMsg>{cond("商品名称", "t3.FName", "S", "=", " a ")} << ""
                                           << ""
                                           << " and ( t3.FName =  ' a ' ) ";

        // numbers and logic words
        QTest::newRow("negative decimal") << QList<TQueryFieldMsg>{cond("单价", "t1.FPrice", " ", ">=", "-1.5")} << ""
                                          << ""
                                          << " and ( t1.FPrice >=  -1.5 ) ";
        // abc fails the decimal test and is left out with its or, so the first condition joins
        // t3.FCode by its own and.
        QTest::newRow("not a number: left out with its logic word")
            << QList<TQueryFieldMsg>{name, cond("单价", "t1.FPrice", "", "=", "abc", "or"),
                                     cond("商品名称", "t3.FCode", "S", "=", "x")}
            << ""
            << ""
            << " and ( t3.FName like  '%abc%'  and  t3.FCode =  'x' ) ";
        // With the only condition left out the whole fragment is empty.
        QTest::newRow("statement in a number value left out")
            << QList<TQueryFieldMsg>{cond("单价", "t1.FPrice", "", "=", "1 or 1=1")} << ""
            << ""
            << "";
        // A skipped first condition still leaves its blanks before the first kept one.
        QTest::newRow("first kept after a skipped one: two blanks")
            << QList<TQueryFieldMsg>{cond("单价", "t1.FPrice", "", "=", "x", "or"), name} << ""
            << ""
            << " and (   t3.FName like  '%abc%' ) ";
        // A single kept condition never uses its logic word.
        QTest::newRow("logic of the last kept unused")
            << QList<TQueryFieldMsg>{cond("门店", "t1.FStockID", "", "=", "5", "or")} << ""
            << ""
            << " and ( t1.FStockID =  5 ) ";
        // The logic word is trimmed before use.
        QTest::newRow("logic word trimmed")
            << QList<TQueryFieldMsg>{cond("门店", "t1.FStockID", "", "=", "5", " or "), name} << ""
            << ""
            << " and ( t1.FStockID =  5  or  t3.FName like  '%abc%' ) ";
        QTest::newRow("empty list") << QList<TQueryFieldMsg>{} << ""
                                    << ""
                                    << "";

        // types and prefixes
        const TQueryFieldMsg typed = cond("上传时间", up, d, ">=", "20200301", "and", "", "", " Stock ");
        // An empty type keeps only conditions with an empty type.
        QTest::newRow("empty type keeps untyped only") << QList<TQueryFieldMsg>{shop, typed} << ""
                                                       << ""
                                                       << " and ( t1.FStockID =  5 ) ";
        // The type matches after trimming and regardless of case; shop, which has no type, is left
        // out.
        QTest::newRow("type trimmed, letter case ignored") << QList<TQueryFieldMsg>{shop, typed} << "stock"
                                                           << ""
                                                           << " and (    t1.FUpLoadTime >= '20200301'  ) ";
        // A type no condition has gives an empty fragment.
        QTest::newRow("type nobody has") << QList<TQueryFieldMsg>{shop, typed} << "other"
                                         << ""
                                         << "";
        const QList<TQueryFieldMsg> mixed = {shop, name, cond("商品", "t2.FProdID", "", "=", "7")};
        // Prefixes are separated by | and compared with the start of each field regardless of
        // case; t2.FProdID starts with neither.
        QTest::newRow("prefixes, letter case ignored") << mixed << ""
                                                       << "t1.|T3."
                                                       << " and ( t1.FStockID =  5  and  t3.FName like  '%abc%' ) ";
        // The prefix list is trimmed before use.
        QTest::newRow("prefix list trimmed") << mixed << ""
                                             << " t2. "
                                             << " and (   t2.FProdID =  7 ) ";
        // A prefix longer than every field matches none.
        QTest::newRow("prefix longer than the field") << mixed << ""
                                                      << "t2.FProdIDX"
                                                      << "";
        // | alone gives only empty pieces, which match nothing, so nothing is kept.
        QTest::newRow("prefix list without prefixes keeps nothing") << mixed << ""
                                                                    << "|"
                                                                    << "";
    }
    void getWhereSQL()
    {
        QFETCH(QList<TQueryFieldMsg>, conditions);
        QFETCH(QString, typeID);
        QFETCH(QString, prefix);
        QFETCH(QString, where);
        // The records are put on the heap as a page holds them and freed when l goes.
        OwnedList l(conditions);
        QCOMPARE(TQueryConditions::GetWhereSQL(l.list, typeID, prefix), where);
    }

    // The page appends its scope after " and (...) ": brackets that do not pair in the part
    // joined could close that wrapper and put the scope inside one branch of an "or".
    void bracketsThatDoNotPair_data()
    {
        // Each row gives the conditions, a prefix, the index and kind FindBracketFault should
        // report over the whole list, and whether GetWhereSQL refuses with that prefix.
        QTest::addColumn<QList<TQueryFieldMsg>>("conditions");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("faultAt");  // in the whole list; -1 none
        QTest::addColumn<bool>("extraClose");
        QTest::addColumn<bool>("refused");  // by GetWhereSQL with the prefix
        auto shop = [](const char* v, const char* logic, const char* open, const char* close) {
            return cond("门店", "t1.FStockID", "", "=", v, logic, open, close);
        };
        auto name = [](const char* logic, const char* open, const char* close) {
            return cond("商品名称", "t3.FName", "S", "like", "奶", logic, open, close);
        };
        using L = QList<TQueryFieldMsg>;
        // Record 0 closes a bracket before any is open, so it is the fault and an extra close.
        QTest::newRow("closed early to leave the wrapper")
            << L{shop("1002", "or", "", ")"), shop("1001", "and", "(", "")} << "" << 0 << true << true;
        // Record 0 opens and nothing closes, so it is reported as left open.
        QTest::newRow("opened, never closed")
            << L{shop("1", "or", "(", ""), shop("2", "and", "", "")} << "" << 0 << false << true;
        // Record 1 opens and closes its own pair; records 0 and 2 stay open and the later one, 2,
        // is reported.
        QTest::newRow("the last of two opened stays open")
            << L{shop("1", "or", "(", ""), shop("2", "or", "(", ")"), name("and", "(", "")} << "" << 2 << false << true;
        // Two opened, three closed: record 1, which holds the third close, is reported.
        QTest::newRow("closes one more than opened")
            << L{shop("1", "or", "((", ""), shop("2", "and", "", ")))")} << "" << 1 << true << true;
        QTest::newRow("closed before opened")
            << L{shop("1", "or", "", ")"), shop("2", "and", "(", "")} << "" << 0 << true << true;
        // Other text in a bracket field makes the record a fault though its brackets pair.
        QTest::newRow("other text in a bracket") << L{shop("1", "or", "( 1=1 ", ")")} << "" << 0 << false << true;
        // Nested and spread over three records, the brackets pair: no fault, and GetWhereSQL
        // accepts.
        QTest::newRow("or first, nested")
            << L{shop("1", "or", "((", ""), shop("2", "and", "", ")"), name("and", "", ")")} << "" << -1 << false
            << false;
        // Blanks around a bracket are allowed.
        QTest::newRow("or last, blanks around")
            << L{shop("1", "and", " (", ""), shop("2", "or", "", ") ")} << "" << -1 << false << false;
        // The whole list pairs, but with t3. only the opening record is kept, so GetWhereSQL
        // refuses.
        QTest::newRow("pairs, but not in the prefix's part")
            << L{name("or", "(", ""), shop("2", "and", "", ")")} << "t3." << -1 << false << true;
        // With the prefix keeping only t1.FStockID, the kept record pairs on its own.
        QTest::newRow("pairs in the prefix's part")
            << L{name("or", "(", ")"), shop("2", "and", "(", ")")} << "t1.FStockID" << -1 << false << false;
        // A number condition without a number is left out, and its bracket with it.
        QTest::newRow("pairs, but a row left out")
            << L{cond("门店", "t1.FStockID", "", "=", "x", "or", "(", ""), name("and", "", ")")} << "" << -1 << false
            << true;
    }
    void bracketsThatDoNotPair()
    {
        QFETCH(QList<TQueryFieldMsg>, conditions);
        QFETCH(QString, prefix);
        QFETCH(int, faultAt);
        QFETCH(bool, extraClose);
        QFETCH(bool, refused);
        OwnedList l(conditions);
        // FindBracketFault tests the list as given, without the prefix and without leaving out
        // rows that fail the decimal test; those matter only inside GetWhereSQL.
        const TQueryConditions::TBracketFault fault =
            TQueryConditions::FindBracketFault(QList<const TQueryFieldMsg*>(l.list.cbegin(), l.list.cend()));
        QCOMPARE(fault.Index, faultAt);
        // ExtraClose is only compared when a fault is expected.
        if (faultAt >= 0)
            QCOMPARE(fault.ExtraClose, extraClose);
        QString where;
        QString message;
        // A refusal comes as an Exception whose Message is UnbalancedBracketsMessage; an accepted
        // list must give a non-empty fragment with as many ( as ).
        try {
            where = TQueryConditions::GetWhereSQL(l.list, "", prefix);
        } catch (const Exception& e) {
            message = e.Message;
        }
        QCOMPARE(message, refused ? TQueryConditions::UnbalancedBracketsMessage() : QString());
        if (!refused) {
            QVERIFY(!where.isEmpty());
            QCOMPARE(where.count('('), where.count(')'));
        }
    }

    // A key added as the drill-down adds it narrows every condition of its type, and leaves the
    // others and the list it came from alone.
    void withAddedCondition_data()
    {
        // The key added in every row is t3.FBigTypeID = 7 with logic or and an empty type.
        QTest::addColumn<QList<TQueryFieldMsg>>("conditions");
        QTest::addColumn<QString>("where");     // of the empty type, with the key added
        QTest::addColumn<QString>("sumWhere");  // of the type "Sum", the same before and after
        QTest::addColumn<int>("added");         // conditions the key adds
        const TQueryFieldMsg a = cond("门店", "t1.FStockID", "", "=", "1");
        const TQueryFieldMsg b = cond("门店", "t1.FStockID", "", "=", "2");
        const TQueryFieldMsg aOr = cond("门店", "t1.FStockID", "", "=", "1", "or");
        const TQueryFieldMsg bOr = cond("门店", "t1.FStockID", "", "=", "2", "or");
        const TQueryFieldMsg margin = cond("利润额", "FMargin", "", ">", "9", "or", {}, {}, "Sum");
        const TQueryFieldMsg notANumber = cond("门店", "t1.FStockID", "", "=", "x", "or");

        QTest::newRow("none") << QList<TQueryFieldMsg>{} << " and ( t3.FBigTypeID =  7 ) "
                              << "" << 1;
        // The single condition is joined to the key by and, though its own logic is or, so the key
        // narrows it.
        QTest::newRow("one, its logic or")
            << QList<TQueryFieldMsg>{aOr} << " and ( t1.FStockID =  1  and  t3.FBigTypeID =  7 ) "
            << "" << 1;
        // Conditions joined by and need no bracket; the key is simply joined with and.
        QTest::newRow("joined by and") << QList<TQueryFieldMsg>{a, b}
                                       << " and ( t1.FStockID =  1  and  t1.FStockID =  2  and  t3.FBigTypeID =  7 ) "
                                       << "" << 1;
        // Or-ed conditions are wrapped in one extra pair before the key is joined with and, so the
        // key narrows both branches.
        QTest::newRow("joined by or: bracketed")
            << QList<TQueryFieldMsg>{aOr, bOr}
            << " and (( t1.FStockID =  1  or  t1.FStockID =  2 ) and  t3.FBigTypeID =  7 ) "
            << "" << 1;
        // Their own pair stays inside the added one.
        QTest::newRow("brackets of their own kept")
            << QList<TQueryFieldMsg>{cond("门店", "t1.FStockID", "", "=", "1", "or", "("),
                                     cond("门店", "t1.FStockID", "", "=", "2", "and", "", ")")}
            << " and ((( t1.FStockID =  1  or  t1.FStockID =  2 )) and  t3.FBigTypeID =  7 ) "
            << "" << 1;
        // notANumber stays in the returned list but not in the fragment, and the added pair still
        // closes before the key.
        QTest::newRow("a condition left out ends the list")
            << QList<TQueryFieldMsg>{aOr, b, notANumber}
            << " and (( t1.FStockID =  1  or  t1.FStockID =  2 ) and  t3.FBigTypeID =  7 ) "
            << "" << 1;
        // The Sum condition in between is left as it was: its fragment is the same as without the
        // key, while the empty-type conditions are still bracketed across it.
        QTest::newRow("another type between")
            << QList<TQueryFieldMsg>{aOr, margin, b}
            << " and (( t1.FStockID =  1  or  t1.FStockID =  2 ) and  t3.FBigTypeID =  7 ) "
            << " and (   FMargin >  9 ) " << 1;
        const TQueryFieldMsg key = cond("商品大类", "t3.FBigTypeID", "", "=", "7");
        // An equal key already joined by and is in force, so nothing is added.
        QTest::newRow("the key already there")
            << QList<TQueryFieldMsg>{a, key} << " and ( t1.FStockID =  1  and  t3.FBigTypeID =  7 ) "
            << "" << 0;
        // The key as one branch of an or does not narrow alone, so it is added again.
        QTest::newRow("the key as one of two or-ed")
            << QList<TQueryFieldMsg>{cond("商品大类", "t3.FBigTypeID", "", "=", "7", "or"), b}
            << " and (( t3.FBigTypeID =  7  or  t1.FStockID =  2 ) and  t3.FBigTypeID =  7 ) "
            << "" << 1;
    }
    void withAddedCondition()
    {
        QFETCH(QList<TQueryFieldMsg>, conditions);
        QFETCH(QString, where);
        QFETCH(QString, sumWhere);
        QFETCH(int, added);
        OwnedList l(conditions);
        // Saved text of the original list, to show afterwards that WithAddedCondition left it
        // unchanged.
        const QString before = TQueryConditions::QuerySettingText(l.list);
        OwnedList withKey;
        // withKey owns and frees the returned records, so the test expects them to be separate
        // from those of l.
        withKey.list =
            TQueryConditions::WithAddedCondition(l.list, cond("商品大类", "t3.FBigTypeID", "", "=", "7", "or"));
        QCOMPARE(TQueryConditions::GetWhereSQL(withKey.list, QString(), QString()), where);
        QCOMPARE(TQueryConditions::GetWhereSQL(withKey.list, QStringLiteral("Sum"), QString()), sumWhere);
        QCOMPARE(TQueryConditions::QuerySettingText(l.list), before);
        // added counts how many more records the returned list holds.
        QCOMPARE(withKey.list.size(), l.list.size() + added);
    }

    void savedFormatIsExact()
    {
        OwnedList l({cond("商品名称", "t3.FName", "S", "like", "abc"),
                     TQueryFieldMsg("上传时间", "Stock", "t1.FUpLoadTime", "D", "(", ">=", ")", "or", "20200301")});
        TQueryConditions::WriteQuerySetting(48, l.list);
        // Each record is its nine fields joined by backslash-t and ended by backslash-n, an empty
        // field being nothing between two separators.
        QCOMPARE(readRaw(48), QStringLiteral("商品名称\\t\\tt3.FName\\tS\\t\\tlike\\t\\tand\\tabc\\n"
                                             "上传时间\\tStock\\tt1.FUpLoadTime\\tD\\t(\\t>=\\t)\\tor\\t20200301\\n"));
        QFile f(IniFilePath(kSection));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The key appears in the ini file as Query48.
        QVERIFY(f.readAll().contains("Query48="));

        OwnedList empty;
        // Writing an empty list leaves the key with empty text.
        TQueryConditions::WriteQuerySetting(48, empty.list);
        QCOMPARE(readRaw(48), QString());
    }

    void savedConditionsRoundTrip()
    {
        // The records cover quotes, a backslash and a trailing blank in a value, an empty text
        // value, nested and fourfold brackets, and a typed date; all match fields of
        // declaration(), so reading drops none.
        const QList<TQueryFieldMsg> records = {
            cond("商品名称", "t3.FName", "S", "like", "含'引号\"和\\反斜杠 "),
            cond("商品名称", "t3.FName", "S", "not like", ""),  // empty text value
            cond("门店", "t1.FStockID", "", "<>", "5", "or", "((", "))"),
            TQueryFieldMsg("上传时间", "Stock", "t1.FUpLoadTime", "D", "((((", "<=", "))))", "and", "20200301"),
            cond("单价", "t1.FPrice", "", ">", "-1.5", "or", "(", ")")};  // brackets that pair come back
        OwnedList saved(records);
        TQueryConditions::WriteQuerySetting(7, saved.list);

        // The stale record shows that reading replaces the list rather than adding to it.
        OwnedList read({cond("stale", "x", "", "=", "1")});
        TQueryConditions::ReadQuerySetting(7, read.list, declaration());
        QCOMPARE(read.list.size(), records.size());
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(fieldsOf(*read.list.at(i)), fieldsOf(records.at(i)));
        // The read-back list gives the same fragment as the one saved.
        QCOMPARE(TQueryConditions::GetWhereSQL(read.list, "", ""), TQueryConditions::GetWhereSQL(saved.list, "", ""));

        // Another module's key is apart; a missing key gives an empty list.
        TQueryConditions::ReadQuerySetting(8, read.list, declaration());
        QVERIFY(read.list.isEmpty());
    }

    void readingRules_data()
    {
        // Each row stores text under module 9 and lists the records, as nine fields each, that
        // reading must give back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        const QStringList name = kNameRecord;
        const QStringList shop = kShopRecord;
        QStringList empty = name;
        empty[8] = QString();
        QStringList blanks = name;
        blanks[8] = QStringLiteral(" a b ");

        QTest::newRow("two records") << savedRecord(name) + savedRecord(shop) << QList<QStringList>{name, shop};
        // Empty records before, between and after are skipped.
        QTest::newRow("empty records dropped") << "\\n\\n" + savedRecord(name) + "\\n" << QList<QStringList>{name};
        // A record of seven fields is ignored while the one after it is still read.
        QTest::newRow("fewer than nine fields ignored")
            << savedRecord(name.mid(0, 7)) + savedRecord(shop) << QList<QStringList>{shop};
        // A value cut at a separator's text would quietly be another condition: the record is dropped.
        QTest::newRow("more than nine fields dropped")
            << savedRecord(name + QStringList{"extra", "more"}) << QList<QStringList>{};
        // Backslash-t inside the value splits it into a tenth field, so the record is dropped.
        QTest::newRow("value holding backslash-t dropped")
            << savedRecord(name.mid(0, 8) + QStringList{"ab\\tcd"}) << QList<QStringList>{};
        // Backslash-n inside the value splits the record in two, neither with nine fields, so both
        // parts go.
        QTest::newRow("value holding backslash-n dropped")
            << savedRecord(name.mid(0, 8) + QStringList{"ab\\ncd"}) << QList<QStringList>{};
        // C:\new holds backslash-n text and is dropped the same way, yet the next record is still
        // read.
        QTest::newRow("backslash-n value, then a record")
            << savedRecord(name.mid(0, 8) + QStringList{"C:\\new"}) + savedRecord(shop) << QList<QStringList>{shop};
        // An empty value at the end of a record comes back empty.
        QTest::newRow("empty text value restored") << savedRecord(empty) << QList<QStringList>{empty};
        // The last record may lack its backslash-n even when its value is empty.
        QTest::newRow("empty value as the last record without its end")
            << savedRecord(shop) + empty.join("\\t") << QList<QStringList>{shop, empty};
        // Fields keep their blanks.
        QTest::newRow("fields not trimmed") << savedRecord(blanks) << QList<QStringList>{blanks};
        // A 300-character value is cut to 255.
        QTest::newRow("value cut to 255") << savedRecord(name.mid(0, 8) + QStringList{QString(300, 'v')})
                                          << QList<QStringList>{(name.mid(0, 8) << QString(255, 'v'))};
        // Empty text gives no records.
        QTest::newRow("empty text") << QString() << QList<QStringList>{};
    }
    void readingRules()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        // The row's text is stored under module 9 and read with the sound declaration.
        saveRaw(9, text);
        OwnedList l;
        TQueryConditions::ReadQuerySetting(9, l.list, declaration());
        QList<QStringList> got;
        for (const TQueryFieldMsg* r : l.list)
            got << fieldsOf(*r);
        QCOMPARE(got, records);
    }

    // Records must test a declared field with what the editor offers; the settings file is
    // outside input, so anything else is dropped before it can reach a statement.
    void tamperedSettingsNeverReachSQL_data()
    {
        // Each row changes one field of kShopRecord and gives a text that must not appear in the
        // fragment and how many records reading keeps.
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("kept");
        auto with = [](int i, const QString& v) {
            QStringList r = kShopRecord;
            r[i] = v;
            return r;
        };
        // Extra text after a declared field name is refused.
        QTest::newRow("field") << with(2, "t1.FStockID or 1=1") << "1=1" << 2;
        // A declared field under another field's caption is refused.
        QTest::newRow("field of another declared caption") << with(2, "t3.FName") << "t3.FName =" << 2;
        // Captions must be declared too.
        QTest::newRow("caption not declared") << with(0, "小区") << "小区" << 2;
        // The type must be the field's declared type.
        QTest::newRow("type changed") << with(1, "x) or (1=1") << "1=1" << 2;
        // The value type S would quote the value as text, so it too must match the declaration.
        QTest::newRow("value type changed to text") << with(3, "S") << "'5'" << 2;
        // Only operators the editor offers are taken.
        QTest::newRow("operator") << with(5, "= 1 or 1=1 or") << "1=1" << 2;
        // Upper-case LIKE is refused on reading, though SQLToOperator accepts upper case.
        QTest::newRow("operator upper case") << with(5, "LIKE") << "LIKE" << 2;
        // A bracket field may hold brackets only.
        QTest::newRow("opening bracket") << with(4, "(1=1) or (") << "1=1" << 2;
        QTest::newRow("closing bracket") << with(6, ") or (1=1") << "1=1" << 2;
        // The logic word must be and or or.
        QTest::newRow("logic word") << with(7, "or 1=1 or") << "1=1" << 2;
        // A blank before or is enough to refuse the record, though GetWhereSQL trims logic words.
        QTest::newRow("logic word with blanks") << with(7, " or") << "or" << 2;
        // A number value is not checked on reading: the decimal test keeps it out of the statement.
        QTest::newRow("number value") << with(8, "5 or 1=1") << "1=1" << 3;
    }
    void tamperedSettingsNeverReachSQL()
    {
        QFETCH(QStringList, record);
        QFETCH(QString, payload);
        QFETCH(int, kept);
        // The tampered record sits between two sound ones, which still come back.
        saveRaw(10, savedRecord(kNameRecord) + savedRecord(record) + savedRecord(kShopRecord));
        OwnedList l;
        TQueryConditions::ReadQuerySetting(10, l.list, declaration());
        // The two sound records survive, three when the changed one passes the reading checks.
        QCOMPARE(l.list.size(), kept);
        const QString where = TQueryConditions::GetWhereSQL(l.list, "", "");
        // The payload must be absent while both sound conditions still appear.
        QVERIFY2(!where.contains(payload), qPrintable(where));
        QVERIFY2(where.contains("t3.FName like  '%abc%'") && where.contains("t1.FStockID =  5"), qPrintable(where));
    }
    // A saved list whose brackets do not pair is not taken at all, even when each record is
    // sound, and even when it is a dropped record that leaves the rest unpaired.
    void savedBracketsThatDoNotPairDropTheList_data()
    {
        // closes is the name record with a closing bracket and or, opens the shop record without
        // its closing bracket, and closesBadOperator also has between, which reading refuses.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QStringList closes = kNameRecord;
        closes[6] = ")";
        closes[7] = "or";
        QStringList opens = kShopRecord;
        opens[6] = "";
        QStringList closesBadOperator = closes;
        closesBadOperator[5] = "between";
        // closes shuts a bracket before any is open.
        QTest::newRow("closed early") << savedRecord(closes) + savedRecord(kShopRecord) << false;
        // opens is never closed.
        QTest::newRow("left open") << savedRecord(kNameRecord) + savedRecord(opens) << false;
        // The only closing record is dropped for its operator, so opens stays open and the whole
        // list goes.
        QTest::newRow("its closing record dropped") << savedRecord(opens) + savedRecord(closesBadOperator) << false;
        // With the middle record dropped, opens and closes still pair, so the list is taken.
        QTest::newRow("a dropped record between a pair")
            << savedRecord(opens) + savedRecord(closesBadOperator) + savedRecord(closes) << true;
        QTest::newRow("pairs") << savedRecord(kNameRecord) + savedRecord(kShopRecord) << true;
    }
    void savedBracketsThatDoNotPairDropTheList()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        saveRaw(12, text);
        OwnedList l;
        // This record must be gone afterwards whether or not the list is taken.
        l.list.append(new TQueryFieldMsg(cond("门店", "t1.FStockID", "", "=", "9")));  // replaced by reading
        // ReadQuerySetting reports whether the saved list was taken; a refused list leaves l
        // empty.
        QCOMPARE(TQueryConditions::ReadQuerySetting(12, l.list, declaration()), taken);
        QCOMPARE(l.list.isEmpty(), !taken);
        // Whatever is read never has a bracket fault.
        QCOMPARE(TQueryConditions::FindBracketFault(QList<const TQueryFieldMsg*>(l.list.cbegin(), l.list.cend())).Index,
                 -1);
    }
    // A declaration with one caption against four names cannot be built, so reading gives nothing;
    // the sound declaration reads the same text.
    void settingsOfAnUndeclaringPageGiveNothing()
    {
        saveRaw(11, savedRecord(kNameRecord));
        OwnedList l;
        TQueryFieldsDeclaration broken = declaration();
        broken.FQueryFieldsCaption = QStringLiteral("商品名称");
        TQueryConditions::ReadQuerySetting(11, l.list, broken);
        QVERIFY(l.list.isEmpty());
        TQueryConditions::ReadQuerySetting(11, l.list, declaration());
        QCOMPARE(l.list.size(), 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
