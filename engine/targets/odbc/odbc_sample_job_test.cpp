// The demo host's sample job: a delimited Orders.csv into the table Orders of
// the data source ODBC_FOXPRO_TARLX, on the SQLite, PostgreSQL and MariaDB
// drivers.
//
// The driver manager reads odbc.ini once per process, so one process cannot
// see ODBC_FOXPRO_TARLX on three drivers. ODBCSampleJob writes a private
// odbc.ini for one driver and runs the suite ODBCSampleJobSuite in a new
// process of this test program with ODBCINI pointing at it; the suite skips
// when it is not run that way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "engine/driver/zub_importer.h"
#include "engine/targets/odbc/testing/odbc_test_session.h"
#include "examples/orders/demo_script.h"

namespace kestrava {
namespace {

constexpr char kDataSource[] = "ODBC_FOXPRO_TARLX";
constexpr char kDriverVariable[] = "KESTRAVA_SAMPLE_JOB_DRIVER";

struct ScriptOptions {
    QString transformation = "ADD";
    // ORDERNO is the key field.
    bool keyed = false;
    // Left out of the script when not set, as in the demo host's script.
    std::optional<bool> commitData;
    bool abortOnError = false;
    // Further lines of the target section.
    QStringList targetLines;
    QStringList sqlBefore;
    QStringList sqlAfter;
};

// The demo host's script reading `sourceFile`; `options` at their defaults
// change nothing else.
QStringList SampleScript(const QString& sourceFile, const ScriptOptions& options = {}) {
    QStringList s = examples::DemoScript();
    const auto at = [&s](const QString& line, qsizetype from = 0) {
        const qsizetype i = s.indexOf(line, from);
        if (i < 0) {
            throw std::logic_error("the demo script has no line " + line.toStdString());
        }
        return i;
    };
    s[at("SourceFile=Orders.csv")] = "SourceFile=" + sourceFile;
    s[at("TransformationType=ADD")] = "TransformationType=" + options.transformation;
    if (options.keyed) {
        s[at("Key=False", at("Field=ORDERNO"))] = "Key=True";
    }
    QStringList target;
    if (options.commitData) {
        target << QStringLiteral("CommitData=") + (*options.commitData ? "True" : "False");
    }
    target << options.targetLines;
    for (qsizetype i = at("SQL_SEPARATOR="); const QString& line : target) {
        s.insert(i++, line);
    }
    if (options.abortOnError) {
        s.insert(at("ExcelSheet=") + 1, "AbortOnError=True");
    }
    for (qsizetype i = at("SqlBefore") + 2; const QString& line : options.sqlBefore) {
        s.insert(i++, line);
    }
    if (!options.sqlAfter.isEmpty()) {
        s << "" << options.sqlAfter;
    }
    return s;
}

// ---------------------------------------------------------------------------
// The suite of one driver, in the process ODBCSampleJob starts.

constexpr char kHeader[] = "CUSTOMERID,ORDERNO,ORDERDATE,AMOUNT\r\n";

struct JobRun {
    bool ok = false;
    QString error;
    QString firstError;
    QString log;
    QString rejected;
};

class ODBCSampleJobSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kDriverVariable)) {
            GTEST_SKIP() << "runs in the process ODBCSampleJob starts";
        }
        ASSERT_TRUE(dir_.isValid());
        Db().Exec("DROP TABLE IF EXISTS Orders");
        Db().Exec(
            "CREATE TABLE Orders (CUSTOMERID VARCHAR(10), ORDERNO INTEGER NOT NULL PRIMARY KEY, "
            "ORDERDATE TIMESTAMP(3) NULL, AMOUNT DECIMAL(10,2))");
    }
    void TearDown() override {
        if (qEnvironmentVariableIsSet(kDriverVariable)) {
            Db().Exec("DROP TABLE IF EXISTS Orders");
        }
    }

    // The data source's user and password are those of its odbc.ini entry,
    // as the script names none.
    testing::ODBCTestSession& Db() {
        if (!db_) {
            db_.emplace(kDataSource, QString(), QString());
        }
        return *db_;
    }

    void InsertExisting() {
        Db().Exec(
            "INSERT INTO Orders VALUES ('ALFKI', 10643, '1997-08-25 00:00:00', 814.50), "
            "('BONAP', 10730, '1997-11-17 00:00:00', 484.26)");
    }

    QStringList Table() {
        return Db().Rows(
            "SELECT CUSTOMERID, ORDERNO, ORDERDATE, AMOUNT FROM Orders ORDER BY ORDERNO");
    }

    // Writes `lines` (after the header) as Orders.csv and runs the script
    // made with `options` through the job driver, as the demo host's
    // "Execute" does (the script's connection is used).
    JobRun Run(const QByteArray& lines, const ScriptOptions& options = {},
               const TPreviewEvent& preview = nullptr, bool checkData = false) {
        const QString number = QString::number(++runs_);
        const QString csvName = dir_.filePath("Orders" + number + ".csv");
        QFile csv(csvName);
        EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
        // The byte-order mark tells the text source the file is UTF-8.
        csv.write("\xef\xbb\xbf" + QByteArray(kHeader) + lines);
        csv.close();
        JobRun run;
        {
            tZUBImporter d;
            d.SetWriteLog(true);
            d.SetLogFile(dir_.filePath("job" + number + ".log"));
            d.SetRejectedFile(dir_.filePath("rejected" + number + ".txt"));
            d.SetParseConnection(true);
            d.DecodeScript(SampleScript(csvName, options));
            d.SetWriteRejected(true);
            d.SetRConnection(d.RConnection());
            d.SetWConnection(d.WConnection());
            EXPECT_NE(d.Importer(), nullptr);
            d.SetCheckData(checkData);
            d.SetonPreview(preview);
            run.ok = d.ImportData(run.error);
            d.WriteStatistics();
            run.firstError = d.FirstError();
        }
        run.log = ReadText(dir_.filePath("job" + number + ".log"));
        run.rejected = ReadText(dir_.filePath("rejected" + number + ".txt"));
        return run;
    }

    static QString ReadText(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private:
    QTemporaryDir dir_;
    std::optional<testing::ODBCTestSession> db_;
    int runs_ = 0;
};

