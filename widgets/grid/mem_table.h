// TMemTable: the in-memory table behind the library's data grids, exports and
// grid prints. It holds typed fields (name, display name, type, size,
// visibility), records of values with nulls, a current record, and the
// browse / edit / insert states of a database dataset: Insert, Append, Edit,
// Post, Cancel, Delete. An optional row store receives every posted insert,
// update and delete before the table takes it (the workbench writes them to
// the database); a store that raises leaves the table as it was, still in
// the edit or insert state.
//
// It is its own Qt model: one row per record, one column per field (hidden
// fields included; views hide them), the display text as DisplayRole and
// the display name as header.
//
// Value kinds by field type: whole numbers qint64; Float, Currency, Single,
// Extended double; BCD and FMTBcd their exact text; Boolean bool; dates and
// times TDateTime as double; Blob QByteArray; every other type QString. A
// null is an invalid QVariant.
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "core/tools/field_types.h"

namespace kestrava::shell {

using kestrava::TFieldType;

bool IsWholeNumberType(TFieldType t);
bool IsFloatType(TFieldType t);  // Float, Currency, BCD, Single, Extended
bool IsDateTimeType(TFieldType t);

using TRecordValues = std::vector<QVariant>;

class TMemTable;

struct TFieldDef {
    TFieldDef() = default;
    TFieldDef(QString name, TFieldType type, int size = 0)
        : FieldName(std::move(name)), DataType(type), Size(size) {}

    QString FieldName;
    TFieldType DataType = TFieldType::ftWideString;
    int Size = 0;
    QString DisplayLabel;  // empty: the field name
    bool Visible = true;
    bool Required = false;
    // Time fields: FormatDateTime pattern of the display text ("HH:mm:ss");
    // empty: the locale's form.
    QString DisplayFormat;
    // A calculated field: its value from the record's other values.
    std::function<QVariant(const TRecordValues&)> Calculate;
};

// Receives the posted changes of a table (see the file comment).
class TRowStore {
  public:
    virtual ~TRowStore() = default;
    virtual void InsertRow(const TMemTable& table, const TRecordValues& values) = 0;
    virtual void UpdateRow(const TMemTable& table, const TRecordValues& before,
                           const TRecordValues& after) = 0;
    virtual void DeleteRow(const TMemTable& table, const TRecordValues& values) = 0;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TMemTable : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TMemTable(QObject* parent = nullptr);

    // Field definitions change only while the table is closed.
    void AddField(const TFieldDef& def);
    void ClearFields();
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const TFieldDef& Field(int index) const { return fields_.at(index); }
    // The index of the field named `name` (without case); -1 when none.
    int FieldIndex(const QString& name) const;
    // The field's display name (its name when no label is set).
    QString DisplayName(int field) const;

    void SetRowStore(TRowStore* store) { store_ = store; }
    TRowStore* RowStore() const { return store_; }

    bool Active() const { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const { return state_; }
    void Open();
    // Ends any edit without posting and drops the records.
    void Close();
    // Drops every record (of an open table).
    void EmptyTable();

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const { return current_ + 1; }
    // Moves to record `recNo` (clamped); posts a pending edit first.
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }

    // The values of record `row` (0-based), calculated fields included.
    TRecordValues Values(int row) const;
    QVariant Value(int row, int field) const;
    // The value of the current record (or edit buffer).
    QVariant FieldValue(int field) const;
    bool IsNull(int field) const { return !FieldValue(field).isValid(); }
    // The text a grid shows for a value of `field` (empty for null).
    QString DisplayText(int field, const QVariant& value) const;
    QString FieldText(int field) const { return DisplayText(field, FieldValue(field)); }

    // Changing values needs the edit or insert state. SetFieldValue takes a
    // value of the field's kind; SetFieldText converts a text to the field's
    // type and raises rtl::ConvertError when it does not hold one; an empty
    // text sets null (for text fields too only through SetFieldNull).
    void SetFieldValue(int field, const QVariant& value);
    void SetFieldText(int field, const QString& text);
    void SetFieldNull(int field);

    // A new empty record before the current one (Insert) or at the end
    // (Append), in insert state.
    void Insert();
    void Append();
    // The current record into the edit state (posts nothing).
    void Edit();
    // Takes the pending insert or edit; the row store sees it first. A
    // required field that is null raises. Without a pending change it does
    // nothing.
    void Post();
    void Cancel();
    // Deletes the current record (the row store first); an inserted record
    // not yet posted is cancelled instead.
    void Delete();
    // Appends a complete record without the row store (loading a result).
    void AppendRecord(const TRecordValues& values);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits a cell: moves to its record, enters the edit state, sets the
    // text; the grid posts when it leaves the record.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    // The current record moved (or the table opened or closed).
    void CurrentChanged(int row);
    void StateChanged(TDataSetState state);

  private:
    // A new empty record in insert state, before the current one or at the end.
    void InsertNewRecord(bool atEnd);
    void RequireActive() const;
    void RequireEditing() const;
    void SetState(TDataSetState state);
    void MoveTo(int row);
    QVariant Converted(int field, const QString& text) const;
    void RowChanged(int row);

    std::vector<TFieldDef> fields_;
    std::vector<TRecordValues> rows_;
    TRecordValues buffer_;  // the record being edited or inserted
    TDataSetState state_ = TDataSetState::dsInactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool readOnly_ = false;
    qint64 nextAutoInc_ = 1;
    TRowStore* store_ = nullptr;
};

// Inserts, in an active table, a new record holding a copy of every value of
// the current record; auto-increment and calculated fields keep their own
// content. The copy stays in insert state.
void DuplicateRecord(TMemTable& table);

}  // namespace kestrava::shell
