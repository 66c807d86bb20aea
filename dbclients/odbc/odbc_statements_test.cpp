/*
 * Runs the statement functions against the database sources that ODBCTestSources returns and
 * checks their results, error texts and effect on stored rows. A test makes one Connected per
 * source it takes, which connects and creates an empty table named after the process id, and it
 * skips the source when ok() is false. The functions under test then work on that connection, and
 * the outcome is read back through Rows() or through Open, which runs a query and describes its
 * columns for binding. A StatementResult is declared after the Connected it uses, so its statement
 * is freed before the connection goes.
 */
#include "dbclients/odbc/odbc_statements.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_columns.h"
#include "dbclients/odbc/testing/odbc_test_env.h"

namespace kestrava {
namespace {

using testing::ODBCTestSource;
using testing::ODBCTestSources;

// One connection to a test source with a table of its own (parallel test
// programs share the servers).
class Connected {
  public:
    // When connecting or creating the table fails, EXPECT_TRUE has already recorded the failure
    // and ok_ stays false, so a test only has to skip the source and the destructor drops nothing.
    explicit Connected(const ODBCTestSource& source)
        : table_(QStringLiteral("stmt_test_%1").arg(QCoreApplication::applicationPid())) {
        LoadODBC();
        QString error;
        ok_ = ODBCConnect(env_, dbc_, source.dsn, source.userName, source.password, error);
        EXPECT_TRUE(ok_) << error.toStdString();
        if (ok_) {
            // The result goes unchecked because this fails whenever no earlier process with the
            // same id left its table behind.
            ODBCExecDirect(dbc_, "DROP TABLE " + table_, error);
            ok_ = ODBCExecDirect(dbc_, "CREATE TABLE " + table_ + " (id INTEGER, name VARCHAR(20))",
                                 error);
            EXPECT_TRUE(ok_) << error.toStdString();
        }
    }
    ~Connected() {
        if (ok_) {
            QString error;
            // A test may end in manual commit mode, where the DROP would sit in an open
            // transaction. Switching autocommit on first lets it take effect by itself.
            ODBC().SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                      SQL_IS_UINTEGER);
            ODBCExecDirect(dbc_, "DROP TABLE " + table_, error);
        }
        // Runs after a failed connection too, so the handles given here may still be null.
        FreeODBCHandles(env_, dbc_);
    }

    bool ok() const { return ok_; }
    SQLHDBC dbc() const { return dbc_; }
    const QString& table() const { return table_; }

    // Rows of the table, or -1 when the count cannot be read.
    qint64 Rows() const {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        QString error;
        qint64 rows = -1;
        // The chain stops at the first step that fails, which leaves rows at -1, and the statement
        // is freed on either path. The query uses the test's own connection, so it also counts
        // rows that connection has not committed yet.
        if (AllocODBCStatement(dbc_, stmt, error) &&
            ODBCSucceeded(
                ODBC().SQLExecDirectW(stmt, ODBCText("SELECT COUNT(*) FROM " + table_), SQL_NTS)) &&
            ODBCSucceeded(ODBC().SQLFetch(stmt))) {
            SQLBIGINT value = 0;
            SQLLEN indicator = 0;
            // Asking for SQL_C_SBIGINT makes the driver convert whatever type it gives COUNT(*),
            // so no source needs a case of its own.
            if (ODBCSucceeded(
                    ODBC().SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, sizeof value, &indicator))) {
                rows = value;
            }
        }
        FreeODBCStatement(stmt);
        return rows;
    }

  private:
    QString table_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool ok_ = false;
};

TEST(ODBCStatements, ExecDirectPassesNoDataAndFailsWithTheDiagnosticsAlone) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        // The marker shows that a successful call leaves error alone. The table is empty, so the
        // UPDATE and the DELETE touch no row; ODBC 3 reports that as SQL_NO_DATA, which has to
        // count as success.
        QString error = "untouched";
        EXPECT_TRUE(
            ODBCExecDirect(c.dbc(), "UPDATE " + c.table() + " SET id = 2 WHERE id = 1", error));
        EXPECT_TRUE(ODBCExecDirect(c.dbc(), "DELETE FROM " + c.table(), error));
        EXPECT_EQ(error, "untouched");

        EXPECT_FALSE(ODBCExecDirect(c.dbc(), "INSERT INTO no_such_table_here VALUES (1)", error));
        EXPECT_FALSE(error.isEmpty());
        // A leading blank or "Failed:" would mean that a description of the call had been put
        // before the driver's text, as ODBCPrepare does with its errors.
        EXPECT_FALSE(error.startsWith(' '));
        EXPECT_FALSE(error.contains("Failed:")) << error.toStdString();
    }
}

