// The one writer of journal rows against SQLite and PostgreSQL: new ids,
// corrections and deletions, another client taking the id in between, answers
// lost on the way back.

#include <QTest>
#include <optional>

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
const QString kLi = QStringLiteral("李四");
const QString kPrefix = EntryIdPrefix(QStringLiteral("2013-01-11"));  // "A0111"
constexpr int kFrom = 3186235;                                        // 08:51:02.35
// What the markers carry: the server date and the local clock's minute.
const QString kStamp = QStringLiteral("2013-01-11 08:51");

QString Id(int hundredths)
{
    return EntryId(kPrefix, hundredths);
}

EntryRow Row(const QString &remark, double amount = 2)
{
    return {kLedger, kZhang, kStamp, QString(), QStringLiteral("螺丝"), amount, remark};
}

// The ZBID of every row holding the id (live or marked), in no set order.
QStringList ZbidsOf(const QString &id)
{
    QStringList out;
    for (const QStringList &r : TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {id}))
        out << r.at(0);
    out.sort();
    return out;
}

int RowsWithRemark(const QString &remark)
{
    return int(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE BZ = ?"), {remark}).size());
}

bool Seed(const QString &id, const QString &zbid = kLedger, const QString &remark = QStringLiteral("旧"))
{
    return TestDb::AddEntry(zbid, kLi, QStringLiteral("2013-01-10 10:00"), id, QStringLiteral("螺丝"), 10,
                            remark);
}

// The live entry that corrections replace.
const QString kOld = QStringLiteral("A01100000001");

// PostgreSQL holding kOld; false when none is configured.
bool PostgresWithOldEntry()
{
    return TestDb::UseFreshPostgres() && Seed(kOld);
}

// A new entry, or the correction of kOld.
EntryStore::Outcome Save(EntryStore &store, bool correction, EntryRow &row, int from,
                         const EntryStore::BeforeWrite &beforeWrite = {})
{
    return correction ? store.correct(kOld, row, kPrefix, from, beforeWrite)
                      : store.add(row, kPrefix, from, beforeWrite);
}

// Live entries B10000000001 .. of the ledger, in one statement.
QStringList SeedMany(int n)
{
    if (!TestDb::Exec(
            QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                           "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                           "SELECT 'L1', 'x', '2013-01-10 10:00', 'B' || (10000000000 + n), 'y', 1, '' "
                           "FROM g")
                .arg(n)))
        return {};
    QStringList ids;
    for (int i = 1; i <= n; ++i)
        ids << QStringLiteral("B%1").arg(10000000000LL + i);
    return ids;
}

int RowsWithZbid(const QString &zbid)
{
    return TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ?"), {zbid})
        .value(0)
        .value(0)
        .toInt();
}

// The server refuses to mark the entry `id` while this lives.
class RefusedMark {
public:
    RefusedMark(const QString &backend, const QString &id)
        : pg_(backend.endsWith(QLatin1String("postgresql")))
    {
        if (!pg_) {
            ok_ =
                TestDb::Exec(QStringLiteral("CREATE TRIGGER no_mark BEFORE UPDATE ON Zhang WHEN OLD.ID = '") +
                             id + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            return;
        }
        ok_ = TestDb::Exec(QStringLiteral("CREATE OR REPLACE FUNCTION no_mark() RETURNS trigger AS $$ BEGIN "
                                          "IF OLD.ID = '") +
                           id +
                           QStringLiteral("' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
                                          "LANGUAGE plpgsql")) &&
              TestDb::Exec(QStringLiteral("DROP TRIGGER IF EXISTS no_mark ON Zhang")) &&
              TestDb::Exec(QStringLiteral(
                  "CREATE TRIGGER no_mark BEFORE UPDATE ON Zhang FOR EACH ROW EXECUTE FUNCTION no_mark()"));
    }
    // The PostgreSQL test database keeps its tables from test to test.
    ~RefusedMark()
    {
        if (pg_)
            TestDb::Exec(QStringLiteral("DROP TRIGGER IF EXISTS no_mark ON Zhang"));
    }
    RefusedMark(const RefusedMark &) = delete;
    RefusedMark &operator=(const RefusedMark &) = delete;
    bool ok() const { return ok_; }

private:
    bool pg_;
    bool ok_ = false;
};

const QStringList kRoundTripBackends = {QStringLiteral("sqlite"), QStringLiteral("postgresql"),
                                        QStringLiteral("odbc-sqlite"), QStringLiteral("odbc-postgresql")};

}  // namespace

class TestEntryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        TestEnv::OpenLedger(kLedger, QStringLiteral("2013-01-11"));
        const QDateTime now(QDate(2013, 1, 11), QTime(8, 51, 2, 345));
        App().Hooks.now = [now] { return now; };
        App().ServerDateDay = 11;
        App().ServerDateLocal = now.date();
    }
    void cleanup() { TestEnv::ResetState(); }

    // Rows of this ledger, live or marked, hold ids; another ledger's do not.
    void addTakesTheFirstFreeId_data();
    void addTakesTheFirstFreeId();
    void correction_data();
    void correction();
    void removal_data();
    void removal();
    void keyRefusalThenRetry_data();
    void keyRefusalThenRetry();
    void lostAnswer_data();
    void lostAnswer();
    void serverAwayForTheCheck_data();
    void serverAwayForTheCheck();
    // The round trips of each action do not grow with its rows.
    void roundTripsPerAction_data();
    void roundTripsPerAction();
    void removalIsAllOrNothing_data();
    void removalIsAllOrNothing();
    void removalOfOddIds_data();
    void removalOfOddIds();
    // The writer's own last row taken back, unless anyone changed it first;
    // every stored write moves the ledger's change count on.
    void withdrawLast_data();
    void withdrawLast();
};

void TestEntryStore::withdrawLast_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("meanwhile");  // ZBID another client wrote into the row first, or ""
    for (const QString &b : TestDb::Backends()) {
        QTest::addRow("%s, untouched", qPrintable(b)) << b << QString();
        QTest::addRow("%s, deleted by another operator", qPrintable(b))
            << b << kLi + QStringLiteral("#L1#2013-01-11 08:50");
        QTest::addRow("%s, corrected by another client", qPrintable(b))
            << b << QStringLiteral("A01110000009#L1#2013-01-11 08:50");
    }
}

void TestEntryStore::withdrawLast()
{
    QFETCH(QString, backend);
    QFETCH(QString, meanwhile);
    QVERIFY(TestDb::UseBackend(backend));
    EntryStore store;
    quint64 changes = App().LedgerChanges;
    QCOMPARE(store.withdrawLast(kZhang).refusal, EntryStore::Refusal::NothingToWithdraw);
    QCOMPARE(App().LedgerChanges, changes);

    EntryRow first = Row(QStringLiteral("先"));
    QVERIFY(store.add(first, kPrefix, kFrom).stored());
    EntryRow row = Row(QStringLiteral("撤"), -3);
    QVERIFY(store.add(row, kPrefix, kFrom + 1).stored());
    QCOMPARE(App().LedgerChanges, changes + 2);
    changes = App().LedgerChanges;

    // A failed mark keeps the row to be taken back later.
    TestDb::BreakServer();
    QCOMPARE(store.withdrawLast(kZhang).result, EntryStore::Result::Failed);
    QCOMPARE(App().LedgerChanges, changes);
    QVERIFY(store.last());
    QCOMPARE(store.last()->id, row.id);
    TestDb::HealServer();

    if (!meanwhile.isEmpty())
        QVERIFY(TestDb::MarkEntry(meanwhile, kLedger, row.id));
    const EntryStore::Outcome o = store.withdrawLast(kZhang);
    const QString marker =
        DeletionMarker(kZhang, kLedger, QStringLiteral("2013-01-11"), QStringLiteral("08:51"));
    if (meanwhile.isEmpty()) {
        QVERIFY(o.stored());
        QCOMPARE(o.id, row.id);
        QCOMPARE(ZbidsOf(row.id), QStringList{marker});
        QCOMPARE(App().LedgerChanges, changes + 1);
    } else {
        // The other client's change stands; nothing is marked.
        QCOMPARE(o.result, EntryStore::Result::Refused);
        QCOMPARE(o.refusal, EntryStore::Refusal::OldRowGone);
        QCOMPARE(ZbidsOf(row.id), QStringList{meanwhile});
        QCOMPARE(App().LedgerChanges, changes);
    }
    // Only the last row: the one before it is not taken back in its turn.
    QCOMPARE(ZbidsOf(first.id), QStringList{kLedger});
    QVERIFY(!store.last());
    QCOMPARE(store.withdrawLast(kZhang).refusal, EntryStore::Refusal::NothingToWithdraw);
}

