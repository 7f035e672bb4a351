#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "core/AppState.h"

class QSqlDatabase;
typedef struct pg_conn PGconn;

// The database gateway. Every read and write of the server database goes
// through these calls. Values are always bound parameters ("?" placeholders).
// The gateway never shows anything; the caller reads the outcome from the
// result.
struct DbResult {
    DbOutcome outcome = DbOutcome::NotSent;
    QString error;            // the driver's words on failure ("" after a success)
    QStringList fields;       // a query's field names
    QList<QStringList> rows;  // a query's rows, values as text (null as "")
    // A pair whose first write found no row (removed meanwhile): the server
    // answered, so the outcome is Ok, but nothing was changed.
    bool nothingChanged = false;
    qint64 affected = 0;  // rows the writes changed, in all (RunWrite, RunBatch)

    bool ok() const { return outcome == DbOutcome::Ok; }
    // Ok and, for a pair, both writes applied.
    bool applied() const { return ok() && !nothingChanged; }
    qsizetype count() const { return rows.size(); }
    // The value at (row, col), "" outside the rows.
    QString value(qsizetype row = 0, qsizetype col = 0) const;
    // The non-empty values of one column, in row order.
    QStringList filled(qsizetype col = 0) const;
};

// A row-returning statement ("SELECT "); anything else is refused (NotSent).
DbResult RunQuery(const QString &sql, const QVariantList &params = {});
// One write ("INSERT ", "UPDATE ", "DELETE "); anything else is refused.
DbResult RunWrite(const QString &sql, const QVariantList &params = {});
// Two writes applied atomically (begin, both, commit). The second runs only
// when the first changed a row; when it changed none, nothing is changed and
// the result says nothingChanged.
DbResult RunPair(const QString &sql1, const QVariantList &params1, const QString &sql2,
                 const QVariantList &params2);
// One write of a batch: its text and its values.
struct Statement {
    QString sql;
    QVariantList params;
};
// Writes applied atomically, all or none, in one call: a single statement is
// sent as it is (it is atomic on its own), several run between begin and
// commit. Besides "INSERT ", "UPDATE " and "DELETE ", a statement may be a
// "WITH " whose main statement is one of these. An answer that never came
// after the last write may have been applied: it is reported Lost and never
// sent again, since running it twice would not do the same. affected counts
// the rows all writes changed.
DbResult RunBatch(const QList<Statement> &writes);
// The statements of one transaction of RunTransaction, sent one at a time,
// each chosen from the answers before it.
class Transaction {
public:
    virtual ~Transaction() = default;
    // A row-returning statement, as RunQuery takes it.
    virtual DbResult query(const QString &sql, const QVariantList &params = {}) = 0;
    // A write, as RunBatch takes it.
    virtual DbResult write(const QString &sql, const QVariantList &params = {}) = 0;
};
// One transaction in one call, for writes that depend on what the same
// transaction read: begin (on SQLite with the file's write lock taken at
// once, so that no other writer comes between a read and the write it
// decides, and none waits for a lock the other holds), then work, which
// sends its statements through tx and may run code of its own between them:
// that code still runs inside this call, so a gateway call from there is
// refused and the user's input stays held back as in any call. Commit when
// work returns true, roll back when it returns false. Once a statement
// failed nothing more is sent (tx returns that failure again) and the
// transaction is rolled back whatever work returns; the call reports that
// failure. Each statement has the whole statement timeout. Only a connection
// found broken at begin is replaced and the transaction begun again. An
// answer lost at commit is Lost (the transaction may have been applied) and
// is never sent again; a statement lost before it leaves nothing applied.
// affected counts the rows all writes changed.
DbResult RunTransaction(const std::function<bool(Transaction &tx)> &work);
// Every call also leaves its outcome in App().DbLastOutcome and
// App().DbLastError, for the readers beside the gateway and the messages.

// What a reader beside RunQuery is given and reports back.
struct NativeRead {
    qint64 deadlineMs = 0;                // steady ms by which the statement must be answered
    qint64 firstAnswerMs = 0;             // ... and by which its first answer must come
    PGconn *pg = nullptr;                 // the PostgreSQL connection (other backends: db)
    bool noAnswer = false;                // set when failed before any answer came
    bool failed = false;                  // set on any failure
    DbOutcome outcome = DbOutcome::Lost;  // why it failed, when known
    QString error;                        // the driver's words
};

// For readers beside RunQuery that talk to the backend's own client library:
// runs work on the pooled connection (opened when needed) with the busy
// pointer on, the call's deadline and one statement counted. work sets
// read.failed on any failure, which discards the connection, and is run a
// second time only when the first answer never came after an idle period
// (read.noAnswer; rows already handed on would repeat). The result carries the
// outcome only: work hands its rows on itself. sql is the statement as the
// backend must read it (see Dialect).
DbResult WithPooledConnection(
    const QString &sql,
    const std::function<void(QSqlDatabase &db, const QString &sql, NativeRead &read)> &work);

// Drops the pooled connection; the next call opens a fresh one (used after the
// connection settings change, and by tests).
void ResetConnection();

// What differs between the backends.
struct Dialect {
    QString name;          // "sqlite", "postgresql", "sqlserver"
    QString serverNowSql;  // a row-returning statement selecting the server's current date and time
    // The expression of that statement, for statements that read it beside other values.
    QString serverNow() const { return serverNowSql.mid(7); }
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
