/*
 * Leads the user from a file or the clipboard to stored entries. A source is read into table_,
 * showTable presets the header box and the column boxes from a guess, and replan derives plan_ and
 * everything shown from the table and the controls. Any change of a control runs replan again, so
 * plan_ is never edited by hand. Trying and importing both pass through checkPlan first; the
 * import then hands the rows to EntryStore and keeps the window responsive through its progress
 * callback, with running_ holding off a close and cancelRequested_ carrying the cancel.
 */
#include "importer/ImportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "core/EntryRules.h"
#include "core/EntryStore.h"
#include "core/TextUtil.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/Ui.h"

namespace {

const QString kTitle = QStringLiteral("导入账目");

// "第 3 列：数量" – the column's heading, or its first cell, beside its number.
QString ColumnCaption(const ImportTable &t, int column, bool header)
{
    // Stays empty when the first row is too short to reach this column; the caption is then the
    // number alone.
    QString sample;
    if (!t.rows.isEmpty() && column < t.rows.first().size())
        sample = t.rows.first().at(column).simplified();
    if (sample.size() > 16)
        sample = sample.left(16) + QStringLiteral("…");
    QString c = QStringLiteral("第 %1 列").arg(column + 1);
    if (!sample.isEmpty())
        c += (header ? QStringLiteral("：") : QStringLiteral("（如 ")) + VisibleText(sample) +
             (header ? QString() : QStringLiteral("）"));
    return c;
}

// Looks at all rows, so a column that just a later row has can still be chosen. 0 for an empty
// table.
int Widest(const ImportTable &t)
{
    int w = 0;
    for (const QStringList &r : t.rows)
        w = qMax(w, int(r.size()));
    return w;
}

// The item has no owner until setItem hands it to the table widget.
QTableWidgetItem *Cell(const QString &text, bool number = false)
{
    auto *i = new QTableWidgetItem(VisibleText(text));
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

}  // namespace

// Builds the controls alone; texts that depend on the open ledger are set in onLoad.
ImportWindow::ImportWindow(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(kTitle);
    buildControls();
}

void ImportWindow::buildControls()
{
    auto *v = new QVBoxLayout(this);

    auto *source = new QHBoxLayout;
    cmdFile_ = MakeButton(this, QStringLiteral("CmdFile"), QStringLiteral("选择文件…"));
    cmdPaste_ = MakeButton(this, QStringLiteral("CmdPaste"), QStringLiteral("粘贴单元格"));
    labSource_ = MakeLabel(this, QStringLiteral("LabSource"),
                           QStringLiteral("请选择 CSV 或 Excel（.xlsx）文件，"
                                          "或从电子表格复制单元格后粘贴。"));
    labSource_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    source->addWidget(cmdFile_);
    source->addWidget(cmdPaste_);
    source->addWidget(labSource_, 1);
    v->addLayout(source);

    auto *columns = new QGridLayout;
    // Makes one column box with its label. The object names come from name, and onLoad finds
    // "LabItem" by it.
    const auto box = [&](const char *name, const QString &caption, int at) {
        QLabel *l = MakeLabel(this, QStringLiteral("Lab") + QLatin1String(name), caption);
        QComboBox *c = MakeCombo(this, QStringLiteral("Cmb") + QLatin1String(name));
        c->setMinimumWidth(150);
        l->setBuddy(c);
        columns->addWidget(l, 0, at);
        columns->addWidget(c, 1, at);
        // Code that fills or presets the boxes blocks this signal, so that it replans once at the
        // end and not for each box.
        connect(c, &QComboBox::currentIndexChanged, this, [this] { replan(); });
        return c;
    };
    cmbTime_ = box("Time", QStringLiteral("时间列"), 0);
    cmbItem_ = box("Item", QStringLiteral("物品列"), 1);
    cmbQty_ = box("Qty", QStringLiteral("数量列（或增加列）"), 2);
    cmbDec_ = box("Dec", QStringLiteral("减少列"), 3);
    cmbRemark_ = box("Remark", QStringLiteral("备注列"), 4);
    v->addLayout(columns);

    auto *options = new QHBoxLayout;
    chkHeader_ = new QCheckBox(QStringLiteral("第一行是标题"), this);
    chkHeader_->setObjectName(QStringLiteral("ChkHeader"));
    // The captions show the first row as a heading or as a sample, so they are built anew before
    // the plan.
    connect(chkHeader_, &QCheckBox::toggled, this, [this] {
        fillColumnBoxes();
        replan();
    });
    QLabel *labTime =
        MakeLabel(this, QStringLiteral("LabFixedTime"), QStringLiteral("没有时间列时，账目的时间："));
    txtTime_ = new QLineEdit(this);
    txtTime_->setObjectName(QStringLiteral("TxtTime"));
    txtTime_->setMaxLength(30);
    labTime->setBuddy(txtTime_);
    // Runs when the field is left or Enter is pressed, not at each key, as a plan goes through the
    // whole table.
    connect(txtTime_, &QLineEdit::editingFinished, this, [this] { replan(); });
    options->addWidget(chkHeader_);
    options->addSpacing(24);
    options->addWidget(labTime);
    options->addWidget(txtTime_);
    options->addStretch();
    v->addLayout(options);

    v->addWidget(MakeLabel(this, QStringLiteral("LabPreview"),
                           QStringLiteral("将保存为（前 %1 行）：").arg(PreviewLines)));
    lstPreview_ = new QTableWidget(this);
    lstPreview_->setObjectName(QStringLiteral("LstPreview"));
    lstPreview_->setColumnCount(5);
    lstPreview_->verticalHeader()->hide();
    lstPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPreview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPreview_->horizontalHeader()->setStretchLastSection(true);
    lstPreview_->setMinimumSize(760, 220);
    v->addWidget(lstPreview_, 2);

    v->addWidget(MakeLabel(this, QStringLiteral("LabRefused"), QStringLiteral("不能导入的行：")));
    lstRefused_ = new QListWidget(this);
    lstRefused_->setObjectName(QStringLiteral("LstRefused"));
    lstRefused_->setMinimumHeight(110);
    v->addWidget(lstRefused_, 1);

    labSummary_ = MakeLabel(this, QStringLiteral("LabSummary"), QString());
    v->addWidget(labSummary_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("BarImport"));
    bar_->hide();
    v->addWidget(bar_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdTry_ = MakeButton(this, QStringLiteral("CmdTry"), QStringLiteral("试导入"));
    cmdImport_ = MakeButton(this, QStringLiteral("CmdImport"), QStringLiteral("导 入"));
    cmdCancel_ = MakeButton(this, QStringLiteral("CmdCancel"), QStringLiteral("取 消"));
    cmdClose_ = MakeButton(this, QStringLiteral("CmdClose"), QStringLiteral("关 闭"));
    cmdImport_->setStyleSheet(QStringLiteral("background-color: #C0FFC0; color: #000000;"));
    // The cancel is read between the chunks of a running import: its click
    // passes while the rest of the program holds input back.
    cmdCancel_->setProperty("takesInputInCall", true);
    cmdCancel_->hide();
    for (QPushButton *b : {cmdTry_, cmdImport_, cmdCancel_, cmdClose_})
        buttons->addWidget(b);
    cmdFile_->setToolTip(QStringLiteral("读取 CSV 文件或 Excel 工作簿（.xlsx）"));
    cmdPaste_->setToolTip(QStringLiteral("读取从电子表格复制的单元格"));
    cmdTry_->setToolTip(QStringLiteral("只检查，不保存任何账目"));
    cmdImport_->setToolTip(QStringLiteral("保存所有可导入的行：全部保存或一笔也不保存"));
    cmdCancel_->setToolTip(QStringLiteral("停止导入，一笔也不保存"));
    cmdClose_->setToolTip(QStringLiteral("关闭窗口（Esc）"));
    lstPreview_->setAccessibleName(QStringLiteral("将保存的账目"));
    lstRefused_->setAccessibleName(QStringLiteral("不能导入的行"));
    bar_->setAccessibleName(QStringLiteral("导入进度"));
    labSource_->setAccessibleName(QStringLiteral("来源"));
    v->addLayout(buttons);

    connect(cmdFile_, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(cmdPaste_, &QPushButton::clicked, this, [this] { pasteCells(); });
    connect(cmdTry_, &QPushButton::clicked, this, [this] { tryImport(); });
    connect(cmdImport_, &QPushButton::clicked, this, [this] { runImport(); });
    // Does no more than set the flag; runImport's callback passes it on.
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });
    addKeyCommands(nullptr, cmdClose_);
}

void ImportWindow::onLoad()
{
    const AppState &a = App();
    // Found by the object name made in buildControls. If the name changes there, findChild returns
    // null and this call fails.
    findChild<QLabel *>(QStringLiteral("LabItem"))->setText(Ui::ShownText(a.ItemWord + QStringLiteral("列")));
    txtTime_->setText(ServerNow() + QStringLiteral(" 00:00"));
    lstPreview_->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("时间"), a.ItemWord,
                                            a.QtyWord + QStringLiteral("增减"), QStringLiteral("备注")});
    fillColumnBoxes();
    replan();
}

