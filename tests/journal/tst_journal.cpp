/*
 * Drives the journal window MxLst through its own controls against real databases and checks the
 * grid, the running balances, deletion by marking, the CSV export and behaviour on a slow or
 * stalled connection. A test opens a ledger, picks a database, stores the entries of Entries(),
 * creates a Ui::Script that answers and records message boxes, and then clicks and reads the
 * window. Expected ids and balances are worked out by hand from those entries, so changing one
 * entry changes the figures of several tests. Shared application state is reset after each run,
 * and the tests that stall or slow the network skip without PostgreSQL.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "JournalFixture.h"
#include "core/CallGuard.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/TypedRows.h"
#include "grid/GridCsv.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Ui.h"
#include "support/RoundTrips.h"
#include "support/ServerAway.h"
#include "support/TestEnv.h"

using namespace JournalFixture;

namespace {

// One stored entry, with the members in the order in which Seed hands them to AddEntry.
struct Row {
    QString zbid, usr, tm, id, item;
    // Signed quantity. query() counts a negative value among the decreases and any other, zero
    // included, among the increases.
    double sl;
    QString bz;
};

// The marks expected after a deletion begin with this name, so the tests run with it as the
// operator logged in.
const QString kAdmin = QStringLiteral("管理员");
const QString kZhang = QStringLiteral("张三");
const QString kItemA = QStringLiteral("物品A");
const QString kItemB = QStringLiteral("物品B");

// Entries of the ledger around the default period 2023-05-01 00:00 .. 2023-05-20 23:59.
QList<Row> Entries()
{
    // Ten entries carry kLedger and six of these lie in the default period. Tests rely on both
    // counts, so an entry added here must be added to their figures too.
    const QString L = kLedger;
    // The entries of 物品A sit on both sides of each period limit: 100 one minute before the start,
    // 10 on the first minute, 0 on the last one and 5 a minute after the end. Its opening is
    // therefore 100 and its balances are 110, 107 and 107. A limit that is off by one minute would
    // change the ids listed or the balances.
    return {
        {L, kAdmin, QStringLiteral("2023-04-30 23:59"), QStringLiteral("K04308639900"), kItemA, 100,
         QStringLiteral("期初")},
        {L, kZhang, QStringLiteral("2023-05-01 00:00"), QStringLiteral("K05010000001"), kItemA, 10,
         QStringLiteral("进货")},
        {L, kZhang, QStringLiteral("2023-05-03 09:05"), QStringLiteral("K05033270000"), kItemA, -3,
         QStringLiteral("出库   两箱  ")},
        {L, kAdmin, QStringLiteral("2023-05-20 23:59"), QStringLiteral("K05208634000"), kItemA, 0, QString()},
        {L, kAdmin, QStringLiteral("2023-05-21 00:00"), QStringLiteral("K05210000000"), kItemA, 5,
         QStringLiteral("之后")},
        {L, kAdmin, QStringLiteral("2023-05-10 10:00"), QStringLiteral("K05103600000"), kItemB, -7,
         QStringLiteral("退货")},
        {L, kAdmin, QStringLiteral("2023-04-01 08:00"), QStringLiteral("K04012880000"),
         QStringLiteral("物品C"), 50, QString()},
        {L, kAdmin, QStringLiteral("2023-04-02 08:00"), QStringLiteral("K04022880000"), QStringLiteral("ab2"),
         6, QString()},
        {L, kAdmin, QStringLiteral("2023-05-04 08:00"), QStringLiteral("K05042880000"), QStringLiteral("ab2"),
         1, QStringLiteral("进货补")},
        {L, kZhang, QStringLiteral("2023-05-02 08:00"), QStringLiteral("K05022880000"),
         QStringLiteral("xab1"), 4, QString()},
        // Deleted within the period, corrected away before it, another ledger.
        {kAdmin + QStringLiteral("#") + L + QStringLiteral("#2023-05-05 08:51"), kAdmin,
         QStringLiteral("2023-05-05 08:00"), QStringLiteral("K05052880000"), kItemA, 999, QString()},
        {QStringLiteral("K04023240000#") + L + QStringLiteral("#2023-04-02 09:00"), kAdmin,
         QStringLiteral("2023-04-01 09:00"), QStringLiteral("K04013240000"), kItemA, 1000, QString()},
        {kOther, kAdmin, QStringLiteral("2023-05-02 09:00"), QStringLiteral("K05023240000"), kItemA, 77,
         QString()},
    };
}

// Finds the seeded entry for an id, so that query() can compose the grid line it expects from the
// stored values instead of from the window.
const Row *RowOf(const QString &id)
{
    // The static list keeps the returned pointers valid for the rest of the run. Searching a fresh
    // Entries() would hand out a pointer into a temporary that is gone on return.
    static const QList<Row> rows = Entries();
    for (const Row &r : rows)
        if (r.id == id)
            return &r;
    // An id that was never seeded gives null; query() checks the pointer before it reads from it.
    return nullptr;
}

// Stores the entries in whichever database the test selected last, so it has to come after
// UseBackend or UseFreshSqlite.
void Seed()
{
    // A QVERIFY that fails here returns from Seed only. The test is marked as failed, but the
    // caller carries on with the entries stored so far.
    for (const Row &r : Entries())
        QVERIFY(AddEntry(r.zbid, r.usr, r.tm, r.id, r.item, r.sl, r.bz));
}

// The order matters twice: the item box is expected to list the items exactly like this, and lists
// sorted by item follow it (ab2, xab1, 物品A, 物品B). The definition must stay below kItemA and
// kItemB, because objects at namespace scope in one source file are initialised in the order they
// are written.
const QStringList kItems = {QStringLiteral("ab2"), QStringLiteral("xab1"), kItemA, kItemB,
                            QStringLiteral("物品C")};

// Sets the five boxes of one period limit from a text such as 2023-05-03 09:05. "Cmb" is the group
// of the start and "Cmb2" that of the end.
void SetPeriod(MxLst &w, const QString &group, const QString &tm)
{
    // Cuts by fixed position, so the text must have the full form with leading zeros: 2023-05-03
    // 09:05 gives 2023, 05, 03, 09 and 05. Year and month come before the day because the window
    // cuts a day down to the length of the month shown; a 31 chosen while the box still held April
    // would become 30.
    const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
    for (int i = 0; i < 5; ++i)
        Choose(Combo(w, group, i), parts.at(i));
}

// The grid keeps one id for each of its lines, and the id is empty for headings, rules, totals and
// closing lines. Dropping the empty ones leaves the entries in the order shown.
QStringList ListedIds(const MxLst &w)
{
    QStringList out;
    for (const QString &id : w.list()->ids())
        if (!id.isEmpty())
            out << id;
    return out;
}

// Line index of the entry with this id.
int LineOf(const MxLst &w, const QString &id)
{
    // Gives -1 for an id that is not listed, so callers pass only ids that their query is known to
    // return.
    return int(w.list()->ids().indexOf(id));
}

// Deleting an entry keeps its row and replaces ZBID by a mark of operator, ledger and time. An
// entry is live as long as ZBID is still the plain ledger, which is why the test looks at both
// columns and not at the id alone.
bool Live(const QString &id)
{
    return !TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = ? AND ID = ?"), {kLedger, id})
                .isEmpty();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once for each row of that table.
class TestJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test and before any _data slot is asked for its rows.
    void initTestCase() { TestEnv::Init(); }
    // Runs after each test and after each single data row, also when the test failed or was
    // skipped, so one failure does not leave its permissions or windows to the next test.
    void cleanup() { TestEnv::ResetState(); }

    void openingSumsFollowTheServersLetterCase();
    void bannerAndOpeningStatement();
    void backendFormsReadAsThePlainStatements_data();
    void backendFormsReadAsThePlainStatements();
    void query_data();
    void query();
    void emptyResults_data();
    void emptyResults();
    // The comma puts both steps into one statement, and the column still has to be declared before
    // rows are added to it.
    void failedQueryKeepsTheList_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void failedQueryKeepsTheList();
    void loadDefaultsAndDrillDownBeforeShowing();
    void dayClamping_data();
    void dayClamping();
    void rowCommandsRefuseOtherLines();
    void doubleClickOnARuleLineOpensNothing();
    void permissionsGuardCommands();
    void singleDelete();
    void bulkDelete_data();
    void bulkDelete();
    void bulkDeleteStopsAtARefusedMark();
    void bulkDeleteStopsAtAStall();
    void bulkDeleteWhenTheFirstPasswordReadFailed();
    void bulkDeleteRoundTrips_data();
    void bulkDeleteRoundTrips();
    void slowReadIsNeverInterrupted();
    void readEndedByTheUser();
    void exportCsv();
    void exportFromRecordsAsFromLines_data();
    void exportFromRecordsAsFromLines();
    void lineMenu();
};

namespace {
// A right click on line row of the journal's grid.
void RightClick(MxLst &w, int row)
{
    TestControls::RightClickRow(*w.list(), row);
}
}  // namespace

// The grid's right-click menu: copy, and the correction and deletion of the
// line with the permission tests and the enabled state of their buttons.
void TestJournal::lineMenu()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    // Stands ready before the window is created, so that a message box raised at any later point
    // is recorded and answered instead of waiting for a person.
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.showModeless();
    QAction *edit = TestControls::MenuEntry(w, "Menu_Edit");
    QAction *del = TestControls::MenuEntry(w, "Menu_Delete");
    QAction *copy = TestControls::MenuEntry(w, "Menu_Copy");

    // Before a query the row commands are off, in the menu as on the buttons.
    RightClick(w, 1);
    // The menu must open even though there is nothing to act on; only its row commands are off.
    QCOMPARE(script.menus, QStringList{u"Menu_Lst"_qs});
    QVERIFY(!edit->isEnabled());
    QVERIFY(!del->isEnabled());

    w.QueryAll();
    const QString a1 = QStringLiteral("K05010000001");
    RightClick(w, LineOf(w, a1));
    // The right click itself has to select the line under it, since nothing else in this test
    // does, and the menu commands work on the selected line.
    QCOMPARE(w.list()->selectedLine(), LineOf(w, a1));
    QVERIFY(edit->isEnabled());
    QVERIFY(del->isEnabled());
    QVERIFY(copy->isEnabled());
    copy->trigger();
    // The cells are joined by tabs, one per column. The empty text between 10 and 110 is the
    // decrease column: the entry adds 10 to an opening of 100.
    QCOMPARE(QApplication::clipboard()->text(),
             kZhang + u"\t2023-05-01 00:00\t"_qs + kItemA + u"\t10\t\t110\t进货\n"_qs);

    // Without right 12 the deletion is refused as its button refuses it.
    App().Permissions = QStringLiteral("1111111111100111");
    // Triggering a disabled QAction does nothing, so the refusal also shows that the entry stays
    // enabled without the right and that the permission is tested when the command runs.
    del->trigger();
    QCOMPARE(script.takeTexts(), QStringList{u"对不起，您无此权限！"_qs});
    QVERIFY(Live(a1));

    App().Permissions = QStringLiteral("1111111111111111");
    // Answers are queued in advance because trigger() returns only after the question has been
    // answered and the deletion is done.
    script.answer(Ui::Answer::Yes);
    del->trigger();
    QCOMPARE(script.takeTexts(), QStringList{u"真的要删除这条记录吗？"_qs});
    QVERIFY(!Live(a1));
    QVERIFY(script.unexpected.isEmpty());
    w.close();
}

void TestJournal::openingSumsFollowTheServersLetterCase()
{
    // Besides a plain sum the rows hold an item whose sum is empty, as SQL returns for a missing
    // value, and a row without any column. Loading has to cope with both, and the first of them
    // counts as 0.
    const QList<QStringList> rows = {
        {QStringLiteral("Box"), QStringLiteral("5")}, {QStringLiteral("物品A"), QString()}, {}};
    // The flag tells whether items that differ only in letter case are one item. With false, BOX
    // has no sum of its own and reads 0; with true, Box, BOX and box all find the 5. It has to
    // match how the server groups the names, or openings would be lost or split.
    Journal::OpeningSums exact(false);
    exact.load(rows);
    QCOMPARE(exact.of(QStringLiteral("Box")), 5.0);
    QCOMPARE(exact.of(QStringLiteral("BOX")), 0.0);
    QCOMPARE(exact.of(QStringLiteral("物品A")), 0.0);
    Journal::OpeningSums folded(true);
    folded.load(rows);
    QCOMPARE(folded.of(QStringLiteral("BOX")), 5.0);
    QCOMPARE(folded.of(QStringLiteral("box")), 5.0);
}

void TestJournal::backendFormsReadAsThePlainStatements_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("match");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("operatorName");
    // A null text stands for a filter that is not set; the filter's numbers use 0 for the same
    // purpose.
    const QString none;
    for (const QString &b : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        const QByteArray p = b.toLatin1() + ": ";
        // The name is built as a QByteArray that lives until the end of the full statement, which
        // covers newRow and all values streamed into the row.
        QTest::newRow(QByteArray(p + "every item").constData()) << b << none << 0 << 0 << none << none;
        QTest::newRow(QByteArray(p + "item contains").constData())
            << b << QStringLiteral("物品") << 1 << 0 << none << none;
        QTest::newRow(QByteArray(p + "item equals").constData()) << b << kItemA << 0 << 0 << none << none;
        QTest::newRow(QByteArray(p + "decreases").constData()) << b << none << 0 << 2 << none << none;
        QTest::newRow(QByteArray(p + "remark").constData())
            << b << none << 0 << 0 << QStringLiteral("进货") << none;
        QTest::newRow(QByteArray(p + "operator").constData()) << b << none << 0 << 0 << none << kZhang;
    }
}

// The forms the backend is sent (items walked one seek each, rows from the
// item index without a sort) give the rows and opening sums the plain
// statements give: entries of one item at the same minute whose ids came in
// out of order, rows without an item or with an empty one, removed rows, and
// items with rows before the period only.
void TestJournal::backendFormsReadAsThePlainStatements()
{
    QFETCH(QString, backend);
    QFETCH(QString, item);
    QFETCH(int, match);
    QFETCH(int, direction);
    QFETCH(QString, remark);
    QFETCH(QString, operatorName);
    // UseBackend reports whether the database could be set up. The rows name PostgreSQL even where
    // none is configured, so that case has to skip rather than fail.
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Seed();
    const QString L = kLedger;
    // These three share item and minute, and their ids are stored in the order 2, 1, 0. Only a
    // tie-break by id, and not the order of storage, gives both statements the same sequence.
    QVERIFY(AddEntry(L, kAdmin, QStringLiteral("2023-05-07 12:00"), QStringLiteral("K05074320002"), kItemA, 2,
                     QStringLiteral("进货二")));
    QVERIFY(AddEntry(L, kZhang, QStringLiteral("2023-05-07 12:00"), QStringLiteral("K05074320001"), kItemA,
                     -1, QString()));
    QVERIFY(AddEntry(L, kAdmin, QStringLiteral("2023-05-07 12:00"), QStringLiteral("K05074320000"), kItemA, 4,
                     QString()));
    QVERIFY(AddEntry(L, kAdmin, QStringLiteral("2023-05-08 08:00"), QStringLiteral("K05082880000"), QString(),
                     3, QString()));
    // Written as direct SQL because ITEM has to be NULL here, whereas the entry just above goes
    // through AddEntry with an empty item text.
    const QString insert =
        QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, ?, ?, ?, NULL, ?, ?)");
    QVERIFY(TestDb::Exec(insert, {L, kAdmin, QStringLiteral("2023-04-09 08:00"),
                                  QStringLiteral("K04092880000"), 20, QString()}));
    QVERIFY(TestDb::Exec(insert, {L, kZhang, QStringLiteral("2023-05-09 08:00"),
                                  QStringLiteral("K05092880000"), -2, QStringLiteral("进货无名")}));
    // The forms follow the open file's indexes.
    QVERIFY(RunQuery(Sql::DatabaseOpen).ok());

    // The limits are the default period of the window, so the seeded entries before 2023-05-01
    // 00:00 count towards the openings only.
    Journal::Filter f;
    f.from = QStringLiteral("2023-05-01 00:00");
    f.to = QStringLiteral("2023-05-20 23:59");
    f.itemText = item;
    f.itemMatch = match;
    f.direction = direction;
    f.remark = remark;
    f.operatorName = operatorName;
    const Journal::Query plain = Journal::BuildQuery(f, L, App().ItemWord);
    const Journal::Forms forms = Journal::BackendForms();
    // Both special forms are expected for SQLite and neither for PostgreSQL. Without these two
    // checks the comparison below could pass just because the same plain statement was run twice.
    QCOMPARE(forms.openingByItem, backend == QLatin1String("sqlite"));
    QCOMPARE(forms.rowsByItemWalk, backend == QLatin1String("sqlite"));
    const Journal::Query sent = Journal::BuildQuery(f, L, App().ItemWord, forms);
    QCOMPARE(sent.balanceMode, plain.balanceMode);

    // Reads a statement through the typed reader and turns each record into texts, so that two
    // results can be compared whole, order included.
    auto texts = [](const Journal::Statement &st) {
        TypedRows rows;
        const DbResult r = ReadTypedRows(st.sql, st.params, Journal::EntryKinds(), rows);
        QList<QStringList> out;
        // QVERIFY needs a function that returns nothing, so a failed read is only logged here and
        // yields an empty list. The caller notices it because the plain result must not be empty
        // and the other one must equal it.
        if (!r.ok()) {
            qWarning("read failed: %d %s", int(r.outcome), qPrintable(r.error));
            return out;
        }
        for (int k = 0; k < rows.count(); ++k) {
            QStringList row;
            // Numbers go through QString::number so that equal values compare equal, however each
            // statement delivers them.
            for (const TypedColumn &c : rows.columns)
                row << (c.kind() == ColumnKind::Number ? QString::number(c.number(k)) : c.text(k));
            out << row;
        }
        return out;
    };
    const QList<QStringList> expected = texts(plain.rows);
    // Each filter row is chosen to match something; two empty results would be equal and prove
    // nothing.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(texts(sent.rows), expected);

    // The sums are compared per item through of() and not as raw rows, so the order in which a
    // statement returns the items does not matter.
    Journal::OpeningSums plainSums, sentSums;
    const DbResult a = RunQuery(plain.opening.sql, plain.opening.params);
    const DbResult b = RunQuery(sent.opening.sql, sent.opening.params);
    QVERIFY(a.ok());
    QVERIFY(b.ok());
    plainSums.load(a.rows);
    sentSums.load(b.rows);
    for (const QString &i : {kItemA, kItemB, QStringLiteral("物品C"), QStringLiteral("ab2"), QString()})
        QCOMPARE(sentSums.of(i), plainSums.of(i));
    // Absolute figures guard against both forms being wrong alike. 物品A opens with 100: the marked
    // entry of 1000 before the period must not count. The entry with a NULL item opens the empty
    // name with 20. The rows for decreases, remark and operator get here too, so the opening is
    // expected to ignore those three filters.
    if (item.isEmpty()) {
        QCOMPARE(sentSums.of(kItemA), 100.0);
        QCOMPARE(sentSums.of(QString()), 20.0);
    }
}

void TestJournal::bannerAndOpeningStatement()
{
    // Works on a hand-made result, without window or database. The first row holds the column
    // names, five data rows follow, and the fourth of them has an empty id, so K5 must not appear
    // although it is in the table.
    const QVector<QStringList> table = {
        {QStringLiteral("ID"), QStringLiteral("USR"), QStringLiteral("TM"), QStringLiteral("ITEM"),
         QStringLiteral("SL"), QStringLiteral("BZ")},
        {QStringLiteral("K1"), kAdmin, QStringLiteral("2023-05-01 00:00"), kItemA, QStringLiteral("1"),
         QString()},
        {QStringLiteral("K2"), kAdmin, QStringLiteral("2023-05-02 00:00"), kItemA, QStringLiteral("2"),
         QString()},
        {QStringLiteral("K3"), kAdmin, QStringLiteral("2023-05-03 00:00"), kItemB, QStringLiteral("-4"),
         QString()},
        // An empty id ends the rows.
        {QString(), kAdmin, QStringLiteral("2023-05-04 00:00"), kItemB, QStringLiteral("8"), QString()},
        {QStringLiteral("K5"), kAdmin, QStringLiteral("2023-05-05 00:00"), kItemB, QStringLiteral("16"),
         QString()},
        {}};
    Journal::OpeningSums sums;
    // Only 物品B has an opening, 10. 物品A is missing from the sums and has to start from 0.
    sums.load({{kItemB, QStringLiteral("10")}});
    int asked = 0;
    // The openings are handed over as a callback, so that they are fetched only when a balance is
    // really needed. The counter shows how often that happens.
    auto openings = [&]() -> const Journal::OpeningSums & {
        ++asked;
        return sums;
    };
    QStringList captions, lines, ids;
    // A caption is a callable that builds its text when called, so calling it here is what
    // produces the texts to compare.
    auto progress = [&](const Journal::Caption &c) { captions << c(); };
    Journal::ComposeLines(table, 5, true, openings, progress, lines, ids);
    // One fetch covers both items, and the captions announce each item once, not each row.
    QCOMPARE(asked, 1);
    QCOMPARE(captions,
             (QStringList{QStringLiteral("正在统计【物品A】……"), QStringLiteral("正在统计【物品B】……")}));
    // A rule follows the heading and each entry, so empty ids alternate with K1, K2 and K3. The
    // last empty id belongs to the totals line.
    QCOMPARE(ids, (QStringList{QString(), QStringLiteral("K1"), QString(), QStringLiteral("K2"), QString(),
                               QStringLiteral("K3"), QString(), QString()}));
    // The increases are 1 + 2 = 3 and the decrease is 4. The balance total adds up the last
    // balance of each item: 0 + 1 + 2 = 3 for 物品A and 10 - 4 = 6 for 物品B, 9 together.
    QCOMPARE(lines.last(), JournalTotalsLine(3, 4, 3.0 + 6.0));

    // The outputs are cleared by hand so that the second call can be checked on its own.
    captions.clear();
    lines.clear();
    ids.clear();
    asked = 0;
    Journal::ComposeLines(table, 5, false, openings, progress, lines, ids);
    // Without the balance column the openings must not be fetched at all, as each fetch costs a
    // statement on the server. The captions then count rows, and the totals line gets no balance.
    QCOMPARE(asked, 0);
    QCOMPARE(captions, (QStringList{QStringLiteral("正在读入第 1 行……"), QStringLiteral("正在读入第 2 行……"),
                                    QStringLiteral("正在读入第 3 行……")}));
    QCOMPARE(lines.last(), JournalTotalsLine(3, 4, std::nullopt));
}

void TestJournal::query_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("match");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("ids");
    // Running balance after each listed entry; empty without the balance column.
    QTest::addColumn<QList<double>>("balances");

    const QString from = QStringLiteral("2023-05-01 00:00");
    const QString to = QStringLiteral("2023-05-20 23:59");
    const QString all = QStringLiteral("全部物品");
    // The short names make the expected lists readable: x2 is the entry of ab2, y1 that of xab1,
    // a1 to a3 are those of 物品A by time, and b1 is that of 物品B.
    const QString x2 = QStringLiteral("K05042880000"), y1 = QStringLiteral("K05022880000"),
                  a1 = QStringLiteral("K05010000001"), a2 = QStringLiteral("K05033270000"),
                  a3 = QStringLiteral("K05208634000"), b1 = QStringLiteral("K05103600000");
    for (const QString &backend : TestDb::Backends()) {
        // The lambda returns an address because a plain auto return type would drop the reference
        // from newRow, and QTestData cannot be copied. Hence the star in front of each call.
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name)));
        };
        *row("all items, by item, with balances")
            << backend << all << 0 << 0 << QString() << 0 << 0 << from << to
            << QStringList{x2, y1, a1, a2, a3, b1} << QList<double>{7, 4, 110, 107, 107, -7};
        *row("empty item text") << backend << QString() << 0 << 0 << QString() << 0 << 0 << from << to
                                << QStringList{x2, y1, a1, a2, a3, b1}
                                << QList<double>{7, 4, 110, 107, 107, -7};
        *row("one item") << backend << kItemA << 0 << 0 << QString() << 0 << 0 << from << to
                         << QStringList{a1, a2, a3} << QList<double>{110, 107, 107};
        *row("items containing ab, each from its own opening")
            << backend << QStringLiteral("ab") << 1 << 0 << QString() << 0 << 0 << from << to
            << QStringList{x2, y1} << QList<double>{7, 4};
        *row("increases, zero included") << backend << all << 0 << 1 << QString() << 0 << 0 << from << to
                                         << QStringList{x2, y1, a1, a3} << QList<double>{};
        *row("decreases") << backend << all << 0 << 2 << QString() << 0 << 0 << from << to
                          << QStringList{a2, b1} << QList<double>{};
        *row("remark") << backend << all << 0 << 0 << QStringLiteral("进货") << 0 << 0 << from << to
                       << QStringList{x2, a1} << QList<double>{};
        *row("one operator") << backend << all << 0 << 0 << QString() << 2 << 0 << from << to
                             << QStringList{y1, a1, a2} << QList<double>{};
        *row("by time") << backend << all << 0 << 0 << QString() << 0 << 1 << from << to
                        << QStringList{a1, y1, a2, x2, b1, a3} << QList<double>{};
        *row("by value") << backend << all << 0 << 0 << QString() << 0 << 2 << from << to
                         << QStringList{a1, y1, x2, a3, a2, b1} << QList<double>{};
        *row("start and end on the entry's minute")
            << backend << all << 0 << 0 << QString() << 0 << 0 << QStringLiteral("2023-05-03 09:05")
            << QStringLiteral("2023-05-03 09:05") << QStringList{a2} << QList<double>{107};
    }
}

void TestJournal::query()
{
    QFETCH(QString, backend);
    QFETCH(QString, item);
    QFETCH(int, match);
    QFETCH(int, direction);
    QFETCH(QString, remark);
    QFETCH(int, op);
    QFETCH(int, order);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, ids);
    QFETCH(QList<double>, balances);

    OpenLedger(kItems);
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    // Created after seeding and before the window, so that whatever loading or querying may say
    // ends up in the script.
    Ui::Script script;
    MxLst &w = form<MxLst>();
    // The window has to be loaded before the filters are set, since loading fills the boxes and
    // selects the defaults.
    w.ensureLoaded();
    SetPeriod(w, QStringLiteral("Cmb"), from);
    SetPeriod(w, QStringLiteral("Cmb2"), to);
    // The item is given as text, not as an index, because a part of a name such as ab is not an
    // entry of the box.
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(item);
    Combo(w, QStringLiteral("CmbGX1"))->setCurrentIndex(match);
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(direction);
    Find<QLineEdit>(w, QStringLiteral("TxtBZ"))->setText(remark);
    // Index 0 is the blank entry and means every operator; index 2, which the operator row uses,
    // is kZhang.
    Combo(w, QStringLiteral("CmbUsr"))->setCurrentIndex(op);
    Combo(w, QStringLiteral("CmbSort"))->setCurrentIndex(order);
    QTest::mouseClick(Button(w, 0), Qt::LeftButton);

    // No message may appear on success. The texts are joined into the failure output so that a
    // server error can be read there.
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.takeTexts().join(QLatin1Char('|'))));
    QCOMPARE(ListedIds(w), ids);
    // The data row decides the mode: an empty list of balances says that the column must be gone.
    // The filters that leave out part of an item's entries, and the orders other than by item, are
    // the cases without it, because a running balance needs the item's entries complete and in
    // sequence.
    const bool balanceMode = !balances.isEmpty();
    QCOMPARE(w.balanceMode(), balanceMode);
    // One statement for the rows and, with the balance column, one for all openings.
    QCOMPARE(w.lastQueryStatements(), balanceMode ? 2 : 1);

    // The whole grid: header, separator, (entry, separator) per entry, totals, closing lines.
    const GridLayout layout = balanceMode ? GridLayout::JournalBalance : GridLayout::Journal;
    const QString rule = GridRuleLine(layout, GridRuleKind::Separator);
    // The expected grid is rebuilt from the seeded values with the shared line functions, so this
    // checks which lines appear, in what order and with which figures. The spacing inside a line
    // is left to those functions.
    QStringList expected = GridHeaderLines(layout, QStringLiteral("物品"), QStringLiteral("存量"));
    expected << rule;
    QStringList expectedIds = {QString(), QString(), QString()};
    double inc = 0, dec = 0;
    // Each entry overwrites the value of its item, so what remains at the end is the closing
    // balance per item.
    QMap<QString, double> lastBalance;
    for (int k = 0; k < ids.size(); ++k) {
        const Row *r = RowOf(ids.at(k));
        QVERIFY(r);
        const std::optional<double> bal = balanceMode ? std::optional<double>(balances.at(k)) : std::nullopt;
        expected << JournalDataLine(r->usr, r->tm, r->item, r->sl, bal, r->bz) << rule;
        expectedIds << r->id << QString();
        (r->sl < 0 ? dec : inc) += std::abs(r->sl);
        if (balanceMode)
            lastBalance[r->item] = balances.at(k);
    }
    // For all items the increases are 1 + 4 + 10 + 0 = 15, the decreases 3 + 7 = 10, and the
    // closing balances 7 + 4 + 107 - 7 = 111. Adding up every line's balance instead would count
    // 物品A three times.
    double sum = 0;
    for (double b : lastBalance)
        sum += b;
    expected << JournalTotalsLine(inc, dec, balanceMode ? std::optional<double>(sum) : std::nullopt);
    expected << GridClosingLineTexts(layout);
    // One id for the totals line and three for the closing lines. The lists of lines and ids must
    // be equally long, since the row commands look up an id by line number.
    expectedIds << QString() << QString() << QString() << QString();
    QCOMPARE(w.list()->lines(), expected);
    QCOMPARE(w.list()->ids(), expectedIds);

    // A query with results switches on the commands that need rows, and the window must have given
    // up its busy state completely: enabled, wait button hidden, no busy flag.
    for (int i : {0, 1, 4, 5, 6})
        QVERIFY(Button(w, i)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(Find<QPushButton>(w, QStringLiteral("CmdWait"))->isHidden());
    QVERIFY(!Ui::IsBusy());
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::emptyResults_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("item");
    // One row reverses the limits and leaves the item as it is. The other picks 物品C, which has an
    // opening of 50 but no entry in the period: an opening alone must not produce a line.
    for (const QString &backend : TestDb::Backends()) {
        QTest::newRow(qPrintable(backend + QStringLiteral(" start after end")))
            << backend << QStringLiteral("2023-05-20 00:00") << QStringLiteral("2023-05-01 00:00")
            << QString();
        QTest::newRow(qPrintable(backend + QStringLiteral(" item with entries only before the period")))
            << backend << QStringLiteral("2023-05-01 00:00") << QStringLiteral("2023-05-20 23:59")
            << QStringLiteral("物品C");
    }
}

void TestJournal::emptyResults()
{
    QFETCH(QString, backend);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, item);
    OpenLedger(kItems);
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    // A query with rows first, so that the empty one must disable the commands again.
    w.QueryAll();
    QVERIFY(Button(w, 4)->isEnabled());
    SetPeriod(w, QStringLiteral("Cmb"), from);
    SetPeriod(w, QStringLiteral("Cmb2"), to);
    if (!item.isEmpty())
        Combo(w, QStringLiteral("CmbItm"))->setCurrentText(item);
    QTest::mouseClick(Button(w, 0), Qt::LeftButton);
    // takeTexts empties the record of messages, so the size checked next shows that exactly one
    // message came up.
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("没有符合条件的数据！")});
    QCOMPARE(script.messages.size(), 0);
    // The old entries have to go as well: what remains is the heading and the closing lines,
    // without rules or totals, in the layout with balances that these filters call for.
    QStringList expected =
        GridHeaderLines(GridLayout::JournalBalance, QStringLiteral("物品"), QStringLiteral("存量"));
    expected << GridClosingLineTexts(GridLayout::JournalBalance);
    QCOMPARE(w.list()->lines(), expected);
    QVERIFY(!w.list()->hasIds());
    QVERIFY(Button(w, 0)->isEnabled());
    QVERIFY(Button(w, 3)->isEnabled());
    for (int i : {1, 4, 5, 6})
        QVERIFY(!Button(w, i)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(!Ui::IsBusy());
}

void TestJournal::failedQueryKeepsTheList()
{
    QFETCH(QString, backend);
    OpenLedger(kItems);
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    w.QueryAll();
    // Copies taken before the failure, so that the comparison afterwards is against the list as it
    // was shown and not against whatever the window holds then.
    const QStringList lines = w.list()->lines();
    const QStringList ids = w.list()->ids();
    w.list()->selectLine(LineOf(w, QStringLiteral("K05033270000")));

    // Ordered by time the list would lose its balance column: a failed query
    // must not leave that half done either.
    TestDb::BreakServer();
    Combo(w, QStringLiteral("CmbSort"))->setCurrentIndex(1);
    QTest::mouseClick(Button(w, 0), Qt::LeftButton);
    // The title has to be read first, because takeTexts on the next line removes the recorded
    // message.
    QCOMPARE(script.messages.value(0).title, QStringLiteral("提示"));
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QCOMPARE(w.list()->lines(), lines);
    QCOMPARE(w.list()->ids(), ids);
    // The selection is part of what must survive. Had the list been cleared and filled again, the
    // texts would match but the selected line would be lost.
    QCOMPARE(w.list()->selectedLine(), LineOf(w, QStringLiteral("K05033270000")));
    // The sort box already says by time while the list still shows balances. The mode describes
    // the list on screen, and it may only change together with the lines.
    QVERIFY(w.balanceMode());
    for (int i : {0, 1, 3, 4, 5, 6})
        QVERIFY(Button(w, i)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(!Ui::IsBusy());
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::loadDefaultsAndDrillDownBeforeShowing()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    // A query before the window was ever loaded or shown loads it first.
    form<MxLst>().QueryAll();
    QCOMPARE(ListedIds(form<MxLst>()).size(), 6);
    // The reset makes form<MxLst>() start from an unloaded window again, while the seeded database
    // stays in use: the next query finds its entry without another Seed.
    TestEnv::ResetState();
    OpenLedger(kItems);
    // A drill-down loads the window, sets the item and queries before showing it.
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemB);
    w.QueryAll();
    // Setting the item after loading and querying straight away must be enough; the window is not
    // shown in between.
    QCOMPARE(ListedIds(w), QStringList{QStringLiteral("K05103600000")});
    QVERIFY(w.isLoaded());
    QCOMPARE(w.objectName(), QStringLiteral("MxLst"));
    QCOMPARE(w.windowTitle(), QStringLiteral("流水明细账"));

    TestEnv::ResetState();
    OpenLedger(kItems);
    MxLst &v = form<MxLst>();
    v.ensureLoaded();
    QCOMPARE(Find<QLabel>(v, QStringLiteral("Lab1"))->text(), QStringLiteral("物品："));
    QComboBox *itm = Combo(v, QStringLiteral("CmbItm"));
    QStringList entries;
    for (int i = 0; i < itm->count(); ++i)
        entries << itm->itemText(i);
    // The all-items entry and a blank one stand in front of the ledger's items, and both mean no
    // item filter, as the two matching rows in query_data show.
    QCOMPARE(entries, (QStringList{QStringLiteral("全部物品"), QString()} + kItems));
    QCOMPARE(itm->currentIndex(), 0);
    QComboBox *usr = Combo(v, QStringLiteral("CmbUsr"));
    QCOMPARE(usr->count(), 3);
    QCOMPARE(usr->itemText(0), QString());
    QCOMPARE(usr->itemText(2), QStringLiteral("张三"));
    QCOMPARE(Combo(v, QStringLiteral("CmbSort"))->itemText(0), QStringLiteral("物品"));
    QCOMPARE((Combo(v, QStringLiteral("Cmb"), 0)->count()), 31);
    QCOMPARE((Combo(v, QStringLiteral("Cmb"), 0)->itemText(0)), QStringLiteral("2013"));
    auto period = [&](const QString &g) {
        QStringList p;
        for (int i = 0; i < 5; ++i)
            p << Combo(v, g, i)->currentText();
        return p.join(QLatin1Char(' '));
    };
    // The defaults run from the first minute of the month to the last minute of the day in the
    // test environment, and the seeded entries are placed around exactly these limits.
    QCOMPARE(period(QStringLiteral("Cmb")), QStringLiteral("2023 05 01 00 00"));
    QCOMPARE(period(QStringLiteral("Cmb2")), QStringLiteral("2023 05 20 23 59"));
    for (int i : {1, 4, 5, 6})
        QVERIFY(!Button(v, i)->isEnabled());
    QVERIFY(Button(v, 3)->isEnabled());
    // An unqueried grid has five lines: two for the heading and three closing ones.
    QCOMPARE(v.list()->count(), 5);
    QCOMPARE(v.list()->rememberedLine(), -1);
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::dayClamping_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("shown");
    QTest::newRow("February in a leap year") << "Cmb"
                                             << "2024"
                                             << "02"
                                             << "31"
                                             << "29";
    QTest::newRow("February otherwise") << "Cmb2"
                                        << "2023"
                                        << "02"
                                        << "31"
                                        << "28";
    QTest::newRow("February 29th otherwise") << "Cmb"
                                             << "2023"
                                             << "02"
                                             << "29"
                                             << "28";
    QTest::newRow("April") << "Cmb2"
                           << "2024"
                           << "04"
                           << "31"
                           << "30";
    QTest::newRow("2100 counts as a leap year") << "Cmb"
                                                << "2032"
                                                << "02"
                                                << "30"
                                                << "29";
    QTest::newRow("May keeps the 31st") << "Cmb2"
                                        << "2023"
                                        << "05"
                                        << "31"
                                        << "31";
}

void TestJournal::dayClamping()
{
    QFETCH(QString, group);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    QFETCH(QString, shown);
    OpenLedger(kItems);
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Choose(Combo(w, group, 0), year);
    // January has 31 days, so any day of the table can be chosen there first. Changing to the
    // month under test afterwards is what has to cut it down: 2023, 01, 31 and then 02 must show
    // 28.
    Choose(Combo(w, group, 1), QStringLiteral("01"));
    Choose(Combo(w, group, 2), day);
    Choose(Combo(w, group, 1), month);
    QCOMPARE((Combo(w, group, 2)->currentText()), shown);
    // Selecting the day afterwards is clamped as well.
    Choose(Combo(w, group, 2), day);
    QCOMPARE((Combo(w, group, 2)->currentText()), shown);
}

void TestJournal::rowCommandsRefuseOtherLines()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.QueryAll();
    const int n = w.list()->count();
    const QList<int> others = {1, 2, n - 4 /* totals */, n - 2};
    for (int i : others) {
        w.list()->clearSelection();
        // The grid can move a selection off such a line, so the remembered line is set to the same
        // one first, and the comparison below makes sure the selection really rests there before
        // the buttons are tried.
        w.list()->setRememberedLine(i);
        w.list()->selectLine(i);
        QCOMPARE(w.list()->selectedLine(), i);
        // Both buttons are enabled because the query returned rows, so the refusal has to come
        // from the empty id of the selected line.
        QTest::mouseClick(Button(w, 4), Qt::LeftButton);
        QTest::mouseClick(Button(w, 5), Qt::LeftButton);
        QCOMPARE(script.takeTexts(), (QStringList{QStringLiteral("请首先选择您要修改的记录行！"),
                                                  QStringLiteral("请首先选择您要删除的记录行！")}));
        // A double click on such a line does nothing at all.
        const QRect r = w.list()->visualRect(w.list()->model()->index(i, 0));
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(script.messages.size(), 0);
        QVERIFY(script.modals.isEmpty());
    }
    // Nothing may have been deleted on the way: six entries are still listed and all ten of the
    // ledger are still stored.
    QCOMPARE(ListedIds(w).size(), 6);
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = ?"), {kLedger}).size(), 10);
    QVERIFY(script.unexpected.isEmpty());
}

