// The last results kept for when the server cannot be reached, offscreen against the demo
// database. "Offline" is the gateway pointed at loopback addresses where nothing listens
// (127.0.0.2, 127.0.0.3) after a query that worked: the page shows the result kept for the same
// view and conditions under the "离线" banner, allows no edit, and the next query that works
// replaces both. The file keeps its bounds, and a damaged or unreadable one is passed over with a
// note.
#include "Config.h"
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
        TOfflineCache cache(file, maxResults, qint64(size * maxBytesInResults));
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
