#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "admin/AdminEntry.h"
#include "core/AppState.h"
#include "core/Backup.h"
#include "core/CallGuard.h"
#include "core/LedgerMove.h"
#include "core/TextUtil.h"
#include "journal/MxLst.h"
#include "mainwin/Hooks.h"
#include "mainwin/Kuang.h"
#include "mainwin/ScreenTexts.h"
#include "platform/Desktop.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"

namespace {

// Line break for message texts; two in a row leave a blank line between paragraphs.
const QChar CR(13);

// The pop-up menus and the tray icon of the main window; a child of it.
class MainMenus : public QObject {
public:
    explicit MainMenus(Kuang &w) : QObject(&w), w_(w)
    {
        setObjectName(QStringLiteral("MainMenus"));
        traymenu = menu(QStringLiteral("traymenu"));
        entry(traymenu, QStringLiteral("Menu_About"), QStringLiteral("关于本软件(&A)"), [] { ShowAbout(); });
        webEntries << entry(traymenu, QStringLiteral("Menu_ToWeb"), QStringLiteral("软件教学视频(&V)"),
                            [] { OpenVendorPage(); });
        webEntries << separator(traymenu, ControlName(QStringLiteral("Menu_TJ"), 0));
        const QStringList products = ScreenTexts::OtherProducts();
        for (int i = 0; i < 2; ++i)
            webEntries << entry(traymenu, ControlName(QStringLiteral("Menu_TJ"), i + 1),
                                QStringLiteral("推荐：") + products.value(i), [] { OpenVendorPage(); });
        // The tray host opens this menu itself: the entries are set each time.
        QObject::connect(traymenu, &QMenu::aboutToShow, this, [this] { showWebEntries(); });
        showWebEntries();
        separator(traymenu, QStringLiteral("Menu_HL"));
        Menu_Form = entry(traymenu, QStringLiteral("Menu_Form"), QStringLiteral("打开记账窗口(&O)"),
                          [this] { RestoreFromTray(w_); });
        Menu_Form->setVisible(false);
        // Not through close(): a window hidden in the tray accepts a close
        // without asking, and the program would go on running unseen.
        // The exit runs after the menu's own handling returned: chosen from the
        // tray icon's menu, ending at once would delete the icon inside its own
        // event handling.
        entry(traymenu, QStringLiteral("MenuExit"), QStringLiteral("退出本软件(&Q)"), [this] {
            w_.ExitRequested = true;
            QTimer::singleShot(0, &w_, [this] { ConfirmExit(w_); });
        });

        Menu_Cmd = menu(QStringLiteral("Menu_Cmd"));
        entry(Menu_Cmd, QStringLiteral("Menu_BackZB"), QStringLiteral("返回到账本管理"),
              [this] { w_.BackToLedgerManagement(); });
        separator(Menu_Cmd, QStringLiteral("Menu_Lb"));
        entry(Menu_Cmd, QStringLiteral("Menu_SeeZbID"), QStringLiteral("查看账本ID"), [] { ShowLedgerId(); });
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_ReName"), QStringLiteral("修改账本名称"), [] {
            if (Ui::Granted(1))
                RenameLedger();
        });
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_ZbTyp"), QStringLiteral("账本类型设置"), [] {
            if (Ui::Granted(1))
                OpenTypeSettings();
        });
        loginHidden << separator(Menu_Cmd, QStringLiteral("Menu_Line1"));
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_Login"), QStringLiteral("重新登录"),
                             [this] { w_.Relogin(); });
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_ReSetPwd"), QStringLiteral("修改密码"), [] {
            if (Ui::Granted(14))
                OpenPasswordChange();
        });
        loginHidden << separator(Menu_Cmd, QStringLiteral("Menu_Line2"));
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_Guanli"), QStringLiteral("操作员管理"), [] {
            if (Ui::Granted(1))
                OpenOperators();
        });
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_GongGao"), QStringLiteral("内部公告板"), [] {
            if (Ui::Granted(16))
                OpenAnnouncementBoard();
        });
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_Backup"), QStringLiteral("备份数据…"),
                             [] { BackupNow(); });
        // Replaces every ledger of the file: the ledger's highest right.
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_Restore"), QStringLiteral("恢复数据…"), [this] {
            if (Ui::Granted(1))
                w_.RestoreData();
        });
        // The whole ledger into a file of its own, to be imported elsewhere
        // (a shop moving from the trial file to its server).
        loginHidden << entry(Menu_Cmd, QStringLiteral("Menu_ExportLedger"), QStringLiteral("导出账本…"), [] {
            if (Ui::Granted(1))
                ExportLedgerNow();
        });
        loginHidden << separator(Menu_Cmd, QStringLiteral("Menu_Line3"));
        Menu_Undo = entry(Menu_Cmd, QStringLiteral("Menu_Undo"), QStringLiteral("撤销上一笔(&Z)"),
                          [this] { w_.UndoLastEntry(); });
        // Shown beside the entry; the window's own Ctrl+Z (which leaves the
        // text boxes their undo) does the work outside the menu.
        Menu_Undo->setShortcut(QKeySequence::Undo);
        Menu_Undo->setShortcutContext(Qt::WidgetShortcut);
        loginHidden << Menu_Undo;

        Menu_Rpt = menu(QStringLiteral("Menu_Rpt"));
        Menu_SumSL = entry(Menu_Rpt, QStringLiteral("Menu_SumSL"), QString(), [this] {
            if (Ui::Granted(5))
                ShowReport(form<KcLst>(), App().ItemWord + App().QtyWord + QStringLiteral("表"));
        });
        separator(Menu_Rpt, QStringLiteral("Menu_LLL"));
        Menu_JxcMx = entry(Menu_Rpt, QStringLiteral("Menu_JxcMx"), QString(), [this] {
            if (Ui::Granted(6))
                ShowReport(form<MxLst>(), App().ItemWord + QStringLiteral("流水账"));
        });
        Menu_JxcHZ = entry(Menu_Rpt, QStringLiteral("Menu_JxcHZ"), QString(), [this] {
            if (Ui::Granted(7))
                ShowReport(form<HzLst>(), App().ItemWord + QStringLiteral("汇总表"));
        });
        separator(Menu_Rpt, QStringLiteral("Menu_LL2"));
        entry(Menu_Rpt, QStringLiteral("Menu_ZmSh"), QStringLiteral("帐目审核"), [this] {
            if (Ui::Granted(9))
                ShowReport(form<ZmSh>(), QStringLiteral("帐目审核"));
        });
    }

    static MainMenus &of(Kuang &w)
    {
        // The class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type and
        // the name alone decides. No other direct child of the window may be called "MainMenus".
        if (auto *m = w.findChild<MainMenus *>(QStringLiteral("MainMenus"), Qt::FindDirectChildrenOnly))
            return *m;
        return *new MainMenus(w);
    }

    // A copy of the embedded file now, to a file the user picks. A server's
    // database is copied by its administrator.
    static void BackupNow()
    {
        const AppState &a = App();
        if (a.Db.backend != QLatin1String("sqlite")) {
            Ui::MsgBox(QStringLiteral("数据保存在服务器上，备份由服务器管理员负责。"), Ui::Buttons::Ok,
                       Ui::Icon::Information, QStringLiteral("备份数据"));
            return;
        }
        const QString start = QDir(QDir::homePath())
                                  .filePath(QStringLiteral("qingbu-%1.sqlite")
                                                .arg(LocalNow().toString(QStringLiteral("yyyy-MM-dd"))));
        const QString target =
            Ui::SaveFileDialog(QStringLiteral("备份数据"), start, QStringLiteral("SQLite 数据库 (*.sqlite)"));
        if (target.isEmpty())
            return;
        Ui::SetBusy(true);
        const QString why = CopySqliteFile(a.Db.sqliteFile, target);
        Ui::SetBusy(false);
        if (why.isEmpty())
            Ui::MsgBox(QStringLiteral("备份完成！"), Ui::Buttons::Ok, Ui::Icon::Information,
                       QStringLiteral("备份数据"));
        else
            Ui::MsgBox(QStringLiteral("备份没有做成：") + why, Ui::Buttons::Ok, Ui::Icon::Exclamation,
                       QStringLiteral("备份数据"));
    }

    static void ExportLedgerNow()
    {
        const AppState &a = App();
        const QString title = QStringLiteral("导出账本");
        const QString start = QDir(QDir::homePath()).filePath(LedgerFileName(a.LedgerId, LocalNow()));
        const QString target = Ui::SaveFileDialog(title, start, QStringLiteral("晴簿账本文件 (*.qingbu)"));
        if (target.isEmpty())
            return;
        Ui::SetBusy(true);
        const LedgerMoveResult r = ExportLedger(a.LedgerId, target);
        Ui::SetBusy(false);
        Ui::MsgBox(r.message, Ui::Buttons::Ok, r.ok ? Ui::Icon::Information : Ui::Icon::Exclamation, title);
    }

    static void ShowAbout()
    {
        Ui::MsgBox(ScreenTexts::AboutText(), Ui::Buttons::Ok, Ui::Icon::Information,
                   QStringLiteral("关于本软件"));
    }

    // Entries that open the vendor's page are offered only when the
    // deployment names one: without it they would do nothing.
    void showWebEntries()
    {
        // An address made up of blanks counts as missing.
        const bool web = !App().VendorWebPage.trimmed().isEmpty();
        for (QAction *a : webEntries)
            a->setVisible(web);
    }

    static void OpenVendorPage() { ShellOpen(App().VendorWebPage); }

    static void ShowLedgerId()
    {
        const AppState &a = App();
        const QString question =
            QStringLiteral("您的账本《") + a.LedgerName + QStringLiteral("》在服务器上的ID号是：") +
            QString(2, CR) + QString(9, QLatin1Char(' ')) + a.LedgerId + QString(2, CR) +
            QStringLiteral("请牢记这个ID号，以便在其他电脑上使用时凭此连接账本。") + QString(2, CR) +
            QStringLiteral("是否需要复制这个ID号，以便您直接粘贴到需要的位置？");
        // Any answer but Yes leaves the clipboard untouched.
        if (Ui::MsgBox(question, Ui::Buttons::YesNo, Ui::Icon::Information, QStringLiteral("账本ID")) !=
            Ui::Answer::Yes)
            return;
        Desktop::SetClipboardText(QString());
        Desktop::SetClipboardText(a.LedgerId);
        Ui::MsgBox(QStringLiteral("已经复制“") + a.LedgerId + QStringLiteral("”！") + QString(2, CR) +
                   QStringLiteral("您可以粘贴到您需要的位置！"));
    }

    // The main screen's balance is read again when the window changed the
    // ledger (its own entries, or the editor's it opened).
    template <class W>
    void ShowReport(W &window, const QString &title)
    {
        window.ensureLoaded();
        window.setWindowTitle(title);
        window.showModal();
        w_.refreshStaleBalance();
    }

    void installTray()
    {
        // Does nothing when the icon already exists. Without a system tray the pointer stays null,
        // which is why callers test it before use.
        if (tray || !Desktop::TrayAvailable())
            return;
        tray = new QSystemTrayIcon(this);
        tray->setObjectName(QStringLiteral("TrayIcon"));
        tray->setIcon(Desktop::ProgramIcon());
        tray->setToolTip(w_.windowTitle());
        // The tray host shows the menu on a right click itself (some hosts
        // show nothing without one).
        tray->setContextMenu(traymenu);
        QObject::connect(tray, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason r) {
                             // Only a plain click restores the window; a right click is left to
                             // the context menu.
                             if (r == QSystemTrayIcon::Trigger)
                                 RestoreFromTray(w_);
                         });
        tray->show();
    }

    void removeTray()
    {
        if (!tray)
            return;
        tray->hide();
        // The menu belongs to the window and also serves ShowHelpMenu, so it is detached and not
        // deleted. The icon is deleted later because its own event may still be running, while the
        // pointer is cleared at once so that installTray could create a new icon.
        tray->setContextMenu(nullptr);
        tray->deleteLater();
        tray = nullptr;
    }

    QMenu *traymenu;
    QMenu *Menu_Cmd;
    QMenu *Menu_Rpt;
    QAction *Menu_Form;
    QAction *Menu_Undo;
    QAction *Menu_SumSL;
    QAction *Menu_JxcMx;
    QAction *Menu_JxcHZ;
    QList<QAction *> loginHidden;
    QList<QAction *> webEntries;
    // Null while no icon is installed; only installTray and removeTray change it.
    QSystemTrayIcon *tray = nullptr;

