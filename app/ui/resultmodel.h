// The table model of the result lists: a view onto the rows of the result store, in the order
// the store keeps them. The store stays the one owner of the data; the model only reads it and
// follows the store's append, change and reset events. While updates are deferred (a scan's
// calls), appended and changed rows reach the views together at the next run of window events.
#pragma once
#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

class QTimer;

namespace prowl {

class TResultList;

class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 9;
    explicit ResultListModel(QObject* parent = nullptr);
    ~ResultListModel() override;

    // nullptr shows no rows. The model takes the store's events until it is given another
    // store or is destroyed; the store must outlive that.
    void SetSource(TResultList* list);
    TResultList* Source() const { return list_; }

    // Appends and changes from now until the next run of window events (or, with an interval,
    // until that much time has passed and window events run) are shown together then, in one
    // insertion and one change; other updates are shown at once.
    void DeferUpdates();
    // Milliseconds deferred updates wait at least (0: the next run of window events).
    void SetPublishInterval(int ms);
    // Shows the deferred appends and changes now.
    void Publish();

    // Column captions, default widths (pixels) and alignments of the result lists.
    static QString ColumnCaption(int column);
    static int ColumnWidth(int column);
    static Qt::Alignment ColumnAlignment(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Detach();
    void Appended();
    void Changed(int row);
    int IconCode(int row) const;
    TResultList* list_ = nullptr;
    int shown_ = 0;             // rows the views know of
    bool deferred_ = false;
    bool publishQueued_ = false;
    QTimer* publishTimer_ = nullptr;   // with an interval
    int changedFirst_ = -1, changedLast_ = -1;   // changed rows not yet shown
    // Icon code per shown row, kIconUnknown until the row is first drawn.
    static constexpr int8_t kIconUnknown = -1;
    mutable std::vector<int8_t> icons_;
};

}  // namespace prowl
