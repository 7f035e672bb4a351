/*
 * Drives the export of the journal, the summary and the balance list through their buttons and
 * checks the files that come out. Each export test seeds a ledger, queues the answers to the
 * coming dialogs in a Ui::Script, clicks the query button and then the export button.
 * ReadWorkbook() turns the file into JSON with a Python script; CompareWorkbook() sets that
 * against rows computed here with separate SQL. Expected cells are JSON values built by Text(),
 * Number() and Time(), with null for a blank cell. Further tests cover file names, replacing,
 * refusal, failure and sheet names.
 */
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "ReportFixture.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"
#include "grid/Workbook.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Controls.h"

using namespace TestControls;
using namespace Qt::StringLiterals;

// Workbooks written by the three windows, read back by openpyxl and compared
// cell by cell with what the database holds.
namespace {

const QString kLongItem = QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑");  // 22 characters
const QString kLongOperator = QStringLiteral("张三李四王五赵六钱七");
// At 120 characters and more it exceeds the width limit of 100, and its comma, quotes and double
// space must come back unchanged.
const QString kLongRemark = QString(120, QChar(0x5907)) + QStringLiteral(", \"引号\"  两个空格");

// Runs on through the whole program, so ids stay unique across tests.
int counter = 0;
void Entry(const QString &user, const QString &tm, const QString &item, double qty, const QString &remark,
           const QString &zbid = Fixture::Ledger)
{
    // Padding to 11 digits makes the text order of the ids equal the order of writing, which the
    // journal query relies on when two entries share a time.
    const QString id = QStringLiteral("W%1").arg(++counter, 11, 10, QLatin1Char('0'));
    // A failing QVERIFY leaves only this helper; the test is marked as failed, but its caller goes
    // on.
    QVERIFY(TestDb::AddEntry(zbid, user, tm, id, item, qty, remark));
}

// Entries before, inside and after the default period (2024-05-01 00:00 to
// 2024-05-20 23:59), one deleted and one of another ledger.
void SeedLedger()
{
    // Lies before the period, so it shows up only as the opening amount of 7.25 and in the
    // balances built on it.
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-04-02 08:00"), kLongItem, 7.25, QString());
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-01 00:00"), kLongItem, -2, kLongRemark);
    // A zero amount must show as 0 among the increases, not as a blank. It shares its minute with
    // the next entry, so by time only the id orders the two.
    Entry(kLongOperator, QStringLiteral("2024-05-03 09:30"), kLongItem, 0, QStringLiteral("零"));
    Entry(kLongOperator, QStringLiteral("2024-05-03 09:30"), QStringLiteral("apple"), 12.5, QString());
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-04 10:00"), QStringLiteral("apple"), -0.1,
          QStringLiteral("a,b"));
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-20 23:59"), QStringLiteral("bean"), 100000.125,
          QStringLiteral("末"));
    // One minute past the period: absent from the journal and the summary, but part of the balance
    // list, which has no time limit.
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-21 00:00"), QStringLiteral("bean"), 9, QString());
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-05 10:00"), QStringLiteral("apple"), 500,
          QString(), QStringLiteral("管理员#") + Fixture::Ledger + QStringLiteral("#2024-05-06 08:00"));
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-05 10:00"), QStringLiteral("apple"), 700,
          QString(), QStringLiteral("13900000000"));
}

