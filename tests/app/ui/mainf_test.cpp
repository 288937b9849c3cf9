#include "app/scansettings.h"
#include "app/singlecopy.h"
#include "crawl/webdm.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "app/ui/aboutbo.h"
#include "app/ui/loadf.h"
#include "app/ui/mainf.h"
#include "app/ui/program.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

using namespace prowl;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    testsupport::TempDir app, config;
    std::vector<std::pair<MsgKind, std::string>> messages;
    std::vector<std::string> opened;
    bool openAnswer = true;

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }

    UiHooks Hooks() {
        UiHooks h;
        h.message = [this](MsgKind k, const std::string& t) { messages.emplace_back(k, t); };
        h.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return openAnswer;
        };
        return h;
    }

    // Values of the program's global key, written as a previous run would have left them.
    void Store(const std::vector<std::pair<std::string, std::string>>& values,
               const std::string& key = kProwlixKey) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    std::string Stored(const std::string& name, const std::string& key = kProwlixKey) {
        plat::TRegistry reg;
        if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return "<missing>";
        return reg.ReadString(name);
    }

    std::unique_ptr<Tmain> Create() {
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks = Hooks();
        return std::make_unique<Tmain>(o);
    }
};

}  // namespace

TEST_F(MainWindowTest, FirstStartCreatesWorkFoldersAndShowsDefaults) {
    auto w = Create();
    for (const char* f : {"Lists", "Results", "Reports", "Templates", "Projects"})
        EXPECT_TRUE(std::filesystem::is_directory(app.file(f))) << f;
    EXPECT_EQ(w->appFolder, app.path() + "/");
    EXPECT_EQ(w->formDataFile, app.path() + "/formdata.xml");
    EXPECT_EQ(w->helpFile, app.path() + "/prowlscan-help.html");
    EXPECT_EQ(w->cmbUrl->count(), 0);
    EXPECT_EQ(w->cmbUrl->currentText(), "");
    EXPECT_FALSE(w->SaveSettingsonClose1->isChecked());
    EXPECT_EQ(w->levelsSpinEdit->value(), 1);
    EXPECT_EQ(w->threadsSpinEdit->value(), 6);
    EXPECT_FALSE(w->RzToolbar1->isHidden());
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(w->levelsSpinEdit->minimum(), 1);
    EXPECT_EQ(w->levelsSpinEdit->maximum(), 2147483647);
    EXPECT_EQ(w->threadsSpinEdit->minimum(), 1);
    EXPECT_EQ(w->threadsSpinEdit->maximum(), 9);
    EXPECT_EQ(w->Label1->text(), "Core: 9.0.0.24");
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);
    EXPECT_EQ(w->PageControl1->tabText(0), "Link Scan Results");
    EXPECT_EQ(w->PageControl1->tabText(1), "Folder View");
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Quenbrook\u00AE Vantrel Utility"));
    EXPECT_GE(w->minimumWidth(), 582);
    EXPECT_GE(w->minimumHeight(), 325);
    EXPECT_TRUE(w->Results.BuildTree->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, StoredValuesAreAppliedAtStart) {
    Store({{"SaveSettingsOnClose", "1"}, {"ShowToolBar", "0"}, {"lasturl", " http://127.0.0.1:8080/start.htm "},
           {"levels", "4"}, {"threads", "12"}, {"UseAuthForm", "1"}, {"EnableLogging", "1"},
           {"DefaultRN", "1"}, {"BuildFolderTree", "1"}, {"performance", "25"}, {"xMainWS", "0"},
           {"xMainT", "40"}, {"xMainL", "30"}, {"xMainW", "700"}, {"xMainH", "500"}});
    auto w = Create();
    EXPECT_TRUE(w->SaveSettingsonClose1->isChecked());
    EXPECT_TRUE(w->RzToolbar1->isHidden());
    EXPECT_EQ(w->cmbUrl->currentText().toStdString(), "http://127.0.0.1:8080/start.htm");
    EXPECT_EQ(w->levelsSpinEdit->value(), 4);
    EXPECT_EQ(w->threadsSpinEdit->value(), 9);   // brought into the spin edit's range
    EXPECT_TRUE(w->cbAuthForm->isChecked());
    EXPECT_TRUE(w->loggingFlag);
    EXPECT_TRUE(w->defaultReportNamesFlag);
    EXPECT_TRUE(w->buildFolderTreeFlag);
    EXPECT_FALSE(w->Results.BuildTree->isVisible());
    EXPECT_EQ(w->settings.performance, 25);
    EXPECT_EQ(w->geometry(), QRect(30, 40, 700, 500));

    // The first activation applies the stored bounds again; later ones leave the window alone.
    w->setGeometry(100, 120, 640, 480);
    w->FormActivate();
    EXPECT_EQ(w->geometry(), QRect(30, 40, 700, 500));
    w->setGeometry(100, 120, 640, 480);
    w->FormActivate();
    EXPECT_EQ(w->geometry(), QRect(100, 120, 640, 480));
}

