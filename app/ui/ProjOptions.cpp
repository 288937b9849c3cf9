/*
 * Builds the tabbed options dialog in code and moves values between its widgets and
 * options.values, while the options object does the loading, checking and saving. ShowValues fills
 * the widgets and TakeValues reads them back. The two have to cover the same fields, or an edit is
 * lost when Ok is pressed. shown_ holds the values last put on screen and goes into the conversion
 * of edited text back to bytes. Radio buttons, combo entries and check box arrays are tied to
 * their values by position alone.
 */
#include "app/ui/ProjOptions.h"

#include "platform/ui/displaytext.h"
#include "app/ui/plaintext.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace prowl {

namespace {


// Buttons get the ids 0, 1, 2 and so on in the order of items, and ItemIndex returns that id.
// Reordering the captions therefore changes what an existing value means. The box owns its buttons
// and their group through Qt's parent rule.
TProjOptionsf::TRadioGroup MakeRadioGroup(QWidget* parent, const char* name, const char* caption,
                                          std::initializer_list<const char*> items, int columns = 1) {
    TProjOptionsf::TRadioGroup g;
    g.Box = new QGroupBox(QString::fromLatin1(caption), parent);
    g.Box->setObjectName(name);
    g.Buttons = new QButtonGroup(g.Box);
    auto* grid = new QGridLayout(g.Box);
    // Rounds up, so a last, partly filled column still fits: 6 items in 2 columns give 3 rows, 5
    // items also 3.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    int i = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(QString::fromLatin1(item), g.Box);
        g.Buttons->addButton(b, i);
        // Fills column by column: with 3 rows, item 4 lands in row 1 of column 1.
        grid->addWidget(b, i % rows, i / rows);
        ++i;
    }
    return g;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, TSpinRange range, int initial) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range has to be set before the value. A new QSpinBox allows 0 to 99 and would cut a
    // larger initial value down.
    s->setRange(range.Min, range.Max);
    s->setSingleStep(1);
    s->setValue(initial);
    return s;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(name);
    return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, bool password = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Only the display is masked; text() still returns the plain password for TakeValues.
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

// Gives -1 while no button is checked.
int TProjOptionsf::TRadioGroup::ItemIndex() const { return Buttons->checkedId(); }

void TProjOptionsf::TRadioGroup::SetItemIndex(int index) {
    // An index without a button, such as -1, leaves the current choice as it is.
    if (QAbstractButton* b = Buttons->button(index)) b->setChecked(true);
}

