// One central PostgreSQL for many shops: 1,000 ledgers of 10,000 entries each
// (10,000,000 rows, 100 items per ledger, a year of entries), and what one
// client's work costs the server there: the quick entry (probe and insert),
// the journal of one ledger over the year and its summary, through the
// program's own code. Prints per operation the median time seen by the
// client, the statements sent, and the server's own planning and execution
// time of the statements, from which the closing lines work out what one
// server core carries. Needs QINGBU_TEST_PG; the seeding takes a few minutes.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_service [ledgers] [entries per ledger]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTime>
#include <cstdio>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "grid/GridList.h"
#include "journal/MxLst.h"
#include "mainwin/QuickEntry.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

QString LedgerId(int l)
{
    return QStringLiteral("139%1").arg(l, 8, 10, QLatin1Char('0'));
}

bool Seed(int ledgers, int perLedger)
{
    QElapsedTimer t;
    t.start();
    // Entry g of ledger l: one every 3153 s from 2023-01-01 (a year for
    // 10,000 entries), ids unique within the ledger.
    bool ok =
        TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) "
                                    "SELECT '139' || lpad(l::text, 8, '0'), '门店' || l, '物品', '存量', '' "
                                    "FROM generate_series(0, ?) l"),
                     {ledgers - 1});
    ok = ok && TestDb::Exec(QStringLiteral(
                   "INSERT INTO UsrLst (ZBID, Usr, PWD) SELECT ZBid, '管理员', '' FROM ZbLst"));
    ok = ok && TestDb::Exec(QStringLiteral("ALTER TABLE Zhang SET UNLOGGED"));
    ok = ok &&
         TestDb::Exec(
             QStringLiteral(
                 "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                 "SELECT '139' || lpad(l::text, 8, '0'), CASE WHEN g % 2 = 0 THEN '管理员' ELSE '张三' END, "
                 "to_char(timestamp '2023-01-01' + g * interval '3153 seconds', 'YYYY-MM-DD HH24:MI'), "
                 "'B' || to_char(timestamp '2023-01-01' + g * interval '3153 seconds', 'MMDD') || "
                 "lpad((g % 10000000)::text, 7, '0'), '物品' || lpad((g % 100)::text, 3, '0'), "
                 "((g::bigint * 7919 + l) % 2001 - 1000) / 100.0, "
                 "CASE WHEN g % 3 = 0 THEN '进货' ELSE '' END "
                 "FROM generate_series(0, ?) l, generate_series(0, ?) g"),
             {ledgers - 1, perLedger - 1});
    ok = ok && TestDb::Exec(QStringLiteral("ALTER TABLE Zhang SET LOGGED")) &&
         TestDb::Exec(QStringLiteral("VACUUM ANALYZE Zhang"));
    std::printf("seeded %s rows in %d ledgers in %.1f s\n",
                qPrintable(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value()), ledgers,
                t.nsecsElapsed() / 1e9);
    return ok;
}

void Choose(QWidget &w, const QString &name, const QString &text)
{
    QComboBox *c = w.findChild<QComboBox *>(name);
    if (c && c->findText(text) >= 0)
        c->setCurrentIndex(c->findText(text));
}

void SetYear(QWidget &w)
{
    for (const auto &[group, tm] : {std::pair{QStringLiteral("Cmb"), QStringLiteral("2023-01-01 00:00")},
                                    std::pair{QStringLiteral("Cmb2"), QStringLiteral("2023-12-31 23:59")}}) {
        const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
        for (int i = 0; i < 5; ++i)
            Choose(w, ControlName(group, i), parts.at(i));
    }
}

