// The time of a bulk delete of 1,000 entries and of a correction on a far
// server: the test PostgreSQL of QINGBU_TEST_PG behind a relay that holds
// each block of the server's answers (argument 1: ms, 50 by default). The
// marks one statement each (as the journal sent them before) against one
// removal through EntryStore; a correction's probe and four-statement
// transaction against its probe and one statement.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "support/FaultProxy.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("L1");

QStringList SeedEntries(int n)
{
    TestDb::Exec(QStringLiteral("DELETE FROM Zhang"));
    TestDb::Exec(QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                                "SELECT 'L1', 'x', '2024-01-05 09:30', 'B' || (10000000000 + g), 'y', 1, '' "
                                "FROM generate_series(1, %1) g")
                     .arg(n));
    QStringList ids;
    for (int i = 1; i <= n; ++i)
        ids << QStringLiteral("B%1").arg(10000000000LL + i);
    return ids;
}

int Live()
{
    return TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'"))
        .value(0)
        .value(0)
        .toInt();
}

// Milliseconds and round trips of work.
void Measure(const char *what, const std::function<bool()> &work)
{
    const qint64 sent = App().DbStatementsSent;
    QElapsedTimer t;
    t.start();
    const bool ok = work();
    std::printf("%-58s %8.0f ms %6lld round trips%s\n", what, double(t.nsecsElapsed()) / 1e6,
                App().DbStatementsSent - sent, ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int delay = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    if (!TestDb::UseFreshPostgres()) {
        std::printf("QINGBU_TEST_PG is not set or the server cannot be reached; nothing measured.\n");
        return 0;
    }
    App().Db.statementTimeoutMs = 600000;
    App().Db.idleCheckMs = 600000;
    FaultProxy relay(QStringLiteral("127.0.0.1"), App().ServerAddress.section(QLatin1Char(':'), 1).toInt());
    RouteThrough(relay);
    (void)ServerNow();  // the date is read once a day
    relay.slowReplies(delay);
    std::printf("answers held %d ms per block\n", delay);
    const int n = 1000;
    const QString marker = DeletionMarker(QStringLiteral("x"), kLedger, ServerNow(), TimeStr());

    QStringList ids = SeedEntries(n);
    Measure("bulk delete of 1,000, one mark per statement (before)", [&] {
        for (const QString &id : ids)
            if (!RunWrite(Sql::EntryMark, {marker, kLedger, id}).ok())
                return false;
        return Live() == 0;
    });
    ids = SeedEntries(n);
    Measure("bulk delete of 1,000 through EntryStore::remove (now)",
            [&] { return EntryStore::remove(kLedger, ids, QStringLiteral("x")).stored() && Live() == 0; });

    const QString prefix = EntryIdPrefix(QStringLiteral("2024-01-05"));
    ids = SeedEntries(3);
    Measure("correction, probe and a four-statement pair (before)", [&] {
        EntryRow row{kLedger,
                     QStringLiteral("x"),
                     QStringLiteral("2024-01-05 09:31"),
                     EntryId(prefix, 100),
                     QStringLiteral("y"),
                     2,
                     QString()};
        if (!RunQuery(Sql::EntryIdsTaken,
                      {row.id, EntryId(prefix, 100 + EntryStore::ProbeSpan), QStringLiteral("%L1%")})
                 .ok())
            return false;
        const QString mark = CorrectionMarker(row.id, kLedger, ServerNow(), TimeStr());
        return RunPair(Sql::EntryMark, {mark, kLedger, ids.at(0)}, Sql::EntryInsert,
                       {row.ledger, row.user, row.tm, row.id, row.item, row.amount, row.remark})
            .applied();
    });
    Measure("correction through EntryStore::correct (now)", [&] {
        EntryStore store;
        EntryRow row{kLedger,   QStringLiteral("x"), QStringLiteral("2024-01-05 09:31"),
                     QString(), QStringLiteral("y"), 2,
                     QString()};
        return store.correct(ids.at(1), row, prefix, 200).result == EntryStore::Result::Stored;
    });
    relay.slowReplies(0);
    return 0;
}
