/*
 * Pins down how a job script's text turns into records, warnings or a refusal. Good scripts and
 * refused ones sit in two tables, each run through a parameterized test that builds a new
 * TJobScript per row, so no state passes between rows. Separate tests cover what a table row
 * cannot: records filled beforehand, values built at run time, the full list of warnings, and
 * DecodeFieldBlock, which needs a decoded job before it can fill a field. Messages are compared
 * whole and carry line numbers, so adding a line to a script text, or rewording a message in the
 * reader, means changing the expectations too.
 */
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

// One row of the table of good scripts. The name becomes part of the test's name, so it must be
// unique in the table and made of letters and digits. The check receives the decoded job and holds
// the row's expectations.
struct DecodeCase {
    const char* name;
    const char* script;
    bool parseConnection;
    std::function<void(const TJobScript&)> check;
};

// Holds no state; it ties the row type to the parameterized test.
class DecodeJobScriptTest : public ::testing::TestWithParam<DecodeCase> {};

// Each row starts from a default TJobScript, so an expectation on a field that the script does not
// mention checks its value after the reader's resets, not something left by an earlier row.
TEST_P(DecodeJobScriptTest, DecodesIntoTheRecords) {
    const DecodeCase& c = GetParam();
    TJobScript job;
    // An exception here is not caught by the test body, so GoogleTest reports the row as failed
    // and its check never runs.
    DecodeJobScript(Lines(c.script), c.parseConnection, job);
    c.check(job);
}

