#include "Config.h"
#include "DBGateway.h"
#include "DbFaults.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "PubData.h"
#include "PubFunc.h"
#include "TestSupport.h"
#include "UStringPointerList.h"

#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>
#include <mysql.h>

namespace {
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("<no error>");
}
// Everything a reader can learn of an opened query, or the error that opening raised.
QString openAndDump(const QString& sql, int timeout, bool responsive)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->CommandTimeout = timeout;
    q->SQL = sql;
    try {
        if (!responsive)
            OpenQuery(q.get());
        else if (TResponsiveRun run; !run.Open(q.get()))
            return QStringLiteral("<cancelled>");
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.Message;
    }
    QString out = QStringLiteral("%1 rows\n").arg(q->RecordCount());
    for (int i = 0; i < q->FieldCount(); ++i) {
        double sum = NAN;
        const bool summed = q->FieldSum(i, sum);
        out += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(q->FieldName(i))
                   .arg(int(q->FieldType(i)))
                   .arg(q->FieldSize(i))
                   .arg(summed ? QString::number(sum, 'g', 17) : QStringLiteral("-"));
    }
    for (; !q->Eof(); q->Next()) {
        for (int i = 0; i < q->FieldCount(); ++i)
            out += (q->IsNull(i) ? QStringLiteral("<null>") : q->AsString(i)) + QLatin1Char('\t');
        out += QLatin1Char('\n');
    }
    return out;
}
// A value with NULL told apart from empty text (QByteArray compares those equal).
QByteArray tagged(const char* p, unsigned long len)
{
    return p ? QByteArray("=") + QByteArray(p, qsizetype(len)) : QByteArray("NULL");
}

// Every value of a result as the server sends it, read by the client library alone on a session
// of its own: what the gateway's packed rows must give back.
QList<QList<QByteArray>> rawRows(const QString& sql)
{
    const TConfig& c = Config();
    MYSQL* m = mysql_init(nullptr);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "gbk");
    QList<QList<QByteArray>> out;
    if (!mysql_real_connect(m, c.PrimaryServer.toUtf8().constData(), c.DatabaseUser.toUtf8().constData(),
                            c.DatabasePassword.toUtf8().constData(), c.DatabaseName.toUtf8().constData(),
                            unsigned(c.DatabasePort), nullptr, 0)) {
        mysql_close(m);
        return out;
    }
    const QByteArray text = Gbk::Encode(sql);
    if (mysql_real_query(m, text.constData(), (unsigned long)text.size()) == 0) {
        if (MYSQL_RES* r = mysql_store_result(m)) {
            const unsigned n = mysql_num_fields(r);
            while (MYSQL_ROW row = mysql_fetch_row(r)) {
                const unsigned long* len = mysql_fetch_lengths(r);
                QList<QByteArray> values;
                for (unsigned i = 0; i < n; ++i)
                    values << tagged(row[i], len[i]);
                out << values;
            }
            mysql_free_result(r);
        }
    }
    mysql_close(m);
    return out;
}

// The current record's values as the gateway gives them back.
QList<QByteArray> rowOf(const TQuery& q)
{
    QList<QByteArray> values;
    for (int i = 0; i < q.FieldCount(); ++i) {
        unsigned long len = 0;
        const char* p = q.RawValue(i, &len);
        values << tagged(p, len);
    }
    return values;
}
}  // namespace

