/*
 * Checks the text, number, date and address helpers of TextUtil against fixed expectations, with
 * the clock, the database and the shell replaced by test doubles. Table-driven tests take their
 * rows from a function with the suffix _data and run once per row; the others work through one
 * scenario in order. State sits in the global App() object, so it is reset and given a fixed clock
 * before each test, and the clock hook is removed afterwards. The two large number tests draw from
 * seeded generators, so a failure comes back with the same values on the next run.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <cmath>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/TextUtil.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
// The time of day is deliberately not midnight: a date that falls back to today must come out as
// 2026-12-18 00:00, so a result that kept 14:30:05 would show up as wrong.
const QDateTime kClock(QDate(2026, 12, 18), QTime(14, 30, 5));
}

// Qt Test calls the private slots by name: initTestCase once at the start, init and cleanup around
// each test run, and name_data before name. A data slot that loses its matching name no longer
// feeds its test. Column names and types must agree with the QFETCH lines, since they are matched
// only at run time.
class TstTextUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        // The reset comes before the hook, so that nothing it does to the shared state can take
        // the fixed clock away again.
        TestEnv::ResetState();
        App().Hooks.now = [] { return kClock; };
    }
    // This has to be done here and not at the end of a test: a failing QCOMPARE returns from the
    // test at once, and a hook that refers to a local variable of that test would then outlive it.
    void cleanup() { App().Hooks.now = nullptr; }

    void cleanTxt_data();
    void cleanTxt();
    void visibleText_data();
    void visibleText();
    void numStr_data();
    void numStr();
    void numStrWidthOfManyValues();
    void numStrOfCentsAsFormatted();
    void serverTextKey_data();
    void serverTextKey();
    void dateAndTime();
    void parseDate_data();
    void parseDate();
    void serverNowAsksOncePerDay();
    void serverNowKeepsCallersResult();
    void shellOpen_data();
    void shellOpen();
    void shellOpenLocalFile();
};

// Each row gives two texts and the folding the server applies; "same" tells whether that server
// would hold them equal. Rows with both flags off expect an exact match, rows with foldCase alone
// ignore letter case only.
void TstTextUtil::serverTextKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("foldCase");
    QTest::addColumn<bool>("foldWidth");
    QTest::addColumn<bool>("same");
    QTest::newRow("exact server: letter case differs") << u"Box"_qs << u"BOX"_qs << false << false << false;
    QTest::newRow("exact server: trailing blank differs")
        << u"A4纸"_qs << u"A4纸 "_qs << false << false << false;
    QTest::newRow("case-blind server: letter case") << u"Box"_qs << u"bOX"_qs << true << false << true;
    QTest::newRow("case-blind server: width still differs")
        << u"Ａ4纸"_qs << u"A4纸"_qs << true << false << false;
    QTest::newRow("SQL Server: full-width letter and digit")
        << u"Ａ４纸"_qs << u"A4纸"_qs << true << true << true;
    QTest::newRow("SQL Server: full-width lower case") << u"ａ4纸"_qs << u"A4纸"_qs << true << true << true;
    // Blanks at the end do not count here, while the exact server above tells "A4纸" from "A4纸 ".
    // Leading and inner blanks still count, so the key may not simply drop blanks.
    QTest::newRow("SQL Server: trailing blanks") << u"A4纸  "_qs << u"A4纸"_qs << true << true << true;
    QTest::newRow("SQL Server: trailing ideographic blank")
        << u"A4纸\u3000"_qs << u"A4纸"_qs << true << true << true;
    QTest::newRow("SQL Server: leading blank counts") << u" A4纸"_qs << u"A4纸"_qs << true << true << false;
    QTest::newRow("SQL Server: inner blank counts") << u"A 4纸"_qs << u"A4纸"_qs << true << true << false;
    QTest::newRow("SQL Server: full-width punctuation")
        << u"纸（A）"_qs << u"纸(A)"_qs << true << true << true;
}

void TstTextUtil::serverTextKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, foldCase);
    QFETCH(bool, foldWidth);
    QFETCH(bool, same);
    // Only the equality of the two keys is checked, not their text, so the form of a key can
    // change as long as equal texts still meet.
    QCOMPARE(ServerTextKey(a, foldCase, foldWidth) == ServerTextKey(b, foldCase, foldWidth), same);
}

void TstTextUtil::cleanTxt_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // One text goes through all replacements: the outer blanks and the apostrophe go, the comma
    // becomes full-width, and the two box-drawing lines become "|" and "-".
    QTest::newRow("all replacements") << u" a'b,c│d─e "_qs << u"ab，c|d-e"_qs;
    QTest::newRow("only blanks") << u"    "_qs << QString();
    QTest::newRow("inner blanks stay") << u"  物品  A  "_qs << u"物品  A"_qs;
    QTest::newRow("tabs are not blanks") << u"\tx\t"_qs << u"\tx\t"_qs;
    QTest::newRow("line breaks vanish") << u"a\r\nb\rc\nd"_qs << u"abcd"_qs;
    // Trimming comes first: a blank behind a final line break stays.
    QTest::newRow("not trimmed again") << u"abc \n"_qs << u"abc "_qs;
    // Trimming sees the apostrophe as the first character and stops there. Once the apostrophe is
    // removed the blank leads the text, and it is not trimmed a second time.
    QTest::newRow("blank before apostrophe stays") << u"' x'"_qs << u" x"_qs;
    QTest::newRow("full-width comma untouched") << u"a，b"_qs << u"a，b"_qs;
    QTest::newRow("empty") << QString() << QString();
    // Stored text keeps hidden format characters; only what is shown drops them.
    QTest::newRow("format characters stay")
        << u" \u202E5.4321\u2066\u200B\uFEFF "_qs << u"\u202E5.4321\u2066\u200B\uFEFF"_qs;
}

void TstTextUtil::cleanTxt()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(CleanTxt(in), out);
}

void TstTextUtil::visibleText_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain text unchanged") << u"苹果 12"_qs << u"苹果 12"_qs;
    QTest::newRow("override") << u"\u202E5.4321"_qs << u"5.4321"_qs;
    // Takes the first and last character of each hidden range, 200B-200F, 202A-202E, 2060-2064 and
    // 2066-2069, and the single characters FEFF and 061C.
    QTest::newRow("every range, ends included")
        << u"a\u200B\u200Fb\u202A\u202Ec\u2060\u2064d\u2066\u2069e\uFEFF\u061Cf"_qs << u"abcdef"_qs;
    // These lie just outside the ranges. U+2065 sits between two of them, so merging 2060-2064 and
    // 2066-2069 into one range would wrongly drop it.
    QTest::newRow("neighbours stay") << u"\u200A\u2010\u2029\u202F\u2065\u206A\u061B\uFEFE"_qs
                                     << u"\u200A\u2010\u2029\u202F\u2065\u206A\u061B\uFEFE"_qs;
    QTest::newRow("only hidden characters") << u"\u202E\u2067"_qs << QString();
    QTest::newRow("right-to-left letters stay") << u"\u05D0\u0627"_qs << u"\u05D0\u0627"_qs;
    QTest::newRow("surrogate pair stays") << u"\U0001F600\u200B"_qs << u"\U0001F600"_qs;
}

void TstTextUtil::visibleText()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(VisibleText(in), out);
}

// The expected text has at most 15 significant digits and at most eight decimals, no trailing
// zeros, no exponent and no negative zero.
void TstTextUtil::numStr_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("10") << 10.0 << u"10"_qs;
    QTest::newRow("0.5 never .5") << 0.5 << u"0.5"_qs;
    QTest::newRow("-0.25") << -0.25 << u"-0.25"_qs;
    QTest::newRow("-0.5") << -0.5 << u"-0.5"_qs;
    QTest::newRow("1/3") << 1.0 / 3 << u"0.33333333"_qs;
    QTest::newRow("2/3") << 2.0 / 3 << u"0.66666667"_qs;
    QTest::newRow("-2/3") << -2.0 / 3 << u"-0.66666667"_qs;
    // The sum is stored as 0.30000000000000004; cutting to 15 significant digits removes the dust.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << u"0.3"_qs;
    QTest::newRow("0") << 0.0 << u"0"_qs;
    QTest::newRow("-0") << -0.0 << u"0"_qs;
    QTest::newRow("nine decimals") << 1.123456789 << u"1.12345679"_qs;
    QTest::newRow("eight decimals kept") << 1.12345678 << u"1.12345678"_qs;
    // The half of the 15-digit text rounds away from zero.
    QTest::newRow("half up") << 0.123456785 << u"0.12345679"_qs;
    QTest::newRow("half down negative") << -0.123456785 << u"-0.12345679"_qs;
    QTest::newRow("rounding carries") << 9.999999999 << u"10"_qs;
    QTest::newRow("tiny rounds to 0") << -1e-9 << u"0"_qs;
    QTest::newRow("small, no exponent") << 0.00001 << u"0.00001"_qs;
    QTest::newRow("large, no exponent") << 1e20 << u"100000000000000000000"_qs;
    // Nine digits before the point leave six for the decimals, so here the 15-digit limit cuts
    // before the limit of eight decimals does.
    QTest::newRow("15 significant digits") << 123456789.123456789 << u"123456789.123457"_qs;
    QTest::newRow("twelve characters") << -12345678.25 << u"-12345678.25"_qs;
}

void TstTextUtil::numStr()
{
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(NumStr(x), text);
    // The width must count the sign and the point too: "-12345678.25" is 1 + 8 + 1 + 2 = 12
    // characters.
    QCOMPARE(NumStrWidth(x), text.size());
}

// The width of NumStr found without it, over values of every size and
// precision that quantities and running balances take.
void TstTextUtil::numStrWidthOfManyValues()
{
    QRandomGenerator rng(19);
    // A running sum of cents, with the dust its additions leave.
    double balance = 0;
    for (int i = 0; i < 200000; ++i) {
        // The upper bound is exclusive, so the scale runs from 1e-12 to 1e21 and x reaches about
        // 5e20 either side of zero.
        const double scale = std::pow(10.0, rng.bounded(-12, 22));
        const double x = (rng.generateDouble() - 0.5) * scale;
        const double cents = std::round(x * 100) / 100;
        balance += double(rng.bounded(-100000, 100000)) / 100;
        // x / scale lies between -0.5 and 0.5, so the last value stays between 9.999999985 and
        // 9.999999995. That is just below the carry to 10, where the width would fall from ten
        // characters to two.
        for (const double v : {x, cents, std::round(x), balance, 9.99999999 + x / scale * 1e-8})
            if (NumStrWidth(v) != NumStr(v).size())
                QFAIL(qPrintable(
                    QStringLiteral("%1: %2 for %3").arg(v, 0, 'g', 17).arg(NumStrWidth(v)).arg(NumStr(v))));
    }
}

// Whole cents and their running sums, near and off them by a few units of
// the last place, near powers of ten: NumStr gives the 15-digit text Qt's
// own formatting gives, wherever that has no exponent and at most eight
// decimals (NumStr then has nothing to round).
void TstTextUtil::numStrOfCentsAsFormatted()
{
    QRandomGenerator random(17);
    QList<double> values = {0.01,
                            0.015,
                            0.005,
                            0.1 + 0.2,
                            9.995,
                            9.999999999999998,
                            10.000000000000002,
                            99999999999.99,
                            1e11,
                            99999999999.994,
                            0.07,
                            123456789.125,
                            -0.3,
                            1e-3};
    double sum = 0;
    for (int i = 0; i < 200000; ++i) {
        const qint64 cents = qint64(random.bounded(200001)) - 100000;
        // Steps from -1000.00 to 1000.00. The neighbours one unit of the last place away, added
        // below, must print like the clean value because 15 digits do not show them.
        sum += double(cents) / 100;
        values << sum << double(cents) / 100 << std::nextafter(double(cents) / 100, 1e300)
               << std::nextafter(sum, -1e300);
        // Gives multiples of 0.5 up to about 537 million either side of zero. With 1e-6 added,
        // nine digits and six decimals just fill the 15 digits; times 1e-7 the steps become 5e-8,
        // which just fits eight decimals.
        const double big = double(qint64(random.bounded(1u << 31)) * 50 - (1ll << 31) * 25) / 100;
        values << big << big + 1e-6 << big * 1e-7;
    }
    // A sum whose 15-digit text shows dust beyond the eighth decimal: within
    // 4e-9 of whole cents, NumStr gives the cents (as x rounded to eight
    // places shows them).
    for (int i = 0; i < 20000; ++i) {
        const double cents = double(qint64(random.bounded(2000000001u)) - 1000000000) / 100;
        // The offsets stay below 5e-9, half a unit of the eighth decimal, so rounding to eight
        // places gives back the cents. The last two values have no cents at all and must print as
        // "0".
        values << cents + 3e-12 << cents - 3e-12 << cents + 2e-9 << cents - 2e-9 << 3e-9 << -3.9e-9;
    }
    int compared = 0, dusty = 0;
    for (const double x : values) {
        QString formatted = QString::number(x, 'g', 15);
        const qsizetype point = formatted.indexOf(QLatin1Char('.'));
        // The size behind the point is the number of decimals. With no exponent and at most eight
        // of them, Qt's text can be compared as it stands.
        if (!formatted.contains(QLatin1Char('e')) && (point < 0 || formatted.size() - point - 1 <= 8)) {
            // The difference is taken on x * 100, so 4e-7 here means 4e-9 on x itself. For example
            // 3e-9 gives 3e-7 and is let in.
            ++compared;
        } else if (std::abs(x) < 1e6 && std::abs(x * 100 - std::nearbyint(x * 100)) < 4e-7) {
            // Builds the expected text by hand: eight decimals, then the zeros at the end, then a
            // bare point. A value such as 12.500000002 goes from "12.50000000" to "12.5".
            formatted = QString::number(x, 'f', 8);
            while (formatted.endsWith(QLatin1Char('0')))
                formatted.chop(1);
            if (formatted.endsWith(QLatin1Char('.')))
                formatted.chop(1);
            // -3.9e-9 rounds to nothing but can keep its sign, so "-0.00000000" would be stripped
            // to "-0".
            if (formatted == QLatin1String("-0"))
                formatted = QStringLiteral("0");
            ++dusty;
        } else {
            // Values with an exponent or with real digits beyond the eighth decimal have no simple
            // expected text and are left out.
            continue;
        }
        if (NumStr(x) != formatted)
            QFAIL(qPrintable(QStringLiteral("%1: %2, not %3").arg(x, 0, 'g', 17).arg(NumStr(x), formatted)));
    }
    // Guards against an empty pass: if the conditions above sorted out too many values, the loop
    // would compare little and still succeed.
    QVERIFY(compared > 1000000);
    QVERIFY(dusty > 20000);
}

void TstTextUtil::dateAndTime()
{
    QCOMPARE(DateStr(QDate(2013, 1, 9)), u"2013-01-09"_qs);
    QCOMPARE(DateStr(QDate(2014, 3, 5)), u"2014-03-05"_qs);
    App().Hooks.now = [] { return QDateTime(QDate(2013, 1, 11), QTime(8, 5, 59, 990)); };
    // The 59.99 seconds are cut off, not rounded up to 08:06.
    QCOMPARE(TimeStr(), u"08:05"_qs);
    QCOMPARE(LocalNow(), QDateTime(QDate(2013, 1, 11), QTime(8, 5, 59, 990)));
    App().Hooks.now = nullptr;
    // Without a hook LocalNow reads the real clock; the few seconds allow for a slow run between
    // the two readings.
    QVERIFY(qAbs(LocalNow().secsTo(QDateTime::currentDateTime())) < 5);
}

// "cleaned" is what the caller's text must hold after the call. A text that yields no date gives
// today at midnight instead of an invalid value.
void TstTextUtil::parseDate_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QDateTime>("result");
    QTest::addColumn<QString>("cleaned");
    const QDateTime today(kClock.date(), QTime(0, 0));
    auto d = [](int y, int m, int day, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, m, day), QTime(h, mi, s, ms));
    };
    // complete forms
    QTest::newRow("journal time") << u"2013-01-11 08:51"_qs << d(2013, 1, 11, 8, 51)
                                  << u"2013-01-11 08:51"_qs;
    QTest::newRow("slashes, one digit") << u"2013/1/5"_qs << d(2013, 1, 5) << u"2013/1/5"_qs;
    QTest::newRow("H:MM:SS") << u"2013-1-5 8:05:09"_qs << d(2013, 1, 5, 8, 5, 9) << u"2013-1-5 8:05:09"_qs;
    QTest::newRow("gateway text") << u"2026-12-18 14:30:05"_qs << d(2026, 12, 18, 14, 30, 5)
                                  << u"2026-12-18 14:30:05"_qs;
    QTest::newRow("ISO with T") << u"2026-12-18T14:30:05"_qs << d(2026, 12, 18, 14, 30, 5)
                                << u"2026-12-18T14:30:05"_qs;
    QTest::newRow("fraction") << u"2026-12-18 14:30:05.123"_qs << d(2026, 12, 18, 14, 30, 5, 123)
                              << u"2026-12-18 14:30:05.123"_qs;
    // The zone is read over, not applied: the hour stays 14. The fraction .5 means 500
    // milliseconds, not 5.
    QTest::newRow("zone suffix") << u"2026-12-18 14:30:05.5+08"_qs << d(2026, 12, 18, 14, 30, 5, 500)
                                 << u"2026-12-18 14:30:05.5+08"_qs;
    QTest::newRow("outer blanks cleaned") << u"  2013-01-11  "_qs << d(2013, 1, 11) << u"2013-01-11"_qs;
    // the lenient reader
    QTest::newRow("two-digit year first") << u"13.1.11"_qs << d(2013, 1, 11) << u"13.1.11"_qs;
    QTest::newRow("year first, Chinese") << u"2013年1月11日"_qs << d(2013, 1, 11) << u"2013年1月11日"_qs;
    QTest::newRow("year last: day, month") << u"11日1月2013年"_qs << d(2013, 1, 11) << u"11日1月2013年"_qs;
    QTest::newRow("year alone") << u"2026"_qs << d(2026, 1, 1) << u"2026"_qs;
    QTest::newRow("year and month") << u"2020 12"_qs << d(2020, 12, 1) << u"2020 12"_qs;
    QTest::newRow("year outside 2000-2029") << u"2035"_qs << today << u"2035"_qs;
    QTest::newRow("no digits") << u"昨天"_qs << today << u"昨天"_qs;
    QTest::newRow("empty") << QString() << today << QString();
    QTest::newRow("blanks only") << u"   "_qs << today << QString();
    QTest::newRow("1999 keeps 99") << u"1999.12.31"_qs << d(2099, 12, 31) << u"1999.12.31"_qs;
    QTest::newRow("one-digit year") << u"5 3"_qs << d(2005, 3, 1) << u"5 3"_qs;
    QTest::newRow("runs of separators") << u"2013 -- 1 -- 11"_qs << d(2013, 1, 11) << u"2013 -- 1 -- 11"_qs;
    QTest::newRow("comma and apostrophe cleaned") << u"'2013,1,2"_qs << d(2013, 1, 2) << u"2013，1，2"_qs;
    // The time is impossible, so the text is not taken as a complete form; the date in front of it
    // is kept and the time becomes midnight.
    QTest::newRow("hour 25: read leniently")
        << u"2013-02-03 25:00"_qs << d(2013, 2, 3) << u"2013-02-03 25:00"_qs;
    // no calendar date from the numbers: today
    QTest::newRow("month 13, year last") << u"11.13.2013"_qs << today << u"11.13.2013"_qs;
    QTest::newRow("30th of February") << u"2013-02-30"_qs << today << u"2013-02-30"_qs;
    QTest::newRow("digits too long") << u"2013 99999999999 1"_qs << today << u"2013 99999999999 1"_qs;
}

void TstTextUtil::parseDate()
{
    QFETCH(QString, in);
    QFETCH(QDateTime, result);
    QFETCH(QString, cleaned);
    QString var = in;
    const QDateTime got = ParseDate(var);
    QVERIFY(got.isValid());
    QCOMPARE(got, result);
    QCOMPARE(var, cleaned);
    // A const text selects the overload that cannot write back; it must still read the uncleaned
    // input to the same date.
    QCOMPARE(ParseDate(std::as_const(in)), result);
}

void TstTextUtil::serverNowAsksOncePerDay()
{
    Ui::Script script;
    TestDb::UseFreshSqlite();
    const QString good = App().Db.sqliteFile;
    const QString serverToday = DateStr(QDate::currentDate());
    // The local calendar is wrong; the server's date wins.
    QDateTime local(QDate(2013, 1, 11), QTime(23, 0));
    // The hook refers to the variable itself, so assigning to it later moves the clock without
    // setting the hook again.
    App().Hooks.now = [&local] { return local; };
    QCOMPARE(ServerNow(), serverToday);

    // With the server gone the same day is answered from the cache.
    // A file where a folder should be: the database cannot be opened.
    App().Db.sqliteFile = good + u"/x.sqlite"_qs;
    // Drops the connection in use, so that a new query would have to open the broken path and only
    // the cache can still answer.
    ResetConnection();
    QCOMPARE(ServerNow(), serverToday);

    // Next local day: the server is asked again; down, the local date is used
    // silently and cached.
    local = QDateTime(QDate(2013, 1, 12), QTime(0, 1));
    QCOMPARE(ServerNow(), u"2013-01-12"_qs);
    App().Db.sqliteFile = good;
    ResetConnection();
    // The server can be reached again, yet the local date stays: a fallback is kept for the rest
    // of its day like a real answer.
    QCOMPARE(ServerNow(), u"2013-01-12"_qs);

    // The same day number a month later is another day.
    local = QDateTime(QDate(2013, 2, 12), QTime(9, 0));
    // The last cached day was 12 January, so comparing the day of the month alone would wrongly
    // return 2013-01-12 here.
    QCOMPARE(ServerNow(), serverToday);
    QCOMPARE(App().ServerDateDay, 12);
    // Falling back to the local date must not show the user anything.
    QVERIFY(script.messages.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

// A result the caller still holds must keep its fields, value and row count while ServerNow does
// its own work on the same database.
void TstTextUtil::serverNowKeepsCallersResult()
{
    TestDb::UseFreshSqlite();
    const DbResult held = RunQuery(u"SELECT '物品A' AS ITEM"_qs);
    QVERIFY(held.ok());
    QCOMPARE(ServerNow(), DateStr(QDate::currentDate()));
    QCOMPARE(held.fields, QStringList{u"ITEM"_qs});
    QCOMPARE(held.value(), u"物品A"_qs);
    QCOMPARE(held.count(), 1);
}

void TstTextUtil::shellOpen_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("opened");  // "" = nothing handed to the shell
    QTest::newRow("http") << u"http://www.example.com/a?b=1"_qs << u"http://www.example.com/a?b=1"_qs;
    // The address is handed on in the form QUrl gives it: scheme and host in lower case, the path
    // unchanged.
    QTest::newRow("HTTPS upper case") << u"HTTPS://Example.com/x"_qs << u"https://example.com/x"_qs;
    QTest::newRow("no host") << u"http:"_qs << QString();
    QTest::newRow("other scheme") << u"javascript:alert(1)"_qs << QString();
    QTest::newRow("ftp") << u"ftp://example.com/"_qs << QString();
    QTest::newRow("file URL text") << u"file:///etc/hostname"_qs << QString();
    QTest::newRow("missing file") << u"/no/such/file.csv"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
    // Only a whole http or https address with a host is opened.
    QTest::newRow("existing file") << u"/etc/hostname"_qs << QString();
    QTest::newRow("script named like an address") << u"httpfoo.sh"_qs << QString();
    QTest::newRow("program with arguments") << u"HTTP /bin/sh -c id"_qs << QString();
    QTest::newRow("no slashes") << u"http:example.com"_qs << QString();
    QTest::newRow("one slash") << u"http:/example.com"_qs << QString();
    QTest::newRow("slashes without host") << u"https://"_qs << QString();
    QTest::newRow("blank in host") << u"http://exa mple.com/"_qs << QString();
    QTest::newRow("line break") << u"http://example.com/\nx"_qs << QString();
    QTest::newRow("port and query") << u"http://example.com:8080/p?q=1#f"_qs
                                    << u"http://example.com:8080/p?q=1#f"_qs;
}

void TstTextUtil::shellOpen()
{
    QFETCH(QString, target);
    QFETCH(QString, opened);
    Ui::Script script;
    ShellOpen(target);
    // An empty expectation means an empty list; a list holding one empty text would mean that
    // something was opened.
    QCOMPARE(script.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void TstTextUtil::shellOpenLocalFile()
{
    Ui::Script script;
    const QString path = QDir(TestEnv::TempFolder()).filePath(u"导出 #1 100%.csv"_qs);
    QFile f(path);
    // Opening for writing creates the empty file, which has to exist before ShellOpenFile is asked
    // for it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A file is opened only as the file just exported, never as an address.
    ShellOpen(path);
    QCOMPARE(script.opened.size(), 0);
    // A folder exists too but is refused, so being present on disk is not enough.
    ShellOpenFile(TestEnv::TempFolder());
    QCOMPARE(script.opened.size(), 0);
    ShellOpenFile(path);
    QCOMPARE(script.opened.size(), 1);
    // "#" and "%" in the name survive: the address is built, not glued.
    const QUrl url(script.opened.first());
    // In a glued address "#" would start a fragment and cut the path off at "导出 "; turning the
    // address back into a path shows that the whole name came through.
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), path);
}

QTEST_MAIN(TstTextUtil)
#include "tst_textutil.moc"
