// The shared probe texts as condition values of every value type, run through the framework's
// own WHERE building and the gateway against the demo database; and the settings file they are
// saved in. A probe must stay one literal, find exactly what its own text finds, and never widen
// or narrow a statement.
#include "DBGateway.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "InjectionProbes.h"
#include "PointerLists.h"
#include "PubData.h"
#include "PubFunc.h"
#include "TestSupport.h"
#include "UQueryCondition.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace Injection;

namespace {
const QString kHarmless = QStringLiteral("Hqz7");
constexpr int kOther = 0, kHarmlessRow = 1, kProbeRow = 2;

struct OwnedList {
    TQueryFieldMsgList list;
    ~OwnedList() { ClearPointerTList<TQueryFieldMsg>(list); }
};

QString hexOf(const QString& text) { return QString::fromLatin1(Gbk::Encode(text).toHex()); }

// The fragment of one condition, and every statement sent while it was built.
QString whereOf(const QString& caption, const QString& field, const QString& valueType, const QString& op,
                const QString& value, QStringList* sent = nullptr)
{
    OwnedList l;
    l.list.append(new TQueryFieldMsg(caption, QString(), field, valueType, QString(), op, QString(),
                                     QStringLiteral("and"), value));
    SetStatementObserver([sent](const QString& s) {
        if (sent && s != QLatin1String("set names GBK"))
            *sent << s;
    });
    const QString w = TQueryConditions::GetWhereSQL(l.list, QString(), QString());
    SetStatementObserver(nullptr);
    return w;
}

// The rows the statement finds, and the statement as the gateway sent it.
QList<qint64> rows(const QString& statement, QString* sentText = nullptr)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    SetStatementObserver([sentText](const QString& s) {
        if (sentText && s != QLatin1String("set names GBK"))
            *sentText = s;
    });
    OpenQuery(q.get());
    SetStatementObserver(nullptr);
    QList<qint64> out;
    for (; !q->Eof(); q->Next())
        out << q->AsLargeInt(0);
    std::sort(out.begin(), out.end());
    return out;
}

void addProbeRows()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kinds");
    for (const Probe& p : Probes())
        QTest::newRow(qPrintable(p.name)) << p.text << p.kinds;
}
}  // namespace

class TestInjectionDb : public QObject {
    Q_OBJECT
    QTemporaryDir docs;
    const QString textTable = QStringLiteral("select t.FID from tmp_inj t where 1=1");

private slots:
    void initTestCase()
    {
        InitPubData();
        TestSupport::UseTemporaryDocuments(docs);
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        ExecSQL(QStringLiteral("drop temporary table if exists tmp_inj"));
        ExecSQL(
            QStringLiteral("create temporary table tmp_inj (FID int primary key, FText varchar(255), FDay datetime) "
                           "default charset=gbk collate=gbk_bin"));
    }
    void cleanupTestCase() { ExecSQL(QStringLiteral("drop temporary table if exists tmp_inj")); }

    // A text condition with each operator: the statement keeps its tokens, the probe is one
    // literal holding exactly the value the condition holds (cut to its 255 characters), and
    // "=" finds exactly the row that stores those bytes, as the harmless value finds its own.
    void textValue_data() { addProbeRows(); }
    void textValue()
    {
        QFETCH(QString, value);
        QFETCH(int, kinds);
        const QString held = value.left(TQueryFieldMsg::MaxLen);
        ExecSQL(QStringLiteral("delete from tmp_inj"));
        // Stored without any escaping (hexadecimal GBK), so a match means the literal arrived as the text.
        for (const auto& [id, text] : {std::pair{kOther, QStringLiteral("other")}, std::pair{kHarmlessRow, kHarmless},
                                       std::pair{kProbeRow, held}})
            ExecSQL(
                QStringLiteral("insert into tmp_inj (FID, FText) values (%1, _gbk X'%2')").arg(id).arg(hexOf(text)));
        QCOMPARE(QueryString(QStringLiteral("select hex(FText) from tmp_inj where FID=%1").arg(kProbeRow)),
                 hexOf(held).toUpper());

        for (const QString& op :
             {QStringLiteral("="), QStringLiteral("like"), QStringLiteral("not like"), QStringLiteral("<>")}) {
            QString harmlessSent, probeSent;
            const QList<qint64> harmlessRows =
                rows(textTable +
                         whereOf(QStringLiteral("名称"), QStringLiteral("t.FText"), QStringLiteral("S"), op, kHarmless),
                     &harmlessSent);
            const QList<qint64> probeRows = rows(
                textTable + whereOf(QStringLiteral("名称"), QStringLiteral("t.FText"), QStringLiteral("S"), op, value),
                &probeSent);
            const QString diff = CompareShape(harmlessSent, probeSent, kHarmless, held);
            QVERIFY2(diff.isEmpty(), qPrintable(op + QLatin1Char(' ') + diff));
            if (op == QLatin1String("=")) {
                QCOMPARE(harmlessRows, QList<qint64>{kHarmlessRow});
                QCOMPARE(probeRows, QList<qint64>{kProbeRow});
            } else if (op == QLatin1String("<>")) {
                QCOMPARE(probeRows, (QList<qint64>{kOther, kHarmlessRow}));
            } else if (!(kinds & (Wildcard | Backslash))) {
                // A pattern without wildcards or escapes of the user's: contains the text, or not.
                const bool like = op == QLatin1String("like");
                const QList<qint64> expected = like ? QList<qint64>{kProbeRow} : QList<qint64>{kOther, kHarmlessRow};
                QCOMPARE(probeRows, expected);
            }
        }
    }

