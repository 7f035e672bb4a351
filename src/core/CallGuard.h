#pragma once

// A gateway call is never interrupted. While one runs (a streaming read lets
// the event loop paint between its rows):
//   - the idle close waits, so the connection in use stays open;
//   - the user's input to every window (clicks, keys, shortcuts, close
//     requests, the tray icon and its menu) is held back and dropped: nothing
//     the user does can start a second call on the same connection; only
//     the wait window shown while the server is awaited takes input, and
//     ending the wait there ends this call (see ServerWait.h);
//   - a call started from inside the running one anyway is refused without
//     touching the connection (see CallRunning).
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
};

// Whether a gateway call is running now.
bool CallRunning();
