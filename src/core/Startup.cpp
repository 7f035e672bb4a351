/*
 * Fills the application state with its fixed texts and with the deployment settings. InitAppState
 * ends in LoadDeploymentConfig, which reads up to three files into one Source and asks it for the
 * settings by key. A later layer replaces an earlier one: program file, system file, user file,
 * then environment. The backend is settled first, because the encryption, SQLite file and backup
 * steps decide by it what to report, refuse or create. Values that cannot be taken leave a message
 * in ConfigProblems, and encryption faults on a server backend also set DbConfigRefused.
 */
#include "core/Startup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <utility>

#include "core/AppState.h"
#include "core/Backup.h"
#include "core/DeploymentFile.h"
#include "core/PrivateFiles.h"
#include "core/TextUtil.h"
#include "core/TlsSettings.h"

// Appends the separator only where it is missing, so "/opt/app" becomes "/opt/app/" while "/"
// stays as it is. An empty folder comes out as the bare separator.
QString FolderWithSeparator(const QString &folder)
{
#ifdef Q_OS_WIN
    const QChar sep = QLatin1Char('\\');
    // Converted before the test below, so that a folder ending in "/" is seen as already ending in
    // a separator and does not get a second one.
    QString f = QDir::toNativeSeparators(folder);
#else
    const QChar sep = QLatin1Char('/');
    QString f = folder;
#endif
    if (!f.endsWith(sep))
        f += sep;
    return f;
}

void InitAppState(AppState &app, const QString &programFolder, const DeploymentEnv &env,
                  const QString &configFile)
{
    app.VersionText = QStringLiteral("2.0");
    app.ProductTitle = QStringLiteral("晴簿云记账软件");
    app.ServerDate.clear();
    app.AppFolder = FolderWithSeparator(programFolder);
    app.SettingsKey = QStringLiteral("FR");
    // Needs both assignments above: "FR" and "2.0" give "FR2.0". A further run starts again from
    // "2.0", so the prefix does not pile up.
    app.VersionText = app.SettingsKey + app.VersionText;
    LoadDeploymentConfig(app, programFolder, env, configFile);
}

QString DefaultSqliteFile()
{
    // The generic location carries no application name, hence the qingbu folder in the text. This
    // only builds the path; LoadDeploymentConfig uses it when no source sets database/sqlite_file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qingbu/qingbu.sqlite");
}

