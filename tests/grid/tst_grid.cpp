/*
 * Checks the text grid from single cells up to exported files: widths and cutting, rule lines,
 * whole lines of the four layouts, the handling of clicks, painting, and CSV output compared byte
 * for byte. Many tests build a small list with Fill, whose fixed order of lines makes the row
 * numbers in the data tables predictable. The export tests pass the list's lines and ids on, write
 * into the temporary folder and read the bytes back, while Ui::Script supplies the answers to
 * dialogs and records what was shown. The shared App() state is reset by init before each test.
 */
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>
#include <QUrl>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

using namespace Qt::StringLiterals;

namespace {

QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}
// A rule character and a junction are 180 units wide each, twice a blank, so Rules(5, j) spans the
// same 1080 units as Sp(10) and a bar.
QString Rules(int n, char16_t junction)
{
    return QString(n, QChar(0x2500)) + QChar(junction);
}
const char16_t kCross = u'┼';
const char16_t kBottom = u'┴';

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Unit positions of the bars and junctions in a line.
QList<int> Junctions(const QString &line)
{
    // The width is added before the test, so each position is the right edge of its bar: ten
    // blanks and a bar give 10 * 90 + 180 = 1080.
    QList<int> out;
    int pos = 0;
    for (const QChar c : line) {
        pos += GridWidth(QString(c));
        if (c == u'│' || c == u'┼' || c == u'┴')
            out.append(pos);
    }
    return out;
}

// Builds a grid as the windows do: header, separator, (data, separator)...,
// totals, closing lines.
void Fill(GridList &list, GridLayout layout, const QStringList &data, const QStringList &ids,
          const QString &totals)
{
    GridHeader(list, layout);
    GridRule(list, layout, GridRuleKind::Separator);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // value() gives an empty id where ids is shorter than data, which lets callers without ids
        // pass an empty list.
        list.append(data.at(i), ids.value(i));
        GridRule(list, layout, GridRuleKind::Separator);
    }
    list.append(totals);
    GridClosingLines(list, layout);
}

QString TempPath(const QString &name)
{
    // The export appends to an existing file, so a leftover of an earlier run would end up in
    // front of the expected bytes.
    const QString p = QDir(TestEnv::TempFolder()).filePath(name);
    QFile::remove(p);
    return p;
}

}  // namespace

// Qt Test runs a slot with a _data partner once for each row of its table, and init before each of
// these runs, so no row may rely on what an earlier one left in App().
class TstGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        // The two words come after the reset, since GridHeader takes its captions from App() and
        // the expected texts are written with 物品 and 存量.
        TestEnv::ResetState();
        App().ItemWord = u"物品"_s;
        App().QtyWord = u"存量"_s;
    }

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
    void itemOfLine_data();
    void itemOfLine();
    void hiddenFormatCharacters_data();
    void hiddenFormatCharacters();
    void cellsPaintedInTheirColumns();
    void clickRule_data();
    void clickRule();
    void clickOnTheList();
    void restoreLine_data();
    void restoreLine();

    void csvSummary();
    void csvBalance();
    void csvJournal();
    void csvEncoding();
    void gbkAsTheEncoder_data();
    void gbkAsTheEncoder();
    void csvFieldsReadBack_data();
    void csvFieldsReadBack();
    void csvPathEnding_data();
    void csvPathEnding();
    void exportFlowAppendsAndOpens();
    void exportFlowJournalEmptyAndCancel();
    void exportDialogStartFolder();
    void exportWriteFailure();
    void openExportedMissingFile();

    void modelTester();
    void manyLinesLoadFast();
};

void TstGrid::width_data()
{
    // A half-width character counts 90 units and a full-width one 180. Only printable ASCII is
    // narrow in these rows: even é and control characters count 180, while hidden format
    // characters count 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << u" ~aZ09"_s << 540;
    QTest::newRow("chinese") << u"操作员"_s << 540;
    QTest::newRow("full-width punctuation") << u"：，“"_s << 540;
    QTest::newRow("box drawing") << u"│─┼┴"_s << 720;
    QTest::newRow("tab and control") << u"\t\x01"_s << 360;
    QTest::newRow("latin-1") << u"é"_s << 180;
    // The two surrogates of the emoji are measured together: 90 + 180 = 270, not 90 + 360.
    QTest::newRow("emoji counts once") << u"a😀"_s << 270;
    QTest::newRow("hidden format characters count nothing")
        << u"\u200B\u200C\u200D\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2060\u2061\u2062\u2063"
           u"\u2064\u2066\u2067\u2068\u2069\uFEFF\u061C"_s
        << 0;
    QTest::newRow("override between digits") << u"12\u202E34"_s << 360;
    // These seven characters stand just outside the hidden ranges or in the gaps between them, so
    // each must keep its full width: 7 * 180 = 1260.
    QTest::newRow("neighbours of the ranges count")
        << u"\u200A\u2010\u2029\u2030\u2065\u206A\u061B"_s << 1260;
}

void TstGrid::width()
{
    QFETCH(QString, text);
    QFETCH(int, units);
    QCOMPARE(GridWidth(text), units);
}

void TstGrid::textCell_data()
{
    // The text is cut to what fits the width asked for, then padded to the next multiple of 90
    // before the bar. The two limits differ: 890 pads to 900, yet a tenth letter would need 900
    // and is dropped, so nine letters and one blank remain.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("w");
    QTest::addColumn<QString>("cell");
    QTest::newRow("caption in 890") << u"  操作员"_s << 890 << u"  操作员  │"_s;
    QTest::newRow("11 letters in 890") << u"abcdefghijk"_s << 890 << u"abcdefghi │"_s;
    QTest::newRow("5 chinese in 890") << u"一二三四五"_s << 890 << u"一二三四  │"_s;
    QTest::newRow("20 chinese in 3000")
        << u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s << 3000 << u"一二三四五六七八九十甲乙丙丁戊己  │"_s;
    QTest::newRow("empty") << QString() << 890 << Sp(10) + u"│"_s;
    QTest::newRow("blank cell 1000") << u" "_s << 1000 << Sp(12) + u"│"_s;
    QTest::newRow("exact fit") << u"2013-01-11 08:51"_s << 1440 << u"2013-01-11 08:51│"_s;
    // Eight letters take 720 units and the emoji would make 900, more than 800, so both of its
    // surrogates go and one blank pads to 810.
    QTest::newRow("no half emoji") << u"abcdefgh😀"_s << 800 << u"abcdefgh │"_s;
}

