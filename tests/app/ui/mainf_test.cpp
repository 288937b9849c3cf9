/*
 * Drives the program's main window through Qt and checks what a user and a running scan would see.
 * The fixture gives a test its own program and settings folders, puts recorders in place of the
 * window's message, open and save hooks, and builds the window on request. Settings are stored
 * before the window is built, because start-up reads them; after that, tests trigger actions or
 * feed results and compare widgets, models, files and stored values. Results sent through the
 * window as a scan's sink are shown when window events run, so those tests process events first.
 * Further tests cover screen bounds, the event pump and two small windows.
 */
#include "app/scansettings.h"
#include "app/singlecopy.h"
#include "crawl/webdm.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "app/ui/aboutbo.h"
#include "app/ui/categoryicons.h"
#include "app/ui/loadf.h"
#include "app/ui/mainf.h"
#include "app/ui/program.h"
#include "app/ui/resultmodel.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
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

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace prowl;

namespace {

// Holds what the window's hooks record. The hooks point back into this object, so a window must
// not outlive it; the tests keep theirs in local variables, which go before the fixture does.
class MainWindowTest : public ::testing::Test {
protected:
    // app plays the program's own folder, with its lists, reports and log; config receives the
    // stored settings. Two windows built in one test share both, which is how a second start is
    // imitated.
    testsupport::TempDir app, config;
    std::vector<std::pair<MsgKind, std::string>> messages;
    std::vector<std::string> opened;
    // What the open hook reports back; false imitates a system that cannot open the file or
    // address.
    bool openAnswer = true;
    // Copies of the dialogs as the window prepared them, taken before an answer is filled in.
    std::vector<plat::TFileDialog> saveDialogs;
    std::string saveAnswer;   // the file the save dialog chooses; "" cancels

    void SetUp() override {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // any window a test builds.
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }

    // Builds a fresh set of hooks on each call, all writing to the same recorders. Anything that
    // keeps them depends on this fixture staying alive.
    UiHooks Hooks() {
        UiHooks h;
        h.message = [this](MsgKind k, const std::string& t) { messages.emplace_back(k, t); };
        h.openUrl = [this](const std::string& url) {
            // Recorded before the answer is given, so an attempt that is answered with false
            // appears in the list too.
            opened.push_back(url);
            return openAnswer;
        };
        h.saveFile = [this](plat::TFileDialog& d) {
            // Must stay ahead of the assignment to FileName: the report test reads from this copy
            // which name the dialog proposed.
            saveDialogs.push_back(d);
            if (saveAnswer.empty()) return false;
            d.FileName = saveAnswer;
            return true;
        };
        return h;
    }

