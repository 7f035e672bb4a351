// The CSV a grid exports: the lines and fields written, their GBK bytes,
// what a spreadsheet reads back.
#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

#include "GridTexts.h"
#include "grid/GridCsv.h"

using namespace Qt::StringLiterals;
using namespace GridTest;

// Pins down the exported CSV by its raw bytes, by the rows a CSV reader gets back and by the lines
// picked for the selection. The tests compose a grid from line builders, export it and compare;
// bars turn into commas and rule lines are left out. Summary lines, like the journal's caption and
// totals, keep their filling, while balance lines and journal data have runs of spaces squeezed to
// one. An export to an existing file appends, so a comparison of whole files needs a path where
// none lies yet.
class TstGridCsv : public GridTestCase {
    Q_OBJECT
private Q_SLOTS:
    void csvSummary();
    void csvBalance();
    void csvJournal();
    void csvEncoding();
    void gbkAsTheEncoder_data();
    void gbkAsTheEncoder();
    void csvFieldsReadBack_data();
    void csvFieldsReadBack();
    void csvWriteFailure();
    void lastSelected_data();
    void lastSelected();
};

void TstGridCsv::csvSummary()
{
    // The file gets the caption, the item, the totals and the closing spacer, in this order. Five
    // bars become five commas, so a line ends in "," before its CRLF.
    const GridTexts grid = Compose(GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 10, 5, 2.5, 12.5)}, {},
                                   SummaryTotalsLine(10, 5, 2.5, 12.5));
    const QString path = TempPath(u"summary.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Summary, grid.lines, grid.ids));
    const QByteArray b1000 = Sp(12).toLatin1() + ",";
    QByteArray expected;
    expected += "  \xCE\xEF\xC6\xB7" + Sp(28).toLatin1() +
                ",  \xC6\xDA\xB3\xF5\xB4\xE6\xC1\xBF  ,  \xD4\xF6\xBC\xD3" + Sp(6).toLatin1() +
                ",  \xBC\xF5\xC9\xD9" + Sp(6).toLatin1() + ",  \xC6\xDA\xC4\xA9\xB4\xE6\xC1\xBF  ,\r\n";
    // The item and the totals hold the same figures, so one byte string serves both lines.
    const QByteArray numbers = Sp(10).toLatin1() + "10," + Sp(11).toLatin1() + "5," + Sp(9).toLatin1() +
                               "2.5," + Sp(8).toLatin1() + "12.5,\r\n";
    expected += "\xC6\xBB\xB9\xFB" + Sp(30).toLatin1() + "," + numbers;
    expected += Sp(6).toLatin1() + "\xBA\xCF\xBC\xC6\xA3\xBA" + Sp(22).toLatin1() + "," + numbers;
    expected += Sp(34).toLatin1() + "," + b1000 + b1000 + b1000 + b1000 + "\r\n";
    QCOMPARE(ReadAll(path), expected);
}

void TstGridCsv::csvBalance()
{
    const GridTexts grid =
        Compose(GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 12.5), BalanceDataLine(u"梨"_s, -3)}, {},
                BalanceTotalsLine(9.5));
    const QString path = TempPath(u"balance.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Balance, grid.lines, grid.ids));
    // The item's 42 filling spaces and the 10 before 12.5 shrink to one each. The first line is a
    // blank one, 46 spaces and a bar reduced to " ,". Data and totals have no closing bar and so
    // no final comma.
    QCOMPARE(ReadAll(path), QByteArray(" ,\r\n"
                                       " \xCE\xEF\xC6\xB7 ,\xB4\xE6\xC1\xBF ,\r\n"
                                       "\xC6\xBB\xB9\xFB , 12.5\r\n"
                                       "\xC0\xE6 , -3\r\n"
                                       " \xBA\xCF\xBC\xC6\xA3\xBA , 9.5\r\n"));

    // Items came back but the filter kept none: the totals follow the first
    // separator, and still reach the file.
    const GridTexts none = Compose(GridLayout::Balance, {}, {}, BalanceTotalsLine(0));
    const QList<GridCsvLine> lines = GridCsvLines(GridLayout::Balance, none.lines, none.ids);
    // The blank line, the caption and the totals are left.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last().text, u" 合计： , 0"_s);
}

