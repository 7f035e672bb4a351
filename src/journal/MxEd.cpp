/*
 * The modal editor window for a single journal entry, used either to add a new one or to correct
 * or delete the one selected in the journal. onLoad fills the boxes with defaults behind a wait
 * panel, and the first onActivate arranges the window for EditMode and reads the selected entry.
 * Saving passes through validate, rowToSave and the entry store, after which countPast moves the
 * id counters beyond the id just tried. The time boxes serve both as the entry's time and as the
 * source of its id, so changing one affects the other.
 */
#include "journal/MxEd.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "journal/PeriodBoxes.h"
#include "platform/Colours.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/ItemPopup.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

namespace {
const QString kRetry = QStringLiteral("连接服务器失败，请重试！");
const QString kHint = QStringLiteral("提示");
const QChar CR(13);

// The entry to correct was deleted or corrected by another client.
void TellEntryGone()
{
    const MxLst *journal = existingForm<MxLst>();
    Ui::MsgBox(QStringLiteral("您要修改的记录已经被删除！") + CR + CR + QStringLiteral("请返回") +
               (journal ? journal->windowTitle() : QString()) + QStringLiteral("重新【统计】再进行修改！"));
}

QLabel *Label(QWidget *parent, const QString &name, const QString &text, int x, int y, int w)
{
    return MakeLabel(parent, name, text, QRect(x, y, w, 24));
}

QString QuantityCaption()
{
    return App().QtyWord + QStringLiteral("增减");
}
}  // namespace

MxEd::MxEd(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("MxEd"));
    setWindowTitle(QStringLiteral("编辑界面"));
    setFont(WindowFont());
    buildControls();
}