    // Values of the program's global key, written as a previous run would have left them.
    void Store(const std::vector<std::pair<std::string, std::string>>& values,
               const std::string& key = kProwlixKey) {
        plat::TRegistry reg;
        // Called before Create(), when the settings folder may still be empty, so the key is
        // created if it is absent. The assertion macro needs a function that returns void.
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    std::string Stored(const std::string& name, const std::string& key = kProwlixKey) {
        plat::TRegistry reg;
        // The marker keeps a value that was never written apart from one stored as an empty text.
        // ValueExists is asked only once the key has been opened.
        if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return "<missing>";
        return reg.ReadString(name);
    }

    // Builds the window but does not show it. Tests that need layout, painting or scrolling call
    // show() themselves.
    std::unique_ptr<Tmain> Create() {
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks = Hooks();
        // Changes shown at every run of window events; the screen refresh's own pace is tested
        // with the scan commands.
        o.screenRefreshMs = 0;
        return std::make_unique<Tmain>(o);
    }
};

}  // namespace

TEST_F(MainWindowTest, FirstStartCreatesWorkFoldersAndShowsDefaults) {
    auto w = Create();
    // The program folder starts empty, so the window's construction must have made these five
    // folders.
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
    // Asks isHidden() instead of isVisible(), because the window has not been shown and its child
    // widgets count as not visible until it is.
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
    // A menu action keeps its own visibility, so this can be read without opening the menu. The
    // entry is shown while the automatic building of the folder tree is off.
    EXPECT_TRUE(w->Results.BuildTree->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, StoredValuesAreAppliedAtStart) {
    // Covers the kinds of value that need work on reading: an address with blanks around it, a
    // thread count above the spin edit's maximum, switches stored as 0 or 1, and the window's
    // bounds.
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
    // With the tree built automatically, the entry for building it by hand disappears.
    EXPECT_FALSE(w->Results.BuildTree->isVisible());
    EXPECT_EQ(w->settings.performance, 25);
    // Left 30 and top 40 come from xMainL and xMainT; QRect takes left before top, the other way
    // round from how the values are stored above.
    EXPECT_EQ(w->geometry(), QRect(30, 40, 700, 500));

    // The first activation applies the stored bounds again; later ones leave the window alone.
    w->setGeometry(100, 120, 640, 480);
    w->FormActivate();
    EXPECT_EQ(w->geometry(), QRect(30, 40, 700, 500));
    w->setGeometry(100, 120, 640, 480);
    w->FormActivate();
    EXPECT_EQ(w->geometry(), QRect(100, 120, 640, 480));
}

TEST(WindowBounds, StoredBoundsAreBroughtOntoAScreen) {
    // Two screens side by side. The second begins at x = 1280 and ends at x = 3200 and y = 1080,
    // which is where the expected positions below come from.
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    struct Case {
        const char* name;
        int l, t, w, h;
        QRect expected;
    };
    // The size is first limited to the screen, then the position is moved inside it. A window at
    // 3000, 900 of 800 by 600 would end at 3800, 1500, so it moves to 3200 - 800 = 2400 and 1080 -
    // 600 = 480. With the largest ints, left plus width no longer fits an int, and the smallest
    // ints show that a size never drops below 1 by 1.
    const Case cases[] = {
        {"inside the first screen: unchanged", 30, 40, 700, 500, QRect(30, 40, 700, 500)},
        {"inside the second screen: unchanged", 1400, 100, 800, 600, QRect(1400, 100, 800, 600)},
        {"far off every screen: onto the first", -99999, -99999, 640, 480, QRect(0, 0, 640, 480)},
        {"far right and below: into the first's nearest corner", 99999, 99999, 640, 480, QRect(640, 320, 640, 480)},
        {"mostly on the second: moved inside it", 3000, 900, 800, 600, QRect(2400, 480, 800, 600)},
        {"larger than any screen: the size of the one holding most", -50, -50, 5000, 4000,
         QRect(1280, 0, 1920, 1080)},
        {"the largest ints", INT_MAX, INT_MAX, INT_MAX, INT_MAX, QRect(0, 0, 1280, 800)},
        {"the smallest ints", INT_MIN, INT_MIN, INT_MIN, INT_MIN, QRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BoundsOnScreen(c.l, c.t, c.w, c.h, screens), c.expected);
    }
    // With no screen to fit into, the bounds come back as they were given.
    EXPECT_EQ(BoundsOnScreen(30, 40, 700, 500, {}), QRect(30, 40, 700, 500));
}

TEST_F(MainWindowTest, BoundsFarOffEveryScreenOpenTheWindowOnOne) {
    Store({{"xMainWS", "0"}, {"xMainT", "-99999"}, {"xMainL", "-99999"}, {"xMainW", "640"}, {"xMainH", "480"}});
    auto w = Create();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The position depends on the machine's screen, so only containment is checked here, while the
    // size must be the stored one.
    EXPECT_TRUE(screen.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_EQ(w->geometry().size(), QSize(640, 480));
    // Any other bounds inside the screen would do; the size differs from the stored one, so the
    // activation has to bring back 640 by 480.
    w->setGeometry(screen.left() + 10, screen.top() + 10, 600, 400);
    w->FormActivate();   // the first activation applies the bounds brought onto the screen
    EXPECT_TRUE(screen.contains(w->geometry()));
    EXPECT_EQ(w->geometry().size(), QSize(640, 480));
}

TEST_F(MainWindowTest, StoredMaximizedStateSkipsTheBounds) {
    Store({{"xMainWS", "2"}, {"xMainT", "40"}, {"xMainL", "30"}, {"xMainW", "700"}, {"xMainH", "500"}});
    auto w = Create();
    // The window state is set even though the window has not been shown, so it can be tested as a
    // flag here.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_NE(w->geometry(), QRect(30, 40, 700, 500));
    QRect before = w->geometry();
    w->FormActivate();
    // Unlike a window stored in its normal state, a maximized one is not given the stored bounds
    // by its first activation either.
    EXPECT_EQ(w->geometry(), before);
}

TEST_F(MainWindowTest, MalformedPauseReadsAsNotPresent) {
    // A bad pause value does not cut the reading short: it counts as absent.
    Store({{"SaveSettingsOnClose", "1"}, {"performance", "abc"}, {"DefaultRN", "1"}, {"EnableLogging", "1"},
           {"levels", "5"}, {"threads", "2"}, {"lasturl", "http://127.0.0.1/"}});
    auto w = Create();
    EXPECT_TRUE(w->SaveSettingsonClose1->isChecked());
    // "abc" yields the default pause of 10. The checks that follow use values of the same key,
    // showing that the rest was still read.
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
    // The stored 2 does not survive the start, and the three file filters stored as 0 come up
    // switched on. These filters begin afresh with each window.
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
        // The trailing blank is typed on purpose: the stored address checked below has none.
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
    // The switch was on when Save Settings Now ran and was turned off again before closing.
    // Closing does not store it, so the next window finds it on.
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
    // Both switches were toggled after the mark had been taken off, yet the stored values remain
    // those of the first window: the toolbar hidden and logging on.
    EXPECT_EQ(Stored("ShowToolBar"), "0");
    EXPECT_EQ(Stored("EnableLogging"), "1");
}

TEST_F(MainWindowTest, DamagedSettingsFileIsReportedKeptAsideAndReplacedByTheNextSave) {
    const std::string file = config.path() + "/QNBK/registry";
    std::filesystem::create_directories(config.path() + "/QNBK");
    plat::WriteFileAtomic(file, "QNBK registry 1\nK SOFTWARE\\QNBK\\Prowlix\nV levels=4\nV broken\n");
    auto w = Create();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Warning);
    EXPECT_NE(messages[0].second.find("\"" + file + "\" is damaged (line 4)"), std::string::npos) << messages[0].second;
    // The copy set aside holds the same bytes as the damaged file, so nothing the user had stored
    // is lost by the save that follows.
    EXPECT_EQ(plat::ReadFileBytes(file + ".damaged"),
              "QNBK registry 1\nK SOFTWARE\\QNBK\\Prowlix\nV levels=4\nV broken\n");
    EXPECT_EQ(w->levelsSpinEdit->value(), 1);   // the window starts from the defaults

    w->levelsSpinEdit->setValue(3);
    w->SaveSettingsNow1->trigger();
    ASSERT_EQ(messages.size(), 2u);
    // The save succeeds because the damaged file no longer stands in its way; compare the next
    // test, where the damage appears after the start.
    EXPECT_EQ(messages[1], std::make_pair(MsgKind::Information, std::string("Settings Updated!")));
    EXPECT_EQ(Stored("levels"), "3");   // a sound file again
    w.reset();
    // The second window reads the newly written file, so it has nothing to report, and it shows
    // the value saved as 3.
    auto again = Create();
    EXPECT_EQ(messages.size(), 2u);   // reported once
    EXPECT_EQ(again->levelsSpinEdit->value(), 3);
}

TEST_F(MainWindowTest, SaveSettingsNowTellsOfAFailedWrite) {
    auto w = Create();
    const std::string file = config.path() + "/QNBK/registry";
    std::filesystem::create_directories(config.path() + "/QNBK");
    // Written after the window has read its settings, so the start has no chance to move the file
    // aside. Saving then meets the damage itself.
    plat::WriteFileAtomic(file, "garbage\n");   // damaged while the program runs
    w->SaveSettingsNow1->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Error);
    // rfind with position 0 tests whether the message begins with this text. The cause follows on
    // the next line of the message and is left open.
    EXPECT_EQ(messages[0].second.rfind("Unable to save the settings to " + file + "\r\n", 0), 0u);
    // A save that fails leaves the file's bytes as they were.
    EXPECT_EQ(plat::ReadFileBytes(file), "garbage\n");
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
    // Two guards in one process stand for two copies of the program. Both live to the end of the
    // test, so the first still holds its lock while the second asks for it.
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
    // Stands for the opening of the menu, which is when check marks and enabled states are brought
    // up to date. The flags change at once when an entry is triggered, but the marks are compared
    // after another such call.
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
    // Triggering Build Folder Tree once switched the automatic building on, which takes the manual
    // entry away; the last two lines of this test switch it back.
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
    // The page changed to the folder view before this, since the entry is enabled there and not on
    // the results page.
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
    // This switch keeps working during a scan, although Show Folder Tree beside it is disabled.
    w->BuildFolderTree1->trigger();
    EXPECT_TRUE(w->Results.BuildTree->isVisible());
}

TEST_F(MainWindowTest, ResultsAndPopupMenusFollowRowsAndScan) {
    auto w = Create();
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.ViewLog->isEnabled());
    EXPECT_TRUE(w->Popup.ViewLog->isEnabled());
    // Sorting needs rows, while the log can be viewed with none and also while a scan runs.
    EXPECT_FALSE(w->Results.Sort->isEnabled());   // no rows