// running_ is needed because runImport handles events during the import, and a request to close
// can arrive among them.
bool ImportWindow::onQueryClose()
{
    // The window closes when the import has ended, not in the middle.
    return !running_;
}

void ImportWindow::chooseFile()
{
    const QString path = Ui::OpenFileDialog(
        kTitle, QDir::homePath(),
        QStringLiteral(
            "表格文件 (*.csv *.txt *.xlsx);;CSV 文件 (*.csv *.txt);;Excel 工作簿 (*.xlsx);;所有文件 (*)"));
    // An empty path means no file was picked; the table already shown stays.
    if (!path.isEmpty())
        loadFile(path);
}

void ImportWindow::pasteCells()
{
    const QString text = Desktop::ClipboardText();
    if (text.trimmed().isEmpty()) {
        Ui::MsgBox(QStringLiteral("剪贴板中没有单元格。请在电子表格中选中并复制后再粘贴。"), Ui::Buttons::Ok,
                   Ui::Icon::Information, kTitle);
        return;
    }
    // The text goes on untrimmed: tabs at its start are empty first cells, and without them the
    // first row would shift to the left.
    loadPasted(text);
}

// A refused file leaves the earlier table, plan and source text as they were, since the method
// returns before showTable.
void ImportWindow::loadFile(const QString &path)
{
    Ui::SetBusy(true);
    const ImportTable t = ReadImportFile(path);
    Ui::SetBusy(false);
    if (!t.refusal.isEmpty()) {
        Ui::MsgBox(t.refusal, Ui::Buttons::Ok, Ui::Icon::Exclamation, kTitle);
        return;
    }
    // The bare file name is enough for the default remark, "导入" and the name; the label below
    // shows the full path.
    showTable(t, QFileInfo(path).fileName());
    labSource_->setText(
        Ui::ShownText(QStringLiteral("%1（%2，%3 行）").arg(path, t.format).arg(t.rows.size())));
}

