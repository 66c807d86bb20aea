/*
 * Runs Oracle SQL through the ODBC driver manager: logon, statements with named variables, array
 * inserts with an error per row, and cursors that deliver text. ParseOracleMarkers turns the named
 * markers into positional ones, ParameterBlock lays out and binds the values and feeds LOBs to the
 * driver, and ExecuteRows works out which rows of an array failed. ODBCCursor fetches blocks when
 * every column is small enough, else single rows. The statements share one connection, which LogOn
 * stores as its last step. Autocommit is off, so changes last only after Commit, and LogOff rolls
 * back.
 */
#include "dbclients/oracle/oracle_odbc_session.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cstring>

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"
#include "dbclients/odbc/odbc_values.h"
#include "dbclients/oracle/oracle_messages.h"

namespace kestrava {

namespace {

// In bytes. The number is even, so a piece of UTF-16 text holds whole code units.
constexpr SQLLEN kPutDataPiece = 32768;

// The diagnostics of `handle` as a TOracleError: the first record's native
// code (Oracle's error number) and every record's text.
[[noreturn]] void Fail(SQLHANDLE handle, SQLSMALLINT handleType, const QString& Mask = {}) {
    // The diagnostics must be read before the handle is freed or used for another call, which
    // would discard them. A handle without records gives code 0.
    const std::vector<ODBCDiagnosticCode> codes = ODBCDiagnosticCodes(handle, handleType);
    QString text = ODBCDiagnostics(handle, handleType).trimmed();
    // LogOn passes the password as the mask, in case a driver's message quotes it. An empty mask
    // is left out because an empty search text matches at every position.
    if (!Mask.isEmpty()) {
        text.replace(Mask, QStringLiteral("***"));
    }
    throw TOracleError(codes.empty() ? 0 : int(codes.front().nativeError), text);
}

// SQL_NO_DATA does not pass as success here. Callers for which it is a normal answer test for it
// first.
void Check(SQLRETURN result, SQLHANDLE handle, SQLSMALLINT handleType) {
    if (!ODBCSucceeded(result)) {
        Fail(handle, handleType);
    }
}

// A statement handle freed on every way out.
struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    Statement() = default;
    // A copy would free the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (h) {
            ODBC().SQLFreeStmt(h, SQL_CLOSE);
        }
        FreeODBCStatement(h);
    }
};

void Prepare(SQLHDBC dbc, Statement& stmt, const QString& sql) {
    QString error;
    // Without a statement there is nothing to ask but the connection, so the reason is read from
    // there.
    if (!AllocODBCStatement(dbc, stmt.h, error)) {
        Fail(dbc, SQL_HANDLE_DBC);
    }
    Check(ODBC().SQLPrepareW(stmt.h, ODBCText(sql), SQL_NTS), stmt.h, SQL_HANDLE_STMT);
}

// Keeps the driver's own type and unclamped size beside the public column, for the cursor's choice
// of fetch method and for LoaderColumns.
struct DescribedColumn {
    TOracleColumn column;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
};

bool IsBinaryType(SQLSMALLINT sqlType) {
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

bool IsNumericType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            return true;
        default:
            return false;
    }
}

// Works on a statement that is only prepared, as in Describe and LoaderColumns, and on one that
// has run, as in the cursor. A statement without a result set has no columns and gives an empty
// vector.
std::vector<DescribedColumn> DescribeColumns(SQLHSTMT stmt) {
    SQLSMALLINT count = 0;
    Check(ODBC().SQLNumResultCols(stmt, &count), stmt, SQL_HANDLE_STMT);
    std::vector<DescribedColumn> columns(std::size_t(std::max<SQLSMALLINT>(count, 0)));
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        std::array<SQLWCHAR, 256> name{};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
        DescribedColumn& d = columns[i - 1];
        Check(ODBC().SQLDescribeColW(stmt, i, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                     &d.sqlType, &d.size, &digits, &nullable),
              stmt, SQL_HANDLE_STMT);
        std::array<SQLWCHAR, 128> typeName{};
        SQLSMALLINT typeLength = 0;
        // This call takes its buffer size in bytes, while SQLDescribeColW takes it in characters;
        // hence the multiplication here alone.
        Check(ODBC().SQLColAttributeW(stmt, i, SQL_DESC_TYPE_NAME, typeName.data(),
                                      SQLSMALLINT(typeName.size() * sizeof(SQLWCHAR)), &typeLength,
                                      nullptr),
              stmt, SQL_HANDLE_STMT);
        const TOracleTypeCode code = OracleTypeCodeOf(FromODBCText(typeName.data()));
        d.column.Name = FromODBCText(name.data());
        d.column.TypeCode = code.Code;
        d.column.National = code.National;
        // Long types can report more than an int holds, so the public size stops at 2147483647.
        // d.size keeps the full number.
        d.column.Size = int(std::min<SQLULEN>(d.size, 0x7fffffff));
        // For these types the ODBC size is the number of digits: NUMBER(10,2), reported as a
        // decimal, gets precision 10 and scale 2. Other types keep the column's initial values.
        if (IsNumericType(d.sqlType)) {
            d.column.Precision = d.column.Size;
            d.column.Scale = digits;
        }
        d.column.Nullable = nullable != SQL_NO_NULLS;
    }
    return columns;
}

// How a variable's values are bound.
enum class BindKind { Text, Integer, Float, Date, Binary };

// Groups the Oracle types by the C type in which their values travel. Types that are not listed,
// LONG and the character LOBs among them, go as text.
BindKind KindOf(int type) {
    switch (type) {
        case oratype::kInteger:
            return BindKind::Integer;
        case oratype::kFloat:
            return BindKind::Float;
        case oratype::kDate:
            return BindKind::Date;
        case oratype::kRaw:
        case oratype::kLongRaw:
        case oratype::kBlob:
            return BindKind::Binary;
        default:
            return BindKind::Text;
    }
}

// Selects the long SQL type for a text or binary parameter in Size. Whether the value is sent in
// pieces is another matter, which depends on the value having a LOB.
bool IsLongType(int type) {
    return type == oratype::kLong || type == oratype::kLongRaw || type == oratype::kClob ||
           type == oratype::kNClob || type == oratype::kBlob;
}

