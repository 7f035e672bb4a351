// Many clients on one ledger at once: client processes (load_client) drive the
// program's own windows against one PostgreSQL ledger and one SQLite file,
// once with the server stopped and started again in the middle; afterwards the
// database is checked against what every client was told. Also the export to
// a file that cannot be written, from the journal window.

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <cmath>
#include <optional>
#include <thread>

#include <libpq-fe.h>
#include <QScopeGuard>
#include <QStandardPaths>
#include <atomic>

#include "LoadLog.h"
#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "grid/GridList.h"
#include "journal/JournalFixture.h"
#include "journal/MxLst.h"
#include "mainwin/QuickEntry.h"
#include "platform/Ui.h"
#include "support/FaultProxy.h"
#include "support/TestEnv.h"

namespace {

// A cluster of its own, 28 ports above the suite's server, so that two test
// trees on one machine do not share it.
int LoadPgPort()
{
    // An unset, non-numeric or non-positive value falls back to the fixed port; with
    // QINGBU_TEST_PG_PORT=55500 the cluster listens on 55528.
    bool ok = false;
    const int base = qEnvironmentVariableIntValue("QINGBU_TEST_PG_PORT", &ok);
    return ok && base > 0 ? base + 28 : 55460;
}
// The two PgBouncer tests take kPgPort + 1 and kPgPort + 2, so those ports have to be free as
// well.
const int kPgPort = LoadPgPort();
// CheckRun compares the messages in the clients' logs with these texts exactly, and reports any
// other text as a fault. A change of wording in the program has to be repeated here.
const QString kRetry = QStringLiteral("连接服务器失败，请重试！");
const QString kReadFailed = QStringLiteral("连接服务器失败！");
const QString kNothing = QStringLiteral("没有符合条件的数据！");
const QString kConfirm = QStringLiteral("真的要删除这条记录吗？");
const QString kGone =
    QStringLiteral("您要修改的记录已经被删除！\r\r请返回物品流水账重新【统计】再进行修改！");

// Runs scripts/pg-test-server for the cluster of this test; its output.
QString PgServer(const QString &command, bool *ok = nullptr)
{
    // The script gets the command and the port as arguments. Its standard output is returned even
    // when it failed, so a caller that depends on success has to pass `ok`.
    QProcess p;
    p.start(TestEnv::SourceDir() + QStringLiteral("/scripts/pg-test-server"),
            {command, QString::number(kPgPort)});
    // waitForFinished() is also false when the script could not be started, so a missing script
    // ends up as *ok = false like a failed one.
    const bool done = p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    if (!done)
        qWarning("pg-test-server %s: %s", qPrintable(command), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A connection of the test's own for setting up a ledger and for the checks;
// opened afresh each time, so a server restart does not matter.
class CheckDb {
public:
    // Picks the backend from the application's current settings, so the test database has to be
    // chosen first. All instances share one connection name: two must not exist at the same time,
    // and a block that opens one has to end before CheckRun opens its own.
    CheckDb()
    {
        const AppState &a = App();
        QSqlDatabase db;
        if (a.Db.backend == QLatin1String("sqlite")) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db.setDatabaseName(a.Db.sqliteFile);
            // The clients may still be holding the file; SQLite then retries for up to five
            // seconds before it reports the database as locked.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            const HostPort hp = SplitHostPort(a.ServerAddress);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
            db.setHostName(hp.host);
            db.setPort(hp.port);
            db.setDatabaseName(a.DatabaseName);
            db.setUserName(a.DbUserId);
            db.setPassword(a.DbPassword);
        }
        // A failed open is only a warning here. The statements that follow then fail on their own:
        // exec() returns false and rows() an empty list.
        if (!db.open())
            qWarning("check connection: %s", qPrintable(db.lastError().text()));
    }
    ~CheckDb()
    {
        // `false` keeps database() from opening the connection again just to close it. The handle
        // is a temporary that is gone at the end of this statement, as removeDatabase() wants no
        // handle left in use.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString &sql, const QVariantList &params = {})
    {
        // Values are bound by position, so `params` must be in the order of the question marks in
        // `sql`.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (q.exec())
            return true;
        qWarning("check statement: %s", qPrintable(q.lastError().text()));
        return false;
    }
    // Returns every column as text, NULL as an empty string. A failed query gives an empty list
    // just as a query without rows does; the warning in the log is what tells them apart.
    QList<QStringList> rows(const QString &sql, const QVariantList &params = {})
    {
        QList<QStringList> out;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec()) {
            qWarning("check query: %s", qPrintable(q.lastError().text()));
            return out;
        }
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r;
        }
        return out;
    }

private:
    const QString name_ = QStringLiteral("load_check");
};

QString OperatorName(int client)
{
    // The same name serves as the login, as the expected USR of a client's rows and as the head of
    // the marker its deletions leave, e.g. 操作员3 for client 3. CheckRun relies on all three
    // agreeing.
    return QStringLiteral("操作员%1").arg(client);
}

// One ledger with an operator per client (no password, every right).
void CreateLedger(const QString &ledger, int clients)
{
    // The UsrLst rows below carry this ledger's id and an empty PWD. Operators are numbered from
    // 1, as RunClients numbers its processes.
    CheckDb db;
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, "
                               "Msg, Cmd, GongGao) VALUES (?, ?, '物品', '存量', '自已注册', '', '', '', '', "
                               "'您好！', '', '')"),
                {ledger, QStringLiteral("负载账本")}));
    for (int c = 1; c <= clients; ++c)
        QVERIFY(db.exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD) VALUES (?, ?, '')"),
                        {ledger, OperatorName(c)}));
}

// The clients' database settings; `port` other than 0 sends them to another
// port of the same host (a connection pooler in front of the server).
QString DbSettingsText(int port = 0, const QString &tlsCa = QString())
{
    const AppState &a = App();
    // With SQLite there is no server to go through, so `port` and `tlsCa` have no effect.
    if (a.Db.backend == QLatin1String("sqlite"))
        return QStringLiteral("backend=sqlite;file=") + a.Db.sqliteFile;
    const HostPort hp = SplitHostPort(a.ServerAddress);
    // One arg() call with all five strings replaces the places in a single pass, so a password
    // that happens to contain "%5" is not filled in again.
    QString text = QStringLiteral("backend=postgresql;host=%1;port=%2;user=%3;password=%4;dbname=%5")
                       .arg(hp.host, QString::number(port > 0 ? port : hp.port), a.DbUserId, a.DbPassword,
                            a.DatabaseName);
    // Without an authority no TLS setting is written at all; a caller that wants the certificate
    // checked must make sure the path is not empty.
    if (!tlsCa.isEmpty())
        text += QStringLiteral(";tls=verify-full;tls_ca=") + tlsCa;
    return text;
}

// The tests fill this by position, so the order of the fields is part of its use: {ledger, 8, 300,
// 4, false, 0, true} means 8 clients, 300 operations each, seed 4, no restart, no other port, and
// lost answers.
struct RunPlan {
    QString ledger;
    int clients = 0;
    int ops = 0;
    // Client c gets seed * 100 + c. Runs with different seeds therefore share no client seed as
    // long as there are fewer than 100 clients.
    unsigned seed = 0;
    bool restartServer = false;
    // 0 means straight to the server. When loseAnswers is set, the relay's port is used and this
    // one is not.
    int viaPort = 0;  // the clients connect here instead of to the server
    // Answers to writes are lost now and then during the run (a relay in
    // front of the server drops them after the server applied the write).
    bool loseAnswers = false;
    QString viaCa;  // viaPort is spoken to under TLS, its certificate checked against this authority
};

