// Small socket helpers of the test servers and the tests that talk to them directly.
#pragma once

namespace testsupport {

// A blocking TCP connection to 127.0.0.1:port; -1 when nothing accepts it.
int ConnectLoopback(int port);

}  // namespace testsupport
