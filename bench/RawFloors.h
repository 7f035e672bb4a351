#pragma once

// Floors the benchmarks measure beside the program, on the gateway's own
// connection: what libpq itself needs to bring the same rows over, and the
// sqlite3 step loop.

#include <libpq-fe.h>
#include <sqlite3.h>
#include <time.h>
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariantList>

#include "core/AppState.h"
#include "core/PgConnect.h"
#include "grid/GridList.h"

namespace RawFloors {

// CPU time this thread has used, in ms: the client's own cost, apart from
// the server's and the wait for it.
inline double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline void *NativeHandle()
{
    // PostgreSQL: the gateway's own libpq connection.
    if (App().DbPg)
        return App().DbPg->conn();
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("qingbu_gateway"), false);
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    return h.isValid() ? *static_cast<void *const *>(h.constData()) : nullptr;
}

inline QByteArray PgSql(const QString &sql)
{
    // "?" placeholders as libpq numbers them.
    QByteArray out;
    int k = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?'))
            out += '$' + QByteArray::number(++k);
        else
            out += QString(c).toUtf8();
    }
    return out;
}

// The values as text parameters, as libpq takes them.
class TextParams {
public:
    explicit TextParams(const QVariantList &params)
    {
        for (const QVariant &p : params)
            texts_.push_back(p.toString().toUtf8());
        for (const QByteArray &t : texts_)
            values_.push_back(t.constData());
    }
    int count() const { return int(values_.size()); }
    const char *const *data() const { return values_.data(); }

private:
    std::vector<QByteArray> texts_;
    std::vector<const char *> values_;
};

// PQexecParams of the statement with every value of every row read, in ms.
inline double PqReadMs(const QString &sql, const QVariantList &params)
{
    auto *conn = static_cast<PGconn *>(NativeHandle());
    if (!conn)
        return 0;
    const TextParams values(params);
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexecParams(conn, PgSql(sql).constData(), values.count(), nullptr, values.data(), nullptr,
                               nullptr, 0);
    qint64 bytes = 0;
    const int rows = PQntuples(r), fields = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int f = 0; f < fields; ++f)
            bytes += PQgetisnull(r, i, f) ? 0 : qint64(qstrlen(PQgetvalue(r, i, f)));
    PQclear(r);
    const double ms = t.nsecsElapsed() / 1e6;
    return bytes >= 0 ? ms : 0;
}

// The same read in libpq's single-row mode (one result per row), in ms of
// wall time; *cpuMs gets this thread's CPU time.
inline double PqSingleRowMs(const QString &sql, const QVariantList &params, double *cpuMs)
{
    auto *conn = static_cast<PGconn *>(NativeHandle());
    if (!conn)
        return 0;
    const TextParams values(params);
    const double cpu = ThreadCpuMs();
    QElapsedTimer t;
    t.start();
    PQsendQueryParams(conn, PgSql(sql).constData(), values.count(), nullptr, values.data(), nullptr, nullptr,
                      0);
    PQsetSingleRowMode(conn);
    qint64 bytes = 0;
    while (PGresult *r = PQgetResult(conn)) {
        for (int i = 0; i < PQntuples(r); ++i)
            for (int f = 0; f < PQnfields(r); ++f)
                bytes += PQgetisnull(r, i, f) ? 0 : qint64(qstrlen(PQgetvalue(r, i, f)));
        PQclear(r);
    }
    *cpuMs = ThreadCpuMs() - cpu;
    return bytes >= 0 ? t.nsecsElapsed() / 1e6 : 0;
}

// COPY (statement) TO STDOUT, text or CSV form, every byte received, in ms.
// The statement carries its values written in: COPY takes no bound values.
inline double CopyMs(const QString &inlinedSql, bool csv)
{
    auto *conn = static_cast<PGconn *>(NativeHandle());
    if (!conn)
        return 0;
    const QByteArray sql = "COPY (" + inlinedSql.toUtf8() + ") TO STDOUT" + (csv ? " (FORMAT csv)" : "");
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(conn, sql.constData());
    PQclear(r);
    char *buf = nullptr;
    qint64 bytes = 0;
    int n;
    while ((n = PQgetCopyData(conn, &buf, 0)) > 0) {
        bytes += n;
        PQfreemem(buf);
    }
    while ((r = PQgetResult(conn)))
        PQclear(r);
    return t.nsecsElapsed() / 1e6;
}

// The sqlite3 step loop over a statement, every value read, in ms.
inline double SqliteStepMs(const QString &sql, const QVariantList &params)
{
    auto *db = static_cast<sqlite3 *>(NativeHandle());
    if (!db)
        return 0;
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *s = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s, nullptr);
    int k = 1;
    for (const QVariant &p : params) {
        const QByteArray v = p.toString().toUtf8();
        sqlite3_bind_text(s, k++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    qint64 bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int f = 0; f < sqlite3_column_count(s); ++f)
            bytes += sqlite3_column_bytes(s, f);
    sqlite3_finalize(s);
    return t.nsecsElapsed() / 1e6;
}

// CPU time of PqReadMs, in ms of this thread.
inline double PqReadCpuMs(const QString &sql, const QVariantList &params)
{
    const double cpu = ThreadCpuMs();
    PqReadMs(sql, params);
    return ThreadCpuMs() - cpu;
}

// Peak resident memory of this process in MiB.
inline double PeakRssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    return 0;
}

// When the list first holds a screenful of entry lines (30 entries and their
// rule lines below the header), measured on the clock the caller started.
class FirstScreen {
public:
    FirstScreen(GridList &list, const QElapsedTimer &clock) : clock_(clock)
    {
        conn_ = QObject::connect(list.lineModel(), &QAbstractItemModel::rowsInserted, [this, &list]() {
            if (ms_ < 0 && list.count() >= 3 + 60) {
                ms_ = clock_.nsecsElapsed() / 1e6;
                QObject::disconnect(conn_);
            }
        });
    }
    ~FirstScreen() { QObject::disconnect(conn_); }
    double ms() const { return ms_; }

private:
    const QElapsedTimer &clock_;
    QMetaObject::Connection conn_;
    double ms_ = -1;
};

}  // namespace RawFloors
