#include <gtest/gtest.h>

#include <type_traits>

#include "core/reader_connection.h"
#include "core/writer_connection.h"

namespace kestrava {
namespace {

// Counts and limits are unsigned and TLS is a level, not a flag: a settings
// line or dialog value of 2 or 3 must survive.
static_assert(std::is_same_v<decltype(TReaderConnection::HeaderLines), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::FooterLines), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::FirstField), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::Blocks), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::BlockLength), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::NoOfTablesToRead), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::NoOfRecordsToRead), std::uint32_t>);
static_assert(std::is_same_v<decltype(TReaderConnection::TLS), std::int32_t>);
static_assert(std::is_same_v<decltype(TWriterConnection::TLS), std::int32_t>);

TEST(ReaderConnection, NewRecordIsZeroed) {
    const TReaderConnection c;
    EXPECT_EQ(c.ConnectionType, TDataSourceType::dsNone);
    // Zero is "decide by byte-order mark", not the 8-bit code page.
    EXPECT_EQ(c.FileEncoding, TZubFileEncoding::ftAuto);
    EXPECT_EQ(c.XMLTransformationType, TXMLTransformationType::xttNone);
    EXPECT_EQ(c.ExcelVersion, TExcelVersion::Excel);
    EXPECT_EQ(c.AccessVersion, TAccessVersion::Access);
    EXPECT_EQ(c.OraConnectAs, ToraConnectAs::ocaNormal);
    EXPECT_EQ(c.TableType, TTargetTableType::ttTable);
    // The "read everything" flags and the rejected-file path are the settings
    // line's defaults, not the record's.
    EXPECT_FALSE(c.ReadAllTables);
    EXPECT_FALSE(c.ReadAllData);
    EXPECT_FALSE(c.ReadFileContent);
    EXPECT_FALSE(c.UseQueryAll);
    EXPECT_TRUE(c.RejectedFile.isEmpty());
    EXPECT_TRUE(c.LineTerminator.isEmpty());
    EXPECT_TRUE(c.Delimiter.isEmpty());
    EXPECT_EQ(c.TLS, 0);
    EXPECT_EQ(c.Port, 0);
    EXPECT_EQ(c.NoOfRecordsToRead, 0u);
    EXPECT_EQ(c.RecordNo, 0);
    EXPECT_TRUE(c.ReduceMemory == false && c.ADUseMask == false && c.IsTable == false);
    EXPECT_TRUE(c.ADMask.isEmpty() && c.Description.isEmpty() && c.Password.isEmpty());
    EXPECT_EQ(c, TReaderConnection{});
}

TEST(WriterConnection, NewRecordIsZeroed) {
    const TWriterConnection w;
    EXPECT_EQ(w.ConnectionType, TDataTargetType::dtNone);
    EXPECT_EQ(w.TransformationType, TTransformationType::ttADD);
    EXPECT_EQ(w.TableType, TTargetTableType::ttTable);
    EXPECT_EQ(w.FileEncoding, TZubFileEncoding::ftAuto);
    EXPECT_EQ(w.OraConnectAs, ToraConnectAs::ocaNormal);
    EXPECT_FALSE(w.CommitData);
    EXPECT_FALSE(w.USEDpl);
    EXPECT_FALSE(w.UseUserDefinedSQL);
    EXPECT_FALSE(w.Overwrite);
    EXPECT_EQ(w.BatchSize, 0);
    EXPECT_EQ(w.ClearArea, 0);
    EXPECT_EQ(w.InsertFrom, 0);
    EXPECT_EQ(w.TLS, 0);
    EXPECT_TRUE(w.SQL_SEPARATOR.isEmpty());
    EXPECT_TRUE(w.TargetTable.isEmpty() && w.QueueName.isEmpty());
    EXPECT_EQ(w, TWriterConnection{});
}

// A record handed to a reader or target module and changed there leaves the
// caller's record as it was.
TEST(ReaderConnection, CopyIsIndependent) {
    TReaderConnection caller;
    caller.ConnectionType = TDataSourceType::dsText;
    caller.SourceFile = QStringLiteral("in.csv");
    caller.TLS = 3;
    caller.HeaderLines = 1;

    TReaderConnection taken = caller;
    EXPECT_EQ(taken, caller);
    taken.SourceFile.append(QStringLiteral(".bak"));
    taken.Password = QStringLiteral("secret");
    taken.TLS = 0;
    taken.HeaderLines = 4000000000u;
    taken.ConnectionType = TDataSourceType::dsODBC;

    EXPECT_EQ(caller.SourceFile, QStringLiteral("in.csv"));
    EXPECT_TRUE(caller.Password.isEmpty());
    EXPECT_EQ(caller.TLS, 3);
    EXPECT_EQ(caller.HeaderLines, 1u);
    EXPECT_EQ(caller.ConnectionType, TDataSourceType::dsText);
    EXPECT_NE(taken, caller);
    EXPECT_EQ(taken.HeaderLines, 4000000000u);
}

TEST(WriterConnection, CopyIsIndependent) {
    TWriterConnection caller;
    caller.TargetTable = QStringLiteral("orders");
    caller.TransformationType = TTransformationType::ttADDUPDATE;

    TWriterConnection module = caller;
    module.TargetTable[0] = QLatin1Char('O');
    module.TransformationType = TTransformationType::ttDELETE;
    module.SqlInsert = QStringLiteral("insert into x values (?)");

    EXPECT_EQ(caller.TargetTable, QStringLiteral("orders"));
    EXPECT_EQ(caller.TransformationType, TTransformationType::ttADDUPDATE);
    EXPECT_TRUE(caller.SqlInsert.isEmpty());
}

}  // namespace
}  // namespace kestrava
