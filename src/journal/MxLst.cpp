/*
 * Lists a ledger's entries by period, item, direction, remark and operator, and starts the work on
 * them: export, print, chart, import, backfill, correction and deletion. The constructor builds
 * the controls and onLoad fills them and puts back the remembered filters, so QueryAll and drillTo
 * make sure the window is loaded before they touch the boxes. QueryAll turns the boxes into a
 * filter, runs the statements and streams the rows into one Entries object that the grid model,
 * entries_ and table_ work from. Copies and charts follow what was last listed (table_, period_,
 * listedFrom_, listedTo_), not the boxes, which may have changed since.
 */
#include "journal/MxLst.h"
#include "importer/ImportWindow.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/ProcessGuard.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "core/TypedRows.h"
#include "grid/FindBar.h"
#include "grid/GridCopy.h"
#include "grid/GridExport.h"
#include "grid/ReportPrint.h"
#include "journal/JournalEntries.h"
#include "journal/JournalLogic.h"
#include "journal/MxEd.h"
#include "journal/PeriodBoxes.h"
#include "journal/PeriodCalendar.h"
#include "journal/QuickPeriods.h"
#include "platform/Colours.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/ItemPopup.h"
#include "platform/MainPort.h"
#include "platform/RememberedFilters.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"

namespace {
const QString kRetry = QStringLiteral("连接服务器失败，请重试！");
const QChar CR(13);

QLabel *Label(QWidget *parent, const QString &name, const QString &text, int x, int y, int w)
{
    return MakeLabel(parent, name, text, QRect(x, y, w, 22));
}

QComboBox *Combo(QWidget *parent, const QString &name, int x, int y, int w, bool editable = false)
{
    return MakeCombo(parent, name, QRect(x, y, w, 24), editable);
}

// The period and the filters of a query as the heading of a copy shows them.
QString PeriodText(const Journal::Filter &f, const QString &itemWord)
{
    // The period is shown whatever the filters are; each further part appears when its filter
    // narrows the list. With the item word 货品, a text 笔 and itemMatch 1 the item part reads
    // "货品包含：笔", with itemMatch 0 "货品：笔".
    QStringList parts{QStringLiteral("时段：") + f.from + QStringLiteral(" → ") + f.to};
    const QString item = CleanTxt(f.itemText);
    // The first line of the item box, 全部 plus the item word, means no item filter. It is
    // recognised by its text, so it must be spelt here as onLoad spells it.
    if (!item.isEmpty() && item != QStringLiteral("全部") + itemWord)
        parts << itemWord + (f.itemMatch == 1 ? QStringLiteral("包含：") : QStringLiteral("：")) + item;
    // Direction 0 lists both and adds nothing to the heading.
    if (f.direction == 1)
        parts << QStringLiteral("增加");
    else if (f.direction == 2)
        parts << QStringLiteral("减少");
    if (!CleanTxt(f.remark).isEmpty())
        parts << QStringLiteral("备注：") + CleanTxt(f.remark);
    if (!f.operatorName.isEmpty())
        parts << QStringLiteral("操作员：") + f.operatorName;
    return parts.join(QStringLiteral("  "));
}

}  // namespace

MxLst::MxLst(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("MxLst"));
    setWindowTitle(QStringLiteral("流水明细账"));
    setFont(WindowFont());
    // No ledger data is needed up to here; the lists of items and operators come in onLoad.
    buildControls();
}

