/*
 * Runs whole scripts through Program and compares the value, or the text of the error, that comes
 * out. The first tests share a fixture whose program reads its fields from a test engine through
 * the OnGetValue callback; tables of sources go through helpers that set the source, run it and
 * turn a raised ScriptError into a string. The later tests build their own Program, with an abort
 * flag, a binding callback or a hand-made adapter, and several compare the ways of running one
 * source with each other. What a callback or flag refers to lives in the test beside the program
 * and must last through its runs.
 */
#include "platform/script/program.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/script/testing/standard_adapter.h"

namespace kestrava::script {
namespace {

using testing::StandardAdapter;
using testing::TestEngine;

// One row of a value table. `expected` is built from the C++ literal in the row, so a row can give
// 7, 3.5, true, a text or Variant::Null() without naming a type.
struct ValueCase {
    const char* source;
    Variant expected;
};

// One row of an error table. Whether `message` must end in "at line L, column C" depends on the
// helper the table goes to: ExpectSyntaxErrors compares the place too, ExpectErrors leaves it out.
struct ErrorCase {
    const char* source;
    const char* message;
};

// The message of the error that running `source` raises, or "no error".
std::string ErrorOf(Program& program, const QString& source) {
    // SetSource does not parse, so a syntax error and a run-time error both come out of Run. One
    // handler takes both, because a SyntaxError is caught as a ScriptError.
    try {
        program.SetSource(source);
        program.Run();
    } catch (const ScriptError& e) {
        return e.message().toStdString();
    }
    // Callers compare with this marker: a table row whose script unexpectedly succeeds then fails
    // with "no error" against its message, and the trim test uses it to tell working calls from
    // failing ones.
    return "no error";
}

// The same without the place the error names.
std::string ErrorTextOf(Program& program, const QString& source) {
    try {
        program.SetSource(source);
        program.Run();
    } catch (const ScriptError& e) {
        return e.Text().toStdString();
    }
    return "no error";
}

// Holds one program and the engine its callback reads. Tests rely on the three fields set here:
// GetSFF(0) gives "abc", GetSFF(1) the text "12", which takes part in arithmetic as a number, and
// GetSFF(2) an empty text. A test that replaces engine_.fields changes what the next run reads,
// with no need to set the callback again.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : program_(StandardAdapter()) {
        engine_.fields = {"abc", "12", ""};
        program_.SetOnGetValue(engine_.Callback());
    }

    // Returns a copy, while Program::Run gives a reference to the program's own result, which the
    // next run overwrites. An assertion may therefore call this twice in one expression and
    // compare both values.
    Variant Run(const QString& source) {
        program_.SetSource(source);
        return program_.Run();
    }

    // The member hides the free function of the same name, so the call has to be qualified;
    // without `script::` it would look for a member that takes a program.
    std::string ErrorOf(const QString& source) { return script::ErrorOf(program_, source); }
    std::string ErrorTextOf(const QString& source) { return script::ErrorTextOf(program_, source); }

    // Each row has its own try block, so a script that raises is reported with its source and the
    // rows after it still run. Only ScriptError is caught; another kind of exception leaves the
    // helper and ends the test.
    void ExpectValues(std::initializer_list<ValueCase> cases) {
        for (const ValueCase& c : cases) {
            try {
                EXPECT_EQ(Run(c.source), c.expected) << c.source;
            } catch (const ScriptError& e) {
                ADD_FAILURE() << c.source << " raised " << e.what();
            }
        }
    }

    // Run-time errors, compared without the place they name.
    void ExpectErrors(std::initializer_list<ErrorCase> cases) {
        for (const ErrorCase& c : cases) {
            EXPECT_EQ(ErrorTextOf(c.source), c.message) << c.source;
        }
    }

    // Syntax errors, with their place.
    void ExpectSyntaxErrors(std::initializer_list<ErrorCase> cases) {
        // Compares the full message, place included. It runs the source rather than just parsing
        // it, so it serves as well for run-time errors whose line and column matter, as
        // RunTimeErrorsNameTheirPlace uses it.
        for (const ErrorCase& c : cases) {
            EXPECT_EQ(ErrorOf(c.source), c.message) << c.source;
        }
    }

    // Declared before the program, so it is destroyed after it: the program's callback records
    // into this engine and reads its fields, and must not outlive it.
    TestEngine engine_;
    Program program_;
};

TEST_F(ProgramTest, OperatorsAndPrecedence) {
    // Operators of one level go left to right: 2 * 3 div 4 is 6 div 4, which is 1, and 1 = 1 =
    // True compares the truth of 1 = 1 with True. Integer division cuts toward zero, so -7 div 2
    // is -3 and -7 mod 3 is -1 (-7 = -2 * 3 - 1). Between integers, `and`, `or`, `xor` and `not`
    // work on bits: 5 and 3 is 101 and 011, giving 1. A sum past 32 bits widens instead of
    // wrapping, as 2147483647 + 1 shows.
    ExpectValues({
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 2 - 3", 5},
        {"2 * 3 div 4", 1},
        {"2 + 3 = 5", true},
        {"-3 * -2", 6},
        {"- (2 + 3)", -5},
        {"7 div 2", 3},
        {"-7 div 2", -3},
        {"-7 mod 3", -1},
        {"7 / 2", 3.5},
        {"4 / 2", 2.0},
        {"$FF", 255},
        {"-2147483648", static_cast<int>(-2147483648LL)},
        {"2147483647 + 1", 2147483648LL},
        {"$7FFFFFFF * 2", 4294967294LL},
        {"1.5e2", 150.0},
        {"5 and 3", 1},
        {"5 or 3", 7},
        {"5 xor 3", 6},
        {"not 0", -1},
        {"1 shl 4", 16},
        {"256 shr 4", 16},
        {"not True", false},
        {"not 1 = 1", false},
        {"True and not False", true},
        {"True xor True", false},
        {"1 = 1 = True", true},
        {"TRUE", true},
        {"null", Variant::Null()},
        // A Boolean left side decides alone, so the right side never runs.
        {"False and (1 div 0 = 0)", false},
        {"True or (1 div 0 = 0)", true},
    });
}

TEST_F(ProgramTest, TextsAndMixedTypes) {
    // `+` joins two texts but adds once one side is a number, so '10' + 5 is 15.0, while `*`
    // converts both sides: '2' * '3' is 6.0. Two texts compare by their characters, so '10' > '9'
    // is false because '1' comes before '9', and 'B' < 'a' holds because 66 is below 97. Null
    // equals Null, sorts below 0, and turns a sum it takes part in into Null.
    ExpectValues({
        {"'it''s'", "it's"},
        {"'a'#13#10'b'", "a\r\nb"},
        {"#$41#66", "AB"},
        {"''", ""},
        {"'abc' + 'def'", "abcdef"},
        {"'10' + 5", 15.0},
        {"'2' * '3'", 6.0},
        {"'abc' = 'ABC'", false},
        {"'abc' < 'abd'", true},
        {"'B' < 'a'", true},
        // Text against a number compares numbers, not texts.
        {"'10' > 9", true},
        {"'10' > '9'", false},
        {"'1.5' = 1.5", true},
        {"True = 'true'", true},
        {"Null = Null", true},
        {"Null = 0", false},
        {"Null <> 0", true},
        {"Null < 0", true},
        {"Null + 1", Variant::Null()},
        {"Null + 'a'", Variant::Null()},
        {"GetSFF(2) = ''", true},
        {"GetSFF(1) > 10", true},
        {"GetSFF(1) + 1", 13.0},
    });
    // The two zero divisions differ: `div` and `mod` report an integer error, `/` a floating point
    // one, and 0 / 0 has a message of its own. Adding 1 to 9223372036854775807 fails because no
    // wider integer is left, unlike the 32-bit case among the operators. Null passes through `+`
    // but is refused as a text argument.
    ExpectErrors({
        {"'abc' + 1", "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"GetSFF(0) > 10", "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"1 div 0", "Division by zero"},
        {"5 mod 0", "Division by zero"},
        {"1 / 0", "Floating point division by zero"},
        {"0 / 0", "Invalid floating point operation"},
        {"9223372036854775807 + 1", "Integer overflow"},
        {"AnsiUpperCase(Null)",
         "Could not convert variant of type (Null) into type (UnicodeString)"},
    });
}

TEST_F(ProgramTest, CallsOfRegisteredFunctions) {
    // Function names match in any letter case, and a function without parameters may be written
    // with or without its parentheses. Copy counts from 1: from 'a-b-c' it takes three characters
    // starting at the second, "-b-". Field texts convert where a number is wanted, so Max of the
    // text "12" and 10 is 12.0.
    ExpectValues({
        {"AnsiUpperCase('a')", "A"},
        {"ANSIUPPERCASE('a')", "A"},
        {"ansiuppercase('a')", "A"},
        {"Round(Pi * 100)", 314},
        {"Round(Pi() * 100)", 314},
        {"Copy('a-b-c', 2, 3)", "-b-"},
        {"AnsiUpperCase(GetSFF(0)) + '-' + GetSFS(1)", "ABC-\"12\""},
        {"Max(GetSFF(1), 10)", 12.0},
    });
    // The number of arguments is checked against the registration in both directions, and a bare
    // `Copy` counts as a call with none, not as an unknown name.
    ExpectErrors({
        {"Pi(1)", "Too many actual parameters"},
        {"Copy('a', 'b')", "Not enough parameters"},
        {"Copy", "Not enough parameters"},
        // Arguments are evaluated before the call.
        {"Copy('abc', 1, 1 div 0)", "Division by zero"},
        {"StrToInt('bad value')", "'bad value' is not a valid integer value"},
    });
}

TEST_F(ProgramTest, ValueCallbackContract) {
    // The engine's callback serves its names in any letter case and receives arguments already
    // evaluated: `1 - 1` arrives as 0. A variable set by one call is there for a later call of the
    // same run, and the stored 5 is expected back as a text.
    ExpectValues({
        {"GetSFF(0)", "abc"},
        {"getsff(1 - 1)", "abc"},
        {"GetSFS(1)", "\"12\""},
        {"begin SetVariable('k', 5); Result := GetVariable('k') end;", "5"},
    });
    // When the callback returns false the name counts as undeclared, whatever the reason, and the
    // message repeats the name as the source spells it. An exception thrown inside the callback is
    // passed on with its own text instead.
    ExpectErrors({
        {"Nope", "Undeclared Identifier 'Nope'"},
        {"nope(1, 2)", "Undeclared Identifier 'nope'"},
        // A name the callback serves, but not with this many arguments.
        {"GetSFF(0, 1)", "Undeclared Identifier 'GetSFF'"},
        {"GetSFF", "Undeclared Identifier 'GetSFF'"},
        // The callback's own failure reaches the script.
        {"GetSFF('x')", "Could not convert variant of type (UnicodeString) into type (Integer)"},
    });

    // The rows above have left names in `asked`, so it is emptied first. The source then uses
    // three registered names and one from the engine; only GetSFF may show up.
    engine_.asked.clear();
    Run("AnsiUpperCase(GetSFF(0)) + FloatToStr(Pi)");
    EXPECT_EQ(engine_.asked, QStringList{"GetSFF"}) << "registered names never reach the callback";

    // Without a callback there is nobody left to ask, so GetSFF must fail as undeclared instead of
    // the run calling an empty std::function.
    Program without_callback(StandardAdapter());
    without_callback.SetSource("GetSFF(0)");
    EXPECT_THROW(without_callback.Run(), ScriptError);
}

