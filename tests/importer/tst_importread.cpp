// The readers of files brought in: CSV in either encoding, workbooks made by
// openpyxl (a writer that is not ours), pasted cells, and the limits that
// refuse a file before it is read.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

#include "importer/ImportRead.h"
#include "importer/SheetValues.h"
#include "support/TestEnv.h"

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;
using Lines = QList<int>;

namespace {

// GB18030 contains the GBK characters and adds four-byte ones, so this one encoder serves both
// kinds of test row.
QByteArray Gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

// False when the file can't be opened or is written short. It is closed when f leaves scope, so a
// reader can open it by name right after the call.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A failing QCOMPARE leaves just this helper, not the test that called it. The number of rows is
// compared before the loop so that at(i) stays within range.
void CompareTable(const ImportTable &t, const Rows &rows, const Lines &lines)
{
    QCOMPARE(t.refusal, QString());
    QCOMPARE(t.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(t.rows.at(i), rows.at(i));
    QCOMPARE(t.lines, lines);
}

// A refusal is all or nothing: rows read before the fault was met must not be handed out.
void CompareRefused(const ImportTable &t, const QString &refusal)
{
    QCOMPARE(t.refusal, refusal);
    QVERIFY(t.rows.isEmpty());
    QVERIFY(t.lines.isEmpty());
}

// What cells.xlsx holds, however it is packed.
void CompareCells(const ImportTable &t)
{
    QCOMPARE(t.format, u"XLSX"_s);
    CompareTable(t,
                 {
                     // Shared strings, column C inline.
                     {u"时间"_s, u"物品"_s, u"数量"_s, u"备注"_s},
                     // A date-time cell; rich text without its phonetic run.
                     {u"2024-05-01 10:30:00"_s, u"苹果"_s, u"10"_s, u"粗体 普通"_s},
                     // A date as text stays text; escaped characters.
                     {u"2024-05-02 08:00"_s, u"香蕉"_s, u"10.25"_s, u"第一行\r\n第二行_x0041_"_s},
                     // Row 4 missing, row 5 sparse (built-in date format 14).
                     {u"2024-05-03 00:00:00"_s, u""_s, u""_s, u"只有首尾"_s},
                     // A custom date format, rounded up to midnight; a
                     // boolean, a negative number, an error.
                     {u"2024-05-05 00:00:00"_s, u"TRUE"_s, u"-2.8"_s, u"#DIV/0!"_s},
                     {u"1900-02-29 00:00:00"_s, u"1900-03-01 00:00:00"_s, u"1900-02-28 00:00:00"_s,
                      u"0.30000000000000004"_s},
                     // Formula results (text, number, none stored); a
                     // number in red, not a date.
                     {u"苹果x"_s, u"2"_s, u""_s, u"1e+21"_s},
                     // Quoted "days" is no date; a time alone is on day 0.
                     {u"3.5"_s, u"1899-12-31 12:00:00"_s, u"1e-08"_s, u"  前后空格  "_s},
                 },
                 {1, 2, 3, 5, 6, 7, 8, 9});
}

}  // namespace

// initTestCase() finds a Python and writes the shared workbooks into dir_; the xlsx tests read
// them from there or skip when python_ is empty. xlsxBomb() and speed() make their own large files
// when they run.
class TstImportRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void csv_data();
    void csv();
    void csvRefused_data();
    void csvRefused();
    void lineLimit();
    void pasted_data();
    void pasted();
    void fileByContents();
    void fileSizeLimit();
    void sheetValues_data();
    void sheetValues();
    void dateFormatCodes_data();
    void dateFormatCodes();
    void xlsxCells();
    void xlsxArchives_data();
    void xlsxArchives();
    void xlsxDateSystems_data();
    void xlsxDateSystems();
    void xlsxRefused_data();
    void xlsxRefused();
    void xlsxBomb();
    void speed();

private:
    // Runs make_xlsx.py for the kinds given; false (and the test skips)
    // without a Python that has openpyxl.
    bool makeWorkbooks(const QStringList &kinds);
    QString file(const QString &name) const { return dir_.filePath(name); }

    // Stays empty when no interpreter can import openpyxl, which is what the skips ask for.
    QString python_;
    // The one folder that make_xlsx.py writes to and the tests read from.
    QDir dir_;
};

