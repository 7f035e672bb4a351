// Ctrl+Z on the bookkeeping screen of a real display, pressed on the X
// keyboard: with the quantity box empty it asks whether to take back the
// last entry (the real message box, answered by its keys), with typing in the
// box it is the box's own undo, and pressed again once that emptied the box it
// asks.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "Desktop.h"
#include "core/AppState.h"
#include "mainwin/MainFixture.h"

using namespace MainFixture;

namespace {

bool XKey(const char *keys)
{
    return DesktopTest::Xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

// Answers the next real message box with `key` (to the button holding the
// focus) once it is up and active, and keeps its text. Polled: the box runs
// its own event loop.
void AnswerNextBox(Qt::Key key, QString *text)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, key, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        *text = box->text();
        DesktopTest::ScreenShot(QStringLiteral("undo-question"));
        QTest::keyClick(QApplication::focusWidget(), key);
    });
    poll->start(50);
}

QString ZbidOf(const QString &id)
{
    return TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"), {id}).value(0).value(0);
}

QString LastId()
{
    return TestDb::Rows(QStringLiteral("SELECT MAX(ID) FROM Zhang WHERE USR = '张三'")).value(0).value(0);
}

}  // namespace

class TestUndoKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void ctrlZOnTheKeyboard()
    {
        TestDb::UseFreshSqlite();
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                    QStringLiteral("1111111111111111"));
        QVERIFY(TestDb::AddEntry(QStringLiteral("L1"), QStringLiteral("张三"),
                                 QStringLiteral("2013-01-10 10:00"), QStringLiteral("A01100000001"),
                                 QStringLiteral("A1"), 12, QString()));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        QVERIFY(DesktopTest::Active(w));
        Button(w, "Cmd")->click();
        Button(w, "Cmd")->click();
        QTRY_COMPARE(w.screenMode(), 2);
        QVERIFY(DesktopTest::Active(w));
        QComboBox *cmb = Combo(w, "Cmb");
        QLineEdit *txt = Edit(w, "Txt");
        QTRY_COMPARE(QApplication::focusWidget(), cmb);

        // A1, Enter, +5, Enter: saved; the focus stays in the empty box.
        QVERIFY(XKey("A"));
        QVERIFY(XKey("1"));
        QVERIFY(XKey("Return"));
        QTRY_COMPARE(QApplication::focusWidget(), txt);
        QVERIFY(XKey("plus"));
        QVERIFY(XKey("5"));
        QVERIFY(XKey("Return"));
        QTRY_COMPARE(Label(w, "Lab5")->text(), QStringLiteral("+5  已保存！"));
        QCOMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：17"));
        const QString id = LastId();
        QCOMPARE(ZbidOf(id), QStringLiteral("L1"));
        QCOMPARE(QApplication::focusWidget(), txt);

        // Typing in the box: Ctrl+Z undoes the typing, nothing is asked.
        QVERIFY(XKey("minus"));
        QVERIFY(XKey("2"));
        QTRY_COMPARE(txt->text(), QStringLiteral("-2"));
        QVERIFY(XKey("ctrl+z"));
        QTRY_VERIFY(txt->text() != QStringLiteral("-2"));
        QTest::qWait(200);
        QVERIFY(!QApplication::activeModalWidget());
        txt->clear();

        // The empty box: the question; Enter answers its preset No, which keeps
        // the entry.
        QString question;
        AnswerNextBox(Qt::Key_Return, &question);
        QVERIFY(XKey("ctrl+z"));
        QTRY_VERIFY(!question.isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(question.startsWith(QStringLiteral("撤销刚才保存的这笔账吗？")));
        QVERIFY(question.endsWith(QStringLiteral("物品 A1，增加 5")));
        QCOMPARE(ZbidOf(id), QStringLiteral("L1"));

        // Yes by its key: taken back, the balance follows.
        question.clear();
        AnswerNextBox(Qt::Key_Y, &question);
        QVERIFY(XKey("ctrl+z"));
        QTRY_VERIFY(ZbidOf(id).startsWith(QStringLiteral("张三#L1#") + App().ServerDate + QLatin1Char(' ')));
        QTRY_COMPARE(Label(w, "Lab4")->text(), QStringLiteral("当前存量：12"));
        QTRY_VERIFY(w.isActiveWindow());
        DesktopTest::ScreenShot(QStringLiteral("undo-done"));
        w.hide();
    }
};

QTEST_MAIN(TestUndoKey)
#include "tst_undokey.moc"
