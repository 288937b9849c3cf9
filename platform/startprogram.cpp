#include "platform/startprogram.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

bool StartDetached(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty() || argv[0].empty()) {
        error = "No program to start";
        return false;
    }
    std::vector<std::string> copy(argv);
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);

    // The grandchild reports a failed exec through the pipe; a successful exec closes it.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(fds[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) ::dup2(devnull, 0);
            // The program gets none of this process's files or sockets.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execv(args[0], args.data());
            int e = errno;
            ssize_t ignored = ::write(fds[1], &e, sizeof e);
            (void)ignored;
            ::_exit(127);
        }
        int e = grandchild < 0 ? errno : 0;
        if (e) {
            ssize_t ignored = ::write(fds[1], &e, sizeof e);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        error = std::string(argv[0]) + ": " + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace plat
