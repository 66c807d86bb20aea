/*
 * Runs one SQL statement over ODBC and delivers its rows as texts, one for each ReadRecord.
 * Prepare opens the query, describes the columns and chooses between block mode, where a fetch
 * fills fetchBuffer_ with many rows, and row mode, where it brings one. In both modes values that
 * did not fit or may have lost characters are read again by ReadWhole, and Deliver hands a column
 * over through the getter chosen for it. Callers use Prepare, then ReadRecord until it returns
 * false, then Finish, which the destructor calls as well.
 */
#include "reader/sources/database/odbc_reader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/connection/connection_strings.h"
#include "core/tools/paths.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_columns.h"
#include "dbclients/odbc/odbc_messages.h"
#include "platform/rtl/format_settings.h"
#include "reader/formats/access/access_file_check.h"
#include "reader/reader_error.h"

namespace kestrava {

// The driver writes straight through the address of BufferLength, so its width must match exactly.
static_assert(std::is_same_v<std::int64_t, SQLLEN>,
              "TODBCFieldDesc::BufferLength must be usable as a SQLLEN indicator");

namespace {

// A block never takes more than this; wide rows get fewer rows per fetch.
constexpr std::size_t kMaxBlockBytes = 32u << 20;

// Rounds up to the alignment of SQLLEN: with 8 bytes, 13 gives (13 + 7) / 8 * 8 = 16, and 16 stays
// 16.
std::size_t AlignUp(std::size_t value) {
    constexpr std::size_t kAlign = alignof(SQLLEN);
    return (value + kAlign - 1) / kAlign * kAlign;
}

// Values of these types are plain ASCII texts, and ShapeText puts the local decimal separator into
// them; a BIGINT has no point, so that step leaves it alone.
bool IsExactNumberType(SQLSMALLINT sqlType) {
    return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL || sqlType == SQL_BIGINT;
}

// C types whose values have one size, so a bound buffer always holds them.
bool IsFixedWidth(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_SHORT:
        case SQL_C_LONG:
        case SQL_C_SBIGINT:
        case SQL_C_DOUBLE:
        case SQL_C_BIT:
        case SQL_C_DATE:
        case SQL_C_TYPE_DATE:
        case SQL_C_TIME:
        case SQL_C_TYPE_TIME:
        case SQL_C_TIMESTAMP:
        case SQL_C_TYPE_TIMESTAMP:
            return true;
        default:
            return false;
    }
}

}  // namespace

TODBCReader::~TODBCReader() {
    Finish();
}

// ObjectName and ObjectType stay as Prepare set them; only status and text change from message to
// message.
void TODBCReader::Log(const QString& status, const QString& text) {
    logMessage_.Status = status;
    logMessage_.MessageText = text;
    if (onWriteToLog_) {
        onWriteToLog_(logMessage_);
    }
}