void MxLst::buildControls()
{
    setFixedSize(1000, 660);

    frm_ = new QFrame(this);
    frm_->setObjectName(QStringLiteral("Frm"));
    frm_->setFrameShape(QFrame::StyledPanel);
    frm_->setGeometry(8, 6, 984, 100);

    // Period row: start combos with their unit labels, an arrow, end combos.
    QLabel *label2 = Label(frm_, QStringLiteral("Label2"), QStringLiteral("时段："), 8, 8, 44);
    // The numbers the unit labels carry in their object names, in the order year, month, day,
    // hour, minute. Together with the arrow's 0 the two rows use 0 to 10 once each, so a new label
    // needs a number outside that range.
    const int startUnits[5] = {1, 3, 4, 7, 8};
    const int endUnits[5] = {6, 5, 2, 10, 9};
    const QString units[5] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                              QStringLiteral("时"), QStringLiteral("分")};
    // Running left edge. The year takes 68 + 20 and the other four boxes 50 + 20 each, so the
    // start row runs from 52 to 420; with the calendar and the arrow the end boxes begin at 494
    // and end at 862, which leaves room for the second calendar inside the 984 wide frame.
    int x = 52;
    for (int i = 0; i < 5; ++i) {
        const int w = i == 0 ? 68 : 50;
        from_ << Combo(frm_, ControlName(QStringLiteral("Cmb"), i), x, 7, w);
        Hints::Label(
            Label(frm_, ControlName(QStringLiteral("Label1"), startUnits[i]), units[i], x + w + 2, 8, 16),
            from_.last());
        x += w + 20;
    }
    // A calendar beside each row of boxes.
    (new PeriodCalendar(from_, QStringLiteral("CmdCal"), QStringLiteral("起始日期日历"), frm_))
        ->setGeometry(x + 2, 6, 40, 26);
    x += 44;
    Label(frm_, ControlName(QStringLiteral("Label1"), 0), QStringLiteral("→"), x + 4, 8, 20);
    x += 30;
    for (int i = 0; i < 5; ++i) {
        const int w = i == 0 ? 68 : 50;
        to_ << Combo(frm_, ControlName(QStringLiteral("Cmb2"), i), x, 7, w);
        Hints::Label(
            Label(frm_, ControlName(QStringLiteral("Label1"), endUnits[i]), units[i], x + w + 2, 8, 16),
            to_.last());
        x += w + 20;
    }
    (new PeriodCalendar(to_, QStringLiteral("CmdCal2"), QStringLiteral("截止日期日历"), frm_))
        ->setGeometry(x + 2, 6, 40, 26);
    Hints::Label(label2, from_.at(0));
    Hints::Moment(from_, QStringLiteral("开始"));
    Hints::Moment(to_, QStringLiteral("截止"));
    // The signal also fires when code changes a box, so a period set by the program passes through
    // ClampDay just as a choice by hand does.
    for (QComboBox *c : from_)
        connect(c, &QComboBox::currentIndexChanged, this, [this]() { PeriodBoxes::ClampDay(from_); });
    for (QComboBox *c : to_)
        connect(c, &QComboBox::currentIndexChanged, this, [this]() { PeriodBoxes::ClampDay(to_); });

    // Filter row.
    lab1_ = Label(frm_, QStringLiteral("Lab1"), QStringLiteral("货品："), 8, 42, 52);
    cmbGx1_ = Combo(frm_, QStringLiteral("CmbGX1"), 60, 41, 60);
    // Editable, because the "contains" comparison needs free text that is no line of the list.
    cmbItm_ = Combo(frm_, QStringLiteral("CmbItm"), 124, 41, 200, true);
    ItemPopup::Attach(cmbItm_);
    cmbSl_ = Combo(frm_, QStringLiteral("CmbSL"), 330, 41, 64);
    QLabel *lab2 = Label(frm_, QStringLiteral("Lab2"), QStringLiteral("备注："), 404, 42, 44);
    txtBz_ = new QLineEdit(frm_);
    txtBz_->setObjectName(QStringLiteral("TxtBZ"));
    txtBz_->setGeometry(448, 41, 150, 24);
    QLabel *label3 = Label(frm_, QStringLiteral("Label3"), QStringLiteral("操作员："), 608, 42, 58);
    cmbUsr_ = Combo(frm_, QStringLiteral("CmbUsr"), 666, 41, 120);
    QLabel *label4 = Label(frm_, QStringLiteral("Label4"), QStringLiteral("排序："), 796, 42, 44);
    cmbSort_ = Combo(frm_, QStringLiteral("CmbSort"), 840, 41, 80);
    Hints::Label(lab1_, cmbItm_);
    Hints::Label(lab2, txtBz_);
    Hints::Label(label3, cmbUsr_);
    Hints::Label(label4, cmbSort_);
    Hints::Name(cmbGx1_, QStringLiteral("比较方式"));
    Hints::Tip(cmbGx1_, QStringLiteral("等于：只列这一项；包含：列名称中含有所填文字的各项"));
    Hints::Name(cmbSl_, QStringLiteral("增减"));
    Hints::Tip(cmbSl_, QStringLiteral("只列增加、只列减少，或两者都列"));
    // The quick periods on a row of their own under the filters, after them in
    // the focus order.
    (new QuickPeriods(from_, to_, frm_))->setGeometry(52, 70, 212, 26);

    // Commands.
    const QString captions[7] = {QStringLiteral("统 计"),    QStringLiteral("导出Excel"),
                                 QStringLiteral("返 回"),    QStringLiteral("漏账补录"),
                                 QStringLiteral("修改账目"), QStringLiteral("删除错账"),
                                 QStringLiteral("批量删除")};
    // A button's place in cmd_ is also its case number in onCommand and its number in rowCommands
    // and the hints, so a new command goes at the end or all of these move. The positions given
    // here are replaced further down, where the whole row is laid out.
    for (int i = 0; i < 7; ++i) {
        QPushButton *b = MakeButton(this, ControlName(QStringLiteral("Cmd"), i), captions[i],
                                    QRect(8 + i * 108, 112, 100, 28));
        connect(b, &QPushButton::clicked, this, [this, i]() { onCommand(i); });
        cmd_ << b;
    }
    SetButtonColour(cmd_.at(0), QColor(0xC0, 0xFF, 0xC0));
    cmdPrint_ =
        MakeButton(this, QStringLiteral("CmdPrint"), QStringLiteral("打印"), QRect(8 + 7 * 108, 88, 100, 28));
    cmdPrint_->setShortcut(QKeySequence::Print);
    // Printing does not pass through onCommand and so asks for its right here; it is the same
    // right, 8, that the export needs.
    connect(cmdPrint_, &QPushButton::clicked, this, [this]() {
        if (Ui::Granted(8))
            printTable();
    });
    cmdChart_ = MakeButton(this, QStringLiteral("CmdChart"), QStringLiteral("余额走势图"),
                           QRect(8 + 8 * 108, 88, 100, 28));
    Hints::Tip(cmd_.at(0), QStringLiteral("按所填的时段和条件列出记录"), QStringLiteral("Enter"));
    Hints::Tip(cmd_.at(1), QStringLiteral("把列出的记录导出为表格文件"));
    Hints::Tip(cmd_.at(2), QStringLiteral("关闭本窗口"), QStringLiteral("Esc"));
    Hints::Tip(cmd_.at(3), QStringLiteral("补记一笔漏记的账，时间由您选定"));
    Hints::Tip(cmd_.at(4), QStringLiteral("修改选中的记录"), QStringLiteral("双击该行"));
    Hints::Tip(cmd_.at(5), QStringLiteral("删除选中的记录"), QStringLiteral("Delete"));
    Hints::Tip(cmd_.at(6), QStringLiteral("删除表格中列出的全部记录"));
    Hints::Tip(cmdPrint_, QStringLiteral("打印列出的记录"),
               QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText));
    Hints::Tip(cmdChart_, QStringLiteral("选中记录所属项目的走势图"));
    connect(cmdChart_, &QPushButton::clicked, this, [this]() { showChart(); });
    // Beside the export: what comes in from a spreadsheet.
    cmdImport_ = MakeButton(this, QStringLiteral("CmdImport"), QStringLiteral("导入账目"));
    // Import adds entries as a backfill does and asks for the same right, 10.
    connect(cmdImport_, &QPushButton::clicked, this, [this]() {
        if (Ui::Granted(10))
            importEntries();
    });
    {
        // Ten commands in the row the window's width holds, under the frame
        // with the quick periods.
        const QList<QPushButton *> row{cmd_.at(0), cmd_.at(1), cmdImport_, cmd_.at(2), cmd_.at(3),
                                       cmd_.at(4), cmd_.at(5), cmd_.at(6), cmdPrint_,  cmdChart_};
        // The step of 98 fits ten buttons: the last starts at 8 + 9 * 98 = 890 and ends at 982,
        // inside the width of 1000. An eleventh would need a narrower step.
        for (int i = 0; i < row.size(); ++i)
            row.at(i)->setGeometry(8 + i * 98, 112, 92, 28);
        // Focus follows the order of creation, and the import button was made after the others.
        // These two calls put it where it stands on screen, between export and return.
        setTabOrder(cmd_.at(1), cmdImport_);
        setTabOrder(cmdImport_, cmd_.at(2));
    }
    Hints::Tip(cmdImport_, QStringLiteral("从 CSV 文件、Excel 工作簿或复制的单元格导入账目"));
    addKeyCommands(cmd_.at(0), cmd_.at(2));
    addRefreshKey(cmd_.at(0));

    lst_ = new GridList(this);
    lst_->setObjectName(QStringLiteral("Lst"));
    lst_->setAccessibleName(QStringLiteral("记录列表"));
    lst_->setGeometry(8, 146, 984, 506);
    // Delete on the list is the delete button, with its right, its rule
    // for the selected line and its question.
    auto *del = new QShortcut(QKeySequence::Delete, lst_, nullptr, nullptr, Qt::WidgetShortcut);
    // WidgetShortcut ties the key to the focus of the list itself, so Delete pressed in the item
    // or remark box still edits the text there.
    del->setObjectName(QStringLiteral("DeleteKey"));
    connect(del, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the list and not to the button, so it has to look at the
        // button's state itself.
        if (cmd_.at(5)->isEnabled())
            onCommand(5);
    });
    // The window may be resized: the grid takes the room, the controls stay.
    GrowingGrid::Attach(this, lst_);
    // Lines without an id, such as the totals, are no entries, and activating them does nothing.
    connect(lst_, &GridList::lineActivated, this, [this](int row) {
        if (!lst_->id(row).isEmpty())
            onCommand(4);
    });

    // The search looks at column 2 of the entry lines. Other lines hand over an empty text, which
    // keeps words in the header or the totals from being found.
    FindBar::Attach(
        lst_, [this](int i) { return lst_->id(i).isEmpty() ? QString() : GridCellText(lst_->line(i), 2); });
    // The menu goes through onCommand like the buttons, so the rights are asked in the same place.
    // The chart needs no right, just a line that has an item.
    AttachGridCopy(
        lst_, {{QStringLiteral("修改账目"), QStringLiteral("Menu_Edit"),
                [this] { return cmd_.at(4)->isEnabled(); }, [this] { onCommand(4); }},
               {QStringLiteral("删除错账"), QStringLiteral("Menu_Delete"),
                [this] { return cmd_.at(5)->isEnabled(); }, [this] { onCommand(5); }},
               {QStringLiteral("余额走势图"), QStringLiteral("Menu_Chart"),
                [this] { return !itemOfLine(lst_->selectedLine()).isEmpty(); }, [this] { showChart(); }}});

    cmdWait_ = MakeButton(this, QStringLiteral("CmdWait"), QStringLiteral("正在读取数据，请稍候……"),
                          QRect(300, 340, 400, 40));
    // Without focus the banner cannot be pressed from the keyboard or take the focus from the list
    // while it shows.
    cmdWait_->setFocusPolicy(Qt::NoFocus);
    cmdWait_->hide();
}

