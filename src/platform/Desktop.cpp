#include "platform/Desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "core/AppState.h"

namespace Desktop {

void SetClipboardText(const QString &text)
{
    if (QClipboard *c = QGuiApplication::clipboard())
        c->setText(text);
}

void SetClipboardImage(const QImage &image)
{
    if (QClipboard *c = QGuiApplication::clipboard())
        c->setImage(image);
}

QString ClipboardText()
{
    if (QClipboard *c = QGuiApplication::clipboard())
        return c->text();
    return {};
}

bool TrayAvailable()
{
    if (App().Platform.forcedTray >= 0)
        return App().Platform.forcedTray == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ForceTrayAvailable(int available)
{
    App().Platform.forcedTray = available;
}
}  // namespace Desktop
