// The import writer against SQLite and PostgreSQL: the ids it draws beside
// the rows already there, all or none in one transaction, a stop between
// chunks, another client taking an id meanwhile, the answer to the commit
// lost on the way back.

#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "support/RoundTrips.h"
#include "support/ServerAway.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("L1");
const QString kOther = QStringLiteral("L2");
const QString kZhang = QStringLiteral("张三");
const QString kMarked = QStringLiteral("李四#L1#2013-01-11 09:00");
const QString kTime = QStringLiteral("2013-01-11 08:51");
const QString kPrefix = EntryIdPrefix(QStringLiteral("2013-01-11"));  // "A0111"
constexpr int kStart = 3186000;                                       // 08:51
const QString kImportRefused = QStringLiteral("导入失败，没有保存任何账目。");

QString Id(int hundredths)
{
    return EntryId(kPrefix, hundredths);
}

// Rows of one insert: the server's limit on the values of a statement
// (999 on SQLite) over the seven of a row, at most 1,000.
int ChunkRows(const QString &backend)
{
    return backend == QLatin1String("sqlite") ? 142 : 1000;
}

// Import rows at the given times, remarks "导入-<n>" in list order.
QList<EntryRow> ImportRows(const QStringList &times)
{
    QList<EntryRow> rows;
    for (qsizetype i = 0; i < times.size(); ++i)
        rows << EntryRow{kLedger,
                         kZhang,
                         times.at(i),
                         QString(),
                         QStringLiteral("物品%1").arg(i % 7),
                         double(i % 9) - 3.25,
                         QStringLiteral("导入-%1").arg(i)};
    return rows;
}

// The ids the rows must get, worked out one by one: in time order (rows
// of one time in list order), each the first id from its own time on that
// neither a row of the ledger (taken) nor a row before it holds.
QStringList ExpectedIds(const QList<EntryRow> &rows, QSet<QString> taken)
{
    QList<qsizetype> order(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&rows](qsizetype a, qsizetype b) { return rows.at(a).tm < rows.at(b).tm; });
    QStringList ids(rows.size());
    for (qsizetype i : order) {
        const QString prefix = EntryIdPrefix(rows.at(i).tm.left(10));
        int h = HundredthsOfDay(QTime::fromString(rows.at(i).tm.mid(11), QStringLiteral("hh:mm")));
        while (taken.contains(EntryId(prefix, h)))
            ++h;
        ids[i] = EntryId(prefix, h);
        taken.insert(ids[i]);
    }
    return ids;
}

QStringList IdsOf(const QList<EntryRow> &rows)
{
    QStringList ids;
    for (const EntryRow &r : rows)
        ids << r.id;
    return ids;
}

// A row another client stored under `zbid`; the ledger's own (live or
// marked) hold their ids.
struct Seed {
    QString zbid;
    QString id;
};

bool AddSeeds(const QList<Seed> &seeds)
{
    for (const Seed &s : seeds)
        if (!TestDb::AddEntry(s.zbid, QStringLiteral("李四"), QStringLiteral("2013-01-10 10:00"), s.id,
                              QStringLiteral("旧物"), 1, QStringLiteral("旧")))
            return false;
    return true;
}

QSet<QString> TakenBy(const QList<Seed> &seeds)
{
    QSet<QString> taken;
    for (const Seed &s : seeds)
        if (s.zbid.contains(kLedger))
            taken.insert(s.id);
    return taken;
}

int ImportedRowsStored()
{
    return TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE BZ LIKE '导入-%'"))
        .value(0)
        .value(0)
        .toInt();
}

// Every row is stored under its id as it was given, once.
void VerifyStored(const QList<EntryRow> &rows)
{
    QCOMPARE(ImportedRowsStored(), int(rows.size()));
    QHash<QString, QStringList> stored;
    for (const QStringList &r :
         TestDb::Rows(QStringLiteral("SELECT ID, USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? AND BZ LIKE "
                                     "'导入-%'"),
                      {kLedger}))
        stored.insert(r.value(0), r);
    for (const EntryRow &r : rows) {
        const QStringList s = stored.value(r.id);
        QCOMPARE(s.value(1), r.user);
        QCOMPARE(s.value(2), r.tm);
        QCOMPARE(s.value(3), r.item);
        QCOMPARE(s.value(4).toDouble(), r.amount);
        QCOMPARE(s.value(5), r.remark);
    }
}