TEST_F(MainWindowTest, StoredMaximizedStateSkipsTheBounds) {
    Store({{"xMainWS", "2"}, {"xMainT", "40"}, {"xMainL", "30"}, {"xMainW", "700"}, {"xMainH", "500"}});
    auto w = Create();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_NE(w->geometry(), QRect(30, 40, 700, 500));
    QRect before = w->geometry();
    w->FormActivate();
    EXPECT_EQ(w->geometry(), before);
}

TEST_F(MainWindowTest, MalformedPauseReadsAsNotPresent) {
    // A bad pause value does not cut the reading short: it counts as absent.
    Store({{"SaveSettingsOnClose", "1"}, {"performance", "abc"}, {"DefaultRN", "1"}, {"EnableLogging", "1"},
           {"levels", "5"}, {"threads", "2"}, {"lasturl", "http://127.0.0.1/"}});
    auto w = Create();
    EXPECT_TRUE(w->SaveSettingsonClose1->isChecked());
    EXPECT_EQ(w->settings.performance, 10);
    EXPECT_TRUE(w->defaultReportNamesFlag);
    EXPECT_TRUE(w->loggingFlag);
    EXPECT_EQ(w->levelsSpinEdit->value(), 5);
    EXPECT_EQ(w->threadsSpinEdit->value(), 2);
    EXPECT_EQ(w->cmbUrl->currentText().toStdString(), "http://127.0.0.1/");
}

TEST_F(MainWindowTest, ReportFiltersStartAtTheirDefaults) {
    Store({{"AdvRptStatusFilterOpt", "2"}, {"AdvRptShowWebFiles", "0"}, {"AdvRptShowPDFFiles", "0"},
           {"AdvRptShowDynamicLinkLibraryFiles", "0"}, {"AdvRptShowOtherFiles", "0"}, {"TimeOut", "15"}});
    auto w = Create();
    EXPECT_EQ(w->settings.AdvRptStatusFilterOpt, 0);
    EXPECT_TRUE(w->settings.AdvRptShowWebFiles);
    EXPECT_TRUE(w->settings.AdvRptShowPDFFiles);
    EXPECT_TRUE(w->settings.AdvRptShowDynamicLinkLibraryFiles);
    EXPECT_FALSE(w->settings.AdvRptShowOtherFiles);   // keeps its stored value
    EXPECT_EQ(w->settings.TimeOut, 15);               // the crawl settings were read
}

