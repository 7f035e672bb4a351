#include "core/PgStatement.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDate>
#include <QDateTime>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "core/TextUtil.h"

namespace {

// Type oids of the built-in types whose text form the gateway rewrites.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;
constexpr Oid kTime = 1083;
constexpr Oid kTimestamp = 1114;
constexpr Oid kTimestampTz = 1184;

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A value as the server reads a text parameter; nullopt for SQL NULL.
std::optional<QByteArray> ParamText(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        // A null text means "": only a null of another type is SQL NULL.
        if (v.typeId() == QMetaType::QString)
            return QByteArray("");
        return std::nullopt;
    }
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return NumberText(v.toDouble()).toUtf8();
        case QMetaType::Bool:
            return QByteArray(v.toBool() ? "true" : "false");
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        case QMetaType::QByteArray:
            return v.toByteArray();
        default:
            return v.toString().toUtf8();
    }
}

QString CellText(const PGresult *res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QStringLiteral("");
    const char *raw = PQgetvalue(res, row, col);
    const int len = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return NumberText(QByteArray::fromRawData(raw, len).toDouble());
        case kBool:
            return QString::fromLatin1(raw[0] == 't' ? "true" : "false");
        case kTime:
            return QString::fromLatin1(raw, qMin(len, 8));
        case kTimestamp:
        case kTimestampTz:
            return QString::fromLatin1(raw, qMin(len, 19));
        case kBytea: {
            size_t n = 0;
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &n);
            const QString s = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(n));
            PQfreemem(bytes);
            return s;
        }
        default:
            return QString::fromUtf8(raw, len);
    }
}

void TakeRows(const PGresult *res, PgAnswer &a)
{
    const int fields = PQnfields(res);
    const int n = PQntuples(res);
    for (int i = 0; i < fields; ++i)
        a.names << QString::fromUtf8(PQfname(res, i));
    a.rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QStringList row;
        row.reserve(fields);
        for (int i = 0; i < fields; ++i)
            row << CellText(res, r, i);
        a.rows << std::move(row);
    }
}

// The statement is abandoned: ask the server to stop it. The request opens a
// connection of its own and waits for the server, which a stalled network
// may hold for ever, so it runs apart from the caller.
void CancelApart(PGconn *conn)
{
    PGcancel *cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char err[256];
        PQcancel(cancel, err, int(sizeof err));
        PQfreeCancel(cancel);
    }).detach();
}

void Fail(PgAnswer &a, PGconn *conn, DbOutcome outcome, const QString &text)
{
    a.ok = false;
    a.gone = PQstatus(conn) == CONNECTION_BAD;
    a.outcome = a.gone ? DbOutcome::Lost : outcome;
    if (a.error.isEmpty())
        a.error = text.trimmed();
}

// Waits for the socket; false when the deadline passed first.
bool WaitFor(PGconn *conn, short events, qint64 deadlineMs)
{
    for (;;) {
        const qint64 left = deadlineMs - SteadyMs();
        if (left <= 0)
            return false;
        pollfd p{PQsocket(conn), events, 0};
        const int r = ::poll(&p, 1, int(qMin<qint64>(left, 1000 * 1000)));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return true;  // let libpq find out what is wrong
    }
}

}  // namespace

QString PgPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            out += c;
        }
    }
    return out;
}

PgAnswer PgRun(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs)
{
    PgAnswer a;
    if (PQstatus(conn) != CONNECTION_OK) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        return a;
    }
    std::vector<std::optional<QByteArray>> texts;
    texts.reserve(params.size());
    for (const QVariant &p : params)
        texts.push_back(ParamText(p));
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const auto &t : texts) {
        values.push_back(t ? t->constData() : nullptr);
        lengths.push_back(t ? int(t->size()) : 0);
    }
    const QByteArray text = PgPlaceholders(sql).toUtf8();

    PQsetnonblocking(conn, 1);
    const auto done = [&] {
        if (PQstatus(conn) == CONNECTION_OK)
            PQsetnonblocking(conn, 0);
        return a;
    };
    if (!PQsendQueryParams(conn, text.constData(), int(values.size()), nullptr, values.data(), lengths.data(),
                           nullptr, 0)) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        return done();
    }
    const auto timeOut = [&] {
        CancelApart(conn);
        a.ok = false;
        a.timedOut = true;
        a.outcome = DbOutcome::Lost;
        a.error = QStringLiteral("no answer from the server in time");
        return a;
    };
    for (;;) {
        const int f = PQflush(conn);
        if (f == 0)
            break;
        if (f < 0) {
            Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
            return done();
        }
        if (!WaitFor(conn, POLLOUT | POLLIN, deadlineMs))
            return timeOut();
        if (!PQconsumeInput(conn)) {
            Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
            return done();
        }
    }
    bool first = true;
    a.ok = true;
    for (;;) {
        while (PQisBusy(conn)) {
            if (!WaitFor(conn, POLLIN, deadlineMs))
                return timeOut();
            if (!PQconsumeInput(conn)) {
                Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
                // What libpq still holds is discarded with the connection.
                return done();
            }
        }
        PGresult *res = PQgetResult(conn);
        if (!res)
            break;
        const ExecStatusType st = PQresultStatus(res);
        if (first && (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK)) {
            if (st == PGRES_TUPLES_OK)
                TakeRows(res, a);
            a.affected = QByteArray(PQcmdTuples(res)).toLongLong();
        } else if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            const bool duplicate = state && qstrcmp(state, "23505") == 0;
            a.error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            Fail(a, conn, duplicate ? DbOutcome::Duplicate : DbOutcome::Refused, a.error);
        }
        first = false;
        PQclear(res);
    }
    if (a.ok && PQstatus(conn) == CONNECTION_BAD)
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
    return done();
}
