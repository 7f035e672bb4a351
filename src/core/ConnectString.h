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

// The PostgreSQL hosts of a server address: "host", "host:port" or several
// such separated by ",", which libpq tries in order ("h1:5432,h2:5432").
// hosts and ports are libpq's comma lists; ports is "" when no address names
// a port, and a host without one takes 5432 when another names a port.
struct PgHosts {
    QString hosts;
    QString ports;
    int count = 0;
};
PgHosts SplitPgHosts(const QString &address);

// The encryption a setting of [database] tls asks for at serverAddress:
// "" takes "require", or "prefer" when every host named is this computer
// (localhost, 127.0.0.0/8, ::1, "." or "(local)").
QString EffectiveTls(const QString &tls, const QString &serverAddress);
bool IsLoopbackHost(const QString &host);

// The encryption attributes of an ODBC connection string for the driver and
// the effective tls ("require", "verify-full", "prefer", "off"), "" when none:
//   FreeTDS (1.3): Encryption=require for require and verify-full (the server's
//   certificate is checked only as freetds.conf's "ca file" and host-name
//   check say), Encryption=request for prefer, nothing for off;
//   Microsoft's "ODBC Driver 18 for SQL Server" and later: Encrypt=yes
//   (require) or Encrypt=strict (verify-full, with ServerCertificate=tlsCa
//   when one is named) and TrustServerCertificate=no; prefer:
//   Encrypt=no;TrustServerCertificate=yes; off: Encrypt=no;
//   Microsoft's older drivers: Encrypt=yes;TrustServerCertificate=no for
//   require and verify-full, Encrypt=no otherwise.
QString OdbcTlsAttributes(const QString &driver, const QString &tls, const QString &tlsCa);

// The administrator's extra ODBC attributes ("MultiSubnetFailover=Yes;
// ApplicationIntent=ReadWrite") with every value braced like the others, so
// that a value cannot start another attribute. Each part must be a name of
// letters, digits, blanks or "_" and "=" a value; a malformed part, and a name
// the program sets itself (driver, server, user, password, database, DSN
// files, the encryption attributes), is left out.
QString OdbcExtraAttributes(const QString &extra);
