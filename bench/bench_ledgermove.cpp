// A ledger of 100,000 entries (5 % of them removed) moved from SQLite to
// PostgreSQL (QINGBU_TEST_PG) and back through its file: the time of each
// export and import, the figures compared included.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_ledgermove [entries]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>

#include "core/LedgerMove.h"
#include "support/TestEnv.h"

namespace {
// Fills a fresh SQLite database and sends one ledger through four timed steps, each working on the
// database chosen last and on the file the step before it produced. The order matters: both
// exports need the ledger in the current database, and both imports start from a freshly prepared
// one. The first step that fails ends the run with exit code 1.
const QString Ledger = QStringLiteral("13800000005");

// Hands back the step's ok flag so that main can stop at a failure; the step's message is printed
// in both cases.
bool Timed(const char *what, const std::function<LedgerMoveResult()> &step)
{
    QElapsedTimer t;
    t.start();
    const LedgerMoveResult r = step();
    std::printf("%-28s %8.2f s  %s\n", what, double(t.nsecsElapsed()) / 1e9, r.message.toUtf8().constData());
    return r.ok;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEnv::Init();
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    TestDb::UseFreshSqlite();
    TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, '店', '物品', '存量')"),
                 {Ledger});
    TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '张三', 'h', '1')"),
                 {Ledger});
    // The parameters fill the question marks in text order: the row limit, the ledger inside the
    // removed key, the plain ledger. Entry 23 has 23 % 20 = 3 and so gets the removed form, with
    // the date 2024-12-24 10:23, the ID A00000000023 and the amount 2.5. Days stop at 28 and so
    // exist in each month. The row g = 0 comes before the limit is tested, so a count of 0 still
    // inserts one entry.
    TestDb::Exec(
        QStringLiteral(
            "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) WITH RECURSIVE n(g) AS (SELECT 0 UNION "
            "ALL SELECT g + 1 FROM n WHERE g < ? - 1) SELECT CASE WHEN g % 20 = 3 THEN '张三#' || ? || "
            "'#2024-06-01 10:00' ELSE ? END, '张三', printf('2024-%02d-%02d 10:%02d', 1 + g % 12, 1 + g % "
            "28, g % 60), printf('A%011d', g), '物品' || (g % 50), g % 7 + 0.5, '备注' FROM n"),
        {entries, Ledger, Ledger});
    const QString dir = TestEnv::TempFolder();
    const QString a = QDir(dir).filePath(QStringLiteral("from-sqlite.qingbu"));
    const QString b = QDir(dir).filePath(QStringLiteral("from-postgresql.qingbu"));
    QFile::remove(a);
    QFile::remove(b);
    std::printf("%d entries\n", entries);
    if (!Timed("export from SQLite", [&] { return ExportLedger(Ledger, a); }))
        return 1;
    // Without a server the run ends as a success, with the SQLite export as its one figure.
    if (!TestDb::UseFreshPostgres()) {
        std::printf("no PostgreSQL test server (QINGBU_TEST_PG)\n");
        return 0;
    }
    if (!Timed("import into PostgreSQL", [&] { return ImportLedger(a); }) ||
        !Timed("export from PostgreSQL", [&] { return ExportLedger(Ledger, b); }))
        return 1;
    // A new SQLite database again, so that the ledger has to come out of the second file.
    TestDb::UseFreshSqlite();
    return Timed("import into SQLite", [&] { return ImportLedger(b); }) ? 0 : 1;
}