QString TextOf(const TOracleValue& v) {
    return v.Lob ? v.Lob->Text : v.Value.toString();
}

// A LOB other than a BLOB gives its text as UTF-8. A plain value that is not a byte array becomes
// Latin-1, which has no place for characters above U+00FF.
QByteArray BytesOf(const TOracleValue& v) {
    if (v.Lob) {
        return v.Lob->Type == oratype::kBlob ? v.Lob->Bytes : v.Lob->Text.toUtf8();
    }
    return v.Value.typeId() == QMetaType::QByteArray ? v.Value.toByteArray()
                                                     : v.Value.toString().toLatin1();
}

[[noreturn]] void BadValue(const TOracleVariable& var, const TOracleValue& v) {
    throw TOracleError(0, oramsg::BadValue(var.Name, TextOf(v)));
}

// Rounds up to a multiple of 8: 36 becomes 40, and 40 stays. This keeps the length indicators
// aligned, which are written and read through SQLLEN pointers.
std::size_t Align8(std::size_t n) {
    return (n + 7) & ~std::size_t(7);
}

// The parameters of one statement, bound row-wise: per row one record that
// holds, per marker, its length indicator and its value.
class ParameterBlock {
  public:
    // Lays out one record and then fills it for each row. A name that occurs twice in the SQL gets
    // two parameters with a copy of the value each. With an 8-byte SQLLEN, an integer followed by
    // a text of at most 5 units has indicators at 0 and 16, values at 8 and 24, and a record of 40
    // bytes (24 + 12, rounded up).
    ParameterBlock(const TOracleMarkers& markers, const TOracleVariables& vars,
                   const std::vector<TOracleValues>& values, int rows)
        : FVars(vars), FValues(values), FRows(rows) {
        for (const QString& name : markers.Order) {
            const auto found = std::find_if(vars.begin(), vars.end(), [&](const auto& v) {
                return v.Name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (found == vars.end()) {
                throw TOracleError(0, oramsg::UndeclaredVariable(name));
            }
            Param p;
            p.var = std::size_t(found - vars.begin());
            // Values are held per variable in the order of declaration, then per row. This test
            // lets the later loops index the rows without checks of their own.
            if (p.var >= values.size() || values[p.var].size() < std::size_t(rows)) {
                throw TOracleError(0, oramsg::UnboundVariable(name));
            }
            p.kind = KindOf(found->Type);
            // A LOB goes by SQLPutData only when there is a single row. In an array its content is
            // copied into the records like any other value.
            p.atExec = rows == 1 && values[p.var][0].Lob != nullptr;
            // Needs atExec, which decides whether the value takes room in the record, and sets
            // element, on which the offsets below depend. The order of these lines matters.
            Size(p, *found);
            p.indicator = FRecordSize;
            p.offset = FRecordSize + sizeof(SQLLEN);
            FRecordSize = Align8(p.offset + std::size_t(p.element));
            FParams.push_back(p);
        }
        // Allocated once, when the record size is final. Bind hands out addresses inside this
        // buffer, so it must not grow or move afterwards.
        FData.assign(FRecordSize * std::size_t(std::max(rows, 1)), std::byte{});
        for (int r = 0; r < rows; ++r) {
            for (const Param& p : FParams) {
                Fill(p, r);
            }
        }
    }

    std::size_t RecordSize() const { return FRecordSize; }
    bool Empty() const { return FParams.empty(); }

    // Binds the parameters to the record of `row` (row-wise binding moves
    // on from there).
    void Bind(SQLHSTMT stmt, int row = 0) {
        std::byte* record = FData.data() + FRecordSize * std::size_t(row);
        for (std::size_t i = 0; i < FParams.size(); ++i) {
            const Param& p = FParams[i];
            // For a LOB the address is a token that SQLParamData gives back: parameter 0 has token
            // 1, and PutData subtracts 1 again. Counting from 1 keeps the token from being a null
            // pointer.
            SQLPOINTER data = p.atExec ? reinterpret_cast<SQLPOINTER>(i + 1) : record + p.offset;
            auto* indicator = reinterpret_cast<SQLLEN*>(record + p.indicator);
            Check(ODBC().SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, p.cType,
                                          p.sqlType, p.columnSize, p.digits, data,
                                          p.atExec ? 0 : p.element, indicator),
                  stmt, SQL_HANDLE_STMT);
        }
    }

    // Sends the LOBs of a single row as the driver asks for them; the
    // result of the execution.
    SQLRETURN PutData(SQLHSTMT stmt, SQLRETURN result) {
        // Each SQLParamData finishes the value before it and names the next one by its token. The
        // call after the last value returns the result of the execution itself. A result other
        // than SQL_NEED_DATA passes straight through, so callers can use this for statements
        // without LOBs too.
        while (result == SQL_NEED_DATA) {
            SQLPOINTER token = nullptr;
            result = ODBC().SQLParamData(stmt, &token);
            if (result != SQL_NEED_DATA) {
                break;
            }
            const Param& p = FParams[reinterpret_cast<std::size_t>(token) - 1];
            const TOracleValue& v = FValues[p.var][0];
            QByteArray bytes;
            if (p.kind == BindKind::Binary) {
                bytes = BytesOf(v);
            } else {
                const QString text = TextOf(v);
                bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                   text.size() * qsizetype(sizeof(char16_t)));
            }
            for (qsizetype at = 0; at < bytes.size();) {
                // A text of 20000 units is 40000 bytes and goes in pieces of 32768 and 7232. If
                // the unit at byte 32766 is a high surrogate, the pieces are 32766 and 7234
                // instead.
                SQLLEN piece = std::min<SQLLEN>(kPutDataPiece, bytes.size() - at);
                if (p.kind != BindKind::Binary && at + piece < bytes.size()) {
                    // A piece of wide text never splits a surrogate pair.
                    char16_t last = 0;
                    std::memcpy(&last, bytes.constData() + at + piece - 2, sizeof last);
                    if (QChar::isHighSurrogate(last)) {
                        piece -= 2;
                    }
                }
                Check(ODBC().SQLPutData(stmt, bytes.data() + at, piece), stmt, SQL_HANDLE_STMT);
                at += piece;
            }
            // The loop above sends nothing for an empty value, yet the driver waits for data, so
            // one piece of length 0 is sent.
            if (bytes.isEmpty()) {
                Check(ODBC().SQLPutData(stmt, bytes.data(), 0), stmt, SQL_HANDLE_STMT);
            }
        }
        return result;
    }

