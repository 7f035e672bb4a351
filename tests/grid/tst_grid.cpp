// Widths, cells and whole lines of the text grid.
#include <QTest>

#include "GridTexts.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"

using namespace Qt::StringLiterals;
using namespace GridTest;

// Checks the text grid from single characters up to whole lines by comparing built strings with
// expected ones. Widths are counted in units, 90 for a narrow character and 180 for a wide one,
// and a cell is filled with spaces until it reaches its column's width. Rule lines, captions, data
// lines and totals rest on that, since their leading junctions have to stand under one another. Qt
// Test calls a slot ending in _data first, then its namesake once per row, where QFETCH reads the
// columns by name.
class TstGrid : public GridTestCase {
    Q_OBJECT
private Q_SLOTS:
    void width_data();
    void width();
    void textCell_data();
    void textCell();
    void numberCell_data();
    void numberCell();
    void ruleLines_data();
    void ruleLines();
    void junctionsStandUnderBars_data();
    void junctionsStandUnderBars();
    void headerAndClosingLines();
    void dataAndTotalsLines();
    void hiddenFormatCharacters_data();
    void hiddenFormatCharacters();
};

void TstGrid::width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << u" ~aZ09"_s << 540;
    QTest::newRow("chinese") << u"操作员"_s << 540;
    QTest::newRow("full-width punctuation") << u"：，“"_s << 540;
    QTest::newRow("box drawing") << u"│─┼┴"_s << 720;
    QTest::newRow("tab and control") << u"\t\x01"_s << 360;
    QTest::newRow("latin-1") << u"é"_s << 180;
    // The emoji is two UTF-16 units but one character, so the width is 90 + 180 = 270; counting
    // units would give 450.
    QTest::newRow("emoji counts once") << u"a😀"_s << 270;
    QTest::newRow("hidden format characters count nothing")
        << u"\u200B\u200C\u200D\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2060\u2061\u2062\u2063"
           u"\u2064\u2066\u2067\u2068\u2069\uFEFF\u061C"_s
        << 0;
    // Only the four digits count, 4 × 90 = 360.
    QTest::newRow("override between digits") << u"12\u202E34"_s << 360;
    // Code points close to the hidden ranges, such as U+2065 between U+2064 and U+2066. All seven
    // are wide, 7 × 180 = 1260, so a range reaching one too far loses 180 here.
    QTest::newRow("neighbours of the ranges count")
        << u"\u200A\u2010\u2029\u2030\u2065\u206A\u061B"_s << 1260;
}

void TstGrid::width()
{
    QFETCH(QString, text);
    QFETCH(int, units);
    QCOMPARE(GridWidth(text), units);
}

// A text is cut to the characters that fit within w, then filled with spaces until the width is at
// least w, and the bar follows. A column of 890 thus holds 10 narrow characters (900 units) and
// one of 1000 holds 12 (1080).
void TstGrid::textCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("w");
    QTest::addColumn<QString>("cell");
    QTest::newRow("caption in 890") << u"  操作员"_s << 890 << u"  操作员  │"_s;
    // Ten letters would need 900, over 890, so nine stay (810) and one space brings the cell to
    // 900.
    QTest::newRow("11 letters in 890") << u"abcdefghijk"_s << 890 << u"abcdefghi │"_s;
    QTest::newRow("5 chinese in 890") << u"一二三四五"_s << 890 << u"一二三四  │"_s;
    // 16 × 180 = 2880 fits into 3000, a 17th character would make 3060. Two spaces then fill the
    // cell up to 34 narrow characters.
    QTest::newRow("20 chinese in 3000")
        << u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s << 3000 << u"一二三四五六七八九十甲乙丙丁戊己  │"_s;
    QTest::newRow("empty") << QString() << 890 << Sp(10) + u"│"_s;
    QTest::newRow("blank cell 1000") << u" "_s << 1000 << Sp(12) + u"│"_s;
    QTest::newRow("exact fit") << u"2013-01-11 08:51"_s << 1440 << u"2013-01-11 08:51│"_s;
    // The letters take 720 and the emoji would reach 900, over 800. Both of its UTF-16 units go,
    // as half a surrogate pair is no character; one space makes 810.
    QTest::newRow("no half emoji") << u"abcdefgh😀"_s << 800 << u"abcdefgh │"_s;
}

