/*
 * Chooses the folder a program keeps its files in and turns its relative backslash paths into real
 * paths below that folder. The executable's own folder wins when it can be written to; otherwise a
 * per-user data folder is created and used. Both choices end in a slash, so callers can append
 * names directly.
 */
#include "platform/apppaths.h"

#include <filesystem>
#include <unistd.h>

#include "platform/configdir.h"
#include "platform/strings.h"

namespace plat {

namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

bool WritableFolder(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string DataHomeAppFolder(const std::string& programName) {
    std::string folder = WithSlash(XdgBaseFolder("XDG_DATA_HOME", "/.local/share") + programName);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows when the folder is used
    return folder;
}

std::string AppFolderFor(const std::string& exeFolder, const std::string& programName) {
    if (!exeFolder.empty() && WritableFolder(exeFolder)) return WithSlash(exeFolder);
    return DataHomeAppFolder(programName);
}

std::string DefaultAppFolder(const std::string& programName) {
    std::error_code ec;
    // If the link cannot be read, the folder stays empty, and AppFolderFor then goes straight to
    // the data folder.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string folder = ec ? std::string() : exe.parent_path().string();
    return AppFolderFor(folder, programName);
}

std::string AppPath(const std::string& appFolder, std::string_view relWindowsPath) {
    std::string rel(relWindowsPath);
    for (char& c : rel)
        if (c == '\\') c = '/';
    size_t start = rel.find_first_not_of('/');
    rel = start == std::string::npos ? std::string() : rel.substr(start);
    // With no slash, end is npos and the whole text is the first segment. "\lists\x" has become
    // "lists/x" here and ends as "Lists/x", while "listsold/x" is left alone.
    size_t end = rel.find('/');
    if (SameText(std::string_view(rel).substr(0, end), "lists")) rel.replace(0, 5, "Lists");
    return WithSlash(appFolder) + rel;
}

}  // namespace plat