void ImportWindow::loadPasted(const QString &text)
{
    const ImportTable t = ReadPasted(text);
    if (!t.refusal.isEmpty()) {
        Ui::MsgBox(t.refusal, Ui::Buttons::Ok, Ui::Icon::Exclamation, kTitle);
        return;
    }
    // This name goes into the default remark, which becomes 导入剪贴板 when no remark column is chosen.
    showTable(t, QStringLiteral("剪贴板"));
    labSource_->setText(Ui::ShownText(QStringLiteral("%1（%2 行）").arg(t.format).arg(t.rows.size())));
}

// The order matters: the captions need the new table and the header box, and a choice needs the
// filled list. An empty table clears the window, as its guess has no columns and its plan no rows.
void ImportWindow::showTable(const ImportTable &table, const QString &sourceName)
{
    // replan does nothing before the form is loaded, so loading comes first.
    ensureLoaded();
    table_ = table;
    sourceName_ = sourceName;
    const ImportColumns guess = GuessColumns(table_, App().ItemWord, App().QtyWord);
    {
        // Unblocked, the toggle would refill the boxes and replan while they still hold the
        // choices made for the previous table.
        const QSignalBlocker b(chkHeader_);
        chkHeader_->setChecked(guess.header);
    }
    fillColumnBoxes();
    const auto choose = [](QComboBox *c, int column) {
        const QSignalBlocker b(c);
        // Entry 0 is "（无）", so column 0 is entry 1 and -1 for no column becomes entry 0.
        c->setCurrentIndex(column + 1);
    };
    choose(cmbTime_, guess.time);
    choose(cmbItem_, guess.item);
    choose(cmbQty_, guess.quantity);
    choose(cmbDec_, guess.decrease);
    choose(cmbRemark_, guess.remark);
    replan();
}

// Keeps each box's choice by position, which is what a change of the header box needs. After a
// change of table the kept choices are provisional, and showTable sets the guessed ones over them.
void ImportWindow::fillColumnBoxes()
{
    const int widest = Widest(table_);
    for (QComboBox *c : {cmbTime_, cmbItem_, cmbQty_, cmbDec_, cmbRemark_}) {
        // Clearing and adding move the current index; without the blocker each box would start a
        // plan from half-filled lists.
        const QSignalBlocker b(c);
        const int was = c->currentIndex();
        c->clear();
        c->addItem(QStringLiteral("（无）"));
        for (int i = 0; i < widest; ++i)
            c->addItem(ColumnCaption(table_, i, chkHeader_->isChecked()));
        // An index the new list lacks falls back to "（无）": entry 5 is gone when the table has
        // three columns and the list four entries. A box filled for the first time reports -1 and
        // lands there too.
        c->setCurrentIndex(was >= 0 && was < c->count() ? was : 0);
    }
}