bool TODBCReader::OpenQuery(QString& error) {
    // Before the driver describes a type it does not know: its description
    // is then not a text the driver manager can read.
    if (connection_.ConnectionType == TDataSourceType::dsAccess) {
        error = AccessRefusal();
        if (!error.isEmpty()) {
            return false;
        }
    }
    // Only a plain ODBC source passes its user name and password separately; the other kinds hand
    // over just the string built from the connection.
    const bool isODBC = connection_.ConnectionType == TDataSourceType::dsODBC;
    const QString dataSource =
        isODBC ? connection_.Server : GetODBCConnectionStringR(connection_, SQLServerDriver());
    const QString userName = isODBC ? connection_.UserName : QString();
    const QString password = isODBC ? connection_.Password : QString();
    if (!OpenODBCStatement(dataSource, {}, userName, password, env_, dbc_, stmt_, error)) {
        return false;
    }
    // Becomes true only when the reconnection below has itself asked for utf8mb4.
    narrowIsUtf8_ = false;
    QString ignored;
    // The driver's name is known only once a connection exists, so the MariaDB options need a
    // second one.
    mariaDbDriver_ =
        GetODBCInfoText(dbc_, SQL_DRIVER_NAME, ignored).startsWith(QLatin1String("libmaodbc"));
    if (mariaDbDriver_) {
        // MariaDB's driver gives an 8-bit text in the connection's character
        // set, and from 3.1.17 on streams a forward-only result instead of
        // holding all of it, when the connection asks.
        QString text = dataSource.toUpper().contains(QLatin1String("DRIVER="))
                           ? dataSource
                           : QStringLiteral("DSN=") + ConnectionStringValue(dataSource);
        // By now text is a connection string in either case, a bare data source name having become
        // "DSN=...", so credentials and options can be appended.
        text = ODBCStringWithCredentials(text, userName, password);
        const QString upper = text.toUpper();
        // A character set named in the user's own string wins. Nothing is appended then, and 8-bit
        // texts are not taken for UTF-8.
        const bool ownCharset = upper.contains(QLatin1String("CHARSET="));
        if (!ownCharset) {
            text += QStringLiteral(";CHARSET=utf8mb4");
        }
        if (!upper.contains(QLatin1String("NO_CACHE=")) && !upper.contains(QLatin1String("STREAMRS="))) {
            text += QStringLiteral(";NO_CACHE=1");
        }
        FreeODBCStatement(stmt_);
        FreeODBCHandles(env_, dbc_);
        // The error text of this attempt is dropped, because the first connection has shown that
        // the data source works without the options.
        if (OpenODBCStatement(text, {}, {}, {}, env_, dbc_, stmt_, ignored)) {
            narrowIsUtf8_ = !ownCharset;
        } else {
            // A driver that refuses the options serves as it did.
            FreeODBCStatement(stmt_);
            FreeODBCHandles(env_, dbc_);
            if (!OpenODBCStatement(dataSource, {}, userName, password, env_, dbc_, stmt_, error)) {
                return false;
            }
        }
    }
    if (!ODBCSucceeded(ODBC().SQLSetStmtAttrW(stmt_, SQL_ATTR_CURSOR_TYPE,
                                              reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                                              0))) {
        // Not fatal: the message is kept in prepareWarning_ and the statement runs with the
        // driver's own cursor type.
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
    // The count belongs to the whole result, so the column number in the call has no meaning here.
    SQLLEN count = 0;
    if (!ODBCSucceeded(
            ODBC().SQLColAttributeW(stmt_, 1, SQL_DESC_COUNT, nullptr, 0, nullptr, &count))) {
        SetODBCError(error, odbcmsg::kColAttribute, stmt_, SQL_HANDLE_STMT);
        return false;
    }
    // fieldDescs_ and columns_ run in parallel, one entry per result column. Both get their final
    // size here, before binding, because row mode gives the driver the address of each bound
    // BufferLength and a later resize would leave it pointing at freed memory.
    fieldDescs_.assign(std::size_t(std::max<SQLLEN>(count, 0)), TODBCFieldDesc());
    columns_.assign(fieldDescs_.size(), Column());
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        SQLSMALLINT sqlType = 0;
        if (!DescribeODBCColumn(stmt_, SQLUSMALLINT(i + 1), fieldDescs_[i], error, &sqlType)) {
            return false;
        }
        // The C type alone does not show whether a text is a number, a time or a GUID, so the SQL
        // type goes along.
        ChooseGetter(i, sqlType);
    }
    return true;
}

// Returns an empty text when nothing speaks against the driver. The answer is remembered for the
// file and its table or statement, so opening the same query again does not repeat the check.
QString TODBCReader::AccessRefusal() {
    const QString file = LocalPath(ReplaceCommonDocumentsDir(connection_.SourceFile)).remove(u'"');
    const QString key = file + u'\n' + (connection_.IsTable ? connection_.Table : statement_);
    if (key != accessChecked_) {
        accessChecked_ = key;
        accessRefusal_ = connection_.IsTable ? AccessDriverRefusal(file, connection_.Table)
                                             : AccessDriverRefusal(file, {}, statement_);
    }
    return accessRefusal_;
}

