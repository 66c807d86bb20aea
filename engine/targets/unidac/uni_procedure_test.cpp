// Stored-procedure targets through the job driver: a CSV source whose rows
// each call a procedure (a PostgreSQL function too) that inserts them into a
// table, read back from that table.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/engine_error.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

// Checks jobs whose target is a stored routine by what the routine wrote into a table. For each
// round, Fresh creates a table and a routine of new names, Script maps the CSV fields to the
// routine's parameters, Run writes the CSV and starts the job, and Rows and Log read back the
// outcome. Fresh has to come first, since it sets the names that the others use. One test runs no
// job and asks the target module for the routine's fields, and SQLite has a test of its own
// outside the fixture.
struct RoutineCase {
    // Becomes the last part of the test's name through CaseName, so it must be unique and hold
    // only letters, digits and underscores.
    const char* label;
    Backend backend;
    bool function;  // a function, not a procedure (PostgreSQL)
};

// put_<n>(p_id, p_name, p_joined, p_qty, p_note) inserts its arguments into
// calls_<n>; a procedure also has an output parameter p_done.
QStringList RoutineDdl(const RoutineCase& c, const QString& table, const QString& routine) {
    // %1 takes the server's own date-time type. The CHECK is what makes a call fail: a QTY of -5
    // breaks it, while a null QTY passes, because a CHECK refuses only what is false.
    const QString columns = QStringLiteral(
        " (ID INTEGER NOT NULL, NAME VARCHAR(40), JOINED %1, QTY INTEGER CHECK (QTY >= 0), "
        "NOTE VARCHAR(10))");
    switch (c.backend) {
        case Backend::PostgreSql:
            // An SQL-language function returns the result of its last statement, so RETURNING 1
            // supplies the integer it declares.
            if (c.function) {
                return {"CREATE TABLE " + table + columns.arg("TIMESTAMP"),
                        "CREATE FUNCTION " + routine +
                            "(p_id integer, p_name varchar, p_joined timestamp, p_qty integer, "
                            "p_note varchar) RETURNS integer LANGUAGE sql AS $$ INSERT INTO " +
                            table +
                            " VALUES (p_id, p_name, p_joined, p_qty, p_note) RETURNING 1 $$"};
            }
            return {"CREATE TABLE " + table + columns.arg("TIMESTAMP"),
                    "CREATE PROCEDURE " + routine +
                        "(p_id integer, p_name varchar, p_joined timestamp, p_qty integer, "
                        "p_note varchar, OUT p_done integer) LANGUAGE plpgsql AS $$ BEGIN "
                        "INSERT INTO " +
                        table +
                        " VALUES (p_id, p_name, p_joined, p_qty, p_note); p_done := 1; END $$"};
        // The body has semicolons of its own, so it must reach the server whole; Fresh executes
        // each list entry as one statement.
        case Backend::MariaDb:
            return {"CREATE TABLE " + table + columns.arg("DATETIME"),
                    "CREATE PROCEDURE " + routine +
                        "(IN p_id INT, IN p_name VARCHAR(40), IN p_joined DATETIME, IN p_qty INT, "
                        "IN p_note VARCHAR(10), OUT p_done INT) BEGIN INSERT INTO " +
                        table +
                        " VALUES (p_id, p_name, p_joined, p_qty, p_note); SET p_done = 1; END"};
        // Inside the INSERT, Firebird needs the colon to tell a parameter from a column; the
        // assignment to P_DONE does without it.
        case Backend::Firebird:
            return {"CREATE TABLE " + table + columns.arg("TIMESTAMP"),
                    "CREATE PROCEDURE " + routine +
                        " (P_ID INTEGER, P_NAME VARCHAR(40), P_JOINED TIMESTAMP, P_QTY INTEGER, "
                        "P_NOTE VARCHAR(10)) RETURNS (P_DONE INTEGER) AS BEGIN INSERT INTO " +
                        table +
                        " VALUES (:P_ID, :P_NAME, :P_JOINED, :P_QTY, :P_NOTE); P_DONE = 1; END"};
        case Backend::SQLite:
            break;
    }
    return {};
}

class UniProcedureJob : public ::testing::TestWithParam<RoutineCase> {
  protected:
    // The tests dereference target_ without a check. They rely on a failure or skip here, after
    // which gtest does not run the test's body.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(GetParam().backend, dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    }

