// The server settings window: what it writes into the user's own deployment
// file (and what it leaves there), the password in the protected store, the
// keys a variable sets, bad input, the connection test and its button on the
// ledger-management screen.

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include "MainFixture.h"
#include "core/DeploymentFile.h"
#include "core/Gateway.h"
#include "core/Startup.h"
#include "mainwin/ServerSettings.h"
#include "platform/Settings.h"

using namespace MainFixture;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so comparing the result
// with non-empty expected bytes fails in both cases.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. QVERIFY leaves its function with a bare return, which is why this
// helper and Fill() return void.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Gives the nine permission bits without the file type, so a plain file with rw-r--r-- yields
// 0644. A failed stat yields -1, which equals no real mode.
int Mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The test server's host:port and password, "" without one.
QString PgAddress()
{
    QString host;
    int port = 0;
    if (!TestDb::PgServer(host, port))
        return {};
    return host + QLatin1Char(':') + QString::number(port);
}

// Types into the window's fields by name (combo boxes by their value).
void Fill(QDialog &d, const QMap<QString, QString> &values)
{
    // QMap walks its keys in sorted order, whatever order the caller wrote them in. CmbBackend is
    // therefore set before CmbTls, and both before the Txt fields.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (auto *c = d.findChild<QComboBox *>(it.key())) {
            // findData looks at the data stored with an item, not at the text shown. It returns -1
            // when the box does not offer the value, and the failure then names field and value.
            const int i = c->findData(it.value());
            QVERIFY2(i >= 0, qPrintable(it.key() + QLatin1Char('=') + it.value()));
            c->setCurrentIndex(i);
        } else if (auto *e = d.findChild<QLineEdit *>(it.key())) {
            e->setText(it.value());
        } else {
            // A misspelt field name fails here instead of leaving the field unfilled and the test
            // checking something else.
            QFAIL(qPrintable(QStringLiteral("no field ") + it.key()));
        }
    }
}

QString ResultText(QDialog &d)
{
    return d.findChild<QPlainTextEdit *>(QStringLiteral("TxtResult"))->toPlainText();
}

// Holds one of each thing a rewrite could damage: comments of both kinds, a quoted value with a
// semicolon in it, the key server given twice, sections before and after [database], and text
// outside ASCII. Its backend is sqlite, so choosing postgresql in the window is a real change.
const QByteArray kUserFile =
    "; the user's own file\n"
    "[vendor]\n"
    "hotline = 400-000-0000\n"
    "\n"
    "[database]\n"
    "backend = sqlite\n"
    "# kept as it is\n"
    "odbc_extra = \"ApplicationIntent=ReadOnly; x\"\n"
    "server = old\n"
    "server = older\n"
    "\n"
    "[products]\n"
    "line1 = 甲\n";

}  // namespace

