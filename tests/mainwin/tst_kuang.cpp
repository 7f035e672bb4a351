// The main window's three screens, the ledger list, opening a ledger and the
// operator login, against a real database.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "MainFixture.h"
#include "core/ConnectionCheck.h"
#include "core/Password.h"
#include "mainwin/LedgerList.h"
#include "mainwin/ScreenTexts.h"
#include "mainwin/Start.h"
#include "platform/Settings.h"

using namespace MainFixture;

// Drives the main window by its own buttons and then checks the screen shown, the message boxes,
// the stored settings and the database. Screen 0 manages the ledger list, 1 is the login and 2 the
// bookkeeping; the button Cmd opens the ledger on 0 and logs in on 1, so two clicks lead from the
// list to bookkeeping. Tests store rows and the ledger list first and call ShowMain after that,
// because the window reads them while loading. Ui::Script takes the place of the message boxes:
// answers are queued before the click that asks, and messages and opened addresses are recorded.
class TestKuang : public QObject {
    Q_OBJECT
private:
    // Always the last entry of the ledger list, with an empty id beside it. The leading blanks are
    // part of the text and are compared too.
    const QString addEntry = QStringLiteral("   点击这里增加账本");
    // While App().DialogReply holds this text, choosing the add entry opens the registration.
    // Activating the window on screen 0 sets it; some tests set it themselves in place of a real
    // activation.
    const QString marker = QStringLiteral("CmbZbNm事件增加账套");

