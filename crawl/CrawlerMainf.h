// The scan controller: one object per link scan, made by the Start command, handed every
// setting, prepared by InitScan and then run (RunScan, the level loop). This part holds the
// settings, the preparation of files, folders, queue database and exclusions, robots.txt,
// the start-page fetch by GET or by posting the login form, the response handlers, the scan
// log and the URL helpers of the link sinks. Everything runs on the user-interface thread.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "crawl/bookmarkrecords.h"
#include "crawl/ickxmlp.h"
#include "crawl/linkextract.h"
#include "crawl/queuedb.h"
#include "crawl/resultsink.h"
#include "platform/httpclient.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

// The text of the scheme error of SetStartUrl and InitScan.
inline constexpr const char* kSchemeErrorText = "Url must start with either http: or https:";
// The command-line switch of debug mode.
inline constexpr const char* kDebugSwitch = "-vtqdebug";

// True when one of args, trimmed, equals "-vtqdebug" exactly (letter case counts).
bool HasDebugSwitch(const std::vector<std::string>& args);

// A set-up failure of the scan (scheme, queue database); what() is the text for the log.
class ECrawlerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCrawlerMain : public TLinkSink {
public:
    // appFolder: the program folder with its trailing "/"; results: where rows go (the main
    // window's result list); args: the program's command-line parameters (debug switch).
    TCrawlerMain(std::string appFolder, IResultSink& results, const std::vector<std::string>& args = {});
    ~TCrawlerMain() override;
    TCrawlerMain(const TCrawlerMain&) = delete;
    TCrawlerMain& operator=(const TCrawlerMain&) = delete;

    const std::string& AppFolder() const { return appFolder_; }

    // Settings (the Start command sets the public fields directly).
    int MaxJobs = 1;
    int LevelCount = 0;
    int Level = 0;
    std::string Scheme;           // "http" or "https"
    std::string SiteRoot;         // scheme://server, + ":port" when not the scheme's default
    std::string RootPrefix;       // SiteRoot + "/"
    std::string StartPath;        // path of the start URL (with its query), "/" when none
    std::string StartPathTail;    // StartPath without its first character
    std::string StartDir;         // site + folder of the start URL
    bool StayOnSite = false;
    bool StayInStartDir = false;
    bool ReportAllUrls = false;
    bool ReturnedScopeStartDir = false;
    bool TreatAsDir = false;
    bool SkipQueryUrls = false;
    bool CrawlExcDyn = false;
    bool ValBookmarks = false;
    bool BlankMarkedSections = false;
    bool Logging = false;
    int SecurityFlags = 0;
    int Timeout = 0;              // seconds, for the jobs
    std::string UserAgentName, UserAgent;
    std::string WebUser, WebPassword;
    std::string ProxyServer, ProxyUser, ProxyPassword;   // "host:port"; empty: no proxy
    plat::TStringList ExcludedPrefixes;
    bool ReadRobots = false;
    bool UseLoginForm = false;
    plat::TStringList FormFields;  // name=value per field
    std::string FormAction, FormEnctype, FormMethod, FormName;
    std::string FormActionUrl;     // FormAction resolved against the start page (InitScan)
    bool WriteBadLinks = true;
    std::string BadLinksFile;      // lines URL + "<|>" + error text
    std::string ScanLogFile;
    std::string JsLinksFile;
    bool Debug = false;
    plat::TStringList ExcludedExts, WebPageExts;
    std::atomic<bool> StopRequested{false};
    // The scan's one cookie store: the login dialog's fetch, these clients and every job share
    // it, so a session begun by the login form reaches the jobs.
    plat::TCookieStorePtr CookieStore;
    // Trust anchors of the HTTPS clients in place of the system's (empty: the system's).
    std::string CAFile;

    void SetLevels(int n) { LevelCount = n; }
    void SetCurrentLevel(int n) { Level = n; }
    void SetStayInDomain(bool v) { StayOnSite = v; }
    void SetStayInStartDir(bool v) { StayInStartDir = v; }
    void SetReportAllUrls(bool v) { ReportAllUrls = v; }
    void SetTreatAsDir(bool v) { TreatAsDir = v; }
    void SetSkipQueryUrls(bool v) { SkipQueryUrls = v; }
    void SetWebUser(const std::string& v) { WebUser = v; }
    void SetWebPassword(const std::string& v) { WebPassword = v; }
    // Time-out and user agent of every HTTP component of the controller.
    void SetClientTimeoutAndAgent(int timeout, const std::string& agent);

