// Times the summary and the balance list on a ledger of 1,000 items and
// 100,000 entries (or as many as asked) in PostgreSQL (QINGBU_TEST_PG) and in
// the embedded SQLite file, each beside its floor measured in the same run on
// the same connection: libpq's PQexecParams, or the sqlite3 step loop, reading
// every value of the same statement. Prints one line per backend, size and
// work with the ratio to its floor; on PostgreSQL also the server's own time
// (EXPLAIN ANALYZE) and the statements each run sends.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_reports [runs [entries]]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "RawFloors.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000000");
// Both bounds use the same fixed-width pattern as the seeded TM values. At 160 entries a day the
// 20 days hold 3,200 entries, about three per item, with 77,759 entries before them and the rest
// after, so opening sums and period sums both have work to do.
const QString Start = QStringLiteral("2024-05-01 00:00");
const QString End = QStringLiteral("2024-05-20 23:59");

// 1,000 items, entries / 1,000 entries each, one every 9 minutes from
// 2023-01-01; quantities with two decimals, both signs and zeros. SQLite in
// one statement, one transaction; the program never analyzes its file.
bool Seed(bool sqlite, int entries)
{
    if (sqlite)
        return TestDb::Exec(
            QStringLiteral("WITH RECURSIVE S (g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM S WHERE g < ?) "
                           "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                           "SELECT ?, '管理员', strftime('%Y-%m-%d %H:%M', '2023-01-01', '+' || (g * 540) || "
                           "' seconds'), 'B' || printf('%011d', g), '物品' || printf('%04d', g % 1000), "
                           "((g * 7919) % 2001 - 1000) / 100.0, '' FROM S"),
            {entries, Ledger});
    return TestDb::Exec(
               QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                              "SELECT ?, '管理员', to_char(timestamp '2023-01-01' + g * interval '9 "
                              "minutes', 'YYYY-MM-DD HH24:MI'), "
                              "'B' || lpad(g::text, 11, '0'), '物品' || lpad((g % 1000)::text, 4, '0'), "
                              "((g::bigint * 7919) % 2001 - 1000) / 100.0, '' FROM generate_series(1, ?) g"),
               {Ledger, entries}) &&
           TestDb::Exec(QStringLiteral("ANALYZE Zhang"));
}

// The floor of one statement on the backend in use, in ms.
double FloorMs(bool sqlite, const QString &sql, const QVariantList &params)
{
    return sqlite ? RawFloors::SqliteStepMs(sql, params) : RawFloors::PqReadMs(sql, params);
}

void Line(const char *backend, int entries, const char *work, double ms, double floor, int statements)
{
    std::printf("%-10s %8d entries  %-26s %8.1f ms   floor %8.1f ms   %.2fx   %d statement(s)\n", backend,
                entries, work, ms, floor, floor > 0 ? ms / floor : 0.0, statements);
    std::fflush(stdout);
}

bool RunBackend(bool sqlite, int entries, int runs)
{
    const char *name = sqlite ? "SQLite" : "PostgreSQL";
    if (sqlite) {
        TestDb::UseFreshSqlite();
    } else if (!TestDb::UseFreshPostgres()) {
        std::printf("%s: not available (set QINGBU_TEST_PG)\n", name);
        return true;
    }
    QElapsedTimer seeding;
    seeding.start();
    if (!Seed(sqlite, entries)) {
        std::fprintf(stderr, "seeding failed\n");
        return false;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2024-05-20"));
    (void)RunQuery(Sql::DatabaseOpen);
    std::printf("%s ledger: %s (seeded in %.1f s)\n", name, qPrintable(Bench::LedgerSize(Ledger)),
                seeding.nsecsElapsed() / 1e9);

    const QVariantList summaryParams{Start, Start, End, Start, End, Ledger};
    QList<double> summaryMs, summaryFloor, summaryServer;
    int summaryStatements = 0;
    for (int r = 0; r < runs; ++r) {
        HzLst &w = form<HzLst>();
        w.showModeless();
        // The window's first painting is its opening's, not the run's.
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w.RunSummary();
        summaryMs << t.nsecsElapsed() / 1e6;
        summaryStatements = w.lastRunStatements();
        summaryFloor << FloorMs(sqlite, Sql::SummarySums, summaryParams);
        if (!sqlite)
            summaryServer << Bench::ServerMs(Bench::Inline(Sql::SummarySums, summaryParams));
        w.close();
        QCoreApplication::processEvents();
    }

    // the three scalar statements per item the grouped statement replaces
    if (!sqlite) {
        const DbResult list = RunQuery(Sql::ItemList, {Ledger});
        QElapsedTimer t;
        t.start();
        for (qsizetype r = 0; r < list.count(); ++r) {
            const QString item = list.value(r, 0);
            (void)RunQuery(QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM < ?"),
                           {Ledger, item, Start});
            (void)RunQuery(
                QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM >= ? AND "
                               "TM <= ? AND SL >= 0"),
                {Ledger, item, Start, End});
            (void)RunQuery(
                QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM >= ? AND "
                               "TM <= ? AND SL < 0"),
                {Ledger, item, Start, End});
        }
        std::printf("(reference) three scalar statements per item: %d statements, %.1f ms, sums only\n",
                    int(list.count()) * 3, t.nsecsElapsed() / 1e6);
    }

    QList<double> balanceMs, balanceFloor, balanceServer;
    int balanceStatements = 0;
    for (int r = 0; r < runs; ++r) {
        KcLst &w = form<KcLst>();
        w.showModeless();
        // The window's first painting is its opening's, not the run's.
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w.RunBalanceList();
        balanceMs << t.nsecsElapsed() / 1e6;
        balanceStatements = w.lastRunStatements();
        balanceFloor << FloorMs(sqlite, Sql::BalanceList, {Ledger});
        if (!sqlite)
            balanceServer << Bench::ServerMs(Bench::Inline(Sql::BalanceList, {Ledger}));
        w.close();
        QCoreApplication::processEvents();
    }

    Line(name, entries, "RunSummary (all items)", Bench::Median(summaryMs), Bench::Median(summaryFloor),
         summaryStatements);
    Line(name, entries, "RunBalanceList (all items)", Bench::Median(balanceMs), Bench::Median(balanceFloor),
         balanceStatements);
    if (!sqlite)
        std::printf(
            "  PostgreSQL for the statements (EXPLAIN ANALYZE): summary %.1f ms, balance list %.1f ms\n",
            Bench::Median(summaryServer), Bench::Median(balanceServer));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int entries = argc > 2 ? std::max(1000, atoi(argv[2])) : 100000;
    TestEnv::Init();
    Ui::Script script;  // answers nothing: no run may show a message
    if (!RunBackend(false, entries, runs) || !RunBackend(true, entries, runs))
        return 1;
    if (!script.messages.isEmpty() || !script.unexpected.isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(script.messages.value(0).text));
        return 1;
    }
    DiscardAllForms();
    return 0;
}
