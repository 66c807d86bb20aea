/*
 * Connects to a data source, runs statements on it and turns result sets into lines of text that
 * tests can compare. Rows executes a query, counts its columns and has ReadColumn fetch each value
 * of the current row, with the column's described type choosing the conversion. The environment
 * and connection handles are opened by the constructor, shared by the calls in between and freed
 * by the destructor. Failures become gtest expectations, which do not stop the code after them.
 */
#include "engine/targets/odbc/testing/odbc_test_session.h"

#include <gtest/gtest.h>

#include <array>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"

namespace kestrava::testing {

namespace {

// Drivers may pad a decimal to its scale: "814.50" becomes "814.5" and "3.00" becomes "3". Without
// a point nothing is cut, so "100" keeps its zeros.
QString WithoutTrailingZeros(QString number) {
    if (number.contains(u'.')) {
        while (number.endsWith(u'0')) {
            number.chop(1);
        }
        if (number.endsWith(u'.')) {
            number.chop(1);
        }
    }
    return number;
}

// One column of the current row; false when the driver cannot give it.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, QString& text) {
    SQLSMALLINT type = 0;
    std::array<SQLWCHAR, 128> name{};
    SQLSMALLINT nameLength = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    ODBC().SQLDescribeColW(stmt, column, name.data(), SQLSMALLINT(name.size()), &nameLength, &type,
                           &size, &digits, &nullable);
    SQLLEN indicator = 0;
    if (type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP) {
        SQL_TIMESTAMP_STRUCT t{};
        if (!ODBCSucceeded(
                ODBC().SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator))) {
            return false;
        }
        // ODBC counts the fraction in billionths of a second, so 500000000 / 1000000 prints as
        // .500; digits below a millisecond are dropped.
        text = indicator == SQL_NULL_DATA
                   ? QStringLiteral("<null>")
                   : QString::asprintf("%04d-%02u-%02u %02u:%02u:%02u.%03u", int(t.year),
                                       unsigned(t.month), unsigned(t.day), unsigned(t.hour),
                                       unsigned(t.minute), unsigned(t.second),
                                       unsigned(t.fraction / 1000000));
        return true;
    }
    std::array<SQLWCHAR, 256> buffer{};
    // The length is in bytes here, whereas SQLDescribeColW above takes its name buffer's size in
    // characters.
    if (!ODBCSucceeded(ODBC().SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(), sizeof buffer,
                                         &indicator))) {
        return false;
    }
    // The indicator is tested before the buffer, because a null leaves no text there to convert.
    if (indicator == SQL_NULL_DATA) {
        text = QStringLiteral("<null>");
    } else if (type == SQL_DECIMAL || type == SQL_NUMERIC) {
        text = WithoutTrailingZeros(FromODBCText(buffer.data()));
    } else {
        text = FromODBCText(buffer.data());
    }
    return true;
}

}  // namespace

ODBCTestSession::ODBCTestSession(const QString& dsn, const QString& user, const QString& password) {
    LoadODBC();
    QString error;
    EXPECT_TRUE(ODBCConnect(env_, dbc_, dsn, user, password, error)) << error.toStdString();
}

ODBCTestSession::~ODBCTestSession() {
    FreeODBCHandles(env_, dbc_);
}

void ODBCTestSession::Exec(const QString& sql) {
    QString error;
    EXPECT_TRUE(ODBCExecDirect(dbc_, sql, error)) << sql.toStdString() << error.toStdString();
}

QStringList ODBCTestSession::Rows(const QString& sql) {
    QStringList rows;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    EXPECT_TRUE(AllocODBCStatement(dbc_, stmt, error));
    EXPECT_TRUE(ODBCSucceeded(ODBC().SQLExecDirectW(stmt, ODBCText(sql), SQL_NTS)))
        << ODBCDiagnostics(stmt, SQL_HANDLE_STMT).toStdString();
    // Asking a driver for a column past the last is not safe: the MariaDB
    // driver reads out of bounds instead of failing.
    SQLSMALLINT columns = 0;
    EXPECT_TRUE(ODBCSucceeded(ODBC().SQLNumResultCols(stmt, &columns)));
    while (ODBCSucceeded(ODBC().SQLFetch(stmt))) {
        QStringList values;
        // ODBC numbers result columns from 1.
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
            QString value;
            // An unreadable column ends its row early, so the joined line has fewer fields than
            // the query has columns.
            if (!ReadColumn(stmt, c, value)) {
                break;
            }
            values << value;
        }
        rows << values.join('|');
    }
    FreeODBCStatement(stmt);
    return rows;
}

}  // namespace kestrava::testing
