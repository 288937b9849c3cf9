// Link-check projects: a named registry key of scan settings with a folder of its own under the
// program folder (the saved results and the login-form data). The rules of the File menu's
// project commands live here; the main window lends them its values and result list through
// IProjectWindow.
#pragma once
#include <string>

#include "app/scansettings.h"

namespace plat {
class Prompts;
class TRegistry;
class TStringList;
}  // namespace plat

namespace prowl {

class Tdb;

inline constexpr const char* kFormDataFileName = "formdata.xml";
inline constexpr const char* kProjectResultsExt = ".qbrklsr";

// appFolder + "Projects/" + name + "/" (the name trimmed).
std::string ProjectFolderOf(const std::string& appFolder, const std::string& name);
// The saved result list of a project: its folder + name + ".qbrklsr".
std::string ProjectResultsFileOf(const std::string& projectFolder, const std::string& name);
// The login-form data file of a folder (a project's, or the program folder's without one).
std::string FormDataFileIn(const std::string& folder);
// A name from the user or the registry may become a folder and a key: it must pass the
// project-name check (no separators, dots or control characters), so it never leaves the
// Projects folder or the projects key. False with the check's message otherwise.
bool IsUsableProjectName(const std::string& name, std::string& message);

// Fills names with the subkeys of the projects key (created when missing). Errors are
// ignored and leave what was filled.
void GetProjectNames(plat::TRegistry& reg, plat::TStringList& names);

// What the project commands read from and change in the main window.
class IProjectWindow {
public:
    virtual ~IProjectWindow() = default;
    virtual std::string ProjectName() const = 0;
    virtual std::string FormDataFile() const = 0;
    // Switches the window to a project ("" for none): its name, folder, form-data file and the
    // caption that names it.
    virtual void SwitchProject(const std::string& name, const std::string& folder,
                               const std::string& formDataFile) = 0;
    // The start-up values as the window shows them now (flags, start URL, levels, jobs, login).
    virtual TWindowSettings WindowValues() const = 0;
    // Shows a project's start-up values: the flags, the start URL (lasturl), the two spin
    // edits and the login box.
    virtual void ApplyProjectValues(const TWindowSettings& values) = 0;
    // The crawl and report values in memory, and their reload from the settings key.
    virtual ScanSettings& CrawlSettings() = 0;
    virtual void LoadCrawlSettings() = 0;
    // The results file: save throws with the text for the user; load replaces the rows with
    // those of the file when it exists (else empties the list) and returns what a damaged file
    // could not give ("" when it was whole).
    virtual void SaveResults(const std::string& file) = 0;
    virtual std::string LoadResults(const std::string& file) = 0;
    virtual void EmptyResults() = 0;
    // Closing a project: the rows, folder tree, memo, status panels and the current results
    // and log files emptied; the scan status back to idle.
    virtual void ClearForClose() = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual void ProcessMessages() = 0;
};

// The project commands. The registry is the user's settings file (XDG_CONFIG_HOME).
class TProjects {
public:
    TProjects(std::string appFolder, Tdb& db, plat::Prompts& prompts, IProjectWindow& window);

    // Opens the project named name ("" does nothing). Missing parts are reported, what exists
    // is used: no key keeps the window's values, a missing folder is created again, a missing
    // results file leaves the list empty.
    void OpenProject(const std::string& name);
    // Back to the global settings: no project, the window's results emptied.
    void CloseProject();
    // Asks a new name and saves the current settings, results and form data as that project;
    // true when the window switched to it.
    bool SaveAsProject();
    // The name question of Save As: the trimmed name accepted, or "" when the command ends.
    // existing: the project names (compared without regard to case).
    std::string AskNewProjectName(const plat::TStringList& existing);

private:
    void WriteProjectKey(plat::TRegistry& reg, const std::string& name);

    std::string appFolder_;
    Tdb& db_;
    plat::Prompts& prompts_;
    IProjectWindow& window_;
};

}  // namespace prowl
