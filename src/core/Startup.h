#pragma once

#include <QString>

struct AppState;

// The folder with the platform's separator at its end; a folder that already
// ends with it is kept unchanged.
QString FolderWithSeparator(const QString &folder);

// Fills the start-up fields of the state: product and version texts, program
// folder, settings key and the deployment configuration. Opens no connection.
void InitAppState(AppState &app, const QString &programFolder);

// Reads the deployment configuration: the INI file beside the program,
// overridden by the user's own file, overridden by QINGBU_* environment
// variables. With nothing configured the embedded SQLite file is used.
void LoadDeploymentConfig(AppState &app, const QString &programFolder);