void MxLst::onLoad()
{
    const AppState &app = App();
    MainPort *port = MainPort::current();
    // Without a main port the lists stay empty, and the window still opens with its fixed choices.
    const QStringList items = port ? port->itemNames() : QStringList();
    const QStringList operators = port ? port->operatorNames() : QStringList();

    lab1_->setText(Ui::ShownText(app.ItemWord + QStringLiteral("：")));
    cmbItm_->addItem(QStringLiteral("全部") + app.ItemWord);
    cmbItm_->addItem(QString());
    cmbItm_->addItems(items);
    cmbItm_->setCurrentIndex(0);
    cmbGx1_->addItems({QStringLiteral("等于"), QStringLiteral("包含")});
    cmbGx1_->setCurrentIndex(0);
    cmbSl_->addItems({QStringLiteral("增减"), QStringLiteral("增加"), QStringLiteral("减少")});
    cmbSl_->setCurrentIndex(0);
    cmbUsr_->addItem(QString());
    cmbUsr_->addItems(operators);
    cmbUsr_->setCurrentIndex(0);
    cmbSort_->addItems({app.ItemWord, QStringLiteral("时间"), QStringLiteral("数值")});
    cmbSort_->setCurrentIndex(0);

    // The boxes start from the date held in AppState and not from this computer's clock.
    const QDate base = ParseDate(app.ServerDate).date();
    PeriodBoxes::Fill(from_, to_, base, base.day());
    PeriodBoxes::ClampDay(from_);
    PeriodBoxes::ClampDay(to_);

    // Comes after the boxes are filled: it picks lines by number and by text, which needs the
    // lists in place, and its values have to win over the defaults set above.
    restoreFilters();

    // Set before the header is drawn, since layout() chooses the columns from it.
    balanceMode_ = true;
    table_.clear();
    GridHeader(*lst_, layout(), rowCommands());
    GridClosingLines(*lst_, layout());
    lst_->setRememberedLine(-1);
}

