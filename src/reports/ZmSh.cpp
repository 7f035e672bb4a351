/*
 * Lists the records deleted or changed within a period as chains, each followed from a marked row
 * through further rows by id. RunAudit takes period and item from the boxes, readChains collects
 * the chains from the server, and the composed lines go into the grid. liveLines_ and rows_ are
 * keyed by grid line number, so they have to be rebuilt or cleared whenever the grid's lines
 * change. drillDown uses them to open the journal on the entry behind a line. When a read fails,
 * RunAudit puts back the earlier lines together with both maps.
 */
#include "reports/ZmSh.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "grid/GridExport.h"
#include "grid/GridList.h"
#include "journal/PeriodBoxes.h"
#include "journal/PeriodCalendar.h"
#include "journal/QuickPeriods.h"
#include "platform/Colours.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"
#include "reports/ReportDrill.h"

namespace {

// Ids asked for in one statement.
constexpr int kIdsPerStatement = 200;

}  // namespace

ZmSh::ZmSh(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("ZmSh"));
    setWindowTitle(QStringLiteral("帐目审核"));
    setFont(WindowFont());
    buildControls();
}

void ZmSh::buildControls()
{
    setFixedSize(980, 620);

    frm_ = new QFrame(this);
    frm_->setObjectName(QStringLiteral("Frm"));
    frm_->setFrameShape(QFrame::StyledPanel);
    frm_->setGeometry(8, 6, 964, 76);

    QLabel *label2 = MakeLabel(frm_, QStringLiteral("Label2"), QStringLiteral("时段："), QRect(8, 8, 44, 22));
    // Control numbers of the unit labels by box position. With 0 for the arrow between the two
    // moments, they use each number from 0 to 10 once.
    const int startUnits[5] = {1, 3, 4, 7, 8};
    const int endUnits[5] = {6, 5, 2, 10, 9};
    const QString units[5] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                              QStringLiteral("时"), QStringLiteral("分")};
    // x runs on through both passes, so the start and end boxes share one line. The start boxes
    // begin at 52 and end at 420, with the calendar at 422 and the arrow at 468; the end boxes
    // begin at 494 and their calendar at 864.
    int x = 52;
    for (int row = 0; row < 2; ++row) {
        // A reference, so the boxes are appended to the member list itself.
        QList<QComboBox *> &boxes = row == 0 ? from_ : to_;
        for (int i = 0; i < 5; ++i) {
            const int w = i == 0 ? 68 : 50;
            boxes << MakeCombo(frm_,
                               ControlName(row == 0 ? QStringLiteral("Cmb") : QStringLiteral("Cmb2"), i),
                               QRect(x, 7, w, 24));
            Hints::Label(
                MakeLabel(frm_, ControlName(QStringLiteral("Label1"), row == 0 ? startUnits[i] : endUnits[i]),
                          units[i], QRect(x + w + 2, 8, 16, 22)),
                boxes.last());
            x += w + 20;
        }
        // A calendar beside each row of boxes.
        (new PeriodCalendar(boxes, row == 0 ? QStringLiteral("CmdCal") : QStringLiteral("CmdCal2"),
                            row == 0 ? QStringLiteral("起始日期日历") : QStringLiteral("截止日期日历"), frm_))
            ->setGeometry(x + 2, 6, 40, 26);
        x += 44;
        if (row == 0) {
            MakeLabel(frm_, ControlName(QStringLiteral("Label1"), 0), QStringLiteral("→"),
                      QRect(x + 4, 8, 20, 22));
            x += 30;
        }
    }
    // Has to wait until the loop has created the first box.
    Hints::Label(label2, from_.at(0));
    Hints::Moment(from_, QStringLiteral("开始"));
    Hints::Moment(to_, QStringLiteral("截止"));
    // Choosing February while the day is 31 would leave an impossible date, so a change in any box
    // clamps the day of its own moment. The lambda keeps a pointer to the member list, which lives
    // as long as this window, the connection's context.
    for (QList<QComboBox *> *boxes : {&from_, &to_})
        for (QComboBox *c : *boxes)
            connect(c, &QComboBox::currentIndexChanged, this, [boxes]() { PeriodBoxes::ClampDay(*boxes); });

    lab1_ = MakeLabel(frm_, QStringLiteral("Lab1"), QStringLiteral("物品："), QRect(8, 42, 52, 22));
    cmbItm_ = MakeCombo(frm_, QStringLiteral("CmbItm"), QRect(60, 41, 240, 24), true);
    Hints::Label(lab1_, cmbItm_);
    (new QuickPeriods(from_, to_, frm_))->setGeometry(312, 40, 212, 26);

    const QString captions[3] = {QStringLiteral("统 计"), QStringLiteral("导出Excel"),
                                 QStringLiteral("返 回")};
    // The index in cmd_ decides the action: 0 runs the audit, 1 exports, 2 closes.
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = MakeButton(frm_, ControlName(QStringLiteral("Cmd"), i), captions[i],
                                    QRect(620 + i * 112, 40, 104, 28));
        cmd_ << b;
    }
    SetButtonColour(cmd_.at(0), QColor(0xC0, 0xFF, 0xC0));
    Hints::Tip(cmd_.at(0), QStringLiteral("列出时段内被删除或修改的记录"), QStringLiteral("Enter"));
    Hints::Tip(cmd_.at(1), QStringLiteral("把列出的记录导出为表格文件"));
    Hints::Tip(cmd_.at(2), QStringLiteral("关闭本窗口"), QStringLiteral("Esc"));
    addKeyCommands(cmd_.at(0), cmd_.at(2));
    connect(cmd_.at(0), &QPushButton::clicked, this, [this] { RunAudit(); });
    connect(cmd_.at(1), &QPushButton::clicked, this, [this] { exportTable(); });
    connect(cmd_.at(2), &QPushButton::clicked, this, [this] { close(); });
    addRefreshKey(cmd_.at(0));

    lst_ = new GridList(this);
    lst_->setObjectName(QStringLiteral("Lst"));
    lst_->setAccessibleName(QStringLiteral("审核列表"));
    lst_->setGeometry(8, 88, 964, 524);
    // The grid takes the room a smaller screen leaves.
    GrowingGrid::Attach(this, lst_);
    // The activated line is passed on, since drillDown looks it up by number.
    connect(lst_, &GridList::lineActivated, this, [this](int row) { drillDown(row); });

    cmdWait_ = MakeButton(this, QStringLiteral("CmdWait"), QStringLiteral("正在读取数据，请稍候……"),
                          QRect(290, 320, 400, 40));
    // The banner is a button used as a label; without this it could take the keyboard focus.
    cmdWait_->setFocusPolicy(Qt::NoFocus);
    cmdWait_->hide();
}

