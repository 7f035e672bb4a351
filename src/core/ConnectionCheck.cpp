#include "core/ConnectionCheck.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include "core/Gateway.h"

// A stand-in that goes through the gateway (and so replaces its pooled
// connection when the settings differ from it): one statement naming the
// server's version, then one more timed for the round trip. It says nothing
// about encryption.

namespace {
QString VersionStatement()
{
    const QString &dialect = CurrentDialect().name;
    if (dialect == QLatin1String("sqlite"))
        return QStringLiteral("SELECT sqlite_version()");
    if (dialect == QLatin1String("sqlserver"))
        return QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS VARCHAR(40))");
    return QStringLiteral("SELECT version()");
}
}  // namespace

ConnectionReport CheckConnection()
{
    ConnectionReport r;
    const DbResult version = RunQuery(VersionStatement());
    if (!version.ok()) {
        r.reason = ReasonOf(version.outcome, version.error);
        r.driverText = version.error;
        return r;
    }
    r.connected = true;
    // "PostgreSQL 15.18 (Debian ...) on x86_64..." gives "15.18".
    static const QRegularExpression number(QStringLiteral("\\d+(\\.\\d+)+"));
    const QRegularExpressionMatch m = number.match(version.value());
    r.serverVersion = m.hasMatch() ? m.captured(0) : version.value();
    QElapsedTimer timer;
    timer.start();
    const DbResult again = RunQuery(QStringLiteral("SELECT 1"));
    r.roundTripMs = double(timer.nsecsElapsed()) / 1e6;
    if (!again.ok()) {
        r.connected = false;
        r.reason = ReasonOf(again.outcome, again.error);
        r.driverText = again.error;
    }
    return r;
}
