// run_job as a user runs it: the real program on job scripts and CSV files of
// a temporary folder, into an SQLite file or the host, from another folder.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <csignal>
#include <cstring>

#include "jobrunner/run_job_messages.h"
#include "platform/db/session.h"
#include "platform/mq/testing/posix_queue.h"
#include "testing/access_fixture.h"

namespace kestrava {
namespace {

// What one finished run left behind: its exit status and both output streams, decoded as UTF-8.
// The streams are kept apart because the tests check that figures go to one and messages to the
// other.
struct Outcome {
    // No exit status of run_job, so an Outcome that was never filled cannot pass for a success.
    int exit = -1;
    QString out;
    QString err;
};

// The number (from 1) of the first line of `text` that starts with `start`.
QString LineOf(const QString& text, const QString& start) {
    // Empty parts are kept by split, so blank lines of the script count as lines, as they do in
    // the numbers run_job reports.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(start)) {
            // The index counts from 0, the messages count from 1.
            return QString::number(i + 1);
        }
    }
    // Goes into the expected message in place of a number, so a start that no line has shows up as
    // a failed comparison.
    return QStringLiteral("none");
}

// A file that is missing or cannot be opened reads as empty text. RunsUntilTheLogShows depends on
// that, as it polls for a log that may not exist yet. The file is opened without text translation,
// so the tests see CRLF as it was written.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Replaces whatever the file held. The file is closed when `f` goes out of scope, so a program
// started afterwards finds all the bytes.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // In a helper this returns from the helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One field block.
QString Block(const QString& field, const QString& mappedTo, const QString& ifNull = "Ignore",
              const QString& mapping = "Mapped To", const QString& calculated = {}) {
    // The markers follow the order of the block's lines, not that of the parameters, so `mapping`
    // comes before `mappedTo` and `ifNull` comes last. Block("ID", "ID") gives Field=ID,
    // Mapping=Mapped To, MappedTo=ID and IfNull=Ignore. Tests edit the result by replacing lines
    // such as "Default=\n", which need this exact spelling.
    return QStringLiteral(
               "Field=%1\nMapping=%2\nMappedTo=%3\nCalculated=%4\nFormat=\n"
               "Default=\nIfNull=%5\nIfError=Reject\nKey=False\nNotes=\n\n")
        .arg(field, mapping, mappedTo, calculated, ifNull);
}

// A row that waits two milliseconds: a job that runs for a while, whatever
// the build.
const QString kSlowField =
    Block("SLOW", {}, "Ignore", "Calculated",
          "var t: Double; begin t := Now; while Now - t < 2 / 86400000 do ; Result := 1 end;");

// The fixture gives each test its own temporary folder. "job" holds the script, its data and the
// target database, "elsewhere" is the working folder of the program, and the log lies beside both.
// A test usually creates its tables with Exec, writes its data with WriteBytes, runs the script
// through RunScript and then compares the Outcome, the log and the rows read back from the
// database.
class RunJobTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the tests may take both folders
    // and db_ as given.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("job"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("elsewhere"));
        // The file the scripts name as "people.db", seen from the test's side. It is only a path
        // at this point; the first Exec creates the database.
        db_ = Path("job/people.db");
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A CSV of ID,NAME rows into the SQLite table PEOPLE (or the host), by
    // names relative to the script's folder.
    QString Script(const QString& extraTarget = {}, const QString& blocks = {},
                   const QString& target = "SQLITE") const {
        // `blocks` tells null from empty: left out, it stands for the ID and NAME blocks, of which
        // NAME rejects nulls, while "" gives a script without any field block. Only the first part
        // goes through arg; the blocks are appended afterwards, so a percent sign in them stays as
        // it is. Tests change single settings with replace, which does nothing when the text is
        // not found, so rewording a line here can quietly undo a test's setup.
        return QStringLiteral(
                   "Description=people\nDatasource\n\nDataSourceType=TEXT\nDelimited=True\n"
                   "Delimiter=,\nQuote=\"\nFileEncoding=2\nHeaderLines=1\nSourceFile=people.csv\n"
                   "WriteRejected=True\n\nSourceFields\n\n:ID=[1,10]\n:NAME=[11,20]\n\n"
                   "DataTarget\n\nDataTargetType=%1\nDatabase=people.db\nTargetTable=PEOPLE\n"
                   "TransformationType=ADD\nRejectedDelimiter=,\nRejectedQuote=\"\n%2\n")
                   .arg(target, extraTarget) +
               (blocks.isNull() ? Block("ID", "ID") + Block("NAME", "NAME", "Reject") : blocks) +
               QStringLiteral("SqlBefore\n\nSqlAfter\n");
    }

    // SLOW is there for jobs that add kSlowField; in the others it stays null.
    void Table() const { Exec("CREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(20), SLOW INTEGER)"); }

    // Runs one statement in the target database, or in `database` when a test needs a second file,
    // as for a source.
    void Exec(const QString& sql, const QString& database = {}) const {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = database.isEmpty() ? db_ : database;
        // Only Exec asks for this. Rows and Select leave it out, so a test has to create its
        // tables before it reads them.
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
        // The session is a temporary of this statement, so the helper holds none while run_job
        // works on the same file.
        db::Session::open(s)->execute(sql);
    }

    // The people loaded, as "ID|NAME". A null name is shown as "<null>" to tell it from an empty
    // one, and the order by ID makes the list independent of the order of loading.
    QStringList Rows() const {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = db_;
        // Session, statement and cursor are declared in the order they depend on each other, so
        // they are destroyed in the reverse order.
        auto session = db::Session::open(s);
        auto statement = session->prepare(
            "SELECT ID, COALESCE(NAME, '<null>') FROM PEOPLE ORDER BY ID", db::Markers::None);
        auto cursor = statement->open();
        QStringList rows;
        while (cursor->next()) {
            rows << cursor->text(0) + u'|' + cursor->text(1);
        }
        return rows;
    }

    // The rows `sql` selects from the target database, values joined by "|".
    QStringList Select(const QString& sql) const {
        // Unlike Rows, this sets no order of its own: where more than one row can come back, `sql`
        // has to sort them.
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = db_;
        auto session = db::Session::open(s);
        auto statement = session->prepare(sql, db::Markers::None);
        auto cursor = statement->open();
        QStringList rows;
        while (cursor->next()) {
            QStringList values;
            // The columns come from the cursor, so the same helper serves a select of any width.
            for (int i = 0; i < int(cursor->columns().size()); ++i) {
                // Null becomes "-", so a column that no field filled shows in the expected rows,
                // as in "1|-|3".
                values << (cursor->isNull(i) ? QStringLiteral("-") : cursor->text(i));
            }
            rows << values.join(u'|');
        }
        return rows;
    }

    // A job of the Datasource lines `datasource` and the SourceFields `fields`
    // into the table `table`, with one Mapped To block per "column=source".
    static QString SourceJob(const QString& datasource, const QStringList& fields,
                             const QString& table, const QStringList& blocks) {
        // The text is joined with + rather than filled in by arg, so percent signs in the caller's
        // lines are left alone.
        QString script = "Datasource\n\n" + datasource + "\n\nSourceFields\n\n";
        for (const QString& f : fields) {
            // [0,0] stands for a field whose position in a line does not matter. The order of
            // `fields` still does for a text source, which reads by it.
            script += ":" + f + "=[0,0]\n";
        }
        // The relative database name is taken from the script's folder, which makes it the file
        // db_ points to.
        script += "\nDataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=" +
                  table + "\nTransformationType=ADD\n\n";
        for (const QString& b : blocks) {
            // Split at the first "=" only: "A=a" gives column A and source a, and a further "="
            // would stay in the source name.
            script += Block(b.section(u'=', 0, 0), b.section(u'=', 1));
        }
        return script + "SqlBefore\n\nSqlAfter\n";
    }

    // run_job with `args`, started in the folder "elsewhere".
    Outcome Run(const QStringList& args) const {
        // Blocks until the program has ended, so it suits jobs that end by themselves. Tests that
        // send signals or talk to a listener start their own QProcess.
        QProcess p;
        // Nothing a script names lies in this folder, so a relative name resolved against the
        // working folder instead of the script's would not be found.
        p.setWorkingDirectory(Path("elsewhere"));
        p.start(KESTRAVA_RUN_JOB, args);
        // The fatal assertions of GoogleTest need a function that returns void; here a timeout is
        // recorded and an Outcome is returned all the same.
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "run_job crashed";
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Waits (a minute at most) until job.log holds `line` while `p` runs; false
    // when the job ended first or the minute passed.
    bool RunsUntilTheLogShows(const QProcess& p, const QString& line) const {
        // A monotonic clock, so a change of the system time does not shorten or stretch the wait.
        QElapsedTimer waited;
        waited.start();
        // The whole log is read again in each round. A log that does not exist yet reads as empty
        // and simply means another round.
        while (!ReadText(Path("job.log")).contains(line) && waited.elapsed() < 60000 &&
               p.state() == QProcess::Running) {
            QThread::msleep(20);
        }
        // The log is looked at once more because the loop also ends on the time limit; a line that
        // arrived during the last sleep still counts.
        return p.state() == QProcess::Running && ReadText(Path("job.log")).contains(line);
    }

    // The script written as job/job.tjs and run by relative names.
    Outcome RunScript(const QString& script) const {
        // The script stays on disk afterwards, so a test can run the same one again with other
        // options through Run.
        WriteBytes(Path("job/job.tjs"), script.toUtf8());
        // Seen from "elsewhere" these are job/job.tjs and job.log of the temporary folder. The log
        // is appended to from run to run, so a test that looks for a line of one run alone removes
        // the file first.
        return Run({"../job/job.tjs", "../job.log"});
    }

    // Removes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir dir_;
    // Not constant: the README test points it at another database before its first Exec.
    QString db_;
};

