// Many lightweight clients on one PostgreSQL: processes that use the gateway
// and the quick-entry rules without windows, as the program does on the
// bookkeeping screen. Needs QINGBU_TEST_PG.
//
//   bench_pool idle [CLIENTS] [ACTIVE]   direct to the server, idle connections
//                                        closed after 3 s: server connections
//                                        with 200 clients of which 20 save
//   bench_pool pgbouncer [CLIENTS] [POOL] through a PgBouncer in transaction
//                                        pooling mode with a pool of POOL
//   bench_pool failover [CLIENTS]        a primary with a synchronous standby;
//                                        the primary stops, the standby takes over
//
// Each client saves an entry with the automatic balance (probe, insert,
// balance) every 100 ms while active, logging one line per save. The parent
// samples the server's client connections and checks afterwards that every
// save a client was told about is stored exactly once.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "core/Schema.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "mainwin/QuickEntry.h"
#include "support/TestEnv.h"

namespace {

// Measures how many server connections many clients need and whether confirmed saves survive a
// pooler or a change of server. One executable plays both parts: the parent prepares a database,
// starts copies of itself as clients, and releases them together once they have reported ready.
// Settings reach the clients through the environment, commands through standard input, and results
// come back in one log file per client. After the clients end, the parent compares the remarks in
// those logs with the remarks stored on the server, which decides the exit code.
const QString kLedger = QStringLiteral("13900000000");

// Splits at semicolons and then at the first equals sign of each part, so a value may contain
// further equals signs but no semicolon. Keys are trimmed, values are kept as written. Parts
// without a key or an equals sign are dropped, and a repeated key keeps its last value.
QMap<QString, QString> Settings(const QString &text)
{
    QMap<QString, QString> out;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(part.left(eq).trimmed(), part.mid(eq + 1));
    }
    return out;
}

// The gateway's settings from "host=..;port=..;user=..;password=..;dbname=..";
// several hosts and ports as comma lists.
void Configure(const QString &text)
{
    const QMap<QString, QString> s = Settings(text);
    AppState &a = App();
    a.Db.backend = QStringLiteral("postgresql");
    const QStringList hosts = s.value(QStringLiteral("host")).split(QLatin1Char(','));
    const QStringList ports = s.value(QStringLiteral("port")).split(QLatin1Char(','));
    QStringList address;
    // Pairs hosts with ports by position; a host without a port of its own takes the first one.
    // Hosts "a,b" with port "5432" become "a:5432,b:5432".
    for (int i = 0; i < hosts.size(); ++i)
        address << hosts.at(i) + QLatin1Char(':') + ports.value(i, ports.value(0));
    a.ServerAddress = address.join(QLatin1Char(','));
    a.DatabaseName = s.value(QStringLiteral("dbname"));
    a.DbUserId = s.value(QStringLiteral("user"));
    a.DbPassword = s.value(QStringLiteral("password"));
}

