/*
 * Reads the deployment file in two stages: ReadRegularFile fetches a bounded number of bytes, and
 * ParseDeploymentText splits them into values keyed "section/key". ReadDeploymentFile joins the
 * two and turns read failures into messages. A refused line adds a problem and parsing goes on, so
 * callers have to look at problems even when read is true. The functions keep no state between
 * calls.
 */
#include "core/DeploymentFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Cuts only spaces and tabs, unlike QString::trimmed(), so other white space at the ends of a
// value survives. Text made of blanks alone gives an empty string, as the second loop stops at b.
QString TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b).toString();
}

// Messages name the file, the line and the key, never the value (it may be a
// password).
QString Where(const QString &path, int line)
{
    return DeploymentLine(path, line);
}

QString KeyName(const QString &section, const QString &key)
{
    return DeploymentKeyName(section, key);
}

// An unquoted value holding ";" at its start or after a blank carries an
// end-of-line comment of the old style.
bool HasOldComment(const QString &value)
{
    // "a;b" is kept whole, while "a ;b" and ";b" are refused.
    for (qsizetype i = 0; i < value.size(); ++i)
        if (value.at(i) == QLatin1Char(';') && (i == 0 || IsBlank(value.at(i - 1))))
            return true;
    return false;
}

}  // namespace

DeploymentFile ParseDeploymentText(const QString &text, const QString &path)
{
    DeploymentFile out;
    out.path = path;
    out.read = true;
    QString section;
    QStringView all(text);
    // A byte order mark is not a blank to TrimBlanks; left in place it would hide a "[" or ";" at
    // the start of the first line.
    if (all.startsWith(QChar(0xFEFF)))
        all = all.mid(1);
    int number = 0;
    qsizetype start = 0;
    // "<=" lets the piece after the last line break through as an empty line, which is skipped. At
    // the end of the text start becomes size + 1, and that ends the loop.
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        QStringView raw = all.mid(start, end - start);
        start = end + 1;
        ++number;
        // Lines ending in CR LF lose the CR here; otherwise it would stay at the end of the value.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0) {
                out.problems << Where(path, number) + QStringLiteral("：节名缺少“]”，未采用。");
                continue;
            }
            section = TrimBlanks(QStringView(line).mid(1, close - 1)).toLower();
            // The section is already in force at this point: text after "]" is reported, but the
            // keys below still belong to the named section.
            if (!TrimBlanks(QStringView(line).mid(close + 1)).isEmpty())
                out.problems
                    << Where(path, number) +
                           QStringLiteral("：节名 [%1] 之后不能有注释，注释只能单独成行。").arg(section);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Refuses a line without "=" and one that begins with it. As the line is trimmed, any
        // later "=" has a key that is not empty before it.
        if (eq <= 0) {
            out.problems << Where(path, number) + QStringLiteral("无法识别，未采用。");
            continue;
        }
        const QString key = TrimBlanks(QStringView(line).left(eq)).toLower();
        // Only the first "=" divides, so "a=b=c" gives key "a" and value "b=c".
        QString value = TrimBlanks(QStringView(line).mid(eq + 1));
        const QString name = KeyName(section, key);
        if (value.startsWith(QLatin1Char('"'))) {
            QString literal;
            // Starts behind the opening quote. For "x""y" in quotes the doubled quote adds one and
            // skips two, giving x"y; a single quote closes the value and leaves i just past it.
            qsizetype i = 1;
            bool closed = false;
            while (i < value.size()) {
                const QChar c = value.at(i);
                if (c == QLatin1Char('"')) {
                    if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('"')) {
                        literal += c;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                literal += c;
                ++i;
            }
            if (!closed) {
                out.problems << Where(path, number) +
                                    QStringLiteral("：%1 的值缺少结束的引号，未采用。").arg(name);
                continue;
            }
            // The value was trimmed before, so blanks after the closing quote do not count as text
            // here.
            if (i < value.size()) {
                out.problems << Where(path, number) +
                                    QStringLiteral(
                                        "：%1 的值在结束的引号之后还有文字，未采用；注释只能单独成行。")
                                        .arg(name);
                continue;
            }
            value = literal;
        } else if (HasOldComment(value)) {
            out.problems << Where(path, number) + QStringLiteral(
                                                      "：%1 的值带有行尾注释，未采用。注释只能单独成行；"
                                                      "值中含有“;”时请用双引号把值括起来。")
                                                      .arg(name);
            continue;
        }
        // A key given twice keeps its last accepted value, and both maps are written together so
        // that the line number belongs to that value. Keys ahead of any section are stored as
        // "/key".
        out.values.insert(section + QLatin1Char('/') + key, value);
        out.lines.insert(section + QLatin1Char('/') + key, number);
    }
    return out;
}

bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error, bool *missing)
{
    out.clear();
    if (missing)
        *missing = false;
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    const QByteArray name = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor from child programs, and O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // ENOTDIR means that a folder in the path is really a file, so the file cannot exist
        // either.
        if (e == ENOENT || e == ENOTDIR) {
            if (missing)
                *missing = true;
            return fail(QStringLiteral("文件不存在"));
        }
        if (e == EACCES || e == EPERM)
            return fail(QStringLiteral("没有读取权限"));
        return fail(QString::fromLocal8Bit(std::strerror(e)));
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("不是普通文件"));
    }
    // Read as a regular file from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray data;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close() may overwrite errno.
            const int e = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(e)));
        }
        if (n == 0)
            break;
        data.append(buf, n);
        // Going one byte past the limit is enough to know the file is too big. The last block may
        // overshoot further, so the result is cut to maxBytes + 1 and callers test for size >
        // maxBytes.
        if (data.size() > maxBytes)
            break;
    }
    ::close(fd);
    out = data.left(maxBytes + 1);
    return true;
#else
    const QFileInfo fi(path);
    if (!fi.exists()) {
        if (missing)
            *missing = true;
        return fail(QStringLiteral("文件不存在"));
    }
    if (!fi.isFile())
        return fail(QStringLiteral("不是普通文件"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    out = f.read(maxBytes + 1);
    return true;
#endif
}

DeploymentFile ReadDeploymentFile(const QString &path)
{
    DeploymentFile none;
    none.path = path;
    if (path.isEmpty())
        return none;
    QByteArray data;
    QString error;
    bool missing = false;
    if (!ReadRegularFile(path, MaxDeploymentFileBytes, data, &error, &missing)) {
        // A missing file leaves problems empty, so callers can tell "no file" from "file present
        // but unreadable".
        if (!missing)
            none.problems << QStringLiteral("配置文件 %1 未读取：%2。").arg(path, error);
        return none;
    }
    if (data.size() > MaxDeploymentFileBytes) {
        none.problems << QStringLiteral("配置文件 %1 超过 %2 KB，未读取。")
                             .arg(path)
                             .arg(MaxDeploymentFileBytes / 1024);
        return none;
    }
    return ParseDeploymentText(QString::fromUtf8(data), path);
}

QString DeploymentLine(const QString &path, int line)
{
    return QStringLiteral("配置文件 %1 第 %2 行").arg(path).arg(line);
}

QString DeploymentKeyName(const QString &section, const QString &key)
{
    // Both names go into one arg() call, so a "%2" inside the section name is not taken for a
    // placeholder.
    return section.isEmpty() ? key : QStringLiteral("[%1] %2").arg(section, key);
}

QString SqliteFileProblem(const QString &path)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return QStringLiteral("数据库文件 sqlite_file 的路径为空：请写明 SQLite 数据库文件的路径。");
    // Only the whole path counts, in any case; a file name that merely contains the word passes.
    if (p.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
                   "数据库文件 sqlite_file 不能是“%1”：内存数据库每次连接都是一个新的空数据库，"
                   "记下的账目会丢失。请写明 SQLite 数据库文件的路径。")
            .arg(p.left(40));
    return {};
}
