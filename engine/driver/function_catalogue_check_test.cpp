// The catalogue the editors show against what expressions can really call
// once the import engine has started: every function name it lists reaches a
// registered function, the engine's value callback or a word of the language,
// except the few names nothing serves.
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include "core/catalogue/function_catalogue.h"
#include "core/zubfunctions/registration.h"
#include "engine/driver/engine_startup.h"
#include "engine/expressions/expression_context.h"
#include "platform/script/adapter.h"
#include "platform/script/error.h"
#include "platform/script/program.h"

namespace kestrava {
namespace {

using enum TZubFunctionType;

// Names the catalogue lists that no function set, callback or word serves.
// Year and ExecuteObject have no implementation at all. Registering one of
// them makes this test fail until it leaves the list.
const QSet<QString> kUnserved = {"Year", "ExecuteObject"};

// The catalogue names the engine answers through the interpreter's value
// callback, each with a call that the callback serves.
const QHash<QString, QString> kCallbackCalls = {
    {"SetVariable", "SetVariable('k', 'v')"},
    {"GetVariable", "GetVariable('k')"},
    {"SetPackageVariable", "SetPackageVariable('k', 'v')"},
    {"GetPackageVariable", "GetPackageVariable('k')"},
    {"GetSystemVariable", "GetSystemVariable('COMPUTERNAME')"},
};

struct WordRun {
    QString source;
    script::Variant expected;
};

// Words of the language, each in a script that shows it at work.
const QHash<QString, WordRun> kLanguageWords = {
    {"Break",
     {"var i: integer; begin Result := 0; for i := 1 to 3 do begin Result := i; Break end end;",
      1}},
    {"Continue",
     {"var i: integer; begin Result := 0; for i := 1 to 3 do begin Continue; Result := i end end;",
      0}},
    {"Exit", {"begin Result := 1; Exit; Result := 2 end;", 1}},
    {"High", {"var b: Byte; begin Result := High(b) + High('abc') end;", 258}},
    {"Low", {"Low(ShortInt)", -128}},
    {"Null", {"Null", script::Variant::Null()}},
    {"True", {"True", true}},
    {"False", {"False", false}},
};

class FunctionCatalogueCheck : public ::testing::Test {
  protected:
    FunctionCatalogueCheck() {
        InitializeImportEngine();
        for (int i = 0; i < TExpressionContext::SystemParameterNames().size(); ++i) {
            params_ << QString();
        }
        context_.SetParameters(&params_);
    }

    static bool IsFunction(const TZubFunction& e) {
        return e.FunctionType != zuftVariables && e.FunctionType != zuftTemplates;
    }

    const script::Adapter& adapter_ = script::Adapter::Shared();
    QStringList params_;
    TExpressionContext context_;
};

TEST_F(FunctionCatalogueCheck, EveryListedFunctionIsServed) {
    for (const TZubFunction& e : ZubFunctions()) {
        if (!IsFunction(e)) {
            continue;
        }
        SCOPED_TRACE(e.Name.toStdString());
        const script::Function* registered = adapter_.Find(e.Name);
        if (kUnserved.contains(e.Name)) {
            EXPECT_EQ(registered, nullptr);
            try {
                context_.Evaluate(e.Name);
                ADD_FAILURE() << "an unserved name ran";
            } catch (const script::ScriptError& error) {
                EXPECT_EQ(error.Text(), "Undeclared Identifier '" + e.Name + "'");
            }
        } else if (kCallbackCalls.contains(e.Name)) {
            EXPECT_EQ(registered, nullptr) << "a function set hides the engine's callback";
            EXPECT_NO_THROW(context_.Evaluate(kCallbackCalls[e.Name]));
        } else if (kLanguageWords.contains(e.Name)) {
            const WordRun& run = kLanguageWords[e.Name];
            script::Program program;
            program.SetSource(run.source);
            EXPECT_EQ(program.Run(), run.expected);
        } else {
            EXPECT_NE(registered, nullptr);
        }
    }
}

// The library's own names all appear in the catalogue, except RightPad.
TEST_F(FunctionCatalogueCheck, EveryLibraryFunctionIsListed) {
    for (const zub::ZubFunction& f : zub::ZubFunctionTable()) {
        const QString name = QString::fromLatin1(f.name);
        EXPECT_EQ(GetFunctionIndex(name) >= 0, name != "RightPad") << f.name;
        const script::Function* registered = adapter_.Find(name);
        ASSERT_NE(registered, nullptr) << f.name;
        EXPECT_EQ(registered->unit, QString::fromLatin1(zub::kZubUnit)) << f.name;
    }
}

// The names the standard sets share with the library reach the library,
// which registers last; Tan of the System and Math sets agrees.
TEST_F(FunctionCatalogueCheck, SharedNamesReachTheLibrary) {
    for (const char* name : {"UpperCase", "LowerCase", "Delete"}) {
        const script::Function* registered = adapter_.Find(QString::fromLatin1(name));
        ASSERT_NE(registered, nullptr) << name;
        EXPECT_EQ(registered->unit, QString::fromLatin1(zub::kZubUnit)) << name;
    }
    EXPECT_EQ(context_.Evaluate("Delete('abcdef', 2, 3)"), "aef");
    // As a statement it changes its variable, as the standard procedure does.
    EXPECT_EQ(context_.Evaluate("var s: string; begin s := 'abcdef'; Delete(s, 2, 3); "
                                "Result := s end;"),
              "aef");
    EXPECT_EQ(context_.Evaluate("Tan(0)"), "0");
}

// The constant template inserts code that runs.
TEST_F(FunctionCatalogueCheck, ConstantTemplateParses) {
    const int index = GetFunctionIndex("Constant declaration");
    ASSERT_GE(index, 0);
    script::Program program;
    program.SetSource(ZubFunctions()[index].Example + "\r\nbegin Result := version end;");
    EXPECT_EQ(program.Run(), script::Variant("1.23"));
}

}  // namespace
}  // namespace kestrava