void TstGrid::textCell()
{
    QFETCH(QString, text);
    QFETCH(int, w);
    QFETCH(QString, cell);
    QCOMPARE(GridTextCell(text, w), cell);
}

void TstGrid::numberCell_data()
{
    // Numbers are right-aligned in 12 characters (1080 units). A longer one is not cut but pushes
    // its bar to the right, as the last row shows.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("10") << 10.0 << Sp(10) + u"10│"_s;
    QTest::newRow("fraction") << 0.5 << Sp(9) + u"0.5│"_s;
    QTest::newRow("zero") << 0.0 << Sp(11) + u"0│"_s;
    QTest::newRow("12 characters fill exactly") << -12345678.25 << u"-12345678.25│"_s;
    QTest::newRow("13 characters shown whole") << -123456789.25 << u"-123456789.25│"_s;
}

void TstGrid::numberCell()
{
    QFETCH(double, value);
    QFETCH(QString, cell);
    QCOMPARE(GridNumberCell(value), cell);
    QCOMPARE(GridNumberField(value), cell.chopped(1));
}

void TstGrid::ruleLines_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("bottom");
    // The counts are rule characters per column, each group followed by j. With summaryTail the
    // last junction stays ┼ whatever j is; k is counted only in that case, because && stops before
    // ++k otherwise.
    auto line = [](std::initializer_list<int> counts, char16_t j, bool summaryTail = false) {
        QString s;
        int k = 0;
        for (int n : counts) {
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
    // Only the bars that both lines share are counted. The journal rule has one more junction
    // behind the remark, where the text line has no bar, and the summary rule has one past its
    // last column.
    QTest::addColumn<int>("columns");  // junctions that must line up
    QTest::newRow("journal") << int(GridLayout::Journal)
                             << JournalDataLine(u"张三"_s, u"2013-01-11 08:51"_s, u"苹果"_s, -3, std::nullopt,
                                                u"x"_s)
                             << 5;
    QTest::newRow("journal with balance")
        << int(GridLayout::JournalBalance)
        << JournalDataLine(u"张三"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 3, 7.5, u"x"_s) << 6;
    QTest::newRow("summary") << int(GridLayout::Summary) << SummaryDataLine(u"苹果"_s, 1, 2, 3, 4) << 5;
    // Only the first junction is comparable: the rule's second ends at 4320 + 12 * 180 + 180 =
    // 6660 units, the blank line's second bar at 4320 + 23 * 90 + 180 = 6570.
    QTest::newRow("balance") << int(GridLayout::Balance) << BalanceBlankLine() << 1;
}

void TstGrid::junctionsStandUnderBars()
{
    QFETCH(int, layout);
    QFETCH(QString, line);
    QFETCH(int, columns);
    const auto l = GridLayout(layout);
    // For the journal this gives 1080, 2880, 6120, 7380 and 8640 units, and the data, caption and
    // spacer lines must have their bars there too. A change of one column's width therefore has to
    // reach the rule and all three kinds of text line.
    const QList<int> rule = Junctions(GridRuleLine(l, GridRuleKind::Separator)).mid(0, columns);
    QCOMPARE(Junctions(line).mid(0, columns), rule);
    QCOMPARE(Junctions(GridCaptionLine(l, u"物品"_s, u"存量"_s)).mid(0, columns), rule);
    QCOMPARE(Junctions(GridSpacerLine(l)).mid(0, columns), rule);
}

void TstGrid::headerAndClosingLines()
{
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

    // The names give the width asked for; the blanks come from rounding up to 90 units: 890 gives
    // 10, 1590 gives 18, 3000 gives 34 and 1000 gives 12.
    const QString b890 = Sp(10) + u"│"_s, b1590 = Sp(18) + u"│"_s, b3000 = Sp(34) + u"│"_s,
                  b1000 = Sp(12) + u"│"_s;
    // The blank after the cells comes with the balance column only.
    QCOMPARE(GridSpacerLine(GridLayout::Journal), b890 + b1590 + b3000 + b1000 + b1000);
    QCOMPARE(GridSpacerLine(GridLayout::JournalBalance),
             b890 + b1590 + b3000 + b1000 + b1000 + b1000 + u" "_s);
    QCOMPARE(GridSpacerLine(GridLayout::Summary), b3000 + b1000 + b1000 + b1000 + b1000);
    QCOMPARE(GridSpacerLine(GridLayout::Balance), Sp(46) + u"│"_s);

    // The balance list's first closing rule is no plain separator: it has ┼ after the item column
    // and ┴ at its end, whereas the separator between its data lines has ┼ in both places.
    QCOMPARE(GridClosingLineTexts(GridLayout::Balance),
             (QStringList{Rules(23, kCross) + Rules(12, kBottom), Sp(46) + u"│"_s,
                          Rules(23, kBottom) + Rules(12, kBottom)}));
    QCOMPARE(GridClosingLineTexts(GridLayout::Summary),
             (QStringList{GridRuleLine(GridLayout::Summary, GridRuleKind::Separator),
                          GridSpacerLine(GridLayout::Summary),
                          GridRuleLine(GridLayout::Summary, GridRuleKind::Bottom)}));

    // GridHeader clears lines and ids, writes two lines, disables the buttons.
    GridList list;
    list.append(u"old"_s, u"A0101"_s);
    QPushButton export1, other;
    // The journal header with a balance must keep the remembered line, so that
    // RestoreListSelection can use it after a refill; the balance header resets it to -1.
    list.setRememberedLine(5);
    GridHeader(list, GridLayout::JournalBalance, {&export1, &other});
    QCOMPARE(list.lines(), GridHeaderLines(GridLayout::JournalBalance, u"物品"_s, u"存量"_s));
    QCOMPARE(list.ids(), (QStringList{QString(), QString()}));
    QVERIFY(!export1.isEnabled() && !other.isEnabled());
    QCOMPARE(list.rememberedLine(), 5);
    GridHeader(list, GridLayout::Balance);
    QCOMPARE(list.rememberedLine(), -1);
    GridClosingLines(list, GridLayout::Balance);
    QCOMPARE(list.count(), 5);
    QCOMPARE(list.ids().size(), 5);
}

void TstGrid::dataAndTotalsLines()
{
    const QString cells = u"管理员    │2013-01-11 08:51  │苹果"_s + Sp(30) + u"│"_s;
    const QString blank = Sp(12) + u"│"_s;
    // The sign picks the column and is then dropped: -2.5 shows as 2.5 under the decreases while
    // the increase cell stays blank. Without a balance (nullopt) the whole column is missing, not
    // just empty, and the remark follows with its inner blanks kept.
    QCOMPARE(JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, -2.5, std::nullopt, u"a  b"_s),
             cells + blank + Sp(9) + u"2.5│a  b"_s);
    // zero goes to the increase column
    QCOMPARE(JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 0, 12.0, QString()),
             cells + Sp(11) + u"0│"_s + blank + Sp(10) + u"12│"_s);
    const QString totalsHead = Sp(10) + u"│"_s + Sp(18) + u"│"_s + Sp(8) + u"合计："_s + Sp(20) + u"│"_s;
    QCOMPARE(JournalTotalsLine(10, 2.5, std::nullopt), totalsHead + Sp(10) + u"10│"_s + Sp(9) + u"2.5│"_s);
    QCOMPARE(JournalTotalsLine(10, 2.5, -1.0),
             totalsHead + Sp(10) + u"10│"_s + Sp(9) + u"2.5│"_s + Sp(10) + u"-1│"_s);

    QCOMPARE(SummaryTotalsLine(1, 2, 3, 0), Sp(6) + u"合计："_s + Sp(22) + u"│"_s + Sp(11) + u"1│"_s +
                                                Sp(11) + u"2│"_s + Sp(11) + u"3│"_s + Sp(11) + u"0│"_s);
    QCOMPARE(SummaryBlankLine(), Sp(34) + u"│"_s + QString(Sp(12) + u"│"_s).repeated(4));
    // The number of a data line is set in by two more blanks than that of the totals line: 14
    // characters after the bar against 12. Neither line ends with a bar, though the blank line
    // does.
    QCOMPARE(BalanceDataLine(u"苹果"_s, 12.5), u"苹果"_s + Sp(42) + u"│"_s + Sp(2) + Sp(8) + u"12.5"_s);
    QCOMPARE(BalanceTotalsLine(12.5), Sp(3) + u"合计："_s + Sp(37) + u"│"_s + Sp(8) + u"12.5"_s);
    QCOMPARE(BalanceBlankLine(), Sp(46) + u"│"_s + Sp(23) + u"│"_s);
}