namespace {
// The user's own deployment file.
QString UserDeploymentFile(const DeploymentEnv &env)
{
    // A variable that is set but empty counts as not set here, unlike in Source::find, where an
    // empty variable still overrides the files.
    const QString named = env.value(QStringLiteral("QINGBU_CONFIG"));
    if (!named.isEmpty())
        return named;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qingbu/qingbu.ini");
}

// The computer's own deployment file of an installed program, read after the
// file beside the program and before the user's.
QString SystemDeploymentFile(const DeploymentEnv &env)
{
    const QString named = env.value(QStringLiteral("QINGBU_SYSTEM_CONFIG"));
    if (!named.isEmpty())
        return named;
#ifdef Q_OS_WIN
    // The empty name makes the Source constructor take an empty DeploymentFile for this layer
    // instead of reading one.
    return QString();
#else
    return QStringLiteral("/etc/qingbu/qingbu.ini");
#endif
}

// One configuration value: [section] key in the files, QINGBU_<NAME> in the environment.
struct Source {
    DeploymentFile program;
    DeploymentFile system;
    DeploymentFile user;
    // Held by reference, so the environment passed in must outlive the Source.
    // LoadDeploymentConfig keeps its Source as a local, which satisfies this.
    const DeploymentEnv &env;
    // The base for relative paths that come from environment variables, which have no file of
    // their own to be relative to.
    QString programFolder;
    Source(const QString &programFile, const QString &systemFile, const QString &userFile,
           const DeploymentEnv &e, const QString &folder)
        : program(ReadDeploymentFile(programFile)),
          system(systemFile.isEmpty() ? DeploymentFile() : ReadDeploymentFile(systemFile)),
          user(ReadDeploymentFile(userFile)),
          env(e),
          programFolder(folder)
    {
    }
    // The value and the folder a relative path in it is taken from; nullopt
    // when nothing sets the key.
    std::optional<std::pair<QString, QString>> find(const QString &key, const QString &envName) const
    {
        // Runs from the weakest layer to the strongest, each hit overwriting the last: a server
        // named in both the program and the user file comes out as the user's. Presence decides,
        // not content, so an empty value in a stronger layer hides a filled one below it. The
        // folder is replaced together with the value, which keeps a relative path tied to the file
        // that won.
        std::optional<std::pair<QString, QString>> v;
        if (program.values.contains(key))
            v = {program.values.value(key), QFileInfo(program.path).absolutePath()};
        if (system.values.contains(key))
            v = {system.values.value(key), QFileInfo(system.path).absolutePath()};
        if (user.values.contains(key))
            v = {user.values.value(key), QFileInfo(user.path).absolutePath()};
        if (env.contains(envName))
            v = {env.value(envName), programFolder};
        return v;
    }
    // Where the value find() gives was set: "配置文件 f 第 n 行" or
    // "环境变量 QINGBU_X", for messages about it.
    QString where(const QString &key, const QString &envName) const
    {
        // Searches in the reverse order of find() and stops at the first hit, so both name the
        // same source. A layer added to one must be added to the other at the same rank, or
        // messages would point to the wrong place.
        if (env.contains(envName))
            return QStringLiteral("环境变量 %1").arg(envName);
        for (const DeploymentFile *f : {&user, &system, &program})
            if (f->values.contains(key))
                return DeploymentLine(f->path, f->lines.value(key));
        return {};
    }
    QString get(const QString &key, const QString &envName, const QString &fallback = QString()) const
    {
        // The fallback applies only when no source has the key. A key set to nothing returns the
        // empty text, so callers that need a usable value must check it.
        const auto v = find(key, envName);
        return v ? v->first : fallback;
    }
    // Unlike find(), this does not merge the files line by line: the strongest file with any key
    // in the section supplies the whole list, so a short user list is not continued with lines of
    // the system file.
    QStringList lines(const QString &section, const QString &envName) const
    {
        // line1, line2, ... in the files; lines separated by "|" in the environment
        const auto has = [&section](const DeploymentFile &f) {
            // The slash keeps a section whose name merely begins with the same letters from
            // matching.
            const QString prefix = section + QLatin1Char('/');
            for (auto it = f.values.constBegin(); it != f.values.constEnd(); ++it)
                if (it.key().startsWith(prefix))
                    return true;
            return false;
        };
        const DeploymentFile &file = has(user) ? user : has(system) ? system : program;
        QStringList out;
        // Reads line1 to line49 and stops at the first gap: with line1, line2 and line4 present,
        // two lines are taken. A section without line1 gives no lines, yet still hides the weaker
        // files.
        for (int i = 1; i < 50; ++i) {
            const QString k = section + QStringLiteral("/line") + QString::number(i);
            if (!file.values.contains(k))
                break;
            out.append(file.values.value(k));
        }
        // Replaces the file's list entirely. Empty parts are kept, so "a||b" gives three lines
        // with a blank one in the middle, and an empty variable gives a single blank line.
        if (env.contains(envName))
            out = env.value(envName).split(QLatin1Char('|'));
        // Lines are shown as they are: as many as a file may hold, each
        // bounded like every shown text.
        out = out.mid(0, 49);
        for (QString &l : out)
            l = ShownLimit(l);
        return out;
    }
};

// The connection keys QINGBU_* variables may set, as "section/key" with the
// variable's name.
const QList<QPair<QString, QString>> &ConnectionKeys()
{
    // Built once and kept for the program's life, so the returned reference stays valid.
    // LoadDeploymentConfig uses the pairs to record which keys the environment has set.
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("database/backend"), QStringLiteral("QINGBU_BACKEND")},
        {QStringLiteral("database/server"), QStringLiteral("QINGBU_SERVER")},
        {QStringLiteral("database/database"), QStringLiteral("QINGBU_DATABASE")},
        {QStringLiteral("database/uid"), QStringLiteral("QINGBU_UID")},
        {QStringLiteral("database/pwd"), QStringLiteral("QINGBU_PWD")},
        {QStringLiteral("database/tls"), QStringLiteral("QINGBU_TLS")},
        {QStringLiteral("database/tls_ca"), QStringLiteral("QINGBU_TLS_CA")},
        {QStringLiteral("database/odbc_driver"), QStringLiteral("QINGBU_ODBC_DRIVER")},
        {QStringLiteral("database/sqlite_file"), QStringLiteral("QINGBU_SQLITE_FILE")}};
    return keys;
}

