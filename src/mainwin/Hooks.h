#pragma once

class Kuang;

// The main window's links to windows and desktop parts built elsewhere. Each
// is one function so that its owner can fill it in without touching the main
// window. They live together in Menus.cpp.

// Shows the registration window on its add-ledger page, modally. On success
// that window hands the ledger to the main window (MainPort::ledgerAdded) and
// leaves "OK" in DialogReply.
void OpenRegistration();

// Puts the tray icon up (the window's load step); registering it again while
// it is present changes nothing.
void TrayInstall(Kuang &w);

// The pop-up menus of the buttons CmdHelp, CmdMenu and CmdRpt.
void ShowHelpMenu(Kuang &w);
void ShowSystemMenu(Kuang &w);
void ShowReportMenu(Kuang &w);

// Every request to close the main window; true lets it close.
bool ConfirmExit(Kuang &w);

// The window was minimised, restored or resized.
void WindowStateChanged(Kuang &w);

// Back from the tray: the window in its normal state, shown.
void RestoreFromTray(Kuang &w);
