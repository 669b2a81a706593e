/*
 * Loads the installation settings from one section of an INI file into a process-wide TConfig,
 * which is read lazily the first time Config() is called. ConfigFilePath picks the file.
 * LoadConfig fills a fresh TConfig, so any number that is absent or unreadable keeps the struct's
 * default. It then replaces the global in one assignment.
 */
#include "Config.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
TConfig g_config;
bool g_loaded = false;
const QString kSection = QStringLiteral("lumo_cy");

// A missing or non-numeric value makes toInt fail, and def is returned instead. A value like "-5"
// parses, which is why callers clamp with qMax.
int readInt(const QString& path, const char* key, int def)
{
    bool ok = false;
    const int v = IniFile::Read(path, kSection, QLatin1String(key)).toInt(&ok);
    return ok ? v : def;
}
}  // namespace

QString ConfigFilePath()
{
    const QString env = qEnvironmentVariable("LUMO_CY_CONFIG");
    if (!env.isEmpty())
        return env;
    // applicationDirPath needs a QCoreApplication instance; without one, the working directory is
    // used.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("lumo_cy.conf"));
}

void LoadConfig(const QString& path)
{
    TConfig c;
    auto str = [&](const char* key) { return IniFile::Read(path, kSection, QLatin1String(key)); };
    c.PrimaryServer = str("PrimaryServer");
    c.FallbackServer = str("FallbackServer");
    c.DatabasePort = readInt(path, "DatabasePort", c.DatabasePort);
    // DatabaseName is the only string setting that keeps its default ("velmora") when the key is
    // blank. Every other string takes whatever was read.
    if (!str("DatabaseName").isEmpty())
        c.DatabaseName = str("DatabaseName");
    c.DatabaseUser = str("DatabaseUser");
    c.DatabasePassword = str("DatabasePassword");
    c.DatabaseTls = str("DatabaseTls").trimmed().toLower();
    c.DatabaseTlsCa = str("DatabaseTlsCa");
    c.DatabaseTlsFingerprint = str("DatabaseTlsFingerprint").trimmed();
    c.ReportServer = str("ReportServer").trimmed();
    c.ReportPort = readInt(path, "ReportPort", 0);
    c.ReportDatabase = str("ReportDatabase");
    c.ReportUser = str("ReportUser");
    c.ReportPassword = str("ReportPassword");
    c.ReportTls = str("ReportTls").trimmed().toLower();
    c.ReportTlsCa = str("ReportTlsCa");
    c.ReportTlsFingerprint = str("ReportTlsFingerprint").trimmed();
    // Negative values clamp to 0, so -5 becomes 0.
    c.ReportMaxLagSeconds = qMax(0, readInt(path, "ReportMaxLagSeconds", c.ReportMaxLagSeconds));
    c.RememberedPasswordKey = str("RememberedPasswordKey");
    c.DownloadPageAddress = str("DownloadPageAddress");
    c.UpdatePublicKey = str("UpdatePublicKey");
    c.WebPort = readInt(path, "WebPort", c.WebPort);
    // Any non-zero integer means true. A missing or unreadable value defaults to 1, which is true.
    c.ResponsiveQueries = readInt(path, "ResponsiveQueries", 1) != 0;
    c.QueryTimeoutSeconds = qMax(0, readInt(path, "QueryTimeoutSeconds", c.QueryTimeoutSeconds));
    c.OfflineMaxDays = qMax(0, readInt(path, "OfflineMaxDays", c.OfflineMaxDays));
    g_config = c;
    g_loaded = true;
}

TConfig& Config()
{
    // The first caller loads from ConfigFilePath(). After that, only an explicit LoadConfig
    // re-reads.
    if (!g_loaded)
        LoadConfig(ConfigFilePath());
    return g_config;
}
