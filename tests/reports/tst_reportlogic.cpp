/*
 * Checks the rules behind the summary, the balance list and the journal's start time without
 * opening a window. Most tests are table-driven: a _data() method adds rows, and the method of the
 * same name fetches one row, calls one function and compares the result. The last test needs a
 * database instead: on each backend it writes random entries, reads them through SummarySums and
 * sets the figures against plain SUM statements. Amounts are mostly compared as they are shown,
 * since sums of binary fractions carry tiny errors.
 */
#include <QRandomGenerator>
#include <QTest>

#include "ReportData.h"
#include "core/Gateway.h"
#include "core/TextUtil.h"
#include "reports/BalanceLogic.h"
#include "reports/SummaryLogic.h"

class TestReportLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }

    void chooseItems_data();
    void chooseItems();
    void hideRule_data();
    void hideRule();
    void balanceFilter_data();
    void balanceFilter();
    void leadingNumber_data();
    void leadingNumber();
    void moveStartBack_data();
    void moveStartBack();
    // The column has to be declared before AddBackendRows() adds its rows to the table.
    void groupedSumsEqualPerItemStatements_data()
    {
        QTest::addColumn<QString>("backend"), TestDb::AddBackendRows();
    }
    void groupedSumsEqualPerItemStatements();
};

void TestReportLogic::chooseItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contains");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("outcome");
    const int items = int(SummaryChoice::Outcome::Items);
    const QStringList all{QStringLiteral("xAby"), QStringLiteral("Abc"),  QStringLiteral("ABC"),
                          QStringLiteral("k1b"),  QStringLiteral("Q[A]"), QStringLiteral("梨子")};
    // No text means no choice, so the whole list comes back even though contains is off.
    QTest::newRow("empty text: all") << QString() << false << all << items;
    QTest::newRow("all-items entry") << QStringLiteral("全部物品") << true << all << items;
    QTest::newRow("contains ignores case")
        << QStringLiteral("ab") << true
        << QStringList{QStringLiteral("xAby"), QStringLiteral("Abc"), QStringLiteral("ABC")} << items;
    // The # takes the 1 of k1b. The b in xAby, Abc and ABC has no digit before it, so these names
    // drop out.
    QTest::newRow("contains # is a digit")
        << QStringLiteral("#b") << true << QStringList{QStringLiteral("k1b")} << items;
    // The brackets act as a list of characters, not as text: no name holds "[q]" literally, but
    // the Q of Q[A] is in the list when case is ignored.
    QTest::newRow("contains [list] from the text")
        << QStringLiteral("[q]") << true << QStringList{QStringLiteral("Q[A]")} << items;
    QTest::newRow("contains ? one character")
        << QStringLiteral("a?y") << true << QStringList{QStringLiteral("xAby")} << items;
    QTest::newRow("contains chinese")
        << QStringLiteral("梨") << true << QStringList{QStringLiteral("梨子")} << items;
    QTest::newRow("contains none") << QStringLiteral("zz") << true << QStringList()
                                   << int(SummaryChoice::Outcome::NoContains);
    // Abc and ABC both equal the text when case is ignored; Abc stands earlier in the list and is
    // the one taken.
    QTest::newRow("equal takes the first, any case")
        << QStringLiteral("abc") << false << QStringList{QStringLiteral("Abc")} << items;
    // As a pattern a?c would match Abc, so NoEqual shows that wildcards count only in contains
    // mode.
    QTest::newRow("equal is no pattern")
        << QStringLiteral("a?c") << false << QStringList() << int(SummaryChoice::Outcome::NoEqual);
    QTest::newRow("equal, part of a name")
        << QStringLiteral("ab") << false << QStringList() << int(SummaryChoice::Outcome::NoEqual);
}

