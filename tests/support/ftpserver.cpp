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
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
root, user, password, commands = sys.argv[1:5]
opts = dict(a.split("=", 1) for a in sys.argv[5:])
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
log = open(commands, "a", buffering=1)
class Endless(object):
    def __init__(self, chunk):
        self.chunk = chunk
    def more(self):
        return self.chunk
class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        log.write((cmd if cmd == "PASS" else line) + "\n")
        return FTPHandler.pre_process_command(self, line, cmd, arg)
    def ftp_EPSV(self, line):
        if opts.get("refuse_epsv"):
            self.respond("502 EPSV not allowed here.")
            return
        return FTPHandler.ftp_EPSV(self, line)
    def ftp_LIST(self, path):
        if os.path.basename(path.rstrip("/")) == "endless":
            line = b"-rw-r--r--   1 owner group        10 Jan 01  2020 entry\r\n"
            self.push_dtp_data(Endless(line * 1000), isproducer=True, cmd="LIST")
            return path
        return FTPHandler.ftp_LIST(self, path)
    def ftp_RETR(self, file):
        if os.path.basename(file) == "endless.bin":
            self.push_dtp_data(Endless(b"x" * 65536), isproducer=True, cmd="RETR")
            return file
        return FTPHandler.ftp_RETR(self, file)
Handler.authorizer = auth
Handler.masquerade_address = opts.get("masquerade") or None
Handler.auth_failed_timeout = 0.1
if int(opts.get("throttle", "0")):
    class Throttled(ThrottledDTPHandler):
        write_limit = int(opts["throttle"])
    Handler.dtp_handler = Throttled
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
                             const std::string& password, const TestFtpOptions& options) {
    std::string script = work_.write("ftpserver.py", kScript);
    std::string log = work_.file("ftpserver.log");
    std::vector<std::string> argv{PROWL_TEST_PYTHON, script, root, user, password, work_.write("commands.log", "")};
    if (options.refuseEpsv) argv.push_back("refuse_epsv=1");
    if (!options.masqueradeAddress.empty()) argv.push_back("masquerade=" + options.masqueradeAddress);
    if (options.throttleBytesPerSec > 0) argv.push_back("throttle=" + std::to_string(options.throttleBytesPerSec));
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("ftp server: pipe failed");
    int logfd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        if (logfd >= 0) ::close(logfd);
        throw std::runtime_error("ftp server: fork failed");
    }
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
    port_ = std::atoi(line.c_str());
    while (port_ > 0 && !CanConnect(port_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (port_ <= 0 || !CanConnect(port_)) {
        std::string out = Log();
        Stop();
        throw std::runtime_error("ftp server did not start: " + out);
    }
}

TestFtpServer::~TestFtpServer() { Stop(); }

std::string TestFtpServer::Origin() const { return "ftp://127.0.0.1:" + std::to_string(port_); }

std::string TestFtpServer::Log() const { return work_.read("ftpserver.log"); }

std::vector<std::string> TestFtpServer::Commands() const {
    std::string text = work_.read("commands.log");
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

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
