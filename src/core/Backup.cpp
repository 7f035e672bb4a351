/*
 * Makes a consistent copy of the SQLite file once a day and keeps a limited number of them.
 * DailyBackup decides whether a copy is due, names it, has CopySqliteFile write it and prunes old
 * ones after a success. CopySqliteFile opens its own read-only connection and lets RunBackup fill
 * a temporary file through SQLite's backup interface, then renames it into place. Errors travel
 * upwards as text, an empty string meaning success; DailyBackup remembers the day of the last
 * success and of the last reported failure in AppState.
 */
#include "core/Backup.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <algorithm>
#include <atomic>

#include "core/AppState.h"
#include "core/DriverLimits.h"
#include "core/PrivateFiles.h"
#include "core/TextUtil.h"

namespace {

// Must stay in step with BackupFileName, since PruneBackups deletes by this pattern: a name that
// no longer matched would be kept for good. Group 1 is the date used for sorting. Other files in
// the folder, and unfinished ones ending in ".part", do not match and are left alone.
const QRegularExpression &DailyName()
{
    static const QRegularExpression re(QStringLiteral("^qingbu-(\\d{4}-\\d{2}-\\d{2})-.+-\\d+\\.sqlite$"));
    return re;
}

// A host name as a file name may hold it.
QString HostPart()
{
    // Other characters turn into "_", so "PC 1" gives "PC_1".
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return host.isEmpty() ? QStringLiteral("host") : host;
}

// A source connection of its own, read-only, named apart from the gateway's.
class SourceConnection {
public:
    explicit SourceConnection(const QString &file)
    {
        // Qt replaces a connection when another is added under the same name; the counter gives
        // each object its own, and being atomic it holds across threads.
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("qingbu-backup-%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open())
            handle_ = static_cast<sqlite3 *>(NativeHandle(db.driver()->handle()));
        else
            error_ = db.lastError().text();
    }
    ~SourceConnection()
    {
        {
            // The inner block ends this QSqlDatabase before removeDatabase, which would otherwise
            // find the connection still in use. The false keeps the lookup from opening it again.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    SourceConnection(const SourceConnection &) = delete;
    SourceConnection &operator=(const SourceConnection &) = delete;
    sqlite3 *handle() const { return handle_; }
    QString error() const { return error_; }

private:
    QString name_;
    sqlite3 *handle_ = nullptr;
    QString error_;
};

QString SqliteText(sqlite3 *db, int rc)
{
    // SQLite may fail to open without giving a handle; then just the bare result code can be put
    // into words.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// The whole file in one step: one read transaction, so the copy is one
// moment's state. A writer holding the lock is waited for a while.
QString RunBackup(sqlite3 *source, const QString &target)
{
    sqlite3 *dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = SqliteText(dest, rc);
        // A failed open usually still yields a handle, which has to be closed; closing null does
        // nothing.
        sqlite3_close(dest);
        return why;
    }
    sqlite3_busy_timeout(dest, 10000);
    QString why;
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b) {
        // The backup interface leaves its error in the destination connection, so the text is
        // taken from dest, not source.
        why = SqliteText(dest, SQLITE_ERROR);
    } else {
        for (int tries = 0;; ++tries) {
            // -1 copies all remaining pages in one call. Busy or locked is tried again up to 500
            // times with 20 ms between, about 10 seconds of pauses on top of the connections' own
            // busy timeouts.
            rc = sqlite3_backup_step(b, -1);
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 500) {
                sqlite3_sleep(20);
                continue;
            }
            break;
        }
        // Called after a failed step too, because it frees the backup object. Its own result
        // counts when the step reached SQLITE_DONE; otherwise the step's error is the one
        // reported.
        const int finish = sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            why = QString::fromUtf8(sqlite3_errstr(rc));
        else if (finish != SQLITE_OK)
            why = SqliteText(dest, finish);
    }
    // The pages carry the source's write-ahead mode; a copy is one file that
    // opens alone, wherever it is put (a read-only medium, a network share).
    if (why.isEmpty() &&
        sqlite3_exec(dest, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        why = SqliteText(dest, SQLITE_ERROR);
    if (sqlite3_close(dest) != SQLITE_OK && why.isEmpty())
        why = SqliteText(dest, SQLITE_ERROR);
    return why;
}

}  // namespace

QString BackupFolder(const AppState &a)
{
    if (!a.Db.backupFolder.isEmpty())
        return a.Db.backupFolder;
    return QDir(QFileInfo(a.Db.sqliteFile).absolutePath()).filePath(QStringLiteral("backups"));
}

// Host and process number keep computers or processes that share a folder from writing the same
// file. A second copy by one process on the same day has the same name and replaces the first.
QString BackupFileName(const QDateTime &now)
{
    return QStringLiteral("qingbu-%1-%2-%3.sqlite")
        .arg(now.date().toString(QStringLiteral("yyyy-MM-dd")), HostPart(),
             QString::number(QCoreApplication::applicationPid()));
}

QString CopySqliteFile(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return QStringLiteral("数据文件 %1 不存在").arg(source);
    // Written beside the target and renamed over it: a half-made copy never
    // stands under the target's name.
    const QString part = target + QStringLiteral(".part");
    // Clears what an interrupted run may have left, so the backup starts from an empty file.
    QFile::remove(part);
    // Made before SQLite opens it, so no data is written until the file exists with the
    // permissions set here.
    if (!MakePrivateFile(part))
        return QStringLiteral("无法在 %1 建立文件").arg(QFileInfo(target).absolutePath());
    QString why;
    {
        // The scope closes the source connection before the files are moved.
        const SourceConnection src(source);
        why = src.handle() ? RunBackup(src.handle(), part) : src.error();
    }
    // QFile::rename refuses to overwrite, so an existing target has to go first. This point is
    // reached with the new copy complete in the .part file.
    if (why.isEmpty() && QFileInfo::exists(target) && !QFile::remove(target))
        why = QStringLiteral("无法替换文件 %1").arg(target);
    if (why.isEmpty() && !QFile::rename(part, target))
        why = QStringLiteral("无法写成文件 %1").arg(target);
    if (!why.isEmpty()) {
        // Besides the part file itself, SQLite may have left its journal, log or shared-memory
        // file next to it.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(part + QLatin1String(suffix));
    }
    return why;
}

void PruneBackups(const QString &folder, int keep)
{
    struct Copy {
        QString date;
        QDateTime modified;
        QString path;
    };
    QList<Copy> copies;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &f : files) {
        const QRegularExpressionMatch m = DailyName().match(f.fileName());
        if (m.hasMatch())
            copies.append({m.captured(1), f.lastModified(), f.absoluteFilePath()});
    }
    // Newest first: by the day in the name, then by the time written.
    std::sort(copies.begin(), copies.end(), [](const Copy &x, const Copy &y) {
        if (x.date != y.date)
            return x.date > y.date;
        if (x.modified != y.modified)
            return x.modified > y.modified;
        return x.path > y.path;
    });
    // With keep 14 and 16 copies, indexes 14 and 15, the two oldest, are removed. A negative keep
    // acts as 0 and removes every copy.
    for (qsizetype i = std::max(keep, 0); i < copies.size(); ++i)
        QFile::remove(copies.at(i).path);
}

// A result with made false and an empty message means nothing was due, or today's failure has been
// told already.
DailyBackupResult DailyBackup(AppState &a)
{
    DailyBackupResult r;
    if (a.Db.backend != QLatin1String("sqlite") || a.Db.backupKeep <= 0 || a.Db.sqliteFile.isEmpty())
        return r;
    // Inside a gateway call the pooled connection may be in mid-transaction.
    if (a.DbCallDepth > 0)
        return r;
    const QDateTime now = LocalNow();
    const QDate today = now.date();
    if (a.BackupDay == today)
        return r;
    const QString folder = BackupFolder(a);
    QString why;
    if (!MakePrivateFolder(folder)) {
        why = QStringLiteral("文件夹无法建立");
    } else {
        r.file = QDir(folder).filePath(BackupFileName(now));
        why = CopySqliteFile(a.Db.sqliteFile, r.file);
    }
    if (why.isEmpty()) {
        r.made = true;
        // Set on success alone, so after a failure the next call tries again the same day. Pruning
        // waits for success too, so failed attempts do not use up older copies.
        a.BackupDay = today;
        PruneBackups(folder, a.Db.backupKeep);
        return r;
    }
    // The name was filled in before copying; cleared so that the caller gets no path to a copy
    // that was not made.
    r.file.clear();
    // Further failures on the same day return without a message, so the user is told once a day.
    if (a.BackupFailDay != today) {
        a.BackupFailDay = today;
        r.message =
            QStringLiteral(
                "今天的数据备份没有做成：备份文件夹 %1 无法写入（%2）。记账照常进行，下次打开账本时再试。")
                .arg(QDir::toNativeSeparators(folder), why);
    }
    return r;
}
