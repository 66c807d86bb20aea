/*
 * Holds the target fields as rows of a Qt table model and copies stored rows into the field
 * definitions their No points at. Cell edits come in through setData, which changes a copy of the
 * row and hands it to PostRow; PostRow and AppendRow both go through Stored, where StopFlicking
 * can hold back the copy and the signal. ReplaceRows goes round Stored and copies directly, so it
 * works with that switch on. Sort moves the rows themselves and carries the current row and Qt's
 * persistent indexes along. Opening or closing resets the rows but leaves the field definitions
 * alone.
 */
#include "editor/mapping/fields_list.h"

#include <QColor>
#include <algorithm>
#include <numeric>

#include "core/tools/enum_texts.h"
#include "editor/mapping/mapping_messages.h"

namespace kestrava::editor {

namespace {

const char16_t* Title(TFieldsList::Column column) {
    switch (column) {
        case TFieldsList::cNo:
            return u"No";
        case TFieldsList::cField:
            return u"Field";
        case TFieldsList::cLength:
            return u"Size/Precision";
        case TFieldsList::cPK:
            return u"Pk";
        case TFieldsList::cMandatory:
            return u"Not Null";
        case TFieldsList::cDataType:
            return u"Data Type";
        case TFieldsList::cScale:
            return u"Scale";
        case TFieldsList::cExpression:
            return u"Calculation";
        case TFieldsList::cMappedTo:
            return u"Mapped To";
        case TFieldsList::cMappingType:
            return u"Mapping Type";
        case TFieldsList::cIfNull:
            return u"If Null";
        case TFieldsList::cDefault:
            return u"Default";
        case TFieldsList::cIfError:
            return u"If Error";
        case TFieldsList::cDateFormat:
            return u"Date Format";
        case TFieldsList::cDBDefault:
            return u"DB Default";
        case TFieldsList::cKey:
            return u"Key";
        case TFieldsList::cComments:
            return u"Comments";
        case TFieldsList::cNotes:
            return u"Notes";
        case TFieldsList::kColumnCount:
            break;
    }
    return u"";
}

// Flag columns are shown as check boxes, so data, flags, setData and the sort all branch on this
// test; a new bool column must be added here too.
bool IsFlagColumn(TFieldsList::Column column) {
    return column == TFieldsList::cPK || column == TFieldsList::cMandatory ||
           column == TFieldsList::cKey;
}

bool IsNumberColumn(TFieldsList::Column column) {
    return column == TFieldsList::cNo || column == TFieldsList::cLength ||
           column == TFieldsList::cScale;
}

// -1, 0 or 1 for the values of `column` in `a` and `b`.
int CompareValues(TFieldsList::Column column, const QVariant& va, const QVariant& vb) {
    if (IsFlagColumn(column)) {
        return int(va.toBool()) - int(vb.toBool());
    }
    // Compared as numbers, since as text "10" would sort before "9".
    if (IsNumberColumn(column)) {
        return va.toInt() < vb.toInt() ? -1 : (va.toInt() > vb.toInt() ? 1 : 0);
    }
    // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    const int c = va.toString().compare(vb.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

TPanelVisibility PanelVisibility(const TFieldRow& row) {
    const QString type = row.MappingType.toUpper();
    TPanelVisibility v;
    v.SourceField = type == u"MAPPED TO";
    v.Expression = type == u"CALCULATED";
    // The date format and error parts share one condition and the SQL memo is its opposite, so a
    // row shows either the memo or the other two. An empty or unknown mapping type counts as not
    // being an SQL function.
    v.DateFormat = type != u"SQL FUNCTION";
    v.ErrorGroup = v.DateFormat;
    v.SqlFunctionMemo = !v.DateFormat;
    // No is 1 or more for a row that has a field definition; the default 0 hides the mapping group
    // whatever the type is.
    v.MappingGroup = row.No != 0;
    return v;
}

// The comparison ignores case, so "sql script" is translated as well; other choices are stored
// exactly as given.
QString StoredMappingType(const QString& choice) {
    return choice.compare(msg::kSqlScript, Qt::CaseInsensitive) == 0
               ? MappingTypeToStr(TFieldMapingType::fmtScript)
               : choice;
}

bool IsMappedRow(const TFieldRow& row) {
    return row.MappingType.toUpper() != u"NOT MAPPED";
}

TFieldsList::TFieldsList(QObject* parent) : QAbstractTableModel(parent) {}

const std::vector<TFieldsList::Column>& TFieldsList::GridColumns() {
    // These values double as the model's logical column numbers. The grid changes only the visual
    // order, so an index built from a Column stays right wherever the column is shown.
    static const std::vector<Column> columns = {
        cNo,       cField,    cDataType,    cLength,     cScale,      cPK,
        cKey,      cMandatory, cDBDefault,  cComments,   cMappedTo,   cMappingType,
        cExpression, cDateFormat, cIfNull,  cIfError,    cDefault};
    return columns;
}

bool TFieldsList::IsReadOnly(Column column) {
    // Columns not listed here are editable, which includes Key and Notes; a new column is editable
    // until it is added to the list.
    switch (column) {
        case cNo:
        case cField:
        case cDataType:
        case cLength:
        case cScale:
        case cPK:
        case cMandatory:
        case cDBDefault:
        case cComments:
            return true;
        default:
            return false;
    }
}

void TFieldsList::Open() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    active_ = true;
    endResetModel();
}

// The rows are taken over without a call to Stored, so no definition is copied and no RowStored is
// sent. The current row is -1 until SetCurrent is called.
void TFieldsList::Open(std::vector<TFieldRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    current_ = -1;
    active_ = true;
    endResetModel();
}

void TFieldsList::Close() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    active_ = false;
    endResetModel();
}

// Out-of-range rows are pulled to the nearest end: with 4 rows, 9 becomes 3 and -5 becomes 0. An
// empty list gives -1. The signal is sent even when the row stays the same.
void TFieldsList::SetCurrent(int row) {
    if (rows_.empty()) {
        row = -1;
    } else {
        row = std::clamp(row, 0, RecordCount() - 1);
    }
    current_ = row;
    if (!stopFlicking_) {
        emit CurrentChanged(current_);
    }
}

// IfNull is left empty on purpose: its default depends on PK and Mandatory, which the caller fills
// in later, so AppendRow chooses it.
TFieldRow TFieldsList::NewRow() {
    TFieldRow row;
    row.MappingType = msg::kNotMapped;
    row.IfError = msg::kSetToNull;
    return row;
}

void TFieldsList::AppendRow(TFieldRow row) {
    if (row.IfNull.isEmpty()) {
        row.IfNull = row.PK || row.Mandatory ? msg::kReject : msg::kIgnore;
    }
    if (row.MappingType.isEmpty()) {
        row.MappingType = msg::kNotMapped;
    }
    if (row.IfError.isEmpty()) {
        row.IfError = msg::kSetToNull;
    }
    const int at = RecordCount();
    // The insert position must be announced before the vector grows, and endInsertRows must come
    // before Stored, so that listeners to RowStored find a consistent model.
    beginInsertRows(QModelIndex(), at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
    // Storing comes before the move, so the field definition already matches the row when
    // CurrentChanged is sent.
    Stored(at);
    SetCurrent(at);
}

// An index outside the rows makes at() throw before anything is changed. The whole row is reported
// as changed because any of its cells may differ.
void TFieldsList::PostRow(int index, const TFieldRow& row) {
    rows_.at(index) = row;
    emit dataChanged(this->index(index, 0), this->index(index, kColumnCount - 1));
    Stored(index);
}

void TFieldsList::Stored(int row) {
    if (stopFlicking_) {
        return;
    }
    CopyToFieldDef(rows_.at(row));
    emit RowStored(row);
}

void TFieldsList::CopyToFieldDef(const TFieldRow& row) {
    // No counts from 1 and the definitions from 0, so with two definitions No 2 writes element 1,
    // while No 0 or 7 writes nothing. The lookup uses No and not the row's position, which is why
    // sorting cannot mix up the definitions.
    if (row.No < 1 || row.No > static_cast<int>(fieldDefs_.size())) {
        return;
    }
    TZUBFieldDef& def = fieldDefs_[row.No - 1];
    def.MappingType = StrToMappingType(row.MappingType);
    def.MappedTo = row.MappedTo;
    def.Key = row.Key;
    def.Format = row.DateFormat;
}

void TFieldsList::ReplaceRows(std::vector<TFieldRow> rows) {
    Q_ASSERT(rows.size() == rows_.size());
    rows_ = std::move(rows);
    // Copies directly instead of through Stored, which would return at once while StopFlicking is
    // set.
    for (const TFieldRow& row : rows_) {
        CopyToFieldDef(row);
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(RecordCount() - 1, kColumnCount - 1));
    }
    // Sent for an empty list too, unlike dataChanged, which needs at least one valid cell.
    emit RowsReplaced();
}

void TFieldsList::Sort(Column column, Qt::SortOrder order) {
    if (rows_.empty()) {
        return;
    }
    // Views save their state on this signal, so it has to go out before any row moves.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Row numbers are sorted rather than rows, which keeps the old positions known. For the fields
    // b, B, a, c ascending, byRank becomes 1, 2, 0, 3.
    std::vector<int> byRank(rows_.size());
    std::iota(byRank.begin(), byRank.end(), 0);
    std::stable_sort(byRank.begin(), byRank.end(), [&](int a, int b) {
        const int c = CompareValues(column, Value(rows_[a], column), Value(rows_[b], column));
        // Descending tests c > 0 instead of reversing an ascending result, so equal values keep
        // their earlier order in both directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<TFieldRow> sorted;
    sorted.reserve(rows_.size());
    // The inverse of byRank, from old row to new row: 1, 2, 0, 3 gives 2, 0, 1, 3, so a current
    // row 2 ("a") becomes row 1.
    std::vector<int> newPlace(rows_.size());
    for (int i = 0; i < static_cast<int>(byRank.size()); ++i) {
        sorted.push_back(std::move(rows_[byRank[i]]));
        newPlace[byRank[i]] = i;
    }
    rows_ = std::move(sorted);
    // Persistent indexes, such as a view's current cell or an open editor's cell, are remapped so
    // that they stay on their record.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        after << index(newPlace[i.row()], i.column());
    }
    changePersistentIndexList(before, after);
    // Set without CurrentChanged, but before layoutChanged, so a listener to that signal reads the
    // new position from Current().
    if (current_ >= 0) {
        current_ = newPlace[current_];
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVariant TFieldsList::Value(const TFieldRow& row, Column column) {
    switch (column) {
        case cNo:
            return row.No;
        case cField:
            return row.Field;
        case cLength:
            return row.Length;
        case cPK:
            return row.PK;
        case cMandatory:
            return row.Mandatory;
        case cDataType:
            return row.DataType;
        case cScale:
            return row.Scale;
        case cExpression:
            return row.Expression;
        case cMappedTo:
            return row.MappedTo;
        case cMappingType:
            return row.MappingType;
        case cIfNull:
            return row.IfNull;
        case cDefault:
            return row.Default;
        case cIfError:
            return row.IfError;
        case cDateFormat:
            return row.DateFormat;
        case cDBDefault:
            return row.DBDefault;
        case cKey:
            return row.Key;
        case cComments:
            return row.Comments;
        case cNotes:
            return row.Notes;
        case kColumnCount:
            break;
    }
    return {};
}

void TFieldsList::SetValue(TFieldRow& row, Column column, const QVariant& value) {
    switch (column) {
        case cExpression:
            row.Expression = value.toString();
            break;
        case cMappedTo:
            row.MappedTo = value.toString();
            break;
        case cMappingType:
            row.MappingType = StoredMappingType(value.toString());
            break;
        case cIfNull:
            row.IfNull = value.toString();
            break;
        case cDefault:
            row.Default = value.toString();
            break;
        case cIfError:
            row.IfError = value.toString();
            break;
        case cDateFormat:
            row.DateFormat = value.toString();
            break;
        case cKey:
            row.Key = value.toBool();
            break;
        case cNotes:
            row.Notes = value.toString();
            break;
        // Columns without a case are left unchanged, the read-only ones among them.
        default:
            break;
    }
}

int TFieldsList::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : RecordCount();
}

int TFieldsList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TFieldsList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RecordCount()) {
        return {};
    }
    const TFieldRow& row = rows_[index.row()];
    const auto column = static_cast<Column>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A flag gives no display text, since the check box already shows it; its edit role
            // still returns the bool.
            return IsFlagColumn(column) && role == Qt::DisplayRole ? QVariant() : Value(row, column);
        case Qt::CheckStateRole:
            return IsFlagColumn(column) ? QVariant(Value(row, column).toBool() ? Qt::Checked
                                                                                : Qt::Unchecked)
                                        : QVariant();
        case Qt::ForegroundRole:
            return IsMappedRow(row) ? QVariant(QColor(Qt::blue)) : QVariant();
        default:
            return {};
    }
}

