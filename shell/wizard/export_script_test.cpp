/*
 * Tests the export script's text, its reading rules, the protection of secrets and the file
 * encodings. FullJob is the common input: it is encoded, decoded and compared as a whole, so a
 * field lost on the way shows up as inequality. Other tests feed hand-written lines through
 * Decoded to pin down sections, exact keys, trimming and errors. The file tests compare bytes
 * exactly and end with a round trip through a real file in a temporary folder.
 */
#include "shell/wizard/export_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/engine_error.h"
#include "engine/script/script_secrets.h"
#include "platform/rtl/ansi_code_page.h"
#include "testing/qt_printers.h"

namespace kestrava::wizard {
namespace {

using ::testing::HasSubstr;
using K = TDataSourceType;
using Enc = TScriptFileEncoding;

// Every field the script carries set to a value other than its default.
TExportJob FullJob() {
    // Give a field added to the script a value here as well; left at its default, it would compare
    // equal in the round trip even if it were never written.
    TExportJob j;
    TReaderConnection& r = j.RConnection;
    r.ConnectionType = K::dsPostgreSQL;
    r.ConnectionID = 12;
    // The braced password holds a ";" and a doubled "}", so code that ends the entry at the first
    // ";" or "}" would leave part of it in plain text.
    r.Server = QStringLiteral("Driver={PostgreSQL Unicode};Server=db;PWD={se;cr}}et};UID=ann");
    r.DataBase = QStringLiteral("orders");
    r.UserName = QStringLiteral("ann");
    // The "=" catches a split at the wrong place, and the blank at the end catches trimming.
    r.Password = QStringLiteral("pa=ss word ");
    r.Port = 5433;
    r.Email = QStringLiteral("ann@example.org");
    r.Client_id = QStringLiteral("client");
    r.Client_Secret = QStringLiteral("client-secret");
    r.Security_Token = QStringLiteral("token");
    r.SearchString = QStringLiteral("name = 'x'");
    r.IsTable = true;
    r.Table = QStringLiteral("\"public\".\"orders\"");
    r.Tables = QStringLiteral("\"public\".\"orders\";\"public\".\"lines\"");
    r.UseTablesMask = true;
    r.TablesMask = QStringLiteral("ord*");
    r.ShowSystemTables = true;
    r.DisableBulkFetch = true;
    r.ExcelVersion = TExcelVersion::Excel2007;
    r.AccessVersion = TAccessVersion::Access2007;
    // The breaks are CR LF because DecodeExport joins the lines that way; LF alone would not
    // compare equal after a round trip. The "port= 1" must stay text and set no key.
    r.SelectStatement = QStringLiteral("select *\r\nfrom orders\r\nwhere port= 1");
    r.Delimited = true;
    r.Delimiter = QStringLiteral(";");
    r.Quote = QStringLiteral("'");
    r.CrossTable = true;
    r.FirstField = 2;
    r.Blocks = 3;
    r.BlockLength = 4;
    r.FileEncoding = TZubFileEncoding::ftUTF16LSB;
    r.HeaderLines = 1;
    r.FooterLines = 2;
    r.SourceFile = QStringLiteral("/data/in.csv");
    r.Directory = QStringLiteral("/data");
    r.UseFilesMask = true;
    r.SearchInSubdirectories = true;
    r.FilesMask = QStringLiteral("*.csv");
    // One field feeds "LineTerminator=" in both sections, so both lines carry this value.
    r.LineTerminator = QStringLiteral("{LF}");
    r.ReadAllData = true;
    r.ReadAllTables = true;
    r.NoOfTablesToRead = 5;
    r.NoOfRecordsToRead = 50;
    r.XMLTableTag = QStringLiteral("rows");
    r.XMLRecordTag = QStringLiteral("row");
    r.XMLTransformationType = TXMLTransformationType::xttXSLT;
    // A line break, a tab and a backslash need escaping to stay on one script line, and the 1200
    // extra characters would show a value being cut.
    r.XMLTransformation = QStringLiteral("<a>\n\tb\\c</a>") + QString(1200, u'x');
    r.Compress = true;
    r.UseUnicode = true;
    // Written as "USESSL=True", and expected back as 1.
    r.TLS = 1;
    r.SSLCACert = QStringLiteral("ca.pem");
    r.SSLCert = QStringLiteral("cert.pem");
    r.SSLKey = QStringLiteral("key.pem");
    r.ADSource = 2;
    r.ADUseMask = true;
    r.ADMask = QStringLiteral("cn=*");
    j.Delimiter = QStringLiteral("TAB");
    j.Quote = QStringLiteral("\"");
    j.ExportFile = QStringLiteral("/out/orders.txt");
    j.ExportDirectory = QStringLiteral("/out");
    // The leading blanks of the second line must survive, since only wholly blank SQL lines are
    // left out.
    j.SqlBefore = QStringList{QStringLiteral("delete from log;"), QStringLiteral("  -- kept")};
    j.SqlAfter = QStringList{QStringLiteral("update t set a = 1;")};
    return j;
}

// Takes the starting job by value, so the caller's copy stays as it was. When DecodeExport throws,
// the partly read job is lost, so tests that look at it call DecodeExport themselves.
TExportJob Decoded(const QStringList& lines, bool parse, TExportJob job = {}) {
    DecodeExport(lines, job, parse);
    return job;
}

TEST(ExportScript, WritesEveryLineInItsOrder) {
    TExportJob j = FullJob();
    // Secrets have a new nonce every time; their lines are checked below.
    j.RConnection.Password.clear();
    j.RConnection.Client_Secret.clear();
    j.RConnection.Security_Token.clear();
    // A plain host name holds no password entry, so its line has a fixed text that can be
    // compared.
    j.RConnection.Server = QStringLiteral("db");
    // Comes out as "<a>\l\tb</a>": the line break is written as \l and the tab as \t.
    j.RConnection.XMLTransformation = QStringLiteral("<a>\n\tb</a>");
    // Of these three lines only "delete from log;" is expected in the script.
    j.SqlBefore = QStringList{QString(), QStringLiteral("delete from log;"), QStringLiteral("   ")};
    // Each section heading stands between two empty lines. The three "SelectStatement=" lines come
    // from one field, and their order among the other keys is part of the check.
    const QStringList want = {
        "EXPORT", "", "Datasource", "",
        "DataSourceType=POSTGRESQL", "SourceConnectionID=12", "OdbcDsnName=db",
        "Database=orders", "UserName=ann", "Password=", "Port=5433",
        "Email=ann@example.org", "Client_id=client", "Client_Secret=", "Security_Token=",
        "SearchString=name = 'x'", "SourceIsTable=True", "SourceTable=\"public\".\"orders\"",
        "SourceTables=\"public\".\"orders\";\"public\".\"lines\"", "OdbcUseMask=True",
        "OdbcMask=ord*", "ShowSystemTables=True", "DisableBulkFetch=True",
        QStringLiteral("ExcelVersion=%1").arg(int(TExcelVersion::Excel2007)),
        QStringLiteral("AccessVersion=%1").arg(int(TAccessVersion::Access2007)),
        "SelectStatement=select *", "SelectStatement=from orders",
        "SelectStatement=where port= 1", "Delimited=True", "Delimiter=;", "Quote='",
        "CrossTable=True", "FirstField=2", "Blocks=3", "BlockLength=4", "FileEncoding=3",
        "HeaderLines=1", "FooterLines=2", "SourceFile=/data/in.csv", "Directory=/data",
        "FileUseMask=True", "SEARCHINSUBDIRECTORIES=True", "FileMask=*.csv",
        "LineTerminator={LF}", "ReadAllData=True", "ReadAllTables=True",
        "NoOfTablesToRead=5", "NoOfRecordsToRead=50", "XMLTableTag=rows", "XMLRecordTag=row",
        "XMLTransformationType=1", "XMLTransformation=<a>\\l\\tb</a>", "Compress=True",
        "UseUnicode=True", "USESSL=True", "SSLCACert=ca.pem", "SSLCert=cert.pem",
        "SSLKey=key.pem", "ADSource=2", "ADUseMask=True", "ADMask=cn=*",
        "", "Datatarget", "",
        "Delimiter=TAB", "Quote=\"", "LineTerminator={LF}", "ExportFile=/out/orders.txt",
        "ExportDirectory=/out",
        "", "SqlBefore", "", "delete from log;",
        "", "SqlAfter", "", "update t set a = 1;"};
    EXPECT_EQ(EncodeExport(j), want);
}

TEST(ExportScript, KindKeywords) {
    EXPECT_EQ(ExportSourceKindKeyword(K::dsBrightPearl), "cBRIGHTPEARL");
    EXPECT_EQ(ExportSourceKindKeyword(K::dsActiveDirectory), "ACTIVEDIRECTORY");
    EXPECT_EQ(ExportSourceKindKeyword(K::dsSqlServerCE), "SQLSERVERCE");
    // Kinds without a keyword of their own.
    EXPECT_EQ(ExportSourceKindKeyword(K::dsApplication), "TEXT");
    EXPECT_EQ(ExportSourceKindKeyword(K::dsEmail), "TEXT");
    // Every keyword reads back as its kind, "cBRIGHTPEARL" included.
    for (K kind : {K::dsText, K::dsExcel, K::dsAccess, K::dsDbf, K::dsXML, K::dsSqlServerCE,
                   K::dsSqlServer, K::dsODBC, K::dsOracle, K::dsMySql, K::dsInterbase,
                   K::dsPostgreSQL, K::dsOleDb, K::dsSqLite, K::dsQVX, K::dsQVD, K::dsRSS,
                   K::dsGoogleSpreadsheet, K::dsEventLog, K::dsJDBC, K::dsSalesForce,
                   K::dsBrightPearl, K::dsSlemma, K::dsClarion, K::dsActiveDirectory,
                   K::dsBDE}) {
        TExportJob j;
        j.RConnection.ConnectionType = kind;
        // Parsing must be on: without it the "DataSourceType=" rule returns early and the decoded
        // job keeps its default kind.
        EXPECT_EQ(Decoded(EncodeExport(j), true).RConnection.ConnectionType, kind)
            << ExportSourceKindKeyword(kind).toStdString();
    }
}

TEST(ExportScript, RoundTripWithParseConnection) {
    const TExportJob j = FullJob();
    const QStringList script = EncodeExport(j);
    // Joined with LF so that a check can include the end of a line, as ";UID=ann\n" does below.
    const QString text = script.join(u'\n');
    // No secret stands in the script in plain text.
    for (const char* secret : {"pa=ss word", "client-secret", "token", "se;cr"}) {
        // The search respects case, so the key name "Security_Token" does not count as a find of
        // "token".
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    }
    // Only the password's value is replaced; the driver, the server and the user around it stay
    // readable and in their places.
    EXPECT_THAT(text.toStdString(), HasSubstr("Driver={PostgreSQL Unicode};Server=db;PWD={KSP1}"));
    EXPECT_THAT(text.toStdString(), HasSubstr(";UID=ann\n"));
    // Compares the whole job, so the protected secrets must open to exactly the text they had,
    // trailing blank included.
    EXPECT_EQ(Decoded(script, true), j);
}

TEST(ExportScript, WithoutParseConnectionOnlyTheSourceSettingsAreRead) {
    const TExportJob full = FullJob();
    // Holds a kind, a server and a password that differ from the script's, so a value wrongly read
    // from the script would show.
    TExportJob start;
    start.RConnection.ConnectionType = K::dsMySql;
    start.RConnection.Server = QStringLiteral("host's server");
    start.RConnection.Password = QStringLiteral("host's password");
    const TExportJob got = Decoded(EncodeExport(full), false, start);

    // Starts from the full job, then puts back what the starting job had for each connection key.
    // The fields cleared below were never set in `start`, so they stay at their defaults although
    // the script holds values for them.
    TExportJob want = full;
    TReaderConnection& w = want.RConnection;
    w.ConnectionType = K::dsMySql;
    w.Server = QStringLiteral("host's server");
    w.Password = QStringLiteral("host's password");
    w.DataBase.clear();
    w.UserName.clear();
    w.Port = 0;
    w.Email.clear();
    w.Client_id.clear();
    w.Client_Secret.clear();
    w.Security_Token.clear();
    // Compression, Unicode and the TLS settings count as connection keys too, unlike
    // "SourceConnectionID=", which is read without parsing.
    w.Compress = false;
    w.UseUnicode = false;
    w.TLS = 0;
    w.SSLCACert.clear();
    w.SSLCert.clear();
    w.SSLKey.clear();
    EXPECT_EQ(got, want);
}

TEST(ExportScript, EventLogAndBrightpearlSourcesReadTheirConnectionKeys) {
    TExportJob source;
    source.RConnection.ConnectionType = K::dsEventLog;
    source.RConnection.Server = QStringLiteral("winhost");
    source.RConnection.DataBase = QStringLiteral("Application");
    source.RConnection.UserName = QStringLiteral("ann");
    source.RConnection.Password = QStringLiteral("secret");
    source.RConnection.Port = 9;
    // One script serves both cases. Without parsing its own kind line is ignored, so the kind of
    // the starting job decides what is read.
    const QStringList script = EncodeExport(source);

    TExportJob eventLog;
    eventLog.RConnection.ConnectionType = K::dsEventLog;
    const TReaderConnection e = Decoded(script, false, eventLog).RConnection;
    EXPECT_EQ(e.Server, "winhost");
    EXPECT_EQ(e.DataBase, "Application");
    EXPECT_EQ(e.UserName, "ann");
    EXPECT_EQ(e.Password, "secret");
    EXPECT_EQ(e.Port, 9);

    // A Brightpearl source reads its database (the account) and nothing else.
    TExportJob brightpearl;
    brightpearl.RConnection.ConnectionType = K::dsBrightPearl;
    // The same script over a different starting kind: the server and password lines are there, but
    // they do not apply.
    const TReaderConnection b = Decoded(script, false, brightpearl).RConnection;
    EXPECT_EQ(b.ConnectionType, K::dsBrightPearl);
    EXPECT_EQ(b.DataBase, "Application");
    EXPECT_EQ(b.Server, "");
    EXPECT_EQ(b.Password, "");

    // The keyword is read without regard to case.
    const TExportJob lower = Decoded(
        {"EXPORT", "Datasource", "DataSourceType=cbrightpearl", "Database=acct"}, true);
    EXPECT_EQ(lower.RConnection.ConnectionType, K::dsBrightPearl);
    EXPECT_EQ(lower.RConnection.DataBase, "acct");
}

TEST(ExportScript, DelimiterInBothSections) {
    // The same keys stand in both sections and must land in different fields. "RejectedDelimiter="
    // shows that a key merely ending in "Delimiter" is not taken for it.
    const TExportJob j = Decoded({"EXPORT", "", "Datasource", "", "Delimiter= ; ", "Quote=\"",
                                  "RejectedDelimiter=|", "", "Datatarget", "", "Delimiter=; ",
                                  "Quote= '", "LineTerminator={CR}"},
                                 true);
    // The source's values are trimmed, the export boxes take them as written.
    EXPECT_EQ(j.RConnection.Delimiter, ";");
    EXPECT_EQ(j.RConnection.Quote, "\"");
    EXPECT_EQ(j.Delimiter, "; ");
    EXPECT_EQ(j.Quote, " '");
    // Given only under "Datatarget", yet it is stored in the connection, where the source
    // section's key would put it too.
    EXPECT_EQ(j.RConnection.LineTerminator, "{CR}");
}

TEST(ExportScript, ExportAloneChangesNoSetting) {
    TExportJob start = FullJob();
    TExportJob j = start;
    // Parsing is on, so it is the lack of lines, not the flag, that leaves the settings alone.
    DecodeExport({"EXPORT"}, j, true);
    // These three are cleared even when the script has no lines for them.
    start.SqlBefore.clear();
    start.SqlAfter.clear();
    start.RConnection.SelectStatement.clear();
    EXPECT_EQ(j, start);
    EXPECT_TRUE(IsExportScript({"EXPORT"}));
    EXPECT_FALSE(IsExportScript({"export", "Datasource"}));
    EXPECT_FALSE(IsExportScript({" EXPORT"}));
    EXPECT_FALSE(IsExportScript({}));
}

TEST(ExportScript, KeysAreExactAndSqlLinesSetNothing) {
    // Blanks before a key are allowed, as in "  Port=1521". From "SqlBefore" on, nothing is a key
    // or a section any more, except that "SQLAFTER", in any case, switches to the second list.
    const TExportJob j = Decoded(
        {"EXPORT", "Datasource", "DataSourceType=ODBC", "SelectStatement=select PORT=1",
         "  Port=1521", "Database =db", "BDEParameters=PASSWORD=x", "Compress= True", "UseUnicode=yes",
         "NoOfRecordsToRead=50", "RecordsToRead=7", "SqlBefore", "", "Password=p",
         "Datatarget", "ExportFile=sql", "  ", "SQLAFTER", "Delimiter=,", "", "SqlBefore"},
        true);
    const TReaderConnection& r = j.RConnection;
    EXPECT_EQ(r.ConnectionType, K::dsODBC);
    // The value starts after the first "=", so "PORT=1" stays part of the statement and leaves
    // Port to its own line.
    EXPECT_EQ(r.SelectStatement, "select PORT=1");
    EXPECT_EQ(r.Port, 1521);
    EXPECT_EQ(r.DataBase, "");  // blanks before "=" make no key
    EXPECT_EQ(r.Password, "");
    // Read although it follows "Database =db", so that line did not close the section. The value "
    // True" is trimmed first, while "yes" below does not count as true.
    EXPECT_TRUE(r.Compress);
    EXPECT_FALSE(r.UseUnicode);
    // "RecordsToRead=7" comes later and would overwrite the 50 if keys were matched by their
    // ending.
    EXPECT_EQ(r.NoOfRecordsToRead, 50u);
    EXPECT_EQ(j.ExportFile, "");
    EXPECT_EQ(j.Delimiter, "");
    // "Datatarget" is kept as SQL here, which is why ExportFile and Delimiter stay empty. The
    // blank lines are gone.
    EXPECT_EQ(j.SqlBefore, QStringList({"Password=p", "Datatarget", "ExportFile=sql"}));
    // After "SQLAFTER" even a second "SqlBefore" is an ordinary line.
    EXPECT_EQ(j.SqlAfter, QStringList({"Delimiter=,", "SqlBefore"}));
}

TEST(ExportScript, BadIntegerNamesTheLineAndKeepsWhatWasRead) {
    // Each case fails in its own way: a trailing letter, a negative number, an empty value, a
    // number outside the enumeration and a fraction.
    struct Case {
        const char* line;
        const char* key;
    } cases[] = {{"Port=15x", "Port"},
                 {"FirstField=-1", "FirstField"},
                 {"SourceConnectionID=", "SourceConnectionID"},
                 {"FileEncoding=9", "FileEncoding"},
                 {"NoOfTablesToRead=1.5", "NoOfTablesToRead"}};
    for (const Case& c : cases) {
        TExportJob j;
        try {
            // The bad value is the fifth line, with one setting and one select line before it and
            // one setting after it.
            DecodeExport({"EXPORT", "Datasource", "SearchString=before", "SelectStatement=a",
                          QString::fromLatin1(c.line), "SourceFile=after"},
                         j, true);
            // Reached only when nothing was thrown; the checks after the catch then still run.
            ADD_FAILURE() << c.line;
        } catch (const EngineError& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr("line 5:")) << c.line;
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.key)) << c.line;
        }
        EXPECT_EQ(j.RConnection.SearchString, "before");
        // Shows that the select lines gathered before the error are stored even though reading
        // ends early.
        EXPECT_EQ(j.RConnection.SelectStatement, "a");
        // The line after the bad one must not have been read.
        EXPECT_EQ(j.RConnection.SourceFile, "");
    }
    // Out of parse, the connection keys are not converted at all.
    EXPECT_NO_THROW(Decoded({"EXPORT", "Datasource", "Port=15x"}, false));
}

