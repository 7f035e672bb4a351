// Chinese typed through an input method into an item box on a real X server:
// the method's composing text and its commits reach the box that holds the
// focus while the item pop-up is open, and every committed character stays.
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "journal/JournalFixture.h"
#include "journal/MxEd.h"
#include "mainwin/MainFixture.h"
#include "platform/ItemPopup.h"

using namespace MainFixture;

namespace {

// What an input method sends: a composing (pre-edit) text, or a commit that
// ends it.
void Compose(const QString &preedit)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QVERIFY(f->testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent e(preedit, {});
    QApplication::sendEvent(f, &e);
}
void Commit(const QString &text)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(f, &e);
}

bool InBox(QComboBox *box)
{
    QWidget *f = QApplication::focusWidget();
    return f == box || f == box->lineEdit();
}

}  // namespace

class TestInputMethod : public QObject {
    Q_OBJECT

    // The item box of the bookkeeping screen or of the entry editor, with
    // the items 铅笔, 铅笔盒, 钢笔 and 文具, focused and empty.
    QComboBox *itemBox(const QString &window)
    {
        const QStringList items{u"铅笔"_qs, u"铅笔盒"_qs, u"钢笔"_qs, u"文具"_qs};
        if (window == QLatin1String("MxEd")) {
            JournalFixture::OpenLedger(items);
            TestDb::UseFreshSqlite();
            MxEd &ed = form<MxEd>();
            ed.EditMode = MxEd::Backfill;
            ed.showModeless();
            [&ed] { QVERIFY(DesktopTest::Active(ed)); }();
            return Find<QComboBox>(ed, "CmbItm");
        }
        TestDb::UseFreshSqlite();
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(),
                    QStringLiteral("1111111111111111"));
        int n = 0;
        for (const QString &item : items)
            [&] {
                QVERIFY(TestDb::AddEntry(
                    QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("2013-01-10 10:00"),
                    QStringLiteral("A0110000000%1").arg(++n), item, 1, QStringLiteral("种子")));
            }();
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        Button(w, "Cmd")->click();
        [&w] { QVERIFY(DesktopTest::Active(w)); }();
        return Combo(w, "Cmb");
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    // 铅 committed opens the pop-up; then the method composes "bihe" and
    // commits the two characters 笔盒 at once while the list is open: the
    // box reads 铅笔盒, the list follows it, and a commit of two characters
    // into the open list's box right from the start keeps both as well.
    void commitWhilePopupOpen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("bookkeeping screen") << QStringLiteral("Kuang");
        QTest::newRow("entry editor") << QStringLiteral("MxEd");
    }
    void commitWhilePopupOpen()
    {
        QFETCH(QString, window);
        Ui::Script script;
        QComboBox *box = itemBox(window);
        QVERIFY(box);
        auto *popup = box->findChild<ItemPopup *>();
        QVERIFY(popup);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(InBox(box));

        Compose(u"qian"_qs);
        Commit(u"铅"_qs);
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(box->currentText(), u"铅"_qs);
        QCOMPARE(popup->offered(), (QStringList{u"铅笔"_qs, u"铅笔盒"_qs}));

        Compose(u"bihe"_qs);
        QVERIFY(popup->isOpen());
        Commit(u"笔盒"_qs);
        QCOMPARE(box->currentText(), u"铅笔盒"_qs);
        QTRY_COMPARE(popup->offered(), QStringList{u"铅笔盒"_qs});
        QVERIFY(popup->isOpen());
        QVERIFY(InBox(box));
        DesktopTest::ScreenShot(QStringLiteral("input-method-") + window);

        // Opened by a first commit of two characters, then two more.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(box->currentText(), QString());
        QVERIFY(!popup->isOpen());
        Compose(u"gangbi"_qs);
        Commit(u"钢笔"_qs);
        QCOMPARE(box->currentText(), u"钢笔"_qs);
        QTRY_VERIFY(popup->isOpen());
        QCOMPARE(popup->offered(), QStringList{u"钢笔"_qs});
        Commit(u"文具"_qs);
        QCOMPARE(box->currentText(), u"钢笔文具"_qs);
        QVERIFY(InBox(box));
        QVERIFY(script.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestInputMethod)
#include "tst_inputmethod.moc"
