/*
 * Lists the operators of the open ledger, shows the selected one's permission flags as tick boxes,
 * and adds, changes or deletes operators. List rows and FlagCache run in parallel, so a row added
 * to or taken from one must be added to or taken from the other. A change of row leads to
 * LoadOperatorFlags, which fills the boxes from the cache or, on first use, from the server. mode_
 * decides what the first two buttons do: delete and back in view mode, save and cancel while
 * adding or editing.
 */
#include "admin/UsrGL.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "admin/AdminUi.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "platform/Hints.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

namespace {
// Positions of the two columns of boxes, top to bottom.
const int kLeftColumn[] = {1, 2, 3, 4, 10, 11, 12, 13};
// Together with the left column this names every position from 1 to 16 once, except 15: that one
// has no box, and its index of -1 would reach outside chk_.
const int kRightColumn[] = {16, 5, 6, 7, 8, 9, 14};
}  // namespace

UsrGL::UsrGL(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("UsrGL"));
    setWindowTitle(QStringLiteral(" 操作员管理"));
    auto *outer = new QVBoxLayout(this);
    labZB_ = MakeLabel(this, QStringLiteral("LabZB"), QStringLiteral("账本名称："));
    outer->addWidget(labZB_);
    auto *body = new QHBoxLayout;
    outer->addLayout(body);

    lst_ = new QListWidget(this);
    lst_->setObjectName(QStringLiteral("Lst"));
    lst_->setAccessibleName(QStringLiteral("操作员列表"));
    ShowVisibleText(lst_);
    lst_->setFixedWidth(TwipsToPx(this, 2200));
    body->addWidget(lst_);

    auto *right = new QVBoxLayout;
    body->addLayout(right);
    auto *buttons = new QHBoxLayout;
    // In a row: add, edit, delete / save, back / cancel.
    const int buttonOrder[4] = {3, 2, 0, 1};
    const QString buttonCaptions[4] = {QStringLiteral("删 除"), QStringLiteral("返 回"),
                                       QStringLiteral("修 改"), QStringLiteral("增 加")};
    // The loop runs in screen order, but the buttons keep their own index: 0 delete or save, 1
    // back or cancel, 2 edit, 3 add.
    for (int i : buttonOrder) {
        cmd_[i] = MakeButton(this, ControlName(QStringLiteral("Cmd"), i), buttonCaptions[i]);
        buttons->addWidget(cmd_[i]);
    }
    right->addLayout(buttons);
    auto *nameRow = new QHBoxLayout;
    QLabel *nameLabel = MakeLabel(this, QStringLiteral("Lab"), QStringLiteral("操作员："));
    nameRow->addWidget(nameLabel);
    txt_ = new QLineEdit(this);
    txt_->setObjectName(QStringLiteral("Txt"));
    Hints::Label(nameLabel, txt_);
    Hints::Tip(cmd_[3], QStringLiteral("增加一个操作员"));
    Hints::Tip(cmd_[2], QStringLiteral("修改选中操作员的名称和权限"));
    Hints::Tip(cmd_[0], QStringLiteral("删除选中的操作员；增加或修改时保存"));
    nameRow->addWidget(txt_, 1);
    right->addLayout(nameRow);

    auto *boxGrid = new QGridLayout;
    for (int k = 1; k <= 16; ++k) {
        const int i = PermissionBoxIndex(k);
        if (i < 0)
            continue;
        chk_[i] = new QCheckBox(RightCaption(k), this);
        chk_[i]->setObjectName(ControlName(QStringLiteral("Chk"), i));
        chk_[i]->installEventFilter(this);
        // Ticking a box implies nothing for the others; only clearing one runs the rules. The
        // signal also comes when code clears a box, not just on a click.
        connect(chk_[i], &QCheckBox::toggled, this, [this](bool on) {
            if (!on)
                ApplyPermissionRules();
        });
    }
    int row = 0;
    for (int k : kLeftColumn)
        boxGrid->addWidget(chk_[PermissionBoxIndex(k)], row++, 0);
    row = 0;
    for (int k : kRightColumn)
        boxGrid->addWidget(chk_[PermissionBoxIndex(k)], row++, 1);
    right->addLayout(boxGrid);
    // Tab goes down the left column of rights, then down the right one.
    QWidget *previous = txt_;
    for (const int *column : {kLeftColumn, kRightColumn}) {
        // The arrays have decayed to pointers in the loop, so their lengths, 8 and 7, are looked
        // up separately.
        const int n = column == kLeftColumn ? int(std::size(kLeftColumn)) : int(std::size(kRightColumn));
        for (int r = 0; r < n; ++r) {
            QWidget *box = chk_[PermissionBoxIndex(column[r])];
            setTabOrder(previous, box);
            previous = box;
        }
    }
    right->addStretch();

    connect(lst_, &QListWidget::currentRowChanged, this, [this]() { LoadOperatorFlags(); });
    connect(cmd_[3], &QPushButton::clicked, this, &UsrGL::BeginAdd);
    connect(cmd_[2], &QPushButton::clicked, this, &UsrGL::BeginEdit);
    connect(cmd_[0], &QPushButton::clicked, this, [this]() {
        if (mode_ == ViewMode)
            DeleteOperator();
        else
            SaveOperator();
    });
    // Esc leaves the window in view mode and cancels an addition or change.
    addKeyCommands(nullptr, cmd_[1]);
    connect(cmd_[1], &QPushButton::clicked, this, [this]() {
        if (mode_ == ViewMode)
            reject();
        else
            CancelMode();
    });
    setViewMode();
    // The size of the view mode, kept when add and edit mode hide two of the
    // buttons (the boxes would otherwise close up and the window shrink).
    setFixedSize(sizeHint());
}