// Sets the column's flags from its C and SQL types. BindRowMode may still turn a variable column
// into a whole one.
void TODBCReader::ChooseGetter(std::size_t i, SQLSMALLINT sqlType) {
    TODBCFieldDesc& desc = fieldDescs_[i];
    Column& column = columns_[i];
    column.variable = !IsFixedWidth(desc.ODBCDataType);
    // Size 0 marks a column without a usable length limit. It gets no buffer, is read by ReadWhole
    // and forces row mode.
    column.whole = desc.Size == 0;
    column.binary = desc.ODBCDataType == SQL_C_BINARY;
    column.exactNumber = IsExactNumberType(sqlType);
    column.time = sqlType == SQL_TIME || sqlType == SQL_TYPE_TIME;
    column.asciiText = column.exactNumber || column.time || sqlType == SQL_GUID ||
                       sqlType == kSqlSsTime2;
    column.accessDate =
        connection_.ConnectionType == TDataSourceType::dsAccess &&
        (desc.ODBCDataType == SQL_C_TIMESTAMP || desc.ODBCDataType == SQL_C_TYPE_TIMESTAMP);
    column.convert = BoundValueConverter(desc.ODBCDataType);
    desc.GetData = column.whole ? &GetWhole : &GetBound;
}

// With a comma as decimal separator "12.50" becomes "12,50"; with a point the text stays as the
// driver gave it.
void TODBCReader::ShapeText(const Column& column, QString& value) {
    if (column.exactNumber) {
        const QChar separator = rtl::DefaultFormatSettings().decimalSeparator;
        if (separator != u'.') {
            value.replace(u'.', separator);
        }
    } else if (column.time) {
        value = ODBCTimeText(value);
    }
}

void TODBCReader::GetBound(TODBCReader& reader, std::int32_t id, QString& value) {
    const TODBCFieldDesc& desc = reader.fieldDescs_[std::size_t(id)];
    const Column& column = reader.columns_[std::size_t(id)];
    // ReadWhole has stored the complete, already shaped text; the bound buffer holds only a part
    // of it or a form that may have lost characters.
    if (column.cut) {
        value = column.text;
        return;
    }
    const std::byte* data = reader.BoundData(std::size_t(id));
    // mdbtools gives an empty day for the dates it cannot convert, which no
    // date has.
    if (column.accessDate) {
        SQL_TIMESTAMP_STRUCT t;
        std::memcpy(&t, data, sizeof t);
        if (t.day == 0) {
            throw ReaderError(QStringLiteral("The Access driver cannot read the date of field %1: "
                                             "it reads no date before 30 December 1899 or after "
                                             "the year 4637")
                                  .arg(desc.FieldName));
        }
    }
    if (column.narrow) {
        // ASCII or UTF-8 (FetchRow read any other text again).
        Utf8Text(reinterpret_cast<const char*>(data), qsizetype(desc.BufferLength), value);
    } else {
        column.convert(data, desc.BufferLength, desc.Size, value);
    }
    if (column.variable) {
        ShapeText(column, value);
    }
}

// The driver keeps room for a terminator, so less than Size fits. An 8-bit buffer of 21 bytes
// holds 20: length 20 is whole, length 21 is cut. SQL_NO_TOTAL means the driver could not tell the
// length and counts as cut.
bool TODBCReader::IsCut(std::size_t i) const {
    const TODBCFieldDesc& desc = fieldDescs_[i];
    const SQLLEN terminator = columns_[i].narrow || desc.ODBCDataType == SQL_C_CHAR ? 1
                              : desc.ODBCDataType == SQL_C_WCHAR               ? SQLLEN(sizeof(SQLWCHAR))
                                                                                 : 0;
    return desc.BufferLength == SQL_NO_TOTAL || desc.BufferLength > desc.Size - terminator;
}

