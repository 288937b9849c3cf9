#include "app/projects.h"

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/resultsfile.h"
#include "crawl/parseutils.h"
#include "crawl/webdm.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

namespace {

constexpr const char* kContinueQuestion = "Do you wish to continue with save?";
constexpr const char* kInvalidNameText = "The project name you have selected is invalid. ";

// Creates a folder with its parents when it is not one yet; false when it is still missing.
bool EnsureFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return plat::DirectoryExists(folder);
}

}  // namespace

std::string ProjectFolderOf(const std::string& appFolder, const std::string& name) {
    return appFolder + "Projects/" + plat::Trim(name) + "/";
}

std::string ProjectResultsFileOf(const std::string& projectFolder, const std::string& name) {
    return projectFolder + plat::Trim(name) + kProjectResultsExt;
}

std::string FormDataFileIn(const std::string& folder) { return folder + kFormDataFileName; }

bool IsUsableProjectName(const std::string& name, std::string& message) {
    return ValidateProjectName(plat::Trim(name), message);
}

void GetProjectNames(plat::TRegistry& reg, plat::TStringList& names) {
    names.Clear();
    try {
        if (reg.OpenKey(kProjectsKey, true)) reg.GetKeyNames(names);
    } catch (...) {
    }
}

TProjects::TProjects(std::string appFolder, Tdb& db, plat::Prompts& prompts, IProjectWindow& window)
    : appFolder_(std::move(appFolder)), db_(db), prompts_(prompts), window_(window) {}

// ---------------------------------------------------------------- open and close

void TProjects::OpenProject(const std::string& rawName) {
    const std::string name = plat::Trim(rawName);
    if (name.empty()) return;
    std::string invalid;
    if (!IsUsableProjectName(name, invalid)) {
        prompts_.Error(kInvalidNameText + invalid);
        return;
    }

    // The start-up values of the project key, when it exists; the window keeps its own else.
    bool keyFound = false;
    try {
        plat::TRegistry reg;
        if (reg.OpenKeyReadOnly(ProjectKey(name))) {
            keyFound = true;
            TWindowSettings v = window_.WindowValues();
            ReadStartupValues(reg, v, "ProjectUrl");
            window_.ApplyProjectValues(v);
        }
    } catch (...) {
    }

    const std::string folder = ProjectFolderOf(appFolder_, name);
    const bool folderFound = plat::DirectoryExists(folder);
    const bool folderMade = folderFound || EnsureFolder(folder);

    const std::string resultsFile = ProjectResultsFileOf(folder, name);
    const bool resultsFound = plat::FileExists(resultsFile);
    std::string loadError, damaged;
    window_.SetBusy(true);
    try {
        damaged = window_.LoadResults(resultsFile);
    } catch (const std::bad_alloc&) {
        loadError = "Fatal Error Opening Project Results File: " + resultsFile;
    } catch (const std::exception& e) {
        loadError = std::string("Error Opening Project Results File: ") + resultsFile + "\r\n" + e.what();
    } catch (...) {
        loadError = std::string("Error Opening Project Results File: ") + resultsFile;
    }
    if (!loadError.empty()) {
        try {
            window_.EmptyResults();
        } catch (...) {
        }
    }
    window_.SetBusy(false);
    if (!loadError.empty()) prompts_.Error(loadError);
    if (!damaged.empty()) prompts_.Warning(damaged);

    window_.SwitchProject(name, folder, FormDataFileIn(folder));
    window_.LoadCrawlSettings();

    // What the project lacked, so an empty list or the window's own values are not taken for
    // the project's.
    std::string missing;
    if (!keyFound) missing += "\r\nIts settings were not found; the current settings are kept.";
    if (!folderFound)
        missing += folderMade ? "\r\nIts folder was missing and has been created again: " + folder
                              : "\r\nIts folder is missing and could not be created: " + folder;
    if (!resultsFound) missing += "\r\nNo saved results were found: " + resultsFile;
    if (!missing.empty()) prompts_.Information("Project " + name + " was opened without all its parts." + missing);
}

