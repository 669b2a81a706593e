/*
 * Points a test process at temporary folders and the test database, and wraps statement observers
 * so that recording happens on the application's thread. It also lowers the file-access identity
 * for a while when running as root. The configuration functions each reload the configuration file
 * and then reset the gateway, so later statements use the new settings.
 */
#include "TestSupport.h"
#include "Config.h"
#include "DBGateway.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <sys/fsuid.h>
#include <unistd.h>

namespace TestSupport {

void UseTemporaryDocuments(QTemporaryDir& dir)
{
    qputenv("LUMO_DOCUMENTS_DIR", dir.path().toUtf8());
    // The program's data folder too: the pages keep their results there.
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
}

bool UseTestDatabase()
{
    const QString path = ConfigFilePath();
    if (!QFileInfo::exists(path))
        return false;
    LoadConfig(path);
    ResetGateway();
    return true;
}

void SetServers(const QString& primary, const QString& fallback)
{
    LoadConfig(ConfigFilePath());
    Config().PrimaryServer = primary;
    Config().FallbackServer = fallback;
    ResetGateway();
}

std::function<void(const QString&)> OnUiThread(std::function<void(const QString&)> record)
{
    return [record](const QString& s) {
        QCoreApplication* app = QCoreApplication::instance();
        // With no application, or on the application's thread, the record runs at once. From any
        // other thread it is queued to the application object, so while an application exists,
        // record only runs on its thread.
        if (!app || QThread::currentThread() == app->thread())
            record(s);
        else
            QMetaObject::invokeMethod(
                app, [record, s] { record(s); }, Qt::QueuedConnection);
    };
}

OrdinaryFileAccess::OrdinaryFileAccess()
{
    // Only the file-system ids change, and only when the effective user is root; the destructor
    // undoes them in reverse order.
    if (geteuid() == 0) {
        setfsgid(65534);
        setfsuid(65534);
    }
}

OrdinaryFileAccess::~OrdinaryFileAccess()
{
    if (geteuid() == 0) {
        setfsuid(0);
        setfsgid(0);
    }
}

}  // namespace TestSupport
