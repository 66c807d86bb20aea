/*
 * Checks the export at three levels: TExportWriter by the exact bytes of its files, the file name
 * helpers by tables of cases, and RunExport over SQLite tables in a temporary folder.
 * ExportWriterTest supplies the folder, a writer and a log kept as "Status|Text" lines, which the
 * tests filter by status. ExportRunTest builds on it with a database, run settings and a reader,
 * and its Run() starts a full export. Bytes are compared instead of decoded text, so marks,
 * quoting and line ends count as well.
 */
#include "shell/wizard/export_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tools/paths.h"
#include "platform/rtl/ansi_code_page.h"
#include "reader/data_reader.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "testing/file_bytes.h"
#include "testing/qt_printers.h"

namespace kestrava::wizard {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using E = TZubFileEncoding;

// Builds a row whose fields are named F1, F2 and so on, with FieldID counted from 1. A nullptr
// entry gives a null value with empty text.
TTrValues Values(std::initializer_list<const char16_t*> values) {
    TTrValues row;
    std::int32_t i = 0;
    for (const char16_t* v : values) {
        TTrValue value;
        value.FieldID = ++i;
        value.FieldName = QStringLiteral("F%1").arg(i);
        value.ValueIsNull = v == nullptr;
        value.StrValue = v ? QString::fromUtf16(v) : QString();
        row.push_back(value);
    }
    return row;
}

// Builds values that carry names but no data, the form in which a header is written without a row.
TTrValues Fields(std::initializer_list<const char16_t*> names) {
    TTrValues fields = Values({});
    for (const char16_t* n : names) {
        TTrValue f;
        f.FieldName = QString::fromUtf16(n);
        f.ValueIsNull = true;
        fields.push_back(f);
    }
    return fields;
}

class ExportWriterTest : public ::testing::Test {
  protected:
    // The log callback appends to log_, which is declared before writer_ and so exists before the
    // writer and outlives it.
    ExportWriterTest()
        : writer_([this](const TLogMessage& m) { log_ << m.Status + u'|' + m.MessageText; }) {}

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Declared first and so destroyed last: the folder is removed after the writer has let go of
    // its file.
    QTemporaryDir dir_;
    QStringList log_;
    TExportWriter writer_;
};

TEST_F(ExportWriterTest, FilesMatchTheirBytesInEveryEncoding) {
    // The ANSI cases depend on this code page, where é is the single byte e9 and 日 has no place.
    ASSERT_EQ(rtl::AnsiCodePage(), 1252);
    const struct {
        E encoding;
        const char* hex;
        int warnings;
    } cases[] = {
        {E::ftUTF8, "efbbbf2261222c2262220d0a22c3a92222e697a5222c22220d0a", 0},
        {E::ftAuto, "2261222c2262220d0a22c3a92222e697a5222c22220d0a", 0},
        {E::ftUTF16LSB,
         "fffe2200610022002c002200620022000d000a002200e90022002200e56522002c00220022000d000a00",
         0},
        {E::ftUTF16MSB,
         "feff002200610022002c002200620022000d000a002200e90022002265e50022002c00220022000d000a",
         0},
        {E::ftAsci, "2261222c2262220d0a22e922223f222c22220d0a", 1},
        {E::ftUTF32LSB, "2261222c2262220d0a22e922223f222c22220d0a", 1},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the warning count and the totals below belong to this encoding
        // alone.
        log_.clear();
        const QString file = Path(QStringLiteral("out%1.txt").arg(int(c.encoding)));
        writer_.BeginRun();
        writer_.SetFormat({QStringLiteral(","), QStringLiteral("\""), c.encoding, true});
        writer_.SetExportFile(file);
        // The header comes from the first row's names.
        TTrValues row = Values({u"é\"日", nullptr});
        row[0].FieldName = QStringLiteral("a");
        row[1].FieldName = QStringLiteral("b");
        writer_.WriteExportRow(row);
        writer_.LogExportTotals(1);
        EXPECT_EQ(testing::ReadFileBytes(file).toHex(), QByteArray(c.hex)) << int(c.encoding);
        EXPECT_EQ(log_.filter("Warning|").size(), c.warnings) << int(c.encoding);
        if (c.warnings) {
            // Just 日 is counted, since é fits the code page.
            EXPECT_THAT(log_.filter("Warning|").first().toStdString(),
                        HasSubstr("1 character(s) that code page 1252 cannot hold"));
        }
        // Skipping the warnings with mid() also proves the order: the Warning line comes ahead of
        // the two totals.
        EXPECT_EQ(log_.mid(c.warnings),
                  QStringList({"Information|Export file: " + file, "Information|Records:1"}));
        EXPECT_FALSE(writer_.Failed());
    }
}

TEST_F(ExportWriterTest, DelimiterTabAndQualifiers) {
    const struct {
        const char* delimiter;
        const char* quote;
        const char* line;
    } cases[] = {
        {"TAB", "\"", "\"a\"\t\"b\"\r\n"},
        {"TAB", "", "a\tb\r\n"},
        {"|", "'", "'a'|'b'\r\n"},
        {";", "", "a;b\r\n"},
    };
    for (const auto& c : cases) {
        // All cases share one file. BeginRun makes each opening replace it, so the bytes hold this
        // case's line and nothing of the one before.
        const QString file = Path("tab.txt");
        writer_.BeginRun();
        writer_.SetFormat(
            {QString::fromLatin1(c.delimiter), QString::fromLatin1(c.quote), E::ftAuto, false});
        writer_.SetExportFile(file);
        writer_.WriteExportRow(Values({u"a", u"b"}));
        writer_.CloseExportFile();
        EXPECT_EQ(testing::ReadFileBytes(file), QByteArray(c.line)) << c.delimiter << c.quote;
    }
    // Without a qualifier nothing can be doubled: the value stands as it is.
    writer_.BeginRun();
    writer_.SetFormat({QStringLiteral(","), QString(), E::ftAuto, false});
    // The writer still points at tab.txt: BeginRun forgets which files were opened but keeps the
    // current file name.
    writer_.WriteExportRow(Values({u"x\"y", u"'"}));
    writer_.CloseExportFile();
    EXPECT_EQ(testing::ReadFileBytes(Path("tab.txt")), "x\"y,'\r\n");
}

// Writes the awkward values and reads them back with the text source, so that the writer's quoting
// and the reader's parsing are held to the same rules.
TEST_F(ExportWriterTest, QuotedValuesReadBackThroughTheTextSource) {
    const QString file = Path("quoted.csv");
    // A lone quote is written as four quotes, one pair inside the enclosing two, and a value of
    // two quotes as six. The comma in a,b must not split the field.
    const QList<QStringList> rows = {
        {"say \"hi\"", "a,b", "\"", "plain"},
        {"\"\"", "", "x\"", "Zoë"},
    };
    writer_.BeginRun();
    writer_.SetFormat({QStringLiteral(","), QStringLiteral("\""), E::ftUTF8, true});
    writer_.SetExportFile(file);
    for (const QStringList& r : rows) {
        TTrValues row = Values({u"", u"", u"", u""});
        for (int i = 0; i < 4; ++i) {
            row[i].StrValue = r[i];
            // Empty texts are flagged null as well; both come out as an empty quoted field, so the
            // comparison by text still holds.
            row[i].ValueIsNull = r[i].isEmpty();
        }
        writer_.WriteExportRow(row);
    }
    writer_.CloseExportFile();

    TDataReader reader;
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsText;
    c.SourceFile = file;
    c.Delimited = true;
    c.Delimiter = QStringLiteral(",");
    c.Quote = QStringLiteral("\"");
    // Matches the CR LF that the writer puts after every line.
    c.LineTerminator = QStringLiteral("{CR}+{LF}");
    c.FileEncoding = E::ftUTF8;
    // Skips the line F1 to F4, which the writer made from the first row's names.
    c.HeaderLines = 1;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    reader.SetConnection(c);
    // Four fields, one for each column written above.
    auto fields = std::make_shared<TFieldMaps>(4);
    reader.SetSourceFields(fields);
    QList<QStringList> read;
    reader.onSetData = [&read](const TTrValues& row) {
        QStringList values;
        for (const TTrValue& v : row) {
            values << v.StrValue;
        }
        read << values;
    };
    ASSERT_TRUE(reader.ReadData());
    EXPECT_EQ(read, rows);
}

TEST_F(ExportWriterTest, FileReplacedOnceARunAndAppendedAfterASourceChange) {
    const QString file = Path("orders.txt");
    const QString elsewhere = Path("elsewhere.txt");
    {
        // The inner scope closes the file, so its text is written out before the link to it is
        // made.
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("keep me");
    }
    // A link in the export file's place is replaced, not written through.
    ASSERT_TRUE(QFile::link(elsewhere, file));
    writer_.SetFormat({QStringLiteral(","), QString(), E::ftUTF8, true});
    writer_.SetExportFile(file);
    // The second run must give the same bytes. If BeginRun did not empty the set of opened files,
    // it would append and the file would hold the lines twice.
    for (int run = 0; run < 2; ++run) {
        writer_.BeginRun();
        writer_.WriteExportRow(Values({u"1", u"a"}));
        // Closes the file within the run. The next header reopens it for appending, which is why
        // F1,F2 stands twice but the mark once.
        writer_.ExportSourceChanged();
        writer_.WriteExportHeader(Fields({u"F1", u"F2"}));
        // Adds no header of its own, since the call before has left the file open.
        writer_.WriteExportRow(Values({u"2", u"b"}));
        writer_.CloseExportFile();
        EXPECT_EQ(testing::ReadFileBytes(file),
                  "\xEF\xBB\xBF"
                  "F1,F2\r\n1,a\r\nF1,F2\r\n2,b\r\n")
            << run;
    }
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    // The link's target keeps its text, because the opening removed the link itself and made a new
    // file under its name.
    EXPECT_EQ(testing::ReadFileBytes(elsewhere), "keep me");
}

TEST_F(ExportWriterTest, NoFieldsOrNoHeaderWriteNoHeaderLine) {
    writer_.SetFormat({QStringLiteral(","), QStringLiteral("'"), E::ftAuto, true});
    writer_.SetExportFile(Path("none.txt"));
    writer_.BeginRun();
    // Without fields the file is still created; as ftAuto has no mark, it stays at zero bytes.
    writer_.WriteExportHeader(Fields({}));
    writer_.CloseExportFile();
    EXPECT_EQ(testing::ReadFileBytes(Path("none.txt")), "");
    writer_.SetFormat({QStringLiteral(","), QStringLiteral("'"), E::ftAuto, false});
    writer_.BeginRun();
    writer_.WriteExportRow(Values({u"v"}));
    writer_.CloseExportFile();
    EXPECT_EQ(testing::ReadFileBytes(Path("none.txt")), "'v'\r\n");
}

TEST(ExportFileOfTable, NamesStayInTheDirectory) {
    const struct {
        const char* table;
        const char* file;
    } cases[] = {
        {"\"main\".\"orders\"", "/out/main.orders.txt"},
        {"../../etc/passwd", "/out/.._.._etc_passwd.txt"},
        {"..\\..\\x", "/out/.._.._x.txt"},
        {"c:\\tmp\\x", "/out/c__tmp_x.txt"},
        {"a*b?<c>|d", "/out/a_b__c__d.txt"},
        {"line\nbreak\t", "/out/line_break_.txt"},
        {"..", "/out/...txt"},
        {"Zoë 日", "/out/Zoë 日.txt"},
    };
    for (const auto& c : cases) {
        const QString got = ExportFileOfTable(QStringLiteral("/out"), QString::fromUtf8(c.table));
        EXPECT_EQ(got, QString::fromUtf8(c.file)) << c.table;
        // Holds for every case: whatever the table is called, the file lies directly in the chosen
        // folder.
        EXPECT_EQ(QFileInfo(got).absolutePath(), "/out") << c.table;
    }
    // A slash already at the end is not doubled.
    EXPECT_EQ(ExportFileOfTable(QStringLiteral("/out/"), "t"), "/out/t.txt");
    // A directory in quotes and with backslashes comes back bare and with forward slashes before
    // the name is added.
    EXPECT_EQ(ExportFileOfTable(QStringLiteral("\"C:\\exports\""), "t"), "C:/exports/t.txt");
    EXPECT_EQ(ExportFileOfTable(QString(), "t"), "");
}

TEST(SetDefaultFileNames, EmptyNamesOfSwitchedOnFiles) {
    SetCommonDocumentsDir(QStringLiteral("/srv/docs"));
    const struct {
        TRunFileNames in;
        const char* log;
        const char* rejected;
    } cases[] = {
        {{true, "", true, ""}, "/srv/docs/Kornu/TollamX.log", "/srv/docs/Kornu/Rejected Records.tab"},
        {{false, "", false, ""}, "", ""},
        {{true, "/my.log", true, "/my.tab"}, "/my.log", "/my.tab"},
    };
    for (const auto& c : cases) {
        TRunFileNames names = c.in;
        SetDefaultFileNames(names);
        EXPECT_EQ(names.LogFile, c.log);
        EXPECT_EQ(names.RejectedFile, c.rejected);
    }
    // Set back so that the made-up folder does not carry over into other tests.
    SetCommonDocumentsDir(QString());
}

// Export runs over real SQLite tables.
class ExportRunTest : public ExportWriterTest {
  protected:
    void SetUp() override {
        source_.ConnectionType = TDataSourceType::dsSqLite;
        source_.Description = QStringLiteral("Src");
        source_.DataBase = Path("source.db");
        source_.SourceFile = source_.DataBase;
        source_.IsTable = true;
        source_.ReadAllData = true;
        source_.ReadAllTables = true;
        source_.FileEncoding = E::ftUTF8;
        // SQLite takes an empty file for an empty database, so this is enough for the statements
        // below to create their tables in.
        QFile db(source_.DataBase);
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.close();
        // The orders rows bring a quote and a letter outside ASCII, empty_t a table without rows,
        // and the last table a name that looks like a path to the parent folder.
        testing::ExecOn(source_, {
                                     "create table orders(id integer, name text)",
                                     "insert into orders values(1, 'say \"hi\"')",
                                     "insert into orders values(2, 'Zoë')",
                                     "create table empty_t(id integer, note text)",
                                     "create table \"../evil\"(x text)",
                                     "insert into \"../evil\" values('e')",
                                 });
        // Made here because the export creates files but no folders.
        ASSERT_TRUE(QDir(dir_.path()).mkdir("out"));
        // A copy, so a test may change settings_.Source and leave source_ as it is.
        settings_.Source = source_;
        settings_.ExportDirectory = Path("out");
        settings_.Delimiter = QStringLiteral(",");
        settings_.Quote = QStringLiteral("\"");
    }

