#pragma once
// Runs a statement through the gateway, as the client does, and keeps what it returns: for the
// tests that check a page's statement or procedure call against the demo database.
#include "DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

// The columns and rows of a result, every value as text; NULL is a null string.
struct TStatementRows {
    QStringList Columns;
    QList<TFieldType> Types;  // one per column
    QList<QStringList> Rows;

    int Count() const { return int(Rows.size()); }
    // The named column's value in a row; null when the result has no such column.
    QString Value(int row, const QString& column) const;
    // The named column's values, row by row.
    QStringList Values(const QString& column) const;
    double Sum(const QString& column) const;
};

// Raises the gateway's Exception when the server refuses the statement.
TStatementRows RunStatement(const QString& sql);
// The gateway's message for a statement the server refuses; empty when it runs.
QString StatementError(const QString& sql);

// The database server's day (not the machine's), yyyy-MM-dd, offset days on.
QString ServerDay(int offset = 0);

// The daily plan page's procedure call, filled as the page fills it.
QString PlanCall(const QString& day, const QString& where);

// Starts a transaction and rolls it back when it goes: what the test changed is not kept.
class TRolledBackTransaction {
public:
    TRolledBackTransaction();
    ~TRolledBackTransaction();
    TRolledBackTransaction(const TRolledBackTransaction&) = delete;
    TRolledBackTransaction& operator=(const TRolledBackTransaction&) = delete;
};