class TestGateway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void init() { TestSupport::SetServers(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")); }
    void cleanupTestCase() { ResetGateway(); }

    void fallsBackOnceAndStays()
    {
        // Nothing listens on 127.0.0.2: the primary fails, the fallback serves.
        TestSupport::SetServers(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"));
        std::unique_ptr<TQuery> q(CreateQuery());
        QCOMPARE(GetConnection()->Server, QStringLiteral("127.0.0.1"));
        q->SQL = QStringLiteral("select 1");
        OpenQuery(q.get());
        QCOMPARE(q->AsString(0), QStringLiteral("1"));
        // A lost connection is re-opened on the fallback, never on the primary again.
        GetConnection()->Close();
        Config().PrimaryServer = QStringLiteral("127.0.0.1");  // even were the primary back
        Config().FallbackServer = QStringLiteral("127.0.0.1");
        QVERIFY(GetConnection()->Connected());
        QCOMPARE(QueryInteger(QStringLiteral("select 5"), -1), 5);
    }

    void bothUnreachable()
    {
        TestSupport::SetServers(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        const QString first = errorOf([] { delete CreateQuery(); });
        QVERIFY2(first.startsWith(QStringLiteral("网络无法连接!请重试或检查网络。\r\n")), qPrintable(first));
        QVERIFY(first.size() > kNetworkErrorPrefix.size());  // the client's message follows
        // Second time: the connection comes back unopened, the statement reports the failure.
        std::unique_ptr<TQuery> q;
        q.reset(CreateQuery());
        QVERIFY(!q->Connection->Connected());
        q->SQL = QStringLiteral("select 1");
        const QString second = errorOf([&] { OpenQuery(q.get()); });
        QVERIFY2(second.startsWith(QStringLiteral("访问服务器出错!请重试或检查网络。\r\n")), qPrintable(second));
        QVERIFY(second.contains(QStringLiteral("127.0.0.3")));
    }

    void commandTimeout()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->CommandTimeout = 1;
        q->SQL = QStringLiteral("select sleep(4)");
        const QString err = errorOf([&] { OpenQuery(q.get()); });
        // Said as what it is, not as a fault of the network; no advice about dates to a statement
        // that has none (a sign-in, a dictionary): the report page gives its own.
        QCOMPARE(err,
                 QStringLiteral("服务器超过 1 秒没有回应，这一步已在服务器上停止。请稍后重试；仍不行请联系网管。"));
        // The next query notices the broken connection and opens a new one.
        QCOMPARE(QueryString(QStringLiteral("select 'ok'")), QStringLiteral("ok"));
    }

    // The responsive run gives what OpenQuery gives: rows, types and sums, or the same message.
    void responsiveRunMatchesOpenQuery_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("timeout");
        QTest::newRow("many columns and types") << "select * from product order by FID" << 20;
        QTest::newRow("many rows") << "select d.*, m.FStockID, m.FCreateTime from ShopRecentSalesD d "
                                      "join ShopRecentSalesM m on m.FID = d.FID order by d.FID, d.FLine"
                                   << 20;
        QTest::newRow("procedure with temporary tables") << "call FmSalePlan_EveryGoods(curdate(), '')" << 20;
        QTest::newRow("statement error") << "select FNoSuchColumn from product" << 20;
        QTest::newRow("command time-out") << "select sleep(3)" << 1;
    }
    void responsiveRunMatchesOpenQuery()
    {
        QFETCH(QString, sql);
        QFETCH(int, timeout);
        const QString blocking = openAndDump(sql, timeout, false);
        const QString responsive = openAndDump(sql, timeout, true);
        QCOMPARE(responsive, blocking);
        QVERIFY(!DatabaseBusy());
        // Whatever happened, the next statement runs (on a new session after the time-out).
        QCOMPARE(QueryString(QStringLiteral("select 'ok'")), QStringLiteral("ok"));
    }

    // While a responsive statement runs, nothing else reaches the connection; a stop request
    // ends it without an error, and the session serves the next statement.
    void responsiveRunHoldsAndStops()
    {
        const QString session = QueryString(QStringLiteral("select connection_id()"));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select sleep(30)");
        TResponsiveRun run;
        QString during;
        bool busy = false;
        QTimer::singleShot(300, [&] {
            busy = DatabaseBusy() && run.Running();
            during = errorOf([] { QueryString(QStringLiteral("select 1")); });
            run.Cancel();
        });
        QElapsedTimer t;
        t.start();
        QVERIFY(!run.Open(q.get()));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(busy);
        QCOMPARE(during, kDatabaseBusyMessage);
        QVERIFY(run.Cancelled() && !run.Running() && !DatabaseBusy());
        QCOMPARE(QString::number(run.ThreadId()), session);
        QVERIFY(!q->Active());
        QCOMPARE(QueryString(QStringLiteral("select connection_id()")), session);
    }

    // A stop request that cannot reach the server (here: the account's password no longer
    // works) gives the session up, so the statement still ends; the next call opens a new one.
    void stopWithoutSecondSessionDropsTheSession()
    {
        const QString session = QueryString(QStringLiteral("select connection_id()"));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select sleep(30)");
        TResponsiveRun run;
        const QString password = GetConnection()->Password;
        QTimer::singleShot(300, [&] {
            q->Connection->Password = QStringLiteral("not the password");
            run.Cancel();
        });
        QElapsedTimer t;
        t.start();
        const bool opened = run.Open(q.get());
        q->Connection->Password = password;
        QVERIFY(!opened);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!q->Connection->Connected());
        QVERIFY(QueryString(QStringLiteral("select connection_id()")) != session);
    }

