#pragma once

#include <QString>

#include "core/ConnectionCheck.h"

// What a connection check found, as --check-connection prints it and the
// server settings window shows it: one line each for the outcome, the reason
// and the driver's words (on failure), the server's version, the encryption
// and the round trip. Plain text; the driver's words are kept as they came.
QString DescribeConnection(const ConnectionReport &report);
