/*
 * Prepares a site scan, fetches the start page or posts a login form on the user-interface thread,
 * and files the links that are found. SetStartUrl has to run before InitScan, which rebuilds the
 * start address from the stored prefix and path tail. During a fetch the handlers on the https
 * client collect body, headers and redirect target; FeedParser then runs the collected text
 * through the extractor. The link sinks test each link against the scope rules, give it a result
 * row and queue it. They share the Urls table, whose entries hold row handles and crawl flags,
 * while StopRequested ends fetches and parsing early.
 */
#include "crawl/CrawlerMainf.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "crawl/DirUtils.h"
#include "crawl/crawlerdm.h"
#include "crawl/crawlscope.h"
#include "crawl/crawlerthread.h"
#include "crawl/parseutils.h"
#include "crawl/urlresolve.h"
#include "platform/apppaths.h"
#include "platform/datetime.h"
#include "platform/discard.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

using plat::LowerCase;
using plat::StartsText;
using plat::Trim;

bool HasDebugSwitch(const std::vector<std::string>& args) {
    // Blanks around an argument are ignored, but the switch itself must match exactly, including
    // its case.
    for (const auto& a : args)
        if (Trim(a) == kDebugSwitch) return true;
    return false;
}

namespace {

void SetIdle(plat::TickHTTPS& client) noexcept {
    // Swallows every exception, because it runs during clean-up: in the destructor, in StopScan
    // and after a failed fetch, where a second error would hide the first or end the program.
    try {
        client.SetAction(plat::ickhttpsIdle);
    } catch (...) {
    }
}

// The value of a Set-Cookie header with the cookie's value hidden, for the debug log.
std::string MaskCookie(const std::string& value) {
    // Keeps name and attributes: "sid=abc; Path=/" becomes "sid=***; Path=/". A value without an
    // equals sign has no name to tell apart, so all of it is hidden.
    size_t eq = value.find('=');
    if (eq == std::string::npos) return "***";
    size_t end = value.find(';', eq);
    return value.substr(0, eq + 1) + "***" + (end == std::string::npos ? "" : value.substr(end));
}

// The text of a link before its category marker, trimmed.
std::string_view WithoutMarker(const std::string& link) { return TUrlTable::UrlOfLink(link); }

bool Holds(const std::string& link, std::string_view marker) { return link.find(marker) != std::string::npos; }

}  // namespace

// Members are initialised in the order the class declares them, so QueueDb has to stay declared
// ahead of appFolder_, which moves from the parameter that QueueDb reads.
TCrawlerMain::TCrawlerMain(std::string appFolder, IResultSink& results, const std::vector<std::string>& args)
    : CookieStore(std::make_shared<plat::TCookieStore>()),
      QueueDb(appFolder),
      Extractor(ExtractorSettings, *this),
      Results(results),
      Urls(QueueDb.Urls),
      appFolder_(std::move(appFolder)) {
    BadLinksFile = plat::AppPath(appFolder_, "~tmp\\badlinks.dat");
    ScanLogFile = plat::AppPath(appFolder_, "scan.log");
    JsLinksFile = plat::AppPath(appFolder_, "lists\\jslinks.lls");
    try {
        Debug = HasDebugSwitch(args);
    } catch (...) {
        Debug = false;
    }
    // This callback and the client handlers below capture this, so the object must stay at its
    // address and none of them may be called after it is gone.
    QueueDb.OnLogMsg = [this](const std::string& m) { LogMsg(m); };
    SetClientTimeoutAndAgent(60, "QBRK - Link Scanner");

    // Only https gets these handlers. The other clients can fetch robots.txt or check a URL
    // without adding to PageText and PageHeaders.
    https.OnStartTransfer = [this] { ickHTTP1StartTransfer(); };
    https.OnTransfer = [this](int64_t n, std::string_view piece) { ickHTTP1Transfer(n, piece); };
    https.OnEndTransfer = [this] { ickHTTP1EndTransfer(); };
    https.OnStatus = [this](int code, const std::string& text) { ickHTTP1Status(code, text); };
    https.OnHeader = [this](const std::string& f, const std::string& v) { grabber2Header(f, v); };
    // These fetches run on the user-interface thread: while they wait, the window processes
    // its events (Stop among them), and the stop flag ends them at once.
    for (plat::TickHTTPS* c : {&https, &ickHTTP1, &ickHTTPS2, &ickHTTP2}) {
        c->CancelFlag = &StopRequested;
        c->OnWait = [] { plat::Application::ProcessMessages(); };
    }
    https.MaxBodyBytes = kMaxPageBytes;
}