// The caller sets `folder` before RunClients; RunClients fills in the rest and CheckRun reads it.
struct RunResult {
    QString folder;
    QList<QList<LoadLog::Op>> logs;  // per client, index 0 = client 1
    // Filled in step with upAt: entry i of both lists belongs to the same interruption. The times
    // are milliseconds since the epoch, so they can be compared with the startMs the clients log.
    QList<qint64> downAtMs;          // server stopped
    QList<qint64> upAt;              // server accepting again
    // Overwritten at each start, so it holds the last one. CheckRun counts only what began after
    // it as saved after the restart.
    qint64 upAtMs = 0;               // ... the last time
    qint64 wallMs = 0;
    int answersLost = 0;  // writes whose answer the relay dropped
};

// Counts line ends, so a line a client is still writing does not count yet. A log that cannot be
// opened, perhaps because its client has not created it, counts as 0.
int LogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

// Starts the clients, lets them go at once, optionally stops and starts the
// server once a quarter of the work is done, and waits for all of them.
void RunClients(const RunPlan &plan, RunResult &r)
{
    // Runs in phases: start all processes, wait until each has said "ready", send "go" to all,
    // disturb the server or its answers if planned, then wait for the ends and read the logs. A
    // failed QVERIFY leaves just this function, which is why runAndCheck asks currentTestFailed()
    // afterwards.
    QDir().mkpath(r.folder);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/load_client");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    std::optional<FaultProxy> relay;
    if (plan.loseAnswers) {
        // The relay forwards to the real server address. It lives in this function, so it stays up
        // until the clients have ended and their logs are read.
        const HostPort hp = SplitHostPort(App().ServerAddress);
        relay.emplace(hp.host, hp.port);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The relay reads the statements it cuts the answers of: in the clear,
    // even where the server offers TLS.
    env.insert(QStringLiteral("LOAD_DB"), DbSettingsText(relay ? relay->port() : plan.viaPort, plan.viaCa) +
                                              (relay ? QStringLiteral(";tls=off") : QString()));
    // LOAD_DB now points at viaPort, so the server's own port has to be handed over separately.
    if (plan.viaPort > 0)
        env.insert(QStringLiteral("LOAD_READER_PORT"),
                   QString::number(SplitHostPort(App().ServerAddress).port));
    // The clients open the program's windows; the offscreen platform lets them do so on a machine
    // without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QList<QProcess *> procs;
    // Parent of all the processes. On an early return through a failed QVERIFY it deletes them,
    // and the QProcess destructor kills a client that is still running, so none outlives the test.
    QObject owner;
    QStringList logPaths;
    for (int c = 1; c <= plan.clients; ++c) {
        auto *p = new QProcess(&owner);
        p->setProcessEnvironment(env);
        // Each client's error output is kept beside its log, where it can be read after a failed
        // run.
        p->setStandardErrorFile(r.folder + QStringLiteral("/client%1.err").arg(c));
        const QString logPath = r.folder + QStringLiteral("/client%1.log").arg(c);
        logPaths << logPath;
        // A client's random sequence depends on the plan's seed and its number alone: seed 2 and
        // client 3 give 203.
        QStringList args{QStringLiteral("--client"),      QString::number(c),
                         QStringLiteral("--ops"),         QString::number(plan.ops),
                         QStringLiteral("--seed"),        QString::number(plan.seed * 100 + unsigned(c)),
                         QStringLiteral("--ledger"),      plan.ledger,
                         QStringLiteral("--ledger-name"), QStringLiteral("负载账本"),
                         QStringLiteral("--operator"),    OperatorName(c),
                         QStringLiteral("--log"),         logPath};
        // Half of the clients, those with even numbers, run with this switch, so both settings
        // work on the same ledger in one run.
        if (c % 2 == 0)
            args << QStringLiteral("--auto-balance");
        p->start(program, args);
        procs << p;
    }
    // The clients already start side by side; this only collects their answers in turn. The 30
    // seconds are counted afresh for each one.
    for (QProcess *p : procs) {
        QVERIFY(p->waitForStarted(10000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // "ready" may arrive in pieces, so the output is gathered and searched as a whole. The
        // state is checked too, so a client that died at login fails the test at once instead of
        // after 30 seconds.
        while (!out.contains("ready") && t.elapsed() < 30000 && p->state() == QProcess::Running) {
            p->waitForReadyRead(200);
            out += p->readAllStandardOutput();
        }
        QVERIFY2(out.contains("ready"), "a client did not log in");
    }
    // Started after the last login, so the reported time covers the work and not the start of the
    // processes.
    QElapsedTimer wall;
    wall.start();
    for (QProcess *p : procs)
        p->write("go\n");
    // write() only fills a buffer, and no event loop runs here to send it. Without this wait the
    // clients might not get their "go".
    for (QProcess *p : procs)
        p->waitForBytesWritten(1000);

    if (plan.restartServer) {
        // Twice: stopped for two seconds once a quarter of the work is done,
        // and a plain restart at three fifths.
        const int total = plan.clients * plan.ops;
        // The numbers are twentieths of the work: 5/20 is the quarter, 12/20 the three fifths.
        // With 8 clients of 500 operations, 4000 in all, the server goes down at 1000 and again at
        // 2400 log lines.
        for (const int fifths : {5, 12}) {
            // Progress is read from the logs while the clients write them. After 60 seconds of run
            // time the wait is given up and the server is stopped all the same.
            while (wall.elapsed() < 60000) {
                int done = 0;
                for (const QString &path : logPaths)
                    done += LogLines(path);
                if (done * 20 >= total * fifths)
                    break;
                QThread::msleep(20);
            }
            // Taken before the command runs, so the recorded span covers the whole interruption.
            r.downAtMs << QDateTime::currentMSecsSinceEpoch();
            bool ok = false;
            if (fifths == 5) {
                PgServer(QStringLiteral("stop"), &ok);
                QVERIFY(ok);
                QThread::msleep(2000);
                PgServer(QStringLiteral("start"), &ok);
            } else {
                PgServer(QStringLiteral("restart"), &ok);
            }
            QVERIFY(ok);
            // The script has returned by now, so an operation that begins later than this finds a
            // started server.
            r.upAtMs = QDateTime::currentMSecsSinceEpoch();
            r.upAt << r.upAtMs;
        }
    }
    if (relay) {
        // One lost answer at a time, to an insert or a correction (one
        // statement on PostgreSQL), until the clients are done.
        const QByteArray targets[2] = {"INSERT INTO Zhang", "WITH m AS (UPDATE Zhang"};
        // True while at least one client has not ended; evaluated again on each round of the loop
        // below.
        auto running = [&] {
            for (QProcess *p : procs)
                if (p->state() != QProcess::NotRunning)
                    return true;
            return false;
        };
        int armed = 0;
        while (running() && wall.elapsed() < 150000) {
            // Arms the next cut only after the last one has happened. `armed` even means an
            // insert, odd a correction, so the two take turns; a cut still waiting at the end of
            // the run is not counted in cutsDone().
            if (relay->cutsDone() == armed) {
                relay->cutAfterReplyTo(targets[armed % 2]);
                ++armed;
            }
            // Without an event loop a QProcess notices the end of its child only inside a wait
            // call. The zero timeout refreshes state() without blocking; otherwise running() would
            // stay true until the time limit.
            for (QProcess *p : procs)
                p->waitForFinished(0);
            QThread::msleep(150);
        }
        r.answersLost = relay->cutsDone();
    }
    for (int i = 0; i < procs.size(); ++i) {
        QProcess *p = procs.at(i);
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended.
        QVERIFY2(p->state() == QProcess::NotRunning || p->waitForFinished(150000),
                 "a client did not finish in time");
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 qPrintable(QStringLiteral("client %1 ended with %2").arg(i + 1).arg(p->exitCode())));
    }
    r.wallMs = wall.elapsed();
    for (const QString &path : logPaths) {
        // A log with an unreadable line, or with fewer or more operations than planned, stops the
        // run here. CheckRun can therefore take the logs as the full account of what the clients
        // were told.
        int bad = 0;
        r.logs << LoadLog::Read(path, &bad);
        QCOMPARE(bad, 0);
        QCOMPARE(int(r.logs.last().size()), plan.ops);
    }
}

// `sl` stands after `bz`, unlike in the SELECT of CheckRun, where SL comes before BZ. The
// initialiser there takes column 6 before column 5 for that reason.
struct Row {
    QString zbid, usr, tm, id, item, bz;
    double sl = 0;
};

// An absolute tolerance for amounts that were summed up as doubles: 0.1 + 0.2 and 0.3 count as
// equal, 1.00 and 1.01 do not.
bool Near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// Everything the database must show after a run, given what the clients were
// told. Returns the list of faults found (empty when none) and fills figures.
QStringList CheckRun(const RunPlan &plan, const RunResult &r, QString &figures)
{
    // Works in one direction: read all rows of the ledger, sort what the clients logged into
    // confirmed and unconfirmed, compare the two entry by entry, then compare the balances. Faults
    // are collected instead of ending the test, so one run shows all of them.
    QStringList faults;
    CheckDb db;
    QList<Row> rows;
    // A removed entry is not deleted but has its ZBID replaced by "head#ledger#time". The first
    // condition finds the live rows, the LIKE pattern the removed ones.
    for (const QStringList &x :
         db.rows(QStringLiteral(
                     "SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? OR ZBID LIKE ?"),
                 {plan.ledger, QString(QStringLiteral("%#") + plan.ledger + QStringLiteral("#%"))}))
        rows << Row{x.at(0), x.at(1), x.at(2), x.at(3), x.at(4), x.at(6), x.at(5).toDouble()};
    auto live = [&](const Row &row) { return row.zbid == plan.ledger; };
    // The remark is what ties a logged operation to its row, because the log holds no id. It has
    // to be unique across all clients for this to work; a repeated one is reported below.
    QHash<QString, QList<int>> byRemark;
    QHash<QString, QList<int>> byId;
    for (int i = 0; i < rows.size(); ++i) {
        byRemark[rows.at(i).bz] << i;
        byId[rows.at(i).id] << i;
    }

    // What the clients were told.
    struct Written {
        LoadLog::Op op;
        int client;
    };
    QHash<QString, Written> saved;  // remark -> the write the program confirmed
    QSet<QString> unconfirmed;      // remarks of writes it did not confirm
    QList<Written> removals;        // confirmed corrections and deletions
    QSet<QString> gone;             // targets a client found gone
    QHash<QString, int> kinds, outcomes;
    int retries = 0, opsWithFailure = 0, nothingShown = 0;
    // The texts a client may meet in a run, among them the question before a deletion. Anything
    // else is a fault whatever the outcome of the operation.
    const QSet<QString> allowed{kRetry, kReadFailed, kNothing, kConfirm, kGone};
    for (int c = 0; c < r.logs.size(); ++c) {
        for (const LoadLog::Op &op : r.logs.at(c)) {
            kinds[op.kind]++;
            outcomes[op.kind + QLatin1Char(' ') + op.outcome]++;
            // Set once per operation, so an operation that showed the failure text three times
            // still counts as one in opsWithFailure.
            bool failure = false;
            for (const QString &m : op.messages) {
                if (!allowed.contains(m))
                    faults << QStringLiteral("client %1 op %2: message %3").arg(c + 1).arg(op.seq).arg(m);
                if (m == kRetry || m == kReadFailed)
                    failure = true;
                if (m == kNothing)
                    ++nothingShown;
            }
            // The first attempt is no retry: 3 attempts give 2, and a logged 0 gives 0 instead of
            // -1.
            retries += std::max(0, op.attempts - 1);
            if (failure)
                ++opsWithFailure;
            // A deletion stores no entry of its own, so it must not be looked up as a write even
            // if its log line has a remark.
            const bool writes = op.kind != QLatin1String("delete") && !op.remark.isEmpty();
            if (op.outcome == QLatin1String("saved")) {
                if (writes) {
                    if (saved.contains(op.remark))
                        faults << QStringLiteral("remark %1 written twice").arg(op.remark);
                    saved.insert(op.remark, {op, c + 1});
                }
                // A correction has both a remark and a target. It is entered as a write and as a
                // removal, and both halves are checked.
                if (!op.target.isEmpty())
                    removals << Written{op, c + 1};
            } else {
                // A correction that found its entry gone comes here as well. Its replacement
                // counts as unconfirmed, so if it was stored after all this shows below.
                if (writes)
                    unconfirmed << op.remark;
                if (op.outcome == QLatin1String("gone"))
                    gone << op.target;
            }
        }
    }

    // Every confirmed write exists exactly once, with what was typed.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        // The lookup covers live and removed rows alike, so an entry that was saved and later
        // deleted still has to be found once. 0 means it was lost, 2 that it was stored twice.
        const QList<int> found = byRemark.value(it.key());
        if (found.size() != 1) {
            QStringList where;
            for (const int i : found)
                where << rows.at(i).zbid + QLatin1Char('/') + rows.at(i).id + QLatin1Char('@') +
                             rows.at(i).tm;
            faults << QStringLiteral("saved entry %1 found %2 times: %3")
                          .arg(it.key())
                          .arg(found.size())
                          .arg(where.join(QStringLiteral(", ")));
            continue;
        }
        const Row &row = rows.at(found.first());
        if (row.item != it->op.item || !Near(row.sl, it->op.amount) || row.usr != OperatorName(it->client))
            faults << QStringLiteral("saved entry %1 stored as %2 %3 by %4")
                          .arg(it.key(), row.item)
                          .arg(row.sl)
                          .arg(row.usr);
    }
    // A write the program called failed is not there, or (the server went
    // away between storing and answering) there once.
    int storedUnconfirmed = 0;
    // Two rows for one unconfirmed remark are a fault in any run; a single one is only added up
    // here and judged afterwards.
    for (const QString &bz : unconfirmed) {
        const int n = int(byRemark.value(bz).size());
        if (n > 1)
            faults << QStringLiteral("unconfirmed entry %1 stored %2 times").arg(bz).arg(n);
        storedUnconfirmed += n;
    }
    // Lost answers are no excuse: in that run too, a write that reached the ledger must not have
    // been reported as failed. Only a stopped server is accepted as a reason.
    if (storedUnconfirmed > 0 && !plan.restartServer)
        faults << QStringLiteral("%1 writes reported failed were stored").arg(storedUnconfirmed);

    // Confirmed removals: the old row is marked; a correction's marker names
    // its own replacement, so the pair was done as one.
    QSet<QString> removedRemarks;
    // For the figures. A late correction is also a fault, because it would turn one entry into
    // two; a late deletion is not.
    int lateRemovals = 0;
    for (const Written &w : removals) {
        const QList<int> found = byRemark.value(w.op.target);
        if (found.size() != 1) {
            faults << QStringLiteral("target %1 of %2 found %3 times")
                          .arg(w.op.target, w.op.kind)
                          .arg(found.size());
            continue;
        }
        const Row &old = rows.at(found.first());
        if (live(old)) {
            faults << QStringLiteral("%1 of %2 confirmed, but it is live").arg(w.op.kind, w.op.target);
            continue;
        }
        // A set, because two clients may both have been told that they deleted the same entry; its
        // amount must be taken off the balance once.
        removedRemarks << w.op.target;
        // The head of the marker tells who removed the entry: the replacement's id after a
        // correction, the operator's name after a deletion. If another client's head stands there,
        // this client came second.
        if (w.op.kind == QLatin1String("correct")) {
            // If the replacement is not found exactly once, replId stays empty and the prefix is a
            // bare "#". A marker with a head does not begin with that, so the correction is
            // reported.
            const QList<int> repl = byRemark.value(w.op.remark);
            const QString replId = repl.size() == 1 ? rows.at(repl.first()).id : QString();
            if (!old.zbid.startsWith(replId + QLatin1Char('#'))) {
                ++lateRemovals;
                faults << QStringLiteral(
                              "correction %1 of %2 (client %3) inserted a replacement for an entry "
                              "already removed (%4)")
                              .arg(w.op.remark, w.op.target)
                              .arg(w.client)
                              .arg(old.zbid);
            }
        } else if (!old.zbid.startsWith(OperatorName(w.client) + QLatin1Char('#'))) {
            // Deleting what another client removed first changes nothing.
            ++lateRemovals;
        }
    }
    // A target found gone is indeed not live.
    for (const QString &t : gone)
        for (int i : byRemark.value(t))
            if (live(rows.at(i)))
                faults << QStringLiteral("%1 was reported gone but is live").arg(t);

    // No two live rows share an id; ids, times and markers have their forms.
    QSet<QString> operators;
    for (int c = 1; c <= plan.clients; ++c)
        operators << OperatorName(c);
    // One capital letter and eleven digits, as in K05020000001.
    static const QRegularExpression idForm(QStringLiteral("^[A-Z]\\d{11}$"));
    static const QRegularExpression tmForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
    // The ledger id is escaped so that it is matched literally. From "操作员3#13900000001#2024-05-01
    // 12:00" the first group takes 操作员3.
    const QRegularExpression markerForm(QStringLiteral("^(.+)#") + QRegularExpression::escape(plan.ledger) +
                                        QStringLiteral("#(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2})$"));
    QHash<QString, int> liveIds;
    int markers = 0;
    for (const Row &row : rows) {
        if (!idForm.match(row.id).hasMatch())
            faults << QStringLiteral("id %1 has no id form").arg(row.id);
        if (!tmForm.match(row.tm).hasMatch())
            faults << QStringLiteral("time %1 of %2 has no time form").arg(row.tm, row.id);
        if (live(row)) {
            // Comparing with exactly 2 reports a shared id once, even if three or more live rows
            // have it.
            if (++liveIds[row.id] == 2)
                faults << QStringLiteral("two live rows share the id %1").arg(row.id);
            continue;
        }
        ++markers;
        const QRegularExpressionMatch m = markerForm.match(row.zbid);
        if (!m.hasMatch()) {
            faults << QStringLiteral("marker %1 has no marker form").arg(row.zbid);
            continue;
        }
        // An operator's name means a deletion, and nothing more needs to be there. Any other head
        // must be the id of a replacement.
        const QString head = m.captured(1);
        if (operators.contains(head))
            continue;
        // A correction marker names a replacement that was stored.
        bool replaced = false;
        // The replacement may have been corrected or deleted itself in the meantime, so a row that
        // now carries a marker counts just as a live one does.
        for (int i : byId.value(head))
            if (rows.at(i).zbid == plan.ledger || rows.at(i).zbid.contains(QLatin1Char('#')))
                replaced = true;
        if (!idForm.match(head).hasMatch() || !replaced)
            faults << QStringLiteral("marker %1 names neither an operator nor a stored replacement")
                          .arg(row.zbid);
    }

    // Each item's balance: the confirmed amounts minus the confirmed
    // removals. Only after a restart may the server hold what the program
    // could not confirm: writes stored after all, and removals done after
    // all; those are taken from the rows themselves.
    QHash<QString, double> expected, actual;
    // A correction adds its new amount here and loses the old one further down. Saved entries of
    // 10 and 5, the 5 then corrected to 7, give 10 + 5 + 7 - 5 = 17.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        expected[it->op.item] += it->op.amount;
    for (const QString &bz : unconfirmed)
        for (int i : byRemark.value(bz))
            expected[rows.at(i).item] += rows.at(i).sl;
    // Only targets found exactly once got into removedRemarks, so first() has a row to return.
    for (const QString &t : removedRemarks) {
        const Row &old = rows.at(byRemark.value(t).first());
        expected[old.item] -= old.sl;
    }
    // Looks for rows that carry a marker though no client was told of the removal. Live rows and
    // those already subtracted above are passed over, so no amount is taken off twice.
    QStringList written = saved.keys();
    for (const QString &bz : unconfirmed)
        written << bz;
    for (const QString &bz : written) {
        const QList<int> found = byRemark.value(bz);
        if (found.size() != 1 || live(rows.at(found.first())) || removedRemarks.contains(bz))
            continue;
        // Subtracted in every case, so that the balance check does not report the same cause
        // again; whether it is a fault depends on the restart.
        expected[rows.at(found.first()).item] -= rows.at(found.first()).sl;
        if (!plan.restartServer)
            faults << QStringLiteral("%1 removed though no removal was confirmed").arg(bz);
    }
    // Only live rows have the bare ledger id as ZBID, so the sum leaves out everything removed.
    for (const QStringList &x : db.rows(
             QStringLiteral("SELECT ITEM, SUM(SL) FROM Zhang WHERE ZBID = ? GROUP BY ITEM"), {plan.ledger}))
        actual[x.at(0)] = x.at(1).toDouble();
    // The items of both sides. An item missing on one side reads as 0 there, so an unexpected item
    // is noticed as well as a vanished one.
    QSet<QString> items;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        items << it.key();
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        items << it.key();
    for (const QString &item : items)
        if (!Near(expected.value(item), actual.value(item)))
            faults << QStringLiteral("balance of %1: %2 expected, %3 in the ledger")
                          .arg(item)
                          .arg(expected.value(item))
                          .arg(actual.value(item));

    // After a restart every client saved again without being restarted.
    int afterRestart = 0;
    if (plan.restartServer) {
        for (int c = 0; c < r.logs.size(); ++c) {
            int n = 0;
            for (const LoadLog::Op &op : r.logs.at(c))
                if (op.startMs > r.upAtMs && op.outcome == QLatin1String("saved"))
                    ++n;
            if (n == 0)
                faults << QStringLiteral("client %1 saved nothing after the restart").arg(c + 1);
            afterRestart += n;
        }
        // A restart that no client noticed would have tested nothing, so a run without any failure
        // text is itself a fault.
        if (opsWithFailure == 0)
            faults << QStringLiteral("no client noticed the server going away");
    }
    // Without a fault nobody is told to try again: clients racing for the
    // same ids part ways by themselves.
    if (!plan.restartServer && !plan.loseAnswers && opsWithFailure > 0)
        faults << QStringLiteral("%1 operations saw a failure with no fault injected").arg(opsWithFailure);
    // Likewise, without a single lost answer the run would show nothing about how they are
    // handled.
    if (plan.loseAnswers && r.answersLost == 0)
        faults << QStringLiteral("no answer was lost");

    // Each arg() fills the lowest number still open, so the calls below have to stay in the order
    // %1 to %15.
    figures = QStringLiteral(
                  "%1 clients x %2 ops = %3 ops in %4 ms; kinds %5; outcomes %6; rows %7 (%8 marked); "
                  "ops that saw a failure %9, retries %10, '没有符合条件的数据！' shown %11; "
                  "late removals %12; stored though reported failed %13; saved after restart %14; "
                  "answers lost %15")
                  .arg(plan.clients)
                  .arg(plan.ops)
                  .arg(plan.clients * plan.ops)
                  .arg(r.wallMs)
                  .arg([&] {
                      QStringList s;
                      for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
                          s << it.key() + QLatin1Char('=') + QString::number(it.value());
                      // QHash has no fixed order; sorting keeps the figures of two runs
                      // comparable.
                      s.sort();
                      return s.join(QLatin1Char(' '));
                  }())
                  .arg([&] {
                      QStringList s;
                      for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
                          s << it.key() + QLatin1Char('=') + QString::number(it.value());
                      s.sort();
                      return s.join(QLatin1Char(','));
                  }())
                  .arg(rows.size())
                  .arg(markers)
                  .arg(opsWithFailure)
                  .arg(retries)
                  .arg(nothingShown)
                  .arg(lateRemovals)
                  .arg(storedUnconfirmed)
                  .arg(afterRestart)
                  .arg(r.answersLost);
    return faults;
}

// The server's client connections to one database that came through
// PgBouncer, sampled every 50 ms on a connection of its own while it runs.
class PoolerConnectionSampler {
public:
    // The thread starts while the object is being constructed. It may use the other members
    // already because they are declared, and so initialised, before thread_.
    explicit PoolerConnectionSampler(const QString &dbName)
        : thread_([this, dbName] {
              const QString name = QStringLiteral("load_sampler");
              {
                  // Opened inside the thread, since a QSqlDatabase connection may be used only by
                  // the thread that created it. It goes to the server's own port and to another
                  // database, so it takes none of the pooler's connections and does not count
                  // itself.
                  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                  db.setHostName(QStringLiteral("127.0.0.1"));
                  db.setPort(kPgPort);
                  db.setDatabaseName(QStringLiteral("postgres"));
                  db.setUserName(QStringLiteral("qingbu"));
                  db.setPassword(QStringLiteral("qingbu"));
                  // If the connection fails, no sample is ever taken. The tests ask for a minimum
                  // number of samples, so a peak of 0 cannot pass unnoticed.
                  if (db.open()) {
                      QSqlQuery q(db);
                      q.prepare(QStringLiteral(
                          "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ? AND "
                          "backend_type = 'client backend' AND application_name = 'pgbouncer'"));
                      while (running_) {
                          q.addBindValue(dbName);
                          if (q.exec() && q.next()) {
                              // Only this thread writes peak_, so reading, comparing and storing
                              // it in separate steps loses nothing.
                              peak_ = std::max(peak_.load(), q.value(0).toInt());
                              ++samples_;
                          }
                          QThread::msleep(50);
                      }
                  }
                  db.close();
              }
              // The block above has ended, so the query and the database handle are gone before
              // the connection is removed.
              QSqlDatabase::removeDatabase(name);
          })
    {
    }
    ~PoolerConnectionSampler() { stop(); }
    // May be called more than once: the second call, from the destructor, finds nothing to join.
    // The join is needed because destroying a std::thread that is still joinable ends the program.
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // Final only after stop(); before that the thread may still raise it.
    int peak() const { return peak_; }
    int samples() const { return samples_; }

private:
    std::atomic<bool> running_{true};
    std::atomic<int> peak_{0}, samples_{0};
    // Must stay the last member: members are initialised in the order they are declared, and the
    // thread uses the ones above as soon as it starts.
    std::thread thread_;
};

// Runs a statement on a libpq connection with its values as text, unnamed
// (PgBouncer in transaction pooling mode keeps no prepared statement); ""
// or the server's words.
QString PqRun(PGconn *conn, const char *sql, const QList<QByteArray> &values, int *rows = nullptr)
{
    // Holds pointers into `values` without copying, which is enough as the call below is finished
    // before they go. An empty QByteArray gives a pointer to "", so it arrives as an empty text
    // and not as NULL.
    std::vector<const char *> v;
    for (const QByteArray &b : values)
        v.push_back(b.constData());
    // No parameter types are given, so the server derives them from the statement. The final 0
    // asks for the results as text.
    PGresult *r = PQexecParams(conn, sql, int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    QString error;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    // -1 marks a failure or a statement that returns no rows, which keeps both apart from a query
    // that found 0.
    if (rows)
        *rows = st == PGRES_TUPLES_OK ? PQntuples(r) : -1;
    // The error text belongs to the result, so it has been copied before this point.
    PQclear(r);
    return error;
}

// Turns "a = ? AND b = ?" into "a = $1 AND b = $2", the form libpq expects. Every question mark is
// replaced, also one inside quotes, so it suits only statements that use them as placeholders.
QByteArray PgSql(const QString &sql)
{
    QByteArray out;
    int k = 0;
    for (const QChar c : sql)
        out += c == QLatin1Char('?') ? '$' + QByteArray::number(++k) : QString(c).toUtf8();
    return out;
}

}  // namespace

// Each load test picks a fresh database, describes its run in a RunPlan and leaves the rest to
// runAndCheck. The PostgreSQL cluster is started by the first test that needs it and serves the
// later ones, each with a fresh database.
class TestLoad : public QObject {
    Q_OBJECT
private:
    bool pgStarted_ = false;

    // Stops the cluster after the test database fixture dropped its database
    // (post routines run last registered first).
    static void StopPg() { PgServer(QStringLiteral("stop")); }

    bool usePostgres()
    {
        // pgStarted_ is set only after a successful start, so after a failure the next test tries
        // again. A false result makes the calling test skip, not fail.
        if (!pgStarted_) {
            // Registered before UseFreshPostgres() is called for the first time, so a post routine
            // added there runs earlier than this one.
            qAddPostRoutine(StopPg);
            bool ok = false;
            const QString out = PgServer(QStringLiteral("start"), &ok);
            const qsizetype at = out.indexOf(QStringLiteral("QINGBU_TEST_PG="));
            if (!ok || at < 0)
                return false;
            // 15 is the length of "QINGBU_TEST_PG=". Everything after it is taken, so the script
            // must print this line last.
            qputenv("QINGBU_TEST_PG", out.mid(at + 15).trimmed().toUtf8());
            pgStarted_ = true;
        }
        return TestDb::UseFreshPostgres();
    }

    // LOAD_OPS and LOAD_CLIENTS override the operations per client and the
    // number of clients (trying out, benchmarks).
    void runAndCheck(RunPlan plan, const QString &name, bool selfCheck = false)
    {
        // An unset or non-numeric variable reads as 0 and leaves the plan as it is.
        if (qEnvironmentVariableIntValue("LOAD_OPS") > 0)
            plan.ops = qEnvironmentVariableIntValue("LOAD_OPS");
        if (qEnvironmentVariableIntValue("LOAD_CLIENTS") > 0)
            plan.clients = qEnvironmentVariableIntValue("LOAD_CLIENTS");
        CreateLedger(plan.ledger, plan.clients);
        RunResult r;
        // LOAD_LOGS keeps the clients' logs in a folder of one's choice.
        const QString keep = qEnvironmentVariable("LOAD_LOGS");
        // One subfolder per test, so that tests writing to the same LOAD_LOGS folder do not mix
        // their logs.
        r.folder = (keep.isEmpty() ? TestEnv::TempFolder() : keep) + QLatin1Char('/') + name;
        RunClients(plan, r);
        if (QTest::currentTestFailed())
            return;
        QString figures;
        const QStringList faults = CheckRun(plan, r, figures);
        qInfo("%s: %s", qPrintable(name), qPrintable(figures));
        // The start of client 1's first operation serves as zero for the times printed below.
        const qint64 t0 = r.logs.value(0).value(0).startMs;
        for (qsizetype i = 0; i < r.downAtMs.size(); ++i)
            qInfo("%s: server stopped at +%lld ms, accepting again at +%lld ms", qPrintable(name),
                  r.downAtMs.at(i) - t0, r.upAt.at(i) - t0);
        // Prints at most 40 faults, since one cause can touch many entries. The message of the
        // QVERIFY2 gives the full number and the folder with the logs.
        for (const QString &f : faults.mid(0, 40))
            qWarning("%s", qPrintable(f));
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults, logs in %2").arg(faults.size()).arg(r.folder)));
        // Comes last because it damages the database on purpose.
        if (selfCheck)
            checkTheCheck(plan, r);
    }

    // The checks see what they are for: one saved entry lost, one removed
    // entry back to life, and one live id twice.
    void checkTheCheck(const RunPlan &plan, const RunResult &r)
    {
        // Takes the first saved quick entry and the first confirmed deletion of client 1. A run
        // has to be long enough for both to occur.
        QString lost, revived;
        for (const LoadLog::Op &op : r.logs.value(0)) {
            if (op.outcome != QLatin1String("saved"))
                continue;
            if (op.kind == QLatin1String("quick") && lost.isEmpty())
                lost = op.remark;
            if (op.kind == QLatin1String("delete") && revived.isEmpty())
                revived = op.target;
        }
        QVERIFY(!lost.isEmpty() && !revived.isEmpty());
        {
            // The block closes this connection before CheckRun opens another one under the same
            // name.
            CheckDb db;
            QVERIFY(db.exec(QStringLiteral("DELETE FROM Zhang WHERE BZ = ?"), {lost}));
            QVERIFY(
                db.exec(QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE BZ = ?"), {plan.ledger, revived}));
            // The schema's unique key keeps live ids apart; without it the
            // check has to see the twin.
            QVERIFY(db.exec(QStringLiteral("DROP INDEX UX_Zhang_Id")));
            // The amount 0 keeps the twin out of the balance, and its own remark 'copy' keeps the
            // revived entry's remark unique. Only the shared id is left to be noticed.
            QVERIFY(db.exec(
                QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) SELECT ZBID, USR, TM, "
                               "ID, ITEM, 0, 'copy' FROM Zhang WHERE ZBID = ? AND BZ = ?"),
                {plan.ledger, revived}));
        }
        QString figures;
        const QStringList faults =
            CheckRun(plan, r, figures)
                .filter(QRegularExpression(QStringLiteral("saved entry %1 found 0 times|delete of %2 "
                                                          "confirmed, but it is live|two live rows share|"
                                                          "balance of")
                                               .arg(lost, revived)));
        // One fault each for the lost entry, the revived one and the shared id, and at least one
        // for a balance: the lost entry is still expected by its logged amount, but its row is
        // gone.
        QVERIFY2(faults.size() >= 4, qPrintable(faults.join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanupTestCase() { ResetConnection(); }

    void postgresql()
    {
        if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        runAndCheck({QStringLiteral("13900000001"), 16, 250, 1, false}, QStringLiteral("postgresql"));
    }

    void postgresqlLostAnswers()
    {
        if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        // The trailing 0 and true are viaPort and loseAnswers.
        runAndCheck({QStringLiteral("13900000004"), 8, 300, 4, false, 0, true},
                    QStringLiteral("postgresql-lost-answers"));
    }

    void postgresqlRestart()
    {
        if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        runAndCheck({QStringLiteral("13900000002"), 8, 500, 2, true}, QStringLiteral("postgresql-restart"));
    }

    // Ten clients through PgBouncer in transaction pooling mode with a pool
    // of four server connections, each over TLS with PgBouncer's certificate
    // checked: nothing lost, no failure shown, and the server never holds
    // more than the pool.
    void pgbouncer()
    {
        // Looked for in /usr/sbin too, because that folder is often not in an ordinary user's
        // PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("pgbouncer")).isEmpty() &&
            !QFileInfo::exists(QStringLiteral("/usr/sbin/pgbouncer")))
            QSKIP("pgbouncer is not installed");
        if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        constexpr int kPool = 4;
        const int port = kPgPort + 1;
        QProcess bouncer;
        bouncer.start(TestEnv::SourceDir() + QStringLiteral("/scripts/pgbouncer-test-server"),
                      {QStringLiteral("start"), QString::number(kPgPort), QString::number(port),
                       QString::number(kPool), QStringLiteral("tls")});
        QVERIFY(bouncer.waitForFinished(30000) && bouncer.exitCode() == 0);
        // PgBouncer offers no channel binding: the clients speak TLS to it
        // and check its certificate (verify-full) against its authority.
        QString ca;
        // 19 is the length of "QINGBU_TEST_PGB_CA="; the rest of the line is the path of the
        // certificate authority.
        for (const QString &line :
             QString::fromUtf8(bouncer.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("QINGBU_TEST_PGB_CA=")))
                ca = line.mid(19).trimmed();
        // An empty path fails here. Passed on, it would make DbSettingsText leave out the TLS
        // settings, and the run would not test them.
        QVERIFY(QFileInfo::exists(ca));
        // Runs on every way out of the test, also after a failed check.
        auto stop = qScopeGuard([&] {
            QProcess::execute(TestEnv::SourceDir() + QStringLiteral("/scripts/pgbouncer-test-server"),
                              {QStringLiteral("stop"), QString::number(kPgPort), QString::number(port)});
        });
        PoolerConnectionSampler sampler(App().DatabaseName);
        RunPlan plan{QStringLiteral("13900000004"), 10, 250, 4, false};
        // Set by name here because viaCa is the last field and the ones between keep their
        // defaults.
        plan.viaPort = port;
        plan.viaCa = ca;
        runAndCheck(plan, QStringLiteral("pgbouncer"));
        // Stopped before the figures are read, so that peak and samples no longer change.
        sampler.stop();
        qInfo("pgbouncer: pool %d, at most %d server connections in %d samples", kPool, sampler.peak(),
              sampler.samples());
        // More than ten samples at intervals of 50 ms: the peak then comes from watching the run
        // for a while and not from a few glances.
        QVERIFY(sampler.samples() > 10);
        QVERIFY2(sampler.peak() <= kPool, qPrintable(QString::number(sampler.peak())));
    }

    // A login role per shop: PgBouncer keeps a pool per shop, and the
    // server's connections to the database are fewer than the shops at work
    // (max_db_connections). Twelve shops of two clients each through four
    // server connections, each client its shop's quick entries (probe and
    // insert) and balance list: every statement answered, none waits long,
    // each shop finds its own rows and only those.
    void pgbouncerShops()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pgbouncer")).isEmpty() &&
            !QFileInfo::exists(QStringLiteral("/usr/sbin/pgbouncer")))
            QSKIP("pgbouncer is not installed");
        if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        constexpr int kMaxDb = 4, kShops = 12, kClientsPerShop = 2, kOps = 150;
        // A different port from that of the other PgBouncer test, so the two do not meet.
        const int port = kPgPort + 2;
        // Role names are the cluster's: this run's own.
        const QString prefix = QStringLiteral("qbt_pgbshops_%1_").arg(QCoreApplication::applicationPid());
        // The declared return type makes a QString of the result even where + yields a string
        // builder expression, which would refer to a temporary already gone.
        auto role = [&](int shop) -> QString { return prefix + QString::number(shop); };
        // "1391" and the shop padded to seven digits: shop 3 has the ledger 13910000003.
        auto ledger = [](int shop) -> QString {
            return QStringLiteral("1391%1").arg(shop, 7, 10, QLatin1Char('0'));
        };
        // Run before the loop below, which names the role qingbu_shop and the table
        // qingbu_ledger_owner.
        for (const char *file : {"/sql/postgresql-tenant.sql", "/sql/postgresql-pooler.sql"}) {
            QFile f(TestEnv::SourceDir() + QLatin1String(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(TestDb::Exec(QString::fromUtf8(f.readAll())), file);
        }
        // Roles belong to the cluster and would outlive the test's database. IF EXISTS covers a
        // run that failed before all of them were created.
        auto dropRoles = qScopeGuard([&] {
            for (int shop = 0; shop < kShops; ++shop)
                TestDb::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role(shop));
        });
        for (int shop = 0; shop < kShops; ++shop) {
            QVERIFY(TestDb::Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'shop%2' IN ROLE qingbu_shop")
                                     .arg(role(shop))
                                     .arg(shop)));
            QVERIFY(TestDb::Exec(
                QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) VALUES (?, ?, '物品', "
                               "'存量', '')"),
                {ledger(shop), QStringLiteral("门店")}));
            QVERIFY(
                TestDb::Exec(QStringLiteral("INSERT INTO qingbu_ledger_owner (ledger, shop) VALUES (?, ?)"),
                             {ledger(shop), role(shop)}));
        }
        // Switched on after the rows above were inserted, so the policies do not apply to those
        // inserts. FORCE makes them hold for the owner of the tables too.
        for (const char *table : {"ZbLst", "UsrLst", "Zhang"})
            QVERIFY(TestDb::Exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY; "
                                                "ALTER TABLE %1 FORCE ROW LEVEL SECURITY")
                                     .arg(QLatin1String(table))));

        QProcess bouncer;
        bouncer.start(TestEnv::SourceDir() + QStringLiteral("/scripts/pgbouncer-test-server"),
                      {QStringLiteral("start"), QString::number(kPgPort), QString::number(port),
                       QString::number(kMaxDb), QStringLiteral("shops")});
        QVERIFY(bouncer.waitForFinished(30000) && bouncer.exitCode() == 0);
        // Declared after dropRoles and therefore run before it: the pooler is stopped first, then
        // the roles are dropped.
        auto stop = qScopeGuard([&] {
            QProcess::execute(TestEnv::SourceDir() + QStringLiteral("/scripts/pgbouncer-test-server"),
                              {QStringLiteral("stop"), QString::number(kPgPort), QString::number(port)});
        });
        const QByteArray dbName = App().DatabaseName.toUtf8();
        // Returns a connection object even when the login failed, so the caller has to check
        // PQstatus() and call PQfinish() in either case.
        auto connect = [&](int shop) {
            const QByteArray info = "host=127.0.0.1 port=" + QByteArray::number(port) + " dbname=" + dbName +
                                    " user=" + role(shop).toUtf8() + " password=shop" +
                                    QByteArray::number(shop) + " sslmode=disable connect_timeout=20";
            return PQconnectdb(info.constData());
        };

        PoolerConnectionSampler sampler(App().DatabaseName);
        std::atomic<int> go{0};
        struct Client {
            QStringList failures;
            double longestMs = 0;
            double longestLoginMs = 0;
            int statements = 0;
        };
        // Sized before the first thread starts and not changed afterwards, so the references the
        // threads hold stay valid. Each thread writes only its own element and the sums are taken
        // after the joins, so no lock is needed.
        std::vector<Client> clients(kShops * kClientsPerShop);
        std::vector<std::thread> threads;
        const QByteArray probe = PgSql(Sql::EntryIdsTaken), insert = PgSql(Sql::EntryInsert),
                         balance = PgSql(Sql::BalanceList);
        for (int c = 0; c < int(clients.size()); ++c) {
            // `c` is copied because the loop goes on changing it. Everything else is taken by
            // reference and lasts until the threads are joined.
            threads.emplace_back([&, c] {
                // Clients 0 and 1 work for shop 0, clients 22 and 23 for shop 11.
                const int shop = c / kClientsPerShop;
                Client &me = clients[size_t(c)];
                // Holds every thread back until all of them exist, so that they log in together.
                while (!go)
                    QThread::msleep(1);
                // The login waits for the secret from the server: timed too.
                QElapsedTimer login;
                login.start();
                PGconn *conn = connect(shop);
                me.longestLoginMs = login.nsecsElapsed() / 1e6;
                const QByteArray l = ledger(shop).toUtf8();
                // Records an error and carries on, so one failed statement does not hide later
                // ones. It is counted as a statement all the same.
                auto timed = [&](const QByteArray &sql, const QList<QByteArray> &values) {
                    QElapsedTimer t;
                    t.start();
                    const QString error = PqRun(conn, sql.constData(), values);
                    me.longestMs = std::max(me.longestMs, t.nsecsElapsed() / 1e6);
                    ++me.statements;
                    if (!error.isEmpty())
                        me.failures << error;
                };
                if (PQstatus(conn) != CONNECTION_OK) {
                    me.failures << QString::fromUtf8(PQerrorMessage(conn)).trimmed();
                } else {
                    // Three digits for the client and five for the operation, e.g. K00700042 for
                    // client 7 and operation 42. Two clients of the same shop thus cannot produce
                    // the same id.
                    const QByteArray ids = "K" + QByteArray::number(c).rightJustified(3, '0');
                    for (int op = 0; op < kOps; ++op) {
                        const QByteArray id = ids + QByteArray::number(op).rightJustified(5, '0');
                        timed(probe, {ids + "00000", ids + "99999", "%" + l + "%"});
                        timed(insert, {l, "管理员", "2024-05-01 12:00", id,
                                       "物品" + QByteArray::number(op % 5), QByteArray::number(op), ""});
                        if (op % 4 == 3)
                            timed(balance, {l});
                    }
                }
                PQfinish(conn);
            });
        }
        go = 1;
        // All clients have finished after this; only then may their figures be read.
        for (std::thread &t : threads)
            t.join();
        sampler.stop();
        double longest = 0, longestLogin = 0;
        int statements = 0;
        QStringList failures;
        for (const Client &c : clients) {
            longest = std::max(longest, c.longestMs);
            longestLogin = std::max(longestLogin, c.longestLoginMs);
            statements += c.statements;
            failures << c.failures;
        }
        qInfo(
            "pgbouncer, a role per shop: %d shops, %d clients, %d statements, max_db_connections %d: at "
            "most %d server connections in %d samples, the longest statement %.1f ms, the longest login "
            "%.1f ms",
            kShops, int(clients.size()), statements, kMaxDb, sampler.peak(), sampler.samples(), longest,
            longestLogin);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));
        // Two statements per operation and a balance list at every fourth: 2 * 150 + 37 = 337 per
        // client, 8088 for all 24. A client that could not log in would be missing from the sum.
        QCOMPARE(statements, int(clients.size()) * (2 * kOps + kOps / 4));
        QVERIFY(sampler.samples() > 5);
        QVERIFY2(sampler.peak() <= kMaxDb, qPrintable(QString::number(sampler.peak())));
        // Milliseconds. With 24 clients sharing four server connections some waiting is normal,
        // but no single statement may take five seconds.
        QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
        QVERIFY2(longestLogin < 5000, qPrintable(QString::number(longestLogin)));

        // Through the pooled connections each shop sees its own entries,
        // every one of them, and no other shop's.
        for (int shop = 0; shop < kShops; ++shop) {
            PGconn *conn = connect(shop);
            int rows = 0;
            // Asks without a WHERE, so it is the row policies alone that limit the result. If the
            // count for the shop's own ledger is the same, no foreign row was among them.
            QCOMPARE(PqRun(conn, "SELECT ZBID FROM Zhang", {}, &rows), QString());
            int own = 0;
            QCOMPARE(PqRun(conn, "SELECT ZBID FROM Zhang WHERE ZBID = $1", {ledger(shop).toUtf8()}, &own),
                     QString());
            PQfinish(conn);
            // Both clients' inserts, 2 * 150 = 300 rows.
            QCOMPARE(rows, kClientsPerShop * kOps);
            QCOMPARE(own, rows);
        }
    }

    void sqlite()
    {
        TestDb::UseFreshSqlite();
        // The only run with the check of the checks, which is why the last argument is true.
        runAndCheck({QStringLiteral("13900000003"), 4, 500, 3, false}, QStringLiteral("sqlite"), true);
    }

    // Another client holds the SQLite file locked for a while: a quick entry
    // waits for it and is stored, instead of failing at once.
    void sqliteLockedFileWaits()
    {
        TestDb::UseFreshSqlite();
        const QString file = App().Db.sqliteFile;
        // 0 while the rival has no lock yet, 1 while it holds it, 2 after it let go, -1 if it
        // never got one.
        QAtomicInt locked = 0;
        std::thread rival([&] {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rival"));
                db.setDatabaseName(file);
                if (db.open()) {
                    QSqlQuery q(db);
                    // BEGIN EXCLUSIVE takes the lock at once, without waiting for a first write,
                    // so the other connection is shut out from here to the COMMIT.
                    if (q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
                        locked = 1;
                    QThread::msleep(1500);
                    q.exec(QStringLiteral("COMMIT"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("rival"));
            locked = locked ? 2 : -1;
        });
        // Ends in the failure case as well, because the rival then sets -1 on its way out.
        while (locked.loadAcquire() == 0)
            QThread::msleep(5);
        // Noted before the store, since the value has changed by the time it is checked. The
        // checks wait until after the join: a QVERIFY that returned earlier would destroy a
        // running std::thread and end the program.
        const bool gotLock = locked.loadAcquire() == 1;
        QElapsedTimer t;
        t.start();
        QuickEntry::Row row{QStringLiteral("L1"),
                            QStringLiteral("张三"),
                            QStringLiteral("2026-12-18 10:00"),
                            QString(),
                            QStringLiteral("物品A"),
                            5,
                            QStringLiteral("等锁")};
        const QString result = QuickEntry::Store(row, QStringLiteral("N1218"), 3600000);
        const qint64 waited = t.elapsed();
        rival.join();
        QVERIFY(gotLock);
        QCOMPARE(result, QStringLiteral("OK"));
        // The lock is held for 1500 ms. The limit of 1000 leaves room for the moment between
        // taking the lock and starting the clock, and still proves a wait.
        QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
        // The id is the prefix N1218 followed by the number given to Store, 3600000.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID, BZ FROM Zhang")),
                 (QList<QStringList>{{QStringLiteral("N12183600000"), QStringLiteral("等锁")}}));
    }

    // Two operators correct (or one deletes, one corrects) the same entry at
    // once: the slower correction finds its entry gone and stores nothing, so
    // the entry never turns into two.
    void correctionOfAnEntryRemovedMeanwhile_data()
    {
        // Four cases: each backend with an entry corrected and an entry deleted by the other
        // client.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("rival");  // the other client's marker head
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, corrected", backend)
                << QString::fromLatin1(backend) << QStringLiteral("K05020800000");
            QTest::addRow("%s, deleted", backend) << QString::fromLatin1(backend) << QStringLiteral("张三");
        }
    }
    void correctionOfAnEntryRemovedMeanwhile()
    {
        QFETCH(QString, backend);
        QFETCH(QString, rival);
        using namespace JournalFixture;
        OpenLedger({QStringLiteral("物品A")});
        if (backend == QLatin1String("sqlite"))
            TestDb::UseFreshSqlite();
        else if (!usePostgres())
            QSKIP("no PostgreSQL cluster could be started");
        const QString id = QStringLiteral("K05020000001");
        QVERIFY(AddEntry(kLedger, QStringLiteral("张三"), QStringLiteral("2023-05-02 08:00"), id,
                         QStringLiteral("物品A"), 10, QStringLiteral("进货")));
        // The form in which a removal leaves its trace: the replacement's id or the operator's
        // name, the ledger, the time.
        const QString rivalMarker = rival + QLatin1Char('#') + kLedger + QStringLiteral("#2023-05-20 10:29");

        Ui::Script script;
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.QueryAll();
        j.list()->selectLine(int(j.list()->ids().indexOf(id)));
        bool stayed = false;
        // Registered before the click further down, because the handler acts inside the editor
        // that this click opens. There the other client's removal falls between opening the editor
        // and saving.
        script.modal(QStringLiteral("MxEd"), [&](QDialog &d) {
            Find<QLineEdit>(d, QStringLiteral("TxtSL"))->setText(QStringLiteral("-4"));
            // The other client is quicker.
            QVERIFY(TestDb::MarkEntry(rivalMarker, kLedger, id));
            // A rival correction also leaves a replacement, here with 12; a deletion leaves only
            // the marked row.
            if (rival != QStringLiteral("张三"))
                QVERIFY(AddEntry(kLedger, QStringLiteral("张三"), QStringLiteral("2023-05-02 08:00"), rival,
                                 QStringLiteral("物品A"), 12, QStringLiteral("进货")));
            Button(d, 0)->click();
            // Remembered here and checked after the dialog has ended. An editor that stayed open
            // is closed with its other button, so that the test can go on to report it.
            stayed = d.isVisible();
            if (stayed)
                Button(d, 1)->click();
        });
        QTest::mouseClick(Button(j, 4), Qt::LeftButton);
        // Nothing is applied; saving again could never succeed, so the editor
        // says the entry is gone and closes.
        QVERIFY(!stayed);
        QCOMPARE(script.takeTexts(), QStringList{kGone});
        const QList<QStringList> rows =
            TestDb::Rows(QStringLiteral("SELECT ZBID, ID, SL FROM Zhang ORDER BY ID"));
        // The old row keeps its 10 and the rival's marker, and the -4 typed here appears nowhere.
        // The rows come ordered by id, so the original stands before the replacement.
        QList<QStringList> expected{{rivalMarker, id, QStringLiteral("10")}};
        if (rival != QStringLiteral("张三"))
            expected.append({kLedger, rival, QStringLiteral("12")});
        QCOMPARE(rows, expected);
        QVERIFY(script.unexpected.isEmpty());
        TestEnv::ResetState();
    }

    // The journal's export to a file that cannot be written: the system's
    // reason under "导出失败", no completion question, the list unchanged.
    void exportToUnwritableFile_data()
    {
        // `path` is relative to the test's temporary folder; `reason` is the system's own English
        // error text.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // plain.txt is an ordinary file, so nothing can be created beneath it and opening the
        // target fails.
        QTest::newRow("under a file")
            << QStringLiteral("plain.txt/out.csv") << QStringLiteral("Not a directory");
        // /dev/full can be opened, but every write to it fails for lack of space, so this case
        // breaks later than the first. It is added only where the device exists.
        if (QFile::exists(QStringLiteral("/dev/full")))
            QTest::newRow("full device")
                << QStringLiteral("full.csv") << QStringLiteral("No space left on device");
    }
    void exportToUnwritableFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        JournalFixture::OpenLedger({QStringLiteral("物品A")});
        TestDb::UseFreshSqlite();
        QVERIFY(JournalFixture::AddEntry(JournalFixture::kLedger, QStringLiteral("张三"),
                                         QStringLiteral("2023-05-02 08:00"), QStringLiteral("K05020000001"),
                                         QStringLiteral("物品A"), 10, QStringLiteral("进货")));
        const QDir dir(TestEnv::TempFolder());
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A link left by an earlier row would make QFile::link() fail, as it does not replace an
        // existing name.
        QFile::remove(dir.filePath(QStringLiteral("full.csv")));
        // The link matters only to the "full" case; in the other one it may fail without
        // consequence.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("full.csv"))) ||
                !path.startsWith(QLatin1String("full")));

        Ui::Script script;
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.QueryAll();
        // Kept for the comparison after the export, which must not touch what the window shows.
        const QStringList lines = j.list()->lines();
        QVERIFY(j.command(1)->isEnabled());
        script.saveAs(dir.filePath(path));
        j.command(1)->click();
        // One file dialog and one message: the export neither asks again nor adds a second text.
        QCOMPARE(script.dialogs.size(), 1);
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.at(0).text, reason);
        QCOMPARE(script.messages.at(0).title, QStringLiteral("导出失败"));
        QCOMPARE(script.messages.at(0).buttons, Ui::Buttons::Ok);
        QVERIFY(script.opened.isEmpty());
        QCOMPARE(j.list()->lines(), lines);
        // Nothing was created under the file, and the file itself is still empty.
        QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("plain.txt/out.csv"))).exists());
        QCOMPARE(QFileInfo(plain).size(), 0);
        QVERIFY(script.unexpected.isEmpty());
        TestEnv::ResetState();
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included at the end,
// after the class is known.
QTEST_MAIN(TestLoad)
#include "tst_load.moc"
