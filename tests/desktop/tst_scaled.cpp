// The report windows at 125 % scaling on a 1366×768 screen (1093×614 logical
// pixels, less the tray host's panel): each opens whole on the screen, its
// grid's bottom and scroll bar included.
#include <QApplication>
#include <QDate>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "platform/Form.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/TestEnv.h"

namespace {
const QString kLedger = QStringLiteral("13800000000");

// A child's own geometry() is relative to its parent, so its origin is mapped to the screen before
// it can be compared with the available area.
QRect Global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}
}  // namespace

// The data is built once and shared: each row of the test opens one report over the same main
// window and ledger, runs its first command, and then measures the frame, the grid and the scroll
// bar against the screen area left free.
class TestScaled : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        TestEnv::OpenLedger(kLedger, today);
        // Sixty entries dated today, numbered E05061000000 to E05061000059, with quantities 1 to
        // 60. The item name repeats every seven, so i = 8 gives 物品1 with quantity 9.
        for (int i = 0; i < 60; ++i)
            QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), today + QStringLiteral(" 00:01"),
                                     QStringLiteral("E0506100%1").arg(i, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("物品%1").arg(i % 7), i + 1));
        // The main window is on screen whenever a report is.
        Kuang &main = form<Kuang>();
        main.showModeless();
        QVERIFY(DesktopTest::Active(main));
        // The ledger screen read the (empty) ledger list: the ledger is set after it.
        TestEnv::OpenLedger(kLedger, today);
    }

    // The names here select the form in the test itself, where a name that matches neither MxLst
    // nor HzLst opens KcLst.
    void reportWindowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("journal") << QStringLiteral("MxLst");
        QTest::newRow("summary") << QStringLiteral("HzLst");
        QTest::newRow("balance list") << QStringLiteral("KcLst");
    }
    void reportWindowFitsTheScreen()
    {
        QFETCH(QString, window);
        // Without the scale in force, a window that fits would prove nothing about 125 %.
        QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 1.25);
        // The casts give the three branches one common type, which the conditional operator needs.
        Form *f = window == QLatin1String("MxLst")   ? static_cast<Form *>(&form<MxLst>())
                  : window == QLatin1String("HzLst") ? static_cast<Form *>(&form<HzLst>())
                                                     : static_cast<Form *>(&form<KcLst>());
        f->setWindowTitle(window);
        f->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QPushButton *stats = f->findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), 0));
        stats->click();
        // Lets the event loop run so that the layout settles before it is measured.
        QTest::qWait(300);
        const QRect available = f->screen()->availableGeometry();
        // 768 / 1.25 = 614.4, so a taller area means the test runs on a larger screen than
        // intended.
        QVERIFY(available.height() <= 614);
        // The frame counts the title bar and borders too. The check is retried because the window
        // manager may place the window late.
        QTRY_VERIFY2(available.contains(f->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3×%4 in %5×%6")
                                    .arg(f->frameGeometry().x())
                                    .arg(f->frameGeometry().y())
                                    .arg(f->frameGeometry().width())
                                    .arg(f->frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        auto *grid = f->findChild<QListView *>(QStringLiteral("Lst"));
        QVERIFY(grid);
        QVERIFY(available.contains(Global(grid)));
        if (grid->horizontalScrollBar()->isVisible())
            QVERIFY(available.contains(Global(grid->horizontalScrollBar())));
        DesktopTest::ScreenShot(QStringLiteral("scaled-") + window);
        f->close();
    }
};

int main(int argc, char *argv[])
{
    // Qt reads the factor while the application object is constructed, so it must be set first;
    // hence a main() of its own instead of QTEST_MAIN.
    qputenv("QT_SCALE_FACTOR", "1.25");
    QApplication app(argc, argv);
    TestScaled t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_scaled.moc"
