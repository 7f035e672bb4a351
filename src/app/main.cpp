#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "core/CommandLine.h"
#include "core/ProcessGuard.h"
#include "core/Startup.h"
#include "mainwin/Start.h"
#include "platform/Colours.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"

int main(int argc, char *argv[])
{
    // Before anything else runs or is started: the connection settings leave
    // the environment, and the process leaves core dumps.
    const DeploymentEnv env = TakeDeploymentEnvironment();
    ClearLibpqEnvironment();
    MakeProcessUndumpable();
    // The options are read without a window system, so that --help and
    // --version work where there is no display.
    CommandLine cl;
    QString programFolder;
    {
        int coreArgc = argc;
        QCoreApplication core(coreArgc, argv);
        cl = ParseCommandLine(QCoreApplication::arguments());
        programFolder = QCoreApplication::applicationDirPath();
        // The connection check needs no display either.
        if (cl.action == CommandLine::Action::Check) {
            QCoreApplication::setApplicationName(QStringLiteral("qingbu"));
            return RunConnectionCheck(programFolder, env, cl.configFile);
        }
        if (cl.action == CommandLine::Action::ExportLedger ||
            cl.action == CommandLine::Action::ImportLedger) {
            QCoreApplication::setApplicationName(QStringLiteral("qingbu"));
            return RunLedgerMove(programFolder, env, cl);
        }
    }
    if (cl.action != CommandLine::Action::Run) {
        std::fputs(cl.text.toUtf8().constData(), cl.action == CommandLine::Action::Print ? stdout : stderr);
        return cl.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingbu"));
    // A second start with the same deployment shows the running program.
    SingleInstance instance(DeploymentFiles(programFolder, env, cl.configFile));
    const SingleInstance::Role role = instance.claim();
    if (role == SingleInstance::Role::Forwarded)
        return 0;
    if (role == SingleInstance::Role::Alone)
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("无法确认是否已有程序在运行（%1），照常启动。")
                         .arg(instance.problem())
                         .toUtf8()
                         .constData());
    QApplication::setFont(WindowFont());
    // Selections, links and texts stay readable in any desktop style.
    KeepPaletteReadable();
    // The grid's face is measured and chosen before the first window shows.
    GridFont();
    InstallQtTranslations();
    // The program ends through its exit question or the tray menu, not when
    // the last window is hidden into the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    RunStartup(programFolder, env, cl.configFile);
    instance.setHandler(&ShowRunningProgram);
    const int rc = QApplication::exec();
    DiscardAllForms();
    return rc;
}
