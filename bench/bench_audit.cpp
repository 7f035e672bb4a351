// The audit trail of one ledger's month on 1,000,000 entries spread over 20
// ledgers, 5 % of them deleted or corrected, on SQLite and on PostgreSQL
// (QINGBU_TEST_PG), run through the window itself; then again without the
// marker index, as on a database made before it existed. The floor is the
// gateway reading the same ledger's live entries of the same month.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_audit [entries]

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "grid/GridList.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/AuditLogic.h"
#include "reports/ZmSh.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000005");
// The month in the middle of the entries (June at 1,000,000).
QString From;
QString To;

void ChooseMonth(int entries)
{
    const QDate mid = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(entries / 2) * 30).date();
    const QDate first(mid.year(), mid.month(), 1);
    From = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00");
    To = first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(" 23:59");
}

// Entry g belongs to ledger 138000000 + (g mod 20), one every 30 seconds from
// 2024-01-01. Every twentieth block of 20 entries is removed a day after its
// time: a third deleted by 张三, a third corrected into the live entry 20 on,
// a third corrected into the entry 400 on, which is itself deleted.
QString SeedSql(const QString &backend)
{
    // Tokens in braces, not QString::arg: the statements hold "%0" themselves.
    QString sql = QStringLiteral(
        "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) SELECT "
        "CASE WHEN (g / 20) % 20 <> 3 THEN ledger "
        "WHEN (g / 400) % 3 = 0 THEN '张三#' || ledger || '#' || stamp "
        "WHEN (g / 400) % 3 = 1 THEN {ID+20} || '#' || ledger || '#' || stamp "
        "ELSE {ID+400} || '#' || ledger || '#' || stamp END, "
        "CASE WHEN g % 2 = 0 THEN '管理员' ELSE '李四' END, tm, {ID+0}, {ITEM}, (g % 2001 - 1000) / 100.0, "
        "CASE WHEN g % 3 = 0 THEN '进货' ELSE '' END FROM s");
    QString id;
    if (backend == QLatin1String("sqlite")) {
        sql.prepend(
            QStringLiteral("WITH RECURSIVE n(g) AS (SELECT 0 UNION ALL SELECT g + 1 FROM n WHERE g < ?), "
                           "t AS (SELECT g, printf('138000000%02d', g % 20) AS ledger, "
                           "datetime('2024-01-01', '+' || (g * 30) || ' seconds') AS ts FROM n), "
                           "s AS (SELECT g, ledger, strftime('%Y-%m-%d %H:%M', ts) AS tm, "
                           "strftime('%Y-%m-%d %H:%M', ts, '+1 day') AS stamp FROM t) "));
        sql.replace(QStringLiteral("{ITEM}"), QStringLiteral("printf('物品%04d', g % 1000)"));
        id = QStringLiteral("printf('L%011d', g + {N})");
    } else {
        sql.prepend(QStringLiteral(
            "WITH t AS (SELECT g, '138000000' || lpad((g % 20)::text, 2, '0') AS ledger, "
            "timestamp '2024-01-01' + g * interval '30 seconds' AS ts FROM generate_series(0, ?) g), "
            "s AS (SELECT g, ledger, to_char(ts, 'YYYY-MM-DD HH24:MI') AS tm, "
            "to_char(ts + interval '1 day', 'YYYY-MM-DD HH24:MI') AS stamp FROM t) "));
        sql.replace(QStringLiteral("{ITEM}"), QStringLiteral("'物品' || lpad((g % 1000)::text, 4, '0')"));
        id = QStringLiteral("'L' || lpad((g + {N})::text, 11, '0')");
    }
    for (const char *n : {"0", "20", "400"})
        sql.replace(QStringLiteral("{ID+") + QLatin1String(n) + QLatin1Char('}'),
                    QString(id).replace(QStringLiteral("{N}"), QLatin1String(n)));
    return sql;
}