  private:
    struct Param {
        std::size_t var = 0;
        BindKind kind = BindKind::Text;
        bool atExec = false;
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 0;
        SQLSMALLINT digits = 0;
        SQLLEN element = 0;
        std::size_t indicator = 0;
        std::size_t offset = 0;
    };

    // Chooses the C type, the SQL type and the room in the record. The rows of an array share one
    // binding, so text and binary take the longest value of any row.
    void Size(Param& p, const TOracleVariable& var) {
        const bool isLong = IsLongType(var.Type);
        switch (p.kind) {
            case BindKind::Integer:
                p.cType = SQL_C_SBIGINT;
                p.sqlType = SQL_BIGINT;
                p.element = sizeof(std::int64_t);
                p.columnSize = 19;
                return;
            case BindKind::Float:
                // One text value in any row switches the parameter for all rows, since an array
                // has a single C type per parameter. SizeDecimalText also changes the kind, so
                // that Fill takes its text branch.
                if (HasText(p)) {
                    // Exact decimals travel as text, never through a double.
                    SizeDecimalText(p);
                    return;
                }
                p.cType = SQL_C_DOUBLE;
                p.sqlType = SQL_DOUBLE;
                p.element = sizeof(double);
                p.columnSize = 15;
                return;
            case BindKind::Date:
                p.cType = SQL_C_TYPE_TIMESTAMP;
                p.sqlType = SQL_TYPE_TIMESTAMP;
                p.element = sizeof(SQL_TIMESTAMP_STRUCT);
                // The lengths of a timestamp written as yyyy-mm-dd hh:mm:ss.fff, with 3 digits of
                // fraction to match the milliseconds Fill writes.
                p.columnSize = 23;
                p.digits = 3;
                return;
            case BindKind::Binary: {
                p.cType = SQL_C_BINARY;
                p.sqlType = isLong ? SQL_LONGVARBINARY : SQL_VARBINARY;
                // Starts at 1 so that columnSize does not become 0 when every value is empty or
                // null.
                qsizetype most = 1;
                for (int r = 0; r < FRows; ++r) {
                    most = std::max(most, BytesOf(FValues[p.var][std::size_t(r)]).size());
                }
                p.element = p.atExec ? 0 : SQLLEN(most);
                p.columnSize = SQLULEN(most);
                return;
            }
            case BindKind::Text: {
                p.cType = SQL_C_WCHAR;
                p.sqlType = isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                qsizetype most = 1;
                for (int r = 0; r < FRows; ++r) {
                    most = std::max(most, TextOf(FValues[p.var][std::size_t(r)]).size());
                }
                // One more unit leaves room for a terminator, so a longest text of 5 units takes
                // 12 bytes. A LOB needs no room here, but columnSize still states its real length.
                p.element = p.atExec ? 0 : SQLLEN((most + 1) * qsizetype(sizeof(SQLWCHAR)));
                p.columnSize = SQLULEN(most);
                return;
            }
        }
    }

    bool HasText(const Param& p) const {
        for (int r = 0; r < FRows; ++r) {
            const TOracleValue& v = FValues[p.var][std::size_t(r)];
            if (!v.IsNull() && v.Value.typeId() == QMetaType::QString) {
                return true;
            }
        }
        return false;
    }

    // Binds numbers as wide text that the database reads as NUMERIC. The longest text and the
    // longest fraction are taken separately over all rows: "-12.345" has 7 characters with the
    // point at index 3, so columnSize is 7, digits is 7 - 3 - 1 = 3 and element is 16 bytes.
    void SizeDecimalText(Param& p) {
        qsizetype most = 1;
        qsizetype fraction = 0;
        for (int r = 0; r < FRows; ++r) {
            const QString text = TextOf(FValues[p.var][std::size_t(r)]);
            most = std::max(most, text.size());
            const qsizetype point = text.indexOf(u'.');
            if (point >= 0) {
                fraction = std::max(fraction, text.size() - point - 1);
            }
        }
        p.kind = BindKind::Text;
        p.cType = SQL_C_WCHAR;
        p.sqlType = SQL_NUMERIC;
        p.columnSize = SQLULEN(most);
        p.digits = SQLSMALLINT(fraction);
        p.element = SQLLEN((most + 1) * qsizetype(sizeof(SQLWCHAR)));
    }

    void Fill(const Param& p, int row) {
        std::byte* record = FData.data() + FRecordSize * std::size_t(row);
        auto* indicator = reinterpret_cast<SQLLEN*>(record + p.indicator);
        std::byte* data = record + p.offset;
        const TOracleValue& v = FValues[p.var][std::size_t(row)];
        const TOracleVariable& var = FVars[p.var];
        // A null needs only its indicator. It is tested before atExec, so a LOB that counts as
        // null is bound as a null and not asked for later.
        if (v.IsNull()) {
            *indicator = SQL_NULL_DATA;
            return;
        }
        if (p.atExec) {
            // Some drivers size their buffer from the announced length.
            const qsizetype bytes = p.kind == BindKind::Binary
                                        ? BytesOf(v).size()
                                        : TextOf(v).size() * qsizetype(sizeof(SQLWCHAR));
            *indicator = SQL_LEN_DATA_AT_EXEC(SQLLEN(bytes));
            return;
        }
        switch (p.kind) {
            case BindKind::Integer: {
                bool ok = false;
                const qint64 n = v.Value.toLongLong(&ok);
                // Text is accepted if it reads as an integer. A value that does not convert throws
                // while the block is being built, before any row has been executed.
                if (!ok) {
                    BadValue(var, v);
                }
                std::memcpy(data, &n, sizeof n);
                *indicator = sizeof n;
                return;
            }
            case BindKind::Float: {
                bool ok = false;
                const double d = v.Value.toDouble(&ok);
                if (!ok) {
                    BadValue(var, v);
                }
                std::memcpy(data, &d, sizeof d);
                *indicator = sizeof d;
                return;
            }
            case BindKind::Date: {
                const QDateTime t = v.Value.toDateTime();
                if (!t.isValid()) {
                    BadValue(var, v);
                }
                SQL_TIMESTAMP_STRUCT ts{};
                ts.year = SQLSMALLINT(t.date().year());
                ts.month = SQLUSMALLINT(t.date().month());
                ts.day = SQLUSMALLINT(t.date().day());
                ts.hour = SQLUSMALLINT(t.time().hour());
                ts.minute = SQLUSMALLINT(t.time().minute());
                ts.second = SQLUSMALLINT(t.time().second());
                // The fraction counts nanoseconds, so 250 milliseconds become 250000000.
                ts.fraction = SQLUINTEGER(t.time().msec()) * 1000000u;
                std::memcpy(data, &ts, sizeof ts);
                *indicator = sizeof ts;
                return;
            }
            case BindKind::Binary: {
                const QByteArray bytes = BytesOf(v);
                std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
                *indicator = SQLLEN(bytes.size());
                return;
            }
            case BindKind::Text: {
                const QString text = TextOf(v);
                // No terminator is copied; the driver goes by the indicator, which counts bytes
                // and not characters.
                std::memcpy(data, text.utf16(), std::size_t(text.size()) * sizeof(SQLWCHAR));
                *indicator = SQLLEN(text.size()) * SQLLEN(sizeof(SQLWCHAR));
                return;
            }
        }
    }