void UsrGL::onLoad()
{
    const AppState &app = App();
    // No selection handling may run while the list and FlagCache are being refilled and differ in
    // length. Row 0 is a heading, row 1 the logged-in operator with flags already known; the
    // others start with "" and are read when selected.
    QSignalBlocker block(lst_);
    lst_->clear();
    FlagCache.clear();
    lst_->addItem(QStringLiteral("    操作员列表"));
    FlagCache.append(QString());
    lst_->addItem(app.OperatorName);
    FlagCache.append(app.Permissions);
    const QStringList names = MainPort::current() ? MainPort::current()->operatorNames() : QStringList();
    for (const QString &name : names) {
        // Already in row 1.
        if (name == app.OperatorName)
            continue;
        lst_->addItem(name);
        FlagCache.append(QString());
    }
    block.unblock();
    // With signals on again, this reaches LoadOperatorFlags, which moves on from the heading to
    // row 1.
    lst_->setCurrentRow(0);
    SetCaption(labZB_, QStringLiteral("账本名称：") + app.LedgerName);
}

bool UsrGL::eventFilter(QObject *watched, QEvent *event)
{
    // In view mode the boxes only show: the focus goes on to "修 改".
    if (event->type() == QEvent::FocusIn && mode_ == ViewMode && qobject_cast<QCheckBox *>(watched))
        cmd_[2]->setFocus();
    return Form::eventFilter(watched, event);
}

PermissionBoxes UsrGL::boxes() const
{
    PermissionBoxes b{};
    for (int k = 1; k <= 16; ++k) {
        const int i = PermissionBoxIndex(k);
        // The index test must come first, since position 15 yields -1; that position and the
        // unused entry 0 stay false.
        b[k] = i >= 0 && chk_[i]->isChecked();
    }
    return b;
}

void UsrGL::ApplyPermissionRules()
{
    // Clearing a box below emits toggled, which calls this method again. The free function has
    // already followed the implications to their end, so the nested calls have nothing to add and
    // return here.
    if (applying_)
        return;
    applying_ = true;
    PermissionBoxes b = boxes();
    ::ApplyPermissionRules(b);
    for (int k = 1; k <= 16; ++k) {
        const int i = PermissionBoxIndex(k);
        if (i >= 0 && !b[k])
            chk_[i]->setChecked(false);
    }
    applying_ = false;
}