void TstImportRead::initTestCase()
{
    dir_ = QDir(TestEnv::TempFolder());
    // Debian's interpreter first: the one on PATH may be another without openpyxl.
    QStringList candidates{u"/usr/bin/python3"_s};
    const QString onPath = QStandardPaths::findExecutable(u"python3"_s);
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString &py : std::as_const(candidates)) {
        QProcess p;
        p.start(py, {u"-c"_s, u"import openpyxl"_s});
        // waitForFinished() is also false when the program could not be started, so a missing
        // interpreter simply leads on to the next candidate.
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            python_ = py;
            break;
        }
    }
    // No Python is no failure, but a Python whose script fails is: the QVERIFY then fails
    // initTestCase(), and QtTest runs none of the tests.
    if (!python_.isEmpty())
        QVERIFY(makeWorkbooks({u"cells"_s, u"archives"_s, u"entities"_s, u"wide"_s, u"date1904"_s,
                               u"isodates"_s, u"lying"_s, u"notbook"_s}));
}

bool TstImportRead::makeWorkbooks(const QStringList &kinds)
{
    if (python_.isEmpty())
        return false;
    QProcess p;
    // Passes the script's error output on to the test's own, so that the reason for a failure can
    // be read there.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(python_,
            QStringList{TestEnv::SourceDir() + u"/tests/importer/make_xlsx.py"_s, dir_.path()} + kinds);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TstImportRead::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Lines>("lines");
    // Text that is valid in both encodings, such as plain ASCII or an empty file, is reported as
    // UTF-8.
    const QString utf8 = u"CSV（UTF-8）"_s;
    const QString gbk = u"CSV（GBK）"_s;

    QTest::newRow("utf-8, comma, CR LF")
        << Utf8(u"时间,物品,数量\r\n2024-05-01 10:00,苹果,10\r\n"_s) << utf8
        << Rows{{u"时间"_s, u"物品"_s, u"数量"_s}, {u"2024-05-01 10:00"_s, u"苹果"_s, u"10"_s}}
        << Lines{1, 2};
    // Decimal commas go with semicolons between fields.
    QTest::newRow("utf-8 with BOM, semicolon")
        << QByteArray("\xEF\xBB\xBF" + Utf8(u"物品;数量\n苹果;10,5\n"_s)) << utf8
        << Rows{{u"物品"_s, u"数量"_s}, {u"苹果"_s, u"10,5"_s}} << Lines{1, 2};
    QTest::newRow("gbk, tab") << Gbk(u"物品\t数量\r\n苹果\t-2.5\r\n"_s) << gbk
                              << Rows{{u"物品"_s, u"数量"_s}, {u"苹果"_s, u"-2.5"_s}} << Lines{1, 2};
    // The GBK bytes of 联通 are no UTF-8 (C1 starts an overlong form).
    QTest::newRow("gbk that looks like utf-8")
        << QByteArray("\xC1\xAA\xCD\xA8,1\r\n") << gbk << Rows{{u"联通"_s, u"1"_s}} << Lines{1};
    // U+20000 has no two-byte GBK code and takes four bytes; the format is still reported as GBK.
    QTest::newRow("gb18030 four bytes")
        << Gbk(u"物品,数量\r\n\U00020000,3\r\n"_s) << gbk
        << Rows{{u"物品"_s, u"数量"_s}, {u"\U00020000"_s, u"3"_s}} << Lines{1, 2};
    // The text has 13 UTF-16 units, hence 26 bytes. They are copied in the machine's own byte
    // order, which agrees with the FF FE mark on a little-endian machine.
    QTest::newRow("utf-16 with BOM (Excel's Unicode text)")
        << QByteArray("\xFF\xFE" +
                      QByteArray(reinterpret_cast<const char *>(u"物品\t数量\r\n苹果\t1\r\n"), 26))
        << u"CSV（UTF-16）"_s << Rows{{u"物品"_s, u"数量"_s}, {u"苹果"_s, u"1"_s}} << Lines{1, 2};
    // A doubled quote inside a quoted field stands for one quote, so the four quotes at the end of
    // the last line are a field holding a single quote, and the two before the comma an empty
    // field.
    QTest::newRow("quoted separators and doubled quotes")
        << Utf8(u"物品,备注\n\"苹,果\",\"他说\"\"好\"\"\"\n\"\",\"\"\"\"\n"_s) << utf8
        << Rows{{u"物品"_s, u"备注"_s}, {u"苹,果"_s, u"他说\"好\""_s}, {u""_s, u"\""_s}} << Lines{1, 2, 3};
    // Every break inside a quoted field counts as a line of the file, and
    // becomes LF in the field.
    QTest::newRow("line breaks inside a field")
        << Utf8(u"a,b\r\n\"第一\r\n第二\n第三\rfourth\",x\r\nnext,y\r\n"_s) << utf8
        << Rows{{u"a"_s, u"b"_s}, {u"第一\n第二\n第三\nfourth"_s, u"x"_s}, {u"next"_s, u"y"_s}}
        << Lines{1, 2, 6};
    // The header has two semicolons and one comma, but the semicolons are inside quotes and must
    // not count when the separator is chosen.
    QTest::newRow("separator in a quoted header")
        << Utf8(u"\"a;b;c\",d\n1,2\n"_s) << utf8 << Rows{{u"a;b;c"_s, u"d"_s}, {u"1"_s, u"2"_s}}
        << Lines{1, 2};
    QTest::newRow("CR alone") << Utf8(u"a,b\rc,d\r"_s) << utf8 << Rows{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}
                              << Lines{1, 2};
    // A quote that does not open the field is plain text, and what follows a closing quote is
    // added to the field: "ab"cd gives abcd.
    QTest::newRow("quotes inside and after a field")
        << Utf8(u"5\"寸,\"ab\"cd,x\n"_s) << utf8 << Rows{{u"5\"寸"_s, u"abcd"_s, u"x"_s}} << Lines{1};
    // Excel writes a formatted empty row as separators only.
    QTest::newRow("empty lines at the end")
        << Utf8(u"a,b\n\n,\r\n\r\n\n"_s) << utf8 << Rows{{u"a"_s, u"b"_s}} << Lines{1};
    // An empty line between others is kept as a row with one empty field, so later rows keep their
    // line numbers. Short records are not filled up: 1 stays one field, while 2 with a comma gives
    // two.
    QTest::newRow("empty line inside and short records")
        << Utf8(u"a,b,c\n\n1\n2,\n"_s) << utf8
        << Rows{{u"a"_s, u"b"_s, u"c"_s}, {u""_s}, {u"1"_s}, {u"2"_s, u""_s}} << Lines{1, 2, 3, 4};
    QTest::newRow("no final line break") << Utf8(u"a,b"_s) << utf8 << Rows{{u"a"_s, u"b"_s}} << Lines{1};
    // No content is a table without rows, not a refusal.
    QTest::newRow("empty file") << QByteArray() << utf8 << Rows{} << Lines{};
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << utf8 << Rows{} << Lines{};
}

void TstImportRead::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(Rows, rows);
    QFETCH(Lines, lines);
    const ImportTable t = ReadCsv(bytes);
    CompareTable(t, rows, lines);
    QCOMPARE(t.format, format);
}

void TstImportRead::csvRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("quote never closed")
        << Utf8(u"物品,备注\n苹果,\"开始\n还在引号里\n"_s) << u"第 2 行开始的引号没有结束，未读取。"_s;
    // E9 followed by a comma is a valid sequence in neither encoding, and FF starts no character
    // in either.
    QTest::newRow("neither utf-8 nor gbk")
        << QByteArray("caf\xE9,1\n\xFF\xFE\xFD\n") << u"文件的编码既不是 UTF-8 也不是 GBK，未读取。"_s;
    // The length 16 is given because the literal contains zero bytes; without it the array would
    // end at the first of them.
    QTest::newRow("zero bytes") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                << u"文件不是 CSV 文本，也不是 Excel 工作簿（.xlsx），未读取。"_s;
}

void TstImportRead::csvRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    CompareRefused(ReadCsv(bytes), refusal);
}

void TstImportRead::lineLimit()
{
    // A million lines are read; one more is refused before any decoding.
    // Line breaks at the very end are no lines.
    QByteArray bytes;
    // Three bytes for each "1,\n", with room for one line over the limit and a few bytes for the
    // endings, so the array need not grow while it is filled.
    bytes.reserve(3 * (ImportMaxLines + 1) + 4);
    for (int i = 0; i < ImportMaxLines; ++i)
        bytes.append("1,\n");
    bytes.append("\r\n\n");
    QElapsedTimer timer;
    timer.start();
    const ImportTable all = ReadCsv(bytes);
    qInfo("%d lines read in %lld ms", ImportMaxLines, timer.elapsed());
    QCOMPARE(all.refusal, QString());
    QCOMPARE(all.rows.size(), ImportMaxLines);
    // Lines count from 1, so the last number equals the number of rows.
    QCOMPARE(all.lines.last(), ImportMaxLines);

    bytes.chop(3);
    bytes.append("x");
    timer.restart();
    CompareRefused(ReadCsv(bytes), u"文件超过 1000000 行，未读取。"_s);
    qInfo("%d lines refused in %lld ms", ImportMaxLines + 1, timer.elapsed());

    const QString path = file(u"lines.csv"_s);
    QVERIFY(WriteFile(path, bytes));
    CompareRefused(ReadImportFile(path), u"文件超过 1000000 行，未读取。"_s);
    // Pasted text has the same limit but its own wording. The bytes are plain ASCII, so
    // fromLatin1() gives the same text.
    CompareRefused(ReadPasted(QString::fromLatin1(bytes)), u"粘贴的内容超过 1000000 行，未读取。"_s);
}

