/*
 * Runs small script expressions through a real context and program and checks the text, truth
 * value or exception that comes back. The fixture supplies two fields, a parameter list and a log
 * kept as strings; the tests then change these between runs to show what a source reads afresh.
 * Sources given as text and sources compiled beforehand are both covered, the latter with rows
 * that are null, short or longer than the fields. Host variable callbacks are set only by the test
 * that needs them.
 */
#include "engine/expressions/expression_context.h"

#include <gtest/gtest.h>

#include "engine/engine_error.h"
#include "platform/script/adapter.h"
#include "platform/script/error.h"

namespace kestrava {
namespace {

// Field 0 is Bolt and field 1 is 12, so index 2 is the first one out of range. GoogleTest builds a
// new fixture for each test, so variables and log entries do not carry over.
class ExpressionContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fields = {{QStringLiteral("Name"), QStringLiteral("Bolt")},
                  {QStringLiteral("Price"), QStringLiteral("12")}};
        // One empty entry per known name lets a test assign a parameter by its index.
        for (int i = 0; i < TExpressionContext::SystemParameterNames().size(); ++i) {
            params << QString();
        }
        ctx.SetSourceFields(&fields);
        ctx.SetParameters(&params);
        // Status and text are joined with a bar, so one string shows both and any blanks left
        // around them.
        ctx.SetLog([this](const QString& s, const QString& t) { log << s + u'|' + t; });
    }

    TFieldMaps fields;
    QStringList params;
    QStringList log;
    // An adapter of the test's own: the first expression seals the one it
    // reads, and the process's shared one must still take the engine's
    // function sets when a later test starts the engine.
    script::Adapter adapter;
    // Declared last, so it is built after the adapter it takes and destroyed before the fields,
    // parameters and log it refers to.
    TExpressionContext ctx{adapter};
};

TEST_F(ExpressionContextTest, SourceFieldsByIndex) {
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetSFF(0) + '-' + GetSFS(1)")),
              QStringLiteral("Bolt-\"12\""));
    // The double quotes are part of the value GETSFS gives, so the script literal has to contain
    // them.
    EXPECT_TRUE(ctx.EvaluateFilter(QStringLiteral("GetSFS(1) = '\"12\"'")));
    EXPECT_TRUE(ctx.EvaluateFilter(QStringLiteral("GetSFF(1) > 10")));
}