// Each test that opens the window first registers a handler for it with Ui::Script and then clicks
// CmdSrvSet on the main window. The handler runs while that click is still in progress, so it has
// to close the window itself, and whatever the test wants to know about the window's state is
// copied to a local variable inside the handler.
class TestServerSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // Runs before each test and before each row of a data-driven one. The settings folder is
    // removed so that nothing saved by an earlier test, such as a server password, can be read
    // back by the next.
    void init()
    {
        TestEnv::ResetState();
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
        // The counter gives each run its own folder, user-1, user-2 and so on, so a ca.pem or
        // qingbu.ini of one run is not found by another.
        folder_ = TestEnv::TempFolder() + QStringLiteral("/user-") + QString::number(++run_);
        QDir().mkpath(folder_);
        file_ = folder_ + QStringLiteral("/qingbu.ini");
        // Points the window at the file it is to write. The file is not created here; a test that
        // needs one with content writes it first.
        App().UserConfigFile = file_;
        App().ConfigVariables.clear();
    }
    // The tests put server values in force in the shared App(), so the backend and the connection
    // fields are put back here, before UseFreshSqlite() sets up the database again.
    void cleanup()
    {
        TestEnv::ResetState();
        AppState &a = App();
        a.ConfigVariables.clear();
        a.Db.backend = QStringLiteral("sqlite");
        for (QString *f :
             {&a.ServerAddress, &a.DatabaseName, &a.DbUserId, &a.DbPassword, &a.Db.tls, &a.Db.tlsCa})
            f->clear();
        TestDb::UseFreshSqlite();
    }

    // The file's other lines stay as they were; each key is written once.
    void updatedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The server line in [a] stays because it belongs to another section, and [Database] is
        // matched without regard to case. There server = 1 becomes the new value in its old place
        // and server=2 goes. The missing tls follows uid=u, the section's last key, and so stands
        // before the blank line and [b].
        QTest::newRow("replaced in place, duplicate dropped, missing after the last key")
            << QStringLiteral("[a]\nserver=x\n[Database]\nserver = 1\n; note\nserver=2\nuid=u\n\n[b]\nk=v\n")
            << QStringLiteral(
                   "[a]\nserver=x\n[Database]\nserver = db.example\n; note\nuid=u\ntls = off\n\n[b]\nk=v\n");
        // The new section is appended with one blank line ahead of it to set it off from the text
        // before.
        QTest::newRow("no section yet")
            << QStringLiteral("[vendor]\nweb=w\n")
            << QStringLiteral("[vendor]\nweb=w\n\n[database]\nserver = db.example\ntls = off\n");
        // With no text before it the section starts at the very first character, without that
        // blank line.
        QTest::newRow("empty file") << QString()
                                    << QStringLiteral("[database]\nserver = db.example\ntls = off\n");
        // The lines written anew take the file's CRLF ends too. This row also has a pwd line,
        // which must be gone afterwards.
        QTest::newRow("line ends kept")
            << QStringLiteral("[database]\r\npwd=secret\r\nserver=a\r\n")
            << QStringLiteral("[database]\r\nserver = db.example\r\ntls = off\r\n");
    }
    void updatedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The pairs are the keys to set; the last list names keys whose lines are to be removed,
        // which is how a password in plain text leaves the file.
        const QString out = UpdatedDeploymentText(text,
                                                  {{QStringLiteral("server"), QStringLiteral("db.example")},
                                                   {QStringLiteral("tls"), QStringLiteral("off")}},
                                                  {QStringLiteral("pwd")});
        QCOMPARE(out, expected);
    }

    // A value the file's rule would read otherwise is quoted, and reads back
    // as it was typed.
    void valuesReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("db.example:5432");
        // The part from the blank and the semicolon on must not be cut off as a comment when the
        // line is read back.
        QTest::newRow("old comment") << QStringLiteral("a ;b");
        QTest::newRow("semicolon first") << QStringLiteral(";x");
        QTest::newRow("quote first") << QStringLiteral("\"x\" y");
        // Blanks at the ends belong to the value: two in front and one behind have to survive the
        // round trip.
        QTest::newRow("blanks at the ends") << QStringLiteral("  x ");
        QTest::newRow("hash and equals") << QStringLiteral("a#b=c");
    }
    void valuesReadBack()
    {
        QFETCH(QString, value);
        // Starts from an empty text, so the section header is written as well. The parser files
        // its values under section/key, and as section and key have the same name here, the value
        // is looked up as database/database.
        const QString text = UpdatedDeploymentText(QString(), {{QStringLiteral("database"), value}});
        const DeploymentFile f = ParseDeploymentText(text, QStringLiteral("t.ini"));
        QCOMPARE(f.problems, QStringList());
        QCOMPARE(f.values.value(QStringLiteral("database/database")), value);
    }

    // 确定 writes the changed keys into the user's file (0600), the
    // password into the protected store, and puts the values in force.
    void savesIntoTheUsersFile()
    {
        WriteAll(file_, kUserFile);
        // The file is opened to group and others first, so that the 0600 found after saving is the
        // work of the save and not of the way the test created the file.
        QVERIFY(QFile::setPermissions(
            file_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // The README serves as the authority file. It holds no certificate, and the save is still
        // expected to pass without a message, so what counts at this point is that the file
        // exists.
        QFile::copy(TestEnv::SourceDir() + QStringLiteral("/README.md"), folder_ + QStringLiteral("/ca.pem"));
        Ui::Script s;
        bool closed = false;
        s.modal(QStringLiteral("ServerSettings"), [&](QDialog &d) {
            // The password has a blank, a semicolon and a quote in it, the characters a settings
            // file is most likely to trip over. The authority file is given as a bare name, which
            // is resolved against the folder of the user's file: below it is expected with its
            // full path.
            Fill(d, {{QStringLiteral("CmbBackend"), QStringLiteral("postgresql")},
                     {QStringLiteral("TxtServer"), QStringLiteral("db.example:6432")},
                     {QStringLiteral("TxtDatabase"), QStringLiteral("ledgers")},
                     {QStringLiteral("TxtUid"), QStringLiteral("shop")},
                     {QStringLiteral("TxtPwd"), QStringLiteral("p ;w\"d")},
                     {QStringLiteral("CmbTls"), QStringLiteral("verify-full")},
                     {QStringLiteral("TxtTlsCa"), QStringLiteral("ca.pem")}});
            Button(d, "CmdOk")->click();
            closed = !d.isVisible();
        });
        Kuang &w = ShowMain();
        Button(w, "CmdSrvSet")->click();
        QVERIFY(closed);
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QVERIFY(s.messages.isEmpty());

        QCOMPARE(Mode(file_), 0600);
        const QString text = QString::fromUtf8(ReadAll(file_));
        const QString ca = folder_ + QStringLiteral("/ca.pem");
        // In [database] the backend line and the first server line are changed in place, and the
        // second server line is dropped. The keys the file did not have follow the last one
        // present. The comment lines, the quoted odbc_extra and the other two sections come
        // through unchanged.
        QCOMPARE(text, QStringLiteral("; the user's own file\n"
                                      "[vendor]\n"
                                      "hotline = 400-000-0000\n"
                                      "\n"
                                      "[database]\n"
                                      "backend = postgresql\n"
                                      "# kept as it is\n"
                                      "odbc_extra = \"ApplicationIntent=ReadOnly; x\"\n"
                                      "server = db.example:6432\n"
                                      "database = ledgers\n"
                                      "tls = verify-full\n"
                                      "tls_ca = ") +
                           ca +
                           QStringLiteral("\n"
                                          "uid = shop\n"
                                          "\n"
                                          "[products]\n"
                                          "line1 = 甲\n"));
        // The fragment stops short of the quote, so the password would be found even if it had
        // been written with its quote escaped.
        QVERIFY(!text.contains(QStringLiteral("p ;w")));
        QVERIFY(!ReadAll(SettingsFolder() + QStringLiteral("/") + UserSettings::AppName() +
                         QStringLiteral(".ini"))
                     .contains("p ;w"));

        AppState &a = App();
        // The values apply at once, without a new start of the program.
        QCOMPARE(a.Db.backend, QStringLiteral("postgresql"));
        QCOMPARE(a.ServerAddress, QStringLiteral("db.example:6432"));
        QCOMPARE(a.DatabaseName, QStringLiteral("ledgers"));
        QCOMPARE(a.DbUserId, QStringLiteral("shop"));
        QCOMPARE(a.DbPassword, QStringLiteral("p ;w\"d"));
        QCOMPARE(a.Db.tls, QStringLiteral("verify-full"));
        QCOMPARE(a.Db.tlsCa, ca);
        QVERIFY(!a.DbConfigRefused);

        // The next start reads the same from the file, and the password from
        // the protected store.
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        // The environment is handed over as a value, so the loader is led to the test's file
        // without touching the variables of the process.
        env.insert(QStringLiteral("QINGBU_CONFIG"), file_);
        LoadDeploymentConfig(a, folder_, env);
        QCOMPARE(a.ConfigProblems, QStringList());
        QCOMPARE(a.ServerAddress, QStringLiteral("db.example:6432"));
        QCOMPARE(a.Db.tlsCa, ca);
        // The file has no password, so loading leaves the field empty. That makes the next step
        // meaningful: what appears there after the recall can have come from the store alone.
        QCOMPARE(a.DbPassword, QString());
        RecallServerPassword();
        QCOMPARE(a.DbPassword, QStringLiteral("p ;w\"d"));
        // Not for another server.
        a.DbPassword.clear();
        // The password was cleared first, so an empty field after the recall shows that nothing
        // was filled in for this address.
        a.ServerAddress = QStringLiteral("elsewhere.example");
        RecallServerPassword();
        QCOMPARE(a.DbPassword, QString());
        // cleanup() calls ResetState() before it sets the backend, so the test already returns to
        // sqlite itself.
        a.Db.backend = QStringLiteral("sqlite");
    }

    // A tls value the start-up refused is put right by saving the default,
    // and the connection is allowed again; other lines stay.
    void refusedValuePutRight()
    {
        WriteAll(file_, "[database]\nbackend=postgresql\nserver=db.example\ntls=maybe\n");
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(QStringLiteral("QINGBU_CONFIG"), file_);
        AppState &a = App();
        LoadDeploymentConfig(a, folder_, env);
        QVERIFY(a.DbConfigRefused);
        Ui::Script s;
        s.modal(QStringLiteral("ServerSettings"), [&](QDialog &d) {
            // The refused maybe is not offered as a choice. The box shows the entry whose data is
            // empty, and a click on CmdOk without any typing is enough to save it.
            QCOMPARE(Combo(d, "CmbTls")->currentData().toString(), QString());
            Button(d, "CmdOk")->click();
        });
        Kuang &w = ShowMain();
        Button(w, "CmdSrvSet")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        // Only the tls line is rewritten, in the form with blanks around the equals sign. The
        // lines with unchanged values keep the spelling without blanks that the user gave them.
        QCOMPARE(ReadAll(file_), QByteArray("[database]\nbackend=postgresql\nserver=db.example\ntls = \n"));
        QVERIFY(!a.DbConfigRefused);
        // Loading once more shows that the file itself is now accepted, not just that the flag in
        // memory was cleared.
        LoadDeploymentConfig(a, folder_, env);
        QCOMPARE(a.ConfigProblems, QStringList());
        QVERIFY(!a.DbConfigRefused);
    }

    // Keys set by variables are greyed, name their variable and are not
    // written; the others are.
    void variablesGreyed()
    {
        AppState &a = App();
        a.Db.backend = QStringLiteral("postgresql");
        a.ServerAddress = QStringLiteral("from-variable.example");
        a.DbPassword = QStringLiteral("from-variable");
        // The state a start with these variables would leave is set by hand: the map goes from
        // section/key to the name of the variable. No variable of the process is set.
        a.ConfigVariables = {{QStringLiteral("database/server"), QStringLiteral("QINGBU_SERVER")},
                             {QStringLiteral("database/pwd"), QStringLiteral("QINGBU_PWD")}};
        // The file names another server than the one in force, so a value wrongly copied from the
        // greyed field into the file would show up.
        WriteAll(file_, "[database]\nbackend=postgresql\nserver=from-file.example\n");
        Ui::Script s;
        s.modal(QStringLiteral("ServerSettings"), [&](QDialog &d) {
            // The first element is spelled as a std::pair so that the type of the list can be
            // deduced; the second is converted to it.
            for (const auto &[name, variable] :
                 {std::pair{"TxtServer", "QINGBU_SERVER"}, {"TxtPwd", "QINGBU_PWD"}}) {
                QLineEdit *e = Edit(d, name);
                QVERIFY2(!e->isEnabled(), name);
                QVERIFY2(e->toolTip().contains(QLatin1String(variable)), name);
            }
            QCOMPARE(Edit(d, "TxtServer")->text(), QStringLiteral("from-variable.example"));
            for (const char *name : {"TxtDatabase", "TxtUid", "TxtTlsCa"})
                QVERIFY2(Edit(d, name)->isEnabled(), name);
            QVERIFY(Combo(d, "CmbTls")->isEnabled());
            QVERIFY(Edit(d, "TxtServer")->toolTip().contains(QStringLiteral("优先于配置文件")));
            Fill(d, {{QStringLiteral("TxtDatabase"), QStringLiteral("ledgers")}});
            Button(d, "CmdOk")->click();
        });
        Kuang &w = ShowMain();
        Button(w, "CmdSrvSet")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QVERIFY2(s.messages.isEmpty(), qPrintable(Texts(s).join(QLatin1Char('|'))));
        // The server line keeps the file's own address although the window showed the variable's.
        // The one typed value is added behind it.
        QCOMPARE(ReadAll(file_), QByteArray("[database]\nbackend=postgresql\nserver=from-file.example\n"
                                            "database = ledgers\n"));
        QCOMPARE(a.ServerAddress, QStringLiteral("from-variable.example"));
        QCOMPARE(a.DatabaseName, QStringLiteral("ledgers"));
        a.Db.backend = QStringLiteral("sqlite");
    }

    // Bad input is told and nothing is written; the window stays open.
    void badInput_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("tlsCa");
        QTest::addColumn<QString>("message");
        // A single blank counts as no address.
        QTest::newRow("no server") << QStringLiteral("postgresql") << QStringLiteral(" ") << QString()
                                   << QStringLiteral("请填写服务器的地址。");
        QTest::newRow("port not a number") << QStringLiteral("postgresql") << QStringLiteral("db:54x2")
                                           << QString() << QStringLiteral("端口");
        // For PostgreSQL the comma separates several hosts, each with its own port, so db1:5432 is
        // accepted and the x of the second host is what must be found.
        QTest::newRow("port of a standby not a number")
            << QStringLiteral("postgresql") << QStringLiteral("db1:5432,db2:x") << QString()
            << QStringLiteral("端口");
        // With the odbc backend the comma sets off the port instead: here db is the host and the
        // word port stands where the number belongs.
        QTest::newRow("SQL Server port not a number")
            << QStringLiteral("odbc") << QStringLiteral("db,port") << QString() << QStringLiteral("端口");
        // The brackets keep the colons of the IPv6 address apart from the one before the port.
        // 70000 is a number but above 65535, the highest port there is.
        QTest::newRow("port out of range") << QStringLiteral("postgresql") << QStringLiteral("[::1]:70000")
                                           << QString() << QStringLiteral("端口");
        QTest::newRow("authority file missing") << QStringLiteral("postgresql") << QStringLiteral("db")
                                                << QStringLiteral("none.pem") << QStringLiteral("文件不存在");
        // A dot resolves to the folder of the user's file, which does exist; the message therefore
        // differs from that of the missing file.
        QTest::newRow("authority file a folder") << QStringLiteral("postgresql") << QStringLiteral("db")
                                                 << QStringLiteral(".") << QStringLiteral("不是普通文件");
    }
    void badInput()
    {
        QFETCH(QString, backend);
        QFETCH(QString, server);
        QFETCH(QString, tlsCa);
        QFETCH(QString, message);
        WriteAll(file_, kUserFile);
        const QByteArray before = ReadAll(file_);
        Ui::Script s;
        bool stayedOpen = false;
        s.modal(QStringLiteral("ServerSettings"), [&](QDialog &d) {
            Fill(d, {{QStringLiteral("CmbBackend"), backend},
                     {QStringLiteral("TxtServer"), server},
                     {QStringLiteral("TxtTlsCa"), tlsCa}});
            Button(d, "CmdOk")->click();
            // Noted right after CmdOk, since the CmdCancel below closes the window in any case.
            stayedOpen = d.isVisible();
            // The connection test applies the same check to the input. It stops with the same
            // message, so the result field stays empty and no connection is reported on.
            Button(d, "CmdTest")->click();
            QCOMPARE(ResultText(d), QString());
            Button(d, "CmdCancel")->click();
        });
        Kuang &w = ShowMain();
        Button(w, "CmdSrvSet")->click();
        QVERIFY(stayedOpen);
        // One message comes from CmdOk and one from CmdTest, and both have to contain the expected
        // text.
        QCOMPARE(s.messages.size(), 2);
        for (const Ui::Message &m : s.messages)
            QVERIFY2(m.text.contains(message), qPrintable(m.text));
        QCOMPARE(ReadAll(file_), before);
        QCOMPARE(App().Db.backend, QStringLiteral("sqlite"));
    }

    // 测试连接 runs the check on the values typed, shows what it found as
    // plain text, and leaves the settings in force as they were.
    void testConnection_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("sqlite") << QStringLiteral("sqlite") << QString()
                                << QStringList{QStringLiteral("连接：成功"),
                                               QStringLiteral("服务器版本：3.")};
        // The expected lines are prefixes: a version beginning with 1 covers servers such as 14 or
        // 16. With prefer the connection may go unencrypted, and the last line expects just that
        // of the test server.
        QTest::newRow("postgresql") << QStringLiteral("postgresql") << QStringLiteral("qingbu")
                                    << QStringList{QStringLiteral("连接：成功"),
                                                   QStringLiteral("服务器版本：1"),
                                                   QStringLiteral("加密：否")};
        QTest::newRow("postgresql, wrong password")
            << QStringLiteral("postgresql") << QStringLiteral("wrong<b>")
            << QStringList{QStringLiteral("连接：失败"), QStringLiteral("原因：用户名或密码错误"),
                           QStringLiteral("驱动程序的说明：connection to server at")};
    }
    void testConnection()
    {
        QFETCH(QString, backend);
        QFETCH(QString, password);
        QFETCH(QStringList, lines);
        const QString address = PgAddress();
        // Without a server the sqlite row still runs; its address field is then simply empty.
        if (backend == QLatin1String("postgresql") && address.isEmpty())
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        WriteAll(file_, kUserFile);
        const QByteArray before = ReadAll(file_);
        const QString sqliteFile = App().Db.sqliteFile;
        Ui::Script s;
        QString shown;
        s.modal(QStringLiteral("ServerSettings"), [&](QDialog &d) {
            Fill(d, {{QStringLiteral("CmbBackend"), backend},
                     {QStringLiteral("TxtServer"), address},
                     {QStringLiteral("TxtDatabase"), QStringLiteral("qingbu_test")},
                     {QStringLiteral("TxtUid"), QStringLiteral("qingbu")},
                     {QStringLiteral("TxtPwd"), password},
                     {QStringLiteral("CmbTls"), QStringLiteral("prefer")}});
            Button(d, "CmdTest")->click();
            shown = ResultText(d);
            Button(d, "CmdCancel")->click();
        });
        Kuang &w = ShowMain();
        Button(w, "CmdSrvSet")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        const QStringList got = shown.split(QLatin1Char('\n'));
        // Demands at least one line more than the expected prefixes, which also keeps got.at(i)
        // within range in the loop.
        QVERIFY2(got.size() > lines.size(), qPrintable(shown));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(got.at(i).startsWith(lines.at(i)), qPrintable(shown));
        // Nothing saved, nothing changed; the program's own database answers.
        QCOMPARE(ReadAll(file_), before);
        QCOMPARE(App().Db.backend, QStringLiteral("sqlite"));
        QCOMPARE(App().Db.sqliteFile, sqliteFile);
        QCOMPARE(App().DbPassword, QString());
        // Asks the ledger table through the program's normal path, so a test connection that had
        // displaced the program's own would fail here.
        QVERIFY(RunQuery(QStringLiteral("SELECT COUNT(*) FROM ZbLst")).ok());
    }

    // The button belongs to the ledger-management screen, where the report
    // button stands on the other screens.
    void buttonOnTheLedgerScreenOnly()
    {
        // The list entry joins the id and the name with a number sign. The ledger row and the
        // operator use the same id, so that the login further down finds them.
        SetList({QStringLiteral("L1#仓库"), QString()});
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString());
        Ui::Script s;
        Kuang &w = ShowMain();
        QPushButton *b = Button(w, "CmdSrvSet");
        QVERIFY(Shown(b));
        QCOMPARE(b->text(), QStringLiteral("服务器设置…"));
        // Both buttons have the same place and size, so they must not be visible together; the
        // checks below follow this through screen modes 1 and 2.
        QCOMPARE(b->geometry(), Button(w, "CmdRpt")->geometry());
        QCOMPARE(b->geometry(), QRect(376, 352, 160, 32));
        Choose(Combo(w, "CmbZbNm"), 0);
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
        QVERIFY(!Shown(b));
        LoginTo(w);
        QCOMPARE(w.screenMode(), 2);
        QVERIFY(!Shown(b));
        QVERIFY(Shown(Button(w, "CmdRpt")));
    }

private:
    QString folder_;
    QString file_;
    // Counts on through the whole run and is not reset by init(), so no folder name comes twice.
    int run_ = 0;
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
QTEST_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
