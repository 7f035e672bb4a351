#pragma once

#include <QtGlobal>

// A wait for the server's answer on a socket. Without the desktop's hook, or
// outside a gateway call, it is one poll until the deadline. Inside a call
// the socket is polled in short slices and the hook gets a turn between
// them, and also at the start of a wait once a slice has passed since its
// last turn (an answer that trickles in leaves no slice empty): the windows
// keep painting, and after a while the user is shown the wait and may end it
// (user input other than the wait window's is still held back by the call's
// scope). A call answered within a slice runs no events.
enum class WaitEnd {
    Ready,      // the socket is ready (or failed: the caller finds out how)
    Deadline,   // the deadline passed first
    Cancelled,  // the user ended the wait
};

// Waits for events (poll flags) on fd until deadlineMs (steady clock, ms).
// Once the user ended a wait, every later wait of the same gateway call ends
// at once as Cancelled.
WaitEnd WaitForServer(int fd, short events, qint64 deadlineMs);

// Whether the user ended a wait of the gateway call running now; nothing
// more is to be sent in it.
bool CallCancelled();