namespace {
const QString kWindow = QStringLiteral("MxLst");
// These are the keys restoreFilters asks for, so a filter added to rememberFilters needs its key
// here too.
const QStringList kKeys{QStringLiteral("From"),     QStringLiteral("To"),        QStringLiteral("ItemMatch"),
                        QStringLiteral("Item"),     QStringLiteral("Direction"), QStringLiteral("Remark"),
                        QStringLiteral("Operator"), QStringLiteral("Order"),     QStringLiteral("Day")};
}  // namespace

void MxLst::restoreFilters()
{
    RememberedFilters r(kWindow, App().LedgerId);
    r.read(kKeys);
    // Nothing remembered for this ledger: the defaults from onLoad stay.
    if (!r.found())
        return;
    PeriodBoxes::RestoreRemembered(r, from_, to_);
    cmbGx1_->setCurrentIndex(r.index(QStringLiteral("ItemMatch"), cmbGx1_->count(), 0));
    if (const QString item = r.text(QStringLiteral("Item")); !item.isEmpty())
        cmbItm_->setCurrentText(item);
    cmbSl_->setCurrentIndex(r.index(QStringLiteral("Direction"), cmbSl_->count(), 0));
    txtBz_->setText(r.text(QStringLiteral("Remark")));
    // An operator no longer in the list: all operators.
    const QString name = r.text(QStringLiteral("Operator"));
    // findText gives -1 for a missing name and 0 is the blank line, so just a result above 0 is a
    // real operator.
    const int at = name.isEmpty() ? 0 : cmbUsr_->findText(name);
    cmbUsr_->setCurrentIndex(at > 0 ? at : 0);
    cmbSort_->setCurrentIndex(r.index(QStringLiteral("Order"), cmbSort_->count(), 0));
}