TCrawlerMain::~TCrawlerMain() {
    try {
        // The handlers are detached before the last flush, so text still held by the parser cannot
        // call into the extractor during destruction.
        ickXMLp1.OnBeginElement = nullptr;
        ickXMLp1.OnEmptyElement = nullptr;
        ickXMLp1.OnEndElement = nullptr;
        ickXMLp1.OnText = nullptr;
        ickXMLp1.Flush(true);
    } catch (...) {
    }
    QueueDb.Terminate();
    for (plat::TickHTTPS* c : {&https, &ickHTTP1, &ickHTTPS2, &ickHTTP2}) SetIdle(*c);
    // Jobs still held by the run: stopped, then freed (FreeJob waits for their threads).
    for (int i = JobList.Count() - 1; i >= 0; --i) {
        auto* job = static_cast<TCrawlerThread*>(JobList.Objects(i));
        if (!job) continue;
        // The slot is emptied before the job is freed, so the list does not hold a pointer to a
        // job that no longer exists.
        JobList.SetObject(i, nullptr);
        try {
            job->StopJob();
            job->FreeJob();
        } catch (...) {
            delete job;
        }
    }
}

void TCrawlerMain::SetClientTimeoutAndAgent(int timeout, const std::string& agent) {
    for (plat::TickHTTPS* c : {&https, &ickHTTP1, &ickHTTPS2, &ickHTTP2}) {
        c->Timeout = timeout;
        c->UserAgent = agent;
    }
}

void TCrawlerMain::ParseStartUrl(const std::string& url, bool setPrefix) {
    plat::TickHTTPS* parser = nullptr;
    int defaultPort = 0;
    if (LowerCase(url.substr(0, 5)) == "http:") {
        Scheme = "http";
        parser = &ickHTTP1;
        defaultPort = 80;
    } else if (LowerCase(url.substr(0, 6)) == "https:") {
        Scheme = "https";
        parser = &https;
        defaultPort = 443;
    } else {
        throw ECrawlerError(kSchemeErrorText);
    }
    parser->SetURL(url);
    SiteRoot = parser->URLScheme() + "://" + parser->URLServer();
    if (parser->URLPort() != defaultPort) SiteRoot += ":" + plat::IntToStr(parser->URLPort());
    if (setPrefix) RootPrefix = SiteRoot + "/";
    // An empty path becomes "/", so StartPath holds at least one character and SetStartUrl can cut
    // off the first.
    StartPath = parser->URLPath().empty() ? "/" : parser->URLPath();
    parser->SetURL("");
}

void TCrawlerMain::SetStartUrl(const std::string& url) {
    SetIdle(ickHTTP1);
    SetIdle(https);
    ParseStartUrl(url, true);
    // Stored without its leading slash because RootPrefix ends in one; InitScan joins the two
    // again.
    StartPathTail = StartPath.substr(1);
}

// Resets the state of the previous run and then derives the addresses of the new one. Errors from
// ResetQueueDb and ParseStartUrl are not caught here, so the caller has to expect them.
void TCrawlerMain::InitScan() {
    Results.ShowScanStatus(ssReset, 0);
    if (WriteBadLinks) {
        try {
            BadLinksFile = plat::AppPath(appFolder_, "~tmp\\badlinks.dat");
            ::unlink(BadLinksFile.c_str());
            // symlink_status looks at the name itself, so a link whose target is gone still counts
            // as present. If the old file could not be removed, the run writes to a fresh name
            // instead of adding to old results.
            std::error_code ec;
            if (std::filesystem::exists(std::filesystem::symlink_status(BadLinksFile, ec)))
                BadLinksFile = UniqueFileName(BadLinksFile);
        } catch (...) {
        }
    }
    ::unlink(ScanLogFile.c_str());
    const std::string anchorFolder = plat::AppPath(appFolder_, "~tmp\\crwltmp\\");
    {
        std::error_code ec;
        if (!IsDirectory(anchorFolder)) std::filesystem::create_directories(anchorFolder, ec);
    }
    InScript = false;
    ResetQueueDb();   // a store that cannot be reset ends the set-up
    // Goes through ClearCrawlList rather than clearing the list directly, because the flags in
    // Urls have to be cleared with it.
    ClearCrawlList();
    PageHeaders.Clear();
    PageAnchors.Clear();
    BookmarkRecords.Clear();
    LogMsg("Inititializing...");
    // The previous scan's anchor files are set aside at once and deleted in the background;
    // where the folder cannot be renamed they are deleted here.
    if (!plat::DiscardFolderContents(anchorFolder)) {
        try {
            plat::TStringList log;
            int filesFound = 0, filesLeft = -1, foldersLeft = -1, foldersFound = 0;
            DeleteTree(anchorFolder, log, filesFound, filesLeft, foldersLeft, foldersFound);
        } catch (...) {
        }
    }
    // Must be cleared before the first fetch: the clients watch this flag through CancelFlag, and
    // one left set by the last stop would end each transfer at once.
    StopRequested = false;
    ValidationList.Clear();
    SetIdle(ickHTTP1);
    SetIdle(https);

    // The prefix is left alone here, as it is part of the input. SiteRoot and StartPath are worked
    // out afresh from it.
    ParseStartUrl(RootPrefix + StartPathTail, false);
    LogMsg("Domain: " + SiteRoot);
    LogMsg("Starting File: " + StartPath);

    std::string site, folder;
    SplitSiteAndDir(SiteRoot + StartPath, site, folder);
    StartDir = site.empty() ? "" : site + folder;

    if (UseLoginForm) {
        const std::string action = Trim(FormAction);
        if (action.empty() || action[0] == '?') {
            // A form without an action, or with a query only, posts to the page itself.
            const std::string page = SiteRoot + StartPath;
            // The page's own query is dropped before the action's is added: page "/login?a=1" with
            // action "?b=2" posts to "/login?b=2". When the page has no query, find returns npos
            // and the whole page address is kept.
            FormActionUrl = action.empty() ? page : page.substr(0, page.find('?')) + action;
        } else {
            ResolveUrl(FormAction, site, folder, FormActionUrl, false);
        }
    }
    if (ReadRobots) {
        LogMsg("Getting Robots.txt for Directory Exclusions");
        // The list is emptied only when robots.txt is read; otherwise the entries already in it
        // stay in force for this run.
        ExcludedPrefixes.Clear();
        LoadRobotsExclusions();
    }
    // The count is taken first and each entry is copied, since Add grows the list while it is
    // being walked. An entry such as "/private" stays and gains a second form with SiteRoot in
    // front, so full URLs can be matched too.
    const int n = ExcludedPrefixes.Count();
    for (int i = 0; i < n; ++i) {
        const std::string entry = ExcludedPrefixes[i];
        if (!entry.empty() && entry[0] == '/') ExcludedPrefixes.Add(SiteRoot + entry);
    }
    // The count, not the list: a robots.txt may add many thousands of entries.
    if (ExcludedPrefixes.Count() > 0) LogMsg("Excluded Directories: " + plat::IntToStr(ExcludedPrefixes.Count()));
}

