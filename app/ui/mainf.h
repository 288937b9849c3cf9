// The main window of prowlscan: start URL, depth and job count, the result list and folder
// view, menus, toolbar and status area. The rules of its commands live in app/ (no Qt).
#pragma once
#include "app/filetypes.h"
#include "app/foldertree.h"
#include "app/mainmenus.h"
#include "app/reporttemplate.h"
#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "app/scansettings.h"
#include "app/ui/resultmodel.h"
#include "app/ui/uihooks.h"
#include "platform/httpclient.h"
#include "platform/prompts.h"
#include "platform/stringlist.h"

#include <QMainWindow>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;

namespace prowl {

class Tdb;
class TBoxPrompts;

struct TmainOptions {
    std::string appFolder;    // with a trailing "/"
    std::string programPath;  // the program file; the help page lies beside it
    UiHooks hooks;
    // Questions and boxes of the options dialog and the list editor; null: Qt dialogs.
    plat::Prompts* prompts = nullptr;
    // The program's command-line parameters (the scan's debug switch).
    std::vector<std::string> args;
    // Shows a modal dialog (the login form, the scan summary) and returns its result; empty:
    // the dialog's own exec().
    std::function<int(QDialog&)> runModal;
    // During a scan new rows and counters are painted at most this often (milliseconds); 0: at
    // every run of window events.
    int screenRefreshMs = 40;
};

class TCrawlerMain;
struct TAuthFormData;

// The window is the scan's result sink: it forwards the four calls to its result store, which
// lets pending window messages run (by time, through the installed pump); that keeps the window
// and its Stop button alive during a scan that runs inside the Start command. New rows and the
// counters reach the screen once per run of those messages, not once per call.
class Tmain : public QMainWindow, public IResultSink {
    Q_OBJECT
public:
    explicit Tmain(TmainOptions options, QWidget* parent = nullptr);
    ~Tmain() override;   // runs FormDestroy

    // Components, named by role as the window's commands refer to them.
    QToolBar* RzToolbar1 = nullptr;
    QAction *BtnOpen = nullptr, *BtnSave = nullptr, *BtnErase = nullptr, *BtnProperties = nullptr,
            *BtnSearch = nullptr, *BtnNote = nullptr, *BtnExport = nullptr, *BtnShowTree = nullptr,
            *BtnExecute = nullptr, *BtnViewLog = nullptr, *BtnUtilities = nullptr,
            *BtnBlankButton = nullptr, *BtnExit = nullptr, *BtnHelp = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* cmbUrl = nullptr;
    QSpinBox* levelsSpinEdit = nullptr;
    QSpinBox* threadsSpinEdit = nullptr;
    QCheckBox* cbAuthForm = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* openurl = nullptr;
    QLabel *DoneStaticText = nullptr, *ErrorsStaticText = nullptr, *RetryStaticText = nullptr;
    QWidget* Panel2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableView* ResultLV = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    QTreeWidget* FolderTreeView = nullptr;
    QTableView* ResultLVFolder = nullptr;
    QLabel* StatusBar1Panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QMenu *File1 = nullptr, *Settings1 = nullptr, *Results2 = nullptr, *Sort1 = nullptr, *Help1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupSort = nullptr;

    // File menu
    QAction *StartScan1 = nullptr, *StopScan1 = nullptr, *SaveAsProject1 = nullptr,
            *OpenProject1 = nullptr, *SaveProject1 = nullptr, *CloseProject1 = nullptr,
            *OrphanFileAnalysis1 = nullptr, *Exit1 = nullptr;
    // Settings menu
    QAction *SaveSettingsonClose1 = nullptr, *SaveSettingsNow1 = nullptr, *ShowToolbar1 = nullptr,
            *ShowFolderTree1 = nullptr, *BuildFolderTree1 = nullptr, *Options1 = nullptr,
            *EnableLogging1 = nullptr, *ListEditor1 = nullptr, *drn1 = nullptr;
    // Results menu and its pop-up counterpart
    struct ResultEntries {
        QAction *URLProperties = nullptr, *Save = nullptr, *Open = nullptr, *GenerateHTML = nullptr,
                *GenerateSiteMap = nullptr, *BuildTree = nullptr, *ExportCSV = nullptr,
                *ExportExcel = nullptr, *FindURL = nullptr, *FindNext = nullptr, *Sort = nullptr,
                *Clear = nullptr, *ViewLog = nullptr;
    };
    ResultEntries Results, Popup;
    // Sort menus: nine "by" entries, then Ascending and Descending
    QAction* SortBy[9] = {};
    QAction *SortAscending = nullptr, *SortDescending = nullptr;
    QAction* PopupSortBy[9] = {};
    QAction *PopupSortAscending = nullptr, *PopupSortDescending = nullptr;
    // Help menu
    QAction *LinkScanInformation1 = nullptr, *LinkScanResults1 = nullptr, *Contents1 = nullptr,
            *OtherQuenbrookSolutions1 = nullptr, *About1 = nullptr;

