// F1 and Ctrl+Q on a real display, pressed where the focus stands: the help
// over the main window and over a modal window, usable there and closed with
// Esc; the exit question and the tray.
#include <functional>

#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "Desktop.h"
#include "admin/AdminEntry.h"
#include "core/AppState.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "platform/Form.h"
#include "platform/HelpPages.h"
#include "platform/HelpWindow.h"
#include "platform/Ui.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("13800000000");
const QChar CR(13);

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

// F1 in the active window: the help comes up over it on `page`, takes the
// keyboard, answers a real click (a window blocked by a modal one would not)
// and goes with Esc, leaving the window it was asked from active.
void HelpOver(QWidget &asking, const QString &page, const QString &shot)
{
    QTRY_VERIFY(asking.isActiveWindow());
    Press(Qt::Key_F1);
    QTRY_VERIFY_WITH_TIMEOUT(HelpWindow::Current() && HelpWindow::Current()->isVisible(), 5000);
    HelpWindow &help = *HelpWindow::Current();
    QCOMPARE(help.page(), page);
    QCOMPARE(help.window()->parentWidget(), &asking);
    QVERIFY(QTest::qWaitForWindowActive(&help, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(help.browser()), 5000);
    // Over the window asking, whole on the screen.
    const QRect screen = help.screen()->availableGeometry();
    QVERIFY2(screen.contains(help.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(help.frameGeometry().x())
                                                                   .arg(help.frameGeometry().y())
                                                                   .arg(help.frameGeometry().width())
                                                                   .arg(help.frameGeometry().height())));
    QVERIFY(help.frameGeometry().intersects(asking.frameGeometry()));
    if (!shot.isEmpty()) {
        DesktopTest::ScreenShot(shot);
        // The end of the page: where the data is kept, whom to call.
        QTextBrowser *b = help.browser();
        b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());
        DesktopTest::ScreenShot(shot + QStringLiteral("-end"));
        b->verticalScrollBar()->setValue(0);
    }

    auto *contents = help.findChild<QPushButton *>(QStringLiteral("CmdContents"));
    QVERIFY(contents);
    QVERIFY(DesktopTest::ClickAt(contents->mapToGlobal(contents->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(help.page(), HelpPages::Contents(), 5000);

    QTRY_VERIFY(help.isActiveWindow());
    Press(Qt::Key_Escape);
    QTRY_VERIFY(!help.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(asking.isActiveWindow(), 5000);
}

}  // namespace

class TestHelpKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-06"));
        App().LedgerName = QStringLiteral("小店");
        App().VendorHotline = QStringLiteral("400-000-0000");
    }
    void cleanup()
    {
        TestEnv::ResetState();
        App().VendorHotline.clear();
    }

    // F1 on the ledger screen, then on the bookkeeping screen: the screen's
    // own page; Esc closes it.
    void mainWindow()
    {
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        HelpOver(w, QStringLiteral("Kuang-ledgers"), QStringLiteral("help-window"));
        w.SetScreenMode(2);
        QVERIFY(DesktopTest::Active(w));
        HelpOver(w, QStringLiteral("Kuang-entry"), QString());
    }

    // F1 in a window running modally over the main window.
    void modalWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("journal") << QStringLiteral("MxLst");
        QTest::newRow("password") << QStringLiteral("UsrPwd");
    }
    void modalWindow()
    {
        QFETCH(QString, window);
        Kuang &main = form<Kuang>();
        main.showModeless();
        main.SetScreenMode(2);
        QVERIFY(DesktopTest::Active(main));
        bool ran = false;
        DesktopTest::WhenModal(window, [&](QWidget *d) {
            const QPointer<QWidget> modal = d;
            HelpOver(*d, window,
                     window == QLatin1String("MxLst") ? QStringLiteral("help-over-journal") : QString());
            ran = true;
            // Esc once more closes the window itself.
            if (modal && QApplication::activeModalWidget() == modal)
                Press(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!modal || !modal->isVisible(), 3000);
            if (modal && modal->isVisible())
                modal->close();
        });
        if (window == QLatin1String("UsrPwd"))
            OpenPasswordChange();
        else
            form<MxLst>().showModal();
        QVERIFY(ran);
    }

    // Ctrl+Q asks whether to exit; No puts the window into the tray.
    void ctrlQ()
    {
        Kuang &w = form<Kuang>();
        w.showModeless();
        w.SetScreenMode(2);
        QVERIFY(DesktopTest::Active(w));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        Ui::Script script;
        script.answer(Ui::Answer::No);
        Press(Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text,
                 QStringLiteral("您确定要退出《晴簿云记账软件》吗？") + QString(2, CR) +
                     QStringLiteral("点击<是>退出本软件，点击<否>本窗口将缩小为右下角托盘图标。"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
        auto *icon = w.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QVERIFY(TestControls::MenuEntry(w, "Menu_Form")->isVisible());
        QVERIFY(existingForm<Kuang>());
        QVERIFY(script.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestHelpKeys)
#include "tst_help.moc"