// CPU time in ms the server process behind the gateway's connection has
// used so far (the server runs on this machine); the process is asked for
// once, before the measurement.
double ServerCpuMs(const QString &pid)
{
    QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

struct Figures {
    QList<double> clientMs;
    double statements = 0;
    double serverCpuMs = 0;  // all runs
    int runs = 0;
    double perRun() const { return runs ? serverCpuMs / runs : 0; }
};

void Print(const char *what, const Figures &f)
{
    std::printf("%-34s client median %8.2f ms   %5.1f statements   server CPU %7.3f ms\n", what,
                Bench::Median(f.clientMs), f.statements / f.runs, f.perRun());
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int ledgers = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int perLedger = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::puts("no PostgreSQL: set QINGBU_TEST_PG; nothing measured");
        return 0;
    }
    if (!Seed(ledgers, perLedger))
        return 1;
    const QString L = LedgerId(ledgers / 2);
    Bench::OpenLedger(L, QStringLiteral("2023-12-31"));
    App().LedgerName = QStringLiteral("门店");
    App().ServerDateDay = 31;
    Ui::Script script;
    constexpr int kRuns = 7;

    const QString backend = RunQuery(QStringLiteral("SELECT pg_backend_pid()")).value();
    App().Db.idleCloseMs = 0;
    // Quick entry: the probe of a minute of ids and the insert.
    Figures quick;
    double cpu0 = ServerCpuMs(backend);
    for (int i = 0; i < 500; ++i) {
        QuickEntry::Row row{L,
                            QStringLiteral("管理员"),
                            QStringLiteral("2023-12-31 12:00"),
                            QString(),
                            QStringLiteral("物品007"),
                            1,
                            QStringLiteral("快速%1").arg(i)};
        const qint64 sent = App().DbStatementsSent;
        QElapsedTimer t;
        t.start();
        if (QuickEntry::Store(row, QStringLiteral("K1231"), 4320000 + i) != QLatin1String("OK"))
            std::puts("a quick entry failed");
        quick.clientMs << t.nsecsElapsed() / 1e6;
        quick.statements += double(App().DbStatementsSent - sent);
    }
    quick.serverCpuMs = ServerCpuMs(backend) - cpu0;
    quick.runs = 500;
    Print("quick entry (probe + insert)", quick);

    // The journal of the ledger over the year, by item with balances.
    Figures journal;
    {
        MxLst &w = form<MxLst>();
        w.showModeless();
        SetYear(w);
        Choose(w, QStringLiteral("CmbSort"), QStringLiteral("物品"));
        cpu0 = ServerCpuMs(backend);
        for (int r = 0; r < kRuns; ++r) {
            const qint64 sent = App().DbStatementsSent;
            QElapsedTimer t;
            t.start();
            w.QueryAll();
            journal.clientMs << t.nsecsElapsed() / 1e6;
            journal.statements += double(App().DbStatementsSent - sent);
        }
        journal.serverCpuMs = ServerCpuMs(backend) - cpu0;
        journal.runs = kRuns;
        std::printf("journal: %d lines\n", w.list()->count());
    }
    Print("journal, one ledger, a year", journal);

    Figures summary;
    {
        HzLst &w = form<HzLst>();
        w.showModeless();
        SetYear(w);
        cpu0 = ServerCpuMs(backend);
        for (int r = 0; r < kRuns; ++r) {
            const qint64 sent = App().DbStatementsSent;
            QElapsedTimer t;
            t.start();
            w.RunSummary();
            summary.clientMs << t.nsecsElapsed() / 1e6;
            summary.statements += double(App().DbStatementsSent - sent);
        }
        summary.serverCpuMs = ServerCpuMs(backend) - cpu0;
        summary.runs = kRuns;
    }
    Print("summary, one ledger, a year", summary);
    if (RunQuery(QStringLiteral("SELECT pg_backend_pid()")).value() != backend)
        std::puts("the gateway's connection changed during the measurement: server figures are incomplete");

    // One server core at these rates: a shop's client making a quick entry a
    // minute and a journal and a summary an hour.
    const double perClientMsPerHour = quick.perRun() * 60 + journal.perRun() + summary.perRun();
    std::printf(
        "server time per client and hour (60 quick entries, 1 journal, 1 summary): %.1f ms; "
        "one core carries about %.0f such clients\n",
        perClientMsPerHour, perClientMsPerHour > 0 ? 3600000.0 / perClientMsPerHour : 0.0);
    for (const Ui::Message &m : script.messages)
        std::printf("message: %s\n", qPrintable(m.text));
    DiscardAllForms();
    return 0;
}
