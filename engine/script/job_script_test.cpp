#include "engine/script/job_script.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/engine_error.h"
#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

QStringList Lines(const char* text) {
    return QString::fromUtf8(text).split(u'\n');
}

struct DecodeCase {
    const char* name;
    const char* script;
    bool parseConnection;
    std::function<void(const TJobScript&)> check;
};

class DecodeJobScriptTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeJobScriptTest, DecodesIntoTheRecords) {
    const DecodeCase& c = GetParam();
    TJobScript job;
    DecodeJobScript(Lines(c.script), c.parseConnection, job);
    c.check(job);
}

const DecodeCase kDecodeCases[] = {
    {"TextSourceSettings",
     "Description=Customers\n"
     "Datasource\n\n"
     "DataSourceType=TEXT\n"
     "SourceConnectionID=7\n"
     "SourceIsTable=True\n"
     "SourceTable=Sheet1\n"
     "SourceTables=a;b\n"
     "OdbcUseMask=True\n"
     "OdbcMask=T%\n"
     "DisableBulkFetch=True\n"
     "ExcelVersion=1\n"
     "AccessVersion=1\n"
     "Delimited=True\n"
     "Delimiter=;\n"
     "Quote=\"\n"
     "CrossTable=True\n"
     "UseQueryAll=True\n"
     "FirstField=3\n"
     "Blocks=2\n"
     "BlockLength=4\n"
     "FileEncoding=2\n"
     "HeaderLines=1\n"
     "FooterLines=2\n"
     "SourceFile=/data/in.csv\n"
     "Filter=GetSFS('A')<>''\n"
     "FileUseMask=True\n"
     "SEARCHINSUBDIRECTORIES=True\n"
     "AbortOnError=True\n"
     "WriteRejected=True\n"
     "FileMask=*.csv\n"
     "LineTerminator={CR}+{LF}\n"
     "ReadAllData=False\n"
     "ReadAllTables=False\n"
     "NoOfTablesToRead=3\n"
     "NoOfRecordsToRead=50\n"
     "XMLTableTag=rows\n"
     "XMLRecordTag=row\n"
     "XMLTransformationType=1\n"
     "Timeout=30\n"
     "SearchString=abc\n",
     false,
     [](const TJobScript& j) {
         const TReaderConnection& r = j.RConnection;
         EXPECT_EQ(r.ConnectionType, TDataSourceType::dsText);
         EXPECT_EQ(r.ConnectionID, 7);
         EXPECT_TRUE(r.IsTable);
         EXPECT_EQ(r.Table, "Sheet1");
         EXPECT_EQ(r.Tables, "a;b");
         EXPECT_TRUE(r.UseTablesMask);
         EXPECT_EQ(r.TablesMask, "T%");
         EXPECT_TRUE(r.DisableBulkFetch);
         EXPECT_EQ(r.ExcelVersion, TExcelVersion::Excel2007);
         EXPECT_EQ(r.AccessVersion, TAccessVersion::Access2007);
         EXPECT_TRUE(r.Delimited);
         EXPECT_EQ(r.Delimiter, ";");
         EXPECT_EQ(r.Quote, "\"");
         EXPECT_TRUE(r.CrossTable);
         EXPECT_TRUE(r.UseQueryAll);
         EXPECT_EQ(r.FirstField, 3u);
         EXPECT_EQ(r.Blocks, 2u);
         EXPECT_EQ(r.BlockLength, 4u);
         EXPECT_EQ(r.FileEncoding, TZubFileEncoding::ftUTF8);
         EXPECT_EQ(r.HeaderLines, 1u);
         EXPECT_EQ(r.FooterLines, 2u);
         EXPECT_EQ(r.SourceFile, "/data/in.csv");
         EXPECT_EQ(j.Filter, "GetSFS('A')<>''");
         EXPECT_TRUE(r.UseFilesMask);
         EXPECT_TRUE(r.SearchInSubdirectories);
         EXPECT_TRUE(j.AbortOnError);
         EXPECT_TRUE(j.WriteRejected);
         EXPECT_EQ(r.FilesMask, "*.csv");
         EXPECT_EQ(r.LineTerminator, "{CR}+{LF}");
         EXPECT_FALSE(r.ReadAllData);
         EXPECT_FALSE(r.ReadAllTables);
         EXPECT_EQ(r.NoOfTablesToRead, 3u);
         EXPECT_EQ(r.NoOfRecordsToRead, 50u);
         EXPECT_EQ(r.XMLTableTag, "rows");
         EXPECT_EQ(r.XMLRecordTag, "row");
         EXPECT_EQ(r.XMLTransformationType, TXMLTransformationType::xttXSLT);
         EXPECT_EQ(r.TimeOut, 30);
         EXPECT_EQ(r.SearchString, "abc");
         EXPECT_TRUE(r.SelectStatement.isEmpty());
     }},
    {"ConnectionLinesReadOnlyWhenParsing",
     "Datasource\n"
     "DataSourceType=MYSQL\n"
     "OdbcDsnName=db.local\n"
     "Database=shop\n"
     "UserName=ann\n"
     "Password=s3cret\n"
     "   Port=1521\n"
     "Compress=True\n"
     "UseUnicode=True\n"
     "USESSL=True\n"
     "SSLCACert=/ca.pem\n"
     "Client_id=cid\n"
     "Email=a@b\n"
     "BDEParameters=USER=x;PASSWORD=y\n"
     "DataTarget\n"
     "DataTargetType=POSTGRESQL\n"
     "Server=pg.local\n"
     "Database=dw\n"
     "UserName=bob\n"
     "Password=pw\n"
     "Port=5432\n"
     "USESSL=True\n"
     "Client_Secret=cs\n",
     true,
     [](const TJobScript& j) {
         const TReaderConnection& r = j.RConnection;
         EXPECT_EQ(r.ConnectionType, TDataSourceType::dsMySql);
         EXPECT_EQ(r.Server, "db.local");
         EXPECT_EQ(r.DataBase, "shop");
         EXPECT_EQ(r.UserName, "ann");
         // The parameters' own "PASSWORD=" is part of a value, not a key.
         EXPECT_EQ(r.Password, "s3cret");
         EXPECT_EQ(r.Port, 1521);
         EXPECT_TRUE(r.Compress);
         EXPECT_TRUE(r.UseUnicode);
         EXPECT_EQ(r.TLS, 1);
         EXPECT_EQ(r.SSLCACert, "/ca.pem");
         EXPECT_EQ(r.Client_id, "cid");
         EXPECT_EQ(r.Email, "a@b");
         EXPECT_EQ(r.BDEParameters, "USER=x;PASSWORD=y");
         const TWriterConnection& w = j.WConnection;
         EXPECT_EQ(w.ConnectionType, TDataTargetType::dtPostgreSQL);
         EXPECT_EQ(w.ServerName, "pg.local");
         EXPECT_EQ(w.Database, "dw");
         EXPECT_EQ(w.TargetFile, "dw");
         EXPECT_EQ(w.UserName, "bob");
         EXPECT_EQ(w.Password, "pw");
         EXPECT_EQ(w.Port, 5432);
         EXPECT_EQ(w.TLS, 1);
         EXPECT_EQ(w.Client_Secret, "cs");
     }},
    {"ConnectionLinesIgnoredWithoutParsing",
     "Datasource\n"
     "DataSourceType=MYSQL\n"
     "OdbcDsnName=db.local\n"
     "Database=shop\n"
     "Password=s3cret\n"
     "Port=1521\n"
     "Compress=True\n"
     "DataTarget\n"
     "Server=pg.local\n"
     "Port=5432\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsMySql);
         EXPECT_TRUE(j.RConnection.Server.isEmpty());
         EXPECT_TRUE(j.RConnection.DataBase.isEmpty());
         EXPECT_TRUE(j.RConnection.Password.isEmpty());
         EXPECT_EQ(j.RConnection.Port, 0);
         EXPECT_FALSE(j.RConnection.Compress);
         EXPECT_TRUE(j.WConnection.ServerName.isEmpty());
         EXPECT_EQ(j.WConnection.Port, 0);
     }},
    {"EventLogSourceReadsItsDatabaseAndServerAlways",
     "Datasource\n"
     "DataSourceType=EVENTLOG\n"
     "OdbcDsnName=host1\n"
     "Database=Application\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.Server, "host1");
         EXPECT_EQ(j.RConnection.DataBase, "Application");
     }},
    {"BrightpearlSourceReadsItsDatabaseAlways",
     "Datasource\n"
     "DataSourceType=cBRIGHTPEARL\n"
     "OdbcDsnName=host1\n"
     "Database=acct\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsBrightPearl);
         EXPECT_TRUE(j.RConnection.Server.isEmpty());
         EXPECT_EQ(j.RConnection.DataBase, "acct");
     }},
    {"TextValuesKeepTheirBlanks",
     "Datasource\n"
     "SourceFile=  a b  \n"
     "Delimiter= \n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.SourceFile, "  a b  ");
         EXPECT_EQ(j.RConnection.Delimiter, " ");
     }},
    {"FlagsNeedTheExactWord",
     "Datasource\n"
     "Compress=False\n"
     "UseUnicode= True\n"
     "Delimited=true  \n"
     "CrossTable=Yes\n",
     true,
     [](const TJobScript& j) {
         EXPECT_FALSE(j.RConnection.Compress);
         EXPECT_FALSE(j.RConnection.UseUnicode);
         EXPECT_TRUE(j.RConnection.Delimited);
         EXPECT_FALSE(j.RConnection.CrossTable);
     }},
    {"KeysAreWholeNotSubstrings",
     "Datasource\n"
     "SelectStatement=select * from t where timeout=5\n"
     "RejectedDelimiter=;\n"
     "XSourceFile=/wrong\n"
     "DataTarget\n"
     "DataTargetType=ODBC\n"
     "Field=Id\n"
     "Mapping=Mapped To\n"
     "MappedTo=ORACLE_ID\n"
     "Calculated=\n"
     "Format=\n"
     "Default=SQLSERVER=1\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.TimeOut, 0);
         EXPECT_EQ(j.RConnection.SelectStatement, "select * from t where timeout=5\r\n");
         EXPECT_TRUE(j.RConnection.Delimiter.isEmpty());
         EXPECT_TRUE(j.RConnection.SourceFile.isEmpty());
         EXPECT_EQ(j.WConnection.ConnectionType, TDataTargetType::dtODBC);
     }},
    {"SelectStatementLinesJoinWithLineBreaks",
     "Datasource\n"
     "SelectStatement=select a,\n"
     "SelectStatement=  b\n"
     "SelectStatement=from t\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.SelectStatement, "select a,\r\n  b\r\nfrom t\r\n");
     }},
    {"SourceKindKeywords",
     "Datasource\n"
     "DataSourceType=SQLSERVERCE\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsSqlServerCE);
     }},
    {"UnknownSourceKindKeepsTheKind",
     "Datasource\n"
     "DataSourceType=EXCEL\n"
     "DataSourceType=POP3\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsExcel);
     }},
    {"SourceFields",
     "SourceFields\n\n"
     ":CustomerName=[1,20]\n"
     "  :Amount=[21,30]  \n",
     false,
     [](const TJobScript& j) {
         ASSERT_EQ(j.SourceFields.size(), 2u);
         EXPECT_EQ(j.SourceFields[0].FieldName, "CUSTOMERNAME");
         EXPECT_EQ(j.SourceFields[0].StartPos, 1);
         EXPECT_EQ(j.SourceFields[0].EndPos, 20);
         EXPECT_EQ(j.SourceFields[1].FieldName, "AMOUNT");
         EXPECT_EQ(j.SourceFields[1].StartPos, 21);
         EXPECT_EQ(j.SourceFields[1].EndPos, 30);
     }},
    {"TargetSettings",
     "DataTarget\n\n"
     "DataTargetType=APPLICATION\n"
     "TargetConnectionID=4\n"
     "TargetTable=Orders\n"
     "TransformationType=ADDUPDATE\n"
     "RejectedDelimiter=\n"
     "RejectedQuote='\n"
     "UseOracleDirectPath=True\n"
     "CommitData=True\n"
     "FireTriggers=True\n"
     "KeepIdentity=True\n"
     "KeepNulls=True\n"
     "CheckConstraints=True\n"
     "BatchSize=500\n"
     "SQL_SEPARATOR= go \n"
     "UseUserDefinedSQL=True\n"
     "SqlInsert=insert into t\\n\\lvalues (?)\n"
     "SqlCount=select count(*) from t\n"
     "TargetObjectType=Procedure\n",
     false,
     [](const TJobScript& j) {
         const TWriterConnection& w = j.WConnection;
         EXPECT_EQ(w.ConnectionType, TDataTargetType::dtApplication);
         EXPECT_EQ(w.ConnectionID, 4);
         EXPECT_EQ(w.TargetTable, "Orders");
         EXPECT_EQ(w.TransformationType, TTransformationType::ttADDUPDATE);
         EXPECT_EQ(j.RConnection.RDelimiter, "TAB");
         EXPECT_EQ(j.RConnection.RQuote, "'");
         EXPECT_TRUE(w.USEDpl);
         EXPECT_TRUE(w.CommitData);
         EXPECT_TRUE(w.FireTriggers);
         EXPECT_TRUE(w.KeepIdentity);
         EXPECT_TRUE(w.KeepNulls);
         EXPECT_TRUE(w.CheckConstraints);
         EXPECT_EQ(w.BatchSize, 500);
         EXPECT_EQ(w.SQL_SEPARATOR, "GO");
         EXPECT_TRUE(w.UseUserDefinedSQL);
         EXPECT_EQ(w.SqlInsert, "insert into t\r\nvalues (?)");
         EXPECT_EQ(w.SqlCount, "select count(*) from t");
         EXPECT_EQ(w.TableType, TTargetTableType::ttStoredProcedure);
     }},
    {"TransformationTypeAdd",
     "DataTarget\n"
     "TransformationType=ADDUPDATE\n"
     "TransformationType=add\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.WConnection.TransformationType, TTransformationType::ttADD);
     }},
    {"UnknownTargetKeywordReadsAsNoKind",
     "DataTarget\n"
     "DataTargetType=UNKNOWN\n",
     false,
     [](const TJobScript& j) { EXPECT_EQ(j.WConnection.ConnectionType, TDataTargetType::dtNone); }},
    {"EscapedTransformation",
     "Datasource\n"
     "XMLTransformation=<a>\\n\\l\\t<b/>\\c</a>\n",
     false,
     [](const TJobScript& j) { EXPECT_EQ(j.RConnection.XMLTransformation, "<a>\r\n\t<b/>,</a>"); }},
    {"SqlTexts",
     "DataTarget\n"
     "TargetTable=T\n\n"
     "SqlBefore\n\n"
     "delete from T\n"
     "\n"
     "  where 1=1\n"
     "Datasource\n"
     "SourceFile=/from/sql\n"
     "SqlAfter\n\n"
     "update T set a=1\n"
     "\n"
     "commit\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.SqlBefore, QStringList({"delete from T", "  where 1=1", "Datasource",
                                             "SourceFile=/from/sql"}));
         EXPECT_EQ(j.SqlAfter, QStringList({"update T set a=1", "commit"}));
         // Lines of SQL are never read as settings.
         EXPECT_TRUE(j.RConnection.SourceFile.isEmpty());
         EXPECT_EQ(j.WConnection.TargetTable, "T");
     }},
    {"SqlBeforeAsLastLine",
     "DataTarget\n"
     "SqlBefore",
     false,
     [](const TJobScript& j) {
         EXPECT_TRUE(j.SqlBefore.isEmpty());
         EXPECT_TRUE(j.SqlAfter.isEmpty());
     }},
    {"SqlAfterWithoutLines",
     "SqlBefore\n"
     "x\n"
     "SqlAfter\n",
     false,
     [](const TJobScript& j) {
         EXPECT_EQ(j.SqlBefore, QStringList({"x"}));
         EXPECT_TRUE(j.SqlAfter.isEmpty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Scripts, DecodeJobScriptTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeJobScript, ResetsItsDefaultsAndKeepsOtherFields) {
    TJobScript job;
    job.WConnection.TargetTable = "old";
    job.WConnection.BatchSize = 9;
    job.WConnection.FireTriggers = true;
    job.WConnection.ConnectionType = TDataTargetType::dtODBC;
    job.WConnection.ServerName = "kept";
    job.RConnection.SourceFile = "old.csv";
    job.RConnection.FileEncoding = TZubFileEncoding::ftUTF16LSB;
    job.RConnection.CrossTable = true;
    job.RConnection.ConnectionType = TDataSourceType::dsText;
    job.RConnection.RQuote = "kept";
    job.SourceFields.push_back(TFieldMap{});
    job.SqlAfter << "old";

    DecodeJobScript(Lines("Datasource\n"), false, job);
    EXPECT_TRUE(job.WConnection.TargetTable.isEmpty());
    EXPECT_EQ(job.WConnection.BatchSize, 0);
    EXPECT_FALSE(job.WConnection.FireTriggers);
    EXPECT_EQ(job.WConnection.ConnectionType, TDataTargetType::dtODBC);
    EXPECT_EQ(job.WConnection.ServerName, "kept");
    EXPECT_TRUE(job.RConnection.SourceFile.isEmpty());
    EXPECT_EQ(job.RConnection.FileEncoding, TZubFileEncoding::ftAuto);
    EXPECT_FALSE(job.RConnection.CrossTable);
    EXPECT_TRUE(job.RConnection.ReadAllData);
    EXPECT_TRUE(job.RConnection.ReadAllTables);
    EXPECT_EQ(job.RConnection.RQuote, "kept");
    EXPECT_TRUE(job.SourceFields.empty());
    EXPECT_TRUE(job.SqlAfter.isEmpty());

    DecodeJobScript(Lines("Datasource\n"), true, job);
    EXPECT_EQ(job.WConnection.ConnectionType, TDataTargetType::dtNone);
    EXPECT_EQ(job.RConnection.ConnectionType, TDataSourceType::dsNone);
}

TEST(DecodeJobScript, KeepsLongValuesWhole) {
    const QString longValue(2500, u'x');
    TJobScript job;
    DecodeJobScript(
        {"Datasource", "SourceTables=" + longValue, "DataTarget", "SqlInsert=" + longValue}, false,
        job);
    EXPECT_EQ(job.RConnection.Tables, longValue);
    EXPECT_EQ(job.WConnection.SqlInsert, longValue);
}

struct BadScript {
    const char* name;
    const char* script;
};

class DecodeJobScriptFailure : public ::testing::TestWithParam<BadScript> {};

TEST_P(DecodeJobScriptFailure, Raises) {
    TJobScript job;
    EXPECT_THROW(DecodeJobScript(Lines(GetParam().script), true, job), rtl::Exception);
}

const BadScript kBadScripts[] = {
    {"NotANumber", "Datasource\nHeaderLines=one"},
    {"Fraction", "Datasource\nTimeout=1.5"},
    {"NegativeIntoUnsigned", "Datasource\nNoOfRecordsToRead=-1"},
    {"BeyondTheRange", "Datasource\nSourceConnectionID=99999999999"},
    {"EncodingOutOfRange", "Datasource\nFileEncoding=9"},
    // These keys take their value as written, so a trailing blank fails.
    {"ExcelVersionTrailingBlank", "Datasource\nExcelVersion=1 "},
    {"TargetPortTrailingBlank", "DataTarget\nPort=5432 "},
    {"SourceFieldWithoutPositions", "SourceFields\n:Name=1,20"},
    {"SourceFieldBadPosition", "SourceFields\n:Name=[a,20]"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, DecodeJobScriptFailure, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeJobScript, IntegersFromTheTrimmedLineAllowTrailingBlanks) {
    TJobScript job;
    DecodeJobScript(Lines("Datasource\nHeaderLines=2  \nPort= 15\nDataTarget\nPort= 7"), true, job);
    EXPECT_EQ(job.RConnection.HeaderLines, 2u);
    EXPECT_EQ(job.RConnection.Port, 15);
    EXPECT_EQ(job.WConnection.Port, 7);
}

const char* const kFieldBlocks =
    "DataTarget\n"
    "Field=Amount\n"
    "Mapping=Mapped To\n"
    "MappedTo=Total\n"
    "Calculated=a\\n\\lb\n"
    "Format=YYYY-MM-DD\n"
    "Default=0\n"
    "IfNull=set to default\n"
    "IfError=abort\n"
    "Key=True\n"
    "Notes=ignored\n"
    "\n"
    "Field=Shifted\n"
    "Mapping=Calculated\n"
    "Calculated=1+1\n"
    "Format=x\n"
    "\n"
    "Field=Last\n"
    "Mapping=Script";

TEST(DecodeFieldBlock, ReadsEveryAttribute) {
    TZUBFieldDef f;
    f.FieldName = "AMOUNT";
    ASSERT_TRUE(DecodeFieldBlock(Lines(kFieldBlocks), f));
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_EQ(f.MappedTo, "Total");
    EXPECT_EQ(f.Expression, "a\r\nb");
    EXPECT_EQ(f.Format, "YYYY-MM-DD");
    EXPECT_EQ(f.Default, "0");
    EXPECT_EQ(f.IfNull, TIfNull::inDefault);
    EXPECT_EQ(f.IfError, TOnErrorType::oeAbort);
    EXPECT_TRUE(f.Key);
}

TEST(DecodeFieldBlock, LinesOutOfPlaceAreSkipped) {
    TZUBFieldDef f;
    f.FieldName = "Shifted";
    f.Format = "kept";
    ASSERT_TRUE(DecodeFieldBlock(Lines(kFieldBlocks), f));
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtCalculation);
    // "Calculated=" stands where "MappedTo=" belongs, "Format=" where
    // "Calculated=" belongs: neither is taken.
    EXPECT_TRUE(f.MappedTo.isEmpty());
    EXPECT_TRUE(f.Expression.isEmpty());
    EXPECT_EQ(f.Format, "kept");
}

TEST(DecodeFieldBlock, BlockCutShortByTheEndReadsMissingLinesAsEmpty) {
    TZUBFieldDef f;
    f.FieldName = "Last";
    f.Default = "module default";
    f.IfError = TOnErrorType::oeSetToNull;
    ASSERT_TRUE(DecodeFieldBlock(Lines(kFieldBlocks), f));
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtScript);
    EXPECT_EQ(f.Default, "module default");
    EXPECT_EQ(f.IfError, TOnErrorType::oeSetToNull);
}

TEST(DecodeFieldBlock, FieldWithoutBlock) {
    TZUBFieldDef f;
    f.FieldName = "Missing";
    EXPECT_FALSE(DecodeFieldBlock(Lines(kFieldBlocks), f));
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtNotMapped);
}

}  // namespace
}  // namespace kestrava
