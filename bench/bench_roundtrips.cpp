// Round trips and time of each action on a far server: the test PostgreSQL
// of QINGBU_TEST_PG behind the far-link relay, at 0, 50 and 100 ms round-trip
// time (or the times given as arguments). The relay counts the round trips
// (a TCP handshake, and each client send after the server spoke). The floor
// of each line is one raw libpq round trip through the same relay
// (PQexec("SELECT 1") on an open connection), measured in the same run; the
// ratio says how many such round trips the action's time is worth.
// --before also runs the removals and the correction the way the journal
// sent them before (one mark per statement; probe, then begin, mark,
// insert, commit), for comparison; at 100 ms the 1,000 marks take minutes.
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "core/TypedRows.h"
#include "support/Bench.h"
#include "support/FaultProxy.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("L1");

QStringList SeedEntries(int n, const QString &item = QStringLiteral("y"))
{
    TestDb::Exec(QStringLiteral("DELETE FROM Zhang"));
    TestDb::Exec(QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                                "SELECT 'L1', 'x', '2024-01-05 09:30', 'B' || (10000000000 + g), ?, 1, '' "
                                "FROM generate_series(1, %1) g")
                     .arg(n),
                 {item});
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

// One raw libpq round trip through the relay: the floor.
double RawRoundTripMs(const FaultProxy &relay)
{
    const QByteArray info =
        QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 sslmode=disable")
            .arg(QString::number(relay.port()), App().DatabaseName, App().DbUserId, App().DbPassword)
            .toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return -1;
    }
    QList<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        PQclear(PQexec(conn, "SELECT 1"));
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    PQfinish(conn);
    return Bench::Median(ms);
}

struct Line {
    FaultProxy &relay;
    double floorMs;

    void measure(const char *what, const std::function<bool()> &work) const
    {
        relay.resetCounts();
        QElapsedTimer t;
        t.start();
        const bool ok = work();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const int trips = relay.roundTrips();
        std::printf("  %-52s %4d round trips %9.1f ms", what, trips, ms);
        if (floorMs > 0.5)
            std::printf("  %6.1f x floor", ms / floorMs);
        std::printf("%s\n", ok ? "" : "  FAILED");
    }
};