    // A table and a routine of names of their own; no log yet.
    void Fresh() {
        // Counts across all cases in the process, so a test that calls Fresh in a loop gets a new
        // suffix each round and its CREATE statements do not meet the names of the round before.
        static int n = 0;
        const QString suffix =
            QStringLiteral("_%1_%2").arg(ProcessTag()).arg(++n);
        table_ = N("CALLS" + suffix);
        routine_ = N("PUT" + suffix);
        // The tests count log lines exactly, so lines of an earlier round must not be there.
        QFile::remove(dir_.filePath("job.log"));
        auto session = db::Session::open(target_->settings);
        // The table comes first in the list: the routine's body refers to it, and PostgreSQL by
        // default checks an SQL function's body when it is created.
        for (const QString& sql : RoutineDdl(GetParam(), table_, routine_)) {
            session->execute(sql);
        }
    }

    QString N(const QString& name) const { return Folded(GetParam().backend, name); }

    // TargetTable gets the routine's name, not the table's, and TargetObjectType=Procedure says
    // that it is to be called. The table itself appears nowhere in the script.
    QString Script(const QString& csv, bool commitData, const QString& type = "ADD") const {
        // All values go in with one arg call, so a % in a path or password is not taken for a
        // marker, and %10 is the tenth value, not %1 and a zero. An empty port is written as 0.
        QString s = QStringLiteral(
                        "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \n"
                        "Quote=\" \nFileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\n"
                        "HeaderLines=1\nFooterLines=0\nSourceFile=%1\n\nSourceFields\n\n"
                        ":ID=[1,5]\n:NAME=[6,20]\n:JOINED=[21,30]\n:QTY=[31,35]\n\n"
                        "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                        "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=%9\n"
                        "CommitData=%10\nSQL_SEPARATOR=\nTargetObjectType=Procedure\n\n")
                        .arg(csv, target_->kind, target_->server,
                             target_->port.isEmpty() ? QStringLiteral("0") : target_->port,
                             target_->database, target_->user, target_->password, routine_, type,
                             commitData ? "True" : "False");
        // Without a block p_note stays unmapped and gets null.
        s += extraBlocks_;
        s += Block(N("p_id"), "Mapped To", "ID", {});
        // Row 1 gives Ann-1, which shows in the table that the expression was worked out before
        // the call.
        s += Block(N("p_name"), "Calculated", {}, "NAME + '-' + ID");
        // The mask puts the day first: 25/08/1997 is stored as 1997-08-25, and 01/02/2024 means
        // the first of February.
        s += Block(N("p_joined"), "Mapped To", "JOINED", {}, "DD/MM/YYYY");
        s += Block(N("p_qty"), "Mapped To", "QTY", {});
        return s + "\nSqlBefore\n\nSqlAfter\n";
    }

    bool Run(const QByteArray& csv, bool commitData, QString& error, const QString& type = "ADD") {
        const QString source = dir_.filePath("calls.csv");
        QFile f(source);
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        // Closing writes out the buffered bytes before the job opens the same file.
        f.close();
        return RunJob(Script(source, commitData, type), dir_, error);
    }

    // Ordered by ID so that the text can be compared as a whole: fields are parted by |, rows by a
    // line break, and a null reads <null>.
    std::string Rows() const {
        return ReadRows(*target_,
                        "SELECT ID, NAME, JOINED, QTY, NOTE FROM " + table_ + " ORDER BY ID");
    }
    QString Log() const { return ReadFile(dir_.filePath("job.log")); }

    QTemporaryDir dir_;
    std::optional<Target> target_;
    QString table_;
    QString routine_;
    // Blocks for parameters beyond those Script always maps. A test sets it before Run; otherwise
    // it is empty.
    QString extraBlocks_;
};

TEST_P(UniProcedureJob, ParametersAreTheFields) {
    Fresh();
    TWriterConnection w = WriterConnection(GetParam().backend, *target_);
    // Set before SetConnection is given w, so that the module knows the name is a routine's and
    // not a table's.
    w.TableType = TTargetTableType::ttStoredProcedure;
    auto module = TTargetModules::Create(w.ConnectionType);
    ASSERT_NE(module, nullptr);
    module->SetConnection(w);
    const TZUBFieldDefs fields = module->GetFieldsForTable(routine_);
    QStringList names;
    for (const TZUBFieldDef& f : fields) {
        // Lower case evens out the servers' folding: P_ID and p_id both give 1:p_id.
        names << QString::number(f.FieldNo) + u':' + f.FieldName.toLower();
    }
    // The output parameter takes no value and is no field.
    EXPECT_EQ(names.join(u' '), "1:p_id 2:p_name 3:p_joined 4:p_qty 5:p_note");
    // Stops the test here if the count is wrong, before the list is indexed.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].ValFieldType, TZubFieldType::dftInteger);
    EXPECT_EQ(fields[1].ValFieldType, TZubFieldType::dftString);
    EXPECT_NE(fields[2].ValFieldType, TZubFieldType::dftString);
    // PostgreSQL is left out because its routine declares p_name as varchar with no length; the
    // others declare VARCHAR(40).
    if (GetParam().backend != Backend::PostgreSql) {
        EXPECT_EQ(fields[1].Length, 40);
    }
}

