#include "orphans/ui/UPTSysFolderDlgf.h"

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/ui/displaytext.h"

namespace prowl {

namespace {

// The tree shows names only: no icons from the desktop theme.
class TNoIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType) const override { return {}; }
    QIcon icon(const QFileInfo&) const override { return {}; }
};

}  // namespace

TFolderTreeDialog::TFolderTreeDialog(TPTSysFolderDlg& owner, const std::string& root, QWidget* parent)
    : QDialog(parent), owner_(owner), icons_(std::make_unique<TNoIcons>()) {
    setObjectName(QString::fromStdString(owner.Name));
    setWindowTitle("Browse for Folder");
    setModal(true);
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    TitleLabel = new QLabel(plat::DisplayText(owner.Title), this);
    TitleLabel->setWordWrap(true);
    layout->addWidget(TitleLabel);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    model_->setOption(QFileSystemModel::DontWatchForChanges);
    model_->setIconProvider(icons_.get());
    const QString rootPath = plat::DisplayText(root);
    model_->setRootPath(rootPath);
    Tree = new QTreeView(this);
    Tree->setObjectName("FolderTree");
    Tree->setModel(model_);
    Tree->setRootIndex(model_->index(rootPath).parent());
    for (int c = 1; c < model_->columnCount(); ++c) Tree->hideColumn(c);
    Tree->header()->hide();
    Tree->expand(model_->index(rootPath));
    layout->addWidget(Tree, 1);
    auto* buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QDialogButtonBox::Ok);
    CancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    OkButton->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (!initialized_) return;
        OkButton->setEnabled(index.isValid());
        owner_.DoSelChanged(this, index.isValid() ? plat::TextBytes(model_->filePath(index)) : std::string());
    });
}

TFolderTreeDialog::~TFolderTreeDialog() {
    // The model goes before the icon provider it was given.
    Tree->setModel(nullptr);
    delete model_;
}

void TFolderTreeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (initialized_) return;
    initialized_ = true;
    owner_.DoInitialized(this);
}

void TFolderTreeDialog::SetStatusText(const std::string& text) { StatusLabel->setText(plat::DisplayText(text)); }

void TFolderTreeDialog::EnableOk(bool enabled) { OkButton->setEnabled(enabled); }

void TFolderTreeDialog::SetSelection(const std::string& folder) {
    const QModelIndex index = model_->index(plat::DisplayText(folder));
    if (!index.isValid()) return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) Tree->expand(up);
    Tree->setCurrentIndex(index);
    Tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

std::string TFolderTreeDialog::CurrentFolder() const {
    const QModelIndex index = Tree->currentIndex();
    return index.isValid() ? plat::TextBytes(model_->filePath(index)) : std::string();
}

TPTSysFolderDlg::TRunDialog QtFolderDialog(QWidget* parent) {
    return [parent](TPTSysFolderDlg& dlg, const std::string& root) -> std::optional<std::string> {
        TFolderTreeDialog window(dlg, root, parent);
        if (window.exec() != QDialog::Accepted) return std::nullopt;
        const std::string folder = window.CurrentFolder();
        if (folder.empty()) return std::nullopt;
        return folder;
    };
}

}  // namespace prowl
