/*
 * Builds and runs the main window: the constructor makes the widgets, menus and toolbar, and
 * FormCreate then loads the stored settings into them. Two row stores, one per tab, feed two table
 * models, and a scan delivers its rows and counters through the forwarding methods near the end.
 * Menu entries and buttons reach their handlers through Guarded, and the state of the entries is
 * worked out from CurrentState when a menu opens. Flags for a running scan, report or orphan
 * analysis hold back commands that window events could otherwise start in the middle of them. On
 * destruction the settings are saved before the models let go of the stores.
 */
#include "app/ui/mainf.h"

#include "app/linkreport.h"
#include "app/mainactions.h"
#include "app/sortfind.h"
#include "app/startup.h"
#include "app/urlprops.h"
#include "app/ui/ProjOptions.h"
#include "app/ui/aboutbo.h"
#include "app/ui/appicon.h"
#include "app/ui/boxprompts.h"
#include "app/ui/treelistedit.h"
#include "app/ui/selprojectsf.h"
#include "app/ui/urlpropsf.h"
#include "orphans/orphanlauncher.h"
#include "orphans/orphanreport.h"
#include "orphans/ui/OFAMainf.h"
#include "orphans/ui/orphRptf.h"
#include "platform/apppaths.h"
#include "crawl/webdm.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "platform/ui/displaytext.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

namespace prowl {

// The destructor resets this only if it still points at the window being destroyed, so a pointer
// to another window survives.
Tmain* main = nullptr;

namespace {



// Runs a command; an error that escapes it is dropped (noted on stderr) and the window keeps running.
template <class F>
void Guarded(F&& f) {
    // Qt does not support exceptions that travel through its signal and event dispatch, so
    // handlers called from there are wrapped here. Something thrown that is not a std::exception
    // has no text to print and is dropped without a note.
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prowlscan: %s\n", e.what());
    } catch (...) {
    }
}

// Draws its cells' text cut in the middle when it does not fit.
class MiddleElideDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The view hands its own elide mode in with the option. Overriding it here affects just
        // the column this delegate is set on; the other columns keep the view's mode.
        option->textElideMode = Qt::ElideMiddle;
    }
};

// Both tabs get their list from here so that they behave alike. Other methods lean on these
// choices: SelectedRow expects whole-row single selection, and the custom context menu policy
// makes the view merely signal a right click, which CreateMenus connects to PopupMenu1.
QTableView* MakeResultView(QWidget* parent, ResultListModel* model, const char* name) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setAlternatingRowColors(true);
    v->setIconSize(QSize(16, 16));
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed row heights keep scrolling through 100,000 rows cheap.
    v->verticalHeader()->setVisible(false);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font, with 4 pixels to spare: a font 15 pixels high gives rows of
    // 19. Since the height is fixed, the header need not measure the contents of any row.
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setHighlightSections(false);
    // The last column takes the room left; a URL is cut in its middle, keeping host and file.
    v->horizontalHeader()->setStretchLastSection(true);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The model has to be set before this loop, because a header without a model has no sections
    // to resize and would ignore the widths.
    for (int c = 0; c < ResultListModel::kColumnCount; ++c) v->setColumnWidth(c, ResultListModel::ColumnWidth(c));
    // A view does not take ownership of a delegate; the view is passed as the parent so that the
    // delegate is freed with it.
    v->setItemDelegateForColumn(0, new MiddleElideDelegate(v));
    // The Status column holds its longest word, "Unknown", in the view's font.
    const int statusWidth = v->fontMetrics().horizontalAdvance(QStringLiteral("Unknown")) +
                            2 * v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 12;
    // The larger of the two widths wins, so the preset width is a lower bound. With a preset of 60
    // and a word that needs 72 in a large font, the column becomes 72; with a need of 50 it stays
    // at 60.
    v->setColumnWidth(2, std::max(v->columnWidth(2), statusWidth));
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    return v;
}

}  // namespace

// The order of the calls matters. CreateMenus connects to the views and models that
// CreateComponents makes, CreateToolbar adds to the same list of entries without a handler, and
// FormCreate writes into widgets and actions from all three.
Tmain::Tmain(TmainOptions options, QWidget* parent) : QMainWindow(parent), options_(std::move(options)) {
    setObjectName("main");
    setWindowTitle(QString::fromUtf8(BrandedTitleUtf8()));
    setWindowIcon(ProwlscanIcon());
    CreateComponents();
    CreateMenus();
    CreateToolbar();
    setMinimumSize(582, 325);
    resize(582, 420);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // rect().center() is the middle of the window in its own coordinates, so the difference is
        // the top left corner that brings both centres together. With a screen area centred at
        // (960, 520) and a window of 582 by 420, whose middle is (290, 209), the window moves to
        // (670, 311).
        move(area.center() - rect().center());
    }
    // Gives FormActivate a valid rectangle even if FormCreate reads no stored position or the
    // stored state is maximized.
    storedBounds = geometry();
    FormCreate();
}

Tmain::~Tmain() {
    // Saving the settings reads the check boxes, spin boxes and the URL box, so it has to happen
    // while the child widgets still exist; the base class deletes them after this body.
    FormDestroy();
    // The tree's items go after the stores they list rows from.
    FolderTreeView->disconnect(this);
    // The stores are members and are freed when this body ends, while the models are child objects
    // that the base class deletes later. Without the null source a model would hold a pointer to a
    // freed store in between.
    resultModel_->SetSource(nullptr);
    folderModel_->SetSource(nullptr);
    if (main == this) main = nullptr;
}

// An entry made without a handler goes into notBuilt_, which keeps it disabled through later state
// updates until BindCommand gives it a command. The handler is stored by value in the connection
// and runs through Guarded, so an error in one command does not end the program.
QAction* Tmain::AddEntry(QMenu* menu, const char* caption, void (Tmain::*handler)()) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    if (handler) {
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    } else {
        notBuilt_.push_back(a);
    }
    return a;
}