// Called before each fetch in this code, so changes to account, proxy or certificate settings take
// effect with the next request.
void TCrawlerMain::PrepareClient(plat::TickHTTPS& client) {
    client.SecurityFlags = SecurityFlags;
    client.CookieStore = CookieStore;
    client.CAFile = CAFile;
    // The web account goes only to the scanned site.
    client.AuthSite = SiteRoot;
    client.User = WebUser;
    client.Password = WebPassword;
    if (!ProxyServer.empty()) {
        client.ProxyServer = ProxyServer;
        client.ProxyUser = ProxyUser;
        client.ProxyPassword = ProxyPassword;
    } else {
        // Clients are reused, so a proxy from an earlier run has to be removed explicitly once
        // none is configured.
        client.ProxyServer.clear();
        client.ProxyUser.clear();
        client.ProxyPassword.clear();
    }
}

void TCrawlerMain::SyncExtractorSettings() {
    ExtractorSettings.CopyFrom(*this);
}

// Works on PageText and BaseUrl, so both must be final before the call: the body complete, and a
// redirect already applied to the base address, against which the page's links are read.
void TCrawlerMain::FeedParser() {
    // The page is parsed where it lies (no copy), in pieces, with the window's events and the
    // stop flag looked at between them.
    if (BlankMarkedSections) BlankMarkedSectionsInPlace(PageText);
    if (!settingsSynced_) SyncExtractorSettings();   // a run has made them already
    Extractor.ResetPage(BaseUrl);
    Extractor.BindFull(ickXMLp1);
    try {
        // The callback returns true to end the feeding, so a stop takes effect between two pieces
        // and not only at the end of a large page.
        FeedInPieces(ickXMLp1, PageText, [this] {
            plat::Application::ProcessMessages();
            return StopRequested.load();
        });
        ickXMLp1.Flush(true);
    } catch (...) {
        // Title and anchors found before the failure are kept, and the exception goes on to the
        // fetch method, which reports it. InScript and InTitle are not updated on this path.
        ickXMLp1.Flush(true);
        Description = Extractor.Title;
        PageAnchors = Extractor.Anchors;
        throw;
    }
    Description = Extractor.Title;
    PageAnchors = Extractor.Anchors;
    InScript = Extractor.InScript;
    InTitle = Extractor.InTitle;
}

// Reports a failed fetch and leaves https idle for the next one. Writing the report may fail
// without effect on the scan. PostLoginForm passes false for badLinks, so a failed login is logged
// but does not enter the bad links file.
void TCrawlerMain::FailFetch(const std::string& url, const std::string& cause, bool badLinks) {
    try {
        // Line breaks in the cause become blanks, which keeps a record of the form "url<|>error"
        // on one line.
        const std::string error = Trim(plat::StringReplaceAll(cause, "\r\n", " "));
        if (badLinks && WriteBadLinks) AppendLineToFile(BadLinksFile, url + "<|>" + error);
        LogMsg("** Error Crawling: " + url + "\r\n" + error);
    } catch (...) {
    }
    SetIdle(https);
}