    TExportResult Run(TProgresEvent progress = {}) {
        // Cleared per run, so a test that runs twice sees the second run's lines alone.
        log_.clear();
        return RunExport(reader_, writer_, settings_, std::move(progress));
    }

    TReaderConnection source_;
    TExportRunSettings settings_;
    TDataReader reader_;
};

const QByteArray kBom("\xEF\xBB\xBF");

TEST_F(ExportRunTest, TwoTablesGiveOneFileEach) {
    // One entry is quoted and qualified, the other bare. The first becomes main.orders.txt, with
    // its quotes removed and the dot kept.
    settings_.Tables = {QStringLiteral("\"main\".\"orders\""), QStringLiteral("empty_t")};
    ASSERT_EQ(Run(), TExportResult::kCompleted) << log_.join(u'\n').toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files),
              QStringList({"empty_t.txt", "main.orders.txt"}));
    // The integer id is quoted like a text, and the quotes inside the name are doubled.
    EXPECT_EQ(testing::ReadFileBytes(Path("out/main.orders.txt")),
              kBom + "\"id\",\"name\"\r\n\"1\",\"say \"\"hi\"\"\"\r\n\"2\",\"Zoë\"\r\n");
    // An empty table gives the header line alone.
    EXPECT_EQ(testing::ReadFileBytes(Path("out/empty_t.txt")), kBom + "\"id\",\"note\"\r\n");
    EXPECT_EQ(log_.first(), "Information|Exporting Data");
    EXPECT_THAT(log_, Contains("Information|Export file: " + Path("out/main.orders.txt")));
    EXPECT_THAT(log_, Contains("Information|Records:2"));
    EXPECT_THAT(log_, Contains("Information|Export file: " + Path("out/empty_t.txt")));
    EXPECT_THAT(log_, Contains("Information|Records:0"));
    EXPECT_TRUE(log_.filter("Error|").isEmpty());
    // The reader keeps no events into the writer after the run.
    EXPECT_FALSE(reader_.onSetData);
    EXPECT_FALSE(reader_.onWriteToLog());
}

