/*
 * Runs the import driver end to end on small CSV files in a temporary directory and compares what
 * comes out: the rows handed to the host, the log, the rejected file, the error text and the
 * figures. A test builds a job script as text, lets the driver decode it, starts the job and then
 * reads the results back. The row handler appends to a list in the fixture, and repeated runs
 * append to the same log, so tests that loop over cases clear both in between. Small target
 * classes stand in for real databases where the row steps or the SQL runner must be observed.
 */
#include "engine/driver/zub_importer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "engine/targets/application_target.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/testing/scoped_target_module.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "testing/file_bytes.h"

namespace kestrava {
namespace {

// The log's messages (third column), one per line.
QStringList LogMessages(const QString& path) {
    // The second column is dropped and the first is joined to the message with '|', so a line of
    // "Information", a second column and "Starting..." becomes "Information|Starting...". Lines
    // with fewer than three columns are skipped, among them the empty piece that split leaves
    // after the final line break.
    QStringList messages;
    for (const QString& line :
         QString::fromUtf8(testing::ReadFileBytes(path)).split(QStringLiteral("\r\n"))) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() >= 3) {
            // The columns from the third on are joined with tabs again, so a raw tab inside a
            // message would show up in the comparison instead of cutting the message short.
            messages << parts.mid(0, 1).join(QString()) + u'|' + parts.mid(2).join(u'\t');
        }
    }
    return messages;
}

// One field block of the script.
QString Block(const QString& field, const QString& mappedTo, const QString& ifNull = "Ignore",
              const QString& format = QString(), const QString& ifError = "Reject") {
    // The five values go in through one arg call, which fills the places in a single pass, so a
    // value that itself contains a percent sign and a digit is not expanded again. Mind the order:
    // the format is %3 and stands before the two policies, although ifNull comes before it in the
    // parameter list.
    return QStringLiteral(
               "Field=%1\nMapping=Mapped To\nMappedTo=%2\nCalculated=\nFormat=%3\nDefault=\n"
               "IfNull=%4\nIfError=%5\nKey=False\nNotes=\n\n")
        .arg(field, mappedTo, format, ifNull, ifError);
}

// Gives a test its own directory and the paths of the source, log and rejected files in it.
// Nothing is created at these paths beforehand: a test that wants a source file writes it itself,
// and one that leaves it out tests the missing file.
class ImporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        source_ = dir_.filePath("in.csv");
        log_ = dir_.filePath("job.log");
        rejected_ = dir_.filePath("rejected.tab");
    }

    // A script of a delimited text source with the fields `fields` and an
    // Application target; `blocks` are the field blocks.
    QStringList Script(const QString& fields, const QString& blocks,
                       const QString& extraSource = QString()) const {
        // HeaderLines=1 makes the first line of the source file a heading, so the test files start
        // with a line that is not data. The extra source lines land inside the Datasource section,
        // which is how tests add Filter, AbortOnError or the pivot keys.
        QString text = QStringLiteral(
                           "Description=test\nDatasource\n\nDataSourceType=TEXT\nDelimited=True\n"
                           "Delimiter=,\nHeaderLines=1\nSourceFile=%1\nWriteRejected=True\n%2\n"
                           "SourceFields\n\n")
                           .arg(source_, extraSource);
        int pos = 1;
        for (const QString& f : fields.split(u',')) {
            // The positions run on in steps of ten: the fields "ID,NAME" become ":ID=[1,10]" and
            // ":NAME=[11,20]".
            text += QStringLiteral(":%1=[%2,%3]\n").arg(f).arg(pos).arg(pos + 9);
            pos += 10;
        }
        // The blocks are appended with + and not through arg, so percent signs in an expression
        // reach the script unchanged.
        text += QStringLiteral(
                    "\nDataTarget\n\nDataTargetType=APPLICATION\nTargetTable=Host\n"
                    "TransformationType=ADD\nRejectedDelimiter=,\nRejectedQuote=\"\n\n") +
                blocks + QStringLiteral("\nSqlBefore\n\nSqlAfter\n");
        // The driver takes the script as a list of lines; the warnings it logs about a script
        // count these lines from 1.
        return text.split(u'\n');
    }

    // A driver set up as every caller does it; the target fields are
    // `targetFields` (TAB-separated).
    std::unique_ptr<tZUBImporter> Driver(const QStringList& script, const QString& targetFields) {
        // The order matters. The script is decoded first, since it fills the two connection
        // records; these are then set again as they are, and setting the writer connection
        // provides the target module for its type. The target fields are stored in that module, so
        // they can be given only afterwards.
        auto d = std::make_unique<tZUBImporter>();
        d->SetWriteLog(true);
        d->SetLogFile(log_);
        d->SetRejectedFile(rejected_);
        // The handler keeps a pointer to the fixture and appends to rows_, so rows from several
        // drivers or runs in one test pile up there until the test clears the list.
        d->SetonWriteData([this](const QString& row) { rows_ << row; });
        d->DecodeScript(script);
        d->SetRConnection(d->RConnection());
        d->SetWConnection(d->WConnection());
        // No module exists when the target type has none registered; the test that takes Oracle's
        // module away gets here with a null importer.
        if (d->Importer()) {
            d->Importer()->ApplicationTargetFields = targetFields;
        }
        return d;
    }

    QTemporaryDir dir_;
    QString source_;
    QString log_;
    QString rejected_;
    QStringList rows_;
};

// The host's row handler may be set, replaced or dropped once the target
// exists; a job without one still loads and counts every row.
TEST_F(ImporterTest, RowsGoToTheHandlerSetLast) {
    testing::WriteFileBytes(source_, "id,name\r\n1,Ann\r\n2,Bob\r\n");
    auto d = Driver(Script("ID,NAME", Block("Id", "Id") + Block("Name", "name")), "Id\tName");
    QStringList late;
    // Replaces the handler that Driver installed, after the target module has been created. The
    // rows must arrive in the new list and none in rows_, which shows that the module does not
    // hold on to the handler it started with.
    d->SetonWriteData([&late](const QString& row) { late << row; });
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(late, QStringList({"1\tAnn", "2\tBob"}));
    EXPECT_TRUE(rows_.isEmpty());

    late.clear();
    d->SetonWriteData(nullptr);
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_TRUE(late.isEmpty());
    // The count is 2 and not 4, so the figures start again with the second run. The target fields
    // still hold the values of the last row after the job, hence "Bob" in the second field.
    EXPECT_EQ(d->Figures().Inserted, 2);
    EXPECT_EQ(d->TargetFields()[1].StrValue, "Bob");
}

