// Median time of a one-value and a 1,000-row RunQuery against the
// PostgreSQL of QINGBU_TEST_PG, on the pooled connection and with a fresh
// connection for every call.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

// Runs the call `runs` times and takes the median, so a few slow outliers do not shift the figure.
// `before` runs ahead of the clock: what it does itself is not counted, but work it leaves for the
// call, such as connecting again, is. The first failing call ends the series with -1 in place of a
// time.
double MedianMs(int runs, const std::function<void()> &before, const std::function<bool()> &call)
{
    QList<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer t;
        t.start();
        if (!call()) {
            std::fprintf(stderr, "statement failed\n");
            return -1;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Bench::Median(ms);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Having no server counts as nothing to measure, so the exit code stays 0.
    if (!TestDb::UseFreshPostgres()) {
        std::printf("QINGBU_TEST_PG is not set or the server cannot be reached; nothing measured.\n");
        return 0;
    }
    // Item 物品7 gets the 20 rows g = 7, 57, ..., 957, so the one-value query sums 0.5 * 9640 =
    // 4820.
    TestDb::Exec(QStringLiteral(
        "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
        "SELECT 'L1', '管理员', '2024-01-05 09:30', 'A0105' || lpad(g::text, 7, '0'), '物品' || (g % 50), "
        "g * 0.5, '进货' FROM generate_series(1, 1000) g"));

    const QString one =
        QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? GROUP BY ZBID, ITEM");
    const QVariantList oneParams{QStringLiteral("L1"), QStringLiteral("物品7")};
    const QString all =
        QStringLiteral("SELECT ID, USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? ORDER BY TM, ID");
    const QVariantList allParams{QStringLiteral("L1")};

    const auto keep = [] {};
    // Dropping the connection here puts the reconnect inside the timed RunQuery.
    const auto fresh = [] { ResetConnection(); };
    const auto queryOne = [&] { return !RunQuery(one, oneParams).value().isEmpty(); };
    // The exact count matches the seeded rows, so a short read fails the series instead of passing
    // as a fast one.
    const auto execSql = [&] { return RunQuery(all, allParams).count() == 1000; };

    queryOne();  // warm up: plugin loading and the first connection
    const double onePooled = MedianMs(400, keep, queryOne);
    const double oneFresh = MedianMs(100, fresh, queryOne);
    // Untimed, so the first run of this statement stays out of the pooled series.
    execSql();
    const double allPooled = MedianMs(60, keep, execSql);
    const double allFresh = MedianMs(60, fresh, execSql);

    std::printf("PostgreSQL on loopback, median per call\n");
    std::printf("%-24s %12s %18s\n", "", "pooled", "fresh connection");
    std::printf("%-24s %9.3f ms %15.3f ms\n", "RunQuery (one value)", onePooled, oneFresh);
    std::printf("%-24s %9.3f ms %15.3f ms\n", "RunQuery (1,000 rows)", allPooled, allFresh);
    ResetConnection();
    return 0;
}
