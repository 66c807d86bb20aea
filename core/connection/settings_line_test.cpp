/*
 * Checks the settings line in both directions, using one filled record and the text it must
 * produce, and then checks the copy from target to source. Filled and kFilledLine describe the
 * same data and have to be changed together. Several tests split that line at its commas, replace
 * the value at one position and decode the result, so they depend on the position numbers of the
 * format. The fixture sets the common documents folder, from which the default rejected-file path
 * is built. The compression test also starts the external bzip2 tool and fails without it.
 */
#include "core/connection/settings_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <limits>

#include "core/tools/compressed_text.h"
#include "core/tools/paths.h"
#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

// Every field the line holds set to a value of its own.
TReaderConnection Filled() {
    // Returned by value, so tests can change their copy. Several fields are set against what
    // decoding sets by itself: ReadAllTables, ReadAllData and ReadFileContent are false and
    // UseQueryAll is true. A decoder that skipped those positions would thus be caught.
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsSqlServer;
    c.UseTablesMask = true;
    c.TablesMask = "Ta*";
    // Holds both a backslash and a comma. The backslash is doubled and the comma becomes \c, so
    // the end of the path is written as \\in\c1.csv.
    c.SourceFile = "<CommonDocumentsDir>\\in,1.csv";
    c.Directory = "/d";
    c.Delimited = true;
    c.Delimiter = "TAB";
    c.Quote = "\"";
    c.HeaderLines = 2;
    c.FooterLines = 3;
    c.OdbcDsnName = "dsn";
    c.Server = "srv";
    c.DataBase = "db";
    c.UserName = "sa";
    // Contains characters that matter in a connection string as well as a comma. In the settings
    // line the comma alone is escaped, giving p;w}d\cx.
    c.Password = "p;w}d,x";
    c.IsTable = false;
    c.Table = "T1";
    c.Tables = "T1;T2";
    // Holds a real carriage return, line feed and tab, and ends in a backslash followed by the
    // letter n. The control characters become \n, \l and \t, in that order. The final pair is
    // written as \\n, and the doubled backslash keeps it from reading back as a carriage return.
    c.SelectStatement = "select a,\r\n b\tfrom t\\n";
    c.ShowSystemTables = true;
    c.Description = "Desc";
    // Negative on purpose, to show that this position is signed.
    c.ConnectionID = -5;
    c.UseFilesMask = true;
    c.FilesMask = "*.csv";
    c.CrossTable = true;
    c.FirstField = 4;
    c.Blocks = 5;
    c.BlockLength = 6;
    c.RDelimiter = ";";
    c.RQuote = "'";
    // Not the default "{CR}+{LF}", so a decoder that replaced a terminator without need would show
    // up.
    c.LineTerminator = "{LF}";
    c.ExcelVersion = TExcelVersion::Excel2007;
    c.AccessVersion = TAccessVersion::Access2007;
    c.SQL_SEPARATOR = "GO";
    c.SqlBefore = "delete from t";
    c.SqlAfter = "update t\r\nset a=1";
    c.DisableBulkFetch = true;
    c.FileEncoding = TZubFileEncoding::ftUTF16MSB;
    c.Port = 1433;
    c.ReadAllTables = false;
    c.ReadAllData = false;
    c.NoOfTablesToRead = 7;
    // The largest signed 32-bit value; the range above it is covered by EveryLineWrittenReadsBack.
    c.NoOfRecordsToRead = 2147483647;
    c.RejectedFile = "/r.tab";
    c.TLS = 3;
    c.XMLTableTag = "rows";
    c.XMLRecordTag = "row";
    c.SearchInSubdirectories = true;
    c.XMLTransformationType = TXMLTransformationType::xttXSLT;
    c.XMLTransformation = "<x/>";
    c.LoginRequired = true;
    c.Passive = true;
    c.UseHostCommand = true;
    c.AutoLogin = true;
    c.UseUnicode = true;
    c.Compress = true;
    c.SSLCACert = "ca";
    c.SSLCert = "cert";
    c.SSLKey = "key";
    c.TimeOut = 30;
    c.OraConnectAs = ToraConnectAs::ocaSYSOPER;
    c.GoogleSpreadSheetNo = 8;
    c.Client_id = "cid";
    c.Client_Secret = "sec";
    c.Security_Token = "tok";
    c.Email = "a@b";
    c.SearchString = "ALL";
    c.ResponseFile = "resp";
    c.XMLIgnoreTags = true;
    c.BDEDriver = "PARADOX";
    c.BDEParameters = "PATH=x";
    c.TextMode = true;
    c.Environment = "prod";
    c.DataPort = 20;
    c.DataPortFrom = 21;
    c.DataPortTo = 22;
    c.AskForPassword = true;
    c.BasicAuthentication = true;
    c.ProxyPort = 8080;
    c.ProxyServer = "proxy";
    c.ProxyUserName = "pu";
    c.ProxyPassword = "pp";
    c.UseQueryAll = true;
    c.QueueName = "q";
    c.RIncludeReaderName = true;
    c.ReadFileContent = false;
    c.ADSource = 2;
    c.ADUseMask = true;
    c.ADMask = "cn=*";
    c.ReduceMemory = true;
    return c;
}

