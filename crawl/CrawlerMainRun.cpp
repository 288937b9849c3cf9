// The scan controller's run loop: the start page, then level by level a check pass and a crawl
// pass with parallel fetch jobs, the bookmark pass and the clean-up. Runs on the user-interface
// thread; jobs hand their results over only once their finished flag is set.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlerMainf.h"
#include "crawl/crawlscope.h"
#include "crawl/crawlerthread.h"
#include "crawl/linkextract.h"
#include "platform/apppaths.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "platform/workqueue.h"

namespace prowl {

using plat::IntToStr;
using plat::StartsText;
using plat::Trim;

namespace {

// A check-pass job that could not be created: the scan ends, and the error is raised after the
// clean-up so the caller logs it instead of a completed scan.
class EJobCreateError : public ECrawlerError {
public:
    using ECrawlerError::ECrawlerError;
};

// Describes how a marked link is checked. Marker is searched for in the queued entry, and Kind
// becomes the job's LinkKind. With Fetched false, the link is answered at once without a job.
struct TMarkerRule {
    std::string_view Marker;
    const char* Kind;
    bool Fetched;
    const char* OkDescription;   // replaces the job's description of a successful check
};

// Tested in this order; a link without any of them is a page ("htm").
constexpr TMarkerRule kCheckRules[] = {
    {kMarkClsid, "clsid", false, nullptr},  {kMarkScript, "scr", true, "Script Source"},
    {kMarkCss, "css", true, "Stylesheet"},  {kMarkMail, "mail", false, nullptr},
    {kMarkFtp, "ftp", false, nullptr},      {kMarkOther, "oth", false, nullptr},
    {kMarkImg, "img", true, "Image"},       {kMarkExcluded, "exe", true, nullptr},
};

// Null means that the job's own description stays. That holds for kinds without a replacement text
// and for "htm", which is not in the table.
const char* OkDescriptionOf(const std::string& kind) {
    for (const TMarkerRule& r : kCheckRules)
        if (kind == r.Kind) return r.OkDescription;
    return nullptr;
}

bool Holds(const std::string& link, std::string_view marker) { return link.find(marker) != std::string::npos; }

// The text without its surrounding blanks: the text itself when it has none, else a trimmed
// copy in buf. Links come from the extractor trimmed, so most cost no copy.
const std::string& Trimmed(const std::string& text, std::string& buf) {
    // The result refers either to text or to buf. A later call with the same buf may overwrite it,
    // so use it before trimming the next link.
    const std::string_view v = plat::TrimView(text);
    if (v.size() == text.size()) return text;
    buf.assign(v);
    return buf;
}

std::string AnchorsText(const plat::TStringList& anchors) {
    size_t length = 0;
    for (int i = 0; i < anchors.Count(); ++i) length += 1 + anchors[i].size();
    std::string text;
    text.reserve(length);
    for (int i = 0; i < anchors.Count(); ++i) text.append(1, '#').append(anchors[i]);
    return text;
}

// The value of header name among "name=value" lines; "Unknown" when missing or empty.
std::string StartPageHeader(const plat::TStringList& headers, std::string_view name) {
    for (int i = 0; i < headers.Count(); ++i) {
        const std::string& line = headers[i];
        // Only the first "=" separates name and value, so "Content-Type=text/html; charset=utf-8"
        // keeps its charset part. The first line with the name decides.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !plat::SameText(std::string_view(line).substr(0, eq), name)) continue;
        const std::string value = line.substr(eq + 1);
        return value.empty() ? "Unknown" : value;
    }
    return "Unknown";
}

// The answer of a link that is not fetched: "N/A", or an error for a link to the local disk.
void AnswerUnfetched(TCrawlerMain& c, const std::string& url, const std::string& referrer, bool other,
                     bool onlyReferrer) {
    const bool local = other && StartsText("file:", url);
    c.UpdateResult(url, referrer, local ? "Links to Local File System" : "", local ? "Error" : "N/A", "N/A", "N/A",
                   "N/A", onlyReferrer, "");
}

// Ends the ownership of a job from places that must not throw. If FreeJob fails, the object is
// deleted directly; null is accepted.
void FreeJobQuietly(TCrawlerThread* job) noexcept {
    if (!job) return;
    try {
        job->FreeJob();
    } catch (...) {
        delete job;
    }
}

// The queue statements of one pass form one transaction: the file holds one scan's work only,
// so nothing is gained by writing it out after every link.
struct TQueueBatch {
    // The destructor ends the batch when an exception leaves the pass too. Copying is forbidden
    // because a copy would end the same batch a second time.
    TQueueDatabase& Db;
    explicit TQueueBatch(TQueueDatabase& db) : Db(db) { Db.BeginBatch(); }
    ~TQueueBatch() { Db.EndBatch(); }
    TQueueBatch(const TQueueBatch&) = delete;
    TQueueBatch& operator=(const TQueueBatch&) = delete;
};

// The keys a job made for one of its lists of links, when they match the list; each look-up
// loads the table slot of a link a few places ahead, so its probe finds it in the cache.
class TLinkKeys {
public:
    TLinkKeys(const std::vector<TUrlTable::LinkKey>& keys, const plat::TStringList& links, const TUrlTable& table,
              const IResultSink& rows)
        : keys_(keys.size() == static_cast<size_t>(links.Count()) ? &keys : nullptr), links_(links), table_(table),
          rows_(rows) {
        if (keys_)
            for (size_t i = 0; i < std::min(kSlotAhead, keys_->size()); ++i) table_.Prefetch((*keys_)[i].hash);
    }
    // The key of link k; loads what the links after it will read, one step further each time:
    // the slot, the entry, the row, the row's texts and referrers, so none waits for memory.
    const TUrlTable::LinkKey* At(int k) const {
        if (!keys_) return nullptr;
        const size_t i = static_cast<size_t>(k), n = keys_->size();
        const auto& keys = *keys_;
        if (i + kSlotAhead < n) table_.Prefetch(keys[i + kSlotAhead].hash);
        if (i + kEntryAhead < n) table_.PrefetchEntry(keys[i + kEntryAhead].hash);
        if (i + kRowAhead < n) rows_.PrefetchRow(table_.RowHint(keys[i + kRowAhead].hash), 0);
        if (i + 1 < n) {
            rows_.PrefetchRow(table_.RowHint(keys[i + 1].hash), 1);
            __builtin_prefetch(links_[k + 1].data());
        }
        return &keys[i];
    }

private:
    static constexpr size_t kSlotAhead = 4, kEntryAhead = 3, kRowAhead = 2;
    const std::vector<TUrlTable::LinkKey>* keys_;
    const plat::TStringList& links_;
    const TUrlTable& table_;
    const IResultSink& rows_;
};

class TRunLoop {
public:
    explicit TRunLoop(TCrawlerMain& c) : c_(c) {}

