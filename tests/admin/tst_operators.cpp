/*
 * Drives the UsrGL operator window through its own controls and checks what it shows, what it
 * writes to UsrLst and what it reports to the main window. A test seeds rows for kLedger, hands
 * Drive a callback that works the window, then calls OpenOperators, during which the callback
 * runs. Answers to message boxes must be queued before the click that raises them. The callbacks
 * collect into locals captured by reference, and the checks mostly follow once the window has
 * closed.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "FakeMain.h"
#include "admin/AdminEntry.h"
#include "admin/UsrGL.h"
#include "core/AppState.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
// The ZBID of the rows the tests insert; init() puts the same value in App().LedgerId so that the
// window looks for them.
const QString kLedger = QStringLiteral("13800138000");
const QString kAdmin = QStringLiteral("管理员");

// Positions count from 1 like the characters of QX, control indexes from 0, so position 16 is the
// control with index 15. The result is null for position 15, which must not be dereferenced.
QCheckBox *box(QDialog &d, int position)
{
    return d.findChild<QCheckBox *>(ControlName(QStringLiteral("Chk"), position - 1));
}
// The buttons change meaning with the window's mode: 0 deletes while browsing and saves while
// editing or adding, 1 closes or cancels, 2 starts an edit, 3 an add.
QPushButton *cmd(QDialog &d, int i)
{
    return d.findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), i));
}
QListWidget *list(QDialog &d)
{
    return d.findChild<QListWidget *>(QStringLiteral("Lst"));
}
QLineEdit *nameBox(QDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("Txt"));
}
// The boxes by position, "-" for position 15, which has none.
QString boxes(QDialog &d)
{
    QString s;
    // The test for 15 has to come before box() is dereferenced, because no control exists there.
    for (int k = 1; k <= 16; ++k)
        s += k == 15 ? QLatin1Char('-') : (box(d, k)->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
    return s;
}
QString storedFlags(const QString &name)
{
    // NULL is turned into the word 'null' because a null and an empty column would compare equal
    // as QString. A missing row gives an empty string through the two value(0) calls.
    return TestDb::Rows(QStringLiteral("SELECT CASE WHEN QX IS NULL THEN 'null' ELSE QX END FROM UsrLst "
                                       "WHERE ZBID = ? AND Usr = ?"),
                        {kLedger, name})
        .value(0)
        .value(0);
}
void addOperatorRow(const QString &name, const QVariant &flags)
{
    // QVERIFY leaves only this helper when it fails; the calling test is marked as failed but runs
    // on.
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                         {kLedger, name, QString(), flags}));
}
}  // namespace

// QtTest calls init() before every data row, so no test builds on rows or state left by another. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestOperators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init();

    void loadFlags_data();
    void loadFlags();
    void rulesByHand();
    void editSelf_data();
    void editSelf();
    void addAndDelete_data();
    void addAndDelete();
    void position15CarriedOver_data();
    void position15CarriedOver();
    void readFailure();

private:
    FakeMain *main_ = nullptr;
};

// The window fills its list from main_->operators, not from UsrLst, so the names here must match
// the rows a test inserts. The logged-in operator comes first and therefore stands in list row 1,
// below the heading.
void TestOperators::init()
{
    TestEnv::ResetState();
    main_ = &FakeMain::install();
    main_->operators = {kAdmin, QStringLiteral("张三")};
    AppState &app = App();
    app.LedgerId = kLedger;
    app.LedgerName = QStringLiteral("仓库账");
    app.OperatorName = kAdmin;
    app.Permissions = QStringLiteral("1111111111111111");
}

// Missing flags count as granted: "0001" denies positions 1 to 3, and 5 to 16 show as ticked. A
// NULL grants everything, while sixteen zeros deny everything.
void TestOperators::loadFlags_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(", null")))
            << b << QVariant() << QStringLiteral("11111111111111-1");
        QTest::newRow(qPrintable(b + QStringLiteral(", 0001")))
            << b << QVariant(QStringLiteral("0001")) << QStringLiteral("00011111111111-1");
        // The rules that clearing 6 and 7 runs are overruled by the later flags.
        QTest::newRow(qPrintable(b + QStringLiteral(", 6 and 7 denied")))
            << b << QVariant(QStringLiteral("1111100111111111")) << QStringLiteral("11111001111111-1");
        QTest::newRow(qPrintable(b + QStringLiteral(", nothing")))
            << b << QVariant(QStringLiteral("0000000000000000")) << QStringLiteral("00000000000000-0");
    }
}

void TestOperators::loadFlags()
{
    QFETCH(QString, backend);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    addOperatorRow(kAdmin, QVariant());
    // An invalid QVariant in the data row stands for NULL and is replaced by a null of string type
    // before it is bound.
    addOperatorRow(QStringLiteral("张三"),
                   stored.isValid() ? stored : QVariant(QMetaType(QMetaType::QString)));
    Ui::Script script;
    QStringList rows;
    QString selfBoxes, otherBoxes, cached;
    int afterHeading = -1;
    QString auditCaption;
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral(" 操作员管理"));
        auditCaption = box(d, 9)->text();
        for (int i = 0; i < list(d)->count(); ++i)
            rows << list(d)->item(i)->text();
        // Read before anything is selected: the window opens on row 1, the logged-in operator.
        selfBoxes = boxes(d);
        list(d)->setCurrentRow(2);
        otherBoxes = boxes(d);
        // The cache is looked up by list row. Its entry must have sixteen characters even when the
        // column holds "0001" or NULL, so code indexing it by position finds a character for each.
        cached = static_cast<UsrGL &>(d).flagCache().value(2);
        // Row 0 is the heading and belongs to no operator; selecting it has to move the selection
        // on to row 1.
        list(d)->setCurrentRow(0);
        afterHeading = list(d)->currentRow();
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(rows, (QStringList{QStringLiteral("    操作员列表"), kAdmin, QStringLiteral("张三")}));
    QCOMPARE(selfBoxes, QStringLiteral("11111111111111-1"));
    QCOMPARE(otherBoxes, shown);
    QCOMPARE(cached.size(), 16);
    QCOMPARE(afterHeading, 1);
    QCOMPARE(auditCaption, QStringLiteral("帐目审核"));
}

// Follows the boxes that fall when another is unticked. Unticking 6 also clears 9 to 13, and
// ticking it again does not bring them back. Box 8 stays when 6 alone is off, and also when 5 and
// 7 are off, but falls once 6 goes too. Boxes 2 and 3 take nothing with them.
void TestOperators::rulesByHand()
{
    // No operator row is inserted, yet no message is expected: opening the window on oneself must
    // not report a failed read.
    TestDb::UseFreshSqlite();
    Ui::Script script;
    QStringList seen;
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        box(d, 6)->click();
        seen << boxes(d);
        box(d, 6)->click();  // ticking changes nothing else
        seen << boxes(d);
        box(d, 2)->click();
        box(d, 3)->click();
        seen << boxes(d);
        box(d, 5)->click();
        box(d, 7)->click();
        seen << boxes(d);
        box(d, 6)->click();
        seen << boxes(d);
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(seen, (QStringList{QStringLiteral("11111011000001-1"), QStringLiteral("11111111000001-1"),
                                QStringLiteral("10011111000001-1"), QStringLiteral("10010101000001-1"),
                                QStringLiteral("10010000000001-1")}));
}

void TestOperators::editSelf_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// Editing oneself locks box 1, so operators cannot take that right from themselves. Saving must
// update App().Permissions along with the row, since the session's rights are checked there.
void TestOperators::editSelf()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    addOperatorRow(kAdmin, QVariant(QMetaType(QMetaType::QString)));
    Ui::Script script;
    bool highestEnabled = true, listEnabled = true, addVisible = true;
    QString saveCaption, cancelCaption;
    bool highestBack = false;
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        cmd(d, 2)->click();  // 修 改
        // These states hold only between the edit click and the save, so they are copied here and
        // checked later.
        highestEnabled = box(d, 1)->isEnabled();
        listEnabled = list(d)->isEnabled();
        addVisible = !cmd(d, 3)->isHidden();
        saveCaption = cmd(d, 0)->text();
        cancelCaption = cmd(d, 1)->text();
        // Unticks 16. Position 15 keeps the grant that the NULL column implied, which gives
        // fourteen ones, then "1", then "0".
        box(d, 16)->click();
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();  // 保 存
        highestBack = box(d, 1)->isEnabled();
        // After the save, button 0 deletes again; the answer is for the refusal to delete oneself.
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();  // 删 除 of oneself
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(),
             (QStringList{QStringLiteral("保存成功！"), QStringLiteral("您不能删除您自已！")}));
    QVERIFY(!highestEnabled);
    QVERIFY(!listEnabled);
    QVERIFY(!addVisible);
    QCOMPARE(saveCaption, QStringLiteral("保 存"));
    QCOMPARE(cancelCaption, QStringLiteral("取 消"));
    QVERIFY(highestBack);
    QCOMPARE(storedFlags(kAdmin), QStringLiteral("1111111111111110"));
    QCOMPARE(App().Permissions, QStringLiteral("1111111111111110"));
    QVERIFY(main_->calls.isEmpty());
}

void TestOperators::addAndDelete_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

// Runs one window through a cancelled add, two refused names, a successful add and a deletion.
// After each refusal the window stays in add mode, so the next name can be typed without clicking
// button 3 again.
void TestOperators::addAndDelete()
{
    QFETCH(QString, backend);
    if (!TestDb::UseBackend(backend))
        QSKIP("backend not available");
    addOperatorRow(kAdmin, QVariant(QMetaType(QMetaType::QString)));
    addOperatorRow(QStringLiteral("张三"), QStringLiteral("1111111111111111"));
    Ui::Script script;
    QString boxesInAdd;
    QStringList rowsAfterAdd, rowsAfterDelete, rowsAfterCancel;
    int currentAfterDelete = -1;
    auto rowsOf = [](QDialog &d) {
        QStringList r;
        for (int i = 0; i < list(d)->count(); ++i)
            r << list(d)->item(i)->text();
        return r;
    };
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        // Cancelling an add leaves the list as it was.
        cmd(d, 3)->click();
        cmd(d, 1)->click();
        rowsAfterCancel = rowsOf(d);

        cmd(d, 3)->click();  // 增 加
        boxesInAdd = boxes(d);
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();  // empty name
        // The blanks are removed before the comparison, so this counts as the existing 张三.
        nameBox(d)->setText(QStringLiteral(" 张三 "));
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();  // duplicate after cleaning
        nameBox(d)->setText(QStringLiteral("赵六"));
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();
        rowsAfterAdd = rowsOf(d);

        // Row 2 is 张三, since the new name was appended at row 3. The one queued answer is for the
        // success message; no question precedes the deletion.
        list(d)->setCurrentRow(2);
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();  // 删 除 张三
        rowsAfterDelete = rowsOf(d);
        currentAfterDelete = list(d)->currentRow();
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(),
             (QStringList{QStringLiteral("请输入新增的操作员姓名！"),
                          QStringLiteral("账本中已经存在【张三】这个操作员，新增的操作员不能重名！"),
                          QStringLiteral("保存成功！"), QStringLiteral("删除成功！")}));
    QCOMPARE(rowsAfterCancel,
             (QStringList{QStringLiteral("    操作员列表"), kAdmin, QStringLiteral("张三")}));
    QCOMPARE(boxesInAdd, QStringLiteral("00000000000000-0"));
    QCOMPARE(rowsAfterAdd, (QStringList{QStringLiteral("    操作员列表"), kAdmin, QStringLiteral("张三"),
                                        QStringLiteral("赵六")}));
    QCOMPARE(rowsAfterDelete,
             (QStringList{QStringLiteral("    操作员列表"), kAdmin, QStringLiteral("赵六")}));
    // The selection falls back to the logged-in operator rather than to the row that moved up.
    QCOMPARE(currentAfterDelete, 1);
    const auto added = TestDb::Rows(QStringLiteral("SELECT PWD, QX FROM UsrLst WHERE ZBID = ? AND Usr = ?"),
                                    {kLedger, QStringLiteral("赵六")});
    // A new operator gets sixteen explicit zeros, position 15 included. NULL would grant every
    // right instead.
    QCOMPARE(added, (QList<QStringList>{{QString(), QStringLiteral("0000000000000000")}}));
    QCOMPARE(
        TestDb::Rows(QStringLiteral("SELECT Usr FROM UsrLst WHERE Usr = ?"), {QStringLiteral("张三")}).size(),
        0);
    // The main window hears of the successful add and delete only, not of the cancelled or refused
    // ones.
    QCOMPARE(main_->calls,
             (QStringList{QStringLiteral("operatorAdded(赵六)"), QStringLiteral("operatorRemoved(张三)")}));
    QCOMPARE(main_->operators, (QStringList{kAdmin, QStringLiteral("赵六")}));
}

// Position 15 has no box, so a save must take it from the stored flags. Anything other than '1' is
// written as '0': "11111111111111x1" becomes "1111111111111101".
void TestOperators::position15CarriedOver_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << QStringLiteral("1111111111111111");
    QTest::newRow("15 only") << QVariant(QStringLiteral("0000000000000010"))
                             << QStringLiteral("0000000000000010");
    QTest::newRow("all but 15") << QVariant(QStringLiteral("1111111111111101"))
                                << QStringLiteral("1111111111111101");
    QTest::newRow("15 not 1") << QVariant(QStringLiteral("11111111111111x1"))
                              << QStringLiteral("1111111111111101");
}

void TestOperators::position15CarriedOver()
{
    QFETCH(QVariant, stored);
    TestDb::UseFreshSqlite();
    addOperatorRow(kAdmin, QVariant(QMetaType(QMetaType::QString)));
    addOperatorRow(QStringLiteral("张三"), stored);
    Ui::Script script;
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        list(d)->setCurrentRow(2);
        // Edit and save with no box touched, so any difference in the written flags comes from the
        // window itself.
        cmd(d, 2)->click();
        script.answer(Ui::Answer::Ok);
        cmd(d, 0)->click();
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("保存成功！")});
    QTEST(storedFlags(QStringLiteral("张三")), "written");
}

// When the selected operator cannot be read, the window must return to row 1 and show that name,
// so that the fields never belong to a different operator than the selected row.
void TestOperators::readFailure()
{
    TestDb::UseFreshSqlite();
    addOperatorRow(kAdmin, QVariant(QMetaType(QMetaType::QString)));
    // 张三 is listed by the main window but no longer on the server.
    Ui::Script script;
    int current = -1;
    QString shownName;
    Drive(script, QStringLiteral("UsrGL"), [&](QDialog &d) {
        // Queued first because the message appears inside setCurrentRow().
        script.answer(Ui::Answer::Ok);
        list(d)->setCurrentRow(2);
        current = list(d)->currentRow();
        shownName = nameBox(d)->text();
        cmd(d, 1)->click();
    });
    OpenOperators();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，未重读取张三信息！") +
                                             QChar(13) + QChar(13) + QStringLiteral("请重试！")});
    QCOMPARE(current, 1);
    QCOMPARE(shownName, kAdmin);
}

// Supplies main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