    w->SetScanning(true);
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.ViewLog->isEnabled());
    EXPECT_TRUE(w->Popup.ViewLog->isEnabled());
}

TEST_F(MainWindowTest, BoundEntriesFollowRowsSelectionPageAndProject) {
    auto w = Create();
    // These entries get empty commands, so that whether they are enabled is decided by the state
    // set up in each case.
    for (QAction* a : {w->Results.URLProperties, w->Results.Save, w->Popup.URLProperties, w->CloseProject1})
        w->BindCommand(a, [] {});
    TResultList& list = w->ResultList();
    struct Case {
        const char* name;
        int rows;
        bool selectInResults, folderPage, scanning, project;
        // The expected states: the properties entry, the entries that need rows, and Close
        // Project.
        bool properties, rowEntries, closeProject;
    };
    // Properties needs a selected row in the list of the page in front, so the fourth case, with a
    // row selected only on the results page, expects it off. Entries that work on all rows need no
    // selection, and a scan turns every one of these off.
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
        // The rows are new in each case but the view is the same one, so a selection left by the
        // previous case is removed first.
        w->ResultLV->clearSelection();
        if (c.selectInResults) w->ResultLV->selectRow(1);
        w->PageControl1->setCurrentIndex(c.folderPage ? 1 : 0);
        w->SetScanning(c.scanning);
        w->projectName = c.project ? "Site A" : "";
        // The three calls stand for opening the Results, popup and File menus; the states set
        // above reach the entries through them.
        w->Results2Click();
        w->PopupMenu1Popup();
        w->File1Click();
        EXPECT_EQ(w->Results.URLProperties->isEnabled(), c.properties);
        EXPECT_EQ(w->Popup.URLProperties->isEnabled(), c.properties);
        EXPECT_EQ(w->Results.Save->isEnabled(), c.rowEntries);
        EXPECT_EQ(w->Popup.Clear->isEnabled(), c.rowEntries);
        EXPECT_EQ(w->CloseProject1->isEnabled(), c.closeProject);
        // Does not depend on rows, selection or project, so the scan alone decides.
        EXPECT_EQ(w->OrphanFileAnalysis1->isEnabled(), !c.scanning);
    }
    // The last case leaves the scan flag on, and it is taken back before the window goes.
    w->SetScanning(false);
}