    // Derives Scheme, SiteRoot, RootPrefix, StartPath and StartPathTail; throws ECrawlerError
    // "Url must start with either http: or https:" for any other scheme (or the client's
    // error for a URL it cannot parse).
    void SetStartUrl(const std::string& url);
    // Prepares the scan. Throws ECrawlerError for the scheme, EQueueDbError when the queue
    // database cannot be reset.
    void InitScan();
    // Fetch the start page and feed it to the parser; error is empty on success.
    void GetStartPage(const std::string& url, std::string& error);
    void PostLoginForm(const std::string& url, std::string& error);
    void StopScan();
    // The scan itself: the start page, then per level a check pass and a crawl pass with at
    // most MaxJobs jobs, the bookmark pass and the clean-up. Returns when done or stopped;
    // throws ECrawlerError for a bad scheme, a negative pause or a job the check pass could
    // not create (after the clean-up).
    void RunScan();
    // The main window's pause setting in milliseconds, read afresh at every pause of the run
    // (unset: 10).
    std::function<int()> Performance;
    void LogMsg(const std::string& message);
    static void AppendLineToFile(const std::string& path, const std::string& line) noexcept;
    void LoadRobotsExclusions();
    void SplitSiteAndDir(const std::string& url, std::string& site, std::string& folder);
    void UrlFileName(const std::string& url, std::string& name) const;
    void UrlFileExt(const std::string& url, std::string& extension) const;
    // The extension UrlFileExt takes from a name that UrlFileName gave.
    static std::string ExtOfFileName(std::string name);

    // Handlers of the start-page client.
    void ickHTTP1StartTransfer();
    void ickHTTP1Transfer(int64_t bytes, std::string_view text);
    void ickHTTP1EndTransfer();
    void ickHTTP1Status(int statusCode, const std::string& description);
    void grabber2Header(const std::string& field, const std::string& value);

    // The queue database (one connection; see crawl/queuedb.h). ResetQueueDb throws
    // EQueueDbError when the store cannot be reset; the others never throw.
    void ClearValQueue() { QueueDb.ClearValQueue(); }
    int QueueForValidation(const std::string& link) { return QueueDb.QueueForValidation(link); }
    void ClearAllVal() { QueueDb.ClearAllVal(); }
    int LoadValQueue() { return QueueDb.LoadValQueue(ValidationList); }
    int LoadCrawlQueue();
    int QueueForCrawl(const std::string& link) { return QueueDb.QueueForCrawl(link); }
    void ClearCrawlQueue() { QueueDb.ClearCrawlQueue(); }
    bool MarkCrawled(const std::string& link) { return QueueDb.MarkCrawled(link); }
    bool IsCrawled(const std::string& link) { return QueueDb.IsCrawled(link); }
    void ResetQueueDb() { QueueDb.ResetQueueDb(); }

    // The link sinks of the start page's extractor.
    void AddValidationLink(const std::string& link) override;
    // The same with the link's key made by its fetch job (null: hashed here).
    void AddValidationLink(const std::string& link, const TUrlTable::LinkKey* key);
    void AddExcludedLink(const std::string& link) override;
    void AddOtherSchemeLink(const std::string& link) override;
    void AddBookmarkLink(const std::string& link) override { AddBookmarkLink(link, nullptr); }
    // The same with the link's key made by its fetch job (null: hashed here).
    void AddBookmarkLink(const std::string& link, const TUrlTable::LinkKey* key);
    void AddCrawlLink(const std::string& link) override;
    void AddNextLevelCrawl(const std::string& link, const TUrlTable::LinkKey* key = nullptr);

