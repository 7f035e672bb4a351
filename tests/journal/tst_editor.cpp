/*
 * Drives the entry editor through backfills, corrections, deletions and network failures, and
 * checks the boxes, the messages and the Zhang rows left behind. A test that saves opens the
 * fixture ledger, picks a database, seeds two entries and lists them in the journal, in that
 * order. It then registers its steps with Ui::Script and clicks a journal button: 3 opens the
 * editor for a backfill, 4 for a correction. The steps run while that click is still in progress,
 * so they hand results out through captured locals, which are checked once the click returns.
 */
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "JournalFixture.h"
#include "core/CallGuard.h"
#include "core/Gateway.h"
#include "journal/JournalLogic.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "platform/Ui.h"
#include "support/RoundTrips.h"
#include "support/ServerAway.h"
#include "support/TestEnv.h"

using namespace JournalFixture;

namespace {

const QString kAdmin = QStringLiteral("管理员");
const QString kZhang = QStringLiteral("张三");
const QString kItemA = QStringLiteral("物品A");
const QString kA1 = QStringLiteral("K05010000001");  // 物品A +10 进货, 2023-05-01 00:00 by 张三
// The seven digits after K0503 are the seconds of the day times 100 plus a sequence number: (9 *
// 3600 + 5 * 60) * 100 + 0 = 3270000. The expected ids in the tests below are worked out the same
// way.
const QString kA2 = QStringLiteral("K05033270000");  // 物品A -3.5, 2023-05-03 09:05

// Must run after the database is chosen, since the rows go into whichever one is in use. A failed
// QVERIFY here returns from Seed only: the failure is recorded, but the calling test carries on.
void Seed()
{
    QVERIFY(AddEntry(kLedger, kZhang, QStringLiteral("2023-05-01 00:00"), kA1, kItemA, 10,
                     QStringLiteral("进货")));
    QVERIFY(AddEntry(kLedger, kZhang, QStringLiteral("2023-05-03 09:05"), kA2, kItemA, -3.5,
                     QStringLiteral("出库")));
}

// The journal loaded and listing the seed entries.
MxLst &ListingJournal()
{
    MxLst &w = form<MxLst>();
    w.setWindowTitle(QStringLiteral("物品流水账"));
    // The lines and their ids come from this query, so a test can look up an id and select its
    // line only after it.
    w.QueryAll();
    return w;
}

// Reads the five date and time boxes in index order: 0 year, 1 month, 2 day, 3 hour, 4 minute.
// Joined with blanks they give, for example, "2023 05 19 10 30".
QStringList Texts(QWidget &d, const QString &group)
{
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << Combo(d, group, i)->currentText();
    return out;
}

QLineEdit *Edit(QWidget &d, const char *name)
{
    return Find<QLineEdit>(d, QString::fromLatin1(name));
}

// Looks the row up by id alone, without the ledger, so an entry whose ZBID was overwritten by a
// mark is still found. Callers index the result by column: 0 is ZBID, 1 USR, 2 TM, 3 ITEM, 4 SL, 5
// BZ. Reading through value() turns an absent row into an empty string instead of an assertion.
QList<QStringList> Row(const QString &id)
{
    return TestDb::Rows(QStringLiteral("SELECT ZBID, USR, TM, ITEM, SL, BZ FROM Zhang WHERE ID = ?"), {id});
}

// Makes inserts fail: on SQLite through a trigger on the remark "坏", on
// PostgreSQL through an item longer than its column.
QString FailingItem(const QString &backend)
{
    // The trigger fires for this one item only, so the seed rows and a correction's update of the
    // old row are not refused by it. The caller has to type the returned text as the item, or the
    // insert goes through.
    if (backend == QLatin1String("sqlite")) {
        TestDb::Exec(
            QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON Zhang WHEN NEW.ITEM = '坏' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        return QStringLiteral("坏");
    }
    return QString(101, QLatin1Char('x'));
}

// A driver of the editor: waits until the editor became active (its entry is
// read then), runs the steps and closes the editor when they leave it open,
// also after a failed check inside them.
std::function<void(QDialog &)> Closing(std::function<void(QDialog &)> steps)
{
    // The steps are a function of their own because a failed QVERIFY or QCOMPARE simply returns:
    // it leaves the steps, and the code after them still closes the editor. Otherwise the
    // journal's click would stay blocked in the open dialog.
    return [steps](QDialog &d) {
        // The editor may close itself on activation and be gone afterwards.
        QPointer<QDialog> guard(&d);
        // Also ends the wait when the editor is hidden or destroyed. An editor that closed itself
        // but still exists therefore gets its steps run, which is how correctionOfADeletedEntry
        // can look at d.isVisible().
        const bool active = QTest::qWaitFor(
            [guard]() { return !guard || !guard->isVisible() || guard->isActiveWindow(); }, 2000);
        if (!active || !guard)
            return;
        // The steps may close the editor through a save, a delete or a cancel, so the guard is
        // tested again before d is touched.
        steps(d);
        if (guard && d.isVisible())
            d.close();
    };
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data", and fetches the
// row's columns by name. A column renamed there has to be renamed in the QFETCH too.
class TestEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // Runs after every data row, also after a failed or skipped one, so no window, hook or
    // database choice made by a row is meant to reach the next.
    void cleanup() { TestEnv::ResetState(); }

    void autoSign_data();
    void autoSign();
    void validation_data();
    void validation();
    void idCounters_data();
    void idCounters();
    void backfillsAtOneMinuteCountUp_data();
    void backfillsAtOneMinuteCountUp();
    void carryMovesTheMinuteButNotTheSavedTime();
    void backfillStartsFromTheSelectedLine_data();
    void backfillStartsFromTheSelectedLine();
    void failedBackfillKeepsTheInput();
    void correction_data();
    void correction();
    void savedNoticeStaysClearOfTheButtons_data();
    void savedNoticeStaysClearOfTheButtons();
    void failedCorrectionLeavesTheOldEntry_data();
    void failedCorrectionLeavesTheOldEntry();
    void correctionOfADeletedEntry();
    void entryDeletedWhileTheEditorIsOpen();
    void deleteAndCancel();
    void lostAnswerStoresOnce_data();
    void lostAnswerStoresOnce();
    void stalledNetwork_data();
    void stalledNetwork();
    void saveRoundTrips_data();
    void saveRoundTrips();
    void cancelledWait_data();
    void cancelledWait();
};

// A plus is put in front only when the first thing after leading blanks is a digit or a point; a
// point also gets its zero, so ".5" becomes "+0.5". Text that has a sign, starts with a letter or
// is all blanks stays as typed.
void TestEditor::autoSign_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digit") << "5"
                           << "+5";
    QTest::newRow("point") << ".5"
                           << "+0.5";
    QTest::newRow("blank and digit") << " 7"
                                     << "+7";
    QTest::newRow("minus") << "-3"
                           << "-3";
    QTest::newRow("plus") << "+2"
                          << "+2";
    QTest::newRow("letter") << "a1"
                            << "a1";
    QTest::newRow("blanks only") << "  "
                                 << "  ";
}

void TestEditor::autoSign()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The function is checked on the whole text first, then the box on single keystrokes. The two
    // can differ: in the box the sign is added after the first character, and the later ones
    // arrive in text already rewritten.
    QCOMPARE(Journal::AutoSign(typed), shown);
    // Typed into the editor's quantity box, character by character.
    OpenLedger({kItemA});
    MxEd &ed = form<MxEd>();
    ed.ensureLoaded();
    QLineEdit *sl = Edit(ed, "TxtSL");
    QTest::keyClicks(sl, typed);
    QCOMPARE(sl->text(), shown);
    // Rewriting the text must leave the cursor at the end, or the next typed digit would land
    // inside the number.
    QCOMPARE(sl->cursorPosition(), int(shown.size()));
}

