// Runs helper programs for the tests (openssl, python3) by argument vector, never a shell.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// Runs argv[0] with the arguments, stdout and stderr into logFile (or /dev/null when empty),
// and waits at most timeoutMs. Returns the exit code; -1 when it could not start, ran too
// long (it is then killed) or died from a signal.
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile, int timeoutMs);

}  // namespace testsupport