TEST_F(ExportRunTest, HostileTableNameStaysInTheDirectory) {
    settings_.Tables = {QStringLiteral("\"../evil\"")};
    ASSERT_EQ(Run(), TExportResult::kCompleted) << log_.join(u'\n').toStdString();
    // On Unix a name starting with a dot is hidden, so without QDir::Hidden the listing would miss
    // this very file.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList({".._evil.txt"}));
    // The parent folder still holds the database alone, so nothing was written a level up.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source.db"}));
    EXPECT_EQ(testing::ReadFileBytes(Path("out/.._evil.txt")), kBom + "\"x\"\r\n\"e\"\r\n");
}

TEST_F(ExportRunTest, SelectStatementIntoTheExportFile) {
    // Sends the run into the branch for a single file, which uses ExportFile and leaves
    // ExportDirectory and Tables aside.
    settings_.Source.IsTable = false;
    settings_.Source.SelectStatement = QStringLiteral("select name from orders order by id");
    settings_.Source.FileEncoding = E::ftAuto;
    settings_.ExportFile = Path("out/names.txt");
    settings_.Delimiter = QStringLiteral("TAB");
    settings_.Quote.clear();
    ASSERT_EQ(Run(), TExportResult::kCompleted) << log_.join(u'\n').toStdString();
    // With ftAuto and an empty quote there is no mark and no doubling, so the stored quotes appear
    // as they are.
    EXPECT_EQ(testing::ReadFileBytes(Path("out/names.txt")), "name\r\nsay \"hi\"\r\nZoë\r\n");
}