EntryRow Row(const QString &remark)
{
    return EntryRow{kLedger,   QStringLiteral("x"), QStringLiteral("2024-01-05 09:31"),
                    QString(), QStringLiteral("y"), 2,
                    remark};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> rtts;
    bool before = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--before"))
            before = true;
        else
            rtts << a.toInt();
    }
    if (rtts.isEmpty())
        rtts = {0, 50, 100};
    if (!TestDb::UseFreshPostgres()) {
        std::printf("QINGBU_TEST_PG is not set or the server cannot be reached; nothing measured.\n");
        return 0;
    }
    App().Db.statementTimeoutMs = 600000;
    // The relay is on loopback: the connection asks for TLS when offered
    // (the test server offers none).
    FaultProxy relay(QStringLiteral("127.0.0.1"), App().ServerAddress.section(QLatin1Char(':'), 1).toInt());
    RouteThrough(relay);
    const QString prefix = EntryIdPrefix(QStringLiteral("2024-01-05"));
    int from = 100;
    for (const int rtt : rtts) {
        relay.delay(rtt);
        const double floorMs = RawRoundTripMs(relay);
        std::printf("round-trip time %d ms (floor: one raw libpq round trip, %.1f ms)\n", rtt, floorMs);
        const Line line{relay, floorMs};
        App().Db.idleCheckMs = 600000;
        (void)ServerNow();

        // Closed before the count starts: its goodbye is no round trip of
        // the new one.
        ResetConnection();
        QThread::msleep(100);
        line.measure("new connection and its first statement",
                     [&] { return RunQuery(Sql::DatabaseOpen).ok(); });
        line.measure("opening the ledger", [&] {
            return RunQuery(Sql::LedgerOpenWithOperators(CurrentDialect().serverNow()), {kLedger, kLedger})
                .ok();
        });
        line.measure("log-in", [&] {
            return RunQuery(Sql::OperatorLogin, {kLedger, QStringLiteral("管理员")}).ok();
        });
        EntryStore quick;
        EntryRow first = Row(QStringLiteral("quick"));
        line.measure("quick entry", [&] { return quick.add(first, prefix, from += 10).stored(); });
        line.measure("quick entry with the balance shown", [&] {
            EntryRow row = Row(QStringLiteral("quick"));
            return quick.add(row, prefix, from += 10).stored() &&
                   RunQuery(Sql::ItemBalance, {kLedger, row.item}).ok();
        });
        line.measure("correction", [&] {
            EntryStore store(true);
            EntryRow row = Row(QStringLiteral("corrected"));
            return store.correct(quick.last()->id, row, prefix, from += 10).result ==
                   EntryStore::Result::Stored;
        });
        // A unique key refused: the connection is kept for the next save.
        line.measure("insert refused by its key, then one more statement", [&] {
            const EntryRow &r = first;
            const DbResult dup =
                RunWrite(Sql::EntryInsert, {r.ledger, r.user, r.tm, r.id, r.item, r.amount, r.remark});
            return dup.outcome == DbOutcome::Duplicate && RunQuery(Sql::DatabaseOpen).ok();
        });
        QStringList ids = SeedEntries(1000);
        line.measure("bulk delete of 1,000 entries", [&] {
            return EntryStore::remove(kLedger, ids, QStringLiteral("x")).stored() && Live() == 0;
        });
        ids = SeedEntries(1000);
        line.measure("journal of 1,000 entries (data transfer)", [&] {
            TypedRows rows;
            const QList<ColumnKind> kinds{ColumnKind::Text,       ColumnKind::SharedText, ColumnKind::Text,
                                          ColumnKind::SharedText, ColumnKind::Number,     ColumnKind::Text};
            return ReadTypedRows(Sql::JournalRows + Sql::JournalByTime,
                                 {kLedger, QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31 23:59")},
                                 kinds, rows)
                       .ok() &&
                   rows.count() == 1000;
        });
        line.measure("balance list", [&] { return RunQuery(Sql::BalanceList, {kLedger}).count() == 1; });
        // A router forgot the idle connection: the save's first read is
        // given up after its short deadline and sent on a new connection.
        line.measure("quick entry after a pause, connection dropped silently", [&] {
            App().Db.idleCheckMs = 1000;
            App().DbPoolLastUse -= 2000;
            relay.dropSilently();
            EntryRow row = Row(QStringLiteral("after drop"));
            const bool ok = quick.add(row, prefix, from += 10).stored();
            App().Db.idleCheckMs = 600000;
            return ok;
        });
        if (before) {
            ids = SeedEntries(1000);
            const QString marker = DeletionMarker(QStringLiteral("x"), kLedger, ServerNow(), TimeStr());
            line.measure("bulk delete of 1,000, one mark per statement (before)", [&] {
                for (const QString &id : ids)
                    if (!RunWrite(Sql::EntryMark, {marker, kLedger, id}).ok())
                        return false;
                return Live() == 0;
            });
            ids = SeedEntries(3);
            line.measure("correction, probe and begin/mark/insert/commit (before)", [&] {
                const QString id = EntryId(prefix, from += 10);
                if (!RunQuery(Sql::EntryIdsTaken,
                              {id, EntryId(prefix, from + EntryStore::ProbeSpan), QStringLiteral("%L1%")})
                         .ok())
                    return false;
                const EntryRow r = Row(QStringLiteral("before"));
                return RunPair(Sql::EntryMark,
                               {CorrectionMarker(id, kLedger, ServerNow(), TimeStr()), kLedger, ids.at(0)},
                               Sql::EntryInsert, {r.ledger, r.user, r.tm, id, r.item, r.amount, r.remark})
                    .applied();
            });
        }
    }
    relay.delay(0);
    ResetConnection();
    return 0;
}