namespace {
// A menu's entries in order, "-" for a separator, "(hidden)" marking hidden ones.
std::vector<std::string> Entries(const QList<QAction*>& actions, const char* separator) {
    std::vector<std::string> out;
    for (QAction* a : actions) {
        // A separator gets its sign whether it is visible or not, so a separator next to hidden
        // entries still appears in the expected lists.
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
    // The texts include the ampersands that mark the access keys, so a changed access key fails
    // the test as well as a changed order.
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
    // Shared by the main menu's Sort menu and the popup's, which must offer the same entries in
    // the same order.
    const V sortEntries{"by &URL", "by &Description", "by &Status", "by &Protocol", "by &Content-Type",
                        "by Si&ze", "by Links &In", "by Links &Out", "by &Last Modified", "-",
                        "&Ascending", "D&escending"};
    EXPECT_EQ(Entries(w->Sort1->actions(), "-"), sortEntries);
    EXPECT_EQ(Entries(w->PopupSort->actions(), "-"), sortEntries);
    EXPECT_EQ(Entries(w->Help1->actions(), "-"),
              (V{"Link Scan &Information", "Link Scan &Results", "&Contents", "-",
                 "&Other Quenbrook Solutions... (hidden)", "-", "&About..."}));
    EXPECT_EQ(Entries(w->PopupMenu1->actions(), "-"),
              (V{"&URL Properties...", "&Save...", "&Open...", "&Generate HTML...", "Export to CS&V...",
                 "Export to &Excel...", "&Find URL...", "So&rt", "&Clear", "View &Log..."}));
    EXPECT_EQ(w->Results.FindURL->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(w->Results.FindNext->shortcut(), QKeySequence(Qt::Key_F3));
    std::vector<std::string> hints;
    // The toolbar's entries are compared by tool tip. The tree button's tip names what a click
    // would do, so it reads "Hide Folder Tree" while the tree is shown.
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

TEST_F(MainWindowTest, SortTitleFollowsRowsAndScanWithoutAnyMenuOpened) {
    auto w = Create();
    // The title of the Sort menu is an action of its own. It sits in the menu bar, so it has to
    // follow the list by itself instead of waiting for a menu to open.
    QAction* sort = w->Sort1->menuAction();
    EXPECT_FALSE(sort->isEnabled());   // no rows
    w->ResultList().AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    EXPECT_TRUE(sort->isEnabled());
    w->SetScanning(true);
    EXPECT_FALSE(sort->isEnabled());
    // Rows a scan adds leave it off until the scan ends.
    static_cast<IResultSink&>(*w).AddFoundLink(nullptr, "http://127.0.0.1/b.htm", "htm", "", "127.0.0.1", ".htm",
                                               "b.htm");
    // Lets the window take in the row just added; the title must still be off after that.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sort->isEnabled());
    w->SetScanning(false);
    EXPECT_TRUE(sort->isEnabled());
    w->ResultList().Clear();
    EXPECT_FALSE(sort->isEnabled());
}

TEST_F(MainWindowTest, LayoutAtTheSmallestAndAWideSize) {
    auto w = Create();
    w->show();
    w->resize(w->minimumSize());
    // Resizing and laying out take effect through events, some of which post further ones, so the
    // loop runs several times before anything is measured.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Gives a widget's rectangle in the window's coordinates. Widgets may have different parents,
    // and their own geometries could not be compared.
    auto inWindow = [&](QWidget* c) { return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size()); };
    // The check box's text and the version label do not overlap.
    const QRect box = inWindow(w->cbAuthForm), label = inWindow(w->Label1);
    EXPECT_FALSE(box.intersects(label)) << box.right() << " vs " << label.left();
    EXPECT_GE(w->cbAuthForm->width(), w->cbAuthForm->sizeHint().width());
    // The Status column holds "Unknown"; the last column takes the room left.
    EXPECT_GE(w->ResultLV->columnWidth(2), w->ResultLV->fontMetrics().horizontalAdvance("Unknown") + 8);
    EXPECT_TRUE(w->ResultLV->horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(w->windowIcon().isNull());

    // Panel 0 of the status bar takes the width the window gains; the others keep theirs.
    w->resize(1000, 600);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // A lower bound, as the first panel's width depends on what is left over; the three fixed
    // panels are compared exactly.
    EXPECT_GT(w->StatusBar1Panels[0]->width(), 400);
    EXPECT_EQ(w->StatusBar1Panels[1]->width(), 105);
    EXPECT_EQ(w->StatusBar1Panels[2]->width(), 125);
    EXPECT_EQ(w->StatusBar1Panels[3]->width(), 50);
}

TEST_F(MainWindowTest, SortMenusMarkTheColumnAndDirection) {
    auto w = Create();
    // The fields are set directly and no sort is run, so the marks can be checked for a state
    // chosen freely. Column 3 is the fourth entry of the menu.
    w->sortColumn = 3;
    w->ResultList().SetSortDescending(true);
    w->listSorted = false;
    w->Sort1Click();
    // The two menus differ for an unsorted list: the main one still marks the remembered column,
    // the popup marks none. Both go on marking the direction.
    w->Sort2Click();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(w->SortBy[i]->isChecked(), i == 3) << i;
        EXPECT_FALSE(w->PopupSortBy[i]->isChecked()) << i;   // an unsorted list marks no column
    }
    EXPECT_TRUE(w->SortDescending->isChecked());
    EXPECT_FALSE(w->SortAscending->isChecked());
    EXPECT_TRUE(w->PopupSortDescending->isChecked());

    // Once the list counts as sorted, the popup marks the column too, and the earlier marks must
    // have gone.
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
    int starts = 0, stops = 0;
    w->File1Click();
    EXPECT_TRUE(w->StartScan1->isEnabled());   // the window's own scan commands
    EXPECT_TRUE(w->StartButton->isEnabled());
    // From here on the test's counters take the place of the window's own scan commands.
    w->BindScanCommands([&] { ++starts; }, [&] { ++stops; });
    EXPECT_TRUE(w->StartButton->isEnabled());
    EXPECT_FALSE(w->Button2->isEnabled());
    w->File1Click();
    EXPECT_TRUE(w->StartScan1->isEnabled());
    EXPECT_FALSE(w->StopScan1->isEnabled());
    w->StartScan1->trigger();
    w->StartButton->click();
    // One start came from the menu entry and one from the button, which run the same command.
    EXPECT_EQ(starts, 2);

    w->SetScanning(true);
    // The two buttons change as soon as the scan flag does. The menu entries checked further down
    // are read after the calls that stand for opening their menus.
    EXPECT_FALSE(w->StartButton->isEnabled());
    EXPECT_TRUE(w->Button2->isEnabled());
    w->File1Click();
    w->Results2Click();
    EXPECT_FALSE(w->StartScan1->isEnabled());
    EXPECT_TRUE(w->StopScan1->isEnabled());
    EXPECT_FALSE(w->OrphanFileAnalysis1->isEnabled());
    w->StopScan1->trigger();
    EXPECT_EQ(stops, 1);

    w->SetScanning(false);
    w->File1Click();
    EXPECT_TRUE(w->OrphanFileAnalysis1->isEnabled());
    // The toolbar button is available again together with the menu entry.
    EXPECT_TRUE(w->BtnExecute->isEnabled());   // its toolbar twin runs the same command
}

TEST_F(MainWindowTest, LogViewerOpensTheLogOrNamesTheMissingFile) {
    auto w = Create();
    // No log has been written to the empty program folder, so the viewer reports its name and does
    // not call the open hook.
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
    // Still the one message from before: opening the log that now exists reports nothing.
    EXPECT_EQ(messages.size(), 1u);

    // From now on the hook refuses, and a log file set on the window takes precedence over
    // scan.log. The message gives the plain path rather than the file address.
    openAnswer = false;
    w->currentLogFile = app.write("Results/site.qbrklsl", "x");
    w->Popup.ViewLog->trigger();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, MsgKind::Error);
    EXPECT_EQ(messages[1].second, "Unable to open " + app.path() + "/Results/site.qbrklsl");
}

TEST_F(MainWindowTest, HelpEntriesOpenThePageAtTheirContext) {
    auto w = Create();
    // The missing page is noticed before the open hook is asked. The list of opened addresses
    // further down therefore starts with the first successful call.
    w->Contents1->trigger();   // no help page beside the program yet
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Unable to open " + app.path() + "/prowlscan-help.html");

    app.write("prowlscan-help.html", "<html></html>");
    w->Contents1->trigger();
    w->LinkScanInformation1->trigger();
    w->LinkScanResults1->trigger();
    w->BtnHelp->trigger();
    std::string page = "file://" + app.path() + "/prowlscan-help.html";
    // The Contents entry and the Help button lead to the same place; the other two entries each
    // have their own.
    EXPECT_EQ(opened, (std::vector<std::string>{page + "#ctx-1", page + "#ctx-2", page + "#ctx-3",
                                                page + "#ctx-1"}));
    // The entry is hidden in the menu, but triggering its action still runs the command.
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
    // The status 404 makes this row count as an error, which is the 1 expected in the error text
    // below.
    list.UpdateLinkResult("http://127.0.0.1/b.png", "", "", "404", "", "0", "Unknown", false, "");
    list.ShowScanStatus(2, 7);
    list.ShowScanStatus(11, 2);
    // Shown together at the next run of window events, not once per change.
    const int64_t shown = w->StatusTextsShown();
    EXPECT_NE(w->ErrorsStaticText->text(), "Errors : 1");
    QCoreApplication::processEvents();
    EXPECT_EQ(w->StatusTextsShown(), shown + 1);
    EXPECT_EQ(w->DoneStaticText->text().toStdString(), list.Status().DoneStaticText);
    EXPECT_EQ(w->ErrorsStaticText->text(), "Errors : 1");
    EXPECT_EQ(w->RetryStaticText->text(), "Level : 2V");
    EXPECT_EQ(w->StatusBar1Panels[2]->text(), "2 Links Found");
    // Switching the sorting on the store reaches both the window's flag and the arrow in the
    // header, without a run of events.
    list.SetListSorting(true);
    EXPECT_TRUE(w->listSorted);
    EXPECT_TRUE(w->ResultLV->horizontalHeader()->isSortIndicatorShown());
    list.SetListSorting(false);
    EXPECT_FALSE(w->listSorted);
    EXPECT_FALSE(w->ResultLV->horizontalHeader()->isSortIndicatorShown());
    const int widths[4] = {300, 105, 125, 50};
    // The first panel may be wider than its starting width, as it takes up spare room; the others
    // must match exactly.
    EXPECT_GE(w->StatusBar1Panels[0]->width(), widths[0]);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(w->StatusBar1Panels[i]->width(), widths[i]);
}

namespace {
// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the widget still paints as usual while it is
        // watched.
        return false;
    }
};

// Posts a click as the window system would deliver it. The device must outlive the events.
void PostClick(QWidget* w, const QPointingDevice* mouse) {
    // The centre of the widget, first in its own coordinates and then in those of the screen; a
    // mouse event needs both.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    // postEvent takes ownership of the events, so nothing here deletes them. The buttons argument
    // gives the state after the event, which is why the release below passes no button.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier, mouse));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier, mouse));
}
}  // namespace