void TestEntryStore::addTakesTheFirstFreeId_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

void TestEntryStore::addTakesTheFirstFreeId()
{
    QFETCH(QString, backend);
    QVERIFY(TestDb::UseBackend(backend));
    QVERIFY(Seed(Id(kFrom)));
    QVERIFY(Seed(Id(kFrom + 1), kLi + QStringLiteral("#L1#2013-01-11 08:00")));
    QVERIFY(Seed(Id(kFrom + 2), kOther));
    EntryStore store;
    EntryRow row = Row(QStringLiteral("新"));
    const EntryStore::Outcome o = store.add(row, kPrefix, kFrom);
    QCOMPARE(o.result, EntryStore::Result::Stored);
    QCOMPARE(o.id, Id(kFrom + 2));
    QCOMPARE(row.id, o.id);
    QVERIFY(store.last());
    QCOMPARE(store.last()->id, o.id);
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? AND ID = ?"),
                          {kLedger, o.id}),
             (QList<QStringList>{
                 {kZhang, kStamp, QStringLiteral("螺丝"), QStringLiteral("2"), QStringLiteral("新")}}));

    // The next one from the same moment goes to the next free id.
    EntryRow next = Row(QStringLiteral("新"));
    QCOMPARE(store.add(next, kPrefix, kFrom).id, Id(kFrom + 3));

    // A server that cannot be reached: nothing is written, nothing awaits a check.
    TestDb::BreakServer();
    EntryRow failed = Row(QStringLiteral("断"));
    const EntryStore::Outcome f = store.add(failed, kPrefix, kFrom);
    TestDb::HealServer();
    QCOMPARE(f.result, EntryStore::Result::Failed);
    QVERIFY(f.failure != DbOutcome::Ok);
    QVERIFY(!store.awaitingCheck());
    QCOMPARE(RowsWithRemark(QStringLiteral("断")), 0);
}

void TestEntryStore::correction_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("meanwhile");  // the old row's ZBID set by another client first, or ""
    for (const QString &b : TestDb::Backends()) {
        QTest::addRow("%s, entry live", qPrintable(b)) << b << QString();
        QTest::addRow("%s, deleted meanwhile", qPrintable(b))
            << b << kLi + QStringLiteral("#L1#2013-01-11 08:50");
        QTest::addRow("%s, corrected meanwhile", qPrintable(b))
            << b << QStringLiteral("A01110000009#L1#2013-01-11 08:50");
    }
}

