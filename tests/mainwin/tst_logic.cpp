// The main window's rules that need no window: the quantity text, entry ids,
// the ledger list values, server commands, permissions and announcements.

#include <QApplication>
#include <QDateTime>
#include <QPalette>
#include <QTest>

#include "core/Announcement.h"
#include "core/AppState.h"
#include "core/ConnectionCheck.h"
#include "mainwin/LedgerList.h"
#include "mainwin/Login.h"
#include "mainwin/QuickEntry.h"
#include "mainwin/ScreenTexts.h"
#include "mainwin/UserSettings.h"
#include "platform/Colours.h"
#include "support/TestEnv.h"

using QuickEntry::Failure;

// Qt Test pairs every slot ending in _data with the slot of the same name: the first fills a
// table, the second runs once per row and reads its cells with QFETCH. A column's name and type
// must match in both places, or the fetch aborts the run.
class TestLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test slot, so the environment stands before
    // anything here touches App().
    void initTestCase() { TestEnv::Init(); }

    // The status line's parts per screen: who on the bookkeeping screen
    // only, the ledger once opened, always where the data is.
    void statusParts_data()
    {
        // The link state travels as an int and is cast back to LinkCrypt in the test, so the enum
        // needs no meta-type of its own.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("link");
        QTest::addColumn<QDateTime>("lastSave");
        QTest::addColumn<QStringList>("parts");
        // statusParts passes this same date to StatusOf as the current day. Change both together,
        // or the "saved today" row turns into a dated one.
        const QDate today(2013, 1, 11);
        const QString db = QStringLiteral("数据：服务器 db1:5432 数据库 qingbu");
        // The test sets a ledger name and an operator for every row, so their absence here shows
        // that mode 0 leaves them out, not that they were empty.
        QTest::newRow("ledger screen, the file")
            << 0 << QStringLiteral("sqlite") << int(LinkCrypt::LocalFile) << QDateTime()
            << QStringList{QStringLiteral("数据：本机文件 /srv/账本.sqlite")};
        // From mode 1 on the ledger is named. The note in brackets belongs to the server form of
        // the data part; the file form in the row above carries none.
        QTest::newRow("login, encrypted")
            << 1 << QStringLiteral("postgresql") << int(LinkCrypt::Encrypted) << QDateTime()
            << QStringList{QStringLiteral("账本：仓库"), db + QStringLiteral("（加密连接）")};
        // A null QDateTime means that nothing was saved in this run. In mode 2 that is spelled
        // out, while modes 0 and 1 get no save part at all.
        QTest::newRow("bookkeeping, nothing saved yet")
            << 2 << QStringLiteral("odbc") << int(LinkCrypt::Plain) << QDateTime()
            << QStringList{QStringLiteral("操作员：张三"), QStringLiteral("账本：仓库"),
                           db + QStringLiteral("（未加密）"), QStringLiteral("上次保存：本次尚未保存")};
        // The time is cut to whole seconds: 08:51:02.345 reads 08:51:02. The day is left out
        // because it equals the day passed in.
        QTest::newRow("bookkeeping, saved today")
            << 2 << QStringLiteral("postgresql") << int(LinkCrypt::Unknown)
            << QDateTime(today, QTime(8, 51, 2, 345))
            << QStringList{QStringLiteral("操作员：张三"), QStringLiteral("账本：仓库"),
                           db + QStringLiteral("（是否加密由服务器决定）"),
                           QStringLiteral("上次保存：08:51:02")};
        // A program left running overnight names the day.
        QTest::newRow("bookkeeping, saved yesterday")
            << 2 << QStringLiteral("sqlite") << int(LinkCrypt::LocalFile)
            << QDateTime(today.addDays(-1), QTime(23, 59, 30))
            << QStringList{QStringLiteral("操作员：张三"), QStringLiteral("账本：仓库"),
                           QStringLiteral("数据：本机文件 /srv/账本.sqlite"),
                           QStringLiteral("上次保存：2013-01-10 23:59:30")};
    }
    void statusParts()
    {
        QFETCH(int, mode);
        QFETCH(QString, backend);
        QFETCH(int, link);
        QFETCH(QDateTime, lastSave);
        QFETCH(QStringList, parts);
        AppState &a = App();
        // App() is shared by the whole program, so its six values are put aside here. They are put
        // back by index below, so the order of this list and of those lines must stay the same.
        const QString keep[] = {a.Db.backend,   a.Db.sqliteFile, a.ServerAddress,
                                a.DatabaseName, a.LedgerName,    a.OperatorName};
        a.Db.backend = backend;
        a.Db.sqliteFile = QStringLiteral("/srv/账本.sqlite");
        a.ServerAddress = QStringLiteral("db1:5432");
        a.DatabaseName = QStringLiteral("qingbu");
        a.LedgerName = QStringLiteral("仓库");
        a.OperatorName = QStringLiteral("张三");
        // The result is only stored here and compared at the very end. A failing QCOMPARE returns
        // from the slot at once, and the borrowed values would then stay in App() for the tests
        // that follow.
        const QStringList got =
            ScreenTexts::StatusOf(mode, a, LinkCrypt(link), lastSave, QDate(2013, 1, 11)).parts();
        a.Db.backend = keep[0];
        a.Db.sqliteFile = keep[1];
        a.ServerAddress = keep[2];
        a.DatabaseName = keep[3];
        a.LedgerName = keep[4];
        a.OperatorName = keep[5];
        QCOMPARE(got, parts);
    }

    // Without an open PostgreSQL connection the settings tell: a link that
    // must be encrypted is, "off" is not, "prefer" leaves it to the server.
    void linkCryptFromSettings_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("link");
        QTest::newRow("embedded file")
            << QStringLiteral("sqlite") << QString() << QString() << int(LinkCrypt::LocalFile);
        // The empty tls value stands for the default. Here it counts as encrypted because the
        // server is another host; the next row has the same empty value with the loopback address
        // and gets Unknown.
        QTest::newRow("default on another host")
            << QStringLiteral("odbc") << QString() << QStringLiteral("db.example.com")
            << int(LinkCrypt::Encrypted);
        QTest::newRow("default on this computer") << QStringLiteral("postgresql") << QString()
                                                  << QStringLiteral("127.0.0.1") << int(LinkCrypt::Unknown);
        // An explicit setting wins over the address: the loopback host that gives Unknown by
        // default gives Encrypted here.
        QTest::newRow("verify-full") << QStringLiteral("postgresql") << QStringLiteral("verify-full")
                                     << QStringLiteral("127.0.0.1") << int(LinkCrypt::Encrypted);
        QTest::newRow("off") << QStringLiteral("odbc") << QStringLiteral("off")
                             << QStringLiteral("db.example.com") << int(LinkCrypt::Plain);
    }
    void linkCryptFromSettings()
    {
        QFETCH(QString, backend);
        QFETCH(QString, tls);
        QFETCH(QString, server);
        QFETCH(int, link);
        AppState &a = App();
        const QString was = a.Db.backend, wasTls = a.Db.tls, wasServer = a.ServerAddress;
        a.Db.backend = backend;
        a.Db.tls = tls;
        a.ServerAddress = server;
        // CurrentLinkCrypt takes no arguments and reads the settings from App(), which is why they
        // are swapped in first and restored before the comparison can leave the slot.
        const LinkCrypt got = CurrentLinkCrypt();
        a.Db.backend = was;
        a.Db.tls = wasTls;
        a.ServerAddress = wasServer;
        QCOMPARE(int(got), link);
    }

    void scanQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("numberText");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("remark");
        QTest::newRow("increase with remark")
            << QStringLiteral("+10 进货") << QStringLiteral("+10") << 10.0 << QStringLiteral("进货");
        QTest::newRow("decrease with remark")
            << QStringLiteral("-5 计划外") << QStringLiteral("-5") << -5.0 << QStringLiteral("计划外");
        QTest::newRow("no remark") << QStringLiteral("+10") << QStringLiteral("+10") << 10.0 << QString();
        // No blank is needed before the remark: the number ends at the first character that cannot
        // belong to it.
        QTest::newRow("remark right after the number")
            << QStringLiteral("+10元") << QStringLiteral("+10") << 10.0 << QStringLiteral("元");
        // Blanks around a hyphen in the remark are removed, so "a - b" becomes "a-b". The item
        // name gets the same treatment in the checks below.
        QTest::newRow("hyphen with blanks")
            << QStringLiteral("+3 a - b") << QStringLiteral("+3") << 3.0 << QStringLiteral("a-b");
        // A full-width comma does not group digits. The amount is 1, not 1000, and the comma goes
        // into the remark together with the three zeros.
        QTest::newRow("comma made full-width ends the number")
            << QStringLiteral("+1，000") << QStringLiteral("+1") << 1.0 << QStringLiteral("，000");
        // The text and the value part ways here: numberText keeps all of "+1.2.3", while the
        // amount stops before the second point and is 1.2.
        QTest::newRow("second point")
            << QStringLiteral("+1.2.3 备注") << QStringLiteral("+1.2.3") << 1.2 << QStringLiteral("备注");
        QTest::newRow("fraction") << QStringLiteral("-0.25") << QStringLiteral("-0.25") << -0.25 << QString();
        QTest::newRow("trailing point") << QStringLiteral("+5.") << QStringLiteral("+5.") << 5.0 << QString();
        // A sign counts only at the start. The second one ends the number and opens the remark, so
        // nothing is calculated: the amount is 5, not 2.
        QTest::newRow("sign inside ends")
            << QStringLiteral("+5-3") << QStringLiteral("+5") << 5.0 << QStringLiteral("-3");
        // Both the plain bar and the box-drawing line vanish from the remark, and nothing takes
        // their place.
        QTest::newRow("bars and box lines in the remark")
            << QStringLiteral("+2 x|y│z") << QStringLiteral("+2") << 2.0 << QStringLiteral("xyz");
    }
    void scanQuantity()
    {
        QFETCH(QString, text);
        QFETCH(QString, numberText);
        QFETCH(double, amount);
        QFETCH(QString, remark);
        const QuickEntry::Scan s = QuickEntry::ScanQuantity(text);
        QCOMPARE(s.numberText, numberText);
        // For doubles QCOMPARE allows a tiny relative difference, so 1.2 and -0.25 need not match
        // to the last bit.
        QCOMPARE(s.amount, amount);
        QCOMPARE(s.remark, remark);
    }

    void autoSign_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digit") << QStringLiteral("10") << QStringLiteral("+10");
        // A zero is put in along with the sign. A plus alone would give "+.5", which the checks
        // below refuse as NotNumber.
        QTest::newRow("point") << QStringLiteral(".5") << QStringLiteral("+0.5");
        // Leading blanks go only when a digit follows them; the text of blanks alone, a few rows
        // down, stays as typed.
        QTest::newRow("blanks before a digit") << QStringLiteral("  7 a") << QStringLiteral("+7 a");
        QTest::newRow("minus") << QStringLiteral("-5") << QStringLiteral("-5");
        QTest::newRow("plus") << QStringLiteral("+5") << QStringLiteral("+5");
        QTest::newRow("blank only") << QStringLiteral("   ") << QStringLiteral("   ");
        QTest::newRow("letter") << QStringLiteral("a1") << QStringLiteral("a1");
        QTest::newRow("empty") << QString() << QString();
    }
    void autoSign()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(QuickEntry::AutoSign(typed), shown);
        // Applying it again changes nothing.
        QCOMPARE(QuickEntry::AutoSign(shown), shown);
    }

    void checks_data()
    {
        // Rights are read by position, counted from 1: the second character allows increases, the
        // third decreases. "1011" therefore lacks the increase and "1101" the decrease.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("itemAfter");
        const QString all = QStringLiteral("1111111111111111");
        // Positions 2 and 3 are both 0. Item and quantity are empty as well, so the row also
        // proves that the rights are tested before either of them.
        QTest::newRow("no right at all") << QString() << QString() << QStringLiteral("1001111111111111")
                                         << int(Failure::NoRight) << QString();
        QTest::newRow("empty item") << QString() << QStringLiteral("+1") << all << int(Failure::NoItem)
                                    << QString();
        // The word is refused anywhere in the item, not just when it is the whole name; here an x
        // stands in front of it.
        QTest::newRow("all items word") << QStringLiteral("x全部物品") << QStringLiteral("+1") << all
                                        << int(Failure::AllItems) << QStringLiteral("x全部物品");
        QTest::newRow("lone plus") << QStringLiteral("A") << QStringLiteral("+") << all
                                   << int(Failure::TooShort) << QStringLiteral("A");
        // A digit has to follow the sign directly. This text is long enough to get past TooShort
        // and then fails on the blank.
        QTest::newRow("sign and blank") << QStringLiteral("A") << QStringLiteral("+ 5") << all
                                        << int(Failure::NotNumber) << QStringLiteral("A");
        QTest::newRow("sign and point") << QStringLiteral("A") << QStringLiteral("+.5") << all
                                        << int(Failure::NotNumber) << QStringLiteral("A");
        QTest::newRow("no sign") << QStringLiteral("A") << QStringLiteral("a5") << all
                                 << int(Failure::NotNumber) << QStringLiteral("A");
        // 400 nines lie far beyond the largest double, about 1.8e308. Such input must be refused
        // as no number instead of being taken for an infinite amount.
        QTest::newRow("more digits than a number holds")
            << QStringLiteral("A")
            << (QStringLiteral("+") + QString(400, QLatin1Char('9')) + QStringLiteral(" 备注")) << all
            << int(Failure::NotNumber) << QStringLiteral("A");
        QTest::newRow("hyphens collapsed") << QStringLiteral("a - b -  c") << QStringLiteral("+1") << all
                                           << int(Failure::None) << QStringLiteral("a-b-c");
        // Zero counts as an increase, so without right 2 it is refused although it would change no
        // stock.
        QTest::newRow("zero without right 2")
            << QStringLiteral("A") << QStringLiteral("+0") << QStringLiteral("1011")
            << int(Failure::OnlyDecreases) << QStringLiteral("A");
        // The direction comes from the value, not from the typed sign: -0 is not below zero, so it
        // needs right 2 like +0.
        QTest::newRow("minus zero is an increase")
            << QStringLiteral("A") << QStringLiteral("-0") << QStringLiteral("1011")
            << int(Failure::OnlyDecreases) << QStringLiteral("A");
        QTest::newRow("decrease with right 3 only")
            << QStringLiteral("A") << QStringLiteral("-2") << QStringLiteral("1011") << int(Failure::None)
            << QStringLiteral("A");
        QTest::newRow("decrease without right 3")
            << QStringLiteral("A") << QStringLiteral("-2") << QStringLiteral("1101")
            << int(Failure::OnlyIncreases) << QStringLiteral("A");
        QTest::newRow("increase with right 2 only")
            << QStringLiteral("A") << QStringLiteral("+2") << QStringLiteral("1101") << int(Failure::None)
            << QStringLiteral("A");
        // An x at position 2 gives no right; the flag is not read as "anything but 0".
        QTest::newRow("other flag characters")
            << QStringLiteral("A") << QStringLiteral("+2") << QStringLiteral("1x01")
            << int(Failure::OnlyDecreases) << QStringLiteral("A");
    }
    void checks()
    {
        QFETCH(QString, item);
        QFETCH(QString, qty);
        QFETCH(QString, permissions);
        QFETCH(int, failure);
        QFETCH(QString, itemAfter);
        const QuickEntry::Checked c = QuickEntry::Check(item, qty, permissions, QStringLiteral("物品"));
        QCOMPARE(int(c.failure), failure);
        // The item is compared for refused rows too, so Check must hand it back whatever the
        // outcome.
        QCOMPARE(c.item, itemAfter);
    }

    void messages()
    {
        const QString cap = QStringLiteral("存量增减");
        // Keeps the ledger's words fixed, so each line below differs only in the failure. The
        // caption reappears inside the TooShort and NotNumber texts.
        auto text = [&](Failure f) {
            return QuickEntry::MessageOf(f, QStringLiteral("物品"), cap, QStringLiteral("存量"));
        };
        QCOMPARE(text(Failure::NoRight).text, QStringLiteral("对不起，您没有【记账】的权限！"));
        // Null and empty strings compare equal in Qt, so this asks for no title text and accepts
        // either form.
        QCOMPARE(text(Failure::NoRight).title, QString());
        QCOMPARE(text(Failure::NoItem).text, QStringLiteral("请输入或选择物品！"));
        QCOMPARE(text(Failure::NoItem).title, QStringLiteral("提示"));
        QCOMPARE(text(Failure::AllItems).text, QStringLiteral("物品中不能包含“全部物品”这样的词！"));
        QCOMPARE(text(Failure::AllItems).title, QStringLiteral("提示"));
        QCOMPARE(text(Failure::TooShort).text, QStringLiteral("请输入存量增减数字！"));
        QCOMPARE(text(Failure::TooShort).title, QStringLiteral("提示"));
        QCOMPARE(text(Failure::NotNumber).text,
                 QStringLiteral("请在存量增减栏输入数字，备注信息请放在数字之后，并用空格隔开！"));
        QCOMPARE(text(Failure::NotNumber).title, QString());
        QCOMPARE(text(Failure::OnlyDecreases).text, QStringLiteral("对不起，您只能记录存量减少的账目！"));
        QCOMPARE(text(Failure::OnlyIncreases).text, QStringLiteral("对不起，您只能记录存量增加的账目！"));
        QCOMPARE(text(Failure::OnlyIncreases).title, QString());
    }

    void entryIds_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("id");
        // An id is a year letter, month and day, then the hundredths of a second since midnight in
        // seven digits. The letter is A for 2013, K for 2023 and N for 2026. 08:51:02.345 is
        // 31862.345 s or 3186234.5 hundredths, and the half is rounded up to 3186235.
        QTest::newRow("2013-01-11 morning")
            << QStringLiteral("2013-01-11") << QTime(8, 51, 2, 345) << QStringLiteral("A01113186235");
        // 4 ms are 0.4 hundredths and round down to 0. The zeros in front are kept, so the id does
        // not get shorter early in the day.
        QTest::newRow("2023 midnight")
            << QStringLiteral("2023-12-31") << QTime(0, 0, 0, 4) << QStringLiteral("K12310000000");
        QTest::newRow("rounded up") << QStringLiteral("2026-06-01") << QTime(0, 0, 1, 995)
                                    << QStringLiteral("N06010000200");
        // 23:59:59.999 is 8639999.9 hundredths and rounds up to 8640000, a full day. It still fits
        // seven digits and stays on its own date.
        QTest::newRow("last hundredth")
            << QStringLiteral("2026-06-01") << QTime(23, 59, 59, 999) << QStringLiteral("N06018640000");
    }
    void entryIds()
    {
        QFETCH(QString, date);
        QFETCH(QTime, time);
        QFETCH(QString, id);
        const QString made =
            QuickEntry::EntryId(QuickEntry::IdPrefix(date), QuickEntry::HundredthsOfDay(time));
        QCOMPARE(made, id);
        // One letter, four digits of date and seven of time make 12 characters, whatever the hour.
        QCOMPARE(made.size(), 12);
    }

    void permissionsPadded_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("padded");
        // Missing positions are filled with 1, which grants them. A null string therefore gives
        // every right, and a string of twelve zeros still grants the last four.
        QTest::newRow("null") << QString() << QStringLiteral("1111111111111111");
        QTest::newRow("four") << QStringLiteral("0100") << QStringLiteral("0100111111111111");
        QTest::newRow("twelve") << QStringLiteral("000000000000") << QStringLiteral("0000000000001111");
        QTest::newRow("sixteen") << QStringLiteral("0000000000000000") << QStringLiteral("0000000000000000");
    }
    void permissionsPadded()
    {
        QFETCH(QString, flags);
        QFETCH(QString, padded);
        QCOMPARE(PadPermissions(flags), padded);
    }

    void autoShowBalance()
    {
        // Two things decide: position 4 of the rights must be 1 and the saved setting must not say
        // "False". A setting that was never saved counts as on.
        QVERIFY(Login::AutoShowBalance(QStringLiteral("1111111111111111"), QString()));
        QVERIFY(Login::AutoShowBalance(QStringLiteral("1111111111111111"), QStringLiteral("True")));
        QVERIFY(!Login::AutoShowBalance(QStringLiteral("1111111111111111"), QStringLiteral("False")));
        // Only position 4 is 0 here, and that alone switches the balance off.
        QVERIFY(!Login::AutoShowBalance(QStringLiteral("1110111111111111"), QString()));
    }

    void ledgerListValues()
    {
        using LedgerList::Entry;
        // The first # separates id and name, and later ones belong to the name: "店#2" stays whole.
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(LedgerList::ParseEntry(QStringLiteral("a@b.cn#店#2")),
                 (Entry{QStringLiteral("a@b.cn"), QStringLiteral("店#2")}));
        // An empty name is accepted, but an empty id is not, as the "#名" line shows. Text without
        // any # gives no entry either.
        QCOMPARE(LedgerList::ParseEntry(QStringLiteral("1#")), (Entry{QStringLiteral("1"), QString()}));
        QVERIFY(!LedgerList::ParseEntry(QStringLiteral("#名")));
        QVERIFY(!LedgerList::ParseEntry(QStringLiteral("无井号")));
    }

    void serverCommands_data()
    {
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<int>("command");
        QTest::newRow("empty") << QString() << int(LedgerList::Command::None);
        QTest::newRow("notice") << QStringLiteral("notice") << int(LedgerList::Command::Notice);
        QTest::newRow("Stop") << QStringLiteral("Stop") << int(LedgerList::Command::Stop);
        // Only the start of the text matters for a web address, and its letter case does not.
        QTest::newRow("web") << QStringLiteral("hTtP://x.cn") << int(LedgerList::Command::WebAddress);
        QTest::newRow("date") << QStringLiteral("2013-01-11") << int(LedgerList::Command::Other);
        // The command word must be the whole text. A longer word that begins with it falls through
        // to Other, as does a plain date.
        QTest::newRow("noticed") << QStringLiteral("NOTICED") << int(LedgerList::Command::Other);
    }
    void serverCommands()
    {
        QFETCH(QString, cleaned);
        QFETCH(int, command);
        QCOMPARE(int(LedgerList::ClassifyCommand(cleaned)), command);
    }

    void announcements_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("hasColour");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("text");
        // The expected colours come from the running palette, so the two text colour rows hold
        // under whatever theme the tests run.
        const QPalette pal = QApplication::palette();
        // A value is a colour code, a box-drawing bar and the text. Red sits in the lowest byte of
        // the code, so 255 is pure red.
        QTest::newRow("red") << QStringLiteral("255│注意") << true << QColor(255, 0, 0)
                             << QStringLiteral("注意");
        // 49152 is 0xC000, which puts 0xC0 in the green byte. Only the first bar separates, so the
        // one between a and b stays in the text.
        QTest::newRow("green") << QStringLiteral("49152│a│b") << true << QColor(0, 0xC0, 0)
                               << QStringLiteral("a│b");
        // Negative codes do not hold red, green and blue; they select a palette role, here the
        // button text and in the next row the window text.
        QTest::newRow("button text") << QStringLiteral("-2147483630│x") << true
                                     << pal.color(QPalette::ButtonText) << QStringLiteral("x");
        QTest::newRow("window text") << QStringLiteral("-2147483640│x") << true
                                     << pal.color(QPalette::WindowText) << QStringLiteral("x");
        // With no code in front of it the bar separates nothing: the value is shown whole, bar
        // included, and no colour is set.
        QTest::newRow("bar first") << QStringLiteral("│全部") << false << QColor() << QStringLiteral("│全部");
        QTest::newRow("no bar") << QStringLiteral("通知") << false << QColor() << QStringLiteral("通知");
    }
    void announcements()
    {
        QFETCH(QString, value);
        QFETCH(bool, hasColour);
        QFETCH(QColor, colour);
        QFETCH(QString, text);
        const AnnouncementParts a = ParseAnnouncement(value);
        QCOMPARE(a.hasColor, hasColour);
        QCOMPARE(a.text, text);
        // Rows without a code hold an invalid QColor as a filler, so the code is turned into a
        // colour only where there is one.
        if (hasColour)
            QCOMPARE(ColorFromCode(a.code, QApplication::palette()), colour);
    }

    void settingsNumbers()
    {
        // Blanks in front are skipped and reading stops at the first character that does not fit,
        // so " 1x" gives 1. Text with no leading number gives 0, and that includes the word
        // "True".
        QCOMPARE(UserSettings::ReadsAsNumber(QStringLiteral("1")), 1.0);
        QCOMPARE(UserSettings::ReadsAsNumber(QStringLiteral(" 1x")), 1.0);
        QCOMPARE(UserSettings::ReadsAsNumber(QString()), 0.0);
        QCOMPARE(UserSettings::ReadsAsNumber(QStringLiteral("True")), 0.0);
    }
};

// Creates the QApplication that the palette lookups above need. The moc output has to follow the
// class because it refers to it.
QTEST_MAIN(TestLogic)
#include "tst_logic.moc"