// An empty message column means the entry is accepted. The box columns hold what the editor is to
// show afterwards, which is the rewritten text even when the entry is refused.
void TestEditor::validation_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("itemBox");
    QTest::addColumn<QString>("qtyBox");
    QTest::addColumn<QString>("savedRemark");
    QTest::newRow("item empty") << "  "
                                << "5"
                                << ""
                                << "请输入或选择物品！"
                                << "提示"
                                << ""
                                << "5"
                                << "";
    // Text without a number leaves "+0" in the quantity box, and this message alone comes with an
    // empty title.
    QTest::newRow("letters are no number") << "物品A"
                                           << "abc"
                                           << ""
                                           << "请输入存量增减的数值！"
                                           << ""
                                           << "物品A"
                                           << "+0"
                                           << "";
    // The refusal matches the word anywhere in the item, not just the whole item, and the blanks
    // around the hyphen are already gone from the box.
    QTest::newRow("all items word") << "x全部物品 - y"
                                    << "-2"
                                    << ""
                                    << "物品中不能包含“全部物品”这样的词！"
                                    << "提示"
                                    << "x全部物品-y"
                                    << "-2"
                                    << "";
    // Blanks around a hyphen go, the unit after the number and the trailing zero are dropped, a
    // comma in the remark becomes the full-width one and the apostrophe disappears: "x -  y,'z" is
    // saved as "x-y，z".
    QTest::newRow("hyphens collapse, number rewritten") << " A - B "
                                                        << "+5.50 件"
                                                        << "x -  y,'z"
                                                        << ""
                                                        << ""
                                                        << "A-B"
                                                        << "+5.5"
                                                        << "x-y，z";
}

void TestEditor::validation()
{
    QFETCH(QString, item);
    QFETCH(QString, qty);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, itemBox);
    QFETCH(QString, qtyBox);
    QFETCH(QString, savedRemark);
    const Journal::EntryCheck c =
        Journal::CheckEntry(item, qty, remark, QStringLiteral("物品"), QStringLiteral("存量增减"));
    QCOMPARE(c.ok, message.isEmpty());
    QCOMPARE(c.message, message);
    QCOMPARE(c.title, title);
    QCOMPARE(c.itemBox, itemBox);
    QCOMPARE(c.qtyBox, qtyBox);
    // The values to store are compared only for an accepted entry; for a refused one just the
    // boxes and the message are fixed.
    if (c.ok) {
        QCOMPARE(c.item, itemBox);
        QCOMPARE(c.remark, savedRemark);
    }
}

// The counters work like a clock with a two-digit sequence below the seconds: 99 carries into the
// seconds, 59 into the minute, 59 into the hour.
void TestEditor::idCounters_data()
{
    QTest::addColumn<QList<int>>("before");  // seconds, sequence, minute index, hour index
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("sequence") << QList<int>{0, 0, 30, 10} << QList<int>{0, 1, 30, 10};
    QTest::newRow("into seconds") << QList<int>{5, 99, 30, 10} << QList<int>{6, 0, 30, 10};
    QTest::newRow("into the minute") << QList<int>{59, 99, 30, 10} << QList<int>{0, 0, 31, 10};
    QTest::newRow("into the hour") << QList<int>{59, 99, 59, 10} << QList<int>{0, 0, 0, 11};
    // There is no carry into the next day: 23:59:59 with sequence 99 wraps to 23:00:00 with
    // sequence 0, so the hour and with it the date in the id stay put.
    QTest::newRow("last hour stays") << QList<int>{59, 99, 59, 23} << QList<int>{0, 0, 0, 23};
}

void TestEditor::idCounters()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    int s = before[0], c = before[1], m = before[2], h = before[3];
    Journal::AdvanceIdCounters(s, c, m, h);
    QCOMPARE((QList<int>{s, c, m, h}), after);
    // The letter counts years from A for 2013, which makes 2023 a K. Month and day follow as two
    // digits each.
    QCOMPARE(Journal::EntryIdPrefix(2013, QStringLiteral("01"), QStringLiteral("11")),
             QStringLiteral("A0111"));
    QCOMPARE(Journal::EntryIdCandidate(QStringLiteral("Z1231"), 0, 0, 0, 7), QStringLiteral("Z12310000007"));
    // The largest candidate of a day: 23:59:59 is second 86399, times 100 plus 99 gives 8639999,
    // which still fits the seven digits. Smaller values are padded with zeros, as in the line
    // above.
    QCOMPARE(Journal::EntryIdCandidate(QStringLiteral("K0520"), 23, 59, 59, 99),
             QStringLiteral("K05208639999"));
}

void TestEditor::backfillsAtOneMinuteCountUp_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