// Three runs of one script take the statuses 0, 2 and 1 in turn. Only the CSV changes between
// them; the database, the log and the rejected file stay.
TEST_F(RunJobTest, ExitStatusSaysWhetherTheJobSucceededRejectedRowsOrFailed) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,Bob\r\n");
    Outcome o = RunScript(Script());
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "read 2, inserted 2, updated 0, deleted 0, rejected 0, filtered 0\n");
    // Nothing at all on standard error: a job without warnings or errors is silent there, and
    // progress is not for a pipe.
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Rows(), QStringList({"1|Ann", "2|Bob"}));
    // A log line begins with its kind and a tab.
    EXPECT_TRUE(ReadText(Path("job.log")).startsWith("Information\t"));

    WriteBytes(Path("job/people.csv"), "id,name\r\n3,Cy\r\n4,\r\n5,\r\n");
    o = RunScript(Script());
    EXPECT_EQ(o.exit, 2);
    // The rejected file is named by its full path although the log was given as "../job.log".
    EXPECT_EQ(o.out,
              "read 3, inserted 1, updated 0, deleted 0, rejected 2, filtered 0; rejected "
              "records in " +
                  Path("job.log.rejected") + "\n");
    // The first of the job's Error lines.
    EXPECT_EQ(o.err, "Error: Record/Line:2 Record Rejected: Field: NAME can't contain null\n");
    // The rows are written with the script's RejectedDelimiter and RejectedQuote, every value
    // quoted, without a header line.
    EXPECT_EQ(ReadText(Path("job.log.rejected")), "\"4\",\"\"\r\n\"5\",\"\"\r\n");

    // The script is unchanged; what it reads is gone, so the job fails before its first row.
    QFile::remove(Path("job/people.csv"));
    o = RunScript(Script());
    EXPECT_EQ(o.exit, 1);
    // The reason first; the rollback that follows from it may come after.
    EXPECT_TRUE(o.err.startsWith("Error: Could not find any File(s) to read\n"))
        << o.err.toStdString();
    // The figures are printed for a failed job too. No rejected file is named, although the one
    // from the second run was not removed: the name depends on the rows of this run.
    EXPECT_EQ(o.out, "read 0, inserted 0, updated 0, deleted 0, rejected 0, filtered 0\n");
}

// The rows a lost connection kept out or left unsure are named where there
// are any.
TEST(RunJobSummary, NamesTheRowsALostConnectionKeptOutWhereThereAreAny) {
    // Calls Summary directly, since a lost connection is hard to bring about from outside. The
    // cases are neither figure, each alone and both together.
    const struct {
        std::int64_t notLoaded, unknown;
        const char* tail;
    } cases[] = {
        {0, 0, ""},
        {570, 0, ", not loaded 570"},
        {0, 1, ", outcome unknown 1"},
        {560, 10000, ", not loaded 560, outcome unknown 10000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runjob::Summary(1000000, 430000, 0, 0, 0, 0, c.notLoaded, c.unknown, {}),
                  QString("read 1000000, inserted 430000, updated 0, deleted 0, rejected 0, "
                          "filtered 0") +
                      c.tail);
    }
    // With every optional part present but one, the file name still comes last, after a semicolon.
    EXPECT_EQ(runjob::Summary(3, 1, 0, 0, 1, 0, 1, 0, "r.txt"),
              "read 3, inserted 1, updated 0, deleted 0, rejected 1, filtered 0, not loaded 1; "
              "rejected records in r.txt");
}

// None of these three runs needs a file: each ends on its arguments alone.
TEST_F(RunJobTest, HelpAndUsage) {
    // Help that was asked for goes to standard output with status 0; the same usage line after a
    // wrong call goes to standard error with status 1.
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: run_job [OPTION...] SCRIPT LOGFILE\n"));
    EXPECT_TRUE(help.out.contains("  --source-kind KIND"));
    EXPECT_TRUE(help.out.contains("  2  the job succeeded, but rejected rows"));
    // One argument where SCRIPT and LOGFILE are both required.
    const Outcome usage = Run({"only-one"});
    EXPECT_EQ(usage.exit, 1);
    EXPECT_TRUE(usage.err.startsWith("Usage: run_job [OPTION...] SCRIPT LOGFILE\n"));
    const Outcome unknown = Run({"--source-kind", "CSV", "a", "b"});
    EXPECT_EQ(unknown.exit, 1);
    // This is the whole of standard error although no script "a" exists, so the option is refused
    // before the missing script is reported.
    EXPECT_EQ(unknown.err, "--source-kind: 'CSV' is not a source kind\n");
}

// Script and data are good, so the log's place is the only reason for the failure.
TEST_F(RunJobTest, ALogThatCannotBeCreatedFailsTheStart) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    WriteBytes(Path("job/job.tjs"), Script().toUtf8());
    // One log lies in a folder that does not exist, the other has the name of a folder that does.
    for (const QString& log : {Path("missing/job.log"), Path("job")}) {
        SCOPED_TRACE(log.toStdString());
        const Outcome o = Run({Path("job/job.tjs"), log});
        EXPECT_EQ(o.exit, 1);
        EXPECT_TRUE(o.err.startsWith("Error: Cannot access(Create) log file " + log))
            << o.err.toStdString();
    }
    // Checked after both runs: a job without a log must not load the row it could have read.
    EXPECT_TRUE(Rows().isEmpty());
}

// Each case damages a working script in one way and expects the exact text on standard error,
// status 1 and an untouched target.
TEST_F(RunJobTest, ScriptsThatCannotRunSayWhyAndLeaveTheTargetAlone) {
    Table();
    // The witness for the untouched target: it must outlive every case of the table.
    Exec("INSERT INTO PEOPLE (ID, NAME) VALUES (9, 'kept')");
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    // The DELETE sits in SqlBefore, so row 9 would be gone if a job got as far as its SQL before
    // it failed. Cases derived from `script` carry this statement; those that call Script anew do
    // not.
    const QString script =
        Script("SQL_SEPARATOR=").replace("SqlBefore\n\n", "SqlBefore\n\nDELETE FROM PEOPLE\n");
    const QString file = Path("job/job.tjs");
    // Only the NAME block says IfNull=Reject, so the cut falls inside that block and the message
    // names it.
    const QString truncated = script.left(script.indexOf("IfNull=Reject"));
    QString noSourceFields = script;
    // Takes the two fields away but leaves the section's heading, so the list is empty rather than
    // missing.
    noSourceFields.remove(":ID=[1,10]\n:NAME=[11,20]\n");
    struct Case {
        const char* name;
        QByteArray script;
        QString error;
    };
    // Messages begin with the script's path when its text is refused, and with "Error: " when the
    // job it describes cannot start. Line numbers come from LineOf, so the script may grow.
    // "Binary" gives its length, 14, because the literal holds a zero byte; 0xff never occurs in
    // UTF-8. Columns count from 1: in "1 +* NAME" the star is column 4, and "NAME = " ends at
    // column 8, its trailing blank included. 9000 parentheses pass the limit of 200 levels at
    // column 201.
    const Case cases[] = {
        {"Empty", " \r\n\r\n", file + ": the job script is empty\n"},
        {"Binary", QByteArray("Datasource\n\0\x01\xff", 14),
         file + ": the job script is not text (it holds bytes that are not UTF-8)\n"},
        {"Truncated", truncated.toUtf8(),
         file + ": Job script line " + LineOf(script, "Field=NAME") +
             ": the script ends inside the field block of NAME\n"},
        {"UnknownSourceKind", QString(script).replace("=TEXT", "=CSV").toUtf8(),
         file + ": Job script line " + LineOf(script, "DataSourceType") +
             ": DataSourceType: 'CSV' is not one of TEXT, EXCEL, ACCESS, "
             "DBF, XML, SQLSERVERCE, SQLSERVER, ODBC, ORACLE, MYSQL, INTERBASE, POSTGRESQL, "
             "OLEDB, SQLITE, QVX, QVD, RSS, GOOGLESPREADSHEET, EVENTLOG, JDBC, SALESFORCE, "
             "cBRIGHTPEARL, BDE, APPLICATION, SLEMMA, CLARION, FILESYSTEM, POP3, IMAP4, MSMQ, "
             "ACTIVEDIRECTORY\n"},
        {"MisspeltTransformation", QString(script).replace("=ADD", "=DELET").toUtf8(),
         file + ": Job script line " + LineOf(script, "TransformationType") +
             ": TransformationType: 'DELET' is not one of ADD, ADDONLY, "
             "UPDATE, DELETE, ADDUPDATE\n"},
        {"PositionBeyondALine",
         QString(script).replace(":NAME=[11,20]", ":NAME=[0,2147483647]").toUtf8(),
         file + ": Job script line " + LineOf(script, ":NAME=") +
             ": :NAME: the positions [0,2147483647] are not characters of a line (from 1 to "
             "2147483647; [0,0] where positions do not matter)\n"},
        {"NoSourceKind", QString(script).remove("DataSourceType=TEXT\n").toUtf8(),
         file + ": the job script names no source kind (DataSourceType= in its Datasource "
                "section)\n"},
        {"NoFieldBlocks", Script("SQL_SEPARATOR=", "").toUtf8(),
         "Error: The job script has no field blocks, so no target field is mapped\n"},
        {"NoSourceFields", noSourceFields.toUtf8(),
         "Error: The job script lists no source fields (section SourceFields)\n"},
        {"CalculationThatDoesNotParse",
         Script("SQL_SEPARATOR=",
                Block("ID", "ID") + Block("NAME", {}, "Reject", "Calculated", "1 +* NAME"))
             .toUtf8(),
         "Error: The calculation of field NAME can't be compiled: expression expected but '*' "
         "found at line 1, column 4\n"},
        {"CalculationNestedTooDeep",
         Script("SQL_SEPARATOR=",
                Block("ID", "ID") + Block("NAME", {}, "Ignore", "Calculated",
                                          QString(9000, u'(') + "1" + QString(9000, u')'))
                                        .replace("IfError=Reject", "IfError=Set To Null"))
             .toUtf8(),
         "Error: The calculation of field NAME can't be compiled: Nested more than 200 levels "
         "deep at line 1, column 201\n"},
        {"FilterThatDoesNotParse",
         QString(script)
             .replace("WriteRejected=True", "WriteRejected=True\nFilter=NAME = ")
             .toUtf8(),
         "Error: The filter can't be compiled: expression expected but end of source found at "
         "line 1, column 8\n"},
        {"NoColumnMapped",
         QString(script)
             .replace("Field=ID", "Field=IDENT")
             .replace("Field=NAME", "Field=NAM")
             .toUtf8(),
         "Warning: The target table PEOPLE has no column IDENT (field block at job script line " +
             LineOf(script, "Field=ID") +
             "); the block is not read\nWarning: The target table PEOPLE has no column NAM "
             "(field block at job script line " +
             LineOf(script, "Field=NAME") +
             "); the block is not read\nError: No column of the target table PEOPLE is mapped by "
             "the job script's field blocks\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, c.script);
        const Outcome o = Run({file, Path("job.log")});
        EXPECT_EQ(o.exit, 1);
        // The whole stream is compared, so a second message or a stray warning fails the case as
        // well.
        EXPECT_EQ(o.err, c.error) << o.err.toStdString();
        // Runs after each case and not once at the end, so the trace names the script that touched
        // the table.
        EXPECT_EQ(Rows(), QStringList({"9|kept"}));
    }
}

// The Warnings that name a line of the script reach standard error as well
// as the log.
TEST_F(RunJobTest, ScriptWarningsReachTheLogAndStandardError) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    // Four mistakes that do not stop a job: an unknown key in the Datasource section, two in
    // DataTarget, and a block mapped to a source field NAM that is not listed.
    const QString script =
        Script("ComitData=True\nTransformatonType=ADD", Block("ID", "ID") + Block("NAME", "NAM"))
            .replace("SourceFile=", "LineTerminater={LF}\nSourceFile=");
    const Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    // Listed in the order they must appear: keys by their line in the script, then the mapping.
    // The texts are joined below into the expected standard error, so the order counts.
    const QStringList warnings = {
        "Job script line " + LineOf(script, "LineTerminater") +
            ": the key 'LineTerminater' is not known in the Datasource section; the line is not "
            "read",
        "Job script line " + LineOf(script, "ComitData") +
            ": the key 'ComitData' is not known in the DataTarget section; the line is not read",
        "Job script line " + LineOf(script, "TransformatonType") +
            ": the key 'TransformatonType' is not known in the DataTarget section; the line is "
            "not read",
        "The field NAME is mapped to 'NAM' (field block at job script line " +
            LineOf(script, "Field=NAME") +
            "), which is not a source field of the job script; the field is null",
    };
    const QString log = ReadText(Path("job.log"));
    QString err;
    for (const QString& w : warnings) {
        // In the log the text stands between a tab and CRLF. On standard error the same text has
        // "Warning: " before it and LF after it.
        EXPECT_TRUE(log.contains("\t" + w + "\r\n")) << log.toStdString();
        err += "Warning: " + w + "\n";
    }
    // Equality rather than contains: other warnings of the job, if there were any, would have to
    // stay in the log.
    EXPECT_EQ(o.err, err);
    // The mistyped mapping leaves NAME null, and since its block has the default IfNull=Ignore the
    // row is loaded all the same.
    EXPECT_EQ(Rows(), QStringList({"1|<null>"}));
}