// Widgets come first, then the commands, then the stores, because the store callbacks reach
// labels, headers and the timer that have to exist by then. No stored settings are read here;
// FormCreate does that once the menus and the toolbar are there as well.
void Tmain::CreateComponents() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(4);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    auto* panelBox = new QHBoxLayout(Panel1);
    panelBox->setContentsMargins(0, 0, 0, 0);
    auto* info = new QGroupBox(" Link Scan Information ", Panel1);
    auto* grid = new QGridLayout(info);
    cmbUrl = new QComboBox(info);
    cmbUrl->setObjectName("cmbUrl");
    cmbUrl->setEditable(true);
    // Enter must not turn typed text into a list item. Items carry their raw bytes as data and an
    // item added by the box would have none, so StartUrlBytes would find it by its text and return
    // an empty string.
    cmbUrl->setInsertPolicy(QComboBox::NoInsert);
    cmbUrl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(cmbUrl, 0, 0, 1, 4);
    levelsSpinEdit = new QSpinBox(info);
    levelsSpinEdit->setObjectName("levelsSpinEdit");
    levelsSpinEdit->setRange(1, INT_MAX);
    levelsSpinEdit->setSingleStep(1);
    levelsSpinEdit->setValue(1);
    threadsSpinEdit = new QSpinBox(info);
    threadsSpinEdit->setObjectName("threadsSpinEdit");
    // The range goes before the value, because a spin box clamps whatever setValue gives it: 3
    // stays 3 here, while a 12 would end up as 9. The same clamp applies to values loaded from the
    // settings later.
    threadsSpinEdit->setRange(1, 9);
    threadsSpinEdit->setSingleStep(1);
    threadsSpinEdit->setValue(3);
    grid->addWidget(levelsSpinEdit, 1, 0);
    grid->addWidget(new QLabel("Scan Depth (Levels to Crawl)", info), 1, 1);
    grid->addWidget(threadsSpinEdit, 2, 0);
    grid->addWidget(new QLabel("Concurent Scan Level", info), 2, 1);
    cbAuthForm = new QCheckBox("The starting page contains an authentication form.", info);
    cbAuthForm->setObjectName("cbAuthForm");
    grid->addWidget(cbAuthForm, 3, 0, 1, 4);
    StartButton = new QPushButton("Start", info);
    StartButton->setObjectName("StartButton");
    Button2 = new QPushButton("Stop", info);
    Button2->setObjectName("Button2");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(StartButton);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 3, 2, 1);
    grid->setColumnStretch(2, 1);
    openurl = new QLabel(info);
    openurl->setObjectName("openurl");
    // Hidden from the start: it holds the address that a report or the products page command is
    // about to open, as text and not for display.
    openurl->setVisible(false);
    panelBox->addWidget(info, 1);

    auto* status = new QGroupBox(" Status ", Panel1);
    auto* statusBox = new QVBoxLayout(status);
    DoneStaticText = new QLabel("Done : 0", status);
    DoneStaticText->setObjectName("DoneStaticText");
    ErrorsStaticText = new QLabel("Errors : 0", status);
    ErrorsStaticText->setObjectName("ErrorsStaticText");
    RetryStaticText = new QLabel("Level : N/A", status);
    RetryStaticText->setObjectName("RetryStaticText");
    for (QLabel* l : {DoneStaticText, ErrorsStaticText, RetryStaticText}) {
        l->setMinimumWidth(110);
        statusBox->addWidget(l);
    }
    statusBox->addStretch(1);
    // The version goes below the counters, where the group has room to spare: beside the
    // check box it would need more width than the smallest window has.
    Label1 = new QLabel(status);
    Label1->setObjectName("Label1");
    Label1->setEnabled(false);
    statusBox->addWidget(Label1, 0, Qt::AlignRight);
    panelBox->addWidget(status);
    outer->addWidget(Panel1);

    Panel2 = new QWidget(central);
    Panel2->setObjectName("Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Panel2);
    PageControl1->setObjectName("PageControl1");
    resultModel_ = new ResultListModel(this);
    folderModel_ = new ResultListModel(this);

    auto* resultsPage = new QWidget(PageControl1);
    auto* rp = new QVBoxLayout(resultsPage);
    rp->setContentsMargins(0, 0, 0, 0);
    ResultLV = MakeResultView(resultsPage, resultModel_, "ResultLV");
    Memo1 = new QPlainTextEdit(resultsPage);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVisible(false);
    rp->addWidget(ResultLV);
    rp->addWidget(Memo1);
    PageControl1->addTab(resultsPage, "Link Scan Results");

    auto* folderPage = new QWidget(PageControl1);
    auto* fp = new QVBoxLayout(folderPage);
    fp->setContentsMargins(0, 0, 0, 0);
    RzSplitter1 = new QSplitter(Qt::Horizontal, folderPage);
    RzSplitter1->setObjectName("RzSplitter1");
    FolderTreeView = new QTreeWidget(RzSplitter1);
    FolderTreeView->setObjectName("FolderTreeView");
    FolderTreeView->setHeaderHidden(true);
    // Node captions are not editable.
    FolderTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultLVFolder = MakeResultView(RzSplitter1, folderModel_, "ResultLVFolder");
    // A widget created with the splitter as its parent is already inserted in it; these two calls
    // fix the order, tree on the left and list on the right, which the pair of sizes below depends
    // on.
    RzSplitter1->addWidget(FolderTreeView);
    RzSplitter1->addWidget(ResultLVFolder);
    RzSplitter1->setSizes({180, 400});
    fp->addWidget(RzSplitter1);
    PageControl1->addTab(folderPage, "Folder View");
    // The stores are created further down, so folderList_ is still null during this call. Code
    // that runs directly in it must not use the store; code that runs later on a signal can.
    ConnectFolderView();
    p2->addWidget(PageControl1);
    outer->addWidget(Panel2, 1);
    setCentralWidget(central);

    // Panel 0 (the start URL) takes the room the window has beyond the panels' widths.
    static const int widths[4] = {300, 105, 125, 50};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(statusBar());
        l->setObjectName(QString("StatusBar1Panel%1").arg(i));
        if (i == 0) {
            l->setMinimumWidth(widths[i]);
            // The Ignored policy drops the label's size hint, so its width follows the window and
            // not the length of the URL it shows. The stretch of 1 given when it is added hands it
            // the spare room.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        } else {
            l->setFixedWidth(widths[i]);
        }
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar1Panels[i] = l;
        statusBar()->addWidget(l, i == 0 ? 1 : 0);
    }
    statusBar()->setObjectName("StatusBar1");

    // Start and Stop run the scan commands (a test may put others in their place).
    startCommand_ = [this] { AutomatedWebBrowseSelect1Click(); };
    stopCommand_ = [this] { Button2Click(); };
    StartButton->setEnabled(true);
    Button2->setEnabled(false);
    // Enter in the start-URL box starts the scan.
    cmbUrl->lineEdit()->installEventFilter(this);
    // The command is looked up at the time of the click, not when connecting, so BindScanCommands
    // can swap it without touching the connection. An empty command makes the click do nothing.
    connect(StartButton, &QPushButton::clicked, this, [this] {
        if (startCommand_) Guarded([&] { startCommand_(); });
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (stopCommand_) Guarded([&] { stopCommand_(); });
    });

    resultList_ = std::make_unique<TResultList>(options_.appFolder, &fileTypes_);
    resultModel_->SetSource(resultList_.get());
    // During a scan new rows and counters are painted once per screen refresh, not at every
    // run of window events: painting the list is most of the window's share of a scan.
    resultModel_->SetPublishInterval(options_.screenRefreshMs);
    statusTimer_ = new QTimer(this);
    statusTimer_->setSingleShot(true);
    // A negative refresh time becomes 0, and a zero timer fires as soon as the waiting window
    // events have been handled.
    statusTimer_->setInterval(std::max(0, options_.screenRefreshMs));
    connect(statusTimer_, &QTimer::timeout, this, [this] { ShowStatusTexts(false); });
    resultList_->Events.StatusChanged = [this] { StatusTextsChanged(); };
    // The callback is installed before SetListSorting is called below, so a change reported by
    // that call already reaches listSorted and the header arrow.
    resultList_->Events.SortingChanged = [this](bool sorted) {
        listSorted = sorted;
        ResultLV->horizontalHeader()->setSortIndicatorShown(sorted);
    };
    // No scan fills the list yet: header clicks sort it until a scan switches that off.
    resultList_->SetListSorting(true);
    folderList_ = std::make_unique<TResultList>(options_.appFolder, &fileTypes_);
    folderModel_->SetSource(folderList_.get());
    folderList_->SetListSorting(true);
    // folderList_ gets no SortingChanged callback, so nothing else switches the arrow of its
    // header on. The section number -1 set in the loop below keeps the arrow out of sight until
    // the first sort.
    ResultLVFolder->horizontalHeader()->setSortIndicatorShown(true);

    for (QTableView* v : {ResultLV, ResultLVFolder}) {
        v->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);   // no arrow until a sort
        v->horizontalHeader()->setSectionsClickable(true);
        connect(v->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, v](int column) { Guarded([&] { ResultLVColumnClick(v, column); }); });
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { Guarded([&] { URLProperties1Click(); }); });
        // Lets eventFilter see Enter before the view does, so that the key opens the properties of
        // the selected row.
        v->installEventFilter(this);
    }
}