// The encryption settings; a value that cannot be taken refuses every
// connection rather than make a weaker one.
void LoadTls(AppState &app, const Source &src)
{
    const QString tlsKey = QStringLiteral("database/tls");
    const QString tlsVar = QStringLiteral("QINGBU_TLS");
    const QString caKey = QStringLiteral("database/tls_ca");
    const QString caVar = QStringLiteral("QINGBU_TLS_CA");
    // Anything other than "sqlite" counts as a server here, including a misspelt backend, so the
    // strict checks apply to it too.
    const bool server = app.Db.backend != QLatin1String("sqlite");
    const QString tls = src.get(tlsKey, tlsVar);
    // An unaccepted value is stored as empty, never passed on as written. With SQLite that happens
    // silently, as no server connection depends on it.
    app.Db.tls = IsTlsChoice(tls) ? TlsChoice(tls) : QString();
    if (!IsTlsChoice(tls) && server) {
        app.ConfigProblems << src.where(tlsKey, tlsVar) +
                                  QStringLiteral(
                                      "：[database] tls 只能是 require、verify-full、prefer 或 off，"
                                      "未采用；在改正之前不连接服务器。");
        app.DbConfigRefused = true;
    }
    // Cleared first, so that loading again after the setting was removed does not keep the earlier
    // certificate path.
    app.Db.tlsCa.clear();
    if (const auto ca = src.find(caKey, caVar); ca && !ca->first.trimmed().isEmpty()) {
        // A relative path is taken from the folder of the file that names it.
        app.Db.tlsCa = QDir::cleanPath(QDir(ca->second).absoluteFilePath(ca->first.trimmed()));
        // The path stays in tlsCa even when the file cannot be read; it is DbConfigRefused that
        // marks the configuration as unusable for a server.
        const QString why = TlsCaUnreadable(app.Db.tlsCa);
        if (!why.isEmpty() && server) {
            app.ConfigProblems << src.where(caKey, caVar) +
                                      QStringLiteral(
                                          "：[database] tls_ca 所指的证书文件 %1 无法读取（%2）；"
                                          "在改正之前不连接服务器。")
                                          .arg(app.Db.tlsCa, why);
            app.DbConfigRefused = true;
        }
    }
}

// The daily copies of the SQLite file: how many, and where.
void LoadBackup(AppState &app, const Source &src)
{
    const QString keepKey = QStringLiteral("backup/keep");
    const QString keepVar = QStringLiteral("QINGBU_BACKUP_KEEP");
    const QString folderKey = QStringLiteral("backup/folder");
    const QString folderVar = QStringLiteral("QINGBU_BACKUP_FOLDER");
    const bool sqlite = app.Db.backend == QLatin1String("sqlite");
    // Set before the lookup, so a missing, unreadable or negative value leaves the default
    // standing.
    app.Db.backupKeep = DefaultBackupKeep;
    if (const auto keep = src.find(keepKey, keepVar)) {
        bool ok = false;
        const int n = keep->first.trimmed().toInt(&ok);
        // Zero is a valid choice and means no copies. Large numbers are capped, not rejected:
        // 25000 becomes 10000, whereas -1 keeps the default and is reported when the backend is
        // SQLite.
        if (ok && n >= 0)
            app.Db.backupKeep = std::min(n, 10000);
        else if (sqlite)
            app.ConfigProblems << src.where(keepKey, keepVar) + QStringLiteral("：") +
                                      DeploymentKeyName(QStringLiteral("backup"), QStringLiteral("keep")) +
                                      QStringLiteral(
                                          " 须是不小于 0 的整数（0 为不备份），未采用；保留最近 %1 份。")
                                          .arg(DefaultBackupKeep);
    }
    app.Db.backupFolder.clear();
    if (const auto folder = src.find(folderKey, folderVar); folder && !folder->first.trimmed().isEmpty()) {
        // A relative path is taken from the folder of the file that names it.
        const QString path = QDir::cleanPath(QDir(folder->second).absoluteFilePath(folder->first.trimmed()));
        // The order of the tests matters: MakePrivateFolder runs only for SQLite with copies
        // wanted, so no folder is made for a setting without effect. This is why keep is read
        // before the folder. In the other cases the path is stored without trying it.
        if (!sqlite || app.Db.backupKeep == 0 || MakePrivateFolder(path))
            app.Db.backupFolder = path;
        else
            app.ConfigProblems << src.where(folderKey, folderVar) + QStringLiteral("：") +
                                      DeploymentKeyName(QStringLiteral("backup"), QStringLiteral("folder")) +
                                      QStringLiteral(
                                          " 所指的文件夹 %1 无法建立，未采用；备份放在数据文件旁的 "
                                          "backups 文件夹。")
                                          .arg(QDir::toNativeSeparators(path));
    }
}

}  // namespace

QStringList DeploymentFiles(const QString &programFolder, const DeploymentEnv &env, const QString &configFile)
{
    // An explicitly given file takes the program slot and leaves the system and user slots empty,
    // so neither of those is consulted; environment variables still override it. The list has
    // three entries either way, since the caller indexes all of them.
    if (!configFile.isEmpty())
        return {QFileInfo(configFile).absoluteFilePath(), QString(), QString()};
    return {QDir(programFolder).filePath(QStringLiteral("qingbu.ini")), SystemDeploymentFile(env),
            UserDeploymentFile(env)};
}

