#include "core/Restore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <cstdio>

#include "core/AppState.h"
#include "core/Backup.h"
#include "core/Gateway.h"
#include "core/PrivateFiles.h"
#include "core/Schema.h"
#include "core/TextUtil.h"

namespace {

QString DamagedText()
{
    return QStringLiteral("备份文件已损坏，未恢复。");
}
QString ForeignText()
{
    return QStringLiteral("备份文件不是本软件的数据文件，未恢复。");
}
QString EmptyText()
{
    return QStringLiteral("备份文件中没有账本，未恢复。");
}

// A read-only handle of its own on a file, never creating it.
class ReadHandle {
public:
    explicit ReadHandle(const QString &file)
    {
        rc_ = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~ReadHandle() { sqlite3_close(db_); }
    ReadHandle(const ReadHandle &) = delete;
    ReadHandle &operator=(const ReadHandle &) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3 *db() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// The rows of a statement, column by column as text; rc receives the result
// code of the last step (SQLITE_DONE when every row was read).
QList<QStringList> Rows(sqlite3 *db, const char *sql, int *rc)
{
    QList<QStringList> out;
    sqlite3_stmt *st = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return out;
    }
    while ((*rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        out << row;
    }
    sqlite3_finalize(st);
    return out;
}

bool IsDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_IOERR;
}

// The columns the schema script makes, per table (upper case): taken from an
// empty database in memory, so that they follow the script.
QHash<QString, QSet<QString>> SchemaColumns()
{
    QHash<QString, QSet<QString>> out;
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("qingbu-restore-schema-%1").arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open() && EnsureSqliteSchema(db)) {
            for (const char *table : {"ZbLst", "UsrLst", "Zhang"}) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
                while (q.next())
                    out[QString::fromLatin1(table).toUpper()].insert(q.value(1).toString().toUpper());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

QList<RestoreLedger> Ledgers(sqlite3 *db, int *rc)
{
    QList<RestoreLedger> out;
    const QList<QStringList> rows = Rows(db, "SELECT ZBid, ZbNm FROM ZbLst ORDER BY ZBid", rc);
    for (const QStringList &r : rows)
        out.append({r.value(0), r.value(1)});
    return out;
}

// "" when the file is one of ours with a ledger in it, else the refusal.
QString Examine(const QString &file, QList<RestoreLedger> *ledgers)
{
    if (!QFileInfo(file).isFile())
        return ForeignText();
    const ReadHandle h(file);
    if (!h.ok())
        return ForeignText();
    int rc = SQLITE_OK;
    const QList<QStringList> verdict = Rows(h.db(), "PRAGMA integrity_check", &rc);
    if ((rc & 0xff) == SQLITE_NOTADB)
        return ForeignText();
    if (rc != SQLITE_DONE || verdict.size() != 1 || verdict.first().value(0) != QLatin1String("ok"))
        return DamagedText();
    const QHash<QString, QSet<QString>> wanted = SchemaColumns();
    if (wanted.size() != 3)
        return ForeignText();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QByteArray sql = QStringLiteral("PRAGMA table_info(%1)").arg(it.key()).toUtf8();
        QSet<QString> have;
        for (const QStringList &r : Rows(h.db(), sql.constData(), &rc))
            have.insert(r.value(1).toUpper());
        if (rc != SQLITE_DONE)
            return IsDamage(rc) ? DamagedText() : ForeignText();
        if (!have.contains(it.value()))
            return ForeignText();
    }
    *ledgers = Ledgers(h.db(), &rc);
    if (rc != SQLITE_DONE)
        return IsDamage(rc) ? DamagedText() : ForeignText();
    if (ledgers->isEmpty())
        return EmptyText();
    return {};
}

// The current file's bytes as they are, for a file the backup cannot read
// (a damaged one is what a restore is often for); its write-ahead log too,
// which holds the latest saves and opens with the copy under the copy's name.
QString PlainCopy(const QString &source, const QString &target)
{
    for (const char *suffix : {"", "-wal"}) {
        QFile in(source + QLatin1String(suffix));
        if (*suffix && !in.exists())
            continue;
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("无法读取文件 %1").arg(in.fileName());
        if (!WritePrivateFile(target + QLatin1String(suffix), in.readAll()))
            return QStringLiteral("无法写成文件 %1").arg(target + QLatin1String(suffix));
    }
    return {};
}

// A file's log (write-ahead log and its index, or a rollback journal)
// belongs to that file: beside another one it would be read as that one's
// latest pages.
const char *const kLogSuffixes[] = {"-wal", "-shm", "-journal"};

void RemoveLog(const QString &file)
{
    for (const char *suffix : kLogSuffixes)
        QFile::remove(file + QLatin1String(suffix));
}

// Moves file's log to aside + suffix; the suffixes moved.
QStringList MoveLog(const QString &file, const QString &aside)
{
    QStringList moved;
    for (const char *suffix : kLogSuffixes) {
        const QString from = file + QLatin1String(suffix);
        const QString to = aside + QLatin1String(suffix);
        QFile::remove(to);
        if (QFileInfo::exists(from) && QFile::rename(from, to))
            moved << QLatin1String(suffix);
    }
    return moved;
}

}  // namespace

RestoreCheck CheckRestoreFile(const QString &backup, const QString &current)
{
    RestoreCheck c;
    c.refusal = Examine(backup, &c.backupLedgers);
    if (!c.refusal.isEmpty())
        return c;
    if (QFileInfo(current).isFile()) {
        const ReadHandle h(current);
        int rc = SQLITE_OK;
        if (h.ok())
            c.currentLedgers = Ledgers(h.db(), &rc);
    }
    return c;
}

QString RestoreQuestion(const RestoreCheck &check)
{
    QString text = QStringLiteral("恢复后，以下账本的数据将被备份文件中的数据替换：");
    for (const RestoreLedger &l : check.currentLedgers)
        text += QChar(13) + l.id + QStringLiteral("  ") + l.name;
    return text;
}

RestoreResult RestoreSqliteFile(AppState &a, const QString &backup)
{
    RestoreResult r;
    const QString current = a.Db.sqliteFile;
    if (current.isEmpty() || a.DbCallDepth > 0) {
        r.message = QStringLiteral("现在无法恢复数据，请稍后再试。");
        return r;
    }
    QList<RestoreLedger> ledgers;
    r.message = Examine(backup, &ledgers);
    if (!r.message.isEmpty())
        return r;
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(current).canonicalFilePath()) {
        r.message = QStringLiteral("所选文件就是当前的数据文件，未恢复。");
        return r;
    }
    const QString folder = BackupFolder(a);
    if (QFileInfo(current).isFile()) {
        if (!MakePrivateFolder(folder)) {
            r.message =
                QStringLiteral("备份文件夹 %1 无法建立，未恢复。").arg(QDir::toNativeSeparators(folder));
            return r;
        }
        const QString kept =
            QDir(folder).filePath(QStringLiteral("before-restore-%1.sqlite")
                                      .arg(LocalNow().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
        QString why = CopySqliteFile(current, kept);
        if (!why.isEmpty())
            why = PlainCopy(current, kept);
        if (!why.isEmpty()) {
            r.message = QStringLiteral("当前数据文件无法保存一份（%1），未恢复。").arg(why);
            return r;
        }
        r.keptCopy = kept;
    }
    // The new file is made beside the current one, so that the rename below
    // replaces it in one step.
    const QString part = current + QStringLiteral(".restore");
    QString why = CopySqliteFile(backup, part);
    if (!why.isEmpty()) {
        r.message = QStringLiteral("恢复失败（%1），数据文件未改动。").arg(why);
        return r;
    }
    ResetConnection();
    // The old file's log is moved aside before the new file takes its name,
    // so that no opening in between pairs them, and put back when the file
    // cannot be replaced (it may hold the latest saves of another program).
    const QString aside = current + QStringLiteral(".old");
    const QStringList moved = MoveLog(current, aside);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(current).constData()) != 0) {
        QFile::remove(part);
        for (const QString &suffix : moved)
            QFile::rename(aside + suffix, current + suffix);
        r.message = QStringLiteral("恢复失败：无法替换数据文件 %1。").arg(QDir::toNativeSeparators(current));
        return r;
    }
    RemoveLog(aside);
    // A program still on the old file may have made its log anew meanwhile.
    RemoveLog(current);
    a.DbCorruptFile.clear();
    a.DbCorruptText.clear();
    a.DbCheckedFile.clear();
    r.ok = true;
    r.message = QStringLiteral("恢复完成！");
    return r;
}