void MxLst::rememberFilters()
{
    // Item and operator are kept by text, because their places shift as names come and go. The
    // comparison, direction and order boxes have fixed lines and are kept by number, so changing
    // the order of those lines changes what a remembered number means.
    RememberedFilters r(kWindow, App().LedgerId);
    r.set(QStringLiteral("From"), PeriodBoxes::Text(from_));
    r.set(QStringLiteral("To"), PeriodBoxes::Text(to_));
    r.set(QStringLiteral("ItemMatch"), cmbGx1_->currentIndex());
    r.set(QStringLiteral("Item"), cmbItm_->currentText());
    r.set(QStringLiteral("Direction"), cmbSl_->currentIndex());
    r.set(QStringLiteral("Remark"), txtBz_->text());
    r.set(QStringLiteral("Operator"), cmbUsr_->currentIndex() > 0 ? cmbUsr_->currentText() : QString());
    r.set(QStringLiteral("Order"), cmbSort_->currentIndex());
    // The day the period was seen: a running period (this month to today)
    // runs on to the day of the next opening.
    r.set(QStringLiteral("Day"), App().ServerDate);
    r.write();
}

void MxLst::onUnload()
{
    // A window that never loaded has empty boxes, and writing them would replace the filters
    // remembered earlier. After drillTo the boxes hold another window's choice and are not kept
    // either.
    if (remembering_ && isLoaded())
        rememberFilters();
}

Period MxLst::defaultPeriod() const
{
    return Journal::QuickPeriodOf(Journal::QuickPeriod::ThisMonth, ParseDate(App().ServerDate).date());
}

void MxLst::drillTo(const QString &item, const Period &p)
{
    // Loading comes first because onLoad restores the remembered filters and would otherwise
    // overwrite the ones set below. This method sets the boxes and lists nothing; the entries
    // appear with the next QueryAll.
    ensureLoaded();
    remembering_ = false;
    cmbGx1_->setCurrentIndex(0);
    cmbItm_->setCurrentText(item);
    cmbSl_->setCurrentIndex(0);
    txtBz_->clear();
    cmbUsr_->setCurrentIndex(0);
    setPeriod(p);
}

QList<QWidget *> MxLst::rowCommands() const
{
    // The commands that need listed entries. Query, return, backfill and import are left out
    // because they work on an empty list as well.
    return {cmd_.at(1), cmd_.at(4), cmd_.at(5), cmd_.at(6), cmdPrint_, cmdChart_};
}

void MxLst::showBanner(const QString &caption)
{
    cmdWait_->setText(Ui::ShownCaption(caption));
    cmdWait_->show();
    cmdWait_->raise();
}

void MxLst::hideBanner()
{
    cmdWait_->hide();
}

Period MxLst::period() const
{
    return {PeriodBoxes::Text(from_), PeriodBoxes::Text(to_)};
}

void MxLst::setPeriod(const Period &p)
{
    PeriodBoxes::Select(from_, p.from);
    PeriodBoxes::Select(to_, p.to);
}

QStringList MxLst::years() const
{
    QStringList out;
    for (int i = 0; i < from_.at(0)->count(); ++i)
        out.append(from_.at(0)->itemText(i));
    return out;
}

