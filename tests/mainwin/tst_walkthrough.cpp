// A new user's first session, through the real windows: register a ledger on
// an empty embedded database, open it, log in, record entries, look at and
// repair them in the journal, see both reports, visit the administration
// windows, publish an announcement and leave through the tray menu.
//
// With QINGBU_TOUR_DIR set, every window is saved as a PNG at every step, so
// that a run under a real X server shows what the user sees.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <memory>

#include "MainFixture.h"
#include "core/Sql.h"
#include "grid/GridList.h"
#include "journal/MxLst.h"
#include "mainwin/Hooks.h"
#include "mainwin/Start.h"
#include "platform/Settings.h"
#include "platform/Translations.h"

using namespace MainFixture;
using namespace TestControls;

namespace {

const QString kLedger = QStringLiteral("13912345678");
const QString kAdmin = QStringLiteral("管理员");

// Saves a picture of w as <QINGBU_TOUR_DIR>/<name>.png.
void Shot(QWidget &w, const QString &name)
{
    // With the variable unset the function returns before it processes events, so no step of the
    // test may rely on Shot to let the event loop run.
    const QString dir = qEnvironmentVariable("QINGBU_TOUR_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Gives pending events a turn first, so that the picture shows the state after the last step.
    Ui::DoEvents(2);
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A pop-up menu as it opens under its button.
void ShotMenu(Kuang &w, const char *menuName, const char *buttonName, const QString &name)
{
    if (qEnvironmentVariable("QINGBU_TOUR_DIR").isEmpty())
        return;
    QMenu *m = w.findChild<QMenu *>(QLatin1String(menuName));
    QPushButton *b = Button(w, buttonName);
    // The point (0, height) is the button's lower left corner, where the menu hangs. popup()
    // returns at once, unlike exec(), hence the short wait before the picture is taken.
    m->popup(b->mapToGlobal(QPoint(0, b->height())));
    QTest::qWait(50);
    Shot(*m, name);
    m->hide();
    // Without a window manager nobody hands the activation back.
    w.activateWindow();
    // A failure here is a warning and not a test failure, but later steps that type or check the
    // focus need the window active.
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("main window not active again");
}

// Runs `trigger` with message boxes and dialogs shown for real (not through
// the script): each one is saved as name-1, name-2, ... A message box is
// answered by its button whose caption starts with the next of `answers`
// (the first button for ""); any other dialog is cancelled. Returned: title,
// text and button captions of each, joined by "|".
QStringList RealDialogs(const QString &name, const QStringList &answers, const std::function<void()> &trigger)
{
    // The trigger blocks inside the modal dialog's own event loop. The timer keeps firing in that
    // loop, finds the dialog through activeModalWidget, records it and closes it, which lets the
    // trigger return.
    QStringList seen;
    void *saved = App().Platform.script;
    // A null script makes the program show real dialogs. The saved pointer goes back after the
    // trigger, so the caller's script resumes with its queued handlers and collected messages.
    App().Platform.script = nullptr;
    int n = 0;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || d->property("seenByTour").toBool())
            return;
        // Marks the dialog before the wait below, which runs the event loop and lets this same
        // timer fire again. Without the mark one dialog would be counted and answered twice.
        d->setProperty("seenByTour", true);
        ++n;
        QTest::qWait(100);
        Shot(*d, name + QLatin1Char('-') + QString::number(n));
        QStringList captions;
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->text().isEmpty())
                captions << b->text();
        auto *box = qobject_cast<QMessageBox *>(d);
        // For a dialog that is not a message box the middle part stays empty, so the entry reads
        // "title||captions".
        seen << d->windowTitle() + QLatin1Char('|') + (box ? box->text() : QString()) + QLatin1Char('|') +
                    captions.join(QLatin1Char(','));
        if (box) {
            // n counts from 1, so the first dialog takes answers[0]. Past the end of the list
            // value() gives an empty string, which picks the first button.
            const QString want = answers.value(n - 1);
            for (QAbstractButton *b : box->buttons()) {
                // Matching the start is enough because captions may carry a mnemonic: "否" finds
                // "否(&N)".
                if (want.isEmpty() || b->text().startsWith(want)) {
                    b->click();
                    return;
                }
            }
        }
        // Also reached by a message box in which no caption matched, so that a wrong answer text
        // ends in a cancelled dialog and not in a test that hangs.
        d->reject();
    });
    poll.start();
    trigger();
    poll.stop();
    App().Platform.script = saved;
    return seen;
}

