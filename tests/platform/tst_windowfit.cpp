#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/AppState.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/WindowFit.h"
#include "support/TestEnv.h"

namespace {
// A window like the journal, controls at the top and the grid below them,
// taller than the offscreen screen (800×800).
class GridWindow : public Form {
public:
    GridWindow()
    {
        setObjectName(QStringLiteral("GridWindow"));
        setFixedSize(700, 900);
        command = new QPushButton(QStringLiteral("统 计"), this);
        command->setGeometry(8, 88, 100, 28);
        grid = new QWidget(this);
        grid->setGeometry(8, 122, 684, 770);
        GrowingGrid::Attach(this, grid);
    }
    QPushButton *command;
    QWidget *grid;
};
}  // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { TestEnv::ResetState(); }

    void fitToScreen_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QMargins ob(1, 24, 1, 1);  // openbox: a title bar and a border
        const QSize min(1000, 242);
        QTest::newRow("fits: unchanged")
            << QRect(100, 50, 1000, 660) << QRect(0, 0, 1920, 1040) << ob << min << QRect(100, 50, 1000, 660);
        // 1366×768 at 125 %: 1093×614 logical pixels, a 24-pixel panel below.
        QTest::newRow("125 % on 1366×768: the bottom stays on screen")
            << QRect(46, -23, 1000, 660) << QRect(0, 0, 1093, 590) << ob << min << QRect(46, 24, 1000, 565);
        QTest::newRow("remembered on a larger screen")
            << QRect(600, 300, 1300, 900) << QRect(0, 0, 1093, 590) << ob << min << QRect(1, 24, 1091, 565);
        QTest::newRow("off to the right and below: moved back")
            << QRect(1500, 900, 1000, 500) << QRect(0, 0, 1920, 1040) << ob << min
            << QRect(919, 539, 1000, 500);
        QTest::newRow("left of a second screen's origin")
            << QRect(-2000, 100, 1000, 500) << QRect(1920, 0, 1280, 1024) << ob << min
            << QRect(1921, 100, 1000, 500);
        QTest::newRow("never below the minimum")
            << QRect(10, 40, 300, 100) << QRect(0, 0, 1920, 1040) << ob << min << QRect(10, 40, 1000, 242);
        QTest::newRow("a screen smaller than the minimum: the title bar stays reachable")
            << QRect(10, 40, 1000, 660) << QRect(0, 0, 640, 200) << ob << QSize(638, 242)
            << QRect(1, 24, 638, 242);
    }
    void fitToScreen()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(FitToScreen(wanted, available, frame, minimum), fitted);
    }

    void opensWithinTheScreen()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.height() < 900);
        GridWindow &w = form<GridWindow>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(
            available.contains(w.frameGeometry()),
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        // The grid ends where the window ends, as in the design.
        QVERIFY(w.height() < 900);
        QCOMPARE(w.height() - w.grid->geometry().bottom(), 900 - 891);
        QCOMPARE(w.command->geometry(), QRect(8, 88, 100, 28));
        w.close();
    }

    void gridGrowsAndTheControlsStay()
    {
        GrowingGrid::Remember(QStringLiteral("GridWindow"), QRect(10, 20, 600, 400));
        GridWindow &w = form<GridWindow>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize before = w.grid->size();
        w.resize(w.width() + 60, w.height() + 40);
        QCOMPARE(w.grid->size(), before + QSize(60, 40));
        QCOMPARE(w.grid->pos(), QPoint(8, 122));
        QCOMPARE(w.command->geometry(), QRect(8, 88, 100, 28));
        w.resize(w.width(), w.height() - 100);
        QCOMPARE(w.grid->size(), before + QSize(60, -60));
        w.close();
    }

    void geometryRestored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRect>("opened");
        QTest::newRow("remembered") << QStringLiteral("40,60,720,500") << QRect(40, 60, 720, 500);
        // An empty rectangle: the design size, cut to the screen.
        QTest::newRow("unreadable") << QStringLiteral("40,x,720,500") << QRect();
    }
    void geometryRestored()
    {
        QFETCH(QString, stored);
        QFETCH(QRect, opened);
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("WindowGeometry"),
                     PlaceKey(QStringLiteral("GridWindow"), QGuiApplication::primaryScreen()), stored);
        {
            GridWindow &w = form<GridWindow>();
            w.showModeless();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            if (opened.isEmpty()) {
                QCOMPARE(w.width(), 700);
                QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(w.frameGeometry()));
            } else {
                QCOMPARE(w.geometry(), opened);
            }
            // The user moves and resizes it; closing remembers that.
            w.setGeometry(30, 50, 710, 450);
            w.close();
        }
        QCOMPARE(GrowingGrid::Remembered(QStringLiteral("GridWindow")), QRect(30, 50, 710, 450));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GridWindow &again = form<GridWindow>();
        again.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), QRect(30, 50, 710, 450));
        QCOMPARE(again.grid->size(), QSize(684 + 10, 770 - 450));
        again.close();
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
