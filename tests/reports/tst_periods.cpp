// The period boxes' calendar and quick periods, and the period and filters
// the journal, the summary and the balance list remember per ledger.
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "ReportFixture.h"
#include "grid/GridList.h"
#include "journal/JournalFixture.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "journal/PeriodBoxes.h"
#include "journal/PeriodCalendar.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"

using namespace Qt::StringLiterals;
using JournalFixture::kLedger;
using JournalFixture::kOther;
using TestControls::Find;

namespace {

// With the default operators the operator chooser has 张三 at index 2, since index 0 stands for all
// operators. The tests below rely on that order.
const QString kAdmin = QStringLiteral("管理员");
const QString kZhang = QStringLiteral("张三");
const QString kItemA = QStringLiteral("物品A");
const QString kItemB = QStringLiteral("物品B");

// The ledger of JournalFixture (server date 2023-05-20, a Saturday) on a
// fresh database.
void Open(const QStringList &operators = {kAdmin, kZhang})
{
    // The database comes first: the ledger is then set up in the new one.
    TestDb::UseFreshSqlite();
    JournalFixture::OpenLedger({kItemA, kItemB}, operators);
}

// The five boxes of a period row share one name and differ by index, 0 to 4, in the order
// PeriodBoxes expects. In the windows with a period, "Cmb" is the start row and "Cmb2" the end
// row.
QList<QComboBox *> Row(QWidget &w, const QString &name)
{
    QList<QComboBox *> boxes;
    for (int i = 0; i < 5; ++i)
        boxes << Find<QComboBox>(w, name, i);
    return boxes;
}

// Gives the row as text such as "2023-05-01 00:00", so one comparison covers date, hour and
// minute.
QString Moment(QWidget &w, const QString &name)
{
    return PeriodBoxes::Text(Row(w, name));
}

// A failure leaves only this function, not the test that called it. Pass a day the month has: a 31
// April would be accepted and clamped to the 30th.
void SetMoment(QWidget &w, const QString &name, const QString &moment)
{
    QVERIFY2(PeriodBoxes::SelectWhole(Row(w, name), moment), qPrintable(moment));
}

// A window as the main window's menu opens it, without blocking.
Form &OpenWindow(const QString &name)
{
    // Any name but the first three opens the balance list, so a misspelt name does not fail here.
    Form *w = nullptr;
    if (name == QStringLiteral("MxLst"))
        w = &form<MxLst>();
    else if (name == QStringLiteral("HzLst"))
        w = &form<HzLst>();
    else if (name == QStringLiteral("ZmSh"))
        w = &form<ZmSh>();
    else
        w = &form<KcLst>();
    w->showModeless();
    return *w;
}

// Closed by its 返回 button, as a user closes it.
void CloseByButton(Form &w)
{
    // Button 2 is the way out in each window closed through here, as button 0 is the query. The
    // tests leave this way after making the choices they expect to find again.
    QTest::mouseClick(TestControls::Cmd(w, 2), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

// The focus is looked up anew for each key, because a key may move it or close the popup that had
// it. With no focus the check fails instead of passing a null widget on.
void Key(Qt::Key key)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, key);
}

// The section is the window's name, a # and the ledger's id, for example "MxLst#" followed by the
// id. That is what keeps the ledgers apart, and journalRemembers() writes its prepared values
// under the same section.
QString Remembered(const QString &window, const QString &ledger, const QString &key)
{
    return ReadSetting(QStringLiteral("晴簿云记账"), window + QStringLiteral("#") + ledger, key);
}

// The list gives an empty id for a line that is not an entry, so counting the non-empty ones
// leaves such lines out.
int EntryLines(const MxLst &j)
{
    int n = 0;
    for (const QString &id : j.list()->ids())
        n += id.isEmpty() ? 0 : 1;
    return n;
}

}  // namespace

// Qt Test calls a slot ending in _data before its namesake and then runs the namesake once per
// row, with init() and cleanup() around each run. Resetting on both sides gives the first run the
// same start as later ones and clears up after a failed one.
class TestPeriods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void quickPeriods_data();
    void quickPeriods();
    void reopenedPeriod_data();
    void reopenedPeriod();
    void boxDates();
    void quickButtons_data();
    void quickButtons();
    void calendar_data();
    void calendar();
    void journalRemembers();
    void summaryRemembers();
    void balanceRemembers_data();
    void balanceRemembers();
    void summaryDrillOverRemembered();
    void balanceDrillOverRemembered();
};