void TstGrid::textCell()
{
    QFETCH(QString, text);
    QFETCH(int, w);
    QFETCH(QString, cell);
    QCOMPARE(GridTextCell(text, w), cell);
}

// Numbers stand right-aligned in 12 characters, as wide as a 1000-unit cell: "10" gets 10 spaces
// in front, "0.5" gets 9.
void TstGrid::numberCell_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("10") << 10.0 << Sp(10) + u"10│"_s;
    QTest::newRow("fraction") << 0.5 << Sp(9) + u"0.5│"_s;
    QTest::newRow("zero") << 0.0 << Sp(11) + u"0│"_s;
    QTest::newRow("12 characters fill exactly") << -12345678.25 << u"-12345678.25│"_s;
    // Unlike a text, a number too long for its field is not cut, as a shortened figure would read
    // as another value. The cell grows to 13 characters and its bar moves right.
    QTest::newRow("13 characters shown whole") << -123456789.25 << u"-123456789.25│"_s;
}

void TstGrid::numberCell()
{
    QFETCH(double, value);
    QFETCH(QString, cell);
    QCOMPARE(GridNumberCell(value), cell);
    // The field is the cell without its closing bar, so both functions have to agree on filling
    // and digits.
    QCOMPARE(GridNumberField(value), cell.chopped(1));
}

// The counts are rule glyphs of 180 units, half the narrow characters of the column: 5 for 10, 9
// for 18, 17 for 34, 6 for 12. A changed column width needs a changed count here.
void TstGrid::ruleLines_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("bottom");
    auto line = [](std::initializer_list<int> counts, char16_t j, bool summaryTail = false) {
        QString s;
        int k = 0;
        for (int n : counts) {
            // k advances only when summaryTail is set, because && stops before ++k otherwise. The
            // last count then gets the cross and the others j.
            const bool tail = summaryTail && ++k == int(counts.size());
            s += Rules(n, tail ? kCross : j);
        }
        return s;
    };
    QTest::newRow("journal") << int(GridLayout::Journal) << line({5, 9, 17, 6, 6, 28}, kCross)
                             << line({5, 9, 17, 6, 6, 28}, kBottom);
    QTest::newRow("journal with balance")
        << int(GridLayout::JournalBalance) << line({5, 9, 17, 6, 6, 6, 23}, kCross)
        << line({5, 9, 17, 6, 6, 6, 23}, kBottom);
    // The sixth section, 3 glyphs past the five columns, ends in a cross even in the bottom line.
    QTest::newRow("summary, tail always ┼") << int(GridLayout::Summary) << line({17, 6, 6, 6, 6, 3}, kCross)
                                            << line({17, 6, 6, 6, 6, 3}, kBottom, true);
    QTest::newRow("balance") << int(GridLayout::Balance) << line({23, 12}, kCross) << line({23, 12}, kBottom);
}

void TstGrid::ruleLines()
{
    QFETCH(int, layout);
    QFETCH(QString, separator);
    QFETCH(QString, bottom);
    const auto l = GridLayout(layout);
    QCOMPARE(GridRuleLine(l, GridRuleKind::Separator), separator);
    QCOMPARE(GridRuleLine(l, GridRuleKind::Bottom), bottom);
    QVERIFY(IsGridRuleLine(separator));
}

void TstGrid::junctionsStandUnderBars_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("columns");  // junctions that must line up
    // The remark has no bar after it, so the rule's sixth junction has no partner and five are
    // compared.
    QTest::newRow("journal") << int(GridLayout::Journal)
                             << JournalDataLine(u"张三"_s, u"2013-01-11 08:51"_s, u"苹果"_s, -3, std::nullopt,
                                                u"x"_s)
                             << 5;
    QTest::newRow("journal with balance")
        << int(GridLayout::JournalBalance)
        << JournalDataLine(u"张三"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 3, 7.5, u"x"_s) << 6;
    QTest::newRow("summary") << int(GridLayout::Summary) << SummaryDataLine(u"苹果"_s, 1, 2, 3, 4) << 5;
    // The blank line's second bar stands after 46 × 90 + 180 + 23 × 90 = 6390 units, the rule's
    // second junction after 24 × 180 + 12 × 180 = 6480, so only the first one lines up.
    QTest::newRow("balance") << int(GridLayout::Balance) << BalanceBlankLine() << 1;
}

