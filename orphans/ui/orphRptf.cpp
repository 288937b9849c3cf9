#include "orphans/ui/orphRptf.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "orphans/ui/UPTSysFolderDlgf.h"
#include "platform/stringlist.h"
#include "platform/ui/displaytext.h"

namespace prowl {

namespace {

QString Shown(const std::string& bytes) { return plat::DisplayText(bytes); }

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

void Take(const QLineEdit* edit, std::string& field) { field = plat::TextBytes(edit->text(), field); }

void Take(const QPlainTextEdit* memo, std::vector<std::string>& lines) {
    plat::TStringList list;
    list.SetText(plat::TextBytes(memo->toPlainText(), JoinLines(lines)));
    lines = list.ToVector();
}

void Put(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    std::string text = JoinLines(lines);
    if (!text.empty()) text.pop_back();
    const QString shown = Shown(text);
    if (memo->toPlainText() != shown) memo->setPlainText(shown);
}

QLabel* Note(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setWordWrap(true);
    return l;
}

QGroupBox* Group(const char* caption, QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox(QString::fromUtf8(caption), page);
    layout->addWidget(box);
    return box;
}

// A list that is not in use takes the button face's colour.
void Paint(QPlainTextEdit* memo, bool enabled) {
    memo->setEnabled(enabled);
    QPalette p = memo->palette();
    const QPalette app = QApplication::palette();
    p.setColor(QPalette::Base, app.color(enabled ? QPalette::Base : QPalette::Button));
    memo->setPalette(p);
}

}  // namespace

TorphRptDlg::TorphRptDlg(std::string appFolder, Tdb& tdb, plat::Prompts& prompts, QWidget* parent)
    : QDialog(parent), wizard(std::move(appFolder), tdb, prompts) {
    setObjectName("orphRpt");
    setWindowTitle(kOrphWizardCaption);
    setModal(true);
    resize(520, 470);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    HeadingPanel = new QLabel(QString::fromUtf8("Quenbrook\u00ae Vantrel Utility \nOrphan File Analysis Wizard"), this);
    HeadingPanel->setObjectName("HeadingPanel");
    HeadingPanel->setFixedHeight(59);
    HeadingPanel->setContentsMargins(12, 4, 12, 4);
    HeadingPanel->setStyleSheet("QLabel { background: #336699; color: white; font-weight: bold; font-size: 14px; }");
    outer->addWidget(HeadingPanel);
    PageControl1 = new QStackedWidget(this);
    PageControl1->addWidget(TypePage());
    PageControl1->addWidget(LocalPage());
    PageControl1->addWidget(FtpPage());
    PageControl1->addWidget(ExcludedPage());
    PageControl1->addWidget(FileTypesPage());
    outer->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(8, 0, 8, 0);
    auto button = [&](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "&Help", "Help with Wizard");
    Button4 = button("Button4", "<&< Back", "Previous Step");
    Button3 = button("Button3", "Next &>>", "Next Step");
    Button2 = button("Button2", "&Start", "Save selections and start the analysis");
    CloseButton = button("CloseButton", "&Close", "Stop Wizard");
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    for (QPushButton* b : {Button4, Button3, Button2, CloseButton}) buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] {
        if (OnHelp) OnHelp(wizard.HelpContext());
    });
    connect(Button3, &QPushButton::clicked, this, [this] { Run([this] { wizard.Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Run([this] { wizard.Button4Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        bool ok = false;
        Run([&] { ok = wizard.Button2Click(); });
        if (!ok) return;
        closingOk_ = true;
        done(QDialog::Accepted);
    });
    connect(Button5, &QPushButton::clicked, this, [this] { Run([this] { wizard.Button5Click(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(LFSStartFolderButton, &QToolButton::clicked, this,
            [this] { Run([this] { wizard.LFSStartFolderEditButtonClick(); }); });
    connect(AddFolderButton, &QPushButton::clicked, this, [this] { Run([this] { wizard.AddFolderButtonClick(); }); });
    for (QRadioButton* rb : {rbLFS, rbFTP, rbOpenSaved})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !showingModel_) Run([this] { wizard.rbFTPClick(); });
        });
    for (QRadioButton* rb : {rbAllFileTypes, rbIncFileTypes, rbExcFileTypes})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !showingModel_) Run([this] { wizard.rbAllFileTypesClick(); });
        });
    FTPServerEdit->installEventFilter(this);
    ExcFolderMemo->installEventFilter(this);

    wizard.SelDirDlg.RunDialog = QtFolderDialog(this);
    // FormCreate
    wizard.FormCreate();
    FromModel();
    rbLFS->setFocus();
}

QWidget* TorphRptDlg::TypePage() {
    auto* page = new QWidget(this);
    QGroupBox* box = Group(" Type of Analysis ", page);
    auto* l = new QVBoxLayout(box);
    l->addWidget(Note("Please select the type of Orphan File Analysis you would like to perform.", box));
    rbLFS = new QRadioButton("&Local File System Analysis", box);
    rbLFS->setObjectName("rbLFS");
    rbFTP = new QRadioButton("&FTP Server Analysis", box);
    rbFTP->setObjectName("rbFTP");
    rbOpenSaved = new QRadioButton("&Use Settings from a saved Orphan File Analysis Project", box);
    rbOpenSaved->setObjectName("rbOpenSaved");
    auto* group = new QButtonGroup(box);
    for (QRadioButton* rb : {rbLFS, rbFTP, rbOpenSaved}) group->addButton(rb);
    l->addWidget(rbLFS);
    l->addWidget(Note("     Run the Orphan File Analysis on a local or network folder and sub-folders.", box));
    l->addWidget(rbFTP);
    l->addWidget(Note("     Run the Orphan File Analysis on an FTP Server folder and sub-folders.", box));
    l->addWidget(rbOpenSaved);
    l->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("Number of Concurrent scans", box));
    threadsSpinEdit = new QSpinBox(box);
    threadsSpinEdit->setObjectName("threadsSpinEdit");
    threadsSpinEdit->setRange(1, 1000);
    threadsSpinEdit->setSingleStep(1);
    row->addWidget(threadsSpinEdit);
    row->addStretch(1);
    l->addLayout(row);
    l->addStretch(1);
    return page;
}

QWidget* TorphRptDlg::LocalPage() {
    auto* page = new QWidget(this);
    QGroupBox* box = Group(" Local File System Analysis ", page);
    auto* l = new QVBoxLayout(box);
    l->addWidget(Note("Please enter the base folder and other options needed for the Local File System analysis.", box));
    l->addWidget(new QLabel("Web Root Folder (The starting folder of the analysis scan)", box));
    auto* row = new QHBoxLayout();
    LFSStartFolderEdit = new QLineEdit(box);
    LFSStartFolderEdit->setObjectName("LFSStartFolderEdit");
    LFSStartFolderButton = new QToolButton(box);
    LFSStartFolderButton->setObjectName("LFSStartFolderButton");
    LFSStartFolderButton->setText("...");
    row->addWidget(LFSStartFolderEdit, 1);
    row->addWidget(LFSStartFolderButton);
    l->addLayout(row);
    l->addWidget(new QLabel("Base URL (example: http://www.yoursite.com/)", box));
    LFSBaseURLEdit = new QLineEdit(box);
    LFSBaseURLEdit->setObjectName("LFSBaseURLEdit");
    l->addWidget(LFSBaseURLEdit);
    l->addWidget(Note("This is the URL that represents to the web root folder. It will be used to map fully-qualified "
                      "URLs to local files and folders.",
                      box));
    l->addWidget(new QLabel("Default Page for Web Folders (example: index.htm)", box));
    LFSDefaultPageEdit = new QLineEdit(box);
    LFSDefaultPageEdit->setObjectName("LFSDefaultPageEdit");
    l->addWidget(LFSDefaultPageEdit);
    l->addStretch(1);
    return page;
}

QWidget* TorphRptDlg::FtpPage() {
    auto* page = new QWidget(this);
    QGroupBox* box = Group(" FTP Server Analysis ", page);
    auto* l = new QVBoxLayout(box);
    l->addWidget(Note("Please enter the FTP connection settings and other options needed for the FTP Server analysis.", box));
    auto* form = new QFormLayout();
    auto edit = [box](const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(name);
        return e;
    };
    FTPServerEdit = edit("FTPServerEdit");
    FTPPortEdit = new QSpinBox(box);
    FTPPortEdit->setObjectName("FTPPortEdit");
    // 0 stands for an empty box, which Start refuses.
    FTPPortEdit->setRange(0, 65535);
    FTPPortEdit->setSpecialValueText(" ");
    cbFTPPassive = new QCheckBox("Use passive mode", box);
    cbFTPPassive->setObjectName("cbFTPPassive");
    FTPUserName = edit("FTPUserName");
    FTPPassword = edit("FTPPassword");
    FTPPassword->setEchoMode(QLineEdit::Password);
    FTPStartingPathEdit = edit("FTPStartingPathEdit");
    FTPBaseURLEdit = edit("FTPBaseURLEdit");
    FTPDefaultPageEdit = edit("FTPDefaultPageEdit");
    auto* portRow = new QHBoxLayout();
    portRow->addWidget(FTPPortEdit);
    portRow->addSpacing(12);
    portRow->addWidget(cbFTPPassive);
    portRow->addStretch(1);
    form->addRow("Server Address:", FTPServerEdit);
    form->addRow("Port:", portRow);
    form->addRow("User Name:", FTPUserName);
    form->addRow("Password:", FTPPassword);
    form->addRow("Starting Folder:", FTPStartingPathEdit);
    form->addRow("Base URL:", FTPBaseURLEdit);
    form->addRow("", Note("(example: http://www.yoursite.com/)", box));
    form->addRow("Default Page:", FTPDefaultPageEdit);
    form->addRow("", Note("The default page for Web Folders (example: index.htm)", box));
    l->addLayout(form);
    l->addStretch(1);
    return page;
}

QWidget* TorphRptDlg::ExcludedPage() {
    auto* page = new QWidget(this);
    QGroupBox* box = Group(" Folders Excluded from Analysis ", page);
    auto* l = new QVBoxLayout(box);
    Label10 = Note("", box);
    Label10->setObjectName("Label10");
    l->addWidget(Label10);
    ExcFolderMemo = new QPlainTextEdit(box);
    ExcFolderMemo->setObjectName("ExcFolderMemo");
    ExcFolderMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(ExcFolderMemo, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    AddFolderButton = new QPushButton("Add...", box);
    AddFolderButton->setObjectName("AddFolderButton");
    AddFolderButton->setToolTip("Select a Local File System Folder to Exclude");
    AddFolderButton->setAutoDefault(false);
    row->addWidget(AddFolderButton);
    l->addLayout(row);
    return page;
}

QWidget* TorphRptDlg::FileTypesPage() {
    auto* page = new QWidget(this);
    QGroupBox* box = Group(" Returned File Types ", page);
    auto* l = new QVBoxLayout(box);
    l->addWidget(Note("Please select the Returned File Type option to use for this analysis.", box));
    rbAllFileTypes = new QRadioButton("Find all orphan files", box);
    rbAllFileTypes->setObjectName("rbAllFileTypes");
    rbIncFileTypes = new QRadioButton("Only find orphan files with these file extensions", box);
    rbIncFileTypes->setObjectName("rbIncFileTypes");
    rbExcFileTypes = new QRadioButton("Exclude orphan files with these file extensions", box);
    rbExcFileTypes->setObjectName("rbExcFileTypes");
    auto* group = new QButtonGroup(box);
    for (QRadioButton* rb : {rbAllFileTypes, rbIncFileTypes, rbExcFileTypes}) group->addButton(rb);
    auto memo = [box](const char* name) {
        auto* m = new QPlainTextEdit(box);
        m->setObjectName(name);
        m->setFixedHeight(64);
        return m;
    };
    IncFileTypesMemo = memo("IncFileTypesMemo");
    ExcFileTypesMemo = memo("ExcFileTypesMemo");
    IncNote = Note("(enter one file extension per line)", box);
    ExcNote = Note("(enter one file extension per line)", box);
    l->addWidget(rbAllFileTypes);
    l->addWidget(rbIncFileTypes);
    l->addWidget(IncFileTypesMemo);
    l->addWidget(IncNote);
    l->addWidget(rbExcFileTypes);
    l->addWidget(ExcFileTypesMemo);
    l->addWidget(ExcNote);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("Save settings as an Orphan File Analysis Project", box));
    row->addStretch(1);
    Button5 = new QPushButton("Save...", box);
    Button5->setObjectName("Button5");
    Button5->setAutoDefault(false);
    row->addWidget(Button5);
    l->addLayout(row);
    return page;
}

void TorphRptDlg::ToModel() {
    TorphRpt& w = wizard;
    w.Choice = rbFTP->isChecked()         ? TAnalysisChoice::Ftp
               : rbOpenSaved->isChecked() ? TAnalysisChoice::OpenSaved
                                          : TAnalysisChoice::Local;
    w.threadsSpinEdit = threadsSpinEdit->value();
    Take(FTPServerEdit, w.FTPServerEdit);
    w.FTPPortEdit = FTPPortEdit->value();
    w.cbFTPPassive = cbFTPPassive->isChecked();
    Take(FTPUserName, w.FTPUserName);
    Take(FTPPassword, w.FTPPassword);
    Take(FTPStartingPathEdit, w.FTPStartingPathEdit);
    Take(FTPBaseURLEdit, w.FTPBaseURLEdit);
    Take(FTPDefaultPageEdit, w.FTPDefaultPageEdit);
    Take(LFSStartFolderEdit, w.LFSStartFolderEdit);
    Take(LFSBaseURLEdit, w.LFSBaseURLEdit);
    Take(LFSDefaultPageEdit, w.LFSDefaultPageEdit);
    w.FileTypes = rbIncFileTypes->isChecked()   ? TFileTypeChoice::Include
                  : rbExcFileTypes->isChecked() ? TFileTypeChoice::Exclude
                                                : TFileTypeChoice::All;
    Take(IncFileTypesMemo, w.IncFileTypesMemo);
    Take(ExcFileTypesMemo, w.ExcFileTypesMemo);
    Take(ExcFolderMemo, w.ExcFolderMemo);
}

void TorphRptDlg::FromModel() {
    const TorphRpt& w = wizard;
    showingModel_ = true;
    (w.Choice == TAnalysisChoice::Ftp         ? rbFTP
     : w.Choice == TAnalysisChoice::OpenSaved ? rbOpenSaved
                                              : rbLFS)
        ->setChecked(true);
    // Without a project picker there is no saved project to take settings from.
    rbOpenSaved->setEnabled(static_cast<bool>(w.PickProject));
    threadsSpinEdit->setValue(w.threadsSpinEdit);
    auto put = [](QLineEdit* e, const std::string& v) {
        if (plat::TextBytes(e->text(), v) != v) e->setText(Shown(v));
    };
    put(FTPServerEdit, w.FTPServerEdit);
    FTPPortEdit->setValue(w.FTPPortEdit);
    cbFTPPassive->setChecked(w.cbFTPPassive);
    put(FTPUserName, w.FTPUserName);
    put(FTPPassword, w.FTPPassword);
    put(FTPStartingPathEdit, w.FTPStartingPathEdit);
    put(FTPBaseURLEdit, w.FTPBaseURLEdit);
    put(FTPDefaultPageEdit, w.FTPDefaultPageEdit);
    put(LFSStartFolderEdit, w.LFSStartFolderEdit);
    put(LFSBaseURLEdit, w.LFSBaseURLEdit);
    put(LFSDefaultPageEdit, w.LFSDefaultPageEdit);
    (w.FileTypes == TFileTypeChoice::Include   ? rbIncFileTypes
     : w.FileTypes == TFileTypeChoice::Exclude ? rbExcFileTypes
                                               : rbAllFileTypes)
        ->setChecked(true);
    Put(IncFileTypesMemo, w.IncFileTypesMemo);
    Put(ExcFileTypesMemo, w.ExcFileTypesMemo);
    Put(ExcFolderMemo, w.ExcFolderMemo);
    Paint(IncFileTypesMemo, w.IncListEnabled);
    IncNote->setEnabled(w.IncListEnabled);
    Paint(ExcFileTypesMemo, w.ExcListEnabled);
    ExcNote->setEnabled(w.ExcListEnabled);
    Label10->setText(Shown(w.ExcFolderCaption));
    AddFolderButton->setEnabled(w.AddFolderEnabled);
    PageControl1->setCurrentIndex(w.Page);
    Button4->setEnabled(w.BackEnabled);
    Button3->setEnabled(w.NextEnabled);
    Button3->setDefault(w.NextDefault);
    Button2->setEnabled(w.StartEnabled);
    Button2->setDefault(w.StartDefault);
    CloseButton->setText(Shown(w.CloseCaption));
    showingModel_ = false;
}

void TorphRptDlg::Run(const std::function<void()>& op) {
    ToModel();
    op();
    FromModel();
}

bool TorphRptDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !checking_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing the focus to another window (a box, a menu) is no leaving of the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            checking_ = true;
            ToModel();
            const bool ok = watched == FTPServerEdit ? wizard.FTPServerEditExit() : wizard.ExcFolderMemoExit();
            checking_ = false;
            if (!ok) {
                auto* w = static_cast<QWidget*>(watched);
                QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TorphRptDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (!closingOk_) return;
        QDialog::done(result);
        return;
    }
    if (wizard.FormCloseQuery(false)) QDialog::done(result);
}

}  // namespace prowl