    // References, not copies: the variables and values must live until PutData has returned. The
    // filled records do not depend on them after that.
    const TOracleVariables& FVars;
    const std::vector<TOracleValues>& FValues;
    int FRows;
    std::vector<Param> FParams;
    std::size_t FRecordSize = 0;
    std::vector<std::byte> FData;
};

// One diagnostic record of a statement with the parameter row it names
// (from 0; -1 when the driver names none).
struct RowDiagnostic {
    SQLLEN row = -1;
    int code = 0;
    QString text;
};

// Reads the records from 1 on until the driver has no more. A message longer than the buffer is
// cut, but the call still counts as success.
std::vector<RowDiagnostic> RowDiagnostics(SQLHSTMT stmt) {
    std::vector<RowDiagnostic> result;
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, 1024> message{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        if (!ODBCSucceeded(ODBC().SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, record, state.data(),
                                                 &nativeError, message.data(),
                                                 SQLSMALLINT(message.size()), &length))) {
            return result;
        }
        SQLLEN row = SQL_NO_ROW_NUMBER;
        if (!ODBCSucceeded(ODBC().SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, record,
                                                   SQL_DIAG_ROW_NUMBER, &row, SQL_IS_INTEGER,
                                                   nullptr))) {
            row = SQL_NO_ROW_NUMBER;
        }
        const QString s = FromODBCText(state.data()).trimmed();
        if (s.startsWith(QStringLiteral("01"))) {
            continue;  // warnings
        }
        // ODBC counts parameter rows from 1 and uses negative numbers for "none" and "unknown", so
        // 3 becomes 2 and anything up to 0 becomes -1.
        result.push_back({row > 0 ? row - 1 : -1, int(nativeError),
                          s + ' ' + FromODBCText(message.data()).trimmed()});
    }
}

// The diagnostic of parameter row `row`, else the first one that names no
// row; taken from `diags` so it is given once.
TOracleRowError TakeRowError(std::vector<RowDiagnostic>& diags, int row) {
    auto found = std::find_if(diags.begin(), diags.end(),
                              [&](const RowDiagnostic& d) { return d.row == row; });
    if (found == diags.end()) {
        found = std::find_if(diags.begin(), diags.end(),
                             [](const RowDiagnostic& d) { return d.row < 0; });
    }
    if (found == diags.end()) {
        return {row, 0, QString::fromLatin1(oramsg::kRowFailed)};
    }
    // Copied before the erase, which destroys the record.
    TOracleRowError e{row, found->code, found->text};
    diags.erase(found);
    return e;
}