TEST_F(MainWindowTest, ScanCallsKeepTheWindowAliveAndCoalesceRepaints) {
    // The pump's clock is the test's: one millisecond passes per result call.
    int64_t now = 1000;
    // At most one run of events per 10 ms of this clock. The clock reads a local variable, so the
    // pump has to be removed before the test returns.
    TGuiPump& pump = InstallGuiPump(10, [&] { return now; });
    auto w = Create();
    int stops = 0;
    w->BindScanCommands([] {}, [&] { ++stops; });
    w->SetScanning(true);
    w->show();
    // Finishes the painting caused by showing the window, so that the counter installed next sees
    // only what the calls bring about.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    PaintCounter doneText;
    w->DoneStaticText->installEventFilter(&doneText);
    IResultSink& sink = *w;

    int queued = 0, ticks = 0;
    // Queued from another thread, as a scan job would do. Joining first makes sure the call is
    // waiting before any result arrives.
    std::thread job([&] { plat::Application::QueueCall([&] { ++queued; }); });
    job.join();
    // An interval of 0 makes the timer due whenever events run, so its ticks count the runs
    // independently of the pump's own counter.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                          QInputDevice::Capability::Position, 1, 3);
    PostClick(w->Button2, &mouse);   // the user presses Stop while the calls run

    int inserts = 0;
    QObject::connect(w->ResultLV->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    constexpr int kLinks = 500;
    // Both counters have already risen while the window was shown, so the checks below work on
    // differences.
    const int64_t runsBefore = pump.Runs(), shownBefore = w->StatusTextsShown();
    auto url = [](int i) { return "http://127.0.0.1/p" + std::to_string(i) + ".htm"; };
    // The first page has no referrer and all others name it as theirs. The clock moves by one
    // after each call, giving 500 ms here and 500 ms in the next loop.
    for (int i = 0; i < kLinks; ++i, ++now)
        sink.AddFoundLink(nullptr, url(i), "htm", i ? url(0) : "", "127.0.0.1", ".htm", "p.htm");
    // Numbers ending in 5 get the status 404. That is 50 of the 500, the error count expected near
    // the end of the test.
    for (int i = 0; i < kLinks; ++i, ++now)
        sink.UpdateLinkResult(url(i), "", "Page " + std::to_string(i), i % 10 == 5 ? "404" : "OK", "text/html", "10",
                              "Unknown", false, i == 0 ? "#top" : "");
    const int64_t runs = pump.Runs() - runsBefore, shown = w->StatusTextsShown() - shownBefore;
    // Events ran about once per 10 ms of the 1,000 ms the calls took: not per call, never frozen.
    EXPECT_GE(runs, 75);
    EXPECT_LE(runs, 101);
    EXPECT_EQ(queued, 1);    // a job's call ran during the calls
    EXPECT_EQ(stops, 1);     // and so did the Stop button's click
    // The margin of 2 covers runs at the edges of the measured span.
    EXPECT_GE(ticks, runs - 2);   // and a timer, once per run of events
    // The counters changed on every call but were shown and painted once per run at most.
    EXPECT_GE(shown, runs - 2);
    EXPECT_LE(shown, runs + 1);
    EXPECT_GE(doneText.paints, 1);
    EXPECT_LE(doneText.paints, runs + 2);
    // The view learnt of the new rows in one insertion per run of events, not one per row.
    EXPECT_EQ(w->ResultLV->model()->rowCount(), kLinks);
    EXPECT_GE(inserts, 1);
    // Up to one insertion per run, plus one for rows added after the last run.
    EXPECT_LE(inserts, runs + 1);

    // With no time passing, calls run no window events at all.
    now += 100;
    sink.AddFoundReferrer(url(2), url(3));
    const int64_t before = pump.Runs();
    for (int i = 0; i < 100; ++i) sink.AddFoundLink(nullptr, url(i), "htm", url(1), "127.0.0.1", ".htm", "p.htm");
    EXPECT_EQ(pump.Runs(), before);

    // The bookmark came with the result of page 0, the one call above that passed "#top".
    EXPECT_TRUE(sink.PageHasBookmark(url(0), "top"));
    EXPECT_FALSE(sink.PageHasBookmark(url(0), "bottom"));
    sink.ShowScanStatus(10, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->RetryStaticText->text(), "Level : 1C");
    EXPECT_EQ(w->ErrorsStaticText->text(), "Errors : 50");
    EXPECT_EQ(w->ResultLV->model()->data(w->ResultLV->model()->index(3, 1)).toString(), "Page 3");
    ticker.stop();
    w->SetScanning(false);
    // The pump would otherwise go on reading a clock variable that no longer exists.
    RemoveGuiPump();
}

TEST(GuiPump, RunsEventsByTimeAlsoInsideALongCommandOneOfThemStarted) {
    testsupport::QtApp();
    int64_t now = 0;
    TGuiPump& pump = InstallGuiPump(10, [&] { return now; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    int commandRuns = 0, ticksInCommand = 0;
    // A command that runs long on the user-interface thread, 100 ms by the pump's clock.
    QTimer::singleShot(0, [&] {
        ++commandRuns;
        const int before = ticks;
        // Called from inside a timer's callback, which itself runs within the outer
        // ProcessMessages. The pump has to go by its clock alone here; refusing nested runs would
        // freeze the window for the length of the command.
        for (int i = 0; i < 100; ++i, ++now) plat::Application::ProcessMessages();
        ticksInCommand = ticks - before;
    });
    plat::Application::ProcessMessages();   // starts the command
    EXPECT_EQ(commandRuns, 1);
    // 100 ms at 10 ms each leave room for about ten runs inside the command, and the timer ticks
    // in each one. The bounds on the run count below add the outer run.
    EXPECT_GE(ticksInCommand, 8);   // the window kept running about every 10 ms inside it
    EXPECT_GE(pump.Runs(), 9);
    EXPECT_LE(pump.Runs(), 12);
    ticker.stop();
    RemoveGuiPump();
}

TEST_F(MainWindowTest, ResultListShowsTheStoreRows) {
    auto w = Create();
    TResultList& list = w->ResultList();
    // The byte E9 alone is not valid UTF-8, so the text can be read only as Latin-1.
    list.AddFoundLink(nullptr, "http://127.0.0.1/Caf\xE9.htm", "htm", "", "127.0.0.1", ".htm", "Caf\xE9.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/doc.pdf", "htm", "http://127.0.0.1/Caf\xE9.htm",
                      "127.0.0.1", ".pdf", "doc.pdf");
    list.UpdateLinkResult("http://127.0.0.1/doc.pdf", "", "A report", "OK", "application/pdf", "12345",
                          "Mon, 01 Jan 2024", false, "");
    QAbstractItemModel* m = w->ResultLV->model();
    // The rows went straight into the store, and the view's model has them without a run of
    // events. Rows sent through the sink are told later, as the next tests show.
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
    // The model returns the alignment as a number made of flags, hence the test of single bits:
    // sizes to the right, descriptions to the left.
    int align = m->data(m->index(1, 5), Qt::TextAlignmentRole).toInt();
    EXPECT_TRUE(align & Qt::AlignRight);
    EXPECT_TRUE(m->data(m->index(1, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);

    list.Clear();
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(MainWindowTest, ScanRowsShowInBatchesInArrivalOrderAndRepaintWhenChanged) {
    auto w = Create();
    w->show();
    // Settles the first layout and painting before the counters below are connected.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    IResultSink& sink = *w;
    QAbstractItemModel* m = w->ResultLV->model();
    int inserts = 0, changedRow7 = 0;
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        // One signal can cover a block of cells, so it counts when the block contains the status
        // cell of row 7, whatever its limits are.
        if (a.row() <= 7 && b.row() >= 7 && a.column() <= 2 && b.column() >= 2) ++changedRow7;
    });
    // Names out of alphabetical order: the view keeps the order they arrive in.
    auto url = [](int i) { return "http://127.0.0.1/" + std::string(1, char('z' - i % 26)) + std::to_string(i) + ".htm"; };
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i)
        sink.AddFoundLink(nullptr, url(i), "htm", i ? url(0) : "", "127.0.0.1", ".htm", "p.htm");
    EXPECT_EQ(m->rowCount(), 0);   // told at the next run of window events, all at once
    QCoreApplication::processEvents();
    ASSERT_EQ(m->rowCount(), kRows);
    EXPECT_EQ(inserts, 1);
    for (int r : {0, 1, 150, kRows - 1})
        EXPECT_EQ(m->data(m->index(r, 0)).toString().toStdString(), url(r)) << "row " << r;
    // Each row but the first names page 0 as its referrer, which makes 299 links out of it.
    EXPECT_EQ(m->data(m->index(0, 7)).toString(), QString::number(kRows - 1));   // links out of the first page
    // The status a row shows before its result has come in.
    EXPECT_EQ(m->data(m->index(7, 2)).toString(), "Unread");

    // A row already shown that gets its result is told as changed and reads the new status.
    sink.UpdateLinkResult(url(7), "", "Seven", "404", "text/html", "10", "Unknown", false, "");
    EXPECT_EQ(changedRow7, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changedRow7, 1);
    EXPECT_EQ(m->data(m->index(7, 2)).toString(), "404");
    EXPECT_EQ(m->data(m->index(7, 1)).toString(), "Seven");
    // The last row can be brought into view and shows its text.
    w->ResultLV->scrollToBottom();
    QCoreApplication::processEvents();
    // Looks up the row 2 pixels above the lower edge of the visible area, which must be the last
    // one after scrolling down.
    EXPECT_EQ(w->ResultLV->rowAt(w->ResultLV->viewport()->height() - 2), kRows - 1);
}

TEST_F(MainWindowTest, RowIconsFollowTheRowsThroughReordersAndClears) {
    auto w = Create();
    TResultList& list = w->ResultList();
    list.AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/b.png", "img", "http://127.0.0.1/a.htm", "127.0.0.1", ".png", "b.png");
    list.AddFoundLink(nullptr, "mailto:x@127.0.0.1", "mail", "http://127.0.0.1/a.htm", "127.0.0.1", "", "x");
    QAbstractItemModel* m = w->ResultLV->model();
    ASSERT_EQ(m->rowCount(), 3);
    // Two icons with the same cache key are copies of one icon, so comparing keys tells whether
    // the same picture is shown.
    auto iconOf = [&](int row) { return m->data(m->index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey(); };
    auto expected = [&](int row) { return CategoryIcon(list.Items(row).ImageIndex).cacheKey(); };
    // Kept from before the reorder, as the icons that each kind of row must carry along.
    const qint64 page = iconOf(0), image = iconOf(1), mail = iconOf(2);
    EXPECT_NE(page, image);
    EXPECT_NE(page, mail);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(iconOf(r), expected(r)) << "row " << r;
    // Reordered: each icon moves with its row.
    list.ReorderRows({2, 0, 1});
    EXPECT_EQ(iconOf(0), mail);
    EXPECT_EQ(iconOf(1), page);
    EXPECT_EQ(iconOf(2), image);
    // Cleared and filled again: a new row in an old place shows its own icon.
    list.Clear();
    // Row 0 last held the mail link. An icon remembered by row number and not dropped by Clear()
    // would show up here.
    list.AddFoundLink(nullptr, "http://127.0.0.1/c.png", "img", "", "127.0.0.1", ".png", "c.png");
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(iconOf(0), image);
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::DecorationRole).isValid());   // only the URL has one
}

TEST_F(MainWindowTest, ACellOfARowWithManyReferrersReadsAsFastAsAnyOther) {
    // A page every other page links to (a site's home page) gains one referrer entry per page:
    // reading its cells must not cost in proportion to them, or each repaint during a scan would.
    auto w = Create();
    TResultList& list = w->ResultList();
    const std::string home = "http://127.0.0.1/";
    list.AddFoundLink(nullptr, home, "htm", "", "127.0.0.1", "", "");
    constexpr int kReferrers = 20000;
    for (int i = 0; i < kReferrers; ++i)
        list.AddFoundReferrer(home, "http://127.0.0.1/page" + std::to_string(i) + ".htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/leaf.htm", "htm", home, "127.0.0.1", ".htm", "leaf.htm");
    QAbstractItemModel* m = w->ResultLV->model();
    ASSERT_EQ(m->rowCount(), 2);
    // The fixed texts are followed by one entry per referrer, which makes the row 20,000 entries
    // longer than a plain one.
    ASSERT_EQ(list.SubItemCount(0), siFirstReferrer + kReferrers + 1);
    EXPECT_EQ(m->data(m->index(0, 6)).toString(), QString::number(kReferrers));
    // Best of several rounds of the cells a paint reads, for the crowded row and a plain one.
    auto readCost = [&](int row) {
        // Keeps the fastest of seven rounds, because a pause caused by the machine can lengthen a
        // round but cannot shorten one.
        qint64 best = LLONG_MAX;
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 50; ++i)
                for (int c = 0; c < ResultListModel::kColumnCount; ++c) {
                    m->data(m->index(row, c), Qt::DisplayRole);
                    m->data(m->index(row, c), Qt::DecorationRole);
                }
            best = std::min(best, t.nsecsElapsed());
        }
        // At least 1, so that a clock too coarse to measure the plain row does not make the limit
        // below 0, which no cost could stay under.
        return std::max<qint64>(best, 1);
    };
    const qint64 crowded = readCost(0), plain = readCost(1);
    // A copy of the crowded row per read costs thousands of times the plain row's read.
    EXPECT_LT(crowded, plain * 20) << crowded << " ns against " << plain << " ns";
}