// Each row isolates one rule, apart from the long settings rows, which give nearly every key a
// value that can be told from the default, so that a key wired to the wrong field shows up. To add
// a key, extend the matching settings row and its check together.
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
         // The "Description=" line before the first section is accepted and leaves no trace in the
         // records checked here.
         EXPECT_EQ(r.ConnectionType, TDataSourceType::dsText);
         EXPECT_EQ(r.ConnectionID, 7);
         EXPECT_TRUE(r.IsTable);
         EXPECT_EQ(r.Table, "Sheet1");
         // The list stays one text; the reader does not split it at the semicolon.
         EXPECT_EQ(r.Tables, "a;b");
         EXPECT_TRUE(r.UseTablesMask);
         EXPECT_EQ(r.TablesMask, "T%");
         EXPECT_TRUE(r.DisableBulkFetch);
         // Version, encoding and transformation type lines hold the number of the enumerator, not
         // its name: 1 gives Excel2007 here, as FileEncoding 2 gives ftUTF8 below. Reordering one
         // of these enumerations would change what existing scripts mean.
         EXPECT_EQ(r.ExcelVersion, TExcelVersion::Excel2007);
         EXPECT_EQ(r.AccessVersion, TAccessVersion::Access2007);
         EXPECT_TRUE(r.Delimited);
         EXPECT_EQ(r.Delimiter, ";");
         EXPECT_EQ(r.Quote, "\"");
         EXPECT_TRUE(r.CrossTable);
         EXPECT_TRUE(r.UseQueryAll);
         // The unsigned suffix matches the field's type. Such a field refuses a negative number
         // instead of wrapping it, as the HeaderLines=-1 row of the refused scripts shows.
         EXPECT_EQ(r.FirstField, 3u);
         EXPECT_EQ(r.Blocks, 2u);
         EXPECT_EQ(r.BlockLength, 4u);
         EXPECT_EQ(r.FileEncoding, TZubFileEncoding::ftUTF8);
         EXPECT_EQ(r.HeaderLines, 1u);
         EXPECT_EQ(r.FooterLines, 2u);
         EXPECT_EQ(r.SourceFile, "/data/in.csv");
         // Filter, AbortOnError and WriteRejected stand in the Datasource section but land in the
         // job itself, not in the reader's record.
         EXPECT_EQ(j.Filter, "GetSFS('A')<>''");
         EXPECT_TRUE(r.UseFilesMask);
         // The script writes this key in capitals, which covers the matching of keys without
         // regard to case.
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
         // The script has no SelectStatement line. The text must be empty rather than a lone line
         // break, since each such line adds its own break.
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
         // The source's server comes from the "OdbcDsnName" key, while the target's comes from
         // "Server".
         EXPECT_EQ(r.Server, "db.local");
         EXPECT_EQ(r.DataBase, "shop");
         EXPECT_EQ(r.UserName, "ann");
         // The parameters' own "PASSWORD=" is part of a value, not a key.
         EXPECT_EQ(r.Password, "s3cret");
         // The Port line is indented in the script; blanks before a key do not count.
         EXPECT_EQ(r.Port, 1521);
         EXPECT_TRUE(r.Compress);
         EXPECT_TRUE(r.UseUnicode);
         // The script says True, but the record holds a number: 1 for on, with 0 as the value when
         // no line sets it.
         EXPECT_EQ(r.TLS, 1);
         EXPECT_EQ(r.SSLCACert, "/ca.pem");
         EXPECT_EQ(r.Client_id, "cid");
         EXPECT_EQ(r.Email, "a@b");
         EXPECT_EQ(r.BDEParameters, "USER=x;PASSWORD=y");
         // Database, UserName, Password, Port and USESSL occur in both sections with different
         // values. The section in force decides which record receives them, so a mix-up would show
         // as, for example, 1521 in place of 5432.
         const TWriterConnection& w = j.WConnection;
         EXPECT_EQ(w.ConnectionType, TDataTargetType::dtPostgreSQL);
         EXPECT_EQ(w.ServerName, "pg.local");
         EXPECT_EQ(w.Database, "dw");
         // One "Database=" line of the target fills both Database and TargetFile.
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
         // The kind is read even without the connection lines, because the job's own settings
         // include it.
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsMySql);
         EXPECT_TRUE(j.RConnection.Server.isEmpty());
         EXPECT_TRUE(j.RConnection.DataBase.isEmpty());
         EXPECT_TRUE(j.RConnection.Password.isEmpty());
         // The Port line is present with 1521, so 0 proves that it was passed over and not merely
         // absent. The same holds for the other connection fields checked here.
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
         // For this kind the server and the database are read although parseConnection is false.
         // In the row above, the same two keys under MYSQL leave their fields empty.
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
         // The keyword in the script carries a leading "c", which is part of the word. This kind
         // lets the database through without parseConnection but not the server, unlike EVENTLOG.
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
         // A single blank is a usable delimiter. Trimming the value would turn it into an empty
         // text and lose the setting.
         EXPECT_EQ(j.RConnection.Delimiter, " ");
     }},
    {"FlagsInAnyCaseWithTrailingBlanks",
     "Datasource\n"
     "Compress=False\n"
     "UseUnicode=True\n"
     "Delimited=true  \n"
     "CrossTable=FALSE\n",
     true,
     [](const TJobScript& j) {
         // Case and blanks after the word do not matter for a flag. Blanks before it do, which
         // AFlagAfterABlankIsNotRead covers.
         EXPECT_FALSE(j.RConnection.Compress);
         EXPECT_TRUE(j.RConnection.UseUnicode);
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
     "Default=SQLSERVER=1\n"
     "IfNull=Ignore\n"
     "IfError=Reject\n"
     "Key=False\n",
     false,
     [](const TJobScript& j) {
         // The words "timeout=5" stand inside the value of SelectStatement, after the line's first
         // "=", so they set nothing.
         EXPECT_EQ(j.RConnection.TimeOut, 0);
         EXPECT_EQ(j.RConnection.SelectStatement, "select * from t where timeout=5\r\n");
         // "RejectedDelimiter" ends in the name of another key, and so does "XSourceFile" below. A
         // search for the key anywhere in the line would wrongly fill both fields.
         EXPECT_TRUE(j.RConnection.Delimiter.isEmpty());
         EXPECT_TRUE(j.RConnection.SourceFile.isEmpty());
         // The field block holds "ORACLE_ID" and "SQLSERVER=1", texts that contain the names of
         // target kinds. The kind must still be the one given by the DataTargetType line.
         EXPECT_EQ(j.WConnection.ConnectionType, TDataTargetType::dtODBC);
     }},
    {"SelectStatementLinesJoinWithLineBreaks",
     "Datasource\n"
     "SelectStatement=select a,\n"
     "SelectStatement=  b\n"
     "SelectStatement=from t\n",
     false,
     [](const TJobScript& j) {
         // Each line adds its text and a CR LF, the last one too, so the statement ends in a line
         // break. The blanks before "b" stay, since they belong to the value.
         EXPECT_EQ(j.RConnection.SelectStatement, "select a,\r\n  b\r\nfrom t\r\n");
     }},
    {"SourceKindKeywords",
     "Datasource\n"
     "DataSourceType=SQLSERVERCE\n",
     false,
     [](const TJobScript& j) {
         // SQLSERVERCE begins with SQLSERVER, itself a kind. The word must be compared whole, or
         // the longer one tested first.
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsSqlServerCE);
     }},
    {"SourceKindTheScriptDoesNotSetKeepsTheKind",
     "Datasource\n"
     "DataSourceType=EXCEL\n"
     "DataSourceType=pop3\n",
     false,
     [](const TJobScript& j) {
         // POP3 is a known word, so it does not refuse the script as "CSV" would, but it does not
         // set the kind either. EXCEL from the line before therefore stands, and the warning gives
         // the word in capitals although the script has it in small letters.
         EXPECT_EQ(j.RConnection.ConnectionType, TDataSourceType::dsExcel);
         EXPECT_EQ(j.Warnings, QStringList({"Job script line 3: the source kind POP3 is not read "
                                            "from a job script; the source kind stays as the "
                                            "host set it"}));
     }},
    {"SourceFields",
     "SourceFields\n\n"
     ":CustomerName=[1,20]\n"
     "  :Amount=[21,30]  \n",
     false,
     [](const TJobScript& j) {
         // ASSERT stops the check here when the count is wrong, before the indexing below would
         // read past the end of the vector.
         ASSERT_EQ(j.SourceFields.size(), 2u);
         // Names of source fields are stored in capitals, unlike the names of field blocks, which
         // stay as written.
         EXPECT_EQ(j.SourceFields[0].FieldName, "CUSTOMERNAME");
         EXPECT_EQ(j.SourceFields[0].StartPos, 1);
         EXPECT_EQ(j.SourceFields[0].EndPos, 20);
         // This line has blanks before the colon and after the bracket; both are dropped before
         // the line is taken apart.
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
         // The rejected-records settings stand in the DataTarget section but are kept in the
         // reader's record. An empty RejectedDelimiter becomes the word TAB, while RejectedQuote
         // takes its text as it is.
         EXPECT_EQ(j.RConnection.RDelimiter, "TAB");
         EXPECT_EQ(j.RConnection.RQuote, "'");
         EXPECT_TRUE(w.USEDpl);
         EXPECT_TRUE(w.CommitData);
         EXPECT_TRUE(w.FireTriggers);
         EXPECT_TRUE(w.KeepIdentity);
         EXPECT_TRUE(w.KeepNulls);
         EXPECT_TRUE(w.CheckConstraints);
         EXPECT_EQ(w.BatchSize, 500);
         // The separator is trimmed and put in capitals, so " go " becomes "GO". Most text values
         // keep their blanks and case, so this key needs its own handling.
         EXPECT_EQ(w.SQL_SEPARATOR, "GO");
         EXPECT_TRUE(w.UseUserDefinedSQL);
         // The doubled backslashes are C++ escapes: the script itself holds the four characters
         // \n\l, which decode to CR LF. This is how a statement of several lines fits on one
         // script line.
         EXPECT_EQ(w.SqlInsert, "insert into t\r\nvalues (?)");
         EXPECT_EQ(w.SqlCount, "select count(*) from t");
         // The script's word is "Procedure", while the enumerator is named for stored procedures.
         EXPECT_EQ(w.TableType, TTargetTableType::ttStoredProcedure);
     }},
    {"TransformationTypeAdd",
     "DataTarget\n"
     "TransformationType=ADDUPDATE\n"
     "TransformationType=add\n",
     false,
     [](const TJobScript& j) {
         // The later line wins over the earlier ADDUPDATE. ADD is also the beginning of ADDUPDATE
         // and ADDONLY, so the word has to match whole and in any case.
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
         // Blank lines inside stay: with an empty SQL_SEPARATOR they end a
         // statement. Those around the text go.
         EXPECT_EQ(j.SqlBefore, QStringList({"delete from T", "", "  where 1=1", "Datasource",
                                             "SourceFile=/from/sql"}));
         // The "SqlAfter" line ended the text before it, whereas "Datasource" inside that text
         // stayed a line of SQL. The blank line after the heading and the empty one from the final
         // line feed are gone.
         EXPECT_EQ(j.SqlAfter, QStringList({"update T set a=1", "", "commit"}));
         // Lines of SQL are never read as settings.
         EXPECT_TRUE(j.RConnection.SourceFile.isEmpty());
         // Settings given before the first SQL section are still kept.
         EXPECT_EQ(j.WConnection.TargetTable, "T");
     }},
    {"SqlBeforeAsLastLine",
     "DataTarget\n"
     "SqlBefore",
     false,
     [](const TJobScript& j) {
         // The text has no final line feed, so the heading is the very last element of the list.
         // The reader must not look for a line after it.
         EXPECT_TRUE(j.SqlBefore.isEmpty());
         EXPECT_TRUE(j.SqlAfter.isEmpty());
     }},
    {"SqlAfterWithoutLines",
     "SqlBefore\n"
     "x\n"
     "SqlAfter\n",
     false,
     [](const TJobScript& j) {
         // The SQL sections are read without a DataTarget section before them.
         EXPECT_EQ(j.SqlBefore, QStringList({"x"}));
         EXPECT_TRUE(j.SqlAfter.isEmpty());
     }},
};

