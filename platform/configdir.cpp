#include "platform/configdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace plat {

std::string QnbkConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    if (base.back() != '/') base += '/';
    return base + "QNBK/";
}

void EnsureQnbkConfigFolder() {
    std::filesystem::path p = QnbkConfigFolder();
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) throw std::runtime_error("Cannot create folder \"" + p.string() + "\". " + ec.message());
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
}

}  // namespace plat
