/*
 * Shows the balances of a ledger's items in a grid and keeps the same figures as typed cells in
 * table_, which export and print take. onLoad fills the choosers, puts the remembered filters over
 * them and draws an empty grid. RunBalanceList then sends one statement, filters and sorts the
 * rows here, and replaces grid, table_ and filter_ together once the read has succeeded.
 * Drill-down and chart go the other way: they get an item name from a grid line and open another
 * window on it. onUnload saves the filters for the next time.
 */
#include "reports/KcLst.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Pinyin.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "grid/FindBar.h"
#include "grid/Grid.h"
#include "grid/GridCopy.h"
#include "grid/GridExport.h"
#include "grid/GridList.h"
#include "grid/ReportPrint.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/ItemPopup.h"
#include "platform/MainPort.h"
#include "platform/RememberedFilters.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"
#include "reports/BalanceLogic.h"
#include "reports/ReportDrill.h"

namespace {

// The main window's item list; without a main window (tests, tools) the
// ledger's item names straight from the server.
QStringList ItemNames()
{
    if (MainPort *m = MainPort::current())
        return m->itemNames();
    QStringList names = RunQuery(Sql::ItemList, {App().LedgerId}).filled();
    // Only names read here are sorted; a main window's list is taken in the order it has.
    SortItemNames(names);
    return names;
}

// The item and quantity filters of a run as the heading of a copy shows them.
QString FilterText(const QString &chooser, const QString &allItems, bool contains, const QString &compare,
                   std::optional<double> threshold)
{
    // With the item word 货品, the quantity word 存量, "A" typed under 字符包含 and 大于 5, the result is
    // "货品包含：A  存量大于5". An empty chooser reads the same as the all-items entry.
    const AppState &a = App();
    QStringList parts;
    if (chooser.isEmpty() || chooser == allItems)
        parts << allItems;
    else
        parts << a.ItemWord + (contains ? QStringLiteral("包含：") : QStringLiteral("：")) + chooser;
    // No threshold leaves the quantity part out; a threshold of 0 is a real filter and is written.
    if (threshold)
        parts << a.QtyWord + compare + NumStr(*threshold);
    return parts.join(QStringLiteral("  "));
}

}  // namespace

