/*
 * Leads the user through three frames of one window: a contact that serves as the ledger id, a
 * ledger name, and the keywords for items and quantities. ConfirmContact attaches a ledger the
 * database already has, or hands an unused id on to ConfirmName and ConfirmType, whose insert
 * registers it. The steps pass their results on through the shared App() state, so the id and the
 * name have to be there before ConfirmType writes. IsNew decides whether that last step inserts a
 * row or updates one. An import from a file bypasses the later steps and ends in attach.
 */
#include "admin/ZbTyp.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "admin/AdminLogic.h"
#include "admin/AdminUi.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/LedgerMove.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "platform/Hints.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

// A box that holds a limited number of characters cuts a pasted text there,
// which can leave the first half of a character outside the basic plane;
// that half goes too, so that no broken character is ever stored.
static void LimitLength(QLineEdit *box, int max)
{
    box->setMaxLength(max);
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
        // setText raises textChanged again, so this handler runs once more on the shorter text. It
        // comes to an end because each pass takes one unit off and an empty text or a different
        // last character stops it.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            box->setText(text.chopped(1));
    });
}

namespace {

// An option button whose caption has blanks for boxes laid over it. The
// caption keeps its text; only the drawing widens each run of blanks to room
// for a keyword of three characters (narrow spaces would leave too little).
class WideBlanksRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

    // Four full-width blanks for a box of at most three characters. The constructor sizes the
    // keyword boxes from the same constant, so the drawn gap and the box change together.
    static constexpr int BlankChars = 4;

    // Only a run of two or more blanks is widened, and to the same width whatever its length; a
    // single blank is copied as it is. A, five blanks and B are drawn as A, four full-width blanks
    // and B.
    static QString Shown(const QString &caption)
    {
        QString out;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption.at(i) == QLatin1Char(' ') && i + 1 < caption.size() &&
                caption.at(i + 1) == QLatin1Char(' ')) {
                while (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char(' '))
                    ++i;
                out += QString(BlankChars, QChar(0x3000));
            } else {
                out += caption.at(i);
            }
        }
        return out;
    }

    // The base class measures the stored caption, so the hint grows by the difference between the
    // drawn and the stored text; without it the widened caption would not fit the button.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return QRadioButton::sizeHint() +
               QSize(fm.horizontalAdvance(Shown(text())) - fm.horizontalAdvance(text()), 0);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton o;
        initStyleOption(&o);
        o.text = Shown(o.text);
        p.drawControl(QStyle::CE_RadioButton, o);
    }
};

}  // namespace

static QString JoinedSentences(const QStringList &parts)
{
    const QString twoBreaks = QString(QChar(13)) + QChar(13);
    return parts.join(twoBreaks);
}

