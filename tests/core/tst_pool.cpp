#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "support/TestEnv.h"

namespace {

// Client connections to the test database other than the fixture's own.
int GatewayConnections()
{
    const QList<QStringList> r = TestDb::Rows(
        QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                       "backend_type = 'client backend' AND pid <> pg_backend_pid()"));
    return r.isEmpty() ? -1 : r.first().value(0).toInt();
}

// Waits (with the event loop running) until `done` holds, at most `ms`.
template <class Done>
bool WaitFor(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

// The script's output; null when it failed.
QString HaServer(const QString &command, int port)
{
    QProcess p;
    p.start(TestEnv::SourceDir() + QStringLiteral("/scripts/pg-ha-test-server"),
            {command, QString::number(port)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("pg-ha-test-server %s: %s", qPrintable(command), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QStringLiteral("");
}

}  // namespace

// The pooled connection over a working day: closed while nobody works, and a
// standby that takes over from a failed primary.
class TestPool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup()
    {
        App().Db.idleCloseMs = DbConfig().idleCloseMs;
        ResetConnection();
    }

    // An idle program gives its server connection back; the next statement
    // opens a new one.
    void idleConnectionClosed()
    {
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured (QINGBU_TEST_PG)");
        App().Db.idleCloseMs = 300;
        QCOMPARE(RunQuery(QStringLiteral("SELECT 7")).value(), QStringLiteral("7"));
        QCOMPARE(GatewayConnections(), 1);
        // In use, the timer keeps being put off.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(100);
            QCOMPARE(RunQuery(QStringLiteral("SELECT 8")).value(), QStringLiteral("8"));
        }
        QCOMPARE(GatewayConnections(), 1);
        QVERIFY(WaitFor([] { return GatewayConnections() == 0; }, 5000));
        QCOMPARE(RunQuery(QStringLiteral("SELECT 9")).value(), QStringLiteral("9"));
        QCOMPARE(GatewayConnections(), 1);
    }

    void zeroKeepsTheConnection()
    {
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured (QINGBU_TEST_PG)");
        App().Db.idleCloseMs = 0;
        QCOMPARE(RunQuery(QStringLiteral("SELECT 7")).value(), QStringLiteral("7"));
        QTest::qWait(500);
        QCOMPARE(GatewayConnections(), 1);
    }

    // A primary with a synchronous standby; the client knows both. The
    // primary fails and the standby is promoted: what was confirmed is
    // there, and the client goes on after at most one failure.
    void standbyTakesOver()
    {
        bool ok = false;
        const int base = qEnvironmentVariableIntValue("QINGBU_TEST_PG_PORT", &ok);
        if (!ok || qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
            QSKIP("no PostgreSQL configured (QINGBU_TEST_PG_PORT)");
        const int port = base + 40;
        const QString out = HaServer(QStringLiteral("start"), port);
        QVERIFY2(!out.isEmpty(), "the primary and standby did not start");
        auto stop = qScopeGuard([&] { HaServer(QStringLiteral("stop"), port); });
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("ha_admin"));
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port);
            db.setDatabaseName(QStringLiteral("qingbu_test"));
            db.setUserName(QStringLiteral("qingbu"));
            db.setPassword(QStringLiteral("qingbu"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (x INT)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ha_admin"));

        AppState &a = App();
        a.Db.backend = QStringLiteral("postgresql");
        a.ServerAddress = QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(port).arg(port + 1);
        a.DatabaseName = QStringLiteral("qingbu_test");
        a.DbUserId = QStringLiteral("qingbu");
        a.DbPassword = QStringLiteral("qingbu");
        ResetConnection();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(RunWrite(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {i}).outcome, DbOutcome::Ok);
        QCOMPARE(RunQuery(QStringLiteral("SELECT inet_server_port()")).value(), QString::number(port));

        QVERIFY(!HaServer(QStringLiteral("stop-primary"), port).isNull());
        QVERIFY(!HaServer(QStringLiteral("promote"), port).isNull());
        int failures = 0;
        QString count;
        for (int attempt = 0; attempt < 3 && count.isEmpty(); ++attempt) {
            count = RunQuery(QStringLiteral("SELECT COUNT(*) FROM t")).value();
            failures += count.isEmpty();
        }
        QCOMPARE(count, QStringLiteral("5"));
        QVERIFY2(failures <= 1, qPrintable(QString::number(failures)));
        QCOMPARE(RunQuery(QStringLiteral("SELECT inet_server_port()")).value(), QString::number(port + 1));
        QCOMPARE(RunWrite(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {5}).outcome, DbOutcome::Ok);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM t")).value(), QStringLiteral("6"));
    }
};

QTEST_MAIN(TestPool)
#include "tst_pool.moc"