TEST_F(ODBCSampleJobSuite, TheDemoScriptLoadsOrdersCsv) {
    const JobRun run =
        Run("ALFKI,10643,25/08/1997,814.50\r\n"
            "\"BONAP, SA\",10730,17/11/1997,484.26\r\n"
            "Zo\xc3\xab \xc3\x85"
            "B,10731,29/02/1996,0.05\r\n");
    EXPECT_TRUE(run.ok) << run.error.toStdString() << run.log.toStdString();
    EXPECT_EQ(Table(), QStringList({"ALFKI|10643|1997-08-25 00:00:00.000|814.5",
                                    "BONAP, SA|10730|1997-11-17 00:00:00.000|484.26",
                                    QString::fromUtf8("Zo\xc3\xab \xc3\x85"
                                                      "B|10731|1996-02-29 00:00:00.000|0.05")}))
        << run.log.toStdString();
}

TEST_F(ODBCSampleJobSuite, EachTransformationType) {
    struct Case {
        const char* type;
        QByteArray lines;
        QStringList table;
    };
    const QString alfki = "ALFKI|10643|1997-08-25 00:00:00.000|814.5";
    const QString bonap = "BONAP|10730|1997-11-17 00:00:00.000|484.26";
    const QString changed = "CHANGED|10643|2001-02-03 00:00:00.000|1";
    const QString added = "NEW|10800|2001-02-03 00:00:00.000|2.5";
    const QByteArray changeAndAdd =
        "CHANGED,10643,03/02/2001,1.00\r\n"
        "NEW,10800,03/02/2001,2.50\r\n";
    const std::vector<Case> cases = {
        {"ADD", "NEW,10800,03/02/2001,2.50\r\n", {alfki, bonap, added}},
        {"ADDONLY", changeAndAdd, {alfki, bonap, added}},
        {"ADDUPDATE", changeAndAdd, {changed, bonap, added}},
        {"UPDATE", "CHANGED,10643,03/02/2001,1.00\r\n", {changed, bonap}},
        {"DELETE", "ALFKI,10643,,\r\n", {bonap}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Db().Exec("DELETE FROM Orders");
        InsertExisting();
        ScriptOptions options;
        options.transformation = c.type;
        options.keyed = true;
        const JobRun run = Run(c.lines, options);
        EXPECT_TRUE(run.ok) << run.error.toStdString() << run.log.toStdString();
        EXPECT_EQ(Table(), c.table) << run.log.toStdString();
    }
}

TEST_F(ODBCSampleJobSuite, AFailingRowIsRejectedAndLogged) {
    // Too long for VARCHAR(10): refused before it reaches the database, so
    // the job's transaction still commits the other rows.
    const JobRun run =
        Run("ALFKI,10643,25/08/1997,814.50\r\n"
            "MUCHTOOLONGNAME,10644,25/08/1997,1.00\r\n"
            "BONAP,10730,17/11/1997,484.26\r\n");
    EXPECT_TRUE(run.log.contains(
        "Record/Line:2 Record Rejected: Field: Value 'MUCHTOOLONGNAME' is too long for field "
        "CUSTOMERID",
        Qt::CaseInsensitive))
        << run.log.toStdString();
    EXPECT_TRUE(run.rejected.contains("MUCHTOOLONGNAME")) << run.rejected.toStdString();
    EXPECT_EQ(Table(), QStringList({"ALFKI|10643|1997-08-25 00:00:00.000|814.5",
                                    "BONAP|10730|1997-11-17 00:00:00.000|484.26"}))
        << run.log.toStdString();
}

TEST_F(ODBCSampleJobSuite, ARowTheDatabaseRefusesRollsBackTheJobUnlessEveryRowCommits) {
    struct Case {
        std::optional<bool> commitData;
        bool kept;
    };
    // The demo host's script leaves CommitData out: one transaction.
    for (const Case& c : {Case{std::nullopt, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.commitData ? (*c.commitData ? "CommitData=True" : "CommitData=False")
                                  : "no CommitData");
        Db().Exec("DELETE FROM Orders");
        InsertExisting();
        ScriptOptions options;
        options.commitData = c.commitData;
        // The second row repeats an existing key.
        const JobRun run =
            Run("NEW,10800,03/02/2001,2.50\r\n"
                "AGAIN,10643,03/02/2001,1.00\r\n"
                "LATER,10801,03/02/2001,3.00\r\n",
                options);
        EXPECT_TRUE(run.log.contains("Error\t")) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("Record/Line: 2 ")) << run.log.toStdString();
        QStringList expected = {"ALFKI|10643|1997-08-25 00:00:00.000|814.5",
                                "BONAP|10730|1997-11-17 00:00:00.000|484.26"};
        if (c.kept) {
            expected << "NEW|10800|2001-02-03 00:00:00.000|2.5"
                     << "LATER|10801|2001-02-03 00:00:00.000|3";
        } else {
            EXPECT_FALSE(run.ok);
            EXPECT_TRUE(run.error.contains("Transformation was rolled back"))
                << run.error.toStdString();
            EXPECT_EQ(run.log.count("Transformation was rolled back"), 1) << run.log.toStdString();
            // No row stayed inserted, and the rows the rollback undid are
            // named (the PostgreSQL driver undoes the failed statement
            // alone, so the third row runs too).
            EXPECT_EQ(run.log.count("\tInserted: 0 Record(s)\r\n"), 1) << run.log.toStdString();
            EXPECT_EQ(run.log.count("\tRolled back: 2 Record(s)\r\n"), 1) << run.log.toStdString();
        }
        EXPECT_EQ(Table(), expected) << run.log.toStdString();
    }
}

// A check or a preview maps the rows and leaves the table as it was: SQL
// before and after do not run, nothing is loaded or committed.
TEST_F(ODBCSampleJobSuite, ACheckTouchesNothing) {
    const QStringList table = {"ALFKI|10643|1997-08-25 00:00:00.000|814.5",
                               "BONAP|10730|1997-11-17 00:00:00.000|484.26"};
    for (const bool preview : {false, true}) {
        for (const std::optional<bool> commitData : {std::optional<bool>(), std::optional(true)}) {
            SCOPED_TRACE(std::string(preview ? "preview" : "check") +
                         (commitData ? ", CommitData" : ", one transaction"));
            Db().Exec("DELETE FROM Orders");
            InsertExisting();
            ScriptOptions options;
            options.commitData = commitData;
            options.sqlBefore = {"DELETE FROM Orders"};
            options.sqlAfter = {"INSERT INTO Orders (ORDERNO) VALUES (1)"};
            int previewed = 0;
            TPreviewEvent onPreview;
            if (preview) {
                onPreview = [&previewed](const TZUBFieldDefs&, bool&, bool, std::int64_t,
                                         std::int32_t) { ++previewed; };
            }
            const JobRun run = Run("NEW,10800,03/02/2001,2.50\r\n", options, onPreview, true);
            EXPECT_TRUE(run.ok) << run.error.toStdString() << run.log.toStdString();
            EXPECT_EQ(Table(), table) << run.log.toStdString();
            EXPECT_EQ(run.log.count("\tChecking Data...\r\n"), 1) << run.log.toStdString();
            EXPECT_EQ(previewed, preview ? 1 : 0);
        }
    }
}

// A key count that fails when it runs rejects its row instead of letting
// it be inserted.
TEST_F(ODBCSampleJobSuite, AFailedKeyCountRejectsTheRow) {
    // Fails at every execution: a subquery of two rows where one is
    // expected (SQLite takes the first, but not a malformed JSON text).
    const QString failing = qEnvironmentVariable(kDriverVariable) == "sqlite"
                                ? "json('{') IS NOT NULL"
                                : "1 = (SELECT 1 UNION ALL SELECT 1)";
    for (const char* type : {"ADDONLY", "ADDUPDATE"}) {
        SCOPED_TRACE(type);
        Db().Exec("DELETE FROM Orders");
        InsertExisting();
        ScriptOptions options;
        options.transformation = type;
        options.keyed = true;
        options.commitData = true;
        options.targetLines = {
            "UseUserDefinedSQL=True", "SqlInsert=INSERT INTO Orders VALUES (?, ?, ?, ?)",
            "SqlCount=SELECT COUNT(*) FROM Orders WHERE ORDERNO = ? AND " + failing,
            "SqlUpdate=UPDATE Orders SET CUSTOMERID = ?, ORDERDATE = ?, AMOUNT = ? WHERE ORDERNO = "
            "?"};
        const JobRun run = Run("NEW,10800,03/02/2001,2.50\r\n", options);
        EXPECT_TRUE(run.ok) << run.error.toStdString() << run.log.toStdString();
        EXPECT_EQ(Table().size(), 2) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("\tRejected: 1 Record(s)\r\n")) << run.log.toStdString();
        EXPECT_TRUE(run.rejected.contains("NEW")) << run.rejected.toStdString();
    }
}

