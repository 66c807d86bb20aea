/*
 * Runs the ODBC target module against the configured data sources and reads the tables back over a
 * separate session, so the checks see what the database kept. Rows reach the module in two ways:
 * Job calls its methods directly, row by row, while ArrayJob and one test write a CSV file and a
 * job script and let tZUBImporter drive the module. The direct way needs a fixed order:
 * connection, fields, StartLoad, rows, FlushRows where rows may wait in an array, then FinishLoad.
 * The shared table, named after the process id, is made anew for each source before a fixture test
 * and dropped after it.
 */
#include "engine/targets/odbc/odbc_importer_dm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/tools/sql_names.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "engine/driver/zub_importer.h"
#include "engine/engine_error.h"
#include "engine/targets/odbc/testing/odbc_test_session.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/testing/scoped_target_module.h"

namespace kestrava {
namespace {

using OdbcSource = testing::ODBCTestSource;

// The data sources of scripts/services.d/50-odbc.
std::vector<OdbcSource> Sources() {
    return testing::ODBCTestSources();
}

// A connection of the test's own for fixtures and reading back.
struct Fixture : testing::ODBCTestSession {
    // A session apart from the module's connection, so a read through it after FinishLoad shows
    // what was committed and not what the job's own transaction would see.
    explicit Fixture(const OdbcSource& s) : ODBCTestSession(s.dsn, s.userName, s.password) {}
};

using Values = std::vector<std::optional<QString>>;

// The process id keeps two runs against the same server from dropping each other's table. Within a
// run the name stays the same, so SetUp, Job and the reads back can each ask for it and mean one
// table.
QString TableName() {
    return QStringLiteral("orders_%1").arg(QCoreApplication::applicationPid());
}

// Bound to the process like the table's name, so the CREATE and DROP of a run meet its own
// routine.
QString ProcedureName() {
    return QStringLiteral("add_order_%1").arg(QCoreApplication::applicationPid());
}

// A module on the fixture's table (or `procedure`): every column mapped,
// `id` the key.
struct Job {
    // The connection and the log handler are set first because GetFieldsForTable connects by
    // itself. SetFieldsList comes last because it takes the mapping and key flags that the loop
    // sets. StartLoad is left to the test, which can prepare its options before it.
    Job(const OdbcSource& s, TTransformationType type, bool commitData,
        const QString& procedure = {}, const QString& table = TableName()) {
        module = TTargetModules::Create(TDataTargetType::dtODBC);
        TWriterConnection c;
        c.ServerName = s.dsn;
        c.UserName = s.userName;
        c.Password = s.password;
        c.TransformationType = type;
        c.CommitData = commitData;
        // Parts of SqlBefore are split at this word: the rollback test puts a GO between its
        // INSERT and its UPDATE.
        c.SQL_SEPARATOR = "GO";
        if (!procedure.isEmpty()) {
            c.TableType = TTargetTableType::ttStoredProcedure;
        }
        const QString target = procedure.isEmpty() ? table : procedure;
        module->SetConnection(c);
        // The handler captures this, so a Job must stay where it was built for as long as its
        // module can log.
        module->SetonWriteToLog(
            [this](const TLogMessage& m) { log << m.Status + ": " + m.MessageText; });
        fields = module->GetFieldsForTable(target);
        for (TZUBFieldDef& f : fields) {
            f.MappingType = TFieldMapingType::fmtMappedTo;
            // Compared without regard to case, since a driver may report the name in another case.
            // A routine's parameter such as p_id does not match, so a procedure job has no key
            // field.
            f.Key = f.FieldName.compare("id", Qt::CaseInsensitive) == 0;
        }
        // The module reads later values from these same field objects: Row and the tests write
        // into `fields` and pass nothing on. The vector must therefore not be resized or replaced
        // after this call.
        module->SetFieldsList(fields, target);
    }

    // Sets the row's values (null for a missing optional) and runs `op`.
    bool Row(const Values& values, bool (TImporterDM::*op)()) {
        // Values shorter than the field list leave the remaining columns null: {"1", "a"} on the
        // four-column table gives id 1 and name a, with null for amount and stamp. TimeStampValue
        // is not touched here, so a stamp set by a test stays in its field until the test changes
        // it.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            TZUBFieldDef& f = fields[i];
            f.ValueIsNull = i >= values.size() || !values[i];
            f.StrValue = f.ValueIsNull ? QString() : *values[i];
        }
        // Counted up before use, so the first row is record 1 and a refused second row is logged
        // as "Record/Line: 2".
        module->SetSourceRecordNo(++recordNo);
        // With a null `op` the row is only put in place and the result is true; Apply relies on
        // this to choose the module's calls itself.
        return op ? (module.get()->*op)() : true;
    }

    // One row as the job driver runs the transformation type.
    bool Apply(TTransformationType type, const Values& values) {
        // Puts the values in place once, so that the count of the key and the write after it work
        // on the same row.
        Row(values, nullptr);
        switch (type) {
            case TTransformationType::ttADD:
                return module->LoadData();
            case TTransformationType::ttADDONLY:
                // A key that is already in the table ends the expression before LoadData, so the
                // row gives false and nothing is inserted.
                return !module->CheckUpdateKey() && module->LoadData();
            case TTransformationType::ttADDUPDATE:
                // The count picks the statement: with id 1 in the table, a row with id 1 is
                // updated and a row with id 2 is inserted.
                return module->CheckUpdateKey() ? module->UpdateData() : module->LoadData();
            case TTransformationType::ttUPDATE:
                return module->UpdateData();
            case TTransformationType::ttDELETE:
                return module->DeleteData();
        }
        return false;
    }

    std::unique_ptr<TImporterDM> module;
    std::int64_t recordNo = 0;
    TZUBFieldDefs fields;
    // Lines have the form "Status: text", such as "Error: Record/Line: 2 ...", so a test can
    // filter them by how they begin.
    QStringList log;
};

// The shared table offers one column for each kind of value the direct tests write: a whole-number
// key, a text of 20 characters, a decimal with two places and a time stamp with milliseconds. The
// last three accept null, which rows with fewer values than columns depend on.
class ODBCTarget : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const OdbcSource& s : Sources()) {
            Fixture f(s);
            f.Exec("DROP TABLE IF EXISTS " + TableName());
            // The explicit NULL on stamp matters on MariaDB, where a TIMESTAMP column may
            // otherwise become NOT NULL with a default of its own, and a null written to it would
            // not be read back as null.
            f.Exec("CREATE TABLE " + TableName() +
                   " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount DECIMAL(10,2), "
                   "stamp TIMESTAMP(3) NULL)");
        }
    }
    void TearDown() override {
        for (const OdbcSource& s : Sources()) {
            // The temporary session ends with the statement, so nothing stays open on this source
            // while the next one is handled.
            Fixture(s).Exec("DROP TABLE IF EXISTS " + TableName());
        }
    }
};

