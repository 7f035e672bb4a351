#include "core/PgStatement.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDate>
#include <QDateTime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/ServerWait.h"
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

// The deadline passed: the statement is abandoned and the server asked to
// stop it.
void TimedOut(PgAnswer &a, PGconn *conn)
{
    CancelApart(conn);
    a.ok = false;
    a.timedOut = true;
    a.outcome = DbOutcome::Lost;
    a.error = QStringLiteral("no answer from the server in time");
}

// The user ended the wait: the statement is abandoned as at its deadline.
void Cancelled(PgAnswer &a, PGconn *conn)
{
    TimedOut(a, conn);
    a.cancelled = true;
    a.error = QStringLiteral("the wait was ended by the user");
}

// Waits for the socket; false (a filled) when the deadline passed first or
// the user ended the wait.
bool WaitFor(PGconn *conn, short events, qint64 deadlineMs, PgAnswer &a)
{
    switch (WaitForServer(PQsocket(conn), events, deadlineMs)) {
        case WaitEnd::Ready:
            return true;
        case WaitEnd::Deadline:
            TimedOut(a, conn);
            return false;
        case WaitEnd::Cancelled:
            Cancelled(a, conn);
            return false;
    }
    return true;
}

// Nothing is sent once the user ended a wait of this call.
bool RefuseAfterCancel(PgAnswer &a)
{
    if (!CallCancelled())
        return false;
    a.ok = false;
    a.outcome = DbOutcome::NotSent;
    a.error = QStringLiteral("the wait was ended by the user");
    return true;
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

QString PgArrayText(const QStringList &values)
{
    QString out;
    out += QLatin1Char('{');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : values.at(i)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char('}');
    return out;
}

namespace {

// Queues a statement with send() and hands it to the server within the
// deadline; false (a filled) when that failed.
template <typename Send>
bool SendNow(PGconn *conn, qint64 deadlineMs, PgAnswer &a, Send send)
{
    if (!send()) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        return false;
    }
    for (;;) {
        const int f = PQflush(conn);
        if (f == 0)
            return true;
        if (f < 0) {
            Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
            return false;
        }
        if (!WaitFor(conn, POLLOUT | POLLIN, deadlineMs, a))
            return false;
        if (!PQconsumeInput(conn)) {
            Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
            return false;
        }
    }
}

struct ClearResult {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Waits within the deadline until libpq holds the next result; false (a
// filled) when the deadline passed or the connection broke.
bool AwaitResult(PGconn *conn, qint64 deadlineMs, PgAnswer &a)
{
    while (PQisBusy(conn)) {
        if (!WaitFor(conn, POLLIN, deadlineMs, a))
            return false;
        if (!PQconsumeInput(conn)) {
            // What libpq still holds is discarded with the connection.
            Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
            return false;
        }
    }
    return true;
}

// Waits within the deadline until the server is done with the statement sent
// last. Returns its first result when every result is a success, nullptr
// otherwise (a filled: refused, duplicate key, lost, deadline passed).
Result Collect(PGconn *conn, qint64 deadlineMs, PgAnswer &a)
{
    Result first;
    bool failed = false;
    for (;;) {
        if (!AwaitResult(conn, deadlineMs, a))
            return nullptr;
        Result res(PQgetResult(conn));
        if (!res)
            break;
        const ExecStatusType st = PQresultStatus(res.get());
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            const char *state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
            const bool duplicate = state && qstrcmp(state, "23505") == 0;
            a.error = QString::fromUtf8(PQresultErrorMessage(res.get())).trimmed();
            Fail(a, conn, duplicate ? DbOutcome::Duplicate : DbOutcome::Refused, a.error);
            failed = true;
        } else if (!first && !failed) {
            first = std::move(res);
        }
    }
    if (!failed && PQstatus(conn) == CONNECTION_BAD) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        failed = true;
    }
    return failed ? nullptr : std::move(first);
}

// The values as libpq takes them, kept alive as long as this lives.
class Params {
public:
    explicit Params(const QVariantList &params)
    {
        texts_.reserve(size_t(params.size()));
        for (const QVariant &p : params)
            texts_.push_back(ParamText(p));
        for (const auto &t : texts_) {
            values_.push_back(t ? t->constData() : nullptr);
            lengths_.push_back(t ? int(t->size()) : 0);
        }
    }
    int count() const { return int(values_.size()); }
    const char *const *values() const { return values_.data(); }
    const int *lengths() const { return lengths_.data(); }

private:
    std::vector<std::optional<QByteArray>> texts_;
    std::vector<const char *> values_;
    std::vector<int> lengths_;
};

// Non-blocking for the time of one call, so that no write waits past the
// deadline. After a missed deadline it stays so: going back would flush what
// is unsent and wait for a network that holds it (the connection is
// discarded anyway).
class NonBlocking {
public:
    NonBlocking(PGconn *conn, const PgAnswer &a) : conn_(conn), a_(a) { PQsetnonblocking(conn_, 1); }
    ~NonBlocking()
    {
        if (!a_.timedOut && PQstatus(conn_) == CONNECTION_OK)
            PQsetnonblocking(conn_, 0);
    }
    NonBlocking(const NonBlocking &) = delete;
    NonBlocking &operator=(const NonBlocking &) = delete;

private:
    PGconn *conn_;
    const PgAnswer &a_;
};

}  // namespace

