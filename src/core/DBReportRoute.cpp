#include "Config.h"
#include "DBGatewayDetail.h"
#include "Exception.h"

// Report statements on the read replica: which server serves a route, and how far behind it is.

using namespace GatewayDetail;

const QString kReportFallbackMessage = QStringLiteral("报表服务器不可用，已改用主服务器");

namespace {
const int kChoiceKeptMs = 1000;
// The heartbeat is written once a second: a replica that is caught up shows an age of up to a
// second, which is not delay.
const qint64 kBeatMicroseconds = 1000000;

void makeReportConnection(GatewayState& s)
{
    if (s.report)
        return;
    const TConfig& c = Config();
    auto r = std::make_unique<TConnection>();
    r->Server = c.ReportServer;
    r->Port = c.ReportPort > 0 ? c.ReportPort : c.DatabasePort;
    r->Database = c.ReportDatabase.isEmpty() ? c.DatabaseName : c.ReportDatabase;
    r->User = c.ReportUser.isEmpty() ? c.DatabaseUser : c.ReportUser;
    r->Password = c.ReportUser.isEmpty() ? c.DatabasePassword : c.ReportPassword;
    if (!c.ReportTls.isEmpty())
        r->Tls = c.ReportTls;
    if (!c.ReportTlsCa.isEmpty())
        r->TlsCa = c.ReportTlsCa;
    if (!c.ReportTlsFingerprint.isEmpty())
        r->TlsFingerprint = c.ReportTlsFingerprint;
    r->ConnectTimeout = 5;
    s.report = std::move(r);
}

// The replica's session, open and answering; raises when it cannot be had.
TConnection* liveReport(GatewayState& s)
{
    makeReportConnection(s);
    TConnection* r = s.report.get();
    if (!(r->Connected() && (r->AnsweredWithin(kFreshAnswerMs) || r->Ping())))
        r->Open();
    return r;
}

void fallBack(GatewayState& s)
{
    s.choice = TRouteChoice::Primary;
    s.lagSeconds = 0;
    if (!s.fellBack)
        s.noticePending = true;
    s.fellBack = true;
}

void decide(GatewayState& s)
{
    s.decidedAt.start();
    s.fellBack = false;
    try {
        const qint64 age = HeartbeatAgeMicroseconds(liveReport(s));
        const qint64 behind = qMax<qint64>(0, age - kBeatMicroseconds) / 1000000;
        if (behind <= Config().ReportMaxLagSeconds) {
            s.choice = TRouteChoice::Replica;
            s.lagSeconds = int(behind);
            return;
        }
    } catch (const Exception&) {
        // Unreachable, refused, or no heartbeat: data of unknown age is not shown as a report.
    }
    fallBack(s);
}
}  // namespace

namespace GatewayDetail {
TConnection* reportConnection(GatewayState& s)
{
    if (s.reportDepth == 0 || Config().ReportServer.isEmpty())
        return nullptr;
    if (s.choice == TRouteChoice::Undecided)
        decide(s);
    if (s.choice != TRouteChoice::Replica)
        return nullptr;
    try {
        return liveReport(s);
    } catch (const Exception&) {
        // Lost since the choice: the rest of the route runs on the primary.
        fallBack(s);
        return nullptr;
    }
}
}  // namespace GatewayDetail

qint64 HeartbeatAgeMicroseconds(TConnection* replica)
{
    TQuery q(replica);
    q.CommandTimeout = 4;
    // The table and its text time stamp (UTC) are those of the usual heartbeat tool.
    q.SQL = QStringLiteral(
        "select timestampdiff(microsecond, ts, utc_timestamp(6)) from heartbeat "
        "order by ts desc limit 1");
    q.Open();
    if (q.Eof() || q.IsNull(0))
        throw Exception(QStringLiteral("no heartbeat"));
    return q.AsLargeInt(0);
}

TReportRoute::TReportRoute(bool fresh)
{
    GatewayState& s = state();
    m_outer = s.reportDepth++ == 0;
    if (m_outer && (fresh || !s.decidedAt.isValid() || s.decidedAt.hasExpired(kChoiceKeptMs))) {
        s.choice = TRouteChoice::Undecided;
        s.fellBack = false;
        s.lagSeconds = 0;
    }
}

TReportRoute::~TReportRoute()
{
    GatewayState& s = state();
    --s.reportDepth;
    if (m_outer && s.noticePending) {
        s.noticePending = false;
        if (s.fallbackNotice)
            s.fallbackNotice();
    }
}

bool TReportRoute::OnReplica() const { return state().choice == TRouteChoice::Replica; }
bool TReportRoute::FellBack() const { return state().fellBack; }
int TReportRoute::LagSeconds() const { return OnReplica() ? state().lagSeconds : 0; }

TPrimaryRoute::TPrimaryRoute() : m_depth(state().reportDepth) { state().reportDepth = 0; }
TPrimaryRoute::~TPrimaryRoute() { state().reportDepth = m_depth; }

void SetReportFallbackNotice(std::function<void()> notice) { state().fallbackNotice = std::move(notice); }
