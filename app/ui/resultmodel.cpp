#include "app/ui/resultmodel.h"

#include "app/ui/categoryicons.h"

namespace prowl {

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultListModel::SetSource(const ResultRowSource* source) {
    beginResetModel();
    source_ = source;
    rows_ = source_ ? source_->RowCount() : 0;
    endResetModel();
}

void ResultListModel::Sync() {
    int now = source_ ? source_->RowCount() : 0;
    if (now < rows_) {
        beginResetModel();
        rows_ = now;
        endResetModel();
        return;
    }
    int before = rows_;
    if (now > rows_) {
        beginInsertRows(QModelIndex(), rows_, now - 1);
        rows_ = now;
        endInsertRows();
    }
    // Rows already shown may have new results; the view repaints only what it shows.
    if (before > 0) emit dataChanged(index(0, 0), index(before - 1, kColumnCount - 1));
}

QString ResultListModel::ColumnCaption(int column) {
    static const char* captions[kColumnCount] = {"URL",          "Description", "Status",
                                                 "Protocol",     "Content-Type", "Size",
                                                 "Links In",     "Links Out",   "Last Modified"};
    return (column >= 0 && column < kColumnCount) ? QString::fromLatin1(captions[column]) : QString();
}

int ResultListModel::ColumnWidth(int column) {
    static const int widths[kColumnCount] = {200, 150, 50, 55, 80, 60, 50, 60, 120};
    return (column >= 0 && column < kColumnCount) ? widths[column] : 50;
}

Qt::Alignment ResultListModel::ColumnAlignment(int column) {
    bool number = column == 5 || column == 6 || column == 7;
    return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!source_ || !index.isValid() || index.row() >= rows_ || index.row() >= source_->RowCount())
        return {};
    const int row = index.row(), col = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            // Bytes are shown as Latin-1, so every byte has one character.
            std::string text = col == 0 ? source_->Caption(row) : source_->SubItem(row, col - 1);
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::DecorationRole:
            if (col == 0) return CategoryIcon(source_->IconIndex(row));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(col));
        default:
            return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(section));
    return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;   // read-only
}

}  // namespace prowl