void TstGrid::itemOfLine_data()
{
    // Lines without an item, such as header, rules, totals and spacer, give an empty string, and
    // so does an index past the end or a name the chooser does not hold.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    // 0,1 header, 2 separator, 3 long item, 4 sep, 5 "[A]", 6 sep, 7 "a*b", 8 sep,
    // 9 unknown, 10 sep, 11 totals, 12 sep, 13 spacer, 14 bottom
    QTest::newRow("header") << 1 << QString();
    QTest::newRow("first separator") << 2 << QString();
    QTest::newRow("cut item found by pattern") << 3 << u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s;
    QTest::newRow("rule line") << 4 << QString();
    // Taken as a pattern, [A] would match the plain A that stands earlier in the chooser, so the
    // exact comparison has to come first.
    QTest::newRow("[A] found by equality") << 5 << u"[A]"_s;
    QTest::newRow("a*b found by equality") << 7 << u"a*b"_s;
    QTest::newRow("unknown item") << 9 << QString();
    QTest::newRow("totals") << 11 << QString();
    QTest::newRow("spacer") << 13 << QString();
    QTest::newRow("bottom") << 14 << QString();
    QTest::newRow("beyond the list") << 40 << QString();
}

void TstGrid::hiddenFormatCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::newRow("right-to-left override") << u"\u202E苹果"_s << u"\u202E5.4321"_s;
    QTest::newRow("override mid name") << u"螺丝\u202E12"_s << u"ab\u202Ecd"_s;
    QTest::newRow("embeddings and pop") << u"\u202A甲\u202B乙\u202C"_s << u"\u202Dx\u202C"_s;
    QTest::newRow("isolates") << u"\u2066a\u2067b\u2068c\u2069"_s << u"\u2067-5\u2069"_s;
    QTest::newRow("marks") << u"\u200E\u200F\u061Cname"_s << u"\u200F"_s;
    QTest::newRow("zero-width and joiners")
        << u"a\u200Bb\u200Cc\u200Dd\u2060e"_s << u"\u2061\u2062\u2063\u2064"_s;
    QTest::newRow("byte-order mark") << u"\uFEFF梨"_s << u"\uFEFF"_s;
    // Thirty visible characters need 5400 units against the 3000 of an item cell, so this name is
    // also cut, while its overrides add no width.
    QTest::newRow("many overrides in a long name") << QString(u"\u202E甲"_s).repeated(30) << QString();
    QTest::newRow("hebrew letters stay") << u"\u05D0\u05D1 12"_s << u"\u05D2"_s;
}

// A name or remark holding hidden format characters: the cells keep their
// columns, the painted runs carry none of them, and the line still leads to
// the stored name.
void TstGrid::hiddenFormatCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, remark);
    const QString plain = VisibleText(name);
    QVERIFY(!name.isEmpty());
    for (const QChar c : plain)
        QVERIFY(!IsHiddenFormatChar(c.unicode()));

    // Each pair holds the line with the raw texts and the same line built from the visible texts;
    // the second is the reference for bar positions, total width and painted runs.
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
    // The limit applies to the raw text, and the hidden characters are removed afterwards. An
    // override and 5.4321 are 7 characters with 6 visible, so the last run is MaxShownChars - 7 +
    // 6 long; taking them out first would give the full MaxShownChars.
    QCOMPARE(huge.last().text.size(), MaxShownChars - remark.size() + VisibleText(remark).size());

    // The stored name is found again, whole or cut to its cell.
    GridList list;
    Fill(list, GridLayout::Summary, {SummaryDataLine(name, 0, 1, 0, 1)}, {}, SummaryTotalsLine(0, 1, 0, 1));
    QComboBox chooser;
    // The visible name with an x stands before the stored one, so a search that ignores hidden
    // characters and takes the first similar entry would return the wrong item.
    chooser.addItems({u"全部物品"_s, QString(), plain + u"x"_s, name});
    QCOMPARE(GridItemOfLine(list, 3, chooser), name);
    GridList balance;
    Fill(balance, GridLayout::Balance, {BalanceDataLine(name, 1)}, {}, BalanceTotalsLine(1));
    QCOMPARE(GridItemOfLine(balance, 3, chooser), name);
}

