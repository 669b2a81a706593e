#include "update.h"

#include "Config.h"
#include "GbkCodec.h"
#include "HttpClient.h"

namespace {
QString WebBase(const QString& server)
{
    return QStringLiteral("http://") + server + QLatin1Char(':') + QString::number(Config().WebPort);
}
}  // namespace

bool WebGetText(const QString& Path, bool& UsedPrimary, QString& Text)
{
    UsedPrimary = true;
    Text.clear();
    THttpResult answer = HttpGet(WebBase(Config().PrimaryServer) + Path, 3000, 8000);
    if (!answer.ok) {
        UsedPrimary = false;
        answer = HttpGet(WebBase(Config().FallbackServer) + Path, 8000, 8000);
        if (!answer.ok)
            return false;
    }
    // The answer comes in the system's ANSI code page of the Chinese Windows the server side
    // runs on, i.e. GBK; we decode GBK explicitly rather than with this machine's locale.
    if (!answer.body.isEmpty())
        Text = Gbk::Decode(answer.body);
    return true;
}