// The server refuses every commit that would keep an imported row, once the
// import asks for the commit.
class RefusedAtCommit {
public:
    RefusedAtCommit()
    {
        ok_ = TestDb::Exec(QStringLiteral(
                  "CREATE OR REPLACE FUNCTION refuse_at_commit() RETURNS trigger AS $$ BEGIN RAISE "
                  "EXCEPTION 'refused at commit'; END $$ LANGUAGE plpgsql")) &&
              TestDb::Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_at_commit ON Zhang")) &&
              TestDb::Exec(QStringLiteral(
                  "CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON Zhang DEFERRABLE INITIALLY "
                  "DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()"));
    }
    // The PostgreSQL test database keeps its tables from test to test.
    ~RefusedAtCommit() { TestDb::Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_at_commit ON Zhang")); }
    RefusedAtCommit(const RefusedAtCommit &) = delete;
    RefusedAtCommit &operator=(const RefusedAtCommit &) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Another client on the same SQLite file, on a thread of its own, inserting
// one row; it waits for a lock as long as SQLite lets it.
class RivalThread {
public:
    RivalThread(const QString &file, const QString &id)
        : thread_([this, file, id] {
              const QString name = QStringLiteral("rival");
              {
                  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                  db.setDatabaseName(file);
                  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
                  if (db.open()) {
                      QSqlQuery q(db);
                      q.prepare(
                          QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES "
                                         "('L1', '李四', '2013-01-11 08:51', ?, '旧物', 1, '对手')"));
                      q.addBindValue(id);
                      started_ = true;
                      stored_ = q.exec();
                      error_ = q.lastError().text();
                  }
                  started_ = true;
                  db.close();
              }
              QSqlDatabase::removeDatabase(name);
          })
    {
        while (!started_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Long enough to be inside its insert, waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~RivalThread()
    {
        if (thread_.joinable())
            thread_.join();
    }
    RivalThread(const RivalThread &) = delete;
    RivalThread &operator=(const RivalThread &) = delete;
    // Waits for the insert's end.
    void join() { thread_.join(); }
    bool stored() const { return stored_; }
    QString error() const { return error_; }

private:
    std::atomic<bool> started_{false};
    bool stored_ = false;
    QString error_;
    std::thread thread_;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Seed>)

class TestEntryImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        TestEnv::OpenLedger(kLedger, QStringLiteral("2013-01-11"));
    }
    void cleanup() { TestEnv::ResetState(); }

    void idsOfTheRows_data();
    void idsOfTheRows();
    // A year of rows: the ids worked out one by one, the sums per item, two
    // statements a chunk.
    void yearOfRows_data();
    void yearOfRows();
    void stopBetweenChunks_data();
    void stopBetweenChunks();
    void rivalTakesAnId_data();
    void rivalTakesAnId();
    void answerLost_data();
    void answerLost();
};

void TestEntryImport::idsOfTheRows_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QList<Seed>>("seeds");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("expected");  // the ids, in list order
    const QString next = QStringLiteral("2013-01-11 08:52");
    const int nextStart = kStart + 6000;
    QList<Seed> dense;
    for (int h = kStart; h < kStart + 100; ++h)
        dense << Seed{kLedger, Id(h)};
    QStringList minute, minuteIds;
    for (int i = 0; i < 2500; ++i) {
        minute << kTime;
        minuteIds << Id(kStart + i + (i >= 1500 ? 1 : 0));
    }
    for (const QString &b : TestDb::Backends()) {
        QTest::addRow("%s, rows of one time", qPrintable(b))
            << b << QList<Seed>{} << QStringList(4, kTime)
            << QStringList{Id(kStart), Id(kStart + 1), Id(kStart + 2), Id(kStart + 3)};
        // Another ledger's row holds no id of this one.
        QTest::addRow("%s, beside live and marked rows", qPrintable(b))
            << b
            << QList<Seed>{{kLedger, Id(kStart + 1)}, {kMarked, Id(kStart + 3)}, {kOther, Id(kStart + 2)}}
            << QStringList(4, kTime)
            << QStringList{Id(kStart), Id(kStart + 2), Id(kStart + 4), Id(kStart + 5)};
        QTest::addRow("%s, times in any order, two days", qPrintable(b))
            << b << QList<Seed>{} << QStringList{next, kTime, next, QStringLiteral("2013-01-12 00:00"), kTime}
            << QStringList{EntryId(kPrefix, nextStart), Id(kStart), EntryId(kPrefix, nextStart + 1),
                           QStringLiteral("A01120000000"), Id(kStart + 1)};
        // More taken ids than the first probe looks at: it is followed by
        // further ones.
        QTest::addRow("%s, a hundred ids taken", qPrintable(b))
            << b << dense << QStringList(3, kTime)
            << QStringList{Id(kStart + 100), Id(kStart + 101), Id(kStart + 102)};
        QTest::addRow("%s, one minute over several chunks", qPrintable(b))
            << b << QList<Seed>{{kLedger, Id(kStart + 1500)}} << minute << minuteIds;
    }
}

