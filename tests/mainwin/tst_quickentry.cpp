// Quick entry on the bookkeeping screen and the balance display, against
// SQLite and PostgreSQL; two client processes saving in the same hundredth.

#include <optional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include "MainFixture.h"
#include "StatementCounter.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/TextUtil.h"
#include "mainwin/QuickEntry.h"
#include "platform/Settings.h"
#include "support/RoundTrips.h"
#include "support/ServerAway.h"

using namespace MainFixture;

namespace {

// Every test runs at 08:51:02.345 local time.
QDateTime FixedNow()
{
    // The date and time are fixed so that ids, stored times and status texts can be compared with
    // literal values. The entries seeded by the helpers below carry 2013-01-10, one day earlier,
    // which lets queries on TM tell a saved row from a seeded one.
    return QDateTime(QDate(2013, 1, 11), QTime(8, 51, 2, 345));
}
// The fixed time as hundredths of a second since midnight: 8 h 51 min 2.345 s is 31862.345 s, or
// 3186234.5 hundredths, rounded up to 3186235. It must be changed together with the fixed time,
// because storedRow compares the id the screen produces with the id built from this number.
constexpr int FixedHundredths = 3186235;

QList<QStringList> Entries()
{
    // Reads the whole table, whatever the ledger and including rows marked as deleted, so its size
    // shows whether anything at all was inserted. Callers rely on the column order: index 3 is the
    // id.
    return TestDb::Rows(QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang ORDER BY ID"));
}

void AddEntry(const QString &zbid, const QString &id, const QString &item, double sl)
{
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // caller carries on with its next statement, so later failures in the same test may just be a
    // consequence of a missing seed row.
    QVERIFY(TestDb::AddEntry(zbid, QStringLiteral("张三"), QStringLiteral("2013-01-10 10:00"), id, item, sl,
                             QStringLiteral("")));
}

void LeaveItemBox(QComboBox *c)
{
    // The event is delivered directly and synchronously, so the box's leave handling has finished
    // when this returns. No other widget has to take the focus, and the test does not depend on
    // the window being active.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(c, &out);
}

// ---- the second client: a process of its own with its own connection ----

int RunChild()
{
    // Everything the child needs to reach the parent's database comes through environment
    // variables set in sameHundredthAtTheSameMoment. The names here and there must match, since an
    // unset variable simply reads as empty or 0.
    AppState &a = App();
    a.Db.backend = qEnvironmentVariable("QE_BACKEND");
    a.Db.sqliteFile = qEnvironmentVariable("QE_SQLITE");
    a.ServerAddress = qEnvironmentVariable("QE_SERVER");
    a.DatabaseName = qEnvironmentVariable("QE_DATABASE");
    a.DbUserId = qEnvironmentVariable("QE_USER");
    a.DbPassword = qEnvironmentVariable("QE_PASSWORD");
    const QString user = qEnvironmentVariable("QE_OPERATOR");
    const int saves = qEnvironmentVariableIntValue("QE_SAVES");
    // Computed once and before the wait, so that the raced part below contains nothing but the
    // saves themselves.
    const QString prefix = QuickEntry::IdPrefix(ServerNow());
    // Both clients start at the same moment.
    const qint64 start = qEnvironmentVariable("QE_START").toLongLong();
    // Polls the clock every 200 microseconds until the shared start time. If the process came up
    // late the condition is false at once and the saves begin immediately, so the two clients then
    // overlap less but the result must be the same.
    while (QDateTime::currentMSecsSinceEpoch() < start)
        QThread::usleep(200);
    int failed = 0;
    for (int i = 0; i < saves; ++i) {
        // The id is left empty because Store chooses it and writes it into the row. A new row is
        // built for each save, while prefix and hundredth stay the same, so each save has to find
        // its way past the ids that both clients have taken so far.
        QuickEntry::Row row{QStringLiteral("L1"),
                            user,
                            QStringLiteral("2013-01-11 08:51"),
                            QString(),
                            QStringLiteral("螺丝"),
                            1.0,
                            QString::number(i)};
        // Store reports success with the text OK and anything else counts as a failure. The loop
        // goes on after a failure, and the exit code then tells the parent that at least one save
        // was lost.
        if (QuickEntry::Store(row, prefix, FixedHundredths) != QLatin1String("OK"))
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

// Drives the real main window through its widgets and then checks the database, the labels and the
// recorded message boxes. QTest pairs each slot with the slot of the same name ending in _data and
// calls init and cleanup around every data row, so no row sees entries or settings left by the one
// before. Tests that take a backend column replace the SQLite file from init with that backend
// before they seed anything.
class TestQuickEntry : public QObject {
    Q_OBJECT
private:
    // Ledger L1 仓库 (物品 / 存量) with the items 螺丝 (12) and Apple (5),
    // operator 张三 with the given flags, logged in on the bookkeeping screen.
    Kuang &loginL1(const QString &flags = QStringLiteral("1111111111111111"),
                   const QString &autoShow = QString())
    {
        // The ledger, its operator and its entries have to be in the database before the window
        // opens the ledger, because the item list and the rights used by the tests are those found
        // at that point.
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(), flags);
        AddEntry(QStringLiteral("L1"), QStringLiteral("A01100000001"), QStringLiteral("螺丝"), 10);
        AddEntry(QStringLiteral("L1"), QStringLiteral("A01100000002"), QStringLiteral("螺丝"), 2);
        AddEntry(QStringLiteral("L1"), QStringLiteral("A01100000003"), QStringLiteral("Apple"), 5);
        // This row is marked as deleted: its ledger field holds a name, the ledger id and a time
        // joined by # instead of plain L1. It must not count, so the balance of 螺丝 is 10 + 2 = 12
        // and not 112.
        AddEntry(QStringLiteral("王五#L1#2013-01-10 11:00"), QStringLiteral("A01100000004"),
                 QStringLiteral("螺丝"), 100);
        // An empty argument writes no setting at all, which leaves the program's default in force.
        // newItemWithAutomaticBalance depends on that to show that the balance appears without any
        // stored choice.
        if (!autoShow.isEmpty())
            UserSettings::SetAutoShowBalance(QStringLiteral("L1"), QStringLiteral("张三"),
                                             autoShow == QLatin1String("True"));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        // The same button serves every screen. The first click opens the ledger and the second
        // logs the operator in; from then on a click saves an entry, so a third click here would
        // already be a save attempt.
        Button(w, "Cmd")->click();
        Button(w, "Cmd")->click();
        return w;
    }

    QString expectedId(int hundredths) const
    {
        // Uses the server date the application has remembered, so it gives a meaningful id only
        // after the ledger has been opened. Tests that call QuickEntry::Store without a window
        // build their prefix from ServerNow instead.
        return QuickEntry::EntryId(QuickEntry::IdPrefix(App().ServerDate), hundredths);
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        // The settings folder is removed as well as the application state, because the automatic
        // balance choice is stored there per ledger and operator and would otherwise carry over
        // from balanceMenu or newItemWithoutAutomaticBalance.
        TestEnv::ResetState();
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
        App().Hooks.now = FixedNow;
    }
    // QTest calls this after a failed or skipped test too, so a broken server or a changed clock
    // does not reach the next one.
    void cleanup() { TestEnv::ResetState(); }

    void failedChecks_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("itemAfter");
        QTest::addColumn<QString>("qtyAfter");
        const QString all = QStringLiteral("1111111111111111");
        const QString tip = QStringLiteral("提示");
        const QString notNumber =
            QStringLiteral("请在存量增减栏输入数字，备注信息请放在数字之后，并用空格隔开！");
        // Rights are read by position in the flag string. The second digit allows increases, the
        // third decreases and the fourth the balance display; 1001 has neither of the two middle
        // ones and so may not record at all, while 1011 and 1101 each allow one direction.
        QTest::newRow("no right to record")
            << QStringLiteral("1001") << QStringLiteral("螺丝") << QStringLiteral("+1")
            << QStringLiteral("对不起，您没有【记账】的权限！") << QString() << QStringLiteral("螺丝")
            << QStringLiteral("+1");
        // The item is cleaned before it is checked and the cleaned text is put back into the box,
        // so two blanks leave it empty even though the save is refused.
        QTest::newRow("empty item") << all << QStringLiteral("  ") << QStringLiteral("+1")
                                    << QStringLiteral("请输入或选择物品！") << tip << QString()
                                    << QStringLiteral("+1");
        // The blanks around the hyphen are removed first and the forbidden word is looked for
        // afterwards. The box therefore shows 新-全部物品 after the refusal, while the quantity stays
        // exactly as typed.
        QTest::newRow("all items") << all << QStringLiteral("新 - 全部物品") << QStringLiteral("+1")
                                   << QStringLiteral("物品中不能包含“全部物品”这样的词！") << tip
                                   << QStringLiteral("新-全部物品") << QStringLiteral("+1");
        QTest::newRow("lone plus") << all << QStringLiteral("螺丝") << QStringLiteral("+")
                                   << QStringLiteral("请输入存量增减数字！") << tip << QStringLiteral("螺丝")
                                   << QStringLiteral("+");
        // A sign must be followed directly by a digit. The unsigned .5 is accepted in storedRow,
        // whereas + 5 and +.5 are both refused here as not being a number.
        QTest::newRow("sign and blank") << all << QStringLiteral("螺丝") << QStringLiteral("+ 5") << notNumber
                                        << QString() << QStringLiteral("螺丝") << QStringLiteral("+ 5");
        QTest::newRow("sign and point") << all << QStringLiteral("螺丝") << QStringLiteral("+.5") << notNumber
                                        << QString() << QStringLiteral("螺丝") << QStringLiteral("+.5");
        QTest::newRow("letters") << all << QStringLiteral("螺丝") << QStringLiteral("abc") << notNumber
                                 << QString() << QStringLiteral("螺丝") << QStringLiteral("abc");
        // Zero does not count as a decrease: an operator who may only record decreases is refused
        // +0 just as he would be refused +1.
        QTest::newRow("zero with decreases only")
            << QStringLiteral("1011") << QStringLiteral("螺丝") << QStringLiteral("+0")
            << QStringLiteral("对不起，您只能记录存量减少的账目！") << QString() << QStringLiteral("螺丝")
            << QStringLiteral("+0");
        QTest::newRow("decrease with increases only")
            << QStringLiteral("1101") << QStringLiteral("螺丝") << QStringLiteral("-3 坏了")
            << QStringLiteral("对不起，您只能记录存量增加的账目！") << QString() << QStringLiteral("螺丝")
            << QStringLiteral("-3 坏了");
    }
    void failedChecks()
    {
        QFETCH(QString, flags);
        QFETCH(QString, item);
        QFETCH(QString, qty);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, itemAfter);
        QFETCH(QString, qtyAfter);
        // Message boxes are recorded here, so a test can read their text, title, buttons and icon.
        // It has to exist before the first click that could raise one.
        Ui::Script s;
        Kuang &w = loginL1(flags);
        const qsizetype rowsBefore = Entries().size();
        Combo(w, "Cmb")->setEditText(item);
        Edit(w, "Txt")->setText(qty);
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Return);
        // Comparing the whole list also proves that one failed check ends the attempt: a second
        // message for the same press would make the lists differ.
        QCOMPARE(Texts(s), QStringList{message});
        QCOMPARE(s.messages.at(0).title, title);
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::Ok);
        QCOMPARE(s.messages.at(0).icon, Ui::Icon::Information);
        QCOMPARE(Combo(w, "Cmb")->currentText(), itemAfter);
        QCOMPARE(Edit(w, "Txt")->text(), qtyAfter);
        // A refused entry must leave the database untouched, must not show the confirmation label
        // and must leave the button usable for the next try.
        QCOMPARE(Entries().size(), rowsBefore);
        QVERIFY(!Shown(Label(w, "Lab5")));
        QVERIFY(Button(w, "Cmd")->isEnabled());
    }

    // The status line names who and where, and the time of the last save;
    // a save that failed leaves the time of the one before.
    void statusLine()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        QLabel *status = Label(w, "LabStatus");
        QVERIFY(Shown(status));
        QCOMPARE(status->textFormat(), Qt::PlainText);
        const QString where = QStringLiteral("数据：本机文件 ") + App().Db.sqliteFile;
        // Before the first save the last part says that nothing has been saved in this session,
        // rather than showing a time read from the ledger.
        QCOMPARE(w.status().parts(),
                 (QStringList{QStringLiteral("操作员：张三"), QStringLiteral("账本：仓库"), where,
                              QStringLiteral("上次保存：本次尚未保存")}));
        // Only the beginning and the end of the visible text are compared, because the file's path
        // in the middle may be shortened to fit the label's width. The full path is checked
        // through the accessible name instead.
        QVERIFY(status->text().startsWith(QStringLiteral("操作员：张三  账本：仓库  数据：")));
        QVERIFY(status->text().endsWith(QStringLiteral("上次保存：本次尚未保存")));
        // The whole line, the file's name uncut, for a screen reader.
        QVERIFY(status->accessibleName().contains(where));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width());

        Combo(w, "Cmb")->setEditText(QStringLiteral("螺丝"));
        Edit(w, "Txt")->setText(QStringLiteral("+4 进货"));
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Return);
        QVERIFY(status->text().endsWith(QStringLiteral("上次保存：08:51:02")));

        // The clock is moved on by a minute before the failing save. If a failure did touch the
        // time, the line would show 08:52:02, so the unchanged 08:51:02 is real evidence and not
        // just the same clock read twice.
        BreakServer();
        App().Hooks.now = [] { return FixedNow().addSecs(60); };
        Edit(w, "Txt")->setText(QStringLiteral("+5"));
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Return);
        QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
        QVERIFY(status->text().endsWith(QStringLiteral("上次保存：08:51:02")));

        // Another window's write counts as well, once the main window looks
        // again (the journal closing, the window's activation).
        TestDb::HealServer();
        App().Hooks.now = [] { return FixedNow().addSecs(120); };
        // The removal goes straight through EntryStore, past the main window's own save path. At
        // 120 seconds after the fixed time it is recorded as 08:53:02, and the label picks that up
        // in refreshStaleBalance.
        QVERIFY(
            EntryStore::remove(QStringLiteral("L1"), {QStringLiteral("A01100000003")}, QStringLiteral("张三"))
                .stored());
        w.refreshStaleBalance();
        QVERIFY2(status->text().endsWith(QStringLiteral("上次保存：08:53:02")), qPrintable(status->text()));

        // The ledger screen says only where the data is.
        w.SetScreenMode(0);
        QCOMPARE(w.status().parts(), QStringList{where});
    }

    void insertFails_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void insertFails()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        // The server is broken only after the login, so the failure hits the save itself and not
        // the opening of the ledger.
        BreakServer();
        Combo(w, "Cmb")->setEditText(QStringLiteral("螺丝"));
        Edit(w, "Txt")->setText(QStringLiteral("+4 进货"));
        Button(w, "Cmd")->click();
        QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
        QCOMPARE(s.messages.at(0).title, QStringLiteral("提示"));
        // Both fields keep their text after a failure, which lets the user press again without
        // retyping. Clearing them is reserved for a save that succeeded.
        QCOMPARE(Edit(w, "Txt")->text(), QStringLiteral("+4 进货"));
        QCOMPARE(Combo(w, "Cmb")->currentText(), QStringLiteral("螺丝"));
    }

    void storedRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedItem");
        QTest::addColumn<double>("sl");
        QTest::addColumn<QString>("bz");
        QTest::addColumn<QString>("confirmation");
        // Each case gives the text typed into both boxes and what must be stored and confirmed.
        // The number ends where it stops being readable and the rest becomes the remark: +1,000
        // stores 1 with the remark ，000, the comma turned into its full-width form. The
        // confirmation repeats the typed number, so +1.2.3 stores 1.2 but confirms +1.2.3. Blanks
        // around hyphens, the vertical bar and apostrophes are dropped.
        const struct {
            const char *name, *item, *typed, *storedItem;
            double sl;
            const char *bz, *confirmation;
        } cases[] = {
            {"increase with remark", "螺丝", "+10 进货", "螺丝", 10, "进货", "+10"},
            {"decrease with remark", "螺丝", "-5 计划外", "螺丝", -5, "计划外", "-5"},
            {"number only, sign added", "螺丝", "10", "螺丝", 10, "", "+10"},
            {"point first", "螺丝", ".5", "螺丝", 0.5, "", "+0.5"},
            {"remark right after the number", "螺丝", "+10元", "螺丝", 10, "元", "+10"},
            {"hyphens in item and remark", " a - b ", "+3 x - y|z", "a-b", 3, "x-yz", "+3"},
            {"ascii comma", "螺丝", "+1,000", "螺丝", 1, "，000", "+1"},
            {"second point", "螺丝", "+1.2.3 备注", "螺丝", 1.2, "备注", "+1.2.3"},
            {"apostrophe", "O'Brien", "+2 it's", "OBrien", 2, "its", "+2"},
            // Hidden format characters are stored as typed; only what the
            // grids and lists show drops them.
            {"right-to-left override", "A\u202EB", "+12 \u202E5.4321", "A\u202EB", 12, "\u202E5.4321", "+12"},
            {"isolate and zero-width space", "\u2067螺\u200B丝\u2069", "+3 \u2066x\u2069",
             "\u2067螺\u200B丝\u2069", 3, "\u2066x\u2069", "+3"},
            {"byte-order mark and Arabic letter mark", "\uFEFF钉\u061C", "-1 \u200F备注", "\uFEFF钉\u061C",
             -1, "\u200F备注", "-1"},
        };
        // Every case runs once per backend, with the backend's name in front of the row's name to
        // keep the names unique. Items and remarks go through fromUtf8 because they hold Chinese
        // and invisible characters; the case names are plain ASCII.
        for (const QString &b : TestDb::Backends()) {
            for (const auto &c : cases)
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(c.name)))
                    << b << QString::fromUtf8(c.item) << QString::fromUtf8(c.typed)
                    << QString::fromUtf8(c.storedItem) << c.sl << QString::fromUtf8(c.bz)
                    << QString::fromUtf8(c.confirmation);
        }
    }
    void storedRow()
    {
        QFETCH(QString, backend);
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, storedItem);
        QFETCH(double, sl);
        QFETCH(QString, bz);
        QFETCH(QString, confirmation);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        Combo(w, "Cmb")->setEditText(item);
        Edit(w, "Txt")->setText(typed);
        // Uses the keypad's Enter, while other tests send Return or click the button; all three
        // have to start the same save.
        QTest::keyClick(Edit(w, "Txt"), Qt::Key_Enter);
        QVERIFY2(s.messages.isEmpty(), qPrintable(Texts(s).join(QLatin1Char('|'))));
        // The time filter leaves out the entries seeded on 2013-01-10, which carry the same
        // operator, so exactly the row saved by this press remains.
        const QList<QStringList> rows = TestDb::Rows(
            QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE USR = '张三' AND "
                           "TM > '2013-01-10 23:59' ORDER BY ID"));
        QCOMPARE(rows.size(), 1);
        const QStringList r = rows.at(0);
        QCOMPARE(r.at(0), QStringLiteral("L1"));
        QCOMPARE(r.at(1), QStringLiteral("张三"));
        // The stored time has minutes only, so two entries of the same minute differ in their id,
        // whose number keeps the hundredths.
        QCOMPARE(r.at(2), App().ServerDate + QStringLiteral(" 08:51"));
        QCOMPARE(r.at(3), expectedId(FixedHundredths));
        QCOMPARE(r.at(4), storedItem);
        // Compared as a number and not as text, since the backends need not write a value such as
        // 0.5 or 10 in the same way.
        QCOMPARE(r.at(5).toDouble(), sl);
        QCOMPARE(r.at(6), bz);
        QCOMPARE(Label(w, "Lab5")->text(), confirmation + QStringLiteral("  已保存！"));
        QVERIFY(Shown(Label(w, "Lab5")));
        QCOMPARE(Edit(w, "Txt")->text(), QString());
        QVERIFY(w.itemNames().contains(storedItem));
        // Covers both kinds of case: an item that was already listed must not be added a second
        // time, and a new one such as a-b must be added once, in its cleaned spelling.
        QCOMPARE(w.itemNames().count(storedItem), 1);
        QVERIFY(Button(w, "Cmd")->isEnabled());
        // Typing again hides the confirmation.
        Edit(w, "Txt")->setText(QStringLiteral("-"));
        // The confirmation belongs to the entry just saved and would be misleading beside a new,
        // unsaved one. A single sign is enough to hide it.
        QVERIFY(!Shown(Label(w, "Lab5")));
    }

    void decreaseWithRightThreeOnly()
    {
        Ui::Script s;
        Kuang &w = loginL1(QStringLiteral("1011"));
        Combo(w, "Cmb")->setEditText(QStringLiteral("螺丝"));
        Edit(w, "Txt")->setText(QStringLiteral("-2"));
        Button(w, "Cmd")->click();
        QVERIFY(s.messages.isEmpty());
        QCOMPARE(Label(w, "Lab5")->text(), QStringLiteral("-2  已保存！"));
    }

    void enterTwiceQuickly()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        const qsizetype before = Entries().size();
        QLineEdit *txt = Edit(w, "Txt");
        Combo(w, "Cmb")->setEditText(QStringLiteral("螺丝"));
        txt->setText(QStringLiteral("+1"));
        // Both presses are in the queue before either is handled, as when Enter bounces. The
        // events must be allocated with new, because postEvent takes ownership and deletes them
        // after delivery.
        QCoreApplication::postEvent(txt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(txt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The first press saves and empties the quantity box, so the second finds no number and
        // gets the message for missing digits instead of storing the entry again. One more row and
        // one message are the complete result.
        QCOMPARE(Entries().size(), before + 1);
        QCOMPARE(Texts(s), QStringList{QStringLiteral("请输入存量增减数字！")});
        QCOMPARE(s.messages.at(0).title, QStringLiteral("提示"));
    }

    void newItemWithAutomaticBalance()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        QVERIFY(w.autoShowBalance());
        QComboBox *cmb = Combo(w, "Cmb");
        QLabel *lab4 = Label(w, "Lab4");
        QVERIFY(!Shown(lab4));
        cmb->setEditText(QStringLiteral("新品"));
        // Leaving the box triggers the lookup. An item that is not in the list is announced as new
        // and balanceItem stays empty, because there is no balance yet that belongs to it.
        LeaveItemBox(cmb);
        QCOMPARE(lab4->text(), QStringLiteral("新物品"));
        QVERIFY(Shown(lab4));
        QCOMPARE(w.balanceItem(), QString());
        Edit(w, "Txt")->setText(QStringLiteral("+7"));
        Button(w, "Cmd")->click();
        QVERIFY(w.itemNames().contains(QStringLiteral("新品")));
        // The save turns the new item into a listed one whose balance is the saved amount, 7. From
        // here on balanceItem names it, which is what allows the next save to add 3.5 to the
        // displayed number and reach 10.5.
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：7"));
        QCOMPARE(w.balanceItem(), QStringLiteral("新品"));
        // The next save of the same item is added locally.
        Edit(w, "Txt")->setText(QStringLiteral("+3.5"));
        Button(w, "Cmd")->click();
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：10.5"));
        // Choosing a listed item reads its balance: the marked row counts not.
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));
        QCOMPARE(w.balanceItem(), QStringLiteral("螺丝"));
        QVERIFY(Shown(lab4));
        // Typing something else hides it.
        cmb->setEditText(QStringLiteral("螺"));
        // A balance may stand only beside the item it was read for. 螺 is merely the beginning of a
        // listed name, so the label is hidden rather than left at the 12 of 螺丝.
        QVERIFY(!Shown(lab4));
        QVERIFY(s.messages.isEmpty());
    }

    void newItemWithoutAutomaticBalance()
    {
        Ui::Script s;
        Kuang &w = loginL1(QStringLiteral("1111111111111111"), QStringLiteral("False"));
        QVERIFY(!w.autoShowBalance());
        QComboBox *cmb = Combo(w, "Cmb");
        QLabel *lab4 = Label(w, "Lab4");
        cmb->setEditText(QStringLiteral("新品"));
        LeaveItemBox(cmb);
        QCOMPARE(lab4->text(), QStringLiteral("新物品"));
        Edit(w, "Txt")->setText(QStringLiteral("+7"));
        Button(w, "Cmd")->click();
        // With the automatic display off, neither a save nor choosing a listed item reads a
        // balance. The label becomes an invitation to click, which costs no query until the user
        // asks for it.
        QCOMPARE(lab4->text(), QStringLiteral("点击这里查看存量"));
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        QCOMPARE(lab4->text(), QStringLiteral("点击这里查看存量"));
        QVERIFY(Shown(lab4));
    }

    void itemBoxTakesListedSpelling()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        QComboBox *cmb = Combo(w, "Cmb");
        cmb->setEditText(QStringLiteral("  aPPLE "));
        LeaveItemBox(cmb);
        // The text is trimmed and matched without regard to case, then replaced by the listed
        // spelling. Otherwise a later save would book under a second item that differs from Apple
        // only in its capitals.
        QCOMPARE(cmb->currentText(), QStringLiteral("Apple"));
        QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：5"));
        QCOMPARE(w.balanceItem(), QStringLiteral("Apple"));
        cmb->setEditText(QString());
        LeaveItemBox(cmb);
        // An empty box names no item, so it is treated neither as new nor as having a balance and
        // the label disappears.
        QVERIFY(!Shown(Label(w, "Lab4")));
    }

    void balanceMenu()
    {
        Ui::Script s;
        Kuang &w = loginL1(QStringLiteral("1111111111111111"), QStringLiteral("False"));
        QComboBox *cmb = Combo(w, "Cmb");
        QLabel *lab4 = Label(w, "Lab4");
        auto *menu = w.findChild<QMenu *>(QStringLiteral("Menu_ShowSL"));
        auto *see = w.findChild<QAction *>(QStringLiteral("Menu_SeeSL"));
        auto *autoShow = w.findChild<QAction *>(QStringLiteral("Menu_AutoShowSet"));
        // The menu and its actions are found by object name, so renaming one makes its pointer
        // null. This check stops the test there instead of letting a null pointer be used below.
        QVERIFY(menu && see && autoShow);
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        QTest::mouseClick(lab4, Qt::LeftButton);
        QCOMPARE(s.menus, QStringList{QStringLiteral("Menu_ShowSL")});
        QVERIFY(see->isVisible());
        QCOMPARE(see->text(), QStringLiteral("查看【螺丝】存量"));
        QCOMPARE(autoShow->text(), QStringLiteral("存量自动显示"));
        // Looking up the balance on request shows 12 once but does not change the setting; only
        // the other action does that.
        see->trigger();
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));

        // Switching on stores the choice for this ledger and operator right away and keeps the
        // balance in view. The lookup action then disappears from the menu, since it would have
        // nothing left to offer, and the switch's own text changes to its opposite.
        autoShow->trigger();
        QVERIFY(w.autoShowBalance());
        QCOMPARE(UserSettings::AutoShowBalance(QStringLiteral("L1"), QStringLiteral("张三")),
                 QStringLiteral("True"));
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));
        QTest::mouseClick(lab4, Qt::LeftButton);
        QVERIFY(!see->isVisible());
        QCOMPARE(autoShow->text(), QStringLiteral("取消存量显示（记账加速）"));
        autoShow->trigger();
        QVERIFY(!w.autoShowBalance());
        QCOMPARE(lab4->text(), QStringLiteral("点击这里查看存量"));
        QCOMPARE(UserSettings::AutoShowBalance(QStringLiteral("L1"), QStringLiteral("张三")),
                 QStringLiteral("False"));

        // Without an item the menu offers only the switch; a failed read shows
        // no number.
        cmb->setEditText(QString());
        QTest::mouseClick(lab4, Qt::LeftButton);
        QVERIFY(!see->isVisible());
        cmb->setEditText(QStringLiteral("螺丝"));
        BreakServer();
        see->trigger();
        // With the server gone the label keeps its caption without a number, so that neither an
        // old balance nor a 0 is taken for the current one. The failure is not reported by a
        // message box, unlike a failed save.
        QCOMPARE(lab4->text(), QStringLiteral("当前存量："));
        QVERIFY(s.messages.isEmpty());
    }

    void balanceMenuNeedsRightFour()
    {
        Ui::Script s;
        Kuang &w = loginL1(QStringLiteral("1110"));
        // The fourth digit of 1110 is missing the balance right. It overrides the default of
        // showing the balance automatically, leaves the label empty and makes a click on it open
        // no menu.
        QVERIFY(!w.autoShowBalance());
        QComboBox *cmb = Combo(w, "Cmb");
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        QCOMPARE(Label(w, "Lab4")->text(), QString());
        QTest::mouseClick(Label(w, "Lab4"), Qt::LeftButton);
        QVERIFY(s.menus.isEmpty());
    }

    void sameHundredthOneAfterTheOther_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void sameHundredthOneAfterTheOther()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        // An entry of another client, and a deleted one, already hold the
        // first two candidates.
        const QString prefix = QuickEntry::IdPrefix(ServerNow());
        AddEntry(QStringLiteral("L1"), QuickEntry::EntryId(prefix, FixedHundredths), QStringLiteral("螺丝"),
                 1);
        // A deleted entry still occupies its id within the ledger it came from. Its ledger field
        // names L1 only in the middle, so a probe that compared the field with plain L1 would miss
        // it and hand out the id again.
        AddEntry(QStringLiteral("李四#L1#2013-01-11 08:00"), QuickEntry::EntryId(prefix, FixedHundredths + 1),
                 QStringLiteral("螺丝"), 1);
        // Another ledger's entry does not matter.
        AddEntry(QStringLiteral("L2"), QuickEntry::EntryId(prefix, FixedHundredths + 2),
                 QStringLiteral("螺丝"), 1);
        for (int i = 0; i < 2; ++i) {
            Combo(w, "Cmb")->setEditText(QStringLiteral("螺丝"));
            Edit(w, "Txt")->setText(QStringLiteral("+1"));
            Button(w, "Cmd")->click();
        }
        QVERIFY(s.messages.isEmpty());
        const QList<QStringList> mine = TestDb::Rows(
            QStringLiteral("SELECT ID FROM Zhang WHERE USR = '张三' AND TM > '2013-01-11' ORDER BY ID"));
        // Both saves start at the same hundredth. The first passes over +0 and +1 and takes +2,
        // which is used only in L2; the second finds +2 taken as well and gets +3.
        QCOMPARE(mine,
                 (QList<QStringList>{{expectedId(FixedHundredths + 2)}, {expectedId(FixedHundredths + 3)}}));
    }

    void refusedInsertTriesNextId_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void refusedInsertTriesNextId()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        const QString prefix = QuickEntry::IdPrefix(ServerNow());
        QuickEntry::Row row{QStringLiteral("L1"),
                            QStringLiteral("张三"),
                            QStringLiteral("2013-01-11 08:51"),
                            QString(),
                            QStringLiteral("螺丝"),
                            2.0,
                            QStringLiteral("x")};
        // A rival client takes each id between our probe and our insert, twice.
        int rivals = 0;
        // Store calls this hook after it has chosen a free id and before it inserts. The id is
        // already in row.id at that point, which the lambda reads by reference, so the rival's
        // insert makes our own run into a duplicate.
        const auto rival = [&] {
            if (rivals < 2)
                AddEntry(QStringLiteral("L1"), row.id, QStringLiteral("对手"), 1);
            ++rivals;
        };
        // Three attempts are needed: the hook spoils the first two and lets the third through,
        // because rivals is 2 by then. Giving up after one or two refusals would make this fail.
        QCOMPARE(QuickEntry::Store(row, prefix, FixedHundredths, rival), QStringLiteral("OK"));
        // After a collision the next id is drawn from the free ones that follow.
        QVERIFY2(row.id > QuickEntry::EntryId(prefix, FixedHundredths + 1) &&
                     row.id <= QuickEntry::EntryId(prefix, FixedHundredths + 1 + QuickEntry::ProbeSpan),
                 qPrintable(row.id));
        // Two rows of the rival and one of ours. The next check makes sure that the id reported
        // back in the row is the one under which our item was stored, not one of those the rival
        // took.
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ITEM FROM Zhang WHERE ID = ?"), {row.id}),
                 (QList<QStringList>{{QStringLiteral("螺丝")}}));

        // A refusal for any other reason is a failure, not a reason to go on.
        QuickEntry::Row other = row;
        int inserts = 0;
        const auto breakIt = [&] {
            ++inserts;
            BreakServer();
        };
        // Here the hook breaks the server, so the insert fails for want of a connection and not
        // because of a duplicate. Store must return an empty text at once; an insert count above 1
        // would mean it had mistaken the failure for a collision.
        QCOMPARE(QuickEntry::Store(other, prefix, FixedHundredths, breakIt), QString());
        QCOMPARE(inserts, 1);
    }

    // The server stores the entry but its answer never arrives. The save looks
    // for the row it sent: found, it is the success of this press; when even
    // that check cannot run, the next press of the same entry looks first.
    void lostAnswerStoresOnce_data()
    {
        QTest::addColumn<bool>("checkFails");
        QTest::addColumn<bool>("removedMeanwhile");
        QTest::newRow("row found after the lost answer") << false << false;
        QTest::newRow("server away for the check, found at the next press") << true << false;
        // Another client removed the row before the check: it was stored all the same.
        QTest::newRow("row removed by another client before the check") << false << true;
    }
    void lostAnswerStoresOnce()
    {
        QFETCH(bool, checkFails);
        QFETCH(bool, removedMeanwhile);
        // The test needs a connection that can be cut between server and client, which the
        // embedded file does not have, so it runs on PostgreSQL only.
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured");
        Ui::Script s;
        Kuang &w = loginL1();
        RoutedProxy relay;
        Choose(Combo(w, "Cmb"), Combo(w, "Cmb")->findText(QStringLiteral("螺丝")));
        // The presses below are sent to whichever widget has the focus, as a real keyboard would
        // do. Setting the focus first also means that the later presses show whether the focus
        // stayed in the box after the failure.
        Edit(w, "Txt")->setFocus();
        Edit(w, "Txt")->setText(QStringLiteral("+3 丢了回答"));
        // The query looks for the remark alone and not for the ledger, so it also finds the row
        // once another client has marked it as deleted.
        auto stored = [] {
            return TestDb::Rows(QStringLiteral("SELECT USR, ITEM, SL FROM Zhang WHERE BZ = ?"),
                                {QStringLiteral("丢了回答")});
        };
        const QList<QStringList> once{{QStringLiteral("张三"), QStringLiteral("螺丝"), QStringLiteral("3")}};
        // The cut happens after the server has answered the insert, so the row is there although
        // the client never learns of it. Repeating the insert blindly would store the entry twice.
        relay.proxy.cutAfterReplyTo("INSERT INTO Zhang");
        QElapsedTimer t;
        t.start();
        {
            // The helpers are held in optionals so that each data row sets up only the one it
            // needs. Both live until the end of this block, which covers the press in which the
            // cut happens.
            std::optional<RefuseAfterCut> away;
            std::optional<OnceAfterCut> removal;
            if (checkFails)
                away.emplace(relay.proxy);
            // Marks the row as deleted right after the cut, by changing its ledger field to the
            // name, ledger and time form. The check that follows must still recognise it as
            // stored, or the entry would be written a second time.
            if (removedMeanwhile)
                removal.emplace(relay.proxy, [] {
                    TestDb::Exec(QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE BZ = ?"),
                                 {QVariant(QStringLiteral("李四#") + App().LedgerId +
                                           QStringLiteral("#2026-12-18 10:00")),
                                  QVariant(QStringLiteral("丢了回答"))});
                });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(relay.proxy.cutsDone(), 1);
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        // Already holds before any further press: the row was stored by the first one, even in the
        // case where the user is told that the save failed.
        QCOMPARE(stored(), once);
        if (checkFails) {
            QCOMPARE(s.messages.value(0).title, QStringLiteral("提示"));
            QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
            s.messages.clear();
            QCOMPARE(Edit(w, "Txt")->text(), QStringLiteral("+3 丢了回答"));
            // Still away: the next press cannot tell either, and stores nothing.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
            s.messages.clear();
            relay.proxy.heal();
            // With the network back, this press finds the row of the first one and confirms it
            // without inserting. The remaining checks therefore apply equally to all three data
            // rows.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(Texts(s), QStringList());
        QCOMPARE(Label(w, "Lab5")->text(), QStringLiteral("+3  已保存！"));
        QVERIFY(Edit(w, "Txt")->text().isEmpty());
        QCOMPARE(stored(), once);

        // The next entry is stored as usual, under a later id.
        const QString first =
            TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE BZ = ?"), {QStringLiteral("丢了回答")})
                .value(0)
                .value(0);
        Edit(w, "Txt")->setText(QStringLiteral("+4 下一笔"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(Texts(s), QStringList());
        const QList<QStringList> next =
            TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE BZ = ?"), {QStringLiteral("下一笔")});
        QCOMPARE(next.size(), 1);
        // The clock still shows the same hundredth, so the later id can only come from passing
        // over the one already used by the first entry.
        QVERIFY2(next.at(0).at(0) > first, qPrintable(next.at(0).at(0) + QLatin1Char(' ') + first));
        QVERIFY(s.unexpected.isEmpty());
    }

    // Packets held without a reset: the save gives up at the statement
    // deadline, says so and keeps the input; once the network is back the
    // same press stores the entry once.
    void stalledNetwork_data()
    {
        QTest::addColumn<bool>("idleCheck");
        QTest::newRow("connection in use") << false;
        // The pooled connection sat idle, so the save first checks it.
        QTest::newRow("idle connection checked first") << true;
    }
    void stalledNetwork()
    {
        QFETCH(bool, idleCheck);
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured");
        Ui::Script s;
        Kuang &w = loginL1();
        RoutedProxy relay;
        const ShortDeadline deadline(1500);
        const int idleCheckMs = App().Db.idleCheckMs;
        // Restored by a guard because a failing check returns from the middle of the test, and a
        // plain assignment at the end would then be skipped.
        auto restore = qScopeGuard([idleCheckMs] { App().Db.idleCheckMs = idleCheckMs; });
        if (idleCheck)
            App().Db.idleCheckMs = -1;
        Choose(Combo(w, "Cmb"), Combo(w, "Cmb")->findText(QStringLiteral("螺丝")));
        Edit(w, "Txt")->setFocus();
        Edit(w, "Txt")->setText(QStringLiteral("+5 卡住"));
        // Stalled only after the item has been chosen, so reading its balance is finished and the
        // measured time belongs to the save alone.
        relay.proxy.stall();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Taken before the network is healed, so it shows that the save gave up by itself and was
        // not released by the connection coming back.
        const qint64 took = t.elapsed();
        relay.proxy.heal();
        qInfo("quick entry under a stall gave up after %lld ms", took);
        QVERIFY2(took < 35000, qPrintable(QString::number(took)));
        QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
        s.messages.clear();
        QCOMPARE(Edit(w, "Txt")->text(), QStringLiteral("+5 卡住"));
        QVERIFY(w.isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(Texts(s), QStringList());
        QCOMPARE(Label(w, "Lab5")->text(), QStringLiteral("+5  已保存！"));
        // One row for two presses: the stalled attempt must not appear later as a second entry
        // once the held packets flow again.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT SL FROM Zhang WHERE BZ = ?"), {QStringLiteral("卡住")}),
                 (QList<QStringList>{{QStringLiteral("5")}}));
        QVERIFY(s.unexpected.isEmpty());
    }

    // Pages of the embedded file damaged while the program was away: the
    // next save says so with the file's path and never writes to it.
    void damagedFile()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        const QString file = App().Db.sqliteFile;
        // Enough entries to spread the table over many pages. The ids start at A01100000010 for i
        // = 0, beyond A01100000001 to A01100000004 used by loginL1, so none collides with a seeded
        // one.
        for (int i = 0; i < 400; ++i)
            QVERIFY(TestDb::AddEntry(
                QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("2013-01-10 09:00"),
                QStringLiteral("A0110%1").arg(i + 10, 7, 10, QLatin1Char('0')),
                QStringLiteral("物品%1").arg(i % 7), i, QStringLiteral("一段备注文字 %1").arg(i)));
        // The latest pages are in the write-ahead log until the damage,
        // which moves them into the file first.
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        QVERIFY(TestDb::DamageSqliteFile(3 * 4096, 3 * 4096));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        // Taken after the damage and compared at the end, so any byte written by the failed save
        // would show.
        const QByteArray before = TestDb::FileDigest(file);
        // The application remembers which file it has checked and which it found corrupt. Both are
        // cleared so that the next access examines the file as a newly started program would.
        App().DbCorruptFile.clear();
        App().DbCheckedFile.clear();
        // Drops the connection to the damaged file and forgets the verdict even when a check fails
        // halfway; otherwise later tests would start with a stale result.
        auto forget = qScopeGuard([] {
            ResetConnection();
            App().DbCorruptFile.clear();
            App().DbCheckedFile.clear();
        });
        Choose(Combo(w, "Cmb"), Combo(w, "Cmb")->findText(QStringLiteral("螺丝")));
        Edit(w, "Txt")->setFocus();
        Edit(w, "Txt")->setText(QStringLiteral("+3 坏文件"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages.at(0).title, QStringLiteral("警告"));
        QVERIFY2(s.messages.at(0).text.startsWith(QStringLiteral("数据库文件损坏\r") + file),
                 qPrintable(s.messages.at(0).text));
        QCOMPARE(Edit(w, "Txt")->text(), QStringLiteral("+3 坏文件"));
        QVERIFY(Label(w, "Lab5")->text() != QStringLiteral("+3  已保存！"));
        // The connection is closed before the file is read again, so that anything it might still
        // write on closing is included in the comparison.
        ResetConnection();
        QCOMPARE(TestDb::FileDigest(file), before);
    }

    void fullProbeWindow_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void fullProbeWindow()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        // A burst of saves has taken every id of the first window and more.
        const QString prefix = QuickEntry::IdPrefix(ServerNow());
        const int taken = QuickEntry::ProbeSpan + 3;
        // The rows are inserted in batches of at most 500 with one bound id each, which keeps the
        // number of parameters per statement limited and is far quicker than one insert per row.
        // The last batch may be shorter.
        for (int from = 0; from < taken; from += 500) {
            QString sql = QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES ");
            QVariantList params;
            for (int i = from; i < qMin(taken, from + 500); ++i) {
                sql += (i == from ? QString() : QStringLiteral(", ")) +
                       QStringLiteral("('L1', '乙', '', ?, 'x', 1, '')");
                params << QuickEntry::EntryId(prefix, FixedHundredths + i);
            }
            QVERIFY(TestDb::Exec(sql, params));
        }
        QuickEntry::Row row{QStringLiteral("L1"),
                            QStringLiteral("张三"),
                            QStringLiteral("2013-01-11 08:51"),
                            QString(),
                            QStringLiteral("螺丝"),
                            1.0,
                            QString()};
        int inserts = 0;
        QCOMPARE(QuickEntry::Store(row, prefix, FixedHundredths, [&] { ++inserts; }), QStringLiteral("OK"));
        // The ids from FixedHundredths up to FixedHundredths + taken - 1 are in use, so the first
        // free one is exactly FixedHundredths + taken. It lies past the first window, so the
        // search has to go on into the next one.
        QCOMPARE(row.id, QuickEntry::EntryId(prefix, FixedHundredths + taken));
        // The full window is recognised by probing alone. More than one call of the hook would
        // mean that an id already taken had been tried with an insert.
        QCOMPARE(inserts, 1);
    }

    void sameHundredthAtTheSameMoment_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void sameHundredthAtTheSameMoment()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        const int saves = 30;
        const AppState &a = App();
        // Leaves both processes 1.5 seconds to start and connect before they begin together.
        // Without it the first could be finished before the second was running and no collision
        // would occur.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
        QList<QProcess *> children;
        for (const char *op : {"甲", "乙"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Makes main run RunChild instead of the tests; without it the child would run the
            // whole test suite and start children of its own.
            env.insert(QStringLiteral("QE_CHILD"), QStringLiteral("1"));
            env.insert(QStringLiteral("QE_BACKEND"), a.Db.backend);
            env.insert(QStringLiteral("QE_SQLITE"), a.Db.sqliteFile);
            env.insert(QStringLiteral("QE_SERVER"), a.ServerAddress);
            env.insert(QStringLiteral("QE_DATABASE"), a.DatabaseName);
            env.insert(QStringLiteral("QE_USER"), a.DbUserId);
            env.insert(QStringLiteral("QE_PASSWORD"), a.DbPassword);
            env.insert(QStringLiteral("QE_OPERATOR"), QString::fromUtf8(op));
            env.insert(QStringLiteral("QE_SAVES"), QString::number(saves));
            env.insert(QStringLiteral("QE_START"), QString::number(start));
            p->setProcessEnvironment(env);
            // The child's output goes to the parent's own streams, so that its warnings can be
            // read in the test log.
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(), {});
            children << p;
        }
        for (QProcess *p : children) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const QList<QStringList> rows = Entries();
        // 2 × 30 saves must give 60 rows, and the set below must hold 60 different ids. The first
        // number shows that no save was lost, the second that no two clients share an id.
        QCOMPARE(rows.size(), 2 * saves);
        QSet<QString> ids;
        for (const QStringList &r : rows)
            ids.insert(r.at(3));
        QCOMPARE(ids.size(), 2 * saves);
    }

    void statementsPerSave_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("autoShow");
        for (const QString &b : TestDb::Backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(", balance shown automatically")))
                << b << QStringLiteral("True");
            QTest::newRow(qPrintable(b + QStringLiteral(", balance on request")))
                << b << QStringLiteral("False");
        }
    }
    void statementsPerSave()
    {
        QFETCH(QString, backend);
        QFETCH(QString, autoShow);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1(QStringLiteral("1111111111111111"), autoShow);
        QComboBox *cmb = Combo(w, "Cmb");
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        (void)ServerNow();
        const int saves = 5;
        // The item is chosen beforehand, so reading its balance is not counted and the figure
        // covers the five saves only.
        const qint64 sent = StatementCounter::Sent([&] {
            for (int i = 0; i < saves; ++i) {
                Edit(w, "Txt")->setText(QStringLiteral("+1"));
                Button(w, "Cmd")->click();
            }
        });
        const double perSave = double(sent) / saves;
        QVERIFY(s.messages.isEmpty());
        // Two statements per save, and the same number whether or not the balance is shown: for
        // the item whose balance is already displayed the amount is added locally, 12 + 5 × 1 =
        // 17, with no further read.
        QCOMPARE(perSave, 2.0);
        if (autoShow == QLatin1String("True"))
            QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：17"));
    }

    // Each action's round trips, whatever the ledger holds: opening reads
    // the ledger's row, the server's date and the operators in one
    // statement; a save probes its id and writes.
    void roundTripsPerAction_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("budget");
        for (const QString &b : TestDb::Backends()) {
            // The budgets are upper limits, so an action that gets by with fewer trips still
            // passes. A higher number should be entered only when an action really needs another
            // trip to the server.
            const auto row = [&](const char *action, int budget) {
                QTest::addRow("%s, %s", qPrintable(b), action) << b << QString::fromUtf8(action) << budget;
            };
            row("open", 1);
            // The date that ends the command is the one the opening read.
            row("open, web command", 2);
            row("open, no operator yet", 2);
            row("log in", 2);
            row("save", 2);
            // One more than a plain save, because in this case the displayed balance belongs to
            // another item and the saved one has to be read.
            row("save, balance shown", 3);
        }
    }
    void roundTripsPerAction()
    {
        QFETCH(QString, backend);
        QFETCH(QString, action);
        QFETCH(int, budget);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        const QString web = QStringLiteral("http://example.com/notice");
        // Only the web command case gives the ledger a command. The other cases leave it empty, so
        // their count is not raised by handling one.
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QStringLiteral("您好！"),
                     action == QLatin1String("open, web command") ? web : QString());
        if (action != QLatin1String("open, no operator yet"))
            AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                        QStringLiteral("1111111111111111"));
        AddEntry(QStringLiteral("L1"), QStringLiteral("A01100000001"), QStringLiteral("螺丝"), 10);
        AddEntry(QStringLiteral("L1"), QStringLiteral("A01100000003"), QStringLiteral("Apple"), 5);
        UserSettings::SetAutoShowBalance(QStringLiteral("L1"), QStringLiteral("张三"),
                                         action == QLatin1String("save, balance shown"));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        // The connection is open, as when the program has been running.
        QVERIFY(RunQuery(QStringLiteral("SELECT 1")).ok());
        // This and logIn click the same button and differ only in the screen that is showing, so
        // they must be called in this order.
        const auto open = [&] { Button(w, "Cmd")->click(); };
        const auto logIn = [&] { Button(w, "Cmd")->click(); };
        const auto save = [&] {
            Edit(w, "Txt")->setText(QStringLiteral("+1"));
            Button(w, "Cmd")->click();
        };
        qint64 trips = 0;
        if (action.startsWith(QLatin1String("open"))) {
            trips = RoundTrips(open);
            QCOMPARE(w.screenMode(), 1);
            // A ledger without operators offers 管理员 instead, so that somebody can log in to it at
            // all.
            QCOMPARE(Combo(w, "CmbUser")->currentText(), action == QLatin1String("open, no operator yet")
                                                             ? QStringLiteral("管理员")
                                                             : QStringLiteral("张三"));
            if (action == QLatin1String("open, web command"))
                QCOMPARE(TestDb::Rows(QStringLiteral("SELECT Cmd FROM ZbLst")).value(0).value(0),
                         App().ServerDate);
        } else if (action == QLatin1String("log in")) {
            // The steps leading up to the measured action run outside RoundTrips, so that each
            // data row counts its own action alone.
            open();
            trips = RoundTrips(logIn);
            QCOMPARE(w.screenMode(), 2);
        } else {
            open();
            logIn();
            QComboBox *cmb = Combo(w, "Cmb");
            Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
            // An item whose balance shows is not the one saved: its balance is read.
            if (action == QLatin1String("save, balance shown"))
                cmb->setEditText(QStringLiteral("Apple"));
            trips = RoundTrips(save);
            // The two seeded entries and the one just saved. This guards the count, since a save
            // that was refused would also stay within the budget.
            QCOMPARE(Entries().size(), 3);
            if (action == QLatin1String("save, balance shown"))
                QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：6"));
        }
        qInfo("%s: %lld round trips", QTest::currentDataTag(), trips);
        QVERIFY2(trips <= budget, qPrintable(QString::number(trips)));
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(Texts(s).join(QLatin1Char('|'))));
    }
};

int main(int argc, char *argv[])
{
    // Decided before any application object exists: the child needs no window and so creates only
    // a QCoreApplication, and a process can have just one application object.
    if (qEnvironmentVariableIsSet("QE_CHILD")) {
        QCoreApplication app(argc, argv);
        return RunChild();
    }
    QApplication app(argc, argv);
    TestQuickEntry tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_quickentry.moc"
