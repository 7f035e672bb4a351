/*
 * Drives the balance list window against a small seeded ledger and checks its list, its CSV export
 * and the jump to the journal. All tests but loadDefaults repeat per backend and skip one that is
 * not available. A test picks the backend, opens and seeds the ledger, and only then opens the
 * window, whose item chooser is read straight away. The Ui::Script is created before the clicks,
 * as it answers the dialogs and collects the messages checked afterwards. Balances holds the
 * expected quantities and must agree with SeedLedger.
 */
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ReportFixture.h"
#include "grid/GridList.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/KcLst.h"
#include "support/Controls.h"

using namespace TestControls;

namespace {

QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Balances: ancient 2 (latest 2010, before the journal's year list), apple
// 12.5, axb 3 (latest 2019), bean 1 (latest March 2024), frac 0.1 + 0.2
// (0.3 as shown, not bit for bit), neg -4, zero 0.
void SeedLedger()
{
    Fixture::Entry(QStringLiteral("2010-02-01 09:00"), QStringLiteral("ancient"), 2);
    Fixture::Entry(QStringLiteral("2024-05-03 09:00"), QStringLiteral("apple"), 10);
    Fixture::Entry(QStringLiteral("2024-05-04 09:00"), QStringLiteral("apple"), 2.5);
    Fixture::Entry(QStringLiteral("2018-01-01 09:00"), QStringLiteral("axb"), 0);
    Fixture::Entry(QStringLiteral("2019-07-03 10:00"), QStringLiteral("axb"), 3);
    Fixture::Entry(QStringLiteral("2024-03-05 08:00"), QStringLiteral("bean"), 1);
    Fixture::Entry(QStringLiteral("2024-05-01 08:00"), QStringLiteral("frac"), 0.1);
    Fixture::Entry(QStringLiteral("2024-05-01 08:01"), QStringLiteral("frac"), 0.2);
    Fixture::Entry(QStringLiteral("2024-05-06 08:00"), QStringLiteral("neg"), -4);
    // 5 - 5 leaves an item with entries but a balance of 0: it is listed without a quantity filter
    // and for equal 0, not for above 0.
    Fixture::Entry(QStringLiteral("2024-05-06 08:00"), QStringLiteral("zero"), 5);
    Fixture::Entry(QStringLiteral("2024-05-07 08:00"), QStringLiteral("zero"), -5);
    // These last two entries carry a fifth argument and must stay out of the sums: counted, they
    // would make apple 1012.5 and neg 996.
    Fixture::Entry(QStringLiteral("2024-05-08 08:00"), QStringLiteral("apple"), 1000,
                   QStringLiteral("管理员#") + Fixture::Ledger + QStringLiteral("#2024-05-08 08:05"));
    Fixture::Entry(QStringLiteral("2024-05-08 08:00"), QStringLiteral("neg"), 1000,
                   QStringLiteral("13900000000"));
}

// A QMap keeps its keys sorted, so Balances.keys() also gives the expected order of the lines. A
// change in SeedLedger has to be repeated here and in the totals of filters_data and exportCsv.
const QMap<QString, QString> Balances{
    {QStringLiteral("ancient"), QStringLiteral("2")}, {QStringLiteral("apple"), QStringLiteral("12.5")},
    {QStringLiteral("axb"), QStringLiteral("3")},     {QStringLiteral("bean"), QStringLiteral("1")},
    {QStringLiteral("frac"), QStringLiteral("0.3")},  {QStringLiteral("neg"), QStringLiteral("-4")},
    {QStringLiteral("zero"), QStringLiteral("0")}};

// Pads the item to 46 columns, then sets a bar, two blanks and the quantity right-aligned in 12.
// For apple that is 41 blanks before the bar and 2 + 8 between the bar and 12.5.
QString DataLine(const QString &item)
{
    const QString q = Balances.value(item);
    return item + Sp(46 - int(item.size())) + QStringLiteral("│") + Sp(2) + Sp(12 - int(q.size())) + q;
}

// The label is three blanks and three wide characters, nine columns if a wide one counts as two,
// so 37 blanks bring the bar to column 46 as in DataLine. The total ends two columns left of the
// quantities.
QString TotalsLine(const QString &total)
{
    return QStringLiteral("   合计：") + Sp(37) + QStringLiteral("│") + Sp(12 - int(total.size())) + total;
}

QComboBox *Combo(QWidget &w, const QString &name, int i)
{
    return Find<QComboBox>(w, name, i);
}

// The ledger must be seeded before this call, because pinyinOrder and loadDefaults read the item
// chooser right after it, without a click.
KcLst &OpenBalanceList()
{
    KcLst &w = form<KcLst>();
    w.setWindowTitle(QStringLiteral("物品存量表"));
    w.showModeless();
    return w;
}

}  // namespace

// Qt Test runs the slots in the order declared here, with init and cleanup around each data row.
// Rows that change the permissions or break the server rely on ResetState to keep that from the
// next one.
class TestKcLst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void loadDefaults();
    void filters_data();
    void filters();
    void exportCsv_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void exportCsv();
    void drillDown_data();
    void drillDown();
    void pinyinOrder_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void pinyinOrder();
    void failedReadKeepsTheList_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void failedReadKeepsTheList();
};