TEST(ExportScript, SecretsReadPlainAndProtected) {
    // The blank after "plain" is part of the password and must come back, unlike the trimmed text
    // values of this section.
    const TExportJob plain = Decoded({"EXPORT", "Datasource", "Password=plain ",
                                      "Client_Secret=cs", "OdbcDsnName=DSN=x;PWD=pw"},
                                     true);
    EXPECT_EQ(plain.RConnection.Password, "plain ");
    EXPECT_EQ(plain.RConnection.Client_Secret, "cs");
    EXPECT_EQ(plain.RConnection.Server, "DSN=x;PWD=pw");
    TExportJob j;
    // A value that begins with the mark but cannot be opened is an error; it must not be taken for
    // a plain password.
    EXPECT_THROW(DecodeExport({"EXPORT", "Datasource", "Password={KSP1}AAAA"}, j, true),
                 EngineError);
}

TEST(ConnectionStringSecrets, PasswordEntriesAreProtectedAndOpenedAsWritten) {
    // Covers a bare value, braces with a doubled "}", double quotes with a doubled quote, single
    // quotes, a connection string nested inside another one, and an empty password.
    const char* cases[] = {
        "DSN=orders;UID=ann;PWD=secret",
        "Driver={SQLite3};Database=/a b;pwd={se;cr}}et}; Trusted=no",
        "Provider=SQLOLEDB.1;Password=\"se;\"\"cret\";User ID=sa",
        "Provider=Microsoft.ACE.OLEDB.12.0;Jet OLEDB:Database Password='a=b'",
        "Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=se\"\"cret;\"",
        "PWD=;DSN=empty password",
    };
    for (const char* c : cases) {
        const QString text = QString::fromLatin1(c);
        const QString protectedText = ProtectConnectionStringSecrets(text);
        // In two of the strings quoting splits the word, as in "se;""cret", so the check looks for
        // its tail.
        EXPECT_FALSE(protectedText.contains(QLatin1String("cret"))) << c;
        // The text must come back character for character, so the original quoting has to survive,
        // not just the password's value.
        EXPECT_EQ(UnprotectConnectionStringSecrets(protectedText, "OdbcDsnName"), text) << c;
    }
    EXPECT_TRUE(ProtectConnectionStringSecrets("DSN=x;PWD=secret").startsWith("DSN=x;PWD={KSP1}"));
    // Texts that hold no password stay as they are.
    for (const char* c : {"localhost", "DSN=orders;UID=ann", "", "a;b", "PWD=;x"}) {
        // An empty password counts as none, so "PWD=;x" gets no protected value.
        EXPECT_EQ(ProtectConnectionStringSecrets(QString::fromLatin1(c)), c);
    }
}

