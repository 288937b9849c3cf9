// The table model of the result lists: a view onto the rows of the result store, in the order
// the store keeps them. The store stays the one owner of the data; the model only reads it.
#pragma once
#include <QAbstractTableModel>

#include <string>

namespace prowl {

// What the model reads from a store of result rows: the caption (the URL), the icon code and
// the sub-items (0 description, 1 status, ... as the result row defines them).
class ResultRowSource {
public:
    virtual ~ResultRowSource() = default;
    virtual int RowCount() const = 0;
    virtual std::string Caption(int row) const = 0;
    virtual int IconIndex(int row) const = 0;
    virtual std::string SubItem(int row, int index) const = 0;  // "" when the row has none
};

class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 9;
    explicit ResultListModel(QObject* parent = nullptr);

    // nullptr shows no rows. The source must outlive the model or be replaced first.
    void SetSource(const ResultRowSource* source);
    const ResultRowSource* Source() const { return source_; }
    // Brings the view up to the store: new rows are inserted, a shorter store resets the
    // model, and every shown cell is refreshed.
    void Sync();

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
    const ResultRowSource* source_ = nullptr;
    int rows_ = 0;   // the row count the view knows
};

}  // namespace prowl