// Needs no load: the constructor of Job already reads the description, and its flags come from the
// PRIMARY KEY and NOT NULL of id.
TEST_F(ODBCTarget, DescribesTheTableWithItsKey) {
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        Job job(s, TTransformationType::ttADD, true);
        ASSERT_EQ(job.fields.size(), 4u);
        EXPECT_EQ(job.fields[0].FieldName.toLower(), "id");
        EXPECT_TRUE(job.fields[0].PK);
        EXPECT_TRUE(job.fields[0].Mandatory);
        EXPECT_FALSE(job.fields[1].PK);
        // FieldNo counts from 1, so the field at index 3 has number 4.
        EXPECT_EQ(job.fields[3].FieldNo, 4);
        // The SQLite driver reports the declared type with its precision.
        EXPECT_EQ(job.fields[2].DataType, s.name == "pg" ? "NUMERIC" : "DECIMAL");
        // The type's name differs between the drivers, but both names lead to the same kind of
        // value.
        EXPECT_EQ(job.fields[2].ValFieldType, TZubFieldType::dftFloat);
    }
}

// A module on the data source, without a job.
std::unique_ptr<TImporterDM> Module(const OdbcSource& s) {
    // Unlike Job this reads no fields, so a test can hand GetFieldsForTable a name for which it
    // has to throw.
    std::unique_ptr<TImporterDM> module = TTargetModules::Create(TDataTargetType::dtODBC);
    TWriterConnection c;
    c.ConnectionType = TDataTargetType::dtODBC;
    c.ServerName = s.dsn;
    c.UserName = s.userName;
    c.Password = s.password;
    module->SetConnection(c);
    return module;
}

// The table name reaches the description's statement as a quoted name:
// text that would end the statement names no table, and the start fails.
TEST_F(ODBCTarget, TableNameCannotInjectSql) {
    // A table of its own whose survival can be read: count(*) gives 0 while the empty table
    // exists, and the query would have no table to read once it was dropped.
    const QString victim = "victim_" + QString::number(QCoreApplication::applicationPid());
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        Fixture f(s);
        f.Exec("DROP TABLE IF EXISTS " + victim);
        f.Exec("CREATE TABLE " + victim + " (id INTEGER)");
        // The three names put the second statement in different places: behind a bare name with
        // comments instead of blanks, behind a closing double quote, and behind a complete
        // condition.
        for (const QString& name : {TableName() + ";DROP/**/TABLE/**/" + victim + ";--",
                                    "\"" + TableName() + "\";DROP TABLE " + victim + ";--",
                                    TableName() + " where 1=0; DROP TABLE " + victim + ";--"}) {
            SCOPED_TRACE(name.toStdString());
            std::unique_ptr<TImporterDM> module = Module(s);
            EXPECT_THROW(module->GetFieldsForTable(name), EngineError);
            // Read after each name rather than once at the end, so a failure is reported with the
            // name that caused it.
            EXPECT_EQ(f.Rows("SELECT count(*) FROM " + victim), QStringList({"0"}));
        }
        f.Exec("DROP TABLE " + victim);
    }
}

// Names are resolved as the database resolves them, and the catalogue's rows
// of another table whose name differs only in case are not taken.
TEST_F(ODBCTarget, ColumnsComeFromTheNamedTableOnly) {
    const QString upper = TableName().toUpper();
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        Fixture f(s);
        const bool mariadb = s.name == "mariadb";
        const bool pg = s.name == "pg";
        // MariaDB keeps names in their case; PostgreSQL does for quoted ones.
        const QString other = mariadb ? upper : pg ? "\"" + upper + "\"" : QString();
        // The second table has two columns and the fixture's has four, so a description that mixed
        // in the catalogue rows of the other one would show in the sizes checked below. SQLite
        // gets no second table, because there the name would collide with the fixture's.
        if (!other.isEmpty()) {
            f.Exec("DROP TABLE IF EXISTS " + other);
            f.Exec("CREATE TABLE " + other + " (other_a INTEGER, other_b INTEGER)");
        }
        std::unique_ptr<TImporterDM> module = Module(s);
        const TZUBFieldDefs fields = module->GetFieldsForTable(TableName());
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0].FieldName.toLower(), "id");
        EXPECT_EQ(fields[3].FieldName.toLower(), "stamp");
        EXPECT_TRUE(fields[0].PK);
        EXPECT_TRUE(fields[0].Mandatory);
        if (!other.isEmpty()) {
            const TZUBFieldDefs others = module->GetFieldsForTable(other);
            ASSERT_EQ(others.size(), 2u);
            EXPECT_EQ(others[1].FieldName, "other_b");
            f.Exec("DROP TABLE " + other);
        }
        // On MariaDB the upper-case name meant the other table, which has just been dropped, so
        // there is nothing left to describe under it.
        if (!mariadb) {
            // Unquoted, the upper-case name is the same table (PostgreSQL
            // folds it, SQLite ignores case), with its key.
            const TZUBFieldDefs same = module->GetFieldsForTable(upper);
            ASSERT_EQ(same.size(), 4u);
            EXPECT_TRUE(same[0].PK);
            EXPECT_TRUE(same[0].Mandatory);
        }
    }
}

// Needs the driver manager only.
TEST(ODBCTargetStart, ARefusedConnectionNamesTheDriversMessageAndReadsNothing) {
    // GetFieldsForTable opens a connection by itself, so the unknown source shows there first, as
    // an exception that puts the table's name in front of Connect's own text.
    std::unique_ptr<TImporterDM> module = TTargetModules::Create(TDataTargetType::dtODBC);
    TWriterConnection c;
    c.ServerName = "kestrava_no_such_data_source";
    module->SetConnection(c);
    try {
        module->GetFieldsForTable("t");
        // Reached when the call returns normally. ADD_FAILURE records that and lets the checks of
        // StartLoad below still run.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "Cannot get list of fields for table t Error: Failed to Connect : "))
            << e.what();
    }
    // A field made by hand, as no description can be read. SetFieldsList has no result to report
    // through and does not throw here, so the failure has to come out of StartLoad.
    TZUBFieldDefs fields(1);
    fields[0].FieldNo = 1;
    fields[0].FieldName = "a";
    fields[0].MappingType = TFieldMapingType::fmtMappedTo;
    module->SetFieldsList(fields, "t");
    QString error;
    EXPECT_FALSE(module->StartLoad({}, error));
    EXPECT_TRUE(error.startsWith("Failed to Connect : ")) << error.toStdString();
    // The driver manager's own text follows.
    EXPECT_TRUE(error.contains("IM002")) << error.toStdString();
    // Finishing after a refused start is allowed and adds no failure of its own.
    EXPECT_TRUE(module->FinishLoad(error));
}