void TestEntryStore::correction()
{
    QFETCH(QString, backend);
    QFETCH(QString, meanwhile);
    QVERIFY(TestDb::UseBackend(backend));
    QVERIFY(Seed(kOld));
    if (!meanwhile.isEmpty())
        QVERIFY(TestDb::MarkEntry(meanwhile, kLedger, kOld));
    EntryStore store(true);
    EntryRow row = Row(QStringLiteral("改"), -4);
    const EntryStore::Outcome o = store.correct(kOld, row, kPrefix, kFrom);
    if (meanwhile.isEmpty()) {
        QCOMPARE(o.result, EntryStore::Result::Stored);
        QCOMPARE(o.id, Id(kFrom));
        // The old row stays, marked with its replacement's id.
        QCOMPARE(ZbidsOf(kOld), QStringList{CorrectionMarker(o.id, kLedger, QStringLiteral("2013-01-11"),
                                                             QStringLiteral("08:51"))});
        QCOMPARE(ZbidsOf(o.id), QStringList{kLedger});
    } else {
        // Saving again could never succeed: refused, and nothing is applied.
        QCOMPARE(o.result, EntryStore::Result::Refused);
        QCOMPARE(o.refusal, EntryStore::Refusal::OldRowGone);
        QVERIFY(!o.reason.isEmpty());
        QCOMPARE(ZbidsOf(kOld), QStringList{meanwhile});
        QCOMPARE(RowsWithRemark(QStringLiteral("改")), 0);
        QVERIFY(!store.last());
    }
    QVERIFY(!store.awaitingCheck());
}

void TestEntryStore::removal_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("ids");    // "" stands for a line without an entry
    QTest::addColumn<QString>("refusedId");  // a mark the server refuses (SQLite trigger), or ""
    QTest::addColumn<QString>("goneId");     // removed by another client first, or ""
    const QString a = QStringLiteral("A01100000001"), b = QStringLiteral("A01100000002"),
                  c = QStringLiteral("A01100000003");
    for (const QString &be : TestDb::Backends()) {
        QTest::addRow("%s, one", qPrintable(be)) << be << QStringList{b} << QString() << QString();
        QTest::addRow("%s, many with blank lines and a repeat", qPrintable(be))
            << be << QStringList{QString(), a, QString(), b, c, a} << QString() << QString();
        QTest::addRow("%s, one removed meanwhile", qPrintable(be))
            << be << QStringList{a, b, c} << QString() << b;
    }
    QTest::newRow("sqlite, a refused mark leaves every entry live")
        << QStringLiteral("sqlite") << QStringList{a, b, c} << b << QString();
}

void TestEntryStore::removal()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, ids);
    QFETCH(QString, refusedId);
    QFETCH(QString, goneId);
    QVERIFY(TestDb::UseBackend(backend));
    const QStringList all = {QStringLiteral("A01100000001"), QStringLiteral("A01100000002"),
                             QStringLiteral("A01100000003")};
    for (const QString &id : all)
        QVERIFY(Seed(id));
    if (!refusedId.isEmpty())
        QVERIFY(TestDb::Exec(QStringLiteral("CREATE TRIGGER no_mark BEFORE UPDATE ON Zhang WHEN OLD.ID = '") +
                             refusedId + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const QString elsewhere = kLi + QStringLiteral("#L1#2013-01-11 08:50");
    if (!goneId.isEmpty())
        QVERIFY(TestDb::MarkEntry(elsewhere, kLedger, goneId));
    const EntryStore::Outcome o = EntryStore::remove(kLedger, ids, kZhang);
    QCOMPARE(o.stored(), refusedId.isEmpty());
    if (!refusedId.isEmpty())
        QCOMPARE(o.result, EntryStore::Result::Failed);
    QCOMPARE(o.gone, goneId.isEmpty() ? 0 : 1);
    // Every mark of one removal carries the same stamp; all of them or none.
    const QString marker =
        DeletionMarker(kZhang, kLedger, QStringLiteral("2013-01-11"), QStringLiteral("08:51"));
    for (const QString &id : all) {
        const QString expected = id == goneId                              ? elsewhere
                                 : refusedId.isEmpty() && ids.contains(id) ? marker
                                                                           : kLedger;
        QCOMPARE(ZbidsOf(id), QStringList{expected});
    }

    // The writer's own last row can be taken back once.
    EntryStore store;
    QCOMPARE(store.withdrawLast(kZhang).refusal, EntryStore::Refusal::NothingToWithdraw);
    EntryRow row = Row(QStringLiteral("撤"));
    QVERIFY(store.add(row, kPrefix, kFrom).stored());
    QVERIFY(store.withdrawLast(kZhang).stored());
    QCOMPARE(ZbidsOf(row.id), QStringList{marker});
    QVERIFY(!store.last());
}

void TestEntryStore::keyRefusalThenRetry_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<int>("rivals");  // writes another client wins just before ours
    for (const QString &b : TestDb::Backends())
        for (bool correction : {false, true})
            for (int rivals : {1, 3})
                QTest::addRow("%s, %s, %d taken", qPrintable(b), correction ? "correction" : "new entry",
                              rivals)
                    << b << correction << rivals;
}