// The order of the steps matters: the widgets must exist before anything is shown, and FormCreate
// must have filled options before the agent list and the values are copied from it. The prompts
// and the database are handed on to options.
TProjOptionsf::TProjOptionsf(std::string appFolder, Tdb& db, plat::Prompts& prompts, QWidget* parent)
    : QDialog(parent), options(std::move(appFolder), db, prompts) {
    setObjectName("ProjOptionsf");
    setWindowTitle("Options");
    // A dialog border: no resizing, no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CreatePages();
    // FormCreate: the "Crawler" page, the lists and the global key's values.
    PagCtrlOptions->setCurrentIndex(0);
    options.FormCreate();
    UserAgent->clear();
    // The entries keep the order of UserAgentItems, because the selection is passed on as a
    // position. They have to be in place before ShowValues selects one.
    for (const std::string& item : options.UserAgentItems) UserAgent->addItem(plat::DisplayText(item));
    ShowValues();
    // Ties the dialog to the size its contents ask for, so the user cannot resize it. layout() is
    // the one CreatePages installed, hence the call comes after it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Creates the widgets and connects their signals, and must run once, before any other method
// touches a widget. The pages are added in the order in which btnHelpClick looks up their help, so
// a new or moved tab needs the same change in kOptionsPageHelp.
void TProjOptionsf::CreatePages() {
    auto* outer = new QVBoxLayout(this);
    PagCtrlOptions = new QTabWidget(this);
    PagCtrlOptions->setObjectName("PagCtrlOptions");
    outer->addWidget(PagCtrlOptions);

    // Crawler
    auto* crawler = new QWidget(PagCtrlOptions);
    auto* cg = new QGridLayout(crawler);
    // The captions stand in the order of the scope codes: 0 all links, 1 host only, 2 URL path
    // only. An ampersand marks the shortcut letter.
    RadioGroup1 = MakeRadioGroup(crawler, "RadioGroup1", " Cra&wler Scope ", {"All Links", "Host Only", "URL Path Only"});
    RadioGroup3 = MakeRadioGroup(crawler, "RadioGroup3", " &Returned URL Scope ",
                                 {"All Links", "Host Only", "URL Path Only"});
    cg->addWidget(RadioGroup1.Box, 0, 0);
    cg->addWidget(RadioGroup3.Box, 0, 1);
    auto* agentBox = new QGroupBox(" User Agent ", crawler);
    auto* ag = new QVBoxLayout(agentBox);
    ag->addWidget(new QLabel("Select User Agent String", agentBox));
    UserAgent = new QComboBox(agentBox);
    UserAgent->setObjectName("UserAgent");
    UserAgent->setEditable(false);
    ag->addWidget(UserAgent);
    auto* note = new QLabel("Select Default if you do not wish to emulate any specific web browser.", agentBox);
    note->setWordWrap(true);
    ag->addWidget(note);
    cg->addWidget(agentBox, 1, 0, 1, 2);
    auto* numbers = new QGridLayout;
    // The initial numbers last only until the constructor calls ShowValues.
    timeoutSpinEdit = MakeSpin(crawler, "timeoutSpinEdit", kTimeoutRange, 60);
    RzSpinEdit1 = MakeSpin(crawler, "RzSpinEdit1", kPerformanceRange, 10);
    retrySpinEdit = MakeSpin(crawler, "retrySpinEdit", kRetriesRange, 3);
    numbers->addWidget(new QLabel("Timeout", crawler), 0, 0);
    numbers->addWidget(timeoutSpinEdit, 0, 1);
    numbers->addWidget(new QLabel("seconds", crawler), 0, 2);
    numbers->addWidget(new QLabel("Performance Level", crawler), 1, 0);
    numbers->addWidget(RzSpinEdit1, 1, 1);
    auto* retriesLabel = new QLabel("Retries", crawler);
    numbers->addWidget(retriesLabel, 2, 0);
    numbers->addWidget(retrySpinEdit, 2, 1);
    // The retries field is hidden but still filled and read back, so the value passes through an
    // Ok, limited to the range of the spin box.
    retriesLabel->setVisible(false);
    retrySpinEdit->setVisible(false);
    numbers->setColumnStretch(3, 1);
    cg->addLayout(numbers, 2, 0, 1, 2);
    cbtreatasdir = MakeCheck(crawler, "cbtreatasdir", "Treat links without extensions as directories");
    cbCrawlExcDyn = MakeCheck(crawler, "cbCrawlExcDyn", "Crawl links with excluded file extensions when link is dynamic");
    cbValBookmarks = MakeCheck(crawler, "cbValBookmarks", "Validate bookmark links");
    cg->addWidget(cbtreatasdir, 3, 0, 1, 2);
    cg->addWidget(cbCrawlExcDyn, 4, 0, 1, 2);
    cg->addWidget(cbValBookmarks, 5, 0, 1, 2);
    cg->setRowStretch(6, 1);
    PagCtrlOptions->addTab(crawler, "Crawler");

    // Exclusions
    auto* excl = new QWidget(PagCtrlOptions);
    auto* eg = new QVBoxLayout(excl);
    // The third choice has id 2, the one UpdateExclusionControls tests for.
    RadioGroup2 = MakeRadioGroup(excl, "RadioGroup2", " &Exclusion Option ",
                                 {"Do not use Directory Exclusions", "Use Robot.txt retrieved from host on run",
                                  "Use List of Exclusions below"});
    eg->addWidget(RadioGroup2.Box);
    GroupExclusions = new QGroupBox(" List of Exclusions ", excl);
    GroupExclusions->setObjectName("GroupExclusions");
    auto* lg = new QVBoxLayout(GroupExclusions);
    MemoExclusions = new QPlainTextEdit(GroupExclusions);
    MemoExclusions->setObjectName("MemoExclusions");
    // Without wrapping, each line of the list stays one line on screen.
    MemoExclusions->setLineWrapMode(QPlainTextEdit::NoWrap);
    lg->addWidget(MemoExclusions);
    btnSDefaults = new QPushButton("&Save", GroupExclusions);
    btnSDefaults->setObjectName("btnSDefaults");
    btnSDefaults->setToolTip("Save the exclusion list");
    lg->addWidget(btnSDefaults, 0, Qt::AlignRight);
    eg->addWidget(GroupExclusions, 1);
    PagCtrlOptions->addTab(excl, "Exclusions");

    // Connection
    auto* conn = new QWidget(PagCtrlOptions);
    auto* ng = new QVBoxLayout(conn);
    auto* proxy = new QGroupBox(" Proxy Authentication ", conn);
    auto* pg = new QGridLayout(proxy);
    EditAddress = MakeEdit(proxy, "EditAddress");
    ProxyPortSpinEdit = MakeSpin(proxy, "ProxyPortSpinEdit", kProxyPortRange, 80);
    EditUser = MakeEdit(proxy, "EditUser");
    EditPass = MakeEdit(proxy, "EditPass", true);
    pg->addWidget(new QLabel("Proxy Address", proxy), 0, 0);
    pg->addWidget(EditAddress, 0, 1);
    pg->addWidget(new QLabel("Proxy Port", proxy), 1, 0);
    pg->addWidget(ProxyPortSpinEdit, 1, 1, Qt::AlignLeft);
    pg->addWidget(new QLabel("Proxy User Name", proxy), 2, 0);
    pg->addWidget(EditUser, 2, 1);
    pg->addWidget(new QLabel("Proxy Password", proxy), 3, 0);
    pg->addWidget(EditPass, 3, 1);
    ng->addWidget(proxy);
    auto* http = new QGroupBox(" HTTP Authentication ", conn);
    auto* hg = new QGridLayout(http);
    UserWeb = MakeEdit(http, "UserWeb");
    PasswordWeb = MakeEdit(http, "PasswordWeb", true);
    hg->addWidget(new QLabel("User Name", http), 0, 0);
    hg->addWidget(UserWeb, 0, 1);
    hg->addWidget(new QLabel("Password", http), 1, 0);
    hg->addWidget(PasswordWeb, 1, 1);
    ng->addWidget(http);
    ng->addStretch(1);
    PagCtrlOptions->addTab(conn, "Connection");

    // Security
    auto* sec = new QWidget(PagCtrlOptions);
    auto* sg = new QVBoxLayout(sec);
    // Entry i of the names and captions belongs to cbSecFlag[i] in the values. The three arrays
    // have to be changed together.
    const char* secNames[6] = {"cbSec1Flag", "cbSec2Flag", "cbSec4Flag", "cbSec8Flag", "cbSec16Flag", "cbSec32Flag"};
    const char* secCaptions[6] = {"Disable checking of SSL/PCT-based certificates against host name.",
                                  "Disable checking of SSL/PCT-based certificates for valid dates.",
                                  "Allow redirecting from a secure HTTPS to an HTTP connection",
                                  "Allow redirecting to an HTTPS from an HTTP connection",
                                  "Ignore the error when the certification authority is unknown",
                                  "Ignore the errors related to certificate revocation"};
    for (int i = 0; i < 6; ++i) {
        cbSecFlag[i] = MakeCheck(sec, secNames[i], secCaptions[i]);
        sg->addWidget(cbSecFlag[i]);
    }
    sg->addStretch(1);
    PagCtrlOptions->addTab(sec, "Security");

    // Output
    auto* out = new QWidget(PagCtrlOptions);
    auto* og = new QVBoxLayout(out);
    // Six choices in two columns: ids 0 to 2 on the left, 3 to 5 on the right.
    rgGroupResultsOpt = MakeRadioGroup(out, "rgGroupResultsOpt", " HTML Report Output Grouping ",
                                       {"Do Not Group Results", "Group by File Type", "Group by Status",
                                        "Group by Protocol", "Group by Content-Type", "Group by Last Modified"},
                                       2);
    og->addWidget(rgGroupResultsOpt.Box);
    auto* tpl = new QGroupBox(" Define the HTML Templates Files to use for the Reports ", out);
    auto* tg = new QVBoxLayout(tpl);
    cbUseTemplates = MakeCheck(tpl, "cbUseTemplates", "Use HTML template when building reports.");
    tg->addWidget(cbUseTemplates);
    tg->addWidget(new QLabel("Report HTML Template File", tpl));
    detedit = MakeEdit(tpl, "detedit");
    QAction* pick = detedit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    pick->setObjectName("deteditButton");
    pick->setToolTip("Select Template File");
    detedit->setToolTip("Select Template File");
    connect(pick, &QAction::triggered, this, [this] { deteditButtonClick(); });
    // The shortcut works only while the template field has the focus, so F4 does nothing special
    // elsewhere in the dialog. It leads to the same handler as the icon in the field.
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), detedit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f4, &QShortcut::activated, this, [this] { deteditButtonClick(); });
    tg->addWidget(detedit);
    tg->addWidget(new QLabel("Press F4 to select a template file", tpl));
    og->addWidget(tpl);
    og->addStretch(1);
    PagCtrlOptions->addTab(out, "Output");

    // Filter
    auto* filt = new QWidget(PagCtrlOptions);
    auto* fg = new QGridLayout(filt);
    auto* filterLabel = new QLabel("&Result Status Filter", filt);
    fg->addWidget(filterLabel, 0, 0);
    cmbStatusFilter = new QComboBox(filt);
    filterLabel->setBuddy(cmbStatusFilter);
    cmbStatusFilter->setObjectName("cmbStatusFilter");
    // The position of an entry is the value of the filter: 0 all links, 1 failed links, 2 good
    // links.
    cmbStatusFilter->addItems({"Show All Links in the Report", "Only Show Failed Links in the Report",
                               "Only Show Good Links in the Report"});
    fg->addWidget(cmbStatusFilter, 0, 1);
    // The names follow the order of the show flags in ScanSettings. Position i is the only link
    // between a box and cbShow[i] of the values, so names and captions must keep the same order.
    const char* showNames[15] = {"cbShowWebFiles",        "cbShowBookmarks",        "cbShowZIPFiles",
                                 "cbShowPDFFiles",        "cbShowImageFiles",       "cbShowMultiMediaFiles",
                                 "cbShowSoundFiles",      "cbShowASPFiles",         "cbShowWordDocuments",
                                 "cbShowPowerPointFiles", "cbShowExcelFiles",       "cbShowTextFiles",
                                 "cbShowExecutableFiles", "cbShowDynamicLinkLibraryFiles", "cbShowOtherFiles"};
    const char* showCaptions[15] = {"Show Web File Types in the Report", "Show Bookmarks in the Report",
                                    "Show ZIP File Types in the Report", "Show PDF File Types in the Report",
                                    "Show Image File Types in the Report", "Show Multi Media File Types in the Report",
                                    "Show Sound File Types in the Report", "Show ASP File Types in the Report",
                                    "Show Word Document File Types in the Report",
                                    "Show PowerPoint File Types in the Report", "Show Excel File Types in the Report",
                                    "Show Text File Types in the Report", "Show Executable File Types in the Report",
                                    "Show Dynamic Link Library File Types in the Report",
                                    "Show Other File Types in the Report"};
    for (int i = 0; i < 15; ++i) {
        cbShow[i] = MakeCheck(filt, showNames[i], showCaptions[i]);
        // Eight boxes fill a column below the filter in row 0: box 7 goes to row 8 of column 0,
        // box 8 to row 1 of column 1 and box 14 to row 7. Row 9 stays free to take up spare
        // height.
        fg->addWidget(cbShow[i], 1 + i % 8, i / 8);
    }
    fg->setRowStretch(9, 1);
    PagCtrlOptions->addTab(filt, "Filter");

    // Bottom panel
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton("&Help", this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setToolTip("Help with Options");
    btnOK = new QPushButton("&Ok", this);
    btnOK->setObjectName("btnOK");
    btnOK->setToolTip("Save changes and close options");
    // Makes Enter in a single-line field act as Ok.
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setToolTip("Close without saving changes.");
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnSDefaults, &QPushButton::clicked, this, [this] { btnSDefaultsClick(); });
    // idClicked comes only from the user's clicks, not from setChecked, which is why ShowValues
    // calls UpdateExclusionControls itself.
    connect(RadioGroup2.Buttons, &QButtonGroup::idClicked, this, [this](int) { UpdateExclusionControls(); });
}