// Bare names that are no plain identifiers (a blank, a reserved word, every
// kind of quote) name the same table in the insert, the count, the update
// and the delete as in the description, in the driver's quotes.
TEST_F(ODBCTarget, BareTableNamesAreQuotedInEveryStatement) {
    const Values one{"1", "one"};
    const Values two{"2", "two"};
    // `source` is applied to a table that holds 1|old, and `rows` is what must be there
    // afterwards. ADDONLY leaves 1|old alone since the key exists and inserts 2, while ADDUPDATE
    // changes row 1 and inserts 2. DELETE leaves no row, which joins to an empty text.
    const struct {
        TTransformationType type;
        std::vector<Values> source;
        const char* rows;
    } cases[] = {
        {TTransformationType::ttADD, {two}, "1|old\n2|two"},
        {TTransformationType::ttADDONLY, {one, two}, "1|old\n2|two"},
        {TTransformationType::ttADDUPDATE, {one, two}, "1|one\n2|two"},
        {TTransformationType::ttUPDATE, {one}, "1|one"},
        {TTransformationType::ttDELETE, {one}, ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Taken by value, because the SQLite source is replaced by one with another file.
    for (OdbcSource s : Sources()) {
        if (s.name == "sqlite") {
            // Names of no test's own: a file of this test's own.
            s = testing::WithOwnFile(s, dir.filePath("names.db"));
        }
        // This quote serves the test's own statements only. The module is given the bare name and
        // has to find the quote through the driver, so an error in one does not hide an error in
        // the other.
        const QString quote = s.name == "mariadb" ? "`" : "\"";
        for (const QString bare : {"Order Details", "order", "q\"u`o'te"}) {
            SCOPED_TRACE(s.name.toStdString() + " " + bare.toStdString());
            // As the database stores the bare name.
            const QString table = QuoteSqlIdentifier(s.name == "pg" ? bare.toLower() : bare, quote);
            // Held by an object in this scope, which ends after the jobs of the inner loop and
            // also when a failed ASSERT returns early.
            const testing::ScopedDrop drop = testing::DropTablesAtEnd(s, {table});
            Fixture(s).Exec("CREATE TABLE " + table +
                            " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))");
            for (const auto& c : cases) {
                SCOPED_TRACE(int(c.type));
                // Each type starts again from the single row 1|old, so the cases do not depend on
                // their order.
                Fixture(s).Exec("DELETE FROM " + table);
                Fixture(s).Exec("INSERT INTO " + table + " VALUES (1, 'old')");
                Job job(s, c.type, true, {}, bare);
                QString error;
                ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
                for (const Values& row : c.source) {
                    // The result is ignored because ADDONLY rightly gives false for the key it
                    // finds; the log and the table are checked instead.
                    job.Apply(c.type, row);
                }
                // Rows of the ADD case may still be held for an array, so they are sent before the
                // load is finished.
                job.module->FlushRows();
                EXPECT_TRUE(job.module->FinishLoad(error)) << error.toStdString();
                EXPECT_FALSE(job.log.join('\n').contains("Error: "))
                    << job.log.join('\n').toStdString();
                EXPECT_EQ(
                    Fixture(s).Rows("SELECT id, name FROM " + table + " ORDER BY id").join('\n'),
                    c.rows);
            }
        }
    }
}

TEST_F(ODBCTarget, TypedValuesAreWrittenExactly) {
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        {
            // With CommitData off the rows reach the other session only through the commit in
            // FinishLoad, so the load's scope closes before the table is read.
            Job job(s, TTransformationType::ttADD, false);
            QString error;
            ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
            // A date field is bound from the time stamp its mask read, not
            // from its text.
            job.fields[3].TimeStampValue = {2024, 2, 29, 23, 59, 58, 123};
            // The name mixes widths: "Zoë 😀" is 5 characters, 6 UTF-16 units (the emoji is a
            // surrogate pair) and 9 bytes in UTF-8. A length counted in the wrong unit would cut
            // it or leave something behind it.
            EXPECT_TRUE(
                job.Row({"1", "Zoë 😀", "12.25", "29/02/2024 23:59:58.123"}, &TImporterDM::LoadData))
                << job.log.join('\n').toStdString();
            // An empty text stays an empty text; only the null flag gives null.
            job.fields[3].TimeStampValue = {};
            EXPECT_TRUE(job.Row({"2", "", std::nullopt, std::nullopt}, &TImporterDM::LoadData))
                << job.log.join('\n').toStdString();
            ASSERT_TRUE(job.module->FinishLoad(error)) << error.toStdString();
        }
        Fixture f(s);
        const QStringList rows =
            f.Rows("SELECT id, name, amount, stamp FROM " + TableName() + " ORDER BY id");
        ASSERT_EQ(rows.size(), 2);
        const QStringList first = rows[0].split('|');
        EXPECT_EQ(first[1], "Zoë 😀");
        EXPECT_EQ(first[2], "12.25");
        // Only the beginning is compared, so a source that reports more than three fraction digits
        // passes too.
        EXPECT_TRUE(first[3].startsWith("2024-02-29 23:59:58.123")) << first[3].toStdString();
        // The empty name shows as nothing between two bars, while a null reads back as <null>, so
        // the two cannot be confused here.
        EXPECT_EQ(rows[1], "2||<null>|<null>");
    }
}

// The parameters stay bound between rows: each row must reach the table
// with its own values, whether longer than any before, shorter, empty or
// null.
TEST_F(ODBCTarget, EachRowGetsItsOwnValuesWhateverTheRowsBefore) {
    // `stamp` stands apart from the values because the module binds it from TimeStampValue. The
    // text "x" in the stamp's place only keeps that field from being null.
    struct Case {
        Values values;
        TSQLTimeStamp stamp;
        QString expected;
    };
    // The order of the rows is what is tested: a short text, a longer one, nulls, an empty text,
    // and a short text again. A length or null mark kept from an earlier row would show, for
    // example as row 5 reading more than "bc" after the 18 characters of row 2.
    const std::vector<Case> cases = {
        {{"1", "a", "1.5", "x"}, {2001, 1, 2, 3, 4, 5, 6}, "1|a|1.5|2001-01-02 03:04:05.006"},
        {{"2", "a much longer name", "123456.78", "x"},
         {1999, 12, 31, 23, 59, 59, 999},
         "2|a much longer name|123456.78|1999-12-31 23:59:59.999"},
        {{"3", std::nullopt, std::nullopt, std::nullopt}, {}, "3|<null>|<null>|<null>"},
        {{"4", "", "0", "x"}, {2000, 1, 1, 0, 0, 0, 0}, "4||0|2000-01-01 00:00:00.000"},
        {{"5", "bc", "-2", "x"}, {2024, 2, 29, 12, 0, 0, 10}, "5|bc|-2|2024-02-29 12:00:00.010"},
    };
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        {
            Job job(s, TTransformationType::ttADD, false);
            QString error;
            ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
            for (const Case& c : cases) {
                // Set for row 3 as well, where it is an empty stamp; there the absent value marks
                // the field as null, and null is what must be read back.
                job.fields[3].TimeStampValue = c.stamp;
                EXPECT_TRUE(job.Row(c.values, &TImporterDM::LoadData))
                    << job.log.join('\n').toStdString();
            }
            ASSERT_TRUE(job.module->FinishLoad(error)) << error.toStdString();
        }
        Fixture f(s);
        const QStringList rows =
            f.Rows("SELECT id, name, amount, stamp FROM " + TableName() + " ORDER BY id");
        // Ends the test on a wrong count, before the loop indexes the rows by case number.
        ASSERT_EQ(rows.size(), qsizetype(cases.size()));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(rows[qsizetype(i)], cases[i].expected);
        }
    }
}

