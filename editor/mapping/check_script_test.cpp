/*
 * Tests the mapping check at its two levels. CheckMapping is called directly with rows built from
 * short specs, and its error text is compared in full, so a surplus, absent or reordered line
 * fails. CheckScript is called on a model filled by Fill, while a RecordingPrompter notes the
 * boxes it would show. Expected lines come from the same message functions the check uses, so the
 * tests fix which problem is reported and not its wording, apart from the parser's reasons.
 */
#include "editor/mapping/check_script.h"

#include <gtest/gtest.h>

#include "editor/mapping/mapping_model.h"
#include "editor/mapping/run_messages.h"
#include "engine/expressions/expression_messages.h"
#include "uitesting/recording_prompter.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using TT = TTransformationType;
using DT = TDataTargetType;

// Filled by position, so the order of the fields matters to every table below. The defaults make
// {"ID"} alone an unmapped INTEGER row without key, format or expression.
struct RowSpec {
    const char* field;
    const char* type = "Not Mapped";
    const char* mappedTo = "";
    bool key = false;
    const char* dataType = "INTEGER";
    const char* format = "";
    const char* expression = "";
};

std::vector<TFieldRow> Rows(std::initializer_list<RowSpec> specs) {
    std::vector<TFieldRow> rows;
    int no = 0;
    for (const RowSpec& s : specs) {
        // Starts from NewRow, so a field that RowSpec does not name has the value a new row of the
        // list has.
        TFieldRow r = TFieldsList::NewRow();
        // Numbers start at 1: the first row gets 1, the second 2.
        r.No = ++no;
        r.Field = QString::fromUtf8(s.field);
        r.MappingType = QString::fromUtf8(s.type);
        r.MappedTo = QString::fromUtf8(s.mappedTo);
        r.Key = s.key;
        r.DataType = QString::fromUtf8(s.dataType);
        r.DateFormat = QString::fromUtf8(s.format);
        r.Expression = QString::fromUtf8(s.expression);
        rows.push_back(r);
    }
    return rows;
}

// The brackets belong to the names, because the check compares a row's source with these texts as
// they stand.
const QStringList kSources = {"[ID]", "[NAME]", "[WHEN]"};