TEST_F(ProgramTest, VariablesAndConstants) {
    // Declared variables start at the zero of their type: 0, an empty text, False, 0.0. Storing
    // 2.5 in an integer gives 2 but 3.5 gives 4, as halves round to the even neighbour. After
    // `end.` the rest of the text is ignored, while `end;` must be the end of the source. A source
    // with nothing in it is valid and gives an empty value.
    ExpectValues({
        {"var i: integer; begin Result := i end;", 0},
        {"var s: string; begin Result := s end;", ""},
        {"var v: variant; begin Result := v end;", Variant()},
        {"var b: Boolean; begin Result := b end;", false},
        {"var d: Double; begin Result := d end;", 0.0},
        {"var i: integer; begin i := '42'; Result := i end;", 42},
        {"var i: integer; begin i := 2.5; Result := i end;", 2},
        {"var i: integer; begin i := 3.5; Result := i end;", 4},
        {"var s: string; begin s := 7; Result := s + '!' end;", "7!"},
        {"var a, b: integer; begin a := 1; b := a + 1; Result := a + b end;", 3},
        {"var s: string = 'x'; begin Result := s end;", "x"},
        {"const C = 'one'; N: string = 2; begin Result := C + ' ' + N end;", "one 2"},
        {"const N: Integer = '2'; begin Result := N end;", 2},
        // A variable hides a function of the same name.
        {"var Trim: string; begin Trim := 'v'; Result := Trim end;", "v"},
        {"var i: integer; begin i := 1; Inc(i); Inc(i); Result := i end;", 3},
        {"BEGIN result := 1 END.", 1},
        {"begin end.", Variant::Null()},
        {"begin Result := 1 end. anything after the final end is not read", 1},
        {"begin Result := 1 end", 1},
        {"", Variant()},
        {"{a} 1 (* b *) + // c\n 2", 3},
    });
    // A declared type keeps holding after the declaration: an assignment converts the value or
    // fails. 3000000000 is a valid constant of the language but lies above 2147483647, so it fails
    // on storing, not on parsing.
    ExpectErrors({
        {"var i: integer; begin i := 'x' end;",
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"var s: string; begin s := Null end;",
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"var i: integer; begin i := 3000000000 end;", "Range check error"},
    });
}

TEST_F(ProgramTest, Statements) {
    // An `else` belongs to the nearest `if`: with True outside and False inside, the result is 2,
    // where the outer `if` would leave Null. A finished `for` leaves its variable at the last
    // value, 3 and not 4, and a `for` whose range is empty skips its body, so n stays 7.
    // `Continue` in a `repeat` goes on to the `until` test. Exit(x) sets Result before leaving: at
    // i = 4 it gives 40.
    ExpectValues({
        {"var a, b: integer; begin a := 1; b := 2; if a < b then Result := a else Result := b end;",
         1},
        {"begin if False then Result := 1 end;", Variant::Null()},
        {"begin if True then if False then Result := 1 else Result := 2 end;", 2},
        {"var i, n: integer; begin for i := 1 to 10 do n := n + i; Result := n end;", 55},
        {"var i, n: integer; begin for i := 3 downto 1 do n := n * 10 + i; Result := n end;", 321},
        {"var i, n: integer; begin n := 7; for i := 2 to 1 do n := 0; Result := n end;", 7},
        {"var i: integer; begin for i := 1 to 3 do ; Result := i end;", 3},
        {"var i: integer; begin while i < 5 do i := i + 2; Result := i end;", 6},
        {"var i: integer; begin repeat i := i + 1 until i >= 3; Result := i end;", 3},
        {"var i: integer; begin repeat i := i + 1; until True; Result := i end;", 1},
        {"var i, n: integer; begin for i := 1 to 10 do begin if i > 3 then Break; n := n + i end; "
         "Result := n end;",
         6},
        {"var i, n: integer; begin for i := 1 to 5 do begin if i mod 2 = 0 then Continue; "
         "n := n + i end; Result := n end;",
         9},
        {"var i: integer; begin while True do begin i := i + 1; if i = 4 then break end; "
         "Result := i end;",
         4},
        {"var i: integer; begin repeat i := i + 1; if i < 3 then continue; break until False; "
         "Result := i end;",
         3},
        {"begin Result := 1; Exit; Result := 2 end;", 1},
        {"begin Exit(5); Result := 2 end;", 5},
        {"var i: integer; begin for i := 1 to 10 do if i = 4 then Exit(i * 10) end;", 40},
        {"begin Result := 'a'; begin Result := Result + 'b'; end; end;", "ab"},
    });
}

TEST_F(ProgramTest, CaseStatement) {
    // The `else` part of a case takes a list of statements up to its `end`, so the "!" is added
    // only there: 7 gives "other!" while 1 gives plain "one". If the last statement were taken to
    // follow the case, the other rows would end in "!" too.
    const QString program =
        "var x: variant; begin x := %1; case x of 1: Result := 'one'; 2, 3: Result := 'two or "
        "three'; 4..6, 9: Result := 'four to six or nine' else Result := 'other'; Result := "
        "Result + '!' end end;";
    // Selectors cover single labels, both ends and the middle of the range 4..6, a value after a
    // range in the same list, and the real number 2.0, which has to match the integer label 2.
    struct {
        const char* selector;
        const char* expected;
    } cases[] = {
        {"1", "one"},
        {"3", "two or three"},
        {"5", "four to six or nine"},
        {"6", "four to six or nine"},
        {"9", "four to six or nine"},
        {"7", "other!"},
        {"2.0", "two or three"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(program.arg(c.selector)), Variant(c.expected)) << c.selector;
    }
    // With no matching label and no `else`, the case does nothing and Result keeps its initial
    // Null.
    EXPECT_EQ(Run("begin case 8 of 1: Result := 1; end; end;"), Variant::Null());
    // Labels may be texts and ranges of texts. "abc" is neither 'x' nor 'y', so the second branch
    // must be the one that runs.
    EXPECT_EQ(Run("begin case GetSFF(0) of 'x', 'y': Result := 1; 'a'..'b', 'abc': Result := 2 "
                  "end end;"),
              Variant(2));
}

TEST_F(ProgramTest, Exceptions) {
    // Handlers are tried in order and match by class or ancestor: EDivByZero is caught as
    // EIntError and as Exception, whereas the failed conversion in 'x' + 1 is an EVariantError and
    // passes the EConvertError handler by. An argument of Create that fails replaces the exception
    // to be raised, so 'c' + 1 ends as EVariantTypeCastError. `raise A` inside a nested handler
    // brings the outer exception back. A `finally` part also runs on Exit and Break: the loop
    // stops at i = 2 and Result is 2.
    ExpectValues({
        {"begin try Result := 1 div 0 except on E: Exception do Result := E.Message end end;",
         "Division by zero"},
        {"begin try Result := 1 div 0 except on E: EDivByZero do Result := E.ClassName end end;",
         "EDivByZero"},
        {"begin try Result := 1 div 0 except on E: EIntError do Result := 'int' end end;", "int"},
        {"begin try Result := 'x' + 1 except on EConvertError do Result := 'convert'; "
         "on E: EVariantError do Result := 'variant: ' + E.Message end end;",
         "variant: Could not convert variant of type (UnicodeString) into type (Double)"},
        {"begin try StrToInt('f') except on EDivByZero do Result := 1 else Result := 'else' end "
         "end;",
         "else"},
        {"begin try StrToInt('f') except Result := 'any' end end;", "any"},
        {"begin try raise Exception.Create('mine') except on E: Exception do "
         "Result := E.Message end end;",
         "mine"},
        {"begin try raise EConvertError.Create('c' + 1) except on E: Exception do "
         "Result := E.ClassName end end;",
         "EVariantTypeCastError"},
        {"begin try Abort except on E: EAbort do Result := E.Message end end;",
         "Operation aborted"},
        {"begin try StrToInt('1x') except on E: EConvertError do Result := E.Message end end;",
         "'1x' is not a valid integer value"},
        {"begin try try StrToInt('inner') except on E: Exception do raise end except "
         "on E: EConvertError do Result := 'again ' + E.Message end end;",
         "again 'inner' is not a valid integer value"},
        {"begin try try raise EConvertError.Create('a') except on A: Exception do try "
         "raise EConvertError.Create('b') except on B: Exception do raise A end end except "
         "on E: Exception do Result := E.Message end end;",
         "a"},
        {"begin try raise EConvertError.Create('a') except on A: Exception do try "
         "raise EConvertError.Create('b') except on B: Exception do Result := A.Message + "
         "B.Message end end end;",
         "ab"},
        {"begin Result := ''; try Result := Result + 'body ' finally Result := Result + "
         "'finally' end end;",
         "body finally"},
        {"begin try try StrToInt('x') finally Result := 'cleaned' end except Result := Result + "
         "' and caught' end end;",
         "cleaned and caught"},
        {"begin try Exit finally Result := 'finally after exit' end; Result := 'not here' end;",
         "finally after exit"},
        {"var i: integer; begin for i := 1 to 3 do try if i = 2 then Break finally Result := i "
         "end end;",
         2},
    });
    // What no handler takes must reach the host with its own message: an exception that matches no
    // `on` clause, one raised inside a handler, which takes the place of the first, and one that
    // only passes a `finally` part.
    ExpectErrors({
        {"begin raise Exception.Create('uncaught') end;", "uncaught"},
        {"begin Abort end;", "Operation aborted"},
        {"begin try raise EConvertError.Create('kept') except on EDivByZero do Result := 1 end "
         "end;",
         "kept"},
        {"begin try raise EConvertError.Create('x') except on E: Exception do "
         "raise Exception.Create('new ' + E.Message) end end;",
         "new x"},
        {"begin try raise EConvertError.Create('x') finally Result := 1 end end;", "x"},
    });

    // The class the script named must survive the way out to C++, since a host can read it from
    // ClassName(). The failure line is reached only if nothing was thrown.
    try {
        Run("begin raise EConvertError.Create('c') end;");
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.ClassName(), "EConvertError");
    }
}