TEST(ScriptFiles, DecodeByMarkAndContent) {
    // Uses all three line ends once, and ends in a break that must not add a fifth line.
    const QString text = QString::fromUtf8("EXPORT\r\nDatasource\nSourceFile=Zoë\r日本\r\n");
    const QStringList lines = {"EXPORT", "Datasource", QString::fromUtf8("SourceFile=Zoë"),
                               QString::fromUtf8("日本")};
    // The same text in three encodings must give the same lines. The UTF-16 case copies the
    // string's own memory, which is little-endian only on a little-endian machine.
    const struct {
        QByteArray bytes;
        Enc encoding;
    } cases[] = {
        {"\xEF\xBB\xBF" + text.toUtf8(), Enc::kUtf8Bom},
        {text.toUtf8(), Enc::kUtf8},
        {QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                              text.size() * 2),
         Enc::kUtf16LE},
    };
    for (const auto& c : cases) {
        const TScriptFile f = DecodeScriptFile(c.bytes);
        EXPECT_EQ(f.Lines, lines);
        EXPECT_EQ(f.Encoding, c.encoding);
    }
    // The length is given because the bytes hold zeros, and a plain C string would end at the
    // first one. After the mark come 0041 and 000A, an "A" and a line end.
    const TScriptFile be = DecodeScriptFile(QByteArray("\xFE\xFF\x00\x41\x00\x0A", 6));
    EXPECT_EQ(be.Lines, QStringList({"A"}));
    EXPECT_EQ(be.Encoding, Enc::kUtf16BE);
    // Bytes that are no UTF-8 are the ANSI code page's (Windows-1252 here).
    const TScriptFile ansi = DecodeScriptFile("SourceFile=Zo\xEB\r\n\x80");
    EXPECT_EQ(ansi.Lines, QStringList({QString::fromUtf8("SourceFile=Zoë"), QString::fromUtf8("€")}));
    EXPECT_EQ(ansi.Encoding, Enc::kAnsi);
    EXPECT_TRUE(DecodeScriptFile({}).Lines.isEmpty());
}

