#pragma once
// Many handhelds at once: threads, each a client with a gateway of its own, running a report
// statement and the plan and limits edits over and over for a while, through the product's own
// gateway calls (the report inside a report route, the edits through ExecEdit).
#include <QString>
#include <QStringList>

#include <vector>

struct TClientRows {
    // A plan row of the day (as the plan page sends the day) and a limits row, one of each per client.
    QString planDay, planShop, planProd;
    QString limitsShop, limitsProd;
};

struct TClientLoadResult {
    std::vector<double> reportMs;  // every report query's time, all clients
    int onReplica = 0;             // report queries the replica served
    int reportRows = -1;           // rows of the first report; -1 when none ran
    bool rowsDiffer = false;       // a report gave another number of rows
    QStringList errors;
    struct Client {
        double lastPlan = -1;  // the last plan value confirmed; -1: none
        int limitEdits = 0;    // limits edits confirmed (each writes one log row)
        int lastLower = -1;
    };
    std::vector<Client> clients;
};

// Runs the clients for about `seconds` (a query or edit under way is finished, nothing new starts
// after). Client i edits rows[i] only, with values no other client writes.
TClientLoadResult RunClientLoad(const QString& reportSql, const std::vector<TClientRows>& rows, int seconds);

// Of these times, the value below which the given share (0..1) lies.
double Percentile(std::vector<double> values, double share);
