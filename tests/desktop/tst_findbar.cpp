// The summary's find bar and copy on a real X server, with the desktop's own
// clipboard; keys go to whatever widget holds the keyboard focus.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Desktop.h"
#include "grid/FindBar.h"
#include "grid/GridList.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/ReportFixture.h"
#include "support/Controls.h"

using TestControls::Find;

namespace {

// Looks up the focus anew for each key, so a key that moves the focus changes where the next one
// goes. With no focused widget the test fails here instead of passing a null pointer on.
void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, key, mods);
}

}  // namespace

class TestFindBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // Closing the last window would otherwise ask the application to quit while the tests
        // still need its event loop.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void cleanup() { TestEnv::ResetState(); }

    void summaryFindAndCopy()
    {
        TestDb::UseFreshSqlite();
        Fixture::OpenLedger();
        Fixture::SeedPinyinOrdered();
        Ui::Script script;
        HzLst &w = form<HzLst>();
        w.setWindowTitle(QStringLiteral("物品汇总表"));
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        QTest::mouseClick(TestControls::Cmd(w, 0), Qt::LeftButton);
        auto *lst = Find<GridList>(w, "Lst");
        lst->setFocus(Qt::MouseFocusReason);
        // Ctrl+F is sent to the focused widget, so the list must really hold the focus before the
        // key goes out.
        QTRY_COMPARE(QApplication::focusWidget(), lst);

        Key(Qt::Key_F, Qt::ControlModifier);
        auto *bar = Find<FindBar>(w, "FrmFind");
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(w, "TxtFind"));
        // The letters are matched by pinyin initials: l and s stand for 螺丝, and m matches the M of
        // M8.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lsm"));
        Key(Qt::Key_Return);
        // Enter in the find box must search only and leave the window open.
        QVERIFY(w.isVisible());
        const int found = lst->selectedLine();
        QVERIFY(lst->line(found).startsWith(QStringLiteral("螺丝M8")));
        DesktopTest::ScreenShot(QStringLiteral("find-bar-found"));

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("qq"));
        Key(Qt::Key_Return);
        QCOMPARE(Find<QLabel>(w, "LabFind")->text(), QStringLiteral("找不到"));
        // A search without a hit keeps the earlier selection; the later copy starts from that
        // line.
        QCOMPARE(lst->selectedLine(), found);
        DesktopTest::ScreenShot(QStringLiteral("find-bar-not-found"));

        // The first Esc closes just the bar and hands the focus back to the list, which the
        // Shift+Down below needs.
        Key(Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(w.isVisible());
        QCOMPARE(QApplication::focusWidget(), lst);
        // Shift+Down passes over the rule line to the next item; both lines
        // go to the desktop's clipboard.
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        // One line per item, with tabs between the fields and a line feed after the last line too;
        // the rule line passed over leaves no trace in the text.
        QTRY_COMPARE(QApplication::clipboard()->text(),
                     QStringLiteral("螺丝M8\t0\t5\t0\t5\n中国结\t0\t6\t0\t6\n"));
        // Checked at the end, so it covers every step above.
        QVERIFY(script.unexpected.isEmpty());
        w.close();
    }
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