// Values the source lost reach standard error as well as the log: a text
// line split into more values than the source fields (text after a closing
// quote starts a value of its own), a workbook cell that cannot be read.
TEST_F(RunJobTest, LostSourceValuesReachStandardError) {
    Table();
    WriteBytes(Path("job/people.csv"),
               "id,name\r\n1,\"ANTON\" SONNENSCHUTZ GMBH\r\n2,Bob\r\n3,\"X\" Y\r\n");
    Outcome o = RunScript(Script());
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    const QString lines =
        "2 line(s) held more values than the 2 source field(s); the values beyond were not "
        "read (first: line 2)";
    EXPECT_EQ(o.err, "Warning: " + lines + "\n");
    EXPECT_TRUE(ReadText(Path("job.log")).contains("\t" + lines + "\r\n"));
    // Only what lies beyond the second value is lost; the rows themselves are loaded with what
    // came before it.
    EXPECT_EQ(Rows(), QStringList({"1|ANTON", "2|Bob", "3|X"}));

    // The second half loads into the same table, so it starts from an empty one.
    Exec("DELETE FROM PEOPLE");
    const QString book = KESTRAVA_SOURCE_DIR "/testdata/platform/workbook/bad/bad-values.xlsx";
    // Turns the CSV script into one for a workbook by replacing the lines that differ. The single
    // block fills NAME from the first listed field, and HeaderLines=0 makes the sheet's first row
    // data.
    o = RunScript(Script({}, Block("NAME", "ID"))
                      .replace("DataSourceType=TEXT", "DataSourceType=EXCEL\nSourceIsTable=True\n"
                                                      "SourceTables=Values")
                      .replace("HeaderLines=1", "HeaderLines=0")
                      .replace("SourceFile=people.csv", "SourceFile=" + book));
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    // Matched by the second alternative of SaysValuesLost. An unreadable cell is a warning, so the
    // job still ends with status 0.
    EXPECT_EQ(o.err, "Warning: Workbook sheet Values, cell A2 could not be read (Boolean yes); "
                     "it is left empty\n");
}

// A value beyond the script's MaxValueSize fails the job with the bound and
// how to raise it; run_job's option raises it for the same script.
TEST_F(RunJobTest, AValueBeyondMaxValueSizeFailsTheJobAndARaisedBoundLoadsIt) {
    // A column without a length, so the value is no field's too long one.
    Exec("CREATE TABLE PEOPLE (ID INTEGER, NAME TEXT)");
    // 1048577 bytes, one more than the 1 MiB that MaxValueSize=1 allows: the smallest value that
    // must be refused.
    const QByteArray value((1 << 20) + 1, 'v');
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,\"" + value + "\"\r\n");
    const QString script = Script().replace("FileEncoding=2", "FileEncoding=2\nMaxValueSize=1");
    Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 1) << o.err.toStdString();
    const QString refused =
        "Line 3 holds a line or value of more than 1 MiB, the most a read takes (raise it with "
        "the job script's MaxValueSize=MiB or run_job --max-value-size MiB)";
    // Looks for the sentence only, since other lines may stand around it.
    EXPECT_TRUE(o.err.contains(refused)) << o.err.toStdString();
    EXPECT_TRUE(ReadText(Path("job.log")).contains(refused));

    // Clears whatever the failed run may have kept, so the rows checked below come from the next
    // run alone.
    Exec("DELETE FROM PEOPLE");
    // The script file still says MaxValueSize=1, so this run succeeds only if the option takes
    // precedence over it.
    o = Run({"--max-value-size", "2", "../job/job.tjs", "../job.log"});
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    // Compares lengths instead of a text of a megabyte; the full 1048577 characters show that
    // nothing was cut off.
    EXPECT_EQ(Select("SELECT ID, length(NAME) FROM PEOPLE ORDER BY ID"),
              QStringList({"1|3", "2|" + QString::number(value.size())}));
    // Zero does not mean "no limit": the option takes 1 to 1048576 and refuses the rest before the
    // job starts.
    const Outcome zero = Run({"--max-value-size", "0", "../job/job.tjs", "../job.log"});
    EXPECT_EQ(zero.exit, 1);
    EXPECT_EQ(zero.err, "--max-value-size: '0' is none of 1 to 1048576\n");
}

