// Starts a program by argument vector (never through a shell) and does not wait for it: the
// program runs detached from this process (its own session, no zombie left behind).
#pragma once
#include <string>
#include <vector>

namespace plat {

// Starts argv[0] with the arguments argv[1..]. False, with the cause in error, when the
// program could not be started (missing, not executable, no process left).
bool StartDetached(const std::vector<std::string>& argv, std::string& error);

}  // namespace plat
