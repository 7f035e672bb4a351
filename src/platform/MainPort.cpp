/*
 * Finds the main window in the window registry; null when absent or no MainPort.
 */
#include "platform/MainPort.h"

#include <QObject>

#include "core/AppState.h"

MainPort *MainPort::current()
{
    auto it = App().Windows.find(QStringLiteral("Kuang"));
    if (it == App().Windows.end())
        return nullptr;
    return dynamic_cast<MainPort *>(it->second.get());
}
