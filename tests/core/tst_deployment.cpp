// The deployment file: values that carry any character, old end-of-line
// comments refused by key, files that are not regular files, and the SQLite
// file setting.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "core/AppState.h"
#include "core/DeploymentFile.h"
#include "core/Gateway.h"
#include "core/Startup.h"
#include "support/TestEnv.h"

namespace {

// Creates or replaces the file, so nothing of an earlier row's text remains; the folder must exist
// already. A failed QVERIFY leaves only this helper: the test is marked as failed, but its caller
// goes on. The data is flushed when f is destroyed at the end.
void Write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The README's example of the deployment file, between its ```ini fences.
QString ReadmeExample()
{
    QFile f(TestEnv::SourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype b = text.indexOf(QStringLiteral("```ini\n"));
    // The opening fence "```ini\n" is 7 characters long. The search for the closing fence starts
    // behind it, as it would otherwise find the opening one again. If either fence is missing the
    // result is empty, which readmeExample() reports as a failure.
    const qsizetype e = text.indexOf(QStringLiteral("```"), b + 7);
    return b < 0 || e < 0 ? QString() : text.mid(b + 7, e - b - 7);
}

}  // namespace

// The tests work on the one AppState that App() returns, which LoadDeploymentConfig() fills and
// RunQuery() reads. What one row loads would therefore be seen by the next, and cleanup() runs
// after every row to put it back. Rows that write files first make a folder of their own under
// TestEnv::TempFolder() and pass the variables as a DeploymentEnv instead of changing the process
// environment.
class TstDeployment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup()
    {
        qunsetenv("QINGBU_SQLITE_FILE");
        qunsetenv("QINGBU_BACKEND");
        // A row may leave a refused configuration or another backend behind. With the refusal
        // still set, later queries would end as NotSent whatever their own settings were.
        App().DbConfigRefused = false;
        App().Db.backend = u"sqlite"_qs;
        TestEnv::Init();
    }