// Creates the controls with the geometry of a new entry; layoutForMode later moves what differs
// for a correction. The boxes stay unfilled until onLoad.
void MxEd::buildControls()
{
    setFixedSize(500, 270);

    lab1_ = Label(this, QStringLiteral("Lab1"), QString(), 16, 16, 100);
    lab1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmbItm_ = MakeCombo(this, QStringLiteral("CmbItm"), QRect(120, 16, 360, 26), true);
    ItemPopup::Attach(cmbItm_);
    Hints::Label(lab1_, cmbItm_);
    // In an editable combo box mouse clicks land on the inner line edit, so the filter has to sit
    // there for a click to hide the saved notice.
    cmbItm_->lineEdit()->installEventFilter(this);
    Events::OnFocusOut(cmbItm_, [this] { hideNotice(); });
    // Enter leads from the item to the quantity, from there to the remark, and in the remark it
    // saves.
    Events::OnEnter(cmbItm_, [this] { txtSl_->setFocus(); });
    connect(cmbItm_, &QComboBox::editTextChanged, this, [this]() { hideNotice(); });
    connect(cmbItm_, &QComboBox::activated, this, [this]() { hideNotice(); });

    lab2_ = Label(this, QStringLiteral("Lab2"), QString(), 16, 52, 100);
    lab2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtSl_ = new QLineEdit(this);
    txtSl_->setObjectName(QStringLiteral("TxtSL"));
    txtSl_->setGeometry(120, 52, 360, 26);
    Hints::Label(lab2_, txtSl_);
    Events::OnEnter(txtSl_, [this] { txtBz_->setFocus(); });
    connect(txtSl_, &QLineEdit::textChanged, this, &MxEd::onQuantityEdited);

    auto *lab3 = Label(this, QStringLiteral("Lab3"), QStringLiteral("备注："), 16, 88, 100);
    lab3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtBz_ = new QLineEdit(this);
    txtBz_->setObjectName(QStringLiteral("TxtBZ"));
    txtBz_->setGeometry(120, 88, 360, 26);
    Hints::Label(lab3, txtBz_);
    Events::OnEnter(txtBz_, [this] { save(); });

    // These numbers are used only in the labels' object names.
    const int units[5] = {1, 3, 4, 7, 8};
    const QString unitText[5] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                                 QStringLiteral("时"), QStringLiteral("分")};
    // Each box takes its width plus 22 pixels for the unit label. The boxes start at 120, 210,
    // 282, 354 and 426, and the last label ends at 494, inside the 500 wide window.
    int x = 120;
    for (int i = 0; i < 5; ++i) {
        const int w = i == 0 ? 68 : 50;
        auto *c = new QComboBox(this);
        c->setObjectName(ControlName(QStringLiteral("Cmb"), i));
        c->setGeometry(x, 124, w, 26);
        // The number of days depends on year and month, so a change in either must bring the day
        // back into range.
        connect(c, &QComboBox::currentIndexChanged, this, [this]() { PeriodBoxes::ClampDay(time_); });
        time_ << c;
        Hints::Label(
            Label(this, ControlName(QStringLiteral("Label1"), units[i]), unitText[i], x + w + 2, 124, 16), c);
        x += w + 22;
    }

    Hints::Moment(time_, QStringLiteral("记账"));
    chk_ = new QCheckBox(Ui::ShownText(QStringLiteral("保存后不关闭本窗口，以便继续补录")), this);
    chk_->setObjectName(QStringLiteral("Chk"));
    chk_->setGeometry(120, 160, 360, 24);

    lab5_ = Label(this, QStringLiteral("Lab5"), QString(), 120, 186, 360);
    lab5_->setStyleSheet(QStringLiteral("color: #00C000;"));
    lab5_->hide();

    const QString captions[3] = {QStringLiteral("保 存"), QStringLiteral("取 消"),
                                 QStringLiteral("删除该记录")};
    for (int i = 0; i < 3; ++i) {
        cmd_ << MakeButton(this, ControlName(QStringLiteral("Cmd"), i), captions[i],
                           QRect(120 + i * 120, 220, 110, 32));
    }
    SetButtonColour(cmd_.at(0), QColor(0xC0, 0xFF, 0xC0));
    SetButtonColour(cmd_.at(2), QColor(0xFF, 0xC0, 0xC0));
    cmd_.at(2)->hide();
    Hints::Tip(cmd_.at(0), QStringLiteral("保存这笔账"), QStringLiteral("Enter"));
    Hints::Tip(cmd_.at(1), QStringLiteral("不保存，关闭本窗口"), QStringLiteral("Esc"));
    Hints::Tip(cmd_.at(2), QStringLiteral("删除正在修改的这条记录"));
    connect(cmd_.at(0), &QPushButton::clicked, this, &MxEd::save);
    addKeyCommands(cmd_.at(0), cmd_.at(1));
    connect(cmd_.at(1), &QPushButton::clicked, this, &MxEd::cancel);
    connect(cmd_.at(2), &QPushButton::clicked, this, &MxEd::deleteEntry);

    // Covers the whole window until onActivate has finished reading, so half-filled boxes are
    // neither seen nor clicked.
    frmWait_ = new QFrame(this);
    frmWait_->setObjectName(QStringLiteral("FrmWait"));
    frmWait_->setGeometry(0, 0, width(), height());
    frmWait_->setAutoFillBackground(true);
    auto *labWait = Label(frmWait_, QStringLiteral("LabWait"), QStringLiteral("请稍候 …"), 0, 110, width());
    labWait->setAlignment(Qt::AlignCenter);
    frmWait_->raise();
}

