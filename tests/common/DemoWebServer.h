#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// The demo web server as a child process on loopback, serving the update files from a folder
// of the test's. Stopped when destroyed.
class TDemoWebServer {
public:
    ~TDemoWebServer();
    // Starts on the given port, or on a free one when port is 0; extra options are passed on
    // (--address, --delay, --chunked). False, with the reason in Error, when it did not come up.
    bool Start(const QString& filesDir, quint16 port = 0, const QStringList& extra = {});
    void Stop();
    quint16 Port() const { return FPort; }
    QString Error;

private:
    std::unique_ptr<QProcess> FProcess;
    quint16 FPort = 0;
};
