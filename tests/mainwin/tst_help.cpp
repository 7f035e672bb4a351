// The offline help: the page F1 opens in each window, the sentences taken
// from the configuration, and the pages' links.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "admin/GongGao.h"
#include "admin/UsrGL.h"
#include "admin/UsrPwd.h"
#include "admin/ZbTyp.h"
#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "mainwin/ServerSettings.h"
#include "mainwin/Start.h"
#include "platform/Desktop.h"
#include "platform/Form.h"
#include "platform/HelpPages.h"
#include "platform/HelpWindow.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

namespace {

// Presses F1 in real windows and renders the help pages directly, so that both the way to a page
// and its text are tested. Before each test, init makes a fresh SQLite database holding one ledger
// and one operator, and cleanup afterwards puts the shared AppState back. The window tests open a
// form, wait until it is active, send the key and then ask HelpWindow::Current() what opened. The
// text tests write values into App() through Configure, build the HTML with HelpPages::Html and
// compare it as plain text through Shown. A slot ending in _data supplies the rows for the slot of
// the same name.
const QString kLedger = QStringLiteral("13800000000");
const QChar CR(13);

// F1 as the user presses it: to whatever holds the focus (the window itself
// when none of its controls takes the focus).
void PressF1()
{
    // focusWidget() is null while no control holds the focus, so the key then goes to the active
    // window itself.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        focus = QApplication::activeWindow();
    // QVERIFY returns from this helper only. The failure is recorded, but the calling test runs
    // on.
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_F1);
}

// What the page shows, as text.
QString Shown(const QString &html)
{
    // QTextDocument reads the HTML as the browser does: tags vanish and entities are decoded.
    // Escaped markup such as &lt;b&gt; therefore comes back as the characters <b>, while a tag
    // that was not escaped leaves no trace. That difference is what the markup rows rely on.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

// The configuration's values every case of a sentence starts from.
void Configure(const QString &backend)
{
    // App() is shared by the whole program, so these values stay in force until cleanup clears
    // them.
    AppState &a = App();
    a.Db.backend = backend;
    a.Db.sqliteFile = QStringLiteral("/srv/ledger/qingbu.sqlite");
    a.ServerAddress = QStringLiteral("db.example.lan");
    a.DatabaseName = QStringLiteral("qingbu");
    // The user id and the password must not be empty: every string contains the empty string, so
    // the checks that a page does not contain them would fail. Their unusual spelling keeps them
    // from matching ordinary page text.
    a.DbUserId = QStringLiteral("client_uid_x");
    a.DbPassword = QStringLiteral("pwd_secret_y");
    a.VendorHotline = QStringLiteral("400-000-0000");
}

}  // namespace

// Qt Test calls initTestCase once, then init and cleanup around each data row. A row can therefore
// change the database settings freely, and savedDb_ brings back the ones in force at the start.
class TestHelp : public QObject {
    Q_OBJECT

    DbConfig savedDb_;