// The entries are kept in members because their enabled states and check marks are written later,
// by the handlers connected to aboutToShow at the end. The Results menu and the popup have
// separate actions for the same commands, since their states come from separate rules.
void Tmain::CreateMenus() {
    QMenuBar* bar = menuBar();
    File1 = bar->addMenu("&File");
    StartScan1 = AddEntry(File1, "St&art Scan", &Tmain::StartScan1Click);
    StopScan1 = AddEntry(File1, "S&top Scan", &Tmain::StopScan1Click);
    File1->addSeparator();
    SaveAsProject1 = AddEntry(File1, "Save &As Project...", &Tmain::SaveAsProject1Click);
    OpenProject1 = AddEntry(File1, "&Open Project...", &Tmain::OpenProject1Click);
    SaveProject1 = AddEntry(File1, "&Save Project");
    SaveProject1->setVisible(false);
    CloseProject1 = AddEntry(File1, "&Close Project", &Tmain::CloseProject1Click);
    File1->addSeparator();
    OrphanFileAnalysis1 = AddEntry(File1, "Orphan &File Analysis...", &Tmain::OrphanFileAnalysis1Click);
    File1->addSeparator();
    Exit1 = AddEntry(File1, "E&xit", &Tmain::Exit1Click);

    Settings1 = bar->addMenu("&Settings");
    SaveSettingsonClose1 = AddEntry(Settings1, "Save Settings on &Close", &Tmain::SaveSettingsonClose1Click);
    SaveSettingsonClose1->setCheckable(true);
    SaveSettingsNow1 = AddEntry(Settings1, "Save Settings &Now", &Tmain::SaveSettingsNow1Click);
    Settings1->addSeparator();
    ShowToolbar1 = AddEntry(Settings1, "Show Toolbar", &Tmain::ShowToolbar1Click);
    ShowFolderTree1 = AddEntry(Settings1, "Show Folder Tree", &Tmain::ShowFolderTree1Click);
    BuildFolderTree1 = AddEntry(Settings1, "Build Folder Tree", &Tmain::BuildFolderTree1Click);
    Settings1->addSeparator();
    Options1 = AddEntry(Settings1, "&Options...", &Tmain::Options1Click);
    Settings1->addSeparator();
    EnableLogging1 = AddEntry(Settings1, "&Enable Logging", &Tmain::EnableLogging1Click);
    Settings1->addSeparator();
    ListEditor1 = AddEntry(Settings1, "&List Editor...", &Tmain::ListEditor1Click);
    Settings1->addSeparator();
    drn1 = AddEntry(Settings1, "Use Default Report Names", &Tmain::drn1Click);
    // Qt flips the mark of a checkable action before it emits triggered. The handlers of these
    // entries then toggle their own flag or widget and set the mark from that, so the flag or
    // widget decides and the mark follows.
    for (QAction* a : {ShowToolbar1, ShowFolderTree1, BuildFolderTree1, EnableLogging1, drn1}) a->setCheckable(true);

    Results2 = bar->addMenu("&Results");
    Results.URLProperties = AddEntry(Results2, "&URL Properties...", &Tmain::URLProperties1Click);
    Results2->addSeparator();
    Results.Save = AddEntry(Results2, "&Save...", &Tmain::Save1Click);
    Results.Open = AddEntry(Results2, "&Open...", &Tmain::Open1Click);
    Results2->addSeparator();
    Results.GenerateHTML = AddEntry(Results2, "&Generate HTML...", &Tmain::GenerateHTML1Click);
    Results.GenerateSiteMap = AddEntry(Results2, "Generate Site &Map...", &Tmain::BtnExportClick);
    Results.BuildTree = AddEntry(Results2, "Build Folder Tree", &Tmain::BuildTreeClick);
    Results2->addSeparator();
    Results.ExportCSV = AddEntry(Results2, "Export to CS&V...", &Tmain::ExporttoCSV1Click);
    Results.ExportExcel = AddEntry(Results2, "Export to &Excel...", &Tmain::ExporttoExcel1Click);
    Results2->addSeparator();
    Results.FindURL = AddEntry(Results2, "&Find URL...", &Tmain::FindURL1Click);
    Results.FindURL->setShortcut(QKeySequence("Ctrl+F"));
    Results.FindNext = AddEntry(Results2, "Find &Next", &Tmain::FindNext1Click);
    Results.FindNext->setShortcut(QKeySequence(Qt::Key_F3));
    Results2->addSeparator();
    Results.Clear = AddEntry(Results2, "&Clear", &Tmain::Clear1Click);
    Results2->addSeparator();
    Results.ViewLog = AddEntry(Results2, "View &Log...", &Tmain::ShowHideLog1Click);

    // The index is the column number in this table, in sortHandlers and in ApplySortMarks, so the
    // three have to stay in the same order. Entry 2, "by Status", runs byStatus1Click, which sorts
    // by column 2, and it carries the mark when checkedColumn is 2.
    static const char* sortCaptions[9] = {"by &URL",          "by &Description", "by &Status",
                                          "by &Protocol",     "by &Content-Type", "by Si&ze",
                                          "by Links &In",     "by Links &Out",   "by &Last Modified"};
    using Handler = void (Tmain::*)();
    static const Handler sortHandlers[9] = {&Tmain::byURL1Click,         &Tmain::byDescription1Click,
                                            &Tmain::byStatus1Click,      &Tmain::byProtocol1Click,
                                            &Tmain::byContentType1Click, &Tmain::bySize1Click,
                                            &Tmain::byLinksIn1Click,     &Tmain::byLinksOut1Click,
                                            &Tmain::byLastModified1Click};
    // Called once for the menu bar and once for the popup. The last two parameters are references
    // to pointers, so the new actions land in the caller's members, where ApplySortMarks later
    // finds them.
    auto buildSort = [this](QMenu* menu, QAction** by, QAction*& asc, QAction*& desc) {
        auto* columns = new QActionGroup(menu);
        // One mark at most, and none while the list is unsorted.
        columns->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (int i = 0; i < 9; ++i) {
            by[i] = AddEntry(menu, sortCaptions[i], sortHandlers[i]);
            by[i]->setCheckable(true);
            columns->addAction(by[i]);
        }
        menu->addSeparator();
        // A new action group is exclusive by default, so checking one direction unchecks the
        // other.
        auto* direction = new QActionGroup(menu);
        asc = AddEntry(menu, "&Ascending", &Tmain::Ascending1Click);
        desc = AddEntry(menu, "D&escending", &Tmain::Descending1Click);
        for (QAction* a : {asc, desc}) {
            a->setCheckable(true);
            direction->addAction(a);
        }
    };
    Sort1 = bar->addMenu("So&rt");
    buildSort(Sort1, SortBy, SortAscending, SortDescending);
    Results.Sort = Sort1->menuAction();
    // The menu bar's Sort title follows the rows and the scan at once: a disabled title cannot
    // be opened, so it cannot wait for its own menu's opening (nor the Results menu's).
    connect(resultModel_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateSortMenu(); });
    // The result model alone is watched, because CurrentState takes hasRows from the result list
    // whichever tab is in front.
    connect(resultModel_, &QAbstractItemModel::modelReset, this, [this] { UpdateSortMenu(); });

    Help1 = bar->addMenu("&Help");
    LinkScanInformation1 = AddEntry(Help1, "Link Scan &Information", &Tmain::LinkScanInformation1Click);
    LinkScanResults1 = AddEntry(Help1, "Link Scan &Results", &Tmain::LinkScanResults1Click);
    Contents1 = AddEntry(Help1, "&Contents", &Tmain::Contents1Click);
    Help1->addSeparator();
    OtherQuenbrookSolutions1 = AddEntry(Help1, "&Other Quenbrook Solutions...", &Tmain::OtherQuenbrookSolutions1Click);
    // Hidden while the product page has no real address (the separators around it collapse).
    OtherQuenbrookSolutions1->setVisible(IsRealWebAddress(kProductsPageUrl));
    Help1->addSeparator();
    About1 = AddEntry(Help1, "&About...", &Tmain::About1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Popup.URLProperties = AddEntry(PopupMenu1, "&URL Properties...", &Tmain::URLProperties1Click);
    Popup.Save = AddEntry(PopupMenu1, "&Save...", &Tmain::Save1Click);
    Popup.Open = AddEntry(PopupMenu1, "&Open...", &Tmain::Open1Click);
    Popup.GenerateHTML = AddEntry(PopupMenu1, "&Generate HTML...", &Tmain::GenerateHTML1Click);
    Popup.ExportCSV = AddEntry(PopupMenu1, "Export to CS&V...", &Tmain::ExporttoCSV1Click);
    Popup.ExportExcel = AddEntry(PopupMenu1, "Export to &Excel...", &Tmain::ExporttoExcel1Click);
    Popup.FindURL = AddEntry(PopupMenu1, "&Find URL...", &Tmain::FindURL1Click);
    PopupSort = PopupMenu1->addMenu("So&rt");
    buildSort(PopupSort, PopupSortBy, PopupSortAscending, PopupSortDescending);
    Popup.Sort = PopupSort->menuAction();
    Popup.Clear = AddEntry(PopupMenu1, "&Clear", &Tmain::Clear1Click);
    Popup.ViewLog = AddEntry(PopupMenu1, "View &Log...", &Tmain::ShowHideLog1Click);

    // aboutToShow comes just before a menu appears, so its entries are brought up to date at each
    // opening and need no upkeep in between.
    connect(File1, &QMenu::aboutToShow, this, [this] { Guarded([&] { File1Click(); }); });
    connect(Settings1, &QMenu::aboutToShow, this, [this] { Guarded([&] { Settings1Click(); }); });
    connect(Results2, &QMenu::aboutToShow, this, [this] { Guarded([&] { Results2Click(); }); });
    connect(Sort1, &QMenu::aboutToShow, this, [this] { Guarded([&] { Sort1Click(); }); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Guarded([&] { PopupMenu1Popup(); }); });
    connect(PopupSort, &QMenu::aboutToShow, this, [this] { Guarded([&] { Sort2Click(); }); });
    for (QTableView* v : {ResultLV, ResultLVFolder}) {
        // For a scroll area such as a table view the position arrives in the coordinates of the
        // viewport, not of the whole view. Mapping it through the view itself would shift the
        // popup by the size of the headers.
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { PopupMenu1->popup(v->viewport()->mapToGlobal(pos)); });
    }
}

