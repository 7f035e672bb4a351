#pragma once

#include <functional>

#include "core/AppState.h"

// Round trips to the server while `work` runs: the statements the gateway
// awaited, begin and commit included. Every test that holds an action to its
// budget counts here, so that a count taken on the wire can replace this one.
inline qint64 RoundTrips(const std::function<void()> &work)
{
    const qint64 before = App().DbStatementsSent;
    work();
    return App().DbStatementsSent - before;
}
