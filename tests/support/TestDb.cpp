#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "core/Schema.h"
#include "core/Sql.h"
#include "support/TestEnv.h"

// Each test program works in a PostgreSQL database of its own (qingbu_t_<pid>),
// so that test programs running side by side never see each other's rows.

namespace {

QString FixtureName()
{
    return QStringLiteral("qingbu_test_fixture");
}
QString AdminName()
{
    return QStringLiteral("qingbu_test_admin");
}

struct PgSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString user;
    QString password;
    QString dbname = QStringLiteral("postgres");
};

// Reads settings written like "host=db;port=5433;user=u". Keys missing from the variable keep the
// defaults of PgSettings, and unknown keys are skipped. A true result means only that the variable
// is not empty; no connection is tried.
bool ReadPgSettings(PgSettings &s)
{
    const QString env = qEnvironmentVariable("QINGBU_TEST_PG");
    if (env.isEmpty())
        return false;
    for (const QString &part : env.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Splitting at the first "=" lets a value contain further ones: "password=a=b" gives
        // "a=b". A value cannot contain ";", and spaces around it are lost.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("dbname"))
            s.dbname = value;
    }
    return true;
}

// The name is made of lower-case letters, underscores and digits only, so the SQL below can splice
// it in without quoting. CREATE and DROP DATABASE take no bound parameters.
QString PrivateDbName()
{
    return QStringLiteral("qingbu_t_%1").arg(QCoreApplication::applicationPid());
}

// Lives as long as the process and is shared by the functions below, so that a second UseFresh
// call knows what the first one already made.
struct FixtureState {
    QString kind;  // "sqlite" or "postgresql": the database under the backend in use
    QString sqliteFile;
    bool privateDbMade = false;
    int sqliteCounter = 0;
};
FixtureState &Fixture()
{
    static FixtureState f;
    return f;
}

// Closes and forgets a named connection; an unknown name is a no-op. No query or QSqlDatabase copy
// that uses the connection may still be alive in the caller.
void RemoveConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The inner scope destroys this handle before removeDatabase(), since Qt warns about a
        // connection that is still in use and leaves its queries invalid.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The false argument stops Qt from opening the connection on lookup, so a fixture connection that
// was closed stays closed until a UseFresh function makes a new one.
QSqlDatabase FixtureDb()
{
    return QSqlDatabase::database(FixtureName(), false);
}

bool OpenPg(const QString &name, const PgSettings &s, const QString &dbname)
{
    // Adding a name that is already registered would replace the old connection while it may be in
    // use, so it is removed first.
    RemoveConnection(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(dbname);
    // The limit is in seconds, so an unreachable server delays a test run briefly instead of
    // hanging it.
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (db.open())
        return true;
    qWarning("test database: %s", qPrintable(db.lastError().text()));
    return false;
}

// Runs as a Qt post routine. Both of the process's own connections are closed first, then the drop
// goes through the admin connection, because PostgreSQL cannot drop the database a session is
// connected to. FORCE ends sessions that are still open on it.
void DropPrivateDb()
{
    ResetConnection();
    RemoveConnection(FixtureName());
    PgSettings s;
    if (!Fixture().privateDbMade || !ReadPgSettings(s))
        return;
    if (OpenPg(AdminName(), s, s.dbname)) {
        QSqlQuery q(QSqlDatabase::database(AdminName(), false));
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(PrivateDbName()));
    }
    RemoveConnection(AdminName());
    Fixture().privateDbMade = false;
}

