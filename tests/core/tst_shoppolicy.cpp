// The shops' separation on PostgreSQL (sql/postgresql-tenant.sql) and the
// pooler's secret lookup (sql/postgresql-pooler.sql) where they are easy to
// get wrong: ledger ids that could pass for markers, the administrator's own
// ledgers, the sums by item under the policy, and whose secrets PgBouncer may
// read. Needs QINGBU_TEST_PG.

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "core/AppState.h"
#include "core/Sql.h"
#include "support/TestEnv.h"

namespace {

// Role names are the cluster's: this run's own.
QString Role(const char *name)
{
    return QStringLiteral("qbt_shoppol_%1_").arg(QCoreApplication::applicationPid()) + QLatin1String(name);
}

// A connection as one login role; run() gives "" or the SQLSTATE.
class As {
public:
    explicit As(const QString &role) : name_(QStringLiteral("shoppolicy_") + role)
    {
        QString host;
        int port = 0;
        TestDb::PgServer(host, port);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(App().DatabaseName);
        db.setUserName(role);
        db.setPassword(QStringLiteral("pw"));
        if (!db.open())
            qWarning("%s: %s", qPrintable(role), qPrintable(db.lastError().text()));
    }
    ~As()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QString run(const QString &sql, QStringList *values = nullptr)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql))
            return q.lastError().nativeErrorCode().isEmpty() ? QStringLiteral("failed")
                                                             : q.lastError().nativeErrorCode();
        while (values && q.next())
            *values << q.value(0).toString();
        return QString();
    }

private:
    QString name_;
};

// The statement with its values written in, for EXPLAIN.
QString Inline(QString sql, const QStringList &values)
{
    for (const QString &v : values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + v + QLatin1Char('\''));
    return sql;
}

bool RunFile(const char *file)
{
    QFile f(TestEnv::SourceDir() + QLatin1String(file));
    return f.open(QIODevice::ReadOnly) && TestDb::Exec(QString::fromUtf8(f.readAll()));
}

}  // namespace

