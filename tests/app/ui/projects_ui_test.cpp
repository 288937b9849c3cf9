/*
 * Drives saving, closing, opening and deleting projects through real widgets: first the project
 * picker alone, then the main window's File menu. The tests seed registry values, perform clicks
 * or menu actions, and then check the widgets, the registry and the files below a temporary
 * application folder. Message and input boxes take their answers from a scripted queue, so an
 * answer must be queued before the action that asks. The picker runs modally inside the menu
 * action, so its handler must likewise be armed before the trigger.
 */
#include "app/projects.h"
#include "app/scansettings.h"
#include "app/selprojects.h"
#include "app/ui/mainf.h"
#include "app/ui/selprojectsf.h"
#include "platform/registry.h"
#include "tests/app/ui/qtapp.h"
#include "tests/app/ui/whenmodal.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/registry_values.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace prowl;
using plat::TModalResult;
using testsupport::ScriptedPrompts;
using testsupport::WhenModal;

using testsupport::ReadValue;
using testsupport::StoreValues;
using testsupport::ValueNamesOf;

namespace {

class ProjectWindowsTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order and appFolder takes its path from app, so app
    // must stay above it.
    testsupport::TempDir app, config;
    std::string appFolder = app.path() + "/";
    ScriptedPrompts prompts;
    std::vector<std::string> messages;

    // The registry is kept under the config folder, so the redirection has to come before a test
    // stores its values. gtest builds a new fixture for each test, so no project carries over from
    // one to the next.
    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    // The hooks capture this and the options point at prompts, so the window must be destroyed
    // before the fixture. The tests ensure that by holding it in a local variable.
    std::unique_ptr<Tmain> Create() {
        TmainOptions o;
        o.appFolder = appFolder;
        o.programPath = appFolder + "prowlscan";
        o.hooks.message = [this](MsgKind, const std::string& t) { messages.push_back(t); };
        o.hooks.openUrl = [](const std::string&) { return true; };
        o.prompts = &prompts;
        return std::make_unique<Tmain>(o);
    }
    // Joins the first two columns as "name | starting point", so one comparison covers content,
    // count and order. The third column, the project's folder, is left out.
    static std::vector<std::string> Rows(const Tselprojects& d) {
        std::vector<std::string> out;
        for (int i = 0; i < d.RzListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = d.RzListView1->topLevelItem(i);
            out.push_back(it->text(0).toStdString() + " | " + it->text(1).toStdString());
        }
        return out;
    }
    // Matches the whole text of the name column and gives null when no row has that name.
    static QTreeWidgetItem* RowNamed(const Tselprojects& d, const char* name) {
        const auto found = d.RzListView1->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Opens the File menu as the user does, so its entries take their states.
    static void OpenFileMenu(Tmain& w) {
        // Invoking the signal by name emits it without putting a popup on the screen; the
        // connected slots have run by the time the call returns.
        QMetaObject::invokeMethod(w.File1, "aboutToShow");
    }
};

const QString kTitle = QString::fromUtf8("Quenbrook\u00AE Vantrel Utility");

}  // namespace

TEST_F(ProjectWindowsTest, PickerListsDeletesAndSelects) {
    // Stored in the opposite order to the one expected below. The expected order also ignores
    // case: "alpha" comes before "Site B", although a byte comparison would put the capital S
    // first.
    StoreValues(ProjectKey("Site B"), {{"ProjectURL", "http://127.0.0.1/b/"}});
    StoreValues(ProjectKey("alpha"), {{"ProjectURL", "http://127.0.0.1/a/"}});
    // A key below a project is not a project itself, so it must add no row to the list. It also
    // shows later that deletion reaches deeper than one level.
    StoreValues(ProjectKey("alpha") + "\\Nested\\Deeper", {{"x", "1"}});
    Tselprojects d(appFolder, prompts);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Select Project");
    EXPECT_EQ(d.RzListView1->headerItem()->text(0), "Project Name");
    EXPECT_EQ(d.RzListView1->headerItem()->text(1), "Starting URL");
    EXPECT_EQ(d.Button2->text(), "Cancel ");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"alpha | http://127.0.0.1/a/", "Site B | http://127.0.0.1/b/"}));
    EXPECT_EQ(RowNamed(d, "Site B")->text(2).toStdString(), appFolder + "Projects/Site B/");
    // No row is selected when the picker opens, so neither Select nor Delete has anything to act
    // on.
    EXPECT_FALSE(d.Button3->isEnabled());
    EXPECT_FALSE(d.DelProjectButton->isEnabled());
    EXPECT_EQ(d.GetSelectedProject(), "");

    int help = 0;
    d.OnHelp = [&](int c) { help = c; };
    d.Button1->click();
    EXPECT_EQ(help, 18457);

    // No at the question deletes nothing; Yes deletes the key with its subkeys.
    RowNamed(d, "alpha")->setSelected(true);
    EXPECT_TRUE(d.Button3->isEnabled());
    EXPECT_TRUE(d.DelProjectButton->isEnabled());
    // The question is asked while click() is still running, so its answer is queued first.
    prompts.AnswerMessage(TModalResult::mrNo);
    d.DelProjectButton->click();
    EXPECT_EQ(prompts.LastText(), "Delete Project: alpha?");
    EXPECT_EQ(ReadValue(ProjectKey("alpha"), "ProjectURL"), "http://127.0.0.1/a/");
    prompts.AnswerMessage(TModalResult::mrYes);
    d.DelProjectButton->click();
    EXPECT_EQ(ReadValue(ProjectKey("alpha"), "ProjectURL"), "<no key>");
    EXPECT_EQ(ReadValue(ProjectKey("alpha") + "\\Nested\\Deeper", "x"), "<no key>");
    EXPECT_EQ(Rows(d), std::vector<std::string>{"Site B | http://127.0.0.1/b/"});
    // The selected row went away with its project, and the remaining row does not inherit the
    // selection, so both buttons are off again.
    EXPECT_FALSE(d.Button3->isEnabled());
    EXPECT_FALSE(d.DelProjectButton->isEnabled());
    // Two questions for two clicks: the deletion itself reports nothing further.
    EXPECT_EQ(prompts.Texts().size(), 2u);

    RowNamed(d, "Site B")->setSelected(true);
    d.Button3->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.GetSelectedProject(), "Site B");
}