private:
    QMenu *menu(const QString &name)
    {
        auto *m = new QMenu(&w_);
        m->setObjectName(name);
        return m;
    }
    QAction *entry(QMenu *m, const QString &name, const QString &caption, std::function<void()> run)
    {
        QAction *a = m->addAction(caption);
        a->setObjectName(name);
        // The connection uses this object as its context and so ends with it, which protects
        // callbacks that captured "this".
        QObject::connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    }
    QAction *separator(QMenu *m, const QString &name)
    {
        QAction *a = m->addSeparator();
        a->setObjectName(name);
        return a;
    }

    // Stays valid for the object's whole life, since the window is its parent.
    Kuang &w_;
};

}  // namespace

void OpenRegistration()
{
    RunRegistration();
}

void TrayInstall(Kuang &w)
{
    MainMenus &m = MainMenus::of(w);
    m.installTray();
    // installTray returns early for an existing icon, so a repeated call needs this line to bring
    // the tooltip up to date with the window title.
    if (m.tray)
        m.tray->setToolTip(w.windowTitle());
}

void ShowHelpMenu(Kuang &w)
{
    MainMenus &m = MainMenus::of(w);
    m.showWebEntries();
    Ui::PopupMenu(*m.traymenu);
}

void ShowSystemMenu(Kuang &w)
{
    MainMenus &m = MainMenus::of(w);
    const bool login = w.screenMode() == 1;
    for (QAction *a : m.loginHidden)
        a->setVisible(!login);
    m.Menu_Undo->setEnabled(w.hasEntryToUndo());
    Ui::PopupMenu(*m.Menu_Cmd);
}