void UsrGL::setButtonsEnabled(bool on)
{
    for (QPushButton *b : cmd_)
        b->setEnabled(on);
}

void UsrGL::LoadOperatorFlags()
{
    const int row = lst_->currentRow();
    if (lst_->count() >= 2 && row == 0) {
        selectRow(1);
        return;
    }
    if (row < 0)
        return;
    const QString name = lst_->item(row)->text();
    txt_->setText(name);
    // The row of an unfinished addition has no name yet; its boxes stay as BeginAdd left them.
    if (name.isEmpty())
        return;
    AppState &app = App();
    QString flags = FlagCache.value(row);
    // An empty entry means not read yet. The logged-in operator's flags come from the application
    // state, without a query.
    if (flags.isEmpty()) {
        if (name != app.OperatorName) {
            setButtonsEnabled(false);
            const DbResult r = RunQuery(Sql::OperatorFlags, {app.LedgerId, name});
            // Enabled again before the result is looked at, so the error path leaves usable
            // buttons too.
            setButtonsEnabled(true);
            if (r.count() < 1) {
                Ui::MsgBox(QStringLiteral("连接服务器失败，未重读取") + name + QStringLiteral("信息！") +
                           QChar(13) + QChar(13) + QStringLiteral("请重试！"));
                // Row 1 is the logged-in operator, whose flags need no query, so this cannot fail
                // in the same way again.
                selectRow(1);
                return;
            }
            flags = r.value();
        } else {
            flags = app.Permissions;
            FlagCache[row] = flags;
        }
    }
    // The loop reads up to index 15 (position 16), so the string needs 16 characters by now. The
    // padded form is also what goes into the cache.
    flags = PadPermissions(flags);
    // Position by position, so that what a cleared box implies for the later
    // boxes is overruled by their own flags.
    for (int k = 1; k <= 16; ++k) {
        const int i = PermissionBoxIndex(k);
        if (i >= 0)
            chk_[i]->setChecked(flags.at(k - 1) == QLatin1Char('1'));
    }
    FlagCache[row] = flags;
}

void UsrGL::removeRow(int row)
{
    if (row < 0)
        return;
    // The cache must lose its entry before any selection handling runs.
    QSignalBlocker block(lst_);
    // takeItem hands over ownership of the item, hence the delete. As signals are blocked, nothing
    // reloads the boxes for the row that becomes current; callers follow up with selectRow.
    delete lst_->takeItem(row);
    FlagCache.removeAt(row);
}

void UsrGL::selectRow(int row)
{
    // setCurrentRow emits nothing when the row is already current. After the last of three rows is
    // removed, for example, row 1 may have become current while signals were blocked, and its
    // flags must be loaded directly.
    if (lst_->currentRow() == row)
        LoadOperatorFlags();
    else
        lst_->setCurrentRow(row);
}

void UsrGL::setViewMode()
{
    mode_ = ViewMode;
    txt_->setEnabled(false);
    cmd_[3]->show();
    cmd_[2]->show();
    SetCaption(cmd_[0], QStringLiteral("删 除"));
    SetCaption(cmd_[1], QStringLiteral("返 回"));
    // BeginEdit may have locked this box.
    chk_[0]->setEnabled(true);
    lst_->setEnabled(true);
}

void UsrGL::setEditLook()
{
    cmd_[3]->hide();
    cmd_[2]->hide();
    SetCaption(cmd_[1], QStringLiteral("取 消"));
    SetCaption(cmd_[0], QStringLiteral("保 存"));
    // SaveOperator and CancelMode work on the current row, so the user must not change it
    // meanwhile.
    lst_->setEnabled(false);
}

void UsrGL::BeginEdit()
{
    // The name box stays disabled as in view mode: SaveOperator uses its text to say whose flags
    // to write.
    setEditLook();
    mode_ = EditMode;
    // Nobody takes his own highest right away.
    if (txt_->text() == App().OperatorName)
        chk_[0]->setEnabled(false);
}