    // State kept by the window.
    std::string appFolder;
    std::string helpFile;
    std::string projectName;
    std::string formDataFile;
    std::string currentResultsFile;
    std::string currentLogFile;
    int sortColumn = -1;
    bool listSorted = false;      // the result list takes header clicks (off during a scan)
    std::string lastFindText;     // the text Find Next searches for
    bool loggingFlag = false;
    bool buildFolderTreeFlag = false;
    bool defaultReportNamesFlag = false;
    bool scanRunning = false;
    bool firstActivation = true;
    // The crawl and report values in memory (also the pause "performance").
    ScanSettings settings;
    QRect storedBounds;

    // Life events.
    void FormCreate();
    void FormActivate();
    bool FormCloseQuery();
    void FormDestroy();
    void LoadWindowSettings();
    void LoadCrawlSettings();
    bool SaveSettingsOnExit();
    void SaveSettingsNow1Click();
    // The window and start-up values as the window holds them now.
    TWindowSettings CurrentWindowSettings() const;
    // The start URL as bytes: those of the list item or stored value it shows, else UTF-8.
    std::string StartUrlBytes() const;
    // Adds the lines of "Lists/starturls.txt" to the start-URL box.
    void FillStartUrls();

    // The window's state as the menu rules see it.
    MainWindowState CurrentState() const;
    void File1Click();
    void Settings1Click();
    void Results2Click();
    void PopupMenu1Popup();
    // Enables the menu bar's Sort title by the Results menu's rule (rows, no scan).
    void UpdateSortMenu();
    void Sort1Click();
    void Sort2Click();

    // Sorting, finding and URL properties, on the list of the active page.
    void byURL1Click();
    void byDescription1Click();
    void byStatus1Click();
    void byProtocol1Click();
    void byContentType1Click();
    void bySize1Click();
    void byLinksIn1Click();
    void byLinksOut1Click();
    void byLastModified1Click();
    void Ascending1Click();
    void Descending1Click();
    // A click on a column header of one of the two lists.
    void ResultLVColumnClick(QTableView* list, int column);
    void ResultLVSortDone(QTableView* list, int column);
    void FindURL1Click();
    void FindNext1Click();
    void URLProperties1Click();
    // The Enter key in one of the two lists: swallowed; URL Properties when it has a selection.
    void ResultLVKeyPress(QTableView* list);
    // The list of the active page ("Folder View" or else the result list) and its store.
    QTableView* ActiveListView() const;
    TResultList& StoreOf(QTableView* list);
    TResultList& FolderList() { return *folderList_; }

    // The scan commands: Start (StartButton, the File menu, Enter in cmbUrl), Stop (Button2,
    // the File menu), the finishing step of a scan and Clear.
    void AutomatedWebBrowseSelect1Click();
    // Enter (13) is swallowed (key becomes 0) and starts the scan; other keys pass.
    void cmbUrlKeyPress(int& key);
    void Button2Click();
    // working: shows "Working..." in panel 1; else the finishing step (summary, idle state).
    void HttpScan1Working(QObject* sender, bool working);
    void Clear1Click();
    void StartScan1Click();
    void StopScan1Click();
    // The error text of the last scan whose set-up or run failed ("" after a scan that did not).
    const std::string& LastScanError() const { return scanError_; }

    // The HTML link report: Generate HTML (menus, BtnNote) and the writer it runs.
    void GenerateHTML1Click();
    void WriteLinkReport(const std::string& fileName);
    // The save dialog shared by the HTML reports; it keeps the last file chosen.
    TReportSaveDialog SaveDialog2;

