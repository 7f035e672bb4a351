// The command line: what each option asks for, the toolkit's own options left
// alone, and a --config file refused with its reason.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "core/AppState.h"
#include "core/CommandLine.h"
#include "core/DeploymentFile.h"
#include "core/Startup.h"
#include "support/TestEnv.h"

using Action = CommandLine::Action;
// QTest keeps the cells of a data table by meta type and QFETCH reads them back the same way, so
// the enum has to be known to Qt's type system before it can be a column.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {
// Replaces whatever the file held. The folder has to exist already, as QFile creates none. QVERIFY
// leaves only this helper: a failed open is recorded, but the calling test carries on. The text is
// on disk when the call returns, because f closes at the end of the scope.
void Write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
}  // namespace

// QTest calls a slot ending in _data first, to fill the table for the slot named without that
// ending, which then runs once per row. The other slots run once.
class TstCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }

    // Each row holds the arguments without the program name, then the expected action, exit code
    // and first line of text. The line is empty where there is nothing to print, as for Run and
    // Check.
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine");
        const QString usage = u"用法：qingbu [选项]"_qs;
        const QString version = u"晴簿云记账软件 FR2.0"_qs;
        QTest::newRow("nothing") << QStringList() << Action::Run << 0 << QString();
        QTest::newRow("--help") << QStringList{u"--help"_qs} << Action::Print << 0 << usage;
        QTest::newRow("-h") << QStringList{u"-h"_qs} << Action::Print << 0 << usage;
        QTest::newRow("--version") << QStringList{u"--version"_qs} << Action::Print << 0 << version;
        QTest::newRow("-v") << QStringList{u"-v"_qs} << Action::Print << 0 << version;
        // The version option comes first here and help still wins, so the choice does not depend
        // on the order of the arguments.
        QTest::newRow("help wins over version")
            << QStringList{u"--version"_qs, u"--help"_qs} << Action::Print << 0 << usage;
        QTest::newRow("unknown long")
            << QStringList{u"--bogus"_qs} << Action::Refuse << 2 << u"未知的选项：--bogus"_qs;
        QTest::newRow("unknown short")
            << QStringList{u"-x"_qs} << Action::Refuse << 2 << u"未知的选项：-x"_qs;
        QTest::newRow("a positional argument")
            << QStringList{u"ledger.sqlite"_qs} << Action::Refuse << 2 << u"多余的参数：ledger.sqlite"_qs;
        QTest::newRow("--check-connection")
            << QStringList{u"--check-connection"_qs} << Action::Check << 0 << QString();
        // The option takes no value, so the word after it is left over as a positional argument
        // and is refused under its own name.
        QTest::newRow("--check-connection with an argument")
            << QStringList{u"--check-connection"_qs, u"now"_qs} << Action::Refuse << 2
            << u"多余的参数：now"_qs;
        // Attached with an equals sign, the value belongs to the option and is no longer a surplus
        // argument. The English part is QCommandLineParser's own wording, so this row and the
        // "Missing value" rows depend on that text staying untranslated.
        QTest::newRow("--check-connection=yes")
            << QStringList{u"--check-connection=yes"_qs} << Action::Refuse << 2
            << u"选项有误：Unexpected value after '--check-connection'."_qs;
        QTest::newRow("help wins over the check")
            << QStringList{u"--check-connection"_qs, u"--help"_qs} << Action::Print << 0 << usage;
        // L1 counts as the ledger id, so it is the file that is missing, and that has a message of
        // its own. A missing --import-ledger file is told in the parser's words instead, since
        // there the file is the option's value.
        QTest::newRow("--export-ledger without its file")
            << QStringList{u"--export-ledger"_qs, u"L1"_qs} << Action::Refuse << 2
            << u"--export-ledger 缺少输出文件名。"_qs;
        // Of the two words after the id, the first is the output file; only the second, b, is
        // reported as too many.
        QTest::newRow("--export-ledger with a third argument")
            << QStringList{u"--export-ledger"_qs, u"L1"_qs, u"a.qingbu"_qs, u"b"_qs} << Action::Refuse << 2
            << u"多余的参数：b"_qs;
        QTest::newRow("--import-ledger without its file")
            << QStringList{u"--import-ledger"_qs} << Action::Refuse << 2
            << u"选项有误：Missing value after '--import-ledger'."_qs;
        QTest::newRow("--import-ledger with an argument")
            << QStringList{u"--import-ledger"_qs, u"a.qingbu"_qs, u"b"_qs} << Action::Refuse << 2
            << u"多余的参数：b"_qs;
        // Both moves have all they need (a for the import, L1 and b for the export), so the
        // refusal can only come from asking for the two together.
        QTest::newRow("export and import at once")
            << QStringList{u"--import-ledger"_qs, u"a"_qs, u"--export-ledger"_qs, u"L1"_qs, u"b"_qs}
            << Action::Refuse << 2 << u"--export-ledger 与 --import-ledger 不能同时使用。"_qs;
        QTest::newRow("a move and the check")
            << QStringList{u"--import-ledger"_qs, u"a"_qs, u"--check-connection"_qs} << Action::Refuse << 2
            << u"--check-connection 不能与账本的导出或导入同时使用。"_qs;
        QTest::newRow("help wins over a move")
            << QStringList{u"--import-ledger"_qs, u"a"_qs, u"--help"_qs} << Action::Print << 0 << usage;
        QTest::newRow("--config without its file") << QStringList{u"--config"_qs} << Action::Refuse << 2
                                                   << u"选项有误：Missing value after '--config'."_qs;
        // The toolkit's options, in each of their spellings, are not ours to refuse.
        QTest::newRow("-platform offscreen")
            << QStringList{u"-platform"_qs, u"offscreen"_qs} << Action::Run << 0 << QString();
        QTest::newRow("--platform=offscreen -reverse")
            << QStringList{u"--platform=offscreen"_qs, u"-reverse"_qs} << Action::Run << 0 << QString();
        // If the values fusion and :1 were not passed over together with their options, they would
        // be refused as positional arguments. The --version behind them still has to be seen.
        QTest::newRow("-style fusion -display :1 --version")
            << QStringList{u"-style"_qs, u"fusion"_qs, u"-display"_qs, u":1"_qs, u"--version"_qs}
            << Action::Print << 0 << version;
        // The value of a toolkit option is never read as an option of ours.
        QTest::newRow("-title --help")
            << QStringList{u"-title"_qs, u"--help"_qs} << Action::Run << 0 << QString();
        // With a value attached, -reverse is no longer passed over as the toolkit's flag. The
        // message names it with two dashes and without the value: -reverse=1 is told as --reverse.
        QTest::newRow("a flag with a value is not the toolkit's")
            << QStringList{u"-reverse=1"_qs} << Action::Refuse << 2 << u"未知的选项：--reverse"_qs;
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);
        // The program name goes in front because the parser takes the first element for it;
        // without it the first real argument would be swallowed.
        const CommandLine cl = ParseCommandLine(QStringList{u"qingbu"_qs} + args);
        QCOMPARE(cl.action, action);
        QCOMPARE(cl.exitCode, exitCode);
        // Usage and refusal texts run over several lines, so the table holds only the first one.
        QCOMPARE(cl.text.section(u'\n', 0, 0), firstLine);
        // A refusal gives its reason first and the usage after it: --bogus yields the line about
        // the unknown option, then the usage. Reasons that start with the words for a
        // configuration file are exempt, as those are a single line, which configFile() checks.
        if (action == Action::Refuse && exitCode == 2 && !firstLine.startsWith(u"配置文件"_qs))
            QVERIFY2(cl.text.contains(u"用法：qingbu [选项]"_qs), qPrintable(cl.text));
        // No row names a usable configuration file, so the field has to stay empty, also after
        // --config without a value.
        QVERIFY(cl.configFile.isEmpty());
    }

    // The ledger and file of a move are handed on as given; --help names both.
    void ledgerMove()
    {
        // The space in the id and the Chinese file name would show any trimming, splitting or
        // re-encoding on the way.
        CommandLine cl =
            ParseCommandLine({u"qingbu"_qs, u"--export-ledger"_qs, u"L 1"_qs, u"账本.qingbu"_qs});
        QCOMPARE(cl.action, Action::ExportLedger);
        QCOMPARE(cl.ledgerId, u"L 1"_qs);
        QCOMPARE(cl.ledgerFile, u"账本.qingbu"_qs);
        cl = ParseCommandLine({u"qingbu"_qs, u"--import-ledger"_qs, u"账本.qingbu"_qs});
        QCOMPARE(cl.action, Action::ImportLedger);
        QCOMPARE(cl.ledgerFile, u"账本.qingbu"_qs);
        QVERIFY(CommandLineUsage().contains(u"--export-ledger <账本号> <文件>"_qs));
        QVERIFY(CommandLineUsage().contains(u"--import-ledger <文件>"_qs));
    }

    // A --config file that cannot serve ends the program with one line
    // naming the file and why; a good one is handed on as given.
    void configFile_data()
    {
        // The kind decides what configFile() puts on disk; the reason is the part of the message
        // after the file name. The good and the empty name have no reason here because the test
        // handles them separately.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("good") << u"good"_qs << QString();
        QTest::newRow("missing") << u"missing"_qs << u"未读取：文件不存在。"_qs;
        QTest::newRow("folder") << u"folder"_qs << u"未读取：不是普通文件。"_qs;
        QTest::newRow("fifo") << u"fifo"_qs << u"未读取：不是普通文件。"_qs;
        QTest::newRow("too large") << u"large"_qs << u"超过 64 KB，未读取。"_qs;
        QTest::newRow("unreadable") << u"unreadable"_qs << u"未读取：没有读取权限。"_qs;
        QTest::newRow("empty name") << u"empty"_qs << QString();
    }
    void configFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // A folder for each kind keeps one row's my.ini out of the next row's way. The kind
        // "missing" has no branch below: its folder exists, its file does not.
        const QString dir = TestEnv::TempFolder() + u"/config-"_qs + kind;
        QDir().mkpath(dir);
        QString file = dir + u"/my.ini"_qs;
        if (kind == u"good"_qs) {
            Write(file, "[database]\nbackend=postgresql\n");
        } else if (kind == u"folder"_qs) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == u"fifo"_qs) {
            // Opening a FIFO for reading normally blocks until someone writes to it, so the file
            // type has to be looked at before the file is opened. Otherwise this row would hang
            // instead of failing.
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == u"large"_qs) {
            // One byte over the limit is the smallest size that has to be refused.
            Write(file, QByteArray(MaxDeploymentFileBytes + 1, ';'));
        } else if (kind == u"unreadable"_qs) {
            // Permission bits do not stop root from reading, so the file would be read and the
            // expected refusal would not come.
            if (geteuid() == 0)
                QSKIP("root reads every file");
            Write(file, "[database]\n");
            QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        } else if (kind == u"empty"_qs) {
            // The option then has a value, but an empty one, which is a different case from
            // --config standing last with nothing after it.
            file.clear();
        }
        const CommandLine cl = ParseCommandLine({u"qingbu"_qs, u"--config"_qs, file});
        if (kind == u"good"_qs) {
            QCOMPARE(cl.action, Action::Run);
            QCOMPARE(cl.configFile, file);
            return;
        }
        QCOMPARE(cl.action, Action::Refuse);
        QCOMPARE(cl.exitCode, 2);
        // Exactly one line break means a single finished line, with no usage text after it.
        QCOMPARE(cl.text.count(u'\n'), 1);
        if (kind == u"empty"_qs) {
            QCOMPARE(cl.text, u"--config 的文件名为空。\n"_qs);
            return;
        }
        QCOMPARE(cl.text, u"配置文件 "_qs + file + u' ' + reason + u'\n');
    }

    // The named file is read in place of the three usual ones, a relative
    // SQLite path is taken from its folder, and the variables still win.
    void configFileReplacesTheSearch()
    {
        const QString dir = TestEnv::TempFolder() + u"/replace"_qs;
        QDir().mkpath(dir + u"/shop"_qs);
        // The files set different keys, so each value found later tells which file it came from.
        // Only the server is set more than once: here, in shop.ini and by a variable.
        Write(dir + u"/qingbu.ini"_qs, "[database]\nserver=program-host\ndatabase=program-db\n");
        Write(dir + u"/system.ini"_qs, "[database]\nuid=system-user\n");
        Write(dir + u"/user.ini"_qs, "[vendor]\nhotline=user-hotline\n");
        Write(
            dir + u"/shop/shop.ini"_qs,
            "[database]\nserver=shop-host\nsqlite_file=books.sqlite\n[vendor]\nweb=https://shop.example/\n");
        // The variables are passed in as an object, so the test does not have to change the
        // environment of its own process.
        DeploymentEnv env;
        env.insert(u"QINGBU_SYSTEM_CONFIG"_qs, dir + u"/system.ini"_qs);
        env.insert(u"QINGBU_CONFIG"_qs, dir + u"/user.ini"_qs);
        env.insert(u"QINGBU_SERVER"_qs, u"variable-host"_qs);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env, dir + u"/shop/shop.ini"_qs);
        QVERIFY2(a.ConfigProblems.isEmpty(), qPrintable(a.ConfigProblems.join(u'|')));
        // Three values compete for the server: program-host, shop-host and variable-host. The
        // variable wins over the named file, and the program folder's file is not read at all.
        QCOMPARE(a.ServerAddress, u"variable-host"_qs);
        // This and the next two stay empty because shop.ini does not set them; program-db,
        // system-user or user-hotline here would mean that one of the usual files was read after
        // all.
        QCOMPARE(a.DatabaseName, QString());
        QCOMPARE(a.DbUserId, QString());
        QCOMPARE(a.VendorHotline, QString());
        QCOMPARE(a.VendorWebPage, u"https://shop.example/"_qs);
        // The relative books.sqlite is joined to the shop folder, where the named file lies, and
        // not to the program folder passed as dir.
        QCOMPARE(a.Db.sqliteFile, dir + u"/shop/books.sqlite"_qs);
        // Without the option the usual three are read.
        LoadDeploymentConfig(a, dir, env);
        QCOMPARE(a.DatabaseName, u"program-db"_qs);
        QCOMPARE(a.DbUserId, u"system-user"_qs);
        QCOMPARE(a.VendorHotline, u"user-hotline"_qs);
        QCOMPARE(DeploymentFiles(dir, env, u"shop/../shop/shop.ini"_qs).size(), 3);
        // Loading wrote into the shared state behind App(), so it is reset and set up again before
        // another test can see these values.
        TestEnv::ResetState();
        TestEnv::Init();
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