void TestReportLogic::chooseItems()
{
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QFETCH(QStringList, expected);
    QFETCH(int, outcome);
    // Must stay the same list, in the same order, as "all" in chooseItems_data(), because the rows
    // that expect everything are compared element by element.
    const QStringList names{QStringLiteral("xAby"), QStringLiteral("Abc"),  QStringLiteral("ABC"),
                            QStringLiteral("k1b"),  QStringLiteral("Q[A]"), QStringLiteral("梨子")};
    const SummaryChoice c = ChooseSummaryItems(names, text, QStringLiteral("全部物品"), contains);
    QCOMPARE(int(c.outcome), outcome);
    QCOMPARE(c.items, expected);
}

void TestReportLogic::hideRule_data()
{
    QTest::addColumn<double>("opening");
    QTest::addColumn<double>("increase");
    QTest::addColumn<double>("decrease");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << true;
    QTest::newRow("decrease 5, closing -5 (sum of columns 0)") << 0.0 << 0.0 << 5.0 << false;
    // The closing amount is 5 + 0 - 5 = 0, yet the item moved, so a zero closing amount alone does
    // not hide it.
    QTest::newRow("opening 5 used up") << 5.0 << 0.0 << 5.0 << false;
    QTest::newRow("opening -5 refilled") << -5.0 << 5.0 << 0.0 << false;
    // The opening is about 5.55e-17, not exactly zero. It counts as zero because it would be shown
    // as 0, while 0.00000001 in the next row is still a visible amount.
    QTest::newRow("rounding dust shows as 0") << (0.1 + 0.2 - 0.3) << 0.0 << 0.0 << true;
    QTest::newRow("a small real amount") << 0.0 << 0.00000001 << 0.0 << false;
}

void TestReportLogic::hideRule()
{
    QFETCH(double, opening);
    QFETCH(double, increase);
    QFETCH(double, decrease);
    QFETCH(bool, hidden);
    QCOMPARE(SummaryItemHidden({opening, increase, decrease}), hidden);
}

// The limit between dust and a real difference lies somewhere between the sizes used here: 1e-12
// must be ignored and 1e-8 must count.
void TestReportLogic::balanceFilter_data()
{
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("cmp");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("kept");
    const double dust = 0.1 + 0.2 - 0.3;  // 5.55e-17, shown as 0
    const int gt = int(BalanceCompare::Greater), lt = int(BalanceCompare::Less),
              eq = int(BalanceCompare::Equal);
    QTest::newRow("dust is not greater than 0") << dust << gt << 0.0 << false;
    QTest::newRow("dust equals 0") << dust << eq << 0.0 << true;
    QTest::newRow("negative dust is not less than 0") << -2e-13 << lt << 0.0 << false;
    QTest::newRow("positive dust from a million entries") << 2e-13 << gt << 0.0 << false;
    QTest::newRow("the smallest shown amount is greater than 0") << 0.00000001 << gt << 0.0 << true;
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, so a plain == with 0.3 would drop this row.
    QTest::newRow("a sum that shows 0.3 equals 0.3") << (0.1 + 0.2) << eq << 0.3 << true;
    QTest::newRow("12.5 with dust equals 12.5") << 12.500000000001 << eq << 12.5 << true;
    QTest::newRow("12.5 is not greater than 12.5 with dust") << 12.5 << gt << 12.500000000001 << false;
    QTest::newRow("a real difference counts") << 12.50000001 << gt << 12.5 << true;
    QTest::newRow("less than a negative threshold") << -3.0 << lt << -2.0 << true;
}

void TestReportLogic::balanceFilter()
{
    QFETCH(double, q);
    QFETCH(int, cmp);
    QFETCH(double, threshold);
    QFETCH(bool, kept);
    QCOMPARE(BalanceKept(q, BalanceCompare(cmp), threshold), kept);
    // Without a threshold the amount is kept whatever comparison is selected, which is tried with
    // the values of each row.
    QVERIFY(BalanceKept(q, BalanceCompare(cmp), std::nullopt));
}

