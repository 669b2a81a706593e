#pragma once

// What the gateway's own files share: the one connection, client messages and the stop request.

#include "DBGateway.h"

#include <mysql.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace GatewayDetail {
enum class TRouteChoice { Undecided, Replica, Primary };

// One gateway per thread: the UI's, or a worker's that signs in as a client of its own.
struct GatewayState {
    std::unique_ptr<TConnection> connection;  // the primary (or its fallback address)
    std::unique_ptr<TConnection> report;      // the read replica, when one is configured
    std::unique_ptr<TQuery> setNames;
    TConnection* busy = nullptr;  // a responsive statement is running on it
    // Report routes open on this thread, and what the outermost one chose.
    int reportDepth = 0;
    TRouteChoice choice = TRouteChoice::Undecided;
    bool fellBack = false;  // a replica is configured but could not serve
    bool noticePending = false;
    int lagSeconds = 0;
    QElapsedTimer decidedAt;
    std::function<void()> fallbackNotice;
};

GatewayState& state();
// A session that answered within this long is not pinged before the next statement.
constexpr int kFreshAnswerMs = 1000;
// Inside a report route: the replica's session when the route uses it, else nullptr.
TConnection* reportConnection(GatewayState& s);
QString clientMessage(MYSQL* m);
// The read time-out of a live connection: the option only counts at connect time, so the
// socket layer's own setting is changed too.
void setReadTimeout(MYSQL* m, int seconds);
// The server's SQL mode decides whether our escapes and quotes work (backslashes, double quotes).
void refuseUnsafeSqlMode(MYSQL* m);
// "set names GBK" before the first statement of each of the gateway's sessions.
void runSetNames(TConnection* conn);

// Where and as whom a connection's sessions go: a copy, for another session opened on a thread of
// its own (a KILL for session id, or extra reads).
struct TSessionTarget {
    QString server;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString tls, tlsCa, tlsFingerprint;
    bool compress = true;
    unsigned long id = 0;

    // Points c at the same server, database and account, with the same link settings.
    void ApplyTo(TConnection& c) const;
};

TSessionTarget sessionTarget(const TConnection& c, unsigned long id = 0);
// Sends "KILL QUERY id" (queryOnly) or "KILL id" on a short-lived connection of its own; false
// when it could not be sent.
bool sendKill(const TSessionTarget& t, bool queryOnly);
// "KILL QUERY id" as often as asked, over one short-lived connection of its own (opened at the
// first Send, and again after a failure).
class TKillSession {
public:
    explicit TKillSession(const TSessionTarget& t);
    ~TKillSession();
    TKillSession(const TKillSession&) = delete;
    TKillSession& operator=(const TKillSession&) = delete;
    // False when it could not be sent.
    bool Send();
    void Close();

private:
    TSessionTarget m_target;
    std::unique_ptr<TConnection> m_connection;
};
}  // namespace GatewayDetail
