#include "orphans/lfscrawlerthread.h"

#include <exception>
#include <memory>

#include "crawl/DirUtils.h"
#include "orphans/lfscrawlerdm.h"
#include "platform/strings.h"

namespace prowl {

using plat::Trim;

namespace {

// The worker of one job, published in the job's DataModule while it lives and freed on every path.
class TWorkerHold {
public:
    explicit TWorkerHold(std::atomic<TLFSCrawlerDM*>& slot) : slot_(slot), dm_(std::make_unique<TLFSCrawlerDM>()) {
        slot_.store(dm_.get(), std::memory_order_release);
    }
    ~TWorkerHold() { Free(); }
    TLFSCrawlerDM& operator*() const { return *dm_; }
    TLFSCrawlerDM* operator->() const { return dm_.get(); }
    void Free() {
        slot_.store(nullptr, std::memory_order_release);
        try {
            dm_.reset();
        } catch (...) {
        }
    }

private:
    std::atomic<TLFSCrawlerDM*>& slot_;
    std::unique_ptr<TLFSCrawlerDM> dm_;
};

}  // namespace

TLFSCrawlerThread::TLFSCrawlerThread() { FreeOnTerminate = false; }

TLFSCrawlerThread::~TLFSCrawlerThread() { WaitFor(); }

void TLFSCrawlerThread::FreeJob() {
    WaitFor();
    delete this;
}

void TLFSCrawlerThread::Execute() {
    const bool pageJob = Mode == lfsLocalPage || Mode == lfsFtpPage;
    try {
        switch (Mode) {
            case lfsFtpFolder: ScanFtpFolder(); break;
            case lfsFtpPage: AnalyzePage(true); break;
            case lfsLocalPage: AnalyzePage(false); break;
            default: ScanLocalFolder(); break;
        }
    } catch (...) {
        std::string line = pageJob ? "File Scan Error: ECF1208" : "Folder Scan Error: ECF1208";
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            line += std::string("\r\n") + e.what();
        } catch (...) {
        }
        try {
            LogLines.Add(std::move(line));
        } catch (...) {
        }
    }
    finished_.store(true, std::memory_order_release);
}

void TLFSCrawlerThread::ScanLocalFolder() {
    Subfolders.Clear();
    ListSubfolders(Item, Item, Subfolders);
    if (int self = Subfolders.IndexOf(Item); self >= 0) Subfolders.Delete(self);
    ExcludeSubfolders(Subfolders, ExcludedFolders, '/');

    Files.Clear();
    Pages.Clear();
    plat::TStringList found;
    if (ListFiles(Item, Item, found) <= 0) return;
    for (int i = 0; i < found.Count(); ++i) {
        std::string file = Trim(found[i]);
        if (file.empty()) continue;
        const std::string ext = plat::ExtractFileExt(file);
        if (FileTypeCounts(ext, FileTypes, AllFileTypes, ExcludeFileTypes)) Files.Add(file);
        if (WebPageExts.IndexOf(ext) >= 0) Pages.Add(file);
    }
}

void TLFSCrawlerThread::GiveFtpAccount(TLFSCrawlerDM& dm) const {
    dm.IsFtp = true;
    dm.FtpUser = FtpUser;
    dm.FtpPassword = FtpPassword;
    dm.FtpPassive = FtpPassive;
    dm.ProxyServer = ProxyServer;
    dm.ProxyUser = ProxyUser;
    dm.ProxyPassword = ProxyPassword;
    dm.Timeout = Timeout;
}

void TLFSCrawlerThread::ScanFtpFolder() {
    Files.Clear();
    Pages.Clear();
    Subfolders.Clear();
    plat::TStringList lines;
    {
        TWorkerHold dm(dm_);
        GiveFtpAccount(*dm);
        dm->FileRoot = Item;
        std::string error;
        dm->ListFtpFolder(Item, error);
        if (Terminated()) return;
        ErrorText = error;
        LogLines.AddStrings(dm->LogLines);
        Subfolders = dm->SubfolderUrls;
        lines = dm->FileLines;
    }
    if (int self = Subfolders.IndexOf(Item); self >= 0) Subfolders.Delete(self);
    ExcludeSubfolders(Subfolders, ExcludedFolders, '\\');

    FtpDetails.Clear();
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = Trim(lines[i]);
        const std::string key = line.substr(0, line.find(kDetailSep));
        if (key.empty()) continue;
        // Only the name's own dot counts, not one of a folder.
        const std::string ext = plat::ExtractFileExt(key);
        if (FileTypeCounts(ext, FileTypes, AllFileTypes, ExcludeFileTypes)) {
            Files.Add(key);
            FtpDetails.Add(std::move(line));
        }
        if (WebPageExts.IndexOf(ext) >= 0) Pages.Add(key);
    }
}

void TLFSCrawlerThread::AnalyzePage(bool ftp) {
    TWorkerHold dm(dm_);
    if (ftp) GiveFtpAccount(*dm);
    dm->FileRoot = FileRoot;
    dm->SiteBaseUrl = SiteBaseUrl;
    dm->FileTypes = FileTypes;
    dm->AllFileTypes = AllFileTypes;
    dm->ExcludeFileTypes = ExcludeFileTypes;
    dm->Settings.ExcludedExts = ExcludedExts;
    dm->Settings.WebPageExts = WebPageExts;
    dm->Settings.TreatAsDir = TreatAsDir;
    dm->Settings.JsLinksFile = JsLinksFile;
    dm->Logging = Logging;
    dm->DebugTrace = DebugTrace;

    std::string error;
    if (ftp)
        dm->DownloadFtpPage(Item, error);
    else
        dm->LoadLocalPage(Item, error);
    if (Terminated()) return;
    ErrorText = error;
    LogLines.AddStrings(dm->LogLines);
    FoundLinks = dm->FoundLinks;
}

}  // namespace prowl