TEST_F(MainWindowTest, TogglesRoundTripThroughTheRegistry) {
    {
        auto w = Create();
        w->SaveSettingsonClose1->trigger();
        w->ShowToolbar1->trigger();
        w->EnableLogging1->trigger();
        w->drn1->trigger();
        w->BuildFolderTree1->trigger();
        w->cmbUrl->setEditText("http://127.0.0.1:9/x.htm ");
        w->levelsSpinEdit->setValue(3);
        w->threadsSpinEdit->setValue(8);
        w->cbAuthForm->setChecked(true);
        w->setGeometry(50, 60, 640, 430);
        // The report-name and folder-tree switches are kept by "Save Settings Now".
        w->SaveSettingsNow1->trigger();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].second, "Settings Updated!");
        w->drn1->trigger();   // changed again after saving: closing does not keep this
        EXPECT_TRUE(w->close());
    }
    EXPECT_EQ(Stored("SaveSettingsOnClose"), "1");
    EXPECT_EQ(Stored("ShowToolBar"), "0");
    EXPECT_EQ(Stored("lasturl"), "http://127.0.0.1:9/x.htm");
    EXPECT_EQ(Stored("xMainWS"), "0");
    auto w = Create();
    EXPECT_TRUE(w->SaveSettingsonClose1->isChecked());
    EXPECT_TRUE(w->RzToolbar1->isHidden());
    EXPECT_TRUE(w->loggingFlag);
    EXPECT_TRUE(w->defaultReportNamesFlag);
    EXPECT_TRUE(w->buildFolderTreeFlag);
    EXPECT_EQ(w->cmbUrl->currentText().toStdString(), "http://127.0.0.1:9/x.htm");
    EXPECT_EQ(w->levelsSpinEdit->value(), 3);
    EXPECT_EQ(w->threadsSpinEdit->value(), 8);
    EXPECT_TRUE(w->cbAuthForm->isChecked());
    EXPECT_EQ(w->geometry(), QRect(50, 60, 640, 430));

    // Unchecking "Save Settings on Close" writes that mark and nothing else.
    w->SaveSettingsonClose1->trigger();
    w->ShowToolbar1->trigger();
    w->EnableLogging1->trigger();
    w.reset();
    EXPECT_EQ(Stored("SaveSettingsOnClose"), "0");
    EXPECT_EQ(Stored("ShowToolBar"), "0");
    EXPECT_EQ(Stored("EnableLogging"), "1");
}

TEST_F(MainWindowTest, StartUrlsFillTheBoxSorted) {
    app.write("Lists/starturls.txt", "http://zeta.example/\r\nhttp://Alpha.example/\r\nhttps://beta.example/\r\n");
    auto w = Create();
    ASSERT_EQ(w->cmbUrl->count(), 3);
    // Text order, letter case ignored: ":" sorts before "s".
    EXPECT_EQ(w->cmbUrl->itemText(0).toStdString(), "http://Alpha.example/");
    EXPECT_EQ(w->cmbUrl->itemText(1).toStdString(), "http://zeta.example/");
    EXPECT_EQ(w->cmbUrl->itemText(2).toStdString(), "https://beta.example/");
}