// Executes a prepared statement for `rows` rows of `block`; the failing
// rows, numbered from 0. A driver that stops at a failing row is given the
// rows after it again; one without parameter arrays gets one row at a time.
std::vector<TOracleRowError> ExecuteRows(SQLHSTMT stmt, ParameterBlock& block, int rows,
                                         bool arrays) {
    std::vector<TOracleRowError> errors;
    // Binds to the record of row 0. The array path moves on from there by offset, the single row
    // needs nothing more.
    block.Bind(stmt);
    if (rows == 1) {
        // Only this path calls PutData, which fits ParameterBlock: it marks LOBs for sending in
        // pieces only when there is one row.
        const SQLRETURN result = block.PutData(stmt, ODBC().SQLExecute(stmt));
        if (!ODBCSucceeded(result) && result != SQL_NO_DATA) {
            std::vector<RowDiagnostic> diags = RowDiagnostics(stmt);
            errors.push_back(TakeRowError(diags, 0));
        }
        return errors;
    }
    if (!arrays) {
        for (int r = 0; r < rows; ++r) {
            // Binding again moves every address to the record of row r, so no value is copied. The
            // statement still has its default of one parameter set.
            block.Bind(stmt, r);
            const SQLRETURN result = ODBC().SQLExecute(stmt);
            if (!ODBCSucceeded(result) && result != SQL_NO_DATA) {
                std::vector<RowDiagnostic> diags = RowDiagnostics(stmt);
                errors.push_back(TakeRowError(diags, r));
            }
        }
        return errors;
    }
    // The starting value SQL_PARAM_UNUSED marks rows the driver did not reach, and all rows if the
    // driver writes no statuses.
    std::vector<SQLUSMALLINT> status(std::size_t(rows), SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    SQLULEN offset = 0;
    // A bind type other than 0 means row-wise binding: the driver finds row k at the bound address
    // plus the offset plus k times the record size.
    Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                 reinterpret_cast<SQLPOINTER>(block.RecordSize()), 0),
          stmt, SQL_HANDLE_STMT);
    // The driver reads the variable through this pointer at each execution, so the loop can begin
    // at a later row without binding again.
    Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), stmt,
          SQL_HANDLE_STMT);
    Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), stmt,
          SQL_HANDLE_STMT);
    // Failed rows without a diagnostic of their own: a driver that fails
    // the whole array for one row (and undoes it) marks them all.
    std::vector<int> retry;
    int start = 0;
    while (start < rows) {
        const int count = rows - start;
        // With 10 rows and a driver that stops at row 3, statuses 0 to 3 are set and last is 3.
        // The next run has start 4, count 6 and an offset of 4 records.
        offset = SQLULEN(start) * block.RecordSize();
        processed = 0;
        Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMSET_SIZE,
                                     reinterpret_cast<SQLPOINTER>(SQLULEN(count)), 0),
              stmt, SQL_HANDLE_STMT);
        // Moved along with start, so the status of row k of this run is at start + k. Row numbers
        // in the diagnostics count within the run as well.
        Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data() + start, 0),
              stmt, SQL_HANDLE_STMT);
        const SQLRETURN result = ODBC().SQLExecute(stmt);
        const bool failed = !ODBCSucceeded(result) && result != SQL_NO_DATA;
        // An array with some failed rows may end as SQL_SUCCESS_WITH_INFO, so the diagnostics are
        // read for that result too.
        std::vector<RowDiagnostic> diags = failed || result == SQL_SUCCESS_WITH_INFO
                                               ? RowDiagnostics(stmt)
                                               : std::vector<RowDiagnostic>{};
        int last = -1;  // the last row of this run the driver reports on
        bool anyFailed = false;
        for (int k = 0; k < count; ++k) {
            const SQLUSMALLINT s = status[std::size_t(start + k)];
            if (s == SQL_PARAM_ERROR) {
                anyFailed = true;
                const auto named = std::find_if(diags.begin(), diags.end(),
                                                [&](const RowDiagnostic& d) { return d.row == k; });
                if (named == diags.end()) {
                    // Not an error yet: the row runs alone later, when a diagnostic can only be
                    // about it.
                    retry.push_back(start + k);
                } else {
                    errors.push_back({start + k, named->code, named->text});
                    diags.erase(named);
                }
            }
            if (s != SQL_PARAM_UNUSED && s != SQL_PARAM_DIAG_UNAVAILABLE) {
                last = k;
            }
        }
        // With start 4, count 6 and processed 3, row 6 (4 + 2) failed and the next run starts at
        // 7. A processed count of 0 or beyond the run points at no row, so the whole call throws.
        if (failed && !anyFailed) {
            // No status names the row: the last one processed failed.
            if (processed == 0 || processed > SQLULEN(count)) {
                Fail(stmt, SQL_HANDLE_STMT);
            }
            last = int(processed) - 1;
            TOracleRowError e = TakeRowError(diags, last);
            e.Row = start + last;
            errors.push_back(e);
        }
        if (last < 0) {
            if (!failed) {
                break;  // a driver that keeps no status ran every row
            }
            last = 0;
        }
        start += last + 1;
    }
    if (!retry.empty()) {
        SQLUSMALLINT one = SQL_PARAM_UNUSED;
        // Bind sets the address of the row itself. An offset left from the loop would be added to
        // it and lead to another row's record.
        offset = 0;
        Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMSET_SIZE,
                                     reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0),
              stmt, SQL_HANDLE_STMT);
        Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_STATUS_PTR, &one, 0), stmt,
              SQL_HANDLE_STMT);
        for (const int r : retry) {
            block.Bind(stmt, r);
            const SQLRETURN result = ODBC().SQLExecute(stmt);
            if (!ODBCSucceeded(result) && result != SQL_NO_DATA) {
                std::vector<RowDiagnostic> diags = RowDiagnostics(stmt);
                TOracleRowError e = TakeRowError(diags, 0);
                // The error was looked up as row 0 of a run of one; the caller needs the row's
                // place in the array.
                e.Row = r;
                errors.push_back(e);
            }
        }
        // Errors of retried rows were added at the end, so sorting puts the rows back in ascending
        // order.
        std::sort(errors.begin(), errors.end(),
                  [](const TOracleRowError& a, const TOracleRowError& b) { return a.Row < b.Row; });
    }
    Check(ODBC().SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0), stmt,
          SQL_HANDLE_STMT);
    return errors;
}

// Delivers the rows of an executed statement with each value as text. It either binds a buffer for
// a block of rows or reads the columns one at a time after each fetch; one unsuitable column puts
// the whole result on the second way. In block mode the driver holds addresses inside this object,
// so it must stay where it was built.
class ODBCCursor : public TOracleCursor {
  public:
    ODBCCursor(std::unique_ptr<Statement> stmt, std::unique_ptr<ParameterBlock> params)
        : FStmt(std::move(stmt)), FParams(std::move(params)) {
        const std::vector<DescribedColumn> described = DescribeColumns(FStmt->h);
        bool block = !described.empty();
        for (const DescribedColumn& d : described) {
            FColumns.push_back(d.column);
            FBinary.push_back(IsBinaryType(d.sqlType));
            // A size of 0 gives no length to build a buffer from, and for long or binary data a
            // fixed buffer per row is no fit.
            if (d.size == 0 || d.size > SQLULEN(TOracleODBCSession::kBlockColumnChars) ||
                IsBinaryType(d.sqlType) || d.sqlType == SQL_WLONGVARCHAR ||
                d.sqlType == SQL_LONGVARCHAR) {
                block = false;
            }
        }
        if (block) {
            BindBlock(described);
        }
        FTexts.resize(FColumns.size());
        FNulls.resize(FColumns.size());
    }

    const std::vector<TOracleColumn>& Columns() const override { return FColumns; }

