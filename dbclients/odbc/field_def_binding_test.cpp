// The value buffers of a target field definition, bound as they are meant to
// be: handed to a real driver as parameters and as result columns, with the
// field's BufferLength as the length and null indicator the driver reads and
// writes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>

#include "core/field_defs.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/testing/odbc_test_env.h"

namespace kestrava {
namespace {

using testing::ExecODBC;

// Owns the handles of one connection for a scope. The statement is freed before its connection and
// environment, and null handles are skipped, so a partly failed OpenODBCStatement is cleaned up as
// well.
struct Statement {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ~Statement() {
        FreeODBCStatement(stmt);
        FreeODBCHandles(env, dbc);
    }
};

// Records the failure with the driver's diagnostics, which are read only when the check fails, and
// also returns the result so that ASSERT_TRUE around it can stop the test.
bool Succeeded(SQLRETURN result, SQLHSTMT stmt) {
    EXPECT_TRUE(ODBCSucceeded(result)) << ODBCDiagnostics(stmt, SQL_HANDLE_STMT).toStdString();
    return ODBCSucceeded(result);
}

TEST(ODBCFieldDefBuffers, ValuesTravelThroughTheFieldsOwnBuffers) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A database file is used because the table is created, filled and read over separate
    // connections, which must all see the same data.
    testing::ODBCTestSource db = sqlite;
    db.dsn = "DRIVER={" + sqlite.driver + "};Database=" + folder.filePath("fields.sqlite");
    ExecODBC(db,
             {"CREATE TABLE kx_fd (i INTEGER, d DOUBLE, t TIMESTAMP, s VARCHAR(20), n INTEGER)"});

    // This is -(2^53 + 1). A double holds 2^53 = 9007199254740992 but not the next odd number, so
    // any detour through a double would change the value.
    const std::int64_t big = -9007199254740993;  // not exact as a double
    const double small = 2.5e-300;
    const TSQLTimeStamp stamp{2024, 2, 29, 23, 59, 58, 0};
    const QString text = QString::fromUtf8("Straße 東京");
    {
        // A list laid out, grown (its records move) and then bound.
        TZUBFieldDefs in(2);
        in.resize(40);
        in[0].SetPValue(big);
        in[1].SetPValue(small);
        in[2].TimeStampValue = stamp;
        in[3].StrValue = text;
        // The length is in bytes, two per UTF-16 unit: the text has 9 units, so 18 is stored.
        in[3].BufferLength = text.size() * 2;
        // The null indicator makes the driver insert NULL, whatever the value buffer holds.
        in[4].BufferLength = SQL_NULL_DATA;

        Statement s;
        QString error;
        ASSERT_TRUE(OpenODBCStatement(db.dsn, {}, {}, {}, s.env, s.dbc, s.stmt, error))
            << error.toStdString();
        ASSERT_TRUE(
            Succeeded(ODBC().SQLPrepareW(
                          s.stmt, ODBCText("INSERT INTO kx_fd VALUES (?, ?, ?, ?, ?)"), SQL_NTS),
                      s.stmt));
        struct Param {
            SQLSMALLINT cType, sqlType;
            SQLPOINTER value;
            SQLLEN size;
        } params[] = {
            {SQL_C_SBIGINT, SQL_BIGINT, in[0].PValue.data(), 8},
            {SQL_C_DOUBLE, SQL_DOUBLE, in[1].PValue.data(), 8},
            {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, &in[2].TimeStampValue, 16},
            {SQL_C_WCHAR, SQL_WVARCHAR, ODBCText(*in[3].PStrValue()), in[3].BufferLength},
            {SQL_C_SBIGINT, SQL_BIGINT, in[4].PValue.data(), 8},
        };
        // ODBC numbers parameters from 1, hence p + 1. The driver keeps the addresses given here
        // and reads values and lengths only in SQLExecute, so `in` must not be resized before
        // that.
        for (SQLUSMALLINT p = 0; p < 5; ++p) {
            ASSERT_TRUE(Succeeded(
                ODBC().SQLBindParameter(s.stmt, p + 1, SQL_PARAM_INPUT, params[p].cType,
                                        params[p].sqlType, 20, 0, params[p].value, params[p].size,
                                        reinterpret_cast<SQLLEN*>(&in[p].BufferLength)),
                s.stmt));
        }
        ASSERT_TRUE(Succeeded(ODBC().SQLExecute(s.stmt), s.stmt));
    }

