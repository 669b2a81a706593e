// A shop manager sees his own shop whatever conditions he builds. The pages that add his scope
// after the conditions are queried, signed in as the manager of shop 1001, with conditions on
// other shops joined by "或者" and brackets in every place: what comes back is exactly what the
// condition "门店 = 1001" alone gives, and conditions whose brackets do not pair are refused in
// Chinese before any statement of theirs is sent.
#include "PointerLists.h"
#include "ReportFixture.h"

#include <QDateEdit>
#include <QRadioButton>

namespace {

struct TRow {
    const char* Open;
    const char* Shop;  // a shop number, or "P" for a product condition
    const char* Close;
    const char* Logic;
};
using TRows = QList<TRow>;

}  // namespace

Q_DECLARE_METATYPE(TRows)

class TestScope : public QObject {
    Q_OBJECT
    TReportFixture f;
    QDate m_today;

    // The page's conditions: shop rows on its shop field, "P" rows on its first product field.
    static void setConditions(TMXTJ* p, const TRows& rows)
    {
        ClearPointerTList<TQueryFieldMsg>(p->FQueryFieldMsgList);
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        const TQueryFieldDeclared* shop = nullptr;
        const TQueryFieldDeclared* product = nullptr;
        for (const TQueryFieldDeclared& d : fields) {
            if (!shop && d.Define.FieldName.endsWith(QLatin1String("FStockID")) &&
                d.Define.DictName.contains(QLatin1String("StockList")))
                shop = &d;
            if (!product && d.Define.FieldName.endsWith(QLatin1String("FProdID")))
                product = &d;
        }
        QVERIFY(shop);
        for (const TRow& r : rows) {
            const bool isProduct = QLatin1String(r.Shop) == QLatin1String("P");
            const TQueryFieldDeclared* d = isProduct ? product : shop;
            QVERIFY(d);
            p->FQueryFieldMsgList.append(new TQueryFieldMsg(
                d->Caption, d->Define, QLatin1String(r.Open), QStringLiteral("="), QLatin1String(r.Close),
                QLatin1String(r.Logic), isProduct ? QStringLiteral("1") : QLatin1String(r.Shop)));
        }
    }

    // Every view of the page queried with the rows; the grid's texts per view, or the refusal.
    // Rows: the data rows of all views, when given.
    QList<QStringList> queryViews(TMXTJ* p, const TRows& rows, QString& refusal, int* Rows = nullptr)
    {
        QList<QStringList> out;
        for (int view = 0; view < p->CurChildTableCount; ++view) {
            if (p->RadioButtons[view]) {
                if (p->RadioButtons[view]->isHidden())
                    continue;
                p->RadioButtons[view]->setChecked(true);
            }
            setConditions(p, rows);
            f.errors.clear();
            f.query(p);
            if (!f.errors.isEmpty()) {
                refusal = f.errors.join('\n');
                return out;
            }
            out << TReportFixture::gridTexts(p->StringGrid1);
            if (Rows)
                *Rows += p->StringGrid1->DataRowCount();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        m_today = QDate::fromString(ServerDay(), Qt::ISODate);
        QVERIFY(m_today.isValid());
    }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.reset();
        TReportFixture::signIn(kShopUser);
    }

    void onlyTheOwnShop_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<bool>("refused");
        const QList<QPair<const char*, TRows>> pairing = {
            {"or, no brackets", {{"", "1002", "", "or"}, {"", "1001", "", "and"}}},
            {"or in brackets", {{"(", "1002", "", "or"}, {"", "1001", ")", "and"}}},
            {"nested", {{"((", "1002", "", "or"}, {"", "1003", ")", "or"}, {"", "1001", ")", "and"}}},
            {"or first and last", {{"", "1001", "", "or"}, {"(", "1002", "", "or"}, {"", "1003", ")", "or"}}},
        };
        const QList<QPair<const char*, TRows>> unpaired = {
            {"closed early to leave the wrapper", {{"", "1002", ")", "or"}, {"(", "1001", "", "and"}}},
            {"left open", {{"(", "1002", "", "or"}, {"", "1001", "", "and"}}},
            {"closed, never opened", {{"", "1002", "", "or"}, {"", "1001", ")", "and"}}},
            {"one closed too many", {{"((", "1002", "", "or"}, {"", "1001", ")))", "and"}}},
        };
        for (int module : {48, 71, 101, 179, 180}) {
            for (const auto& c : pairing)
                QTest::addRow("%d %s", module, c.first) << module << c.second << false;
            for (const auto& c : unpaired)
                QTest::addRow("%d %s", module, c.first) << module << c.second << true;
        }
        // The procedure page takes its product conditions and its shop conditions apart: a list
        // that pairs as a whole may not pair in either part.
        QTest::newRow("71 pairs only across its two parts")
            << 71 << TRows{{"(", "P", "", "or"}, {"", "1002", ")", "and"}} << true;
    }
    void onlyTheOwnShop()
    {
        QFETCH(int, module);
        QFETCH(TRows, rows);
        QFETCH(bool, refused);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->dtpMXStartDate->setDate(m_today.addDays(-6));
        p->dtpMXEndDate->setDate(m_today);

        QString refusal;
        int rowsSeen = 0;
        const QList<QStringList> own = queryViews(p, {{"", "1001", "", "and"}}, refusal, &rowsSeen);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QVERIFY(!own.isEmpty());
        QVERIFY2(rowsSeen > 0, "the demo data gives shop 1001 nothing here");

        f.statements.clear();
        const QList<QStringList> got = queryViews(p, rows, refusal);
        if (refused) {
            QCOMPARE(refusal, TQueryConditions::UnbalancedBracketsMessage());
            for (const QString& s : f.statements)
                QVERIFY2(!s.contains(QLatin1String("1002")), qPrintable(s));
            return;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(got.size(), own.size());
        for (int v = 0; v < got.size(); ++v)
            QVERIFY2(got.at(v) == own.at(v), qPrintable(QStringLiteral("view %1").arg(v)));
    }
};

QTEST_MAIN(TestScope)
#include "tst_scope.moc"
