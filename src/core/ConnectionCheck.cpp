/*
 * Tries the configured database once for a report, and tells separately whether the link in use is
 * encrypted. CheckConnection sends PostgreSQL to a private libpq connection, which can be asked
 * for its TLS details, and other backends through the gateway with a version query and a timed
 * SELECT 1. Failures keep the driver's text and get their reason from ReasonOf. CurrentLinkCrypt
 * sends no query.
 */
#include "core/ConnectionCheck.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <chrono>
#include <memory>

#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "core/PgConnect.h"
#include "core/PgStatement.h"

namespace {
// Deadlines are points on this clock, which changes to the system time do not move.
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString Attribute(PGconn *conn, const char *name)
{
    // libpq returns null for an attribute it does not have, which becomes an empty string.
    const char *v = PQsslAttribute(conn, name);
    return v ? QString::fromUtf8(v) : QString();
}

ConnectionReport CheckPostgres()
{
    ConnectionReport r;
    const AppState &app = App();
    // One deadline covers connecting and the query. With a timeout of 30000 ms connecting may use
    // 5000 at most; with 200 the floor of 1000 ms applies to both together.
    const qint64 deadline = SteadyMs() + qMax(app.Db.statementTimeoutMs, 1000);
    QString error;
    PGconn *conn = PgOpen(PgConnectKeywords(app, 5), qMin(deadline, SteadyMs() + 5000), &error);
    if (!conn) {
        r.driverText = error;
        r.reason = ReasonOf(DbOutcome::NotSent, error);
        return r;
    }
    const PgLink link(conn);
    r.encrypted = PQsslInUse(conn) == 1;
    if (r.encrypted) {
        r.tlsProtocol = Attribute(conn, "protocol");
        r.tlsCipher = Attribute(conn, "cipher");
    }
    if (const char *v = PQparameterStatus(conn, "server_version"))
        r.serverVersion = QString::fromUtf8(v);
    QElapsedTimer t;
    t.start();
    const PgAnswer a = PgRun(conn, QStringLiteral("SELECT 1"), {}, deadline);
    r.roundTripMs = double(t.nsecsElapsed()) / 1e6;
    if (!a.ok) {
        r.driverText = a.error;
        r.reason = ReasonOf(a.outcome, a.error);
        return r;
    }
    r.connected = true;
    return r;
}

// The embedded file and ODBC: through the gateway's own connection, opened
// afresh.
ConnectionReport CheckThroughGateway()
{
    ConnectionReport r;
    const bool sqlite = App().Db.backend == QLatin1String("sqlite");
    const QString version =
        sqlite ? QStringLiteral("SELECT sqlite_version()")
        : CurrentDialect().name == QLatin1String("postgresql")
            ? QStringLiteral("SELECT version()")
            : QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS VARCHAR(40))");
    // Dropping the open connection first makes the version query connect anew, so settings that no
    // longer work show up.
    ResetConnection();
    QElapsedTimer t;
    t.start();
    const DbResult v = RunQuery(version);
    if (!v.ok()) {
        r.driverText = v.error;
        r.reason = ReasonOf(v.outcome, v.error);
        return r;
    }
    r.serverVersion = v.value();
    // The first query's time included connecting; restarting leaves only the round trip of SELECT
    // 1.
    t.restart();
    const DbResult one = RunQuery(QStringLiteral("SELECT 1"));
    r.roundTripMs = double(t.nsecsElapsed()) / 1e6;
    r.connected = one.ok();
    if (!r.connected) {
        r.driverText = one.error;
        r.reason = ReasonOf(one.outcome, one.error);
    }
    return r;
}
}  // namespace

ConnectionReport CheckConnection()
{
    if (App().Db.backend == QLatin1String("postgresql"))
        return CheckPostgres();
    return CheckThroughGateway();
}

LinkCrypt CurrentLinkCrypt()
{
    const AppState &app = App();
    if (app.Db.backend == QLatin1String("sqlite"))
        return LinkCrypt::LocalFile;
    // Only an open connection can tell; a missing or broken one falls through to the settings.
    if (app.Db.backend == QLatin1String("postgresql") && app.DbPg &&
        PQstatus(app.DbPg->conn()) == CONNECTION_OK)
        return PQsslInUse(app.DbPg->conn()) == 1 ? LinkCrypt::Encrypted : LinkCrypt::Plain;
    const QString tls = EffectiveTls(app.Db.tls, app.ServerAddress);
    if (tls == QLatin1String("require") || tls == QLatin1String("verify-full"))
        return LinkCrypt::Encrypted;
    if (tls == QLatin1String("off"))
        return LinkCrypt::Plain;
    return LinkCrypt::Unknown;
}