// Builds the controls and their connections. The captions of lab1_ and lab2_ are provisional,
// because the words for item and quantity come from the application state in onLoad.
KcLst::KcLst(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("KcLst"));
    setWindowTitle(QStringLiteral("存量表"));
    setFont(WindowFont());
    setFixedSize(720, 600);

    frm_ = new QFrame(this);
    frm_->setObjectName(QStringLiteral("Frm"));
    frm_->setFrameShape(QFrame::StyledPanel);
    frm_->setGeometry(8, 4, 704, 76);

    lab1_ = MakeLabel(frm_, QStringLiteral("Lab1"), QStringLiteral("货品"), QRect(8, 10, 60, 24));
    cmb_ = MakeCombo(frm_, QStringLiteral("Cmb"), QRect(70, 10, 220, 24), true);
    ItemPopup::Attach(cmb_);
    Hints::Label(lab1_, cmb_);
    cmbGx1_ = MakeCombo(frm_, QStringLiteral("CmbGX1"), QRect(296, 10, 90, 24));
    Hints::Name(cmbGx1_, QStringLiteral("比较方式"));
    lab2_ = MakeLabel(frm_, QStringLiteral("Lab2"), QStringLiteral("存量"), QRect(8, 42, 60, 24));
    cmbGx2_ = MakeCombo(frm_, QStringLiteral("CmbGX2"), QRect(70, 42, 80, 24));
    txt_ = new QLineEdit(frm_);
    txt_->setObjectName(QStringLiteral("Txt"));
    txt_->setText(QStringLiteral("0"));
    txt_->setGeometry(156, 42, 134, 24);
    // The quantity word names the comparison; the value box is named after it.
    Hints::Label(lab2_, cmbGx2_);
    txt_->setAccessibleName(QStringLiteral("比较的数值"));
    Hints::Tip(txt_, QStringLiteral("只列出数值满足左边比较的各项"));

    const QStringList captions{QStringLiteral("统 计"), QStringLiteral("导出Excel"),
                               QStringLiteral("返回上层")};
    // The position in cmd_ is the button's meaning everywhere below: 0 runs, 1 exports, 2 closes.
    // Captions, tips and connections rely on this order. The buttons stand at x = 400, 500 and
    // 600.
    for (int i = 0; i < 3; ++i) {
        cmd_.append(MakeButton(frm_, ControlName(QStringLiteral("Cmd"), i), captions.at(i),
                               QRect(400 + i * 100, 8, 92, 28)));
    }
    cmdPrint_ = MakeButton(frm_, QStringLiteral("CmdPrint"), QStringLiteral("打印"), QRect(400, 40, 92, 28));
    cmdPrint_->setShortcut(QKeySequence::Print);
    cmdChart_ =
        MakeButton(frm_, QStringLiteral("CmdChart"), QStringLiteral("余额走势图"), QRect(500, 40, 192, 28));
    Hints::Tip(cmd_.at(0), QStringLiteral("列出每一项当前的数值"), QStringLiteral("Enter"));
    Hints::Tip(cmd_.at(1), QStringLiteral("把列表导出为表格文件"));
    Hints::Tip(cmd_.at(2), QStringLiteral("关闭本窗口"), QStringLiteral("Esc"));
    Hints::Tip(cmdPrint_, QStringLiteral("打印列表"),
               QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText));
    Hints::Tip(cmdChart_, QStringLiteral("选中一项的走势图"));

    lst_ = new GridList(this);
    lst_->setObjectName(QStringLiteral("Lst"));
    lst_->setAccessibleName(QStringLiteral("数值列表"));
    lst_->setGeometry(8, 86, 704, 506);
    // The window may be resized: the grid takes the room, the controls stay.
    GrowingGrid::Attach(this, lst_);

    cmdWait_ = MakeButton(this, QStringLiteral("CmdWait"), QStringLiteral("正在读取数据，请稍候……"),
                          QRect(160, 300, 400, 60));
    // Stays hidden except while RunBalanceList waits for the server.
    cmdWait_->hide();

    connect(cmd_.at(0), &QPushButton::clicked, this, [this] { RunBalanceList(); });
    connect(cmd_.at(1), &QPushButton::clicked, this, [this] { exportTable(); });
    connect(cmd_.at(2), &QPushButton::clicked, this, [this] { close(); });
    addKeyCommands(cmd_.at(0), cmd_.at(2));
    addRefreshKey(cmd_.at(0));
    connect(lst_, &GridList::lineActivated, this, [this] { drillDown(); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { printTable(); });
    // The selected line is read at the click, not when the connection is made.
    connect(cmdChart_, &QPushButton::clicked, this, [this] { showChart(lst_->selectedLine()); });
    FindBar::Attach(lst_, [this](int i) { return ReportItemCell(*lst_, i); });
    // Both menu entries ask for an item name on the selected line, the same test drillDown and
    // showChart make before they act.
    AttachGridCopy(lst_, {{QStringLiteral("查看流水明细账"), QStringLiteral("Menu_Drill"),
                           [this] { return !GridItemOfLine(*lst_, lst_->selectedLine(), *cmb_).isEmpty(); },
                           [this] { drillDown(); }},
                          {QStringLiteral("余额走势图"), QStringLiteral("Menu_Chart"),
                           [this] { return !GridItemOfLine(*lst_, lst_->selectedLine(), *cmb_).isEmpty(); },
                           [this] { showChart(lst_->selectedLine()); }}});
}

void KcLst::onLoad()
{
    const AppState &a = App();
    lab1_->setText(Ui::ShownText(a.ItemWord));
    lab2_->setText(Ui::ShownText(a.QtyWord));

    // Entry 0 must stay the all-items text: RunBalanceList hands itemText(0) to BalanceStatement
    // and FilterText as the text that means no item filter. Clearing first keeps a repeated load
    // from doubling the entries.
    cmb_->clear();
    cmb_->addItem(QStringLiteral("全部") + a.ItemWord);
    cmb_->addItem(QString());
    cmb_->addItems(ItemNames());
    cmb_->setCurrentIndex(0);

    cmbGx1_->clear();
    // The positions count, not the words: RunBalanceList takes index 1 as "contains", and the
    // index is what gets remembered.
    cmbGx1_->addItems({QStringLiteral("等于"), QStringLiteral("字符包含")});
    cmbGx1_->setCurrentIndex(0);
    cmbGx2_->clear();
    // RunBalanceList maps 1 to Less, 2 to Equal and the rest to Greater. Reordering these entries
    // would change both the comparison and the meaning of remembered indexes.
    cmbGx2_->addItems({QStringLiteral("大于"), QStringLiteral("小于"), QStringLiteral("等于")});
    cmbGx2_->setCurrentIndex(0);
    txt_->setText(QStringLiteral("0"));
    // Must follow the filling of the choosers: it selects by index and passes their entry counts
    // along, and it overwrites the defaults set above.
    restoreFilters();

    // Two columns, item and quantity, in the order in which RunBalanceList adds its rows and
    // totals.
    table_ = CellRows({a.ItemWord, a.QtyWord}, {false, true});
    GridHeader(*lst_, GridLayout::Balance, {cmd_.at(1), cmdPrint_});
    GridClosingLines(*lst_, GridLayout::Balance);
}

