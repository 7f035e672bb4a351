#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

#include "ReportFixture.h"
#include "grid/GridList.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/AuditLogic.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"

using namespace TestControls;

namespace {

const QChar CR(13);

// The cells of a grid line, blanks around each trimmed.
QStringList Cells(const QString &line)
{
    // A grid line ends with the bar too, so the split leaves one empty piece after the last
    // column. Only that piece is dropped: an entry with three blank columns at its end still gives
    // eight cells.
    QStringList cells = line.split(QStringLiteral("│"));
    if (!cells.isEmpty() && cells.last().trimmed().isEmpty())
        cells.removeLast();
    for (QString &c : cells)
        c = c.trimmed();
    return cells;
}

// The stamp is "yyyy-MM-dd hh:mm". The first 10 characters are the date, and mid(11) skips the
// blank at index 10, so "2024-05-04 10:00" is passed on as "2024-05-04" and "10:00".
QString Deleted(const QString &who, const QString &ledger, const QString &stamp)
{
    return Journal::DeletionMarker(who, ledger, stamp.left(10), stamp.mid(11));
}

// Takes the id of the replacing entry where a deletion has an operator's name. That id is what
// links one entry to the next in a chain.
QString Corrected(const QString &newId, const QString &ledger, const QString &stamp)
{
    return Journal::CorrectionMarker(newId, ledger, stamp.left(10), stamp.mid(11));
}

// A failed insert marks the running test as failed but returns from this helper only, so Seed
// carries on with its next row.
void Row(const QString &zbid, const QString &user, const QString &tm, const QString &id, const QString &item,
         double qty, const QString &remark = QString())
{
    QVERIFY2(TestDb::AddEntry(zbid, user, tm, id, item, qty, remark),
             qPrintable(zbid + QLatin1Char(' ') + id));
}

// The ledger's history in May 2024, with rows of other ledgers that a loose
// match of the ledger id would take for its own: one whose id is a prefix of
// this one, one that holds it, and one that a LIKE pattern made of the id
// matches ("_" and "%" as wildcards).
void Seed(const QString &l)
{
    // a deletion
    Row(Deleted(QStringLiteral("李四"), l, QStringLiteral("2024-05-04 10:00")), QStringLiteral("张三"),
        QStringLiteral("2024-05-03 09:00"), QStringLiteral("L05030000001"), QStringLiteral("苹果"), 5,
        QStringLiteral("进货"));
    // a correction of a correction: A -> B -> C (live)
    Row(Corrected(QStringLiteral("L05052880002"), l, QStringLiteral("2024-05-06 09:00")),
        QStringLiteral("张三"), QStringLiteral("2024-05-05 08:00"), QStringLiteral("L05052880001"),
        QStringLiteral("梨"), -2);
    // The middle link carries a marker itself, so the form has to follow the ids on to the third
    // entry instead of stopping after one replacement.
    Row(Corrected(QStringLiteral("L05052880003"), l, QStringLiteral("2024-05-07 11:00")),
        QStringLiteral("李四"), QStringLiteral("2024-05-05 08:00"), QStringLiteral("L05052880002"),
        QStringLiteral("梨"), -3, QStringLiteral("改"));
    // The plain ledger id as ZBID makes this the live end of the chain. It has no marker, so it
    // can be listed only through the entry it replaced.
    Row(l, QStringLiteral("王五"), QStringLiteral("2024-05-05 08:01"), QStringLiteral("L05052880003"),
        QStringLiteral("梨"), -4, QStringLiteral("再改"));
    // a correction whose replacement was deleted later, after the period
    Row(Corrected(QStringLiteral("L05103600001"), l, QStringLiteral("2024-05-11 12:00")),
        QStringLiteral("张三"), QStringLiteral("2024-05-10 10:00"), QStringLiteral("L05103600000"),
        QStringLiteral("苹果"), 10);
    // The deletion on June 2 lies outside May, yet the entry belongs in the May list because it
    // replaced one corrected on May 11. Seen from June it stands alone.
    Row(Deleted(QStringLiteral("管理员"), l, QStringLiteral("2024-06-02 08:00")), QStringLiteral("李四"),
        QStringLiteral("2024-05-10 10:00"), QStringLiteral("L05103600001"), QStringLiteral("苹果"), 12);
    // an id-shaped first part that names a row of another ledger only: a deletion
    Row(Deleted(QStringLiteral("L05120000000"), l, QStringLiteral("2024-05-12 10:00")),
        QStringLiteral("张三"), QStringLiteral("2024-05-12 09:00"), QStringLiteral("L05120000009"),
        QStringLiteral("桃"), 1);
    // Gives the id used as a name just above a real row, but in another ledger. A lookup by id
    // that ignored the ledger would turn that deletion into a correction.
    Row(QStringLiteral("x") + l, QStringLiteral("张三"), QStringLiteral("2024-05-12 09:00"),
        QStringLiteral("L05120000000"), QStringLiteral("桃"), 1);
    // an operator whose name holds "#"; and the last minute of the month
    Row(Deleted(QStringLiteral("甲#乙"), l, QStringLiteral("2024-05-13 10:00")), QStringLiteral("张三"),
        QStringLiteral("2024-05-13 09:00"), QStringLiteral("L05130000001"), QStringLiteral("桃"), 2);
    // Tests the upper bound: the period ends at 23:59, and that minute still belongs to it.
    Row(Deleted(QStringLiteral("李四"), l, QStringLiteral("2024-05-31 23:59")), QStringLiteral("张三"),
        QStringLiteral("2024-05-31 23:00"), QStringLiteral("L05310000001"), QStringLiteral("苹果"), 3);
    // outside the period, live rows, other ledgers
    Row(Deleted(QStringLiteral("李四"), l, QStringLiteral("2024-04-30 23:59")), QStringLiteral("张三"),
        QStringLiteral("2024-04-30 20:00"), QStringLiteral("L04300000001"), QStringLiteral("苹果"), 7);
    // Entered in May but deleted in the first minute of June. It must stay out of the May list,
    // since the time in the marker decides and not the time of the entry.
    Row(Deleted(QStringLiteral("李四"), l, QStringLiteral("2024-06-01 00:00")), QStringLiteral("张三"),
        QStringLiteral("2024-05-30 20:00"), QStringLiteral("L05300000001"), QStringLiteral("苹果"), 8);
    // A live entry that replaced nothing. It lies within May but belongs to no chain, so it must
    // not be listed.
    Row(l, QStringLiteral("张三"), QStringLiteral("2024-05-09 09:00"), QStringLiteral("L05090000001"),
        QStringLiteral("苹果"), 9);
    // For "a_b%c" the third id becomes "aZbQQc": one character stands in for "_" and two for "%",
    // which matches a run of any length. The copy is needed because replace() changes the string
    // it is called on.
    const QString others[3] = {l.chopped(1), QStringLiteral("x") + l,
                               QString(l)
                                   .replace(QLatin1Char('_'), QLatin1Char('Z'))
                                   .replace(QLatin1Char('%'), QStringLiteral("QQ"))};
    int n = 0;
    for (const QString &other : others) {
        // An id without "_" or "%" comes out of the replacement unchanged. Its rows would then
        // belong to the ledger under test and add lines that AllLines doesn't have.
        if (other == l)
            continue;
        Row(Deleted(QStringLiteral("赵六"), other, QStringLiteral("2024-05-15 10:00")),
            QStringLiteral("赵六"), QStringLiteral("2024-05-15 09:00"),
            QStringLiteral("L0515000000%1").arg(++n), QStringLiteral("苹果"), 100);
        // Points at the live pear entry of the ledger under test, so a loose match would show up
        // as a further predecessor of that entry. It reuses n, which the row before has already
        // raised.
        Row(Corrected(QStringLiteral("L05052880003"), other, QStringLiteral("2024-05-16 10:00")),
            QStringLiteral("赵六"), QStringLiteral("2024-05-16 09:00"),
            QStringLiteral("L0516000000%1").arg(n), QStringLiteral("梨"), 100);
    }
}

using Expected = QList<QStringList>;

// A line of cells written as UTF-8 literals.
QStringList L(std::initializer_list<const char *> cells)
{
    QStringList out;
    for (const char *c : cells)
        out << QString::fromUtf8(c);
    return out;
}

// Time, operator, item, quantity, remark, what happened, by whom, when.
const Expected &AllLines()
{
    // Built once, on the first call, and shared by reference afterwards. For a correction the
    // seventh cell is the operator of the replacing entry, not the id held in the marker; "└"
    // opens each line that continues a chain.
    static const Expected lines{
        L({"2024-05-03 09:00", "张三", "苹果", "5", "进货", "删除", "李四", "2024-05-04 10:00"}),
        L({"2024-05-05 08:00", "张三", "梨", "-2", "", "修改", "李四", "2024-05-06 09:00"}),
        L({"└2024-05-05 08:00", "李四", "梨", "-3", "改", "修改", "王五", "2024-05-07 11:00"}),
        L({"└2024-05-05 08:01", "王五", "梨", "-4", "再改", "", "", ""}),
        L({"2024-05-10 10:00", "张三", "苹果", "10", "", "修改", "李四", "2024-05-11 12:00"}),
        L({"└2024-05-10 10:00", "李四", "苹果", "12", "", "删除", "管理员", "2024-06-02 08:00"}),
        L({"2024-05-12 09:00", "张三", "桃", "1", "", "删除", "L05120000000", "2024-05-12 10:00"}),
        L({"2024-05-13 09:00", "张三", "桃", "2", "", "删除", "甲#乙", "2024-05-13 10:00"}),
        L({"2024-05-31 23:00", "张三", "苹果", "3", "", "删除", "李四", "2024-05-31 23:59"}),
    };
    return lines;
}

// The data lines of the grid as cells, chains separated by rule lines.
Expected DataCells(const GridList &lst)
{
    Expected out;
    for (int i = 3; i < lst.count() - 4; ++i)
        if (!lst.id(i).isEmpty())
            out.append(Cells(lst.line(i)));
    return out;
}

// Shown modeless, so control comes back to the test, which then works the form itself.
ZmSh &OpenAudit()
{
    ZmSh &w = form<ZmSh>();
    w.showModeless();
    return w;
}

// Both indexes are partial and cover marked rows only. The SQLite one is on the last 16 characters
// of ZBID, the length of a stamp such as "2024-05-04 10:00"; the other uses separate marker
// columns. IF NOT EXISTS lets a test call this whether or not the index is there.
void CreateIndex(const QString &backend)
{
    QVERIFY(TestDb::Exec(backend == QLatin1String("sqlite")
                             ? QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Zhang_Marked ON Zhang "
                                              "(substr(ZBID, -16)) WHERE instr(ZBID, '#') > 0")
                             : QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Zhang_MarkZb ON Zhang "
                                              "(MarkZb, MarkStamp) WHERE MarkZb IS NOT NULL")));
}

}  // namespace

