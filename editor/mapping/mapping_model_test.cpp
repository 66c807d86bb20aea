/*
 * Checks TMappingModel at two levels. The in-memory cases fill the field list by hand or use an
 * Application target whose field names come from the host, so they need no database; the
 * parameterised cases read an example orders job against a SQLite or PostgreSQL table. Most tests
 * follow one path: a script or rows go in, a command runs, then the rows, the field definitions
 * paired with them by index and sometimes the Template text are compared. Signal spies tell a bulk
 * change, announced once for the whole list, from a change to a single row.
 */
#include "editor/mapping/mapping_model.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "editor/mapping/testing/orders_example.h"
#include "engine/script/job_script.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"

namespace kestrava::editor {
namespace {

using unitest::Backend;

// Empty parts are kept, so a text that ends in a newline yields an empty last line: "a\n" gives
// two entries, "a" and "".
QStringList Lines(const QString& text) {
    return text.split(u'\n');
}

// Builds on NewRow, so whatever is not set here has the list's own defaults. The mapping type is
// "Mapped To" even when no source is given; a test that wants an unmapped row has to pass "Not
// Mapped" itself.
TFieldRow FieldRow(int no, const char* field, const char* mappedTo = "",
                   const char* type = "Mapped To") {
    TFieldRow r = TFieldsList::NewRow();
    r.No = no;
    r.Field = QString::fromUtf8(field);
    r.MappedTo = QString::fromUtf8(mappedTo);
    r.MappingType = QString::fromUtf8(type);
    r.IfNull = QStringLiteral("Ignore");
    return r;
}

// A model whose list holds `rows`, with one field definition per row.
void FillRows(TMappingModel& m, const std::vector<TFieldRow>& rows) {
    // The definitions are default-constructed and carry no names. Their number has to match the
    // rows because the tests read FieldDefs()[i] next to Row(i).
    m.FieldsList().FieldDefs().resize(rows.size());
    m.FieldsList().Open();
    for (const TFieldRow& r : rows) {
        m.FieldsList().AppendRow(r);
    }
}

// For SQL Server the leading part of a dotted name gives way to the connection's database in
// brackets: "[Sales].[dbo].[Orders]" with database "Stage" is stored as "[Stage].[dbo].[Orders]".
// A name without a full stop has no part to replace and stays "Orders", and a PostgreSQL name
// keeps its schema even though a database is set.
TEST(MappingModelTest, SqlServerCatalog) {
    struct Case {
        TDataTargetType kind;
        const char* table;
        const char* database;
        const char* stored;
        const char* caption;
    };
    for (const Case& c : {
             Case{TDataTargetType::dtSqlServer, "[Sales].[dbo].[Orders]", "Stage",
                  "[Stage].[dbo].[Orders]", "Target Table: [Sales].[dbo].[Orders]"},
             Case{TDataTargetType::dtSqlServer, "dbo.Orders", "Stage", "[Stage].Orders",
                  "Target Table: dbo.Orders"},
             Case{TDataTargetType::dtSqlServer, "Orders", "Stage", "Orders",
                  "Target Table: Orders"},
             Case{TDataTargetType::dtPostgreSQL, "public.orders", "Stage", "public.orders",
                  "Target Table: public.orders"},
         }) {
        TMappingModel m;
        TWriterConnection w;
        w.ConnectionType = c.kind;
        w.TargetTable = QString::fromUtf8(c.table);
        w.Database = QString::fromUtf8(c.database);
        m.SetWConnection(w);
        EXPECT_EQ(m.GetWConnection().TargetTable, c.stored) << c.table;
        // Has to be checked before the connection is applied a second time: the caption names the
        // table as given, so feeding back the stored name would turn the first case's caption into
        // "Target Table: [Stage].[dbo].[Orders]".
        EXPECT_EQ(m.TargetCaption(), c.caption);
        // Applying it again changes nothing.
        m.SetWConnection(TWriterConnection(m.GetWConnection()));
        // The second call was given a copy because GetWConnection returns a reference into the
        // very state that the setter overwrites.
        EXPECT_EQ(m.GetWConnection().TargetTable, c.stored);
    }
    TMappingModel m;
    TWriterConnection w;
    // The table type picks the word in the caption, while the connection kind alone decides about
    // the SQL page, so one connection can cover both rules.
    w.TableType = TTargetTableType::ttStoredProcedure;
    w.TargetTable = QStringLiteral("load_orders");
    w.ConnectionType = TDataTargetType::dtSlemma;
    m.SetWConnection(w);
    EXPECT_EQ(m.TargetCaption(), "Target Procedure: load_orders");
    EXPECT_FALSE(m.SqlPageVisible());
}

// Quotes of either sort disappear only around names in the source list. "[CITY]" is listed and
// loses its double quotes, whereas "[OTHER]" is not, so its quotes merely become single ones. The
// case with two quoted names side by side shows that each loses its own pair, leaving no stray
// quote where they meet.
TEST(MappingModelTest, CorrectExpression) {
    const QStringList fields = {QStringLiteral("[NAME]"), QStringLiteral("[CITY]")};
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             Case{"IF('[NAME]' == \"[CITY]\", 1, 0)", "IF([NAME] = [CITY], 1, 0)"},
             Case{"\"[OTHER]\" + \"x\"", "'[OTHER]' + 'x'"},
             Case{"[NAME]", "[NAME]"},
             Case{"'[NAME]''[NAME]'", "[NAME][NAME]"},
         }) {
        EXPECT_EQ(CorrectExpression(QString::fromUtf8(c.in), fields), c.out) << c.in;
    }
    // Without source fields only the double quotes change.
    EXPECT_EQ(CorrectExpression(QStringLiteral("\"a\" == b"), {}), "'a' == b");
}

