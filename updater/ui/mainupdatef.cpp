#include "updater/ui/mainupdatef.h"

#include "platform/thread.h"
#include "updater/ui/proxyf.h"
#include "updater/ui/uitext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace rivmend {

namespace {
constexpr const char* kIntroPage1 =
    "Tidewall checks for updates to Quenbrook Products.  You can decide which updates you want to install.";
constexpr const char* kIntroPages23 =
    "This program is used to check for periodic updates from Quenbrook.  You can decide which updates you want to install.";

QLabel* WrappedLabel(QWidget* parent, const char* text = "") {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPushButton* Button(QWidget* parent, const TControlState& state) {
    auto* b = new QPushButton(ShowText(state.Caption), parent);
    b->setAutoDefault(false);
    return b;
}

void Apply(QLabel* label, const TControlState& s) {
    label->setText(ShowText(s.Caption));
    label->setVisible(s.Visible);
}

void Apply(QPushButton* button, const TControlState& s) {
    button->setText(ShowText(s.Caption));
    button->setToolTip(ShowText(s.Hint));
    button->setEnabled(s.Enabled);
    button->setVisible(s.Visible);
}

// A page of the page area: its controls stacked from the top.
QWidget* Page(const char* name, std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        if (qobject_cast<QPushButton*>(w)) {
            w->setMinimumWidth(130);
            box->addWidget(w, 0, Qt::AlignLeft);
        } else {
            box->addWidget(w);
        }
    }
    box->addStretch(1);
    return page;
}
}  // namespace

TForm1Dlg::TForm1Dlg(TForm1DlgOptions options, const std::vector<std::string>& args, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form1"));
    if (!options.prompts) {
        ownPrompts_ = std::make_unique<BoxPrompts>(this);
        options.prompts = ownPrompts_.get();
    }
    TForm1Options o;
    o.appFolder = options.appFolder;
    o.programFolder = options.programFolder;
    o.workingFolder = options.workingFolder;
    o.prompts = options.prompts;
    o.steps = options.steps;
    o.openHelp = options.openHelp ? options.openHelp : OpenHelpPage;
    o.showSettings = [this] { ShowSettings(); };
    o.processMessages = [this] {
        Render();
        plat::Application::ProcessMessages();
    };
    wizard_ = std::make_unique<TForm1>(std::move(o));
    const TWizardDisplay& d = wizard_->Display;

    // Heading panel across the top.
    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(23);
    TopPanel->setAutoFillBackground(true);
    QPalette pal = TopPanel->palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x68));
    pal.setColor(QPalette::WindowText, Qt::white);
    TopPanel->setPalette(pal);
    LabelWelcome = new QLabel(TopPanel);
    QFont bold = LabelWelcome->font();
    bold.setBold(true);
    LabelWelcome->setFont(bold);
    auto* topBox = new QHBoxLayout(TopPanel);
    topBox->setContentsMargins(8, 0, 8, 0);
    topBox->addWidget(LabelWelcome);

    introLabel = WrappedLabel(this);

    produpd = new QTreeWidget(this);
    produpd->setObjectName(QStringLiteral("produpd"));
    produpd->setColumnCount(1);
    produpd->setHeaderLabels({QStringLiteral("Product")});
    produpd->setRootIsDecorated(false);
    produpd->setSelectionMode(QAbstractItemView::SingleSelection);
    produpd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    produpd->setFixedWidth(230);

    // Page 1: check for updates.
    label9 = WrappedLabel(this);
    Label10 = WrappedLabel(this);
    Labelchecking = WrappedLabel(this);
    btnStop1 = Button(this, d.btnStop1);
    btnSelectAll = Button(this, d.btnSelectAll);
    btnSelectNone = Button(this, d.btnSelectNone);
    BtnSettings = Button(this, d.BtnSettings);
    // Page 2: download.
    LabelUpdates = WrappedLabel(this);
    btnStop2 = Button(this, d.btnStop2);
    Button2 = Button(this, d.Button2);
    Button1 = Button(this, d.Button1);
    // Page 3: install.
    installNote1 = WrappedLabel(this, "Please select a product to install, the click on the Next button.");
    installNote2 = WrappedLabel(this, "When done installing updates all the updates, click on the Finish button to close.");

    PageControl = new QStackedWidget(this);
    PageControl->addWidget(Page("Check for Updates", {label9, Label10, Labelchecking, btnStop1, btnSelectAll,
                                                      btnSelectNone, BtnSettings}));
    PageControl->addWidget(Page("Download Updates", {LabelUpdates, btnStop2, Button2, Button1}));
    PageControl->addWidget(Page("Install Updates", {installNote1, installNote2}));

    bytesnum = new QLabel(this);
    totalnum = new QLabel(this);
    RzProgressBar1 = new QProgressBar(this);
    RzProgressBar1->setTextVisible(false);
    RzProgressBar1->setVisible(false);

    btnHelp = Button(this, d.btnHelp);
    btnBack = Button(this, d.btnBack);
    btnNext = Button(this, d.btnNext);
    btnCancel = Button(this, d.btnCancel);

    auto* pages = new QHBoxLayout;
    pages->addWidget(produpd);
    pages->addSpacing(8);
    pages->addWidget(PageControl, 1);
    auto* progress = new QHBoxLayout;
    progress->addWidget(bytesnum);
    progress->addStretch(1);
    progress->addWidget(totalnum);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(8);
    buttons->addWidget(btnCancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 8);
    body->addWidget(introLabel);
    body->addSpacing(4);
    body->addLayout(pages, 1);
    body->addWidget(RzProgressBar1);
    body->addLayout(progress);
    body->addWidget(line);
    body->addLayout(buttons);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(TopPanel);
    top->addLayout(body, 1);

    connect(btnNext, &QPushButton::clicked, this, [this] { Run(&TForm1::btnNextClick); });
    connect(btnBack, &QPushButton::clicked, this, [this] { Run(&TForm1::btnBackClick); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Run(&TForm1::btnCancelClick); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Run(&TForm1::btnHelpClick); });
    connect(btnStop1, &QPushButton::clicked, this, [this] { Run(&TForm1::btnStop1Click); });
    connect(btnStop2, &QPushButton::clicked, this, [this] { Run(&TForm1::btnStop2Click); });
    for (QPushButton* b : {btnSelectAll, Button2})
        connect(b, &QPushButton::clicked, this, [this] { Run(&TForm1::btnSelectAllClick); });
    for (QPushButton* b : {btnSelectNone, Button1})
        connect(b, &QPushButton::clicked, this, [this] { Run(&TForm1::btnSelectNoneClick); });
    connect(BtnSettings, &QPushButton::clicked, this, [this] { Run(&TForm1::BtnSettingsrenamedClick); });
    connect(produpd, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (rendering_) return;
        wizard_->SetChecked(static_cast<size_t>(produpd->indexOfTopLevelItem(item)),
                            item->checkState(0) == Qt::Checked);
    });

    wizard_->FormCreate(true, args);
    Render();
    setFixedSize(560, 380);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1Dlg::~TForm1Dlg() = default;