QJsonObject ReadWorkbook(const QString &path)
{
    QProcess p;
    // Debian's own interpreter, which has python3-openpyxl.
    p.start(QStringLiteral("/usr/bin/python3"),
            {TestEnv::SourceDir() + QStringLiteral("/tests/support/xlsx_dump.py"), path});
    // Covers an interpreter that does not start, one that takes over 30 seconds and a script that
    // fails. The empty object then fails the caller's first comparison, and the script's own
    // message is in the log.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A cell as the reader gives it: null, a number or a text; bold or not.
QJsonValue Text(const QString &s)
{
    return QJsonObject{{QStringLiteral("v"), s}, {QStringLiteral("t"), QStringLiteral("s")}};
}
QJsonValue Number(double v)
{
    return QJsonObject{{QStringLiteral("v"), v}, {QStringLiteral("t"), QStringLiteral("n")}};
}

// A time of the journal as the reader must give it: a date-time to the
// second with the sheet's date format, or the text itself when it is no time.
QJsonValue Time(const QString &tm)
{
    // "2024-05-03 09:30" is expected as the date-time "2024-05-03 09:30:00", while "2024-05-02
    // 24:00" has no valid hour and is expected as plain text.
    if (!QDateTime::fromString(tm, QStringLiteral("yyyy-MM-dd HH:mm")).isValid())
        return Text(tm);
    return QJsonObject{{QStringLiteral("v"), QString(tm + QStringLiteral(":00"))},
                       {QStringLiteral("t"), QStringLiteral("d")},
                       {QStringLiteral("f"), QStringLiteral("yyyy-mm-dd hh:mm")}};
}

// Compares the cells of row (without their bold flag) with want; numbers
// compare as doubles.
void CompareRow(const QJsonArray &row, const QList<QJsonValue> &want, bool bold, int index)
{
    // The reader's rows end at their last filled cell, so blanks at the end of want are cut first.
    // A journal row by time with an increase and no remark shrinks from six cells to four; blanks
    // in the middle stay and are checked as null.
    QList<QJsonValue> trimmed = want;
    while (!trimmed.isEmpty() && trimmed.last().isNull())
        trimmed.removeLast();
    QVERIFY2(row.size() == trimmed.size(),
             qPrintable(
                 QStringLiteral("row %1: %2 cells, want %3").arg(index).arg(row.size()).arg(trimmed.size())));
    for (int c = 0; c < trimmed.size(); ++c) {
        const QJsonValue got = row.at(c);
        const QJsonValue w = trimmed.at(c);
        const QString where = QStringLiteral("row %1 column %2").arg(index).arg(c);
        if (w.isNull()) {
            QVERIFY2(got.isNull(), qPrintable(where));
            continue;
        }
        const QJsonObject g = got.toObject();
        const QJsonObject o = w.toObject();
        // The type is compared before the value, so a number written as text fails even if it
        // looks the same.
        QCOMPARE(g.value(QStringLiteral("t")).toString(), o.value(QStringLiteral("t")).toString());
        // QCOMPARE's relative tolerance for doubles absorbs the last-bit differences of sums added
        // in another order.
        if (o.value(QStringLiteral("t")) == QStringLiteral("n"))
            QCOMPARE(g.value(QStringLiteral("v")).toDouble(), o.value(QStringLiteral("v")).toDouble());
        else
            QCOMPARE(g.value(QStringLiteral("v")).toString(), o.value(QStringLiteral("v")).toString());
        // Text() and Number() set no "f", so for them both sides must be empty: a format reported
        // on anything but a date-time is an error.
        QCOMPARE(g.value(QStringLiteral("f")).toString(), o.value(QStringLiteral("f")).toString());
        QVERIFY2(g.value(QStringLiteral("b")).toBool() == bold, qPrintable(where + QStringLiteral(" bold")));
    }
}

// The common frame of every export: sheet named after the title, title row,
// bold headings frozen, bold totals last, widths fitting, properties.
void CompareWorkbook(const QJsonObject &wb, const QString &title, const QString &titleRow,
                     const QStringList &headings, const QList<QList<QJsonValue>> &rows,
                     const QList<QJsonValue> &totals, const QDateTime &before)
{
    QCOMPARE(wb.value(QStringLiteral("sheets")).toArray(), QJsonArray{title});
    // A3 is the first cell that scrolls, so the title row and the headings stay in view.
    QCOMPARE(wb.value(QStringLiteral("freeze")).toString(), QStringLiteral("A3"));
    QCOMPARE(wb.value(QStringLiteral("creator")).toString(), App().OperatorName);
    const QString created = wb.value(QStringLiteral("created")).toString();
    // Times of this form sort as text in time order. Both limits are cut to the minute, so an
    // export that begins at 10:00:59 and is checked at 10:01 passes. The caller has to take
    // "before" ahead of the export.
    const QString from = before.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString to = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY2(created >= from && created <= to, qPrintable(created));

    const QJsonArray all = wb.value(QStringLiteral("rows")).toArray();
    // The three extra rows are title, headings and totals.
    QCOMPARE(all.size(), rows.size() + 3);
    CompareRow(all.at(0).toArray(), {Text(titleRow)}, true, 0);
    QList<QJsonValue> head;
    for (const QString &h : headings)
        head << Text(h);
    CompareRow(all.at(1).toArray(), head, true, 1);
    for (int r = 0; r < rows.size(); ++r)
        CompareRow(all.at(r + 2).toArray(), rows.at(r), false, r + 2);
    CompareRow(all.last().toArray(), totals, true, int(all.size()) - 1);

    // Every column is as wide as its widest cell and two more (a long remark
    // is held to 100 and stays whole in its cell; a narrow column keeps 6).
    const QJsonObject widths = wb.value(QStringLiteral("widths")).toObject();
    for (int c = 0; c < headings.size(); ++c) {
        // The title row is left out of the widths; headings, data rows and totals count.
        int widest = WorkbookTextWidth(headings.at(c));
        for (const QList<QJsonValue> &row : rows + QList<QList<QJsonValue>>{totals}) {
            // A blank cell, or a position past the end of the row, gives an empty object and adds
            // no width.
            const QJsonObject o = row.value(c).toObject();
            if (o.isEmpty())
                continue;
            const QJsonValue v = o.value(QStringLiteral("v"));
            // A date-time shows as its 16 characters, without the seconds.
            if (o.value(QStringLiteral("t")) == QStringLiteral("d")) {
                widest = std::max(widest, 16);
                continue;
            }
            widest = std::max(widest, WorkbookTextWidth(v.isString() ? v.toString() : NumStr(v.toDouble())));
        }
        // Widths are keyed by column letter. One letter is enough here, as the widest table, the
        // journal with balances, ends at G.
        const double got = widths.value(QString(QChar(u'A' + c))).toDouble();
        // The writer stores a width with the padding of its cells added.
        const int want = std::clamp(widest + 2, 6, 100);
        // A date-time column with 16 characters wants 18 and may be stored as anything from 18 up
        // to, but not including, 19.
        QVERIFY2(got >= want && got < want + 1,
                 qPrintable(QStringLiteral("column %1: %2 for %3").arg(c).arg(got).arg(widest)));
    }
}

QString TempPath(const QString &name)
{
    return QDir(TestEnv::TempFolder()).filePath(name);
}

}  // namespace

