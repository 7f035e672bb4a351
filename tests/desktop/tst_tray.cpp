// The tray icon on a real tray host: its right-click menu and the exit from it.
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "mainwin/Kuang.h"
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