// The list paints each cell at its column: a name with hidden format
// characters paints as the same name without them, and right-to-left letters
// change nothing outside the item cell.
void TstGrid::cellsPaintedInTheirColumns()
{
    // Renders a list holding just this line and cuts the image to its row, so that two lines can
    // be compared pixel by pixel. The events are processed after show(), so that the layout is
    // done before the viewport is rendered.
    const auto paint = [](const QString &line) {
        GridList list;
        list.resize(1400, 80);
        list.append(line);
        list.show();
        QCoreApplication::processEvents();
        QImage img(list.viewport()->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        list.viewport()->render(&img);
        return img.copy(list.visualRect(list.lineModel()->index(0)));
    };
    const auto line = [](const QString &item) {
        return JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, item, 1234.5, 12.0, u"x"_s);
    };
    const QImage blank = paint(line(QString()));
    // The item cell runs from 2880 to 5940 units, its bar follows.
    const int halfPx = QFontMetrics(GridFont()).horizontalAdvance(QLatin1Char('0'));
    // Units become pixels through the width of a 0, which stands for 90 units: the cell covers the
    // half-widths from 2880 / 90 = 32 to 5940 / 90 = 66. Both divide without a rest, so no
    // rounding shifts the borders.
    const int left = 2 + 2880 / 90 * halfPx, right = 2 + 5940 / 90 * halfPx;
    const auto sameOutsideItem = [&](const QImage &a) {
        if (a.size() != blank.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if ((x < left || x >= right) && a.pixel(x, y) != blank.pixel(x, y))
                    return false;
        return true;
    };
    for (const QString &name : {u"\u202E苹果"_s, u"苹\u2067果\u200B"_s, u"\u202E1234.5"_s})
        QCOMPARE(paint(line(name)), paint(line(VisibleText(name))));
    // The 80 letters of the last name exceed the 34 half-widths of the cell, so it also shows that
    // overlong right-to-left text stops at the bar.
    for (const QString &name : {u"\u202E苹果"_s, u"\u05D0\u05D1\u05D2 12"_s, u"\u0627\u0644 5.4321"_s,
                                QString(u"\u05D0"_s).repeated(80)})
        QVERIFY2(sameOutsideItem(paint(line(name))), qPrintable(name));
}

void TstGrid::itemOfLine()
{
    QFETCH(int, index);
    QFETCH(QString, item);
    const QString longItem = u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s;
    GridList list;
    // "a*bc" comes first: "a*b" must be found by its exact name, not by the pattern.
    Fill(list, GridLayout::Summary,
         {SummaryDataLine(longItem, 0, 0, 0, 0), SummaryDataLine(u"[A]"_s, 0, 0, 0, 0),
          SummaryDataLine(u"a*b"_s, 0, 0, 0, 0), SummaryDataLine(u"梨"_s, 0, 0, 0, 0)},
         {}, SummaryTotalsLine(0, 0, 0, 0));
    QComboBox chooser;
    // The entry ending in 戊X differs from the long item only from the 16th character on, the last
    // one that fits the cell, so the cut text has to be compared right to its end.
    chooser.addItems({u"全部物品"_s, QString(), u"A"_s, u"a*bc"_s, u"一二三四五六七八九十甲乙丙丁戊X"_s,
                      longItem, u"[A]"_s, u"a*b"_s});
    QCOMPARE(GridItemOfLine(list, index, chooser), item);
}

void TstGrid::clickRule_data()
{
    // A rule line normally passes the selection on to its neighbour in the direction of the move,
    // which is read from selected against remembered. The separator at 4 gives 5 when coming from
    // 3, and 3 when coming from 5; with nothing remembered (-1) the move counts as downward, and
    // with equal numbers there is no direction and the line stays.
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("result");
    // lines: 0 spacer, 1 caption, 2 S, 3 D, 4 S, 5 D, 6 S, 7 totals, 8 S, 9 spacer, 10 bottom
    QTest::newRow("data line") << 5 << 3 << 5;
    QTest::newRow("separator moving down") << 4 << 3 << 5;
    QTest::newRow("separator moving up") << 4 << 5 << 3;
    QTest::newRow("separator from nowhere") << 2 << -1 << 3;
    QTest::newRow("same line stays") << 4 << 4 << 4;
    // Below the last line there is nothing to move to, so moving down onto it stays there, while
    // moving up from beyond it goes on to 9.
    QTest::newRow("last line stays") << 10 << 7 << 10;
    QTest::newRow("bottom line moving up") << 10 << 12 << 9;
    QTest::newRow("closing separator down") << 8 << 7 << 9;
    QTest::newRow("nothing selected") << -1 << 3 << -1;
}

void TstGrid::clickRule()
{
    QFETCH(int, selected);
    QFETCH(int, remembered);
    QFETCH(int, result);
    GridList list;
    Fill(list, GridLayout::Journal,
         {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {}),
          JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})},
         {u"A0101"_s, u"A0102"_s}, JournalTotalsLine(2, 0, std::nullopt));
    QCOMPARE(list.count(), 11);
    QCOMPARE(GridClickLine(list.lines(), selected, remembered), result);
}

void TstGrid::clickOnTheList()
{
    GridList list;
    Fill(list, GridLayout::Journal,
         {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {}),
          JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})},
         {u"A0101"_s, u"A0102"_s}, JournalTotalsLine(2, 0, std::nullopt));
    list.resize(600, 400);
    list.show();
    QList<int> seen;
    // This is connected before the first selection. A click on a rule reports only the line it
    // ends on: 4 does not appear in seen, only 5.
    connect(&list, &GridList::lineSelected, [&seen](int r) { seen.append(r); });
    list.selectLine(3);
    QCOMPARE(list.rememberedLine(), 3);
    // A user's click on the row separator below passes over it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(4, 0)).center());
    QCOMPARE(list.selectedLine(), 5);
    QCOMPARE(list.rememberedLine(), 5);
    list.selectLine(2);  // moving up: lands on the caption line
    QCOMPARE(list.selectedLine(), 1);
    list.selectLine(10);
    QCOMPARE(list.selectedLine(), 10);
    QCOMPARE(seen, (QList<int>{3, 5, 1, 10}));
    // Clearing the selection leaves the remembered line at 10, so the place is not lost and can be
    // restored later.
    list.selectLine(-1);
    QCOMPARE(list.selectedLine(), -1);
    QCOMPARE(list.rememberedLine(), 10);
}

