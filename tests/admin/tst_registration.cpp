#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include "FakeMain.h"
#include "admin/AdminEntry.h"
#include "core/AppState.h"
#include "core/LedgerMove.h"
#include "core/Password.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
const QString kLedger = QStringLiteral("13800138000");

// Callers use the result without a null check, so the warning names the missing control before the
// test goes down on it.
template <class W>
W *child(QDialog &d, const QString &name)
{
    W *w = d.findChild<W *>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}
void click(QDialog &d, const QString &name, int index)
{
    child<QPushButton>(d, ControlName(name, index))->click();
}
// isHidden() reads the frame's own state, whereas isVisible() would also depend on the window
// being on screen. Returns the first frame not hidden, or -1 if there is none.
int visibleFrame(QDialog &d)
{
    for (int i = 0; i < 3; ++i) {
        if (!child<QFrame>(d, ControlName(QStringLiteral("Frm"), i))->isHidden())
            return i;
    }
    return -1;
}
// Contact step: kind and text, then "确 定".
void confirmContact(QDialog &d, int kind, const QString &contact)
{
    child<QComboBox>(d, QStringLiteral("CmbLX"))->setCurrentIndex(kind);
    child<QLineEdit>(d, QStringLiteral("TxtZbID"))->setText(contact);
    click(d, QStringLiteral("Cmd"), 3);
}
// The text is cleaned by the window, not here, so tests can pass blanks or '#'.
void confirmName(QDialog &d, const QString &name)
{
    child<QLineEdit>(d, QStringLiteral("TxtZbNm"))->setText(name);
    click(d, QStringLiteral("Cmd"), 5);
}
// Option 4 is the custom type and needs both keyword boxes filled. When the step succeeds, it
// closes the window.
void confirmType(QDialog &d, int option)
{
    child<QRadioButton>(d, ControlName(QStringLiteral("Opt"), option))->setChecked(true);
    click(d, QStringLiteral("Cmd"), 0);
}
// The id must match exactly as given; a result above 1 would mean a duplicate registration.
int ledgerRows(const QString &id)
{
    return TestDb::Rows(QStringLiteral("SELECT ZBid FROM ZbLst WHERE ZBid = ?"), {id}).size();
}
}  // namespace

class TestRegistration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // The main window is not installed here, so each test calls FakeMain::install() itself before
    // opening a window.
    void init() { TestEnv::ResetState(); }

    void registerNew_data();
    void registerNew();
    void attachExisting_data();
    void attachExisting();
    void concurrentRegistration_data();
    void concurrentRegistration();
    void contactRefusedInWindow();
    void failedRegistration();
    void typeSettings_data();
    void typeSettings();
    void rename_data();
    void rename();
    void refusedWithoutRight();
    void dataLocation_data();
    void dataLocation();
    void ledgerFromFile_data();
    void ledgerFromFile();
};