void TestPeriods::quickPeriods_data()
{
    QTest::addColumn<QDate>("today");
    // The period kind travels as an int and is cast back in quickPeriods().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    using Q = Journal::QuickPeriod;
    // A Saturday, five days after Monday the 15th, so the week starts inside the same month.
    const QDate sat(2023, 5, 20);
    QTest::newRow("today") << sat << int(Q::Today) << "2023-05-20 00:00"
                           << "2023-05-20 23:59";
    QTest::newRow("week from Monday") << sat << int(Q::ThisWeek) << "2023-05-15 00:00"
                                      << "2023-05-20 23:59";
    QTest::newRow("week on its Monday") << QDate(2023, 5, 15) << int(Q::ThisWeek) << "2023-05-15 00:00"
                                        << "2023-05-15 23:59";
    // 1 January 2023 is a Sunday, the last day of a week that began six days earlier, in the old
    // year.
    QTest::newRow("week over the new year") << QDate(2023, 1, 1) << int(Q::ThisWeek) << "2022-12-26 00:00"
                                            << "2023-01-01 23:59";
    QTest::newRow("month to date") << sat << int(Q::ThisMonth) << "2023-05-01 00:00"
                                   << "2023-05-20 23:59";
    QTest::newRow("last month of 30 days") << sat << int(Q::LastMonth) << "2023-04-01 00:00"
                                           << "2023-04-30 23:59";
    QTest::newRow("last month over the new year")
        << QDate(2023, 1, 1) << int(Q::LastMonth) << "2022-12-01 00:00"
        << "2022-12-31 23:59";
    // Stepping back a month from the 31st has no matching day in February, so the result must not
    // depend on today's day number.
    QTest::newRow("last February") << QDate(2023, 3, 31) << int(Q::LastMonth) << "2023-02-01 00:00"
                                   << "2023-02-28 23:59";
    QTest::newRow("last February, leap year") << QDate(2024, 3, 1) << int(Q::LastMonth) << "2024-02-01 00:00"
                                              << "2024-02-29 23:59";
    // The day boxes count every fourth year as a leap year.
    QTest::newRow("last February 2100") << QDate(2100, 3, 15) << int(Q::LastMonth) << "2100-02-01 00:00"
                                        << "2100-02-29 23:59";
    QTest::newRow("year to date") << sat << int(Q::ThisYear) << "2023-01-01 00:00"
                                  << "2023-05-20 23:59";
}

void TestPeriods::quickPeriods()
{
    QFETCH(QDate, today);
    QFETCH(int, kind);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // A period holds its ends as text. That lets it carry 2100-02-29, a day the boxes offer but
    // QDate rejects.
    const Period p = Journal::QuickPeriodOf(static_cast<Journal::QuickPeriod>(kind), today);
    QCOMPARE(p.from, from);
    QCOMPARE(p.to, to);
}

void TestPeriods::reopenedPeriod_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // "day" is when the period was remembered and "today" when it is shown again. A period that
    // was a quick period as seen from "day" is expected as the same quick period seen from
    // "today"; anything else comes back unchanged.
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<QString>("shownTo");
    const QDate may20(2023, 5, 20);
    // Seen from 20 May, 1 to 20 May is the month so far, so on 2 June it becomes 1 to 2 June.
    QTest::newRow("opening period, a month on")
        << "2023-05-01 00:00"
        << "2023-05-20 23:59" << may20 << QDate(2023, 6, 2) << "2023-06-01 00:00"
        << "2023-06-02 23:59";
    QTest::newRow("year to date, into the next year")
        << "2023-01-01 00:00"
        << "2023-05-20 23:59" << may20 << QDate(2024, 1, 3) << "2024-01-01 00:00"
        << "2024-01-03 23:59";
    // April was last month on 20 May. In June last month is May, and the end moves to the 31st,
    // not just on by one month from the 30th.
    QTest::newRow("last month") << "2023-04-01 00:00"
                                << "2023-04-30 23:59" << may20 << QDate(2023, 6, 2) << "2023-05-01 00:00"
                                << "2023-05-31 23:59";
    QTest::newRow("today") << "2023-05-19 00:00"
                           << "2023-05-19 23:59" << QDate(2023, 5, 19) << may20 << "2023-05-20 00:00"
                           << "2023-05-20 23:59";
    // On the first of a month today is the month so far: the opening period.
    QTest::newRow("the first, a month")
        << "2023-05-01 00:00"
        << "2023-05-01 23:59" << QDate(2023, 5, 1) << may20 << "2023-05-01 00:00"
        << "2023-05-20 23:59";
    QTest::newRow("a period of its own")
        << "2023-03-02 08:15"
        << "2023-04-30 22:45" << may20 << QDate(2023, 6, 2) << "2023-03-02 08:15"
        << "2023-04-30 22:45";
    // The dates are those of the month so far, but the start at 08:00 instead of 00:00 makes it a
    // period of the user's own, which stays put.
    QTest::newRow("the month, hours of its own")
        << "2023-05-01 08:00"
        << "2023-05-20 23:59" << may20 << QDate(2023, 6, 2) << "2023-05-01 08:00"
        << "2023-05-20 23:59";
    // With a null date there is nothing to measure the period against, so it is kept as it was.
    QTest::newRow("no day") << "2023-05-01 00:00"
                            << "2023-05-20 23:59" << QDate() << QDate(2023, 6, 2) << "2023-05-01 00:00"
                            << "2023-05-20 23:59";
}