// A job stopped by AbortOnError where every row commits at once fails with a
// reason, and no Error line of the log is blank.
TEST_F(ODBCSampleJobSuite, AStoppedJobThatCommitsEveryRowSaysWhy) {
    Db().Exec("DELETE FROM Orders");
    InsertExisting();
    ScriptOptions options;
    options.commitData = true;
    options.abortOnError = true;
    const JobRun run =
        Run("NEW,10800,03/02/2001,2.50\r\n"
            "AGAIN,10643,03/02/2001,1.00\r\n"
            "LATER,10801,03/02/2001,3.00\r\n",
            options);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "Execution has failed");
    EXPECT_TRUE(run.firstError.startsWith("Record/Line: 2 ")) << run.firstError.toStdString();
    for (const QString& line : run.log.split("\r\n")) {
        if (line.startsWith("Error\t")) {
            EXPECT_FALSE(line.section(u'\t', 2).trimmed().isEmpty()) << run.log.toStdString();
        }
    }
    // The row before the stop stays; the one after it is never read.
    EXPECT_EQ(Table().size(), 3) << run.log.toStdString();
}

// A database that refuses every write ends the job at its first failure
// with one line that says so, instead of a failure for each row.
TEST_F(ODBCSampleJobSuite, ADatabaseThatRefusesWritesEndsTheJobAtTheFirstFailure) {
    const QString driver = qEnvironmentVariable(kDriverVariable);
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Db().Exec("DELETE FROM Orders");
        InsertExisting();
        ScriptOptions options;
        options.commitData = commitData;
        // The job's own session reads only.
        if (driver == "sqlite") {
            options.sqlBefore = {"PRAGMA query_only = ON"};
        } else if (driver == "pg") {
            options.sqlBefore = {commitData ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                                            : "SET TRANSACTION READ ONLY"};
        } else {
            options.sqlBefore = {"SET SESSION TRANSACTION READ ONLY"};
        }
        const JobRun run =
            Run("NEW,10800,03/02/2001,2.50\r\n"
                "NEXT,10801,03/02/2001,1.00\r\n"
                "LATER,10802,03/02/2001,3.00\r\n",
                options);
        EXPECT_FALSE(run.ok);
        QStringList errors;
        for (const QString& line : run.log.split("\r\n")) {
            if (line.startsWith("Error\t")) {
                errors << line.section(u'\t', 2);
            }
        }
        // MariaDB refuses to prepare the insert in a read-only session: the
        // start fails, saying why.
        const bool atStart = driver == "mariadb";
        const QString stopped = "The database refuses writes; the job was stopped: ";
        EXPECT_TRUE(atStart ? run.error.contains("READ ONLY") : run.error.startsWith(stopped))
            << run.error.toStdString();
        EXPECT_EQ(errors.filter(stopped).size(), atStart ? 0 : 1) << run.log.toStdString();
        EXPECT_EQ(errors.filter(QRegularExpression("^Record/Line: ")).size(), atStart ? 0 : 1)
            << run.log.toStdString();
        if (!atStart) {
            EXPECT_TRUE(run.firstError.startsWith("Record/Line: 1 "))
                << run.firstError.toStdString();
        }
        EXPECT_EQ(Table().size(), 2) << run.log.toStdString();
    }
}

