#include "core/Gateway.h"

#include <libpq-fe.h>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <chrono>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/AppState.h"
#include "core/CallGuard.h"
#include "core/ConnectString.h"
#include "core/DbFailure.h"
#include "core/DeploymentFile.h"
#include "core/DriverLimits.h"
#include "core/IdleClose.h"
#include "core/PgConnect.h"
#include "core/PgStatement.h"
#include "core/PrivateFiles.h"
#include "core/Schema.h"
#include "core/SqliteJournal.h"
#include "core/Startup.h"
#include "core/TextUtil.h"

namespace {

// Off by default (QT_LOGGING_RULES="qingbu.db.debug=true"): which statement
// failed and how, never the values bound to it.
Q_LOGGING_CATEGORY(lcDb, "qingbu.db", QtWarningMsg)

// The name of the one pooled connection in Qt's connection registry.
QString PoolName()
{
    return QStringLiteral("qingbu_gateway");
}

enum class Kind { None, Query, Write };

// The first seven characters of the trimmed, upper-cased text decide; the
// blank after the keyword is part of the test.
Kind KindOf(const QString &sql)
{
    const QString head = sql.trimmed().left(7).toUpper();
    if (head.size() < 7)
        return Kind::None;
    if (head == QLatin1String("SELECT "))
        return Kind::Query;
    if (head == QLatin1String("DELETE ") || head == QLatin1String("UPDATE ") ||
        head == QLatin1String("INSERT "))
        return Kind::Write;
    return Kind::None;
}

// The kind of a statement's main part: for "WITH name AS (...), ... main",
// the kind of main. Quoted text and parentheses are stepped over.
Kind MainKindOf(const QString &sql)
{
    const QString text = sql.trimmed();
    if (text.left(5).toUpper() != QLatin1String("WITH "))
        return KindOf(text);
    int depth = 0;
    QChar quote;
    for (qsizetype i = 5; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return Kind::None;
            // After a group: another one, or the main statement.
            const Kind main = depth == 0 ? KindOf(text.mid(i + 1)) : Kind::None;
            if (main != Kind::None)
                return main;
        }
    }
    return Kind::None;
}

void SetBusy(bool on)
{
    try {
        if (App().Hooks.setBusy)
            App().Hooks.setBusy(on);
    } catch (...) {
    }
}

