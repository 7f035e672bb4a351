// Times the journal's query (first screenful, whole list) and its CSV export
// on a ledger of 1,000 items and 100,000 entries in PostgreSQL
// (QINGBU_TEST_PG) and then in the embedded SQLite file, beside floors measured in the same run on the same
// connection: libpq's PQexecParams reading every value of the same two
// statements, a COPY of the rows and a COPY in CSV form; prints the ratios and
// the peak resident memory, and counts the statements sent; at the end one
// line per backend and work with its ratio to the floor. The 1,000,000-entry
// cases of both backends are bench_scale's.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_journal [runs]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

#include "RawFloors.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TypedRows.h"
#include "journal/JournalEntries.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000000");
// The whole period the window offers: its first year to the server date.
const QString From = QStringLiteral("2014-01-01 00:00");
// The last seeded entry falls on 2024-07-13, so the period takes in all 100,000 and the line count
// checks in main can be exact.
const QString To = QStringLiteral("2024-12-31 23:59");

// The same statement run directly and every row read, in ms: the server's time
// plus the transfer to this process.
double FetchMs(const QString &sql, const QVariantList &params)
{
    // The rows are dropped, but building them as strings is inside the time, so this figure lies
    // above the bare libpq read.
    QElapsedTimer t;
    t.start();
    TestDb::Rows(sql, params);
    return t.nsecsElapsed() / 1e6;
}

bool Seed()
{
    // 1,000 items with 100 entries each, one entry every 5 minutes through 2024
    // and a part of 2023 before it, remarks on every third entry. Rows go in
    // 1,000 at a time as one multi-row INSERT with bound values.
    const int batch = 1000;
    for (int first = 0; first < 100000; first += batch) {
        QString sql = QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES ");
        QVariantList values;
        for (int g = first; g < first + batch; ++g) {
            const QDateTime tm = QDateTime(QDate(2023, 8, 1), QTime(0, 0)).addSecs(qint64(g) * 300);
            if (g > first)
                sql += QLatin1Char(',');
            sql += QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            values << Ledger << (g % 5 ? QStringLiteral("管理员") : QStringLiteral("张三"))
                   << tm.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                   << QStringLiteral("B%1").arg(g, 11, 10, QLatin1Char('0'))
                   << QStringLiteral("物品%1").arg(g % 1000, 4, 10, QLatin1Char('0'))
                   << double((g * 7919) % 2001 - 1000) / 100.0
                   << (g % 3 ? QString() : QStringLiteral("进货  第%1批").arg(g));
        }
        if (!TestDb::Exec(sql, values))
            return false;
    }
    // The program never analyzes its embedded file.
    return CurrentDialect().name != QLatin1String("postgresql") ||
           TestDb::Exec(QStringLiteral("ANALYZE Zhang"));
}

