/*
 * Exercises the UsrPwd password window from OpenPasswordChange to the stored PWD column. A
 * successful change must store a value that VerifyPassword accepts for the exact text, leave the
 * rights alone, set App().DialogReply to "OK" and send the user back to the login screen. Refused
 * entries, a lost server and a missing right must leave the row or the reply as it was. Each test
 * puts its state in place first, and the Drive callback acts while OpenPasswordChange is running.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FakeMain.h"
#include "admin/AdminEntry.h"
#include "core/AppState.h"
#include "core/Password.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
const QString kLedger = QStringLiteral("13800138000");
const QString kAdmin = QStringLiteral("管理员");
// Position 2 is denied on purpose: a password change that reset the rights to a full grant would
// show up in QX.
const QString kFlags = QStringLiteral("1011111111111111");

// Index 0 holds the operator's name; 1 and 2 are the two entries of the new password.
QLineEdit *txt(QDialog &d, int i)
{
    return d.findChild<QLineEdit *>(ControlName(QStringLiteral("Txt"), i));
}
// Button 0 confirms, 1 cancels.
void click(QDialog &d, int i)
{
    d.findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), i))->click();
}
// Gives PWD at index 0 and QX at index 1, or an empty list when the operator has no row.
QStringList operatorRow()
{
    return TestDb::Rows(QStringLiteral("SELECT PWD, QX FROM UsrLst WHERE ZBID = ? AND Usr = ?"),
                        {kLedger, kAdmin})
        .value(0);
}
}  // namespace

class TestPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init();

    void roundTrip_data();
    void roundTrip();
    void refusedEntries();
    void withoutRight();

private:
    FakeMain *main_ = nullptr;
};

// Sets up the session only; each test inserts the UsrLst row it needs after choosing its database.
void TestPassword::init()
{
    TestEnv::ResetState();
    main_ = &FakeMain::install();
    AppState &app = App();
    app.LedgerId = kLedger;
    app.LedgerName = QStringLiteral("仓库账");
    app.OperatorName = kAdmin;
    app.Permissions = kFlags;
}

// The apostrophe would break a statement built by joining strings, and the outer blanks would be
// lost if the window trimmed the entry.
void TestPassword::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(", blanks and apostrophe")))
            << b << QStringLiteral("  it's 1 ");
        QTest::newRow(qPrintable(b + QStringLiteral(", Chinese"))) << b << QStringLiteral(" 密码,│' ");
    }
}

void TestPassword::roundTrip()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, '', ?)"),
                         {kLedger, kAdmin, kFlags}));
    // A leftover reply is planted so that the callback can see the window clear it on opening.
    App().DialogReply = QStringLiteral("CmbZbNm事件增加账套");
    Ui::Script script;
    QString title, heading, shownName;
    bool readOnly = false, windowBackground = false;
    Drive(script, QStringLiteral("UsrPwd"), [&](QDialog &d) {
        title = d.windowTitle();
        heading = d.findChild<QLabel *>(QStringLiteral("LabZB"))->text();
        shownName = txt(d, 0)->text();
        readOnly = txt(d, 0)->isReadOnly();
        windowBackground = txt(d, 0)->palette().color(QPalette::Base) == d.palette().color(QPalette::Window);
        QVERIFY(App().DialogReply.isEmpty());
        txt(d, 1)->setText(password);
        txt(d, 2)->setText(password);
        // A successful change closes the window itself, so no further click follows.
        click(d, 0);
    });
    OpenPasswordChange();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(title, QStringLiteral(" 修改密码"));
    QCOMPARE(heading, QStringLiteral("账本名称： 仓库账"));
    QCOMPARE(shownName, kAdmin);
    QVERIFY(readOnly);
    QVERIFY(windowBackground);
    QCOMPARE(App().DialogReply, QStringLiteral("OK"));
    QCOMPARE(main_->calls, QStringList{QStringLiteral("showLoginScreen")});
    const QStringList row = operatorRow();
    // Never in the clear, and only the exact text logs in.
    QVERIFY(!row.value(0).contains(password));
    QVERIFY(VerifyPassword(row.value(0), password));
    // Both passwords have outer blanks, so trimmed() gives a different text: "  it's 1 " becomes
    // "it's 1".
    QVERIFY(!VerifyPassword(row.value(0), password.trimmed()));
    // The statement must touch PWD alone.
    QCOMPARE(row.value(1), kFlags);
}

// Three refusals in one window: entries differing only in case, two empty entries, and a matching
// pair that cannot be saved. The window must stay open for another try after each.
void TestPassword::refusedEntries()
{
    TestDb::UseFreshSqlite();
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, 'old', ?)"),
                         {kLedger, kAdmin, kFlags}));
    Ui::Script script;
    bool stillOpen = false;
    Drive(script, QStringLiteral("UsrPwd"), [&](QDialog &d) {
        // One answer for each of the three messages, queued in advance.
        for (int i = 0; i < 3; ++i)
            script.answer(Ui::Answer::Ok);
        txt(d, 1)->setText(QStringLiteral("abc"));
        txt(d, 2)->setText(QStringLiteral("abC"));
        click(d, 0);
        txt(d, 1)->clear();
        txt(d, 2)->clear();
        click(d, 0);
        txt(d, 1)->setText(QStringLiteral("abc"));
        txt(d, 2)->setText(QStringLiteral("abc"));
        {
            // The inner block ends the outage before the callback goes on, so the row can be read
            // again at the end.
            ServerDown down;
            click(d, 0);
        }
        stillOpen = d.isVisible();
        click(d, 1);  // 取 消
    });
    OpenPasswordChange();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), (QStringList{QStringLiteral("两次输入的密码不相同！"),
                                              QStringLiteral("请两次输入密码，再点击【确定】！"),
                                              QStringLiteral("连接服务器失败，请重试！")}));
    QVERIFY(stillOpen);
    QCOMPARE(App().DialogReply, QString());
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(operatorRow(), (QStringList{QStringLiteral("old"), kFlags}));
}

// Position 14 is the '0' here and is the right this entry point asks for. The refusal comes before
// the window is created and before DialogReply is cleared, hence "kept" survives.
void TestPassword::withoutRight()
{
    TestDb::UseFreshSqlite();
    App().Permissions = QStringLiteral("1111111111111011");
    App().DialogReply = QStringLiteral("kept");
    Ui::Script script;
    OpenPasswordChange();
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
    QVERIFY(script.modals.isEmpty());
    QCOMPARE(App().DialogReply, QStringLiteral("kept"));
}

// Must stay after the class, whose slots it runs.
QTEST_MAIN(TestPassword)
#include "tst_password.moc"
