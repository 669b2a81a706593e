/*
 * Turns client-library failures into user-facing messages, creates queries with the configured
 * command time-out, and wraps running them. Every statement goes through OpenQuery or ExecQuery:
 * these first run "set names GBK" once per session via a query kept in the thread's gateway state,
 * then rewrap any failure with an access-error prefix. Timeouts keep their own wording. The
 * helpers below each create, run and free one query on the gateway's connection. EscapeSQLString
 * backslash-escapes text for literals, which works because connecting refuses a server in
 * NO_BACKSLASH_ESCAPES mode.
 */
#include "DBGatewayDetail.h"
#include "Config.h"
#include "Exception.h"
#include "TextReplace.h"
#include "UStringPointerList.h"

using namespace GatewayDetail;

const QString kNetworkErrorPrefix = QStringLiteral("网络无法连接!请重试或检查网络。\r\n");
const QString kAccessErrorPrefix = QStringLiteral("访问服务器出错!请重试或检查网络。\r\n");

QString ServerErrorText(const QString& Prefix, const QString& LibraryText)
{
    // The client library's words stay (support staff read them); what a user can do about the
    // common ones goes between them and our prefix.
    struct TReason {
        const char* words[4];
        const char* advice;
    };
    static const TReason reasons[] = {
        {{"SSL", "TLS", "certificate", nullptr},
         "加密连接没有建立（证书或加密设置不符）：请不要使用陌生的网络，并联系网管检查服务器证书。"},
        {{"Unknown server host", "Unknown MySQL server host", "Name or service not known", nullptr},
         "找不到数据库服务器的地址：请检查设备的网络（WiFi 是否需要先登录），仍不行请联系网管。"},
        {{"Access denied", nullptr}, "数据库拒绝了本机的账号：请联系网管检查本机的数据库设置。"},
        {{"Lost connection", "gone away", "Connection reset", nullptr},
         "与数据库服务器的连接中断了：请到信号好的地方后重试。"},
        {{"Can't connect", "Connection refused", "No route to host", nullptr},
         "连不上数据库服务器：请确认设备已联网，稍后再试；仍不行请联系网管。"},
        {{"timed out", "timeout", nullptr}, "数据库服务器没有及时回应：网络慢或服务器忙，请稍后重试。"},
    };
    // Table order decides, and the first word matched (case-insensitive) wins. For example, "SSL
    // connection error: timeout" gets the TLS advice, not the time-out one.
    for (const TReason& r : reasons)
        for (const char* const* w = r.words; *w; ++w)
            if (LibraryText.contains(QLatin1String(*w), Qt::CaseInsensitive))
                return Prefix + QString::fromUtf8(r.advice) + QStringLiteral("\r\n") + LibraryText;
    return Prefix + LibraryText;
}

TQueryTimeout::TQueryTimeout(int Seconds)
    : Exception(QStringLiteral("服务器超过 %1 秒没有回应，这一步已在服务器上停止。请稍后重试；仍不行请联系网管。")
                    .arg(Seconds)),
      Seconds(Seconds)
{
}

QString ReportTimeoutText(int Seconds)
{
    return QStringLiteral("查询超过 %1 秒仍未完成，已在服务器上停止。请缩小日期范围或条件后重试。").arg(Seconds);
}

// QueryTimeoutSeconds is clamped to at least 0 when loaded, so only 0 reaches the fallback of 20.
int CommandTimeoutSeconds() { return Config().QueryTimeoutSeconds > 0 ? Config().QueryTimeoutSeconds : 20; }
const QString kDatabaseBusyMessage = QStringLiteral("数据库正忙：请等当前查询结束或取消它。");

// GetConnection may raise (database busy, or both servers unreachable). The caller owns the
// returned query.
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
        // The query is made once per thread's gateway state and reused. A 4-second limit keeps
        // this preliminary step short.
        s.setNames.reset(CreateQuery());
        s.setNames->CommandTimeout = 4;
        s.setNames->SQL = QStringLiteral("set names GBK");
    }
    // Once per session: nothing else changes the session's character set, so sending it again
    // before every statement would only cost a round trip each time.
    if (conn && conn->Connected() && conn->NamesSet)
        return;
    // The connection is set on every call, because the statement may be going to the report
    // replica rather than the primary.
    s.setNames->Connection = conn;
    try {
        s.setNames->Close();
        s.setNames->ExecSQL();
    } catch (const Exception& e) {
        throw Exception(ServerErrorText(kAccessErrorPrefix, e.Message));
    }
    // TConnection::Close clears NamesSet, so a reopened session sends "set names" again.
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
        throw Exception(ServerErrorText(kAccessErrorPrefix, e.Message));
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
        throw Exception(ServerErrorText(kAccessErrorPrefix, e.Message));
    }
}

int QueryInteger(const QString& statement, int def)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    // A query with no rows returns def. Otherwise the first column of the first row is narrowed to
    // int.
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
    // Returns true when at least one row came back.
    return query->RecordCount() > 0;
}

QString QueryToText(const QString& statement, bool withNames)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = statement;
    OpenQuery(q.get());
    QString out;
    const int n = q->FieldCount();
    // Columns are tab-separated and rows end in CRLF. With names, a row (id=1, name=A) becomes
    // "id:1\tname:A\r\n".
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
        // EndUpdate runs on the failure path too, so the list is not left inside an update.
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
    // Each of the seven characters becomes its backslash escape, so O'Brien becomes O\'Brien and a
    // line break becomes \n.
    return ReplaceMany(text, from, to, rfReplaceAll);
}