void Tmain::CreateToolbar() {
    RzToolbar1 = addToolBar("Toolbar");
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setMovable(false);
    RzToolbar1->setIconSize(QSize(20, 20));
    QStyle* st = style();
    // Each button runs the handler of its menu entry directly, whatever state the entry was
    // left in by the last opening of its menu.
    using Handler = void (Tmain::*)();
    auto button = [&](const char* name, QStyle::StandardPixmap pic, const char* hint, Handler runs) {
        QAction* a = RzToolbar1->addAction(st->standardIcon(pic), QString::fromLatin1(hint));
        a->setObjectName(name);
        a->setToolTip(QString::fromLatin1(hint));
        if (runs) {
            // runs is captured by value because the connection outlives this function. The inner
            // reference capture refers to the copy kept in the connection, which exists for as
            // long as the connection does.
            connect(a, &QAction::triggered, this, [this, runs] { Guarded([&] { (this->*runs)(); }); });
        } else {
            notBuilt_.push_back(a);
        }
        return a;
    };
    BtnOpen = button("BtnOpen", QStyle::SP_DialogOpenButton, "Open Results", &Tmain::Open1Click);
    BtnSave = button("BtnSave", QStyle::SP_DialogSaveButton, "Save Results", &Tmain::Save1Click);
    BtnErase = button("BtnErase", QStyle::SP_TrashIcon, "Clear Results", &Tmain::Clear1Click);
    RzToolbar1->addSeparator();
    BtnProperties = button("BtnProperties", QStyle::SP_FileDialogInfoView, "URL Properties", &Tmain::URLProperties1Click);
    BtnSearch = button("BtnSearch", QStyle::SP_FileDialogContentsView, "Find URL", &Tmain::FindURL1Click);
    BtnNote = button("BtnNote", QStyle::SP_FileIcon, "Generate HTML Report", &Tmain::GenerateHTML1Click);
    BtnExport = button("BtnExport", QStyle::SP_FileLinkIcon, "Generate Site Map Report", &Tmain::BtnExportClick);
    BtnNote->setVisible(false);
    BtnExport->setVisible(false);
    RzToolbar1->addSeparator();
    BtnShowTree = button("BtnShowTree", QStyle::SP_DirOpenIcon, "Show Folder Tree", &Tmain::ShowFolderTree1Click);
    // A click flips the mark, and ShowFolderTree1Click then sets it again from the tree pane,
    // through UpdateTreeButton.
    BtnShowTree->setCheckable(true);
    RzToolbar1->addSeparator();
    BtnExecute = button("BtnExecute", QStyle::SP_MediaPlay, "Run the Orphan File Analysis", &Tmain::OrphanFileAnalysis1Click);
    BtnViewLog = button("BtnViewLog", QStyle::SP_FileDialogDetailedView, "View Run Log", &Tmain::ShowHideLog1Click);
    RzToolbar1->addSeparator();
    BtnUtilities = button("BtnUtilities", QStyle::SP_ComputerIcon, "Options", &Tmain::Options1Click);
    BtnBlankButton = button("BtnBlankButton", QStyle::SP_FileDialogListView, "List Editor", &Tmain::ListEditor1Click);
    RzToolbar1->addSeparator();
    BtnExit = button("BtnExit", QStyle::SP_DialogCloseButton, "Exit Vantrel Utility", &Tmain::Exit1Click);
    BtnHelp = button("BtnHelp", QStyle::SP_DialogHelpButton, "Vantrel Utility Help", &Tmain::Contents1Click);
}

// Has to run after the rules have been applied: they know nothing of which entries lack a command
// and may enable one, such as Save Project. An entry leaves the list in BindCommand.
void Tmain::ApplyStatesNotBuilt() {
    for (QAction* a : notBuilt_) a->setEnabled(false);
}

// Brings the window to its starting state. The outer try lets the window open even when a step
// fails, at the cost of the steps after it; the two calls at the very end stand outside it, so the
// entries without a command and the Sort title are correct in either case.
void Tmain::FormCreate() {
    // 2
    Label1->setText(QString::fromLatin1(kCoreVersionText));
    try {
        // 3
        resultList_->pagesDoneCount = 0;
        firstActivation = true;
        PageControl1->setCurrentIndex(0);
        // -1 stands for no sorted column, so no column of the Sort menu is named until a sort has
        // run.
        sortColumn = -1;
        currentResultsFile.clear();
        currentLogFile.clear();
        loggingFlag = false;
        buildFolderTreeFlag = false;
        Results.BuildTree->setVisible(true);
        resultList_->linksFoundCount = 0;
        // 4
        appFolder = options_.appFolder;
        helpFile = HelpFileFor(options_.programPath);
        projectName.clear();
        // The name is appended without a separator, so appFolder has to end with one.
        formDataFile = appFolder + "formdata.xml";
        // 5
        CreateWorkFolders(appFolder);
        // 6
        FillStartUrls();
        // Adding the first item to an empty combo box selects it and shows its text. Index -1 and
        // an empty text blank the box again, so it stays empty if no last URL can be loaded in
        // step 7.
        cmbUrl->setCurrentIndex(-1);
        cmbUrl->setEditText(QString());
        // 7: an error here ends the step only.
        try {
            // A damaged settings file is reported once and kept aside; the window starts
            // with the defaults and the next save writes a sound file.
            const std::string damaged = plat::SetAsideDamagedRegistry();
            if (!damaged.empty()) options_.hooks.Show(this, MsgKind::Warning, damaged);
            // db_ owns the object; db is the plain pointer that LoadCrawlSettings tests before it
            // does anything. It therefore has to be set before that call, and a failure here
            // leaves the crawl settings unread. The damaged settings file is dealt with above,
            // before the first reader opens it.
            if (!db_) db_ = std::make_unique<Tdb>(appFolder);
            db = db_.get();
            LoadWindowSettings();
            LoadCrawlSettings();
            fileTypes_.LoadFileTypes(appFolder);
            QList<int> sizes = RzSplitter1->sizes();
            if (sizes.size() == 2) {
                // Moves one pixel from the list to the tree and back, so the panes end at the
                // sizes they had: 180 and 400 become 181 and 399, then 180 and 400 again. The
                // check for two sizes guards the indexing.
                RzSplitter1->setSizes({sizes[0] + 1, sizes[1] - 1});
                RzSplitter1->setSizes(sizes);
            }
        } catch (...) {
        }
        // 8: the report filters start at their defaults whatever is stored ("Other" excepted);
        // the next reload of the crawl settings reads the stored ones again.
        settings.AdvRptStatusFilterOpt = 0;
        for (bool* show : {&settings.AdvRptShowWebFiles, &settings.AdvRptShowBookmarks,
                           &settings.AdvRptShowZIPFiles, &settings.AdvRptShowPDFFiles,
                           &settings.AdvRptShowImageFiles, &settings.AdvRptShowMultiMediaFiles,
                           &settings.AdvRptShowSoundFiles, &settings.AdvRptShowASPFiles,
                           &settings.AdvRptShowWordDocuments, &settings.AdvRptShowPowerPointFiles,
                           &settings.AdvRptShowExcelFiles, &settings.AdvRptShowTextFiles,
                           &settings.AdvRptShowExecutableFiles,
                           &settings.AdvRptShowDynamicLinkLibraryFiles})
            *show = true;
        // 9
        UpdateTreeButton();
    } catch (...) {
    }
    ApplyStatesNotBuilt();
    UpdateSortMenu();
}

// Takes a snapshot of the window for saving, on exit and on Save Settings Now. LoadWindowSettings
// uses the same snapshot as the defaults for values it cannot read.
TWindowSettings Tmain::CurrentWindowSettings() const {
    TWindowSettings ws;
    ws.SaveSettingsOnClose = SaveSettingsonClose1->isChecked();
    // isVisible would give false whenever the window itself is off the screen, for instance when
    // the settings are saved after it has closed. isHidden tells of the toolbar's own state.
    ws.ShowToolBar = !RzToolbar1->isHidden();
    ws.DefaultRN = defaultReportNamesFlag;
    ws.BuildFolderTree = buildFolderTreeFlag;
    ws.EnableLogging = loggingFlag;
    ws.lasturl = plat::Trim(StartUrlBytes());
    ws.levels = levelsSpinEdit->value();
    ws.threads = threadsSpinEdit->value();
    ws.UseAuthForm = cbAuthForm->isChecked();
    // Stored as 0 for normal, 1 for minimized and 2 for maximized. Maximized is tested first
    // because a minimized window can carry both states at once; it is then stored as 2.
    ws.xMainWS = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    QRect g = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    // normalGeometry can be invalid when the window has had no normal state yet; the current
    // rectangle then supplies the position.
    if (!g.isValid()) g = geometry();
    ws.xMainT = g.top();
    ws.xMainL = g.left();
    // The size is the window's current one, also when maximized.
    ws.xMainW = width();
    ws.xMainH = height();
    return ws;
}

