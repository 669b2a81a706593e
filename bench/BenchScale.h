#pragma once
// The bench-scale demo chain the report benchmarks run over: loaded through the project's own
// script when the configured database holds another scale.
#include "RawConnect.h"

#include <QDate>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The scale and day of the demo data loaded; empty when none is.
inline QPair<QString, QDate> loadedDemo()
{
    MYSQL* m = rawConnect(false);
    QPair<QString, QDate> out;
    const QByteArray sql = "select FScale, FDay from demo_load order by FLoadedAt desc limit 1";
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) == 0) {
        if (MYSQL_RES* r = mysql_store_result(m)) {
            if (MYSQL_ROW row = mysql_fetch_row(r))
                out = {QString::fromLatin1(row[0]),
                       QDate::fromString(QString::fromLatin1(row[1]).left(10), Qt::ISODate)};
            mysql_free_result(r);
        }
    }
    mysql_close(m);
    return out;
}

// The day the demo data of that scale was loaded for; loads it when another scale is loaded, and
// exits when it cannot be loaded.
inline QDate ensureScale(const char* program, const char* scale, const char* sourceDir, const char* binaryDir)
{
    const QString wanted = QString::fromLatin1(scale);
    auto loaded = loadedDemo();
    if (loaded.first != wanted) {
        std::printf("%s: the demo data loaded is '%s', not the %s scale: loading it%s\n", program,
                    qPrintable(loaded.first.isEmpty() ? QStringLiteral("none") : loaded.first), scale,
                    wanted == QLatin1String("bench") ? " (about 200 s)" : "");
        std::fflush(stdout);
        QProcess load;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("LUMO_BUILD_DIR")))
            env.insert(QStringLiteral("LUMO_BUILD_DIR"), QString::fromUtf8(binaryDir));
        load.setProcessEnvironment(env);
        load.setProcessChannelMode(QProcess::ForwardedChannels);
        load.start(QStringLiteral("bash"), {QString::fromUtf8(sourceDir) + QStringLiteral("/scripts/db"),
                                            QStringLiteral("load"), QStringLiteral("--scale"), wanted});
        loaded = load.waitForFinished(-1) && load.exitStatus() == QProcess::NormalExit && load.exitCode() == 0
                     ? loadedDemo()
                     : QPair<QString, QDate>();
        if (loaded.first != wanted) {
            std::fprintf(stderr, "%s: loading the %s scale failed\n", program, scale);
            std::exit(1);
        }
    }
    return loaded.second;
}

// The day the bench scale was loaded for.
inline QDate ensureBenchScale(const char* program, const char* sourceDir, const char* binaryDir)
{
    return ensureScale(program, "bench", sourceDir, binaryDir);
}
