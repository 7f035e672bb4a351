/*
 * Shows, for a period and a choice of items, opening, increase, decrease and closing amounts per
 * item with a totals line. onLoad fills the boxes and restores the filters kept for the ledger;
 * RunSummary then resolves the chosen items, reads their sums at once and writes each result
 * twice, as a text line in lst_ and as a row in table_. Export and print work from table_ together
 * with period_, so those two must change together with the grid. A failed read puts all three back
 * as they were.
 */
#include "reports/HzLst.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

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
#include "journal/JournalLogic.h"
#include "journal/PeriodBoxes.h"
#include "journal/PeriodCalendar.h"
#include "journal/QuickPeriods.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/ItemPopup.h"
#include "platform/RememberedFilters.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"
#include "reports/ReportDrill.h"
#include "reports/SummaryLogic.h"

// Builds the controls and connects them, without reading data; texts that depend on the ledger's
// own words are set in onLoad.
HzLst::HzLst(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("HzLst"));
    setWindowTitle(QStringLiteral("汇总表"));
    setFont(WindowFont());
    setFixedSize(900, 600);

    frm_ = new QFrame(this);
    frm_->setObjectName(QStringLiteral("Frm"));
    frm_->setFrameShape(QFrame::StyledPanel);
    frm_->setGeometry(8, 4, 884, 104);

    label2_ = MakeLabel(frm_, QStringLiteral("Label2"), QStringLiteral("期初时间："), QRect(8, 10, 80, 24));
    label1_.append(MakeLabel(frm_, ControlName(QStringLiteral("Label1"), 0), QStringLiteral("期末截至："),
                             QRect(8, 40, 80, 24)));
    const QStringList units{QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                            QStringLiteral("时"), QStringLiteral("分")};
    const int widths[5] = {70, 50, 50, 50, 50};
    for (int row = 0; row < 2; ++row) {
        // Each box takes its width plus 2, and its unit label another 22. Starting at 88, the five
        // boxes end at 88 + 270 + 5 * 24 = 478, so the calendar stands at 480 and ends at 520,
        // before the quick periods at 532.
        int x = 88;
        const int y = 10 + row * 30;
        for (int i = 0; i < 5; ++i) {
            auto *c =
                MakeCombo(frm_, ControlName(row == 0 ? QStringLiteral("Cmb") : QStringLiteral("Cmb2"), i),
                          QRect(x, y, widths[i], 24));
            (row == 0 ? cmb_ : cmb2_).append(c);
            x += widths[i] + 2;
            // Index 0 of label1_ is the caption of the end row, so the units of the start row take
            // 1 to 5 and those of the end row 6 to 10.
            label1_.append(MakeLabel(frm_, ControlName(QStringLiteral("Label1"), 1 + row * 5 + i),
                                     units.at(i), QRect(x, y, 20, 24)));
            Hints::Label(label1_.last(), c);
            x += 22;
        }
        // A calendar beside each row of boxes.
        (new PeriodCalendar(row == 0 ? cmb_ : cmb2_,
                            row == 0 ? QStringLiteral("CmdCal") : QStringLiteral("CmdCal2"),
                            row == 0 ? QStringLiteral("期初日期日历") : QStringLiteral("期末日期日历"), frm_))
            ->setGeometry(x + 2, y - 1, 40, 26);
    }

    Hints::Label(label2_, cmb_.at(0));
    Hints::Label(label1_.at(0), cmb2_.at(0));
    Hints::Moment(cmb_, QStringLiteral("期初"));
    Hints::Moment(cmb2_, QStringLiteral("期末"));
    lab1_ = MakeLabel(frm_, QStringLiteral("Lab1"), QStringLiteral("货品："), QRect(8, 72, 80, 24));
    cmbItm_ = MakeCombo(frm_, QStringLiteral("CmbItm"), QRect(88, 72, 240, 24), true);
    ItemPopup::Attach(cmbItm_);
    Hints::Label(lab1_, cmbItm_);
    cmbGx1_ = MakeCombo(frm_, QStringLiteral("CmbGX1"), QRect(336, 72, 90, 24));
    Hints::Name(cmbGx1_, QStringLiteral("比较方式"));
    Hints::Tip(cmbGx1_, QStringLiteral("等于：只统计这一项；字符包含：统计名称中含有所填文字的各项"));
    chk_ = new QCheckBox(frm_);
    chk_->setObjectName(QStringLiteral("Chk"));
    chk_->setText(Ui::ShownText(QStringLiteral("四列数值均为0的不显示")));
    chk_->setChecked(true);
    chk_->setGeometry(440, 72, 200, 24);

    const QStringList captions{QStringLiteral("统 计"), QStringLiteral("导出Excel"), QStringLiteral("返 回")};
    for (int i = 0; i < 3; ++i) {
        cmd_.append(MakeButton(frm_, ControlName(QStringLiteral("Cmd"), i), captions.at(i),
                               QRect(560 + i * 104, 8, 96, 28)));
    }
    // The quick periods beside the end row's calendar; 打印 moves right for them.
    (new QuickPeriods(cmb_, cmb2_, frm_))->setGeometry(532, 39, 212, 26);
    cmdPrint_ = MakeButton(frm_, QStringLiteral("CmdPrint"), QStringLiteral("打印"), QRect(768, 40, 96, 28));
    cmdPrint_->setShortcut(QKeySequence::Print);
    Hints::Tip(cmd_.at(0), QStringLiteral("统计时段内每一项的期初、增加、减少和期末"),
               QStringLiteral("Enter"));
    Hints::Tip(cmd_.at(1), QStringLiteral("把汇总表导出为表格文件"));
    Hints::Tip(cmd_.at(2), QStringLiteral("关闭本窗口"), QStringLiteral("Esc"));
    Hints::Tip(cmdPrint_, QStringLiteral("打印汇总表"),
               QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText));

    lst_ = new GridList(this);
    lst_->setObjectName(QStringLiteral("Lst"));
    lst_->setAccessibleName(QStringLiteral("汇总列表"));
    lst_->setGeometry(8, 114, 884, 478);
    // The window may be resized: the grid takes the room, the controls stay.
    GrowingGrid::Attach(this, lst_);

    cmdWait_ = MakeButton(this, QStringLiteral("CmdWait"), QStringLiteral("正在读取数据，请稍候……"),
                          QRect(250, 300, 400, 60));
    cmdWait_->hide();

    // A combo box that stays hidden and serves RunSummary as its list of items to work through.
    cmbTmp_ = MakeCombo(this, QStringLiteral("CmbTmp"), QRect(8, 8, 100, 24));
    cmbTmp_->addItem(QStringLiteral("统计时先把要统计的货品列表放在这里"));
    cmbTmp_->hide();

    connect(cmd_.at(0), &QPushButton::clicked, this, [this] { RunSummary(); });
    connect(cmd_.at(1), &QPushButton::clicked, this, [this] { exportTable(); });
    connect(cmd_.at(2), &QPushButton::clicked, this, [this] { close(); });
    addKeyCommands(cmd_.at(0), cmd_.at(2));
    // The chooser's items are read again: the summary's lines are its items.
    addRefreshKey(cmd_.at(0), [this] { itemsRead_ = false; });
    connect(lst_, &GridList::lineActivated, this, [this] { drillDown(); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { printTable(); });
    FindBar::Attach(lst_, [this](int i) { return ReportItemCell(*lst_, i); });
    AttachGridCopy(lst_,
                   {{QStringLiteral("查看流水明细账"), QStringLiteral("Menu_Drill"),
                     [this] { return !GridItemOfLine(*lst_, lst_->selectedLine(), *cmbItm_).isEmpty(); },
                     [this] { drillDown(); }}});
}