TEST_F(MainWindowTest, SecondCopyIsRefusedWithTheMessage) {
    std::string lock = app.file("prowlscan.lock");
    TSingleCopyGuard first, second;
    ASSERT_TRUE(ClaimSingleCopy(first, lock, Hooks()));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(ClaimSingleCopy(second, lock, Hooks()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Information);
    EXPECT_EQ(messages[0].second, "Quenbrook Vantrel Utility is already running.");
    EXPECT_TRUE(first.Held());   // the running copy keeps its lock and is not told
}

TEST_F(MainWindowTest, SettingsMenuTogglesAndTheirMarks) {
    auto w = Create();
    w->Settings1Click();
    EXPECT_FALSE(w->EnableLogging1->isChecked());
    EXPECT_TRUE(w->ShowToolbar1->isChecked());
    EXPECT_FALSE(w->ShowFolderTree1->isEnabled());   // the results page is active

    w->EnableLogging1->trigger();
    w->drn1->trigger();
    w->BuildFolderTree1->trigger();
    w->ShowToolbar1->trigger();
    EXPECT_TRUE(w->loggingFlag);
    EXPECT_TRUE(w->defaultReportNamesFlag);
    EXPECT_TRUE(w->buildFolderTreeFlag);
    EXPECT_TRUE(w->RzToolbar1->isHidden());
    EXPECT_FALSE(w->Results.BuildTree->isVisible());

    w->PageControl1->setCurrentIndex(1);
    w->Settings1Click();
    EXPECT_TRUE(w->EnableLogging1->isChecked());
    EXPECT_TRUE(w->drn1->isChecked());
    EXPECT_TRUE(w->BuildFolderTree1->isChecked());
    EXPECT_FALSE(w->ShowToolbar1->isChecked());
    EXPECT_TRUE(w->ShowFolderTree1->isEnabled());
    EXPECT_TRUE(w->ShowFolderTree1->isChecked());

    // Show Folder Tree hides the tree pane and the toolbar button follows with its hint.
    w->ShowFolderTree1->trigger();
    EXPECT_TRUE(w->FolderTreeView->isHidden());
    EXPECT_FALSE(w->BtnShowTree->isChecked());
    EXPECT_EQ(w->BtnShowTree->toolTip(), "Show Folder Tree");
    w->PageControl1->setCurrentIndex(0);
    w->Settings1Click();   // leaves the menu entry disabled; the toolbar button still works
    w->BtnShowTree->trigger();
    EXPECT_FALSE(w->FolderTreeView->isHidden());
    EXPECT_TRUE(w->BtnShowTree->isChecked());
    EXPECT_EQ(w->BtnShowTree->toolTip(), "Hide Folder Tree");

    // A scan makes Show Folder Tree unavailable even on the folder page.
    w->SetScanning(true);
    w->Settings1Click();
    EXPECT_FALSE(w->ShowFolderTree1->isEnabled());
    w->BuildFolderTree1->trigger();
    EXPECT_TRUE(w->Results.BuildTree->isVisible());
}

TEST_F(MainWindowTest, ResultsAndPopupMenusFollowRowsAndScan) {
    auto w = Create();
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.ViewLog->isEnabled());
    EXPECT_TRUE(w->Popup.ViewLog->isEnabled());
    EXPECT_FALSE(w->Results.Sort->isEnabled());   // no rows
    // Commands not built into this program stay present and disabled.
    for (QAction* a : {w->Results.Open, w->Popup.Open, w->StartScan1, w->OrphanFileAnalysis1})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    w->SetScanning(true);
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.ViewLog->isEnabled());
    EXPECT_TRUE(w->Popup.ViewLog->isEnabled());
}

TEST_F(MainWindowTest, BoundEntriesFollowRowsSelectionPageAndProject) {
    auto w = Create();
    for (QAction* a : {w->Results.URLProperties, w->Results.Save, w->Popup.URLProperties, w->Popup.Clear,
                       w->CloseProject1})
        w->BindCommand(a, [] {});
    TResultList& list = w->ResultList();
    struct Case {
        const char* name;
        int rows;
        bool selectInResults, folderPage, scanning, project;
        bool properties, rowEntries, closeProject;
    };
    const Case cases[] = {
        {"no rows", 0, false, false, false, false, false, false, false},
        {"rows, nothing selected", 2, false, false, false, false, false, true, false},
        {"row selected on the results page", 2, true, false, false, true, true, true, true},
        {"folder page: its own list has no selection", 2, true, true, false, false, false, true, false},
        {"scanning", 2, true, false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        for (int i = 0; i < c.rows; ++i)
            list.AddFoundLink(nullptr, "http://127.0.0.1/" + std::to_string(i) + ".htm", "htm", "", "127.0.0.1",
                              ".htm", std::to_string(i) + ".htm");
        w->ResultLV->clearSelection();
        if (c.selectInResults) w->ResultLV->selectRow(1);
        w->PageControl1->setCurrentIndex(c.folderPage ? 1 : 0);
        w->SetScanning(c.scanning);
        w->projectName = c.project ? "Site A" : "";
        w->Results2Click();
        w->PopupMenu1Popup();
        w->File1Click();
        EXPECT_EQ(w->Results.URLProperties->isEnabled(), c.properties);
        EXPECT_EQ(w->Popup.URLProperties->isEnabled(), c.properties);
        EXPECT_EQ(w->Results.Save->isEnabled(), c.rowEntries);
        EXPECT_EQ(w->Popup.Clear->isEnabled(), c.rowEntries);
        EXPECT_EQ(w->CloseProject1->isEnabled(), c.closeProject);
        EXPECT_FALSE(w->Results.Open->isEnabled()) << "an entry without its command stays off";
    }
    w->SetScanning(false);
}

namespace {
// A menu's entries in order, "-" for a separator, "(hidden)" marking hidden ones.
std::vector<std::string> Entries(const QList<QAction*>& actions, const char* separator) {
    std::vector<std::string> out;
    for (QAction* a : actions) {
        std::string t = a->isSeparator() ? separator : a->text().toStdString();
        if (!a->isVisible() && !a->isSeparator()) t += " (hidden)";
        out.push_back(t);
    }
    return out;
}
}  // namespace

TEST_F(MainWindowTest, MenusAndToolbarHoldEveryEntryInOrder) {
    auto w = Create();
    using V = std::vector<std::string>;
    EXPECT_EQ(Entries(w->File1->actions(), "-"),
              (V{"St&art Scan", "S&top Scan", "-", "Save &As Project...", "&Open Project...",
                 "&Save Project (hidden)", "&Close Project", "-", "Orphan &File Analysis...", "-", "E&xit"}));
    EXPECT_EQ(Entries(w->Settings1->actions(), "-"),
              (V{"Save Settings on &Close", "Save Settings &Now", "-", "Show Toolbar", "Show Folder Tree",
                 "Build Folder Tree", "-", "&Options...", "-", "&Enable Logging", "-", "&List Editor...", "-",
                 "Use Default Report Names"}));
    EXPECT_EQ(Entries(w->Results2->actions(), "-"),
              (V{"&URL Properties...", "-", "&Save...", "&Open...", "-", "&Generate HTML...",
                 "Generate Site &Map...", "Build Folder Tree", "-", "Export to CS&V...", "Export to &Excel...",
                 "-", "&Find URL...", "Find &Next", "-", "&Clear", "-", "View &Log..."}));
    const V sortEntries{"by &URL", "by &Description", "by &Status", "by &Protocol", "by &Content-Type",
                        "by Si&ze", "by Links &In", "by Links &Out", "by &Last Modified", "-",
                        "&Ascending", "D&escending"};
    EXPECT_EQ(Entries(w->Sort1->actions(), "-"), sortEntries);
    EXPECT_EQ(Entries(w->PopupSort->actions(), "-"), sortEntries);
    EXPECT_EQ(Entries(w->Help1->actions(), "-"),
              (V{"Link Scan &Information", "Link Scan &Results", "&Contents", "-",
                 "&Other Quenbrook Solutions...", "-", "&About..."}));
    EXPECT_EQ(Entries(w->PopupMenu1->actions(), "-"),
              (V{"&URL Properties...", "&Save...", "&Open...", "&Generate HTML...", "Export to CS&V...",
                 "Export to &Excel...", "&Find URL...", "So&rt", "&Clear", "View &Log..."}));
    EXPECT_EQ(w->Results.FindURL->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(w->Results.FindNext->shortcut(), QKeySequence(Qt::Key_F3));
    std::vector<std::string> hints;
    for (QAction* a : w->RzToolbar1->actions()) {
        std::string t = a->isSeparator() ? "|" : a->toolTip().toStdString();
        if (!a->isVisible() && !a->isSeparator()) t += " (hidden)";
        hints.push_back(t);
    }
    EXPECT_EQ(hints, (V{"Open Results", "Save Results", "Clear Results", "|", "URL Properties", "Find URL",
                        "Generate HTML Report (hidden)", "Generate Site Map Report (hidden)", "|",
                        "Hide Folder Tree", "|", "Run the Orphan File Analysis", "View Run Log", "|",
                        "Options", "List Editor", "|", "Exit Vantrel Utility", "Vantrel Utility Help"}));
}

TEST_F(MainWindowTest, SortMenusMarkTheColumnAndDirection) {
    auto w = Create();
    w->sortColumn = 3;
    w->ResultList().SetSortDescending(true);
    w->listSorted = false;
    w->Sort1Click();
    w->Sort2Click();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(w->SortBy[i]->isChecked(), i == 3) << i;
        EXPECT_FALSE(w->PopupSortBy[i]->isChecked()) << i;   // an unsorted list marks no column
    }
    EXPECT_TRUE(w->SortDescending->isChecked());
    EXPECT_FALSE(w->SortAscending->isChecked());
    EXPECT_TRUE(w->PopupSortDescending->isChecked());

    w->listSorted = true;
    w->sortColumn = 0;
    w->ResultList().SetSortDescending(false);
    w->Sort2Click();
    EXPECT_TRUE(w->PopupSortBy[0]->isChecked());
    EXPECT_FALSE(w->PopupSortBy[3]->isChecked());
    EXPECT_TRUE(w->PopupSortAscending->isChecked());
}

TEST_F(MainWindowTest, BoundCommandsFollowTheMenuRules) {
    auto w = Create();
    int starts = 0, stops = 0, opens = 0;
    w->File1Click();
    EXPECT_FALSE(w->StartScan1->isEnabled());   // no scan command bound yet
    EXPECT_FALSE(w->StartButton->isEnabled());
    w->BindScanCommands([&] { ++starts; }, [&] { ++stops; });
    w->BindCommand(w->Results.Open, [&] { ++opens; });
    EXPECT_TRUE(w->StartButton->isEnabled());
    EXPECT_FALSE(w->Button2->isEnabled());
    w->File1Click();
    EXPECT_TRUE(w->StartScan1->isEnabled());
    EXPECT_FALSE(w->StopScan1->isEnabled());
    w->StartScan1->trigger();
    w->StartButton->click();
    EXPECT_EQ(starts, 2);

    w->SetScanning(true);
    EXPECT_FALSE(w->StartButton->isEnabled());
    EXPECT_TRUE(w->Button2->isEnabled());
    w->File1Click();
    w->Results2Click();
    EXPECT_FALSE(w->StartScan1->isEnabled());
    EXPECT_TRUE(w->StopScan1->isEnabled());
    EXPECT_FALSE(w->Results.Open->isEnabled());
    w->StopScan1->trigger();
    EXPECT_EQ(stops, 1);

    w->SetScanning(false);
    w->Results2Click();
    EXPECT_TRUE(w->Results.Open->isEnabled());
    w->Results.Open->trigger();
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(w->Popup.Open->isEnabled());   // its pop-up twin was not bound
}

TEST_F(MainWindowTest, LogViewerOpensTheLogOrNamesTheMissingFile) {
    auto w = Create();
    w->Results.ViewLog->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Information);
    EXPECT_EQ(messages[0].second, "The log file " + app.path() +
                                      "/scan.log has either not been created or has been removed.");
    EXPECT_TRUE(opened.empty());

    app.write("scan.log", "Link Scan Complete.");
    w->BtnViewLog->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + app.path() + "/scan.log");
    EXPECT_EQ(messages.size(), 1u);

    openAnswer = false;
    w->currentLogFile = app.write("Results/site.qbrklsl", "x");
    w->Popup.ViewLog->trigger();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, MsgKind::Error);
    EXPECT_EQ(messages[1].second, "Unable to open " + app.path() + "/Results/site.qbrklsl");
}

TEST_F(MainWindowTest, HelpEntriesOpenThePageAtTheirContext) {
    auto w = Create();
    w->Contents1->trigger();   // no help page beside the program yet
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Unable to open " + app.path() + "/prowlscan-help.html");

    app.write("prowlscan-help.html", "<html></html>");
    w->Contents1->trigger();
    w->LinkScanInformation1->trigger();
    w->LinkScanResults1->trigger();
    w->BtnHelp->trigger();
    std::string page = "file://" + app.path() + "/prowlscan-help.html";
    EXPECT_EQ(opened, (std::vector<std::string>{page + "#ctx-1", page + "#ctx-2", page + "#ctx-3",
                                                page + "#ctx-1"}));
    w->OtherQuenbrookSolutions1->trigger();
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[4], w->openurl->text().toStdString());
    EXPECT_EQ(opened[4].rfind("https://", 0), 0u);
}

TEST_F(MainWindowTest, StatusTextsFollowTheResultStore) {
    auto w = Create();
    TResultList& list = w->ResultList();
    list.AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/b.png", "img", "http://127.0.0.1/a.htm", "127.0.0.1",
                      ".png", "b.png");
    list.UpdateLinkResult("http://127.0.0.1/b.png", "", "", "404", "", "0", "Unknown", false, "");
    list.ShowScanStatus(2, 7);
    list.ShowScanStatus(11, 2);
    EXPECT_EQ(w->DoneStaticText->text().toStdString(), list.Status().DoneStaticText);
    EXPECT_EQ(w->ErrorsStaticText->text(), "Errors : 1");
    EXPECT_EQ(w->RetryStaticText->text(), "Level : 2V");
    EXPECT_EQ(w->StatusBar1Panels[2]->text(), "2 Links Found");
    list.SetListSorting(true);
    EXPECT_TRUE(w->listSorted);
    EXPECT_TRUE(w->ResultLV->horizontalHeader()->isSortIndicatorShown());
    list.SetListSorting(false);
    EXPECT_FALSE(w->listSorted);
    EXPECT_FALSE(w->ResultLV->horizontalHeader()->isSortIndicatorShown());
    const int widths[4] = {300, 105, 125, 50};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->StatusBar1Panels[i]->width(), widths[i]);
}

