// run_job as a user runs it: the real program on job scripts and CSV files of
// a temporary folder, into an SQLite file or the host, from another folder.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <csignal>

#include "platform/db/session.h"

namespace kestrava {
namespace {

struct Outcome {
    int exit = -1;
    QString out;
    QString err;
};

// The number (from 1) of the first line of `text` that starts with `start`.
QString LineOf(const QString& text, const QString& start) {
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(start)) {
            return QString::number(i + 1);
        }
    }
    return QStringLiteral("none");
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One field block.
QString Block(const QString& field, const QString& mappedTo, const QString& ifNull = "Ignore",
              const QString& mapping = "Mapped To", const QString& calculated = {}) {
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

class RunJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("job"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("elsewhere"));
        db_ = Path("job/people.db");
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A CSV of ID,NAME rows into the SQLite table PEOPLE (or the host), by
    // names relative to the script's folder.
    QString Script(const QString& extraTarget = {}, const QString& blocks = {},
                   const QString& target = "SQLITE") const {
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

    void Table() const { Exec("CREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(20), SLOW INTEGER)"); }

    void Exec(const QString& sql) const {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = db_;
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
        db::Session::open(s)->execute(sql);
    }

    QStringList Rows() const {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = db_;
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

    // run_job with `args`, started in the folder "elsewhere".
    Outcome Run(const QStringList& args) const {
        QProcess p;
        p.setWorkingDirectory(Path("elsewhere"));
        p.start(KESTRAVA_RUN_JOB, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "run_job crashed";
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The script written as job/job.tjs and run by relative names.
    Outcome RunScript(const QString& script) const {
        WriteBytes(Path("job/job.tjs"), script.toUtf8());
        return Run({"../job/job.tjs", "../job.log"});
    }

    QTemporaryDir dir_;
    QString db_;
};

TEST_F(RunJobTest, ExitStatusSaysWhetherTheJobSucceededRejectedRowsOrFailed) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,Bob\r\n");
    Outcome o = RunScript(Script());
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "read 2, inserted 2, updated 0, deleted 0, rejected 0, filtered 0\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Rows(), QStringList({"1|Ann", "2|Bob"}));
    EXPECT_TRUE(ReadText(Path("job.log")).startsWith("Information\t"));

    WriteBytes(Path("job/people.csv"), "id,name\r\n3,Cy\r\n4,\r\n5,\r\n");
    o = RunScript(Script());
    EXPECT_EQ(o.exit, 2);
    EXPECT_EQ(o.out,
              "read 3, inserted 1, updated 0, deleted 0, rejected 2, filtered 0; rejected "
              "records in " +
                  Path("job.log.rejected") + "\n");
    // The first of the job's Error lines.
    EXPECT_EQ(o.err, "Error: Record/Line:2 Record Rejected: Field: NAME can't contain null\n");
    EXPECT_EQ(ReadText(Path("job.log.rejected")), "\"4\",\"\"\r\n\"5\",\"\"\r\n");

    QFile::remove(Path("job/people.csv"));
    o = RunScript(Script());
    EXPECT_EQ(o.exit, 1);
    // The reason first; the rollback that follows from it may come after.
    EXPECT_TRUE(o.err.startsWith("Error: Could not find any File(s) to read\n"))
        << o.err.toStdString();
    EXPECT_EQ(o.out, "read 0, inserted 0, updated 0, deleted 0, rejected 0, filtered 0\n");
}

TEST_F(RunJobTest, HelpAndUsage) {
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: run_job [OPTION...] SCRIPT LOGFILE\n"));
    EXPECT_TRUE(help.out.contains("  --source-kind KIND"));
    EXPECT_TRUE(help.out.contains("  2  the job succeeded, but rejected rows"));
    const Outcome usage = Run({"only-one"});
    EXPECT_EQ(usage.exit, 1);
    EXPECT_TRUE(usage.err.startsWith("Usage: run_job [OPTION...] SCRIPT LOGFILE\n"));
    const Outcome unknown = Run({"--source-kind", "CSV", "a", "b"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(unknown.err, "--source-kind: 'CSV' is not a source kind\n");
}

TEST_F(RunJobTest, ALogThatCannotBeCreatedFailsTheStart) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    WriteBytes(Path("job/job.tjs"), Script().toUtf8());
    for (const QString& log : {Path("missing/job.log"), Path("job")}) {
        SCOPED_TRACE(log.toStdString());
        const Outcome o = Run({Path("job/job.tjs"), log});
        EXPECT_EQ(o.exit, 1);
        EXPECT_TRUE(o.err.startsWith("Error: Cannot access(Create) log file " + log))
            << o.err.toStdString();
    }
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(RunJobTest, ScriptsThatCannotRunSayWhyAndLeaveTheTargetAlone) {
    Table();
    Exec("INSERT INTO PEOPLE (ID, NAME) VALUES (9, 'kept')");
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    const QString script =
        Script("SQL_SEPARATOR=").replace("SqlBefore\n\n", "SqlBefore\n\nDELETE FROM PEOPLE\n");
    const QString file = Path("job/job.tjs");
    const QString truncated = script.left(script.indexOf("IfNull=Reject"));
    QString noSourceFields = script;
    noSourceFields.remove(":ID=[1,10]\n:NAME=[11,20]\n");
    struct Case {
        const char* name;
        QByteArray script;
        QString error;
    };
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
         Script("SQL_SEPARATOR=", Block("ID", "ID") +
                                      Block("NAME", {}, "Reject", "Calculated", "1 +* NAME"))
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
         QString(script).replace("WriteRejected=True", "WriteRejected=True\nFilter=NAME = ").toUtf8(),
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
        EXPECT_EQ(o.err, c.error) << o.err.toStdString();
        EXPECT_EQ(Rows(), QStringList({"9|kept"}));
    }
}

// The Warnings that name a line of the script reach standard error as well
// as the log.
TEST_F(RunJobTest, ScriptWarningsReachTheLogAndStandardError) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n");
    const QString script =
        Script("ComitData=True\nTransformatonType=ADD", Block("ID", "ID") + Block("NAME", "NAM"))
            .replace("SourceFile=", "LineTerminater={LF}\nSourceFile=");
    const Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 0) << o.err.toStdString();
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
        EXPECT_TRUE(log.contains("\t" + w + "\r\n")) << log.toStdString();
        err += "Warning: " + w + "\n";
    }
    EXPECT_EQ(o.err, err);
    EXPECT_EQ(Rows(), QStringList({"1|<null>"}));
}

// A field mapped to no source field reads no value: it is null, and its
// IfNull decides what becomes of the row.
TEST_F(RunJobTest, AFieldMappedToNoSourceFieldIsNullAndItsIfNullApplies) {
    Table();
    WriteBytes(Path("job/people.csv"), "id,name\r\n1,Ann\r\n2,Bob\r\n");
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

// Without LineTerminator the first line end outside quotes decides, however
// far it is; a file that gives no row says so.
TEST_F(RunJobTest, LineEndsAreTakenFromTheFirstLineEnd) {
    Table();
    const QString lf = "\tThe file's lines end with LF alone";
    const QString cr = "\tThe file's lines end with CR alone";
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
        QFile::remove(Path("job.log"));
        WriteBytes(Path("job/people.csv"), c.csv);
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
    ASSERT_TRUE(QDir(dir_.path()).mkpath("job.log.rejected"));
    const Outcome o = RunScript(Script());
    EXPECT_EQ(o.exit, 1);
    EXPECT_TRUE(o.err.contains("Error: Cannot access(Create) file of rejected records" +
                               Path("job.log.rejected") + " Cannot open file \"" +
                               Path("job.log.rejected") + "\": Is a directory\n"))
        << o.err.toStdString();
    // The summary names no file that is not there.
    EXPECT_EQ(o.out, "read 2, inserted 0, updated 0, deleted 0, rejected 1, filtered 0\n");
}

// The log of a job that is killed says how far it came: its start lines and
// every error line before the kill are in the file.
TEST_F(RunJobTest, ALogOfAKilledJobHoldsItsLinesSoFar) {
    QByteArray csv = "id,name\r\n1,\r\n";
    for (int i = 2; i <= 100000; ++i) {
        csv += QByteArray::number(i) + ",n\r\n";
    }
    WriteBytes(Path("job/people.csv"), csv);
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        QFile::remove(Path("job.log"));
        WriteBytes(
            Path("job/job.tjs"),
            Script({}, Block("NAME", "NAME", "Reject") + kSlowField, "APPLICATION").toUtf8());
        QProcess p;
        p.start(KESTRAVA_RUN_JOB, {Path("job/job.tjs"), Path("job.log")});
        ASSERT_TRUE(p.waitForStarted());
        const QString rejected = "Record/Line:1 Record Rejected: Field: NAME can't contain null";
        QElapsedTimer waited;
        waited.start();
        while (!ReadText(Path("job.log")).contains(rejected) && waited.elapsed() < 60000 &&
               p.state() == QProcess::Running) {
            QThread::msleep(20);
        }
        ASSERT_EQ(p.state(), QProcess::Running) << "the job ended before it was killed";
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString log = ReadText(Path("job.log"));
        if (sig == SIGTERM) {
            // Stopped as a host stops a job: its figures and exit status 1.
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(log.contains("Execution Aborted")) << log.toStdString();
            EXPECT_TRUE(p.readAllStandardOutput().startsWith("read "));
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(log.startsWith("Information\t")) << log.toStdString();
        EXPECT_TRUE(log.contains("\tStarting...\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("\tTarget Table: PEOPLE\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("Error\t")) << log.toStdString();
        EXPECT_TRUE(log.contains(rejected)) << log.toStdString();
        EXPECT_FALSE(log.contains("Import is finished"));
    }
}

// A listener job, which a script cannot name, through the options; SIGINT
// stops it and keeps every message it answered.
TEST_F(RunJobTest, AnHL7ListenerRunsFromOptionsUntilSIGINT) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    Exec("CREATE TABLE INBOX (BODY VARCHAR(200))");
    WriteBytes(Path("job/ack.hl7"), "MSA|AA");
    WriteBytes(Path("job/job.tjs"),
               ("Datasource\n\nDataSourceType=APPLICATION\n\nSourceFields\n\n:[Data]=[0,0]\n\n"
                "DataTarget\n\nDataTargetType=SQLITE\nDatabase=people.db\nTargetTable=INBOX\n"
                "TransformationType=ADD\n\n" +
                Block("BODY", "[Data]") + "SqlBefore\n\nSqlAfter\n")
                   .toUtf8());
    asio::io_context io;
    std::uint16_t port = 0;
    {
        tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port = a.local_endpoint().port();
    }
    QProcess p;
    p.setWorkingDirectory(Path("elsewhere"));
    p.start(KESTRAVA_RUN_JOB,
            {"--source-kind", "hl7", "--server", "127.0.0.1", "--port", QString::number(port),
             "--response-file", "../job/ack.hl7", "../job/job.tjs", "../job.log"});
    ASSERT_TRUE(p.waitForStarted());
    tcp::socket peer(io);
    QElapsedTimer waited;
    waited.start();
    boost::system::error_code ec = asio::error::not_connected;
    while (ec && waited.elapsed() < 60000 && p.state() == QProcess::Running) {
        peer = tcp::socket(io);
        peer.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) {
            QThread::msleep(20);
        }
    }
    ASSERT_FALSE(ec) << ReadText(Path("job.log")).toStdString();
    const std::string ack = "\x0bMSA|AA\x1c\r";
    for (int i = 0; i < 3; ++i) {
        asio::write(peer, asio::buffer("\x0bMSH|" + std::to_string(i) + "\x1c\r"));
        std::string reply(ack.size(), '\0');
        asio::read(peer, asio::buffer(reply));
        EXPECT_EQ(reply, ack);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("read 3, inserted 3,"));
    db::ConnectionSettings s;
    s.providerName = "SQLITE";
    s.database = db_;
    auto session = db::Session::open(s);
    auto count = session->prepare("SELECT COUNT(*) FROM INBOX", db::Markers::None);
    auto cursor = count->open();
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->text(0), "3");
}

// What run_job writes to standard error while a job of two seconds runs,
// with standard error a terminal or a pipe.
TEST_F(RunJobTest, ProgressOnlyOnATerminal) {
    QByteArray csv = "id,name\r\n";
    for (int i = 1; i <= 1000; ++i) {
        csv += QByteArray::number(i) + ",n\r\n";
    }
    WriteBytes(Path("job/people.csv"), csv);
    WriteBytes(Path("job/job.tjs"),
               Script({}, Block("NAME", "NAME") + kSlowField, "APPLICATION").toUtf8());
    const QByteArray script = Path("job/job.tjs").toLocal8Bit();
    const QByteArray log = Path("job.log").toLocal8Bit();

    // A terminal: the job runs on the slave side of a pseudo terminal.
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(KESTRAVA_RUN_JOB, KESTRAVA_RUN_JOB, script.constData(), log.constData(), nullptr);
        _exit(127);
    }
    QByteArray screen;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        screen.append(buffer, n);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.toStdString();
    EXPECT_TRUE(screen.contains("\r600 rows, ")) << screen.toStdString();
    EXPECT_TRUE(screen.contains(" rows/s, ")) << screen.toStdString();
    EXPECT_TRUE(screen.contains("%\x1b[K")) << screen.toStdString();
    // The summary follows on a cleared line.
    EXPECT_TRUE(screen.contains("\r\x1b[Kread 1000, inserted 1000,")) << screen.toStdString();

