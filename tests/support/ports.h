// Ports on 127.0.0.1 for tests.
#pragma once

namespace testsupport {

// A port on 127.0.0.1 that nothing listens on (bound to port 0, then released).
int ClosedPort();

}  // namespace testsupport
