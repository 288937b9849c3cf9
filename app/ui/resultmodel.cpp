/*
 * Turns the store's event callbacks into Qt model signals. Appended and Changed receive the
 * store's news and tell it at once or, after DeferUpdates, leave it for Publish. shown_ is the row
 * count the views have been told and may lag behind the store's own count while updates wait.
 * SetSource hooks the events and Detach unhooks them; a store reset discards what was pending,
 * since the views then read everything afresh.
 */
#include "app/ui/resultmodel.h"

#include "app/resultlist.h"
#include "app/ui/categoryicons.h"
#include "platform/ui/displaytext.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace prowl {

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

ResultListModel::~ResultListModel() { Detach(); }

// The handlers capture this, so they are taken out of the store before the model is destroyed or
// turns to another store.
void ResultListModel::Detach() {
    if (!list_) return;
    list_->Events.AfterAppend = nullptr;
    list_->Events.RowChanged = nullptr;
    list_->Events.BeforeReset = nullptr;
    list_->Events.AfterReset = nullptr;
    list_ = nullptr;
}

void ResultListModel::SetSource(TResultList* list) {
    // The reset opens before list_ is swapped and closes after shown_ holds the new count, so the
    // views drop their old indexes first.
    beginResetModel();
    Detach();
    list_ = list;
    icons_.clear();
    if (list_) {
        list_->Events.AfterAppend = [this](int) { Appended(); };
        list_->Events.RowChanged = [this](int row) { Changed(row); };
        list_->Events.BeforeReset = [this] { beginResetModel(); };
        list_->Events.AfterReset = [this] {
            icons_.clear();
            shown_ = list_->Count();
            changedFirst_ = changedLast_ = -1;
            endResetModel();
        };
    }
    shown_ = list_ ? list_->Count() : 0;
    changedFirst_ = changedLast_ = -1;
    endResetModel();
}

void ResultListModel::SetPublishInterval(int ms) {
    if (ms <= 0) {
        delete publishTimer_;
        publishTimer_ = nullptr;
        return;
    }
    if (!publishTimer_) {
        publishTimer_ = new QTimer(this);
        publishTimer_->setSingleShot(true);
        connect(publishTimer_, &QTimer::timeout, this, [this] {
            if (publishQueued_) Publish();
        });
    }
    publishTimer_->setInterval(ms);
}

void ResultListModel::DeferUpdates() {
    deferred_ = true;
    // A wait already running is not restarted: with 100 ms, calls at 0, 40 and 80 ms still publish
    // at about 100 ms.
    if (publishQueued_) return;
    publishQueued_ = true;
    if (publishTimer_) {
        publishTimer_->start();
    } else {
        // The posted call tests the flag when it runs, because a direct Publish in the meantime
        // may already have done the work.
        QMetaObject::invokeMethod(this, [this] { if (publishQueued_) Publish(); }, Qt::QueuedConnection);
    }
}

void ResultListModel::Publish() {
    publishQueued_ = false;
    if (publishTimer_) publishTimer_->stop();
    deferred_ = false;
    if (!list_) return;
    // Rows below shown_ are told as changed, the rows after it as one insertion (the store only
    // appends between resets, so rows already shown keep their places).
    if (changedFirst_ >= 0) {
        const int first = changedFirst_, last = std::min(changedLast_, shown_ - 1);
        // Cleared before the signal, so a change noted while the views react starts a new range.
        changedFirst_ = changedLast_ = -1;
        if (first <= last) emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    }
    const int count = list_->Count();
    if (count > shown_) {
        // With 10 rows shown and 13 stored, rows 10 to 12 are inserted. shown_ must change between
        // the begin and end calls, as Qt expects of a row count.
        beginInsertRows(QModelIndex(), shown_, count - 1);
        shown_ = count;
        endInsertRows();
    }
}

// While deferred nothing is recorded here; Publish finds new rows by comparing the store's count
// with shown_.
void ResultListModel::Appended() {
    if (!deferred_) Publish();
}

void ResultListModel::Changed(int row) {
    if (row >= shown_) return;   // not shown yet: it is read when its insertion is told
    if (deferred_) {
        // One range spans the changed rows, -1 meaning none: changes to rows 8 and 3 give 3 to 8,
        // and the rows between are redrawn too.
        changedFirst_ = changedFirst_ < 0 ? row : std::min(changedFirst_, row);
        changedLast_ = std::max(changedLast_, row);
        return;
    }
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

QString ResultListModel::ColumnCaption(int column) {
    static_assert(kColumnCount == kResultColumns);
    return (column >= 0 && column < kColumnCount) ? QString::fromLatin1(kResultColumnCaptions[column]) : QString();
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
    return (parent.isValid() || !list_) ? 0 : shown_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    // The second bound matters between BeforeReset and AfterReset, when shown_ is still the old
    // count and the store may hold fewer rows.
    if (!list_ || !index.isValid() || index.row() >= shown_ || index.row() >= list_->Count()) return {};
    const int row = index.row(), col = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            // Read in place: a copy of the row would take every referrer entry with it.
            return plat::DisplayText(col == 0 ? list_->Caption(row) : list_->SubItem(row, col - 1));
        }
        case Qt::DecorationRole:
            if (col == 0) return CategoryIcon(IconCode(row));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(col));
        default:
            return {};
    }
}

int ResultListModel::IconCode(int row) const {
    // The store sets a row's icon code when it makes the row, so it is read once per row and
    // kept until the rows are reset or reordered.
    if (icons_.size() < static_cast<size_t>(shown_)) icons_.resize(static_cast<size_t>(shown_), kIconUnknown);
    int8_t& code = icons_[static_cast<size_t>(row)];
    if (code == kIconUnknown) {
        const int image = list_->Items(row).ImageIndex;
        // A code out of range takes the last icon, so a stored -1 is not mistaken for
        // kIconUnknown.
        code = static_cast<int8_t>(image >= 0 && image < kCategoryIconCount ? image : kCategoryIconCount - 1);
    }
    return code;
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
