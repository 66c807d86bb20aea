// The shared table of source connection keys: what a script writes of a
// record, its reader gives back, for import and export scripts; and the
// conditions under which a reader takes a key.
#include "engine/script/connection_keys.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kestrava::script {
namespace {

struct Reader {
    TReaderConnection r;
};

// A record with a value other than the default in every field the table
// holds, none with blanks at its ends (the readers trim some values).
TReaderConnection Sample() {
    TReaderConnection r;
    r.ConnectionID = 7;
    r.DataBase = QStringLiteral("sales");
    r.QueueName = QStringLiteral("q1");
    r.UserName = QStringLiteral("reader");
    r.Password = QStringLiteral("pa=ss;word");
    r.Port = 5433;
    r.TimeOut = 30;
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
    r.XMLTransformation = QStringLiteral("<x>\r\n</x>");
    r.XMLIgnoreTags = true;
    r.Compress = true;
    r.UseUnicode = true;
    r.TLS = 1;
    r.SSLCACert = QStringLiteral("ca.pem");
    r.SSLCert = QStringLiteral("c.pem");
    r.SSLKey = QStringLiteral("k.pem");
    r.ADSource = 2;
    r.ADUseMask = true;
    r.ADMask = QStringLiteral("cn=*");
    return r;
}

QStringList Write(const TReaderConnection& r, ScriptKind script) {
    ScriptLines out;
    WriteSourceKeys(r, script, out, [](std::u16string_view) {});
    return out.Take();
}

TReaderConnection Read(const QStringList& lines, ScriptKind script) {
    KeyRules<Reader, KeyWhen> rules;
    AddSourceKeyRules<Reader>(rules, script, [](Reader& c) -> TReaderConnection& { return c.r; });
    Reader c;
    for (const QString& line : lines) {
        rules.Apply(ScriptLine(line), c, [](KeyWhen when, const Reader& c) {
            return KeyApplies(when, true, c.r.ConnectionType);
        });
    }
    return c.r;
}

TEST(ConnectionKeys, WhatAScriptWritesItsReaderGivesBack) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const TReaderConnection sample = Sample();
    for (const ScriptKind script : {kImportScript, kExportScript}) {
        SCOPED_TRACE(script == kImportScript ? "import" : "export");
        const QStringList written = Write(sample, script);
        const TReaderConnection back = Read(written, script);
        if (script == kImportScript) {
            // The import script carries every field of the table.
            EXPECT_EQ(back, sample);
        }
        // Secrets are written with a new nonce each time: compare the rest.
        EXPECT_EQ(back.Password, sample.Password);
        EXPECT_EQ(back.Client_Secret, sample.Client_Secret);
        EXPECT_EQ(back.Security_Token, sample.Security_Token);
        QStringList again = Write(back, script);
        QStringList first = written;
        for (QStringList* lines : {&again, &first}) {
            lines->removeIf([](const QString& l) {
                return l.startsWith(u"Password=") || l.startsWith(u"Client_Secret=") ||
                       l.startsWith(u"Security_Token=");
            });
        }
        EXPECT_EQ(again, first);
    }
    // The export script leaves out the import job's own connection keys.
    const QStringList exported = Write(sample, kExportScript);
    for (const char* key : {"QueueName=", "Timeout=", "BDEDriver=", "Environment=", "UseQueryAll=",
                            "XMLIgnoreTags="}) {
        EXPECT_FALSE(exported.join(u'\n').contains(QString::fromLatin1(key))) << key;
    }
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(ConnectionKeys, WhenAReaderTakesAKey) {
    using K = TDataSourceType;
    struct Case {
        KeyWhen when;
        bool parse;
        K kind;
        bool takes;
    };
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
        EXPECT_EQ(KeyApplies(c.when, c.parse, c.kind), c.takes)
            << static_cast<int>(c.when) << ' ' << c.parse << ' ' << static_cast<int>(c.kind);
    }
}

}  // namespace
}  // namespace kestrava::script