void TstImportRead::pasted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Lines>("lines");
    // Excel: CR LF after every row, a cell with a line break quoted, LF inside.
    QTest::newRow("excel") << u"物品\t数量\r\n苹果\t10\r\n\"多\n行\"\t2\r\n"_s
                           << Rows{{u"物品"_s, u"数量"_s}, {u"苹果"_s, u"10"_s}, {u"多\n行"_s, u"2"_s}}
                           << Lines{1, 2, 3};
    // LibreOffice: LF only, quotes doubled inside a quoted cell.
    QTest::newRow("libreoffice") << u"a\t\"x\"\"y\nz\"\nb\tc"_s
                                 << Rows{{u"a"_s, u"x\"y\nz"_s}, {u"b"_s, u"c"_s}} << Lines{1, 3};
    // Tabs alone separate pasted cells; guessing a separator, as for CSV, would split this text.
    QTest::newRow("commas and semicolons are text")
        << u"a,b\tc;d\n"_s << Rows{{u"a,b"_s, u"c;d"_s}} << Lines{1};
    // Leading empty cells are kept, since they fix the column of the x. The second line has tabs
    // alone and is dropped from the end.
    QTest::newRow("empty cells") << u"\t\tx\r\n\t\t\r\n"_s << Rows{{u""_s, u""_s, u"x"_s}} << Lines{1};
    // ReadCsv() refuses a file whose quote never closes; here the quote is kept as text and the
    // line ends at its break.
    QTest::newRow("quote left open is text")
        << u"\"5寸\t1\nb\t2\n"_s << Rows{{u"\"5寸"_s, u"1"_s}, {u"b"_s, u"2"_s}} << Lines{1, 2};
    QTest::newRow("BOM dropped") << u"\uFEFFa\tb"_s << Rows{{u"a"_s, u"b"_s}} << Lines{1};
}

void TstImportRead::pasted()
{
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    QFETCH(Lines, lines);
    const ImportTable t = ReadPasted(text);
    CompareTable(t, rows, lines);
    QCOMPARE(t.format, u"粘贴的单元格"_s);
}