// Fetches and parses one page. On success error is empty; it is also empty when a stop was already
// requested, in which case nothing is fetched, so the caller cannot tell the two apart by error
// alone.
void TCrawlerMain::GetStartPage(const std::string& url, std::string& error) {
    error.clear();
    BaseUrl = url;
    BookmarkRecords.Clear();
    PageAnchors.Clear();
    if (StopRequested) return;
    // ickHTTP1Transfer only appends, so text left from the last page would be parsed again as part
    // of this one.
    PageText.clear();
    InScript = false;
    SetIdle(https);
    try {
        // Resetting the headers is itself an action of the client, hence the idle call on both
        // sides of it. A failure here does not prevent the fetch.
        https.SetAction(plat::ickhttpsResetHeaders);
    } catch (...) {
    }
    SetIdle(https);
    try {
        PrepareClient(https);
        https.SetURL(url);
        https.SetAction(plat::ickhttpsGet);
        StatusLine = https.StatusLine();
        // Redirected and RedirectTarget are set by ickHTTP1Status while the Get above is running.
        // The check comes before FeedParser, so the links of a page on a refused target are not
        // collected.
        if (Redirected) {
            if (!RedirectPolicyAllows(RedirectTarget, *this)) {
                // The status line is made up here so that the result names the refused target. The
                // handler for std::exception below leaves it in place because Redirected is set.
                StatusLine = https.HTTPVersion() + " 303 Request Redirected to excluded URL: " + RedirectTarget;
                throw ECrawlerError("Request Redirected to a URL that is not allowed to be crawled: " +
                                    RedirectTarget);
            }
            BaseUrl = RedirectTarget;
        }
        NoteTruncated(url);
        FeedParser();
    } catch (const plat::EickHTTPError& e) {
        // A failure of the transfer, even after its status line, is the page's result.
        StatusLine.clear();
        error = Trim(plat::StringReplaceAll(e.what(), "\r\n", " "));
        FailFetch(url, e.what(), true);
    } catch (const std::exception& e) {
        if (!Redirected) StatusLine = https.StatusLine();
        error = Trim(plat::StringReplaceAll(e.what(), "\r\n", " "));
        FailFetch(url, e.what(), true);
    }
}

void TCrawlerMain::NoteTruncated(const std::string& url) {
    // The size in this text is fixed and has to be changed together with kMaxPageBytes, which sets
    // the actual limit.
    if (https.Truncated()) LogMsg("Page truncated at 32 MB: " + url);
}

// Posts FormFields and then parses the answer like a start page, so links behind the login are
// found. It shares PageText, BaseUrl and the https client with GetStartPage; the two must not
// overlap.
void TCrawlerMain::PostLoginForm(const std::string& url, std::string& error) {
    error.clear();
    BaseUrl = url;
    BookmarkRecords.Clear();
    PageAnchors.Clear();
    if (StopRequested) return;
    PageText.clear();
    InScript = false;
    // Cleared so that the landing page of an earlier login cannot become the base of this answer.
    loginLanding_.clear();
    SetIdle(https);
    try {
        https.SetAction(plat::ickhttpsResetHeaders);
    } catch (...) {
    }
    SetIdle(https);
    try {
        https.SecurityFlags = SecurityFlags;
        https.SetURL(url);
        https.SetFormVarCount(0);
        https.SetFormVarCount(FormFields.Count());
        const std::string enctype = Trim(FormEnctype);
        if (!enctype.empty() && !plat::SameText(enctype, Trim(https.ContentType))) https.ContentType = enctype;
        for (int i = 0; i < FormFields.Count(); ++i) {
            const std::string& line = FormFields[i];
            // Only the first equals sign divides a line: "q=a=b" sends the name "q" with the value
            // "a=b". A line without one is sent as a name with an empty value. The client counts
            // form variables from 1, the list from 0.
            size_t eq = line.find('=');
            https.SetFormVarName(i + 1, line.substr(0, eq));
            https.SetFormVarValue(i + 1, eq == std::string::npos ? "" : line.substr(eq + 1));
        }
        PrepareClient(https);
        https.SetAction(plat::ickhttpsPost);
        // The landing page of a redirected login is the base of its links.
        if (!loginLanding_.empty()) BaseUrl = loginLanding_;
        NoteTruncated(url);
        FeedParser();
        StatusLine = https.StatusLine();
    } catch (const plat::EickHTTPError& e) {
        StatusLine.clear();
        error = Trim(plat::StringReplaceAll(e.what(), "\r\n", " "));
        FailFetch(url, e.what(), false);
    } catch (const std::exception& e) {
        StatusLine = https.StatusLine();
        error = Trim(plat::StringReplaceAll(e.what(), "\r\n", " "));
        FailFetch(url, e.what(), false);
    }
}

void TCrawlerMain::ickHTTP1StartTransfer() {
    try {
        // Also called at the end of a transfer. Errors are dropped, so a parser problem does not
        // break off the download.
        ickXMLp1.Flush(true);
    } catch (...) {
    }
}

// The body is only collected here; parsing waits until the transfer is over and a redirect has
// been checked.
void TCrawlerMain::ickHTTP1Transfer(int64_t, std::string_view text) { AppendBodyPiece(PageText, text); }

void TCrawlerMain::ickHTTP1EndTransfer() { ickHTTP1StartTransfer(); }