// Overwrites every widget, so edits not yet taken over are lost. Spin boxes pull a number outside
// their range to the nearest limit, and the next TakeValues then returns that limit.
void TProjOptionsf::ShowValues() {
    const TOptionsValues& v = options.values;
    RadioGroup1.SetItemIndex(v.RadioGroup1);
    RadioGroup3.SetItemIndex(v.RadioGroup3);
    UserAgent->setCurrentIndex(v.UserAgent);
    timeoutSpinEdit->setValue(v.timeoutSpinEdit);
    RzSpinEdit1->setValue(v.RzSpinEdit1);
    retrySpinEdit->setValue(v.retrySpinEdit);
    cbtreatasdir->setChecked(v.cbtreatasdir);
    cbCrawlExcDyn->setChecked(v.cbCrawlExcDyn);
    cbValBookmarks->setChecked(v.cbValBookmarks);
    RadioGroup2.SetItemIndex(v.RadioGroup2);
    // The list goes through UTF-8 here and comes back through EditorTextUtf8, while the
    // single-line fields use DisplayText and TextBytes. Both directions of a field have to use the
    // matching pair.
    MemoExclusions->setPlainText(QString::fromUtf8(v.MemoExclusions));
    EditAddress->setText(plat::DisplayText(v.EditAddress));
    ProxyPortSpinEdit->setValue(v.ProxyPortSpinEdit);
    EditUser->setText(plat::DisplayText(v.EditUser));
    EditPass->setText(plat::DisplayText(v.EditPass));
    UserWeb->setText(plat::DisplayText(v.UserWeb));
    PasswordWeb->setText(plat::DisplayText(v.PasswordWeb));
    for (size_t i = 0; i < cbSecFlag.size(); ++i) cbSecFlag[i]->setChecked(v.cbSecFlag[i]);
    rgGroupResultsOpt.SetItemIndex(v.rgGroupResultsOpt);
    cbUseTemplates->setChecked(v.cbUseTemplates);
    detedit->setText(plat::DisplayText(v.detedit));
    cmbStatusFilter->setCurrentIndex(v.cmbStatusFilter);
    for (size_t i = 0; i < cbShow.size(); ++i) cbShow[i]->setChecked(v.cbShow[i]);
    // Remembers the exact bytes behind the displayed texts. It has to be copied whenever fields
    // are filled, because TakeValues passes these bytes along with the edited text.
    shown_ = v;
    UpdateExclusionControls();
}