TEST_F(ProjectWindowsTest, PickerForOrphanAnalysisProjects) {
    StoreValues(std::string(kOFAProjectsKey) + "Ftp", {{"ofa_ScanType", "1"}, {"FTPServer", "127.0.0.1"}});
    StoreValues(ProjectKey("Link"), {{"ProjectURL", "http://127.0.0.1/"}});
    Tselprojects d(appFolder, prompts);
    // Kind 1 makes the picker read the orphan analysis key and rename its second column. The link
    // project stored above must then stay out of the list.
    d.SetProjectKind(1);
    d.show();
    EXPECT_EQ(d.RzListView1->headerItem()->text(1), "Starting Point");
    EXPECT_EQ(Rows(d), std::vector<std::string>{"Ftp | ftp://127.0.0.1:21/"});
}

TEST_F(ProjectWindowsTest, SaveAsAndOpenThroughTheWindows) {
    // These global values differ from those the project is saved with, so the checks after closing
    // can tell which source a value came from.
    StoreValues(kProwlixKey, {{"TimeOut", "45"}, {"threads", "2"}});
    auto w = Create();
    w->show();
    OpenFileMenu(*w);
    EXPECT_TRUE(w->SaveAsProject1->isEnabled());
    EXPECT_TRUE(w->OpenProject1->isEnabled());
    EXPECT_FALSE(w->CloseProject1->isEnabled()) << "no project is open";

    app.write("formdata.xml", "<form>login</form>");
    w->cmbUrl->setEditText("http://127.0.0.1/site/");
    w->levelsSpinEdit->setValue(3);
    w->threadsSpinEdit->setValue(8);
    w->cbAuthForm->setChecked(true);
    w->settings.TimeOut = 21;
    for (const char* page : {"a.htm", "b.htm"})
        w->ResultList().AddFoundLink(nullptr, std::string("http://127.0.0.1/site/") + page, "htm", "", "127.0.0.1",
                                     ".htm", page);
    // Only a.htm gets a result; b.htm stays as it was found. Both rows must survive saving and
    // reopening, and the title "Page A" is looked for then.
    w->ResultList().UpdateLinkResult("http://127.0.0.1/site/a.htm", "", "Page A", "OK", "text/html", "10", "", false,
                                     "");

    // A blank name first, answered Yes, then a name.
    prompts.AnswerInput(" ");
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerInput("Site A");
    w->SaveAsProject1->trigger();
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{
                                   "You have not entered a name for this Project.\nDo you wish to continue with save?",
                                   "Project Saved Successfully!"}));
    EXPECT_EQ(w->windowTitle(), kTitle + " - Site A");
    EXPECT_EQ(w->projectName, "Site A");
    EXPECT_EQ(w->projectFolder, appFolder + "Projects/Site A/");
    // Saving copies the form data into the project's folder and points the window at the copy.
    // Closing the project points it back at the application folder.
    EXPECT_EQ(w->formDataFile, appFolder + "Projects/Site A/formdata.xml");
    EXPECT_EQ(app.read("Projects/Site A/formdata.xml"), "<form>login</form>");
    EXPECT_EQ(ReadValue(ProjectKey("Site A"), "ProjectUrl"), "http://127.0.0.1/site/");
    EXPECT_EQ(ReadValue(ProjectKey("Site A"), "threads"), "8");
    EXPECT_EQ(ReadValue(ProjectKey("Site A"), "timeout"), "21");
    EXPECT_NE(app.read("Projects/Site A/Site A.qbrklsr").find("http://127.0.0.1/site/a.htm<||>"), std::string::npos);
    OpenFileMenu(*w);
    EXPECT_TRUE(w->CloseProject1->isEnabled());

    // Close: no project, the global crawl settings, the start-up values kept.
    w->CloseProject1->trigger();
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(w->projectName, "");
    EXPECT_EQ(w->formDataFile, appFolder + "formdata.xml");
    // The timeout goes from the project's 21 back to the global 45, but the thread count stays at
    // 8 and does not return to the stored 2: closing reloads the crawl settings and leaves the
    // window's own fields alone.
    EXPECT_EQ(w->settings.TimeOut, 45);
    EXPECT_EQ(w->threadsSpinEdit->value(), 8);
    EXPECT_EQ(w->ResultList().Count(), 0);
    EXPECT_EQ(w->currentResultsFile, "");
    OpenFileMenu(*w);
    EXPECT_FALSE(w->CloseProject1->isEnabled());

    // Cancel in the picker changes nothing.
    w->threadsSpinEdit->setValue(1);
    w->cmbUrl->setEditText("http://127.0.0.1/other/");
    // Set inside the handler, so it also proves that the picker really appeared and was not just
    // skipped.
    bool sawRow = false;
    WhenModal<Tselprojects>([&](Tselprojects& d) {
        sawRow = RowNamed(d, "Site A") != nullptr;
        d.Button2->click();
    });
    w->OpenProject1->trigger();
    EXPECT_TRUE(sawRow);
    EXPECT_EQ(w->projectName, "");
    EXPECT_EQ(w->threadsSpinEdit->value(), 1);
    EXPECT_EQ(w->windowTitle(), kTitle);

    // Open by a double click on the row.
    WhenModal<Tselprojects>([&](Tselprojects& d) {
        QTreeWidgetItem* row = RowNamed(d, "Site A");
        ASSERT_NE(row, nullptr);
        d.RzListView1->setCurrentItem(row);
        // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not
        // to the tree widget.
        const QRect r = d.RzListView1->visualItemRect(row);
        QTest::mouseClick(d.RzListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.RzListView1->viewport(), Qt::LeftButton, {}, r.center());
        // If the double click did not close the picker, the modal loop would keep trigger() from
        // returning. Rejecting it lets the test go on to its checks.
        if (d.isVisible()) d.reject();
    });
    w->OpenProject1->trigger();
    EXPECT_EQ(w->projectName, "Site A");
    EXPECT_EQ(w->windowTitle(), kTitle + " - Site A");
    EXPECT_EQ(w->threadsSpinEdit->value(), 8);
    EXPECT_EQ(w->levelsSpinEdit->value(), 3);
    EXPECT_TRUE(w->cbAuthForm->isChecked());
    EXPECT_EQ(w->cmbUrl->currentText(), "http://127.0.0.1/site/");
    EXPECT_EQ(w->settings.TimeOut, 21);
    EXPECT_EQ(w->formDataFile, appFolder + "Projects/Site A/formdata.xml");
    // The saved results are back, and no box was needed.
    ASSERT_EQ(w->ResultList().Count(), 2);
    EXPECT_EQ(w->ResultList().Items(w->ResultList().FindUrl("http://127.0.0.1/site/a.htm")).SubItems[0], "Page A");
    EXPECT_EQ(w->ResultModel()->rowCount(), 2);
    // Still the two texts from saving, so opening the project asked nothing.
    EXPECT_EQ(prompts.Texts().size(), 2u);

    // Cancel while a project is open keeps the window's own values too.
    w->threadsSpinEdit->setValue(2);
    // 5 is neither the project's 21 nor the global 45, so a reload from either source would be
    // noticed.
    w->settings.TimeOut = 5;
    WhenModal<Tselprojects>([&](Tselprojects& d) { d.reject(); });
    w->OpenProject1->trigger();
    EXPECT_EQ(w->threadsSpinEdit->value(), 2);
    EXPECT_EQ(w->settings.TimeOut, 5);
    EXPECT_EQ(w->projectName, "Site A");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProjectWindowsTest, OpeningAProjectShowsItsValuesInTheWindow) {
    // The stored values need correcting on the way in: the blanks around the URL are trimmed, and
    // levels 0 is raised to 1. No thread count is stored, so the field shows 6.
    StoreValues(ProjectKey("Tree"), {{"BuildFolderTree", "1"}, {"ProjectUrl", " http://127.0.0.1/t/ "}, {"levels", "0"}});
    // The second project is opened without closing the first, so its values must replace the first
    // one's. Its 40 threads are cut to 9.
    StoreValues(ProjectKey("Plain"), {{"BuildFolderTree", "0"}, {"threads", "40"}});
    auto w = Create();
    w->OpenProject("Tree");
    EXPECT_FALSE(w->Results.BuildTree->isVisible()) << "the Results menu's entry hides while the tree builds itself";
    EXPECT_TRUE(w->buildFolderTreeFlag);
    EXPECT_EQ(w->cmbUrl->currentText(), "http://127.0.0.1/t/");
    EXPECT_EQ(w->levelsSpinEdit->value(), 1);
    EXPECT_EQ(w->threadsSpinEdit->value(), 6);
    EXPECT_EQ(w->windowTitle(), kTitle + " - Tree");
    w->OpenProject("Plain");
    EXPECT_TRUE(w->Results.BuildTree->isVisible());
    EXPECT_EQ(w->threadsSpinEdit->value(), 9);
    EXPECT_EQ(w->windowTitle(), kTitle + " - Plain");
}