    // The orphan file analysis: the wizard, the analysis window and the orphan report.
    void OrphanFileAnalysis1Click();
    void WriteOrphanReport(const std::string& fileName, const std::string& startLocation, const std::string& baseUrl,
                           const plat::TStringList& entries);
    // The picker of saved orphan-analysis projects the wizard loads from (empty: none).
    std::function<bool(std::string& name)> OFAProjectPicker();

    // The folder view: the tree of the result list's folders and the rows of the chosen folder.
    void RebuildFolderTree();
    void ClearFolderTree();
    void FolderTreeViewChange(QTreeWidgetItem* node);
    int FolderTreeViewGetImageIndex(QTreeWidgetItem* node) const;
    int FolderTreeViewGetSelectedIndex(QTreeWidgetItem* node) const;
    // Build Folder Tree of the Results menu.
    void BuildTreeClick();
    const TFolderTree& FolderTree() const { return folderTree_; }
    // The site map of the start site: Generate Site Map (menu, BtnExport) and its writer.
    void BtnExportClick();
    void WriteSiteMap(const std::string& fileName);

    // Commands.
    void Exit1Click();
    void SaveSettingsonClose1Click();
    void EnableLogging1Click();
    void ShowToolbar1Click();
    void ShowFolderTree1Click();
    void UpdateTreeButton();
    void BuildFolderTree1Click();
    void drn1Click();
    void ShowHideLog1Click();
    void Contents1Click();
    void LinkScanInformation1Click();
    void LinkScanResults1Click();
    void OtherQuenbrookSolutions1Click();
    void About1Click();
    void Options1Click();
    void ListEditor1Click();

    // Results files and exports: the commands, their dialogs and the two file operations.
    plat::TFileDialog SaveDialog1 = ResultsSaveDialog();
    plat::TFileDialog OpenDialog1 = ResultsOpenDialog();
    plat::TFileDialog SaveDialog3 = CsvSaveDialog();
    plat::TFileDialog SaveDialog4 = ExcelSaveDialog();
    void Save1Click();
    void Open1Click();
    void ExporttoCSV1Click();
    void ExporttoExcel1Click();
    // Writes the rows and the scan-log copy; throws with the text for the user.
    void SaveResultsFile(const std::string& FileName);
    // Replaces the rows with those of the file (see the core's LoadResultsFile); the report
    // says what a damaged file could not give.
    TResultsLoadReport LoadResultsFile(const std::string& FileName, bool OnlyIfExists);

    // Projects (the File menu): the open project's folder ("" when none) and the commands.
    std::string projectFolder;
    void OpenProject1Click();
    void OpenProject(const std::string& name);
    void CloseProject1Click();
    void SaveAsProject1Click();
    void GetProjectNames(plat::TStringList& names);