    // "set names GBK" goes once at the start of each session, not before every statement.
    void setNamesOncePerSession()
    {
        ResetGateway();
        QStringList sent;
        SetStatementObserver([&sent](const QString& s) { sent << s; });
        const QString first = QueryString(QStringLiteral("select connection_id()"));
        QCOMPARE(QueryInteger(QStringLiteral("select 2"), -1), 2);
        ExecSQL(QStringLiteral("do 3"));
        QCOMPARE(sent, QStringList({"set names GBK", "select connection_id()", "select 2", "do 3"}));
        // A session the server ended is replaced at the next statement, which starts with it again.
        sent.clear();
        QVERIFY(DbFaults::Kill(first.toULong()));
        QTest::qWait(1100);  // past the moment in which an answered session is not pinged
        const QString second = QueryString(QStringLiteral("select connection_id()"));
        QVERIFY(second != first);
        QCOMPARE(sent, QStringList({"set names GBK", "select connection_id()"}));
        QCOMPARE(QueryString(QStringLiteral("select @@character_set_client")), QStringLiteral("gbk"));
        SetStatementObserver(nullptr);
    }

    // Right after an answer the session is not pinged first: a session lost in that moment
    // fails the statement, and the next one, pinged since a statement failed, opens a new one.
    void pingSparedRightAfterAnAnswer()
    {
        const QString first = QueryString(QStringLiteral("select connection_id()"));
        QVERIFY(DbFaults::Kill(first.toULong()));
        QString err;
        try {
            QueryString(QStringLiteral("select 1"));
        } catch (const Exception& e) {
            err = e.Message;
        }
        QVERIFY2(err.startsWith(kAccessErrorPrefix), qPrintable(err));
        QVERIFY(QueryString(QStringLiteral("select connection_id()")) != first);
    }

    void gbkTextRoundTrip()
    {
        ExecSQL(QStringLiteral("create temporary table t_gbk (id int, s varchar(200)) character set gbk"));
        // Characters whose second GBK byte is a backslash, quotes, backslashes, line breaks.
        const QString tricky = Gbk::Decode(QByteArray("\x81\x5C\xD5\x5C", 4));
        const QStringList values = {QStringLiteral("旗舰店"), tricky + QStringLiteral("'x\""),
                                    QStringLiteral("a\\'b\\\\c"), QStringLiteral("line1\r\nline2"),
                                    tricky + QStringLiteral("\\")};
        for (int i = 0; i < values.size(); ++i)
            ExecSQL(QStringLiteral("insert into t_gbk values(%1,'%2')").arg(i).arg(EscapeSQLString(values.at(i))));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select id, s from t_gbk order by id");
        OpenQuery(q.get());
        QCOMPARE(q->RecordCount(), values.size());
        for (int i = 0; !q->Eof(); q->Next(), ++i)
            QCOMPARE(q->FieldByName(QStringLiteral("S")).AsString(), values.at(i));
        // Characters GBK cannot hold arrive as "?".
        QCOMPARE(QueryString(QStringLiteral("select '%1'").arg(QStringLiteral("a\u0E01b"))), QStringLiteral("a?b"));
        // A lone line feed is read back as CR LF.
        QCOMPARE(QueryString(QStringLiteral("select 'a\\nb'")), QStringLiteral("a\r\nb"));
    }