TEST(ODBCStatements, AFailingLaterStatementOfABatchFailsTheBatch) {
    // psqlodbc sends a multi-statement text as one batch; the failure of its
    // second statement is only seen through SQLMoreResults.
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name != "pg") {
            continue;
        }
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        QString error;
        ASSERT_TRUE(ODBCExecDirect(c.dbc(),
                                   "INSERT INTO " + c.table() + " VALUES (1, 'a'); INSERT INTO " +
                                       c.table() + " VALUES (2, 'b')",
                                   error))
            << error.toStdString();
        // Two rows prove that the second INSERT of the batch ran as well, not just the one whose
        // result comes first.
        EXPECT_EQ(c.Rows(), 2);
        // The first INSERT here is valid, so its result alone looks like success. The call can
        // only return false by going on to the result of the second statement.
        EXPECT_FALSE(ODBCExecDirect(c.dbc(),
                                    "INSERT INTO " + c.table() +
                                        " VALUES (3, 'c'); INSERT INTO no_such_table_here "
                                        "VALUES (1)",
                                    error));
        EXPECT_TRUE(error.contains("no_such_table_here")) << error.toStdString();
    }
}

TEST(ODBCStatements, ManualCommitKeepsOnlyCommittedRows) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        QString error;
        // From here on each INSERT stays pending until ODBCRollback or ODBCCommit ends its
        // transaction: row 1 is rolled back, which gives a count of 0, and row 2 is committed,
        // which gives 1. ~Connected switches autocommit on again.
        ASSERT_TRUE(SetAutoCommitOff(c.dbc(), error)) << error.toStdString();
        ASSERT_TRUE(
            ODBCExecDirect(c.dbc(), "INSERT INTO " + c.table() + " VALUES (1, 'a')", error));
        ASSERT_TRUE(ODBCRollback(c.dbc(), error)) << error.toStdString();
        EXPECT_EQ(c.Rows(), 0);
        ASSERT_TRUE(
            ODBCExecDirect(c.dbc(), "INSERT INTO " + c.table() + " VALUES (2, 'b')", error));
        ASSERT_TRUE(ODBCCommit(c.dbc(), error)) << error.toStdString();
        EXPECT_EQ(c.Rows(), 1);
    }
}

TEST(ODBCStatements, PreparedInsertRunsWithBoundValues) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        QString error;
        ASSERT_TRUE(
            ODBCPrepare(c.dbc(), stmt, "INSERT INTO " + c.table() + " VALUES (?, ?)", error))
            << error.toStdString();
        SQLINTEGER id = 0;
        SQLLEN idIndicator = 0;
        std::u16string name = u"Zoë";
        // The length is in bytes, not characters: "Zoë" is 3 UTF-16 units, so the indicator is 6.
        SQLLEN nameIndicator = SQLLEN(name.size() * 2);
        // Binding hands the driver addresses, and the values behind them are read at each
        // SQLExecute. The variables id and name and both indicators must therefore stay in place
        // until the last execution.
        ASSERT_TRUE(ODBCSucceeded(ODBC().SQLBindParameter(
            stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator)));
        ASSERT_TRUE(ODBCSucceeded(ODBC().SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                                          SQL_WVARCHAR, 20, 0, name.data(),
                                                          nameIndicator, &nameIndicator)));
        // The loop counter is the bound variable itself, so each step changes the first parameter
        // without a new bind, and the three executions insert ids 1, 2 and 3 under the same name.
        for (id = 1; id <= 3; ++id) {
            EXPECT_TRUE(ODBCResultPasses(ODBC().SQLExecute(stmt), stmt, SQL_HANDLE_STMT, nullptr))
                << ODBCDiagnostics(stmt, SQL_HANDLE_STMT).toStdString();
        }
        FreeODBCStatement(stmt);
        EXPECT_EQ(c.Rows(), 3);
    }
}

TEST(ODBCStatements, PrepareOfBadTextFailsAndLeavesNoStatement) {
    // psqlodbc and the SQLite driver defer preparing to the first execution;
    // MariaDB's driver prepares on the server at once.
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name != "mariadb") {
            continue;
        }
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        QString error;
        EXPECT_FALSE(
            ODBCPrepare(c.dbc(), stmt, "INSERT INTO no_such_table_here VALUES (?)", error));
        // A failed prepare has to hand back a null handle, which is why this test has no statement
        // to free.
        EXPECT_EQ(stmt, nullptr);
        // Only the beginning is compared, literally, because the driver's own wording follows it.
        EXPECT_TRUE(error.startsWith(
            "SQLPrepare(FHSMT,PChar ('INSERT INTO no_such_table_here VALUES (?)'), SQL_NTS) "
            "Failed: "))
            << error.toStdString();
    }
}

// Runs `sql` on the connection and describes its result columns.
struct StatementResult {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    TODBCFieldDescs descs;
    // The destructor body runs before the members are destroyed, so descs outlives the statement
    // that was bound with it.
    ~StatementResult() { FreeODBCStatement(stmt); }
};

