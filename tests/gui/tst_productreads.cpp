// The product page's dictionaries, read on sessions of their own from the moment the page
// opens. A process of its own, so that no dictionary has been read when it starts.
#include "DBGateway.h"
#include "Product.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "UFieldData.h"

#include <QtTest>

#include <mutex>

class TestProductReads : public QObject {
    Q_OBJECT

    TReportFixture m_f;
    // Sent from the extra sessions' threads too.
    std::mutex m_lock;
    QStringList m_sent;

    QStringList sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }
    void clearSent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.clear();
    }

    static int sessionsOpened()
    {
        return QueryInteger(QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS"
                                           " where VARIABLE_NAME='CONNECTIONS'"),
                            -1);
    }

private slots:
    void initTestCase()
    {
        m_f.setUp();
        m_f.reset();
        SetStatementObserver([this](const QString& s) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sent << s;
        });
    }
    void cleanupTestCase() { m_f.tearDown(); }

    // Begun as the page opens, before any query, on extra sessions; a page closed meanwhile
    // leaves them to finish, and the next product page uses what they read: each dictionary is
    // read once, and the grid names every code as the tables do.
    void readsBegunAtOpenOutliveAClosedPage()
    {
        const struct {
            const char* field;
            const char* dict;
            bool showId;
        } dicts[] = {
            {"FManuID", "ManuListSQL", true},
            {"FBigTypeID", "ProdBigKindListSQL", true},
            {"FTypeID", "ProdKindListSQL", true},
            {"FUnit", "SysType_ProdUnit", false},
            {"FBrand", "SysType_ProdBrand", true},
            {"FPackUnit", "SysType_PackUnit", true},
            {"FRawType", "SysType_ProdRawType", true},
            {"FPayment", "SysType_Payment", true},
            {"FState", "SysType_ProdState", true},
            {"FCooperate", "SysType_ProdCooperate", true},
            {"FCostMethod", "SysType_ProdCostMethod", true},
            {"FProperty", "SysType_ProdProperty", true},
            {"FInProperty", "SysType_ProdInProperty", true},
            {"FOutPriceSign", "SysType_OutPriceSign", true},
            {"FUpdateSign", "SysType_UpdateSign", true},
            {"FCreateMan", "EmpListSQL", true},
            {"FModiMan", "EmpListSQL", true},
        };
        QStringList statements;
        for (const auto& d : dicts)
            if (!statements.contains(DictionarySQL(QLatin1String(d.dict))))
                statements << DictionarySQL(QLatin1String(d.dict));
        QCOMPARE(statements.size(), 16);

        const int before = sessionsOpened();
        clearSent();
        QVERIFY(m_f.open<TProduct>(1));
        // Closed at once, its reads most likely still under way.
        delete m_f.tabs->widget(0);
        // No query was asked for: the reads were begun by the page's opening alone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QStringList now = sent();
                for (const QString& s : statements)
                    if (!now.contains(s))
                        return false;
                return true;
            }(),
            10000);
        QVERIFY2(sessionsOpened() - before >= 3, "not read over extra sessions");
        for (const QString& s : statements)
            QCOMPARE(sent().count(s), 1);

        auto* p = m_f.open<TProduct>(1);
        QVERIFY(p);
        clearSent();
        m_f.query(p);
        QVERIFY2(m_f.errors.isEmpty(), qPrintable(m_f.errors.join(QLatin1Char('\n'))));
        for (const QString& s : statements)
            QVERIFY2(!sent().contains(s), qPrintable(QStringLiteral("read again: ") + s));
        QCOMPARE(p->ListDict[0]->Count(), 17);
        const int rows = p->StringGrid1->DataRowCount();
        QVERIFY(rows > 0);
        QHash<QString, int> rowOf;
        for (int r = 1; r <= rows; ++r)
            rowOf.insert(TReportFixture::cell(p, "FID", r), r);

        // Per field, the first product whose code the dictionary names, read directly.
        int checked = 0;
        for (const auto& d : dicts) {
            const QString shown = d.showId ? QStringLiteral("concat(d.FID, '.', d.FName)") : QStringLiteral("d.FName");
            const QStringList direct = TReportFixture::directRow(
                QStringLiteral("select p.FID, %1 from Product p join (%2) d on d.FID = p.%3"
                               " where p.FSpecial = 0 order by p.FID limit 1")
                    .arg(shown, DictionarySQL(QLatin1String(d.dict)), QLatin1String(d.field)));
            if (direct.size() < 2)
                continue;  // no product carries a code of it
            QVERIFY2(rowOf.contains(direct[0]), d.field);
            QCOMPARE(TReportFixture::cell(p, d.field, rowOf.value(direct[0])), direct[1]);
            ++checked;
        }
        QVERIFY2(checked >= 12, qPrintable(QString::number(checked)));
    }
};

QTEST_MAIN(TestProductReads)
#include "tst_productreads.moc"
