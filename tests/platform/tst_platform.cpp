/*
 * Runs the user-interface and settings layer in a test environment and compares what it shows,
 * stores and loads with fixed expectations. Message boxes, prompts and modal windows go to a
 * Ui::Script, which is given its answers and drivers before the call and holds the record to check
 * after it. Settings go through the public read and write functions, and where reading back proves
 * too little the raw bytes of the folder are searched. Tests that change program-wide state, such
 * as the last database outcome, the keychain switch or the configuration, put it back themselves.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "core/AppState.h"
#include "core/ConnectionCheck.h"
#include "core/Startup.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
// Joins the contents of the files lying directly in the folder, so that a test can search what is
// really on disk. Subfolders are not entered, a file that cannot be opened adds nothing, and a
// missing folder gives an empty array.
QByteArray folderBytes(const QString &folder)
{
    QByteArray all;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// A window that counts its load, activation and unload steps.
class Probe : public Form {
    Q_OBJECT
public:
    // Ui::Script matches and records a modal window by its object name, so the modal tests depend
    // on this exact text.
    Probe() { setObjectName(QStringLiteral("Probe")); }
    // Counted per instance: a window made after a close starts at 0 again, so loads == 1 there
    // stands for its own load.
    int loads = 0, activations = 0, unloads = 0;
    int value = 0;  // state that closing must discard

protected:
    void onLoad() override { ++loads; }
    void onActivate() override { ++activations; }
    void onUnload() override { ++unloads; }
};
}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot named like it, which then runs once per row, and cleanup() follows each of
// those runs, so rows do not inherit state that ResetState() clears.
class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { TestEnv::ResetState(); }

    void shownTextBreaksLinesAtCarriageReturns_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        const QChar cr(13), lf(10);
        QTest::newRow("one CR") << (QStringLiteral("a") + cr + QStringLiteral("b"))
                                << (QStringLiteral("a") + lf + QStringLiteral("b"));
        // Each CR counts by itself here: a CR CR b becomes a LF LF b, so the empty line between
        // them is not lost.
        QTest::newRow("two CRs leave an empty line") << (QStringLiteral("a") + cr + cr + QStringLiteral("b"))
                                                     << (QStringLiteral("a") + lf + lf + QStringLiteral("b"));
        // The pair has to be taken as a unit. Turning CR into LF on its own would leave LF LF and
        // show an empty line that the text never had.
        QTest::newRow("CR LF is one break") << (QStringLiteral("a") + cr + lf + QStringLiteral("b"))
                                            << (QStringLiteral("a") + lf + QStringLiteral("b"));
        QTest::newRow("no CR") << QStringLiteral("账本") << QStringLiteral("账本");
    }
    void shownTextBreaksLinesAtCarriageReturns()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Ui::ShownText(in), out);
    }

    void scriptRecordsAndAnswersMessages()
    {
        // Must exist before the first box or prompt opens, since its answers are queued ahead of
        // the calls that use them.
        Ui::Script script;
        script.answer(Ui::Answer::No);
        script.type(QStringLiteral("秘密"));
        // The closing true comes back as secondDefault in the recorded message, just as the
        // closing true of InputPrompt below comes back as masked.
        const Ui::Answer a = Ui::MsgBox(QStringLiteral("删除吗？"), Ui::Buttons::YesNo, Ui::Icon::Question,
                                        QStringLiteral("警告"), true);
        QCOMPARE(a, Ui::Answer::No);
        QCOMPARE(Ui::InputPrompt(QStringLiteral("密码"), QStringLiteral("请输入密码："), QString(), true),
                 QStringLiteral("秘密"));
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text, QStringLiteral("删除吗？"));
        QCOMPARE(script.messages[0].title, QStringLiteral("警告"));
        QVERIFY(script.messages[0].secondDefault);
        QCOMPARE(script.prompts.size(), 1);
        QVERIFY(script.prompts[0].masked);
        QVERIFY(script.unexpected.isEmpty());
        // A question nobody expected is recorded.
        Ui::MsgBox(QStringLiteral("继续？"), Ui::Buttons::OkCancel);
        // The one queued answer went to the first box, so this second box finds the queue empty
        // and is the single entry here.
        QCOMPARE(script.unexpected.size(), 1);
    }

    // A failure's details: the reason first, then the driver's words; a
    // success, and a failure nothing is known of, have none. The damaged
    // file keeps its own message.
    void failureDetails_data()
    {
        // The enum travels as an int, which the test table can store without registering a type,
        // and is cast back before use.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("details");
        QTest::newRow("success") << int(DbOutcome::Ok) << QString() << QString();
        // The same outcome as the wrong password row below. What separates them is the driver's
        // words: without any, NotSent has no details at all.
        QTest::newRow("refused from inside a call") << int(DbOutcome::NotSent) << QString() << QString();
        // Lost explains itself, so it has a reason even though the driver said nothing.
        QTest::newRow("deadline") << int(DbOutcome::Lost) << QString()
                                  << QStringLiteral("原因：服务器在限定时间内没有应答");
        // The words end in a line break and the expected details do not: the end is trimmed, while
        // the two blanks after FATAL: stay.
        QTest::newRow("wrong password")
            << int(DbOutcome::NotSent)
            << QStringLiteral("FATAL:  password authentication failed for user \"a\"\n")
            << QStringLiteral(
                   "原因：用户名或密码错误\n驱动程序的说明：FATAL:  password authentication failed for "
                   "user \"a\"");
        // The reason is taken from ReasonText() instead of being spelled out, so this row checks
        // how the two parts are joined and not the wording of the reason.
        QTest::newRow("a refused statement")
            << int(DbOutcome::Refused) << QStringLiteral("ERROR:  syntax error")
            << QStringLiteral("原因：") + ReasonText(DbReason::Other) +
                   QStringLiteral("\n驱动程序的说明：ERROR:  syntax error");
    }
    void failureDetails()
    {
        QFETCH(int, outcome);
        QFETCH(QString, words);
        QFETCH(QString, details);
        // FailureDetails() takes no arguments and works from these two fields, so both have to be
        // set before it is called.
        App().DbLastOutcome = DbOutcome(outcome);
        App().DbLastError = words;
        QCOMPARE(Ui::FailureDetails(), details);
        // TellDbFailure() would otherwise open a real box. Its main text is the same for every
        // row; what varies goes into the details.
        Ui::Script script;
        Ui::TellDbFailure();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text, QStringLiteral("连接服务器失败，请重试！"));
        QCOMPARE(script.messages[0].details, details);
        // Both fields belong to the whole program, and a failure left in them would be seen by
        // later tests.
        App().DbLastOutcome = DbOutcome::Ok;
        App().DbLastError.clear();
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The # is part of the value here and part of the key in the next row. A file format that
        // takes # as the start of a comment would cut either of them short.
        QTest::newRow("ledger list") << QStringLiteral("晴簿云记账") << QStringLiteral("FR")
                                     << QStringLiteral("Z0") << QStringLiteral("13800000000#我的账本");
        QTest::newRow("hash in key") << QStringLiteral("晴簿云记账") << QStringLiteral("FR")
                                     << QStringLiteral("a@b.com#管理员") << QStringLiteral("x");
        // The key holds the literal characters %2F. If escapes were decoded on reading without the
        // percent sign being escaped on writing, they would come back as a slash.
        QTest::newRow("slashes") << QStringLiteral("晴簿云记账") << QStringLiteral("a/b\\c")
                                 << QStringLiteral("d/e\\f%2F") << QStringLiteral("v/\\");
        // The key ends in a blank and holds an equals sign, and the value begins with an unmatched
        // quote. Trimming, splitting at the first = or stripping quotes would each change what is
        // read back.
        QTest::newRow("ini specials") << QStringLiteral("晴簿云记账") << QStringLiteral("[x];y=z")
                                      << QStringLiteral("k=;#[]\"' ") << QStringLiteral("\"; # =");
        // Here the application is an account name and the section an operator, so @ and a blank
        // must survive in those places too.
        QTest::newRow("ledger id as application")
            << QStringLiteral("user_1@mail.cn") << QStringLiteral("操作员 甲") << QStringLiteral("AutoShowSL")
            << QStringLiteral("True");
        // A null QString compares equal to an empty one, so this row does not tell the two apart.
        QTest::newRow("empty value") << QStringLiteral("晴簿云记账") << QStringLiteral("AutoOpen")
                                     << QStringLiteral("FR") << QString();
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, app);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Written twice so that the second write has to replace an entry. In the empty value row,
        // reading "before" would show that the empty text had been dropped.
        WriteSetting(app, section, key, QStringLiteral("before"));
        WriteSetting(app, section, key, value);
        QCOMPARE(ReadSetting(app, section, key), value);
        // Neighbours are not disturbed and a missing entry reads as "".
        QCOMPARE(ReadSetting(app, section, key + QStringLiteral("x")), QString());
        QCOMPARE(ReadSetting(app, section + QStringLiteral("x"), key), QString());
    }

    void emptyValueIsStoredNotDeleted()
    {
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("ZBID"), QStringLiteral("FR"),
                     QStringLiteral("1"));
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("ZBID"), QStringLiteral("FR"), QString());
        // ReadSetting() gives "" both for an empty entry and for a missing one, so the file itself
        // has to show that section and key are still there.
        const QByteArray all = folderBytes(SettingsFolder());
        QVERIFY(all.contains("[ZBID]"));
        QVERIFY(all.contains("FR="));
    }

    void protectedSettingNeverInTheClear()
    {
        // A quote, a blank, Chinese characters, a semicolon and a brace in one text, so the round
        // trip covers quoting as well as encoding.
        const QString secret = QStringLiteral("pa's 密码 ;}");
        WriteProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("l#op"),
                              secret);
        QCOMPARE(
            ReadProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("l#op")),
            secret);
        const QByteArray all = folderBytes(SettingsFolder());
        QVERIFY(!all.contains(secret.toUtf8()));
        // Looked for separately because the Chinese part might be stored escaped. The whole text
        // would then not match although its ASCII part could be read.
        QVERIFY(!all.contains("pa's"));
        // The key is the user's alone.
        const QString keyFile = TestEnv::TempFolder() + QStringLiteral("/secret/secret.key");
        QVERIFY(QFile::exists(keyFile));
        // The owner's bits are masked away, so just the read and write bits of group and others
        // are compared, and none of them may be set.
        QCOMPARE(QFile::permissions(keyFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // Clearing stores an empty text.
        WriteProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("l#op"),
                              QString());
        // Reading must give the empty text now and not the secret sealed under the same key
        // before.
        QCOMPARE(
            ReadProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("l#op")),
            QString());
    }

    void protectedSettingReadsOlderPlainValues()
    {
        // Stored with the plain writer, so the protected reader meets a text that was never sealed
        // and has to return it unchanged.
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("old#管理员"),
                     QStringLiteral("123"));
        QCOMPARE(ReadProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"),
                                      QStringLiteral("old#管理员")),
                 QStringLiteral("123"));
    }

    void protectedSettingFallsBackWithoutKeychain()
    {
        // No secret service answers here: the keychain path must give up at
        // once and seal the value with the user's key instead.
        SetKeychainEnabled(true);
        // Times the write and the read together, as either could wait for a keychain that does not
        // answer.
        QElapsedTimer t;
        t.start();
        WriteProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("kc#a"),
                              QStringLiteral("s1"));
        const QString back =
            ReadProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("kc#a"));
        // Switched off before the first check: a failing QCOMPARE leaves the function at once, and
        // the keychain would stay enabled for the tests after it. That is why the value read is
        // kept in a variable.
        SetKeychainEnabled(false);
        QCOMPARE(back, QStringLiteral("s1"));
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!folderBytes(SettingsFolder()).contains("s1\n"));
    }

    void folderWithSeparator_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
#ifdef Q_OS_WIN
        // A drive root already ends in the separator, so nothing is added. The next row gets a
        // backslash, the platform's own separator, and not a slash.
        QTest::newRow("drive root kept") << QStringLiteral("C:\\") << QStringLiteral("C:\\");
        QTest::newRow("folder") << QStringLiteral("C:\\app") << QStringLiteral("C:\\app\\");
#else
        // Adding blindly would give //. The rule is one separator at the end, so applying the
        // function to its own result changes nothing.
        QTest::newRow("root kept") << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("folder") << QStringLiteral("/opt/qingbu") << QStringLiteral("/opt/qingbu/");
        QTest::newRow("ending kept") << QStringLiteral("/opt/qingbu/") << QStringLiteral("/opt/qingbu/");
#endif
    }
    void folderWithSeparator()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(FolderWithSeparator(in), out);
    }

    void deploymentConfigurationPrecedence()
    {
        const QString dir = TestEnv::TempFolder() + QStringLiteral("/deploy");
        QDir().mkpath(dir);
        auto write = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        // The lowest layer, and the fullest: what the later files leave out must still come from
        // here, such as the backend, the password and the web page.
        write(dir + QStringLiteral("/qingbu.ini"),
              "[database]\nbackend=odbc\nserver=program-host\ndatabase=progdb\nuid=prog\npwd=progpwd\n"
              "[vendor]\nweb=https://program.example/\n[about]\nline1=A\nline2=B\n");
        // The computer's file (/etc/qingbu/qingbu.ini once installed) comes
        // between the program's and the user's.
        write(dir + QStringLiteral("/system.ini"),
              "[database]\nserver=system-host\ndatabase=sysdb\n[about]\nline1=S\n");
        write(dir + QStringLiteral("/user.ini"), "[database]\nserver=user-host\nuid=user\n");
        // These two variables say where the computer's and the user's files are, so the test can
        // use its own folder for both layers.
        qputenv("QINGBU_SYSTEM_CONFIG", (dir + QStringLiteral("/system.ini")).toLocal8Bit());
        qputenv("QINGBU_CONFIG", (dir + QStringLiteral("/user.ini")).toLocal8Bit());
        qputenv("QINGBU_UID", "env-user");
        AppState &a = App();
        // Traced for the user name: prog from the program's file, no entry in the computer's file,
        // user from the user's file, and finally env-user from QINGBU_UID, which beats the files.
        // The server ends at user-host, the database at sysdb.
        LoadDeploymentConfig(a, dir);
        QCOMPARE(a.Db.backend, QStringLiteral("odbc"));
        QCOMPARE(a.ServerAddress, QStringLiteral("user-host"));
        QCOMPARE(a.DatabaseName, QStringLiteral("sysdb"));
        QCOMPARE(a.DbUserId, QStringLiteral("env-user"));
        QCOMPARE(a.DbPassword, QStringLiteral("progpwd"));
        QCOMPARE(a.VendorWebPage, QStringLiteral("https://program.example/"));
        // The about lines are replaced as a group. Merged line by line, the result would be S and
        // B.
        QCOMPARE(a.AboutLines, QStringList({QStringLiteral("S")}));
        // Nothing configured: the embedded SQLite file.
        qunsetenv("QINGBU_UID");
        // Both variables name a file that does not exist instead of being unset, which keeps the
        // load from going to the usual places on the machine that runs the test.
        qputenv("QINGBU_CONFIG", (dir + QStringLiteral("/none.ini")).toLocal8Bit());
        qputenv("QINGBU_SYSTEM_CONFIG", (dir + QStringLiteral("/none.ini")).toLocal8Bit());
        LoadDeploymentConfig(a, dir + QStringLiteral("/empty"));
        QCOMPARE(a.Db.backend, QStringLiteral("sqlite"));
        QVERIFY(a.Db.sqliteFile.endsWith(QStringLiteral(".sqlite")));
        // The same AppState held progpwd from the first load, so a load must also reset what no
        // source sets.
        QCOMPARE(a.DbPassword, QString());
        // Run again because the two loads have replaced the connection settings in App().
        TestEnv::Init();
    }

    void formLoadsOnceAndClosingDiscardsIt()
    {
        // form<T>() hands out the one living window of its type and makes it if there is none;
        // existingForm<T>() below only looks.
        Probe &p = form<Probe>();
        p.showModeless();
        p.showModeless();
        QCOMPARE(p.loads, 1);
        p.value = 7;
        // A QPointer turns null when its object is destroyed, which lets the test tell closed from
        // deleted.
        QPointer<Probe> old(&p);
        p.close();
        // Closing runs the unload step at once but defers the deletion, so the object can still be
        // read here.
        QCOMPARE(old->unloads, 1);
        // The closed window is given up before it is deleted, so nobody asking for a Probe in
        // between gets the old one.
        QVERIFY(!existingForm<Probe>());
        // Deferred deletions wait for the event loop, and none is running here, so they are
        // carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        Probe &again = form<Probe>();
        QCOMPARE(again.value, 0);
        // Loads the window without showing it, which takes its counter from 0 to 1.
        again.ensureLoaded();
        QCOMPARE(again.loads, 1);
    }

    void modalWindowsAreDriven()
    {
        Ui::Script script;
        Probe &p = form<Probe>();
        bool driven = false;
        // Registered first because showModal() does not return until the window ends. The driver
        // runs while it is open, and accept() supplies the result checked below.
        script.modal(QStringLiteral("Probe"), [&driven](QDialog &d) {
            driven = d.isVisible();
            d.accept();
        });
        QCOMPARE(p.showModal(), int(QDialog::Accepted));
        QVERIFY(driven);
        QCOMPARE(script.modals, QStringList{QStringLiteral("Probe")});
        QVERIFY(script.unexpected.isEmpty());
    }

    // A driver that returns early (as after a failed check) leaves its window
    // open: it is closed and reported instead of blocking the test.
    void modalWindowLeftOpenIsClosed()
    {
        Ui::Script script;
        Probe &p = form<Probe>();
        script.modal(QStringLiteral("Probe"), [](QDialog &) {});
        QCOMPARE(p.showModal(), int(QDialog::Rejected));
        QCOMPARE(script.unexpected, QStringList{QStringLiteral("left open: Probe")});
    }

    // The event rules mapped onto Qt, once per kind of control.
    void eventRules()
    {
        QWidget w;
        auto *combo = new QComboBox(&w);
        auto *list = new QListWidget(&w);
        auto *check = new QCheckBox(&w);
        auto *edit = new QLineEdit(&w);
        int comboClicks = 0, listClicks = 0, checkClicks = 0, editChanges = 0, enters = 0;
        Events::OnClick(combo, [&] { ++comboClicks; });
        Events::OnClick(list, [&] { ++listClicks; });
        Events::OnClick(check, [&] { ++checkClicks; });
        Events::OnChange(edit, [&] { ++editChanges; });
        Events::OnEnter(edit, [&] { ++enters; });
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        // Filling an empty combo box makes its first entry current, which may count as a click.
        // Starting from 0 leaves just the choice below.
        comboClicks = 0;
        combo->setCurrentIndex(1);  // by program: as a user's choice
        QCOMPARE(comboClicks, 1);
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        listClicks = 0;
        list->setCurrentRow(1);
        QCOMPARE(listClicks, 1);
        check->setChecked(true);
        check->setChecked(true);  // no change, no click
        QCOMPARE(checkClicks, 1);
        // A change made by the program counts as well, not just typing.
        edit->setText(QStringLiteral("x"));
        QCOMPARE(editChanges, 1);
        w.show();
        edit->setFocus();
        // Return and the keypad's Enter are different key codes in Qt, and OnEnter has to react to
        // both, hence 2.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(enters, 2);
        QCOMPARE(edit->text(), QStringLiteral("x"));
    }

    void editableComboKeepsWhatWasTyped()
    {
        QWidget w;
        QComboBox *c = MakeCombo(&w, QStringLiteral("CmbItm"), QRect(0, 0, 200, 24), true);
        c->addItems({QStringLiteral("apple"), QStringLiteral("banana")});
        w.show();
        c->setFocus();
        // Adding the entries made apple the current text, so it is cleared before typing.
        c->setEditText(QString());
        // A prefix of an entry on purpose: an editable QComboBox completes inline by default and
        // would turn ap into apple.
        QTest::keyClicks(c, QStringLiteral("ap"));
        QCOMPARE(c->currentText(), QStringLiteral("ap"));  // no completion to "apple"
        // By default Qt would add the typed text to the list on Return, giving 3 entries.
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(c->count(), 2);  // Enter adds no entry
        QCOMPARE(c->objectName(), QStringLiteral("CmbItm"));
    }

    void busyPointerIsOneForTheProgram()
    {
        // Qt keeps override cursors on a stack, so two pushes would need two restores. SetBusy()
        // is a switch and not a counter: one false ends any number of trues.
        Ui::SetBusy(true);
        Ui::SetBusy(true);
        QVERIFY(QApplication::overrideCursor());
        Ui::SetBusy(false);
        QVERIFY(!QApplication::overrideCursor());
        // The core's hook reaches the same pointer.
        App().Hooks.setBusy(true);
        QVERIFY(Ui::IsBusy());
        App().Hooks.setBusy(false);
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Creates the QApplication that widgets and the pointer need. The moc output is included after it
// because Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