// A running period remembered on one day runs on to the day it is shown again.
void TestPeriods::reopenedPeriod()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QDate, day);
    QFETCH(QDate, today);
    QFETCH(QString, shownFrom);
    QFETCH(QString, shownTo);
    const Period p = Journal::ReopenedPeriod({from, to}, day, today);
    QCOMPARE(p.from, shownFrom);
    QCOMPARE(p.to, shownTo);
}

// Boxes and calendar dates: whole moments or nothing, the day set last, a
// day the boxes allow but the calendar does not.
void TestPeriods::boxDates()
{
    // The boxes are children of this widget and go with it at the end of the test. No window or
    // database is needed.
    QWidget owner;
    QList<QComboBox *> from, to;
    for (int i = 0; i < 5; ++i) {
        from << new QComboBox(&owner);
        to << new QComboBox(&owner);
    }
    // The years offered run from ten before the given date to twenty after it: 2095 gives 2085 to
    // 2115, as the first and last day below confirm.
    PeriodBoxes::Fill(from, to, QDate(2095, 6, 1), 1);
    QVERIFY(PeriodBoxes::SelectWhole(from, QStringLiteral("2100-02-29 10:11")));
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2100-02-29 10:11"));
    // QDate has no 29 February 2100, so the date falls back to the 28th while the text keeps what
    // the boxes show.
    QCOMPARE(PeriodBoxes::Date(from), QDate(2100, 2, 28));
    QCOMPARE(PeriodBoxes::FirstDay(from), QDate(2085, 1, 1));
    QCOMPARE(PeriodBoxes::LastDay(from), QDate(2115, 12, 31));

    // Not offered, or not a moment: nothing changes.
    for (const QString &bad : {u"2084-01-01 00:00"_s, u"2100-13-01 00:00"_s, u"2100-01-01"_s, u""_s,
                               u"2100-01-01 24:00"_s, u"x100-01-01 00:00"_s})
        QVERIFY2(!PeriodBoxes::SelectWhole(from, bad), qPrintable(bad));
    // Checked once after all six refusals: the year before the range, month 13, a missing time,
    // empty text, hour 24 and a letter in the year. A refusal halfway through would otherwise
    // leave some boxes already changed.
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2100-02-29 10:11"));
    // A moment whose day the month lacks is clamped.
    QVERIFY(PeriodBoxes::SelectWhole(from, QStringLiteral("2101-04-31 10:11")));
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2101-04-30 10:11"));

    // From 31 January to 15 February and on to 31 March: the day is set after
    // the month, so the short month met on the way does not cut it.
    QVERIFY(PeriodBoxes::SelectWhole(from, QStringLiteral("2101-01-31 10:11")));
    QVERIFY(PeriodBoxes::SetDate(from, QDate(2101, 2, 15)));
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2101-02-15 10:11"));
    QVERIFY(PeriodBoxes::SetDate(from, QDate(2101, 3, 31)));
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2101-03-31 10:11"));
    // The year 2200 lies beyond 2115, so the date is refused as a whole and the row stays on 31
    // March.
    QVERIFY(!PeriodBoxes::SetDate(from, QDate(2200, 3, 1)));
    QCOMPARE(PeriodBoxes::Text(from), QStringLiteral("2101-03-31 10:11"));
}

void TestPeriods::quickButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The loop index picks the caption, the button and both expected ends, so the two arrays must
    // keep the order of the captions: today, this week, this month, last month, this year. Three
    // windows by five buttons make fifteen rows; the balance list has no period row and is left
    // out.
    const QStringList captions = Journal::QuickPeriodCaptions();
    const QString froms[5] = {u"2023-05-20 00:00"_s, u"2023-05-15 00:00"_s, u"2023-05-01 00:00"_s,
                              u"2023-04-01 00:00"_s, u"2023-01-01 00:00"_s};
    const QString tos[5] = {u"2023-05-20 23:59"_s, u"2023-05-20 23:59"_s, u"2023-05-20 23:59"_s,
                            u"2023-04-30 23:59"_s, u"2023-05-20 23:59"_s};
    for (const QString &window : {u"MxLst"_s, u"HzLst"_s, u"ZmSh"_s})
        for (int i = 0; i < 5; ++i)
            QTest::addRow("%s %s", qPrintable(window), qPrintable(captions.at(i)))
                << window << i << froms[i] << tos[i];
}