void UsrGL::BeginAdd()
{
    setEditLook();
    mode_ = AddMode;
    txt_->setEnabled(true);
    txt_->clear();
    for (QCheckBox *c : chk_) {
        if (c)
            c->setChecked(false);
    }
    // The new operator gets an unnamed row at the end. Its cache entry must exist before the row
    // is selected, and the empty text marks it as unfinished for LoadOperatorFlags and CancelMode.
    lst_->addItem(QString());
    FlagCache.append(QString());
    lst_->setCurrentRow(lst_->count() - 1);
    txt_->setFocus();
}

void UsrGL::CancelMode()
{
    setViewMode();
    const int row = lst_->currentRow();
    // A named row means an edit was cancelled: reloading puts the cached flags back into the
    // boxes. An unnamed one is the row from BeginAdd and is removed.
    if (row >= 0 && !lst_->item(row)->text().isEmpty()) {
        LoadOperatorFlags();
        return;
    }
    removeRow(row);
    selectRow(1);
}

void UsrGL::SaveOperator()
{
    AppState &app = App();
    const int row = lst_->currentRow();
    if (mode_ == AddMode) {
        const QString name = CleanTxt(txt_->text());
        txt_->setText(name);
        if (name.isEmpty()) {
            Ui::MsgBox(QStringLiteral("请输入新增的操作员姓名！"));
            txt_->setFocus();
            return;
        }
        // Skips the heading and the new row itself: with the new row at 3, rows 1 and 2 are
        // compared.
        for (int i = 1; i < row; ++i) {
            if (lst_->item(i)->text() == name) {
                Ui::MsgBox(QStringLiteral("账本中已经存在【") + name +
                           QStringLiteral("】这个操作员，新增的操作员不能重名！"));
                txt_->setFocus();
                return;
            }
        }
        const QString flags = BuildPermissionString(boxes(), false);
        if (!RunWrite(Sql::OperatorInsert, {app.LedgerId, name, QString(), flags}).ok()) {
            Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
            return;
        }
        // Named only after the insert succeeded; until then a cancel still removes the row.
        lst_->item(row)->setText(name);
        FlagCache[row] = flags;
        if (MainPort *main = MainPort::current())
            main->operatorAdded(name);
    } else {
        const QString name = txt_->text();
        const QString old = FlagCache.value(row);
        // Position 15 has no box to read, so its character, index 14, is carried over from the
        // cached flags; otherwise saving would reset it.
        const bool keep15 = old.size() >= 15 && old.at(14) == QLatin1Char('1');
        const QString flags = BuildPermissionString(boxes(), keep15);
        if (!RunWrite(Sql::OperatorSetFlags, {flags, app.LedgerId, name}).ok()) {
            Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
            return;
        }
        FlagCache[row] = flags;
        // The running program must follow a change to the operator's own flags.
        if (name == app.OperatorName)
            app.Permissions = flags;
        chk_[0]->setEnabled(true);
    }
    Ui::MsgBox(QStringLiteral("保存成功！"));
    setViewMode();
}

void UsrGL::DeleteOperator()
{
    AppState &app = App();
    const QString name = txt_->text();
    if (name.isEmpty()) {
        Ui::MsgBox(QStringLiteral("请选择要删除的操作员！"));
        return;
    }
    if (name == app.OperatorName) {
        Ui::MsgBox(QStringLiteral("您不能删除您自已！"));
        return;
    }
    if (!RunWrite(Sql::OperatorDelete, {app.LedgerId, name}).ok()) {
        Ui::MsgBox(QStringLiteral("连接服务器失败！请重试！"));
        return;
    }
    if (MainPort *main = MainPort::current())
        main->operatorRemoved(name);
    // Taken out of the list only after the server has deleted the operator.
    removeRow(lst_->currentRow());
    selectRow(1);
    Ui::MsgBox(QStringLiteral("删除成功！"));
}
