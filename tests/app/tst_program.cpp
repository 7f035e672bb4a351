// The program as a user starts it: options that print without a display, a
// deployment file refused before any window, and one program per user and
// deployment (a second start hands over to the first; a killed program's
// socket is taken over; two starts at once leave one program).

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A user of their own: home, data and configuration folders in a temporary
// folder, no display, no deployment file of this computer.
struct User {
    // Holds everything the program writes, and is deleted with the User. Tests declare the User
    // before their processes, so on an early return the QProcess objects are destroyed first,
    // which kills their programs, and the folder goes last.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    User()
    {
        // What the shell running the tests has set would otherwise reach the program: a display, a
        // deployment file, a database. Without XDG_RUNTIME_DIR the socket goes to the run folder
        // below the data folder, which is where sockets() looks by default.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "QINGBU_CONFIG",
              "QINGBU_SYSTEM_CONFIG", "QINGBU_BACKEND", "QINGBU_SQLITE_FILE"})
            env.remove(QString::fromLatin1(name));
        env.insert(u"HOME"_qs, home.path());
        env.insert(u"XDG_DATA_HOME"_qs, home.path() + u"/data"_qs);
        env.insert(u"XDG_CONFIG_HOME"_qs, home.path() + u"/config"_qs);
        // Removed above and now set to a path where no file exists, so that a configuration
        // installed on this computer plays no part.
        env.insert(u"QINGBU_SYSTEM_CONFIG"_qs, home.path() + u"/no-system.ini"_qs);
    }
    // Has to agree with the XDG_DATA_HOME set in the constructor; database() and sockets() build
    // on it.
    QString dataFolder() const { return home.path() + u"/data/qingbu"_qs; }
    QString database() const { return dataFolder() + u"/qingbu.sqlite"_qs; }
    // The sockets the running programs listen on.
    QStringList sockets(const QString &folder = QString()) const
    {
        // QDir::System is the filter that lists sockets on Unix. A folder not yet made gives an
        // empty list, so tests can poll from the moment they start a program.
        const QDir d(folder.isEmpty() ? dataFolder() + u"/run"_qs : folder);
        QStringList out;
        for (const QFileInfo &fi : d.entryInfoList({u"qingbu-*"_qs}, QDir::System))
            if (!fi.fileName().endsWith(u".lock"_qs))
                out << fi.absoluteFilePath();
        return out;
    }
    // Whatever the program left in the user's folders.
    QStringList files() const
    {
        QStringList out;
        QDir d(home.path());
        // Looks at the top level only: whatever is written below XDG_DATA_HOME shows up as the one
        // entry "data".
        for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            out << fi.fileName();
        return out;
    }
    // Returns without waiting for the program to come up or end; the caller waits for the state it
    // needs and owns the process. With display set, Qt's offscreen plugin stands in for a screen.
    std::unique_ptr<QProcess> start(const QStringList &args, bool display = false) const
    {
        auto p = std::make_unique<QProcess>();
        // A copy, so that the platform chosen for one start does not carry over to later ones.
        QProcessEnvironment e = env;
        if (display)
            e.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        p->setProcessEnvironment(e);
        p->start(QStringLiteral(QINGBU_PROGRAM), args);
        return p;
    }
};