void TstGrid::restoreLine_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("result");  // -2 = leave the selection alone
    // 11 lines as in clickRule
    QTest::newRow("already selected") << 5 << 5 << -2;
    QTest::newRow("data line") << -1 << 5 << 5;
    QTest::newRow("beyond the end") << -1 << 30 << 9;
    QTest::newRow("rule near the top goes down") << -1 << 2 << 3;
    QTest::newRow("rule lower goes up") << -1 << 6 << 5;
    QTest::newRow("the last line is not selected") << -1 << 10 << 9;
    QTest::newRow("none clears") << 3 << -1 << -1;
}

void TstGrid::restoreLine()
{
    QFETCH(int, selected);
    QFETCH(int, remembered);
    QFETCH(int, result);
    GridList list;
    Fill(list, GridLayout::Journal,
         {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {}),
          JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})},
         {u"A0101"_s, u"A0102"_s}, JournalTotalsLine(2, 0, std::nullopt));
    const std::optional<int> r = GridRestoreLine(list.lines(), selected, remembered);
    // nullopt, meaning no change, becomes -2, since -1 is already the answer that clears the
    // selection.
    QCOMPARE(r.value_or(-2), result);

    if (selected >= 0)
        list.selectLine(selected);
    // This must follow selectLine(), which itself sets the remembered line and would overwrite the
    // value under test.
    list.setRememberedLine(remembered);
    RestoreListSelection(list);
    QCOMPARE(list.selectedLine(), result == -2 ? selected : result);
}

void TstGrid::csvSummary()
{
    GridList list;
    Fill(list, GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 10, 5, 2.5, 12.5)}, {},
         SummaryTotalsLine(10, 5, 2.5, 12.5));
    const QString path = TempPath(u"summary.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Summary, list.lines(), list.ids()));
    // Bars turn into commas, rule lines and the blank line above the caption are left out, and the
    // cells keep their filling blanks. The closing blank line stays as a line of blanks and
    // commas. The Chinese texts are given as GBK bytes, two for each character.
    const QByteArray b1000 = Sp(12).toLatin1() + ",";
    QByteArray expected;
    expected += "  \xCE\xEF\xC6\xB7" + Sp(28).toLatin1() +
                ",  \xC6\xDA\xB3\xF5\xB4\xE6\xC1\xBF  ,  \xD4\xF6\xBC\xD3" + Sp(6).toLatin1() +
                ",  \xBC\xF5\xC9\xD9" + Sp(6).toLatin1() + ",  \xC6\xDA\xC4\xA9\xB4\xE6\xC1\xBF  ,\r\n";
    const QByteArray numbers = Sp(10).toLatin1() + "10," + Sp(11).toLatin1() + "5," + Sp(9).toLatin1() +
                               "2.5," + Sp(8).toLatin1() + "12.5,\r\n";
    expected += "\xC6\xBB\xB9\xFB" + Sp(30).toLatin1() + "," + numbers;
    expected += Sp(6).toLatin1() + "\xBA\xCF\xBC\xC6\xA3\xBA" + Sp(22).toLatin1() + "," + numbers;
    expected += Sp(34).toLatin1() + "," + b1000 + b1000 + b1000 + b1000 + "\r\n";
    QCOMPARE(ReadAll(path), expected);
}

void TstGrid::csvBalance()
{
    GridList list;
    Fill(list, GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 12.5), BalanceDataLine(u"梨"_s, -3)}, {},
         BalanceTotalsLine(9.5));
    const QString path = TempPath(u"balance.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Balance, list.lines(), list.ids()));
    // The balance list is written differently: the blank line above the caption is kept and the
    // closing one is not, and each run of blanks shrinks to one, so 46 blanks and a bar become a
    // blank and a comma.
    QCOMPARE(ReadAll(path), QByteArray(" ,\r\n"
                                       " \xCE\xEF\xC6\xB7 ,\xB4\xE6\xC1\xBF ,\r\n"
                                       "\xC6\xBB\xB9\xFB , 12.5\r\n"
                                       "\xC0\xE6 , -3\r\n"
                                       " \xBA\xCF\xBC\xC6\xA3\xBA , 9.5\r\n"));

    // Items came back but the filter kept none: the totals follow the first
    // separator, and still reach the file.
    GridHeader(list, GridLayout::Balance);
    GridRule(list, GridLayout::Balance, GridRuleKind::Separator);
    list.append(BalanceTotalsLine(0));
    GridClosingLines(list, GridLayout::Balance);
    const QList<GridCsvLine> lines = GridCsvLines(GridLayout::Balance, list.lines(), list.ids());
    // These are the blank line, the caption and the totals; finding the totals must not depend on
    // a data line before them.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last().text, u" 合计： , 0"_s);
}

