#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QTest>

#include "admin/AdminLogic.h"
#include "core/AppState.h"
#include "platform/Colours.h"
#include "platform/Fonts.h"
#include "support/TestEnv.h"

using Positions = QList<int>;

// A column's name and type in a _data slot must match the QFETCH or QTEST that reads it, or the
// row fails at run time.
class TestAdminLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }

    void contact_data();
    void contact();
    void ledgerIndex();
    void rules_data();
    void rules();
    void flagStrings();
    void announcementValue_data();
    void announcementValue();
    void colourCodes_data();
    void colourCodes();
    void lineCount_data();
    void lineCount();
};

// Cleaning comes first, then the length test, then the test for the kind of contact; "text" is the
// cleaned input even when a message is returned.
void TestAdminLogic::contact_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString shortMobile = QStringLiteral("请完整输入您的手机（或其他联系方式）！");
    const QString eleven = QStringLiteral("手机号码应该为11位数字！");
    // Blanks and the leading 0 go, leaving 11 digits, so there is no message.
    QTest::newRow("mobile, blanks and a leading 0")
        << int(ContactMobile) << QStringLiteral(" 0138 0013 8000 ") << QStringLiteral("13800138000")
        << QString();
    // A country code is not removed: 13 digits remain, and the 11-digit message appears.
    QTest::newRow("mobile with 86 in front") << int(ContactMobile) << QStringLiteral("86 138 0013 8000")
                                             << QStringLiteral("8613800138000") << eleven;
    // All leading zeros are dropped, not just one, so nothing remains and the input counts as
    // incomplete.
    QTest::newRow("five zeros") << int(ContactMobile) << QStringLiteral("00000") << QString() << shortMobile;
    QTest::newRow("mobile, letters dropped, too short")
        << int(ContactMobile) << QStringLiteral("abc1234") << QStringLiteral("1234") << shortMobile;
    // Ten digits pass the test for incomplete input and fail the one for exactly 11, hence the
    // other message.
    QTest::newRow("mobile of 10 digits")
        << int(ContactMobile) << QStringLiteral("1380013800") << QStringLiteral("1380013800") << eleven;
    QTest::newRow("four characters") << int(ContactQQ) << QStringLiteral("1234") << QStringLiteral("1234")
                                     << QStringLiteral("请完整输入您的QQ号（或其他联系方式）！");
    QTest::newRow("# removed") << int(ContactQQ) << QStringLiteral("12#34#56") << QStringLiteral("123456")
                               << QString();
    // Six characters typed, four left without the # signs: the length test sees "a@b." and refuses
    // it as too short.
    QTest::newRow("# removed before the length test")
        << int(ContactEmail) << QStringLiteral("a#@#b.") << QStringLiteral("a@b.")
        << QStringLiteral("请完整输入您的邮箱（或其他联系方式）！");
    // Five characters are enough, and the format test asks for a dot and an @ in either order.
    QTest::newRow("e-mail, dot before @")
        << int(ContactEmail) << QStringLiteral("a.b@c") << QStringLiteral("a.b@c") << QString();
    QTest::newRow("e-mail without a dot")
        << int(ContactEmail) << QStringLiteral("ab@cdef") << QStringLiteral("ab@cdef")
        << QStringLiteral("您输入的  “ab@cdef”不是正确的电子邮箱格式 ！");
    QTest::newRow("e-mail without @")
        << int(ContactEmail) << QStringLiteral("ab.cdef") << QStringLiteral("ab.cdef")
        << QStringLiteral("您输入的  “ab.cdef”不是正确的电子邮箱格式 ！");
}

void TestAdminLogic::contact()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    // The kind travels as an int because the table stores it that way.
    const ContactResult r = NormaliseContact(typed, kind);
    QTEST(r.text, "text");
    QTEST(r.message, "message");
}

// Ids are compared as a whole and without regard to case; -1 means not found.
void TestAdminLogic::ledgerIndex()
{
    const QStringList ids{QStringLiteral("Ab@Example.com"), QStringLiteral("13800138000"), QString()};
    QCOMPARE(FindLedgerIndex(ids, QStringLiteral("aB@example.COM")), 0);
    QCOMPARE(FindLedgerIndex(ids, QStringLiteral("13800138000")), 1);
    QCOMPARE(FindLedgerIndex(ids, QString()), -1);  // the add entry never matches
    // The first ten digits of the second id: a partial match does not count.
    QCOMPARE(FindLedgerIndex(ids, QStringLiteral("1380013800")), -1);
    // Without a current name a fixed one is proposed; otherwise the name is prefixed with 新建.
    QCOMPARE(ProposedLedgerName(QString()), QStringLiteral("我的云账本"));
    QCOMPARE(ProposedLedgerName(QStringLiteral("仓库")), QStringLiteral("新建仓库"));
}