void Tmain::FillStartUrls() {
    // Each item keeps the bytes it shows, which are what the window gives back.
    for (const std::string& url : LoadStartUrls(appFolder))
        cmbUrl->addItem(plat::DisplayText(url), QByteArray(url.data(), static_cast<qsizetype>(url.size())));
}

// The box shows a display form of the URL, which may differ from the stored bytes. If the text
// matches an item exactly, that item's bytes are returned, the first one's if several look alike.
// Other text is converted by plat::TextBytes, which also gets the bytes of the last URL loaded
// from the settings.
std::string Tmain::StartUrlBytes() const {
    const QString text = cmbUrl->currentText();
    const int item = cmbUrl->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        const QByteArray bytes = cmbUrl->itemData(item).toByteArray();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return plat::TextBytes(text, lastUrlBytes_);
}

void Tmain::LoadWindowSettings() {
    TWindowSettings ws = CurrentWindowSettings();
    plat::TRegistry reg;
    // The prowl:: is needed: inside the class the plain name finds this member function, which
    // takes no arguments, and the call would not compile. The other members that share a name with
    // a free function call it the same way.
    prowl::LoadWindowSettings(reg, ws, settings);
    // Values not read (a missing key, or reading that stopped early) keep the window's own.
    SaveSettingsonClose1->setChecked(ws.SaveSettingsOnClose);
    RzToolbar1->setVisible(ws.ShowToolBar);
    defaultReportNamesFlag = ws.DefaultRN;
    buildFolderTreeFlag = ws.BuildFolderTree;
    loggingFlag = ws.EnableLogging;
    Results.BuildTree->setVisible(!buildFolderTreeFlag);
    // The raw bytes are kept because the box below holds just their display form; StartUrlBytes
    // passes them on when the text matches no list item.
    lastUrlBytes_ = ws.lasturl;
    cmbUrl->setEditText(plat::DisplayText(ws.lasturl));
    levelsSpinEdit->setValue(ws.LevelsInRange());
    threadsSpinEdit->setValue(ws.ThreadsInRange());
    cbAuthForm->setChecked(ws.UseAuthForm);
    if (ws.Maximized()) {
        // The state is OR-ed in so that other state bits stay set. The stored position is not
        // applied in this case: storedBounds keeps the centred rectangle from the constructor, and
        // FormActivate leaves a maximized window alone.
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        storedBounds = BoundsOnScreen(ws.xMainL, ws.xMainT, ws.xMainW, ws.xMainH);
        setGeometry(storedBounds);
    }
    QList<int> sizes = RzSplitter1->sizes();
    if (sizes.size() == 2) {
        RzSplitter1->setSizes({sizes[0] + 1, sizes[1] - 1});
        RzSplitter1->setSizes(sizes);
    }
}

// Does nothing without a database object, so settings then keep the values they had. An empty
// projectName means that no project is open. It is called again after the Options dialog and
// before an orphan analysis, so that both work from what is stored at that moment.
void Tmain::LoadCrawlSettings() {
    if (!db) return;
    plat::TRegistry reg;
    settings.LoadCrawlSettings(reg, *db, projectName);
}

bool Tmain::SaveSettingsOnExit() {
    plat::TRegistry reg;
    return prowl::SaveSettingsOnExit(reg, CurrentWindowSettings(), projectName);
}

void Tmain::SaveSettingsNow1Click() {
    TSaveNowResult r;
    {
        // The inner block ends the registry object before the message box opens, so it does not
        // live on while the box waits for an answer.
        plat::TRegistry reg;
        r = SaveSettingsNow(reg, CurrentWindowSettings(), projectName);
    }
    options_.hooks.Show(this, r.written ? MsgKind::Information : MsgKind::Error, r.text);
}

// Takes effect once, the first time the window becomes active. A window system may place a window
// elsewhere when it first shows it, so the stored rectangle is applied again here; later
// activations must not undo a move made by the user.
void Tmain::FormActivate() {
    if (!firstActivation) return;
    firstActivation = false;
    Guarded([&] {
        if (!isMaximized() && storedBounds.isValid()) setGeometry(storedBounds);
    });
}

bool Tmain::FormCloseQuery() { return true; }

// destroyed_ makes a second call do nothing, so the settings are written once. Guarded keeps an
// error in saving from leaving the destructor, which would end the program. db is cleared only
// while it still points at this window's own object.
void Tmain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    Guarded([&] { SaveSettingsOnExit(); });
    if (db == db_.get()) db = nullptr;
}

