// The calls through which a scan writes its results. The main window's result list
// implements them; the crawl engine knows only this interface, so scans also run headless.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace prowl {

class TCrawlerMain;

// A row as the sink numbered it for the scan's URL table. kUnknownRow: the table holds none for
// that URL. The sink checks every handle it gets: one made before its rows were reordered,
// cleared or added to by other means is looked up again by URL.
using TRowHandle = uint64_t;
inline constexpr TRowHandle kUnknownRow = 0;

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
    // The calls above for a scan that keeps each URL's row handle: row is the handle the sink
    // gave for url before (kUnknownRow if none), refRow the one of the referring page. Each
    // returns the row's handle; FoundReferrerRow returns kUnknownRow, with nothing done, when
    // the URL has no row. A sink without handles answers through the calls above.
    virtual TRowHandle FoundReferrerRow(TRowHandle /*row*/, const std::string& url, const std::string& referrer,
                                        TRowHandle /*refRow*/) {
        return AddFoundReferrer(url, referrer) ? kSinkHasRow : kUnknownRow;
    }
    virtual TRowHandle FoundLinkRow(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                                    const std::string& referrer, TRowHandle /*refRow*/, const std::string& host,
                                    const std::string& extension, const std::string& fileName) {
        AddFoundLink(controller, url, linkKind, referrer, host, extension, fileName);
        return kSinkHasRow;
    }
    virtual TRowHandle UpdateLinkResultRow(TRowHandle /*row*/, const std::string& url, const std::string& referrer,
                                           TRowHandle /*refRow*/, const std::string& description,
                                           const std::string& status, const std::string& contentType,
                                           const std::string& size, const std::string& lastModified,
                                           bool onlyReferrer, const std::string& anchors) {
        UpdateLinkResult(url, referrer, description, status, contentType, size, lastModified, onlyReferrer,
                         anchors);
        return kSinkHasRow;
    }
    // Whether the checked page holds an anchor of that name.
    virtual bool PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) = 0;
    // The same for the page's row handle (kUnknownRow when the scan's table holds none).
    virtual bool PageHasBookmarkRow(TRowHandle /*row*/, const std::string& pageUrl, const std::string& anchorName) {
        return PageHasBookmark(pageUrl, anchorName);
    }
    virtual void ShowScanStatus(int code, int number) = 0;
    // A scan begins whose URL table is empty: every row the scan makes from now on comes with
    // a handle, so a URL the table has no handle for has no row of this scan.
    virtual void BeginScanRows() {}
    // Hints that the row of the handle is wanted soon: step 0 loads the row, step 1 what the
    // row points to. Changes nothing; any handle may be passed.
    virtual void PrefetchRow(TRowHandle /*row*/, int /*step*/) const {}

protected:
    // The answer of a sink without handles: a row exists, look it up by URL next time.
    static constexpr TRowHandle kSinkHasRow = ~TRowHandle{0};
};

}  // namespace prowl