// Reads in order: the opening sums when balances are shown, then the rows, then the totals line.
// The old state is copied before anything changes, and a failed statement puts it back through
// fail; a query that finds nothing is no failure and leaves an empty list.
void MxLst::QueryAll()
{
    ensureLoaded();
    const AppState &app = App();

    Journal::Filter f;
    f.from = PeriodBoxes::Text(from_);
    f.to = PeriodBoxes::Text(to_);
    f.itemText = cmbItm_->currentText();
    f.itemMatch = cmbGx1_->currentIndex();
    f.direction = cmbSl_->currentIndex();
    f.remark = txtBz_->text();
    f.operatorName = cmbUsr_->currentIndex() > 0 ? cmbUsr_->currentText() : QString();
    f.order = cmbSort_->currentIndex();
    const Journal::Query q = Journal::BuildQuery(f, app.LedgerId, app.ItemWord, Journal::BackendForms());
    // A failed query puts back what the window showed before it.
    const GridSnapshot before(*lst_, rowCommands());
    // Taken before the header is redrawn and the members are reset below; a member added to the
    // query's state needs a copy here and a line in fail.
    const bool balanceBefore = balanceMode_;
    const JournalTable tableBefore = table_;
    const QString periodBefore = period_;
    const QString fromBefore = listedFrom_, toBefore = listedTo_;
    balanceMode_ = q.balanceMode;
    table_.clear();
    period_ = PeriodText(f, app.ItemWord);
    // The chart uses these, so it covers the period of the listed rows even when the boxes have
    // been changed since.
    listedFrom_ = f.from;
    listedTo_ = f.to;

    showBanner(QStringLiteral("正在读取数据，请稍候……"));
    // Lets the banner paint before the statements keep this thread busy.
    Ui::DoEvents();
    // Has to follow the new balanceMode_, from which layout() takes the columns.
    GridHeader(*lst_, layout(), rowCommands());
    cmd_.at(0)->setEnabled(false);
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);

    // Undoes the banner, the busy state and the lock. Each way out from here on has to pass
    // through it, or the window stays locked.
    auto finish = [this]() {
        hideBanner();
        Ui::SetBusy(false);
        Ui::SetEnabled(this, true);
        cmd_.at(0)->setEnabled(true);
    };
    // The shared pointer keeps the former entries alive while entries_ already points to the new
    // ones.
    const std::shared_ptr<const Journal::Entries> entriesBefore = entries_;
    // Puts the members and the grid back first, then unlocks, and speaks last, so the message
    // appears over a window that is whole and usable again.
    auto fail = [&]() {
        balanceMode_ = balanceBefore;
        table_ = tableBefore;
        period_ = periodBefore;
        entries_ = entriesBefore;
        listedFrom_ = fromBefore;
        listedTo_ = toBefore;
        before.restore();
        finish();
        Ui::TellDbFailure(kRetry);
    };

    // Each item's opening sum is needed before its first line, so the grouped
    // opening statement runs first; the rows then stream in after it.
    // Running balances from a failed opening read would start at 0 and be
    // wrong: such a query fails as a whole.
    statements_ = 0;
    const Dialect &dialect = CurrentDialect();
    // The sums are given the database's own rules on letter case and character width, so that an
    // item spelt differently in its rows can still meet the sum it was grouped under.
    Journal::OpeningSums sums(dialect.caseInsensitiveText, dialect.widthInsensitiveText());
    if (balanceMode_) {
        // Counted before the run, so a statement that fails counts too. A complete query makes two
        // in balance mode and one without.
        ++statements_;
        const DbResult opening = RunQuery(q.opening.sql, q.opening.params);
        if (!opening.ok()) {
            fail();
            return;
        }
        sums.load(opening.rows);
    }
    auto openings = [&]() -> const Journal::OpeningSums & { return sums; };

    // One object serves everything: the reader fills its rows, the grid model draws from it and
    // entries_ holds it for others as const.
    auto entries = std::make_shared<Journal::Entries>(balanceMode_);
    entries_ = entries;
    GridLineModel &model = *lst_->lineModel();
    model.setRecords(entries);
    const QString separator = GridRuleLine(layout(), GridRuleKind::Separator);
    int shown = 0;
    // The banner and the list follow the rows at a steady pace: a repaint per
    // row would cost more than reading the row.
    Ui::EventPacer pacer;
    // The caption arrives as a function and its text is built when the pacer says a repaint is
    // due, not for each block of rows.
    Journal::Caption caption;
    auto progress = [&caption](const Journal::Caption &c) { caption = c; };
    // The list lays out all its lines again after each addition, so lines
    // are added when three times as many have arrived as it holds (and at
    // the end): the first rows at once, a million in some ten steps.
    auto chunk = [&](const TypedRows &, bool done) {
        // Turns the rows that have arrived into entries, working out running balances from the
        // sums loaded above. It runs on each call, even when the list itself is not extended yet.
        entries->take(openings, progress);
        const int arrived = entries->count() - shown;
        // With 100 lines shown the next addition waits for 300 more and makes 400, the one after
        // it waits for 1200 and makes 1600. The last call passes done and brings in whatever is
        // left.
        if (arrived > 0 && (done || shown == 0 || arrived >= 3 * shown)) {
            // The separator goes in once, ahead of the first entries.
            if (shown == 0)
                lst_->append(separator);
            model.appendRecords(shown, arrived, separator);
            shown = entries->count();
        }
        if (!done && pacer.due()) {
            if (caption)
                cmdWait_->setText(Ui::ShownCaption(caption()));
            pacer.pause();
        }
    };
    ++statements_;
    // Calls chunk while the rows come in and returns at the end, so the lines below see the
    // complete result.
    const DbResult read =
        ReadTypedRows(q.rows.sql, q.rows.params, Journal::EntryKinds(), entries->rows, chunk);
    if (!read.ok()) {
        // Rows that arrived before the failure go with the rest.
        fail();
        return;
    }
    if (entries->rows.count() <= 0) {
        // An empty result leaves entries_ null, as entries() promises, and the row commands are
        // not switched on.
        entries_.reset();
        GridClosingLines(*lst_, layout());
        finish();
        Ui::MsgBox(QStringLiteral("没有符合条件的数据！"));
        return;
    }
    // Rows that began with an entry without an id list nothing but the totals.
    if (shown == 0)
        lst_->append(separator);
    // Loaded once the last row is in, so exports and prints never work from half a list.
    table_.load(entries, app.ItemWord, app.QtyWord);
    lst_->append(entries->totalsLine());
    GridClosingLines(*lst_, layout());

    // Also undoes the switching off of the delete button in deleteSelected, which queries again
    // after a deletion.
    for (QWidget *w : rowCommands())
        w->setEnabled(true);
    finish();
}

