#pragma once
// The raw Connector/C connection the benchmarks measure against: the client's own options
// (GBK, compression as asked, TLS as configured, results of CALL) and the configured server and
// account.
#include "Config.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

inline MYSQL* rawConnect(bool compress, bool tls = Config().DatabaseTls != QLatin1String("off"))
{
    const TConfig& c = Config();
    MYSQL* m = mysql_init(nullptr);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "gbk");
    if (compress)
        mysql_optionsv(m, MYSQL_OPT_COMPRESS, nullptr);
    const QByteArray ca = c.DatabaseTlsCa.toLocal8Bit();
    if (tls) {
        my_bool on = 1;
        mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        if (!ca.isEmpty())
            mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
    }
    if (!mysql_real_connect(m, c.PrimaryServer.toUtf8().constData(), c.DatabaseUser.toUtf8().constData(),
                            c.DatabasePassword.toUtf8().constData(), c.DatabaseName.toUtf8().constData(),
                            unsigned(c.DatabasePort), nullptr, CLIENT_MULTI_RESULTS)) {
        std::fprintf(stderr, "connect: %s\n", mysql_error(m));
        std::exit(1);
    }
    return m;
}
