/*
 * Runs a statement through the gateway's query and copies its columns, types and rows into a
 * TStatementRows as text, with a few helpers built on that. StatementError wraps RunStatement and
 * returns the gateway's Exception message instead of letting it propagate. ServerDay and PlanCall
 * build statement texts. TRolledBackTransaction opens a transaction when it is constructed and
 * rolls it back when it is destroyed.
 */
#include "StatementRunner.h"
#include "DBGateway.h"
#include "Exception.h"
#include "SalePlan_EveryGoods.h"
#include "SqlFormat.h"

#include <memory>

QString TStatementRows::Value(int row, const QString& column) const
{
    const int i = int(Columns.indexOf(column));
    // An unknown column gives a null string for every row; row must be below Count().
    return i < 0 ? QString() : Rows[row].value(i);
}

QStringList TStatementRows::Values(const QString& column) const
{
    QStringList out;
    for (int r = 0; r < Count(); ++r)
        out << Value(r, column);
    return out;
}

double TStatementRows::Sum(const QString& column) const
{
    double s = 0;
    for (int r = 0; r < Count(); ++r)
        s += Value(r, column).toDouble();
    return s;
}

TStatementRows RunStatement(const QString& sql)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = sql;
    OpenQuery(q.get());
    TStatementRows r;
    for (int i = 0; i < q->FieldCount(); ++i) {
        r.Columns << q->FieldName(i);
        r.Types << q->FieldType(i);
    }
    for (; !q->Eof(); q->Next()) {
        QStringList row;
        for (int i = 0; i < q->FieldCount(); ++i)
            row << (q->IsNull(i) ? QString() : q->AsString(i));
        r.Rows << row;
    }
    return r;
}

QString StatementError(const QString& sql)
{
    try {
        RunStatement(sql);
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

QString ServerDay(int offset)
{
    // The date comes from the server's curdate(), so a client clock set differently does not move
    // it.
    return QueryString(QStringLiteral("select date_format(curdate() + interval %1 day, '%Y-%m-%d')").arg(offset));
}

QString PlanCall(const QString& day, const QString& where)
{
    return FormatTemplate(TSalePlan_EveryGoods::PlanCallSQL, {EscapeSQLString(day), EscapeSQLString(where)});
}

TRolledBackTransaction::TRolledBackTransaction() { ExecSQL(QStringLiteral("start transaction")); }

TRolledBackTransaction::~TRolledBackTransaction()
{
    try {
        // A failing rollback is swallowed, because an exception leaving a destructor would
        // terminate the program.
        ExecSQL(QStringLiteral("rollback"));
    } catch (...) {
    }
}