TEST_F(ProgramTest, SyntaxErrorsNameLineAndColumn) {
    // Lines and columns count from 1, and a missing token is reported where the next one stands:
    // "1 +" has three characters, so the end of the source is column 4. Unclosed strings and
    // comments are reported where they open. A carriage return with its line feed is one line
    // break. In the emoji row the quotes take columns 1 and 4 and the emoji 2 and 3, which puts
    // the end at column 8.
    ExpectSyntaxErrors({
        {"1 +", "expression expected but end of source found at line 1, column 4"},
        {"'abc", "Unterminated string at line 1, column 1"},
        {"'ab\ncd'", "Unterminated string at line 1, column 1"},
        {"{ never closed", "Unterminated comment at line 1, column 1"},
        {"1 (* never closed", "Unterminated comment at line 1, column 3"},
        {"1 ? 2", "Invalid character '?' at line 1, column 3"},
        {"\"Price\" > 10", "Invalid character '\"' at line 1, column 1"},
        {"1 2", "end of source expected but number found at line 1, column 3"},
        {"12abc", "Invalid number '12abc' at line 1, column 1"},
        {"$", "Invalid number '$' at line 1, column 1"},
        {"99999999999999999999", "Integer constant too large at line 1, column 1"},
        {"(1 + 2", "')' expected but end of source found at line 1, column 7"},
        // Columns count UTF-16 code units: the emoji takes two.
        {"'\xF0\x9F\x98\x80' + ",
         "expression expected but end of source found at line 1, column 8"},
        {"begin\n  Result := 1\n  Result := 2\nend;",
         "';' expected but identifier 'Result' found at line 3, column 3"},
        {"begin\r\n  Result := \r\nend;",
         "expression expected but 'end' found at line 3, column 1"},
        {"begin Result := 1", "'end' expected but end of source found at line 1, column 18"},
        {"begin end; 1", "end of source expected but number found at line 1, column 12"},
        {"uses SysUtils; begin end.", "'uses' is not supported at line 1, column 1"},
        {"function F: integer; external 'libc.so';",
         "'external' is not supported at line 1, column 22"},
        {"begin with x do end;", "'with' is not supported at line 1, column 7"},
        {"begin x := 1 end;", "Undeclared Identifier 'x' at line 1, column 7"},
        {"begin for i := 1 to 2 do end;", "Undeclared Identifier 'i' at line 1, column 11"},
        {"begin Break end;", "'Break' outside of a loop at line 1, column 7"},
        {"begin raise end;",
         "'raise' without an exception outside of an exception handler at line 1, column 13"},
        {"begin raise EFoo.Create('x') end;",
         "Unknown exception class 'EFoo' at line 1, column 13"},
        {"begin try except on E: EFoo do end end;",
         "Unknown exception class 'EFoo' at line 1, column 24"},
        {"begin try except on E: Exception do Result := E end end;",
         "Exception object 'E' used as a value at line 1, column 47"},
        {"begin try except on E: Exception do Result := E.Text end end;",
         "Unknown member 'Text' of an exception at line 1, column 49"},
        {"var i: TFoo; begin end;", "Unknown type 'TFoo' at line 1, column 8"},
        {"var a: integer; A: string; begin end;",
         "Identifier redeclared: 'A' at line 1, column 17"},
        {"var Result: integer; begin end;", "Identifier redeclared: 'Result' at line 1, column 5"},
        {"const C = 1; begin C := 2 end;", "Left side cannot be assigned to at line 1, column 20"},
        {"begin Inc(5) end;", "Variable required at line 1, column 11"},
        {"const C = 1; begin Inc(C) end;", "Variable required at line 1, column 24"},
        {"begin try Result := 1 end;", "'except' expected but 'end' found at line 1, column 23"},
        {"begin if 1 Result := 2 end;",
         "'then' expected but identifier 'Result' found at line 1, column 12"},
    });

    try {
        Run("begin\n  Result := (1\nend;");
        ADD_FAILURE() << "no error";
    } catch (const SyntaxError& e) {
        EXPECT_EQ(e.Text(), "')' expected but 'end' found");
        EXPECT_EQ(e.Line(), 3);
        EXPECT_EQ(e.Column(), 1);
    }
}

TEST_F(ProgramTest, CatalogueTemplates) {
    // Joins lines with carriage return and line feed, so that these sources carry two-character
    // line breaks and the expected line numbers show that a pair counts once.
    auto lines = [](std::initializer_list<const char*> parts) {
        QStringList list;
        for (const char* p : parts)
            list << QString::fromUtf8(p);
        return list.join("\r\n");
    };
    engine_.variables.insert("Variable Name", "stored");
    EXPECT_EQ(Run(lines({"begin", "  Result :=GetVariable('Variable Name')", "end;"})),
              Variant("stored"));
    EXPECT_EQ(Run(lines({"begin", " Result:=12", "end;"})), Variant(12));

    // The declaration templates are fragments: alone they are not programs.
    EXPECT_EQ(ErrorOf(lines({"var", "MyVariable : integer;"})),
              "'begin' expected but end of source found at line 2, column 22");
    // The string opens at the ninth character of its line, after `version=`, and the semicolon
    // belongs to the unfinished text, so the place is the opening quote and not the end of the
    // source.
    EXPECT_EQ(ErrorOf(lines({"const", "version='1.23;"})),
              "Unterminated string at line 2, column 9");

    // The two-argument arg() fills both places in one pass. With A = 1 the test 1 < 2 holds and
    // Result is A, 1; with A = 5 it fails and Result is B, 2.
    const QString frame = "var A, B: integer; begin A := %1; B := 2;\r\n%2\r\nend;";
    const QString if_template = lines({"if A < B then", "Result := A", "else", "Result := B"});
    EXPECT_EQ(Run(frame.arg("1", if_template)), Variant(1));
    EXPECT_EQ(Run(frame.arg("5", if_template)), Variant(2));
}

TEST_F(ProgramTest, CatalogueTemplatesInsidePrograms) {
    auto lines = [](std::initializer_list<const char*> parts) {
        QStringList list;
        for (const char* p : parts)
            list << QString::fromUtf8(p);
        return list.join("\r\n");
    };
    // Declares `A` in upper case while some bodies write `a`, so these programs work only because
    // names ignore letter case. The variables start at 0, which the sum over `n` needs.
    const QString head = "var A, b, i, n: integer;\r\nbegin\r\n";
    EXPECT_EQ(Run(head + "For i:=0 to 10 do n := n + i; Result := n\r\nend;"), Variant(55));
    EXPECT_EQ(Run(head + "a := 5; b := 1;\r\nwhile a>b do a := a - 1; Result := a\r\nend;"),
              Variant(1));
    // An empty `repeat` body is allowed. As 2 > 1 holds at the first test, the loop ends at once;
    // a wrong test here would loop forever.
    EXPECT_EQ(Run(head + "a := 2; b := 1;\r\nrepeat until a>b; Result := 'done'\r\nend;"),
              Variant("done"));
    const QString case_template =
        lines({"case A of ", "    1:", "       Result := 1;", "    2:", "      Result := 3;",
               "    else", "      Result := 5;", "  end;"});
    // The same case text is run twice: A = 2 takes its own branch and gives 3, and A = 7 finds no
    // label and gives the 5 of the `else` part.
    EXPECT_EQ(Run(head + "A := 2;\r\n" + case_template + "\r\nend;"), Variant(3));
    EXPECT_EQ(Run(head + "A := 7;\r\n" + case_template + "\r\nend;"), Variant(5));
    // Empty `try`, `finally` and `except` parts must parse, and control must go on to the
    // statement behind them.
    EXPECT_EQ(Run(head + lines({"try ", "finally", "end;"}) + "\r\nResult := 1 end;"), Variant(1));
    EXPECT_EQ(Run(head + lines({"try ", "except", "end;"}) + "\r\nResult := 1 end;"), Variant(1));
}

TEST_F(ProgramTest, ParseCacheKeepsErrorsAndSwitchesSources) {
    program_.SetSource("1 +");
    // The first pass parses; the second finds the failed parse that was kept and must throw the
    // same kind of error again rather than run nothing. Result() is checked each time because a
    // failed run has to clear it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(program_.Run(), SyntaxError) << "run " << i;
        EXPECT_EQ(program_.Result(), Variant::Null());
    }
    EXPECT_THROW(program_.Compile(), SyntaxError);

    // The engine sets each field's expression in turn, row after row.
    for (const QStringList& row : {QStringList{"a", "1"}, QStringList{"b", "2"}}) {
        engine_.fields = row;
        EXPECT_EQ(Run("GetSFF(0)"), Variant(row[0]));
        EXPECT_EQ(Run("GetSFF(1) + 1"), Variant(row[1].toDouble() + 1));
        EXPECT_THROW(Run("1 +"), SyntaxError);
    }
    // The result stays readable after the run that made it. The StrToInt run below then fails, and
    // Result() must be Null and not the earlier "b".
    EXPECT_EQ(Run("GetSFF(0)"), Variant("b"));
    EXPECT_EQ(program_.Result(), Variant("b"));
    EXPECT_EQ(ErrorTextOf("StrToInt('x')"), "'x' is not a valid integer value");
    EXPECT_EQ(program_.Result(), Variant::Null());
}

TEST_F(ProgramTest, SwitchingSourcesFollowsTheirText) {
    // More sources than the program keeps at hand, in turn, some of them
    // edited between runs: each run must run the text it was given.
    std::vector<QString> sources;
    // Twelve sources exceed the eight recent entries, so by the time a source comes round again
    // its entry has been replaced and the parse has to be found by text.
    for (int i = 0; i < 12; ++i)
        sources.push_back(QString::number(i) + " + GetSFF(1)");
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i) {
            // In round r, source i starts with the number i + r, and GetSFF(1) adds 12: source 3
            // gives 15 first, then 16 and 17. Dropping the edit would repeat 15.
            EXPECT_EQ(Run(sources[i]), Variant(double(i + round + 12))) << sources[i].toStdString();
            // Replaces the number before the first space. The edit gives some sources a text that
            // another source had a round earlier, so one text reaches the program through
            // different buffers.
            sources[i].replace(0, sources[i].indexOf(u' '), QString::number(i + round + 1));
        }
    }
    QString edited = "'a' + 'b'";
    EXPECT_EQ(Run(edited), Variant("ab"));
    // Changes one character and keeps the length, so neither size nor variable tells the two texts
    // apart. The program still holds a copy of the old text, so this write moves `edited` to a new
    // buffer, and that is what the quick comparison must notice; a stale parse would give "ab"
    // again.
    edited[1] = u'x';
    EXPECT_EQ(Run(edited), Variant("xb"));
    EXPECT_EQ(program_.Source(), "'x' + 'b'");
}

TEST_F(ProgramTest, TheSourceIsTheOneSetLast) {
    const QString a = "1 + 1";
    const QString b = "'b'";
    const QString c = "2 * 3";
    // In the second round each string is found among the recent sources, where the program points
    // at the stored text instead of copying it. Source() must follow that switch, and not keep
    // showing the text that was parsed last.
    for (int round = 0; round < 2; ++round) {
        for (const QString* s : {&a, &b, &c}) {
            program_.SetSource(*s);
            program_.Run();
            EXPECT_EQ(program_.Source(), *s);
        }
    }
    // Dropping what was parsed keeps the current source's text.
    program_.SetSource(b);
    // Replacing the binder empties the cache and the recent entries, one of which holds the text
    // of `b` that the program is showing. The text has to be saved before the entry goes, or
    // Source() would be empty and the next run would parse nothing.
    program_.SetOnBindValue({});
    EXPECT_EQ(program_.Source(), b);
    EXPECT_EQ(program_.Run(), Variant("b"));
    program_.SetSource(a);
    EXPECT_EQ(program_.Run(), Variant(2));
}

