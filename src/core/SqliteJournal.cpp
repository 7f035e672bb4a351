#include "core/SqliteJournal.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include "core/DriverLimits.h"

#ifdef Q_OS_LINUX
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

sqlite3 *Handle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    return qstrcmp(v.typeName(), "sqlite3*") == 0 ? static_cast<sqlite3 *>(NativeHandle(v)) : nullptr;
}

// Another program's transaction is waited for this long before the file is
// left in its mode until the next opening.
constexpr int kSwitchWaitMs = 200;

#ifdef Q_OS_LINUX
bool Writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}
#endif

}  // namespace

bool NetworkFileSystem(qint64 type)
{
    switch (quint32(type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE: sshfs, s3fs, glusterfs, ...
        case 0x5346414F:  // OpenAFS
        case 0x6B414653:  // kAFS
        case 0x01021997:  // 9p
        case 0x00C36400:  // Ceph
        case 0x0BD00BD0:  // Lustre
        case 0x73757245:  // Coda
        case 0x564C:      // NCP
        case 0x01161970:  // GFS2
        case 0x7461636F:  // OCFS2
        case 0x47504653:  // GPFS
        case 0xAAD7AAEA:  // PanFS
        case 0x20030528:  // OrangeFS
        case 0x19830326:  // BeeGFS
        case 0x786F4256:  // VirtualBox shared folder
        case 0xBACBACBC:  // VMware shared folder
            return true;
        default:
            return false;
    }
}

SqliteJournal JournalFor(const QString &path)
{
#ifdef Q_OS_LINUX
    // The log and its index are made beside the file the name leads to.
    const QFileInfo file(path);
    const QString real =
        file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    const QString folder = QFileInfo(real).absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) != 0 || NetworkFileSystem(qint64(fs.f_type)))
        return SqliteJournal::Rollback;
    struct statvfs vfs {};
    const bool readOnlyMount = ::statvfs(native.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    if (readOnlyMount || !Writable(folder) || (QFileInfo::exists(real) && !Writable(real)))
        return SqliteJournal::AsFound;
    return SqliteJournal::Wal;
#else
    Q_UNUSED(path);
    return SqliteJournal::AsFound;
#endif
}

QString ApplySqliteJournal(QSqlDatabase &db, SqliteJournal journal)
{
    QSqlQuery q(db);
    (void)q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    const auto mode = [&] {
        QSqlQuery m(db);
        return m.exec(QStringLiteral("PRAGMA journal_mode")) && m.next() ? m.value(0).toString().toLower()
                                                                         : QString();
    };
    if (journal == SqliteJournal::AsFound)
        return mode();
    // A first read tells the connection the mode the file is in: until then
    // it takes a request for its own mode as done.
    (void)q.exec(QStringLiteral("PRAGMA schema_version"));
    q.finish();
    if (sqlite3 *handle = Handle(db))
        sqlite3_busy_timeout(handle, kSwitchWaitMs);
    QSqlQuery change(db);
    (void)change.exec(journal == SqliteJournal::Wal ? QStringLiteral("PRAGMA journal_mode = WAL")
                                                    : QStringLiteral("PRAGMA journal_mode = DELETE"));
    change.finish();
    // The gateway's own wait for a locked file again.
    LimitSqliteWaits(db);
    return mode();
}

QString SqliteFileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}