TEST_F(ImporterTest, TextFileReachesTheHostAndTheLogHasTheJobsLines) {
    testing::WriteFileBytes(source_, "id,name,city\r\n1,Ann,Oslo\r\n2,Bob,Rome\r\n");
    // The target has a column with no field block. It still takes its place in the row as an empty
    // last value, so the rows end in a tab: "Ann", "1" and nothing. The columns follow the
    // target's order, not that of the source file.
    auto d = Driver(Script("ID,NAME,CITY", Block("Name", "name") + Block("Id", "Id")),
                    "Name\tId\tUnmapped");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    d->WriteStatistics();

    EXPECT_EQ(rows_, QStringList({"Ann\t1\t", "Bob\t2\t"}));
    const QStringList log = LogMessages(log_);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "Information|Starting...");
    EXPECT_TRUE(log.contains("Information|Target Table: Host"));
    EXPECT_TRUE(log.contains("Information|Trasnformation Type:  ADD Records"));
    EXPECT_TRUE(log.contains("Information|Read: 2 Records/Lines/Messages (in total)"));
    // The job's figures once, after the finish, then its last line.
    EXPECT_EQ(log.mid(log.size() - 5),
              QStringList({"Information|Inserted: 2 Record(s)", "Information|Updated: 0 Record(s)",
                           "Information|Deleted: 0 Record(s)", "Information|Filtered: 0 Record(s)",
                           "Information|Import is finished"}));
    // WriteStatistics was called after ImportData had returned, and the figures must still stand
    // in the log a single time.
    EXPECT_EQ(log.filter("|Inserted: ").size(), 1) << log.join('\n').toStdString();
    // The parameter holds the bare file name without its directory. The line number counts data
    // rows: the file has three lines, one of them the heading, so the last row is number 2.
    EXPECT_EQ(d->Parameters()[tZUBImporter::pSOURCE_FILE_NAME], "in.csv");
    EXPECT_EQ(d->Parameters()[tZUBImporter::pLINENUMBER], "2");

    // A second run appends, starting with its own first line.
    const int before = log.size();
    rows_.clear();
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_.size(), 2);
    const QStringList again = LogMessages(log_);
    ASSERT_GT(again.size(), before);
    // The earlier lines must be unchanged at the front, so the second run may neither truncate nor
    // rewrite the log.
    EXPECT_EQ(again.mid(0, before), log);
    EXPECT_EQ(again[before], "Information|Starting...");
}

TEST_F(ImporterTest, RejectedRowGoesToTheRejectedFile) {
    testing::WriteFileBytes(source_, "id,name\r\n1,Ann\r\n2,\r\n3,Cy\r\n");
    auto d =
        Driver(Script("ID,NAME", Block("Id", "ID") + Block("Name", "NAME", "Reject")), "Id\tName");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_, QStringList({"1\tAnn", "3\tCy"}));
    // The rejected file receives the source fields, not the mapped target fields, written with the
    // delimiter and quote that the script gives. Row 2 has an empty name, which comes out as an
    // empty pair of quotes.
    EXPECT_EQ(testing::ReadFileBytes(rejected_), "\"2\",\"\"\r\n");
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Record/Line:2 Record Rejected: Field: Name can't contain null"))
        << log.join('\n').toStdString();
    // Three rows were read and one of them was rejected, which leaves 2 here. The job as a whole
    // still succeeds, because a rejected row does not fail it unless AbortOnError is set.
    EXPECT_EQ(d->StatusInfo().Records, "2");
}

TEST_F(ImporterTest, AbortOnErrorStopsAfterTheFirstRejectedRow) {
    testing::WriteFileBytes(source_, "id,name\r\n1,\r\n2,Bob\r\n");
    auto d =
        Driver(Script("ID,NAME", Block("Name", "NAME", "Reject"), "AbortOnError=True"), "Name");
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_TRUE(rows_.isEmpty());
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Execution Aborted"));
    // One row read proves that the job stopped before Bob's row, and did not merely leave that row
    // unloaded.
    EXPECT_TRUE(log.contains("Information|Read: 1 Records/Lines/Messages (in total)"))
        << log.join('\n').toStdString();
}

TEST_F(ImporterTest, MissingSourceFileFailsTheJob) {
    auto d = Driver(Script("ID", Block("Id", "ID")), "Id");
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "Could not find any File(s) to read");
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Could not find any File(s) to read"));
    // A job that fails ends its log with this line, whereas a finished one ends with "Import is
    // finished" and a stopped one with a warning.
    EXPECT_EQ(log.last(), "Error|Import has failed");
}

TEST_F(ImporterTest, TargetKindWithoutModuleFailsAtTheStart) {
    // Every kind a script names has a module: Oracle's is taken away for
    // the test.
    const testing::ScopedTargetModule noOracle(TDataTargetType::dtOracle, nullptr);
    QStringList script = Script("ID", Block("Id", "ID"));
    script.replaceInStrings("DataTargetType=APPLICATION", "DataTargetType=ORACLE");
    // The module is looked up while the driver is being set up, so the override has to be in place
    // before this call and stay alive until the end of the test.
    auto d = Driver(script, "Id");
    ASSERT_EQ(d->Importer(), nullptr);
    QString error;
    EXPECT_FALSE(d->StartImportData(error));
    EXPECT_EQ(error, "No target module is available for the target type 7");
    // Cleared so that the next check cannot pass on the text left over from StartImportData.
    error.clear();
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "No target module is available for the target type 7");
    EXPECT_TRUE(
        LogMessages(log_).contains("Error|No target module is available for the target type 7"));
}