TEST(CheckScriptTest, ReportsEveryProblemOfTheMapping) {
    struct Case {
        const char* name;
        DT kind;
        TT transformation;
        bool directPath;
        std::vector<TFieldRow> rows;
        // The expected problems in the order CheckMapping adds them: row by row, then those about
        // the whole mapping. An empty list means that the mapping passes.
        QStringList lines;
    };
    // Most cases use ttADD, which asks for no key, so key lines cannot mix with the problem under
    // test. Two cases show the key count: with both rows mapped as keys, 2 rows equal 2 keys and
    // kAllFieldsAreKeys appears; with the second key unmapped, 2 rows face 1 key and only
    // KeyMustBeMapped does. In "1 +* 2" the star is the fourth character, hence column 4.
    const Case cases[] = {
        {"an empty source field gives two lines", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Mapped To", "[ID]"}, {"NAME", "Mapped To", "  "}}),
         {msg::MustBeMapped("NAME"), msg::SourceFieldNotFound("  ")}},
        {"a source field that is not there", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Mapped To", "[id]"}, {"NAME", "Mapped to", " [NAME] "}}),
         {msg::SourceFieldNotFound("[id]")}},
        {"lower-case datetime needs no format", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Mapped To", "[ID]", false, "datetime"}}), {}},
        {"a date needs no format (ISO), a number has none", DT::dtSqLite, TT::ttADD, false,
         Rows({{"WHEN", "Mapped To", "[WHEN]", false, "DATETIME"},
               {"DAY", "Mapped To", "[WHEN]", false, "D"},
               {"ID", "Mapped To", "[ID]", false, "INTEGER", "YYYYMMDD"},
               {"STAMP", "Mapped To", "[WHEN]", false, "TIMESTAMP", "YYYYMMDD"},
               {"OLD", "Not Mapped", "", false, "DATE"}}),
         {msg::MustNotHaveFormat("ID")}},
        {"a calculation without expression", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Calculated", "", false, "INTEGER", "", " "},
               {"NAME", "Calculated", "", false, "TEXT", "", "[NAME]"}}),
         {msg::MustHaveCalculation("ID")}},
        {"a calculation that does not parse, in the job's words", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Calculated", "", false, "INTEGER", "", "1 +* 2"},
               {"NAME", "Calculated", "", false, "TEXT", "", "UpperCase([NAME])"}}),
         {kestrava::msg::CannotCompileCalculation("ID",
                                        "expression expected but '*' found at line 1, column 4")}},
        {"SQL functions on SQL Server", DT::dtSqlServer, TT::ttADD, false,
         Rows({{"ID", "Sql Function", "", false, "INTEGER", "", "NEWID()"},
               {"NAME", "SQL Function", "", false, "TEXT", "", "USER_NAME()"}}),
         {msg::SqlFunctionOnSqlServer("ID"), msg::SqlFunctionOnSqlServer("NAME")}},
        {"SQL functions on Oracle's direct path", DT::dtOracle, TT::ttADD, true,
         Rows({{"ID", "SQL Function", "", false, "NUMBER", "", "SEQ.NEXTVAL"}}),
         {msg::SqlFunctionOnDirectPath("ID")}},
        {"SQL functions on Oracle's conventional path", DT::dtOracle, TT::ttADD, false,
         Rows({{"ID", "SQL Function", "", false, "NUMBER", "", "SEQ.NEXTVAL"}}), {}},
        {"every mapped field a key", DT::dtSqLite, TT::ttUPDATE, false,
         Rows({{"ID", "Mapped To", "[ID]", true}, {"NAME", "Mapped To", "[NAME]", true}}),
         {msg::kAllFieldsAreKeys}},
        {"an unmapped key field counts as a field", DT::dtSqLite, TT::ttADDONLY, false,
         Rows({{"ID", "Mapped To", "[ID]", true}, {"NAME", "Not Mapped", "", true}}),
         {msg::KeyMustBeMapped("NAME")}},
        {"keys that are SQL functions", DT::dtSqLite, TT::ttADDUPDATE, false,
         Rows({{"ID", "Mapped To", "[ID]", true},
               {"NAME", "Sql Function", "", true, "TEXT", "", "LOWER('X')"},
               {"WHEN", "Not Mapped"}}),
         {msg::KeyCannotBeSqlFunction("NAME")}},
        {"an update without key", DT::dtSqLite, TT::ttDELETE, false,
         Rows({{"ID", "Mapped To", "[ID]"}}), {msg::kSpecifyUpdateKey}},
        {"adding needs no key", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Mapped To", "[ID]"}, {"NAME", "Not Mapped", "", true}}), {}},
        {"a Slemma update needs no key", DT::dtSlemma, TT::ttUPDATE, false,
         Rows({{"ID", "Mapped To", "[ID]"}, {"NAME", "Mapped To", "[NAME]"}}), {}},
        {"a mapping type the job would not know", DT::dtSqLite, TT::ttADD, false,
         Rows({{"ID", "Mapped", "[ID]"}, {"NAME", "Script", "", false, "TEXT", "", "x"}}),
         {msg::UnknownMappingType("ID", "Mapped")}},
    };
    for (const Case& c : cases) {
        TWriterConnection target;
        target.ConnectionType = c.kind;
        target.TransformationType = c.transformation;
        target.USEDpl = c.directPath;
        const TCheckOutcome out = CheckMapping(c.rows, target, kSources, true);
        // Holds for the whole table because every case has at least one mapped row, be it one with
        // an unknown mapping type.
        EXPECT_TRUE(out.Mapped) << c.name;
        QString expected;
        // Each line ends with CR LF, the last one too, so the expected text is built the same way
        // and not joined with a separator.
        for (const QString& line : c.lines)
            expected += line + "\r\n";
        EXPECT_EQ(out.Errors, expected) << c.name << ": " << out.Errors.toStdString();
    }
}

TEST(CheckScriptTest, AFilterThatDoesNotParseIsAProblem) {
    TWriterConnection target;
    target.ConnectionType = DT::dtSqLite;
    target.TransformationType = TT::ttADD;
    const auto rows = Rows({{"ID", "Mapped To", "[ID]"}});
    // The row is valid and the target only adds, so the filter alone can put something into
    // Errors. Here its source name is found and the text parses.
    EXPECT_EQ(CheckMapping(rows, target, kSources, true, "[ID] > 1").Errors, "");
    // "1 > " has four characters, the last a space, so the parser meets the end of the text at
    // column 5.
    EXPECT_EQ(CheckMapping(rows, target, kSources, true, "1 > ").Errors,
              kestrava::msg::CannotCompileFilter("expression expected but end of source found at line 1, "
                                       "column 5") +
                  "\r\n");
}