void TestEditor::backfillsAtOneMinuteCountUp()
{
    QFETCH(QString, backend);
    FakeMain &main = OpenLedger({kItemA});
    // Chosen after OpenLedger, which starts by resetting the state, and before Seed, which writes
    // to the chosen database.
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    // A marked row holding the first candidate: the probe sees it and moves on.
    QVERIFY(AddEntry(kAdmin + QStringLiteral("#") + kLedger + QStringLiteral("#2023-05-19 08:00"), kAdmin,
                     QStringLiteral("2023-05-19 07:00"), QStringLiteral("K05193780000"), kItemA, 1));
    // Stands in for the user: it runs the registered steps when a dialog of that name opens,
    // answers questions and records the messages. What nobody registered for ends up in
    // unexpected, which is why the tests finish by checking that it is empty.
    Ui::Script script;
    MxLst &j = ListingJournal();
    QStringList shownNotices;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     QVERIFY(Find<QCheckBox>(d, QStringLiteral("Chk"))->isVisible());
                     QVERIFY(!Button(d, 2)->isVisible());
                     QCOMPARE(d.windowTitle(), QStringLiteral("漏账补录"));
                     QCOMPARE(Find<QLabel>(d, QStringLiteral("Lab1"))->text(), QStringLiteral("物品："));
                     QCOMPARE(Find<QLabel>(d, QStringLiteral("Lab2"))->text(), QStringLiteral("存量增减："));
                     // With this box ticked the editor stays open after a save and empties the
                     // quantity for the next entry; both are checked inside the loop.
                     Find<QCheckBox>(d, QStringLiteral("Chk"))->setChecked(true);
                     Choose(Combo(d, QStringLiteral("Cmb"), 2), QStringLiteral("19"));
                     // Neither item is in the fixture's list, so each save also has to announce a
                     // new item. The date and time are left alone between the two saves, which
                     // forces the second id to differ by its sequence.
                     for (const QString &item : {QStringLiteral("新物品"), QStringLiteral("物品B")}) {
                         Combo(d, QStringLiteral("CmbItm"))->setEditText(item);
                         QTest::keyClick(Combo(d, QStringLiteral("CmbItm"))->lineEdit(), Qt::Key_Return);
                         QTest::keyClicks(Edit(d, "TxtSL"), QStringLiteral("2"));
                         QTest::keyClick(Edit(d, "TxtSL"), Qt::Key_Return);
                         Edit(d, "TxtBZ")->setText(QStringLiteral("补"));
                         // Return in the remark box is what saves here; button 0 is not clicked in
                         // this test.
                         QTest::keyClick(Edit(d, "TxtBZ"), Qt::Key_Return);
                         QLabel *notice = Find<QLabel>(d, QStringLiteral("Lab5"));
                         // Collected rather than compared on the spot, so that both notices can be
                         // checked after the editor has closed.
                         shownNotices << (notice->isVisible() ? notice->text() : QString());
                         QVERIFY(d.isVisible());
                         QCOMPARE(Edit(d, "TxtSL")->text(), QString());
                         QCOMPARE(Texts(d, QStringLiteral("Cmb")).join(QLatin1Char(' ')),
                                  QStringLiteral("2023 05 19 10 30"));
                     }
                     Button(d, 1)->click();
                 }));
    // Returns only when the editor has closed and the journal has taken over its reply, so
    // everything below sees the final state.
    QTest::mouseClick(Button(j, 3), Qt::LeftButton);
    QCOMPARE(script.modals, QStringList{QStringLiteral("MxEd")});
    QCOMPARE(shownNotices, (QStringList{QStringLiteral("+2 已保存！"), QStringLiteral("+2 已保存！")}));
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.takeTexts().join(QLatin1Char('|'))));

    // 10:30:00 is second 37800, so the first candidate is K0519 followed by 3780000. The marked
    // row holds it, hence the saves take 3780001 and 3780002. The 15 seconds of the fixture's
    // clock do not enter the id.
    const QString first = QStringLiteral("K05193780001"), second = QStringLiteral("K05193780002");
    QCOMPARE(Row(first),
             (QList<QStringList>{{kLedger, kAdmin, QStringLiteral("2023-05-19 10:30"),
                                  QStringLiteral("新物品"), QStringLiteral("2"), QStringLiteral("补")}}));
    QCOMPARE(Row(second).value(0).value(3), QStringLiteral("物品B"));
    // New items reach the main window's and the journal's lists once.
    QCOMPARE(main.added, (QStringList{QStringLiteral("新物品"), QStringLiteral("物品B")}));
    QCOMPARE(j.itemCombo()->findText(QStringLiteral("新物品")), 3);
    // The journal lists the item handed back, with all operators and no remark.
    QCOMPARE(App().DialogReply, QStringLiteral("物品B"));
    QCOMPARE(j.itemCombo()->currentText(), QStringLiteral("物品B"));
    QCOMPARE(j.list()->ids().count(second), 1);
    // The seed entry belongs to another item, so it drops out once the journal lists the item
    // handed back.
    QCOMPARE(j.list()->ids().count(kA1), 0);
    QVERIFY(j.command(3)->isEnabled());
    QVERIFY(j.isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

// Saves with the counters at their last value within the minute, so advancing them afterwards has
// to carry into the minute box.
void TestEditor::carryMovesTheMinuteButNotTheSavedTime()
{
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &j = ListingJournal();
    QString minuteAfter;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     MxEd &ed = static_cast<MxEd &>(d);
                     // Puts the next id at second 59 with sequence 99. Reaching that point by
                     // saving would take thousands of entries.
                     ed.setIdCounters(59, 99);
                     Find<QCheckBox>(d, QStringLiteral("Chk"))->setChecked(true);
                     Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("1"));
                     Button(d, 0)->click();
                     // Read before the editor closes. The save used minute 30; the box already
                     // shows the minute the next entry would get.
                     minuteAfter = Combo(d, QStringLiteral("Cmb"), 4)->currentText();
                     QCOMPARE(ed.idSeconds(), 0);
                     QCOMPARE(ed.idSequence(), 0);
                     d.close();
                 }));
    QTest::mouseClick(Button(j, 3), Qt::LeftButton);
    QCOMPARE(minuteAfter, QStringLiteral("31"));
    // The id keeps the values from before the carry: (37800 + 59) * 100 + 99 = 3785999. The stored
    // time likewise stays at 10:30, not the 10:31 now in the box.
    const QString id = QStringLiteral("K0520") + QString::number((10 * 3600 + 30 * 60 + 59) * 100 + 99);
    QCOMPARE(Row(id).value(0).value(2), QStringLiteral("2023-05-20 10:30"));
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::backfillStartsFromTheSelectedLine_data()
{
    // The other negative values are markers as well: -2 selects nothing and -3 selects the totals
    // line, whose position depends on the number of lines.
    QTest::addColumn<int>("line");  // -1: the line of kA2
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("time");
    QTest::newRow("entry line") << -1 << kItemA << "2023 05 03 09 05";
    QTest::newRow("nothing selected") << -2 << ""
                                      << "2023 05 20 10 30";
    QTest::newRow("caption line") << 1 << ""
                                  << "2023 05 20 10 30";
    QTest::newRow("totals line") << -3 << ""
                                 << "2023 05 20 10 30";
}