TEST_F(ImporterTest, UndecodedScriptFailsSilently) {
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(log_);
    // "x" is not a number, so decoding throws. The start that follows must then return false
    // without an error text and without creating the log file, even though logging is switched on.
    EXPECT_THROW(d.DecodeScript({"Datasource", "HeaderLines=x"}), rtl::Exception);
    QString error;
    EXPECT_FALSE(d.StartImportData(error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(log_));
}

// A calculated field's block.
QString CalcBlock(const QString& field, const QString& expression,
                  const QString& ifError = "Reject", const QString& ifNull = "Ignore") {
    // The two policies come in the opposite order to Block: here ifError is the third parameter
    // and ifNull the fourth, so that tests can vary the error policy alone.
    return QStringLiteral(
               "Field=%1\nMapping=Calculated\nMappedTo=\nCalculated=%2\nFormat=\nDefault=\n"
               "IfNull=%3\nIfError=%4\nKey=False\nNotes=\n\n")
        .arg(field, expression, ifNull, ifError);
}

// Source fields named like functions and words of programs stay source
// fields only where they stand for values.
TEST_F(ImporterTest, SourceNamesLikeFunctionsAndProgramWords) {
    testing::WriteFileBytes(source_, "month,dt,i,result,date\r\n7,25/12/2020,3,9,x\r\n");
    auto d = Driver(Script("MONTH,DT,I,RESULT,DATE",
                           CalcBlock("X", "Month(DT, 'DD/MM/YYYY') * 100 + MONTH") +
                               CalcBlock("Y", "var i: integer; begin i := 5; Result := i end;") +
                               CalcBlock("Z", "DATE + '-' + I + RESULT")),
                    "X\tY\tZ");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // X is Month() of the date, 12, times 100 plus the source field MONTH, 7, which makes 1207. Y
    // is 5: inside the program i and Result are its own variables, not the source fields with the
    // values 3 and 9. Z joins the source values as text: "x", "-", "3" and "9".
    EXPECT_EQ(rows_, QStringList({"1207\t5\tx-39"}));
}

// A job stuck in an endless expression, in a calculated field or in the
// filter, stops when another thread asks it to: its row is neither loaded
// nor rejected, and the log says where it stopped.
TEST_F(ImporterTest, AJobStuckInAnExpressionStopsOnRequest) {
    testing::WriteFileBytes(source_, "id\r\n1\r\n2\r\n");
    // The expression writes a log message before it enters the loop. That message is the test's
    // signal that evaluation has begun, so the stop request cannot come too early and be noticed
    // somewhere else. The place %1 takes a result of the type the case needs.
    const QString endless =
        "begin WriteToLog('Information', 'looping'); while True do ; Result := %1 end;";
    const struct {
        const char* what;
        QString filter;
        QString blocks;
        QString targetFields;
        QString stopLine;
    } cases[] = {
        {"calculated field", "", CalcBlock("X", endless.arg("1")), "X",
         "Error|Record/Line:1 Stopped while calculating field X"},
        {"filter", "Filter=" + endless.arg("True"), Block("Id", "ID"), "Id",
         "Error|Record/Line:1 Stopped while testing the filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log_);
        rows_.clear();
        auto d = Driver(Script("ID", c.blocks, c.filter), c.targetFields);
        std::promise<void> looping;
        std::future<void> looped = looping.get_future();
        bool signalled = false;
        d->SetonWriteToLog([&](const TLogMessage& m) {
            // The flag keeps set_value to one call, since a second call on the same promise
            // throws.
            if (m.MessageText == "looping" && !signalled) {
                signalled = true;
                looping.set_value();
            }
        });
        std::promise<std::pair<bool, QString>> outcome;
        std::future<std::pair<bool, QString>> result = outcome.get_future();
        // The job runs on its own thread, because ImportData does not return while the expression
        // loops. Its result comes back through a promise, so the test can wait with a time limit,
        // which join does not offer.
        std::thread job([&] {
            QString error;
            const bool ok = d->ImportData(error);
            outcome.set_value({ok, error});
        });
        // Until the expression runs, or the job ends without running it.
        while (looped.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
               result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        }
        d->RequestStop();
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the job did not stop";
            std::abort();  // the job thread cannot be ended any other way
        }
        // Joined before the first ASSERT below, because a failing ASSERT returns from the
        // function, and destroying a thread that is still joinable ends the whole program. The
        // join also makes it well defined to read signalled here.
        job.join();
        // get may be called once on a future. The call in this message is evaluated only when the
        // assertion fails, and then the function returns before the next get.
        ASSERT_TRUE(signalled) << "the expression never ran: " << result.get().second.toStdString();
        const auto [ok, error] = result.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "Execution Aborted");
        EXPECT_TRUE(rows_.isEmpty());
        // The rejected file may be missing or empty; either way the row that was being worked on
        // was not written to it.
        EXPECT_FALSE(QFile::exists(rejected_) && !testing::ReadFileBytes(rejected_).isEmpty());
        const QStringList log = LogMessages(log_);
        const qsizetype at = log.indexOf(c.stopLine);
        ASSERT_GE(at, 0) << log.join('\n').toStdString();
        // The line that says where the job stopped is followed directly by the abort, and the log
        // closes with a warning instead of the failure line.
        EXPECT_EQ(log.value(at + 1), "Error|Execution Aborted");
        EXPECT_EQ(log.last(), "Warning|Import was stopped");
    }
}

// A filter that takes no row keeps every row from the driver, so only the
// reader sees the request: the job still ends stopped, not finished.
TEST_F(ImporterTest, AStopSeenOnlyByTheReaderStillFailsTheJob) {
    testing::WriteFileBytes(source_, "id\r\n1\r\n2\r\n3\r\n");
    // No row has the ID -1, so the filter drops all three.
    auto d = Driver(Script("ID", Block("Id", "ID"), "Filter=ID = '-1'"), "Id");
    d->SetonWriteToLog([&](const TLogMessage& m) {
        // The request is made from within the log handler, when the driver reports the source
        // file, so it is already set when the rows are read.
        if (m.MessageText.startsWith("Source File: "))
            d->RequestStop();
    });
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "Execution Aborted");
    EXPECT_TRUE(rows_.isEmpty());
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Execution Aborted")) << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "Warning|Import was stopped");
}