// One bulk command with its expectation. `check` is called for each row together with the
// definition of the same index, so an expectation that holds for some rows only has to select them
// by No. `name` becomes part of the test's name, which GoogleTest requires to be unique and made
// of letters, digits and underscores.
struct BulkCase {
    const char* name;
    std::function<void(TMappingModel&)> command;
    std::function<void(const TFieldRow&, const TZUBFieldDef&)> check;
};

class MappingBulkTest : public ::testing::TestWithParam<BulkCase> {};

// Each command stores every row once, keeps the current row and the field
// definitions; the row reactions do not run per row.
TEST_P(MappingBulkTest, ChangesEveryRow) {
    const BulkCase& c = GetParam();
    TMappingModel m;
    // CorrectCalculations drops quotes only around names known here; without these two entries the
    // expression and the filter would keep theirs.
    m.State().SourceFields = {{QStringLiteral("[A]"), {}, 0, 0}, {QStringLiteral("[B]"), {}, 0, 0}};
    m.State().Filter = QStringLiteral("\"[A]\" == 'x'");
    // Two rows share the source [A] and one of them is "Calculated", so clearing that source has
    // to reach several rows of different mapping types while leaving row 2 alone.
    std::vector<TFieldRow> rows = {FieldRow(1, "ONE", "[A]"), FieldRow(2, "TWO", "[B]"),
                                   FieldRow(3, "THREE", "[A]", "Calculated")};
    rows[0].DBDefault = QStringLiteral("0");
    rows[2].Expression = QStringLiteral("'[A]' == \"[B]\"");
    FillRows(m, rows);
    // The middle row is chosen so that a command which leaves the cursor on the first or the last
    // row after its walk is noticed.
    m.FieldsList().SetCurrent(1);
    // The spies are attached after the rows are filled and the cursor is set, so signals from the
    // preparation do not count.
    QSignalSpy stored(&m.FieldsList(), &TFieldsList::RowStored);
    QSignalSpy replaced(&m.FieldsList(), &TFieldsList::RowsReplaced);
    c.command(m);
    EXPECT_EQ(m.FieldsList().Current(), 1);
    // A command that stored rows one at a time would show up here as RowStored signals, three for
    // this list, instead of the single RowsReplaced.
    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(replaced.count(), 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        c.check(m.FieldsList().Row(i), m.FieldsList().FieldDefs()[i]);
    }
}