TEST(ScriptFiles, EncodeByteForByte) {
    // The expected bytes hold for code page 1252 only, where "é" is E9 and "日" does not exist, so
    // the test stops at once under any other.
    ASSERT_EQ(rtl::AnsiCodePage(), 1252);
    const QStringList latin = {"EXPORT", QString::fromUtf8("a=é")};
    const QStringList wide = {"EXPORT", QString::fromUtf8("a=日")};
    // The mark is a separate literal because a hex escape runs on as long as hex digits follow:
    // "\xBFE" would swallow the E of "EXPORT". The UTF-16 cases give their length, 2 bytes of mark
    // plus 3 characters of 2 bytes, because they contain zeros.
    const struct {
        QStringList lines;
        Enc encoding;
        QByteArray bytes;
        Enc written;
    } cases[] = {
        {latin, Enc::kUnknown, "\xEF\xBB\xBF" "EXPORT\r\na=\xC3\xA9\r\n", Enc::kUtf8Bom},
        {latin, Enc::kAnsi, "EXPORT\r\na=\xE9\r\n", Enc::kAnsi},
        {wide, Enc::kAnsi, "\xEF\xBB\xBF" "EXPORT\r\na=\xE6\x97\xA5\r\n", Enc::kUtf8Bom},
        {latin, Enc::kUtf8, "EXPORT\r\na=\xC3\xA9\r\n", Enc::kUtf8},
        {latin, Enc::kUtf8Bom, "\xEF\xBB\xBF" "EXPORT\r\na=\xC3\xA9\r\n", Enc::kUtf8Bom},
        {{"A"}, Enc::kUtf16LE, QByteArray("\xFF\xFE" "A\0\r\0\n\0", 8), Enc::kUtf16LE},
        {{"A"}, Enc::kUtf16BE, QByteArray("\xFE\xFF\0A\0\r\0\n", 8), Enc::kUtf16BE},
        {{}, Enc::kAnsi, "", Enc::kAnsi},
    };
    for (const auto& c : cases) {
        // A copy, since the call may change it; `c.encoding` still names the case in the messages.
        Enc encoding = c.encoding;
        EXPECT_EQ(EncodeScriptFile(c.lines, encoding), c.bytes) << int(c.encoding);
        EXPECT_EQ(encoding, c.written) << int(c.encoding);
        // Also covers the fallback: the wide text asked for as ANSI must come back whole from the
        // UTF-8 written instead.
        EXPECT_EQ(DecodeScriptFile(c.bytes).Lines, c.lines) << int(c.encoding);
    }
}