// Runs an event loop for the given time instead of sleeping, so timers and other events of the
// client are still handled meanwhile.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One client: active ones save until the time is up, idle ones run one
// statement (their login) and then wait with the event loop running, as a
// program left open on the bookkeeping screen does.
int RunClient(const QStringList &args)
{
    // The positions match the argument list built in RunParent: 0 is the word "client", 1 the
    // mode, then number, active flag, seconds and log path.
    const int client = args.value(2).toInt();
    const bool active = args.value(3) == QLatin1String("1");
    const int seconds = args.value(4).toInt();
    const QString logPath = args.value(5);
    Configure(qEnvironmentVariable("POOL_DB"));
    bool ok = false;
    // ok stays false when the variable is unset, which leaves the program's own default in force.
    // A value of 0 is a valid setting and is passed on.
    const int idleMs = qEnvironmentVariableIntValue("POOL_IDLE_CLOSE_MS", &ok);
    if (ok)
        App().Db.idleCloseMs = idleMs;
    QFile log(logPath);
    // Leaving before "ready" is printed is noticed by the parent, whose wait also ends when the
    // process is no longer running.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    const QString user = QStringLiteral("客户%1").arg(client);
    (void)RunQuery(Sql::OperatorPassword, {kLedger, user});
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait for a word still held in this process.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char go[8];
    // Blocks until the parent writes "go", so the clock below starts at about the same moment in
    // each client. A closed input ends the client with code 3.
    if (!std::fgets(go, sizeof go, stdin))
        return 3;
    QElapsedTimer t;
    t.start();
    int seq = 0;
    while (t.elapsed() < seconds * 1000LL) {
        if (!active) {
            Wait(200);
            continue;
        }
        // The date comes from the server and the time of day from this machine. An empty date
        // skips the save below and is logged as a failure.
        const QString serverDate = ServerNow().left(10);
        // The remark identifies one attempt across all clients: client 3 at its attempt 12 writes
        // "c3-12". It must stay free of spaces, because the parent splits the log line at them.
        // Items repeat after seven attempts, so the balance is taken over a growing number of
        // entries.
        QuickEntry::Row row{
            kLedger,
            user,
            serverDate + QLatin1Char(' ') + QTime::currentTime().toString(QStringLiteral("HH:mm")),
            QString(),
            QStringLiteral("物品%1").arg(seq % 7),
            1,
            QStringLiteral("c%1-%2").arg(client).arg(seq)};
        // Starts after the server date has been fetched, so the logged time covers the save and
        // the balance but not that call.
        QElapsedTimer op;
        op.start();
        const QString r = serverDate.isEmpty()
                              ? QString()
                              : QuickEntry::Store(row, QuickEntry::IdPrefix(serverDate),
                                                  QuickEntry::HundredthsOfDay(QTime::currentTime()));
        const QString balance =
            r == QLatin1String("OK") ? RunQuery(Sql::ItemBalance, {kLedger, row.item}).value() : QString();
        Q_UNUSED(balance);
        // One line per attempt: remark, outcome, milliseconds. The parent reads the fields by
        // these positions.
        log.write(QStringLiteral("%1 %2 %3\n")
                      .arg(row.remark,
                           r == QLatin1String("OK") ? QStringLiteral("saved") : QStringLiteral("failed"))
                      .arg(op.elapsed())
                      .toUtf8());
        // Puts the line into the file at once, so confirmed saves remain on record even if the
        // process ends early.
        log.flush();
        // A failed attempt uses up its number too. If the server stored it although the client was
        // told otherwise, the next attempt has another remark and the two are not taken for one
        // entry stored twice.
        ++seq;
        Wait(100);
    }
    return 0;
}

// A connection of the parent's own to the server behind everything.
class Observer {
public:
    // Connects to the first host and port of a comma list. The connection is registered under the
    // object's own name, and the local handle is gone when the constructor ends, which the
    // destructor relies on.
    explicit Observer(const QString &settings)
    {
        const QMap<QString, QString> s = Settings(settings);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(s.value(QStringLiteral("host")).section(QLatin1Char(','), 0, 0));
        db.setPort(s.value(QStringLiteral("port")).section(QLatin1Char(','), 0, 0).toInt());
        db.setDatabaseName(s.value(QStringLiteral("dbname")));
        db.setUserName(s.value(QStringLiteral("user")));
        db.setPassword(s.value(QStringLiteral("password")));
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        db.open();
    }
    ~Observer()
    {
        // The temporary handle dies with this statement; Qt expects no handle to be in use when a
        // connection is removed.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Returns the values as text, NULL as an empty string. A failed query and a query without rows
    // both give an empty list.
    QList<QStringList> rows(const QString &sql, const QVariantList &params = {})
    {
        QList<QStringList> out;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            return out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r;
        }
        return out;
    }
    bool exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        return q.exec();
    }
    // Client connections to the benchmark database other than this one.
    int connections()
    {
        // Background processes of the server and this connection itself are left out. With a
        // pooler in front, the figure is the pooler's connections to the server, since the
        // observer connects directly. A failed query gives -1.
        const QList<QStringList> r =
            rows(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                "AND backend_type = 'client backend' AND pid <> pg_backend_pid()"));
        return r.isEmpty() ? -1 : r.first().value(0).toInt();
    }

private:
    // Numbers the connection names, because RunParent has two observers alive at once and Qt would
    // replace a connection registered under the same name.
    static inline int made_ = 0;
    const QString name_ = QStringLiteral("bench_pool_observer%1").arg(++made_);
};

