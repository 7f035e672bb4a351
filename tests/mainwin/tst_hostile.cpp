// Hostile texts typed into every text box whose text reaches the server:
// quotes, LIKE wildcards, SQL fragments, box-drawing characters, characters
// outside the basic plane and texts of 10,000 characters. Each is stored
// exactly as the window's cleaning makes it, or refused with the window's own
// message, and never changes anything else in the database.

#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include "MainFixture.h"
#include "admin/AdminEntry.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/TextUtil.h"
#include "journal/MxLst.h"
#include "mainwin/QuickEntry.h"
#include "platform/Settings.h"
#include "grid/Grid.h"
#include "grid/GridList.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"

using namespace MainFixture;
using namespace TestControls;

namespace {

// Drives the real windows of the application with a fixed set of awkward texts and compares the
// tables, messages and control contents with values worked out beforehand. AddRows() crosses the
// texts with the backends, and each test then picks its backend, logs in through LoggedIn(),
// enters the text and reads the result back with direct queries. Drive() has to be called before
// the action that opens a modal window, because that action does not return until the window
// closes. Messages collect in the Ui::Script, so tests with several steps clear them in between.
// Counts() closes each test by showing that no table gained or lost rows beyond the expected ones.
const QString kLedger = QStringLiteral("13800000000");
const QString kOperator = QStringLiteral("张三");
const QString kTip = QStringLiteral("提示");
// Also the answer to a value the database refuses, such as a text too long for its PostgreSQL
// column, so it does not only mean a lost connection here.
const QString kFailed = QStringLiteral("连接服务器失败，请重试！");

// Length is counted in code points, not in QChars: 10,000 times "😀" gives a QString of size
// 20,000. The unit must not be empty, or the loop would never end.
QString Repeat(const QString &unit, int characters)
{
    QString s;
    while (s.toUcs4().size() < characters)
        s += unit;
    // Cutting the UCS-4 form cannot split a surrogate pair. The mixed unit has 15 characters, so
    // 667 copies make 10,005 and the last 5 are dropped here.
    const QList<uint> u = s.toUcs4().mid(0, characters);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(u.constData()), u.size());
}

// The name only labels the test row; the text is what goes into the boxes.
struct Hostile {
    const char *name;
    QString text;
};

// No text may be empty, because several tests look at text.at(0). Only "wildcards" starts with a
// digit, which decides whether a text can pass as a quantity.
QList<Hostile> Texts()
{
    return {
        {"quotes", QStringLiteral("O'Brien's \"quoted\" '' text")},
        {"only apostrophes", QStringLiteral("'''")},
        {"wildcards", QStringLiteral("100% a_b [x] [^y] %_")},
        {"drop table", QStringLiteral("'; DROP TABLE Zhang; --")},
        {"or true", QStringLiteral("x' OR '1'='1")},
        {"backslash", QStringLiteral("a\\'; DELETE FROM UsrLst WHERE 'a'='a' /* */ -- \\")},
        {"box drawing", QStringLiteral("│─┼ a │ b ─ c")},
        {"four-byte", QStringLiteral("𠀀😀 𠀀-😀")},
        {"commas hyphens bars", QStringLiteral("a , b - c | d  -  e")},
        {"line breaks", QStringLiteral("第一行\r\n第二'行\n│三")},
        {"10000 mixed", Repeat(QStringLiteral("甲'%_[,│─┼ - |😀;"), 10000)},
        {"10000 four-byte", Repeat(QStringLiteral("😀"), 10000)},
    };
}

// Rows: every hostile text on every backend.
void AddRows()
{
    // QFETCH finds the columns by exactly these names. A row's tag joins backend and text name, as
    // in "postgresql quotes", so a single case can be run by its tag.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    for (const QString &b : TestDb::Backends())
        for (const Hostile &h : Texts())
            QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(h.name))) << b << h.text;
}

// Whether the backend's column takes the value: the PostgreSQL schema limits
// some columns to a number of characters; SQLite limits none.
bool Fits(const QString &backend, const QString &value, int pgCharacters)
{
    // Code points are compared because PostgreSQL counts characters: 60 times "😀" has size() 120
    // but still fits a column of 100.
    return backend != QLatin1String("postgresql") || value.toUcs4().size() <= pgCharacters;
}