    bool Next() override {
        if (FAtEnd) {
            return false;
        }
        // Before the first fetch both numbers are 0, and 1 < 0 is false, so the first call goes on
        // to fetch without a start flag.
        if (FBlock && FCurrent + 1 < FFetched) {
            ++FCurrent;
            DeliverBlockRow();
            return true;
        }
        const SQLRETURN result =
            FBlock ? ODBC().SQLFetchScroll(FStmt->h, SQL_FETCH_NEXT, 0) : ODBC().SQLFetch(FStmt->h);
        // The end is remembered in FAtEnd, so further calls of Next answer false without fetching
        // past the end.
        if (result == SQL_NO_DATA || (FBlock && ODBCSucceeded(result) && FFetched == 0)) {
            FAtEnd = true;
            return false;
        }
        Check(result, FStmt->h, SQL_HANDLE_STMT);
        // Counts fetch calls: one per block in block mode, one per row otherwise.
        ++FFetches;
        if (FBlock) {
            FCurrent = 0;
            DeliverBlockRow();
            return true;
        }
        // Nothing is bound in this mode, so the columns are read after the fetch, in ascending
        // order, the only order some drivers allow.
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            bool isNull = false;
            if (!ReadLongODBCValue(FStmt->h, SQLUSMALLINT(i + 1), FBinary[i], FTexts[i], isNull)) {
                Fail(FStmt->h, SQL_HANDLE_STMT);
            }
            FNulls[i] = isNull;
        }
        return true;
    }

    bool IsNull(int i) const override { return FNulls[std::size_t(i)]; }
    int Fetches() const override { return FFetches; }
    QString Text(int i) const override { return FTexts[std::size_t(i)]; }

  private:
    void BindBlock(const std::vector<DescribedColumn>& described) {
        for (const DescribedColumn& d : described) {
            // Room for surrogate pairs and the terminator.
            const std::size_t element = (std::size_t(d.size) * 2 + 1) * sizeof(SQLWCHAR);
            FOffsets.push_back(FRecordSize);
            FElements.push_back(element);
            // A column of 10 characters has an element of 42 bytes. With an 8-byte indicator that
            // makes 50, so the next column starts at 56.
            FRecordSize = Align8(FRecordSize + sizeof(SQLLEN) + element);
        }
        FBuffer.assign(FRecordSize * std::size_t(TOracleSession::kReadBuffer), std::byte{});
        SQLHSTMT h = FStmt->h;
        Check(ODBC().SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE,
                                     reinterpret_cast<SQLPOINTER>(FRecordSize), 0),
              h, SQL_HANDLE_STMT);
        Check(ODBC().SQLSetStmtAttrW(
                  h, SQL_ATTR_ROW_ARRAY_SIZE,
                  reinterpret_cast<SQLPOINTER>(SQLULEN(TOracleSession::kReadBuffer)), 0),
              h, SQL_HANDLE_STMT);
        // The driver writes the number of rows here at each fetch. Next depends on it for a last
        // block that is not full.
        Check(ODBC().SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0), h,
              SQL_HANDLE_STMT);
        for (std::size_t i = 0; i < FOffsets.size(); ++i) {
            auto* indicator = reinterpret_cast<SQLLEN*>(FBuffer.data() + FOffsets[i]);
            Check(ODBC().SQLBindCol(h, SQLUSMALLINT(i + 1), SQL_C_WCHAR,
                                    FBuffer.data() + FOffsets[i] + sizeof(SQLLEN),
                                    SQLLEN(FElements[i]), indicator),
                  h, SQL_HANDLE_STMT);
        }
        FBlock = true;
    }

    void DeliverBlockRow() {
        const std::byte* record = FBuffer.data() + FRecordSize * std::size_t(FCurrent);
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            SQLLEN indicator = 0;
            std::memcpy(&indicator, record + FOffsets[i], sizeof indicator);
            FNulls[i] = indicator == SQL_NULL_DATA;
            if (FNulls[i]) {
                // Without this the text of the row before would still be readable under a null.
                FTexts[i].clear();
                continue;
            }
            // A negative length other than the null mark gives no usable size, and a length that
            // leaves no room for the terminator means the text was cut: a 42-byte element holds at
            // most 40 bytes of text. Such a value is refused rather than delivered short.
            if (indicator < 0 || std::size_t(indicator) + sizeof(SQLWCHAR) > FElements[i]) {
                throw TOracleError(0, oramsg::ValueTooLong(FColumns[i].Name));
            }
            FTexts[i] = FromODBCText(
                reinterpret_cast<const SQLWCHAR*>(record + FOffsets[i] + sizeof(SQLLEN)),
                qsizetype(indicator) / qsizetype(sizeof(SQLWCHAR)));
        }
    }

    std::unique_ptr<Statement> FStmt;
    // Not read by the cursor. It is kept because the statement still has the addresses of these
    // parameters bound.
    std::unique_ptr<ParameterBlock> FParams;
    std::vector<TOracleColumn> FColumns;
    std::vector<bool> FBinary;
    std::vector<QString> FTexts;
    std::vector<bool> FNulls;
    bool FAtEnd = false;
    bool FBlock = false;
    int FFetches = 0;
    std::vector<std::size_t> FOffsets;
    std::vector<std::size_t> FElements;
    std::size_t FRecordSize = 0;
    std::vector<std::byte> FBuffer;
    SQLULEN FFetched = 0;
    SQLULEN FCurrent = 0;
};

// Oracle's date format of the loader in Qt's notation.
QString QtDateFormat(QString format) {
    format.replace(QStringLiteral("YYYY"), QStringLiteral("yyyy"));
    format.replace(QStringLiteral("DD"), QStringLiteral("dd"));
    format.replace(QStringLiteral("HH24"), QStringLiteral("HH"));
    format.replace(QStringLiteral("MI"), QStringLiteral("mm"));
    format.replace(QStringLiteral("SS"), QStringLiteral("ss"));
    format.replace(QStringLiteral("FF"), QStringLiteral("zzz"));
    return format;
}

}  // namespace

// A setting is taken as it is, without a look at the installed drivers. Otherwise the first name
// that starts with Oracle wins, in the order of the list.
QString ChooseOracleODBCDriver(const QString& Setting, const QStringList& Installed) {
    if (!Setting.isEmpty()) {
        return Setting;
    }
    for (const QString& driver : Installed) {
        if (driver.startsWith(QStringLiteral("Oracle"), Qt::CaseInsensitive)) {
            return driver;
        }
    }
    throw TOracleError(0, QString::fromLatin1(oramsg::kNoDriver));
}