    void Run();

private:
    TCrawlerMain& c_;
    bool jobsStopped_ = false;   // running jobs were told to stop after the stop flag was set
    // Frees finished jobs (their lists of links) off the user-interface thread; it has ended,
    // every job freed, when the run loop is gone.
    std::unique_ptr<plat::TWorkQueue<TCrawlerThread*>> reaper_;

    bool Stopped() const { return c_.StopRequested.load(std::memory_order_acquire); }
    void ProcessMessages() { plat::Application::ProcessMessages(); }
    // The pause setting, read afresh; a negative setting is an error.
    int PauseMs() const {
        const int ms = c_.Performance ? c_.Performance() : 10;
        if (ms < 0) throw ECrawlerError("Invalid pause setting (performance): " + IntToStr(ms));
        return ms;
    }
    // Sleeps times x the pause setting; a setting of 0 does not pause at all.
    void Pause(int times = 1) {
        if (const int ms = PauseMs()) plat::Sleep(ms * times);
    }
    // A poll that found no finished job: without a pause setting the pass would spin, so it
    // blocks until a job ends (its end is a queued call) or the interval passes, and the
    // window's events are processed before the pass goes on.
    void AwaitJobEnd(bool tookResult) {
        if (tookResult || c_.JobList.Count() == 0 || PauseMs() != 0) return;
        plat::Application::WaitForQueuedCall(plat::kPacingIntervalMs);
    }
    // Once the stop flag is set, running requests are aborted rather than waited for.
    void StopRunningJobs() {
        if (jobsStopped_) return;
        jobsStopped_ = true;
        for (int i = 0; i < c_.JobList.Count(); ++i)
            if (auto* job = static_cast<TCrawlerThread*>(c_.JobList.Objects(i))) job->StopJob();
    }
    TCrawlerThread* NewJob(const std::string& url, const std::string& kind, bool crawl, bool head);
    bool StartJob(TCrawlerThread* job, const std::string& url);
    // finished: its end was seen (IsFinished), so nothing of it is left queued for this thread.
    void RemoveJob(int i, bool finished = false) noexcept;