// COUNT(*) gives a row even for an empty table, so no row at all means the query failed, as it
// would after a DROP TABLE. The word "missing" then fails the comparison in Counts().
QString Count(const char *table)
{
    const auto rows = TestDb::Rows(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    return rows.isEmpty() ? QStringLiteral("missing") : rows.at(0).value(0);
}

// The three tables exist and hold exactly these numbers of rows.
QString Counts()
{
    // The order is ledgers, operators, entries: "1/1/0" is the state right after LoggedIn().
    return Count("ZbLst") + QLatin1Char('/') + Count("UsrLst") + QLatin1Char('/') + Count("Zhang");
}

// Puts each message into the form that Msg() builds, so one comparison covers the number, order,
// wording and titles of the messages. An empty list means that no message appeared.
QStringList Shown(const Ui::Script &s)
{
    QStringList out;
    for (const Ui::Message &m : s.messages)
        out << m.text + QStringLiteral(" [") + m.title + QLatin1Char(']');
    return out;
}

// Must keep the same layout as Shown(). Without a title the result ends in " []", so a message
// that unexpectedly has a title does not match.
QString Msg(const QString &text, const QString &title = QString())
{
    return text + QStringLiteral(" [") + title + QLatin1Char(']');
}

// The ledger with operator 张三 (no password, every right), logged in on the
// bookkeeping screen of the real main window.
Kuang &LoggedIn()
{
    AddLedgerRow(kLedger, QStringLiteral("仓库"));
    AddOperator(kLedger, kOperator, QString());
    SetList({kLedger + QStringLiteral("#仓库"), QString()});
    Kuang &w = ShowMain();
    // The same button is pressed twice, once for each screen before bookkeeping. The screen mode
    // is then 2; from mode 1, as after a password change, one press is enough.
    Button(w, "Cmd")->click();
    Button(w, "Cmd")->click();
    return w;
}

// Drives the next modal window and closes it when the driver left it open.
void Drive(Ui::Script &script, const QString &name, const std::function<void(QDialog &)> &driver)
{
    // The driver is captured by value because the std::function passed in is usually a temporary
    // that is gone before the window opens. What the driver itself captures by reference must live
    // until then; the tests' local variables do, as the opening call runs inside the test.
    script.modal(name, [driver](QDialog &d) {
        // The driver's last click may close or even destroy the dialog. The QPointer turns null in
        // that case, so the check afterwards does not touch a dead object.
        QPointer<QDialog> guard(&d);
        driver(d);
        if (guard && guard->isVisible())
            guard->reject();
    });
}

// Writes to the table without going through a window, so nothing is cleaned on the way. Callers
// pass the text in the form in which it should be stored.
bool AddEntry(const QString &id, const QString &item, double sl, const QString &bz)
{
    return TestDb::AddEntry(kLedger, kOperator, ServerNow() + QStringLiteral(" 00:00"), id, item, sl, bz);
}

// Lines of the journal without an id are left out; the rest keep the order of the list.
QStringList ListedIds(const MxLst &w)
{
    QStringList out;
    for (const QString &id : w.list()->ids())
        if (!id.isEmpty())
            out << id;
    return out;
}

// What a text box of at most `max` characters keeps of a pasted text: never
// half of a character outside the basic plane.
QString BoxKeeps(const QString &text, int max)
{
    // The limit is in UTF-16 units, as in QLineEdit. For a row of "😀" and a limit of 25, the unit
    // at index 24 is the first half of a pair, so 24 units or 12 characters remain.
    if (text.size() <= max)
        return text;
    return text.left(text.at(max - 1).isHighSurrogate() ? max - 1 : max);
}

}  // namespace