// The first click of a double click on a rule line moves the selection to a
// neighbouring entry; the double click itself must not open that entry.
void TestJournal::doubleClickOnARuleLineOpensNothing()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.QueryAll();
    w.show();
    // The positions of the lines on screen are valid only once the window has been laid out and
    // exposed; earlier clicks could land elsewhere.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    GridList *lst = w.list();
    int moved = 0;
    for (int i = 0; i < lst->count(); ++i) {
        if (!lst->id(i).isEmpty())
            continue;
        // Each round starts without a selection and without a remembered line, so the outcome does
        // not depend on the line clicked before.
        lst->clearSelection();
        lst->setRememberedLine(-1);
        const QRect r = lst->visualRect(lst->model()->index(i, 0));
        // Lines scrolled out of view cannot be clicked, so they are left out.
        if (!lst->viewport()->rect().contains(r.center()))
            continue;
        QTest::mouseClick(lst->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(lst->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        // Counts the cases in which the click on an empty line ended on an entry. Only these test
        // anything, and the check after the loop demands at least one.
        if (lst->selectedLine() != i && !lst->id(lst->selectedLine()).isEmpty())
            ++moved;
        QVERIFY2(script.modals.isEmpty(), qPrintable(lst->line(i)));
    }
    QVERIFY(moved > 0);
    // A double click on an entry line still opens it.
    const int entry = lst->ids().indexOf(ListedIds(w).first());
    // The handler for the edit window is registered only now. Rejecting the dialog at once lets
    // the double click return, since a modal dialog blocks until it is closed.
    script.modal(QStringLiteral("MxEd"), [](QDialog &d) { d.reject(); });
    const QRect r = lst->visualRect(lst->model()->index(entry, 0));
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(lst->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(script.modals.size(), 1);
    w.close();
}

void TestJournal::permissionsGuardCommands()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.QueryAll();
    // An entry is selected first, so that edit and delete are refused for the missing right and
    // not for the lack of a row.
    w.list()->selectLine(LineOf(w, QStringLiteral("K05010000001")));
    // Positions 8 and 10 to 13 denied, everything else granted.
    App().Permissions = QStringLiteral("1111111010000111");
    for (int i : {1, 3, 4, 5, 6})
        QTest::mouseClick(Button(w, i), Qt::LeftButton);
    // Five buttons give five refusals, one each. The checks below show that no file dialog, edit
    // window or password prompt was opened before the right was tested.
    QCOMPARE(script.takeTexts(), QStringList(5, QStringLiteral("对不起，您无此权限！")));
    QVERIFY(script.dialogs.isEmpty());
    QVERIFY(script.modals.isEmpty());
    QVERIFY(script.prompts.isEmpty());
    QVERIFY(Live(QStringLiteral("K05010000001")));
}

void TestJournal::singleDelete()
{
    OpenLedger(kItems);
    QVERIFY(TestDb::UseBackend(QStringLiteral("sqlite")));
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemA);
    w.QueryAll();
    const QString a1 = QStringLiteral("K05010000001");
    w.list()->selectLine(LineOf(w, a1));

    // The refusal comes first, on the same selected line. Its message is not taken from the
    // script, so the second question is found at index 1 later.
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Button(w, 5), Qt::LeftButton);
    QVERIFY(Live(a1));

    script.answer(Ui::Answer::Yes);
    QTest::mouseClick(Button(w, 5), Qt::LeftButton);
    // Two questions and nothing else: a successful single deletion adds no message of its own.
    QCOMPARE(script.messages.size(), 2);
    const Ui::Message &ask = script.messages.at(1);
    QCOMPARE(ask.text, QStringLiteral("真的要删除这条记录吗？"));
    QCOMPARE(ask.buttons, Ui::Buttons::YesNo);
    QCOMPARE(ask.icon, Ui::Icon::Question);
    // The second button, No, is the default, so pressing Enter by reflex does not delete.
    QVERIFY(ask.secondDefault);
    QCOMPARE(ask.title, QString());
    // The row is still there, but its ZBID is now operator, ledger and time joined by #. The
    // expected time is a constant, so the clock of the test environment must stand still.
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {a1}),
             QList<QStringList>{{QStringLiteral("管理员#13800000000#2023-05-20 10:30")}});
    // Re-queried with the same filters: the later balances lost the deleted 10.
    QCOMPARE(ListedIds(w), (QStringList{QStringLiteral("K05033270000"), QStringLiteral("K05208634000")}));
    QCOMPARE(w.list()->line(3), JournalDataLine(kZhang, QStringLiteral("2023-05-03 09:05"), kItemA, -3, 97.0,
                                                QStringLiteral("出库   两箱  ")));
    QVERIFY(Button(w, 5)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::bulkDelete_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");  // stored; "" for none
    QTest::addColumn<QString>("typed");     // prompt answer, or "ok"/"cancel" for the OK/Cancel box
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<QString>("message");  // last message shown
    for (const QString &backend : TestDb::Backends()) {
        // The row name must outlive the row's whole << chain.
        auto name = [&](const char *n) { return (backend + QLatin1Char(' ') + QLatin1String(n)).toUtf8(); };
        QTest::newRow(name("right password").constData()) << backend << "Secret1"
                                                          << "Secret1" << true << "批量删除完成！";
        // The two passwords differ only in the case of the first letter, so this row also demands
        // that the comparison respects case.
        QTest::newRow(name("wrong password").constData())
            << backend << "Secret1"
            << "secret1" << false << "密码输入错误，删除操作取消！";
        // An empty answer stands for the cancelled prompt and must end the deletion without any
        // message.
        QTest::newRow(name("prompt cancelled").constData()) << backend << "Secret1"
                                                            << "" << false << "";
        QTest::newRow(name("no password, OK").constData()) << backend << ""
                                                           << "ok" << true << "批量删除完成！";
        QTest::newRow(name("no password, Cancel").constData()) << backend << ""
                                                               << "cancel" << false << "";
    }
}