class TestWorkbook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void journal_data();
    void journal();
    void reports_data();
    void reports();
    void file_data();
    void file();
    void sheetName_data();
    void sheetName();
};

// Order 0 sorts by item and has a column of running balances; order 1 sorts by time and has none.
void TestWorkbook::journal_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("order");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(" by item, balances"))) << b << 0;
        QTest::newRow(qPrintable(b + QStringLiteral(" by time"))) << b << 1;
    }
}

void TestWorkbook::journal()
{
    QFETCH(QString, backend);
    QFETCH(int, order);
    QVERIFY(TestDb::UseBackend(backend));
    Fixture::OpenLedger();
    SeedLedger();
    // Times no spreadsheet date can hold stay text: an hour past the day's
    // end, a day February lacks, a text typed by hand.
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-02 24:00"), QStringLiteral("apple"), 1,
          QString());
    // Times are compared as text in the query: "2024-05-1x" sorts before "2024-05-20", and
    // "2024-05-02 24:00" also lies between the limits, so both belong to the period.
    Entry(QStringLiteral("管理员"), QStringLiteral("2024-05-1x 08:00"), QStringLiteral("bean"), 2, QString());
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.setWindowTitle(QStringLiteral("物品流水账"));
    w.showModeless();
    // Chosen before the query runs, as the sort order decides both the rows and whether there is a
    // balance column.
    Find<QComboBox>(w, QStringLiteral("CmbSort"))->setCurrentIndex(order);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);

    const QString path = TempPath(QStringLiteral("journal-%1-%2").arg(backend).arg(order));
    // The path goes to the dialog without an ending, but the file is written with one. A leftover
    // under that name would bring up the replace question, which would use up the answer meant for
    // the last question.
    QFile::remove(path + QStringLiteral(".xlsx"));
    const QDateTime before = QDateTime::currentDateTime();
    // Both answers have to be queued before the click, since the dialogs come up while the export
    // runs. No answers the question whether to open the file.
    script.saveAs(path, 1);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    const QString cr(QChar(13));
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("数据导出完成！") + cr + cr +
                                             QStringLiteral("是否需要打开这个Excel文件？")});

    // What the database holds, in the journal's order, with running balances.
    const QString from = QStringLiteral("2024-05-01 00:00"), to = QStringLiteral("2024-05-20 23:59");
    const QList<QStringList> db = TestDb::Rows(
        QStringLiteral("SELECT USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? AND TM >= ? AND TM <= ? ") +
            (order == 0 ? QStringLiteral("ORDER BY ITEM, TM, ID") : QStringLiteral("ORDER BY TM, ID")),
        {Fixture::Ledger, from, to});
    // Five of the seeded entries fall into the period, plus the two with odd times.
    QCOMPARE(db.size(), 7);
    // What each item held before the period. In this data only the long item has such an amount,
    // 7.25.
    QMap<QString, double> opening;
    for (const QStringList &r : TestDb::Rows(
             QStringLiteral("SELECT ITEM, SUM(SL) FROM Zhang WHERE ZBID = ? AND TM < ? GROUP BY ITEM"),
             {Fixture::Ledger, from}))
        opening[r.at(0)] = r.at(1).toDouble();
    QList<QList<QJsonValue>> rows;
    double inc = 0, dec = 0, balances = 0;
    QMap<QString, double> running;
    for (const QStringList &r : db) {
        const double q = r.at(3).toDouble();
        // Exactly one of the two amount columns is filled: -2 becomes a blank and 2, while 0
        // becomes 0 and a blank.
        QList<QJsonValue> row{Text(r.at(0)), Time(r.at(1)), Text(r.at(2)), q < 0 ? QJsonValue() : Number(q),
                              q < 0 ? Number(-q) : QJsonValue()};
        (q < 0 ? dec : inc) += std::abs(q);
        if (order == 0) {
            // The first entry of an item starts from its opening amount, or from 0 when it has
            // none. The long item runs 7.25 - 2 = 5.25 and stays there after the zero entry.
            if (!running.contains(r.at(2)))
                running[r.at(2)] = opening.value(r.at(2));
            running[r.at(2)] += q;
            row << Number(running[r.at(2)]);
        }
        row << (r.at(4).isEmpty() ? QJsonValue() : Text(r.at(4)));
        rows << row;
    }
    // The total under the balances adds the last balance of each item, not the whole column: 5.25
    // + 13.4 + 100002.125 = 100020.775.
    for (double b : running)
        balances += b;
    QStringList headings{QStringLiteral("操作员"), QStringLiteral("时间"), QStringLiteral("物品"),
                         QStringLiteral("增加"), QStringLiteral("减少")};
    // The label stands in the item column, with blanks under operator and time.
    QList<QJsonValue> totals{QJsonValue(), QJsonValue(), Text(QStringLiteral("合计：")), Number(inc),
                             Number(dec)};
    if (order == 0) {
        headings << QStringLiteral("存量");
        totals << Number(balances);
    }
    headings << QStringLiteral("备注");
    QString titleRow = QStringLiteral("测试账本  物品流水账  时段：") + from + QStringLiteral(" → ") + to;
    if (order == 1)
        QVERIFY(!headings.contains(QStringLiteral("存量")));
    CompareWorkbook(ReadWorkbook(path + QStringLiteral(".xlsx")), QStringLiteral("物品流水账"), titleRow,
                    headings, rows, totals, before);
    QVERIFY(script.unexpected.isEmpty());
}

