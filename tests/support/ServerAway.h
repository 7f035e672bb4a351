#pragma once

#include <chrono>
#include <functional>
#include <thread>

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

// Runs `then` once, on the program's own thread, at the start of its first
// statement after the armed cut is done (the gateway turns the busy pointer
// on for each one): what happens between a lost answer and the next call.
class OnceAfterCut {
public:
    OnceAfterCut(FaultProxy &proxy, std::function<void()> then) : previous_(App().Hooks.setBusy)
    {
        const int before = proxy.cutsDone();
        App().Hooks.setBusy = [&proxy, before, then = std::move(then), done = false,
                               previous = previous_](bool on) mutable {
            if (on && !done && proxy.cutsDone() > before) {
                done = true;
                then();
            }
            if (previous)
                previous(on);
        };
    }
    ~OnceAfterCut() { App().Hooks.setBusy = previous_; }
    OnceAfterCut(const OnceAfterCut &) = delete;
    OnceAfterCut &operator=(const OnceAfterCut &) = delete;

private:
    std::function<void(bool)> previous_;
};

// Once the armed cut is done, the server is away: new connections are
// refused and the open ones (a retry's, which a refusal by its key keeps) are
// closed, so a check right after the lost answer fails.
class RefuseAfterCut : public OnceAfterCut {
public:
    explicit RefuseAfterCut(FaultProxy &proxy)
        : OnceAfterCut(proxy, [&proxy] {
              proxy.refuse(true);
              proxy.cutNow();
              for (int i = 0; i < 2000 && proxy.connectionsOpen() > 0; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
          })
    {
    }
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