// The item filter goes into the statement, while the quantity filter is applied here to each
// returned row. Each way out after the wait must leave the window enabled and the banner hidden.
void KcLst::RunBalanceList()
{
    statements_ = 0;
    std::optional<double> threshold;
    const QString v = txt_->text().trimmed();
    // An empty box means no quantity filter. "0" is a threshold: with 大于 it keeps only balances
    // above 0.
    if (!v.isEmpty()) {
        threshold = NumericValue(v);
        // The parsed number is written back, so the box shows the value that is really compared.
        txt_->setText(NumStr(*threshold));
    }
    const BalanceCompare cmp = cmbGx2_->currentIndex() == 1   ? BalanceCompare::Less
                               : cmbGx2_->currentIndex() == 2 ? BalanceCompare::Equal
                                                              : BalanceCompare::Greater;
    const BoundStatement s = BalanceStatement(App().LedgerId, cmb_->currentText().trimmed(),
                                              cmb_->itemText(0), cmbGx1_->currentIndex() == 1);

    cmdWait_->show();
    cmdWait_->raise();
    // Lets the banner be painted now; the query below holds this thread until the server answers.
    Ui::DoEvents();
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);

    const DbResult balances = RunQuery(s.sql, s.params);
    const qsizetype n = balances.count();
    ++statements_;
    Ui::SetBusy(false);
    // Done before the result is looked at, so that the failure and no-data returns leave a usable
    // window too.
    Ui::SetEnabled(this, true);
    // A failure leaves the list as it was: it must not read as an empty ledger.
    if (!balances.ok()) {
        cmdWait_->hide();
        Ui::TellDbFailure();
        return;
    }

    // From here the previous list is given up. table_ and filter_ change only after a successful
    // read, so after a failure an export still has the old rows under their own heading.
    table_.clear();
    filter_ = FilterText(cmb_->currentText().trimmed(), cmb_->itemText(0), cmbGx1_->currentIndex() == 1,
                         cmbGx2_->currentText(), threshold);
    GridHeader(*lst_, GridLayout::Balance, {cmd_.at(1), cmdPrint_});
    // n counts the server's rows, before the quantity filter below.
    if (n <= 0) {
        lst_->append(BalanceBlankLine());
        GridClosingLines(*lst_, GridLayout::Balance);
        cmdWait_->hide();
        Ui::MsgBox(QStringLiteral("没有符合条件的数据！"));
        return;
    }
    // One rule follows the header and one follows each data line, so the totals line is also set
    // off from the last item.
    GridRule(*lst_, GridLayout::Balance, GridRuleKind::Separator);
    double total = 0;
    // The server orders by its own collation; the list shows pinyin order on
    // every backend.
    std::vector<std::pair<QString, double>> rows;
    for (qsizetype r = 0; r < n; ++r) {
        const QString item = balances.value(r, 0);
        // A row without a name (never written by this program) is passed
        // over; it sorts first and would otherwise end the list before it began.
        if (item.isEmpty())
            continue;
        // Rounded to the shown value before it is compared and added. A tiny remainder of
        // floating-point sums that shows as 0 is thus not "greater than 0", and the total is the
        // sum of the figures in the list.
        const double q = ShownValue(NumericValue(balances.value(r, 1)));
        if (BalanceKept(q, cmp, threshold))
            rows.emplace_back(item, q);
    }
    // Built once, outside the comparison. The sort is stable, so names the collator holds equal
    // keep the server's order.
    const QCollator order = ItemNameCollator();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto &x, const auto &y) { return order.compare(x.first, y.first) < 0; });
    // Grid line and typed row are added in the same pass, which keeps the exported or printed copy
    // in the order of the screen.
    for (const auto &[item, q] : rows) {
        lst_->append(BalanceDataLine(item, q));
        table_.addRow({ReportCell::Text(item), ReportCell::Number(q)});
        GridRule(*lst_, GridLayout::Balance, GridRuleKind::Separator);
        total += q;
    }
    lst_->append(BalanceTotalsLine(total));
    table_.setTotals({ReportCell::Text(QStringLiteral("合计：")), ReportCell::Number(total)});
    GridClosingLines(*lst_, GridLayout::Balance);
    // The two buttons were handed to GridHeader above; they are enabled only here, when rows,
    // totals and closing lines are complete.
    cmd_.at(1)->setEnabled(true);
    cmdPrint_->setEnabled(true);
    cmdWait_->hide();
}