// The CSV, missing file and .xls checks come before the skip, so they run on a machine without
// openpyxl too.
void TstImportRead::fileByContents()
{
    const QString csv = file(u"goods.csv"_s);
    QVERIFY(WriteFile(csv, Gbk(u"物品,数量\r\n苹果,1\r\n"_s)));
    ImportTable t = ReadImportFile(csv);
    CompareTable(t, {{u"物品"_s, u"数量"_s}, {u"苹果"_s, u"1"_s}}, {1, 2});
    QCOMPARE(t.format, u"CSV（GBK）"_s);

    const QString missing = file(u"missing.csv"_s);
    CompareRefused(ReadImportFile(missing), u"无法读取文件："_s + QDir::toNativeSeparators(missing));
    // A folder can't be read as a file and gets the same message as a missing one.
    CompareRefused(ReadImportFile(dir_.path()), u"无法读取文件："_s + QDir::toNativeSeparators(dir_.path()));
    CompareRefused(ReadXlsx(missing), u"无法读取文件："_s + QDir::toNativeSeparators(missing));

    const QString xls = file(u"old.xls"_s);
    // Eight leading bytes and 504 zeros, 512 in all, are no real workbook, so the leading bytes
    // must be enough to bring the .xls message.
    QVERIFY(WriteFile(xls, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0')));
    CompareRefused(
        ReadImportFile(xls),
        u"文件是旧版 Excel 工作簿（.xls）或设了密码的工作簿，未读取。请在 Excel 中另存为 .xlsx 或 CSV 后再导入。"_s);

    if (python_.isEmpty())
        QSKIP("no python3 with openpyxl");
    // A workbook by its bytes, whatever its name says.
    const QString named = file(u"workbook.csv"_s);
    // QFile::copy() does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(named);
    QVERIFY(QFile::copy(file(u"cells.xlsx"_s), named));
    t = ReadImportFile(named);
    QCOMPARE(t.refusal, QString());
    QCOMPARE(t.format, u"XLSX"_s);
    // value() gives an empty result for a missing row or cell, so an empty table fails the
    // comparison and does not stop the program.
    QCOMPARE(t.rows.value(0).value(0), u"时间"_s);
    CompareRefused(ReadImportFile(file(u"notbook.zip"_s)),
                   u"文件是压缩包，但不是 Excel 工作簿（.xlsx），未读取。"_s);
}

void TstImportRead::fileSizeLimit()
{
    // Sparse files: the size is refused before a byte is read.
    const QString big = file(u"big.bin"_s);
    // One head looks like CSV and the other like a zip archive; the size has to be refused ahead
    // of either reader.
    for (const QByteArray &head : {QByteArray("a,b\n"), QByteArray("PK\x03\x04")}) {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        // Growing the file from its short head to one byte above the limit spares writing 50 MB.
        QVERIFY(f.resize(ImportMaxFileBytes + 1));
        f.close();
        QElapsedTimer timer;
        timer.start();
        CompareRefused(ReadImportFile(big), u"文件超过 50 MB，未读取。"_s);
        CompareRefused(ReadXlsx(big), u"文件超过 50 MB，未读取。"_s);
        // A bound on the time, because the message alone would not show that the size was checked
        // first.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
    // 50 MB exactly is read (and, all zeros, found no text).
    {
        QFile f(big);
        // Truncate removes the head left by the loop, so the file holds zeros alone. The block
        // closes it before it is read.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.resize(ImportMaxFileBytes));
    }
    // Being refused as no text shows that the size check let exactly 50 MB pass.
    CompareRefused(ReadImportFile(big), u"文件不是 CSV 文本，也不是 Excel 工作簿（.xlsx），未读取。"_s);
    QFile::remove(big);
    // ReadCsv() keeps the limit for bytes handed to it directly. The letters are valid text, so
    // size is the one reason to refuse them.
    CompareRefused(ReadCsv(QByteArray(ImportMaxFileBytes + 1, 'a')), u"文件超过 50 MB，未读取。"_s);
}

void TstImportRead::sheetValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("number");
    // The 1900 system counts 1900-01-01 as day 1 and includes a February 29, 1900 that never
    // existed, as day 60. The 1904 system counts 1904-01-01 as day 0. An empty string means that
    // the number is no date.
    QTest::addColumn<QString>("date1900");
    QTest::addColumn<QString>("date1904");
    QTest::newRow("zero") << 0.0 << u"0"_s << u"1899-12-31 00:00:00"_s << u"1904-01-01 00:00:00"_s;
    QTest::newRow("one") << 1.0 << u"1"_s << u"1900-01-01 00:00:00"_s << u"1904-01-02 00:00:00"_s;
    QTest::newRow("before the invented day")
        << 59.0 << u"59"_s << u"1900-02-28 00:00:00"_s << u"1904-02-29 00:00:00"_s;
    QTest::newRow("the invented day")
        << 60.5 << u"60.5"_s << u"1900-02-29 12:00:00"_s << u"1904-03-01 12:00:00"_s;
    QTest::newRow("after it") << 61.0 << u"61"_s << u"1900-03-01 00:00:00"_s << u"1904-03-02 00:00:00"_s;
    // The fraction is the time of day: 0.4375 of 24 hours is 10.5 hours, hence 10:30. The same
    // serial falls four years and a day later in the 1904 system.
    QTest::newRow("a time") << 45413.4375 << u"45413.4375"_s << u"2024-05-01 10:30:00"_s
                            << u"2028-05-02 10:30:00"_s;
    // Half a second before midnight rounds up to the next day.
    QTest::newRow("rounded to the second") << 45416.99999537037 << u"45416.99999537037"_s
                                           << u"2024-05-05 00:00:00"_s << u"2028-05-06 00:00:00"_s;
    // The same number would lie beyond the year 9999 in the 1904 system, so that column is empty.
    QTest::newRow("last day") << 2958465.5 << u"2958465.5"_s << u"9999-12-31 12:00:00"_s << QString();
    QTest::newRow("after the last day") << 2958466.0 << u"2958466"_s << QString() << QString();
    QTest::newRow("negative") << -2.8 << u"-2.8"_s << QString() << QString();
    // The sum is not exactly 0.3, and the text keeps the digits needed to read the same double
    // back. As a time, 0.3 of a day is 7.2 hours, or 07:12.
    QTest::newRow("shortest digits") << 0.1 + 0.2 << u"0.30000000000000004"_s << u"1899-12-31 07:12:00"_s
                                     << u"1904-01-01 07:12:00"_s;
    QTest::newRow("small") << 1e-8 << u"1e-08"_s << u"1899-12-31 00:00:00"_s << u"1904-01-01 00:00:00"_s;
    QTest::newRow("small, no exponent")
        << 1.5e-7 << u"0.00000015"_s << u"1899-12-31 00:00:00"_s << u"1904-01-01 00:00:00"_s;
    // Large numbers are written out in full at this size, while 1e21 in the next row already takes
    // an exponent.
    QTest::newRow("large, no exponent")
        << 1.2345678901234568e20 << u"123456789012345680000"_s << QString() << QString();
    QTest::newRow("large") << 1e21 << u"1e+21"_s << QString() << QString();
}

void TstImportRead::sheetValues()
{
    QFETCH(double, value);
    QFETCH(QString, number);
    QFETCH(QString, date1900);
    QFETCH(QString, date1904);
    QCOMPARE(SheetNumberText(value), number);
    // The flag chooses the 1904 system; false means 1900.
    QCOMPARE(SheetSerialText(value, false), date1900);
    QCOMPARE(SheetSerialText(value, true), date1904);
}

void TstImportRead::dateFormatCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("date") << u"yyyy-mm-dd"_s << true;
    QTest::newRow("time") << u"h:mm:ss AM/PM"_s << true;
    QTest::newRow("chinese date") << u"yyyy\"年\"m\"月\"d\"日\""_s << true;
    // Brackets can't simply be skipped: [h] is elapsed time and makes a date format, while [Red]
    // below is a colour.
    QTest::newRow("elapsed hours") << u"[h]:mm"_s << true;
    QTest::newRow("locale and date") << u"[$-804]yyyy/m/d;@"_s << true;
    QTest::newRow("general") << u"General"_s << false;
    QTest::newRow("colour has a d") << u"[Red]#,##0.00"_s << false;
    QTest::newRow("quoted text") << u"0.00\" days\""_s << false;
    // Each backslash makes the next letter plain text, so d, a and y do not count.
    QTest::newRow("escaped") << u"0\\d\\a\\y"_s << false;
    // An underscore or asterisk takes the next character as padding or fill; otherwise the s would
    // be read as seconds.
    QTest::newRow("padding and fill") << u"_(#,##0_);*s0"_s << false;
    // The same kind of tag as in the locale row, but with no date letter outside the brackets.
    QTest::newRow("currency") << u"[$¥-804]#,##0.00;[Red]-[$¥-804]#,##0.00"_s << false;
    QTest::newRow("percent") << u"0.00%"_s << false;
}

void TstImportRead::dateFormatCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(IsDateFormatCode(code), date);
}