TEST_F(ProgramTest, JoiningTextsLeavesTheirSourcesAsTheyWere) {
    // A join may extend a text where it lies, which must not be seen through another name: after t
    // := s + 'c', s is still 'ab'. In s + 'x' + s the right operand must be the s from before the
    // statement, so the lengths run 1, 3, 7.
    ExpectValues({
        {"var s, t: string; begin s := 'ab'; t := s + 'c'; t := t + 'd'; "
         "Result := s + '|' + t end;",
         "ab|abcd"},
        {"var i: integer; s: string; begin for i := 1 to 3 do s := s + 'x' + s; "
         "Result := s end;",
         "xxxxxxx"},
        {"GetSFF(0) + GetSFF(0) + GetSFF(1)", "abcabc12"},
        {"AnsiUpperCase(GetSFF(0)) + '-' + GetSFF(0)", "ABC-abc"},
    });
    // The fields entered sums as first operands, where a join could write into them; they must be
    // the same as before.
    EXPECT_EQ(engine_.fields, (QStringList{"abc", "12", ""}));
}

TEST_F(ProgramTest, ChainsOfPlusAddLeftToRight) {
    // Each `+` decides by the value built so far: '1' + '2' + 3 is '12' + 3 = 15, but 1 + '2' +
    // '3' is 3 + 3 = 6. In the row with a minus, '12' + '12' gives '1212', less 1 is 1211, plus 12
    // is 1223. A variant that was never assigned adds nothing, so e + 'a' + e is 'a', whereas Null
    // makes the whole chain Null.
    ExpectValues({
        {"'a' + 'b' + 'c' + GetSFF(0) + ''", "abcabc"},
        {"'1' + '2' + 3", 15.0},
        {"1 + '2' + '3'", 6.0},
        {"1 + 2 + '3' + '4'", 10.0},
        {"'x' + Null + 'y'", Variant::Null()},
        {"var e: variant; begin Result := e + 'a' + e end;", "a"},
        {"var e: variant; begin Result := e + e + 1 end;", 1},
        {"'a' + ('b' + 'c') + 'd'", "abcd"},
        {"GetSFF(1) + GetSFF(1) - 1 + GetSFF(1)", 1223.0},
        // Longer runs than the texts one join holds, literals and values mixed.
        {"'a' + GetSFF(0) + 'b' + GetSFF(0) + 'c' + GetSFF(0) + 'd' + GetSFF(0) + 'e' + "
         "GetSFF(0) + 'f' + GetSFF(0) + 'g' + GetSFF(0) + 'h' + GetSFF(0) + 'i' + GetSFF(0) + "
         "'j' + GetSFF(2) + 'k'",
         "aabcbabccabcdabceabcfabcgabchabciabcjk"},
        {"GetSFF(0) + 'x' + 'y' + 'z' + 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + "
         "'j' + 'k' + 'l' + 'm' + 'n' + 'o' + GetSFF(0)",
         "abcxyzabcdefghijklmnoabc"},
    });
    // An operand after a failing step is not evaluated.
    ExpectErrors({
        {"'a' + 'b' + 1 + StrToInt('late')",
         "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"'a' + StrToInt('first') + 1", "'first' is not a valid integer value"},
    });
}

// In a run of `+` the trims work on the text the run builds, where it is;
// what they give there must be what they give alone.
TEST_F(ProgramTest, TrimsInARunOfPlusGiveWhatTheyGiveAlone) {
    // Arguments of different kinds: texts with and without outer blanks, empty and all-blank ones,
    // numbers and a Boolean that must first become text, a joined text, a control character in
    // front, Null, which fails, and characters outside ASCII, one of them written as two code
    // units.
    const QString arguments[] = {
        "'  a b  '",
        "''",
        "'   '",
        "12",
        "1.5",
        "True",
        "GetSFF(2)",
        "' ' + GetSFF(0) + #9",
        "#1'x'#32",
        "Null",
        "'\u00e9 ' + #$D83D#$DE00 + ' '",
    };
    for (const char* function : {"Trim", "TrimLeft", "TrimRight"}) {
        for (const QString& argument : arguments) {
            const QString alone = QString("%1(%2)").arg(function, argument);
            // Runs the call alone first. If that fails, as for Null, the same call inside the
            // chain must fail with the same text, and there is no value to compare.
            const std::string error = ErrorTextOf(alone);
            if (error != "no error") {
                EXPECT_EQ(ErrorTextOf("'<' + " + alone + " + '>'"), error) << alone.toStdString();
                continue;
            }
            // The expected text is computed from the call on its own, so the check holds the two
            // ways of trimming against each other. It needs the fixture's Run to return copies,
            // since both runs belong to one comparison.
            EXPECT_EQ(Run("'<' + " + alone + " + '>'"), Variant("<" + Run(alone).AsString() + ">"))
                << alone.toStdString();
        }
    }
    // The inner trim works on a text that itself stands in a trimmed chain: ' abc ' becomes 'abc',
    // then ' abc ' again around it, and 'abc' in the end. Trim(1 + 2) turns the number 3 into text
    // before it is joined.
    ExpectValues({
        {"'(' + Trim(' ' + Trim(' ' + GetSFF(0) + ' ') + ' ') + ')' + Trim(1 + 2)", "(abc)3"},
        // A run that fails inside a handled exception leaves nothing of its
        // text in the run around it.
        {"function F: string; begin try Result := 'in' + Trim('x' + StrToInt('y')) "
         "except Result := 'caught' end end; "
         "begin Result := '<' + F + Trim('-' + F) + '>' end;",
         "<caught-caught>"},
    });
}

TEST_F(ProgramTest, TextsAreIndexedFromOne) {
    // Writing through an index changes that variable alone: after t := s, setting t[1] leaves s at
    // 'abc'. A variant that holds 123 becomes a text when a character is written into it, giving
    // "1x3", and a char can be indexed like a text of length one.
    ExpectValues({
        {"'abc'[2]", "b"},
        {"GetSFF(0)[3]", "c"},
        {"var s: string; begin s := 'abc'; Result := s[1] + s[Length(s)] end;", "ac"},
        {"var s: string; i: integer; begin s := 'abc'; for i := 1 to Length(s) do "
         "s[i] := AnsiUpperCase(s[i]); Result := s end;",
         "ABC"},
        {"var s, t: string; begin s := 'abc'; t := s; t[1] := 'x'; Result := s + t end;", "abcxbc"},
        {"var v: variant; begin v := 123; v[2] := 'x'; Result := v end;", "1x3"},
        {"var c: char; begin c := 'q'; c[1] := 'r'; Result := c end;", "r"},
    });
    // Valid positions are 1 to the length, so 0 and 4 fail for 'abc' and an empty text has none.
    // Writing one past the end does not lengthen the text, and what is written must be exactly one
    // character.
    ExpectErrors({
        {"'abc'[0]", "Range check error"},
        {"'abc'[4]", "Range check error"},
        {"var s: string; begin s := ''; Result := s[1] end;", "Range check error"},
        {"var s: string; begin s := 'ab'; s[3] := 'c' end;", "Range check error"},
        {"var s: string; begin s := 'ab'; s[1] := 'cd' end;",
         "Could not convert variant of type (UnicodeString) into type (Char)"},
    });
    // Indexing an integer variable and writing into a constant are refused, and the place is the
    // opening bracket, not the name in front of it.
    ExpectSyntaxErrors({
        {"var i: integer; begin i[1] := 'x' end;", "Array type required at line 1, column 23"},
        {"const S = 'ab'; begin S[1] := 'x' end;",
         "Left side cannot be assigned to at line 1, column 23"},
    });
}

TEST_F(ProgramTest, InTestsSetLiterals) {
    const QString program =
        "var c: char; begin c := %1; Result := c in ['a'..'z', '_', '0'..'9'] end;";
    // The first pair gives the element type, from which the plain braces of the others are built.
    // 'Q' lies outside 'a'..'z', which shows that membership respects letter case.
    for (const auto& [letter, expected] :
         {std::pair{"'q'", true}, {"'_'", true}, {"'5'", true}, {"'Q'", false}, {"'-'", false}}) {
        EXPECT_EQ(Run(program.arg(letter)), Variant(expected)) << letter;
    }
    // Ranges include both ends, and the text "12" counts as a number against 10..20. 'ab' sorts
    // between 'a' and 'z' yet is not in that range, but it is found as a single element. In the
    // last row `not` applies to the bracketed test alone: not False and True is True.
    ExpectValues({
        {"3 in [1, 2, 5..9]", false},
        {"7 in [1, 2, 5..9]", true},
        {"GetSFF(1) in [10..20]", true},
        {"'a' in []", false},
        // A text that is no single character is in no range of characters.
        {"'ab' in ['a'..'z']", false},
        {"'ab' in ['ab']", true},
        {"not ('x' in ['a'..'c']) and (2 in [2])", true},
    });
    ExpectSyntaxErrors({{"1 in 2", "'[' expected but number found at line 1, column 6"}});
}

TEST_F(ProgramTest, RoutinesOfTheScript) {
    // Twice(Twice(3)) goes 6, 12. Fact(20) needs Int64 for its result, as the value is far above
    // 32 bits. In AddTwice a `var` parameter is handed on as a `var` argument, so both additions
    // of 5 reach the caller's t, giving 10. The last row runs a handler inside a handler: after
    // Inner has dealt with its own exception, the outer E must still be the StrToInt error.
    ExpectValues({
        {"function Twice(x: integer): integer; begin Result := x * 2 end; "
         "begin Result := Twice(Twice(3)) end;",
         12},
        // The function's name stands for its result on the left of :=.
        {"function Half(x: Double): Double; begin Half := x / 2 end; begin Result := Half(5) end;",
         2.5},
        {"function Fact(n: integer): Int64; begin if n <= 1 then Result := 1 else "
         "Result := n * Fact(n - 1) end; begin Result := Fact(20) end;",
         2432902008176640000LL},
        {"procedure Swap(var a, b: string); var t: string; begin t := a; a := b; b := t end; "
         "var x, y: string; begin x := 'one'; y := 'two'; Swap(x, y); Result := x + y end;",
         "twoone"},
        // A value parameter is the routine's own copy.
        {"procedure Clear(s: string); begin s := '' end; var x: string; "
         "begin x := 'kept'; Clear(x); Result := x end;",
         "kept"},
        {"procedure Add(var total: integer; n: integer); begin Inc(total, n) end; "
         "procedure AddTwice(var total: integer; n: integer); begin Add(total, n); "
         "Add(total, n) end; var t: integer; begin AddTwice(t, 5); Result := t end;",
         10},
        {"var g: integer; procedure Bump; begin g := g + 1 end; "
         "begin Bump; Bump(); Result := g end;",
         2},
        {"function First(s: string): string; begin Result := ''; if s = '' then Exit; "
         "Exit(s[1]) end; begin Result := First('xyz') + First('') end;",
         "x"},
        {"function Count(s: string; c: char): integer; var i: integer; begin "
         "for i := 1 to Length(s) do if s[i] = c then Inc(Result) end; "
         "begin Result := Count('banana', 'a') end;",
         3},
        {"function Inner: string; begin try raise EConvertError.Create('inner') except "
         "on E: Exception do Result := E.Message end end; begin try StrToInt('x') except "
         "on E: Exception do Result := Inner + '/' + E.Message end end;",
         "inner/'x' is not a valid integer value"},
    });
    // Parameters and results are held to their declared types like variables: 300 does not fit a
    // Byte parameter, and Inc on a Byte result of 255 fails inside the function, not when the
    // caller receives it.
    ExpectErrors({
        {"function F(x: integer): integer; begin Result := x end; begin Result := F(1, 2) end;",
         "Too many actual parameters"},
        {"function F(x: Byte): integer; begin Result := x end; begin Result := F(300) end;",
         "Range check error"},
        {"function F: Byte; begin Result := 255; Inc(Result) end; begin Result := F end;",
         "Range check error"},
    });
    // A `var` argument must be a variable of the identical type, since the routine stores straight
    // into it; neither the literal 1 nor a string for an integer will do. Routines share the names
    // of the program's variables, so a second P is a redeclaration.
    ExpectSyntaxErrors({
        {"procedure P(var x: integer); begin end; begin P(1) end;",
         "Variable required at line 1, column 49"},
        {"procedure P(var x: integer); begin end; var s: string; begin P(s) end;",
         "Types of actual and formal var parameters must be identical at line 1, column 64"},
        {"procedure P; begin Exit(1) end; begin end;",
         "A procedure has no result at line 1, column 24"},
        {"procedure P; procedure Q; begin end; begin end; begin end;",
         "Routines cannot be declared inside routines at line 1, column 14"},
        {"procedure P(x); begin end; begin end;", "Type expected for 'x' at line 1, column 14"},
        {"var P: integer; procedure P; begin end; begin end;",
         "Identifier redeclared: 'P' at line 1, column 27"},
    });
}

TEST_F(ProgramTest, DeclaredTypesLimitTheirValues) {
    // Storing rounds to what the type can hold: 2.5 becomes 2 in a Byte, 0.1 becomes the nearest
    // Single, and a Currency keeps four decimals, 1.2346. Arithmetic is wider than its operands,
    // so 65535 + -32768 gives 32767 without an error. The Byte loop up to 255 must end without
    // trying to store 256.
    ExpectValues({
        {"var b: Byte; begin b := 255; Result := b end;", 255},
        {"var b: Byte; begin b := 2.5; Result := b end;", 2},
        {"var w: Word; s: SmallInt; begin w := 65535; s := -32768; Result := w + s end;", 32767},
        {"var c: Cardinal; begin c := 4294967295; Result := c end;", 4294967295LL},
        {"var c: char; begin Result := Ord(c) end;", 0},
        {"var c: char; begin c := 'x'; Result := c end;", "x"},
        {"var f: Single; begin f := 0.1; Result := f end;", static_cast<double>(0.1f)},
        {"var m: Currency; begin m := 1.23456; Result := m end;", 1.2346},
        {"var b: Byte; begin b := 250; for b := b to 255 do Result := b end;", 255},
    });
    // The counterpart of the loop above: a ShortInt ends at 127, so counting from 120 to 130 must
    // fail instead of wrapping to a negative number. A char takes neither two characters nor none.
    ExpectErrors({
        {"var b: Byte; begin b := 300 end;", "Range check error"},
        {"var b: Byte; begin b := -1 end;", "Range check error"},
        {"var b: Byte; begin b := 255; b := b + 1 end;", "Range check error"},
        {"var b: ShortInt; begin for b := 120 to 130 do ; end;", "Range check error"},
        {"var c: char; begin c := 'ab' end;",
         "Could not convert variant of type (UnicodeString) into type (Char)"},
        {"var c: char; begin c := '' end;",
         "Could not convert variant of type (UnicodeString) into type (Char)"},
        {"var f: Single; begin f := 1e300 end;", "Floating point overflow"},
    });
}

TEST_F(ProgramTest, Intrinsics) {
    // Inc and Dec step by 1 unless told otherwise: 1, 11, 8, 7. High and Low take a type or a
    // variable: 255 + 127 - 128 is 254. For a text they give its last and first index, so 'abcd'
    // yields 4 * 10 + 1 = 41, and High('abc') + Length('abc') + Ord('A') is 3 + 3 + 65. An
    // unassigned variant counts up from zero.
    ExpectValues({
        {"var i: integer; begin Inc(i); Inc(i, 10); Dec(i, 3); Dec(i); Result := i end;", 7},
        {"var c: char; begin c := 'a'; Inc(c, 2); Result := c end;", "c"},
        {"var v: variant; begin Inc(v); Result := v end;", 1},
        {"var b: Byte; begin Result := High(b) + Low(b) end;", 255},
        {"High(Byte) + High(ShortInt) + Low(ShortInt)", 254},
        {"High(Integer)", 2147483647},
        {"Low(Int64)", static_cast<long long>(INT64_MIN)},
        {"High(Boolean)", true},
        {"Ord(High(Char))", 65535},
        {"var s: string; begin s := 'abcd'; Result := High(s) * 10 + Low(s) end;", 41},
        {"High('abc') + Length('abc') + Ord('A')", 71},
        {"Chr(Ord('a') + 1)", "b"},
    });
    // Stepping past either end of a type is an error and does not wrap: 255 has no successor in a
    // Byte, #0 no predecessor in a char.
    ExpectErrors({
        {"var b: Byte; begin b := 255; Inc(b) end;", "Range check error"},
        {"var c: char; begin c := #0; Dec(c) end;", "Range check error"},
        {"var i: integer; begin Inc(i, 1, 2) end;", "Too many actual parameters"},
    });
    ExpectSyntaxErrors({
        {"High(String)", "Ordinal type required at line 1, column 6"},
        {"begin Dec(1) end;", "Variable required at line 1, column 11"},
    });
}

TEST_F(ProgramTest, RunTimeErrorsNameTheirPlace) {
    // The place depends on what failed: the operator for arithmetic, the first character of the
    // call for a function, the start of the statement for a failed store or a `raise`, and the
    // condition itself for an `if`. In 'a' + 'b' + 1 the second plus, at column 11, is the one
    // that fails. An error inside a routine names the line in the routine, not the line of its
    // call.
    ExpectSyntaxErrors({
        {"1 div 0", "Division by zero at line 1, column 3"},
        {"Copy('abc', 1, 1 div 0)", "Division by zero at line 1, column 18"},
        {"StrToInt('x')", "'x' is not a valid integer value at line 1, column 1"},
        {"Nope(1)", "Undeclared Identifier 'Nope' at line 1, column 1"},
        {"Pi(1)", "Too many actual parameters at line 1, column 1"},
        {"'a' + 'b' + 1",
         "Could not convert variant of type (UnicodeString) into type (Double) "
         "at line 1, column 11"},
        {"'a' +\n  Trim(Null)",
         "Could not convert variant of type (Null) into type (UnicodeString) "
         "at line 2, column 3"},
        {"not 'x'",
         "Could not convert variant of type (UnicodeString) into type (Boolean) at "
         "line 1, column 1"},
        {"var i: integer;\nbegin\n  i := 1;\n  i := 'x'\nend;",
         "Could not convert variant of type (UnicodeString) into type (Integer) at line 4, "
         "column 3"},
        {"begin\n  if 'maybe' then Result := 1\nend;",
         "Could not convert variant of type (UnicodeString) into type (Boolean) at line 2, "
         "column 6"},
        {"begin\n  raise EConvertError.Create('mine')\nend;", "mine at line 2, column 3"},
        {"function F(n: integer): integer;\nbegin\n  Result := 10 div n\nend;\n"
         "begin Result := F(0) end;",
         "Division by zero at line 3, column 16"},
        {"begin Abort end;", "Operation aborted at line 1, column 7"},
        // A handler sees the bare text; raised again, the error keeps its place.
        {"begin try Result := 1 div 0 except on E: Exception do raise end end;",
         "Division by zero at line 1, column 23"},
        {"begin try Result := 1 div 0 except on E: Exception do "
         "raise Exception.Create(E.Message) end end;",
         "Division by zero at line 1, column 55"},
    });
    try {
        Run("begin\n  Result := GetSFF('x')\nend;");
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Text(),
                  "Could not convert variant of type (UnicodeString) into type (Integer)");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 13);
        EXPECT_EQ(e.ClassName(), "EVariantTypeCastError");
    }
}

