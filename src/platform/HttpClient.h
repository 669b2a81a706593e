#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Size limits of answers: texts (the update list, SMS answers) and the program package.
constexpr qint64 kHttpTextLimit = 1 << 20;
constexpr qint64 kHttpPackageLimit = qint64(256) << 20;

struct THttpResult {
    bool ok = false;        // transfer complete and status 200..299
    int status = 0;         // HTTP status, 0 when no answer came
    QByteArray body;        // what arrived, also for a failed status
    QString error;          // why it failed; empty when ok
    bool tooLarge = false;  // refused: longer than the limit
};

// Blocking GET into memory on the calling thread. connectTimeoutMs bounds the connection set-up,
// readTimeoutMs the time without any data arriving once connected. No proxy is used, whatever
// the environment says. progress (optional) gets the bytes received so far and the announced
// total, 0 while the total is unknown. An answer longer than maxBytes is refused (announced or
// not): the transfer stops there, so a misbehaving server cannot fill the memory. deadlineMs,
// when above 0, bounds the whole request: a server trickling a byte now and then never stalls,
// yet must not hold the caller for ever.
THttpResult HttpGet(const QString& url, int connectTimeoutMs, int readTimeoutMs,
                    std::function<void(qint64 received, qint64 total)> progress = {}, qint64 maxBytes = kHttpTextLimit,
                    int deadlineMs = 0);
