#pragma once

#include <QString>

// Building the texts the gateway hands to the database drivers, kept apart so
// that they can be checked without a server.

// An ODBC attribute value in braces with every "}" doubled, so that ";", "="
// or braces in the value cannot start another attribute.
QString OdbcBraced(const QString &value);

// "DRIVER={driver};SERVER={...};UID={...};PWD={...};DATABASE={...}", every value
// braced; FreeTDS also gets TDS_Version=7.4.
QString OdbcConnectString(const QString &driver, const QString &server, const QString &uid,
                          const QString &pwd, const QString &database, bool freeTds);

// Whether an ODBC driver name stands for FreeTDS. On Linux and macOS the
// driver registered as "SQL Server" is FreeTDS.
bool IsFreeTdsDriver(const QString &driver);

// "host", "host:port" or "[v6-address]:port" split into host and port; port is
// 0 when the address names none.
struct HostPort {
    QString host;
    int port = 0;
};
HostPort SplitHostPort(const QString &address);
