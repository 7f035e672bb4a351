/*
 * Sorts a failed statement into a DbOutcome by driver name and keeps the driver's words beside it.
 * SQLite is judged by the native code inside the QSqlError, while ODBC is asked again through its
 * own handles, statement first and connection second. Those diagnostics belong to the latest call
 * on a handle, so classify before running anything else on the same query or connection. Matching
 * on message text is the fallback where codes say too little.
 */
#include "core/DbFailure.h"

#include "core/DriverLimits.h"

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

namespace {

bool IsOdbc(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QODBC");
}

// The first diagnostic record of an ODBC handle: SQLSTATE and native code.
struct OdbcDiag {
    QString state;
    qint64 native = 0;
    bool found = false;
};
OdbcDiag ReadDiag(SQLSMALLINT type, void *handle)
{
    OdbcDiag d;
    if (!handle)
        return d;
    // Five characters of SQLSTATE and the closing null.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    // The message is not wanted, so the buffer is tiny; the cut-off text makes the call return
    // SQL_SUCCESS_WITH_INFO, which therefore counts as found below.
    SQLCHAR msg[2] = {};
    SQLSMALLINT len = 0;
    const SQLRETURN r = SQLGetDiagRecA(type, handle, 1, state, &native, msg, sizeof msg, &len);
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        d.state = QString::fromLatin1(reinterpret_cast<const char *>(state), 5);
        d.native = native;
        d.found = true;
    }
    return d;
}

OdbcDiag OdbcDiagOf(const QSqlDatabase &db, const QSqlQuery *q)
{
    if (q && q->result()) {
        const OdbcDiag d = ReadDiag(SQL_HANDLE_STMT, NativeHandle(q->result()->handle()));
        if (d.found)
            return d;
    }
    // Reached without a query, or when its statement holds no record: a failed COMMIT leaves its
    // diagnostics on the connection handle.
    return ReadDiag(SQL_HANDLE_DBC, db.driver() ? NativeHandle(db.driver()->handle()) : nullptr);
}

bool Mentions(const QString &text, const char *words)
{
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
}

// Texts of the drivers that report no usable code (SQLite behind ODBC).
bool TextSaysDuplicate(const QString &text)
{
    return Mentions(text, "UNIQUE constraint failed") || Mentions(text, "PRIMARY KEY constraint failed") ||
           Mentions(text, "duplicate key");
}
bool TextSaysCorrupt(const QString &text)
{
    return Mentions(text, "database disk image is malformed") || Mentions(text, "file is not a database");
}

DbOutcome SqliteOutcome(const QSqlError &err)
{
    bool ok = false;
    const int code = err.nativeErrorCode().toInt(&ok);
    if (ok) {
        // Extended codes, compared whole: their low byte is the plain SQLITE_CONSTRAINT, which a
        // NOT NULL or foreign key failure shares.
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            return DbOutcome::Duplicate;
        // The low byte of an extended code is its primary code, so 267 (11 + 256) still counts as
        // SQLITE_CORRUPT, 11.
        if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
            return DbOutcome::Corrupt;
    }
    if (TextSaysCorrupt(err.databaseText()))
        return DbOutcome::Corrupt;
    return DbOutcome::Refused;
}

DbOutcome OdbcOutcome(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err)
{
    const OdbcDiag d = OdbcDiagOf(db, q);
    const QString text = err.databaseText();
    // Loss is tested first, since a statement cut off midway has no known result and must not pass
    // for a refusal.
    if (d.state.startsWith(QLatin1String("HYT")) || ConnectionGone(db, q))
        return DbOutcome::Lost;
    // SQL Server: 2627 primary key or unique constraint, 2601 unique index.
    if (d.state == QLatin1String("23505") ||
        (d.state.startsWith(QLatin1String("23")) && (d.native == 2627 || d.native == 2601)))
        return DbOutcome::Duplicate;
    // These states are too general to decide by themselves, so the text is searched; any other
    // state goes straight to Refused.
    if (d.state.startsWith(QLatin1String("23")) || d.state == QLatin1String("HY000") ||
        d.state == QLatin1String("S1000") || !d.found) {
        if (TextSaysDuplicate(text))
            return DbOutcome::Duplicate;
        if (TextSaysCorrupt(text))
            return DbOutcome::Corrupt;
    }
    return DbOutcome::Refused;
}

}  // namespace

bool ConnectionGone(const QSqlDatabase &db, const QSqlQuery *q)
{
    if (IsOdbc(db)) {
        if (OdbcDiagOf(db, q).state.startsWith(QLatin1String("08")))
            return true;
        // Starts as not dead, and a missing handle counts as SQL_ERROR, so a driver that cannot
        // answer never reports a lost connection here.
        SQLUINTEGER dead = SQL_CD_FALSE;
        void *dbc = db.driver() ? NativeHandle(db.driver()->handle()) : nullptr;
        const SQLRETURN r =
            dbc ? SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr) : SQL_ERROR;
        return SQL_SUCCEEDED(r) && dead == SQL_CD_TRUE;
    }
    return false;
}

DbFailure ClassifyFailure(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err)
{
    DbFailure f;
    // databaseText holds the driver's part alone; text() steps in when that is empty, as for
    // errors Qt raises itself.
    f.text = err.databaseText().isEmpty() ? err.text() : err.databaseText();
    const QString driver = db.driverName();
    if (driver == QLatin1String("QSQLITE")) {
        f.outcome = SqliteOutcome(err);
    } else if (IsOdbc(db)) {
        f.outcome = OdbcOutcome(db, q, err);
    }
    return f;
}
