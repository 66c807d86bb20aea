// The driver's own floor for reading a result: a bare fetch loop over the
// ODBC API, nothing done with the values. Each column is bound as the record
// reader binds it: integers, doubles, dates and time stamps as their C
// structures, numbers and other values as 8-bit text, character columns as
// 8-bit text, or as UTF-16 with "wide" (the reader's choice for every driver
// but MariaDB's); `rows` rows per SQLFetch.
//
//     odbc_fetch_floor CONNECTION-STRING STATEMENT [ROWS-PER-FETCH [wide]]
//
// Prints the number of rows read; exits 1 with the driver's message on a
// failure.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Runs one statement over ODBC and counts its rows, fetching them in blocks into a single buffer.
// Bind picks a C type and byte width for each result column, and main then places the value and
// its length indicator inside a record, so a Column holds offsets rather than pointers because the
// buffer is allocated only once the record's full width is known. The driver fills that buffer on
// each SQLFetch and reports how many rows it wrote. Calls passed through Check end the process
// through Fail when they return an error.
struct Column {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN size = 0;
    std::size_t offset = 0;
    std::size_t indicator = 0;
};

// Prints only the first diagnostic record of the handle, which must be the one the failed call
// used. The zeroed buffers print as empty text if the driver has no record to give.
[[noreturn]] void Fail(const char* what, SQLSMALLINT kind, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length);
    std::fprintf(stderr, "%s failed: %s %s\n", what, state, text);
    std::exit(1);
}

// SQL_SUCCESS_WITH_INFO passes, so a text value cut to its buffer does not stop the run. Any other
// code ends it, SQL_NO_DATA included.
void Check(SQLRETURN r, const char* what, SQLSMALLINT kind, SQLHANDLE handle) {
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        Fail(what, kind, handle);
    }
}

// Leaves both offsets at zero for the caller to fill in. Types without a case, such as
// SQL_DECIMAL, keep the default SQL_C_CHAR.
Column Bind(SQLSMALLINT sqlType, SQLULEN columnSize, bool wide) {
    Column c;
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            c.cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
            // The width is the same for both text forms. With a two-byte SQLWCHAR, VARCHAR(40)
            // gets (40 * 2 + 1) * 2 = 162 bytes; a size of 0 (unknown) or above 4096 gets 4096 * 2
            // = 8192.
            c.size = SQLLEN((columnSize == 0 || columnSize > 4096 ? 4096 : columnSize * 2 + 1) *
                            sizeof(SQLWCHAR));
            break;
        case SQL_INTEGER:
            c.cType = SQL_C_SLONG;
            c.size = sizeof(SQLINTEGER);
            break;
        case SQL_SMALLINT:
        case SQL_TINYINT:
            c.cType = SQL_C_SSHORT;
            c.size = sizeof(SQLSMALLINT);
            break;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            c.cType = SQL_C_DOUBLE;
            c.size = sizeof(double);
            break;
        case SQL_TYPE_DATE:
            c.cType = SQL_C_TYPE_DATE;
            c.size = sizeof(SQL_DATE_STRUCT);
            break;
        case SQL_TYPE_TIMESTAMP:
            c.cType = SQL_C_TYPE_TIMESTAMP;
            c.size = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        default:
            // Sign, point and terminator besides the digits of a number.
            c.size = SQLLEN((columnSize == 0 || columnSize > 4096 ? 4096 : columnSize + 3) *
                            sizeof(SQLWCHAR));
            break;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CONNECTION-STRING STATEMENT [ROWS-PER-FETCH [wide]]\n",
                     argv[0]);
        return 2;
    }
    const SQLULEN rows = argc > 3 ? SQLULEN(std::strtoul(argv[3], nullptr, 10)) : 500;
    const bool wide = argc > 4 && std::strcmp(argv[4], "wide") == 0;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS, nullptr, 0,
                           nullptr, SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, dbc);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                   0);
    Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS), "SQLExecDirect",
          SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt, &count), "SQLNumResultCols", SQL_HANDLE_STMT, stmt);
    std::vector<Column> columns;
    std::size_t offset = 0;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        Check(SQLDescribeCol(stmt, SQLUSMALLINT(i), name, sizeof name, &nameLength, &type, &size,
                             &digits, &nullable),
              "SQLDescribeCol", SQL_HANDLE_STMT, stmt);
        Column c = Bind(type, size, wide);
        c.offset = offset;
        // Rounds the end of the value up to a multiple of 8 to align the indicator. An integer at
        // offset 0 ends at 4, so its indicator sits at (0 + 4 + 7) / 8 * 8 = 8 and, with an 8-byte
        // SQLLEN, the next column starts at 16.
        c.indicator = (offset + std::size_t(c.size) + 7) / 8 * 8;
        offset = c.indicator + sizeof(SQLLEN);
        columns.push_back(c);
    }
    const std::size_t record = offset;
    // Must not be resized after the binding below, since the driver keeps raw addresses into it
    // until the last fetch.
    std::vector<unsigned char> buffer(record * rows);
    SQLULEN fetched = 0;
    // Selects row-wise binding: the driver finds row k of a column at its bound address plus k *
    // record, for values and indicators alike.
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(record), 0),
          "SQL_ATTR_ROW_BIND_TYPE", SQL_HANDLE_STMT, stmt);
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
          "SQL_ATTR_ROW_ARRAY_SIZE", SQL_HANDLE_STMT, stmt);
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQL_ATTR_ROWS_FETCHED_PTR",
          SQL_HANDLE_STMT, stmt);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        Check(SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.cType, buffer.data() + c.offset, c.size,
                         reinterpret_cast<SQLLEN*>(buffer.data() + c.indicator)),
              "SQLBindCol", SQL_HANDLE_STMT, stmt);
    }
    unsigned long long total = 0;
    for (;;) {
        const SQLRETURN r = SQLFetch(stmt);
        // Tested before Check, which would treat the normal end of the result as a failure.
        if (r == SQL_NO_DATA) {
            break;
        }
        Check(r, "SQLFetch", SQL_HANDLE_STMT, stmt);
        // The last block may be short: 1200 rows at 500 per fetch add 500, 500 and 200.
        total += fetched;
    }
    std::printf("%llu\n", total);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