void TestWorkbook::reports_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("window");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(" summary"))) << b << QStringLiteral("HzLst");
        QTest::newRow(qPrintable(b + QStringLiteral(" balance list"))) << b << QStringLiteral("KcLst");
    }
}

void TestWorkbook::reports()
{
    QFETCH(QString, backend);
    QFETCH(QString, window);
    QVERIFY(TestDb::UseBackend(backend));
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    const bool summary = window == QStringLiteral("HzLst");
    // The casts give both branches one type; pointers to two different windows would not fit into
    // the conditional expression.
    Form *w = summary ? static_cast<Form *>(&form<HzLst>()) : static_cast<Form *>(&form<KcLst>());
    const QString title = summary ? QStringLiteral("物品汇总表") : QStringLiteral("物品存量表");
    w->setWindowTitle(title);
    w->showModeless();
    QTest::mouseClick(Cmd(*w, 0), Qt::LeftButton);

    const QString path = TempPath(QStringLiteral("%1-%2.xlsx").arg(window, backend));
    QFile::remove(path);
    const QDateTime before = QDateTime::currentDateTime();
    script.saveAs(path, 1);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(*w, 1), Qt::LeftButton);
    QCOMPARE(script.takeTexts().size(), 1);

    QList<QList<QJsonValue>> rows;
    QList<QJsonValue> totals{Text(QStringLiteral("合计："))};
    QStringList headings{QStringLiteral("物品")};
    QString titleRow;
    if (summary) {
        const QString from = QStringLiteral("2024-05-01 00:00"), to = QStringLiteral("2024-05-20 23:59");
        headings << QStringLiteral("期初存量") << QStringLiteral("增加") << QStringLiteral("减少")
                 << QStringLiteral("期末存量");
        titleRow =
            QStringLiteral("测试账本  物品汇总表  期初时间：") + from + QStringLiteral("  期末截至：") + to;
        double t[4] = {0, 0, 0, 0};
        // The parameters follow the question marks: start for the opening, start and end for the
        // increase, the same again for the decrease, then the ledger.
        for (const QStringList &r :
             TestDb::Rows(QStringLiteral("SELECT ITEM, SUM(CASE WHEN TM < ? THEN SL ELSE 0 END), "
                                         "SUM(CASE WHEN TM >= ? AND TM <= ? AND SL >= 0 THEN SL ELSE 0 END), "
                                         "SUM(CASE WHEN TM >= ? AND TM <= ? AND SL < 0 THEN -SL ELSE 0 END) "
                                         "FROM Zhang WHERE ZBID = ? GROUP BY ITEM"),
                          {from, from, to, from, to, Fixture::Ledger})) {
            // The closing amount is derived, not queried. For apple that is 0 + 12.5 - 0.1 = 12.4;
            // the deleted 500 and the other ledger's 700 do not match ZBID.
            const double a[4] = {r.at(1).toDouble(), r.at(2).toDouble(), r.at(3).toDouble(),
                                 r.at(1).toDouble() + r.at(2).toDouble() - r.at(3).toDouble()};
            rows << QList<QJsonValue>{Text(r.at(0)), Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3])};
            for (int i = 0; i < 4; ++i)
                t[i] += a[i];
        }
        for (double v : t)
            totals << Number(v);
    } else {
        headings << QStringLiteral("存量");
        titleRow = QStringLiteral("测试账本  物品存量表  全部物品  存量大于0");
        double total = 0;
        for (const QStringList &r : TestDb::Rows(
                 QStringLiteral("SELECT ITEM, SUM(SL) FROM Zhang WHERE ZBID = ? GROUP BY ITEM ORDER BY ITEM"),
                 {Fixture::Ledger})) {
            // Mirrors the filter named in the title row, a balance above 0. There is no time
            // limit, so bean comes to 100000.125 + 9 = 100009.125 here, but to 100000.125 in the
            // summary.
            if (r.at(1).toDouble() <= 0)
                continue;
            rows << QList<QJsonValue>{Text(r.at(0)), Number(r.at(1).toDouble())};
            total += r.at(1).toDouble();
        }
        totals << Number(total);
    }
    // Both windows list the items in their own order (the chooser's, pinyin);
    // the rows are compared in the order the workbook holds them.
    const QJsonArray got = ReadWorkbook(path).value(QStringLiteral("rows")).toArray();
    QList<QList<QJsonValue>> ordered;
    // Skips the title and the headings at the top and the totals at the bottom.
    for (int i = 2; i < got.size() - 1; ++i) {
        const QString item = got.at(i).toArray().at(0).toObject().value(QStringLiteral("v")).toString();
        for (const QList<QJsonValue> &r : rows)
            if (r.at(0).toObject().value(QStringLiteral("v")).toString() == item)
                ordered << r;
    }
    // Reordering must not hide a difference: an item missing from the workbook makes the list
    // shorter, and one listed twice makes it longer.
    QCOMPARE(ordered.size(), rows.size());
    rows = ordered;
    QCOMPARE(rows.size(), 3);
    CompareWorkbook(ReadWorkbook(path), title, titleRow, headings, rows, totals, before);
    QVERIFY(script.unexpected.isEmpty());
}

