// The wait for a stalled server on a real display: the wait window comes up
// in front and active, a click on the window behind it does nothing, a click
// on 取消 ends the wait, and the window behind is active again afterwards.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Desktop.h"
#include "core/AppState.h"
#include "core/CallGuard.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Controls.h"
#include "support/FaultProxy.h"
#include "support/ServerAway.h"
#include "support/TestEnv.h"

namespace {

// The ledger opened, the operator set in App() and the seeded entry all use these two values, so
// that the entry belongs to the open ledger.
const QString kLedger = QStringLiteral("13800000000");
const QString kAdmin = QStringLiteral("管理员");

QPoint CentreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

}  // namespace

class TestWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void cleanup() { TestEnv::ResetState(); }

    // The steps nest: the click on command(3) opens the editor, whose script presses save; while
    // that press is held up by the stalled INSERT, the timer finds the wait window, clicks behind
    // it and then cancels. The results are gathered in locals and checked after the editor has
    // closed.
    void cancelOnTheWaitWindow()
    {
        TestEnv::ResetState();
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured");
        TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-06"));
        App().OperatorName = kAdmin;
        App().LedgerName = QStringLiteral("测试账本");
        QVERIFY(TestDb::AddEntry(kLedger, kAdmin, QStringLiteral("2024-05-06 10:00"),
                                 QStringLiteral("E05061000001"), QStringLiteral("A1"), 5));
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.showModeless();
        QVERIFY(DesktopTest::Active(j));
        j.QueryAll();
        RoutedProxy relay;
        Ui::Script script;

        int savesClicked = 0, paints = 0;
        bool waitActive = false, backActive = false, shot = false;
        // cancelledAt is -1 until the wait window is seen, 0 while its steps run, and then the
        // clock's milliseconds just before 取消 is clicked.
        qint64 cancelledAt = -1, pressTook = -1;
        QElapsedTimer clock;
        script.modal(QStringLiteral("MxEd"), [&](QDialog &d) {
            QVERIFY(QTest::qWaitForWindowActive(&d, 5000));
            d.findChild<QComboBox *>(QStringLiteral("CmbItm"))->setEditText(QStringLiteral("A1"));
            d.findChild<QLineEdit *>(QStringLiteral("TxtSL"))->setText(QStringLiteral("7"));
            d.findChild<QLineEdit *>(QStringLiteral("TxtBZ"))->setText(QStringLiteral("真机等待"));
            // The editor stays open after the save: its activation comes back.
            d.findChild<QCheckBox *>(QStringLiteral("Chk"))->setChecked(true);
            QPushButton *save = d.findChild<QPushButton *>(QStringLiteral("Cmd(0)"));
            // The save->click() below counts as one. If the pointer's click on the blocked editor
            // got through, the count would be 2 and the check at the end would fail.
            connect(save, &QPushButton::clicked, this, [&] { ++savesClicked; });
            const auto *painted = new TestControls::EventCounter(&d, QEvent::Paint);
            QTimer tick;
            // Ticks matter only while save->click() is waiting on the server, so they depend on
            // events still being handled during the call.
            connect(&tick, &QTimer::timeout, this, [&] {
                if (!CallRunning() || cancelledAt >= 0)
                    return;
                // Each tick asks the editor to repaint. Paint events counted up to the moment the
                // wait window is active show that the window behind is still drawn during the
                // stall.
                d.update();
                QWidget *wait = TestControls::Window(QStringLiteral("FrmWait"));
                if (!wait || !wait->isVisible() || !wait->isActiveWindow())
                    return;
                // Any value from 0 up makes later ticks return at the first test, so the clicks
                // are not repeated.
                cancelledAt = 0;  // once
                waitActive = true;
                paints = painted->count();
                DesktopTest::ScreenShot(QStringLiteral("wait-window"));
                shot = true;
                // The editor behind is the window the user would click.
                DesktopTest::ClickAt(CentreOf(save));
                // Gives the click on the editor time to arrive and, if it were let through, to be
                // counted before the wait is cancelled.
                QTest::qWait(300);
                cancelledAt = clock.elapsed();
                DesktopTest::ClickAt(CentreOf(wait->findChild<QPushButton *>(QStringLiteral("CmdCancel"))));
                // The relay is healed only after the click on 取消; healed earlier, the call could
                // finish by itself and the cancel would go untested.
                relay.proxy.heal();
            });
            // Armed only once the fields are filled, just before the save, so that it is this
            // entry's INSERT that stalls.
            relay.proxy.stallAt("INSERT INTO Zhang", true);
            tick.start(40);
            clock.start();
            save->click();
            // click() returns only when the save's handling is over, so this time includes the
            // wait and the cancelling.
            pressTook = clock.elapsed();
            tick.stop();
            QTRY_VERIFY_WITH_TIMEOUT(d.isActiveWindow(), 5000);
            backActive = true;
            // Chk keeps the editor open after the save, so the script has to close it for the test
            // to go on.
            d.close();
        });
        j.command(3)->click();
        qInfo("wait window active and shot after %d paints; 取消 at %lld ms, the press done at %lld ms",
              paints, cancelledAt, pressTook);
        QVERIFY(shot);
        QVERIFY(waitActive);
        QVERIFY(backActive);
        QVERIFY2(paints >= 10, qPrintable(QString::number(paints)));
        QCOMPARE(savesClicked, 1);
        // With 取消 at 1500 ms and the press done at 1900 ms, the difference is 400 ms and passes;
        // 3000 ms or more fails.
        QVERIFY2(pressTook - cancelledAt < 3000, qPrintable(QString::number(pressTook - cancelledAt)));
        // The answer was held, not lost on the server: the check found the row.
        QCOMPARE(script.takeTexts(), QStringList());
        // Exactly one row: the cancelled save neither lost the entry nor wrote it twice.
        QCOMPARE(
            TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE BZ = ?"), {QStringLiteral("真机等待")})
                .size(),
            1);
        QVERIFY(script.unexpected.isEmpty());
        j.close();
    }
};

QTEST_MAIN(TestWait)
#include "tst_wait.moc"