const BulkCase kBulkCases[] = {
    {"ClearAllMappings", [](TMappingModel& m) { m.ClearAllMappings(); },
     [](const TFieldRow& r, const TZUBFieldDef& d) {
         EXPECT_EQ(r.MappingType, "Not Mapped");
         EXPECT_FALSE(r.MappedTo.isEmpty());  // other fields kept
         EXPECT_EQ(d.MappingType, TFieldMapingType::fmtNotMapped);
     }},
    {"SetIfErrorForAll", [](TMappingModel& m) { m.SetIfErrorForAll(QStringLiteral("Reject")); },
     [](const TFieldRow& r, const TZUBFieldDef&) { EXPECT_EQ(r.IfError, "Reject"); }},
    {"SetIfNullForAllDropsTheAccelerator",
     [](TMappingModel& m) { m.SetIfNullForAll(QStringLiteral("Set To &Default")); },
     [](const TFieldRow& r, const TZUBFieldDef&) { EXPECT_EQ(r.IfNull, "Set To Default"); }},
    {"SetDefaultToDBDefault", [](TMappingModel& m) { m.SetDefaultToDBDefault(); },
     [](const TFieldRow& r, const TZUBFieldDef&) { EXPECT_EQ(r.Default, r.DBDefault); }},
    {"CorrectCalculations",
     [](TMappingModel& m) {
         m.CorrectCalculations();
         // The filter belongs to the state and not to a row, so it is compared inside the command;
         // `check` sees only rows and definitions. Here "[A]" == 'x' loses the quotes around the
         // known name, and the quoted constant 'x' keeps its own.
         EXPECT_EQ(m.State().Filter, "[A] = 'x'");
     },
     [](const TFieldRow& r, const TZUBFieldDef&) {
         if (r.No == 3) {
             EXPECT_EQ(r.Expression, "[A] = [B]");
         }
     }},
    {"ClearMappingOfASourceColumn",
     [](TMappingModel& m) { m.ClearMappingOf(QStringLiteral("[A]")); },
     [](const TFieldRow& r, const TZUBFieldDef& d) {
         // Rows 1 and 3 are both mapped to [A]. Row 3 is "Calculated" and is cleared all the same,
         // because the source name decides and not the mapping type.
         const bool wasA = r.No != 2;
         EXPECT_EQ(r.MappingType, wasA ? "Not Mapped" : "Mapped To");
         // Unlike ClearAllMappings, which leaves the source name in place, this command empties it
         // as well, in the row and in its definition.
         EXPECT_EQ(r.MappedTo, wasA ? "" : "[B]");
         EXPECT_EQ(d.MappedTo, r.MappedTo);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, MappingBulkTest, ::testing::ValuesIn(kBulkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MappingModelTest, CommandsOnAClosedListDoNothing) {
    TMappingModel m;
    m.State().Filter = QStringLiteral("\"x\"");
    m.ClearAllMappings();
    m.CorrectCalculations();
    m.SetIfNullForAll(QStringLiteral("Reject"));
    EXPECT_FALSE(m.FieldsList().Active());
    // The filter could be corrected without a list, but the command stops before it: otherwise "x"
    // in double quotes would have become 'x'.
    EXPECT_EQ(m.State().Filter, "\"x\"");
    EXPECT_FALSE(m.MapCurrentRowTo(QStringLiteral("[A]")));
}

TEST(MappingModelTest, ADropMapsTheCurrentRow) {
    TMappingModel m;
    FillRows(m, {FieldRow(1, "ONE", "", "Not Mapped"), FieldRow(2, "TWO", "", "Not Mapped")});
    m.FieldsList().SetCurrent(1);
    QSignalSpy stored(&m.FieldsList(), &TFieldsList::RowStored);
    ASSERT_TRUE(m.MapCurrentRowTo(QStringLiteral("[CITY]")));
    // The drop writes "Mapped to" with a small "t", while auto-map writes "Mapped To". Both give
    // fmtMappedTo in the definition, so an exact comparison of the text would miss one of them.
    EXPECT_EQ(m.FieldsList().Row(1).MappingType, "Mapped to");
    EXPECT_EQ(m.FieldsList().Row(1).MappedTo, "[CITY]");
    EXPECT_EQ(m.FieldsList().FieldDefs()[1].MappingType, TFieldMapingType::fmtMappedTo);
    // A change to one row goes the ordinary way and announces itself through RowStored, in
    // contrast to the bulk commands.
    EXPECT_EQ(stored.count(), 1);
    // The same text gives no message while the model has no target kind and gives one after SQL
    // Server is set, so the answer depends on the current connection.
    EXPECT_EQ(m.MappingTypeLeft(QStringLiteral("SQL Function")), std::nullopt);
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtSqlServer;
    m.SetWConnection(w);
    EXPECT_EQ(m.MappingTypeLeft(QStringLiteral("SQL Function")),
              "Using of Sql Functions is not implemented for Ms Sql Server");
}

TEST(MappingModelTest, TheAutoMapDialogsProposal) {
    TMappingModel m;
    FillRows(m, {FieldRow(1, "ID", "[OLD]"), FieldRow(2, "NAME", "[OLD]"),
                 FieldRow(3, "BORN", "[OLD]")});
    m.FieldsList().sort(TFieldsList::cField, Qt::AscendingOrder);  // BORN, ID, NAME
    // In field order row 0 is BORN, which has No 3. After the sort by No it stands at index 2, and
    // the cursor has to follow the record rather than stay at index 0.
    m.FieldsList().SetCurrent(0);
    QSignalSpy stored(&m.FieldsList(), &TFieldsList::RowStored);
    // The proposal in another order: it is walked by No.
    m.ApplyAutoMap({{3, QStringLiteral("[B]"), QStringLiteral("BORN"), QStringLiteral("DD/MM/YY")},
                    {1, QStringLiteral("[I]"), QStringLiteral("ID"), QString()},
                    {2, QStringLiteral("  "), QStringLiteral("NAME"), QString()}},
                   true);
    const TFieldsList& list = m.FieldsList();
    EXPECT_EQ(list.Row(0).Field, "ID");  // sorted by No
    EXPECT_EQ(list.Row(list.Current()).Field, "BORN");
    EXPECT_EQ(list.Row(0).MappedTo, "[I]");
    EXPECT_EQ(list.Row(0).MappingType, "Mapped To");
    // The proposed source was two spaces, so a name made of blanks counts as no source.
    EXPECT_EQ(list.Row(1).MappingType, "Not Mapped");
    EXPECT_EQ(list.Row(2).DateFormat, "DD/MM/YY");
    EXPECT_EQ(list.FieldDefs()[2].MappedTo, "[B]");
    EXPECT_EQ(list.FieldDefs()[2].Format, "DD/MM/YY");
    EXPECT_EQ(stored.count(), 0);
    // ApplyAutoMap writes the Template text itself; no GetScript call is needed before reading it.
    EXPECT_TRUE(m.Template().contains(QStringLiteral("MappedTo=[B]")));
    // Without "Set Date Format to" the formats stay.
    m.ApplyAutoMap({{3, QStringLiteral("[B]"), QStringLiteral("BORN"), QStringLiteral("YYMMDD")}},
                   false);
    EXPECT_EQ(list.Row(2).DateFormat, "DD/MM/YY");
}

// The Application target's fields are the names the host gives.
QString ApplicationScript(const char* blocks = "") {
    // TargetTable must not be empty: with a table the reader goes on to the field list, without
    // one it would ask for the target options. ID stands without brackets so that matching by name
    // meets both ways of writing a source field.
    return QStringLiteral("Datasource\n\nDataSourceType=APPLICATION\n\nSourceFields\n\n"
                          ":[NAME]=[1,10]\n:ID=[11,12]\n:[X]=[13,14]\n\nDataTarget\n\n"
                          "DataTargetType=APPLICATION\nTargetTable=host\n\n") +
           QString::fromUtf8(blocks);
}

TEST(MappingModelTest, ApplicationTargetFields) {
    TMappingModel m;
    m.SetScript(Lines(ApplicationScript()));
    EXPECT_EQ(m.FieldsList().RecordCount(), 0);  // the host named none yet
    // An open list without rows differs from a closed one: commands run on it and simply find
    // nothing to change.
    EXPECT_TRUE(m.FieldsList().Active());
    // An empty text falls back to the source field names joined by TABs, and setting it refreshes
    // the list at once, so the three rows appear without reading the script again.
    m.SetApplicationTargetFields(QString());
    EXPECT_EQ(m.ApplicationTargetFields(), "[NAME]\tID\t[X]");
    ASSERT_EQ(m.FieldsList().RecordCount(), 3);
    EXPECT_EQ(m.FieldsList().Row(2).Field, "[X]");
    EXPECT_EQ(m.FieldsList().Row(2).DataType, "STRING");
}

TEST(MappingModelTest, SimpleAutoMapByNameAndPosition) {
    TMappingModel m;
    // The block for Extra gives that field its mapping when the host's names arrive. No source
    // field fits it by name or by position, so [KEEP] has to survive both runs below.
    m.SetScript(Lines(ApplicationScript("Field=Extra\nMapping=Mapped To\nMappedTo=[KEEP]\n")));
    m.SetApplicationTargetFields(QStringLiteral("Name\tId\tid\tExtra"));
    m.SimpleAutoMap(QStringLiteral("DD/MM/YYYY"), false, false);
    const TFieldsList& list = m.FieldsList();
    ASSERT_EQ(list.RecordCount(), 4);
    EXPECT_EQ(list.Row(0).MappedTo, "[NAME]");
    EXPECT_EQ(list.Row(0).MappingType, "Mapped To");
    // The upper-cased target name meets the bare source name ID.
    EXPECT_EQ(list.Row(1).MappedTo, "ID");
    // "Id" and "id" both become "ID" in upper case; one source field may serve several target
    // fields.
    EXPECT_EQ(list.Row(2).MappedTo, "ID");
    // No match: the mapping stays.
    EXPECT_EQ(list.Row(3).MappedTo, "[KEEP]");
    EXPECT_EQ(list.FieldDefs()[0].MappedTo, "[NAME]");

    m.SimpleAutoMap(QStringLiteral("DD/MM/YYYY"), true, false);
    EXPECT_EQ(list.Row(0).MappedTo, "[NAME]");
    EXPECT_EQ(list.Row(1).MappedTo, "ID");
    // By position the third target field takes the third source field, so "id" moves from ID to
    // [X]. With three source fields for four target fields, the fourth has no partner.
    EXPECT_EQ(list.Row(2).MappedTo, "[X]");
    EXPECT_EQ(list.Row(3).MappedTo, "[KEEP]");  // past the source fields
}

// The options are asked for only when the target has a kind but no table. SQLITE with an empty
// table asks once; UNKNOWN counts as no kind and leaves the counter at 1.
TEST(MappingModelTest, ATargetWithoutTableAsksForTheTargetOptions) {
    TMappingModel m;
    int asked = 0;
    m.OnTargetOptions = [&] { ++asked; };
    m.SetScript(Lines(QStringLiteral("DataTarget\nDataTargetType=SQLITE\nTargetTable=\n")));
    EXPECT_EQ(asked, 1);
    m.SetScript(Lines(QStringLiteral("DataTarget\nDataTargetType=UNKNOWN\n")));
    EXPECT_EQ(asked, 1);
    // Declined (no seam): the script is read all the same.
    m.OnTargetOptions = nullptr;
    // This script has no TargetTable line at all, which is treated like an empty one.
    m.SetScript(Lines(QStringLiteral("Datasource\nFilter=x\nDataTarget\nDataTargetType=SQLITE\n")));
    EXPECT_EQ(m.State().Filter, "x");
}

// The example job against real databases.
class MappingDatabaseTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The target may come back empty, so a test has to pass target_ through the skip macro
        // before it calls CreateTable, ExampleScript or Prepare, all of which dereference it.
        target_ = unitest::TestTarget(GetParam(), dir_);
    }

    QString Table() const { return testing::TestTable(GetParam(), QStringLiteral("u7s_")); }
    void CreateTable() { testing::CreateKeyedOrdersTable(*target_, Table()); }
    // The example script on this target (the connection is the host's).
    QStringList ExampleScript() const {
        // Trimming removes a newline at the end, which Lines would otherwise turn into an extra
        // empty line.
        return Lines(testing::ExampleScriptText(*target_, Table()).trimmed());
    }

    // A model whose host gave it the target connection.
    void Prepare(TMappingModel& m) const {
        // Both assignments have to come before SetScript, which reads the target's fields while it
        // runs and reports a failure through OnError. Writing to the state directly bypasses
        // SetWConnection, so its caption and its host callback play no part here.
        m.State().WConnection = unitest::WriterConnection(GetParam(), *target_);
        m.OnError = [this](const QString& text) { errors_ << text; };
    }

    // Declared before target_, which is made from it, so that it is destroyed later and the
    // directory outlives the target.
    QTemporaryDir dir_;
    std::optional<unitest::Target> target_;
    // Mutable because Prepare is const and the callback it installs appends to this list.
    mutable QStringList errors_;
};

// Lists the field blocks in the order they are written, skipping the six characters of "Field=".
// Names are put in upper case because the databases may report them differently: "Field=orderno"
// counts as ORDERNO.
QStringList ScriptBlockOrder(const QStringList& script) {
    QStringList names;
    for (const QString& line : script) {
        if (line.startsWith(u"Field=")) {
            names << line.mid(6).toUpper();
        }
    }
    return names;
}

// Masks stored passwords that carry the given prefix, so two scripts that differ only there
// compare as equal. The list is taken by value because replaceInStrings changes it in place.
QStringList ScriptWithoutSecrets(QStringList lines) {
    static const QRegularExpression secret(QStringLiteral("^(Password=)\\{KSP1\\}.*$"));
    return lines.replaceInStrings(secret, QStringLiteral("\\1*"));
}

TEST_P(MappingDatabaseTest, TheExampleShowsItsFieldsAndMappings) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    CreateTable();
    TMappingModel m;
    Prepare(m);
    // Attached before the script is read, so that the move to the first row on opening the list is
    // seen; a spy created later would miss it.
    QSignalSpy moved(&m.FieldsList(), &TFieldsList::CurrentChanged);
    m.SetScript(ExampleScript());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    const TFieldsList& list = m.FieldsList();
    ASSERT_EQ(list.RecordCount(), 4);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_GE(moved.count(), 1);
    const TFieldRow& id = list.Row(0);
    EXPECT_EQ(id.No, 1);
    EXPECT_EQ(id.Field.toUpper(), "CUSTOMERID");
    EXPECT_TRUE(id.PK);
    EXPECT_TRUE(id.Mandatory);
    EXPECT_EQ(id.MappingType, "Mapped To");
    EXPECT_EQ(id.MappedTo, "[CUSTOMERID]");
    EXPECT_EQ(id.IfError, "Set To Null");
    // ORDERNO is mandatory without being part of the key, so this pair shows that the two flags
    // are read independently.
    EXPECT_TRUE(list.Row(1).Mandatory);
    EXPECT_FALSE(list.Row(1).PK);
    EXPECT_EQ(list.Row(2).DateFormat, "DD/MM/YYYY");
    EXPECT_TRUE(list.Row(2).DataType.toUpper().contains(u"DATE"));
    EXPECT_EQ(list.Row(3).Field.toUpper(), "AMOUNT");
    EXPECT_EQ(list.FieldDefs().size(), 4u);
    EXPECT_EQ(list.FieldDefs()[3].MappedTo, "[AMOUNT]");
    EXPECT_EQ(list.FieldDefs()[3].MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_EQ(m.State().ColumnWidths, (std::vector<int>{83, 69, 118, 62}));

    // GetScript, SetScript, GetScript gives the same text.
    const QStringList first = m.GetScript();
    m.SetScript(first);
    // The first text came from GetScript and not from the example, so differences in layout
    // between the example and the editor's own writing do not matter here.
    EXPECT_EQ(ScriptWithoutSecrets(m.GetScript()), ScriptWithoutSecrets(first));

    // The engine's reader reads the job the editor holds.
    TJobScript job;
    DecodeJobScript(first, false, job);
    EXPECT_EQ(job.WConnection.TargetTable, m.GetWConnection().TargetTable);
    ASSERT_EQ(job.FieldBlocks.size(), 4u);
    EXPECT_EQ(job.FieldBlocks[2].Format, "DD/MM/YYYY");
    ASSERT_EQ(job.SourceFields.size(), 4u);
    EXPECT_EQ(job.SourceFields[2].StartPos, 21);
    EXPECT_EQ(job.SourceFields[2].EndPos, 36);

    // The grid's sort decides the order of the blocks.
    m.FieldsList().sort(TFieldsList::cField, Qt::DescendingOrder);
    // EncodeTemplate hands over the rows as they stand in the list, so sorting the grid by a
    // column also changes the script that is saved.
    EXPECT_EQ(ScriptBlockOrder(m.GetScript()),
              (QStringList{"ORDERNO", "ORDERDATE", "CUSTOMERID", "AMOUNT"}));
}

TEST_P(MappingDatabaseTest, RefreshKeepsTheGridsChanges) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    CreateTable();
    TMappingModel m;
    Prepare(m);
    m.SetScript(ExampleScript());
    ASSERT_EQ(m.FieldsList().RecordCount(), 4);
    m.FieldsList().setData(m.FieldsList().index(3, TFieldsList::cNotes), QStringLiteral("net"),
                           Qt::EditRole);
    // The note was entered in the grid and no GetScript ran since, so the Template text does not
    // hold it. It survives only because a refresh prefers what the grid has for a known field.
    EXPECT_EQ(m.RefreshFieldsList(), std::nullopt);
    EXPECT_EQ(m.FieldsList().Row(3).Notes, "net");
    EXPECT_EQ(m.FieldsList().Row(3).MappedTo, "[AMOUNT]");

    // A table that is gone: the error is returned, the rows stay.
    TWriterConnection w = m.GetWConnection();
    w.TargetTable = QStringLiteral("u7s_no_such_table");
    m.SetWConnection(w);
    // The refresh returns its error to the caller, whereas reading a script reports one through
    // OnError.
    const auto error = m.RefreshFieldsList();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(m.FieldsList().RecordCount(), 4);
    EXPECT_EQ(m.GetWConnection().TargetTable, "u7s_no_such_table");
}