void TestAdminLogic::rules_data()
{
    QTest::addColumn<Positions>("cleared");
    QTest::addColumn<Positions>("after");
    // Clearing 6 on its own takes 9 to 13 with it.
    QTest::newRow("journal") << Positions{6} << Positions{6, 9, 10, 11, 12, 13};
    // 10 and 11 go when both 2 and 3 are off; the next row shows that 3 alone does not remove
    // them.
    QTest::newRow("both directions") << Positions{2, 3} << Positions{2, 3, 10, 11};
    QTest::newRow("one direction") << Positions{3} << Positions{3};
    // 9 to 13 already follow from 6, so 8 is what the loss of all three adds.
    QTest::newRow("all three reports") << Positions{5, 6, 7} << Positions{5, 6, 7, 8, 9, 10, 11, 12, 13};
    // With 6 still granted neither rule applies, and 8 stays on.
    QTest::newRow("two reports") << Positions{5, 7} << Positions{5, 7};
    QTest::newRow("highest right") << Positions{1} << Positions{1};
}

void TestAdminLogic::rules()
{
    QFETCH(Positions, cleared);
    QFETCH(Positions, after);
    // Indexed by position, so the loops use 1 to 16 and leave slot 0 out.
    PermissionBoxes b;
    b.fill(true);
    for (int k : cleared)
        b[k] = false;
    ApplyPermissionRules(b);
    Positions off;
    for (int k = 1; k <= 16; ++k) {
        if (!b[k])
            off << k;
    }
    QCOMPARE(off, after);
}

void TestAdminLogic::flagStrings()
{
    // Missing flags are filled up with 1, so an empty string means all rights; "0100" keeps its
    // four flags and gains twelve ones.
    QCOMPARE(PadPermissions(QString()), QStringLiteral("1111111111111111"));
    QCOMPARE(PadPermissions(QStringLiteral("0100")), QStringLiteral("0100111111111111"));
    PermissionBoxes none{};
    QCOMPARE(BuildPermissionString(none, false), QStringLiteral("0000000000000000"));
    PermissionBoxes all;
    all.fill(true);
    // Position 15 has no box: it is what the caller carries over.
    QCOMPARE(BuildPermissionString(all, false), QStringLiteral("1111111111111101"));
    // The second argument sets position 15 even though all boxes are off.
    QCOMPARE(BuildPermissionString(none, true), QStringLiteral("0000000000000010"));
}

void TestAdminLogic::announcementValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hasColor");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString bar(QChar(0x2502));
    QTest::newRow("none") << QString() << false << 0 << QString();
    QTest::newRow("red, two lines") << (QStringLiteral("255") + bar + QStringLiteral("甲\r\n乙")) << true
                                    << 255 << QStringLiteral("甲\r\n乙");
    // A bar in first place has no code before it, so it is not a separator: the whole value is
    // text without a colour.
    QTest::newRow("starts with the bar")
        << (bar + QStringLiteral("甲")) << false << 0 << (bar + QStringLiteral("甲"));
    QTest::newRow("no bar") << QStringLiteral("只有文字") << false << 0 << QStringLiteral("只有文字");
    // An empty text after the bar still carries a colour, unlike a wholly empty value.
    QTest::newRow("system colour, empty text")
        << (QStringLiteral("-2147483640") + bar) << true << int(kColorWindowText) << QString();
    // Splits at the first bar; the later one stays in the text.
    QTest::newRow("second bar is text")
        << (QStringLiteral("49152") + bar + QStringLiteral("a") + bar + QStringLiteral("b")) << true << 49152
        << (QStringLiteral("a") + bar + QStringLiteral("b"));
}