// A field mapped to no source field reads no value: it is null, and its
// IfNull decides what becomes of the row.
TEST_F(RunJobTest, AFieldMappedToNoSourceFieldIsNullAndItsIfNullApplies) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,Bob\r\n");
    // One entry for each way a null is handled: the row is rejected, loaded with the null, or
    // loaded with the default.
    const struct {
        const char* ifNull;
        int exit;
        QStringList rows;
    } cases[] = {
        {"Reject", 2, {}},
        {"Ignore", 0, {"1|<null>", "2|<null>"}},
        {"Set To Default", 0, {"1|none", "2|none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifNull);
        Exec("DELETE FROM PEOPLE");
        // All three cases carry Default=none, so the case "Ignore" also shows that a default is
        // not used unless IfNull asks for it.
        const QString name =
            Block("NAME", "NOSUCH", c.ifNull).replace("Default=\n", "Default=none\n");
        const Outcome o = RunScript(Script({}, Block("ID", "ID") + name));
        EXPECT_EQ(o.exit, c.exit) << o.err.toStdString();
        EXPECT_EQ(Rows(), c.rows);
        if (c.exit == 2) {
            EXPECT_TRUE(o.err.contains(
                "Error: Record/Line:1 Record Rejected: Field: NAME can't contain null\n"))
                << o.err.toStdString();
        }
    }
}

// A table's and a select's columns are the source fields of their names,
// wherever the script lists them; a name the source lacks fails the job.
TEST_F(RunJobTest, DatabaseSourceFieldsAreTheColumnsOfTheirNames) {
    // A second database, so that source and target are separate files. The script names it by its
    // full path.
    const QString source = Path("job/src.db");
    Exec("CREATE TABLE T (a VARCHAR(5), b VARCHAR(5), c VARCHAR(5))", source);
    // All six values differ, so a column read in the wrong place cannot go unnoticed.
    Exec("INSERT INTO T VALUES ('1', '2', '3'), ('4', '5', '6')", source);
    Exec("CREATE TABLE OUT (A VARCHAR(5), B VARCHAR(5), C VARCHAR(5))");
    const QString table = "DataSourceType=SQLITE\nDatabase=" + source +
                          "\nSourceIsTable=True\nSourceTables=T\nReadAllData=True\n"
                          "ReadAllTables=True";
    // The aliases swap two names: the result's column A holds b and its column B holds a. A
    // binding to the table's own columns, or by position, would give other rows than "2|1|3".
    const QString select = "DataSourceType=SQLITE\nDatabase=" + source +
                           "\nSourceIsTable=False\nSelectStatement=select c, a as b, b as a "
                           "from T\nReadAllData=True\nReadAllTables=True";
    const QStringList all{"A=a", "B=b", "C=c"};
    // The listed order, upper or lower case, and square brackets must make no difference, neither
    // in SourceFields nor in MappedTo. Where B is not listed, the target's column stays null and
    // Select shows "-".
    const struct {
        QString datasource;
        QStringList fields;
        QStringList blocks;
        QStringList rows;
    } cases[] = {
        {table, {"c", "a"}, {"C=c", "A=a"}, {"1|-|3", "4|-|6"}},
        {table, {"[C]", "[A]"}, {"C=[C]", "A=[A]"}, {"1|-|3", "4|-|6"}},
        {table, {"c", "a"}, {"C=[c]", "A=A"}, {"1|-|3", "4|-|6"}},
        {table, {"c", "b", "a"}, all, {"1|2|3", "4|5|6"}},
        {table, {"[A]", "[B]", "[C]"}, all, {"1|2|3", "4|5|6"}},
        {select, {"a", "b", "c"}, all, {"2|1|3", "5|4|6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.join(u',').toStdString());
        // The cases share one table, so each starts from an empty one.
        Exec("DELETE FROM OUT");
        const Outcome o = RunScript(SourceJob(c.datasource, c.fields, "OUT", c.blocks));
        EXPECT_EQ(o.exit, 0) << o.err.toStdString();
        EXPECT_EQ(o.err, QString());
        EXPECT_EQ(Select("SELECT A, B, C FROM OUT ORDER BY A"), c.rows);
    }
    Exec("DELETE FROM OUT");
    // One name exists and one does not. The good one does not save the job, and the message lists
    // the names the source really has.
    const Outcome o = RunScript(SourceJob(table, {"a", "zz"}, "OUT", {"A=a", "B=zz"}));
    EXPECT_EQ(o.exit, 1);
    EXPECT_TRUE(o.err.contains("Error: The source has no field ZZ of the job script's "
                               "SourceFields; its fields are [A], [B], [C]\n"))
        << o.err.toStdString();
    // The missing name is found before the first row is read, so nothing has to be undone.
    EXPECT_TRUE(o.out.startsWith("read 0,")) << o.out.toStdString();
    EXPECT_TRUE(Select("SELECT A FROM OUT").isEmpty());
}

// A text source reads by position; a listed name that is another column's
// header cell is warned of, with both positions.
TEST_F(RunJobTest, TextFieldsNamedByAnotherHeaderCellAreWarnedOf) {
    // Three columns of one row are enough here: the values 1, 2 and 3 say which column each field
    // was read from.
    Exec("CREATE TABLE OUT (A VARCHAR(5), B VARCHAR(5), C VARCHAR(5))");
    WriteBytes(Path("job/abc.csv"), "a,b,c\r\n1,2,3\r\n");
    const QString text = "DataSourceType=TEXT\nDelimited=True\nDelimiter=,\nQuote=\"\n"
                         "HeaderLines=1\nSourceFile=abc.csv";
    // The script lists c, b, a over the header a, b, c. By position, field C reads column 1 and
    // field A column 3, which gives "3|2|1". B stands second in both orders and draws no warning.
    Outcome o = RunScript(SourceJob(text, {"c", "b", "a"}, "OUT", {"A=a", "B=b", "C=c"}));
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    EXPECT_EQ(Select("SELECT A, B, C FROM OUT"), QStringList{"3|2|1"});
    // The warnings come in the order of the fields in the script, so the one for C, field 1, is
    // first.
    const QString c = "The job script's SourceFields list C as field 1, but the header has it as "
                      "column 3; the field reads column 1";
    const QString a = "The job script's SourceFields list A as field 3, but the header has it as "
                      "column 1; the field reads column 3";
    EXPECT_EQ(o.err.toStdString(), ("Warning: " + c + "\nWarning: " + a + "\n").toStdString());
    const QString log = ReadText(Path("job.log"));
    EXPECT_TRUE(log.contains(c) && log.contains(a)) << log.toStdString();

    // The editor's names, and names in the header's order, are no news.
    for (const QStringList& fields : {QStringList{"[F1]", "[F2]", "[F3]"}, {"a", "b", "c"}}) {
        Exec("DELETE FROM OUT");
        // "[F1]" to "[F3]" are no header cells, so there is nothing to compare them with; a, b, c
        // agree with the header. Both lists load the columns in order and leave standard error
        // empty.
        o = RunScript(SourceJob(text, fields, "OUT",
                                {"A=" + fields[0], "B=" + fields[1], "C=" + fields[2]}));
        EXPECT_EQ(o.exit, 0) << o.err.toStdString();
        EXPECT_EQ(o.err, QString());
        EXPECT_EQ(Select("SELECT A, B, C FROM OUT"), QStringList{"1|2|3"});
    }
}

// Without LineTerminator the first line end outside quotes decides, however
// far it is; a file that gives no row says so.
TEST_F(RunJobTest, LineEndsAreTakenFromTheFirstLineEnd) {
    Table();
    const QString lf = "\tThe file's lines end with LF alone";
    const QString cr = "\tThe file's lines end with CR alone";
    // The header of 70000 characters puts the first line end far into the file. In "QuotedCRLF"
    // the only CRLF is inside quotes: it belongs to the value "y\r\n2", and the LF after the
    // header decides. "HeaderOnly" has nothing but its header and still ends with status 0.
    const struct {
        const char* name;
        QByteArray csv;
        QStringList rows;
        QString warning;
    } cases[] = {
        {"LongHeader",
         "id,name," + QByteArray(70000, 'x') + "\n1,Ann\n2,Bob\n",
         {"1|Ann", "2|Bob"},
         lf},
        {"QuotedCRLF", "id,name\n1,\"y\r\n2\"\n3,z\n", {"1|y\r\n2", "3|z"}, lf},
        {"CRAlone", "id,name\r1,Ann\r2,Bob\r", {"1|Ann", "2|Bob"}, cr},
        {"HeaderOnly",
         "id,name\r\n",
         {},
         "\tNo row was read: the file's 1 line(s) are all header or footer lines "
         "(HeaderLines=1, FooterLines=0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM PEOPLE");
        // The log is appended to, and two cases expect the same warning; without this the second
        // could pass on the first one's line.
        QFile::remove(Path("job.log"));
        WriteBytes(Path("job/people.csv"), c.csv);
        const Outcome o = RunScript(Script());
        EXPECT_EQ(o.exit, 0) << o.err.toStdString();
        EXPECT_EQ(Rows(), c.rows);
        const QString log = ReadText(Path("job.log"));
        EXPECT_TRUE(log.contains(c.warning)) << log.toStdString();
    }
}

// FileEncoding=0 reads a file without a byte-order mark as ANSI, and says
// so when its text is UTF-8.
TEST_F(RunJobTest, UTF8ReadAsANSIIsWarnedOf) {
    Table();
    const QString warning =
        "\tThe file has no byte-order mark and is read as ANSI text (FileEncoding=0), but its "
        "characters beyond ASCII are valid UTF-8 (first: line 3): with FileEncoding=2 it is "
        "read as UTF-8\r\n";
    // The bytes C3 BC are the umlaut in UTF-8. Read as ANSI they become two characters, which is
    // what fromLatin1 gives as the expected text. The single byte FC is not valid UTF-8, so that
    // file is taken as real ANSI text; pure ASCII reads the same either way and needs no warning.
    const struct {
        const char* name;
        QByteArray csv;
        QString second;
        bool warned;
    } cases[] = {
        {"UTF8", "id,name\r\n1,Ann\r\n2,Z\xc3\xbcrich\r\n", QString::fromLatin1("Z\xc3\xbcrich"),
         true},
        {"ANSI", "id,name\r\n1,Ann\r\n2,Z\xfcrich\r\n", QString::fromLatin1("Z\xfcrich"), false},
        {"ASCII", "id,name\r\n1,Ann\r\n2,Bob\r\n", "Bob", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM PEOPLE");
        // Two of the cases expect no warning, so a log left from the first one would fail them.
        QFile::remove(Path("job.log"));
        WriteBytes(Path("job/people.csv"), c.csv);
        // Changes the one setting under test; the script of the fixture otherwise declares UTF-8.
        const Outcome o = RunScript(Script().replace("FileEncoding=2", "FileEncoding=0"));
        EXPECT_EQ(o.exit, 0) << o.err.toStdString();
        EXPECT_EQ(Rows(), QStringList({"1|Ann", "2|" + c.second}));
        const QString log = ReadText(Path("job.log"));
        EXPECT_EQ(log.contains(warning), c.warned) << log.toStdString();
    }
}

// A rejected-records file that cannot be written is named on standard
// error with the reason.
TEST_F(RunJobTest, ARejectedFileThatCannotBeWrittenIsSaidOnStandardError) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,\r\n");
    // A folder at the file's name makes opening it for writing fail, also for a user whom
    // permission bits do not hold back.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("job.log.rejected"));
    const Outcome o = RunScript(Script());
    // The one rejected row would have given status 2; failing to write it down makes the whole job
    // fail.
    EXPECT_EQ(o.exit, 1);
    EXPECT_TRUE(o.err.contains("Error: Cannot access(Create) file of rejected records" +
                               Path("job.log.rejected") + " Cannot open file \"" +
                               Path("job.log.rejected") + "\": Is a directory\n"))
        << o.err.toStdString();
    // The summary names no file that is not there.
    EXPECT_EQ(o.out, "read 2, inserted 0, updated 0, deleted 0, rejected 1, filtered 0\n");
}

// The log and the rejected rows hold the source's values: they are created
// for their owner alone, whatever the umask lets through, and never written
// through a symbolic link that stands at their names.
TEST_F(RunJobTest, TheLogAndTheRejectedFileAreTheOwnersAlone) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,\r\n");
    // The mask belongs to the process and is inherited by the program it starts. With 0 nothing is
    // filtered out, so the modes seen below are the ones run_job asked for. The old mask is put
    // back right after the run.
    const mode_t umask = ::umask(0);
    Outcome o = RunScript(Script());
    ::umask(umask);
    EXPECT_EQ(o.exit, 2) << o.err.toStdString();
    for (const QString& name : {Path("job.log"), Path("job.log.rejected")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0) << name.toStdString();
        // 07777 drops the file type and keeps the permission, set-id and sticky bits. 0600 is
        // reading and writing for the owner and nothing for others.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name.toStdString();
    }
    const QString elsewhere = Path("elsewhere/kept.txt");
    // The log is opened by every job, the rejected file only once a row is rejected; the second
    // row of the CSV, with its empty NAME, provides for that.
    const struct {
        QString link;
        QString error;
    } cases[] = {
        {Path("job.log"), "Error: Cannot access(Create) log file " + Path("job.log")},
        {Path("job.log.rejected"),
         "Error: Cannot access(Create) file of rejected records" + Path("job.log.rejected")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Both names must be free: QFile::link does not replace an existing file, and the first
        // run left one at each.
        QFile::remove(Path("job.log"));
        QFile::remove(Path("job.log.rejected"));
        // Written anew for each case, so that the check at the end concerns this run alone.
        WriteBytes(elsewhere, "kept");
        ASSERT_TRUE(QFile::link(elsewhere, c.link));
        o = RunScript(Script());
        EXPECT_EQ(o.exit, 1);
        EXPECT_TRUE(o.err.contains(c.error + " Cannot open file \"" + c.link +
                                   "\": it is a symbolic link, which is not followed"))
            << o.err.toStdString();
        // The error alone would not be enough: the file behind the link must also still have its
        // old content.
        EXPECT_EQ(ReadText(elsewhere), "kept");
    }
}

// The log of a job that is killed says how far it came: its start lines and
// every error line before the kill are in the file.
TEST_F(RunJobTest, ALogOfAKilledJobHoldsItsLinesSoFar) {
    // The first row has no NAME and is rejected at once, which puts an error line into the log
    // early. The other rows are good and only keep the job busy.
    QByteArray csv = "id,name\r\n1,\r\n";
    for (int i = 2; i <= 100000; ++i) {
        csv += QByteArray::number(i) + ",n\r\n";
    }
    WriteBytes(Path("job/people.csv"), csv);
    // SIGTERM is a stop the program can handle, so it closes its log in order; SIGKILL gives it no
    // such chance.
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        QFile::remove(Path("job.log"));
        // With kSlowField each row takes at least two milliseconds, so 100000 rows need 200
        // seconds or more and the signal arrives in the middle of the job.
        WriteBytes(
            Path("job/job.tjs"),
            Script({}, Block("NAME", "NAME", "Reject") + kSlowField, "APPLICATION").toUtf8());
        QProcess p;
        p.start(KESTRAVA_RUN_JOB, {Path("job/job.tjs"), Path("job.log")});
        ASSERT_TRUE(p.waitForStarted());
        const QString rejected = "Record/Line:1 Record Rejected: Field: NAME can't contain null";
        // The signal is sent only after the error line is seen in the file. That is the point of
        // the test: the line must be there while the job still runs.
        ASSERT_TRUE(RunsUntilTheLogShows(p, rejected)) << "the job ended before it was killed";
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString log = ReadText(Path("job.log"));
        if (sig == SIGTERM) {
            // Stopped as a host stops a job: its figures and exit status 1.
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(log.contains("Execution Aborted")) << log.toStdString();
            EXPECT_TRUE(log.contains("Warning\t") && log.endsWith("\tImport was stopped\r\n"))
                << log.toStdString();
            EXPECT_TRUE(p.readAllStandardOutput().startsWith("read "));
            continue;
        }
        // How QProcess reports a process that was ended by a signal.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        // Nothing could be written after SIGKILL, so these lines were already handed over to the
        // file when it came.
        EXPECT_TRUE(log.startsWith("Information\t")) << log.toStdString();
        EXPECT_TRUE(log.contains("\tStarting...\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("\tTarget Table: PEOPLE\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("Error\t")) << log.toStdString();
        EXPECT_TRUE(log.contains(rejected)) << log.toStdString();
        // Without a closing line, a reader of the log can tell that the job did not reach its end.
        EXPECT_FALSE(log.contains("Import is finished"));
    }
}

// The figures of a summary line, by name ("read", "inserted", ...).
QMap<QString, qint64> Figures(const QString& summary) {
    // Reads back the line that Summary builds: "read 3, inserted 1" gives read=3 and inserted=1.
    // The part after the semicolon, a file name, is cut off first.
    QMap<QString, qint64> figures;
    for (const QString& part : summary.section(u';', 0, 0).split(QStringLiteral(", "))) {
        // Takes the first word as the name and the second as the number, which suits the six
        // figures with one-word names. The last one may carry the line end, hence the trim.
        figures[part.section(u' ', 0, 0)] = part.section(u' ', 1, 1).trimmed().toLongLong();
    }
    return figures;
}

// The rows the target kept or undid, the rejected and the filtered ones.
qint64 Accounted(const QMap<QString, qint64>& f, const QString& log) {
    // Rows that were loaded and then undone no longer count as inserted; their number stands in
    // the log only. The 13 skipped characters are the length of "Rolled back: ", and a log without
    // that text adds 0.
    const qsizetype at = log.indexOf(QStringLiteral("Rolled back: "));
    const qint64 rolledBack = at < 0 ? 0 : log.mid(at + 13).section(u' ', 0, 0).toLongLong();
    // `f` is constant here, so asking for a name that is missing gives 0 and adds no entry.
    return f["inserted"] + f["updated"] + f["deleted"] + f["rejected"] + f["filtered"] +
           rolledBack;
}

// Every row read is in exactly one figure, also the row a job ends in: one a
// stop cut short (into the host, or into a database that rolls back), and
// one whose log line cannot be written because the log's disk is full
// (the log's size limit stands for it).
TEST_F(RunJobTest, EveryRowReadIsInOneFigureWhereverTheJobEnds) {
    // Odd rows have no name and are rejected, even rows are good. A job that ends at any point has
    // therefore met both kinds, and its log grows steadily.
    QByteArray csv = "id,name\r\n";
    for (int i = 1; i <= 100000; ++i) {
        csv += QByteArray::number(i) + (i % 2 ? ",\r\n" : ",n\r\n");
    }
    WriteBytes(Path("job/people.csv"), csv);
    Table();
    // NAME turns the odd rows away, and the slow field keeps the job running until the signal
    // comes.
    const QString blocks = Block("ID", "ID") + Block("NAME", "NAME", "Reject") + kSlowField;
    // The first two cases are ended by SIGTERM, one with rows already handed to the host and one
    // with CommitData=False, where they are undone. The third ends on its own when its log can
    // grow no further.
    const struct {
        const char* what;
        QString script;
        bool signal;  // else the log's size is limited
    } cases[] = {
        {"stopped, into the host", Script({}, blocks, "APPLICATION"), true},
        {"stopped, rolled back", Script("CommitData=False", blocks), true},
        {"a full log", Script({}, blocks, "APPLICATION"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Accounted takes the first "Rolled back: " it finds, so the log may hold this run only.
        QFile::remove(Path("job.log"));
        QFile::remove(Path("job.log.rejected"));
        WriteBytes(Path("job/job.tjs"), c.script.toUtf8());
        QProcess p;
        if (!c.signal) {
            // The function runs in the child after the fork and before run_job is loaded, so the
            // limit and the ignored signal hold for that process and not for the test.
            p.setChildProcessModifier([] {
                // 20000 bytes as both soft and hard limit. The log lines of the rejected rows use
                // that up long before 100000 rows are read.
                const rlimit limit{20000, 20000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN);  // a write beyond fails instead
            });
        }
        p.start(KESTRAVA_RUN_JOB, {Path("job/job.tjs"), Path("job.log")});
        ASSERT_TRUE(p.waitForStarted());
        if (c.signal) {
            // Some rows in, then stopped as a host stops a job.
            ASSERT_TRUE(RunsUntilTheLogShows(p, "Record/Line:3 Record Rejected: Field: NAME"))
                << "the job ended before it was stopped";
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        }
        // This also covers the case without a signal, in which the job has to notice the failed
        // write and end by itself.
        ASSERT_TRUE(p.waitForFinished(120000)) << "the job did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QMap<QString, qint64> f = Figures(out);
        // Together the two bounds show that the job was cut off in the middle: past its third row
        // but short of the last. Otherwise the sum below would only prove something about complete
        // runs.
        EXPECT_GT(f["read"], 2) << out.toStdString();
        EXPECT_LT(f["read"], 100000) << out.toStdString();
        // The rule under test: read equals inserted, updated, deleted, rejected, filtered and
        // rolled back rows together. A row that was in hand when the job ended may be neither
        // missing nor counted twice.
        EXPECT_EQ(f["read"], Accounted(f, ReadText(Path("job.log")))) << out.toStdString();
    }
}

// A listener job, which a script cannot name, through the options; SIGINT
// stops it and keeps every message it answered.
TEST_F(RunJobTest, AnHL7ListenerRunsFromOptionsUntilSIGINT) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    Exec("CREATE TABLE INBOX (BODY VARCHAR(200))");
    // Only the text of the answer; the framing bytes around it come from the listener.
    WriteBytes(Path("job/ack.hl7"), "MSA|AA");
    // The script says APPLICATION, which leaves the source to the host; the kind itself comes from
    // the option below.
    WriteBytes(Path("job/job.tjs"),
               ("Datasource\n\nDataSourceType=APPLICATION\n\nSourceFields\n\n:[Data]=[0,0]\n\n"
                "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=INBOX\n"
                "TransformationType=ADD\n\n" +
                Block("BODY", "[Data]") + "SqlBefore\n\nSqlAfter\n")
                   .toUtf8());
    asio::io_context io;
    std::uint16_t port = 0;
    {
        // Port 0 lets the system choose a free one. The acceptor is closed at the end of this
        // block, so that run_job can listen on the same port.
        tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port = a.local_endpoint().port();
    }
    QProcess p;
    p.setWorkingDirectory(Path("elsewhere"));
    // The kind is accepted in lower case. The response file is given relative to "elsewhere", as
    // option files are taken from the current folder.
    p.start(KESTRAVA_RUN_JOB,
            {"--source-kind", "hl7", "--server", "127.0.0.1", "--port", QString::number(port),
             "--response-file", "../job/ack.hl7", "../job/job.tjs", "../job.log"});
    ASSERT_TRUE(p.waitForStarted());
    tcp::socket peer(io);
    QElapsedTimer waited;
    waited.start();
    // Starts as an error so that the loop makes at least one attempt.
    boost::system::error_code ec = asio::error::not_connected;
    while (ec && waited.elapsed() < 60000 && p.state() == QProcess::Running) {
        // The program needs a moment before it listens, so early attempts are refused. Each new
        // one gets a fresh socket instead of reusing one whose connect has failed.
        peer = tcp::socket(io);
        peer.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) {
            QThread::msleep(20);
        }
    }
    // On a failure the log is printed, as the reason why nobody listened is most likely there.
    ASSERT_FALSE(ec) << ReadText(Path("job.log")).toStdString();
    // HL7 messages on a stream are framed: 0x0B before the text, 0x1C and a carriage return after
    // it. The expected reply is the response file in that frame.
    const std::string ack = "\x0bMSA|AA\x1c\r";
    for (int i = 0; i < 3; ++i) {
        // The buffer refers to a temporary string. That is fine for this blocking write, which is
        // done before the string is destroyed, but would not be for an asynchronous one.
        asio::write(peer, asio::buffer("\x0bMSH|" + std::to_string(i) + "\x1c\r"));
        std::string reply(ack.size(), '\0');
        // Reads exactly as many bytes as the expected answer has and waits for all of them. Each
        // answer is taken before the next message goes out, so three answers mean three messages
        // done.
        asio::read(peer, asio::buffer(reply));
        EXPECT_EQ(reply, ack);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // A stopped listener reports 1 even though it lost nothing; the figures and the table show
    // that the three messages were kept.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("read 3, inserted 3,"));
    // Counts in the database itself, to show that the rows were committed and not only reported.
    db::ConnectionSettings s;
    s.providerName = "SQLITE";
    s.database = db_;
    auto session = db::Session::open(s);
    auto count = session->prepare("SELECT COUNT(*) FROM INBOX", db::Markers::None);
    auto cursor = count->open();
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->text(0), "3");
}

// A listener's fields are bound by name too: the HTTP listener's request
// fields, and a name the HL7 listener lacks fails the job before it listens.
TEST_F(RunJobTest, ListenerFieldsAreTheRequestFieldsOfTheirNames) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    // One column for each request field under test. Columns that a case does not map stay null and
    // show as "-".
    Exec("CREATE TABLE REQ (Q VARCHAR(50), CMD VARCHAR(50), URI VARCHAR(50))");
    WriteBytes(Path("job/ack.hl7"), "MSA|AA");
    const QString application = "DataSourceType=APPLICATION";
    asio::io_context io;
    // Gives a port that was free a moment ago. The acceptor is local, so the port is released
    // before the number is used.
    const auto freePort = [&io] {
        tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return QString::number(a.local_endpoint().port());
    };
    // The request is "GET /orders?id=7". The query arrives without its question mark and the URI
    // without the query. The second case also maps names with other brackets and case than the
    // script lists.
    const struct {
        QStringList fields;
        QStringList blocks;
        QString row;
    } cases[] = {
        {{"[Query]"}, {"Q=[Query]"}, "id=7|-|-"},
        {{"[Command]", "[URI]"}, {"CMD=Command", "URI=[uri]"}, "-|GET|/orders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.join(u',').toStdString());
        Exec("DELETE FROM REQ");
        WriteBytes(Path("job/job.tjs"), SourceJob(application, c.fields, "REQ", c.blocks).toUtf8());
        const QString port = freePort();
        QProcess p;
        p.setWorkingDirectory(Path("elsewhere"));
        // With --messages 1 the listener ends by itself after one request. That counts as a
        // success with status 0, unlike the listener above that had to be stopped.
        p.start(KESTRAVA_RUN_JOB, {"--source-kind", "http", "--server", "127.0.0.1", "--port",
                                   port, "--messages", "1", "../job/job.tjs", "../job.log"});
        ASSERT_TRUE(p.waitForStarted());
        tcp::socket peer(io);
        QElapsedTimer waited;
        waited.start();
        boost::system::error_code ec = asio::error::not_connected;
        while (ec && waited.elapsed() < 20000 && p.state() == QProcess::Running) {
            peer = tcp::socket(io);
            peer.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port.toUShort()), ec);
            if (ec) {
                QThread::msleep(20);
            }
        }
        ASSERT_FALSE(ec) << "the listener did not accept within 20 s: "
                         << ReadText(Path("job.log")).toStdString();
        // "Connection: close" asks the server to close after its answer, which is what ends the
        // read below.
        asio::write(peer, asio::buffer(std::string("GET /orders?id=7 HTTP/1.1\r\nHost: "
                                                   "shop.test\r\nConnection: close\r\n\r\n")));
        std::string reply;
        // Reads until the other side closes. That is reported as an error code, so the form with
        // `ec` is used, as the other would throw; the reply is then judged by its first line.
        asio::read(peer, asio::dynamic_buffer(reply), ec);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(Select("SELECT Q, CMD, URI FROM REQ"), QStringList{c.row});
    }

    // For each listener a name it does not have, and the list of names its error message has to
    // offer instead.
    const struct {
        const char* kind;
        QString field;
        QString names;
    } unknown[] = {
        {"hl7", "[Message]", "[Data]"},
        {"http", "[Body]", "[URI], [Host], [Command], [Query], [FileName], [FileData]"},
    };
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.kind);
        WriteBytes(Path("job/job.tjs"),
                   SourceJob(application, {u.field}, "REQ", {"Q=" + u.field}).toUtf8());
        // No client connects here, so Run returns only because the job fails on its own. The
        // response file is given for both kinds, so that the HL7 job cannot fail for want of it.
        const Outcome o = Run({"--source-kind", u.kind, "--server", "127.0.0.1", "--port",
                               freePort(), "--response-file", "../job/ack.hl7", "../job/job.tjs",
                               "../job.log"});
        EXPECT_EQ(o.exit, 1);
        // The unknown name is repeated in upper case: "[Message]" comes back as "[MESSAGE]".
        EXPECT_TRUE(o.err.contains("Error: The source has no field " + u.field.toUpper() +
                                   " of the job script's SourceFields; its fields are " +
                                   u.names + "\n"))
            << o.err.toStdString();
    }
}

