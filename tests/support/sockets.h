// Small socket helpers of the test servers and the tests that talk to them directly.
#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace testsupport {

// A blocking TCP connection to 127.0.0.1:port; -1 when nothing accepts it.
int ConnectLoopback(int port);
// A listening socket on 127.0.0.1 on a free port, which goes to `port`; throws
// std::runtime_error naming `who` when that fails.
int ListenLoopback(int& port, const char* who);
// Waits (polling, so `stop` is seen within a tenth of a second) for one connection; -1 when none.
int AcceptWithin(int listener, int waitMs);
// Reads until the blank line that ends an HTTP head. buf gets every byte read; the result is
// the offset of that "\r\n\r\n", or npos when the peer closed, `stop` was set, maxMs passed or
// the head grew beyond 64 KiB.
size_t ReadHttpHead(int fd, std::string& buf, const std::atomic<bool>& stop, int maxMs);
// Sends all bytes (stops at the first error).
void SendAll(int fd, std::string_view data);

}  // namespace testsupport
