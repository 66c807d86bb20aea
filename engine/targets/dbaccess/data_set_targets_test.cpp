// The OLE DB and BDE target modules against real databases: values by type,
// fields without parameters, row failures, a start without a key, stored
// procedures, and whole jobs of every transformation type.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "core/tools/enum_texts.h"
#include "engine/engine_error.h"
#include "engine/targets/bde/bde_importer_dm.h"
#include "engine/targets/dbaccess/testing/data_set_test_targets.h"
#include "engine/targets/oledb/oledb_importer_dm.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"

namespace kestrava {
namespace {

using dstest::DataSetTarget;

// One module on one target, driven as the job driver drives it.
class ModuleRun {
  public:
    // CommitData is on, so each statement stands by itself and a test can look at single rows and
    // failures without the job's rollback. Whole jobs with it off are run by EveryTransformation.
    ModuleRun(const DataSetTarget& t, const QString& table,
              TTransformationType type = TTransformationType::ttADD) {
        // A copy, so the settings changed here do not reach the target that the other runs share.
        TWriterConnection c = t.connection;
        c.TargetTable = table;
        c.TransformationType = type;
        c.CommitData = true;
        module_ = TTargetModules::Create(c.ConnectionType);
        module_->SetConnection(c);
        // The handler keeps `this`, so a run must stay where it was built. `module_` is declared
        // after `log` and is destroyed before it, so a message written while the module goes still
        // finds the list alive.
        module_->SetonWriteToLog([this](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
    }

    TImporterDM& module() { return *module_; }

    // The target's fields, all mapped; `keys` are the update keys.
    void Fields(const QString& table, const QStringList& keys = {},
                const QStringList& unmapped = {}) {
        // For a stored procedure the same call gives one field per value parameter, so this helper
        // serves both tables and procedures.
        fields = module_->GetFieldsForTable(table);
        for (TZUBFieldDef& f : fields) {
            f.MappingType = unmapped.contains(f.FieldName, Qt::CaseInsensitive)
                                ? TFieldMapingType::fmtNotMapped
                                : TFieldMapingType::fmtMappedTo;
            // Overwrites the flag from `keys` alone, while PK keeps what the catalogue said.
            // Without `keys` a run has no update key even on a table with a primary key, and
            // FailuresAreLogged relies on that for its refused start.
            f.Key = keys.contains(f.FieldName, Qt::CaseInsensitive);
        }
        // Has to follow the loop, because the statements are built here from the mapping and key
        // flags. The list goes in by reference, and the tests read the parameter numbers, such as
        // InsertPID, from it afterwards.
        module_->SetFieldsList(fields, module_->Connection().TargetTable);
    }

    // Ignores case because the databases fold unquoted names differently: ID comes back as "id"
    // from PostgreSQL and as "ID" from Firebird. The reference is good until Fields is called
    // again, which replaces the list.
    TZUBFieldDef& Field(const QString& name) {
        for (TZUBFieldDef& f : fields) {
            if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
                return f;
            }
        }
        throw std::runtime_error("no field " + name.toStdString());
    }

    // Sets a field's text; a null when `text` is a null QString.
    void Set(const QString& name, const QString& text) {
        TZUBFieldDef& f = Field(name);
        f.StrValue = text;
        // QString tells a null from an empty text: "" leaves ValueIsNull false with an empty
        // StrValue, while QString() makes it true. The checks of empty texts depend on this
        // difference.
        f.ValueIsNull = text.isNull();
    }

    // AssignFieldValue on every mapped field; true when all passed.
    bool Assign() {
        bool ok = true;
        for (TZUBFieldDef& f : fields) {
            if (f.MappingType != TFieldMapingType::fmtNotMapped) {
                // The call stands before `&& ok` so that it runs for the remaining fields after
                // one was rejected. The other way round, the first rejection would skip them and
                // their messages would be missing from the log.
                ok = module_->AssignFieldValue(f) && ok;
            }
        }
        return ok;
    }

    QString Log() const { return log.join("\n"); }

    TZUBFieldDefs fields;
    QStringList log;

  private:
    std::unique_ptr<TImporterDM> module_;
};

// The two modules differ in what the tests expect for empty texts and for fields without
// parameters; the shared cases ask here which result applies.
bool IsOleDb(const DataSetTarget& t) {
    return t.connection.ConnectionType == TDataTargetType::dtOleDb;
}

// Writes one row with a value in each column and one with empty values, then reads both back with
// the target's own query helper, not through the module.
void ValuesByType(const DataSetTarget& t) {
    SCOPED_TRACE(t.name);
    const QString table = dstest::UniqueName("kx_dv");
    const auto drop = dstest::DropTablesAtEnd(t, {table});
    t.exec({"DROP TABLE " + table,
            "CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), " +
                "QTY INTEGER, PRICE DECIMAL(10,2), STAMP " + t.stampType + ", BIN " + t.blobType +
                ")"});
    ModuleRun run(t, table);
    run.Fields(table);
    ASSERT_EQ(run.fields.size(), 6u);
    EXPECT_TRUE(run.Field("ID").PK);
    // The SQLite driver describes a decimal as text and tells no NOT NULL.
    if (t.name != "sqlite") {
        EXPECT_TRUE(run.Field("ID").Mandatory);
        EXPECT_EQ(run.Field("PRICE").Precision, 10);
        EXPECT_EQ(run.Field("PRICE").Scale, 2);
    }
    EXPECT_EQ(run.Field("NAME").Length, 20);
    QString error;
    ASSERT_TRUE(run.module().StartLoad({}, error)) << error.toStdString();

    // The literal is split because a hex escape takes in every hex digit that follows, so "\x80a"
    // would be a single escape. The length is given because the first byte is zero and would
    // otherwise end the text.
    const QByteArray bytes("\x00\xff\x80" "a", 4);
    const struct {
        const char* id;
        QString name, qty, price;
        TSQLTimeStamp stamp;
        QString bin;
    } rows[] = {
        {"1", QString::fromUtf8("Zoë"), "7", "12.5", {2024, 2, 29, 13, 45, 59, 0},
         QString::fromLatin1(bytes)},
        // Empty texts, a time stamp of all zeros and a null blob.
        {"2", "", "", "", {}, QString()},
    };
    for (const auto& r : rows) {
        run.Set("ID", r.id);
        run.Set("NAME", r.name);
        run.Set("QTY", r.qty);
        run.Set("PRICE", r.price);
        // "stamp" is no date on purpose: it only makes the text non-empty, while the value bound
        // comes from TimeStampValue. The second row has an empty text and a zero time stamp, which
        // must arrive as null.
        run.Set("STAMP", IsZeroTimeStamp(r.stamp) ? "" : "stamp");
        // Set handles only the text, so the time stamp is given separately, and for each row,
        // since a field keeps its value from the row before.
        run.Field("STAMP").TimeStampValue = r.stamp;
        // The blob travels as text: fromLatin1 turns each byte into the character with the same
        // code, so the four bytes become four characters. The second row's QString() makes this
        // field a true null.
        run.Set("BIN", r.bin);
        // Assign chooses the values and LoadData binds them, so a row that failed here must not go
        // on to the insert.
        ASSERT_TRUE(run.Assign()) << run.Log().toStdString();
        EXPECT_TRUE(run.module().LoadData()) << run.Log().toStdString();
    }
    EXPECT_TRUE(run.module().FinishLoad(error)) << error.toStdString();

    // An empty 8-bit text is null for OLE DB and stays an empty string for
    // the BDE; an empty number is null for both.
    // The SQLite driver describes the decimal as text, so the BDE keeps its
    // empty text too.
    const QString emptyName = IsOleDb(t) ? "<null>" : "";
    const QString emptyPrice = !IsOleDb(t) && t.name == "sqlite" ? "" : "<null>";
    EXPECT_EQ(t.rows("SELECT ID, NAME, QTY, PRICE, STAMP FROM " + table + " ORDER BY ID"),
              (QStringList{QString::fromUtf8("1|Zoë|7|12.5|2024-02-29 13:45:59"),
                           "2|" + emptyName + "|<null>|" + emptyPrice + "|<null>"}));
    // Compared inside the database, so no conversion of the blob to text can hide a changed byte.
    // Together with the count of nulls below, this accounts for both rows.
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table + " WHERE BIN = " + t.blobLiteral(bytes)),
              QStringList{"1"});
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table + " WHERE BIN IS NULL"), QStringList{"1"});
}

