// The journal over a whole year, the summary and the balance list on a ledger
// of 1,000 items and 1,000,000 entries in PostgreSQL (QINGBU_TEST_PG) or in
// the embedded SQLite file (backend "sqlite"), run through the windows
// themselves. Each run seeds its own database, then runs
// one report (or all of them), printing the time and the process's resident
// memory before and after, so that a run under /usr/bin/time -v attributes its
// peak to one report.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_scale MODE [entries [sqlite|postgresql]]
//   MODE: baseline (the journal window loaded, an empty period queried),
//         journal (whole period, by item: running balances),
//         journal-time (whole period, by time: no balance column),
//         summary, balance, all

#include <malloc.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <cstdio>

#include "RawFloors.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "grid/GridList.h"
#include "journal/JournalEntries.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000000");

// Resident and peak resident memory of this process in MiB.
struct Mem {
    double rss = 0, hwm = 0;
};
Mem Memory()
{
    Mem m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 2 && w.at(0) == "VmRSS:")
            m.rss = w.at(1).toDouble() / 1024;
        else if (w.size() >= 2 && w.at(0) == "VmHWM:")
            m.hwm = w.at(1).toDouble() / 1024;
    }
    return m;
}

// 1,000 items; one entry every 30 seconds from 2023-01-01 (1,000,000 entries
// end on 2023-12-14); quantities with two decimals and both signs; a third of
// the entries carry a remark; two operators.
bool SeedPostgres(int entries)
{
    return TestDb::Exec(
               QStringLiteral(
                   "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                   "SELECT ?, CASE WHEN g % 2 = 0 THEN '管理员' ELSE '张三' END, "
                   "to_char(timestamp '2023-01-01' + g * interval '30 seconds', 'YYYY-MM-DD HH24:MI'), "
                   "'B' || lpad(g::text, 11, '0'), '物品' || lpad((g % 1000)::text, 4, '0'), "
                   "((g::bigint * 7919) % 2001 - 1000) / 100.0, "
                   "CASE WHEN g % 3 = 0 THEN '进货 第' || (g % 97) || '批' ELSE '' END "
                   "FROM generate_series(0, ?) g"),
               {Ledger, entries - 1}) &&
           TestDb::Exec(QStringLiteral("VACUUM ANALYZE Zhang"));
}

// The same rows in one statement, one transaction. The program never
// analyzes its embedded file, so neither does the benchmark.
bool SeedSqlite(int entries)
{
    return TestDb::Exec(
        QStringLiteral("WITH RECURSIVE S (g) AS (SELECT 0 UNION ALL SELECT g + 1 FROM S WHERE g < ?) "
                       "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                       "SELECT ?, CASE WHEN g % 2 = 0 THEN '管理员' ELSE '张三' END, "
                       "strftime('%Y-%m-%d %H:%M', '2023-01-01', '+' || (g * 30) || ' seconds'), "
                       "'B' || printf('%011d', g), '物品' || printf('%04d', g % 1000), "
                       "((g * 7919) % 2001 - 1000) / 100.0, "
                       "CASE WHEN g % 3 = 0 THEN '进货 第' || (g % 97) || '批' ELSE '' END FROM S"),
        {entries - 1, Ledger});
}

bool Seed(int entries, bool sqlite)
{
    QElapsedTimer t;
    t.start();
    const bool ok = sqlite ? SeedSqlite(entries) : SeedPostgres(entries);
    std::printf("seeded %s in %.1f s on %s\n", qPrintable(Bench::LedgerSize(Ledger)), t.nsecsElapsed() / 1e9,
                sqlite ? "SQLite" : "PostgreSQL");
    return ok;
}

// Bytes the heap hands out at the moment, in MiB.
double HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void Report(const char *what, double ms, const Mem &before, const Mem &after, const QString &extra)
{
    std::printf("%-26s %9.1f ms   RSS %7.1f -> %7.1f MiB, peak %7.1f MiB   %s\n", what, ms, before.rss,
                after.rss, after.hwm, qPrintable(extra));
    std::fflush(stdout);
}