void TestEditor::backfillStartsFromTheSelectedLine()
{
    QFETCH(int, line);
    QFETCH(QString, item);
    QFETCH(QString, time);
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &j = ListingJournal();
    // Ids are kept per line of the list, so the index of an id is also the line to select. The
    // value -2 matches no branch and leaves the journal without a selection.
    if (line == -1)
        j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    else if (line == -3)
        j.list()->selectLine(j.list()->count() - 4);
    else if (line >= 0)
        j.list()->selectLine(line);
    QString shownItem, shownTime, shownQty;
    bool coverHidden = false;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     shownItem = Combo(d, QStringLiteral("CmbItm"))->currentText();
                     shownQty = Edit(d, "TxtSL")->text();
                     shownTime = Texts(d, QStringLiteral("Cmb")).join(QLatin1Char(' '));
                     // The cover must be gone by the time the editor is active, or the user would
                     // face a covered form.
                     coverHidden = Find<QWidget>(d, QStringLiteral("FrmWait"))->isHidden();
                     Button(d, 1)->click();
                 }));
    QTest::mouseClick(Button(j, 3), Qt::LeftButton);
    QVERIFY(coverHidden);
    QCOMPARE(shownItem, item);
    // Only item and time are taken over from the selected entry. The quantity starts empty for
    // every row, so that an old amount is not booked again by accident.
    QCOMPARE(shownQty, QString());
    QCOMPARE(shownTime, time);
    QVERIFY(script.messages.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::failedBackfillKeepsTheInput()
{
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    // Has to come after UseFreshSqlite, because the trigger exists only in the database it was
    // created in.
    const QString bad = FailingItem(QStringLiteral("sqlite"));
    Ui::Script script;
    MxLst &j = ListingJournal();
    QString itemBox, remarkBox;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     // The blanks are trimmed before the insert. The trigger compares with the
                     // bare character, so it would not fire for the text as typed.
                     Combo(d, QStringLiteral("CmbItm"))->setEditText(QStringLiteral("  坏 "));
                     Edit(d, "TxtSL")->setText(QStringLiteral("4 箱"));
                     Edit(d, "TxtBZ")->setText(QStringLiteral("a - b"));
                     Button(d, 0)->click();
                     QVERIFY(d.isVisible());
                     itemBox = Combo(d, QStringLiteral("CmbItm"))->currentText();
                     remarkBox = Edit(d, "TxtBZ")->text();
                     QCOMPARE(Edit(d, "TxtSL")->text(), QStringLiteral("+4"));
                     d.close();
                 }));
    QTest::mouseClick(Button(j, 3), Qt::LeftButton);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.at(0).text, QStringLiteral("连接服务器失败，请重试！"));
    QCOMPARE(script.messages.at(0).title, QStringLiteral("提示"));
    QCOMPARE(itemBox, bad);
    // Item and quantity come back rewritten, as "坏" and "+4", but the remark box keeps the text as
    // typed although a saved remark would read "a-b".
    QCOMPARE(remarkBox, QStringLiteral("a - b"));
    // Nothing was stored, so no item may be handed back to the journal, and the table still holds
    // just the two seed rows.
    QCOMPARE(App().DialogReply, QString());
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang")).size(), 2);
}

void TestEditor::correction_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

