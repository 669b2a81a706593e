/*
 * Runs one thread per entry of rows; each repeats a timed report query, then a plan edit and a
 * limits edit, until the time is up or a call throws. Each thread keeps its timings, replica count
 * and error locally and merges them into the shared result under one mutex when it ends. Thread i
 * writes only out.clients[i], so those slots need no lock. Percentile then reads a share of the
 * collected times.
 */
#include "ClientLoad.h"
#include "DBGateway.h"
#include "Exception.h"
#include "ModuleEdit.h"
#include "SalePlan_EveryGoods.h"
#include "SqlFormat.h"
#include "StockLowerUpperNum.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

TClientLoadResult RunClientLoad(const QString& reportSql, const std::vector<TClientRows>& rows, int seconds)
{
    TClientLoadResult out;
    // Sized before any thread starts, so the vector never reallocates while threads hold
    // references into it.
    out.clients.resize(rows.size());
    std::mutex lock;
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(seconds) * 1000;
    auto client = [&](size_t i) {
        const TClientRows& r = rows[i];
        TClientLoadResult::Client& mine = out.clients[i];
        std::vector<double> times;
        int onReplica = 0;
        QString error;
        // The clock is checked only between rounds, so a round under way runs to its end; the
        // first exception ends the client.
        for (int n = 1; !clock.hasExpired(endMs) && error.isEmpty(); ++n) {
            try {
                QElapsedTimer t;
                t.start();
                std::unique_ptr<TQuery> q;
                {
                    TReportRoute route(true);
                    q.reset(CreateQuery());
                    q->SQL = reportSql;
                    OpenQuery(q.get());
                    onReplica += route.OnReplica() ? 1 : 0;
                }
                // Milliseconds from nanoseconds, e.g. 12345678 ns gives 12.345678.
                times.push_back(double(t.nsecsElapsed()) / 1e6);
                {
                    std::lock_guard<std::mutex> g(lock);
                    // The first report to finish sets the row count; any later one with a
                    // different count only raises rowsDiffer.
                    if (out.reportRows < 0)
                        out.reportRows = q->RecordCount();
                    else if (out.reportRows != q->RecordCount())
                        out.rowsDiffer = true;
                }
                // Values of this client only: i + n / 10 never repeats within a run.
                const double plan = double(i) * 1000 + n / 10.0;
                const QString planText = QString::number(plan, 'f', 1);
                ExecEdit({QStringLiteral("update SalePlan_EveryGoods") +
                          FormatTemplate(TSalePlan_EveryGoods::PlanUpdateSQL,
                                         {planText, 1, r.planDay, r.planShop, r.planProd})});
                // Set only after ExecEdit returns, so an edit that throws leaves the last
                // confirmed value in place.
                mine.lastPlan = plan;
                // The limits are n and n + 100, e.g. round 3 writes 3 and 103, and lastLower
                // records n.
                const QVariantList args{QString::number(n), QString::number(n + 100), 1, r.limitsShop, r.limitsProd};
                ExecEdit(
                    {QStringLiteral("update prodshop") + FormatTemplate(TStockLowerUpperNum::LimitsUpdateSQL, args),
                     FormatTemplate(TStockLowerUpperNum::LimitsLogSQL, args)});
                mine.limitEdits++;
                mine.lastLower = n;
            } catch (const Exception& e) {
                error = QStringLiteral("client %1: %2").arg(i).arg(e.Message);
            }
        }
        // The thread's gateway closes its sessions as the thread ends.
        ResetGateway();
        std::lock_guard<std::mutex> g(lock);
        // Times are merged once per client, which keeps the lock out of the timed loop.
        out.reportMs.insert(out.reportMs.end(), times.begin(), times.end());
        out.onReplica += onReplica;
        if (!error.isEmpty())
            out.errors << error;
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rows.size(); ++i)
        threads.emplace_back(client, i);
    for (auto& t : threads)
        t.join();
    return out;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Index of the smallest value with at least the share at or below it: share 0.95 of 20 values
    // gives ceil(19) - 1 = 18, share 0 gives 0, and the min clamps shares above 1. values is taken
    // by value, so sorting leaves the caller's order alone.
    const size_t at = size_t(std::ceil(share * double(values.size()))) - (share > 0 ? 1 : 0);
    return values[std::min(at, values.size() - 1)];
}
