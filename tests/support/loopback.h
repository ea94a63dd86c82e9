// Loopback helpers for the process tests that answer calls: free ports, a caller's
// connection, a bounded wait.
#pragma once

#include <functional>

namespace kesto::testing {

// A loopback port nobody listens on now (tests run side by side: no fixed port).
int FreePort();
// A connection to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);
// Polls done every 20 ms until it holds (true) or ms have passed (false).
bool WaitFor(const std::function<bool()>& done, int ms);

}  // namespace kesto::testing