// State is reset both before and after every test row, so neither an open ledger nor a changed
// setting is meant to reach the next one.
class TestZmSh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void listsChainsInOrder_data();
    void listsChainsInOrder();
    // The comma operator keeps the order Qt Test needs: the column has to exist before rows are
    // added to it.
    void itemFilterAndEmptyPeriod_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void itemFilterAndEmptyPeriod();
    void failedReadKeepsTheGrid_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void failedReadKeepsTheGrid();
    void exportAndDrillDown_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void exportAndDrillDown();
    void markers_data();
    void markers();
};

// Gives four rows per backend: two ledger ids, each with and without the index. The second id
// holds both LIKE wildcards. The ids are passed to addRow as arguments and not as part of its
// format string, so the "%" in them is taken literally.
void TestZmSh::listsChainsInOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<bool>("index");
    for (const QString &backend : TestDb::Backends()) {
        for (const QString &ledger : {QStringLiteral("13800000000"), QStringLiteral("a_b%c@qq.com")}) {
            QTest::addRow("%s %s", qPrintable(backend), qPrintable(ledger)) << backend << ledger << true;
            QTest::addRow("%s %s without the index", qPrintable(backend), qPrintable(ledger))
                << backend << ledger << false;
        }
    }
}

void TestZmSh::listsChainsInOrder()
{
    QFETCH(QString, backend);
    QFETCH(QString, ledger);
    QFETCH(bool, index);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    // PostgreSQL tells about an index that is there already, or not; nothing to hear.
    if (backend != QLatin1String("sqlite"))
        QVERIFY(TestDb::Exec(QStringLiteral("SET client_min_messages TO warning")));
    // The same lines are expected in both cases: the index may change how the rows are found, but
    // not which rows or in what order.
    if (index)
        CreateIndex(backend);
    else
        QVERIFY(TestDb::Exec(backend == QLatin1String("sqlite")
                                 ? QStringLiteral("DROP INDEX IF EXISTS IX_Zhang_Marked")
                                 : QStringLiteral("DROP INDEX IF EXISTS IX_Zhang_MarkZb")));
    // The date sets the month that the form proposes as its period, so it has to lie in May 2024
    // for the checks below.
    TestEnv::OpenLedger(ledger, QStringLiteral("2024-05-20"));
    Seed(ledger);
    Ui::Script script;
    ZmSh &w = OpenAudit();
    auto *lst = Find<GridList>(w, "Lst");

    // the current month, first minute to last
    const QStringList from = L({"2024", "05", "01", "00", "00"});
    const QStringList to = L({"2024", "05", "31", "23", "59"});
    // The five combo boxes of each control array are year, month, day, hour and minute, in that
    // order.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(Find<QComboBox>(w, QStringLiteral("Cmb"), i)->currentText(), from.at(i));
        QCOMPARE(Find<QComboBox>(w, QStringLiteral("Cmb2"), i)->currentText(), to.at(i));
    }
    QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentText(), QStringLiteral("全部物品"));
    // Five lines make up the empty frame. Export stays disabled until a run has put data in the
    // grid.
    QCOMPARE(lst->count(), 5);
    QVERIFY(!Cmd(w, 1)->isEnabled());

    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(DataCells(*lst), AllLines());
    QCOMPARE(Cells(lst->line(1)),
             L({"时间", "操作员", "物品", "数量", "备注", "处理", "处理人", "处理时间"}));
    // one rule line after each chain, the totals as the fourth line from the end
    QCOMPARE(lst->line(2), Audit::SeparatorLine());
    QCOMPARE(lst->line(4), Audit::SeparatorLine());
    QCOMPARE(lst->line(8), Audit::SeparatorLine());
    QCOMPARE(lst->line(lst->count() - 5), Audit::SeparatorLine());
    // Nine entries are listed but only eight counted, as the live one has no marker. The deletion
    // of June 2 is among the five, because its chain is shown.
    QCOMPARE(Cells(lst->line(lst->count() - 4)).mid(0, 3), L({"合计：", "", "删除 5 条，修改 3 条"}));
    QCOMPARE(lst->line(lst->count() - 1), Audit::BottomLine());
    // the live end of the chain is the one line a double click leads from
    QCOMPARE(w.liveLines(), QList<int>{7});
    QCOMPARE(lst->id(7), QStringLiteral("L05052880003"));
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(w.isEnabled());
    // The number of statements must not grow with the chains: two are enough here although one
    // chain has three entries.
    QCOMPARE(w.lastRunStatements(), 2);
    QVERIFY(script.unexpected.isEmpty());
    // Puts back the index that half of the rows dropped, so that later tests find it.
    CreateIndex(backend);
}

