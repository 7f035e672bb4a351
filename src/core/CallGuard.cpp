#include "core/CallGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>

#include "core/AppState.h"

namespace {
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The wait window takes the user's input: it is how a wait is ended.
bool Passes(QObject *receiver)
{
    try {
        const auto &takes = App().Hooks.takesInput;
        return takes && receiver && takes(receiver);
    } catch (...) {
        return false;
    }
}

// Drops the user's input while a call runs; paints, timers of the call's own
// and window-system events other than input pass.
class InputHold : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
                if (Passes(receiver))
                    return false;
                e->ignore();
                return true;
            case QEvent::Close:
                // Refused, not taken: the window stays.
                if (!e->spontaneous() || Passes(receiver))
                    return false;
                e->ignore();
                return true;
            default:
                return false;
        }
    }
};
}  // namespace

CallScope::CallScope()
{
    AppState &a = App();
    if (a.DbCallDepth++ > 0)
        return;
    a.DbCallCancelled = false;
    // A call answered within a slice never lets the events run.
    a.DbWaitTickMs = SteadyMs();
    if (a.DbIdleTimer)
        a.DbIdleTimer->stop();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!a.DbInputHold)
        a.DbInputHold = new InputHold(app);
    app->installEventFilter(a.DbInputHold);
}

CallScope::~CallScope()
{
    AppState &a = App();
    if (--a.DbCallDepth > 0)
        return;
    // What the user ended was this call; the next one (the check after a
    // lost answer) is asked afresh.
    a.DbCallCancelled = false;
    if (QCoreApplication *app = QCoreApplication::instance(); app && a.DbInputHold)
        app->removeEventFilter(a.DbInputHold);
}

bool CallRunning()
{
    return App().DbCallDepth > 0;
}
