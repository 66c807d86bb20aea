// TGroupingModel: the rows of a TMemTable grouped by one or more of its
// fields, as a data grid shows them while its group panel is open. Each
// level adds a group row per distinct value (nulls first, then in the sort
// order of the field's values) above the records or the groups of the next
// level that hold it. Records keep the table's order within their group; the
// table itself is not reordered. Groups start expanded; a collapsed group
// shows its group row only.
//
// A group row holds its text ("Field: value (count)") in the text column and
// nothing in the others; a view spans it across the row. Record rows pass the
// table's data and edits through.
//
// Closing the table (or a new set of fields) drops the grouping.
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <set>
#include <vector>

namespace kestrava::shell {

class TMemTable;

class TGroupingModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TGroupingModel(QObject* parent = nullptr);

    // The table whose records are grouped; nullptr: none.
    void SetTable(TMemTable* table);
    TMemTable* Table() const { return table_; }

    // The grouping fields, outermost first.
    const std::vector<int>& GroupFields() const { return fields_; }
    // Adds `field` at `position` (-1: innermost); a field already grouped
    // moves there. Fields the table does not have are ignored.
    void AddGroupField(int field, int position = -1);
    void RemoveGroupField(int field);

    // The column that carries a group row's text.
    void SetTextColumn(int column);

    bool IsGroupRow(int row) const;
    // The 0-based table record a row shows; -1 for a group row.
    int RecordOfRow(int row) const;
    // The row that shows `record`; -1 when a collapsed group hides it.
    int RowOfRecord(int record) const;
    // The level (0 outermost) of a group row; -1 for a record row.
    int GroupLevel(int row) const;
    bool IsExpanded(int row) const;
    // Expands or collapses the group of a group row; other rows are ignored.
    void SetExpanded(int row, bool expanded);
    // Expands the groups that hold `record`.
    void Reveal(int record);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    // The grouping fields changed.
    void GroupsChanged();

  private:
    struct Group {
        int Level = 0;
        QString Path;  // the values of this group and its parents, as text
        QString Text;
        int Count = 0;
        std::vector<int> Records;  // innermost level only
        std::vector<int> Children;
    };
    struct Row {
        int Group = -1;   // a group row
        int Record = -1;  // a record row
    };

    void Rebuild();
    void Build();
    void AddRows(int group);
    void SourceReset();
    void SourceRowsChanged(int first, int last, bool inserted);
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    QString PathOf(int record, int levels) const;

    QPointer<TMemTable> table_;
    std::vector<int> fields_;
    int textColumn_ = 0;
    std::vector<Group> groups_;
    std::vector<int> top_;  // the outermost groups
    std::vector<Row> rows_;
    std::vector<int> rowOfRecord_;
    std::vector<int> groupOfRecord_;  // the innermost group of each record
    std::set<QString> collapsed_;     // paths of collapsed groups
};

}  // namespace kestrava::shell