// A database of the benchmark's own with the schema, on the server the
// settings name; the settings with its name.
QString PrepareDb(QString settings)
{
    const QString admin = QStringLiteral("bench_pool_admin");
    const QMap<QString, QString> s = Settings(settings);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(s.value(QStringLiteral("host")).section(QLatin1Char(','), 0, 0));
        db.setPort(s.value(QStringLiteral("port")).section(QLatin1Char(','), 0, 0).toInt());
        // The work starts from the "postgres" database, as PostgreSQL cannot drop the database a
        // session is connected to.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(s.value(QStringLiteral("user")));
        db.setPassword(s.value(QStringLiteral("password")));
        if (db.open()) {
            QSqlQuery q(db);
            // FORCE ends sessions left over from an earlier run, which would otherwise block the
            // drop. Below, template0 permits the UTF8 encoding whatever encoding template1 has.
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS qingbu_pool WITH (FORCE)"));
            ok = q.exec(QStringLiteral("CREATE DATABASE qingbu_pool TEMPLATE template0 ENCODING 'UTF8'"));
            // A new database name takes effect at the next open, hence the close and reopen. From
            // here on ok carries the first failure along and the remaining statements are skipped.
            db.setDatabaseName(QStringLiteral("qingbu_pool"));
            db.close();
            ok = ok && db.open();
            QFile f(TestEnv::SourceDir() + QStringLiteral("/sql/postgresql.sql"));
            ok = ok && f.open(QIODevice::ReadOnly);
            for (const QString &statement : SchemaStatements(QString::fromUtf8(f.readAll())))
                ok = ok && q.exec(statement);
        }
        db.close();
    }
    // Comes after the inner block so that the connection handle and the query are already
    // destroyed.
    QSqlDatabase::removeDatabase(admin);
    if (!ok)
        std::fputs("cannot create the benchmark database\n", stderr);
    // Just the database name changes. A list of several hosts and ports is kept, which the
    // failover clients need to reach the standby.
    settings.replace(QStringLiteral("dbname=") + s.value(QStringLiteral("dbname")),
                     QStringLiteral("dbname=qingbu_pool"));
    return settings;
}

QString Script(const QString &name)
{
    return TestEnv::SourceDir() + QStringLiteral("/scripts/") + name;
}

