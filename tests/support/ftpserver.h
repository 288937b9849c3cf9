// A pyftpdlib FTP server on 127.0.0.1 on a free port, serving a given root folder to one
// account, run as a child process (Debian's module runs under /usr/bin/python3). It is
// killed when the object goes out of scope.
#pragma once
#include <string>
#include <sys/types.h>

#include "tests/support/tempdir.h"

namespace testsupport {

class TestFtpServer {
public:
    // Starts the server and waits (bounded) until it accepts connections; throws
    // std::runtime_error with the server's output when it does not come up.
    TestFtpServer(const std::string& root, const std::string& user, const std::string& password);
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

private:
    TempDir work_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
