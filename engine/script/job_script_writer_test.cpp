/*
 * Exercises the job script writer and the protection of secrets in scripts against real files. A
 * content record is encoded to lines, which are checked directly for order and value forms or
 * decoded again into a job and compared with the original. Protecting a first secret creates the
 * user's key file, and later calls read that file again, so tests can change its mode, replace it
 * with a link or delete it between two calls and see the effect at once. A protected value can be
 * opened only while the key that made it is in place.
 */
#include "engine/script/job_script_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/engine_error.h"
#include "engine/script/job_script.h"
#include "engine/script/script_secrets.h"
#include "engine/script/testing/config_home.h"

namespace kestrava {
namespace {

// Every test gets its own user configuration folder, so the key file is new.
class JobScriptWriterTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to create
    // or delete a key file without a valid temporary folder.
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    // GoogleTest builds a new fixture object for each test, so a key that one test deletes or
    // replaces is not seen by the next.
    testing::TemporaryConfigHome home_;
};

// Builds one content record with a value for each form the tests look at: line breaks,
// backslashes, separators inside a password, blank SQL entries and two differing field blocks.
// Several tests assert literal texts taken from here, so a changed value usually needs a matching
// change in their expectations.
TJobScriptContent SampleContent() {
    TJobScriptContent c;
    TReaderConnection& r = c.RConnection;
    r.ConnectionType = TDataSourceType::dsPostgreSQL;
    r.ConnectionID = 4;
    r.Server = QStringLiteral("db.local");
    r.DataBase = QStringLiteral("sales");
    r.UserName = QStringLiteral("reader");
    r.Password = QStringLiteral("pa=ss;word");
    r.Port = 5433;
    r.TimeOut = 30;
    r.Client_Secret = QStringLiteral("cs");
    r.Security_Token = QStringLiteral("tok");
    r.IsTable = false;
    // Three lines of SQL give three SelectStatement lines in the script, one of them
    // "SelectStatement=where id > 3". The closing line break adds no empty fourth one.
    r.SelectStatement = QStringLiteral("select *\r\nfrom orders\r\nwhere id > 3\r\n");
    r.Delimited = true;
    r.Delimiter = QStringLiteral(";");
    r.Quote = QStringLiteral("\"");
    r.FirstField = 1;
    r.Blocks = 1;
    r.BlockLength = 1;
    r.FileEncoding = TZubFileEncoding::ftUTF8;
    r.HeaderLines = 1;
    r.SourceFile = QStringLiteral("in.csv");
    r.LineTerminator = QStringLiteral("{CR}+{LF}");
    r.ReadAllData = false;
    r.NoOfRecordsToRead = 50;
    r.ReadAllTables = true;
    // Holds both characters that need escaping in a one-line value: the line break is written as
    // \l and the backslash is doubled, so a literal backslash cannot be mistaken for the start of
    // an escape on reading.
    r.XMLTransformation = QStringLiteral("<a>\n\\b</a>");
    r.Compress = true;
    r.TLS = 1;
    // The two numbers are the start and end positions, which the script writes as a bracketed
    // pair: 11 and 30 become ":[NAME]=[11,30]".
    c.SourceFields = {{QStringLiteral("[ID]"), {}, 1, 10}, {QStringLiteral("[NAME]"), {}, 11, 30}};
    c.Filter = QStringLiteral("[ID] > 1");
    c.AbortOnError = true;
    c.WriteRejected = true;
    c.RejectedDelimiter = QStringLiteral("TAB");
    c.RejectedQuote = QStringLiteral("'");
    TWriterConnection& w = c.WConnection;
    w.Description = QStringLiteral("Orders to stage");
    w.ConnectionType = TDataTargetType::dtSqLite;
    w.Database = QStringLiteral("stage.db");
    w.Password = QStringLiteral("target-pw");
    w.TargetTable = QStringLiteral("Orders");
    w.TransformationType = TTransformationType::ttADDUPDATE;
    w.CommitData = true;
    w.BatchSize = 500;
    w.SqlInsert = QStringLiteral("insert into t\nvalues (?)");
    w.TableType = TTargetTableType::ttStoredProcedure;
    c.Fields = {{QStringLiteral("ID"), QStringLiteral("Mapped To"), QStringLiteral("[ID]"), {}, {},
                 {}, QStringLiteral("Reject"), QStringLiteral("Set To Null"), true,
                 QStringLiteral("first\nline")},
                {QStringLiteral("TOTAL"), QStringLiteral("Calculated"), {},
                 QStringLiteral("[A]\n+ [B]"), QStringLiteral("0.00"), QStringLiteral("0"),
                 QStringLiteral("Set To Default"), QStringLiteral("Reject"), false, {}}};
    // The entry of blanks alone is left out of the script, while the leading blanks of "  vacuum"
    // are kept, so three entries here become two lines.
    c.SqlBefore = {QStringLiteral("delete from t"), QStringLiteral("   "),
                   QStringLiteral("  vacuum")};
    // The empty entry is dropped in the same way, which leaves "analyze" as the only line of its
    // section.
    c.SqlAfter = {QString(), QStringLiteral("analyze")};
    return c;
}

// Reduces each line to its part up to and including the first "=", so ":[ID]=[1,10]" becomes
// ":[ID]=". Lines without "=", such as section names, blank lines and plain SQL, stay whole, which
// lets the order be compared without the values.
QStringList KeysOf(const QStringList& lines) {
    QStringList keys;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        keys << (eq < 0 ? line : line.left(eq + 1));
    }
    return keys;
}