// Looks at BufferLength bytes, so the value must not be cut: the length would then reach past the
// buffer. NeedsReading tests IsCut first for this reason.
bool TODBCReader::IsAscii(std::size_t i) const {
    const auto* text = reinterpret_cast<const unsigned char*>(BoundData(i));
    return std::all_of(text, text + fieldDescs_[i].BufferLength,
                       [](unsigned char c) { return c < 0x80; });
}

// In row mode a column has its own buffer; in block mode it lies in the current row, so
// currentRow_ must be set before.
const std::byte* TODBCReader::BoundData(std::size_t i) const {
    return hasBlobs_ ? static_cast<const std::byte*>(fieldDescs_[i].Value())
                     : currentRow_ + columns_[i].offset;
}

// The order of the tests matters: NULL has no length to compare, and IsAscii may only see a value
// that fits.
bool TODBCReader::NeedsReading(std::size_t i) const {
    const Column& column = columns_[i];
    return column.variable && fieldDescs_[i].BufferLength != SQL_NULL_DATA &&
           (IsCut(i) || (column.narrow && !narrowIsUtf8_ && !IsAscii(i)));
}

SQLUINTEGER TODBCReader::GetDataExtensions() const {
    SQLUINTEGER extensions = 0;
    if (!ODBCSucceeded(ODBC().SQLGetInfoW(dbc_, SQL_GETDATA_EXTENSIONS, &extensions,
                                          sizeof extensions, nullptr))) {
        // No answer counts as no extension, which leads the callers to the more cautious way of
        // reading.
        return 0;
    }
    return extensions;
}

// FetchRow has called ReadWhole for this column just before, so the text belongs to the current
// row.
void TODBCReader::GetWhole(TODBCReader& reader, std::int32_t id, QString& value) {
    value = reader.columns_[std::size_t(id)].text;
}