void LoadDeploymentConfig(AppState &app, const QString &programFolder, const DeploymentEnv &env,
                          const QString &configFile)
{
    const QStringList files = DeploymentFiles(programFolder, env, configFile);
    const Source src(files.at(0), files.at(1), files.at(2), env, programFolder);
    // Assigned, not appended, so messages of an earlier load are dropped. It must come before
    // LoadTls and LoadBackup, which add their own.
    app.ConfigProblems = src.program.problems + src.system.problems + src.user.problems;
    app.DbConfigRefused = false;
    // With an explicitly given file the user slot is empty, and that file itself becomes the
    // user's configuration file.
    app.UserConfigFile = files.at(2).isEmpty() ? files.at(0) : files.at(2);
    app.ConfigVariables.clear();
    for (const auto &[key, var] : ConnectionKeys())
        if (env.contains(var))
            app.ConfigVariables.insert(key, var);
    // Trimmed and lowered because later steps compare it exactly with "sqlite"; " SQLite " would
    // otherwise be treated as a server.
    app.Db.backend = src.get(QStringLiteral("database/backend"), QStringLiteral("QINGBU_BACKEND"),
                             QStringLiteral("sqlite"))
                         .trimmed()
                         .toLower();
    app.ServerAddress = src.get(QStringLiteral("database/server"), QStringLiteral("QINGBU_SERVER"));
    app.DatabaseName = src.get(QStringLiteral("database/database"), QStringLiteral("QINGBU_DATABASE"));
    app.DbUserId = src.get(QStringLiteral("database/uid"), QStringLiteral("QINGBU_UID"));
    // Taken exactly as written, without trimming, since spaces may belong to a password.
    app.DbPassword = src.get(QStringLiteral("database/pwd"), QStringLiteral("QINGBU_PWD"));
    app.Db.odbcDriver = src.get(QStringLiteral("database/odbc_driver"), QStringLiteral("QINGBU_ODBC_DRIVER"),
                                QStringLiteral("SQL Server"));
    app.Db.odbcExtra = src.get(QStringLiteral("database/odbc_extra"), QStringLiteral("QINGBU_ODBC_EXTRA"));
    LoadTls(app, src);
    bool idleOk = false;
    const int idleS = src.get(QStringLiteral("database/idle_close_s"), QStringLiteral("QINGBU_IDLE_CLOSE_S"))
                          .trimmed()
                          .toInt(&idleOk);
    // Zero is accepted, and the cap comes before the multiplication: 1000000 s gives 1000000000
    // ms, which still fits a 32-bit int. Missing, unreadable or negative values give DbConfig's
    // default.
    app.Db.idleCloseMs = idleOk && idleS >= 0 ? std::min(idleS, 1000000) * 1000 : DbConfig().idleCloseMs;
    // A relative path is taken from the folder of the file that names it,
    // never from the working folder; an empty path or ":memory:" is refused.
    if (const auto file =
            src.find(QStringLiteral("database/sqlite_file"), QStringLiteral("QINGBU_SQLITE_FILE"))) {
        const QString problem = SqliteFileProblem(file->first);
        if (problem.isEmpty()) {
            app.Db.sqliteFile = QDir::cleanPath(QDir(file->second).absoluteFilePath(file->first));
        } else {
            // A refused path is left empty instead of falling back to the default file, so the
            // user is not quietly given a different set of books. The message is added only when
            // SQLite is the backend in use.
            app.Db.sqliteFile.clear();
            if (app.Db.backend == QLatin1String("sqlite"))
                app.ConfigProblems << problem;
        }
    } else {
        app.Db.sqliteFile = DefaultSqliteFile();
    }
    // Seconds a statement may go unanswered; out of range or unreadable
    // gives the default.
    bool ok = false;
    const int timeoutS =
        src.get(QStringLiteral("database/statement_timeout_s"), QStringLiteral("QINGBU_STATEMENT_TIMEOUT_S"))
            .trimmed()
            .toInt(&ok);
    // Out-of-range values are not capped as the idle time is: 30 gives 30000 ms, but 31 gives the
    // default.
    app.Db.statementTimeoutMs =
        ok && timeoutS >= 1 && timeoutS <= 30 ? timeoutS * 1000 : DbConfig().statementTimeoutMs;
    LoadBackup(app, src);
    app.VendorWebPage = src.get(QStringLiteral("vendor/web"), QStringLiteral("QINGBU_WEB"));
    app.VendorHotline =
        ShownLimit(src.get(QStringLiteral("vendor/hotline"), QStringLiteral("QINGBU_HOTLINE")));
    app.ProductLines = src.lines(QStringLiteral("products"), QStringLiteral("QINGBU_PRODUCTS"));
    app.AboutLines = src.lines(QStringLiteral("about"), QStringLiteral("QINGBU_ABOUT"));
}