// Row 2 repeats the key of row 1. With CommitData that costs the one row: SqlBefore leaves
// 100|before, rows 1 and 3 go in, and SqlAfter deletes 3, so 1|a and 100|before remain. Without it
// the table ends empty, because the work of SqlBefore belongs to the same transaction.
TEST_F(ODBCTarget, AFailingRowRollsBackTheWholeJobUnlessEveryStatementCommits) {
    for (const OdbcSource& s : Sources()) {
        for (const bool commitData : {false, true}) {
            SCOPED_TRACE(s.name.toStdString() + (commitData ? " commit" : " one transaction"));
            Fixture(s).Exec("DELETE FROM " + TableName());
            Job job(s, TTransformationType::ttADD, commitData);
            TLoadOptions options;
            // GO is an entry of its own between the two statements. The UPDATE has no condition,
            // but at that time row 100 is the only one in the table, so the loaded rows keep their
            // names.
            options.SqlBefore = {"INSERT INTO " + TableName() + " (id) VALUES (100)", "GO",
                                 "UPDATE " + TableName() + " SET name = 'before'"};
            options.SqlAfter = {"DELETE FROM " + TableName() + " WHERE id = 3"};
            QString error;
            ASSERT_TRUE(job.module->StartLoad(options, error)) << error.toStdString();
            // UsesArrays belongs to the concrete module, hence the cast; on a reference it throws
            // if the factory made another type.
            const bool arrays = dynamic_cast<TODBCImporterDM&>(*job.module).UsesArrays();
            EXPECT_TRUE(arrays);
            EXPECT_TRUE(job.Row({"1", "a"}, &TImporterDM::LoadData));
            // In an array the refused row comes back as lost once the array
            // is sent.
            EXPECT_TRUE(job.Row({"1", "duplicate"}, &TImporterDM::LoadData));
            // Follows the refused row and must still go in. The array of three is undone and tried
            // again in halves, until row 2 stands alone and is refused.
            EXPECT_TRUE(job.Row({"3", "c"}, &TImporterDM::LoadData));
            // Three rows do not fill a chunk of 1000, so without the flush they could still be
            // waiting and neither the report nor the log would mention row 2.
            job.module->FlushRows();
            EXPECT_EQ(job.module->TakeReport().LostRows, 1);
            // The blank after the 2 keeps longer numbers from matching. Exactly one line also
            // shows that the repeated tries of the array did not log the row again.
            EXPECT_EQ(job.log.filter(QRegularExpression("^Error: Record/Line: 2 ")).size(), 1)
                << job.log.join('\n').toStdString();
            const bool kept = job.module->FinishLoad(error);
            Fixture f(s);
            const QStringList rows = f.Rows("SELECT id, name FROM " + TableName() + " ORDER BY id");
            if (commitData) {
                EXPECT_TRUE(kept) << error.toStdString();
                EXPECT_EQ(rows, QStringList({"1|a", "100|before"}));
            } else {
                EXPECT_FALSE(kept);
                EXPECT_EQ(error, "Transformation was rolled back");
                EXPECT_TRUE(rows.isEmpty()) << rows.join(", ").toStdString();
            }
        }
    }
}

// A whole ADD job through the job driver into `table` (id, name, qty) from
// the CSV `rows`.
struct ArrayJob {
    // The whole job runs in the constructor: it writes the CSV file, builds the script, imports,
    // writes the statistics and reads the log and the reject file. A test therefore sees finished
    // results only, and the table can be read as soon as the object exists.
    ArrayJob(const OdbcSource& s, const QString& table, const QByteArray& rows, bool commitData,
             TProgresEvent progress = {}) {
        const QString csv = dir.filePath("rows.csv");
        QFile file(csv);
        // EXPECT and not ASSERT, as GoogleTest's fatal checks return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Matches HeaderLines=1 in the script. The header is not counted as a record, so the first
        // row passed in is logged as record 1.
        file.write("ID,NAME,QTY\r\n" + rows);
        file.close();
        QString script =
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\nFooterLines=0\n"
            "WriteRejected=True\nSourceFile=" +
            csv +
            "\n\nSourceFields\n\n:ID=[0,0]\n:NAME=[0,0]\n:QTY=[0,0]\n\nDataTarget\n\n"
            "DataTargetType=ODBC\nServer=" +
            s.dsn + "\nUserName=" + s.userName + "\nPassword=" + s.password +
            "\nTargetTable=" + table + "\nTransformationType=ADD\nCommitData=" +
            (commitData ? "True" : "False") + "\n\n";
        // Ties the table's column id to the source field ID, and likewise for name and qty. No
        // field is a key, since an ADD job looks nothing up.
        for (const char* field : {"id", "name", "qty"}) {
            script += QStringLiteral(
                          "Field=%1\nMapping=Mapped To\nMappedTo=%2\nIfNull=Ignore\n"
                          "IfError=Reject\nKey=False\n\n")
                          .arg(field, QString::fromLatin1(field).toUpper());
        }
        script += "\nSqlBefore\n\nSqlAfter\n";
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir.filePath("job.log"));
        d.SetRejectedFile(dir.filePath("rejected.txt"));
        // Stands before DecodeScript because the connection is given only in the script's Server,
        // UserName and Password lines.
        d.SetParseConnection(true);
        d.DecodeScript(script.split(u'\n'));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        d.SetonProgress(std::move(progress));
        ok = d.ImportData(error);
        // Must come before the log is read, since Figure searches it for the job's totals.
        d.WriteStatistics();
        // Asked while the driver `d` still exists, as it goes at the end of the constructor. The
        // pointer cast gives null for a module of another type, and `arrays` is then false.
        const auto* module = dynamic_cast<const TODBCImporterDM*>(d.Importer());
        arrays = module && module->UsesArrays();
        log = Read("job.log");
        rejected = Read("rejected.txt");
    }

    QString Read(const QString& name) const {
        QFile f(dir.filePath(name));
        // A file that cannot be opened reads as an empty text, so a job that left no reject file
        // compares equal to one without rejected rows.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The job's figure `name` ("Inserted", "Rejected", "Rolled back"); -1
    // when the log has none.
    qint64 Figure(const QString& name) const {
        // The figures carry thousands separators, which are removed before the conversion:
        // "Inserted: 2,495 Record" gives 2495.
        const auto m = QRegularExpression("\t" + name + ": ([\\d,]+) Record").match(log);
        return m.hasMatch() ? m.captured(1).remove(u',').toLongLong() : -1;
    }

    // Holds the CSV, the log and the reject file, and removes them when the ArrayJob ends.
    QTemporaryDir dir;
    bool ok = false;
    bool arrays = true;
    QString error;
    QString log;
    QString rejected;
};

