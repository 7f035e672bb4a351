#include "core/Startup.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

#include "core/AppState.h"

QString FolderWithSeparator(const QString &folder)
{
#ifdef Q_OS_WIN
    const QChar sep = QLatin1Char('\\');
    QString f = QDir::toNativeSeparators(folder);
#else
    const QChar sep = QLatin1Char('/');
    QString f = folder;
#endif
    if (!f.endsWith(sep))
        f += sep;
    return f;
}

void InitAppState(AppState &app, const QString &programFolder)
{
    app.VersionText = QStringLiteral("2.0");
    app.ProductTitle = QStringLiteral("晴簿云记账软件");
    app.ServerDate.clear();
    app.AppFolder = FolderWithSeparator(programFolder);
    app.SettingsKey = QStringLiteral("FR");
    app.VersionText = app.SettingsKey + app.VersionText;
    LoadDeploymentConfig(app, programFolder);
}

namespace {
// The user's own deployment file.
QString UserDeploymentFile()
{
    const QString env = qEnvironmentVariable("QINGBU_CONFIG");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qingbu/qingbu.ini");
}

// One configuration value: [section] key in the files, QINGBU_<NAME> in the environment.
struct Source {
    QSettings program;
    QSettings user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Source(const QString &programFile, const QString &userFile)
        : program(programFile, QSettings::IniFormat), user(userFile, QSettings::IniFormat)
    {
    }
    QString get(const QString &key, const QString &envName, const QString &fallback = QString()) const
    {
        QString v = fallback;
        if (program.contains(key))
            v = program.value(key).toString();
        if (user.contains(key))
            v = user.value(key).toString();
        if (env.contains(envName))
            v = env.value(envName);
        return v;
    }
    QStringList lines(const QString &section, const QString &envName) const
    {
        // key1, key2, ... in the files; lines separated by "|" in the environment
        QStringList out;
        const QSettings *file = user.childGroups().contains(section) ? &user : &program;
        for (int i = 1; i < 50; ++i) {
            const QString k = section + QStringLiteral("/line") + QString::number(i);
            if (!file->contains(k))
                break;
            out.append(file->value(k).toString());
        }
        if (env.contains(envName))
            out = env.value(envName).split(QLatin1Char('|'));
        return out;
    }
};

}  // namespace

void LoadDeploymentConfig(AppState &app, const QString &programFolder)
{
    const Source src(QDir(programFolder).filePath(QStringLiteral("qingbu.ini")), UserDeploymentFile());
    app.Db.backend = src.get(QStringLiteral("database/backend"), QStringLiteral("QINGBU_BACKEND"),
                             QStringLiteral("sqlite"))
                         .trimmed()
                         .toLower();
    app.ServerAddress = src.get(QStringLiteral("database/server"), QStringLiteral("QINGBU_SERVER"));
    app.DatabaseName = src.get(QStringLiteral("database/database"), QStringLiteral("QINGBU_DATABASE"));
    app.DbUserId = src.get(QStringLiteral("database/uid"), QStringLiteral("QINGBU_UID"));
    app.DbPassword = src.get(QStringLiteral("database/pwd"), QStringLiteral("QINGBU_PWD"));
    app.Db.odbcDriver = src.get(QStringLiteral("database/odbc_driver"), QStringLiteral("QINGBU_ODBC_DRIVER"),
                                QStringLiteral("SQL Server"));
    app.Db.odbcExtra = src.get(QStringLiteral("database/odbc_extra"), QStringLiteral("QINGBU_ODBC_EXTRA"));
    bool idleOk = false;
    const int idleS = src.get(QStringLiteral("database/idle_close_s"), QStringLiteral("QINGBU_IDLE_CLOSE_S"))
                          .trimmed()
                          .toInt(&idleOk);
    app.Db.idleCloseMs = idleOk && idleS >= 0 ? std::min(idleS, 1000000) * 1000 : DbConfig().idleCloseMs;
    app.Db.sqliteFile = src.get(QStringLiteral("database/sqlite_file"), QStringLiteral("QINGBU_SQLITE_FILE"));
    if (app.Db.sqliteFile.isEmpty())
        app.Db.sqliteFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/qingbu/qingbu.sqlite");
    app.VendorWebPage = src.get(QStringLiteral("vendor/web"), QStringLiteral("QINGBU_WEB"));
    app.VendorHotline = src.get(QStringLiteral("vendor/hotline"), QStringLiteral("QINGBU_HOTLINE"));
    app.ProductLines = src.lines(QStringLiteral("products"), QStringLiteral("QINGBU_PRODUCTS"));
    app.AboutLines = src.lines(QStringLiteral("about"), QStringLiteral("QINGBU_ABOUT"));
}
