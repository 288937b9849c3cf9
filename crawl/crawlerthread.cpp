#include "crawl/crawlerthread.h"

#include <exception>
#include <memory>

#include "crawl/crawlerdm.h"
#include "platform/strings.h"

namespace prowl {

using plat::Trim;

void DeriveFetchStatus(const std::string& statusLine, std::string& status, std::string& description) {
    size_t blank = statusLine.find(' ');
    std::string rest = blank == std::string::npos ? std::string() : Trim(statusLine.substr(blank + 1));
    if (rest.empty()) {
        status = "Unknown";
        return;
    }
    // "X 404" has no blank after its code, so status becomes "404" and description is emptied.
    size_t codeEnd = rest.find(' ');
    std::string code = rest.substr(0, codeEnd);
    if (code == "200") {
        status = "OK";
        return;
    }
    description = codeEnd == std::string::npos ? std::string() : rest.substr(codeEnd + 1);
    status = code;
}

std::string FetchHeaderValue(const plat::TStringList& headers, const std::string& name) {
    for (int i = 0; i < headers.Count(); ++i) {
        const std::string& line = headers[i];
        size_t eq = line.find('=');
        if (eq == std::string::npos || !plat::SameText(std::string_view(line).substr(0, eq), name)) continue;
        std::string value = line.substr(eq + 1);
        return value.empty() ? "Unknown" : value;
    }
    return "N/A";
}

TCrawlerThread::TCrawlerThread() {
    FreeOnTerminate = false;
    OnTerminate = [this](plat::TThread*) { JobTerminated(); };
}

TCrawlerThread::~TCrawlerThread() {
    // Has to happen here and not in the base class, because the thread body uses members that are
    // gone once this destructor ends.
    StopJob();
    WaitFor();
}

void TCrawlerThread::JobTerminated() { finished_.store(true, std::memory_order_release); }

void TCrawlerThread::StopJob() {
    stop_.store(true, std::memory_order_release);
    try {
        // Held through the whole call, so the job's thread cannot unpublish and free the worker
        // until StopTransfers has returned.
        std::lock_guard<std::mutex> lock(dmMutex_);
        if (dm_) dm_->StopTransfers();
    } catch (...) {
    }
    Terminate();
}

void TCrawlerThread::FreeJob() {
    WaitFor();
    delete this;
}

void TCrawlerThread::Execute() {
    try {
        DoJob();
    } catch (const std::exception& e) {
        Status = "Error";
        Description = std::string("File Download Error - ") + e.what();
    } catch (...) {
        Status = "Error";
        Description = "File Download Error";
    }
}

void TCrawlerThread::DoJob() {
    auto owned = std::make_unique<TCrawlerDM>(&stop_);
    TCrawlerDM& dm = *owned;
    {
        std::lock_guard<std::mutex> lock(dmMutex_);
        dm_ = owned.get();
    }
    // The worker is unpublished before it goes, so StopJob never reaches a freed one.
    struct Release {
        TCrawlerThread* job;
        std::unique_ptr<TCrawlerDM>& dm;
        ~Release() {
            {
                std::lock_guard<std::mutex> lock(job->dmMutex_);
                job->dm_ = nullptr;
            }
            try {
                dm.reset();
            } catch (...) {
            }
        }
    } release{this, owned};

    dm.Settings.CopyFrom(*this);
    dm.UseHead = UseHead;
    dm.BlankMarkedSections = BlankMarkedSections;
    dm.WebUser = WebUser;
    dm.WebPassword = WebPassword;
    dm.ProxyServer = ProxyServer;
    dm.ProxyUser = ProxyUser;
    dm.ProxyPassword = ProxyPassword;
    dm.SecurityFlags = SecurityFlags;
    dm.CookieStore = CookieStore;
    dm.CAFile = CAFile;
    dm.SetUserAgent(UserAgent);
    dm.SetTimeout(Timeout);

    Headers.Clear();
    Description.clear();
    StatusLine.clear();
    Status.clear();
    ContentType = LastModified = ContentLength = "N/A";

    std::string errorText;
    bool ok = false;
    size_t scheme = Url.find("://");
    if (scheme == std::string::npos || scheme + 3 >= Url.size())
        errorText = kInvalidHostText;
    else if (CrawlMode)
        ok = dm.FetchAndParse(Url, errorText);
    else
        ok = dm.FetchCheckOnly(Url, errorText);

    if (Terminated() || dm.Stopped()) return;

    Redirected = dm.Redirected;
    RedirectTarget = dm.RedirectTarget;
    CrawlLinks = dm.CrawlLinks();
    CheckLinks = dm.CheckLinks();
    Anchors = dm.Anchors();
    BookmarkLinks = dm.BookmarkLinks();
    for (auto [list, keys] : {std::pair{&CrawlLinks, &CrawlKeys}, std::pair{&CheckLinks, &CheckKeys},
                              std::pair{&BookmarkLinks, &BookmarkKeys}}) {
        keys->resize(static_cast<size_t>(list->Count()));
        for (int i = 0; i < list->Count(); ++i) (*keys)[static_cast<size_t>(i)] = TUrlTable::KeyOfLink((*list)[i]);
    }
    Headers = dm.Headers;
    StatusLine = dm.StatusLine;
    Description = dm.Title();

    Truncated = dm.Truncated();
    // A failure after the status line (a body cut off, a broken chunk, a time-out) is the
    // result, not the status line that came before it.
    if (!ok && !errorText.empty()) StatusLine = errorText;
    if (ok) {
        ContentType = FetchHeaderValue(Headers, "Content-Type");
        LastModified = FetchHeaderValue(Headers, "Last-Modified");
        ContentLength = FetchHeaderValue(Headers, "Content-Length");
    }
    DeriveFetchStatus(StatusLine, Status, Description);
}

}  // namespace prowl