TEST_F(JobScriptWriterTest, WritesTheLinesInTheirOrder) {
    TJobScriptContent c = SampleContent();
    // A statement of one line and a single field block keep the expected list short, since further
    // SQL lines and blocks would repeat their keys.
    c.RConnection.SelectStatement = QStringLiteral("select 1\r\n");
    c.Fields.resize(1);
    // The "|" stands for a line end, and split keeps empty parts, so "||" means a blank line.
    // "Notes=|||SqlBefore" therefore expects two blank lines before the section name. The
    // comparison covers the whole list, so an added, missing or moved key fails the test.
    const QStringList expected = QString::fromUtf16(
        u"Description=|Datasource||DataSourceType=|SourceConnectionID=|OdbcDsnName=|Database=|"
        u"QueueName=|UserName=|Password=|Port=|Timeout=|Email=|BDEDriver=|BDEParameters=|"
        u"Client_id=|Client_Secret=|Security_Token=|Environment=|SearchString=|SourceIsTable=|"
        u"SourceTable=|SourceTables=|OdbcUseMask=|OdbcMask=|ShowSystemTables=|"
        u"DisableBulkFetch=|ExcelVersion=|AccessVersion=|SelectStatement=|Delimited=|"
        u"Delimiter=|Quote=|CrossTable=|UseQueryAll=|FirstField=|Blocks=|BlockLength=|"
        u"FileEncoding=|HeaderLines=|FooterLines=|SourceFile=|Directory=|Filter=|FileUseMask=|"
        u"SEARCHINSUBDIRECTORIES=|AbortOnError=|WriteRejected=|FileMask=|LineTerminator=|"
        u"ReadAllData=|ReadAllTables=|NoOfTablesToRead=|NoOfRecordsToRead=|XMLTableTag=|"
        u"XMLRecordTag=|XMLTransformationType=|XMLTransformation=|XMLIgnoreTags=|Compress=|"
        u"UseUnicode=|USESSL=|SSLCACert=|SSLCert=|SSLKey=|ADSource=|ADUseMask=|ADMask=|"
        u"|SourceFields||:[ID]=|:[NAME]=||DataTarget||DataTargetType=|TargetConnectionID=|"
        u"Server=|Database=|Password=|UserName=|Port=|TargetTable=|Client_id=|Client_Secret=|"
        u"Security_Token=|Environment=|TransformationType=|RejectedDelimiter=|RejectedQuote=|"
        u"UseOracleDirectPath=|CommitData=|FireTriggers=|KeepIdentity=|KeepNulls=|"
        u"CheckConstraints=|BatchSize=|SQL_SEPARATOR=|Compress=|UseUnicode=|TextMode=|USESSL=|"
        u"SSLCACert=|SSLCert=|SSLKey=|BDEDriver=|BDEParameters=|UseUserDefinedSQL=|SqlInsert=|"
        u"SqlUpdate=|SqlDelete=|SqlCount=|TargetObjectType=||Field=|Mapping=|MappedTo=|"
        u"Calculated=|Format=|Default=|IfNull=|IfError=|Key=|Notes=||"
        u"|SqlBefore||delete from t|  vacuum||SqlAfter||analyze")
                                   .split(u'|');
    EXPECT_EQ(KeysOf(EncodeJobScript(c)), expected);
}