// The chooser and the lines list items in pinyin order on every backend.
void TestKcLst::pinyinOrder()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    // The window opens with the quantity filter at above 0, so the seeded items need positive
    // balances to reach the lines.
    Fixture::SeedPinyinOrdered();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    QCOMPARE(Fixture::ChooserNames(*Find<QComboBox>(w, QStringLiteral("Cmb"))), Fixture::PinyinOrdered);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(Fixture::ItemsOfLines(*Find<GridList>(w, QStringLiteral("Lst"))), Fixture::PinyinOrdered);
    QVERIFY(script.unexpected.isEmpty());
}

// Checks the window before any query has run: the filters at their first settings, the export
// button off and a list without items.
void TestKcLst::loadDefaults()
{
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    QCOMPARE(Find<QLabel>(w, QStringLiteral("Lab1"))->text(), QStringLiteral("物品"));
    QCOMPARE(Find<QLabel>(w, QStringLiteral("Lab2"))->text(), QStringLiteral("存量"));
    auto *cmb = Find<QComboBox>(w, QStringLiteral("Cmb"));
    QCOMPARE(cmb->itemText(0), QStringLiteral("全部物品"));
    QCOMPARE(cmb->itemText(1), QString());
    QStringList names = Fixture::ChooserNames(*cmb);
    names.sort();
    QCOMPARE(names, Balances.keys());
    QCOMPARE(cmb->currentIndex(), 0);
    QCOMPARE(Find<QComboBox>(w, QStringLiteral("CmbGX1"))->currentText(), QStringLiteral("等于"));
    QCOMPARE(Find<QComboBox>(w, QStringLiteral("CmbGX2"))->currentText(), QStringLiteral("大于"));
    QCOMPARE(Find<QLineEdit>(w, QStringLiteral("Txt"))->text(), QStringLiteral("0"));
    QCOMPARE(Find<GridList>(w, QStringLiteral("Lst"))->count(), 5);
    QVERIFY(!Cmd(w, 1)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

// A row sets the item text, the item match (0 equal, 1 contains), the quantity comparison (0
// above, 1 below, 2 equal) and the quantity; then come the quantity box's text after the run, the
// items in list order and the total. An empty quantity switches that filter off, and so does an
// item box that is empty or on its first entry.
void TestKcLst::filters_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<int>("match");
    QTest::addColumn<int>("compare");
    QTest::addColumn<QString>("txt");
    QTest::addColumn<QString>("txtAfter");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("total");
    // The positive balances sum to 2 + 12.5 + 3 + 1 + 0.3 = 18.8; with neg's -4 and zero's 0 the
    // total is 14.8.
    const QStringList positive{QStringLiteral("ancient"), QStringLiteral("apple"), QStringLiteral("axb"),
                               QStringLiteral("bean"), QStringLiteral("frac")};
    for (const QString &b : TestDb::Backends()) {
        // The lambda returns the row's address, because a plain auto return would try to copy it.
        // The backend in the name keeps the rows of different backends apart.
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QLatin1String(name) + QLatin1Char('/') + b));
        };
        *row("defaults: above 0") << b << QStringLiteral("全部物品") << 0 << 0 << QStringLiteral("0")
                                  << QStringLiteral("0") << positive << QStringLiteral("18.8");
        *row("no quantity filter") << b << QStringLiteral("全部物品") << 0 << 0 << QString() << QString()
                                   << Balances.keys() << QStringLiteral("14.8");
        *row("below 0") << b << QString() << 0 << 1 << QStringLiteral("0") << QStringLiteral("0")
                        << QStringList{QStringLiteral("neg")} << QStringLiteral("-4");
        *row("equal 0") << b << QString() << 0 << 2 << QStringLiteral("0") << QStringLiteral("0")
                        << QStringList{QStringLiteral("zero")} << QStringLiteral("0");
        *row("12.50 with blanks") << b << QString() << 0 << 2 << QStringLiteral(" 12.50 ")
                                  << QStringLiteral("12.5") << QStringList{QStringLiteral("apple")}
                                  << QStringLiteral("12.5");
        // 0.1 + 0.2 is not 0.3 bit for bit, but shows as 0.3.
        *row("equal at the shown precision")
            << b << QString() << 0 << 2 << QStringLiteral("0.3") << QStringLiteral("0.3")
            << QStringList{QStringLiteral("frac")} << QStringLiteral("0.3");
        *row("no number reads as 0") << b << QString() << 0 << 0 << QStringLiteral("abc")
                                     << QStringLiteral("0") << positive << QStringLiteral("18.8");
        *row("contains: underscore is a wildcard")
            << b << QStringLiteral("a_b") << 1 << 0 << QString() << QString()
            << QStringList{QStringLiteral("axb")} << QStringLiteral("3");
        *row("equal item") << b << QStringLiteral(" bean ") << 0 << 0 << QString() << QString()
                           << QStringList{QStringLiteral("bean")} << QStringLiteral("1");
    }
}

