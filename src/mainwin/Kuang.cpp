/*
 * Runs the main window, one form that serves as three screens: ledger choice (0), login (1) and
 * quick entry (2). Cmd starts OpenLedger, LoginOperator or SaveQuickEntry by ScreenMode; the first
 * two move on through SetScreenMode, which rearranges the shared controls and loads the new
 * screen's list. CmbZbNm and CmbZbID hold ledger names and ids row for row, so they have to change
 * together. The balance fields keep the last balance read with the change count it belongs to, and
 * the save, the item box and window activation use them to decide whether a new read is needed.
 */
#include "mainwin/Kuang.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "core/Announcement.h"
#include "core/AppState.h"
#include "core/Backup.h"
#include "core/CallGuard.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/Pinyin.h"
#include "core/ProcessGuard.h"
#include "core/Restore.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "mainwin/Hooks.h"
#include "mainwin/LedgerList.h"
#include "mainwin/Login.h"
#include "mainwin/QuickEntry.h"
#include "mainwin/ScreenTexts.h"
#include "mainwin/ServerSettings.h"
#include "mainwin/UserSettings.h"
#include "platform/Colours.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/ItemPopup.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"

namespace {

const QChar CR(13);

// 15 twips make a pixel on a 96 dpi screen.
constexpr int Twips(int t)
{
    // Adding 7 before the division rounds to the nearest pixel for lengths from 0 up: 50 gives 57
    // / 15 = 3, and 100 gives 107 / 15 = 7.
    return (t + 7) / 15;
}

// Fixed geometry of the form (pixels).
constexpr int FormWidth = 560;
// The status line's row included.
constexpr int FormHeight = 422;
constexpr int HintTop = 204;
constexpr int HintHeight = 132;
// On a screen too low for the form the hint keeps at least two lines.
constexpr int HintMinimum = 40;
constexpr int ButtonTop = 352;
constexpr int StatusTop = 392;
constexpr int InputTop = 106;
constexpr int CaptionTop = 84;

QLabel *makeLabel(QWidget *parent, const char *name)
{
    return MakeLabel(parent, QLatin1String(name), QString());
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    return MakeButton(parent, QLatin1String(name), text);
}

QComboBox *makeCombo(QWidget *parent, const char *name, bool editable)
{
    QComboBox *c = MakeCombo(parent, QLatin1String(name), QRect(), editable);
    c->setMaxVisibleItems(15);
    return c;
}

// A ledger page in the palette's colours: a light page on a light style, a
// dark one on a dark style.
QPixmap decoration(const QPalette &palette)
{
    QPixmap pm(52, 52);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor page = palette.color(QPalette::Base);
    p.setPen(QPen(Readable(palette.color(QPalette::Highlight), page, 3.0), 2));
    p.setBrush(page);
    p.drawRoundedRect(QRectF(6, 4, 40, 44), 4, 4);
    p.setPen(QPen(Readable(kDefaultHintColor, page, 3.0), 2));
    // Three lines, at y 16, 26 and 36, inside the page that reaches from 4 to 48.
    for (int y = 16; y <= 36; y += 10)
        p.drawLine(14, y, 38, y);
    return pm;
}

}  // namespace

Kuang::Kuang()
{
    setObjectName(QStringLiteral("Kuang"));
    // Kept as a replaceable function; AddLedger skips the call when it is empty.
    registrationOpener = [] { OpenRegistration(); };
    buildControls();
    WindowPlace::Attach(this)->onFit([this](const QSize &room) { fitToRoom(room); });
    // The damaged-file message offers the restore where this screen would:
    // before a login, or to an operator with position 1.
    const QPointer<Kuang> self(this);
    // The hooks sit in App(), not in the window, so they hold a QPointer: once the window is gone
    // it reads as null, the restore is not allowed and nothing is called. Off the entry screen the
    // right is not asked for, because the test stops at ScreenMode != 2.
    App().Hooks.restoreAllowed = [self] {
        return self && App().Db.backend == QLatin1String("sqlite") && (self->ScreenMode != 2 || HasRight(1));
    };
    App().Hooks.restore = [self] {
        if (self)
            self->RestoreData();
    };
}

Kuang::~Kuang()
{
    // Clears both hooks with the window that filled them, so that App() keeps no function that
    // speaks for a destroyed window.
    App().Hooks.restoreAllowed = nullptr;
    App().Hooks.restore = nullptr;
}