TEST_F(ExportRunTest, FileThatCannotBeOpenedFailsTheRun) {
    settings_.ExportDirectory = Path("missing");
    settings_.Tables = {QStringLiteral("orders"), QStringLiteral("empty_t")};
    EXPECT_EQ(Run(), TExportResult::kFailed);
    const QStringList errors = log_.filter("Error|");
    // The orders table has two rows, yet there is one error: after the failed opening the writer
    // does not try again.
    ASSERT_EQ(errors.size(), 1) << log_.join(u'\n').toStdString();
    EXPECT_THAT(errors.first().toStdString(),
                HasSubstr("Cannot open export file " + Path("missing/orders.txt").toStdString()));
    // The read stops: the second table is not read.
    EXPECT_EQ(log_.filter("Export file: ").size(), 1);

    settings_.Source.IsTable = false;
    settings_.Source.SelectStatement = QStringLiteral("select * from orders");
    // ExportFile was left unset, so the empty name fails at the opening. The error shows up
    // because BeginRun has cleared the failure of the first run.
    EXPECT_EQ(Run(), TExportResult::kFailed);
    EXPECT_THAT(log_, Contains("Error|No export file or export directory is set"));
}

TEST_F(ExportRunTest, AFailedReadFailsTheRunAndTheOthersAreRead) {
    // The missing table comes first, so orders.txt can exist only if the loop went on after the
    // failed read; the later success does not undo the failure.
    settings_.Tables = {QStringLiteral("no_such_table"), QStringLiteral("orders")};
    EXPECT_EQ(Run(), TExportResult::kFailed);
    EXPECT_TRUE(QFile::exists(Path("out/orders.txt")));
    EXPECT_FALSE(log_.filter("Error|").isEmpty());
}

TEST_F(ExportRunTest, StopEndsTheRunAfterTheCurrentTable) {
    settings_.Tables = {QStringLiteral("orders"), QStringLiteral("empty_t")};
    int reports = 0;
    EXPECT_EQ(Run([&reports](TStatusInfo&, bool& stop) {
                  ++reports;
                  stop = true;
              }),
              TExportResult::kStopped);
    // Makes sure the handler really was called, so that the stop came from it.
    EXPECT_GT(reports, 0);
    // Reading empty_t would have created its file even without rows, so a missing file proves that
    // the table was not read.
    EXPECT_FALSE(QFile::exists(Path("out/empty_t.txt")));
}

}  // namespace
}  // namespace kestrava::wizard