void ShowReportMenu(Kuang &w)
{
    MainMenus &m = MainMenus::of(w);
    // Rebuilt each time because the words may differ after another ledger is opened. With "A" as
    // ItemWord and "B" as QtyWord, the first caption is made from "AB表".
    m.Menu_SumSL->setText(Ui::ShownCaption(App().ItemWord + App().QtyWord + QStringLiteral("表")));
    m.Menu_JxcMx->setText(Ui::ShownCaption(App().ItemWord + QStringLiteral("流水账")));
    m.Menu_JxcHZ->setText(Ui::ShownCaption(App().ItemWord + QStringLiteral("汇总表")));
    Ui::PopupMenu(*m.Menu_Rpt);
}

bool ConfirmExit(Kuang &w)
{
    // Asked for while a call runs (a streaming read lets events through):
    // the question and the exit wait until the call has ended.
    if (CallRunning()) {
        QTimer::singleShot(50, &w, [&w] { ConfirmExit(w); });
        return false;
    }
    if (!w.ExitRequested) {
        const QString q = QStringLiteral("您确定要退出《") + App().ProductTitle + QStringLiteral("》吗？") +
                          QString(2, CR) +
                          QStringLiteral("点击<是>退出本软件，点击<否>本窗口将缩小为右下角托盘图标。");
        if (Ui::MsgBox(q, Ui::Buttons::YesNo, Ui::Icon::Question) == Ui::Answer::No) {
            w.showMinimized();
            WindowStateChanged(w);
            return false;
        }
    }
    MainMenus::of(w).removeTray();
    w.hide();
    QCoreApplication::exit(0);
    return false;
}

void WindowStateChanged(Kuang &w)
{
    MainMenus &m = MainMenus::of(w);
    if (w.isMinimized()) {
        // Without a tray a hidden window could not be brought back: it stays
        // minimised on the taskbar instead.
        if (!Desktop::TrayAvailable())
            return;
        m.installTray();
        if (m.tray)
            m.tray->setToolTip(w.windowTitle());
        w.hide();
        // The window is now hidden, so the tray menu has to offer the way back.
        m.Menu_Form->setVisible(true);
        return;
    }
    // Brings the fixed-size form back to its loaded size, for example after it was maximised. An
    // empty size means none has been recorded yet, and resizing to it would collapse the window.
    if (!w.loadTimeSize().isEmpty() && w.size() != w.loadTimeSize())
        w.resize(w.loadTimeSize());
    m.Menu_Form->setVisible(false);
}

void RestoreFromTray(Kuang &w)
{
    // Clears just the minimised flag before showing, so that the window does not reappear as
    // minimised; activateWindow then asks for the focus.
    w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.showNormal();
    w.activateWindow();
    MainMenus::of(w).Menu_Form->setVisible(false);
}
