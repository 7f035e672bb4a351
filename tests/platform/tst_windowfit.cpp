/*
 * Checks where windows open, what they remember and how their contents follow their size.
 * PlaceKey, FitToScreen and WrapRows are called directly with fixed numbers; the other tests open
 * real windows, wait until they are exposed and then read their geometry. Closing a window stores
 * its place under its object name together with the screen's size and scale, and the next window
 * of that name starts from it. Tests that open a window twice therefore close it, carry out the
 * deferred deletion and ask form<T>() again.
 */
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
        // Part of the key under which the window's place is stored, so the tests that write or
        // read a place use the same text.
        setObjectName(QStringLiteral("GridWindow"));
        // The design size. Later tests resize this window, which a fixed size alone would not
        // allow.
        setFixedSize(700, 900);
        command = new QPushButton(QStringLiteral("统 计"), this);
        command->setGeometry(8, 88, 100, 28);
        grid = new QWidget(this);
        // Leaves 8 pixels on the left, on the right and below: 8 + 684 = 692 of 700, and 122 + 770
        // = 892 of 900.
        grid->setGeometry(8, 122, 684, 770);
        // Comes last, once the window and the grid have the design geometry that growing is
        // measured from.
        GrowingGrid::Attach(this, grid);
    }
    QPushButton *command;
    QWidget *grid;
};

// A small fixed-size window opened from another.
class SmallWindow : public Form {
public:
    // Has no growing grid, so its size has to stay 200×100 wherever it opens.
    SmallWindow()
    {
        setObjectName(QStringLiteral("SmallWindow"));
        setFixedSize(200, 100);
    }
};