void RunJournal(const char *what, bool byTime, bool empty, Ui::Script &script)
{
    MxLst &w = form<MxLst>();
    w.showModeless();
    if (empty)
        Bench::SetPeriod(w, QStringLiteral("Cmb"), QStringLiteral("Cmb2"), QStringLiteral("2025-01-01 00:00"),
                         QStringLiteral("2025-01-01 00:00"));
    else
        Bench::SetPeriod(w, QStringLiteral("Cmb"), QStringLiteral("Cmb2"), QStringLiteral("2023-01-01 00:00"),
                         QStringLiteral("2023-12-31 23:59"));
    Bench::Choose(w, QStringLiteral("CmbSort"), byTime ? QStringLiteral("时间") : QStringLiteral("物品"));
    const Mem before = Memory();
    const double heapBefore = HeapInUse();
    QElapsedTimer t;
    RawFloors::FirstScreen first(*w.list(), t);
    t.start();
    w.QueryAll();
    const double ms = t.nsecsElapsed() / 1e6;
    const double firstMs = first.ms();
    // The list lays its lines out when events next run: timed apart.
    t.restart();
    QCoreApplication::processEvents();
    const double layoutMs = t.nsecsElapsed() / 1e6;
    int entries = 0;
    entries = w.entries() ? w.entries()->count() : 0;
    Report(what, ms, before, Memory(),
           QStringLiteral("%1 lines, %2 entries, balance column %3")
               .arg(w.list()->count())
               .arg(entries)
               .arg(w.balanceMode() ? QStringLiteral("yes") : QStringLiteral("no")));
    if (!empty) {
        // The floors on the same connection, and the export.
        Journal::Filter f;
        f.from = QStringLiteral("2023-01-01 00:00");
        f.to = QStringLiteral("2023-12-31 23:59");
        f.order = byTime ? 1 : 0;
        const Journal::Query q = Journal::BuildQuery(f, Ledger, App().ItemWord, Journal::BackendForms());
        const bool sqlite = CurrentDialect().name == QLatin1String("sqlite");
        double pq = 0, copy = 0, csvFloor = 0, step = 0;
        if (sqlite) {
            step = RawFloors::SqliteStepMs(q.rows.sql, q.rows.params) +
                   (q.balanceMode ? RawFloors::SqliteStepMs(q.opening.sql, q.opening.params) : 0);
        } else {
            const double opening = q.balanceMode ? RawFloors::PqReadMs(q.opening.sql, q.opening.params) : 0;
            pq = RawFloors::PqReadMs(q.rows.sql, q.rows.params) + opening;
            copy = RawFloors::CopyMs(Bench::Inline(q.rows.sql, q.rows.params), false) + opening;
            csvFloor = RawFloors::CopyMs(Bench::Inline(q.rows.sql, q.rows.params), true) + opening;
        }
        const QString csv = TestEnv::TempFolder() + QStringLiteral("/bench-scale.csv");
        QFile::remove(csv);
        script.saveAs(csv);
        script.answer(Ui::Answer::No);
        QElapsedTimer e;
        e.start();
        w.command(1)->click();
        const double exportMs = e.nsecsElapsed() / 1e6;
        std::printf(
            "  first screenful %.1f ms, whole list %.1f ms (then its layout and paint %.1f ms), export %.1f "
            "ms "
            "(%lld bytes)\n",
            firstMs, ms, layoutMs, exportMs, qlonglong(QFile(csv).size()));
        if (sqlite)
            std::printf(
                "  floor: sqlite3 step loop %.1f ms; whole list %.2fx the step loop; peak RSS %.1f MiB\n",
                step, ms / step, RawFloors::PeakRssMiB());
        else
            std::printf(
                "  floors: libpq read %.1f ms, COPY %.1f ms, COPY csv %.1f ms; whole list %.2fx the libpq "
                "read, %.2fx COPY; query + export %.2fx COPY csv; peak RSS %.1f MiB\n",
                pq, copy, csvFloor, ms / pq, ms / copy, (ms + exportMs) / csvFloor, RawFloors::PeakRssMiB());
        QFile::remove(csv);
    }
    // The heap held after the query, and by the lines and ids of the list
    // alone; the gateway keeps no result, so a gap is a leak.
    const double heapAll = HeapInUse();
    const double heapLines = HeapInUse();
    std::printf(
        "heap in use: %.1f MiB before, %.1f MiB after the query; %.1f MiB without the kept "
        "result: lines and ids %.1f MiB = %.0f bytes per entry, result %.0f bytes per entry\n",
        heapBefore, heapAll, heapLines, heapLines - heapBefore,
        entries ? (heapLines - heapBefore) * 1048576.0 / entries : 0.0,
        entries ? (heapAll - heapLines) * 1048576.0 / entries : 0.0);
}

