#include "reader/odbc/odbc_reader.h"

#include <cstring>
#include <type_traits>

#include "core/connection/connection_strings.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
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
// First piece of a long value; later pieces are sized by what the driver
// reports as left, or 1 Mi units when it cannot tell.
constexpr SQLLEN kFirstPieceUnits = 8192;
constexpr SQLLEN kUnknownPieceUnits = 1 << 20;

std::size_t AlignUp(std::size_t value) {
    constexpr std::size_t kAlign = alignof(SQLLEN);
    return (value + kAlign - 1) / kAlign * kAlign;
}

template <typename T>
T ReadAs(const std::byte* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

QString Digits(long value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

QString DateText(int year, int month, int day) {
    return Digits(year, 4) + u'-' + Digits(month, 2) + u'-' + Digits(day, 2);
}

QString TimeText(int hour, int minute, int second, int milliseconds) {
    return Digits(hour, 2) + u':' + Digits(minute, 2) + u':' + Digits(second, 2) + u'.' +
           Digits(milliseconds, 3);
}

QString WideText(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    const qsizetype capacity = (size - qsizetype(sizeof(SQLWCHAR))) / 2;
    if (indicator < 0) {
        return QString::fromUtf16(text, std::char_traits<char16_t>::length(text));
    }
    return QString::fromUtf16(text, std::min<qsizetype>(indicator / 2, capacity));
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

bool TODBCReader::OpenQuery(QString& error) {
    const bool isODBC = connection_.ConnectionType == TDataSourceType::dsODBC;
    const QString dataSource =
        isODBC ? connection_.Server : GetODBCConnectionStringR(connection_, SQLServerDriver());
    if (!OpenODBCStatement(dataSource, {}, isODBC ? connection_.UserName : QString(),
                           isODBC ? connection_.Password : QString(), env_, dbc_, stmt_, error)) {
        return false;
    }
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
        columns_[i].getter = ChooseGetter(fieldDescs_[i], sqlType);
    }
    return true;
}

TODBCReader::Getter TODBCReader::ChooseGetter(const TODBCFieldDesc& desc, SQLSMALLINT sqlType) {
    if (desc.Size == 0) {
        return desc.ODBCDataType == SQL_C_BINARY ? Getter::kLongBinary : Getter::kLongWide;
    }
    switch (desc.ODBCDataType) {
        case SQL_C_SHORT:
            return Getter::kShort;
        case SQL_C_LONG:
            return Getter::kLong;
        case SQL_C_DOUBLE:
            return Getter::kDouble;
        case SQL_C_BIT:
            return Getter::kBit;
        case SQL_C_DATE:
        case SQL_C_TYPE_DATE:
            return Getter::kDate;
        case SQL_C_TIME:
        case SQL_C_TYPE_TIME:
            return Getter::kTime;
        case SQL_C_TIMESTAMP:
        case SQL_C_TYPE_TIMESTAMP:
            return Getter::kTimestamp;
        default:
            return IsExactNumberType(sqlType) ? Getter::kExactNumber : Getter::kWide;
    }
}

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
        desc.AllocateValue(std::size_t(desc.Size));
        columns_[i].bound = bound;
        if (bound &&
            !ODBCSucceeded(ODBC().SQLBindCol(stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType,
                                             desc.Value(), desc.Size, &desc.BufferLength))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    return true;
}

bool TODBCReader::BindBlockMode(QString& error) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        Column& column = columns_[i];
        column.offset = offset;
        column.indicator = AlignUp(offset + std::size_t(fieldDescs_[i].Size));
        fieldDescs_[i].FieldOffset =
            i == 0 ? 0 : std::int32_t(column.offset - columns_[i - 1].offset);
        offset = column.indicator + sizeof(SQLLEN);
    }
    recordSize_ = std::max<std::size_t>(offset, sizeof(SQLLEN));
    blockRows_ = std::clamp<SQLULEN>(kMaxBlockBytes / recordSize_, 1, kBlockRows);
    fetchBuffer_.assign(blockRows_ * recordSize_, std::byte{0});

    struct Attribute {
        SQLINTEGER attribute;
        SQLPOINTER value;
        const char* failure;
    };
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
        TTrValue& value = Data[i];
        if (desc.Size == 0) {
            value.ValueIsNull = ReadLong(i, value.StrValue);
            continue;
        }
        if (!columns_[i].bound) {
            const SQLRETURN got = ODBC().SQLGetData(stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType,
                                                    desc.Value(), desc.Size, &desc.BufferLength);
            if (got != SQL_SUCCESS) {
                throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
            }
        }
        value.ValueIsNull = desc.BufferLength == SQL_NULL_DATA;
        value.StrValue =
            value.ValueIsNull
                ? QString()
                : BoundText(i, static_cast<const std::byte*>(desc.Value()), desc.BufferLength);
    }
    return true;
}

