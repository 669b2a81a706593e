#include "DBGatewayDetail.h"
#include "Exception.h"

#include <atomic>
#include <thread>

// Several read statements at once: the gateway's connection takes them one after another while
// a few short-lived extra sessions, opened meanwhile, take the rest.

std::vector<std::unique_ptr<TQuery>> OpenQueriesTogether(const QStringList& statements, int extraSessions)
{
    const int n = int(statements.size());
    std::vector<std::unique_ptr<TQuery>> results(static_cast<size_t>(n));
    if (n == 0)
        return results;
    TConnection* main = GetConnection();
    std::atomic<int> next{0};
    auto take = [&](TConnection* c, bool gateway) {
        for (int i = next++; i < n; i = next++) {
            auto q = std::make_unique<TQuery>(c);
            q->CommandTimeout = CommandTimeoutSeconds();
            q->SQL = statements[i];
            try {
                if (gateway)
                    OpenQuery(q.get());
                else
                    q->Open();
            } catch (const Exception&) {
                // Left out: the caller runs it again on its own and reports what fails.
                continue;
            }
            q->Connection = main;
            results[size_t(i)] = std::move(q);
        }
    };
    std::vector<std::thread> workers;
    const int extra = std::min(extraSessions, n - 1);
    for (int w = 0; w < extra; ++w) {
        workers.emplace_back([&] {
            TConnection c;
            c.Server = main->Server;
            c.Port = main->Port;
            c.Database = main->Database;
            c.User = main->User;
            c.Password = main->Password;
            c.Tls = main->Tls;
            c.TlsCa = main->TlsCa;
            c.TlsFingerprint = main->TlsFingerprint;
            c.Compress = main->Compress;
            c.ConnectTimeout = 5;
            try {
                c.Open();
                // Each session starts as the gateway's does.
                TQuery names(&c);
                names.CommandTimeout = 4;
                names.SQL = QStringLiteral("set names GBK");
                names.ExecSQL();
            } catch (const Exception&) {
                return;  // the others take its share
            }
            take(&c, false);
        });
    }
    try {
        take(main, true);
    } catch (...) {
        // Not one of ours: the sessions are finished first.
        next = n;
        for (auto& t : workers)
            t.join();
        throw;
    }
    for (auto& t : workers)
        t.join();
    return results;
}