TEST_F(JobScriptWriterTest, ValueForms) {
    TJobScriptContent c = SampleContent();
    // The cast makes a value that no enumerator has, to reach the case where the writer finds no
    // keyword.
    c.WConnection.TransformationType = static_cast<TTransformationType>(9);
    const QStringList lines = EncodeJobScript(c);
    // Each entry must equal a whole line, but it may stand in either section: "Compress=True" does
    // not tell source from target. "Key=True" and "Key=False" come from the two field blocks, and
    // the enumeration values show that FileEncoding is written as a number while the connection
    // types are written as words.
    for (const char* line :
         {"DataSourceType=POSTGRESQL", "DataTargetType=SQLITE", "SourceIsTable=False",
          "FileEncoding=2", "ReadAllData=False", "USESSL=True", "Compress=True",
          "XMLTransformation=<a>\\l\\\\b</a>", "SqlInsert=insert into t\\lvalues (?)",
          "Calculated=[A]\\l+ [B]", "Notes=first\\lline", "Key=True", "Key=False",
          "TargetObjectType=Procedure", ":[NAME]=[11,30]", "SelectStatement=where id > 3"}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    // A transformation type outside the five has no line.
    EXPECT_FALSE(KeysOf(lines).contains(QStringLiteral("TransformationType=")));
}

TEST_F(JobScriptWriterTest, KindsWithoutAKeyword) {
    TJobScriptContent c;
    // The two sides treat a missing kind differently: the source falls back to TEXT, the target to
    // UNKNOWN.
    c.RConnection.ConnectionType = TDataSourceType::dsNone;
    c.WConnection.ConnectionType = TDataTargetType::dtNone;
    QStringList lines = EncodeJobScript(c);
    EXPECT_TRUE(lines.contains(QStringLiteral("DataSourceType=TEXT")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DataTargetType=UNKNOWN")));
    c.RConnection.ConnectionType = TDataSourceType::dsBrightPearl;
    c.WConnection.ConnectionType = TDataTargetType::dtSqlServerCE;
    lines = EncodeJobScript(c);
    // The lower-case "c" is part of the keyword as it is written, so it has to stay for this line
    // to match.
    EXPECT_TRUE(lines.contains(QStringLiteral("DataSourceType=cBRIGHTPEARL")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DataTargetType=SQLSERVERCE")));
}

// The engine's reader gives back what the writer wrote.
TEST_F(JobScriptWriterTest, TheImportReaderReadsItBack) {
    const TJobScriptContent c = SampleContent();
    TJobScript job;
    DecodeJobScript(EncodeJobScript(c), true, job);
    EXPECT_TRUE(job.Warnings.isEmpty()) << job.Warnings.join(u'\n').toStdString();
    TReaderConnection r = c.RConnection;
    // What the import reader does not read, and the rejected-file options it
    // keeps in the source record.
    r.RDelimiter = c.RejectedDelimiter;
    r.RQuote = c.RejectedQuote;
    // Compares the whole source record, so the password, client secret and token must also come
    // back decrypted, and the escaped and multi-line texts must be joined again exactly, with
    // their line breaks.
    EXPECT_EQ(job.RConnection, r);
    TWriterConnection w = c.WConnection;
    w.TargetFile = w.Database;
    w.Description.clear();
    // The target is compared member by member, on the values that need conversion on the way:
    // decryption, keywords, escapes, numbers and flags.
    EXPECT_EQ(job.WConnection.Password, w.Password);
    EXPECT_EQ(job.WConnection.TransformationType, w.TransformationType);
    EXPECT_EQ(job.WConnection.SqlInsert, w.SqlInsert);
    EXPECT_EQ(job.WConnection.TableType, w.TableType);
    EXPECT_EQ(job.WConnection.BatchSize, 500);
    EXPECT_TRUE(job.WConnection.CommitData);
    // The assertion ends the test on a wrong size, before an index could run past the end of the
    // container.
    ASSERT_EQ(job.SourceFields.size(), 2u);
    EXPECT_EQ(job.SourceFields[1].FieldName, "[NAME]");
    EXPECT_EQ(job.SourceFields[1].EndPos, 30);
    EXPECT_EQ(job.Filter, c.Filter);
    EXPECT_TRUE(job.AbortOnError);
    EXPECT_TRUE(job.WriteRejected);
    EXPECT_EQ(job.SqlBefore, (QStringList{"delete from t", "  vacuum"}));
    EXPECT_EQ(job.SqlAfter, QStringList{"analyze"});
    ASSERT_EQ(job.FieldBlocks.size(), 2u);
    EXPECT_EQ(job.FieldBlocks[1].Expression, c.Fields[1].Expression);
    // The block was written with the words "Set To Default"; reading turns them into the
    // enumerator.
    EXPECT_EQ(job.FieldBlocks[1].IfNull, TIfNull::inDefault);
    EXPECT_EQ(job.FieldBlocks[0].Key, true);
}

TEST_F(JobScriptWriterTest, SecretsAreWrittenProtected) {
    // Encoding is also what creates the key file examined further down, because the first
    // non-empty secret asks for the user's key.
    const QStringList lines = EncodeJobScript(SampleContent());
    const QString text = lines.join(u'\n');
    for (const char* secret : {"pa=ss;word", "target-pw", "tok"}) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret;
    }
    for (const QString& line : lines) {
        // Cuts at the first "=" only, so any "=" that pads the Base64 text at the end stays in the
        // value.
        const QString value = line.mid(line.indexOf(u'=') + 1);
        if ((line.startsWith(u"Password=") || line.startsWith(u"Client_Secret=") ||
             line.startsWith(u"Security_Token=")) &&
            !value.isEmpty()) {
            EXPECT_TRUE(value.startsWith(kProtectedMarker)) << line.toStdString();
        }
    }
    // No secret, nothing to protect.
    EXPECT_TRUE(lines.contains(QStringLiteral("Client_Secret=")));

    const QFileInfo key(ScriptSecretKeyFile());
    ASSERT_TRUE(key.exists());
    // Shows that the key was made in the test's own folder and not in the real configuration of
    // whoever runs the tests.
    EXPECT_TRUE(key.absoluteFilePath().startsWith(home_.path()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key.absoluteFilePath()).constData(), &st), 0);
    // The mask 0777 drops the file type bits that st_mode also carries, leaving the permissions
    // alone to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file holds the 32 raw key bytes and nothing else; reading refuses a key file of any
    // other length.
    EXPECT_EQ(key.size(), 32);
    ASSERT_EQ(::stat(QFile::encodeName(key.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The key went in whole: nothing of its making is left beside it.
    EXPECT_EQ(QDir(key.absolutePath()).entryList(QDir::Files), QStringList{key.fileName()});
}

TEST_F(JobScriptWriterTest, ProtectedAndPlainSecretsBothRead) {
    const QString a = ProtectScriptSecret(QStringLiteral("s3cret"));
    const QString b = ProtectScriptSecret(QStringLiteral("s3cret"));
    EXPECT_NE(a, b);  // a new nonce every time
    // The second argument takes no part in decryption; it only names the entry in the error
    // message when the value cannot be opened.
    EXPECT_EQ(UnprotectScriptSecret(a, QStringLiteral("Password")), "s3cret");
    // Without the marker in front, a value is returned unchanged and no key is needed.
    EXPECT_EQ(UnprotectScriptSecret(QStringLiteral("plain"), QStringLiteral("Password")), "plain");

    TJobScript job;
    // The same key name stands in both sections, so the section line before it decides which
    // connection receives the password.
    DecodeJobScript({QStringLiteral("Datasource"), QStringLiteral("Password=") + a,
                     QStringLiteral("DataTarget"), QStringLiteral("Password=old plain")},
                    true, job);
    EXPECT_EQ(job.RConnection.Password, "s3cret");
    EXPECT_EQ(job.WConnection.Password, "old plain");
}

// Returns the whole line with its key, or a null string when there is none, which fails the
// comparisons made on the result.
QString OdbcDsnLine(const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.startsWith(u"OdbcDsnName=")) {
            return line;
        }
    }
    return {};
}

// The passwords inside an ODBC connection string are written protected and
// read back as they were; the import reader still takes an old plain one.
TEST_F(JobScriptWriterTest, PasswordsInsideTheOdbcConnectionString) {
    // The secret is the text that must not appear in the script. In the braced case the ";" and
    // "=" belong to the password, so the scan has to run to the closing brace; the braces are
    // encrypted along with the value.
    struct Case {
        const char* connection;
        const char* secret;
    };
    for (const Case& k : {Case{"DSN=x;UID=u;PWD=secret", "secret"},
                          Case{"DRIVER={PG};Server=h;Password={se;cr=et};", "se;cr=et"}}) {
        // Adds the connection string to any failure message, since both cases run through the same
        // assertions.
        SCOPED_TRACE(k.connection);
        TJobScriptContent c;
        c.RConnection.ConnectionType = TDataSourceType::dsODBC;
        c.RConnection.Server = QString::fromUtf8(k.connection);
        const QStringList lines = EncodeJobScript(c);
        EXPECT_FALSE(lines.join(u'\n').contains(QString::fromUtf8(k.secret)));
        EXPECT_TRUE(OdbcDsnLine(lines).contains(kProtectedMarker));
        TJobScript job;
        DecodeJobScript(lines, true, job);
        EXPECT_EQ(job.RConnection.Server, c.RConnection.Server);
    }

    TJobScript old;
    DecodeJobScript({QStringLiteral("Datasource"), QStringLiteral("OdbcDsnName=DSN=x;PWD=old")},
                    true, old);
    EXPECT_EQ(old.RConnection.Server, "DSN=x;PWD=old");

    // Without a password the line is the one written before protection came.
    for (const char* plain : {"DSN=x;UID=u", "DRIVER={SQLite3};Database=/tmp/a.db", "host1",
                              "DSN=x;PWD=", ""}) {
        TJobScriptContent c;
        c.RConnection.Server = QString::fromUtf8(plain);
        // An entry with another name, a string without "=" and a password entry with an empty
        // value are all copied as they stand, so the line must match character for character.
        EXPECT_EQ(OdbcDsnLine(EncodeJobScript(c)), QStringLiteral("OdbcDsnName=") + plain);
    }

    // Another user's script: the reader names the line it cannot open.
    TJobScriptContent c;
    c.RConnection.Server = QStringLiteral("DSN=x;PWD=secret");
    const QStringList lines = EncodeJobScript(c);
    // With the file gone, the next call makes a new random key. The old value still decodes, but
    // its authentication tag no longer matches, and that is what raises the error.
    ASSERT_TRUE(QFile::remove(ScriptSecretKeyFile()));
    try {
        DecodeJobScript(lines, true, old);
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(u": OdbcDsnName: the protected value"))
            << e.message().toStdString();
    }
}

// Every place a password can stand: the target's connection string and the
// parameter lists of both sides. Read back as written; old plain lines read.
TEST_F(JobScriptWriterTest, EveryPasswordIsWrittenProtected) {
    TJobScriptContent c;
    c.RConnection.ConnectionType = TDataSourceType::dsBDE;
    // Blanks separate entries as commas do, so "USER NAME=u" is scanned as "USER" and "NAME=u".
    // Only the entry whose name ends in PASSWORD is changed.
    c.RConnection.BDEParameters = QStringLiteral("SERVER NAME=h,USER NAME=u,PASSWORD=bde-1");
    c.WConnection.ConnectionType = TDataTargetType::dtODBC;
    c.WConnection.ServerName = QStringLiteral("DRIVER={PG};Server=h;PWD=odbc-2;");
    // The quotes surround a whole entry and "" stands for one quote, so the password is b,d "3.
    // Decrypting it brings back a comma, a blank and a quote, and the entry must be quoted again
    // to remain one entry.
    c.WConnection.BDEParameters =
        QStringLiteral("\"USER NAME=u\",\"PASSWORD=b,d \"\"3\",PATH=/tmp");
    const QStringList lines = EncodeJobScript(c);
    const QString text = lines.join(u'\n');
    for (const char* secret : {"bde-1", "odbc-2", "b,d"}) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret << "\n"
                                                               << text.toStdString();
    }
    // One marker each for the source parameters, the target connection string and the target
    // parameters; the empty Password lines add none.
    EXPECT_EQ(text.count(kProtectedMarker), 3) << text.toStdString();
    // What carries no password is written as it stands.
    EXPECT_TRUE(text.contains("BDEParameters=SERVER NAME=h,USER NAME=u,PASSWORD=" +
                              kProtectedMarker))
        << text.toStdString();
    TJobScript job;
    DecodeJobScript(lines, true, job);
    EXPECT_EQ(job.RConnection.BDEParameters, c.RConnection.BDEParameters);
    EXPECT_EQ(job.WConnection.ServerName, c.WConnection.ServerName);
    // The password entry comes back quoted, as its reader needs it.
    EXPECT_EQ(job.WConnection.BDEParameters,
              "\"USER NAME=u\",\"PASSWORD=b,d \"\"3\",PATH=/tmp");

    TJobScript old;
    DecodeJobScript({QStringLiteral("Datasource"),
                     QStringLiteral("BDEParameters=USER NAME=u,PASSWORD=old"),
                     QStringLiteral("DataTarget"), QStringLiteral("Server=DSN=x;PWD=old2"),
                     QStringLiteral("BDEParameters=\"PASSWORD=a b\"")},
                    true, old);
    EXPECT_EQ(old.RConnection.BDEParameters, "USER NAME=u,PASSWORD=old");
    EXPECT_EQ(old.WConnection.ServerName, "DSN=x;PWD=old2");
    // The entry is rebuilt even though its value was plain, and the blank in it makes the rebuilt
    // entry quoted again, so the text comes out the same.
    EXPECT_EQ(old.WConnection.BDEParameters, "\"PASSWORD=a b\"");
    for (const char* plain : {"host1", "PATH=/tmp", "PASSWORD=", "\"PASSWORD=open"}) {
        // The inputs cover no "=", another name, an empty value and a quote that is never closed.
        // In the last case the rest of the list is copied unchanged instead of being encrypted.
        EXPECT_EQ(ProtectParameterListSecrets(QString::fromUtf8(plain)), plain);
    }
}

// A key file others can read, a link or another user's file is refused, with
// what to do about it; the same file made private is taken again.
TEST_F(JobScriptWriterTest, AKeyFileOthersCanReachIsRefused) {
    // Made first so that the key file and its folder exist, and so that there is a value to try
    // again after each change of the file.
    const QString value = ProtectScriptSecret(QStringLiteral("s3cret"));
    const QString path = ScriptSecretKeyFile();
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Passes only when opening the value throws an EngineError whose message contains the given
    // cause; returning normally is recorded as a failure.
    const auto refused = [&](const char* cause) {
        try {
            UnprotectScriptSecret(value, QStringLiteral("Password"));
            ADD_FAILURE() << cause;
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(cause)))
                << e.message().toStdString();
        }
    };
    // An open folder alone does not lead to a refusal: for an existing key the checks look at the
    // file itself, as the successful read at mode 0600 below confirms.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    // One bit for group or others is enough: 0640 leaves 040 under the mask 077, and 0602 leaves
    // 002, which is write access without read access.
    for (const mode_t mode : {0644, 0640, 0602}) {
        ASSERT_EQ(::chmod(native.constData(), mode), 0);
        refused("make it private with: chmod 600 ");
        // Protecting a value takes the key through the same checks, so nothing new is encrypted
        // with a key file that would be refused on reading.
        EXPECT_THROW(ProtectScriptSecret(QStringLiteral("x")), EngineError);
    }
    ASSERT_EQ(::chmod(native.constData(), 0600), 0);
    EXPECT_EQ(UnprotectScriptSecret(value, QStringLiteral("Password")), "s3cret");

    // Renaming keeps the content, owner and mode 0600, so the link put in its place is the only
    // reason left for a refusal.
    const QByteArray moved = native + ".real";
    ASSERT_EQ(::rename(native.constData(), moved.constData()), 0);
    ASSERT_EQ(::symlink(moved.constData(), native.constData()), 0);
    refused("it is a symbolic link");
}

