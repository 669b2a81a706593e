#include "DBGatewayDetail.h"
#include "Config.h"
#include "Exception.h"
#include "TextReplace.h"
#include "UStringPointerList.h"

using namespace GatewayDetail;

const QString kNetworkErrorPrefix = QStringLiteral("网络无法连接!请重试或检查网络。\r\n");
const QString kAccessErrorPrefix = QStringLiteral("访问服务器出错!请重试或检查网络。\r\n");

TQueryTimeout::TQueryTimeout(int Seconds)
    : Exception(QStringLiteral("查询超过 %1 秒仍未完成，已在服务器上停止。请缩小日期范围或条件后重试。").arg(Seconds)),
      Seconds(Seconds)
{
}

int CommandTimeoutSeconds() { return Config().QueryTimeoutSeconds > 0 ? Config().QueryTimeoutSeconds : 20; }
const QString kDatabaseBusyMessage = QStringLiteral("数据库正忙：请等当前查询结束或取消它。");

TQuery* CreateQuery()
{
    auto* q = new TQuery(GetConnection());
    q->CommandTimeout = CommandTimeoutSeconds();
    return q;
}

namespace GatewayDetail {
void runSetNames(TConnection* conn)
{
    GatewayState& s = state();
    if (!s.setNames) {
        s.setNames.reset(CreateQuery());
        s.setNames->CommandTimeout = 4;
        s.setNames->SQL = QStringLiteral("set names GBK");
    }
    // Once per session: nothing else changes the session's character set, so sending it again
    // before every statement would only cost a round trip each time.
    if (conn && conn->Connected() && conn->NamesSet)
        return;
    s.setNames->Connection = conn;
    try {
        s.setNames->Close();
        s.setNames->ExecSQL();
    } catch (const Exception& e) {
        throw Exception(kAccessErrorPrefix + e.Message);
    }
    if (conn && conn->Connected())
        conn->NamesSet = true;
}
}  // namespace GatewayDetail

void OpenQuery(TQuery* query)
{
    runSetNames(query->Connection);
    try {
        query->Open();
    } catch (const TQueryTimeout&) {
        throw;
    } catch (const Exception& e) {
        throw Exception(kAccessErrorPrefix + e.Message);
    }
}

void ExecQuery(TQuery* query)
{
    runSetNames(query->Connection);
    try {
        query->ExecSQL();
    } catch (const TQueryTimeout& e) {
        // The statement was stopped on the server: nothing of it is kept.
        throw Exception(
            QStringLiteral("保存超过 %1 秒仍未完成，已在服务器上停止，修改未保存。请稍后重试。").arg(e.Seconds));
    } catch (const Exception& e) {
        throw Exception(kAccessErrorPrefix + e.Message);
    }
}

int QueryInteger(const QString& statement, int def)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    if (q->Eof())
        return def;
    return int(q->AsLargeInt(0));
}

QString QueryString(const QString& statement)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    if (q->Eof())
        return QString();
    return q->AsString(0);
}

bool ExecSQL(const QString& statement)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    ExecQuery(q.get());
    return true;
}

bool ReopenDataSet(TQuery* query, const QString& statement)
{
    query->Close();
    query->SQL = statement;
    OpenQuery(query);
    return query->RecordCount() > 0;
}

QString QueryToText(const QString& statement, bool withNames)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    QString out;
    const int n = q->FieldCount();
    for (; !q->Eof(); q->Next()) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += QLatin1Char('\t');
            if (withNames)
                out += q->FieldName(i) + QLatin1Char(':');
            out += q->AsString(i);
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void QueryToStringList(const QString& statement, TStringPointerList* list)
{
    list->Clear();
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    list->BeginUpdate();
    try {
        for (; !q->Eof(); q->Next())
            list->AddObject(q->AsString(1), reinterpret_cast<void*>(qintptr(q->AsLargeInt(0))));
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

QString EscapeSQLString(const QString& text)
{
    static const QStringList from = {QStringLiteral("\\"), QStringLiteral("'"),  QStringLiteral("\""),
                                     QString(QChar(0)),    QStringLiteral("\n"), QStringLiteral("\r"),
                                     QString(QChar(0x1A))};
    static const QStringList to = {QStringLiteral("\\\\"), QStringLiteral("\\'"), QStringLiteral("\\\""),
                                   QStringLiteral("\\0"),  QStringLiteral("\\n"), QStringLiteral("\\r"),
                                   QStringLiteral("\\Z")};
    return ReplaceMany(text, from, to, rfReplaceAll);
}