void TestRegistration::registerNew_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// The full path: contact, name and type, ending with one ledger row, one operator row and the new
// ledger selected in the main window.
void TestRegistration::registerNew()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    FakeMain &main = FakeMain::install();
    main.addLedger(QStringLiteral("old@example.com"), QStringLiteral("旧账本"));
    // The name step proposes "新建" followed by this name.
    App().LedgerName = QStringLiteral("旧账本");
    // The same word that type 1 brings, so a check for changed keywords alone would see no
    // difference here; the row must be written all the same.
    App().ItemWord = QStringLiteral("物品");  // left from an earlier ledger
    Ui::Script script;
    QString proposed;
    int frameAfterName = -1;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral(" 账本设置"));
        QCOMPARE(visibleFrame(d), 0);
        // Cleaning removes the blanks and the leading 0: "0138 0013 8000" becomes 13800138000,
        // which has the 11 digits required.
        confirmContact(d, 0, QStringLiteral("0138 0013 8000"));
        QCOMPARE(visibleFrame(d), 1);
        proposed = child<QLineEdit>(d, QStringLiteral("TxtZbNm"))->text();
        // Both the outer blanks and the '#' are dropped, leaving 仓库账.
        confirmName(d, QStringLiteral(" 仓库#账 "));
        frameAfterName = visibleFrame(d);
        confirmType(d, 1);
    });
    RunRegistration();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(proposed, QStringLiteral("新建旧账本"));
    QCOMPARE(frameAfterName, 2);
    QCOMPARE(App().DialogReply, QStringLiteral("OK"));
    QCOMPARE(App().LedgerId, kLedger);
    QCOMPARE(App().LedgerName, QStringLiteral("仓库账"));
    QCOMPARE(App().ItemWord, QStringLiteral("物品"));
    QCOMPARE(App().QtyWord, QStringLiteral("存量"));
    QCOMPARE(main.calls, QStringList{QStringLiteral("ledgerAdded(13800138000,仓库账)")});
    // The old ledger is at index 0, the new one at 1.
    QCOMPARE(main.selected, 1);
    // The id list ends with an empty entry, which must still be last after the new ledger is
    // added.
    QCOMPARE(main.ids.last(), QString());

    const auto rows = TestDb::Rows(
        QStringLiteral(
            "SELECT ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg FROM ZbLst WHERE ZBid = ?"),
        {kLedger});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).mid(0, 4), (QStringList{QStringLiteral("仓库账"), QStringLiteral("物品"),
                                                QStringLiteral("存量"), QStringLiteral("自已注册")}));
    // Only the form of the date is compared, so the result does not depend on the day of the run.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(rows.at(0).at(4)).hasMatch(),
             qPrintable(rows.at(0).at(4)));
    // The columns after the date, from NdDate to Msg.
    QCOMPARE(rows.at(0).mid(5), (QStringList{QString(), QString(), QString(), QStringLiteral("您好！")}));
    // The first operator logs in with an empty password and, without stored
    // flags, every right.
    const auto ops = TestDb::Rows(
        QStringLiteral(
            "SELECT Usr, PWD, CASE WHEN QX IS NULL THEN 'null' ELSE QX END FROM UsrLst WHERE ZBID = ?"),
        {kLedger});
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.at(0).at(0), QStringLiteral("管理员"));
    // PWD holds a value that verifies against the empty password, so the check goes through
    // VerifyPassword instead of comparing the column.
    QVERIFY(VerifyPassword(ops.at(0).at(1), QString()));
    QCOMPARE(ops.at(0).at(2), QStringLiteral("null"));
}

void TestRegistration::attachExisting_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("listed");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(", listed in another case"))) << b << true;
        QTest::newRow(qPrintable(b + QStringLiteral(", not listed"))) << b << false;
    }
}

// An id already on the server is attached straight after the contact step, without asking for a
// name or type. If the main window lists it already, in whatever case, the entry is selected
// rather than added twice.
void TestRegistration::attachExisting()
{
    QFETCH(QString, backend);
    QFETCH(bool, listed);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    const QString id = QStringLiteral("boss@shop.cn");
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, ?, ?)"),
                         {id, QStringLiteral("小店账"), QStringLiteral("账户"), QStringLiteral("余额")}));
    FakeMain &main = FakeMain::install();
    main.addLedger(QStringLiteral("13800138000"), QStringLiteral("甲"));
    // Differs from the typed id only in case and sits at index 1, hence selectLedger(1) below.
    if (listed)
        main.addLedger(QStringLiteral("Boss@Shop.CN"), QStringLiteral("小店账"));
    Ui::Script script;
    Drive(script, QStringLiteral("ZbTyp"),
          [&](QDialog &d) { confirmContact(d, 2, QStringLiteral(" boss@shop.cn ")); });
    RunRegistration();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(App().DialogReply, QStringLiteral("OK"));
    if (listed) {
        QCOMPARE(main.calls, QStringList{QStringLiteral("selectLedger(1)")});
        // Two ledgers and the empty last entry: nothing was added.
        QCOMPARE(main.ids.size(), 3);
    } else {
        QCOMPARE(main.calls, QStringList{QStringLiteral("ledgerAdded(boss@shop.cn,小店账)")});
    }
    QCOMPARE(ledgerRows(id), 1);
    // Attaching must not create an operator, which registration would do.
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT Usr FROM UsrLst")).size(), 0);
}

