/*
 * Drives the announcement board from opening to closing and checks what it stores in ZbLst and
 * what it tells the main window. A test first queues a driver with Drive() and then calls
 * OpenAnnouncementBoard(); the driver works the open window through the small helpers, and its
 * findings are compared once that call has returned. A stored announcement is a colour code, a bar
 * and the text, with CRLF line ends. init() supplies a new database, a new FakeMain and full
 * rights, so that no test depends on an earlier one.
 */
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "FakeMain.h"
#include "admin/AdminEntry.h"
#include "admin/AdminLogic.h"
#include "core/AppState.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
// Id of the one ledger row init() inserts. App().LedgerId is set to the same value, so stored()
// reads the row the board writes.
const QString kLedger = QStringLiteral("13800138000");
// Divides the colour code from the text in a stored value, as in 255│甲.
const QChar kBar(0x2502);

QPlainTextEdit *box(QDialog &d)
{
    return d.findChild<QPlainTextEdit *>(QStringLiteral("Txt"));
}
bool warning(QDialog &d)
{
    // isHidden() reports the label's own state; isVisible() would also depend on whether the
    // window around it is showing.
    return !d.findChild<QLabel *>(QStringLiteral("LabRed"))->isHidden();
}
// Button numbers as the tests use them: 0 publishes, 1 leaves without storing, 2 restores the
// default hint.
void click(QDialog &d, int i)
{
    d.findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), i))->click();
}
QColor textColour(QDialog &d)
{
    return box(d)->palette().color(QPalette::Text);
}
QString stored()
{
    // The chained value(0) calls give an empty string instead of reading out of range when no row
    // is found.
    return TestDb::Rows(QStringLiteral("SELECT GongGao FROM ZbLst WHERE ZBid = ?"), {kLedger})
        .value(0)
        .value(0);
}
}  // namespace

class TestAnnouncement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init();

    void publishUnchanged_data();
    void publishUnchanged();
    void colourLabels();
    void lineWarning();
    void barReplaced();
    void restoreDefault();
    void restoreDefaultFails();
    void withoutRight();

private:
    // Not owned: App().Windows holds the fake, and init() points this at a new one.
    FakeMain *main_ = nullptr;
};

// Qt Test runs this before each test function and also before each data row, so the rows of
// publishUnchanged() start from equal state too.
void TestAnnouncement::init()
{
    TestEnv::ResetState();
    TestDb::UseFreshSqlite();
    // The text "old" lets a test tell "nothing was stored" (still "old") from "an empty
    // announcement was stored".
    QVERIFY(TestDb::Exec(
        QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, GongGao) VALUES (?, ?, ?, ?, ?)"),
        {kLedger, QStringLiteral("账"), QStringLiteral("物品"), QStringLiteral("存量"),
         QStringLiteral("old")}));
    // Replaces the previous fake, so the recorded calls start out empty.
    main_ = &FakeMain::install();
    AppState &app = App();
    app.LedgerId = kLedger;
    app.ItemWord = QStringLiteral("物品");
    app.QtyWord = QStringLiteral("存量");
    // Sixteen granted rights; withoutRight() shows that the board depends on the sixteenth.
    app.Permissions = QStringLiteral("1111111111111111");
}

void TestAnnouncement::publishUnchanged_data()
{
    // What the main window shows (announcement field, hint text and colour)
    // and what publishing the board unchanged stores.
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QColor>("hintColour");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("published");
    // The colour must come from the application palette for the "black label" row, because the
    // board recognises it by comparison and stores a system colour code, not an RGB number.
    const QPalette pal = QApplication::palette();
    // With no announcement the box opens empty although the main window shows a hint, and
    // publishing that stores a colour code and bar with nothing after them.
    QTest::newRow("default hint") << QString() << QStringLiteral("    请输入或选择物品……")
                                  << kDefaultHintColor << QString() << (QStringLiteral("-2147483640") + kBar);
    // Line ends change twice: CRLF in the stored value, LF in the text box, CRLF again when
    // published.
    QTest::newRow("red, two lines") << (QStringLiteral("255") + kBar + QStringLiteral("甲\r\n乙"))
                                    << QStringLiteral("甲\r\n乙") << QColor(Qt::red)
                                    << QStringLiteral("甲\n乙")
                                    << (QStringLiteral("255") + kBar + QStringLiteral("甲\r\n乙"));
    QTest::newRow("black label") << (QStringLiteral("-2147483630") + kBar + QStringLiteral("黑字"))
                                 << QStringLiteral("黑字") << pal.color(QPalette::ButtonText)
                                 << QStringLiteral("黑字")
                                 << (QStringLiteral("-2147483630") + kBar + QStringLiteral("黑字"));
    // Without a colour the label kept the default hint's colour.
    QTest::newRow("text only") << (kBar + QStringLiteral("文字")) << (kBar + QStringLiteral("文字"))
                               << kDefaultHintColor << (kBar + QStringLiteral("文字"))
                               << (QStringLiteral("-2147483640") + kBar + kBar + QStringLiteral("文字"));
}

