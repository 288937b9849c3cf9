#include "orphans/ofamain.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/filetypes.h"
#include "crawl/CrawlerMainf.h"
#include "crawl/DirUtils.h"
#include "crawl/parseutils.h"
#include "orphans/lfscrawlerdm.h"
#include "orphans/lfscrawlerthread.h"
#include "platform/apppaths.h"
#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

using plat::IntToStr;
using plat::LowerCase;
using plat::StartsText;
using plat::StringReplaceAll;
using plat::Trim;

namespace {

// The start folder of the run could not be listed: the run ends with this error rather than
// reporting a site without orphans.
class EStartFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void RemoveQuietly(const std::string& path) noexcept {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The lines of a job's list as one text, trimmed.
std::string JoinedTrimmed(const plat::TStringList& lines) {
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return Trim(text);
}

// Items of a comma text, as a string list.
plat::TStringList ListOfCommaText(const std::string& text) {
    plat::TStringList list;
    for (std::string& item : plat::SplitCommaText(text)) list.Insert(list.Count(), std::move(item));
    return list;
}

// The lower-case extension of an FTP location, taken after its "/" became "\" so only the
// file name's own dot counts.
std::string FtpExtension(const std::string& location) {
    return LowerCase(plat::ExtractFileExt(StringReplaceAll(location, "/", "\\")));
}

}  // namespace

// --- item lists --------------------------------------------------------------------------

void TOFAMain::TItemQueue::Push(std::string s) {
    Known.insert(s);
    Items.push_back(std::move(s));
}

std::string TOFAMain::TItemQueue::Pop() {
    std::string s = std::move(Items[Head++]);
    if (Head == Items.size()) {
        Items.clear();
        Head = 0;
    }
    return s;
}

void TOFAMain::TItemQueue::Clear() {
    Items.clear();
    Head = 0;
    Known.clear();
}

void TOFAMain::TCandidates::Add(const std::string& s) {
    if (Exact.count(s)) return;
    const size_t i = Items.size();
    Items.push_back(s);
    Details.emplace_back();
    Alive.push_back(1);
    HasDetails.push_back(0);
    ++AliveCount;
    Exact.emplace(s, i);
    Folded[s].push_back(i);
}

void TOFAMain::TCandidates::Remove(size_t i) {
    if (!Alive[i]) return;
    Alive[i] = 0;
    --AliveCount;
    Exact.erase(Items[i]);
}

void TOFAMain::TCandidates::RemoveFolded(const std::string& s) {
    auto it = Folded.find(s);
    if (it == Folded.end()) return;
    for (size_t i : it->second) Remove(i);
    Folded.erase(it);
}

long TOFAMain::TCandidates::Find(const std::string& s) const {
    auto it = Exact.find(s);
    return it == Exact.end() ? -1 : static_cast<long>(it->second);
}

void TOFAMain::TCandidates::Clear() { *this = TCandidates(); }

// --- window life ---------------------------------------------------------------------------

TOFAMain::TOFAMain(std::string appFolder, const std::vector<std::string>& args) : appFolder_(std::move(appFolder)) {
    ScanLogFile = appFolder_ + "ofa_scan.log";
    DebugLogFile = appFolder_ + "ofa_debug.log";
    FtpDetailFile = UniqueFileName(plat::AppPath(appFolder_, "~tmp\\~ftpofatmp"));
    JsLinksFile = plat::AppPath(appFolder_, "lists\\jslinks.lls");
    try {
        DebugTrace = HasDebugSwitch(args);
    } catch (...) {
        DebugTrace = false;
    }
}

TOFAMain::~TOFAMain() { CleanUp(); }

void TOFAMain::FormShow() {
    if (Ftp()) {
        FtpRootUrl = "ftp://" + FtpServer + ":" + IntToStr(FtpPort);
        FTPServerLabel = "FTP Server: " + FtpRootUrl;
        FTPServerLabelVisible = true;
        if (FtpStartPath.empty()) FtpStartPath = "/";
        FtpStartPath = StringReplaceAll(FtpStartPath, "\\", "/");
        if (FtpStartPath[0] != '/') FtpStartPath.insert(0, "/");
        FtpRootUrl += FtpStartPath;
        AnalysisTypeLabel = "Analysis Type: FTP";
        StartFolderLabel = "Starting Folder: " + FtpStartPath;
    } else {
        FTPServerLabelVisible = false;
        AnalysisTypeLabel = "Analysis Type: Local File System";
        StartFolderLabel = "Starting Folder: " + LocalStartFolder;
    }
    SetStatusText(kOfaInitializing);
}

bool TOFAMain::TakeFirstActivation() {
    if (!FirstActivation) return false;
    FirstActivation = false;
    return true;
}

void TOFAMain::SetStatusText(const std::string& text) {
    StatusText = text;
    if (OnStatusText) OnStatusText(text);
}

void TOFAMain::LogMsg(const std::string& text) {
    if (Logging) AppendLineToFile(ScanLogFile, text);
}

void TOFAMain::AppendLineToFile(const std::string& path, const std::string& line) noexcept {
    TCrawlerMain::AppendLineToFile(path, line);
}

bool TOFAMain::IsQueued(const std::string& item) const { return dispatchedFolders_.count(item) != 0; }

void TOFAMain::StopAnalysis() {
    SetStatusText(kOfaStopping);
    StopFlag = true;
    plat::Application::ProcessMessages();
}

void TOFAMain::Button1Click() {
    try {
        StopAnalysis();
    } catch (...) {
    }
    if (OnClose) OnClose();
}

void TOFAMain::WMRunAnalysis() {
    if (OnBusy) OnBusy(true);
    RemoveQuietly(ScanLogFile);
    if (!StopFlag) {
        try {
            RunAnalysis();
            if (CloseWhenDone && OnClose) OnClose();
            LogMsg(kOfaRunComplete);
        } catch (...) {
            const std::string error = plat::ExceptionText(std::current_exception());
            try {
                StopAnalysis();
            } catch (...) {
            }
            LogMsg("** ERROR - " + error);
            // The window stays open and says why, until the user closes it with Stop. The error
            // is set last: window events run while the jobs are stopped, and whoever sees it
            // then also sees the status that tells it.
            SetStatusText("** ERROR - " + error);
            ErrorText = error;
        }
    }
    if (OnBusy) OnBusy(false);
    RemoveQuietly(FtpDetailFile);
}

// --- the run -------------------------------------------------------------------------------

void TOFAMain::RunAnalysis() {
    AnalysisSucceeded = false;
    ErrorText.clear();
    if (StopFlag) return;
    CandidateFiles.Clear();
    candidates_.Clear();
    doneItems_.clear();
    dispatchedFolders_.clear();
    std::exception_ptr failure;
    try {
        const auto run = [this] {
            Prepare();
            if (StopFlag) return;
            NormaliseExcludedFolders();
            FolderPass();
            if (StopFlag) return;
            DefaultPages();
            if (StopFlag) return;
            PagePass();
            if (StopFlag) return;
            Details();
            if (StopFlag) return;
            for (size_t i = 0; i < candidates_.Items.size(); ++i) {
                if (!candidates_.Alive[i]) continue;
                const std::string& c = candidates_.Items[i];
                CandidateFiles.Add(candidates_.HasDetails[i] ? c + std::string(kDetailSep) + candidates_.Details[i]
                                                             : c);
            }
            SetStatusText(kOfaCompleted);
            LogMsg(kOfaCompleted);
            AnalysisSucceeded = true;
        };
        run();
    } catch (...) {
        failure = std::current_exception();
    }
    CleanUp();
    if (failure) {
        CandidateFiles.Clear();
        std::rethrow_exception(failure);
    }
}

void TOFAMain::Prepare() {
    excludedExts_.Clear();
    webPageExts_.Clear();
    const auto load = [this](const char* rel, plat::TStringList& list) {
        try {
            LoadFileToList(plat::AppPath(appFolder_, rel), list);
        } catch (...) {
            list.Clear();
        }
    };
    load("Lists\\exclude.lls", excludedExts_);
    const std::string webext = plat::AppPath(appFolder_, "Lists\\webext.lls");
    if (std::filesystem::exists(webext)) {
        load("Lists\\webext.lls", webPageExts_);
    } else {
        // A program folder without the list (a first start) reads pages by the built-in web
        // extensions, as the file types do; otherwise no page is read and every file is an orphan.
        std::string_view builtIn = TFileTypes::kBuiltinWeb;
        while (!builtIn.empty()) {
            const size_t end = std::min(builtIn.find(';'), builtIn.size());
            if (end > 0) webPageExts_.Add(std::string(builtIn.substr(0, end)));
            builtIn.remove_prefix(std::min(end + 1, builtIn.size()));
        }
    }
    if (StopFlag) return;
    folderQueue_.Clear();
    pagesToAnalyse_.Clear();
    RemoveQuietly(DebugLogFile);
    // The FTP detail file lives in ~tmp, which a link scan may never have made.
    std::error_code ec;
    std::filesystem::create_directories(plat::AppPath(appFolder_, "~tmp\\"), ec);

    fileTypes_.Clear();
    allFileTypes_ = false;
    excludeFileTypes_ = false;
    if (FileTypeMode == 1) {
        fileTypes_ = ListOfCommaText(IncludeTypes);
    } else if (FileTypeMode == 2) {
        fileTypes_ = ListOfCommaText(ExcludeTypes);
        excludeFileTypes_ = true;
    } else {
        allFileTypes_ = true;
    }
}

void TOFAMain::NormaliseExcludedFolders() {
    std::vector<std::string> entries;
    for (const std::string& raw : plat::SplitCommaText(ExcludedFolderText)) {
        std::string e = Trim(raw);
        if (e.empty()) continue;
        if (Ftp()) {
            if (StartsText("ftp://", e)) {
            } else if (e.rfind("//", 0) == 0) {
                e = "ftp:" + e;
            } else if (e[0] == '/') {
                e = "ftp://" + FtpServer + ":" + IntToStr(FtpPort) + e;
            } else {
                e = FtpRootUrl + e;
            }
        } else {
            // Local paths use "/": an entry that begins with one is a full path, any other
            // lies below the start folder.
            e = StringReplaceAll(e, "\\", "/");
            if (e[0] != '/') e = AddBackslash(LocalStartFolder) + e;
        }
        entries.push_back(std::move(e));
    }
    ExcludedFolderText = plat::CommaTextOf(entries);
    if (entries.empty()) ExcludedFolderText.clear();
    excludedFolders_.Clear();
    std::string log = "Folders being Excluded from Analysis\r\n";
    for (const std::string& e : entries) {
        excludedFolders_.Insert(excludedFolders_.Count(), e);
        log += e + "\r\n";
    }
    if (!entries.empty()) LogMsg(log);
}

TLFSCrawlerThread* TOFAMain::NewJob(int mode, const std::string& item) {
    auto* job = new TLFSCrawlerThread();
    const bool page = mode == lfsLocalPage || mode == lfsFtpPage;
    job->Mode = static_cast<TLFSJobMode>(mode);
    job->Item = item;
    job->FileRoot = page ? (Ftp() ? FtpRootUrl : LocalStartFolder) : item;
    job->SiteBaseUrl = Ftp() ? FtpBaseUrl : LocalBaseUrl;
    job->FileTypes = fileTypes_;
    job->AllFileTypes = allFileTypes_;
    job->ExcludeFileTypes = excludeFileTypes_;
    job->ExcludedFolders = excludedFolders_;
    job->ExcludedExts = excludedExts_;
    job->WebPageExts = webPageExts_;
    if (Ftp()) {
        job->FtpUser = FtpUser;
        job->FtpPassword = FtpPassword;
        job->FtpPassive = FtpPassive;
    }
    job->ProxyServer = ProxyServer;
    job->ProxyUser = ProxyUser;
    job->ProxyPassword = ProxyPassword;
    job->Timeout = Timeout;
    job->Logging = Logging;
    job->TreatAsDir = TreatAsDir;
    job->DebugTrace = DebugTrace;
    job->JsLinksFile = JsLinksFile;
    // A job's end is a queued call, so a sweep that finds nothing finished can wait for it.
    job->OnTerminate = [](plat::TThread*) {};
    return job;
}

bool TOFAMain::StartJob(int mode, const std::string& item, const char* errorPrefix) {
    TLFSCrawlerThread* job = nullptr;
    try {
        job = NewJob(mode, item);
        jobs_.push_back({item, job});
        job->Resume();
        return true;
    } catch (...) {
        const std::string cause = plat::ExceptionText(std::current_exception());
        if (job) {
            if (!jobs_.empty() && jobs_.back().Job == job) jobs_.pop_back();
            FreeJobQuietly(job);
        }
        LogMsg(errorPrefix + item + "\r\n" + (job ? cause : "Thread Object Not Created"));
        return false;
    }
}

void TOFAMain::FreeJobQuietly(TLFSCrawlerThread* job) noexcept {
    if (!job) return;
    try {
        job->Terminate();
        job->FreeJob();
    } catch (...) {
        delete job;
    }
}

void TOFAMain::AwaitJobEnd() {
    if (!jobs_.empty()) plat::Application::WaitForQueuedCall(plat::kPacingIntervalMs);
}

void TOFAMain::CheckStartFolder(const TLFSCrawlerThread& job, const std::string& item) const {
    if (item != startItem_ || job.ErrorText.empty()) return;
    throw EStartFolderError("The starting folder could not be listed: " + item + "\r\n" + job.ErrorText);
}

void TOFAMain::FolderPass() {
    plat::Application::ProcessMessages();
    if (StopFlag) return;
    startItem_ = Ftp() ? FtpRootUrl : LocalStartFolder;
    if (!Ftp()) {
        // A folder that is missing or cannot be read would list nothing, and the run would
        // report a site without orphans.
        std::error_code ec;
        std::filesystem::directory_iterator probe(startItem_, ec);
        if (ec) throw EStartFolderError("The starting folder could not be listed: " + startItem_ + "\r\n" + ec.message());
    }
    folderQueue_.Push(startItem_);
    SetStatusText(kOfaBuilding);
    LogMsg(kOfaBuilding);
    plat::PacingPause(10);
    const size_t maxJobs = static_cast<size_t>(std::max(1, MaxJobs));
    const int mode = Ftp() ? lfsFtpFolder : lfsLocalFolder;
    while (!folderQueue_.Empty() || !jobs_.empty()) {
        plat::Application::ProcessMessages();
        if (StopFlag) folderQueue_.Clear();
        if (jobs_.size() < maxJobs && !folderQueue_.Empty()) {
            const std::string folder = Trim(folderQueue_.Pop());
            if (folder.empty()) continue;
            if (StartJob(mode, folder, "Error creating Job Thread for Folder: ")) dispatchedFolders_.insert(folder);
        } else {
            bool took = false;
            try {
                for (size_t i = jobs_.size(); i-- > 0;) {
                    plat::PacingPause(0);
                    TJob j = jobs_[i];
                    if (!j.Job->IsFinished()) continue;
                    took = true;
                    if (!StopFlag) TakeFolderResult(*j.Job, j.Item);
                    jobs_.erase(jobs_.begin() + static_cast<long>(i));
                    FreeJobQuietly(j.Job);
                }
            } catch (const EStartFolderError&) {
                throw;
            } catch (...) {
                // the sweep ends; the next cycle sweeps again
            }
            if (!took) AwaitJobEnd();
        }
        plat::PacingPause(1);
    }
    LogMsg(kOfaBuildDone);
    plat::Application::ProcessMessages();
    if (StopFlag) return;
    SetStatusText(kOfaBuildDone);
    plat::Application::ProcessMessages();
}

void TOFAMain::TakeFolderResult(TLFSCrawlerThread& job, const std::string& item) {
    CheckStartFolder(job, item);
    for (int i = 0; i < job.Subfolders.Count(); ++i) {
        std::string s = Trim(job.Subfolders[i]);
        if (!s.empty() && !doneItems_.count(s) && !folderQueue_.Holds(s)) folderQueue_.Push(std::move(s));
    }
    for (int i = 0; i < job.Files.Count(); ++i) {
        const std::string f = Trim(job.Files[i]);
        if (!f.empty()) candidates_.Add(f);
    }
    if (Ftp() && job.FtpDetails.Count() > 0) AppendLineToFile(FtpDetailFile, JoinedTrimmed(job.FtpDetails));
    for (int i = 0; i < job.Pages.Count(); ++i) {
        std::string p = Trim(job.Pages[i]);
        if (!p.empty() && !pagesToAnalyse_.Holds(p)) pagesToAnalyse_.Push(std::move(p));
    }
    if (job.LogLines.Count() > 0) LogMsg(JoinedTrimmed(job.LogLines));
    doneItems_.insert(item);
}

void TOFAMain::DefaultPages() {
    SetStatusText(kOfaAnalysing);
    LogMsg(kOfaAnalysing);
    const std::string name = LowerCase(Trim(Ftp() ? FtpDefaultPage : LocalDefaultPage));
    if (name.empty() || candidates_.Empty()) return;
    for (size_t i = candidates_.Items.size(); i-- > 0;) {
        if (StopFlag) return;
        if (!candidates_.Alive[i]) continue;
        std::string c = Trim(candidates_.Items[i]);
        if (Ftp()) c = StringReplaceAll(c, "/", "\\");
        if (LowerCase(Trim(plat::ExtractFileName(c))) == name) candidates_.Remove(i);
    }
}

void TOFAMain::PagePass() {
    const size_t maxJobs = static_cast<size_t>(std::max(1, MaxJobs));
    const int mode = Ftp() ? lfsFtpPage : lfsLocalPage;
    while (!pagesToAnalyse_.Empty() || !jobs_.empty()) {
        plat::Application::ProcessMessages();
        // Once nothing is left to find, no further page is read.
        if (StopFlag || candidates_.Empty()) pagesToAnalyse_.Clear();
        if (jobs_.size() < maxJobs && !pagesToAnalyse_.Empty()) {
            const std::string page = Trim(pagesToAnalyse_.Pop());
            if (page.empty() || doneItems_.count(page) || IsQueued(page) || StopFlag) continue;
            StartJob(mode, page, "Error creating Job Thread for File: ");
        } else {
            bool took = false;
            for (size_t i = jobs_.size(); i-- > 0;) {
                plat::PacingPause(0);
                TJob j = jobs_[i];
                if (!j.Job->IsFinished()) continue;
                took = true;
                if (!StopFlag && !candidates_.Empty()) {
                    try {
                        TakePageResult(*j.Job, j.Item);
                    } catch (...) {
                        // this page's results are dropped; the pass goes on
                    }
                }
                jobs_.erase(jobs_.begin() + static_cast<long>(i));
                FreeJobQuietly(j.Job);
            }
            if (!took) AwaitJobEnd();
        }
        plat::PacingPause(1);
    }
}

void TOFAMain::TakePageResult(TLFSCrawlerThread& job, const std::string& item) {
    const std::string log = JoinedTrimmed(job.LogLines);
    if (!log.empty()) {
        if (DebugTrace)
            AppendLineToFile(DebugLogFile, log);
        else
            LogMsg(log);
    }
    // The mapping has already percent-decoded every link, so the link is compared as it is.
    for (int i = 0; i < job.FoundLinks.Count(); ++i) {
        try {
            std::string link = Trim(job.FoundLinks[i]);
            if (const size_t m = link.find("<|"); m != std::string::npos) link = Trim(link.substr(0, m));
            candidates_.RemoveFolded(link);
        } catch (...) {
        }
    }
    doneItems_.insert(item);
}

void TOFAMain::Details() {
    SetStatusText(kOfaFinishing);
    if (candidates_.Empty()) return;
    auto& c = candidates_;
    const auto setDetails = [&c](size_t i, const std::string& ext, const std::string& size, const std::string& time) {
        c.Details[i] = plat::CommaTextOf({ext, size, time});
        c.HasDetails[i] = 1;
    };
    if (Ftp()) {
        plat::TStringList lines;
        try {
            LoadFileToList(FtpDetailFile, lines);
        } catch (...) {
            lines.Clear();
        }
        if (lines.Count() == 0) {
            for (size_t i = 0; i < c.Items.size(); ++i) {
                if (StopFlag) return;
                if (c.Alive[i]) setDetails(i, FtpExtension(c.Items[i]), "0", "Unknown");
            }
            return;
        }
        // From the end of the file: the last listing line of a file stays in force.
        for (int n = lines.Count(); n-- > 0;) {
            if (StopFlag) return;
            const std::string& line = lines[n];
            const size_t sep = line.find(kDetailSep);
            const std::string key = sep == std::string::npos ? line : Trim(line.substr(0, sep));
            const long found = c.Find(key);
            if (found < 0 || c.HasDetails[static_cast<size_t>(found)]) continue;
            const size_t i = static_cast<size_t>(found);
            std::string ext = FtpExtension(key), size = "0", time = "Unknown";
            if (sep != std::string::npos) {
                try {
                    const auto items = plat::SplitCommaText(Trim(line.substr(sep + kDetailSep.size())));
                    if (!items.empty()) ext = items[0];
                    if (items.size() > 1) size = items[1];
                    if (items.size() > 2) time = items[2];
                } catch (...) {
                    size = "0";
                    time = "Unknown";
                }
            }
            setDetails(i, ext, size, time);
        }
        return;
    }
    for (size_t i = 0; i < c.Items.size(); ++i) {
        if (StopFlag) return;
        if (!c.Alive[i]) continue;
        const std::string& path = c.Items[i];
        std::string size = "0", time = "Unknown";
        try {
            plat::TDateTime created = 0, modified = 0;
            int64_t bytes = 0;
            if (GetFileInfo(path, created, modified, bytes) == 0) {
                size = IntToStr(bytes);
                time = plat::DateTimeToStr(modified);
            }
        } catch (...) {
            size = "0";
            time = "Unknown";
        }
        setDetails(i, LowerCase(plat::ExtractFileExt(path)), size, time);
    }
}

void TOFAMain::CleanUp() noexcept {
    try {
        folderQueue_.Clear();
        pagesToAnalyse_.Clear();
    } catch (...) {
    }
    while (!jobs_.empty()) {
        TLFSCrawlerThread* job = jobs_.back().Job;
        jobs_.pop_back();
        FreeJobQuietly(job);
    }
}

}  // namespace prowl