// Sources far deeper than any real script: each either runs or fails with a
// syntax error naming its place, and none may exhaust the stack.
TEST_F(ProgramTest, DeepSourcesNeitherOverflowNorCrash) {
    const auto repeated = [](const char* part, int n) {
        return QString::fromLatin1(part).repeated(n);
    };
    // Flat chains run however long they are.
    EXPECT_EQ(Run("1" + repeated("-1", 100000)), Variant(1 - 100000));
    // An even number of `not` gives the value back and one more turns it round, so the two lines
    // together show that no operator of the long chain is lost. The odd count of minus signs below
    // does the same for numbers.
    EXPECT_EQ(Run(repeated("not ", 100000) + "True"), Variant(true));
    EXPECT_EQ(Run(repeated("not ", 100001) + "True"), Variant(false));
    EXPECT_EQ(Run(repeated("- ", 100001) + "1"), Variant(-1));
    EXPECT_EQ(Run("True" + repeated(" = True", 100000)), Variant(true));
    EXPECT_EQ(Run("'a'" + repeated("[1]", 100000)), Variant("a"));
    EXPECT_EQ(Run("var i: integer; begin " + repeated("Inc(i); ", 100000) + "Result := i end;"),
              Variant(100000));
    // Each `else if` sits inside the one before, so by its grammar this is 50000 levels deep. It
    // must still count as a flat chain, and only the last `else` sets Result.
    EXPECT_EQ(Run("begin if False then Result := 0" +
                  repeated(" else if False then Result := 0", 50000) + " else Result := 1 end;"),
              Variant(1));

    // Nesting is refused past the limit, with the place where it went too deep.
    EXPECT_EQ(ErrorOf(repeated("(", 8000) + "1" + repeated(")", 8000)),
              "Nested more than 200 levels deep at line 1, column 201");
    // The begins are six characters long, and 1207 is 201 * 6 + 1: the outermost block and 200
    // nested ones are accepted, and the next one is refused.
    EXPECT_EQ(ErrorOf("begin " + repeated("begin ", 20000) + repeated("end; ", 20000) + "end;"),
              "Nested more than 200 levels deep at line 1, column 1207");
    // A call counts as a level too: after 200 calls of four characters each, the next starts at
    // column 801.
    EXPECT_EQ(ErrorOf(repeated("Abs(", 5000) + "1" + repeated(")", 5000)),
              "Nested more than 200 levels deep at line 1, column 801");
    // Here the limit is met in a condition, which lies a level deeper than its statement. 6 + 199
    // * 13 = 2593 characters come before the 200th `if`, and its True starts at column 2597.
    EXPECT_EQ(ErrorOf("begin " + repeated("if True then ", 5000) + "Result := 1 end;"),
              "Nested more than 200 levels deep at line 1, column 2597");
    // A depth within the limit still runs.
    EXPECT_EQ(Run(repeated("(", 150) + "2" + repeated(")", 150)), Variant(2));

    // Endless recursion of the script's own routines ends with an error.
    const QString recursion =
        "function F(n: integer): integer; begin Result := F(n + 1) end; begin Result := F(0) end;";
    // Column 50 is the call inside F, not the first call from the main block, as the error is
    // raised at the call that went too deep.
    EXPECT_EQ(ErrorOf(recursion), "Stack overflow at line 1, column 50");
    // Naming the class in a handler must parse, and that handler must not take an unrelated error:
    // the division by zero passes through it with its place.
    EXPECT_EQ(ErrorOf("begin try Result := 1 div 0 except on E: EStackOverflow do end end;"),
              "Division by zero at line 1, column 23");
    // Also on a thread with a small stack.
    std::string on_small_stack;
    // QThread is used because std::thread has no way to set a stack size. The recursion limit
    // therefore cannot be a fixed depth that only suits the larger stack of the main thread.
    QThread* thread = QThread::create([&] {
        Program program(StandardAdapter());
        on_small_stack = script::ErrorOf(program, recursion);
    });
    thread->setStackSize(256 * 1024);
    thread->start();
    // The thread writes `on_small_stack`, so it must have ended before that text is read and
    // before the thread object is deleted.
    thread->wait();
    delete thread;
    EXPECT_EQ(on_small_stack, "Stack overflow at line 1, column 50");
}