void ZmSh::onLoad()
{
    const AppState &app = App();
    MainPort *port = MainPort::current();
    lab1_->setText(Ui::ShownText(app.ItemWord + QStringLiteral("：")));
    // RunAudit builds this text again to recognise the all-items choice, so the two must change
    // together.
    cmbItm_->addItem(QStringLiteral("全部") + app.ItemWord);
    cmbItm_->addItem(QString());
    // Without a main window the chooser has just the two fixed entries.
    if (port)
        cmbItm_->addItems(port->itemNames());
    cmbItm_->setCurrentIndex(0);

    // The current month, from its first minute to its last.
    const QDate base = ParseDate(app.ServerDate).date();
    // The length of the base month sets the last day: 29 for a date in February 2024.
    PeriodBoxes::Fill(from_, to_, base, base.daysInMonth());

    writeEmptyGrid();
    lst_->setRememberedLine(-1);
}

// Clears the line maps along with the grid; entries left in them would tie old records to the
// header and closing lines.
void ZmSh::writeEmptyGrid()
{
    lst_->clear();
    lst_->append(Audit::HeaderLines(App().ItemWord));
    lst_->append(Audit::ClosingLines());
    cmd_.at(1)->setEnabled(false);
    liveLines_.clear();
    rows_.clear();
}

void ZmSh::showBanner(const QString &caption)
{
    // Raised because the grid is a child of the same window and covers that area.
    cmdWait_->setText(Ui::ShownCaption(caption));
    cmdWait_->show();
    cmdWait_->raise();
}