void TestEntryImport::idsOfTheRows()
{
    QFETCH(QString, backend);
    QFETCH(QList<Seed>, seeds);
    QFETCH(QStringList, times);
    QFETCH(QStringList, expected);
    QVERIFY(TestDb::UseBackend(backend));
    QVERIFY(AddSeeds(seeds));
    QList<EntryRow> rows = ImportRows(times);
    const EntryStore::ImportOutcome o = EntryStore::importRows(rows);
    QCOMPARE(o.result, EntryStore::ImportOutcome::Result::Stored);
    QCOMPARE(o.stored, qint64(rows.size()));
    QCOMPARE(IdsOf(rows), expected);
    VerifyStored(rows);
    // The rows already there are as they were.
    QCOMPARE(
        TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE BZ = '旧'")).value(0).value(0).toInt(),
        int(seeds.size()));
}

void TestEntryImport::yearOfRows_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

void TestEntryImport::yearOfRows()
{
    QFETCH(QString, backend);
    QVERIFY(TestDb::UseBackend(backend));
    QRandomGenerator random(20130111);
    const int n = 6000;
    QStringList times;
    const QDate first(2013, 1, 1);
    for (int i = 0; i < n; ++i) {
        // One row in five shares the time of an earlier one.
        if (i > 0 && random.bounded(5) == 0) {
            times << times.at(random.bounded(i));
            continue;
        }
        const int minute = random.bounded(1440);
        times << first.addDays(random.bounded(365)).toString(QStringLiteral("yyyy-MM-dd")) +
                     QStringLiteral(" %1:%2")
                         .arg(minute / 60, 2, 10, QLatin1Char('0'))
                         .arg(minute % 60, 2, 10, QLatin1Char('0'));
    }
    QList<EntryRow> rows = ImportRows(times);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].item = QStringLiteral("物品%1").arg(random.bounded(300));
    // Entries already there at the times of the rows, a few ids on.
    QList<Seed> seeds;
    const QStringList zbids = {kLedger, kMarked, kOther};
    for (int i = 0; i < 300; ++i) {
        const QString tm = times.at(random.bounded(n));
        const int h =
            HundredthsOfDay(QTime::fromString(tm.mid(11), QStringLiteral("hh:mm"))) + random.bounded(4);
        seeds << Seed{zbids.at(random.bounded(3)), EntryId(EntryIdPrefix(tm.left(10)), h)};
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed &a, const Seed &b) { return a.id < b.id; });
    seeds.erase(
        std::unique(seeds.begin(), seeds.end(), [](const Seed &a, const Seed &b) { return a.id == b.id; }),
        seeds.end());
    QVERIFY(AddSeeds(seeds));
    QVERIFY(RunQuery(QStringLiteral("SELECT 1")).ok());

    EntryStore::ImportOutcome o;
    const qint64 trips = RoundTrips([&] { o = EntryStore::importRows(rows); });
    QCOMPARE(o.result, EntryStore::ImportOutcome::Result::Stored);
    QCOMPARE(IdsOf(rows), ExpectedIds(rows, TakenBy(seeds)));
    VerifyStored(rows);

    QHash<QString, QPair<int, double>> sums;
    for (const EntryRow &r : rows) {
        sums[r.item].first += 1;
        sums[r.item].second += r.amount;
    }
    const QList<QStringList> stored = TestDb::Rows(
        QStringLiteral(
            "SELECT ITEM, COUNT(*), SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM <> '旧物' GROUP BY ITEM"),
        {kLedger});
    QCOMPARE(stored.size(), sums.size());
    for (const QStringList &s : stored) {
        QCOMPARE(s.value(1).toInt(), sums.value(s.value(0)).first);
        QVERIFY2(std::abs(s.value(2).toDouble() - sums.value(s.value(0)).second) < 1e-6,
                 qPrintable(s.value(0)));
    }

    // Begin and commit, and a probe and an insert a chunk: the taken ids
    // of these rows never need a further probe.
    const qint64 chunks = (n + ChunkRows(backend) - 1) / ChunkRows(backend);
    qInfo("%s: %lld round trips, %lld chunks", QTest::currentDataTag(), trips, chunks);
    QVERIFY2(trips <= 2 + 2 * chunks, qPrintable(QString::number(trips)));
}

