#include "ModuleEdit.h"

#include "DBGateway.h"
#include "Exception.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"

#include <cmath>
#include <memory>

const QString ManyShopsQuestion =
    QStringLiteral("本模块的数据较多，建议先设置查询条件。\r\n是否重新设置查询条件?");

void AskBeforeQueryingAllShops(const QString& W)
{
    if (!W.isEmpty() || ShopCount <= 30)
        return;
    if (Seams::Confirm(ManyShopsQuestion) == 6)
        throw Exception(QString());
}

QString TypedNumberText(const QString& Text, int Decimals, double MaxAbs)
{
    const QString s = Text.trimmed();
    bool ok = false;
    const double v = s.toDouble(&ok);
    // "inf", "nan" and exponents past the column's range would reach the server as texts it
    // cannot store (or as a statement error after the first half of an edit).
    const double rounded = std::round(v * std::pow(10.0, Decimals)) / std::pow(10.0, Decimals);
    if (!ok || !std::isfinite(v) || !std::isfinite(rounded) || std::fabs(rounded) > MaxAbs)
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    QString out = QString::number(v, 'f', Decimals);
    if (out.startsWith(QLatin1Char('-')) && out.mid(1).toDouble() == 0)
        out.remove(0, 1);
    return out;
}

QString GridKeyText(const QString& Cell, const QString& What)
{
    int v = 0;
    if (!TryStrToInt(Cell, v))
        throw Exception(QStringLiteral("%1“%2”不是整数，未保存修改。").arg(What, Cell));
    return QString::number(v);
}

void ExecInTransaction(const QStringList& Statements)
{
    // One query for every statement: it stays on the session it was created on, so a lost
    // connection fails the edit instead of continuing without the transaction on a new one.
    std::unique_ptr<TQuery> q(CreateQuery());
    auto run = [&](const QString& sql) {
        q->SQL = sql;
        ExecQuery(q.get());
    };
    run(QStringLiteral("START TRANSACTION"));
    try {
        for (const QString& s : Statements)
            run(s);
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            run(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The session is gone: the server has dropped the open transaction with it.
        }
        throw;
    }
}
