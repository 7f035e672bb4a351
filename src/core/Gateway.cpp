#include "core/Gateway.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <chrono>
#include <cmath>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/DbFailure.h"
#include "core/DeploymentFile.h"
#include "core/IdleClose.h"
#include "core/PrivateFiles.h"
#include "core/Schema.h"
#include "core/Startup.h"

namespace {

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
    const QStringList parts{a.Db.backend,           a.Db.sqliteFile, a.Db.odbcDriver,
                            a.Db.odbcConnectString, a.Db.odbcExtra,  a.ServerAddress,
                            a.DatabaseName,         a.DbUserId,      a.DbPassword};
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &p : parts) {
        h.addData(p.toUtf8());
        h.addData(QByteArrayView("\x1f", 1));
    }
    return h.result();
}

void Discard()
{
    App().DbPoolKey.clear();
    if (!QSqlDatabase::contains(PoolName()))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(PoolName());
}

QString OdbcString()
{
    const AppState &a = App();
    QString s = a.Db.odbcConnectString;
    if (s.isEmpty())
        s = OdbcConnectString(a.Db.odbcDriver, a.ServerAddress, a.DbUserId, a.DbPassword, a.DatabaseName,
                              IsFreeTdsDriver(a.Db.odbcDriver));
    const QString extra = OdbcExtraAttributes(a.Db.odbcExtra);
    if (!extra.isEmpty())
        s += QLatin1Char(';') + extra;
    return s;
}

// Opens a new connection under the pool name; false when it cannot be opened.
bool OpenNew()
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
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ok = db.open() && EnsureSqliteSchema(db);
        } else if (a.Db.backend == QLatin1String("postgresql")) {
            // Several hosts (a primary and its standby) are tried in turn
            // until one takes writes.
            const PgHosts hosts = SplitPgHosts(a.ServerAddress);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), PoolName());
            db.setHostName(hosts.hosts);
            db.setDatabaseName(a.DatabaseName);
            db.setUserName(a.DbUserId);
            db.setPassword(a.DbPassword);
            QString options = QStringLiteral("connect_timeout=5");
            if (!hosts.ports.isEmpty())
                options += QStringLiteral(";port=") + hosts.ports;
            if (hosts.count > 1)
                options += QStringLiteral(";target_session_attrs=read-write");
            db.setConnectOptions(options);
            ok = db.open();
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
        {
            QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
            SetOutcome(DbOutcome::NotSent, db.lastError().text());
        }
        Discard();
    }
    return ok;
}

