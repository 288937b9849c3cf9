// The "Folder View" page of the main window: the tree of the result list's folders mirrored from
// the core model, the folder list of the chosen node, and the site map command.
#include "app/ui/mainf.h"

#include "platform/errors.h"
#include "platform/thread.h"
#include "platform/ui/displaytext.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <functional>
#include <exception>

namespace prowl {

namespace {

// The key a tree item stands for, as stored bytes.
constexpr int kPathRole = Qt::UserRole;

std::string PathOfItem(const QTreeWidgetItem* item) {
    if (!item) return "";
    const QByteArray path = item->data(0, kPathRole).toByteArray();
    return std::string(path.constData(), static_cast<size_t>(path.size()));
}

// Suspends a view's painting and shows the hourglass until the scope ends.
class BusyView {
public:
    explicit BusyView(QWidget* view) : view_(view) {
        view_->setUpdatesEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyView() {
        QApplication::restoreOverrideCursor();
        view_->setUpdatesEnabled(true);
    }
    BusyView(const BusyView&) = delete;
    BusyView& operator=(const BusyView&) = delete;

private:
    QWidget* view_;
};

void ShowSortIndicator(QTableView* view, const TResultList& list) {
    if (list.SortColumn() >= 0)
        view->horizontalHeader()->setSortIndicator(list.SortColumn(),
                                                    list.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

}  // namespace

void Tmain::ConnectFolderView() {
    connect(FolderTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        try {
            FolderTreeViewChange(current);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "prowlscan: %s\n", e.what());
        }
    });
}

int Tmain::FolderTreeViewGetImageIndex(QTreeWidgetItem* node) const {
    return FolderNodeImageIndex(node && !node->parent(), false);
}

int Tmain::FolderTreeViewGetSelectedIndex(QTreeWidgetItem* node) const {
    return FolderNodeImageIndex(node && !node->parent(), true);
}

// Fills FolderTreeView from the core tree: one item per node, its key kept with it. A folder's
// icon shows the open folder while it is selected.
void Tmain::MirrorFolderTree() {
    // ImageList2: the site, a folder, an open folder.
    const QIcon images[3] = {style()->standardIcon(QStyle::SP_DriveNetIcon),
                             style()->standardIcon(QStyle::SP_DirClosedIcon),
                             style()->standardIcon(QStyle::SP_DirOpenIcon)};
    auto iconOf = [&](QTreeWidgetItem* item) {
        QIcon icon;
        const QSize size(16, 16);
        icon.addPixmap(images[FolderTreeViewGetImageIndex(item)].pixmap(size), QIcon::Normal);
        icon.addPixmap(images[FolderTreeViewGetSelectedIndex(item)].pixmap(size), QIcon::Selected);
        return icon;
    };
    QIcon topIcon, folderIcon;
    std::function<QTreeWidgetItem*(const TFolderTree::Node&, const std::string&)> make =
        [&](const TFolderTree::Node& node, const std::string& parentPath) {
            const std::string path = parentPath + node.Text + '\\';
            auto* item = new QTreeWidgetItem(QStringList(plat::DisplayText(node.Text)));
            item->setData(0, kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
            QList<QTreeWidgetItem*> children;
            children.reserve(static_cast<qsizetype>(node.Children.size()));
            for (const auto& child : node.Children) children.push_back(make(*child, path));
            item->addChildren(children);
            return item;
        };
    QList<QTreeWidgetItem*> tops;
    for (const auto& top : folderTree_.TopNodes()) tops.push_back(make(*top, ""));
    FolderTreeView->addTopLevelItems(tops);
    // Icons once the items know their parents.
    for (QTreeWidgetItemIterator it(FolderTreeView); *it; ++it) {
        QIcon& icon = (*it)->parent() ? folderIcon : topIcon;
        if (icon.isNull()) icon = iconOf(*it);
        (*it)->setIcon(0, icon);
    }
}

void Tmain::ClearFolderTree() {
    ++treeGeneration_;
    plat::Quietly([&] {
        folderTree_.Clear();
        FolderTreeView->clear();
        folderList_->Clear();
    });
}

void Tmain::RebuildFolderTree() {
    if (treeRunning_) return;
    treeRunning_ = true;
    ResultLV->clearSelection();
    {
        BusyView busy(ResultLV);
        ClearFolderTree();
        const int generation = treeGeneration_;
        TFolderTree built;
        TFolderViewContext ctx{*resultList_, sortColumn, settings, StartUrlBytes(),
                               [this](const std::string& t) { return ParseDate(t); }, plat::Now()};
        // Window events run while it is built: the tree is shown only when complete, and not at
        // all when the results were cleared meanwhile.
        plat::Quietly([&] { prowl::RebuildFolderTree(built, ctx); });
        if (generation == treeGeneration_) {
            folderTree_ = std::move(built);
            MirrorFolderTree();
            if (QTreeWidgetItem* first = FolderTreeView->topLevelItem(0)) {
                FolderTreeView->setCurrentItem(first);
                first->setExpanded(true);
            }
        }
        ShowSortIndicator(ResultLV, *resultList_);
    }
    treeRunning_ = false;
}

void Tmain::FolderTreeViewChange(QTreeWidgetItem* node) {
    ResultLV->clearSelection();
    BusyView busy(ResultLVFolder);
    FillFolderList(*resultList_, PathOfItem(node), settings.treatasdir, sortColumn,
                   [this](const std::string& t) { return ParseDate(t); }, *folderList_);
    ShowSortIndicator(ResultLVFolder, *folderList_);
}

void Tmain::BuildTreeClick() {
    plat::Quietly([&] { RebuildFolderTree(); });
}

void Tmain::WriteSiteMap(const std::string& fileName) {
    ResultLV->clearSelection();
    TFolderViewContext ctx{*resultList_, sortColumn, settings, StartUrlBytes(),
                           [this](const std::string& t) { return ParseDate(t); }, plat::Now()};
    // Window events run while the map is written, so commands may run: one report at a time.
    reportRunning_ = true;
    try {
        BusyView busy(ResultLV);
        prowl::WriteSiteMap(fileName, folderTree_, ctx);
    } catch (...) {
        reportRunning_ = false;
        ShowSortIndicator(ResultLV, *resultList_);
        throw;
    }
    reportRunning_ = false;
    ShowSortIndicator(ResultLV, *resultList_);
}

void Tmain::BtnExportClick() {
    if (reportRunning_) return;
    GenerateSiteMap(
        !folderTree_.Empty(), resultList_->Count() > 0, defaultReportNamesFlag, appFolder, SaveDialog2, ReportHooks(),
        [this](const std::string& text) { options_.hooks.Show(this, MsgKind::Information, text); },
        [this](const std::string& file) { WriteSiteMap(file); });
}

}  // namespace prowl
