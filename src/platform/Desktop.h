#pragma once

#include <QString>

class QImage;
class QWidget;

// Clipboard and tray availability (a switch tests can set).
namespace Desktop {
void SetClipboardText(const QString &text);
QString ClipboardText();
void SetClipboardImage(const QImage &image);
bool TrayAvailable();
// Tests force the answer; -1 restores the desktop's own.
void ForceTrayAvailable(int available);
}  // namespace Desktop