TEST_F(ImporterTest, FiltersExpressionsFormatsAndPolicies) {
    const QByteArray input =
        "id,name,when,qty\r\n1,Ann,2024-01-05,3\r\n2,Bob,bad,4\r\n3,,2024-02-01,x\r\n";
    // The input is built so that single columns fail: row 2 has a bad date, and row 3 has no name
    // and a quantity that is not a number. A source name in double quotes stands for its value in
    // double quotes, so "ID" = '"2"' keeps row 2. LINENUMBER counts filtered rows too while
    // OUTPUT_RECORDNUMBER does not: with row 2 filtered, the third row gives "3/2". Cases that
    // abort still keep the rows loaded before the failing one.
    const struct {
        const char* what;
        QString filter;
        QString blocks;
        bool succeeds;
        QStringList rows;
        QStringList logLines;  // each must be in the log
        int inserted;
        int filtered;
    } cases[] = {
        {"filter on a bare name",
         "Filter=ID <> '2'",
         Block("Id", "ID"),
         true,
         {"1", "3"},
         {},
         2,
         1},
        {"filter on a quoted name",
         "Filter=\"ID\" = '\"2\"'",
         Block("Id", "ID"),
         true,
         {"2"},
         {},
         1,
         2},
        {"calculation over source names",
         "",
         CalcBlock("X", "NAME + '-' + ID"),
         true,
         {"Ann-1", "Bob-2", "-3"},
         {},
         3,
         0},
        {"row numbers read by a calculation",
         "Filter=ID <> '2'",
         CalcBlock("X",
                   "GetSystemVariable('LINENUMBER') + '/' + "
                   "GetSystemVariable('OUTPUT_RECORDNUMBER')"),
         true,
         {"1/1", "3/2"},
         {},
         2,
         1},
        {"calculation error set to null",
         "",
         CalcBlock("X", "QTY * 2", "Set To Null"),
         true,
         {"6", "8", ""},
         {},
         3,
         0},
        {"calculation error rejects",
         "",
         CalcBlock("X", "QTY * 2"),
         true,
         {"6", "8"},
         {"Error|Record/Line:3 Record rejected : Can't calculate expressionGetSFF(3) * 2 for  "
          "field "
          "X STRING "},
         2,
         0},
        {"calculation error aborts",
         "",
         CalcBlock("X", "QTY * 2", "Abort") + Block("Id", "ID"),
         false,
         {"6\t1", "8\t2"},
         {"Error|Execution Aborted"},
         2,
         0},
        {"format error set to null",
         "",
         Block("W", "WHEN", "Ignore", "YYYY-MM-DD", "Set To Null"),
         true,
         {"2024-01-05", "", "2024-02-01"},
         {},
         3,
         0},
        {"format error rejects",
         "",
         Block("W", "WHEN", "Ignore", "YYYY-MM-DD", "Reject"),
         true,
         {"2024-01-05", "2024-02-01"},
         {"Error|Record/Line:2 Record rejected : Can't apply format YYYY-MM-DD for  field "
          "W(STRING) "
          "value bad"},
         2,
         0},
        {"format error aborts",
         "",
         Block("W", "WHEN", "Ignore", "YYYY-MM-DD", "Abort"),
         false,
         {"2024-01-05"},
         {"Error|Execution Aborted"},
         1,
         0},
        {"null rejected",
         "",
         Block("N", "NAME", "Reject"),
         true,
         {"Ann", "Bob"},
         {"Error|Record/Line:3 Record Rejected: Field: N can't contain null"},
         2,
         0},
        {"null aborts",
         "",
         Block("N", "NAME", "Abort") + Block("Id", "ID"),
         false,
         {"Ann\t1", "Bob\t2"},
         {"Error|Record/Line:3 Record Rejected: Field: N can't contain null",
          "Error|Execution Aborted"},
         2,
         0},
        {"null ignored", "", Block("N", "NAME"), true, {"Ann", "Bob", ""}, {}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFileBytes(source_, input);
        // Runs append to the log, so lines from the case before would otherwise satisfy the checks
        // of this one.
        QFile::remove(log_);
        rows_.clear();
        // The target fields are those of the blocks, in block order.
        QStringList targets;
        for (const QString& line : c.blocks.split(u'\n')) {
            if (line.startsWith("Field=")) {
                // "Field=" is six characters long; the rest of the line is the field name.
                targets << line.mid(6);
            }
        }
        const QString fields = targets.join(u'\t');
        auto d = Driver(Script("ID,NAME,WHEN,QTY", c.blocks, c.filter), fields);
        QString error;
        EXPECT_EQ(d->ImportData(error), c.succeeds) << error.toStdString();
        // Called after failed jobs as well, since the checks below expect the inserted and
        // filtered figures in either case.
        d->WriteStatistics();
        EXPECT_EQ(rows_, c.rows);
        const QStringList log = LogMessages(log_);
        for (const QString& line : c.logLines) {
            // Expected lines are compared as beginnings, so a log line may go on after the given
            // text, as with an expression error that adds its reason.
            EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                    [&](const QString& l) { return l.startsWith(line); }))
                << line.toStdString() << "\n"
                << log.join('\n').toStdString();
        }
        EXPECT_TRUE(
            log.contains(QStringLiteral("Information|Inserted: %1 Record(s)").arg(c.inserted)));
        EXPECT_TRUE(
            log.contains(QStringLiteral("Information|Filtered: %1 Record(s)").arg(c.filtered)));
    }
}

// The message names the filter as its user wrote it and the record.
TEST_F(ImporterTest, AFailingFilterEndsTheJob) {
    // The first filter asks for source field 7 of a script with a single field and fails at once.
    // The second is false for 1, so that row is filtered, and fails on "x" in row 2.
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"GetSFF(7) = 1", "Cannot execute filter GetSFF(7) = 1 at Record/Line:1 "},
        {"ID > 100", "Cannot execute filter ID > 100 at Record/Line:2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        rows_.clear();
        testing::WriteFileBytes(source_, "id\r\n1\r\nx\r\n");
        auto d = Driver(Script("ID", Block("Id", "ID"), QStringLiteral("Filter=") + c.filter),
                        "Id");
        QString error;
        EXPECT_FALSE(d->ImportData(error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expected))) << error.toStdString();
        // Source names are turned into GetSFF calls with a zero-based index before an expression
        // is evaluated, so ID becomes GetSFF(0). That inner form must not reach the user's
        // message.
        EXPECT_FALSE(error.contains("GetSFF(0)")) << error.toStdString();
        EXPECT_TRUE(rows_.isEmpty());
    }
}