void TestRegistration::concurrentRegistration_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// Another client registers the same id between our existence test and our
// insert: we attach its ledger instead of failing or adding a second row.
void TestRegistration::concurrentRegistration()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    FakeMain &main = FakeMain::install();
    Ui::Script script;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        // The existence test runs here and finds nothing, so the window moves on to the name.
        confirmContact(d, 1, QStringLiteral("123456789"));
        // Slips the other client's row in before confirmType, the step that inserts ours.
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, ?, ?)"),
                             {QStringLiteral("123456789"), QStringLiteral("别人的账本"),
                              QStringLiteral("客户"), QStringLiteral("应收款")}));
        confirmName(d, QStringLiteral("我的账"));
        confirmType(d, 0);
    });
    RunRegistration();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(App().DialogReply, QStringLiteral("OK"));
    // The name comes from the row on the server; the typed 我的账 is discarded.
    QCOMPARE(main.calls, QStringList{QStringLiteral("ledgerAdded(123456789,别人的账本)")});
    const auto rows = TestDb::Rows(QStringLiteral("SELECT ZbNm, Item FROM ZbLst"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0), (QStringList{QStringLiteral("别人的账本"), QStringLiteral("客户")}));
}

// Non-digits are stripped but the country code is not: "+86 138-0013-8000" leaves 8613800138000,
// 13 digits instead of 11, and is refused. The cleaned text stays in the box.
void TestRegistration::contactRefusedInWindow()
{
    TestDb::UseFreshSqlite();
    FakeMain::install();
    Ui::Script script;
    QString shown;
    int frame = -1;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        script.answer(Ui::Answer::Ok);
        confirmContact(d, 0, QStringLiteral("+86 138-0013-8000"));
        shown = child<QLineEdit>(d, QStringLiteral("TxtZbID"))->text();
        frame = visibleFrame(d);
        // Button 2 leaves the window from the contact step without a reply.
        click(d, QStringLiteral("Cmd"), 2);
    });
    RunRegistration();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.at(0).text, QStringLiteral("手机号码应该为11位数字！"));
    QCOMPARE(script.messages.at(0).title, QString());
    QCOMPARE(int(script.messages.at(0).icon), int(Ui::Icon::Information));
    QCOMPARE(shown, QStringLiteral("8613800138000"));
    QCOMPARE(frame, 0);
    QCOMPARE(App().DialogReply, QString());
}

// A failure at the last step must return to the contact frame and leave no trace: no keywords in
// App(), no reply, no call to the main window and no operator row.
void TestRegistration::failedRegistration()
{
    TestDb::UseFreshSqlite();
    FakeMain &main = FakeMain::install();
    Ui::Script script;
    int frame = -1;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        confirmContact(d, 1, QStringLiteral("987654321"));
        confirmName(d, QStringLiteral("账"));
        script.answer(Ui::Answer::Ok);
        {
            // The server goes away between the steps.
            ServerDown down;
            confirmType(d, 3);
        }
        frame = visibleFrame(d);
        click(d, QStringLiteral("Cmd"), 2);
    });
    RunRegistration();
    QCOMPARE(script.takeTexts(),
             QStringList{QStringLiteral("注册新账本失败，请检查网络连接是否正常，然后重试！")});
    QCOMPARE(frame, 0);
    // The keywords may reach App() only after the server has accepted the ledger.
    QCOMPARE(App().ItemWord, QString());
    QCOMPARE(App().DialogReply, QString());
    QVERIFY(main.calls.isEmpty());
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT Usr FROM UsrLst")).size(), 0);
}