void TestKcLst::filters()
{
    QFETCH(QString, backend);
    QFETCH(QString, chooser);
    QFETCH(int, match);
    QFETCH(int, compare);
    QFETCH(QString, txt);
    QFETCH(QStringList, items);
    QFETCH(QString, total);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    Find<QComboBox>(w, QStringLiteral("Cmb"))->setCurrentText(chooser);
    Find<QComboBox>(w, QStringLiteral("CmbGX1"))->setCurrentIndex(match);
    Find<QComboBox>(w, QStringLiteral("CmbGX2"))->setCurrentIndex(compare);
    Find<QLineEdit>(w, QStringLiteral("Txt"))->setText(txt);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);

    QCOMPARE(script.takeTexts(), QStringList());
    QTEST(Find<QLineEdit>(w, QStringLiteral("Txt"))->text(), "txtAfter");
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));
    // Three lines stand above the items, each item takes two (its line and a rule), and four
    // follow from the totals on: 2n + 7. Five items give 17 lines, with the body at 3 to 12 and
    // the total at 13.
    QStringList body = lst->lines().mid(3, lst->count() - 7);
    QStringList expected;
    for (const QString &item : items)
        expected << DataLine(item) << lst->line(2);
    QCOMPARE(body, expected);
    QVERIFY(lst->line(2).startsWith(QChar(0x2500)));
    QCOMPARE(lst->line(lst->count() - 4), TotalsLine(total));
    // the export is on whenever the server returned items, kept or not
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());
    QCOMPARE(w.lastRunStatements(), 1);

    // an item the ledger does not have: the blank line and the message
    Find<QComboBox>(w, QStringLiteral("CmbGX1"))->setCurrentIndex(0);
    // With the match back at equal no item can qualify, whatever quantity filter the row has left
    // set.
    Find<QComboBox>(w, QStringLiteral("Cmb"))->setCurrentText(QStringLiteral("nothing"));
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("没有符合条件的数据！")});
    QCOMPARE(lst->count(), 2 + 1 + 3);
    QCOMPARE(lst->line(2), Sp(46) + QStringLiteral("│") + Sp(23) + QStringLiteral("│"));
    QVERIFY(!Cmd(w, 1)->isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());
    QVERIFY(script.unexpected.isEmpty());
}

// Exports what the default filter, above 0, leaves in the list, so neg and zero are absent from
// the file and its total is 18.8.
void TestKcLst::exportCsv()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);

    // The eighth character decides here: at 0 the click ends in the refusal and no save dialog
    // opens.
    App().Permissions = QStringLiteral("1111111011111111");
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QVERIFY(script.dialogs.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});

    App().Permissions = QStringLiteral("1111111111111111");
    const QString path = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("balances-%1").arg(backend));
    // A file left by an earlier run could otherwise pass the check below. The export itself adds
    // .csv to the path.
    QFile::remove(path + QStringLiteral(".csv"));
    script.saveAs(path);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QCOMPARE(script.dialogs, QStringList{QStringLiteral("物品存量表 导出到Excel文件")});
    QCOMPARE(script.takeTexts().size(), 1);
    const QString csv = QStringLiteral(
        " ,\r\n"
        " 物品 ,存量 ,\r\n"
        "ancient , 2\r\n"
        "apple , 12.5\r\n"
        "axb , 3\r\n"
        "bean , 1\r\n"
        "frac , 0.3\r\n"
        " 合计： , 18.8\r\n");
    QCOMPARE(Fixture::ReadAll(path + QStringLiteral(".csv")), Fixture::Gbk(csv));
    QVERIFY(script.unexpected.isEmpty());
}