// ---------------------------------------------------------------------------
// One process per driver.

// odbc.ini keys of the drivers' user and password settings.
struct CredentialKeys {
    const char* user;
    const char* password;
};

CredentialKeys KeysOf(const QString& source) {
    if (source == "pg") {
        return {"Username", "Password"};
    }
    return {"User", "Password"};
}

// The odbc.ini entry ODBC_FOXPRO_TARLX for `source`: the settings of its
// connection string, with the SQLite database moved into `dir`.
QByteArray DataSourceEntry(const testing::ODBCTestSource& source, const QTemporaryDir& dir) {
    QStringList lines = {QStringLiteral("[") + kDataSource + "]"};
    for (const QString& part : source.connectionString.split(u';', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0).trimmed();
        QString value = part.section(u'=', 1);
        if (key.compare("DRIVER", Qt::CaseInsensitive) == 0) {
            value.remove(u'{').remove(u'}');
            lines << "Driver=" + value;
        } else if (source.name == "sqlite" && key.compare("Database", Qt::CaseInsensitive) == 0) {
            lines << "Database=" + dir.filePath("orders.sqlite");
        } else {
            lines << key + "=" + value;
        }
    }
    if (!source.userName.isEmpty()) {
        const CredentialKeys keys = KeysOf(source.name);
        lines << QString(keys.user) + "=" + source.userName
              << QString(keys.password) + "=" + source.password;
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

class ODBCSampleJob : public ::testing::TestWithParam<const char*> {};

TEST_P(ODBCSampleJob, RunsInAProcessOfItsOwn) {
    std::optional<testing::ODBCTestSource> source;
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        if (s.name == GetParam()) {
            source = s;
        }
    }
    if (!source) {
        GTEST_SKIP() << "no ODBC data source for " << GetParam() << " (scripts/services.d)";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("odbc.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DataSourceEntry(*source, dir));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ODBCINI", ini);
    env.insert(kDriverVariable, source->name);
    // The suite is all the child runs.
    env.remove("GTEST_FILTER");
    env.remove("GTEST_TOTAL_SHARDS");
    env.remove("GTEST_SHARD_INDEX");
    env.remove("GTEST_OUTPUT");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ODBCSampleJobSuite.*", "--gtest_color=no"});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(300000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] ")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  FAILED  ]")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ODBCSampleJob, ::testing::Values("sqlite", "pg", "mariadb"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace kestrava
