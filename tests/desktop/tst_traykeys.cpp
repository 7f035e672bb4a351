// The tray icon's menu used from the keyboard on a real tray host: the entry
// 打开记账窗口(&O) chosen with its key restores and raises the window as the
// mouse does, every time.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "mainwin/Kuang.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {

QAction *Entry(QMenu &menu, const QString &name)
{
    for (QAction *a : menu.actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Into the tray, as the window manager's minimise button puts it there, or
// as No to the exit question does.
bool ToTray(Kuang &w, bool byQuestion)
{
    if (byQuestion) {
        Ui::Script s;
        s.answer(Ui::Answer::No);
        w.close();
    } else if (!DesktopTest::Xdotool({QStringLiteral("windowminimize"), QString::number(w.winId())})) {
        return false;
    }
    return QTest::qWaitFor([&w] { return !w.isVisible(); }, 5000);
}

}  // namespace

class TestTrayKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        TestDb::UseFreshSqlite();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void openEntryByItsKey_data()
    {
        QTest::addColumn<QString>("key");  // "" for the mouse
        QTest::addColumn<bool>("byQuestion");
        for (bool question : {false, true}) {
            const char *how = question ? "exit question" : "minimise button";
            QTest::addRow("key o, %s", how) << QStringLiteral("o") << question;
            QTest::addRow("key O, %s", how) << QStringLiteral("O") << question;
            QTest::addRow("mouse, %s", how) << QString() << question;
        }
    }
    void openEntryByItsKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, byQuestion);
        const bool byKey = !key.isEmpty();
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        auto *icon = w.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(icon);
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().width() > 0, 5000);
        auto *menu = w.findChild<QMenu *>(QStringLiteral("traymenu"));
        QVERIFY(menu);
        QAction *open = Entry(*menu, QStringLiteral("Menu_Form"));
        QVERIFY(open);
        const QSize size = w.size();

        for (int round = 1; round <= 3; ++round) {
            const QByteArray at = "round " + QByteArray::number(round);
            QVERIFY2(ToTray(w, byQuestion), at);
            QVERIFY2(open->isVisible(), at);
            QVERIFY2(DesktopTest::ClickAt(icon->geometry().center(), 3), at);
            QTRY_VERIFY2_WITH_TIMEOUT(menu->isVisible(), at, 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(menu->isActiveWindow() || QApplication::activePopupWidget() == menu, at,
                                      5000);
            DesktopTest::ScreenShot(
                QStringLiteral("tray-menu-%1-%2").arg(QLatin1String(byKey ? "key" : "mouse")).arg(round));
            if (byKey)
                QVERIFY2(DesktopTest::Xdotool({QStringLiteral("key"), key}), at);
            else
                QVERIFY2(DesktopTest::ClickAt(menu->mapToGlobal(menu->actionGeometry(open).center())), at);
            QTRY_VERIFY2_WITH_TIMEOUT(!menu->isVisible(), at, 5000);
            // Shown, in its normal state and size, in front and active.
            QTRY_VERIFY2_WITH_TIMEOUT(w.isVisible() && !w.isMinimized(), at, 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(w.isActiveWindow(), at, 5000);
            QCOMPARE(w.size(), size);
            QVERIFY2(!open->isVisible(), at);
            // It stays so once the menu's own handling is over.
            QTest::qWait(300);
            QVERIFY2(w.isVisible() && !w.isMinimized() && w.isActiveWindow(), at);
            DesktopTest::ScreenShot(
                QStringLiteral("tray-restored-%1-%2").arg(QLatin1String(byKey ? "key" : "mouse")).arg(round));
        }
    }
};

QTEST_MAIN(TestTrayKeys)
#include "tst_traykeys.moc"