// The counterpart of ShowValues. It replaces options.values at once, before options has accepted
// anything, so after a refused Ok the values already hold the user's input.
void TProjOptionsf::TakeValues() {
    TOptionsValues& v = options.values;
    v.RadioGroup1 = RadioGroup1.ItemIndex();
    v.RadioGroup3 = RadioGroup3.ItemIndex();
    v.UserAgent = UserAgent->currentIndex();
    v.timeoutSpinEdit = timeoutSpinEdit->value();
    v.RzSpinEdit1 = RzSpinEdit1->value();
    v.retrySpinEdit = retrySpinEdit->value();
    v.cbtreatasdir = cbtreatasdir->isChecked();
    v.cbCrawlExcDyn = cbCrawlExcDyn->isChecked();
    v.cbValBookmarks = cbValBookmarks->isChecked();
    v.RadioGroup2 = RadioGroup2.ItemIndex();
    v.MemoExclusions = EditorTextUtf8(MemoExclusions);
    // The second argument is the stored text this field was filled from, not the value being
    // replaced. Each field must be paired with its own entry in shown_.
    v.EditAddress = plat::TextBytes(EditAddress->text(), shown_.EditAddress);
    v.ProxyPortSpinEdit = ProxyPortSpinEdit->value();
    v.EditUser = plat::TextBytes(EditUser->text(), shown_.EditUser);
    v.EditPass = plat::TextBytes(EditPass->text(), shown_.EditPass);
    v.UserWeb = plat::TextBytes(UserWeb->text(), shown_.UserWeb);
    v.PasswordWeb = plat::TextBytes(PasswordWeb->text(), shown_.PasswordWeb);
    for (size_t i = 0; i < cbSecFlag.size(); ++i) v.cbSecFlag[i] = cbSecFlag[i]->isChecked();
    v.rgGroupResultsOpt = rgGroupResultsOpt.ItemIndex();
    v.cbUseTemplates = cbUseTemplates->isChecked();
    v.detedit = plat::TextBytes(detedit->text(), shown_.detedit);
    v.cmbStatusFilter = cmbStatusFilter->currentIndex();
    for (size_t i = 0; i < cbShow.size(); ++i) v.cbShow[i] = cbShow[i]->isChecked();
}