// The number at the start of the text counts and the rest is dropped, so "-3kg" gives -3 and
// "1.2.3" gives 1.2. Text that starts with no number gives 0, not an error.
void TestReportLogic::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("blanks around") << QStringLiteral("  12.50 ") << 12.5;
    QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("sign and unit") << QStringLiteral("-3kg") << -3.0;
    QTest::newRow("point first") << QStringLiteral("-.5") << -0.5;
    QTest::newRow("trailing point") << QStringLiteral("5.") << 5.0;
    QTest::newRow("lone sign") << QStringLiteral("+") << 0.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0;
    QTest::newRow("exponent without digits") << QStringLiteral("2e") << 2.0;
    QTest::newRow("second point ends it") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("full-width digits are no number") << QStringLiteral("１２") << 0.0;
}

void TestReportLogic::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at 0: rows
    // that expect 0 need exactly 0.
    QCOMPARE(NumericValue(text), value);
}

// An index of -1 means that this selection stays as it is. An earlier year also resets month and
// day to the first entry: 2019 is index 5 (2019 - 2014) and the start becomes January 1, though
// the entry is from July. An earlier month of the same year moves only the month, so March gives
// index 2.
void TestReportLogic::moveStartBack_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("yearIndex");
    QTest::addColumn<int>("monthIndex");
    QTest::addColumn<int>("dayIndex");
    QTest::addColumn<QString>("start");  // the period start 2024-05-01 00:00 moved
    // the journal's list 2014..2044 with 2024 (index 10) and May selected
    QTest::newRow("earlier year in the list") << 2019 << 7 << 5 << 0 << 0 << u"2019-01-01 00:00"_qs;
    // 2003 is not in the list, so the start stops at its first year, 2014.
    QTest::newRow("earlier than the list") << 2003 << 12 << 0 << 0 << 0 << u"2014-01-01 00:00"_qs;
    QTest::newRow("earlier month") << 2024 << 3 << -1 << 2 << -1 << u"2024-03-01 00:00"_qs;
    QTest::newRow("same month") << 2024 << 5 << -1 << -1 << -1 << u"2024-05-01 00:00"_qs;
    QTest::newRow("later month") << 2024 << 9 << -1 << -1 << -1 << u"2024-05-01 00:00"_qs;
}

void TestReportLogic::moveStartBack()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QStringList years;
    for (int y = 2014; y <= 2044; ++y)
        years.append(QString::number(y));
    // 10 and 4 are the selected positions, counted from 0: 2014 + 10 = 2024, and May.
    const StartMove m = MoveStartBack(year, month, years, 10, 4);
    QTEST(m.yearIndex, "yearIndex");
    QTEST(m.monthIndex, "monthIndex");
    QTEST(m.dayIndex, "dayIndex");
    // The day and time lie inside the month on purpose: for March the text is 2024-03-17 09:30,
    // yet the start must become the first of March at 00:00.
    const QString latest = QStringLiteral("%1-%2-17 09:30").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    QTEST(StartBefore(latest, u"2024-05-01 00:00"_qs, years), "start");
}