// Another client takes each id between the probe and the write: the next try
// draws from the free ids that follow, and a refused pair leaves the old entry
// live until the one that is stored.
void TestEntryStore::keyRefusalThenRetry()
{
    QFETCH(QString, backend);
    QFETCH(bool, correction);
    QFETCH(int, rivals);
    QVERIFY(TestDb::UseBackend(backend));
    QVERIFY(Seed(kOld));
    EntryStore store;
    EntryRow row = Row(QStringLiteral("争"));
    QStringList taken;
    bool oldLiveAtEachTry = true;
    const auto rival = [&] {
        oldLiveAtEachTry = oldLiveAtEachTry && ZbidsOf(kOld) == QStringList{kLedger};
        if (taken.size() < rivals) {
            QVERIFY(Seed(row.id, kLedger, QStringLiteral("对手")));
            taken << row.id;
        }
    };
    const EntryStore::Outcome o = Save(store, correction, row, kFrom, rival);
    QCOMPARE(o.result, EntryStore::Result::Stored);
    QVERIFY(oldLiveAtEachTry);
    QCOMPARE(taken.size(), rivals);
    QCOMPARE(taken.value(0), Id(kFrom));
    QVERIFY2(!taken.contains(o.id), qPrintable(o.id));
    QVERIFY2(
        o.id > taken.constLast() && o.id <= EntryId(kPrefix, kFrom + rivals * (EntryStore::ProbeSpan + 1)),
        qPrintable(o.id));
    QCOMPARE(RowsWithRemark(QStringLiteral("争")), 1);
    QCOMPARE(RowsWithRemark(QStringLiteral("对手")), rivals);
    if (correction)
        QVERIFY(ZbidsOf(kOld).value(0).startsWith(o.id + QLatin1Char('#')));
}

void TestEntryStore::lostAnswer_data()
{
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QString>("item");   // one longer than its column is refused by the server
    QTest::addColumn<QString>("after");  // what happens once the answer is lost: "" or "removed"
    QTest::addColumn<int>("result");     // EntryStore::Result of the first write
    const QString fits = QStringLiteral("螺丝");
    const QString tooLong(101, QLatin1Char('x'));
    const int found = int(EntryStore::Result::FoundStored), failed = int(EntryStore::Result::Failed);
    QTest::newRow("stored, found") << false << fits << "" << found;
    QTest::newRow("stored, removed by another client before the check, found")
        << false << fits << "removed" << found;
    QTest::newRow("not stored") << false << tooLong << "" << failed;
    QTest::newRow("correction stored, found") << true << fits << "" << found;
    QTest::newRow("correction not stored") << true << tooLong << "" << failed;
}