void Kuang::buildControls()
{
    // A fixed size (equal minimum and maximum in the size hints) and no
    // maximise button: window managers offer neither resizing nor maximising.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Controls of different screens share places: the four combo boxes start on one rectangle, Txt
    // and TxtPwd on another, Cmd and Cmd2 on a third. SetScreenMode has to hide one before the
    // other is of use, or move it aside as it does with Cmd.
    setFixedSize(FormWidth, FormHeight);
    setWindowTitle(ScreenTexts::Caption());

    LabTop = makeLabel(this, "LabTop");
    LabTop->setFont(KaiFont(40));
    LabTop->setAlignment(Qt::AlignCenter);
    LabTop->setGeometry(76, 6, FormWidth - 2 * 76, 64);

    Img = makeLabel(this, "Img");
    Img->setGeometry(16, 12, 52, 52);
    Img->setPixmap(decoration(palette()));

    Lab1 = makeLabel(this, "Lab1");
    Lab1->setText(QStringLiteral("服务器"));
    Lab1->setGeometry(24, CaptionTop, 200, 20);
    Lab2 = makeLabel(this, "Lab2");
    Lab2->setText(QStringLiteral("账本名称"));
    Lab2->setGeometry(232, CaptionTop, 190, 20);

    Cmb = makeCombo(this, "Cmb", true);
    Cmb->setGeometry(24, InputTop, 200, 28);
    CmbZbNm = makeCombo(this, "CmbZbNm", false);
    CmbZbNm->setGeometry(Cmb->geometry());
    // A click reaches the list through the filter, which decides whether it
    // opens the registration window instead.
    CmbZbNm->setFocusPolicy(Qt::TabFocus);
    // Stays hidden. It carries the id for each name in CmbZbNm at the same index, so every
    // insertion, removal and selection in one box needs its twin in the other.
    CmbZbID = makeCombo(this, "CmbZbID", false);
    CmbZbID->setGeometry(Cmb->geometry());
    CmbZbID->hide();
    CmbUser = makeCombo(this, "CmbUser", false);
    CmbUser->setGeometry(Cmb->geometry());

    Txt = new QLineEdit(this);
    Txt->setObjectName(QStringLiteral("Txt"));
    Txt->setGeometry(232, InputTop, 160, 28);
    TxtPwd = new QLineEdit(this);
    TxtPwd->setObjectName(QStringLiteral("TxtPwd"));
    TxtPwd->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*" (the style's own mark is a dot).
    TxtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    TxtPwd->setGeometry(Txt->geometry());

    Cmd2 = makeButton(this, "Cmd2", QStringLiteral("删除账本"));
    Cmd2->setGeometry(440, InputTop - 2, 96, 32);
    Cmd = makeButton(this, "Cmd", QStringLiteral("打开账本"));
    Cmd->setGeometry(Cmd2->geometry());

    Chk = new QCheckBox(QStringLiteral("下次自动打开该账本"), this);
    Chk->setObjectName(QStringLiteral("Chk"));
    Chk->setGeometry(24, 144, 200, 22);
    Chk2 = new QCheckBox(QStringLiteral("记住密码"), this);
    Chk2->setObjectName(QStringLiteral("Chk2"));
    Chk2->setGeometry(232, 144, 160, 22);

    Lab4 = makeLabel(this, "Lab4");
    Lab4->setText(QStringLiteral("当前存量：12345"));
    Lab4->setGeometry(24, 144, 200, 22);
    Lab4->setCursor(Qt::PointingHandCursor);
    // A link's colour says it can be clicked.
    KeepReadableText(Lab4, [](const QPalette &p) { return p.color(QPalette::Link); });
    Lab5 = makeLabel(this, "Lab5");
    Lab5->setText(QStringLiteral("+100  已保存！"));
    Lab5->setGeometry(232, 144, 304, 22);
    KeepReadableText(Lab5, [](const QPalette &) { return QColor(0x00, 0x80, 0x00); });

    labHello = makeLabel(this, "labHello");
    labHello->setGeometry(24, 174, 512, 22);
    LabWelcome = makeLabel(this, "LabWelcome");
    LabWelcome->setGeometry(24, CaptionTop, 400, 20);

    Lab3 = makeLabel(this, "Lab3");
    Lab3->setGeometry(24, HintTop, 512, HintHeight);
    Lab3->setWordWrap(true);
    Lab3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    CmdHelp = makeButton(this, "CmdHelp", QStringLiteral("软 件 说 明"));
    CmdHelp->setGeometry(24, ButtonTop, 160, 32);
    CmdMenu = makeButton(this, "CmdMenu", QStringLiteral("系 统 管 理"));
    CmdMenu->setGeometry(200, ButtonTop, 160, 32);
    CmdRpt = makeButton(this, "CmdRpt", QStringLiteral("统 计 报 表"));
    CmdRpt->setGeometry(376, ButtonTop, 160, 32);
    // In the place the report button takes on the other screens.
    CmdSrvSet = makeButton(this, "CmdSrvSet", QStringLiteral("服务器设置…"));
    CmdSrvSet->setGeometry(CmdRpt->geometry());
    // In the system menu's place, which this screen has not.
    CmdRestore = makeButton(this, "CmdRestore", QStringLiteral("恢复数据…"));
    CmdRestore->setGeometry(CmdMenu->geometry());

    // Who and where the user is, and when the last entry was saved.
    LabStatus = makeLabel(this, "LabStatus");
    LabStatus->setTextFormat(Qt::PlainText);
    LabStatus->setFrameShape(QFrame::StyledPanel);
    LabStatus->setFrameShadow(QFrame::Sunken);
    LabStatus->setGeometry(24, StatusTop, 512, 22);

    CmdWait = makeButton(this, "CmdWait", QStringLiteral("正在打开账本……"));
    CmdWait->setFocusPolicy(Qt::NoFocus);
    CmdWait->setStyleSheet(
        QStringLiteral("QPushButton#CmdWait { background: #FFFFE0; border: 2px solid #8080FF; color: "
                       "#000080; padding: 4px; }"));
    CmdWait->resize(340, 44);
    CmdWait->hide();

    Menu_ShowSL = new QMenu(this);
    Menu_ShowSL->setObjectName(QStringLiteral("Menu_ShowSL"));
    Menu_SeeSL = Menu_ShowSL->addAction(QString());
    Menu_SeeSL->setObjectName(QStringLiteral("Menu_SeeSL"));
    Menu_AutoShowSet = Menu_ShowSL->addAction(QString());
    Menu_AutoShowSet->setObjectName(QStringLiteral("Menu_AutoShowSet"));

    // A screen reader names each field by the label over it, whichever
    // screen shows it; the ledger list and the buttons have names of their own.
    Hints::Label(Lab1, {Cmb, CmbUser});
    Hints::Label(Lab2, {Txt, TxtPwd});
    Hints::Name(CmbZbNm, QStringLiteral("账本名称"));
    Hints::Tip(CmbZbNm, QStringLiteral("选择要打开的账本，或选“添加账本”"));
    Hints::Tip(Cmd2, QStringLiteral("把选中的账本从您的账本列表中去掉"));
    Hints::Tip(CmdHelp, QStringLiteral("软件说明、关于和服务网站；按 F1 直接打开本屏的说明"));
    Hints::Tip(CmdMenu, QStringLiteral("操作员、密码、公告和账本设置"));
    Hints::Tip(CmdRpt, QStringLiteral("明细账、汇总表、存量表和帐目审核"));
    Hints::Tip(CmdSrvSet, QStringLiteral("数据存放在哪里：本机文件或数据库服务器"));
    Hints::Tip(CmdRestore, QStringLiteral("从备份文件恢复本机的数据"));
    Hints::Tip(Chk2, QStringLiteral("在本机记住这个操作员的密码"));

    // Tab order follows the screens: input, input, action.
    setTabOrder(CmbZbNm, Cmb);
    setTabOrder(Cmb, CmbUser);
    setTabOrder(CmbUser, Txt);
    setTabOrder(Txt, TxtPwd);
    setTabOrder(TxtPwd, Cmd);
    // The bottom row from left to right on the first screen too.
    setTabOrder(CmdRpt, CmdRestore);
    setTabOrder(CmdRestore, CmdSrvSet);

    connect(Cmd, &QPushButton::clicked, this, [this] { runCommand(); });
    connect(Cmd2, &QPushButton::clicked, this, [this] { RemoveLedger(); });
    connect(CmdHelp, &QPushButton::clicked, this, [this] { ShowHelpMenu(*this); });
    connect(CmdMenu, &QPushButton::clicked, this, [this] { ShowSystemMenu(*this); });
    connect(CmdRpt, &QPushButton::clicked, this, [this] { ShowReportMenu(*this); });
    connect(CmdSrvSet, &QPushButton::clicked, this, [] { ShowServerSettings(); });
    connect(CmdRestore, &QPushButton::clicked, this, [this] { RestoreData(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex. That is why
    // selectLedgerEntry, selectOperator and selectItem call these handlers themselves after
    // setting an index.
    connect(CmbZbNm, &QComboBox::activated, this, [this](int i) { onLedgerSelected(i); });
    connect(CmbUser, &QComboBox::activated, this, [this](int i) { onOperatorSelected(i); });
    connect(Cmb, &QComboBox::activated, this, [this](int i) { onItemChosen(i); });
    connect(Cmb, &QComboBox::editTextChanged, this, [this](const QString &t) { onItemTextChanged(t); });
    connect(Txt, &QLineEdit::textChanged, this, [this](const QString &t) { onQuantityChanged(t); });
    connect(Chk, &QCheckBox::toggled, this, [this](bool on) { onAutoLoginToggled(on); });
    connect(Chk2, &QCheckBox::toggled, this, [this](bool on) { onRememberToggled(on); });
    connect(Menu_SeeSL, &QAction::triggered, this, [this] { SeeBalance(); });
    connect(Menu_AutoShowSet, &QAction::triggered, this, [this] { ToggleAutoShowBalance(); });

    // Ctrl+Q asks what the close box asks.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("QuitKey"));
    connect(quit, &QShortcut::activated, this, [this] { close(); });
    // Ctrl+Z reaches this only where no text box takes it (eventFilter).
    auto *undo = new QShortcut(QKeySequence::Undo, this);
    undo->setObjectName(QStringLiteral("UndoKey"));
    connect(undo, &QShortcut::activated, this, [this] {
        if (undoTakesEntry(focusWidget()))
            UndoLastEntry();
    });

    // Enter in the item box moves on to the quantity; Enter in the quantity or the password does
    // what a press of Cmd does.
    Events::OnEnter(Txt, [this] { runCommand(); });
    Events::OnEnter(TxtPwd, [this] { runCommand(); });
    Events::OnEnter(Cmb, [this] { Txt->setFocus(); });
    ItemPopup::Attach(Cmb);
    // These are the objects eventFilter compares with; one missing here would never reach its
    // branch there.
    for (QObject *o :
         {static_cast<QObject *>(Cmb), static_cast<QObject *>(CmbZbNm), static_cast<QObject *>(CmbUser),
          static_cast<QObject *>(Lab4), static_cast<QObject *>(Txt)})
        o->installEventFilter(this);
}

// ---- load, activation, close ---------------------------------------------------

void Kuang::onLoad()
{
    TrayInstall(*this);
    ScreenMode = 0;
    // Loads the ledger list as well, which puts the remembered ledger's id into App().LedgerId for
    // the test below.
    SetScreenMode(0);
    // The focus starts on the button, so that the list itself offers the
    // registration only when the user goes into it.
    Cmd->setFocus();
    AppState &a = App();
    // An empty id means no ledger is remembered, as after RemoveLedger, and then the automatic
    // opening is not considered at all.
    if (!a.LedgerId.isEmpty()) {
        a.AutoOpen = UserSettings::ReadsAsNumber(UserSettings::AutoOpen()) == 1 ? 1 : 0;
        if (a.AutoOpen == 1) {
            Chk->setChecked(true);
            OpenLedger();
        }
    }
    LoadTimeSize = size();
    // Centred and then moved 3 pixels to the left: (560 - 340) / 2 - 3 = 107.
    CmdWait->move((FormWidth - CmdWait->width()) / 2 - Twips(50), Lab1->y());
}

void Kuang::onActivate()
{
    // The pooled connection may have been opened or replaced meanwhile.
    updateStatus();
    // The marker shares DialogReply with the answers of dialogs, so a window used in between may
    // have overwritten it. It is put back each time the user returns to the ledger screen.
    if (ScreenMode == 0)
        armAddPrompt();
    const QWidget *f = focusWidget();
    // A usable focus is left where it is, so that coming back from another window does not take
    // the user out of a half-filled field.
    if (!f || !f->isVisibleTo(this) || !f->isEnabled())
        placeFocus();
    // Another window may have changed the ledger while this one was inactive.
    refreshStaleBalance();
}

QString Kuang::helpPage() const
{
    switch (ScreenMode) {
        case 0:
            return QStringLiteral("Kuang-ledgers");
        case 1:
            return QStringLiteral("Kuang-login");
        default:
            return QStringLiteral("Kuang-entry");
    }
}

bool Kuang::onQueryClose()
{
    return ConfirmExit(*this);
}

void Kuang::changeEvent(QEvent *e)
{
    Form::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    // Changes to any other state are passed on at once; only minimising is looked at again after
    // MinimiseSettleMs.
    if (!isMinimized()) {
        WindowStateChanged(*this);
        return;
    }
    // X11 reads the state from the window's properties as they change: a
    // window just brought back from the tray is reported minimised for a few
    // milliseconds, then normal again. Only a state that holds takes it into
    // the tray.
    QTimer::singleShot(MinimiseSettleMs, this, [this] {
        if (isMinimized())
            WindowStateChanged(*this);
    });
}

bool Kuang::eventFilter(QObject *watched, QEvent *e)
{
    // Qt offers a key to the focused widget as a ShortcutOverride before it tries the shortcuts.
    // Returning true keeps the box's own handler away, which would claim the key and undo the
    // choice made here.
    if ((watched == Txt || watched == Cmb) && e->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(e)->matches(QKeySequence::Undo)) {
        // Ignored, the key goes on to the window's shortcut; accepted, to the
        // box, which undoes its own typing.
        e->setAccepted(!undoTakesEntry(watched));
        return true;
    }
    // Opening the box's own list or switching to another window also takes the focus, but the user
    // has not finished with the item then. Without the two exceptions onItemBoxLeft would look up
    // and replace the text in the middle of a choice.
    if (watched == Cmb && e->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason &&
        static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason) {
        onItemBoxLeft();
        return false;
    }
    if (watched == CmbUser && e->type() == QEvent::KeyPress && ScreenMode == 1) {
        const QString t = static_cast<QKeyEvent *>(e)->text();
        // Printable characters send the user on to the password. Arrow keys carry no text and Tab
        // no printable one, so they keep working in the operator list.
        if (!t.isEmpty() && t.at(0).isPrint())
            TxtPwd->setFocus();
        return false;
    }
    if (watched == CmbZbNm) {
        // Closing the drop-down list gives the focus back with the pop-up reason; that is not the
        // user entering the list and must not lead to the registration.
        if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason) {
            onLedgerListFocus();
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress && !CmbZbNm->hasFocus()) {
            // The first click into the list is its receiving the focus; with
            // nothing but the add entry it leads to the registration window.
            if (ScreenMode == 0 && CmbZbNm->count() == 1 && addPromptArmed()) {
                onLedgerListFocus();
                return true;
            }
            // The box has the Tab focus policy, so a click alone would not focus it. Returning
            // false afterwards lets the same click open the list.
            CmbZbNm->setFocus(Qt::MouseFocusReason);
            return false;
        }
    }
    if (watched == Lab4 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        ShowBalanceMenu();
        return true;
    }
    return Form::eventFilter(watched, e);
}

// ---- screens -------------------------------------------------------------------

void Kuang::SetScreenMode(int mode)
{
    // Switches the form to another screen: controls and texts first, the screen's list last. The
    // loading can re-enter this method: with an automatic login, LoadOperators reaches
    // LoginOperator, which calls SetScreenMode(2) before the call for screen 1 has returned. What
    // follows the branches therefore has to go by ScreenMode and not by the parameter.
    AppState &a = App();
    Cmd2->hide();
    Chk2->hide();
    Lab4->hide();
    Lab5->hide();
    CmdSrvSet->setVisible(mode == 0);
    CmdRestore->setVisible(mode == 0);
    // Set before any list is loaded, because handlers called by the loading, such as
    // onOperatorSelected, do nothing unless ScreenMode already fits.
    ScreenMode = mode;
    setWindowTitle(ScreenTexts::Caption());
    const QColor hint = kDefaultHintColor;
    if (mode == 0) {
        setTitle(QStringLiteral("晴 簿 云 记 账"));
        // The list grows to 200 * 1.45 = 290 pixels and ends at x 314. Cmd then goes to 440 - 96 -
        // 7 = 337, between the list and Cmd2.
        CmbZbNm->setGeometry(Cmb->x(), Cmb->y(), int(Cmb->width() * 1.45), Cmb->height());
        Cmd->move(Cmd2->x() - Cmd->width() - Twips(100), Cmd->y());
        Cmd2->show();
        for (QWidget *w :
             {static_cast<QWidget *>(Txt), static_cast<QWidget *>(Cmb), static_cast<QWidget *>(labHello),
              static_cast<QWidget *>(CmdMenu), static_cast<QWidget *>(CmdRpt), static_cast<QWidget *>(TxtPwd),
              static_cast<QWidget *>(CmbUser)})
            w->hide();
        CmbZbNm->show();
        Chk->show();
        Lab1->setText(QString());
        Lab2->setText(QString());
        Cmd->setText(QStringLiteral("打开账本"));
        Hints::Tip(Cmd, QStringLiteral("打开选中的账本"), QStringLiteral("Enter"));
        Hints::Tip(Chk, QStringLiteral("下次启动时直接打开这个账本"));
        Chk->setText(QStringLiteral("下次自动打开该账本"));
        if (a.AutoOpen == 1)
            Chk->setChecked(true);
        LabWelcome->setText(ScreenTexts::Welcome());
        LabWelcome->move(Lab1->pos());
        LabWelcome->show();
        LabWelcome->raise();
        setHint(ScreenTexts::VendorHint(), &hint);
        Lab3->setCursor(Qt::PointingHandCursor);
        LoadLedgerList();
    } else if (mode == 1) {
        setTitle(a.LedgerName);
        LabWelcome->hide();
        Cmd->move(Cmd2->x(), Cmd->y());
        for (QWidget *w :
             {static_cast<QWidget *>(CmbZbNm), static_cast<QWidget *>(Cmb), static_cast<QWidget *>(labHello),
              static_cast<QWidget *>(CmdRpt), static_cast<QWidget *>(Txt)})
            w->hide();
        CmbUser->move(Cmb->pos());
        CmbUser->show();
        TxtPwd->move(Txt->pos());
        TxtPwd->show();
        Lab1->setText(QStringLiteral("操作员"));
        Lab2->setText(QStringLiteral("密码"));
        Lab2->show();
        Cmd->setText(QStringLiteral(" 登 入"));
        Hints::Tip(Cmd, QStringLiteral("以选中的操作员登入"), QStringLiteral("Enter"));
        Hints::Tip(Chk, QStringLiteral("下次打开这个账本时自动登入"));
        Txt->clear();
        Chk->setText(QStringLiteral("自动登入"));
        Chk->show();
        Chk2->show();
        Lab3->setCursor(Qt::ArrowCursor);
        setHint(ScreenTexts::LoginHint(), &hint);
        CmdMenu->show();
        LoadOperators();
    } else {
        for (QWidget *w :
             {static_cast<QWidget *>(CmbUser), static_cast<QWidget *>(TxtPwd), static_cast<QWidget *>(Chk),
              static_cast<QWidget *>(Chk2), static_cast<QWidget *>(Lab4), static_cast<QWidget *>(CmbZbNm),
              static_cast<QWidget *>(LabWelcome)})
            w->hide();
        for (QWidget *w : {static_cast<QWidget *>(Cmb), static_cast<QWidget *>(Txt),
                           static_cast<QWidget *>(CmdMenu), static_cast<QWidget *>(CmdRpt)})
            w->show();
        setTitle(a.LedgerName);
        Lab1->setText(a.ItemWord);
        Lab2->setText(a.QtyWord + QStringLiteral("增减"));
        Cmd->setText(QStringLiteral(" 记 账 "));
        Hints::Tip(Cmd, QStringLiteral("保存这笔账"), QStringLiteral("Enter"));
        Cmd->move(Cmd2->x(), Cmd->y());
        Txt->clear();
        Lab3->setCursor(Qt::ArrowCursor);
        showAnnouncementOrHint();
        // Remembers which words the labels were built with; keywordsChanged compares them to see
        // whether the screen has to be rebuilt.
        ShownItemWord = a.ItemWord;
        ShownQtyWord = a.QtyWord;
        Ui::DoEvents(1);
        LoadItems();
    }
    // Opening a ledger or logging in may have moved on to the next screen.
    placeFocus();
    updateStatus();
}

void Kuang::fitToRoom(const QSize &room)
{
    // The form keeps its fixed size where it fits; on a lower screen the hint
    // gives up the lines the screen lacks, and what is below it moves up.
    const int cut = std::clamp(FormHeight - room.height(), 0, HintHeight - HintMinimum);
    Lab3->resize(Lab3->width(), HintHeight - cut);
    fitHint();
    for (QWidget *w :
         {static_cast<QWidget *>(CmdHelp), static_cast<QWidget *>(CmdMenu), static_cast<QWidget *>(CmdRpt),
          static_cast<QWidget *>(CmdSrvSet), static_cast<QWidget *>(CmdRestore)})
        w->move(w->x(), ButtonTop - cut);
    LabStatus->move(LabStatus->x(), StatusTop - cut);
    setFixedSize(FormWidth, FormHeight - cut);
    // Before loading is done the size is left to onLoad, which records it at its end.
    if (isLoaded())
        LoadTimeSize = size();
    updateStatus();
}

void Kuang::fitHint()
{
    const QString text = Ui::ShownText(HintText);
    Lab3->setFont(font());
    Lab3->setText(text);
    // At its full height the label takes the text as it is, without measuring; a shortened one
    // goes on only when the text does not fit.
    if (Lab3->height() >= HintHeight || Lab3->heightForWidth(Lab3->width()) <= Lab3->height())
        return;
    // Shrunk to a low screen: the empty lines go first, then the letters
    // shrink (not below a size still read easily) until the hint fits.
    QStringList lines = text.split(QChar(10));
    lines.removeIf([](const QString &l) { return l.trimmed().isEmpty(); });
    Lab3->setText(lines.join(QChar(10)));
    const int px = ScreenTexts::FitPixelSize(QFontInfo(font()).pixelSize(), 10, [this](int size) {
        QFont f = font();
        f.setPixelSize(size);
        Lab3->setFont(f);
        return Lab3->heightForWidth(Lab3->width()) <= Lab3->height();
    });
    // The trials leave Lab3 in whichever size was tested last, so the chosen size has to be set
    // once more.
    QFont f = font();
    f.setPixelSize(px);
    Lab3->setFont(f);
}

ScreenTexts::Status Kuang::status() const
{
    // Any write stored by this program counts: the journal's, the editor's
    // and the import's as well as the quick entry's.
    const QDateTime saved = std::max(LastSave, App().LedgerChangedAt);
    return ScreenTexts::StatusOf(ScreenMode, App(), CurrentLinkCrypt(), saved, LocalNow().date());
}

void Kuang::updateStatus()
{
    const ScreenTexts::Status s = status();
    const QStringList parts = s.parts();
    // The place of the data, the longest part, gives up its middle when the
    // line is too narrow; the whole line is in the tip and the name.
    const QFontMetrics fm(LabStatus->font());
    const int room = LabStatus->contentsRect().width() - 2 * LabStatus->margin() - 4;
    const QString gap = QStringLiteral("  ");
    QStringList others = parts;
    others.removeAll(s.where);
    // The width taken by all parts but the place, with the gap that joins the place to them. For
    // A, place and B the joined "A  B" holds one gap and the added one makes the two that the full
    // line has.
    const int rest = fm.horizontalAdvance(others.join(gap) + (others.isEmpty() ? QString() : gap));
    QStringList shown;
    // The place gets what is left of the room, but no less than eight average characters, so that
    // some of it stays readable when the other parts fill the line.
    for (const QString &p : parts)
        shown << (p == s.where
                      ? fm.elidedText(p, Qt::ElideMiddle, std::max(room - rest, fm.averageCharWidth() * 8))
                      : p);
    LabStatus->setText(shown.join(gap));
    LabStatus->setToolTip(QStringLiteral("<p style='white-space:pre'>") +
                          parts.join(QChar(10)).toHtmlEscaped().replace(QChar(10), QStringLiteral("<br>")) +
                          QStringLiteral("</p>"));
    LabStatus->setAccessibleName(parts.join(QStringLiteral("，")));
}

void Kuang::setTitle(const QString &text)
{
    // A long ledger name gets a smaller face rather than being cut.
    const QString shown = ShownLimit(text);
    const int width = LabTop->width();
    // The text has to fit 560 - 2 * 76 = 408 pixels. The test measures with the same face that is
    // set afterwards, so the size found holds for the label.
    const int px = ScreenTexts::FitPixelSize(40, 16, [&shown, width](int size) {
        return QFontMetrics(KaiFont(size)).horizontalAdvance(shown) <= width;
    });
    LabTop->setFont(KaiFont(px));
    LabTop->setText(shown);
}

void Kuang::setHint(const QString &text, const QColor *colour)
{
    // The whole text is kept apart from the label, because fitHint may drop its empty lines; a
    // later change of the room then starts again from the full hint.
    HintText = text;
    fitHint();
    // Without a colour the label keeps the one it has. Callers that must get rid of an
    // announcement's colour have to pass their own.
    if (colour) {
        QPalette p = Lab3->palette();
        p.setColor(QPalette::WindowText, *colour);
        Lab3->setPalette(p);
    }
}

void Kuang::showAnnouncementOrHint()
{
    const AppState &a = App();
    if (Announcement.isEmpty()) {
        setHint(ScreenTexts::EntryHint(a.ItemWord, a.QtyWord), nullptr);
        return;
    }
    const AnnouncementParts ann = ParseAnnouncement(Announcement);
    if (ann.hasColor) {
        const QColor c = ColorFromCode(ann.code, palette());
        setHint(ShownLimit(ann.text), &c);
    } else {
        setHint(ShownLimit(ann.text), nullptr);
    }
}

QColor Kuang::hintColor() const
{
    return Lab3->palette().color(QPalette::WindowText);
}

void Kuang::showWait(const QString &text)
{
    CmdWait->setText(Ui::ShownCaption(text));
    CmdWait->show();
    CmdWait->raise();
}

void Kuang::hideWait()
{
    CmdWait->hide();
}

void Kuang::runCommand()
{
    // Counts runs that start inside one another, for instance from an event handled during a
    // message box. Only the outermost one enables Cmd again, so an inner run that ends early does
    // not free the button while the outer one is still at work.
    ++CommandDepth;
    // Taken before the button is disabled, since that can move the focus. The QPointer turns null
    // if the widget disappears during the action.
    const QPointer<QWidget> before = focusWidget();
    const int mode = ScreenMode;
    Cmd->setEnabled(false);
    runAction();
    if (--CommandDepth == 0) {
        Cmd->setEnabled(true);
        // Disabling the button moved the focus on to whatever came next; a
        // new screen has placed it already.
        if (mode != ScreenMode)
            return;
        if (before && before != Cmd && before->isVisibleTo(this) && before->isEnabled())
            before->setFocus(Qt::OtherFocusReason);
        else
            placeFocus();
    }
}

void Kuang::placeFocus()
{
    // The ledger screen starts on the button and the login on the password. The entry screen
    // starts on the item while that is empty, otherwise on the quantity.
    QWidget *target = Cmd;
    if (ScreenMode == 1)
        target = TxtPwd;
    else if (ScreenMode == 2)
        target = Cmb->currentText().isEmpty() ? static_cast<QWidget *>(Cmb) : Txt;
    if (target->isVisibleTo(this) && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

void Kuang::runAction()
{
    switch (ScreenMode) {
        case 0:
            OpenLedger();
            break;
        case 1:
            LoginOperator();
            break;
        default:
            SaveQuickEntry();
            break;
    }
}

// ---- ledger list ---------------------------------------------------------------

bool Kuang::addPromptArmed() const
{
    // The prompt is armed while DialogReply holds the marker. Clearing that field, as AddLedger
    // and RemoveLedger do, is therefore also what disarms it.
    return App().DialogReply == LedgerList::AddPromptMarker();
}

void Kuang::armAddPrompt()
{
    App().DialogReply = LedgerList::AddPromptMarker();
}

void Kuang::LoadLedgerList()
{
    const QSignalBlocker b1(CmbZbNm);
    const QSignalBlocker b2(CmbZbID);
    CmbZbNm->clear();
    CmbZbID->clear();
    const QList<LedgerList::Entry> entries = LedgerList::Load();
    for (const LedgerList::Entry &e : entries) {
        CmbZbID->addItem(e.id);
        CmbZbNm->addItem(e.name);
    }
    // The add entry comes last in both boxes. Its empty id is what OpenLedger recognises as no
    // ledger chosen.
    CmbZbNm->addItem(LedgerList::AddEntryText());
    CmbZbID->addItem(QString());
    App().LedgerId = UserSettings::LastLedger();
    const int found = LedgerList::IndexOfId(entries, App().LedgerId);
    // A remembered ledger that is no longer listed falls back to the first row. With no ledgers
    // that row is the add entry itself, and onLedgerSelected decides by the marker whether it
    // opens the registration.
    selectLedgerEntry(found >= 0 ? found : 0);
}

QList<LedgerList::Entry> Kuang::listedLedgers() const
{
    // The last entry of each box is the "add a ledger" entry.
    QList<LedgerList::Entry> entries;
    // Stops one short of the end: of three rows, 0 and 1 are taken. Writing i + 1 < count also
    // copes with an empty box, where count - 1 would be negative.
    for (int i = 0; i + 1 < CmbZbID->count(); ++i)
        entries.append({CmbZbID->itemText(i), CmbZbNm->itemText(i)});
    return entries;
}

void Kuang::SaveLedgerList()
{
    LedgerList::Save(listedLedgers());
}

void Kuang::selectLedgerEntry(int index)
{
    {
        const QSignalBlocker b(CmbZbNm);
        CmbZbNm->setCurrentIndex(index);
    }
    onLedgerSelected(index);
}

void Kuang::onLedgerSelected(int index)
{
    if (index < 0)
        return;
    // The add entry opens the registration while the prompt is armed; otherwise it is just
    // selected like any row. The focus leaves the list first, as it could otherwise come back
    // there when the registration closes and ask again.
    if (index == CmbZbNm->count() - 1 && addPromptArmed()) {
        Cmd->setFocus();
        AddLedger();
        return;
    }
    const QSignalBlocker b(CmbZbID);
    CmbZbID->setCurrentIndex(index);
}

void Kuang::onLedgerListFocus()
{
    // A count of 1 means that the list holds the add entry alone. As soon as one ledger is listed,
    // entering the list has no side effect.
    if (ScreenMode != 0 || CmbZbNm->count() != 1 || !addPromptArmed())
        return;
    Cmd->setFocus();
    AddLedger();
    Cmd->setFocus();
}

void Kuang::AddLedger()
{
    AppState &a = App();
    // Emptied so that anything found in it afterwards was left by the registration. This also
    // disarms the prompt while that window is open.
    a.DialogReply.clear();
    if (registrationOpener)
        registrationOpener();
    if (!a.DialogReply.isEmpty()) {
        // By now ledgerAdded has inserted and selected the ledger, which is why it can be saved
        // here and named from the box's current text.
        SaveLedgerList();
        const Ui::Answer answer = Ui::MsgBox(QStringLiteral("已经把账本【") + CmbZbNm->currentText() +
                                                 QStringLiteral("】加入账本列表框，") + CR + CR +
                                                 QStringLiteral("是否现在就打开该账本？"),
                                             Ui::Buttons::YesNo, Ui::Icon::Information, QString(), true);
        // Any answer but No opens the ledger. It goes through runCommand rather than OpenLedger,
        // so that Cmd is disabled and the focus placed as for a click.
        if (answer != Ui::Answer::No) {
            Ui::DoEvents(6);
            runCommand();
        }
        return;
    }
    // Nothing was added. With at least one ledger listed the selection returns to the first, so
    // that the add entry does not stay selected; with none there is no other row to go to.
    if (CmbZbNm->count() >= 2)
        selectLedgerEntry(0);
    armAddPrompt();
}

void Kuang::RestoreData()
{
    AppState &a = App();
    const QString title = QStringLiteral("恢复数据");
    if (a.Db.backend != QLatin1String("sqlite")) {
        Ui::MsgBox(QStringLiteral("数据保存在服务器上，备份由服务器管理员负责。"), Ui::Buttons::Ok,
                   Ui::Icon::Information, title);
        return;
    }
    const QString file =
        Ui::OpenFileDialog(title, BackupFolder(a), QStringLiteral("SQLite 数据库 (*.sqlite);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    // The chosen file is checked against the one in use before the question is asked; a refusal
    // ends here with the data untouched by this method.
    const RestoreCheck check = CheckRestoreFile(file, a.Db.sqliteFile);
    if (!check.refusal.isEmpty()) {
        Ui::MsgBox(check.refusal, Ui::Buttons::Ok, Ui::Icon::Exclamation, title);
        return;
    }
    if (Ui::MsgBox(RestoreQuestion(check), Ui::Buttons::YesNo, Ui::Icon::Question, title, true) !=
        Ui::Answer::Yes)
        return;
    Ui::SetBusy(true);
    const RestoreResult r = RestoreSqliteFile(a, file);
    Ui::SetBusy(false);
    // Success and failure both end in this message, and the screen is rebuilt after either.
    Ui::MsgBox(r.message, Ui::Buttons::Ok, r.ok ? Ui::Icon::Information : Ui::Icon::Exclamation, title);
    // The list and the screen follow the file now in place; the open ledger
    // and its operator may not exist in it.
    if (ScreenMode == 0)
        SetScreenMode(0);
    else
        BackToLedgerManagement();
}

void Kuang::RemoveLedger()
{
    const int i = CmbZbID->currentIndex();
    // The index of the add entry, which cannot be removed. With three ledgers the boxes hold four
    // rows, n is 3, and rows 0 to 2 pass the test; -1 for no selection and 3 do not.
    const int n = CmbZbID->count() - 1;
    if (i >= 0 && i < n) {
        const Ui::Answer answer = Ui::MsgBox(
            QStringLiteral("真的要删除《") + CmbZbNm->currentText() + QStringLiteral("》这个账本吗？"),
            Ui::Buttons::YesNo, Ui::Icon::Question, QString(), true);
        if (answer == Ui::Answer::No)
            return;
        // Disarms the prompt for the selection below. When the only ledger is removed, row 0 is
        // the add entry, and onLedgerSelected would open the registration at once if the marker
        // were still in place.
        App().DialogReply.clear();
        {
            const QSignalBlocker b1(CmbZbNm);
            const QSignalBlocker b2(CmbZbID);
            CmbZbNm->removeItem(i);
            CmbZbID->removeItem(i);
        }
        selectLedgerEntry(i == 0 ? 0 : i - 1);
        armAddPrompt();
        SaveLedgerList();
        // Forgotten whichever ledger was removed, so the next start has no remembered ledger to
        // open by itself.
        UserSettings::SetLastLedger(QString());
        return;
    }
    Ui::MsgBox(QStringLiteral("没有账本可删除！"));
}

void Kuang::OpenLedger()
{
    AppState &a = App();
    if (CmbZbID->currentText().isEmpty()) {
        Ui::MsgBox(QStringLiteral("请首先按提示增加账本，然后再【打开账本】！"), Ui::Buttons::Ok,
                   Ui::Icon::Information, QStringLiteral("提示"));
        return;
    }
    // Name and id are taken over before the ledger is read, so they stay set even when the opening
    // fails further down.
    a.LedgerName = CmbZbNm->currentText();
    labHello->clear();
    a.LedgerId = CmbZbID->currentText();
    showWait(QStringLiteral("正在打开【") + ShownLimit(a.LedgerName) + QStringLiteral("】……"));
    Ui::DoEvents(1);

    Ui::SetEnabled(this, false);
    Ui::SetBusy(true);
    // The ledger's row, the server's date and the operator list in one
    // statement: each is a round trip of its own otherwise.
    const DbResult read =
        RunQuery(Sql::LedgerOpenWithOperators(CurrentDialect().serverNow()), {a.LedgerId, a.LedgerId});
    // Undone before the result is looked at, so that each return below leaves the window enabled
    // and the busy state ended.
    Ui::SetEnabled(this, true);
    Ui::SetBusy(false);
    hideWait();
    if (!read.ok()) {
        Ui::TellDbFailure(QStringLiteral("连接服务器失败！"), QString());
        return;
    }
    // The statement returns two kinds of rows, told apart by column 0. The row with "0" is the
    // ledger's, with item word, quantity word, message, command, announcement and server time in
    // columns 1 to 6. Any other row brings an operator's name in column 1.
    QStringList ledger;
    QStringList operators;
    for (const QStringList &row : read.rows) {
        if (row.value(0) == QLatin1String("0"))
            ledger = row;
        else
            operators << row.value(1);
    }
    // The read succeeded but brought no ledger row, which is a different answer from the failed
    // read above. Operator rows alone do not count as a ledger.
    if (ledger.isEmpty()) {
        Ui::MsgBox(QStringLiteral("服务器上不存在该账本！"));
        return;
    }
    KeepServerNow(ledger.value(6));
    a.ItemWord = ledger.value(1);
    a.QtyWord = ledger.value(2);
    a.LedgerMsg = ledger.value(3);
    const QString command = CleanTxt(ledger.value(4));
    Announcement = ledger.value(5);

    // Stop is the one case that ends the opening; it returns before the ledger is remembered as
    // the last one and before the login screen. After a notice or a web address the opening goes
    // on.
    switch (LedgerList::ClassifyCommand(command)) {
        case LedgerList::Command::Notice:
            if (LedgerList::IsWebAddress(a.LedgerMsg))
                ShellOpen(a.LedgerMsg);
            else
                Ui::MsgBox(ShownLimit(a.LedgerMsg));
            break;
        case LedgerList::Command::Stop:
            Ui::MsgBox(ShownLimit(a.LedgerMsg) + CR + CR + QStringLiteral("打开账本操作失败！"));
            return;
        case LedgerList::Command::WebAddress:
            ShellOpen(command);
            // Shown once: the date in the command column ends it. A failed
            // write shows the address again next time.
            (void)RunWrite(Sql::LedgerSetCmd, {ServerNow(), a.LedgerId});
            break;
        case LedgerList::Command::None:
        case LedgerList::Command::Other:
            break;
    }

    // The day's copy of the embedded file, outside any gateway call; a
    // failure is told and the opening goes on.
    if (const DailyBackupResult backup = DailyBackup(a); !backup.message.isEmpty())
        Ui::MsgBox(backup.message, Ui::Buttons::Ok, Ui::Icon::Exclamation, QStringLiteral("数据备份"));
    showWait(QStringLiteral("正在读入操作员列表……"));
    Ui::DoEvents(1);
    UserSettings::SetLastLedger(a.LedgerId);
    UserSettings::SetAutoOpen(Chk->isChecked());
    // An operator already set is kept; the remembered one fills in only when there is none.
    if (a.OperatorName.isEmpty())
        a.OperatorName = UserSettings::LastOperator(a.LedgerId);
    // Read once for each opening. onOperatorSelected uses it to log in without a click, and
    // LoginOperator takes it back after a successful login.
    AutoLoginPending = UserSettings::ReadsAsNumber(UserSettings::AutoLogin()) == 1;
    {
        // LoadOperators fills the box only when it is empty, so without this it would go on
        // showing the previous ledger's operators.
        const QSignalBlocker b(CmbUser);
        CmbUser->clear();
    }
    // Hands the names to LoadOperators, which then needs no query of its own. A list that is
    // present but empty means the ledger has no operators; no list at all means they have to be
    // read. The reset after the call keeps these names from being taken for a later ledger's.
    OpenedOperators = operators;
    SetScreenMode(1);
    OpenedOperators.reset();
    hideWait();
}

void Kuang::BackToLedgerManagement()
{
    SetScreenMode(0);
    armAddPrompt();
    const int found = LedgerList::IndexOfId(listedLedgers(), App().LedgerId);
    if (found >= 0) {
        const QSignalBlocker b1(CmbZbNm);
        const QSignalBlocker b2(CmbZbID);
        CmbZbNm->setCurrentIndex(found);
        CmbZbID->setCurrentIndex(found);
    }
    // Chk has two meanings: opening the ledger at the next start on this screen, logging in by
    // itself on the login screen. Its state from there must not carry over, so it is set from
    // AutoOpen.
    Chk->setChecked(App().AutoOpen == 1);
}

// ---- login ---------------------------------------------------------------------

void Kuang::LoadOperators()
{
    AppState &a = App();
    Chk->setChecked(false);
    Chk2->setChecked(false);
    CmbUser->resize(Cmb->width(), CmbUser->height());
    if (CmbUser->count() == 0) {
        // Read with the ledger when it was just opened.
        DbResult operators;
        if (OpenedOperators) {
            operators.outcome = DbOutcome::Ok;
            // Built as rows of one column, so that the code below treats both sources alike.
            for (const QString &name : *OpenedOperators)
                operators.rows.append({name});
            OpenedOperators.reset();
        } else {
            operators = RunQuery(Sql::OperatorList, {a.LedgerId});
        }
        const QSignalBlocker b(CmbUser);
        // Both tests are needed: a failed read also brings no names, and taking it for an empty
        // list would insert a first operator into a ledger that may have some.
        if (operators.ok() && operators.count() == 0) {
            (void)RunWrite(Sql::OperatorInsertFirst, {a.LedgerId, QStringLiteral("管理员"), QString()});
            CmbUser->addItem(QStringLiteral("管理员"));
        } else {
            CmbUser->addItems(operators.filled());
        }
    }
    // An operator who is no longer listed gives index -1, which leaves the box without a
    // selection; onOperatorSelected then returns without touching name or password.
    if (!a.OperatorName.isEmpty())
        selectOperator(CmbUser->findText(a.OperatorName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    else if (CmbUser->count() > 0)
        selectOperator(0);
}

void Kuang::selectOperator(int index)
{
    {
        const QSignalBlocker b(CmbUser);
        CmbUser->setCurrentIndex(index);
    }
    onOperatorSelected(index);
}

void Kuang::onOperatorSelected(int index)
{
    if (ScreenMode != 1 || index < 0 || CmbUser->itemText(index).isEmpty())
        return;
    AppState &a = App();
    const QString name = CmbUser->itemText(index);
    const QString p = UserSettings::RememberedPassword(a.LedgerId, name);
    // Name and password have to be in place before LoginOperator runs below, as it takes the
    // password from TxtPwd. Without a remembered password a pending automatic login is not tried
    // and waits for the user.
    a.OperatorName = name;
    TxtPwd->setText(p);
    if (!p.isEmpty()) {
        Chk2->setChecked(true);
        if (AutoLoginPending)
            LoginOperator();
    } else {
        Chk2->setChecked(false);
    }
}

void Kuang::onAutoLoginToggled(bool on)
{
    // Automatic login needs a remembered password, so ticking Chk ticks Chk2, and
    // onRememberToggled unticks Chk when Chk2 goes. Each handler acts in one direction, so the two
    // cannot call each other in a circle. The screen is tested because Chk means something else on
    // the ledger screen.
    if (ScreenMode == 1 && on)
        Chk2->setChecked(true);
}

void Kuang::onRememberToggled(bool on)
{
    if (ScreenMode == 1 && !on)
        Chk->setChecked(false);
}

void Kuang::LoginOperator()
{
    AppState &a = App();
    showWait(Login::CheckingNotice(CmbUser->currentText()));
    Ui::DoEvents(1);
    a.OperatorName = CmbUser->currentText();
    const DbResult login = RunQuery(Sql::OperatorLogin, {a.LedgerId, a.OperatorName});
    // A failed read says nothing about the operator: only "no row" means deleted.
    if (!login.ok()) {
        hideWait();
        Ui::TellDbFailure();
        return;
    }
    if (login.count() == 0) {
        hideWait();
        Ui::MsgBox(QStringLiteral("服务器已经删除【") + a.OperatorName + QStringLiteral("】这个操作员！"));
        return;
    }
    // Column 0 is the stored password and column 1 the permission flags.
    const QString stored = login.value(0, 0);
    const QString flags = login.value(0, 1);
    // The typed password is let go as soon as it has served: checked, and
    // remembered when asked for.
    QString typed = TxtPwd->text();
    if (!VerifyPassword(stored, typed)) {
        WipeString(typed);
        hideWait();
        Ui::MsgBox(QStringLiteral("密码错误，您不能登入！"), Ui::Buttons::Ok, Ui::Icon::Information,
                   QStringLiteral("提示"));
        return;
    }
    a.Permissions = PadPermissions(flags);
    // Ctrl+Z takes back only what this login saved.
    Saves = EntryStore();

    showWait(QStringLiteral("正在读取账本中的") + a.ItemWord + QStringLiteral("信息……"));
    Ui::DoEvents(1);
    SetScreenMode(2);
    Ui::DoEvents(5);
    hideWait();

    // An empty message is replaced in App() itself, so the default greeting stays the ledger's
    // message until another one is set.
    if (a.LedgerMsg.isEmpty())
        a.LedgerMsg = QStringLiteral("您好！");
    labHello->setText(Login::Greeting(a.OperatorName, ShownLimit(a.LedgerMsg)));
    labHello->show();
    // LoadOperators has cleared Chk on the way here. Without ticking it again the branch below
    // would store "0", and the automatic login would work a single time.
    if (AutoLoginPending) {
        Chk->setChecked(true);
        AutoLoginPending = false;
    }
    UserSettings::SetLastOperator(a.LedgerId, a.OperatorName);
    // Without Chk2 the remembered password is emptied and automatic login goes off with it.
    if (!Chk2->isChecked()) {
        TxtPwd->clear();
        UserSettings::SetRememberedPassword(a.LedgerId, a.OperatorName, QString());
        UserSettings::SetAutoLogin(QStringLiteral("0"));
    } else {
        UserSettings::SetRememberedPassword(a.LedgerId, a.OperatorName, typed);
        // Automatic login is stored as "1" only with a password that is not empty. With an empty
        // one the user is told why, and the stored setting keeps its value.
        if (Chk->isChecked()) {
            if (typed.isEmpty())
                Ui::MsgBox(a.OperatorName + QStringLiteral("，您好！您还没有设置密码！") + CR + CR +
                           QStringLiteral("只有设置密码后才可以设置自动登入！"));
            else
                UserSettings::SetAutoLogin(QStringLiteral("1"));
        } else {
            UserSettings::SetAutoLogin(QStringLiteral("0"));
        }
    }
    WipeString(typed);
    TxtPwd->clear();
    Ui::DoEvents(3);
    Chk->hide();
    Chk2->hide();
    // The permissions and the choice stored for this ledger and operator decide together.
    // ToggleAutoShowBalance changes that stored choice.
    AutoShowBalance =
        Login::AutoShowBalance(a.Permissions, UserSettings::AutoShowBalance(a.LedgerId, a.OperatorName));
}

void Kuang::Relogin()
{
    // The ledger stays open and CmbUser keeps its entries, so LoadOperators normally just selects
    // the current operator again without a query.
    SetScreenMode(1);
}

// ---- bookkeeping ---------------------------------------------------------------

void Kuang::LoadItems()
{
    AppState &a = App();
    // Emptying and refilling an editable box changes its text several times; blocked, none of
    // these steps reaches onItemTextChanged.
    const QSignalBlocker b(Cmb);
    Cmb->clear();
    QStringList items = RunQuery(Sql::ItemList, {a.LedgerId}).filled();
    // Pinyin order on every backend, whatever order the server grouped in.
    SortItemNames(items);
    Cmb->addItems(items);
    // Adding entries to an empty combo box selects the first one. Index and text are cleared so
    // that the screen starts without an item, and ItemIndex -1 records that no listed item is
    // chosen.
    Cmb->setCurrentIndex(-1);
    Cmb->setEditText(QString());
    ItemIndex = -1;
}

QString Kuang::notSeenBalanceText() const
{
    // Without the right the label stays blank instead of inviting a click; ShowBalanceMenu tests
    // the same right.
    return HasRight(4) ? QStringLiteral("点击这里查看") + App().QtyWord : QString();
}

void Kuang::onQuantityChanged(const QString &text)
{
    if (!Lab5->isHidden())
        Lab5->hide();
    if (ScreenMode != 2)
        return;
    // Setting the signed text calls this handler again. The second call ends here because AutoSign
    // has nothing more to add to a text it leaves unchanged.
    const QString signedText = QuickEntry::AutoSign(text);
    if (signedText != text) {
        Txt->setText(signedText);
        Txt->setCursorPosition(int(signedText.size()));
    }
}

void Kuang::SaveQuickEntry()
{
    AppState &a = App();
    const QString perms = a.Permissions;
    if (!EntryRules::MayRecord(perms)) {
        const auto m =
            QuickEntry::MessageOf(QuickEntry::Failure::NoRight, a.ItemWord, Lab2->text(), a.QtyWord);
        Ui::MsgBox(m.text, Ui::Buttons::Ok, Ui::Icon::Information, m.title);
        return;
    }
    // The cleaned texts go back into the boxes before the check, so the user sees what is being
    // checked and a refusal speaks about the text on the screen.
    const QString cleanItem = CleanTxt(Cmb->currentText());
    if (cleanItem != Cmb->currentText())
        Cmb->setEditText(cleanItem);
    const QString cleanQty = CleanTxt(Txt->text());
    if (cleanQty != Txt->text())
        Txt->setText(cleanQty);
    // The box may have changed its own text (the automatic sign).
    const QString qty = Txt->text();

    const QuickEntry::Checked c = QuickEntry::Check(cleanItem, qty, perms, a.ItemWord);
    // Check may have altered the name further. The box follows, except when nothing is left of the
    // name: then the typed text stays for the user to correct.
    if (c.item != Cmb->currentText() && !c.item.isEmpty())
        Cmb->setEditText(c.item);
    if (c.failure != QuickEntry::Failure::None) {
        const auto m = QuickEntry::MessageOf(c.failure, a.ItemWord, Lab2->text(), a.QtyWord);
        Ui::MsgBox(m.text, Ui::Buttons::Ok, Ui::Icon::Information, m.title);
        return;
    }

    // Taken once and used for both the entry's moment and its id prefix, so the two carry the same
    // date even if midnight passes in between.
    const QString serverDate = ServerNow();
    QuickEntry::Row row;
    row.ledger = a.LedgerId;
    row.user = a.OperatorName;
    row.tm = serverDate + QLatin1Char(' ') + TimeStr();
    row.item = c.item;
    row.amount = c.scan.amount;
    row.remark = c.scan.remark;
    const int hundredths = QuickEntry::HundredthsOfDay(LocalNow().time());
    // Tells this save's own change from earlier ones. Suppose the count is 7 and the save raises
    // it to 8: if 7 had been seen, 8 is marked as seen and no read follows. If 6 had been seen, it
    // stays at 6 and the next refresh reads the balance.
    const quint64 changesBefore = a.LedgerChanges;
    // On a failure item and quantity stay in their boxes, so the same entry can be tried again.
    if (QuickEntry::Store(row, QuickEntry::IdPrefix(serverDate), hundredths, {}, &Saves) !=
        QLatin1String("OK")) {
        Ui::TellDbFailure();
        return;
    }
    // The shown balance follows this save below; a change made elsewhere
    // before it still wants a read.
    if (SeenLedgerChanges == changesBefore)
        SeenLedgerChanges = a.LedgerChanges;

    Txt->clear();
    Ui::DoEvents(7);
    // Decided before the item is added to the list, because the balance step below still has to
    // know whether the item was new.
    const bool known = Cmb->findText(c.item, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    if (!known) {
        const QSignalBlocker b(Cmb);
        // Adding to an empty list selects the new entry and replaces the text, so the typed text
        // is kept and put back. The item stays at the end until LoadItems sorts the list again.
        const QString typed = Cmb->currentText();
        Cmb->addItem(c.item);
        Cmb->setEditText(typed);
    }
    Lab5->setText(c.scan.numberText + QStringLiteral("  已保存！"));
    LastSave = LocalNow();
    updateStatus();
    if (AutoShowBalance) {
        // The same item needs no query: a shown 250 and a saved -30 give 220.
        if (BalanceItem == c.item) {
            BalanceValue += c.scan.amount;
        } else if (!known) {
            // A new item's balance is the amount just saved.
            BalanceItem = c.item;
            BalanceValue = c.scan.amount;
            BalanceReadAt = LocalNow();
        } else {
            // The shown balance belongs to another item (the typed item only
            // became a listed one by the collapsing of its hyphens).
            (void)LoadBalance(c.item);
        }
        Lab4->setText(QStringLiteral("当前") + a.QtyWord + QStringLiteral("：") + NumStr(BalanceValue));
    } else if (Lab4->text() == QStringLiteral("新") + a.ItemWord) {
        // The label still said that the item was new; it is in the list now, so the invitation to
        // look up its balance takes that place.
        Lab4->setText(notSeenBalanceText());
    }
    Ui::DoEvents(2);
    // Shown last on purpose: clearing the quantity box above runs onQuantityChanged, which hides
    // this label.
    Lab5->show();
}

QString Kuang::LoadBalance(const QString &item)
{
    AppState &a = App();
    const DbResult balance = RunQuery(Sql::ItemBalance, {a.LedgerId, item});
    QString text;
    // No row is not the same as a balance of zero: the value is kept as 0, but the returned text
    // is empty and the label shows its caption alone.
    if (balance.count() > 0) {
        BalanceValue = balance.value().toDouble();
        text = NumStr(BalanceValue);
    } else {
        BalanceValue = 0;
    }
    // Item, time and change count are recorded together with the value. balanceShown and
    // refreshStaleBalance judge by them whether the number still holds.
    BalanceItem = item;
    BalanceReadAt = LocalNow();
    SeenLedgerChanges = a.LedgerChanges;
    return text;
}

bool Kuang::balanceShown() const
{
    // Lab4 also serves for the new-item notice and the invitation to click, so the caption's text
    // is what shows that a number stands there. Code that writes a balance has to use this same
    // beginning.
    return !Lab4->isHidden() && !BalanceItem.isEmpty() &&
           Lab4->text().startsWith(QStringLiteral("当前") + App().QtyWord + QStringLiteral("："));
}

void Kuang::refreshStaleBalance()
{
    if (ScreenMode != 2)
        return;
    // A call is under way, so the refresh comes back in 100 milliseconds instead of starting a
    // query in the middle of it.
    if (CallRunning()) {
        QTimer::singleShot(100, this, [this] { refreshStaleBalance(); });
        return;
    }
    const AppState &a = App();
    const bool changed = a.LedgerChanges != SeenLedgerChanges;
    // With no number on the screen nothing is read. Forgetting BalanceItem is enough, as
    // onItemChosen then treats the next chosen item as one whose balance is not at hand.
    if (!balanceShown()) {
        if (changed) {
            BalanceItem.clear();
            SeenLedgerChanges = a.LedgerChanges;
            updateStatus();
        }
        return;
    }
    // Age counts only while balances are shown automatically. One looked up through the menu is
    // read again after a known change, not because time has passed.
    const bool old =
        AutoShowBalance && BalanceReadAt.isValid() && BalanceReadAt.msecsTo(LocalNow()) > BalanceMaxAgeMs;
    if (changed)
        updateStatus();
    if (!changed && !old)
        return;
    Lab4->setText(QStringLiteral("当前") + a.QtyWord + QStringLiteral("：") + LoadBalance(BalanceItem));
}

bool Kuang::undoTakesEntry(const QObject *focus) const
{
    // The save empties the quantity box: unchanged since, it is empty. With
    // text in it the key is the box's own undo, and so it is in the item box
    // while that has typing of its own to undo.
    if (ScreenMode != 2 || !Txt->text().isEmpty())
        return false;
    return !(focus == Cmb && Cmb->lineEdit() && Cmb->lineEdit()->isUndoAvailable());
}

void Kuang::UndoLastEntry()
{
    const AppState &a = App();
    if (ScreenMode != 2)
        return;
    if (!Saves.last()) {
        Ui::MsgBox(QuickEntry::NothingToWithdraw());
        return;
    }
    // A copy for the wording of the question; the withdrawal below works on what Saves itself
    // holds as its last entry.
    const EntryRow row = *Saves.last();
    if (Ui::MsgBox(QuickEntry::WithdrawQuestion(row, a.ItemWord), Ui::Buttons::YesNo, Ui::Icon::Question,
                   QString(), true) != Ui::Answer::Yes)
        return;
    const EntryStore::Outcome o = Saves.withdrawLast(a.OperatorName);
    // Asked before stored(), so that an entry whose row has gone gets its own message rather than
    // the general database failure.
    if (o.refusal == EntryStore::Refusal::OldRowGone) {
        Ui::MsgBox(QuickEntry::WithdrawRefused());
        return;
    }
    if (!o.stored()) {
        Ui::TellDbFailure();
        return;
    }
    if (!Lab5->isHidden())
        Lab5->hide();
    // The shown balance held the entry.
    refreshStaleBalance();
}

void Kuang::onItemTextChanged(const QString &text)
{
    if (!Lab5->isHidden())
        Lab5->hide();
    // Picking an item sets the text to that entry, so Lab4 may stay. One more typed letter makes
    // the two differ: the label no longer belongs to the text, it is hidden and the choice is
    // forgotten. The count is tested first because the list may have become shorter since.
    if (ItemIndex >= 0 && (ItemIndex >= Cmb->count() || text != Cmb->itemText(ItemIndex))) {
        Lab4->hide();
        ItemIndex = -1;
    }
}

void Kuang::selectItem(int index)
{
    {
        // Blocked so that the changing text does not make onItemTextChanged hide Lab4 and drop the
        // choice; onItemChosen below then does the work once.
        const QSignalBlocker b(Cmb);
        Cmb->setCurrentIndex(index);
        Cmb->setEditText(Cmb->itemText(index));
    }
    onItemChosen(index);
}

void Kuang::onItemChosen(int index)
{
    const AppState &a = App();
    if (!Lab5->isHidden())
        Lab5->hide();
    ItemIndex = index;
    if (index < 0) {
        Lab4->hide();
        return;
    }
    const QString entry = Cmb->itemText(index);
    if (entry.isEmpty())
        return;
    // For the item whose balance is already held the label keeps its text and no query is made.
    // Any other item gets a fresh balance or the invitation to click.
    if (entry != BalanceItem) {
        Lab4->hide();
        Ui::DoEvents(5);
        if (AutoShowBalance)
            Lab4->setText(QStringLiteral("当前") + a.QtyWord + QStringLiteral("：") + LoadBalance(entry));
        else
            Lab4->setText(notSeenBalanceText());
    }
    Lab4->show();
}

void Kuang::onItemBoxLeft()
{
    if (ScreenMode != 2)
        return;
    if (!Lab5->isHidden())
        Lab5->hide();
    // The cleaned text is put back into the box, so that the search below and a later save work on
    // the same name.
    const QString text = CleanTxt(Cmb->currentText());
    if (text != Cmb->currentText())
        Cmb->setEditText(text);
    if (text.isEmpty()) {
        Lab4->hide();
        return;
    }
    // MatchFixedString ignores case: a typed "abc" finds a listed "ABC", and selectItem then puts
    // the listed spelling into the box. This keeps one item from being entered under two
    // spellings.
    const int found = Cmb->findText(text, Qt::MatchFixedString);
    if (found >= 0) {
        selectItem(found);
        return;
    }
    // The balance held belongs to some other item. Forgetting it makes SaveQuickEntry start the
    // new item's balance from the amount saved.
    BalanceItem.clear();
    Lab4->setText(QStringLiteral("新") + App().ItemWord);
    Lab4->show();
}

void Kuang::ShowBalanceMenu()
{
    const AppState &a = App();
    const QString item = CleanTxt(Cmb->currentText());
    if (item != Cmb->currentText())
        Cmb->setEditText(item);
    // Without the automatic display the menu offers a single look, if an item is entered, and
    // switching the display on; both need the right. With it on, just switching off is left, and
    // the right is not asked for.
    if (!AutoShowBalance) {
        if (!HasRight(4))
            return;
        Menu_SeeSL->setVisible(!item.isEmpty());
        Menu_SeeSL->setText(
            Ui::ShownCaption(QStringLiteral("查看【") + item + QStringLiteral("】") + a.QtyWord));
        Menu_AutoShowSet->setText(a.QtyWord + QStringLiteral("自动显示"));
    } else {
        Menu_SeeSL->setVisible(false);
        Menu_AutoShowSet->setText(QStringLiteral("取消") + a.QtyWord + QStringLiteral("显示（记账加速）"));
    }
    Ui::DoEvents(2);
    Ui::PopupMenu(*Menu_ShowSL);
}

void Kuang::SeeBalance()
{
    // LoadBalance notes the item it was asked for, so the number shown here also follows later
    // changes to the ledger.
    Lab4->setText(QStringLiteral("当前") + App().QtyWord + QStringLiteral("：") +
                  LoadBalance(Cmb->currentText()));
    Lab4->show();
}

void Kuang::ToggleAutoShowBalance()
{
    const AppState &a = App();
    AutoShowBalance = !AutoShowBalance;
    if (!AutoShowBalance) {
        Lab4->setText(QStringLiteral("点击这里查看") + a.QtyWord);
    } else {
        BalanceItem.clear();
        const QString entry = ItemIndex >= 0 ? Cmb->itemText(ItemIndex) : QString();
        Lab4->setText(QStringLiteral("当前") + a.QtyWord + QStringLiteral("：") + LoadBalance(entry));
    }
    Lab4->show();
    // Stored for this ledger and operator; LoginOperator reads it back at the next login.
    UserSettings::SetAutoShowBalance(a.LedgerId, a.OperatorName, AutoShowBalance);
}

// ---- MainPort ------------------------------------------------------------------

void Kuang::ledgerAdded(const QString &ledgerId, const QString &ledgerName)
{
    // Ids are compared without regard to case, so a ledger that is already listed is selected and
    // not added a second time.
    const int listed = LedgerList::IndexOfId(listedLedgers(), ledgerId, Qt::CaseInsensitive);
    if (listed >= 0) {
        selectLedgerEntry(listed);
        return;
    }
    // The new ledger goes in front of the add entry: with three rows it gets index 2 and the add
    // entry moves to 3. The lower bound of 0 serves an empty box. As the new row is not the last
    // one, selecting it cannot open the registration.
    const int at = qMax(0, CmbZbID->count() - 1);
    {
        const QSignalBlocker b1(CmbZbNm);
        const QSignalBlocker b2(CmbZbID);
        CmbZbID->insertItem(at, ledgerId);
        CmbZbNm->insertItem(at, ledgerName);
    }
    selectLedgerEntry(at);
}

void Kuang::ledgerChanged()
{
    const AppState &a = App();
    if (ScreenMode != 0)
        setTitle(a.LedgerName);
    // The selected row is tried first and the list searched only when its id differs. The bound
    // below leaves out the add entry, whose text must not be replaced by a ledger's name.
    int i = CmbZbID->currentIndex();
    if (i < 0 || CmbZbID->itemText(i) != a.LedgerId)
        i = CmbZbID->findText(a.LedgerId, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0 && i + 1 < CmbZbID->count()) {
        CmbZbNm->setItemText(i, a.LedgerName);
        SaveLedgerList();
    }
}

void Kuang::keywordsChanged()
{
    // Rebuilding the screen empties the quantity box and loads the items again, so it is done only
    // when a word on the screen has really changed.
    if (ScreenMode == 2 && (ShownItemWord != App().ItemWord || ShownQtyWord != App().QtyWord))
        SetScreenMode(2);
}

void Kuang::operatorAdded(const QString &name)
{
    const QSignalBlocker b(CmbUser);
    CmbUser->addItem(name);
}

void Kuang::operatorRemoved(const QString &name)
{
    const int i = CmbUser->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0)
        return;
    // Just the list changes: App().OperatorName and the password field stay as they are.
    const QSignalBlocker b(CmbUser);
    CmbUser->removeItem(i);
}

void Kuang::showLoginScreen()
{
    SetScreenMode(1);
}

void Kuang::announcementChanged(const QString &value)
{
    // Kept on every screen, so that an announcement changed before the login appears when the
    // entry screen is built.
    Announcement = value;
    if (ScreenMode != 2)
        return;
    if (value.isEmpty()) {
        // The colour is given here because the announcement just removed may have left its own on
        // the label.
        const QColor hint = kDefaultHintColor;
        setHint(ScreenTexts::EntryHint(App().ItemWord, App().QtyWord), &hint);
        return;
    }
    showAnnouncementOrHint();
}

void Kuang::itemAdded(const QString &item)
{
    // Empty names and names already listed are passed over, so the list gets no duplicates from
    // here. The comparison respects case, as the one in SaveQuickEntry does.
    if (item.isEmpty() || Cmb->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    const QSignalBlocker b(Cmb);
    const QString typed = Cmb->currentText();
    Cmb->addItem(item);
    Cmb->setEditText(typed);
}

void Kuang::setCommandsEnabled(bool on)
{
    // Cmd is left out, as runCommand looks after its state by itself.
    CmdMenu->setEnabled(on);
    CmdRpt->setEnabled(on);
}

QStringList Kuang::ledgerIds() const
{
    QStringList out;
    // The add entry is included here, with its empty id, so that a position in this list is also a
    // valid index for selectLedger. listedLedgers leaves it out.
    for (int i = 0; i < CmbZbID->count(); ++i)
        out << CmbZbID->itemText(i);
    return out;
}

void Kuang::selectLedger(int index)
{
    // Takes the same way as a choice by the user, so the index of the add entry opens the
    // registration while the prompt is armed.
    selectLedgerEntry(index);
}

QStringList Kuang::operatorNames() const
{
    QStringList out;
    for (int i = 0; i < CmbUser->count(); ++i)
        out << CmbUser->itemText(i);
    return out;
}

QStringList Kuang::itemNames() const
{
    // In the box's order: sorted by LoadItems, with items added since at the end.
    QStringList out;
    for (int i = 0; i < Cmb->count(); ++i)
        out << Cmb->itemText(i);
    return out;
}