void TestJournal::bulkDelete()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, deletes);
    QFETCH(QString, message);
    OpenLedger(kItems);
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    // The operator is stored before the window is used, because the bulk deletion reads the
    // password from the database to choose between a prompt and a plain OK/Cancel box.
    QVERIFY(TestDb::Exec(Sql::OperatorInsert, {kLedger, kAdmin, HashPassword(password), QString()}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    // Only what the last query listed goes: the increases of 物品A.
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemA);
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(1);
    w.QueryAll();
    // The increases in the period are the 10 of the first minute and the 0 of the last. The -3
    // between them is not listed and so must stay alive.
    const QStringList listed = {QStringLiteral("K05010000001"), QStringLiteral("K05208634000")};
    QCOMPARE(ListedIds(w), listed);

    if (typed == QLatin1String("ok") || typed == QLatin1String("cancel"))
        script.answer(typed == QLatin1String("ok") ? Ui::Answer::Ok : Ui::Answer::Cancel);
    else
        script.type(typed);
    // One click runs the whole exchange, because the script answers the box or the prompt from
    // inside it. The answer therefore has to be queued before.
    QTest::mouseClick(Button(w, 6), Qt::LeftButton);

    const QString warning = QStringLiteral(
        "    数据删除后将不可恢复！\r\r    您真的要删除表格中的所有历史记录吗？\r\r    "
        "如果想放弃删除，请点击【取消】按钮；\r\r");
    if (password.isEmpty()) {
        QVERIFY(script.prompts.isEmpty());
        const Ui::Message &m = script.messages.at(0);
        QCOMPARE(m.text, warning + QStringLiteral("    如果确认要继续进行删除操作，请点击【确定】按钮。"));
        QCOMPARE(m.buttons, Ui::Buttons::OkCancel);
        QCOMPARE(m.icon, Ui::Icon::Exclamation);
        QCOMPARE(m.title, QStringLiteral("警告"));
        QVERIFY(m.secondDefault);
        // Removes the warning just checked, so that in both branches only the closing message is
        // left for the comparison below.
        script.messages.removeFirst();
    } else {
        QCOMPARE(script.prompts.size(), 1);
        QCOMPARE(script.prompts.at(0).title, QStringLiteral("警告"));
        QCOMPARE(
            script.prompts.at(0).prompt,
            warning + QStringLiteral(
                          "    如果确实要删除表格中所有数据，请输入您的操作员密码，再点击【确定】按钮。"));
        QVERIFY(script.prompts.at(0).masked);
        QCOMPARE(script.prompts.at(0).defaultText, QString());
    }
    QCOMPARE(script.takeTexts(), message.isEmpty() ? QStringList() : QStringList{message});

    for (const Row &r : Entries()) {
        // The entries that were marked from the start or belong to another ledger are never live
        // under kLedger, so they are left out.
        if (r.zbid != kLedger)
            continue;
        // Live is expected for everything except listed entries after a confirmed deletion. The -3
        // of 物品A and the entries outside the period show that the deletion follows the list and
        // not the item.
        QCOMPARE(Live(r.id), !(deletes && listed.contains(r.id)));
    }
    if (deletes) {
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT DISTINCT ZBID FROM Zhang WHERE ID IN (?, ?)"),
                              {listed.at(0), listed.at(1)}),
                 QList<QStringList>{{QStringLiteral("管理员#13800000000#2023-05-20 10:30")}});
        // The list is emptied without a new query and without the message for empty results. Five
        // lines are the heading and the closing lines.
        QCOMPARE(w.list()->count(), 5);
        for (int i : {1, 4, 5, 6})
            QVERIFY(!Button(w, i)->isEnabled());
        QVERIFY(w.isEnabled());
        QVERIFY(Find<QPushButton>(w, QStringLiteral("CmdWait"))->isHidden());
    } else {
        QCOMPARE(ListedIds(w), listed);
    }
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::bulkDeleteStopsAtARefusedMark()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    // An empty password leads to the OK/Cancel box, so one scripted answer is enough.
    QVERIFY(TestDb::Exec(Sql::OperatorInsert, {kLedger, kAdmin, QString(), QString()}));
    // The trigger refuses the second listed entry only, so the first one could be marked. It must
    // still be live at the end, which holds only if the marks are applied together or not at all.
    QVERIFY(TestDb::Exec(
        QStringLiteral("CREATE TRIGGER no_mark BEFORE UPDATE ON Zhang WHEN OLD.ID = 'K05208634000' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemA);
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(1);
    w.QueryAll();
    QCOMPARE(ListedIds(w), (QStringList{QStringLiteral("K05010000001"), QStringLiteral("K05208634000")}));
    script.answer(Ui::Answer::Ok);
    QTest::mouseClick(Button(w, 6), Qt::LeftButton);
    script.messages.removeFirst();  // the warning
    // A refused mark is no success, and none of the others is applied: the
    // list still shows them all.
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QVERIFY(Live(QStringLiteral("K05010000001")));
    QVERIFY(Live(QStringLiteral("K05208634000")));
    QCOMPARE(ListedIds(w), (QStringList{QStringLiteral("K05010000001"), QStringLiteral("K05208634000")}));
    QVERIFY(script.unexpected.isEmpty());
}

// The network holds every packet once the deletion is confirmed: the one
// call of the marks hits its deadline and says so, instead of waiting once
// per listed entry.
void TestJournal::bulkDeleteStopsAtAStall()
{
    OpenLedger(kItems);
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    Seed();
    QVERIFY(TestDb::Exec(Sql::OperatorInsert, {kLedger, kAdmin, QString(), QString()}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    w.QueryAll();
    const QStringList listed = ListedIds(w);
    // With more than three entries, a deadline spent on each entry would be clearly longer than
    // one spent on the whole call.
    QVERIFY(listed.size() > 3);
    RoutedProxy relay;
    // Cuts the deadline of a call to 1500 ms, so that the stall is over quickly.
    const ShortDeadline deadline(1500);
    script.answer(Ui::Answer::Ok);
    // Stalls the network from inside the warning box. The reads needed to get that far have gone
    // through by then, and whatever follows the answer meets the dead connection.
    script.onMessage = [&](const Ui::Message &m) {
        if (m.title == QStringLiteral("警告"))
            relay.proxy.stall();
    };
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(Button(w, 6), Qt::LeftButton);
    const qint64 took = t.elapsed();
    // The network has to work again before the Live checks below, which read from the same server.
    relay.proxy.heal();
    qInfo("bulk delete under a stall gave up after %lld ms", took);
    QVERIFY2(took < 35000, qPrintable(QString::number(took)));
    script.messages.removeFirst();  // the warning
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    // At most the mark held in the network reached the server afterwards.
    int live = 0;
    for (const QString &id : listed)
        live += Live(id) ? 1 : 0;
    // A packet caught in the stall may still be delivered after healing, so one entry fewer is
    // accepted, but no more than that.
    QVERIFY2(live >= listed.size() - 1, qPrintable(QString::number(live)));
    QVERIFY(w.isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

// A long read lets events through to paint its progress; neither the idle
// close, nor a second call, nor the user's clicks may reach its connection.
void TestJournal::slowReadIsNeverInterrupted()
{
    OpenLedger(kItems);
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    const int entries = 20000;
    // generate_series builds the rows on the server in one statement. lpad fills the number up to
    // 11 digits, so row 1 gets the id K00000000001, which has the length of the other ids.
    QVERIFY(
        TestDb::Exec(u"INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                     u"SELECT ?, '管理员', '2023-05-10 08:00', 'K' || lpad(g::text, 11, '0'), ?, 1, '进货' "
                     u"FROM generate_series(1, ?) g"_qs,
                     {kLedger, kItemA, entries}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    SetPeriod(w, u"Cmb"_qs, u"2023-05-01 00:00"_qs);
    SetPeriod(w, u"Cmb2"_qs, u"2023-05-20 23:59"_qs);
    // A first read at full speed gives the count that the slowed one has to match.
    w.QueryAll();
    const qsizetype listed = ListedIds(w).size();
    QCOMPARE(listed, qsizetype(entries));

    RoutedProxy relay;
    // The shortest idle close the settings allow.
    App().Db.idleCloseMs = 1000;
    // Opens the connection through the proxy before the connections are counted. Any further
    // connection would show that the read's own was lost and replaced.
    QCOMPARE(RunQuery(u"SELECT 1"_qs).value(), u"1"_qs);
    const int connections = relay.proxy.connectionsSeen();
    relay.proxy.slowReplies(15);
    DbResult nested;
    // Starts as Ok on purpose: if the timer's code never ran, the later comparison with NotSent
    // would fail instead of passing unnoticed.
    nested.outcome = DbOutcome::Ok;
    int queriesClicked = 0;
    // Counts clicks that reach the button. A click during the read has to be swallowed, not queued
    // and delivered later.
    connect(Button(w, 0), &QPushButton::clicked, this, [&] { ++queriesClicked; });
    // Inside the read, once it is well under way: the idle close falls due,
    // an event handler starts a call of its own, the user clicks the query
    // button again.
    QTimer::singleShot(1500, this, [&] {
        QVERIFY(CallRunning());
        // Makes the idle timer due at once, and the short wait that follows runs the event loop so
        // that it really fires while the read is going on.
        App().DbIdleTimer->start(0);
        QTest::qWait(20);
        nested = RunQuery(u"SELECT 2"_qs);
        QTest::mouseClick(Button(w, 0), Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    w.QueryAll();
    const qint64 took = t.elapsed();
    relay.proxy.heal();
    qInfo("the slowed read took %lld ms", took);
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.takeTexts().join(u'|')));
    QCOMPARE(ListedIds(w).size(), listed);
    // The nested call must be turned away without touching the connection. Sending it in the
    // middle of a reply would mix up the two answers.
    QCOMPARE(nested.outcome, DbOutcome::NotSent);
    QCOMPARE(nested.value(), QString());
    QCOMPARE(queriesClicked, 0);
    // The disturbances start 1500 ms into the read, so a read shorter than that would have tested
    // nothing; 3000 ms leaves a margin.
    QVERIFY2(took > 3000, "the read was not slow enough to be interrupted");
    QVERIFY2(took < 120000, qPrintable(QString::number(took)));
    // The same connection carried the read and is still there.
    QCOMPARE(relay.proxy.connectionsSeen(), connections);
    // A call after the read has to succeed on the same connection, so it was left in a usable
    // state as well as open.
    QCOMPARE(RunQuery(u"SELECT 3"_qs).value(), u"3"_qs);
    QCOMPARE(relay.proxy.connectionsSeen(), connections);
    QVERIFY(!CallRunning());
    // Input reaches the window again.
    QTest::mouseClick(Button(w, 0), Qt::LeftButton);
    QCOMPARE(queriesClicked, 1);
    QVERIFY(script.unexpected.isEmpty());
}

// The network stalls in the middle of a long read, after its first rows are
// listed: the wait window comes after 2 s, 取消 ends the read at once, the
// window says so and lists what it listed before; the next query works.
void TestJournal::readEndedByTheUser()
{
    OpenLedger(kItems);
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    const int entries = 20000;
    QVERIFY(
        TestDb::Exec(u"INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                     u"SELECT ?, '管理员', '2023-05-10 08:00', 'K' || lpad(g::text, 11, '0'), ?, 1, '进货' "
                     u"FROM generate_series(1, ?) g"_qs,
                     {kLedger, kItemA, entries}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    SetPeriod(w, u"Cmb"_qs, u"2023-05-01 00:00"_qs);
    SetPeriod(w, u"Cmb2"_qs, u"2023-05-20 23:59"_qs);
    // The first list holds the increases only, which is all 20000 entries but without the balance
    // column. The interrupted query then asks for both directions, so the window has to return
    // from a half-filled list of another kind.
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(1);
    w.QueryAll();
    const QStringList before = ListedIds(w);
    QCOMPARE(before.size(), entries);
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(0);

    RoutedProxy relay;
    relay.proxy.slowReplies(15);
    QElapsedTimer clock;
    // Atomic because the staller thread and the main thread both use them. -1 means that the stall
    // never came.
    std::atomic<qint64> stalledAt{-1};
    std::atomic<bool> over{false};
    qint64 cancelledAt = -1;
    qsizetype listedDuring = 0;
    // The stall comes once a good part of the answer has passed, whatever
    // the pace of the events.
    const qint64 passed = relay.proxy.bytesToClients();
    std::thread staller([&] {
        // Waits in a thread of its own, since the main thread is inside QueryAll all the while.
        // The clock is started after the thread, but it is read only once 200 KB of the answer
        // have passed, and by then it is running.
        while (!over && relay.proxy.bytesToClients() - passed < 200 * 1024)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (over)
            return;
        relay.proxy.stall();
        stalledAt = clock.elapsed();
    });
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        // Acts only while a call is running and presses cancel once. Ticks after that leave the
        // recorded times alone.
        if (!CallRunning() || cancelledAt >= 0)
            return;
        // Keeps the largest number of entries seen during the read. It shows that rows are listed
        // while the rest is still on its way.
        listedDuring = qMax(listedDuring, ListedIds(w).size());
        QWidget *wait = TestControls::Window(u"FrmWait"_qs);
        if (!wait || !wait->isVisible())
            return;
        cancelledAt = clock.elapsed();
        QTest::mouseClick(wait->findChild<QPushButton *>(u"CmdCancel"_qs), Qt::LeftButton);
    });
    tick.start(20);
    clock.start();
    w.QueryAll();
    const qint64 took = clock.elapsed();
    tick.stop();
    // The order of these steps matters. The flag ends the thread's loop, which would otherwise run
    // on if too few bytes had passed. The join comes before heal(), so that a late stall cannot
    // follow the healing. No check may stand between creating the thread and joining it, because
    // an early return would destroy a running std::thread and end the program.
    over = true;
    staller.join();
    relay.proxy.heal();
    qInfo("stalled at %lld ms with %lld rows listed, 取消 at %lld ms, the read ended at %lld ms",
          qlonglong(stalledAt), qlonglong(listedDuring), cancelledAt, took);
    QVERIFY2(stalledAt >= 0, "the read ended before the stall");
    QVERIFY(listedDuring > 0 && listedDuring < entries);
    // The wait window is due 2 s after the last progress. The limits leave 100 ms below for timing
    // and 1.5 s above for the 20 ms ticks and a busy machine.
    QVERIFY2(cancelledAt - stalledAt >= 1900 && cancelledAt - stalledAt < 3500,
             qPrintable(QString::number(cancelledAt - stalledAt)));
    QVERIFY2(took - cancelledAt < 1000, qPrintable(QString::number(took - cancelledAt)));
    QCOMPARE(script.takeTexts(), QStringList{u"连接服务器失败，请重试！"_qs});
    QCOMPARE(ListedIds(w), before);
    QVERIFY(w.isEnabled());
    QVERIFY(!TestControls::Window(u"FrmWait"_qs)->isVisible());
    QVERIFY(!CallRunning());
    w.QueryAll();
    // The read that follows must be complete, so nothing of the cancelled answer may be left over
    // for it.
    QCOMPARE(ListedIds(w).size(), qsizetype(entries));
    QVERIFY(script.messages.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::bulkDeleteWhenTheFirstPasswordReadFailed()
{
    // The first read found no password, but the operator has one: it was a
    // failed read, and the deletion is called off.
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    QVERIFY(TestDb::Exec(Sql::OperatorInsert, {kLedger, kAdmin, QString(), QString()}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemA);
    Combo(w, QStringLiteral("CmbSL"))->setCurrentIndex(1);
    w.QueryAll();
    const QStringList listed = ListedIds(w);
    QCOMPARE(listed.size(), 2);
    // Stores a password while the box is open, that is, between the first read, which found none,
    // and the second read after OK. This stands in for a first read that failed.
    script.onMessage = [](const Ui::Message &m) {
        if (m.buttons == Ui::Buttons::OkCancel)
            TestDb::Exec(Sql::OperatorSetPassword,
                         {HashPassword(QStringLiteral("Secret1")), kLedger, kAdmin});
    };
    script.answer(Ui::Answer::Ok);
    QTest::mouseClick(Button(w, 6), Qt::LeftButton);
    script.messages.removeFirst();  // the warning
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("网络异常，删除操作强制取消！")});
    // Nothing may be marked although OK was pressed: the user was never asked for the password
    // that turned out to exist.
    for (const QString &id : listed)
        QVERIFY(Live(id));
    QCOMPARE(ListedIds(w), listed);
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::bulkDeleteRoundTrips_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");  // stored; "" for none
    QTest::addColumn<bool>("oneGone");      // another client removes a listed entry first
    for (const QString &b : TestDb::Backends()) {
        QTest::addRow("%s, password", qPrintable(b)) << b << "Secret1" << false;
        QTest::addRow("%s, no password", qPrintable(b)) << b << "" << false;
        QTest::addRow("%s, one removed by another client", qPrintable(b)) << b << "" << true;
    }
}

// Once the question is answered, the deletion of every listed entry takes at
// most 3 round trips (the password read again when there was none, the marks
// in one statement), and says how many another client had removed already.
void TestJournal::bulkDeleteRoundTrips()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    QFETCH(bool, oneGone);
    OpenLedger(kItems);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Seed();
    QVERIFY(TestDb::Exec(Sql::OperatorInsert, {kLedger, kAdmin, HashPassword(password), QString()}));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    w.QueryAll();
    const QStringList listed = ListedIds(w);
    QVERIFY(listed.size() > 3);
    // The mark of the other client differs in operator and minute from the one the window writes,
    // so the final check can tell who removed each entry.
    const QString elsewhere = kZhang + QStringLiteral("#") + kLedger + QStringLiteral("#2023-05-20 10:29");
    if (password.isEmpty())
        script.answer(Ui::Answer::Ok);
    else
        script.type(password);
    qint64 atQuestion = -1;
    // Left empty at first, because the message handler refers to it and has to be set up before
    // the click. Counting starts with emplace() right before the click.
    std::optional<RoundTripCount> click;
    // The prompt follows the one password read; the box is seen here.
    script.onMessage = [&](const Ui::Message &m) {
        if (m.title != QStringLiteral("警告"))
            return;
        // The count is noted before the other client's mark is made, at the moment the question
        // appears.
        atQuestion = click->sinceStart();
        if (oneGone)
            QVERIFY(TestDb::MarkEntry(elsewhere, kLedger, listed.at(1)));
    };
    click.emplace();
    QTest::mouseClick(Button(w, 6), Qt::LeftButton);
    // With a password a prompt opens instead of a box, the handler never runs, and atQuestion
    // stays -1. One round trip is then taken off for the password read that came before the
    // prompt.
    const qint64 afterQuestion = click->sinceStart() - (atQuestion < 0 ? 1 : atQuestion);
    qInfo("%s: %lld round trips after the question", QTest::currentDataTag(), afterQuestion);
    QVERIFY2(afterQuestion <= 3, qPrintable(QString::number(afterQuestion)));
    if (password.isEmpty())
        script.messages.removeFirst();  // the warning
    QCOMPARE(script.takeTexts(),
             QStringList{oneGone ? QStringLiteral("批量删除完成！\r\r其中有 1 条记录已被其他用户删除。")
                                 : QStringLiteral("批量删除完成！")});
    const QString marker = kAdmin + QStringLiteral("#") + kLedger + QStringLiteral("#2023-05-20 10:30");
    for (const QString &id : listed)
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {id}).value(0).value(0),
                 oneGone && id == listed.at(1) ? elsewhere : marker);
    QVERIFY(ListedIds(w).isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::exportCsv()
{
    OpenLedger(kItems);
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    // A changed title shows that the heading of the save dialog is taken from the window title at
    // the time of the export.
    w.setWindowTitle(QStringLiteral("物品流水账"));
    w.ensureLoaded();

    // Nothing listed yet.
    Button(w, 1)->setEnabled(true);
    // The button is off until a query has found rows, and a disabled button ignores clicks.
    // Switching it on by hand is the only way to reach the command's own check for an empty list.
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    QCOMPARE(script.takeTexts(),
             QStringList{QStringLiteral("请先使用【统计】功能列出历史记录，才能进行导出操作！")});

    Combo(w, QStringLiteral("CmbItm"))->setCurrentText(kItemA);
    w.QueryAll();
    const QString path = TestEnv::TempFolder() + QStringLiteral("/journal.csv");
    QFile::remove(path);
    // The chosen name has no extension, yet the file is expected as journal.csv, so the export has
    // to add it. The old file is removed first so that a leftover cannot pass for the result.
    script.saveAs(TestEnv::TempFolder() + QStringLiteral("/journal"));
    // Answers the question whether to open the file with No, so that no other program is started.
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    QCOMPARE(script.dialogs, QStringList{QStringLiteral("物品流水账 导出到Excel文件")});
    QCOMPARE(script.takeTexts(),
             QStringList{QStringLiteral("数据导出完成！\r\r是否需要打开这个Excel文件？")});

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Headings and totals keep the padding of their cells, while in the data lines runs of blanks
    // shrink to one: "出库   两箱  " becomes "出库 两箱 ". Increases and decreases have separate columns,
    // so -3 appears as 3 in the second, and a 0 goes into the first.
    const QString csv = QStringLiteral(
        "  操作员  ,  时间            ,  物品                            ,  增加      ,  减少      ,  存量   "
        "   ,  备注\r\n"
        "张三 ,2023-05-01 00:00 ,物品A , 10, , 110,进货\r\n"
        "张三 ,2023-05-03 09:05 ,物品A , , 3, 107,出库 两箱 \r\n"
        "管理员 ,2023-05-20 23:59 ,物品A , 0, , 107,\r\n"
        "          ,                  ,        合计：                    ,          10,           3,         "
        "107,\r\n");
    QStringEncoder gbk("GBK");
    // Qt knows GBK only if its build has a converter for it. Without this check an invalid encoder
    // would make the comparison fail for the wrong reason.
    QVERIFY(gbk.isValid());
    QCOMPARE(bytes, QByteArray(gbk.encode(csv)));
    QVERIFY(script.unexpected.isEmpty());
}

void TestJournal::exportFromRecordsAsFromLines_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("by item, balances") << 0;
    QTest::newRow("by time") << 1;
}

// The export writes each entry's CSV line from the typed rows: byte for byte
// the line the composed text gives, whatever the texts hold (quotes, commas,
// line breaks, formula starts, runs of blanks, bars, characters without a
// GBK code, a name cut to its cell).
void TestJournal::exportFromRecordsAsFromLines()
{
    QFETCH(int, order);
    const QStringList items = {QStringLiteral("=1+1"),
                               QStringLiteral("梨,大\"好\""),
                               QStringLiteral("甲│乙"),
                               QStringLiteral("𠀀字😀"),
                               QStringLiteral("很长很长很长很长很长很长很长很长的物品名称"),
                               QStringLiteral("  前后  ")};
    OpenLedger(items);
    TestDb::UseFreshSqlite();
    const QStringList remarks = {QStringLiteral("-5 计划外"), QStringLiteral("一\r二\n三"),
                                 QStringLiteral("a│b│c│d"),   QStringLiteral("  多   空格  "),
                                 QStringLiteral("€·é 😀"),     QString(),
                                 QStringLiteral("@cmd"),      QStringLiteral("\t制表")};
    // Users, remarks and quantities repeat after 3, 8 and 9 entries. Since 8 and 9 have no common
    // factor, the awkward remarks meet different quantities from item to item.
    const QStringList users = {kAdmin, QStringLiteral("+操作"), QStringLiteral("超长的操作员名字")};
    const QList<double> quantities = {10, -3.25, 0, 1e-5, -123456789.125, 0.1, 0.2, -0.3, 12345678901.5};
    int n = 0;
    for (const QString &item : items)
        for (int k = 0; k < 9; ++k, ++n)
            QVERIFY(AddEntry(kLedger, users.at(n % users.size()),
                             QStringLiteral("2023-05-%1 %2:00")
                                 .arg(1 + n % 19, 2, 10, QLatin1Char('0'))
                                 .arg(n % 24, 2, 10, QLatin1Char('0')),
                             QStringLiteral("K%1").arg(n, 11, 10, QLatin1Char('0')), item, quantities.at(k),
                             remarks.at(n % remarks.size())));
    // An opening balance for one item, and a time with seconds that its cell cuts.
    QVERIFY(AddEntry(kLedger, kAdmin, QStringLiteral("2023-04-01 08:00"), QStringLiteral("K99"), items.at(0),
                     7.5, QString()));
    QVERIFY(AddEntry(kLedger, kAdmin, QStringLiteral("2023-05-02 08:00:59"), QStringLiteral("K98"),
                     items.at(1), 2, QStringLiteral("秒")));
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.ensureLoaded();
    Combo(w, QStringLiteral("CmbSort"))->setCurrentIndex(order);
    w.QueryAll();
    QCOMPARE(w.balanceMode(), order == 0);
    // The 54 entries and K98 are listed. K99 lies in April and only supplies the opening of 7.5.
    QCOMPARE(ListedIds(w).size(), n + 1);

    const QString path = TestEnv::TempFolder() + QStringLiteral("/records.csv");
    QFile::remove(path);
    script.saveAs(path);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Read from the file that the button wrote, so the whole way of the command is covered.
    const QByteArray fromRecords = f.readAll();

    QByteArray fromLines;
    QBuffer buffer(&fromLines);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const GridLayout layout = order == 0 ? GridLayout::JournalBalance : GridLayout::Journal;
    // The other way to the same file: the CSV is worked out from the finished texts of the grid on
    // screen.
    QVERIFY(ExportGridCsv(buffer, layout, w.list()->lines(), w.list()->ids()));
    // 55 entries, the heading and the totals make 57 lines. The remark with line breaks does not
    // disturb the count, because it holds a lone \r and a lone \n but no pair. The count also
    // rules out that two empty results are compared.
    QCOMPARE(fromRecords.count("\r\n"), n + 1 + 2);
    QCOMPARE(fromRecords, fromLines);
    QVERIFY(script.unexpected.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included below it by hand.
QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
