/*
 * Prints report tables to PDF and reads the files back with the external tools pdftotext and
 * pdfinfo, so the checks rest on what the pages show. The report tests fill a fresh SQLite ledger,
 * run a window and hand its heading, table and font to PrintPdf. PdfPages then returns the text of
 * each page, and Squeezed removes the blanks, so expected texts are written without them.
 * longTextsWrap builds its table by hand, while preview goes through the window's own print
 * button.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "ReportFixture.h"
#include "core/TextUtil.h"
#include "grid/ReportPrint.h"
#include "journal/MxLst.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Controls.h"

using namespace TestControls;
using namespace Qt::StringLiterals;

// Printed reports rendered to PDF and read back with pdftotext.
namespace {

// A Qt PDF in Noto Sans CJK reads some ideographs back as Kangxi radicals
// (U+2E80..U+2FDF); they are mapped back to the ideographs they stand for.
QString Ideographs(const QString &text)
{
    // The simplified forms of the supplement have no compatibility mapping.
    static const QHash<char16_t, char16_t> supplement{
        {0x2EC5, 0x89C1}, {0x2EC6, 0x89D2}, {0x2EC8, 0x8BA0}, {0x2ECB, 0x8F66}, {0x2ED0, 0x9485},
        {0x2ED3, 0x957F}, {0x2ED4, 0x95E8}, {0x2EDA, 0x9875}, {0x2EDB, 0x98CE}, {0x2EDC, 0x98DE},
        {0x2EDD, 0x98DF}, {0x2EE0, 0x9963}, {0x2EE2, 0x9A6C}, {0x2EE3, 0x9AA8}, {0x2EE4, 0x9B3C},
        {0x2EE5, 0x9C7C}, {0x2EE6, 0x9E1F}, {0x2EE8, 0x9EA6}, {0x2EE9, 0x9EC4}, {0x2EEB, 0x9F50},
        {0x2EEE, 0x9F7F}, {0x2EF0, 0x9F99}, {0x2EF3, 0x9F9F}, {0x2EA0, 0x6C11}};
    QString out;
    out.reserve(text.size());
    // Only the radicals are normalized: NFKC over the whole text would also turn the full-width
    // colon and comma into ASCII ones, and the expected texts would no longer match. A radical
    // without a compatibility mapping depends on the table, as U+2EC5 does to become U+89C1.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (supplement.contains(u))
            out += QChar(supplement.value(u));
        else if (u >= 0x2E80 && u <= 0x2FDF)
            out += QString(c).normalized(QString::NormalizationForm_KC);
        else
            out += c;
    }
    return out;
}

// The text of each page of a PDF.
QStringList PdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A tool that is missing, fails or takes over a minute gives an empty list, which callers
    // catch by comparing the page count.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so three pages split into four pieces. Just the
    // empty last piece is dropped, and a blank page still counts.
    QStringList pages = Ideographs(QString::fromUtf8(p.readAllStandardOutput())).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Reads the number after the six characters of the Pages: label. Returns -1, which no real count
// can equal, if the tool gives no such line.
int PdfPageCount(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000))
        return -1;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (l.startsWith(QStringLiteral("Pages:")))
            return l.mid(6).trimmed().toInt();
    return -1;
}

// Prints the table to a PDF at path; returns the pages laid out.
int PrintPdf(const ReportHeading &heading, const ReportTable &table, const QFont &font, const QString &path,
             QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    // Format, file and page must be set before printing starts. The printer is local, so it is
    // gone when a caller opens the file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    ReportPages pages(heading, table, font);
    return pages.print(printer);
}

// Makes the comparison independent of column gaps and of the places where a text wraps.
// Neighbouring cells run together, so long and 2 read long2, and a text compared with the result
// must be free of blanks too.
QString Squeezed(const QString &s)
{
    QString out;
    for (const QChar c : s)
        if (!c.isSpace())
            out += c;
    return out;
}

QString TempPath(const QString &name)
{
    return QDir(TestEnv::TempFolder()).filePath(name);
}

}  // namespace

class TestPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void journalPages_data();
    void journalPages();
    void reports_data();
    void reports();
    void longTextsWrap();
    void preview();
};

void TestPrint::journalPages_data()
{
    // Carried as int, which needs no metatype registration. The number also names the file, so the
    // rows write journal-0.pdf and journal-1.pdf.
    QTest::addColumn<int>("orientation");
    QTest::newRow("A4 portrait") << int(QPageLayout::Portrait);
    QTest::newRow("A4 landscape") << int(QPageLayout::Landscape);
}

void TestPrint::journalPages()
{
    QFETCH(int, orientation);
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    // 1,000 entries of two items in the period, each with a remark naming it.
    double increase = 0, decrease = 0;
    for (int k = 0; k < 1000; ++k) {
        // Every seventh entry is a decrease of 1 to 13, the others are increases of 0.5 to 10.5: k
        // = 0 gives -1, k = 1 gives 1.5. All are multiples of 0.5, which a double holds exactly,
        // so the sums can be compared as text.
        const double q = (k % 7 == 0) ? -(k % 13 + 1) : (k % 11 + 0.5);
        (q < 0 ? decrease : increase) += std::abs(q);
        // Steps of 25 minutes give rising times without duplicates. The last, k = 999, is
        // 2024-05-18 08:15, still within the period that ends on 20 May.
        const QString tm = QDateTime(QDate(2024, 5, 1), QTime(0, 0))
                               .addSecs(qint64(k) * 25 * 60)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY(TestDb::AddEntry(Fixture::Ledger, QStringLiteral("管理员"), tm,
                                 QStringLiteral("P%1").arg(k, 11, 10, QLatin1Char('0')),
                                 k % 2 ? QStringLiteral("物品甲") : QStringLiteral("物品乙"), q,
                                 QStringLiteral("第%1条").arg(k)));
    }
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.setWindowTitle(QStringLiteral("物品流水账"));
    w.showModeless();
    Find<QComboBox>(w, QStringLiteral("CmbSort"))->setCurrentIndex(1);  // by time
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(w.table().rowCount(), 1000);

    const QString path = TempPath(QStringLiteral("journal-%1.pdf").arg(orientation));
    // The pages laid out, the count from pdfinfo and the texts from pdftotext must agree. The
    // bounds below come to 14 and 66 pages.
    const int n = PrintPdf(w.heading(), w.table(), w.font(), path, QPageLayout::Orientation(orientation));
    QCOMPARE(PdfPageCount(path), n);
    // One line per entry: a page holds at most a few dozen of them.
    QVERIFY2(n >= 1000 / 70 && n <= 1000 / 15, qPrintable(QString::number(n)));
    const QStringList pages = PdfPages(path);
    QCOMPARE(pages.size(), n);

    // Every page: ledger, title, period, the headings and its number; the
    // entries in order, each once; the totals on the last page only.
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const QString page = pages.at(i);
        const QString flat = Squeezed(page);
        for (const QString &want : {QStringLiteral("测试账本"), QStringLiteral("物品流水账"),
                                    QStringLiteral("时段：2024-05-0100:00→2024-05-2023:59"),
                                    QStringLiteral("操作员时间物品增加减少备注"),
                                    QStringLiteral("第%1页/共%2页").arg(i + 1).arg(n)})
            QVERIFY2(flat.contains(want),
                     qPrintable(QStringLiteral("page %1 lacks %2").arg(i + 1).arg(want)));
        // next runs on across the pages, while at starts over on each. If page 1 ends with entry
        // 24, the search for 第25条 fails there and resumes on page 2. The characters around the
        // number keep 第1条 from matching inside 第11条.
        int at = 0;
        for (;;) {
            const QString mark = QStringLiteral("第%1条").arg(next);
            const int found = int(flat.indexOf(mark, at));
            if (found < 0)
                break;
            at = found + int(mark.size());
            ++next;
        }
        QCOMPARE(flat.contains(QStringLiteral("合计：")), i == n - 1);
        if (i < n - 1)
            QVERIFY2(next > 0, "a page without entries");
    }
    QCOMPARE(next, 1000);
    const QString last = Squeezed(pages.last());
    QVERIFY(last.contains(QStringLiteral("合计：") + NumStr(increase) + NumStr(decrease)));
    QVERIFY(script.unexpected.isEmpty());
}

// A text wider than the page wraps within its column, between words and by
// the Chinese line-breaking rules; the row grows to hold every line, the rows
// after it follow below, and the short column beside it keeps its width.
void TestPrint::longTextsWrap()
{
    // Words of letters (pdftotext loses some digits of a Qt PDF).
    QStringList words;
    // Gives 60 different words, remarkaa to remarkch, 539 characters with the blanks between them.
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("remark") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26);
    const QString remark = words.join(QLatin1Char(' '));
    CellRows table({QStringLiteral("物品"), QStringLiteral("存量"), QStringLiteral("备注")},
                   {false, true, false});
    table.addRow(
        {ReportCell::Text(QStringLiteral("before")), ReportCell::Number(1), ReportCell::Text(u"x"_s)});
    table.addRow({ReportCell::Text(QStringLiteral("long")), ReportCell::Number(2), ReportCell::Text(remark)});
    QString chinese;
    for (int i = 0; i < 40; ++i)
        chinese += QStringLiteral("本月进货，已入库。");
    table.addRow(
        {ReportCell::Text(QStringLiteral("after")), ReportCell::Number(3), ReportCell::Text(chinese)});
    table.addRow({ReportCell::Text(QStringLiteral("end")), ReportCell::Number(4), ReportCell()});
    const QString path = TempPath(QStringLiteral("wrap.pdf"));
    QCOMPARE(PrintPdf({u"测试账本"_s, u"物品存量表"_s, QString()}, table, WindowFont(), path), 1);
    const QStringList pages = PdfPages(path);
    QCOMPARE(pages.size(), 1);
    const QString flat = Squeezed(pages.first());
    // This order holds only if the row grew to its full height: a next row that began too early
    // would have its cells read between the wrapped lines. The short cells must also stand on the
    // first line of their row.
    QVERIFY2(flat.contains(u"long2"_s + Squeezed(remark) + u"after3"_s + chinese + u"end4"_s),
             qPrintable(flat));
    // Several lines, each broken between words.
    int lines = 0;
    for (const QString &l : pages.first().split(u'\n')) {
        // Chinese lines never begin with a comma or a full stop.
        QVERIFY2(!l.trimmed().startsWith(u'，') && !l.trimmed().startsWith(u'。'), qPrintable(l));
        if (!l.contains(u"remark"_s))
            continue;
        ++lines;
        // A word cut in two would leave a piece that is not in the list. The two other tokens
        // allowed are the short cells beside the remark.
        for (const QString &token : l.split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(words.contains(token) || token == u"long"_s || token == u"2"_s, qPrintable(l));
    }
    QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));
}

void TestPrint::reports_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("headings");
    QTest::addColumn<QString>("totals");
    // The totals 3, 10, 1.5 and 11.5 run together once squeezed: 3 at the start, plus 10, less 0.5
    // + 1, leaves 11.5.
    QTest::newRow("summary") << u"HzLst"_s << u"物品期初存量增加减少期末存量"_s << u"合计：3101.511.5"_s;
    // The window's default filter keeps balances above 0, so neg is left out and the total is
    // apple's 3 + 10 - 0.5 = 12.5.
    QTest::newRow("balance list") << u"KcLst"_s << u"物品存量"_s << u"合计：12.5"_s;
}

void TestPrint::reports()
{
    QFETCH(QString, window);
    QFETCH(QString, headings);
    QFETCH(QString, totals);
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    Fixture::Entry(QStringLiteral("2024-04-01 08:00"), QStringLiteral("apple"), 3);
    Fixture::Entry(QStringLiteral("2024-05-02 08:00"), QStringLiteral("apple"), 10);
    Fixture::Entry(QStringLiteral("2024-05-03 08:00"), QStringLiteral("apple"), -0.5);
    Fixture::Entry(QStringLiteral("2024-05-03 08:00"), QStringLiteral("neg"), -1);
    Ui::Script script;
    // Any name but HzLst means KcLst. The casts to Form give both branches one type, and the later
    // casts back are unchecked and depend on this flag.
    const bool summary = window == QStringLiteral("HzLst");
    Form *w = summary ? static_cast<Form *>(&form<HzLst>()) : static_cast<Form *>(&form<KcLst>());
    w->setWindowTitle(summary ? QStringLiteral("物品汇总表") : QStringLiteral("物品存量表"));
    w->showModeless();
    QTest::mouseClick(Cmd(*w, 0), Qt::LeftButton);
    const ReportTable &table = summary ? static_cast<HzLst *>(w)->table() : static_cast<KcLst *>(w)->table();
    const ReportHeading heading =
        summary ? static_cast<HzLst *>(w)->heading() : static_cast<KcLst *>(w)->heading();

    const QString path = TempPath(window + QStringLiteral(".pdf"));
    QCOMPARE(PrintPdf(heading, table, w->font(), path), 1);
    const QStringList pages = PdfPages(path);
    QCOMPARE(pages.size(), 1);
    const QString flat = Squeezed(pages.first());
    QVERIFY2(flat.contains(headings), qPrintable(flat));
    QVERIFY2(flat.contains(totals), qPrintable(flat));
    QVERIFY2(flat.contains(QStringLiteral("第1页/共1页")), qPrintable(flat));
    // A report without a period passes here, since every string contains the empty one.
    QVERIFY(flat.contains(Squeezed(heading.period)));
    QVERIFY(script.unexpected.isEmpty());
}

void TestPrint::preview()
{
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    Fixture::Entry(QStringLiteral("2024-05-02 08:00"), QStringLiteral("apple"), 10);
    Ui::Script script;
    KcLst &w = form<KcLst>();
    w.setWindowTitle(QStringLiteral("物品存量表"));
    w.showModeless();
    QPushButton *print = Find<QPushButton>(w, QStringLiteral("CmdPrint"));
    QVERIFY(!print->isEnabled());
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QVERIFY(print->isEnabled());
    QCOMPARE(print->text(), QStringLiteral("打印"));

    // Ctrl+P opens the preview, A4 portrait, with the report's pages.
    int pages = -1;
    // Registered before the key press, as the preview is modal. updatePreview lays the pages out
    // before they are counted; pages stays -1 if the handler does not run.
    script.modal(QStringLiteral("PrintPreview"), [&](QDialog &d) {
        QPrintPreviewWidget *pw = d.findChild<QPrintPreviewWidget *>();
        QVERIFY(pw);
        pw->updatePreview();
        pages = pw->pageCount();
        d.close();
    });
    // A shortcut works only in the active window, so the test waits for activation and sets the
    // focus before it sends the key.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Find<GridList>(w, "Lst")->setFocus();
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    // A button's shortcut clicks it a moment later, as the button shows it pressed.
    QTRY_COMPARE(script.modals, QStringList{QStringLiteral("PrintPreview")});
    QCOMPARE(pages, 1);

    // Without the export right the preview does not open.
    App().Permissions = QStringLiteral("1111111011111111");
    // The refusal must come without a second preview: modals still holds the first one, hence the
    // size of 1 below.
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
    QCOMPARE(script.modals.size(), 1);
    QVERIFY(script.unexpected.isEmpty());
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