void TestZmSh::itemFilterAndEmptyPeriod()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    TestEnv::OpenLedger(Fixture::Ledger, QStringLiteral("2024-05-20"));
    Seed(Fixture::Ledger);
    Ui::Script script;
    ZmSh &w = OpenAudit();
    auto *lst = Find<GridList>(w, "Lst");
    auto *item = Find<QComboBox>(w, "CmbItm");

    // The blanks around the name are deliberate: the filter has to ignore them.
    item->setCurrentText(QStringLiteral(" 苹果 "));
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    Expected apples;
    for (const QStringList &l : AllLines())
        if (l.at(2) == QStringLiteral("苹果"))
            apples.append(l);
    QCOMPARE(DataCells(*lst), apples);

    // April: one deletion on its last minute; June: the deletion of the first minute
    // and the later deletion of a replacement, each a chain of its own now
    Find<QComboBox>(w, QStringLiteral("Cmb"), 1)->setCurrentIndex(5);
    // Index 5 is June and index 29 the 30th, so the period runs from June 1 00:00 to June 30
    // 23:59. The apple filter is still set.
    Find<QComboBox>(w, QStringLiteral("Cmb2"), 1)->setCurrentIndex(5);
    Find<QComboBox>(w, QStringLiteral("Cmb2"), 2)->setCurrentIndex(29);
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    // The order follows the time of removal: the entry of May 30, deleted on June 1, comes before
    // that of May 10, deleted on June 2. The second has no "└" here, since the correction that led
    // to it lies outside the period.
    QCOMPARE(
        DataCells(*lst),
        (Expected{L({"2024-05-30 20:00", "张三", "苹果", "8", "", "删除", "李四", "2024-06-01 00:00"}),
                  L({"2024-05-10 10:00", "李四", "苹果", "12", "", "删除", "管理员", "2024-06-02 08:00"})}));

    // No peach was removed in June, so the earlier result must give way to the empty frame and
    // export must be disabled again.
    item->setCurrentText(QStringLiteral("桃"));
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("没有符合条件的数据！")});
    QCOMPARE(lst->count(), 5);
    QVERIFY(!Cmd(w, 1)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

void TestZmSh::failedReadKeepsTheGrid()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    TestEnv::OpenLedger(Fixture::Ledger, QStringLiteral("2024-05-20"));
    Seed(Fixture::Ledger);
    Ui::Script script;
    ZmSh &w = OpenAudit();
    auto *lst = Find<GridList>(w, "Lst");
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    // Lines and ids are kept apart, as the ids decide what a double click opens and could be lost
    // while the text still looks right.
    const QStringList lines = lst->lines();
    const QStringList ids = lst->ids();

    // Renaming the table makes the next read fail. It gets its name back before the first
    // comparison, because a failed comparison leaves the function at once and later tests need the
    // table.
    QVERIFY(TestDb::Exec(QStringLiteral("ALTER TABLE Zhang RENAME TO Zhang_away")));
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    QVERIFY(TestDb::Exec(QStringLiteral("ALTER TABLE Zhang_away RENAME TO Zhang")));
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().text, QStringLiteral("连接服务器失败，请重试！"));
    QCOMPARE(script.messages.first().title, QStringLiteral("提示"));
    QCOMPARE(lst->lines(), lines);
    QCOMPARE(lst->ids(), ids);
    QCOMPARE(w.liveLines(), QList<int>{7});
    QVERIFY(Cmd(w, 1)->isEnabled());
    QVERIFY(Cmd(w, 0)->isEnabled());
    QVERIFY(w.isEnabled());
}

