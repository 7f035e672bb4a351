// Taking back the last quick entry (Ctrl+Z and the system menu) and the main
// screen's balance kept fresh after other windows changed the ledger, against
// SQLite and PostgreSQL.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

#include "MainFixture.h"
#include "core/CallGuard.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "platform/Settings.h"
#include "support/Controls.h"

using namespace MainFixture;

namespace {

QDateTime Now = QDateTime(QDate(2013, 1, 11), QTime(8, 51, 2, 345));

QString ZbidOf(const QString &id)
{
    return TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {id}).value(0).value(0);
}

// The ids of 张三's entries of today, oldest first.
QStringList TodaysIds()
{
    QStringList out;
    for (const QStringList &r :
         TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE USR = '张三' AND TM > '2013-01-10 23:59' "
                                     "ORDER BY ID")))
        out << r.at(0);
    return out;
}

// Ctrl+Z as the user presses it, to whatever holds the focus.
void PressUndo()
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
}

void Save(Kuang &w, const QString &item, const QString &qty)
{
    Combo(w, "Cmb")->setEditText(item);
    Edit(w, "Txt")->setFocus();
    Edit(w, "Txt")->setText(qty);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The deletion marker of 张三's removal now: the server's date, the local
// minute.
QString Marker()
{
    return QStringLiteral("张三#L1#") + App().ServerDate + QStringLiteral(" 08:51");
}

}  // namespace

class TestUndo : public QObject {
    Q_OBJECT

    // Ledger L1 仓库 with 螺丝 at 12; 张三 with every right logged in, the
    // automatic balance display on and 螺丝 chosen.
    Kuang &loginL1()
    {
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                    QStringLiteral("1111111111111111"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("李四"), QString(),
                    QStringLiteral("1111111111111111"));
        [] {
            QVERIFY2(TestDb::AddEntry(QStringLiteral("L1"), QStringLiteral("李四"),
                                      QStringLiteral("2013-01-10 10:00"), QStringLiteral("A01100000001"),
                                      QStringLiteral("螺丝"), 12, QString()),
                     "seed");
        }();
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        LoginTo(w);
        w.activateWindow();
        [&w] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        QComboBox *cmb = Combo(w, "Cmb");
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        return w;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
        Now = QDateTime(QDate(2013, 1, 11), QTime(8, 51, 2, 345));
        App().Hooks.now = [] { return Now; };
    }
    void cleanup() { TestEnv::ResetState(); }