void TestEditor::correction()
{
    QFETCH(QString, backend);
    OpenLedger({kItemA});
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    App().OperatorName = kAdmin;
    Ui::Script script;
    MxLst &j = ListingJournal();
    // A correction works on the selected line, so the selection has to be in place before button 4
    // is clicked.
    j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    QString readQty, readRemark;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     QCOMPARE(d.windowTitle(), QStringLiteral("修改账目"));
                     QVERIFY(Button(d, 2)->isVisible());
                     QVERIFY(!Find<QCheckBox>(d, QStringLiteral("Chk"))->isVisible());
                     readQty = Edit(d, "TxtSL")->text();
                     readRemark = Edit(d, "TxtBZ")->text();
                     Edit(d, "TxtSL")->setText(QStringLiteral("-4"));
                     Edit(d, "TxtBZ")->setText(QStringLiteral("出库 - 改"));
                     // Moves the entry from 09:05 to 11:05. The new id follows the chosen time: 11
                     // * 3600 + 5 * 60 = 39900, giving K0503 and 3990000.
                     Choose(Combo(d, QStringLiteral("Cmb"), 3), QStringLiteral("11"));
                     Button(d, 0)->click();
                 }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    // The editor loaded the stored values itself when it became active; the steps read them before
    // typing over them.
    QCOMPARE(readQty, QStringLiteral("-3.5"));
    QCOMPARE(readRemark, QStringLiteral("出库"));
    QVERIFY(script.messages.isEmpty());

    // The replacement: the correcting operator, a new id from the chosen time.
    const QString newId = QStringLiteral("K05033990000");
    QCOMPARE(Row(newId), (QList<QStringList>{{kLedger, kAdmin, QStringLiteral("2023-05-03 11:05"), kItemA,
                                              QStringLiteral("-4"), QStringLiteral("出库-改")}}));
    // The old row stays, marked with the replacement's id.
    QCOMPARE(Row(kA2).value(0).value(0), newId + QStringLiteral("#13800000000#2023-05-20 10:30"));
    // The mark changes only the first column: the old row keeps the operator who wrote it, while
    // the replacement carries the one who corrected it.
    QCOMPARE(Row(kA2).value(0).value(1), kZhang);
    // The journal was queried again and lists the replacement instead.
    QCOMPARE(j.list()->ids().count(newId), 1);
    QCOMPARE(j.list()->ids().count(kA2), 0);
    QVERIFY(j.command(4)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::savedNoticeStaysClearOfTheButtons_data()
{
    QTest::addColumn<int>("journalButton");  // 3 backfill, 4 correction
    QTest::newRow("backfill") << 3;
    QTest::newRow("correction") << 4;
}

// The notice shows while the editor lets events run before it closes: it is
// looked at then, on every pass of the event loop.
void TestEditor::savedNoticeStaysClearOfTheButtons()
{
    QFETCH(int, journalButton);
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &j = ListingJournal();
    j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    QStringList seen, faults;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("7"));
                     QLabel *notice = Find<QLabel>(d, QStringLiteral("Lab5"));
                     QTimer watch;
                     // Does nothing until the notice shows. Then it records the text and notes as
                     // a fault any visible button the notice overlaps, or the notice leaving the
                     // window.
                     QObject::connect(&watch, &QTimer::timeout, [&]() {
                         if (!notice->isVisible())
                             return;
                         seen << notice->text();
                         if (!d.rect().contains(notice->geometry()))
                             faults << QStringLiteral("outside the window");
                         for (QPushButton *b : d.findChildren<QPushButton *>())
                             if (b->isVisible() && b->geometry().intersects(notice->geometry()))
                                 faults << b->objectName();
                     });
                     // An interval of 0 fires on each pass of the event loop, so even a notice
                     // shown for a moment is caught. The timer must run before the click, because
                     // the save and its notice happen inside that click.
                     watch.start(0);
                     Button(d, 0)->click();
                 }));
    QTest::mouseClick(Button(j, journalButton), Qt::LeftButton);
    // Without this check a notice that never appeared would leave faults empty too and the test
    // would pass for nothing.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.constFirst(), QStringLiteral("+7 已保存！"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char(' '))));
    QVERIFY(script.messages.isEmpty());
}

void TestEditor::failedCorrectionLeavesTheOldEntry_data()
{
    QTest::addColumn<QString>("backend");
    TestDb::AddBackendRows();
}

void TestEditor::failedCorrectionLeavesTheOldEntry()
{
    QFETCH(QString, backend);
    OpenLedger({kItemA});
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    // The item that gets refused depends on the database, so the backend has to be in use already:
    // on SQLite the call creates a trigger in it.
    const QString bad = FailingItem(backend);
    Ui::Script script;
    MxLst &j = ListingJournal();
    j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    bool stayed = false;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     Combo(d, QStringLiteral("CmbItm"))->setEditText(bad);
                     Button(d, 0)->click();
                     // Read between the two presses, as the last click cancels the editor and
                     // hides it.
                     stayed = d.isVisible();
                     // Saving again repeats the whole pair, and fails the same way.
                     Button(d, 0)->click();
                     Button(d, 1)->click();
                 }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    QVERIFY(stayed);
    QCOMPARE(script.takeTexts(), QStringList(2, QStringLiteral("连接服务器失败，请重试！")));
    // The mark and the insert stand or fall together: had the mark survived the failed insert, the
    // old entry would be gone from the ledger with nothing in its place.
    QCOMPARE(Row(kA2).value(0).value(0), kLedger);
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang")).size(), 2);
    // Cancel gave the journal its correction command back.
    QVERIFY(j.command(4)->isEnabled());
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::correctionOfADeletedEntry()
{
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &j = ListingJournal();
    j.list()->selectLine(int(j.list()->ids().indexOf(kA1)));
    // Another client deletes the entry meanwhile.
    QVERIFY(TestDb::MarkEntry(QStringLiteral("张三#13800000000#2023-05-20 10:00"), kLedger, kA1));
    // False is also the value left when the steps never run, so the message compared below is what
    // proves that the editor opened, found the entry gone and closed itself.
    bool openAfterActivation = false;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) { openAfterActivation = d.isVisible(); }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    QVERIFY(!openAfterActivation);
    QCOMPARE(script.takeTexts(),
             QStringList{
                 QStringLiteral("您要修改的记录已经被删除！\r\r请返回物品流水账重新【统计】再进行修改！")});
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang")).size(), 2);
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::entryDeletedWhileTheEditorIsOpen()
{
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    App().OperatorName = kAdmin;
    Ui::Script script;
    MxLst &j = ListingJournal();
    j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    // Differs from the test before in its timing: here the entry is still there when the editor
    // reads it, and only the save can notice the loss.
    bool closedBySave = false;
    script.modal(
        QStringLiteral("MxEd"), Closing([&](QDialog &d) {
            // Another client deletes the entry while it is being corrected.
            QVERIFY(TestDb::MarkEntry(QStringLiteral("张三#13800000000#2023-05-20 10:00"), kLedger, kA2));
            Edit(d, "TxtSL")->setText(QStringLiteral("-4"));
            Button(d, 0)->click();
            closedBySave = !d.isVisible();
        }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    // Nothing is stored, and saving again would never succeed: the editor says so and closes.
    QVERIFY(closedBySave);
    QCOMPARE(script.takeTexts(),
             QStringList{
                 QStringLiteral("您要修改的记录已经被删除！\r\r请返回物品流水账重新【统计】再进行修改！")});
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang")).size(), 2);
    // The other client's mark must survive. A save that marked the row regardless of its state
    // would overwrite it and add a replacement for a deleted entry.
    QCOMPARE(Row(kA2).value(0).value(0), QStringLiteral("张三#13800000000#2023-05-20 10:00"));
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::deleteAndCancel()
{
    OpenLedger({kItemA});
    TestDb::UseFreshSqlite();
    Seed();
    Ui::Script script;
    MxLst &j = ListingJournal();
    j.list()->selectLine(int(j.list()->ids().indexOf(kA1)));

    // Cancel: nothing changes, the correction command comes back.
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     // The journal disables its correction command while the editor is open, so
                     // each way out of the editor has to enable it again.
                     QVERIFY(!j.command(4)->isEnabled());
                     Button(d, 1)->click();
                 }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    QVERIFY(j.command(4)->isEnabled());
    QCOMPARE(Row(kA1).value(0).value(0), kLedger);

    // Delete, answering No first and Yes then.
    j.list()->selectLine(int(j.list()->ids().indexOf(kA1)));
    // The answers are used in the order they are queued, one per question, so both have to be
    // queued before the click that opens the editor.
    script.answer(Ui::Answer::No);
    script.answer(Ui::Answer::Yes);
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     Button(d, 2)->click();
                     // Answering No leaves the editor open with the entry untouched, so the second
                     // press can ask again.
                     QVERIFY(d.isVisible());
                     Button(d, 2)->click();
                 }));
    QTest::mouseClick(Button(j, 4), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList(2, QStringLiteral("真的要删除这条记录吗？")));
    // Deleting keeps the row and overwrites its ZBID with operator, ledger and local time, joined
    // by #. That is enough to take it out of the journal's listing.
    QCOMPARE(Row(kA1).value(0).value(0), QStringLiteral("管理员#13800000000#2023-05-20 10:30"));
    QCOMPARE(j.list()->ids().count(kA1), 0);
    QCOMPARE(j.list()->ids().count(kA2), 1);
    QVERIFY(script.unexpected.isEmpty());
}