// GoogleTest asks this function for the last part of each test's name, so a failure shows the
// row's name rather than its index.
INSTANTIATE_TEST_SUITE_P(Scripts, DecodeJobScriptTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the reader twice on one job that is already filled. The values set first differ from the
// defaults, so a field that was reset can be told from one that was left alone.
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

    // The script has a section line and no settings, so whatever changes in the job comes from the
    // resets alone.
    DecodeJobScript(Lines("Datasource\n"), false, job);
    EXPECT_TRUE(job.WConnection.TargetTable.isEmpty());
    EXPECT_EQ(job.WConnection.BatchSize, 0);
    EXPECT_FALSE(job.WConnection.FireTriggers);
    // Without parseConnection the kind stays when no line sets it, and so does the server name.
    // This lets a caller fill in the connection before decoding.
    EXPECT_EQ(job.WConnection.ConnectionType, TDataTargetType::dtODBC);
    EXPECT_EQ(job.WConnection.ServerName, "kept");
    EXPECT_TRUE(job.RConnection.SourceFile.isEmpty());
    EXPECT_EQ(job.RConnection.FileEncoding, TZubFileEncoding::ftAuto);
    EXPECT_FALSE(job.RConnection.CrossTable);
    // These two defaults are true, not false: a script without the lines reads everything.
    EXPECT_TRUE(job.RConnection.ReadAllData);
    EXPECT_TRUE(job.RConnection.ReadAllTables);
    // RQuote is not among the reset fields, even though a script can set it. A job used again
    // keeps its old value unless a line replaces it.
    EXPECT_EQ(job.RConnection.RQuote, "kept");
    EXPECT_TRUE(job.SourceFields.empty());
    EXPECT_TRUE(job.SqlAfter.isEmpty());

    // The same script with parseConnection set now clears both kinds, which the first call kept.
    DecodeJobScript(Lines("Datasource\n"), true, job);
    EXPECT_EQ(job.WConnection.ConnectionType, TDataTargetType::dtNone);
    EXPECT_EQ(job.RConnection.ConnectionType, TDataSourceType::dsNone);
}

