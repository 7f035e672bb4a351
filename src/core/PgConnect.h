#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "core/AppState.h"

typedef struct pg_conn PGconn;

// Opening PostgreSQL connections with libpq itself. A connection costs only
// the protocol's own round trips (TCP, the TLS request and handshake,
// start-up, SCRAM): no set-up statement follows, so nothing the program sends
// may depend on a session setting other than the client encoding.

// The bundle of the system's certificate authorities (Debian's
// ca-certificates).
QString SystemCaBundle();

// libpq's keywords and values for the configured server, in order. Only the
// keywords the program sets are passed; none is left to the environment.
using PgKeywords = QList<QPair<QByteArray, QByteArray>>;
PgKeywords PgConnectKeywords(const AppState &app, int connectTimeoutS);

// One open libpq connection, closed with it.
class PgLink {
public:
    explicit PgLink(PGconn *conn) : conn_(conn) {}
    ~PgLink();
    PgLink(const PgLink &) = delete;
    PgLink &operator=(const PgLink &) = delete;

    PGconn *conn() const { return conn_; }
    // The shortest answer time seen on this connection (ms), a measure of the
    // round trip; -1 before the first.
    qint64 roundTripMs() const { return roundTripMs_; }
    void noteAnswerTime(qint64 ms)
    {
        if (ms >= 0 && (roundTripMs_ < 0 || ms < roundTripMs_))
            roundTripMs_ = ms;
    }

private:
    PGconn *conn_;
    qint64 roundTripMs_ = -1;
};

// Opens a connection with the keywords, waiting at most until deadlineMs
// (steady clock). Null on failure, with libpq's words in *error.
PGconn *PgOpen(const PgKeywords &keywords, qint64 deadlineMs, QString *error);
