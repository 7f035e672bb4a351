// Times the import of 100,000 rows of the kind a file brings (300 items,
// times spread over a year, some rows sharing a time) into an empty ledger on
// SQLite and on PostgreSQL (QINGBU_TEST_PG), beside floors measured in the
// same run on the same connection: the same rows with the ids the import drew
// in multi-row inserts of as many rows, in one transaction, with no probe;
// on PostgreSQL also COPY ... FROM STDIN through libpq, as the table's owner.
// Prints the median of the runs and the ratios, and counts the statements.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_import [rows] [runs]

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/PgConnect.h"
#include "core/TextUtil.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000006");

QList<EntryRow> FileRows(int n)
{
    QRandomGenerator random(2025);
    const QDate first(2025, 1, 1);
    QList<EntryRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString tm;
        if (i > 0 && random.bounded(10) == 0) {
            tm = rows.at(random.bounded(i)).tm;
        } else {
            const int minute = 7 * 60 + random.bounded(14 * 60);
            tm = first.addDays(random.bounded(365)).toString(QStringLiteral("yyyy-MM-dd")) +
                 QStringLiteral(" %1:%2")
                     .arg(minute / 60, 2, 10, QLatin1Char('0'))
                     .arg(minute % 60, 2, 10, QLatin1Char('0'));
        }
        const double amount = (random.bounded(2) ? 1 : -1) * (1 + random.bounded(2000)) / 4.0;
        rows << EntryRow{Ledger,
                         QStringLiteral("管理员"),
                         tm,
                         QString(),
                         QStringLiteral("商品%1").arg(random.bounded(300), 3, 10, QLatin1Char('0')),
                         amount,
                         i % 3 ? QStringLiteral("导入进货单.xlsx") : QStringLiteral("盘点调整")};
    }
    return rows;
}

bool Empty(bool pg)
{
    return TestDb::Exec(pg ? QStringLiteral("TRUNCATE Zhang") : QStringLiteral("DELETE FROM Zhang"));
}

int Stored()
{
    return RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ?"), {Ledger}).value().toInt();
}

// One value of COPY's text form.
QByteArray CopyText(const QString &v)
{
    QByteArray out = v.toUtf8();
    out.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
    return out;
}

// COPY Zhang FROM STDIN on the gateway's libpq connection, in one
// transaction, in ms.
double CopyInMs(const QList<EntryRow> &rows)
{
    PGconn *conn = App().DbPg ? App().DbPg->conn() : nullptr;
    if (!conn)
        return -1;
    QElapsedTimer t;
    t.start();
    PQclear(PQexec(conn, "BEGIN"));
    PGresult *r = PQexec(conn, "COPY Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) FROM STDIN");
    const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!copying)
        return -1;
    QByteArray block;
    for (const EntryRow &row : rows) {
        block += CopyText(row.ledger) + '\t' + CopyText(row.user) + '\t' + CopyText(row.tm) + '\t' +
                 CopyText(row.id) + '\t' + CopyText(row.item) + '\t' + NumberText(row.amount).toUtf8() +
                 '\t' + CopyText(row.remark) + '\n';
        if (block.size() > (1 << 16)) {
            PQputCopyData(conn, block.constData(), int(block.size()));
            block.clear();
        }
    }
    PQputCopyData(conn, block.constData(), int(block.size()));
    PQputCopyEnd(conn, nullptr);
    bool ok = true;
    while ((r = PQgetResult(conn))) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    r = PQexec(conn, "COMMIT");
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

double Ms(const std::function<bool()> &step)
{
    QElapsedTimer t;
    t.start();
    if (!step())
        return -1;
    return t.nsecsElapsed() / 1e6;
}

bool Run(const QString &backend, int n, int runs)
{
    const bool pg = backend == QLatin1String("postgresql");
    if (!TestDb::UseBackend(backend))
        return false;
    const QList<EntryRow> source = FileRows(n);
    QList<double> importMs, insertMs, copyMs;
    qint64 statements = 0;
    for (int run = 0; run < runs; ++run) {
        if (!Empty(pg) || !RunQuery(QStringLiteral("SELECT 1")).ok())
            return false;
        QList<EntryRow> rows = source;
        const qint64 sent = App().DbStatementsSent;
        importMs << Ms([&rows] {
            return EntryStore::importRows(rows).result == EntryStore::ImportOutcome::Result::Stored;
        });
        statements = App().DbStatementsSent - sent;
        if (Stored() != n) {
            std::printf("%s: %d rows stored, not %d\n", qPrintable(backend), Stored(), n);
            return false;
        }
        // The same rows in the order the import wrote them, in as many rows
        // an insert.
        std::sort(rows.begin(), rows.end(), [](const EntryRow &a, const EntryRow &b) { return a.id < b.id; });
        const int perInsert = pg ? 1000 : 142;
        if (!Empty(pg))
            return false;
        insertMs << Ms([&rows, perInsert] { return EntryStore::moveIn({}, rows, perInsert).ok(); });
        if (Stored() != n)
            return false;
        if (pg) {
            if (!Empty(pg))
                return false;
            copyMs << CopyInMs(rows);
            if (Stored() != n)
                return false;
        }
    }
    const double imp = Bench::Median(importMs), ins = Bench::Median(insertMs);
    std::printf(
        "%s, %d rows, median of %d runs: importRows %.0f ms (%lld statements); multi-row inserts "
        "(%d rows each, no probe) %.0f ms; importRows %.2fx the inserts\n",
        qPrintable(backend), n, runs, imp, statements, pg ? 1000 : 142, ins, imp / ins);
    if (pg) {
        const double copy = Bench::Median(copyMs);
        std::printf(
            "%s: COPY FROM STDIN as the table owner %.0f ms; importRows %.2fx COPY, the inserts %.2fx "
            "COPY\n",
            qPrintable(backend), copy, imp / copy, ins / copy);
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEnv::Init();
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    if (!Run(QStringLiteral("sqlite"), n, runs))
        return 1;
    if (!TestDb::Backends().contains(QStringLiteral("postgresql"))) {
        std::printf("no PostgreSQL test server (QINGBU_TEST_PG)\n");
        return 0;
    }
    return Run(QStringLiteral("postgresql"), n, runs) ? 0 : 1;
}