TEST_P(UniProcedureJob, EachRowIsOneCall) {
    // Row 2 breaks the CHECK with -5. Row 3 has characters outside ASCII, a leap day and an empty
    // QTY, which arrives as null.
    const QByteArray csv =
        "ID,NAME,JOINED,QTY\r\n"
        "1,Ann,25/08/1997,3\r\n"
        "2,Bob,01/02/2024,-5\r\n"
        "3,Zoë 😀,29/02/2000,\r\n";
    // With CommitData the calls for rows 1 and 3 stay, row 2 is rejected and the job still
    // succeeds.
    const struct {
        bool commitData;
        bool succeeds;
        const char* rows;
    } cases[] = {
        {true, true, "1|Ann-1|1997-08-25 00:00:00|3|sql\n3|Zoë 😀-3|2000-02-29 00:00:00|<null>|sql"},
        // One transaction: the failed call rolls back the whole job.
        {false, false, ""},
    };
    // An SQL function's expression goes into the call as it is.
    extraBlocks_ = Block(N("p_note"), "Sql Function", {}, "'sql'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_EQ(Run(csv, c.commitData, error), c.succeeds) << error.toStdString();
        const QString log = Log();
        EXPECT_EQ(Rows(), c.rows) << log.toStdString();
        // The failing call is logged with its statement and values.
        EXPECT_EQ(log.count("Record/Line: 2 "), 1) << log.toStdString();
        // The values are numbered by the parameter's place in the routine, not by the order of the
        // script's blocks: p_note's block comes first there, yet F1 is p_id.
        for (const char* line : {"\tF1=2", "\tF2=Bob-2", "\tF4=-5"}) {
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
        }
        if (c.commitData) {
            // The statement with its placeholders is logged once, for the one call that failed.
            EXPECT_EQ(log.count(":F1"), 1) << log.toStdString();
            EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
        }
    }
}

// Even DELETE has to add a row here, since the routine alone decides what happens to the table. No
// block maps p_note, so NOTE is null.
TEST_P(UniProcedureJob, AnyTransformationTypeCallsTheProcedure) {
    for (const char* type : {"ADDONLY", "ADDUPDATE", "UPDATE", "DELETE"}) {
        SCOPED_TRACE(type);
        Fresh();
        QString error;
        EXPECT_TRUE(Run("ID,NAME,JOINED,QTY\r\n1,Ann,25/08/1997,3\r\n", false, error, type))
            << error.toStdString() << Log().toStdString();
        EXPECT_EQ(Rows(), "1|Ann-1|1997-08-25 00:00:00|3|<null>") << Log().toStdString();
    }
}

std::string CaseName(const ::testing::TestParamInfo<RoutineCase>& info) {
    return info.param.label;
}

// PostgreSQL runs twice, as a procedure and as a function. A full name reads
// Databases/UniProcedureJob.EachRowIsOneCall/MariaDb.
INSTANTIATE_TEST_SUITE_P(
    Databases, UniProcedureJob,
    ::testing::Values(RoutineCase{"PostgreSqlProcedure", Backend::PostgreSql, false},
                      RoutineCase{"PostgreSqlFunction", Backend::PostgreSql, true},
                      RoutineCase{"MariaDb", Backend::MariaDb, false},
                      RoutineCase{"Firebird", Backend::Firebird, false}),
    CaseName);

TEST(UniProcedureTarget, SqliteHasNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Target lite = *TestTarget(Backend::SQLite, dir);
    // The session is a temporary and is let go at the end of this statement, before the job opens
    // the same database.
    db::Session::open(lite.settings)->execute("CREATE TABLE T (A INTEGER)");
    const QString script =
        "Datasource\n\nDataSourceType=SQLITE\nDatabase=" + lite.database +
        "\nSourceIsTable=True\nSourceTables=T\nReadAllData=True\nReadAllTables=True\n\n"
        "SourceFields\n\n:A=[0,0]\n\nDataTarget\n\nDataTargetType=SQLITE\nDatabase=" +
        lite.database +
        "\nTargetTable=PUT_ROW\nTransformationType=ADD\nTargetObjectType=Procedure\n\n" +
        Block("A", "Mapped To", "A", {}) + "\nSqlBefore\n\nSqlAfter\n";
    QString error;
    EXPECT_FALSE(RunJob(script, dir, error));
    const QString log = ReadFile(dir.filePath("job.log"));
    // The text may stand in the error or in the log; either will do.
    EXPECT_TRUE((error + log).contains("SQLite databases have no stored procedures"))
        << error.toStdString() << log.toStdString();
}

}  // namespace
}  // namespace kestrava::unitest