// Each quick period sets all ten boxes, hours and minutes too.
void TestPeriods::quickButtons()
{
    QFETCH(QString, window);
    QFETCH(int, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    Open();
    Ui::Script script;
    Form &w = OpenWindow(window);
    // Both moments differ from the expected ones in year, month, day, hour and minute, whichever
    // button is pressed. So no box can be right merely because the button left it alone.
    SetMoment(w, QStringLiteral("Cmb"), QStringLiteral("2020-02-29 10:11"));
    SetMoment(w, QStringLiteral("Cmb2"), QStringLiteral("2021-03-31 12:13"));
    auto *b = Find<QToolButton>(w, QStringLiteral("CmdPeriod"), button);
    QVERIFY(b);
    // Ties the button's index to its caption, so a change in the order of the buttons is not
    // mistaken for a wrong period.
    QCOMPARE(b->text(), Journal::QuickPeriodCaptions().at(button));
    QVERIFY(!b->accessibleName().isEmpty());
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(Moment(w, QStringLiteral("Cmb")), from);
    QCOMPARE(Moment(w, QStringLiteral("Cmb2")), to);
    QVERIFY(script.unexpected.isEmpty());
}

void TestPeriods::calendar_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("expected");
    // Left and Right move a day and Down a week; Return takes the day and Escape drops it. Three
    // steps right from 1 May give 4 May, and a week down from 31 January gives 7 February.
    const QList<int> threeOn{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return};
    const QList<int> weekOn{Qt::Key_Down, Qt::Key_Return};
    const QList<int> dayBack{Qt::Key_Left, Qt::Key_Return};
    const QList<int> cancelled{Qt::Key_Right, Qt::Key_Escape};
    QTest::newRow("journal start") << u"MxLst"_s << u"Cmb"_s << u"2023-05-01 00:00"_s << threeOn
                                   << u"2023-05-04 00:00"_s;
    // 31 January a week on: February on the way, the day set after it.
    QTest::newRow("journal end into February")
        << u"MxLst"_s << u"Cmb2"_s << u"2023-01-31 23:59"_s << weekOn << u"2023-02-07 23:59"_s;
    // To the last day of a longer month: a day set before the month would be
    // cut to the shorter month's last day.
    QTest::newRow("journal start to 31 March")
        << u"MxLst"_s << u"Cmb"_s << u"2023-02-10 07:05"_s
        << QList<int>{Qt::Key_PageDown, Qt::Key_End, Qt::Key_Return} << u"2023-03-31 07:05"_s;
    // One day back changes year, month and day at once, while 08:30 must stay.
    QTest::newRow("journal back over the new year")
        << u"MxLst"_s << u"Cmb"_s << u"2023-01-01 08:30"_s << dayBack << u"2022-12-31 08:30"_s;
    QTest::newRow("journal Esc") << u"MxLst"_s << u"Cmb2"_s << u"2023-05-20 23:59"_s << cancelled
                                 << u"2023-05-20 23:59"_s;
    // 2024 is a leap year: the calendar opens on the 29th, and seven days on is 7 March.
    QTest::newRow("summary start from 29 February")
        << u"HzLst"_s << u"Cmb"_s << u"2024-02-29 00:00"_s << weekOn << u"2024-03-07 00:00"_s;
    QTest::newRow("summary end") << u"HzLst"_s << u"Cmb2"_s << u"2023-03-31 23:59"_s << dayBack
                                 << u"2023-03-30 23:59"_s;
    QTest::newRow("audit end") << u"ZmSh"_s << u"Cmb2"_s << u"2023-05-31 23:59"_s << weekOn
                               << u"2023-06-07 23:59"_s;
    // The selection has already moved to 2 May when Escape comes, so this shows that moving about
    // does not reach the boxes before Return.
    QTest::newRow("summary Esc") << u"HzLst"_s << u"Cmb"_s << u"2023-05-01 00:00"_s << cancelled
                                 << u"2023-05-01 00:00"_s;
}

