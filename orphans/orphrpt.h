// The orphan file analysis wizard "Orphan File Analysis Wizard" without its window: the values of
// its pages, the page order and button states, the checks of Start with their messages, the
// settings it loads from and stores to the registry (globally or as an orphan-analysis project)
// and the results the launcher reads. The Qt pages (orphans/ui/orphRptf.h) bind widgets to it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/selprojects.h"
#include "orphans/UPTSysFolderDlg.h"
#include "platform/prompts.h"
#include "platform/stringlist.h"

namespace plat {
class TRegistry;
}

namespace prowl {

class Tdb;

// The key of an orphan-analysis project (the name trimmed).
std::string OFAProjectKey(const std::string& projectName);

// The wizard's pages, in order; the page of the analysis type not selected is skipped.
enum TOrphPage : int { opType = 0, opLocal = 1, opFtp = 2, opExcluded = 3, opFileTypes = 4 };

// The three choices of page 1 (rbLFS, rbFTP, rbOpenSaved) and of page 5.
enum class TAnalysisChoice { Local, Ftp, OpenSaved };
enum class TFileTypeChoice { All, Include, Exclude };

inline constexpr const char* kOrphWizardCaption = "Orphan File Analysis Wizard";
inline constexpr const char* kExcFolderCaptionLocal =
    "Please enter the folder paths, if any, that you want to exclude from the analysis. (for example: "
    "/var/www/reports/)";
inline constexpr const char* kExcFolderCaptionFtp =
    "Please enter the folder paths, if any, that you want to exclude from the analysis. (for example: reports/)";

// The values the launcher takes after Start (normalised for the selected type).
struct TorphRptResults {
    bool Ftp = false;
    int Threads = 6;
    std::string FtpServer, FtpUser, FtpPassword;   // trimmed; the password in plain text
    int FtpPort = 21;
    bool FtpPassive = false;
    std::string FtpStartPath, FtpBaseUrl;   // with "/" added for an FTP analysis
    std::string WebRoot;                    // with "/" added for a local analysis
    std::string LocalBaseUrl;               // with "/" added for a local analysis
};

class TorphRpt {
public:
    // appFolder: the program folder with its trailing "/"; tdb encodes and decodes the stored
    // password; prompts shows the boxes and the input box.
    TorphRpt(std::string appFolder, Tdb& tdb, plat::Prompts& prompts);

    // ---- the controls' values
    TAnalysisChoice Choice = TAnalysisChoice::Local;
    int threadsSpinEdit = 6;                // 1 to 1000
    std::string FTPServerEdit;
    int FTPPortEdit = 21;                   // 0 (an empty box) to 65535
    bool cbFTPPassive = false;
    std::string FTPUserName, FTPPassword, FTPStartingPathEdit, FTPBaseURLEdit, FTPDefaultPageEdit;
    std::string LFSStartFolderEdit, LFSBaseURLEdit, LFSDefaultPageEdit;
    TFileTypeChoice FileTypes = TFileTypeChoice::All;
    std::vector<std::string> IncFileTypesMemo, ExcFileTypesMemo;
    // The list page 4 shows, and the kept lists of the two analysis types.
    std::vector<std::string> ExcFolderMemo;
    std::vector<std::string> LocalExcFolders, FtpExcFolders;

    // ---- page and button state
    int Page = opType;
    bool BackEnabled = false, NextEnabled = true, StartEnabled = false;
    bool NextDefault = true, StartDefault = false;
    std::string CloseCaption = "&Close";
    bool AddFolderEnabled = true;
    std::string ExcFolderCaption = kExcFolderCaptionLocal;
    bool IncListEnabled = false, ExcListEnabled = false;

    // Held while a picked project loads and after "Save..."; "" otherwise.
    std::string ProjectName;
    TorphRptResults Results;

    // Picks an orphan-analysis project (the project picker for kind 1): true with the name on
    // OK. Empty: no picker, so the saved-project choice stays on page 1.
    std::function<bool(std::string& name)> PickProject;
    // Test hook: called with each value name before it is read (it may throw).
    std::function<void(const std::string& name)> OnReadValue;
    // The folder-browse dialog of the two folder choices.
    TPTSysFolderDlg SelDirDlg{"SelDirDlg"};

    // The pages in order for the selected type.
    std::vector<int> PageOrder() const;
    bool Ftp() const { return Choice == TAnalysisChoice::Ftp; }
    // The help context of the page shown.
    int HelpContext() const;

    void FormCreate();
    void LoadSettings();
    // Checks the values and writes them; false (storing nothing) at the first failed check.
    bool StoreSettings();
    int AskProjectName();
    plat::TStringList ListProjects();

    void rbFTPClick();
    void rbAllFileTypesClick();
    void Button3Click();   // Next
    void Button4Click();   // Back
    bool Button2Click();   // Start: true when the wizard closes with OK
    void Button5Click();   // Save...
    // false keeps the wizard open; ok: it closes through Start.
    bool FormCloseQuery(bool ok);
    // Focus-leave checks: false puts the focus back.
    bool FTPServerEditExit();
    bool ExcFolderMemoExit();
    void LFSStartFolderEditButtonClick();
    void AddFolderButtonClick();
    void SelDirDlgInitialized(TPTSysFolderDlg& dlg);
    void SelDirDlgSelChanged(TPTSysFolderDlg& dlg);

    // The launcher's values: the type lists as comma text, trimmed.
    std::string IncludeTypesText() const;
    std::string ExcludeTypesText() const;
    std::string ExcludedFolderText() const;

private:
    std::string Key() const;
    void ShowPage(int page);
    bool Fail(const std::string& message);
    bool RunFolderDialog(const std::string& title);

    std::string appFolder_;
    Tdb& tdb_;
    plat::Prompts& prompts_;
};

}  // namespace prowl
