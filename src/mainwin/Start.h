#pragma once

#include "core/ProcessGuard.h"

#include "platform/Form.h"

class QLabel;
struct CommandLine;

// The splash window shown while the main window loads.
class Start : public Form {
    Q_OBJECT
public:
    Start();

    // The splash has no page of its own.
    QString helpPage() const override;

protected:
    void onLoad() override;

private:
    QLabel *Lab;
};

// The start-up sequence: state, splash, main window, splash closed.
void RunStartup(const QString &programFolder);
// The same with the QINGBU_* variables already taken from the environment and
// the deployment file of the --config option (empty: the usual files).
void RunStartup(const QString &programFolder, const DeploymentEnv &env,
                const QString &configFile = QString());

// qingbu --check-connection: reads the configuration as the program does,
// checks the connection once and prints what it found; 0 when connected, 1
// when not. Needs an application object, no display.
int RunConnectionCheck(const QString &programFolder, const DeploymentEnv &env,
                       const QString &configFile = QString());

// qingbu --export-ledger / --import-ledger: reads the configuration as the
// program does and moves the ledger, guarded by the database's own
// credentials; prints the figures and returns 0 when done, one line why and 1
// when refused or failed. Needs an application object, no display.
int RunLedgerMove(const QString &programFolder, const DeploymentEnv &env, const CommandLine &cl);

// A second start of the program asked for the window: shown (from the tray
// too), raised and given the focus, or marked as asking for attention where
// the window manager keeps the focus elsewhere. Waits while a call runs.
void ShowRunningProgram();