    bool StartPage();
    bool Levels();
    void ValidationPass();
    void CrawlPass();
    void TakeCrawlResult(TCrawlerThread& job, const std::string& url);
    void BookmarkPass();
    void CleanUp() noexcept;
};

void TRunLoop::Run() {
    c_.SetCurrentLevel(0);
    // The start page's redirect state belongs to this run only.
    c_.Redirected = false;
    c_.RedirectTarget.clear();
    c_.RedirectResults.clear();
    std::exception_ptr failure;
    try {
        c_.ClearValQueue();
        c_.ClearCrawlQueue();
        // Every row this scan makes from here on is known to the URL table.
        c_.Results.BeginScanRows();
        c_.ValidationList.Clear();
        c_.ClearCrawlList();
        c_.LogMsg("Levels to process: " + IntToStr(c_.LevelCount));
        c_.LogMsg("Processing Level: " + IntToStr(c_.Level + 1));
        if (StartPage() && !Stopped()) {
            if (c_.LevelCount < 1 || Levels()) BookmarkPass();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    CleanUp();
    if (failure) std::rethrow_exception(failure);
}

// The start page: fetched (or the login form posted) and parsed by the controller itself; its
// row is completed here. False when its status ends the scan.
bool TRunLoop::StartPage() {
    std::string contentType = "Unknown", size = "Unknown", lastModified = "Unknown";
    c_.PageHeaders.Clear();
    c_.CurrentPage.clear();
    c_.StatusLine.clear();
    c_.Description.clear();
    c_.InTitle = false;
    c_.Results.ShowScanStatus(ssLevelCrawl, 1);

    const std::string url = c_.UseLoginForm ? c_.FormActionUrl : c_.SiteRoot + c_.StartPath;
    c_.AddValidationLink(url);
    c_.ValidationList.Clear();
    c_.ClearValQueue();
    c_.CurrentPage = url;
    std::string error;
    if (c_.UseLoginForm)
        c_.PostLoginForm(url, error);
    else
        c_.GetStartPage(url, error);
    try {
        c_.https.SetAction(plat::ickhttpsIdle);
    } catch (...) {
    }

    std::string anchors;
    if (error.empty()) {
        anchors = AnchorsText(c_.PageAnchors);
        contentType = StartPageHeader(c_.PageHeaders, "Content-Type");
        lastModified = StartPageHeader(c_.PageHeaders, "Last-Modified");
        size = StartPageHeader(c_.PageHeaders, "Content-Length");
    }

    if (c_.StatusLine.empty() && !error.empty()) c_.StatusLine = error;
    bool goOn = true;
    std::string status;
    const size_t blank = c_.StatusLine.find(' ');
    const std::string rest = blank == std::string::npos ? "" : Trim(std::string_view(c_.StatusLine).substr(blank + 1));
    if (rest.empty()) {
        status = "N/A";
    } else {
        const size_t sep = rest.find(' ');
        const std::string code = Trim(std::string_view(rest).substr(0, sep));
        if (code == "200") {
            status = "OK";
        } else {
            status = code;
            c_.Description = sep == std::string::npos ? "" : Trim(std::string_view(rest).substr(sep + 1));
            goOn = false;
        }
    }
    const bool targetIsNew = c_.Redirected && !c_.IsCrawled(c_.RedirectTarget);
    if (c_.Redirected) c_.MarkCrawled(c_.RedirectTarget);
    c_.UpdateResult(c_.CurrentPage, "", c_.Description, status, contentType, size, lastModified, false, anchors);
    c_.MarkReported(c_.CurrentPage);
    c_.MarkCrawled(c_.CurrentPage);
    if (targetIsNew && !plat::SameText(c_.RedirectTarget, c_.CurrentPage))
        c_.TakeRedirectResult(c_.RedirectTarget, {c_.Description, status, contentType, size, lastModified, anchors});
    return goOn;
}

// Levels 1 to LevelCount; false when a stop ended them (no bookmark pass then).
bool TRunLoop::Levels() {
    for (int i = 1; i <= c_.LevelCount; ++i) {
        Pause();
        ProcessMessages();
        c_.SetCurrentLevel(i);
        if (c_.LevelCount == 1) {
            // With one level the start page's page links are checked, not crawled.
            for (int k = 0; k < c_.CrawlList.Count(); ++k) {
                const std::string url = Trim(c_.CrawlList[k]);
                if (url.empty() || c_.IsReported(url) || !InCrawlScope(url, c_)) continue;
                try {
                    c_.QueueForValidation(url);
                } catch (...) {
                }
            }
            c_.ClearCrawlList();
        } else if (i > 1) {
            c_.CurrentPage.clear();
            c_.LoadCrawlQueue();
        }
        c_.ClearCrawlQueue();
        ProcessMessages();
        if (Stopped()) return false;
        c_.JobList.Clear();
        c_.LoadValQueue();
        c_.ClearValQueue();
        // Nothing was queued for this level: the levels end here.
        if (c_.ValidationList.Empty() && c_.CrawlList.Empty()) break;

        c_.LogMsg("Level: " + IntToStr(i) + " - Validation");
        c_.Results.ShowScanStatus(ssLevelCheck, i);
        Pause();
        ValidationPass();
        c_.LogMsg("Done Level: " + IntToStr(i) + " - Validation");
        Pause();
        ProcessMessages();
        if (Stopped()) return false;
        Pause();
        ProcessMessages();
        if (i < c_.LevelCount) {
            c_.LogMsg("Starting Level: " + IntToStr(i + 1) + " - Crawl");
            Pause();
        }
        c_.JobList.Clear();
        Pause(50);
        ProcessMessages();
        CrawlPass();
        if (i < c_.LevelCount) c_.LogMsg("Level: " + IntToStr(i + 1) + " - Crawl Completed");
        Pause();
        ProcessMessages();
        if (Stopped()) return false;
    }
    return true;
}

TCrawlerThread* TRunLoop::NewJob(const std::string& url, const std::string& kind, bool crawl, bool head) {
    auto* job = new TCrawlerThread();
    job->Url = url;
    job->LinkKind = kind;
    job->CrawlMode = crawl;
    job->UseHead = head;
    job->Timeout = c_.Timeout;
    job->UserAgent = c_.UserAgent;
    job->SecurityFlags = c_.SecurityFlags;
    job->SiteRoot = c_.SiteRoot;
    job->StartDir = c_.StartDir;
    job->LevelCount = c_.LevelCount;
    job->Level = c_.Level;
    job->StayOnSite = c_.StayOnSite;
    job->StayInStartDir = c_.StayInStartDir;
    job->TreatAsDir = c_.TreatAsDir;
    job->SkipQueryUrls = c_.SkipQueryUrls;
    job->BlankMarkedSections = c_.BlankMarkedSections;
    job->WebUser = c_.WebUser;
    job->WebPassword = c_.WebPassword;
    job->ProxyServer = c_.ProxyServer;
    job->ProxyUser = c_.ProxyUser;
    job->ProxyPassword = c_.ProxyPassword;
    job->ReportAllUrls = c_.ReportAllUrls;
    job->ReturnedScopeStartDir = c_.ReturnedScopeStartDir;
    job->CrawlExcDyn = c_.CrawlExcDyn;
    job->ValBookmarks = c_.ValBookmarks;
    // The scan's lists, shared read-only: no copy per job.
    job->ExcludedPrefixes = c_.ExtractorSettings.ExcludedPrefixes;
    job->ExcludedExts = c_.ExtractorSettings.ExcludedExts;
    job->WebPageExts = c_.ExtractorSettings.WebPageExts;
    job->JsLinksFile = c_.JsLinksFile;
    job->CookieStore = c_.CookieStore;
    job->CAFile = c_.CAFile;
    return job;
}

// Resumes a job listed last in JobList. A job whose thread cannot start is freed, removed and
// logged instead of being waited for.
bool TRunLoop::StartJob(TCrawlerThread* job, const std::string& url) {
    try {
        job->Resume();
        return true;
    } catch (const std::exception& e) {
        // Looked up by object, so the right entry goes even if a URL is listed twice. The job is
        // freed here, and the caller must not touch it after a false result.
        RemoveJob(c_.JobList.IndexOfObject(job));
        c_.LogMsg("Error creating Job Thread for URL: " + url + "\r\n" + e.what());
        return false;
    }
}

void TRunLoop::RemoveJob(int i, bool finished) noexcept {
    if (i < 0 || i >= c_.JobList.Count()) return;
    auto* job = static_cast<TCrawlerThread*>(c_.JobList.Objects(i));
    c_.JobList.SetObject(i, nullptr);
    bool handedOver = false;
    if (finished && job) {
        try {
            if (!reaper_)
                reaper_ = std::make_unique<plat::TWorkQueue<TCrawlerThread*>>([](TCrawlerThread*& j) { FreeJobQuietly(j); });
            reaper_->Post(job);
            handedOver = true;
        } catch (...) {
        }
    }
    if (!handedOver) FreeJobQuietly(job);
    try {
        c_.JobList.Delete(i);
    } catch (...) {
    }
}

void TRunLoop::ValidationPass() {
    TQueueBatch batch(c_.QueueDb);
    // Entries are taken from the front by position; the list is emptied when the pass ends.
    int next = 0;
    auto more = [&] { return next < c_.ValidationList.Count(); };
    while (more() || c_.JobList.Count() > 0) {
        ProcessMessages();
        if (Stopped()) {
            next = c_.ValidationList.Count();
            StopRunningJobs();
        }
        Pause();
        if (c_.JobList.Count() < c_.MaxJobs && more()) {
            const std::string entry = Trim(c_.ValidationList[next++]);
            if (entry.empty()) continue;
            const TMarkerRule* rule = nullptr;
            for (const TMarkerRule& r : kCheckRules)
                if (Holds(entry, r.Marker)) {
                    rule = &r;
                    break;
                }
            const std::string url = rule ? Trim(std::string_view(entry).substr(0, entry.find(rule->Marker))) : entry;
            if (url.empty()) continue;
            if (rule && !rule->Fetched) {
                AnswerUnfetched(c_, url, "", rule->Kind == std::string_view("oth"), false);
                c_.MarkReported(url);
                continue;
            }
            if (Stopped() || !InReturnedScope(url, c_)) continue;
            TCrawlerThread* job = nullptr;
            try {
                job = NewJob(url, rule ? rule->Kind : "htm", false, rule != nullptr);
                c_.JobList.AddObject(url, job);
            } catch (const std::exception& e) {
                if (job && c_.JobList.IndexOfObject(job) < 0) FreeJobQuietly(job);
                c_.LogMsg("Error creating Job Thread for URL: " + url + "\r\n" + e.what());
                throw EJobCreateError(std::string("Error creating Job Thread for URL: ") + url + "\r\n" + e.what());
            }
            StartJob(job, url);
            continue;
        }
        Pause();
        ProcessMessages();
        bool took = false;
        for (int i = c_.JobList.Count() - 1; i >= 0; --i) {
            auto* job = static_cast<TCrawlerThread*>(c_.JobList.Objects(i));
            if (!job || !job->IsFinished()) continue;
            took = true;
            const std::string url = c_.JobList[i];
            if (!Stopped()) {
                if (job->Truncated) c_.LogMsg("Page truncated at 32 MB: " + url);
                try {
                    std::string description = job->Description;
                    const bool ok = job->Status == "OK";
                    if (ok)
                        if (const char* text = OkDescriptionOf(job->LinkKind)) description = text;
                    const std::string anchors = job->LinkKind == "htm" && ok && c_.ValBookmarks && job->Anchors.Count() > 0
                                                    ? AnchorsText(job->Anchors)
                                                    : "";
                    c_.UpdateResult(url, "", description, job->Status, job->ContentType, job->ContentLength,
                                    job->LastModified, c_.IsReported(url), anchors);
                } catch (...) {
                }
            }
            RemoveJob(i, true);
        }
        AwaitJobEnd(took);
    }
    c_.ValidationList.Clear();
    Pause();
    ProcessMessages();
}

void TRunLoop::CrawlPass() {
    TQueueBatch batch(c_.QueueDb);
    int next = 0;
    auto more = [&] { return next < c_.CrawlList.Count(); };
    while (more() || c_.JobList.Count() > 0) {
        ProcessMessages();
        if (Stopped()) {
            next = c_.CrawlList.Count();
            StopRunningJobs();
        } else {
            ProcessMessages();
        }
        Pause();
        ProcessMessages();
        if (c_.JobList.Count() < c_.MaxJobs && more()) {
            const std::string url = Trim(c_.CrawlList[next++]);
            if (url.empty() || c_.IsReported(url) || Stopped() || !InCrawlScope(url, c_)) continue;
            TCrawlerThread* job = nullptr;
            try {
                job = NewJob(url, "htm", true, false);
                c_.JobList.AddObject(url, job);
                ProcessMessages();
                Pause();
                if (StartJob(job, url) && c_.MarkCrawled(url)) c_.LogMsg("Complete: " + url);
            } catch (const std::exception& e) {
                if (job && c_.JobList.IndexOfObject(job) < 0) FreeJobQuietly(job);
                if (dynamic_cast<const ECrawlerError*>(&e)) throw;   // a bad pause setting ends the run
                c_.LogMsg("Error creating Job Thread for URL: " + url + "\r\n" + e.what());
            }
            continue;
        }
        Pause();
        ProcessMessages();
        bool took = false;
        for (int i = c_.JobList.Count() - 1; i >= 0; --i) {
            ProcessMessages();
            if (i >= c_.JobList.Count()) continue;
            auto* job = static_cast<TCrawlerThread*>(c_.JobList.Objects(i));
            if (!job || !job->IsFinished()) continue;
            took = true;
            const std::string url = c_.JobList[i];
            if (!Stopped()) TakeCrawlResult(*job, url);
            RemoveJob(i, true);
        }
        AwaitJobEnd(took);
    }
    c_.ClearCrawlList();
    Pause();
    ProcessMessages();
}

// The results of one crawled page: its links are reported and queued, then its own row.
void TRunLoop::TakeCrawlResult(TCrawlerThread& job, const std::string& url) {
    const bool ok = job.Status == "OK";
    std::string trimmed;   // a link with blanks around it, trimmed
    c_.CurrentPage = url;
    if (job.Truncated) c_.LogMsg("Page truncated at 32 MB: " + url);
    if (c_.ValBookmarks && c_.Level < c_.LevelCount) {
        const TLinkKeys bookmarkKeys(job.BookmarkKeys, job.BookmarkLinks, c_.Urls, c_.Results);
        for (int k = 0; k < job.BookmarkLinks.Count(); ++k) {
            try {
                c_.AddBookmarkLink(job.BookmarkLinks[k], bookmarkKeys.At(k));
            } catch (...) {
            }
        }
    }
    if (c_.Debug) {
        std::string text = "Crawled Page: " + url + "\r\nReturned URLs to Crawl\r\n";
        for (int k = 0; k < job.CrawlLinks.Count(); ++k) text += job.CrawlLinks[k] + "\r\n";
        c_.LogMsg(text);
    }
    try {
        std::string anchors;
        if (ok) {
            if (c_.ValBookmarks && job.Anchors.Count() > 0) anchors = AnchorsText(job.Anchors);
            const TLinkKeys checkKeys(job.CheckKeys, job.CheckLinks, c_.Urls, c_.Results);
            for (int k = 0; k < job.CheckLinks.Count(); ++k) {
                try {
                    const TUrlTable::LinkKey* key = checkKeys.At(k);
                    const std::string& link = Trimmed(job.CheckLinks[k], trimmed);
                    const bool other = Holds(link, kMarkOther);
                    if (other || Holds(link, kMarkMail) || Holds(link, kMarkFtp)) {
                        c_.AddOtherSchemeLink(link);
                        const std::string target = Trim(std::string_view(link).substr(0, link.find("<|")));
                        const bool reported = c_.IsReported(target);
                        AnswerUnfetched(c_, target, url, other, reported);
                        if (!reported) c_.MarkReported(target);
                    } else {
                        c_.AddValidationLink(link, key);
                    }
                } catch (...) {
                }
            }
            const TLinkKeys crawlKeys(job.CrawlKeys, job.CrawlLinks, c_.Urls, c_.Results);
            for (int k = 0; k < job.CrawlLinks.Count(); ++k) {
                try {
                    const TUrlTable::LinkKey* key = crawlKeys.At(k);
                    const std::string& link = Trimmed(job.CrawlLinks[k], trimmed);
                    if (link.empty()) continue;
                    if (c_.Level < c_.LevelCount - 1) {
                        c_.AddNextLevelCrawl(link, key);
                    } else if (const TUrlTable::Entry* e =
                                   key && key->bare ? c_.Urls.Find(link, key->hash) : c_.Urls.Find(link);
                               !(e && e->Has(TUrlTable::fReported)) && !c_.QueueDb.IsCrawled(link, e) &&
                               !TCrawlerMain::InCrawlList(e)) {
                        // A page still waiting in this pass's crawl list is fetched by it: a
                        // check as well would ask the server for it a second time.
                        c_.AddValidationLink(link, key);
                    } else if (InReturnedScope(link, c_)) {
                        // A page already reported still gains this page as a referrer.
                        c_.ReportFoundLink(link, "htm", key);
                    }
                } catch (...) {
                }
            }
        }
        const bool targetIsNew = job.Redirected && !c_.IsCrawled(job.RedirectTarget);
        if (job.Redirected) c_.MarkCrawled(job.RedirectTarget);
        c_.UpdateResult(url, "", job.Description, job.Status, job.ContentType, job.ContentLength, job.LastModified,
                        false, anchors);
        if (targetIsNew)
            c_.TakeRedirectResult(job.RedirectTarget,
                                  {job.Description, job.Status, job.ContentType, job.ContentLength, job.LastModified, anchors});
    } catch (...) {
    }
}

void TRunLoop::BookmarkPass() {
    const int count = c_.BookmarkRecords.Count();
    for (int k = 0; k < count && !Stopped(); ++k) {
        try {
            const std::string record = c_.BookmarkRecords[k];
            const size_t sep = record.find("<|>");
            const std::string link = record.substr(0, sep);
            const std::string page = sep == std::string::npos ? "" : record.substr(sep + 3);
            c_.LogMsg("bookmark - " + IntToStr(count - k - 1) + " - " + record);
            if (c_.IsReported(link)) {
                c_.UpdateResult(link, page, "", "Unknown", "N/A", "N/A", "N/A", true, "");
                continue;
            }
            const size_t hash = link.find('#');
            const std::string pageUrl = link.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
            const TUrlTable::Entry* pageEntry = c_.Urls.Find(pageUrl);
            const bool found =
                c_.Results.PageHasBookmarkRow(pageEntry ? pageEntry->row : kUnknownRow, pageUrl, anchor);
            c_.UpdateResult(link, page, found ? "Bookmark Found" : "Bookmark Not Found", found ? "OK" : "Failed", "N/A",
                            "N/A", "N/A", false, "");
            c_.MarkReported(link);
        } catch (...) {
        }
    }
}

void TRunLoop::CleanUp() noexcept {
    try {
        c_.ClearCrawlList();
    } catch (...) {
    }
    for (int i = c_.JobList.Count() - 1; i >= 0; --i) {
        try {
            if (auto* job = static_cast<TCrawlerThread*>(c_.JobList.Objects(i))) job->StopJob();
        } catch (...) {
        }
        RemoveJob(i);
    }
    // The emptied store is not needed before the next scan: it is renewed while the results
    // are handled.
    if (!c_.Debug) c_.QueueDb.ResetQueueDbBehind();
}

}  // namespace

bool TCrawlerMain::TakeRedirectResult(const std::string& target, const TPageResult& result) {
    if (target.empty() || IsReported(target) || !RedirectPolicyAllows(target, *this)) return false;
    if (!RedirectResults.emplace(target, result).second) return false;
    // Its row is final now: a later check of the target only adds a referrer.
    TUrlTable::Entry& entry = Urls.Get(target);
    entry.flags |= TUrlTable::fReported;
    // An empty referrer records nothing: this only asks whether the target has a row yet.
    entry.row = Results.FoundReferrerRow(entry.row, target, "", kUnknownRow);
    if (entry.row != kUnknownRow) StorePageResult(target, entry, result);
    return true;
}

void TCrawlerMain::RunScan() {
    if (StopRequested) return;
    if (Scheme != "http" && Scheme != "https") throw ECrawlerError(kSchemeErrorText);
    // The extension lists of the Lists folder; a file that cannot be read empties its list.
    for (auto [list, file] : {std::pair{&ExcludedExts, "Lists\\exclude.lls"}, std::pair{&WebPageExts, "Lists\\webext.lls"}}) {
        const std::string path = plat::AppPath(AppFolder(), file);
        if (!plat::FileExists(path)) continue;
        try {
            list->LoadFromFile(path);
        } catch (...) {
            list->Clear();
        }
    }
    if (StopRequested) return;
    SyncExtractorSettings();   // the lists the jobs share, made once
    settingsSynced_ = true;
    TRunLoop(*this).Run();
}

}  // namespace prowl