// A run that never ends by itself stops when the abort flag is set from
// another thread, and the script cannot catch the stop.
TEST(ProgramAbortTest, EndlessRunsStopAtTheFlag) {
    // Between them these loops stay in a condition, a `for` count, a handler, a `finally` part and
    // a call. In the fourth, an `except` part that could catch the stop would start the inner loop
    // again; in the last, each overflow of P is caught and the recursion begins anew, so only the
    // flag can end it.
    const char* const endless[] = {
        "begin while True do ; Result := 1 end;",
        "var i: integer; begin repeat i := 0 until False end;",
        "var i: Int64; begin for i := 1 to 9223372036854775807 do ; end;",
        "begin while True do try while True do ; except Result := 'caught' end end;",
        "begin while True do try Result := 1 finally Result := 2 end end;",
        "procedure P; begin P end; begin while True do try P except end end;",
    };
    for (const char* source : endless) {
        SCOPED_TRACE(source);
        // Fresh for each source, since it stays set once used. Declared before the program, which
        // keeps only a pointer to it.
        std::atomic<bool> abort{false};
        Program program(StandardAdapter());
        program.SetAbortFlag(&abort);
        program.SetSource(QString::fromLatin1(source));
        // The future gives the test a wait with a time limit, which joining a thread does not
        // offer.
        std::promise<std::string> outcome;
        std::future<std::string> result = outcome.get_future();
        std::thread runner([&] {
            try {
                program.Run();
                outcome.set_value("ended");
            } catch (const RunAborted&) {
                // Told apart from the errors below, so that a run which ended with an ordinary
                // error, such as the overflow of P, does not pass for a stopped one.
                outcome.set_value("stopped");
            } catch (const std::exception& e) {
                outcome.set_value(e.what());
            }
        });
        // Set without waiting for the run to begin. Whether the flag turns true before or during
        // the run, the outcome must be the same.
        abort = true;
        const bool stopped = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!stopped) {
            ADD_FAILURE() << "still running";
            std::abort();  // the runner cannot be stopped any other way
        }
        EXPECT_EQ(result.get(), "stopped");
        runner.join();
    }

    // Without the flag set, the same program runs as always.
    std::atomic<bool> abort{false};
    // A flag that is present but false must not change anything: the loop makes far more steps
    // than lie between two reads of the flag, and still ends with its last value.
    Program program(StandardAdapter());
    program.SetAbortFlag(&abort);
    program.SetSource("var i: integer; begin for i := 1 to 100000 do Result := i end;");
    EXPECT_EQ(program.Run(), Variant(100000));
}

TEST(ProgramCacheTest, ARunKeepsItsCodeWhileACallbackFillsTheCache) {
    Program program(StandardAdapter());
    int floods = 0;
    program.SetOnGetValue([&](const QString& name, std::span<const Variant>, Variant& value) {
        if (name != "Flood")
            return false;
        // Enough new sources to make the program drop its cache.
        for (int i = 0; i < 600; ++i) {
            // The count of earlier floods goes into the number, 0 to 599 and then 1000 to 1599, so
            // the second flood finds none of its texts in the cache and fills it again.
            program.SetSource(QString::number(floods * 1000 + i));
            program.Compile();
        }
        ++floods;
        value = Variant("x");
        return true;
    });
    const QString source = "Flood + AnsiUpperCase('y') + Flood + 'z'";
    program.SetSource(source);
    // Flood is called twice with a registered function between, and 'z' is joined last, so the run
    // still has to read its own code after each of the drops. Should the unit go with the cache,
    // these steps would read freed memory.
    EXPECT_EQ(program.Run(), Variant("xYxz"));
    // What the callback set last remains the current source after the run: 1 * 1000 + 599.
    EXPECT_EQ(program.Source(), "1599");
    program.SetSource(source);
    // The callback's floods have dropped the parse of this source, so it has to be made anew, and
    // the run must again survive two floods.
    EXPECT_EQ(program.Run(), Variant("xYxz"));
}

TEST(ProgramCacheTest, ACompiledSourceRunsBesideTheCurrentOneAndOutlivesTheCache) {
    Program program(StandardAdapter());
    program.SetSource("1 + 1");
    const CompiledSource product = program.Compile("2 * 3");
    EXPECT_EQ(product.Text(), "2 * 3");
    // Running a compiled source leaves the current one alone, both its text and, further down, its
    // result: Result() still shows the 2 of the plain Run after `product` has given 6 a second
    // time.
    EXPECT_EQ(program.Run(product), Variant(6));
    EXPECT_EQ(program.Source(), "1 + 1");
    EXPECT_EQ(program.Run(), Variant(2));
    program.SetOnBindValue({});  // drops the cache
    EXPECT_EQ(program.Run(product), Variant(6));
    EXPECT_EQ(program.Result(), Variant(2));
    // A compile that fails throws before it hands anything over, and the current source must run
    // as before.
    EXPECT_THROW(program.Compile("2 *"), SyntaxError);
    EXPECT_EQ(program.Run(), Variant(2));
}

// Field(i) of a literal i reads fields[i] where it is kept; `given`, when
// set, gets how many literal arguments each bind of Field was given.
void BindFields(Program& program, const QStringList& fields,
                QList<std::span<const Variant>::size_type>* given = nullptr) {
    // The list is captured by reference, so a test can change its fields between two runs and the
    // same binding reads the new texts. The caller must keep the list for as long as the program
    // runs sources bound to it.
    program.SetOnBindValue([&fields, given](const QString& name, int arg_count,
                                            std::span<const Variant> constants) -> Binding {
        if (name != "Field" || arg_count != 1)
            return {};
        // Recorded before the check for literals, so that a bind with a computed argument leaves a
        // 0 in the list.
        if (given)
            *given << constants.size();
        if (constants.empty())
            return {};
        // The index is fixed here, while the source is parsed; the reader made from it takes no
        // arguments at run time.
        const int i = constants[0].AsInt32();
        return TextReader([&fields, i]() -> const QString& {
            // The range is checked when the text is read and not when the call is bound, because a
            // binder must not throw and the error has to carry the place of the call in the run.
            if (i >= fields.size())
                throw ScriptError("no field", "ERangeError");
            return fields[i];
        });
    });
}

TEST(ProgramBindTest, ABoundTextIsReadWhereTheHostKeepsIt) {
    Program program(StandardAdapter());
    QStringList fields = {"ab", "Cd"};
    QList<std::span<const Variant>::size_type> given;
    BindFields(program, fields, &given);
    const auto run = [&](const QString& source) {
        program.SetSource(source);
        return program.Run();
    };
    // In a run of +, under a text edit, as an argument, and read anew each run.
    fields[1] = " Cd ";
    // Trim takes the outer blanks from " Cd " and the rest becomes "CD", while Length reads the
    // untouched field and gives 4. The second run uses the same parse with another fields[0], so a
    // text kept from the first run would show up as "ab".
    EXPECT_EQ(run("Field(0) + '-' + AnsiUpperCase(Trim(Field(1))) + IntToStr(Length(Field(1)))"),
              Variant("ab-CD4"));
    fields[0] = "xyz";
    EXPECT_EQ(run("Field(0) + '-' + AnsiUpperCase(Trim(Field(1))) + IntToStr(Length(Field(1)))"),
              Variant("xyz-CD4"));
    // The trim and the upper case must have worked on a copy: the field belongs to the host and
    // still has its blanks.
    EXPECT_EQ(fields[1], " Cd ");
    QString text;
    EXPECT_TRUE(program.RunText(program.Compile("Field(0)"), text));
    EXPECT_EQ(text, "xyz");
    // Its error is raised where the call is; a computed argument is no literal.
    EXPECT_EQ(ErrorOf(program, "'a' + Field(7)"), "no field at line 1, column 7");
    EXPECT_EQ(ErrorOf(program, "Length(Field(7))"), "no field at line 1, column 8");
    // Length reads a kept text where it is, any other argument as a value.
    EXPECT_EQ(run("Length('abc') + Length(Field(0) + 'q') + Length(12345)"), Variant(12));
    // Up to here each Field call had a literal argument. Field(1 + 0) is then bound without
    // constants, declined by the binder and left undeclared, which adds exactly one 0.
    EXPECT_EQ(given.count(0), 0);
    EXPECT_EQ(ErrorTextOf(program, "Field(1 + 0)"), "Undeclared Identifier 'Field'");
    EXPECT_EQ(given.count(0), 1);
}

// A host that keeps a pointer to a bound text is read there while it is
// set, and through the reader, with the reader's errors, while it is null.
TEST(ProgramBindTest, ABoundTextIsReadWhereTheHostPointsToIt) {
    Program program(StandardAdapter());
    const QString kept = "kept";
    // The binding is given the addresses of these two slots, not their contents, so filling them
    // later changes what an already parsed source reads. The array has to outlive the program's
    // runs.
    const QString* at[2] = {nullptr, nullptr};
    int reads = 0;
    program.SetOnBindValue(
        [&](const QString& name, int arg_count, std::span<const Variant> constants) -> Binding {
            if (name != "Field" || arg_count != 1 || constants.empty())
                return {};
            const int i = constants[0].AsInt32();
            return Binding(TextReader([&reads, i]() -> const QString& {
                               // Counted before the throw, so a read that fails counts as a call
                               // of the reader as well.
                               ++reads;
                               if (i != 0)
                                   throw ScriptError("no field", "ERangeError");
                               // The reader returns a reference, so the text must still exist
                               // after the call; a local one would be gone.
                               static const QString read = "read";
                               return read;
                           }),
                           &at[i]);
        });
    // Slot 1 shows the difference most clearly: through the reader it fails, with the place of the
    // call, but once its pointer is set the same source succeeds and the reader's error never
    // arises.
    const struct {
        const char* source;
        const char* read;       // its text with the pointers null
        const char* with_kept;  // with both pointers set
    } cases[] = {
        {"Field(0)", "read", "kept"},
        {"AnsiUpperCase(Field(0)) + '-' + Field(0)", "READ-read", "KEPT-kept"},
        {"Length(Field(0)) = 4", "True", "True"},
        {"Field(0) <> 'kept'", "True", "False"},
        {"Field(1)", "no field at line 1, column 1", "kept"},
        {"Length(Field(1)) > 3", "no field at line 1, column 8", "True"},
    };
    // Sources are compiled again in the second pass but come from the cache, so the binding made
    // while the pointers were null is the one that must notice they are set.
    for (const bool set : {false, true}) {
        at[0] = set ? &kept : nullptr;
        at[1] = set ? &kept : nullptr;
        for (const auto& c : cases) {
            const std::string expected = set ? c.with_kept : c.read;
            const CompiledSource compiled = program.Compile(c.source);
            QString text;
            for (int form = 0; form < 3; ++form) {
                std::string made;
                reads = 0;
                try {
                    if (form == 0)
                        made = program.Run(compiled).ToText().toStdString();
                    else if (form == 1)
                        made = program.RunText(compiled, text) ? text.toStdString() : "(null)";
                    else if (QString(c.source).contains(u'='))
                        made = program.RunTest(compiled) ? "True" : "False";
                    else
                        continue;
                } catch (const ScriptError& e) {
                    made = e.message().toStdString();
                }
                EXPECT_EQ(made, expected) << c.source << " form " << form;
                // The reader must run when the pointer is null and must not run at all when it is
                // set. An equal text alone would not prove this, as both ways give the same value
                // in some rows.
                EXPECT_EQ(reads > 0, !set) << c.source << " form " << form;
            }
        }
    }
}