// Gives the start date the journal must open with. A latest entry in an earlier year moves it to 1
// January of that year (axb, 2019), one in an earlier month to the first of that month (bean,
// March); ancient, from 2010, stops at 2014, and apple keeps 1 May. An empty entry means the
// journal finds nothing.
void TestKcLst::drillDown_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("start");  // year, month, day of the journal's start
    QTest::addColumn<QString>("entry");      // an entry time the journal lists
    for (const QString &b : TestDb::Backends()) {
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QLatin1String(name) + QLatin1Char('/') + b));
        };
        *row("latest entry in an earlier year")
            << b << QStringLiteral("axb")
            << QStringList{QStringLiteral("2019"), QStringLiteral("01"), QStringLiteral("01")}
            << QStringLiteral("2019-07-03 10:00");
        *row("earlier than the year list")
            << b << QStringLiteral("ancient")
            << QStringList{QStringLiteral("2014"), QStringLiteral("01"), QStringLiteral("01")} << QString();
        *row("earlier month") << b << QStringLiteral("bean")
                              << QStringList{QStringLiteral("2024"), QStringLiteral("03"),
                                             QStringLiteral("01")}
                              << QStringLiteral("2024-03-05 08:00");
        *row("within the default period")
            << b << QStringLiteral("apple")
            << QStringList{QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("01")}
            << QStringLiteral("2024-05-04 09:00");
    }
}

void TestKcLst::drillDown()
{
    QFETCH(QString, backend);
    QFETCH(QString, item);
    QFETCH(QStringList, start);
    QFETCH(QString, entry);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    Find<QLineEdit>(w, QStringLiteral("Txt"))->clear();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));

    const int n = lst->count();
    // Headings, the rules at 2 and 4, the totals at n - 4 and the three lines below them must not
    // open the journal.
    for (int line : {0, 1, 2, 4, n - 4, n - 3, n - 2, n - 1}) {
        Fixture::DoubleClickLine(*lst, line);
        QVERIFY2(script.modals.isEmpty(), qPrintable(QStringLiteral("line %1").arg(line)));
    }

    QStringList shownStart, shownEnd, lines;
    QString shownItem;
    // The journal is modal, so its handler is registered before the double click and has to close
    // it. The handler only copies values out: a failing QCOMPARE returns just from the function it
    // stands in, which would be the lambda.
    script.modal(QStringLiteral("MxLst"), [&](QDialog &d) {
        auto &j = static_cast<MxLst &>(d);
        shownItem = j.itemCombo()->currentText();
        for (int i = 0; i < 3; ++i)
            shownStart << Combo(j, QStringLiteral("Cmb"), i)->currentText();
        for (int i = 0; i < 5; ++i)
            shownEnd << Combo(j, QStringLiteral("Cmb2"), i)->currentText();
        lines = j.list()->lines();
        d.close();
    });
    Fixture::DoubleClickLine(*lst, Fixture::LineOf(*lst, item + QLatin1Char(' ')));
    QCOMPARE(script.modals, QStringList{QStringLiteral("MxLst")});
    QCOMPARE(shownItem, item);
    QCOMPARE(shownStart, start);
    QCOMPARE(shownEnd, QStringList({QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("20"),
                                    QStringLiteral("23"), QStringLiteral("59")}));
    if (!entry.isEmpty())
        QCOMPARE(lines.filter(entry).size(), 1);
    // the journal finding nothing (ancient) says so itself
    const QStringList said = script.takeTexts();
    QCOMPARE(said, entry.isEmpty() ? QStringList{QStringLiteral("没有符合条件的数据！")} : QStringList());
    QVERIFY(script.unexpected.isEmpty());
}

// moc's output needs the full class, which is declared in this source, hence the include. The test
// defined after it still links, as the declaration is enough for moc's code.
QTEST_MAIN(TestKcLst)
#include "tst_kclst.moc"

void TestKcLst::failedReadKeepsTheList()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    KcLst &w = OpenBalanceList();
    auto *lst = Find<GridList>(w, QStringLiteral("Lst"));
    // A good run comes first, since only a filled list can show that the failed one leaves it
    // alone.
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    lst->selectLine(3);
    const QStringList shown = lst->lines();

    // From here on the read fails; the window must keep its old lines, selection and export button
    // and be ready for another try.
    TestDb::BreakServer();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    // Never "没有符合条件的数据！": the ledger is not empty, the server is away.
    QCOMPARE(script.messages.value(0).title, QStringLiteral("提示"));
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QCOMPARE(lst->lines(), shown);
    QCOMPARE(lst->selectedLine(), 3);
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(w.isEnabled());
    QVERIFY(!Find<QPushButton>(w, QStringLiteral("CmdWait"))->isVisible());
    QVERIFY(script.unexpected.isEmpty());
}
