#pragma once
#include <QString>

// Installation settings: server addresses, the database account, keys. Read once from the
// configuration file named by LUMO_CY_CONFIG, else lumo_cy.conf beside the executable.
// No secret is compiled in; a missing value stays empty.
struct TConfig {
    QString PrimaryServer;
    QString FallbackServer;
    int DatabasePort = 63306;
    QString DatabaseName = QStringLiteral("velmora");
    QString DatabaseUser;
    QString DatabasePassword;
    // Encryption of the database link: "required", "preferred" or "off" (loopback only); empty
    // means required, or preferred for a loopback address. Under "required" the server's
    // certificate is matched against a pinned fingerprint (hex of the certificate's SHA-1
    // digest), else verified against the CA file, else against the system's CAs. "preferred"
    // encrypts when the server offers it, without verifying.
    QString DatabaseTls;
    QString DatabaseTlsCa;
    QString DatabaseTlsFingerprint;
    // A read replica for the report pages (their statements, dictionaries and field definitions,
    // area lists, chart and yesterday's figures); empty: none, everything goes to the primary.
    // Port, database, account and TLS are the primary's unless given here.
    QString ReportServer;
    int ReportPort = 0;
    QString ReportDatabase;
    QString ReportUser;
    QString ReportPassword;
    QString ReportTls;
    QString ReportTlsCa;
    QString ReportTlsFingerprint;
    // A replica further behind than this (by its heartbeat) is passed over for the primary.
    int ReportMaxLagSeconds = 60;
    QString RememberedPasswordKey;
    QString DownloadPageAddress;
    QString UpdatePublicKey;
    int WebPort = 60080;
    // Report queries run with the window responsive, their rows shown while they arrive and a
    // button that stops them; 0 makes them block.
    bool ResponsiveQueries = true;
    // Seconds a statement may run before it is given up and stopped on the server; 0: report
    // queries run responsive (and cancellable) have none, everything else keeps 20.
    int QueryTimeoutSeconds = 20;
    // Days an offline copy of a result is kept (and a copy set aside as unreadable); 0 keeps none.
    int OfflineMaxDays = 7;
};

TConfig& Config();
// Re-reads the configuration from a file (tests point it at their own).
void LoadConfig(const QString& path);
QString ConfigFilePath();