// The line of Filled(), position by position.
const QString kFilledLine = QString(
    "OP=6,-1,Ta*,<CommonDocumentsDir>\\\\in\\c1.csv,/d,-1,TAB,\",2,3,"          // 0-9
    "dsn,srv,db,sa,p;w}d\\cx,0,T1,T1;T2,select a\\c\\n\\l b\\tfrom t\\\\n,-1,"  // 10-19
    "Desc,-5,-1,*.csv,-1,4,5,6,;,',"                                            // 20-29
    "{LF},1,1,GO,delete from t,update t\\n\\lset a=1,-1,4,1433,0,"              // 30-39
    "0,7,2147483647,/r.tab,3,rows,row,-1,1,<x/>,"                               // 40-49
    "-1,-1,-1,-1,-1,-1,ca,cert,key,30,"                                         // 50-59
    "2,8,cid,sec,tok,a@b,ALL,resp,-1,PARADOX,"                                  // 60-69
    "PATH=x,-1,prod,20,21,22,-1,-1,8080,proxy,"                                 // 70-79
    "pu,pp,-1,q,-1,0,2,-1,cn=*,-1");                                            // 80-89

// A function and not a constant, because the path depends on the folder that SetUp sets. A
// constant of this file would be computed before that.
QString QuotedDefaultRejectedFile() {
    return "\"" + DefaultRejectedFile() + "\"";
}

// DefaultRejectedFile uses the folder set here. TearDown clears it again, so that other tests in
// the process do not inherit it.
class SettingsLineTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCommonDocumentsDir("/srv/docs"); }
    void TearDown() override { SetCommonDocumentsDir(QString()); }
};

TEST_F(SettingsLineTest, WritesEveryPositionInItsForm) {
    const QString line = EncodeRConnection(Filled());
    // Pins the stored format as a whole: a changed order, escape or Boolean form fails here even
    // if the decoder was changed to match.
    EXPECT_EQ(line, kFilledLine);
    EXPECT_FALSE(line.contains('\r') || line.contains('\n'));
    // 90 values have 89 commas between them. The record has commas in a file name, a password and
    // a statement, so one left unescaped would raise the count.
    EXPECT_EQ(line.count(','), 89);
    // A record nobody filled must write all positions too, with empty texts holding their places.
    EXPECT_EQ(EncodeRConnection(TReaderConnection()).count(','), 89);
}

TEST_F(SettingsLineTest, ReadsBackEveryField) {
    TReaderConnection read;
    DecodeRConnection(kFilledLine, read);
    EXPECT_EQ(read, Filled());

    // The second round trip starts from a record with its initial values, so it covers empty texts
    // and fields that were never assigned.
    TReaderConnection zero;
    TReaderConnection readZero;
    readZero.ReadAllTables = true;
    DecodeRConnection(EncodeRConnection(zero), readZero);
    // Adjusts the expected record after encoding; doing it before would put the default into the
    // line and leave the replacement untested.
    zero.LineTerminator = "{CR}+{LF}";  // an empty terminator reads as the default
    EXPECT_EQ(readZero, zero);

    // The prefix is optional, and only in its own letter case.
    TReaderConnection bare;
    // mid(3) cuts off "OP=", leaving the bare values.
    DecodeRConnection(kFilledLine.mid(3), bare);
    EXPECT_EQ(bare, Filled());
    TReaderConnection lower;
    // The wrong-case prefix stays attached to the first value, and "op=6" is not a number.
    EXPECT_THROW(DecodeRConnection("op=" + kFilledLine.mid(3), lower), rtl::ConvertError);
}