void TCrawlerMain::ickHTTP1Status(int statusCode, const std::string& description) {
    // Of all status codes, only the client's own redirect notice matters here; its target has to
    // be read out of the description text.
    if (statusCode != plat::kHttpStatusRedirect) return;
    try {
        const std::string text = Trim(description);
        size_t sep = text.find("://");
        if (sep == std::string::npos) return;
        size_t start = sep;
        while (start > 0 && !(static_cast<unsigned char>(text[start - 1]) >= 1 &&
                              static_cast<unsigned char>(text[start - 1]) <= 32))
            --start;
        const std::string target = Trim(std::string_view(text).substr(start));
        if (target.empty()) return;
        // A login keeps its target apart and does not set Redirected; PostLoginForm uses it only
        // as the base address.
        if (UseLoginForm) {
            loginLanding_ = target;
            return;
        }
        // ickHTTPS2 serves as a URL checker, since https is busy with the transfer. If SetURL
        // throws, control goes to the catch below and neither Redirected nor RedirectTarget has
        // changed.
        SetIdle(ickHTTPS2);
        ickHTTPS2.SetURL(target);   // a target the client refuses is no redirect
        ickHTTPS2.SetURL("");
        Redirected = true;
        RedirectTarget = target;
        if (Debug) LogMsg("Request being automatically redirected to: " + target);
    } catch (...) {
    }
}

void TCrawlerMain::grabber2Header(const std::string& field, const std::string& value) {
    // A header without a field name is stored as its bare value. Cookie values are stored here in
    // full; only the log line below hides them.
    PageHeaders.Add(field.empty() ? value : field + "=" + value);
    if (Debug) {
        const bool cookie = plat::SameText(field, "Set-Cookie") || plat::SameText(field, "Set-Cookie2");
        LogMsg(field + "=" + (cookie ? MaskCookie(value) : value));
    }
}

void TCrawlerMain::StopScan() {
    // The flag is set before the clients are made idle, so code that resumes after an aborted
    // transfer already sees the stop. InitScan clears it again.
    StopRequested = true;
    for (plat::TickHTTPS* c : {&https, &ickHTTP1, &ickHTTPS2, &ickHTTP2}) SetIdle(*c);
}

void TCrawlerMain::LogMsg(const std::string& message) {
    if (!Logging) return;
    try {
        AppendLineToFile(ScanLogFile, plat::FormatDateTime("ddddd tt", plat::Now()) + " - " + message);
    } catch (...) {
    }
}

// Opens and closes the file for each line, so earlier lines are on file even if the program ends
// abruptly. Binary mode writes the "\r\n" unchanged. An empty path or a file that cannot be opened
// drops the line without an error.
void TCrawlerMain::AppendLineToFile(const std::string& path, const std::string& line) noexcept {
    if (path.empty()) return;
    try {
        std::ofstream f(path, std::ios::binary | std::ios::app);
        if (!f) return;
        f << line << "\r\n";
        f.flush();
    } catch (...) {
    }
}

// Fetches robots.txt from the site of RootPrefix into a temporary file and adds the rules meant
// for all agents to ExcludedPrefixes. A standard exception is logged and the scan goes on without
// these exclusions; a stop leaves at the next check.
void TCrawlerMain::LoadRobotsExclusions() {
    std::string site;
    try {
        const std::string base = Trim(RootPrefix);
        if (base.empty() || !(StartsText("http://", base) || StartsText("https://", base))) return;
        std::string work = plat::AppPath(appFolder_, "~tmp\\");
        {
            std::error_code ec;
            std::filesystem::create_directories(work, ec);
            if (!IsDirectory(work)) work = appFolder_;
        }
        if (StopRequested) return;
        // The old file is removed first, so a file found after the fetch can only come from this
        // run.
        const std::string robotsFile = work + "robots.tmp";
        ::unlink(robotsFile.c_str());

        const bool http = StartsText("http://", base);
        // A client other than https is used because the handlers of https would add the answer to
        // PageText.
        plat::TickHTTPS& client = http ? ickHTTP2 : ickHTTPS2;
        SetIdle(client);
        client.SetURL(base);
        site = client.URLScheme() + "://" + client.URLServer();
        if (client.URLPort() != (http ? 80 : 443)) site += ":" + plat::IntToStr(client.URLPort());
        if (StopRequested) return;

        PrepareClient(client);
        client.LocalFile = robotsFile;
        client.MaxBodyBytes = kMaxRobotsBytes;
        client.SetURL(site + "/robots.txt");
        int code = 0;
        try {
            client.SetAction(plat::ickhttpsGet);
            code = client.StatusCode();
        } catch (...) {
            // LocalFile has to be cleared on the error path as well as the normal one, or a later
            // fetch with this client would still be directed to the file.
            SetIdle(client);
            client.LocalFile.clear();
            client.SetURL("");
            throw;
        }
        SetIdle(client);
        client.LocalFile.clear();
        client.SetURL("");
        // An error page is no robots.txt: only a successful answer is read.
        if (code < 200 || code > 299) ::unlink(robotsFile.c_str());
        if (!plat::FileExists(robotsFile)) return;

        plat::TStringList lines;
        lines.LoadFromFile(robotsFile);
        std::vector<std::string> values;
        // True from a "User-agent: *" line until the next User-agent line, which decides anew.
        // Disallow lines outside such a stretch are skipped.
        bool global = false;
        for (int i = 0; i < lines.Count(); ++i) {
            if (StopRequested) return;
            const std::string line = Trim(lines[i]);
            if (line.empty()) continue;
            if (LowerCase(line.substr(0, 11)) == "user-agent:") {
                global = Trim(line.substr(11)) == "*";
                continue;
            }
            if (!global || LowerCase(line.substr(0, 9)) != "disallow:") continue;
            std::string value = Trim(line.substr(9));
            // An empty Disallow excludes nothing and is dropped, which also means that value[0]
            // below can be read without a length check.
            if (!value.empty()) values.push_back(std::move(value));
        }
        if (values.empty()) {
            LogMsg("Robots.txt located at the Domain: " + site + " has no global exclusions.");
            return;
        }
        int count = 0;
        for (const auto& value : values) {
            if (StopRequested) break;
            // A value already listed is skipped with its site form. "/cgi/" adds itself and site +
            // "/cgi/"; "tmp" adds itself and site + "/tmp"; a value that already starts with the
            // site is added once and is not part of the count.
            if (ExcludedPrefixes.IndexOf(value) >= 0) continue;
            ExcludedPrefixes.Add(value);
            if (value[0] == '/') {
                ExcludedPrefixes.Add(site + value);
            } else if (StartsText(site, value)) {
                continue;
            } else {
                ExcludedPrefixes.Add(site + "/" + value);
            }
            ++count;
        }
        LogMsg("Added " + plat::IntToStr(count) +
               " New Directory exclusion(s) from the Robots.txt located at the Domain: " + site + ".");
    } catch (const std::exception& e) {
        LogMsg(std::string("Error Getting Robots.txt") + "\r\n" + e.what());
    }
}