// The editor's +7 with this remark is in the ledger exactly once; a
// correction's replacement has marked the entry it replaced.
static void CheckSavedOnce(const QString &remark, bool correction)
{
    const QList<QStringList> stored =
        TestDb::Rows(QStringLiteral("SELECT ZBID, ID, ITEM, SL FROM Zhang WHERE BZ = ?"), {remark});
    // Stops here when the row is not there, as the at() calls below would then run past the end.
    // Like any failed check in a helper it ends the helper only.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0), kLedger);
    // The sign belongs to the box: "+7" is stored as "7".
    QCOMPARE(stored.at(0).at(3), QStringLiteral("7"));
    if (correction)
        QVERIFY(Row(kA2).value(0).value(0).startsWith(stored.at(0).at(1) + QLatin1Char('#')));
    // Two seed rows and the new one, in both modes, because a correction marks the old row and
    // does not remove it.
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang")).size(), 3);
}

void TestEditor::stalledNetwork_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("backfill") << 1;
    QTest::newRow("correction") << 2;
}

// Packets held without a reset while the editor saves: it gives up within
// the bound, says so and stays open with the input; once the network is back
// the same press leaves exactly one row.
void TestEditor::stalledNetwork()
{
    QFETCH(int, mode);
    OpenLedger({kItemA});
    // The proxy sits between the client and a database server, so the test has nothing to work on
    // without one.
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    Seed();
    App().OperatorName = kAdmin;
    Ui::Script script;
    MxLst &j = ListingJournal();
    // Created after seeding and listing, so that the rows and the journal's lines are in place
    // before the connection is tampered with.
    RoutedProxy relay;
    const ShortDeadline deadline(1500);
    if (mode == 2)
        j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    QStringList firstSaid;
    bool stayedOpen = false;
    QString keptQty;
    qint64 took = 0;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     if (mode == 1)
                         Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("+7"));
                     Edit(d, "TxtBZ")->setText(QStringLiteral("卡住"));
                     // Only now, with the boxes filled in, does traffic stop: the press below is
                     // the call that meets the stall.
                     relay.proxy.stall();
                     QElapsedTimer t;
                     t.start();
                     Button(d, 0)->click();
                     took = t.elapsed();
                     // Taking the texts also empties the record. The check for no messages after
                     // the editor has closed therefore covers the second press alone.
                     firstSaid = script.takeTexts();
                     stayedOpen = d.isVisible();
                     keptQty = Edit(d, "TxtSL")->text();
                     relay.proxy.heal();
                     Button(d, 0)->click();
                 }));
    QTest::mouseClick(Button(j, mode == 2 ? 4 : 3), Qt::LeftButton);
    qInfo("editor under a stall gave up after %lld ms", took);
    // A generous ceiling that tells giving up from hanging; the measured time is logged above for
    // a closer look.
    QVERIFY2(took < 35000, qPrintable(QString::number(took)));
    QCOMPARE(firstSaid, QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QVERIFY(stayedOpen);
    QCOMPARE(keptQty, QStringLiteral("+7"));
    QCOMPARE(script.takeTexts(), QStringList());
    CheckSavedOnce(QStringLiteral("卡住"), mode == 2);
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::cancelledWait_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("at");   // the statement the network stalls at
    QTest::addColumn<bool>("delivered");  // it reached the server; its answer is held
    QTest::addColumn<bool>("byKey");      // Enter, then Esc, instead of a click on 取消
    QTest::newRow("backfill, answer held: stored") << 1 << QByteArray("INSERT INTO Zhang") << true << false;
    QTest::newRow("backfill, answer held, Enter ignored, Esc: stored")
        << 1 << QByteArray("INSERT INTO Zhang") << true << true;
    QTest::newRow("backfill, insert held: as the check finds")
        << 1 << QByteArray("INSERT INTO Zhang") << false << false;
    // On PostgreSQL a correction's mark and insert are one statement.
    QTest::newRow("correction, answer held: stored") << 2 << QByteArray("WITH m AS") << true << false;
    QTest::newRow("correction, statement held: as the check finds")
        << 2 << QByteArray("WITH m AS") << false << false;
}

