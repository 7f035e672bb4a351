// The item boxes' pop-up list of matching items on a real X server: keys go
// to whatever widget holds the keyboard focus, as a user's keys do.
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "journal/JournalFixture.h"
#include "journal/MxEd.h"
#include "mainwin/MainFixture.h"
#include "platform/ItemPopup.h"

using namespace MainFixture;

namespace {

void Key(Qt::Key key)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, key);
}

void Type(const char *text)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClicks(f, QString::fromLatin1(text));
}

// The item box, or its line edit, holds the focus.
bool InBox(QComboBox *box)
{
    QWidget *f = QApplication::focusWidget();
    return f == box || f == box->lineEdit();
}

// The items of the entries saved by the test (the seed rows carry a remark).
QStringList Saved()
{
    QStringList items;
    for (const QStringList &r :
         TestDb::Rows(QStringLiteral("SELECT ITEM FROM Zhang WHERE BZ = '' ORDER BY ID")))
        items.append(r.value(0));
    return items;
}

}  // namespace

class TestItemPopup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    // On the bookkeeping screen: typed initials offer the items, Up and Down
    // move in the list without touching the box, Enter takes the highlighted
    // item and does nothing else, Esc closes the list, and with the list
    // closed Enter keeps its own actions (to the quantity box, then save).
    void quickEntryKeys()
    {
        TestDb::UseFreshSqlite();
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                    QStringLiteral("1111111111111111"));
        int n = 0;
        for (const QString &item :
             {u"螺丝"_qs, u"不锈钢六角螺栓"_qs, u"螺丝M8"_qs, u"螺母"_qs, u"进口胶水"_qs})
            QVERIFY(TestDb::AddEntry(
                QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("2013-01-10 10:00"),
                QStringLiteral("A0110000000%1").arg(++n), item, 1, QStringLiteral("种子")));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        Button(w, "Cmd")->click();
        QVERIFY(DesktopTest::Active(w));
        QComboBox *box = Combo(w, "Cmb");
        QLineEdit *txt = Edit(w, "Txt");
        auto *popup = box->findChild<ItemPopup *>();
        QVERIFY(popup);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));

        Type("ls");
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(popup->offered(), (QStringList{u"螺丝"_qs, u"螺丝M8"_qs, u"不锈钢六角螺栓"_qs}));
        QCOMPARE(popup->highlighted(), -1);
        QCOMPARE(box->currentText(), u"ls"_qs);
        QVERIFY(InBox(box));
        DesktopTest::ScreenShot(QStringLiteral("item-popup-typed"));

        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        QCOMPARE(popup->highlighted(), 1);
        Key(Qt::Key_Up);
        QCOMPARE(popup->highlighted(), 0);
        Key(Qt::Key_Down);
        QCOMPARE(box->currentText(), u"ls"_qs);
        QCOMPARE(box->currentIndex(), -1);
        DesktopTest::ScreenShot(QStringLiteral("item-popup-highlight"));

        // Enter takes 螺丝M8 as the drop-down would: index, text, the
        // chosen-entry rules (the balance label), and the focus stays.
        Key(Qt::Key_Return);
        QVERIFY(!popup->isOpen());
        QCOMPARE(box->currentText(), u"螺丝M8"_qs);
        QCOMPARE(box->currentIndex(), box->findText(u"螺丝M8"_qs));
        QVERIFY(InBox(box));
        QVERIFY(Shown(Label(w, "Lab4")));

        // With the list closed Enter moves on, and Enter there saves.
        Key(Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), txt);
        Type("+5");
        Key(Qt::Key_Return);
        QTRY_COMPARE(Label(w, "Lab5")->text(), u"+5  已保存！"_qs);
        QCOMPARE(Saved(), QStringList{u"螺丝M8"_qs});

        // Esc closes the list and leaves the text; typing filters again; Enter
        // with no highlighted entry is the box's own Enter.
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));
        box->lineEdit()->selectAll();
        Type("lm");
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(popup->offered(), QStringList{u"螺母"_qs});
        Key(Qt::Key_Escape);
        QVERIFY(!popup->isOpen());
        QVERIFY(w.isVisible());
        QCOMPARE(box->currentText(), u"lm"_qs);
        Key(Qt::Key_Backspace);
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(popup->offered().size(), 4);
        Key(Qt::Key_Return);
        QVERIFY(!popup->isOpen());
        QTRY_COMPARE(QApplication::focusWidget(), txt);
        QCOMPARE(box->currentText(), u"l"_qs);

        // A click on an entry takes it.
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));
        box->lineEdit()->selectAll();
        Type("jk");
        QTRY_VERIFY(popup->isOpen());
        auto *list = popup->findChild<QListWidget *>(QStringLiteral("LstItems"));
        QVERIFY(list);
        const QRect r = list->visualItemRect(list->item(0));
        QVERIFY(DesktopTest::ClickAt(list->viewport()->mapToGlobal(r.center())));
        QTRY_COMPARE(box->currentText(), u"进口胶水"_qs);
        QVERIFY(!popup->isOpen());
        QVERIFY(InBox(box));
        w.hide();
    }

    // The entry editor's item box: Enter on a highlighted entry takes it and
    // does nothing else: the focus stays in the box.
    void editorKeys()
    {
        JournalFixture::OpenLedger({u"螺丝"_qs, u"螺丝M8"_qs, u"螺母"_qs});
        TestDb::UseFreshSqlite();
        Ui::Script script;
        MxEd &ed = form<MxEd>();
        ed.EditMode = MxEd::Backfill;
        ed.showModeless();
        QVERIFY(DesktopTest::Active(ed));
        auto *box = Find<QComboBox>(ed, "CmbItm");
        auto *popup = box->findChild<ItemPopup *>();
        QVERIFY(popup);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));
        Type("lsm");
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(popup->offered(), QStringList{u"螺丝M8"_qs});
        DesktopTest::ScreenShot(QStringLiteral("item-popup-editor"));
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        QVERIFY(!popup->isOpen());
        QCOMPARE(box->currentText(), u"螺丝M8"_qs);
        QVERIFY(InBox(box));
        QVERIFY(Find<QLineEdit>(ed, "TxtSL")->text().isEmpty());
        QVERIFY(script.unexpected.isEmpty());
        ed.close();
    }

    // An input method commits a whole word at once while the list is open:
    // both characters stay in the box, and the list follows them.
    void inputMethodCommitWhileOpen_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("word");
        QTest::newRow("after initials") << u"l"_qs << u"螺丝"_qs;
        QTest::newRow("after a character") << u"螺"_qs << u"丝钉"_qs;
    }
    void inputMethodCommitWhileOpen()
    {
        QFETCH(QString, before);
        QFETCH(QString, word);
        TestDb::UseFreshSqlite();
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                    QStringLiteral("1111111111111111"));
        int n = 0;
        for (const QString &item : {u"螺丝"_qs, u"螺丝钉"_qs, u"螺母"_qs})
            QVERIFY(TestDb::AddEntry(
                QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("2013-01-10 10:00"),
                QStringLiteral("A0110000000%1").arg(++n), item, 1, QStringLiteral("种子")));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        Button(w, "Cmd")->click();
        QVERIFY(DesktopTest::Active(w));
        QComboBox *box = Combo(w, "Cmb");
        auto *popup = box->findChild<ItemPopup *>();
        QVERIFY(popup);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));
        const auto commit = [](const QString &text) {
            QInputMethodEvent e;
            e.setCommitString(text);
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        };
        // What came before: typed initials, or a character the method committed.
        if (before.at(0).unicode() < 0x80)
            Type(before.toLatin1().constData());
        else
            commit(before);
        QTRY_VERIFY(popup->isOpen());
        QVERIFY(InBox(box));
        // The word under composition first, then committed.
        {
            QInputMethodEvent preedit(word, {});
            QApplication::sendEvent(QApplication::focusWidget(), &preedit);
        }
        commit(word);
        QTRY_COMPARE(box->currentText(), before + word);
        QVERIFY(InBox(box));
        DesktopTest::ScreenShot(QStringLiteral("item-popup-ime-") +
                                QString::number(before.size() + word.size()));
    }
};

QTEST_MAIN(TestItemPopup)
#include "tst_itempopup.moc"
