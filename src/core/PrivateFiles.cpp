/*
 * Uses raw POSIX calls on Unix, so that the mode is set from the moment of creation, and plain Qt
 * calls elsewhere, where no mode is set. No state is kept between calls, and failure is reported
 * only as false. The file functions create no parent folder, so the folder has to exist before
 * they run.
 */
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

bool MakePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    const QString abs = QDir::cleanPath(QDir(folder).absolutePath());
    // Create from the top down; only what is created here is made 0700, and
    // the folder itself is narrowed when it is the user's.
    QString path;
    // "/home/u/app" splits into home, u and app, so path grows as /home, /home/u, /home/u/app.
    const QStringList parts = abs.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray p = QFile::encodeName(path);
        struct stat st {};
        if (::stat(p.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST can mean that another process made the folder since the stat; the check after the
        // loop still demands a directory.
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        ::chmod(p.constData(), 0700);
    }
    const QByteArray p = QFile::encodeName(abs);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // 077 covers the bits of group and others: 0755 becomes 0700. Another owner's folder keeps its
    // mode and still counts as success.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(p.constData(), st.st_mode & 0700);
    return true;
#else
    return QDir().mkpath(folder);
#endif
}

bool MakePrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a link, so a link fails the regular-file test.
    if (::lstat(p.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        if (st.st_uid == ::geteuid() && (st.st_mode & 077))
            ::chmod(p.constData(), st.st_mode & 0700);
        return true;
    }
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A file that appeared since the lstat is judged by a second run, which then takes the branch
    // above.
    if (fd < 0)
        return errno == EEXIST && MakePrivateFile(path);
    // The umask may have taken bits the owner needs.
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
#else
    QFile f(path);
    return f.exists() || f.open(QIODevice::WriteOnly);
#endif
}

bool IsPrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    return QFileInfo(path).isFile();
#endif
}

bool WritePrivateFile(const QString &path, const QByteArray &data)
{
#ifdef Q_OS_UNIX
    // Same folder as path, so the rename stays within one file system. A leftover is removed first
    // because O_EXCL refuses an existing name.
    const QString temp = path + QStringLiteral(".new");
    const QByteArray t = QFile::encodeName(temp);
    ::unlink(t.constData());
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    // write may take fewer bytes than asked: after 4 of 10, the next call sends 6 from offset 4.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(t.constData());
            return false;
        }
        done += n;
    }
    // Synced before the rename, so that path does not come to name contents still unwritten; until
    // then the old file is untouched.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(t.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(t.constData());
        return false;
    }
    return true;
#else
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The result can be ignored here: commit() fails after a write error.
    out.write(data);
    return out.commit();
#endif
}
