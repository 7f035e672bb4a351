// A whole ledger moved between databases through its file: SQLite to
// PostgreSQL and back with every row, marker and operator kept; refusals that
// leave the target as it was.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/LedgerMove.h"
#include "core/Sql.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("L1");
const QString kOther = QStringLiteral("L2");
const QString kStamp = QStringLiteral("2013-01-11 08:51");

// The ledger: two operators with hashes and rights, live entries of two
// items, one removed and one corrected (its replacement live), and rows of
// another ledger that must stay behind.
void Seed()
{
    QVERIFY(TestDb::Exec(
        QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, "
                       "Msg, Cmd, GongGao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {kLedger, QStringLiteral("五金店"), QStringLiteral("物品"), QStringLiteral("存量"),
         QStringLiteral("自已注册"), QStringLiteral("2013-01-01"), QStringLiteral(""), QStringLiteral(""),
         QStringLiteral(""), QStringLiteral("您好！"), QStringLiteral("2013-01-02"),
         QStringLiteral("今日盘点")}));
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES (?, ?)"),
                         {kOther, QStringLiteral("别家")}));
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                         {kLedger, QStringLiteral("管理员"), QStringLiteral("$argon2id$v=19$hash-a"),
                          QStringLiteral("11111111")}));
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                         {kLedger, QStringLiteral("张#三"), QStringLiteral("$argon2id$v=19$hash-b"),
                          QStringLiteral("10100000")}));
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                         {kOther, QStringLiteral("管理员"), QStringLiteral("x"), QStringLiteral("1")}));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2013-01-10 10:00"),
                             QStringLiteral("A01100000001"), QStringLiteral("螺丝"), 10.25,
                             QStringLiteral("进货")));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("张#三"), QStringLiteral("2013-01-10 11:00"),
                             QStringLiteral("A01100000002"), QStringLiteral("螺母"), -3, QString()));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("张#三"), QStringLiteral("2013-01-10 12:00"),
                             QStringLiteral("A01100000003"), QStringLiteral("螺丝"), 7,
                             QStringLiteral("错")));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2013-01-10 13:00"),
                             QStringLiteral("A01100000004"), QStringLiteral("螺母"), 0.1,
                             QStringLiteral("改前")));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2013-01-11 08:51"),
                             QStringLiteral("A01110000005"), QStringLiteral("螺母"), 0.2,
                             QStringLiteral("改后")));
    QVERIFY(TestDb::MarkEntry(DeletionMarker(QStringLiteral("张#三"), kLedger, QStringLiteral("2013-01-11"),
                                             QStringLiteral("08:51")),
                              kLedger, QStringLiteral("A01100000003")));
    QVERIFY(TestDb::MarkEntry(CorrectionMarker(QStringLiteral("A01110000005"), kLedger,
                                               QStringLiteral("2013-01-11"), QStringLiteral("08:51")),
                              kLedger, QStringLiteral("A01100000004")));
    QVERIFY(TestDb::AddEntry(kOther, QStringLiteral("管理员"), QStringLiteral("2013-01-10 10:00"),
                             QStringLiteral("A01100000001"), QStringLiteral("螺丝"), 99, QString()));
}

// Every row of the ledger in the database, in one order, quantities as numbers.
QStringList Snapshot(const QString &ledger)
{
    QStringList out;
    for (const QStringList &r : TestDb::Rows(Sql::LedgerRowAll, {ledger}))
        out << QStringLiteral("ZbLst|") + r.join(u'|');
    for (const QStringList &r : TestDb::Rows(Sql::OperatorRowsAll, {ledger}))
        out << QStringLiteral("UsrLst|") + r.join(u'|');
    for (QStringList r :
         TestDb::Rows(QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE "
                                     "ZBID = ? OR ZBID LIKE ?"),
                      {ledger, QString(QStringLiteral("%#") + ledger + QStringLiteral("#%"))})) {
        r[5] = QString::number(r.at(5).toDouble(), 'g', 17);
        out << QStringLiteral("Zhang|") + r.join(u'|');
    }
    out.sort();
    return out;
}

// The removed and replaced rows, as the audit window lists them.
QStringList AuditRows(const QString &ledger)
{
    QStringList out;
    for (const QString &s : Snapshot(ledger))
        if (s.startsWith(QLatin1String("Zhang|")) && s.section(u'|', 1, 1).contains(u'#'))
            out << s;
    return out;
}

QString TotalRows()
{
    QStringList n;
    for (const QString &t : {QStringLiteral("ZbLst"), QStringLiteral("UsrLst"), QStringLiteral("Zhang")})
        n << TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM ") + t).value(0).value(0);
    return n.join(u'/');
}