TEST_F(MainWindowTest, TextsShowAsUtf8WhenValidElseLatin1AndKeepTheirBytes) {
    // The same kind of address in two encodings: C3 A9 is an accented letter in UTF-8, while the
    // single byte FC is one in Latin-1.
    app.write("Lists/starturls.txt", "http://127.0.0.1/caf\xC3\xA9.htm\r\nhttp://127.0.0.1/m\xFCller.htm\r\n");
    auto w = Create();
    TResultList& list = w->ResultList();
    list.AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/b.htm", "htm", "", "127.0.0.1", ".htm", "b.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/c.htm", "htm", "", "127.0.0.1", ".htm", "c.htm");
    list.UpdateLinkResult("http://127.0.0.1/a.htm", "", "Caf\xC3\xA9 M\xC3\xBCller", "OK", "", "0", "", false, "");
    list.UpdateLinkResult("http://127.0.0.1/b.htm", "", "Caf\xE9 M\xFCller", "OK", "", "0", "", false, "");
    // C3 opens a two-byte sequence in UTF-8, but a bracket cannot continue it. The text as a whole
    // is then read as Latin-1, in which C3 is a letter by itself.
    list.UpdateLinkResult("http://127.0.0.1/c.htm", "", "bad \xC3(", "OK", "", "0", "", false, "");
    list.SetStatusPanel(0, "http://127.0.0.1/caf\xC3\xA9.htm");
    QCoreApplication::processEvents();
    QAbstractItemModel* m = w->ResultLV->model();
    const QString cafe = QString::fromUtf8("Caf\u00E9 M\u00FCller");
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), cafe);
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), cafe);
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), QString::fromUtf8("bad \u00C3("));
    EXPECT_EQ(w->StatusBar1Panels[0]->text(), QString::fromUtf8("http://127.0.0.1/caf\u00E9.htm"));

    // The start-URL box shows both forms readably and gives back the bytes of the list.
    ASSERT_EQ(w->cmbUrl->count(), 2);
    EXPECT_EQ(w->cmbUrl->itemText(0), QString::fromUtf8("http://127.0.0.1/caf\u00E9.htm"));
    EXPECT_EQ(w->cmbUrl->itemText(1), QString::fromUtf8("http://127.0.0.1/m\u00FCller.htm"));
    w->cmbUrl->setCurrentIndex(1);
    // The address comes back as the single byte FC, as it stood in the list, although the box
    // shows a Unicode letter.
    EXPECT_EQ(w->StartUrlBytes(), "http://127.0.0.1/m\xFCller.htm");
    w->cmbUrl->setCurrentIndex(0);
    EXPECT_EQ(w->StartUrlBytes(), "http://127.0.0.1/caf\xC3\xA9.htm");
    w->cmbUrl->setEditText(QString::fromUtf8("http://127.0.0.1/\u00F1.htm"));   // typed by the user
    // Typed text has no earlier bytes to go back to, so it is encoded as UTF-8: the letter F1
    // becomes C3 B1.
    EXPECT_EQ(w->StartUrlBytes(), "http://127.0.0.1/\xC3\xB1.htm");
    w->SaveSettingsNow1->trigger();
    EXPECT_EQ(Stored("lasturl"), "http://127.0.0.1/\xC3\xB1.htm");

    // A stored Latin-1 start URL is shown readably and saved back unchanged.
    Store({{"lasturl", "http://127.0.0.1/m\xFC.htm"}});
    auto again = Create();
    EXPECT_EQ(again->cmbUrl->currentText(), QString::fromUtf8("http://127.0.0.1/m\u00FC.htm"));
    EXPECT_EQ(again->StartUrlBytes(), "http://127.0.0.1/m\xFC.htm");
}