void TestAnnouncement::publishUnchanged()
{
    QFETCH(QString, announcement);
    QFETCH(QString, hint);
    QFETCH(QColor, hintColour);
    QFETCH(QString, published);
    // The fake does not derive its hint from the announcement, so a row has to supply all three
    // values consistently.
    main_->announcementValue = announcement;
    main_->hint = hint;
    main_->hintColour = hintColour;
    Ui::Script script;
    QString text;
    QColor colour;
    QStringList callsWhileOpen;
    // A failing QCOMPARE inside the lambda leaves just the lambda; Drive() then closes the window,
    // so the test still ends.
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("公告板"));
        text = box(d)->toPlainText();
        colour = textColour(d);
        callsWhileOpen = main_->calls;
        click(d, 0);
    });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QTEST(text, "boxText");
    // The default hint colour is not carried into the box: the text appears in the palette's
    // window text colour, which matches the stored code -2147483640.
    const QColor expected =
        hintColour == kDefaultHintColor ? QApplication::palette().color(QPalette::WindowText) : hintColour;
    QCOMPARE(colour.rgb(), expected.rgb());
    // The copy was taken while the window was open, which proves the main window's commands are
    // switched off before the user can act.
    QCOMPARE(callsWhileOpen, QStringList{QStringLiteral("setCommandsEnabled(0)")});
    QCOMPARE(stored(), published);
    // The order matters: the main window receives the new value, identical to the stored one,
    // before its commands are switched on again.
    QCOMPARE(main_->calls, (QStringList{QStringLiteral("setCommandsEnabled(0)"),
                                        QStringLiteral("announcementChanged(") + published + QLatin1Char(')'),
                                        QStringLiteral("setCommandsEnabled(1)")}));
}

void TestAnnouncement::colourLabels()
{
    Ui::Script script;
    QStringList captions;
    QList<QRgb> colours;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) {
        // Clicking a label recolours the box at once, so the colour is read after each click,
        // before the next one replaces it.
        for (int i = 0; i < 6; ++i) {
            auto *label = d.findChild<QLabel *>(ControlName(QStringLiteral("Lab"), i));
            captions << label->text();
            QTest::mouseClick(label, Qt::LeftButton);
            colours << textColour(d).rgb();
        }
        QTest::mouseClick(d.findChild<QLabel *>(ControlName(QStringLiteral("Lab"), 5)), Qt::LeftButton);
        box(d)->setPlainText(QStringLiteral("紫"));
        click(d, 0);
    });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(captions, (QStringList{QStringLiteral("黑色"), QStringLiteral("蓝色"), QStringLiteral("绿色"),
                                    QStringLiteral("红色"), QStringLiteral("白色"), QStringLiteral("紫色")}));
    QCOMPARE(colours,
             (QList<QRgb>{QApplication::palette().color(QPalette::ButtonText).rgb(), qRgb(0, 0, 0xFF),
                          qRgb(0, 0xC0, 0), qRgb(0xFF, 0, 0), qRgb(0xFF, 0xFF, 0xFF), qRgb(0xFF, 0, 0xFF)}));
    // The chosen colour survives replacing the text. Purple is 0xFF00FF, red in the low byte and
    // blue in the third, which is 16711935 in decimal.
    QCOMPARE(stored(), QStringLiteral("16711935") + kBar + QStringLiteral("紫"));
}

void TestAnnouncement::lineWarning()
{
    Ui::Script script;
    QList<bool> seen;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) {
        // The steps below share one box on purpose: the third depends on the warning left on by
        // the second.
        QPlainTextEdit *t = box(d);
        // A line between two and three inner widths (5650 twips) takes two
        // rows in the estimate, one between one and two widths just one.
        const double inner = 5650.0 / 1440.0 * t->logicalDpiX();
        // Built from the box's own font and device, so that the widths measured here fit the box
        // under test.
        const QFontMetricsF fm(t->font(), t);
        // The estimate stands for the box itself: its inner width is the reference.
        QVERIFY2(qAbs(t->viewport()->width() - inner) <= 1.0,
                 qPrintable(QString::number(t->viewport()->width())));
        // Returns the longest run of 中 that stays below the given number of inner widths; one more
        // character would reach it.
        auto lineOf = [&](double widths) {
            QString s;
            while (fm.horizontalAdvance(s + QStringLiteral("中")) < widths * inner)
                s += QStringLiteral("中");
            return s;
        };
        const QString shortLines = QStringLiteral("一\n二\n三\n四");
        // Five rows in 9 characters: long enough to be judged, and still within the limit.
        t->setPlainText(QStringLiteral("一\n二\n三\n四\n五"));
        seen << warning(d);
        t->setPlainText(QStringLiteral("一\n二\n三\n四\n五\n六"));
        seen << warning(d);
        t->setPlainText(QStringLiteral("一"));  // under 8 characters: the warning stays
        seen << warning(d);
        // Four short rows plus a line of 1.9 widths, which counts as one, make five: the warning
        // goes away.
        t->setPlainText(shortLines + QLatin1Char('\n') + lineOf(1.9));
        seen << warning(d);
        // The same four rows plus a line of 2.1 widths, which counts as two, make six: the warning
        // returns.
        t->setPlainText(shortLines + QLatin1Char('\n') + lineOf(2.1));
        seen << warning(d);
        // The warning does not stop publishing.
        t->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        click(d, 0);
    });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(seen, (QList<bool>{false, true, true, false, true}));
    // The default hint colour was never changed here, hence the window text code; the LF breaks
    // are stored as CRLF.
    QCOMPARE(stored(), QStringLiteral("-2147483640") + kBar + QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6"));
}

