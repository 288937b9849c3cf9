// A fetch job: one URL of a scan checked or crawled on a thread of its own. The controller
// creates it (suspended, defaults set), fills the parameters, calls Resume, polls IsFinished on
// the user-interface thread while it processes messages, reads the results and calls FreeJob.
// The job makes its worker (TCrawlerDM) on its own thread for the length of the fetch.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "crawl/scanlist.h"
#include "crawl/urltable.h"
#include "platform/httpclient.h"
#include "platform/stringlist.h"
#include "platform/thread.h"

namespace prowl {

class TCrawlerDM;

// Result of a fetch from its status line: "OK" for 200 (description: the title), else the
// code and the text after it ("HTTP/1.1 404 Not Found" gives "404", "Not Found"; the failure
// text "[89] Error Invalid Host" gives "Error", "Invalid Host"); "Unknown" when the line has
// no text after a blank. description holds the title on entry.
void DeriveFetchStatus(const std::string& statusLine, std::string& status, std::string& description);
// The value of the first header line "name=value" whose name matches (ASCII case-insensitive):
// the text after the first "=", "Unknown" when empty; "N/A" when no line has that name.
std::string FetchHeaderValue(const plat::TStringList& headers, const std::string& name);

// The failure text of a URL with nothing after its "://" (no request is made).
inline constexpr const char* kInvalidHostText = "[89] Error Invalid Host";

class TCrawlerThread : public plat::TThread {
public:
    TCrawlerThread();   // suspended, FreeOnTerminate false, defaults below
    ~TCrawlerThread() override;

    // Parameters: set before Resume.
    std::string Url;
    std::string LinkKind;            // carried back unchanged
    bool CrawlMode = false;          // GET and full link extraction; else check only
    bool UseHead = false;            // a check sends HEAD (ignored in crawl mode)
    int Timeout = 60;                // seconds, every request
    std::string UserAgent;
    std::string SiteRoot;            // "scheme://host[:port]" of the start URL
    std::string StartDir;            // SiteRoot + start folder, ending with "/"
    int LevelCount = 0;
    int Level = 0;
    bool StayOnSite = false;
    bool StayInStartDir = false;
    bool TreatAsDir = false;
    bool BlankMarkedSections = true; // "<![" and "]>" become blanks before parsing
    bool SkipQueryUrls = false;
    std::string WebUser, WebPassword;
    std::string ProxyServer;         // "host:port"; empty: direct
    std::string ProxyUser, ProxyPassword;
    TScanList ExcludedPrefixes;      // shared with the scan's other jobs, never copied
    TScanList ExcludedExts;
    TScanList WebPageExts;
    std::string JsLinksFile;
    bool ReportAllUrls = false;
    bool ReturnedScopeStartDir = false;
    bool CrawlExcDyn = false;
    bool ValBookmarks = false;
    int SecurityFlags = 0;
    plat::TCookieStorePtr CookieStore;   // the scan's cookies, shared by all its clients
    std::string CAFile;                  // trust anchors in place of the system's (empty: system)

    // Results: read once IsFinished is true.
    std::string Status;              // "OK", a code, "Unknown", "Error"; empty when stopped
    std::string Description;
    std::string ContentType = "N/A", LastModified = "N/A", ContentLength = "N/A";
    bool Redirected = false;
    std::string RedirectTarget;
    plat::TStringList Anchors, BookmarkLinks, CrawlLinks, CheckLinks;
    // The URL-table key of each of CrawlLinks, CheckLinks and BookmarkLinks, made on the job's
    // own thread so the user-interface thread only probes its table.
    std::vector<TUrlTable::LinkKey> CrawlKeys, CheckKeys, BookmarkKeys;
    std::string StatusLine;          // of the response, or the failure text
    bool Truncated = false;          // the body was cut at kMaxPageBytes (links found so far kept)
    plat::TStringList Headers;

    // The termination handler: runs on the user-interface thread (inside ProcessMessages)
    // after the thread body has ended, and sets the finished flag.
    void JobTerminated();
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    // From the user-interface thread, at any time: makes a running request return at once;
    // the job then reports an empty Status and empty lists.
    void StopJob();
    // Waits until the thread has ended, then frees the job. The pointer is gone afterwards.
    void FreeJob();

protected:
    void Execute() override;

private:
    void DoJob();

    std::atomic<bool> finished_{false};
    std::atomic<bool> stop_{false};   // also the worker's stop flag
    std::mutex dmMutex_;              // guards dm_ between StopJob and the job's thread
    TCrawlerDM* dm_ = nullptr;
};

}  // namespace prowl
