/*
 * Computes what each menu shows from one snapshot of the window's state, which it leaves
 * unchanged. Each pop-up function takes the result of its main-menu counterpart and switches
 * entries off, so a change to the main rules reaches the pop-up menus too.
 */
#include "app/mainmenus.h"

namespace prowl {

FileMenuState FileMenuRules(const MainWindowState& s) {
    FileMenuState m;
    m.startScan = m.saveAsProject = m.openProject = m.orphanAnalysis = s.startEnabled;
    m.stopScan = s.stopEnabled;
    // Both need an open project as well as an idle scanner.
    m.saveProject = m.closeProject = s.projectOpen && s.startEnabled;
    return m;
}

SettingsMenuState SettingsMenuRules(const MainWindowState& s) {
    SettingsMenuState m;
    m.loggingChecked = s.logging;
    m.buildFolderTreeChecked = s.buildFolderTree;
    m.defaultReportNamesChecked = s.defaultReportNames;
    m.resultsBuildTreeVisible = !s.buildFolderTree;
    m.saveSettingsNowEnabled = s.startEnabled;
    m.showToolbarChecked = s.toolbarVisible;
    m.showFolderTreeEnabled = s.startEnabled && s.folderViewActive;
    m.showFolderTreeChecked = s.treePaneVisible;
    return m;
}

ResultsMenuState ResultsMenuRules(const MainWindowState& s) {
    ResultsMenuState m;
    // View Log and Build Folder Tree stay usable during a scan; everything else waits for its end.
    m.viewLog = true;
    m.buildFolderTree = true;
    // Leaves the remaining entries at their default, false, while a scan runs.
    if (!s.startEnabled) return m;
    m.open = true;
    m.urlProperties = s.activeListHasSelection;
    m.save = m.generateHtml = m.generateSiteMap = m.exportCsv = m.exportExcel = s.hasRows;
    m.findUrl = m.findNext = m.sort = m.clear = s.hasRows;
    return m;
}

ResultsMenuState PopupMenuRules(const MainWindowState& s) {
    ResultsMenuState m = ResultsMenuRules(s);
    m.generateSiteMap = m.buildFolderTree = m.findNext = false;  // not on the pop-up menu
    return m;
}

SortMenuState SortMenuRules(const MainWindowState& s) {
    SortMenuState m;
    // Columns outside 0 to 8 give no mark: 8 stays 8, 9 becomes -1.
    m.checkedColumn = (s.sortColumn >= 0 && s.sortColumn <= 8) ? s.sortColumn : -1;
    m.descendingChecked = s.sortDescending;
    m.ascendingChecked = !s.sortDescending;
    return m;
}

SortMenuState PopupSortMenuRules(const MainWindowState& s) {
    SortMenuState m = SortMenuRules(s);
    // Clears only the column mark; the ascending or descending mark stays.
    if (!s.listSorted) m.checkedColumn = -1;
    return m;
}

}  // namespace prowl
