/*
 * Pins the number, message and page of each source connection check, and the order in which the
 * checks run. The first test gives each check a record that passes the checks before it and fails
 * that one. The second repairs one record step by step and then covers records that must pass.
 */
#include "editor/connections/reader_prop_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrava::editor {
namespace {

using K = TDataSourceType;

// The description is filled so that check 1 passes and the later checks can be reached.
TReaderConnection Described(K kind) {
    TReaderConnection c;
    c.Description = "Orders";
    c.ConnectionType = kind;
    return c;
}

// A case's kind and `fill` have to satisfy the earlier checks that apply to the kind; otherwise a
// lower number comes back. Check 15, for instance, needs a file and a record tag, or 13 or 14
// would fail first.
TEST(ReaderPropChecks, EachCheckFailsWithItsMessageAndPage) {
    struct Case {
        int check;
        K kind;
        std::function<void(TReaderConnection&)> fill;
        const char* message;
        int page;
    };
    // For kinds where a described but otherwise empty record already fails the wanted check.
    const auto none = [](TReaderConnection&) {};
    const Case cases[] = {
        {1, K::dsText, [](TReaderConnection& c) { c.Description = "  "; },
         "Please provide the Description", kGeneralPage},
        {2, K::dsClarion, [](TReaderConnection& c) { c.IsTable = true; },
         "Please provide Source table name", kSourceDataPage},
        {3, K::dsBDE, none, "Please provide Source Select Statement", kSourceDataPage},
        {4, K::dsImap, none, "Please provide Server/Host name", kConnectionPage},
        {5, K::dsSqlServerCE, [](TReaderConnection& c) { c.SelectStatement = "select 1"; },
         "Please provide Server Database name", kConnectionPage},
        {6, K::dsOracle, [](TReaderConnection& c) { c.SelectStatement = "select 1"; },
         "Please provide Oracle TNS name", kConnectionPage},
        {7, K::dsFileSystem, none, "Please provide Source Directory name", kConnectionPage},
        {8, K::dsExcel, [](TReaderConnection& c) { c.SelectStatement = "s"; },
         "Please provide Source Excel file name", kConnectionPage},
        {9, K::dsAccess, [](TReaderConnection& c) { c.SelectStatement = "s"; },
         "Please provide Source Access Database Name", kConnectionPage},
        {10, K::dsQVX, none, "Please provide Source QVX File Name", kConnectionPage},
        {11, K::dsQVD, none, "Please provide Source QVD File Name", kConnectionPage},
        {12, K::dsODATA, none, "Please provide URL", kConnectionPage},
        {13, K::dsXML, none, "Please provide XML file name", kConnectionPage},
        {14, K::dsXML, [](TReaderConnection& c) { c.SourceFile = "a.xml"; },
         "Please provide XML record tag", kConnectionPage},
        {15, K::dsXML,
         [](TReaderConnection& c) {
             c.SourceFile = "a.xml";
             c.XMLRecordTag = "Order";
         },
         "Please provide XML table tag", kConnectionPage},
        {16, K::dsEventLog, none, "Please provide computer name", kConnectionPage},
        {17, K::dsGoogleSpreadsheet, none, "Please provide Google Spreadsheet name",
         kConnectionPage},
        {18, K::dsEventLog, [](TReaderConnection& c) { c.Server = "host"; },
         "Please provide log type", kConnectionPage},
        {19, K::dsJDBC, none, "Please provide source connection string", kConnectionPage},
        {20, K::dsODBC, [](TReaderConnection& c) { c.SelectStatement = "s"; },
         "Please provide ODBC DSN Name", kConnectionPage},
        {21, K::dsBDE, [](TReaderConnection& c) { c.SelectStatement = "s"; },
         "Please provide Driver Name", kConnectionPage},
        {22, K::dsSalesForce, [](TReaderConnection& c) { c.IsTable = true; },
         "Please select just one table", kSourceDataPage},
    };
    for (const Case& c : cases) {
        // Adds the check number to a failure message, as the cases share the same assertions.
        SCOPED_TRACE(c.check);
        TReaderConnection connection = Described(c.kind);
        c.fill(connection);
        // Two selected tables are needed for check 22 and change nothing for the others, since
        // only that check reads the count.
        const auto failure = CheckReaderConnection(connection, {true, 2});
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Check, c.check);
        EXPECT_EQ(failure->Message, c.message);
        EXPECT_EQ(failure->Page, c.page);
    }
}

// The PostgreSQL record is wrong in several ways at first. Each repair uncovers the next failure:
// 1, then 3, 4 and 5, then none.
TEST(ReaderPropChecks, OrderOptionalDescriptionAndPassingConnections) {
    // An empty PostgreSQL record meets check 3 before the server and database.
    TReaderConnection pg = Described(K::dsPostgreSQL);
    pg.Description.clear();
    EXPECT_EQ(CheckReaderConnection(pg, {true, 0})->Check, 1);
    // The same record with the description optional: check 1 is passed over and the missing
    // statement is found.
    EXPECT_EQ(CheckReaderConnection(pg, {false, 0})->Check, 3);
    pg.SelectStatement = "select 1";
    EXPECT_EQ(CheckReaderConnection(pg, {false, 0})->Check, 4);
    pg.Server = "localhost";
    EXPECT_EQ(CheckReaderConnection(pg, {false, 0})->Check, 5);
    pg.DataBase = "kestrava";
    EXPECT_FALSE(CheckReaderConnection(pg, {false, 0}).has_value());

    // With the description optional an empty one passes.
    TReaderConnection text;
    // A text source needs no table, statement or server, so the empty description is its only gap.
    text.ConnectionType = K::dsText;
    EXPECT_FALSE(CheckReaderConnection(text, {false, 0}).has_value());

    // One Salesforce table, or several by select statement, pass.
    TReaderConnection sf = Described(K::dsSalesForce);
    // No table name is set here. Salesforce is not among the kinds read from a table list in check
    // 2, so only the count matters.
    sf.IsTable = true;
    EXPECT_FALSE(CheckReaderConnection(sf, {true, 1}).has_value());
    sf.IsTable = false;
    EXPECT_FALSE(CheckReaderConnection(sf, {true, 3}).has_value());
    // Several tables of another kind pass too.
    TReaderConnection sqlite = Described(K::dsSqLite);
    // Unlike Salesforce this kind does need Tables and a database, so both are filled before two
    // selected tables are tried.
    sqlite.IsTable = true;
    sqlite.Tables = "a;b";
    sqlite.DataBase = "/tmp/a.db";
    EXPECT_FALSE(CheckReaderConnection(sqlite, {true, 2}).has_value());
}

}  // namespace
}  // namespace kestrava::editor
