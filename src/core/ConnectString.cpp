/*
 * Turns server addresses and settings into the texts the database drivers expect. For ODBC, each
 * value goes through OdbcBraced, including those of the administrator's extra attributes, which
 * are filtered by name first. For PostgreSQL, SplitPgHosts cuts the address at commas and lets
 * SplitHostPort take each piece apart. The functions share no state and report bad input by
 * leaving it out or by returning port 0, not by an error.
 */
#include "core/ConnectString.h"

#include <QStringList>

QString OdbcBraced(const QString &value)
{
    QString v = value;
    // Inside braces only "}" needs escaping: "a}b" becomes "{a}}b}", and ";" or "=" pass as plain
    // text.
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

namespace {
// The SQL Server address as the drivers want it: "host" gains ",1433" (FreeTDS
// refuses a server without a port); "host,port" and "host\instance" stay.
QString SqlServerAddress(const QString &address)
{
    const QString a = address.trimmed();
    // A comma already names a port and a backslash names an instance, whose port is looked up by
    // name, so adding 1433 would be wrong for both.
    if (a.isEmpty() || a.contains(QLatin1Char(',')) || a.contains(QLatin1Char('\\')))
        return a;
    return a + QStringLiteral(",1433");
}
}  // namespace

bool IsFreeTdsDriver(const QString &driver)
{
    // A substring test, because the driver may be given as a library file such as "libtdsodbc.so"
    // instead of a registered name.
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
        driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive))
        return true;
#ifdef Q_OS_WIN
    // On Windows "SQL Server" is the system's own driver, not FreeTDS.
    return false;
#else
    return driver.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0;
#endif
}

QString OdbcConnectString(const QString &driver, const QString &server, const QString &uid,
                          const QString &pwd, const QString &database, bool freeTds)
{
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
    // The whole address is the fallback host; the branches below replace it only once they have
    // recognised a form.
    r.host = a;
    if (a.startsWith(QLatin1Char('['))) {
        const qsizetype close = a.indexOf(QLatin1Char(']'));
        if (close < 0)
            return r;
        // For "[::1]:5433" the bracket closes at index 4, so the host is "::1" and the rest
        // ":5433" gives the port. With an unusable port the host still loses its brackets and the
        // port stays 0.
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
    // Host and port are set together or not at all: "db:70000" keeps the whole text as host, with
    // port 0.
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
        if (hp.host.isEmpty())
            continue;
        hosts << hp.host;
        // One entry for each host, empty where no port was named, so that both lists keep the same
        // length and order.
        ports << (hp.port > 0 ? QString::number(hp.port) : QString());
        anyPort = anyPort || hp.port > 0;
    }
    r.count = int(hosts.size());
    r.hosts = hosts.join(QLatin1Char(','));
    // "h1,h2:5433" gives the ports "5432,5433", while "h1,h2" leaves ports empty.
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
    static const QStringList reserved{
        QStringLiteral("DRIVER"),  QStringLiteral("SERVER"),   QStringLiteral("UID"),
        QStringLiteral("PWD"),     QStringLiteral("DATABASE"), QStringLiteral("DSN"),
        QStringLiteral("FILEDSN"), QStringLiteral("SAVEFILE"), QStringLiteral("TDS_VERSION")};
    QStringList out;
    for (const QString &part : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "A=b=c" has the value "b=c"; a part without a name or
        // without "=" is skipped.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        bool ok = !name.isEmpty() && !value.isEmpty();
        // isLetterOrNumber accepts letters of any script, hence the extra limit to ASCII.
        for (const QChar c : name)
            ok = ok && ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') ||
                        c == QLatin1Char(' '));
        // Compared in upper case, so "pwd=x" is dropped just like "PWD=x".
        if (!ok || reserved.contains(name.toUpper()))
            continue;
        out << name + QLatin1Char('=') + OdbcBraced(value);
    }
    return out.join(QLatin1Char(';'));
}