// A field that no statement uses: the BDE skips it before validation, OLE
// DB validates it all the same.
void FieldWithoutParameter(const DataSetTarget& t) {
    SCOPED_TRACE(t.name);
    const QString table = dstest::UniqueName("kx_dp");
    const auto drop = dstest::DropTablesAtEnd(t, {table});
    t.exec({"DROP TABLE " + table, "CREATE TABLE " + table + " (ID INTEGER, CODE VARCHAR(3))"});
    ModuleRun run(t, table);
    run.Fields(table, {}, {"CODE"});
    TZUBFieldDef& code = run.Field("CODE");
    // -1 means that the field has no parameter in the insert, which follows from CODE being
    // unmapped. The rest of the case rests on this.
    EXPECT_EQ(code.InsertPID, -1);
    // Too long for the column: the validation rejects it.
    code.StrValue = "too long";
    // Called directly because Assign passes over unmapped fields. The eight characters do not fit
    // VARCHAR(3), so OLE DB must give false, while the BDE never gets as far as the length and
    // gives true. No StartLoad is needed, as the setters are recorded by SetFieldsList.
    EXPECT_EQ(run.module().AssignFieldValue(code), !IsOleDb(t)) << run.Log().toStdString();
}

// A delete the database refuses is logged with its command and each
// parameter; a start without a key runs no SQL before.
void FailuresAreLogged(const DataSetTarget& t) {
    SCOPED_TRACE(t.name);
    const QString table = dstest::UniqueName("kx_df");
    const QString child = table + "_c";
    const QString audit = table + "_a";
    // The child refers to the main table, so it comes first in the list; the database would refuse
    // to drop a table that is still referenced. The fixture drops in the same order.
    const auto drop = dstest::DropTablesAtEnd(t, {child, table, audit});
    QStringList fixture{"DROP TABLE " + child, "DROP TABLE " + table, "DROP TABLE " + audit,
                        "CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
                        "CREATE TABLE " + audit + " (WHAT VARCHAR(10))",
                        "INSERT INTO " + table + " VALUES (1, 'kept')"};
    // SQLite enforces foreign keys only on connections that turn them on, so a trigger refuses the
    // delete there. The other databases refuse it because a child row refers to ID 1.
    if (t.name == "sqlite") {
        fixture << "CREATE TRIGGER " + table + "_t BEFORE DELETE ON " + table +
                       " BEGIN SELECT RAISE(ABORT, 'deletes refused'); END";
    } else {
        fixture << "CREATE TABLE " + child + " (P INTEGER REFERENCES " + table + "(ID))"
                << "INSERT INTO " + child + " VALUES (1)";
    }
    t.exec(fixture);

    ModuleRun run(t, table, TTransformationType::ttDELETE);
    run.Fields(table, {"ID"});
    TLoadOptions options;
    // The audit table counts the runs of SQL before: each run adds one row.
    options.SqlBefore = QStringList{"INSERT INTO " + audit + " VALUES ('before')"};
    QString error;
    ASSERT_TRUE(run.module().StartLoad(options, error)) << error.toStdString();
    run.Set("ID", "1");
    // NAME has no parameter in the delete, whose only key is ID, so this text must not turn up in
    // the log. The check that nothing but F1=1 follows the command covers it.
    run.Set("NAME", "Password=secret");
    ASSERT_TRUE(run.Assign());
    EXPECT_FALSE(run.module().DeleteData());
    EXPECT_EQ(run.module().Errors(), 1);
    ASSERT_GE(run.log.size(), 3) << run.Log().toStdString();
    // Finds the logged command, whatever the case of the table's name in it. The error message is
    // expected on the line before and the parameters on the lines after.
    const qsizetype at = run.log.indexOf(
        QRegularExpression("^Information\\|DELETE FROM .*" + table + ".*", QRegularExpression::CaseInsensitiveOption));
    // At least 1, not 0, because the next check reads the line before this one.
    ASSERT_GE(at, 1) << run.Log().toStdString();
    EXPECT_TRUE(run.log[at - 1].startsWith("Error|")) << run.Log().toStdString();
    // Compares everything to the end of the log, so a further parameter or message would fail too.
    // F1 is the name of the delete's only marker.
    EXPECT_EQ(run.log.mid(at + 1), (QStringList{"Information|F1=1"})) << run.Log().toStdString();
    run.module().FinishLoad(error);
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table), QStringList{"1"});
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + audit), QStringList{"1"});

    // Uses the same options but gives no keys, so the base check refuses the start although ID is
    // the primary key. The audit count staying at 1 shows that SQL before did not run a second
    // time.
    ModuleRun keyless(t, table, TTransformationType::ttUPDATE);
    keyless.Fields(table);
    EXPECT_FALSE(keyless.module().StartLoad(options, error));
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + audit), QStringList{"1"});
}