// The server runs the write but its answer never arrives: the writer looks
// for the very row it sent and never stores it twice.
void TestEntryStore::lostAnswer()
{
    QFETCH(bool, correction);
    QFETCH(QString, item);
    QFETCH(QString, after);
    QFETCH(int, result);
    if (!PostgresWithOldEntry())
        QSKIP("no PostgreSQL configured");
    RoutedProxy relay;
    EntryStore store;
    EntryRow row = Row(QStringLiteral("丢了回答"));
    row.item = item;
    const bool stores = item.size() <= 100;
    // On PostgreSQL a correction is one statement, cut like an insert. The
    // gateway runs a write whose answer was lost once more on a new
    // connection; for a row the server refused, that second run finds no
    // server, and the check after it finds one again.
    relay.proxy.cutAfterReplyTo("INSERT INTO Zhang", 0, !stores);
    EntryStore::Outcome o;
    {
        std::optional<OnceAfterCut> then;
        if (after == QLatin1String("removed"))
            then.emplace(relay.proxy, [] {
                TestDb::Exec(QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE BZ = ?"),
                             {QVariant(kLi + QStringLiteral("#L1#2013-01-11 08:52")),
                              QVariant(QStringLiteral("丢了回答"))});
            });
        if (!stores)
            then.emplace(relay.proxy, [&relay] { relay.proxy.refuse(false); });
        o = Save(store, correction, row, kFrom);
    }
    QCOMPARE(relay.proxy.cutsDone(), 1);
    QCOMPARE(int(o.result), result);
    QCOMPARE(RowsWithRemark(QStringLiteral("丢了回答")), stores ? 1 : 0);
    if (!stores) {
        // The refusal never arrived either: a lost answer, and nothing to
        // look for later (the check found no row).
        QCOMPARE(o.failure, DbOutcome::Lost);
        QVERIFY(!store.awaitingCheck());
        QCOMPARE(ZbidsOf(kOld), QStringList{kLedger});
        return;
    }
    QCOMPARE(o.id, row.id);
    QVERIFY(!store.awaitingCheck());
    QCOMPARE(store.last()->id, row.id);
    if (correction)
        QVERIFY(ZbidsOf(kOld).value(0).startsWith(row.id + QLatin1Char('#')));
}

void TestEntryStore::serverAwayForTheCheck_data()
{
    QTest::addColumn<bool>("correction");
    QTest::addColumn<bool>("typedTime");  // the writer's time is typed (the editor), not the clock's
    QTest::addColumn<QString>("nextTm");  // the time of the next save of the same entry
    QTest::addColumn<bool>("sameEntry");  // whether the earlier row is that save's success
    const QString later = QStringLiteral("2013-01-11 08:52");
    QTest::newRow("clock's time, saved again a minute later") << false << false << later << true;
    QTest::newRow("correction, clock's time") << true << false << later << true;
    QTest::newRow("typed time, saved again at the same time") << false << true << kStamp << true;
    QTest::newRow("correction, typed time, the same time") << true << true << kStamp << true;
    QTest::newRow("typed time changed: another entry") << false << true << later << false;
}

// The answer is lost and the server is away for the check as well: the row
// is remembered, and the next save of the same entry looks for it first.
void TestEntryStore::serverAwayForTheCheck()
{
    QFETCH(bool, correction);
    QFETCH(bool, typedTime);
    QFETCH(QString, nextTm);
    QFETCH(bool, sameEntry);
    if (!PostgresWithOldEntry())
        QSKIP("no PostgreSQL configured");
    RoutedProxy relay;
    EntryStore store(typedTime);
    EntryRow row = Row(QStringLiteral("丢了回答"));
    relay.proxy.cutAfterReplyTo("INSERT INTO Zhang");
    EntryStore::Outcome o;
    {
        const RefuseAfterCut away(relay.proxy);
        o = Save(store, correction, row, kFrom);
    }
    QCOMPARE(relay.proxy.cutsDone(), 1);
    QCOMPARE(o.result, EntryStore::Result::Failed);
    QCOMPARE(o.failure, DbOutcome::Lost);
    QVERIFY(store.awaitingCheck());
    QCOMPARE(RowsWithRemark(QStringLiteral("丢了回答")), 1);

    // Still away: the next save cannot tell either and writes nothing.
    EntryRow again = Row(QStringLiteral("丢了回答"));
    again.tm = nextTm;
    if (sameEntry) {
        QCOMPARE(Save(store, correction, again, kFrom + 500).result, EntryStore::Result::Failed);
        QVERIFY(store.awaitingCheck());
    }
    relay.proxy.heal();
    const EntryStore::Outcome next = Save(store, correction, again, kFrom + 500);
    QVERIFY(!store.awaitingCheck());
    if (sameEntry) {
        QCOMPARE(next.result, EntryStore::Result::FoundStored);
        QCOMPARE(next.id, row.id);
        QCOMPARE(again.id, row.id);
        QCOMPARE(RowsWithRemark(QStringLiteral("丢了回答")), 1);
    } else {
        QCOMPARE(next.result, EntryStore::Result::Stored);
        QCOMPARE(next.id, Id(kFrom + 500));
        QCOMPARE(RowsWithRemark(QStringLiteral("丢了回答")), 2);
    }
    QCOMPARE(store.last()->id, next.id);
}

