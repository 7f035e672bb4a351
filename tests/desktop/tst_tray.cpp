// The tray icon on a real tray host: its right-click menu and the exit from it.
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "mainwin/Kuang.h"
#include "platform/Desktop.h"
#include "platform/Form.h"
#include "support/TestEnv.h"

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        TestDb::UseFreshSqlite();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The window carries the program's icon to the X server at every size,
    // and the tray host shows it: mostly the icon's own blue, where a
    // generic icon would be grey.
    void programIconOnTheDesktop()
    {
        Desktop::UseProgramIcon();
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("-notype"),
                     QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"),
                     QStringLiteral("=$0+"), QStringLiteral("_NET_WM_ICON")});
        QVERIFY(xprop.waitForFinished(10000));
        // "_NET_WM_ICON = w, h, w*h pixels, w, h, ..."
        const QByteArray text = xprop.readAllStandardOutput();
        const QList<QByteArray> values = text.mid(text.indexOf('=') + 1).split(',');
        QList<int> widths;
        for (qsizetype i = 0; i + 1 < values.size();) {
            const int width = values.at(i).trimmed().toInt();
            const int height = values.at(i + 1).trimmed().toInt();
            QVERIFY2(width > 0 && width == height, text.left(200).constData());
            widths << width;
            i += 2 + qsizetype(width) * height;
        }
        QCOMPARE(widths, QList<int>({16, 24, 32, 48, 64, 128, 256}));

        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        auto *icon = w.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->icon().availableSizes(), Desktop::ProgramIcon().availableSizes());
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().width() > 0, 5000);
        const QRect g = icon->geometry();
        const auto blueShare = [&g] {
            const QImage shown = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                                     .toImage();
            int blue = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    blue += c.blue() > 150 && c.blue() > c.red() + 60;
                }
            return shown.isNull() ? 0.0 : double(blue) / (shown.width() * shown.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(blueShare() > 0.3, qPrintable(QString::number(blueShare())), 5000);
        DesktopTest::ScreenShot(QStringLiteral("program-icon"));
    }

    // Right click on the icon opens its menu; "退出本软件(&Q)" from there ends
    // the program: the window goes, the icon goes, and the event loop it ran
    // in keeps running without a fault.
    void exitFromTheIconsMenu()
    {
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        auto *icon = w.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(icon);
        QVERIFY(!icon->icon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().width() > 0, 5000);
        QCOMPARE(icon->toolTip(), w.windowTitle());

        auto *menu = w.findChild<QMenu *>(QStringLiteral("traymenu"));
        QVERIFY(menu);
        QCOMPARE(icon->contextMenu(), menu);
        QVERIFY(DesktopTest::ClickAt(icon->geometry().center(), 3));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        DesktopTest::ScreenShot(QStringLiteral("tray-menu"));

        QAction *exit = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("MenuExit"))
                exit = a;
        QVERIFY(exit);
        QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        QVERIFY(DesktopTest::ClickAt(menu->mapToGlobal(menu->actionGeometry(exit).center())));
        QTRY_VERIFY_WITH_TIMEOUT(!w.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon")), 5000);
        QVERIFY(!w.isVisible());
        QVERIFY(!menu->isVisible());
        // Whatever the tray host still sends for the gone icon is harmless.
        QTest::qWait(500);
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
