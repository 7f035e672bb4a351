#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

#include "core/AppState.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// One statement on a libpq connection, sent with its values as parameters
// (no named prepared statement is left on the server) and awaited with a
// deadline the client keeps: a network that holds packets acknowledges them,
// so neither keepalives nor the server ever end the wait.

struct PgAnswer {
    bool ok = false;
    DbOutcome outcome = DbOutcome::Ok;
    bool gone = false;      // the connection itself broke
    bool timedOut = false;  // the deadline passed; a cancel request is on its way
    // The user ended the wait: timedOut too, as the same rules apply.
    bool cancelled = false;
    QString error;      // the server's or libpq's words
    QStringList names;  // field names of a row-returning statement
    QVector<QStringList> rows;
    qint64 affected = 0;    // rows a write changed
    bool answered = false;  // the server's first answer to the statement came
};

// Runs sql ("?" placeholders) with params on conn and waits until deadlineMs
// (steady clock, ms), or until the user ends the wait (see ServerWait.h);
// after that nothing more is sent in the same call (NotSent). Values come
// back as text in the gateway's forms.
PgAnswer PgRun(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs);
// Whether the connection is open and in no transaction, ready for the next
// statement.
bool PgIdle(PGconn *conn);

// Runs a row-returning sql the same way and hands its rows over as they
// arrive (libpq's single-row mode: the server streams the whole result, with
// the parallel plan a plain statement gets, and no whole result is held at
// once); take(rows) gets each result as it comes. A take that returns false
// ends the read as a failure. Same deadline and failure rules as PgRun; names
// holds the field names, rows stays empty.
// firstAnswerMs (0: deadlineMs) bounds the wait for the first answer.
PgAnswer PgReadRows(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs,
                    const std::function<bool(const PGresult *rows)> &take, qint64 firstAnswerMs = 0);

// "?" placeholders outside quoted text become $1, $2, ...
QString PgPlaceholders(const QString &sql);

// The text form of a one-dimensional array of texts, bound as one value
// ("= ANY(?)"): every element in double quotes, a double quote or backslash
// in it escaped with a backslash.
QString PgArrayText(const QStringList &values);
