/*
 * Runs a pyftpdlib server as a child process for the lifetime of the object. The constructor
 * writes the script to a work directory, forks, reads the chosen port from the child's standard
 * output and then probes it until a connection succeeds. If that fails, it throws with the child's
 * log in the message. Stop ends and reaps the child, and the destructor calls it.
 */
#include "tests/support/ftpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/sockets.h"

#ifndef PROWL_TEST_PYTHON
#define PROWL_TEST_PYTHON "/usr/bin/python3"
#endif

namespace testsupport {

namespace {

// Binds port 0 itself and prints the port it got, so no other process can take it meanwhile.
const char* kScript = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
root, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
class Handler(FTPHandler):
    pass
Handler.authorizer = auth
Handler.masquerade_address = None
Handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
server.max_cons = 64
sys.stdout.write("%d\n" % server.socket.getsockname()[1])
sys.stdout.flush()
server.serve_forever(timeout=0.2)
)PY";

// One budget shared by reading the port line and probing the port.
constexpr int kStartMs = 20000;

bool CanConnect(int port) {
    int s = ConnectLoopback(port);
    if (s < 0) return false;
    ::close(s);
    return true;
}

}  // namespace

TestFtpServer::TestFtpServer(const std::string& root, const std::string& user,
                             const std::string& password) {
    std::string script = work_.write("ftpserver.py", kScript);
    std::string log = work_.file("ftpserver.log");
    std::vector<std::string> argv{PROWL_TEST_PYTHON, script, root, user, password};
    std::vector<char*> args;
    // args points into the strings of argv, so argv must stay alive and unchanged until the exec.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 makes on
    // descriptor 1 does not inherit the flag and survives.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("ftp server: pipe failed");
    int logfd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        if (logfd >= 0) ::close(logfd);
        throw std::runtime_error("ftp server: fork failed");
    }
    // The child makes only plain system calls before the exec. Another thread may have held the
    // allocator's lock at the fork, which is why the arguments were built beforehand.
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        ::dup2(pipefd[1], 1);
        if (logfd >= 0) ::dup2(logfd, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    if (logfd >= 0) ::close(logfd);

    // Read the port line, bounded.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    // The parent has closed its write end, so a child that dies early produces end of file here
    // instead of using up the whole wait.
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{pipefd[0], POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        char buf[64];
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(pipefd[0]);
    // An empty or non-numeric line gives 0, which is treated below as a failed start.
    port_ = std::atoi(line.c_str());
    while (port_ > 0 && !CanConnect(port_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (port_ <= 0 || !CanConnect(port_)) {
        std::string out = Log();
        // The destructor does not run when a constructor throws, so the child has to be stopped
        // here.
        Stop();
        throw std::runtime_error("ftp server did not start: " + out);
    }
}

TestFtpServer::~TestFtpServer() { Stop(); }

std::string TestFtpServer::Origin() const { return "ftp://127.0.0.1:" + std::to_string(port_); }

std::string TestFtpServer::Log() const { return work_.read("ftpserver.log"); }

void TestFtpServer::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG, 0 means the child is still running. After five seconds SIGKILL replaces the
    // polite request, and the blocking waitpid collects the child.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the pid may be given to another process; -1 makes a second Stop do nothing.
    pid_ = -1;
}

}  // namespace testsupport