void TForm1Dlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wizard_->WindowActivated();
    Render();
}

void TForm1Dlg::Run(void (TForm1::*handler)()) {
    ((*wizard_).*handler)();
    Render();
    if (wizard_->Display.CloseRequested && !wizard_->StepRunning()) close();
}

void TForm1Dlg::closeEvent(QCloseEvent* event) {
    // Closed during a step (the title bar's button): the step is stopped and the window closes
    // when the step has returned, never under it.
    if (wizard_->StepRunning()) {
        wizard_->btnCancelClick();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1Dlg::ShowSettings() {
    TSettingsDlg dialog(wizard_->prompts(), wizard_->Help(), wizard_->Proxy().Passive, this);
    dialog.exec();
}

void TForm1Dlg::FillList() {
    const auto& rows = wizard_->produpd;
    if (shownRevision_ != wizard_->ListRevision()) {
        shownRevision_ = wizard_->ListRevision();
        produpd->clear();
        for (const ProductEntry& row : rows) {
            auto* item = new QTreeWidgetItem(produpd, QStringList{ShowText(row.Caption)});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    for (int i = 0; i < produpd->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i)
        produpd->topLevelItem(i)->setCheckState(0, rows[static_cast<size_t>(i)].Checked ? Qt::Checked : Qt::Unchecked);
}

void TForm1Dlg::Render() {
    rendering_ = true;
    TWizardDisplay& d = wizard_->Display;
    setWindowTitle(ShowText(d.Title));
    PageControl->setCurrentIndex(d.Page - 1);
    introLabel->setText(QString::fromLatin1(d.Page == 1 ? kIntroPage1 : kIntroPages23));
    Apply(LabelWelcome, d.LabelWelcome);
    Apply(label9, d.label9);
    Apply(Label10, d.Label10);
    Apply(Labelchecking, d.Labelchecking);
    Apply(LabelUpdates, d.LabelUpdates);
    Apply(bytesnum, d.bytesnum);
    Apply(totalnum, d.totalnum);
    // The bar counts KB; an int holds any installer's size in KB.
    RzProgressBar1->setVisible(d.RzProgressBar1.Visible);
    RzProgressBar1->setRange(0, static_cast<int>(std::max<int64_t>(d.RzProgressBar1.TotalParts, 1)));
    RzProgressBar1->setValue(static_cast<int>(std::min(d.RzProgressBar1.PartsComplete,
                                                       std::max<int64_t>(d.RzProgressBar1.TotalParts, 1))));
    Apply(btnBack, d.btnBack);
    Apply(btnNext, d.btnNext);
    Apply(btnCancel, d.btnCancel);
    Apply(btnHelp, d.btnHelp);
    Apply(BtnSettings, d.BtnSettings);
    Apply(btnStop1, d.btnStop1);
    Apply(btnSelectAll, d.btnSelectAll);
    Apply(btnSelectNone, d.btnSelectNone);
    Apply(btnStop2, d.btnStop2);
    Apply(Button2, d.Button2);
    Apply(Button1, d.Button1);
    FillList();
    if (d.BusyCursor)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    if (d.NextFocus && btnNext->isEnabled()) btnNext->setFocus();
    d.NextFocus = false;
    rendering_ = false;
}

}  // namespace rivmend
