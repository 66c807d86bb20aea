// TFieldsList: the mapping editor's list of target fields, one row per field
// with its mapping, as a table model a grid shows. Its row order is the order
// of the field blocks in the job script: Sort reorders the rows themselves.
//
// It also holds the target field definitions (FieldDefs, element i for the
// row whose No is i + 1) and keeps their mapping type, source field, format
// and key equal to the rows: every stored row copies them, unless
// StopFlicking is set (a bulk change then copies them itself).
//
// Row rules: a new row starts "Not Mapped" with "Set To Null" on error; when
// a new row is stored, an empty null policy becomes "Reject" for a key or
// not-null field and "Ignore" otherwise, an empty mapping type "Not Mapped"
// and an empty error policy "Set To Null".
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <vector>

#include "core/field_defs.h"

namespace kestrava::editor {

struct TFieldRow {
    int No = 0;
    QString Field;
    int Length = 0;
    bool PK = false;
    bool Mandatory = false;
    QString DataType;
    int Scale = 0;
    QString Expression;
    QString MappedTo;
    QString MappingType;
    QString IfNull;
    QString Default;
    QString IfError;
    QString DateFormat;
    QString DBDefault;
    bool Key = false;
    QString Comments;
    QString Notes;

    friend bool operator==(const TFieldRow&, const TFieldRow&) = default;
};

// Which parts of the mapping panel a row shows.
struct TPanelVisibility {
    bool SourceField = false;      // cbVariables
    bool Expression = false;       // dceExpression
    bool DateFormat = false;       // cbDateFormat
    bool ErrorGroup = false;       // "If Error:"
    bool SqlFunctionMemo = false;  // MemoSQLFunction
    bool MappingGroup = false;     // "Mapping:"

    friend bool operator==(const TPanelVisibility&, const TPanelVisibility&) = default;
};

// The panel for `row`, by its mapping type compared upper-cased.
TPanelVisibility PanelVisibility(const TFieldRow& row);

// The mapping type text a row stores for a choice of the mapping panel:
// "SQL Script" is stored as the converter's "Script", so the check and both
// script readers take it as a script mapping.
QString StoredMappingType(const QString& choice);

// Whether `row` is drawn as mapped (its mapping type is not "NOT MAPPED").
bool IsMappedRow(const TFieldRow& row);

class TFieldsList : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The table's fields, in their order; the model's columns.
    enum Column {
        cNo,
        cField,
        cLength,
        cPK,
        cMandatory,
        cDataType,
        cScale,
        cExpression,
        cMappedTo,
        cMappingType,
        cIfNull,
        cDefault,
        cIfError,
        cDateFormat,
        cDBDefault,
        cKey,
        cComments,
        cNotes,
        kColumnCount
    };

    explicit TFieldsList(QObject* parent = nullptr);

    // The grid's columns in the order it shows them (Notes is not shown).
    static const std::vector<Column>& GridColumns();
    // Shown but not edited in the grid.
    static bool IsReadOnly(Column column);

    // Closed until the first field list is read; the row commands do nothing
    // on a closed list.
    bool Active() const { return active_; }
    // Opens the list empty (drops any rows).
    void Open();
    // Opens the list with `rows` as they are, without the new-row rules.
    void Open(std::vector<TFieldRow> rows);
    void Close();

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    // Precondition: 0 <= row < RecordCount().
    const TFieldRow& Row(int row) const { return rows_.at(row); }
    const std::vector<TFieldRow>& Rows() const { return rows_; }

    // 0-based current row; -1 when there is none.
    int Current() const { return current_; }
    void SetCurrent(int row);

    // A row with the new-row defaults.
    static TFieldRow NewRow();
    // Stores `row` as a new row at the end (the new-row rules applied) and
    // makes it current.
    void AppendRow(TFieldRow row);
    // Stores `row` in place of row `index`.
    void PostRow(int index, const TFieldRow& row);

    // Reorders the rows by `column`, ascending or descending; texts compare
    // case-sensitively, equal values keep their order. The current row stays
    // on its record.
    void Sort(Column column, Qt::SortOrder order);

    TZUBFieldDefs& FieldDefs() { return fieldDefs_; }
    const TZUBFieldDefs& FieldDefs() const { return fieldDefs_; }
    // Copies the row's mapping type, source field, key and format into its
    // field definition (none when its No lies outside FieldDefs).
    void CopyToFieldDef(const TFieldRow& row);

    // Set while the editor changes many rows: storing a row copies nothing
    // and emits no RowStored, moving emits no CurrentChanged.
    bool StopFlicking() const { return stopFlicking_; }
    void SetStopFlicking(bool stop) { stopFlicking_ = stop; }

    // Replaces every row by `rows` in one change (bulk commands), copying
    // each into FieldDefs. Precondition: the same number of rows.
    void ReplaceRows(std::vector<TFieldRow> rows);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits one cell and stores the row.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

  signals:
    // A row was stored outside a bulk change (the preview's header rows
    // follow).
    void RowStored(int row);
    // The current row moved (the mapping panel follows).
    void CurrentChanged(int row);
    // A bulk change stored every row (the preview's header rows follow).
    void RowsReplaced();

  private:
    static QVariant Value(const TFieldRow& row, Column column);
    static void SetValue(TFieldRow& row, Column column, const QVariant& value);
    void Stored(int row);

    std::vector<TFieldRow> rows_;
    TZUBFieldDefs fieldDefs_;
    int current_ = -1;
    bool active_ = false;
    bool stopFlicking_ = false;
};

}  // namespace kestrava::editor
