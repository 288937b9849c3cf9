// The controller of one orphan file analysis, behind the modal window "Running Orphan File
// Analysis": it lists every folder of the site with folder jobs, drops the default pages from
// the candidate files, reads every web page with page jobs, strikes every linked file off the
// candidates and gives each remaining file its extension, size and time. Runs on the
// user-interface thread, keeping the window alive by processing pending events in its loops.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/stringlist.h"

namespace prowl {

class TLFSCrawlerThread;

// The window's phase texts and log lines.
inline constexpr const char* kOfaInitializing = "Initializing...";
inline constexpr const char* kOfaBuilding = "Building Folder and File List...";
inline constexpr const char* kOfaBuildDone = "Folder and File List Build Completed";
inline constexpr const char* kOfaAnalysing = "Performing File Analysis";
inline constexpr const char* kOfaFinishing = "Finishing File Analysis";
inline constexpr const char* kOfaCompleted = "File Analysis Completed";
inline constexpr const char* kOfaStopping = "Stopping...";
inline constexpr const char* kOfaRunComplete = "Orphan File Analalysis Complete.";

class TOFAMain {
public:
    // appFolder: the program folder with its trailing "/"; args: the command-line parameters
    // after the program name (the debug switch). Does what the window's creation does.
    explicit TOFAMain(std::string appFolder, const std::vector<std::string>& args = {});
    // Releases the lists and every job still held (waiting for its thread).
    ~TOFAMain();
    TOFAMain(const TOFAMain&) = delete;
    TOFAMain& operator=(const TOFAMain&) = delete;

    // Run values, set between creation and showing.
    int AnalysisKind = 0;          // 1: FTP server; otherwise a local folder
    int MaxJobs = 1;               // most jobs at once
    std::string FtpServer;
    int FtpPort = 21;
    std::string FtpUser, FtpPassword;
    std::string FtpStartPath;      // arrives with a trailing "/"
    bool FtpPassive = false;
    std::string FtpBaseUrl;        // web address of FtpStartPath, trailing "/"
    std::string FtpDefaultPage;
    std::string LocalStartFolder;  // trailing "/"
    std::string LocalBaseUrl;      // trailing "/"
    std::string LocalDefaultPage;
    int FileTypeMode = 0;          // 1: only IncludeTypes; 2: all but ExcludeTypes; else all
    std::string IncludeTypes, ExcludeTypes;   // comma text of extensions with their dot
    std::string ExcludedFolderText;           // comma text; normalised by the run
    bool CloseWhenDone = false;
    int Timeout = 60;              // seconds, the FTP connections'
    std::string ProxyServer, ProxyUser, ProxyPassword;
    bool Logging = false;
    bool TreatAsDir = false;

    // Own state.
    std::string FtpRootUrl;        // "ftp://server:port/path/", set by FormShow
    bool DebugTrace = false;
    bool FirstActivation = true;
    bool StopFlag = false;
    bool AnalysisSucceeded = false;
    std::string ScanLogFile;       // program folder + "ofa_scan.log"
    std::string DebugLogFile;      // program folder + "ofa_debug.log"
    std::string FtpDetailFile;     // program folder + "~tmp/~ftpofatmp" (first free name)
    std::string JsLinksFile;
    std::string StatusText;        // the last phase text shown
    std::string ErrorText;         // the error that ended the last run; empty when none

    // After a successful run: one OrphanFileEntry line per orphan file.
    plat::TStringList CandidateFiles;

    // The window's labels, filled by FormShow.
    std::string AnalysisTypeLabel, FTPServerLabel, StartFolderLabel;
    bool FTPServerLabelVisible = false;

    // Hooks of the window: the status label (shown and repainted at once), closing the window,
    // and the busy cursor. Empty: nothing happens.
    std::function<void(const std::string&)> OnStatusText;
    std::function<void()> OnClose;
    std::function<void(bool busy)> OnBusy;

    // Forms the FTP root URL and the labels; shows "Initializing...".
    void FormShow();
    // True only at the first activation (the window then queues the run once).
    bool TakeFirstActivation();
    // The queued run: deletes the scan log, runs the analysis, closes the window when asked;
    // an error ends the run with StopFlag set, ErrorText and "** ERROR - " in the log, and the
    // window stays open showing it.
    void WMRunAnalysis();
    // The run itself; returns normally after a stop, raises on an error.
    void RunAnalysis();
    // Shows "Stopping...", sets StopFlag and processes pending events once.
    void StopAnalysis();
    // The Stop button: stops the run and closes the window.
    void Button1Click();

    void SetStatusText(const std::string& text);
    void LogMsg(const std::string& text);
    // Appends line + CR LF to path (created when missing); an empty path or any error: nothing.
    static void AppendLineToFile(const std::string& path, const std::string& line) noexcept;
    // Whether a folder was handed to a folder job.
    bool IsQueued(const std::string& item) const;
    // The jobs running now.
    int RunningJobs() const { return static_cast<int>(jobs_.size()); }

private:
    // An ordered list of items with exact look-ups (files and folders of a case-sensitive file
    // system are told apart by letter case).
    struct TItemQueue {
        std::vector<std::string> Items;
        size_t Head = 0;
        std::unordered_set<std::string> Known;
        bool Empty() const { return Head >= Items.size(); }
        bool Holds(const std::string& s) const { return Known.count(s) != 0; }
        void Push(std::string s);
        std::string Pop();
        void Clear();
    };
    // The candidate files in the order found, with exact de-duplication and a case-blind index
    // for the links that strike them off.
    struct TCandidates {
        std::vector<std::string> Items;
        std::vector<std::string> Details;   // the entry's details once known
        std::vector<char> Alive, HasDetails;
        size_t AliveCount = 0;
        std::unordered_map<std::string, size_t> Exact;
        std::unordered_map<std::string, std::vector<size_t>, plat::TFoldedHasher, plat::TFoldedEqual> Folded;
        bool Empty() const { return AliveCount == 0; }
        void Add(const std::string& s);
        // Strikes every candidate equal to s without regard to letter case.
        void RemoveFolded(const std::string& s);
        void Remove(size_t i);
        // Index of the live candidate exactly equal to s, or -1.
        long Find(const std::string& s) const;
        void Clear();
    };
    struct TJob {
        std::string Item;
        TLFSCrawlerThread* Job;
    };

    bool Ftp() const { return AnalysisKind == 1; }
    void Prepare();
    void NormaliseExcludedFolders();
    void FolderPass();
    void DefaultPages();
    void PagePass();
    void Details();
    void CleanUp() noexcept;
    TLFSCrawlerThread* NewJob(int mode, const std::string& item);
    bool StartJob(int mode, const std::string& item, const char* errorPrefix);
    void TakeFolderResult(TLFSCrawlerThread& job, const std::string& item);
    void TakePageResult(TLFSCrawlerThread& job, const std::string& item);
    // A sweep that found no finished job waits briefly for one to end instead of spinning.
    void AwaitJobEnd();
    static void FreeJobQuietly(TLFSCrawlerThread* job) noexcept;
    void CheckStartFolder(const TLFSCrawlerThread& job, const std::string& item) const;

    std::string appFolder_;
    plat::TStringList excludedExts_, webPageExts_;
    plat::TStringList fileTypes_, excludedFolders_;
    bool allFileTypes_ = true, excludeFileTypes_ = false;
    TItemQueue folderQueue_, pagesToAnalyse_;
    std::unordered_set<std::string> dispatchedFolders_, doneItems_;
    TCandidates candidates_;
    std::vector<TJob> jobs_;
    std::string startItem_;   // the folder the run starts in
};

}  // namespace prowl