void Stop(QProcess &p)
{
    // Lets a test call Stop on programs that may already have ended, as twoStartsAtOnce() does.
    if (p.state() == QProcess::NotRunning)
        return;
    // Asks first, so the program can close in order, and kills it only when it is still there
    // after ten seconds.
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

// Each test runs the built program as a child process and judges it from outside: exit code,
// output, process state, and the files, sockets and rows it leaves.
class TstProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Printing the usage or the version needs no display, opens no database
    // and leaves nothing behind; refusals go to stderr with exit 2.
    void withoutDisplay_data()
    {
        // HOME in a row stands for the temporary folder, which does not exist yet when the rows
        // are built; withoutDisplay() puts the real path in.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << u"用法：qingbu [选项]"_qs << QString();
        QTest::newRow("--version") << QStringList{u"--version"_qs} << 0 << u"晴簿云记账软件 FR2.0\n"_qs
                                   << QString();
        // The xcb platform cannot come up without a display, so this row passes only if the
        // version is printed before the platform is needed.
        QTest::newRow("-platform xcb --version") << QStringList{u"-platform"_qs, u"xcb"_qs, u"--version"_qs}
                                                 << 0 << u"晴簿云记账软件 FR2.0\n"_qs << QString();
        QTest::newRow("unknown option") << QStringList{u"--ledger"_qs} << 2 << QString()
                                        << u"未知的选项：--ledger\n用法：qingbu [选项]"_qs;
        QTest::newRow("missing --config file")
            << QStringList{u"--config"_qs, u"HOME/none.ini"_qs} << 2 << QString()
            << u"配置文件 HOME/none.ini 未读取：文件不存在。\n"_qs;
        // The path exists here but is the user's home folder itself, which gives another reason
        // than a missing file.
        QTest::newRow("--config folder") << QStringList{u"--config"_qs, u"HOME"_qs} << 2 << QString()
                                         << u"配置文件 HOME 未读取：不是普通文件。\n"_qs;
        QTest::newRow("--check-connection with an argument")
            << QStringList{u"--check-connection"_qs, u"now"_qs} << 2 << QString()
            << u"多余的参数：now\n用法：qingbu [选项]"_qs;
        // The same refusal as without --check-connection: a bad --config gives 2, not the 1 of a
        // failed connection.
        QTest::newRow("--check-connection, missing --config file")
            << QStringList{u"--check-connection"_qs, u"--config"_qs, u"HOME/none.ini"_qs} << 2 << QString()
            << u"配置文件 HOME/none.ini 未读取：文件不存在。\n"_qs;
    }
    void withoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        User u;
        // Done in the arguments and in the expected text alike, as the refusal quotes the path it
        // was given.
        for (QString &a : args)
            a.replace(u"HOME"_qs, u.home.path());
        err.replace(u"HOME"_qs, u.home.path());
        auto p = u.start(args);
        // A program that went on to open a window would still be running after ten seconds and
        // fail here.
        QVERIFY(p->waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(p->readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p->readAllStandardError());
        // Every string starts with an empty one, so an empty expectation needs its own test: for
        // --ledger, out is empty and a single character on stdout fails.
        QVERIFY2(stdOut.startsWith(out) && (!out.isEmpty() || stdOut.isEmpty()), qPrintable(stdOut));
        // A row's text ending in a newline is the whole output; one without, such as the usage, is
        // only its beginning.
        if (err.endsWith(u'\n'))
            QCOMPARE(stdErr, err);  // one line, nothing else
        else
            QVERIFY2(stdErr.startsWith(err) && (!err.isEmpty() || stdErr.isEmpty()), qPrintable(stdErr));
        QCOMPARE(u.files(), QStringList());
    }

    // --check-connection reads the configuration as the program does,
    // needs no display and says by its exit code whether it connected.
    void checkConnection_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // Beginnings of the output lines, in order. Encryption and round-trip time differ from
        // server to server, so only their labels are compared.
        const QStringList connected{u"连接：成功"_qs, u"服务器版本：1"_qs, u"加密："_qs, u"往返时间："_qs};
        QTest::newRow("connected") << u"qingbu"_qs << QStringList() << 0 << connected;
        QTest::newRow("wrong password")
            << u"wrong"_qs << QStringList() << 1
            << QStringList{u"连接：失败"_qs, u"原因：用户名或密码错误"_qs,
                           u"驱动程序的说明：connection to server at \"127.0.0.1\""_qs};
        // libpq would take what the program leaves unset from these: each
        // of them alone makes the connection fail when it is not cleared.
        QTest::newRow("inherited PG* variables ignored")
            << u"qingbu"_qs
            << QStringList{u"PGSERVICE=none_such"_qs, u"PGTARGETSESSIONATTRS=read-only"_qs,
                           u"PGSSLMODE=require"_qs, u"PGPASSWORD=wrong"_qs}
            << 0 << connected;
    }
    void checkConnection()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QString server;
        // Turns "host=db;port=5433" into "db:5433". The host is put in front and the port behind,
        // so the parts may come in either order; both prefixes are five characters long, hence
        // mid(5).
        for (const QString &part : qEnvironmentVariable("QINGBU_TEST_PG").split(u';'))
            if (part.startsWith(u"host="_qs))
                server = part.mid(5) + server;
            else if (part.startsWith(u"port="_qs))
                server += u':' + part.mid(5);
        if (server.isEmpty())
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        User u;
        // Cuts at the first equals sign only, so a value may contain more of them.
        for (const QString &kv : environment)
            u.env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        const QString ini = u.home.path() + u"/server.ini"_qs;
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The password comes from the data row; address, database and user are the same for all
        // rows, so a refused login can only be due to the password.
        f.write("[database]\nbackend=postgresql\nserver=" + server.toUtf8() +
                "\ndatabase=qingbu_test\nuid=qingbu\npwd=" + password.toUtf8() + "\n");
        // Closing writes out the buffered text before the program reads the file.
        f.close();
        auto p = u.start({u"--check-connection"_qs, u"--config"_qs, ini});
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        QCOMPARE(p->exitCode(), exitCode);
        const QStringList shown = out.split(u'\n');
        // The newline after the last line gives split() one more, empty, element: four lines make
        // five. Asking for more elements than expected lines also keeps at(i) below within range.
        QVERIFY2(shown.size() > lines.size(), qPrintable(out));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(lines.at(i)), qPrintable(out));
        // A failed connection is a result and is told on stdout; stderr stays empty in every row.
        QCOMPARE(QString::fromUtf8(p->readAllStandardError()), QString());
    }

    // --export-ledger and --import-ledger need no display and no operator's
    // login; 0 done, 1 refused with one line why, 2 bad usage; a program
    // holding the SQLite file is waited for.
    void moveLedger()
    {
        User u;
        const QString a = u.home.path() + u"/a.sqlite"_qs;
        const QString b = u.home.path() + u"/b.sqlite"_qs;
        const QString file = u.home.path() + u"/L1.qingbu"_qs;
        u.env.insert(u"QINGBU_BACKEND"_qs, u"sqlite"_qs);
        // Runs the program once on the given database and says whether it ended normally with the
        // expected code. It returns a bool because QVERIFY inside a lambda could not end the test;
        // callers wrap it in QVERIFY instead.
        const auto run = [&u](const QString &db, const QStringList &args, int code, QString *out = nullptr,
                              QString *err = nullptr) {
            // Set anew for each run, so one user can work with a as the source and b as the
            // target.
            u.env.insert(u"QINGBU_SQLITE_FILE"_qs, db);
            auto p = u.start(args);
            if (!p->waitForFinished(30000) || p->exitStatus() != QProcess::NormalExit)
                return false;
            const QString o = QString::fromUtf8(p->readAllStandardOutput());
            const QString e = QString::fromUtf8(p->readAllStandardError());
            if (out)
                *out = o;
            if (err)
                *err = e;
            // The caller's QVERIFY would only say that run() was false; this puts the real code
            // and output into the test log.
            if (p->exitCode() != code)
                qWarning("exit %d: %s%s", p->exitCode(), qPrintable(o), qPrintable(e));
            return p->exitCode() == code;
        };
        QString out, err;
        // An unknown ledger (the program makes the tables of a new file).
        QVERIFY(run(a, {u"--export-ledger"_qs, u"L1"_qs, file}, 1, &out, &err));
        QVERIFY2(err.count(u'\n') == 1 && err.contains(u"L1"_qs), qPrintable(err));
        QVERIFY(!QFile::exists(file));
        {
            // The handle and the query live in this block because removeDatabase() below must find
            // no object still using the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"a"_qs);
            db.setDatabaseName(a);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('L1', '店')"_qs));
            QVERIFY(q.exec(u"INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES ('L1', '管理员', 'h', '1')"_qs));
            // Two rows of one ledger: the first carries the plain ledger ID, the second the ID
            // behind an operator and in front of a time, which is how a deleted or corrected entry
            // is marked. The export below therefore reports one in use and one deleted.
            QVERIFY(
                q.exec(u"INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES "
                       "('L1', '管理员', '2013-01-10 10:00', 'A01100000001', '螺丝', 5, ''), "
                       "('管理员#L1#2013-01-11 08:51', '管理员', '2013-01-10 10:01', 'A01100000002', '螺丝', "
                       "2, '')"_qs));
        }
        QSqlDatabase::removeDatabase(u"a"_qs);
        QVERIFY(run(a, {u"--export-ledger"_qs, u"L1"_qs, file}, 0, &out));
        QVERIFY2(out.contains(u"在用 1 条，已删除或已更正 1 条，操作员 1 位"_qs), qPrintable(out));
        // The same export as just before, now refused because its file exists: an export does not
        // overwrite.
        QVERIFY(run(a, {u"--export-ledger"_qs, u"L1"_qs, file}, 1, &out, &err));
        QVERIFY2(err.count(u'\n') == 1 && err.contains(u"已存在"_qs), qPrintable(err));
        // The ledger is still in a, so bringing its own export back in is refused.
        QVERIFY(run(a, {u"--import-ledger"_qs, file}, 1, &out, &err));
        QCOMPARE(err, u"该账本在目标数据库中已存在，未导入。\n"_qs);
        // a is a sound SQLite file but the program's database, not an exported ledger.
        QVERIFY(run(b, {u"--import-ledger"_qs, a}, 1, &out, &err));
        QVERIFY2(err.count(u'\n') == 1 && err.contains(u"不是本程序导出的账本文件"_qs), qPrintable(err));
        // Bad usage, in turn: an export without its file, an import with an argument too many, and
        // both options at once.
        QVERIFY(run(b, {u"--export-ledger"_qs, u"L1"_qs}, 2));
        QVERIFY(run(b, {u"--import-ledger"_qs, file, u"more"_qs}, 2));
        QVERIFY(run(b, {u"--import-ledger"_qs, file, u"--export-ledger"_qs, u"L1"_qs, u"x"_qs}, 2));

        // Another program holds b's write lock for a while: the import waits.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"b"_qs);
            db.setDatabaseName(b);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first
            // statement.
            QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_qs));
            u.env.insert(u"QINGBU_SQLITE_FILE"_qs, b);
            auto p = u.start({u"--import-ledger"_qs, file});
            // Long enough for an import that did not wait to have ended, which the state check
            // would then show.
            QTest::qWait(1500);
            QCOMPARE(p->state(), QProcess::Running);
            // Nothing was written; the commit only lets go of the lock so the import can go on.
            QVERIFY(q.exec(u"COMMIT"_qs));
            QVERIFY(p->waitForFinished(30000));
            QCOMPARE(p->exitCode(), 0);
            QVERIFY(QString::fromUtf8(p->readAllStandardOutput()).contains(u"核对一致"_qs));
            QVERIFY(q.exec(u"SELECT COUNT(*) FROM Zhang"_qs) && q.next());
            // Both entries arrive, the deleted one as well as the one in use.
            QCOMPARE(q.value(0).toInt(), 2);
        }
        QSqlDatabase::removeDatabase(u"b"_qs);
    }

    // A second start of the same user and deployment ends at once and
    // leaves the first running; another deployment is a program of its own.
    void secondStartHandsOver()
    {
        User u;
        auto first = u.start({}, true);
        // Waits for the database file as well as the socket, so the second start meets a program
        // that is well under way.
        QVERIFY(
            QTest::qWaitFor([&] { return u.sockets().size() == 1 && QFile::exists(u.database()); }, 30000));
        // In QFileDevice::Permissions the last two hexadecimal digits are group and others, so
        // none of their bits may be set on the socket's folder.
        QCOMPARE(QFileInfo(u.dataFolder() + u"/run"_qs).permissions() & 0x0077, QFileDevice::Permissions());
        QElapsedTimer t;
        t.start();
        auto second = u.start({}, true);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        // The first must outlive the handover, and the socket count below shows that the second
        // left none of its own.
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(u.sockets().size(), 1);

        QFile other(u.home.path() + u"/other.ini"_qs);
        QVERIFY(other.open(QIODevice::WriteOnly));
        // The relative name is looked for next to other.ini, as the wait for other.sqlite in the
        // home folder shows.
        other.write("[database]\nsqlite_file=other.sqlite\n");
        other.close();
        auto third = u.start({u"--config"_qs, other.fileName()}, true);
        // One socket for each deployment: the third start has not handed over to the first.
        QVERIFY(QTest::qWaitFor([&] { return u.sockets().size() == 2; }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(u.home.path() + u"/other.sqlite"_qs); }, 10000));
        QCOMPARE(third->state(), QProcess::Running);
        Stop(*third);
        Stop(*first);
    }

    // A killed program leaves its socket; the next start takes it over and
    // then answers later starts itself.
    void staleSocketTakenOver()
    {
        User u;
        auto first = u.start({}, true);
        QVERIFY(QTest::qWaitFor([&] { return u.sockets().size() == 1; }, 30000));
        const QString socket = u.sockets().constFirst();
        // kill() cannot be caught, so the program has no chance to remove its socket.
        first->kill();
        QVERIFY(first->waitForFinished(5000));
        // The condition the test rests on: without a socket left behind, the next start would have
        // nothing to take over.
        QVERIFY(QFileInfo::exists(socket));
        auto next = u.start({}, true);
        QVERIFY(next->waitForStarted(5000));
        // Time enough for a start that took the dead socket for a living program to have ended.
        QTest::qWait(1500);
        QCOMPARE(next->state(), QProcess::Running);
        auto later = u.start({}, true);
        // Ends by itself with 0 only if next answers on the socket it took over.
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        Stop(*next);
    }

    // Two starts at the same moment leave exactly one program.
    void twoStartsAtOnce()
    {
        User u;
        auto a = u.start({}, true);
        auto b = u.start({}, true);
        QVERIFY(QTest::qWaitFor(
            [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 20000));
        // One has ended; the other gets a second more, so that two programs each giving way to the
        // other would show as 0 running.
        QTest::qWait(1000);
        const int running = int(a->state() == QProcess::Running) + int(b->state() == QProcess::Running);
        QCOMPARE(running, 1);
        // The one that gave way must end as a normal handover, with 0, whichever of the two it
        // was.
        QProcess &ended = a->state() == QProcess::NotRunning ? *a : *b;
        QCOMPARE(ended.exitCode(), 0);
        Stop(*a);
        Stop(*b);
    }

    // With a runtime folder of the user's, the socket is there.
    void socketInTheRuntimeFolder()
    {
        User u;
        QTemporaryDir runtime;
        // Access for the owner alone, the mode the XDG specification demands of a runtime folder.
        QVERIFY(QFile::setPermissions(
            runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        u.env.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
        auto first = u.start({}, true);
        QVERIFY(QTest::qWaitFor([&] { return u.sockets(runtime.path()).size() == 1; }, 30000));
        // The run folder below the data folder is only the fallback and must hold no socket now.
        QVERIFY(u.sockets().isEmpty());
        auto second = u.start({}, true);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        Stop(*first);
    }
};

// The test itself needs no display, only an event loop for qWait(); each program it starts gets
// its own platform from User::start().
QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"
