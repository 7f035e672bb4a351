#pragma once

#include <QString>

#include "core/ProcessGuard.h"

struct AppState;

// The folder with the platform's separator at its end; a folder that already
// ends with it is kept unchanged.
QString FolderWithSeparator(const QString &folder);

// Fills the start-up fields of the state: product and version texts, program
// folder, settings key and the deployment configuration. Opens no connection.
void InitAppState(AppState &app, const QString &programFolder,
                  const DeploymentEnv &env = ReadDeploymentEnvironment(),
                  const QString &configFile = QString());

// Reads the deployment configuration: the INI file beside the program,
// overridden by the computer's own file /etc/qingbu/qingbu.ini
// (QINGBU_SYSTEM_CONFIG names another), overridden by the user's own file
// (QINGBU_CONFIG names another), overridden by the QINGBU_* variables of env.
// With nothing configured the embedded SQLite file is used. Refused lines and
// files land in app.ConfigProblems. A configFile (the --config option) is read
// in place of the three files; the variables still apply on top.
void LoadDeploymentConfig(AppState &app, const QString &programFolder,
                          const DeploymentEnv &env = ReadDeploymentEnvironment(),
                          const QString &configFile = QString());
// The deployment files read, in rising precedence: beside the program, the
// computer's, the user's; with a configFile that file alone (the other two
// empty).
QStringList DeploymentFiles(const QString &programFolder, const DeploymentEnv &env,
                            const QString &configFile = QString());
// The embedded database in the user's data folder.
QString DefaultSqliteFile();
