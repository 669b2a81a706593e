#pragma once

// What the gateway's own files share: the one connection, client messages and the stop request.

#include "DBGateway.h"

#include <mysql.h>

#include <memory>

namespace GatewayDetail {
struct GatewayState {
    std::unique_ptr<TConnection> connection;
    std::unique_ptr<TQuery> setNames;
    TConnection* busy = nullptr;  // a responsive statement is running on it
};

GatewayState& state();
QString clientMessage(MYSQL* m);
// The read time-out of a live connection: the option only counts at connect time, so the
// socket layer's own setting is changed too.
void setReadTimeout(MYSQL* m, int seconds);
// The server's SQL mode decides whether our escapes and quotes work (backslashes, double quotes).
void refuseUnsafeSqlMode(MYSQL* m);
// "set names GBK" before the first statement of each session on the gateway's connection.
void runSetNames();

// Where and as whom to send a KILL for a session: a copy, for use on a thread of its own.
struct TKillTarget {
    QString server;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString tls, tlsCa, tlsFingerprint;
    unsigned long id = 0;
};

TKillTarget killTarget(const TConnection& c, unsigned long id);
// Sends "KILL QUERY id" (queryOnly) or "KILL id" on a short-lived connection of its own; false
// when it could not be sent.
bool sendKill(const TKillTarget& t, bool queryOnly);
}  // namespace GatewayDetail