TEST(ScriptFiles, LoadAndSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("job.tjs");
    Enc encoding = Enc::kUnknown;
    const QStringList script = EncodeExport(FullJob());
    // Nothing has been loaded yet, so the file gets marked UTF-8 and `encoding` says so
    // afterwards.
    SaveScriptFile(path, script, encoding);
    EXPECT_EQ(encoding, Enc::kUtf8Bom);
    const TScriptFile f = LoadScriptFile(path);
    // Equal line for line, so the empty lines around the headings survive the file and the final
    // CR LF adds none.
    EXPECT_EQ(f.Lines, script);
    EXPECT_EQ(f.Encoding, Enc::kUtf8Bom);
    // Runs the whole chain, from job to lines to bytes to file and back, with the secrets opened
    // again.
    EXPECT_EQ(Decoded(f.Lines, true), FullJob());

    try {
        LoadScriptFile(dir.filePath("missing.tjs"));
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        // The message must name the file, so a user can tell which one could not be read.
        EXPECT_THAT(e.message().toStdString(), HasSubstr("missing.tjs"));
    }
    Enc e2 = Enc::kAnsi;
    // The folder does not exist, so the file cannot be opened for writing.
    EXPECT_THROW(SaveScriptFile(dir.filePath("no/such/folder.tjs"), script, e2), rtl::Exception);
    // A failed save leaves the caller's encoding as it was passed in.
    EXPECT_EQ(e2, Enc::kAnsi);
}

}  // namespace
}  // namespace kestrava::wizard