// The reverse of the choice in showTable: entry 0 gives -1, entry 3 gives column 2.
ImportColumns ImportWindow::chosenColumns() const
{
    ImportColumns c;
    c.header = chkHeader_->isChecked();
    c.time = cmbTime_->currentIndex() - 1;
    c.item = cmbItem_->currentIndex() - 1;
    c.quantity = cmbQty_->currentIndex() - 1;
    c.decrease = cmbDec_->currentIndex() - 1;
    c.remark = cmbRemark_->currentIndex() - 1;
    return c;
}

// Rebuilds the plan from nothing and redraws the preview, the refusals, the summary and the two
// buttons from it, so they cannot disagree.
void ImportWindow::replan()
{
    if (!isLoaded())
        return;
    const AppState &a = App();
    ImportSettings s;
    s.ledger = a.LedgerId;
    s.user = a.OperatorName;
    s.itemWord = a.ItemWord;
    // Becomes "" when the text is no valid time. Rows are still accepted then; the preview and the
    // summary point it out, and checkPlan stops the import.
    s.fixedTime = ImportTime(txtTime_->text());
    s.fileName = sourceName_;
    plan_ = PlanImport(table_, chosenColumns(), s);

    // Just the preview is cut to PreviewLines; plan_ keeps all accepted rows, and those are what
    // gets imported.
    lstPreview_->setRowCount(int(qMin<qsizetype>(plan_.rows.size(), PreviewLines)));
    for (int i = 0; i < lstPreview_->rowCount(); ++i) {
        const EntryRow &r = plan_.rows.at(i);
        // rowLines runs parallel to rows, so the user sees the line in the source and not the
        // position in the plan.
        lstPreview_->setItem(i, 0, Cell(QString::number(plan_.rowLines.at(i)), true));
        lstPreview_->setItem(i, 1, Cell(r.tm.isEmpty() ? QStringLiteral("（时间不对）") : r.tm));
        lstPreview_->setItem(i, 2, Cell(r.item));
        lstPreview_->setItem(i, 3, Cell(EntryRules::SignedNumStr(r.amount), true));
        lstPreview_->setItem(i, 4, Cell(r.remark));
    }
    lstPreview_->resizeColumnsToContents();

    lstRefused_->clear();
    QStringList refused;
    refused.reserve(plan_.refused.size());
    // The reason is put in last, so a "%1" that came from a cell is not taken for a place to fill.
    for (const ImportRefusal &r : plan_.refused)
        refused << VisibleText(QStringLiteral("第 %1 行：%2").arg(r.line).arg(r.reason));
    lstRefused_->addItems(refused);

    QString summary;
    // Without a table there is nothing to count, and the summary stays empty.
    if (!table_.rows.isEmpty())
        summary =
            QStringLiteral("可导入 %1 行，不能导入 %2 行。").arg(plan_.rows.size()).arg(plan_.refused.size());
    if (chosenColumns().time < 0 && s.fixedTime.isEmpty())
        summary += QStringLiteral("没有时间列时的时间不对。");
    labSummary_->setText(Ui::ShownText(summary));
    // Enabled by accepted rows alone; a missing item column, a wrong time or a missing right is
    // explained by checkPlan when the button is pressed.
    const bool any = !plan_.rows.isEmpty();
    cmdTry_->setEnabled(any);
    cmdImport_->setEnabled(any);
}

// Shared by both buttons, so a try reports the same obstacles as the import. The choices are
// tested before the empty plan: without an item column each line is refused, and "nothing to
// import" would hide the cause.
bool ImportWindow::checkPlan()
{
    // Plans again so that the checks use what the controls hold at this moment, whether or not
    // their signals have run.
    replan();
    if (chosenColumns().item < 0) {
        Ui::MsgBox(QStringLiteral("请选择") + App().ItemWord + QStringLiteral("列！"), Ui::Buttons::Ok,
                   Ui::Icon::Information, kTitle);
        return false;
    }
    // The fixed time matters only when no time column is chosen; with one, lines with a bad time
    // are already among the refused.
    if (chosenColumns().time < 0 && ImportTime(txtTime_->text()).isEmpty()) {
        Ui::MsgBox(QStringLiteral("没有时间列时账目的时间不对，请写成 2027-01-01 08:00 这样的形式。"),
                   Ui::Buttons::Ok, Ui::Icon::Information, kTitle);
        txtTime_->setFocus();
        return false;
    }
    if (plan_.rows.isEmpty()) {
        Ui::MsgBox(QStringLiteral("没有可导入的账目。"), Ui::Buttons::Ok, Ui::Icon::Information, kTitle);
        return false;
    }
    // Comes last because the rights needed depend on the amounts in the plan.
    const QString refusal = ImportRightRefusal(plan_, App().Permissions);
    if (!refusal.isEmpty()) {
        Ui::MsgBox(refusal);
        return false;
    }
    return true;
}