QTEST_GUILESS_MAIN(TestEntryStore)
#include "tst_entrystore.moc"

void TestEntryStore::roundTripsPerAction_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("action");  // "add", "correct" or "remove"
    QTest::addColumn<int>("entries");     // removed at once
    QTest::addColumn<int>("budget");      // round trips at most
    // PostgreSQL: the probe and the write; a correction's probe also finds
    // the old entry and its mark and insert are one statement; a removal is
    // one statement. Elsewhere a correction is the probe and a transaction
    // of two writes, a removal chunks of at most 997 (SQLite, also behind
    // ODBC) or 2,000 ids (for SQL Server's 2,100 values) between begin and
    // commit.
    const struct {
        const char *backend;
        int add, correct, removeOne, removeMany;
    } budgets[] = {{"postgresql", 2, 2, 1, 1},
                   {"sqlite", 2, 5, 1, 5},
                   {"odbc-sqlite", 2, 5, 1, 5},
                   {"odbc-postgresql", 2, 5, 1, 4}};
    for (const auto &b : budgets) {
        QTest::addRow("%s, new entry", b.backend) << b.backend << "add" << 0 << b.add;
        QTest::addRow("%s, correction", b.backend) << b.backend << "correct" << 0 << b.correct;
        QTest::addRow("%s, removal of 1", b.backend) << b.backend << "remove" << 1 << b.removeOne;
        QTest::addRow("%s, removal of 2500", b.backend) << b.backend << "remove" << 2500 << b.removeMany;
    }
}