QVariant TFieldsList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        // Row headers and the other roles fall back to Qt's own handling.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromUtf16(Title(static_cast<Column>(section)));
}

Qt::ItemFlags TFieldsList::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const auto column = static_cast<Column>(index.column());
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!IsReadOnly(column)) {
        // A flag is toggled in place and gets no editable bit, so no text editor opens on it.
        f |= IsFlagColumn(column) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return f;
}

bool TFieldsList::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= RecordCount()) {
        return false;
    }
    const auto column = static_cast<Column>(index.column());
    if (IsReadOnly(column)) {
        return false;
    }
    // Works on a copy, so a role that does not fit the column returns false with the stored row
    // untouched.
    TFieldRow row = rows_[index.row()];
    if (IsFlagColumn(column) && role == Qt::CheckStateRole) {
        // Only Qt::Checked stores true; a partially checked value counts as false.
        SetValue(row, column, value.toInt() == Qt::Checked);
    } else if (!IsFlagColumn(column) && role == Qt::EditRole) {
        SetValue(row, column, value);
    } else {
        return false;
    }
    PostRow(index.row(), row);
    return true;
}

void TFieldsList::sort(int column, Qt::SortOrder order) {
    // Qt uses column -1 for "no sorting"; the rows then keep the order they have.
    if (column >= 0 && column < kColumnCount) {
        Sort(static_cast<Column>(column), order);
    }
}

}  // namespace kestrava::editor
