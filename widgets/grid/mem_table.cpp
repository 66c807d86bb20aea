/*
 * Holds records in memory as a Qt table model with a current record and an edit cycle. Edit or
 * Insert fills buffer_, the SetField methods change only that buffer, and Post checks it, hands it
 * to store_ if there is one and writes it to rows_, while Cancel drops it. Reads of the current
 * row come from buffer_ as long as the cycle runs, so views show unposted values. Moving to
 * another record posts first. Calls that break a rule, such as editing a closed table, end in an
 * exception from Fail.
 */
#include "widgets/grid/mem_table.h"

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "widgets/grid/grid_messages.h"

namespace kestrava::shell {

using F = TFieldType;

bool IsWholeNumberType(TFieldType t) {
    switch (t) {
        case F::ftSmallint:
        case F::ftInteger:
        case F::ftWord:
        case F::ftAutoInc:
        case F::ftLargeint:
        case F::ftLongWord:
        case F::ftShortint:
        case F::ftByte:
            return true;
        default:
            return false;
    }
}

// Takes in ftBCD, so DisplayText and Converted have to test for BCD before they ask here, or its
// text would go through a double and could lose digits. ftFMTBcd isn't covered, which is why
// data() names it for the alignment.
bool IsFloatType(TFieldType t) {
    return t == F::ftFloat || t == F::ftCurrency || t == F::ftBCD || t == F::ftSingle ||
           t == F::ftExtended;
}

bool IsDateTimeType(TFieldType t) {
    return t == F::ftDate || t == F::ftTime || t == F::ftDateTime || t == F::ftTimeStamp ||
           t == F::ftOraTimeStamp;
}

namespace {
[[noreturn]] void Fail(const char* text, const QString& arg = QString()) {
    const QString message = QString::fromUtf8(text);
    throw rtl::Exception(arg.isNull() ? message : message.arg(arg));
}
}  // namespace

TMemTable::TMemTable(QObject* parent) : QAbstractTableModel(parent) {}

void TMemTable::AddField(const TFieldDef& def) {
    if (Active())
        Fail(messages::kDataSetOpen);
    beginResetModel();
    fields_.push_back(def);
    endResetModel();
}

void TMemTable::ClearFields() {
    if (Active())
        Fail(messages::kDataSetOpen);
    beginResetModel();
    fields_.clear();
    endResetModel();
}

int TMemTable::FieldIndex(const QString& name) const {
    for (int i = 0; i < FieldCount(); ++i) {
        if (fields_[i].FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TMemTable::DisplayName(int field) const {
    const TFieldDef& f = fields_.at(field);
    return f.DisplayLabel.isEmpty() ? f.FieldName : f.DisplayLabel;
}

// Open, Close, EmptyTable, inserting and cancelling an insert set state_ directly instead, since
// their signal has to wait until the model change has ended.
void TMemTable::SetState(TDataSetState state) {
    if (state_ == state)
        return;
    state_ = state;
    emit StateChanged(state);
}

void TMemTable::RequireActive() const {
    if (!Active())
        Fail(messages::kDataSetClosed);
}

void TMemTable::RequireEditing() const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        Fail(messages::kNotEditing);
}

void TMemTable::Open() {
    if (Active())
        return;
    beginResetModel();
    rows_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    nextAutoInc_ = 1;
    state_ = TDataSetState::dsBrowse;
    endResetModel();
    emit StateChanged(state_);
    emit CurrentChanged(current_);
}

void TMemTable::Close() {
    if (!Active())
        return;
    beginResetModel();
    rows_.clear();
    buffer_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    // Set before endResetModel, because listeners of the reset ask at once whether the table is
    // open; TGroupingModel drops its fields when it isn't.
    state_ = TDataSetState::dsInactive;
    endResetModel();
    emit StateChanged(state_);
    emit CurrentChanged(current_);
}

// Drops an unposted edit along with the records. nextAutoInc_ isn't reset, unlike in Open, so
// numbering goes on.
void TMemTable::EmptyTable() {
    RequireActive();
    beginResetModel();
    rows_.clear();
    buffer_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    state_ = TDataSetState::dsBrowse;
    endResetModel();
    emit StateChanged(state_);
    emit CurrentChanged(current_);
}

void TMemTable::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(RecordCount() - 1, FieldCount() - 1));
}

// Posts a running edit first; when that throws, the current record stays. A row outside the table
// is clamped and flagged: with 5 records, 5 gives record 4 with eof_ set, and -1 gives record 0
// with bof_ set.
void TMemTable::MoveTo(int row) {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    const int count = RecordCount();
    bof_ = row < 0 || count == 0;
    eof_ = row >= count || count == 0;
    const int target = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (target != current_) {
        current_ = target;
        emit CurrentChanged(current_);
    }
}

// recNo counts from 1. A number out of range lands on the nearest record, yet both flags are
// cleared unless the table is empty.
void TMemTable::SetRecNo(int recNo) {
    RequireActive();
    MoveTo(recNo - 1);
    eof_ = bof_ = RecordCount() == 0;
}

void TMemTable::First() {
    RequireActive();
    MoveTo(0);
    eof_ = RecordCount() == 0;
}

void TMemTable::Last() {
    RequireActive();
    MoveTo(RecordCount() - 1);
    bof_ = RecordCount() == 0;
}

void TMemTable::Next() {
    RequireActive();
    // Noted before the move, since MoveTo clamps: on the last of 3 records current_ stays 2 and
    // eof_ turns true, while the step from 1 to 2 leaves it false.
    const bool atLast = current_ >= RecordCount() - 1;
    MoveTo(current_ + 1);
    eof_ = atLast;
    bof_ = false;
}

void TMemTable::Prior() {
    RequireActive();
    const bool atFirst = current_ <= 0;
    MoveTo(current_ - 1);
    bof_ = atFirst;
    eof_ = false;
}

TRecordValues TMemTable::Values(int row) const {
    const bool editing =
        row == current_ && (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert);
    TRecordValues values = editing ? buffer_ : rows_.at(row);
    values.resize(fields_.size());
    // Calculated fields run in field order, so one can use the results of those before it but not
    // of those after it.
    for (int f = 0; f < FieldCount(); ++f) {
        if (fields_[f].Calculate)
            values[f] = fields_[f].Calculate(values);
    }
    return values;
}

QVariant TMemTable::Value(int row, int field) const {
    if (fields_.at(field).Calculate)
        return Values(row)[field];
    const bool editing =
        row == current_ && (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert);
    const TRecordValues& values = editing ? buffer_ : rows_.at(row);
    return field < static_cast<int>(values.size()) ? values[field] : QVariant();
}

QVariant TMemTable::FieldValue(int field) const {
    if (current_ < 0)
        return QVariant();
    return Value(current_, field);
}

QString TMemTable::DisplayText(int field, const QVariant& value) const {
    if (!value.isValid())
        return QString();
    const TFieldDef& f = fields_.at(field);
    const TFieldType t = f.DataType;
    if (IsWholeNumberType(t))
        return QString::number(value.toLongLong());
    if (t == F::ftBCD || t == F::ftFMTBcd)
        return value.toString();
    if (IsFloatType(t))
        return rtl::FloatToStr(value.toDouble());
    if (t == F::ftBoolean)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (IsDateTimeType(t)) {
        const double v = value.toDouble();
        if (!f.DisplayFormat.isEmpty())
            return rtl::FormatDateTime(f.DisplayFormat, v);
        if (t == F::ftDate)
            return rtl::DateToStr(v);
        if (t == F::ftTime)
            return rtl::TimeToStr(v);
        return rtl::DateTimeToStr(v);
    }
    if (t == F::ftBlob)
        return QStringLiteral("(BLOB)");
    return value.toString();
}

// Turns typed text into the form DisplayText reads back: qint64, double, bool, bytes or text. The
// ftDate and ftTime cases come before IsDateTimeType, which covers them too.
QVariant TMemTable::Converted(int field, const QString& text) const {
    const TFieldType t = fields_.at(field).DataType;
    if (IsWholeNumberType(t))
        return QVariant::fromValue<qint64>(rtl::StrToInt64(text.trimmed()));
    if (t == F::ftBCD || t == F::ftFMTBcd) {
        rtl::StrToFloat(text.trimmed());  // checks the form only
        return text.trimmed();
    }
    if (IsFloatType(t))
        return rtl::StrToFloat(text.trimmed());
    if (t == F::ftBoolean) {
        const QString u = text.trimmed().toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("1"))
            return true;
        if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("0"))
            return false;
        Fail(messages::kInvalidBoolean, text);
    }
    if (t == F::ftDate)
        return rtl::StrToDate(text.trimmed());
    if (t == F::ftTime)
        return rtl::StrToTime(text.trimmed());
    if (IsDateTimeType(t))
        return rtl::StrToDateTime(text.trimmed());
    if (t == F::ftBlob)
        return text.toUtf8();
    return text;
}

