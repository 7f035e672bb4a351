#pragma once

#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "mainwin/LedgerList.h"
#include "mainwin/QuickEntry.h"
#include "mainwin/ScreenTexts.h"
#include "platform/Form.h"
#include "platform/MainPort.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QMenu;
class QAction;

// The main window: ledger management (mode 0), login (mode 1) and
// bookkeeping (mode 2) on one fixed-size form.
class Kuang : public Form, public MainPort {
    Q_OBJECT
public:
    Kuang();
    ~Kuang() override;

    // ---- screens ----
    void SetScreenMode(int mode);
    int screenMode() const { return ScreenMode; }
    // The action of Cmd for the current mode; Cmd is disabled meanwhile.
    void runCommand();
    // Puts the keyboard focus where the user types first on the current
    // screen: the button in ledger management (the list offers the
    // registration when it receives the focus), the password box at login,
    // the item box while it is empty and else the quantity box.
    void placeFocus();

    // ---- ledger list and opening ----
    void LoadLedgerList();
    void SaveLedgerList();
    void AddLedger();
    void RemoveLedger();
    // Button "恢复数据…": the embedded file put back from a copy.
    void RestoreData();
    void OpenLedger();
    // Menu entry "返回到账本管理".
    void BackToLedgerManagement();

    // ---- login ----
    void LoadOperators();
    void LoginOperator();
    // Menu entry "重新登录".
    void Relogin();

    // ---- bookkeeping ----
    void LoadItems();
    void SaveQuickEntry();
    QString LoadBalance(const QString &item);
    // Click on Lab4 and the entries of its pop-up menu.
    void ShowBalanceMenu();
    void SeeBalance();
    void ToggleAutoShowBalance();
    // Menu entry "撤销上一笔(&Z)" and Ctrl+Z: the operator's last quick entry
    // of this login taken back, after a question, with the deletion marker.
    void UndoLastEntry();
    bool hasEntryToUndo() const { return Saves.last().has_value(); }
    // Reads the balance beside the item box again when a window changed the
    // ledger since it was read, or, with the automatic display, when it is
    // older than BalanceMaxAgeMs; a balance not shown is read afresh when its
    // item is chosen next. Never inside a running call: after its end.
    void refreshStaleBalance();
    static constexpr qint64 BalanceMaxAgeMs = 60000;
    // How long a minimised state reported by the window system must hold
    // before the window goes into the tray.
    static constexpr int MinimiseSettleMs = 150;

    // ---- fields ----
    QString announcementValue() const { return Announcement; }
    bool autoLoginPending() const { return AutoLoginPending; }
    QString balanceItem() const { return BalanceItem; }
    bool autoShowBalance() const { return AutoShowBalance; }
    // One help page per screen.
    QString helpPage() const override;
    // The window's size when it was loaded (kept on every resize).
    QSize loadTimeSize() const { return LoadTimeSize; }
    // The status line's parts as the screen shows them now.
    ScreenTexts::Status status() const;
    // Set by the tray menu's exit entry: closing then asks nothing.
    bool ExitRequested = false;

    // Opens the registration window for AddLedger; tests replace it.
    std::function<void()> registrationOpener;

    // ---- MainPort ----
    void ledgerAdded(const QString &ledgerId, const QString &ledgerName) override;
    void ledgerChanged() override;
    void showLoginScreen() override;
    void announcementChanged(const QString &value) override;
    void itemAdded(const QString &item) override;
    void setCommandsEnabled(bool on) override;
    QStringList ledgerIds() const override;
    void selectLedger(int index) override;
    void keywordsChanged() override;
    QStringList operatorNames() const override;
    QStringList itemNames() const override;
    void operatorAdded(const QString &name) override;
    void operatorRemoved(const QString &name) override;
    QString announcement() const override { return Announcement; }
    QString hintText() const override { return HintText; }
    QColor hintColor() const override;

protected:
    void onLoad() override;
    void onActivate() override;
    bool onQueryClose() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // The ledgers of the list, without its "add a ledger" entry.
    QList<LedgerList::Entry> listedLedgers() const;
    void buildControls();
    void runAction();
    void showWait(const QString &text);
    void hideWait();
    void setTitle(const QString &text);
    void setHint(const QString &text, const QColor *colour);
    void showAnnouncementOrHint();
    void updateStatus();
    // The hint in Lab3 as the label's height holds it.
    void fitHint();
    // The form in the room the screen leaves (the frame excluded).
    void fitToRoom(const QSize &room);

    bool addPromptArmed() const;
    void armAddPrompt();
    void selectLedgerEntry(int index);
    void onLedgerSelected(int index);
    void onLedgerListFocus();

    void selectOperator(int index);
    void onOperatorSelected(int index);
    void onAutoLoginToggled(bool on);
    void onRememberToggled(bool on);

    void onQuantityChanged(const QString &text);
    void onItemTextChanged(const QString &text);
    void selectItem(int index);
    void onItemChosen(int index);
    void onItemBoxLeft();
    QString notSeenBalanceText() const;
    // Lab4 shows the balance of BalanceItem.
    bool balanceShown() const;
    // Whether Ctrl+Z, with the focus on `focus`, takes the last entry back
    // rather than being a text box's own undo.
    bool undoTakesEntry(const QObject *focus) const;

    // controls
    QLabel *LabTop;
    QLabel *Img;
    QLabel *Lab1;
    QLabel *Lab2;
    QComboBox *CmbZbNm;
    QComboBox *CmbZbID;
    QComboBox *CmbUser;
    QComboBox *Cmb;
    QLineEdit *Txt;
    QLineEdit *TxtPwd;
    QCheckBox *Chk;
    QCheckBox *Chk2;
    QPushButton *Cmd;
    QPushButton *Cmd2;
    QPushButton *CmdWait;
    QPushButton *CmdHelp;
    QPushButton *CmdMenu;
    QPushButton *CmdRpt;
    // The server settings, on the ledger-management screen only.
    QPushButton *CmdSrvSet;
    // The restore of the embedded file, on the same screen.
    QPushButton *CmdRestore;
    QLabel *LabWelcome;
    QLabel *labHello;
    QLabel *Lab3;
    QLabel *Lab4;
    QLabel *Lab5;
    QLabel *LabStatus;
    QMenu *Menu_ShowSL;
    QAction *Menu_SeeSL;
    QAction *Menu_AutoShowSet;

    // fields
    int ScreenMode = 0;
    QString Announcement;
    bool AutoLoginPending = false;
    // The operators the ledger's opening read with its row, for the login
    // screen that follows; empty once taken.
    std::optional<QStringList> OpenedOperators;
    QString BalanceItem;
    double BalanceValue = 0;
    bool AutoShowBalance = false;
    QSize LoadTimeSize;
    QDateTime LastSave;     // the last quick entry saved in this session
    QString HintText;       // what Lab3 shows, line breaks as CR
    int ItemIndex = -1;     // the entry of Cmb chosen last; -1 after typing
    int CommandDepth = 0;   // nested runs of the Cmd action
    QString ShownItemWord;  // keywords the bookkeeping screen was built with
    QString ShownQtyWord;
    EntryStore Saves;               // this login's last entry and one still to be confirmed
    QDateTime BalanceReadAt;        // when BalanceValue was last read (or known exactly)
    quint64 SeenLedgerChanges = 0;  // AppState::LedgerChanges that BalanceValue holds
};
