#include "mainwin/Hooks.h"
#include "mainwin/Kuang.h"

// Placeholders until the registration window, the menus and the tray icon
// are built; each keeps the main window usable without them.

void OpenRegistration() {}

void TrayInstall(Kuang &w)
{
    (void)w;
}

void ShowHelpMenu(Kuang &w)
{
    (void)w;
}

void ShowSystemMenu(Kuang &w)
{
    (void)w;
}

void ShowReportMenu(Kuang &w)
{
    (void)w;
}

bool ConfirmExit(Kuang &w)
{
    (void)w;
    return true;
}

void WindowStateChanged(Kuang &w)
{
    (void)w;
}
