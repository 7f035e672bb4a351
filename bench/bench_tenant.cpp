// What the shops' row-level policies (sql/postgresql-tenant.sql) cost: 1,000
// ledgers of 1,000 entries each (1,000,000 rows, 50 items per ledger, a
// year, 5 % removed with markers of their own ledgers) in PostgreSQL
// (QINGBU_TEST_PG). The program runs connected as a shop's login role owning
// one of the ledgers, with the same data and the same statements throughout;
// between passes the administrator switches row-level security on (enabled
// and forced) and off again, so that the two figures of an action come from
// alternating passes of the same run. Prints per action the median ms off
// and on and their ratio, then each direct statement's plan as the shop sees
// it with the policies on (EXPLAIN ANALYZE on a connection of the shop's).
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_tenant [rounds [rtt_ms]]
//
// With rtt_ms the program reaches the server through the tests' far-link
// relay at that round-trip time, as a shop does (the administrator's
// switching and the plans stay direct).

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "mainwin/QuickEntry.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/AuditLogic.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Bench.h"
#include "support/FaultProxy.h"
#include "support/TestEnv.h"

namespace {

constexpr int kLedgers = 1000;
constexpr int kPerLedger = 1000;
const QString From = QStringLiteral("2023-01-01 00:00");
const QString To = QStringLiteral("2023-12-31 23:59");

QString LedgerId(int l)
{
    return QStringLiteral("140%1").arg(l, 8, 10, QLatin1Char('0'));
}

// The shop's login role: role names are the cluster's, so this run's own.
QString ShopRole()
{
    return QStringLiteral("qb_bench_tenant_%1").arg(QCoreApplication::applicationPid());
}

bool Seed()
{
    QElapsedTimer t;
    t.start();
    // Entry g of ledger l at 2023-01-01 + g * 31536 s + l * 31 s (a year of
    // 1,000 entries, the ledgers' entries interleaved in time as in a real
    // table), its id the program's: letter, MMDD and hundredths of the day.
    // Every twentieth is removed a day later by 张三.
    bool ok =
        TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) "
                                    "SELECT '140' || lpad(l::text, 8, '0'), '门店' || l, '物品', '存量', '' "
                                    "FROM generate_series(0, ?) l"),
                     {kLedgers - 1});
    ok = ok && TestDb::Exec(QStringLiteral(
                   "INSERT INTO UsrLst (ZBID, Usr, PWD) SELECT ZBid, '管理员', '' FROM ZbLst"));
    ok = ok && TestDb::Exec(QStringLiteral("ALTER TABLE Zhang SET UNLOGGED"));
    ok = ok &&
         TestDb::Exec(
             QStringLiteral(
                 "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                 "SELECT CASE WHEN g % 20 = 7 THEN '张三#' || ledger || '#' || "
                 "to_char(ts + interval '1 day', 'YYYY-MM-DD HH24:MI') ELSE ledger END, "
                 "CASE WHEN g % 2 = 0 THEN '管理员' ELSE '李四' END, to_char(ts, 'YYYY-MM-DD HH24:MI'), "
                 "'B' || to_char(ts, 'MMDD') || lpad((extract(epoch FROM ts::time) * 100)::int::text, 7, "
                 "'0'), "
                 "'物品' || lpad((g % 50)::text, 3, '0'), ((g * 7919 + l) % 2001 - 1000) / 100.0, "
                 "CASE WHEN g % 3 = 0 THEN '进货' ELSE '' END "
                 "FROM (SELECT l, g, '140' || lpad(l::text, 8, '0') AS ledger, "
                 "timestamp '2023-01-01' + g * interval '31536 seconds' + l * interval '31 seconds' AS ts "
                 "FROM generate_series(0, ?) g, generate_series(0, ?) l) s ORDER BY ts"),
             {kPerLedger - 1, kLedgers - 1});
    ok = ok && TestDb::Exec(QStringLiteral("ALTER TABLE Zhang SET LOGGED")) &&
         TestDb::Exec(QStringLiteral("VACUUM ANALYZE Zhang"));
    std::printf("seeded %s rows (%s marked) in %d ledgers in %.1f s\n",
                qPrintable(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0).value(0)),
                qPrintable(TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE MarkZb IS NOT NULL"))
                               .value(0)
                               .value(0)),
                kLedgers, t.nsecsElapsed() / 1e9);
    return ok;
}

