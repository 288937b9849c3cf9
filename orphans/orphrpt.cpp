/*
 * Holds the state and rules of a wizard that collects the settings of an orphan file analysis.
 * FormCreate loads the stored values, Next and Back walk the list from PageOrder, and Start or
 * Save runs StoreSettings, which checks the values, fills Results and writes the registry.
 * ProjectName selects the registry key for both loading and storing, so it must be set or cleared
 * before either. ExcFolderMemo is the working copy of one of two kept folder lists, and rbFTPClick
 * swaps it when the analysis type changes.
 */
#include "orphans/orphrpt.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/scansettings.h"
#include "crawl/DirUtils.h"
#include "crawl/parseutils.h"
#include "crawl/webdm.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace prowl {

using plat::TMsgDlgButtons;
using plat::TMsgDlgType;
using plat::TModalResult;
using plat::Trim;

namespace {

// Indexed by TOrphPage, one entry per page. The last two are not in ascending order, so do not
// sort them.
constexpr int kHelpContexts[] = {13982, 13984, 13985, 13987, 13986};

std::string ListCommaText(const std::vector<std::string>& lines) { return Trim(plat::CommaTextOf(lines)); }

// A memo's text: its lines joined by CR LF, trimmed.
std::string MemoText(const std::vector<std::string>& lines) {
    std::string out;
    // A memo of blank lines counts as empty: {"", ""} gives two CR LF pairs, which the trim
    // removes. StoreSettings relies on this for its extension checks.
    for (const std::string& l : lines) out += l + "\r\n";
    return Trim(out);
}

std::vector<std::string> ListFromCommaText(const std::string& text) {
    // Blank text gives a list without lines, not a list with one empty line.
    if (Trim(text).empty()) return {};
    return plat::SplitCommaText(Trim(text));
}

// Scheme check of a base URL (its first characters, in lower case).
bool HttpScheme(const std::string& url) {
    const std::string lower = plat::LowerCase(url);
    // rfind from position 0 can match only at the start, so "HTTP:" passes in any letter case
    // while "ftp:" or a bare host name fails.
    return lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

std::string OFAProjectKey(const std::string& projectName) { return kOFAProjectsKey + Trim(projectName); }

TorphRpt::TorphRpt(std::string appFolder, Tdb& tdb, plat::Prompts& prompts)
    : appFolder_(std::move(appFolder)), tdb_(tdb), prompts_(prompts) {
    SelDirDlg.Domain = csidlDesktop;
    SelDirDlg.Options = fdoStatusText | fdoReturnOnlyFSDirs | fdoComputers | fdoReturnFSAncestors;
    // Both handlers capture this, so the wizard must stay at its address while the dialog can call
    // them.
    SelDirDlg.OnInitialized = [this](TPTSysFolderDlg& d, TPTSysFolderDlg::Window*) { SelDirDlgInitialized(d); };
    SelDirDlg.OnSelChanged = [this](TPTSysFolderDlg& d, TPTSysFolderDlg::Window*, const std::string&) {
        SelDirDlgSelChanged(d);
    };
}

// Without a project name the settings live under the global key; with one, the same value names
// are used under that project's own key.
std::string TorphRpt::Key() const { return ProjectName.empty() ? std::string(kProwlixKey) : OFAProjectKey(ProjectName); }

std::vector<int> TorphRpt::PageOrder() const {
    // Gives pages 0, 2, 3, 4 for FTP and 0, 1, 3, 4 otherwise. OpenSaved counts as local here, so
    // a saved project has to set Choice before the order is read.
    return {opType, Ftp() ? opFtp : opLocal, opExcluded, opFileTypes};
}

int TorphRpt::HelpContext() const { return kHelpContexts[Clamp(Page, 0, 4)]; }

void TorphRpt::FormCreate() {
    Page = opType;
    Results = TorphRptResults{};
    Results.FtpPort = 21;
    Choice = TAnalysisChoice::Local;
    // Cleared before LoadSettings below, so that the wizard opens with the global settings and not
    // those of a project.
    ProjectName.clear();
    ShowPage(opType);
    LoadSettings();
}

void TorphRpt::LoadSettings() {
    // An optional lets the registry be built inside the try, where a failure just leaves the
    // current values, and still be used after it.
    std::optional<plat::TRegistry> reg;
    try {
        reg.emplace();
        if (!reg->OpenKey(Key(), true)) return;
    } catch (const std::exception&) {
        return;
    }
    auto text = [&](const char* name) {
        if (OnReadValue) OnReadValue(name);
        return Trim(reg->ReadString(name));
    };
    auto number = [&](const char* name, int def) { return plat::StrToIntDef(text(name), def); };
    try {
        // The analysis has its own thread count and falls back to the general "threads" value
        // until one is stored. Missing or unreadable numbers give 6; a stored 0 becomes 1 and 5000
        // becomes 1000.
        threadsSpinEdit = Clamp(reg->ValueExists("ofa_threads") ? number("ofa_threads", 6) : number("threads", 6), 1, 1000);
        FTPServerEdit = text("FTPServer");
        FTPPortEdit = Clamp(number("FTPPort", 21), 0, 65535);
        cbFTPPassive = text("FTPPassive") == "1";
        FTPUserName = text("FTPUserName");
        FTPPassword = tdb_.DecodePassword(text("FTPPassword"));
        FTPStartingPathEdit = text("FTPStartingPath");
        FTPBaseURLEdit = text("FTPBaseURL");
        FTPDefaultPageEdit = text("FTPDefaultPage");
        LFSStartFolderEdit = text("LFSStartFolder");
        LFSBaseURLEdit = text("LFSBaseURL");
        LFSDefaultPageEdit = text("LFSDefaultPage");
        // Values other than 1 mean local, so loading a saved project also replaces the OpenSaved
        // choice with a real type.
        Choice = number("ofa_ScanType", 0) == 1 ? TAnalysisChoice::Ftp : TAnalysisChoice::Local;
        const int ret = number("ofa_RetFileTypes", 0);
        FileTypes = ret == 1 ? TFileTypeChoice::Include : ret == 2 ? TFileTypeChoice::Exclude : TFileTypeChoice::All;
        IncFileTypesMemo = ListFromCommaText(text("ofa_IncFileTypes"));
        ExcFileTypesMemo = ListFromCommaText(text("ofa_ExcFileTypes"));
        LocalExcFolders = ListFromCommaText(text("ofa_ExcFolders"));
        // Until an FTP list has been stored, the FTP analysis starts with the folders of the local
        // one.
        FtpExcFolders =
            ListFromCommaText(reg->ValueExists("ofa_FTPExcFolders") ? text("ofa_FTPExcFolders") : text("ofa_ExcFolders"));
    } catch (const std::exception&) {
    }
    // Also runs after a failed read: values read so far stay, the rest keep their old content, and
    // these calls bring the folder list, caption and enabled states in line with whatever was
    // loaded.
    rbFTPClick();
    rbAllFileTypesClick();
}

bool TorphRpt::Fail(const std::string& message) {
    prompts_.Error(message);
    return false;
}

// Results is filled before the checks, so it holds usable values only after a return of true.
// Slashes are added to the fields of the selected type alone. The registry receives the edit
// values, trimmed but without those added slashes. The first failed check shows its message and
// ends the method before anything is written.
bool TorphRpt::StoreSettings() {
    // 1
    Results.Ftp = Ftp();
    Results.Threads = threadsSpinEdit;
    Results.FtpServer = Trim(FTPServerEdit);
    Results.FtpPort = FTPPortEdit;
    Results.FtpPassive = cbFTPPassive;
    Results.FtpUser = Trim(FTPUserName);
    Results.FtpPassword = Trim(FTPPassword);
    Results.FtpStartPath = Trim(FTPStartingPathEdit);
    Results.FtpBaseUrl = Trim(FTPBaseURLEdit);
    Results.WebRoot = Trim(LFSStartFolderEdit);
    Results.LocalBaseUrl = Trim(LFSBaseURLEdit);
    // 2
    if (!Ftp()) {
        // The slash is added before the test, so the test depends on empty text staying empty; the
        // URL and FTP path checks below work the same way.
        Results.WebRoot = AddBackslash(Results.WebRoot);
        if (Results.WebRoot.empty()) return Fail("Please enter or select a Web Root Folder.");
        Results.LocalBaseUrl = AddUrlSlash(Results.LocalBaseUrl);
        if (Results.LocalBaseUrl.empty()) return Fail("Please enter the Base URL that points to the Web Root Folder.");
        if (!HttpScheme(Results.LocalBaseUrl))
            return Fail("The Base URL: " + Results.LocalBaseUrl + " must start with either http: or https:");
    } else {
        // 3
        if (Results.FtpServer.empty()) return Fail("Please enter the FTP Server Address.");
        if (Results.FtpServer.find('/') != std::string::npos)
            return Fail("The FTP Server Address cannot contain a slash (\"/\").");
        // Port 0 stands for an empty box.
        if (Results.FtpPort == 0) return Fail("Please enter the FTP Port.");
        if (Results.FtpUser.empty()) return Fail("Please enter your FTP User Name.");
        Results.FtpStartPath = AddUrlSlash(Results.FtpStartPath);
        if (Results.FtpStartPath.empty()) return Fail("Please enter the Starting Path on the FTP Server.");
        Results.FtpBaseUrl = AddUrlSlash(Results.FtpBaseUrl);
        if (Results.FtpBaseUrl.empty())
            return Fail("Please enter the Base URL that points to the Starting Path on the FTP Server.");
        if (!HttpScheme(Results.FtpBaseUrl))
            return Fail("The Base URL: " + Results.FtpBaseUrl + " must start with either http: or https:");
    }
    // 4
    if (FileTypes == TFileTypeChoice::Include && MemoText(IncFileTypesMemo).empty())
        return Fail("Please enter the file extensions you wish to include.");
    if (FileTypes == TFileTypeChoice::Exclude && MemoText(ExcFileTypesMemo).empty())
        return Fail("Please enter the file extensions you wish to exclude.");
    // 5
    try {
        // The password is stored only in its protected form, made before anything is written so
        // that a key that cannot be read leaves the stored settings as they were.
        const std::string storedPassword = tdb_.EncodePassword(Trim(FTPPassword));
        plat::TRegistry reg;
        if (!reg.OpenKey(Key(), true)) return false;
        auto put = [&](const char* name, const std::string& value) { reg.WriteString(name, Trim(value)); };
        put("ofa_threads", plat::IntToStr(threadsSpinEdit));
        put("ofa_ScanType", Ftp() ? "1" : "0");
        put("FTPServer", FTPServerEdit);
        put("FTPPort", plat::IntToStr(FTPPortEdit));
        put("FTPPassive", BoolTo01(cbFTPPassive));
        put("FTPUserName", FTPUserName);
        // Bypasses put, so the encoded text is written exactly as it was made, without a trim.
        reg.WriteString("FTPPassword", storedPassword);
        put("FTPStartingPath", FTPStartingPathEdit);
        put("FTPBaseURL", FTPBaseURLEdit);
        put("FTPDefaultPage", FTPDefaultPageEdit);
        put("LFSStartFolder", LFSStartFolderEdit);
        put("LFSBaseURL", LFSBaseURLEdit);
        put("LFSDefaultPage", LFSDefaultPageEdit);
        put("ofa_RetFileTypes", FileTypes == TFileTypeChoice::Include   ? "1"
                                : FileTypes == TFileTypeChoice::Exclude ? "2"
                                                                        : "0");
        put("ofa_IncFileTypes", IncludeTypesText());
        put("ofa_ExcFileTypes", ExcludeTypesText());
        // Runs from the end because erase shifts the later lines down. The test compares before it
        // decrements, so the unsigned index stops after 0: three lines are visited as 2, 1, 0.
        for (size_t i = ExcFolderMemo.size(); i-- > 0;)
            if (Trim(ExcFolderMemo[i]).empty()) ExcFolderMemo.erase(ExcFolderMemo.begin() + static_cast<long>(i));
        // Writes the shown list under the name of the selected type; the stored list of the other
        // type is not touched.
        put(Ftp() ? "ofa_FTPExcFolders" : "ofa_ExcFolders", ExcludedFolderText());
        // Written to the file now, so a failure is known before the analysis starts.
        reg.Flush();
    } catch (const std::exception& e) {
        // The Start button would otherwise do nothing the user can see.
        return Fail(std::string("Error Saving Settings\r\n") + e.what());
    }
    // 6
    return true;
}

plat::TStringList TorphRpt::ListProjects() {
    plat::TStringList names;
    try {
        plat::TRegistry reg;
        if (reg.OpenKey(kOFAProjectsKey, true)) reg.GetKeyNames(names);
    } catch (const std::exception&) {
        // A failure part way gives no names at all, so callers never see half a list.
        names.Clear();
    }
    return names;
}

int TorphRpt::AskProjectName() {
    // 1
    const plat::TStringList projects = ListProjects();
    // Returns 1 with ProjectName set, or -1 with it unchanged. An empty, invalid or already used
    // name leads to a question, and continue asks for a name again from an empty box. The project
    // list is read once, before the loop.
    for (;;) {
        // 2
        std::string name;
        if (!prompts_.InputQuery("Project Name", "Enter name for this Project", name)) return -1;
        name = Trim(name);
        // 3
        if (name.empty()) {
            if (prompts_.Confirm("You have not entered a name for this Project.\nDo you wish to continue with save?",
                                 TMsgDlgButtons::mbYesNo) == TModalResult::mrYes)
                continue;
            return -1;
        }
        // 4
        std::string reason;
        if (!ValidateProjectName(name, reason)) {
            if (prompts_.Confirm("The project name you have selected is invalid. " + reason +
                                     "\nDo you wish to continue with save?",
                                 TMsgDlgButtons::mbYesNo) == TModalResult::mrYes)
                continue;
            return -1;
        }
        // 5
        try {
            // A name in use goes on only after a Yes; any other answer returns to the name box
            // instead of ending the save.
            if (projects.IndexOf(name) >= 0 &&
                prompts_.Confirm("The Project: " + name + " already exists." + "\nDo you wish to overwrite?",
                                 TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
                continue;
        } catch (const std::exception& e) {
            prompts_.Error(std::string("Error Saving Project\n") + e.what());
            return -1;
        }
        // 6
        std::error_code ec;
        std::filesystem::create_directories(appFolder_ + "OFAProjects/" + name + "/", ec);
        ProjectName = name;
        return 1;
    }
}

void TorphRpt::rbFTPClick() {
    const bool ftp = Ftp();
    AddFolderEnabled = !ftp;
    // Overwrites the working list, so edits to it must be copied to the kept list before this is
    // called, as Button4Click does.
    ExcFolderMemo = ftp ? FtpExcFolders : LocalExcFolders;
    ExcFolderCaption = ftp ? kExcFolderCaptionFtp : kExcFolderCaptionLocal;
}

void TorphRpt::rbAllFileTypesClick() {
    IncListEnabled = FileTypes == TFileTypeChoice::Include;
    ExcListEnabled = FileTypes == TFileTypeChoice::Exclude;
}

void TorphRpt::ShowPage(int page) {
    Page = page;
    const bool last = page == opFileTypes;
    // Back is off on the first page and Start is on only on the last; PageOrder puts opType first
    // and opFileTypes last for both types.
    BackEnabled = page != opType;
    NextEnabled = !last;
    NextDefault = !last;
    StartEnabled = last;
    StartDefault = last;
    if (last) CloseCaption = "&Cancel";
}

void TorphRpt::Button3Click() {
    // 1
    if (Page == opType && Choice == TAnalysisChoice::OpenSaved) {
        try {
            std::string name;
            // No picker, a cancelled picker and a blank name all stay on page 1 with nothing
            // loaded.
            if (!PickProject || !PickProject(name) || Trim(name).empty()) return;
            ProjectName = Trim(name);
            LoadSettings();
            // The name serves only to pick the key for this load. Left set, it would make a later
            // Start write into the picked project instead of the global settings.
            ProjectName.clear();
        } catch (const std::exception& e) {
            ProjectName.clear();
            prompts_.Error(std::string("Error loading settings from Orphan File Analysis Project.\r\n") + e.what());
            return;
        }
    }
    // 2, 3
    const std::vector<int> order = PageOrder();
    auto it = std::find(order.begin(), order.end(), Page);
    // On the last page, or on a page outside the current order, Next does nothing.
    if (it == order.end() || it + 1 == order.end()) return;
    ShowPage(*(it + 1));
}

void TorphRpt::Button4Click() {
    // Keeps the edits under the current type before page 1 can be reached, where a change of type
    // makes rbFTPClick replace the working list.
    if (Page == opExcluded) (Ftp() ? FtpExcFolders : LocalExcFolders) = ExcFolderMemo;
    const std::vector<int> order = PageOrder();
    auto it = std::find(order.begin(), order.end(), Page);
    if (it == order.end() || it == order.begin()) return;
    ShowPage(*(it - 1));
}

bool TorphRpt::Button2Click() { return StoreSettings(); }

void TorphRpt::Button5Click() {
    ProjectName.clear();
    // Once a name is accepted it stays in ProjectName, so a later Start stores under that project
    // too. After a cancelled question the name is empty and Start writes the global settings.
    if (AskProjectName() == 1 && StoreSettings())
        prompts_.MessageDlg("Orphan File Analysis Project Saved!", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOK);
}

bool TorphRpt::FormCloseQuery(bool ok) {
    if (ok) return true;
    return prompts_.Confirm("Are you sure that you wish to stop the wizard?  ", TMsgDlgButtons::mbYesNo) ==
           TModalResult::mrYes;
}

bool TorphRpt::FTPServerEditExit() {
    if (FTPServerEdit.find('/') == std::string::npos) return true;
    return Fail("The FTP Server Address cannot contain a slash (\"/\").");
}

bool TorphRpt::ExcFolderMemoExit() {
    for (const std::string& line : ExcFolderMemo) {
        if (line.empty()) continue;
        // A local folder given from the root is a full path here; on the FTP server a leading
        // "/" would leave the analysis's start folder.
        if (line[0] == '/' && Ftp()) return Fail("Excluded folders cannot start with a slash (\"/\").");
        if (line[0] == '\\') return Fail("Excluded folders cannot start with a backslash (\"\\\").");
    }
    return true;
}

bool TorphRpt::RunFolderDialog(const std::string& title) {
    // Replaces the options set in the constructor. Both folder commands start at the web root;
    // GetFolder is read only when this returns true.
    SelDirDlg.Options = fdoReturnOnlyFSDirs;
    SelDirDlg.Title = title;
    // An empty or unusable start leaves the dialog at its root.
    SelDirDlg.SetFolder(AddBackslash(Trim(LFSStartFolderEdit)));
    return SelDirDlg.Execute();
}

void TorphRpt::LFSStartFolderEditButtonClick() {
    if (RunFolderDialog("Select Starting Folder")) LFSStartFolderEdit = AddBackslash(SelDirDlg.GetFolder());
}

void TorphRpt::AddFolderButtonClick() {
    if (!RunFolderDialog("Select Folder to Exclude")) return;
    // The slash comes before the comparison because folders added here are kept with it.
    const std::string folder = AddBackslash(SelDirDlg.GetFolder());
    for (const std::string& line : ExcFolderMemo) {
        if (plat::SameText(line, folder)) {
            prompts_.Warning("Cannot Add Folder: " + folder + "\r\n" + "Folder is already excluded.");
            return;
        }
    }
    ExcFolderMemo.push_back(folder);
}

void TorphRpt::SelDirDlgInitialized(TPTSysFolderDlg& dlg) {
    const std::string folder = dlg.GetFolder();
    dlg.SetStatusText("Folder: " + folder);
    // An item without a folder path gives empty text, and OK stays off until a real folder is
    // selected.
    dlg.SetOkEnabled(!folder.empty());
}

void TorphRpt::SelDirDlgSelChanged(TPTSysFolderDlg& dlg) { SelDirDlgInitialized(dlg); }

std::string TorphRpt::IncludeTypesText() const { return ListCommaText(IncFileTypesMemo); }
std::string TorphRpt::ExcludeTypesText() const { return ListCommaText(ExcFileTypesMemo); }
std::string TorphRpt::ExcludedFolderText() const { return ListCommaText(ExcFolderMemo); }

}  // namespace prowl