void MxEd::onLoad()
{
    entryId_.clear();
    MainPort *port = MainPort::current();
    cmbItm_->addItem(QString());
    if (port)
        cmbItm_->addItems(port->itemNames());
    cmbItm_->setCurrentIndex(-1);
    cmbItm_->setEditText(QString());

    // The date is taken from App().ServerDate, but the time of day from LocalNow.
    const QDate base = ParseDate(App().ServerDate).date();
    const QTime clock = LocalNow().time();
    // Filling a box changes its index, which would run ClampDay while later boxes are still empty.
    // The signals stay blocked until all five hold their values.
    for (QComboBox *c : time_)
        c->blockSignals(true);
    time_.at(0)->addItems(NumberedEntries(base.year() - 10, base.year() + 20, 4));
    // The list starts ten years before the base year, so index 10 is the base year itself: for
    // 2024 it starts with 2014.
    time_.at(0)->setCurrentIndex(10);
    time_.at(1)->addItems(NumberedEntries(1, 12, 2));
    time_.at(1)->setCurrentIndex(base.month() - 1);
    time_.at(2)->addItems(NumberedEntries(1, 31, 2));
    time_.at(2)->setCurrentIndex(base.day() - 1);
    time_.at(3)->addItems(NumberedEntries(0, 23, 2));
    time_.at(3)->setCurrentIndex(clock.hour());
    time_.at(4)->addItems(NumberedEntries(0, 59, 2));
    time_.at(4)->setCurrentIndex(clock.minute());
    for (QComboBox *c : time_)
        c->blockSignals(false);

    lab1_->setText(Ui::ShownText(App().ItemWord + QStringLiteral("：")));
    lab2_->setText(Ui::ShownText(QuantityCaption() + QStringLiteral("：")));
    setIdCounters(0, 0);
    // Lets the next onActivate arrange the window and read the entry.
    activated_ = false;
    frmWait_->show();
    frmWait_->raise();
}

void MxEd::layoutForMode()
{
    const bool correction = EditMode == Correction;
    cmd_.at(2)->setVisible(correction);
    chk_->setVisible(!correction);
    // Two buttons sit centred under the inputs, three side by side. The saved
    // notice keeps a line of its own above the buttons: a correction shows it
    // where the keep-open box would stand.
    if (correction) {
        lab5_->move(120, 160);
        for (int i = 0; i < 3; ++i)
            cmd_.at(i)->move(120 + i * 120, 192);
        setFixedSize(500, 242);
    } else {
        lab5_->move(120, 186);
        cmd_.at(0)->move(180, 220);
        cmd_.at(1)->move(300, 220);
        setFixedSize(500, 270);
    }
    // Has to come after setFixedSize, since the panel takes its size from the window's new one.
    frmWait_->setGeometry(0, 0, width(), height());
}

// For a correction the selected entry fills all the boxes. For a new entry it lends only its item
// and time, and without a selected line the defaults of onLoad remain.
void MxEd::onActivate()
{
    // The entry is read once per opening, not each time a message box in
    // front of the editor closes.
    if (activated_)
        return;
    activated_ = true;
    layoutForMode();

    MxLst *journal = existingForm<MxLst>();
    const int selected = journal ? journal->list()->selectedLine() : -1;
    if (selected < 0) {
        frmWait_->hide();
        return;
    }
    const AppState &app = App();
    entryId_ = journal->list()->id(selected);
    const DbResult read = RunQuery(Sql::EntryRead, {app.LedgerId, entryId_});
    // No row can mean a failed read or a vanished entry, and read.ok() tells them apart. A new
    // entry goes on silently, as it only loses its suggested values, but a correction has nothing
    // to work on and closes.
    if (read.count() == 0) {
        if (EditMode != Correction) {
            frmWait_->hide();
            return;
        }
        if (!read.ok())
            Ui::TellDbFailure(QStringLiteral("连接服务器失败！"), QString());
        else
            TellEntryGone();
        close();
        return;
    }
    const QString tm = read.value(0, 0);
    const QString item = read.value(0, 1);
    const double sl = Journal::NumericValue(read.value(0, 2));
    const QString bz = read.value(0, 3);
    cmbItm_->setEditText(item);
    if (EditMode == Correction) {
        txtSl_->setText(Journal::SignedNumStr(sl));
        txtBz_->setText(bz);
    }
    // Cuts "2024-05-09 13:07" into 2024, 05, 09, 13 and 07, which must match the box texts
    // including leading zeros. A part that isn't listed, such as a year out of range, leaves its
    // box as it was. Year and month are set before the day because their changes run ClampDay.
    const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
    for (int i = 0; i < 5; ++i) {
        const int at = time_.at(i)->findText(parts.at(i));
        if (at >= 0)
            time_.at(i)->setCurrentIndex(at);
    }
    frmWait_->hide();
}

