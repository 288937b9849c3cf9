#include "crawl/ui/showfilesf.h"

#include "crawl/crawlfrmauth.h"
#include "platform/ui/displaytext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace prowl {

namespace {
}  // namespace

TshowfilesFrm::TshowfilesFrm(QWidget* parent) : QDialog(parent) {
    setObjectName("showfilesFrm");
    FileList = new QTreeWidget(this);
    FileList->setObjectName("FileList");
    FileList->setRootIsDecorated(false);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    FileList->setColumnCount(2);
    OpenButton = new QPushButton("&Open", this);
    OpenButton->setObjectName("OpenButton");
    CloseButton = new QPushButton("&Close", this);
    CloseButton->setObjectName("CloseButton");
    HelpButton = new QPushButton("&Help", this);
    HelpButton->setObjectName("HelpButton");

    connect(OpenButton, &QPushButton::clicked, this, &TshowfilesFrm::OpenButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (OnHelp) OnHelp(HelpContext);
    });
    connect(FileList, &QTreeWidget::itemDoubleClicked, this, [this] { FileListDblClick(); });
    connect(FileList, &QTreeWidget::itemSelectionChanged, this, &TshowfilesFrm::UpdateButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OpenButton);
    buttons->addWidget(CloseButton);
    buttons->addWidget(HelpButton);
    auto* box = new QVBoxLayout(this);
    box->addWidget(FileList, 1);
    box->addLayout(buttons);
    resize(460, 300);
    // Nothing is selected yet, so Open starts disabled.
    UpdateButtons();
}

void TshowfilesFrm::SelectFormMode() {
    setWindowTitle("Select Form");
    HelpContext = kFormAuthHelpContext;
    FileList->setHeaderLabels({"Form Name (Double-click to select form)", "Form Action"});
    FileList->header()->resizeSection(0, 250);
    FileList->header()->resizeSection(1, 160);
    OpenButton->setText("&Select");
    OpenButton->setToolTip("Select Form and Continue");
}

void TshowfilesFrm::AddRow(const std::string& caption, const std::vector<std::string>& subItems) {
    auto* item = new QTreeWidgetItem(FileList);
    item->setText(0, plat::DisplayText(caption));
    if (!subItems.empty()) item->setText(1, plat::DisplayText(subItems[0]));
    subItems_.push_back(subItems);
}

int TshowfilesFrm::SelectedIndex() const {
    const auto selected = FileList->selectedItems();
    return selected.isEmpty() ? -1 : FileList->indexOfTopLevelItem(selected.first());
}

void TshowfilesFrm::UpdateButtons() { OpenButton->setEnabled(SelectedIndex() >= 0); }

void TshowfilesFrm::OpenButtonClick() {
    // Checked again here because this public method can be called without the button.
    if (SelectedIndex() >= 0) accept();
}

void TshowfilesFrm::FileListDblClick() {
    if (SelectedIndex() >= 0) accept();
}

}  // namespace prowl