class TestShopPolicy : public QObject {
    Q_OBJECT
private:
    const QString a_ = Role("a"), b_ = Role("b"), other_ = Role("other");
    const QString ledgerA_ = QStringLiteral("13812340001");

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL: set QINGBU_TEST_PG");
        QVERIFY(RunFile("/sql/postgresql-tenant.sql"));
        QVERIFY(RunFile("/sql/postgresql-pooler.sql"));
        for (const QString &r : {a_, b_})
            QVERIFY(TestDb::Exec(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw' IN ROLE qingbu_shop").arg(r)));
        QVERIFY(TestDb::Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(other_)));
        for (const char *t : {"ZbLst", "UsrLst", "Zhang"})
            QVERIFY(TestDb::Exec(
                QStringLiteral(
                    "ALTER TABLE %1 ENABLE ROW LEVEL SECURITY; ALTER TABLE %1 FORCE ROW LEVEL SECURITY")
                    .arg(QLatin1String(t))));
        As a(a_);
        QCOMPARE(a.run(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('%1', 'A')").arg(ledgerA_)),
                 QString());
        // A's entries among those of 19 ledgers of nobody's, as in a shared
        // table: reading A's rows from the table costs a page each.
        QVERIFY(TestDb::Exec(
            QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL) "
                           "SELECT CASE WHEN g % 20 = 0 THEN '%1' ELSE 'L' || (g % 20) END, '管理员', "
                           "'2024-05-01 10:00', 'A' || g, '物品' || (g % 50), g "
                           "FROM generate_series(1, 40000) g")
                .arg(ledgerA_)));
        QCOMPARE(a.run(QStringLiteral("UPDATE Zhang SET ZBID = '管理员#%1#2024-05-02 09:00' WHERE ID = 'A20'")
                           .arg(ledgerA_)),
                 QString());
        // The test server commits without waiting for the disk: until the
        // commit is written, vacuum leaves the pages not all-visible, and no
        // scan can be index-only.
        QVERIFY(TestDb::Exec(QStringLiteral("CHECKPOINT")));
        QVERIFY(TestDb::Exec(QStringLiteral("VACUUM ANALYZE Zhang")));
    }

    void cleanupTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
            return;
        for (const QString &r : {a_, b_, other_})
            TestDb::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + r);
    }

    // A ledger id holding a marker of A's ledger would let its owner read
    // A's removed row and put forged removed rows into A's audit trail.
    void markerAsLedgerIdRefused()
    {
        const QString marker = QStringLiteral("管理员#%1#2024-05-02 09:00").arg(ledgerA_);
        As b(b_);
        QCOMPARE(b.run(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('%1', 'B')").arg(marker)),
                 QStringLiteral("23514"));
        // Nor can the administrator hand one to a shop.
        QVERIFY(
            !TestDb::Exec(QStringLiteral("INSERT INTO qingbu_ledger_owner (ledger, shop) VALUES ('%1', '%2')")
                              .arg(marker, b_)));
        QStringList seen;
        QCOMPARE(b.run(QStringLiteral("SELECT ZBID FROM Zhang"), &seen), QString());
        QCOMPARE(seen, QStringList());
        QCOMPARE(
            b.run(QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL) VALUES "
                                 "('张三#%1#2024-05-03 10:00', '张三', '2024-05-01 10:00', 'F1', '物品', 1)")
                      .arg(ledgerA_)),
            QStringLiteral("42501"));
    }

    // A ledger the administrator (a superuser) makes is nobody's until it is
    // given an owner: pg_has_role says yes to superusers for every group.
    void administratorsLedgerUnowned()
    {
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('13812340009', 'X')")));
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT shop FROM qingbu_ledger_owner WHERE ledger = '13812340009'")),
            QList<QStringList>());
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO qingbu_ledger_owner (ledger, shop) VALUES "
                                            "('13812340009', '%1')")
                                 .arg(b_)));
    }

    // The policy reads MarkZb of every row: the sums by item stay
    // index-only scans, and the removed rows come by their own index.
    void policyKeepsTheIndexPaths_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        const QString tag = QStringLiteral("#") + ledgerA_ + QStringLiteral("#");
        QTest::newRow("balance list")
            << Inline(Sql::BalanceList, {ledgerA_}) << QStringLiteral("Index Only Scan using ix_zhang_item");
        QTest::newRow("summary") << Inline(Sql::SummarySums, {QStringLiteral("2024-05-01 00:00"),
                                                              QStringLiteral("2024-05-01 00:00"),
                                                              QStringLiteral("2024-05-31 23:59"),
                                                              QStringLiteral("2024-05-01 00:00"),
                                                              QStringLiteral("2024-05-31 23:59"), ledgerA_})
                                 << QStringLiteral("Index Only Scan using ix_zhang_item");
        QTest::newRow("removed rows")
            << QStringLiteral(
                   "SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE MarkZb = '%1' "
                   "AND MarkStamp >= '2024-05-01 00:00' AND MarkStamp <= '2024-05-31 23:59'")
                   .arg(ledgerA_)
            << QStringLiteral("using ix_zhang_markzb");
    }
    void policyKeepsTheIndexPaths()
    {
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        As a(a_);
        QCOMPARE(a.run(QStringLiteral("SET enable_seqscan = off; SET enable_bitmapscan = off")), QString());
        QStringList lines;
        QCOMPARE(a.run(QStringLiteral("EXPLAIN (COSTS OFF) ") + sql, &lines), QString());
        QVERIFY2(lines.join(QLatin1Char('\n')).contains(plan), qPrintable(lines.join(QLatin1Char('\n'))));
        QStringList rows;
        QCOMPARE(a.run(sql, &rows), QString());
        QVERIFY(!rows.isEmpty());
    }

    // PgBouncer's lookup gives a shop's secret to qingbu_pooler alone, and
    // no other role's secret at all.
    void poolerSecretOfShopsOnly()
    {
        QVERIFY(TestDb::Exec(QStringLiteral("ALTER ROLE qingbu_pooler LOGIN PASSWORD 'pw'")));
        {
            As pooler(QStringLiteral("qingbu_pooler"));
            QStringList secret;
            QCOMPARE(
                pooler.run(QStringLiteral("SELECT passwd FROM public.qingbu_pooler_secret('%1')").arg(a_),
                           &secret),
                QString());
            QCOMPARE(secret.size(), 1);
            QVERIFY(secret.value(0).startsWith(QLatin1String("SCRAM-SHA-256$")));
            for (const QString &r : {other_, QStringLiteral("qingbu"), QStringLiteral("qingbu_pooler")}) {
                QStringList none;
                QCOMPARE(
                    pooler.run(QStringLiteral("SELECT passwd FROM public.qingbu_pooler_secret('%1')").arg(r),
                               &none),
                    QString());
                QCOMPARE(none, QStringList());
            }
        }
        As a(a_);
        QCOMPARE(a.run(QStringLiteral("SELECT passwd FROM public.qingbu_pooler_secret('%1')").arg(b_)),
                 QStringLiteral("42501"));
        TestDb::Exec(QStringLiteral("ALTER ROLE qingbu_pooler NOLOGIN"));
    }
};

QTEST_GUILESS_MAIN(TestShopPolicy)
#include "tst_shoppolicy.moc"