// Picks a time in the five boxes of a group, numbered 0 to 4 from year to minute. "2024-12-31
// 23:59" is cut at fixed positions into 2024, 12, 31, 23 and 59, so the text must have exactly
// that form. Each part must be among the box's entries: for a missing one findText gives -1, which
// clears the selection.
void SetPeriod(MxLst &w, const QString &group, const QString &tm)
{
    const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
    for (int i = 0; i < 5; ++i) {
        QComboBox *c = w.findChild<QComboBox *>(ControlName(group, i));
        c->setCurrentIndex(c->findText(parts.at(i)));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::fprintf(stderr, "no PostgreSQL: set QINGBU_TEST_PG\n");
        return 1;
    }
    QElapsedTimer seeding;
    seeding.start();
    if (!Seed()) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2024-12-31"));
    AppState &a = App();
    std::printf("ledger: %s (seeded in %.1f s)\n", qPrintable(Bench::LedgerSize(Ledger)),
                seeding.nsecsElapsed() / 1e9);

    Ui::Script script;
    Journal::Filter f;
    f.from = From;
    f.to = To;
    const Journal::Query q = Journal::BuildQuery(f, Ledger, a.ItemWord, Journal::BackendForms());

    QList<double> layoutMs;
    QList<double> queryMs, firstMs, serverMs, fetchMs, exportMs, pqMs, copyMs, csvMs, queryCpuMs, pqCpuMs,
        exportCpuMs;
    int statements = 0;
    int lines = 0;
    const QString csv = TestEnv::TempFolder() + QStringLiteral("/bench-journal.csv");
    for (int r = 0; r < runs; ++r) {
        MxLst &w = form<MxLst>();
        w.showModeless();
        SetPeriod(w, QStringLiteral("Cmb"), From);
        SetPeriod(w, QStringLiteral("Cmb2"), To);
        QCoreApplication::processEvents();

        QElapsedTimer t;
        RawFloors::FirstScreen first(*w.list(), t);
        double cpu = RawFloors::ThreadCpuMs();
        t.start();
        w.command(0)->click();
        queryMs << t.nsecsElapsed() / 1e6;
        queryCpuMs << RawFloors::ThreadCpuMs() - cpu;
        firstMs << first.ms();
        // The list lays its lines out when events next run: timed apart.
        t.restart();
        QCoreApplication::processEvents();
        layoutMs << t.nsecsElapsed() / 1e6;
        statements = w.lastQueryStatements();
        lines = w.list()->count();
        if (!w.balanceMode() || lines != 2 * 100000 + 7) {
            std::fprintf(stderr, "unexpected grid: %d lines, balance column %d\n", lines,
                         int(w.balanceMode()));
            return 1;
        }

        serverMs << Bench::ServerMs(Bench::Inline(q.rows.sql, q.rows.params)) +
                        Bench::ServerMs(Bench::Inline(q.opening.sql, q.opening.params));
        fetchMs << FetchMs(q.rows.sql, q.rows.params) + FetchMs(q.opening.sql, q.opening.params);
        cpu = RawFloors::ThreadCpuMs();
        pqMs << RawFloors::PqReadMs(q.rows.sql, q.rows.params) +
                    RawFloors::PqReadMs(q.opening.sql, q.opening.params);
        pqCpuMs << RawFloors::ThreadCpuMs() - cpu;
        copyMs << RawFloors::CopyMs(Bench::Inline(q.rows.sql, q.rows.params), false) +
                      RawFloors::PqReadMs(q.opening.sql, q.opening.params);
        csvMs << RawFloors::CopyMs(Bench::Inline(q.rows.sql, q.rows.params), true) +
                     RawFloors::PqReadMs(q.opening.sql, q.opening.params);

        QFile::remove(csv);
        script.saveAs(csv);
        script.answer(Ui::Answer::No);
        cpu = RawFloors::ThreadCpuMs();
        t.restart();
        w.command(1)->click();
        exportMs << t.nsecsElapsed() / 1e6;
        exportCpuMs << RawFloors::ThreadCpuMs() - cpu;
        w.close();
        QCoreApplication::processEvents();
    }

    // Where the time goes: the typed read alone, composing every line once;
    // libpq's own two ways of handing rows over one by one or all at once.
    QList<double> gatewayMs, gatewayCpuMs, composeMs, singleMs, singleCpuMs, wholeCpuMs;
    qint64 composedChars = 0;
    for (int r = 0; r < runs; ++r) {
        double cpu = 0;
        singleMs << RawFloors::PqSingleRowMs(q.rows.sql, q.rows.params, &cpu);
        singleCpuMs << cpu;
        wholeCpuMs << RawFloors::PqReadCpuMs(q.rows.sql, q.rows.params);
        QElapsedTimer t;
        cpu = RawFloors::ThreadCpuMs();
        t.start();
        Journal::Entries e(true);
        (void)ReadTypedRows(q.rows.sql, q.rows.params, Journal::EntryKinds(), e.rows);
        gatewayMs << t.nsecsElapsed() / 1e6;
        gatewayCpuMs << RawFloors::ThreadCpuMs() - cpu;
        Journal::OpeningSums sums;
        e.take([&]() -> const Journal::OpeningSums & { return sums; }, {});
        t.restart();
        qint64 chars = 0;
        for (int k = 0; k < e.count(); ++k)
            chars += e.line(k).size();
        composeMs << t.nsecsElapsed() / 1e6;
        composedChars = chars;
    }

    std::printf(
        "QueryAll, whole period, balance column: median %.1f ms over %d runs, %d lines, %d statement(s)\n",
        Bench::Median(queryMs), runs, lines, statements);
    std::printf(
        "PostgreSQL for the same two statements: median %.1f ms (EXPLAIN ANALYZE), "
        "%.1f ms run directly with every row read\n",
        Bench::Median(serverMs), Bench::Median(fetchMs));
    std::printf(
        "  of which: the typed read of the rows median %.1f ms; composing every line once (as an export "
        "does) median %.1f ms, %lld characters\n",
        Bench::Median(gatewayMs), Bench::Median(composeMs), qlonglong(composedChars));
    std::printf(
        "  the rows alone, CPU of this thread: typed read %.1f ms (%.1f ms wall); libpq single-row mode "
        "%.1f ms (%.1f ms wall); libpq whole result %.1f ms\n",
        Bench::Median(gatewayCpuMs), Bench::Median(gatewayMs), Bench::Median(singleCpuMs),
        Bench::Median(singleMs), Bench::Median(wholeCpuMs));
    std::printf("CSV export of that journal (Cmd(1)): median %.1f ms, %lld bytes\n", Bench::Median(exportMs),
                qlonglong(QFile(csv).size()));
    const double pq = Bench::Median(pqMs), copy = Bench::Median(copyMs), csvFloor = Bench::Median(csvMs);
    std::printf(
        "floors, same connection: libpq PQexecParams reading every value %.1f ms, COPY of the rows "
        "%.1f ms, COPY (FORMAT csv) %.1f ms (each with the opening statement)\n",
        pq, copy, csvFloor);
    std::printf(
        "first screenful %.1f ms; whole list %.2fx the libpq read (goal <= 1.2), %.2fx COPY; "
        "query + export %.2fx COPY csv + the opening statement (goal <= 1.5)\n",
        Bench::Median(firstMs), Bench::Median(queryMs) / pq, Bench::Median(queryMs) / copy,
        (Bench::Median(queryMs) + Bench::Median(exportMs)) / csvFloor);
    std::printf(
        "client CPU (this thread): QueryAll median %.1f ms, the libpq read of the same statements %.1f ms "
        "(%.2fx); export %.1f ms\n",
        Bench::Median(queryCpuMs), Bench::Median(pqCpuMs), Bench::Median(queryCpuMs) / Bench::Median(pqCpuMs),
        Bench::Median(exportCpuMs));
    std::printf("after the query, the list's own layout and paint when events next run: median %.1f ms\n",
                Bench::Median(layoutMs));
    std::printf("peak RSS %.1f MiB\n", RawFloors::PeakRssMiB());

    // The same journal on SQLite, beside the sqlite3 step loop over the same
    // two statements on the same connection.
    TestDb::UseFreshSqlite();
    if (!Seed()) {
        std::fprintf(stderr, "seeding SQLite failed\n");
        return 1;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2024-12-31"));
    (void)RunQuery(Sql::DatabaseOpen);
    const Journal::Query sq = Journal::BuildQuery(f, Ledger, a.ItemWord, Journal::BackendForms());
    QList<double> sqliteMs, sqliteFirstMs, stepMs, sqliteExportMs, sqliteCpuMs, writeMs;
    for (int r = 0; r < runs; ++r) {
        MxLst &w = form<MxLst>();
        w.showModeless();
        SetPeriod(w, QStringLiteral("Cmb"), From);
        SetPeriod(w, QStringLiteral("Cmb2"), To);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        RawFloors::FirstScreen first(*w.list(), t);
        double cpu = RawFloors::ThreadCpuMs();
        t.start();
        w.command(0)->click();
        sqliteMs << t.nsecsElapsed() / 1e6;
        sqliteCpuMs << RawFloors::ThreadCpuMs() - cpu;
        sqliteFirstMs << first.ms();
        if (w.list()->count() != 2 * 100000 + 7) {
            std::fprintf(stderr, "unexpected SQLite grid: %d lines\n", w.list()->count());
            return 1;
        }
        stepMs << RawFloors::SqliteStepMs(sq.rows.sql, sq.rows.params) +
                      RawFloors::SqliteStepMs(sq.opening.sql, sq.opening.params);
        QFile::remove(csv);
        script.saveAs(csv);
        script.answer(Ui::Answer::No);
        t.restart();
        w.command(1)->click();
        sqliteExportMs << t.nsecsElapsed() / 1e6;
        // The writer's own floor: the same bytes written to a file of their
        // own in one go, synced as the export's file is closed.
        {
            QFile written(csv);
            const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
            QFile again(csv + QStringLiteral(".floor"));
            t.restart();
            if (again.open(QIODevice::WriteOnly | QIODevice::Truncate))
                again.write(bytes);
            again.close();
            writeMs << t.nsecsElapsed() / 1e6;
            again.remove();
        }
        w.close();
        QCoreApplication::processEvents();
    }
    std::printf(
        "SQLite: QueryAll median %.1f ms, first screenful %.1f ms; sqlite3 step loop over the same "
        "statements %.1f ms; ratio %.2fx\n",
        Bench::Median(sqliteMs), Bench::Median(sqliteFirstMs), Bench::Median(stepMs),
        Bench::Median(sqliteMs) / Bench::Median(stepMs));
    std::printf("peak RSS at the end %.1f MiB\n", RawFloors::PeakRssMiB());

    // One line per backend and work, beside its floor of the same run.
    const auto line = [](const char *backend, const char *work, double ms, double floor, const char *of) {
        if (floor <= 0) {
            std::printf("%-10s %6d entries  %-34s %8.1f ms\n", backend, 100000, work, ms);
            return;
        }
        std::printf("%-10s %6d entries  %-34s %8.1f ms   floor %8.1f ms (%s)   %.2fx\n", backend, 100000,
                    work, ms, floor, of, ms / floor);
    };
    line("PostgreSQL", "first screenful, by item", Bench::Median(firstMs), 0, "-");
    line("PostgreSQL", "whole list, by item", Bench::Median(queryMs), pq, "libpq read");
    line("PostgreSQL", "client CPU of the whole list", Bench::Median(queryCpuMs), Bench::Median(pqCpuMs),
         "libpq CPU");
    line("PostgreSQL", "query + CSV export", Bench::Median(queryMs) + Bench::Median(exportMs), csvFloor,
         "COPY csv");
    line("SQLite", "first screenful, by item", Bench::Median(sqliteFirstMs), 0, "-");
    line("SQLite", "whole list, by item", Bench::Median(sqliteMs), Bench::Median(stepMs), "step loop");
    line("SQLite", "client CPU of the whole list", Bench::Median(sqliteCpuMs), Bench::Median(stepMs),
         "step loop");
    line("SQLite", "CSV export", Bench::Median(sqliteExportMs), Bench::Median(writeMs), "writing the file");
    line("SQLite", "query + CSV export", Bench::Median(sqliteMs) + Bench::Median(sqliteExportMs),
         Bench::Median(stepMs) + Bench::Median(writeMs), "step loop + writing");

    if (script.messages.size() != 2 * runs || !script.unexpected.isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(script.messages.value(0).text));
        return 1;
    }
    DiscardAllForms();
    return 0;
}
