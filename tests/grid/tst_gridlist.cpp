// The list box of the grid windows: the grid functions that fill and read
// it, its painting, the click rule run on it, its model.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "GridListFixture.h"
#include "GridTexts.h"
#include "grid/GridList.h"
#include "grid/GridSelection.h"
#include "platform/Fonts.h"

using namespace Qt::StringLiterals;
using namespace GridTest;

class TstGridList : public GridTestCase {
    Q_OBJECT
private Q_SLOTS:
    void headerClearsTheList();
    void fillsAsComposed_data();
    void fillsAsComposed();
    void itemOfLineFromTheChooser();
    void hiddenNamesFromTheChooser_data();
    void hiddenNamesFromTheChooser();
    void cellsPaintedInTheirColumns();
    void clickOnTheList();
    void restoreListSelection();
    void modelTester();
    void manyLinesLoadFast();
};

// GridHeader clears lines and ids, writes two lines, disables the buttons;
// the balance list forgets its remembered line.
void TstGridList::headerClearsTheList()
{
    GridList list;
    list.append(u"old"_s, u"A0101"_s);
    QPushButton export1, other;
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

void TstGridList::fillsAsComposed_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("totals");
    QTest::newRow("journal") << int(GridLayout::Journal)
                             << QStringList{JournalDataLine(u"a"_s, u"t"_s, u"i"_s, -1, std::nullopt, {})}
                             << QStringList{u"A0101"_s} << JournalTotalsLine(0, 1, std::nullopt);
    QTest::newRow("journal with balance")
        << int(GridLayout::JournalBalance) << QStringList{JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 2, 2.0, {})}
        << QStringList{u"A0101"_s} << JournalTotalsLine(2, 0, 2.0);
    QTest::newRow("summary") << int(GridLayout::Summary) << ItemLines() << QStringList()
                             << SummaryTotalsLine(0, 0, 0, 0);
    QTest::newRow("balance without items")
        << int(GridLayout::Balance) << QStringList() << QStringList() << BalanceTotalsLine(0);
}

// The list's own grid functions give the lines and ids the grid composes,
// over whatever the list held before.
void TstGridList::fillsAsComposed()
{
    QFETCH(int, layout);
    QFETCH(QStringList, data);
    QFETCH(QStringList, ids);
    QFETCH(QString, totals);
    GridList list;
    list.append(u"old"_s, u"A0001"_s);
    Fill(list, GridLayout(layout), data, ids, totals);
    const GridTexts g = Compose(GridLayout(layout), data, ids, totals);
    QCOMPARE(list.lines(), g.lines);
    QCOMPARE(list.ids(), g.ids);
}

// The item behind a line of the list, from the chooser's entries, is the
// one its lines and the entries give.
void TstGridList::itemOfLineFromTheChooser()
{
    GridList list;
    Fill(list, GridLayout::Summary, ItemLines(), {}, SummaryTotalsLine(0, 0, 0, 0));
    QComboBox chooser;
    chooser.addItems(ItemChooser());
    QCOMPARE(GridItemOfLine(list, 3, chooser), kLongItem);
    for (int i = -1; i <= list.count(); ++i)
        QCOMPARE(GridItemOfLine(list, i, chooser), GridItemOfLine(list.lines(), i, ItemChooser()));
}

void TstGridList::hiddenNamesFromTheChooser_data()
{
    HiddenFormatRows();
}

void TstGridList::hiddenNamesFromTheChooser()
{
    QFETCH(QString, name);
    // The stored name is found again, whole or cut to its cell.
    GridList list;
    Fill(list, GridLayout::Summary, {SummaryDataLine(name, 0, 1, 0, 1)}, {}, SummaryTotalsLine(0, 1, 0, 1));
    QComboBox chooser;
    chooser.addItems(HiddenNameChooser(name));
    QCOMPARE(GridItemOfLine(list, 3, chooser), name);
    GridList balance;
    Fill(balance, GridLayout::Balance, {BalanceDataLine(name, 1)}, {}, BalanceTotalsLine(1));
    QCOMPARE(GridItemOfLine(balance, 3, chooser), name);
}

// The list paints each cell at its column: a name with hidden format
// characters paints as the same name without them, and right-to-left letters
// change nothing outside the item cell.
void TstGridList::cellsPaintedInTheirColumns()
{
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
    for (const QString &name : {u"\u202E苹果"_s, u"\u05D0\u05D1\u05D2 12"_s, u"\u0627\u0644 5.4321"_s,
                                QString(u"\u05D0"_s).repeated(80)})
        QVERIFY2(sameOutsideItem(paint(line(name))), qPrintable(name));
}

void TstGridList::clickOnTheList()
{
    GridList list;
    const GridTexts g = TwoEntryJournal();
    list.append(g.lines, g.ids);
    list.resize(600, 400);
    list.show();
    QList<int> seen;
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
    list.selectLine(-1);
    QCOMPARE(list.selectedLine(), -1);
    QCOMPARE(list.rememberedLine(), 10);
}

// After a rebuild the list selects what the restore rule says, for every
// selection and remembered line.
void TstGridList::restoreListSelection()
{
    GridList list;
    const GridTexts g = TwoEntryJournal();
    list.append(g.lines, g.ids);
    for (const int selected : {-1, 3, 5}) {
        for (int remembered = -1; remembered <= 30; ++remembered) {
            list.selectLine(selected);
            list.setRememberedLine(remembered);
            const std::optional<int> r = GridRestoreLine(g.lines, selected, remembered);
            RestoreListSelection(list);
            QCOMPARE(list.selectedLine(), r.value_or(selected));
        }
    }
}

void TstGridList::modelTester()
{
    GridList list;
    QAbstractItemModelTester tester(list.lineModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    GridHeader(list, GridLayout::Summary);
    GridRule(list, GridLayout::Summary, GridRuleKind::Separator);
    list.append({SummaryDataLine(u"a"_s, 1, 2, 3, 0), SummaryDataLine(u"b"_s, 1, 2, 3, 0)}, {u"x"_s});
    QCOMPARE(list.ids(), (QStringList{QString(), QString(), QString(), u"x"_s, QString()}));
    QCOMPARE(list.lineModel()->data(list.lineModel()->index(3, 0)).toString(), list.line(3));
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.ids().size(), 0);
}

void TstGridList::manyLinesLoadFast()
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
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QElapsedTimer t;
    t.start();
    GridHeader(list, GridLayout::JournalBalance);
    list.append(lines, ids);
    GridClosingLines(list, GridLayout::JournalBalance);
    list.scrollToBottom();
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

QTEST_MAIN(TstGridList)
#include "tst_gridlist.moc"
