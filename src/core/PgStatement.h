#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include "core/AppState.h"

typedef struct pg_conn PGconn;

// One statement on a libpq connection, sent with its values as parameters
// (no named prepared statement is left on the server) and awaited with a
// deadline the client keeps: a network that holds packets acknowledges them,
// so neither keepalives nor the server ever end the wait.

struct PgAnswer {
    bool ok = false;
    DbOutcome outcome = DbOutcome::Ok;
    bool gone = false;      // the connection itself broke
    bool timedOut = false;  // the deadline passed; a cancel request is on its way
    QString error;          // the server's or libpq's words
    QStringList names;      // field names of a row-returning statement
    QVector<QStringList> rows;
    qint64 affected = 0;  // rows a write changed
};

// Runs sql ("?" placeholders) with params on conn and waits until deadlineMs
// (steady clock, ms). Values come back as text in the gateway's forms.
PgAnswer PgRun(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs);

// "?" placeholders outside quoted text become $1, $2, ...
QString PgPlaceholders(const QString &sql);