// Creates this program's database once, dropping the ones left behind by
// test programs that no longer run.
bool EnsurePrivateDb(const PgSettings &s)
{
    if (Fixture().privateDbMade)
        return true;
    if (!OpenPg(AdminName(), s, s.dbname))
        return false;
    bool ok = false;
    {
        QSqlDatabase admin = QSqlDatabase::database(AdminName(), false);
        QSqlQuery q(admin);
        // The names are collected before anything is dropped, because running the next statement
        // on the same query discards the rows not yet read.
        QStringList stale;
        if (q.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'qingbu\\_t\\_%'")))
            while (q.next())
                stale << q.value(0).toString();
        for (const QString &name : stale) {
            const QString pid = name.mid(QStringLiteral("qingbu_t_").size());
            // "qingbu_t_4242" gives the pid "4242", and the database is stale when /proc/4242 does
            // not exist. This process's own name is dropped even though its pid is alive: it can
            // only come from an earlier process that had the same pid, and it would make the
            // CREATE below fail.
            if (name == PrivateDbName() || !QFileInfo::exists(QStringLiteral("/proc/") + pid))
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        }
        // template0 is required to choose an encoding that may differ from the server's default
        // template.
        ok = q.exec(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(PrivateDbName()));
        if (!ok)
            qWarning("test database: %s", qPrintable(q.lastError().text()));
    }
    RemoveConnection(AdminName());
    if (ok) {
        Fixture().privateDbMade = true;
        // Registered only after a successful creation, and the flag above keeps later calls from
        // getting here, so the routine is registered once.
        qAddPostRoutine(DropPrivateDb);
    }
    return ok;
}

// Runs the statements one by one and stops at the first failure. There is no transaction here, so
// the statements before it stay in effect.
bool RunScript(QSqlDatabase &db, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("test database: cannot read %s", qPrintable(path));
        return false;
    }
    for (const QString &s : SchemaStatements(QString::fromUtf8(f.readAll()))) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            qWarning("test database: %s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// Also executes the statement. Parameters are bound by position, so their order must match the
// placeholders in the SQL.
bool Prepare(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    // Statements PostgreSQL cannot prepare (DDL, roles) run directly.
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &p : params)
        q.addBindValue(p);
    return q.exec();
}

// Removes the ODBC settings an earlier test may have left, so that each UseFresh call starts from
// the same values.
void ClearOdbc()
{
    App().Db.odbcConnectString.clear();
    App().Db.odbcDriver = QStringLiteral("SQL Server");
}

}  // namespace

namespace TestDb {

namespace {
// What BreakServer replaced.
struct Broken {
    QString sqliteFile;
    QString serverAddress;
    bool broken = false;
};
Broken &BrokenState()
{
    static Broken b;
    return b;
}
}  // namespace

void UseFreshSqlite()
{
    // The saved settings belong to the previous database. Forgetting them keeps a later
    // HealServer() from putting the old file back over the new one.
    BrokenState().broken = false;
    ResetConnection();
    RemoveConnection(FixtureName());
    FixtureState &f = Fixture();
    f.kind = QStringLiteral("sqlite");
    // The counter gives each call its own file, ledger-1.sqlite, then ledger-2.sqlite, so no rows
    // carry over between tests.
    f.sqliteFile =
        QDir(TestEnv::TempFolder()).filePath(QStringLiteral("ledger-%1.sqlite").arg(++f.sqliteCounter));
    QFile::remove(f.sqliteFile);
    ClearOdbc();
    App().Db.backend = QStringLiteral("sqlite");
    App().Db.sqliteFile = f.sqliteFile;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FixtureName());
    db.setDatabaseName(f.sqliteFile);
    if (!db.open() || !EnsureSqliteSchema(db))
        qWarning("test database: cannot create %s", qPrintable(f.sqliteFile));
}

bool UseFreshPostgres()
{
    BrokenState().broken = false;
    ResetConnection();
    RemoveConnection(FixtureName());
    PgSettings s;
    if (!ReadPgSettings(s) || !EnsurePrivateDb(s))
        return false;
    if (!OpenPg(FixtureName(), s, PrivateDbName()))
        return false;
    QSqlDatabase db = FixtureDb();
    // The private database outlives a single test, so the script runs only while the tables are
    // missing; later calls just delete the rows below.
    if (!HasSchemaTables(db) && !RunScript(db, TestEnv::SourceDir() + QStringLiteral("/sql/postgresql.sql")))
        return false;
    for (const char *table : {"ZbLst", "UsrLst", "Zhang"}) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table)))
            return false;
    }
    Fixture().kind = QStringLiteral("postgresql");
    ClearOdbc();
    App().Db.backend = QStringLiteral("postgresql");
    // App() is switched over only once the database is ready. On a false return its connection
    // settings are unchanged, but the previous fixture connection is already gone.
    App().ServerAddress = s.host + QLatin1Char(':') + QString::number(s.port);
    App().DatabaseName = PrivateDbName();
    App().DbUserId = s.user;
    App().DbPassword = s.password;
    return true;
}

bool PgServer(QString &host, int &port)
{
    PgSettings s;
    if (!ReadPgSettings(s))
        return false;
    host = s.host;
    port = s.port;
    return true;
}