// A stored procedure with a date parameter, called once per row.
void ProcedureWithDates(const DataSetTarget& t, const QStringList& create, const QString& name,
                        const QString& table) {
    SCOPED_TRACE(t.name);
    t.exec(create);
    ModuleRun run(t, name);
    auto* module = &run.module();
    TWriterConnection sp = module->Connection();
    // Must be set before Fields, since the table type decides whether the name is described as a
    // procedure with parameters or as a table with columns.
    sp.TableType = TTargetTableType::ttStoredProcedure;
    module->SetConnection(sp);
    run.Fields(name);
    ASSERT_EQ(run.fields.size(), 2u);
    EXPECT_EQ(run.fields[0].DataType, "INTEGER");
    EXPECT_EQ(run.fields[1].DataType, "DATE");
    EXPECT_EQ(run.fields[1].ValFieldType, TZubFieldType::dftDate);
    QString error;
    ASSERT_TRUE(module->StartLoad({}, error)) << error.toStdString();
    // Two rows, so that the call prepared once is run again with new values.
    for (int day : {1, 2}) {
        run.fields[0].StrValue = QString::number(day);
        // Any non-empty text will do, because the date is taken from TimeStampValue: day 1 gives
        // {2024, 3, 1}, read back as 2024-03-01.
        run.fields[1].StrValue = "d";
        run.fields[1].TimeStampValue = {2024, 3, std::uint16_t(day), 0, 0, 0, 0};
        ASSERT_TRUE(run.Assign()) << run.Log().toStdString();
        EXPECT_TRUE(module->LoadData()) << run.Log().toStdString();
    }
    EXPECT_TRUE(module->FinishLoad(error)) << error.toStdString();
    EXPECT_EQ(t.rows("SELECT ID, D FROM " + table + " ORDER BY ID"),
              (QStringList{"1|2024-03-01", "2|2024-03-02"}));
}

