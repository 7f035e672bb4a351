// A workbook written by the program's own export, read back by the import:
// every cell as the table held it, the journal's times included.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include "grid/ReportTable.h"
#include "grid/Workbook.h"
#include "importer/ImportRead.h"
#include "support/TestEnv.h"

using namespace Qt::StringLiterals;

namespace {

// The journal's layout: its second column holds times.
class JournalCells : public CellRows {
public:
    // The two lists run in step, one entry per column; true marks the three columns that hold
    // numbers.
    JournalCells()
        : CellRows({u"操作员"_s, u"时间"_s, u"物品"_s, u"增加"_s, u"减少"_s, u"余额"_s, u"备注"_s},
                   {false, false, false, true, true, true, false})
    {
    }
    // Counted from 0, so this is 时间. It lets the export write real dates there, which is why 10:30
    // comes back as 10:30:00.
    bool dateTime(int column) const override { return column == 1; }
};

ReportCell T(const QString &s)
{
    return ReportCell::Text(s);
}
ReportCell N(double v)
{
    return ReportCell::Number(v);
}
// A cell without a value, read back as an empty string, while N(0) reads back as 0.
const ReportCell E;

const ReportHeading kHeading{u"晴簿小店"_s, u"明细账"_s, u"2024-05-01 至 2024-05-31"_s};

// Operator and export time are fixed, so they don't vary between runs. A failed write is only
// logged; the checks on the table read back have to catch it.
QString Export(const ReportTable &table, const QString &name)
{
    const QString path = TestEnv::TempFolder() + u'/' + name;
    QString error;
    if (!WriteWorkbook(path, kHeading, table, u"管理员"_s, QDateTime(QDate(2024, 6, 1), QTime(9, 0)), &error))
        qWarning("%s", qPrintable(error));
    return path;
}

}  // namespace

// Both tests build a table in memory, write it with Export and compare what the import reads with
// expected strings written out separately. The first goes through odd cells one by one, the second
// through sheer number.
class TstImportWorkbook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCell();
    void journalOfManyRows();
};

void TstImportWorkbook::everyCell()
{
    // 22 characters, to show that a long name is neither cut nor wrapped.
    const QString longItem = u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑"_s;
    JournalCells table;
    table.addRow({T(u"管理员"_s), T(u"2024-05-01 10:30"_s), T(u"苹果"_s), N(10), E, N(10), T(u"进货"_s)});
    table.addRow({T(u"张三"_s), T(u"2024-05-02 08:05"_s), T(u"香蕉"_s), E, N(2.8), N(-2.8),
                  T(u"a,b \"引号\"  两个空格"_s)});
    table.addRow({T(u"李四"_s), T(u"2024-05-31 23:59"_s), T(longItem), N(100000.125), E, N(100007.325), E});
    // Not times the export turns into dates: they stay text.
    table.addRow(
        {T(u"管理员"_s), T(u"2024-13-01 10:00"_s), T(u"苹果"_s), N(0.001), E, N(-0.1), T(u"月份错"_s)});
    // The year lies before 1900, where a workbook's dates begin, so this time can't become a date.
    table.addRow(
        {T(u"管理员"_s), T(u"1899-12-31 10:00"_s), T(u"苹果"_s), N(123456789.5), E, N(0), T(u"\t制表"_s)});
    // Text that looks like something else must stay text: a day without a time, 1e5 as an item
    // name, =1+1 as a remark and no formula.
    table.addRow({T(u"管理员"_s), T(u"2024-05-03"_s), T(u"1e5"_s), E, N(1e-8), N(1e21), T(u"=1+1"_s)});
    // Set by hand, not summed; they come back as an ordinary last row.
    table.setTotals({T(u"合计"_s), E, E, N(223456799.626), N(2.80000001), N(1e21), E});

    const ImportTable t = ReadXlsx(Export(table, u"journal.xlsx"_s));
    QCOMPARE(t.refusal, QString());
    QCOMPARE(t.format, u"XLSX"_s);
    const QList<QStringList> want{
        {kHeading.line(), u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"操作员"_s, u"时间"_s, u"物品"_s, u"增加"_s, u"减少"_s, u"余额"_s, u"备注"_s},
        {u"管理员"_s, u"2024-05-01 10:30:00"_s, u"苹果"_s, u"10"_s, u""_s, u"10"_s, u"进货"_s},
        {u"张三"_s, u"2024-05-02 08:05:00"_s, u"香蕉"_s, u""_s, u"2.8"_s, u"-2.8"_s,
         u"a,b \"引号\"  两个空格"_s},
        {u"李四"_s, u"2024-05-31 23:59:00"_s, longItem, u"100000.125"_s, u""_s, u"100007.325"_s, u""_s},
        {u"管理员"_s, u"2024-13-01 10:00"_s, u"苹果"_s, u"0.001"_s, u""_s, u"-0.1"_s, u"月份错"_s},
        {u"管理员"_s, u"1899-12-31 10:00"_s, u"苹果"_s, u"123456789.5"_s, u""_s, u"0"_s, u"\t制表"_s},
        {u"管理员"_s, u"2024-05-03"_s, u"1e5"_s, u""_s, u"1e-08"_s, u"1e+21"_s, u"=1+1"_s},
        {u"合计"_s, u""_s, u""_s, u"223456799.626"_s, u"2.80000001"_s, u"1e+21"_s, u""_s},
    };
    // Compared first, as a mismatch leaves the test before at(r) could run past the end.
    QCOMPARE(t.rows.size(), want.size());
    for (qsizetype r = 0; r < want.size(); ++r)
        QCOMPARE(t.rows.at(r), want.at(r));
    QCOMPARE(t.lines, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // By its contents too.
    QCOMPARE(ReadImportFile(Export(table, u"journal.csv"_s)).rows, t.rows);
}

void TstImportWorkbook::journalOfManyRows()
{
    // A journal of 100,000 entries as the export writes it, read back.
    JournalCells table;
    // UTC has no clock changes, so each step is one minute. The last entry falls on 2024-03-10
    // 18:39.
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 100000; ++i)
        table.addRow({T(u"管理员"_s), T(start.addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm"_s)),
                      T(u"物品%1"_s.arg(i % 500)), i % 2 ? E : N(i % 97 + 0.25), i % 2 ? N(i % 89 + 0.5) : E,
                      N(i * 0.25), T(u"备注%1"_s.arg(i))});
    const QString path = Export(table, u"many.xlsx"_s);
    QElapsedTimer timer;
    timer.start();
    const ImportTable t = ReadXlsx(path);
    qInfo("the export's workbook of 100,000 rows (%lld bytes) read in %lld ms", QFileInfo(path).size(),
          timer.elapsed());
    QCOMPARE(t.refusal, QString());
    // The heading, the column names and 100,000 entries; no totals were set.
    QCOMPARE(t.rows.size(), 100002);
    for (int i = 0; i < 100000; ++i) {
        const QStringList want{u"管理员"_s,
                               start.addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm:00"_s),
                               u"物品%1"_s.arg(i % 500),
                               i % 2 ? u""_s : QString::number(i % 97 + 0.25),
                               i % 2 ? QString::number(i % 89 + 0.5) : u""_s,
                               QString::number(i * 0.25, 'f', QLocale::FloatingPointShortest),
                               u"备注%1"_s.arg(i)};
        if (t.rows.at(i + 2) != want || t.lines.at(i + 2) != i + 3)
            QFAIL(qPrintable(u"row %1: %2"_s.arg(i + 3).arg(t.rows.at(i + 2).join(u'|'))));
    }
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TstImportWorkbook)
#include "tst_importworkbook.moc"