// Busy pointer on for the lifetime of one gateway call.
class BusyPointer {
public:
    BusyPointer() { SetBusy(true); }
    ~BusyPointer() { SetBusy(false); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

// A locked SQLite file is waited for this long per call, in all.
constexpr qint64 kSqliteBusyMs = 5000;
// A new server connection is waited for at most this long.
constexpr int kConnectS = 5;
// After an idle period the first read is given up after this long, plus the
// round trip last measured, and sent again on a new connection: a router may
// have dropped the old one without a word.
constexpr qint64 kIdleReadMs = 2000;
// A broken connection is replaced and the statement run again only when at
// least this much of the call's time is left.
constexpr qint64 kLeastRetryMs = 2000;

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetOutcome(DbOutcome outcome, const QString &text = QString())
{
    App().DbLastOutcome = outcome;
    App().DbLastError = outcome == DbOutcome::Ok ? QString() : text;
}

// Settings the pooled connection was opened with; a change opens a new one.
QByteArray SettingsDigest()
{
    const AppState &a = App();
    const QStringList parts{a.Db.backend,   a.Db.sqliteFile, a.Db.odbcDriver, a.Db.odbcConnectString,
                            a.Db.odbcExtra, a.ServerAddress, a.DatabaseName,  a.DbUserId,
                            a.DbPassword,   a.Db.tls,        a.Db.tlsCa};
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &p : parts) {
        h.addData(p.toUtf8());
        h.addData(QByteArrayView("\x1f", 1));
    }
    return h.result();
}

void Discard()
{
    AppState &a = App();
    a.DbPoolKey.clear();
    a.DbPg.reset();
    if (!QSqlDatabase::contains(PoolName()))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(PoolName());
    a.DbSqliteFileId.clear();
}

QString OdbcString()
{
    const AppState &a = App();
    QString s = a.Db.odbcConnectString;
    if (s.isEmpty()) {
        s = OdbcConnectString(a.Db.odbcDriver, a.ServerAddress, a.DbUserId, a.DbPassword, a.DatabaseName,
                              IsFreeTdsDriver(a.Db.odbcDriver));
        const QString tls =
            OdbcTlsAttributes(a.Db.odbcDriver, EffectiveTls(a.Db.tls, a.ServerAddress), a.Db.tlsCa);
        if (!tls.isEmpty())
            s += QLatin1Char(';') + tls;
    }
    const QString extra = OdbcExtraAttributes(a.Db.odbcExtra);
    if (!extra.isEmpty())
        s += QLatin1Char(';') + extra;
    return s;
}

bool IsSqlite()
{
    return App().Db.backend == QLatin1String("sqlite");
}

// Whether the configured SQLite file is known to be damaged.
bool SqliteDamaged()
{
    const AppState &a = App();
    return IsSqlite() && !a.DbCorruptFile.isEmpty() && a.DbCorruptFile == a.Db.sqliteFile;
}

void MarkDamaged(const QString &text)
{
    AppState &a = App();
    a.DbCorruptFile = a.Db.sqliteFile;
    a.DbCorruptText = text;
    a.DbCheckedFile.clear();
}

// The check when a file is first opened. A file that cannot even be read as
// a database is not opened; one with damaged pages is opened for reading.
bool CheckSqliteFile(QSqlDatabase &db)
{
    AppState &a = App();
    if (a.DbCheckedFile == a.Db.sqliteFile && !SqliteDamaged())
        return true;
    const std::optional<QString> damage = SqliteDamage(db);
    if (!damage)
        return true;  // checked at the next opening
    if (damage->isEmpty()) {
        a.DbCheckedFile = a.Db.sqliteFile;
        a.DbCorruptFile.clear();
        return true;
    }
    MarkDamaged(*damage);
    return HasSchemaTables(db);
}

// Opens a new connection under the pool name (PostgreSQL: App().DbPg), waiting
// for a server at most until connectDeadline; false when it cannot be opened.
bool OpenNew(qint64 connectDeadline)
{
    const AppState &a = App();
    bool ok = false;
    {
        QSqlDatabase db;
        if (a.Db.backend == QLatin1String("sqlite")) {
            // An empty name or ":memory:" would open a fresh empty database.
            if (!SqliteFileProblem(a.Db.sqliteFile).isEmpty())
                return false;
            // The embedded database in the program's own folder is the
            // user's alone; a file configured elsewhere keeps the folder and
            // mode its administrator gave it.
            const QFileInfo file(a.Db.sqliteFile);
            if (file.absoluteFilePath() == QFileInfo(DefaultSqliteFile()).absoluteFilePath()) {
                if (!MakePrivateFolder(file.absolutePath()) || !MakePrivateFile(file.absoluteFilePath()))
                    return false;
            } else {
                QDir().mkpath(file.absolutePath());
            }
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), PoolName());
            db.setDatabaseName(a.Db.sqliteFile);
            ok = db.open();
            App().DbSqliteFileId = ok ? SqliteFileIdentity(a.Db.sqliteFile) : QString();
            if (ok) {
                LimitSqliteWaits(db);
                ok = CheckSqliteFile(db);
                // Nothing is written into a damaged file, a new journal mode
                // neither.
                if (ok && !SqliteDamaged())
                    ApplySqliteJournal(db,
                                       a.Db.sqliteWal ? JournalFor(a.Db.sqliteFile) : SqliteJournal::AsFound);
                ok = ok && EnsureSqliteSchema(db);
            }
        } else if (a.Db.backend == QLatin1String("postgresql")) {
            // libpq itself, without Qt's driver: it would send five set-up
            // statements on every open, one round trip each.
            QString error;
            PGconn *conn = PgOpen(PgConnectKeywords(a, kConnectS), connectDeadline, &error);
            if (!conn) {
                SetOutcome(DbOutcome::NotSent, error);
                Discard();
                return false;
            }
            App().DbPg = std::make_unique<PgLink>(conn);
            App().DbPoolKey = SettingsDigest();
            return true;
        } else if (a.Db.backend == QLatin1String("odbc")) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), PoolName());
            db.setDatabaseName(OdbcString());
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
            ok = db.open();
        }
    }
    if (ok) {
        App().DbPoolKey = SettingsDigest();
    } else {
        if (SqliteDamaged()) {
            SetOutcome(DbOutcome::Corrupt, App().DbCorruptText);
        } else {
            QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
            SetOutcome(DbOutcome::NotSent, db.lastError().text());
        }
        Discard();
    }
    return ok;
}

// One gateway call's try on a connection.
struct Attempt {
    qint64 deadline = 0;  // steady ms by which the call must be answered
    bool failed = false;
    bool retryable = false;       // the connection broke and running it again is safe
    bool mayHaveApplied = false;  // a write was sent and its answer never came
    // The server refused the statement (its key, a constraint) and the
    // connection is fit for the next one: kept rather than replaced.
    bool sound = false;
    // The PostgreSQL connection (null for the other backends).
    PGconn *pg = nullptr;
    // Steady ms by which a read must be answered: the deadline, or sooner
    // for the first read after the connection sat idle.
    qint64 readDeadline = 0;
    bool afterIdle = false;
};