TEST_F(ImporterTest, CheckModeMapsEveryFieldAndLoadsNothing) {
    testing::WriteFileBytes(source_, "id,name\r\n1,\r\n2,Bob\r\n3,\r\n");
    auto d = Driver(Script("ID,NAME", Block("N", "NAME", "Reject") + Block("Id", "ID")), "N\tId");
    // Check mode maps the rows and hands them to the preview handler, but loads none. Rejected
    // rows are previewed too, with their flag set, and do not make the job fail.
    d->SetCheckData(true);
    QStringList seen;
    d->SetonPreview(
        [&](const TZUBFieldDefs& fields, bool&, bool rejected, std::int64_t recNo, std::int32_t) {
            seen << QStringLiteral("%1:%2:%3").arg(recNo).arg(rejected).arg(fields[1].StrValue);
        });
    QString error;
    EXPECT_TRUE(d->ImportData(error)) << error.toStdString();
    // An entry is record number, rejected flag and the value of Id. "1:1:1" is record 1, rejected
    // for its empty name, with Id still mapped although it comes after N.
    EXPECT_TRUE(rows_.isEmpty());
    // The field after the rejected one is mapped all the same.
    EXPECT_EQ(seen, QStringList({"1:1:1", "2:0:2", "3:1:3"}));
}

TEST_F(ImporterTest, APreviewStopsAfterTheRowItWants) {
    testing::WriteFileBytes(source_, "id\r\n1\r\n2\r\n3\r\n");
    auto d = Driver(Script("ID", Block("Id", "ID")), "Id");
    d->SetCheckData(true);
    int calls = 0;
    d->SetonPreview([&](const TZUBFieldDefs&, bool& stop, bool, std::int32_t, std::int32_t) {
        // False on the first call and true on the second. A stop asked for by the preview ends the
        // job as a success, unlike a stop from the progress handler, which fails it with
        // "Execution Aborted".
        stop = ++calls == 2;
    });
    QString error;
    EXPECT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(calls, 2);
}

TEST_F(ImporterTest, AbortOnErrorStopsAtTheFirstRejectedRow) {
    // The policy is set on the driver here and not in the script, and must work alike in both
    // modes. In check mode the rejected row is still previewed before the job ends, so one preview
    // is counted; a normal run makes none.
    for (bool check : {false, true}) {
        SCOPED_TRACE(check);
        testing::WriteFileBytes(source_, "id,name\r\n1,\r\n2,Bob\r\n");
        rows_.clear();
        auto d = Driver(Script("ID,NAME", Block("N", "NAME", "Reject")), "N");
        d->SetAbortOnError(true);
        d->SetCheckData(check);
        int previews = 0;
        d->SetonPreview(
            [&](const TZUBFieldDefs&, bool&, bool, std::int32_t, std::int32_t) { ++previews; });
        QString error;
        EXPECT_FALSE(d->ImportData(error));
        EXPECT_EQ(error, "Execution Aborted");
        EXPECT_TRUE(rows_.isEmpty());
        EXPECT_EQ(previews, check ? 1 : 0);
    }
}

// A target whose one column is a time stamp; each row is handed on as the
// parsed parts.
class TimeStampTarget : public TApplicationImporterDM {
  public:
    // `IfError` is the field's error policy where its block gives none.
    explicit TimeStampTarget(TOnErrorType IfError = TOnErrorType::oeReject) : FIfError(IfError) {}

    TZUBFieldDefs GetFieldsForTable(const QString&) override {
        TZUBFieldDef f;
        f.IfError = FIfError;
        f.FieldNo = 1;
        f.FieldName = QStringLiteral("D");
        f.DataType = QStringLiteral("DATETIME");
        f.ValFieldType = TZubFieldType::dftTimeStamp;
        return {f};
    }
    bool LoadData() override {
        const TSQLTimeStamp& t = (*FFieldsList)[0].TimeStampValue;
        // Fractions of a second are not written, so 08:30:00.250 appears as 08:30:00.
        WriteData(QString::asprintf("%04d-%02u-%02u %02u:%02u:%02u", t.Year, t.Month, t.Day, t.Hour,
                                    t.Minute, t.Second));
        return true;
    }

  private:
    TOnErrorType FIfError;
};

TEST_F(ImporterTest, ADateFieldWithoutFormatIsReadAsIso) {
    // The Slemma kind's module is replaced for the test.
    const testing::ScopedTargetModule slemma(TDataTargetType::dtSlemma,
                                             [] { return std::make_unique<TimeStampTarget>(); });
    testing::WriteFileBytes(
        source_, "d\r\n2024-03-09 13:45:10\r\n2024-03-10\r\n2024-03-11 08:30:00.250\r\n");
    auto d = Driver(Script("DT", Block("D", "DT")), QString());
    // The script names the Application target. The connection is copied, given the other type and
    // set again, which makes the driver take the module registered above.
    TWriterConnection w = d->WConnection();
    w.ConnectionType = TDataTargetType::dtSlemma;
    d->SetWConnection(w);
    QString error;
    EXPECT_TRUE(d->ImportData(error)) << error.toStdString();
    // The second value has no time part and is read as midnight.
    EXPECT_EQ(rows_,
              QStringList({"2024-03-09 13:45:10", "2024-03-10 00:00:00", "2024-03-11 08:30:00"}));
}

// The error policies that job scripts cannot name: the block of D has no
// IfError line, so the target's own policy stays.
TEST_F(ImporterTest, SetToSysdateAndDiscard) {
    for (TOnErrorType policy : {TOnErrorType::oeSetToSysdate, TOnErrorType::oeDiscard}) {
        SCOPED_TRACE(static_cast<int>(policy));
        // The field's error policy comes from the module, so a new override is registered for
        // either policy, and it must exist before the connection is switched.
        const testing::ScopedTargetModule slemma(TDataTargetType::dtSlemma, [policy] {
            return std::make_unique<TimeStampTarget>(policy);
        });
        testing::WriteFileBytes(source_, "d\r\n2024-03-09\r\nbad\r\n2024-03-11\r\n");
        QFile::remove(log_);
        rows_.clear();
        auto d = Driver(Script("DT",
                               "Field=D\nMapping=Mapped To\nMappedTo=DT\nCalculated=\n"
                               "Format=YYYY-MM-DD\nDefault=\nIfNull=Ignore\nNotes=\n"
                               "Key=False\n\n"),
                        QString());
        TWriterConnection w = d->WConnection();
        w.ConnectionType = TDataTargetType::dtSlemma;
        d->SetWConnection(w);
        QString error;
        EXPECT_TRUE(d->ImportData(error)) << error.toStdString();
        d->WriteStatistics();
        const QStringList log = LogMessages(log_);
        EXPECT_FALSE(std::any_of(log.begin(), log.end(),
                                 [](const QString& l) { return l.startsWith("Error|"); }));
        // The row with "bad" is dropped under oeDiscard and counted as filtered. Under
        // oeSetToSysdate it is loaded with the current time, so three rows are inserted. Neither
        // policy writes an error line.
        if (policy == TOnErrorType::oeDiscard) {
            EXPECT_EQ(rows_, QStringList({"2024-03-09 00:00:00", "2024-03-11 00:00:00"}));
            EXPECT_TRUE(log.contains("Information|Filtered: 1 Record(s)"));
        } else {
            ASSERT_EQ(rows_.size(), 3);
            // Only the year is compared, since the exact time of the run cannot be known.
            EXPECT_TRUE(rows_[1].startsWith(QString::number(QDate::currentDate().year()) + u'-'))
                << rows_[1].toStdString();
            EXPECT_TRUE(log.contains("Information|Inserted: 3 Record(s)"));
        }
    }
}