// options has to switch first: the caption and the values shown afterwards are read from it. Edits
// made for the former project and not saved are replaced.
void TProjOptionsf::SetProject(const std::string& name) {
    options.SetProject(name);
    setWindowTitle(plat::DisplayText(options.Caption));
    ShowValues();
}

void TProjOptionsf::UpdateExclusionControls() {
    // Only the choice "Use List of Exclusions below" makes the list editable. The text stays in
    // the box when it is disabled, and TakeValues still reads it.
    const bool on = RadioGroup2.ItemIndex() == 2;
    GroupExclusions->setEnabled(on);
    MemoExclusions->setEnabled(on);
    btnSDefaults->setEnabled(on);
    QPalette p = MemoExclusions->palette();
    // The colour comes from the dialog's palette, since the memo's own base colour is overwritten
    // here. Read from the memo, the grey of the disabled state would remain after enabling it
    // again.
    p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
    MemoExclusions->setPalette(p);
}

void TProjOptionsf::btnOKClick() {
    // The widgets have to be read first, because options.btnOKClick works on options.values and
    // knows nothing of the widgets.
    TakeValues();
    // When options returns false the dialog stays open with the user's input in place.
    if (options.btnOKClick()) accept();
}

// Closes without TakeValues, so pending edits do not reach options.values. The widgets themselves
// are not reset; that takes another ShowValues.
void TProjOptionsf::btnCancelClick() { reject(); }