// The separation script as the administrator runs it, every ledger given an
// owner (this run's role the one under test, the others names of their own),
// and the shop's login role.
bool MakeShop(const QString &ledger)
{
    QFile f(TestEnv::SourceDir() + QStringLiteral("/sql/postgresql-tenant.sql"));
    if (!f.open(QIODevice::ReadOnly) || !TestDb::Exec(QString::fromUtf8(f.readAll())))
        return false;
    const QString role = ShopRole();
    TestDb::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    return TestDb::Exec(
               QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'shop' IN ROLE qingbu_shop").arg(role)) &&
           TestDb::Exec(QStringLiteral("INSERT INTO qingbu_ledger_owner (ledger, shop) "
                                       "SELECT ZBid, CASE WHEN ZBid = ? THEN ? ELSE 'shop_' || ZBid END "
                                       "FROM ZbLst"),
                        {ledger, role}) &&
           TestDb::Exec(QStringLiteral("ANALYZE qingbu_ledger_owner"));
}

bool SetPolicies(bool on)
{
    for (const char *table : {"ZbLst", "UsrLst", "Zhang"}) {
        const QString t = QLatin1String(table);
        const QString sql = on ? QStringLiteral(
                                     "ALTER TABLE %1 ENABLE ROW LEVEL SECURITY; "
                                     "ALTER TABLE %1 FORCE ROW LEVEL SECURITY")
                               : QStringLiteral(
                                     "ALTER TABLE %1 NO FORCE ROW LEVEL SECURITY; "
                                     "ALTER TABLE %1 DISABLE ROW LEVEL SECURITY");
        if (!TestDb::Exec(sql.arg(t)))
            return false;
    }
    return true;
}

void Choose(QWidget &w, const QString &name, const QString &text)
{
    QComboBox *c = w.findChild<QComboBox *>(name);
    if (c && c->findText(text) >= 0)
        c->setCurrentIndex(c->findText(text));
}

void SetYear(QWidget &w)
{
    for (const auto &[group, tm] :
         {std::pair{QStringLiteral("Cmb"), From}, std::pair{QStringLiteral("Cmb2"), To}}) {
        const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
        for (int i = 0; i < 5; ++i)
            Choose(w, ControlName(group, i), parts.at(i));
    }
}

// The id probe with the ledger as a plain comparison, live or marked.
const QString IdsTakenByColumns =
    QStringLiteral("SELECT ID FROM Zhang WHERE ID >= ? AND ID <= ? AND (ZBID = ? OR MarkZb = ?)");

struct Action {
    const char *name;
    int repeat;
    std::function<bool()> run;  // false when the action failed
};

struct Direct {
    const char *name;
    QString sql;
    QVariantList params;
};

// EXPLAIN ANALYZE on a connection of the shop's own (the gateway takes
// row-returning statements only): each statement's planning and execution
// time, the median of `runs`, and its last plan when `plans`.
struct ServerTimes {
    double planMs = 0, execMs = 0;
};
std::map<QString, ServerTimes> Explain(const QList<Direct> &statements, int runs, bool plans)
{
    std::map<QString, ServerTimes> times;
    QString host;
    int port = 0;
    TestDb::PgServer(host, port);
    const QString name = QStringLiteral("bench_tenant_shop");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(App().DatabaseName);
        db.setUserName(ShopRole());
        db.setPassword(QStringLiteral("shop"));
        if (!db.open()) {
            std::printf("plans: cannot connect as the shop: %s\n", qPrintable(db.lastError().text()));
        } else {
            static const QRegularExpression re(QStringLiteral("(Planning|Execution) Time: ([0-9.]+) ms"));
            // The insert's plan inserts: everything here is rolled back.
            db.transaction();
            for (const Direct &d : statements) {
                QList<double> plan, exec;
                QStringList lines;
                for (int r = 0; r < runs; ++r) {
                    QSqlQuery q(db);
                    if (!q.exec(QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF) ") +
                                Bench::Inline(d.sql, d.params)))
                        lines = QStringList{q.lastError().text()};
                    else
                        lines.clear();
                    while (q.next()) {
                        const QString line = q.value(0).toString();
                        lines << line;
                        const QRegularExpressionMatch m = re.match(line);
                        if (m.hasMatch())
                            (m.captured(1) == QLatin1String("Planning") ? plan : exec)
                                << m.captured(2).toDouble();
                    }
                }
                times[QLatin1String(d.name)] = {Bench::Median(plan), Bench::Median(exec)};
                if (plans) {
                    std::printf("plan of %s, as the shop:\n", d.name);
                    for (const QString &line : lines)
                        std::printf("  %s\n", qPrintable(line));
                }
            }
            db.rollback();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return times;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int rttMs = argc > 2 ? std::max(0, atoi(argv[2])) : 0;
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::puts("no PostgreSQL: set QINGBU_TEST_PG; nothing measured");
        return 0;
    }
    const QString L = LedgerId(kLedgers / 2);
    if (!Seed() || !MakeShop(L)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    // The program from here on is the shop.
    App().DbUserId = ShopRole();
    App().DbPassword = QStringLiteral("shop");
    std::optional<FaultProxy> relay;
    if (rttMs > 0) {
        QString host;
        int port = 0;
        TestDb::PgServer(host, port);
        relay.emplace(host, port);
        RouteThrough(*relay);
        relay->delay(rttMs);
        std::printf("through the far-link relay at %d ms round-trip time\n", rttMs);
    }
    ResetConnection();
    Bench::OpenLedger(L, QStringLiteral("2023-12-31"));
    App().LedgerName = QStringLiteral("门店");
    App().ServerDateDay = 31;
    App().Db.idleCloseMs = 0;
    Ui::Script script;

    // A minute of candidate ids around one of the ledger's own entries.
    const QString someId =
        TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = ? ORDER BY TM OFFSET 500 LIMIT 1"),
                     {L})
            .value(0)
            .value(0);
    const int minute = someId.mid(5).toInt() / 6000 * 6000;
    const QString firstId = someId.left(5) + QStringLiteral("%1").arg(minute, 7, 10, QLatin1Char('0'));
    const QString lastId = someId.left(5) + QStringLiteral("%1").arg(minute + 5999, 7, 10, QLatin1Char('0'));
    const QString like = QStringLiteral("%") + L + QStringLiteral("%");
    const QVariantList auditParams = Sql::AuditSql(QStringLiteral("postgresql")).markedParams(L, From, To);
    const Journal::Filter filter{From, To};
    const Journal::Query journalQuery = Journal::BuildQuery(filter, L, App().ItemWord);

    MxLst &journal = form<MxLst>();
    journal.showModeless();
    SetYear(journal);
    Choose(journal, QStringLiteral("CmbSort"), QStringLiteral("物品"));
    HzLst &summary = form<HzLst>();
    summary.showModeless();
    SetYear(summary);
    KcLst &balance = form<KcLst>();
    balance.showModeless();
    QCoreApplication::processEvents();

    int quickCount = 0;
    std::map<QString, int> rowsSeen;
    auto rows = [&rowsSeen](const char *name, const DbResult &r) {
        rowsSeen[QLatin1String(name)] = int(r.count());
        return r.ok();
    };
    const QList<Action> actions = {
        {"journal, one ledger, a year", 5,
         [&]() {
             journal.QueryAll();
             rowsSeen[QStringLiteral("journal, one ledger, a year")] = journal.list()->count();
             return App().DbLastOutcome == DbOutcome::Ok;
         }},
        {"summary, one ledger, a year", 5,
         [&]() {
             summary.RunSummary();
             return App().DbLastOutcome == DbOutcome::Ok;
         }},
        {"balance list, one ledger", 5,
         [&]() {
             balance.RunBalanceList();
             return App().DbLastOutcome == DbOutcome::Ok;
         }},
        {"removed rows (the audit window's read)", 7,
         [&]() {
             return rows("removed rows",
                         RunQuery(Sql::AuditSql(QStringLiteral("postgresql")).marked, auditParams));
         }},
        {"id probe, EntryIdsTaken", 15,
         [&]() {
             return rows("id probe, EntryIdsTaken", RunQuery(Sql::EntryIdsTaken, {firstId, lastId, like}));
         }},
        {"id probe, ZBID = ? OR MarkZb = ?", 15,
         [&]() {
             return rows("id probe, ZBID = ? OR MarkZb = ?",
                         RunQuery(IdsTakenByColumns, {firstId, lastId, L, L}));
         }},
        {"quick entry (probe + insert)", 15,
         [&]() {
             QuickEntry::Row row{L,
                                 QStringLiteral("管理员"),
                                 QStringLiteral("2023-12-31 12:00"),
                                 QString(),
                                 QStringLiteral("物品007"),
                                 1,
                                 QStringLiteral("快速%1").arg(quickCount)};
             return QuickEntry::Store(row, QStringLiteral("K1231"), 4320000 + 100 * quickCount++) ==
                    QLatin1String("OK");
         }},
    };

    // Alternating passes, policies off then on, each action repeated; a
    // first pass of each kind warms the caches and is not counted.
    std::map<QString, QList<double>> off, on;
    std::map<QString, int> rowsOff;
    bool failed = false;
    for (int round = 0; round <= rounds; ++round) {
        for (const bool policies : {false, true}) {
            if (!SetPolicies(policies)) {
                std::fprintf(stderr, "switching the policies failed\n");
                return 1;
            }
            for (const Action &a : actions) {
                for (int i = 0; i < a.repeat; ++i) {
                    QElapsedTimer t;
                    t.start();
                    const bool ok = a.run();
                    const double ms = t.nsecsElapsed() / 1e6;
                    if (!ok) {
                        std::printf("%s failed with the policies %s: %s\n", a.name, policies ? "on" : "off",
                                    qPrintable(App().DbLastError));
                        failed = true;
                    }
                    if (round > 0)
                        (policies ? on : off)[QLatin1String(a.name)] << ms;
                }
                if (!policies)
                    rowsOff[QLatin1String(a.name)] = rowsSeen[QLatin1String(a.name)];
            }
        }
    }

    std::printf("ledger %s: %s; the shop owns 1 of %d ledgers; %d passes each, alternating\n", qPrintable(L),
                qPrintable(Bench::LedgerSize(L)), kLedgers, rounds);
    std::printf("%-34s %10s %10s %8s\n", "action", "off ms", "on ms", "ratio");
    for (const Action &a : actions) {
        const QString n = QLatin1String(a.name);
        const double o = Bench::Median(off[n]), p = Bench::Median(on[n]);
        std::printf("%-34s %10.2f %10.2f %8.2f%s\n", a.name, o, p, o > 0 ? p / o : 0.0,
                    o > 0 && p / o > 1.10 ? "  (more than 10 % slower)" : "");
        // The journal grows by the quick entries between two passes.
        if (rowsSeen.count(n) && rowsOff[n] != rowsSeen[n] && !n.startsWith(QLatin1String("journal"))) {
            std::printf("  %s: %d rows off, %d on\n", a.name, rowsOff[n], rowsSeen[n]);
            failed = true;
        }
    }

    const QString item = QStringLiteral("物品007");
    const QList<Direct> direct{
        {"the journal's rows", journalQuery.rows.sql, journalQuery.rows.params},
        {"the summary", Sql::SummarySums, {From, From, To, From, To, L}},
        {"the balance list", Sql::BalanceList, {L}},
        {"removed rows (the audit window's read)", Sql::AuditSql(QStringLiteral("postgresql")).marked,
         auditParams},
        {"id probe, EntryIdsTaken", Sql::EntryIdsTaken, {firstId, lastId, like}},
        {"id probe, ZBID = ? OR MarkZb = ?", IdsTakenByColumns, {firstId, lastId, L, L}},
        {"the insert",
         Sql::EntryInsert,
         {L, QStringLiteral("管理员"), QStringLiteral("2023-12-31 12:00"), QStringLiteral("K12319999999"),
          item, 1, QString()}}};
    // The server's side of the direct statements, each mode in turn, the
    // plans printed.
    std::map<QString, ServerTimes> serverOff, serverOn;
    for (const bool policies : {false, true}) {
        SetPolicies(policies);
        std::printf("---- plans with the policies %s\n", policies ? "on" : "off");
        (policies ? serverOn : serverOff) = Explain(direct, 15, true);
    }
    std::printf("%-34s %14s %14s %14s %14s\n", "server side, median ms", "plan off", "plan on", "execute off",
                "execute on");
    for (const Direct &d : direct) {
        const QString n = QLatin1String(d.name);
        std::printf("%-34s %14.3f %14.3f %14.3f %14.3f\n", d.name, serverOff[n].planMs, serverOn[n].planMs,
                    serverOff[n].execMs, serverOn[n].execMs);
    }
    for (const Ui::Message &m : script.messages) {
        std::printf("message: %s\n", qPrintable(m.text));
        failed = true;
    }
    DiscardAllForms();
    SetPolicies(false);
    ResetConnection();
    TestDb::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + ShopRole());
    return failed ? 1 : 0;
}