// The one grouped statement must show the same figures as the three scalar
// statements per item that it replaces.
void TestReportLogic::groupedSumsEqualPerItemStatements()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    const QString start = QStringLiteral("2024-05-01 00:00");
    const QString end = QStringLiteral("2024-05-20 23:59");
    // Times on both sides of each limit: the minute before the start, the start, the end and the
    // minute after it. Start and end themselves belong to the period.
    const QStringList times{QStringLiteral("2024-04-30 23:59"), start,
                            QStringLiteral("2024-05-10 12:00"), end,
                            QStringLiteral("2024-05-21 00:00"), QStringLiteral("2023-01-01 00:00")};
    const QStringList items{QStringLiteral("苹果"), QStringLiteral("a_b"), QStringLiteral("Zero"),
                            QStringLiteral("只在期末")};
    // The fixed seed gives the same entries on each run, so a failure can be repeated.
    QRandomGenerator rng(20240520);
    // i % 3 reaches the first three items only; the fourth gets just the two entries at the end
    // time written below the loop.
    for (int i = 0; i < 240; ++i) {
        const QString item = items.at(i % 3);
        // fractions that no binary double holds, signs of both kinds, zeros
        const double q = (int(rng.bounded(2001)) - 1000) / 100.0 + (i % 7 == 0 ? 1.0 / 3 : 0.0);
        Fixture::Entry(times.at(rng.bounded(times.size())), item, i % 11 == 0 ? 0.0 : q);
    }
    Fixture::Entry(end, QStringLiteral("只在期末"), -0.1);
    Fixture::Entry(end, QStringLiteral("只在期末"), -0.2);
    // rows that must never count
    Fixture::Entry(start, QStringLiteral("苹果"), 1000,
                   QStringLiteral("管理员#") + Fixture::Ledger + QStringLiteral("#2024-05-02 10:00"));
    Fixture::Entry(start, QStringLiteral("苹果"), 1000, QStringLiteral("13900000000"));

    // The opening stops short of the start, while the two sums below include both limits. Zeros
    // fall under the increase, so no entry is counted twice.
    const QString s2 = QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM < ?");
    const QString s3 = QStringLiteral(
        "SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM >= ? AND TM <= ? AND SL >= 0");
    const QString s4 = QStringLiteral(
        "SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? AND TM >= ? AND TM <= ? AND SL < 0");
    // SUM over no rows is NULL, which arrives here as empty text and stands for 0.
    auto num = [](const QString &s) { return s.isEmpty() ? 0.0 : s.toDouble(); };

    // The ledger comes with the call: the one open in the main window has
    // no say.
    const LedgerContext ledger{Fixture::Ledger, QString(), QString()};
    // This ledger holds a single entry of 1000, so reading it by mistake would spoil both the item
    // count and the figures.
    App().LedgerId = QStringLiteral("13900000000");
    SummarySums all;
    int statements = 0;
    all.read(ledger, {start, end}, QString(), &statements);
    // One query per item would make this 4.
    QCOMPARE(statements, 1);
    QCOMPARE(all.size(), items.size());
    for (const QString &item : items) {
        const QVariantList p{Fixture::Ledger, item, start, end};
        const double opening = num(RunQuery(s2, {Fixture::Ledger, item, start}).value());
        const double increase = num(RunQuery(s3, p).value());
        // The stored decreases are negative; the summary shows them as a positive amount.
        const double decrease = -num(RunQuery(s4, p).value());
        SummarySums one;
        one.read(ledger, {start, end}, item);
        // Reading all items at once and reading one item alone must give the same amounts.
        for (const SummaryAmounts &s : {all.of(item), one.of(item)}) {
            // Compared as shown text, because two statements may add the same fractions in a
            // different order and differ in the last bits.
            QCOMPARE(NumStr(s.opening), NumStr(opening));
            QCOMPARE(NumStr(s.increase), NumStr(increase));
            QCOMPARE(NumStr(s.decrease), NumStr(decrease));
            QCOMPARE(NumStr(s.closing()), NumStr(opening + increase - decrease));
        }
    }
    const SummaryAmounts onlyEnd = all.of(QStringLiteral("只在期末"));
    QCOMPARE(NumStr(onlyEnd.opening), QStringLiteral("0"));
    QCOMPARE(NumStr(onlyEnd.increase), QStringLiteral("0"));
    // Both entries sit exactly on the end time and still count: 0.1 + 0.2 shows as 0.3.
    QCOMPARE(NumStr(onlyEnd.decrease), QStringLiteral("0.3"));
    QCOMPARE(NumStr(onlyEnd.closing()), QStringLiteral("-0.3"));
    QCOMPARE(NumStr(all.of(QStringLiteral("not there")).closing()), QStringLiteral("0"));

    // a period that ends before it starts: nothing within, all in the opening
    SummarySums reversed;
    // With the limits swapped the opening covers what lies before 2024-05-20 23:59. This item's
    // entries are at that very minute, so they are neither before it nor within the period, and
    // all three amounts are 0.
    reversed.read(ledger, {end, start});
    const SummaryAmounts r = reversed.of(QStringLiteral("只在期末"));
    QCOMPARE(NumStr(r.increase), QStringLiteral("0"));
    QCOMPARE(NumStr(r.decrease), QStringLiteral("0"));
    QCOMPARE(NumStr(r.opening), QStringLiteral("0"));
}

QTEST_MAIN(TestReportLogic)
#include "tst_reportlogic.moc"