TOracleODBCDialect OracleODBCDialect() {
    TOracleODBCDialect d;
    // Called at each logon, so a change of the environment variable or of the installed drivers
    // counts from the next logon on.
    d.ConnectionText = [](const QString& Database) {
        QStringList installed;
        QString error;
        try {
            GetODBCDrivers(installed, error);
        } catch (const ODBCLoadError& e) {
            // Passed on as TOracleError, so that a caller of the session has one exception type to
            // handle.
            throw TOracleError(0, QString::fromLocal8Bit(e.what()));
        }
        const QString driver =
            ChooseOracleODBCDriver(qEnvironmentVariable("KESTRAVA_ORACLE_ODBC_DRIVER"), installed);
        return QStringLiteral("DRIVER={") + driver + QStringLiteral("};DBQ=") +
               ConnectionStringValue(Database);
    };
    // The bytes of one accented letter in the database character set.
    d.CharacterSizeQuery = QStringLiteral("select lengthb(unistr('\\00E9')) from dual");
    d.DirectPathHint = QStringLiteral("/*+ APPEND_VALUES */");
    return d;
}

TOracleODBCSession::TOracleODBCSession(TOracleODBCDialect Dialect) : FDialect(std::move(Dialect)) {}

TOracleODBCSession::~TOracleODBCSession() {
    LogOff();
}

void TOracleODBCSession::RequireConnection() const {
    if (!Connected()) {
        throw TOracleError(0, QString::fromLatin1(oramsg::kNotLoggedOn));
    }
}

void TOracleODBCSession::LogOn(ToraConnectAs Mode, const QString& UserName, const QString& Password,
                               const QString& Database) {
    // The old session ends first, so a logon that is refused further down still leaves the object
    // logged off.
    LogOff();
    if (Mode != ToraConnectAs::ocaNormal) {
        throw TOracleError(0, QString::fromLatin1(oramsg::kNoPrivilegedLogon));
    }
    try {
        LoadODBC();
    } catch (const ODBCLoadError& e) {
        throw TOracleError(0, QString::fromLocal8Bit(e.what()));
    }
    QString text = FDialect.ConnectionText(Database);
    // With both empty, the login is left out of the text altogether, which differs from sending an
    // empty user name. One of them alone is enough for both keys to be sent.
    if (!UserName.isEmpty() || !Password.isEmpty()) {
        text += QStringLiteral(";UID=") + ConnectionStringValue(UserName) +
                QStringLiteral(";PWD=") + ConnectionStringValue(Password);
    }
    QString error;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!AllocODBCConnection(env, dbc, error)) {
        // The environment may exist although the connection does not, so both handles are handed
        // over.
        FreeODBCHandles(env, dbc);
        throw TOracleError(0, error);
    }
    std::array<SQLWCHAR, 1024> out{};
    SQLSMALLINT outLength = 0;
    const SQLRETURN result =
        ODBC().SQLDriverConnectW(dbc, nullptr, ODBCText(text), SQL_NTS, out.data(),
                                 SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!ODBCSucceeded(result)) {
        // Fail reads the diagnostics from dbc, so the handles can be freed only after it has built
        // its exception.
        try {
            Fail(dbc, SQL_HANDLE_DBC, Password);
        } catch (...) {
            FreeODBCHandles(env, dbc);
            throw;
        }
    }
    // Without this the driver would commit each statement by itself, and Rollback would have
    // nothing to undo.
    if (!SetAutoCommitOff(dbc, error)) {
        FreeODBCHandles(env, dbc);
        throw TOracleError(0, error);
    }
    // A driver that does not say how it runs parameter arrays keeps no row
    // statuses for them.
    SQLUINTEGER arrays = 0;
    SQLSMALLINT length = 0;
    // False when the driver does not answer or gives another value; ExecuteRows then sends one row
    // at a time.
    FParameterArrays = ODBCSucceeded(ODBC().SQLGetInfoW(dbc, SQL_PARAM_ARRAY_ROW_COUNTS, &arrays,
                                                        sizeof arrays, &length)) &&
                       (arrays == SQL_PARC_BATCH || arrays == SQL_PARC_NO_BATCH);
    // Stored only when every step has succeeded. The exits above free their local handles, so the
    // members do not hold a connection that is half set up.
    FEnv = env;
    FDbc = dbc;
    // The number belonged to the database before; CharacterSize asks the new one when it is first
    // needed.
    FCharacterSize = 0;
}

void TOracleODBCSession::LogOff() {
    if (Connected()) {
        QString ignored;
        // ODBC refuses to disconnect while a transaction is open. The error is dropped because the
        // destructor comes through here and must not throw.
        ODBCRollback(FDbc, ignored);
    }
    FreeODBCHandles(FEnv, FDbc);
}

int TOracleODBCSession::CharacterSize() {
    RequireConnection();
    // 0 means not asked yet. At least 1 is stored, so an empty result or a text that is no number
    // does not lead to the query running again.
    if (FCharacterSize == 0) {
        std::unique_ptr<TOracleCursor> cursor = Open(FDialect.CharacterSizeQuery, {}, {});
        FCharacterSize = cursor->Next() ? std::max(1, cursor->Text(0).toInt()) : 1;
    }
    return FCharacterSize;
}

std::vector<TOracleColumn> TOracleODBCSession::Describe(const QString& Sql) {
    RequireConnection();
    Statement stmt;
    // The statement is prepared and not executed, so its markers need no values and it changes
    // nothing.
    Prepare(FDbc, stmt, ParseOracleMarkers(Sql).Positional);
    std::vector<TOracleColumn> columns;
    for (const DescribedColumn& d : DescribeColumns(stmt.h)) {
        columns.push_back(d.column);
    }
    return columns;
}

std::unique_ptr<TOracleCursor> TOracleODBCSession::Open(const QString& Sql,
                                                        const TOracleVariables& Variables,
                                                        const TOracleValues& Values) {
    RequireConnection();
    const TOracleMarkers markers = ParseOracleMarkers(Sql);
    auto stmt = std::make_unique<Statement>();
    Prepare(FDbc, *stmt, markers.Positional);
    // ParameterBlock expects values per variable and then per row, so each single value becomes a
    // column of one row.
    std::vector<TOracleValues> columns;
    for (const TOracleValue& v : Values) {
        columns.push_back({v});
    }
    // The block refers to columns and Variables without copying them. Nothing reads them after
    // PutData, so they may end with this call although the cursor keeps the block.
    auto params = std::make_unique<ParameterBlock>(markers, Variables, columns, 1);
    params->Bind(stmt->h);
    Check(params->PutData(stmt->h, ODBC().SQLExecute(stmt->h)), stmt->h, SQL_HANDLE_STMT);
    // Only the pointers move. The statement and the block stay at their places on the heap, so the
    // bound addresses remain valid.
    return std::make_unique<ODBCCursor>(std::move(stmt), std::move(params));
}

