#include "DBGatewayDetail.h"
#include "Exception.h"

#include <atomic>
#include <mutex>
#include <thread>

// Several read statements at once: a few extra sessions of the gateway's account, opened on
// threads of their own, take them; the gateway's connection takes the rest once its thread
// asks for the results.

struct TReadsTogether::Shared {
    QStringList statements;
    std::vector<std::unique_ptr<TQuery>> results;
    std::atomic<int> next{0};
    std::mutex m;  // the results as they come in
};

TReadsTogether::TReadsTogether(const QStringList& statements, int extraSessions) : m_shared(std::make_shared<Shared>())
{
    const int n = int(statements.size());
    m_shared->statements = statements;
    m_shared->results.resize(size_t(n));
    if (n == 0)
        return;
    // Inside a report route this is the replica's session when it serves: the extra sessions go
    // where the route would send the statements.
    const GatewayDetail::TSessionTarget t = GatewayDetail::sessionTarget(*GetConnection());
    const int extra = std::min(extraSessions, n);
    for (int w = 0; w < extra; ++w) {
        m_workers.emplace_back([s = m_shared, t] {
            TConnection c;
            t.ApplyTo(c);
            c.ConnectTimeout = 5;
            if (s->next >= int(s->statements.size()))
                return;  // all given out while this thread started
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
            const int count = int(s->statements.size());
            for (int i = s->next++; i < count; i = s->next++) {
                auto q = std::make_unique<TQuery>(&c);
                q->CommandTimeout = CommandTimeoutSeconds();
                q->SQL = s->statements[i];
                try {
                    q->Open();
                } catch (const Exception&) {
                    // Left out: the caller runs it again on its own and reports what fails.
                    continue;
                }
                q->Connection = nullptr;  // this session ends with the thread
                std::lock_guard<std::mutex> lock(s->m);
                s->results[size_t(i)] = std::move(q);
            }
        });
    }
}

TReadsTogether::~TReadsTogether()
{
    // Nothing more is given out; what is under way ends within its time-out.
    m_shared->next = int(m_shared->statements.size());
    for (auto& t : m_workers)
        if (t.joinable())
            t.join();
}

std::vector<std::unique_ptr<TQuery>> TReadsTogether::Finish()
{
    Shared& s = *m_shared;
    const int n = int(s.statements.size());
    TConnection* main = n > 0 ? GetConnection() : nullptr;
    try {
        for (int i = s.next++; i < n; i = s.next++) {
            auto q = std::make_unique<TQuery>(main);
            q->CommandTimeout = CommandTimeoutSeconds();
            q->SQL = s.statements[i];
            try {
                OpenQuery(q.get());
            } catch (const Exception&) {
                continue;  // read again, and reported, by the caller
            }
            std::lock_guard<std::mutex> lock(s.m);
            s.results[size_t(i)] = std::move(q);
        }
    } catch (...) {
        // Not one of ours: the sessions are finished first.
        s.next = n;
        for (auto& t : m_workers)
            t.join();
        throw;
    }
    for (auto& t : m_workers)
        t.join();
    // Each result as if read on the gateway's connection.
    for (auto& q : s.results)
        if (q)
            q->Connection = main;
    return std::move(s.results);
}

std::vector<std::unique_ptr<TQuery>> OpenQueriesTogether(const QStringList& statements, int extraSessions)
{
    TReadsTogether reads(statements, std::min<int>(extraSessions, int(statements.size()) - 1));
    return reads.Finish();
}