// A run for the truth of its result gives what the result's ToBool gives,
// and fails as the run and ToBool fail.
TEST(ProgramBindTest, ARunForTheTruthGivesTheTruthOfTheValue) {
    Program program(StandardAdapter());
    const QStringList fields = {"abc", "12", ""};
    BindFields(program, fields);
    // Comparisons of lengths and fields with integers, reals, texts and Null, on either side,
    // stand beside logical chains and plain values. Failing ones are included on purpose, and so
    // are those whose right side must be skipped, like (1 = 2) and (1 div 0 = 0).
    const char* const sources[] = {
        "Length(Field(0)) = 3",
        "Length(Field(0)) <> 3",
        "Length(Field(1)) < 2",
        "Length(Field(2)) <= -1",
        "Length('abcd') > 3",
        "Length(Field(0)) >= 4",
        "Length(Field(0)) > 2",
        "(Length(Field(2)) = 0)",
        "Length(Field(0)) = 3.0",
        "Length(Field(0)) < 3.5",
        "Length(Field(0)) = Null",
        "Length(Field(0)) = '3'",
        "Length(Field(9)) = 1",
        "Length(Length(Field(0))) = 1",
        "Field(1) > 10",
        "Field(1) <> 12",
        "Field(1) < 13",
        "Field(1) <= 12",
        "Field(1) >= 12.5",
        "Field(0) <> 'abc'",
        "Field(0) <= 'abc'",
        "Field(0) > 'abb'",
        "Field(0) = True",
        "Field(2) = 0",
        "Field(2) < 'a'",
        "Field(1) = '12'",
        "'12' = Field(1)",
        "Field(0) < 'abd'",
        "Field(0) >= Field(1)",
        "Field(2) = ''",
        "Field(0) = 'ABC'",
        "Field(0) + '' <> Field(0)",
        "3 = Field(1)",
        "Field(1) = 12.0",
        "Field(0) = 1",
        "1 < 2.5",
        "2147483647 > -2147483648",
        "2147483648 > 1",
        "Null = Null",
        "Null < 1",
        "Field(0) = Null",
        "1 = 'x'",
        "Length(Field(0)) = 'x'",
        "1 in [1, 2]",
        "(Field(0) = 'abc') and (Field(1) > 20)",
        "(Field(0) = 'x') or (Field(1) = '12') and not (Field(2) <> '')",
        "(1 = 2) and (1 div 0 = 0)",
        "(1 = 1) or (1 div 0 = 0)",
        "(1 = 1) xor (Field(0) = 'abc') xor True",
        "not not (Field(0) = 'abc')",
        "not (Field(0) = 'abc')",
        "(1 = 1) and 5",
        "not 5",
        "(Field(0) = 'abc') and Field(9) = ''",
        "Field(9) = 'x'",
        "1",
        "0",
        "'True'",
        "'maybe'",
        "Null",
        "2 + 3",
        "Field(1 + 0) = 1",
        "begin Result := 3 > 2 end;",
        "begin Result := 'x' end;",
    };
    for (const char* source : sources) {
        std::string expected;
        // The expected outcome is computed by a plain run and not written in the table. ToBool
        // stands inside the try block, so a result with no truth value, such as 'maybe', gives an
        // error text that RunTest must match.
        try {
            program.SetSource(source);
            expected = program.Run().ToBool() ? "true" : "false";
        } catch (const ScriptError& e) {
            expected = e.message().toStdString();
        }
        std::string tested;
        try {
            tested = program.RunTest(program.Compile(source)) ? "true" : "false";
        } catch (const ScriptError& e) {
            tested = e.message().toStdString();
        }
        EXPECT_EQ(tested, expected) << source;
    }
}

// A text read of a field that fails, or whose value is no Integer, is
// tested as a plain run tests it, and its error is raised at the call.
TEST(ProgramBindTest, ARunForTheTruthOfAMeasuredFieldGivesWhatTheValueGives) {
    Adapter adapter;
    // Gives different kinds of answers by the text: "boom" throws, "dots" gives 4.5, "nil" gives
    // Null, and other texts give their length as an integer, 3 for "abc". The comparisons must not
    // take an integer for granted.
    const auto measure = [](QStringView text) -> Variant {
        if (text == u"boom")
            throw ScriptError("no measure");
        if (text.startsWith(u'd'))
            return Variant(text.size() + 0.5);
        if (text.startsWith(u'n'))
            return Variant::Null();
        return Variant(static_cast<int>(text.size()));
    };
    // The plain routine returns the text itself, unlike the text read set below, so the outcome
    // tells which of them ran: "abc" = 3 would be a conversion error, while the measured 3 = 3 is
    // true.
    adapter.AddFunction("U", "Measure", 1,
                        [](std::span<const Variant> args) { return Variant(args[0].ToText()); });
    adapter.SetTextRead("Measure", measure);
    Program program(adapter);
    const QStringList fields = {"abc", "boom", "dots", "nil"};
    BindFields(program, fields);
    // A failure in the measure is reported at the call of Measure, column 1, a missing field at
    // the inner call, column 9, and a failed comparison at its operator, which the two leading
    // blanks move to column 21. Null compares as elsewhere: it is not equal to 3, and Null <> Null
    // is false.
    const struct {
        const char* source;
        const char* outcome;
    } cases[] = {
        {"Measure(Field(0)) = 3", "true"},
        {"Measure(Field(0)) > 3", "false"},
        {"Measure(Field(1)) = 3", "no measure at line 1, column 1"},
        {"Measure(Field(2)) = 4.5", "true"},
        {"Measure(Field(2)) >= 5", "false"},
        {"Measure(Field(3)) = 3", "false"},
        {"Measure(Field(3)) <> Null", "false"},
        {"Measure(Field(9)) = 3", "no field at line 1, column 9"},
        {"  Measure(Field(0)) = 'x'",
         "Could not convert variant of type (UnicodeString) into type (Double) at line 1, "
         "column 21"},
    };
    for (const auto& c : cases) {
        std::string tested;
        try {
            tested = program.RunTest(program.Compile(c.source)) ? "true" : "false";
        } catch (const ScriptError& e) {
            tested = e.message().toStdString();
        }
        EXPECT_EQ(tested, c.outcome) << c.source;
    }
}

// A run for a text gives the text of the value a plain run gives, or fails
// as it fails, whichever way the run builds it.
TEST(ProgramBindTest, ARunForATextGivesTheTextOfTheValue) {
    Program program(StandardAdapter());
    const QStringList fields = {"ab", " Cd\t", ""};
    BindFields(program, fields);
    // Twenty trims inside each other, each putting one more blank in front. As only the right end
    // is trimmed, the result starts with 21 blanks, one of them the field's own, and loses the tab
    // at its end.
    QString deep = "Field(1)";
    for (int i = 0; i < 20; ++i)
        deep = "TrimRight(' ' + " + deep + ")";
    const QString sources[] = {
        "Field(0)",
        "Field(2)",
        "''",
        "Trim(Field(1))",
        "Field(0) + ' ' + Trim(Field(1)) + Field(0)",
        "TrimLeft(Field(1)) + '|' + TrimRight(Field(1)) + '|'",
        "Trim(' <' + Trim(Field(1)) + '> ') + Trim(Field(2))",
        "Trim(Trim(Trim(Field(1) + ' ')))",
        deep,
        "UpperCase(Field(0)) + Trim(Field(1))",
        "Trim(12) + Field(0)",
        "Field(0) + 1",
        "'a' + Null + Field(0)",
        "Null",
        "Field(0) + Field(7)",
        "Trim(Field(0) + Trim(Field(7)))",
    };
    // One buffer serves all the sources, with something in it from the start, so characters left
    // over from an earlier result or a failed run would show in the next comparison.
    QString text = "kept";
    for (const QString& source : sources) {
        std::string expected;
        try {
            program.SetSource(source);
            const Variant value = program.Run();
            // Null is given a mark of its own, because the empty texts in the list must come back
            // as true with an empty text, and Null as false.
            expected = value.IsNull() ? "(null)" : value.ToText().toStdString();
        } catch (const ScriptError& e) {
            expected = e.message().toStdString();
        }
        std::string made;
        try {
            made = program.RunText(program.Compile(source), text) ? text.toStdString() : "(null)";
        } catch (const ScriptError& e) {
            made = e.message().toStdString();
        }
        EXPECT_EQ(made, expected) << source.toStdString();
    }
}

// A text run writes into the buffer of the text it is given whatever that
// buffer holds: none, one shared with another text (which keeps its own),
// too small for the result (which outgrows it part way), or one whose
// text starts past its beginning.
TEST(ProgramBindTest, ARunForATextWritesIntoAnyBuffer) {
    Program program(StandardAdapter());
    // The third field has 301 characters, enough to outgrow the small buffers, and ends in a
    // letter outside ASCII, so a copy that assumes short or plain texts fails.
    const QStringList fields = {"ab", " Cd\t", QString(300, u'x') + u'\u00e9'};
    BindFields(program, fields);
    const std::pair<const char*, QString> sources[] = {
        {"Field(0)", "ab"},
        {"TrimLeft(Field(2)) + Trim(Field(1))", fields[2] + "Cd"},
        {"Trim(Field(1)) + Field(2) + Field(0)", "Cd" + fields[2] + "ab"},
        {"Trim(' ' + Trim(Field(1)))", "Cd"},
        {"Trim(Field(2) + ' ' + Field(1))", fields[2] + "  Cd"},
    };
    // Builds a new set for each source, since a run replaces what the buffers hold. The literal
    // one points at constant data that cannot be written in place, and the roomy one has space for
    // any of the results here without growing.
    const auto givens = [] {
        std::vector<std::pair<const char*, QString>> made;
        made.emplace_back("null", QString());
        made.emplace_back("literal", QStringLiteral("literal"));
        made.emplace_back("shared", QString::fromLatin1("shared text"));
        made.emplace_back("small", QString::fromLatin1("s"));
        QString roomy;
        roomy.reserve(1000);
        roomy += QLatin1String("roomy");
        made.emplace_back("roomy", roomy);
        QString offset(40, u'o');
        offset.remove(0, 30);
        made.emplace_back("offset", offset);
        return made;
    };
    for (const auto& [source, expected] : sources) {
        const CompiledSource compiled = program.Compile(source);
        for (auto& [name, given] : givens()) {
            const QString other = std::string_view(name) == "shared" ? given : QString();
            const QString before = other;
            ASSERT_TRUE(program.RunText(compiled, given)) << source << ' ' << name;
            EXPECT_EQ(given.toStdString(), expected.toStdString()) << source << ' ' << name;
            // Callers of constData() rely on the null character after the last one, so a run that
            // fills the buffer directly has to put it there, also when the new text is shorter
            // than the old.
            EXPECT_EQ(given.constData()[given.size()], u'\0') << source << ' ' << name;
            EXPECT_EQ(other, before) << source << ' ' << name;
            // The same buffer again, now holding a result.
            ASSERT_TRUE(program.RunText(compiled, given));
            EXPECT_EQ(given.toStdString(), expected.toStdString()) << source << ' ' << name;
        }
    }
    // A read that fails after others were written leaves no part of a text.
    const CompiledSource failing = program.Compile("Field(2) + Field(0) + Field(7)");
    for (auto& [name, given] : givens()) {
        const QString before = given;
        EXPECT_THROW(program.RunText(failing, given), ScriptError) << name;
        EXPECT_TRUE(given.isEmpty() || given == before) << name;
        EXPECT_EQ(given.constData()[given.size()], u'\0') << name;
    }
}