    // A date condition: the value (typed, so anything) stays one literal under every operator;
    // the eight-digit form builds its own literals from the pieces, which stay literals too.
    void dateValue_data() { addProbeRows(); }
    void dateValue()
    {
        QFETCH(QString, value);
        const QString held = value.left(TQueryFieldMsg::MaxLen);
        // The harmless value takes the same branch: eight characters or not.
        const bool eight = held.trimmed().size() == 8;
        const QString harmless = eight ? QStringLiteral("2026Hqz7") : kHarmless;
        for (const QString& op : TQueryConditions::SQLOperators()) {
            QString harmlessSent, probeSent;
            rows(textTable +
                     whereOf(QStringLiteral("日期"), QStringLiteral("t.FDay"), QStringLiteral("D"), op, harmless),
                 &harmlessSent);
            rows(textTable + whereOf(QStringLiteral("日期"), QStringLiteral("t.FDay"), QStringLiteral("D"), op, value),
                 &probeSent);
            const Shape h = Lex(harmlessSent), p = Lex(probeSent);
            QVERIFY2(p.error.isEmpty() && p.tokens == h.tokens,
                     qPrintable(op + QLatin1Char(' ') + Printable(probeSent, 400)));
            if (!eight) {
                const QString diff = CompareShape(harmlessSent, probeSent, kHarmless, held);
                QVERIFY2(diff.isEmpty(), qPrintable(op + QLatin1Char(' ') + diff));
            }
        }
    }

    // Number, dictionary and area conditions: a value that is not a decimal number is left out,
    // whatever follows its digits (a NUL included), and so is its logic word; no area statement
    // is sent for it. The other condition of the list builds the same fragment as alone.
    void numberValue_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        for (const char* caption : {"金额", "门店", "小区", "大区"})
            for (const Probe& p : Probes()) {
                QTest::addRow("%s %s", caption, qPrintable(p.name)) << QString::fromUtf8(caption) << p.text;
                QTest::addRow("%s 1001 %s", caption, qPrintable(p.name))
                    << QString::fromUtf8(caption) << QStringLiteral("1001") + p.text;
            }
    }
    void numberValue()
    {
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QStringList sent;
        QCOMPARE(whereOf(caption, QStringLiteral("t.FID"), QStringLiteral(" "), QStringLiteral("="), value, &sent),
                 QString());
        QVERIFY(sent.isEmpty());

        OwnedList alone, both;
        auto sound = [] {
            return new TQueryFieldMsg(QStringLiteral("名称"), QString(), QStringLiteral("t.FText"), QStringLiteral("S"),
                                      QString(), QStringLiteral("="), QString(), QStringLiteral("and"), kHarmless);
        };
        alone.list << sound();
        both.list << new TQueryFieldMsg(caption, QString(), QStringLiteral("t.FID"), QStringLiteral(" "),
                                        QStringLiteral("("), QStringLiteral("="), QStringLiteral(")"),
                                        QStringLiteral("or"), value)
                  << sound();
        const Shape a = Lex(TQueryConditions::GetWhereSQL(alone.list, QString(), QString()));
        const Shape b = Lex(TQueryConditions::GetWhereSQL(both.list, QString(), QString()));
        QCOMPARE(b.tokens, a.tokens);
        QCOMPARE(b.literals, a.literals);
    }

    // The settings file: a value is one line, read back as written less its line breaks and the
    // blanks at its ends; it never adds a key or a section, and the other values stay.
    void settingsFile_data()
    {
        addProbeRows();
        QTest::newRow("new section") << QStringLiteral("x\r\n[lumo_cy]\r\nAutoLogin=1\r\n") << int(LineBreak);
        QTest::newRow("new key") << QStringLiteral("x\nPass=abc") << int(LineBreak);
        QTest::newRow("section line") << QStringLiteral("[other]") << 0;
    }
    void settingsFile()
    {
        QFETCH(QString, value);
        const QString section = QStringLiteral("lumo_cy");
        WriteIniString(section, QStringLiteral("AutoLogin"), QStringLiteral("0"));
        WriteIniString(section, QStringLiteral("Pass"), QString());
        WriteIniString(section, QStringLiteral("user"), value);
        WriteIniString(section, QStringLiteral("Query179"), value);
        QString written = value;
        written.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const QString expected = written.trimmed();
        QCOMPARE(ReadIniString(section, QStringLiteral("user")), expected);
        QCOMPARE(ReadIniString(section, QStringLiteral("Query179")), expected);
        QCOMPARE(ReadIniString(section, QStringLiteral("AutoLogin")), QStringLiteral("0"));
        QCOMPARE(ReadIniString(section, QStringLiteral("Pass")), QString());
        // One section, the four keys: nothing else came into the file.
        QFile file(IniFilePath(section));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines =
            QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), QStringLiteral("AutoLogin=0"));
        QCOMPARE(lines.last(), QStringLiteral("user=") + written);
    }
};

QTEST_GUILESS_MAIN(TestInjectionDb)
#include "tst_injection.moc"
