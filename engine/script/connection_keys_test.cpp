// The shared table of source connection keys: what a script writes of a
// record, its reader gives back, for import and export scripts; and the
// conditions under which a reader takes a key.
#include "engine/script/connection_keys.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/script/testing/config_home.h"

namespace kestrava::script {
namespace {

// AddConnectionKeyRules needs a context type and a function from it to the record. This context
// holds nothing but the record, so the tables can be tested without a whole job around them.
template <class Record>
struct Reader {
    Record r;
};

// A record with a value other than the default in every field the table
// holds, none with blanks at its ends (the readers trim some values).
TReaderConnection Sample() {
    // A field left at its default would pass the round trip even if its row did nothing, so a new
    // row in the table needs a line here too.
    TReaderConnection r;
    r.ConnectionID = 7;
    // A password entry inside a connection string. Its value is the word the test searches for in
    // the written script.
    r.Server = QStringLiteral("DSN=x;UID=u;PWD=secret");
    r.DataBase = QStringLiteral("sales");
    r.QueueName = QStringLiteral("q1");
    r.UserName = QStringLiteral("reader");
    // The = and ; check that a value holding such separators comes back whole.
    r.Password = QStringLiteral("pa=ss;word");
    r.Port = 5433;
    r.TimeOut = 30;
    // Must not be 0, for KEY_INT_IF_SET writes no line then.
    r.MaxValueSize = 256;
    r.Email = QStringLiteral("a@b.c");
    r.BDEDriver = QStringLiteral("drv");
    r.BDEParameters = QStringLiteral("p=1");
    r.Client_id = QStringLiteral("cid");
    r.Client_Secret = QStringLiteral("csecret");
    r.Security_Token = QStringLiteral("token");
    r.Environment = QStringLiteral("test");
    r.SearchString = QStringLiteral("find me");
    r.IsTable = true;
    r.Table = QStringLiteral("public.orders");
    r.Tables = QStringLiteral("a;b");
    r.UseTablesMask = true;
    r.TablesMask = QStringLiteral("ord%");
    r.ShowSystemTables = true;
    r.DisableBulkFetch = true;
    r.ExcelVersion = static_cast<TExcelVersion>(1);
    r.AccessVersion = static_cast<TAccessVersion>(1);
    r.Delimited = true;
    r.Delimiter = QStringLiteral(";");
    r.Quote = QStringLiteral("'");
    r.CrossTable = true;
    r.UseQueryAll = true;
    r.FirstField = 2;
    r.Blocks = 3;
    r.BlockLength = 4;
    r.FileEncoding = static_cast<TZubFileEncoding>(2);
    r.HeaderLines = 1;
    r.FooterLines = 2;
    r.SourceFile = QStringLiteral("/data/in.csv");
    r.Directory = QStringLiteral("/data");
    r.UseFilesMask = true;
    r.SearchInSubdirectories = true;
    r.FilesMask = QStringLiteral("*.csv");
    r.LineTerminator = QStringLiteral("{LF}");
    r.ReadAllData = true;
    r.ReadAllTables = true;
    r.NoOfTablesToRead = 5;
    r.NoOfRecordsToRead = 6;
    r.XMLTableTag = QStringLiteral("rows");
    r.XMLRecordTag = QStringLiteral("row");
    r.XMLTransformationType = static_cast<TXMLTransformationType>(1);
    // The line break checks the escaping, as this value has to fit on one script line.
    r.XMLTransformation = QStringLiteral("<x>\r\n</x>");
    r.XMLIgnoreTags = true;
    r.Compress = true;
    r.UseUnicode = true;
    // The row writes True for 1 and False for any other number, and reads them as 1 and 0, so no
    // other number would survive the round trip.
    r.TLS = 1;
    r.SSLCACert = QStringLiteral("ca.pem");
    r.SSLCert = QStringLiteral("c.pem");
    r.SSLKey = QStringLiteral("k.pem");
    r.ADSource = 2;
    r.ADUseMask = true;
    r.ADMask = QStringLiteral("cn=*");
    return r;
}

// The writer passed for rows without a field does nothing, so keys such as DataSourceType and
// Filter leave no line and the round trip covers the table's fields.
template <class Record>
QStringList Write(const std::vector<ConnectionKey<Record>>& keys, const Record& r,
                  ScriptKind script) {
    ScriptLines out;
    WriteConnectionKeys(keys, r, script, out, [](std::u16string_view) {});
    return out.Take();
}

// Applies the rules line by line to a fresh record, so whatever the lines do not carry stays at
// its default.
template <class Record>
Record Read(const std::vector<ConnectionKey<Record>>& keys, const QStringList& lines,
            ScriptKind script) {
    using Ctx = Reader<Record>;
    KeyRules<Ctx, KeyWhen> rules;
    AddConnectionKeyRules<Ctx, Record>(rules, keys, script,
                                       [](Ctx& c) -> Record& { return c.r; });
    Ctx c;
    for (const QString& line : lines) {
        // With true for parseConnection each condition holds, so the source kind given here has no
        // effect.
        rules.Apply(ScriptLine(line), c, [](KeyWhen when, const Ctx&) {
            return KeyApplies(when, true, TDataSourceType::dsText);
        });
    }
    return c.r;
}

// Secrets are written with a new nonce each time.
QStringList WithoutSecrets(QStringList lines) {
    // A new row with a protected sample value has to be named here, or comparing two writings of
    // it fails. BDEParameters can stay in because its sample holds no password entry.
    lines.removeIf([](const QString& l) {
        return l.startsWith(u"Password=") || l.startsWith(u"OdbcDsnName=") || l.startsWith(u"Client_Secret=") ||
               l.startsWith(u"Security_Token=");
    });
    return lines;
}

// Every test gets its own user configuration folder for the secrets' key.
class ConnectionKeys : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without its
    // temporary folder.
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    // A member of the fixture, so it is made anew for each test and destroyed after it.
    testing::TemporaryConfigHome home_;
};

// Writes the sample, reads it back and writes the result again. The second writing matters most
// for the export script, whose records cannot be compared whole: equal lines show that what it
// does carry survived.
TEST_F(ConnectionKeys, WhatAScriptWritesOfASourceItsReaderGivesBack) {
    const TReaderConnection sample = Sample();
    for (const ScriptKind script : {kImportScript, kExportScript}) {
        SCOPED_TRACE(script == kImportScript ? "import" : "export");
        const QStringList written = Write(SourceKeys(), sample, script);
        const TReaderConnection back = Read(SourceKeys(), written, script);
        if (script == kImportScript) {
            // The import script carries every field of the table.
            EXPECT_EQ(back, sample);
        }
        EXPECT_EQ(back.Password, sample.Password);
        EXPECT_EQ(back.Client_Secret, sample.Client_Secret);
        EXPECT_EQ(back.Security_Token, sample.Security_Token);
        EXPECT_EQ(back.Server, sample.Server);
        // Looks for values left in plain text. The sample "csecret" contains the word too, so it
        // is covered as well, and the search respects case, so the key name Client_Secret= does
        // not match.
        EXPECT_FALSE(written.join(u'\n').contains(u"secret"));
        EXPECT_EQ(WithoutSecrets(Write(SourceKeys(), back, script)), WithoutSecrets(written));
    }
    // The export script leaves out the import job's own connection keys.
    const QString exported = Write(SourceKeys(), sample, kExportScript).join(u'\n');
    // The rows of these keys carry the import bit alone. The equals sign ties the search to a key
    // rather than to a word inside a value.
    for (const char* key : {"QueueName=", "Timeout=", "BDEDriver=", "Environment=", "UseQueryAll=",
                            "XMLIgnoreTags="}) {
        EXPECT_FALSE(exported.contains(QString::fromLatin1(key))) << key;
    }
}

TEST_F(ConnectionKeys, WhatAnImportScriptWritesOfATargetItsReaderGivesBack) {
    TWriterConnection w;
    w.ConnectionID = 3;
    w.ServerName = QStringLiteral("db.local");
    w.Database = QStringLiteral("/data/stage.db");
    w.TargetFile = w.Database;  // read from "Database=" too
    w.Password = QStringLiteral("pa=ss");
    w.UserName = QStringLiteral("loader");
    w.Port = 5432;
    w.TargetTable = QStringLiteral("[Stage].[dbo].[Orders]");
    w.Client_id = QStringLiteral("cid");
    w.Client_Secret = QStringLiteral("cs");
    w.Security_Token = QStringLiteral("st");
    w.Environment = QStringLiteral("prod");
    w.USEDpl = true;
    w.CommitData = true;
    w.FireTriggers = true;
    w.KeepIdentity = true;
    w.KeepNulls = true;
    w.CheckConstraints = true;
    w.BatchSize = 500;
    w.SQL_SEPARATOR = QStringLiteral("GO");  // read upper-cased
    w.Compress = true;
    w.UseUnicode = true;
    w.TextMode = true;
    w.TLS = 1;
    w.SSLCACert = QStringLiteral("ca.pem");
    w.SSLCert = QStringLiteral("c.pem");
    w.SSLKey = QStringLiteral("k.pem");
    w.BDEDriver = QStringLiteral("drv");
    w.BDEParameters = QStringLiteral("p=1");
    w.UseUserDefinedSQL = true;
    w.SqlInsert = QStringLiteral("INSERT INTO t\r\nVALUES (:a)");
    w.SqlUpdate = QStringLiteral("UPDATE t SET a = :a");
    w.SqlDelete = QStringLiteral("DELETE FROM t");
    w.SqlCount = QStringLiteral("SELECT COUNT(*) FROM t");
    // Two transformation types by two table types give four round trips through the word forms,
    // which have hand-written rows.
    for (const TTransformationType type :
         {TTransformationType::ttADDONLY, TTransformationType::ttDELETE}) {
        for (const TTargetTableType table :
             {TTargetTableType::ttTable, TTargetTableType::ttStoredProcedure}) {
            w.TransformationType = type;
            w.TableType = table;
            const QStringList written = Write(TargetKeys(), w, kImportScript);
            // Whole records are compared, so TargetFile and SQL_SEPARATOR above have to hold what
            // the reader makes of them.
            EXPECT_EQ(Read(TargetKeys(), written, kImportScript), w);
        }
    }
    // No export script has a target connection.
    EXPECT_TRUE(Write(TargetKeys(), w, kExportScript).isEmpty());
}

TEST_F(ConnectionKeys, WhenAReaderTakesAKey) {
    using K = TDataSourceType;
    struct Case {
        KeyWhen when;
        bool parse;
        K kind;
        bool takes;
    };
    // The rows with parse false show which source kind opens a condition by itself. Brightpearl
    // marks the difference between kConnection, which refuses it, and kDatabase, which takes it.
    const Case cases[] = {
        {KeyWhen::kAlways, false, K::dsText, true},
        {KeyWhen::kParse, false, K::dsEventLog, false},
        {KeyWhen::kParse, true, K::dsText, true},
        {KeyWhen::kConnection, false, K::dsText, false},
        {KeyWhen::kConnection, false, K::dsEventLog, true},
        {KeyWhen::kConnection, false, K::dsBrightPearl, false},
        {KeyWhen::kConnection, true, K::dsText, true},
        {KeyWhen::kDatabase, false, K::dsBrightPearl, true},
        {KeyWhen::kDatabase, false, K::dsEventLog, true},
        {KeyWhen::kDatabase, false, K::dsPostgreSQL, false},
    };
    for (const Case& c : cases) {
        // Scoped enums do not convert to numbers by themselves, so the casts let the message name
        // the failing case.
        EXPECT_EQ(KeyApplies(c.when, c.parse, c.kind), c.takes)
            << static_cast<int>(c.when) << ' ' << c.parse << ' ' << static_cast<int>(c.kind);
    }
}

}  // namespace
}  // namespace kestrava::script