TEST_F(MainWindowTest, HundredThousandRowsScrollQuickly) {
    auto w = Create();
    TResultList& list = w->ResultList();
    for (int i = 0; i < 100000; ++i) {
        ResultItem item;
        item.Caption = "http://127.0.0.1/page" + std::to_string(i) + ".htm";
        item.ImageIndex = i % 17;
        // Eight texts, one for each column after the URL.
        item.SubItems = {"page", "OK", "http", "text/html", "1024", "1", "3", "Unknown"};
        list.AddItem(std::move(item));
    }
    ASSERT_EQ(w->ResultLV->model()->rowCount(), 100000);
    w->show();
    QScrollBar* bar = w->ResultLV->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QElapsedTimer t;
    // Started after the rows are in and the window is shown, so that scrolling and painting alone
    // are timed.
    t.start();
    for (int step = 0; step <= 100; ++step) {
        bar->setValue(bar->maximum() * step / 100);
        // repaint() paints at once. update() would only ask for painting later, and the 101 steps
        // could then merge into a few.
        w->ResultLV->viewport()->repaint();
    }
    // A generous bound (sanitizer builds are slow); a view that measured every row would need minutes.
    EXPECT_LT(t.elapsed(), 15000);
    // rowAt(0) is the row at the upper edge, so the last hundred rows must have been reached.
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
    // The first attempt is refused, but it asks the scan to stop, and the window remembers that it
    // was to be closed.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(w->isVisible());
    // The end of the scan is what carries out the postponed closing. It happens through window
    // events, so the loop below runs them for up to 5 seconds until the window has gone.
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
    // The clicks on the picture and on the label each lead to one message, in that order. The
    // second text carries the registered sign as the single byte AE.
    EXPECT_EQ(shown, (std::vector<std::string>{"9.0.0.24", "Quenbrook\xAE Vantrel Utility\r\nVersion 9.0.0.24"}));
}

