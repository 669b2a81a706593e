/*
 * Saves rows a test is about to edit and puts them back afterwards. markLog remembers the highest
 * log id. keepPlan and keepLimits read a row's current values and store an update that writes them
 * back. cleanup runs those updates in the order they were kept, then deletes the log rows added
 * since the mark, so the keep and mark calls must come before the edits.
 */
#include "PageEditFixture.h"
#include "DBGateway.h"

#include <QtTest>

void TPageEditFixture::markLog()
{
    // An empty log gives 0, so cleanup then removes every log row.
    m_logMark = QueryInteger(QStringLiteral("select ifnull(max(FID), 0) from prodshop_LowUpRecord"), -1);
}

void TPageEditFixture::keepPlan(const QString& day, const QString& shop, const QString& prod)
{
    const QString where = QStringLiteral("FDate='%1' and FStockID=%2 and FProdID=%3").arg(day, shop, prod);
    // NULLs become the word null and the time is wrapped in quotes, so each part drops into the
    // update as written, e.g. 12.5|null|null.
    const QStringList v = QueryString(QStringLiteral("select concat_ws('|', FPlanNum, ifnull(FModiMan, 'null'), "
                                                     "ifnull(concat('''', FModiTime, ''''), 'null')) from "
                                                     "SalePlan_EveryGoods where ") +
                                      where)
                              .split(QLatin1Char('|'));
    // A missing row gives one part and fails here. QCOMPARE returns early, so nothing is stored
    // for that row.
    QCOMPARE(v.size(), 3);
    m_restore << QStringLiteral("update SalePlan_EveryGoods set FPlanNum=%1, FModiMan=%2, FModiTime=%3 where ")
                         .arg(v[0], v[1], v[2]) +
                     where;
}

void TPageEditFixture::keepLimits(const QString& shop, const QString& prod)
{
    const QString where = QStringLiteral("FStockID=%1 and FProdID=%2").arg(shop, prod);
    const QStringList v =
        QueryString(QStringLiteral("select concat_ws('|', ifnull(FStockLowerNum, 'null'), "
                                   "ifnull(FStockUpperNum, 'null'), ifnull(FModiMan_LowUp, 'null'), "
                                   "ifnull(concat('''', FModiTime_LowUp, ''''), 'null')) from prodshop "
                                   "where ") +
                    where)
            .split(QLatin1Char('|'));
    QCOMPARE(v.size(), 4);
    m_restore << QStringLiteral(
                     "update prodshop set FStockLowerNum=%1, FStockUpperNum=%2, FModiMan_LowUp=%3, "
                     "FModiTime_LowUp=%4 where ")
                         .arg(v[0], v[1], v[2], v[3]) +
                     where;
}

void TPageEditFixture::cleanup()
{
    // Each update is run once and the list is emptied, so a second cleanup restores nothing.
    for (const QString& s : std::as_const(m_restore))
        ExecSQL(s);
    m_restore.clear();
    // The delete runs only after a mark was taken; the mark is then reset so a later cleanup does
    // not delete again.
    if (m_logMark >= 0)
        ExecSQL(QStringLiteral("delete from prodshop_LowUpRecord where FID > %1").arg(m_logMark));
    m_logMark = -1;
}