// The parts of a planned text are copied whole whatever their length.
TEST(ProgramBindTest, ARunForATextCopiesPartsOfEveryLength) {
    Program program(StandardAdapter());
    QStringList fields = {""};
    BindFields(program, fields);
    // Compiled once and run for each length, so it must size its result anew from the current
    // field: 2n + 1 characters, from 1 up to 141.
    const CompiledSource joined = program.Compile("Field(0) + '.' + Trim(Field(0))");
    QString text;
    for (int n = 0; n <= 70; ++n) {
        fields[0].clear();
        // The letters cycle through the alphabet, so a piece that is missing, doubled or shifted
        // changes the text, which a row of equal letters would hide. There are no blanks in it, so
        // Trim must return all of it.
        for (int i = 0; i < n; ++i)
            fields[0] += QChar(u'a' + i % 26);
        ASSERT_TRUE(program.RunText(joined, text));
        EXPECT_EQ(text, fields[0] + u'.' + fields[0]) << n;
    }
}

TEST(ProgramBindTest, BoundNamesAreLookedUpOncePerSource) {
    Program program(StandardAdapter());
    QStringList bound;
    int runs_of_row = 0;
    QString row = "first";
    // Serves names by exact argument count and returns an empty routine for the rest, which leaves
    // the name to OnGetValue. It notes each question it is asked with the spelling of the source.
    program.SetOnBindValue([&](const QString& name, int arg_count,
                               std::span<const Variant>) -> Routine {
        bound << name + '/' + QString::number(arg_count);
        if (name.compare("Row", Qt::CaseInsensitive) == 0 && arg_count == 0)
            return [&](std::span<const Variant>) {
                ++runs_of_row;
                return Variant(row);
            };
        if (name == "Twice" && arg_count == 1)
            return [](std::span<const Variant> a) { return Variant(a[0].ToText().repeated(2)); };
        if (name == "Strict" && arg_count == 1)
            return
                [](std::span<const Variant>) -> Variant { throw ScriptError("strict", "EStrict"); };
        return {};
    });
    QStringList asked;
    program.SetOnGetValue([&](const QString& name, std::span<const Variant>, Variant& value) {
        asked << name;
        if (name != "Late")
            return false;
        value = Variant("late");
        return true;
    });
    const auto run = [&](const QString& source) {
        program.SetSource(source);
        return program.Run();
    };

    // Both sources run twice with a different `row`. The first gives "first", twice "FIRST" and
    // "xx"; in the second pass the same parse must read "second".
    for (const char* text : {"first", "second"}) {
        row = text;
        EXPECT_EQ(run("row + Twice(AnsiUpperCase(row)) + Twice('x')"),
                  Variant(row + row.toUpper().repeated(2) + "xx"));
        EXPECT_EQ(run("Late + Twice(1)"), Variant("late11"));
    }
    // Bound once per source; Late and calls the binder declines go to GetValue on every run.
    EXPECT_EQ(bound, (QStringList{"row/0", "row/0", "Twice/1", "Twice/1", "Late/0", "Twice/1"}));
    // The first source reads `row` twice, and it runs for two rows.
    EXPECT_EQ(runs_of_row, 4);
    EXPECT_EQ(asked, (QStringList{"Late", "Late"}));
    // The binder knows Twice only with one argument. Any other count goes to OnGetValue, which
    // declines it, so the name counts as undeclared.
    EXPECT_EQ(ErrorTextOf(program, "Twice(1, 2)"), "Undeclared Identifier 'Twice'");
    EXPECT_EQ(ErrorTextOf(program, "Twice"), "Undeclared Identifier 'Twice'");
    EXPECT_EQ(run("var s: string; begin try s := Strict(1); except on E: Exception do "
                  "s := E.ClassName + ':' + E.Message; end; Result := s end;"),
              Variant("EStrict:strict"));

    // A new binder parses the sources again.
    program.SetOnBindValue({});
    // Emptied after the new binder is set, so that an entry found below could only come from the
    // old callback being asked once more.
    bound.clear();
    EXPECT_EQ(ErrorTextOf(program, "row"), "Undeclared Identifier 'row'");
    EXPECT_TRUE(bound.isEmpty());
}

TEST(AdapterTest, RegistrationRules) {
    Adapter adapter;
    auto one = [](auto) { return Variant(1); };
    // Registration refuses an empty name, one that starts with a digit, one with a blank, a
    // negative parameter count, and a changed parameter of index 2 where only 0 and 1 exist. These
    // are mistakes of the host, hence std::logic_error and not ScriptError.
    EXPECT_THROW(adapter.AddFunction("U", "", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "1abc", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "a b", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "F", -1, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "F", 2, {2}, [](auto) { return Variant(); }),
                 std::logic_error);
    const TextEdit keep = [](char16_t*, std::size_t, std::size_t size) { return size; };
    adapter.AddFunction("U", "Two", 2, one);
    adapter.AddFunction("U", "Change", 1, {0}, [](auto) { return Variant(); });
    const TextRead size = [](QStringView text) { return Variant(int(text.size())); };
    // An edit or read can be attached only to a registered function of one parameter that it does
    // not change: the first name is unknown, the second takes two arguments, and the third changes
    // its argument.
    for (const char* name : {"Missing", "Two", "Change"}) {
        EXPECT_THROW(adapter.SetTextEdit(name, keep), std::logic_error) << name;
        EXPECT_THROW(adapter.SetTextRead(name, size), std::logic_error) << name;
    }
    adapter.AddFunction("U", "IntegerToString", 1, one);
    // The same name in other letter case replaces the earlier registration, so the lookup below
    // must find the unit "ZUB".
    adapter.AddFunction("ZUB", "integertostring", 1, one);
    const Function* f = adapter.Find(u"INTEGERTOSTRING");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->unit, "ZUB");
    EXPECT_EQ(adapter.Find(u"Missing"), nullptr);
    // After the lookups the adapter is sealed, and from then on each way of changing it must
    // throw, even for a name that is registered and would have been accepted before.
    EXPECT_TRUE(adapter.IsSealed());
    EXPECT_THROW(adapter.AddFunction("U", "Late", 0, one), std::logic_error);
    EXPECT_THROW(adapter.SetTextEdit("IntegerToString", keep), std::logic_error);
    EXPECT_THROW(adapter.SetTextRead("IntegerToString", size), std::logic_error);
}

// A routine may fail with any std::exception; the script sees an Exception
// with its text.
TEST(AdapterTest, RoutineFailuresReachTheScript) {
    Adapter adapter;
    adapter.AddFunction("U", "Boom", 0, [](auto) -> Variant { throw std::runtime_error("boom"); });
    Program program(adapter);
    program.SetSource(
        "begin try Boom except on E: Exception do Result := E.ClassName + ': ' + E.Message end "
        "end;");
    // An exception that has no script class appears as the base class with its own text. Left
    // uncaught, it reaches the host as a ScriptError that names the place of the call.
    EXPECT_EQ(program.Run(), Variant("Exception: boom"));
    EXPECT_EQ(ErrorOf(program, "Boom"), "boom at line 1, column 1");
}

// A function registered over a procedure of the same name that changes its
// first argument: called as a statement, its result goes into that argument.
TEST(AdapterTest, AFunctionOverAProcedureStoresItsResultAsAStatement) {
    Adapter adapter;
    adapter.AddFunction("System", "Cut", 2, {0}, [](std::span<Variant> a) {
        a[0] = Variant(a[0].ToText().left(a[1].ToInt32()));
        return Variant();
    });
    // The added "!" shows which registration ran: the procedure underneath would leave plain "ab"
    // in the variable.
    adapter.AddFunction("ZUB", "Cut", 2, [](std::span<const Variant> a) {
        return Variant(a[0].ToText().left(a[1].ToInt32()) + "!");
    });
    adapter.AddFunction("ZUB", "Plain", 1, [](std::span<const Variant> a) { return a[0]; });
    Program program(adapter);
    const auto run = [&](const char* source) {
        program.SetSource(QString::fromLatin1(source));
        return program.Run();
    };
    // As a statement, Cut(s, 2) stores "ab!" in s. Inside an expression the same call only returns
    // its value, so s is still "abcdef" when it is joined in the next check.
    EXPECT_EQ(run("var s: string; begin s := 'abcdef'; Cut(s, 2); Result := s end;"),
              Variant("ab!"));
    EXPECT_EQ(run("var s: string; begin s := 'abcdef'; Result := Cut(s, 3) + s end;"),
              Variant("abc!abcdef"));
    // Plain has no procedure underneath, so its result is dropped and s stays as it was.
    EXPECT_EQ(run("var s: string; begin s := 'x'; Plain(s); Result := s end;"), Variant("x"));
    // Because the result goes into the first argument, that argument must be a variable even
    // though the function itself only reads it; a literal and a constant are both refused.
    EXPECT_EQ(ErrorOf(program, "begin Cut('abc', 1) end;"),
              "Variable required at line 1, column 11");
    EXPECT_EQ(ErrorOf(program, "const C = 'abc'; begin Cut(C, 1) end;"),
              "Variable required at line 1, column 28");
}

TEST(AdapterTest, ProgramsOnSeveralThreadsShareOneAdapter) {
    const Adapter& adapter = StandardAdapter();
    std::vector<std::thread> threads;
    // One counter per thread, in a vector that keeps its size, so no two threads write the same
    // element. The main thread reads them only after joining.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The adapter is shared, but each thread makes its own Program, as a program may not be
        // used from two threads. Alternating between two sources makes each run switch to a cached
        // parse while the others call the same registered functions.
        threads.emplace_back([&adapter, &failures, t] {
            Program program(adapter);
            for (int i = 0; i < 500; ++i) {
                program.SetSource(i % 2 ? "AnsiUpperCase('x') + Copy('yz', 2, 1)"
                                        : "Trim(' a-b ')");
                const Variant expected = i % 2 ? Variant("Xz") : Variant("a-b");
                if (!(program.Run() == expected))
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kestrava::script