// The modal window runs `steps` once it is active (its activation step has
// run), and is closed afterwards if the steps left it open.
std::function<void(QDialog &)> WhenActive(std::function<void(QDialog &)> steps)
{
    return [steps](QDialog &d) {
        // The steps usually close the window, and it may be deleted then or during the wait; the
        // guard turns null in that case, where the plain reference would dangle.
        QPointer<QDialog> guard(&d);
        // The wait ends as soon as the window is active, hidden or gone. After two seconds without
        // activation there is a warning, and the steps still run if the window is visible.
        if (!QTest::qWaitFor([guard] { return !guard || !guard->isVisible() || guard->isActiveWindow(); },
                             2000))
            qWarning("window %s never became active", qPrintable(d.objectName()));
        if (!guard || !guard->isVisible())
            return;
        steps(d);
        if (guard && guard->isVisible()) {
            qWarning("window %s left open", qPrintable(guard->objectName()));
            guard->reject();
        }
    };
}

// The ledger's live entries as "item sl remark", in time order.
QStringList LiveEntries()
{
    // Live means that ZBID is exactly the ledger number. A row replaced by a correction stays in
    // the table under a ZBID with a "#" in it and so drops out here. ID settles the order of
    // entries with the same time, and trimmed() removes the space left by an empty remark.
    QStringList out;
    for (const QStringList &r : TestDb::Rows(
             QStringLiteral("SELECT ITEM, SL, BZ FROM Zhang WHERE ZBID = ? ORDER BY TM, ID"), {kLedger}))
        out << r.join(QLatin1Char(' ')).trimmed();
    return out;
}

// Every grid line's bars and junctions stand in the same columns, counted in
// half-width cells (the grid font draws every other character twice as wide).
QString MisalignedLine(const QStringList &lines)
{
    // Gives the cell at which each bar or junction starts. For "ab│物品│" the first bar is at 2 and,
    // being two cells wide itself, is followed by four cells of text, so the second one is at 8.
    auto columns = [](const QString &line) {
        QList<int> out;
        int col = 0;
        for (const QChar c : line) {
            const int w = (c.unicode() >= 0x20 && c.unicode() <= 0x7E) ? 1 : 2;
            if (c == QChar(0x2502) || c == QChar(0x253C) || c == QChar(0x2534))
                out << col;
            col += w;
        }
        return out;
    };
    // The third line sets the pattern. With fewer than three lines the reference is empty and
    // nothing counts as misaligned, so an empty result does not prove that the list has content;
    // callers check that separately.
    const QList<int> reference = columns(lines.value(2));
    for (const QString &l : lines) {
        // Just the bars that both lines have are compared, so a title line without bars passes.
        const QList<int> c = columns(l);
        // Journal data lines carry their remark after the last bar.
        for (int i = 0; i < qMin(c.size(), reference.size()); ++i)
            if (c.at(i) != reference.at(i))
                return l;
    }
    return {};
}

}  // namespace

class TestWalkthrough : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // The text box menu checked later gets its captions from Qt itself, so Qt's translations
        // have to be in place before it is built.
        InstallQtTranslations();
        TestEnv::ResetState();
        // The test expects a first run, with an empty ledger list and default choices. Settings
        // left by an earlier run could change both.
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
    }
    void cleanupTestCase() { TestEnv::ResetState(); }

    void newUsersFirstSession();
};