void TCrawlerMain::SplitSiteAndDir(const std::string& url, std::string& site, std::string& folder) {
    // InitScan gets here before the settings are synchronised for the run, so the one setting that
    // matters for the split is passed on by itself.
    ExtractorSettings.TreatAsDir = TreatAsDir;
    Extractor.SplitSiteAndDir(url, site, folder);
}

namespace {

// The file name of a URL as UrlFileName gives it: a view into url.
std::string_view FileNameOf(std::string_view url, bool treatAsDir) {
    constexpr size_t npos = std::string_view::npos;
    std::string_view work = url.substr(0, std::min(url.find('?'), url.size()));
    bool session = false;
    const size_t lastEq = work.rfind('='), sid = work.find(";$");
    // A session part starting with ";$" may hold slashes in its value. It is cut off for the
    // search, so "/a/p.asp;$s$=x/y" still gives a name that starts at "p.asp".
    if (lastEq != npos && sid != npos && sid < lastEq) {
        work = work.substr(0, sid);
        session = true;
    }
    const size_t slash = work.rfind('/');
    if (slash == npos) return url;
    const std::string_view name = url.substr(slash + 1);
    const std::string_view bare = name.substr(0, std::min(name.find('?'), name.size()));
    // With treatAsDir a last segment without a dot, such as "docs", counts as a folder and has no
    // file name.
    if (!session && treatAsDir && bare.find('.') == npos) return {};
    return name;
}

// The extension ExtOfFileName takes from name, into ext (its buffer reused).
void ExtOfName(std::string_view name, std::string& ext) {
    // name must not be a view into ext, which is emptied before name is read. "Page.HTM;$s$=1?x"
    // loses its query, is cut at the last dot and then at ";$", and ends as ".htm", with the dot.
    // Without a dot ext stays empty.
    ext.clear();
    name = name.substr(0, std::min(name.find('?'), name.size()));
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return;
    // Trimming before lowering the letters cuts the same bytes as after.
    std::string_view e = plat::TrimView(name.substr(dot));
    e = e.substr(0, std::min(e.find(";$"), e.size()));
    ext.assign(e);
    for (char& c : ext) c = plat::LowCaseChar(c);
}

}  // namespace

void TCrawlerMain::UrlFileName(const std::string& url, std::string& name) const {
    name.assign(FileNameOf(url, TreatAsDir));
}

void TCrawlerMain::UrlFileExt(const std::string& url, std::string& extension) const {
    ExtOfName(FileNameOf(url, TreatAsDir), extension);
}

std::string TCrawlerMain::ExtOfFileName(std::string name) {
    std::string ext;
    ExtOfName(name, ext);
    return ext;
}

// Link sinks: each reports the link as a row and queues it as its kind requires.

TRowHandle TCrawlerMain::CurrentPageRow() {
    if (CurrentPage.empty()) return kUnknownRow;
    // The entry pointer is kept from call to call, as many links share one page. It is used only
    // while the table's generation is unchanged, because the pointer may not hold beyond that, and
    // while CurrentPage still has the same text.
    if (!currentEntry_ || currentGeneration_ != Urls.Generation() || currentText_ != CurrentPage) {
        // A page without an entry yet is looked up again: one of its own links may make it.
        currentEntry_ = Urls.Find(plat::TrimView(CurrentPage));
        currentGeneration_ = Urls.Generation();
        currentText_ = CurrentPage;
    }
    // The row is read from the entry at each call rather than cached, so a row given to the page
    // in the meantime is picked up.
    return currentEntry_ ? currentEntry_->row : kUnknownRow;
}