qint64 TOracleODBCSession::Execute(const QString& Sql, const TOracleVariables& Variables,
                                   const TOracleValues& Values) {
    RequireConnection();
    const TOracleMarkers markers = ParseOracleMarkers(Sql);
    Statement stmt;
    Prepare(FDbc, stmt, markers.Positional);
    std::vector<TOracleValues> columns;
    for (const TOracleValue& v : Values) {
        columns.push_back({v});
    }
    ParameterBlock params(markers, Variables, columns, 1);
    params.Bind(stmt.h);
    const SQLRETURN result = params.PutData(stmt.h, ODBC().SQLExecute(stmt.h));
    // The statement ran but met no row. Check would take this answer for an error, so it is sorted
    // out first.
    if (result == SQL_NO_DATA) {
        return 0;
    }
    Check(result, stmt.h, SQL_HANDLE_STMT);
    SQLLEN rows = 0;
    // Drivers give -1 when they know no count, for example after a DDL statement; the caller gets
    // 0.
    if (!ODBCSucceeded(ODBC().SQLRowCount(stmt.h, &rows)) || rows < 0) {
        rows = 0;
    }
    return rows;
}

std::vector<TOracleRowError> TOracleODBCSession::ExecuteArray(
    const QString& Sql, const TOracleVariables& Variables, const std::vector<TOracleValues>& Values,
    int Rows) {
    RequireConnection();
    if (Rows <= 0) {
        return {};
    }
    const TOracleMarkers markers = ParseOracleMarkers(Sql);
    Statement stmt;
    Prepare(FDbc, stmt, markers.Positional);
    // A missing variable or a value that does not convert throws here, before any row is sent.
    // Failures of single rows come back as a list, and the other rows stay in the open
    // transaction.
    ParameterBlock params(markers, Variables, Values, Rows);
    return ExecuteRows(stmt.h, params, Rows, FParameterArrays);
}

// Makes an empty LOB in memory and needs no connection. Its content reaches the database when a
// statement binds it.
std::shared_ptr<TOracleLob> TOracleODBCSession::CreateTemporaryLob(int Type) {
    auto lob = std::make_shared<TOracleLob>();
    lob->Type = Type;
    return lob;
}

std::vector<TDplColumn> TOracleODBCSession::LoaderColumns(const QString& Table) {
    RequireConnection();
    Statement stmt;
    // Prepared only, so the column types come back without a row being read.
    Prepare(FDbc, stmt, QStringLiteral("select * from ") + Table);
    std::vector<TDplColumn> columns;
    for (const DescribedColumn& d : DescribeColumns(stmt.h)) {
        TDplColumn c;
        c.Name = d.column.Name;
        switch (d.sqlType) {
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_TINYINT:
                c.Type = TDplType::dpInteger;
                break;
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                // NUMBER(9) loads as an integer, NUMBER(10) and NUMBER(9,2) as floats. A precision
                // of 0 tells nothing about the range, so it counts as a float too.
                c.Type = d.column.Scale == 0 && d.column.Precision > 0 && d.column.Precision <= 9
                             ? TDplType::dpInteger
                             : TDplType::dpFloat;
                break;
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_DOUBLE:
                c.Type = TDplType::dpFloat;
                break;
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIMESTAMP:
                c.Type = TDplType::dpDate;
                break;
            default:
                c.Type = TDplType::dpString;
                break;
        }
        columns.push_back(c);
    }
    return columns;
}

std::vector<TOracleRowError> TOracleODBCSession::LoadDirectPath(
    const QString& Table, const std::vector<TDplColumn>& Columns,
    const std::vector<TOracleValues>& Values, int Rows) {
    RequireConnection();
    if (Rows <= 0 || Columns.empty()) {
        return {};
    }
    TOracleVariables vars;
    QStringList names;
    QStringList markers;
    std::vector<TOracleValues> values(Columns.size());
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        const TDplColumn& c = Columns[i];
        TOracleVariable v;
        // The markers are named C1, C2 and so on, because a column name can be quoted or hold
        // characters that a marker cannot.
        v.Name = QStringLiteral("C%1").arg(i + 1);
        v.Type = c.Type == TDplType::dpInteger ? oratype::kInteger
                 : c.Type == TDplType::dpFloat ? oratype::kFloat
                 : c.Type == TDplType::dpDate  ? oratype::kDate
                                               : oratype::kString;
        vars.push_back(v);
        names << c.Name;
        markers << u':' + v.Name;
        values[i].reserve(std::size_t(Rows));
        const QString format = QtDateFormat(c.DateFormat);
        for (int r = 0; r < Rows; ++r) {
            // A copy, since a date given as text is replaced below and the caller's values stay as
            // they are. Each column must have at least Rows values.
            TOracleValue value = Values[i][std::size_t(r)];
            // Dates given as text are read here with the column's own format; Fill would convert
            // them by Qt's fixed rules. A text that does not match throws before any row is sent.
            if (c.Type == TDplType::dpDate && !value.IsNull() &&
                value.Value.typeId() == QMetaType::QString) {
                const QDateTime t = QDateTime::fromString(value.Value.toString(), format);
                if (!t.isValid()) {
                    BadValue(v, value);
                }
                value.Value = t;
            }
            values[i].push_back(std::move(value));
        }
    }
    const QString sql = QStringLiteral("INSERT ") + FDialect.DirectPathHint +
                        QStringLiteral(" INTO ") + Table + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        markers.join(QStringLiteral(", ")) + u')';
    return ExecuteArray(sql, vars, values, Rows);
}

QString TOracleODBCSession::DirectPathNote() const {
    return QString::fromLatin1(oramsg::kDirectPathNote);
}

void TOracleODBCSession::Commit() {
    RequireConnection();
    QString error;
    if (!ODBCCommit(FDbc, error)) {
        throw TOracleError(0, error);
    }
}

void TOracleODBCSession::Rollback() {
    RequireConnection();
    QString error;
    if (!ODBCRollback(FDbc, error)) {
        throw TOracleError(0, error);
    }
}

}  // namespace kestrava