void TstGrid::junctionsStandUnderBars()
{
    QFETCH(int, layout);
    QFETCH(QString, line);
    QFETCH(int, columns);
    const auto l = GridLayout(layout);
    // The separator is the reference for the data, caption and spacer lines; a column width
    // changed in just one of the builders shows up here.
    const QList<int> rule = Junctions(GridRuleLine(l, GridRuleKind::Separator)).mid(0, columns);
    QCOMPARE(Junctions(line).mid(0, columns), rule);
    QCOMPARE(Junctions(GridCaptionLine(l, u"物品"_s, u"存量"_s)).mid(0, columns), rule);
    QCOMPARE(Junctions(GridSpacerLine(l)).mid(0, columns), rule);
}

void TstGrid::headerAndClosingLines()
{
    // Indent, caption and filling add up to the column: 2 + 4 + 28 = 34 narrow characters.
    const QString item = u"  物品"_s + Sp(28) + u"│"_s;
    const QString j5 = u"  操作员  │"_s + u"  时间"_s + Sp(12) + u"│"_s + item + u"  增加"_s + Sp(6) +
                       u"│"_s + u"  减少"_s + Sp(6) + u"│"_s;
    QCOMPARE(GridCaptionLine(GridLayout::Journal, u"物品"_s, u"存量"_s), j5 + u"  备注"_s);
    QCOMPARE(GridCaptionLine(GridLayout::JournalBalance, u"物品"_s, u"存量"_s),
             j5 + u"  存量"_s + Sp(6) + u"│"_s + u"  备注"_s);
    QCOMPARE(GridCaptionLine(GridLayout::Summary, u"物品"_s, u"存量"_s),
             item + u"  期初存量  │  增加"_s + Sp(6) + u"│  减少"_s + Sp(6) + u"│  期末存量  │"_s);
    QCOMPARE(GridCaptionLine(GridLayout::Balance, u"物品"_s, u"存量"_s),
             u"  物品"_s + Sp(40) + u"│存量"_s + Sp(19) + u"│"_s);

    const QString b890 = Sp(10) + u"│"_s, b1590 = Sp(18) + u"│"_s, b3000 = Sp(34) + u"│"_s,
                  b1000 = Sp(12) + u"│"_s;
    // The blank after the cells comes with the balance column only.
    QCOMPARE(GridSpacerLine(GridLayout::Journal), b890 + b1590 + b3000 + b1000 + b1000);
    QCOMPARE(GridSpacerLine(GridLayout::JournalBalance),
             b890 + b1590 + b3000 + b1000 + b1000 + b1000 + u" "_s);
    QCOMPARE(GridSpacerLine(GridLayout::Summary), b3000 + b1000 + b1000 + b1000 + b1000);
    QCOMPARE(GridSpacerLine(GridLayout::Balance), Sp(46) + u"│"_s);

    // The first closing line of the balance differs from its plain separator: the second section
    // already ends in the bottom junction, not in a cross.
    QCOMPARE(GridClosingLineTexts(GridLayout::Balance),
             (QStringList{Rules(23, kCross) + Rules(12, kBottom), Sp(46) + u"│"_s,
                          Rules(23, kBottom) + Rules(12, kBottom)}));
    QCOMPARE(GridClosingLineTexts(GridLayout::Summary),
             (QStringList{GridRuleLine(GridLayout::Summary, GridRuleKind::Separator),
                          GridSpacerLine(GridLayout::Summary),
                          GridRuleLine(GridLayout::Summary, GridRuleKind::Bottom)}));
}