void TestWorkbook::file_data()
{
    QTest::addColumn<QString>("chosen");   // the name typed into the dialog
    QTest::addColumn<QString>("written");  // the file the export writes
    QTest::addColumn<bool>("exists");      // a file of that name is there already
    QTest::addColumn<int>("replace");      // answer to the replace question: 1 Yes, 0 No, -1 none asked
    QTest::addColumn<bool>("refused");     // the operator lacks position 8
    QTest::newRow("ending added") << u"a"_s << u"a.xlsx"_s << false << -1 << false;
    QTest::newRow("ending kept, any case") << u"b.XLSX"_s << u"b.XLSX"_s << false << -1 << false;
    QTest::newRow("csv name gets the workbook ending")
        << u"c.csv"_s << u"c.csv.xlsx"_s << false << -1 << false;
    QTest::newRow("existing, replaced") << u"d.xlsx"_s << u"d.xlsx"_s << true << 1 << false;
    // The name typed has no ending, so the question about replacing has to concern e.xlsx, the
    // name after the ending is added.
    QTest::newRow("existing, kept") << u"e"_s << u"e.xlsx"_s << true << 0 << false;
    QTest::newRow("missing folder") << u"no/such/folder/f"_s << u"no/such/folder/f.xlsx"_s << false << -1
                                    << false;
    QTest::newRow("no right") << u"g"_s << u"g.xlsx"_s << false << -1 << true;
}