    // Modes under which our escapes or double-quoted values would not mean what they say.
    void refusesUnsafeSqlMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("backslashes are plain characters") << QStringLiteral("NO_BACKSLASH_ESCAPES");
        QTest::newRow("double quotes make names") << QStringLiteral("ANSI_QUOTES");
        QTest::newRow("among other modes") << QStringLiteral("STRICT_TRANS_TABLES,ansi_quotes");
        QTest::newRow("as part of ANSI") << QStringLiteral("ANSI");
    }
    void refusesUnsafeSqlMode()
    {
        QFETCH(QString, mode);
        ExecSQL(QStringLiteral("set session sql_mode='%1'").arg(mode));
        const QString err = errorOf([] { QueryString(QStringLiteral("select 'a\\\\b'")); });
        const QString named = mode.contains(QStringLiteral("NO_BACKSLASH")) ? QStringLiteral("NO_BACKSLASH_ESCAPES")
                                                                            : QStringLiteral("ANSI_QUOTES");
        QCOMPARE(err, QStringLiteral("服务器启用了 %1, 不能安全地发送语句。").arg(named).prepend(kAccessErrorPrefix));
        // The refused session is dropped; a fresh one works again.
        QCOMPARE(QueryString(QStringLiteral("select 'a\\\\b'")), QStringLiteral("a\\b"));
    }

    // Nothing needs stacked statements; with them refused an escaping slip cannot add a second one.
    void refusesStackedStatements()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select 1; select 2");
        const QString err = errorOf([&] { OpenQuery(q.get()); });
        QVERIFY2(err.startsWith(kAccessErrorPrefix), qPrintable(err));
        ExecSQL(QStringLiteral("create temporary table t_stacked (id int)"));
        errorOf([] { ExecSQL(QStringLiteral("insert into t_stacked values (1); insert into t_stacked values (2)")); });
        QCOMPARE(QueryInteger(QStringLiteral("select count(*) from t_stacked"), -1), 0);
        // A procedure's result still comes back (it needs multiple results, not statements).
        q->SQL = QStringLiteral("call FmSalePlan_EveryGoods(\"2001-01-01\",\"\")");
        OpenQuery(q.get());
        QVERIFY(q->Active());
    }

    // Flags of the chain's tables may be BIT columns or tinyint(1): both read as numbers and booleans.
    void bitAndTinyintFlags_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("number");
        QTest::newRow("bit(1) set") << "b1"
                                    << "b'1'" << qint64(1);
        QTest::newRow("bit(1) clear") << "b1"
                                      << "b'0'" << qint64(0);
        QTest::newRow("tinyint(1) set") << "t1"
                                        << "1" << qint64(1);
        QTest::newRow("tinyint(1) clear") << "t1"
                                          << "0" << qint64(0);
        QTest::newRow("bit(8)") << "b8"
                                << "b'10100101'" << qint64(165);
        QTest::newRow("bit(64) wide") << "b64"
                                      << "0x0000010000000005" << (qint64(1) << 40) + 5;
    }
    void bitAndTinyintFlags()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(qint64, number);
        ExecSQL(QStringLiteral(
            "create temporary table if not exists t_flags (b1 bit(1), t1 tinyint(1), b8 bit(8), b64 bit(64))"));
        ExecSQL(QStringLiteral("delete from t_flags"));
        ExecSQL(QStringLiteral("insert into t_flags (%1) values (%2)").arg(column, value));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select b1, t1, b8, b64 from t_flags");
        OpenQuery(q.get());
        const TField f = q->FieldByName(column);
        QVERIFY(!f.IsNull());
        QCOMPARE(f.AsLargeInt(), number);
        QCOMPARE(f.AsBoolean(), number != 0);
        QCOMPARE(f.AsFloat(), double(number));
        QCOMPARE(f.AsString(), QString::number(number));
        // The other columns of the row are null and read as such.
        for (const char* other : {"b1", "t1", "b8", "b64"}) {
            if (column == QLatin1String(other))
                continue;
            QVERIFY(q->FieldByName(QLatin1String(other)).IsNull());
            QCOMPARE(q->FieldByName(QLatin1String(other)).AsBoolean(), false);
        }
        QCOMPARE(q->FieldByName(QStringLiteral("b1")).DataType(), TFieldType::ftBoolean);
        QCOMPARE(QueryInteger(QStringLiteral("select %1 from t_flags").arg(column), -1), int(number));
        QCOMPARE(QueryToText(QStringLiteral("select %1 from t_flags").arg(column), true),
                 column + QLatin1Char(':') + QString::number(number) + QStringLiteral("\r\n"));
    }

    void oneCallRoutines()
    {
        QCOMPARE(QueryInteger(QStringLiteral("select 1 from dual where 1=0"), -1), -1);
        QCOMPARE(QueryInteger(QStringLiteral("select 42"), 0), 42);
        QCOMPARE(QueryString(QStringLiteral("select 'x' from dual where 1=0")), QString());
        QCOMPARE(QueryToText(QStringLiteral("select 1 as A, 'x' as B"), true), QStringLiteral("A:1\tB:x\r\n"));
        QCOMPARE(QueryToText(QStringLiteral("select 1, 2 union all select 3, null"), false),
                 QStringLiteral("1\t2\r\n3\t\r\n"));
        QCOMPARE(QueryToText(QStringLiteral("select 1 from dual where 1=0"), true), QString());
        QVERIFY(ExecSQL(QStringLiteral("do 1")));
        const QString err = errorOf([] { ExecSQL(QStringLiteral("select * from no_such_table_here")); });
        QVERIFY(err.startsWith(kAccessErrorPrefix));

        TStringPointerList list;
        list.AddObject(QStringLiteral("stale"), nullptr);
        QueryToStringList(QStringLiteral("select 12, '旗舰店' union all select 3, 'b'"), &list);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Get(0), QStringLiteral("旗舰店"));
        QCOMPARE(reinterpret_cast<qintptr>(list.GetObject(0)), qintptr(12));
        QueryToStringList(QStringLiteral("select 1, 'a' from dual where 1=0"), &list);
        QCOMPARE(list.Count(), 0);

        std::unique_ptr<TQuery> q(CreateQuery());
        QVERIFY(ReopenDataSet(q.get(), QStringLiteral("select 1")));
        QVERIFY(!ReopenDataSet(q.get(), QStringLiteral("select 1 from dual where 1=0")));
        QVERIFY(q->Eof());
    }

    // A value that repeats down a column is kept once; every cell still gives back its own
    // bytes, in order and read at random, whatever the column's values look like.
    void repeatedValuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("null, empty, short, long and Chinese texts")
            << "select seq, case seq mod 5 when 0 then null when 1 then '' when 2 then 'ab' when 3 then 'abc' "
               "else 'a' end as T, if(seq mod 3 = 0, null, concat(_gbk x'C9CCC6B7', seq mod 7)) as G, "
               "repeat(char(65 + seq mod 3), 120 + 10 * (seq mod 3)) as L, if(seq mod 2, '', null) as E, "
               "cast(seq mod 40 as decimal(10,2)) as D from seq_1_to_3000";
        // Far more values than one- and two-byte numbers can name; repeats right after each
        // other, repeats found by their bytes, and a column that never repeats.
        QTest::newRow("many distinct values")
            << "select concat('v', seq div 2) as A, "
               "concat('w', cast(seq div 3 as signed) - cast(seq mod 3 as signed)) as B, "
               "concat('u', seq) as U from seq_1_to_180000";
        // A column stops looking for repeats when it finds none, and later repeats of values
        // seen before or after that stay exact.
        QTest::newRow("repeats after a stretch of new values")
            << "select concat('x', if(seq <= 9000 or seq > 12000, seq, seq mod 50)) as X, "
               "if(seq > 9000, concat('y', seq mod 7), concat('y', seq)) as Y from seq_1_to_15000";
        // Values of 9 to 40 bytes that share their first and last 8 bytes and differ only in
        // between (times, codes), and short ones that differ in a single middle byte.
        QTest::newRow("values alike at both ends")
            << "select concat('AAAAAAAA', lpad(seq mod 37, 1 + (seq div 37) mod 24, '0'), 'ZZZZZZZZ') as M, "
               "concat('2026-01-0', 1 + seq mod 3, ' 08:', lpad(seq mod 11, 2, '0'), ':00') as T, "
               "concat('ab', char(65 + seq mod 20), 'yz') as S, concat('q', char(65 + seq mod 3), 'q') as Q "
               "from seq_1_to_6000";
    }
    void repeatedValuesReadBackExactly()
    {
        QFETCH(QString, sql);
        const QList<QList<QByteArray>> expected = rawRows(sql);
        QVERIFY(!expected.isEmpty());
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = sql;
        OpenQuery(q.get());
        QCOMPARE(q->RecordCount(), int(expected.size()));
        for (int r = 0; !q->Eof(); q->Next(), ++r)
            QCOMPARE(rowOf(*q), expected[r]);
        // A reader moving backwards and jumping between far rows decodes each row on its own.
        std::shared_ptr<TDataSet> reader = q->CloneReader();
        auto* back = static_cast<TQuery*>(reader.get());
        for (int r = int(expected.size()) - 1; r >= 0; r -= 7) {
            back->MoveTo(r);
            QCOMPARE(rowOf(*back), expected[r]);
            back->MoveTo(int(expected.size()) - 1 - r);
            QCOMPARE(rowOf(*back), expected[expected.size() - 1 - r]);
        }
        // The rows outlive the query that fetched them.
        q.reset();
        back->MoveTo(0);
        QCOMPARE(rowOf(*back), expected[0]);
        for (int i = 0; i < back->FieldCount(); ++i)
            QCOMPARE(back->IsNull(i), expected[0][i] == "NULL");
    }

    // Footer totals are added while the rows arrive: each equals the sum, in row order, of the
    // values a reader gets from AsFloat, and the server's own sum. Doubles' 17 digits,
    // exponents, decimals, one-digit codes and NULLs take different ways through the reading.
    void totalsAsRead_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::newRow("double, 17 digits") << "seq / 7e0";
        QTest::newRow("double, exponents") << "if(seq mod 3, seq * 1e21, seq * 1e-9)";
        QTest::newRow("decimal, repeated") << "cast((seq mod 40) / 3 as decimal(12,4))";
        QTest::newRow("one-digit codes and nulls") << "if(seq mod 4 = 0, null, seq mod 10)";
        QTest::newRow("wide decimal") << "cast(seq as decimal(30,0)) * 123456789012345678";
    }
    void totalsAsRead()
    {
        QFETCH(QString, expr);
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select %1 as V from seq_1_to_9000").arg(expr);
        OpenQuery(q.get());
        QCOMPARE(q->RecordCount(), 9000);
        double sum = NAN;
        QVERIFY(q->FieldSum(0, sum));
        double read = 0;
        for (q->First(); !q->Eof(); q->Next())
            read += q->AsFloat(0);
        QCOMPARE(sum, read);
        const double server = QueryString(QStringLiteral("select sum(%1) from seq_1_to_9000").arg(expr)).toDouble();
        QVERIFY2(std::fabs(sum - server) <= 1e-12 * std::fabs(server),
                 qPrintable(QStringLiteral("%1 against %2").arg(sum, 0, 'g', 17).arg(server, 0, 'g', 17)));
    }

    void fieldsAndTypes()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral(
            "select count(*) as big, 7 as i, cast(1.25 as decimal(10,2)) as d, "
            "now() as t, cast('2020-03-27' as date) as dd, null as n, '中' as 名称, 1.5e0 as f");
        OpenQuery(q.get());
        QCOMPARE(q->FieldCount(), 8);
        QCOMPARE(q->FieldType(0), TFieldType::ftLargeint);
        QCOMPARE(q->FieldType(1), TFieldType::ftInteger);
        QCOMPARE(q->FieldType(2), TFieldType::ftBCD);
        QCOMPARE(q->FieldType(3), TFieldType::ftDateTime);
        QCOMPARE(q->FieldType(4), TFieldType::ftDate);
        QCOMPARE(q->FieldType(7), TFieldType::ftFloat);
        QCOMPARE(q->FieldByName(QStringLiteral("D")).AsFloat(), 1.25);
        QCOMPARE(q->FieldByName(QStringLiteral("dd")).AsDateTime(), QDateTime(QDate(2020, 3, 27), QTime(0, 0)));
        QVERIFY(q->FieldByName(QStringLiteral("n")).IsNull());
        QCOMPARE(q->FieldByName(QStringLiteral("名称")).AsString(), QStringLiteral("中"));
        QCOMPARE(q->FindField(QStringLiteral("missing")), -1);
        QVERIFY_THROWS_EXCEPTION(Exception, q->FieldByName(QStringLiteral("missing")));
        // The server's clock, read through the default text form.
        QVERIFY(qAbs(ServerNow().secsTo(QDateTime::currentDateTime())) < 120);
    }
};

QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