    // The result of a fetched page as its row shows it.
    struct TPageResult {
        std::string Description, Status, ContentType, Size, LastModified, Anchors;
    };
    // A page whose fetch was redirected to target, which is marked crawled and so never fetched
    // on its own: the target's row takes the final response, now when it is listed, else when
    // it is found. Only a redirect the crawl may follow counts (another target is out of the
    // crawl scope and checked like any link); true when the target took the result.
    bool TakeRedirectResult(const std::string& target, const TPageResult& result);
    // Targets of followed redirects and their results, for rows made later in the run.
    std::unordered_map<std::string, TPageResult, plat::TFoldedHasher, plat::TFoldedEqual> RedirectResults;
    // Reports a link as a row (or one more referrer: CurrentPage) without queueing it.
    void ReportFoundLink(const std::string& link, const std::string& kind, const TUrlTable::LinkKey* key = nullptr) {
        ReportLink(link, kind, key);
    }
    // The result of a check for the URL's row (the sink's UpdateLinkResult), its row and the
    // referrer's found through the URL table.
    void UpdateResult(const std::string& url, const std::string& referrer, const std::string& description,
                      const std::string& status, const std::string& contentType, const std::string& size,
                      const std::string& lastModified, bool onlyReferrer, const std::string& anchors);
    // Whether the URL's row is final (its check is done or a redirect gave its result).
    bool IsReported(std::string_view url) const { return Urls.Has(url, TUrlTable::fReported); }
    void MarkReported(std::string_view url) { Urls.Get(url).flags |= TUrlTable::fReported; }

    // State of the start-page fetch.
    std::string BaseUrl;
    std::string PageText;
    plat::TStringList PageHeaders;   // field=value per header
    plat::TStringList PageAnchors;
    std::string StatusLine;
    std::string Description;         // the page title
    bool InTitle = false;
    bool InScript = false;
    bool Redirected = false;
    std::string RedirectTarget;

    // Working lists of the run; the URLs found, reported, queued and crawled are in Urls.
    plat::TStringList ValidationList;
    plat::TStringList CrawlList;   // its entries carry fInCrawlList in Urls: changed only by these
    void ClearCrawlList();
    void AddToCrawlList(const std::string& link, TUrlTable::Entry& entry);
    // Whether CrawlList holds link; entry: link's entry in Urls (null: it has none).
    static bool InCrawlList(const TUrlTable::Entry* entry) { return entry && entry->Has(TUrlTable::fInCrawlList); }
    plat::TStringList JobList;       // URL with its TCrawlerThread as object
    TBookmarkRecords BookmarkRecords;
    std::string CurrentPage;

    // Components.
    TickXMLp ickXMLp1;
    plat::TickHTTPS https;      // fetches the start page
    plat::TickHTTP ickHTTP1;    // parses http start URLs
    plat::TickHTTPS ickHTTPS2;  // robots.txt of https sites; checks redirect targets
    plat::TickHTTP ickHTTP2;    // robots.txt of http sites
    TQueueDatabase QueueDb;
    TExtractorSettings ExtractorSettings;   // the controller's settings as the extractor reads them
    TLinkExtractor Extractor;

    IResultSink& Results;
    TUrlTable& Urls;   // the scan's URL table (kept by the queue database, emptied with it)

private:
    void ParseStartUrl(const std::string& url, bool setPrefix);
    void PrepareClient(plat::TickHTTPS& client);
    void SyncExtractorSettings();
    void FeedParser();
    void NoteTruncated(const std::string& url);
    void FailFetch(const std::string& url, const std::string& cause, bool badLinks);
    // The URL's entry when the link is the URL itself (no marker, no blanks), else null.
    TUrlTable::Entry* ReportLink(const std::string& link, const std::string& kind,
                                 const TUrlTable::LinkKey* key = nullptr);
    void StorePageResult(const std::string& url, TUrlTable::Entry& entry, const TPageResult& result);
    // The row handle of CurrentPage, the referrer of the links reported now.
    TRowHandle CurrentPageRow();
    std::string reportBuf_;   // a found link's URL when it differs from the link's text
    std::string newHost_, newExt_, newFileName_;   // a new row's fields, buffers reused
    // CurrentPage's entry as last found (for all the links of one page).
    const TUrlTable::Entry* currentEntry_ = nullptr;
    uint32_t currentGeneration_ = 0;
    std::string currentText_;
    std::string appFolder_;
    std::string loginLanding_;   // where a redirected login post landed
    bool settingsSynced_ = false;   // the run made ExtractorSettings (its lists shared by the jobs)
};

}  // namespace prowl