void TestRegistration::typeSettings_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// A ledger whose item keyword is empty is updated like any other: no second
// row under the same id, no registration message.
void TestRegistration::typeSettings()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, '', '')"),
                         {kLedger, QStringLiteral("账")}));
    FakeMain &main = FakeMain::install();
    AppState &app = App();
    app.LedgerId = kLedger;
    app.LedgerName = QStringLiteral("账");
    // A single character is enough, because this entry point asks for position 1.
    app.Permissions = QStringLiteral("1");
    Ui::Script script;
    int frame = -1;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        frame = visibleFrame(d);
        // The custom type needs both keywords.
        script.answer(Ui::Answer::Ok);
        auto *item = child<QLineEdit>(d, ControlName(QStringLiteral("Txt"), 0));
        auto *qty = child<QLineEdit>(d, ControlName(QStringLiteral("Txt"), 1));
        item->setText(QStringLiteral(" 货 "));
        // Refused while the second keyword is empty; the window stays open for the next attempt.
        confirmType(d, 4);
        // takeTexts() also empties the list, so the check after the window closes sees later
        // messages only.
        QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("如果选择自定义账本类型，请输入关键词！")});
        qty->setText(QStringLiteral("件数"));
        confirmType(d, 4);
    });
    OpenTypeSettings();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(frame, 2);
    QCOMPARE(main.calls, QStringList{QStringLiteral("keywordsChanged(货,件数)")});
    const auto rows = TestDb::Rows(QStringLiteral("SELECT ZbNm, Item, SL FROM ZbLst"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0), (QStringList{QStringLiteral("账"), QStringLiteral("货"), QStringLiteral("件数")}));

    // Same keywords again: nothing to rebuild.
    main.calls.clear();
    // Confirms without touching a control; keywordsChanged must not be reported when nothing
    // differs.
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) { click(d, QStringLiteral("Cmd"), 0); });
    OpenTypeSettings();
    QVERIFY(main.calls.isEmpty());
}

// "本地名 " loses its blank and equals App().LedgerName, so the server keeps 服务器名; "新#名" is cleaned
// to 新名 and written.
void TestRegistration::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QStringList>("calls");
    // The server's name differs on purpose: an unchanged name runs no statement.
    QTest::newRow("same name") << QStringLiteral("本地名 ") << QStringLiteral("服务器名") << QStringList();
    QTest::newRow("new name") << QStringLiteral("新#名") << QStringLiteral("新名")
                              << QStringList{QStringLiteral("ledgerChanged(新名)")};
}

void TestRegistration::rename()
{
    QFETCH(QString, typed);
    TestDb::UseFreshSqlite();
    QVERIFY(
        TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, ?, ?)"),
                     {kLedger, QStringLiteral("服务器名"), QStringLiteral("物品"), QStringLiteral("存量")}));
    FakeMain &main = FakeMain::install();
    AppState &app = App();
    app.LedgerId = kLedger;
    app.LedgerName = QStringLiteral("本地名");
    app.Permissions = QStringLiteral("1000000000000000");
    Ui::Script script;
    bool closedAfterName = false;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        // Renaming opens on the name frame, filled with the local name and not the server's.
        QCOMPARE(visibleFrame(d), 1);
        QCOMPARE(child<QLineEdit>(d, QStringLiteral("TxtZbNm"))->text(), QStringLiteral("本地名"));
        confirmName(d, typed);
        // Recorded right after the name step: here it must close the window instead of going on to
        // the type.
        closedAfterName = !d.isVisible();
    });
    RenameLedger();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QVERIFY(closedAfterName);
    QTEST(main.calls, "calls");
    QTEST(TestDb::Rows(QStringLiteral("SELECT ZbNm FROM ZbLst")).value(0).value(0), "serverName");
}

// Only position 1 is denied, which must stop all three entry points. The empty modals list shows
// that each refused before opening its window.
void TestRegistration::refusedWithoutRight()
{
    TestDb::UseFreshSqlite();
    FakeMain::install();
    App().Permissions = QStringLiteral("0111111111111111");
    Ui::Script script;
    RenameLedger();
    OpenTypeSettings();
    OpenOperators();
    QCOMPARE(script.takeTexts(), QStringList(3, QStringLiteral("对不起，您无此权限！")));
    QVERIFY(script.modals.isEmpty());
}

void TestRegistration::dataLocation_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");  // the configured SQLite file, "" for the test's own
    QTest::newRow("embedded") << QStringLiteral("sqlite") << QString();
    QTest::newRow("embedded, relative path with markup")
        << QStringLiteral("sqlite") << QStringLiteral("data/<b>账</b>&amp;.sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql") << QString();
}