bool TODBCReader::BindRowMode(QString& error) {
    // A value that did not fit its bound buffer is read again with SQLGetData,
    // which needs the driver's leave to do so on a bound column.
    const bool getDataBound = (GetDataExtensions() & SQL_GD_BOUND) != 0;
    // Columns after the first one read with SQLGetData are read so too, in
    // column order, which every driver supports; binding them could break
    // drivers that forbid SQLGetData before a bound column.
    bool bound = true;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        TODBCFieldDesc& desc = fieldDescs_[i];
        Column& column = columns_[i];
        desc.BufferLength = 0;
        // For the columns INTEGER, long text, VARCHAR, DATE: the first is bound, the second is
        // whole, the third becomes whole because it follows it, and the DATE keeps a buffer but is
        // filled by SQLGetData.
        if (column.variable && (!bound || !getDataBound)) {
            column.whole = true;
            desc.GetData = &GetWhole;
        }
        if (column.whole) {
            bound = false;
            continue;
        }
        // Allocated for unbound fixed-width columns too, since FetchRow passes this buffer to
        // SQLGetData.
        desc.AllocateValue(std::size_t(desc.Size));
        columns_[i].bound = bound;
        // Some drivers take far longer to give a text in UTF-16 than in 8 bits.
        // Numbers, times and GUIDs are ASCII in every 8-bit encoding (a value
        // that is not, as SQLite may store, is read again in UTF-16); other
        // texts only where the 8-bit encoding is known to hold every character.
        column.narrow = bound && getDataBound && desc.ODBCDataType == SQL_C_WCHAR &&
                        (column.asciiText || narrowIsUtf8_);
        if (bound && !ODBCSucceeded(ODBC().SQLBindCol(
                         stmt_, SQLUSMALLINT(i + 1),
                         column.narrow ? SQLSMALLINT(SQL_C_CHAR) : desc.ODBCDataType,
                         desc.Value(), desc.Size, &desc.BufferLength))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    return true;
}

// Lays the columns of a row out one after another, each value followed by its aligned length
// indicator. With an 8-byte SQLLEN, sizes 4 and 42 give offsets 0 and 16, indicators at 8 and 64,
// and a record of 72 bytes.
bool TODBCReader::BindBlockMode(QString& error, bool& unsupported) {
    unsupported = false;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        Column& column = columns_[i];
        column.offset = offset;
        column.indicator = AlignUp(offset + std::size_t(fieldDescs_[i].Size));
        // The distance from the previous column, not from the start of the row.
        fieldDescs_[i].FieldOffset =
            i == 0 ? 0 : std::int32_t(column.offset - columns_[i - 1].offset);
        offset = column.indicator + sizeof(SQLLEN);
    }
    // Keeps the size above zero for a result without columns, as the next line divides by it.
    recordSize_ = std::max<std::size_t>(offset, sizeof(SQLLEN));
    // Records of 72 bytes would allow 466,033 rows in 32 MiB, subject to the cap kBlockRows; a
    // record wider than the limit still gets one row.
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
            const auto codes = ODBCDiagnosticCodes(stmt_, SQL_HANDLE_STMT);
            // IM001 is the ODBC state for a function the driver does not support. Only this one
            // lets Prepare fall back to row mode; other failures end it.
            unsupported = !codes.empty() && codes.front().state == QLatin1String("IM001");
            SetODBCError(error, a.failure, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        const TODBCFieldDesc& desc = fieldDescs_[i];
        Column& column = columns_[i];
        // As in row mode: a text that is not what the 8-bit form promises is
        // read again, from its row of the block.
        column.narrow =
            desc.ODBCDataType == SQL_C_WCHAR && (column.asciiText || narrowIsUtf8_);
        // Only the first row is bound. The driver finds row r by adding r * recordSize_, which the
        // row bind type above told it.
        std::byte* row = fetchBuffer_.data();
        if (!ODBCSucceeded(ODBC().SQLBindCol(
                stmt_, SQLUSMALLINT(i + 1),
                column.narrow ? SQLSMALLINT(SQL_C_CHAR) : desc.ODBCDataType,
                row + column.offset, desc.Size,
                reinterpret_cast<SQLLEN*>(row + column.indicator)))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt_, SQL_HANDLE_STMT);
            return false;
        }
    }
    // Equal values mean "block used up", so the first ReadRecord fetches.
    currentRecord_ = numRowsFetched_ = 0;
    return true;
}

// A failure here is logged and returned as false, whereas ReadRecord throws.
bool TODBCReader::Prepare() {
    logMessage_.ObjectName = connection_.Description;
    logMessage_.ObjectType = odbcmsg::kReaderObjectType;
    prepareWarning_.clear();
    atEnd_ = false;
    QString error;
    bool ok = OpenQuery(error);
    if (ok) {
        // A text may outgrow its bound buffer: a block holds texts only where
        // the driver reads a value again from any row of a block. MariaDB's
        // driver (3.1.15) gives the block's last row wherever it is positioned.
        const SQLUINTEGER extensions = GetDataExtensions();
        const bool readAgainInBlock = !mariaDbDriver_ && (extensions & SQL_GD_BLOCK) != 0 &&
                                      (extensions & SQL_GD_BOUND) != 0;
        // Despite its name, hasBlobs_ stands for row mode in general: it is also set on request,
        // for variable columns the driver cannot read again inside a block, and after the fallback
        // below.
        hasBlobs_ = connection_.DisableBulkFetch ||
                    std::any_of(columns_.begin(), columns_.end(), [&](const Column& c) {
                        return c.whole || (c.variable && !readAgainInBlock);
                    });
        bool unsupported = false;
        ok = hasBlobs_ ? BindRowMode(error) : BindBlockMode(error, unsupported);
        // A driver without block fetch (mdbtools) is read row by row.
        if (!ok && unsupported) {
            hasBlobs_ = true;
            // This failure comes from the statement attributes, before any column is bound, so the
            // driver holds no column address in the buffer dropped here.
            std::vector<std::byte>().swap(fetchBuffer_);
            ok = BindRowMode(error);
        }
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
    // Once the end is seen or Finish has run, the driver is not asked again.
    if (atEnd_) {
        return false;
    }
    if (hasBlobs_) {
        return FetchRow(Data);
    }
    // For 250 rows in blocks of 100 this fetches at the start and after rows 100, 200 and 250; the
    // last fetch finds the end.
    if (currentRecord_ >= numRowsFetched_ && !FetchBlock()) {
        return false;
    }
    DeliverBlockRow(Data);
    return true;
}

// Passes SQL_SUCCESS_WITH_INFO back, because only the callers can tell whether a cut value
// explains the warning. Errors throw.
SQLRETURN TODBCReader::Fetch() {
    const SQLRETURN result = ODBC().SQLFetch(stmt_);
    if (result == SQL_NO_DATA) {
        atEnd_ = true;
    } else if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) {
        throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
    }
    return result;
}

