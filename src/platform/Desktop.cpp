/*
 * Wraps the clipboard, the tray check and the program icon behind plain functions. The tray answer
 * can be overridden through a value kept in the application state, and the icon is assembled from
 * compiled-in PNG resources.
 */
#include "platform/Desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include "core/AppState.h"

// The icons live in a static library's resources: register them before first
// use (outside any namespace, as the resource's own function is).
static void InitIconResource()
{
    // A static local runs its initialiser once, so repeated calls cost nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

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
    // Negative asks the desktop; 1 means available, and 0 or any other positive value means
    // unavailable.
    if (App().Platform.forcedTray >= 0)
        return App().Platform.forcedTray == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ForceTrayAvailable(int available)
{
    App().Platform.forcedTray = available;
}

QIcon ProgramIcon()
{
    // The ":/" paths below resolve only once the resource is registered.
    InitIconResource();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qingbu/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

void UseProgramIcon()
{
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("qingbu"));
}
}  // namespace Desktop