void TstGridCsv::csvJournal()
{
    App().Hooks.now = nullptr;
    const GridTexts grid =
        Compose(GridLayout::Journal,
                {JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, u"苹果"_s, 10, std::nullopt,
                                 u"进货   两箱  x"_s),
                 JournalDataLine(u"张三"_s, u"2013-01-11 09:05"_s, u"苹果"_s, -2, std::nullopt, QString())},
                {u"A0111000001"_s, u"A0111000002"_s}, JournalTotalsLine(10, 2, std::nullopt));
    const QString path = TempPath(u"journal.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Journal, grid.lines, grid.ids));
    // Splitting at the line feed leaves the carriage return on the pieces, and the final line feed
    // yields the empty fifth one.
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
    // -2 lands under decrease as a bare 2, the blank increase cell shrinks to one space, and the
    // empty remark leaves the line ending in a comma.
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
namespace {
// Returns one string per CSV row. The list is empty when Python cannot be started, fails or needs
// more than 20 seconds, which the caller notices by the row count.
QStringList ReadWithCsvModule(const QString &path)
{
    QProcess py;
    // newline='' hands line breaks to the csv module untouched; otherwise Python would turn a lone
    // CR inside a field into a line feed. Rows end in NUL, not in a line feed, because a field may
    // itself hold line breaks. The doubled backslash leaves \0 for Python to read, and after -c
    // the path arrives as sys.argv[1].
    py.start(u"python3"_s, {u"-c"_s,
                            u"import csv,sys\n"
                            "with open(sys.argv[1], encoding='gbk', newline='') as f:\n"
                            "    for row in csv.reader(f):\n"
                            "        sys.stdout.buffer.write(('|'.join(row) + '\\0').encode('utf-8'))\n"_s,
                            path});
    if (!py.waitForFinished(20000) || py.exitCode() != 0) {
        qWarning("python3: %s", py.readAllStandardError().constData());
        return {};
    }
    QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split(QChar(0));
    // The NUL after the last row makes split add one empty string. Without rows that is the only
    // element, and the list ends up empty.
    rows.removeLast();
    return rows;
}
}  // namespace

// The last two columns are what the reader must return. The item comes back with one space, left
// from the filling of its cell; the remark is not filled and has none.
void TstGridCsv::csvFieldsReadBack_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("itemField");
    QTest::addColumn<QString>("remarkField");
    const QString cr(QChar(13));
    QTest::newRow("plain") << u"苹果"_s << u"进货"_s << u"苹果 "_s << u"进货"_s;
    QTest::newRow("quote first") << u"苹果"_s << u"\"好\" 货"_s << u"苹果 "_s << u"\"好\" 货"_s;
    QTest::newRow("quote inside item") << u"12\"屏"_s << QString() << u"12\"屏 "_s << QString();
    // Written bare, the comma would split the item in two and shift the fields after it.
    QTest::newRow("comma from another client") << u"梨,大"_s << u"a,b"_s << u"梨,大 "_s << u"a,b"_s;
    // Both kinds of line break stay inside one field. Unquoted, they would end the row there and
    // raise the row count.
    QTest::newRow("line breaks") << u"桃"_s << u"一" + cr + u"二\n三"_s << u"桃 "_s
                                 << u"一" + cr + u"二\n三"_s;
    // A text starting with =, +, -, @, tab or CR gets an apostrophe in front, so =1+1 comes back
    // as '=1+1. Quoting alone would not do, as a spreadsheet strips the quotes before it looks at
    // the content.
    QTest::newRow("formula") << u"=1+1"_s << u"=SUM(A1:A9)"_s << u"'=1+1 "_s << u"'=SUM(A1:A9)"_s;
    QTest::newRow("plus, minus, at") << u"+A"_s << u"@cmd"_s << u"'+A "_s << u"'@cmd"_s;
    QTest::newRow("minus remark") << u"-B"_s << u"-5 计划外"_s << u"'-B "_s << u"'-5 计划外"_s;
    QTest::newRow("tab and CR first") << u"\t甲"_s << cr + u"乙"_s << u"'\t甲 "_s << u"'" + cr + u"乙"_s;
}