// Whether the pooled connection is open and outside any transaction (libpq
// says so itself; the other drivers end theirs before a failure is noted).
bool ConnectionIdle()
{
    if (App().DbPg)
        return PgIdle(App().DbPg->conn());
    if (!QSqlDatabase::contains(PoolName()))
        return false;
    QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
    return db.isOpen();
}

// Makes sure the pooled connection is open; false when no connection can be
// had. A connection that sat idle is not checked with a statement of its own
// (a round trip before every action): the first read is given a short
// deadline instead.
bool Acquire(Attempt &at)
{
    AppState &app = App();
    const bool idle = SteadyMs() - app.DbPoolLastUse > app.Db.idleCheckMs;
    bool keep = !app.DbPoolKey.isEmpty() && app.DbPoolKey == SettingsDigest();
    if (keep && app.DbPg) {
        keep = PQstatus(app.DbPg->conn()) == CONNECTION_OK;
    } else if (keep && QSqlDatabase::contains(PoolName())) {
        keep = QSqlDatabase::database(PoolName(), false).isOpen();
        // Another program restored a copy under the file's name: the
        // connection still reads the old file.
        if (keep && IsSqlite())
            keep = SqliteFileIdentity(app.Db.sqliteFile) == app.DbSqliteFileId;
    } else {
        keep = false;
    }
    if (!keep) {
        Discard();
        if (!OpenNew(qMin(at.deadline, SteadyMs() + kConnectS * 1000)))
            return false;
    } else if (idle) {
        at.afterIdle = true;
    }
    at.pg = app.DbPg ? app.DbPg->conn() : nullptr;
    at.readDeadline = at.deadline;
    if (at.afterIdle) {
        const qint64 rtt = app.DbPg ? qMax<qint64>(app.DbPg->roundTripMs(), 0) : 0;
        at.readDeadline = qMin(at.deadline, SteadyMs() + kIdleReadMs + rtt);
    }
    return true;
}

// Records why a statement on db failed.
void NoteFailure(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err)
{
    const DbFailure f = ClassifyFailure(db, q, err);
    if (f.outcome == DbOutcome::Corrupt && IsSqlite())
        MarkDamaged(f.text);
    SetOutcome(f.outcome, f.text);
}

// Runs work(db, attempt) on the pooled connection; work records the outcome
// of a failure. Any failure discards the connection so that the next call
// starts afresh. When the connection itself broke (and not because the
// deadline passed), the work runs once more on a new connection within the
// same deadline; never a third time.
template <typename Work>
auto WithConnection(Work &&work) -> std::invoke_result_t<Work, QSqlDatabase &, Attempt &>
{
    using Result = std::invoke_result_t<Work, QSqlDatabase &, Attempt &>;
    AppState &app = App();
    // A call from inside a running one (through the events a streaming read
    // lets through) would send on a connection that is busy, and its failure
    // would close that connection under the running call.
    if (CallRunning()) {
        qCDebug(lcDb) << "refused: a call is running";
        SetOutcome(DbOutcome::NotSent);
        return {};
    }
    // Connection settings that were refused at start-up: nothing is sent
    // until they are put right.
    if (app.DbConfigRefused && !IsSqlite()) {
        qCDebug(lcDb) << "refused: the connection settings were refused";
        SetOutcome(DbOutcome::NotSent, QStringLiteral("连接设置有误（见启动时的提示），未连接服务器。"));
        return {};
    }
    const CallScope scope;
    SetOutcome(DbOutcome::Ok);
    const qint64 start = SteadyMs();
    const qint64 deadline = start + qMax(app.Db.statementTimeoutMs, 1);
    // One wait for a locked SQLite file per call, however many steps wait.
    app.DbBusyUntilMs = qMin(deadline, start + kSqliteBusyMs);
    bool firstMayHaveApplied = false;
    for (int run = 0; run < 2; ++run) {
        if (run > 0)
            SetOutcome(DbOutcome::Ok);
        Attempt at;
        at.deadline = deadline;
        Result result{};
        try {
            if (!Acquire(at)) {
                if (app.DbLastOutcome == DbOutcome::Ok)
                    SetOutcome(DbOutcome::NotSent);
                at.failed = true;
            } else {
                QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
                result = work(db, at);
            }
        } catch (...) {
            at.failed = true;
            if (app.DbLastOutcome == DbOutcome::Ok)
                SetOutcome(DbOutcome::Lost);
        }
        if (!at.failed) {
            // A call refused from inside this one said NotSent; this one
            // reached the server.
            if (app.DbLastOutcome == DbOutcome::NotSent)
                SetOutcome(DbOutcome::Ok);
            app.DbPoolLastUse = SteadyMs();
            ArmIdleClose();
            return result;
        }
        qCDebug(lcDb) << "run" << run << "failed:" << int(app.DbLastOutcome) << app.DbLastError << "retryable"
                      << at.retryable << "mayHaveApplied" << at.mayHaveApplied << "sound" << at.sound;
        // A refusal by the server costs no connection; anything else may
        // have left the connection in an unknown state, and it is replaced.
        if (at.sound && ConnectionIdle()) {
            app.DbPoolLastUse = SteadyMs();
            ArmIdleClose();
        } else {
            try {
                Discard();
            } catch (...) {
            }
        }
        // The first try's write may be stored: a refusal of the second by
        // its key, or no connection for it, does not say otherwise.
        if (firstMayHaveApplied &&
            (app.DbLastOutcome == DbOutcome::Duplicate || app.DbLastOutcome == DbOutcome::NotSent))
            SetOutcome(DbOutcome::Lost, app.DbLastError);
        if (run > 0 || !at.retryable || SteadyMs() > deadline - kLeastRetryMs)
            return {};
        firstMayHaveApplied = at.mayHaveApplied;
    }
    return {};
}