bool Seed(const QString &backend, int entries)
{
    QElapsedTimer t;
    t.start();
    const bool ok = TestDb::Exec(SeedSql(backend), {entries - 1}) &&
                    TestDb::Exec(backend == QLatin1String("sqlite") ? QStringLiteral("ANALYZE")
                                                                    : QStringLiteral("VACUUM ANALYZE Zhang"));
    const QString marked =
        RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID LIKE '%#%'")).value();
    std::printf("%s: seeded %s entries in %.1f s, %s of them marked; ledger %s: %s\n", qPrintable(backend),
                qPrintable(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value()),
                t.nsecsElapsed() / 1e9, qPrintable(marked), qPrintable(Ledger),
                qPrintable(Bench::LedgerSize(Ledger)));
    return ok;
}

double Ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Median of `runs` listings of the month, with what the last one showed.
double ListPeriod(int runs, const QString &from, const QString &to, QString *shown)
{
    ZmSh &w = form<ZmSh>();
    w.showModeless();
    Bench::SetPeriod(w, QStringLiteral("Cmb"), QStringLiteral("Cmb2"), from, to);
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        w.RunAudit();
        ms << Ms(t);
    }
    const GridList *lst = w.findChild<GridList *>(QStringLiteral("Lst"));
    int entries = 0;
    for (const QString &id : lst->ids())
        entries += id.isEmpty() ? 0 : 1;
    *shown = QStringLiteral("%1 lines, %2 entry lines, %3 live replacements, %4 statements")
                 .arg(lst->count())
                 .arg(entries)
                 .arg(w.liveLines().size())
                 .arg(w.lastRunStatements());
    return Bench::Median(ms);
}

double Floor(int runs, int *rows)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        *rows = int(RunQuery(Sql::JournalRows, {Ledger, From, To}).count());
        ms << Ms(t);
    }
    return Bench::Median(ms);
}

void PrintPlan(const QString &backend)
{
    const QString tag = Audit::LedgerTag(Ledger);
    const QString sql = Bench::Inline(Sql::AuditSql(backend).marked, {From, To, tag, tag, tag, tag});
    const QString explain = backend == QLatin1String("sqlite") ? QStringLiteral("EXPLAIN QUERY PLAN ")
                                                               : QStringLiteral("EXPLAIN ");
    for (const QStringList &row : TestDb::Rows(explain + sql))
        std::printf("  plan: %s\n", qPrintable(row.join(QLatin1Char(' '))));
}

bool Run(const QString &backend, int entries)
{
    if (!TestDb::UseBackend(backend)) {
        std::printf("%s: not available\n", qPrintable(backend));
        return true;
    }
    if (!Seed(backend, entries))
        return false;
    Bench::OpenLedger(Ledger, From.left(8) + QStringLiteral("15"));
    App().LedgerName = QStringLiteral("审核账本");
    App().ServerDateDay = 15;
    PrintPlan(backend);

    int rows = 0;
    const double floor = Floor(7, &rows);
    QString shown;
    const double ms = ListPeriod(7, From, To, &shown);
    std::printf(
        "%s: one ledger's month %8.1f ms (goal < 500 ms: %s), floor %.1f ms (%d live rows read) "
        "-> ratio %.1f; %s\n",
        qPrintable(backend), ms, ms < 500 ? "met" : "MISSED", floor, rows, floor > 0 ? ms / floor : 0.0,
        qPrintable(shown));
    DiscardAllForms();
    // The whole year of the ledger, for scale.
    const double year = ListPeriod(3, From.left(4) + QStringLiteral("-01-01 00:00"),
                                   From.left(4) + QStringLiteral("-12-31 23:59"), &shown);
    std::printf("%s: one ledger's year  %8.1f ms; %s\n", qPrintable(backend), year, qPrintable(shown));
    DiscardAllForms();

    if (!TestDb::Exec(QStringLiteral("DROP INDEX IX_Zhang_Marked")))
        return false;
    const double without = ListPeriod(3, From, To, &shown);
    std::printf("%s: without the marker index %8.1f ms -> ratio %.1f to the floor; %s\n", qPrintable(backend),
                without, floor > 0 ? without / floor : 0.0, qPrintable(shown));
    DiscardAllForms();
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    TestEnv::Init();
    ChooseMonth(entries);
    std::printf("listing %s to %s\n", qPrintable(From), qPrintable(To));
    Ui::Script script;  // nothing may ask anything
    bool ok = true;
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        ok = Run(backend, entries) && ok;
    for (const Ui::Message &m : script.messages)
        std::printf("message: %s\n", qPrintable(m.text));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
