/*
 * Runs an ODBC query and delivers its rows as text. Prepare opens the statement, describes the
 * columns, picks a getter for each and binds buffers; ReadRecord then hands out one row per call
 * until the end, and Finish frees everything. Rows come in blocks into one shared buffer, or
 * singly when a column is long or bulk fetch is disabled. Both ways meet in Deliver, which settles
 * null and calls the column's getter.
 */
#include "reader/odbc/odbc_reader.h"

#include <cstring>
#include <type_traits>

#include "core/connection/connection_strings.h"
#include "platform/rtl/format_settings.h"
#include "reader/odbc/odbc_calls.h"
#include "reader/odbc/odbc_columns.h"
#include "reader/odbc/odbc_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

static_assert(std::is_same_v<std::int64_t, SQLLEN>,
              "TODBCFieldDesc::BufferLength must be usable as a SQLLEN indicator");

namespace {

// A block never takes more than this; wide rows get fewer rows per fetch.
constexpr std::size_t kMaxBlockBytes = 32u << 20;

// Rounds up to a multiple of SQLLEN's alignment: with 8, 13 becomes 16 and 16 stays 16.
std::size_t AlignUp(std::size_t value) {
    constexpr std::size_t kAlign = alignof(SQLLEN);
    return (value + kAlign - 1) / kAlign * kAlign;
}

bool IsExactNumberType(SQLSMALLINT sqlType) {
    return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL || sqlType == SQL_BIGINT;
}

}  // namespace

TODBCReader::~TODBCReader() {
    Finish();
}

void TODBCReader::Log(const QString& status, const QString& text) {
    logMessage_.Status = status;
    logMessage_.MessageText = text;
    if (onWriteToLog_) {
        onWriteToLog_(logMessage_);
    }
}

// On failure it fills `error` and returns false. Handles already opened stay in the members until
// Finish frees them.
bool TODBCReader::OpenQuery(QString& error) {
    const bool isODBC = connection_.ConnectionType == TDataSourceType::dsODBC;
    // An ODBC source is opened by its name with user and password apart; for other types the
    // connection string is built from the connection and both are left empty.
    const QString dataSource =
        isODBC ? connection_.Server : GetODBCConnectionStringR(connection_, SQLServerDriver());
    if (!OpenODBCStatement(dataSource, {}, isODBC ? connection_.UserName : QString(),
                           isODBC ? connection_.Password : QString(), env_, dbc_, stmt_, error)) {
        return false;
    }
    // A driver that refuses the cursor type does not stop the query; the message is only kept in
    // prepareWarning_.
    if (!ODBCSucceeded(ODBC().SQLSetStmtAttrW(stmt_, SQL_ATTR_CURSOR_TYPE,
                                              reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                                              0))) {
        SetODBCError(prepareWarning_, odbcmsg::kSetCursorType, stmt_, SQL_HANDLE_STMT);
    }
    if (connection_.TimeOut > 0) {
        ODBC().SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(SQLULEN(connection_.TimeOut)), 0);
    }
    if (!ODBCSucceeded(ODBC().SQLExecDirectW(stmt_, ODBCText(statement_), SQL_NTS))) {
        SetODBCError(error, odbcmsg::kExecDirectOpen + statement_ + odbcmsg::kExecDirectClose,
                     stmt_, SQL_HANDLE_STMT);
        return false;
    }
    SQLLEN count = 0;
    // SQL_DESC_COUNT describes the whole result, so the column number 1 plays no part.
    if (!ODBCSucceeded(
            ODBC().SQLColAttributeW(stmt_, 1, SQL_DESC_COUNT, nullptr, 0, nullptr, &count))) {
        SetODBCError(error, odbcmsg::kColAttribute, stmt_, SQL_HANDLE_STMT);
        return false;
    }
    fieldDescs_.assign(std::size_t(std::max<SQLLEN>(count, 0)), TODBCFieldDesc());
    columns_.assign(fieldDescs_.size(), Column());
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        SQLSMALLINT sqlType = 0;
        if (!DescribeODBCColumn(stmt_, SQLUSMALLINT(i + 1), fieldDescs_[i], error, &sqlType)) {
            return false;
        }
        ChooseGetter(i, sqlType);
    }
    return true;
}

// Size 0 marks a long column, which has no fixed buffer and is read in pieces by ReadLong. Any
// other column gets a converter for its C type, or the wide text one if there is none.
void TODBCReader::ChooseGetter(std::size_t i, SQLSMALLINT sqlType) {
    TODBCFieldDesc& desc = fieldDescs_[i];
    if (desc.Size == 0) {
        desc.GetData = desc.ODBCDataType == SQL_C_BINARY ? &GetLongBinary : &GetLongText;
        return;
    }
    const ODBCValueConverter convert = BoundValueConverter(desc.ODBCDataType);
    columns_[i].convert = convert ? convert : BoundValueConverter(SQL_C_WCHAR);
    desc.GetData = IsExactNumberType(sqlType) ? &GetExactNumber : &GetBound;
}

