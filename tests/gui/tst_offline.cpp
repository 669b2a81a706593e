// The last results kept for when the server cannot be reached, offscreen against the demo
// database. "Offline" is the gateway pointed at loopback addresses where nothing listens
// (127.0.0.2, 127.0.0.3) after a query that worked: the page shows the result kept for the same
// view and conditions under the "离线" banner, allows no edit, and the next query that works
// replaces both. The file keeps its bounds and its age, holds nothing readable without the
// employee's key of this run, and a damaged or unreadable one is passed over with a note.
#include "Config.h"
#include "Encodings.h"
#include "OfflineCache.h"
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "ShopSalesMX.h"
#include "StockLowerUpperNum.h"

#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <sys/stat.h>

namespace {

// Every text the grid shows (header, rows, footer), its shape and its column layout.
QStringList gridTexts(TMXTJ* p)
{
    TStringGrid* g = p->StringGrid1;
    QStringList out{QStringLiteral("%1x%2").arg(g->RowCount()).arg(g->ColCount())};
    QStringList layout;
    for (int c = 0; c < g->ColCount(); ++c)
        layout << QStringLiteral("%1/%2/%3").arg(g->ColWidths(c)).arg(int(g->ColAlignment(c))).arg(g->ColWordWrap(c));
    out << layout.join(QLatin1Char(' '));
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cells(c, r);
        out << row.join(QLatin1Char('\t'));
    }
    return out;
}

QString bannerOf(TMXTJ* p)
{
    return p->LabelOffline && !p->LabelOffline->isHidden() ? p->LabelOffline->text() : QString();
}

void goOffline(const QString& fallback = QStringLiteral("127.0.0.2"))
{
    TestSupport::SetServers(QStringLiteral("127.0.0.2"), fallback);
}
void goOnline() { QVERIFY(TestSupport::UseTestDatabase()); }

QString userFile() { return TOfflineCache::UserFile(UserID); }

int mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the file gives a reader without the key: its bytes, every value of every table as SQLite
// returns it, and those values inflated where they are compressed (as the earlier version kept
// its rows).
QList<QByteArray> withoutKey(const QString& file)
{
    QList<QByteArray> out{fileBytes(file)};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QStringList tables;
            QSqlQuery t(QStringLiteral("select name from sqlite_master where type = 'table'"), db);
            while (t.next())
                tables << t.value(0).toString();
            for (const QString& table : tables) {
                QSqlQuery q(QStringLiteral("select * from \"%1\"").arg(table), db);
                while (q.next())
                    for (int i = 0; i < q.record().count(); ++i) {
                        const QByteArray v = q.value(i).toByteArray();
                        out << v;
                        // qCompress's size prefix, then a zlib header.
                        if (v.size() > 6 && quint8(v[4]) == 0x78 && quint8(v[0]) < 0x10)
                            out << qUncompress(v);
                    }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return out;
}

// Rows of the kept results' table, read around the cache.
int keptRows(const QString& file)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select count(*) from kept"), db);
            if (q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// The sealed results as the file holds them.
QList<QByteArray> keptData(const QString& file)
{
    QList<QByteArray> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select data from kept"), db);
            while (q.next())
                out << q.value(0).toByteArray();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("data"));
    return out;
}

// One statement on the file, around the cache.
bool onFile(const QString& file, const QString& sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(file);
        ok = db.open() && QSqlQuery(db).exec(sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}

QString demoPassword(const char* plain = "123456") { return EncodePassword(QString::fromLatin1(plain)); }

// The recent cashier data page; a test may give it a statement of its own.
class TProbePage : public TShopSalesMX {
    Q_OBJECT
public:
    using TShopSalesMX::TShopSalesMX;
    QString Statement;
    QString InitSQLList(QString& GridName) override
    {
        const QString sql = TShopSalesMX::InitSQLList(GridName);
        return Statement.isEmpty() ? sql : Statement;
    }
};

constexpr int kSales = 48;
constexpr int kLimits = 101;
const QString kNoEdit = QStringLiteral("离线数据不能修改，请在网络恢复后重新查询。");

}  // namespace

class TestOffline : public QObject {
    Q_OBJECT
    TReportFixture f;
    TPageEditFixture edits;
    QDate m_today;

    // The recent cashier data of the three days before today, in a view.
    TProbePage* openSales(int view)
    {
        auto* p = f.open<TProbePage>(kSales);
        if (!p)
            return nullptr;
        p->dtpMXStartDate->setDate(m_today.addDays(-3));
        p->dtpMXEndDate->setDate(m_today.addDays(-1));
        p->RadioButtons[view]->setChecked(true);
        return p;
    }

    // The chain's takings of those days, as the footer of the money column must show them.
    double takings() const
    {
        return QueryToText(
                   QStringLiteral("select sum(t2.FDReceivable) from ShopRecentSalesM t1 join ShopRecentSalesD "
                                  "t2 on t2.FID = t1.FID join Product t3 on t3.FID = t2.FProdID left join "
                                  "Manufacturer t6 on t6.FID = t3.FManuID where t1.FCreateTime >= '%1 00:00' "
                                  "and t1.FCreateTime <= '%2 23:59:59.999' and t3.FSpecial = 0 and "
                                  "ifnull(t6.FSpecial, 0) = 0")
                       .arg(m_today.addDays(-3).toString(Qt::ISODate), m_today.addDays(-1).toString(Qt::ISODate)),
                   false)
            .trimmed()
            .toDouble();
    }
    static QString moneyFooter(TMXTJ* p) { return TReportFixture::footer(p, TReportFixture::column(p, "FOutMoney")); }

    // A picture of the page as designed, and as a handheld of 800 px shows it (the zoom view
    // scales the whole surface).
    void shot(const QString& name)
    {
        TReportFixture::shot(f.tabs, name);
        const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (!dir.isEmpty())
            f.tabs->grab()
                .scaledToWidth(800, Qt::SmoothTransformation)
                .save(QDir(dir).filePath(name + QStringLiteral("-800.png")));
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        m_today = QDate::fromString(ServerDay(), Qt::ISODate);
        RegisterModulePage(kSales, [](QWidget* owner) -> TMXTJ* { return new TProbePage(owner); });
        QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    }
    void cleanupTestCase()
    {
        ExecSQL(QStringLiteral("drop table if exists offline_probe"));
        f.tearDown();
    }
    void init()
    {
        goOnline();
        Config().OfflineMaxDays = 7;
        f.reset();
        edits.markLog();
        for (const QString& suffix : {QString(), QStringLiteral(".unreadable")})
            QFile::remove(userFile() + suffix);
    }
    void cleanup()
    {
        goOnline();
        edits.cleanup();
    }

    // The same view and conditions offline: the cells, footer, dates and conditions as shown
    // when they were queried, under the banner with their query time; back online, the next
    // query replaces both. Once on the fallback address, a second attempt offline (reported
    // by the statement) shows them too.
    void keptResultShownOffline_data()
    {
        QTest::addColumn<bool>("responsive");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("lines, blocking") << false << 0 << QStringLiteral("127.0.0.2");
        QTest::newRow("per shop, responsive") << true << 3 << QStringLiteral("127.0.0.2");
        QTest::newRow("lines, second attempt on the fallback") << false << 0 << QStringLiteral("127.0.0.3");
    }
    void keptResultShownOffline()
    {
        QFETCH(bool, responsive);
        QFETCH(int, view);
        QFETCH(QString, fallback);
        Config().ResponsiveQueries = responsive;
        TProbePage* p = openSales(view);
        QVERIFY(p);
        const QDateTime queryTime(m_today, QTime(9, 32, 41));
        Seams::SetNowHook([queryTime] { return queryTime; });
        f.query(p);
        Seams::SetNowHook(nullptr);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        QVERIFY(!p->Offline());
        const QStringList live = gridTexts(p);
        const QString liveLine = p->LabelConditionLine->property("fullText").toString();
        const double total = takings();
        QVERIFY(qAbs(moneyFooter(p).toDouble() - total) <= 0.5);
        WaitForBackgroundStores();
        QVERIFY(QFileInfo::exists(userFile()));

        // Another view on screen, then the link goes.
        const int other = (view + 1) % TShopSalesMX::ViewCount;
        p->RadioButtons[other]->setChecked(true);
        f.query(p);
        QVERIFY(gridTexts(p) != live);
        goOffline(fallback);
        p->RadioButtons[view]->setChecked(true);
        const QString banner = QStringLiteral("离线 · 数据时间 %1 09:32").arg(m_today.toString(Qt::ISODate));
        for (int attempt = 0; attempt < 2; ++attempt) {
            f.query(p);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QVERIFY(p->Offline());
            QCOMPARE(bannerOf(p), banner);
            QCOMPARE(gridTexts(p), live);
            QCOMPARE(p->LabelConditionLine->property("fullText").toString(), liveLine);
            QVERIFY(qAbs(moneyFooter(p).toDouble() - total) <= 0.5);
            // The banner stands between the condition line and the grid, as wide as the page.
            QCOMPARE(p->LabelOffline->geometry().top(), p->LabelConditionLine->geometry().bottom() + 1);
            QCOMPARE(p->StringGrid1->geometry().top(), p->LabelOffline->geometry().bottom() + 1);
            QCOMPARE(p->LabelOffline->width(), p->TabPage()->width());
            // What the kept copy cannot give is not offered: the chart and the export read the result.
            QVERIFY(p->btnExport->isHidden());
            QVERIFY(!p->CanDrillDown(1));
        }
        if (view == 0 && fallback == QLatin1String("127.0.0.2"))
            shot(QStringLiteral("offline-banner"));

        goOnline();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(!p->Offline());
        QCOMPARE(bannerOf(p), QString());
        QCOMPARE(gridTexts(p), live);
        QVERIFY(!p->btnExport->isHidden());
    }

    // Only the failure to reach the server shows a kept result, and only the one of exactly
    // what was asked: other dates, other conditions, an SQL error or a time-out give their error
    // and leave the grid as it was.
    void noKeptResultOtherwise_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("other dates offline") << "dates" << kNetworkErrorPrefix;
        QTest::newRow("other conditions offline") << "condition" << kNetworkErrorPrefix;
        QTest::newRow("SQL error") << "drop" << kAccessErrorPrefix;
        QTest::newRow("time-out") << "slow" << QStringLiteral("查询超过 1 秒仍未完成");
    }
    void noKeptResultOtherwise()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        ExecSQL(QStringLiteral("drop table if exists offline_probe"));
        ExecSQL(QStringLiteral("create table offline_probe (FStockID int, FDelay int)"));
        ExecSQL(QStringLiteral("insert into offline_probe values (1001, 0), (1002, 0)"));
        TProbePage* p = openSales(0);
        QVERIFY(p);
        if (change == QLatin1String("drop") || change == QLatin1String("slow"))
            p->Statement = QStringLiteral("select FStockID, sleep(FDelay) as FSlept from offline_probe");
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QStringList live = gridTexts(p);

        if (change == QLatin1String("dates")) {
            p->dtpMXStartDate->setDate(m_today.addDays(-4));
            goOffline();
        } else if (change == QLatin1String("condition")) {
            p->FQueryFieldMsgList.append(TReportFixture::condition(
                QStringLiteral("门店"), QStringLiteral("t1.FStockID"), QStringLiteral("="), QStringLiteral("1001")));
            goOffline();
        } else if (change == QLatin1String("drop")) {
            ExecSQL(QStringLiteral("drop table offline_probe"));
        } else {
            ExecSQL(QStringLiteral("update offline_probe set FDelay = 3"));
            Config().QueryTimeoutSeconds = 1;
        }
        f.query(p);
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].startsWith(error), qPrintable(f.errors[0]));
        QVERIFY(!p->Offline());
        QCOMPARE(bannerOf(p), QString());
        QCOMPARE(gridTexts(p), live);
    }

    // The file's bytes hold no name, code, figure or date of what it keeps, however it is read
    // without the key; with the key of this sign-in the same result comes back whole.
    void fileHoldsNothingReadable()
    {
        TProbePage* p = openSales(0);
        QVERIFY(p);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        WaitForBackgroundStores();
        TStringGrid* g = p->StringGrid1;
        QVERIFY(g->DataRowCount() > 0);
        // Texts long enough that random bytes do not hold them by chance: names, barcodes, figures.
        QSet<QByteArray> texts;
        QStringEncoder gbk("GBK");
        for (int r = 1; r < g->RowCount(); ++r)
            for (int c = 1; c < g->ColCount(); ++c)
                for (const QByteArray& b : {g->Cells(c, r).toUtf8(), QByteArray(gbk(g->Cells(c, r)))})
                    if (b.size() >= 6)
                        texts.insert(b);
        texts.insert(p->dtpMXStartDate->date().toString(Qt::ISODate).toUtf8());
        QVERIFY2(texts.size() > 50, qPrintable(QString::number(texts.size())));
        // The shop and the product of the first line are among them.
        const QString shop = TReportFixture::cell(p, "FStockName", 1);
        const QString product = TReportFixture::cell(p, "FProdName", 1);
        QVERIFY(texts.contains(shop.toUtf8()));
        QVERIFY(texts.contains(product.toUtf8()));

        const QList<QByteArray> seen = withoutKey(userFile());
        QVERIFY(seen.size() > 2);
        QStringList found;
        for (const QByteArray& t : std::as_const(texts))
            for (const QByteArray& bytes : seen)
                if (bytes.contains(t)) {
                    found << QString::fromUtf8(t);
                    break;
                }
        QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 10).join(QLatin1String(" | "))));

        goOffline();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->Offline());
        QCOMPARE(TReportFixture::cell(p, "FStockName", 1), shop);
        QCOMPARE(TReportFixture::cell(p, "FProdName", 1), product);
    }

    // A copy opens only with its employee's key of this run: not after he signs out, not for
    // another employee with the same password and statement, not after his password changed; he
    // reads it again when he signs in again. None of them sees garbage or a note: there simply is
    // no copy, and the page shows the network error as when nothing was kept.
    void onlyHisSignInReads_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("reads");
        QTest::newRow("signed in again") << "again" << true;
        QTest::newRow("signed out") << "out" << false;
        QTest::newRow("another employee") << "other" << false;
        QTest::newRow("password changed") << "changed" << false;
    }
    void onlyHisSignInReads()
    {
        QFETCH(QString, who);
        QFETCH(bool, reads);
        TProbePage* p = openSales(3);
        QVERIFY(p);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QStringList live = gridTexts(p);
        WaitForBackgroundStores();
        const int owner = UserID;
        if (who == QLatin1String("again")) {
            OfflineSignOut();
            OfflineSignIn(owner, demoPassword());
        } else if (who == QLatin1String("out")) {
            OfflineSignOut();
        } else if (who == QLatin1String("other")) {
            // His file under the other's name, and his scope kept: the statement and the salt are
            // the same, only the employee differs.
            QVERIFY(QFile::copy(userFile(), TOfflineCache::UserFile(kShopUser.id)));
            UserID = kShopUser.id;
            OfflineSignIn(UserID, demoPassword());
        } else {
            OfflineSignIn(owner, demoPassword("654321"));
        }
        p->RadioButtons[0]->setChecked(true);
        f.query(p);
        const QStringList other = gridTexts(p);
        p->RadioButtons[3]->setChecked(true);
        goOffline();
        f.query(p);
        QFile::remove(TOfflineCache::UserFile(kShopUser.id));
        UserID = owner;
        QCOMPARE(p->Offline(), reads);
        if (reads) {
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QCOMPARE(gridTexts(p), live);
        } else {
            QCOMPARE(f.errors.size(), 1);
            QVERIFY2(f.errors[0].startsWith(kNetworkErrorPrefix) && !f.errors[0].contains(QStringLiteral("离线")),
                     qPrintable(f.errors[0]));
            QCOMPARE(gridTexts(p), other);
        }
        OfflineSignIn(owner, demoPassword());
    }

    // A row changed in the file, moved to another view's place or given another time does not
    // open: the page says the copy is damaged beside the network error and keeps its grid.
    void damagedRowsReadAsNone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a byte of the sealed result") << "update kept set data = cast(substr(data, 1, 100) || "
                                                        "x'5a' || substr(data, 102) as blob)";
        QTest::newRow("cut short") << "update kept set data = substr(data, 1, length(data) - 1)";
        QTest::newRow("two views swapped")
            << "update kept set data = (select k.data from kept k where k.name <> kept.name)";
        QTest::newRow("kept a second later") << "update kept set stored = stored + 1";
    }
    void damagedRowsReadAsNone()
    {
        QFETCH(QString, change);
        TProbePage* p = openSales(3);
        QVERIFY(p);
        f.query(p);
        p->RadioButtons[2]->setChecked(true);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QStringList live = gridTexts(p);
        WaitForBackgroundStores();
        QCOMPARE(keptRows(userFile()), 2);
        QVERIFY(onFile(userFile(), change));
        p->RadioButtons[3]->setChecked(true);
        goOffline();
        f.query(p);
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].startsWith(kNetworkErrorPrefix), qPrintable(f.errors[0]));
        QVERIFY2(f.errors[0].endsWith(QStringLiteral("离线数据已损坏，已略过。")), qPrintable(f.errors[0]));
        QVERIFY(!p->Offline());
        QCOMPARE(gridTexts(p), live);
    }

    // Results older than OfflineMaxDays go at start-up and at every store, their pages
    // overwritten; a copy set aside as unreadable goes after as long; younger ones stay and show.
    void agedResultsGo_data()
    {
        QTest::addColumn<int>("maxDays");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("kept");
        QTest::newRow("6 of 7 days, start-up") << 7 << 6 << "start" << true;
        QTest::newRow("8 of 7 days, start-up") << 7 << 8 << "start" << false;
        QTest::newRow("8 of 7 days, next store") << 7 << 8 << "store" << false;
        QTest::newRow("2 of 1 day, next store") << 1 << 2 << "store" << false;
        QTest::newRow("2 of 3 days, next store") << 3 << 2 << "store" << true;
    }
    void agedResultsGo()
    {
        QFETCH(int, maxDays);
        QFETCH(int, ageDays);
        QFETCH(QString, when);
        QFETCH(bool, kept);
        Config().OfflineMaxDays = maxDays;
        TProbePage* p = openSales(3);
        QVERIFY(p);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime then = now.addDays(-ageDays);
        Seams::SetNowHook([then] { return then; });
        f.query(p);
        const QStringList old = gridTexts(p);
        WaitForBackgroundStores();
        Seams::SetNowHook(nullptr);
        const QList<QByteArray> sealed = keptData(userFile());
        QCOMPARE(sealed.size(), 1);
        const QString aside = userFile() + QStringLiteral(".unreadable");
        {
            QFile a(aside);
            QVERIFY(a.open(QIODevice::WriteOnly));
            a.write(QByteArray(4096, 'x'));
            QVERIFY(a.flush());
            QVERIFY(a.setFileTime(then, QFileDevice::FileModificationTime));
        }

        if (when == QLatin1String("start")) {
            SweepOfflineCopiesInBackground();
        } else {
            p->RadioButtons[2]->setChecked(true);
            f.query(p);
        }
        WaitForBackgroundStores();
        QCOMPARE(keptRows(userFile()), (kept ? 1 : 0) + (when == QLatin1String("store") ? 1 : 0));
        QCOMPARE(QFileInfo::exists(aside), kept);
        if (!kept) {
            // Gone from the file's bytes, not only from the table: no page holds a piece of it.
            const QByteArray bytes = fileBytes(userFile());
            for (qsizetype at = 0; at + 32 <= sealed[0].size(); at += 997)
                QVERIFY2(!bytes.contains(sealed[0].mid(at, 32)), qPrintable(QString::number(at)));
        }

        p->RadioButtons[3]->setChecked(true);
        goOffline();
        f.query(p);
        QCOMPARE(p->Offline(), kept);
        if (kept)
            QCOMPARE(gridTexts(p), old);
    }

    // A plain file of the earlier version is not read, and goes at start-up or at the next
    // store, overwritten: its figures are not set aside for later.
    void earlierPlainFileRemoved_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("start-up") << "start";
        QTest::newRow("next store") << "store";
    }
    void earlierPlainFileRemoved()
    {
        QFETCH(QString, when);
        TProbePage* p = openSales(0);
        QVERIFY(p);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        TKeptResult result;
        QVERIFY(CaptureGrid(p->StringGrid1, TOfflineCache::DefaultMaxBytes, result));
        const QByteArray shop = TReportFixture::cell(p, "FStockName", 1).toUtf8();
        QVERIFY(!shop.isEmpty());
        WaitForBackgroundStores();
        const QString file = userFile();
        QVERIFY(QFile::remove(file));
        // The earlier version's table: the packed result in the clear.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("create table kept (key text primary key, seq integer not null, bytes "
                                      "integer not null, data blob not null)")));
            QVERIFY(q.prepare(QStringLiteral("insert into kept values ('k', 1, 0, ?)")));
            q.addBindValue(PackKeptResult(result));
            QVERIFY(q.exec());
            QVERIFY(q.exec(QStringLiteral("pragma user_version = 1")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        QVERIFY(fileBytes(file).size() > 0);
        const auto holdsShop = [&shop](const QString& path) {
            for (const QByteArray& b : withoutKey(path))
                if (b.contains(shop))
                    return true;
            return false;
        };
        QVERIFY(holdsShop(file));
        TOfflineCache cache(file, OfflineKeyOf(UserID));
        TKeptResult back;
        QVERIFY(!cache.Load(QStringLiteral("k"), back));
        QCOMPARE(cache.Note(), QString());
        QCOMPARE(back.RowCount, 0);

        if (when == QLatin1String("start")) {
            SweepOfflineCopiesInBackground();
            WaitForBackgroundStores();
            QVERIFY(!QFileInfo::exists(file));
        } else {
            p->RadioButtons[2]->setChecked(true);
            f.query(p);
            WaitForBackgroundStores();
            QCOMPARE(keptRows(file), 1);
            QVERIFY(!holdsShop(file));
        }
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".unreadable")));
    }

    // Offline rows are a copy: the edit button is off, and a click that reaches it anyway is
    // refused with a reason, before any dialog or statement. The copy kept after an edit shows
    // the edited row as the grid did.
    void noEditOffline()
    {
        auto* p = f.open<TStockLowerUpperNum>(kLimits);
        QVERIFY(p);
        p->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1002")));
        f.query(p);
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        QVERIFY(p->btnModify->isEnabled());
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", 1));
        const QString prod = TReportFixture::cell(p, "FProdID", 1);
        edits.keepLimits(shop, prod);
        const QStringList before = TReportFixture::rowTexts(p, 1);
        const QString lower = QString::number(TReportFixture::cell(p, "FStockLowerNum", 1).toInt() + 7);
        f.answer = 6;
        f.onInput = [lower](QDialog* d) {
            dialogEdit(d, "Edit1")->setText(lower);
            dialogEdit(d, "Edit2")->setText(QString());
            return 6;
        };
        TReportFixture::selectRow(p, 1);
        p->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(TReportFixture::cell(p, "FStockLowerNum", 1), lower);
        const QStringList edited = gridTexts(p);
        QVERIFY(TReportFixture::rowTexts(p, 1) != before);

        goOffline();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->Offline());
        QCOMPARE(gridTexts(p), edited);
        QVERIFY(!p->btnModify->isEnabled());
        f.inputOpened = 0;
        f.statements.clear();
        TReportFixture::selectRow(p, 1);
        p->btnModify->click();
        emit p->btnModify->clicked();
        QCOMPARE(f.errors, QStringList{kNoEdit});
        QCOMPARE(f.inputOpened, 0);
        QCOMPARE(f.statements, QStringList());

        goOnline();
        f.errors.clear();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(!p->Offline());
        QVERIFY(p->btnModify->isEnabled());
    }

    // The file keeps at most its number of results and its bytes, the oldest going first; a
    // result above the bytes is not kept at all. File and folder are the user's alone.
    void boundHolds_data()
    {
        QTest::addColumn<int>("maxResults");
        QTest::addColumn<double>("maxBytesInResults");  // the byte bound, in results of this size
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("kept");  // the newest
        QTest::newRow("count") << 3 << 100.0 << 5 << 3;
        QTest::newRow("bytes") << 20 << 2.5 << 4 << 2;
        QTest::newRow("both within") << 4 << 4.5 << 4 << 4;
        QTest::newRow("one result above the bytes") << 20 << 0.9 << 1 << 0;
    }
    void boundHolds()
    {
        QFETCH(int, maxResults);
        QFETCH(double, maxBytesInResults);
        QFETCH(int, stored);
        QFETCH(int, kept);
        TProbePage* p = openSales(0);
        QVERIFY(p);
        f.query(p);
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        // The page kept its own copy in the user's file: private.
        WaitForBackgroundStores();
        QCOMPARE(mode(userFile()), 0600);
        QCOMPARE(mode(QFileInfo(userFile()).absolutePath()), 0700);

        TKeptResult result;
        QVERIFY(CaptureGrid(p->StringGrid1, TOfflineCache::DefaultMaxBytes, result));
        QCOMPARE(result.RowCount, p->StringGrid1->DataRowCount());
        const qint64 size = PackKeptResult(result).size();
        const QString file = f.docs.filePath(QStringLiteral("bounds/kept.sqlite"));
        QFile::remove(file);
        TOfflineCache cache(file, OfflineKeyOf(UserID), maxResults, qint64(size * maxBytesInResults));
        for (int i = 0; i < stored; ++i) {
            result.Query.QueryTime = QDateTime(m_today, QTime(8, i));
            QCOMPARE(cache.Store(QString::number(i), result), kept > 0);
        }
        for (int i = 0; i < stored; ++i) {
            TKeptResult back;
            QCOMPARE(cache.Load(QString::number(i), back), i >= stored - kept);
            QCOMPARE(cache.Note(), QString());
            if (i >= stored - kept) {
                QCOMPARE(back.Query.QueryTime, QDateTime(m_today, QTime(8, i)));
                QCOMPARE(back.Cells, result.Cells);
            }
        }
        // Nothing is made for a result that is refused.
        QCOMPARE(QFileInfo::exists(file), kept > 0);
        if (kept == 0)
            return;
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(QFileInfo(file).absolutePath()), 0700);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(QStringLiteral("select count(*), coalesce(sum(length(data)), 0) from kept"), db);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), kept);
            QVERIFY(q.value(1).toLongLong() <= cache.MaxBytes);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        // Freed pages go back: the file itself stays near its bound.
        QVERIFY2(QFileInfo(file).size() <= qMin(cache.MaxBytes, kept * size) + 64 * 1024,
                 qPrintable(QString::number(QFileInfo(file).size())));
        // A grid above the bound is not taken.
        QVERIFY(CaptureGrid(p->StringGrid1, result.Cells.size(), result));
        QVERIFY(!CaptureGrid(p->StringGrid1, result.Cells.size() / 2, result));
    }

    // A file that cannot be read is passed over with a note beside the network error, and the
    // grid stays as it was; a damaged one is set aside when the next result is kept.
    void unreadableFileIgnored_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("not a database") << "garbage" << true;
        QTest::newRow("cut short") << "truncate" << true;
        QTest::newRow("another format") << "format" << true;
        QTest::newRow("no access") << "access" << false;
    }
    void unreadableFileIgnored()
    {
        QFETCH(QString, damage);
        QFETCH(bool, setAside);
        TProbePage* p = openSales(0);
        QVERIFY(p);
        f.query(p);
        const QStringList live = gridTexts(p);
        const QString file = userFile();
        WaitForBackgroundStores();
        QVERIFY(QFileInfo(file).size() > 0);
        if (damage == QLatin1String("garbage")) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray(5000, 'x'));
        } else if (damage == QLatin1String("truncate")) {
            QVERIFY(QFile::resize(file, 1500));
        } else if (damage == QLatin1String("format")) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery(QStringLiteral("pragma user_version = 7"), db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));

        goOffline();
        {
            std::unique_ptr<TestSupport::OrdinaryFileAccess> nobody;
            if (damage == QLatin1String("access"))
                nobody = std::make_unique<TestSupport::OrdinaryFileAccess>();
            f.query(p);
        }
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].startsWith(kNetworkErrorPrefix), qPrintable(f.errors[0]));
        QVERIFY2(f.errors[0].contains(QStringLiteral("离线数据文件")), qPrintable(f.errors[0]));
        QVERIFY(!p->Offline());
        QCOMPARE(gridTexts(p), live);

        // Back online the result is kept again, and offline shows it.
        goOnline();
        f.errors.clear();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        WaitForBackgroundStores();
        QCOMPARE(QFileInfo::exists(file + QStringLiteral(".unreadable")), setAside);
        goOffline();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->Offline());
        QCOMPARE(gridTexts(p), live);
    }
};

QTEST_MAIN(TestOffline)
#include "tst_offline.moc"