void TestAdminLogic::announcementValue()
{
    QFETCH(QString, stored);
    const AnnouncementParts p = ParseAnnouncement(stored);
    QTEST(p.hasColor, "hasColor");
    QTEST(int(p.code), "code");
    QTEST(p.text, "text");
    // Values without a colour are left out, because building a value puts a code and a bar in
    // front and could not give the same string back.
    if (p.hasColor) {
        // What the board stores from a text box (LF line ends) reads back the same.
        QCOMPARE(BuildAnnouncementValue(p.code, AnnouncementEditorText(p.text)), stored);
    }
    // Mixed line ends: the lone LF gains a CR, while the existing CRLF is not doubled.
    QCOMPARE(BuildAnnouncementValue(255, QStringLiteral("a\nb\r\nc")),
             QStringLiteral("255") + QChar(0x2502) + QStringLiteral("a\r\nb\r\nc"));
}

void TestAdminLogic::colourCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("colour");
    // The two system codes resolve through the palette that colourCodes() sets up, so these RGB
    // values must equal the ones there.
    QTest::newRow("button text") << int(kColorButtonText) << QColor(0x04, 0x05, 0x06);
    QTest::newRow("window text") << int(kColorWindowText) << QColor(0x01, 0x02, 0x03);
    // Plain codes hold red in the low byte, then green, then blue: 16711680 is 0xFF0000 and means
    // blue, 49152 is 0x00C000, a green of 0xC0.
    QTest::newRow("blue") << 16711680 << QColor(0, 0, 0xFF);
    QTest::newRow("green") << 49152 << QColor(0, 0xC0, 0);
    QTest::newRow("red") << 255 << QColor(0xFF, 0, 0);
    QTest::newRow("white") << 16777215 << QColor(0xFF, 0xFF, 0xFF);
    QTest::newRow("purple") << 16711935 << QColor(0xFF, 0, 0xFF);
    QTest::newRow("default hint") << int(kColorDefaultHint) << kDefaultHintColor;
}

void TestAdminLogic::colourCodes()
{
    QFETCH(int, code);
    QFETCH(QColor, colour);
    QPalette pal;
    // Two distinct, unusual colours, so that a mix-up of the roles shows, and neither equals
    // another colour in the table.
    pal.setColor(QPalette::WindowText, QColor(0x01, 0x02, 0x03));
    pal.setColor(QPalette::ButtonText, QColor(0x04, 0x05, 0x06));
    QCOMPARE(ColorFromCode(code, pal).rgb(), colour.rgb());
    // The way back must prefer the system code: 0x01, 0x02, 0x03 has to give the window text code,
    // not the plain number 197121.
    QCOMPARE(int(CodeFromColor(colour, pal)), code);
}

void TestAdminLogic::lineCount_data()
{
    // Lines given by their widths in reference widths; "\n" or "\r\n" between.
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<int>("rows");
    using W = QList<double>;
    // An empty text still takes one row.
    QTest::newRow("empty") << W{0} << false << 1;
    QTest::newRow("five short lines") << W{0.2, 0.2, 0.2, 0.2, 0.2} << true << 5;
    QTest::newRow("six short lines") << W{0.2, 0.2, 0.2, 0.2, 0.2, 0.2} << true << 6;
    // The same count as with CRLF, so a CR and LF pair is one break, not two.
    QTest::newRow("six short lines, LF") << W{0.2, 0.2, 0.2, 0.2, 0.2, 0.2} << false << 6;
    // Widths are rounded down, with one row as the minimum: 1.5 gives 1, and 2.5 in the next row
    // gives 2.
    QTest::newRow("between one and two widths") << W{1.5} << false << 1;
    QTest::newRow("between two and three widths") << W{2.5} << false << 2;
    // 3.5 widths count as three rows, and the short line after the break adds the fourth.
    QTest::newRow("long line then break") << W{3.5, 0.1} << true << 4;
    // The empty line after a final break counts as a row of its own.
    QTest::newRow("trailing break counts") << W{0.5, 0} << true << 2;
}

void TestAdminLogic::lineCount()
{
    QFETCH(QList<double>, widths);
    QFETCH(bool, crlf);
    const QFont font = WindowFont();
    const QFontMetricsF fm(font);
    const QString unit = QStringLiteral("中");
    const double unitWidth = fm.horizontalAdvance(unit);
    const double inner = 20 * unitWidth;
    QStringList lines;
    for (double w : widths)
        lines << unit.repeated(int(w * 20 + 0.5));
    const QString text = lines.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    const auto advance = [&fm](const QString &line) { return fm.horizontalAdvance(line); };
    QTEST(CountAnnouncementLines(text, advance, inner), "rows");
}

// Font metrics and palettes need the application object this macro creates.
QTEST_MAIN(TestAdminLogic)
#include "tst_logic.moc"