QString MxLst::selectedEntryId(const QString &refusal)
{
    const int i = lst_->selectedLine();
    const QString id = i < 2 ? QString() : lst_->id(i);
    if (id.isEmpty())
        Ui::MsgBox(refusal);
    return id;
}

void MxLst::onCommand(int index)
{
    // Buttons, the Delete key, double click and the menu of the list meet here, so one check of
    // the right covers them all. The numbers are the places in cmd_.
    switch (index) {
        case 0:
            QueryAll();
            break;
        case 1:
            if (Ui::Granted(8))
                exportCsv();
            break;
        case 2:
            close();
            break;
        case 3:
            if (Ui::Granted(10))
                backfill();
            break;
        case 4:
            if (Ui::Granted(11))
                correct();
            break;
        case 5:
            if (Ui::Granted(12))
                deleteSelected();
            break;
        case 6:
            if (Ui::Granted(13))
                deleteListed();
            break;
        default:
            break;
    }
}

void MxLst::exportCsv()
{
    ExportGrid(*lst_, layout(), windowTitle(), heading(), table_);
}

void MxLst::importEntries()
{
    ImportWindow &w = form<ImportWindow>();
    w.showModal();
    // Read before the closed window is discarded.
    const qint64 stored = w.stored();
    // Runs with the filters as they stand, so imported entries outside them are stored but not
    // listed.
    if (stored > 0)
        QueryAll();
}

void MxLst::printTable()
{
    PrintReport(this, heading(), table_);
}

QString MxLst::itemOfLine(int line) const
{
    // List lines and entries are numbered differently because of the header and the separators, so
    // the model translates the line first. This holds as long as table_ and the list come from the
    // same query, which is why QueryAll and deleteListed change them together.
    return table_.item(lst_->lineModel()->record(line));
}

void MxLst::showChart()
{
    const QString item = itemOfLine(lst_->selectedLine());
    if (item.isEmpty())
        Ui::MsgBox(QStringLiteral("请首先选择您要查看走势的记录行！"));
    else
        ShowBalanceChart(this, item, listedFrom_, listedTo_);
}

ReportHeading MxLst::heading() const
{
    return {App().LedgerName, windowTitle(), period_};
}

void MxLst::backfill()
{
    cmd_.at(3)->setEnabled(false);
    // The reply is how the editor reports back: cleared first, it holds an item afterwards if
    // there is something new to show. An old reply left here would start a needless query.
    App().DialogReply.clear();
    Journal::ShowEditor(1, QStringLiteral("漏账补录"));
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);
    const QString item = App().DialogReply;
    if (!item.isEmpty()) {
        // Narrows the list to the item just recorded. The period, the direction and the order stay
        // as the user set them.
        cmbGx1_->setCurrentIndex(0);
        cmbItm_->setCurrentText(item);
        txtBz_->clear();
        cmbUsr_->setCurrentIndex(0);
        QueryAll();
    }
    // QueryAll has already unlocked the window when it ran; these calls matter when the reply was
    // empty.
    Ui::SetEnabled(this, true);
    Ui::SetBusy(false);
    cmd_.at(3)->setEnabled(true);
}

