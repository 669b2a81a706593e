#include "ModuleEdit.h"

#include "DBGateway.h"
#include "Exception.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "UGridBinding.h"
#include "UMXTJ.h"

#include <cmath>
#include <memory>

const QString ManyShopsQuestion = QStringLiteral("本模块的数据较多，建议先设置查询条件。\r\n是否重新设置查询条件?");

void AskBeforeQueryingAllShops(const QString& W)
{
    if (!W.isEmpty() || ShopCount <= 30)
        return;
    if (Seams::Confirm(ManyShopsQuestion) == 6)
        throw Exception(QString());
}

TTypedNumber ReadTypedNumber(const QString& Field, const QString& Text, int Decimals, double MaxValue)
{
    TTypedNumber out;
    const QString s = Text.trimmed();
    bool ok = false;
    const double v = s.toDouble(&ok);
    // "inf", "nan" and exponents past the column's range would reach the server as texts it
    // cannot store (or as a statement error after the first half of an edit).
    const double scale = std::pow(10.0, Decimals);
    const double rounded = std::round(v * scale) / scale;
    if (!ok || !std::isfinite(v) || !std::isfinite(rounded)) {
        out.Error = QStringLiteral("%1“%2”不是有效的数字。").arg(Field, s);
        return out;
    }
    if (rounded < 0) {
        out.Error = QStringLiteral("%1不能为负数：“%2”。").arg(Field, s);
        return out;
    }
    if (rounded > MaxValue) {
        out.Error =
            QStringLiteral("%1“%2”超出范围，最大为 %3。").arg(Field, s, QString::number(MaxValue, 'f', Decimals));
        return out;
    }
    out.Text = QString::number(rounded, 'f', Decimals);
    if (out.Text.startsWith(QLatin1Char('-')))  // a tiny minus rounded to zero
        out.Text.remove(0, 1);
    out.Value = out.Text.toDouble();
    out.Rounded = out.Value != v;
    return out;
}

bool AcceptTyped(const QString& Error, const QList<QPair<QString, TTypedNumber>>& Values)
{
    if (!Error.isEmpty()) {
        Seams::ShowError(Error);
        return false;
    }
    QStringList lines;
    for (const auto& [field, n] : Values)
        if (n.Rounded)
            lines << QStringLiteral("%1将保存为 %2。").arg(field, n.Text);
    if (lines.isEmpty())
        return true;
    return Seams::Confirm(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n是否保存?")) == 6;
}

QString GridKeyText(const QString& Cell, const QString& What)
{
    int v = 0;
    if (!TryStrToInt(Cell, v))
        throw Exception(QStringLiteral("%1“%2”不是整数，未保存修改。").arg(What, Cell));
    return QString::number(v);
}

TFindHold::TFindHold(TMXTJ* Page) : m_page(Page)
{
    if (m_page)
        m_page->HoldFind(true);
}

TFindHold::~TFindHold()
{
    if (m_page)
        m_page->HoldFind(false);
}

bool CheckTypedNumbers(const QList<TTypedField>& Fields)
{
    QList<QPair<QString, TTypedNumber>> values;
    for (const TTypedField& f : Fields) {
        const TTypedNumber n = ReadTypedNumber(f.Field, f.Text, f.Decimals, f.MaxValue);
        if (!n.Error.isEmpty())
            return AcceptTyped(n.Error, {});
        values.append({f.Field, n});
    }
    return AcceptTyped(QString(), values);
}

void RefreshEditedRows(TStringGrid* Grid, const QString& Statement, const QStringList& KeyFields)
{
    try {
        // Read where it was written: a replica may not have the edit yet.
        TPrimaryRoute primary;
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = Statement;
        OpenQuery(q.get());
        PatchBoundRows(Grid, *q, KeyFields);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("修改已保存，但重新读取该行时出错，请重新查询。\r\n") + e.Message);
    }
}

const QString RowGoneMessage = QStringLiteral("该记录已不存在，请重新查询。");

void ExecEdit(const QStringList& Statements)
{
    if (Statements.isEmpty())
        return;
    // One query for every statement: it stays on the session it was created on, so a lost
    // connection fails the edit instead of continuing without the transaction on a new one.
    TPrimaryRoute primary;
    std::unique_ptr<TQuery> q(CreateQuery());
    auto run = [&](const QString& sql) {
        q->SQL = sql;
        ExecQuery(q.get());
        return q->RowsAffected();
    };
    if (Statements.size() == 1) {
        if (run(Statements[0]) == 0)
            throw Exception(RowGoneMessage);
        return;
    }
    run(QStringLiteral("START TRANSACTION"));
    try {
        if (run(Statements[0]) == 0)
            throw Exception(RowGoneMessage);
        for (int i = 1; i < Statements.size(); ++i)
            run(Statements[i]);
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