TEST(BusyNotice, MessageSetsCaptionAndHint) {
    testsupport::QtApp();
    Tloadform f;
    EXPECT_EQ(f.Panel1->text(), "Loading...please wait");
    EXPECT_EQ(f.size(), QSize(297, 88));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    // Sets the tool tip along with the caption, so the two cannot drift apart.
    f.SetMessage("Saving results...");
    EXPECT_EQ(f.Panel1->text(), "Saving results...");
    EXPECT_EQ(f.Panel1->toolTip(), "Saving results...");
}

TEST_F(MainWindowTest, GenerateHtmlWritesTheReportAndOpensIt) {
    auto w = Create();
    // No rows: the menu entries are off; the (hidden) toolbar button says why.
    w->Results2Click();
    EXPECT_FALSE(w->Results.GenerateHTML->isEnabled());
    // The button's action is hidden but can still be triggered, and it then has to check for rows
    // itself. No dialog is opened before that check.
    w->BtnNote->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(MsgKind::Error, std::string("There are no results to output.")));
    EXPECT_TRUE(saveDialogs.empty());
    messages.clear();

    TResultList& list = w->ResultList();
    // Added in reverse order of their addresses, so that the sorting caused by the grouped report
    // can be seen below.
    list.AddFoundLink(nullptr, "http://127.0.0.1/b.htm", "htm", "", "127.0.0.1", ".htm", "b.htm");
    list.AddFoundLink(nullptr, "http://127.0.0.1/a.htm", "htm", "", "127.0.0.1", ".htm", "a.htm");
    list.UpdateLinkResult("http://127.0.0.1/a.htm", "", "A <page>", "404", "text/html", "10", "", false, "");
    w->cmbUrl->setEditText(QString::fromUtf8("http://127.0.0.1/<x>\xC3\xA9"));   // typed: UTF-8
    w->settings.RptGroupResultsOpt = 2;   // by status
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.GenerateHTML->isEnabled());
    EXPECT_TRUE(w->Popup.GenerateHTML->isEnabled());

    // The dialog opens in Reports/; the chosen file is written and opened as a file URL.
    saveAnswer = app.file("Reports/mine.htm");
    w->Results.GenerateHTML->trigger();
    ASSERT_EQ(saveDialogs.size(), 1u);
    // The folder was made when the window was created, so the dialog has somewhere to open.
    EXPECT_EQ(saveDialogs[0].InitialDir, app.path() + "/Reports/");
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + app.path() + "/Reports/mine.htm");
    const std::string page = app.read("Reports/mine.htm");
    EXPECT_NE(page.find("Status:&nbsp;404"), std::string::npos);
    EXPECT_NE(page.find("A &lt;page&gt;"), std::string::npos);
    EXPECT_NE(page.find("<title>Vantrel Report for 127.0.0.1/&lt;x&gt;\xC3\xA9</title>"), std::string::npos);
    // Grouping sorted the list by URL; it was unsorted before and stays so sorted.
    EXPECT_EQ(list.Items(0).Caption, "http://127.0.0.1/a.htm");
    EXPECT_EQ(w->sortColumn, 0);

    // Use Default Report Names: Reports/LinkScan.htm without a dialog.
    w->drn1->trigger();
    w->Popup.GenerateHTML->trigger();
    // Still the one dialog from before.
    EXPECT_EQ(saveDialogs.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(app.file("Reports/LinkScan.htm")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "file://" + app.path() + "/Reports/LinkScan.htm");

    // A file that cannot be written: the error box, nothing opened.
    w->drn1->trigger();
    // The folder does not exist, so the write must fail after the dialog has already returned this
    // name.
    saveAnswer = app.file("gone/r.htm");
    w->Results.GenerateHTML->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Error);
    EXPECT_EQ(messages[0].second.rfind("Error Saving HTML Report File: " + app.file("gone/r.htm") + "\r\n", 0), 0u);
    EXPECT_EQ(opened.size(), 2u);
    // The next dialog proposes the last name chosen.
    saveAnswer.clear();
    w->Results.GenerateHTML->trigger();
    EXPECT_EQ(saveDialogs.back().FileName, app.file("gone/r.htm"));
}
