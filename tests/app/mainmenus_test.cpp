/*
 * Checks the rules that turn a MainWindowState into the enabled, checked and visible marks of the
 * main window's menus. Each test fills in a state, passes it to a rule function and compares the
 * struct that comes back, so no window is needed. The tables for the File, Settings, Results and
 * popup menus start from Idle or Scanning and then set the fields that vary by row, with the row's
 * name traced for failures.
 */
#include "app/mainmenus.h"

#include <gtest/gtest.h>

using namespace prowl;

namespace {
// Relies on the member defaults describing an idle window: the idle rows expect Start enabled and
// Stop disabled without setting either flag.
MainWindowState Idle() { return MainWindowState{}; }
// A running scan is expressed only through the two button flags; a rule that must be off during a
// scan has to read it from them.
MainWindowState Scanning() {
    MainWindowState s;
    s.startEnabled = false;
    s.stopEnabled = true;
    return s;
}
}  // namespace

TEST(FileMenuRules, FollowsScanStateAndProject) {
    // Save as, open and orphan analysis depend on the scan alone, while save and close also need
    // an open project. The last row shows that a scan switches these off even with a project open.
    struct Case {
        const char* name;
        bool scanning, project;
        bool start, stop, saveAs, open, saveProj, closeProj, orphan;
    } cases[] = {
        {"idle, no project", false, false, true, false, true, true, false, false, true},
        {"idle, project", false, true, true, false, true, true, true, true, true},
        {"scanning, no project", true, false, false, true, false, false, false, false, false},
        {"scanning, project", true, true, false, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        MainWindowState s = c.scanning ? Scanning() : Idle();
        s.projectOpen = c.project;
        FileMenuState m = FileMenuRules(s);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.startScan, c.start);
        EXPECT_EQ(m.stopScan, c.stop);
        EXPECT_EQ(m.saveAsProject, c.saveAs);
        EXPECT_EQ(m.openProject, c.open);
        EXPECT_EQ(m.saveProject, c.saveProj);
        EXPECT_EQ(m.closeProject, c.closeProj);
        EXPECT_EQ(m.orphanAnalysis, c.orphan);
    }
}

TEST(FileMenuRules, StopFollowsItsButtonNotTheStartButton) {
    // Neither Idle nor Scanning gives this pair of flags. A rule that took Stop as the opposite of
    // Start would pass the table above but wrongly offer Stop here.
    MainWindowState s;
    s.startEnabled = false;
    s.stopEnabled = false;  // between the end of the run loop and the finishing step
    FileMenuState m = FileMenuRules(s);
    EXPECT_FALSE(m.startScan);
    EXPECT_FALSE(m.stopScan);
}

TEST(SettingsMenuRules, ChecksAndFolderTreeEntry) {
    // The five check marks copy their settings, during a scan too. Of the derived results, saveNow
    // needs an idle window and showTreeEnabled an idle window with the folder page active. The
    // resultsBuildVisible value is the opposite of buildTree: the last row has the folder page
    // active and still expects true.
    struct Case {
        const char* name;
        bool scanning, folderPage, treeShown, toolbar, logging, buildTree, drn;
        bool saveNow, showTreeEnabled, resultsBuildVisible;
    } cases[] = {
        {"idle, results page", false, false, true, true, false, false, false, true, false, true},
        {"idle, folder page", false, true, false, false, true, true, true, true, true, false},
        {"scanning, folder page", true, true, true, true, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        MainWindowState s = c.scanning ? Scanning() : Idle();
        s.folderViewActive = c.folderPage;
        s.treePaneVisible = c.treeShown;
        s.toolbarVisible = c.toolbar;
        s.logging = c.logging;
        s.buildFolderTree = c.buildTree;
        s.defaultReportNames = c.drn;
        SettingsMenuState m = SettingsMenuRules(s);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.loggingChecked, c.logging);
        EXPECT_EQ(m.buildFolderTreeChecked, c.buildTree);
        EXPECT_EQ(m.defaultReportNamesChecked, c.drn);
        EXPECT_EQ(m.showToolbarChecked, c.toolbar);
        EXPECT_EQ(m.showFolderTreeChecked, c.treeShown);
        EXPECT_EQ(m.saveSettingsNowEnabled, c.saveNow);
        EXPECT_EQ(m.showFolderTreeEnabled, c.showTreeEnabled);
        EXPECT_EQ(m.resultsBuildTreeVisible, c.resultsBuildVisible);
    }
}