// Rows the database refuses inside an array: the array is undone and its
// halves run again, so each refused row is logged and rejected once, in
// order, and each other row is in the table exactly once (the table has no
// key that would hide a row inserted twice).
TEST_F(ODBCTarget, ArraysRefuseEachRefusedRowOnceAndInsertTheOthersOnce) {
    const QString table = QStringLiteral("arrays_%1").arg(QCoreApplication::applicationPid());
    constexpr int kRows = 2500;
    // Chosen for the edges of the chunks of 1000: row 1 opens the first chunk, 999 and 1000 close
    // it, 1001 opens the second, and 2500 ends the third, which is only half full. Two refused
    // neighbours also make the halving go down to single rows on both sides.
    const std::set<int> bad = {1, 999, 1000, 1001, 2500};
    QByteArray csv;
    QString rejected;
    for (int i = 1; i <= kRows; ++i) {
        // A quantity of -1 is a valid whole number for the mapping and breaks the table's CHECK,
        // so it is the database that refuses the row.
        const QByteArray qty = bad.count(i) ? "-1" : "1";
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + "," + qty + "\r\n";
        if (bad.count(i)) {
            // The reject file gives the source row back with each value in quotes: row 999 becomes
            // "999","N999","-1".
            rejected += QString("\"%1\",\"N%1\",\"-1\"\r\n").arg(i);
        }
    }
    for (const OdbcSource& s : Sources()) {
        for (const bool commitData : {true, false}) {
            SCOPED_TRACE(s.name.toStdString() + (commitData ? " commit" : " one transaction"));
            Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
            Fixture(s).Exec("CREATE TABLE " + table +
                            " (id INTEGER NOT NULL, name VARCHAR(20), qty INTEGER CHECK (qty >= 0))");
            const ArrayJob job(s, table, csv, commitData);
            EXPECT_TRUE(job.arrays);
            const QStringList errors =
                job.log.split("\r\n").filter(QRegularExpression("^Error\t.*Record/Line: "));
            ASSERT_EQ(errors.size(), qsizetype(bad.size())) << job.log.toStdString();
            // The set is sorted, so walking it beside the error lines also checks that the
            // refusals are logged in row order.
            auto b = bad.begin();
            for (const QString& line : errors) {
                EXPECT_TRUE(line.contains(QString("Record/Line: %1 ").arg(*b++)))
                    << line.toStdString();
            }
            EXPECT_EQ(job.rejected.toStdString(), rejected.toStdString());
            EXPECT_EQ(job.Figure("Rejected"), qint64(bad.size())) << job.log.toStdString();
            const QStringList rows =
                Fixture(s).Rows("SELECT id, name, qty FROM " + table + " ORDER BY id");
            if (commitData) {
                EXPECT_TRUE(job.ok) << job.error.toStdString();
                EXPECT_EQ(job.Figure("Inserted"), kRows - qint64(bad.size()))
                    << job.log.toStdString();
                QStringList expected;
                for (int i = 1; i <= kRows; ++i) {
                    if (!bad.count(i)) {
                        expected << QString("%1|N%1|1").arg(i);
                    }
                }
                // Compared as one truth value with five rows printed, because EXPECT_EQ would
                // print two lists of 2495 rows on a failure.
                EXPECT_TRUE(rows == expected) << rows.mid(0, 5).join(", ").toStdString();
            } else {
                EXPECT_FALSE(job.ok);
                EXPECT_EQ(job.error, "Transformation was rolled back");
                EXPECT_TRUE(rows.isEmpty());
                // Without CommitData the 2495 rows the database had accepted are counted as rolled
                // back and not as inserted.
                EXPECT_EQ(job.Figure("Rolled back"), kRows - qint64(bad.size()))
                    << job.log.toStdString();
            }
        }
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
    }
}

// A MyISAM table keeps what a rolled-back statement wrote, so its rows go
// one by one: an array undone in part would insert rows twice.
TEST_F(ODBCTarget, ARowWiseTableWithoutTransactionsTakesEachRowOnce) {
    const QString table = QStringLiteral("myisam_%1").arg(QCoreApplication::applicationPid());
    for (const OdbcSource& s : Sources()) {
        // The ENGINE clause belongs to MariaDB, so the other sources have no such table to try.
        if (s.name != "mariadb") {
            continue;
        }
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
        Fixture(s).Exec("CREATE TABLE " + table +
                        " (id INTEGER NOT NULL, name VARCHAR(20), qty INTEGER CHECK (qty >= 0)) "
                        "ENGINE=MyISAM");
        QByteArray csv;
        for (int i = 1; i <= 30; ++i) {
            csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + "," +
                   (i == 20 ? "-1" : "1") + "\r\n";
        }
        const ArrayJob job(s, table, csv, true);
        EXPECT_FALSE(job.arrays);
        // Row 20 breaks the CHECK, which leaves 29 of the 30 rows. The same number of distinct ids
        // shows that none of them went in twice.
        EXPECT_EQ(Fixture(s).Rows("SELECT COUNT(*), COUNT(DISTINCT id) FROM " + table),
                  QStringList({"29|29"}))
            << job.log.toStdString();
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
    }
}

// A stop while arrays are on their way: every row taken before it is
// inserted and kept with CommitData, rolled back without it, and counted
// once.
TEST_F(ODBCTarget, AStopWhileArraysAreSentCountsEachRowOnce) {
    const QString table = QStringLiteral("stops_%1").arg(QCoreApplication::applicationPid());
    // Twenty chunks of 1000, with two on their way at a time, so a stop asked for early comes
    // while much of the file is still unread.
    constexpr int kRows = 20000;
    QByteArray csv;
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",1\r\n";
    }
    for (const OdbcSource& s : Sources()) {
        for (const bool commitData : {true, false}) {
            SCOPED_TRACE(s.name.toStdString() + (commitData ? " commit" : " one transaction"));
            Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
            Fixture(s).Exec("CREATE TABLE " + table +
                            " (id INTEGER NOT NULL, name VARCHAR(20), qty INTEGER)");
            // The callback asks for the stop from its first call on. How many rows were read by
            // then depends on timing, so the number is taken from the log and only bounded by 0
            // and the size of the file.
            const ArrayJob job(s, table, csv, commitData,
                               [](TStatusInfo&, bool& stop) { stop = true; });
            EXPECT_FALSE(job.ok);
            EXPECT_TRUE(job.arrays);
            const auto m = QRegularExpression("\tRead: ([\\d,]+) Records").match(job.log);
            ASSERT_TRUE(m.hasMatch()) << job.log.toStdString();
            const qint64 taken = m.captured(1).remove(u',').toLongLong();
            EXPECT_GT(taken, 0);
            EXPECT_LT(taken, kRows) << job.log.toStdString();
            // A stop is no failure of the loader: rows taken before it are still sent, so none may
            // be reported as lost.
            EXPECT_FALSE(job.log.contains("were not loaded")) << job.log.toStdString();
            const QString kept =
                Fixture(s).Rows("SELECT COUNT(*), COUNT(DISTINCT id) FROM " + table).join(u'\n');
            if (commitData) {
                // As many distinct ids as rows, and as many rows as were read: nothing is missing
                // and nothing is doubled.
                EXPECT_EQ(kept, QString("%1|%1").arg(taken));
                EXPECT_EQ(job.Figure("Inserted"), taken) << job.log.toStdString();
            } else {
                EXPECT_EQ(kept, "0|0");
                EXPECT_EQ(job.Figure("Rolled back"), taken) << job.log.toStdString();
            }
        }
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
    }
}