// The answer time of a statement on the PostgreSQL connection, the measure
// of its round trip.
void NoteAnswerTime(qint64 ms)
{
    if (App().DbPg)
        App().DbPg->noteAnswerTime(ms);
}

// Records a failed libpq statement.
void NotePg(const PgAnswer &a, Attempt &at, bool write)
{
    SetOutcome(a.outcome, a.error);
    at.failed = true;
    // A read unanswered after an idle period is sent again on a new
    // connection: nothing can have been stored.
    // A wait the user ended is not: nothing more is sent in the call.
    at.retryable = (a.gone && !a.timedOut) || (!write && a.timedOut && !a.cancelled && at.afterIdle);
    at.mayHaveApplied = write && a.outcome == DbOutcome::Lost;
    at.sound =
        !a.gone && !a.timedOut && (a.outcome == DbOutcome::Duplicate || a.outcome == DbOutcome::Refused);
}

// Records a failed statement of the other drivers.
void NoteQt(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err, Attempt &at, bool write)
{
    NoteFailure(db, q, err);
    at.failed = true;
    at.retryable =
        ConnectionGone(db, q) || (!write && at.afterIdle && App().DbLastOutcome == DbOutcome::Lost);
    at.mayHaveApplied = write && App().DbLastOutcome == DbOutcome::Lost;
    at.sound = !at.retryable &&
               (App().DbLastOutcome == DbOutcome::Duplicate || App().DbLastOutcome == DbOutcome::Refused);
}

// A null QString would be bound as SQL NULL; the callers mean "".
QVariant BindValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    return v;
}

// The statement as the backend must read it.
QString DialectSql(const QString &sql)
{
    const QString &escape = CurrentDialect().likeEscape;
    if (escape.isEmpty() || !sql.contains(QLatin1String("LIKE ?")))
        return sql;
    QString out = sql;
    out.replace(QLatin1String("LIKE ?"), QLatin1String("LIKE ?") + escape);
    return out;
}

bool Run(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &params,
         qint64 deadline)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(DialectSql(sql)))
        return false;
    LimitOdbcStatement(db, q, deadline);
    for (const QVariant &p : params)
        q.addBindValue(BindValue(p));
    ++App().DbStatementsSent;
    return q.exec();
}

QString ValueText(const QSqlQuery &q, int i)
{
    if (q.isNull(i))
        return QStringLiteral("");
    const QVariant v = q.value(i);
    if (!v.isValid() || v.isNull())
        return QStringLiteral("");
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return NumberText(v.toDouble());
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        case QMetaType::QByteArray:
            return QString::fromUtf8(v.toByteArray());
        default:
            break;
    }
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

bool ReadFailed(const QSqlQuery &q)
{
    return q.lastError().type() != QSqlError::NoError;
}

// The statement kind, or no kind when even that cannot be worked out.
Kind SafeKindOf(const QString &sql)
{
    try {
        return KindOf(sql);
    } catch (...) {
        return Kind::None;
    }
}

}  // namespace

