/*
 * Prepares the work folders and the start addresses from disk, where a file error leaves a folder
 * uncreated or the list empty.
 */
#include "app/startup.h"

#include "platform/apppaths.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

#include <algorithm>
#include <filesystem>

namespace prowl {

const std::vector<std::string>& WorkFolderNames() {
    static const std::vector<std::string> names = {"Lists", "Results", "Reports", "Templates",
                                                   "Projects"};
    return names;
}

void CreateWorkFolders(const std::string& appFolder) {
    for (const auto& name : WorkFolderNames()) {
        // Joined without a separator, so appFolder must end in one: "/opt/app/" gives
        // "/opt/app/Lists".
        std::string dir = appFolder + name;
        if (plat::DirectoryExists(dir)) continue;
        std::error_code ec;
        std::filesystem::create_directory(dir, ec);
    }
}

std::vector<std::string> LoadStartUrls(const std::string& appFolder) {
    std::string file = plat::AppPath(appFolder, "Lists\\starturls.txt");
    if (!plat::FileExists(file)) return {};
    std::vector<std::string> urls;
    try {
        plat::TStringList list;
        list.LoadFromFile(file);
        urls = list.ToVector();
    } catch (...) {
        return {};
    }
    // A stable sort keeps lines that differ only in case, such as "A.com" and "a.com", in their
    // file order.
    std::stable_sort(urls.begin(), urls.end(), [](const std::string& a, const std::string& b) {
        return plat::CompareText(a, b) < 0;
    });
    return urls;
}

}  // namespace prowl
