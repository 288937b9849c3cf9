// A whole orphan analysis without a window, for the orphans tool (bench/orphans.cpp) and its
// benchmark: the run values come from the command line, the run is the window's own controller.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace prowl {

// Bad arguments of the orphans tool; what() is the message for the user (never the password).
class EOrphanArgsError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct TOrphanOptions {
    bool Ftp = false;
    std::string LocalFolder;             // absolute, with a trailing "/"
    std::string FtpServer, FtpUser, FtpPassword, FtpStartPath;   // path with a trailing "/"
    int FtpPort = 21;
    std::string BaseUrl;                 // with a trailing "/"
    std::string DefaultPage;
    int Jobs = 1;                        // 1 to 1000
    std::optional<bool> Pacing;          // the fixed short pauses; unset: on
    bool Debug = false;                  // -vtqdebug: the page trace in ofa_debug.log
};

// orphans (--local FOLDER | --ftp ftp://user:pass@host:port/path) --base URL
//         [--default-page NAME] [--jobs N] [--pacing on|off] [-vtqdebug]   (args without the program name)
TOrphanOptions ParseOrphanArgs(const std::vector<std::string>& args);
extern const char* const kOrphanUsage;

struct TOrphanSummary {
    bool Succeeded = false;
    std::string Error;                   // why not (empty after a stop)
    plat::TStringList Entries;           // one OrphanFileEntry line per orphan file
    double Seconds = 0;
};

// Runs the analysis with appFolder (trailing "/") as the program folder, logging to its
// "ofa_scan.log". When appFolder holds no list of web page extensions, the built-in one is
// written there first (without it no page would be read).
TOrphanSummary RunHeadlessOrphans(const TOrphanOptions& options, const std::string& appFolder);

}  // namespace prowl