// The calendar opens on the boxes' date within the years they offer; the day
// chosen by keys sets year, month and day of its own row alone.
void TestPeriods::calendar()
{
    QFETCH(QString, window);
    QFETCH(QString, row);
    QFETCH(QString, shown);
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);
    Open();
    Ui::Script script;
    Form &w = OpenWindow(window);
    // Key() sends to the focus widget, and there is none unless a window of the application is
    // active.
    QApplication::setActiveWindow(&w);
    const QString other = row == QStringLiteral("Cmb") ? QStringLiteral("Cmb2") : QStringLiteral("Cmb");
    // Noted before anything is touched, to show at the end that the other row did not move.
    const QString otherBefore = Moment(w, other);
    // The row is set before the click because the calendar takes its date from the boxes as it
    // opens.
    SetMoment(w, row, shown);
    auto *cal = Find<PeriodCalendar>(w, row == QStringLiteral("Cmb") ? u"CmdCal"_s : u"CmdCal2"_s);
    QVERIFY(cal);
    QVERIFY(!cal->accessibleName().isEmpty());
    QTest::mouseClick(cal, Qt::LeftButton);
    QTRY_VERIFY(cal->isOpen());
    QCOMPARE(cal->calendar()->selectedDate(), QDate::fromString(shown.left(10), u"yyyy-MM-dd"_s));
    // The same range as in boxDates(), ten years back and twenty on, now counted from the server
    // date's year 2023.
    QCOMPARE(cal->calendar()->minimumDate(), QDate(2013, 1, 1));
    QCOMPARE(cal->calendar()->maximumDate(), QDate(2043, 12, 31));
    // The popup may take the focus a little after it opens, and keys sent earlier would land in
    // the window behind it. The first half of the condition guards against there being no focus
    // widget yet.
    QTRY_VERIFY(QApplication::focusWidget() && cal->calendar()->isAncestorOf(QApplication::focusWidget()));
    for (int k : keys)
        Key(Qt::Key(k));
    QTRY_VERIFY(!cal->isOpen());
    // The whole row is compared, so the hour and minute are shown to be untouched as well.
    QCOMPARE(Moment(w, row), expected);
    QCOMPARE(Moment(w, other), otherBefore);
    QVERIFY(script.unexpected.isEmpty());
}

// The journal's period and filters come back at the next opening under the
// same ledger, under no other; what the boxes and lists can no longer show
// falls back to its default.
void TestPeriods::journalRemembers()
{
    Open();
    Ui::Script script;
    {
        Form &w = OpenWindow(u"MxLst"_s);
        // The period matches no quick period, so it must come back exactly and not run on to a
        // later date.
        SetMoment(w, u"Cmb"_s, u"2023-03-02 08:15"_s);
        SetMoment(w, u"Cmb2"_s, u"2023-04-30 22:45"_s);
        Find<QComboBox>(w, "CmbGX1")->setCurrentIndex(1);
        // 物品 is typed text and not one of the items 物品A and 物品B, so a list index could not bring
        // it back; the text itself has to be remembered.
        Find<QComboBox>(w, "CmbItm")->setCurrentText(u"物品"_s);
        Find<QComboBox>(w, "CmbSL")->setCurrentIndex(2);
        Find<QLineEdit>(w, "TxtBZ")->setText(u"退货 两箱"_s);
        JournalFixture::Choose(Find<QComboBox>(w, "CmbUsr"), kZhang);
        Find<QComboBox>(w, "CmbSort")->setCurrentIndex(1);
        CloseByButton(w);
    }
    // As the README describes the entries.
    QCOMPARE(Remembered(u"MxLst"_s, kLedger, u"From"_s), u"2023-03-02 08:15"_s);
    QCOMPARE(Remembered(u"MxLst"_s, kLedger, u"Remark"_s), u"退货 两箱"_s);
    // The operator is kept by name and not by index, which is what makes it possible to notice
    // later that 张三 has gone from the list.
    QCOMPARE(Remembered(u"MxLst"_s, kLedger, u"Operator"_s), kZhang);
    // The day is the server date at the time, not the period's end on 30 April. Without it a
    // running period could not be told from a fixed one.
    QCOMPARE(Remembered(u"MxLst"_s, kLedger, u"Day"_s), u"2023-05-20"_s);

    // The period and the operator's index are parameters because those are what the later openings
    // change; the other filters must come back alike each time.
    auto check = [](Form &w, const QString &from, const QString &to, int usr) {
        QCOMPARE(Moment(w, u"Cmb"_s), from);
        QCOMPARE(Moment(w, u"Cmb2"_s), to);
        QCOMPARE(Find<QComboBox>(w, "CmbGX1")->currentIndex(), 1);
        QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentText(), u"物品"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbSL")->currentIndex(), 2);
        QCOMPARE(Find<QLineEdit>(w, "TxtBZ")->text(), u"退货 两箱"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbUsr")->currentIndex(), usr);
        QCOMPARE(Find<QComboBox>(w, "CmbSort")->currentIndex(), 1);
    };
    {
        Form &w = OpenWindow(u"MxLst"_s);
        check(w, u"2023-03-02 08:15"_s, u"2023-04-30 22:45"_s, 2);
        // The journal lists with the filters it shows.
        QTest::mouseClick(TestControls::Cmd(w, 0), Qt::LeftButton);
        // Nothing matches these filters, and the one message saying so is expected. Taking it here
        // keeps it out of later checks.
        QCOMPARE(script.takeTexts(), QStringList{u"没有符合条件的数据！"_s});
        w.close();
    }

    // Another ledger opens with the defaults.
    App().LedgerId = kOther;
    {
        Form &w = OpenWindow(u"MxLst"_s);
        // With nothing remembered for this ledger, the period is the month up to the server date
        // and the filters are at their first entries.
        QCOMPARE(Moment(w, u"Cmb"_s), u"2023-05-01 00:00"_s);
        QCOMPARE(Moment(w, u"Cmb2"_s), u"2023-05-20 23:59"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentIndex(), 0);
        QCOMPARE(Find<QLineEdit>(w, "TxtBZ")->text(), QString());
        QCOMPARE(Find<QComboBox>(w, "CmbUsr")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>(w, "CmbSort")->currentIndex(), 0);
        w.close();
    }

    // An operator gone from the list means all operators; periods the boxes
    // cannot show keep the default row.
    App().LedgerId = kLedger;
    // The cast holds because the fixture registers a FakeMain under this name. The list is cut
    // before the window opens, so that the remembered 张三 finds no match and the chooser falls back
    // to index 0.
    static_cast<FakeMain *>(App().Windows[u"Kuang"_s].get())->operators = {kAdmin};
    // The month remembered on 30 April runs to today.
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"From"_s, u"2023-04-01 00:00"_s);
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"To"_s, u"2023-04-30 23:59"_s);
    // The day decides how April is read. Remembered on 30 April it is the month so far and runs on
    // to 1 to 20 May; remembered on 20 May it would be last month and stay April.
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"Day"_s, u"2023-04-30"_s);
    {
        Form &w = OpenWindow(u"MxLst"_s);
        check(w, u"2023-05-01 00:00"_s, u"2023-05-20 23:59"_s, 0);
        w.close();
    }
    // The day is today's now, so nothing runs on. 1999 lies before the first year offered, 2013,
    // and the extra " x" means the end is no moment at all; 31 April alone would be clamped to the
    // 30th instead of refused.
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"Day"_s, u"2023-05-20"_s);
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"From"_s, u"1999-01-01 00:00"_s);
    WriteSetting(u"晴簿云记账"_s, u"MxLst#"_s + kLedger, u"To"_s, u"2023-04-31 23:59 x"_s);
    {
        Form &w = OpenWindow(u"MxLst"_s);
        check(w, u"2023-05-01 00:00"_s, u"2023-05-20 23:59"_s, 0);
        w.close();
    }
    QVERIFY(script.unexpected.isEmpty());
}