void TestEntryStore::roundTripsPerAction()
{
    QFETCH(QString, backend);
    QFETCH(QString, action);
    QFETCH(int, entries);
    QFETCH(int, budget);
    if (backend.endsWith(QLatin1String("postgresql")) &&
        !TestDb::Backends().contains(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL configured");
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    QVERIFY(Seed(kOld));
    const QStringList ids = entries > 0 ? SeedMany(entries) : QStringList();
    QCOMPARE(ids.size(), entries);
    // The connection is open, as after the ledger's opening.
    QVERIFY(RunQuery(QStringLiteral("SELECT 1")).ok());
    EntryStore store;
    EntryRow row = Row(QStringLiteral("往返"));
    EntryStore::Outcome o;
    const qint64 trips = RoundTrips([&] {
        if (action == QLatin1String("add"))
            o = store.add(row, kPrefix, kFrom);
        else if (action == QLatin1String("correct"))
            o = store.correct(kOld, row, kPrefix, kFrom);
        else
            o = EntryStore::remove(kLedger, ids, kZhang);
    });
    qInfo("%s: %lld round trips", QTest::currentDataTag(), trips);
    QVERIFY(o.stored());
    QVERIFY2(trips <= budget, qPrintable(QString::number(trips)));
    if (action == QLatin1String("remove")) {
        QCOMPARE(o.gone, 0);
        const QString marker =
            DeletionMarker(kZhang, kLedger, QStringLiteral("2013-01-11"), QStringLiteral("08:51"));
        QCOMPARE(RowsWithZbid(marker), entries);
        QCOMPARE(RowsWithZbid(kLedger), 1);
    } else {
        QCOMPARE(RowsWithRemark(QStringLiteral("往返")), 1);
        QCOMPARE(ZbidsOf(kOld).value(0).startsWith(o.id + QLatin1Char('#')),
                 action == QLatin1String("correct"));
    }
}

void TestEntryStore::removalIsAllOrNothing_data()
{
    QTest::addColumn<QString>("backend");
    // "refused": one mark in the last chunk; "lost": the answer to the
    // (first) marks; "lost, away": that answer, and no server after it.
    QTest::addColumn<QString>("fault");
    for (const QString &b : kRoundTripBackends)
        QTest::addRow("%s, a mark refused", qPrintable(b)) << b << "refused";
    QTest::newRow("postgresql, the answer lost, the marks found") << QStringLiteral("postgresql") << "lost";
    QTest::newRow("postgresql, the answer lost, no server to look")
        << QStringLiteral("postgresql") << "lost, away";
    QTest::newRow("odbc-postgresql, the first chunk's answer lost, run again")
        << QStringLiteral("odbc-postgresql") << "lost";
}

// 2,500 entries, more than one statement of SQL Server takes: a failure
// leaves every one of them marked or none, never some. After a lost answer
// the marks are looked for, as a save looks for its row.
void TestEntryStore::removalIsAllOrNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, fault);
    if (backend.endsWith(QLatin1String("postgresql")) &&
        !TestDb::Backends().contains(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL configured");
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    const int n = 2500;
    const QStringList ids = SeedMany(n);
    QCOMPARE(ids.size(), n);
    const QString marker =
        DeletionMarker(kZhang, kLedger, QStringLiteral("2013-01-11"), QStringLiteral("08:51"));
    EntryStore::Outcome o;
    if (fault == QLatin1String("refused")) {
        const RefusedMark refused(backend, ids.at(2300));
        QVERIFY(refused.ok());
        o = EntryStore::remove(kLedger, ids, kZhang);
        QCOMPARE(o.result, EntryStore::Result::Failed);
        QCOMPARE(o.failure, DbOutcome::Refused);
        QCOMPARE(RowsWithZbid(kLedger), n);
        QCOMPARE(RowsWithZbid(marker), 0);
        return;
    }
    const bool away = fault == QLatin1String("lost, away");
    {
        RoutedProxy relay;
        relay.proxy.cutAfterReplyTo("UPDATE Zhang SET ZBID", 0, away);
        o = EntryStore::remove(kLedger, ids, kZhang);
        QCOMPARE(relay.proxy.cutsDone(), 1);
    }
    if (away) {
        QCOMPARE(o.result, EntryStore::Result::Failed);
        QCOMPARE(o.failure, DbOutcome::Lost);
    } else {
        QCOMPARE(o.result, EntryStore::Result::Stored);
        QCOMPARE(o.gone, 0);
    }
    QCOMPARE(RowsWithZbid(marker), n);
    QCOMPARE(RowsWithZbid(kLedger), 0);
}

void TestEntryStore::removalOfOddIds_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &b : kRoundTripBackends)
        QTest::newRow(qPrintable(b)) << b;
}

// Ids reach the server as values, also inside PostgreSQL's array: quotes,
// backslashes, braces, commas, blanks and the word NULL mark their own entries
// and no other.
void TestEntryStore::removalOfOddIds()
{
    QFETCH(QString, backend);
    if (backend.endsWith(QLatin1String("postgresql")) &&
        !TestDb::Backends().contains(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL configured");
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    const QStringList odd = {QStringLiteral("A\"1\\2,{x}"), QStringLiteral("NULL"), QStringLiteral(" a b"),
                             QStringLiteral("x'y"),         QStringLiteral("\"\""), QStringLiteral("甲\\")};
    const QStringList kept = {QStringLiteral("A1\\2"), QStringLiteral("null"), QStringLiteral("a b"),
                              QStringLiteral("x")};
    for (const QString &id : odd + kept)
        QVERIFY(Seed(id));
    const EntryStore::Outcome o = EntryStore::remove(kLedger, odd, kZhang);
    QVERIFY(o.stored());
    QCOMPARE(o.gone, 0);
    const QString marker =
        DeletionMarker(kZhang, kLedger, QStringLiteral("2013-01-11"), QStringLiteral("08:51"));
    for (const QString &id : odd)
        QCOMPARE(ZbidsOf(id), QStringList{marker});
    for (const QString &id : kept)
        QCOMPARE(ZbidsOf(id), QStringList{kLedger});
}
