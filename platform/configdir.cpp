#include "platform/configdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace plat {

std::string XdgBaseFolder(const char* envName, const char* homeRelative) {
    const char* xdg = std::getenv(envName);
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + homeRelative;
    }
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