// Returns the link's entry only if the link is its bare URL. For a marked link it returns null,
// because the entry then belongs to the URL without its marker and not to the text the caller
// queues. If key is given, its hash must be that of the unmarked URL.
TUrlTable::Entry* TCrawlerMain::ReportLink(const std::string& link, const std::string& kind,
                                           const TUrlTable::LinkKey* key) {
    const std::string_view view = WithoutMarker(link);
    // The link's own text when it is the URL (most are): no copy.
    const bool bare = view.size() == link.size();
    const std::string& url = bare ? link : reportBuf_.assign(view);
    TUrlTable::Entry& entry = Urls.Get(url, key ? key->hash : TUrlTable::Hash(url));
    TUrlTable::Entry* const own = bare ? &entry : nullptr;
    // Most found links are listed already: only a new row needs its host, extension and name.
    entry.row = Results.FoundReferrerRow(entry.row, url, CurrentPage, CurrentPageRow());
    if (entry.row != kUnknownRow) return own;
    // The new row's fields go into buffers kept from link to link.
    std::string& host = newHost_;
    std::string& ext = newExt_;
    std::string& fileName = newFileName_;
    host.clear();
    if (kind == "mail") {
        // "mailto:a@b?c" gives the file name "a@b?c", the extension "a" and the host "b". Without
        // an at sign the whole address goes into the extension and the host stays empty.
        const size_t colon = url.find(':');
        const std::string_view address =
            colon == std::string::npos ? std::string_view() : std::string_view(url).substr(colon + 1);
        fileName.assign(address);
        const size_t at = address.find('@');
        ext.assign(address.substr(0, at));
        if (at != std::string::npos) {
            const std::string_view after = address.substr(at + 1);
            host.assign(after.substr(0, after.find('?')));
        }
    } else {
        size_t sep = url.find("://");
        std::string_view rest;   // views into url: no copies of its tail
        if (sep != std::string::npos) {
            const std::string_view tail = std::string_view(url).substr(sep + 3);
            size_t slash = tail.find('/');
            host.assign(tail.substr(0, slash));
            rest = slash == std::string::npos ? std::string_view() : tail.substr(slash + 1);
        }
        const std::string_view name = FileNameOf(url, TreatAsDir);
        ExtOfName(name, ext);   // what UrlFileExt gives, without a second look for the name
        const std::string_view trimmed = plat::TrimView(name);
        if (trimmed.empty()) fileName.assign("/").append(rest);
        else fileName.assign(trimmed);
    }
    // The new handle is kept in the entry, so the next mention of this URL takes the short way
    // above.
    entry.row = Results.FoundLinkRow(this, url, kind, CurrentPage, CurrentPageRow(), host, ext, fileName);
    // A result may have been stored for this URL before it had a row of its own; it is filled in
    // as soon as the row exists.
    if (!RedirectResults.empty()) {
        const auto hit = RedirectResults.find(url);
        if (hit != RedirectResults.end()) StorePageResult(url, entry, hit->second);
    }
    return own;
}

void TCrawlerMain::StorePageResult(const std::string& url, TUrlTable::Entry& entry, const TPageResult& r) {
    // Passes no referrer, since only the page's own result is set here. The handle is taken back
    // from the call because the row may be unknown beforehand.
    entry.row = Results.UpdateLinkResultRow(entry.row, url, "", kUnknownRow, r.Description, r.Status, r.ContentType,
                                            r.Size, r.LastModified, false, r.Anchors);
}

void TCrawlerMain::UpdateResult(const std::string& url, const std::string& referrer, const std::string& description,
                                const std::string& status, const std::string& contentType, const std::string& size,
                                const std::string& lastModified, bool onlyReferrer, const std::string& anchors) {
    TUrlTable::Entry& entry = Urls.Get(url);
    TRowHandle refRow = kUnknownRow;
    // Find is used so that an unlisted referrer does not gain an entry; it is passed on as
    // kUnknownRow together with its text.
    if (!referrer.empty())
        if (const TUrlTable::Entry* r = Urls.Find(plat::TrimView(referrer))) refRow = r->row;
    entry.row = Results.UpdateLinkResultRow(entry.row, url, referrer, refRow, description, status, contentType, size,
                                            lastModified, onlyReferrer, anchors);
}