TEST(DecodeJobScript, KeepsLongValuesWhole) {
    const QString longValue(2500, u'x');
    TJobScript job;
    // The list is built directly because the values are made at run time and Lines takes a literal
    // text. One long value goes through each of the two sections.
    DecodeJobScript(
        {"Datasource", "SourceTables=" + longValue, "DataTarget", "SqlInsert=" + longValue}, false,
        job);
    EXPECT_EQ(job.RConnection.Tables, longValue);
    EXPECT_EQ(job.WConnection.SqlInsert, longValue);
}

// One row of the table of refused scripts; its name follows the same rules as in DecodeCase.
struct BadScript {
    const char* name;
    const char* script;
    // The error names the line, the key and the value.
    const char* message;
};

class DecodeJobScriptFailure : public ::testing::TestWithParam<BadScript> {};

// Runs with parseConnection on, since without it the row with the bad target Port would not have
// its line read.
TEST_P(DecodeJobScriptFailure, RefusesTheScript) {
    TJobScript job;
    try {
        DecodeJobScript(Lines(GetParam().script), true, job);
        // Reached when nothing was thrown. FAIL records the failure and returns, so a script that
        // is wrongly accepted cannot pass.
        FAIL() << "decoded";
    } catch (const EngineError& e) {
        // Another type of exception would pass this handler by and fail the test as well, so the
        // type is part of what is checked.
        EXPECT_EQ(e.message(), GetParam().message);
    }
}