// The network stalls while the editor saves: the windows keep painting, the
// wait window shows after 2 s and is the only one that takes input; 取消 ends
// the call at once, and once the network is back the check after the lost
// answer says whether the row is stored: the editor's message and the rows
// agree.
void TestEditor::cancelledWait()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, at);
    QFETCH(bool, delivered);
    QFETCH(bool, byKey);
    OpenLedger({kItemA});
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    Seed();
    App().OperatorName = kAdmin;
    // Pins the timeout the later limits rely on: a press done in under 10 s cannot have been ended
    // by a 20 s statement timeout, so it was the cancel that ended it.
    QCOMPARE(App().Db.statementTimeoutMs, 20000);
    Ui::Script script;
    MxLst &j = ListingJournal();
    // The journal has to be really on screen, since the test clicks its query button during the
    // wait to see that the click is ignored.
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    RoutedProxy relay;
    if (mode == 2)
        j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    const QString remark = QStringLiteral("取消等待");

    // What happens during the wait, seen from timers the wait lets run.
    QElapsedTimer clock;
    // Times in ms on the clock started just before the press; -1 means the event has not happened.
    qint64 stalledAt = -1, shownAt = -1, cancelledAt = -1, callEndedAt = -1;
    int paints = 0, ticks = 0, savesClicked = 0, queriesClicked = 0;
    DbResult nested;
    // Starts as Ok so that NotSent at the end can only come from the nested query having been
    // tried and turned away.
    nested.outcome = DbOutcome::Ok;
    bool waitedInFront = false;
    bool enterIgnored = true;
    const auto previousBusy = App().Hooks.setBusy;
    // Notes the first time the busy state ends after the cancel, which is taken as the end of the
    // call. The hook that was there before is still called, so the program's own busy display
    // keeps working.
    App().Hooks.setBusy = [&](bool on) {
        if (!on && cancelledAt >= 0 && callEndedAt < 0)
            callEndedAt = clock.elapsed();
        if (previousBusy)
            previousBusy(on);
    };
    // Puts the old hook back on every way out, including a failed check. Being declared after the
    // locals the new hook refers to, it is destroyed before them, so the hook cannot run on dead
    // variables.
    struct RestoreBusy {
        std::function<void(bool)> hook;
        ~RestoreBusy() { App().Hooks.setBusy = hook; }
    } restoreBusy{previousBusy};
    connect(Button(j, 0), &QPushButton::clicked, this, [&] { ++queriesClicked; });

    QStringList said;
    bool stayedOpen = false;
    qint64 pressTook = 0;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     if (mode == 1)
                         Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("+7"));
                     Edit(d, "TxtBZ")->setText(remark);
                     connect(Button(d, 0), &QPushButton::clicked, this, [&] { ++savesClicked; });
                     const auto *painted = new TestControls::EventCounter(&d, QEvent::Paint);
                     QTimer tick;
                     tick.setInterval(40);
                     // Runs only as long as the save keeps the event loop alive, so the ticks
                     // themselves show that the windows are not frozen.
                     connect(&tick, &QTimer::timeout, this, [&] {
                         if (!CallRunning())
                             return;
                         ++ticks;
                         if (stalledAt < 0)
                             stalledAt = clock.elapsed();
                         // Asks for a repaint on each tick, so the paint count grows only if paint
                         // events are really delivered during the wait.
                         d.update();
                         QWidget *wait = TestControls::Window(u"FrmWait"_qs);
                         if (!wait || !wait->isVisible() || shownAt >= 0)
                             return;
                         // Setting this also bars the rest of the block from running twice: the
                         // clicks and QTRY_VERIFY below let events through, and later ticks then
                         // leave at the check above.
                         shownAt = clock.elapsed();
                         paints = painted->count();
                         waitedInFront = QApplication::activeModalWidget() == wait;
                         // Nothing else takes input, nor starts a call.
                         QTest::mouseClick(Button(d, 0), Qt::LeftButton);
                         QTest::mouseClick(Button(j, 0), Qt::LeftButton);
                         // A second call while one is running has to be refused without being
                         // sent, as its answer would get mixed up with the one being waited for.
                         nested = RunQuery(u"SELECT 2"_qs);
                         auto *cancel = wait->findChild<QPushButton *>(u"CmdCancel"_qs);
                         QVERIFY(cancel);
                         cancelledAt = clock.elapsed();
                         if (byKey) {
                             // The keys go to whatever widget has the focus, so the focus must
                             // have reached the cancel button first.
                             QTRY_VERIFY(QApplication::focusWidget() == cancel);
                             // Enter, meant for the window behind, does not end it.
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                             // Still enabled means that Enter did not trigger the cancel; the
                             // Escape after it is what ends the wait.
                             enterIgnored = cancel->isEnabled();
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                         } else {
                             QTest::mouseClick(cancel, Qt::LeftButton);
                         }
                         // The network is back for the check.
                         relay.proxy.heal();
                     });
                     // Armed for one kind of statement, so the id probe before it passes and the
                     // save gets stuck exactly at its write.
                     relay.proxy.stallAt(at, delivered);
                     tick.start();
                     clock.start();
                     Button(d, 0)->click();
                     pressTook = clock.elapsed();
                     tick.stop();
                     said = script.takeTexts();
                     stayedOpen = d.isVisible();
                 }));
    QTest::mouseClick(Button(j, mode == 2 ? 4 : 3), Qt::LeftButton);
    qInfo(
        "stall seen at %lld ms, wait window at %lld ms after %d paints (%d ticks), 取消 at %lld ms, call "
        "ended %lld ms later, press done at %lld ms",
        stalledAt, shownAt, paints, ticks, cancelledAt, callEndedAt - cancelledAt, pressTook);
    QVERIFY2(shownAt >= 0, "no wait window");
    QVERIFY(waitedInFront);
    QVERIFY(enterIgnored);
    // The window is due 2 s into the call. The call's start is only noticed on a tick, up to 40 ms
    // or more late, so 1800 ms leaves room for that.
    QVERIFY2(shownAt - stalledAt >= 1800 && shownAt < 3500, qPrintable(QString::number(shownAt)));
    // At one tick per 40 ms about 50 repaints are asked for in 2 s; ten are enough to show that
    // painting went on, since several requests may be merged into one.
    QVERIFY2(paints >= 10, qPrintable(QString::number(paints)));
    QCOMPARE(savesClicked, 1);  // the press itself
    QCOMPARE(queriesClicked, 0);
    QCOMPARE(nested.outcome, DbOutcome::NotSent);
    // Also fails when the busy state never ended, because callEndedAt is then still -1.
    QVERIFY(callEndedAt >= cancelledAt);
    QVERIFY2(callEndedAt - cancelledAt < 1000, qPrintable(QString::number(callEndedAt - cancelledAt)));
    QVERIFY2(pressTook < 10000, qPrintable(QString::number(pressTook)));
    QVERIFY(!TestControls::Window(u"FrmWait"_qs) || !TestControls::Window(u"FrmWait"_qs)->isVisible());
    QVERIFY(!CallRunning());

    // Silence from the editor means it reports the row as stored. The rows are counted separately,
    // so a wrong verdict in either direction fails the test.
    const qsizetype rows = TestDb::Rows(QStringLiteral("SELECT ID FROM Zhang WHERE BZ = ?"), {remark}).size();
    const bool stored = said.isEmpty();
    qInfo("%s", stored ? "stored, no message" : "not stored, the retry message");
    if (stored) {
        CheckSavedOnce(remark, mode == 2);
    } else {
        QCOMPARE(said, QStringList{QStringLiteral("连接服务器失败，请重试！")});
        QVERIFY(stayedOpen);
        QCOMPARE(rows, qsizetype(0));
        QCOMPARE(Row(kA2).value(0).value(0), kLedger);
    }
    // What the network held is stored or not as the message said.
    if (delivered)
        QVERIFY(stored);
    QVERIFY(script.unexpected.isEmpty());
}

