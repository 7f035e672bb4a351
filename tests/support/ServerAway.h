#pragma once

#include <functional>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "support/FaultProxy.h"

// A relay in front of the test PostgreSQL that the program is routed through.
struct RoutedProxy {
    FaultProxy proxy;
    RoutedProxy() : proxy(SplitHostPort(App().ServerAddress).host, SplitHostPort(App().ServerAddress).port)
    {
        RouteThrough(proxy);
    }
};

// Once the armed cut is done, new connections are refused: the server is
// away from the moment the answer was lost, so a check right after it fails.
// The refusal starts on the program's own thread, at the start of its next
// statement (the gateway turns the busy pointer on for each one).
class RefuseAfterCut {
public:
    explicit RefuseAfterCut(FaultProxy &proxy) : previous_(App().Hooks.setBusy)
    {
        const int before = proxy.cutsDone();
        App().Hooks.setBusy = [&proxy, before, previous = previous_](bool on) {
            if (on && proxy.cutsDone() > before)
                proxy.refuse(true);
            if (previous)
                previous(on);
        };
    }
    ~RefuseAfterCut() { App().Hooks.setBusy = previous_; }
    RefuseAfterCut(const RefuseAfterCut &) = delete;
    RefuseAfterCut &operator=(const RefuseAfterCut &) = delete;

private:
    std::function<void(bool)> previous_;
};

// A short statement deadline for one test, so that a stall ends quickly.
class ShortDeadline {
public:
    explicit ShortDeadline(int ms) : previous_(App().Db.statementTimeoutMs)
    {
        App().Db.statementTimeoutMs = ms;
    }
    ~ShortDeadline() { App().Db.statementTimeoutMs = previous_; }
    ShortDeadline(const ShortDeadline &) = delete;
    ShortDeadline &operator=(const ShortDeadline &) = delete;

private:
    int previous_;
};