// The event is passed on, so the click still places the cursor.
bool MxEd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmbItm_->lineEdit() && event->type() == QEvent::MouseButtonPress)
        hideNotice();
    return Form::eventFilter(watched, event);
}

// setText calls this slot again through textChanged. That ends only because AutoSign leaves its
// own result unchanged, a property it has to keep.
void MxEd::onQuantityEdited(const QString &text)
{
    const QString signedText = Journal::AutoSign(text);
    if (signedText == text)
        return;
    txtSl_->setText(signedText);
    txtSl_->setCursorPosition(int(signedText.size()));
}

void MxEd::setIdCounters(int seconds, int sequence)
{
    idSeconds_ = std::clamp(seconds, 0, 59);
    idSequence_ = std::clamp(sequence, 0, 99);
}

// Reads the date boxes at each call, so a changed date gives a different prefix at once.
QString MxEd::idPrefix() const
{
    return Journal::EntryIdPrefix(time_.at(0)->currentText().toInt(), time_.at(1)->currentText(),
                                  time_.at(2)->currentText());
}

// Uses the same count as Journal::EntryIdCandidate. At 08:30 with second 0 and sequence 5 it is
// 30600 * 100 + 5 = 3060005.
int MxEd::idStart() const
{
    const int minutes = time_.at(3)->currentText().toInt() * 60 + time_.at(4)->currentText().toInt();
    return (minutes * 60 + idSeconds_) * 100 + idSequence_;
}

// Splits the id's number back into the counters and steps one further: 3060005 is 08:30, second 0,
// sequence 5, so the next start has sequence 6. A carry out of the seconds also moves the minute
// box, and if need be the hour box. The date boxes must still show the date the id was made for,
// since the prefix is read again here. A negative result leaves everything as it is.
void MxEd::countPast(const QString &id)
{
    const int tried = HundredthsOfId(id, idPrefix());
    if (tried < 0)
        return;
    int sequence = tried % 100;
    int seconds = tried / 100 % 60;
    int minute = tried / 6000 % 60;
    int hour = std::min(tried / 360000, 23);
    Journal::AdvanceIdCounters(seconds, sequence, minute, hour);
    setIdCounters(seconds, sequence);
    if (minute != time_.at(4)->currentIndex())
        time_.at(4)->setCurrentIndex(minute);
    if (hour != time_.at(3)->currentIndex())
        time_.at(3)->setCurrentIndex(hour);
}

void MxEd::save()
{
    if (EditMode == Correction)
        saveCorrection();
    else
        saveBackfill();
}

// Writes the checked item and quantity texts back into the boxes even when the check fails, so the
// user sees what was judged. The message is shown here, and callers only have to return when ok is
// false.
Journal::EntryCheck MxEd::validate()
{
    const Journal::EntryCheck c = Journal::CheckEntry(cmbItm_->currentText(), txtSl_->text(), txtBz_->text(),
                                                      App().ItemWord, QuantityCaption());
    cmbItm_->setEditText(c.itemBox);
    txtSl_->setText(c.qtyBox);
    if (!c.ok)
        Ui::MsgBox(c.message, Ui::Buttons::Ok, Ui::Icon::Information, c.title);
    return c;
}

// Takes item, amount and remark from the check's result, not from the boxes, while the time does
// come from the boxes. The id is not set here.
EntryRow MxEd::rowToSave(const Journal::EntryCheck &c) const
{
    const AppState &app = App();
    EntryRow row;
    row.ledger = app.LedgerId;
    row.user = app.OperatorName;
    row.tm = PeriodBoxes::Text(time_);
    row.item = c.item;
    row.amount = c.value;
    row.remark = c.remark;
    return row;
}