TEST_F(MainWindowTest, ScanCallsKeepTheWindowAlive) {
    InstallGuiPump();
    auto w = Create();
    IResultSink& sink = *w;
    int queued = 0, timers = 0;
    plat::Application::QueueCall([&] { ++queued; });
    QTimer::singleShot(0, [&] { ++timers; });
    sink.AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    EXPECT_EQ(queued, 1);   // a job's finished handler runs during the call
    EXPECT_EQ(timers, 1);   // and so do window events
    QTimer::singleShot(0, [&] { ++timers; });
    sink.UpdateLinkResult("http://127.0.0.1/a.htm", "", "Page A", "OK", "text/html", "10", "Unknown", false, "#top");
    EXPECT_EQ(timers, 2);
    EXPECT_TRUE(sink.PageHasBookmark("http://127.0.0.1/a.htm", "top"));
    EXPECT_FALSE(sink.PageHasBookmark("http://127.0.0.1/a.htm", "bottom"));
    sink.ShowScanStatus(10, 1);
    EXPECT_EQ(w->RetryStaticText->text(), "Level : 1C");
    EXPECT_EQ(w->ResultLV->model()->data(w->ResultLV->model()->index(0, 1)).toString(), "Page A");
    plat::Application::SetGuiPump(nullptr);
    plat::Application::SetQueueWakeup(nullptr);
}