void TstGrid::csvJournal()
{
    GridList list;
    App().Hooks.now = nullptr;
    Fill(list, GridLayout::Journal,
         {JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 10, std::nullopt,
                          u"进货   两箱  x"_s),
          JournalDataLine(u"张三"_s, u"2013-01-11 09:05"_s, u"苹果"_s, -2, std::nullopt, QString())},
         {u"A0111000001"_s, u"A0111000002"_s}, JournalTotalsLine(10, 2, std::nullopt));
    const QString path = TempPath(u"journal.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Journal, list.lines(), list.ids()));
    // Splitting at LF leaves the CR at the end of each piece, which is why the expected texts end
    // in one.
    const QList<QByteArray> got = ReadAll(path).split('\n');
    QCOMPARE(got.size(), 5);  // four lines and the empty rest
    // The caption keeps its filling spaces.
    QCOMPARE(got.at(0),
             QByteArray("  \xB2\xD9\xD7\xF7\xD4\xB1  ,  \xCA\xB1\xBC\xE4" + Sp(12).toLatin1() +
                        ",  \xCE\xEF\xC6\xB7" + Sp(28).toLatin1() + ",  \xD4\xF6\xBC\xD3" + Sp(6).toLatin1() +
                        ",  \xBC\xF5\xC9\xD9" + Sp(6).toLatin1() + ",  \xB1\xB8\xD7\xA2\r"));
    // Data lines: one space where a cell was filled, the remark's runs too.
    QCOMPARE(got.at(1), QByteArray("\xB9\xDC\xC0\xED\xD4\xB1 ,2013-01-11 08:51 ,\xC6\xBB\xB9\xFB , 10, ,"
                                   "\xBD\xF8\xBB\xF5 \xC1\xBD\xCF\xE4 x\r"));
    // The empty increase cell shrinks to one blank, while an empty remark leaves nothing after the
    // last comma.
    QCOMPARE(got.at(2), QByteArray("\xD5\xC5\xC8\xFD ,2013-01-11 09:05 ,\xC6\xBB\xB9\xFB , , 2,\r"));
    // The totals line keeps all its spaces and ends with ",".
    QCOMPARE(got.at(3), QByteArray(Sp(10).toLatin1() + "," + Sp(18).toLatin1() + "," + Sp(8).toLatin1() +
                                   "\xBA\xCF\xBC\xC6\xA3\xBA" + Sp(20).toLatin1() + "," + Sp(10).toLatin1() +
                                   "10," + Sp(11).toLatin1() + "2,\r"));
    QCOMPARE(got.at(4), QByteArray());
}

// Rows of a CSV file as a spreadsheet reads them: Python's csv module on the
// file decoded from GBK; each row's fields joined by "|" (tests keep "|" out
// of the texts).
QStringList ReadWithCsvModule(const QString &path)
{
    QProcess py;
    // newline='' hands line breaks inside fields to the csv module unchanged. Each row is ended by
    // a zero byte rather than a line break, because the fields themselves may hold line breaks.
    py.start(u"python3"_s, {u"-c"_s,
                            u"import csv,sys\n"
                            "with open(sys.argv[1], encoding='gbk', newline='') as f:\n"
                            "    for row in csv.reader(f):\n"
                            "        sys.stdout.buffer.write(('|'.join(row) + '\\0').encode('utf-8'))\n"_s,
                            path});
    // A missing or failing python3 gives an empty list, on which the caller's count of rows then
    // fails.
    if (!py.waitForFinished(20000) || py.exitCode() != 0) {
        qWarning("python3: %s", py.readAllStandardError().constData());
        return {};
    }
    QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split(QChar(0));
    rows.removeLast();
    return rows;
}

void TstGrid::csvFieldsReadBack_data()
{
    // item and remark are what is stored, itemField and remarkField what the csv reader returns.
    // The item field has a blank at its end because the cell's filling shrinks to one; the remark
    // is not padded.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("itemField");
    QTest::addColumn<QString>("remarkField");
    const QString cr(QChar(13));
    QTest::newRow("plain") << u"苹果"_s << u"进货"_s << u"苹果 "_s << u"进货"_s;
    QTest::newRow("quote first") << u"苹果"_s << u"\"好\" 货"_s << u"苹果 "_s << u"\"好\" 货"_s;
    QTest::newRow("quote inside item") << u"12\"屏"_s << QString() << u"12\"屏 "_s << QString();
    QTest::newRow("comma from another client") << u"梨,大"_s << u"a,b"_s << u"梨,大 "_s << u"a,b"_s;
    QTest::newRow("line breaks") << u"桃"_s << u"一" + cr + u"二\n三"_s << u"桃 "_s
                                 << u"一" + cr + u"二\n三"_s;
    // A field that begins with =, +, -, @, a tab or a CR gets an apostrophe in front, so that a
    // spreadsheet takes it as text. A leading quote gets none, as an earlier row shows.
    QTest::newRow("formula") << u"=1+1"_s << u"=SUM(A1:A9)"_s << u"'=1+1 "_s << u"'=SUM(A1:A9)"_s;
    QTest::newRow("plus, minus, at") << u"+A"_s << u"@cmd"_s << u"'+A "_s << u"'@cmd"_s;
    QTest::newRow("minus remark") << u"-B"_s << u"-5 计划外"_s << u"'-B "_s << u"'-5 计划外"_s;
    QTest::newRow("tab and CR first") << u"\t甲"_s << cr + u"乙"_s << u"'\t甲 "_s << u"'" + cr + u"乙"_s;
}

// Fields a spreadsheet would split, join or evaluate come back as they were
// stored, every row in its place; numbers stay bare.
void TstGrid::csvFieldsReadBack()
{
    QFETCH(QString, item);
    QFETCH(QString, remark);
    QFETCH(QString, itemField);
    QFETCH(QString, remarkField);
    GridList journal;
    Fill(journal, GridLayout::Journal,
         {JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, item, -10, std::nullopt, remark),
          JournalDataLine(u"张三"_s, u"2013-01-11 09:05"_s, u"梨"_s, 2, std::nullopt, u"后"_s)},
         {u"A0111000001"_s, u"A0111000002"_s}, JournalTotalsLine(2, 10, std::nullopt));
    const QString path = TempPath(u"fields.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Journal, journal.lines(), journal.ids()));
    GridList summary;
    Fill(summary, GridLayout::Summary, {SummaryDataLine(item, 1, -2, 3, -4)}, {},
         SummaryTotalsLine(1, -2, 3, -4));
    // The path is the same as before: the export appends, so the file holds the four journal rows
    // followed by four of the summary (caption, data, totals, closing blank line).
    QVERIFY(ExportGridCsvFile(path, GridLayout::Summary, summary.lines(), summary.ids()));

    const QStringList rows = ReadWithCsvModule(path);
    QCOMPARE(rows.size(), 4 + 4);
    QCOMPARE(rows.at(1), u"管理员 |2013-01-11 08:51 |"_s + itemField + u"| | 10|"_s + remarkField);
    QCOMPARE(rows.at(2), u"张三 |2013-01-11 09:05 |梨 | 2| |后"_s);
    QVERIFY(rows.at(3).contains(u"合计："_s));
    QVERIFY(rows.at(4).startsWith(u"  物品"_s));
    const QStringList data = rows.at(5).split(u'|');
    // There are five cells, and an empty sixth field because a summary line ends with a bar and so
    // with a comma.
    QCOMPARE(data.size(), 6);
    QCOMPARE(data.at(0).trimmed(), itemField.trimmed());
    // Negative amounts begin with a minus too, but must get no apostrophe, or a spreadsheet would
    // treat them as text.
    QCOMPARE(data.mid(1, 4).join(u'|').remove(u' '), u"1|-2|3|-4"_s);
}

