// The embedded file under a write-ahead log: which journal a file gets,
// another program on the file while its mode changes, a copy taken while
// another program saves, that program killed in the middle of its saves, and
// what a save costs in either mode.
//
// The other program is this test program started again: "--saver FILE MODE"
// saves quick entries and corrections through the gateway until it is
// stopped, one line on stdout per save it was told is done; "--plain FILE N"
// is an older program, with a connection of its own that sets no journal, an
// insert and a count in turn; "--restore FILE COPY" restores a copy;
// "--in-folder FILE" reads a file whose folder it cannot write.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>

#include "core/AppState.h"
#include "core/Backup.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Restore.h"
#include "core/Schema.h"
#include "core/SqliteJournal.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("L1");
const QString kPlainLedger = QStringLiteral("L2");

// ---- the other program ----

void Say(const QString &line)
{
    const QByteArray text = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// Saves until killed: two quick entries, then a correction of the second.
// "saved REMARK ID" and "corrected OLDID REMARK ID" once the gateway said so.
int RunSaver(const QString &file, bool wal)
{
    TestEnv::Init();
    AppState &a = App();
    a.Db.backend = QStringLiteral("sqlite");
    a.Db.sqliteFile = file;
    a.Db.sqliteWal = wal;
    a.Db.backupKeep = 0;
    EntryStore store;
    const QString prefix = EntryIdPrefix(QStringLiteral("2027-01-04"));
    QString lastId;
    for (int n = 0;; ++n) {
        EntryRow row{kLedger,
                     QStringLiteral("张三"),
                     QStringLiteral("2027-01-04 10:00"),
                     QString(),
                     QStringLiteral("物品%1").arg(n % 5),
                     double(n % 9 + 1),
                     QStringLiteral("s%1").arg(n)};
        if (n % 3 == 2 && !lastId.isEmpty()) {
            row.remark = QStringLiteral("fix%1").arg(n);
            const EntryStore::Outcome o = store.correct(lastId, row, prefix, n * 10);
            if (!o.stored())
                return 3;
            Say(QStringLiteral("corrected %1 %2 %3").arg(lastId, row.remark, o.id));
            lastId.clear();
        } else {
            const EntryStore::Outcome o = store.add(row, prefix, n * 10);
            if (!o.stored())
                return 3;
            Say(QStringLiteral("saved %1 %2").arg(row.remark, o.id));
            lastId = o.id;
        }
    }
}

// An older program: no journal setting of its own, so it takes whatever the
// file says. Prints "open" once it has written, "done N MODE" at the end,
// "error ..." on the first failure.
int RunPlain(const QString &file, int count)
{
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            Say(QStringLiteral("error open ") + db.lastError().text());
            return 1;
        }
        for (int n = 0; n < count && rc == 0; ++n) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, '老版本', "
                               "'2027-01-04 09:00', ?, '物品', 1, '')"));
            q.addBindValue(kPlainLedger);
            q.addBindValue(QStringLiteral("P%1").arg(n, 7, 10, QLatin1Char('0')));
            QSqlQuery c(db);
            if (!q.exec()) {
                Say(QStringLiteral("error insert %1 ").arg(n) + q.lastError().text());
                rc = 1;
            } else if (!c.exec(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L2'")) || !c.next() ||
                       c.value(0).toInt() != n + 1) {
                Say(QStringLiteral("error count %1 ").arg(n) + c.lastError().text());
                rc = 1;
            }
            if (n == 0)
                Say(QStringLiteral("open"));
            QThread::msleep(2);
        }
        QSqlQuery m(db);
        m.exec(QStringLiteral("PRAGMA journal_mode"));
        if (rc == 0)
            Say(QStringLiteral("done %1 %2").arg(count).arg(m.next() ? m.value(0).toString() : QString()));
        m.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    return rc;
}

// Another program's restore of copy over file: "restored" when done.
int RunRestore(const QString &file, const QString &copy)
{
    TestEnv::Init();
    App().Db.backend = QStringLiteral("sqlite");
    App().Db.sqliteFile = file;
    const RestoreResult r = RestoreSqliteFile(App(), copy);
    Say(r.ok ? QStringLiteral("restored") : r.message);
    return r.ok ? 0 : 1;
}

