// Enabled, checked and visible states of the main window's menus, computed from the window's
// state when a menu opens. Pure functions, so the rules can be checked without a window.
#pragma once

namespace prowl {

// What the menus look at. "startEnabled" and "stopEnabled" are the states of the Start and Stop
// buttons: Start is enabled exactly while no scan runs.
struct MainWindowState {
    bool startEnabled = true;
    bool stopEnabled = false;
    bool projectOpen = false;
    bool hasRows = false;              // the result list holds rows
    bool activeListHasSelection = false;  // the list of the active page has a selected row
    bool folderViewActive = false;     // the "Folder View" page is the active one
    bool treePaneVisible = true;       // the tree pane of the folder view splitter is shown
    bool toolbarVisible = true;
    bool logging = false;
    bool buildFolderTree = false;
    bool defaultReportNames = false;
    int sortColumn = -1;               // 0..8, anything else: none
    bool listSorted = false;           // the result list has its sort indicator on
    bool sortDescending = false;
};

struct FileMenuState {
    bool startScan = false, stopScan = false;
    bool saveAsProject = false, openProject = false;
    bool saveProject = false, closeProject = false;
    bool orphanAnalysis = false;
};

struct SettingsMenuState {
    bool loggingChecked = false, buildFolderTreeChecked = false, defaultReportNamesChecked = false;
    bool resultsBuildTreeVisible = true;   // the Results menu's "Build Folder Tree" entry
    bool saveSettingsNowEnabled = false;
    bool showToolbarChecked = false;
    bool showFolderTreeEnabled = false, showFolderTreeChecked = false;
};

// The entries of the Results menu; the pop-up menu uses the same fields for its own entries
// (it has no site map, folder tree or find-next entry).
struct ResultsMenuState {
    bool urlProperties = false, save = false, open = false;
    bool generateHtml = false, generateSiteMap = false, buildFolderTree = false;
    bool exportCsv = false, exportExcel = false;
    bool findUrl = false, findNext = false, sort = false, clear = false;
    bool viewLog = false;
};

struct SortMenuState {
    int checkedColumn = -1;   // the "by" entry with the check mark, -1 for none
    bool ascendingChecked = true, descendingChecked = false;
};

FileMenuState FileMenuRules(const MainWindowState& s);
SettingsMenuState SettingsMenuRules(const MainWindowState& s);
ResultsMenuState ResultsMenuRules(const MainWindowState& s);
ResultsMenuState PopupMenuRules(const MainWindowState& s);
// The main menu's "So&rt": marks the column while it is a real column (0..8).
SortMenuState SortMenuRules(const MainWindowState& s);
// The pop-up "So&rt": as above, and no column mark while the list is unsorted.
SortMenuState PopupSortMenuRules(const MainWindowState& s);

}  // namespace prowl