void TstImportRead::xlsxCells()
{
    if (python_.isEmpty())
        QSKIP("no python3 with openpyxl");
    CompareCells(ReadXlsx(file(u"cells.xlsx"_s)));
}

void TstImportRead::xlsxArchives_data()
{
    QTest::addColumn<QString>("name");
    // Three ways of packing the same cells: CompareCells() expects from each what it expects from
    // cells.xlsx.
    QTest::newRow("parts stored") << u"stored.xlsx"_s;
    QTest::newRow("zip64") << u"zip64.xlsx"_s;
    QTest::newRow("sizes after the data") << u"streamed.xlsx"_s;
}

void TstImportRead::xlsxArchives()
{
    if (python_.isEmpty())
        QSKIP("no python3 with openpyxl");
    QFETCH(QString, name);
    CompareCells(ReadXlsx(file(name)));
}

void TstImportRead::xlsxDateSystems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("1904") << u"date1904.xlsx"_s
                          << Rows{{u"2024-05-01 10:30:00"_s},
                                  {u"1904-01-01 00:00:00"_s},
                                  {u"1904-01-02 12:00:00"_s}};
    // Dates written as ISO 8601 text in cells of type d.
    QTest::newRow("iso dates") << u"isodates.xlsx"_s
                               << Rows{{u"2024-05-01 10:30:15"_s}, {u"2024-05-02 00:00:00"_s}};
}

