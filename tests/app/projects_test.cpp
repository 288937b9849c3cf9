/*
 * Runs the project commands save as, open and close against a window kept in memory, with real
 * files and stored settings under a temporary folder. A save asks for a name, writes results, form
 * data and settings, and then switches the window to the project; an open brings the same parts
 * back. Answers to the boxes are queued before a command runs, and afterwards the tests compare
 * the boxes shown, the window, the files and the stored values. Refused and failed commands are
 * checked for what they must leave untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/projects.h"
#include "app/resultsfile.h"
#include "app/scansettings.h"
#include "crawl/webdm.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "tests/support/registry_values.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using plat::TModalResult;
using testsupport::ScriptedPrompts;
using testsupport::TempDir;

using testsupport::ReadValue;
using testsupport::StoreValues;
using testsupport::ValueNamesOf;

namespace {

// The main window as the project commands see it: its values in memory, a result list of
// plain lines that it saves to and loads from a file.
class FakeWindow : public IProjectWindow {
public:
    // The body reads the member appFolder_ because the parameter has been moved from. The
    // assignment can't go into the initialiser list, since formDataFile is declared, and so built,
    // before appFolder_.
    FakeWindow(std::string appFolder, Tdb& db) : appFolder_(std::move(appFolder)), db_(db) {
        formDataFile = FormDataFileIn(appFolder_);
    }
    std::string projectName, projectFolder, formDataFile;
    TWindowSettings values;
    ScanSettings settings;
    std::vector<std::string> rows;
    std::string saveError;    // SaveResults throws this when set
    std::string loadError;    // LoadResults throws this when set
    std::string damagedText;  // LoadResults returns this
    // Count the calls of ClearForClose and SwitchProject. A switches count of 0 shows that a
    // refused or failed command left the current project alone.
    int clears = 0, switches = 0;
    bool busy = false;

    std::string ProjectName() const override { return projectName; }
    std::string FormDataFile() const override { return formDataFile; }
    void SwitchProject(const std::string& name, const std::string& folder, const std::string& formData) override {
        projectName = name;
        projectFolder = folder;
        formDataFile = formData;
        ++switches;
    }
    TWindowSettings WindowValues() const override { return values; }
    void ApplyProjectValues(const TWindowSettings& v) override { values = v; }
    ScanSettings& CrawlSettings() override { return settings; }
    // Reads for whatever projectName holds at that moment, so a command has to call SwitchProject
    // first. With an empty name the global settings are read.
    void LoadCrawlSettings() override {
        plat::TRegistry reg;
        settings.LoadCrawlSettings(reg, db_, projectName);
    }
    void SaveResults(const std::string& file) override {
        // Comes before the check for empty rows, so a test can force a write failure whatever the
        // list holds.
        if (!saveError.empty()) throw std::runtime_error(saveError);
        // An empty list is reported by this particular text. TProjects must tell it apart from
        // other failures, because a project without rows still counts as saved.
        if (rows.empty()) throw std::runtime_error(kNoResultsToSave);
        std::string text;
        for (const std::string& r : rows) text += r + "\r\n";
        plat::WriteFileAtomic(file, text);
    }
    std::string LoadResults(const std::string& file) override {
        // Holds only if the caller has called SetBusy(true) before loading. The tests check
        // separately that busy is off again afterwards.
        EXPECT_TRUE(busy) << "the results load under the hourglass";
        // Throws before the rows are cleared, so after a failed load the old rows are still here
        // and the caller has to empty the list.
        if (!loadError.empty()) throw std::runtime_error(loadError);
        rows.clear();
        // A missing file is no error here: the list is left empty and no message is returned.
        if (!plat::FileExists(file)) return "";
        plat::TStringList lines;
        lines.SetText(plat::ReadFileBytes(file));
        rows = lines.ToVector();
        // The rows are already loaded at this point, so a damaged file gives both its readable
        // lines and a message.
        return damagedText;
    }
    void EmptyResults() override { rows.clear(); }
    // Unlike EmptyResults this is counted, so a test can tell closing a project from just emptying
    // the list.
    void ClearForClose() override {
        rows.clear();
        ++clears;
    }
    void SetBusy(bool b) override { busy = b; }
    void ProcessMessages() override {}

private:
    std::string appFolder_;
    Tdb& db_;
};

class ProjectsTest : public ::testing::Test {
protected:
    TempDir dir;
    // The members below are built from those above them: tdb and window need appFolder, and
    // projects needs all the others. Their order must be kept.
    std::string appFolder = dir.path() + "/app/";
    Tdb tdb{appFolder};
    ScriptedPrompts prompts;
    FakeWindow window{appFolder, tdb};
    TProjects projects{appFolder, tdb, prompts, window};

    // Points XDG_CONFIG_HOME at the test's own temporary folder, so settings stored under it don't
    // mix with those of the user or of another test. The app folder itself is created along with
    // its two subfolders.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        std::filesystem::create_directories(appFolder + "Projects");
        std::filesystem::create_directories(appFolder + "Lists");
    }
    // Lists the projects by their stored settings and not by their folders, so a folder left on
    // disk alone does not show up here.
    std::vector<std::string> Projects() {
        plat::TRegistry reg;
        plat::TStringList names;
        GetProjectNames(reg, names);
        return names.ToVector();
    }
    // The window's state before a Save As: values shown, settings in memory, two rows, form data.
    void FillWindow() {
        window.values.DefaultRN = true;
        window.values.BuildFolderTree = false;
        window.values.EnableLogging = true;
        // The blanks around the address must be gone when it is stored as ProjectUrl.
        window.values.lasturl = "  http://127.0.0.1/site/  ";
        window.values.levels = 4;
        window.values.threads = 7;
        window.values.UseAuthForm = true;
        window.settings.TimeOut = 33;
        window.settings.ValBookmarks = true;
        window.settings.UserWeb = "webuser";
        // The blank at the end belongs to the password and must survive saving and opening, unlike
        // the blanks around names and addresses.
        window.settings.PasswordWeb = "web secret ";
        window.settings.ProxyUser = "proxyuser";
        window.settings.ProxyPass = "proxy secret";
        window.settings.ProxyPort = 3128;
        window.settings.SecurityFlagsOpt = 5;
        window.settings.AdvRptShowPDFFiles = false;
        window.rows = {"http://127.0.0.1/a<||>row a", "http://127.0.0.1/b<||>row b"};
        // This is the global form data file the window starts with. A save copies it into the
        // project's folder.
        dir.write("app/formdata.xml", "<form>global</form>");
    }
};

}  // namespace

TEST_F(ProjectsTest, PathsOfAProjectLieInItsOwnFolder) {
    // The blanks around the name are dropped, so " Site A " and "Site A" lead to the same folder
    // and the same key.
    EXPECT_EQ(ProjectFolderOf(appFolder, " Site A "), appFolder + "Projects/Site A/");
    EXPECT_EQ(ProjectResultsFileOf(appFolder + "Projects/Site A/", "Site A"),
              appFolder + "Projects/Site A/Site A.qbrklsr");
    EXPECT_EQ(FormDataFileIn(appFolder), appFolder + "formdata.xml");
    EXPECT_EQ(ProjectKey(" Site A "), "\\SOFTWARE\\QNBK\\Prowlix\\Projects\\Site A");
    std::string message;
    // A name becomes both a folder and a key, so separators of either kind, the dot names, control
    // characters and the empty name are all refused.
    for (const char* bad : {"..", ".", "../etc", "a/b", "/etc/passwd", "a\\b", "x\ty", ""})
        EXPECT_FALSE(IsUsableProjectName(bad, message)) << bad;
    EXPECT_TRUE(IsUsableProjectName("Site A", message));
}

TEST_F(ProjectsTest, SaveAsWritesTheProjectAndSwitchesToIt) {
    // The crawler, returned URL and exclusion options and the proxy address are not set in the
    // window; the save has to take them from the global settings, with the address trimmed.
    // "performance" and "lasturl" are there to show that they are not copied.
    StoreValues(kProwlixKey, {{"CrawlerSetting", "2"}, {"ReturnedURLSetting", "1"}, {"ExclusionOption", "2"},
                        {"ProxyIP", "  10.0.0.1  "}, {"performance", "7"}, {"lasturl", "http://old/"}});
    StoreValues(ProjectKey("Other"), {{"threads", "2"}});
    FillWindow();
    prompts.AnswerInput("  Site A  ");
    ASSERT_TRUE(projects.SaveAsProject());

    // Texts() holds the message boxes only; the question for the name appears in shown() instead.
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Project Saved Successfully!"});
    EXPECT_EQ(prompts.shown().front().caption, "Project Name");
    EXPECT_EQ(prompts.shown().front().text, "Enter name for this Project");
    // The name is used trimmed everywhere.
    const std::string folder = appFolder + "Projects/Site A/";
    EXPECT_EQ(window.projectName, "Site A");
    EXPECT_EQ(window.projectFolder, folder);
    EXPECT_EQ(window.formDataFile, folder + "formdata.xml");
    // Each row ends with a line break, the last one included.
    EXPECT_EQ(dir.read("app/Projects/Site A/Site A.qbrklsr"),
              "http://127.0.0.1/a<||>row a\r\nhttp://127.0.0.1/b<||>row b\r\n");
    EXPECT_EQ(dir.read("app/Projects/Site A/formdata.xml"), "<form>global</form>");

    const std::string key = ProjectKey("Site A");
    // The values come from three places: those shown in the window, the settings in memory and the
    // global settings. "retries" and "AdvRptShowWebFiles" were not set by FillWindow, so their
    // defaults are written. Flags are stored as "1" or "0".
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"DefaultRN", "1"},          {"BuildFolderTree", "0"},     {"EnableLogging", "1"},
        {"levels", "4"},             {"threads", "7"},             {"ProjectUrl", "http://127.0.0.1/site/"},
        {"UseAuthForm", "1"},        {"CrawlerSetting", "2"},      {"ReturnedURLSetting", "1"},
        {"ExclusionOption", "2"},    {"timeout", "33"},            {"retries", "3"},
        {"ValBookmarks", "1"},       {"AdvRptShowPDFFiles", "0"},  {"AdvRptShowWebFiles", "1"},
        {"UserWeb", "webuser"},      {"ProxyUser", "proxyuser"},   {"ProxyIP", "10.0.0.1"},
        {"ProxyPort", "3128"},       {"SecurityFlagsOpt", "5"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(ReadValue(key, name), value) << name;
    // Passwords are stored protected and read back as entered.
    EXPECT_NE(ReadValue(key, "PasswordWeb"), "web secret ");
    EXPECT_EQ(tdb.DecodePassword(ReadValue(key, "PasswordWeb")), "web secret ");
    EXPECT_EQ(tdb.DecodePassword(ReadValue(key, "ProxyPass")), "proxy secret");
    // "<missing>" means the key exists without this value; "<no key>", used further down, means
    // the key itself is absent.
    EXPECT_EQ(ReadValue(key, "performance"), "<missing>");
    EXPECT_EQ(ReadValue(key, "lasturl"), "<missing>");
    // Written in this order, and nothing else ("performance" and "lasturl" stay global).
    std::vector<std::string> order = {"DefaultRN",          "BuildFolderTree",    "EnableLogging",
                                      "levels",             "threads",            "ProjectUrl",
                                      "UseAuthForm",        "CrawlerSetting",     "ReturnedURLSetting",
                                      "ExclusionOption",    "timeout",            "retries",
                                      "treatasdir",         "CrawlExcDyn",        "ValBookmarks",
                                      "UseTemplates",       "RptTemplate",        "RptGroupResultsOpt",
                                      "AdvRptStatusFilterOpt"};
    // The names of the report options stand between the filter option and the user names, in the
    // order of kReportShowNames.
    for (const char* show : kReportShowNames) order.push_back(show);
    for (const char* n : {"UserWeb", "PasswordWeb", "UserAgent", "ProxyUser", "ProxyPass", "ProxyIP", "ProxyPort",
                          "SecurityFlagsOpt"})
        order.push_back(n);
    // Compares the whole list, so a setting added to the save, or moved within it, needs the same
    // change here.
    EXPECT_EQ(ValueNamesOf(key), order);
    EXPECT_EQ(Projects(), (std::vector<std::string>{"Other", "Site A"}));
}

TEST_F(ProjectsTest, SaveAsAsksAgainOrEndsOnEachRefusedName) {
    StoreValues(ProjectKey("Alpha"), {{"threads", "2"}});
    StoreValues(ProjectKey("Site A"), {{"threads", "3"}});
    const std::string cont = "\nDo you wish to continue with save?";
    const std::string invalidChars =
        "The project name you have selected is invalid. A project name cannot contain any of the following "
        "characters: ?!.*|\"<>:/\\%=&#()[]{};@";
    struct Case {
        const char* name;
        std::string entered;
        std::string question;
    };
    // The blank name counts as empty once trimmed. 51 characters are one more than the limit of
    // 50. Existing projects are found whatever the case, and the question repeats the name as it
    // was typed. A backslash would turn the name into a key below "Site A".
    const Case cases[] = {
        {"blank", "   ", "You have not entered a name for this Project." + cont},
        {"existing in another case", "site a", "The Project: site a already exists." + cont},
        {"the first existing one", "ALPHA", "The Project: ALPHA already exists." + cont},
        {"too long", std::string(51, 'x'),
         "The project name you have selected is invalid. A project name cannot be more than 50 characters in "
         "length." + cont},
        {"parent folder", "..", invalidChars + cont},
        {"a path", "../../etc", invalidChars + cont},
        {"absolute path", "/tmp/evil", invalidChars + cont},
        {"key separator", "Site A\\Sub", invalidChars + cont},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Yes leads back to the question for a name, and No ends the command. Both must return
        // false here, since the second question is cancelled.
        for (bool yes : {true, false}) {
            // New prompts, window and commands for each run, so the counts below belong to this
            // run alone.
            ScriptedPrompts p;
            FakeWindow w(appFolder, tdb);
            TProjects pr(appFolder, tdb, p, w);
            p.AnswerInput(c.entered);
            p.AnswerMessage(yes ? TModalResult::mrYes : TModalResult::mrNo);
            if (yes) p.AnswerInput(std::nullopt);   // asked again, then cancelled
            EXPECT_FALSE(pr.SaveAsProject());
            ASSERT_FALSE(p.Texts().empty());
            EXPECT_EQ(p.Texts().front(), c.question);
            EXPECT_EQ(p.Texts().size(), 1u);
            // No answer may be left over. After Yes this shows that the name really was asked for
            // a second time.
            EXPECT_EQ(p.Unused(), 0u);
            EXPECT_EQ(w.switches, 0);
        }
    }
    // Nothing was written anywhere.
    EXPECT_EQ(Projects(), (std::vector<std::string>{"Alpha", "Site A"}));
    EXPECT_EQ(ReadValue(ProjectKey("Site A"), "threads"), "3");
    // The list of projects comes from the stored settings, so the disk is checked on its own for
    // folders of refused names.
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(appFolder + "Projects"))
        folders.push_back(e.path().filename().string());
    EXPECT_TRUE(folders.empty());
}

TEST_F(ProjectsTest, SaveAsTakesTheNameGivenAfterARefusal) {
    StoreValues(ProjectKey("Site A"), {{"threads", "3"}});
    FillWindow();
    // Differs from the existing project only in case, so it is refused. Yes brings the question
    // back, and the second name is then used.
    prompts.AnswerInput("SITE A");
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerInput("Site B");
    ASSERT_TRUE(projects.SaveAsProject());
    EXPECT_EQ(prompts.Texts().back(), "Project Saved Successfully!");
    EXPECT_EQ(window.projectName, "Site B");
    // The refused name must not have touched the existing project: it keeps 3 threads, while the
    // new one gets the 7 of the window.
    EXPECT_EQ(ReadValue(ProjectKey("Site A"), "threads"), "3");
    EXPECT_EQ(ReadValue(ProjectKey("Site B"), "threads"), "7");
}

TEST_F(ProjectsTest, SaveAsWithoutRowsOrFormDataStillSaves) {
    FillWindow();
    // The fake now throws kNoResultsToSave, which the save must take as nothing to write and not
    // as a failure.
    window.rows.clear();
    std::filesystem::remove(appFolder + "formdata.xml");
    prompts.AnswerInput("Empty");
    ASSERT_TRUE(projects.SaveAsProject());
    EXPECT_EQ(prompts.LastText(), "Project Saved Successfully!");
    // The folder is made even when neither results nor form data go into it, so a later open finds
    // it.
    EXPECT_TRUE(std::filesystem::is_directory(appFolder + "Projects/Empty"));
    EXPECT_FALSE(std::filesystem::exists(appFolder + "Projects/Empty/Empty.qbrklsr"));
    EXPECT_FALSE(std::filesystem::exists(appFolder + "Projects/Empty/formdata.xml"));
    EXPECT_EQ(ReadValue(ProjectKey("Empty"), "threads"), "7");
}

TEST_F(ProjectsTest, SaveAsThatCannotWriteReportsItAndLeavesNoProject) {
    FillWindow();
    // A project is already current, so the checks below can show that a failed save leaves it that
    // way.
    StoreValues(ProjectKey("Before"), {{"threads", "1"}});
    window.projectName = "Before";
    window.saveError = "Unable to write the results file";
    prompts.AnswerInput("Broken");
    EXPECT_FALSE(projects.SaveAsProject());
    // The box shows a general text only; the message from the window is not passed on.
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Error Saving Project"});
    EXPECT_EQ(window.projectName, "Before");
    EXPECT_EQ(window.switches, 0);
    // The list of projects is read from these keys, so a key left behind would offer a project
    // that was never fully saved.
    EXPECT_EQ(ReadValue(ProjectKey("Broken"), "threads"), "<no key>");
    EXPECT_EQ(Projects(), std::vector<std::string>{"Before"});

    // The form data cannot be copied: its place is taken by a folder.
    ScriptedPrompts p;
    FakeWindow w(appFolder, tdb);
    // With rows present and no save error the results can be written, which leaves the form data
    // as the only cause of the failure.
    w.rows = {"http://127.0.0.1/<||>x"};
    dir.write("app/formdata.xml", "<form/>");
    std::filesystem::create_directories(appFolder + "Projects/Blocked/formdata.xml");
    TProjects pr(appFolder, tdb, p, w);
    p.AnswerInput("Blocked");
    EXPECT_FALSE(pr.SaveAsProject());
    EXPECT_EQ(p.Texts(), std::vector<std::string>{"Error Saving Project"});
    EXPECT_EQ(ReadValue(ProjectKey("Blocked"), "threads"), "<no key>");
    EXPECT_EQ(w.switches, 0);
}

TEST_F(ProjectsTest, OpenRestoresTheProjectsSettingsResultsAndFormData) {
    // Differ from the project's 33 and "webuser", so the checks can tell which of the two sets is
    // loaded after the close and after the open.
    StoreValues(kProwlixKey, {{"TimeOut", "90"}, {"UserWeb", "globaluser"}});
    FillWindow();
    prompts.AnswerInput("Site A");
    ASSERT_TRUE(projects.SaveAsProject());
    projects.CloseProject();
    EXPECT_EQ(window.projectName, "");
    // Closing also leads the window back to the global form data file.
    EXPECT_EQ(window.formDataFile, appFolder + "formdata.xml");
    EXPECT_EQ(window.settings.TimeOut, 90) << "close reads the global settings again";
    EXPECT_EQ(window.settings.UserWeb, "globaluser");
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.clears, 1);
    // Close keeps the start-up values the project gave the window.
    EXPECT_EQ(window.values.threads, 7);

    // Resets the values the close left in place. What is checked below must therefore come from
    // the stored project.
    window.values = TWindowSettings();
    const int boxes = static_cast<int>(prompts.Texts().size());
    // The blanks are trimmed on opening just as on saving.
    projects.OpenProject(" Site A ");
    EXPECT_EQ(static_cast<int>(prompts.Texts().size()), boxes) << "a whole project opens without a box";
    EXPECT_EQ(window.projectName, "Site A");
    EXPECT_EQ(window.projectFolder, appFolder + "Projects/Site A/");
    EXPECT_EQ(window.formDataFile, appFolder + "Projects/Site A/formdata.xml");
    EXPECT_EQ(plat::ReadFileBytes(window.formDataFile), "<form>global</form>");
    EXPECT_EQ(window.rows, (std::vector<std::string>{"http://127.0.0.1/a<||>row a", "http://127.0.0.1/b<||>row b"}));
    // The hourglass set for the load must be off again once the project is open.
    EXPECT_FALSE(window.busy);
    EXPECT_TRUE(window.values.DefaultRN);
    EXPECT_TRUE(window.values.EnableLogging);
    EXPECT_TRUE(window.values.UseAuthForm);
    // ProjectUrl comes back as the window's lasturl, without the blanks it was typed with.
    EXPECT_EQ(window.values.lasturl, "http://127.0.0.1/site/");
    EXPECT_EQ(window.values.levels, 4);
    EXPECT_EQ(window.values.threads, 7);
    EXPECT_EQ(window.settings.TimeOut, 33);
    EXPECT_EQ(window.settings.UserWeb, "webuser");
    EXPECT_EQ(window.settings.PasswordWeb, "web secret ");
    EXPECT_EQ(window.settings.ProxyPass, "proxy secret");
    EXPECT_FALSE(window.settings.AdvRptShowPDFFiles);
}

TEST_F(ProjectsTest, OpenReadsMissingValuesAsTheirDefaults) {
    StoreValues(ProjectKey("Bare"), {{"BuildFolderTree", "1"}, {"DefaultRn", "yes"}});
    // The folder and a results file are provided, so no box about missing parts gets in the way
    // and only the settings are incomplete.
    std::filesystem::create_directories(appFolder + "Projects/Bare");
    dir.write("app/Projects/Bare/Bare.qbrklsr", "http://127.0.0.1/<||>x\r\n");
    // These values are left from earlier work. Because the project has a key, they must give way
    // to the defaults: 3 threads become 6, 9 levels become 0 and the address becomes empty.
    window.values.threads = 3;
    window.values.levels = 9;
    window.values.EnableLogging = true;
    window.values.lasturl = "http://kept/";
    projects.OpenProject("Bare");
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_TRUE(window.values.BuildFolderTree);
    EXPECT_FALSE(window.values.DefaultRN) << "flags are on only for \"1\"";
    EXPECT_FALSE(window.values.EnableLogging);
    EXPECT_EQ(window.values.threads, 6);
    EXPECT_EQ(window.values.levels, 0);
    EXPECT_EQ(window.values.lasturl, "");
}

TEST_F(ProjectsTest, OpenWithPartsMissingOpensWhatExistsAndSaysWhatIsMissing) {
    StoreValues(ProjectKey("NoFolder"), {{"threads", "2"}});
    StoreValues(ProjectKey("NoResults"), {{"threads", "4"}});
    std::filesystem::create_directories(appFolder + "Projects/NoResults");
    std::filesystem::create_directories(appFolder + "Projects/NoKey");
    dir.write("app/Projects/NoKey/NoKey.qbrklsr", "http://127.0.0.1/<||>x\r\n");
    struct Case {
        const char* name;
        int threads;
        std::vector<std::string> says;
        size_t rows;
    };
    // NoFolder has settings only, so both the folder and the results are named, in that order.
    // NoResults lacks just the file. NoKey has files but no settings, so the window keeps its own
    // 5 threads and the one saved row is loaded.
    const Case cases[] = {
        {"NoFolder", 2,
         {"Its folder was missing and has been created again: " + appFolder + "Projects/NoFolder/",
          "No saved results were found: " + appFolder + "Projects/NoFolder/NoFolder.qbrklsr"},
         0},
        {"NoResults", 4, {"No saved results were found: " + appFolder + "Projects/NoResults/NoResults.qbrklsr"}, 0},
        {"NoKey", 5, {"Its settings were not found; the current settings are kept."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts p;
        FakeWindow w(appFolder, tdb);
        // 5 matches neither the stored 2 and 4 nor the default 6, so keeping the current settings
        // can't be confused with loading others.
        w.values.threads = 5;
        // Must vanish in all three cases, also where there is no results file to replace it.
        w.rows = {"old row"};
        TProjects pr(appFolder, tdb, p, w);
        pr.OpenProject(c.name);
        EXPECT_EQ(w.projectName, c.name);
        EXPECT_EQ(w.values.threads, c.threads);
        EXPECT_EQ(w.rows.size(), c.rows);
        EXPECT_TRUE(std::filesystem::is_directory(appFolder + "Projects/" + c.name));
        ASSERT_EQ(p.Texts().size(), 1u);
        // All missing parts are told in one box, one line each below the heading.
        std::string expected = std::string("Project ") + c.name + " was opened without all its parts.";
        for (const std::string& s : c.says) expected += "\r\n" + s;
        EXPECT_EQ(p.Texts()[0], expected);
        EXPECT_EQ(p.shown()[0].type, plat::TMsgDlgType::mtInformation);
    }
}

TEST_F(ProjectsTest, OpenWithAnUnreadableResultsFileShowsTheErrorAndAnEmptyList) {
    StoreValues(ProjectKey("Site"), {{"threads", "2"}});
    // The file exists, so the open gets as far as reading it and the error below comes from the
    // load, not from a missing file.
    dir.write("app/Projects/Site/Site.qbrklsr", "x");
    window.rows = {"old row"};
    window.loadError = "The file is not a valid results file.";
    projects.OpenProject("Site");
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Error Opening Project Results File: " + appFolder +
                                                        "Projects/Site/Site.qbrklsr\r\nThe file is not a valid "
                                                        "results file."});
    // The fake throws with its old rows still in place, so an empty list shows that the open
    // cleared it. Otherwise rows of another project would stand under this name.
    EXPECT_TRUE(window.rows.empty());
    // An unreadable results file does not undo the open: the project stays current.
    EXPECT_EQ(window.projectName, "Site");
    // The hourglass must be taken back on the way out of a failed load too.
    EXPECT_FALSE(window.busy);

    // A damaged file opens as far as it goes, and the window says what it left out.
    ScriptedPrompts p;
    FakeWindow w(appFolder, tdb);
    w.damagedText = "2 lines were skipped.";
    TProjects pr(appFolder, tdb, p, w);
    pr.OpenProject("Site");
    EXPECT_EQ(p.Texts(), std::vector<std::string>{"2 lines were skipped."});
    // A damaged file is told as a warning, whereas missing parts are told as information.
    EXPECT_EQ(p.shown()[0].type, plat::TMsgDlgType::mtWarning);
    EXPECT_EQ(w.rows, std::vector<std::string>{"x"});
}

TEST_F(ProjectsTest, OpenRefusesANameThatWouldLeaveTheProjectsFolder) {
    StoreValues(kProwlixKey, {{"threads", "2"}});
    // The names climb out of the projects folder, start at the root or reach into a subfolder.
    // Opening creates a missing folder, so the check has to come before anything is made on disk.
    for (const char* bad : {"..", "../outside", "/tmp/abs", "a/b"}) {
        SCOPED_TRACE(bad);
        ScriptedPrompts p;
        FakeWindow w(appFolder, tdb);
        TProjects pr(appFolder, tdb, p, w);
        pr.OpenProject(bad);
        ASSERT_EQ(p.Texts().size(), 1u);
        // A search from the end that may only match at position 0 tests whether the text begins
        // with this sentence.
        EXPECT_EQ(p.Texts()[0].rfind("The project name you have selected is invalid. ", 0), 0u) << p.Texts()[0];
        EXPECT_EQ(w.switches, 0);
    }
    // From the Projects folder, "../outside" would lead to this place in the app folder.
    EXPECT_FALSE(std::filesystem::exists(appFolder + "outside"));
    EXPECT_TRUE(std::filesystem::is_empty(appFolder + "Projects"));
    // An empty name does nothing at all.
    projects.OpenProject("   ");
    EXPECT_TRUE(prompts.Texts().empty());
    // Blanks trim down to an empty name, which ends the command without a box, unlike the refused
    // names above.
    EXPECT_EQ(window.switches, 0);
}