void TstGrid::csvEncoding()
{
    GridList list;
    Fill(list, GridLayout::Balance, {BalanceDataLine(u"€😀é"_s, 1)}, {}, BalanceTotalsLine(1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(ExportGridCsv(buffer, GridLayout::Balance, list.lines(), list.ids()));
    // No byte-order mark; "€" has its code-page 936 code 0x80; an emoji has
    // none and becomes one "?".
    QVERIFY(bytes.startsWith(" ,\r\n "));
    QVERIFY(bytes.contains(QByteArray("\r\n\x80?\xA8\xA6 , 1\r\n")));
    QVERIFY(!bytes.contains(QByteArray("\n\n")));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
}

void TstGrid::gbkAsTheEncoder_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << u"abc, 1.5\r\n"_s;
    QTest::newRow("chinese") << u"管理员,物品甲 进货"_s;
    QTest::newRow("full width and box") << u"ＡＢ１　│─┼┴合计："_s;
    QTest::newRow("code page extras") << u"€·é×÷§"_s;
    // Each character outside the BMP is a surrogate pair and has to be looked up as one, not by
    // its halves.
    QTest::newRow("outside the BMP") << u"𠀀字😀a"_s;
    QTest::newRow("no GBK code") << u"한글ẞ\u0378"_s;
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + u",a"_s + QChar(0xDC00) + u"b"_s;
    QTest::newRow("controls") << QString(QChar(1)) + QChar(0x7F) + QChar(0x80) + QChar(0xA0);
}

// Looked up a character at a time, the bytes are those of the whole text
// encoded at once.
void TstGrid::gbkAsTheEncoder()
{
    QFETCH(QString, text);
    QStringEncoder gbk("GBK");
    const QByteArray whole = gbk.encode(text);
    GbkCsv csv;
    csv.append(text);
    csv.append(text);  // again, now from the table
    QCOMPARE(csv.bytes(), whole + whole);
    QCOMPARE(csv.encoded(text), whole);
}

void TstGrid::csvPathEnding_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    // The ending is compared without regard to case and kept as typed; any other name gets .csv
    // added, not swapped, so a.txt becomes a.txt.csv. The point counts as well: acsv does not end
    // in .csv.
    QTest::newRow("no ending") << u"/tmp/a"_s << u"/tmp/a.csv"_s;
    QTest::newRow("csv") << u"/tmp/a.csv"_s << u"/tmp/a.csv"_s;
    QTest::newRow("mixed case") << u"/tmp/a.CsV"_s << u"/tmp/a.CsV"_s;
    QTest::newRow("other ending") << u"/tmp/a.txt"_s << u"/tmp/a.txt.csv"_s;
    QTest::newRow("csv without point") << u"/tmp/acsv"_s << u"/tmp/acsv.csv"_s;
}

void TstGrid::csvPathEnding()
{
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QCOMPARE(CsvPathWithEnding(chosen), path);
    Ui::Script script;
    // The script answers the next save dialog with this path. An empty one stands for cancelling,
    // and SaveCsvDialog then returns an empty string without adding an ending.
    script.saveAs(chosen);
    QCOMPARE(SaveCsvDialog(u"汇总表"_s), path);
    QCOMPARE(script.dialogs, QStringList{u"汇总表 导出到Excel文件"_s});
    script.saveAs(QString());
    QCOMPARE(SaveCsvDialog(u"汇总表"_s), QString());
}

void TstGrid::exportFlowAppendsAndOpens()
{
    GridList list;
    list.resize(600, 300);
    list.show();
    Fill(list, GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 10, 5, 2.5, 12.5)}, {},
         SummaryTotalsLine(10, 5, 2.5, 12.5));
    const QString base = TempPath(u"twice"_s);
    // TempPath removed only the name without its ending, but the export writes to twice.csv, where
    // a leftover would add its bytes to the first result.
    QFile::remove(base + u".csv"_s);
    const QString doneText = u"数据导出完成！\r\r是否需要打开这个Excel文件？"_s;

    Ui::Script script;
    script.saveAs(base);
    script.answer(Ui::Answer::No);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    const QByteArray once = ReadAll(base + u".csv"_s);
    QVERIFY(!once.isEmpty());
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.at(0).text, doneText);
    QCOMPARE(script.messages.at(0).buttons, Ui::Buttons::YesNo);
    QCOMPARE(script.messages.at(0).icon, Ui::Icon::Information);
    QCOMPARE(script.messages.at(0).title, QString());
    QVERIFY(script.opened.isEmpty());
    // The selection ran down to the last line written (the closing spacer).
    QCOMPARE(list.selectedLine(), list.count() - 2);

    script.saveAs(base + u".csv"_s);
    script.answer(Ui::Answer::Yes);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    QCOMPARE(ReadAll(base + u".csv"_s), once + once);
    QCOMPARE(script.opened.size(), 1);
    QCOMPARE(QUrl(script.opened.at(0)).toLocalFile(), base + u".csv"_s);
    QVERIFY(script.unexpected.isEmpty());
}