    // The user's list holds ledger L1 仓库 (with operator 张三) and the window
    // shows the login screen for it.
    Kuang &openL1(const QString &pwd = QString(),
                  const QVariant &qx = QVariant(QMetaType(QMetaType::QString)))
    {
        // The rows and the list must be in place before ShowMain, and the click on Cmd then goes
        // from screen 0 to 1. With automatic login and a remembered password stored, that click
        // would go on to screen 2.
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), pwd, qx);
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        return w;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        // The ledger list, the last ledger and remembered logins are kept in this folder. Left
        // over from an earlier test, they would change what ShowMain starts with.
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
    }
    void cleanup() { TestEnv::ResetState(); }

    void startsOnLedgerManagementWithEmptyList()
    {
        Ui::Script s;
        Kuang &w = ShowMain();
        QCOMPARE(w.objectName(), QStringLiteral("Kuang"));
        QCOMPARE(w.windowTitle(), QStringLiteral("晴簿云记账软件(FR2.0)"));
        QCOMPARE(w.screenMode(), 0);
        QCOMPARE(Label(w, "LabTop")->text(), QStringLiteral("晴 簿 云 记 账"));
        QCOMPARE(Label(w, "LabWelcome")->text(), QStringLiteral("    您好！欢迎使用《晴簿云记账软件》！"));
        QVERIFY(Shown(Label(w, "LabWelcome")));
        // The welcome text takes the place of Lab1, which belongs to the other screens.
        QCOMPARE(Label(w, "LabWelcome")->pos(), Label(w, "Lab1")->pos());
        QVERIFY(Shown(Button(w, "Cmd2")));
        QCOMPARE(Button(w, "Cmd")->text(), QStringLiteral("打开账本"));
        QCOMPARE(Check(w, "Chk")->text(), QStringLiteral("下次自动打开该账本"));
        QComboBox *names = Combo(w, "CmbZbNm");
        // With no ledgers the list still holds the add entry, so it is never empty. CmbZbID runs
        // parallel to it and has an empty id at that index.
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->currentText(), addEntry);
        QCOMPARE(Combo(w, "CmbZbID")->currentText(), QString());
        QVERIFY(!Shown(Combo(w, "CmbZbID")));
        // The controls of the other two screens exist from the start and are only hidden. The name
        // doubles as the failure message.
        for (const char *hidden : {"Txt", "Cmb", "labHello", "CmdMenu", "CmdRpt", "TxtPwd", "Chk2", "Lab4"})
            QVERIFY2(!Shown(w.findChild<QWidget *>(QLatin1String(hidden))), hidden);
        // The list is half as wide again as the item box, at its place; the
        // button stands 100 twips left of the remove button.
        QComboBox *item = Combo(w, "Cmb");
        QCOMPARE(names->pos(), item->pos());
        // The product is cut off, not rounded: an item box 101 wide gives 146.45 and so 146.
        QCOMPARE(names->width(), int(item->width() * 1.45));
        // right() is the last pixel inside the button, hence the + 1 to get its outer edge. At 15
        // twips to the pixel, 100 twips are 6.67, which makes 7 pixels.
        QCOMPARE(Button(w, "Cmd")->geometry().right() + 1 + 7, Button(w, "Cmd2")->x());
        QVERIFY(names->geometry().right() < Button(w, "Cmd")->x());
        QCOMPARE(Label(w, "Lab3")->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0xFF));
        // The window has not been activated yet, so the registration prompt is not armed.
        QCOMPARE(App().DialogReply, QString());
        QVERIFY(s.messages.isEmpty());
        QVERIFY(s.unexpected.isEmpty());
    }

    void ledgerListSkipsBadValuesAndEndsAtGap()
    {
        Ui::Script s;
        // Index 1 has no '#' and index 2 has no id before it, so both are skipped. The empty value
        // at 4 ends the list, so L5 at index 5 is not read. What remains is L0, L3 and the add
        // entry.
        SetList({QStringLiteral("L0#账本0"), QStringLiteral("无井号"), QStringLiteral("#开头"),
                 QStringLiteral("L3#账本3"), QString(), QStringLiteral("L5#账本5")});
        UserSettings::SetLastLedger(QStringLiteral("L3"));
        Kuang &w = ShowMain();
        QComboBox *names = Combo(w, "CmbZbNm");
        QCOMPARE(w.ledgerIds(), (QStringList{QStringLiteral("L0"), QStringLiteral("L3"), QString()}));
        QCOMPARE(names->itemText(0), QStringLiteral("账本0"));
        QCOMPARE(names->itemText(2), addEntry);
        // The last ledger, L3, is selected at its place among the entries that were kept: 1, not
        // its key 3 in the settings.
        QCOMPARE(names->currentIndex(), 1);
        QCOMPARE(Combo(w, "CmbZbID")->currentText(), QStringLiteral("L3"));
        QCOMPARE(App().LedgerId, QStringLiteral("L3"));

        // Saving writes the entries again from index 0 and ends the list
        // with one empty value; higher keys stay as they were.
        w.SaveLedgerList();
        QCOMPARE(UserSettings::ListEntry(0), QStringLiteral("L0#账本0"));
        QCOMPARE(UserSettings::ListEntry(1), QStringLiteral("L3#账本3"));
        // This empty value ends the next reading of the list, so the old L3 still stored at 3 will
        // not show up a second time.
        QCOMPARE(UserSettings::ListEntry(2), QString());
        QCOMPARE(UserSettings::ListEntry(3), QStringLiteral("L3#账本3"));
        QCOMPARE(UserSettings::ListEntry(5), QStringLiteral("L5#账本5"));
        QVERIFY(s.unexpected.isEmpty());
    }

    void removal_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("idsAfter");
        QTest::addColumn<int>("selectedAfter");
        // The expected ids end with the empty one of the add entry. After a removal the following
        // ledger moves up and is selected; when the last one goes, the selection steps back from 2
        // to 1 rather than falling on the add entry. Only when no ledger is left is the add entry
        // selected.
        QTest::newRow("first of three")
            << QStringList{QStringLiteral("A#甲"), QStringLiteral("B#乙"), QStringLiteral("C#丙")} << 0
            << QStringList{QStringLiteral("B"), QStringLiteral("C"), QString()} << 0;
        QTest::newRow("last of three")
            << QStringList{QStringLiteral("A#甲"), QStringLiteral("B#乙"), QStringLiteral("C#丙")} << 2
            << QStringList{QStringLiteral("A"), QStringLiteral("B"), QString()} << 1;
        QTest::newRow("only ledger") << QStringList{QStringLiteral("A#甲")} << 0 << QStringList{QString()}
                                     << 0;
    }
    void removal()
    {
        QFETCH(QStringList, list);
        QFETCH(int, selected);
        QFETCH(QStringList, idsAfter);
        QFETCH(int, selectedAfter);
        Ui::Script s;
        SetList(list + QStringList{QString()});
        // The part before '#' is the id: "A#甲" gives "A". Making it the last ledger lets the test
        // see that the removal also clears that setting.
        UserSettings::SetLastLedger(list.at(selected).section(QLatin1Char('#'), 0, 0));
        Kuang &w = ShowMain();
        int registrations = 0;
        w.registrationOpener = [&] { ++registrations; };
        // With the prompt armed, selecting the add entry would open the registration. Removing the
        // only ledger selects just that entry, and the counter shows that the program's own
        // selection does not count as the user's.
        App().DialogReply = marker;  // activated in mode 0
        QComboBox *names = Combo(w, "CmbZbNm");
        // Read before the removal, since the question quotes the name and the entry is gone
        // afterwards.
        const QString name = names->itemText(selected);
        Choose(names, selected);

        // The No answer comes first and must leave everything in place: the ledgers plus the add
        // entry.
        s.answer(Ui::Answer::No);
        Button(w, "Cmd2")->click();
        QCOMPARE(w.ledgerIds().size(), list.size() + 1);
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages.at(0).text,
                 QStringLiteral("真的要删除《") + name + QStringLiteral("》这个账本吗？"));
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::YesNo);
        QCOMPARE(s.messages.at(0).icon, Ui::Icon::Question);
        // The second button, No, is the default, so pressing Enter by habit removes nothing.
        QVERIFY(s.messages.at(0).secondDefault);
        QCOMPARE(s.messages.at(0).title, QString());

        s.answer(Ui::Answer::Yes);
        Button(w, "Cmd2")->click();
        QCOMPARE(w.ledgerIds(), idsAfter);
        QCOMPARE(names->currentIndex(), selectedAfter);
        QCOMPARE(Combo(w, "CmbZbID")->currentIndex(), selectedAfter);
        QCOMPARE(registrations, 0);
        // The prompt is still armed, so the user's next choice of the add entry works as before.
        QCOMPARE(App().DialogReply, marker);
        QCOMPARE(UserSettings::LastLedger(), QString());
        // The bound leaves out the trailing empty id. With two ledgers left, idsAfter has three
        // elements: entries 0 and 1 are compared here and entry 2 must be empty below.
        for (int i = 0; i + 1 < idsAfter.size(); ++i)
            QCOMPARE(UserSettings::ListEntry(i).section(QLatin1Char('#'), 0, 0), idsAfter.at(i));
        QCOMPARE(UserSettings::ListEntry(int(idsAfter.size()) - 1), QString());
        QVERIFY(s.unexpected.isEmpty());
    }

    void removalWithNothingToRemove()
    {
        Ui::Script s;
        Kuang &w = ShowMain();
        // Only the add entry is there, and it cannot be removed: a message comes instead of a
        // question.
        Button(w, "Cmd2")->click();
        QCOMPARE(Texts(s), QStringList{QStringLiteral("没有账本可删除！")});
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::Ok);
        QCOMPARE(s.messages.at(0).icon, Ui::Icon::Information);
        QCOMPARE(s.messages.at(0).title, QString());
        // Opening the add entry asks for a ledger first.
        Button(w, "Cmd")->click();
        // Messages pile up in the script, so this second one is at index 1.
        QCOMPARE(s.messages.at(1).text, QStringLiteral("请首先按提示增加账本，然后再【打开账本】！"));
        QCOMPARE(s.messages.at(1).title, QStringLiteral("提示"));
        QCOMPARE(w.screenMode(), 0);
    }

    void emptyListGoesToRegistrationOnceActivated()
    {
        Ui::Script s;
        Kuang &w = ShowMain();
        int registrations = 0;
        // Counts the calls and returns without adding a ledger, as when the user cancels the
        // registration.
        w.registrationOpener = [&] { ++registrations; };
        QComboBox *names = Combo(w, "CmbZbNm");
        // Sent straight to the window, so the test does not depend on a window manager to activate
        // it.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        QCOMPARE(App().DialogReply, marker);
        // With an empty list the click leads directly to the registration, and the drop-down list
        // must not open over it.
        QTest::mouseClick(names, Qt::LeftButton);
        QCOMPARE(registrations, 1);
        // Cancelled: the add entry stays selected and the prompt is armed again.
        QCOMPARE(names->currentText(), addEntry);
        QCOMPARE(App().DialogReply, marker);
        QVERIFY(!names->view()->isVisible());
        QVERIFY(s.messages.isEmpty());
    }

    void addedLedgerIsSavedAndOpened()
    {
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L9"), QStringLiteral("新账本"));
        AddOperator(QStringLiteral("L9"), QStringLiteral("管理员"), QString());
        SetList({QStringLiteral("A#甲"), QString()});
        Kuang &w = ShowMain();
        // Stands in for the registration window. The reply has to be empty when it is called, so a
        // leftover value cannot be taken for its result; it then reports the ledger and leaves
        // "OK", in that order.
        w.registrationOpener = [&] {
            QCOMPARE(App().DialogReply, QString());
            w.ledgerAdded(QStringLiteral("L9"), QStringLiteral("新账本"));
            App().DialogReply = QStringLiteral("OK");
        };
        App().DialogReply = marker;
        // Answers the question whether to open the new ledger. It is asked within Choose below, so
        // the answer has to be queued by now.
        s.answer(Ui::Answer::Yes);
        Choose(Combo(w, "CmbZbNm"), 1);  // the add entry
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages.at(0).text, QStringLiteral("已经把账本【新账本】加入账本列表框，") + CR + CR +
                                            QStringLiteral("是否现在就打开该账本？"));
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::YesNo);
        QCOMPARE(s.messages.at(0).icon, Ui::Icon::Information);
        QVERIFY(s.messages.at(0).secondDefault);
        // Ledger A keeps index 0, the new one follows at 1, and the empty value moves to 2 to end
        // the list.
        QCOMPARE(UserSettings::ListEntry(1), QStringLiteral("L9#新账本"));
        QCOMPARE(UserSettings::ListEntry(2), QString());
        // The Yes opened the new ledger at once, without a click on Cmd.
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(App().LedgerId, QStringLiteral("L9"));
        QCOMPARE(Label(w, "LabTop")->text(), QStringLiteral("新账本"));
    }

    void openingFailures_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void openingFailures()
    {
        QFETCH(QString, backend);
        // A row whose backend is not available here is skipped, not failed.
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        // NOPE is in the user's list but has no row in the database, which is how a ledger deleted
        // on the server looks.
        SetList({QStringLiteral("L1#仓库"), QStringLiteral("NOPE#没有"), QString()});
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        Kuang &w = ShowMain();
        Choose(Combo(w, "CmbZbNm"), 1);
        Button(w, "Cmd")->click();
        QCOMPARE(Texts(s), QStringList{QStringLiteral("服务器上不存在该账本！")});
        QCOMPARE(w.screenMode(), 0);

        Choose(Combo(w, "CmbZbNm"), 0);
        // Broken only after the first case, which needs a server that answers in order to say that
        // the ledger is missing. The two cases have different messages.
        BreakServer();
        Button(w, "Cmd")->click();
        QCOMPARE(s.messages.last().text, QStringLiteral("连接服务器失败！"));
        QCOMPARE(s.messages.last().title, QString());
        QCOMPARE(w.screenMode(), 0);
        // Choosing the ledger set these, and the failed opening does not take them back.
        QCOMPARE(App().LedgerId, QStringLiteral("L1"));
        QCOMPARE(App().LedgerName, QStringLiteral("仓库"));
        // The waiting state must end on the failure path too; otherwise the window would stay
        // locked and the user could not try again.
        QVERIFY(!Shown(Button(w, "CmdWait")));
        QVERIFY(w.isEnabled());
        QVERIFY(Button(w, "Cmd")->isEnabled());
        QVERIFY(!Ui::IsBusy());
        // A ledger becomes the last one only once it has been opened.
        QCOMPARE(UserSettings::LastLedger(), QString());
    }

    // The quoted message stays as it was; its details tell the reason and
    // then the driver's own words.
    void failureDetailsTellTheReason_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("driverWords");
        // This reason comes from ReasonText, since it is the general one for failures that fit no
        // other. The rows below spell theirs out.
        QTest::newRow("sqlite, no database file")
            << QStringLiteral("sqlite") << false << ReasonText(DbReason::Other) << QStringLiteral("database");
        QTest::newRow("postgresql, refused")
            << QStringLiteral("postgresql") << false << QStringLiteral("无法连接到服务器")
            << QStringLiteral("Connection refused");
        // A wrong password is tried with PostgreSQL only; an SQLite file has no login.
        QTest::newRow("postgresql, wrong password")
            << QStringLiteral("postgresql") << true << QStringLiteral("用户名或密码错误")
            << QStringLiteral("password authentication failed");
    }
    void failureDetailsTellTheReason()
    {
        QFETCH(QString, backend);
        QFETCH(bool, wrongPassword);
        QFETCH(QString, reason);
        QFETCH(QString, driverWords);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        SetList({QStringLiteral("L1#仓库"), QString()});
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        Kuang &w = ShowMain();
        Choose(Combo(w, "CmbZbNm"), 0);
        const QString password = App().DbPassword;
        // There are two ways to make the same click fail: a password the server refuses, or a
        // server that is not there.
        if (wrongPassword)
            App().DbPassword = QStringLiteral("wrong");
        else
            BreakServer();
        Button(w, "Cmd")->click();
        // Put back straight after the click and before any check, because a failing check leaves
        // the function at once and later rows would keep the wrong password.
        App().DbPassword = password;
        QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败！")});
        // The reason on the first line, the driver's words (lines of their own) after it.
        const QString details = s.messages.last().details;
        const qsizetype nl = details.indexOf(QLatin1Char('\n'));
        // indexOf gives -1 when there is no second line and 0 when the first is empty. Both would
        // be wrong here.
        QVERIFY(nl > 0);
        QCOMPARE(details.left(nl), QStringLiteral("原因：") + reason);
        const QString driver = details.mid(nl + 1);
        QVERIFY2(driver.startsWith(QStringLiteral("驱动程序的说明：")), qPrintable(driver));
        // The driver may add words of its own and differ in capitals, so a known piece is looked
        // for regardless of case.
        QVERIFY2(driver.contains(driverWords, Qt::CaseInsensitive), qPrintable(driver));
        QCOMPARE(w.screenMode(), 0);
    }

    void serverCommands_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("mode");
        const QString msg = QStringLiteral("本账本已到期");
        QTest::newRow("none") << QString() << msg << QStringList() << QStringList() << 1;
        // Blanks around the command and its case do not matter: " notice " works as NOTICE.
        QTest::newRow("notice lower case with blanks")
            << QStringLiteral(" notice ") << msg << QStringList{msg} << QStringList() << 1;
        // A notice whose text is a web address opens that address instead of showing a message.
        // The scheme comes out in lower case, hTTp as http.
        QTest::newRow("notice of a web address")
            << QStringLiteral("NOTICE") << QStringLiteral("hTTp://example.com/n") << QStringList()
            << QStringList{QStringLiteral("http://example.com/n")} << 1;
        // The stop text is followed by a blank line, made by two CRs, and the line that the
        // opening failed. The window stays on screen 0.
        QTest::newRow("stop") << QStringLiteral("Stop") << msg
                              << QStringList{msg + CR + CR + QStringLiteral("打开账本操作失败！")}
                              << QStringList() << 0;
        QTest::newRow("date left by a web address")
            << QStringLiteral("2013-01-11") << msg << QStringList() << QStringList() << 1;
        // Commands that only begin like a web address open nothing: a script
        // in the working folder, a program, an address without a host.
        QTest::newRow("script named like an address")
            << QStringLiteral("httpfoo.sh") << msg << QStringList() << QStringList() << 1;
        QTest::newRow("program after HTTP")
            << QStringLiteral("HTTP /bin/sh") << msg << QStringList() << QStringList() << 1;
        QTest::newRow("address without host")
            << QStringLiteral("http:httpfoo.sh") << msg << QStringList() << QStringList() << 1;
        // As a notice, a text that only resembles an address is neither opened nor shown as a
        // message.
        QTest::newRow("notice of a script named like an address")
            << QStringLiteral("NOTICE") << QStringLiteral("httpfoo.sh") << QStringList() << QStringList()
            << 1;
        // Scheme and host come out in lower case, while the path keeps its spelling.
        QTest::newRow("https address in capitals")
            << QStringLiteral("HTTPS://EXAMPLE.COM/x") << msg << QStringList()
            << QStringList{QStringLiteral("https://example.com/x")} << 1;
    }
    void serverCommands()
    {
        QFETCH(QString, cmd);
        QFETCH(QString, msg);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, opened);
        QFETCH(int, mode);
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("账户"),
                     QStringLiteral("余额"), msg, cmd);
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString());
        SetList({QStringLiteral("L1#仓库"), QString()});
        // An executable script where a relative name would find it.
        QFile script(QDir::current().filePath(QStringLiteral("httpfoo.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        // The script has to be executable, since otherwise nothing could run it and the rows with
        // its name would prove little.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        // Removed before the checks, because a failing one would return and leave the file in the
        // working folder.
        script.remove();
        QCOMPARE(Texts(s), messages);
        QCOMPARE(s.opened, opened);
        QCOMPARE(w.screenMode(), mode);
        // The ledger's words and its message are taken over in every row, even when a stop command
        // ends the opening.
        QCOMPARE(App().ItemWord, QStringLiteral("账户"));
        QCOMPARE(App().QtyWord, QStringLiteral("余额"));
        QCOMPARE(App().LedgerMsg, msg);
        // Only an opening that reached the login screen is remembered. After a stop the setting
        // stays empty.
        QCOMPARE(UserSettings::LastLedger(), mode == 1 ? QStringLiteral("L1") : QString());
    }

    void webAddressOpensOnce()
    {
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QStringLiteral("您好！"),
                     QStringLiteral(" http://example.com/once "));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString());
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        QCOMPARE(s.opened, QStringList{QStringLiteral("http://example.com/once")});
        // Once opened, the address is replaced in the database by the server's date. The second
        // opening then finds a date, which does nothing, so the address opens once for the ledger
        // and not once per opening.
        const QList<QStringList> rows =
            TestDb::Rows(QStringLiteral("SELECT Cmd FROM ZbLst WHERE ZBid = 'L1'"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0), App().ServerDate);
        QVERIFY(QDate::fromString(rows.at(0).at(0), QStringLiteral("yyyy-MM-dd")).isValid());
        // Cmd opens a ledger only on screen 0, so go back there first.
        w.BackToLedgerManagement();
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(s.opened.size(), 1);
        QVERIFY(s.messages.isEmpty());
    }

    // The day's copy of the embedded file is made at the first opening of
    // the day; a folder that cannot be had is told once a day and the
    // ledger opens all the same.
    void openingMakesTheDaysCopy()
    {
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        SetList({QStringLiteral("L1#仓库"), QString()});
        QDateTime now(QDate(2030, 3, 1), QTime(8, 0));
        // The lambda holds now by reference, so assigning to the variable moves the program's
        // clock.
        App().Hooks.now = [&now] { return now; };
        const QString folder = QFileInfo(App().Db.sqliteFile).absolutePath() + QStringLiteral("/backups");
        // Copies from earlier runs would spoil the counts below. With no backup folder set, the
        // program uses "backups" beside the database file.
        QDir(folder).removeRecursively();
        Kuang &w = ShowMain();
        const auto open = [&] {
            // Each opening has to start from the ledger screen, as Cmd means login on the next
            // one.
            w.BackToLedgerManagement();
            Button(w, "Cmd")->click();
            QCOMPARE(w.screenMode(), 1);
        };
        const auto copies = [&] {
            // The pattern carries the year of the false clock, so copies made under the real date
            // are not counted.
            return QDir(folder).entryList({QStringLiteral("qingbu-2030-*.sqlite")}, QDir::Files).size();
        };
        open();
        QCOMPARE(copies(), 1);
        // One hour later is 09:00 on the same day, and the copy made at 08:00 still counts. The
        // next step reaches the second of March and brings the second copy.
        now = now.addSecs(3600);
        open();
        QCOMPARE(copies(), 1);
        now = now.addDays(1);
        open();
        QCOMPARE(copies(), 2);
        QVERIFY(s.messages.isEmpty());
        // A plain file where the folder should be.
        const QString blocker = folder + QStringLiteral("/blocker");
        // The file goes into the folder created by the copies above. No folder can be made below a
        // plain file, so the path ending in blocker/sub must fail.
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        App().Db.backupFolder = blocker + QStringLiteral("/sub");
        now = now.addDays(1);
        open();
        // Opened twice on the third day: both reach the login screen, yet only one message may
        // appear.
        open();
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages.first().title, QStringLiteral("数据备份"));
        QVERIFY(s.messages.first().text.contains(QDir::toNativeSeparators(App().Db.backupFolder)));
        App().Db.backupFolder.clear();
    }

    void openingShowsLoginScreen()
    {
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        // Three names in no particular order, so a list sorted by the program would be likely to
        // show.
        for (const char *name : {"王五", "张三", "李四"})
            AddOperator(QStringLiteral("L1"), QString::fromUtf8(name), QString());
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        // On screen 0 this box means opening the ledger at start-up, and it is stored as AutoOpen.
        // On screen 1 the same box means automatic login and starts unticked, as checked below.
        Check(w, "Chk")->setChecked(true);
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(UserSettings::LastLedger(), QStringLiteral("L1"));
        QCOMPARE(UserSettings::AutoOpen(), QStringLiteral("1"));
        QCOMPARE(Label(w, "LabTop")->text(), QStringLiteral("仓库"));
        QCOMPARE(Label(w, "Lab1")->text(), QStringLiteral("操作员"));
        QCOMPARE(Label(w, "Lab2")->text(), QStringLiteral("密码"));
        QCOMPARE(Button(w, "Cmd")->text(), QStringLiteral(" 登 入"));
        // Cmd moves to the place of Cmd2, which is hidden on this screen.
        QCOMPARE(Button(w, "Cmd")->x(), Button(w, "Cmd2")->x());
        QCOMPARE(Check(w, "Chk")->text(), QStringLiteral("自动登入"));
        QVERIFY(!Check(w, "Chk")->isChecked());
        QVERIFY(Shown(Check(w, "Chk2")));
        QVERIFY(!Shown(Label(w, "LabWelcome")));
        QVERIFY(!Shown(Button(w, "Cmd2")));
        QVERIFY(Shown(Button(w, "CmdMenu")));
        QVERIFY(!Shown(Button(w, "CmdRpt")));
        QVERIFY(Shown(Edit(w, "TxtPwd")));
        QCOMPARE(Edit(w, "TxtPwd")->echoMode(), QLineEdit::Password);
        // The password box and the operator list lie exactly over the bookkeeping controls Txt and
        // Cmb, so only one of each pair may be visible at a time.
        QCOMPARE(Edit(w, "TxtPwd")->pos(), Edit(w, "Txt")->pos());
        QCOMPARE(Combo(w, "CmbUser")->pos(), Combo(w, "Cmb")->pos());
        QCOMPARE(Combo(w, "CmbUser")->width(), Combo(w, "Cmb")->width());
        QCOMPARE(w.hintText(),
                 QStringLiteral("    请选择操作员，输入密码，然后【登入】远程账本。") + CR + CR +
                     QStringLiteral("     如果您没有设置过密码，则密码为空（即不需要输入密码）。"));
        // In the order the server gives them; the first is selected.
        QStringList names;
        // A query without ORDER BY promises no order, so the expected one is read from the
        // database and not written down here.
        for (const QStringList &r : TestDb::Rows(QStringLiteral("SELECT Usr FROM UsrLst WHERE ZBID = 'L1'")))
            names << r.at(0);
        QCOMPARE(names.size(), 3);
        QCOMPARE(w.operatorNames(), names);
        QCOMPARE(Combo(w, "CmbUser")->currentIndex(), 0);
        QCOMPARE(App().OperatorName, names.at(0));
        QVERIFY(s.messages.isEmpty());
    }

    void ledgerWithoutOperatorsGetsAdministrator()
    {
        Ui::Script s;
        // The ledger has neither an operator nor a greeting. The opening has to supply both, or
        // nobody could log in.
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QString());
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        QCOMPARE(w.operatorNames(), QStringList{QStringLiteral("管理员")});
        const auto rows = TestDb::Rows(QStringLiteral("SELECT Usr, PWD, QX FROM UsrLst WHERE ZBID = 'L1'"));
        // The new operator is stored with neither a password nor flags, and both read as empty
        // strings.
        QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("管理员"), QString(), QString()}}));
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 2);
        // Flags that are missing count as '1', so empty flags give the full sixteen.
        QCOMPARE(App().Permissions, QStringLiteral("1111111111111111"));
        QCOMPARE(Label(w, "labHello")->text(), QStringLiteral("管理员，您好！"));
        QVERIFY(Shown(Label(w, "labHello")));
        // The empty message of the ledger was replaced by the standard greeting.
        QCOMPARE(App().LedgerMsg, QStringLiteral("您好！"));
        QVERIFY(s.messages.isEmpty());
    }

    void password_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("qx");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("permissions");
        // A null value of string type, so the rows using it have no permission flags in the
        // database.
        const QVariant null(QMetaType(QMetaType::QString));
        QTest::newRow("plain exact") << QStringLiteral("Abc1") << QStringLiteral("Abc1") << null << true
                                     << QStringLiteral("1111111111111111");
        QTest::newRow("plain other case")
            << QStringLiteral("Abc1") << QStringLiteral("abc1") << null << false << QString();
        // The typed password is compared as it stands: a blank at the end makes it a different
        // one.
        QTest::newRow("plain trailing blank")
            << QStringLiteral("Abc1") << QStringLiteral("Abc1 ") << null << false << QString();
        // The stored value is a hash while the user types the plain password. The flags "0100" are
        // filled up with twelve '1' to sixteen, which gives 0100111111111111.
        QTest::newRow("hash") << HashPassword(QStringLiteral("密码X")) << QStringLiteral("密码X")
                              << QVariant(QStringLiteral("0100")) << true
                              << QStringLiteral("0100111111111111");
        QTest::newRow("hash other case")
            << HashPassword(QStringLiteral("PassW")) << QStringLiteral("passw") << null << false << QString();
        // Twelve stored flags get four '1' added, giving 0000000000001111.
        QTest::newRow("none, twelve flags")
            << QString() << QString() << QVariant(QStringLiteral("000000000000")) << true
            << QStringLiteral("0000000000001111");
        QTest::newRow("none, typed something")
            << QString() << QStringLiteral("x") << null << false << QString();
    }
    void password()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QVariant, qx);
        QFETCH(bool, accepted);
        QFETCH(QString, permissions);
        Ui::Script s;
        Kuang &w = openL1(stored, qx);
        QCOMPARE(w.screenMode(), 1);
        Edit(w, "TxtPwd")->setText(typed);
        // Return in the password box logs in just like a click on Cmd.
        QTest::keyClick(Edit(w, "TxtPwd"), Qt::Key_Return);
        QVERIFY(!Shown(Button(w, "CmdWait")));
        if (accepted) {
            QVERIFY(s.messages.isEmpty());
            QCOMPARE(w.screenMode(), 2);
            QCOMPARE(App().Permissions, permissions);
            // The operator is remembered for this ledger only after a successful login. The
            // refused case below checks that nothing is stored.
            QCOMPARE(UserSettings::LastOperator(QStringLiteral("L1")), QStringLiteral("张三"));
            // The typed password is let go once checked.
            QCOMPARE(Edit(w, "TxtPwd")->text(), QString());
        } else {
            QCOMPARE(Texts(s), QStringList{QStringLiteral("密码错误，您不能登入！")});
            QCOMPARE(s.messages.at(0).title, QStringLiteral("提示"));
            QCOMPARE(w.screenMode(), 1);
            // A refused password stays in the box, so the user can correct it without typing it
            // all again.
            QCOMPARE(Edit(w, "TxtPwd")->text(), typed);
            QCOMPARE(UserSettings::LastOperator(QStringLiteral("L1")), QString());
        }
    }

    void loginWithServerUnreachable_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void loginWithServerUnreachable()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        // The ledger is opened while the server still answers. Only the login runs into the broken
        // connection.
        Kuang &w = openL1();
        BreakServer();
        Button(w, "Cmd")->click();
        // A failed read is no proof that the operator was deleted.
        QCOMPARE(Texts(s), QStringList{QStringLiteral("连接服务器失败，请重试！")});
        QCOMPARE(s.messages.at(0).title, QStringLiteral("提示"));
        QCOMPARE(w.screenMode(), 1);
        QVERIFY(!Shown(Button(w, "CmdWait")));
    }

    void checkBoxesGoTogether()
    {
        Ui::Script s;
        Kuang &w = openL1();
        QCheckBox *autoLogin = Check(w, "Chk");
        QCheckBox *remember = Check(w, "Chk2");
        // Automatic login needs a remembered password, so ticking it ticks Chk2, and clearing Chk2
        // clears it again. Ticking Chk2 alone leaves it off: a password can be remembered without
        // logging in by itself.
        autoLogin->click();
        QVERIFY(remember->isChecked());
        remember->click();
        QVERIFY(!autoLogin->isChecked());
        remember->click();
        QVERIFY(!autoLogin->isChecked());
        // On the ledger screen the same box means "open at start-up" only.
        w.BackToLedgerManagement();
        Check(w, "Chk2")->setChecked(false);
        autoLogin->setChecked(true);
        QVERIFY(!remember->isChecked());
    }

    void loginWithoutRemembering()
    {
        Ui::Script s;
        Kuang &w = openL1(QStringLiteral("pw"));
        // Stored only after openL1 has reached the login screen. Set earlier, these two would have
        // started an automatic login during the opening.
        UserSettings::SetRememberedPassword(QStringLiteral("L1"), QStringLiteral("张三"),
                                            QStringLiteral("old"));
        UserSettings::SetAutoLogin(QStringLiteral("1"));
        Edit(w, "TxtPwd")->setText(QStringLiteral("pw"));
        Check(w, "Chk2")->setChecked(false);
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 2);
        QCOMPARE(Edit(w, "TxtPwd")->text(), QString());
        // Logging in with the box unticked does more than save nothing: it deletes the password
        // remembered before and switches automatic login off.
        QCOMPARE(UserSettings::RememberedPassword(QStringLiteral("L1"), QStringLiteral("张三")), QString());
        QCOMPARE(UserSettings::AutoLogin(), QStringLiteral("0"));
        QVERIFY(s.messages.isEmpty());
    }

    void autoLoginWithEmptyPassword()
    {
        Ui::Script s;
        // Automatic login is on but no password is stored, so opening the ledger still stops at
        // the login screen.
        UserSettings::SetAutoLogin(QStringLiteral("1"));
        Kuang &w = openL1();
        Check(w, "Chk")->click();
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 2);
        // The login itself succeeds. The message only says that automatic login cannot be set
        // without a password.
        QCOMPARE(Texts(s), QStringList{QStringLiteral("张三，您好！您还没有设置密码！") + CR + CR +
                                       QStringLiteral("只有设置密码后才可以设置自动登入！")});
        // The setting keeps the value it had at the start of the test and no password is stored.
        // The last lines show that this pair does not log in by itself.
        QCOMPARE(UserSettings::AutoLogin(), QStringLiteral("1"));
        QCOMPARE(UserSettings::RememberedPassword(QStringLiteral("L1"), QStringLiteral("张三")), QString());
        // The next opening stops at the login screen: nothing is remembered.
        w.BackToLedgerManagement();
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
    }

    void rememberedLoginStartsInBookkeeping_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void rememberedLoginStartsInBookkeeping()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QStringLiteral("欢迎光临"), QString(),
                     QStringLiteral("255│今天盘点"));
        // There are two operators, so the next start must find the right one by the remembered
        // name and cannot rely on there being only one.
        AddOperator(QStringLiteral("L1"), QStringLiteral("管理员"), QString());
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), HashPassword(QStringLiteral("Pw-1")));
        SetList({QStringLiteral("L1#仓库"), QString()});
        {
            // The block ends the life of this reference, since the window it names does not
            // survive the ResetState below.
            Kuang &w = ShowMain();
            // The box is ticked on both screens: here for opening at start-up, and further down,
            // after the password, for automatic login. The next start needs both.
            Check(w, "Chk")->setChecked(true);
            Button(w, "Cmd")->click();
            QComboBox *users = Combo(w, "CmbUser");
            Choose(users, users->findText(QStringLiteral("张三")));
            Edit(w, "TxtPwd")->setText(QStringLiteral("Pw-1"));
            Check(w, "Chk")->click();
            Button(w, "Cmd")->click();
            QCOMPARE(w.screenMode(), 2);
            QVERIFY(s.messages.isEmpty());
        }
        // The next start needs these three together: the automatic login, whose name to use and
        // the password. They are read from the settings, which outlive ResetState.
        QCOMPARE(UserSettings::AutoLogin(), QStringLiteral("1"));
        QCOMPARE(UserSettings::LastOperator(QStringLiteral("L1")), QStringLiteral("张三"));
        QCOMPARE(UserSettings::RememberedPassword(QStringLiteral("L1"), QStringLiteral("张三")),
                 QStringLiteral("Pw-1"));

        // The next start: the chain from the list to the bookkeeping screen
        // runs in the load step, while the splash is still up.
        TestEnv::ResetState();
        Start &splash = form<Start>();
        splash.showModeless();
        Kuang &w = form<Kuang>();
        // Loads the window without showing it. Opening the ledger and logging in have to be
        // finished when this returns, with only the splash visible.
        w.ensureLoaded();
        QVERIFY(!w.isVisible());
        QVERIFY(splash.isVisible());
        QCOMPARE(w.screenMode(), 2);
        QCOMPARE(App().OperatorName, QStringLiteral("张三"));
        QCOMPARE(App().Permissions, QStringLiteral("1111111111111111"));
        // The automatic login has been used up, so Relogin below stops at the login screen with
        // the password filled in.
        QVERIFY(!w.autoLoginPending());
        QVERIFY(Check(w, "Chk")->isChecked());
        QCOMPARE(Label(w, "labHello")->text(), QStringLiteral("张三，欢迎光临"));
        // The announcement replaces the entry hint, in its colour.
        QCOMPARE(Label(w, "Lab3")->text(), QStringLiteral("今天盘点"));
        // The number before the bar is a colour with red in its lowest byte, so 255 is pure red.
        QCOMPARE(w.hintColor(), QColor(255, 0, 0));
        w.showModeless();
        QVERIFY(w.isVisible());
        QVERIFY(s.messages.isEmpty());

        // Logging in again in the same run does not happen by itself.
        w.Relogin();
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(Edit(w, "TxtPwd")->text(), QStringLiteral("Pw-1"));
        QVERIFY(Check(w, "Chk2")->isChecked());
        QVERIFY(s.unexpected.isEmpty());
    }

    void reloginKeepsOperatorList()
    {
        Ui::Script s;
        Kuang &w = openL1(QStringLiteral("pw"));
        // Added after the operators were read for the login screen. Relogin uses that list again
        // and does not ask the server, so the new name is missing.
        AddOperator(QStringLiteral("L1"), QStringLiteral("李四"), QString());
        Edit(w, "TxtPwd")->setText(QStringLiteral("pw"));
        // Remembering the password is what fills the box again after Relogin.
        Check(w, "Chk2")->setChecked(true);
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 2);
        w.Relogin();
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(w.operatorNames(), QStringList{QStringLiteral("张三")});
        QCOMPARE(Combo(w, "CmbUser")->currentText(), QStringLiteral("张三"));
        QCOMPARE(Edit(w, "TxtPwd")->text(), QStringLiteral("pw"));
        QVERIFY(!Check(w, "Chk")->isChecked());

        // Ledger B opened next preselects the operator of the earlier login.
        AddLedgerRow(QStringLiteral("L2"), QStringLiteral("门店"));
        AddOperator(QStringLiteral("L2"), QStringLiteral("管理员"), QString());
        AddOperator(QStringLiteral("L2"), QStringLiteral("张三"), QString());
        // The new list is stored before going back, because the ledger screen reads it again on
        // the way. Both ledgers are then there, with the one used last still selected.
        SetList({QStringLiteral("L1#仓库"), QStringLiteral("L2#门店"), QString()});
        w.BackToLedgerManagement();
        QCOMPARE(App().DialogReply, marker);
        QCOMPARE(Combo(w, "CmbZbNm")->currentIndex(), 0);
        Choose(Combo(w, "CmbZbNm"), 1);
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
        // Another ledger has operators of its own, so here the list is read anew and holds both
        // names of L2.
        QCOMPARE(w.operatorNames().size(), 2);
        QCOMPARE(Combo(w, "CmbUser")->currentText(), QStringLiteral("张三"));
        QVERIFY(s.messages.isEmpty());
    }

    void bookkeepingScreen_data()
    {
        QTest::addColumn<QString>("announcement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // The standard hint names the ledger's own two words, so it is built from the same words
        // that the test stores in the ledger.
        const QString hint = ScreenTexts::EntryHint(QStringLiteral("物品"), QStringLiteral("存量"));
        QTest::newRow("none") << QString() << hint << QColor(0x80, 0x80, 0xFF);
        QTest::newRow("red") << QStringLiteral("255│盘点") << QStringLiteral("盘点") << QColor(255, 0, 0);
        // 16711680 is 0xFF0000. With red in the lowest byte, the highest one is blue, hence
        // QColor(0, 0, 255).
        QTest::newRow("blue, two lines") << QStringLiteral("16711680│第一行\r\n第二行")
                                         << QStringLiteral("第一行\n第二行") << QColor(0, 0, 255);
        // A bar with no number before it is no colour prefix. The whole text is shown, bar
        // included, in the standard colour.
        QTest::newRow("bar first") << QStringLiteral("│全文") << QStringLiteral("│全文")
                                   << QColor(0x80, 0x80, 0xFF);
        // This negative number names a system colour and not a mixture, so the expected value
        // comes from the palette in use.
        QTest::newRow("window text") << QStringLiteral("-2147483640│黑字") << QStringLiteral("黑字")
                                     << QApplication::palette().color(QPalette::WindowText);
    }
    void bookkeepingScreen()
    {
        QFETCH(QString, announcement);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        Ui::Script s;
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QStringLiteral("您好！"), QString(), announcement);
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString());
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        // The first click opens the ledger and this one logs in, with the operator's empty
        // password.
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 2);
        // The expected text goes through the same conversion as the label's, so both have the same
        // form when compared.
        QCOMPARE(Label(w, "Lab3")->text(), Ui::ShownText(text));
        QCOMPARE(w.hintColor(), colour);
        QCOMPARE(Label(w, "Lab1")->text(), QStringLiteral("物品"));
        // The second label is the ledger's quantity word with a fixed ending, so it changes with
        // the ledger.
        QCOMPARE(Label(w, "Lab2")->text(), QStringLiteral("存量增减"));
        QCOMPARE(Button(w, "Cmd")->text(), QStringLiteral(" 记 账 "));
        QCOMPARE(Label(w, "LabTop")->text(), QStringLiteral("仓库"));
        for (const char *shown : {"Cmb", "Txt", "CmdMenu", "CmdRpt", "labHello"})
            QVERIFY2(Shown(w.findChild<QWidget *>(QLatin1String(shown))), shown);
        for (const char *hidden : {"CmbUser", "TxtPwd", "Chk", "Chk2", "Lab4", "Cmd2", "CmbZbNm"})
            QVERIFY2(!Shown(w.findChild<QWidget *>(QLatin1String(hidden))), hidden);
        // An announcement takes the place of the hint, so the hint's beginning can be checked only
        // in the row without one.
        if (announcement.isEmpty())
            QVERIFY(w.hintText().startsWith(QStringLiteral("    请输入或选择物品，然后输入存量变动情况。")));
    }
};

// The class has Q_OBJECT and is declared in this source file, so the moc output has to be included
// below it for the slots to be found.
QTEST_MAIN(TestKuang)
#include "tst_kuang.moc"