// A bar typed into the text is exchanged for an ASCII | once the text has 8 characters; shorter
// text keeps it.
void TestAnnouncement::barReplaced()
{
    Ui::Script script;
    QStringList seen;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) {
        // Seven characters, one below the limit, so the bar stays.
        box(d)->setPlainText(QStringLiteral("123") + kBar + QStringLiteral("567"));
        seen << box(d)->toPlainText();
        // One character more makes eight, and the bar becomes |.
        box(d)->setPlainText(QStringLiteral("123") + kBar + QStringLiteral("5678"));
        seen << box(d)->toPlainText();
        // At most 255 characters, also when pasted at once.
        box(d)->setPlainText(QString(300, QLatin1Char('a')));
        seen << QString::number(box(d)->toPlainText().size());
        click(d, 1);
    });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(seen, (QStringList{QStringLiteral("123") + kBar + QStringLiteral("567"),
                                QStringLiteral("123|5678"), QStringLiteral("255")}));
    QCOMPARE(stored(), QStringLiteral("old"));  // "返 回" stores nothing
}

// Restoring the default stores an empty value, without colour code or bar, and passes the same
// empty value to the main window.
void TestAnnouncement::restoreDefault()
{
    main_->announcementValue = QStringLiteral("255") + kBar + QStringLiteral("公告");
    main_->hint = QStringLiteral("公告");
    main_->hintColour = Qt::red;
    Ui::Script script;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) { click(d, 2); });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList());
    QCOMPARE(stored(), QString());
    QCOMPARE(main_->calls,
             (QStringList{QStringLiteral("setCommandsEnabled(0)"), QStringLiteral("announcementChanged()"),
                          QStringLiteral("setCommandsEnabled(1)")}));
}

// If the server cannot be reached, the box has already been emptied, but the window stays open,
// the row keeps its old value and the main window is not told of a change.
void TestAnnouncement::restoreDefaultFails()
{
    main_->announcementValue = QStringLiteral("255") + kBar + QStringLiteral("公告");
    main_->hint = QStringLiteral("公告");
    main_->hintColour = Qt::red;
    Ui::Script script;
    QString left;
    bool open = false;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) {
        // Queued before the click, because the error message appears while click() is still
        // running.
        script.answer(Ui::Answer::Ok);
        {
            // The inner scope ends the outage right after the click, so that stored() can reach
            // the database again later.
            ServerDown down;
            click(d, 2);
        }
        left = box(d)->toPlainText();
        open = d.isVisible();
        click(d, 1);
    });
    OpenAnnouncementBoard();
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("连接服务器失败，请重试！")});
    QCOMPARE(left, QString());
    QVERIFY(open);
    QCOMPARE(stored(), QStringLiteral("old"));
    // No announcementChanged in between, yet the commands are still switched on again when the
    // window closes.
    QCOMPARE(main_->calls,
             (QStringList{QStringLiteral("setCommandsEnabled(0)"), QStringLiteral("setCommandsEnabled(1)")}));
}

// A flag string that is too short counts as granted at the missing position; an explicit 0 there
// refuses with a message.
void TestAnnouncement::withoutRight()
{
    App().Permissions = QStringLiteral("111111111111111");  // position 16 missing: granted
    Ui::Script script;
    Drive(script, QStringLiteral("GongGao"), [&](QDialog &d) { click(d, 1); });
    OpenAnnouncementBoard();
    QCOMPARE(script.modals, QStringList{QStringLiteral("GongGao")});
    App().Permissions = QStringLiteral("1111111111111110");
    OpenAnnouncementBoard();
    QCOMPARE(script.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
    // Still the one window from the first call: the refusal comes before the board is opened.
    QCOMPARE(script.modals.size(), 1);
}

// Supplies the QApplication that widgets and palettes need. The .moc include has to follow because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestAnnouncement)
#include "tst_announcement.moc"