// The real module, failing with an exception no driver gives (as memory
// running out would) at the array that reaches the `kFailAt`th row.
class ThrowingODBCModule : public TODBCImporterDM {
  public:
    // Met by the fourth full chunk: three of them bring the count to 3000, and 3000 + 1000 reaches
    // the limit, so rows 1 to 3000 pass and the array of rows 3001 to 4000 fails.
    static constexpr std::size_t kFailAt = 4000;

  protected:
    SQLRETURN ExecuteArray(SQLHSTMT Stmt, std::size_t RowsPerSet, std::size_t From,
                           std::size_t Sets) override {
        // Counts rows whatever the shape of the statement: 20 sets of a 50-row insert add 1000,
        // just as 1000 sets of one row do. The count goes up before the check, so the array that
        // reaches the limit is not executed, and a later call would throw as well.
        rows_ += RowsPerSet * Sets;
        if (rows_ >= kFailAt) {
            throw std::runtime_error("no buffer left");
        }
        return TODBCImporterDM::ExecuteArray(Stmt, RowsPerSet, From, Sets);
    }

  private:
    std::size_t rows_ = 0;
};

// The ODBC kind makes ThrowingODBCModule while it lives.
struct ThrowingODBCKind : testing::ScopedTargetModule {
    // The factory makes a new module at each call, so the count of rows begins at 0 for each job.
    ThrowingODBCKind()
        : ScopedTargetModule(TDataTargetType::dtODBC,
                             [] { return std::make_unique<ThrowingODBCModule>(); }) {}
};

// An exception on the loader thread that is no driver's failure fails the
// job with its text. The array it hit is undone and its rows, with those
// taken after it, are rejected; each row is counted once, inserted or
// rejected, and in the table at most once.
TEST_F(ODBCTarget, ALoaderExceptionFailsTheJobAndCountsEachRowOnce) {
    const QString table = QStringLiteral("throws_%1").arg(QCoreApplication::applicationPid());
    // Well above the failing array, so that there are rows behind it which were taken but not sent
    // and have to come back as lost.
    constexpr int kRows = 9000;
    QByteArray csv;
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",1\r\n";
    }
    // Lives through both loops, so the jobs inside get the throwing module. It derives from
    // TODBCImporterDM, which is why the cast in ArrayJob still succeeds and `arrays` can be
    // checked.
    const ThrowingODBCKind kind;
    for (const OdbcSource& s : Sources()) {
        for (const bool commitData : {true, false}) {
            SCOPED_TRACE(s.name.toStdString() + (commitData ? " commit" : " one transaction"));
            Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
            Fixture(s).Exec("CREATE TABLE " + table +
                            " (id INTEGER NOT NULL, name VARCHAR(20), qty INTEGER)");
            const ArrayJob job(s, table, csv, commitData);
            EXPECT_FALSE(job.ok);
            EXPECT_TRUE(job.arrays);
            EXPECT_TRUE(job.log.contains("The loader failed; the job was stopped: no buffer left"))
                << job.log.toStdString();
            // The chunk of rows 3001 to 4000 went as one array.
            EXPECT_EQ(job.log.count("Records/Lines: 3001 to 4000 (1000 row(s)) were not loaded: "
                                    "no buffer left"),
                      1)
                << job.log.toStdString();
            // How far the job's thread had read when the loader failed depends on timing, so the
            // figure has a lower bound only, and the checks below are worked out from it.
            const qint64 read = job.Figure("Read");
            EXPECT_GE(read, qint64(ThrowingODBCModule::kFailAt)) << job.log.toStdString();
            // What was read beyond the three good chunks is rejected: with 6000 rows read, rows
            // 3001 to 6000 make 3000 rejections.
            EXPECT_EQ(job.Figure("Rejected"), read - 3000) << job.log.toStdString();
            QString rejected;
            for (qint64 i = 3001; i <= read; ++i) {
                rejected += QString("\"%1\",\"N%1\",\"1\"\r\n").arg(i);
            }
            EXPECT_TRUE(job.rejected == rejected) << job.rejected.left(300).toStdString();
            // MAX(id) adds what the two counts cannot show: 3000 rows with 3000 as the highest id
            // are the first 3000, not some mixture with later ones.
            const QStringList kept =
                Fixture(s).Rows("SELECT COUNT(*), COUNT(DISTINCT id), MAX(id) FROM " + table);
            if (commitData) {
                EXPECT_EQ(kept, QStringList({"3000|3000|3000"}));
                EXPECT_EQ(job.Figure("Inserted"), 3000) << job.log.toStdString();
            } else {
                // MAX over an empty table is null and not 0, so only the two counts are compared.
                EXPECT_EQ(kept.value(0).section(u'|', 0, 1), "0|0");
                EXPECT_EQ(job.Figure("Rolled back"), 3000) << job.log.toStdString();
            }
        }
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
    }
}

TEST_F(ODBCTarget, KeyedTransformations) {
    struct Case {
        TTransformationType type;
        // The flag is the result of Apply for that row, which is what the job driver would count.
        std::vector<std::pair<Values, bool>> rows;  // values and the expected result
        QStringList table;
    };
    // For each type, row 1 finds its key in the table and row 2 does not. ADDONLY turns down row 1
    // and inserts row 2, ADDUPDATE accepts both, and UPDATE and DELETE act on row 1 and turn down
    // row 2.
    const Case cases[] = {
        {TTransformationType::ttADDONLY,
         {{{"1", "new"}, false}, {{"2", "new"}, true}},
         {"1|old", "2|new"}},
        {TTransformationType::ttADDUPDATE,
         {{{"1", "new"}, true}, {{"2", "new"}, true}},
         {"1|new", "2|new"}},
        // A key that matches no row is rejected, not counted as updated.
        {TTransformationType::ttUPDATE, {{{"1", "new"}, true}, {{"2", "new"}, false}}, {"1|new"}},
        {TTransformationType::ttDELETE, {{{"1"}, true}, {{"2"}, false}}, {}},
    };
    for (const OdbcSource& s : Sources()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(s.name.toStdString() + " type " + std::to_string(int(c.type)));
            Fixture(s).Exec("DELETE FROM " + TableName());
            Fixture(s).Exec("INSERT INTO " + TableName() + " (id, name) VALUES (1, 'old')");
            Job job(s, c.type, false);
            QString error;
            ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
            for (const auto& [values, expected] : c.rows) {
                // None of these types is a plain ADD, so rows are not collected in arrays and the
                // result belongs to the row just applied.
                EXPECT_EQ(job.Apply(c.type, values), expected) << job.log.join('\n').toStdString();
            }
            // A key without a row gives false for that row but is only a warning, so the job's
            // single transaction is still committed.
            EXPECT_TRUE(job.module->FinishLoad(error)) << error.toStdString();
            EXPECT_EQ(Fixture(s).Rows("SELECT id, name FROM " + TableName() + " ORDER BY id"),
                      c.table);
            if (c.type == TTransformationType::ttUPDATE) {
                EXPECT_TRUE(
                    job.log.contains("Warning: Record/Line: 2 No row with the key values was "
                                     "found; record rejected"))
                    << job.log.join('\n').toStdString();
            }
        }
    }
}