void TestPeriods::summaryRemembers()
{
    Open();
    Ui::Script script;
    {
        Form &w = OpenWindow(u"HzLst"_s);
        // Hours of its own keep this period from being taken for a quick one, so it must return
        // unchanged.
        SetMoment(w, u"Cmb"_s, u"2022-12-01 06:00"_s);
        SetMoment(w, u"Cmb2"_s, u"2023-02-28 18:30"_s);
        Find<QComboBox>(w, "CmbGX1")->setCurrentIndex(1);
        Find<QComboBox>(w, "CmbItm")->setCurrentText(u"苹"_s);
        // The box is ticked by default, as the other ledger shows below, so only the unticked
        // state proves that it is remembered.
        Find<QCheckBox>(w, "Chk")->setChecked(false);
        CloseByButton(w);
    }
    {
        Form &w = OpenWindow(u"HzLst"_s);
        QCOMPARE(Moment(w, u"Cmb"_s), u"2022-12-01 06:00"_s);
        QCOMPARE(Moment(w, u"Cmb2"_s), u"2023-02-28 18:30"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbGX1")->currentIndex(), 1);
        QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentText(), u"苹"_s);
        QVERIFY(!Find<QCheckBox>(w, "Chk")->isChecked());
        w.close();
    }
    // Changing the id alone is enough to switch, since the remembered values are filed under it.
    App().LedgerId = kOther;
    {
        Form &w = OpenWindow(u"HzLst"_s);
        QCOMPARE(Moment(w, u"Cmb"_s), u"2023-05-01 00:00"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentIndex(), 0);
        QVERIFY(Find<QCheckBox>(w, "Chk")->isChecked());
        w.close();
    }
    QVERIFY(script.unexpected.isEmpty());
}

void TestPeriods::balanceRemembers_data()
{
    // The index chosen in the comparison box, where 0 is also the default.
    QTest::addColumn<int>("compare");
    QTest::addColumn<QString>("value");
    QTest::newRow("less than 12.5") << 1 << u"12.5"_s;
    // An emptied value box is a choice too: no quantity filter.
    QTest::newRow("no quantity filter") << 0 << QString();
}

