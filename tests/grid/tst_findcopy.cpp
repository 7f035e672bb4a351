// Finding and copying lines of a grid list with its header, rule, totals and
// closing lines; keys go to the widget that holds the focus.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/Pinyin.h"
#include "grid/FindBar.h"
#include "grid/Grid.h"
#include "grid/GridCopy.h"
#include "grid/GridList.h"

namespace {

// A summary grid: header, separator, four item lines each followed by a
// separator, the totals line, the closing lines.
QStringList SummaryLines()
{
    QStringList lines = GridHeaderLines(GridLayout::Summary, u"物品"_qs, u"存量"_qs);
    lines << GridRuleLine(GridLayout::Summary, GridRuleKind::Separator);
    const QList<std::pair<QString, double>> items{
        {u"不锈钢六角螺栓"_qs, 5}, {u"螺丝M8"_qs, 12.5}, {u"进口胶水"_qs, -4}, {u"螺母"_qs, 0.25}};
    double total = 0;
    for (const auto &[name, q] : items) {
        lines << SummaryDataLine(name, 1, q, 0, 1 + q)
              << GridRuleLine(GridLayout::Summary, GridRuleKind::Separator);
        total += q;
    }
    lines << SummaryTotalsLine(4, total, 0, 4 + total);
    lines << GridClosingLineTexts(GridLayout::Summary);
    return lines;
}

// A grid window as the reports build it: the list at a fixed place.
struct GridWindow {
    QDialog dialog;
    GridList *list = new GridList(&dialog);
    FindBar *bar;
    GridWindow()
    {
        dialog.setFixedSize(800, 400);
        list->setObjectName(u"Lst"_qs);
        list->setGeometry(8, 8, 784, 384);
        list->append(SummaryLines());
        bar = FindBar::Attach(list, [this](int i) { return ReportItemCell(*list, i); });
        AttachGridCopy(list);
        dialog.show();
        dialog.activateWindow();
        list->setFocus();
    }
    QLineEdit *findText() const { return dialog.findChild<QLineEdit *>(u"TxtFind"_qs); }
    QString findNote() const { return dialog.findChild<QLabel *>(u"LabFind"_qs)->text(); }
};

void Key(int key, Qt::KeyboardModifiers mods = {})
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, Qt::Key(key), mods);
}

void ClickLine(GridList *list, int row, Qt::KeyboardModifiers mods = {})
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
}

}  // namespace

class TestFindCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyText_data();
    void copyText();
    void selectAndCopy();
    void find();
};

void TestFindCopy::copyText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("summary data line: cells without bars and padding, numbers plain")
        << QStringList{SummaryDataLine(u"螺丝M8"_qs, 0.5, 12, 1234567, -3.25)}
        << u"螺丝M8\t0.5\t12\t1234567\t-3.25\n"_qs;
    QTest::newRow("rule lines and blank lines left out")
        << (QStringList{GridRuleLine(GridLayout::Summary, GridRuleKind::Separator), SummaryBlankLine(),
                        GridSpacerLine(GridLayout::Summary)}
            << GridClosingLineTexts(GridLayout::Summary))
        << QString();
    QTest::newRow("totals line keeps its empty cells")
        << QStringList{JournalTotalsLine(10, 3, 107.0)} << u"\t\t合计：\t10\t3\t107\n"_qs;
    QTest::newRow("journal line: the remark is the last cell")
        << QStringList{JournalDataLine(u"张三"_qs, u"2023-05-03 09:05"_qs, u"物品A"_qs, -3, 97.0,
                                       u"出库 两箱"_qs)}
        << u"张三\t2023-05-03 09:05\t物品A\t\t3\t97\t出库 两箱\n"_qs;
    QTest::newRow("journal caption line")
        << QStringList{GridCaptionLine(GridLayout::Journal, u"物品"_qs, u"存量"_qs)}
        << u"操作员\t时间\t物品\t增加\t减少\t备注\n"_qs;
    QTest::newRow("a tab in a remark becomes a blank")
        << QStringList{JournalDataLine(u"张三"_qs, u"2023-05-03 09:05"_qs, u"物品A"_qs, 1, std::nullopt,
                                       u"a\tb"_qs)}
        << u"张三\t2023-05-03 09:05\t物品A\t1\t\ta b\n"_qs;
    QTest::newRow("balance list lines")
        << QStringList{BalanceDataLine(u"进口胶水"_qs, -4), BalanceTotalsLine(8.5)}
        << u"进口胶水\t-4\n合计：\t8.5\n"_qs;
}