// The program on a file in a folder it cannot write: the journal it
// chooses, what a read says and the mode the connection then has.
int RunInFolder(const QString &file)
{
    TestEnv::Init();
    App().Db.backend = QStringLiteral("sqlite");
    App().Db.sqliteFile = file;
    const SqliteJournal j = JournalFor(file);
    const DbResult count = RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang"));
    const DbResult mode = RunQuery(QStringLiteral("SELECT journal_mode FROM pragma_journal_mode"));
    Say(QStringLiteral("%1 %2 %3")
            .arg(j == SqliteJournal::AsFound ? QStringLiteral("as-found") : QStringLiteral("other"),
                 count.ok() ? count.value(0, 0) : QStringLiteral("failed"), mode.value(0, 0)));
    ResetConnection();
    return 0;
}

// ---- the test's side ----

// Bytes 18 and 19 of the file's header: 2 for a write-ahead log, 1 for a
// rollback journal.
int HeaderMode(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(18))
        return -1;
    const QByteArray b = f.read(2);
    return b.size() == 2 && b.at(0) == b.at(1) ? int(b.at(0)) : -1;
}

// A connection of the test's own.
class Link {
public:
    Link(const QString &file, const QString &name) : name_(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~Link()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    bool exec(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }
    QString value(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    // Every row of Zhang: ZBID, ID, BZ.
    QList<QStringList> entries() const
    {
        QList<QStringList> out;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT ZBID, ID, BZ FROM Zhang WHERE ZBID <> 'L2' ORDER BY ID"));
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        return out;
    }

private:
    QString name_;
};

// The file in the rollback journal with no connection on it, as an older
// program left it.
void RollbackFile(const QString &file)
{
    ResetConnection();
    {
        const Link l(file, QStringLiteral("rollback"));
        QCOMPARE(l.value(QStringLiteral("PRAGMA journal_mode = DELETE")), QStringLiteral("delete"));
    }
    QCOMPARE(HeaderMode(file), 1);
}

// What the saver said it saved, line by line.
struct SaverLog {
    QStringList lines;
    // remark -> id of every save it was told is done
    QHash<QString, QString> saved;
    // old id -> new id of every correction
    QHash<QString, QString> corrected;
    void add(const QString &line)
    {
        const QStringList p = line.split(QLatin1Char(' '));
        if (p.value(0) == QLatin1String("saved") && p.size() == 3) {
            saved.insert(p.at(1), p.at(2));
        } else if (p.value(0) == QLatin1String("corrected") && p.size() == 4) {
            saved.insert(p.at(2), p.at(3));
            corrected.insert(p.at(1), p.at(3));
        } else {
            return;
        }
        lines << line;
    }
};

class Saver {
public:
    Saver(const QString &file, bool wal)
    {
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.setStandardErrorFile(QProcess::nullDevice());
        p_.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--saver"), file, wal ? QStringLiteral("wal") : QStringLiteral("delete")});
    }
    ~Saver()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    Saver(const Saver &) = delete;
    Saver &operator=(const Saver &) = delete;
    // Reads lines until at least n saves were told done; false when the
    // saver ended or took too long.
    bool waitFor(int n)
    {
        QElapsedTimer t;
        t.start();
        while (log.lines.size() < n) {
            if (t.elapsed() > 60000 || p_.state() == QProcess::NotRunning)
                return false;
            p_.waitForReadyRead(100);
            read();
        }
        return true;
    }
    // kill -9, and the lines it wrote before.
    void kill()
    {
        p_.kill();
        p_.waitForFinished(10000);
        read();
    }
    SaverLog log;

private:
    void read()
    {
        buffer_ += p_.readAllStandardOutput();
        for (qsizetype nl = buffer_.indexOf('\n'); nl >= 0; nl = buffer_.indexOf('\n')) {
            log.add(QString::fromUtf8(buffer_.left(nl)));
            buffer_.remove(0, nl + 1);
        }
    }
    QProcess p_;
    QByteArray buffer_;
};

// Whether the rows of a file a saver wrote are a state it could have been
// in: a sound file, corrections whole (the replacement there exactly when
// its old row is marked for it), and of the rows nobody was told of at most
// one, the save in flight. Faults as text, none when so.
QStringList Whole(const Link &l, const SaverLog &told)
{
    QStringList faults;
    const QString verdict = l.value(QStringLiteral("PRAGMA integrity_check"));
    if (verdict != QLatin1String("ok"))
        faults << QStringLiteral("integrity_check: ") + verdict;
    QHash<QString, QStringList> byId;
    int unknown = 0;
    for (const QStringList &r : l.entries()) {
        byId.insert(r.at(1), r);
        if (!told.saved.contains(r.at(2)))
            ++unknown;
    }
    if (unknown > 1)
        faults << QStringLiteral("%1 rows nobody was told of").arg(unknown);
    for (const QStringList &r : std::as_const(byId)) {
        if (r.at(0) != kLedger) {
            const QString newId = r.at(0).section(QLatin1Char('#'), 0, 0);
            if (byId.value(newId).value(0) != kLedger)
                faults << QStringLiteral("%1 marked for %2, which is not there").arg(r.at(1), newId);
        }
        if (r.at(2).startsWith(QLatin1String("fix"))) {
            int markers = 0;
            for (const QStringList &o : std::as_const(byId))
                markers += o.at(0).startsWith(r.at(1) + QLatin1Char('#')) ? 1 : 0;
            if (markers != 1)
                faults << QStringLiteral("replacement %1 replaces %2 rows").arg(r.at(1)).arg(markers);
        }
    }
    return faults;
}

// The saves the saver was told of that the file lacks: a row missing or
// holding another remark, a corrected row not marked for its replacement.
QStringList Missing(const Link &l, const SaverLog &told)
{
    QStringList faults;
    QHash<QString, QStringList> byId;
    for (const QStringList &r : l.entries())
        byId.insert(r.at(1), r);
    for (auto it = told.saved.cbegin(); it != told.saved.cend(); ++it)
        if (byId.value(it.value()).value(2) != it.key())
            faults << QStringLiteral("saved %1 (%2) missing").arg(it.key(), it.value());
    for (auto it = told.corrected.cbegin(); it != told.corrected.cend(); ++it)
        if (!byId.value(it.key()).value(0).startsWith(it.value() + QLatin1Char('#')))
            faults << QStringLiteral("corrected %1 not marked for %2").arg(it.key(), it.value());
    return faults;
}

EntryRow QuickRow(int n)
{
    return {kLedger,
            QStringLiteral("李四"),
            QStringLiteral("2027-01-04 11:00"),
            QString(),
            QStringLiteral("物品%1").arg(n % 5),
            1,
            QStringLiteral("q%1").arg(n)};
}

}  // namespace

class TestWal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestDb::UseFreshSqlite();
        // Only the connections each test opens are on the file.
        QSqlDatabase::database(QStringLiteral("qingbu_test_fixture"), false).close();
        App().Db.sqliteWal = true;
        App().Db.backupKeep = 0;
    }
    void cleanup()
    {
        App().Db.sqliteWal = true;
        TestEnv::ResetState();
        ResetConnection();
    }

    // The file systems whose files are reached over a network (or through
    // FUSE, as sshfs is) never get a write-ahead log; local ones do.
    void networkFileSystems_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("NFS") << qint64(0x6969) << true;
        QTest::newRow("SMB") << qint64(0x517B) << true;
        QTest::newRow("CIFS") << qint64(0xFF534D42) << true;
        QTest::newRow("SMB2") << qint64(0xFE534D42) << true;
        QTest::newRow("FUSE (sshfs)") << qint64(0x65735546) << true;
        QTest::newRow("AFS") << qint64(0x5346414F) << true;
        QTest::newRow("kAFS") << qint64(0x6B414653) << true;
        QTest::newRow("9p") << qint64(0x01021997) << true;
        QTest::newRow("Ceph") << qint64(0x00C36400) << true;
        QTest::newRow("Lustre") << qint64(0x0BD00BD0) << true;
        QTest::newRow("GFS2") << qint64(0x01161970) << true;
        QTest::newRow("ext4") << qint64(0xEF53) << false;
        QTest::newRow("xfs") << qint64(0x58465342) << false;
        QTest::newRow("btrfs") << qint64(0x9123683E) << false;
        QTest::newRow("tmpfs") << qint64(0x01021994) << false;
        QTest::newRow("overlay") << qint64(0x794C7630) << false;
        // statfs gives f_type as a signed long: a type with the top bit set
        // arrives negative.
        QTest::newRow("CIFS, sign-extended") << qint64(qint32(0xFF534D42)) << true;
    }
    void networkFileSystems()
    {
        QFETCH(qint64, type);
        QFETCH(bool, network);
        QCOMPARE(NetworkFileSystem(type), network);
    }

    // The program's file in a local writable folder: a write-ahead log with
    // a sync at every commit, for an existing file in the rollback journal
    // as for a new one; with the log switched off, the file keeps its mode.
    void modeOfTheGatewaysFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("wal");
        QTest::newRow("new file") << false << true;
        QTest::newRow("existing file") << true << true;
        QTest::newRow("log switched off") << true << false;
    }
    void modeOfTheGatewaysFile()
    {
        QFETCH(bool, existing);
        QFETCH(bool, wal);
        const QString file = App().Db.sqliteFile;
        if (existing) {
            RollbackFile(file);
        } else {
            ResetConnection();
            App().Db.sqliteFile = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("new-wal.sqlite"));
            QFile::remove(App().Db.sqliteFile);
        }
        QCOMPARE(JournalFor(App().Db.sqliteFile), SqliteJournal::Wal);
        App().Db.sqliteWal = wal;
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0, 0), QStringLiteral("0"));
        // The pooled connection itself, read through its own statements.
        const DbResult sync = RunQuery(QStringLiteral("SELECT synchronous FROM pragma_synchronous"));
        QCOMPARE(sync.value(0, 0), QStringLiteral("2"));
        const DbResult mode = RunQuery(QStringLiteral("SELECT journal_mode FROM pragma_journal_mode"));
        QCOMPARE(mode.value(0, 0), wal ? QStringLiteral("wal") : QStringLiteral("delete"));
        QCOMPARE(HeaderMode(App().Db.sqliteFile), wal ? 2 : 1);
    }

    // A file in a folder the program cannot write (run as another user when
    // the test runs as root, whom no folder refuses): its journal is left as
    // it is, and reading works.
    void unwritableFolderKeepsTheMode()
    {
        QTemporaryDir top;
        QVERIFY(top.isValid());
        QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ExeGroup | QFile::ExeOther));
        const QString folder = top.filePath(QStringLiteral("shop"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("shop.sqlite"));
        {
            const Link l(file, QStringLiteral("shop"));
            QSqlDatabase db = l.db();
            QVERIFY(EnsureSqliteSchema(db));
            QVERIFY(l.exec(QStringLiteral("INSERT INTO Zhang (ZBID, ID) VALUES ('L1', 'A1')")));
        }
        QCOMPARE(HeaderMode(file), 1);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QProcess other;
        if (::geteuid() == 0)
            other.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(9);
            });
        other.setStandardErrorFile(QProcess::nullDevice());
        // The build tree may sit in a folder that user cannot enter (root's
        // home): the other program runs from a copy beside the file.
        const QString program = top.filePath(QStringLiteral("other-program"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther));
        other.start(program, {QStringLiteral("--in-folder"), file});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(other.readAllStandardOutput(), QByteArray("as-found 1 delete\n"));
        QCOMPARE(HeaderMode(file), 1);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // On a network file system the rollback journal: a file another
    // computer's program turned to a write-ahead log is turned back when
    // nobody else has it open, and left as it is, at once and without a
    // failure, while somebody does.
    void rollbackWantedOnAWalFile()
    {
        const QString file = App().Db.sqliteFile;
        ResetConnection();
        auto other = std::make_unique<Link>(file, QStringLiteral("other"));
        QCOMPARE(other->value(QStringLiteral("PRAGMA journal_mode = WAL")), QStringLiteral("wal"));
        QVERIFY(other->exec(QStringLiteral("INSERT INTO Zhang (ZBID, ID) VALUES ('L1', 'A1')")));
        {
            const Link mine(file, QStringLiteral("mine"));
            QSqlDatabase db = mine.db();
            QElapsedTimer t;
            t.start();
            QCOMPARE(ApplySqliteJournal(db, SqliteJournal::Rollback), QStringLiteral("wal"));
            QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(mine.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")), QStringLiteral("1"));
            other.reset();
            QCOMPARE(ApplySqliteJournal(db, SqliteJournal::Rollback), QStringLiteral("delete"));
            QCOMPARE(mine.value(QStringLiteral("PRAGMA synchronous")), QStringLiteral("2"));
        }
        QCOMPARE(HeaderMode(file), 1);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    }

    // Another program in the middle of a read or a write when the program
    // opens the file: the opening does not wait for it, the file stays in
    // its mode, and the next opening after it finished switches.
    void switchWaitsNotForAnotherProgram_data()
    {
        QTest::addColumn<QString>("holds");
        QTest::newRow("reading") << QStringLiteral("BEGIN");
        QTest::newRow("writing") << QStringLiteral("BEGIN IMMEDIATE");
    }
    void switchWaitsNotForAnotherProgram()
    {
        QFETCH(QString, holds);
        const QString file = App().Db.sqliteFile;
        RollbackFile(file);
        {
            const Link other(file, QStringLiteral("other"));
            QVERIFY(other.exec(holds));
            QCOMPARE(other.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")), QStringLiteral("0"));
            if (holds.endsWith(QLatin1String("IMMEDIATE")))
                QVERIFY(other.exec(QStringLiteral("INSERT INTO Zhang (ZBID, ID) VALUES ('L1', 'A1')")));
            QElapsedTimer t;
            t.start();
            const DbResult r = RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang"));
            const qint64 ms = t.elapsed();
            QCOMPARE(r.outcome, DbOutcome::Ok);
            QCOMPARE(r.value(0, 0), QStringLiteral("0"));
            QVERIFY2(ms < 1500, qPrintable(QString::number(ms)));
            QCOMPARE(HeaderMode(file), 1);
            QVERIFY(other.exec(QStringLiteral("COMMIT")));
        }
        ResetConnection();
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).outcome, DbOutcome::Ok);
        QCOMPARE(HeaderMode(file), 2);
    }

    // An older program, which sets no journal, has the file open and keeps
    // writing and counting while the program switches it and saves: the
    // older program goes on without a failure in the new mode, and every
    // row of both is there.
    void olderProgramOnTheFileDuringTheSwitch()
    {
        const QString file = App().Db.sqliteFile;
        RollbackFile(file);
        constexpr int kPlain = 600;
        QProcess plain;
        plain.setStandardErrorFile(QProcess::nullDevice());
        plain.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--plain"), file, QString::number(kPlain)});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("open") && t.elapsed() < 20000 && plain.state() != QProcess::NotRunning) {
            plain.waitForReadyRead(100);
            out += plain.readAllStandardOutput();
        }
        QVERIFY2(out.contains("open"), out.constData());
        EntryStore store;
        const QString prefix = EntryIdPrefix(QStringLiteral("2027-01-04"));
        int saved = 0;
        bool switched = false;
        for (int n = 0; n < 400 && plain.state() != QProcess::NotRunning; ++n) {
            // A new opening until one finds the older program between two
            // statements and switches.
            if (!switched)
                ResetConnection();
            EntryRow row = QuickRow(n);
            QVERIFY(store.add(row, prefix, n * 10).stored());
            ++saved;
            switched = HeaderMode(file) == 2;
            QThread::msleep(1);
        }
        QVERIFY(switched);
        QVERIFY(plain.waitForFinished(60000));
        out += plain.readAllStandardOutput();
        QCOMPARE(plain.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("done %1 wal").arg(kPlain).toUtf8()), out.constData());
        const Link check(file, QStringLiteral("check"));
        QCOMPARE(check.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(check.value(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L2'")).toInt(), kPlain);
        QCOMPARE(check.value(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = 'L1'")).toInt(), saved);
        qInfo("the older program's %d rows and %d saves of the program's", kPlain, saved);
    }

    // kill -9 in the middle of a save loop: every save the program was told
    // of is there, a correction is there whole or not at all, and the file
    // is sound; under the log (which the next opening reads back in) as
    // under the rollback journal.
    void killedDuringSaves_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("write-ahead log") << true;
        QTest::newRow("rollback journal") << false;
    }
    void killedDuringSaves()
    {
        QFETCH(bool, wal);
        const QString file = App().Db.sqliteFile;
        RollbackFile(file);
        SaverLog told;
        {
            Saver saver(file, wal);
            QVERIFY(saver.waitFor(150));
            saver.kill();
            told = saver.log;
        }
        QCOMPARE(HeaderMode(file), wal ? 2 : 1);
        if (wal)
            QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        App().DbCheckedFile.clear();
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).outcome, DbOutcome::Ok);
        QVERIFY(App().DbCorruptFile.isEmpty());
        const Link check(file, QStringLiteral("check"));
        const QStringList faults = Whole(check, told) + Missing(check, told);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
        qInfo("%lld saves told, %s rows after kill -9", qint64(told.lines.size()),
              qPrintable(check.value(QStringLiteral("SELECT COUNT(*) FROM Zhang"))));
    }

    // Copies taken while another program saves: each is one file, in the
    // rollback journal, sound and of whole corrections; restored after that
    // program was killed (its log still beside the file), the file holds
    // the copy's rows exactly, not the dead program's last pages.
    void copyDuringSavesRestores()
    {
        const QString file = App().Db.sqliteFile;
        ResetConnection();
        {
            // A restore takes only a copy with a ledger in it.
            const Link l(file, QStringLiteral("ledger"));
            QVERIFY(l.exec(
                QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, "
                               "Msg, Cmd, GongGao) "
                               "VALUES ('L1', '店', '物品', '存量', '', '', '', '', '', '', '', '')")));
        }
        QList<QString> copies;
        QList<SaverLog> before;  // what was told before each copy began
        QList<SaverLog> after;   // ... and once it was made
        SaverLog last;           // ... and by the kill
        {
            Saver saver(file, true);
            for (int i = 0; i < 3; ++i) {
                QVERIFY(saver.waitFor(40 + 40 * i));
                before << saver.log;
                const QString copy =
                    QDir(TestEnv::TempFolder()).filePath(QStringLiteral("during-saves-%1.sqlite").arg(i));
                const QString why = CopySqliteFile(file, copy);
                QVERIFY2(why.isEmpty(), qPrintable(why));
                QVERIFY(saver.waitFor(saver.log.lines.size() + 1));
                after << saver.log;
                copies << copy;
            }
            QVERIFY(saver.waitFor(after.last().lines.size() + 30));
            saver.kill();
            last = saver.log;
        }
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        for (int i = 0; i < copies.size(); ++i) {
            const QString &copy = copies.at(i);
            QCOMPARE(HeaderMode(copy), 1);
            QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));
            int rows = 0;
            {
                const Link c(copy, QStringLiteral("copy"));
                // Whole corrections, nothing unknown, against what was told
                // once it was made; everything told before it began is in it.
                const QStringList faults = Whole(c, after.at(i)) + Missing(c, before.at(i));
                QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
                rows = c.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")).toInt();
            }
            QVERIFY(rows >= before.at(i).lines.size());
            const RestoreResult r = RestoreSqliteFile(App(), copy);
            QVERIFY2(r.ok, qPrintable(r.message));
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-shm")));
            QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0, 0).toInt(), rows);
            QVERIFY(App().DbCorruptFile.isEmpty());
            ResetConnection();
            const Link restored(file, QStringLiteral("restored"));
            QCOMPARE(restored.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QCOMPARE(restored.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")).toInt(), rows);
            if (i == 0) {
                // The file as it was, dead program's log and all, is kept.
                const Link kept(r.keptCopy, QStringLiteral("kept"));
                const QStringList faults = Whole(kept, last) + Missing(kept, last);
                QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
                QVERIFY(kept.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")).toInt() > rows);
            }
        }
    }

    // Another program restores a copy while the program has the file open
    // under its log, and a third writes to the restored file: the program's
    // next call reads the restored file, not the old one, and letting go of
    // the old one leaves the new file's log alone.
    void restoredByAnotherProgram()
    {
        const QString file = App().Db.sqliteFile;
        {
            const Link l(file, QStringLiteral("ledger"));
            QVERIFY(l.exec(
                QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, "
                               "Msg, Cmd, GongGao) "
                               "VALUES ('L1', '店', '物品', '存量', '', '', '', '', '', '', '', '')")));
        }
        EntryStore store;
        const QString prefix = EntryIdPrefix(QStringLiteral("2027-01-04"));
        for (int n = 0; n < 30; ++n) {
            EntryRow row = QuickRow(n);
            QVERIFY(store.add(row, prefix, n * 10).stored());
        }
        const QString copy = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("for-another.sqlite"));
        QVERIFY(CopySqliteFile(file, copy).isEmpty());
        for (int n = 30; n < 50; ++n) {
            EntryRow row = QuickRow(n);
            QVERIFY(store.add(row, prefix, n * 10).stored());
        }
        QCOMPARE(HeaderMode(file), 2);
        QProcess other;
        other.setStandardErrorFile(QProcess::nullDevice());
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore"), file, copy});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.readAllStandardOutput(), QByteArray("restored\n"));
        {
            const Link third(file, QStringLiteral("third"));
            QCOMPARE(third.value(QStringLiteral("PRAGMA journal_mode = WAL")), QStringLiteral("wal"));
            QVERIFY(
                third.exec(QStringLiteral("INSERT INTO Zhang (ZBID, ID, BZ) VALUES ('L1', 'X1', 'third')")));
            QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0, 0),
                     QStringLiteral("31"));
            QVERIFY(RunWrite(QStringLiteral("INSERT INTO Zhang (ZBID, ID, BZ) VALUES ('L1', 'G1', 'mine')"))
                        .ok());
            QCOMPARE(third.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")), QStringLiteral("32"));
        }
        ResetConnection();
        const Link check(file, QStringLiteral("check"));
        QCOMPARE(check.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(check.value(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ID IN ('X1', 'G1')")),
                 QStringLiteral("2"));
        QCOMPARE(check.value(QStringLiteral("SELECT COUNT(*) FROM Zhang")), QStringLiteral("32"));
    }

    // A restore over a file whose header is damaged, while its latest saves
    // are still in its log: the copy kept of it holds the log as well, under
    // the copy's name, where it opens with it.
    void damagedFileKeptWithItsLog()
    {
        const QString file = App().Db.sqliteFile;
        {
            const Link l(file, QStringLiteral("ledger"));
            QVERIFY(l.exec(
                QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, "
                               "Msg, Cmd, GongGao) "
                               "VALUES ('L1', '店', '物品', '存量', '', '', '', '', '', '', '', '')")));
        }
        const QString copy = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("before-damage.sqlite"));
        QVERIFY(CopySqliteFile(file, copy).isEmpty());
        EntryStore store;
        const QString prefix = EntryIdPrefix(QStringLiteral("2027-01-04"));
        for (int n = 0; n < 20; ++n) {
            EntryRow row = QuickRow(n);
            QVERIFY(store.add(row, prefix, n * 10).stored());
        }
        // Another connection keeps the log from going into the file.
        auto holder = std::make_unique<Link>(file, QStringLiteral("holder"));
        QCOMPARE(holder->value(QStringLiteral("SELECT COUNT(*) FROM Zhang")), QStringLiteral("20"));
        ResetConnection();
        QFile wal(file + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::ReadOnly));
        const QByteArray log = wal.readAll();
        wal.close();
        QVERIFY(log.size() > 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(QByteArray(100, '\xA5')), qint64(100));
        f.close();

        const RestoreResult r = RestoreSqliteFile(App(), copy);
        QVERIFY2(r.ok, qPrintable(r.message));
        holder.reset();
        QFile keptLog(r.keptCopy + QStringLiteral("-wal"));
        QVERIFY(keptLog.open(QIODevice::ReadOnly));
        QCOMPARE(keptLog.readAll(), log);
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang")).value(0, 0), QStringLiteral("0"));
    }

    // What a save costs: the quick entry's save (probe and insert) in a loop,
    // under the log and under the rollback journal, both with a sync at
    // every commit. Told, not judged.
    void saveLoopTimings_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("write-ahead log") << true;
        QTest::newRow("rollback journal") << false;
    }
    void saveLoopTimings()
    {
        QFETCH(bool, wal);
        constexpr int kSaves = 300;
        const QString file = App().Db.sqliteFile;
        RollbackFile(file);
        App().Db.sqliteWal = wal;
        EntryStore store;
        const QString prefix = EntryIdPrefix(QStringLiteral("2027-01-04"));
        EntryRow first = QuickRow(0);
        QVERIFY(store.add(first, prefix, 0).stored());
        QElapsedTimer t;
        t.start();
        for (int n = 1; n <= kSaves; ++n) {
            EntryRow row = QuickRow(n);
            QVERIFY(store.add(row, prefix, n * 10).stored());
        }
        const qint64 ns = t.nsecsElapsed();
        QCOMPARE(HeaderMode(file), wal ? 2 : 1);
        qInfo("save loop, %s, synchronous=FULL: %d saves in %.0f ms, %.2f ms a save", wal ? "WAL" : "DELETE",
              kSaves, double(ns) / 1e6, double(ns) / 1e6 / kSaves);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--saver") && args.size() == 4)
        return RunSaver(args.at(2), args.at(3) == QLatin1String("wal"));
    if (args.value(1) == QLatin1String("--restore") && args.size() == 4)
        return RunRestore(args.at(2), args.at(3));
    if (args.value(1) == QLatin1String("--in-folder") && args.size() == 3)
        return RunInFolder(args.at(2));
    if (args.value(1) == QLatin1String("--plain") && args.size() == 4)
        return RunPlain(args.at(2), args.at(3).toInt());
    TestWal tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_wal.moc"