// A field block of the DataTarget section whose IfNull, IfError and Key
// lines are given.
#define BLOCK(ifNull, ifError, key)                                                   \
    "DataTarget\nField=Amount\nMapping=Mapped To\nMappedTo=A\nCalculated=\nFormat=\n" \
    "Default=\nIfNull=" ifNull "\nIfError=" ifError "\nKey=" key "\nNotes=\n"

const BadScript kBadScripts[] = {
    {"NotANumber", "Datasource\nHeaderLines=one",
     "Job script line 2: HeaderLines: 'one' is not a whole number from 0 to 4294967295"},
    {"NegativeIntoUnsigned", "Datasource\nHeaderLines=-1",
     "Job script line 2: HeaderLines: '-1' is not a whole number from 0 to 4294967295"},
    {"Fraction", "Datasource\nTimeout=1.5",
     "Job script line 2: Timeout: '1.5' is not a whole number from -2147483648 to 2147483647"},
    {"BeyondTheRange", "Datasource\nSourceConnectionID=99999999999",
     "Job script line 2: SourceConnectionID: '99999999999' is not a whole number from "
     "-2147483648 to 2147483647"},
    {"EncodingOutOfRange", "Datasource\nFileEncoding=9",
     "Job script line 2: '9' is not a valid value of FileEncoding"},
    {"EncodingAfterTheLast", "Datasource\nFileEncoding=7",
     "Job script line 2: '7' is not a valid value of FileEncoding"},
    {"ExcelVersionOutOfRange", "Datasource\nExcelVersion=2",
     "Job script line 2: '2' is not a valid value of ExcelVersion"},
    {"AccessVersionBeyondAByte", "Datasource\nAccessVersion=256",
     "Job script line 2: '256' is not a valid value of AccessVersion"},
    {"XMLTransformationTypeOutOfRange", "Datasource\nXMLTransformationType=3",
     "Job script line 2: '3' is not a valid value of XMLTransformationType"},
    // These keys take their value as written, so a trailing blank fails.
    {"ExcelVersionTrailingBlank", "Datasource\nExcelVersion=1 ",
     "Job script line 2: '1 ' is not a valid value of ExcelVersion"},
    {"TargetPortTrailingBlank", "DataTarget\nPort=5432 ",
     "Job script line 2: Port: '5432 ' is not a whole number from -2147483648 to 2147483647"},
    {"SourceFieldWithoutPositions", "SourceFields\n:Name=1,20",
     "Job script line 2: ':Name=1,20' is not a valid source field line"},
    {"SourceFieldBadPosition", "SourceFields\n:Name=[a,20]",
     "Job script line 2: :Name: 'a' is not a whole number from -2147483648 to 2147483647"},
    {"SourceFieldPositionsBeyondALine", "SourceFields\n:A=[1,5]\n:B=[0,0]\n:F1=[0,2147483647]",
     "Job script line 4: :F1: the positions [0,2147483647] are not characters of a line (from 1 "
     "to 2147483647; [0,0] where positions do not matter)"},
    {"SourceFieldNegativePosition", "SourceFields\n:F1=[-5,10]",
     "Job script line 2: :F1: the positions [-5,10] are not characters of a line (from 1 to "
     "2147483647; [0,0] where positions do not matter)"},
    {"MisspeltTransformation", "DataTarget\nTransformationType=DELET",
     "Job script line 2: TransformationType: 'DELET' is not one of ADD, ADDONLY, UPDATE, "
     "DELETE, ADDUPDATE"},
    {"FlagNotTrueOrFalse", "DataTarget\nCommitData=Yes",
     "Job script line 2: CommitData: 'Yes' is not True or False"},
    {"EmptyFlag",
     "Datasource\nWriteRejected=", "Job script line 2: WriteRejected: '' is not True or False"},
    {"UnknownSourceKind", "Datasource\n\nDataSourceType=CSV",
     "Job script line 3: DataSourceType: 'CSV' is not one of TEXT, EXCEL, ACCESS, DBF, XML, "
     "SQLSERVERCE, SQLSERVER, ODBC, ORACLE, MYSQL, INTERBASE, POSTGRESQL, OLEDB, SQLITE, QVX, "
     "QVD, RSS, GOOGLESPREADSHEET, EVENTLOG, JDBC, SALESFORCE, cBRIGHTPEARL, BDE, APPLICATION, "
     "SLEMMA, CLARION, FILESYSTEM, POP3, IMAP4, MSMQ, ACTIVEDIRECTORY"},
    {"MisspeltTargetKind", "DataTarget\nDataTargetType=SQLLITE",
     "Job script line 2: DataTargetType: 'SQLLITE' is not one of ODBC, ORACLE, SQLSERVERCE, "
     "SQLSERVER, MYSQL, SQLITE, POSTGRESQL, INTERBASE, BDE, OLEDB, SALESFORCE, APPLICATION, "
     "SLEMMA, UNKNOWN"},
    {"UnknownObjectType", "DataTarget\nTargetObjectType=View",
     "Job script line 2: TargetObjectType: 'View' is not one of Table, Procedure"},
    {"MisspeltMapping", "DataTarget\nField=Amount\nMapping=Maped To\n",
     "Job script line 3: Mapping of the field Amount: 'Maped To' is not one of Not Mapped, "
     "Mapped To, Sql Function, Calculated, Script"},
    {"MisspeltIfNull", BLOCK("Set Default", "Reject", "False"),
     "Job script line 8: IfNull of the field Amount: 'Set Default' is not one of Ignore, Set To "
     "Default, Reject, Abort"},
    {"MisspeltIfError", BLOCK("Ignore", "Rejected", "False"),
     "Job script line 9: IfError of the field Amount: 'Rejected' is not one of Reject, Set To "
     "Null, Set To Default, Abort"},
    {"KeyNotTrueOrFalse", BLOCK("Ignore", "Reject", "1"),
     "Job script line 10: Key of the field Amount: '1' is not True or False"},
    {"UnknownLineInAFieldBlock",
     "DataTarget\nField=Amount\nMapping=Calculated\nMapedTo=A\nCalculated=1\nFormat=\n"
     "Default=\nIfNull=Ignore\nIfError=Reject\nKey=False\nNotes=\n",
     "Job script line 4: the key 'MapedTo' is not a line of a field block (Mapping, MappedTo, "
     "Calculated, Format, Default, IfNull, IfError, Key, Notes); the field block of Amount "
     "cannot be read"},
    {"EndsInsideAFieldBlock",
     "DataTarget\n\nField=Amount\nMapping=Mapped To\nMappedTo=A\nCalculated=\nFormat=\nDefa",
     "Job script line 3: the script ends inside the field block of Amount"},
    {"EndsInsideAFieldBlockAfterBlankLines",
     "DataTarget\n\nField=Amount\nMapping=Mapped To\nMappedTo=A\n\n\n",
     "Job script line 3: the script ends inside the field block of Amount"},
};

