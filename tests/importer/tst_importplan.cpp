/*
 * Checks how the rows of a table become ledger entries. GuessColumns() decides which column holds
 * what, and PlanImport() uses that choice and the settings to sort rows into accepted entries and
 * refusals. ImportTime() and ImportQuantity() are tested on single cell texts,
 * ImportRightRefusal() on a plan that has just its increase and decrease flags set. Tables are
 * built in memory by Table() and settings by Settings(), so no file or ledger is opened. The
 * data-driven tests fetch their columns by the names declared in the matching _data slot.
 */
#include <QTest>

#include "importer/ImportPlan.h"

namespace {

// Builds a table with one line number for each row, since refusals and rowLines are checked
// against those numbers.
ImportTable Table(const QList<QStringList> &rows, const QList<int> &lines = {})
{
    ImportTable t;
    t.format = QStringLiteral("CSV（UTF-8）");
    t.rows = rows;
    // Rows without a given number get their position counted from 1: three rows with lines {5} are
    // numbered 5, 2, 3.
    for (int i = 0; i < rows.size(); ++i)
        t.lines << (i < lines.size() ? lines.at(i) : i + 1);
    return t;
}

// The ledger, user, time and file name return word for word in the expected entries, so a change
// here has to be made there too.
ImportSettings Settings()
{
    ImportSettings s;
    s.ledger = QStringLiteral("L1");
    s.user = QStringLiteral("张三");
    s.itemWord = QStringLiteral("物品");
    s.fixedTime = QStringLiteral("2027-01-01 00:00");
    s.fileName = QStringLiteral("期初.xlsx");
    return s;
}

// "time|item|amount|remark" of each accepted row.
QStringList Accepted(const ImportPlan &p)
{
    // QString::number() gives six significant digits by default, enough for the small amounts used
    // here. Ledger, user and id are left out and checked separately.
    QStringList out;
    for (const EntryRow &r : p.rows)
        out << QStringList{r.tm, r.item, QString::number(r.amount), r.remark}.join(QLatin1Char('|'));
    return out;
}

}  // namespace

// Makes the struct usable as a test data column. The macro has to stand outside the unnamed
// namespace and before the first addColumn() of the type.
Q_DECLARE_METATYPE(ImportColumns)