// Qt Test fills the rows of each test from the slot of the same name with "_data", and runs init()
// and cleanup() around every row. That is why the tests can expect absolute row counts.
class TestHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        // Settings saved on disk by one row must not reach the next, which expects to start with
        // just the ledger list that LoggedIn() writes.
        QDir(SettingsFolder()).removeRecursively();
    }
    void cleanup() { TestEnv::ResetState(); }

    // The item box and the quantity box of the bookkeeping screen.
    void quickEntry_data() { AddRows(); }
    void quickEntry()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        Kuang &w = LoggedIn();
        QCOMPARE(w.screenMode(), 2);
        QComboBox *cmb = Combo(w, "Cmb");
        QLineEdit *txt = Edit(w, "Txt");
        cmb->setEditText(text);
        txt->setText(QStringLiteral("5 ") + text);
        // The box puts a plus before an unsigned number and keeps the rest whole, even for the
        // longest text, so the expectations below can start from the full text.
        QCOMPARE(txt->text(), QStringLiteral("+5 ") + text);
        QTest::keyClick(txt, Qt::Key_Return);

        // The expected values come from the application's own cleaning functions. The test
        // therefore checks the way from box to table, not the cleaning itself, and follows when
        // the cleaning rules change.
        const QString item = QuickEntry::CollapseHyphens(CleanTxt(text));
        const QString qty = CleanTxt(QStringLiteral("+5 ") + text);
        // mid(2) drops the "+5", and what follows is the remark. Bars are removed from the remark
        // but not from the item.
        const QString remark = QuickEntry::CollapseHyphens(CleanTxt(qty.mid(2)).remove(QLatin1Char('|')));
        const auto rows = TestDb::Rows(QStringLiteral("SELECT ZBID, USR, ITEM, SL, BZ FROM Zhang"));
        if (item.isEmpty()) {
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("请输入或选择物品！"), kTip)});
            QVERIFY(rows.isEmpty());
        } else if (!Fits(backend, item, 100) || !Fits(backend, remark, 1000)) {
            // Too long for the column: refused, the cleaned texts stay.
            QCOMPARE(Shown(s), QStringList{Msg(kFailed, kTip)});
            QVERIFY(rows.isEmpty());
            // A refused entry must not cost the user the input, so both boxes still hold it, in
            // cleaned form.
            QCOMPARE(cmb->currentText(), item);
            QCOMPARE(txt->text(), qty);
        } else {
            QCOMPARE(Shown(s), QStringList());
            QCOMPARE(rows, (QList<QStringList>{{kLedger, kOperator, item, QStringLiteral("5"), remark}}));
            QCOMPARE(Label(w, "Lab5")->text(), QStringLiteral("+5  已保存！"));
            QCOMPARE(txt->text(), QString());
            // The new item has to be on offer at once, without loading the ledger again.
            QVERIFY(w.itemNames().contains(item));
        }
        QCOMPARE(Counts(), QStringLiteral("1/1/%1").arg(rows.size()));
        // As the quantity itself, a text that does not start with a number is
        // refused and stores nothing.
        if (!text.at(0).isDigit()) {
            // Messages from the first entry would otherwise be counted with the one expected here.
            // The item is now a harmless one, so only the quantity can cause the refusal.
            s.messages.clear();
            cmb->setEditText(QStringLiteral("物品A"));
            txt->setText(text);
            QTest::keyClick(txt, Qt::Key_Return);
            QCOMPARE(s.messages.size(), 1);
            // Only the first character is compared, since the request may be worded differently
            // from text to text.
            QVERIFY2(s.messages.at(0).text.startsWith(QStringLiteral("请")),
                     qPrintable(s.messages.at(0).text));
            QCOMPARE(Counts(), QStringLiteral("1/1/%1").arg(rows.size()));
        }
        QVERIFY(s.unexpected.isEmpty());
    }

    // The journal's item and remark filters.
    void journalFilters_data() { AddRows(); }
    void journalFilters()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        LoggedIn();
        // The entry holds exactly what the filters look for; another one does not.
        const QString t = CleanTxt(text);
        // One text serves as item and as remark, and the columns differ in width: 300 characters
        // would fit the remark but not the item on PostgreSQL. Each filter therefore has its own
        // flag.
        const bool itemFits = Fits(backend, t, 100), remarkFits = Fits(backend, t, 1000);
        const QString hostile = QStringLiteral("T0000000001"), plain = QStringLiteral("T0000000002");
        QVERIFY(AddEntry(hostile, itemFits ? t : QStringLiteral("长物品"), 5,
                         remarkFits ? t : QStringLiteral("长备注")));
        QVERIFY(AddEntry(plain, QStringLiteral("物品X"), 1, QStringLiteral("普通")));
        // In a LIKE pattern "%" and "_" may match other entries as well, so an exact result is
        // expected only without them. The entry itself must be found either way, as a text always
        // matches itself under these two wildcards.
        const bool wildcards = t.contains(QLatin1Char('%')) || t.contains(QLatin1Char('_'));

        MxLst &j = form<MxLst>();
        j.ensureLoaded();
        QComboBox *gx = Find<QComboBox>(j, QStringLiteral("CmbGX1"));
        QLineEdit *bz = Find<QLineEdit>(j, QStringLiteral("TxtBZ"));
        const QString none = Msg(QStringLiteral("没有符合条件的数据！"));

        // item equal to the text
        j.itemCombo()->setEditText(text);
        gx->setCurrentIndex(0);
        j.QueryAll();
        if (t.isEmpty())
            QCOMPARE(ListedIds(j), (QStringList{hostile, plain}));  // no item condition
        else if (itemFits)
            QCOMPARE(ListedIds(j), QStringList{hostile});
        else
            QCOMPARE(Shown(s), QStringList{none});
        // An item condition leaves the balance mode on. A remark condition switches it off, which
        // is checked after the last query.
        QVERIFY(j.balanceMode());
        s.messages.clear();

        // item containing the text
        gx->setCurrentIndex(1);
        j.QueryAll();
        if (itemFits) {
            QVERIFY2(ListedIds(j).contains(hostile), qPrintable(ListedIds(j).join(QLatin1Char(','))));
            if (!wildcards && !t.isEmpty() && ListedIds(j).contains(hostile))
                QCOMPARE(ListedIds(j), QStringList{hostile});
        } else {
            QCOMPARE(Shown(s), QStringList{none});
        }
        s.messages.clear();

        // remark containing the text
        j.itemCombo()->setCurrentIndex(0);
        // With the item box back on its first entry, the remark is the only condition that holds
        // the text.
        bz->setText(text);
        j.QueryAll();
        if (remarkFits) {
            QVERIFY2(ListedIds(j).contains(hostile), qPrintable(ListedIds(j).join(QLatin1Char(','))));
            if (!wildcards && !t.isEmpty() && ListedIds(j).contains(hostile))
                QCOMPARE(ListedIds(j), QStringList{hostile});
        } else {
            QCOMPARE(Shown(s), QStringList{none});
        }
        QCOMPARE(j.balanceMode(), t.isEmpty());
        QCOMPARE(Counts(), QStringLiteral("1/1/2"));
        QVERIFY(s.unexpected.isEmpty());
    }

    // The entry editor's item and remark boxes (a backfill from the journal).
    void editor_data() { AddRows(); }
    void editor()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        LoggedIn();
        MxLst &j = form<MxLst>();
        j.ensureLoaded();
        // Registered before the click that opens the editor, because that click returns only once
        // the editor is closed.
        Drive(s, QStringLiteral("MxEd"), [&](QDialog &d) {
            Find<QComboBox>(d, QStringLiteral("CmbItm"))->setEditText(text);
            Find<QLineEdit>(d, QStringLiteral("TxtSL"))->setText(QStringLiteral("5"));
            Find<QLineEdit>(d, QStringLiteral("TxtBZ"))->setText(text);
            Cmd(d, 0)->click();
        });
        Cmd(j, 3)->click();
        QCOMPARE(s.modals, QStringList{QStringLiteral("MxEd")});

        const QString item = QuickEntry::CollapseHyphens(CleanTxt(text));
        // Unlike quick entry, the editor does not strip bars from the remark. Item and remark are
        // thus equal here, and the item's limit of 100 is the one that decides.
        const QString remark = QuickEntry::CollapseHyphens(CleanTxt(text));
        const auto rows = TestDb::Rows(QStringLiteral("SELECT ZBID, USR, ITEM, SL, BZ FROM Zhang"));
        if (item.isEmpty()) {
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("请输入或选择物品！"), kTip)});
            QVERIFY(rows.isEmpty());
        } else if (!Fits(backend, item, 100) || !Fits(backend, remark, 1000)) {
            QCOMPARE(Shown(s), QStringList{Msg(kFailed, kTip)});
            QVERIFY(rows.isEmpty());
        } else {
            QCOMPARE(rows, (QList<QStringList>{{kLedger, kOperator, item, QStringLiteral("5"), remark}}));
            // The journal lists the item handed back.
            QCOMPARE(ListedIds(j).size(), 1);
        }
        QCOMPARE(Counts(), QStringLiteral("1/1/%1").arg(rows.size()));
        QVERIFY(s.unexpected.isEmpty());
    }

    // The item chooser of the summary and of the balance list.
    void reports_data() { AddRows(); }
    void reports()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        LoggedIn();
        // The item as the windows store it, when the column takes it.
        const QString stored = QuickEntry::CollapseHyphens(CleanTxt(text));
        // The reports need an item with entries in any case, so a text that cleans away to nothing
        // or is too long is replaced by a plain name. The searches for the text are then expected
        // to miss it.
        const QString item =
            stored.isEmpty() || !Fits(backend, stored, 100) ? QStringLiteral("长物品") : stored;
        // The quantities 5 and 1 differ so that the lines of the two items cannot be confused.
        QVERIFY(AddEntry(QStringLiteral("T0000000001"), item, 5, QString()));
        QVERIFY(AddEntry(QStringLiteral("T0000000002"), QStringLiteral("物品X"), 1, QString()));

        // Summary, "等于": the chooser entry equal to the cleaned text, without
        // regard to letter case.
        HzLst &h = form<HzLst>();
        h.ensureLoaded();
        Find<QComboBox>(h, QStringLiteral("CmbItm"))->setEditText(text);
        Find<QComboBox>(h, QStringLiteral("CmbGX1"))->setCurrentIndex(0);
        h.RunSummary();
        // The chooser cleans the text but does not collapse hyphens, while the stored item has
        // both done. A text that collapsing changes is therefore not found, and the message quotes
        // it as typed.
        const QString t = CleanTxt(text);
        const QStringList summary = Find<GridList>(h, QStringLiteral("Lst"))->lines();
        if (t.isEmpty())
            QVERIFY(summary.contains(SummaryDataLine(QStringLiteral("物品X"), 0, 1, 0, 1)));
        else if (t.toUpper() == item.toUpper())
            QVERIFY(summary.contains(SummaryDataLine(item, 0, 5, 0, 5)));
        else
            QCOMPARE(Shown(s),
                     QStringList{Msg(QStringLiteral("账本中不存在“") + text + QStringLiteral("”这个物品"))});
        // The other item may appear only when the text cleans to nothing, since the summary then
        // has no item condition.
        QVERIFY(!summary.contains(SummaryDataLine(QStringLiteral("物品X"), 0, 1, 0, 1)) || t.isEmpty());
        s.messages.clear();

        // Balance list, "等于": the item equal to the text without its outer
        // blanks, not cleaned.
        KcLst &k = form<KcLst>();
        k.ensureLoaded();
        Find<QComboBox>(k, QStringLiteral("Cmb"))->setEditText(text);
        Find<QComboBox>(k, QStringLiteral("CmbGX1"))->setCurrentIndex(0);
        // A quantity filter that is no number counts as 0.
        Find<QLineEdit>(k, QStringLiteral("Txt"))->setText(text.at(0).isDigit() ? QString() : text);
        k.RunBalanceList();
        if (!text.at(0).isDigit())
            QCOMPARE(Find<QLineEdit>(k, QStringLiteral("Txt"))->text(), QStringLiteral("0"));
        else
            QVERIFY(Find<QLineEdit>(k, QStringLiteral("Txt"))->text().isEmpty());
        const QStringList balance = Find<GridList>(k, QStringLiteral("Lst"))->lines();
        // Only trimmed, so a text that cleaning alters does not match its own stored item here,
        // although the summary may find it.
        const QString c = text.trimmed();
        if (c == item)
            QVERIFY(balance.contains(BalanceDataLine(item, 5)));
        else
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("没有符合条件的数据！"))});
        QVERIFY(!balance.contains(BalanceDataLine(QStringLiteral("物品X"), 1)));
        s.messages.clear();

        // Balance list, "字符包含": the text inside a LIKE pattern.
        Find<QComboBox>(k, QStringLiteral("CmbGX1"))->setCurrentIndex(1);
        // Empties the quantity filter left by the previous query, so that the item pattern alone
        // decides.
        Find<QLineEdit>(k, QStringLiteral("Txt"))->setText(QString());
        k.RunBalanceList();
        // Only the presence of the item is checked, because wildcards in the text may bring in
        // other items too.
        if (c == item)
            QVERIFY(Find<GridList>(k, QStringLiteral("Lst"))->lines().contains(BalanceDataLine(item, 5)));
        QCOMPARE(Counts(), QStringLiteral("1/1/2"));
        QVERIFY(s.unexpected.isEmpty());
    }

    // Registration: the contact (kind QQ, no check of its own) and the name.
    void registration_data() { AddRows(); }
    void registration()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        LoggedIn();
        QString nameInfo;
        // Follows the registration page by page. A message means the page refused its input, so
        // the driver returns early and Drive() closes the window.
        Drive(s, QStringLiteral("ZbTyp"), [&](QDialog &d) {
            Find<QComboBox>(d, QStringLiteral("CmbLX"))->setCurrentIndex(1);
            Find<QLineEdit>(d, QStringLiteral("TxtZbID"))->setText(text);
            Cmd(d, 3)->click();
            if (!s.messages.isEmpty())
                return;
            // Read while the window is open, because the refusal of an empty name repeats this
            // label's text.
            nameInfo = Find<QLabel>(d, ControlName(QStringLiteral("LabInfo"), 1))->text();
            Find<QLineEdit>(d, QStringLiteral("TxtZbNm"))->setText(text);
            Cmd(d, 5)->click();
            if (!s.messages.isEmpty())
                return;
            Find<QRadioButton>(d, ControlName(QStringLiteral("Opt"), 1))->setChecked(true);
            Cmd(d, 0)->click();
        });
        RunRegistration();
        // The box cuts first and the cleaning follows, so removed characters are not made up for
        // from the rest of the text. "#" goes because it separates id and name in the user's
        // ledger list.
        const QString contact = CleanTxt(BoxKeeps(text, 25)).remove(QLatin1Char('#'));
        const QString name = CleanTxt(BoxKeeps(text, 11)).remove(QLatin1Char('#'));
        const auto ledgers = TestDb::Rows(
            QStringLiteral("SELECT ZBid, ZbNm FROM ZbLst WHERE ZBid <> ? ORDER BY ZBid"), {kLedger});
        // size() counts UTF-16 units, so three characters outside the basic plane count as six and
        // are enough.
        if (contact.size() < 5) {
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("请完整输入您的QQ号（或其他联系方式）！"))});
            QVERIFY(ledgers.isEmpty());
            QCOMPARE(Counts(), QStringLiteral("1/1/0"));
        } else if (name.isEmpty()) {
            // The label breaks its lines with LF, the message box with CR.
            QCOMPARE(Shown(s), QStringList{Msg(nameInfo.replace(QChar(10), QChar(13)))});
            QVERIFY(ledgers.isEmpty());
        } else {
            QCOMPARE(Shown(s), QStringList());
            QCOMPARE(ledgers, (QList<QStringList>{{contact, name}}));
            QCOMPARE(TestDb::Rows(QStringLiteral("SELECT Usr FROM UsrLst WHERE ZBID = ?"), {contact}),
                     QList<QStringList>{{QStringLiteral("管理员")}});
            QCOMPARE(App().DialogReply, QStringLiteral("OK"));
            // A registration adds one ledger and its first operator, and leaves the existing ones
            // alone.
            QCOMPARE(Counts(), QStringLiteral("2/2/0"));
        }
        QVERIFY(s.unexpected.isEmpty());
    }

    // A new operator's name in the operator window.
    void operatorName_data() { AddRows(); }
    void operatorName()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        LoggedIn();
        Drive(s, QStringLiteral("UsrGL"), [&](QDialog &d) {
            Cmd(d, 3)->click();
            Find<QLineEdit>(d, QStringLiteral("Txt"))->setText(text);
            Cmd(d, 0)->click();
        });
        OpenOperators();
        // Names are cleaned without collapsing hyphens, unlike items and remarks.
        const QString name = CleanTxt(text);
        const auto added = TestDb::Rows(
            QStringLiteral("SELECT ZBID, Usr, QX FROM UsrLst WHERE Usr <> ? ORDER BY Usr"), {kOperator});
        if (name.isEmpty()) {
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("请输入新增的操作员姓名！"))});
            QVERIFY(added.isEmpty());
        } else if (!Fits(backend, name, 50)) {
            QCOMPARE(Shown(s), QStringList{Msg(kFailed)});
            QVERIFY(added.isEmpty());
        } else {
            QCOMPARE(Shown(s), QStringList{Msg(QStringLiteral("保存成功！"))});
            QCOMPARE(added.size(), 1);
            QCOMPARE(added.at(0).mid(0, 2), (QStringList{kLedger, name}));
            // Checks only that a new operator gets a rights value of 16 characters, not which
            // rights it grants.
            QCOMPARE(added.at(0).at(2).size(), 16);
        }
        QCOMPARE(Counts(), QStringLiteral("1/%1/0").arg(1 + added.size()));
        QVERIFY(s.unexpected.isEmpty());
    }

    // The password window: the password is taken as typed, and the operator
    // logs in with it afterwards.
    void password_data() { AddRows(); }
    void password()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        Kuang &w = LoggedIn();
        Drive(s, QStringLiteral("UsrPwd"), [&](QDialog &d) {
            Find<QLineEdit>(d, ControlName(QStringLiteral("Txt"), 1))->setText(text);
            Find<QLineEdit>(d, ControlName(QStringLiteral("Txt"), 2))->setText(text);
            Cmd(d, 0)->click();
        });
        OpenPasswordChange();
        // There is no case for texts that are too long: even 10,000 characters must be accepted as
        // a password on each backend.
        QCOMPARE(Shown(s), QStringList());
        const auto pwd = TestDb::Rows(QStringLiteral("SELECT PWD FROM UsrLst WHERE ZBID = ? AND Usr = ?"),
                                      {kLedger, kOperator});
        QCOMPARE(pwd.size(), 1);
        QVERIFY(VerifyPassword(pwd.at(0).at(0), text));
        // The cleaned text must not pass as the password, unless cleaning changes nothing. This
        // would reveal a window that cleans the password before storing it.
        QVERIFY(!VerifyPassword(pwd.at(0).at(0), CleanTxt(text)) || CleanTxt(text) == text);
        // Changing the password leads back to the login screen, so the login below really uses the
        // new one.
        QCOMPARE(w.screenMode(), 1);
        LoginTo(w, kOperator, text);
        QCOMPARE(w.screenMode(), 2);
        QCOMPARE(Counts(), QStringLiteral("1/1/0"));
        QVERIFY(s.unexpected.isEmpty());
    }

    // The announcement board: at most 255 characters, "│" made "|" from 8
    // characters on, stored behind the colour and "│".
    void announcement_data() { AddRows(); }
    void announcement()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QVERIFY(TestDb::UseBackend(backend));
        Ui::Script s;
        Kuang &w = LoggedIn();
        QString kept;
        Drive(s, QStringLiteral("GongGao"), [&](QDialog &d) {
            auto *box = Find<QPlainTextEdit>(d, QStringLiteral("Txt"));
            box->setPlainText(text);
            // Taken before the save button is pressed, as the box may be gone once the window
            // closes.
            kept = box->toPlainText();
            Cmd(d, 0)->click();
        });
        OpenAnnouncementBoard();
        QCOMPARE(Shown(s), QStringList());
        QString body = BoxKeeps(text, 255);
        if (body.size() >= 8)
            body.replace(QChar(0x2502), QLatin1Char('|'));
        // The box holds lines; they are stored with CR LF between them.
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
        // "第一行\r\n第二'行\n│三" has 12 characters, so its "│" becomes "|", and the box holds it with
        // plain LF line ends. "'''" is below 8 and would keep a "│".
        QCOMPARE(kept, body);
        // Replacing in a copy leaves the body as it is. The example above is stored with CR LF at
        // both of its line breaks.
        const QString value =
            QStringLiteral("-2147483640│") + QString(body).replace(QChar(10), QStringLiteral("\r\n"));
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT GongGao FROM ZbLst WHERE ZBid = ?"), {kLedger}),
                 QList<QStringList>{{value}});
        // The main window must already hold the new value, without another login.
        QCOMPARE(w.announcementValue(), value);
        QCOMPARE(Counts(), QStringLiteral("1/1/0"));
        QVERIFY(s.unexpected.isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