// Fields a spreadsheet would split, join or evaluate come back as they were
// stored, every row in its place; numbers stay bare.
void TstGridCsv::csvFieldsReadBack()
{
    QFETCH(QString, item);
    QFETCH(QString, remark);
    QFETCH(QString, itemField);
    QFETCH(QString, remarkField);
    const GridTexts journal =
        Compose(GridLayout::Journal,
                {JournalDataLine(u"管理员"_s, u"2013-01-11 08:51"_s, item, -10, std::nullopt, remark),
                 JournalDataLine(u"张三"_s, u"2013-01-11 09:05"_s, u"梨"_s, 2, std::nullopt, u"后"_s)},
                {u"A0111000001"_s, u"A0111000002"_s}, JournalTotalsLine(2, 10, std::nullopt));
    const QString path = TempPath(u"fields.csv"_s);
    QVERIFY(ExportGridCsvFile(path, GridLayout::Journal, journal.lines, journal.ids));
    const GridTexts summary = Compose(GridLayout::Summary, {SummaryDataLine(item, 1, -2, 3, -4)}, {},
                                      SummaryTotalsLine(1, -2, 3, -4));
    // Goes to the same path as the journal and is appended: rows 0 to 3 are the journal, 4 to 7
    // the summary. A file already there on entry would raise the count checked below.
    QVERIFY(ExportGridCsvFile(path, GridLayout::Summary, summary.lines, summary.ids));

    const QStringList rows = ReadWithCsvModule(path);
    QCOMPARE(rows.size(), 4 + 4);
    // The quantity -10 stands under decrease as 10, and the blank increase cell is a field of one
    // space.
    QCOMPARE(rows.at(1), u"管理员 |2013-01-11 08:51 |"_s + itemField + u"| | 10|"_s + remarkField);
    QCOMPARE(rows.at(2), u"张三 |2013-01-11 09:05 |梨 | 2| |后"_s);
    QVERIFY(rows.at(3).contains(u"合计："_s));
    QVERIFY(rows.at(4).startsWith(u"  物品"_s));
    const QStringList data = rows.at(5).split(u'|');
    // Five commas make six fields, the last one empty.
    QCOMPARE(data.size(), 6);
    // The summary keeps the whole filling and the journal one space, so only the trimmed texts can
    // be equal.
    QCOMPARE(data.at(0).trimmed(), itemField.trimmed());
    // Negative numbers get no apostrophe although they start with a minus; it is put before texts
    // only. The spaces removed here are the filling of right-aligned figures.
    QCOMPARE(data.mid(1, 4).join(u'|').remove(u' '), u"1|-2|3|-4"_s);
}