// Whole jobs of every transformation type over one table.
void EveryTransformation(const DataSetTarget& t) {
    SCOPED_TRACE(t.name);
    QTemporaryDir dir;
    const QString table = dstest::UniqueName("kx_dj");
    const auto drop = dstest::DropTablesAtEnd(t, {table});
    t.exec({"DROP TABLE " + table,
            "CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
            "INSERT INTO " + table + " VALUES (1, 'one')"});
    // Names as the database folds them.
    const auto fold = [&](const QString& n) {
        // PostgreSQL folds unquoted names to lower case, Firebird to upper case, and SQLite keeps
        // them as written. Only the target's field names go through this; the source names stay as
        // in the CSV header.
        return t.name == "pg" ? n.toLower() : t.name == "firebird" ? n.toUpper() : n;
    };
    const auto job = [&](const QString& type, const QByteArray& csv, bool commit) {
        const QString source = dir.filePath("rows.csv");
        // Every step writes the same file anew. Truncate removes the rows of the step before, and
        // the close below flushes the file before the job opens it.
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("ID,NAME\n" + csv);
        f.close();
        QString script =
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\nQuote=\"\n"
            "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=" +
            source + "\n\nSourceFields\n\n:ID=[1,5]\n:NAME=[6,20]\n\nDataTarget\n\n" +
            t.scriptLines + "TargetTable=" + table + "\nTransformationType=" + type +
            "\nCommitData=" + (commit ? "True" : "False") + "\nSQL_SEPARATOR=\n\n";
        // The last argument marks ID as the update key for every type but ADD. The other types
        // would be refused at the start without a key.
        script += unitest::Block(fold("ID"), "Mapped To", "ID", {}, {}, {}, "Ignore", type != "ADD");
        script += unitest::Block(fold("NAME"), "Mapped To", "NAME", {});
        script += "\nSqlBefore\n\nSqlAfter\n";
        QString error;
        const bool ok = unitest::RunJob(script, dir, error);
        return std::pair{ok, error};
    };
    // `rows` is the whole table after the step, and the table is not reset between steps. Each
    // step starts from the rows of the one before, so a step moved, added or removed changes what
    // the later ones must expect.
    const struct {
        const char* type;
        QByteArray csv;
        bool commit;
        bool ok;
        QStringList rows;
    } steps[] = {
        {"ADD", "2,two\n3,three\n", false, true, {"1|one", "2|two", "3|three"}},
        // One row fails: the job's transaction is rolled back.
        {"ADD", "4,four\n1,dup\n", false, false, {"1|one", "2|two", "3|three"}},
        {"ADDONLY", "1,uno\n4,four\n", true, true, {"1|one", "2|two", "3|three", "4|four"}},
        {"ADDUPDATE", "1,uno\n5,five\n", true, true,
         {"1|uno", "2|two", "3|three", "4|four", "5|five"}},
        {"UPDATE", "2,dos\n", true, true, {"1|uno", "2|dos", "3|three", "4|four", "5|five"}},
        {"DELETE", "3,x\n4,x\n", true, true, {"1|uno", "2|dos", "5|five"}},
    };
    // In the second ADD, row 4 goes in and row 1 breaks the primary key, so the job fails and 4 is
    // gone again. ADDONLY leaves 1 as "one" and adds 4; ADDUPDATE turns 1 into "uno" and adds 5.
    // DELETE goes by ID, so the "x" names do not matter.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.type);
        const auto [ok, error] = job(s.type, s.csv, s.commit);
        EXPECT_EQ(ok, s.ok) << error.toStdString() << "\n"
                            << unitest::ReadFile(dir.filePath("job.log")).toStdString();
        EXPECT_EQ(t.rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"), s.rows);
    }
    // Only the second step rolls back, yet the log is read after the last one, so this also needs
    // job.log to keep the lines of earlier jobs in the same directory.
    EXPECT_TRUE(unitest::ReadFile(dir.filePath("job.log")).contains("Transformation was rolled back"));
}