void TestEntryImport::stopBetweenChunks_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// Stopped after the second chunk, nothing is kept, and the connection is
// fit for the next import. A gateway call from between the chunks is
// refused and leaves the import as it was.
void TestEntryImport::stopBetweenChunks()
{
    QFETCH(QString, backend);
    QVERIFY(TestDb::UseBackend(backend));
    QList<EntryRow> rows = ImportRows(QStringList(2500, kTime));
    QList<qint64> written;
    DbOutcome inside = DbOutcome::Ok;
    const EntryStore::ImportOutcome o = EntryStore::importRows(rows, [&](qint64 n) {
        written << n;
        if (written.size() == 1)
            inside = RunQuery(QStringLiteral("SELECT 1")).outcome;
        return written.size() < 2;
    });
    QCOMPARE(o.result, EntryStore::ImportOutcome::Result::Cancelled);
    QCOMPARE(o.stored, qint64(0));
    QCOMPARE(inside, DbOutcome::NotSent);
    const qint64 chunk = ChunkRows(backend);
    QCOMPARE(written, (QList<qint64>{chunk, 2 * chunk}));
    QCOMPARE(ImportedRowsStored(), 0);
    QCOMPARE(IdsOf(rows), QStringList(rows.size(), QString()));

    written.clear();
    const EntryStore::ImportOutcome again = EntryStore::importRows(rows, [&](qint64 n) {
        written << n;
        return true;
    });
    QCOMPARE(again.result, EntryStore::ImportOutcome::Result::Stored);
    QCOMPARE(written.size(), qsizetype((rows.size() - 1) / chunk));
    QCOMPARE(written.constLast(), chunk * written.size());
    QCOMPARE(IdsOf(rows), ExpectedIds(rows, {}));
    VerifyStored(rows);
}

void TestEntryImport::rivalTakesAnId_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("chunk");     // the chunk before whose insert the rival stores
    QTest::addColumn<int>("attempts");  // how many of the import's tries it does so in
    // SQLite: the import holds the file from its first probe on.
    QTest::newRow("sqlite, rival waits for the import") << QStringLiteral("sqlite") << 0 << 1;
    if (!TestDb::Backends().contains(QStringLiteral("postgresql")))
        return;
    QTest::newRow("postgresql, before the first chunk") << QStringLiteral("postgresql") << 0 << 1;
    QTest::newRow("postgresql, in the middle") << QStringLiteral("postgresql") << 1 << 1;
    QTest::newRow("postgresql, in both tries") << QStringLiteral("postgresql") << 1 << 2;
}