TEST_F(SettingsLineTest, ATruncatedLineKeepsTheRestAndTheDefaults) {
    // A plain split at commas gives exactly the 90 values, because commas inside texts are escaped
    // in this line.
    const QStringList values = kFilledLine.mid(3).split(',');
    // Starts from values that differ both from the filled record and from the defaults, so each
    // check below can tell whether a field was read, kept or given a default.
    TReaderConnection before;
    before.NoOfTablesToRead = 99;
    before.RejectedFile = "/old.tab";
    before.TLS = 1;
    before.ReadFileContent = false;
    before.UseQueryAll = true;
    TReaderConnection read = before;
    // Keeps 41 values, positions 0 to 40. ReadAllData at 40 is the last one read, and
    // NoOfTablesToRead at 41 is the first one missing.
    DecodeRConnection("OP=" + values.mid(0, 41).join(','), read);  // up to ReadAllData
    EXPECT_EQ(read.ReadAllData, false);
    EXPECT_EQ(read.Port, 1433);
    EXPECT_EQ(read.SelectStatement, Filled().SelectStatement);
    // Missing positions split into two groups: this field and TLS keep what the record held, while
    // RejectedFile, ReadFileContent and UseQueryAll below take the decoder's defaults.
    EXPECT_EQ(read.NoOfTablesToRead, 99u);
    EXPECT_EQ(read.TLS, 1);
    EXPECT_EQ(read.RejectedFile, QuotedDefaultRejectedFile());
    // Spells the path out, since comparing with DefaultRejectedFile alone would pass for whatever
    // that function returned.
    EXPECT_EQ(read.RejectedFile, "\"/srv/docs/Kornu/Mirelta/Logs/Rejected.tab\"");
    EXPECT_EQ(read.ReadFileContent, true);
    EXPECT_EQ(read.UseQueryAll, false);

    // An empty line changes nothing, not even the defaults.
    TReaderConnection untouched = before;
    DecodeRConnection(QString(), untouched);
    EXPECT_EQ(untouched, before);
}

TEST_F(SettingsLineTest, BooleansAndNumbersReadByTheirPosition) {
    struct Case {
        int position;
        const char* value;
        // A plain function pointer that picks the field to look at; the lambdas below capture
        // nothing and so convert to it.
        bool (*field)(const TReaderConnection&);
        bool expected;
    };
    auto useUnicode = [](const TReaderConnection& c) { return c.UseUnicode; };
    auto compress = [](const TReaderConnection& c) { return c.Compress; };
    auto readAllTables = [](const TReaderConnection& c) { return c.ReadAllTables; };
    // The same text can mean different things by position. "1" and "true" are false at 54 and 55,
    // where just "-1" counts, but true at 39, which takes words in any case and treats numbers
    // other than 0 as true.
    const Case cases[] = {
        {54, "1", useUnicode, false},      {54, "True", useUnicode, false},
        {54, "-1", useUnicode, true},      {55, "true", compress, false},
        {55, "-1", compress, true},        {39, "1", readAllTables, true},
        {39, "true", readAllTables, true}, {39, "FALSE", readAllTables, false},
        {39, "0", readAllTables, false},   {39, "-1", readAllTables, true},
        {39, "2", readAllTables, true},
    };
    for (const Case& c : cases) {
        // Split afresh for each row, so a value replaced in one case does not leak into the next.
        QStringList values = kFilledLine.mid(3).split(',');
        values[c.position] = c.value;
        TReaderConnection read;
        DecodeRConnection("OP=" + values.join(','), read);
        EXPECT_EQ(c.field(read), c.expected) << c.position << " = " << c.value;
    }
}