// Runs once for each target the helper returns; with an empty list the test passes without
// checking anything.
TEST(OleDbTargetODBC, ValuesByType) {
    for (const DataSetTarget& t : dstest::OleDbTargets()) {
        ValuesByType(t);
    }
}

TEST(OleDbTargetODBC, FieldWithoutParameterIsValidated) {
    for (const DataSetTarget& t : dstest::OleDbTargets()) {
        FieldWithoutParameter(t);
    }
}

TEST(OleDbTargetODBC, FailuresAreLogged) {
    for (const DataSetTarget& t : dstest::OleDbTargets()) {
        FailuresAreLogged(t);
    }
}

TEST(OleDbTargetODBC, EveryTransformation) {
    for (const DataSetTarget& t : dstest::OleDbTargets()) {
        EveryTransformation(t);
    }
}

TEST(OleDbTargetODBC, ProcedureOnPostgreSQL) {
    for (const DataSetTarget& t : dstest::OleDbTargets()) {
        // The function below is written in PostgreSQL's own dialect, so the other targets are
        // passed over.
        if (t.name != "pg") {
            continue;
        }
        const QString table = dstest::UniqueName("kx_dsp");
        const QString name = table + "_p";
        ProcedureWithDates(t,
                           {"DROP TABLE IF EXISTS " + table,
                            "CREATE TABLE " + table + " (ID INTEGER, D DATE)",
                            "CREATE OR REPLACE FUNCTION " + name +
                                "(p_id INTEGER, p_day DATE) RETURNS void AS $$ INSERT INTO " +
                                table + " VALUES (p_id, p_day) $$ LANGUAGE sql"},
                           name, table);
    }
}

