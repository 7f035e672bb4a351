/*
 * Builds and takes apart the addresses and attributes handed to ODBC and libpq, working on text
 * alone: no connection is opened and no name is looked up. On the ODBC side free text is put in
 * braces by OdbcBraced; on the PostgreSQL side SplitPgHosts has SplitHostPort read each part of
 * the list. EffectiveTls belongs before OdbcTlsAttributes, as it settles an empty setting and
 * lowers the case, while OdbcTlsAttributes compares exact lower-case words.
 */
#include "core/ConnectString.h"

#include <arpa/inet.h>

#include <QRegularExpression>
#include <QStringList>

QString OdbcBraced(const QString &value)
{
    // "a}b;c" becomes "{a}}b;c}": the doubled brace reads as one character of the value, and the
    // ";" stays inside.
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

namespace {
// The SQL Server address as the drivers want it: "host" gains ",1433" (FreeTDS
// refuses a server without a port); "host,port" and "host\instance" stay.
QString SqlServerAddress(const QString &address)
{
    // A comma means a port is already there, and a backslash names an instance, whose port is
    // found by other means; adding 1433 would override that.
    const QString a = address.trimmed();
    if (a.isEmpty() || a.contains(QLatin1Char(',')) || a.contains(QLatin1Char('\\')))
        return a;
    return a + QStringLiteral(",1433");
}
}  // namespace

bool IsFreeTdsDriver(const QString &driver)
{
    // The driver can be given by its library file as well as by its registered name, and FreeTDS's
    // library is called tdsodbc.
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
        driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive))
        return true;
#ifdef Q_OS_WIN
    return false;
#else
    // Compared as a whole, because Microsoft's "ODBC Driver 18 for SQL Server" contains the same
    // words.
    return driver.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0;
#endif
}

QString OdbcConnectString(const QString &driver, const QString &server, const QString &uid,
                          const QString &pwd, const QString &database, bool freeTds)
{
    // The text ends without ";", and the results of OdbcTlsAttributes and OdbcExtraAttributes do
    // not start with one, so whoever joins them has to put it in between.
    QString s = QStringLiteral("DRIVER=") + OdbcBraced(driver) + QStringLiteral(";SERVER=") +
                OdbcBraced(SqlServerAddress(server)) + QStringLiteral(";UID=") + OdbcBraced(uid) +
                QStringLiteral(";PWD=") + OdbcBraced(pwd) + QStringLiteral(";DATABASE=") +
                OdbcBraced(database);
    if (freeTds)
        s += QStringLiteral(";TDS_Version=7.4");
    return s;
}

HostPort SplitHostPort(const QString &address)
{
    HostPort r;
    const QString a = address.trimmed();
    // The fallback: an address that cannot be split is returned whole with port 0.
    r.host = a;
    if (a.startsWith(QLatin1Char('['))) {
        const qsizetype close = a.indexOf(QLatin1Char(']'));
        if (close < 0)
            return r;
        // "[::1]:5433" has its bracket at index 4, giving host "::1" and the rest ":5433". A port
        // outside 1 to 65535 is ignored, but the host still loses its brackets.
        r.host = a.mid(1, close - 1);
        const QString rest = a.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':'))) {
            bool ok = false;
            const int p = rest.mid(1).toInt(&ok);
            if (ok && p > 0 && p < 65536)
                r.port = p;
        }
        return r;
    }
    // A bare IPv6 address has several colons and no port.
    if (a.count(QLatin1Char(':')) != 1)
        return r;
    const qsizetype colon = a.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int p = a.mid(colon + 1).toInt(&ok);
    // The host is cut only once the port is valid, so "db:abc" stays "db:abc" with port 0.
    if (ok && p > 0 && p < 65536) {
        r.host = a.left(colon);
        r.port = p;
    }
    return r;
}

PgHosts SplitPgHosts(const QString &address)
{
    PgHosts r;
    QStringList hosts, ports;
    bool anyPort = false;
    for (const QString &part : address.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const HostPort hp = SplitHostPort(part);
        // A blank part, or one like ":5432", is dropped with its port, which keeps both lists the
        // same length.
        if (hp.host.isEmpty())
            continue;
        hosts << hp.host;
        ports << (hp.port > 0 ? QString::number(hp.port) : QString());
        anyPort = anyPort || hp.port > 0;
    }
    r.count = int(hosts.size());
    r.hosts = hosts.join(QLatin1Char(','));
    // libpq pairs hosts and ports by position, so gaps are filled: "h1:5433,h2" gives "h1,h2" and
    // "5433,5432".
    if (anyPort) {
        for (QString &p : ports)
            if (p.isEmpty())
                p = QStringLiteral("5432");
        r.ports = ports.join(QLatin1Char(','));
    }
    return r;
}

