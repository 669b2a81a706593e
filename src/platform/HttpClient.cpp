#include "HttpClient.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <mutex>

namespace {
struct Transfer {
    QByteArray* body = nullptr;
    const std::function<void(qint64, qint64)>* progress = nullptr;
    int readTimeoutMs = 0;
    QElapsedTimer sinceData;  // restarted when connected and whenever bytes arrive
    bool connected = false;
    qint64 lastReceived = -1;
    bool stalled = false;
    qint64 maxBytes = 0;
    bool tooLarge = false;
};

size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (qint64(t->body->size()) + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body->append(data, qsizetype(n));
    return n;
}

// Runs once connected, just before the request goes out: from here on silence counts.
int onConnected(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->sinceData.start();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->lastReceived) {
        t->lastReceived = dlnow;
        if (t->connected)
            t->sinceData.start();
        if (*t->progress)
            (*t->progress)(qint64(dlnow), qint64(dltotal));
    }
    if (t->connected && t->sinceData.elapsed() > t->readTimeoutMs) {
        t->stalled = true;
        return 1;  // aborts the transfer
    }
    return 0;
}
}  // namespace

THttpResult HttpGet(const QString& url, int connectTimeoutMs, int readTimeoutMs,
                    std::function<void(qint64 received, qint64 total)> progress, qint64 maxBytes, int deadlineMs)
{
    // Global set-up is not safe to race; the update thread and the UI thread both get here.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    THttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("curl_easy_init failed");
        return result;
    }
    Transfer t;
    t.body = &result.body;
    t.progress = &progress;
    t.readTimeoutMs = readTimeoutMs;
    t.maxBytes = maxBytes;
    char errbuf[CURL_ERROR_SIZE] = {};
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Signals would be unsafe with our second thread and Qt's own handlers.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Talk to the server itself: a proxy from the environment must not reroute the request.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    if (deadlineMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(deadlineMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // An announced size over the limit is refused before the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Backs up the stall check in whole seconds, should progress calls ever be sparse.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long((readTimeoutMs + 999) / 1000 + 1));

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    result.status = int(status);
    if (rc != CURLE_OK) {
        if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            result.tooLarge = true;
            result.body = QByteArray();
            result.error = QStringLiteral("answer larger than %1 bytes refused").arg(maxBytes);
        } else if (t.stalled)
            result.error = QStringLiteral("read time-out: no data for %1 ms").arg(readTimeoutMs);
        else if (rc == CURLE_OPERATION_TIMEDOUT && deadlineMs > 0 && t.connected)
            result.error = QStringLiteral("deadline: not done within %1 ms").arg(deadlineMs);
        else
            result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    } else if (status < 200 || status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.ok = true;
    }
    return result;
}
