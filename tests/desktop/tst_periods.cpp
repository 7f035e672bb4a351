// The period boxes' calendar buttons and quick periods on a real X server:
// keys go to whatever widget holds the keyboard focus, clicks are the
// pointer's.
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "Desktop.h"
#include "core/AppState.h"
#include "journal/JournalFixture.h"
#include "journal/MxLst.h"
#include "journal/PeriodBoxes.h"
#include "journal/PeriodCalendar.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"

using namespace Qt::StringLiterals;
using TestControls::Find;

namespace {

// The whole caption shows: the button is at least as large as it asks.
bool Whole(const QWidget *b)
{
    const bool whole = b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height();
    if (!whole)
        qWarning("%s: %d×%d, needs %d×%d", qPrintable(b->objectName()), b->width(), b->height(),
                 b->sizeHint().width(), b->sizeHint().height());
    return whole;
}

// A click of the pointer on w's centre; the X server counts device pixels.
bool ClickOn(const QWidget *w)
{
    const QPointF at = QPointF(w->mapToGlobal(w->rect().center())) * w->devicePixelRatioF();
    return DesktopTest::ClickAt(at.toPoint());
}

void Key(Qt::Key key)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, key);
}

QString Moment(QWidget &w, const QString &row)
{
    QList<QComboBox *> boxes;
    for (int i = 0; i < 5; ++i)
        boxes << Find<QComboBox>(w, row, i);
    return PeriodBoxes::Text(boxes);
}

bool InCalendar(const PeriodCalendar *cal)
{
    QWidget *f = QApplication::focusWidget();
    return f && cal->calendar()->isAncestorOf(f);
}

Form &Open(const QString &window)
{
    Form *w = nullptr;
    if (window == u"MxLst"_s)
        w = &form<MxLst>();
    else if (window == u"HzLst"_s)
        w = &form<HzLst>();
    else
        w = &form<ZmSh>();
    w->showModeless();
    return *w;
}

}  // namespace

class TestPeriods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        TestDb::UseFreshSqlite();
        JournalFixture::OpenLedger({u"物品A"_s});
    }
    void cleanup() { TestEnv::ResetState(); }

    void calendarAndQuickPeriods_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("journal") << u"MxLst"_s;
        QTest::newRow("summary") << u"HzLst"_s;
        QTest::newRow("audit") << u"ZmSh"_s;
    }

    // Space on the calendar button opens the calendar with the focus in it;
    // arrows and Enter choose a day for that row alone, and neither Enter nor
    // Esc reaches the window (no query, no closing); a click on a quick
    // period sets both rows. Every new button shows its whole caption.
    void calendarAndQuickPeriods()
    {
        QFETCH(QString, window);
        Ui::Script script;
        Form &w = Open(window);
        QVERIFY(DesktopTest::Active(w));

        for (const QString &name : {u"CmdCal"_s, u"CmdCal2"_s}) {
            auto *b = Find<QToolButton>(w, name);
            QVERIFY(b);
            QVERIFY(Whole(b));
        }
        for (int i = 0; i < 5; ++i) {
            auto *b = Find<QToolButton>(w, u"CmdPeriod"_s, i);
            QVERIFY(b);
            QVERIFY(Whole(b));
        }

        // The audit's period runs to the month's end, the others' to today.
        const QString end = Moment(w, u"Cmb2"_s);
        const QDate endDay = QDate::fromString(end.left(10), u"yyyy-MM-dd"_s);
        QVERIFY(endDay.isValid());
        auto *cal = Find<PeriodCalendar>(w, u"CmdCal"_s);
        cal->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), cal);
        Key(Qt::Key_Space);
        QTRY_VERIFY(cal->isOpen());
        QTRY_VERIFY(InCalendar(cal));
        QCOMPARE(cal->calendar()->selectedDate(), QDate(2023, 5, 1));
        DesktopTest::ScreenShot(u"periods-calendar-"_s + window);
        Key(Qt::Key_Right);
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        QTRY_VERIFY(!cal->isOpen());
        QCOMPARE(Moment(w, u"Cmb"_s), u"2023-05-09 00:00"_s);
        QCOMPARE(Moment(w, u"Cmb2"_s), end);
        QTRY_COMPARE(QApplication::focusWidget(), cal);
        QVERIFY(w.isVisible());

        // Esc closes the calendar alone, the boxes unchanged.
        auto *cal2 = Find<PeriodCalendar>(w, u"CmdCal2"_s);
        cal2->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), cal2);
        Key(Qt::Key_Space);
        QTRY_VERIFY(InCalendar(cal2));
        Key(Qt::Key_Left);
        Key(Qt::Key_Escape);
        QTRY_VERIFY(!cal2->isOpen());
        QCOMPARE(Moment(w, u"Cmb2"_s), end);
        QTest::qWait(200);
        QVERIFY(w.isVisible());

        // The pointer: the end row's calendar, then a day chosen by keys.
        QVERIFY(ClickOn(cal2));
        QTRY_VERIFY(cal2->isOpen());
        QTRY_VERIFY(InCalendar(cal2));
        Key(Qt::Key_Up);
        Key(Qt::Key_Return);
        QTRY_VERIFY(!cal2->isOpen());
        QCOMPARE(Moment(w, u"Cmb2"_s), endDay.addDays(-7).toString(u"yyyy-MM-dd"_s) + u" 23:59"_s);

        auto *lastMonth = Find<QToolButton>(w, u"CmdPeriod"_s, 3);
        QVERIFY(ClickOn(lastMonth));
        QTRY_COMPARE(Moment(w, u"Cmb"_s), u"2023-04-01 00:00"_s);
        QCOMPARE(Moment(w, u"Cmb2"_s), u"2023-04-30 23:59"_s);
        DesktopTest::ScreenShot(u"periods-quick-"_s + window);

        // Nothing was queried or asked on the way.
        QVERIFY(script.messages.isEmpty());
        QVERIFY(script.unexpected.isEmpty());
        w.close();
    }
};

QTEST_MAIN(TestPeriods)
#include "tst_periods.moc"
