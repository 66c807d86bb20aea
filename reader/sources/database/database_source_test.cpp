/*
 * Checks the statement texts, progress label and log output that a TDataReader derives from its
 * connection settings, with one table-driven test. Each case gets a new reader and calls the
 * count, when asked for, before the select, in the order a read uses.
 */
#include "reader/sources/database/database_source.h"

#include <gtest/gtest.h>

#include "reader/data_reader.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

// The statements every database source runs, its progress label, and the one
// source line per table or statement.
TEST(DatabaseSourceStatements, CountSelectLabelAndSourceLine) {
    struct Case {
        K kind;
        bool isTable;
        bool count;
        const char* countStatement;  // empty: no count asked for
        const char* selectStatement;
        const char* label;
        const char* line;
    };
    // The cases share one Server, Directory and SourceFile, so the label shows which of the three
    // a kind picks: DBHOST for the server kinds, the folder for dBase and the file for SQLite.
    const Case cases[] = {
        {K::dsMySql, true, true, "select count(*) as rec_count from ORDERS", "select * from ORDERS",
         "DBHOST:ORDERS", "Source Table: ORDERS"},
        {K::dsODBC, false, true, "select count(*) as rec_count from  (select 1;) a", "select 1;",
         "DBHOST:select 1;", "Source Select Statement: select 1;"},
        {K::dsDbf, true, false, "", "select * from ORDERS", "/data/dbf:ORDERS",
         "Source Table: ORDERS"},
        {K::dsSqLite, true, false, "", "select * from ORDERS", "/data/shop.db:ORDERS",
         "Source Table: ORDERS"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.selectStatement);
        TDataReader reader;
        QStringList log;
        reader.SetonWriteToLog(
            [&log](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
        TReaderConnection c;
        c.ConnectionType = k.kind;
        c.IsTable = k.isTable;
        c.Table = "ORDERS";
        c.SelectStatement = "select 1;";
        c.Server = "DBHOST";
        c.Directory = "/data/dbf";
        c.SourceFile = "/data/shop.db";
        reader.SetConnection(c);
        reader.CountNumberOfRecords = k.count;
        QString statement;
        if (k.count) {
            reader.GetCountStatement(statement);
            EXPECT_EQ(statement, k.countStatement);
        }
        reader.GetSelectStatement(statement);
        EXPECT_EQ(statement, k.selectStatement);
        EXPECT_EQ(reader.StatusInfo().Source, k.label);
        // Comparing the whole log proves that there is exactly one line, whether it came from the
        // count statement or, without a count, from the select statement.
        EXPECT_EQ(log, QStringList{QString("Information|") + k.line});
    }
}

}  // namespace
}  // namespace kestrava
