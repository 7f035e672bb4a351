#include <QApplication>

#include "core/ProcessGuard.h"
#include "mainwin/Start.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Translations.h"

int main(int argc, char *argv[])
{
    // Before anything else runs or is started: the connection settings leave
    // the environment, and the process leaves core dumps.
    const DeploymentEnv env = TakeDeploymentEnvironment();
    MakeProcessUndumpable();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingbu"));
    QApplication::setFont(WindowFont());
    // The grid's face is measured and chosen before the first window shows.
    GridFont();
    InstallQtTranslations();
    // The program ends through its exit question or the tray menu, not when
    // the last window is hidden into the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    RunStartup(QCoreApplication::applicationDirPath(), env);
    const int rc = QApplication::exec();
    DiscardAllForms();
    return rc;
}