namespace {
// Nothing is written into a damaged file.
bool RefuseDamaged()
{
    if (!SqliteDamaged())
        return false;
    SetOutcome(DbOutcome::Corrupt, App().DbCorruptText);
    return true;
}

// The outcome of the call just ended, as the call left it.
DbResult Stamped(DbResult r)
{
    r.outcome = App().DbLastOutcome;
    r.error = App().DbLastError;
    if (!r.ok()) {
        r.fields.clear();
        r.rows.clear();
    }
    return r;
}

DbResult Refused()
{
    SetOutcome(DbOutcome::NotSent);
    return Stamped({});
}

DbResult ReadQt(QSqlQuery &q, bool &failed)
{
    DbResult r;
    const QSqlRecord rec = q.record();
    const int fields = rec.count();
    for (int i = 0; i < fields; ++i)
        r.fields << rec.fieldName(i);
    // The row count comes from reading: ODBC reports no query size.
    while (q.next()) {
        QStringList row;
        row.reserve(fields);
        for (int i = 0; i < fields; ++i)
            row << ValueText(q, i);
        r.rows << row;
    }
    failed = ReadFailed(q);
    return r;
}

// One statement of the given kind on the pooled connection; a query's rows
// are read into the result.
DbResult RunOne(const QString &sql, const QVariantList &params, Kind wanted)
{
    BusyPointer busy;
    if (SafeKindOf(sql) != wanted)
        return Refused();
    const bool write = wanted == Kind::Write;
    if (write && RefuseDamaged())
        return Stamped({});
    return Stamped(WithConnection([&](QSqlDatabase &db, Attempt &at) -> DbResult {
        if (PGconn *conn = at.pg) {
            ++App().DbStatementsSent;
            const qint64 sent = SteadyMs();
            const PgAnswer a = PgRun(conn, DialectSql(sql), params, write ? at.deadline : at.readDeadline);
            if (a.ok)
                NoteAnswerTime(SteadyMs() - sent);
            qCDebug(lcDb) << sql.left(40) << "ok" << a.ok << "outcome" << int(a.outcome) << "gone" << a.gone;
            if (!a.ok) {
                NotePg(a, at, write);
                return {};
            }
            DbResult r;
            if (!write) {
                r.fields = a.names;
                r.rows = a.rows;
            }
            r.affected = write ? a.affected : 0;
            return r;
        }
        QSqlQuery q(db);
        if (!Run(db, q, sql, params, write ? at.deadline : at.readDeadline)) {
            NoteQt(db, &q, q.lastError(), at, write);
            return {};
        }
        if (write) {
            DbResult r;
            r.affected = qMax(q.numRowsAffected(), 0);
            return r;
        }
        bool failed = false;
        DbResult r = ReadQt(q, failed);
        if (failed)
            NoteQt(db, &q, q.lastError(), at, false);
        return r;
    }));
}
}  // namespace

QString DbResult::value(qsizetype row, qsizetype col) const
{
    if (row < 0 || row >= rows.size())
        return QStringLiteral("");
    return rows.at(row).value(col, QStringLiteral(""));
}

QStringList DbResult::filled(qsizetype col) const
{
    QStringList out;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (const QString v = value(r, col); !v.isEmpty())
            out.append(v);
    }
    return out;
}

DbResult RunQuery(const QString &sql, const QVariantList &params)
{
    return RunOne(sql, params, Kind::Query);
}

DbResult RunWrite(const QString &sql, const QVariantList &params)
{
    return RunOne(sql, params, Kind::Write);
}

namespace {
DbResult Unchanged()
{
    DbResult r;
    r.nothingChanged = true;
    return r;
}

// The pair on libpq: BEGIN, both writes and COMMIT, each within the deadline.
DbResult PgPair(PGconn *conn, const QString &sql1, const QVariantList &params1, const QString &sql2,
                const QVariantList &params2, Attempt &at)
{
    const auto run = [&](const QString &sql, const QVariantList &params) {
        ++App().DbStatementsSent;
        return PgRun(conn, sql, params, at.deadline);
    };
    const auto rollback = [&] {
        if (!run(QStringLiteral("ROLLBACK"), {}).ok) {
            at.failed = true;  // the connection's state is unknown: replace it
            at.sound = false;
        }
    };
    const PgAnswer begin = run(QStringLiteral("BEGIN"), {});
    if (!begin.ok) {
        NotePg(begin, at, false);
        return {};
    }
    const PgAnswer first = run(DialectSql(sql1), params1);
    if (!first.ok) {
        NotePg(first, at, false);
        if (!first.gone && !first.timedOut)
            rollback();
        return {};
    }
    // The first write must find its row: a correction whose entry another
    // client removed meanwhile would otherwise add a second replacement.
    // The server answered, so the outcome stays Ok.
    if (first.affected == 0) {
        rollback();
        return Unchanged();
    }
    const PgAnswer second = run(DialectSql(sql2), params2);
    if (!second.ok) {
        NotePg(second, at, false);
        if (!second.gone && !second.timedOut)
            rollback();
        return {};
    }
    // A COMMIT whose answer never came may have been applied: Lost, and
    // not sent again.
    const PgAnswer commit = run(QStringLiteral("COMMIT"), {});
    if (!commit.ok) {
        NotePg(commit, at, true);
        at.retryable = false;
        return {};
    }
    return {};
}
}  // namespace