// Reports the whole row, because calculated fields may depend on the one that changed.
void TMemTable::RowChanged(int row) {
    if (row >= 0 && row < RecordCount())
        emit dataChanged(index(row, 0), index(row, FieldCount() - 1));
}

void TMemTable::SetFieldValue(int field, const QVariant& value) {
    RequireEditing();
    const TFieldDef& f = fields_.at(field);
    if (f.Calculate)
        Fail(messages::kFieldReadOnly, f.FieldName);
    buffer_.resize(fields_.size());
    buffer_[field] = value;
    RowChanged(current_);
}

void TMemTable::SetFieldText(int field, const QString& text) {
    RequireEditing();
    // Empty text means null except in the four text types, which keep it as an empty string. Text
    // of spaces only isn't empty and goes on to Converted.
    if (text.isEmpty() && fields_.at(field).DataType != F::ftString &&
        fields_.at(field).DataType != F::ftWideString && fields_.at(field).DataType != F::ftMemo &&
        fields_.at(field).DataType != F::ftWideMemo) {
        SetFieldNull(field);
        return;
    }
    SetFieldValue(field, Converted(field, text));
}

void TMemTable::SetFieldNull(int field) {
    SetFieldValue(field, QVariant());
}

void TMemTable::Insert() {
    InsertNewRecord(false);
}