void TestFindCopy::copyText()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QCOMPARE(GridCopyText(lines), text);
}

// Shift and Ctrl select several lines; the current line is the last one
// clicked; Ctrl+C copies the selected lines without the rules between them.
void TestFindCopy::selectAndCopy()
{
    GridWindow g;
    QTRY_VERIFY(QApplication::focusWidget() == g.list);
    ClickLine(g.list, 3);
    QCOMPARE(g.list->selectedLine(), 3);
    ClickLine(g.list, 7, Qt::ShiftModifier);
    QCOMPARE(g.list->selectedLine(), 7);
    QCOMPARE(g.list->selectedLines(), (QList<int>{3, 4, 5, 6, 7}));
    ClickLine(g.list, 11, Qt::ControlModifier);
    QCOMPARE(g.list->selectedLine(), 11);
    QApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             u"不锈钢六角螺栓\t1\t5\t0\t6\n"
             u"螺丝M8\t1\t12.5\t0\t13.5\n"
             u"进口胶水\t1\t-4\t0\t-3\n"
             u"合计：\t4\t13.75\t0\t17.75\n"_qs);

    // A click on a rule line while moving down still lands on the next line
    // and selects it alone.
    ClickLine(g.list, 3);
    ClickLine(g.list, 4);
    QCOMPARE(g.list->selectedLine(), 5);
    QCOMPARE(g.list->selectedLines(), QList<int>{5});
    // Ctrl+click on the current line leaves no current selected line: the
    // window's line commands then find none.
    ClickLine(g.list, 5, Qt::ControlModifier);
    QCOMPARE(g.list->selectedLine(), -1);
}

// Ctrl+F opens the bar under the grid, Enter and F3 find forwards, Shift+F3
// backwards, round the ends; pinyin initials find item lines; "找不到"; Esc
// closes the bar (not the window) and gives the focus back to the grid.
void TestFindCopy::find()
{
    GridWindow g;
    QTRY_VERIFY(QApplication::focusWidget() == g.list);
    const int height = g.list->height();
    Key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(g.bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), g.findText());
    QVERIFY(g.list->height() < height);
    QVERIFY(g.bar->geometry().top() >= g.list->geometry().bottom());

    QTest::keyClicks(QApplication::focusWidget(), u"ls"_qs);
    Key(Qt::Key_Return);
    QVERIFY(g.dialog.isVisible());
    QCOMPARE(g.list->selectedLine(), 3);  // 不锈钢六角螺栓: ...ljls
    Key(Qt::Key_F3);
    QCOMPARE(g.list->selectedLine(), 5);  // 螺丝M8
    Key(Qt::Key_F3);
    QCOMPARE(g.list->selectedLine(), 3);  // round the end
    Key(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(g.list->selectedLine(), 5);
    QCOMPARE(g.findNote(), QString());

    // Plain text, also numbers and the totals caption.
    g.findText()->setText(u"13.75"_qs);
    Key(Qt::Key_Return);
    QCOMPARE(g.list->line(g.list->selectedLine()), SummaryTotalsLine(4, 13.75, 0, 17.75));
    g.findText()->setText(u"胶水"_qs);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(g.list->selectedLine(), 7);
    g.findText()->setText(u"jksh"_qs);  // no line: initials are jkjs
    Key(Qt::Key_Return);
    QCOMPARE(g.findNote(), u"找不到"_qs);
    QCOMPARE(g.list->selectedLine(), 7);
    g.findText()->setText(u"jiaoshui"_qs);
    Key(Qt::Key_Return);
    QCOMPARE(g.findNote(), QString());
    QCOMPARE(g.list->selectedLine(), 7);

    Key(Qt::Key_Escape);
    QVERIFY(!g.bar->isVisible());
    QVERIFY(g.dialog.isVisible());
    QCOMPARE(g.list->height(), height);
    QCOMPARE(QApplication::focusWidget(), g.list);
    // F3 from the grid finds the next one again.
    g.list->selectLine(0);
    Key(Qt::Key_F3);
    QCOMPARE(g.list->selectedLine(), 7);
}

QTEST_MAIN(TestFindCopy)
#include "tst_findcopy.moc"