namespace {

// The row kind of a marked link: the first marker it holds, in this order; "htm" for none.
// A checked link knows "clsid", a link of another scheme "ftp" and "oth".
const char* KindOfMarkedLink(const std::string& link, bool otherScheme) {
    struct Rule {
        std::string_view marker;
        const char* kind;
        bool forChecked, forOther;
    };
    // The order decides for links with several markers: AddExcludedLink appends kMarkExcluded, but
    // an excluded image is still listed as "img", because that marker is tested earlier. Only an
    // excluded link without an earlier marker becomes "exe".
    static constexpr Rule kRules[] = {
        {kMarkScript, "scr", true, true}, {kMarkCss, "css", true, true},   {kMarkImg, "img", true, true},
        {kMarkMail, "mail", true, true},  {kMarkFtp, "ftp", false, true},  {kMarkOther, "oth", false, true},
        {kMarkExcluded, "exe", true, true}, {kMarkClsid, "clsid", true, false},
    };
    for (const Rule& r : kRules)
        if ((otherScheme ? r.forOther : r.forChecked) && Holds(link, r.marker)) return r.kind;
    return "htm";
}

}  // namespace

void TCrawlerMain::AddValidationLink(const std::string& link) { AddValidationLink(link, nullptr); }

// Reports the link first and hands the entry on to the queue, which gets null for a marked link.
// Exceptions are dropped in this and the other sinks, so one bad link does not stop the parsing of
// its page.
void TCrawlerMain::AddValidationLink(const std::string& link, const TUrlTable::LinkKey* key) {
    if (link.empty()) return;
    try {
        if (!InReturnedScope(link, *this)) return;
        QueueDb.QueueForValidation(link, ReportLink(link, KindOfMarkedLink(link, false), key));
    } catch (...) {
    }
}

void TCrawlerMain::AddExcludedLink(const std::string& link) {
    if (link.empty()) return;
    try {
        AddValidationLink(link + std::string(kMarkExcluded));
    } catch (...) {
    }
}

void TCrawlerMain::AddOtherSchemeLink(const std::string& link) {
    if (link.empty()) return;
    try {
        if (!InReturnedScope(link, *this)) return;
        ReportLink(link, KindOfMarkedLink(link, true));
        // The row is reported at every level, but the link is queued for checking only while Level
        // is 0.
        if (Level == 0) QueueForValidation(link);
    } catch (...) {
    }
}

void TCrawlerMain::AddBookmarkLink(const std::string& link, const TUrlTable::LinkKey* key) {
    if (link.empty() || !ValBookmarks) return;
    try {
        if (!InReturnedScope(link, *this)) return;
        // The job's hash is the link's own when the link is its bare URL.
        const bool hashed = key && key->bare && plat::TrimView(link).size() == link.size();
        // The link is reported only if Add returns true, so the record list also decides which
        // bookmarks get a row.
        if (BookmarkRecords.Add(link, CurrentPage, hashed ? &key->hash : nullptr)) ReportLink(link, "bkmrk", key);
    } catch (...) {
    }
}

void TCrawlerMain::AddCrawlLink(const std::string& link) {
    if (link.empty()) return;
    try {
        // Reporting and crawling are decided separately: a link outside the returned scope gets no
        // row but is still crawled if the crawl scope allows it.
        if (InReturnedScope(link, *this)) ReportLink(link, "htm");
        if (!InCrawlScope(link, *this)) return;
        TUrlTable::Entry& entry = Urls.Get(link);
        if (!InCrawlList(&entry)) AddToCrawlList(link, entry);
    } catch (...) {
    }
}

// The list and the fInCrawlList flags describe the same set and have to change together; the flag
// lets a link be tested without searching the list.
void TCrawlerMain::ClearCrawlList() {
    CrawlList.Clear();
    Urls.ClearFlag(TUrlTable::fInCrawlList);
}

void TCrawlerMain::AddToCrawlList(const std::string& link, TUrlTable::Entry& entry) {
    CrawlList.Add(link);
    entry.flags |= TUrlTable::fInCrawlList;
}

int TCrawlerMain::LoadCrawlQueue() {
    const int rows = QueueDb.LoadCrawlQueue(CrawlList);
    // The queue fills CrawlList directly and bypasses AddToCrawlList, so the flags are cleared and
    // set again from the new contents.
    Urls.ClearFlag(TUrlTable::fInCrawlList);
    for (int i = 0; i < CrawlList.Count(); ++i) Urls.Get(CrawlList[i]).flags |= TUrlTable::fInCrawlList;
    return rows;
}

// Queues a link for the next level in the database, not in CrawlList, which is the level being
// worked on. A link in that list or already crawled is skipped, which keeps pages that link to
// each other from being fetched again and again.
void TCrawlerMain::AddNextLevelCrawl(const std::string& link, const TUrlTable::LinkKey* key) {
    if (link.empty()) return;
    try {
        TUrlTable::Entry* entry = InReturnedScope(link, *this) ? ReportLink(link, "htm", key) : nullptr;
        if (!InCrawlScope(link, *this)) return;
        // No entry came back if the link was out of the returned scope or carries a marker. The
        // key's hash fits only a bare link; for others it is computed from the full text.
        if (!entry) entry = &Urls.Get(link, key && key->bare ? key->hash : TUrlTable::Hash(link));
        if (InCrawlList(entry)) return;
        if (!QueueDb.IsCrawled(link, entry)) QueueDb.QueueForCrawl(link, entry);
    } catch (...) {
    }
}

}  // namespace prowl