// Needs no database, since the provider itself is missing. The whole message is compared, so it
// must name the provider and carry nothing else of the connection string, its password included.
TEST(OleDbTargetODBC, UnavailableProviderFailsToDescribe) {
    TOleDBImporterDM module;
    TWriterConnection c;
    c.ConnectionType = TDataTargetType::dtOleDb;
    c.ServerName = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Password=secret";
    module.SetConnection(c);
    try {
        module.GetFieldsForTable("T");
        // Without this line a call that did not throw would let the test pass.
        ADD_FAILURE() << "described";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "Cannot get list of fields for table T Error: OLE DB provider "
                               "Microsoft.Jet.OLEDB.4.0 is not available on this platform");
    }
}

class BDETargetFirebird : public ::testing::Test {
  protected:
    // Returns a copy, because the list is a temporary that ends with the loop. An empty result
    // means that no Firebird target was offered, and the macro below turns it into a skip.
    std::optional<DataSetTarget> Target() {
        for (const DataSetTarget& t : dstest::BDETargets(dir_)) {
            if (t.name == "firebird") {
                return t;
            }
        }
        return std::nullopt;
    }
    // A member, so the directory lasts as long as the test that uses the target built with it.
    QTemporaryDir dir_;
};

// A macro and not a function, because GTEST_SKIP returns only from the function it stands in. It
// also declares `t` in the test's own scope, so it can be used once per scope and has to come
// before the first use of `t`.
#define KESTRAVA_BDE_FIREBIRD_OR_SKIP(t) \
    const auto t = Target();             \
    if (!t) {                            \
        GTEST_SKIP() << "KESTRAVA_FIREBIRD_DB is not set"; \
    }

TEST_F(BDETargetFirebird, ValuesByType) {
    KESTRAVA_BDE_FIREBIRD_OR_SKIP(t);
    ValuesByType(*t);
}

TEST_F(BDETargetFirebird, FieldWithoutParameterSkipsValidation) {
    KESTRAVA_BDE_FIREBIRD_OR_SKIP(t);
    FieldWithoutParameter(*t);
}

TEST_F(BDETargetFirebird, FailuresAreLogged) {
    KESTRAVA_BDE_FIREBIRD_OR_SKIP(t);
    FailuresAreLogged(*t);
}

TEST_F(BDETargetFirebird, EveryTransformation) {
    KESTRAVA_BDE_FIREBIRD_OR_SKIP(t);
    EveryTransformation(*t);
}

TEST_F(BDETargetFirebird, Procedure) {
    KESTRAVA_BDE_FIREBIRD_OR_SKIP(t);
    // Upper case, as Firebird stores unquoted names, so that the name given to the catalogue
    // matches the stored one.
    const QString table = dstest::UniqueName("KX_DSP");
    const QString name = table + "_P";
    // The colons in the body mark the procedure's own parameters, as Firebird's procedure language
    // wants them; they are not the module's ":F<n>" markers.
    ProcedureWithDates(*t,
                       {"CREATE TABLE " + table + " (ID INTEGER, D DATE)",
                        "CREATE PROCEDURE " + name + " (P_ID INTEGER, P_DAY DATE) AS BEGIN " +
                            "INSERT INTO " + table + " VALUES (:P_ID, :P_DAY); END"},
                       name, table);
}

// Runs the shared cases except ProcedureWithDates, since SQLite has no stored procedures.
TEST(BDETargetODBC, EveryCaseOnSQLite) {
    QTemporaryDir dir;
    for (const DataSetTarget& t : dstest::BDETargets(dir)) {
        if (t.name != "sqlite") {
            continue;
        }
        ValuesByType(t);
        FieldWithoutParameter(t);
        FailuresAreLogged(t);
        EveryTransformation(t);
    }
}

TEST(BDETarget, UnavailableDriverFailsToDescribe) {
    TBDEImporterDM module;
    TWriterConnection c;
    c.ConnectionType = TDataTargetType::dtBDE;
    c.BDEDriver = "PARADOX";
    c.BDEParameters = "PATH=/tmp,PASSWORD=x";
    module.SetConnection(c);
    try {
        // The name goes in with quotes, but the message must show it without them, as T. The
        // password among the parameters must not appear in it either.
        module.GetFieldsForTable("\"T\"");
        ADD_FAILURE() << "described";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "Cannot get list of fields for table T Error: BDE driver PARADOX "
                               "is not available on this platform");
    }
}

}  // namespace
}  // namespace kestrava