// Finds the value in the column's own buffer in row mode, or in the current row of the block.
// BufferLength must already hold this row's length and not the null mark, which Deliver sees to.
void TODBCReader::GetBound(TODBCReader& reader, std::int32_t id, QString& value) {
    const TODBCFieldDesc& desc = reader.fieldDescs_[std::size_t(id)];
    const std::byte* data = reader.hasBlobs_
                                ? static_cast<const std::byte*>(desc.Value())
                                : reader.currentRow_ + reader.columns_[std::size_t(id)].offset;
    value = reader.columns_[std::size_t(id)].convert(data, desc.BufferLength, desc.Size);
}

// The replacement expects a point in the converted text: "12.50" becomes "12,50" where the decimal
// separator is a comma.
void TODBCReader::GetExactNumber(TODBCReader& reader, std::int32_t id, QString& value) {
    GetBound(reader, id, value);
    value.replace(u'.', rtl::DefaultFormatSettings().decimalSeparator);
}

void TODBCReader::GetLongText(TODBCReader& reader, std::int32_t id, QString& value) {
    reader.ReadLong(std::size_t(id), false, value);
}

void TODBCReader::GetLongBinary(TODBCReader& reader, std::int32_t id, QString& value) {
    reader.ReadLong(std::size_t(id), true, value);
}

