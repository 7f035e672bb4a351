/*
 * Checks the balance chart from the bottom up: splitting a span into day, week or month buckets,
 * reading an item's series from the database, drawing it in the widget, and opening it from two
 * list windows. The window tests seed the same small ledger, register a handler for the modal
 * dialog before triggering it, and compare most of what the handler copied out once the dialog has
 * closed. State is reset before and after each test, so a test opens its own ledger where it needs
 * one.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "ReportFixture.h"
#include "chart/BalanceChart.h"
#include "chart/BalanceSeries.h"
#include "chart/ZsTu.h"
#include "core/TextUtil.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/KcLst.h"
#include "support/Controls.h"

using namespace TestControls;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ChartBucket)

// The balance chart: its series from the grouped statement, the buckets of
// its bars, the widget's axes and hover, and the window opened from the
// balance list and the journal.
namespace {

QDate D(const char *s)
{
    return QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyy-MM-dd"));
}

// Entries of "apple" and of other items, ledgers and deleted rows.
void SeedLedger()
{
    // For a period from 2024-05-01 the opening is 5 - 1.5 = 3.5. Up to 2024-05-20 apple changes by
    // 10 - 4 + 2 - 0.25 + 1 = 8.75, giving 12.25, and the entry one minute after the period lifts
    // the whole life to 112.25. The entries at 00:00 and 23:59 sit exactly on the limits and must
    // count.
    Fixture::Entry(u"2024-03-30 08:00"_s, u"apple"_s, 5);
    Fixture::Entry(u"2024-04-30 23:59"_s, u"apple"_s, -1.5);
    Fixture::Entry(u"2024-05-01 00:00"_s, u"apple"_s, 10);
    Fixture::Entry(u"2024-05-01 18:00"_s, u"apple"_s, -4);
    Fixture::Entry(u"2024-05-01 19:00"_s, u"apple"_s, 2);
    Fixture::Entry(u"2024-05-07 08:00"_s, u"apple"_s, -0.25);
    Fixture::Entry(u"2024-05-20 23:59"_s, u"apple"_s, 1);
    Fixture::Entry(u"2024-05-21 00:00"_s, u"apple"_s, 100);
    Fixture::Entry(u"2024-05-02 08:00"_s, u"bean"_s, 7);
    // A deleted row is one whose ledger field holds more than the bare ledger id; the row after it
    // belongs to another ledger. Their amounts are so large that a query letting either in would
    // miss the expected sums by far.
    Fixture::Entry(u"2024-05-03 08:00"_s, u"apple"_s, 1000,
                   u"管理员#"_s + Fixture::Ledger + u"#2024-05-06 08:00"_s);
    Fixture::Entry(u"2024-05-03 08:00"_s, u"apple"_s, 2000, u"13900000000"_s);
}

}  // namespace

class TestChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void buckets_data();
    void buckets();
    void statement_data();
    void statement();
    void widget();
    void fromBalanceList();
    void fromJournal();
    void screenshots();
};

void TestChart::buckets_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<ChartBucket>("bucket");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDate>("firstStart");
    QTest::newRow("a week") << D("2024-05-01") << D("2024-05-07") << ChartBucket::Day << 7 << D("2024-05-01");
    QTest::newRow("62 days") << D("2024-05-01") << D("2024-07-01") << ChartBucket::Day << 62
                             << D("2024-05-01");
    // 2024-05-01 is a Wednesday, so the first week starts on the Monday before the span. The
    // Monday 63 days later is 2024-07-01, so the last day falls into a tenth week. One day less,
    // in the row above, still gives day buckets.
    QTest::newRow("63 days, weeks from Monday")
        << D("2024-05-01") << D("2024-07-02") << ChartBucket::Week << 10 << D("2024-04-29");
    QTest::newRow("400 days") << D("2024-01-01") << D("2025-02-03") << ChartBucket::Week << 58
                              << D("2024-01-01");
    QTest::newRow("months") << D("2023-01-15") << D("2024-05-02") << ChartBucket::Month << 17
                            << D("2023-01-01");
}

void TestChart::buckets()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(ChartBucket, bucket);
    QFETCH(int, count);
    QFETCH(QDate, firstStart);
    QCOMPARE(BucketFor(first, last), bucket);
    BalanceSeries s;
    s.first = first;
    s.last = last;
    s.opening = 3;
    // The totals must survive any bucketing: 2 + 4 = 6 up and 1.5 + 4 = 5.5 down. In the row of a
    // week first.addDays(6) is also last, so two records share a day and both have to count.
    s.days = {{first, 2, 0}, {first.addDays(6), 0, 1.5}, {last, 4, 4}};
    const QList<BucketSums> b = Bucketed(s, bucket);
    QCOMPARE(b.size(), count);
    QCOMPARE(b.first().start, firstStart);
    // The last bucket may reach past the span, hence >=. Between the outer ends the loop below
    // allows neither gap nor overlap.
    QVERIFY(b.last().end >= last);
    double inc = 0, dec = 0;
    for (int i = 0; i < b.size(); ++i) {
        inc += b.at(i).increase;
        dec += b.at(i).decrease;
        if (i > 0)
            QCOMPARE(b.at(i).start, b.at(i - 1).end.addDays(1));
    }
    QCOMPARE(inc, 6.0);
    QCOMPARE(dec, 5.5);
    QCOMPARE(s.balanceAt(first.addDays(-1)), 3.0);
    QCOMPARE(s.balanceAt(last), 3 + 6 - 5.5);
}

void TestChart::statement_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const QString &b : TestDb::Backends()) {
        QTest::newRow(qPrintable(b + u" period"_s)) << b << u"2024-05-01 00:00"_s << u"2024-05-20 23:59"_s;
        QTest::newRow(qPrintable(b + u" whole life"_s)) << b << QString() << QString();
    }
}

void TestChart::statement()
{
    QFETCH(QString, backend);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(TestDb::UseBackend(backend));
    Fixture::OpenLedger();
    SeedLedger();
    BalanceSeries s;
    QVERIFY(ReadBalanceSeries(u"apple"_s, from, to, &s));

    // What the database holds for apple, by day.
    const QList<QStringList> rows = TestDb::Rows(u"SELECT TM, SL FROM Zhang WHERE ZBID = ? AND ITEM = ?"_s,
                                                 {Fixture::Ledger, u"apple"_s});
    // The expectation is worked out here from the raw rows, apart from the code under test. The
    // query asks for the exact ledger id, which leaves out the deleted row and the other ledger.
    double opening = 0;
    QMap<QDate, QPair<double, double>> days;
    for (const QStringList &r : rows) {
        const double q = r.at(1).toDouble();
        // Times are fixed-width text with the year first, so comparing strings compares times.
        // Both limits are inclusive: an entry at 2024-05-01 00:00 is not less than from and goes
        // to the days, not to the opening.
        if (!from.isEmpty() && r.at(0) < from) {
            opening += q;
            continue;
        }
        if (!to.isEmpty() && r.at(0) > to)
            continue;
        // A day not met before starts at 0 and 0. Decreases are kept as positive amounts in the
        // second value, so -0.25 on 2024-05-07 becomes (0, 0.25).
        auto &d = days[D(qPrintable(r.at(0).left(10)))];
        (q < 0 ? d.second : d.first) += std::abs(q);
    }
    QCOMPARE(s.opening, opening);
    QCOMPARE(s.days.size(), days.size());
    int i = 0;
    // QMap walks its keys in ascending order, so this also demands that the series lists its days
    // by date, with one record for a day.
    for (auto it = days.cbegin(); it != days.cend(); ++it, ++i) {
        QCOMPARE(s.days.at(i).day, it.key());
        QCOMPARE(s.days.at(i).increase, it.value().first);
        QCOMPARE(s.days.at(i).decrease, it.value().second);
    }
    QCOMPARE(s.first, from.isEmpty() ? D("2024-03-30") : D("2024-05-01"));
    // Without a period the span runs to the last entry (dated after today here).
    QCOMPARE(s.last, to.isEmpty() ? D("2024-05-21") : D("2024-05-20"));
}

void TestChart::widget()
{
    App().QtyWord = u"存量"_s;
    BalanceSeries s;
    s.first = D("2024-05-01");
    s.last = D("2024-05-10");
    s.opening = 2;
    // The balance is 2 at first, 7 from 2024-05-03 and -1 from 2024-05-06, so the chart also meets
    // a value below zero.
    s.days = {{D("2024-05-03"), 5, 0}, {D("2024-05-06"), 0, 8}};
    BalanceChart c;
    c.resize(800, 400);
    c.setSeries(s, u"存量"_s);
    QCOMPARE(c.bucket(), ChartBucket::Day);
    // The date axis runs left to right; each day has its own stretch.
    QVERIFY(c.xOf(D("2024-05-01")) < c.xOf(D("2024-05-02")));
    // Takes the middle of a day's stretch, so rounding at its edges cannot tip x into the
    // neighbouring day. For 2024-05-10 this needs xOf to answer for the day after the series ends.
    for (const QDate &d : {D("2024-05-01"), D("2024-05-03"), D("2024-05-06"), D("2024-05-10")}) {
        const int x = (c.xOf(d) + c.xOf(d.addDays(1))) / 2;
        QCOMPARE(c.dateAt(x), d);
        QVERIFY2(
            c.hoverTextAt(x).startsWith(d.toString(u"yyyy-MM-dd"_s) + u"  存量："_s + NumStr(s.balanceAt(d))),
            qPrintable(c.hoverTextAt(x)));
    }
    QCOMPARE(c.hoverTextAt(c.xOf(D("2024-05-03")) + 2), u"2024-05-03  存量：7  当日增加 5，减少 0"_s);
    QVERIFY(c.hoverTextAt(0).isEmpty());
    // The step line and the bars: blue above, green up and red down below.
    const QImage img = c.image();
    auto hasColour = [&](QRgb rgb) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff))
                    return true;
        return false;
    };
    QVERIFY(hasColour(qRgb(0x2e, 0x9e, 0x4f)));
    QVERIFY(hasColour(qRgb(0xd0, 0x40, 0x40)));
    // With month buckets the balance stays that of the hovered day, 7, while increase and decrease
    // cover the whole month, so the 8 taken out on 2024-05-06 already shows on 2024-05-03.
    c.setBucket(ChartBucket::Month);
    QCOMPARE(c.hoverTextAt(c.xOf(D("2024-05-03")) + 2), u"2024-05-03  存量：7  当月增加 5，减少 8"_s);
}

void TestChart::fromBalanceList()
{
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    // Only the balance list's own right: the chart needs nothing more.
    App().Permissions = u"0000100000000000"_s;
    Ui::Script script;
    KcLst &w = form<KcLst>();
    w.setWindowTitle(u"物品存量表"_s);
    w.showModeless();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    GridList *lst = Find<GridList>(w, "Lst");
    const int line = Fixture::LineOf(*lst, u"apple"_s);
    QVERIFY(line > 0);

    // The name is given without an ending and the file is looked for with .png, so saving has to
    // add it. A file left by an earlier run is removed, else it could pass for the new one.
    const QString png = QDir(TestEnv::TempFolder()).filePath(u"apple-chart"_s);
    QFile::remove(png + u".png"_s);
    BalanceSeries seen;
    int bucketIndex = -1;
    QSize shown;
    // The handler is registered first because a modal dialog holds up its caller until it closes.
    // Values are copied out for later checks, since a failing QCOMPARE returns only from the
    // function it stands in, here the lambda.
    script.modal(u"ZsTu"_s, [&](QDialog &d) {
        auto &z = static_cast<ZsTu &>(d);
        seen = z.chart()->series();
        bucketIndex = z.bucketBox()->currentIndex();
        shown = z.chart()->size();
        script.saveAs(png);
        QTest::mouseClick(Cmd(d, 0), Qt::LeftButton);
        QTest::mouseClick(Cmd(d, 1), Qt::LeftButton);
        // The box's entries follow the order of ChartBucket: index 2 gives months, and the index
        // found at the start is compared with the enum's number below.
        z.bucketBox()->setCurrentIndex(2);
        QCOMPARE(z.chart()->bucket(), ChartBucket::Month);
        QTest::mouseClick(Cmd(d, 2), Qt::LeftButton);
    });
    QAction *entry = MenuEntry(w, "Menu_Chart");
    QCOMPARE(entry->text(), u"余额走势图"_s);
    RightClickRow(*lst, line);
    QCOMPARE(script.menus, QStringList{u"Menu_Lst"_s});
    QCOMPARE(lst->selectedLine(), line);
    QVERIFY(entry->isEnabled());
    entry->trigger();
    QCOMPARE(script.modals, QStringList{u"ZsTu"_s});
    // The whole life of the item: from its first entry, no opening.
    QCOMPARE(seen.opening, 0.0);
    QCOMPARE(seen.first, D("2024-03-30"));
    QCOMPARE(seen.balanceAt(seen.last), 112.25);
    QCOMPARE(bucketIndex, int(BucketFor(seen.first, seen.last)));
    const QImage saved(png + u".png"_s);
    QCOMPARE(saved.size(), shown);
    QCOMPARE(QApplication::clipboard()->image().size(), shown);
    QCOMPARE(script.takeTexts(), QStringList{u"图片已保存！"_s});

    // The totals line and rule lines lead to no chart; the button asks for a line.
    script.modals.clear();
    RightClickRow(*lst, Fixture::LineOf(*lst, u"   合计："_s));
    QVERIFY(!entry->isEnabled());
    QTest::mouseClick(Find<QPushButton>(w, "CmdChart"), Qt::LeftButton);
    QCOMPARE(script.takeTexts().size(), 1);
    QVERIFY(script.modals.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

void TestChart::fromJournal()
{
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    Ui::Script script;
    MxLst &w = form<MxLst>();
    w.showModeless();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    GridList *lst = w.list();
    int line = -1;
    for (int i = 0; i < lst->count(); ++i)
        if (!lst->id(i).isEmpty() && lst->line(i).contains(u"apple"_s)) {
            line = i;
            break;
        }
    QVERIFY(line > 0);
    BalanceSeries seen;
    script.modal(u"ZsTu"_s, [&](QDialog &d) {
        seen = static_cast<ZsTu &>(d).chart()->series();
        d.close();
    });
    QAction *entry = MenuEntry(w, "Menu_Chart");
    RightClickRow(*lst, line);
    QCOMPARE(lst->selectedLine(), line);
    QVERIFY(entry->isEnabled());
    entry->trigger();
    QCOMPARE(script.modals, QStringList{u"ZsTu"_s});
    // The journal's period, starting from the opening balance.
    QCOMPARE(seen.opening, 3.5);
    QCOMPARE(seen.first, D("2024-05-01"));
    QCOMPARE(seen.last, D("2024-05-20"));
    QCOMPARE(seen.balanceAt(seen.last), 3.5 + 10 - 4 + 2 - 0.25 + 1);

    // The button does the same for the selected entry line.
    script.modal(u"ZsTu"_s, [&](QDialog &d) { d.close(); });
    lst->selectLine(line);
    QTest::mouseClick(Find<QPushButton>(w, "CmdChart"), Qt::LeftButton);
    // The list of modals is not cleared in between, so 2 means one opening by the menu and one by
    // the button.
    QCOMPARE(script.modals.size(), 2);
    QVERIFY(script.unexpected.isEmpty());
}

// On a real X server (QINGBU_SCREENSHOT_DIR set): the chart with its hover
// and the print preview of the balance list, taken with import.
void TestChart::screenshots()
{
    const QString dir = qEnvironmentVariable("QINGBU_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("screenshots only on a real X server with QINGBU_SCREENSHOT_DIR");
    TestDb::UseFreshSqlite();
    Fixture::OpenLedger();
    SeedLedger();
    // One entry a day from 2024-01-01 to 2024-04-29, with amounts scattered between -4.5 and 5.5
    // so that the line rises and falls.
    for (int k = 0; k < 120; ++k)
        Fixture::Entry(QDate(2024, 1, 1).addDays(k).toString(u"yyyy-MM-dd 10:00"_s), u"apple"_s,
                       (k * 37) % 11 - 4.5);
    Ui::Script script;
    KcLst &w = form<KcLst>();
    w.setWindowTitle(u"物品存量表"_s);
    w.showModeless();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    GridList *lst = Find<GridList>(w, "Lst");
    // qWait keeps the event loop running so the window can be painted; execute then blocks until
    // the picture of the whole screen is taken, while the dialog is still open.
    auto shoot = [&](const QString &name) {
        QTest::qWait(800);
        QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, dir + u"/"_s + name});
    };
    script.modal(u"ZsTu"_s, [&](QDialog &d) {
        auto &z = static_cast<ZsTu &>(d);
        const QDate day = z.chart()->series().last.addDays(-20);
        QTest::mouseMove(z.chart(), QPoint(z.chart()->xOf(day) + 2, z.chart()->height() / 3));
        shoot(u"chart.png"_s);
        d.close();
    });
    lst->selectLine(Fixture::LineOf(*lst, u"apple"_s));
    QTest::mouseClick(Find<QPushButton>(w, "CmdChart"), Qt::LeftButton);
    script.modal(u"PrintPreview"_s, [&](QDialog &d) {
        d.showMaximized();
        shoot(u"preview.png"_s);
        d.close();
    });
    QTest::mouseClick(Find<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
    QCOMPARE(script.modals, (QStringList{u"ZsTu"_s, u"PrintPreview"_s}));
    w.close();

    // The journal of the period, some pages long, and the chart of its item
    // by day from the period's opening.
    for (int k = 0; k < 90; ++k)
        Fixture::Entry(
            QDateTime(QDate(2024, 5, 2), QTime(8, 0)).addSecs(k * 4 * 3600).toString(u"yyyy-MM-dd HH:mm"_s),
            k % 4 ? u"apple"_s : u"bean"_s, (k * 53) % 17 - 8);
    MxLst &j = form<MxLst>();
    j.showModeless();
    QTest::mouseClick(Cmd(j, 0), Qt::LeftButton);
    script.modal(u"PrintPreview"_s, [&](QDialog &d) {
        d.showMaximized();
        shoot(u"journal-preview.png"_s);
        d.close();
    });
    QTest::mouseClick(Find<QPushButton>(j, "CmdPrint"), Qt::LeftButton);
    script.modal(u"ZsTu"_s, [&](QDialog &d) {
        auto &z = static_cast<ZsTu &>(d);
        QTest::mouseMove(z.chart(), QPoint(z.chart()->xOf(QDate(2024, 5, 7)) + 2, z.chart()->height() / 2));
        shoot(u"journal-chart.png"_s);
        d.close();
    });
    j.list()->selectLine(Fixture::LineOf(*j.list(), j.list()->line(3).left(20)));
    QTest::mouseClick(Find<QPushButton>(j, "CmdChart"), Qt::LeftButton);
    QCOMPARE(script.modals.size(), 4);
    j.close();
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
