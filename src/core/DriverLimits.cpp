/*
 * Puts time limits on waits inside the SQLite and ODBC drivers through their native handles.
 * SQLite gets a handler that reads the shared deadline in App() anew at each call, so it is
 * installed once per connection, while ODBC needs its limit set on each statement. Handles of
 * another driver are left alone.
 */
#include "core/DriverLimits.h"

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <chrono>

#include "core/AppState.h"

namespace {

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Called by SQLite while another connection holds the lock: wait a little
// and try again, until the call's wait is used up.
int BusyWait(void *, int)
{
    // Returning 0 makes SQLite give up with SQLITE_BUSY; 1 makes it try the lock again.
    if (SteadyMs() >= App().DbBusyUntilMs)
        return 0;
    sqlite3_sleep(5);
    return 1;
}

}  // namespace

void *NativeHandle(const QVariant &v)
{
    if (!v.isValid() || v.metaType().sizeOf() != int(sizeof(void *)))
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of that pointer.
    return *static_cast<void *const *>(v.constData());
}

void LimitSqliteWaits(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(v.typeName(), "sqlite3*") != 0)
        return;
    if (auto *handle = static_cast<sqlite3 *>(NativeHandle(v)))
        sqlite3_busy_handler(handle, BusyWait, nullptr);
}

void LimitOdbcStatement(const QSqlDatabase &db, const QSqlQuery &q, qint64 deadlineMs)
{
    if (db.driverName() != QLatin1String("QODBC") || !q.result())
        return;
    LimitOdbcStatement(NativeHandle(q.result()->handle()), deadlineMs);
}

void LimitOdbcStatement(void *stmt, qint64 deadlineMs)
{
    if (!stmt)
        return;
    // At least one second, since ODBC takes a timeout of 0 as no limit. Seconds are rounded up:
    // 1500 ms left gives 2.
    const qint64 left = qMax<qint64>(deadlineMs - SteadyMs(), 1000);
    const SQLULEN seconds = SQLULEN((left + 999) / 1000);
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
}