// Builds all three frames at once and leaves the texts that depend on the application state to
// onLoad. The frames share one grid cell, and the fixed size constraint fits the window to
// whichever frame is visible.
ZbTyp::ZbTyp(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("ZbTyp"));
    setWindowTitle(QStringLiteral(" 账本设置"));
    auto *outer = new QGridLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(12, 12, 12, 12);
    for (int i = 0; i < 3; ++i) {
        frm_[i] = makeFrame(i);
        outer->addWidget(frm_[i], 0, 0);
    }

    // Contact step.
    {
        auto *v = new QVBoxLayout(frm_[0]);
        v->addWidget(
            MakeLabel(frm_[0], ControlName(QStringLiteral("LabCpt"), 0), QStringLiteral("增加账本")));
        labInfo_[0] = MakeLabel(frm_[0], ControlName(QStringLiteral("LabInfo"), 0), QString());
        labInfo_[0]->setWordWrap(true);
        v->addWidget(labInfo_[0]);
        labLocal_ = MakeLabel(frm_[0], QStringLiteral("LabLocal"), QString());
        labLocal_->setWordWrap(true);
        labLocal_->hide();
        v->addWidget(labLocal_);
        auto *row = new QHBoxLayout;
        QLabel *labId = MakeLabel(frm_[0], QStringLiteral("LabID"), QStringLiteral("联系方式："));
        row->addWidget(labId);
        cmbLX_ = new QComboBox(frm_[0]);
        cmbLX_->setObjectName(QStringLiteral("CmbLX"));
        Hints::Label(labId, cmbLX_);
        row->addWidget(cmbLX_);
        txtZbID_ = new QLineEdit(frm_[0]);
        txtZbID_->setObjectName(QStringLiteral("TxtZbID"));
        LimitLength(txtZbID_, 25);
        txtZbID_->setAccessibleName(QStringLiteral("联系方式号码（账本编号）"));
        row->addWidget(txtZbID_, 1);
        v->addLayout(row);
        auto *buttons = new QHBoxLayout;
        // A ledger exported from another database (the trial file) comes in
        // whole, under its own id.
        QPushButton *fromFile =
            MakeButton(frm_[0], QStringLiteral("CmdImportLedger"), QStringLiteral("从文件导入账本…"));
        buttons->addWidget(fromFile);
        connect(fromFile, &QPushButton::clicked, this, &ZbTyp::ImportLedgerFile);
        Hints::Tip(fromFile, QStringLiteral("导入在另一个数据库中用“导出账本…”写出的账本文件（.qingbu）"));
        buttons->addStretch();
        QPushButton *ok = MakeButton(frm_[0], ControlName(QStringLiteral("Cmd"), 3), QStringLiteral("确 定"));
        QPushButton *cancel =
            MakeButton(frm_[0], ControlName(QStringLiteral("Cmd"), 2), QStringLiteral("取 消"));
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        v->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &ZbTyp::ConfirmContact);
        addKeyCommands(ok, cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Name step.
    {
        auto *v = new QVBoxLayout(frm_[1]);
        v->addWidget(
            MakeLabel(frm_[1], ControlName(QStringLiteral("LabCpt"), 1), QStringLiteral("账本名称")));
        labInfo_[1] = MakeLabel(frm_[1], ControlName(QStringLiteral("LabInfo"), 1), QString());
        v->addWidget(labInfo_[1]);
        txtZbNm_ = new QLineEdit(frm_[1]);
        txtZbNm_->setObjectName(QStringLiteral("TxtZbNm"));
        txtZbNm_->setAccessibleName(QStringLiteral("账本名称"));
        LimitLength(txtZbNm_, 11);
        v->addWidget(txtZbNm_);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton *ok = MakeButton(frm_[1], ControlName(QStringLiteral("Cmd"), 5), QStringLiteral("确 定"));
        QPushButton *cancel =
            MakeButton(frm_[1], ControlName(QStringLiteral("Cmd"), 4), QStringLiteral("取 消"));
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        v->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &ZbTyp::ConfirmName);
        addKeyCommands(ok, cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Type step.
    {
        auto *v = new QVBoxLayout(frm_[2]);
        v->addWidget(
            MakeLabel(frm_[2], ControlName(QStringLiteral("LabCpt"), 2), QStringLiteral("账本类型设置")));
        const auto &types = LedgerTypeTable();
        // The index of a button is also its index in LedgerTypeTable; ConfirmType relies on that
        // to look up the keywords.
        for (int i = 0; i < kCustomLedgerType; ++i) {
            opt_[i] = new QRadioButton(types.at(i).caption, frm_[2]);
            opt_[i]->setObjectName(ControlName(QStringLiteral("Opt"), i));
            v->addWidget(opt_[i]);
        }
        // The custom keyword boxes sit in the blanks of the custom caption.
        auto *custom = new QWidget(frm_[2]);
        opt_[kCustomLedgerType] = new WideBlanksRadio(types.at(kCustomLedgerType).caption, custom);
        opt_[kCustomLedgerType]->setObjectName(ControlName(QStringLiteral("Opt"), kCustomLedgerType));
        // The boxes are placed by hand, not by a layout, so the button needs its final size now:
        // its width and height are read below for the boxes and the container.
        opt_[kCustomLedgerType]->adjustSize();
        const QFontMetrics fm(opt_[kCustomLedgerType]->font());
        const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, opt_[4]) +
                              style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, opt_[4]);
        const QString shown = WideBlanksRadio::Shown(opt_[kCustomLedgerType]->text());
        const qsizetype firstBlank = shown.indexOf(QChar(0x3000));
        // The search for the second gap begins at the first enumeration comma (U+3001), past the
        // first gap. The custom caption therefore needs a run of blanks on both sides of such a
        // comma.
        const qsizetype secondBlank = shown.indexOf(QChar(0x3000), shown.indexOf(QChar(0x3001)));
        const int blankWidth = fm.horizontalAdvance(QString(WideBlanksRadio::BlankChars, QChar(0x3000)));
        for (int i = 0; i < 2; ++i) {
            txt_[i] = new QLineEdit(custom);
            txt_[i]->setObjectName(ControlName(QStringLiteral("Txt"), i));
            LimitLength(txt_[i], 3);
            txt_[i]->setFrame(false);
            txt_[i]->setAccessibleName(i == 0 ? QStringLiteral("自定义的项目关键词")
                                              : QStringLiteral("自定义的数量关键词"));
            const int x = indicator + fm.horizontalAdvance(shown.left(i == 0 ? firstBlank : secondBlank));
            // Two pixels stay free at both ends of the gap: in a gap 64 pixels wide the box is 60
            // wide and begins 2 pixels in.
            txt_[i]->setGeometry(x + 2, 0, blankWidth - 4, opt_[4]->height());
        }
        custom->setFixedSize(opt_[4]->width(), opt_[4]->height());
        v->addWidget(custom);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton *ok = MakeButton(frm_[2], ControlName(QStringLiteral("Cmd"), 0), QStringLiteral("确 定"));
        QPushButton *cancel =
            MakeButton(frm_[2], ControlName(QStringLiteral("Cmd"), 1), QStringLiteral("取 消"));
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        v->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &ZbTyp::ConfirmType);
        addKeyCommands(ok, cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    opt_[kCustomLedgerType]->setChecked(true);
    showStep(0);
}