void TestPeriods::balanceRemembers()
{
    QFETCH(int, compare);
    QFETCH(QString, value);
    Open();
    Ui::Script script;
    {
        Form &w = OpenWindow(u"KcLst"_s);
        Find<QComboBox>(w, "CmbGX1")->setCurrentIndex(1);
        // In this window "Cmb" is the item box, not a period row as in the other three.
        Find<QComboBox>(w, "Cmb")->setCurrentText(u"物品"_s);
        Find<QComboBox>(w, "CmbGX2")->setCurrentIndex(compare);
        Find<QLineEdit>(w, "Txt")->setText(value);
        CloseByButton(w);
    }
    {
        Form &w = OpenWindow(u"KcLst"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbGX1")->currentIndex(), 1);
        QCOMPARE(Find<QComboBox>(w, "Cmb")->currentText(), u"物品"_s);
        QCOMPARE(Find<QComboBox>(w, "CmbGX2")->currentIndex(), compare);
        // The default here is "0", so an empty text that was remembered must be told apart from
        // nothing remembered. In the second row this is the check that does it, as the comparison
        // index 0 equals its default.
        QCOMPARE(Find<QLineEdit>(w, "Txt")->text(), value);
        w.close();
    }
    App().LedgerId = kOther;
    {
        Form &w = OpenWindow(u"KcLst"_s);
        QCOMPARE(Find<QComboBox>(w, "Cmb")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>(w, "CmbGX2")->currentIndex(), 0);
        QCOMPARE(Find<QLineEdit>(w, "Txt")->text(), u"0"_s);
        w.close();
    }
    QVERIFY(script.unexpected.isEmpty());
}

namespace {

// 物品A: two entries of 张三 in April, one of 管理员 in May; 物品B one in May.
void SeedDrill()
{
    // The two April entries lie before the default period that starts on 1 May, which is how the
    // drill-down tests tell one period from another: 物品A has three entries from April on but one
    // from May on. The rows are 10, -4 and 3, a balance of 9.
    QVERIFY(
        TestDb::AddEntry(kLedger, kZhang, u"2023-04-03 09:00"_s, u"K04033240000"_s, kItemA, 10, u"进货"_s));
    QVERIFY(
        TestDb::AddEntry(kLedger, kZhang, u"2023-04-20 09:00"_s, u"K04203240000"_s, kItemA, -4, u"出库"_s));
    QVERIFY(
        TestDb::AddEntry(kLedger, kAdmin, u"2023-05-10 09:00"_s, u"K05103240000"_s, kItemA, 3, QString()));
    QVERIFY(
        TestDb::AddEntry(kLedger, kAdmin, u"2023-05-11 09:00"_s, u"K05113240000"_s, kItemB, 2, QString()));
}

// Journal filters that would hide every row the drill-downs mean to show.
void RememberNarrowJournal()
{
    Form &w = OpenWindow(u"MxLst"_s);
    // January 2022 comes before all the seeded entries, the item is the wrong one for the
    // drill-down and no entry has this remark. If any of these filters leaked into the drilled
    // journal, rows would be missing there.
    SetMoment(w, u"Cmb"_s, u"2022-01-01 00:00"_s);
    SetMoment(w, u"Cmb2"_s, u"2022-01-31 23:59"_s);
    Find<QComboBox>(w, "CmbGX1")->setCurrentIndex(1);
    Find<QComboBox>(w, "CmbItm")->setCurrentText(kItemB);
    Find<QComboBox>(w, "CmbSL")->setCurrentIndex(2);
    Find<QLineEdit>(w, "TxtBZ")->setText(u"无此备注"_s);
    JournalFixture::Choose(Find<QComboBox>(w, "CmbUsr"), kAdmin);
    Find<QComboBox>(w, "CmbSort")->setCurrentIndex(1);
    CloseByButton(w);
}

// The numbers start at -1, which no check expects, so a journal that never opened cannot pass for
// one with default filters.
struct Seen {
    QString from, to, item;
    int match = -1, direction = -1, user = -1, order = -1;
    QString remark;
    int entries = -1;
    QStringList ids;
};

// Runs while the journal is open as a modal dialog. Everything is read before close(), and the
// close is needed for the double-click that opened the dialog to return. The cast is valid only
// when the handler is registered for MxLst.
void Record(Seen &seen, QDialog &d)
{
    auto &j = static_cast<MxLst &>(d);
    seen.from = Moment(j, u"Cmb"_s);
    seen.to = Moment(j, u"Cmb2"_s);
    seen.item = j.itemCombo()->currentText();
    seen.match = Find<QComboBox>(j, "CmbGX1")->currentIndex();
    seen.direction = Find<QComboBox>(j, "CmbSL")->currentIndex();
    seen.remark = Find<QLineEdit>(j, "TxtBZ")->text();
    seen.user = Find<QComboBox>(j, "CmbUsr")->currentIndex();
    seen.order = Find<QComboBox>(j, "CmbSort")->currentIndex();
    seen.entries = EntryLines(j);
    seen.ids = j.list()->ids();
    d.close();
}

// What the drill-down left of the journal's own remembered filters: all of it.
void CheckNarrowJournalKept()
{
    // January 2022 was not last month on 20 May 2023 nor any other running period, so it is
    // expected back unchanged.
    Form &w = OpenWindow(u"MxLst"_s);
    QCOMPARE(Moment(w, u"Cmb"_s), u"2022-01-01 00:00"_s);
    QCOMPARE(Find<QComboBox>(w, "CmbItm")->currentText(), kItemB);
    QCOMPARE(Find<QComboBox>(w, "CmbSL")->currentIndex(), 2);
    QCOMPARE(Find<QLineEdit>(w, "TxtBZ")->text(), u"无此备注"_s);
    QCOMPARE(Find<QComboBox>(w, "CmbSort")->currentIndex(), 1);
    w.close();
}

}  // namespace

// The summary's drill-down lists every entry of its line's item in its
// period, whatever the journal remembered; the remembered order stays; and
// the drilled journal does not overwrite what the journal remembers.
void TestPeriods::summaryDrillOverRemembered()
{
    Open();
    // The entries must be in place before the summary is queried, and the narrow filters
    // remembered before the drill-down opens the journal.
    SeedDrill();
    Ui::Script script;
    RememberNarrowJournal();

    Form &w = OpenWindow(u"HzLst"_s);
    // Only the start is moved, to take in the April entries; the end stays at the default 20 May
    // 23:59.
    SetMoment(w, u"Cmb"_s, u"2023-04-01 00:00"_s);
    QTest::mouseClick(TestControls::Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    auto *lst = Find<GridList>(w, "Lst");
    const int line = Fixture::LineOf(*lst, kItemA);
    // The first three lines of the grid, 0 to 2, are not data. The check also catches the -1 that
    // LineOf() gives when the item is not listed.
    QVERIFY(line > 2);
    Seen seen;
    // The handler is set before the double-click, because the click does not return until the
    // dialog is closed.
    script.modal(u"MxLst"_s, [&](QDialog &d) { Record(seen, d); });
    Fixture::DoubleClickLine(*lst, line);
    // DoubleClickLine() sends a click and then a double-click; together they must open the journal
    // just once.
    QCOMPARE(script.modals, QStringList{u"MxLst"_s});
    QCOMPARE(seen.from, u"2023-04-01 00:00"_s);
    QCOMPARE(seen.to, u"2023-05-20 23:59"_s);
    QCOMPARE(seen.item, kItemA);
    QCOMPARE(seen.match, 0);
    QCOMPARE(seen.direction, 0);
    QCOMPARE(seen.remark, QString());
    QCOMPARE(seen.user, 0);
    // The sort order is the one remembered choice that carries over, as it hides no rows.
    QCOMPARE(seen.order, 1);
    // The entries of 3 April, 20 April and 10 May; 物品B's entry of 11 May is left out.
    QCOMPARE(seen.entries, 3);
    QCOMPARE(script.takeTexts(), QStringList());
    w.close();

    // Done after the drilled journal has closed, since closing is when it could have overwritten
    // the remembered filters.
    CheckNarrowJournalKept();
    QVERIFY(script.unexpected.isEmpty());
}

// The balance list's drill-down moves the journal's opening period back to
// the item's latest entry, not a remembered period that ended before it.
void TestPeriods::balanceDrillOverRemembered()
{
    Open();
    SeedDrill();
    Ui::Script script;
    RememberNarrowJournal();

    Form &w = OpenWindow(u"KcLst"_s);
    // The balance list has no period of its own to pass on, so unlike the summary it leaves the
    // journal to find one.
    QTest::mouseClick(TestControls::Cmd(w, 0), Qt::LeftButton);
    QCOMPARE(script.takeTexts(), QStringList());
    auto *lst = Find<GridList>(w, "Lst");
    const int line = Fixture::LineOf(*lst, kItemA);
    QVERIFY(line > 2);
    Seen seen;
    script.modal(u"MxLst"_s, [&](QDialog &d) { Record(seen, d); });
    Fixture::DoubleClickLine(*lst, line);
    QCOMPARE(script.modals, QStringList{u"MxLst"_s});
    // The latest entry of 物品A, on 10 May, already lies in the default period, so the start stays
    // at 1 May. Measured against the remembered January 2022 the result would be a different one.
    QCOMPARE(seen.from, u"2023-05-01 00:00"_s);
    QCOMPARE(seen.to, u"2023-05-20 23:59"_s);
    QCOMPARE(seen.item, kItemA);
    QCOMPARE(seen.direction, 0);
    QCOMPARE(seen.remark, QString());
    QCOMPARE(seen.user, 0);
    QVERIFY(seen.ids.contains(u"K05103240000"_s));
    // The two April entries fall before the start, which leaves the entry of 10 May alone.
    QCOMPARE(seen.entries, 1);
    w.close();

    CheckNarrowJournalKept();
    QVERIFY(script.unexpected.isEmpty());
}

QTEST_MAIN(TestPeriods)
#include "tst_periods.moc"