TEST_F(ImporterTest, VariablesOutliveTheRun) {
    testing::WriteFileBytes(source_, "id\r\n1\r\n2\r\n");
    auto d = Driver(
        Script("ID", CalcBlock("X", "SetVariable('n', GetVariable('n') + ID) + GetVariable('n')")),
        "X");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // Row 1 stores "1" in n and gives "1". Row 2 joins "1" and "2" as text, stores "12" and gives
    // "12". SetVariable itself adds nothing to the result.
    EXPECT_EQ(rows_, QStringList({"1", "12"}));
    // Set as 'n' and read as "N": the case of a variable's name does not matter.
    EXPECT_EQ(d->Variables().GetValueOf("N"), "12");
}

TEST_F(ImporterTest, PivotParametersAreChecked) {
    // Two blocks of two fields from field 3 on cover the fields 3 to 6, so the source needs six
    // fields. The first script has four and is refused, the second has exactly six.
    const QString pivot = "CrossTable=True\nFirstField=3\nBlocks=2\nBlockLength=2";
    QString error;
    auto narrow = Driver(Script("A,B,C,D", Block("Id", "A"), pivot), "Id");
    EXPECT_FALSE(narrow->StartImportData(error));
    EXPECT_EQ(error, "Wrong pivot table parameters");
    // Finishing an import whose start failed reports failure as well.
    EXPECT_FALSE(narrow->FinishImportData(error));

    error.clear();
    auto wide = Driver(Script("A,B,C,D,E,F", Block("Id", "A"), pivot), "Id");
    EXPECT_TRUE(wide->StartImportData(error)) << error.toStdString();
    EXPECT_TRUE(wide->FinishImportData(error)) << error.toStdString();
}

TEST_F(ImporterTest, PivotRowsYieldOneRowPerBlock) {
    testing::WriteFileBytes(source_, "k,a1,b1,a2,b2,a3,b3\r\nK,1,x,2,y,3,z\r\n");
    auto d =
        Driver(Script("K,A,B,A2,B2,A3,B3", Block("Key", "K") + Block("A", "A") + Block("B", "B"),
                      "CrossTable=True\nFirstField=2\nBlocks=3\nBlockLength=2"),
               "Key\tA\tB");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // The blocks start at field 2, so they are (A,B), (A2,B2) and (A3,B3). The mapping names just
    // the fields of the first block; for later blocks the same names give the values at the
    // shifted positions, while K lies outside the blocks and is repeated.
    EXPECT_EQ(rows_, QStringList({"K\t1\tx", "K\t2\ty", "K\t3\tz"}));
    EXPECT_EQ(d->Parameters()[tZUBImporter::pBLOCKNUMBER], "3");
    // The file has one data line, yet the number is 3, because the rows made from the blocks are
    // counted one by one.
    EXPECT_EQ(d->Parameters()[tZUBImporter::pLINENUMBER], "3");
}

TEST_F(ImporterTest, MappedToResolvesToTheLastSourceFieldOfThatName) {
    testing::WriteFileBytes(source_, "h\r\nfirst,second\r\n");
    // The script's names come back upper-cased, so "code" and "CODE" clash.
    auto d = Driver(Script("code,CODE", Block("Id", "Code")), "Id");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // The id is a zero-based index, so 1 is the second source field.
    EXPECT_EQ(d->TargetFields()[0].MappedToId, 1);
    EXPECT_EQ(rows_, QStringList({"second"}));
}

TEST_F(ImporterTest, FormattedFieldThatFailsBecomesNullUnderSetToNull) {
    testing::WriteFileBytes(source_, "d\r\n2026-12-15\r\nnot a date\r\n");
    auto d = Driver(
        Script("D", Block("When", "D", "Ignore", "YYYY-MM-DD", "Set To Null") + Block("Raw", "D")),
        "When\tRaw");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // The failed format empties When alone. Raw reads the same source field without a format and
    // keeps the text, so the row is loaded.
    EXPECT_EQ(rows_, QStringList({"2026-12-15\t2026-12-15", "\tnot a date"}));
}

TEST_F(ImporterTest, FormattedFieldThatFailsIsRejectedWithItsValueEscaped) {
    testing::WriteFileBytes(source_, "d\r\nbad\tError\r\n");
    auto d = Driver(Script("D", Block("When", "D", "Ignore", "YYYY-MM-DD", "Reject")), "When");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // The source is separated by commas, so the tab belongs to the value. In the log it must
    // appear as a backslash and a t, since a raw tab would start a new column.
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(LogMessages(log_).contains(
        "Error|Record/Line:1 Record rejected : Can't apply format YYYY-MM-DD for  field "
        "When(STRING) value bad\\tError"));
}

// A value that fails its Format takes the Default, which must fit it too:
// else the start fails naming the field, before any row is read.
TEST_F(ImporterTest, ADefaultItsFormatCannotReadFailsTheStart) {
    testing::WriteFileBytes(source_, "d\r\nnot a date\r\n");
    // The empty Default line of the block is replaced, as Block has no parameter for it. "soon" is
    // no date, so it cannot fit YYYY-MM-DD.
    const QString block = Block("When", "D", "Ignore", "YYYY-MM-DD", "Set To Default")
                              .replace("Default=\n", "Default=soon\n");
    auto d = Driver(Script("D", block), "When");
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_TRUE(error.startsWith(
        "The Default 'soon' of the field When does not fit its Format YYYY-MM-DD: "))
        << error.toStdString();
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(LogMessages(log_).contains("Error|" + error));
}

