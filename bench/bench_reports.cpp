// Times the summary and the balance list on a ledger of 1,000 items and
// 100,000 entries in PostgreSQL (QINGBU_TEST_PG), beside the time the server
// itself needs for the same statement (EXPLAIN ANALYZE), and counts the
// statements each run sends.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_reports [runs]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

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
const QString Start = QStringLiteral("2024-05-01 00:00");
const QString End = QStringLiteral("2024-05-20 23:59");

bool Seed()
{
    // 1,000 items, 100 entries each, one every 9 minutes from 2023-01-01;
    // quantities with two decimals, both signs and zeros.
    return TestDb::Exec(
               QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                              "SELECT ?, '管理员', to_char(timestamp '2023-01-01' + g * interval '9 "
                              "minutes', 'YYYY-MM-DD HH24:MI'), "
                              "'B' || lpad(g::text, 11, '0'), '物品' || lpad((g % 1000)::text, 4, '0'), "
                              "((g * 7919) % 2001 - 1000) / 100.0, '' FROM generate_series(1, 100000) g"),
               {Ledger}) &&
           TestDb::Exec(QStringLiteral("ANALYZE Zhang"));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::fprintf(stderr, "no PostgreSQL: set QINGBU_TEST_PG\n");
        return 1;
    }
    if (!Seed()) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2024-05-20"));
    std::printf("ledger: %s\n", qPrintable(Bench::LedgerSize(Ledger)));

    Ui::Script script;  // answers nothing: neither run may show a message

    // ---- summary, all items -------------------------------------------------
    QList<double> summaryMs, summaryServer;
    int summaryStatements = 0;
    for (int r = 0; r < runs; ++r) {
        HzLst &w = form<HzLst>();
        w.showModeless();
        QElapsedTimer t;
        t.start();
        w.RunSummary();
        summaryMs << t.nsecsElapsed() / 1e6;
        summaryStatements = w.lastRunStatements();
        summaryServer << Bench::ServerMs(
            Bench::Inline(Sql::SummarySums, {Start, Start, End, Start, End, Ledger}));
        w.close();
        QCoreApplication::processEvents();
    }

    // the three scalar statements per item the grouped statement replaces
    QList<double> perItemMs;
    {
        const DbResult list = RunQuery(Sql::ItemList, {Ledger});
        QStringList items;
        for (qsizetype r = 0; r < list.count(); ++r)
            items << list.value(r, 0);
        QElapsedTimer t;
        t.start();
        for (const QString &item : items) {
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
        perItemMs << t.nsecsElapsed() / 1e6;
        std::printf("(reference) three scalar statements per item: %d statements, %.1f ms, sums only\n",
                    int(items.size()) * 3, perItemMs.first());
    }

    // ---- balance list ----------------------------------------------------------
    QList<double> balanceMs, balanceServer;
    int balanceStatements = 0;
    for (int r = 0; r < runs; ++r) {
        KcLst &w = form<KcLst>();
        w.showModeless();
        QElapsedTimer t;
        t.start();
        w.RunBalanceList();
        balanceMs << t.nsecsElapsed() / 1e6;
        balanceStatements = w.lastRunStatements();
        balanceServer << Bench::ServerMs(Bench::Inline(Sql::BalanceList, {Ledger}));
        w.close();
        QCoreApplication::processEvents();
    }

    std::printf(
        "RunSummary (all items):   median %.1f ms over %d runs, %d statement(s); "
        "PostgreSQL for the statement: median %.1f ms\n",
        Bench::Median(summaryMs), runs, summaryStatements, Bench::Median(summaryServer));
    std::printf(
        "RunBalanceList (all items): median %.1f ms over %d runs, %d statement(s); "
        "PostgreSQL for the statement: median %.1f ms\n",
        Bench::Median(balanceMs), runs, balanceStatements, Bench::Median(balanceServer));
    if (!script.messages.isEmpty() || !script.unexpected.isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(script.messages.value(0).text));
        return 1;
    }
    DiscardAllForms();
    return 0;
}
