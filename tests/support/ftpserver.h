// A pyftpdlib FTP server on 127.0.0.1 on a free port, serving a given root folder to one
// account, run as a child process (Debian's module runs under /usr/bin/python3). It is
// killed when the object goes out of scope. A folder named "endless" lists without end, and
// a file named "endless.bin" downloads without end (both must exist under the root).
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/tempdir.h"

namespace testsupport {

struct TestFtpOptions {
    bool refuseEpsv = false;           // EPSV answered 502, so clients fall back to PASV
    std::string masqueradeAddress;     // the address that PASV replies announce ("" = the real one)
    int throttleBytesPerSec = 0;       // data connections send at most this fast (0 = no limit)
};

class TestFtpServer {
public:
    // Starts the server and waits (bounded) until it accepts connections; throws
    // std::runtime_error with the server's output when it does not come up.
    TestFtpServer(const std::string& root, const std::string& user, const std::string& password,
                  const TestFtpOptions& options = {});
    ~TestFtpServer();
    TestFtpServer(const TestFtpServer&) = delete;
    TestFtpServer& operator=(const TestFtpServer&) = delete;

    int Port() const { return port_; }
    std::string Host() const { return "127.0.0.1"; }
    // "ftp://127.0.0.1:port"
    std::string Origin() const;
    // Ends the server process (bounded wait, then SIGKILL).
    void Stop();
    // The server's output so far (its log), for failure messages.
    std::string Log() const;
    // The command lines the server received, in order ("USER tester", "PASS" without its
    // argument, "EPSV", "LIST", "QUIT" ...).
    std::vector<std::string> Commands() const;

private:
    TempDir work_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