    // Gives the shown window for a name from the table, or null for a name it does not know. ZsTu
    // and PrintPreview are not handled here, because the test opens them in its own way.
    Form *openForm(const QString &window)
    {
        // The last character of the name is the screen to show: "Kuang2" gives right(1) = "2" and
        // so SetScreenMode(2). This branch returns early since the window has been shown already.
        if (window.startsWith(QLatin1String("Kuang"))) {
            Kuang &k = form<Kuang>();
            k.showModeless();
            k.SetScreenMode(window.right(1).toInt());
            return &k;
        }
        Form *f = nullptr;
        if (window == QLatin1String("Start"))
            f = &form<Start>();
        else if (window == QLatin1String("ZbTyp"))
            f = &form<ZbTyp>();
        else if (window == QLatin1String("UsrGL"))
            f = &form<UsrGL>();
        else if (window == QLatin1String("UsrPwd"))
            f = &form<UsrPwd>();
        else if (window == QLatin1String("GongGao"))
            f = &form<GongGao>();
        else if (window == QLatin1String("MxLst"))
            f = &form<MxLst>();
        else if (window == QLatin1String("MxEd"))
            f = &form<MxEd>();
        else if (window == QLatin1String("HzLst"))
            f = &form<HzLst>();
        else if (window == QLatin1String("KcLst"))
            f = &form<KcLst>();
        else if (window == QLatin1String("ZmSh"))
            f = &form<ZmSh>();
        else if (window == QLatin1String("ServerSettings"))
            f = &form<ServerSettings>();
        // An unknown name leaves f null, and the caller's QVERIFY(f) reports it.
        if (f)
            f->showModeless();
        return f;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // The tests close windows all the time. Without this, closing the last visible one would
        // ask the application to quit in the middle of the run.
        QApplication::setQuitOnLastWindowClosed(false);
        // Copied after TestEnv::Init and before init switches to a fresh database, so cleanup
        // returns to this state and not to that of some test.
        savedDb_ = App().Db;
    }
    void init()
    {
        TestDb::UseFreshSqlite();
        TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-06"));
        App().LedgerName = QStringLiteral("小店");
        // The row has the same id as the ledger opened above, so windows that read the ledger from
        // the database find it there.
        QVERIFY(TestDb::Exec(
            QStringLiteral(
                "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, "
                "Cmd, GongGao) VALUES (?, '小店', '物品', '存量', '', '', '', '', '', '您好！', '', '')"),
            {kLedger}));
        // The operator gets an empty password and sixteen flags, all '1'.
        QVERIFY(TestDb::Exec(
            QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '管理员', '', ?)"),
            {kLedger, QString(16, QLatin1Char('1'))}));
    }
    void cleanup()
    {
        TestEnv::ResetState();
        // The help window must not outlive the reset, or the next test would find it through
        // Current() and mistake it for its own.
        QVERIFY(!HelpWindow::Current());
        AppState &a = App();
        // Puts back the settings changed by the fresh database and by Configure. The server, login
        // and hotline values are emptied below, so no sentence of the next test can come from this
        // one.
        a.Db = savedDb_;
        a.ServerAddress.clear();
        a.DatabaseName.clear();
        a.DbUserId.clear();
        a.DbPassword.clear();
        a.VendorHotline.clear();
    }

    // Every window of the program has a page of its own (the splash the
    // contents), and F1 there opens it over that window.
    void pageOfEachWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");
        // The main window has three rows because each of its screens has a page of its own. The
        // digit at the end of the name picks the screen in openForm.
        QTest::newRow("main: ledger management") << "Kuang0"
                                                 << "Kuang-ledgers";
        QTest::newRow("main: login") << "Kuang1"
                                     << "Kuang-login";
        QTest::newRow("main: bookkeeping") << "Kuang2"
                                           << "Kuang-entry";
        QTest::newRow("splash") << "Start"
                                << "index";
        QTest::newRow("ledger settings") << "ZbTyp"
                                         << "ZbTyp";
        QTest::newRow("operators") << "UsrGL"
                                   << "UsrGL";
        QTest::newRow("password") << "UsrPwd"
                                  << "UsrPwd";
        QTest::newRow("announcement") << "GongGao"
                                      << "GongGao";
        QTest::newRow("journal") << "MxLst"
                                 << "MxLst";
        QTest::newRow("editor") << "MxEd"
                                << "MxEd";
        QTest::newRow("summary") << "HzLst"
                                 << "HzLst";
        QTest::newRow("balance list") << "KcLst"
                                      << "KcLst";
        QTest::newRow("audit") << "ZmSh"
                               << "ZmSh";
        QTest::newRow("chart") << "ZsTu"
                               << "ZsTu";
        QTest::newRow("print preview") << "PrintPreview"
                                       << "PrintPreview";
        QTest::newRow("server settings") << "ServerSettings"
                                         << "ServerSettings";
    }
    void pageOfEachWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, page);
        // Checked first because an unknown page name opens the contents. A missing page is thus
        // reported by its own name and not as a wrong page later on.
        QVERIFY2(HelpPages::Exists(page), qPrintable(page));

        // Stays false if the lambda never runs or stops before the key press, for example when the
        // print preview does not appear.
        bool asked = false;
        QString opened;
        // The checks in this lambda return from the lambda only. That is why its results are kept
        // in asked and opened and tested again at the end.
        const auto f1 = [&](QWidget &w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            asked = true;
            PressF1();
            QTRY_VERIFY(HelpWindow::Current() && HelpWindow::Current()->isVisible());
            HelpWindow &h = *HelpWindow::Current();
            // Copied now, because the window asked, and the help window with it, may be gone by
            // the time the page is compared.
            opened = h.page();
            // Its own dialog: usable while the window runs modally.
            QCOMPARE(h.parentWidget(), &w);
            // Escape goes to whatever holds the focus. Sent before the help window is active, it
            // would reach the window underneath and could close that one instead.
            QTRY_VERIFY(h.isActiveWindow());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!h.isVisible());
        };

        if (window == QLatin1String("ZsTu")) {
            // The chart needs an item and a series to be built, here with a range of six days, so
            // it cannot come from form<>(). It lives on the stack and is destroyed at the end of
            // this branch.
            BalanceSeries series;
            series.first = QDate(2024, 5, 1);
            series.last = QDate(2024, 5, 6);
            ZsTu chart(QStringLiteral("A1"), series);
            chart.show();
            chart.activateWindow();
            f1(chart);
        } else if (window == QLatin1String("PrintPreview")) {
            // The entry is stored before the list is opened and its button 0 is clicked.
            QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2024-05-06 10:00"),
                                     QStringLiteral("E05061000001"), QStringLiteral("A1"), 5));
            Ui::Script script;
            KcLst &list = form<KcLst>();
            list.showModeless();
            TestControls::Cmd(list, 0)->click();
            // The handler must be registered before CmdPrint is clicked, because it acts on the
            // preview while that runs modally. Its d.close() ends the modal run.
            script.modal(QStringLiteral("PrintPreview"), [&](QDialog &d) {
                f1(d);
                d.close();
            });
            TestControls::Find<QPushButton>(list, "CmdPrint")->click();
            QTRY_COMPARE(script.modals, QStringList{QStringLiteral("PrintPreview")});
            QVERIFY(script.unexpected.isEmpty());
        } else {
            Form *f = openForm(window);
            QVERIFY(f);
            f->activateWindow();
            f1(*f);
        }
        // A failure inside the lambda did not stop this function, so make sure the key was really
        // pressed before trusting the page name.
        QVERIFY(asked);
        QCOMPARE(opened, page);
    }

    // One help window: F1 in another window brings the same one forward on
    // that window's page, over that window; F1 in the help leads to the contents.
    void oneHelpWindow()
    {
        Kuang &k = form<Kuang>();
        k.showModeless();
        k.SetScreenMode(2);
        k.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k));
        PressF1();
        // A QPointer turns null when its object is deleted. The checks further down can therefore
        // tell a window that was moved from one that was destroyed and made anew.
        QPointer<HelpWindow> first = HelpWindow::Current();
        QVERIFY(first);
        QCOMPARE(first->page(), QStringLiteral("Kuang-entry"));

        MxLst &journal = form<MxLst>();
        journal.showModeless();
        journal.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&journal));
        PressF1();
        // Qt hides a widget when it gets a new parent, so the help window has to be shown again
        // over the journal. Wait for that before looking at it.
        QTRY_VERIFY(first && first->isVisible());
        QCOMPARE(HelpWindow::Current(), first.data());
        QCOMPARE(first->parentWidget(), &journal);
        QCOMPARE(first->page(), QStringLiteral("MxLst"));
        // A dialog with a parent is still a top-level widget, so each help window is counted here,
        // even a hidden one. Each match adds 1.
        int helpWindows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            helpWindows += qobject_cast<HelpWindow *>(w) != nullptr;
        QCOMPARE(helpWindows, 1);

        // Still open, asked again from the main window: the main window's page.
        k.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k));
        PressF1();
        QCOMPARE(HelpWindow::Current(), first.data());
        QCOMPARE(first->page(), QStringLiteral("Kuang-entry"));
        // The next F1 must land in the help window itself, so wait until it has become the active
        // one.
        QTRY_VERIFY(first->isActiveWindow());
        PressF1();
        QCOMPARE(first->page(), HelpPages::Contents());
        // A link leads to its page; back returns.
        first->browser()->setSource(QUrl(QStringLiteral("ZmSh.html")));
        // page() gives the name without ".html".
        QCOMPARE(first->page(), QStringLiteral("ZmSh"));
        TestControls::Find<QPushButton>(*first, "CmdBack")->click();
        QCOMPARE(first->page(), HelpPages::Contents());
    }

    // Ctrl+Q in the main window asks what the close box asks; No hides the
    // window in the tray.
    void ctrlQAsksToExit()
    {
        // The No answer needs a tray to hide the window in, whatever the desktop running the test
        // offers.
        Desktop::ForceTrayAvailable(1);
        Ui::Script script;
        Kuang &k = form<Kuang>();
        k.showModeless();
        k.SetScreenMode(2);
        k.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k));
        // Queued before the key press, since the question is asked and answered while keyClick is
        // still running.
        script.answer(Ui::Answer::No);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text,
                 QStringLiteral("您确定要退出《晴簿云记账软件》吗？") + QString(2, CR) +
                     QStringLiteral("点击<是>退出本软件，点击<否>本窗口将缩小为右下角托盘图标。"));
        QCOMPARE(script.messages[0].buttons, Ui::Buttons::YesNo);
        // The form still exists but is not visible: it was hidden, not closed.
        QVERIFY(existingForm<Kuang>());
        QVERIFY(!k.isVisible());
        QVERIFY(TestControls::MenuEntry(k, "Menu_Form")->isVisible());
        QVERIFY(script.unexpected.isEmpty());
    }

    // Where the data is kept: the embedded file's path, or the server and
    // the database; never the user id or the password. Configured values
    // show as text, whatever characters they hold.
    void dataLocation_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sqliteFile");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        // The last column holds a piece of the page text, not the whole of it. Some rows leave out
        // the end of the sentence.
        QTest::newRow("embedded")
            << "sqlite"
            << "/home/u/.local/share/qingbu/qingbu.sqlite"
            << ""
            << "账本数据保存在本机的数据库文件 /home/u/.local/share/qingbu/qingbu.sqlite 中。";
        // If the path were put in unescaped, <b> and <i> would be taken as tags and &amp; as a
        // single &, and the page would read /srv/a&x.sqlite.
        QTest::newRow("embedded, markup in the path")
            << "sqlite"
            << "/srv/a<b>&amp;<i>x.sqlite"
            << ""
            << "账本数据保存在本机的数据库文件 /srv/a<b>&amp;<i>x.sqlite 中。";
        QTest::newRow("embedded, no usable file") << "sqlite"
                                                  << ""
                                                  << ""
                                                  << "配置文件没有给出可用的数据库文件";
        // A list of hosts with ports appears exactly as configured.
        QTest::newRow("postgresql") << "postgresql"
                                    << ""
                                    << "primary:5432,standby:5432"
                                    << "账本数据保存在 PostgreSQL 数据库服务器 primary:5432,standby:5432 "
                                       "上的数据库 qingbu 中";
        QTest::newRow("sql server") << "odbc"
                                    << ""
                                    << "db\\INST"
                                    << "账本数据保存在 SQL Server 数据库服务器 db\\INST 上的数据库 qingbu 中";
        QTest::newRow("server with markup") << "odbc"
                                            << ""
                                            << "<b>db</b>"
                                            << "SQL Server 数据库服务器 <b>db</b> 上的数据库";
        QTest::newRow("unknown backend") << "oracle"
                                         << ""
                                         << ""
                                         << "数据库类型“oracle”无法识别";
    }
    void dataLocation()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sqliteFile);
        QFETCH(QString, server);
        QFETCH(QString, shown);
        // Configure fills in a file and a server first, and the row's values then replace both. An
        // empty column thus really tests an empty setting.
        Configure(backend);
        App().Db.sqliteFile = sqliteFile;
        App().ServerAddress = server;
        for (const QString &page : HelpPages::All()) {
            const QString html = HelpPages::Html(page, App());
            const QString text = Shown(html);
            // On failure this prints the page's name and the last 300 characters of its text.
            QVERIFY2(text.contains(shown), qPrintable(page + QLatin1Char(' ') + text.right(300)));
            // This looks at the HTML and not the shown text, so a value hidden in a link or an
            // attribute would be found as well.
            QVERIFY(!html.contains(App().DbUserId));
            QVERIFY(!html.contains(App().DbPassword));
        }
    }

    // Whom to call: the hotline as text; no sentence without one.
    void hotline_data()
    {
        QTest::addColumn<QString>("hotline");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "400-000-0000"
                                << "使用中遇到问题，请拨打服务热线 400-000-0000。";
        QTest::newRow("markup") << "<b>400</b>-1 & 2"
                                << "请拨打服务热线 <b>400</b>-1 & 2。";
        QTest::newRow("empty") << ""
                               << "";
        // A hotline of blanks alone counts as none.
        QTest::newRow("blanks") << "   "
                                << "";
    }
    void hotline()
    {
        QFETCH(QString, hotline);
        QFETCH(QString, shown);
        Configure(QStringLiteral("sqlite"));
        App().VendorHotline = hotline;
        QCOMPARE(HelpPages::HotlineSentence(App()).isEmpty(), shown.isEmpty());
        for (const QString &page : HelpPages::All()) {
            const QString text = Shown(HelpPages::Html(page, App()));
            // Every text contains the empty string, so an empty expectation proves nothing through
            // contains(). The fixed words around the number are looked for instead.
            if (shown.isEmpty()) {
                QVERIFY2(!text.contains(QStringLiteral("请拨打服务热线")), qPrintable(page));
                QVERIFY(!text.contains(QStringLiteral("联系我们")));
            } else {
                QVERIFY2(text.contains(shown), qPrintable(page));
            }
        }
        // The window shows the same.
        Kuang &k = form<Kuang>();
        k.showModeless();
        HelpWindow &h = HelpWindow::Open(&k, QStringLiteral("Kuang-ledgers"));
        // Both sides are true or both false: the words are there exactly when a sentence is
        // expected.
        QCOMPARE(h.browser()->toPlainText().contains(QStringLiteral("请拨打服务热线")), !shown.isEmpty());
        if (!shown.isEmpty())
            QVERIFY(h.browser()->toPlainText().contains(shown));
    }

    // The contents and the ledger settings say in words where the embedded
    // database keeps the ledgers by default, whatever the backend in use.
    void defaultFile_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("contents") << HelpPages::Contents();
        QTest::newRow("ledger settings") << "ZbTyp";
    }
    void defaultFile()
    {
        QFETCH(QString, page);
        // The backend is a server and Configure's file lies under /srv, so the default path can
        // only come from the page's own words.
        Configure(QStringLiteral("postgresql"));
        const QString text = Shown(HelpPages::Html(page, App()));
        QVERIFY2(text.contains(QStringLiteral("账本数据保存在本机的一个文件中，默认是 "
                                              "~/.local/share/qingbu/qingbu.sqlite")),
                 qPrintable(text));
    }

    // Every page is reached from the contents; every link leads to a page.
    void pagesReachedFromContents()
    {
        // Walks the links breadth first. The list grows while the loop runs and its size is read
        // again on each pass, so newly found pages are visited too. Pages already listed are not
        // added again, which ends the walk even though the pages link back to the contents.
        QStringList reached{HelpPages::Contents()};
        for (int i = 0; i < reached.size(); ++i) {
            for (const QString &target : HelpPages::Links(reached.at(i))) {
                QVERIFY2(HelpPages::Exists(target),
                         qPrintable(reached.at(i) + QStringLiteral(" → ") + target));
                if (!reached.contains(target))
                    reached << target;
            }
        }
        // All() is expected in sorted order, while the walk found the pages in link order.
        reached.sort();
        QCOMPARE(reached, HelpPages::All());
        // The comparison above would also pass if pages vanished from both lists, so a minimum
        // number is required as well.
        QVERIFY(HelpPages::All().size() >= 15);
        // Every page leads back to the contents.
        for (const QString &page : HelpPages::All()) {
            if (page != HelpPages::Contents())
                QVERIFY2(Shown(HelpPages::Html(page, App())).contains(QStringLiteral("返回目录")),
                         qPrintable(page));
        }
        // A page that does not exist shows the contents.
        Kuang &k = form<Kuang>();
        k.showModeless();
        QCOMPARE(HelpWindow::Open(&k, QStringLiteral("NoSuchWindow")).page(), HelpPages::Contents());
        // A path is not a page name, even if a help file lies at its end, so it leads to the
        // contents too.
        QCOMPARE(HelpWindow::Open(&k, QStringLiteral("../platform/help/index")).page(),
                 HelpPages::Contents());
    }
};

// Starts a QApplication, which the widgets need, and runs the slots above in the order they are
// declared.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