namespace {
// The names under which the filters are stored. restoreFilters reads this list and rememberFilters
// writes the same names one by one, so a new filter needs its name in both places; a renamed key
// no longer finds what was saved under the old one.
const QString kWindow = QStringLiteral("KcLst");
const QStringList kKeys{QStringLiteral("ItemMatch"), QStringLiteral("Item"), QStringLiteral("Compare"),
                        QStringLiteral("Value")};
}  // namespace

void KcLst::restoreFilters()
{
    RememberedFilters r(kWindow, App().LedgerId);
    r.read(kKeys);
    // The comparison is always written: without it nothing was remembered,
    // and an empty value is a remembered "no quantity filter".
    if (r.text(QStringLiteral("Compare")).isEmpty())
        return;
    cmbGx1_->setCurrentIndex(r.index(QStringLiteral("ItemMatch"), cmbGx1_->count(), 0));
    // An empty remembered item leaves the all-items entry that onLoad has selected.
    if (const QString item = r.text(QStringLiteral("Item")); !item.isEmpty())
        cmb_->setCurrentText(item);
    cmbGx2_->setCurrentIndex(r.index(QStringLiteral("Compare"), cmbGx2_->count(), 0));
    // Set even when empty, since it has to replace the "0" from onLoad.
    txt_->setText(r.text(QStringLiteral("Value")));
}

void KcLst::rememberFilters() const
{
    // Stored by window and ledger, so each ledger has filters of its own.
    RememberedFilters r(kWindow, App().LedgerId);
    r.set(QStringLiteral("ItemMatch"), cmbGx1_->currentIndex());
    r.set(QStringLiteral("Item"), cmb_->currentText());
    r.set(QStringLiteral("Compare"), cmbGx2_->currentIndex());
    r.set(QStringLiteral("Value"), txt_->text());
    r.write();
}

void KcLst::onUnload()
{
    // A window that was never loaded has unfilled choosers; saving them would overwrite the
    // remembered filters.
    if (isLoaded())
        rememberFilters();
}

void KcLst::exportTable()
{
    // printTable asks for the same right, so the two ways of taking a copy open and close
    // together.
    if (!Ui::Granted(8))
        return;
    ExportGrid(*lst_, GridLayout::Balance, windowTitle(), heading(), table_);
}

void KcLst::printTable()
{
    if (Ui::Granted(8))
        PrintReport(this, heading(), table_);
}

void KcLst::showChart(int line)
{
    // Lines that give no item name lead to the message instead of a chart.
    const QString name = GridItemOfLine(*lst_, line, *cmb_);
    if (name.isEmpty()) {
        Ui::MsgBox(QStringLiteral("请首先选择您要查看走势的") + App().ItemWord + QStringLiteral("！"));
        return;
    }
    ShowBalanceChart(this, name, QString(), QString());
}

ReportHeading KcLst::heading() const
{
    // filter_ describes the last successful run, not the present state of the controls: changing
    // the chooser afterwards does not alter the heading of the rows already listed.
    return {App().LedgerName, windowTitle(), filter_};
}

void KcLst::drillDown()
{
    // Activating a line without an item does nothing and shows no message, unlike showChart.
    const QString name = GridItemOfLine(*lst_, lst_->selectedLine(), *cmb_);
    if (name.isEmpty())
        return;
    // Added to the count of the last run; the next run starts again from 0.
    ++statements_;
    const QString last = RunQuery(Sql::ItemLatestTime, {App().LedgerId, name}).value();
    // An empty result counts as 0: the item has no entry to show, and the journal is not opened.
    if (NumericValue(last) == 0)
        return;
    DrillBalanceIntoJournal(name, last);
}
