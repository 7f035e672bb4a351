#include "core/ServerWait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "core/AppState.h"

namespace {

// Between two slices the desktop paints; short enough that a window being
// moved or uncovered follows, long enough not to spin.
constexpr int kSliceMs = 20;

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// 1 ready, 0 nothing within ms, -1 failed (handed to the caller as ready).
int PollOnce(int fd, short events, qint64 ms)
{
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, int(qMin<qint64>(ms, 1000 * 1000)));
    if (r > 0)
        return 1;
    if (r < 0 && errno != EINTR)
        return -1;
    return 0;
}

// The desktop is told when the wait ends, however it ends.
class WaitShown {
public:
    WaitShown() = default;
    ~WaitShown()
    {
        if (!called_)
            return;
        try {
            if (App().Hooks.waitOver)
                App().Hooks.waitOver();
        } catch (...) {
        }
    }
    WaitShown(const WaitShown &) = delete;
    WaitShown &operator=(const WaitShown &) = delete;

    // The hook's answer: whether the user ended the wait.
    bool tick(qint64 waitedMs)
    {
        called_ = true;
        try {
            return App().Hooks.waiting(waitedMs);
        } catch (...) {
            return false;
        }
    }

private:
    bool called_ = false;
};

}  // namespace

WaitEnd WaitForServer(int fd, short events, qint64 deadlineMs)
{
    AppState &a = App();
    if (CallCancelled())
        return WaitEnd::Cancelled;
    // Events run only inside a gateway call, whose scope holds the user's
    // input back.
    if (!a.Hooks.waiting || a.DbCallDepth == 0) {
        for (;;) {
            const qint64 left = deadlineMs - SteadyMs();
            if (left <= 0)
                return WaitEnd::Deadline;
            if (PollOnce(fd, events, left) != 0)
                return WaitEnd::Ready;
        }
    }
    const qint64 started = SteadyMs();
    WaitShown shown;
    const auto tick = [&](qint64 now) {
        a.DbWaitTickMs = now;
        if (!shown.tick(now - started))
            return false;
        a.DbCallCancelled = true;
        return true;
    };
    // An answer that trickles in (a slow link) never leaves a slice empty:
    // the desktop still gets its turn once a slice has passed since its last.
    if (started - a.DbWaitTickMs >= kSliceMs && tick(started))
        return WaitEnd::Cancelled;
    for (;;) {
        const qint64 left = deadlineMs - SteadyMs();
        if (left <= 0)
            return WaitEnd::Deadline;
        if (PollOnce(fd, events, qMin<qint64>(left, kSliceMs)) != 0)
            return WaitEnd::Ready;
        if (tick(SteadyMs()))
            return WaitEnd::Cancelled;
    }
}

bool CallCancelled()
{
    const AppState &a = App();
    return a.DbCallDepth > 0 && a.DbCallCancelled;
}
