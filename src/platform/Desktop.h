#pragma once

#include <QString>

class QIcon;
class QImage;
class QWidget;

// Clipboard, tray availability (a switch tests can set) and the program's icon.
namespace Desktop {
void SetClipboardText(const QString &text);
QString ClipboardText();
void SetClipboardImage(const QImage &image);
bool TrayAvailable();
// Tests force the answer; -1 restores the desktop's own.
void ForceTrayAvailable(int available);
// The program's own icon, at the sizes windows, the taskbar and the tray ask
// for (PNGs drawn from data/icons/qingbu.svg).
QIcon ProgramIcon();
// Every window shows the program's icon, and the desktop finds its entry
// (qingbu.desktop) by the program's windows.
void UseProgramIcon();
}  // namespace Desktop
