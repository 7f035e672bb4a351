#include "core/PgConnect.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/ConnectString.h"
#include "core/ServerWait.h"

QString SystemCaBundle()
{
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

PgKeywords PgConnectKeywords(const AppState &app, int connectTimeoutS)
{
    PgKeywords k;
    const auto add = [&](const char *key, const QString &value) {
        k.append({QByteArray(key), value.toUtf8()});
    };
    const PgHosts hosts = SplitPgHosts(app.ServerAddress);
    add("host", hosts.hosts);
    if (!hosts.ports.isEmpty())
        add("port", hosts.ports);
    add("dbname", app.DatabaseName);
    add("user", app.DbUserId);
    add("password", app.DbPassword);
    add("client_encoding", QStringLiteral("UTF8"));
    add("connect_timeout", QString::number(qMax(connectTimeoutS, 2)));
    // Several hosts (a primary and its standby) are tried in turn until one
    // takes writes.
    if (hosts.count > 1)
        add("target_session_attrs", QStringLiteral("read-write"));
    const QString tls = EffectiveTls(app.Db.tls, app.ServerAddress);
    if (tls == QLatin1String("require")) {
        // Channel binding ties the password exchange to this TLS channel: a
        // relay with a certificate of its own can neither pass it on nor ask
        // for the password in a weaker form.
        add("sslmode", QStringLiteral("require"));
        add("channel_binding", QStringLiteral("require"));
    } else if (tls == QLatin1String("verify-full")) {
        add("sslmode", QStringLiteral("verify-full"));
        add("sslrootcert", app.Db.tlsCa.isEmpty() ? SystemCaBundle() : app.Db.tlsCa);
    } else if (tls == QLatin1String("off")) {
        add("sslmode", QStringLiteral("disable"));
    } else {
        add("sslmode", QStringLiteral("prefer"));
    }
    // Keepalives make a router keep the mapping of a connection that sits
    // idle while the shop works, and find out sooner when it was dropped.
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QStringLiteral("30"));
    add("keepalives_interval", QStringLiteral("10"));
    add("keepalives_count", QStringLiteral("3"));
    return k;
}

PgLink::~PgLink()
{
    if (conn_)
        PQfinish(conn_);
}

PGconn *PgOpen(const PgKeywords &keywords, qint64 deadlineMs, QString *error)
{
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &kv : keywords) {
        keys.push_back(kv.first.constData());
        values.push_back(kv.second.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // Only libpq's own wait moves on to the next host when one does not
    // answer in time: with several hosts the connection is made that way.
    const bool severalHosts = std::any_of(keywords.begin(), keywords.end(), [](const auto &kv) {
        return kv.first == "host" && kv.second.contains(',');
    });
    if (severalHosts) {
        PGconn *c = PQconnectdbParams(keys.data(), values.data(), 0);
        if (c && PQstatus(c) == CONNECTION_OK)
            return c;
        if (error)
            *error = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("out of memory");
        if (c)
            PQfinish(c);
        return nullptr;
    }
    PGconn *conn = PQconnectStartParams(keys.data(), values.data(), 0);
    const auto fail = [&](const QString &text) -> PGconn * {
        if (error)
            *error = text.trimmed();
        if (conn)
            PQfinish(conn);
        return nullptr;
    };
    if (!conn)
        return fail(QStringLiteral("out of memory"));
    if (PQstatus(conn) == CONNECTION_BAD)
        return fail(QString::fromUtf8(PQerrorMessage(conn)));
    // The connection is driven step by step so that the call's own deadline,
    // not only libpq's per-host timeout, bounds the wait.
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    for (;;) {
        if (st == PGRES_POLLING_OK)
            break;
        if (st == PGRES_POLLING_FAILED)
            return fail(QString::fromUtf8(PQerrorMessage(conn)));
        // Inside a gateway call the windows keep painting meanwhile, and the
        // user may end the wait.
        switch (WaitForServer(PQsocket(conn), st == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadlineMs)) {
            case WaitEnd::Deadline:
                return fail(QStringLiteral("timeout expired"));
            case WaitEnd::Cancelled:
                return fail(QStringLiteral("the wait was ended by the user"));
            case WaitEnd::Ready:
                break;
        }
        st = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        return fail(QString::fromUtf8(PQerrorMessage(conn)));
    return conn;
}