void TstGridCsv::csvEncoding()
{
    const GridTexts grid =
        Compose(GridLayout::Balance, {BalanceDataLine(u"€😀é"_s, 1)}, {}, BalanceTotalsLine(1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    // Writes to an open device, so the bytes can be checked in memory.
    QVERIFY(ExportGridCsv(buffer, GridLayout::Balance, grid.lines, grid.ids));
    // No byte-order mark; "€" has its code-page 936 code 0x80; an emoji has
    // none and becomes one "?".
    QVERIFY(bytes.startsWith(" ,\r\n "));
    QVERIFY(bytes.contains(QByteArray("\r\n\x80?\xA8\xA6 , 1\r\n")));
    QVERIFY(!bytes.contains(QByteArray("\n\n")));
    // Equal counts prove that a carriage return stands before each line feed.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
}

void TstGridCsv::gbkAsTheEncoder_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << u"abc, 1.5\r\n"_s;
    QTest::newRow("chinese") << u"管理员,物品甲 进货"_s;
    QTest::newRow("full width and box") << u"ＡＢ１　│─┼┴合计："_s;
    QTest::newRow("code page extras") << u"€·é×÷§"_s;
    // These characters are surrogate pairs. A lookup by single UTF-16 units would encode the two
    // halves apart and differ from the encoder.
    QTest::newRow("outside the BMP") << u"𠀀字😀a"_s;
    QTest::newRow("no GBK code") << u"한글ẞ\u0378"_s;
    // A high surrogate before a comma must not take the comma as its second half, and a low one
    // stands without a partner.
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + u",a"_s + QChar(0xDC00) + u"b"_s;
    QTest::newRow("controls") << QString(QChar(1)) + QChar(0x7F) + QChar(0x80) + QChar(0xA0);
}

// Looked up a character at a time, the bytes are those of the whole text
// encoded at once.
void TstGridCsv::gbkAsTheEncoder()
{
    QFETCH(QString, text);
    QStringEncoder gbk("GBK");
    const QByteArray whole = gbk.encode(text);
    // bytes() gathers what was appended, so two appends give the text twice. encoded() returns the
    // bytes of its argument alone.
    GbkCsv csv;
    csv.append(text);
    csv.append(text);  // again, now from the table
    QCOMPARE(csv.bytes(), whole + whole);
    QCOMPARE(csv.encoded(text), whole);
}

// A device that cannot take the bytes: false and its error text.
void TstGridCsv::csvWriteFailure()
{
    const GridTexts grid =
        Compose(GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 1)}, {}, BalanceTotalsLine(1));
    QString text;
    // On Linux, writes to this device fail for lack of space. Where it does not exist, the test
    // passes without checking anything.
    if (QFile::exists(u"/dev/full"_s)) {
        // ignoreMessage also demands the message: Qt Test fails the test if no warning matching
        // "seek" arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"seek"_s));
        QVERIFY(!ExportGridCsvFile(u"/dev/full"_s, GridLayout::Balance, grid.lines, grid.ids, &text));
        QCOMPARE(text, u"No space left on device"_s);
    }
}

void TstGridCsv::lastSelected_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("ids");
    // Lines and ids are stored apart, with the layout as int; the test converts the layout back
    // and hands both lists to the two functions it compares.
    const auto row = [](const char *name, GridLayout layout, const GridTexts &g) {
        QTest::newRow(name) << int(layout) << g.lines << g.ids;
    };
    row("journal", GridLayout::Journal, TwoEntryJournal());
    row("journal without entries", GridLayout::Journal,
        Compose(GridLayout::Journal, {}, {}, JournalTotalsLine(0, 0, std::nullopt)));
    row("summary", GridLayout::Summary,
        Compose(GridLayout::Summary, ItemLines(), {}, SummaryTotalsLine(0, 0, 0, 0)));
    row("balance", GridLayout::Balance,
        Compose(GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 1)}, {}, BalanceTotalsLine(1)));
    row("balance without items", GridLayout::Balance,
        Compose(GridLayout::Balance, {}, {}, BalanceTotalsLine(0)));
    row("nothing", GridLayout::Balance, GridTexts{});
}

// The line the export's selection ends on is the last line it selects.
void TstGridCsv::lastSelected()
{
    QFETCH(int, layout);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, ids);
    // -1 stands for no selection. The loop overwrites it at each selected line, so the last one in
    // export order remains, which need not be the highest index.
    int expected = -1;
    for (const GridCsvLine &l : GridCsvLines(GridLayout(layout), lines, ids))
        if (l.select)
            expected = l.index;
    QCOMPARE(GridCsvLastSelected(GridLayout(layout), GridTextLines(lines, ids)), expected);
}

QTEST_MAIN(TstGridCsv)
#include "tst_gridcsv.moc"