// Ends with the numbers of the plan and never calls EntryStore, so what the store itself might
// refuse does not show up here.
void ImportWindow::tryImport()
{
    if (!checkPlan())
        return;
    Ui::MsgBox(QStringLiteral("试导入：可导入 %1 行，不能导入 %2 行。没有保存任何账目。")
                   .arg(plan_.rows.size())
                   .arg(plan_.refused.size()),
               Ui::Buttons::Ok, Ui::Icon::Information, kTitle);
}

void ImportWindow::runImport()
{
    if (!checkPlan())
        return;
    QString question =
        QStringLiteral("将 %1 笔账目导入账本《%2》").arg(plan_.rows.size()).arg(App().LedgerName);
    // Refused lines do not hold up the others; the question names their number so that the user
    // knows before agreeing.
    if (!plan_.refused.isEmpty())
        question += QStringLiteral("，另有 %1 行不能导入（见列表）").arg(plan_.refused.size());
    question += QStringLiteral("。确定导入吗？");
    if (Ui::MsgBox(question, Ui::Buttons::YesNo, Ui::Icon::Question, kTitle, true) != Ui::Answer::Yes)
        return;

    // A copy, so that plan_ keeps its rows whatever the store does with these, and a cancelled or
    // failed import can be started again.
    QList<EntryRow> rows = plan_.rows;
    const qint64 total = rows.size();
    // Cleared before the cancel button appears; a flag left from an earlier run would end this one
    // at its first progress call.
    cancelRequested_ = false;
    setRunning(true);
    bar_->setRange(0, int(total));
    bar_->setValue(0);
    Ui::SetBusy(true);
    const EntryStore::ImportOutcome out = EntryStore::importRows(rows, [this](qint64 written) {
        bar_->setValue(int(written));
        // The click on the cancel button is delivered here, while importRows still has control,
        // and the line below reports it to the store in the same call.
        QCoreApplication::processEvents();
        return !cancelRequested_;
    });
    Ui::SetBusy(false);
    // Must come before showTable below: it enables the buttons without looking at the plan, and
    // the replan for the empty table then switches trying and importing off again.
    setRunning(false);

    switch (out.result) {
        case EntryStore::ImportOutcome::Result::Stored:
            // Adds up over the imports made while the window is open.
            stored_ += out.stored;
            // What was stored is gone from the window: pressing 导入 again
            // must not store it twice.
            showTable(ImportTable{}, QString());
            // The label still named the source just imported, which the window no longer holds.
            labSource_->setText(Ui::ShownText(QStringLiteral("已导入 %1 笔账目。").arg(out.stored)));
            Ui::MsgBox(QStringLiteral("已导入 %1 笔账目。").arg(out.stored), Ui::Buttons::Ok,
                       Ui::Icon::Information, kTitle);
            break;
        // Table, choices and plan stay, so the user can import again without reading the source
        // anew.
        case EntryStore::ImportOutcome::Result::Cancelled:
            Ui::MsgBox(QStringLiteral("导入已取消，没有保存任何账目。"), Ui::Buttons::Ok,
                       Ui::Icon::Information, kTitle);
            break;
        case EntryStore::ImportOutcome::Result::Failed:
            // A failure of the database is told through TellDbFailure; with failure Ok the store
            // gave another reason, which is shown as it is.
            if (out.failure != DbOutcome::Ok)
                Ui::TellDbFailure(out.reason, kTitle);
            else
                Ui::MsgBox(out.reason, Ui::Buttons::Ok, Ui::Icon::Exclamation, kTitle);
            break;
    }
}

// Locks the window during an import by disabling its direct children, so neither the table nor the
// plan can change while the callback handles events. The bar, the cancel button and the summary
// are left out of the lock.
void ImportWindow::setRunning(bool on)
{
    running_ = on;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != bar_ && w != cmdCancel_ && w != labSummary_)
            w->setEnabled(!on);
    bar_->setVisible(on);
    cmdCancel_->setVisible(on);
    cmdCancel_->setEnabled(on);
    // The button that was pressed is now disabled, so the focus moves to the one that works. It is
    // shown and enabled first, as a disabled widget cannot take the focus.
    if (on)
        cmdCancel_->setFocus();
}
