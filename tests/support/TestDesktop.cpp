#include <QApplication>
#include <QDir>
#include <QSettings>

#include "core/AppState.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace TestEnv {

void InitDesktop()
{
    SetSettingsFolder(TempFolder() + QStringLiteral("/settings"));
    SetSecretFolder(TempFolder() + QStringLiteral("/secret"));
    SetKeychainEnabled(false);
    Ui::InstallCoreHooks();
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(WindowFont());
}

void ResetDesktop()
{
    DiscardAllForms();
    // The report windows remember their filters per ledger; every test opens
    // them with their defaults unless it wrote the filters itself.
    QSettings settings(QDir(SettingsFolder()).filePath(QStringLiteral("晴簿云记账.ini")),
                       QSettings::IniFormat);
    for (const QString &group : settings.childGroups())
        for (const QString &window :
             {QStringLiteral("MxLst#"), QStringLiteral("HzLst#"), QStringLiteral("KcLst#")})
            if (group.startsWith(window))
                settings.remove(group);
    settings.sync();
    Desktop::ForceTrayAvailable(-1);
    Ui::SetBusy(false);
}

}  // namespace TestEnv