void TMemTable::Append() {
    InsertNewRecord(true);
}

// Insert goes before the current record, Append after the last: with 3 records and current_ 1, the
// new row is 1 or 3. An empty table has current_ -1, which max turns into 0.
void TMemTable::InsertNewRecord(bool atEnd) {
    RequireActive();
    if (readOnly_)
        Fail(messages::kDataSetReadOnly);
    if (state_ != TDataSetState::dsBrowse)
        Post();
    // The position is taken after Post, which may have added a row.
    const int at = atEnd ? RecordCount() : std::max(current_, 0);
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(rows_.begin() + at, TRecordValues(fields_.size()));
    // buffer_, current_ and state_ are set before endInsertRows because its listeners may read the
    // new row, and Values turns to buffer_ only when all three agree.
    buffer_ = TRecordValues(fields_.size());
    current_ = at;
    state_ = TDataSetState::dsInsert;
    endInsertRows();
    eof_ = bof_ = false;
    emit StateChanged(state_);
    emit CurrentChanged(current_);
}

void TMemTable::Edit() {
    RequireActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    if (readOnly_)
        Fail(messages::kDataSetReadOnly);
    if (current_ < 0)
        Fail(messages::kDataSetEmpty);
    buffer_ = rows_[current_];
    buffer_.resize(fields_.size());
    SetState(TDataSetState::dsEdit);
}

void TMemTable::Post() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    // A copy, so that a failed check or a throwing store leaves buffer_ and the state as they were
    // and the edit can go on.
    TRecordValues values = buffer_;
    values.resize(fields_.size());
    const bool inserting = state_ == TDataSetState::dsInsert;
    for (int f = 0; f < FieldCount(); ++f) {
        // Numbered before the Required test, so a required auto-increment field passes when left
        // empty.
        if (inserting && fields_[f].DataType == F::ftAutoInc && !values[f].isValid())
            values[f] = QVariant::fromValue<qint64>(nextAutoInc_);
        if (fields_[f].Calculate)
            values[f] = QVariant();
        if (fields_[f].Required && !values[f].isValid())
            Fail(messages::kFieldRequired, fields_[f].FieldName);
    }
    // The store goes first: if it throws, rows_ and nextAutoInc_ are unchanged.
    if (store_) {
        if (inserting)
            store_->InsertRow(*this, values);
        else
            store_->UpdateRow(*this, rows_[current_], values);
    }
    // Moves the counter past the number used: from 5, a record with 12 makes it 13 and one with 3
    // leaves 5.
    for (int f = 0; f < FieldCount(); ++f) {
        if (inserting && fields_[f].DataType == F::ftAutoInc)
            nextAutoInc_ = std::max(nextAutoInc_, values[f].toLongLong() + 1);
    }
    rows_[current_] = std::move(values);
    buffer_.clear();
    // Back in dsBrowse before RowChanged, so views that read the row again get it from rows_.
    SetState(TDataSetState::dsBrowse);
    RowChanged(current_);
}