    const Outcome piped = Run({QString::fromLocal8Bit(script), QString::fromLocal8Bit(log)});
    EXPECT_EQ(piped.exit, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out,
              "read 1000, inserted 1000, updated 0, deleted 0, rejected 0, filtered 0\n");
}

// The README's job script, as a new user copies it.
TEST_F(RunJobTest, TheReadmeScriptRunsAsTheReadmeSays) {
    const QStringList readme = ReadText(KESTRAVA_SOURCE_DIR "/README.md").split(u'\n');
    const qsizetype first = readme.indexOf("    Datasource");
    ASSERT_GE(first, 0) << "no job script in the README";
    QString script;
    for (qsizetype i = first;
         i < readme.size() && (readme[i].startsWith("    ") || readme[i].isEmpty()); ++i) {
        script += readme[i].mid(4) + u'\n';
    }
    db_ = Path("job/orders.db");
    Exec("CREATE TABLE Orders (CUSTOMERID VARCHAR(10), AMOUNT DECIMAL(10,2))");
    WriteBytes(Path("job/Orders.csv"), "customerid,amount\r\nC1,12.5\nC2,\r\n");
    const Outcome o = RunScript(script);
    EXPECT_EQ(o.exit, 0) << o.err.toStdString() << ReadText(Path("job.log")).toStdString();
    EXPECT_EQ(o.out, "read 2, inserted 2, updated 0, deleted 0, rejected 0, filtered 0\n");
    EXPECT_FALSE(ReadText(Path("job.log")).contains("Warning\t"));
}

}  // namespace
}  // namespace kestrava