TEST_F(MainWindowTest, ResultListShowsTheStoreRows) {
    auto w = Create();
    TResultList& list = w->ResultList();
    list.AddFoundLink(nullptr, "http://127.0.0.1/Caf\xE9.htm", "htm", "", "127.0.0.1", ".htm", "Caf\xE9.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/doc.pdf", "htm", "http://127.0.0.1/Caf\xE9.htm",
                      "127.0.0.1", ".pdf", "doc.pdf");
    list.UpdateLinkResult("http://127.0.0.1/doc.pdf", "", "A report", "OK", "application/pdf", "12345",
                          "Mon, 01 Jan 2024", false, "");
    QAbstractItemModel* m = w->ResultLV->model();
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_EQ(m->columnCount(), 9);
    const char* captions[] = {"URL", "Description", "Status", "Protocol", "Content-Type", "Size",
                              "Links In", "Links Out", "Last Modified"};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_EQ(w->ResultLV->columnWidth(0), 200);
    EXPECT_EQ(w->ResultLV->columnWidth(1), 150);
    EXPECT_EQ(w->ResultLV->columnWidth(5), 60);
    // Bytes show as Latin-1.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QString::fromUtf8("http://127.0.0.1/Caf\u00E9.htm"));
    EXPECT_EQ(m->data(m->index(0, 7)).toString(), "1");   // links out of the page
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "A report");
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "OK");
    EXPECT_EQ(m->data(m->index(1, 3)).toString(), "http");
    EXPECT_EQ(m->data(m->index(1, 5)).toString(), "12345");
    EXPECT_EQ(m->data(m->index(1, 6)).toString(), "1");
    int align = m->data(m->index(1, 5), Qt::TextAlignmentRole).toInt();
    EXPECT_TRUE(align & Qt::AlignRight);
    EXPECT_TRUE(m->data(m->index(1, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);

    list.Clear();
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(MainWindowTest, HundredThousandRowsScrollQuickly) {
    auto w = Create();
    TResultList& list = w->ResultList();
    for (int i = 0; i < 100000; ++i) {
        ResultItem item;
        item.Caption = "http://127.0.0.1/page" + std::to_string(i) + ".htm";
        item.ImageIndex = i % 17;
        item.SubItems = {"page", "OK", "http", "text/html", "1024", "1", "3", "Unknown"};
        list.AddItem(std::move(item));
    }
    ASSERT_EQ(w->ResultLV->model()->rowCount(), 100000);
    w->show();
    QScrollBar* bar = w->ResultLV->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QElapsedTimer t;
    t.start();
    for (int step = 0; step <= 100; ++step) {
        bar->setValue(bar->maximum() * step / 100);
        w->ResultLV->viewport()->repaint();
    }
    // A generous bound (sanitizer builds are slow); a view that measured every row would need minutes.
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_GE(w->ResultLV->rowAt(0), 99900);   // the end of the list is in view
}

TEST_F(MainWindowTest, ClosingIsAlwaysAllowed) {
    auto w = Create();
    w->show();
    EXPECT_TRUE(w->FormCloseQuery());
    EXPECT_TRUE(w->close());
}

TEST_F(MainWindowTest, ClosingDuringAScanStopsItAndClosesAfterwards) {
    auto w = Create();
    int stops = 0;
    w->BindScanCommands([] {}, [&] { ++stops; });
    w->show();
    w->SetScanning(true);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(w->isVisible());
    w->SetScanning(false);   // the scan command returns
    QElapsedTimer t;
    t.start();
    while (w->isVisible() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w->isVisible());
}

TEST(AboutBox, TextsAndBoxes) {
    testsupport::QtApp();
    std::vector<std::string> shown;
    UiHooks h;
    h.message = [&](MsgKind, const std::string& t) { shown.push_back(t); };
    TAboutBox box(h);
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.Label3->text(), "Vantrel Utility R9");
    EXPECT_EQ(box.Button1->text(), "&Ok");
    EXPECT_EQ(box.Button1->toolTip(), "Close Window");
    box.Image3Click();
    box.Label3Click();
    EXPECT_EQ(shown, (std::vector<std::string>{"9.0.0.24", "Quenbrook\xAE Vantrel Utility\r\nVersion 9.0.0.24"}));
}

TEST(BusyNotice, MessageSetsCaptionAndHint) {
    testsupport::QtApp();
    Tloadform f;
    EXPECT_EQ(f.Panel1->text(), "Loading...please wait");
    EXPECT_EQ(f.size(), QSize(297, 88));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    f.SetMessage("Saving results...");
    EXPECT_EQ(f.Panel1->text(), "Saving results...");
    EXPECT_EQ(f.Panel1->toolTip(), "Saving results...");
}