// On the embedded database the contact step names the file the ledgers go
// to, whole and as text, under the sentence about the server; a server
// backend shows the sentence alone.
void TestRegistration::dataLocation()
{
    QFETCH(QString, backend);
    QFETCH(QString, file);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    if (!file.isEmpty())
        App().Db.sqliteFile = file;
    const QString path = QFileInfo(App().Db.sqliteFile).absoluteFilePath();
    QVERIFY(QDir::isAbsolutePath(path));
    FakeMain::install();
    Ui::Script script;
    QString info, local;
    bool shown = false, plain = false, below = false;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        QLabel *sentence = child<QLabel>(d, ControlName(QStringLiteral("LabInfo"), 0));
        QLabel *label = child<QLabel>(d, QStringLiteral("LabLocal"));
        info = sentence->text();
        local = label->text();
        shown = label->isVisible();
        plain = label->textFormat() == Qt::PlainText;
        below = label->isHidden() || label->geometry().top() >= sentence->geometry().bottom();
        click(d, QStringLiteral("Cmd"), 2);
    });
    RunRegistration();
    QVERIFY(script.unexpected.isEmpty());
    QVERIFY2(info.contains(QStringLiteral("您的数据存放在云端服务器上，称为一个“账本”。")), qPrintable(info));
    const bool embedded = backend == QLatin1String("sqlite");
    QCOMPARE(shown, embedded);
    QVERIFY(plain);
    QVERIFY(below);
    if (embedded)
        QCOMPARE(local, QStringLiteral("试用版：数据保存在本机文件 ") + path + QStringLiteral(" 中。"));
    else
        QVERIFY(!local.contains(QStringLiteral("试用版")));
}

void TestRegistration::ledgerFromFile_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// A ledger exported from the trial file comes into the configured database
// from the registration window and is added to the list; a second time it is
// refused and nothing is added.
void TestRegistration::ledgerFromFile()
{
    QFETCH(QString, backend);
    TestDb::UseFreshSqlite();
    QVERIFY(
        TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, ?, ?)"),
                     {kLedger, QStringLiteral("试用账"), QStringLiteral("物品"), QStringLiteral("存量")}));
    QVERIFY(TestDb::Exec(
        QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '管理员', '', NULL)"), {kLedger}));
    QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2027-01-04 08:00"),
                             QStringLiteral("O01040000001"), QStringLiteral("螺丝"), 12,
                             QStringLiteral("期初")));
    const QString file = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("trial.qingbu"));
    QFile::remove(file);
    QVERIFY(ExportLedger(kLedger, file).ok);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");

    FakeMain &main = FakeMain::install();
    for (int round = 0; round < 2; ++round) {
        Ui::Script script;
        script.openFile(file);
        script.answer(Ui::Answer::Ok);
        Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
            child<QPushButton>(d, QStringLiteral("CmdImportLedger"))->click();
            // Refused: the window stays for another try.
            if (round == 1 && d.isVisible())
                d.reject();
        });
        RunRegistration();
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(script.openDialogs, QStringList{QStringLiteral("导入账本")});
        const QStringList texts = script.takeTexts();
        QCOMPARE(texts.size(), 1);
        if (round == 0) {
            QCOMPARE(texts.first(),
                     QStringLiteral("账本 13800138000 已导入，核对一致：在用 1 条，已删除或已更正 0 "
                                    "条，操作员 1 位，物品 1 种。"));
            QCOMPARE(main.calls, QStringList{QStringLiteral("ledgerAdded(13800138000,试用账)")});
        } else {
            QCOMPARE(texts.first(), QStringLiteral("该账本在目标数据库中已存在，未导入。"));
            QCOMPARE(main.calls.size(), 1);
        }
    }
    QCOMPARE(ledgerRows(kLedger), 1);
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT SL, BZ FROM Zhang WHERE ZBID = ?"), {kLedger}),
             (QList<QStringList>{{QStringLiteral("12"), QStringLiteral("期初")}}));
}

// Gives these tests a main() of their own, so they build as a separate program from the other test
// files.
QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