    void values_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"pwd=secret"_qs << u"secret"_qs;
        QTest::newRow("comma") << u"pwd=ab,cd"_qs << u"ab,cd"_qs;
        QTest::newRow("semicolon") << u"pwd=ab;cd"_qs << u"ab;cd"_qs;
        QTest::newRow("hash") << u"pwd=ab#cd"_qs << u"ab#cd"_qs;
        // A hash does not start a comment behind a value, even after a blank. Only a semicolon
        // after a blank is special there, and refusedLines_data() has the rows for that.
        QTest::newRow("hash after a blank") << u"pwd=ab #cd"_qs << u"ab #cd"_qs;
        QTest::newRow("inner blanks") << u"pwd=a  b c"_qs << u"a  b c"_qs;
        QTest::newRow("outer blanks and tabs trimmed") << u"  pwd =\t secret \t"_qs << u"secret"_qs;
        QTest::newRow("quoted keeps blanks") << u"pwd=\"  a b  \""_qs << u"  a b  "_qs;
        // Quotes are the way to write a value with a blank before a semicolon; the same text
        // without them would be refused as an old comment.
        QTest::newRow("quoted semicolon after a blank") << u"pwd=\"ab ;cd\""_qs << u"ab ;cd"_qs;
        QTest::newRow("doubled quote") << u"pwd=\"a\"\"b\""_qs << u"a\"b"_qs;
        // Of the four quote characters the outer two enclose the value and the inner two stand for
        // one, so the password is a single quote character.
        QTest::newRow("only a quote") << u"pwd=\"\"\"\""_qs << u"\""_qs;
        // A quote is special only as the first character of the value. Further on it is an
        // ordinary character and needs no doubling.
        QTest::newRow("quote inside unquoted") << u"pwd=a\"b"_qs << u"a\"b"_qs;
        QTest::newRow("one-character quoted") << u"pwd=\"x\""_qs << u"x"_qs;
        QTest::newRow("empty") << u"pwd="_qs << QString();
        QTest::newRow("empty quoted") << u"pwd=\"\""_qs << QString();
        QTest::newRow("equals sign in the value") << u"pwd=a=b"_qs << u"a=b"_qs;
        // The backslash is no escape character: one stays one and two stay two. A password can so
        // be copied into the file as it is.
        QTest::newRow("backslash kept") << u"pwd=a\\b\\\\"_qs << u"a\\b\\\\"_qs;
        QTest::newRow("percent kept") << u"pwd=%41%"_qs << u"%41%"_qs;
        QTest::newRow("every ASCII mark")
            << u"pwd=!$%&'()*+,-./:;<=>?@[\\]^_`{|}~"_qs << u"!$%&'()*+,-./:;<=>?@[\\]^_`{|}~"_qs;
        // The full-width comma and semicolon are characters of their own and have nothing to do
        // with the ASCII semicolon of a comment.
        QTest::newRow("chinese") << u"pwd=密码，；"_qs << u"密码，；"_qs;
        QTest::newRow("key case") << u"PWD=x"_qs << u"x"_qs;
        QTest::newRow("CR LF line end") << u"pwd=x\r"_qs << u"x"_qs;
    }
    void values()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        // The line stands below both kinds of comment line and a header with a capital letter, so
        // each row also shows that these are skipped and that section names are stored in lower
        // case.
        const DeploymentFile f =
            ParseDeploymentText(u"; comment\n# comment\n[Database]\n"_qs + line + u"\n"_qs, u"x.ini"_qs);
        QVERIFY2(f.problems.isEmpty(), qPrintable(f.problems.join(u'|')));
        // value() returns an empty string for a missing key too. Without this check the rows that
        // expect an empty value would pass even if the line had been lost.
        QVERIFY(f.values.contains(u"database/pwd"_qs));
        QCOMPARE(f.values.value(u"database/pwd"_qs), value);
    }

    void refusedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("named");
        // A blank followed by a semicolon in an unquoted value is ambiguous: it may be a comment
        // or part of a password. The line is refused instead of guessing, even with nothing behind
        // the semicolon.
        QTest::newRow("old inline comment") << u"pwd=secret              ;"_qs << u"[database] pwd"_qs;
        QTest::newRow("old inline comment with text")
            << u"uid=qingbu_client ; the user"_qs << u"[database] uid"_qs;
        QTest::newRow("tab before the semicolon") << u"pwd=secret\t;x"_qs << u"[database] pwd"_qs;
        QTest::newRow("empty value with comment") << u"database=    ; none"_qs << u"[database] database"_qs;
        QTest::newRow("text after the closing quote") << u"pwd=\"a\" ; x"_qs << u"[database] pwd"_qs;
        QTest::newRow("unterminated quote") << u"pwd=\"abc"_qs << u"[database] pwd"_qs;
        QTest::newRow("no equals sign") << u"secret"_qs << u"第 2 行"_qs;
    }
    void refusedLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, named);
        // The good line after the refused one shows that reading goes on: server is taken, and it
        // is the only key in the result.
        const DeploymentFile f =
            ParseDeploymentText(u"[database]\n"_qs + line + u"\nserver=h\n"_qs, u"x.ini"_qs);
        QCOMPARE(f.problems.size(), 1);
        QVERIFY2(f.problems.at(0).contains(named), qPrintable(f.problems.at(0)));
        QVERIFY(f.problems.at(0).contains(u"x.ini"_qs));
        // The refused value is not taken, and never shown.
        QCOMPARE(f.values.keys(), QStringList{u"database/server"_qs});
        QVERIFY(!f.problems.at(0).contains(u"secret"_qs));
    }

    // The example of the README reads as it says; the example as it stood
    // before, with comments behind the values, is refused key by key.
    void readmeExample()
    {
        const QString example = ReadmeExample();
        QVERIFY(!example.isEmpty());
        const DeploymentFile f = ParseDeploymentText(example, u"qingbu.ini"_qs);
        QVERIFY2(f.problems.isEmpty(), qPrintable(f.problems.join(u'|')));
        QCOMPARE(f.values.value(u"database/backend"_qs), u"odbc"_qs);
        QCOMPARE(f.values.value(u"database/odbc_driver"_qs), u"SQL Server"_qs);
        QCOMPARE(f.values.value(u"database/sqlite_file"_qs), u"/srv/ledger/qingbu.sqlite"_qs);
        QCOMPARE(f.values.value(u"products/line1"_qs), u"晴簿云记账软件"_qs);

        const QString old =
            u"[database]\n"
            "backend=odbc            ; sqlite (default) | odbc   QINGBU_BACKEND\n"
            "server=db.example.lan   ; SQL Server: host\n"
            "                        ; PostgreSQL: host or host:port\n"
            "pwd=secret              ;                   QINGBU_PWD\n"
            "[products]                     ; lines shown\n"
            "line1=晴簿云记账软件\n"_qs;
        const DeploymentFile o = ParseDeploymentText(old, u"qingbu.ini"_qs);
        // The four are backend, server, pwd and the [products] header. The line that has only
        // blanks before its semicolon is a plain comment and is not counted. The refused header
        // still opens its section, since line1 is found under products afterwards.
        QCOMPARE(o.problems.size(), 4);
        QVERIFY(o.problems.at(0).contains(u"[database] backend"_qs));
        QVERIFY(o.problems.at(1).contains(u"[database] server"_qs));
        QVERIFY(o.problems.at(2).contains(u"[database] pwd"_qs));
        QVERIFY(o.problems.at(3).contains(u"[products]"_qs));
        QVERIFY(!o.values.contains(u"database/pwd"_qs));
        QCOMPARE(o.values.value(u"products/line1"_qs), u"晴簿云记账软件"_qs);
    }

    // The example the package installs as /etc/qingbu/qingbu.ini holds
    // comments and blank lines only, section headers included, and reads
    // without a problem; with every key and header it leaves commented out
    // taken in it reads as documented, and as the computer's own file it is
    // overridden by the user's.
    void installedExample()
    {
        QFile f(TestEnv::SourceDir() + u"/data/qingbu.ini.example"_qs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // A value or header left uncommented here would take effect on every computer on which the
        // example is installed.
        for (const QString &line : text.split(u'\n'))
            QVERIFY2(line.isEmpty() || line.startsWith(u';'), qPrintable(line));
        const DeploymentFile commented = ParseDeploymentText(text, u"qingbu.ini"_qs);
        QVERIFY2(commented.problems.isEmpty(), qPrintable(commented.problems.join(u'|')));
        QVERIFY(commented.values.isEmpty());

        QString taken = text;
        // Takes the semicolon off lines such as ";[database]" or ";server=", where the header or
        // key follows at once; explanations with a blank after the semicolon stay comments.
        // MultilineOption lets ^ and $ match at each line, not just at the ends of the whole text.
        taken.replace(
            QRegularExpression(u"^;(\\[[a-z]+\\]$|[a-z_0-9]+=)"_qs, QRegularExpression::MultilineOption),
            u"\\1"_qs);
        const QString dir = TestEnv::TempFolder() + u"/example"_qs;
        QDir().mkpath(dir);
        Write(dir + u"/system.ini"_qs, taken.toUtf8());
        Write(dir + u"/user.ini"_qs, "[database]\nserver=user-host\n");
        // The user's file sets nothing but server, so user-host shows that it wins over the
        // computer's file, while the other values checked below show that keys it leaves out are
        // kept from there.
        DeploymentEnv env;
        env.insert(u"QINGBU_SYSTEM_CONFIG"_qs, dir + u"/system.ini"_qs);
        env.insert(u"QINGBU_CONFIG"_qs, dir + u"/user.ini"_qs);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env);
        QVERIFY2(a.ConfigProblems.isEmpty(), qPrintable(a.ConfigProblems.join(u'|')));
        QCOMPARE(a.Db.backend, u"postgresql"_qs);
        QCOMPARE(a.ServerAddress, u"user-host"_qs);
        QCOMPARE(a.DatabaseName, u"qingbu"_qs);
        QCOMPARE(a.DbPassword, u"secret"_qs);
        QCOMPARE(a.Db.statementTimeoutMs, 20000);
        QCOMPARE(a.ProductLines, QStringList({u"晴簿云记账软件"_qs, u"晴簿进销存"_qs}));
        QCOMPARE(a.AboutLines.size(), 2);
    }

    // A password with every troublesome character reaches the connection
    // settings unchanged; a refused line leaves the lower file's value and is
    // reported at start-up.
    void passwordsThroughTheConfiguration_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("password");
        QTest::newRow("comma") << QByteArray("pwd=ab,cd") << u"ab,cd"_qs;
        QTest::newRow("semicolon") << QByteArray("pwd=ab;cd") << u"ab;cd"_qs;
        // The doubled quote becomes one, and the blank before the closing quote is kept, so the
        // password ends in a blank. The semicolon after a blank is allowed because the value is
        // quoted.
        QTest::newRow("quoted") << QByteArray("pwd=\"a\"\"b ; c \"") << u"a\"b ; c "_qs;
        QTest::newRow("hash and blanks") << QByteArray("pwd = #a b# ") << u"#a b#"_qs;
        // A lone quote opens a value that is not closed, so the line is refused and the password
        // of the program's file, "program", remains.
        QTest::newRow("one quote character") << QByteArray("pwd=\"") << u"program"_qs;
    }
    void passwordsThroughTheConfiguration()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, password);
        const QString dir = TestEnv::TempFolder() + u"/pwd"_qs;
        QDir().mkpath(dir);
        Write(dir + u"/qingbu.ini"_qs, "[database]\npwd=program\n");
        Write(dir + u"/user.ini"_qs, "[database]\n" + line + "\n");
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(u"QINGBU_CONFIG"_qs, dir + u"/user.ini"_qs);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env);
        QCOMPARE(a.DbPassword, password);
        // "program" is expected only where the user's line was refused, so the expected password
        // also tells whether a problem must be reported.
        QCOMPARE(a.ConfigProblems.isEmpty(), password != u"program"_qs);
    }

    // A FIFO, a device or a folder named as the deployment file is not read
    // (opening a FIFO for reading would wait for a writer for ever); a file
    // beyond the size limit neither.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << u"fifo"_qs;
        QTest::newRow("device") << u"device"_qs;
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("too large") << u"large"_qs;
    }
    void notRegularFiles()
    {
        QFETCH(QString, kind);
        const QString dir = TestEnv::TempFolder() + u"/special-"_qs + kind;
        QDir().mkpath(dir);
        QString named = dir + u"/qingbu.ini"_qs;
        // Each kind is made at the path that is then named. The large file is 17 bytes over the
        // limit, the length of its first two lines. Its text would parse, with pwd=x and one long
        // comment line, so the empty password checked below shows that its content was not used.
        if (kind == u"fifo"_qs)
            QCOMPARE(mkfifo(QFile::encodeName(named).constData(), 0600), 0);
        else if (kind == u"device"_qs)
            named = u"/dev/zero"_qs;
        else if (kind == u"folder"_qs)
            QVERIFY(QDir().mkpath(named));
        else
            Write(named, "[database]\npwd=x\n" + QByteArray(MaxDeploymentFileBytes, ';'));
        // Named both as the program's file (a FIFO beside the program) and as
        // the user's file.
        if (kind == u"device"_qs)
            QVERIFY(QFile::link(named, dir + u"/qingbu.ini"_qs));
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(u"QINGBU_CONFIG"_qs, named);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env);
        // One problem for each of the two places, the program's file first and the user's second.
        // Neither supplies a value, so the password stays empty and the backend is sqlite.
        QCOMPARE(a.ConfigProblems.size(), 2);
        QVERIFY(a.ConfigProblems.at(1).contains(named));
        QCOMPARE(a.DbPassword, QString());
        QCOMPARE(a.Db.backend, u"sqlite"_qs);
    }

    // ":memory:" and an empty path are refused with a message; the gateway
    // then opens nothing rather than a new empty database.
    void sqliteFileRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("memory") << u":memory:"_qs;
        QTest::newRow("memory in capitals with blanks") << u" :MEMORY: "_qs;
        QTest::newRow("empty") << QString();
    }
    void sqliteFileRefused()
    {
        QFETCH(QString, value);
        // Both ways to give the setting are tried in the same folder. The second pass empties
        // qingbu.ini first, as the refused line of the first pass would otherwise add a second
        // problem. The file none.ini does not exist, which is not counted as a problem.
        for (const bool fromEnv : {false, true}) {
            const QString dir = TestEnv::TempFolder() + u"/memory"_qs;
            QDir().mkpath(dir);
            DeploymentEnv env = TestEnv::NoDeploymentFiles();
            env.insert(u"QINGBU_CONFIG"_qs, dir + u"/none.ini"_qs);
            if (fromEnv) {
                Write(dir + u"/qingbu.ini"_qs, "");
                env.insert(u"QINGBU_SQLITE_FILE"_qs, value);
            } else {
                // The quotes carry the blanks around ":MEMORY:" through the parser, so the check
                // of the path itself has to cope with them.
                Write(dir + u"/qingbu.ini"_qs, "[database]\nsqlite_file=\"" + value.toUtf8() + "\"\n");
            }
            AppState &a = App();
            LoadDeploymentConfig(a, dir, env);
            QCOMPARE(a.Db.sqliteFile, QString());
            QCOMPARE(a.ConfigProblems.size(), 1);
            QVERIFY(a.ConfigProblems.at(0).contains(u"sqlite_file"_qs));
            QCOMPARE(RunQuery(u"SELECT COUNT(*) FROM ZbLst"_qs).outcome, DbOutcome::NotSent);
            // Whatever the setting, a name the gateway is handed directly is
            // refused as well.
            a.Db.sqliteFile = value;
            QCOMPARE(RunQuery(u"SELECT COUNT(*) FROM ZbLst"_qs).outcome, DbOutcome::NotSent);
        }
    }

    // The encryption keys: a value that can be taken lands in App().Db; one
    // that cannot is named by file, line and key (or by variable), and then
    // nothing is sent to the server, rather than a weaker connection made.
    void tlsKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("tlsVar");
        QTest::addColumn<QString>("caVar");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("caName");   // "" for none, else relative to the folder
        QTest::addColumn<QString>("problem");  // what the one message starts with, "" for none
        const QByteArray head = "[database]\nbackend=postgresql\nserver=db.example\n";
        QTest::newRow("default") << head << QString() << QString() << QString() << QString() << QString();
        QTest::newRow("verify-full with its authority")
            << head + "tls = Verify-Full\ntls_ca = ca.pem\n"
            << QString() << QString() << u"verify-full"_qs << u"ca.pem"_qs << QString();
        QTest::newRow("off") << head + "tls=off\n"
                             << QString() << QString() << u"off"_qs << QString() << QString();
        QTest::newRow("unknown value")
            << head + "tls=yes\n"
            << QString() << QString() << QString() << QString() << u"第 4 行：[database] tls"_qs;
        QTest::newRow("missing authority file") << head + "tls=verify-full\n\ntls_ca=none.pem\n"
                                                << QString() << QString() << u"verify-full"_qs
                                                << u"none.pem"_qs << u"第 6 行：[database] tls_ca"_qs;
        // The path is still stored, resolved against the folder, although it is refused. What
        // keeps it from being used is DbConfigRefused, not an empty setting.
        QTest::newRow("authority is a folder")
            << head + "tls_ca=sub\n"
            << QString() << QString() << QString() << u"sub"_qs << u"第 4 行：[database] tls_ca"_qs;
        QTest::newRow("variables win")
            << head + "tls=off\n"
            << u"prefer"_qs << u"ca.pem"_qs << u"prefer"_qs << u"ca.pem"_qs << QString();
        // "strict" is a value of the ODBC driver's own Encrypt attribute, not one of this setting.
        // The message names the variable, as there is no file or line to point to.
        QTest::newRow("unknown value in a variable")
            << head << u"strict"_qs << QString() << QString() << QString() << u"环境变量 QINGBU_TLS"_qs;
        // With no backend named, sqlite is used and there is no server to encrypt for. Neither the
        // unknown value nor the missing file is then a problem, and the database stays usable.
        QTest::newRow("ignored for sqlite")
            << QByteArray("[database]\ntls=yes\ntls_ca=none.pem\n") << QString() << QString() << QString()
            << u"none.pem"_qs << QString();
    }
    void tlsKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, tlsVar);
        QFETCH(QString, caVar);
        QFETCH(QString, tls);
        QFETCH(QString, caName);
        QFETCH(QString, problem);
        const QString dir = TestEnv::TempFolder() + u"/tls"_qs;
        QDir().mkpath(dir + u"/sub"_qs);
        // One header line is enough, as loading the configuration does not ask for a readable
        // certificate, only for a file that can be found.
        Write(dir + u"/ca.pem"_qs, "-----BEGIN CERTIFICATE-----\n");
        const QString ini = dir + u"/qingbu.ini"_qs;
        Write(ini, file);
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        if (!tlsVar.isEmpty())
            env.insert(u"QINGBU_TLS"_qs, tlsVar);
        if (!caVar.isEmpty())
            env.insert(u"QINGBU_TLS_CA"_qs, caVar);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env, ini);
        QCOMPARE(a.Db.tls, tls);
        QCOMPARE(a.Db.tlsCa, caName.isEmpty() ? QString() : dir + QLatin1Char('/') + caName);
        if (problem.isEmpty()) {
            QCOMPARE(a.ConfigProblems, QStringList());
            QVERIFY(!a.DbConfigRefused);
            return;
        }
        QCOMPARE(a.ConfigProblems.size(), 1);
        QVERIFY2(a.ConfigProblems.at(0).contains(problem), qPrintable(a.ConfigProblems.at(0)));
        if (problem.contains(u"配置文件"_qs))
            QVERIFY(a.ConfigProblems.at(0).startsWith(u"配置文件 "_qs + ini));
        // The value itself is not repeated (a mistyped password may stand there).
        QVERIFY(!a.ConfigProblems.at(0).contains(u"yes"_qs));
        QVERIFY(a.DbConfigRefused);
        // The counter is read before the query and compared after it, which shows that the refusal
        // came before anything was sent and was not an error from a server.
        const qint64 sent = a.DbStatementsSent;
        const DbResult r = RunQuery(u"SELECT 1"_qs);
        QCOMPARE(r.outcome, DbOutcome::NotSent);
        QCOMPARE(a.DbStatementsSent, sent);
        QVERIFY(!r.error.isEmpty());
        // A good configuration read again lifts the refusal.
        Write(ini, "[database]\nbackend=sqlite\n");
        LoadDeploymentConfig(a, dir, TestEnv::NoDeploymentFiles(), ini);
        QVERIFY(!a.DbConfigRefused);
    }

    // The keys set by variables and the file the server settings go to.
    void variablesAndUserFile()
    {
        const QString dir = TestEnv::TempFolder() + u"/userfile"_qs;
        QDir().mkpath(dir);
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(u"QINGBU_CONFIG"_qs, dir + u"/mine.ini"_qs);
        env.insert(u"QINGBU_SERVER"_qs, u"db.example"_qs);
        env.insert(u"QINGBU_TLS"_qs, u"off"_qs);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env);
        // Neither mine.ini nor given.ini is ever created here: the path is recorded even if the
        // file does not exist yet, so that settings can be saved to it later.
        QCOMPARE(a.UserConfigFile, dir + u"/mine.ini"_qs);
        QCOMPARE(a.ConfigVariables.value(u"database/server"_qs), u"QINGBU_SERVER"_qs);
        QCOMPARE(a.ConfigVariables.value(u"database/tls"_qs), u"QINGBU_TLS"_qs);
        // QINGBU_CONFIG is set as well but not counted, because it chooses a file and supplies no
        // key.
        QCOMPARE(a.ConfigVariables.size(), 2);
        // With --config that file alone is read, and written.
        LoadDeploymentConfig(a, dir, TestEnv::NoDeploymentFiles(), dir + u"/given.ini"_qs);
        QCOMPARE(a.UserConfigFile, dir + u"/given.ini"_qs);
        // The map is built anew by each load. Entries left from the load before would mark keys as
        // set by a variable that is no longer there.
        QVERIFY(a.ConfigVariables.isEmpty());
    }

    // A relative sqlite_file is taken from the folder of the file that names
    // it, whatever the working folder.
    void relativeSqliteFile()
    {
        const QString dir = TestEnv::TempFolder() + u"/relative"_qs;
        QDir().mkpath(dir + u"/user"_qs);
        QDir().mkpath(dir + u"/elsewhere"_qs);
        Write(dir + u"/qingbu.ini"_qs, "[database]\nsqlite_file=data/program.sqlite\n");
        const QString previous = QDir::currentPath();
        // The working folder is moved away from both configuration files, so a path resolved
        // against it would end up in elsewhere and fail the checks. It belongs to the whole
        // process, which is why the previous one is put back at the end.
        QVERIFY(QDir::setCurrent(dir + u"/elsewhere"_qs));
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(u"QINGBU_CONFIG"_qs, dir + u"/user/qingbu.ini"_qs);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env);
        // The user's file does not exist at this first load, so the program's value counts,
        // resolved against the program's folder.
        QCOMPARE(a.Db.sqliteFile, dir + u"/data/program.sqlite"_qs);
        Write(dir + u"/user/qingbu.ini"_qs, "[database]\nsqlite_file=../user.sqlite\n");
        LoadDeploymentConfig(a, dir, env);
        // Now the user's file names the path, and "../user.sqlite" is taken from its folder, user,
        // one level up. The result is stored without the "..".
        QCOMPARE(a.Db.sqliteFile, dir + u"/user.sqlite"_qs);
        // The query makes the gateway open the database, which creates the file on disk. The two
        // checks after it look at where the file really went, not just at the stored path.
        QCOMPARE(RunQuery(u"SELECT COUNT(*) FROM ZbLst"_qs).count(), 1);
        QVERIFY(QFile::exists(dir + u"/user.sqlite"_qs));
        QVERIFY(!QFile::exists(dir + u"/elsewhere/user.sqlite"_qs));
        QVERIFY(QDir::setCurrent(previous));
    }
};

// Sets up a QCoreApplication without any GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TstDeployment)
#include "tst_deployment.moc"