    // The scan's four calls (user-interface thread only).
    void AddFoundLink(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                      const std::string& referrer, const std::string& host, const std::string& extension,
                      const std::string& fileName) override;
    bool AddFoundReferrer(const std::string& url, const std::string& referrer) override;
    TRowHandle FoundReferrerRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                TRowHandle refRow) override;
    TRowHandle FoundLinkRow(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                            const std::string& referrer, TRowHandle refRow, const std::string& host,
                            const std::string& extension, const std::string& fileName) override;
    TRowHandle UpdateLinkResultRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                   TRowHandle refRow, const std::string& description, const std::string& status,
                                   const std::string& contentType, const std::string& size,
                                   const std::string& lastModified, bool onlyReferrer,
                                   const std::string& anchors) override;
    void BeginScanRows() override;
    void PrefetchRow(TRowHandle row, int step) const override;
    bool PageHasBookmarkRow(TRowHandle row, const std::string& pageUrl, const std::string& anchorName) override;
    void UpdateLinkResult(const std::string& url, const std::string& referrer, const std::string& description,
                          const std::string& status, const std::string& contentType, const std::string& size,
                          const std::string& lastModified, bool onlyReferrer, const std::string& anchors) override;
    bool PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) override;
    void ShowScanStatus(int code, int number) override;

    // The result store that ResultLV shows and a scan fills; the file-type table its rows use.
    TResultList& ResultList() { return *resultList_; }
    TFileTypes& FileTypes() { return fileTypes_; }
    ResultListModel* ResultModel() const { return resultModel_; }
    // Shows the store's status texts and panels and its row count; paintNow: painted at once,
    // else with the window's next paint (among its events).
    void ShowStatusTexts(bool paintNow = true);
    // The store's status changed: the texts are shown among the window's events once a screen
    // refresh has passed.
    void StatusTextsChanged();
    // How many times the status texts were shown (changes between two showings are coalesced).
    int64_t StatusTextsShown() const { return statusTextsShown_; }
    // Running state of a scan: Start enabled while idle, Stop while scanning (each only once
    // its command is bound).
    void SetScanning(bool running);
    // Gives an entry that this window shows disabled (menu entry or toolbar button) its command;
    // from then on the menu rules alone decide its state.
    void BindCommand(QAction* entry, std::function<void()> command);
    // Puts other commands in the place of Start and Stop (buttons and File menu entries).
    void BindScanCommands(std::function<void()> start, std::function<void()> stop);

    const TmainOptions& Options() const { return options_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TmainProjectWindow;
    void ConnectFolderView();
    void MirrorFolderTree();
    TReportCommandHooks ReportHooks();
    void CreateComponents();
    void CreateMenus();
    void CreateToolbar();
    void ApplyStatesNotBuilt();
    void RunExport(plat::TFileDialog& dialog, const char* errorPrefix,
                   void (*write)(const TResultList&, const std::string&));
    void OpenHelp(int context);
    void SortActiveList(int column);
    void RunFind(bool next);
    // Sorts a list by rule, keeping its selected row selected and its header's indicator true.
    void SortKeepingSelection(QTableView* view, const std::function<void()>& sort);
    double ParseDate(const std::string& text) const;
    int SelectedRow(QTableView* view) const;
    void SelectRow(QTableView* view, int row);
    QAction* AddEntry(QMenu* menu, const char* caption, void (Tmain::*handler)() = nullptr);
    // The scan: steps 7 to 13 of the Start command.
    void RunLinkScan(const std::string& url, int levels, int jobs, bool useLoginForm, const TAuthFormData& form,
                     const plat::TCookieStorePtr& cookies);
    // The login-form dialog of the Start command; false when the command ends here.
    bool RunLoginForm(const std::string& url, const plat::TCookieStorePtr& cookies, TAuthFormData& form);
    void ScanFinished();
    // The window's busy or idle state around a scan: Start, the URL box, the login check box,
    // ten toolbar buttons and the Folder View tab.
    void SetScanControls(bool scanning);
    void ShowPanel1(const std::string& text);
    int RunModal(QDialog& dialog);

    TmainOptions options_;
    ResultListModel* resultModel_ = nullptr;
    ResultListModel* folderModel_ = nullptr;
    TFileTypes fileTypes_;
    std::unique_ptr<Tdb> db_;
    std::unique_ptr<TBoxPrompts> boxPrompts_;
    plat::Prompts& DialogPrompts();
    std::unique_ptr<TResultList> resultList_;
    std::unique_ptr<TResultList> folderList_;   // the rows of the folder chosen in the tree
    std::vector<QAction*> notBuilt_;   // entries whose commands are not part of this build
    std::function<void()> startCommand_, stopCommand_;
    bool closeAfterScan_ = false;   // the window was closed during a scan
    bool reportRunning_ = false;    // a report is being written (its pump may run commands)
    bool orphanRunning_ = false;    // an orphan analysis runs (its window pumps events)
    TFolderTree folderTree_;        // what FolderTreeView shows
    bool treeRunning_ = false;      // the tree is being rebuilt (its pump may run commands)
    int treeGeneration_ = 0;        // raised by each clear: a rebuild cleared meanwhile is dropped
    std::string lastUrlBytes_;      // the stored start URL as read
    bool statusTextsQueued_ = false;
    QTimer* statusTimer_ = nullptr;
    int64_t statusTextsShown_ = 0;
    bool destroyed_ = false;
    std::string scanError_;       // why the running or last scan failed
    std::chrono::steady_clock::time_point scanStart_;   // the scan's stopwatch
    double scanSeconds_ = 0;
};

// The main window, created by the program block.
extern Tmain* main;
// The controller of the running scan (null when none runs).
extern TCrawlerMain* CrawlerMain;

}  // namespace prowl
