// The calls through which a scan writes its results. The main window's result list
// implements them; the crawl engine knows only this interface, so scans also run headless.
#pragma once
#include <string>

namespace prowl {

class TCrawlerMain;

// Codes of ShowScanStatus.
enum ScanStatusCode : int {
    ssReset = 0,          // counters and texts back to zero, log memo emptied
    ssPageDone = 2,       // one more page done; the number is shown as the done count
    ssOneMoreError = 6,   // one more error
    ssSetErrors = 7,      // the number is shown as the error count
    ssLevelCrawl = 10,    // "Level : <n>C"
    ssLevelCheck = 11,    // "Level : <n>V"
    ssNoLevel = 12,       // "Level : N/A"
};

class IResultSink {
public:
    virtual ~IResultSink() = default;

    // A found link: a new row, or one more referring page for a listed URL.
    virtual void AddFoundLink(TCrawlerMain* controller, const std::string& url,
                              const std::string& linkKind, const std::string& referrer,
                              const std::string& host, const std::string& extension,
                              const std::string& fileName) = 0;
    // A found link whose URL may be listed already: records the referring page as AddFoundLink
    // does and returns true; false, with nothing done, when the URL has no row (the caller then
    // works out the new row's fields and calls AddFoundLink).
    virtual bool AddFoundReferrer(const std::string& /*url*/, const std::string& /*referrer*/) { return false; }
    // The result of a check for the URL's row; with onlyReferrer set, only records the referrer.
    virtual void UpdateLinkResult(const std::string& url, const std::string& referrer,
                                  const std::string& description, const std::string& status,
                                  const std::string& contentType, const std::string& size,
                                  const std::string& lastModified, bool onlyReferrer,
                                  const std::string& anchors) = 0;
    // Whether the checked page holds an anchor of that name.
    virtual bool PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) = 0;
    virtual void ShowScanStatus(int code, int number) = 0;
};

}  // namespace prowl