// The table is deliberately not created. The failure must not stop the reading: it is reported
// once, the list stays open and empty, and the source fields of the script are still there.
TEST_P(MappingDatabaseTest, AMissingTableIsShownWhileReading) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    TMappingModel m;
    Prepare(m);
    QStringList script = ExampleScript();
    script.replaceInStrings(QRegularExpression(QStringLiteral("^TargetTable=.*$")),
                            QStringLiteral("TargetTable=u7s_no_such_table"));
    m.SetScript(script);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(u"Failed to get list of fields:\r\n"))
        << errors_[0].toStdString();
    EXPECT_TRUE(m.FieldsList().Active());
    EXPECT_EQ(m.FieldsList().RecordCount(), 0);
    EXPECT_EQ(m.State().Filter, "");
    EXPECT_EQ(m.State().SourceFields.size(), 4u);
}

TEST_P(MappingDatabaseTest, SimpleAutoMapByName) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    CreateTable();
    TMappingModel m;
    Prepare(m);
    QStringList script = ExampleScript();
    // No field blocks: nothing is mapped yet.
    script = script.mid(0, script.indexOf(QStringLiteral("Field=CUSTOMERID")));
    m.SetScript(script);
    ASSERT_EQ(m.FieldsList().RecordCount(), 4);
    // Also guards the cut above: if no line matched exactly, indexOf would give -1 and mid would
    // keep the whole script, so the fields would arrive mapped.
    EXPECT_EQ(m.FieldsList().Row(0).MappingType, "Not Mapped");
    // Puts AMOUNT, No 4, first, so that No 1 in the first row below proves the auto-map sorted the
    // list again.
    m.FieldsList().sort(TFieldsList::cField, Qt::AscendingOrder);
    m.SimpleAutoMap(QStringLiteral("YYYY-MM-DD"), false, true);
    const TFieldsList& list = m.FieldsList();
    EXPECT_EQ(list.Row(0).No, 1);  // sorted by No again
    for (int i = 0; i < 4; ++i) {
        const TFieldRow& r = list.Row(i);
        EXPECT_EQ(r.MappedTo, u'[' + r.Field.toUpper() + u']');
        EXPECT_EQ(r.MappingType, "Mapped To");
        // The last argument of SimpleAutoMap was true, so the update key follows the primary key
        // for every row.
        EXPECT_EQ(r.Key, r.PK);
        // The format goes to the date field alone, which is No 3 in this table; the others stay
        // empty.
        EXPECT_EQ(r.DateFormat, r.No == 3 ? "YYYY-MM-DD" : "");
        EXPECT_EQ(list.FieldDefs()[i].MappedTo, r.MappedTo);
    }
}

// Every database test runs once per backend listed here, so a backend added to the list must also
// be one that the target and table helpers can handle.
INSTANTIATE_TEST_SUITE_P(Backends, MappingDatabaseTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql),
                         unitest::BackendName);

}  // namespace
}  // namespace kestrava::editor
