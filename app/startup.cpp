/*
 * Prepares the program folder at start-up and reads the list of start URLs. CreateWorkFolders
 * makes the missing folders and then clears what killed runs left in them. File system errors in
 * making folders and removing registry copies are dropped, so they do not stop the start.
 * ScanRegistryCopyName and the cleanup share one prefix, because the cleanup reads the process id
 * back out of the file name.
 */
#include "app/startup.h"

#include "platform/apppaths.h"
#include "platform/files.h"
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
        // The name is appended directly, so appFolder has to end with a separator.
        std::string dir = appFolder + name;
        if (plat::DirectoryExists(dir)) continue;
        std::error_code ec;
        // Creates one level only; appFolder itself must exist.
        std::filesystem::create_directory(dir, ec);
    }
    RemoveKilledRunLeftovers(appFolder);
}

namespace {
const std::string kScanRegistryCopyPrefix = "scan-registry.";
}

std::string ScanRegistryCopyName(long pid) { return kScanRegistryCopyPrefix + std::to_string(pid); }

void RemoveKilledRunLeftovers(const std::string& appFolder) {
    std::vector<std::string> folders = {appFolder, plat::AppPath(appFolder, "~tmp\\"),
                                        plat::AppPath(appFolder, "syss\\")};
    for (const auto& name : WorkFolderNames()) folders.push_back(appFolder + name);
    std::error_code ec;
    // Each project has its own folder below Projects, and those are searched for temp files too.
    for (auto it = std::filesystem::directory_iterator(appFolder + "Projects", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path().string());
    for (const auto& folder : folders) plat::RemoveStaleTempFiles(folder);

    // Registry copies of scan tools that were killed, with their lock files.
    const std::string tmp = plat::AppPath(appFolder, "~tmp\\");
    const std::string& prefix = kScanRegistryCopyPrefix;
    for (auto it = std::filesystem::directory_iterator(tmp, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // For "scan-registry.4711.lock" the rest is "4711.lock" and the digits are "4711", so a
        // copy and its lock file are judged by the same process.
        const std::string digits = rest.substr(0, rest.find('.'));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // A copy whose process still runs is in use and has to stay.
        if (plat::ProcessAlive(static_cast<pid_t>(std::stol(digits)))) continue;
        std::error_code rec;
        std::filesystem::remove(it->path(), rec);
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
    // Lines that differ only in case compare equal and keep the order of the file.
    std::stable_sort(urls.begin(), urls.end(), [](const std::string& a, const std::string& b) {
        return plat::CompareText(a, b) < 0;
    });
    return urls;
}

}  // namespace prowl
