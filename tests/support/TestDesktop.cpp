#include <QApplication>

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
    Desktop::ForceTrayAvailable(-1);
    Ui::SetBusy(false);
}

}  // namespace TestEnv
