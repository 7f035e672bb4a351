/*
 * Drives the item summary window the way a user does, in most tests once per database backend, and
 * compares grid lines, exported bytes, messages and the journal it opens with exact expectations.
 * The usual path is to pick a backend, open and seed a ledger, create the script that answers
 * dialogs, open the window and click run. That order matters: the item chooser is filled while the
 * window opens, so rows seeded later would be missing from it. Second runs in the same window show
 * what a new choice, an empty result or a failed read does to the table already there.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ReportFixture.h"
#include "grid/GridList.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "support/Controls.h"

using namespace TestControls;

namespace {

// Twenty characters of double width need 40 columns, more than the 34 of the grid's name column.
// The grid shows the first 16 and two blanks, while the chooser and the journal must keep the full
// name.
const QString LongName = QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉");

// Padding counts a Chinese character as two blanks wide, so 苹果 takes Sp(30) and 梨 takes Sp(32) to
// fill the same 34 columns.
QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// 苹果: opening 10, +5 at the start minute, -3 at the end minute, +100 after
// the end; 梨: only a decrease of 5; 零: one entry of 0 before the period;
// the long name: +1.5. A deleted row and another ledger's row never count.
void SeedLedger()
{
    Fixture::Entry(QStringLiteral("2024-04-30 10:00"), QStringLiteral("苹果"), 10);
    Fixture::Entry(QStringLiteral("2024-05-01 00:00"), QStringLiteral("苹果"), 5);
    Fixture::Entry(QStringLiteral("2024-05-20 23:59"), QStringLiteral("苹果"), -3);
    Fixture::Entry(QStringLiteral("2024-05-21 00:00"), QStringLiteral("苹果"), 100);
    Fixture::Entry(QStringLiteral("2024-05-10 08:00"), QStringLiteral("梨"), -5);
    // An entry of 0 puts the item into the chooser but leaves its four figures at 0, which is the
    // case the ticked Chk box hides.
    Fixture::Entry(QStringLiteral("2024-04-01 09:00"), QStringLiteral("零"), 0);
    Fixture::Entry(QStringLiteral("2024-05-02 09:30"), LongName, 1.5);
    Fixture::Entry(QStringLiteral("2024-05-02 10:00"), QStringLiteral("苹果"), 1000,
                   QStringLiteral("管理员#") + Fixture::Ledger + QStringLiteral("#2024-05-02 10:05"));
    Fixture::Entry(QStringLiteral("2024-05-02 10:00"), QStringLiteral("梨"), 1000,
                   QStringLiteral("13900000000"));
}

// The boxes of a date row share one object name; i runs from 0 to 4 for year, month, day, hour and
// minute.
QComboBox *Combo(QWidget &w, const QString &name, int i)
{
    return Find<QComboBox>(w, name, i);
}

HzLst &OpenSummary()
{
    HzLst &w = form<HzLst>();
    w.setWindowTitle(QStringLiteral("物品汇总表"));
    w.showModeless();
    return w;
}

// Mode 0 asks for an equal name, 1 for a name containing the text. The text need not be in the
// list, which setCurrentText allows only on an editable box.
void Choose(HzLst &w, const QString &text, int mode)
{
    Find<QComboBox>(w, QStringLiteral("CmbGX1"))->setCurrentIndex(mode);
    Find<QComboBox>(w, QStringLiteral("CmbItm"))->setCurrentText(text);
}

}  // namespace

class TestHzLst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void runShowsPeriodAndExportsCsv_data()
    {
        QTest::addColumn<QString>("backend"), TestDb::AddBackendRows();
    }
    void runShowsPeriodAndExportsCsv();
    void itemChoiceAndEmptyResults_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void itemChoiceAndEmptyResults();
    void exportNeedsRight8();
    void dayCorrection();
    void drillDown_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void drillDown();
    void pinyinOrder_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void pinyinOrder();
    void failedReadsKeepTheTable_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void failedReadsKeepTheTable();
};

// The chooser and the summary's lines list items in pinyin order on every
// backend, whatever order the server grouped them in.
void TestHzLst::pinyinOrder()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    // The quantities run from 1 to 6, so no item is hidden for having only zero figures and all
    // six names must appear.
    Fixture::SeedPinyinOrdered();
    Ui::Script script;
    HzLst &w = OpenSummary();
    QCOMPARE(Fixture::ChooserNames(*Find<QComboBox>(w, QStringLiteral("CmbItm"))), Fixture::PinyinOrdered);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(Fixture::ItemsOfLines(*Find<GridList>(w, QStringLiteral("Lst"))), Fixture::PinyinOrdered);
    QVERIFY(script.unexpected.isEmpty());
}

void TestHzLst::runShowsPeriodAndExportsCsv()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    HzLst &w = OpenSummary();
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));
    auto *itm = Find<QComboBox>(w, QStringLiteral("CmbItm"));

    // load defaults
    QCOMPARE(Find<QLabel>(w, QStringLiteral("Lab1"))->text(), QStringLiteral("物品："));
    QCOMPARE(itm->itemText(0), QStringLiteral("全部物品"));
    QCOMPARE(itm->itemText(1), QString());
    // Sorted on both sides because only the set of names matters here; their order has a test of
    // its own.
    QStringList names = Fixture::ChooserNames(*itm);
    names.sort();
    QStringList expectedNames{QStringLiteral("梨"), QStringLiteral("苹果"), QStringLiteral("零"), LongName};
    expectedNames.sort();
    QCOMPARE(names, expectedNames);
    QCOMPARE(itm->currentIndex(), 0);
    QCOMPARE(Find<QComboBox>(w, QStringLiteral("CmbGX1"))->currentText(), QStringLiteral("等于"));
    QVERIFY(Find<QCheckBox>(w, QStringLiteral("Chk"))->isChecked());
    const QStringList from{QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("01"),
                           QStringLiteral("00"), QStringLiteral("00")};
    const QStringList to{QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("20"),
                         QStringLiteral("23"), QStringLiteral("59")};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(Combo(w, QStringLiteral("Cmb"), i)->currentText(), from.at(i));
        QCOMPARE(Combo(w, QStringLiteral("Cmb2"), i)->currentText(), to.at(i));
    }
    // The year lists reach from ten years before the server's year to twenty after it, so index 30
    // holds 2014 + 30 = 2044.
    QCOMPARE(Combo(w, QStringLiteral("Cmb"), 0)->itemText(0), QStringLiteral("2014"));
    QCOMPARE(Combo(w, QStringLiteral("Cmb2"), 0)->itemText(30), QStringLiteral("2044"));
    QCOMPARE(lst->count(), 5);
    QVERIFY(!Cmd(w, 1)->isEnabled());

    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());
    QCOMPARE(w.lastRunStatements(), 1);
    QCOMPARE(Fixture::LineOf(*lst, QStringLiteral("零")), -1);
    // the selection followed the lines to the last item
    QCOMPARE(lst->selectedLine(), lst->count() - 6);

    // the exported lines, item by item in the chooser's order
    const QMap<QString, QString> dataLines{
        {QStringLiteral("苹果"), QStringLiteral("苹果") + Sp(30) + QStringLiteral(",") + Sp(10) +
                                     QStringLiteral("10,") + Sp(11) + QStringLiteral("5,") + Sp(11) +
                                     QStringLiteral("3,") + Sp(10) + QStringLiteral("12,")},
        {QStringLiteral("梨"), QStringLiteral("梨") + Sp(32) + QStringLiteral(",") + Sp(11) +
                                   QStringLiteral("0,") + Sp(11) + QStringLiteral("0,") + Sp(11) +
                                   QStringLiteral("5,") + Sp(10) + QStringLiteral("-5,")},
        {LongName, LongName.left(16) + Sp(2) + QStringLiteral(",") + Sp(11) + QStringLiteral("0,") + Sp(9) +
                       QStringLiteral("1.5,") + Sp(11) + QStringLiteral("0,") + Sp(9) +
                       QStringLiteral("1.5,")}};
    QString csv = QStringLiteral("  物品") + Sp(28) + QStringLiteral(",  期初存量  ,  增加") + Sp(6) +
                  QStringLiteral(",  减少") + Sp(6) + QStringLiteral(",  期末存量  ,\r\n");
    // Walks the chooser's names so that the expected file follows the order the window itself
    // uses; 零 has no entry in the map and is passed over, as the window hides it.
    for (const QString &name : Fixture::ChooserNames(*itm))
        if (dataLines.contains(name))
            csv += dataLines.value(name) + QStringLiteral("\r\n");
    csv += QStringLiteral("      合计：") + Sp(22) + QStringLiteral(",") + Sp(10) + QStringLiteral("10,") +
           Sp(9) + QStringLiteral("6.5,") + Sp(11) + QStringLiteral("8,") + Sp(9) +
           QStringLiteral("8.5,\r\n");
    csv += Sp(34) + QStringLiteral(",");
    for (int i = 0; i < 4; ++i)
        csv += Sp(12) + QStringLiteral(",");
    csv += QStringLiteral("\r\n");

    const QString path = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("summary-%1.csv").arg(backend));
    QFile::remove(path);
    // The answers are set up before the click, since both prompts come up during it. No declines
    // the offer to open the file, so the test starts no other program.
    script.saveAs(path);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QCOMPARE(script.dialogs, QStringList{QStringLiteral("物品汇总表 导出到Excel文件")});
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("数据导出完成！") + QChar(13) + QChar(13) +
                                             QStringLiteral("是否需要打开这个Excel文件？")});
    // Compares raw bytes, so the GBK encoding, the line ends and the padding count as well as the
    // figures.
    QCOMPARE(Fixture::ReadAll(path), Fixture::Gbk(csv));

    // unticked, the item whose four figures are 0 is listed too
    Find<QCheckBox>(w, QStringLiteral("Chk"))->setChecked(false);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    const int zero = Fixture::LineOf(*lst, QStringLiteral("零"));
    QVERIFY(zero > 0);
    QCOMPARE(lst->line(zero), QStringLiteral("零") + Sp(32) + QStringLiteral("│") +
                                  QString(Sp(11) + QStringLiteral("0│")).repeated(4));
    QVERIFY(lst->line(lst->count() - 4).contains(QStringLiteral("8.5│")));
    QVERIFY(script.unexpected.isEmpty());
}

void TestHzLst::itemChoiceAndEmptyResults()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    HzLst &w = OpenSummary();
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));

    // contains, with the text as typed (blanks kept in the message)
    Choose(w, QStringLiteral("果"), 1);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    // Two header lines, a separator, the item with its separator, the totals line and three
    // closing lines make 9.
    QCOMPARE(lst->count(), 2 + 1 + 2 + 1 + 3);
    QVERIFY(lst->line(3).startsWith(QStringLiteral("苹果 ")));
    const QStringList before = lst->lines();

    Choose(w, QStringLiteral(" zz "), 1);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("账本中不存在字符包含“ zz ”的物品")});
    // A choice that matches no item is answered with a message and leaves the earlier table and
    // its export in place.
    QCOMPARE(lst->lines(), before);
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());

    // 苹 is only part of a name, so an equal match must fail where a contains match would have
    // found 苹果.
    Choose(w, QStringLiteral("苹"), 0);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("账本中不存在“苹”这个物品")});
    QCOMPARE(lst->lines(), before);

    // equal: exactly one item
    Choose(w, QStringLiteral("梨"), 0);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(lst->count(), 9);
    QVERIFY(lst->line(3).startsWith(QStringLiteral("梨 ")));

    // the only item chosen is hidden: no item shown, export stays off
    Choose(w, QStringLiteral("零"), 0);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("没有符合条件的物品！")});
    // Unlike an unknown name, 零 exists but has nothing to show, so this run does replace the
    // table: one blank line stands where the items and totals were, 7 lines in all, and export is
    // switched off.
    QCOMPARE(lst->count(), 2 + 1 + 1 + 3);
    QCOMPARE(lst->line(3), Sp(34) + QStringLiteral("│") + QString(Sp(12) + QStringLiteral("│")).repeated(4));
    QVERIFY(!Cmd(w, 1)->isEnabled());
    QVERIFY(w.isEnabled());

    // a ledger without items: only the two fixed chooser entries
    w.close();
    QCoreApplication::processEvents();
    // The chooser is read when a window opens, so the ledger is changed between closing one window
    // and opening the next; w and lst are not used after this.
    App().LedgerId = QStringLiteral("empty@example.com");
    HzLst &e = OpenSummary();
    QCOMPARE(Find<QComboBox>(e, QStringLiteral("CmbItm"))->count(), 2);
    QTest::mouseClick(Cmd(e, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("没有符合条件的物品！")});
    QVERIFY(!Cmd(e, 1)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

void TestHzLst::exportNeedsRight8()
{
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    // The eighth digit is the 0. The button stays enabled all the same: the right is looked at on
    // the click, before a file dialog comes up.
    App().Permissions = QStringLiteral("1111111011111111");
    Ui::Script script;
    HzLst &w = OpenSummary();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QVERIFY(Cmd(w, 1)->isEnabled());
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
    QVERIFY(script.dialogs.isEmpty());
}

void TestHzLst::dayCorrection()
{
    TestDb::UseFreshSqlite();
    // years 2085 .. 2115, so that 2100 is in the lists
    Fixture::OpenLedger(QStringLiteral("2095-06-10"));
    Ui::Script script;
    HzLst &w = OpenSummary();
    for (const QString &row : {QStringLiteral("Cmb"), QStringLiteral("Cmb2")}) {
        QComboBox *year = Combo(w, row, 0);
        QComboBox *month = Combo(w, row, 1);
        QComboBox *day = Combo(w, row, 2);
        // findText gives -1 for a missing text, which would clear the selection, so the years
        // picked below have to be in the list that the server date produces.
        auto pick = [](QComboBox *c, const QString &t) { c->setCurrentIndex(c->findText(t)); };
        const QString other = row == QLatin1String("Cmb") ? QStringLiteral("Cmb2") : QStringLiteral("Cmb");
        const QString otherDay = Combo(w, other, 2)->currentText();

        // The day has to be corrected whichever box changes: 31 falls to 30 when the month becomes
        // April and again when 31 is picked there, and 29 falls to 28 when the year goes from 2096
        // to 2097.
        pick(month, QStringLiteral("01"));
        pick(day, QStringLiteral("31"));
        pick(month, QStringLiteral("04"));
        QCOMPARE(day->currentText(), QStringLiteral("30"));
        pick(day, QStringLiteral("31"));  // choosing 31 in April
        QCOMPARE(day->currentText(), QStringLiteral("30"));
        pick(year, QStringLiteral("2096"));
        pick(month, QStringLiteral("02"));
        QCOMPARE(day->currentText(), QStringLiteral("29"));
        pick(year, QStringLiteral("2097"));
        QCOMPARE(day->currentText(), QStringLiteral("28"));
        pick(year, QStringLiteral("2100"));
        pick(day, QStringLiteral("31"));
        QCOMPARE(day->currentText(), QStringLiteral("29"));  // 2100 counts as divisible by 4
        pick(month, QStringLiteral("03"));
        pick(day, QStringLiteral("31"));
        QCOMPARE(day->currentText(), QStringLiteral("31"));
        // the other row is left alone
        QCOMPARE(Combo(w, other, 2)->currentText(), otherDay);
    }
    QVERIFY(script.unexpected.isEmpty());
}

void TestHzLst::drillDown()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    HzLst &w = OpenSummary();
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));
    // a period other than the journal's default: from 2024-04-01 00:00
    Combo(w, QStringLiteral("Cmb"), 1)->setCurrentIndex(3);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());

    // lines that lead nowhere: header lines, first separator, a separator
    // between items, the totals line, the closing spacer and bottom lines
    const int n = lst->count();
    // The three items stand at 3, 5 and 7, so 4 is a separator, n is 13 and n - 4 = 9 is the
    // totals line.
    for (int line : {0, 1, 2, 4, n - 4, n - 3, n - 2, n - 1}) {
        Fixture::DoubleClickLine(*lst, line);
        QVERIFY2(script.modals.isEmpty(), qPrintable(QStringLiteral("line %1").arg(line)));
    }

    // The grid holds the cut name, so the line is searched by its first 16 characters; the journal
    // must still be given all 20.
    const int longLine = Fixture::LineOf(*lst, LongName.left(16));
    QVERIFY(longLine > 2);
    QStringList journalItem, journalLines;
    QList<int> journalFrom, journalTo;
    // The journal's state is read inside the handler, while the dialog is open. The handler then
    // closes it, as the double-click does not return before that.
    script.modal(QStringLiteral("MxLst"), [&](QDialog &d) {
        auto &j = static_cast<MxLst &>(d);
        journalItem << j.itemCombo()->currentText();
        for (int i = 0; i < 5; ++i) {
            journalFrom << Combo(j, QStringLiteral("Cmb"), i)->currentIndex();
            journalTo << Combo(j, QStringLiteral("Cmb2"), i)->currentIndex();
        }
        journalLines = j.list()->lines();
        d.close();
    });
    Fixture::DoubleClickLine(*lst, longLine);
    QCOMPARE(script.modals, QStringList{QStringLiteral("MxLst")});
    QCOMPARE(journalItem, QStringList{LongName});
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(journalFrom.value(i), Combo(w, QStringLiteral("Cmb"), i)->currentIndex());
        QCOMPARE(journalTo.value(i), Combo(w, QStringLiteral("Cmb2"), i)->currentIndex());
    }
    // the journal was queried before it was shown: one entry line of the item
    QCOMPARE(journalLines.filter(QStringLiteral("2024-05-02 09:30")).size(), 1);
    QCOMPARE(script.takeTexts(), QStringList());
    QVERIFY(script.unexpected.isEmpty());
}

QTEST_MAIN(TestHzLst)
#include "tst_hzlst.moc"

void TestHzLst::failedReadsKeepTheTable()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    HzLst &w = OpenSummary();
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    lst->selectLine(3);
    const QStringList shown = lst->lines();
    const int selected = lst->selectedLine();

    // The sums cannot be read: the table stays as it was, nothing reads as 0.
    TestDb::BreakServer();
    Find<QCheckBox>(w, QStringLiteral("Chk"))->setChecked(true);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.messages.value(0).title, QStringLiteral("提示"));
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QCOMPARE(lst->lines(), shown);
    QCOMPARE(lst->selectedLine(), selected);
    // The old figures are still shown, so export stays on; the wait button and the busy state must
    // be undone on the failing path too.
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());
    QVERIFY(!Ui::IsBusy());

    // The item list could not be read when the window opened: a run is a
    // failure, not "no such item", and once the server is back it lists them.
    w.close();
    QCoreApplication::processEvents();
    // The window still opens with the server down, offering just the two fixed entries and showing
    // no message: the single text expected below comes from the run.
    HzLst &again = OpenSummary();
    QCOMPARE(Find<QComboBox>(again, QStringLiteral("CmbItm"))->count(), 2);
    QTest::mouseClick(Cmd(again, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    // The same window is used on, so the run itself has to fetch the item list that was missed on
    // opening.
    TestDb::HealServer();
    QTest::mouseClick(Cmd(again, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    QVERIFY(Fixture::LineOf(*Find<GridList>(again, QStringLiteral("Lst")), QStringLiteral("苹果 ")) > 0);
    QVERIFY(script.unexpected.isEmpty());
}