// The dialog starts in the folder last exported to, else in the program's
// folder where it may be written, else in the documents folder.
void TstGrid::exportDialogStartFolder()
{
    GridList list;
    Fill(list, GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 1, 1, 0, 2)}, {},
         SummaryTotalsLine(1, 1, 0, 2));
    const QString keptFolder = App().AppFolder;
    // A folder stored earlier would win over the program's folder, so the setting is emptied
    // first.
    WriteSetting(u"晴簿云记账"_s, u"ExportFolder"_s, App().SettingsKey, QString());
    const QString program = QDir(TestEnv::TempFolder()).filePath(u"prog"_s);
    QVERIFY(QDir().mkpath(program));
    const QString elsewhere = QDir(TestEnv::TempFolder()).filePath(u"reports"_s);
    QVERIFY(QDir().mkpath(elsewhere));

    Ui::Script script;
    App().AppFolder = program + u"/"_s;
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    // A program folder that does not exist cannot be written to, which forces the fall back to the
    // documents folder. The export that follows succeeds and so makes the reports folder the start
    // of the third dialog.
    App().AppFolder = QDir(TestEnv::TempFolder()).filePath(u"not-there/"_s);
    script.saveAs(QDir(elsewhere).filePath(u"月报"_s));
    script.answer(Ui::Answer::No);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    // The folder is put back before the comparisons below, as a failing QCOMPARE leaves the
    // function at once.
    App().AppFolder = keptFolder;

    QCOMPARE(
        script.dialogStarts,
        (QStringList{
            QDir(program).filePath(u"*.csv"_s),
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(u"*.csv"_s),
            QDir(elsewhere).filePath(u"*.csv"_s)}));
    QVERIFY(QFile::exists(QDir(elsewhere).filePath(u"月报.csv"_s)));
}

void TstGrid::exportFlowJournalEmptyAndCancel()
{
    GridList list;
    Ui::Script script;
    // Header and closing lines alone count as an empty journal: there are 5 lines but no data
    // line. The check comes before the dialog, so no file name is asked for.
    GridHeader(list, GridLayout::JournalBalance);
    GridClosingLines(list, GridLayout::JournalBalance);
    QVERIFY(!ExportGridCsv(list, GridLayout::JournalBalance, u"明细表"_s));
    QCOMPARE(script.takeTexts(), QStringList{u"请先使用【统计】功能列出历史记录，才能进行导出操作！"_s});
    QVERIFY(script.dialogs.isEmpty());

    // Cancelling the dialog: nothing at all.
    Fill(list, GridLayout::Journal, {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})}, {u"A1"_s},
         JournalTotalsLine(1, 0, std::nullopt));
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Journal, u"明细表"_s));
    QCOMPARE(script.dialogs.size(), 1);
    // takeTexts() above emptied the messages, so only one from the cancelled export could show up
    // here.
    QVERIFY(script.messages.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

void TstGrid::exportWriteFailure()
{
    GridList list;
    Fill(list, GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 1)}, {}, BalanceTotalsLine(1));
    QString text;
    // Writing to /dev/full fails as on a full disk, which makes this error repeatable; where the
    // device does not exist this part is skipped.
    if (QFile::exists(u"/dev/full"_s)) {
        // The expected warning has to be announced before the call that causes it, and the test
        // fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"seek"_s));
        QVERIFY(!ExportGridCsvFile(u"/dev/full"_s, GridLayout::Balance, list.lines(), list.ids(), &text));
        QCOMPARE(text, u"No space left on device"_s);
    }

    Ui::Script script;
    // The folder does not exist, so the file cannot be created; the user then gets one message
    // with the system's text and is not asked about opening the file.
    script.saveAs(u"/no/such/folder/x"_s);
    QVERIFY(!ExportGridCsv(list, GridLayout::Balance, u"库存表"_s));
    QCOMPARE(script.messages.size(), 1);  // no completion question
    QCOMPARE(script.messages.at(0).text, u"No such file or directory"_s);
    QCOMPARE(script.messages.at(0).title, u"导出失败"_s);
    QCOMPARE(script.messages.at(0).buttons, Ui::Buttons::Ok);
    QCOMPARE(script.messages.at(0).icon, Ui::Icon::Information);
    QVERIFY(script.unexpected.isEmpty());
}

void TstGrid::openExportedMissingFile()
{
    Ui::Script script;
    OpenExported(TempPath(u"gone.csv"_s));
    QCOMPARE(script.takeTexts(), QStringList{u"指定文件已经被移除！"_s});
    QVERIFY(script.opened.isEmpty());
}

void TstGrid::modelTester()
{
    GridList list;
    // The tester is attached before the first change and follows the model's signals from then on,
    // so an insertion or clearing that is announced wrongly fails the test.
    QAbstractItemModelTester tester(list.lineModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    GridHeader(list, GridLayout::Summary);
    GridRule(list, GridLayout::Summary, GridRuleKind::Separator);
    list.append({SummaryDataLine(u"a"_s, 1, 2, 3, 0), SummaryDataLine(u"b"_s, 1, 2, 3, 0)}, {u"x"_s});
    // The two header lines and the rule have no id, and the second appended line gets an empty one
    // because the id list is shorter: ids and lines must stay the same length.
    QCOMPARE(list.ids(), (QStringList{QString(), QString(), QString(), u"x"_s, QString()}));
    QCOMPARE(list.lineModel()->data(list.lineModel()->index(3, 0)).toString(), list.line(3));
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.ids().size(), 0);
}

void TstGrid::manyLinesLoadFast()
{
    QStringList lines, ids;
    lines.reserve(200000);
    ids.reserve(200000);
    for (int i = 0; i < 100000; ++i) {
        lines.append(JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s,
                                     u"物品"_s + QString::number(i % 1000), i % 7 - 3, i * 0.5, u"备注"_s));
        ids.append(u"A0111"_s + QString::number(i).rightJustified(7, QLatin1Char('0')));
        lines.append(GridRuleLine(GridLayout::JournalBalance, GridRuleKind::Separator));
        ids.append(QString());
    }
    GridList list;
    list.resize(800, 600);
    list.show();
    // The lines are built and the window is on screen before the clock starts, so the time covers
    // only filling, scrolling and painting.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QElapsedTimer t;
    t.start();
    GridHeader(list, GridLayout::JournalBalance);
    list.append(lines, ids);
    GridClosingLines(list, GridLayout::JournalBalance);
    list.scrollToBottom();
    // Pending layout work is done here, inside the measured time, and repaint() paints at once
    // instead of waiting for the event loop.
    QCoreApplication::processEvents();
    list.viewport()->repaint();
    const qint64 ms = t.elapsed();
    qInfo("200,005 lines shown in the grid list in %lld ms", ms);
    QCOMPARE(list.count(), 200005);
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
    // The rows are as wide as the widest line, so the view scrolls to its end.
    QVERIFY(list.visualRect(list.model()->index(3, 0)).width() >=
            60 * list.fontMetrics().horizontalAdvance(u'0'));
}

QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