void Tmain::closeEvent(QCloseEvent* event) {
    // The scan runs inside its command handler: closing now would free the window under it.
    // Stop the scan and close once the command has returned.
    if (scanRunning) {
        // SetScanning sees this flag when the scan ends and then asks for the close that is
        // refused here.
        closeAfterScan_ = true;
        if (stopCommand_) Guarded([&] { stopCommand_(); });
        event->ignore();
        return;
    }
    if (FormCloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void Tmain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ActivationChange arrives when the window gains activation and also when it loses it;
    // isActiveWindow picks out the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void Tmain::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

// Collects in one place what the menu rules need, so the rule functions work on plain values and
// not on widgets. hasRows and the sort direction come from the result list whichever tab is in
// front, while the selection is that of the list on the visible tab. It needs resultList_ and the
// widgets to exist.
MainWindowState Tmain::CurrentState() const {
    MainWindowState s;
    s.startEnabled = !scanRunning;
    s.stopEnabled = scanRunning;
    s.projectOpen = !projectName.empty();
    s.hasRows = resultList_->Count() > 0;
    QTableView* active = PageControl1->currentIndex() == 1 ? ResultLVFolder : ResultLV;
    s.activeListHasSelection = active->selectionModel() && active->selectionModel()->hasSelection();
    s.folderViewActive = PageControl1->currentIndex() == 1;
    s.treePaneVisible = !FolderTreeView->isHidden();
    s.toolbarVisible = !RzToolbar1->isHidden();
    s.logging = loggingFlag;
    s.buildFolderTree = buildFolderTreeFlag;
    s.defaultReportNames = defaultReportNamesFlag;
    s.sortColumn = sortColumn;
    s.listSorted = listSorted;
    s.sortDescending = resultList_->SortDescending();   // the result list's, on either page
    return s;
}

void Tmain::File1Click() {
    FileMenuState m = FileMenuRules(CurrentState());
    StartScan1->setEnabled(m.startScan);
    StopScan1->setEnabled(m.stopScan);
    SaveAsProject1->setEnabled(m.saveAsProject);
    OpenProject1->setEnabled(m.openProject);
    SaveProject1->setEnabled(m.saveProject);
    CloseProject1->setEnabled(m.closeProject);
    OrphanFileAnalysis1->setEnabled(m.orphanAnalysis);
    ApplyStatesNotBuilt();
}

void Tmain::Settings1Click() {
    SettingsMenuState m = SettingsMenuRules(CurrentState());
    EnableLogging1->setChecked(m.loggingChecked);
    BuildFolderTree1->setChecked(m.buildFolderTreeChecked);
    drn1->setChecked(m.defaultReportNamesChecked);
    // This entry sits in the Results menu but depends on a setting of this one. It is shown while
    // automatic building is off, as in LoadWindowSettings and BuildFolderTree1Click.
    Results.BuildTree->setVisible(m.resultsBuildTreeVisible);
    SaveSettingsNow1->setEnabled(m.saveSettingsNowEnabled);
    ShowToolbar1->setChecked(m.showToolbarChecked);
    ShowFolderTree1->setEnabled(m.showFolderTreeEnabled);
    ShowFolderTree1->setChecked(m.showFolderTreeChecked);
    ApplyStatesNotBuilt();
}

namespace {
// Serves the Results menu and the popup. The popup has no entries for the site map, the folder
// tree and Find Next, hence the test for null before a state is set.
void ApplyResultEntries(const Tmain::ResultEntries& e, const ResultsMenuState& m) {
    auto set = [](QAction* a, bool on) {
        if (a) a->setEnabled(on);
    };
    set(e.URLProperties, m.urlProperties);
    set(e.Save, m.save);
    set(e.Open, m.open);
    set(e.GenerateHTML, m.generateHtml);
    set(e.GenerateSiteMap, m.generateSiteMap);
    set(e.BuildTree, m.buildFolderTree);
    set(e.ExportCSV, m.exportCsv);
    set(e.ExportExcel, m.exportExcel);
    set(e.FindURL, m.findUrl);
    set(e.FindNext, m.findNext);
    set(e.Sort, m.sort);
    set(e.Clear, m.clear);
    set(e.ViewLog, m.viewLog);
}

void ApplySortMarks(QAction* const* by, QAction* asc, QAction* desc, const SortMenuState& m) {
    // A checkedColumn outside 0 to 8 matches no entry and so clears all the column marks, which
    // the optional exclusive group allows. With checkedColumn 5 just "by Size" is marked.
    for (int i = 0; i < 9; ++i) {
        by[i]->setChecked(i == m.checkedColumn);
    }
    asc->setChecked(m.ascendingChecked);
    desc->setChecked(m.descendingChecked);
}
}  // namespace

void Tmain::Results2Click() {
    ApplyResultEntries(Results, ResultsMenuRules(CurrentState()));
    ApplyStatesNotBuilt();
}

void Tmain::PopupMenu1Popup() {
    ApplyResultEntries(Popup, PopupMenuRules(CurrentState()));
    ApplyStatesNotBuilt();
}

// Works out the whole state for the sake of one flag. It has to run whenever rows arrive, the list
// is reset or a scan starts or ends, because a disabled title gives the user no opening that could
// refresh it.
void Tmain::UpdateSortMenu() {
    Results.Sort->setEnabled(ResultsMenuRules(CurrentState()).sort);
}

void Tmain::Sort1Click() {
    ApplySortMarks(SortBy, SortAscending, SortDescending, SortMenuRules(CurrentState()));
}

void Tmain::Sort2Click() {
    ApplySortMarks(PopupSortBy, PopupSortAscending, PopupSortDescending, PopupSortMenuRules(CurrentState()));
}

// ---------------------------------------------------------------- sorting, finding, properties

QTableView* Tmain::ActiveListView() const { return PageControl1->currentIndex() == 1 ? ResultLVFolder : ResultLV; }

// Pairs a view with the store behind its model. Whatever is not the folder list gets the result
// store, so a view of another kind would not be noticed here.
TResultList& Tmain::StoreOf(QTableView* list) { return list == ResultLVFolder ? *folderList_ : *resultList_; }

// Without a database object there is no parser, and a date then counts as 0.
double Tmain::ParseDate(const std::string& text) const { return db_ ? db_->ParseHttpDate(text) : 0; }

// Returns -1 when nothing is selected, which the callers test for before they use the number as an
// index. The views allow a single selected row, so the first one is the only one.
int Tmain::SelectedRow(QTableView* view) const {
    QItemSelectionModel* sel = view->selectionModel();
    if (!sel || !sel->hasSelection()) return -1;
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// A row the model does not have, such as -1 from a failed search, gives an invalid index, and the
// current selection is left as it is.
void Tmain::SelectRow(QTableView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid()) return;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

// A sort moves the rows, so the row number from before is of no use afterwards. The selected row
// is remembered by its caption and looked up again: a URL selected in row 4 that ends up in row 0
// is selected and scrolled to there. With no selection, or an empty caption, nothing is selected
// again.
void Tmain::SortKeepingSelection(QTableView* view, const std::function<void()>& sort) {
    TResultList& list = StoreOf(view);
    const int selected = SelectedRow(view);
    // An own string is made here, before the sort rearranges the store that the caption comes
    // from.
    const std::string caption(selected >= 0 ? list.Caption(selected) : std::string_view());
    sort();
    if (!caption.empty()) SelectRow(view, list.FindUrl(caption));
    // A negative sort column means that the list has not been sorted, and the header arrow is then
    // left where it is.
    if (list.SortColumn() >= 0)
        view->horizontalHeader()->setSortIndicator(list.SortColumn(),
                                                    list.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The handlers below do no more than name a column, from 0 for the URL to 8 for the last change.
// The list on the visible tab is the one sorted, whether the entry came from the menu bar or the
// popup. ParseDate is handed along so that date texts can be turned into numbers.
void Tmain::SortActiveList(int column) {
    QTableView* view = ActiveListView();
    SortKeepingSelection(view, [&] {
        SortListByColumn(StoreOf(view), sortColumn, column, [this](const std::string& t) { return ParseDate(t); });
    });
}

void Tmain::byURL1Click() { SortActiveList(0); }
void Tmain::byDescription1Click() { SortActiveList(1); }
void Tmain::byStatus1Click() { SortActiveList(2); }
void Tmain::byProtocol1Click() { SortActiveList(3); }
void Tmain::byContentType1Click() { SortActiveList(4); }
void Tmain::bySize1Click() { SortActiveList(5); }
void Tmain::byLinksIn1Click() { SortActiveList(6); }
void Tmain::byLinksOut1Click() { SortActiveList(7); }
void Tmain::byLastModified1Click() { SortActiveList(8); }

void Tmain::Ascending1Click() {
    QTableView* view = ActiveListView();
    SortKeepingSelection(view, [&] {
        SetListDirection(StoreOf(view), false, [this](const std::string& t) { return ParseDate(t); });
    });
}

void Tmain::Descending1Click() {
    QTableView* view = ActiveListView();
    SortKeepingSelection(view, [&] {
        SetListDirection(StoreOf(view), true, [this](const std::string& t) { return ParseDate(t); });
    });
}

// Works on the list whose header was clicked. If the click sorts nothing, sorted stays false and
// sortColumn keeps naming the column of the last sort.
void Tmain::ResultLVColumnClick(QTableView* list, int column) {
    TResultList& store = StoreOf(list);
    bool sorted = false;
    int clicked = sortColumn;   // sortColumn itself follows in ResultLVSortDone
    SortKeepingSelection(list, [&] {
        sorted = SortByHeaderClick(store, clicked, column, [this](const std::string& t) { return ParseDate(t); });
    });
    if (sorted) ResultLVSortDone(list, column);
}

void Tmain::ResultLVSortDone(QTableView* /*list*/, int column) { sortColumn = column; }

// Runs Find URL or Find Next on the active list: the row found is selected, focused and shown,
// or the error box tells why there is none.
void Tmain::RunFind(bool next) {
    if (PageControl1->currentIndex() != 0 && PageControl1->currentIndex() != 1) return;
    QTableView* view = ActiveListView();
    const AskText ask = [this](const std::string& c, const std::string& p, std::string& v) {
        return options_.hooks.Ask(this, c, p, v);
    };
    // Both commands start from the selected row, or from -1 when there is none, and share
    // lastFindText, so Find Next can go on with the text of the last Find URL. A row and an error
    // are handled separately below.
    const TFindOutcome got = next ? FindNext(StoreOf(view), SelectedRow(view), lastFindText, ask)
                                  : FindURL(StoreOf(view), SelectedRow(view), lastFindText, ask);
    if (!got.error.empty()) options_.hooks.Show(this, MsgKind::Error, got.error);
    if (got.row >= 0) {
        SelectRow(view, got.row);
        view->setFocus();
    }
}

void Tmain::FindURL1Click() { RunFind(false); }
void Tmain::FindNext1Click() { RunFind(true); }

// Reached from two menus, the toolbar, a double click and Enter, of which the last two have no
// entry that could be disabled. That is why the running scan, the tab and the selection are all
// checked here.
void Tmain::URLProperties1Click() {
    if (scanRunning) return;
    if (PageControl1->currentIndex() != 0 && PageControl1->currentIndex() != 1) return;
    QTableView* view = ActiveListView();
    const int row = SelectedRow(view);
    if (row < 0) return;
    // The row is copied: the dialog runs its own event loop while the store may change.
    const TUrlPropsData data = GatherUrlProps(StoreOf(view).Items(row), *resultList_, db_.get());
    Turlprops dlg(options_.hooks, helpFile, this);
    dlg.Fill(data);
    dlg.exec();
}

void Tmain::ResultLVKeyPress(QTableView* list) {
    if (SelectedRow(list) >= 0) URLProperties1Click();
}

bool Tmain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == cmbUrl->lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The handler can set ch to 0 to say that it has used the key; the filter then returns
            // true and the edit box does not see Enter. If ch keeps its 13, also because the
            // handler threw early, the key goes on to the box.
            int ch = 13;
            Guarded([&] { cmbUrlKeyPress(ch); });
            return ch == 0;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == ResultLV || watched == ResultLVFolder)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* list = static_cast<QTableView*>(watched);
            Guarded([&] { ResultLVKeyPress(list); });
            // The key counts as used even when no row is selected, so the view does not act on
            // Enter itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the link report

void Tmain::WriteLinkReport(const std::string& fileName) {
    ResultLV->clearSelection();
    // The start URL and the time are taken once, before any window events can run, so an edit of
    // the URL box during the report does not change what it says.
    TLinkReportContext ctx{*resultList_, sortColumn, settings,
                           StartUrlBytes(),
                           [this](const std::string& t) { return ParseDate(t); }, plat::Now()};
    // Window events run while the report is written, so commands may run: one report at a time.
    reportRunning_ = true;
    // The flag has to be reset before the error is passed on. Left at true, it would make
    // GenerateHTML1Click and OrphanFileAnalysis1Click refuse to run for the rest of the session.
    try {
        prowl::WriteLinkReport(fileName, ctx);
    } catch (...) {
        reportRunning_ = false;
        throw;
    }
    reportRunning_ = false;
    // The arrow is set again from the store, so that it matches the rows if writing the report has
    // changed their order.
    if (resultList_->SortColumn() >= 0)
        ResultLV->horizontalHeader()->setSortIndicator(
            resultList_->SortColumn(), resultList_->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The save dialog, boxes, opening and cursor of the report commands.
TReportCommandHooks Tmain::ReportHooks() {
    // The hooks keep a pointer to this window, so they must not outlive it. The link report and
    // the orphan report both use them, which gives the two the same dialogs, error box and cursor.
    TReportCommandHooks hooks;
    hooks.saveDialog = [this](plat::TFileDialog& d) { return options_.hooks.SaveFile(this, d); };
    hooks.error = [this](const std::string& text) { options_.hooks.Show(this, MsgKind::Error, text); };
    hooks.open = [this](const std::string& path) {
        openurl->setText(plat::DisplayText(FileUrl(path)));
        return options_.hooks.Open(FileUrl(path));
    };
    hooks.busyCursor = [](bool busy) {
        if (busy) {
            // Override cursors form a stack in Qt. Each call with true needs one with false after
            // it, or the wait cursor stays on for the whole program.
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    };
    return hooks;
}

void Tmain::GenerateHTML1Click() {
    if (reportRunning_) return;
    GenerateHTML(resultList_->Count() > 0, defaultReportNamesFlag, appFolder, SaveDialog2, ReportHooks(),
                 [this](const std::string& file) { WriteLinkReport(file); });
}

// ---------------------------------------------------------------- the orphan file analysis

std::function<bool(std::string&)> Tmain::OFAProjectPicker() {
    // The returned function is run later, from within the wizard dialog. It returns false when the
    // dialog is cancelled or the chosen name is empty; name is not written on a cancel.
    return [this](std::string& name) {
        Tselprojects selprojects(appFolder, DialogPrompts(), this);
        selprojects.OnHelp = [this](int context) { OpenHelp(context); };
        selprojects.SetProjectKind(1);
        if (selprojects.exec() != QDialog::Accepted) return false;
        selprojects.GetSelectedProject(name);
        return !name.empty();
    };
}

void Tmain::WriteOrphanReport(const std::string& fileName, const std::string& startLocation,
                              const std::string& baseUrl, const plat::TStringList& entries) {
    TOrphanReportContext ctx{settings, fileTypes_, plat::Now()};
    prowl::WriteOrphanReport(fileName, startLocation, baseUrl, entries, ctx);
}

// Goes from the wizard to the analysis to the offer of a report. It refuses to start during a
// scan, a report, a tree build or another analysis, since it clears the result list that these
// work with.
void Tmain::OrphanFileAnalysis1Click() {
    if (scanRunning || reportRunning_ || treeRunning_ || orphanRunning_) return;
    if (!db_) db_ = std::make_unique<Tdb>(appFolder);
    orphanRunning_ = true;
    // The destructor resets the flag on each way out of the function: a cancelled wizard, a failed
    // analysis, the normal end or an exception. Resetting it by hand at one return and not another
    // would block the command from then on.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{orphanRunning_};
    // 1, 2
    TOrphanWizardValues values;
    {
        // The dialog lives in a block of its own; its values are taken out before it is destroyed,
        // so it is gone by the time the analysis window opens.
        auto orphRpt = std::make_unique<TorphRptDlg>(appFolder, *db_, DialogPrompts(), this);
        orphRpt->wizard.PickProject = OFAProjectPicker();
        orphRpt->OnHelp = [this](int context) { OpenHelp(context); };
        orphRpt->FromModel();
        if (orphRpt->exec() != QDialog::Accepted) return;
        values = TakeWizardValues(orphRpt->wizard);
    }
    // 3, 4
    const std::string start = OrphanReportStart(values);
    const std::string base = OrphanReportBaseUrl(values);
    // The analysis below and the report both get settings, so the stored values are read again
    // first.
    LoadCrawlSettings();
    plat::TStringList entries;
    bool succeeded = false;
    try {
        // 5
        std::vector<std::string> args;
        const QStringList all = QCoreApplication::arguments();
        // Argument 0 is the program itself, so the copy starts at 1. With "prog a b" args becomes
        // "a", "b".
        for (qsizetype i = 1; i < all.size(); ++i) args.push_back(plat::TextBytes(all[i]));
        auto OFAMain = std::make_unique<TOFAMainDlg>(appFolder, args, this);
        SetAnalysisRunValues(OFAMain->ofa, values, settings, loggingFlag);
        // 6: the link scan's results are gone from here on.
        Memo1->clear();
        // Painting is held off while the store is emptied and switched on again right after, so
        // the list is not drawn halfway through.
        ResultLV->setUpdatesEnabled(false);
        resultList_->Clear();
        ResultLV->setUpdatesEnabled(true);
        currentResultsFile.clear();
        currentLogFile.clear();
        // 7
        OFAMain->exec();
        succeeded = OFAMain->ofa.AnalysisSucceeded;
        // Copied out here because OFAMain is destroyed at the end of the try block, while the
        // report is written after it.
        if (succeeded) entries = OFAMain->ofa.CandidateFiles;
    } catch (const std::exception& e) {
        // 8
        options_.hooks.Show(this, MsgKind::Error, e.what());
        return;
    }
    // 9
    if (!succeeded) return;
    // 10 to 13
    TOrphanReportHooks hooks;
    hooks.information = [this](const std::string& text) { DialogPrompts().Information(text); };
    hooks.confirm = [this](const std::string& text) {
        return DialogPrompts().Confirm(text, plat::TMsgDlgButtons::mbOKCancel) == plat::TModalResult::mrOk;
    };
    hooks.processMessages = [] { plat::Application::ProcessMessages(); };
    hooks.report = ReportHooks();
    OfferOrphanReport(entries, appFolder, SaveDialog2, hooks,
                      [&](const std::string& file) { WriteOrphanReport(file, start, base, entries); });
}

// close() goes through closeEvent, so Exit during a scan first stops the scan, just as closing the
// window does.
void Tmain::Exit1Click() { close(); }

// click() does nothing on a disabled button, so the menu entry obeys the button's state even if
// its own is out of date.
void Tmain::StartScan1Click() { StartButton->click(); }
void Tmain::StopScan1Click() { Button2->click(); }

void Tmain::SaveSettingsonClose1Click() {
    // The action has already flipped its own check mark.
}

void Tmain::EnableLogging1Click() {
    loggingFlag = !loggingFlag;
    EnableLogging1->setChecked(loggingFlag);
}

void Tmain::ShowToolbar1Click() {
    // isHidden gives the state wanted next: a hidden toolbar yields true and is shown, a shown one
    // yields false and is hidden.
    RzToolbar1->setVisible(RzToolbar1->isHidden());
    ShowToolbar1->setChecked(!RzToolbar1->isHidden());
}

void Tmain::ShowFolderTree1Click() {
    FolderTreeView->setVisible(FolderTreeView->isHidden());
    UpdateTreeButton();
}

// The button, its hint and the menu entry all take their state from the tree pane, so they agree
// however it was changed. Code that shows or hides the pane has to call this afterwards.
void Tmain::UpdateTreeButton() {
    bool shown = !FolderTreeView->isHidden();
    BtnShowTree->setChecked(shown);
    BtnShowTree->setToolTip(shown ? "Hide Folder Tree" : "Show Folder Tree");
    ShowFolderTree1->setChecked(shown);
}

void Tmain::BuildFolderTree1Click() {
    buildFolderTreeFlag = !buildFolderTreeFlag;
    BuildFolderTree1->setChecked(buildFolderTreeFlag);
    Results.BuildTree->setVisible(!buildFolderTreeFlag);
}

void Tmain::drn1Click() {
    defaultReportNamesFlag = !defaultReportNamesFlag;
    drn1->setChecked(defaultReportNamesFlag);
}

void Tmain::ShowHideLog1Click() {
    LogViewResult r = ShowHideLog(currentLogFile, appFolder, [this](const std::string& path) {
        return options_.hooks.Open(FileUrl(path));
    });
    // A log that does not exist is reported as information, one that cannot be opened as an error.
    // For other results no box appears.
    if (r.kind == LogViewResult::Missing) options_.hooks.Show(this, MsgKind::Information, r.message);
    if (r.kind == LogViewResult::OpenFailed) options_.hooks.Show(this, MsgKind::Error, r.message);
}

void Tmain::OpenHelp(int context) {
    // The test for the file comes first, so the opener is not called for a help file that is
    // missing. Both failures lead to the same message.
    if (!plat::FileExists(helpFile) || !options_.hooks.Open(HelpUrl(helpFile, context)))
        options_.hooks.Show(this, MsgKind::Error, "Unable to open " + helpFile);
}

void Tmain::Contents1Click() { OpenHelp(hcContents); }
void Tmain::LinkScanInformation1Click() { OpenHelp(hcLinkScanInformation); }
void Tmain::LinkScanResults1Click() { OpenHelp(hcLinkScanResults); }

void Tmain::OtherQuenbrookSolutions1Click() {
    openurl->setText(QString::fromLatin1(kProductsPageUrl));
    options_.hooks.Open(kProductsPageUrl);
}

void Tmain::About1Click() {
    // Made at the first use and then reused. The window is its parent and deletes it.
    if (!AboutBox) AboutBox = new TAboutBox(options_.hooks, this);
    AboutBox->exec();
    AboutBox->hide();
}

// Prompts given in the options take precedence and are used through a plain pointer, without being
// freed here. Otherwise one set of message boxes is made at the first call and kept for the
// window's lifetime.
plat::Prompts& Tmain::DialogPrompts() {
    if (options_.prompts) return *options_.prompts;
    if (!boxPrompts_) boxPrompts_ = std::make_unique<TBoxPrompts>(this);
    return *boxPrompts_;
}

void Tmain::Options1Click() {
    if (!db_) db_ = std::make_unique<Tdb>(appFolder);
    {
        // The block destroys the dialog before the settings are read again, so whatever it has
        // stored up to then is picked up.
        TProjOptionsf ProjOptionsf(appFolder, *db_, DialogPrompts(), this);
        ProjOptionsf.OnHelp = [this](int context) { OpenHelp(context); };
        ProjOptionsf.SetProject(plat::Trim(projectName));
        ProjOptionsf.exec();
    }
    // Whatever the outcome: the next scan uses what is stored now.
    LoadCrawlSettings();
}

void Tmain::ListEditor1Click() {
    // Clearing the combo box also clears its edit text, and refilling it selects the first item.
    // The text typed by the user is therefore saved here and put back after the refill. If the
    // list file does not exist, the items stay as they are.
    const QString kept = cmbUrl->currentText();
    {
        TListEditFrm editor(appFolder, DialogPrompts(), this);
        editor.OnHelp = [this](int context) { OpenHelp(context); };
        editor.exec();
    }
    if (plat::FileExists(plat::AppPath(appFolder, "Lists\\starturls.txt"))) {
        cmbUrl->clear();
        FillStartUrls();
    }
    cmbUrl->setEditText(kept);
    // Edited file-type lists take effect for the rows added from now on.
    fileTypes_.LoadFileTypes(appFolder);
}

void Tmain::AddFoundLink(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                         const std::string& referrer, const std::string& host, const std::string& extension,
                         const std::string& fileName) {
    // The store lets pending window events run (by time, through the installed pump); the
    // views learn of new and changed rows once per run of those events.
    resultModel_->DeferUpdates();
    resultList_->AddFoundLink(controller, url, linkKind, referrer, host, extension, fileName);
}

bool Tmain::AddFoundReferrer(const std::string& url, const std::string& referrer) {
    // As in AddFoundLink, the deferral has to be in force before the store changes: the store may
    // let window events run during the call, and the views would otherwise be told of changes one
    // by one. The other methods here that change rows keep the same order.
    resultModel_->DeferUpdates();
    return resultList_->AddFoundReferrer(url, referrer);
}

TRowHandle Tmain::FoundReferrerRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                   TRowHandle refRow) {
    resultModel_->DeferUpdates();
    return resultList_->FoundReferrerRow(row, url, referrer, refRow);
}

TRowHandle Tmain::FoundLinkRow(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                               const std::string& referrer, TRowHandle refRow, const std::string& host,
                               const std::string& extension, const std::string& fileName) {
    resultModel_->DeferUpdates();
    return resultList_->FoundLinkRow(controller, url, linkKind, referrer, refRow, host, extension, fileName);
}

TRowHandle Tmain::UpdateLinkResultRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                      TRowHandle refRow, const std::string& description, const std::string& status,
                                      const std::string& contentType, const std::string& size,
                                      const std::string& lastModified, bool onlyReferrer,
                                      const std::string& anchors) {
    resultModel_->DeferUpdates();
    return resultList_->UpdateLinkResultRow(row, url, referrer, refRow, description, status, contentType, size,
                                            lastModified, onlyReferrer, anchors);
}

void Tmain::BeginScanRows() { resultList_->BeginScanRows(); }

void Tmain::PrefetchRow(TRowHandle row, int step) const { resultList_->PrefetchRow(row, step); }

bool Tmain::PageHasBookmarkRow(TRowHandle row, const std::string& pageUrl, const std::string& anchorName) {
    return resultList_->PageHasBookmarkRow(row, pageUrl, anchorName);
}

void Tmain::UpdateLinkResult(const std::string& url, const std::string& referrer, const std::string& description,
                             const std::string& status, const std::string& contentType, const std::string& size,
                             const std::string& lastModified, bool onlyReferrer, const std::string& anchors) {
    resultModel_->DeferUpdates();
    resultList_->UpdateLinkResult(url, referrer, description, status, contentType, size, lastModified,
                                  onlyReferrer, anchors);
}

bool Tmain::PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) {
    return resultList_->PageHasBookmark(pageUrl, anchorName);
}

// Hands the code to the store and touches no label. The labels follow through the StatusChanged
// callback, StatusTextsChanged and the timer.
void Tmain::ShowScanStatus(int code, int number) { resultList_->ShowScanStatus(code, number); }

void Tmain::StatusTextsChanged() {
    // A scan changes the counters on every call: the texts are shown at most once per screen
    // refresh, among the window's events, with what they hold by then.
    if (statusTextsQueued_) return;
    // Further calls return early until ShowStatusTexts clears the flag. If the counters change 500
    // times within one interval, the timer is started once and the texts are shown once, with the
    // latest values.
    statusTextsQueued_ = true;
    statusTimer_->start();
}

void Tmain::ShowStatusTexts(bool paintNow) {
    // Clearing the flag and stopping the timer first means that a direct call also settles a
    // waiting one; the timer does not fire for the same texts again, and the next change can start
    // it anew.
    statusTextsQueued_ = false;
    statusTimer_->stop();
    ++statusTextsShown_;
    const TScanStatusTexts& st = resultList_->Status();
    DoneStaticText->setText(plat::DisplayText(st.DoneStaticText));
    ErrorsStaticText->setText(plat::DisplayText(st.ErrorsStaticText));
    RetryStaticText->setText(plat::DisplayText(st.RetryStaticText));
    for (int i = 0; i < 4; ++i) StatusBar1Panels[i]->setText(plat::DisplayText(st.StatusBar1[i]));
    // Painted now, not at the next paint cycle, when called outside the window's events.
    if (!paintNow) return;
    for (QWidget* w : {static_cast<QWidget*>(DoneStaticText), static_cast<QWidget*>(ErrorsStaticText),
                       static_cast<QWidget*>(RetryStaticText), static_cast<QWidget*>(statusBar())})
        if (w->isVisible()) w->repaint();
}

void Tmain::SetScanning(bool running) {
    // Set before UpdateSortMenu, which reads it through CurrentState. The buttons also depend on
    // their commands: without a start command the Start button stays disabled even when no scan
    // runs.
    scanRunning = running;
    UpdateSortMenu();
    StartButton->setEnabled(!running && startCommand_);
    Button2->setEnabled(running && stopCommand_);
    if (!running && closeAfterScan_) {
        closeAfterScan_ = false;
        // The close is queued, not called directly, so that the code which reports the end of the
        // scan can return first. The flag is cleared before that, so one refused close leads to
        // one later close.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void Tmain::BindCommand(QAction* entry, std::function<void()> command) {
    if (!entry || !command) return;
    // Without this the next opening of the menu would disable the entry again. The connection is
    // added to those already there, so an entry that has a handler would run both. A null entry or
    // an empty command is ignored.
    std::erase(notBuilt_, entry);
    connect(entry, &QAction::triggered, this, [this, command = std::move(command)] { Guarded([&] { command(); }); });
    entry->setEnabled(true);
}

void Tmain::BindScanCommands(std::function<void()> start, std::function<void()> stop) {
    startCommand_ = std::move(start);
    stopCommand_ = std::move(stop);
    // Called with the present state to work the buttons out again for the new commands: if stop is
    // empty, the Stop button stays disabled even while a scan runs.
    SetScanning(scanRunning);
}

}  // namespace prowl
