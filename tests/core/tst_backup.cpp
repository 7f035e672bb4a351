/*
 * Checks the copies made of the SQLite database by calling the backup and configuration code
 * directly. The tests share the one state behind App(): init() gives each a fresh database and
 * default settings, and cleanup() resets what it changed. A test sets the folder, the number to
 * keep and usually a clock of its own, calls DailyBackup(), CopySqliteFile() or
 * LoadDeploymentConfig(), then looks at the result on disk. Link opens databases for that and also
 * plays another program writing at the same time. Clock hooks refer to variables of the running
 * test, so they are good only until it returns.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>

#include "core/AppState.h"
#include "core/Backup.h"
#include "core/Gateway.h"
#include "core/Startup.h"
#include "support/TestEnv.h"

namespace {

// A connection of the test's own to an SQLite file, in the calling thread.
class Link {
public:
    // The name must differ from that of every connection in use, since addDatabase() replaces one
    // of the same name.
    explicit Link(const QString &file, const QString &name) : name_(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        // Waits up to 20 seconds for a lock, so that meeting the copy delays a writer and does not
        // fail it. Options count only when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
        db.open();
    }
    ~Link()
    {
        // The false keeps database() from opening the connection again. The handle is a temporary,
        // gone before removeDatabase(), which wants no user left.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    // First column of the first row, or an empty string when the statement fails or gives no row;
    // toInt() then makes 0 of it.
    QString value(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    // count journal rows in transactions of `batch`; false when one failed.
    bool addEntries(int count, int batch, int from = 0) const
    {
        QSqlDatabase d = db();
        // Whole batches only: a count that is no multiple of batch is rounded up, so 25 in batches
        // of 10 would add 30.
        for (int done = 0; done < count; done += batch) {
            if (!d.transaction())
                return false;
            QSqlQuery q(d);
            q.prepare(QStringLiteral(
                "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (int i = done; i < done + batch; ++i) {
                q.addBindValue(QStringLiteral("L1"));
                q.addBindValue(QStringLiteral("管理员"));
                q.addBindValue(QStringLiteral("2027-01-04 08:00:00"));
                // The ID follows from `from` and i, so callers that choose separate ranges get no
                // duplicates.
                q.addBindValue(QString::number(from + i));
                q.addBindValue(QStringLiteral("物品%1").arg((from + i) % 500));
                q.addBindValue(i % 7);
                q.addBindValue(QStringLiteral("入库"));
                if (!q.exec())
                    return false;
            }
            if (!d.commit())
                return false;
        }
        return true;
    }

private:
    QString name_;
};

int Mode(const QString &path)
{
    struct stat st {};
    // Permission bits with the set-ID and sticky bits; -1 when the path cannot be read, which
    // equals no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList Copies(const QString &folder)
{
    // The date in the name is written year first, so sorting by name puts the oldest copy first.
    // The pattern also takes names without a date, such as qingbu-old.sqlite.
    return QDir(folder).entryList({QStringLiteral("qingbu-*.sqlite")}, QDir::Files, QDir::Name);
}

QDateTime Day(int day, int hour = 9)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, 0));
}

void Write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // QVERIFY returns from this helper only: the failure is recorded, but the calling test runs
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

}  // namespace

// Copies of the embedded file: sound while written to, one a day, the last
// few kept, private, and their settings.
class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestDb::UseFreshSqlite();
        AppState &a = App();
        // Set by hand because App() outlives a single test. Several tests begin on 4 January, and
        // a day remembered from one could keep the next from copying or from telling its failure.
        a.Db.backupFolder.clear();
        a.Db.backupKeep = DefaultBackupKeep;
        a.BackupDay = QDate();
        a.BackupFailDay = QDate();
    }
    void cleanup()
    {
        TestEnv::ResetState();
        ResetConnection();
    }

    // Another connection keeps adding entries in transactions of ten while
    // the copy is made: the copy is a sound database holding whole
    // transactions only, one file in the rollback journal whatever the
    // source's.
    void copyWhileWritten_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << QStringLiteral("delete");
        QTest::newRow("write-ahead log") << QStringLiteral("wal");
    }
    void copyWhileWritten()
    {
        QFETCH(QString, journal);
        const QString file = App().Db.sqliteFile;
        {
            const Link fill(file, QStringLiteral("fill"));
            QCOMPARE(fill.value(QStringLiteral("PRAGMA journal_mode = ") + journal), journal);
            // Makes the file large enough for the copy to take a while, with the writer busy
            // meanwhile.
            QVERIFY(fill.addEntries(100000, 10000));
        }
        // Shared by the two threads: the test sets stop, the writer sets the others.
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::atomic<bool> failed{false};
        QThread *writer = QThread::create([&] {
            // Made inside the thread, because a Qt SQL connection may be used only in the thread
            // that created it.
            const Link w(file, QStringLiteral("writer"));
            for (int n = 0; !stop; ++n) {
                // IDs from 1000000 up, ten to a round (n = 3 gives 1000030 to 1000039), clear of
                // the 0 to 99999 already there.
                if (!w.addEntries(10, 10, 1000000 + n * 10)) {
                    failed = true;
                    return;
                }
                // Counted after the commit, so written is not ahead of what the database holds.
                written += 10;
            }
        });
        writer->start();
        // Twenty transactions are in before the copy starts, so the writer is known to be at work.
        while (written < 200)
            QThread::msleep(5);
        const QString target = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("while-written.sqlite"));
        QElapsedTimer t;
        t.start();
        const QString why = CopySqliteFile(file, target);
        const qint64 ms = t.elapsed();
        const int atCopy = written;
        // Lets the writer add 200 more, which shows that the copy did not lock it out for good and
        // gives the upper bound used below.
        while (written < atCopy + 200 && !failed)
            QThread::msleep(5);
        stop = true;
        // Joined before the first check: a failing QVERIFY returns, and the thread would go on
        // using locals that are gone.
        writer->wait();
        delete writer;
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(!failed);
        qInfo("copy of %d entries (%lld KB), %s: %lld ms", 100000 + atCopy, QFileInfo(target).size() / 1024,
              qPrintable(journal), ms);
        const Link copy(target, QStringLiteral("copy"));
        QCOMPARE(copy.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const int rows = copy.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")).toInt();
        // The copy must hold the first 100000 and the 200 written before it began. All
        // transactions add multiples of ten, so 100215 rows, say, would mean one copied in part.
        QVERIFY2(rows >= 100000 + 200 && rows % 10 == 0, qPrintable(QString::number(rows)));
        // The writer went on after the copy, so the copy has fewer rows than the source ended
        // with.
        QVERIFY(rows < 100000 + written);
        QCOMPARE(copy.value(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM Zhang")).toInt(), rows);
        // Also in the write-ahead row: the copy does not take over the source's mode and needs no
        // second file beside it.
        QCOMPARE(copy.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("-wal")));
        QCOMPARE(Mode(target), 0600);
    }

    // The first opening of a day makes the copy, later ones that day none;
    // the next day makes another. Folder 0700 and files 0600 whatever the
    // umask.
    void onceADay()
    {
        // Under this umask new folders would come out as 0755 and files as 0644, so 0700 and 0600
        // below must be the backup's own doing.
        const mode_t old = ::umask(022);
        QDateTime now = Day(4);
        // Reads the local variable by reference: assigning to now moves the program's clock.
        App().Hooks.now = [&now] { return now; };
        const QString folder = BackupFolder(App());
        QCOMPARE(folder, QFileInfo(App().Db.sqliteFile).absolutePath() + QStringLiteral("/backups"));
        // Removed so that DailyBackup() has to make the folder itself, with the mode checked
        // below.
        QDir(folder).removeRecursively();
        DailyBackupResult r = DailyBackup(App());
        ::umask(old);
        QVERIFY(r.made);
        QVERIFY(r.message.isEmpty());
        QCOMPARE(QFileInfo(r.file).fileName(), BackupFileName(now));
        QVERIFY(r.file.contains(QStringLiteral("qingbu-2027-01-04-")));
        QCOMPARE(Mode(folder), 0700);
        QCOMPARE(Mode(r.file), 0600);
        now = Day(4, 18);
        QVERIFY(!DailyBackup(App()).made);
        QCOMPARE(Copies(folder).size(), 1);
        // Midnight, only six hours after the last opening and fifteen after the copy: the calendar
        // day counts, not 24 hours.
        now = Day(5, 0);
        r = DailyBackup(App());
        QVERIFY(r.made);
        QVERIFY(r.file.contains(QStringLiteral("qingbu-2027-01-05-")));
        QCOMPARE(Copies(folder).size(), 2);
        // A server's database is the administrator's to copy.
        App().Db.backend = QStringLiteral("postgresql");
        // A day without a copy yet, so only the backend can be the reason that none is made.
        now = Day(6);
        QVERIFY(!DailyBackup(App()).made);
        App().Db.backend = QStringLiteral("sqlite");
        // keep=0 makes none.
        App().Db.backupKeep = 0;
        // Still the 6th and on SQLite again, so the 0 alone prevents the copy. The two existing
        // copies stay: 0 does not mean deleting down to none.
        QVERIFY(!DailyBackup(App()).made);
        QCOMPARE(Copies(folder).size(), 2);
    }

    // keep=3 leaves the three newest copies of the daily naming, of every
    // program sharing the folder; other files stay.
    void keepsTheLastFew()
    {
        const QString folder = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("keep3"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        App().Db.backupFolder = folder;
        App().Db.backupKeep = 3;
        // Dated copies under another program's name; being the oldest, they must go first.
        Write(folder + QStringLiteral("/qingbu-2026-12-30-otherhost-77.sqlite"), "x");
        Write(folder + QStringLiteral("/qingbu-2027-01-01-otherhost-77.sqlite"), "x");
        Write(folder + QStringLiteral("/notes.txt"), "mine");
        // Fits the pattern of Copies() but has no date, so it is not counted as a daily copy.
        Write(folder + QStringLiteral("/qingbu-old.sqlite"), "mine");
        QDateTime now = Day(2);
        App().Hooks.now = [&now] { return now; };
        // Five copies on top of the two from the other host make seven dated files, of which those
        // of the 4th, 5th and 6th remain.
        for (int day = 2; day <= 6; ++day) {
            now = Day(day);
            QVERIFY(DailyBackup(App()).made);
        }
        QStringList left = Copies(folder);
        left.removeAll(QStringLiteral("qingbu-old.sqlite"));
        QCOMPARE(left.size(), 3);
        QVERIFY(left.at(0).startsWith(QStringLiteral("qingbu-2027-01-04-")));
        QVERIFY(left.at(2).startsWith(QStringLiteral("qingbu-2027-01-06-")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/qingbu-old.sqlite")));
    }

    // A folder that cannot be written: one message a day naming it, and the
    // copy is tried again at the next opening.
    void unwritableFolderToldOnceADay()
    {
        const QString folder = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("locked"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0500);
        App().Db.backupFolder = folder;
        QDateTime now = Day(4);
        App().Hooks.now = [&now] { return now; };
        // The administrator writes anywhere: a folder where the copy's
        // working file goes stops it for him too.
        const auto block = [&] {
            // The x inside keeps the working file's place taken by a folder that is not empty. For
            // an ordinary user mkpath() fails in the 0500 folder, and the mode alone stops the
            // copy.
            QDir().mkpath(QDir(folder).filePath(BackupFileName(now) + QStringLiteral(".part")) +
                          QStringLiteral("/x"));
        };
        block();
        DailyBackupResult r = DailyBackup(App());
        QVERIFY(!r.made);
        QVERIFY2(r.message.contains(QDir::toNativeSeparators(folder)), qPrintable(r.message));
        now = Day(4, 15);
        r = DailyBackup(App());
        QVERIFY(!r.made);
        // The second failure of the day is silent, though made is false again.
        QVERIFY(r.message.isEmpty());
        now = Day(5);
        // The name contains the date, so the new day needs its own obstacle.
        block();
        r = DailyBackup(App());
        QVERIFY(!r.made);
        QVERIFY(!r.message.isEmpty());
        // Writable again: the same day's next opening makes the copy.
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        // Possible only after the mode is back to 0700, and without effect where block() could
        // make nothing.
        QDir(QDir(folder).filePath(BackupFileName(now) + QStringLiteral(".part"))).removeRecursively();
        r = DailyBackup(App());
        // The failure told earlier on the 5th does not use up that day's copy.
        QVERIFY(r.made);
        QVERIFY(r.message.isEmpty());
        QCOMPARE(Copies(folder).size(), 1);
    }

    // A write that fails halfway, as on a full disk (here a file size
    // limit): told, and no half copy left under any name.
    void writeFailsHalfway()
    {
        {
            const Link fill(App().Db.sqliteFile, QStringLiteral("fill"));
            // Far more than the 64 KB allowed below, so the copy is cut off partway.
            QVERIFY(fill.addEntries(20000, 10000));
        }
        const QString folder = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("full"));
        QDir(folder).removeRecursively();
        App().Db.backupFolder = folder;
        QDateTime now = Day(4);
        App().Hooks.now = [&now] { return now; };
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // The signal's default action ends the process; ignored, the write past the limit returns
        // an error that the backup can report.
        const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, because an ordinary process could not raise a lowered
        // hard limit again.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process, so it surrounds this one call and is lifted
        // before any check can return.
        const DailyBackupResult r = DailyBackup(App());
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldSignal);
        QVERIFY(!r.made);
        QVERIFY2(r.message.contains(QDir::toNativeSeparators(folder)), qPrintable(r.message));
        // Hidden files are included, so a working file under a dotted name would be found too.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        // With the limit gone, the same day's next try succeeds.
        QVERIFY(DailyBackup(App()).made);
    }

    // The [backup] keys: values taken, relative folders from the file's
    // folder, and refused values named by file, line and key.
    void settings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("folder");   // relative to the file's folder; "" = none
        QTest::addColumn<QString>("problem");  // "" = none
        // 14 is the default, expected wherever the key is missing or refused.
        QTest::newRow("nothing") << QByteArray("[backup]\n") << 14 << QString() << QString();
        QTest::newRow("taken") << QByteArray("[backup]\nkeep = 5\nfolder=copies/daily\n") << 5
                               << QStringLiteral("copies/daily") << QString();
        QTest::newRow("off") << QByteArray("[backup]\nkeep=0\n") << 0 << QString() << QString();
        QTest::newRow("not a number") << QByteArray("[database]\n\n[backup]\nkeep=fourteen\n") << 14
                                      << QString() << QStringLiteral("第 4 行：[backup] keep");
        QTest::newRow("negative") << QByteArray("[backup]\nkeep=-1\n") << 14 << QString()
                                  << QStringLiteral("第 2 行：[backup] keep");
        // settings() puts an ordinary file at plain-file, and no folder can be made below a file.
        QTest::newRow("folder cannot be made") << QByteArray("[backup]\n\nfolder=plain-file/sub\n") << 14
                                               << QString() << QStringLiteral("第 3 行：[backup] folder");
    }
    void settings()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, keep);
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        const QString dir = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("backup-settings"));
        // Starts from nothing, so copies/daily can exist afterwards only if loading the
        // configuration made it.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        Write(dir + QStringLiteral("/plain-file"), "x");
        Write(dir + QStringLiteral("/qingbu.ini"), text);
        AppState &a = App();
        LoadDeploymentConfig(a, dir, TestEnv::NoDeploymentFiles(), dir + QStringLiteral("/qingbu.ini"));
        QCOMPARE(a.Db.backupKeep, keep);
        // No folder set must stay an empty string and not turn into the configuration's own
        // folder.
        QCOMPARE(a.Db.backupFolder, folder.isEmpty() ? QString() : dir + QLatin1Char('/') + folder);
        if (!folder.isEmpty())
            QCOMPARE(Mode(a.Db.backupFolder), 0700);
        if (problem.isEmpty()) {
            QVERIFY2(a.ConfigProblems.isEmpty(), qPrintable(a.ConfigProblems.join(u'|')));
        } else {
            // Exactly one problem: a refused value is not reported twice and brings no others with
            // it.
            QCOMPARE(a.ConfigProblems.size(), 1);
            QVERIFY2(a.ConfigProblems.at(0).contains(problem), qPrintable(a.ConfigProblems.at(0)));
            QVERIFY(a.ConfigProblems.at(0).contains(QStringLiteral("qingbu.ini")));
        }
    }
    // The variables win over the file; a bad one is named.
    void variables()
    {
        const QString dir = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("backup-vars"));
        QVERIFY(QDir().mkpath(dir));
        Write(dir + QStringLiteral("/qingbu.ini"), "[backup]\nkeep=5\n");
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        env.insert(QStringLiteral("QINGBU_BACKUP_KEEP"), QStringLiteral("2"));
        env.insert(QStringLiteral("QINGBU_BACKUP_FOLDER"), dir + QStringLiteral("/v"));
        AppState &a = App();
        LoadDeploymentConfig(a, dir, env, dir + QStringLiteral("/qingbu.ini"));
        // 2 from the variable against the file's 5.
        QCOMPARE(a.Db.backupKeep, 2);
        QCOMPARE(a.Db.backupFolder, dir + QStringLiteral("/v"));
        env.insert(QStringLiteral("QINGBU_BACKUP_KEEP"), QStringLiteral("x"));
        // The file still holds a good 5, so the single problem comes from the variable and must
        // name it.
        LoadDeploymentConfig(a, dir, env, dir + QStringLiteral("/qingbu.ini"));
        QCOMPARE(a.ConfigProblems.size(), 1);
        QVERIFY(a.ConfigProblems.at(0).contains(QStringLiteral("QINGBU_BACKUP_KEEP")));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