PgAnswer PgRun(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs)
{
    PgAnswer a;
    if (RefuseAfterCancel(a))
        return a;
    if (PQstatus(conn) != CONNECTION_OK) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        return a;
    }
    const Params values(params);
    const QByteArray text = PgPlaceholders(sql).toUtf8();
    const NonBlocking nonBlocking(conn, a);
    if (!SendNow(conn, deadlineMs, a, [&] {
            return PQsendQueryParams(conn, text.constData(), values.count(), nullptr, values.values(),
                                     values.lengths(), nullptr, 0);
        }))
        return a;
    a.ok = true;
    const Result res = Collect(conn, deadlineMs, a);
    if (!res)
        return a;
    if (PQresultStatus(res.get()) == PGRES_TUPLES_OK)
        TakeRows(res.get(), a);
    a.affected = QByteArray(PQcmdTuples(res.get())).toLongLong();
    return a;
}

PgAnswer PgReadRows(PGconn *conn, const QString &sql, const QVariantList &params, qint64 deadlineMs,
                    const std::function<bool(const PGresult *rows)> &take, qint64 firstAnswerMs)
{
    PgAnswer a;
    if (RefuseAfterCancel(a))
        return a;
    if (PQstatus(conn) != CONNECTION_OK) {
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
        return a;
    }
    const Params values(params);
    const QByteArray text = PgPlaceholders(sql).toUtf8();
    const NonBlocking nonBlocking(conn, a);
    if (!SendNow(conn, deadlineMs, a, [&] {
            return PQsendQueryParams(conn, text.constData(), values.count(), nullptr, values.values(),
                                     values.lengths(), nullptr, 0) &&
                   PQsetSingleRowMode(conn);
        }))
        return a;
    a.ok = true;
    bool named = false;
    for (;;) {
        if (!AwaitResult(conn,
                         a.answered || firstAnswerMs <= 0 ? deadlineMs : qMin(deadlineMs, firstAnswerMs), a))
            return a;
        a.answered = true;
        const Result res(PQgetResult(conn));
        if (!res)
            break;
        const ExecStatusType st = PQresultStatus(res.get());
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
            a.error = QString::fromUtf8(PQresultErrorMessage(res.get())).trimmed();
            Fail(a, conn, DbOutcome::Refused, a.error);
            continue;  // to the end of the statement's results
        }
        if (!named) {
            named = true;
            for (int i = 0; i < PQnfields(res.get()); ++i)
                a.names << QString::fromUtf8(PQfname(res.get(), i));
        }
        if (a.ok && PQntuples(res.get()) > 0 && !take(res.get())) {
            a.ok = false;
            a.outcome = DbOutcome::Refused;
            a.error = QStringLiteral("the rows do not fit what the caller reads");
            return a;
        }
    }
    if (a.ok && PQstatus(conn) == CONNECTION_BAD)
        Fail(a, conn, DbOutcome::Lost, QString::fromUtf8(PQerrorMessage(conn)));
    return a;
}

bool PgIdle(PGconn *conn)
{
    return PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE;
}