// Waits up to two minutes for the script and returns its trimmed output, from which main takes
// connection settings. A non-zero exit code is reported on stderr, and the output is returned all
// the same.
QString RunScript(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(Script(name), args);
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(name), qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Plan {
    QString mode;
    int clients = 0;
    // Clients numbered 1 to this value save; the others stay idle.
    int active = 0;
    int seconds = 0;
    QString clientDb;    // what the clients connect to
    QString observerDb;  // the server behind it
    // In milliseconds; a negative value leaves the clients' setting alone.
    int idleCloseMs = -1;
    bool failover = false;
    // Port of the primary; the standby listens on the next one.
    QString haPort;
};

// Returns 0 when each confirmed save is stored and no remark is stored twice, otherwise 1. Failed
// saves are printed but do not change the result.
int RunParent(const Plan &plan)
{
    Observer obs(plan.observerDb);
    // Remarks such as "c1-0" recur in each run, so the ledger has to be empty before the clients
    // start or old rows would be counted as double saves.
    obs.exec(QStringLiteral("DELETE FROM Zhang WHERE ZBID = ?"), {kLedger});
    obs.exec(QStringLiteral("DELETE FROM UsrLst WHERE ZBID = ?"), {kLedger});
    obs.exec(QStringLiteral("DELETE FROM ZbLst WHERE ZBid = ?"), {kLedger});
    obs.exec(QStringLiteral(
                 "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) VALUES (?, '连锁店', '物品', '存量', '')"),
             {kLedger});
    // The names must match those RunClient builds from its number.
    for (int c = 1; c <= plan.clients; ++c)
        obs.exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD) VALUES (?, ?, '')"),
                 {kLedger, QStringLiteral("客户%1").arg(c)});

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POOL_DB"), plan.clientDb);
    if (plan.idleCloseMs >= 0)
        env.insert(QStringLiteral("POOL_IDLE_CLOSE_MS"), QString::number(plan.idleCloseMs));
    // Owns the process objects. It is declared after the temporary folder and so destroyed before
    // it, which means the processes are gone when their log files are deleted.
    QObject owner;
    QList<QProcess *> procs;
    for (int c = 1; c <= plan.clients; ++c) {
        auto *p = new QProcess(&owner);
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("client"), plan.mode, QString::number(c),
                  c <= plan.active ? QStringLiteral("1") : QStringLiteral("0"), QString::number(plan.seconds),
                  dir.filePath(QStringLiteral("c%1.log").arg(c))});
        procs << p;
    }
    for (QProcess *p : procs) {
        QByteArray out;
        // Ends at "ready", when the client has stopped, or after 30 seconds without output, so one
        // broken client cannot hold up the run forever. The output is collected because the word
        // may arrive in pieces.
        while (!out.contains("ready") && p->state() != QProcess::NotRunning && p->waitForReadyRead(30000))
            out += p->readAllStandardOutput();
    }
    // Taken between "ready" and "go": the clients have run their login statement and none has
    // begun its timed part.
    const int afterLogin = obs.connections();
    for (QProcess *p : procs)
        p->write("go\n");
    // No event loop runs in the parent, so the queued "go" has to be pushed out by waiting for it.
    for (QProcess *p : procs)
        p->waitForBytesWritten(1000);
    QElapsedTimer wall;
    wall.start();
    int peak = 0, last = 0;
    QList<int> samples;
    bool failedOver = false;
    while (wall.elapsed() < plan.seconds * 1000LL) {
        QThread::msleep(500);
        // seconds * 400 is 40 % of the run in milliseconds: with 20 seconds the primary stops
        // after 8 seconds, leaving the rest for the clients to recover. The primary is stopped
        // before the standby is promoted, so the two do not accept writes side by side.
        if (plan.failover && !failedOver && wall.elapsed() > plan.seconds * 400LL) {
            RunScript(QStringLiteral("pg-ha-test-server"), {QStringLiteral("stop-primary"), plan.haPort});
            RunScript(QStringLiteral("pg-ha-test-server"), {QStringLiteral("promote"), plan.haPort});
            failedOver = true;
            continue;
        }
        // The observer is connected to the primary, which goes away during this mode, so no
        // connections are sampled.
        if (plan.failover)
            continue;
        last = obs.connections();
        samples << last;
        peak = std::max(peak, last);
    }
    // A client finishes the save it is in when its time runs out; the logs are read after this
    // wait.
    for (QProcess *p : procs)
        p->waitForFinished(60000);

    // What the clients were told against what the server holds.
    int saved = 0, failed = 0, ops = 0, clientsWithFailure = 0, maxFailuresInARow = 0;
    qint64 longest = 0;
    QStringList savedRemarks;
    for (int c = 1; c <= plan.clients; ++c) {
        QFile f(dir.filePath(QStringLiteral("c%1.log").arg(c)));
        f.open(QIODevice::ReadOnly);
        int inARow = 0, mine = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Skips the empty piece after the last line break.
            if (parts.size() < 3)
                continue;
            ++ops;
            longest = std::max(longest, parts.at(2).toLongLong());
            if (parts.at(1) == "saved") {
                ++saved;
                savedRemarks << QString::fromUtf8(parts.at(0));
                inARow = 0;
            } else {
                ++failed;
                ++mine;
                // Counts runs within one client: failed, failed, saved, failed gives three
                // failures and a longest run of two.
                maxFailuresInARow = std::max(maxFailuresInARow, ++inARow);
            }
        }
        clientsWithFailure += mine > 0;
    }
    QString afterDb = plan.observerDb;
    // After the switch the data is on the former standby, so 5442 in the settings becomes 5443.
    if (plan.failover)
        afterDb.replace(QStringLiteral("port=") + plan.haPort,
                        QStringLiteral("port=") + QString::number(plan.haPort.toInt() + 1));
    Observer after(afterDb);
    QHash<QString, int> stored;
    for (const QStringList &r : after.rows(QStringLiteral("SELECT BZ FROM Zhang WHERE ZBID = ?"), {kLedger}))
        stored[r.value(0)]++;
    // A confirmed remark without a row is missing. The check for double rows covers each stored
    // remark, including those whose client was told the save had failed.
    int missing = 0, twice = 0;
    for (const QString &bz : savedRemarks)
        if (stored.value(bz) == 0)
            ++missing;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value() > 1)
            ++twice;
    // Sorted for the median, which is the element at half the size: index 20 of 40 samples. The
    // count at the end was kept in last beforehand.
    std::sort(samples.begin(), samples.end());
    std::printf("%s: %d clients (%d active), %d s\n", qPrintable(plan.mode), plan.clients, plan.active,
                plan.seconds);
    if (!plan.failover)
        std::printf("  server client connections: after login %d, peak %d, median %d, at the end %d\n",
                    afterLogin, peak, samples.isEmpty() ? 0 : samples.at(samples.size() / 2), last);
    std::printf(
        "  saves: %d, confirmed %d, failed %d (clients with a failure %d, most in a row %d), longest %lld "
        "ms\n",
        ops, saved, failed, clientsWithFailure, maxFailuresInARow, longest);
    // The last figure counts different remarks, so one stored twice adds one to it.
    std::printf("  confirmed but missing: %d, stored twice: %d, rows stored: %lld\n", missing, twice,
                qlonglong(stored.size()));
    return missing == 0 && twice == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Checked first, since the parent starts this same executable with "client" as its first
    // argument.
    if (args.value(0) == QLatin1String("client"))
        return RunClient(args);
    const QString pg = qEnvironmentVariable("QINGBU_TEST_PG");
    if (pg.isEmpty()) {
        std::puts("QINGBU_TEST_PG is not set: nothing measured");
        return 0;
    }
    Plan plan;
    plan.mode = args.value(0, QStringLiteral("idle"));
    const QMap<QString, QString> s = Settings(pg);
    const QString pgPort = s.value(QStringLiteral("port"));
    if (plan.mode == QLatin1String("idle")) {
        plan.clients = args.value(1, QStringLiteral("200")).toInt();
        plan.active = args.value(2, QStringLiteral("20")).toInt();
        plan.seconds = 20;
        // Far shorter than the 20 second run, so the samples also cover the time after idle
        // connections have been closed.
        plan.idleCloseMs = 3000;
        plan.observerDb = PrepareDb(pg);
        plan.clientDb = plan.observerDb;
        return RunParent(plan);
    }
    if (plan.mode == QLatin1String("pgbouncer")) {
        plan.clients = args.value(1, QStringLiteral("50")).toInt();
        plan.active = plan.clients;
        plan.seconds = 20;
        // The database is created directly on the server, and the observer stays on that address
        // while the clients go through the pooler.
        plan.observerDb = PrepareDb(pg);
        const QString port = QString::number(pgPort.toInt() + 1);
        const QString pool = args.value(2, QStringLiteral("4"));
        const QString out =
            RunScript(QStringLiteral("pgbouncer-test-server"), {QStringLiteral("start"), pgPort, port, pool});
        // section drops the text up to the first equals sign and keeps the settings after it:
        // "X=host=h;port=1" gives "host=h;port=1". The database name is then changed to the one
        // PrepareDb created.
        plan.clientDb =
            out.section(QLatin1Char('='), 1)
                .replace(QStringLiteral("dbname=qingbu_test"), QStringLiteral("dbname=qingbu_pool"));
        // The result is kept in a variable so that the pooler is stopped before returning,
        // whatever the outcome.
        const int rc = RunParent(plan);
        RunScript(QStringLiteral("pgbouncer-test-server"), {QStringLiteral("stop"), pgPort, port});
        return rc;
    }
    if (plan.mode == QLatin1String("failover")) {
        plan.clients = args.value(1, QStringLiteral("20")).toInt();
        plan.active = plan.clients;
        plan.seconds = 20;
        plan.failover = true;
        // The pair uses this port and the next: a test server on 5432 gives 5442 and 5443.
        plan.haPort = QString::number(pgPort.toInt() + 10);
        const QString out =
            RunScript(QStringLiteral("pg-ha-test-server"), {QStringLiteral("start"), plan.haPort});
        // The database on the primary; the standby receives it.
        plan.clientDb = PrepareDb(out.section(QLatin1Char('='), 1));
        plan.observerDb = plan.clientDb;
        // Cuts the observer's settings down to the primary, while the clients keep both addresses
        // and can move to the standby.
        plan.observerDb.replace(QStringLiteral("host=127.0.0.1,127.0.0.1"), QStringLiteral("host=127.0.0.1"));
        plan.observerDb.replace(QStringLiteral("port=") + plan.haPort + QLatin1Char(',') +
                                    QString::number(plan.haPort.toInt() + 1),
                                QStringLiteral("port=") + plan.haPort);
        const int rc = RunParent(plan);
        RunScript(QStringLiteral("pg-ha-test-server"), {QStringLiteral("stop"), plan.haPort});
        return rc;
    }
    std::puts("usage: bench_pool idle|pgbouncer|failover [CLIENTS] [ACTIVE|POOL]");
    return 2;
}