// chains is assigned only on full success; on false the caller's list is as it was. An empty item
// means all items. Each statement sent, a refused one included, is added to statements_.
bool ZmSh::readChains(const QString &from, const QString &to, const QString &item,
                      QList<Audit::Chain> &chains)
{
    const AppState &app = App();
    const QString dialect = CurrentDialect().name;
    // A pointer, because the fallback below switches to another set of statements. readMarked
    // captures it by reference and so uses the new set on its second call.
    const Sql::AuditStatements *statements = &Sql::AuditSql(dialect);
    const auto readMarked = [&] {
        QVariantList params = statements->markedParams(app.LedgerId, from, to);
        if (!item.isEmpty())
            params << item;
        ++statements_;
        return RunQuery(item.isEmpty() ? statements->marked : statements->markedOfItem, params);
    };
    DbResult marked = readMarked();
    // A PostgreSQL schema made before the marker's stored columns refuses
    // them (a refusal keeps the connection); the marker's text still serves.
    if (marked.outcome == DbOutcome::Refused && statements->storedColumns) {
        statements = &Sql::MarkerTextAuditSql(dialect);
        marked = readMarked();
    }
    if (!marked.ok())
        return false;
    // The rounds below use the set that worked for the marked rows, not the one first chosen.
    const Sql::AuditStatements &sql = *statements;
    Audit::ChainBuilder builder(app.LedgerId, Audit::RowsOf(marked.rows));
    // Each round reads the next step of every chain still open.
    for (QStringList ids = builder.wanted(); !ids.isEmpty(); ids = builder.wanted()) {
        // 450 open ids are read with three statements, of 200, 200 and 50 ids.
        for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
            const QStringList part = ids.mid(at, kIdsPerStatement);
            // The fixed parameters come first and the ids after them, as the placeholders stand in
            // the text.
            QVariantList values = sql.rowsByIdParams(app.LedgerId);
            QStringList marks;
            for (const QString &id : part) {
                values << id;
                marks << QStringLiteral("?");
            }
            ++statements_;
            const DbResult step =
                RunQuery(sql.rowsByIdHead + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), values);
            // One failed part gives up the whole read, so no chain is shown cut short.
            if (!step.ok())
                return false;
            builder.add(Audit::RowsOf(step.rows));
        }
    }
    chains = builder.chains();
    return true;
}

void ZmSh::RunAudit()
{
    const AppState &app = App();
    statements_ = 0;
    const QString from = PeriodBoxes::Text(from_);
    const QString to = PeriodBoxes::Text(to_);
    QString item = CleanTxt(cmbItm_->currentText());
    // The all-items entry and the blank one both end as an empty item, which readChains takes as
    // no filter.
    if (item == QStringLiteral("全部") + app.ItemWord)
        item.clear();

    // What the grid showed, put back when the server does not answer.
    const QStringList oldLines = lst_->lines();
    const QStringList oldIds = lst_->ids();
    const QList<int> oldLive = liveLines_;
    const QHash<int, Audit::Row> oldRows = rows_;
    const bool oldExport = cmd_.at(1)->isEnabled();

    showBanner(QStringLiteral("正在读取数据，请稍候……"));
    // Paints the banner before the statements hold up the event loop.
    Ui::DoEvents();
    lst_->clear();
    lst_->append(Audit::HeaderLines(app.ItemWord));
    cmd_.at(1)->setEnabled(false);
    // Button 0 is switched back on after the read; button 1 waits until the outcome is known.
    cmd_.at(0)->setEnabled(false);
    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);

    QList<Audit::Chain> chains;
    const bool ok = readChains(from, to, item, chains);

    // The window is put back in order before the outcome is examined, so the message boxes below
    // appear over a usable window.
    cmdWait_->hide();
    Ui::SetBusy(false);
    Ui::SetEnabled(this, true);
    cmd_.at(0)->setEnabled(true);

    if (!ok) {
        // Lines, ids and both maps go back together, as the maps' line numbers fit only those
        // lines.
        lst_->clear();
        lst_->append(oldLines, oldIds);
        liveLines_ = oldLive;
        rows_ = oldRows;
        cmd_.at(1)->setEnabled(oldExport);
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"), Ui::Buttons::Ok, Ui::Icon::Information,
                   QStringLiteral("提示"));
        return;
    }
    if (chains.isEmpty()) {
        writeEmptyGrid();
        Ui::MsgBox(QStringLiteral("没有符合条件的数据！"));
        return;
    }
    const Audit::Lines lines = Audit::ComposeLines(chains);
    const int offset = lst_->count();
    lst_->append(lines.lines, lines.ids);
    lst_->append(Audit::ClosingLines());
    liveLines_.clear();
    for (const int i : lines.liveLines)
        liveLines_.append(offset + i);
    rows_.clear();
    // The keys move by the same offset, so one grid line number finds both the live mark and its
    // row.
    for (auto it = lines.rows.constBegin(); it != lines.rows.constEnd(); ++it)
        rows_.insert(offset + it.key(), it.value());
    cmd_.at(1)->setEnabled(true);
}

void ZmSh::exportTable()
{
    // Asked before anything is written; without the right the export ends here.
    if (!Ui::Granted(8))
        return;
    // The lines a journal export writes: the caption line, every entry line,
    // the totals line.
    ExportGridCsv(*lst_, GridLayout::Journal, windowTitle());
}

void ZmSh::drillDown(int row)
{
    // Header and closing lines are not in liveLines_, so activating them does nothing.
    if (!liveLines_.contains(row))
        return;
    // A copy, so the values passed on do not depend on rows_ while the journal is open. The
    // journal gets the entry's item, its time to find the day, and its id to select the line.
    const Audit::Row r = rows_.value(row);
    DrillEntryIntoJournal(r.item, r.tm, r.id);
}