// SQLite has no procedures.
TEST_F(ODBCTarget, AProcedureTargetIsCalledOncePerRow) {
    // The p_ prefix keeps parameters and columns apart, so within the routine p_id cannot be taken
    // for the column id.
    const QString body = "INSERT INTO " + TableName() +
                         " (id, name, amount, stamp) VALUES (p_id, p_name, p_amount, p_stamp)";
    const QString pgParameters =
        " (p_id INTEGER, p_name VARCHAR, p_amount NUMERIC, p_stamp TIMESTAMP(3)) ";
    struct Routine {
        const char* source;
        const char* kind;  // PROCEDURE or FUNCTION
        QString definition;
    };
    // PostgreSQL's procedures (CALL) and functions (SELECT) are called
    // differently.
    const std::vector<Routine> routines = {
        {"pg", "PROCEDURE", pgParameters + "LANGUAGE SQL AS $$ " + body + " $$"},
        {"pg", "FUNCTION", pgParameters + "RETURNS void LANGUAGE SQL AS $$ " + body + " $$"},
        {"mariadb", "PROCEDURE",
         " (IN p_id INT, IN p_name VARCHAR(20), IN p_amount DECIMAL(10,2), IN p_stamp "
         "DATETIME(3)) " +
             body},
    };
    for (const OdbcSource& s : Sources()) {
        for (const Routine& r : routines) {
            if (s.name != r.source) {
                continue;
            }
            SCOPED_TRACE(s.name.toStdString() + " " + r.kind);
            Fixture f(s);
            // A routine that ran before on this source left its rows 1 and 2 committed, and their
            // keys would collide with the rows of this one.
            f.Exec("DELETE FROM " + TableName());
            f.Exec(QStringLiteral("CREATE ") + r.kind + " " + ProcedureName() + r.definition);
            {
                // The procedure's rows are inserted whatever the job's type.
                Job job(s, TTransformationType::ttUPDATE, false, ProcedureName());
                ASSERT_EQ(job.fields.size(), 4u);
                // The fields are the routine's parameters in their order and not the columns of
                // the table it writes to.
                EXPECT_EQ(job.fields[0].FieldName.toLower(), "p_id");
                EXPECT_EQ(job.fields[2].ValFieldType, TZubFieldType::dftFloat);
                QString error;
                // Calls of a routine are not sent in arrays, so a refused row is known from the
                // result of LoadData itself and no FlushRows is needed.
                ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
                job.fields[3].TimeStampValue = {2024, 2, 29, 23, 59, 58, 123};
                EXPECT_TRUE(job.Row({"1", "Zoë 😀", "12.25", "x"}, &TImporterDM::LoadData))
                    << job.log.join('\n').toStdString();
                EXPECT_TRUE(job.Row({"2", "", std::nullopt, std::nullopt}, &TImporterDM::LoadData))
                    << job.log.join('\n').toStdString();
                // A duplicate key fails inside the procedure: the row fails and
                // the whole job is rolled back.
                EXPECT_FALSE(job.Row({"1", "again"}, &TImporterDM::LoadData));
                EXPECT_FALSE(job.module->FinishLoad(error));
                EXPECT_EQ(error, "Transformation was rolled back");
            }
            // Rows 1 and 2 had been accepted before the duplicate failed, and they must be gone
            // with it.
            EXPECT_TRUE(f.Rows("SELECT id FROM " + TableName()).isEmpty());
            {
                // The same two rows without the duplicate, this time as ADD: the transaction is
                // committed and the read below finds both.
                Job job(s, TTransformationType::ttADD, false, ProcedureName());
                QString error;
                ASSERT_TRUE(job.module->StartLoad({}, error)) << error.toStdString();
                job.fields[3].TimeStampValue = {2024, 2, 29, 23, 59, 58, 123};
                EXPECT_TRUE(job.Row({"1", "Zoë 😀", "12.25", "x"}, &TImporterDM::LoadData))
                    << job.log.join('\n').toStdString();
                job.fields[3].TimeStampValue = {};
                EXPECT_TRUE(job.Row({"2", "", std::nullopt, std::nullopt}, &TImporterDM::LoadData))
                    << job.log.join('\n').toStdString();
                EXPECT_TRUE(job.module->FinishLoad(error)) << error.toStdString();
            }
            EXPECT_EQ(f.Rows("SELECT id, name, amount, stamp FROM " + TableName() + " ORDER BY id"),
                      QStringList({"1|Zoë 😀|12.25|2024-02-29 23:59:58.123", "2||<null>|<null>"}));
            // Dropped before the next round, because PostgreSQL's procedure and function share one
            // name and one parameter list and the second CREATE would be refused.
            f.Exec(QStringLiteral("DROP ") + r.kind + " " + ProcedureName());
        }
    }
}