QString NewFile(const QString &name)
{
    const QString path = QDir(TestEnv::TempFolder()).filePath(name);
    QFile::remove(path);
    return path;
}

}  // namespace

class TestLedgerMove : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }

    // SQLite to PostgreSQL and back: the same rows, sums and audit rows, and
    // the other ledger left behind.
    void roundTrip()
    {
        TestDb::UseFreshSqlite();
        Seed();
        const QStringList before = Snapshot(kLedger);
        QCOMPARE(AuditRows(kLedger).size(), 2);
        const QString file = NewFile(QStringLiteral("l1.qingbu"));
        const LedgerMoveResult exported = ExportLedger(kLedger, file);
        QVERIFY2(exported.ok, qPrintable(exported.message));
        QCOMPARE(exported.source.live, 3);
        QCOMPARE(exported.source.removed, 2);
        QCOMPARE(exported.source.operators, 2);

        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        const LedgerMoveResult imported = ImportLedger(file);
        QVERIFY2(imported.ok, qPrintable(imported.message));
        QVERIFY(imported.source == imported.target);
        QCOMPARE(Snapshot(kLedger), before);
        QCOMPARE(TotalRows(), QStringLiteral("1/2/5"));
        QCOMPARE(imported.target.sums.value(QStringLiteral("螺丝")), 10.25);
        QCOMPARE(imported.target.sums.value(QStringLiteral("螺母")), -2.8);

        const QString back = NewFile(QStringLiteral("l1-back.qingbu"));
        QVERIFY2(ExportLedger(kLedger, back).ok, qPrintable(App().DbLastError));
        TestDb::UseFreshSqlite();
        const LedgerMoveResult again = ImportLedger(back);
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(Snapshot(kLedger), before);
        QCOMPARE(again.target, exported.source);
        QCOMPARE(TotalRows(), QStringLiteral("1/2/5"));
    }

    // A target that holds the ledger, a file of another stamp, an existing
    // output file and an unknown id: refused, nothing written.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void refusals()
    {
        QFETCH(QString, backend);
        QVERIFY(TestDb::UseBackend(backend));
        Seed();
        const QString file = NewFile(QStringLiteral("refusals.qingbu"));
        QVERIFY(ExportLedger(kLedger, file).ok);

        const QString rows = TotalRows();
        const QStringList before = Snapshot(kLedger);
        const LedgerMoveResult twice = ImportLedger(file);
        QVERIFY(!twice.ok);
        QCOMPARE(twice.message, QStringLiteral("该账本在目标数据库中已存在，未导入。"));
        QCOMPARE(TotalRows(), rows);
        QCOMPARE(Snapshot(kLedger), before);

        // Only the ledger's row is there: still refused, and none of
        // the operators or entries arrive.
        QVERIFY(TestDb::Exec(QStringLiteral("DELETE FROM Zhang")));
        QVERIFY(TestDb::Exec(QStringLiteral("DELETE FROM UsrLst")));
        QVERIFY(!ImportLedger(file).ok);
        QCOMPARE(TotalRows(), QStringLiteral("2/0/0"));

        const QString foreign = NewFile(QStringLiteral("foreign.qingbu"));
        QVERIFY(QFile::copy(file, foreign));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stamp"));
            db.setDatabaseName(foreign);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE qingbu_export SET version = 2")));
            QVERIFY(q.exec(QStringLiteral("UPDATE ZbLst SET ZBid = 'L9'")));
            QVERIFY(q.exec(QStringLiteral("UPDATE qingbu_export SET ledger = 'L9'")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stamp"));
        const LedgerMoveResult stamped = ImportLedger(foreign);
        QVERIFY(!stamped.ok);
        QVERIFY2(stamped.message.contains(QStringLiteral("不是本程序导出的账本文件")),
                 qPrintable(stamped.message));
        QVERIFY(TestDb::Rows(Sql::LedgerNameOf, {QStringLiteral("L9")}).isEmpty());

        const QByteArray digest = TestDb::FileDigest(file);
        const LedgerMoveResult over = ExportLedger(kLedger, file);
        QVERIFY(!over.ok);
        QVERIFY2(over.message.contains(QStringLiteral("已存在")), qPrintable(over.message));
        QCOMPARE(TestDb::FileDigest(file), digest);

        const QString none = NewFile(QStringLiteral("none.qingbu"));
        const LedgerMoveResult unknown = ExportLedger(QStringLiteral("L404"), none);
        QVERIFY(!unknown.ok);
        QVERIFY2(unknown.message.contains(QStringLiteral("L404")), qPrintable(unknown.message));
        QVERIFY(!QFile::exists(none));
    }
};

QTEST_GUILESS_MAIN(TestLedgerMove)
#include "tst_ledgermove.moc"
