// The keyboard on a real display: where the focus stands on every screen and
// window, and what Enter and Esc do there. Keys go to whatever widget holds
// the focus, as a user's keys do.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "Desktop.h"
#include "admin/AdminEntry.h"
#include "core/AppState.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("13800000000");

QWidget *Focus()
{
    return QApplication::focusWidget();
}
QString FocusName()
{
    return Focus() ? Focus()->objectName() : QStringLiteral("(none)");
}
void Type(const QString &ascii)
{
    QTest::keyClicks(Focus(), ascii);
}
void Press(Qt::Key key)
{
    QTest::keyClick(Focus(), key);
}

// Closes the next real message box with Enter once it holds the focus, and
// keeps its text (and its title).
void AnswerNextBox(QString *text, QString *title = nullptr)
{
    QTimer::singleShot(0, [text, title] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        *text = box->text();
        if (title)
            *title = box->windowTitle();
        QTRY_VERIFY(box->isActiveWindow());
        DesktopTest::ScreenShot(QStringLiteral("message-box"));
        QTest::keyClick(Focus(), Qt::Key_Return);
    });
}

}  // namespace

class TestKeyboard : public QObject {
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
        QVERIFY(TestDb::Exec(
            QStringLiteral(
                "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, "
                "Cmd, GongGao) VALUES (?, '小店', '物品', '存量', '', '', '', '', '', '您好！', '', '')"),
            {kLedger}));
        QVERIFY(TestDb::Exec(
            QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '管理员', '', ?)"),
            {kLedger, QString(16, QLatin1Char('1'))}));
        UserSettings::SetListEntry(0, kLedger + QStringLiteral("#小店"));
        UserSettings::SetListEntry(1, QString());
    }

    // From the ledger list through the login to a saved entry with nothing
    // but keys.
    void mainWindowScreens()
    {
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        QCOMPARE(FocusName(), QStringLiteral("Cmd"));
        DesktopTest::ScreenShot(QStringLiteral("kuang-ledgers"));
        Press(Qt::Key_Return);  // 打开账本
        QTRY_COMPARE(w.screenMode(), 1);
        QCOMPARE(FocusName(), QStringLiteral("TxtPwd"));
        DesktopTest::ScreenShot(QStringLiteral("kuang-login"));
        Press(Qt::Key_Return);  // no password set
        QTRY_COMPARE(w.screenMode(), 2);
        QCOMPARE(FocusName(), QStringLiteral("Cmb"));
        DesktopTest::ScreenShot(QStringLiteral("kuang-bookkeeping"));

        // Enter in the item box reaches the box itself and moves on.
        Type(QStringLiteral("A1"));
        Press(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("Txt"));
        Type(QStringLiteral("10 ok"));
        Press(Qt::Key_Return);
        QTRY_COMPARE(TestDb::Rows(QStringLiteral("SELECT ITEM, SL, BZ FROM Zhang")).size(), 1);
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ITEM, SL, BZ FROM Zhang")).first(),
                 (QStringList{QStringLiteral("A1"), QStringLiteral("10"), QStringLiteral("ok")}));
        QCOMPARE(FocusName(), QStringLiteral("Txt"));

        // After a message box the focus is back where typing goes on.
        QString shown;
        AnswerNextBox(&shown);
        Press(Qt::Key_Return);  // nothing typed
        QTRY_VERIFY(!shown.isEmpty());
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(FocusName(), QStringLiteral("Txt"));
        Type(QStringLiteral("-2"));
        Press(Qt::Key_Return);
        QTRY_COMPARE(TestDb::Rows(QStringLiteral("SELECT SL FROM Zhang")).size(), 2);

        // Back to the login screen from the menu: the password box again.
        w.Relogin();
        QCOMPARE(FocusName(), QStringLiteral("TxtPwd"));
    }

    // A box whose title is empty carries the product's name, not the file's.
    void messageBoxTitles()
    {
        QString text, title;
        AnswerNextBox(&text, &title);
        Ui::MsgBox(QStringLiteral("空标题"));
        QCOMPARE(text, QStringLiteral("空标题"));
        QCOMPARE(title, QStringLiteral("晴簿云记账软件"));
        AnswerNextBox(&text, &title);
        Ui::MsgBox(QStringLiteral("有标题"), Ui::Buttons::Ok, Ui::Icon::Information, QStringLiteral("提示"));
        QCOMPARE(title, QStringLiteral("提示"));
    }

    // The secondary windows: the focus on the first box, Enter runs the main
    // command, Esc closes.
    void secondaryWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("firstFocus");
        QTest::newRow("registration") << QStringLiteral("ZbTyp") << QStringLiteral("TxtZbID");
        QTest::newRow("password") << QStringLiteral("UsrPwd") << QStringLiteral("Txt(1)");
        QTest::newRow("editor") << QStringLiteral("MxEd") << QStringLiteral("CmbItm");
        QTest::newRow("journal") << QStringLiteral("MxLst") << QString();
        QTest::newRow("summary") << QStringLiteral("HzLst") << QString();
        QTest::newRow("balance list") << QStringLiteral("KcLst") << QString();
    }
    void secondaryWindows()
    {
        QFETCH(QString, window);
        QFETCH(QString, firstFocus);
        TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-06"));
        App().LedgerName = QStringLiteral("小店");
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2024-05-06 10:00"),
                                 QStringLiteral("E05061000001"), QStringLiteral("A1"), 5));
        Kuang &main = form<Kuang>();
        main.showModeless();
        QVERIFY(DesktopTest::Active(main));

        Form *f = nullptr;
        if (window == QLatin1String("MxEd"))
            f = &form<MxEd>();
        else if (window == QLatin1String("MxLst"))
            f = &form<MxLst>();
        else if (window == QLatin1String("HzLst"))
            f = &form<HzLst>();
        else if (window == QLatin1String("KcLst"))
            f = &form<KcLst>();
        bool ran = false;
        QString focusAtStart;
        QStringList afterEnter;
        bool closedByEsc = false;
        const auto drive = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() &&
                                         QApplication::activeModalWidget()->objectName() == window,
                                     5000);
            // Closing discards the window: it may be gone once Esc was handled.
            const QPointer<QWidget> d = QApplication::activeModalWidget();
            QTRY_VERIFY(d->isActiveWindow());
            ran = true;
            focusAtStart = FocusName();
            DesktopTest::ScreenShot(QStringLiteral("window-") + window);
            if (window == QLatin1String("ZbTyp")) {
                Type(QStringLiteral("13911112222"));
                Press(Qt::Key_Return);
                QTRY_COMPARE(FocusName(), QStringLiteral("TxtZbNm"));
                afterEnter << FocusName();
            } else if (window == QLatin1String("MxEd")) {
                Type(QStringLiteral("B2"));
                Press(Qt::Key_Return);
                afterEnter << FocusName();
                Type(QStringLiteral("3"));
                Press(Qt::Key_Return);
                afterEnter << FocusName();
            } else if (window == QLatin1String("MxLst") || window == QLatin1String("HzLst") ||
                       window == QLatin1String("KcLst")) {
                auto *grid = d->findChild<QWidget *>(QStringLiteral("Lst"));
                // Enter on a control with no rule of its own runs 统 计.
                auto *stats = d->findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), 0));
                QVERIFY(grid && stats);
                stats->setFocus();
                QSignalSpy clicked(stats, &QPushButton::clicked);
                for (QComboBox *other : d->findChildren<QComboBox *>()) {
                    if (other->isVisible() && other->isEnabled()) {
                        other->setFocus();
                        QTRY_COMPARE(Focus(), static_cast<QWidget *>(other));
                        break;
                    }
                }
                Press(Qt::Key_Return);
                QTRY_COMPARE(clicked.size(), 1);
                afterEnter << QStringLiteral("统计");
            }
            Press(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!d || !d->isVisible(), 3000);
            closedByEsc = true;
        };
        QTimer::singleShot(0, [&] {
            drive();
            // A failed check above leaves the window open.
            if (QWidget *d = QApplication::activeModalWidget())
                d->close();
        });
        if (window == QLatin1String("ZbTyp"))
            RunRegistration();
        else if (window == QLatin1String("UsrPwd"))
            OpenPasswordChange();
        else
            f->showModal();
        QVERIFY(ran);
        if (!firstFocus.isEmpty())
            QCOMPARE(focusAtStart, firstFocus);
        if (window == QLatin1String("MxEd"))
            QCOMPARE(afterEnter, (QStringList{QStringLiteral("TxtSL"), QStringLiteral("TxtBZ")}));
        QVERIFY(closedByEsc);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
