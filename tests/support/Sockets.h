#pragma once

#include <QString>

// Blocking TCP helpers shared by the test relays.
namespace Sockets {
// Closes fd when open and sets it to -1.
void Close(int &fd);
// A connection to host:port (any address family), or -1.
int ConnectTo(const QString &host, int port);
// A listening socket on an IPv4 address (e.g. "127.0.0.1"), a port of the
// kernel's choice in port; -1 when the address cannot be had.
int Listen(const QString &address, int &port);
// Writes all of data; false when the peer is gone.
bool WriteAll(int fd, const char *data, qsizetype n);
}  // namespace Sockets
