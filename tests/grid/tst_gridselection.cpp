// The click and restore rules of a grid's selection, and the item behind a
// line.
#include <QTest>

#include "GridTexts.h"
#include "grid/GridSelection.h"

using namespace Qt::StringLiterals;
using namespace GridTest;

// The rule functions take the grid's lines as plain strings, so these tests build their input with
// Compose() or TwoEntryJournal() and never create a list widget.
class TstGridSelection : public GridTestCase {
    Q_OBJECT
private Q_SLOTS:
    void itemOfLine_data();
    void itemOfLine();
    void hiddenNamesFound_data();
    void hiddenNamesFound();
    void clickRule_data();
    void clickRule();
    void restoreLine_data();
    void restoreLine();
};

void TstGridSelection::itemOfLine_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    // The lines of ItemLines().
    QTest::newRow("header") << 1 << QString();
    QTest::newRow("first separator") << 2 << QString();
    QTest::newRow("cut item found by pattern") << 3 << kLongItem;
    QTest::newRow("rule line") << 4 << QString();
    // Brackets and asterisks are wildcard signs: as a glob pattern "[A]" matches the single letter
    // A and not this name, so equality has to find such items.
    QTest::newRow("[A] found by equality") << 5 << u"[A]"_s;
    QTest::newRow("a*b found by equality") << 7 << u"a*b"_s;
    QTest::newRow("unknown item") << 9 << QString();
    QTest::newRow("totals") << 11 << QString();
    QTest::newRow("spacer") << 13 << QString();
    QTest::newRow("bottom") << 14 << QString();
    // An index past the last line gives an empty name, the same answer as for header, rule and
    // totals lines.
    QTest::newRow("beyond the list") << 40 << QString();
}

void TstGridSelection::itemOfLine()
{
    QFETCH(int, index);
    QFETCH(QString, item);
    const GridTexts g = Compose(GridLayout::Summary, ItemLines(), {}, SummaryTotalsLine(0, 0, 0, 0));
    QCOMPARE(GridItemOfLine(g.lines, index, ItemChooser()), item);
}

void TstGridSelection::hiddenNamesFound_data()
{
    HiddenFormatRows();
}

// A name holding hidden format characters is found again, whole or cut to
// its cell.
void TstGridSelection::hiddenNamesFound()
{
    QFETCH(QString, name);
    const QStringList chooser = HiddenNameChooser(name);
    const GridTexts summary =
        Compose(GridLayout::Summary, {SummaryDataLine(name, 0, 1, 0, 1)}, {}, SummaryTotalsLine(0, 1, 0, 1));
    QCOMPARE(GridItemOfLine(summary.lines, 3, chooser), name);
    const GridTexts balance =
        Compose(GridLayout::Balance, {BalanceDataLine(name, 1)}, {}, BalanceTotalsLine(1));
    QCOMPARE(GridItemOfLine(balance.lines, 3, chooser), name);
}

void TstGridSelection::clickRule_data()
{
    // The way of moving comes from comparing the two: a selected line below the remembered one is
    // a move down, one above it a move up.
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("result");
    // The lines of TwoEntryJournal().
    QTest::newRow("data line") << 5 << 3 << 5;
    QTest::newRow("separator moving down") << 4 << 3 << 5;
    QTest::newRow("separator moving up") << 4 << 5 << 3;
    // With nothing remembered, -1 is smaller than 2, which counts as moving down to 3.
    QTest::newRow("separator from nowhere") << 2 << -1 << 3;
    QTest::newRow("same line stays") << 4 << 4 << 4;
    QTest::newRow("last line stays") << 10 << 7 << 10;
    QTest::newRow("bottom line moving up") << 10 << 12 << 9;
    QTest::newRow("closing separator down") << 8 << 7 << 9;
    QTest::newRow("nothing selected") << -1 << 3 << -1;
}

void TstGridSelection::clickRule()
{
    QFETCH(int, selected);
    QFETCH(int, remembered);
    QFETCH(int, result);
    const GridTexts g = TwoEntryJournal();
    // The expected results are indexes into these lines, 0 to 10, so a change of length must show
    // here first.
    QCOMPARE(g.lines.size(), 11);
    QCOMPARE(GridClickLine(g.lines, selected, remembered), result);
}

void TstGridSelection::restoreLine_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("result");  // -2 = leave the selection alone
    // The lines of TwoEntryJournal().
    QTest::newRow("already selected") << 5 << 5 << -2;
    QTest::newRow("data line") << -1 << 5 << 5;
    QTest::newRow("beyond the end") << -1 << 30 << 9;
    QTest::newRow("rule near the top goes down") << -1 << 2 << 3;
    QTest::newRow("rule lower goes up") << -1 << 6 << 5;
    QTest::newRow("the last line is not selected") << -1 << 10 << 9;
    QTest::newRow("none clears") << 3 << -1 << -1;
}

void TstGridSelection::restoreLine()
{
    QFETCH(int, selected);
    QFETCH(int, remembered);
    QFETCH(int, result);
    const std::optional<int> r = GridRestoreLine(TwoEntryJournal().lines, selected, remembered);
    // No value means leave the selection alone and -1 means clear it; -2 keeps the two apart in
    // one int column.
    QCOMPARE(r.value_or(-2), result);
}

QTEST_MAIN(TstGridSelection)
#include "tst_gridselection.moc"
