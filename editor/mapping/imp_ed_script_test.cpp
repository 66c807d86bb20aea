/*
 * Checks the editor's script writer and reader against each other and against the engine's own job
 * reader, DecodeJobScript. Script text goes through DecodeScript into a TImpEdState, RowsOf
 * rebuilds the field rows that the state leaves out, and EncodeScript takes both to write the text
 * again. ParseConnection belongs to the state and is an input to DecodeScript, so the tests set it
 * before they decode. Small scripts in a table cover single reading rules; the other tests cover
 * field blocks, column widths, bad integers, reuse of a state and protected secrets.
 */
#include "editor/mapping/imp_ed_script.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/script/job_script.h"
#include "engine/script/script_secrets.h"
#include "engine/script/testing/config_home.h"

namespace kestrava::editor {
namespace {

// Splits at each line feed and keeps empty parts, so a text ending in a line feed yields one more,
// empty, line: "A\n" becomes "A" and "". Blank lines count too, which matters where a message
// gives a line number.
QStringList Lines(const char* text) {
    return QString::fromUtf8(text).split(u'\n');
}

// Gives a script file as the lines the readers take. EXPECT is used because ASSERT needs a
// function returning void; a file that does not open is reported and then read as one empty line.
QStringList ReadScript(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Without this cut the split below would add an empty last line that the file does not have.
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    // The load benchmark's jobs are templates.
    text.replace(QStringLiteral("@PORT@"), QStringLiteral("5432"));
    // Runs after @PORT@ has become a number. This pattern would match that mark as well and turn
    // it into "bench-PORT", which is not a whole number, so a port key holding it would raise an
    // error in DecodeScript.
    static const QRegularExpression placeholder(QStringLiteral("@([A-Z]+)@"));
    text.replace(placeholder, QStringLiteral("bench-\\1"));
    return text.split(u'\n');
}

// The rows a field list would hold for the blocks of `lines`.
std::vector<TFieldRow> RowsOf(const QStringList& lines) {
    // Makes one row per "Field=" line, in file order. FindFieldBlock goes by name and lets the
    // last block win, so two blocks of one field give two rows that both hold the last block's
    // values.
    std::vector<TFieldRow> rows;
    for (const QString& line : lines) {
        if (!line.startsWith(u"Field=")) {
            continue;
        }
        // 6 is the length of "Field="; the rest of the line is the name, in the case the script
        // has it.
        const QString name = line.mid(6);
        const TFieldBlockValues b = FindFieldBlock(lines, name);
        TFieldRow row;
        row.No = static_cast<int>(rows.size()) + 1;
        row.Field = name;
        row.MappingType = MappingTypeToStr(b.MappingType);
        row.MappedTo = b.MappedTo;
        // The block gives the expression still escaped, while the row holds plain text. Notes come
        // out of FindFieldBlock already unescaped, so unescaping them here as well would damage a
        // note that contains a backslash.
        row.Expression = UnEscapeString(b.Expression);
        row.DateFormat = b.Format;
        row.Default = b.Default;
        row.IfNull = IfNullToStr(b.IfNull);
        row.IfError = OnErrorTypeToStr(b.IfError);
        row.Key = b.Key;
        row.Notes = b.Notes;
        rows.push_back(row);
    }
    return rows;
}

QStringList RealScripts() {
    QStringList files;
    for (const char* dir : {"examples/orders", "bench/load/jobs"}) {
        // The macro is a string literal that the compiler joins with "/". Paths built from the
        // source root do not depend on the directory the tests are started in.
        const QDir d(QStringLiteral(KESTRAVA_SOURCE_DIR "/") + QString::fromUtf8(dir));
        for (const QString& name : d.entryList({QStringLiteral("*.tjs")}, QDir::Files)) {
            files << d.filePath(name);
        }
    }
    return files;
}

// Decoding, encoding and decoding again keeps the state; the second encoding
// writes the same text; the engine's reader reads the job the editor holds.
TEST(ImpEdScriptTest, RealScriptsRoundTrip) {
    const QStringList files = RealScripts();
    // The checks sit inside a loop over the files, so with a wrong path or an emptied directory
    // the test would pass without checking anything. Moving or removing example jobs can bring the
    // count below this bound.
    ASSERT_GE(files.size(), 5);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // The flag decides whether most connection keys are read, so each file goes through both
        // ways. The two editor states and the engine's reader must get the same value, or their
        // connections would differ for that reason alone.
        for (const bool parse : {false, true}) {
            const QStringList original = ReadScript(file);
            TImpEdState first;
            first.ParseConnection = parse;
            DecodeScript(original, first);
            // The state does not carry the field blocks, so the rows have to come from the
            // original text.
            const QStringList written = EncodeScript(first, RowsOf(original));
            TImpEdState second;
            second.ParseConnection = parse;
            DecodeScript(written, second);
            // The writer puts defaults in place of empty values: an empty delimiter is written as
            // a blank and reads back as one, and a FirstField of 0 comes back as 1. Filling both
            // sides keeps that from counting as a difference.
            EXPECT_EQ(RConnectionWithDefaults(second.RConnection),
                      RConnectionWithDefaults(first.RConnection));
            EXPECT_EQ(second.WConnection.TargetTable, first.WConnection.TargetTable);
            EXPECT_EQ(second.WConnection.ConnectionType, first.WConnection.ConnectionType);
            EXPECT_EQ(second.WConnection.Database, first.WConnection.Database);
            EXPECT_EQ(second.WConnection.Password, first.WConnection.Password);
            EXPECT_EQ(second.SourceFields, first.SourceFields);
            EXPECT_EQ(second.ColumnWidths, first.ColumnWidths);
            EXPECT_EQ(second.Filter, first.Filter);
            EXPECT_EQ(second.SqlBefore, first.SqlBefore);
            EXPECT_EQ(second.SqlAfter, first.SqlAfter);
            EXPECT_EQ(second.RejectedDelimeter, first.RejectedDelimeter);
            EXPECT_EQ(RowsOf(written), RowsOf(original));
            // Secrets are protected anew each time; the rest is the same text.
            static const QRegularExpression secret(
                QStringLiteral("^((Password|Client_Secret|Security_Token)=)\\{KSP1\\}.*$"));
            const QStringList again = EncodeScript(second, RowsOf(written));
            // Group 1 is the key with its equals sign, so a protected line turns into "Password=*"
            // on both sides. replaceInStrings changes the list it is called on, hence the copies;
            // the checks below still need the real text in "written".
            EXPECT_EQ(QStringList(again).replaceInStrings(secret, QStringLiteral("\\1*")),
                      QStringList(written).replaceInStrings(secret, QStringLiteral("\\1*")));

            TJobScript job;
            DecodeJobScript(written, parse, job);
            // The engine's reader must accept what the editor writes without a warning, even where
            // it skips a key that is meant for the editor.
            EXPECT_TRUE(job.Warnings.isEmpty()) << job.Warnings.join(u'\n').toStdString();
            // The written record; the import reader keeps the rejected-file
            // options in it and skips the editor's own keys.
            TReaderConnection r = RConnectionWithDefaults(second.RConnection);
            const TReaderConnection& j = job.RConnection;
            // These nine members are taken from the job's own record, which leaves them out of the
            // comparison below. A new source key that the import reader skips has to be added
            // here, or the comparison fails for scripts that set it.
            r.RDelimiter = j.RDelimiter;
            r.RQuote = j.RQuote;
            r.Directory = j.Directory;
            r.QueueName = j.QueueName;
            r.ShowSystemTables = j.ShowSystemTables;
            r.XMLIgnoreTags = j.XMLIgnoreTags;
            r.ADSource = j.ADSource;
            r.ADUseMask = j.ADUseMask;
            r.ADMask = j.ADMask;
            EXPECT_EQ(job.RConnection, r);
            EXPECT_EQ(job.WConnection.TargetTable, second.WConnection.TargetTable);
            EXPECT_EQ(job.WConnection.Password, second.WConnection.Password);
            EXPECT_EQ(job.Filter, second.Filter);
            // Both readers must see the same number of blocks. RowsOf counts "Field=" lines, so a
            // block the engine drops or splits shows up here.
            EXPECT_EQ(job.FieldBlocks.size(), RowsOf(written).size());
        }
    }
}

// MaxValueSize, which the editor shows nowhere, stays as the script has it,
// and a script without it gets none.
TEST(ImpEdScriptTest, MaxValueSizeIsKeptOnSaveAndWrittenOnlyWhenSet) {
    const QStringList original =
        ReadScript(QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/orders-to-sqlite.tjs"));
    // Looks for a whole line equal to "FileEncoding=2", not a part of one. The example job must
    // keep that line, since the new key goes right behind it and so lands in the same section.
    const qsizetype at = original.indexOf(QStringLiteral("FileEncoding=2"));
    ASSERT_GE(at, 0);
    QStringList bounded = original;
    bounded.insert(at + 1, QStringLiteral("MaxValueSize=8"));
    for (const bool parse : {false, true}) {
        TImpEdState state;
        state.ParseConnection = parse;
        DecodeScript(bounded, state);
        EXPECT_EQ(state.RConnection.MaxValueSize, 8);
        const QStringList written = EncodeScript(state, RowsOf(bounded));
        // Counts whole lines, so the key written twice fails just as a lost key does.
        EXPECT_EQ(written.count(QStringLiteral("MaxValueSize=8")), 1);
        TJobScript job;
        DecodeJobScript(written, parse, job);
        EXPECT_EQ(job.RConnection.MaxValueSize, 8);

        TImpEdState plain;
        plain.ParseConnection = parse;
        DecodeScript(original, plain);
        // Searches the joined text for the bare key name, so a line such as "MaxValueSize=0" would
        // fail too.
        EXPECT_FALSE(EncodeScript(plain, RowsOf(original)).join(u'\n').contains(u"MaxValueSize"));
    }
}

// One script and what it must leave in the state. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores. "before" may be null; "check" must
// be set, because calling an empty std::function throws.
struct DecodeCase {
    const char* name;
    const char* script;
    bool parseConnection;
    std::function<void(TImpEdState&)> before;
    std::function<void(const TImpEdState&)> check;
};

class ImpEdDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ImpEdDecodeTest, Reads) {
    const DecodeCase& c = GetParam();
    TImpEdState state;
    // DecodeScript takes the flag from the state, so it has to be in place before the call.
    // "before" runs after it and can fill the state with values that the script should replace or
    // leave alone.
    state.ParseConnection = c.parseConnection;
    if (c.before) {
        c.before(state);
    }
    DecodeScript(Lines(c.script), state);
    c.check(state);
}

// The scripts are kept as small as the rule under test allows. Where a rule says that a value
// stays or is reset, "before" first sets one that differs from the other outcome; otherwise the
// check would pass on a fresh state whatever the reader did.
const DecodeCase kDecodeCases[] = {
    {"EditorOnlyKeys",
     "Datasource\nDataSourceType=ACTIVEDIRECTORY\nQueueName=q1\nDirectory=/in\n"
     "ShowSystemTables=True\nXMLIgnoreTags=True\nADSource=2\nADUseMask=True\nADMask=cn=*\n"
     "DataTarget\nDescription=Late description\nServer=srv\nTextMode=True\n",
     true, nullptr,
     [](const TImpEdState& s) {
         const TReaderConnection& r = s.RConnection;
         EXPECT_EQ(r.ConnectionType, TDataSourceType::dsActiveDirectory);
         EXPECT_EQ(r.QueueName, "q1");
         EXPECT_EQ(r.Directory, "/in");
         EXPECT_TRUE(r.ShowSystemTables);
         EXPECT_TRUE(r.XMLIgnoreTags);
         EXPECT_EQ(r.ADSource, 2);
         EXPECT_TRUE(r.ADUseMask);
         // The line is "ADMask=cn=*": the first equals sign ends the key and the later one stays
         // in the value.
         EXPECT_EQ(r.ADMask, "cn=*");
         EXPECT_EQ(s.WConnection.Description, "Late description");
         EXPECT_TRUE(s.WConnection.TextMode);
     }},
    {"EveryWrittenSourceKind",
     "Datasource\nDataSourceType=MSMQ\n", false, nullptr,
     [](const TImpEdState& s) { EXPECT_EQ(s.RConnection.ConnectionType, TDataSourceType::dsMQ); }},
    {"AnUnknownKindKeepsTheKind",
     "Datasource\nDataSourceType=TEXTILE\nDataTarget\nDataTargetType=ORACLEX\n", false,
     [](TImpEdState& s) {
         // Neither text is a kind: "TEXTILE" and "ORACLEX" must match as a whole, so a beginning
         // that looks like a kind does not count.
         s.RConnection.ConnectionType = TDataSourceType::dsExcel;
         s.WConnection.ConnectionType = TDataTargetType::dtMySql;
     },
     [](const TImpEdState& s) {
         EXPECT_EQ(s.RConnection.ConnectionType, TDataSourceType::dsExcel);
         EXPECT_EQ(s.WConnection.ConnectionType, TDataTargetType::dtMySql);
     }},
    {"EventLogReadsTheConnectionWithoutParseConnection",
     "Datasource\nDataSourceType=EVENTLOG\nOdbcDsnName=host1\nDatabase=Application\n"
     "UserName=u\nPort=12\n",
     false, nullptr,
     [](const TImpEdState& s) {
         // The source's OdbcDsnName key fills Server. The flag is off in this case, so the
         // event-log kind alone lets these keys through.
         EXPECT_EQ(s.RConnection.Server, "host1");
         EXPECT_EQ(s.RConnection.DataBase, "Application");
         EXPECT_EQ(s.RConnection.UserName, "u");
         EXPECT_EQ(s.RConnection.Port, 12);
     }},
    {"BrightpearlReadsOnlyItsDatabase",
     "Datasource\nDataSourceType=cBRIGHTPEARL\nDatabase=acct\nUserName=u\nOdbcDsnName=h\n", false,
     nullptr,
     [](const TImpEdState& s) {
         EXPECT_EQ(s.RConnection.ConnectionType, TDataSourceType::dsBrightPearl);
         EXPECT_EQ(s.RConnection.DataBase, "acct");
         // The script does have a user and a host line. With the flag off, this source kind lets
         // just Database through.
         EXPECT_TRUE(s.RConnection.UserName.isEmpty());
         EXPECT_TRUE(s.RConnection.Server.isEmpty());
     }},
    {"WithoutParseConnectionNoConnectionKeys",
     "Datasource\nDataSourceType=ODBC\nOdbcDsnName=dsn\nPassword=pw\nDataTarget\n"
     "DataTargetType=ODBC\nServer=srv\nDatabase=db\n",
     false, nullptr,
     [](const TImpEdState& s) {
         EXPECT_TRUE(s.RConnection.Server.isEmpty());
         EXPECT_TRUE(s.RConnection.Password.isEmpty());
         EXPECT_TRUE(s.WConnection.ServerName.isEmpty());
         EXPECT_TRUE(s.WConnection.Database.isEmpty());
         // The kind is no connection key, so it is read even with the flag off.
         EXPECT_EQ(s.WConnection.ConnectionType, TDataTargetType::dtODBC);
     }},
    {"TheTargetKindComesFromDataTargetTypeAlone",
     "DataTarget\nDataTargetType=SQLITE\nTargetTable=T\n\nField=ID\nMapping=Mapped To\n"
     "MappedTo=ORACLE_ID\n",
     true, nullptr,
     [](const TImpEdState& s) {
         // The block's "MappedTo=ORACLE_ID" is there as bait: a reader that searched the whole
         // text for names of kinds could be misled by it.
         EXPECT_EQ(s.WConnection.ConnectionType, TDataTargetType::dtSqLite);
     }},
    {"RejectedOptionsAreTheEditors",
     "DataTarget\nRejectedDelimiter=\nRejectedQuote='\n", false,
     [](TImpEdState& s) { s.RConnection.RDelimiter = QStringLiteral(";"); },
     [](const TImpEdState& s) {
         // A "RejectedDelimiter=" line with no value means TAB. That differs from a script without
         // the line, which leaves the option empty.
         EXPECT_EQ(s.RejectedDelimeter, "TAB");
         EXPECT_EQ(s.RejectedQualifier, "'");
         // The source record has a member for the same option, which the import reader fills. The
         // editor's reader must leave it as it was.
         EXPECT_EQ(s.RConnection.RDelimiter, ";");
     }},
    {"StartState",
     "Datasource\nDataSourceType=TEXT\n", true,
     [](TImpEdState& s) {
         // Fills the state as an earlier job might have left it. Of these values
         // UseUserDefinedSQL, Tables and FileEncoding must outlive the decoding; the others must
         // go back to their start values, which for ReadAllData is true.
         s.WConnection.CommitData = true;
         s.WConnection.UseUserDefinedSQL = true;
         s.WConnection.BatchSize = 9;
         s.RConnection.UseQueryAll = true;
         s.RConnection.Tables = QStringLiteral("a;b");
         s.RConnection.FileEncoding = TZubFileEncoding::ftUTF8;
         s.RConnection.ReadAllData = false;
         s.AbortOnError = true;
         s.WriteRejected = true;
         s.SqlBefore = QStringList{QStringLiteral("old")};
         s.SourceFields = {{QStringLiteral("[OLD]"), {}, 0, 0}};
         s.ColumnWidths = {20};
     },
     [](const TImpEdState& s) {
         EXPECT_FALSE(s.WConnection.CommitData);
         EXPECT_TRUE(s.WConnection.UseUserDefinedSQL);
         EXPECT_EQ(s.WConnection.BatchSize, 0);
         EXPECT_EQ(s.WConnection.ConnectionType, TDataTargetType::dtNone);
         EXPECT_FALSE(s.RConnection.UseQueryAll);
         EXPECT_EQ(s.RConnection.Tables, "a;b");
         EXPECT_EQ(s.RConnection.FileEncoding, TZubFileEncoding::ftUTF8);
         EXPECT_TRUE(s.RConnection.ReadAllData);
         EXPECT_FALSE(s.AbortOnError);
         // As the job reads it: no "WriteRejected=" line writes no file.
         EXPECT_FALSE(s.WriteRejected);
         EXPECT_TRUE(s.SqlBefore.isEmpty());
         EXPECT_TRUE(s.SourceFields.empty());
         EXPECT_TRUE(s.ColumnWidths.empty());
     }},
    {"SourceFieldsSizeTheColumns",
     "SourceFields\n:[city]=[11,15]\n:[ID]=[1,10]\n", false, nullptr,
     [](const TImpEdState& s) {
         ASSERT_EQ(s.SourceFields.size(), 2u);
         // Names are upper-cased on reading: the script has "[city]".
         EXPECT_EQ(s.SourceFields[0].FieldName, "[CITY]");
         EXPECT_EQ(s.SourceFields[0].StartPos, 0);  // positions come from the widths
         // A column gets 7 pixels per character plus 6. [11,15] is 5 characters, 5 * 7 + 6 = 41;
         // [1,10] is 10 characters, 10 * 7 + 6 = 76. The widths follow the order of the lines, not
         // that of the start positions.
         EXPECT_EQ(s.ColumnWidths, (std::vector<int>{41, 76}));
     }},
    {"Pairs",
     "Datasource\nCompress=False\nUseUnicode = True\nDelimited=maybe\nDataTarget\n"
     "KeepNulls= true \n",
     true,
     [](TImpEdState& s) {
         // Both start as true, so "False" has something to clear and "maybe" has something to
         // leave alone.
         s.RConnection.Compress = true;
         s.RConnection.Delimited = true;
     },
     [](const TImpEdState& s) {
         EXPECT_FALSE(s.RConnection.Compress);
         EXPECT_FALSE(s.RConnection.UseUnicode);  // "UseUnicode " is no key
         EXPECT_TRUE(s.RConnection.Delimited);    // neither True nor False
         // Blanks around a value are dropped and its case is ignored, so " true " counts; blanks
         // in a key are not forgiven.
         EXPECT_TRUE(s.WConnection.KeepNulls);
     }},
    {"FreeTextSetsNothing",
     "Datasource\nSelectStatement=select 'Filter=x' as \"TargetTable=y\"\n"
     "Filter=[A] = 'Password=z'\nDataTarget\nTargetTable=T\n\nField=A\nMapping=Not Mapped\n"
     "MappedTo=\nCalculated=\nFormat=\nDefault=TargetTable=U\nIfNull=Ignore\nIfError=Reject\n"
     "Key=False\nNotes=Server=evil BatchSize=x\n\nSqlBefore\n\nTargetTable=V\nSqlAfter\n"
     "Filter=w\n",
     true, nullptr,
     [](const TImpEdState& s) {
         EXPECT_EQ(s.Filter, "[A] = 'Password=z'");
         // The flag is on here, so Password and Server are empty because text inside a value is
         // not taken for a key, not because connection keys were skipped. "BatchSize=x" in the
         // notes would also raise an error if it were read as a key.
         EXPECT_TRUE(s.RConnection.Password.isEmpty());
         EXPECT_EQ(s.RConnection.SelectStatement, "select 'Filter=x' as \"TargetTable=y\"\r\n");
         EXPECT_EQ(s.WConnection.TargetTable, "T");
         EXPECT_TRUE(s.WConnection.ServerName.isEmpty());
         // The blank line after "SqlBefore" is dropped, and "TargetTable=V" is kept as SQL text
         // instead of changing the table.
         EXPECT_EQ(s.SqlBefore, QStringList{"TargetTable=V"});
         EXPECT_EQ(s.SqlAfter, QStringList{"Filter=w"});
     }},
    {"TargetValues",
     "DataTarget\nTransformationType=ADDUPDATE\nSQL_SEPARATOR= go \nSqlInsert=a\\lb\n"
     "TargetObjectType=Procedure\nTargetConnectionID=5\nDatabase=/x.db\n",
     true, nullptr,
     [](const TImpEdState& s) {
         const TWriterConnection& w = s.WConnection;
         EXPECT_EQ(w.TransformationType, TTransformationType::ttADDUPDATE);
         // The value " go " is trimmed and upper-cased.
         EXPECT_EQ(w.SQL_SEPARATOR, "GO");
         // The script holds a backslash and the letter l between a and b; that pair stands for a
         // line feed.
         EXPECT_EQ(w.SqlInsert, "a\nb");
         EXPECT_EQ(w.TableType, TTargetTableType::ttStoredProcedure);
         EXPECT_EQ(w.ConnectionID, 5);
         // The Database value also ends up in TargetFile, here without a DataTargetType line in
         // the script.
         EXPECT_EQ(w.TargetFile, "/x.db");
     }},
    {"AfterTheWalk",
     "Datasource\nDataSourceType=SQLITE\nDatabase=/data/in.db\nSourceFile=other\n"
     "SelectStatement=select a\nSelectStatement=from t\n",
     true, nullptr,
     [](const TImpEdState& s) {
         // For this SQLite source Database wins although "SourceFile=other" comes later. The file
         // is therefore settled once all lines are read; setting it at the Database line would let
         // the later line replace it.
         EXPECT_EQ(s.RConnection.SourceFile, "/data/in.db");
         EXPECT_EQ(s.RConnection.LineTerminator, "{CR}+{LF}");
         // Each SelectStatement line adds its text and a CR LF pair, so a statement spread over
         // two lines comes back in order and ends with a line break.
         EXPECT_EQ(s.RConnection.SelectStatement, "select a\r\nfrom t\r\n");
     }},
};

// Uses the case's name in place of an index, so a failure reads Cases/ImpEdDecodeTest.Reads/Pairs
// and one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, ImpEdDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script read into a state that held another job's: no filter, rejected
// file format, source file or target table of the job before remains.
TEST(ImpEdScriptTest, AKeyTheScriptLacksTakesItsInitialValue) {
    // "full" sets the keys that "bare" lacks. Decoding both into one state shows whether a missing
    // key is reset or keeps the earlier job's value.
    const QStringList full{"Datasource", "", "DataSourceType=TEXT", "SourceFile=/old.csv",
                           "Filter=ID <> ''", "RejectedDelimiter=;", "", "DataTarget", "",
                           "DataTargetType=POSTGRESQL", "TargetTable=OLD", ""};
    const QStringList bare{"Datasource", "", "DataSourceType=TEXT", "", "DataTarget", "",
                           "DataTargetType=SQLITE", ""};
    for (const bool parse : {false, true}) {
        SCOPED_TRACE(parse ? "ParseConnection" : "host's connection");
        TImpEdState state;
        state.ParseConnection = parse;
        DecodeScript(full, state);
        // Makes sure the first script did fill the state; without it the checks for empty values
        // below could pass for nothing.
        ASSERT_EQ(state.Filter, "ID <> ''");
        DecodeScript(bare, state);
        EXPECT_EQ(state.Filter, "");
        EXPECT_EQ(state.RejectedDelimeter, "");
        EXPECT_EQ(state.RConnection.SourceFile, "");
        EXPECT_EQ(state.WConnection.TargetTable, "");
    }
}

TEST(ImpEdScriptTest, ABadIntegerRaisesNamingTheKey) {
    for (const char* script : {"Datasource\nFirstField=1x\n", "Datasource\nFileEncoding=77\n",
                               "DataTarget\nBatchSize=\n", "SourceFields\n:[A]=[1,b]\n"}) {
        TImpEdState state;
        try {
            DecodeScript(Lines(script), state);
            // Reached when DecodeScript returns without throwing, which is the failure this test
            // looks for.
            ADD_FAILURE() << script;
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Job script line 2: ")) << e.message().toStdString();
            // Takes the second line, since section counts from 0, and cuts it at the first equals
            // sign: "FirstField=1x" gives "FirstField". A SourceFields line gives ":[A]", which is
            // no key, so the check below lets it pass on the leading colon.
            const QString key = QString::fromUtf8(script).section(u'\n', 1, 1).section(u'=', 0, 0);
            EXPECT_TRUE(e.message().contains(key) || key.startsWith(u':'))
                << e.message().toStdString();
        }
    }
}

TEST(ImpEdScriptTest, FindFieldBlock) {
    // "Name" and "NAME" are the same field once upper-cased, and the lookup uses a third spelling.
    // The block of "Short" ends after IfError, so its Key and Notes lines do not exist.
    const QStringList lines = Lines(
        "DataTarget\n\nField=Name\nMapping=Calculated\nMappedTo=\nCalculated=Upper([A])\\n\n"
        "Format=\nDefault=x\nIfNull=Reject\nIfError=Reject\nKey=True\nNotes=n1\\nn2\n\n"
        "Field=NAME\nMapping=Mapped To\nMappedTo=[NAME]\nCalculated=\nFormat=DD/MM/YYYY\n"
        "Default=\nIfNull=Set To Default\nIfError=Set To Default\nKey=False\nNotes=second\n\n"
        "Field=Short\nMapping=Sql Function\nMappedTo=\nCalculated=now()\nFormat=\nDefault=\n"
        "IfNull=Ignore\nIfError=Abort");
    // The last block of a field wins.
    TFieldBlockValues v = FindFieldBlock(lines, QStringLiteral("name"));
    EXPECT_EQ(v.MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_EQ(v.MappedTo, "[NAME]");
    EXPECT_EQ(v.Format, "DD/MM/YYYY");
    EXPECT_EQ(v.IfNull, TIfNull::inDefault);
    EXPECT_EQ(v.IfError, TOnErrorType::oeSetToDefault);
    // The earlier block of this field has "Key=True". The winning block replaces it as a whole,
    // with nothing carried over.
    EXPECT_FALSE(v.Key);
    EXPECT_EQ(v.Notes, "second");
    // Cut at the end of the text: key false, no notes.
    v = FindFieldBlock(lines, QStringLiteral("Short"));
    EXPECT_EQ(v.MappingType, TFieldMapingType::fmtSqlFunction);
    EXPECT_EQ(v.Expression, "now()");
    EXPECT_EQ(v.IfError, TOnErrorType::oeAbort);
    EXPECT_FALSE(v.Key);
    EXPECT_TRUE(v.Notes.isEmpty());
    // No block: the defaults.
    v = FindFieldBlock(lines, QStringLiteral("Other"));
    EXPECT_EQ(v.MappingType, TFieldMapingType::fmtNotMapped);
    EXPECT_EQ(v.IfNull, TIfNull::inIgnore);
    EXPECT_EQ(v.IfError, TOnErrorType::oeSetToNull);
    // A line of another key at a place counts for nothing; "SQL Script" is no
    // converter text.
    v = FindFieldBlock(Lines("Field=B\nMapping=SQL Script\nNotes=early\nCalculated=x\n"),
                       QStringLiteral("B"));
    EXPECT_EQ(v.MappingType, TFieldMapingType::fmtNotMapped);
    EXPECT_TRUE(v.Notes.isEmpty());
    // "Calculated=" is the third line after "Field=", which is its place, so it counts although
    // the line before it did not. "Notes=" stood second, where "MappedTo=" belongs.
    EXPECT_EQ(v.Expression, "x");
    // SQL lines hold no blocks.
    v = FindFieldBlock(Lines("SqlBefore\nField=C\nMapping=Calculated\n"), QStringLiteral("C"));
    // The block says "Mapping=Calculated", but after "SqlBefore" it is SQL text, so the field gets
    // the default.
    EXPECT_EQ(v.MappingType, TFieldMapingType::fmtNotMapped);
}

TEST(ImpEdScriptTest, EncodeTakesTheDefaultsAndTheColumnWidths) {
    TImpEdState state;
    state.RConnection.ConnectionType = TDataSourceType::dsText;
    state.SourceFields = {{QStringLiteral("[ID]"), {}, 0, 0}, {QStringLiteral("[CITY]"), {}, 0, 0}};
    // At 7 pixels per character plus 6 these are 10, 5 and 20 characters, laid end to end as
    // [1,10], [11,15] and [16,35]. The third column is past the end of the source fields, so its
    // line has no name: ":=[16,35]".
    state.ColumnWidths = {76, 41, 146};
    state.WConnection.TransformationType = TTransformationType::ttDELETE;
    // A line of blanks alone is left out of the script, while the leading blanks of a real
    // statement are kept.
    state.SqlBefore = QStringList{QStringLiteral("  "), QStringLiteral("  delete from t")};
    TFieldRow row = TFieldsList::NewRow();
    row.Field = QStringLiteral("ID");
    row.MappingType = QStringLiteral("SQL Script");
    // The line feed has to be escaped, because a block is read by line position and a raw break
    // would put part of the note on a line of its own. It is written as a backslash and the letter
    // l.
    row.Notes = QStringLiteral("a\nb");
    const QStringList lines = EncodeScript(state, {row});
    for (const char* line :
         {"Delimiter= ", "Quote= ", "FirstField=1", "Blocks=1", "BlockLength=1",
          ":[ID]=[1,10]", ":[CITY]=[11,15]", ":=[16,35]", "TransformationType=DELETE",
          "Mapping=SQL Script", "Notes=a\\lb", "  delete from t"}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_FALSE(lines.contains(QStringLiteral("  ")));
    // The field's width reads back as the same positions.
    TImpEdState back;
    DecodeScript(lines, back);
    EXPECT_EQ(back.ColumnWidths, (std::vector<int>{76, 41, 146}));
    // Index 1 is the second column. Its start, 11, is worked out from the width of the column
    // before it, so an error in one width would move the columns after it.
    EXPECT_EQ(SourcePositions(back)[1].StartPos, 11);
    EXPECT_EQ(SourcePositions(back)[1].EndPos, 15);
}

// The secrets, also a password inside the ODBC connection string, are
// written protected; the editor's reader and the engine's read them back, and
// old plain ones.
TEST(ImpEdScriptTest, SecretsReadBackProtectedOrPlain) {
    // Set up before the first secret is written and alive until the end of the test, so the
    // encoding and the decodings below run under the same configuration home.
    const testing::TemporaryConfigHome home;
    ASSERT_TRUE(home.isValid());
    TImpEdState state;
    state.ParseConnection = true;
    state.RConnection.ConnectionType = TDataSourceType::dsODBC;
    state.RConnection.Server = QStringLiteral("DSN=x;UID=u;PWD=secret");
    state.RConnection.Password = QStringLiteral("src-pw");
    state.WConnection.Client_Secret = QStringLiteral("cs");
    const QStringList lines = EncodeScript(state, {});
    EXPECT_FALSE(lines.join(u'\n').contains(u"src-pw"));
    // The search respects case, so the key name "Client_Secret" does not match; a hit would mean
    // the password of the connection string was written in the clear.
    EXPECT_FALSE(lines.join(u'\n').contains(u"secret"));
    TImpEdState back;
    // Without the flag the reader would skip the ODBC source's Server and Password, and the
    // comparisons below would fail.
    back.ParseConnection = true;
    DecodeScript(lines, back);
    // The whole connection string must return unchanged, not just its password part.
    EXPECT_EQ(back.RConnection.Server, state.RConnection.Server);
    EXPECT_EQ(back.RConnection.Password, "src-pw");
    EXPECT_EQ(back.WConnection.Client_Secret, "cs");
    TJobScript job;
    DecodeJobScript(lines, true, job);
    EXPECT_EQ(job.RConnection.Server, state.RConnection.Server);
    // Uses "back" again, with its flag still on. None of these values carries the protection mark,
    // so they must be taken as they stand, including the blank in "plain one" and the equals signs
    // inside the connection string.
    DecodeScript(Lines("Datasource\nDataSourceType=ODBC\nOdbcDsnName=DSN=x;PWD=old\n"
                       "Password=plain one\nDataTarget\nSecurity_Token=t0k"),
                 back);
    EXPECT_EQ(back.RConnection.Server, "DSN=x;PWD=old");
    EXPECT_EQ(back.RConnection.Password, "plain one");
    EXPECT_EQ(back.WConnection.Security_Token, "t0k");
}

}  // namespace
}  // namespace kestrava::editor