void TProjOptionsf::btnHelpClick() {
    const int page = PagCtrlOptions->currentIndex();
    // The help callback is optional. The bounds test also covers the index -1 and a page without
    // an entry in the help table.
    if (OnHelp && page >= 0 && page < static_cast<int>(kOptionsPageHelp.size())) OnHelp(kOptionsPageHelp[page]);
}

// Takes over the exclusion text alone. Edits in the other fields stay pending until Ok, and the
// dialog remains open.
void TProjOptionsf::btnSDefaultsClick() {
    options.values.MemoExclusions = EditorTextUtf8(MemoExclusions);
    options.btnSDefaultsClick();
}

void TProjOptionsf::deteditButtonClick() {
    // Hands over the path as typed so far, so the selection works with the text on screen and not
    // with the one last loaded.
    options.values.detedit = plat::TextBytes(detedit->text(), shown_.detedit);
    // A false result leaves the field and its remembered bytes as they were.
    if (!options.deteditButtonClick()) return;
    detedit->setText(plat::DisplayText(options.values.detedit));
    // Renews the remembered bytes of this one field. Otherwise the next TakeValues would pair the
    // new path with the bytes of the old one.
    shown_.detedit = options.values.detedit;
}

// Runs at every show, so a dialog that was moved and closed appears in the middle again. With the
// desktop centre at 960, 520 and a dialog of 600 by 500, whose own centre is 299, 249, the corner
// goes to 661, 271. Without a screen the position is left alone.
void TProjOptionsf::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

}  // namespace prowl