void TstGrid::dataAndTotalsLines()
{
    const QString cells = u"管理员    │2013-01-11 08:51  │苹果"_s + Sp(30) + u"│"_s;
    const QString blank = Sp(12) + u"│"_s;
    // The sign picks the column and is then dropped: -2.5 leaves the increase cell blank and shows
    // 2.5 under decrease. A nullopt balance leaves out that cell altogether, and the remark keeps
    // its inner spaces.
    QCOMPARE(JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, -2.5, std::nullopt, u"a  b"_s),
             cells + blank + Sp(9) + u"2.5│a  b"_s);
    // zero goes to the increase column
    QCOMPARE(JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 0, 12.0, QString()),
             cells + Sp(11) + u"0│"_s + blank + Sp(10) + u"12│"_s);
    const QString totalsHead = Sp(10) + u"│"_s + Sp(18) + u"│"_s + Sp(8) + u"合计："_s + Sp(20) + u"│"_s;
    QCOMPARE(JournalTotalsLine(10, 2.5, std::nullopt), totalsHead + Sp(10) + u"10│"_s + Sp(9) + u"2.5│"_s);
    // The balance keeps its sign, unlike the movements.
    QCOMPARE(JournalTotalsLine(10, 2.5, -1.0),
             totalsHead + Sp(10) + u"10│"_s + Sp(9) + u"2.5│"_s + Sp(10) + u"-1│"_s);

    QCOMPARE(SummaryTotalsLine(1, 2, 3, 0), Sp(6) + u"合计："_s + Sp(22) + u"│"_s + Sp(11) + u"1│"_s +
                                                Sp(11) + u"2│"_s + Sp(11) + u"3│"_s + Sp(11) + u"0│"_s);
    QCOMPARE(SummaryBlankLine(), Sp(34) + u"│"_s + QString(Sp(12) + u"│"_s).repeated(4));
    // A data line puts two spaces before the 12-character number field and the totals line none,
    // so the total ends two characters further left. Neither closes with a bar.
    QCOMPARE(BalanceDataLine(u"苹果"_s, 12.5), u"苹果"_s + Sp(42) + u"│"_s + Sp(2) + Sp(8) + u"12.5"_s);
    QCOMPARE(BalanceTotalsLine(12.5), Sp(3) + u"合计："_s + Sp(37) + u"│"_s + Sp(8) + u"12.5"_s);
    QCOMPARE(BalanceBlankLine(), Sp(46) + u"│"_s + Sp(23) + u"│"_s);
}

void TstGrid::hiddenFormatCharacters_data()
{
    // The helper has to declare the QString columns "name" and "remark", which the test fetches.
    HiddenFormatRows();
}

// A name or remark holding hidden format characters: the cells keep their
// columns and the painted runs carry none of them (tst_gridselection: the
// line still leads to the stored name).
void TstGrid::hiddenFormatCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, remark);
    const QString plain = VisibleText(name);
    QVERIFY(!name.isEmpty());
    for (const QChar c : plain)
        QVERIFY(!IsHiddenFormatChar(c.unicode()));

    // Each pair holds a line built from the stored text and one from its visible text. The name
    // passes through the item column, the narrower operator column, the summary and the balance.
    const QList<QPair<QString, QString>> lines{
        {JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, name, 1234.5, 12.0, remark),
         JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, plain, 1234.5, 12.0, VisibleText(remark))},
        {JournalDataLine(name, u"2013-01-11 08:51"_s, u"苹果"_s, -12, std::nullopt, remark),
         JournalDataLine(plain, u"2013-01-11 08:51"_s, u"苹果"_s, -12, std::nullopt, VisibleText(remark))},
        {SummaryDataLine(name, 1, 1234.5, 12, 3), SummaryDataLine(plain, 1, 1234.5, 12, 3)},
        {BalanceDataLine(name, 1234.5), BalanceDataLine(plain, 1234.5)},
    };
    for (const auto &[line, reference] : lines) {
        QCOMPARE(Junctions(line), Junctions(reference));
        QCOMPARE(GridWidth(line), GridWidth(reference));
        const QList<GridRun> runs = GridRuns(line);
        const QList<GridRun> expected = GridRuns(reference);
        // This has to precede the loop: a failed QCOMPARE leaves the function, so expected.at(i)
        // is not reached with an index past its end.
        QCOMPARE(runs.size(), expected.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs.at(i).left, expected.at(i).left);
            QCOMPARE(runs.at(i).text, expected.at(i).text);
            for (const QChar c : runs.at(i).text)
                QVERIFY2(!IsHiddenFormatChar(c.unicode()), qPrintable(QString::number(c.unicode(), 16)));
        }
        // The digits stay in the runs of their own cells.
        QVERIFY(runs.size() >= 2);
    }

    // A remark of a megabyte is painted by its start only.
    const QList<GridRun> huge = GridRuns(
        JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, name, 1, 1.0, remark + QString(1 << 20, u'x')));
    // The limit counts stored characters, hidden ones included, which are dropped after the cut. A
    // remark of 10 characters with 3 hidden ones gives MaxShownChars - 10 + 7.
    QCOMPARE(huge.last().text.size(), MaxShownChars - remark.size() + VisibleText(remark).size());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output is included below; without it the
// meta-object would be missing at link time.
QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