TEST(ResultsMenuRules, ScanningRowsAndSelection) {
    // Three rules are told apart here: open needs only an idle window, props also needs a
    // selection, and rowEntries needs rows. The row without a selection separates the last two.
    struct Case {
        const char* name;
        bool scanning, rows, selection;
        bool props, open, rowEntries;
    } cases[] = {
        {"idle, empty list", false, false, false, false, true, false},
        {"idle, rows, no selection", false, true, false, false, true, true},
        {"idle, rows, selection", false, true, true, true, true, true},
        {"scanning, rows, selection", true, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        MainWindowState s = c.scanning ? Scanning() : Idle();
        s.hasRows = c.rows;
        s.activeListHasSelection = c.selection;
        ResultsMenuState m = ResultsMenuRules(s);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.urlProperties, c.props);
        EXPECT_EQ(m.open, c.open);
        // These entries share one rule, so they are compared with a single expected value; on
        // failure the trace names the row but not the entry.
        for (bool e : {m.save, m.generateHtml, m.generateSiteMap, m.exportCsv, m.exportExcel,
                       m.findUrl, m.findNext, m.sort, m.clear})
            EXPECT_EQ(e, c.rowEntries);
        // Expected on in every row, during a scan and with an empty list too.
        EXPECT_TRUE(m.viewLog);
        EXPECT_TRUE(m.buildFolderTree);
    }
}

TEST(PopupMenuRules, SameRuleAndViewLogNeverDisabled) {
    struct Case {
        const char* name;
        bool scanning, rows, selection;
        bool props, open, rowEntries;
    } cases[] = {
        {"idle, empty list", false, false, false, false, true, false},
        {"idle, rows, selection", false, true, true, true, true, true},
        {"scanning, rows", true, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        MainWindowState s = c.scanning ? Scanning() : Idle();
        s.hasRows = c.rows;
        s.activeListHasSelection = c.selection;
        ResultsMenuState m = PopupMenuRules(s);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.urlProperties, c.props);
        EXPECT_EQ(m.open, c.open);
        // The popup rules return the same struct as the Results menu, but generateSiteMap,
        // findNext and buildFolderTree are not checked here, so this test does not fix their
        // values.
        for (bool e : {m.save, m.generateHtml, m.exportCsv, m.exportExcel, m.findUrl, m.sort,
                       m.clear})
            EXPECT_EQ(e, c.rowEntries);
        EXPECT_TRUE(m.viewLog);
    }
}

TEST(SortMenuRules, ColumnAndDirectionMarks) {
    // Columns 0 and 8 are marked, while -1 and 9 give -1, no mark. The row with column 3 shows
    // where the menus differ: in an unsorted list the main menu still marks the column and the
    // popup does not.
    struct Case {
        int column;
        bool sorted, descending;
        int mainMark, popupMark;
    } cases[] = {
        {0, true, false, 0, 0},   {8, true, true, 8, 8},  {3, false, false, 3, -1},
        {-1, true, false, -1, -1}, {9, true, true, -1, -1},
    };
    for (const auto& c : cases) {
        MainWindowState s;
        s.sortColumn = c.column;
        s.listSorted = c.sorted;
        s.sortDescending = c.descending;
        SCOPED_TRACE(c.column);
        SortMenuState main = SortMenuRules(s);
        SortMenuState popup = PopupSortMenuRules(s);
        EXPECT_EQ(main.checkedColumn, c.mainMark);
        EXPECT_EQ(popup.checkedColumn, c.popupMark);
        // Exactly one direction is marked in both menus, even where no column is.
        for (const SortMenuState& m : {main, popup}) {
            EXPECT_EQ(m.descendingChecked, c.descending);
            EXPECT_EQ(m.ascendingChecked, !c.descending);
        }
    }
}