DbResult RunPair(const QString &sql1, const QVariantList &params1, const QString &sql2,
                 const QVariantList &params2)
{
    BusyPointer busy;
    if (SafeKindOf(sql1) != Kind::Write || SafeKindOf(sql2) != Kind::Write)
        return Refused();
    if (RefuseDamaged())
        return Stamped({});
    return Stamped(WithConnection([&](QSqlDatabase &db, Attempt &at) -> DbResult {
        if (PGconn *conn = at.pg)
            return PgPair(conn, sql1, params1, sql2, params2, at);
        // Begin, and then commit or roll back.
        App().DbStatementsSent += 2;
        if (!db.transaction()) {
            NoteQt(db, nullptr, db.lastError(), at, false);
            return {};
        }
        // The statements outlive the transaction.
        QSqlQuery q1(db);
        QSqlQuery q2(db);
        const auto fail = [&](const QSqlQuery *q, const QSqlError &err) {
            NoteQt(db, q, err, at, false);
            if (!db.rollback())
                at.sound = false;
            return DbResult();
        };
        if (!Run(db, q1, sql1, params1, at.deadline))
            return fail(&q1, q1.lastError());
        if (q1.numRowsAffected() == 0) {
            db.rollback();
            return Unchanged();
        }
        if (!Run(db, q2, sql2, params2, at.deadline))
            return fail(&q2, q2.lastError());
        if (!db.commit()) {
            NoteQt(db, nullptr, db.lastError(), at, true);
            at.retryable = false;
            db.rollback();
            return {};
        }
        return {};
    }));
}

namespace {
// Several writes on libpq: one as it is, more between BEGIN and COMMIT.
DbResult PgBatch(PGconn *conn, const QList<Statement> &writes, Attempt &at)
{
    const auto run = [&](const QString &sql, const QVariantList &params) {
        ++App().DbStatementsSent;
        return PgRun(conn, sql, params, at.deadline);
    };
    DbResult r;
    if (writes.size() == 1) {
        const PgAnswer a = run(DialectSql(writes.at(0).sql), writes.at(0).params);
        if (!a.ok)
            NotePg(a, at, true);
        r.affected = a.affected;
        return r;
    }
    const auto rollback = [&] {
        if (!run(QStringLiteral("ROLLBACK"), {}).ok) {
            at.failed = true;
            at.sound = false;
        }
    };
    const PgAnswer begin = run(QStringLiteral("BEGIN"), {});
    if (!begin.ok) {
        NotePg(begin, at, false);
        return {};
    }
    for (const Statement &w : writes) {
        const PgAnswer a = run(DialectSql(w.sql), w.params);
        if (!a.ok) {
            NotePg(a, at, false);
            if (!a.gone && !a.timedOut)
                rollback();
            return {};
        }
        r.affected += a.affected;
    }
    const PgAnswer commit = run(QStringLiteral("COMMIT"), {});
    if (!commit.ok) {
        NotePg(commit, at, true);
        at.retryable = false;
        return {};
    }
    return r;
}

// The same on the other drivers.
DbResult QtBatch(QSqlDatabase &db, const QList<Statement> &writes, Attempt &at)
{
    DbResult r;
    if (writes.size() == 1) {
        QSqlQuery q(db);
        if (!Run(db, q, writes.at(0).sql, writes.at(0).params, at.deadline)) {
            NoteQt(db, &q, q.lastError(), at, true);
            return {};
        }
        r.affected = qMax(q.numRowsAffected(), 0);
        return r;
    }
    App().DbStatementsSent += 2;
    if (!db.transaction()) {
        NoteQt(db, nullptr, db.lastError(), at, false);
        return {};
    }
    // The statements outlive the transaction.
    std::vector<std::unique_ptr<QSqlQuery>> queries;
    for (const Statement &w : writes) {
        queries.push_back(std::make_unique<QSqlQuery>(db));
        QSqlQuery &q = *queries.back();
        if (!Run(db, q, w.sql, w.params, at.deadline)) {
            NoteQt(db, &q, q.lastError(), at, false);
            if (!db.rollback())
                at.sound = false;
            return {};
        }
        r.affected += qMax(q.numRowsAffected(), 0);
    }
    if (!db.commit()) {
        NoteQt(db, nullptr, db.lastError(), at, true);
        at.retryable = false;
        db.rollback();
        return {};
    }
    return r;
}
}  // namespace