// One long slot, since each stage builds on the data of the ones before: the ledger registered
// first is logged into, its entries feed the journal and both reports, and the notice and password
// set later are checked again after the ledger is reopened. Stages cannot be reordered without
// changing the expected numbers.
void TestWalkthrough::newUsersFirstSession()
{
    // What a deployment supplies: the vendor's page, hotline, products and
    // contact lines.
    AppState &deployment = App();
    // Set before a window is created; the hotline is looked for in the main window's label further
    // down.
    deployment.VendorWebPage = QStringLiteral("https://www.qingbu.example.com");
    deployment.VendorHotline = QStringLiteral("400-800-1234");
    deployment.ProductLines = QStringList{QStringLiteral("推荐：晴簿进销存软件，进货、销售、库存一目了然。")};
    deployment.AboutLines =
        QStringList{QStringLiteral("晴簿软件工作室"), QStringLiteral("网站：https://www.qingbu.example.com"),
                    QStringLiteral("电话：400-800-1234"), QStringLiteral("邮箱：service@qingbu.example.com")};
    // Stands in for the user while it lives. Handlers are registered by window name and answers
    // are queued ahead of the action that needs them; the names of opened windows, the message
    // texts and the menus are collected for the checks.
    Ui::Script script;
    {
        // RunStartup is not used here, so the splash and then the main window are brought up by
        // hand.
        Start &splash = form<Start>();
        splash.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("Lab"))->text(),
                 QStringLiteral("正在启动《晴簿云记账软件 FR2.0》……"));
        Shot(splash, QStringLiteral("00-start"));
        splash.close();
    }
    Kuang &w = form<Kuang>();
    w.showModeless();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Sent by hand so that the window's activation step runs even where no window manager
    // activates it.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    QCOMPARE(w.windowTitle(), QStringLiteral("晴簿云记账软件(FR2.0)"));
    // The modes as the checks in this test use them: 0 is the ledger list, 1 the login and 2
    // bookkeeping.
    QCOMPARE(w.screenMode(), 0);
    QCOMPARE(Combo(w, "CmbZbNm")->currentText(), QStringLiteral("   点击这里增加账本"));
    QVERIFY(Label(w, "Lab3")->text().contains(QStringLiteral("400-800-1234")));
    Shot(w, QStringLiteral("01-kuang-ledgers-empty"));
    ShotMenu(w, "traymenu", "CmdHelp", QStringLiteral("02-menu-help"));

    // ---- registration: going into the empty list opens it -------------------
    script.modal(QStringLiteral("ZbTyp"), WhenActive([&](QDialog &d) {
                     // A failed QCOMPARE returns from the enclosing function, which is this lambda
                     // and not the test. The failure is still recorded, WhenActive closes the
                     // window, and the test goes on after the action that opened it.
                     QCOMPARE(d.windowTitle(), QStringLiteral(" 账本设置"));
                     Shot(d, QStringLiteral("03-zbtyp-contact"));
                     Find<QComboBox>(d, QStringLiteral("CmbLX"))->setCurrentIndex(0);
                     Find<QLineEdit>(d, QStringLiteral("TxtZbID"))->setText(kLedger);
                     // Buttons 3 and 5 lead on from the contact page to the name and from there to
                     // the type; button 0 finishes. The name box comes up with a proposal, which
                     // is then overwritten.
                     Cmd(d, 3)->click();
                     QCOMPARE(Find<QLineEdit>(d, QStringLiteral("TxtZbNm"))->text(),
                              QStringLiteral("我的云账本"));
                     Shot(d, QStringLiteral("04-zbtyp-name"));
                     Find<QLineEdit>(d, QStringLiteral("TxtZbNm"))->setText(QStringLiteral("小店仓库"));
                     Cmd(d, 5)->click();
                     Shot(d, QStringLiteral("05-zbtyp-type"));
                     Find<QRadioButton>(d, QStringLiteral("Opt"), 1)->setChecked(true);
                     Shot(d, QStringLiteral("06-zbtyp-type-chosen"));
                     Cmd(d, 0)->click();
                 }));
    // The handler above and this answer must both be in place before the click, because the dialog
    // and the question that follows it run to their end inside it.
    script.answer(Ui::Answer::Yes);  // open it now
    QTest::mouseClick(Combo(w, "CmbZbNm"), Qt::LeftButton);
    QCOMPARE(script.modals, QStringList{QStringLiteral("ZbTyp")});
    QCOMPARE(Texts(script), QStringList{QStringLiteral("已经把账本【小店仓库】加入账本列表框，") + CR + CR +
                                        QStringLiteral("是否现在就打开该账本？")});
    // Cleared after each checked message, so that the later isEmpty() checks speak for their own
    // stage alone.
    script.messages.clear();
    // The chosen type stores two words with the ledger, 物品 and 存量. The labels, menu captions and
    // window titles checked from here on are built from them, such as 存量增减 and 物品存量表.
    QCOMPARE(
        TestDb::Rows(QStringLiteral("SELECT ZbNm, Item, SL FROM ZbLst WHERE ZBid = ?"), {kLedger}),
        (QList<QStringList>{{QStringLiteral("小店仓库"), QStringLiteral("物品"), QStringLiteral("存量")}}));

    // ---- login ---------------------------------------------------------------
    QCOMPARE(w.screenMode(), 1);
    QCOMPARE(Label(w, "LabTop")->text(), QStringLiteral("小店仓库"));
    QCOMPARE(Combo(w, "CmbUser")->currentText(), kAdmin);
    QCOMPARE(Check(w, "Chk")->text(), QStringLiteral("自动登入"));
    Shot(w, QStringLiteral("07-kuang-login"));
    Button(w, "CmdMenu")->click();
    ShotMenu(w, "Menu_Cmd", "CmdMenu", QStringLiteral("08-menu-system-login"));
    // The administrator of a newly registered ledger gets in with an empty password.
    LoginTo(w, kAdmin, QString());
    QCOMPARE(w.screenMode(), 2);
    QCOMPARE(Label(w, "labHello")->text(), QStringLiteral("管理员，您好！"));
    QCOMPARE(Label(w, "Lab1")->text(), QStringLiteral("物品"));
    QCOMPARE(Label(w, "Lab2")->text(), QStringLiteral("存量增减"));
    QVERIFY(script.messages.isEmpty());
    Shot(w, QStringLiteral("09-kuang-bookkeeping"));

    // ---- quick entries ---------------------------------------------------------
    // An operator who never chose sees the balance of the item after each save.
    struct Quick {
        // One entry as typed, as the box rewrites it, as the confirmation repeats it without the
        // remark, and the balance of that item afterwards.
        QString item, typed, shown, saved, balance;
    };
    // Balances run separately for the two items: 10, then 10 - 3 = 7 for 物品A, and 25, then 25 - 5
    // = 20 for 物品B. The reports further down are checked against 7 and 20.
    const QList<Quick> quick = {
        {QStringLiteral("物品A"), QStringLiteral("10 进货"), QStringLiteral("+10 进货"),
         QStringLiteral("+10  已保存！"), QStringLiteral("当前存量：10")},
        {QStringLiteral("物品A"), QStringLiteral("-3 出库"), QStringLiteral("-3 出库"),
         QStringLiteral("-3  已保存！"), QStringLiteral("当前存量：7")},
        {QStringLiteral("物品B"), QStringLiteral("25"), QStringLiteral("+25"),
         QStringLiteral("+25  已保存！"), QStringLiteral("当前存量：25")},
        {QStringLiteral("物品B"), QStringLiteral("-5 计划外"), QStringLiteral("-5 计划外"),
         QStringLiteral("-5  已保存！"), QStringLiteral("当前存量：20")},
    };
    w.activateWindow();
    // hasFocus() in the loop is true only in the active window, so typing starts once activation
    // is certain.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Numbers the pictures 10 to 13, one for each of the four entries; the next ones start at 14.
    int step = 10;
    for (const Quick &q : quick) {
        // The item, then Enter takes the user on to the quantity.
        Combo(w, "Cmb")->setFocus();
        Combo(w, "Cmb")->setEditText(q.item);
        // The key goes to the line edit inside the combo box, which is where a user's typing
        // lands.
        QTest::keyClick(Combo(w, "Cmb")->lineEdit(), Qt::Key_Return);
        QVERIFY(Edit(w, "Txt")->hasFocus());
        Edit(w, "Txt")->setText(q.typed);
        // The box changes the text as soon as it is set, before Enter: "10 进货" becomes "+10 进货",
        // while a typed minus stays as it is.
        QCOMPARE(Edit(w, "Txt")->text(), q.shown);
        Shot(w, QStringLiteral("%1-kuang-typed").arg(step));
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Return);
        QCOMPARE(Label(w, "Lab5")->text(), q.saved);
        QVERIFY(Shown(Label(w, "Lab5")));
        QCOMPARE(Label(w, "Lab4")->text(), q.balance);
        QVERIFY(Shown(Label(w, "Lab4")));
        Shot(w, QStringLiteral("%1-kuang-saved").arg(step));
        ++step;
    }
    QVERIFY2(script.messages.isEmpty(), qPrintable(Texts(script).join(QLatin1Char('|'))));
    // The table gives the quantity back without the plus sign that the box and the confirmation
    // show.
    QCOMPARE(LiveEntries(), (QStringList{QStringLiteral("物品A 10 进货"), QStringLiteral("物品A -3 出库"),
                                         QStringLiteral("物品B 25"), QStringLiteral("物品B -5 计划外")}));
    // The balance display's menu.
    QTest::mouseClick(Label(w, "Lab4"), Qt::LeftButton);
    QCOMPARE(script.menus.last(), QStringLiteral("Menu_ShowSL"));
    // The balance is already on display, so the entry for showing it is hidden and the other one
    // offers to switch the display off.
    QVERIFY(!MenuEntry(w, "Menu_SeeSL")->isVisible());
    QCOMPARE(MenuEntry(w, "Menu_AutoShowSet")->text(), QStringLiteral("取消存量显示（记账加速）"));
    // Done by hand because ShotMenu looks for a push button, and this menu hangs under a label.
    if (!qEnvironmentVariable("QINGBU_TOUR_DIR").isEmpty()) {
        QMenu *m = w.findChild<QMenu *>(QStringLiteral("Menu_ShowSL"));
        m->popup(Label(w, "Lab4")->mapToGlobal(QPoint(0, Label(w, "Lab4")->height())));
        QTest::qWait(50);
        Shot(*m, QStringLiteral("14-menu-balance"));
        m->hide();
    }

    // The edit menu of a text box speaks Chinese too.
    {
        // createStandardContextMenu() hands the menu over to the caller, hence the unique_ptr.
        std::unique_ptr<QMenu> m(Edit(w, "Txt")->createStandardContextMenu());
        QStringList captions;
        for (QAction *a : m->actions())
            captions << a->text();
        QVERIFY2(captions.join(QLatin1Char(',')).contains(QStringLiteral("粘贴")),
                 qPrintable(captions.join(QLatin1Char(','))));
        m->popup(Edit(w, "Txt")->mapToGlobal(QPoint(10, 10)));
        QTest::qWait(50);
        Shot(*m, QStringLiteral("14-menu-textbox"));
        m->hide();
    }

    Button(w, "CmdMenu")->click();
    ShotMenu(w, "Menu_Cmd", "CmdMenu", QStringLiteral("15-menu-system"));
    // The captions are read after the click on the button, when the program has had its chance to
    // set them for this ledger.
    Button(w, "CmdRpt")->click();
    QCOMPARE(MenuEntry(w, "Menu_SumSL")->text(), QStringLiteral("物品存量表"));
    QCOMPARE(MenuEntry(w, "Menu_JxcMx")->text(), QStringLiteral("物品流水账"));
    QCOMPARE(MenuEntry(w, "Menu_JxcHZ")->text(), QStringLiteral("物品汇总表"));
    ShotMenu(w, "Menu_Rpt", "CmdRpt", QStringLiteral("16-menu-reports"));

    // ---- journal: list, backfill, correct ---------------------------------------
    QStringList journalLines;
    QStringList exportDialog;
    // Filled inside the handlers and checked after the windows are closed, where a failed check
    // ends the whole test and not just a lambda.
    QString backfilledId;
    script.modal(
        QStringLiteral("MxLst"), WhenActive([&](QDialog &d) {
            auto &j = static_cast<MxLst &>(d);
            QCOMPARE(d.windowTitle(), QStringLiteral("物品流水账"));
            Shot(d, QStringLiteral("20-mxlst-opened"));
            // The journal's buttons by number: 0 lists, 1 exports, 2 closes, 3 backfills and 4
            // corrects.
            Cmd(d, 0)->click();
            // Lines without an id are not entries, so taking them off the line count leaves the
            // four quick entries.
            QCOMPARE(j.list()->count() - j.list()->ids().count(QString()), 4);
            QVERIFY2(MisalignedLine(j.list()->lines()).isEmpty(),
                     qPrintable(MisalignedLine(j.list()->lines())));
            Shot(d, QStringLiteral("21-mxlst-listed"));
            // The script is switched off for this click alone. The dialog that appears is not a
            // message box, so RealDialogs cancels it and no file is chosen.
            exportDialog = RealDialogs(QStringLiteral("21-mxlst-export"), {}, [&] { Cmd(d, 1)->click(); });

            // A missed entry, backfilled at the time of the first one.
            j.list()->selectLine(3);
            script.modal(
                QStringLiteral("MxEd"), WhenActive([&](QDialog &e) {
                    QCOMPARE(e.windowTitle(), QStringLiteral("漏账补录"));
                    QCOMPARE(Find<QComboBox>(e, QStringLiteral("CmbItm"))->currentText(),
                             QStringLiteral("物品A"));
                    Shot(e, QStringLiteral("22-mxed-backfill"));
                    Find<QComboBox>(e, QStringLiteral("CmbItm"))->setEditText(QStringLiteral("物品C"));
                    Find<QLineEdit>(e, QStringLiteral("TxtSL"))->setText(QStringLiteral("8"));
                    Find<QLineEdit>(e, QStringLiteral("TxtBZ"))->setText(QStringLiteral("漏记"));
                    Shot(e, QStringLiteral("23-mxed-backfill-typed"));
                    Cmd(e, 0)->click();
                }));
            Cmd(d, 3)->click();
            QCOMPARE(j.itemCombo()->currentText(), QStringLiteral("物品C"));
            Shot(d, QStringLiteral("24-mxlst-after-backfill"));

            // Correct it: 9 instead of 8.
            j.list()->selectLine(3);
            // Read before the correction, because the replacement is a different row and this id
            // then leads to the old one.
            backfilledId = j.list()->id(3);
            script.modal(QStringLiteral("MxEd"), WhenActive([&](QDialog &e) {
                             QCOMPARE(e.windowTitle(), QStringLiteral("修改账目"));
                             // Typed as 8 in the backfill and shown with its sign here.
                             QCOMPARE(Find<QLineEdit>(e, QStringLiteral("TxtSL"))->text(),
                                      QStringLiteral("+8"));
                             Shot(e, QStringLiteral("25-mxed-correct"));
                             Find<QLineEdit>(e, QStringLiteral("TxtSL"))->setText(QStringLiteral("9"));
                             Cmd(e, 0)->click();
                         }));
            Cmd(d, 4)->click();
            Shot(d, QStringLiteral("26-mxlst-after-correction"));

            // Everything again, in time order (no balance column).
            j.itemCombo()->setCurrentIndex(0);
            Find<QComboBox>(d, QStringLiteral("CmbSort"))->setCurrentIndex(1);
            Cmd(d, 0)->click();
            Shot(d, QStringLiteral("27-mxlst-by-time"));
            // Back to the first sort order; the lines kept for the later checks come from this
            // listing and not from the one by time.
            Find<QComboBox>(d, QStringLiteral("CmbSort"))->setCurrentIndex(0);
            Cmd(d, 0)->click();
            journalLines = j.list()->lines();
            Shot(d, QStringLiteral("28-mxlst-all"));
            Cmd(d, 2)->click();
        }));
    // Returns when the journal has been closed, so everything its handler collected is ready for
    // the checks below.
    MenuEntry(w, "Menu_JxcMx")->trigger();
    // mid(1) skips the registration window, which is still first in the list.
    QCOMPARE(script.modals.mid(1),
             (QStringList{QStringLiteral("MxLst"), QStringLiteral("MxEd"), QStringLiteral("MxEd")}));
    QVERIFY2(script.messages.isEmpty(), qPrintable(Texts(script).join(QLatin1Char('|'))));
    QVERIFY(!backfilledId.isEmpty());
    // Four quick entries and the backfilled one. The correction does not make it six, as the
    // replaced row no longer carries the plain ledger number.
    QCOMPARE(LiveEntries().size(), 5);
    QVERIFY(LiveEntries().contains(QStringLiteral("物品C 9 漏记")));
    // The old row is kept. Its ZBID now has the ledger number behind a "#", and section(1, 1) cuts
    // out that part.
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {backfilledId})
                 .value(0)
                 .value(0)
                 .section(QLatin1Char('#'), 1, 1),
             kLedger);
    QVERIFY2(MisalignedLine(journalLines).isEmpty(), qPrintable(MisalignedLine(journalLines)));
    // Cancelling the export brings up no second dialog.
    QCOMPARE(exportDialog.size(), 1);
    QVERIFY2(exportDialog.at(0).startsWith(QStringLiteral("物品流水账 导出到Excel文件|")),
             qPrintable(exportDialog.at(0)));
    QVERIFY2(exportDialog.at(0).contains(QStringLiteral("取消")), qPrintable(exportDialog.at(0)));
    // The total stands fourth from the end, with three more lines after it.
    QCOMPARE(journalLines.at(journalLines.size() - 4).contains(QStringLiteral("合计：")), true);

    // ---- summary -----------------------------------------------------------------
    QStringList summaryLines;
    script.modal(QStringLiteral("HzLst"), WhenActive([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral("物品汇总表"));
                     Shot(d, QStringLiteral("30-hzlst-opened"));
                     Cmd(d, 0)->click();
                     summaryLines = Find<GridList>(d, QStringLiteral("Lst"))->lines();
                     Shot(d, QStringLiteral("31-hzlst-run"));
                     Cmd(d, 2)->click();
                 }));
    MenuEntry(w, "Menu_JxcHZ")->trigger();
    // Passes for an empty list too; the search for the 物品A line below proves that the summary has
    // content.
    QVERIFY2(MisalignedLine(summaryLines).isEmpty(), qPrintable(MisalignedLine(summaryLines)));
    // 物品A: opening 0, increase 10, decrease 3, closing 7.
    QVERIFY(summaryLines.filter(QStringLiteral("物品A"))
                .value(0)
                .endsWith(QString(11, QLatin1Char(' ')) + QStringLiteral("7│")));

    // ---- balance list ------------------------------------------------------------
    QStringList balanceLines;
    QString drillTitle, drillItem;
    script.modal(QStringLiteral("KcLst"), WhenActive([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral("物品存量表"));
                     Shot(d, QStringLiteral("32-kclst-opened"));
                     Cmd(d, 0)->click();
                     balanceLines = Find<GridList>(d, QStringLiteral("Lst"))->lines();
                     Shot(d, QStringLiteral("33-kclst-run"));
                     // A double click on 物品B shows its entries in the journal.
                     script.modal(QStringLiteral("MxLst"), WhenActive([&](QDialog &j) {
                                      drillTitle = j.windowTitle();
                                      drillItem = static_cast<MxLst &>(j).itemCombo()->currentText();
                                      Shot(j, QStringLiteral("34-mxlst-drilldown"));
                                      Cmd(j, 2)->click();
                                  }));
                     auto *lst = Find<GridList>(d, QStringLiteral("Lst"));
                     // Row 5 is the line of 物品B, which drillItem confirms afterwards. visualRect()
                     // gives viewport coordinates, so the mouse events go to the viewport and not
                     // to the list itself.
                     const QRect r = lst->visualRect(lst->model()->index(5, 0));
                     QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, r.center());
                     QTest::mouseDClick(lst->viewport(), Qt::LeftButton, {}, r.center());
                     Cmd(d, 2)->click();
                 }));
    MenuEntry(w, "Menu_SumSL")->trigger();
    QCOMPARE(balanceLines.filter(QStringLiteral("物品")).size(), 4);  // the caption, A, B and C
    // The balance is the last column, and 25 - 5 = 20.
    QVERIFY(balanceLines.filter(QStringLiteral("物品B")).value(0).endsWith(QStringLiteral("20")));
    // Opened from the balance list, the journal carries another title than from the menu, where it
    // was 物品流水账.
    QCOMPARE(drillTitle, QStringLiteral("流水明细账"));
    QCOMPARE(drillItem, QStringLiteral("物品B"));
    QVERIFY2(script.messages.isEmpty(), qPrintable(Texts(script).join(QLatin1Char('|'))));

    // ---- operators: add one ------------------------------------------------------
    QStringList operatorRows;
    script.modal(QStringLiteral("UsrGL"), WhenActive([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral(" 操作员管理"));
                     Shot(d, QStringLiteral("40-usrgl-opened"));
                     Cmd(d, 3)->click();
                     Find<QLineEdit>(d, QStringLiteral("Txt"))->setText(QStringLiteral("张三"));
                     // Each box sets the character at its own position in the stored rights: boxes
                     // 1, 2, 3, 5 and 6 give "0111011" followed by nine zeros, as the query below
                     // checks.
                     for (int i : {1, 2, 3, 5, 6})
                         Find<QCheckBox>(d, QStringLiteral("Chk"), i)->setChecked(true);
                     Shot(d, QStringLiteral("41-usrgl-adding"));
                     Cmd(d, 0)->click();
                     Shot(d, QStringLiteral("42-usrgl-saved"));
                     // Copied while the window is open, since the list widget belongs to it. Its
                     // first row is a caption and not an operator.
                     auto *lst = Find<QListWidget>(d, QStringLiteral("Lst"));
                     for (int i = 0; i < lst->count(); ++i)
                         operatorRows << lst->item(i)->text();
                     Cmd(d, 1)->click();
                 }));
    MenuEntry(w, "Menu_Guanli")->trigger();
    QCOMPARE(Texts(script), QStringList{QStringLiteral("保存成功！")});
    script.messages.clear();
    QCOMPARE(operatorRows, (QStringList{QStringLiteral("    操作员列表"), kAdmin, QStringLiteral("张三")}));
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT QX FROM UsrLst WHERE ZBID = ? AND Usr = ?"),
                          {kLedger, QStringLiteral("张三")}),
             (QList<QStringList>{{QStringLiteral("0111011000000000")}}));

    // ---- password change: looked at, cancelled -------------------------------------
    script.modal(QStringLiteral("UsrPwd"), WhenActive([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral(" 修改密码"));
                     Shot(d, QStringLiteral("43-usrpwd-opened"));
                     Cmd(d, 1)->click();
                 }));
    MenuEntry(w, "Menu_ReSetPwd")->trigger();
    // A cancelled change leaves the user logged in; the real change further down goes back to the
    // login screen.
    QCOMPARE(w.screenMode(), 2);

    // ---- ledger type settings: looked at, cancelled --------------------------------
    script.modal(QStringLiteral("ZbTyp"), WhenActive([&](QDialog &d) {
                     QCOMPARE(Find<QLineEdit>(d, QStringLiteral("Txt"), 0)->text(), QStringLiteral("物品"));
                     Find<QRadioButton>(d, QStringLiteral("Opt"), 4)->setChecked(true);
                     Find<QLineEdit>(d, QStringLiteral("Txt"), 1)->setText(QStringLiteral("应收款"));
                     Shot(d, QStringLiteral("43-zbtyp-settings"));
                     Cmd(d, 1)->click();
                 }));
    MenuEntry(w, "Menu_ZbTyp")->trigger();
    // Another type and another word were entered before the cancel, so the old word proves that
    // neither reached the state.
    QCOMPARE(App().QtyWord, QStringLiteral("存量"));

    // ---- announcement: published in red --------------------------------------------
    const QString notice = QStringLiteral("明天上午盘点，请大家下班前记完账。");
    script.modal(QStringLiteral("GongGao"), WhenActive([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral("公告板"));
                     Shot(d, QStringLiteral("44-gonggao-opened"));
                     Find<QPlainTextEdit>(d, QStringLiteral("Txt"))->setPlainText(notice);
                     // A click on this label picks the colour, which is saved in front of the text
                     // with a bar between them.
                     QTest::mouseClick(Find<QLabel>(d, QStringLiteral("Lab"), 3), Qt::LeftButton);
                     Shot(d, QStringLiteral("45-gonggao-typed"));
                     Cmd(d, 0)->click();
                 }));
    MenuEntry(w, "Menu_GongGao")->trigger();
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT GongGao FROM ZbLst WHERE ZBid = ?"), {kLedger}),
             (QList<QStringList>{{QStringLiteral("255") + QChar(0x2502) + notice}}));
    QCOMPARE(Label(w, "Lab3")->text(), notice);
    QCOMPARE(Label(w, "Lab3")->palette().color(QPalette::WindowText), QColor(Qt::red));
    Shot(w, QStringLiteral("46-kuang-announcement"));
    QVERIFY2(script.messages.isEmpty(), qPrintable(Texts(script).join(QLatin1Char('|'))));
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('|'))));

    // ---- a password of his own, then back to the ledger list and in again -----------
    const QString pwd = QStringLiteral("qb2024");
    // The first attempt repeats the password wrongly on purpose. The window has to stay open after
    // the message, because the same handler then corrects the second box and saves again.
    script.modal(QStringLiteral("UsrPwd"), WhenActive([&](QDialog &d) {
                     Find<QLineEdit>(d, QStringLiteral("Txt"), 1)->setText(pwd);
                     Find<QLineEdit>(d, QStringLiteral("Txt"), 2)->setText(QStringLiteral("qb2025"));
                     Cmd(d, 0)->click();
                     Find<QLineEdit>(d, QStringLiteral("Txt"), 2)->setText(pwd);
                     Shot(d, QStringLiteral("47-usrpwd-typed"));
                     for (int i : {1, 2}) {
                         QLineEdit *box = Find<QLineEdit>(d, QStringLiteral("Txt"), i);
                         // The character comes from the widget's style and is not a property of
                         // the line edit, so the style is asked, with the box itself passed along.
                         QCOMPARE(
                             box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                             int('*'));
                     }
                     Cmd(d, 0)->click();
                 }));
    MenuEntry(w, "Menu_ReSetPwd")->trigger();
    // One message for two attempts: the mismatch is reported and the successful change is silent.
    QCOMPARE(Texts(script), QStringList{QStringLiteral("两次输入的密码不相同！")});
    script.messages.clear();
    QCOMPARE(w.screenMode(), 1);
    Edit(w, "TxtPwd")->setText(pwd);
    QCOMPARE(Edit(w, "TxtPwd")
                 ->style()
                 ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Edit(w, "TxtPwd")),
             int('*'));
    Shot(w, QStringLiteral("48-kuang-login-again"));
    // Tries the password from the rejected attempt, which shows that it was not stored.
    LoginTo(w, kAdmin, QStringLiteral("qb2025"));
    QCOMPARE(Texts(script), QStringList{QStringLiteral("密码错误，您不能登入！")});
    script.messages.clear();
    LoginTo(w, kAdmin, pwd);
    QCOMPARE(w.screenMode(), 2);
    // The login screen came in between, so the notice has been put back into the label after the
    // new login.
    QCOMPARE(Label(w, "Lab3")->text(), notice);

    MenuEntry(w, "Menu_BackZB")->trigger();
    QCOMPARE(w.screenMode(), 0);
    QCOMPARE(Combo(w, "CmbZbNm")->currentText(), QStringLiteral("小店仓库"));
    // The registered ledger and the line for adding another one.
    QCOMPARE(Combo(w, "CmbZbNm")->count(), 2);
    Shot(w, QStringLiteral("49-kuang-ledgers"));
    Button(w, "Cmd")->click();
    QCOMPARE(w.screenMode(), 1);
    LoginTo(w, kAdmin, pwd);
    QCOMPARE(w.screenMode(), 2);
    QCOMPARE(Label(w, "Lab3")->text(), notice);
    Shot(w, QStringLiteral("49-kuang-bookkeeping-again"));
    QVERIFY2(script.messages.isEmpty(), qPrintable(Texts(script).join(QLatin1Char('|'))));

    // ---- message boxes as they really look ------------------------------------------
    const QStringList about = RealDialogs(QStringLiteral("50-msg-about"), {QStringLiteral("确定")},
                                          [&] { MenuEntry(w, "Menu_About")->trigger(); });
    QCOMPARE(about.size(), 1);
    QVERIFY(about.at(0).startsWith(QStringLiteral("关于本软件|晴簿云记账软件 FR2.0")));
    const QStringList ledgerId = RealDialogs(QStringLiteral("51-msg-ledgerid"), {QStringLiteral("否")},
                                             [&] { MenuEntry(w, "Menu_SeeZbID")->trigger(); });
    QCOMPARE(ledgerId.size(), 1);
    // The captions are listed with their mnemonics, in the order in which the buttons were found.
    QVERIFY(ledgerId.at(0).endsWith(QStringLiteral("|是(&Y),否(&N)")));
    const QStringList refused = RealDialogs(QStringLiteral("52-msg-quantity"), {QString()}, [&] {
        Combo(w, "Cmb")->setEditText(QStringLiteral("物品A"));
        // A sign without digits is no quantity, so Enter brings up the message and nothing is
        // saved.
        Edit(w, "Txt")->setText(QStringLiteral("+"));
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Return);
    });
    QCOMPARE(refused.size(), 1);
    // The entry is compared in full: title, text and the single button, joined by bars.
    QCOMPARE(refused.at(0), QStringLiteral("提示|请输入存量增减数字！|确定"));
    // The exit question answered No keeps the program running.
    const QStringList exitNo =
        RealDialogs(QStringLiteral("53-msg-exit"), {QStringLiteral("否")}, [&] { w.close(); });
    QCOMPARE(exitNo.size(), 1);
    QVERIFY(exitNo.at(0).contains(QStringLiteral("您确定要退出《晴簿云记账软件》吗？")));
    // Called before the visibility check, which therefore shows that the window can be brought
    // back after the refused exit and not that it stayed on the screen.
    RestoreFromTray(w);
    QVERIFY(w.isVisible());

    // ---- exit through the tray menu -------------------------------------------------
    ShotMenu(w, "traymenu", "CmdHelp", QStringLiteral("54-menu-tray"));
    // Leaving this way raises no question: no answer is queued, and the messages and unexpected
    // lists are still empty afterwards.
    MenuEntry(w, "MenuExit")->trigger();
    // Retries for a while, since the window may be hidden in a later turn of the event loop.
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(script.messages.isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
