#pragma once

#include <QtGlobal>

class QVariant;
class QSqlDatabase;
class QSqlQuery;
typedef struct pg_conn PGconn;

// Bounds on the waits inside the database drivers, set through their native
// handles, so that no gateway call waits longer than its deadline.

// The pointer a driver's handle QVariant holds, or null.
void *NativeHandle(const QVariant &v);

// SQLite: a locked file is waited for until App().DbBusyUntilMs (steady
// clock, ms), all waits of one call together, then the statement fails.
void LimitSqliteWaits(const QSqlDatabase &db);

// ODBC: the statement is given up by the driver when the deadline (steady
// clock, ms) passes.
void LimitOdbcStatement(const QSqlDatabase &db, const QSqlQuery &q, qint64 deadlineMs);
// The same on an ODBC statement handle (SQLHSTMT).
void LimitOdbcStatement(void *stmt, qint64 deadlineMs);