TEST_F(SettingsLineTest, BadValuesRaiseAfterTheFieldsBeforeThem) {
    struct Case {
        int position;
        const char* value;
    };
    // One bad value of each sort: a word that is no Boolean, an empty number, a number with a
    // letter after it, 2 to the power of 32, which is one more than the field holds, and an empty
    // enumeration at the very first position.
    const Case cases[] = {{1, "yes"}, {8, ""}, {21, "12a"}, {41, "4294967296"}, {0, ""}};
    for (const Case& c : cases) {
        QStringList values = kFilledLine.mid(3).split(',');
        values[c.position] = c.value;
        TReaderConnection read;
        EXPECT_THROW(DecodeRConnection("OP=" + values.join(','), read), rtl::ConvertError)
            << c.position << " = " << c.value;
        // Both fields are read at positions after those in the table, 85 and 43, so the exception
        // comes before their turn. Finding the defaults here shows that they are set before the
        // first value is read.
        EXPECT_EQ(read.ReadFileContent, true);
        EXPECT_EQ(read.RejectedFile, QuotedDefaultRejectedFile());
        // At position 0 the kind itself is the bad value, so there is no earlier field to check.
        // In the other rows it has been read before the failure and must stay.
        if (c.position > 0) {
            EXPECT_EQ(read.ConnectionType, TDataSourceType::dsSqlServer);
        }
    }

    TReaderConnection prefixOnly;
    // Written as try and catch to reach the message. It shows that the empty remainder counts as
    // one empty value at position 0, and not as a line without values.
    try {
        DecodeRConnection("OP=", prefixOnly);
        FAIL() << "\"OP=\" alone read";
    } catch (const rtl::ConvertError& e) {
        EXPECT_EQ(e.message(), "'' is not a valid integer value");
    }
    // The defaults stand although not one value could be read.
    EXPECT_EQ(prefixOnly.ReadAllData, true);
}

// What the line holds reads back to the record, at the ends of every range.
TEST_F(SettingsLineTest, EveryLineWrittenReadsBack) {
    TReaderConnection edge = Filled();
    // Sets the unsigned fields to the largest 32-bit value; two of them get other large numbers
    // just below, so that not all rest on the same one.
    for (std::uint32_t* field :
         {&edge.HeaderLines, &edge.FooterLines, &edge.FirstField, &edge.Blocks, &edge.BlockLength,
          &edge.NoOfTablesToRead, &edge.NoOfRecordsToRead}) {
        *field = 4294967295u;
    }
    edge.HeaderLines = 4000000000u;
    // One more than the largest signed 32-bit value, so reading through a signed 32-bit type would
    // fail or wrap here.
    edge.NoOfRecordsToRead = 2147483648u;
    edge.ConnectionID = std::numeric_limits<std::int32_t>::min();
    edge.Port = std::numeric_limits<std::int32_t>::max();
    edge.ConnectionType = TDataSourceType::dsActiveDirectory;
    edge.FileEncoding = TZubFileEncoding::ftUTF32MSB;
    edge.XMLTransformationType = TXMLTransformationType::xttXQUERY;
    edge.OraConnectAs = ToraConnectAs::ocaSYSOPER;
    // Begins with text that already looks like an escape, \c and a backslash before a comma, and
    // ends in a lone backslash. The line must return these as they are and not as a comma, and
    // carry the control characters between them.
    edge.Password = QString::fromUtf8("\\c\\,\r\n\t\x1b\a\b\f\v'\"?\\");
    // The zero character is appended separately, because fromUtf8 with a plain C string stops at
    // the first zero byte.
    edge.Password.append(QChar(0));
    // Covers characters beyond Latin-1, including one that takes two UTF-16 units.
    edge.Description = QString::fromUtf8("Straße │ 東京 😀");
    for (const TReaderConnection& c : {edge, TReaderConnection(Filled())}) {
        const QString line = EncodeRConnection(c);
        TReaderConnection read;
        DecodeRConnection(line, read);
        EXPECT_EQ(read, c) << line.toStdString();
        // Writing the record again must give the same text, so loading and saving a connection
        // does not alter its line.
        EXPECT_EQ(EncodeRConnection(read), line);
    }
}