TEST_F(RunJobTest, AMessageQueueIsLoadedFromOptions) {
    // A real queue of the system, made for this test.
    mq::testing::PosixQueue queue;
    ASSERT_TRUE(queue.ok()) << "mq_open: " << std::strerror(errno);
    // Sent out of order on purpose. A POSIX queue hands out the highest priority first, so 9, 5
    // and 1 must arrive as first, second, third whatever the order of sending.
    for (const auto& [body, priority] : {std::pair{"third", 1u}, {"first", 9u}, {"second", 5u}}) {
        queue.Send(body, priority);
    }
    Exec("CREATE TABLE INBOX (BODY VARCHAR(20), PRIORITY INTEGER)");
    WriteBytes(Path("job/job.tjs"),
               ("Datasource\n\nDataSourceType=APPLICATION\n\nSourceFields\n\n:[Label]=[0,0]\n"
                ":[Body]=[0,0]\n:[Priority]=[0,0]\n:[Sent Time]=[0,0]\n:[Arrive Time]=[0,0]\n\n"
                "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=INBOX\n"
                "TransformationType=ADD\n\n" +
                Block("BODY", "[Body]") + Block("PRIORITY", "[Priority]") + "SqlBefore\n\nSqlAfter\n")
                   .toUtf8());

    // Two of three messages are asked for, so the job ends by its count and not by waiting for an
    // empty queue.
    const Outcome two = Run({"--source-kind", "MSMQ", "--queue-name", u'/' + queue.name(),
                             "--messages", "2", "../job/job.tjs", "../job.log"});
    EXPECT_EQ(two.exit, 0) << two.err.toStdString();
    EXPECT_TRUE(two.out.startsWith("read 2, inserted 2,")) << two.out.toStdString();
    // The third message must still be there: the job may not take more from the queue than it
    // loads.
    EXPECT_EQ(queue.Waiting(), 1);

    db::ConnectionSettings s;
    s.providerName = "SQLITE";
    s.database = db_;
    auto session = db::Session::open(s);
    auto rows = session->prepare("SELECT BODY, PRIORITY FROM INBOX ORDER BY PRIORITY DESC",
                                 db::Markers::None);
    auto cursor = rows->open();
    QStringList got;
    while (cursor->next()) {
        got << cursor->text(0) + u'|' + cursor->text(1);
    }
    // With the limit of two, these are the messages of the highest priorities; the one of priority
    // 1 is missing.
    EXPECT_EQ(got, (QStringList{"first|9", "second|5"}));

    // No --messages is needed here, as the job fails on opening the queue. The message repeats the
    // name as it was given, followed by the system's reason.
    const Outcome missing = Run({"--source-kind", "MSMQ", "--queue-name", "kestrava-no-such-queue",
                                 "../job/job.tjs", "../job.log"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains(
        "Can't get access to queue:kestrava-no-such-queue (No such file or directory)"))
        << missing.err.toStdString();
}

TEST_F(RunJobTest, AFolderOfDBaseTablesIsLoaded) {
    // Each table comes with its memo file, .dbt for one and .fpt for the other; the NOTES texts
    // are read from these.
    for (const char* name : {"people3.dbf", "people3.dbt", "peoplefp.dbf", "peoplefp.fpt"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAVA_SOURCE_DIR "/testdata/reader/dbf/") + name,
                                Path(QStringLiteral("job/") + name)));
    }
    // ID and OK are not mapped by any block and stay null; OK is listed among the source fields
    // all the same.
    Exec("CREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(20), AMOUNT NUMERIC, BORN DATE, OK "
         "BOOLEAN, NOTES TEXT)");
    // The two tables are named in different ways, one with its extension and one in upper case
    // without it. Both have to be found in the folder given by Directory.
    const QString script =
        QStringLiteral(
            "Datasource\n\nDataSourceType=DBF\nDirectory=%1\nSourceIsTable=True\n"
            "SourceTables=people3.dbf;PEOPLEFP\nReadAllTables=True\n\nSourceFields\n\n"
            ":[NAME]=[0,0]\n:[AMOUNT]=[0,0]\n:[BORN]=[0,0]\n:[OK]=[0,0]\n:[NOTES]=[0,0]\n\n"
            "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=PEOPLE\n"
            "TransformationType=ADD\n\n")
            .arg(Path("job")) +
        Block("NAME", "[NAME]") + Block("AMOUNT", "[AMOUNT]") + Block("BORN", "[BORN]") +
        Block("NOTES", "[NOTES]") + "SqlBefore\n\nSqlAfter\n";
    const Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 0) << o.err.toStdString() << ReadText(Path("job.log")).toStdString();
    // Two rows from people3 and three from peoplefp.
    EXPECT_TRUE(o.out.startsWith("read 5, inserted 5,")) << o.out.toStdString();
    db::ConnectionSettings s;
    s.providerName = "SQLITE";
    s.database = db_;
    auto session = db::Session::open(s);
    // Sorted by rowid, the rows come back in the order of loading, which shows that the tables
    // were read in the order the script lists them. The memo is cut to 16 characters to keep the
    // long one short.
    auto rows = session->prepare(
        "SELECT COALESCE(NAME, '<null>'), AMOUNT, COALESCE(BORN, '<null>'), "
        "COALESCE(substr(NOTES, 1, 16), '<null>') FROM PEOPLE ORDER BY rowid",
        db::Markers::None);
    auto cursor = rows->open();
    QStringList got;
    while (cursor->next()) {
        got << QStringList{cursor->text(0), cursor->text(1), cursor->text(2), cursor->text(3)}.join(u'|');
    }
    // The expected texts cover accented letters, a date before 1900, a line end inside a memo and
    // a row of nulls.
    EXPECT_EQ(got, (QStringList{"Müller|12.5|1899-12-31|Grüße\r\naus Köln",
                                "Ærø Ø|1234567.89|2026-02-28|xxxxxxxxxxxxxxxx",
                                "Müller|12.5|1899-12-31|Grüße\r\naus Köln",
                                "<null>|-0.25|<null>|<null>",
                                "Ærø Ø|1234567.89|2026-02-28|xxxxxxxxxxxxxxxx"}));

    // A script that lists some fields in another order gets the columns of their names,
    // and a name the table lacks fails the job before its first row.
    Exec("DELETE FROM PEOPLE");
    // Two steps fill this text: the folder goes into %1 here, and each run puts its own field list
    // into %2.
    const QString some =
        QStringLiteral(
            "Datasource\n\nDataSourceType=DBF\nDirectory=%1\nSourceIsTable=True\n"
            "SourceTables=people3.dbf\nReadAllTables=True\n\nSourceFields\n\n%2\n"
            "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=PEOPLE\n"
            "TransformationType=ADD\n\n")
            .arg(Path("job"));
    // BORN is listed before NAME. Bound by position, the dates would end up in the name column.
    const Outcome reordered =
        RunScript(some.arg(":[BORN]=[0,0]\n:[NAME]=[0,0]\n") + Block("NAME", "[NAME]") +
                  Block("BORN", "[BORN]") + "SqlBefore\n\nSqlAfter\n");
    EXPECT_EQ(reordered.exit, 0) << reordered.err.toStdString();
    // Uses the session opened before this job ran; a newly prepared statement sees the rows that
    // were committed since.
    auto check = session->prepare("SELECT NAME, BORN FROM PEOPLE ORDER BY rowid", db::Markers::None);
    auto named = check->open();
    QStringList loaded;
    while (named->next()) {
        loaded << named->text(0) + u'|' + named->text(1);
    }
    EXPECT_EQ(loaded, (QStringList{"Müller|1899-12-31", "Ærø Ø|2026-02-28"}));
    // The only listed field does not exist in the table.
    const Outcome missing = RunScript(some.arg(":[ZZ]=[0,0]\n") + Block("NAME", "[ZZ]") +
                                      "SqlBefore\n\nSqlAfter\n");
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains("The source has no field [ZZ] of the job script")) << missing.err.toStdString();
}

