#include <QApplication>

#include "mainwin/Start.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Translations.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingbu"));
    QApplication::setFont(WindowFont());
    InstallQtTranslations();
    // The program ends through its exit question or the tray menu, not when
    // the last window is hidden into the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    RunStartup(QCoreApplication::applicationDirPath());
    const int rc = QApplication::exec();
    DiscardAllForms();
    return rc;
}