#undef BLOCK

INSTANTIATE_TEST_SUITE_P(Scripts, DecodeJobScriptFailure, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Gathers the ways a line can be passed over in one script that still decodes. Description,
// ShowSystemTables and TextMode are known keys without effect here and must bring no warning.
TEST(DecodeJobScript, WarnsOfWhatItReadsPast) {
    TJobScript job;
    DecodeJobScript(Lines("Description=d\n"
                          "Owner=me\n"
                          "Datasource\n"
                          "DataSourceType=TEXT\n"
                          "ShowSystemTables=False\n"
                          "HeaderLine=1\n"
                          "DataTraget\n"
                          "TargetTable=lost\n"
                          "DataTarget\n"
                          "TargetTabel=T\n"
                          "ComitData=True\n"
                          "TextMode=False\n"
                          "Field=A\n"
                          "Mapping=Mapped To\n"
                          "Calculated=x\n"
                          "Default=y\n"
                          "Format=\n"
                          "Default=\n"
                          "IfNull=Ignore\n"
                          "IfError=Reject\n"
                          "Key=False\n"
                          "Notes=\n"
                          "\n"
                          "Field=B\n"
                          "Mapping=Calculated\n"
                          "\n"
                          "field=a\n"
                          "Mapping=Not Mapped\n"
                          "\n"
                          "SqlBefore\n"),
                    true, job);
    EXPECT_EQ(job.Warnings,
              QStringList({
                  "Job script line 2: the key 'Owner' stands before the first section; the line "
                  "is not read",
                  "Job script line 6: the key 'HeaderLine' is not known in the Datasource "
                  "section; the line is not read",
                  "Job script line 7: 'DataTraget' is not a section (Datasource, SourceFields, "
                  "DataTarget, SqlBefore, SqlAfter); the lines up to the next section are not "
                  "read",
                  "Job script line 10: the key 'TargetTabel' is not known in the DataTarget "
                  "section; the line is not read",
                  "Job script line 11: the key 'ComitData' is not known in the DataTarget "
                  "section; the line is not read",
                  "Job script line 15: the Calculated line of the field block of A stands where "
                  "its MappedTo line belongs; it is not read",
                  "Job script line 16: the Default line of the field block of A stands where "
                  "its Calculated line belongs; it is not read",
                  "Job script line 24: the field block of B ends before its MappedTo line; what "
                  "it lacks keeps the target's defaults",
                  "Job script line 27: the field block of a ends before its MappedTo line; what "
                  "it lacks keeps the target's defaults",
                  "Job script line 27: a second field block for a; only the first one (line 13) "
                  "is read",
              }));
    EXPECT_TRUE(job.WConnection.TargetTable.isEmpty());
    EXPECT_FALSE(job.WConnection.CommitData);
    // Three blocks were written, but "a" repeats "A" without regard to case and is not added.
    ASSERT_EQ(job.FieldBlocks.size(), 2u);
    EXPECT_EQ(job.FieldBlocks[0].MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_FALSE(job.FieldBlocks[0].MappedTo);
    EXPECT_FALSE(job.FieldBlocks[0].Expression);
    EXPECT_EQ(job.FieldBlocks[1].FieldName, "B");
}

// A blank between "=" and True or False makes the line count for nothing,
// with a Warning naming it; the value stays as it was.
TEST(DecodeJobScript, AFlagAfterABlankIsNotRead) {
    TJobScript job;
    DecodeJobScript(Lines("Datasource\n"
                          "ReadAllData= False\n"
                          "USESSL=  True \n"
                          "DataTarget\n"
                          "CommitData=\tTrue\n"
                          "Field=Amount\n"
                          "Mapping=Mapped To\n"
                          "MappedTo=A\n"
                          "Calculated=\n"
                          "Format=\n"
                          "Default=\n"
                          "IfNull=Ignore\n"
                          "IfError=Reject\n"
                          "Key= True\n"
                          "Notes=\n"),
                    true, job);
    // The default is true and the line says False, so true shows that the line had no effect. For
    // the flags below it is the other way round.
    EXPECT_TRUE(job.RConnection.ReadAllData);
    EXPECT_EQ(job.RConnection.TLS, 0);
    EXPECT_FALSE(job.WConnection.CommitData);
    ASSERT_EQ(job.FieldBlocks.size(), 1u);
    // This tests that the optional is unset, not that it holds false. DecodeFieldBlock then leaves
    // the field's own Key alone.
    EXPECT_FALSE(job.FieldBlocks[0].Key);
    // The value is quoted exactly as written, with its trailing blank or tab. A tab counts as a
    // blank here.
    EXPECT_EQ(job.Warnings,
              QStringList({
                  "Job script line 2: ReadAllData: ' False' is not True or False, which must "
                  "follow the '=' at once; the line is not read",
                  "Job script line 3: USESSL: '  True ' is not True or False, which must follow "
                  "the '=' at once; the line is not read",
                  "Job script line 5: CommitData: '\tTrue' is not True or False, which must "
                  "follow the '=' at once; the line is not read",
                  "Job script line 14: Key of the field Amount: ' True' is not True or False, "
                  "which must follow the '=' at once; the line is not read",
              }));
}

// Whole numbers are more lenient than flags: a blank after the "=" is accepted for both ports. The
// trailing blanks of HeaderLines pass too, whereas a target Port with one is refused.
TEST(DecodeJobScript, IntegersFromTheTrimmedLineAllowTrailingBlanks) {
    TJobScript job;
    DecodeJobScript(Lines("Datasource\nHeaderLines=2  \nPort= 15\nDataTarget\nPort= 7"), true, job);
    EXPECT_EQ(job.RConnection.HeaderLines, 2u);
    EXPECT_EQ(job.RConnection.Port, 15);
    EXPECT_EQ(job.WConnection.Port, 7);
}

// The first block is complete, with its words in small letters and a blank before "abort", which
// is allowed for IfError though not for a flag. The second lacks its MappedTo line, so its later
// lines stand one place too early, and a blank line cuts it short. The closing SqlBefore line
// matters: without it the script would end inside that block and be refused.
const char* const kFieldBlocks =
    "DataTarget\n"
    "Field=Amount\n"
    "Mapping=mapped to\n"
    "MappedTo=Total\n"
    "Calculated=a\\n\\lb\n"
    "Format=YYYY-MM-DD\n"
    "Default=0\n"
    "IfNull=set to default\n"
    "IfError= abort\n"
    "Key=True\n"
    "Notes=ignored\n"
    "\n"
    "Field=Shifted\n"
    "Mapping=Calculated\n"
    "Calculated=1+1\n"
    "Format=x\n"
    "\n"
    "SqlBefore\n";

// Decodes without the connection lines, which shows that field blocks do not depend on
// parseConnection.
TJobScript FieldBlocks() {
    TJobScript job;
    DecodeJobScript(Lines(kFieldBlocks), false, job);
    return job;
}

TEST(DecodeFieldBlock, ReadsEveryAttribute) {
    TZUBFieldDef f;
    // The block is written as "Amount"; the lookup has to find it in another case.
    f.FieldName = "AMOUNT";
    ASSERT_TRUE(DecodeFieldBlock(FieldBlocks(), f));
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_EQ(f.MappedTo, "Total");
    // Calculated has its escapes decoded: the script's \n\l becomes CR LF.
    EXPECT_EQ(f.Expression, "a\r\nb");
    EXPECT_EQ(f.Format, "YYYY-MM-DD");
    EXPECT_EQ(f.Default, "0");
    EXPECT_EQ(f.IfNull, TIfNull::inDefault);
    EXPECT_EQ(f.IfError, TOnErrorType::oeAbort);
    EXPECT_TRUE(f.Key);
}

// The field is filled beforehand with values that differ from what the block's lines say, so a
// line wrongly taken would overwrite one of them.
TEST(DecodeFieldBlock, LinesOutOfPlaceAndMissingLinesLeaveTheFieldsValues) {
    TZUBFieldDef f;
    f.FieldName = "Shifted";
    f.Format = "kept";
    f.Default = "module default";
    f.IfError = TOnErrorType::oeSetToNull;
    ASSERT_TRUE(DecodeFieldBlock(FieldBlocks(), f));
    // Mapping stands in its proper place, so it is applied even though the rest of the block is
    // not.
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtCalculation);
    // "Calculated=" stands where "MappedTo=" belongs, "Format=" where
    // "Calculated=" belongs: neither is taken.
    EXPECT_TRUE(f.MappedTo.isEmpty());
    EXPECT_TRUE(f.Expression.isEmpty());
    // The block does have a "Format=x" line, but it was passed over as out of place; "x" here
    // would mean that it was matched by key alone.
    EXPECT_EQ(f.Format, "kept");
    // The block ended before its Default and IfError lines, so these two test missing lines rather
    // than misplaced ones.
    EXPECT_EQ(f.Default, "module default");
    EXPECT_EQ(f.IfError, TOnErrorType::oeSetToNull);
}

TEST(DecodeFieldBlock, FieldWithoutBlock) {
    TZUBFieldDef f;
    f.FieldName = "Missing";
    EXPECT_FALSE(DecodeFieldBlock(FieldBlocks(), f));
    // The return value is the sole sign that no block was found; the field stays as it was built.
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtNotMapped);
}

}  // namespace
}  // namespace kestrava