TEST_F(RunJobTest, AnAccessFileIsLoaded) {
    // The databases are unpacked into the job's folder under names of the test's own.
    testing::UnpackAccessFixture("test-V2010.accdb", Path("job"), "test.accdb");
    testing::UnpackAccessFixture("testEmoticonsV2010.accdb", Path("job"), "emoji.accdb");
    Exec("CREATE TABLE T1 (A VARCHAR(20), C INTEGER, F DOUBLE, G DATE, H NUMERIC, I BOOLEAN)");
    // The %1 for the file stays open, so that the same script can serve both databases.
    const QString script =
        QStringLiteral(
            "Datasource\n\nDataSourceType=ACCESS\nAccessVersion=1\nSourceFile=%1\n"
            "SourceIsTable=True\nSourceTables=Table1\nReadAllTables=True\n\nSourceFields\n\n"
            ":[A]=[0,0]\n:[C]=[0,0]\n:[F]=[0,0]\n:[G]=[0,0]\n:[H]=[0,0]\n:[I]=[0,0]\n\n"
            "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=T1\n"
            "TransformationType=ADD\n\n") +
        Block("A", "[A]") + Block("C", "[C]") + Block("F", "[F]") + Block("G", "[G]") +
        Block("H", "[H]") + Block("I", "[I]") + "SqlBefore\n\nSqlAfter\n";
    const Outcome o = RunScript(script.arg(Path("job/test.accdb")));
    // Without the driver there is nothing to test, so the test is skipped. Where
    // KESTRAVA_REQUIRE_SERVERS is set, the missing driver is a failure instead, so that a machine
    // meant to run everything does not pass by skipping.
    if (o.err.contains("Can't open lib 'Microsoft Access Driver")) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "no mdbtools ODBC driver registered (scripts/services.d/50-odbc)";
        }
        GTEST_SKIP() << "no mdbtools ODBC driver registered";
    }
    EXPECT_EQ(o.exit, 0) << o.err.toStdString() << ReadText(Path("job.log")).toStdString();
    EXPECT_TRUE(o.out.startsWith("read 2, inserted 2,")) << o.out.toStdString();
    // The number of records is written to the log as well, and it agrees with the two rows read.
    EXPECT_TRUE(ReadText(Path("job.log")).contains("Data Source has: 2 Record(s)"));
    db::ConnectionSettings s;
    s.providerName = "SQLITE";
    s.database = db_;
    auto session = db::Session::open(s);
    auto rows = session->prepare("SELECT A, C, F, G, H, I FROM T1 ORDER BY A", db::Markers::None);
    auto cursor = rows->open();
    QStringList got;
    while (cursor->next()) {
        QStringList cells;
        // Six is the number of columns in the select above.
        for (int i = 0; i < 6; ++i) {
            cells << cursor->text(i);
        }
        got << cells.join(u'|');
    }
    // Sorted by A. Booleans come back as 0 and 1, and dates without a time of day.
    EXPECT_EQ(got, (QStringList{"a|0|0|1981-12-12|0|0", "abcdefg|2|444.555|1974-09-21|3.5|1"}));

    // What the driver would misread fails the job with the reason.
    const Outcome emoji =
        RunScript(QString(script).replace("Table1", "data").arg(Path("job/emoji.accdb")));
    EXPECT_EQ(emoji.exit, 1);
    // The log holds both runs by now; only the second one can have written the text looked for.
    const QString log = ReadText(Path("job.log"));
    EXPECT_TRUE(log.contains("The Access driver cannot read characters outside the Basic "
                             "Multilingual Plane (such as emoji): field data of table data, "
                             "record 1"))
        << log.toStdString();
}