bool TODBCReader::FetchRow(TTrValues& Data) {
    const SQLRETURN fetched = Fetch();
    if (fetched == SQL_NO_DATA) {
        return false;
    }
    // Read before SQLGetData replaces them.
    const QString warning =
        fetched == SQL_SUCCESS ? QString() : ODBCDiagnostics(stmt_, SQL_HANDLE_STMT);
    bool anyCut = false;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        TODBCFieldDesc& desc = fieldDescs_[i];
        Column& column = columns_[i];
        // The flag holds for one row; left set, GetBound would return the text of an earlier row.
        column.cut = false;
        if (column.whole) {
            ReadWhole(i);
        } else if (!column.bound) {
            // These are fixed-width columns behind a whole one. A value of fixed size cannot be
            // cut, so even a mere warning counts as a failure.
            const SQLRETURN got = ODBC().SQLGetData(stmt_, SQLUSMALLINT(i + 1), desc.ODBCDataType,
                                                    desc.Value(), desc.Size, &desc.BufferLength);
            if (got != SQL_SUCCESS) {
                throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
            }
        } else if (NeedsReading(i)) {
            // IsCut must be asked before ReadWhole, which overwrites BufferLength.
            anyCut = anyCut || IsCut(i);
            ReadWhole(i);
            // From here on this means "take column.text", also for a value that fitted but was not
            // ASCII.
            column.cut = true;
        }
        Deliver(i, Data[i]);
    }
    // A warning that no cut value explains stops the read.
    if (fetched == SQL_SUCCESS_WITH_INFO && !anyCut) {
        throw ReaderError(warning);
    }
    return true;
}