TEST_F(JobScriptWriterTest, AProtectedValueOfAnotherKeyIsRefused) {
    const QString value = ProtectScriptSecret(QStringLiteral("s3cret"));
    // A character inside the cipher text (the last ones may be padding bits).
    QString damaged = value;
    // The 12 nonce bytes take the first 16 Base64 characters. Character 20 starts byte 15, the
    // fourth of the six encrypted bytes, so the change hits the cipher text and not the nonce or
    // the tag.
    const qsizetype at = kProtectedMarker.size() + 20;
    // Swapping between two letters of the Base64 alphabet keeps the text decodable and certainly
    // different, so the tag check is what must catch it.
    damaged[at] = damaged[at] == u'A' ? u'B' : u'A';
    // The three values fail at different steps: the first at the tag, the second in Base64
    // decoding, and the third because "AAAA" gives 3 bytes where nonce and tag alone need 28.
    for (const QString& bad : {damaged, kProtectedMarker + QStringLiteral("not base64!"),
                               kProtectedMarker + QStringLiteral("AAAA")}) {
        try {
            UnprotectScriptSecret(bad, QStringLiteral("Client_Secret"));
            ADD_FAILURE() << bad.toStdString();
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Client_Secret: the protected value"))
                << e.message().toStdString();
        }
    }
    // Another user's key (a new key file) cannot open it; the reader names the line.
    ASSERT_TRUE(QFile::remove(ScriptSecretKeyFile()));
    TJobScript job;
    try {
        DecodeJobScript({QStringLiteral("DataTarget"), QStringLiteral("Password=") + value}, true,
                        job);
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Job script line 2: Password: the protected value"))
            << e.message().toStdString();
    }
}

}  // namespace
}  // namespace kestrava