void MxLst::correct()
{
    // The id is just a test that an entry is selected. The editor is given the mode and a title,
    // no id.
    if (selectedEntryId(QStringLiteral("请首先选择您要修改的记录行！")).isEmpty())
        return;
    cmd_.at(4)->setEnabled(false);
    Journal::ShowEditor(2, QStringLiteral("修改账目"));
    RestoreListSelection(*lst_);
}

void MxLst::deleteSelected()
{
    // The id is fetched before the question, so the answer applies to the line that was selected
    // when the command was given.
    const QString id = selectedEntryId(QStringLiteral("请首先选择您要删除的记录行！"));
    if (id.isEmpty())
        return;
    if (Ui::MsgBox(QStringLiteral("真的要删除这条记录吗？"), Ui::Buttons::YesNo, Ui::Icon::Question,
                   QString(), true) != Ui::Answer::Yes)
        return;
    cmd_.at(5)->setEnabled(false);
    const AppState &app = App();
    if (!EntryStore::remove(app.LedgerId, {id}, app.OperatorName).stored()) {
        Ui::TellDbFailure(kRetry);
        return;
    }
    Ui::DoEvents();
    // The list is built anew, which loses the selection; it is put back afterwards.
    QueryAll();
    RestoreListSelection(*lst_);
}

void MxLst::deleteListed()
{
    // Deletes what is listed, after three steps: there must be entries, the user must confirm with
    // the password or, where none is stored, with OK, and then one call removes them.
    if (!lst_->hasIds()) {
        Ui::MsgBox(QStringLiteral("请先使用【统计】功能列出历史记录，才能进行删除操作！"));
        return;
    }
    const AppState &app = App();
    const QString warning = QStringLiteral("    数据删除后将不可恢复！") + CR + CR +
                            QStringLiteral("    您真的要删除表格中的所有历史记录吗？") + CR + CR +
                            QStringLiteral("    如果想放弃删除，请点击【取消】按钮；");
    const QString stored = RunQuery(Sql::OperatorPassword, {app.LedgerId, app.OperatorName}).value();
    if (!stored.isEmpty()) {
        QString typed = Ui::InputPrompt(
            QStringLiteral("警告"),
            warning + CR + CR +
                QStringLiteral(
                    "    如果确实要删除表格中所有数据，请输入您的操作员密码，再点击【确定】按钮。"),
            QString(), true);
        // An empty input counts as giving up and ends without a message.
        if (typed.isEmpty())
            return;
        const bool right = VerifyPassword(stored, typed);
        // Wiped straight after the check, before either outcome is acted on, so the typed text
        // does not stay in memory while a message waits.
        WipeString(typed);
        if (!right) {
            Ui::MsgBox(QStringLiteral("密码输入错误，删除操作取消！"));
            return;
        }
    } else {
        if (Ui::MsgBox(
                warning + CR + CR + QStringLiteral("    如果确认要继续进行删除操作，请点击【确定】按钮。"),
                Ui::Buttons::OkCancel, Ui::Icon::Exclamation, QStringLiteral("警告"), true) != Ui::Answer::Ok)
            return;
        // An empty first answer may have been a failed read.
        if (!RunQuery(Sql::OperatorPassword, {app.LedgerId, app.OperatorName}).value().isEmpty()) {
            Ui::MsgBox(QStringLiteral("网络异常，删除操作强制取消！"));
            return;
        }
    }

    cmd_.at(6)->setEnabled(false);
    showBanner(QStringLiteral("正在删除数据，请稍候……"));
    Ui::DoEvents();
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);
    // One call marks every listed entry or none, whatever their number, and
    // the list shows the outcome once: emptied, or as it was.
    const EntryStore::Outcome removed = EntryStore::remove(app.LedgerId, lst_->ids(), app.OperatorName);
    Ui::SetEnabled(this, true);
    Ui::SetBusy(false);
    hideBanner();
    if (!removed.stored()) {
        // The entries are still listed, so the command is offered again for another try.
        cmd_.at(6)->setEnabled(true);
        Ui::TellDbFailure(kRetry, QString());
        return;
    }
    Ui::DoEvents(4);
    // Table, entries and grid are emptied together; otherwise an export, a print or a chart could
    // still use the deleted rows.
    table_.clear();
    entries_.reset();
    GridHeader(*lst_, layout(), rowCommands());
    GridClosingLines(*lst_, layout());
    Ui::DoEvents(4);
    // Entries another user had already deleted do not make the call fail; their number is added to
    // the message.
    if (removed.gone > 0)
        Ui::MsgBox(QStringLiteral("批量删除完成！") + CR + CR + QStringLiteral("其中有 ") +
                   QString::number(removed.gone) + QStringLiteral(" 条记录已被其他用户删除。"));
    else
        Ui::MsgBox(QStringLiteral("批量删除完成！"));
}