// The moc output is included here because the Q_OBJECT class is defined in this source file, and
// it has to follow the class. The slots defined further down need only their declarations above.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"

void TestEditor::lostAnswerStoresOnce_data()
{
    // Mode 1 is a backfill and 2 a correction, as in the other network tests. With checkFails the
    // server also stays out of reach when the editor looks for its row.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("checkFails");
    QTest::newRow("backfill, row found after the lost answer") << 1 << false;
    QTest::newRow("backfill, server away for the check, found at the next press") << 1 << true;
    QTest::newRow("correction, answer lost, replacement found") << 2 << false;
    QTest::newRow("correction, server away for the check, found at the next press") << 2 << true;
}

// The server applies the write but its answer never arrives: the editor looks
// for the row it sent and never stores it twice, nor calls its own correction
// a deleted entry.
void TestEditor::lostAnswerStoresOnce()
{
    QFETCH(int, mode);
    QFETCH(bool, checkFails);
    OpenLedger({kItemA});
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    Seed();
    App().OperatorName = kAdmin;
    Ui::Script script;
    MxLst &j = ListingJournal();
    RoutedProxy relay;
    if (mode == 2)
        j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    QStringList firstSaid;
    bool stayedOpen = false;
    QElapsedTimer t;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     if (mode == 1)
                         Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("+7"));
                     Edit(d, "TxtBZ")->setText(QStringLiteral("丢了回答"));
                     // A correction is one statement on PostgreSQL, holding the insert.
                     relay.proxy.cutAfterReplyTo("INSERT INTO Zhang");
                     t.start();
                     {
                         // Refuses connections for the length of this block only, and only in the
                         // rows that ask for it. It is gone before the proxy heals for the second
                         // press.
                         std::optional<RefuseAfterCut> away;
                         if (checkFails)
                             away.emplace(relay.proxy);
                         Button(d, 0)->click();
                     }
                     if (checkFails) {
                         // The row is already stored at this point, yet the editor cannot know it
                         // and asks for a retry. The next press has to find that row instead of
                         // writing another one.
                         firstSaid = script.takeTexts();
                         stayedOpen = d.isVisible();
                         relay.proxy.heal();
                         Button(d, 0)->click();
                     }
                 }));
    QTest::mouseClick(Button(j, mode == 2 ? 4 : 3), Qt::LeftButton);
    // Proves that the answer was really cut off; without the cut the test would just repeat an
    // ordinary save.
    QCOMPARE(relay.proxy.cutsDone(), 1);
    QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
    if (checkFails) {
        QCOMPARE(firstSaid, QStringList{QStringLiteral("连接服务器失败，请重试！")});
        QVERIFY(stayedOpen);
    }
    QCOMPARE(script.takeTexts(), QStringList());
    CheckSavedOnce(QStringLiteral("丢了回答"), mode == 2);
    QVERIFY(script.unexpected.isEmpty());
}

void TestEditor::saveRoundTrips_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("mode");    // 1 backfill, 2 correction
    QTest::addColumn<int>("budget");  // round trips of the save, the journal's listing after it apart
    // One pair of rows for each backend configured. The budget is an upper limit, so a save that
    // needs fewer trips still passes.
    for (const QString &b : TestDb::Backends()) {
        QTest::addRow("%s, backfill", qPrintable(b)) << b << 1 << 2;
        // Elsewhere than on PostgreSQL the mark and the insert are a transaction.
        QTest::addRow("%s, correction", qPrintable(b))
            << b << 2 << (b == QLatin1String("postgresql") ? 3 : 5);
    }
}

// A save probes its ids (a correction finding its old entry with them) and
// writes (a correction's mark and insert in one statement on PostgreSQL).
void TestEditor::saveRoundTrips()
{
    QFETCH(QString, backend);
    QFETCH(int, mode);
    QFETCH(int, budget);
    OpenLedger({kItemA});
    QVERIFY(TestDb::UseBackend(backend));
    Seed();
    App().OperatorName = kAdmin;
    Ui::Script script;
    MxLst &j = ListingJournal();
    if (mode == 2)
        j.list()->selectLine(int(j.list()->ids().indexOf(kA2)));
    qint64 trips = -1;
    script.modal(QStringLiteral("MxEd"), Closing([&](QDialog &d) {
                     if (mode == 1)
                         Combo(d, QStringLiteral("CmbItm"))->setEditText(kItemA);
                     Edit(d, "TxtSL")->setText(QStringLiteral("+7"));
                     Edit(d, "TxtBZ")->setText(QStringLiteral("往返"));
                     // Counts what the database is asked during the click. A successful correction
                     // closes the editor and lists the journal again within that same click, so
                     // those statements are taken off again below.
                     trips = RoundTrips([&] { Button(d, 0)->click(); });
                     if (mode == 2)
                         trips -= j.lastQueryStatements();
                 }));
    QTest::mouseClick(Button(j, mode == 2 ? 4 : 3), Qt::LeftButton);
    qInfo("%s: %lld round trips", QTest::currentDataTag(), trips);
    // Catches steps that never ran, which leave -1, and a counter that saw nothing; either would
    // slip under the budget.
    QVERIFY(trips > 0);
    QVERIFY2(trips <= budget, qPrintable(QString::number(trips)));
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.takeTexts().join(QLatin1Char('|'))));
    CheckSavedOnce(QStringLiteral("往返"), mode == 2);
}