bool Alive(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    ++App().DbStatementsSent;
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

// Makes sure the pooled connection is open and usable; false when no
// connection can be had.
bool Acquire()
{
    if (QSqlDatabase::contains(PoolName())) {
        bool keep = App().DbPoolKey == SettingsDigest();
        if (keep) {
            QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
            keep = db.isOpen();
            // A server may have dropped a connection that sat idle (overnight).
            if (keep && SteadyMs() - App().DbPoolLastUse > App().Db.idleCheckMs)
                keep = Alive(db);
        }
        if (keep)
            return true;
        Discard();
    }
    return OpenNew();
}

// Records why a statement on db failed.
void NoteFailure(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err)
{
    const DbFailure f = ClassifyFailure(db, q, err);
    SetOutcome(f.outcome, f.text);
}

// Runs work(db, failed) on the pooled connection; work records the outcome of
// a failure. Any failure discards the connection so that the next call
// starts afresh.
template <typename Work>
QString WithConnection(Work &&work)
{
    SetOutcome(DbOutcome::Ok);
    bool failed = false;
    QString result;
    try {
        if (!Acquire()) {
            if (App().DbLastOutcome == DbOutcome::Ok)
                SetOutcome(DbOutcome::NotSent);
            return {};
        }
        {
            QSqlDatabase db = QSqlDatabase::database(PoolName(), false);
            result = work(db, failed);
        }
    } catch (...) {
        failed = true;
        if (App().DbLastOutcome == DbOutcome::Ok)
            SetOutcome(DbOutcome::Lost);
    }
    if (failed) {
        try {
            Discard();
        } catch (...) {
        }
        return {};
    }
    App().DbPoolLastUse = SteadyMs();
    ArmIdleClose();
    return result;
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

bool Run(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(DialectSql(sql)))
        return false;
    for (const QVariant &p : params)
        q.addBindValue(BindValue(p));
    ++App().DbStatementsSent;
    return q.exec();
}

// Numbers in the shortest form that reads back to the same double, never
// with an exponent ("10", "2.5", "-0.1").
QString NumberText(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (d == 0)
        return QStringLiteral("0");
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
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
// One statement on the pooled connection: a write answers "OK", a query is
// handed to `read`; "" for no kind and for every failure.
template <class Read>
QString RunOne(const QString &sql, const QVariantList &params, Read read)
{
    BusyPointer busy;
    const Kind kind = SafeKindOf(sql);
    if (kind == Kind::None) {
        SetOutcome(DbOutcome::NotSent);
        return {};
    }
    return WithConnection([&](QSqlDatabase &db, bool &failed) -> QString {
        QSqlQuery q(db);
        if (!Run(q, sql, params)) {
            NoteFailure(db, &q, q.lastError());
            failed = true;
            return {};
        }
        if (kind == Kind::Write)
            return QStringLiteral("OK");
        const QString r = read(q, failed);
        if (failed)
            NoteFailure(db, &q, q.lastError());
        return r;
    });
}
}  // namespace

QString ExecSql(const QString &sql, const QVariantList &params)
{
    return RunOne(sql, params, [](QSqlQuery &q, bool &failed) -> QString {
        const QSqlRecord rec = q.record();
        const int fields = rec.count();
        QVector<QStringList> table;
        QStringList names;
        for (int i = 0; i < fields; ++i)
            names << rec.fieldName(i);
        table << names;
        // The row count comes from reading: ODBC reports no query size.
        while (q.next()) {
            QStringList row;
            row.reserve(fields);
            for (int i = 0; i < fields; ++i)
                row << ValueText(q, i);
            table << row;
        }
        if (ReadFailed(q)) {
            failed = true;
            return {};
        }
        const int n = int(table.size()) - 1;
        QStringList empty;
        for (int i = 0; i < std::max(fields, 1); ++i)
            empty << QStringLiteral("");
        table << empty;
        App().ResultTable = std::move(table);
        App().ResultFieldCount = fields;
        App().ResultRowBound = n + 1;
        return QString::number(n);
    });
}

QString QueryOne(const QString &sql, const QVariantList &params)
{
    return RunOne(sql, params, [](QSqlQuery &q, bool &failed) -> QString {
        if (!q.next()) {
            failed = ReadFailed(q);
            return QStringLiteral("");
        }
        return ValueText(q, 0);
    });
}

QString ExecSqlPair(const QString &sql1, const QVariantList &params1, const QString &sql2,
                    const QVariantList &params2)
{
    BusyPointer busy;
    if (SafeKindOf(sql1) != Kind::Write || SafeKindOf(sql2) != Kind::Write) {
        SetOutcome(DbOutcome::NotSent);
        return {};
    }
    return WithConnection([&](QSqlDatabase &db, bool &failed) -> QString {
        // Begin, and then commit or roll back.
        App().DbStatementsSent += 2;
        if (!db.transaction()) {
            NoteFailure(db, nullptr, db.lastError());
            failed = true;
            return {};
        }
        // The statements outlive the transaction: PostgreSQL cannot free a
        // prepared statement inside an aborted one.
        QSqlQuery q1(db);
        QSqlQuery q2(db);
        const auto fail = [&](const QSqlQuery *q, const QSqlError &err) {
            NoteFailure(db, q, err);
            db.rollback();
            failed = true;
            return QString();
        };
        if (!Run(q1, sql1, params1))
            return fail(&q1, q1.lastError());
        // The first write must find its row: a correction whose entry another
        // client removed meanwhile would otherwise add a second replacement.
        // The server answered, so the outcome stays Ok with "" returned.
        if (q1.numRowsAffected() == 0) {
            db.rollback();
            return {};
        }
        if (!Run(q2, sql2, params2))
            return fail(&q2, q2.lastError());
        // A COMMIT whose answer never came may have been applied: Lost.
        if (!db.commit())
            return fail(nullptr, db.lastError());
        return QStringLiteral("OK");
    });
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
