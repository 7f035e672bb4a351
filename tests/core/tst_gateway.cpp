/*
 * Runs the gateway calls (RunQuery, RunWrite, RunPair, RunBatch) against real databases, SQLite
 * and PostgreSQL, both natively and through ODBC, and checks how each kind of success and failure
 * is reported. A typical test picks its backend with USE_BACKEND, seeds rows through TestDb, makes
 * gateway calls and compares the DbResult with the state in App() and with what TestDb reads from
 * the tables. TestDb works beside the gateway, so its statements show neither in the busy log nor
 * in the proxy's connection count. Network faults come from a FaultProxy placed between gateway
 * and server. Settings, hooks and the pooled connection in App() are shared by the tests, so a
 * test that bends them puts them back or resets the connection before it ends.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <future>
#include <thread>

#include "core/AppState.h"
#include "core/CallGuard.h"
#include "core/ConnectString.h"
#include "core/DriverLimits.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/PgStatement.h"
#include "core/Schema.h"
#include "support/FaultProxy.h"
#include "support/TestEnv.h"

// Lets DbOutcome serve as a data column type in addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DbOutcome)

namespace {

// The names do double duty: they are passed to USE_BACKEND and they begin the data tags.
// IsPostgres goes by their ending, so a new PostgreSQL flavour must keep the suffix.
const QStringList &AllBackends()
{
    // Built once at the first call; the reference handed out stays valid for the rest of the run.
    static const QStringList all{QStringLiteral("sqlite"), QStringLiteral("postgresql"),
                                 QStringLiteral("odbc-sqlite"), QStringLiteral("odbc-postgresql")};
    return all;
}

// True for "postgresql" and for "odbc-postgresql", false for "sqlite" and "odbc-sqlite".
// USE_BACKEND needs this to know which backends depend on the environment variable.
bool IsPostgres(const QString &backend)
{
    return backend.endsWith(QLatin1String("postgresql"));
}

// A TCP port on 127.0.0.1. listening: the kernel accepts connections into the
// backlog but nobody ever answers, like a server that hangs; otherwise the
// port is closed and connections are refused.
class LoopbackPort {
public:
    // Binds in both cases, because binding is what reserves a port number. Only then does the flag
    // decide between listening on it and giving it up again.
    explicit LoopbackPort(bool listening)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for a free port, so parallel runs do not collide on a fixed
        // number.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // The number the kernel picked is known only after the bind, so it is read back here. It
        // arrives in network byte order, hence ntohs.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // In the closed case the descriptor goes but port_ keeps its number: nobody listens there
        // any more, so a connect is refused at once instead of hanging.
        if (listening) {
            ::listen(fd_, 16);
        } else {
            ::close(fd_);
            // Marks the descriptor as gone. Without it the destructor would close the same number
            // again, which by then may belong to another open file or socket.
            fd_ = -1;
        }
    }
    ~LoopbackPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Two copies would own one descriptor and both close it.
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

// Switches to a backend or skips the test (QSKIP must run in the test itself).
#define USE_BACKEND(backend)                                                      \
    do {                                                                          \
        if (IsPostgres(backend) && qEnvironmentVariableIsEmpty("QINGBU_TEST_PG")) \
            QSKIP("QINGBU_TEST_PG is not set");                                   \
        if (!TestDb::UseBackend(backend))                                         \
            QSKIP("backend not available");                                       \
        busyCalls_.clear();                                                       \
    } while (false)

// Qt Test pairs each slot with its _data slot and runs it once per row, with init() before each
// run. busyCalls_ is the log written by the hook from initTestCase: one "on" or "off" per switch
// of the busy pointer. USE_BACKEND clears it at the start of a test, and checkBusyPairs compares
// it and clears it again.
class TstGateway : public QObject {
    Q_OBJECT

    QStringList busyCalls_;

    // Gives a test one row per backend, tagged with the backend's name.
    static void addBackendColumn()
    {
        QTest::addColumn<QString>("backend");
        for (const QString &b : AllBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
    // Every gateway call switched the busy pointer on and back off, once.
    void checkBusyPairs(int calls)
    {
        // The order counts as well as the number. For calls = 2 the log must read on, off, on,
        // off; nested switching (on, on, off, off) or a forgotten "off" fails. Clearing afterwards
        // lets a test count a further stretch from zero.
        QStringList expected;
        for (int i = 0; i < calls; ++i)
            expected << QStringLiteral("on") << QStringLiteral("off");
        QCOMPARE(busyCalls_, expected);
        busyCalls_.clear();
    }
    // Seeds through TestDb so that setup adds nothing to the busy log or to the statements the
    // gateway counts. A failing QVERIFY marks the test as failed but returns from this helper
    // alone; the test body goes on.
    static void insertEntry(const QString &id, const QString &item, const QVariant &sl,
                            const QVariant &bz = QStringLiteral(""),
                            const QString &ledger = QStringLiteral("L1"))
    {
        QVERIFY(TestDb::AddEntry(ledger, QStringLiteral("op"), QStringLiteral("2024-01-05 09:30"), id, item,
                                 sl, bz));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The environment has to exist before the hook is installed into App(). The hook captures
        // this object and stays installed for all the tests.
        TestEnv::Init();
        App().Hooks.setBusy = [this](bool on) {
            busyCalls_ << (on ? QStringLiteral("on") : QStringLiteral("off"));
        };
    }
    // Several tests set this threshold to -1 to make a connection count as idle. Setting it before
    // each run keeps a test that returned early on a failed check from passing that value on.
    void init() { App().Db.idleCheckMs = 30000; }
    // Drops the pooled connection while the application object still exists, instead of leaving it
    // to static destruction.
    void cleanupTestCase() { ResetConnection(); }

    void queryReadsFieldsAndRows_data() { addBackendColumn(); }
    void queryReadsFieldsAndRows()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01051234567"), QStringLiteral("物品甲"), 10, QVariant());
        insertEntry(QStringLiteral("A01051234568"), QStringLiteral("物品乙"), -2.5, QStringLiteral("计划外"));
        // Belongs to another ledger, so a result of two rows below proves that the bound ZBID did
        // the filtering.
        insertEntry(QStringLiteral("A01051234569"), QStringLiteral("别的"), 1, QStringLiteral(""),
                    QStringLiteral("L2"));

        const DbResult r =
            RunQuery(QStringLiteral("SELECT ITEM, SL, BZ FROM Zhang WHERE ZBID = ? ORDER BY ID"),
                     {QStringLiteral("L1")});
        QCOMPARE(r.outcome, DbOutcome::Ok);
        QVERIFY(r.error.isEmpty());
        QVERIFY(!r.nothingChanged);
        QCOMPARE(r.count(), 2);
        // PostgreSQL folds unquoted column names to lower case and SQLite keeps the spelling of
        // the query, so both sides are compared in upper case.
        QCOMPARE(r.fields.join(QLatin1Char('|')).toUpper(), QStringLiteral("ITEM|SL|BZ"));
        // The quantity must come back as "10", without a decimal part. The QString() at the end
        // stands for the NULL remark; it compares equal to "", so nullness needs its own check
        // below.
        QCOMPARE(r.rows.at(0), (QStringList{QStringLiteral("物品甲"), QStringLiteral("10"), QString()}));
        QCOMPARE(r.rows.at(1),
                 (QStringList{QStringLiteral("物品乙"), QStringLiteral("-2.5"), QStringLiteral("计划外")}));
        // Null becomes "" and an empty text stays "".
        QVERIFY(!r.rows.at(0).at(2).isNull());
        // Outside the rows or fields every value reads "".
        QCOMPARE(r.value(1, 2), QStringLiteral("计划外"));
        // Row 2 is one past the last row and field 3 below is one past the last field. Callers
        // rely on an empty, non-null text there instead of checking bounds themselves.
        QVERIFY(!r.value(2, 0).isNull() && r.value(2, 0).isEmpty());
        QVERIFY(!r.value(0, 3).isNull() && r.value(0, 3).isEmpty());
        QVERIFY(r.value(-1, 0).isEmpty());
        // filled() leaves out the empty values of a column: row 0 holds "" in field 2, so row 1
        // alone contributes.
        QCOMPARE(r.filled(2), QStringList{QStringLiteral("计划外")});

        // An empty result is a success: ok() holds, the field names are still filled in, and
        // value() falls back to "" as it does for a missing row.
        const DbResult none =
            RunQuery(QStringLiteral("SELECT ITEM, SL FROM Zhang WHERE ZBID = ?"), {QStringLiteral("none")});
        QVERIFY(none.ok());
        QCOMPARE(none.count(), 0);
        QCOMPARE(none.fields.join(QLatin1Char('|')).toUpper(), QStringLiteral("ITEM|SL"));
        QCOMPARE(none.value(), QString());
        // Two gateway calls were made; the three inserts through TestDb do not count.
        checkBusyPairs(2);
    }

    // The result column is a code: "1" for a query giving one row, "OK" for a write that is run,
    // and "" for a text that is not sent. rowsAfter counts Zhang afterwards, starting from the
    // single seeded row, so the insert gives 2 and the delete 0.
    void statementKinds_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("rowsAfter");
        struct Case {
            const char *name;
            const char *sql;
            const char *result;
            int rowsAfter;
        };
        // Together the cases pin down how a statement's kind is recognised. Leading blanks and
        // lower case are accepted, but the keyword must be followed by a space: a tab or line
        // break there, an opening parenthesis in front, or no text after the keyword means no
        // kind, and nothing is sent. WITH and DROP have no kind either.
        const Case cases[] = {
            {"leading blanks, lower case", "   select ITEM FROM Zhang  ", "1", 1},
            {"tab after keyword", "SELECT\tITEM FROM Zhang", "", 1},
            {"line break after keyword", "SELECT\nITEM FROM Zhang", "", 1},
            {"parenthesis", "(SELECT ITEM FROM Zhang)", "", 1},
            {"keyword only", "  SELECT  ", "", 1},
            {"short", "SELECT", "", 1},
            {"empty", "", "", 1},
            {"other kind", "WITH x AS (SELECT 1 AS a) SELECT a FROM x", "", 1},
            {"insert", "  insert INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'B1', 'x', 1)", "OK", 2},
            {"insert with line break", "INSERT\nINTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'B1', 'x', 1)",
             "", 1},
            {"delete", "DELETE FROM Zhang WHERE ZBID = 'L1'", "OK", 0},
            {"drop is not run", "DROP TABLE Zhang", "", 1},
            {"update matching nothing", "UPDATE Zhang SET SL = 2 WHERE ZBID = 'none'", "OK", 1},
            {"failing statement", "SELECT nonsense FROM nowhere", "", 1},
        };
        for (const QString &b : AllBackends())
            for (const Case &c : cases)
                QTest::newRow(qPrintable(b + QStringLiteral(": ") + QLatin1String(c.name)))
                    << b << QString::fromUtf8(c.sql) << QString::fromUtf8(c.result) << c.rowsAfter;
    }
    // Puts each text through both entry points: first the one that must refuse it, then the one
    // meant for it. A text of no kind goes to RunQuery and then to RunWrite, and both must turn it
    // away.
    void statementKinds()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        QFETCH(QString, result);
        QFETCH(int, rowsAfter);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);

        // Each call takes only its own kind; a refusal sends nothing.
        const qint64 sent = App().DbStatementsSent;
        // This row has "" as its result like the unsent ones, yet it is a proper SELECT that
        // reaches the server and is refused there. The tag is what tells the two apart.
        const bool failing = QByteArray(QTest::currentDataTag()).endsWith("failing statement");
        const bool query = result == QLatin1String("1") || failing;
        const bool write = result == QLatin1String("OK");
        // A mismatch is caught before any traffic, so the outcome is NotSent and the counter of
        // sent statements stays where it was.
        const DbResult wrongCall = query ? RunWrite(sql) : RunQuery(sql);
        QCOMPARE(wrongCall.outcome, DbOutcome::NotSent);
        QCOMPARE(App().DbStatementsSent, sent);
        const DbResult r = query ? RunQuery(sql) : RunWrite(sql);
        // Three ways to end: the server said no (Refused), the text was recognised and run (Ok),
        // or it had no kind (NotSent).
        QCOMPARE(r.outcome, failing          ? DbOutcome::Refused
                            : query || write ? DbOutcome::Ok
                                             : DbOutcome::NotSent);
        QCOMPARE(r.count(), result == QLatin1String("1") ? 1 : 0);
        // Counted through TestDb, independently of the gateway, so a refused DROP or INSERT that
        // still reached the table would show up here.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0).value(0),
                 QString::number(rowsAfter));
        // The next call works whatever happened before.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QString::number(rowsAfter));
        // The refused call, the proper call and the count make three. A call that is refused
        // unsent switches the pointer on and off as well.
        checkBusyPairs(3);
    }

    void firstValue_data() { addBackendColumn(); }
    // value() without arguments reads row 0, field 0. The test covers what callers get from it
    // when that cell is filled, NULL or absent, and when the statement failed or was not sent.
    void firstValue()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3, QVariant());
        insertEntry(QStringLiteral("A01050000002"), QStringLiteral("物品"), 4.25, QStringLiteral("备注"));
        // BZ stands first so that value() has to return it; ITEM is filled in both rows and would
        // give a wrong pick away.
        const QString byId = QStringLiteral("SELECT BZ, ITEM FROM Zhang WHERE ID = ?");
        QCOMPARE(RunQuery(byId, {QStringLiteral("A01050000002")}).value(), QStringLiteral("备注"));
        const QString nullFirst = RunQuery(byId, {QStringLiteral("A01050000001")}).value();
        QCOMPARE(nullFirst, QString());
        QVERIFY(!nullFirst.isNull());  // "" rather than a null text
        QCOMPARE(RunQuery(byId, {QStringLiteral("none")}).value(), QString());
        // 3 + 4.25 = 7.25, both exact in binary, so the text can be compared literally.
        QCOMPARE(RunQuery(QStringLiteral(
                              "SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? GROUP BY ZBID, ITEM"),
                          {QStringLiteral("L1"), QStringLiteral("物品")})
                     .value(),
                 QStringLiteral("7.25"));
        // An update that matches no row is still Ok; the outcome tells how the statement ended,
        // not whether it found anything.
        QCOMPARE(RunWrite(QStringLiteral("UPDATE Zhang SET BZ = ? WHERE ID = ?"),
                          {QStringLiteral("新"), QStringLiteral("none")})
                     .outcome,
                 DbOutcome::Ok);
        // The tab after SELECT keeps this one from being sent, while the next is refused by the
        // server. Through value() both look like an empty answer, so a caller who must tell them
        // apart has to read the outcome.
        QCOMPARE(RunQuery(QStringLiteral("SELECT\tBZ FROM Zhang")).value(), QString());
        QCOMPARE(RunQuery(QStringLiteral("SELECT BZ FROM nowhere")).value(), QString());
        // Seven calls, among them the unsent one and the refused one.
        checkBusyPairs(7);
    }

    // How each call ended, as the callers read it.
    void outcome_data()
    {
        // The call column is a key that the test body turns into a real call. The applied and
        // outcome columns are separate because they can differ: a pair whose first write finds no
        // row ends Ok but is not applied.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("rows");
        QTest::addColumn<DbOutcome>("outcome");
        const struct {
            const char *name;
            const char *call;
            bool applied;
            int rows;
            DbOutcome outcome;
        } cases[] = {
            {"query", "query", true, 2, DbOutcome::Ok},
            {"write", "insert-new", true, 0, DbOutcome::Ok},
            {"no kind", "no-kind", false, 0, DbOutcome::NotSent},
            {"unique key", "insert-taken", false, 0, DbOutcome::Duplicate},
            {"ledger key", "ledger-taken", false, 0, DbOutcome::Duplicate},
            {"server error", "bad-table", false, 0, DbOutcome::Refused},
            {"write refused", "bad-column", false, 0, DbOutcome::Refused},
            {"pair", "pair-ok", true, 0, DbOutcome::Ok},
            {"pair, key taken", "pair-taken", false, 0, DbOutcome::Duplicate},
            {"pair, row gone", "pair-gone", false, 0, DbOutcome::Ok},
            {"pair, server error", "pair-bad", false, 0, DbOutcome::Refused},
        };
        for (const QString &b : AllBackends())
            for (const auto &c : cases)
                QTest::newRow(qPrintable(b + QStringLiteral(": ") + QLatin1String(c.name)))
                    << b << QString::fromLatin1(c.call) << c.applied << c.rows << c.outcome;
    }
    // Makes one call per row and checks that the DbResult and the copies in App() (DbLastOutcome,
    // DbLastError) tell the same story.
    void outcome()
    {
        QFETCH(QString, backend);
        QFETCH(QString, call);
        QFETCH(bool, applied);
        QFETCH(int, rows);
        QFETCH(DbOutcome, outcome);
        USE_BACKEND(backend);
        // Two live entries: 001 is there to be marked or collided with, and 003 is the taken id
        // for the pair that must fail. 002 is left free for the inserts that should succeed.
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        insertEntry(QStringLiteral("A01050000003"), QStringLiteral("物品"), 4);
        // Gives the "ledger-taken" case a key to run into, and the final query its count of 1.
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('L1', 'x')")));
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        // Moves an entry out of ledger L1, which frees its id there. With an unknown id it matches
        // nothing, and that is how the "pair-gone" case is made.
        const QString mark = QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?");
        // A failure before leaves its trace: each call sets its own outcome.
        App().DbLastOutcome = DbOutcome::Corrupt;
        // A text no real error would carry, so a stale one is noticed in the comparison with
        // r.error.
        App().DbLastError = QStringLiteral("before");
        DbResult r;
        if (call == QLatin1String("query"))
            r = RunQuery(QStringLiteral("SELECT ID FROM Zhang"));
        else if (call == QLatin1String("insert-new"))
            r = RunWrite(insert, {QStringLiteral("A01050000002")});
        else if (call == QLatin1String("no-kind"))
            r = RunWrite(QStringLiteral("DROP TABLE Zhang"));
        else if (call == QLatin1String("insert-taken"))
            r = RunWrite(insert, {QStringLiteral("A01050000001")});
        else if (call == QLatin1String("ledger-taken"))
            r = RunWrite(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES (?, 'y')"),
                         {QStringLiteral("L1")});
        else if (call == QLatin1String("bad-table"))
            r = RunQuery(QStringLiteral("SELECT a FROM nowhere"));
        else if (call == QLatin1String("bad-column"))
            r = RunWrite(QStringLiteral("INSERT INTO Zhang (ZBID, nosuch) VALUES ('L1', 1)"));
        else if (call == QLatin1String("pair-ok"))
            r = RunPair(mark, {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000002")});
        else if (call == QLatin1String("pair-taken"))
            r = RunPair(mark, {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000003")});
        else if (call == QLatin1String("pair-gone"))
            r = RunPair(mark, {QStringLiteral("none")}, insert, {QStringLiteral("A01050000002")});
        else if (call == QLatin1String("pair-bad"))
            r = RunPair(mark, {QStringLiteral("A01050000001")},
                        QStringLiteral("INSERT INTO nowhere VALUES (1)"), {});
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.applied(), applied);
        QCOMPARE(r.count(), rows);
        // Only a pair whose first write found no row changed nothing with Ok.
        QCOMPARE(r.nothingChanged, call == QLatin1String("pair-gone"));
        // The error text is filled exactly when something went wrong on the way or at the server;
        // a statement turned away for its kind carries none.
        QCOMPARE(r.error.isEmpty(), outcome == DbOutcome::Ok || outcome == DbOutcome::NotSent);
        QCOMPARE(App().DbLastOutcome, outcome);
        QCOMPARE(App().DbLastError, r.error);
        // The next call works and says so.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM ZbLst")).value(), QStringLiteral("1"));
        QCOMPARE(App().DbLastOutcome, DbOutcome::Ok);
        QVERIFY(App().DbLastError.isEmpty());
    }

    // A call made while another runs (from an event handler during a
    // streaming read) is refused unsent, whatever its kind; the running call
    // still ends as it would have.
    void callInsideCallRefused_data() { addBackendColumn(); }
    // WithPooledConnection runs the callback while its own call is still in progress, which stands
    // in for an event handler firing during a read. The calls made inside it must all come back
    // NotSent.
    void callInsideCallRefused()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        QList<DbResult> inner;
        // Starts at -1, so a callback that never ran cannot pass for one that sent nothing.
        qint64 sentInside = -1;
        const DbResult outer = WithPooledConnection(
            QStringLiteral("SELECT ID FROM Zhang"), [&](QSqlDatabase &, const QString &, NativeRead &) {
                // The outer statement may already have been counted, so the inner calls are
                // measured from here and not from the start of the test.
                const qint64 before = App().DbStatementsSent;
                inner << RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang"))
                      << RunWrite(insert, {QStringLiteral("A01050000002")})
                      << RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ID = ?"),
                                 {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000003")});
                sentInside = App().DbStatementsSent - before;
            });
        QCOMPARE(outer.outcome, DbOutcome::Ok);
        QCOMPARE(inner.size(), 3);
        for (const DbResult &r : inner) {
            QCOMPARE(r.outcome, DbOutcome::NotSent);
            QVERIFY(!r.applied());
            QCOMPARE(r.count(), 0);
        }
        QCOMPARE(sentInside, 0);
        // Still one live entry: the inner insert did not add 002 and the inner pair did not move
        // 001 away.
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value(0).value(0),
            QStringLiteral("1"));
        // Once the running call has ended, the same calls go through.
        QCOMPARE(RunWrite(insert, {QStringLiteral("A01050000002")}).outcome, DbOutcome::Ok);
        // The seeded entry plus 002, which was inserted after the outer call had ended.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("2"));
        // This test does not check the pointer's pattern, so it only drops the log.
        busyCalls_.clear();
    }

    // Quantities come back in a form a numeric conversion reads exactly.
    void numbersAsText_data()
    {
        // The value is stored as a double and must be read back as the plain decimal text next to
        // it. 1e15 must not turn into exponent form, nor may 0.00000001 become 1e-08.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const struct {
            const char *name;
            double value;
            const char *text;
        } cases[] = {
            {"whole", 10, "10"},
            {"fraction", 2.5, "2.5"},
            {"negative", -0.1, "-0.1"},
            {"zero", 0, "0"},
            {"large", 1e15, "1000000000000000"},
            {"many digits", 1234567.891, "1234567.891"},
            {"tiny", 0.00000001, "0.00000001"},
        };
        for (const QString &b : AllBackends())
            for (const auto &c : cases)
                QTest::newRow(qPrintable(b + QStringLiteral(": ") + QLatin1String(c.name)))
                    << b << c.value << QString::fromLatin1(c.text);
    }
    // Reads the same number as a plain column, as a grouped sum and as an ungrouped sum, because a
    // driver may give an aggregate another type than the column and so format it differently.
    void numbersAsText()
    {
        QFETCH(QString, backend);
        QFETCH(double, value);
        QFETCH(QString, text);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), value);
        // With a single row the group holds one value, so SL and SUM(SL) have to give the same
        // text.
        const DbResult grouped = RunQuery(QStringLiteral("SELECT SL, SUM(SL) FROM Zhang GROUP BY SL"));
        QCOMPARE(grouped.count(), 1);
        QCOMPARE(grouped.value(0, 0), text);
        QCOMPARE(grouped.value(0, 1), text);
        QCOMPARE(
            RunQuery(QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ITEM = ?"), {QStringLiteral("物品")})
                .value(),
            text);
        bool ok = false;
        // The round trip is exact: converting the text must give the very double that was stored,
        // not just a close one.
        QCOMPARE(grouped.value().toDouble(&ok), value);
        QVERIFY(ok);
    }

    // Values with SQL's special characters reach the server as values.
    void boundParameters_data() { addBackendColumn(); }
    // Stores and searches awkward texts through ? parameters. Each count would change if a
    // character in a value were taken as SQL syntax, as a wildcard or as an escape.
    void boundParameters()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        // Holds a single quote, a percent sign, an underscore, a semicolon, a comment start,
        // double quotes and non-Latin characters in one value, which must come back unchanged.
        const QString tricky = QStringLiteral("O'Brien's 100% a_b; --\"x\" 物品甲");
        const QString insert = QStringLiteral(
            "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // The last parameter is a null QString; the count of empty remarks further down depends on
        // it.
        QCOMPARE(RunWrite(insert,
                          {QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("2024-01-05 09:30"),
                           QStringLiteral("A01050000001"), tricky, 1.5, QString()})
                     .outcome,
                 DbOutcome::Ok);
        // Differs from the next entry only where the underscore stands. Comparing with = must find
        // "a_b" alone; if the underscore acted as a wildcard, both would match and the count would
        // be 2.
        insertEntry(QStringLiteral("A01050000002"), QStringLiteral("axb"), 1);
        insertEntry(QStringLiteral("A01050000003"), QStringLiteral("a_b"), 1);
        QCOMPARE(RunQuery(QStringLiteral("SELECT ITEM FROM Zhang WHERE ITEM = ?"), {tricky}).value(), tricky);
        QCOMPARE(
            RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ITEM = ?"), {QStringLiteral("a_b")})
                .value(),
            QStringLiteral("1"));
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ITEM LIKE ?"),
                          {QStringLiteral("%物品%")})
                     .value(),
                 QStringLiteral("1"));
        // In a LIKE pattern the percent signs of the value do act as wildcards, so this asks for
        // texts containing "100", which only the awkward one does.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ITEM LIKE ?"),
                          {QStringLiteral("%100%%")})
                     .value(),
                 QStringLiteral("1"));
        // A backslash in a pattern is the character itself on every backend.
        insertEntry(QStringLiteral("A01050000004"), QStringLiteral("C:\\盘"), 1);
        // PostgreSQL by default takes a backslash in a LIKE pattern as an escape, SQLite does not.
        // The gateway has to level this out for the same search to find the entry on both.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ITEM LIKE ?"),
                          {QStringLiteral("%:\\盘%")})
                     .value(),
                 QStringLiteral("1"));
        // The pattern is percent, backslash, percent. Read literally it finds the one text
        // containing a backslash; read as an escape it would look for texts ending in a percent
        // sign and find none.
        QCOMPARE(
            RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ITEM LIKE ?"), {QStringLiteral("%\\%")})
                .value(),
            QStringLiteral("1"));
        // A null text parameter is written as "", not as NULL.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE BZ = ''")).value(0).value(0),
                 QStringLiteral("4"));
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT USR FROM Zhang WHERE ID = 'A01050000001'")).value(0).value(0),
            QStringLiteral("张三"));
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0).value(0),
                 QStringLiteral("4"));
    }

    void pairIsAtomic_data() { addBackendColumn(); }
    // A pair marks the old entry and inserts its replacement in one transaction. The test makes
    // the second write fail in several ways and checks after each that the first one left no
    // trace, then lets a pair succeed.
    void pairIsAtomic()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 5);
        insertEntry(QStringLiteral("A01050000002"), QStringLiteral("物品"), 6);
        // Replaces the ledger id with the marker, so the entry drops out of ledger L1 but the row
        // stays in the table.
        const QString mark = QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ?");
        const QString insert = QStringLiteral(
            "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
            "VALUES (?, 'op', '2024-01-05 10:00', ?, ?, ?, '')");
        // Built from the replacement's id, the ledger and the time, joined by "#".
        const QString marker = QStringLiteral("A01050000009#L1#2024-01-05 10:00");
        // Reads the ids left in L1 through TestDb, in a fixed order so that the lists can be
        // compared directly.
        const auto liveIds = [] {
            QStringList ids;
            for (const QStringList &r :
                 TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = 'L1' ORDER BY ID")))
                ids << r.value(0);
            return ids;
        };

        // The replacement collides with a live entry's id: nothing may change.
        QCOMPARE(RunPair(mark, {marker, QStringLiteral("L1"), QStringLiteral("A01050000001")}, insert,
                         {QStringLiteral("L1"), QStringLiteral("A01050000002"), QStringLiteral("物品"), 7})
                     .outcome,
                 DbOutcome::Duplicate);
        QCOMPARE(liveIds(), (QStringList{QStringLiteral("A01050000001"), QStringLiteral("A01050000002")}));
        // Here the first write succeeds and the second names a table that does not exist, so an
        // unchanged list proves that the first was rolled back.
        QCOMPARE(RunPair(mark, {marker, QStringLiteral("L1"), QStringLiteral("A01050000001")},
                         QStringLiteral("INSERT INTO nowhere VALUES (1)"), {})
                     .outcome,
                 DbOutcome::Refused);
        QCOMPARE(liveIds(), (QStringList{QStringLiteral("A01050000001"), QStringLiteral("A01050000002")}));
        // A statement of no kind is not run at all.
        QCOMPARE(RunPair(mark, {marker, QStringLiteral("L1"), QStringLiteral("A01050000001")},
                         QStringLiteral("SELECT ID FROM Zhang"), {})
                     .outcome,
                 DbOutcome::NotSent);
        QCOMPARE(liveIds(), (QStringList{QStringLiteral("A01050000001"), QStringLiteral("A01050000002")}));

        QVERIFY(RunPair(mark, {marker, QStringLiteral("L1"), QStringLiteral("A01050000001")}, insert,
                        {QStringLiteral("L1"), QStringLiteral("A01050000009"), QStringLiteral("物品"), 7})
                    .applied());
        // Entry 001 has left the ledger and 009 has taken its place; 002 was not touched.
        QCOMPARE(liveIds(), (QStringList{QStringLiteral("A01050000002"), QStringLiteral("A01050000009")}));
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = 'A01050000001'"))
                     .value(0)
                     .value(0),
                 marker);
        // Autocommit is back: a single write is kept.
        QCOMPARE(RunWrite(QStringLiteral("DELETE FROM Zhang WHERE ID = ?"), {QStringLiteral("A01050000002")})
                     .outcome,
                 DbOutcome::Ok);
        // Closing the connection would discard a delete still sitting in an open transaction. The
        // two rows counted next are the marked 001 and the new 009.
        ResetConnection();
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0).value(0),
                 QStringLiteral("2"));
        // Four pairs and one delete. A pair counts as one call, however many statements it sends,
        // and so does the pair that was not sent.
        checkBusyPairs(5);
    }

    void batchIsAllOrNothing_data() { addBackendColumn(); }
    // Checks RunBatch by its three visible effects: the number of statements sent, the number of
    // rows affected and what is left in the table.
    void batchIsAllOrNothing()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 5);
        const QString insert = QStringLiteral(
            "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES ('L1', 'op', '2024-01-05 10:00', ?, "
            "'物品', 1, '')");
        const auto live = [] {
            return TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'"))
                .value(0)
                .value(0);
        };
        DbResult r;
        // Runs a batch, leaves its result in r and returns how many statements went out,
        // transaction control included.
        const auto sent = [&r](const QList<Statement> &writes) {
            const qint64 before = App().DbStatementsSent;
            r = RunBatch(writes);
            return App().DbStatementsSent - before;
        };
        const auto id = [](const char *text) { return QVariantList{QString::fromLatin1(text)}; };
        // The last write collides with the first: none of them stays.
        QCOMPARE(
            sent({{insert, id("A01050000002")}, {insert, id("A01050000003")}, {insert, id("A01050000002")}}),
            5);
        // The five statements are the begin, three inserts of which the last meets the taken id
        // 002, and the rollback. Only the seeded entry is left.
        QCOMPARE(r.outcome, DbOutcome::Duplicate);
        QCOMPARE(live(), QStringLiteral("1"));
        // A batch holding a statement that is no write is not sent at all.
        for (const char *sql :
             {"SELECT ID FROM Zhang", "WITH x AS (SELECT 1 AS a) SELECT a FROM x",
              "WITH x AS (DELETE FROM Zhang RETURNING ID) SELECT ID FROM x", "WITH x AS (SELECT 1"}) {
            // The insert comes first in the list, so a count of 0 shows that the whole batch is
            // looked through before anything goes out. The WITH that deletes is refused like the
            // others, since it does not start as a write.
            QCOMPARE(sent({{insert, id("A01050000004")}, {QString::fromLatin1(sql), {}}}), 0);
            QCOMPARE(r.outcome, DbOutcome::NotSent);
        }
        QCOMPARE(live(), QStringLiteral("1"));
        // An empty batch succeeds without a single statement, so callers need not check for an
        // empty list.
        QCOMPARE(sent({}), 0);
        QVERIFY(r.ok());
        // One write goes alone, more between begin and commit; affected
        // counts the rows of all of them.
        QCOMPARE(sent({{insert, id("A01050000002")}}), 1);
        QVERIFY(r.ok());
        QCOMPARE(r.affected, 1);
        // Four statements: begin, insert, update, commit.
        QCOMPARE(sent({{insert, id("A01050000003")},
                       {QStringLiteral("UPDATE Zhang SET SL = 2 WHERE ZBID = 'L1'"), {}}}),
                 4);
        QVERIFY(r.ok());
        // One row inserted plus three updated, since the update sees 001, 002 and the row 003
        // added just before it in the same transaction.
        QCOMPARE(r.affected, 4);
        // Committed, and autocommit is back.
        QCOMPARE(RunWrite(QStringLiteral("DELETE FROM Zhang WHERE ID = ?"), id("A01050000001")).affected, 1);
        ResetConnection();
        // 001 was deleted, which leaves 002 and 003, both with SL = 2. They are counted after a
        // reset, so they must have been committed.
        QCOMPARE(live(), QStringLiteral("2"));
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE SL = 2")).value(0).value(0),
                 QStringLiteral("2"));
        // One colliding batch, four refused ones, the empty one, the single write, the batch of
        // two and the delete: nine.
        checkBusyPairs(9);
    }

    void serverNow_data() { addBackendColumn(); }
    // The dialect follows the server and not the way to it: "odbc-sqlite" must give the same name
    // as "sqlite".
    void serverNow()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        const Dialect &d = CurrentDialect();
        QCOMPARE(d.name, IsPostgres(backend) ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
        QVERIFY(!d.caseInsensitiveText);
        const QString now = RunQuery(d.serverNowSql).value();
        // Fixes the format to seconds, without a fraction or time zone, since the text is used as
        // it comes.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        QVERIFY2(form.match(now).hasMatch(), qPrintable(now));
        const QDate day = QDate::fromString(now.left(10), QStringLiteral("yyyy-MM-dd"));
        // A day's difference is allowed, because the server's clock may be in another time zone or
        // midnight may pass between the two readings.
        QVERIFY(qAbs(day.daysTo(QDate::currentDate())) <= 1);
    }

    // Works on the settings alone and needs no server. With an empty connect string the driver's
    // name decides; otherwise the DRIVER part of the connect string does.
    void sqlServerDialect()
    {
        App().Db.backend = QStringLiteral("odbc");
        App().Db.odbcConnectString.clear();
        App().Db.odbcDriver = QStringLiteral("SQL Server");
        QCOMPARE(CurrentDialect().name, QStringLiteral("sqlserver"));
        QVERIFY(CurrentDialect().caseInsensitiveText);
        QVERIFY(CurrentDialect().serverNowSql.startsWith(QLatin1String("SELECT ")));
        // A path naming another server does not decide.
        App().Db.odbcConnectString = QStringLiteral("DRIVER={SQLite3};DATABASE={/tmp/postgresql.db}");
        QCOMPARE(CurrentDialect().name, QStringLiteral("sqlite"));
        // odbcDriver still says "SQL Server" here, so the answer shows that the connect string
        // takes precedence over it.
        App().Db.odbcConnectString = QStringLiteral("Driver={PostgreSQL Unicode};Server=h");
        QCOMPARE(CurrentDialect().name, QStringLiteral("postgresql"));
    }

    // An unreachable server gives "" within the connect timeout, and the
    // busy pointer is back to normal.
    void unreachableServer_data()
    {
        // The setup name is taken apart by the test: a name ending in "silent" gets a listening
        // port, and its beginning chooses the backend and the form of the address.
        QTest::addColumn<QString>("setup");
        QTest::newRow("postgresql, port closed") << QStringLiteral("pg-closed");
        QTest::newRow("postgresql, server silent") << QStringLiteral("pg-silent");
        QTest::newRow("odbc postgresql, port closed") << QStringLiteral("odbc-pg-closed");
        QTest::newRow("odbc postgresql, server silent") << QStringLiteral("odbc-pg-silent");
        QTest::newRow("odbc sql server (FreeTDS), server silent") << QStringLiteral("tds-silent");
        QTest::newRow("sqlite, folder cannot be made") << QStringLiteral("sqlite-bad");
    }
    // Points each backend at a place it cannot open and makes three calls. Each must give up by
    // itself, report NotSent because no statement left, and switch the busy pointer back.
    void unreachableServer()
    {
        QFETCH(QString, setup);
        const bool silent = setup.endsWith(QLatin1String("silent"));
        // Lives until the end of the test, so the silent port stays open during all three calls.
        LoopbackPort port(silent);
        // Drops a connection pooled by an earlier test, so that the calls below have to connect
        // anew.
        ResetConnection();
        AppState &a = App();
        a.Db.odbcConnectString.clear();
        a.Db.odbcDriver = QStringLiteral("SQL Server");
        a.DatabaseName = QStringLiteral("qingbu");
        a.DbUserId = QStringLiteral("qingbu");
        a.DbPassword = QStringLiteral("x");
        const QString where = QStringLiteral("127.0.0.1:") + QString::number(port.port());
        if (setup.startsWith(QLatin1String("pg-"))) {
            a.Db.backend = QStringLiteral("postgresql");
            a.ServerAddress = where;
        } else if (setup.startsWith(QLatin1String("odbc-pg-"))) {
            a.Db.backend = QStringLiteral("odbc");
            a.Db.odbcConnectString = QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=") +
                                     QString::number(port.port()) +
                                     QStringLiteral(";DATABASE=qingbu;UID=qingbu;PWD={x}");
        } else if (setup == QLatin1String("tds-silent")) {
            // SQL Server addresses separate the port with a comma, not a colon. The password holds
            // the characters that end or brace a value in a connect string, so a wrongly quoted
            // one would break the string before the driver got as far as the listener.
            a.Db.backend = QStringLiteral("odbc");
            a.Db.odbcDriver = QStringLiteral("FreeTDS");
            a.ServerAddress = QStringLiteral("127.0.0.1,") + QString::number(port.port());
            a.DbPassword = QStringLiteral("p;w}d{x");
        } else {
            // Nothing can be created under /proc, so making the folder for the file fails even for
            // a privileged user.
            a.Db.backend = QStringLiteral("sqlite");
            a.Db.sqliteFile = QStringLiteral("/proc/no-such-folder/ledger.sqlite");
        }
        busyCalls_.clear();
        QElapsedTimer t;
        t.start();
        QCOMPARE(RunQuery(QStringLiteral("SELECT ITEM FROM Zhang")).outcome, DbOutcome::NotSent);
        // Waiting out the timeout shows the driver read the braced values and
        // reached the listener.
        if (silent)
            QVERIFY2(t.elapsed() > 3000, qPrintable(QString::number(t.elapsed())));
        // value() gives "" here as well, so a caller that reads only the value sees an empty
        // answer.
        QCOMPARE(RunQuery(QStringLiteral("SELECT ITEM FROM Zhang")).value(), QString());
        QCOMPARE(RunWrite(QStringLiteral("UPDATE Zhang SET SL = 1")).outcome, DbOutcome::NotSent);
        QCOMPARE(App().DbLastOutcome, DbOutcome::NotSent);
        // Three calls, each giving up after at most five seconds.
        QVERIFY2(t.elapsed() < 3 * 7000, qPrintable(QString::number(t.elapsed())));
        // Failing to connect does not skip the "off": three calls, three pairs.
        checkBusyPairs(3);
    }

    // A connection the server dropped is replaced, before the statement when
    // it sat idle, after its failure otherwise.
    void droppedConnection_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("idleCheck");
        QTest::newRow("postgresql") << QStringLiteral("postgresql") << false;
        QTest::newRow("postgresql, idle check") << QStringLiteral("postgresql") << true;
        QTest::newRow("odbc-postgresql") << QStringLiteral("odbc-postgresql") << false;
        QTest::newRow("odbc-postgresql, idle check") << QStringLiteral("odbc-postgresql") << true;
    }
    // Has the server end the gateway's session from outside and checks that the next write
    // arrives, exactly once and over a new session.
    void droppedConnection()
    {
        QFETCH(QString, backend);
        QFETCH(bool, idleCheck);
        USE_BACKEND(backend);
        // Each PostgreSQL connection has its own server process, so an equal pid means the same
        // connection and a different one means it was replaced.
        const QString backendPid = QStringLiteral("SELECT pg_backend_pid()");
        const QString pid = RunQuery(backendPid).value();
        QVERIFY(!pid.isEmpty());
        QCOMPARE(RunQuery(backendPid).value(), pid);  // the connection is kept

        // Sent over TestDb's own connection, since a session ending itself would be a different
        // case.
        QVERIFY(TestDb::Exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid.toInt()}));
        // The server ends a process some time after answering the request, so this waits until the
        // pid is gone, for at most 100 * 20 ms = 2 s.
        for (int i = 0; i < 100; ++i) {
            if (TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"),
                             {pid.toInt()})
                    .value(0)
                    .value(0) == QLatin1String("0"))
                break;
            QTest::qWait(20);
        }
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        if (idleCheck) {
            // Pretend the connection sat idle: the write fails on the closed
            // connection and is sent again on a new one.
            App().Db.idleCheckMs = -1;
            QCOMPARE(RunWrite(insert, {QStringLiteral("A1")}).outcome, DbOutcome::Ok);
            QVERIFY(RunQuery(backendPid).value() != pid);
        } else {
            // The statement fails on the dropped connection and is run once
            // more on a new one.
            QCOMPARE(RunWrite(insert, {QStringLiteral("A1")}).outcome, DbOutcome::Ok);
            QCOMPARE(App().DbLastOutcome, DbOutcome::Ok);
            const QString newPid = RunQuery(backendPid).value();
            QVERIFY(!newPid.isEmpty() && newPid != pid);
        }
        // One row and not two: the first attempt failed before storing anything, and the second
        // stored the entry.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0).value(0),
                 QStringLiteral("1"));
    }

    // The server stored the row but its answer never came: the caller is
    // told the answer was lost, not that the key was taken.
    void lostAnswer_data()
    {
        // Two backends, two kinds of call and two states of the server after the cut make eight
        // rows.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("serverAway");
        for (const char *b : {"postgresql", "odbc-postgresql"})
            for (const char *c : {"insert", "pair"})
                for (const bool away : {false, true})
                    QTest::newRow(
                        qPrintable(QLatin1String(b) + QStringLiteral(", ") + QLatin1String(c) +
                                   (away ? QStringLiteral(", server away after the cut") : QString())))
                        << QString::fromLatin1(b) << QString::fromLatin1(c) << away;
    }
    // Lets the server do the work but cuts the connection before its answer gets back. The gateway
    // cannot know whether the write took hold and has to report Lost.
    void lostAnswer()
    {
        QFETCH(QString, backend);
        QFETCH(QString, call);
        QFETCH(bool, serverAway);
        USE_BACKEND(backend);
        QString host;
        int port = 0;
        // Gives the real server's address, which the proxy forwards to. RouteThrough then points
        // the gateway at the proxy, while TestDb keeps its direct way.
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        // Opens the first connection ahead of the cut, so that the counts further down start from
        // 1.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("1"));
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        DbResult r;
        // A single insert is stored as soon as it has run, so the cut follows its reply. A pair is
        // stored only at COMMIT, so there the cut has to wait for the reply to that.
        if (call == QLatin1String("insert")) {
            proxy.cutAfterReplyTo("INSERT INTO Zhang", 0, serverAway);
            r = RunWrite(insert, {QStringLiteral("A01050000002")});
        } else {
            proxy.cutAfterReplyTo("COMMIT", 0, serverAway);
            r = RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?"),
                        {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000002")});
        }
        // Makes sure the fault really happened; otherwise the checks below would judge an ordinary
        // call.
        QCOMPARE(proxy.cutsDone(), 1);
        QCOMPARE(r.outcome, DbOutcome::Lost);
        QVERIFY(!r.error.isEmpty());
        proxy.heal();
        // The server did the work.
        QCOMPARE(TestDb::Rows(
                     QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1' AND ID = 'A01050000002'"))
                     .value(0)
                     .value(0),
                 QStringLiteral("1"));
        // Sent again, the same row is refused by its key.
        QCOMPARE(RunWrite(insert, {QStringLiteral("A01050000002")}).outcome, DbOutcome::Duplicate);
        // The insert leaves the seeded entry and 002, which is 2. The pair moved 001 out of the
        // ledger and added 002, which is 1.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value(),
                 call == QLatin1String("insert") ? QStringLiteral("2") : QStringLiteral("1"));
        // A cut insert is sent once more on a new connection, refused by its
        // key and reported lost (after a connection refused while the server
        // was away); a cut COMMIT is never sent again. The cut costs its
        // connection, the refusals by the key none.
        QCOMPARE(proxy.connectionsSeen(), call == QLatin1String("insert") && serverAway ? 3 : 2);
        // The proxy is destroyed when the test returns, so the pooled connection that runs through
        // it is given up first.
        ResetConnection();
    }

    // Every PostgreSQL connection asks for TCP keepalives, so that a router
    // keeps the mapping of a connection that sits idle.
    void keepalivesOnServerConnections()
    {
        // Needs the native backend, because the settings are read from the libpq connection
        // itself.
        USE_BACKEND(QStringLiteral("postgresql"));
        QMap<QString, QString> settings;
        RunQuery(QStringLiteral("SELECT 1"));
        WithPooledConnection(
            QStringLiteral("SELECT 1"), [&](QSqlDatabase &, const QString &, NativeRead &read) {
                PGconn *conn = read.pg;
                // On failure this returns from the callback only; the map then stays empty and the
                // comparisons below fail.
                QVERIFY(conn);
                // libpq allocates this array. It ends with an entry whose keyword is null, a
                // setting that was not given has a null val, and it must be freed with
                // PQconninfoFree.
                PQconninfoOption *options = PQconninfo(conn);
                for (PQconninfoOption *o = options; o && o->keyword; ++o)
                    if (o->val)
                        settings.insert(QString::fromLatin1(o->keyword), QString::fromUtf8(o->val));
                PQconninfoFree(options);
            });
        // The values are seconds and a count: the first probe goes out after 30 s of silence, then
        // up to 3 probes 10 s apart, so a dead peer is noticed after roughly a minute.
        QCOMPARE(settings.value(u"keepalives"_qs), u"1"_qs);
        QCOMPARE(settings.value(u"keepalives_idle"_qs), u"30"_qs);
        QCOMPARE(settings.value(u"keepalives_interval"_qs), u"10"_qs);
        QCOMPARE(settings.value(u"keepalives_count"_qs), u"3"_qs);
        QCOMPARE(settings.value(u"connect_timeout"_qs), u"5"_qs);
    }

    // A statement the server refuses (its key, an error in it) keeps the
    // connection: a transaction is rolled back first, and nothing of it stays.
    void refusalKeepsTheConnection_data()
    {
        // Unlike a cut, a refusal is an answer: the connection is healthy and must be kept, or
        // each taken key would cost a reconnect.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("call");
        QTest::addColumn<DbOutcome>("outcome");
        for (const char *b : {"postgresql", "odbc-postgresql"}) {
            const QString name = QLatin1String(b);
            QTest::newRow(qPrintable(name + u", key taken"_qs))
                << name << u"insert"_qs << DbOutcome::Duplicate;
            QTest::newRow(qPrintable(name + u", pair, second key taken"_qs))
                << name << u"pair"_qs << DbOutcome::Duplicate;
            QTest::newRow(qPrintable(name + u", server error"_qs)) << name << u"bad"_qs << DbOutcome::Refused;
        }
    }
    // Counts connections at the proxy. It must have seen one in the end, through the refusal, the
    // check and a further write.
    void refusalKeepsTheConnection()
    {
        QFETCH(QString, backend);
        QFETCH(QString, call);
        QFETCH(DbOutcome, outcome);
        USE_BACKEND(backend);
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        // 003 is the id the pair's insert runs into after its update has already moved 001.
        insertEntry(QStringLiteral("A01050000003"), QStringLiteral("物品"), 4);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("2"));
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        DbResult r;
        if (call == u"insert"_qs)
            r = RunWrite(insert, {QStringLiteral("A01050000001")});
        else if (call == u"pair"_qs)
            r = RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?"),
                        {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000003")});
        else
            r = RunQuery(QStringLiteral("SELECT nothing FROM Zhang"));
        QCOMPARE(r.outcome, outcome);
        // The first write of the pair was rolled back with it.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value(),
                 QStringLiteral("2"));
        // Runs on the same connection, so a transaction left open or aborted by the refusal would
        // make this write fail.
        QCOMPARE(RunWrite(insert, {QStringLiteral("A01050000002")}).outcome, DbOutcome::Ok);
        QCOMPARE(proxy.connectionsSeen(), 1);
        ResetConnection();
    }

    // A network that holds packets without a reset: the call gives up at its
    // deadline, the connection is dropped and the next call works.
    void stalledNetwork_data()
    {
        // Lost means that the statement went out and no answer came. In the last row the stall
        // hits while connecting, so nothing was sent and the outcome is NotSent.
        QTest::addColumn<QString>("call");
        QTest::addColumn<DbOutcome>("outcome");
        QTest::newRow("query") << QStringLiteral("query") << DbOutcome::Lost;
        QTest::newRow("insert") << QStringLiteral("insert") << DbOutcome::Lost;
        QTest::newRow("pair") << QStringLiteral("pair") << DbOutcome::Lost;
        // The first read after an idle period is sent again on a new
        // connection, which the stall holds as well.
        QTest::newRow("idle connection") << QStringLiteral("idle") << DbOutcome::Lost;
        QTest::newRow("new connection") << QStringLiteral("connect") << DbOutcome::NotSent;
    }
    // Stalls the proxy, makes one call and measures how long it blocks, then lets the network go
    // on and checks that the gateway recovers by itself.
    void stalledNetwork()
    {
        QFETCH(QString, call);
        QFETCH(DbOutcome, outcome);
        USE_BACKEND(QStringLiteral("postgresql"));
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        // A short deadline keeps the test quick. It is set in the shared settings, so the end of
        // the test puts the default back.
        App().Db.statementTimeoutMs = 2000;
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        // Opens the connection before the stall. The "connect" row leaves this out, so its call
        // meets the stall while connecting.
        if (call != QLatin1String("connect"))
            QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("1"));
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        proxy.stall();
        QElapsedTimer t;
        t.start();
        DbResult r;
        if (call == QLatin1String("insert"))
            r = RunWrite(insert, {QStringLiteral("A01050000002")});
        else if (call == QLatin1String("pair"))
            r = RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?"),
                        {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000002")});
        else {
            // With -1 a connection counts as idle at once, which makes this read the first one
            // after a pause.
            if (call == QLatin1String("idle"))
                App().Db.idleCheckMs = -1;
            r = RunQuery(QStringLiteral("SELECT ID FROM Zhang"));
        }
        const qint64 blocked = t.elapsed();
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.count(), 0);
        // The deadline, plus the connect limit where a new connection was tried.
        QVERIFY2(blocked < 2000 + 5000 + 1500, qPrintable(QString::number(blocked)));
        // The lower bound shows that the call waited for its deadline instead of failing at once;
        // 100 ms are allowed for coarse timers.
        if (call != QLatin1String("connect"))
            QVERIFY2(blocked >= 1900, qPrintable(QString::number(blocked)));
        qInfo("blocked %lld ms", blocked);
        proxy.heal();
        // Ends the pretended pause, so the read below is an ordinary one.
        App().Db.idleCheckMs = 30000;
        // A held insert may still reach the server once the network lets
        // it through: that is why the answer counts as lost, not refused.
        const QString rows = RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value();
        QCOMPARE(App().DbLastOutcome, DbOutcome::Ok);
        // 1 is the seeded entry alone, or after a pair either the old entry or its replacement. 2
        // is possible only when the held insert was delivered late.
        QVERIFY2(
            rows == QLatin1String("1") || (call == QLatin1String("insert") && rows == QLatin1String("2")),
            qPrintable(rows));
        // A default-constructed DbConfig supplies the value, so the default is not repeated here.
        App().Db.statementTimeoutMs = DbConfig().statementTimeoutMs;
        ResetConnection();
    }

    // A router forgot the connection while the shop paused: the save's id
    // probe, the first read after the pause, is given up after a short
    // deadline and sent again on a new connection; the row is stored once.
    // After an ordinary pause the save costs no statement more.
    void silentDropAfterPause_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("pause only") << false;
        QTest::newRow("connection dropped by a router") << true;
    }
    // Measures what a save costs in statements when all is well, then saves after a simulated
    // pause and compares. One more statement is allowed when the connection was dropped, none
    // otherwise.
    void silentDropAfterPause()
    {
        QFETCH(bool, dropped);
        USE_BACKEND(QStringLiteral("postgresql"));
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        EntryStore store;
        // Leaves the row's id empty and passes the store an id prefix instead. The three saves
        // differ in their remark, by which the last one is found in the table.
        const auto save = [&](const QString &remark) {
            EntryRow row{QStringLiteral("L1"),
                         QStringLiteral("张三"),
                         QStringLiteral("2013-01-11 08:51"),
                         {},
                         QStringLiteral("物品"),
                         1,
                         remark};
            return store.add(row, QStringLiteral("A0111"), 3000000);
        };
        QVERIFY(save(QStringLiteral("before")).stored());
        const qint64 sentBefore = App().DbStatementsSent;
        // The cost is taken from the second save, when the connection is already up, so nothing
        // that belongs to opening it is counted.
        QVERIFY(save(QStringLiteral("again")).stored());
        const qint64 perSave = App().DbStatementsSent - sentBefore;
        // A pause longer than the idle period.
        App().DbPoolLastUse -= App().Db.idleCheckMs + 1000;
        // The pause is made by moving the time of last use back, with no sleeping: with the
        // threshold of 30000 ms set in init() the connection looks 31 s old.
        if (dropped)
            proxy.dropSilently();
        QElapsedTimer t;
        t.start();
        const qint64 sent = App().DbStatementsSent;
        const EntryStore::Outcome o = save(QStringLiteral("after"));
        const qint64 took = t.elapsed();
        qInfo("save after the pause: %lld ms, %lld statements", took, App().DbStatementsSent - sent);
        QVERIFY(o.stored());
        // The one extra statement is the read that was sent again. The insert itself must not be
        // repeated.
        QCOMPARE(App().DbStatementsSent - sent, perSave + (dropped ? 1 : 0));
        // Dropped: the new connection, and the cancel request for the read
        // given up.
        QCOMPARE(proxy.connectionsSeen(), dropped ? 3 : 1);
        // The wait must be the short deadline for a first read, about two seconds, and not the one
        // for ordinary statements.
        if (dropped)
            QVERIFY2(took >= 1900 && took < 4000, qPrintable(QString::number(took)));
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE BZ = 'after'")).value(0).value(0),
            QStringLiteral("1"));
        ResetConnection();
    }

    // An answer that trickles in over a slow link leaves no slice of the
    // wait empty, yet the desktop gets its turn all along; the wait window
    // never falls due while the answer is coming. A fast call never lets the
    // events run.
    void slowAnswerKeepsTheEventsRunning()
    {
        USE_BACKEND(QStringLiteral("postgresql"));
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        QCOMPARE(RunQuery(QStringLiteral("SELECT 1")).value(), QStringLiteral("1"));
        // Keeps a copy of the shared hooks, since the ones installed below refer to local
        // variables of this test.
        const PlatformHooks before = App().Hooks;
        int ticks = 0;
        qint64 longest = 0;
        App().Hooks.waiting = [&](qint64 waitedMs) {
            ++ticks;
            longest = qMax(longest, waitedMs);
            return false;
        };
        App().Hooks.waitOver = [] {};
        // Puts the hooks back on an early return from a failed check, too. It is declared after
        // the counters and so runs before they are gone; a hook called later would otherwise write
        // to dead variables.
        auto restore = qScopeGuard([before] { App().Hooks = before; });
        QCOMPARE(RunQuery(QStringLiteral("SELECT 2")).value(), QStringLiteral("2"));
        // A quick answer arrives before the first turn is due, so ordinary calls do not open the
        // door to other events.
        QCOMPARE(ticks, 0);

        // About 600 KB in blocks of 4 KB, each held 15 ms: over two seconds.
        proxy.slowReplies(15);
        QElapsedTimer t;
        t.start();
        const DbResult r =
            RunQuery(QStringLiteral("SELECT repeat('x', 600) FROM generate_series(1, 1000) AS g"));
        const qint64 took = t.elapsed();
        proxy.heal();
        qInfo("%lld ms, %d turns, longest wait %lld ms", took, ticks, longest);
        QCOMPARE(r.outcome, DbOutcome::Ok);
        QCOMPARE(r.count(), 1000);
        QVERIFY2(took > 2000, qPrintable(QString::number(took)));
        // A turn at least every 50 ms on a busy machine.
        QVERIFY2(ticks >= took / 50, qPrintable(QString::number(ticks)));
        // The whole read took more than 2000 ms while the time given to the hook stayed below
        // that, so the hook is told how long the answer has been missing and not how long the call
        // has run.
        QVERIFY2(longest < 2000, qPrintable(QString::number(longest)));
        ResetConnection();
    }

    // The user ends a wait for a stalled server: the hook ran between the
    // slices while the call waited, the call ends at once as at its deadline
    // (lost, not run again, no new connection), the wait is reported over,
    // and the next call is not ended with it.
    void userEndsTheWait_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<DbOutcome>("outcome");
        QTest::newRow("query") << QStringLiteral("query") << DbOutcome::Lost;
        QTest::newRow("insert") << QStringLiteral("insert") << DbOutcome::Lost;
        QTest::newRow("pair") << QStringLiteral("pair") << DbOutcome::Lost;
        // The wait ended is the first read after an idle period, which an
        // unanswered deadline would send again on a new connection; the
        // network is back at once, and the read the user gave up must not
        // be sent again.
        QTest::newRow("first read after an idle period") << QStringLiteral("idle") << DbOutcome::Lost;
    }
    // Installs a waiting hook that asks for the end after 300 ms of a stall, as a user pressing a
    // button would, and then checks that the call did nothing more.
    void userEndsTheWait()
    {
        QFETCH(QString, call);
        QFETCH(DbOutcome, outcome);
        USE_BACKEND(QStringLiteral("postgresql"));
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("1"));
        // The count before the fault, against which a reconnect would show.
        const int connections = proxy.connectionsSeen();
        const bool idle = call == QLatin1String("idle");
        if (idle)
            App().Db.idleCheckMs = -1;

        const PlatformHooks before = App().Hooks;
        int ticks = 0, over = 0, outside = 0;
        qint64 lastWaited = 0;
        // Called between the slices of a wait. It lets the wait go on until 300 ms are reported
        // and then returns true, which ends the call.
        App().Hooks.waiting = [&](qint64 waitedMs) {
            ++ticks;
            // While the hook runs the call must still count as running, since that is what gets a
            // call made from an event handler refused.
            if (!CallRunning())
                ++outside;
            lastWaited = waitedMs;
            if (waitedMs < 300)
                return false;
            // With the network back, a read sent again would succeed at once and end Ok, so a
            // wrong retry cannot hide behind the stall.
            if (idle)
                proxy.heal();
            return true;
        };
        App().Hooks.waitOver = [&] { ++over; };
        // As above, the hooks refer to locals and must not outlive the test, whichever check ends
        // it.
        auto restore = qScopeGuard([before] { App().Hooks = before; });

        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        const qint64 sentBefore = App().DbStatementsSent;
        proxy.stall();
        QElapsedTimer t;
        t.start();
        DbResult r;
        if (call == QLatin1String("insert"))
            r = RunWrite(insert, {QStringLiteral("A01050000002")});
        else if (call == QLatin1String("pair"))
            r = RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?"),
                        {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000002")});
        else
            r = RunQuery(QStringLiteral("SELECT ID FROM Zhang"));
        const qint64 took = t.elapsed();
        qInfo("ended after %lld ms, %d slices", took, ticks);
        App().Db.idleCheckMs = 30000;
        QCOMPARE(r.outcome, outcome);
        // The end must follow soon after the hook's answer: 500 ms are allowed beyond the 300 ms
        // it waited for.
        QVERIFY2(took >= 300 && took < 800, qPrintable(QString::number(took)));
        // Five turns in about 300 ms mean short slices, so a user's click does not wait long to be
        // noticed.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY(lastWaited >= 300);
        QCOMPARE(outside, 0);
        // However many slices there were, the end of the wait is reported once, so whatever the
        // hook put on the screen is taken down exactly once.
        QCOMPARE(over, 1);
        // The wait ended was the call's last: no retry, no rollback, and no
        // new connection but the cancel request's own, sent apart.
        QCOMPARE(App().DbStatementsSent - sentBefore, 1);
        // For the pair, the one statement is its BEGIN. The connection allowed on top is for the
        // cancel request, which PostgreSQL takes over a connection of its own.
        QVERIFY(proxy.connectionsSeen() <= connections + 1);
        QVERIFY(!CallRunning());

        proxy.heal();
        // The counting hooks are still installed, so the counters start again for the next call.
        ticks = 0;
        over = 0;
        // As at the deadline, a held insert may still reach the server once
        // the network lets it through; the pair's held BEGIN leaves nothing,
        // nor does the insert never sent.
        const QString rows = RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value();
        QCOMPARE(App().DbLastOutcome, DbOutcome::Ok);
        QVERIFY2(
            rows == QLatin1String("1") || (call == QLatin1String("insert") && rows == QLatin1String("2")),
            qPrintable(rows));
        // A call that never had to wait reports no end of waiting either; one that did reports it
        // once.
        QCOMPARE(over, ticks > 0 ? 1 : 0);
        ResetConnection();
    }

    // The server closed the connection (a restart, a cut): the first call
    // afterwards runs on a new connection and succeeds.
    void brokenConnectionReplaced_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("call");
        for (const char *b : {"postgresql", "odbc-postgresql"})
            for (const char *c : {"query", "insert", "pair"})
                QTest::newRow(qPrintable(QLatin1String(b) + QStringLiteral(", ") + QLatin1String(c)))
                    << QString::fromLatin1(b) << QString::fromLatin1(c);
    }
    // Cuts the connection between two calls. The first call afterwards must succeed over a second
    // connection, and a pair must be run again as a whole.
    void brokenConnectionReplaced()
    {
        QFETCH(QString, backend);
        QFETCH(QString, call);
        USE_BACKEND(backend);
        QString host;
        int port = 0;
        QVERIFY(TestDb::PgServer(host, port));
        FaultProxy proxy(host, port);
        RouteThrough(proxy);
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("1"));
        proxy.cutNow();
        // Waits up to 100 * 10 ms = 1 s for the proxy to have closed its side, so the next call
        // surely finds a dead connection.
        for (int i = 0; i < 100 && proxy.connectionsOpen() > 0; ++i)
            QTest::qWait(10);
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', ?, 'x', 1)");
        if (call == QLatin1String("query"))
            QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("1"));
        else if (call == QLatin1String("insert"))
            QCOMPARE(RunWrite(insert, {QStringLiteral("A01050000002")}).outcome, DbOutcome::Ok);
        else
            QVERIFY(RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'gone' WHERE ZBID = 'L1' AND ID = ?"),
                            {QStringLiteral("A01050000001")}, insert, {QStringLiteral("A01050000002")})
                        .applied());
        QCOMPARE(App().DbLastOutcome, DbOutcome::Ok);
        QCOMPARE(proxy.connectionsSeen(), 2);
        // Shows that the retry stored the work once: the insert gives 2, while the pair swaps one
        // entry for another and the query changes nothing, which gives 1.
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).value(0).value(0),
            call == QLatin1String("insert") ? QStringLiteral("2") : QStringLiteral("1"));
        // Never a third time: with the server away the call fails.
        proxy.refuse(true);
        proxy.cutNow();
        for (int i = 0; i < 100 && proxy.connectionsOpen() > 0; ++i)
            QTest::qWait(10);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QString());
        // The third connection is the single attempt to reconnect, which was refused; a further
        // try would make it four.
        QCOMPARE(proxy.connectionsSeen(), 3);
        ResetConnection();
    }

    // A file locked by another program: one bounded wait, then the failure.
    void sqliteLockedFileOneWait()
    {
        TestDb::UseFreshSqlite();
        // Opens the file and creates its tables before the lock is taken, so that the wait
        // measured below belongs to the write alone.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("0"));

        const QString file = App().Db.sqliteFile;
        // The two promises order the threads: locked says that the lock is held, release says that
        // it may go.
        std::promise<void> locked;
        std::promise<void> release;
        std::thread holder([&] {
            {
                // Qt lets a database connection be used only in the thread that created it, so the
                // holder opens its own under its own name. The inner block ends the handle and its
                // query before removeDatabase, which needs them gone.
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
                locked.set_value();
                // Bounded, so the thread ends by itself even if the signal never comes.
                release.get_future().wait_for(std::chrono::seconds(20));
                q.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        locked.get_future().wait();
        QElapsedTimer t;
        t.start();
        const DbResult r =
            RunWrite(QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'G1', 'x', 1)"));
        const qint64 waited = t.elapsed();
        // No check may stand between the thread's start and its join. A failed QCOMPARE returns at
        // once, and destroying a std::thread that was not joined terminates the program.
        release.set_value();
        holder.join();
        QCOMPARE(r.outcome, DbOutcome::Refused);
        // One wait lasts more than four seconds, so a second try with its own wait would take the
        // total past the upper limit.
        QVERIFY2(waited > 4000 && waited < 7000, qPrintable(QString::number(waited)));
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("0"));
    }

    // A file made by an earlier version, before an index was added, gets the
    // index at its next open and keeps its rows.
    void olderFileGetsNewIndexes()
    {
        TestDb::UseFreshSqlite();
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 3);
        // Gives 1 when the index is listed in the file's catalogue and 0 when it is not.
        const auto indexed = [] {
            return TestDb::Rows(
                       QStringLiteral(
                           "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'IX_Zhang_Time'"))
                .size();
        };
        QVERIFY(TestDb::Exec(QStringLiteral("DROP INDEX IX_Zhang_Time")));
        QCOMPARE(indexed(), 0);
        // Closes the file, since the index is added at opening; the next gateway call opens it
        // again.
        ResetConnection();
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).count(), 1);
        QCOMPARE(indexed(), 1);
    }

    // A damaged SQLite file is reported as such and never written to.
    void damagedSqliteFile_data()
    {
        // Offset 0 destroys the header, without which SQLite does not take the file for a
        // database. Offset 4096 * 3 = 12288 leaves the beginning intact, so the file still opens
        // and the damage has to be found in another way.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("wal");
        QTest::newRow("damaged pages") << qint64(4096 * 3) << true << false;
        QTest::newRow("damaged header") << qint64(0) << false << false;
        QTest::newRow("damaged pages, write-ahead log") << qint64(4096 * 3) << true << true;
        QTest::newRow("damaged header, write-ahead log") << qint64(0) << false << true;
    }
    // Damages a filled file and then tries a read, a write and a pair. Comparing digests at the
    // end shows that none of them changed a byte.
    void damagedSqliteFile()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, opens);
        QFETCH(bool, wal);
        TestDb::UseFreshSqlite();
        const QString file = App().Db.sqliteFile;
        // The program's opening turns the file to its write-ahead log.
        if (wal)
            QVERIFY(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).ok());
        // Spreads the file over many pages so that the damaged stretch holds real content. For i =
        // 42 the id is A01050000042, padded to seven digits.
        for (int i = 0; i < 400; ++i)
            insertEntry(QStringLiteral("A0105%1").arg(i, 7, 10, QLatin1Char('0')),
                        QStringLiteral("物品%1").arg(i % 7), i, QStringLiteral("一段备注文字 %1").arg(i));
        // The latest pages are in the log until the damage, which moves them
        // into the file first.
        QCOMPARE(QFileInfo(file + QStringLiteral("-wal")).size() > 0, wal);
        QVERIFY(TestDb::DamageSqliteFile(offset, 3 * 4096));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        // Taken after the damage, as the state that must still be there at the end.
        const QByteArray before = TestDb::FileDigest(file);
        // App() remembers which file was found corrupt and which was checked. Both notes are
        // cleared so that the calls below have to judge the file themselves.
        App().DbCorruptFile.clear();
        App().DbCheckedFile.clear();

        const DbResult read = RunQuery(QStringLiteral("SELECT COUNT(*), SUM(SL) FROM Zhang"));
        // Only the broken header fixes how the read ends. With damaged pages it may succeed or
        // fail, depending on the pages it touches, and the check after this asks only that a
        // failure carries a text.
        if (!opens) {
            QCOMPARE(read.count(), 0);
            QCOMPARE(read.outcome, DbOutcome::Corrupt);
        }
        QVERIFY(!read.error.isEmpty() || read.ok());
        const QString insert =
            QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'B01050000001', 'x', 1)");
        const DbResult refused = RunWrite(insert);
        QCOMPARE(refused.outcome, DbOutcome::Corrupt);
        QVERIFY(!refused.error.isEmpty());
        // The pair's update would change an existing entry, so it too must be turned away before
        // anything is written.
        QCOMPARE(RunPair(QStringLiteral("UPDATE Zhang SET ZBID = 'x' WHERE ID = ?"),
                         {QStringLiteral("A01050000001")}, insert, {})
                     .outcome,
                 DbOutcome::Corrupt);
        // Closes the file before the digest, so that something written only at closing would be
        // noticed as well.
        ResetConnection();
        QCOMPARE(TestDb::FileDigest(file), before);
        // Keeps the finding about this file from reaching later tests.
        App().DbCorruptFile.clear();
        App().DbCheckedFile.clear();
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("a = ? AND b = ?") << QStringLiteral("a = $1 AND b = $2");
        QTest::newRow("in a literal")
            << QStringLiteral("a = '?' AND b = ?") << QStringLiteral("a = '?' AND b = $1");
        // A doubled quote inside a literal does not end it, so the question mark in it stays and
        // the one outside becomes $1.
        QTest::newRow("doubled quote")
            << QStringLiteral("a = 'it''s ?' OR a = ?") << QStringLiteral("a = 'it''s ?' OR a = $1");
        // An empty literal opens and closes at once. Taking its two quotes for a doubled one would
        // swallow the rest and leave the second parameter without a number.
        QTest::newRow("escape clause") << QStringLiteral("a LIKE ? ESCAPE '' AND b LIKE ? ESCAPE ''")
                                       << QStringLiteral("a LIKE $1 ESCAPE '' AND b LIKE $2 ESCAPE ''");
        QTest::newRow("quoted name") << QStringLiteral("\"x?\" = ?") << QStringLiteral("\"x?\" = $1");
    }
    // PostgreSQL numbers its parameters, so each ? outside quotes becomes $1, $2 and so on from
    // left to right, while quoted text and quoted names stay as they are.
    void placeholders()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(PgPlaceholders(sql), expected);
    }

    // A new file gets the schema; so does a file that lacks the tables.
    void sqliteSchema()
    {
        ResetConnection();
        const QString file = TestEnv::TempFolder() + QStringLiteral("/new/folder/ledger.sqlite");
        // Removes what a former run may have left, since a file that already has its tables would
        // prove nothing.
        QFile::remove(file);
        App().Db.backend = QStringLiteral("sqlite");
        App().Db.sqliteFile = file;
        QCOMPARE(RunQuery(QStringLiteral(
                              "SELECT ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, Cmd, "
                              "GongGao FROM ZbLst"))
                     .count(),
                 0);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("0"));
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM UsrLst")).value(), QStringLiteral("0"));
        // The mixed spellings name the same column.
        QCOMPARE(RunWrite(QStringLiteral("INSERT INTO ZbLst (zbid, ZBID2) VALUES ('x', 'y')")).outcome,
                 DbOutcome::Refused);
        QCOMPARE(RunWrite(QStringLiteral("INSERT INTO ZbLst (zbid, Item) VALUES ('x', 'y')")).outcome,
                 DbOutcome::Ok);
        // SQLite ignores case in table and column names, so other spellings reach the same row.
        QCOMPARE(RunQuery(QStringLiteral("SELECT ITEM FROM ZBLST WHERE Zbid = 'x'")).value(),
                 QStringLiteral("y"));
        QCOMPARE(RunQuery(QStringLiteral("SELECT GongGao FROM ZbLst WHERE ZBid = 'x'")).value(), QString());

        const QString other = TestEnv::TempFolder() + QStringLiteral("/other.sqlite");
        QFile::remove(other);
        {
            // The extra block ends the handle and the query before removeDatabase is called for
            // their connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(other);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE Unrelated (a TEXT)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // New settings take effect without a reset.
        App().Db.sqliteFile = other;
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM ZbLst")).value(), QStringLiteral("0"));
        // The foreign table is still there: adding the schema left the rest of the file alone.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Unrelated")).value(), QStringLiteral("0"));
    }

    void keysAndIndexes_data() { addBackendColumn(); }
    // Checks on each backend that the keys refuse doubles and that the columns are wide enough for
    // the longest values stored in them.
    void keysAndIndexes()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        const QString ledger = QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES (?, ?)");
        QCOMPARE(RunWrite(ledger, {QStringLiteral("13800000000"), QStringLiteral("账本")}).outcome,
                 DbOutcome::Ok);
        // The same ledger id with another name is refused, so the id alone is the key.
        QCOMPARE(RunWrite(ledger, {QStringLiteral("13800000000"), QStringLiteral("又一个")}).outcome,
                 DbOutcome::Duplicate);
        // An operator is identified by ledger and name together; the second insert repeats both.
        const QString op = QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD) VALUES (?, ?, ?)");
        QCOMPARE(RunWrite(op, {QStringLiteral("13800000000"), QStringLiteral("管理员"), QString()}).outcome,
                 DbOutcome::Ok);
        QCOMPARE(RunWrite(op, {QStringLiteral("13800000000"), QStringLiteral("管理员"), QString()}).outcome,
                 DbOutcome::Duplicate);
        // A password hash fits the column.
        const QString hash = HashPassword(QStringLiteral("口令123"));
        QCOMPARE(RunWrite(QStringLiteral("UPDATE UsrLst SET PWD = ? WHERE ZBID = ? AND Usr = ?"),
                          {hash, QStringLiteral("13800000000"), QStringLiteral("管理员")})
                     .outcome,
                 DbOutcome::Ok);
        // Verifying against the hash as read back shows that the column did not shorten it, since
        // a cut hash would no longer match.
        QVERIFY(VerifyPassword(
            RunQuery(QStringLiteral("SELECT PWD FROM UsrLst WHERE ZBID = ?"), {QStringLiteral("13800000000")})
                .value(),
            QStringLiteral("口令123")));
        // A marker of a long operator name and ledger id fits ZBID.
        const QString marker = QString(30, QChar(0x5F20)) + QStringLiteral("#") +
                               QString(25, QLatin1Char('m')) + QStringLiteral("#2024-01-05 10:00");
        // The marker built above is 30 + 1 + 25 + 1 + 16 = 73 characters long; the update that
        // follows must store it without an error.
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 1, QStringLiteral(""),
                    QStringLiteral("13800000000"));
        QCOMPARE(RunWrite(QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ?"),
                          {marker, QStringLiteral("13800000000"), QStringLiteral("A01050000001")})
                     .outcome,
                 DbOutcome::Ok);
        // Marked rows may share an id with a live one; two live ones may not.
        insertEntry(QStringLiteral("A01050000001"), QStringLiteral("物品"), 1, QStringLiteral(""),
                    QStringLiteral("13800000000"));
        // The marked row has left this ledger, so it does not clash, but the live row with the
        // same ledger and id does.
        QCOMPARE(RunWrite(QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES (?, ?, 'x', 1)"),
                          {QStringLiteral("13800000000"), QStringLiteral("A01050000001")})
                     .outcome,
                 DbOutcome::Duplicate);
    }

    // Only loopback: the SQLite write lock held by another connection is
    // waited for instead of failing at once.
    void sqliteWaitsForLock()
    {
        TestDb::UseFreshSqlite();
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("0"));
        const QString file = App().Db.sqliteFile;
        std::promise<void> locked;
        std::thread holder([&] {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                // Takes the write lock at once, where a plain BEGIN would take it only at the
                // first write.
                q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                q.exec(QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'H1', 'x', 1)"));
                // Signalled with the lock already held and the row H1 written, so the main thread
                // cannot slip in first. The sleep then sets how long it has to wait.
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                q.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        locked.get_future().wait();
        QElapsedTimer t;
        t.start();
        const DbResult r =
            RunWrite(QStringLiteral("INSERT INTO Zhang (ZBID, ID, ITEM, SL) VALUES ('L1', 'G1', 'x', 1)"));
        const qint64 waited = t.elapsed();
        // Joined before the first check, because a failed check returns and a thread still
        // joinable at that point would end the program.
        holder.join();
        QCOMPARE(r.outcome, DbOutcome::Ok);
        // Well below the 1500 ms of the holder, because the stopwatch starts a little after the
        // lock was signalled.
        QVERIFY2(waited > 1000, qPrintable(QString::number(waited)));
        // H1 from the holder and G1 from the gateway: neither write was lost.
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(), QStringLiteral("2"));
    }

    void odbcConnectString_data()
    {
        // Values are wrapped in braces so that a semicolon in them does not end the attribute. For
        // FreeTDS the string also names the protocol level at its end.
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<bool>("freeTds");
        QTest::addColumn<QString>("expected");
        // A bare host gets SQL Server's standard port 1433 after a comma.
        QTest::newRow("host gets the port")
            << QStringLiteral("SQL Server") << QStringLiteral("db.example.com") << QStringLiteral("secret")
            << false
            << QStringLiteral(
                   "DRIVER={SQL Server};SERVER={db.example.com,1433};UID={sa};PWD={secret};DATABASE={qb}");
        QTest::newRow("host,port stays")
            << QStringLiteral("SQL Server") << QStringLiteral("10.1.2.3,1444") << QStringLiteral("s") << true
            << QStringLiteral(
                   "DRIVER={SQL Server};SERVER={10.1.2.3,1444};UID={sa};PWD={s};DATABASE={qb};"
                   "TDS_Version=7.4");
        // A backslash names an instance, whose port the server side tells, so no port is added.
        QTest::newRow("instance stays")
            << QStringLiteral("SQL Server") << QStringLiteral("srv\\SQLEXPRESS") << QStringLiteral("s")
            << true
            << QStringLiteral(
                   "DRIVER={SQL Server};SERVER={srv\\SQLEXPRESS};UID={sa};PWD={s};DATABASE={qb};"
                   "TDS_Version=7.4");
        QTest::newRow("semicolon cannot add an attribute")
            << QStringLiteral("SQL Server") << QStringLiteral("h") << QStringLiteral("a;DATABASE=master")
            << false
            << QStringLiteral(
                   "DRIVER={SQL Server};SERVER={h,1433};UID={sa};PWD={a;DATABASE=master};DATABASE={qb}");
        // Within braces a closing brace must be doubled to count as text, so "x}" turns into
        // "x}}". An opening brace needs no such care.
        QTest::newRow("closing brace doubled")
            << QStringLiteral("SQL Server") << QStringLiteral("h") << QStringLiteral("x};UID={y") << false
            << QStringLiteral("DRIVER={SQL Server};SERVER={h,1433};UID={sa};PWD={x}};UID={y};DATABASE={qb}");
        // The blanks would otherwise end up inside the braces as part of the host name. An empty
        // password still gives its attribute, as {}.
        QTest::newRow("blanks around the address")
            << QStringLiteral("FreeTDS") << QStringLiteral(" h ") << QStringLiteral("") << true
            << QStringLiteral(
                   "DRIVER={FreeTDS};SERVER={h,1433};UID={sa};PWD={};DATABASE={qb};TDS_Version=7.4");
    }
    void odbcConnectString()
    {
        QFETCH(QString, driver);
        QFETCH(QString, server);
        QFETCH(QString, pwd);
        QFETCH(bool, freeTds);
        QFETCH(QString, expected);
        QCOMPARE(OdbcConnectString(driver, server, QStringLiteral("sa"), pwd, QStringLiteral("qb"), freeTds),
                 expected);
    }

    // Recognises FreeTDS by its name, by the file name of its library and by the name "SQL
    // Server", but not by a longer name that merely contains it.
    void freeTdsDetection()
    {
        QVERIFY(IsFreeTdsDriver(QStringLiteral("FreeTDS")));
        QVERIFY(IsFreeTdsDriver(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")));
        QVERIFY(IsFreeTdsDriver(QStringLiteral("SQL Server")));  // the name FreeTDS is registered under here
        QVERIFY(!IsFreeTdsDriver(QStringLiteral("ODBC Driver 18 for SQL Server")));
    }

    void hostPort_data()
    {
        // Port 0 means that the address named none. An address that cannot be split stays whole as
        // the host.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host") << QStringLiteral("db.example.com") << QStringLiteral("db.example.com") << 0;
        QTest::newRow("host:port") << QStringLiteral("127.0.0.1:55432") << QStringLiteral("127.0.0.1")
                                   << 55432;
        // The colons here belong to the address, so nothing is split off. To give a port, an IPv6
        // address has to stand in square brackets, as in the next row.
        QTest::newRow("v6") << QStringLiteral("::1") << QStringLiteral("::1") << 0;
        QTest::newRow("[v6]:port") << QStringLiteral("[::1]:5433") << QStringLiteral("::1") << 5433;
        // "x" is no number, so the text is not cut at the colon.
        QTest::newRow("bad port") << QStringLiteral("h:x") << QStringLiteral("h:x") << 0;
    }
    void hostPort()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        const HostPort hp = SplitHostPort(address);
        QCOMPARE(hp.host, host);
        QCOMPARE(hp.port, port);
    }

    // A password full of the connection string's own characters reaches the
    // driver intact.
    void bracedPasswordReachesDriver_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
        QTest::newRow("odbc-postgresql") << QStringLiteral("odbc-postgresql");
    }
    // Creates a role with an awkward password and logs in as it through the gateway. The password
    // survived the trip if the server names that role as the current user.
    void bracedPasswordReachesDriver()
    {
        QFETCH(QString, backend);
        USE_BACKEND(backend);
        // Roles belong to the whole server and not to one database, so the process id in the name
        // keeps simultaneous runs apart.
        const QString role = QStringLiteral("qingbu_brace_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("p;w}d{x='1\\ 口");
        QVERIFY(TestDb::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role));
        // CREATE ROLE takes no bound parameters, so the password goes into the text as a literal
        // and its single quote is doubled by hand.
        QVERIFY(
            TestDb::Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                             .arg(role, QString(password).replace(QLatin1Char('\''), QStringLiteral("''")))));
        AppState &a = App();
        // The native backend takes user and password as separate settings, while ODBC reads them
        // from the connect string, which therefore has to be rewritten.
        if (backend == QLatin1String("postgresql")) {
            a.DbUserId = role;
            a.DbPassword = password;
        } else {
            // Cuts from the user name to the end of the string, so the old password goes with it
            // and the new pair can be appended.
            a.Db.odbcConnectString.replace(QRegularExpression(QStringLiteral(";UID=.*$")), QString());
            // psqlODBC takes braces around the password only.
            a.Db.odbcConnectString +=
                QStringLiteral(";UID=") + role + QStringLiteral(";PWD=") + OdbcBraced(password);
        }
        const QString user = RunQuery(QStringLiteral("SELECT current_user")).value();
        // Connection and role are cleaned up before the comparison, because a failed QCOMPARE
        // returns and would leave the role on the server.
        ResetConnection();
        QVERIFY(TestDb::Exec(QStringLiteral("DROP ROLE ") + role));
        QCOMPARE(user, role);
    }
};

// Supplies main() with a QCoreApplication, which is enough for qWait and the SQL drivers without a
// display. The class with Q_OBJECT is defined in a source file, so moc's output has to be included
// after it.
QTEST_GUILESS_MAIN(TstGateway)
#include "tst_gateway.moc"