void MxEd::saveBackfill()
{
    const Journal::EntryCheck c = validate();
    if (!c.ok)
        return;
    EntryRow row = rowToSave(c);
    const EntryStore::Outcome saved = store_.add(row, idPrefix(), idStart());
    // Runs before the outcome is examined, so that a retry after a failed save starts with a later
    // id as well.
    countPast(row.id);
    if (!saved.stored()) {
        Ui::TellDbFailure(kRetry, kHint);
        return;
    }
    showSaved(c.item);
    // Set only once the entry is stored, so a failed save leaves the earlier reply in place.
    App().DialogReply = c.item;
    if (!chk_->isChecked()) {
        close();
        return;
    }
    // With the window kept open, the time boxes and id counters carry on and the next entry begins
    // at the item.
    cmbItm_->setFocus();
}

// Passes the old entry's id along with the new row and a start for new ids. The journal is queried
// again only after success, so that its lines show the correction.
void MxEd::saveCorrection()
{
    const Journal::EntryCheck c = validate();
    if (!c.ok)
        return;
    EntryRow row = rowToSave(c);
    const EntryStore::Outcome saved = store_.correct(entryId_, row, idPrefix(), idStart());
    countPast(row.id);
    // Checked before the general failure, because a retry can't help once the old row is gone; any
    // other failure keeps the window open with its input.
    if (saved.refusal == EntryStore::Refusal::OldRowGone) {
        TellEntryGone();
        close();
        return;
    }
    if (!saved.stored()) {
        Ui::TellDbFailure(kRetry, kHint);
        return;
    }
    showSaved(c.item);
    if (MxLst *journal = existingForm<MxLst>())
        journal->QueryAll();
    close();
}

void MxEd::showSaved(const QString &item)
{
    // The notice quotes the quantity box, so it must be composed before that box is cleared.
    lab5_->setText(Ui::ShownText(txtSl_->text() + QStringLiteral(" 已保存！")));
    lab5_->show();
    txtSl_->clear();
    txtBz_->clear();
    addItem(item);
    Ui::DoEvents(7);
}

// Compares names exactly. An item already in this editor's list ends the call, so the main port
// and the journal's item box are told only of names new to this list.
void MxEd::addItem(const QString &item)
{
    for (int i = 0; i < cmbItm_->count(); ++i)
        if (cmbItm_->itemText(i) == item)
            return;
    // Adding an entry must not replace what the item box shows.
    const QString shown = cmbItm_->currentText();
    cmbItm_->addItem(item);
    cmbItm_->setEditText(shown);
    if (MainPort *port = MainPort::current())
        port->itemAdded(item);
    if (MxLst *journal = existingForm<MxLst>())
        journal->itemCombo()->addItem(item);
}

void MxEd::hideNotice()
{
    lab5_->hide();
}

void MxEd::deleteEntry()
{
    if (EditMode != Correction) {
        cmd_.at(2)->hide();
        return;
    }
    // The id stays empty when the journal had no selected line on activation, and then there is
    // nothing to delete.
    if (entryId_.isEmpty())
        return;
    if (Ui::MsgBox(QStringLiteral("真的要删除这条记录吗？"), Ui::Buttons::YesNo, Ui::Icon::Question,
                   QString(), true) != Ui::Answer::Yes)
        return;
    const AppState &app = App();
    if (!EntryStore::remove(app.LedgerId, {entryId_}, app.OperatorName).stored()) {
        Ui::TellDbFailure(kRetry, kHint);
        return;
    }
    Ui::DoEvents();
    // The deleted entry is still among the journal's lines, so they are fetched again before the
    // editor closes.
    if (MxLst *journal = existingForm<MxLst>())
        journal->QueryAll();
    close();
}

// Leaving a correction this way enables the journal's command 4 again. After a saved correction or
// a deletion the journal is queried again instead.
void MxEd::cancel()
{
    if (EditMode == Correction)
        if (MxLst *journal = existingForm<MxLst>())
            journal->command(4)->setEnabled(true);
    close();
}

namespace Journal {
// The mode has to be set before showModal, because onActivate lays out the window and chooses what
// to read by it. A mode other than Correction is treated as a new entry.
void ShowEditor(int mode, const QString &title)
{
    MxEd &editor = form<MxEd>();
    editor.EditMode = mode;
    editor.setWindowTitle(title);
    Ui::DoEvents();
    editor.showModal();
}
}  // namespace Journal