void TestZmSh::exportAndDrillDown()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    TestEnv::OpenLedger(Fixture::Ledger, QStringLiteral("2024-05-20"));
    Seed(Fixture::Ledger);
    Ui::Script script;
    ZmSh &w = OpenAudit();
    auto *lst = Find<GridList>(w, "Lst");
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);

    // right 8 guards the export
    App().Permissions[7] = QLatin1Char('0');
    // The refusal has to come before the file dialog, hence the check that no dialog was opened.
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
    QVERIFY(script.dialogs.isEmpty());
    App().Permissions[7] = QLatin1Char('1');

    // the caption line, every entry line with single blanks, the totals line
    const QString path = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("audit-%1.csv").arg(backend));
    // Removes a file left by an earlier run, which could otherwise be read in place of a missing
    // export.
    QFile::remove(path);
    // The path and the answer must be set before the click, since the export asks for both while
    // the click is being handled. "No" keeps the file from being opened.
    script.saveAs(path);
    script.answer(Ui::Answer::No);
    QTest::mouseClick(Cmd(w, 1), Qt::LeftButton);
    QCOMPARE(script.dialogs, QStringList{QStringLiteral("帐目审核 导出到Excel文件")});
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("数据导出完成！") + CR + CR +
                                             QStringLiteral("是否需要打开这个Excel文件？")});
    const QStringList csv =
        QString(QStringDecoder("GBK").decode(Fixture::ReadAll(path))).split(QStringLiteral("\r\n"));
    // Caption, nine entries and totals make 11 lines; the twelfth piece is the empty string after
    // the last line break. Rule lines aren't exported.
    QCOMPARE(csv.size(), 1 + AllLines().size() + 1 + 1);
    QCOMPARE(csv.at(0), QString(lst->line(1)).replace(QStringLiteral("│"), QStringLiteral(",")));
    QCOMPARE(csv.at(1),
             QStringLiteral("2024-05-03 09:00 ,张三 ,苹果 , 5,进货 , 删除 ,李四 ,2024-05-04 10:00 ,"));
    QCOMPARE(csv.at(4), QStringLiteral("└2024-05-05 08:01,王五 ,梨 , -4,再改 , , , ,"));
    QVERIFY(csv.at(10).startsWith(QStringLiteral("        合计：")));
    QCOMPARE(csv.at(11), QString());

    // a double click on the live replacement lists it in the journal, selected;
    // on a removed entry it does nothing
    QString selectedId;
    QString journalItem;
    // Runs while the journal is open inside the double click. It has to copy what the checks need
    // and then close the dialog, or the click wouldn't return.
    script.modal(QStringLiteral("MxLst"), [&](QDialog &d) {
        auto &journal = static_cast<MxLst &>(d);
        selectedId = journal.list()->id(journal.list()->selectedLine());
        journalItem = journal.itemCombo()->currentText();
        d.close();
    });
    Fixture::DoubleClickLine(*lst, 5);
    QVERIFY(script.modals.isEmpty());
    Fixture::DoubleClickLine(*lst, 7);
    QCOMPARE(script.modals, QStringList{QStringLiteral("MxLst")});
    QCOMPARE(selectedId, QStringLiteral("L05052880003"));
    QCOMPARE(journalItem, QStringLiteral("梨"));
    QVERIFY(script.unexpected.isEmpty());
}

