/*
 * Takes settings and secrets out of the process environment and limits how long, and to whom, they
 * stay readable in memory. The environment functions copy entries out of environ or remove them by
 * name, so values needed later must be read before they are wiped. The environment is shared by
 * the whole process and changed here without a lock, so these calls belong before other threads
 * start. The remaining functions set or query the dumpable mark and overwrite strings.
 */
#include "core/ProcessGuard.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

extern char **environ;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That test needs its
// own nested #if, since a preprocessor without the macro could not parse the call.
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

const QString kPrefix = QStringLiteral("QINGBU_");

}  // namespace

QStringList SecretEnvironmentNames()
{
    return {QStringLiteral("QINGBU_SERVER"), QStringLiteral("QINGBU_DATABASE"), QStringLiteral("QINGBU_UID"),
            QStringLiteral("QINGBU_PWD")};
}

DeploymentEnv ReadDeploymentEnvironment()
{
    DeploymentEnv out;
#ifdef Q_OS_UNIX
    for (char **e = environ; e && *e; ++e) {
        const char *entry = *e;
        if (std::strncmp(entry, "QINGBU_", 7) != 0)
            continue;
        // The first "=" ends the name, so a value may contain more of them: "QINGBU_PWD=a=b" has
        // eq - entry = 10 and gives QINGBU_PWD with the value "a=b".
        const char *eq = std::strchr(entry, '=');
        if (!eq)
            continue;
        out.insert(QString::fromLocal8Bit(entry, eq - entry), QString::fromLocal8Bit(eq + 1));
    }
#else
    // Without environ to walk, a variable is found only if it is listed here; a new one must be
    // added.
    const QStringList names{QStringLiteral("QINGBU_BACKEND"),       QStringLiteral("QINGBU_SERVER"),
                            QStringLiteral("QINGBU_DATABASE"),      QStringLiteral("QINGBU_UID"),
                            QStringLiteral("QINGBU_PWD"),           QStringLiteral("QINGBU_ODBC_DRIVER"),
                            QStringLiteral("QINGBU_SQLITE_FILE"),   QStringLiteral("QINGBU_WEB"),
                            QStringLiteral("QINGBU_HOTLINE"),       QStringLiteral("QINGBU_PRODUCTS"),
                            QStringLiteral("QINGBU_ABOUT"),         QStringLiteral("QINGBU_CONFIG"),
                            QStringLiteral("QINGBU_SYSTEM_CONFIG"), QStringLiteral("QINGBU_TLS"),
                            QStringLiteral("QINGBU_TLS_CA")};
    for (const QString &n : names)
        if (qEnvironmentVariableIsSet(n.toLatin1().constData()))
            out.insert(n, qEnvironmentVariable(n.toLatin1().constData()));
#endif
    return out;
}

DeploymentEnv TakeDeploymentEnvironment()
{
    // Must come before the loop, which destroys the values. A second call no longer finds the four
    // names.
    const DeploymentEnv env = ReadDeploymentEnvironment();
    for (const QString &name : SecretEnvironmentNames()) {
        const QByteArray n = name.toLatin1();
        // The text the environment holds is overwritten first: the string
        // stays in the process's memory after it leaves the environment.
        if (char *v = std::getenv(n.constData()))
            std::memset(v, 0, std::strlen(v));
        qunsetenv(n.constData());
    }
    return env;
}

QStringList ClearLibpqEnvironment()
{
    // Names are gathered first, because unsetting a variable while walking environ can shift its
    // entries and skip one.
    QStringList names;
#ifdef Q_OS_UNIX
    for (char **e = environ; e && *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq && std::strncmp(*e, "PG", 2) == 0)
            names << QString::fromLocal8Bit(*e, eq - *e);
    }
#endif
    for (const QString &name : names) {
        const QByteArray n = name.toLocal8Bit();
        if (char *v = std::getenv(n.constData()))
            std::memset(v, 0, std::strlen(v));
        qunsetenv(n.constData());
    }
    return names;
}

bool MakeProcessUndumpable()
{
#ifdef Q_OS_LINUX
    if (kAsan)
        return false;
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    return false;
#endif
}

bool ProcessIsUndumpable()
{
#ifdef Q_OS_LINUX
    // prctl gives 1 for a dumpable process and -1 on failure, so a failed query counts as not
    // marked.
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    return false;
#endif
}

void WipeString(QString &s)
{
    // Only a string that owns its characters alone can be overwritten; a
    // shared one is let go without touching the other owner's copy.
    if (!s.isDetached()) {
        s = QString();
        return;
    }
    // size() counts UTF-16 units of two bytes: six characters clear 12 bytes.
    if (!s.isEmpty())
        std::memset(static_cast<void *>(s.data()), 0, size_t(s.size()) * sizeof(QChar));
    s.clear();
}

void WipeBytes(QByteArray &b)
{
    if (!b.isDetached()) {
        b = QByteArray();
        return;
    }
    if (!b.isEmpty())
        std::memset(b.data(), 0, size_t(b.size()));
    b.clear();
}