void TstImportRead::xlsxDateSystems()
{
    if (python_.isEmpty())
        QSKIP("no python3 with openpyxl");
    QFETCH(QString, name);
    QFETCH(Rows, rows);
    // These workbooks have no missing rows, so the line numbers simply run from 1.
    Lines lines;
    for (int i = 1; i <= rows.size(); ++i)
        lines << i;
    CompareTable(ReadXlsx(file(name)), rows, lines);
}

void TstImportRead::xlsxRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    // Whatever the damage, the user sees one message.
    const QString damaged = u"工作簿已损坏或不完整，未读取。"_s;
    QTest::newRow("cut in half") << u"half.xlsx"_s << damaged;
    QTest::newRow("cut before its last bytes") << u"short.xlsx"_s << damaged;
    QTest::newRow("a part longer than stated") << u"lying.xlsx"_s << damaged;
    QTest::newRow("a part spoiled") << u"spoiled.xlsx"_s << damaged;
    QTest::newRow("a stored part changed") << u"changed.xlsx"_s << damaged;
    QTest::newRow("entities declared") << u"entities.xlsx"_s << damaged;
    QTest::newRow("too many cells once filled out")
        << u"wide.xlsx"_s << u"工作表太大（超过 2000 万个单元格），未读取。"_s;
    QTest::newRow("no workbook inside")
        << u"notbook.zip"_s << u"文件是压缩包，但不是 Excel 工作簿（.xlsx），未读取。"_s;
}

void TstImportRead::xlsxRefused()
{
    if (python_.isEmpty())
        QSKIP("no python3 with openpyxl");
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    // Each data row writes all the damaged files anew and then reads just the one it names, so no
    // row depends on another having run.
    QFile source(file(u"cells.xlsx"_s));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // A zip archive keeps its directory at the end, so both cut files lose what is needed to find
    // the parts.
    QVERIFY(WriteFile(file(u"half.xlsx"_s), whole.left(whole.size() / 2)));
    QVERIFY(WriteFile(file(u"short.xlsx"_s), whole.left(whole.size() - 10)));
    // A byte of the compressed sheet changed: its check sum no longer matches.
    QByteArray spoiled = whole;
    // The name appears first in the part's own header and again in the directory at the end;
    // indexOf() takes the first. The name is 24 bytes long, and 40 more lead into the compressed
    // data.
    const qsizetype at = spoiled.indexOf("xl/worksheets/sheet1.xml") + 24 + 40;
    // XOR with a value other than zero changes the byte whatever it was, and the file keeps its
    // length.
    spoiled[at] = char(spoiled.at(at) ^ 0x55);
    QVERIFY(WriteFile(file(u"spoiled.xlsx"_s), spoiled));
    // A number of a sheet stored without compression changed: the sheet
    // still reads as a sheet, only its check sum tells.
    QFile stored(file(u"stored.xlsx"_s));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QByteArray changed = stored.readAll();
    const qsizetype number = changed.indexOf("<v>10.25</v>");
    // Not found would be -1, and the next assignment would then change some other byte.
    QVERIFY(number > 0);
    // Offset 6 is the 2 after the point, so 10.25 becomes 10.35, still a well-formed number.
    changed[number + 6] = '3';
    QVERIFY(WriteFile(file(u"changed.xlsx"_s), changed));

    // Both ways in must give the same refusal, called directly or chosen by the file's contents.
    CompareRefused(ReadXlsx(file(name)), refusal);
    CompareRefused(ReadImportFile(file(name)), refusal);
}