// An HL7 job that has no response file to answer with fails at its start:
// no port, no SQL before, exit status 1. (The SQL after is logged, as for
// every job that fails before its target is loaded, but not run.)
TEST_F(RunJobTest, AnHL7ListenerWithoutItsResponseFileFailsAtItsStart) {
    Exec("CREATE TABLE INBOX (BODY VARCHAR(200))");
    WriteBytes(Path("job/job.tjs"),
               ("Datasource\n\nDataSourceType=APPLICATION\n\nSourceFields\n\n:[Data]=[0,0]\n\n"
                "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=INBOX\n"
                "TransformationType=ADD\n\n" +
                Block("BODY", "[Data]") +
                "SqlBefore\n\nINSERT INTO INBOX VALUES ('before')\nSqlAfter\n\n"
                "INSERT INTO INBOX VALUES ('after')\n")
                   .toUtf8());
    // A file that does not exist, no option at all, and a folder in place of a file. `named` is
    // the full path the log must show, empty where no file was given.
    const struct {
        const char* what;
        QStringList option;
        QString named;
    } cases[] = {
        {"missing", {"--response-file", "../job/missing.hl7"}, Path("job/missing.hl7")},
        {"not given", {}, {}},
        {"a folder", {"--response-file", "../job"}, Path("job")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path("job.log"));
        // Port 0 stands for any free port, so a port already in use cannot be what makes the job
        // fail.
        const Outcome o =
            Run(QStringList{"--source-kind", "hl7", "--server", "127.0.0.1", "--port", "0"} +
                c.option + QStringList{"../job/job.tjs", "../job.log"});
        EXPECT_EQ(o.exit, 1) << o.err.toStdString();
        const QString log = ReadText(Path("job.log"));
        // The log drops a line's trailing blank.
        const QString line =
            "\tFile not found:" + (c.named.isEmpty() ? QString() : " " + c.named) + "\r\n";
        EXPECT_TRUE(log.contains(line)) << log.toStdString();
        EXPECT_FALSE(log.contains("Import is finished")) << log.toStdString();
        // SQL is logged with its text, so the absence of this value shows that the SQL before was
        // not even reached. The value 'after' is not checked in the log, only through the table.
        EXPECT_FALSE(log.contains("('before')")) << log.toStdString();
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = db_;
        auto session = db::Session::open(s);
        auto count = session->prepare("SELECT COUNT(*) FROM INBOX", db::Markers::None);
        auto cursor = count->open();
        ASSERT_TRUE(cursor->next());
        // Either of the two INSERT statements would have left a row here.
        EXPECT_EQ(cursor->text(0), "0") << "SQL before or after ran";
    }
}