void TestZmSh::markers_data()
{
    QTest::addColumn<QString>("zbid");
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<bool>("ofLedger");
    QTest::addColumn<QString>("who");
    const QString l = QStringLiteral("a_b%c@qq.com");
    const QString stamp = QStringLiteral("2024-05-04 10:00");
    const QString lisi = QStringLiteral("李四");
    const QString id = QStringLiteral("L05052880002");
    QTest::newRow("deletion") << Deleted(lisi, l, stamp) << l << true << lisi;
    QTest::newRow("correction") << Corrected(id, l, stamp) << l << true << id;
    // The name holds the separator itself, so the marker can't be split at its first "#"; ledger
    // and stamp have to be found from the end.
    QTest::newRow("name with #") << Deleted(QStringLiteral("甲#乙"), l, stamp) << l << true
                                 << QStringLiteral("甲#乙");
    // In this row and the next two the marker is well formed but names another ledger. IsMarkerOf
    // must refuse it, while ParseMarker, which isn't given a ledger, still returns the operator.
    QTest::newRow("prefix ledger") << Deleted(lisi, l.chopped(1), stamp) << l << false << lisi;
    QTest::newRow("longer ledger") << Deleted(lisi, QStringLiteral("x") + l, stamp) << l << false << lisi;
    QTest::newRow("pattern match") << Deleted(lisi, QStringLiteral("aZbQQc@qq.com"), stamp) << l << false
                                   << lisi;
    QTest::newRow("live id") << l << l << false << QString();
    // Without the time the last part has 10 characters instead of 16, so the whole text doesn't
    // count as a marker and gives an empty name.
    QTest::newRow("short stamp") << QString(lisi + QLatin1Char('#') + l + QStringLiteral("#2024-05-04")) << l
                                 << false << QString();
}

void TestZmSh::markers()
{
    QFETCH(QString, zbid);
    QFETCH(QString, ledger);
    QFETCH(bool, ofLedger);
    QFETCH(QString, who);
    QCOMPARE(Audit::IsMarkerOf(zbid, ledger), ofLedger);
    QCOMPARE(Audit::ParseMarker(zbid).who, who);
    // The stamp is compared only for markers of the ledger, all of which were built with this one
    // time.
    if (ofLedger)
        QCOMPARE(Audit::ParseMarker(zbid).stamp, QStringLiteral("2024-05-04 10:00"));
}

// Supplies main(). The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestZmSh)
#include "tst_zmsh.moc"
