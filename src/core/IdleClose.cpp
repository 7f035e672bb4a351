#include "core/IdleClose.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/AppState.h"
#include "core/CallGuard.h"
#include "core/Gateway.h"

void ArmIdleClose()
{
    AppState &a = App();
    QCoreApplication *app = QCoreApplication::instance();
    if (a.Db.idleCloseMs <= 0 || !app) {
        if (a.DbIdleTimer)
            a.DbIdleTimer->stop();
        return;
    }
    // The timer belongs to the application object, which outlives every
    // window and takes the timer with it at the end.
    if (!a.DbIdleTimer) {
        a.DbIdleTimer = new QTimer(app);
        a.DbIdleTimer->setSingleShot(true);
        QObject::connect(a.DbIdleTimer, &QTimer::timeout, app, [] {
            // A call that started meanwhile keeps its connection; the close
            // waits for the next idle time.
            if (CallRunning()) {
                ArmIdleClose();
                return;
            }
            ResetConnection();
        });
    }
    a.DbIdleTimer->start(a.Db.idleCloseMs);
}