void RunSummary()
{
    HzLst &w = form<HzLst>();
    w.showModeless();
    Bench::SetPeriod(w, QStringLiteral("Cmb"), QStringLiteral("Cmb2"), QStringLiteral("2023-01-01 00:00"),
                     QStringLiteral("2023-12-31 23:59"));
    const Mem before = Memory();
    QElapsedTimer t;
    t.start();
    w.RunSummary();
    const double ms = t.nsecsElapsed() / 1e6;
    Report("RunSummary (all items)", ms, before, Memory(),
           QStringLiteral("%1 lines, %2 statement(s)")
               .arg(w.findChild<GridList *>(QStringLiteral("Lst"))->count())
               .arg(w.lastRunStatements()));
}

void RunBalance()
{
    KcLst &w = form<KcLst>();
    w.showModeless();
    const Mem before = Memory();
    QElapsedTimer t;
    t.start();
    w.RunBalanceList();
    const double ms = t.nsecsElapsed() / 1e6;
    Report("RunBalanceList (all)", ms, before, Memory(),
           QStringLiteral("%1 lines, %2 statement(s)")
               .arg(w.findChild<GridList *>(QStringLiteral("Lst"))->count())
               .arg(w.lastRunStatements()));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    const int entries = argc > 2 ? std::max(1, atoi(argv[2])) : 1000000;
    const bool sqlite = argc > 3 && QByteArray(argv[3]) == "sqlite";
    TestEnv::Init();
    if (sqlite) {
        TestDb::UseFreshSqlite();
    } else if (!TestDb::UseFreshPostgres()) {
        std::fprintf(stderr, "no PostgreSQL: set QINGBU_TEST_PG\n");
        return 1;
    }
    if (!Seed(entries, sqlite)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2023-12-31"));
    App().LedgerName = QStringLiteral("大账本");
    App().ServerDateDay = 31;

    Ui::Script script;  // the exports: a file name, "No" to opening it
    const Mem start = Memory();
    std::printf("before any window: RSS %.1f MiB, peak %.1f MiB\n", start.rss, start.hwm);

    if (mode == QLatin1String("baseline"))
        RunJournal("journal, empty period", false, true, script);
    if (mode == QLatin1String("journal") || mode == QLatin1String("all"))
        RunJournal("journal, by item, balances", false, false, script);
    if (mode == QLatin1String("journal-time") || mode == QLatin1String("all"))
        RunJournal("journal, by time", true, false, script);
    if (mode == QLatin1String("summary") || mode == QLatin1String("all"))
        RunSummary();
    if (mode == QLatin1String("balance") || mode == QLatin1String("all"))
        RunBalance();

    const Mem end = Memory();
    std::printf("end: RSS %.1f MiB, peak %.1f MiB\n", end.rss, end.hwm);
    for (const Ui::Message &m : script.messages)
        std::printf("message: %s\n", qPrintable(m.text));
    std::fflush(stdout);
    DiscardAllForms();
    return 0;
}
