/*
 * Runs the lumo_demo_web program from the build tree as a child process and treats it as up once
 * its port accepts a TCP connection. Start stops any earlier child first, and Stop asks the child
 * to end before killing it, so one object runs at most one child.
 */
#include "DemoWebServer.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {
quint16 freePort(const QString& address)
{
    // Listening on port 0 lets the system pick a port. The probe releases it when destroyed, so
    // the child can bind it unless another process takes it first.
    QTcpServer probe;
    return probe.listen(QHostAddress(address), 0) ? probe.serverPort() : 0;
}
}  // namespace

TDemoWebServer::~TDemoWebServer() { Stop(); }

bool TDemoWebServer::Start(const QString& filesDir, quint16 port, const QStringList& extra)
{
    Stop();
    const QString program = qEnvironmentVariable("LUMO_BUILD_DIR") + QStringLiteral("/demo/lumo_demo_web");
    if (!QFileInfo::exists(program)) {
        Error = program + QStringLiteral(" is missing");
        return false;
    }
    const int at = extra.indexOf(QStringLiteral("--address"));
    const QString address = at >= 0 ? extra.value(at + 1) : QStringLiteral("127.0.0.1");
    // A free port may be taken between probing and listening: try a few.
    for (int attempt = 0; attempt < (port ? 1 : 5); ++attempt) {
        FPort = port ? port : freePort(address);
        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
        FProcess->start(
            program, QStringList{QStringLiteral("--port"), QString::number(FPort), QStringLiteral("--files"), filesDir,
                                 QStringLiteral("--log"), QDir(filesDir).filePath(QStringLiteral("sms.log"))} +
                         extra);
        if (!FProcess->waitForStarted(5000))
            break;
        QElapsedTimer waited;
        waited.start();
        // A child that exits ends the wait at once, and its output becomes Error.
        while (waited.elapsed() < 5000 && FProcess->state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(address, FPort);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        Error = QString::fromLocal8Bit(FProcess->readAll());
        Stop();
    }
    return false;
}

void TDemoWebServer::Stop()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        // Terminate first, and kill only after 5 s without an exit.
        FProcess->terminate();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
    }
    FProcess.reset();
}