bool TODBCReader::FetchBlock() {
    const SQLRETURN fetched = Fetch();
    if (fetched == SQL_NO_DATA) {
        return false;
    }
    currentRecord_ = 0;
    if (fetched != SQL_SUCCESS) {
        // Read before SQLGetData replaces them.
        const QString warning = ODBCDiagnostics(stmt_, SQL_HANDLE_STMT);
        // A warning that no cut value explains stops the read.
        bool anyCut = false;
        // The warning covers the block as a whole, so its rows are searched until the first cut
        // value turns up.
        for (SQLULEN r = 0; r < numRowsFetched_ && !anyCut; ++r) {
            currentRow_ = fetchBuffer_.data() + r * recordSize_;
            for (std::size_t i = 0; i < fieldDescs_.size() && !anyCut; ++i) {
                LoadIndicator(i);
                anyCut = columns_[i].variable && fieldDescs_[i].BufferLength != SQL_NULL_DATA &&
                         IsCut(i);
            }
        }
        if (!anyCut) {
            throw ReaderError(warning);
        }
    }
    // A fetch that succeeds without rows counts as the end; otherwise a row left over in the
    // buffer would be delivered.
    if (numRowsFetched_ == 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

// Copies the row's indicator to where row mode has it, so IsCut, GetBound and Deliver work alike
// in both modes.
void TODBCReader::LoadIndicator(std::size_t i) {
    std::memcpy(&fieldDescs_[i].BufferLength, currentRow_ + columns_[i].indicator,
                sizeof(SQLLEN));
}

void TODBCReader::DeliverBlockRow(TTrValues& Data) {
    currentRow_ = fetchBuffer_.data() + currentRecord_ * recordSize_;
    bool positioned = false;
    for (std::size_t i = 0; i < fieldDescs_.size(); ++i) {
        Column& column = columns_[i];
        LoadIndicator(i);
        column.cut = NeedsReading(i);
        if (column.cut) {
            // SQLGetData reads from the row the cursor is positioned on. One call per row is
            // enough, made at the first column that needs it. SQLSetPos counts from 1, so record 0
            // is row 1.
            if (!positioned &&
                !ODBCSucceeded(ODBC().SQLSetPos(stmt_, SQLSETPOSIROW(currentRecord_ + 1),
                                                SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
                throw ReaderError(ODBCDiagnostics(stmt_, SQL_HANDLE_STMT));
            }
            positioned = true;
            ReadWhole(i);
        }
        Deliver(i, Data[i]);
    }
    ++currentRecord_;
}

// Expects BufferLength to describe the current row. The text is cleared for NULL because the
// caller's row is reused and would keep the previous value.
void TODBCReader::Deliver(std::size_t i, TTrValue& value) {
    TODBCFieldDesc& desc = fieldDescs_[i];
    value.ValueIsNull = desc.BufferLength == SQL_NULL_DATA;
    if (value.ValueIsNull) {
        value.StrValue.clear();
    } else {
        desc.GetData(*this, std::int32_t(i), value.StrValue);
    }
}

// Leaves the full text in column.text and the outcome in BufferLength, replacing what the bound
// fetch had put there.
void TODBCReader::ReadWhole(std::size_t i) {
    Column& column = columns_[i];
    TODBCFieldDesc& desc = fieldDescs_[i];
    // The first piece takes what the driver says the column holds.
    const SQLLEN unit = column.binary ? 1 : SQLLEN(sizeof(SQLWCHAR));
    // Counted in units, not bytes: a Size of 42 with 2-byte characters asks for 21 first, an
    // unknown size for 8192.
    const SQLLEN firstPiece = desc.Size > 0 ? desc.Size / unit : 8192;
    bool isNull = false;
    if (!ReadLongODBCValue(stmt_, SQLUSMALLINT(i + 1), column.binary, column.text, isNull,
                           firstPiece)) {
        const QString failure =
            ODBCDiagnostics(stmt_, SQL_HANDLE_STMT) + odbcmsg::kFieldNameSuffix + desc.FieldName;
        // A column with a known size stops the read, even where BindRowMode has made it a whole
        // one.
        if (desc.Size != 0) {
            throw ReaderError(odbcmsg::kGetData + failure);
        }
        // A long value that cannot be read is logged and left empty.
        Log(QStringLiteral("Error"), odbcmsg::kGetDataLong + failure);
    }
    if (!isNull) {
        ShapeText(column, column.text);
    }
    // This length is in characters, not bytes. Only the difference between NULL and not NULL is
    // used afterwards, since the getters take column.text as it is.
    desc.BufferLength = isNull ? SQL_NULL_DATA : SQLLEN(column.text.size());
}

void TODBCReader::Finish() {
    if (stmt_) {
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    // The statement goes before the value buffers, because the driver holds their addresses for as
    // long as the columns are bound.
    FreeODBCStatement(stmt_);
    for (TODBCFieldDesc& desc : fieldDescs_) {
        desc.ReleaseValue();
    }
    FreeODBCHandles(env_, dbc_);
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<std::byte>().swap(fetchBuffer_);
    currentRow_ = nullptr;
    prepared_ = false;
    // Makes ReadRecord return false instead of fetching from a freed statement.
    atEnd_ = true;
}

}  // namespace kestrava