QString OdbcExtraAttributes(const QString &extra)
{
    // Kept in upper case, as names are converted to it before the lookup.
    static const QStringList reserved{
        QStringLiteral("DRIVER"), QStringLiteral("SERVER"), QStringLiteral("UID"), QStringLiteral("PWD"),
        QStringLiteral("DATABASE"), QStringLiteral("DSN"), QStringLiteral("FILEDSN"),
        QStringLiteral("SAVEFILE"), QStringLiteral("TDS_VERSION"),
        // The encryption follows [database] tls alone: an extra attribute
        // must not turn it off or stop the certificate check.
        QStringLiteral("ENCRYPTION"), QStringLiteral("ENCRYPT"), QStringLiteral("TRUSTSERVERCERTIFICATE"),
        QStringLiteral("SERVERCERTIFICATE")};
    QStringList out;
    // The split comes before any bracing, so a value cannot hold ";": "A=b;c" yields "A={b}" and
    // drops "c".
    for (const QString &part : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        bool ok = !name.isEmpty() && !value.isEmpty();
        // isLetterOrNumber accepts letters of every script, hence the extra limit to ASCII.
        for (const QChar c : name)
            ok = ok && ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') ||
                        c == QLatin1Char(' '));
        if (!ok || reserved.contains(name.toUpper()))
            continue;
        out << name + QLatin1Char('=') + OdbcBraced(value);
    }
    return out.join(QLatin1Char(';'));
}

bool IsLoopbackHost(const QString &host)
{
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h == QLatin1String("localhost") || h == QLatin1String(".") || h == QLatin1String("(local)"))
        return true;
    // An address as the system reads it: 127.0.0.0/8 or ::1 in any spelling.
    const QByteArray text = h.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

QString EffectiveTls(const QString &tls, const QString &serverAddress)
{
    // A setting that is given wins over the address and is not checked against the known words.
    const QString t = tls.trimmed().toLower();
    if (!t.isEmpty())
        return t;
    // SQL Server's "host,port" and "host\instance" name one host; PostgreSQL's
    // list names several.
    QStringList hosts;
    const QString a = serverAddress.trimmed();
    bool portAfterComma = false;
    if (a.count(QLatin1Char(',')) == 1)
        a.section(QLatin1Char(','), 1).trimmed().toInt(&portAfterComma);
    if (a.contains(QLatin1Char('\\')) || portAfterComma) {
        hosts << a.section(QLatin1Char('\\'), 0, 0).section(QLatin1Char(','), 0, 0);
    } else {
        for (const QString &part : a.split(QLatin1Char(','), Qt::SkipEmptyParts))
            hosts << SplitHostPort(part).host;
    }
    // An address without hosts counts as remote, and a single remote host in a list is enough for
    // "require".
    bool loopback = !hosts.isEmpty();
    for (const QString &h : hosts)
        loopback = loopback && IsLoopbackHost(h);
    return loopback ? QStringLiteral("prefer") : QStringLiteral("require");
}

QString OdbcTlsAttributes(const QString &driver, const QString &tls, const QString &tlsCa)
{
    const bool strong = tls == QLatin1String("require") || tls == QLatin1String("verify-full");
    if (IsFreeTdsDriver(driver)) {
        if (strong)
            return QStringLiteral("Encryption=require");
        if (tls == QLatin1String("prefer"))
            return QStringLiteral("Encryption=request");
        return {};
    }
    static const QRegularExpression ms(QStringLiteral("ODBC Driver (\\d+) for SQL Server"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ms.match(driver);
    // "ODBC Driver 17 for SQL Server" gives 17. A name that does not fit the pattern gives 0 and
    // is handled like the older drivers.
    const int version = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (version >= 18) {
        if (tls == QLatin1String("verify-full")) {
            QString s = QStringLiteral("Encrypt=strict;TrustServerCertificate=no");
            if (!tlsCa.isEmpty())
                s += QStringLiteral(";ServerCertificate=") + OdbcBraced(tlsCa);
            return s;
        }
        if (tls == QLatin1String("require"))
            return QStringLiteral("Encrypt=yes;TrustServerCertificate=no");
        if (tls == QLatin1String("prefer"))
            return QStringLiteral("Encrypt=no;TrustServerCertificate=yes");
        return QStringLiteral("Encrypt=no");
    }
    return strong ? QStringLiteral("Encrypt=yes;TrustServerCertificate=no") : QStringLiteral("Encrypt=no");
}