    // Fetched back into fresh fields: the driver writes each length (a
    // SQLLEN) through BufferLength and leaves the neighbouring fields alone.
    TZUBFieldDefs out(5);
    // Marker values: 12345 must give way to the length the driver writes, while 0x5A5A must
    // survive in all five fields, which shows that no write ran over into it.
    for (TZUBFieldDef& f : out) {
        f.BufferLength = 12345;
        f.ODBCDataType = 0x5A5A;
    }
    Statement s;
    QString error;
    ASSERT_TRUE(OpenODBCStatement(db.dsn, {}, {}, {}, s.env, s.dbc, s.stmt, error))
        << error.toStdString();
    ASSERT_TRUE(Succeeded(
        ODBC().SQLExecDirectW(s.stmt, ODBCText("SELECT i, d, t, n FROM kx_fd"), SQL_NTS), s.stmt));
    // Pairs result columns with fields. The text field 3 is not selected here, so the fourth
    // column (c = 3) goes to out[4].
    const struct {
        int field;
        SQLSMALLINT cType;
        SQLPOINTER value;
    } columns[] = {
        {0, SQL_C_SBIGINT, out[0].PValue.data()},
        {1, SQL_C_DOUBLE, out[1].PValue.data()},
        {2, SQL_C_TYPE_TIMESTAMP, &out[2].TimeStampValue},
        {4, SQL_C_SBIGINT, out[4].PValue.data()},
    };
    for (SQLUSMALLINT c = 0; c < 4; ++c) {
        TZUBFieldDef& f = out[columns[c].field];
        // All four C types have a fixed size, so the driver goes by the type and does not use the
        // buffer size given here.
        ASSERT_TRUE(
            Succeeded(ODBC().SQLBindCol(s.stmt, c + 1, columns[c].cType, columns[c].value,
                                        kPValueSize, reinterpret_cast<SQLLEN*>(&f.BufferLength)),
                      s.stmt));
    }
    ASSERT_TRUE(Succeeded(ODBC().SQLFetch(s.stmt), s.stmt));
    EXPECT_EQ(out[0].PValueAs<std::int64_t>(), big);
    EXPECT_EQ(out[0].BufferLength, 8);
    EXPECT_EQ(out[1].PValueAs<double>(), small);
    EXPECT_EQ(out[2].TimeStampValue, stamp);
    EXPECT_EQ(out[4].BufferLength, SQL_NULL_DATA);
    for (const TZUBFieldDef& f : out) {
        EXPECT_EQ(f.ODBCDataType, 0x5A5A);
    }
    // Closes the cursor so that the statement can run another query. The column bindings stay in
    // force, so `out` is checked before the next fetch and has to outlive it.
    ODBC().SQLFreeStmt(s.stmt, SQL_CLOSE);

    // The text as the driver stored it from the bound StrValue.
    ASSERT_TRUE(
        Succeeded(ODBC().SQLExecDirectW(s.stmt, ODBCText("SELECT s FROM kx_fd"), SQL_NTS), s.stmt));
    ASSERT_TRUE(Succeeded(ODBC().SQLFetch(s.stmt), s.stmt));
    SQLWCHAR stored[32] = {};
    SQLLEN length = 0;
    ASSERT_TRUE(Succeeded(ODBC().SQLGetData(s.stmt, 1, SQL_C_WCHAR, stored, sizeof stored, &length),
                          s.stmt));
    // SQLGetData reports bytes without the terminator, so 18 bytes become 9 UTF-16 units.
    EXPECT_EQ(FromODBCText(stored, length / 2), text);
}

}  // namespace
}  // namespace kestrava
