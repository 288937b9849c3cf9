// The main window's simple commands whose outcome a test can check without a window:
// the log viewer, the help page and the maker's product page.
#pragma once
#include <functional>
#include <string>

namespace prowl {

// The maker's product page opened from the Help menu. It has no real address yet: the entry
// that opens it stays hidden until it has one (IsRealWebAddress).
inline constexpr const char* kProductsPageUrl = "https://www.quenbrook.example/products/";
inline constexpr const char* kCoreVersionText = "Core: 9.0.0.24";
inline constexpr const char* kApplicationTitle = "Quenbrook Vantrel Utility";

// Help contexts of the Help menu.
enum HelpContext { hcContents = 1, hcLinkScanInformation = 2, hcLinkScanResults = 3 };

// The help page beside the program: its folder + "prowlscan-help.html".
std::string HelpFileFor(const std::string& programPath);
// "file://" URL of a local file, its path percent-encoded where a URL needs it.
std::string FileUrl(const std::string& path);
// True for an http or https URL whose host could be a real site: not a name reserved for
// examples, tests or invalid addresses ("example.com", "*.example", "*.test", "*.invalid"...).
bool IsRealWebAddress(const std::string& url);
// "file://" URL of the help page opened at the anchor of a context ("#ctx-2").
std::string HelpUrl(const std::string& helpFile, int context);

// Outcome of "View &Log...": which file, and the box to show (none when the file opened).
struct LogViewResult {
    enum Kind { Opened, OpenFailed, Missing } kind = Missing;
    std::string path;
    std::string message;   // the text of the information or error box; empty when Opened
};

// The log is currentLogFile, or appFolder + "scan.log" when that is empty. An existing file is
// handed to open (the desktop's default program); open answers false when it could not start.
LogViewResult ShowHideLog(const std::string& currentLogFile, const std::string& appFolder,
                          const std::function<bool(const std::string&)>& open);

}  // namespace prowl
