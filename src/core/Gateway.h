#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include "core/AppState.h"

class QSqlDatabase;

// The database gateway. Every read and write of the server database goes
// through these calls. Values are always bound parameters ("?" placeholders).
// Results are text and the gateway never shows anything:
//   ExecSql  : "n" rows for a query (result in App().ResultTable), "OK" for an
//              accepted write, "" for everything else.
//   QueryOne : first field of the first row ("" for null / no row), "OK" for an
//              accepted write, "" for everything else. Never touches ResultTable.
QString ExecSql(const QString &sql, const QVariantList &params = {});
QString QueryOne(const QString &sql, const QVariantList &params = {});

// Two writes applied atomically (begin, both, commit): "OK" or, after a
// rollback, "". The second runs only when the first changed a row; when it
// changed none (its row was removed meanwhile), nothing is changed and ""
// is returned (with App().DbLastOutcome Ok: the server answered).
//
// Every call sets App().DbLastOutcome and App().DbLastError.
QString ExecSqlPair(const QString &sql1, const QVariantList &params1, const QString &sql2,
                    const QVariantList &params2);

// What a reader beside ExecSql is given and reports back.
struct NativeRead {
    qint64 deadlineMs = 0;                // steady ms by which the statement must be answered
    bool failed = false;                  // set on any failure
    DbOutcome outcome = DbOutcome::Lost;  // why it failed, when known
    QString error;                        // the driver's words
};

// For readers beside ExecSql that talk to the backend's own client library:
// runs work on the pooled connection (opened when needed) with the busy
// pointer on, the call's deadline and one statement counted. work sets
// read.failed on any failure, which discards the connection, and is never run
// a second time (rows already handed on would repeat); the result is then "",
// as when no connection can be had. sql is the statement as the backend must
// read it (see Dialect).
QString WithPooledConnection(
    const QString &sql,
    const std::function<QString(QSqlDatabase &db, const QString &sql, NativeRead &read)> &work);

// Drops the pooled connection; the next call opens a fresh one (used after the
// connection settings change, and by tests).
void ResetConnection();

// What differs between the backends.
struct Dialect {
    QString name;          // "sqlite", "postgresql", "sqlserver"
    QString serverNowSql;  // a row-returning statement selecting the server's current date and time
    bool caseInsensitiveText = false;  // whether "=" and GROUP BY ignore letter case on text
    // Appended to every "LIKE ?": PostgreSQL takes a backslash in a pattern
    // as an escape, the others take it as itself.
    QString likeEscape;
    // SQL Server's usual collations also take full-width and half-width
    // forms as one and ignore trailing blanks in "=" and GROUP BY.
    bool widthInsensitiveText() const { return name == QLatin1String("sqlserver"); }
    // The form under which this server takes two item names as one.
    QString textKey(const QString &text) const;
};
// The dialect of the configured backend.
const Dialect &CurrentDialect();