// The ASSERT macros return from the function they stand in, hence the void result and the output
// parameter. A failure ends Open alone, so callers check descs.size() next, which stops them if
// Open gave up before sizing it.
void Open(SQLHDBC dbc, const QString& sql, StatementResult& r) {
    QString error;
    ASSERT_TRUE(AllocODBCStatement(dbc, r.stmt, error)) << error.toStdString();
    ASSERT_TRUE(ODBCSucceeded(ODBC().SQLExecDirectW(r.stmt, ODBCText(sql), SQL_NTS)))
        << ODBCDiagnostics(r.stmt, SQL_HANDLE_STMT).toStdString();
    SQLSMALLINT columns = 0;
    ASSERT_TRUE(ODBCSucceeded(ODBC().SQLNumResultCols(r.stmt, &columns)));
    r.descs.resize(std::size_t(columns));
    // ODBC counts columns from 1 and the vector from 0, so i = 0 describes column 1.
    for (SQLSMALLINT i = 0; i < columns; ++i) {
        ASSERT_TRUE(DescribeODBCColumn(r.stmt, SQLUSMALLINT(i + 1), r.descs[i], error))
            << error.toStdString();
    }
}

TEST(ODBCStatements, FieldValueReadsACountWhicheverWayItIsBound) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        QString error;
        for (int id = 1; id <= 42; ++id) {
            ASSERT_TRUE(ODBCExecDirect(
                c.dbc(), QString("INSERT INTO %1 VALUES (%2, 'n')").arg(c.table()).arg(id), error));
        }
        // As described (the driver's integer or exact type), and as a double.
        for (bool asDouble : {false, true}) {
            StatementResult r;
            Open(c.dbc(), "SELECT COUNT(*) FROM " + c.table(), r);
            ASSERT_EQ(r.descs.size(), 1u);
            // Type and size have to change together, and before binding, so that the driver
            // converts the count to a double and the text takes the floating-point path.
            if (asDouble) {
                r.descs[0].ODBCDataType = SQL_C_DOUBLE;
                r.descs[0].Size = sizeof(double);
            }
            ASSERT_TRUE(BindODBCFieldValues(r.stmt, r.descs, error)) << error.toStdString();
            // Neither a fetched row nor the end of the rows may write to error. False with error
            // unchanged is how a caller tells the end from a failure.
            error = "untouched";
            ASSERT_TRUE(GetODBCFieldValue(r.stmt, r.descs, error)) << error.toStdString();
            EXPECT_EQ(r.descs[0].StrValue, "42");
            EXPECT_FALSE(GetODBCFieldValue(r.stmt, r.descs, error));
            EXPECT_EQ(error, "untouched");
        }
    }
}

TEST(ODBCStatements, FieldValueOfBoundAndLongColumnsAndNulls) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        Connected c(source);
        if (!c.ok()) {
            continue;
        }
        QString error;
        ASSERT_TRUE(
            ODBCExecDirect(c.dbc(), "INSERT INTO " + c.table() + " VALUES (1, 'Zoë 5')", error));
        ASSERT_TRUE(
            ODBCExecDirect(c.dbc(), "INSERT INTO " + c.table() + " VALUES (2, NULL)", error));
        struct Way {
            const char* name;
            SQLSMALLINT cType;
            std::int32_t size;  // 0: long, read in pieces
        };
        // The column is VARCHAR(20): 42 bytes hold 20 UTF-16 units and a terminator, (20 + 1) * 2,
        // and 21 bytes hold 20 single-byte characters and a terminator.
        const Way ways[] = {
            {"wide", SQL_C_WCHAR, 42}, {"8-bit", SQL_C_CHAR, 21}, {"long", SQL_C_WCHAR, 0}};
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            StatementResult r;
            // The order matters: the null row comes second, so it has to clear the text that the
            // first row left in the same description.
            Open(c.dbc(), "SELECT id, name FROM " + c.table() + " ORDER BY id", r);
            ASSERT_EQ(r.descs.size(), 2u);
            r.descs[1].ODBCDataType = way.cType;
            r.descs[1].Size = way.size;
            // Old text in the description must be replaced by the first fetch, not kept or added
            // to.
            r.descs[1].StrValue = "stale";
            ASSERT_TRUE(BindODBCFieldValues(r.stmt, r.descs, error)) << error.toStdString();
            ASSERT_TRUE(GetODBCFieldValue(r.stmt, r.descs, error)) << error.toStdString();
            EXPECT_EQ(r.descs[0].StrValue, "1");
            // An 8-bit description is fetched as wide text all the same.
            EXPECT_EQ(r.descs[1].StrValue, "Zoë 5");
            ASSERT_TRUE(GetODBCFieldValue(r.stmt, r.descs, error)) << error.toStdString();
            EXPECT_EQ(r.descs[0].StrValue, "2");
            EXPECT_EQ(r.descs[1].StrValue, "");
            // A null gives the same empty text as a stored empty string, so this length is what
            // tells them apart.
            EXPECT_EQ(r.descs[1].BufferLength, SQL_NULL_DATA);
            EXPECT_FALSE(GetODBCFieldValue(r.stmt, r.descs, error));
        }
    }
}

}  // namespace
}  // namespace kestrava