// Through the job driver: a DATE gets a date, a TIME a time and a time stamp
// both, before 1900 and on the calendar's last day too; a decimal keeps its
// digits; a length counts characters; a date that is not on the calendar, or
// a zero date, is an error of its field.
TEST_F(ODBCTarget, ValuesArriveInTheirColumnsTypesOrAreRefused) {
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        const QString table = QStringLiteral("vals_%1").arg(QCoreApplication::applicationPid());
        // MariaDB's TIMESTAMP begins in 1970 and could not hold the row of 1865, so the column is
        // a DATETIME there.
        const bool mariadb = s.name == "mariadb";
        {
            Fixture f(s);
            f.Exec("DROP TABLE IF EXISTS " + table);
            f.Exec("CREATE TABLE " + table + " (id INTEGER NOT NULL PRIMARY KEY, d DATE, t TIME, " +
                   "ts " + (mariadb ? "DATETIME(3)" : "TIMESTAMP(3)") +
                   ", amount DECIMAL(30,10), v VARCHAR(3))");
        }
        QTemporaryDir dir;
        const QString csv = dir.filePath("vals.csv");
        {
            QFile file(csv);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Row 1 holds 2^53 + 1, the first whole number a double cannot keep, and three emoji
            // that fill VARCHAR(3) by characters though they take six UTF-16 units. Row 2 gives a
            // date alone for the time stamp, which must read back as midnight. Row 3 has a 30
            // February and row 4 a zero date. The amount of row 5 has 29 digits, of which a double
            // keeps about 16.
            file.write(
                "ID,D,T,TS,AMOUNT,V\r\n"
                "1,2024-01-31,10:20:30,2015-12-31T10:20:30.125,9007199254740993,\xf0\x9f\x98\x80"
                "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\r\n"
                "2,2024-02-29,23:59:59,2024-02-29,-0.01,Zo\xc3\xab\r\n"
                "3,2024-02-30,10:00:00,2024-01-01,1,x\r\n"
                "4,2024-01-01,10:00:00,0000-00-00 00:00:00,1,x\r\n"
                "5,2024-01-01,10:00:00,2024-01-01,12345678901234567890.123456789,x\r\n"
                "6,1865-04-15,06:07:08,1865-04-15 06:07:08.001,7,x\r\n"
                "7,9999-12-31,23:59:59,9999-12-31 23:59:59.999,-2,x\r\n");
        }
        QString script =
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\nFooterLines=0\n"
            "SourceFile=" +
            csv +
            "\n\nSourceFields\n\n:ID=[0,0]\n:D=[0,0]\n:T=[0,0]\n:TS=[0,0]\n:AMOUNT=[0,0]\n"
            ":V=[0,0]\n\nDataTarget\n\nDataTargetType=ODBC\nServer=" +
            s.dsn + "\nUserName=" + s.userName + "\nPassword=" + s.password +
            "\nTargetTable=" + table + "\nTransformationType=ADD\nCommitData=True\n\n";
        for (const char* field : {"id", "d", "t", "ts", "amount", "v"}) {
            script += QStringLiteral(
                          "Field=%1\nMapping=Mapped To\nMappedTo=%2\nIfNull=Ignore\n"
                          "IfError=Reject\nKey=False\n\n")
                          .arg(field, QString::fromLatin1(field).toUpper());
        }
        script += "\nSqlBefore\n\nSqlAfter\n";
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir.filePath("job.log"));
        d.SetParseConnection(true);
        d.DecodeScript(script.split(u'\n'));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        QString error;
        // True although rows are refused: with CommitData=True and IfError=Reject a bad value
        // costs its own row and the job goes on.
        EXPECT_TRUE(d.ImportData(error)) << error.toStdString();
        QFile logFile(dir.filePath("job.log"));
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        // Rows 3 and 4 are expected in no source, as their dates are refused.
        QStringList expected = {
            QString::fromUtf8("1|2024-01-31|10:20:30|2015-12-31 10:20:30.125|9007199254740993|"
                              "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"),
            QString::fromUtf8("2|2024-02-29|23:59:59|2024-02-29 00:00:00.000|-0.01|Zo\xc3\xab")};
        // SQLite keeps a decimal as a double, which cannot hold this one.
        if (s.name != "sqlite") {
            expected << "5|2024-01-01|10:00:00|2024-01-01 00:00:00.000|"
                        "12345678901234567890.123456789|x";
        }
        expected << "6|1865-04-15|06:07:08|1865-04-15 06:07:08.001|7|x"
                 << "7|9999-12-31|23:59:59|9999-12-31 23:59:59.999|-2|x";
        EXPECT_EQ(Fixture(s)
                      .Rows("SELECT id, d, t, ts, amount, v FROM " + table + " ORDER BY id")
                      .join(u'\n')
                      .toStdString(),
                  expected.join(u'\n').toStdString())
            << log.toStdString();
        // The type's name in the brackets after ts differs between the sources, so the second
        // message is looked for in two pieces around it.
        for (const char* refused : {"Record/Line:3 Record rejected : Not a date or time (the "
                                    "field has no Format) for  field d(DATE) value 2024-02-30",
                                    "for  field ts(", ") value 0000-00-00 00:00:00"}) {
            EXPECT_TRUE(log.contains(refused)) << refused << "\n" << log.toStdString();
        }
        Fixture(s).Exec("DROP TABLE IF EXISTS " + table);
    }
}

// SQL outside a load: every part commits on its own, so a failing part
// leaves the others' work in place.
TEST_F(ODBCTarget, SqlScriptRunsItsPartsOnTheDataSource) {
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        QTemporaryDir dir;
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir.filePath("sql.log"));
        TWriterConnection w;
        w.ConnectionType = TDataTargetType::dtODBC;
        w.ServerName = s.dsn;
        w.UserName = s.userName;
        w.Password = s.password;
        // The target's connection is enough here: no script is decoded, no fields are mapped and
        // no load is started.
        d.SetWConnection(w);
        const QString insert = "INSERT INTO " + TableName() + " (id, name) VALUES ";
        const QString missing = "INSERT INTO no_such_table_here VALUES (1)";
        // The middle one of three parts names a table that does not exist, and the expected result
        // is 1. The separator is found as "go" and as "GO", and a part may run over several lines,
        // as the one with (2, 'b') does.
        EXPECT_EQ(
            d.ExecSqlScript(insert + "(1, 'a')\ngo\n" + missing + "\nGO\n" + insert + "(2,\n'b')\n",
                            "GO", false),
            1);
        // With true as the last argument the script ends at the failing part, so (3, 'c') is not
        // run and the read below finds rows 1 and 2 only.
        EXPECT_EQ(d.ExecSqlScript(missing + "\nGO\n" + insert + "(3, 'c')", "GO", true), 1);
        EXPECT_EQ(Fixture(s).Rows("SELECT id, name FROM " + TableName() + " ORDER BY id"),
                  QStringList({"1|a", "2|b"}));
    }
}

TEST_F(ODBCTarget, ScriptTimeOutBoundsAStatement) {
    for (const OdbcSource& s : Sources()) {
        SCOPED_TRACE(s.name.toStdString());
        std::unique_ptr<TImporterDM> module = TTargetModules::Create(TDataTargetType::dtODBC);
        TWriterConnection c;
        c.ServerName = s.dsn;
        c.UserName = s.userName;
        c.Password = s.password;
        c.ConnectionType = TDataTargetType::dtODBC;
        module->SetConnection(c);
        // The limit of 1 lies below the five seconds that the pg_sleep statement asks for, so that
        // statement has to fail.
        module->SetScriptTimeOut(1);
        QString error;
        ASSERT_TRUE(module->StartSqlScript(error)) << error.toStdString();
        // Every driver takes the time-out; a quick statement is not affected.
        EXPECT_TRUE(module->ExecSql("SELECT 1", error)) << error.toStdString();
        // pg_sleep is a function of PostgreSQL, so only there can a slow statement be made this
        // simply.
        if (s.name == "pg") {
            EXPECT_FALSE(module->ExecSql("SELECT pg_sleep(5)", error));
        }
        EXPECT_TRUE(module->EndSqlScript(error));
        // Once the script is ended the module refuses SQL with a text of its own and does not open
        // a new connection for it.
        EXPECT_FALSE(module->ExecSql("SELECT 1", error));
        EXPECT_EQ(error, "No connection for running SQL is open");
    }
}

}  // namespace
}  // namespace kestrava