void TestWorkbook::file()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, exists);
    QFETCH(int, replace);
    QFETCH(bool, refused);
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = form<KcLst>();
    w.setWindowTitle(QStringLiteral("物品存量表"));
    w.showModeless();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);

    const QString target = TempPath(written);
    QFile::remove(target);
    // Known content shows afterwards whether the file was left alone or written over.
    if (exists) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The eighth character is the 0, which takes away the export right. It is set after the query,
    // so only the export is refused.
    if (refused)
        App().Permissions = QStringLiteral("1111111011111111");
    script.saveAs(TempPath(chosen), 1);
    // Answers are queued in the order of the questions: the file dialog, replacing where the file
    // exists, then opening the result. Rows that end earlier leave the last answer unused.
    if (replace >= 0)
        script.answer(replace == 1 ? Ui::Answer::Yes : Ui::Answer::No);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);

    // Copied before takeTexts(), so the checks of titles and icons below do not depend on what
    // that call leaves in the script.
    const QList<Ui::Message> shown = script.messages;
    const QStringList texts = script.takeTexts();
    // The refusal has to come before the file dialog, so neither a dialog nor a file may appear.
    if (refused) {
        QCOMPARE(texts, QStringList{QStringLiteral("对不起，您无此权限！")});
        QVERIFY(script.dialogs.isEmpty());
        QVERIFY(!QFile::exists(target));
        return;
    }
    QCOMPARE(script.dialogs, QStringList{QStringLiteral("物品存量表 导出到Excel文件")});
    // One failure message and no question about opening. The title is fixed, while the text need
    // only not be empty.
    if (written.startsWith(QStringLiteral("no/"))) {
        QCOMPARE(texts.size(), 1);
        QVERIFY(!texts.first().isEmpty());
        QCOMPARE(shown.last().title, QStringLiteral("导出失败"));
        return;
    }
    // The question names the file and has its second button as default, so that a hasty Enter does
    // not overwrite.
    if (replace >= 0) {
        QVERIFY(texts.first().contains(QFileInfo(target).fileName()));
        QCOMPARE(shown.first().icon, Ui::Icon::Exclamation);
        QVERIFY(shown.first().secondDefault);
    }
    // After No the old content is still there, and the question was the only message.
    if (replace == 0) {
        QCOMPARE(texts.size(), 1);
        QCOMPARE(Fixture::ReadAll(target), QByteArray("old"));
        return;
    }
    QCOMPARE(texts.last().left(7), QStringLiteral("数据导出完成！"));
    const QJsonObject wb = ReadWorkbook(target);
    // Title, headings, the three items with a balance above 0, and totals.
    QCOMPARE(wb.value(QStringLiteral("rows")).toArray().size(), 6);
    QVERIFY(script.unexpected.isEmpty());
}

void TestWorkbook::sheetName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << u"物品流水账"_s << u"物品流水账"_s;
    // Each forbidden character is replaced by one underscore, so "]:" becomes two and the length
    // stays the same.
    QTest::newRow("forbidden characters") << u"a[b]:c*d?e/f\\g"_s << u"a_b__c_d_e_f_g"_s;
    // 31 characters is the longest sheet name Excel accepts.
    QTest::newRow("cut at 31") << QString(40, QChar(0x8D26)) << QString(31, QChar(0x8D26));
    // Excel allows no apostrophe at either end of a sheet name; here both are dropped, not
    // replaced.
    QTest::newRow("quotes at the ends") << u"'账'"_s << u"账"_s;
    // A sheet needs a name, so an empty title falls back to Sheet1.
    QTest::newRow("empty") << QString() << u"Sheet1"_s;
}

void TestWorkbook::sheetName()
{
    QFETCH(QString, title);
    QFETCH(QString, sheet);
    QCOMPARE(WorkbookSheetName(title), sheet);
}

QTEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
