#include "platform/configdir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace plat {

namespace {

// $HOME, else the home folder of the user's account entry. Only as a last resort "/tmp".
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/tmp";
}

}  // namespace

std::string XdgBaseFolder(const char* envName, const char* homeRelative) {
    // A relative value is not a base folder (it would move with the working folder).
    const char* xdg = std::getenv(envName);
    std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + homeRelative;
    if (base.back() != '/') base += '/';
    return base;
}

std::string QnbkConfigFolder() { return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + "QNBK/"; }

void EnsureQnbkConfigFolder() {
    std::filesystem::path p = QnbkConfigFolder();
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) throw std::runtime_error("Cannot create folder \"" + p.string() + "\". " + ec.message());
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
}

}  // namespace plat
