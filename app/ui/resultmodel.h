// The table model of the result lists: a view onto the rows of the result store, in the order
// the store keeps them. The store stays the one owner of the data; the model only reads it and
// follows the store's append, change and reset events.
#pragma once
#include <QAbstractTableModel>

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
    TResultList* list_ = nullptr;
};

}  // namespace prowl