TEST(CheckScriptTest, WithoutShowingErrorsTheFirstMappedRowEndsTheWalk) {
    TWriterConnection target;
    target.ConnectionType = DT::dtSqlServer;
    target.TransformationType = TT::ttADD;
    // The first row is not mapped and is passed over. The second ends the walk before its SQL
    // function is checked against SQL Server, and the third, whose source is empty, is never
    // reached.
    const auto rows = Rows({{"ID", "Not Mapped"},
                            {"NAME", "Sql Function", "", false, "TEXT", "", "X"},
                            {"WHEN", "Mapped To", "", false, "DATE"}});
    EXPECT_TRUE(CheckMapping(rows, target, kSources, false).Mapped);
    // With no mapped row there is nothing to stop at: the walk covers the whole list and Mapped
    // keeps its initial false.
    EXPECT_FALSE(CheckMapping(Rows({{"ID"}, {"NAME"}}), target, kSources, false).Mapped);
}

// A model whose list holds `rows` over the source fields [ID] and [NAME].
void Fill(TMappingModel& m, const std::vector<TFieldRow>& rows) {
    for (const char* name : {"[ID]", "[NAME]"}) {
        TFieldMap f;
        f.FieldName = QString::fromUtf8(name);
        m.State().SourceFields.push_back(f);
    }
    // TransformationType stays at its default. No row given to Fill below has a mapped key, so the
    // expected boxes hold only while that default is ttADD; another kind would add the line that
    // asks for a key.
    m.State().WConnection.ConnectionType = DT::dtSqLite;
    m.FieldsList().FieldDefs().resize(rows.size());
    // Without Open the list is not active, and CheckScript would return false before it looked at
    // a row.
    m.FieldsList().Open();
    for (const TFieldRow& r : rows)
        m.FieldsList().AppendRow(r);
}

TEST(CheckScriptTest, ShowsOneBoxAndRefusesOnlyWhatItShould) {
    {
        RecordingPrompter prompter;
        TMappingModel m;
        EXPECT_FALSE(CheckScript(m, true)) << "a closed list";
        // A closed list and a mapping with nothing mapped both give false. The prompter tells them
        // apart: no box here, one box in the next block.
        EXPECT_TRUE(prompter.prompts.empty());
    }
    {
        RecordingPrompter prompter;
        TMappingModel m;
        Fill(m, Rows({{"ID"}, {"NAME"}}));
        // showErrors is false and the box still appears, because the test for a mapped row does
        // not depend on it.
        EXPECT_FALSE(CheckScript(m, false));
        EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{msg::kNothingMapped});
    }
    {
        RecordingPrompter prompter;
        TMappingModel m;
        Fill(m, Rows({{"ID", "Mapped To", "[ID]"}, {"NAME", "Mapped To", ""}}));
        // The ID row is mapped and ends the walk, so the empty source of NAME goes unseen. The
        // same model is refused by the next call, which walks every row.
        EXPECT_TRUE(CheckScript(m, false)) << "the preview looks for a mapping only";
        EXPECT_FALSE(CheckScript(m, true));
        // The list has a single entry holding two lines: both problems of NAME share one box, and
        // the call before added none.
        EXPECT_EQ(prompter.Texts(PromptKind::Error),
                  QStringList{msg::MustBeMapped("NAME") + "\r\n" + msg::SourceFieldNotFound("") +
                              "\r\n"});
        // The check takes the model as const and reads the list through Rows(), so it does not
        // step the current row along to do its work.
        EXPECT_EQ(m.FieldsList().Current(), 1) << "the current row stays";
    }
    {
        RecordingPrompter prompter;
        TMappingModel m;
        Fill(m, Rows({{"ID", "Mapped To", "[ID]"}, {"NAME", "Mapped To", "[NAME]"}}));
        EXPECT_TRUE(CheckScript(m, true));
        // A passing check is silent: true is the only answer, with no box to confirm it.
        EXPECT_TRUE(prompter.prompts.empty());
    }
}

}  // namespace
}  // namespace kestrava::editor