// Which lines of a table read in become entries: the columns, the cleaning
// every typed text gets, and each refused line with its line number.
class TestImportPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guessColumns_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<int>("width");
        // The braces list header, time, item, quantity, remark and decrease; -1 means that the
        // table has no such column.
        QTest::addColumn<ImportColumns>("expected");
        // The names are matched in spite of blanks around 商品 and the colon after 库存; the unknown
        // 货号 is skipped, so the item is column 1.
        QTest::newRow("named, the ledger's words")
            << QStringList{QStringLiteral("货号"), QStringLiteral(" 商品 "), QStringLiteral("库存："),
                           QStringLiteral("说明")}
            << 4 << ImportColumns{true, -1, 1, 2, 3, -1};
        // The journal's own export: the quantity word heads the balance.
        QTest::newRow("journal export")
            << QStringList{QStringLiteral("操作员"), QStringLiteral("时间"), QStringLiteral("商品"),
                           QStringLiteral("增加"),   QStringLiteral("减少"), QStringLiteral("库存"),
                           QStringLiteral("备注")}
            << 7 << ImportColumns{true, 1, 2, 3, 6, 4};
        // These names are found although the words handed to GuessColumns() are Chinese.
        QTest::newRow("english") << QStringList{QStringLiteral("Date"), QStringLiteral("Item"),
                                                QStringLiteral("Qty"), QStringLiteral("Note")}
                                 << 4 << ImportColumns{true, 0, 1, 2, 3, -1};
        // Without names the width decides: two columns are item and quantity, four are time, item,
        // quantity and remark.
        QTest::newRow("no names, two columns") << QStringList{QStringLiteral("螺丝"), QStringLiteral("10")}
                                               << 2 << ImportColumns{false, -1, 0, 1, -1, -1};
        QTest::newRow("no names, four columns")
            << QStringList{QStringLiteral("2027-01-04"), QStringLiteral("螺丝"), QStringLiteral("10"),
                           QStringLiteral("x")}
            << 4 << ImportColumns{false, 0, 1, 2, 3, -1};
    }
    void guessColumns()
    {
        QFETCH(QStringList, first);
        QFETCH(int, width);
        QFETCH(ImportColumns, expected);
        QList<QStringList> rows{first};
        // The second row fills the table to the stated width and gives it a line below the
        // possible header.
        rows << QStringList(width, QStringLiteral("1"));
        const ImportColumns c = GuessColumns(Table(rows), QStringLiteral("商品"), QStringLiteral("库存"));
        QCOMPARE(c.header, expected.header);
        QCOMPARE(c.time, expected.time);
        QCOMPARE(c.item, expected.item);
        QCOMPARE(c.quantity, expected.quantity);
        QCOMPARE(c.remark, expected.remark);
        QCOMPARE(c.decrease, expected.decrease);
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        // The accepted forms all come out as yyyy-MM-dd hh:mm; an empty string means the text is
        // refused.
        QTest::addColumn<QString>("time");
        QTest::newRow("date") << "2027-01-04"
                              << "2027-01-04 00:00";
        QTest::newRow("slashes") << "2027/1/4 9:05"
                                 << "2027-01-04 09:05";
        // Seconds are cut, not rounded: rounding 23:59:59 would move the entry into the next year.
        QTest::newRow("seconds dropped") << " 2027.12.31 23:59:59 "
                                         << "2027-12-31 23:59";
        QTest::newRow("chinese") << "2027年1月4日 9:05:30"
                                 << "2027-01-04 09:05";
        QTest::newRow("iso") << "2027-01-04T09:05:00"
                             << "2027-01-04 09:05";
        QTest::newRow("workbook cell") << "2026-02-28 13:30:00"
                                       << "2026-02-28 13:30";
        // 2027 is no leap year; the day is refused and not carried over to March 1.
        QTest::newRow("no such day") << "2027-02-29" << QString();
        QTest::newRow("hour 25") << "2027-01-04 25:00" << QString();
        // This date and the one below are the nearest days outside the accepted years 2000 to
        // 2074.
        QTest::newRow("too early") << "1999-12-31" << QString();
        QTest::newRow("too late") << "2075-01-01" << QString();
        // In the 1900 date system 46391 is 2027-01-04, yet a bare number is not taken for a date.
        QTest::newRow("serial number") << "46391" << QString();
        QTest::newRow("words") << "昨天" << QString();
        QTest::newRow("trailing text") << "2027-01-04 入库" << QString();
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        QCOMPARE(ImportTime(text), time);
    }

    void quantities_data()
    {
        QTest::addColumn<QString>("text");
        // Where this is false the value column is a mere filler and is not compared.
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "10" << true << 10.0;
        QTest::newRow("signed") << "+2.5" << true << 2.5;
        QTest::newRow("negative point") << " -.5 " << true << -0.5;
        QTest::newRow("grouped") << "1,234.5" << true << 1234.5;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("minus zero") << "-0" << true << 0.0;
        // A comma is accepted between groups of three digits; 1,23 is refused and not read as
        // 1.23.
        QTest::newRow("bad grouping") << "1,23" << false << 0.0;
        QTest::newRow("text after") << "12箱" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        // The number overflows a double, and infinity must not become an amount.
        QTest::newRow("too big") << "1e999" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
    }
    void quantities()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        const auto q = ImportQuantity(text);
        // This check comes first because a failing QCOMPARE leaves the function, so the value is
        // not read from an empty optional.
        QCOMPARE(q.has_value(), number);
        if (number) {
            QCOMPARE(*q, value);
            // Minus zero compares equal to zero, so the sign bit has to be looked at separately.
            if (value == 0)
                QVERIFY(!std::signbit(*q));
        }
    }

    // Every refused line is listed with the line of the file it starts on
    // (here a quoted field spans lines 3 and 4); blank lines are no entries
    // and no refusals.
    void refusedLines()
    {
        // One character above the limit of 100, as the remark of 1001 is one above 1000.
        const QString longItem(101, QChar(0x6728));
        const ImportTable t = Table(
            {{QStringLiteral("时间"), QStringLiteral("物品"), QStringLiteral("数量"), QStringLiteral("备注")},
             {QStringLiteral("2027-01-04 08:00"), QStringLiteral("螺丝"), QStringLiteral("10"),
              QStringLiteral("第一\n行")},
             {QStringLiteral("2027-01-04"), QString(), QStringLiteral("1"), QString()},
             {QString(), QString(), QString(), QString()},
             {QStringLiteral("2027-01-04"), QStringLiteral("全部物品"), QStringLiteral("1"), QString()},
             {QStringLiteral("2027-01-04"), QStringLiteral("螺母"), QStringLiteral("十"), QString()},
             {QStringLiteral("2027-01-04"), QStringLiteral("螺母"), QString(), QString()},
             {QStringLiteral("2027-13-01"), QStringLiteral("螺母"), QStringLiteral("1"), QString()},
             {QStringLiteral("2027-01-04"), longItem, QStringLiteral("1"), QString()},
             {QStringLiteral("2027-01-04"), QStringLiteral("螺母"), QStringLiteral("1"),
              QString(1001, QLatin1Char('x'))},
             {QStringLiteral("2027-01-05 17:30"), QStringLiteral(" 'O-ring' ,  - 10 "), QStringLiteral("-3"),
              QStringLiteral("退货, 坏 -  件")}},
            {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12});
        const ImportPlan p =
            PlanImport(t, GuessColumns(t, QStringLiteral("物品"), QStringLiteral("存量")), Settings());
        // The cleaning drops the line break in 第一行, the quotes around O-ring and the blanks around
        // hyphens, and turns ASCII commas into full-width ones. The blank after the comma in the
        // last remark stays.
        QCOMPARE(Accepted(p), (QStringList{QStringLiteral("2027-01-04 08:00|螺丝|10|第一行"),
                                           QStringLiteral("2027-01-05 17:30|O-ring ，-10|-3|退货， 坏-件")}));
        QCOMPARE(p.rowLines, (QList<int>{2, 12}));
        QCOMPARE(p.rows.first().ledger, QStringLiteral("L1"));
        QCOMPARE(p.rows.first().user, QStringLiteral("张三"));
        // The plan leaves the id empty, so an entry has none yet at this stage.
        QVERIFY(p.rows.first().id.isEmpty());
        const QList<ImportRefusal> expected{
            {3, QStringLiteral("物品为空")},
            {6, QStringLiteral("物品中不能包含“全部物品”这样的词")},
            {7, QStringLiteral("数量不是数字：十")},
            {8, QStringLiteral("数量为空")},
            {9, QStringLiteral("时间不是 2000 年至 2074 年间的日期：2027-13-01")},
            {10, QStringLiteral("物品超过 100 个字符")},
            {11, QStringLiteral("备注超过 1000 个字符")},
        };
        QCOMPARE(p.refused, expected);
        QVERIFY(p.increases);
        QVERIFY(p.decreases);
    }

    // Opening balances: no time column takes the chosen time, no remark
    // column gives "导入" and the file's name; increase and decrease columns
    // make one signed quantity; no quantity column at all lists items at 0.
    void withoutColumns()
    {
        const ImportTable t = Table({{QStringLiteral("螺丝"), QStringLiteral("5"), QString()},
                                     {QStringLiteral("螺母"), QString(), QStringLiteral("2")},
                                     {QStringLiteral("垫片"), QStringLiteral("1"), QStringLiteral("4")}});
        ImportColumns c;
        // The first row is already an entry, so it must not be skipped as names.
        c.header = false;
        c.item = 0;
        c.quantity = 1;
        c.decrease = 2;
        const ImportPlan p = PlanImport(t, c, Settings());
        // The amount is the quantity less the decrease, an empty cell counting as nothing: 5, then
        // 0 - 2 = -2, then 1 - 4 = -3.
        QCOMPARE(Accepted(p), (QStringList{QStringLiteral("2027-01-01 00:00|螺丝|5|导入期初.xlsx"),
                                           QStringLiteral("2027-01-01 00:00|螺母|-2|导入期初.xlsx"),
                                           QStringLiteral("2027-01-01 00:00|垫片|-3|导入期初.xlsx")}));
        c.quantity = -1;
        c.decrease = -1;
        const ImportPlan items = PlanImport(t, c, Settings());
        QCOMPARE(items.rows.size(), 3);
        // The cell holding 2 is ignored once no column is assigned to it, and an amount of 0 sets
        // neither flag.
        QCOMPARE(items.rows.at(1).amount, 0.0);
        QVERIFY(!items.increases && !items.decreases);
    }

    void rights_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("refusal");
        const QString no = QStringLiteral("对不起，您无此权限！\r导入这些账目需要：");
        QTest::newRow("all") << "1111111111111111" << true << true << QString();
        // Positions beyond the end of the string count as granted.
        QTest::newRow("a short string grants the rest") << "1" << true << true << QString();
        // Counted from 0, position 1 is the right to increase. It is missing here but not needed,
        // as the plan holds no increases.
        QTest::newRow("no increases, none in the file") << "1011111111111111" << false << true << QString();
        QTest::newRow("no increases")
            << "1011111111111111" << true << false << no + QStringLiteral("账户余额增加");
        // Position 2 is the right to decrease and position 9 the backfill right; with several
        // missing, one message names them all.
        QTest::newRow("no decreases, no backfill")
            << "1101111110111111" << true << true << no + QStringLiteral("账户余额减少、漏账补录");
        // Backfill is needed for any import, even when both flags are false.
        QTest::newRow("no backfill, zero quantities")
            << "1111111110" << false << false << no + QStringLiteral("漏账补录");
    }
    void rights()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, up);
        QFETCH(bool, down);
        QFETCH(QString, refusal);
        ImportPlan p;
        p.increases = up;
        p.decreases = down;
        QCOMPARE(ImportRightRefusal(p, permissions), refusal);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