// A row of a label touching its box, and another such pair, above a button.
struct Rows {
    // Parent of the controls below, directly or through the frame, and destroys them along with
    // itself. It is not shown; the tests read the geometries only.
    QWidget container;
    QWidget *label1, *box1, *label2, *box2, *button, *frame, *inner1, *inner2, *grid;
    Rows()
    {
        container.resize(420, 300);
        // The coordinates are relative to the given parent, so those of inner1 and inner2 count
        // from the frame's corner.
        const auto at = [this](QWidget *parent, int x, int y, int w, int h) {
            auto *c = new QWidget(parent);
            c->setGeometry(x, y, w, h);
            return c;
        };
        label1 = at(&container, 8, 8, 40, 20);
        box1 = at(&container, 48, 8, 100, 24);  // touching its label
        // Box 1 ends at 148, which leaves a gap of 12 before this label. That is where the row may
        // break, while the gap of 2 inside the pair must hold it together.
        label2 = at(&container, 160, 8, 40, 20);
        box2 = at(&container, 202, 8, 200, 24);  // 2 px from its label
        frame = at(&container, 8, 40, 404, 40);
        inner1 = at(frame, 8, 8, 180, 24);
        // Inner 1 ends at 188, so there is again a gap of 12 at which the frame's own row can
        // break.
        inner2 = at(frame, 200, 8, 180, 24);
        button = at(&container, 8, 88, 100, 28);
        grid = at(&container, 8, 124, 404, 168);
    }
};
}  // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { TestEnv::ResetState(); }

    void placeKey()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Logical size times scale, so the key names the screen in physical pixels. An 800×800
        // screen at scale 1 gives "MxLst 800x800 100".
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        QCOMPARE(PlaceKey(QStringLiteral("MxLst"), screen),
                 QStringLiteral("MxLst %1x%2 %3")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(qRound(screen->devicePixelRatio() * 100)));
    }

    // A place left at another scale or on a screen of another size is not
    // this screen's: the window opens at its design size, centred.
    void placeOfAnotherScreenOrScaleIgnored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("200 %") << QStringLiteral("GridWindow 800x800 200");
        QTest::newRow("larger screen") << QStringLiteral("GridWindow 2560x1440 100");
        QTest::newRow("no screen named") << QStringLiteral("GridWindow");
    }
    void placeOfAnotherScreenOrScaleIgnored()
    {
        QFETCH(QString, key);
        // Guards the row itself: if its key happened to be this screen's, the stored place would
        // rightly be used and the test would prove nothing.
        QVERIFY(key != PlaceKey(QStringLiteral("GridWindow"), QGuiApplication::primaryScreen()));
        // The stored text is x, y, width, height. Had it been used, the window would be 1200 wide
        // at x 40.
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("WindowGeometry"), key,
                     QStringLiteral("40,60,1200,700"));
        GridWindow &w = form<GridWindow>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.width(), 700);
        QVERIFY(w.x() != 40);
        w.close();
        // What the window left is kept for this screen and scale alone.
        QCOMPARE(WindowPlace::Remembered(QStringLiteral("GridWindow")), w.geometry());
        // The entry of the other screen must survive the close, so that it still holds when that
        // screen is back.
        QCOMPARE(ReadSetting(QStringLiteral("晴簿云记账"), QStringLiteral("WindowGeometry"), key),
                 QStringLiteral("40,60,1200,700"));
    }

    // The first time over the window it is opened from, then where the user
    // left it; never off the screen.
    void opensOverItsOpenerThenWhereLeft()
    {
        QWidget opener;
        opener.setGeometry(300, 400, 400, 300);
        opener.show();
        // No opener is passed to form<T>(), so this window has to be the active one before the
        // small window is asked for.
        opener.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&opener));
        {
            SmallWindow &w = form<SmallWindow>();
            w.showModeless();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Both centres are (499, 549): the opener covers x 300 to 699 and y 400 to 699, which
            // puts the small window at (400, 500).
            QCOMPARE(w.geometry().center(), opener.geometry().center());
            QCOMPARE(w.size(), QSize(200, 100));
            w.move(20, 30);
            w.close();
        }
        // The block above has ended, so its reference to the window is gone before the object is
        // really deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            SmallWindow &w = form<SmallWindow>();
            w.showModeless();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.pos(), QPoint(20, 30));
            w.close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Left where the screen has since ended (a screen taken away).
        WindowPlace::Remember(QStringLiteral("SmallWindow"), QRect(5000, 4000, 200, 100));
        SmallWindow &w = form<SmallWindow>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The remembered corner (5000, 4000) is outside the screen, so the window has to be moved
        // in, at its full size.
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(w.geometry()));
        QCOMPARE(w.size(), QSize(200, 100));
        w.close();
    }

    // Rows wrap at the width given: touching controls stay together, a frame
    // wraps inside and grows, what is below moves down, the grid only moves.
    void wrapRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QRect>("label2");
        QTest::addColumn<QRect>("box2");
        QTest::addColumn<QRect>("inner2");
        QTest::addColumn<QRect>("button");
        QTest::addColumn<int>("grown");
        // Box 2 ends at 402 and the frame at 412, both within 420, so nothing wraps and the growth
        // is 0.
        QTest::newRow("wide enough: unchanged") << 420 << QRect(160, 8, 40, 20) << QRect(202, 8, 200, 24)
                                                << QRect(200, 8, 180, 24) << QRect(8, 88, 100, 28) << 0;
        // Row 1 (24 high) gets a second line 30 below; the frame's inner row
        // too, so the frame is 30 taller and the button 60 lower.
        QTest::newRow("narrower") << 300 << QRect(8, 38, 40, 20) << QRect(50, 38, 200, 24)
                                  << QRect(8, 38, 180, 24) << QRect(8, 148, 100, 28) << 60;
    }
    void wrapRows()
    {
        QFETCH(int, width);
        QFETCH(QRect, label2);
        QFETCH(QRect, box2);
        QFETCH(QRect, inner2);
        QFETCH(QRect, button);
        QFETCH(int, grown);
        Rows r;
        // At 300, box 2 would end at 402, so its pair starts a new line at x 8, y 38, with the box
        // at 50 to keep the gap of 2. The frame narrows to 284, where inner 2 would end at 380 and
        // wraps too. Both rows add 30, which makes the returned 60.
        QCOMPARE(WrapRows(&r.container, width, r.grid), grown);
        QCOMPARE(r.label1->geometry(), QRect(8, 8, 40, 20));
        QCOMPARE(r.box1->geometry(), QRect(48, 8, 100, 24));
        QCOMPARE(r.label2->geometry(), label2);
        QCOMPARE(r.box2->geometry(), box2);
        QCOMPARE(r.inner2->geometry(), inner2);
        QCOMPARE(r.button->geometry(), button);
        // The grid keeps its width of 404 even at 300. WrapRows just shifts it, which is why it is
        // left out of the width check below.
        QCOMPARE(r.grid->geometry(), QRect(8, 124 + grown, 404, 168));
        if (grown) {
            // Down by 30 for the line added above it, and 30 taller for its own: y 40 and height
            // 40 both become 70.
            QCOMPARE(r.frame->geometry(), QRect(8, 70, width - 16, 70));
            // Direct children only, because the inner controls are placed relative to the frame
            // and cannot be compared with the container's width.
            for (QWidget *c : r.container.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c != r.grid)
                    QVERIFY2(c->geometry().right() < width,
                             qPrintable(QString::number(c->geometry().right())));
        }
    }

    void fitToScreen_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // The rectangles wanted and fitted exclude this frame, so it is taken off the screen
        // first: 1093×590 leaves 1091×565 starting at (1, 24).
        const QMargins ob(1, 24, 1, 1);  // openbox: a title bar and a border
        const QSize min(1000, 242);
        QTest::newRow("fits: unchanged")
            << QRect(100, 50, 1000, 660) << QRect(0, 0, 1920, 1040) << ob << min << QRect(100, 50, 1000, 660);
        // 1366×768 at 125 %: 1093×614 logical pixels, a 24-pixel panel below.
        QTest::newRow("125 % on 1366×768: the bottom stays on screen")
            << QRect(46, -23, 1000, 660) << QRect(0, 0, 1093, 590) << ob << min << QRect(46, 24, 1000, 565);
        // Too large both ways, so it takes the whole 1091×565 and with it the corner (1, 24).
        QTest::newRow("remembered on a larger screen")
            << QRect(600, 300, 1300, 900) << QRect(0, 0, 1093, 590) << ob << min << QRect(1, 24, 1091, 565);
        // The size fits and is kept; the position is counted back from the far edges: 1920 - 1 -
        // 1000 = 919 and 1040 - 1 - 500 = 539.
        QTest::newRow("off to the right and below: moved back")
            << QRect(1500, 900, 1000, 500) << QRect(0, 0, 1920, 1040) << ob << min
            << QRect(919, 539, 1000, 500);
        // The available area need not begin at 0: x becomes 1920 + 1, while y 100 already fits and
        // stays.
        QTest::newRow("left of a second screen's origin")
            << QRect(-2000, 100, 1000, 500) << QRect(1920, 0, 1280, 1024) << ob << min
            << QRect(1921, 100, 1000, 500);
        QTest::newRow("never below the minimum")
            << QRect(10, 40, 300, 100) << QRect(0, 0, 1920, 1040) << ob << min << QRect(10, 40, 1000, 242);
        // Just 175 pixels of height are left under the title bar, less than the minimum of 242.
        // The minimum wins and the window runs off the bottom, since the top is held at 24.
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
        // Without this the window would fit at its design height and the cut to the screen would
        // not be tested.
        QVERIFY(available.height() < 900);
        GridWindow &w = form<GridWindow>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Compares the frame's geometry, so the title bar and borders have to be on the screen as
        // well.
        QVERIFY2(
            available.contains(w.frameGeometry()),
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        // The grid ends where the window ends, as in the design.
        QVERIFY(w.height() < 900);
        // QRect::bottom() is y + height - 1, here 122 + 770 - 1 = 891, so the difference of 9
        // stands for the 8 free pixels below the grid.
        QCOMPARE(w.height() - w.grid->geometry().bottom(), 900 - 891);
        QCOMPARE(w.command->geometry(), QRect(8, 88, 100, 28));
        w.close();
    }

    void gridGrowsAndTheControlsStay()
    {
        // A place small enough that growing by 60 and 40 stays on the screen. The size the window
        // opens at is not assumed, as the checks count from before.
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
        // Counted from before, not from the last step: the height went up 40 and then down 100,
        // which makes -60, and the width kept its 60.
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
        // Stored under this screen's own key, so the place is found, unlike in
        // placeOfAnotherScreenOrScaleIgnored.
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("WindowGeometry"),
                     PlaceKey(QStringLiteral("GridWindow"), QGuiApplication::primaryScreen()), stored);
        {
            GridWindow &w = form<GridWindow>();
            w.showModeless();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // An unreadable number discards the whole place, not just its own part: the width is
            // the design's 700 and not the stored 720.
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
        // The grid differs from its design size by as much as the window does: 710 is 10 more than
        // 700, and 450 is 450 less than 900, so it is 694×320.
        QCOMPARE(again.grid->size(), QSize(684 + 10, 770 - 450));
        again.close();
    }
};

// Only the test class needs the moc output included below, as the two window classes have no
// Q_OBJECT of their own.
QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