    // Ctrl+Z from the empty quantity box, or the menu entry: the question
    // names the entry as the journal lists it; Yes marks it as deleted by
    // the operator (the audit trail reads that marker), the balance follows,
    // and only the last entry goes. No, or a failed server, changes nothing.
    void takesBackTheLastEntry_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("byMenu");
        for (const QString &b : TestDb::Backends())
            for (bool menu : {false, true})
                QTest::addRow("%s, %s", qPrintable(b), menu ? "menu" : "Ctrl+Z") << b << menu;
    }
    void takesBackTheLastEntry()
    {
        QFETCH(QString, backend);
        QFETCH(bool, byMenu);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        QAction *entry = TestControls::MenuEntry(w, QStringLiteral("Menu_Undo"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("撤销上一笔(&Z)"));
        QCOMPARE(entry->shortcut(), QKeySequence(QKeySequence::Undo));
        const auto undo = [&] {
            if (!byMenu) {
                PressUndo();
                return;
            }
            Button(w, "CmdMenu")->click();
            QVERIFY(entry->isVisible());
            entry->trigger();
        };
        Save(w, QStringLiteral("螺丝"), QStringLiteral("+10 进货"));
        Save(w, QStringLiteral("螺丝"), QStringLiteral("-3"));
        QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：19"));
        const QStringList ids = TodaysIds();
        QCOMPARE(ids.size(), 2);
        QCOMPARE(QApplication::focusWidget(), Edit(w, "Txt"));

        s.answer(Ui::Answer::No);
        undo();
        const QString question = QStringLiteral("撤销刚才保存的这笔账吗？") + QString(2, CR) +
                                 QStringLiteral("操作员 张三，时间 ") + App().ServerDate +
                                 QStringLiteral(" 08:51，物品 螺丝，减少 3");
        QCOMPARE(Texts(s), QStringList{question});
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::YesNo);
        QCOMPARE(s.messages.at(0).icon, Ui::Icon::Question);
        QVERIFY(s.messages.at(0).secondDefault);
        QCOMPARE(ZbidOf(ids.at(1)), QStringLiteral("L1"));
        s.takeTexts();

        BreakServer();
        s.answer(Ui::Answer::Yes);
        undo();
        QCOMPARE(Texts(s), (QStringList{question, QStringLiteral("连接服务器失败，请重试！")}));
        TestDb::HealServer();
        QCOMPARE(ZbidOf(ids.at(1)), QStringLiteral("L1"));
        s.takeTexts();

        s.answer(Ui::Answer::Yes);
        undo();
        QCOMPARE(Texts(s), QStringList{question});
        QCOMPARE(ZbidOf(ids.at(1)), Marker());
        QCOMPARE(ZbidOf(ids.at(0)), QStringLiteral("L1"));
        QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：22"));
        QVERIFY(!Shown(Label(w, "Lab5")));
        s.takeTexts();

        // One entry only: the one before it stays.
        if (byMenu) {
            Button(w, "CmdMenu")->click();
            QVERIFY(!entry->isEnabled());
        } else {
            undo();
            QCOMPARE(Texts(s), QStringList{QStringLiteral("本次登入后还没有保存过账目，没有可以撤销的。")});
        }
        QCOMPARE(ZbidOf(ids.at(0)), QStringLiteral("L1"));
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
    }

    // An entry another client corrected or deleted first is not taken back:
    // the refusal, and the other client's marker stays.
    void refusedAfterAnotherChange_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("marker");
        for (const QString &b : TestDb::Backends()) {
            QTest::addRow("%s, deleted by another operator", qPrintable(b))
                << b << QStringLiteral("李四#L1#2013-01-11 08:52");
            QTest::addRow("%s, corrected", qPrintable(b))
                << b << QStringLiteral("A01110000009#L1#2013-01-11 08:52");
        }
    }
    void refusedAfterAnotherChange()
    {
        QFETCH(QString, backend);
        QFETCH(QString, marker);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        Save(w, QStringLiteral("螺丝"), QStringLiteral("+4"));
        const QString id = TodaysIds().value(0);
        QVERIFY(TestDb::MarkEntry(marker, QStringLiteral("L1"), id));
        s.answer(Ui::Answer::Yes);
        PressUndo();
        QCOMPARE(Texts(s).value(1), QStringLiteral("这笔账已被修改或删除，不能撤销。"));
        QCOMPARE(s.messages.size(), 2);
        QCOMPARE(ZbidOf(id), marker);
        QVERIFY(s.unexpected.isEmpty());
    }

    // With typing in the quantity box, or typing of its own in the item box,
    // Ctrl+Z is that box's undo; a new login has nothing to take back.
    void keyBelongsToTheBoxesAndTheLogin()
    {
        Ui::Script s;
        Kuang &w = loginL1();
        Save(w, QStringLiteral("螺丝"), QStringLiteral("+1"));
        const QString id = TodaysIds().value(0);

        QLineEdit *txt = Edit(w, "Txt");
        txt->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("+7 x"));
        PressUndo();
        QVERIFY(s.messages.isEmpty());
        QVERIFY(txt->text() != QStringLiteral("+7 x"));
        txt->clear();

        QComboBox *cmb = Combo(w, "Cmb");
        cmb->setFocus();
        cmb->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QCOMPARE(cmb->currentText(), QStringLiteral("ab"));
        PressUndo();
        QVERIFY(s.messages.isEmpty());
        QVERIFY(cmb->currentText() != QStringLiteral("ab"));
        QCOMPARE(ZbidOf(id), QStringLiteral("L1"));

        // Logged in again: only what this login saves can be taken back.
        TestControls::MenuEntry(w, QStringLiteral("Menu_Login"))->trigger();
        LoginTo(w);
        QVERIFY(!w.hasEntryToUndo());
        Edit(w, "Txt")->setFocus();
        PressUndo();
        QCOMPARE(Texts(s), QStringList{QStringLiteral("本次登入后还没有保存过账目，没有可以撤销的。")});
        QCOMPARE(ZbidOf(id), QStringLiteral("L1"));
    }

    // The balance beside the item box after the journal (or the editor it
    // opens) changed the ledger: read again as the window closes. Without a
    // change it is not read; a balance not shown is read when its item is
    // chosen next.
    void readAgainAfterAWindowChangedTheLedger_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void readAgainAfterAWindowChangedTheLedger()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        Kuang &w = loginL1();
        QLabel *lab4 = Label(w, "Lab4");
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));
        // Another client's entry shows only once the balance is read again.
        QVERIFY(TestDb::AddEntry(QStringLiteral("L1"), QStringLiteral("李四"),
                                 QStringLiteral("2013-01-11 08:00"), QStringLiteral("A01110000002"),
                                 QStringLiteral("螺丝"), 100, QString()));

        // The journal closed without a change: no read.
        s.modal(QStringLiteral("MxLst"), [](QDialog &d) { d.close(); });
        TestControls::MenuEntry(w, QStringLiteral("Menu_JxcMx"))->trigger();
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));

        // A deletion in the journal: the window's own write through the one
        // writer, as its delete button makes it.
        s.modal(QStringLiteral("MxLst"), [](QDialog &d) {
            QVERIFY(
                EntryStore::remove(QStringLiteral("L1"), {QStringLiteral("A01100000001")}, App().OperatorName)
                    .stored());
            d.close();
        });
        TestControls::MenuEntry(w, QStringLiteral("Menu_JxcMx"))->trigger();
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：100"));

        // Not shown while the ledger changed: the next choice reads it.
        w.findChild<QComboBox *>(QStringLiteral("Cmb"))->setEditText(QString());
        QVERIFY(!Shown(lab4));
        s.modal(QStringLiteral("MxLst"), [](QDialog &d) {
            // A backfill, as the editor the journal opens stores it.
            EntryStore editor(true);
            EntryRow row{QStringLiteral("L1"),
                         App().OperatorName,
                         QStringLiteral("2013-01-11 08:10"),
                         QString(),
                         QStringLiteral("螺丝"),
                         1,
                         QString()};
            QVERIFY(editor.add(row, EntryIdPrefix(QStringLiteral("2013-01-11")), 100).stored());
            d.close();
        });
        TestControls::MenuEntry(w, QStringLiteral("Menu_JxcMx"))->trigger();
        QComboBox *cmb = Combo(w, "Cmb");
        Choose(cmb, cmb->findText(QStringLiteral("螺丝")));
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：101"));
        QVERIFY(s.unexpected.isEmpty());
    }

    // With the automatic display, activation reads a balance older than 60 s
    // again; a younger one, or one without the automatic display, is not
    // read; nor while a call runs.
    void readAgainOnActivationAfterAMinute_data()
    {
        QTest::addColumn<bool>("autoShow");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("duringCall");
        QTest::newRow("automatic, 61 s") << true << 61 << QStringLiteral("当前存量：112") << false;
        QTest::newRow("automatic, 59 s") << true << 59 << QStringLiteral("当前存量：12") << false;
        QTest::newRow("shown once, 61 s") << false << 61 << QStringLiteral("当前存量：12") << false;
        QTest::newRow("automatic, 61 s, during a call")
            << true << 61 << QStringLiteral("当前存量：112") << true;
    }
    void readAgainOnActivationAfterAMinute()
    {
        QFETCH(bool, autoShow);
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QFETCH(bool, duringCall);
        Ui::Script s;
        Kuang &w = loginL1();
        QLabel *lab4 = Label(w, "Lab4");
        if (!autoShow) {
            w.ToggleAutoShowBalance();
            w.SeeBalance();
        }
        QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));
        QVERIFY(TestDb::AddEntry(QStringLiteral("L1"), QStringLiteral("李四"),
                                 QStringLiteral("2013-01-11 08:00"), QStringLiteral("A01110000002"),
                                 QStringLiteral("螺丝"), 100, QString()));
        Now = Now.addSecs(seconds);
        QEvent activate(QEvent::WindowActivate);
        if (duringCall) {
            // The read waits for the running call's end.
            const qint64 reads = App().DbStatementsSent;
            {
                CallScope call;
                QApplication::sendEvent(&w, &activate);
                QTest::qWait(250);
                QCOMPARE(lab4->text(), QStringLiteral("当前存量：12"));
                QCOMPARE(App().DbStatementsSent, reads);
            }
            QTRY_COMPARE(lab4->text(), expected);
        } else {
            QApplication::sendEvent(&w, &activate);
            QCOMPARE(lab4->text(), expected);
        }
        QVERIFY(s.messages.isEmpty());
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