void TstImportRead::xlsxBomb()
{
    if (!makeWorkbooks({u"bomb"_s}))
        QSKIP("no python3 with openpyxl");
    const QString bomb = file(u"bomb.xlsx"_s);
    // The packed file is far below the 50 MB limit for files, so the refusal has to come from the
    // unpacked size.
    QVERIFY(QFileInfo(bomb).size() < 2 * 1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    CompareRefused(ReadImportFile(bomb), u"工作簿解压后超过 200 MB，未读取。"_s);
    const qint64 ms = timer.elapsed();
    qInfo("a workbook of 201 MB unpacked refused in %lld ms", ms);
    QFile::remove(bomb);
}

void TstImportRead::speed()
{
    // 100,000 lines of a journal as a shop keeps one, ~3 MB in GBK.
    QString text = u"时间,物品,数量,备注\r\n"_s;
    for (int i = 0; i < 100000; ++i)
        text += u"2024-05-%1 10:%2,物品%3,%4,备注%5\r\n"_s.arg(i % 28 + 1, 2, 10, QChar(u'0'))
                    .arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(i % 500)
                    .arg(i % 97 - 40.25)
                    .arg(i);
    // Encoded before the timer starts, so that reading alone is measured.
    const QByteArray bytes = Gbk(text);
    QElapsedTimer timer;
    timer.start();
    const ImportTable csv = ReadCsv(bytes);
    qInfo("CSV of 100,000 lines (%lld bytes, GBK) read in %lld ms", qint64(bytes.size()), timer.elapsed());
    QCOMPARE(csv.refusal, QString());
    QCOMPARE(csv.rows.size(), 100001);
    // The last i is 99999: 99999 % 28 + 1 = 12, 99999 % 60 = 39, 99999 % 500 = 499, and 99999 % 97
    // - 40.25 = 48.75.
    QCOMPARE(csv.rows.last(), (QStringList{u"2024-05-12 10:39"_s, u"物品499"_s, u"48.75"_s, u"备注99999"_s}));

    // Comes after the CSV part, which needs no Python and so has already been checked when the
    // test skips.
    if (!makeWorkbooks({u"big"_s, u"bigvariants"_s}))
        QSKIP("no python3 with openpyxl");
    // Read in pieces side by side: every row once, in order, whatever the
    // prefix of the tags; without row numbers, in one go.
    for (const QString &name : {u"big"_s, u"bigprefixed"_s, u"bigunnumbered"_s}) {
        const QString path = file(name + u".xlsx"_s);
        timer.restart();
        const ImportTable xlsx = ReadXlsx(path);
        qInfo("XLSX of 100,000 rows (%s, %lld bytes) read in %lld ms", qPrintable(name),
              QFileInfo(path).size(), timer.elapsed());
        QCOMPARE(xlsx.refusal, QString());
        QCOMPARE(xlsx.rows.size(), 100001);
        QCOMPARE(xlsx.rows.first(), (QStringList{u"时间"_s, u"物品"_s, u"数量"_s, u"备注"_s}));
        // UTC has no clock changes, so adding 60 seconds for each row gives an unbroken run of
        // minutes.
        const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < 100000; ++i) {
            const QStringList want{start.addSecs(60 * i).toString(u"yyyy-MM-dd hh:mm:ss"_s),
                                   u"物品%1"_s.arg(i % 500), QString::number(i % 97 - 40.25),
                                   u"备注%1"_s.arg(i)};
            // Entry i is at index i + 1 because of the header, and on line i + 2 because lines
            // count from 1. Comparing both catches pieces joined in the wrong order, and a plain
            // if avoids a QCOMPARE for each of 100,000 rows.
            if (xlsx.rows.at(i + 1) != want || xlsx.lines.at(i + 1) != i + 2)
                QFAIL(qPrintable(u"%1 row %2: %3 at line %4"_s.arg(name).arg(i + 2).arg(
                    xlsx.rows.at(i + 1).join(u'|'), QString::number(xlsx.lines.at(i + 1)))));
        }
        // Written out by hand as a check on the formulas above: 99,999 minutes are 69 days, 10
        // hours and 39 minutes after January 1, 08:00.
        QCOMPARE(xlsx.rows.last(),
                 (QStringList{u"2024-03-10 18:39:00"_s, u"物品499"_s, u"48.75"_s, u"备注99999"_s}));
    }
}

QTEST_GUILESS_MAIN(TstImportRead)
#include "tst_importread.moc"