TEST_F(ImporterTest, WhatTheScriptDoesNotMatchIsWarnedOfAfterTheStartLine) {
    testing::WriteFileBytes(source_, "id,name\r\n1,Ann\r\n");
    // Four mismatches in one script: a misspelt key, a mapping to an unknown source field, a block
    // for a column the target lacks, and a second block for Id that differs only in case.
    const QStringList script = Script("ID,NAME",
                                      Block("Id", "ID") + Block("Name", "NAMES") +
                                          Block("Nickname", "NAME") + Block("id", "NAME"),
                                      "Delimter=;");
    auto d = Driver(script, "Id\tName");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    // Finds the number of a script line, counted from 1, by comparing the whole line with case, so
    // "Field=Id" and "Field=id" give different numbers. Computing it keeps the test valid when the
    // script text changes.
    const auto line = [&script](const QString& text) {
        return QString::number(script.indexOf(text) + 1);
    };
    const QStringList log = LogMessages(log_);
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.mid(0, 5),
              QStringList({
                  "Information|Starting...",
                  "Warning|Job script line " + line("Delimter=;") +
                      ": the key 'Delimter' is not known in the Datasource section; the line is "
                      "not read",
                  "Warning|Job script line " + line("Field=id") +
                      ": a second field block for id; only the first one (line " +
                      line("Field=Id") + ") is read",
                  "Warning|The target table Host has no column Nickname (field block at job "
                  "script line " +
                      line("Field=Nickname") + "); the block is not read",
                  "Warning|The field Name is mapped to 'NAMES' (field block at job script "
                  "line " +
                      line("Field=Name") +
                      "), which is not a source field of the job script; the field is null",
              }));
    // The warnings do not stop the job. The first block for Id is the one used, and Name stays
    // empty because its source field does not exist.
    EXPECT_EQ(rows_, QStringList({"1\t"}));
}

TEST_F(ImporterTest, HostRowsRunThroughThePipelineOneByOne) {
    auto d = Driver(Script("A,B", Block("B", "B") + Block("A", "A", "Reject")), "B\tA");
    QString error;
    ASSERT_TRUE(d->StartImportData(error)) << error.toStdString();
    // The host row is separated by tabs, and the quotes keep the inner tab in one value: A is "1"
    // and B is "x", a tab and "y". The target lists B first, so the row comes out in that order.
    d->SetApplicationSourceDataRow("1\t\"x\ty\"");
    EXPECT_EQ(d->CurrentStatus(), "OK");
    // An empty row leaves A null, which its block rejects. The outcome is read from the driver's
    // status and message, and the import can still be finished normally.
    d->SetApplicationSourceDataRow("");
    EXPECT_EQ(d->CurrentStatus(), "Error");
    EXPECT_TRUE(d->CurrentMessage().contains("can't contain null"));
    EXPECT_EQ(rows_, QStringList({"x\ty\t1"}));
    EXPECT_TRUE(d->FinishImportData(error)) << error.toStdString();
}

// A host row comes in only after a start that succeeded; one that failed
// after building the row steps left the target unstarted.
TEST_F(ImporterTest, HostRowBeforeASuccessfulStartIsRefused) {
    for (const bool failedStart : {false, true}) {
        SCOPED_TRACE(failedStart ? "after a failed start" : "before the start");
        rows_.clear();
        // The open bracket makes the filter invalid, so StartImportData fails in the second round.
        auto d = Driver(Script("A", Block("A", "A"), "Filter=A = ("), "A");
        if (failedStart) {
            QString error;
            ASSERT_FALSE(d->StartImportData(error));
        }
        d->SetApplicationSourceDataRow("1");
        EXPECT_EQ(d->CurrentStatus(), "Error");
        EXPECT_EQ(d->CurrentMessage(), "The import has not been started");
        EXPECT_TRUE(rows_.isEmpty());
    }
}

TEST_F(ImporterTest, ProgressStopEndsTheReading) {
    QByteArray data = "n\r\n";
    for (int i = 0; i < 2000; ++i) {
        data += QByteArray::number(i) + "\r\n";
    }
    testing::WriteFileBytes(source_, data);
    auto d = Driver(Script("N", Block("N", "N")), "N");
    QStringList inserted;
    d->SetonProgress([&](TStatusInfo& info, bool& stop) {
        inserted << info.Inserted;
        // Stops at the first report. Unlike a preview stop, this one fails the job.
        stop = true;
    });
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "Execution Aborted");
    // The report comes as record 600 is counted, before it is loaded; that
    // record is the last one read.
    ASSERT_FALSE(inserted.isEmpty());
    EXPECT_EQ(inserted.first(), "599");
    EXPECT_EQ(rows_.size(), 600);
}

TEST(Importer, SqlServerTableGetsTheConnectionsDatabaseAsCatalog) {
    tZUBImporter d;
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtSqlServer;
    w.Database = "Test";
    w.TargetTable = "[Sales].[dbo].[Orders]";
    d.SetWConnection(w);
    // The first part of the name, Sales, is replaced by the connection's database; schema and
    // table stay as they were.
    EXPECT_EQ(d.WConnection().TargetTable, "[Test].[dbo].[Orders]");
}

TEST(Importer, ConnectionHooksMayChangeTheRecords) {
    tZUBImporter d;
    d.SetOnGetRConnection([](TReaderConnection& r) { r.SourceFile = "changed"; });
    d.SetOnGetWConnection(
        [](TWriterConnection& w) { w.ConnectionType = TDataTargetType::dtApplication; });
    d.SetRConnection(TReaderConnection{});
    d.SetWConnection(TWriterConnection{});
    EXPECT_EQ(d.RConnection().SourceFile, "changed");
    EXPECT_NE(d.Importer(), nullptr);
}

// Records the SQL it is given instead of running it; a text containing
// "bad" fails, and so do connecting and disconnecting when asked.
class SqlRecordingTarget : public TApplicationImporterDM {
  public:
    bool StartSqlScript(QString& Error) override {
        if (refuseConnect) {
            Error = "no server";
            return false;
        }
        connected = true;
        return true;
    }
    bool ExecSql(const QString& Sql, QString& ErrorMessage) override {
        // Checks the order of calls: the driver must connect before it runs a part.
        EXPECT_TRUE(connected);
        executed << Sql;
        // Noted with each part, so a test can see which time-out applied when that part ran.
        timeOuts.push_back(ScriptTimeOut);
        if (Sql.contains("bad")) {
            ErrorMessage = "boom " + Sql;
            return false;
        }
        return true;
    }
    bool EndSqlScript(QString& Error) override {
        // Cleared even when the disconnect is made to fail, so a test can tell that the call was
        // made.
        connected = false;
        if (refuseDisconnect) {
            Error = "line dropped";
            return false;
        }
        return true;
    }