void TMemTable::Cancel() {
    if (state_ == TDataSetState::dsInsert) {
        const int at = current_;
        beginRemoveRows(QModelIndex(), at, at);
        rows_.erase(rows_.begin() + at);
        buffer_.clear();
        state_ = TDataSetState::dsBrowse;
        // The record that followed takes over, or else the last one: dropping row 3 of rows 0 to 3
        // gives 2, and dropping the only row gives -1.
        current_ = std::min(at, RecordCount() - 1);
        endRemoveRows();
        eof_ = bof_ = RecordCount() == 0;
        emit StateChanged(state_);
        emit CurrentChanged(current_);
    } else if (state_ == TDataSetState::dsEdit) {
        buffer_.clear();
        SetState(TDataSetState::dsBrowse);
        RowChanged(current_);
    }
}

void TMemTable::Delete() {
    RequireActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (readOnly_)
        Fail(messages::kDataSetReadOnly);
    if (current_ < 0)
        Fail(messages::kDataSetEmpty);
    // Ends the edit first, or buffer_ would be taken for the values of the record that moves into
    // this place.
    if (state_ == TDataSetState::dsEdit)
        Cancel();
    if (store_)
        store_->DeleteRow(*this, rows_[current_]);
    const int at = current_;
    beginRemoveRows(QModelIndex(), at, at);
    rows_.erase(rows_.begin() + at);
    current_ = std::min(at, RecordCount() - 1);
    endRemoveRows();
    eof_ = bof_ = RecordCount() == 0;
    // Sent even if the number is the same, since another record now stands there.
    emit CurrentChanged(current_);
}

// Adds a finished record without going through store_, readOnly_ or the Required test, and without
// moving the current record unless there was none. A missing auto-increment value stays null; a
// given one only raises the counter.
void TMemTable::AppendRecord(const TRecordValues& values) {
    RequireActive();
    if (state_ != TDataSetState::dsBrowse)
        Post();
    const int at = RecordCount();
    beginInsertRows(QModelIndex(), at, at);
    TRecordValues row = values;
    row.resize(fields_.size());
    for (int f = 0; f < FieldCount(); ++f) {
        if (fields_[f].DataType == F::ftAutoInc && row[f].isValid())
            nextAutoInc_ = std::max(nextAutoInc_, row[f].toLongLong() + 1);
    }
    rows_.push_back(std::move(row));
    endInsertRows();
    if (current_ < 0) {
        current_ = 0;
        eof_ = bof_ = false;
        emit CurrentChanged(current_);
    }
}

int TMemTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RecordCount();
}

int TMemTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FieldCount();
}

QVariant TMemTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RecordCount() || index.column() >= FieldCount())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return DisplayText(index.column(), Value(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) {
        const TFieldType t = fields_[index.column()].DataType;
        if (IsWholeNumberType(t) || IsFloatType(t) || t == F::ftFMTBcd)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant TMemTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < FieldCount() ? DisplayName(section) : QVariant();
    return QVariant();
}

// Calculated fields refuse values and auto-increment ones are numbered by Post. A blob shows only
// a placeholder, which an editor would otherwise store as its bytes.
Qt::ItemFlags TMemTable::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !readOnly_ && index.column() < FieldCount() &&
        !fields_[index.column()].Calculate && fields_[index.column()].DataType != F::ftAutoInc &&
        fields_[index.column()].DataType != F::ftBlob)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TMemTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Leaving another record posts its edit. Further changes in the same record find Edit already
    // done and add to the same buffer_, which is still unposted on return.
    if (index.row() != current_)
        MoveTo(index.row());
    Edit();
    SetFieldText(index.column(), value.toString());
    return true;
}

void DuplicateRecord(TMemTable& table) {
    if (!table.Active() || table.RecordCount() == 0)
        return;
    // Read before Insert, which posts a running edit and makes the new blank record current.
    // Unposted values are copied as well.
    const TRecordValues source = table.Values(table.RecNo() - 1);
    table.Insert();
    for (int f = 0; f < table.FieldCount(); ++f) {
        const TFieldDef& def = table.Field(f);
        // SetFieldValue refuses calculated fields, and an empty auto-increment field gets a number
        // of its own in Post.
        if (def.Calculate || def.DataType == TFieldType::ftAutoInc)
            continue;
        table.SetFieldValue(f, source[f]);
    }
}

}  // namespace kestrava::shell