QFrame *ZbTyp::makeFrame(int index)
{
    auto *f = new QFrame(this);
    f->setObjectName(ControlName(QStringLiteral("Frm"), index));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// Moves the focus as well: to the contact box, the name box or, on the type step, a checked
// option. Nothing is validated or saved here, so the window can also be opened directly on a later
// step.
void ZbTyp::showStep(int frame)
{
    for (int i = 0; i < 3; ++i)
        frm_[i]->setVisible(i == frame);
    QWidget *first = txtZbID_;
    if (frame == 1)
        first = txtZbNm_;
    else if (frame == 2)
        for (QRadioButton *o : opt_)
            if (o->isChecked())
                first = o;
    first->setFocus(Qt::OtherFocusReason);
}

void ZbTyp::setContact(const QString &ledgerId)
{
    txtZbID_->setText(ledgerId);
}

void ZbTyp::setLedgerName(const QString &name)
{
    txtZbNm_->setText(name);
}

// Fills in what the constructor left open: the keywords in use, the contact kinds and the
// explanatory texts. The combo box is cleared first, so that a repeated load does not list the
// kinds twice.
void ZbTyp::onLoad()
{
    txt_[0]->setText(App().ItemWord);
    txt_[1]->setText(App().QtyWord);
    cmbLX_->clear();
    // The position in this list is what ConfirmContact passes to NormaliseContact as the kind, so
    // the order of the names matters.
    cmbLX_->addItems(ContactKindNames());
    cmbLX_->setCurrentIndex(0);
    SetCaption(labInfo_[0],
               JoinedSentences({QStringLiteral("您的数据存放在云端服务器上，称为一个“账本”。"),
                                QStringLiteral("一个账本对应一个手机号（或QQ号、或邮箱），"),
                                QStringLiteral("用于明确账本归属，在忘记密码时也用于找回密码。"),
                                QStringLiteral("请准确输入您的手机号码、或QQ号码、或电子邮箱。")}));
    // The sentence above speaks of a server; on the embedded database the
    // ledgers are in a file on this computer, and the label says which.
    const bool local = App().Db.backend == QLatin1String("sqlite");
    labLocal_->setText(local ? QStringLiteral("试用版：数据保存在本机文件 ") +
                                   QFileInfo(App().Db.sqliteFile).absoluteFilePath() + QStringLiteral(" 中。")
                             : QString());
    labLocal_->setVisible(local);
    // The message for an empty name is this caption.
    nameHint_ = JoinedSentences({QStringLiteral("请输入账本名称，如："),
                                 QStringLiteral("   “现金银行收支账”、“库存物品进出账”、"),
                                 QStringLiteral("   “对外应收应付账”、“专项资金消费账”……")});
    SetCaption(labInfo_[1], nameHint_);
}

// The result keeps three cases apart: not ok means the question failed, ok without a row means the
// id was not found, and a row carries the ledger's name as its value.
DbResult ZbTyp::testExistence(const QString &ledgerId)
{
    // The window is disabled while the query runs, so that its buttons cannot start a second step
    // in the meantime.
    Ui::SetEnabled(this, false);
    DbResult r = RunQuery(Sql::LedgerNameOf, {ledgerId});
    Ui::SetEnabled(this, true);
    return r;
}

// Where the server keeps shops apart, another shop's ledger is not among the
// rows this login reads; only the server's function can tell that its id is
// in use. A server without the function refuses the statement, which costs
// no connection, and the registration goes on as before.
ZbTyp::Taken ZbTyp::takenElsewhere(const QString &ledgerId)
{
    if (App().Db.backend != QLatin1String("postgresql"))
        return Taken::No;
    Ui::SetEnabled(this, false);
    const DbResult r = RunQuery(Sql::LedgerIdTaken, {ledgerId});
    Ui::SetEnabled(this, true);
    // Without an answer the id counts as neither free nor taken; ConfirmContact then stops with a
    // message instead of starting a registration.
    if (r.outcome == DbOutcome::NotSent || r.outcome == DbOutcome::Lost)
        return Taken::Unknown;
    if (!r.ok())
        return Taken::No;
    const QString v = r.value().toLower();
    return v == QLatin1String("t") || v == QLatin1String("true") || v == QLatin1String("1") ? Taken::Yes
                                                                                            : Taken::No;
}

// Common end for a contact already registered, an imported file and an insert that another client
// got ahead of. The lookup by id comes first, so that a ledger already listed is selected rather
// than added a second time. Without a main window only the reply is set and the window closed.
void ZbTyp::attach(const QString &ledgerId, const QString &name)
{
    App().DialogReply = QStringLiteral("OK");
    if (MainPort *main = MainPort::current()) {
        const int found = FindLedgerIndex(main->ledgerIds(), ledgerId);
        if (found >= 0)
            main->selectLedger(found);
        else
            main->ledgerAdded(ledgerId, name);
    }
    accept();
}

void ZbTyp::ImportLedgerFile()
{
    const QString title = QStringLiteral("导入账本");
    const QString file =
        Ui::OpenFileDialog(title, QDir::homePath(), QStringLiteral("晴簿账本文件 (*.qingbu);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    Ui::SetBusy(true);
    const LedgerMoveResult r = ImportLedger(file);
    Ui::SetBusy(false);
    // ok chooses only the icon, while stored decides about attaching. An import reported with a
    // warning is therefore still attached when its ledger was stored.
    Ui::MsgBox(r.message, Ui::Buttons::Ok, r.ok ? Ui::Icon::Information : Ui::Icon::Exclamation, title);
    if (r.stored)
        attach(r.ledger, r.name);
}

// Settles the id before anything is registered, in this order: normalise the input, look for a
// ledger this login can read, then ask whether the id is in use out of its sight. Only an id that
// gets through all three moves on to the name step.
void ZbTyp::ConfirmContact()
{
    const int kind = cmbLX_->currentIndex();
    const ContactResult c = NormaliseContact(txtZbID_->text(), kind);
    txtZbID_->setText(c.text);
    if (!c.message.isEmpty()) {
        Ui::MsgBox(c.message);
        return;
    }
    const DbResult r = testExistence(c.text);
    if (!r.ok()) {
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
        return;
    }
    if (r.count() > 0) {
        attach(c.text, r.value());
        return;
    }
    switch (takenElsewhere(c.text)) {
        case Taken::Unknown:
            Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
            return;
        case Taken::Yes:
            Ui::MsgBox(QStringLiteral("该联系方式已被其他用户注册，请换一个！"));
            return;
        case Taken::No:
            break;
    }
    IsNew = true;
    App().LedgerId = c.text;
    txtZbNm_->setText(ProposedLedgerName(App().LedgerName));
    showStep(1);
}

void ZbTyp::ConfirmName()
{
    // The number sign is removed before the test for an empty name, so a name made up of nothing
    // but such signs gets the hint as well.
    const QString name = CleanTxt(txtZbNm_->text()).remove(QLatin1Char('#'));
    txtZbNm_->setText(name);
    if (name.isEmpty()) {
        Ui::MsgBox(nameHint_);
        return;
    }
    App().LedgerName = name;
    // When renaming, the new name leaves through App().LedgerName alone; this window writes
    // nothing to the database for it.
    if (RenameMode == 1) {
        accept();
        return;
    }
    showStep(2);
}

// Takes the keywords from the table, or from the two boxes for the custom type, and puts them into
// the shared state before writing. An existing ledger is updated and the window closes. A new one
// is inserted; if that fails, the code tells apart a ledger that can now be read, an id held
// elsewhere and a plain failure.
void ZbTyp::ConfirmType()
{
    int chosen = kCustomLedgerType;
    for (int i = 0; i < 5; ++i) {
        if (opt_[i]->isChecked())
            chosen = i;
    }
    QString item = LedgerTypeTable().at(chosen).item;
    QString qty = LedgerTypeTable().at(chosen).qty;
    if (chosen == kCustomLedgerType) {
        item = CleanTxt(txt_[0]->text());
        qty = CleanTxt(txt_[1]->text());
        txt_[0]->setText(item);
        txt_[1]->setText(qty);
        if (item.isEmpty() || qty.isEmpty()) {
            Ui::MsgBox(QStringLiteral("如果选择自定义账本类型，请输入关键词！"));
            return;
        }
    }
    AppState &app = App();
    app.ItemWord = item;
    app.QtyWord = qty;

    // IsNew is set only in ConfirmContact, so a window opened straight on a later step arrives
    // here and changes the ledger that app.LedgerId names.
    if (!IsNew) {
        if (!RunWrite(Sql::LedgerSetType, {app.LedgerName, item, qty, app.LedgerId}).ok()) {
            Ui::MsgBox(QStringLiteral("账本设置保存失败，请检查网络连接是否正常，然后重试！"),
                       Ui::Buttons::Ok, Ui::Icon::Information, QStringLiteral("提示"));
            return;
        }
        accept();
        return;
    }

    const DbResult inserted =
        RunWrite(Sql::LedgerInsert, {app.LedgerId, app.LedgerName, item, qty, QStringLiteral("自已注册"),
                                     ServerNow(), QStringLiteral("您好！")});
    if (!inserted.ok()) {
        // Another client may have registered the same id a moment ago: then
        // the ledger exists and is attached like any existing one.
        if (const DbResult existing = testExistence(app.LedgerId); existing.count() > 0) {
            // The name comes from the stored row, not from the name step, since the other client
            // may have chosen a different one.
            attach(app.LedgerId, existing.value());
            return;
        }
        // ... or another shop, whose ledger this login cannot attach.
        if (inserted.outcome == DbOutcome::Duplicate && takenElsewhere(app.LedgerId) == Taken::Yes) {
            Ui::MsgBox(QStringLiteral("该联系方式已被其他用户注册，请换一个！"));
            app.ItemWord.clear();
            showStep(0);
            return;
        }
        Ui::MsgBox(QStringLiteral("注册新账本失败，请检查网络连接是否正常，然后重试！"), Ui::Buttons::Ok,
                   Ui::Icon::Information, QStringLiteral("提示"));
        app.ItemWord.clear();
        showStep(0);
        return;
    }
    // The first operator is written under the new ledger's id, so this waits until the ledger
    // insert has succeeded.
    RunWrite(Sql::OperatorInsertFirst, {app.LedgerId, QStringLiteral("管理员"), QString()});
    if (MainPort *main = MainPort::current())
        main->ledgerAdded(app.LedgerId, app.LedgerName);
    Ui::DoEvents(1);
    app.DialogReply = QStringLiteral("OK");
    accept();
}
