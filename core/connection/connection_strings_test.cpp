/*
 * Compares whole ODBC and ADO connection strings, and the quoting of single values, with texts
 * written out here. A table of source cases fills a fresh TReaderConnection per row and passes it
 * to both builders. A second test takes one TWriterConnection through several target kinds, so its
 * fields carry over from step to step. The fixture sets the common documents folder first, because
 * the expected texts hold /srv/docs where the settings hold the <CommonDocumentsDir> macro.
 */
#include "core/connection/connection_strings.h"

#include <gtest/gtest.h>

#include "core/tools/paths.h"

namespace kestrava {
namespace {

// Passed to the builders in all cases, but it shows up only in the SQL Server results; the Access
// and dBase strings start with a driver chosen by kind and version.
const QString kDriver = "DRIVER={ODBC Driver 17 for SQL Server}";
const QString kProvider = "Provider=SQLOLEDB.1";

class ConnectionStringsTest : public ::testing::Test {
  protected:
    // The folder lives outside the fixture, so TearDown resets it; otherwise /srv/docs would stay
    // set for tests that run later in the same process.
    void SetUp() override { SetCommonDocumentsDir("/srv/docs"); }
    void TearDown() override { SetCommonDocumentsDir(QString()); }
};

// One row: the settings to put into the record and the two strings expected from it. An empty
// `odbc` is an expectation too: for the text, Oracle, ODBC and OLE DB kinds the ODBC builder
// returns an empty string.
struct SourceCase {
    const char* name;
    TDataSourceType kind;
    const char* file;
    const char* folder;
    const char* server;
    const char* database;
    const char* user;
    const char* password;
    // Matters for the Access rows, where Access2007 selects the driver that lists *.accdb and
    // Access the one for *.MDB; the other rows just need some value here.
    TAccessVersion access;
    const char* odbc;
    const char* ado;
};

TEST_F(ConnectionStringsTest, SourceStringsByKind) {
    using K = TDataSourceType;
    using A = TAccessVersion;
    // Two layers of quoting meet in these rows. A value with a semicolon or brace is wrapped in
    // braces and its closing braces are doubled, so p;w}d becomes {p;w}}d}. The ODBC text inside
    // Extended Properties="..." has its double quotes doubled, so d"b becomes d""b in the ADO
    // string alone. A user name of blanks counts as no user and selects the trusted logon, though
    // the ADO string still carries the blanks.
    const SourceCase cases[] = {
        {"access 2007, quoted file with the macro", K::dsAccess,
         "\"<CommonDocumentsDir>\\Kornu\\db.accdb\"", "", "", "", "", "", A::Access2007,
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/srv/docs/Kornu/db.accdb;",
         "Provider=MSDASQL.1;Extended Properties=\""
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/srv/docs/Kornu/db.accdb;\""},
        {"old access, file with a semicolon", K::dsAccess, "/data/a;b.mdb", "", "", "", "", "",
         A::Access, "DRIVER={Microsoft Access Driver (*.MDB)};DBQ={/data/a;b.mdb};",
         "Provider=MSDASQL.1;Extended Properties=\""
         "DRIVER={Microsoft Access Driver (*.MDB)};DBQ={/data/a;b.mdb};\""},
        {"dbase folder with a double quote", K::dsDbf, "", "<CommonDocumentsDir>/d\"b", "", "", "",
         "", A::Access,
         "Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;Exclusive=No;Collate=Machine;"
         "NULL=NO;DELETED=NO;BACKGROUNDFETCH=NO;SourceDB=/srv/docs/d\"b;",
         "Provider=MSDASQL.1;Extended Properties=\"Driver={Microsoft Visual FoxPro Driver};"
         "SourceType=DBF;Exclusive=No;Collate=Machine;NULL=NO;DELETED=NO;BACKGROUNDFETCH=NO;"
         "SourceDB=/srv/docs/d\"\"b;\""},
        {"sql server, blank user: trusted", K::dsSqlServer, "", "", "sql1", "sales", "  ", "",
         A::Access,
         "DRIVER={ODBC Driver 17 for SQL Server};Server=sql1;Database=sales;"
         "Trusted_Connection=Yes",
         "Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Password=;"
         "User ID=  ;Initial Catalog=sales;Data Source=sql1"},
        {"sql server, password with ; and }", K::dsSqlServer, "", "", "sql1", "sales", "sa",
         "p;w}d", A::Access,
         "DRIVER={ODBC Driver 17 for SQL Server};Server=sql1;Database=sales;Uid=sa;"
         "Pwd={p;w}}d}",
         "Provider=SQLOLEDB.1;Persist Security Info=True;Password={p;w}}d};User ID=sa;"
         "Initial Catalog=sales;Data Source=sql1"},
        {"sql server, injected keys stay in the value", K::dsSqlServer, "", "", "s", "d",
         "u;Trusted_Connection=Yes", "x}; Uid=admin", A::Access,
         "DRIVER={ODBC Driver 17 for SQL Server};Server=s;Database=d;"
         "Uid={u;Trusted_Connection=Yes};Pwd={x}}; Uid=admin}",
         "Provider=SQLOLEDB.1;Persist Security Info=True;Password={x}}; Uid=admin};"
         "User ID={u;Trusted_Connection=Yes};Initial Catalog=d;Data Source=s"},
        {"text source", K::dsText, "/data/in.csv", "", "", "", "", "", A::Access, "",
         "Provider=MSDASQL.1;Extended Properties=\"\""},
        {"oracle", K::dsOracle, "", "", "ORCL", "", "scott", "tiger", A::Access, "",
         "Provider=OraOLEDB.Oracle.1;Password=tiger;User ID=scott;Data Source=ORCL;"
         "Persist Security Info=True"},
        {"odbc with a driver string in lower case", K::dsODBC, "", "",
         "driver={SQLite3};database=\"<CommonDocumentsDir>/x.db\"", "", "u", "p", A::Access, "",
         "Provider=MSDASQL.1;Extended Properties=\""
         "driver={SQLite3};database=\"\"/srv/docs/x.db\"\"\""},
        {"odbc data source", K::dsODBC, "", "", "Sales DSN", "", "u", "p;q", A::Access, "",
         "Provider=MSDASQL.1;Password={p;q};User ID=u;Data Source=Sales DSN"},
        {"ole db text with the macro", K::dsOleDb, "", "",
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=<CommonDocumentsDir>\\a.accdb", "", "", "",
         A::Access, "", "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/srv/docs\\a.accdb"},
    };
    for (const SourceCase& c : cases) {
        TReaderConnection r;
        r.ConnectionType = c.kind;
        r.SourceFile = c.file;
        r.Directory = c.folder;
        r.Server = c.server;
        r.DataBase = c.database;
        r.UserName = c.user;
        r.Password = c.password;
        r.AccessVersion = c.access;
        // The row's name is added to the failure text, since the loop would otherwise not tell
        // which case broke.
        EXPECT_EQ(GetODBCConnectionStringR(r, kDriver), c.odbc) << c.name;
        EXPECT_EQ(GetADOConnectionStringR(r, kDriver, kProvider), c.ado) << c.name;
    }
}

// Target records use other field names than source records (ServerName, TargetFile,
// TargetDirectory), and their ADO string for an ODBC data source ends with a Persist Security Info
// part that the source string lacks.
TEST_F(ConnectionStringsTest, TargetStringsReadTheTargetFields) {
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtODBC;
    w.ServerName = "Sales DSN";
    w.UserName = "u";
    w.Password = "p";
    // A data source name yields no ODBC string, just as for sources; the ADO string below is the
    // one that carries it.
    EXPECT_EQ(GetODBCConnectionStringW(w, kDriver), "");
    EXPECT_EQ(GetADOConnectionStringW(w, kDriver, kProvider),
              "Provider=MSDASQL.1;Password=p;User ID=u;Data Source=Sales DSN;"
              "Persist Security Info=True");

    // ServerName, UserName and Password are left from the step before, which is why "Sales DSN"
    // now appears as the Server.
    w.ConnectionType = TDataTargetType::dtSqlServer;
    w.Database = "db";
    EXPECT_EQ(GetODBCConnectionStringW(w, kDriver),
              "DRIVER={ODBC Driver 17 for SQL Server};Server=Sales DSN;Database=db;Uid=u;Pwd=p");

    w.ConnectionType = TDataTargetType::dtAccess;
    w.AccessVersion = TAccessVersion::Access2007;
    // Three changes are expected on this path: the outer quotes go, the macro becomes /srv/docs,
    // and the backslash becomes a slash.
    w.TargetFile = "\"<CommonDocumentsDir>\\t.accdb\"";
    EXPECT_EQ(GetODBCConnectionStringW(w, kDriver),
              "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/srv/docs/t.accdb;");

    w.ConnectionType = TDataTargetType::dtDbf;
    w.TargetDirectory = "C:\\dbf";
    // Compares the tail alone, as the source table already spells out the fixed dBase options;
    // C:\dbf must arrive as C:/dbf.
    EXPECT_TRUE(GetODBCConnectionStringW(w, kDriver).endsWith(";SourceDB=C:/dbf;"));
}

// Needs no fixture, as no value here holds the folder macro. A semicolon or either brace causes
// wrapping, while an equals sign or a space does not. Only closing braces are doubled: {x} becomes
// {{x}}}, that is an opening brace, {x}} and a closing brace, whereas x{ becomes {x{}.
TEST(ConnectionStringValueTest, BracesOnlyWhatNeedsThem) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"}, {"", ""},      {"a=b", "a=b"}, {"a;b", "{a;b}"},
        {"{x}", "{{x}}}"},  {"}", "{}}}"}, {"x{", "{x{}"}, {"sp ace", "sp ace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionStringValue(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestrava
