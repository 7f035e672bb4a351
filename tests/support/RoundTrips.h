#pragma once

#include <functional>

#include "core/AppState.h"

// Round trips to the server since this was made: the statements the gateway
// awaited, begin and commit included. Every test that holds an action to its
// budget counts here, so that a count taken on the wire can replace this one.
class RoundTripCount {
public:
    RoundTripCount() : start_(Sent()) {}
    qint64 sinceStart() const { return Sent() - start_; }

private:
    static qint64 Sent() { return App().DbStatementsSent; }
    qint64 start_;
};

// Round trips while `work` runs.
inline qint64 RoundTrips(const std::function<void()> &work)
{
    const RoundTripCount count;
    work();
    return count.sinceStart();
}