    bool refuseConnect = false;
    bool refuseDisconnect = false;
    bool connected = false;
    QStringList executed;
    std::vector<std::int32_t> timeOuts;
};

// Adds a driver whose target is the recording module. It needs no job script, because
// ExecSqlScript works with the writer connection and the log alone.
class SqlScriptTest : public ImporterTest {
  protected:
    void SetUp() override {
        ImporterTest::SetUp();
        // The Slemma kind's module is replaced for the test.
        slemma_.emplace(TDataTargetType::dtSlemma,
                        [] { return std::make_unique<SqlRecordingTarget>(); });
        driver_.SetWriteLog(true);
        driver_.SetLogFile(log_);
        Target(TDataTargetType::dtSlemma);
    }
    void TearDown() override { slemma_.reset(); }

    void Target(TDataTargetType kind) {
        TWriterConnection w;
        w.ConnectionType = kind;
        driver_.SetWConnection(w);
    }
    // Valid only while the target kind is the recording one; for another module the cast throws.
    // Fetch the reference again after Target, which may put a different module in place.
    SqlRecordingTarget& Module() { return dynamic_cast<SqlRecordingTarget&>(*driver_.Importer()); }

    tZUBImporter driver_;
    std::optional<testing::ScopedTargetModule> slemma_;
};

TEST_F(SqlScriptTest, PartsRunOneByOneAndFailuresAreCounted) {
    const QString start = "Information|Executing Sql Script...";
    const QString exec = "Information|Executing Sql...";
    const QString done = "Information|Done!";
    struct Case {
        const char* name;
        QString sql;
        bool stopOnError;
        int failed;
        QStringList executed;
        QStringList log;
    };
    // The separator line may differ in case and have blanks around it, but it must be the whole
    // line: "GO;" stays part of the SQL. A part runs with its outer blanks kept, while the log
    // shows it trimmed and with its line breaks written as \n.
    const Case cases[] = {
        {"separator in any case, CRLF lines",
         "a\r\ngo\r\nb",
         false,
         0,
         {"a", "b"},
         {start, exec, "Information|a", done, exec, "Information|b", done}},
        {"stop at the first failure",
         "bad 1\n GO \nb",
         true,
         1,
         {"bad 1"},
         {start, exec, "Information|bad 1", "Error|boom bad 1"}},
        {"go on after failures",
         "bad 1\nGO\nb\nGO\nbad 2",
         false,
         2,
         {"bad 1", "b", "bad 2"},
         {start, exec, "Information|bad 1", "Error|boom bad 1", exec, "Information|b", done, exec,
          "Information|bad 2", "Error|boom bad 2"}},
        {"blank parts are skipped, a part of several lines is one log line",
         "GO\n  select 1\nfrom t  \nGO\nGO\n  \n",
         false,
         0,
         {"  select 1\nfrom t  "},
         {start, exec, "Information|select 1\\nfrom t", done}},
        {"only the whole line separates",
         "print 1\nGO;\nGOTO x",
         false,
         0,
         {"print 1\nGO;\nGOTO x"},
         {start, exec, "Information|print 1\\nGO;\\nGOTO x", done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log_);
        Module().executed.clear();
        // The return value is the number of parts that failed, so 0 means that all went through.
        // With stopOnError the count cannot go beyond 1.
        EXPECT_EQ(driver_.ExecSqlScript(c.sql, "GO", c.stopOnError), c.failed);
        EXPECT_EQ(Module().executed, c.executed);
        EXPECT_FALSE(Module().connected);
        // Readable at once: the log was closed.
        EXPECT_EQ(LogMessages(log_), c.log);
    }
}

TEST_F(SqlScriptTest, TimeOutReachesTheModule) {
    driver_.ScriptTimeOut = 30;
    EXPECT_EQ(driver_.ExecSqlScript("a\nGO\nb", "GO", false), 0);
    EXPECT_EQ(Module().timeOuts, (std::vector<std::int32_t>{30, 30}));
}

TEST_F(SqlScriptTest, ConnectionFailures) {
    Module().refuseConnect = true;
    // A refused connection returns 1 and no part is run.
    EXPECT_EQ(driver_.ExecSqlScript("a", "GO", false), 1);
    EXPECT_TRUE(Module().executed.isEmpty());
    EXPECT_EQ(LogMessages(log_), QStringList({"Information|Executing Sql Script...",
                                              "Error|Failed to connect no server"}));

    // A second run appends; a failed disconnect does not count as a failed part.
    Module().refuseConnect = false;
    Module().refuseDisconnect = true;
    EXPECT_EQ(driver_.ExecSqlScript("a", "GO", false), 0);
    // The first run left two lines, which mid(2) skips.
    EXPECT_EQ(LogMessages(log_).mid(2),
              QStringList({"Information|Executing Sql Script...", "Information|Executing Sql...",
                           "Information|a", "Information|Done!",
                           "Error|Failed to disconnect line dropped"}));

    // The Application target has no database to run SQL on.
    QFile::remove(log_);
    Target(TDataTargetType::dtApplication);
    EXPECT_EQ(driver_.ExecSqlScript("a", "GO", false), 1);
    EXPECT_EQ(LogMessages(log_).last(),
              "Error|Failed to connect The target type 36 has no ODBC connection for running SQL");
}

TEST_F(SqlScriptTest, WithoutTargetModule) {
    slemma_->Set(nullptr);
    // The driver still holds the module created in SetUp. Setting the connection again makes it
    // look the module up anew and find none.
    Target(TDataTargetType::dtSlemma);
    ASSERT_EQ(driver_.Importer(), nullptr);
    // The script has two parts but the result is 1: a missing module counts as one failure, not
    // one per part.
    EXPECT_EQ(driver_.ExecSqlScript("a\nGO\nb", "GO", false), 1);
    EXPECT_EQ(LogMessages(log_), QStringList({"Information|Executing Sql Script...",
                                              "Error|Please select appropriate connection type"}));
    QString error;
    EXPECT_FALSE(driver_.ExecSql("a", error));
    EXPECT_EQ(error, "Please select appropriate connection type");
}

}  // namespace
}  // namespace kestrava