// Order matters here: the boxes are filled before their change signals are connected, and the
// remembered filters come last so that they replace the defaults.
void HzLst::onLoad()
{
    const AppState &a = App();
    lab1_->setText(Ui::ShownText(a.ItemWord + QStringLiteral("：")));

    cmbItm_->clear();
    // The first two entries, "all" and a blank, are fixed. loadItems and RunSummary count on real
    // items starting at index 2, and the text at index 0 is what marks the choice of everything.
    cmbItm_->addItem(QStringLiteral("全部") + a.ItemWord);
    cmbItm_->addItem(QString());
    // A failed read is not reported here; itemsRead_ stays false and RunSummary tries again.
    itemsRead_ = loadItems();
    cmbItm_->setCurrentIndex(0);

    cmbGx1_->clear();
    cmbGx1_->addItems({QStringLiteral("等于"), QStringLiteral("字符包含")});
    cmbGx1_->setCurrentIndex(0);

    // the date ServerNow cached last; no new query here
    const QDate today = ParseDate(a.ServerDate).date();
    QStringList years;
    for (int y = today.year() - 10; y <= today.year() + 20; ++y)
        years.append(QString::number(y));
    const QString month = QString::number(today.month()).rightJustified(2, QLatin1Char('0'));
    const QString day = QString::number(today.day()).rightJustified(2, QLatin1Char('0'));
    const QStringList lists[5] = {years, NumberedEntries(1, 12), NumberedEntries(1, 31),
                                  NumberedEntries(0, 23), NumberedEntries(0, 59)};
    // The default period runs from the first of the current month at 00:00 to today at 23:59.
    const QString startSel[5] = {QString::number(today.year()), month, QStringLiteral("01"),
                                 QStringLiteral("00"), QStringLiteral("00")};
    const QString endSel[5] = {QString::number(today.year()), month, day, QStringLiteral("23"),
                               QStringLiteral("59")};
    for (int i = 0; i < 5; ++i) {
        cmb_.at(i)->addItems(lists[i]);
        cmb_.at(i)->setCurrentIndex(cmb_.at(i)->findText(startSel[i]));
        cmb2_.at(i)->addItems(lists[i]);
        cmb2_.at(i)->setCurrentIndex(cmb2_.at(i)->findText(endSel[i]));
    }
    // Connected only now, so filling the lists above does not trigger the day correction. The
    // lambda holds a copy of the row's box list, as the handler needs year, month and day
    // together.
    for (const QList<QComboBox *> *row : {&cmb_, &cmb2_}) {
        for (QComboBox *c : *row) {
            const QList<QComboBox *> r = *row;
            connect(c, &QComboBox::currentIndexChanged, this, [r] { PeriodBoxes::ClampDay(r); });
        }
    }

    restoreFilters();

    // An empty table with its captions, ready before the first run. The column order must match
    // the cells RunSummary adds and its totals.
    table_ = CellRows({a.ItemWord, QStringLiteral("期初") + a.QtyWord, QStringLiteral("增加"),
                       QStringLiteral("减少"), QStringLiteral("期末") + a.QtyWord},
                      {false, true, true, true, true});
    GridHeader(*lst_, GridLayout::Summary, {cmd_.at(1), cmdPrint_});
    GridClosingLines(*lst_, GridLayout::Summary);
    lst_->setRememberedLine(-1);
}