// With a fixed, a long and another fixed column, the first is bound and the third is left for
// SQLGetData in FetchRow. Without long columns all are bound.
bool TODBCReader::BindRowMode(QString& error) {
    // Columns after the first long one are read with SQLGetData in column
    // order, which every driver supports; binding them could break drivers
    // that forbid SQLGetData before a bound column.
    bool bound = true;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        TODBCFieldDesc& desc = fieldDescs_[i];
        desc.BufferLength = 0;
        if (desc.Size == 0) {
            bound = false;
            continue;
        }
        // Allocated for unbound columns too, as SQLGetData writes into the same buffer.
        desc.AllocateValue(std::size_t(desc.Size));
        columns_[i].bound = bound;
        // The driver keeps both addresses and writes to them at each fetch, so neither fieldDescs_
        // nor the value buffers may move while the statement is open.
        if (bound &&
            !ODBCSucceeded(ODBC().SQLBindCol(stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType,
                                             desc.Value(), desc.Size, &desc.BufferLength))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    return true;
}

// Lays out one record as each value followed by its aligned length indicator, then binds an array
// of such records. With 8-byte indicators, sizes 4 and 10 give values at 0 and 16, indicators at 8
// and 32, and a record of 40 bytes.
bool TODBCReader::BindBlockMode(QString& error) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        Column& column = columns_[i];
        column.offset = offset;
        column.indicator = AlignUp(offset + std::size_t(fieldDescs_[i].Size));
        // The distance from the previous column's value, not from the start of the record: 16 for
        // the second column of that example.
        fieldDescs_[i].FieldOffset =
            i == 0 ? 0 : std::int32_t(column.offset - columns_[i - 1].offset);
        offset = column.indicator + sizeof(SQLLEN);
    }
    // The minimum keeps the division below from dividing by zero when there are no columns.
    recordSize_ = std::max<std::size_t>(offset, sizeof(SQLLEN));
    // The lower bound of 1 still fetches one row when a record is wider than kMaxBlockBytes and
    // the division gives 0.
    blockRows_ = std::clamp<SQLULEN>(kMaxBlockBytes / recordSize_, 1, kBlockRows);
    fetchBuffer_.assign(blockRows_ * recordSize_, std::byte{0});

    struct Attribute {
        SQLINTEGER attribute;
        SQLPOINTER value;
        const char* failure;
    };
    // ODBC takes integer attributes through the pointer argument, hence the casts. The last entry
    // is a real address, where the driver stores the row count of each fetch.
    const Attribute attributes[] = {
        {SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(recordSize_),
         odbcmsg::kSetRowBindType},
        {SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows_),
         odbcmsg::kSetRowArraySize},
        {SQL_ATTR_ROWS_FETCHED_PTR, &numRowsFetched_, odbcmsg::kSetRowsFetchedPtr},
    };
    for (const Attribute& a : attributes) {
        if (!ODBCSucceeded(ODBC().SQLSetStmtAttrW(stmt_, a.attribute, a.value, 0))) {
            SetODBCError(error, a.failure, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    // Only the first record's addresses are bound; the driver adds recordSize_ for each further
    // row. fetchBuffer_ must therefore not be resized afterwards.
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        const TODBCFieldDesc& desc = fieldDescs_[i];
        std::byte* row = fetchBuffer_.data();
        if (!ODBCSucceeded(ODBC().SQLBindCol(
                stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType, row + columns_[i].offset, desc.Size,
                reinterpret_cast<SQLLEN*>(row + columns_[i].indicator)))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    // Equal counters mean an empty block, so the first ReadRecord fetches.
    currentRecord_ = numRowsFetched_ = 0;
    return true;
}

bool TODBCReader::Prepare() {
    logMessage_.ObjectName = connection_.Description;
    logMessage_.ObjectType = odbcmsg::kReaderObjectType;
    prepareWarning_.clear();
    atEnd_ = false;
    QString error;
    bool ok = OpenQuery(error);
    if (ok) {
        // Can be decided only now, since OpenQuery has just described the columns. One long column
        // puts the whole query in row mode.
        hasBlobs_ = connection_.DisableBulkFetch ||
                    std::any_of(fieldDescs_.begin(), fieldDescs_.end(),
                                [](const TODBCFieldDesc& d) { return d.Size == 0; });
        ok = hasBlobs_ ? BindRowMode(error) : BindBlockMode(error);
    }
    if (!ok) {
        Log(QStringLiteral("Error"), error);
        return false;
    }
    prepared_ = true;
    if (!hasBlobs_) {
        Log(QStringLiteral("Information"), odbcmsg::kUsingBulkFetch);
    }
    return true;
}

// Returns false at the end and keeps doing so without asking the driver again. `Data` needs an
// entry for every column.
bool TODBCReader::ReadRecord(TTrValues& Data) {
    if (atEnd_) {
        return false;
    }
    if (hasBlobs_) {
        return FetchRow(Data);
    }
    if (currentRecord_ >= numRowsFetched_ && !FetchBlock()) {
        return false;
    }
    DeliverBlockRow(Data);
    return true;
}

bool TODBCReader::Fetch() {
    const SQLRETURN result = ODBC().SQLFetch(stmt_);
    if (result == SQL_NO_DATA) {
        atEnd_ = true;
        return false;
    }
    // SQL_SUCCESS_WITH_INFO throws as well, so a value the driver reports as truncated is not
    // delivered.
    if (result != SQL_SUCCESS) {
        throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
    }
    return true;
}

bool TODBCReader::FetchRow(TTrValues& Data) {
    if (!Fetch()) {
        return false;
    }
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        TODBCFieldDesc& desc = fieldDescs_[i];
        // Read in the same loop as the long columns that Deliver fetches, so that the SQLGetData
        // calls follow the column order.
        if (desc.Size != 0 && !columns_[i].bound) {
            const SQLRETURN got = ODBC().SQLGetData(stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType,
                                                    desc.Value(), desc.Size, &desc.BufferLength);
            if (got != SQL_SUCCESS) {
                throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
            }
        }
        Deliver(i, Data[i]);
    }
    return true;
}

bool TODBCReader::FetchBlock() {
    if (!Fetch()) {
        return false;
    }
    currentRecord_ = 0;
    // Fetch has let the driver set numRowsFetched_; a block without rows counts as the end.
    if (numRowsFetched_ == 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

void TODBCReader::DeliverBlockRow(TTrValues& Data) {
    currentRow_ = fetchBuffer_.data() + currentRecord_ * recordSize_;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        // Copies the row's indicator to where Deliver and GetBound look for it, as in row mode.
        std::memcpy(&fieldDescs_[i].BufferLength, currentRow_ + columns_[i].indicator,
                    sizeof(SQLLEN));
        Deliver(i, Data[i]);
    }
    ++currentRecord_;
}

void TODBCReader::Deliver(std::size_t i, TTrValue& value) {
    TODBCFieldDesc& desc = fieldDescs_[i];
    // A long column must be read before its null state is known, since ReadLong sets BufferLength.
    // For the others the indicator is already there, and a null value never reaches the converter.
    if (desc.Size == 0) {
        desc.GetData(*this, std::int32_t(i), value.StrValue);
        value.ValueIsNull = desc.BufferLength == SQL_NULL_DATA;
        return;
    }
    value.ValueIsNull = desc.BufferLength == SQL_NULL_DATA;
    if (value.ValueIsNull) {
        value.StrValue.clear();
    } else {
        desc.GetData(*this, std::int32_t(i), value.StrValue);
    }
}

// A failed read is logged with the field name and does not throw, so the row goes on. BufferLength
// serves here only as a null mark, not as a length.
void TODBCReader::ReadLong(std::size_t i, bool binary, QString& value) {
    bool isNull = false;
    if (!ReadLongODBCValue(stmt_, SQLUSMALLINT(i + 1), binary, value, isNull)) {
        Log(QStringLiteral("Error"), odbcmsg::kGetDataLong +
                                         ODBCDiagnostics(stmt_, SQL_HANDLE_STMT) +
                                         odbcmsg::kFieldNameSuffix + fieldDescs_[i].FieldName);
    }
    fieldDescs_[i].BufferLength = isNull ? SQL_NULL_DATA : 0;
}

// The statement goes first, because the driver holds the addresses of the buffers released after
// it; the connection handles follow.
void TODBCReader::Finish() {
    if (stmt_) {
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    FreeODBCStatement(stmt_);
    for (TODBCFieldDesc& desc : fieldDescs_) {
        desc.ReleaseValue();
    }
    FreeODBCHandles(env_, dbc_);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::byte>().swap(fetchBuffer_);
    currentRow_ = nullptr;
    prepared_ = false;
    // Makes ReadRecord return false until Prepare is called again.
    atEnd_ = true;
}

}  // namespace kestrava
