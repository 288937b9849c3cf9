// The program folder (appFolder) and the mapping of the programs' relative Windows-style
// paths ("Lists\x", "~tmp\crwltmp\") to real paths below it.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// appFolder with a trailing "/": the executable's folder when writable, else
// $XDG_DATA_HOME/<programName>/ (default ~/.local/share/<programName>/), created when missing.
std::string DefaultAppFolder(const std::string& programName);
// The same choice for a given executable folder (DefaultAppFolder uses /proc/self/exe).
std::string AppFolderFor(const std::string& exeFolder, const std::string& programName);
// $XDG_DATA_HOME/<programName>/ (default ~/.local/share/<programName>/), created when missing.
std::string DataHomeAppFolder(const std::string& programName);

// Maps a relative Windows path of the program ("Lists\\x", "lists\\x", "~tmp\\crwltmp\\",
// "syss\\x", "Results\\", ...) to a real path under appFolder: "\\" becomes "/", the first
// segment "lists" in any case becomes "Lists" (the one folder); a trailing "\\" stays a
// trailing "/". Leading separators are dropped, so the result always lies below appFolder.
std::string AppPath(const std::string& appFolder, std::string_view relWindowsPath);

}  // namespace plat
