// The maker's configuration folder shared by both programs: $XDG_CONFIG_HOME/QNBK/
// (default ~/.config/QNBK/). The registry file and the credential key file live there.
#pragma once
#include <string>

namespace plat {

// With a trailing "/"; the folder is not created here.
std::string QnbkConfigFolder();
// $envName when it is an absolute path, else the home folder ($HOME when absolute, else the
// account's home folder) + homeRelative (e.g. "/.local/share"); with a trailing "/".
std::string XdgBaseFolder(const char* envName, const char* homeRelative);
// Creates the folder (and its parents) with mode 0700 when missing; throws std::runtime_error.
void EnsureQnbkConfigFolder();

}  // namespace plat