// A real database (the Chinook sample's SQLite file) into SQLite: every value of
// every invoice as the source holds it, nulls and non-ASCII texts among them.
TEST_F(RunJobTest, ARealDatabaseLoadsValueForValue) {
    const QString chinook = QStringLiteral(KESTRAVA_SOURCE_DIR "/testdata/engine/chinook/Chinook_Sqlite.sqlite");
    // This one list makes the source fields, the blocks and the selects that are compared, so all
    // three name the same columns in the same order.
    const QStringList columns{"InvoiceId",    "CustomerId",  "InvoiceDate",    "BillingAddress",
                              "BillingCity",  "BillingState", "BillingCountry", "BillingPostalCode",
                              "Total"};
    Exec("CREATE TABLE INV (InvoiceId INTEGER, CustomerId INTEGER, InvoiceDate DATETIME, "
         "BillingAddress NVARCHAR(70), BillingCity NVARCHAR(40), BillingState NVARCHAR(40), "
         "BillingCountry NVARCHAR(40), BillingPostalCode NVARCHAR(10), Total NUMERIC(10,2))");
    QString fields;
    QString blocks;
    for (const QString& c : columns) {
        // Source and target columns have the same names; only the brackets differ.
        fields += ":[" + c + "]=[0,0]\n";
        blocks += Block(c, "[" + c + "]");
    }
    const Outcome o = RunScript(
        "Datasource\n\nDataSourceType=SQLITE\nDatabase=" + chinook +
        "\nSourceIsTable=True\nSourceTable=Invoice\nSourceTables=Invoice\n\nSourceFields\n\n" +
        fields +
        "\nDataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=INV\n"
        "TransformationType=ADD\n\n" +
        blocks + "SqlBefore\n\nSqlAfter\n");
    EXPECT_EQ(o.exit, 0) << o.err.toStdString() << ReadText(Path("job.log")).toStdString();
    EXPECT_TRUE(o.out.startsWith("read 412, inserted 412,")) << o.out.toStdString();
    // Reads either database with the same columns and the same order, so that two equal lists mean
    // equal tables.
    const auto rows = [&](const QString& file, const QString& table) {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = file;
        auto session = db::Session::open(s);
        auto statement = session->prepare(
            "SELECT " + columns.join(", ") + " FROM " + table + " ORDER BY InvoiceId",
            db::Markers::None);
        auto cursor = statement->open();
        QStringList all;
        while (cursor->next()) {
            QStringList row;
            for (int i = 0; i < int(columns.size()); ++i) {
                // Null and empty text are kept apart, so a null that was loaded as "" makes the
                // rows differ.
                row << (cursor->isNull(i) ? QStringLiteral("<null>") : cursor->text(i));
            }
            all << row.join(u'|');
        }
        return all;
    };
    const QStringList source = rows(chinook, "Invoice");
    // Checked first, because two empty lists would also be equal.
    ASSERT_EQ(source.size(), 412);
    EXPECT_EQ(rows(db_, "INV"), source);
}

// What run_job writes to standard error while a job of two seconds runs,
// with standard error a terminal or a pipe.
TEST_F(RunJobTest, ProgressOnlyOnATerminal) {
    // 1000 rows of at least two milliseconds each take two seconds or more, which is past the one
    // second after which progress is shown.
    QByteArray csv = "id,name\r\n";
    for (int i = 1; i <= 1000; ++i) {
        csv += QByteArray::number(i) + ",n\r\n";
    }
    WriteBytes(Path("job/people.csv"), csv);
    WriteBytes(Path("job/job.tjs"),
               Script({}, Block("NAME", "NAME") + kSlowField, "APPLICATION").toUtf8());
    // Both names are made before the fork, so the child has nothing left to do but start the
    // program.
    const QByteArray script = Path("job/job.tjs").toLocal8Bit();
    const QByteArray log = Path("job.log").toLocal8Bit();

    // A terminal: the job runs on the slave side of a pseudo terminal.
    int master = -1;
    // Forks a child whose standard input, output and error are all the new terminal. What it
    // writes arrives at `master`, figures and progress in one stream.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(KESTRAVA_RUN_JOB, KESTRAVA_RUN_JOB, script.constData(), log.constData(), nullptr);
        // Reached only if the program could not be started. _exit leaves without running the test
        // program's own exit handlers, and 127 fails the status check below.
        _exit(127);
    }
    QByteArray screen;
    char buffer[4096];
    // Reading while the job runs keeps the terminal's buffer from filling up and blocking it. The
    // loop ends on 0 or on an error, and an error is what Linux gives once the other side is
    // closed.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        screen.append(buffer, n);
    }
    int status = 0;
    // Collects the child, so its status is known and no zombie is left behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.toStdString();
    // The carriage return before the text means that a progress line is drawn over the previous
    // one.
    EXPECT_TRUE(screen.contains("\r600 rows, ")) << screen.toStdString();
    EXPECT_TRUE(screen.contains(" rows/s, ")) << screen.toStdString();
    // ESC [K clears the rest of the line, so a shorter text leaves no remains of a longer one. The
    // percent sign shows that the share of the source was known.
    EXPECT_TRUE(screen.contains("%\x1b[K")) << screen.toStdString();
    // The summary follows on a cleared line.
    EXPECT_TRUE(screen.contains("\r\x1b[Kread 1000, inserted 1000,")) << screen.toStdString();

    // The same script with pipes: standard error stays empty although the job takes just as long.
    const Outcome piped = Run({QString::fromLocal8Bit(script), QString::fromLocal8Bit(log)});
    EXPECT_EQ(piped.exit, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out,
              "read 1000, inserted 1000, updated 0, deleted 0, rejected 0, filtered 0\n");
}

// The README's job script, as a new user copies it.
TEST_F(RunJobTest, TheReadmeScriptRunsAsTheReadmeSays) {
    // The script is taken from the README itself, so a change there that breaks the example fails
    // this test.
    const QStringList readme = ReadText(KESTRAVA_SOURCE_DIR "/README.md").split(u'\n');
    // Matches a whole line: four blanks and the word, as in an indented code block of Markdown.
    const qsizetype first = readme.indexOf("    Datasource");
    ASSERT_GE(first, 0) << "no job script in the README";
    QString script;
    // The block goes on over blank lines and ends at the first text that is not indented.
    for (qsizetype i = first;
         i < readme.size() && (readme[i].startsWith("    ") || readme[i].isEmpty()); ++i) {
        // Drops the indentation; an empty line stays empty and keeps its place in the script.
        script += readme[i].mid(4) + u'\n';
    }
    // Set before the first Exec, so that the table is created in the database this script loads.
    db_ = Path("job/orders.db");
    Exec("CREATE TABLE Orders (CUSTOMERID VARCHAR(10), AMOUNT DECIMAL(10,2))");
    // The header ends with CRLF and the first row with LF alone, and both rows must still be read.
    // C2 has no amount and is loaded, not rejected.
    WriteBytes(Path("job/Orders.csv"), "customerid,amount\r\nC1,12.5\nC2,\r\n");
    const Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 0) << o.err.toStdString() << ReadText(Path("job.log")).toStdString();
    EXPECT_EQ(o.out, "read 2, inserted 2, updated 0, deleted 0, rejected 0, filtered 0\n");
    // A new user's first run should give no warnings, not even ones that are written to the log
    // alone.
    EXPECT_FALSE(ReadText(Path("job.log")).contains("Warning\t"));
}

}  // namespace
}  // namespace kestrava