DbResult RunBatch(const QList<Statement> &writes)
{
    BusyPointer busy;
    for (const Statement &w : writes) {
        try {
            if (MainKindOf(w.sql) != Kind::Write)
                return Refused();
        } catch (...) {
            return Refused();
        }
    }
    if (writes.isEmpty()) {
        SetOutcome(DbOutcome::Ok);
        return Stamped({});
    }
    if (RefuseDamaged())
        return Stamped({});
    // A write whose answer was lost is run once more on a new connection.
    // When the first run may have been applied, a second that changes no
    // row may only have found its work done: that says nothing, and the
    // call is Lost.
    bool mayHaveApplied = false;
    bool rerunFoundNothing = false;
    DbResult r = WithConnection([&](QSqlDatabase &db, Attempt &at) -> DbResult {
        const bool rerun = mayHaveApplied;
        PGconn *conn = at.pg;
        DbResult out = conn ? PgBatch(conn, writes, at) : QtBatch(db, writes, at);
        if (at.failed)
            mayHaveApplied = mayHaveApplied || at.mayHaveApplied;
        else if (rerun && out.affected == 0)
            rerunFoundNothing = true;
        return out;
    });
    if (rerunFoundNothing)
        SetOutcome(DbOutcome::Lost, QStringLiteral("the answer to the first try never came"));
    return Stamped(r);
}

namespace {
// The transaction of RunTransaction on the pooled connection.
class ConnectionTransaction final : public Transaction {
public:
    ConnectionTransaction(QSqlDatabase &db, Attempt &at) : db_(db), at_(at) {}

    DbResult query(const QString &sql, const QVariantList &params) override
    {
        return run(sql, params, false);
    }
    DbResult write(const QString &sql, const QVariantList &params) override { return run(sql, params, true); }

    // Begin; a broken connection found here may be replaced and begun again.
    bool begin()
    {
        if (PGconn *conn = at_.pg) {
            ++App().DbStatementsSent;
            const PgAnswer a = PgRun(conn, QStringLiteral("BEGIN"), {}, deadline());
            if (!a.ok)
                NotePg(a, at_, false);
            return a.ok;
        }
        if (IsSqlite()) {
            ++App().DbStatementsSent;
            QSqlQuery q(db_);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                NoteQt(db_, &q, q.lastError(), at_, false);
                return false;
            }
            return true;
        }
        ++App().DbStatementsSent;
        if (!db_.transaction()) {
            NoteQt(db_, nullptr, db_.lastError(), at_, false);
            return false;
        }
        return true;
    }

    // Commit, or roll back after a failure or when asked to.
    DbResult finish(bool commit)
    {
        if (failed_ || !commit) {
            rollback();
            return {};
        }
        ++App().DbStatementsSent;
        if (PGconn *conn = at_.pg) {
            const PgAnswer a = PgRun(conn, QStringLiteral("COMMIT"), {}, deadline());
            if (!a.ok) {
                NotePg(a, at_, true);
                at_.retryable = false;
                return {};
            }
        } else if (!db_.commit()) {
            NoteQt(db_, nullptr, db_.lastError(), at_, true);
            at_.retryable = false;
            db_.rollback();
            return {};
        }
        DbResult r;
        r.affected = affected_;
        return r;
    }

private:
    static qint64 deadline() { return SteadyMs() + qMax(App().Db.statementTimeoutMs, 1); }

    DbResult run(const QString &sql, const QVariantList &params, bool write)
    {
        if (failed_)
            return failure_;
        Kind kind = Kind::None;
        try {
            kind = write ? MainKindOf(sql) : KindOf(sql);
        } catch (...) {
        }
        if (kind != (write ? Kind::Write : Kind::Query)) {
            // Nothing was sent: the connection is as sound as before.
            SetOutcome(DbOutcome::NotSent);
            at_.failed = true;
            at_.sound = true;
            return fail(false, false);
        }
        if (PGconn *conn = at_.pg) {
            ++App().DbStatementsSent;
            const qint64 sent = SteadyMs();
            const PgAnswer a = PgRun(conn, DialectSql(sql), params, deadline());
            if (!a.ok) {
                NotePg(a, at_, false);
                at_.retryable = false;
                return fail(a.gone, a.timedOut);
            }
            NoteAnswerTime(SteadyMs() - sent);
            DbResult r;
            if (!write) {
                r.fields = a.names;
                r.rows = a.rows;
            }
            r.outcome = DbOutcome::Ok;
            r.affected = write ? a.affected : 0;
            affected_ += r.affected;
            return r;
        }
        auto q = std::make_unique<QSqlQuery>(db_);
        if (!Run(db_, *q, sql, params, deadline())) {
            NoteQt(db_, q.get(), q->lastError(), at_, false);
            at_.retryable = false;
            // Freed after the rollback: psqlODBC cannot free a prepared
            // statement inside an aborted transaction.
            failedQuery_ = std::move(q);
            return fail(false, false);
        }
        DbResult r;
        if (write) {
            r.affected = qMax(q->numRowsAffected(), 0);
            affected_ += r.affected;
        } else {
            bool readFailed = false;
            r = ReadQt(*q, readFailed);
            if (readFailed) {
                NoteQt(db_, q.get(), q->lastError(), at_, false);
                at_.retryable = false;
                failedQuery_ = std::move(q);
                return fail(false, false);
            }
        }
        r.outcome = DbOutcome::Ok;
        return r;
    }