// Another client stores a row under an id of the chunk between its probe
// and its insert.
void TestEntryImport::rivalTakesAnId()
{
    QFETCH(QString, backend);
    QFETCH(int, chunk);
    QFETCH(int, attempts);
    QVERIFY(TestDb::UseBackend(backend));
    QStringList times;
    for (int i = 0; i < 2500; ++i)
        times << QStringLiteral("2013-01-11 08:%1").arg(50 + i / 500);
    QList<EntryRow> rows = ImportRows(times);
    QSet<QString> rivals;
    int tries = 0, inTry = 0;
    std::unique_ptr<RivalThread> waiting;
    const auto rival = [&](const QList<EntryRow> &ids) {
        if (ids.constFirst().remark == rows.constFirst().remark) {
            ++tries;
            inTry = 0;
        }
        if (inTry++ != chunk || tries > attempts)
            return;
        const QString id = ids.at(5).id;
        rivals.insert(id);
        if (backend == QLatin1String("sqlite"))
            waiting = std::make_unique<RivalThread>(App().Db.sqliteFile, id);
        else
            QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("李四"), kTime, id, QStringLiteral("旧物"), 1,
                                     QStringLiteral("对手")));
    };
    const EntryStore::ImportOutcome o = EntryStore::importRows(rows, {}, rival);
    if (waiting) {
        // It could store only once the import was kept, and then the id was
        // the import's.
        waiting->join();
        QVERIFY(!waiting->stored());
        QVERIFY2(waiting->error().contains(QLatin1String("UNIQUE")), qPrintable(waiting->error()));
        rivals.clear();
    }
    const int rivalRows = TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE BZ = '对手'"))
                              .value(0)
                              .value(0)
                              .toInt();
    QCOMPARE(rivalRows, int(rivals.size()));
    if (attempts == 2) {
        QCOMPARE(o.result, EntryStore::ImportOutcome::Result::Failed);
        QCOMPARE(o.failure, DbOutcome::Duplicate);
        QCOMPARE(o.reason, kImportRefused);
        QCOMPARE(tries, 2);
        QCOMPARE(ImportedRowsStored(), 0);
        QCOMPARE(IdsOf(rows), QStringList(rows.size(), QString()));
        return;
    }
    QCOMPARE(o.result, EntryStore::ImportOutcome::Result::Stored);
    QCOMPARE(tries, backend == QLatin1String("sqlite") ? 1 : 2);
    QCOMPARE(IdsOf(rows), ExpectedIds(rows, rivals));
    VerifyStored(rows);
}

void TestEntryImport::answerLost_data()
{
    QTest::addColumn<QString>("cut");    // the statement whose answer is lost
    QTest::addColumn<QString>("fault");  // "", "refused at commit" or "away"
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("kept");  // whether the rows are on the server after all
    const int stored = int(EntryStore::ImportOutcome::Result::Stored),
              failed = int(EntryStore::ImportOutcome::Result::Failed);
    QTest::newRow("commit ran, rows found") << "COMMIT"
                                            << "" << stored << true;
    QTest::newRow("commit refused, rows not found") << "COMMIT"
                                                    << "refused at commit" << failed << false;
    QTest::newRow("commit ran, no server to look") << "COMMIT"
                                                   << "away" << failed << true;
    // Before the commit nothing can have been kept: no look is needed.
    QTest::newRow("an insert's answer lost") << "INSERT INTO Zhang"
                                             << "" << failed << false;
}

// The link is cut once the server has answered; the import looks for its
// rows after a commit it sent and never stores them twice.
void TestEntryImport::answerLost()
{
    QFETCH(QString, cut);
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(bool, kept);
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    std::optional<RefusedAtCommit> refused;
    if (fault == QLatin1String("refused at commit")) {
        refused.emplace();
        QVERIFY(refused->ok());
    }
    QList<EntryRow> rows = ImportRows(QStringList(1500, kTime));
    EntryStore::ImportOutcome o;
    {
        RoutedProxy relay;
        relay.proxy.cutAfterReplyTo(cut.toUtf8(), 0, fault == QLatin1String("away"));
        o = EntryStore::importRows(rows);
        QCOMPARE(relay.proxy.cutsDone(), 1);
    }
    refused.reset();
    QCOMPARE(int(o.result), result);
    QCOMPARE(ImportedRowsStored(), kept ? int(rows.size()) : 0);
    if (o.result == EntryStore::ImportOutcome::Result::Stored) {
        QCOMPARE(o.stored, qint64(rows.size()));
        QCOMPARE(IdsOf(rows), ExpectedIds(rows, {}));
        VerifyStored(rows);
        return;
    }
    QCOMPARE(o.failure, DbOutcome::Lost);
    QCOMPARE(IdsOf(rows), QStringList(rows.size(), QString()));
    if (fault == QLatin1String("away"))
        QVERIFY2(o.reason.contains(QStringLiteral("无法确定")), qPrintable(o.reason));
    else
        QVERIFY2(!o.reason.isEmpty() && !o.reason.contains(QStringLiteral("无法确定")), qPrintable(o.reason));
}

QTEST_GUILESS_MAIN(TestEntryImport)
#include "tst_entryimport.moc"
