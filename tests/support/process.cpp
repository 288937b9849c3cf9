/*
 * Runs a program in a forked child with its output redirected, while the parent polls for its end
 * against a deadline.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

int RunProgram(const std::vector<std::string>& argv, const std::string& logFile, int timeoutMs) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // These pointers refer into argv's own strings, which outlive the call; execv needs the null
    // entry that follows.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* out = logFile.empty() ? "/dev/null" : logFile.c_str();
    // Appending keeps what earlier runs wrote to the same log. The child's copies on 1 and 2
    // survive the exec, while this descriptor closes.
    int fd = ::open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fd);
        return -1;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // WNOHANG keeps the wait from blocking, so the deadline is checked about every 5 ms.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
