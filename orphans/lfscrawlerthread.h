// A job of the orphan analysis: one folder listed or one page read, on a thread of its own.
// The controller creates it (suspended, defaults set), fills the parameters, calls Resume,
// polls IsFinished, reads the results and calls FreeJob. Page jobs and FTP folder jobs make
// their worker (TLFSCrawlerDM) on the job's thread and free it before the job ends.
#pragma once
#include <atomic>
#include <string>

#include "platform/stringlist.h"
#include "platform/thread.h"

namespace prowl {

class TLFSCrawlerDM;

enum TLFSJobMode {
    lfsLocalFolder = 0,   // list one local folder
    lfsLocalPage = 1,     // analyse one local web page
    lfsFtpFolder = 2,     // list one FTP folder
    lfsFtpPage = 3,       // analyse one web page on the FTP server
};

class TLFSCrawlerThread : public plat::TThread {
public:
    TLFSCrawlerThread();   // suspended, FreeOnTerminate false, defaults below, lists empty
    ~TLFSCrawlerThread() override;

    // Parameters: set before Resume.
    TLFSJobMode Mode = lfsLocalFolder;
    std::string Item;              // the folder or page: a local path, or "ftp://host:port/path"
    std::string FileRoot;          // root of the file set: local folder ending "/", or FTP URL ending "/"
    std::string SiteBaseUrl;       // web address of the root, ending "/"
    plat::TStringList FileTypes;   // extensions with their dot
    bool AllFileTypes = false;
    bool ExcludeFileTypes = false;
    plat::TStringList ExcludedFolders;   // full local paths or full FTP URLs
    plat::TStringList WebPageExts;
    plat::TStringList ExcludedExts;
    std::string FtpUser, FtpPassword;
    bool FtpPassive = false;
    std::string ProxyServer;       // "host:port"; empty: direct
    std::string ProxyUser, ProxyPassword;
    int Timeout = 60;              // seconds, the FTP client's
    bool TreatAsDir = false;
    std::string JsLinksFile;       // the controller sets the program's Lists/jslinks.lls
    bool Logging = false;
    bool DebugTrace = false;

    // Results: read once IsFinished is true.
    plat::TStringList Subfolders;  // local paths without trailing "/", or FTP URLs ending "/"
    plat::TStringList Files;       // files that pass the type filter
    plat::TStringList FtpDetails;  // FTP folder jobs: one detail line per entry of Files
    plat::TStringList Pages;       // files whose extension is a web page's
    plat::TStringList FoundLinks;  // page jobs: link targets mapped to files of the set
    plat::TStringList LogLines;
    // Why the FTP listing, the FTP download or the local page failed (empty when it did not),
    // so the controller can tell a start folder that cannot be listed from an empty one. A
    // local folder job leaves it empty: a missing local folder just lists nothing, and the
    // controller tests its start folder itself.
    std::string ErrorText;

    // The job's finished flag: written with release semantics as the very last step of the job
    // (also when a job told to terminate before it ran never did any work), read with acquire,
    // so every result above is complete and visible once it is true.
    bool IsFinished() const { return finished_.load(std::memory_order_acquire) || Finished(); }
    // The worker while a page job or FTP folder job runs; null otherwise.
    TLFSCrawlerDM* DataModule() const { return dm_.load(std::memory_order_acquire); }
    // Waits until a started thread has ended, then frees the job. The pointer is gone afterwards.
    void FreeJob();

protected:
    void Execute() override;
    // The work of each mode (virtual so a test can make one fail).
    virtual void ScanLocalFolder();
    virtual void ScanFtpFolder();
    virtual void AnalyzePage(bool ftp);

private:
    void GiveFtpAccount(TLFSCrawlerDM& dm) const;
    std::atomic<bool> finished_{false};
    std::atomic<TLFSCrawlerDM*> dm_{nullptr};
};

}  // namespace prowl