TEST_F(ExpressionContextTest, NamesIgnoreCase) {
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("getsff(0) + GETSFS(1) + gEtSfF(1)")),
              QStringLiteral("Bolt\"12\"12"));
    // Stored under a small k and read under a capital K: the variable's name ignores case as well
    // as the function's.
    ctx.Evaluate(QStringLiteral("setvariable('k', 'v')"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GETVARIABLE('K')")), QStringLiteral("v"));
    ctx.Evaluate(QStringLiteral("writeTOlog('Info', 'x')"));
    EXPECT_EQ(log, QStringList{QStringLiteral("Info|x")});
    // Names that only share a length or a beginning with the engine's are not served.
    for (const char* expr : {"GetSFX(0)", "GetSF(0)", "GetSFFF(0)"}) {
        SCOPED_TRACE(expr);
        EXPECT_THROW(ctx.Evaluate(QString::fromLatin1(expr)), script::ScriptError);
    }
}

TEST_F(ExpressionContextTest, ABadSourceIndexIsAnEvaluationError) {
    // One past the last field, a negative number, and a text that is no number: the first two fail
    // the range check, the third the conversion.
    for (const char* expr : {"GetSFF(2)", "GetSFS(-1)", "GetSFF('x')"}) {
        SCOPED_TRACE(expr);
        EXPECT_THROW(ctx.Evaluate(QString::fromLatin1(expr)), script::ScriptError);
    }
    // With no fields the count is 0, so even index 0 is out of range.
    ctx.SetSourceFields(nullptr);
    EXPECT_THROW(ctx.Evaluate(QStringLiteral("GetSFF(0)")), script::ScriptError);
}

TEST_F(ExpressionContextTest, AFailingFilterNamesItself) {
    try {
        ctx.EvaluateFilter(QStringLiteral("GetSFF(5) = 1"));
        FAIL() << "no exception";
    } catch (const EngineError& e) {
        // The message starts with the filter's text as it ran, followed by the cause, here the
        // range error from reading field 5 of 2.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot execute filter GetSFF(5) = 1 ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("out of range")));
    }
    // The source does not parse, yet the error is still an EngineError, because the text is set
    // and run inside the same wrapper.
    EXPECT_THROW(ctx.EvaluateFilter(QStringLiteral("(")), EngineError);
    EXPECT_THROW(ctx.EvaluateFilter(QStringLiteral("NoSuchThing")), EngineError);
}

TEST_F(ExpressionContextTest, CompiledSourcesReadTheCurrentRowAndNameThemselves) {
    QString value;
    const auto evaluated = [&](const script::CompiledSource& source) {
        ctx.Evaluate(source, value);
        return value;
    };
    // A literal field number and a computed one.
    const script::CompiledSource both =
        ctx.Program().Compile(QStringLiteral("GetSFF(0) + GetSFF(2 - 1)"));
    EXPECT_EQ(evaluated(both), QStringLiteral("Bolt12"));
    // The field is changed in place with no setter called: without a row, the compiled source
    // reads the field itself on each run.
    fields[0].Value = QStringLiteral("Nut");
    EXPECT_EQ(evaluated(both), QStringLiteral("Nut12"));
    const TTrValues row{{0, QString(), QStringLiteral("Pin"), false},
                        {1, QString(), QString(), true}};
    ctx.SetSourceRow(&row);
    // Field 1 is null in the row, so the computed GetSFF(2 - 1) adds nothing and must not fall
    // back to the field's 12.
    EXPECT_EQ(evaluated(both), QStringLiteral("Pin"));
    ctx.SetSourceRow(nullptr);

    // Every kind of result as text, into the buffer of the last; a text that
    // shares that buffer keeps its own value.
    const QString earlier = value;
    EXPECT_EQ(evaluated(ctx.Program().Compile(QStringLiteral("GetSFF(0) + '!'"))),
              QStringLiteral("Nut!"));
    EXPECT_EQ(earlier, QStringLiteral("Pin"));
    EXPECT_EQ(evaluated(ctx.Program().Compile(QStringLiteral("GetSFF(1) * 2"))),
              QStringLiteral("24"));
    // A Null result has to clear the buffer, which still holds 24 from the line before.
    EXPECT_EQ(evaluated(ctx.Program().Compile(QStringLiteral("Null"))), QString());
    // A block of statements gives its value through Result, not as an expression.
    EXPECT_EQ(evaluated(ctx.Program().Compile(QStringLiteral("begin Result := 'p' + 'q' end;"))),
              QStringLiteral("pq"));

    // Compiling with a literal number out of range succeeds; the error belongs to the run.
    const script::CompiledSource filter = ctx.Program().Compile(QStringLiteral("GetSFF(5) = 1"));
    try {
        ctx.EvaluateFilter(filter);
        FAIL() << "no exception";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot execute filter GetSFF(5) = 1 ")))
            << e.message().toStdString();
    }
}

// The row's values are read where the row holds them, also by sources
// compiled before the row was set and after: a null one as an empty text, a
// value the row lacks from the fields, a number past the fields as an error;
// without a row, from the fields again.
TEST_F(ExpressionContextTest, CompiledSourcesReadEachRowWhereItIs) {
    const script::CompiledSource before =
        ctx.Program().Compile(QStringLiteral("GetSFF(0) + '|' + GetSFF(1) + '|' + GetSFF(0)"));
    const auto text = [&](const script::CompiledSource& source) {
        // Starts with a text of its own, so a result that failed to replace it would show.
        QString value = QStringLiteral("old");
        ctx.Evaluate(source, value);
        return value;
    };
    // The null value carries the text x, which must not appear: the null flag decides.
    const TTrValues first{{0, QString(), QStringLiteral("pin"), false},
                          {1, QString(), QStringLiteral("x"), true}};
    // This row has no value for field 1, so that one comes from the fields while field 0 comes
    // from the row.
    const TTrValues second{{0, QString(), QStringLiteral("nut"), false}};
    ctx.SetSourceRow(&first);
    EXPECT_EQ(text(before), QStringLiteral("pin||pin"));
    // Compiled while the first row is set, so its slot must be filled at once and not only at the
    // next row.
    const script::CompiledSource after = ctx.Program().Compile(QStringLiteral("GetSFF(1) + '!'"));
    const script::CompiledSource filter =
        ctx.Program().Compile(QStringLiteral("GetSFF(0) = 'pin'"));
    EXPECT_EQ(text(after), QStringLiteral("!"));
    EXPECT_TRUE(ctx.EvaluateFilter(filter));
    // The sources are not compiled again; setting the row alone moves what they read.
    ctx.SetSourceRow(&second);
    EXPECT_EQ(text(before), QStringLiteral("nut|12|nut"));
    EXPECT_EQ(text(after), QStringLiteral("12!"));
    ctx.SetSourceRow(nullptr);
    // Clearing the row empties the slots, and the readers go back to the fields.
    EXPECT_EQ(text(before), QStringLiteral("Bolt|12|Bolt"));
    EXPECT_FALSE(ctx.EvaluateFilter(filter));

    const script::CompiledSource past = ctx.Program().Compile(QStringLiteral("GetSFF(2)"));
    // Three values against two fields: the row does hold an index 2, but the fields set the range,
    // so reading it fails.
    const TTrValues longer{{0, QString(), QStringLiteral("a"), false},
                           {1, QString(), QStringLiteral("b"), false},
                           {2, QString(), QStringLiteral("c"), false}};
    ctx.SetSourceRow(&longer);
    EXPECT_THROW(text(past), script::ScriptError);
    EXPECT_THROW(ctx.EvaluateFilter(ctx.Program().Compile(QStringLiteral("GetSFF(2) = 'c'"))),
                 EngineError);
    fields.push_back({QStringLiteral("Third"), QStringLiteral("z")});
    // The number of fields has changed, so the setter is called again to point the slots: index 2
    // is now in range and reads c from the row.
    ctx.SetSourceFields(&fields);
    EXPECT_EQ(text(past), QStringLiteral("c"));
    ctx.SetSourceRow(nullptr);
    EXPECT_EQ(text(past), QStringLiteral("z"));
}

TEST_F(ExpressionContextTest, SystemParameters) {
    // Index 7 is SOURCE_FILE_NAME and 4 is LINENUMBER in the order of SystemParameterNames.
    params[7] = QStringLiteral("/data/in/orders.csv");
    params[4] = QStringLiteral("3");
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetSystemVariable('source_file_name')")),
              QStringLiteral("orders.csv"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetSystemVariable('LINENUMBER')")), QStringLiteral("3"));
    // An unknown name gives an empty text and no error.
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetSystemVariable('NOSUCH')")), QString());
}

TEST_F(ExpressionContextTest, JobVariablesIgnoreCaseAndOutliveARun) {
    ctx.Evaluate(QStringLiteral("SetVariable('Total', '5')"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetVariable('TOTAL')")), QStringLiteral("5"));
    ctx.Evaluate(QStringLiteral("SetVariable('total', '6')"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetVariable('Total')")), QStringLiteral("6"));
    // Total and total are one entry: the second store replaced 5 with 6.
    EXPECT_EQ(ctx.Variables().Count(), 1);
    // No host: the package variable falls back to the job variable.
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetPackageVariable('Total')")), QStringLiteral("6"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetVariable('missing')")), QString());
}

TEST_F(ExpressionContextTest, PackageVariablesGoThroughTheHost) {
    QStringList calls;
    QHash<QString, QString> host{{QStringLiteral("Region"), QStringLiteral("North")}};
    ctx.SetOnGetPackageVariable([&](const QString& n) { return host.value(n); });
    ctx.SetOnSetPackageVariable([&](const QString& n, const QString& v) {
        // Records what the job variable holds at the moment the host is called, which makes the
        // order of the two stores visible after the slash.
        calls << n + u'=' + v + u'/' + ctx.Variables().GetValueOf(n);
        host[n] = v;
    });
    // The job variable is stored before the host hears of it...
    ctx.Evaluate(QStringLiteral("SetVariable('A', '1')"));
    // ...and after it for SETPACKAGEVARIABLE.
    ctx.Evaluate(QStringLiteral("SetPackageVariable('B', '2')"));
    // A already reads 1 when the host hears of it; B is still empty at that point.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("A=1/1"), QStringLiteral("B=2/")}));

    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetVariable('Region')")), QStringLiteral("North"));
    // Stored straight into the job variables, so the host is not told and keeps North.
    ctx.Variables().SetValueOf(QStringLiteral("Region"), QStringLiteral("Local"));
    // With the two values now different, each function shows which side it asks first.
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetVariable('Region')")), QStringLiteral("Local"));
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("GetPackageVariable('Region')")),
              QStringLiteral("North"));
}

TEST_F(ExpressionContextTest, WriteToLogTrimsTheText) {
    // The call itself yields an empty text, and only the ends of the logged text are trimmed, not
    // the blank inside it.
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("WriteToLog('Warning', '  low stock  ')")), QString());
    EXPECT_EQ(log, QStringList{QStringLiteral("Warning|low stock")});
}

TEST_F(ExpressionContextTest, AnotherArgumentCountIsNotServed) {
    // Too many arguments, too few, and none at all: the count is part of the match, so the names
    // are treated as unknown.
    for (const char* expr :
         {"GetSFF(0, 1)", "WriteToLog('x')", "SetVariable('a')", "GetVariable"}) {
        SCOPED_TRACE(expr);
        EXPECT_THROW(ctx.Evaluate(QString::fromLatin1(expr)), script::ScriptError);
    }
}

TEST_F(ExpressionContextTest, ANullResultIsEmptyText) {
    EXPECT_EQ(ctx.Evaluate(QStringLiteral("Null")), QString());
}

}  // namespace
}  // namespace kestrava
