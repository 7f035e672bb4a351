/*
 * Prepares the application state that tests share, with its folders under one temporary directory.
 * Init redirects configuration before it builds the state, ResetState blanks it again, and
 * OpenLedger fills it directly, without a login. They all work on the object App() returns.
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>

#include "core/AppState.h"
#include "core/Startup.h"

namespace TestEnv {

QString SourceDir()
{
    const QString env = qEnvironmentVariable("QINGBU_SOURCE_DIR");
    if (!env.isEmpty())
        return env;
    // Two levels up from tests/support is the project root; a relative __FILE__ resolves against
    // the working directory.
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

QString TempFolder()
{
    // Created on the first call, so every caller gets the same path; the destructor deletes the
    // folder at exit.
    static QTemporaryDir dir;
    return dir.path();
}

DeploymentEnv NoDeploymentFiles()
{
    const QString none = QDir(TempFolder()).filePath(QStringLiteral("no-such.ini"));
    return {{QStringLiteral("QINGBU_CONFIG"), none}, {QStringLiteral("QINGBU_SYSTEM_CONFIG"), none}};
}

void Init()
{
    // Nothing of the computer's or the user's own configuration or settings
    // may leak in.
    const DeploymentEnv none = NoDeploymentFiles();
    for (auto it = none.constBegin(); it != none.constEnd(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toLocal8Bit());
    InitAppState(App(), TempFolder() + QStringLiteral("/program"));
    InitDesktop();
}

// Fields not listed here carry over from one test to the next.
void ResetState()
{
    ResetDesktop();
    AppState &a = App();
    a.LedgerId.clear();
    a.LedgerName.clear();
    a.ItemWord.clear();
    a.QtyWord.clear();
    a.OperatorName.clear();
    a.LedgerMsg.clear();
    a.Permissions.clear();
    a.AutoOpen = 0;
    a.ServerDate.clear();
    a.ServerDateDay = 0;
    a.ServerDateLocal = QDate();
    a.DialogReply.clear();
    a.DbConfigRefused = false;
    a.Hooks.now = nullptr;
    a.BackupDay = QDate();
    a.BackupFailDay = QDate();
}

// LedgerName, ServerDateDay and ServerDateLocal keep their previous values.
void OpenLedger(const QString &ledger, const QString &serverDate)
{
    AppState &a = App();
    a.LedgerId = ledger;
    a.ItemWord = QStringLiteral("物品");
    a.QtyWord = QStringLiteral("存量");
    a.OperatorName = QStringLiteral("管理员");
    a.Permissions = QStringLiteral("1111111111111111");
    a.ServerDate = serverDate;
}

}  // namespace TestEnv