    DbResult fail(bool gone, bool timedOut)
    {
        failed_ = true;
        // A connection that broke or still runs the statement takes no rollback.
        noRollback_ = gone || timedOut;
        failure_.outcome = App().DbLastOutcome;
        failure_.error = App().DbLastError;
        return failure_;
    }

    // Whatever the outcome, the call keeps the failure noted before it.
    void rollback()
    {
        if (PGconn *conn = at_.pg) {
            if (noRollback_)
                return;
            ++App().DbStatementsSent;
            if (!PgRun(conn, QStringLiteral("ROLLBACK"), {}, deadline()).ok) {
                at_.failed = true;  // the connection's state is unknown: replace it
                at_.sound = false;
                if (!failed_)
                    SetOutcome(DbOutcome::Lost, QStringLiteral("the rollback went unanswered"));
            }
            return;
        }
        ++App().DbStatementsSent;
        if (!db_.rollback()) {
            at_.failed = true;
            at_.sound = false;
            if (!failed_)
                SetOutcome(DbOutcome::Lost, db_.lastError().text());
        }
        failedQuery_.reset();
    }

    QSqlDatabase &db_;
    Attempt &at_;
    bool failed_ = false;
    bool noRollback_ = false;
    DbResult failure_;
    qint64 affected_ = 0;
    std::unique_ptr<QSqlQuery> failedQuery_;
};
}  // namespace

DbResult RunTransaction(const std::function<bool(Transaction &tx)> &work)
{
    BusyPointer busy;
    if (RefuseDamaged())
        return Stamped({});
    return Stamped(WithConnection([&](QSqlDatabase &db, Attempt &at) -> DbResult {
        ConnectionTransaction tx(db, at);
        if (!tx.begin())
            return {};
        bool commit = false;
        try {
            commit = work(tx);
        } catch (...) {
            tx.finish(false);
            throw;
        }
        return tx.finish(commit);
    }));
}

DbResult WithPooledConnection(
    const QString &sql,
    const std::function<void(QSqlDatabase &db, const QString &sql, NativeRead &read)> &work)
{
    BusyPointer busy;
    if (SafeKindOf(sql) != Kind::Query)
        return Refused();
    return Stamped(WithConnection([&](QSqlDatabase &db, Attempt &at) -> DbResult {
        ++App().DbStatementsSent;
        NativeRead read;
        read.deadlineMs = at.deadline;
        read.firstAnswerMs = at.readDeadline;
        read.pg = at.pg;
        work(db, DialectSql(sql), read);
        // Never run again once rows were handed to the caller: they would
        // repeat. A first answer that never came after an idle period is
        // asked for again on a new connection.
        if (read.failed) {
            at.failed = true;
            at.retryable = at.afterIdle && read.noAnswer;
            if (App().DbLastOutcome == DbOutcome::Ok)
                SetOutcome(read.outcome, read.error);
        }
        return {};
    }));
}

void ResetConnection()
{
    try {
        Discard();
    } catch (...) {
    }
}

const Dialect &CurrentDialect()
{
    static const Dialect sqlite{QStringLiteral("sqlite"),
                                QStringLiteral("SELECT datetime('now', 'localtime')"), false, QString()};
    static const Dialect postgresql{QStringLiteral("postgresql"),
                                    QStringLiteral("SELECT TO_CHAR(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')"),
                                    false, QStringLiteral(" ESCAPE ''")};
    static const Dialect sqlserver{QStringLiteral("sqlserver"),
                                   QStringLiteral("SELECT CONVERT(VARCHAR(19), GETDATE(), 120)"), true,
                                   QString()};
    const DbConfig &db = App().Db;
    if (db.backend == QLatin1String("sqlite"))
        return sqlite;
    if (db.backend == QLatin1String("postgresql"))
        return postgresql;
    // ODBC: the driver tells which server is behind it.
    QString driver = db.odbcDriver;
    if (!db.odbcConnectString.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("(?:^|;)\\s*DRIVER\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
        driver = re.match(db.odbcConnectString).captured(1);
    }
    if (driver.contains(QLatin1String("postgres"), Qt::CaseInsensitive))
        return postgresql;
    if (driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive))
        return sqlite;
    return sqlserver;
}