QStringList Backends()
{
    QStringList b{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
        b << QStringLiteral("postgresql");
    return b;
}

void AddBackendRows()
{
    for (const QString &b : Backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Besides "sqlite" and "postgresql": "odbc-sqlite" (the SQLite ODBC driver
// "SQLite3" on a fresh file, whose path must hold no ";") and "odbc-postgresql" (psqlODBC "PostgreSQL
// Unicode" on the test server), both through the QODBC driver.
void BreakServer()
{
    AppState &a = App();
    Broken &b = BrokenState();
    // Saved on the first call only: a second call before HealServer() would otherwise store the
    // broken values as the ones to restore.
    if (!b.broken)
        b = {a.Db.sqliteFile, a.ServerAddress, true};
    if (a.Db.backend == QLatin1String("sqlite"))
        a.Db.sqliteFile = TestEnv::TempFolder();  // a folder is no database
    else
        a.ServerAddress = QStringLiteral("127.0.0.1:1");
}

void HealServer()
{
    Broken &b = BrokenState();
    if (!b.broken)
        return;
    App().Db.sqliteFile = b.sqliteFile;
    App().ServerAddress = b.serverAddress;
    b.broken = false;
}

bool UseBackend(const QString &backend)
{
    if (backend == QLatin1String("sqlite")) {
        UseFreshSqlite();
        return true;
    }
    if (backend == QLatin1String("postgresql"))
        return UseFreshPostgres();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return false;
    if (backend == QLatin1String("odbc-sqlite")) {
        // The file and its schema are made through the SQLite driver, and the fixture connection
        // stays on it. Only the program's own access then goes through ODBC, so the backend must
        // be set after this call, which sets it to "sqlite".
        UseFreshSqlite();
        App().Db.backend = QStringLiteral("odbc");
        App().Db.odbcConnectString = QStringLiteral("DRIVER={SQLite3};DATABASE=") + Fixture().sqliteFile;
        return true;
    }
    if (backend == QLatin1String("odbc-postgresql")) {
        if (!UseFreshPostgres())
            return false;
        PgSettings s;
        ReadPgSettings(s);
        App().Db.backend = QStringLiteral("odbc");
        // psqlODBC takes braces around the password only.
        App().Db.odbcConnectString =
            QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=") + s.host + QStringLiteral(";PORT=") +
            QString::number(s.port) + QStringLiteral(";DATABASE=") + PrivateDbName() +
            QStringLiteral(";UID=") + s.user + QStringLiteral(";PWD=") + OdbcBraced(s.password);
        return true;
    }
    return false;
}

bool Exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(FixtureDb());
    if (Prepare(q, sql, params))
        return true;
    qWarning("test statement failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

QList<QStringList> Rows(const QString &sql, const QVariantList &params)
{
    QList<QStringList> rows;
    QSqlQuery q(FixtureDb());
    if (!Prepare(q, sql, params)) {
        qWarning("test query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return rows;
    }
    const int fields = q.record().count();
    while (q.next()) {
        QStringList row;
        // An SQL NULL becomes a null QString, which compares equal to an empty one; isNull() on
        // the result tells that it was NULL.
        for (int i = 0; i < fields; ++i)
            row << (q.isNull(i) ? QString() : q.value(i).toString());
        rows << row;
    }
    return rows;
}

bool DamageSqliteFile(qint64 offset, qint64 length)
{
    ResetConnection();
    QSqlDatabase::database(FixtureName(), false).close();
    // Under a write-ahead log the latest pages live in the log, and a page
    // there hides its older copy in the file: everything goes into the file
    // first, so that the damage is to pages that are read.
    const QString wal = App().Db.sqliteFile + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0) {
        const QString name = QStringLiteral("qingbu_test_checkpoint");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(App().Db.sqliteFile);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (QFileInfo(wal).size() > 0) {
        qWarning("test database: the log of %s is still in use", qPrintable(App().Db.sqliteFile));
        return false;
    }
    QFile f(App().Db.sqliteFile);
    if (!f.open(QIODevice::ReadWrite) || f.size() <= offset + length)
        return false;
    f.seek(offset);
    return f.write(QByteArray(length, '\xA5')) == length;
}

// Returns an empty array when the file cannot be opened, which differs from the digest of an empty
// file.
QByteArray FileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool AddEntry(const QString &ledger, const QString &user, const QString &tm, const QString &id,
              const QString &item, const QVariant &qty, const QVariant &remark)
{
    return Exec(
        QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {ledger, user, tm, id, item, qty, remark});
}

bool MarkEntry(const QString &marker, const QString &ledger, const QString &id)
{
    return Exec(QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ?"), {marker, ledger, id});
}

}  // namespace TestDb
