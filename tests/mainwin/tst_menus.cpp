/*
 * Drives the main form through its buttons and menu entries and checks which entries show, what is
 * asked or told, and what happens to windows, clipboard, backup file and tray icon. Every test
 * creates a Ui::Script before the form: it supplies the prepared answers and records the menus,
 * messages and dialogs, so no test waits for a user. openMain then shows the form and fills App()
 * with a ledger and full rights. Answers must be queued before the action that asks for them. Each
 * data row starts on a fresh SQLite database and ends with a state reset.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "core/AppState.h"
#include "core/CallGuard.h"
#include "mainwin/Kuang.h"
#include "platform/Desktop.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

using TestControls::MenuEntry;

namespace {
// The expected message texts break their lines with a bare carriage return. The label text in
// aboutAndWebPage is passed through Ui::ShownText before it is compared.
const QChar CR(13);

// Returns the object names in menu order, separators included, since those are named actions too.
// The menu must exist under that name, because the lookup's result is used unchecked.
QStringList visibleEntries(Kuang &k, const QString &menuName)
{
    QStringList out;
    for (QAction *a : k.findChild<QMenu *>(menuName)->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}
}  // namespace

// For every data row Qt Test runs init, the slot and cleanup, and cleanup also runs after a failed
// check. That is why the tests change App() without putting it back themselves.
class TestMenus : public QObject {
    Q_OBJECT

    Kuang &openMain(int mode)
    {
        // The ledger's data is filled in before SetScreenMode, so that whatever the switch reads
        // already belongs to this ledger.
        Kuang &k = form<Kuang>();
        k.showModeless();
        AppState &a = App();
        a.LedgerId = QStringLiteral("13800000000");
        a.LedgerName = QStringLiteral("小店");
        a.ItemWord = QStringLiteral("账户");
        a.QtyWord = QStringLiteral("余额");
        a.OperatorName = QStringLiteral("管理员");
        // Sixteen ones grant every right, so a test can take away a single one and blame the
        // outcome on it.
        a.Permissions = QString(16, QLatin1Char('1'));
        k.SetScreenMode(mode);
        return k;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // Runs before each row, not just once per slot, so entries that one row adds cannot change the
    // counts of the next.
    void init() { TestDb::UseFreshSqlite(); }
    void cleanup() { TestEnv::ResetState(); }

    void systemMenuFollowsTheScreen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("visible");
        // The comparison covers the order as well as the names, so moving an entry in the menu
        // breaks these rows just as hiding one does.
        QTest::newRow("login screen") << 1
                                      << QStringList{QStringLiteral("Menu_BackZB"), QStringLiteral("Menu_Lb"),
                                                     QStringLiteral("Menu_SeeZbID")};
        QTest::newRow("bookkeeping screen")
            << 2 << QStringList{QStringLiteral("Menu_BackZB"),  QStringLiteral("Menu_Lb"),
                                QStringLiteral("Menu_SeeZbID"), QStringLiteral("Menu_ReName"),
                                QStringLiteral("Menu_ZbTyp"),   QStringLiteral("Menu_Line1"),
                                QStringLiteral("Menu_Login"),   QStringLiteral("Menu_ReSetPwd"),
                                QStringLiteral("Menu_Line2"),   QStringLiteral("Menu_Guanli"),
                                QStringLiteral("Menu_GongGao"), QStringLiteral("Menu_Backup"),
                                QStringLiteral("Menu_Restore"), QStringLiteral("Menu_ExportLedger"),
                                QStringLiteral("Menu_Line3"),   QStringLiteral("Menu_Undo")};
    }
    void systemMenuFollowsTheScreen()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, visible);
        Ui::Script script;
        Kuang &k = openMain(mode);
        // The entries are looked at only after the click, since opening the menu is the moment at
        // which they have to fit the screen. The script notes the menu's name, and the click
        // returns without a choice being made.
        k.findChild<QPushButton *>(QStringLiteral("CmdMenu"))->click();
        QCOMPARE(script.menus, QStringList{QStringLiteral("Menu_Cmd")});
        QCOMPARE(visibleEntries(k, QStringLiteral("Menu_Cmd")), visible);
        QVERIFY(script.unexpected.isEmpty());
    }

    void reportEntriesCarryTheKeywords()
    {
        Ui::Script script;
        Kuang &k = openMain(2);
        k.findChild<QPushButton *>(QStringLiteral("CmdRpt"))->click();
        QCOMPARE(script.menus, QStringList{QStringLiteral("Menu_Rpt")});
        // Three of the captions are put together from the ledger's own words: 账户 and 余额 from
        // openMain give 账户余额表. The audit entry has a fixed caption.
        QCOMPARE(MenuEntry(k, QStringLiteral("Menu_SumSL"))->text(), QStringLiteral("账户余额表"));
        QCOMPARE(MenuEntry(k, QStringLiteral("Menu_JxcMx"))->text(), QStringLiteral("账户流水账"));
        QCOMPARE(MenuEntry(k, QStringLiteral("Menu_JxcHZ"))->text(), QStringLiteral("账户汇总表"));
        QCOMPARE(MenuEntry(k, QStringLiteral("Menu_ZmSh"))->text(), QStringLiteral("帐目审核"));
        QCOMPARE(visibleEntries(k, QStringLiteral("Menu_Rpt")).last(), QStringLiteral("Menu_ZmSh"));
        // Each opens its window modally under the same title.
        const QList<QPair<QString, QString>> windows{{QStringLiteral("Menu_SumSL"), QStringLiteral("KcLst")},
                                                     {QStringLiteral("Menu_JxcMx"), QStringLiteral("MxLst")},
                                                     {QStringLiteral("Menu_JxcHZ"), QStringLiteral("HzLst")},
                                                     {QStringLiteral("Menu_ZmSh"), QStringLiteral("ZmSh")}};
        for (const auto &[menu, window] : windows) {
            QString title;
            // The handler runs while the window is open: it notes the title and closes it, because
            // trigger() does not come back from a modal window before that. The captured title
            // outlives the handler, as both end within this pass of the loop.
            script.modal(window, [&title](QDialog &d) {
                title = d.windowTitle();
                d.close();
            });
            MenuEntry(k, menu)->trigger();
            QCOMPARE(title, MenuEntry(k, menu)->text());
        }
        // Checks the whole list once more, so a window that opened twice or in another order is
        // noticed too.
        QCOMPARE(script.modals, (QStringList{QStringLiteral("KcLst"), QStringLiteral("MxLst"),
                                             QStringLiteral("HzLst"), QStringLiteral("ZmSh")}));
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('|'))));
    }

    void entriesTestTheirPermission_data()
    {
        // Positions count from 1, as in the rights text. Rename, type settings and operators all
        // hang on position 1.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("position");
        QTest::newRow("balance list") << QStringLiteral("Menu_SumSL") << 5;
        QTest::newRow("journal") << QStringLiteral("Menu_JxcMx") << 6;
        QTest::newRow("summary") << QStringLiteral("Menu_JxcHZ") << 7;
        QTest::newRow("audit trail") << QStringLiteral("Menu_ZmSh") << 9;
        QTest::newRow("rename") << QStringLiteral("Menu_ReName") << 1;
        QTest::newRow("type settings") << QStringLiteral("Menu_ZbTyp") << 1;
        QTest::newRow("operators") << QStringLiteral("Menu_Guanli") << 1;
        QTest::newRow("password") << QStringLiteral("Menu_ReSetPwd") << 14;
        QTest::newRow("announcement") << QStringLiteral("Menu_GongGao") << 16;
    }
    void entriesTestTheirPermission()
    {
        QFETCH(QString, menu);
        QFETCH(int, position);
        Ui::Script script;
        Kuang &k = openMain(2);
        // This has to follow openMain, which sets all the flags to 1. It also shows that an entry
        // looks at the right when it is chosen, not when the form opens. The index is one less
        // than the position: 5 changes Permissions[4].
        App().Permissions[position - 1] = QLatin1Char('0');
        MenuEntry(k, menu)->trigger();
        QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
        // The refusal must come before the entry's window, so no modal window may have been opened
        // at all.
        QVERIFY(script.modals.isEmpty());
        QVERIFY(script.unexpected.isEmpty());
    }

    // The backup entry copies the embedded file to the chosen file and tells
    // how it went; with a server it points to the administrator.
    void backupEntry_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("target");  // relative to a fresh folder; "" = no dialog expected
        QTest::addColumn<QString>("told");    // the message's start
        QTest::newRow("copied") << QStringLiteral("sqlite") << QStringLiteral("copy.sqlite")
                                << QStringLiteral("备份完成！");
        // The parent folder of the target is never created, so the copy has to fail and the
        // message has to say so.
        QTest::newRow("folder missing") << QStringLiteral("sqlite") << QStringLiteral("missing/copy.sqlite")
                                        << QStringLiteral("备份没有做成：");
        QTest::newRow("server") << QStringLiteral("postgresql") << QString()
                                << QStringLiteral("数据保存在服务器上，备份由服务器管理员负责。");
    }
    void backupEntry()
    {
        QFETCH(QString, backend);
        QFETCH(QString, target);
        QFETCH(QString, told);
        // Puts one row into the database, so that the count at the end can tell a real copy from
        // an empty file.
        QVERIFY(TestDb::AddEntry(QStringLiteral("13800000000"), QStringLiteral("管理员"),
                                 QStringLiteral("2027-01-04 08:00:00"), QStringLiteral("1"),
                                 QStringLiteral("苹果"), 3));
        const QString folder = TestEnv::TempFolder() + QStringLiteral("/menu-backup-") +
                               QString::fromUtf8(QTest::currentDataTag());
        // The folder is named after the data row and may survive from an earlier run. An old copy
        // in it would pass for a new one.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + target;
        Ui::Script script;
        Kuang &k = openMain(2);
        // The backend is changed only around the trigger and set back before the first check,
        // because a failing check would leave the slot with the server setting still in place.
        App().Db.backend = backend;
        // The file name must be queued before the entry is triggered. The server row queues none,
        // as no dialog may appear there.
        if (!target.isEmpty())
            script.saveAs(path);
        MenuEntry(k, QStringLiteral("Menu_Backup"))->trigger();
        App().Db.backend = QStringLiteral("sqlite");
        const QStringList texts = script.takeTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(told), qPrintable(texts.first()));
        // The row with the missing folder counts one dialog too: its failure comes after the file
        // was chosen.
        QCOMPARE(script.dialogs.size(), target.isEmpty() ? 0 : 1);
        QVERIFY(script.unexpected.isEmpty());
        const bool copied = told == QStringLiteral("备份完成！");
        // Without a target the path is just the folder with a slash, and that exists. The isEmpty
        // test keeps the server row from being taken for a finished backup.
        QCOMPARE(!target.isEmpty() && QFileInfo::exists(path), copied);
        if (copied) {
            // A connection name of its own leaves the program's default connection alone while the
            // copy is read.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("menu-copy"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM Zhang")) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            // The query and the handle must let go of the connection before removeDatabase, or Qt
            // warns that it is still in use.
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("menu-copy"));
        }
    }

    void ledgerIdQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no leaves the clipboard") << false;
        QTest::newRow("yes copies the id") << true;
    }
    void ledgerIdQuestion()
    {
        QFETCH(bool, yes);
        Ui::Script script;
        Kuang &k = openMain(2);
        // A known text on the clipboard makes both outcomes visible: No must leave it there, Yes
        // must replace it.
        Desktop::SetClipboardText(QStringLiteral("before"));
        script.answer(yes ? Ui::Answer::Yes : Ui::Answer::No);
        MenuEntry(k, QStringLiteral("Menu_SeeZbID"))->trigger();
        QVERIFY(!script.messages.isEmpty());
        // Takes the first message by itself, because after a Yes the list also holds the
        // confirmation.
        const Ui::Message q = script.messages.first();
        QCOMPARE(q.text, QStringLiteral("您的账本《小店》在服务器上的ID号是：") + QString(2, CR) +
                             QStringLiteral("         13800000000") + QString(2, CR) +
                             QStringLiteral("请牢记这个ID号，以便在其他电脑上使用时凭此连接账本。") +
                             QString(2, CR) +
                             QStringLiteral("是否需要复制这个ID号，以便您直接粘贴到需要的位置？"));
        QCOMPARE(q.title, QStringLiteral("账本ID"));
        QCOMPARE(q.buttons, Ui::Buttons::YesNo);
        QCOMPARE(q.icon, Ui::Icon::Information);
        if (yes) {
            QCOMPARE(script.messages.size(), 2);
            QCOMPARE(script.messages[1].text, QStringLiteral("已经复制“13800000000”！") + QString(2, CR) +
                                                  QStringLiteral("您可以粘贴到您需要的位置！"));
            QCOMPARE(script.messages[1].title, QString());
            QCOMPARE(Desktop::ClipboardText(), QStringLiteral("13800000000"));
        } else {
            // After a No the question is the only message: nothing confirms a copy that was not
            // made.
            QCOMPARE(script.messages.size(), 1);
            QCOMPARE(Desktop::ClipboardText(), QStringLiteral("before"));
        }
    }

    // What the deployment configures shows; what it leaves out leaves no empty
    // line and no entry that does nothing.
    void aboutAndWebPage_data()
    {
        QTest::addColumn<QStringList>("about");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("hotline");
        QTest::addColumn<QString>("aboutText");
        QTest::addColumn<QString>("hint");
        const QString title = QStringLiteral("晴簿云记账软件 FR2.0");
        const QString cr2 = QString(2, CR);
        const QString products = QStringLiteral("    推荐使用：晴簿进销存软件——进货、销售、库存一目了然；") +
                                 CR +
                                 QStringLiteral("    　　　　　晴簿客户管理软件——客户往来、应收款随时掌握。");
        QTest::newRow("nothing configured") << QStringList() << QString() << QString() << title << products;
        // The line of a single blank is dropped together with its spacing. Configured lines also
        // keep the web page out of the about text, while the hint on the form still shows it.
        QTest::newRow("about lines, blanks skipped")
            << QStringList{QStringLiteral("电话：1"), QStringLiteral(" "), QStringLiteral("网址：2")}
            << QStringLiteral("https://www.example.com/video") << QString()
            << title + cr2 + QStringLiteral("电话：1") + cr2 + QStringLiteral("网址：2")
            << QStringLiteral("    官方网站：https://www.example.com/video") + cr2 + products;
        // With no lines configured, the about text falls back to the web page and the hotline,
        // each with its own label.
        QTest::newRow("no about lines: web site and hotline")
            << QStringList() << QStringLiteral("https://www.example.com/") << QStringLiteral("400-000-0000")
            << title + cr2 + QStringLiteral("官方网站：https://www.example.com/") + cr2 +
                   QStringLiteral("服务热线：400-000-0000")
            << QStringLiteral("    官方网站：https://www.example.com/") + cr2 +
                   QStringLiteral("    服务热线：400-000-0000") + cr2 + products;
        QTest::newRow("hotline only") << QStringList() << QString() << QStringLiteral("400-000-0000")
                                      << title + cr2 + QStringLiteral("服务热线：400-000-0000")
                                      << QStringLiteral("    服务热线：400-000-0000") + cr2 + products;
    }
    void aboutAndWebPage()
    {
        QFETCH(QStringList, about);
        QFETCH(QString, web);
        QFETCH(QString, hotline);
        QFETCH(QString, aboutText);
        QFETCH(QString, hint);
        Ui::Script script;
        // Set before openMain, because the label is checked right after the form is shown, with no
        // further step that could refresh it.
        App().AboutLines = about;
        App().VendorWebPage = web;
        App().VendorHotline = hotline;
        Kuang &k = openMain(0);
        QCOMPARE(k.findChild<QLabel *>(QStringLiteral("Lab3"))->text(), Ui::ShownText(hint));
        k.findChild<QPushButton *>(QStringLiteral("CmdHelp"))->click();
        QCOMPARE(script.menus, QStringList{QStringLiteral("traymenu")});
        MenuEntry(k, QStringLiteral("Menu_About"))->trigger();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text, aboutText);
        QCOMPARE(script.messages[0].title, QStringLiteral("关于本软件"));
        const QStringList webEntries = {
            QStringLiteral("Menu_ToWeb"), ControlName(QStringLiteral("Menu_TJ"), 0),
            ControlName(QStringLiteral("Menu_TJ"), 1), ControlName(QStringLiteral("Menu_TJ"), 2)};
        // All four entries depend on the web page alone. The row with only a hotline must hide
        // them as well.
        for (const QString &name : webEntries)
            QCOMPARE(MenuEntry(k, name)->isVisible(), !web.isEmpty());
        QCOMPARE(MenuEntry(k, ControlName(QStringLiteral("Menu_TJ"), 1))->text(),
                 QStringLiteral("推荐：晴簿进销存软件"));
        // Only visible entries are triggered. Both lead to the one configured page, so the same
        // address is opened twice.
        if (!web.isEmpty()) {
            MenuEntry(k, QStringLiteral("Menu_ToWeb"))->trigger();
            MenuEntry(k, ControlName(QStringLiteral("Menu_TJ"), 1))->trigger();
            QCOMPARE(script.opened, (QStringList{web, web}));
        }
    }

    void exitQuestion_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray: hidden into it") << true;
        QTest::newRow("no tray: minimised") << false;
    }
    void exitQuestion()
    {
        QFETCH(bool, tray);
        // Fixes the answer to whether there is a tray, so both rows run the same on every desktop.
        Desktop::ForceTrayAvailable(tray ? 1 : 0);
        Ui::Script script;
        Kuang &k = openMain(2);
        // Kept so that the restore below can be checked for bringing the window back at its old
        // size, not merely visible.
        const QSize size = k.size();
        // Queued before close(), which asks its question while it runs. With a No the form must
        // survive.
        script.answer(Ui::Answer::No);
        k.close();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text,
                 QStringLiteral("您确定要退出《晴簿云记账软件》吗？") + QString(2, CR) +
                     QStringLiteral("点击<是>退出本软件，点击<否>本窗口将缩小为右下角托盘图标。"));
        QCOMPARE(script.messages[0].icon, Ui::Icon::Question);
        QCOMPARE(script.messages[0].buttons, Ui::Buttons::YesNo);
        QVERIFY(existingForm<Kuang>());  // the close itself is refused
        QAction *restore = MenuEntry(k, QStringLiteral("Menu_Form"));
        if (tray) {
            QVERIFY(!k.isVisible());
            QVERIFY(restore->isVisible());
            // The restore entry shows only while the window is hidden: using it brings the window
            // back and makes the entry disappear again.
            restore->trigger();
            QVERIFY(k.isVisible());
            QVERIFY(!k.isMinimized());
            QCOMPARE(k.size(), size);
            QVERIFY(!restore->isVisible());
        } else {
            // Hiding would leave no way back without a tray.
            QVERIFY(k.isVisible());
            QVERIFY(k.isMinimized());
            QVERIFY(!restore->isVisible());
        }
    }

    void exitEntryEndsWithoutQuestion_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::newRow("window shown") << false;
        QTest::newRow("window hidden in the tray") << true;
    }
    void exitEntryEndsWithoutQuestion()
    {
        QFETCH(bool, fromTray);
        Desktop::ForceTrayAvailable(1);
        Ui::Script script;
        Kuang &k = openMain(2);
        if (fromTray) {
            // Answering No is the way into the tray, so this row first goes through the same
            // question as exitQuestion.
            script.answer(Ui::Answer::No);
            k.close();
            QVERIFY(!k.isVisible());
            QVERIFY(k.findChild<QObject *>(QStringLiteral("TrayIcon")));
            // Forgets the question just answered, so the check below counts only what the exit
            // entry itself might ask.
            script.messages.clear();
        }
        MenuEntry(k, QStringLiteral("MenuExit"))->trigger();
        // The exit may finish in the event loop after trigger() has returned. QTRY_VERIFY keeps
        // events running and retries until the tray icon is gone, which serves as the sign that
        // the exit is through.
        QTRY_VERIFY(!k.findChild<QObject *>(QStringLiteral("TrayIcon")));
        QVERIFY(script.messages.isEmpty());
        QVERIFY(!k.isVisible());
    }

    // Chosen while a database call runs (its events let the tray menu's
    // choice through): the exit waits until the call has ended.
    void exitDuringACallWaitsForItsEnd()
    {
        Desktop::ForceTrayAvailable(1);
        Ui::Script script;
        Kuang &k = openMain(2);
        {
            // The call counts as running for as long as this object lives; the inner braces end it
            // at a definite point, before the last checks.
            const CallScope call;
            MenuEntry(k, QStringLiteral("MenuExit"))->trigger();
            // Keeps events running for 400 ms, so an exit that was only postponed to the event
            // loop would happen here and fail the two checks below.
            QTest::qWait(400);
            QVERIFY(k.findChild<QObject *>(QStringLiteral("TrayIcon")));
            QVERIFY(k.isVisible());
        }
        // The entry is not triggered a second time. The choice made during the call has to be
        // remembered and carried out once the call is over.
        QTRY_VERIFY(!k.findChild<QObject *>(QStringLiteral("TrayIcon")));
        QVERIFY(script.messages.isEmpty());
        QVERIFY(!k.isVisible());
    }
};

// The moc output follows because TestMenus is declared in this source file and the generated code
// needs the full class.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