void TProjects::CloseProject() {
    window_.SwitchProject("", "", FormDataFileIn(appFolder_));
    window_.LoadCrawlSettings();
    try {
        window_.ClearForClose();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- save as

std::string TProjects::AskNewProjectName(const plat::TStringList& existing) {
    for (;;) {
        std::string entered;
        if (!prompts_.InputQuery("Project Name", "Enter name for this Project", entered)) return "";
        const std::string name = plat::Trim(entered);
        std::string question, message;
        if (name.empty()) {
            question = "You have not entered a name for this Project.";
        } else if (!IsUsableProjectName(name, message)) {
            question = kInvalidNameText + message;
        } else if (existing.IndexOf(name) >= 0) {
            question = "The Project: " + name + " already exists.";
        } else {
            return name;
        }
        // Yes asks again, No ends the command.
        if (prompts_.Confirm(question + "\n" + kContinueQuestion, plat::TMsgDlgButtons::mbYesNo) !=
            plat::TModalResult::mrYes)
            return "";
    }
}

void TProjects::WriteProjectKey(plat::TRegistry& reg, const std::string& name) {
    // Four values the window keeps only in derived form are copied from the current key.
    int crawler = 0, returned = 0, exclusion = 0;
    std::string proxyIP;
    if (!reg.OpenKey(SettingsKey(window_.ProjectName()), true))
        throw plat::ERegistryError("The settings key could not be opened.");
    crawler = RegReadInt(reg, "CrawlerSetting", 0);
    returned = RegReadInt(reg, "ReturnedURLSetting", 0);
    exclusion = RegReadInt(reg, "ExclusionOption", 0);
    proxyIP = RegReadText(reg, "ProxyIP");
    reg.CloseKey();

    const TWindowSettings w = window_.WindowValues();
    ScanSettings& s = window_.CrawlSettings();
    // Encoded before anything is written: a password that cannot be protected writes nothing.
    const std::string webPassword = db_.EncodePassword(s.PasswordWeb);
    const std::string proxyPassword = db_.EncodePassword(s.ProxyPass);

    if (!reg.OpenKey(ProjectKey(name), true))
        throw plat::ERegistryError("The project key could not be created.");
    RegWriteFlag(reg, "DefaultRN", w.DefaultRN);
    RegWriteFlag(reg, "BuildFolderTree", w.BuildFolderTree);
    RegWriteFlag(reg, "EnableLogging", w.EnableLogging);
    RegWriteInt(reg, "levels", w.levels);
    RegWriteInt(reg, "threads", w.threads);
    reg.WriteString("ProjectUrl", plat::Trim(w.lasturl));
    RegWriteFlag(reg, "UseAuthForm", w.UseAuthForm);
    RegWriteInt(reg, "CrawlerSetting", crawler);
    RegWriteInt(reg, "ReturnedURLSetting", returned);
    RegWriteInt(reg, "ExclusionOption", exclusion);
    RegWriteInt(reg, "timeout", s.TimeOut);
    RegWriteInt(reg, "retries", s.retries);
    RegWriteFlag(reg, "treatasdir", s.treatasdir);
    RegWriteFlag(reg, "CrawlExcDyn", s.CrawlExcDyn);
    RegWriteFlag(reg, "ValBookmarks", s.ValBookmarks);
    RegWriteFlag(reg, "UseTemplates", s.UseTemplates);
    reg.WriteString("RptTemplate", plat::Trim(s.RptTemplate));
    RegWriteInt(reg, "RptGroupResultsOpt", s.RptGroupResultsOpt);
    RegWriteInt(reg, "AdvRptStatusFilterOpt", s.AdvRptStatusFilterOpt);
    const std::array<bool*, 15> shows = s.ReportShowFlags();
    for (size_t i = 0; i < shows.size(); ++i) RegWriteFlag(reg, kReportShowNames[i], *shows[i]);
    reg.WriteString("UserWeb", plat::Trim(s.UserWeb));
    // Passwords are kept as entered: a blank may belong to one.
    reg.WriteString("PasswordWeb", webPassword);
    reg.WriteString("UserAgent", s.UserAgent);
    reg.WriteString("ProxyUser", plat::Trim(s.ProxyUser));
    reg.WriteString("ProxyPass", proxyPassword);
    reg.WriteString("ProxyIP", proxyIP);
    RegWriteInt(reg, "ProxyPort", s.ProxyPort);
    RegWriteInt(reg, "SecurityFlagsOpt", s.SecurityFlagsOpt);
    reg.CloseKey();   // commits to the file; a failure raises
}

bool TProjects::SaveAsProject() {
    plat::TStringList names;
    {
        plat::TRegistry reg;
        GetProjectNames(reg, names);
    }
    std::string name;
    try {
        name = AskNewProjectName(names);
    } catch (const std::exception& e) {
        prompts_.Error(std::string("Error Saving Project") + "\n" + e.what());
        return false;
    }
    if (name.empty()) return false;

    window_.ProcessMessages();
    const std::string folder = ProjectFolderOf(appFolder_, name);
    EnsureFolder(folder);

    bool keyWritten = false;
    try {
        {
            plat::TRegistry reg;
            keyWritten = true;   // from here a failure takes the new key away again
            WriteProjectKey(reg, name);
        }
        try {
            window_.SaveResults(ProjectResultsFileOf(folder, name));
        } catch (const std::exception& e) {
            // An empty list is no failure: a project may be saved before any scan.
            if (std::string(e.what()) != kNoResultsToSave) throw;
        }
        const std::string formData = window_.FormDataFile();
        if (plat::FileExists(formData))
            plat::WriteFileAtomic(FormDataFileIn(folder), plat::ReadFileBytes(formData), 0600, {});
    } catch (...) {
        if (keyWritten) {
            try {
                plat::TRegistry reg;
                reg.DeleteKey(ProjectKey(name));
                reg.Flush();
            } catch (...) {
            }
        }
        prompts_.Error("Error Saving Project");
        return false;
    }
    prompts_.Information("Project Saved Successfully!");
    window_.SwitchProject(name, folder, FormDataFileIn(folder));
    return true;
}

}  // namespace prowl