// A stored number that the field cannot hold is refused with the field's
// name; the ends of each range still read.
TEST_F(SettingsLineTest, NumbersOutsideTheFieldsRangeAreRefused) {
    struct Case {
        int position;
        const char* value;
        const char* error;  // nullptr: reads
    };
    // Pairs the last accepted number with the first refused one where it can: 43 and 44 for the
    // kind, 6 and 7 for the encoding, 2 and 3 for OraConnectAs. 262 is 256 + 6 and would turn into
    // the valid kind 6 if it were cut to a byte.
    const Case cases[] = {
        {8, "-1", "'-1' is not a valid value of HeaderLines"},
        {42, "-2147483648", "'-2147483648' is not a valid value of NoOfRecordsToRead"},
        {27, "4294967296", "'4294967296' is not a valid value of BlockLength"},
        {8, "4294967295", nullptr},
        {8, "0", nullptr},
        {0, "44", "'44' is not a valid value of ConnectionType"},
        {0, "262", "'262' is not a valid value of ConnectionType"},  // not its low byte
        {0, "-1", "'-1' is not a valid value of ConnectionType"},
        {0, "43", nullptr},
        {31, "2", "'2' is not a valid value of ExcelVersion"},
        {32, "256", "'256' is not a valid value of AccessVersion"},
        {37, "7", "'7' is not a valid value of FileEncoding"},
        {37, "6", nullptr},
        {48, "3", "'3' is not a valid value of XMLTransformationType"},
        {60, "3", "'3' is not a valid value of OraConnectAs"},
        {60, "2", nullptr},
    };
    for (const Case& c : cases) {
        QStringList values = kFilledLine.mid(3).split(',');
        values[c.position] = c.value;
        TReaderConnection read;
        const QString line = "OP=" + values.join(',');
        if (!c.error) {
            DecodeRConnection(line, read);
            // Checks an accepted number through the encoder, so one comparison serves fields of
            // different types. It works because the numbers in the table are in the form the
            // encoder writes, without leading zeros or signs.
            EXPECT_EQ(values[c.position], EncodeRConnection(read).mid(3).split(',')[c.position]);
            continue;
        }
        try {
            DecodeRConnection(line, read);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.position << " = " << c.value << " read";
        } catch (const rtl::ConvertError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// Packs the line in two ways: with SaveCompressedText, and with the bzip2 tool. The second shows
// that the loader reads the general format and not merely the output of its own counterpart.
TEST_F(SettingsLineTest, CompressedLinesReadBack) {
    TReaderConnection read;
    DecodeRConnection(LoadCompressedText(SaveCompressedText(kFilledLine)), read);
    EXPECT_EQ(read, Filled());

    QProcess bzip2;
    // With -c the tool compresses its standard input to standard output, so no temporary file is
    // needed.
    bzip2.start("bzip2", {"-c"});
    ASSERT_TRUE(bzip2.waitForStarted(10000)) << "the bzip2 tool did not start";
    // Latin-1 loses nothing here, as the filled line consists of ASCII characters.
    bzip2.write(kFilledLine.toLatin1());
    // Signals the end of the input. Without it the tool would wait for more data and the wait
    // below would run out.
    bzip2.closeWriteChannel();
    ASSERT_TRUE(bzip2.waitForFinished(10000));
    const QByteArray packed = bzip2.readAllStandardOutput();
    // bzip2 data starts with these letters, so a failure here points to the tool and not to the
    // loader.
    ASSERT_TRUE(packed.startsWith("BZh"));
    TReaderConnection fromTool;
    DecodeRConnection(LoadCompressedText(packed), fromTool);
    EXPECT_EQ(fromTool, Filled());
}

TEST_F(SettingsLineTest, TargetBecomesSource) {
    // Gives the target values that mostly differ from those of Filled, so a field that is not
    // copied shows as a difference.
    TWriterConnection w;
    w.Description = "target";
    w.ConnectionID = 12;
    // The copy converts the kind by its number; this one must come out as dsPostgreSQL.
    w.ConnectionType = TDataTargetType::dtPostgreSQL;
    w.ServerName = "pg";
    w.Database = "sales";
    w.UserName = "u";
    w.Password = "secret";
    w.TargetTable = "public.orders";
    w.TargetDirectory = "/out";
    w.TargetFile = "/out/o.csv";
    w.FileEncoding = TZubFileEncoding::ftUTF8;
    w.Delimited = true;
    w.Delimiter = ";";
    w.Quote = "'";
    w.SQL_SEPARATOR = "/";
    w.SqlBefore = "b";
    w.SqlAfter = "a";
    w.ExcelVersion = TExcelVersion::Excel2007;
    w.AccessVersion = TAccessVersion::Access2007;
    w.Port = 5432;
    w.LoginRequired = true;
    w.TLS = 1;
    w.XMLTableTag = "t";
    w.XMLRecordTag = "r";
    w.SSLCACert = "ca";
    w.SSLCert = "c";
    w.SSLKey = "k";
    w.UseUnicode = true;
    w.TimeOut = 9;
    w.Compress = true;
    w.TextMode = true;
    w.OraConnectAs = ToraConnectAs::ocaSYSDBA;
    w.GoogleSpreadSheetNo = 3;
    w.Client_id = "id";
    w.Client_Secret = "cs";
    w.Security_Token = "st";
    w.Environment = "env";
    w.Email = "e@x";
    w.TableType = TTargetTableType::ttStoredProcedure;
    w.BDEDriver = "drv";
    w.BDEParameters = "p";
    w.BasicAuthentication = true;
    w.ProxyPort = 3128;
    w.ProxyServer = "px";
    w.ProxyUserName = "pxu";
    w.ProxyPassword = "pxp";
    // Set to something other than the "q" in Filled, to show that the copy leaves the source's
    // queue name alone.
    w.QueueName = "target queue";

    // Copies onto a filled record rather than an empty one, so that a field overwritten or cleared
    // by mistake is noticed.
    TReaderConnection r = Filled();
    WConnectionToRConnection(w, r);

    // Starts from the same record as `r` and changes just what the copy should change. The one
    // comparison at the end then covers both the copied and the kept fields, and a setting added
    // to the copy needs a line here too.
    TReaderConnection expected = Filled();
    expected.Description = "target";
    expected.ConnectionID = 12;
    expected.ConnectionType = TDataSourceType::dsPostgreSQL;
    expected.Server = "pg";
    expected.DataBase = "sales";
    expected.UserName = "u";
    expected.Password = "secret";
    // Both the single name and the list become the one target table, replacing T1 and T1;T2.
    expected.Table = "public.orders";
    expected.Tables = "public.orders";
    expected.Directory = "/out";
    expected.SourceFile = "/out/o.csv";
    expected.FileEncoding = TZubFileEncoding::ftUTF8;
    expected.Delimited = true;
    expected.Delimiter = ";";
    expected.Quote = "'";
    expected.SQL_SEPARATOR = "/";
    expected.SqlBefore = "b";
    expected.SqlAfter = "a";
    expected.ExcelVersion = TExcelVersion::Excel2007;
    expected.AccessVersion = TAccessVersion::Access2007;
    expected.Port = 5432;
    expected.LoginRequired = true;
    expected.TLS = 1;
    expected.XMLTableTag = "t";
    expected.XMLRecordTag = "r";
    expected.SSLCACert = "ca";
    expected.SSLCert = "c";
    expected.SSLKey = "k";
    expected.UseUnicode = true;
    expected.TimeOut = 9;
    expected.Compress = true;
    expected.TextMode = true;
    expected.OraConnectAs = ToraConnectAs::ocaSYSDBA;
    expected.GoogleSpreadSheetNo = 3;
    expected.Client_id = "id";
    expected.Client_Secret = "cs";
    expected.Security_Token = "st";
    expected.Environment = "env";
    expected.Email = "e@x";
    expected.TableType = TTargetTableType::ttStoredProcedure;
    expected.BDEDriver = "drv";
    expected.BDEParameters = "p";
    expected.BasicAuthentication = true;
    expected.ProxyPort = 3128;
    expected.ProxyServer = "px";
    expected.ProxyUserName = "pxu";
    expected.ProxyPassword = "pxp";
    // Flags set by the copy itself, not taken from the target. Filled has the first three as
    // false, so they must really change.
    expected.IsTable = true;
    expected.ReadAllTables = true;
    expected.ReadAllData = true;
    expected.XMLIgnoreTags = true;
    // QueueName, OdbcDsnName, the masks, the rejected-file settings and the
    // limits stay as they were.
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r.QueueName, "q");
}

}  // namespace
}  // namespace kestrava