bool TODBCReader::FetchBlock() {
    if (!Fetch()) {
        return false;
    }
    currentRecord_ = 0;
    if (numRowsFetched_ == 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

void TODBCReader::DeliverBlockRow(TTrValues& Data) {
    const std::byte* row = fetchBuffer_.data() + currentRecord_ * recordSize_;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        const SQLLEN indicator = ReadAs<SQLLEN>(row + columns_[i].indicator);
        fieldDescs_[i].BufferLength = indicator;
        TTrValue& value = Data[i];
        value.ValueIsNull = indicator == SQL_NULL_DATA;
        value.StrValue =
            value.ValueIsNull ? QString() : BoundText(i, row + columns_[i].offset, indicator);
    }
    ++currentRecord_;
}

QString TODBCReader::BoundText(std::size_t i, const std::byte* data, SQLLEN indicator) const {
    const TODBCFieldDesc& desc = fieldDescs_[i];
    switch (columns_[i].getter) {
        case Getter::kWide:
            return WideText(data, indicator, desc.Size);
        case Getter::kExactNumber: {
            QString text = WideText(data, indicator, desc.Size);
            text.replace(u'.', rtl::DefaultFormatSettings().decimalSeparator);
            return text;
        }
        case Getter::kShort:
            return QString::number(ReadAs<SQLSMALLINT>(data));
        case Getter::kLong:
            return QString::number(ReadAs<SQLINTEGER>(data));
        case Getter::kDouble:
            return rtl::FloatToStr(ReadAs<double>(data));
        case Getter::kBit:
            return QString::number(unsigned(ReadAs<unsigned char>(data)));
        case Getter::kDate: {
            const auto d = ReadAs<SQL_DATE_STRUCT>(data);
            return DateText(d.year, d.month, d.day) + QStringLiteral(" 00:00:00.000");
        }
        case Getter::kTime: {
            const auto t = ReadAs<SQL_TIME_STRUCT>(data);
            return TimeText(t.hour, t.minute, t.second, 0);
        }
        case Getter::kTimestamp: {
            const auto t = ReadAs<SQL_TIMESTAMP_STRUCT>(data);
            return DateText(t.year, t.month, t.day) + u' ' +
                   TimeText(t.hour, t.minute, t.second, int(t.fraction / 1000000));
        }
        case Getter::kLongWide:
        case Getter::kLongBinary:
            break;
    }
    return QString();
}

bool TODBCReader::ReadLong(std::size_t i, QString& value) {
    const bool wide = columns_[i].getter == Getter::kLongWide;
    const SQLSMALLINT cType = wide ? SQLSMALLINT(SQL_C_WCHAR) : SQLSMALLINT(SQL_C_BINARY);
    const std::size_t unit = wide ? sizeof(SQLWCHAR) : 1;
    const std::size_t terminator = wide ? 1 : 0;
    QByteArray bytes;
    std::size_t read = 0;  // units
    SQLLEN piece = kFirstPieceUnits;
    for (;;) {
        bytes.resize(qsizetype((read + std::size_t(piece) + terminator) * unit));
        SQLLEN indicator = 0;
        const SQLRETURN result =
            ODBC().SQLGetData(stmt_, SQLUSMALLINT(i + 1), cType, bytes.data() + read * unit,
                              SQLLEN((std::size_t(piece) + terminator) * unit), &indicator);
        if (result == SQL_NO_DATA) {
            break;
        }
        if (!ODBCSucceeded(result)) {
            value.clear();
            Log(QStringLiteral("Error"), odbcmsg::kGetDataLong +
                                             ODBCDiagnostics(stmt_, SQL_HANDLE_STMT) +
                                             odbcmsg::kFieldNameSuffix + fieldDescs_[i].FieldName);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            value.clear();
            return true;
        }
        const bool truncated =
            result == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || std::size_t(indicator) / unit > std::size_t(piece));
        if (!truncated) {
            read += std::size_t(indicator) / unit;
            break;
        }
        read += std::size_t(piece);
        piece = indicator == SQL_NO_TOTAL ? kUnknownPieceUnits
                                          : SQLLEN(std::size_t(indicator) / unit) - piece;
    }
    if (wide) {
        value = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                   qsizetype(read));
    } else {
        value = rtl::AnsiToString(QByteArrayView(bytes.constData(), qsizetype(read)));
    }
    return false;
}

void TODBCReader::Finish() {
    if (stmt_) {
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    FreeODBCStatement(stmt_);
    for (TODBCFieldDesc& desc : fieldDescs_) {
        desc.ReleaseValue();
    }
    FreeODBCHandles(env_, dbc_);
    std::vector<std::byte>().swap(fetchBuffer_);
    prepared_ = false;
    atEnd_ = true;
}

}  // namespace kestrava