namespace {
const QString kWindow = QStringLiteral("HzLst");
// These are the six keys rememberFilters sets; a new filter needs its key here and a line in both
// functions.
const QStringList kKeys{QStringLiteral("From"), QStringLiteral("To"),       QStringLiteral("ItemMatch"),
                        QStringLiteral("Item"), QStringLiteral("HideZero"), QStringLiteral("Day")};
}  // namespace

// Leaves the defaults of onLoad in place when nothing was kept for this ledger.
void HzLst::restoreFilters()
{
    RememberedFilters r(kWindow, App().LedgerId);
    r.read(kKeys);
    if (!r.found())
        return;
    PeriodBoxes::RestoreRemembered(r, cmb_, cmb2_);
    cmbGx1_->setCurrentIndex(r.index(QStringLiteral("ItemMatch"), cmbGx1_->count(), 0));
    // A blank item is not restored, so the chooser stays on its "all" entry.
    if (const QString item = r.text(QStringLiteral("Item")); !item.isEmpty())
        cmbItm_->setCurrentText(item);
    // Only a stored "0" clears the box; a missing value leaves zero lines hidden, like the
    // default.
    chk_->setChecked(r.text(QStringLiteral("HideZero")) != QStringLiteral("0"));
}

void HzLst::rememberFilters() const
{
    RememberedFilters r(kWindow, App().LedgerId);
    r.set(QStringLiteral("From"), PeriodBoxes::Text(cmb_));
    r.set(QStringLiteral("To"), PeriodBoxes::Text(cmb2_));
    r.set(QStringLiteral("ItemMatch"), cmbGx1_->currentIndex());
    r.set(QStringLiteral("Item"), cmbItm_->currentText());
    r.set(QStringLiteral("HideZero"), chk_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // The day the period was seen: a running period runs on to the next opening's day.
    r.set(QStringLiteral("Day"), App().ServerDate);
    r.write();
}

void HzLst::onUnload()
{
    // Without this check a window whose loading never completed could write its unfilled boxes
    // over the kept filters.
    if (isLoaded())
        rememberFilters();
}

void HzLst::hideBanner()
{
    cmdWait_->hide();
}

// Replaces the items behind the two fixed entries. On failure it returns before touching the
// chooser, so the earlier items remain.
bool HzLst::loadItems()
{
    const DbResult list = RunQuery(Sql::ItemList, {App().LedgerId});
    if (!list.ok())
        return false;
    QStringList names = list.filled();
    // The chooser, and so the summary's lines, in pinyin order on every backend.
    SortItemNames(names);
    // Removing and adding entries can change the text of the box, so what the user typed is put
    // aside and set again afterwards.
    const QString typed = cmbItm_->currentText();
    while (cmbItm_->count() > 2)
        cmbItm_->removeItem(2);
    cmbItm_->addItems(names);
    cmbItm_->setEditText(typed);
    return true;
}

// Runs the whole summary. The exits before the snapshot leave the previous table and grid
// untouched; from there on a failure has to restore them.
void HzLst::RunSummary()
{
    const AppState &a = App();
    // Counts the statements of this run: one for a repeated item read, the rest added by sums.read
    // through the pointer.
    statements_ = 0;
    const QString start = PeriodBoxes::Text(cmb_);
    const QString end = PeriodBoxes::Text(cmb2_);

    cmdWait_->setText(Ui::ShownText(QStringLiteral("正在读取数据，请稍候……")));
    cmdWait_->show();
    cmdWait_->raise();
    // Lets the banner paint before the reads below hold up the event loop.
    Ui::DoEvents();
    cmbTmp_->clear();
    // Without the ledger's items every choice would look like one that
    // matches nothing.
    if (!itemsRead_) {
        ++statements_;
        itemsRead_ = loadItems();
        if (!itemsRead_) {
            hideBanner();
            Ui::TellDbFailure();
            return;
        }
    }

    QStringList names;
    for (int i = 2; i < cmbItm_->count(); ++i)
        names.append(cmbItm_->itemText(i));
    const QString typed = cmbItm_->currentText();
    // Matching uses the cleaned text, while the messages below quote it as the user typed it.
    const SummaryChoice choice =
        ChooseSummaryItems(names, CleanTxt(typed), cmbItm_->itemText(0), cmbGx1_->currentIndex() == 1);
    if (choice.outcome != SummaryChoice::Outcome::Items) {
        hideBanner();
        Ui::MsgBox(choice.outcome == SummaryChoice::Outcome::NoContains ? NoContainsMessage(typed, a.ItemWord)
                                                                        : NoEqualMessage(typed, a.ItemWord));
        return;
    }
    cmbTmp_->addItems(choice.items);

    // Must be taken before GridHeader rewrites the list, as this is what a failed read returns to.
    const GridSnapshot before(*lst_, {cmd_.at(1), cmdPrint_});
    // A failed run puts back the table it replaced, the export's rows included.
    const CellRows tableBefore = table_;
    const QString periodBefore = period_;
    table_.clear();
    period_ = QStringLiteral("期初时间：") + start + QStringLiteral("  期末截至：") + end;
    // With the item word 货品 and the text 茶 this adds "货品包含：茶" for a contains match and "货品：茶" for
    // an exact one; nothing is added when everything is chosen.
    if (const QString t = CleanTxt(typed); !t.isEmpty() && t != cmbItm_->itemText(0))
        period_ += QStringLiteral("  ") + a.ItemWord +
                   (cmbGx1_->currentIndex() == 1 ? QStringLiteral("包含：") : QStringLiteral("：")) + t;
    GridHeader(*lst_, GridLayout::Summary, {cmd_.at(1), cmdPrint_});
    GridRule(*lst_, GridLayout::Summary, GridRuleKind::Separator);
    // Counts the header with its separator. A count still equal to this after the loop means that
    // no item was listed.
    const int headerLines = lst_->count();
    SummaryAmounts totals;
    double totalClosing = 0;

    // Events are processed during the run, so the window is disabled to keep a second run from
    // starting inside this one. Both ways out below must enable it again and clear the busy state.
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);
    cmdWait_->setText(Ui::ShownText(QStringLiteral("正在提交汇总表请求 ……")));
    Ui::DoEvents();

    // One grouped statement instead of three per item; a lone item reads only
    // its own rows.
    SummarySums sums;
    if (!sums.read(CurrentLedger(), {start, end}, choice.items.size() == 1 ? choice.items.first() : QString(),
                   &statements_)) {
        before.restore();
        table_ = tableBefore;
        period_ = periodBefore;
        Ui::SetEnabled(this, true);
        Ui::SetBusy(false);
        hideBanner();
        Ui::TellDbFailure();
        return;
    }

    const bool hideZero = chk_->isChecked();
    // The banner and the list follow the items, repainted at a steady pace.
    Ui::EventPacer pacer;
    for (int i = 0; i < cmbTmp_->count(); ++i) {
        const QString item = cmbTmp_->itemText(i);
        // The last item is passed as a special case to the pacer, so that the display can finish
        // on it.
        const bool shown = pacer.due(i == cmbTmp_->count() - 1);
        if (shown) {
            cmdWait_->setText(Ui::ShownCaption(QStringLiteral("正在读取 ") + item + QStringLiteral(" ……")));
            pacer.pause();
        }
        const SummaryAmounts s = sums.of(item);
        // Skipped before the totals and before table_, so grid, export and totals cover the same
        // items.
        if (hideZero && SummaryItemHidden(s))
            continue;
        totals.opening += s.opening;
        totals.increase += s.increase;
        totals.decrease += s.decrease;
        totalClosing += s.closing();
        lst_->append(SummaryDataLine(item, s.opening, s.increase, s.decrease, s.closing()));
        table_.addRow({ReportCell::Text(item), ReportCell::Number(s.opening), ReportCell::Number(s.increase),
                       ReportCell::Number(s.decrease), ReportCell::Number(s.closing())});
        GridRule(*lst_, GridLayout::Summary, GridRuleKind::Separator);
        if (shown) {
            lst_->selectLine(lst_->count() - 2);
            lst_->scrollTo(lst_->model()->index(lst_->count() - 2, 0));
            pacer.pause(3);
        }
    }
    // The selection ends on the last item listed, as it does when every step is shown.
    if (lst_->count() > headerLines) {
        lst_->selectLine(lst_->count() - 2);
        lst_->scrollTo(lst_->model()->index(lst_->count() - 2, 0));
    }

    Ui::SetEnabled(this, true);
    Ui::SetBusy(false);
    hideBanner();

    // Returns before the export and print buttons are enabled, as table_ has no rows to give them.
    if (lst_->count() == headerLines) {
        lst_->append(SummaryBlankLine());
        GridClosingLines(*lst_, GridLayout::Summary);
        Ui::MsgBox(QStringLiteral("没有符合条件的") + a.ItemWord + QStringLiteral("！"));
        return;
    }
    lst_->append(SummaryTotalsLine(totals.opening, totals.increase, totals.decrease, totalClosing));
    // The same sums as in the line above, kept as numbers for export and print instead of as grid
    // text.
    table_.setTotals({ReportCell::Text(QStringLiteral("合计：")), ReportCell::Number(totals.opening),
                      ReportCell::Number(totals.increase), ReportCell::Number(totals.decrease),
                      ReportCell::Number(totalClosing)});
    GridClosingLines(*lst_, GridLayout::Summary);
    cmd_.at(1)->setEnabled(true);
    cmdPrint_->setEnabled(true);
}

// Asks for the same permission as printTable, so the two ways of taking the table out stay under
// one right.
void HzLst::exportTable()
{
    if (!Ui::Granted(8))
        return;
    ExportGrid(*lst_, GridLayout::Summary, windowTitle(), heading(), table_);
}

void HzLst::printTable()
{
    if (Ui::Granted(8))
        PrintReport(this, heading(), table_);
}

// Uses period_ as recorded by the run, not the boxes, so the heading still describes the shown
// table after the user has changed a filter.
ReportHeading HzLst::heading() const
{
    return {App().LedgerName, windowTitle(), period_};
}

// Lines that stand for no item, such as separators, give an empty name and open nothing.
void HzLst::drillDown()
{
    const QString name = GridItemOfLine(*lst_, lst_->selectedLine(), *cmbItm_);
    if (name.isEmpty())
        return;
    DrillSummaryIntoJournal(name, {PeriodBoxes::Text(cmb_), PeriodBoxes::Text(cmb2_)});
}
