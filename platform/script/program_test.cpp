#include "platform/script/program.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/script/testing/test_functions.h"

namespace kestrava::script {
namespace {

using testing::TestAdapter;
using testing::TestEngine;

struct ValueCase {
    const char* source;
    Variant expected;
};

struct ErrorCase {
    const char* source;
    const char* message;
};

// The message of the error that running `source` raises, or "no error".
std::string ErrorOf(Program& program, const QString& source) {
    try {
        program.SetSource(source);
        program.Run();
    } catch (const ScriptError& e) {
        return e.message().toStdString();
    }
    return "no error";
}

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : program_(TestAdapter()) {
        engine_.fields = {"abc", "12", ""};
        program_.SetOnGetValue(engine_.Callback());
    }

    Variant Run(const QString& source) {
        program_.SetSource(source);
        return program_.Run();
    }

    std::string ErrorOf(const QString& source) { return script::ErrorOf(program_, source); }

    void ExpectValues(std::initializer_list<ValueCase> cases) {
        for (const ValueCase& c : cases) {
            try {
                EXPECT_EQ(Run(c.source), c.expected) << c.source;
            } catch (const ScriptError& e) {
                ADD_FAILURE() << c.source << " raised " << e.what();
            }
        }
    }

    void ExpectErrors(std::initializer_list<ErrorCase> cases) {
        for (const ErrorCase& c : cases) {
            EXPECT_EQ(ErrorOf(c.source), c.message) << c.source;
        }
    }

    TestEngine engine_;
    Program program_;
};

TEST_F(ProgramTest, OperatorsAndPrecedence) {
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
    ExpectErrors({
        {"'abc' + 1", "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"GetSFF(0) > 10", "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"1 div 0", "Division by zero"},
        {"5 mod 0", "Division by zero"},
        {"1 / 0", "Floating point division by zero"},
        {"0 / 0", "Invalid floating point operation"},
        {"9223372036854775807 + 1", "Integer overflow"},
        {"UpperCase(Null)", "Could not convert variant of type (Null) into type (UnicodeString)"},
    });
}

TEST_F(ProgramTest, CallsOfRegisteredFunctions) {
    ExpectValues({
        {"UpperCase('a')", "A"},
        {"UPPERCASE('a')", "A"},
        {"uppercase('a')", "A"},
        {"GUID", "{guid}"},
        {"GUID()", "{guid}"},
        {"Replace('a-b-c', '-', '+')", "a+b+c"},
        {"Iif(GetSFF(1) > 10, 'big', 'small')", "big"},
        {"UpperCase(GetSFF(0)) + '-' + GetSFS(1)", "ABC-\"12\""},
        // Later registrations serve a name: Math after System, ZUB after both.
        {"Tan(0)", "math"},
        {"Delete('abcdef', 2, 3)", "aef"},
    });
    ExpectErrors({
        {"GUID(1)", "Too many actual parameters"},
        {"Replace('a', 'b')", "Not enough parameters"},
        {"Replace", "Not enough parameters"},
        // Arguments are evaluated before the call, also for Iif.
        {"Iif(True, 1, 1 div 0)", "Division by zero"},
        {"Fail('bad value')", "bad value"},
        {"Boom", "boom"},
    });
}

TEST_F(ProgramTest, ValueCallbackContract) {
    ExpectValues({
        {"GetSFF(0)", "abc"},
        {"getsff(1 - 1)", "abc"},
        {"GetSFS(1)", "\"12\""},
        {"begin SetVariable('k', 5); Result := GetVariable('k') end;", "5"},
    });
    ExpectErrors({
        {"Nope", "Undeclared Identifier 'Nope'"},
        {"nope(1, 2)", "Undeclared Identifier 'nope'"},
        // A name the callback serves, but not with this many arguments.
        {"GetSFF(0, 1)", "Undeclared Identifier 'GetSFF'"},
        {"GetSFF", "Undeclared Identifier 'GetSFF'"},
        // The callback's own failure reaches the script.
        {"GetSFF('x')", "Could not convert variant of type (UnicodeString) into type (Integer)"},
    });

    engine_.asked.clear();
    Run("UpperCase(GetSFF(0)) + GUID");
    EXPECT_EQ(engine_.asked, QStringList{"GetSFF"}) << "registered names never reach the callback";

    Program without_callback(TestAdapter());
    without_callback.SetSource("GetSFF(0)");
    EXPECT_THROW(without_callback.Run(), ScriptError);
}

TEST_F(ProgramTest, VariablesAndConstants) {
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
        {"var UpperCase: string; begin UpperCase := 'v'; Result := UpperCase end;", "v"},
        {"var i: integer; begin i := 1; Inc(i); Inc(i); Result := i end;", 3},
        {"BEGIN result := 1 END.", 1},
        {"begin end.", Variant::Null()},
        {"begin Result := 1 end. anything after the final end is not read", 1},
        {"begin Result := 1 end", 1},
        {"", Variant()},
        {"{a} 1 (* b *) + // c\n 2", 3},
    });
    ExpectErrors({
        {"var i: integer; begin i := 'x' end;",
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"var s: string; begin s := Null end;",
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"var i: integer; begin i := 3000000000 end;", "Range check error"},
    });
}

TEST_F(ProgramTest, Statements) {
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
    const QString program =
        "var x: variant; begin x := %1; case x of 1: Result := 'one'; 2, 3: Result := 'two or "
        "three'; 4..6, 9: Result := 'four to six or nine' else Result := 'other'; Result := "
        "Result + '!' end end;";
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
    EXPECT_EQ(Run("begin case 8 of 1: Result := 1; end; end;"), Variant::Null());
    EXPECT_EQ(Run("begin case GetSFF(0) of 'x', 'y': Result := 1; 'a'..'b', 'abc': Result := 2 "
                  "end end;"),
              Variant(2));
}

TEST_F(ProgramTest, Exceptions) {
    ExpectValues({
        {"begin try Result := 1 div 0 except on E: Exception do Result := E.Message end end;",
         "Division by zero"},
        {"begin try Result := 1 div 0 except on E: EDivByZero do Result := E.ClassName end end;",
         "EDivByZero"},
        {"begin try Result := 1 div 0 except on E: EIntError do Result := 'int' end end;", "int"},
        {"begin try Result := 'x' + 1 except on EConvertError do Result := 'convert'; "
         "on E: EVariantError do Result := 'variant: ' + E.Message end end;",
         "variant: Could not convert variant of type (UnicodeString) into type (Double)"},
        {"begin try Fail('f') except on EDivByZero do Result := 1 else Result := 'else' end end;",
         "else"},
        {"begin try Fail('f') except Result := 'any' end end;", "any"},
        {"begin try raise Exception.Create('mine') except on E: Exception do "
         "Result := E.Message end end;",
         "mine"},
        {"begin try raise EConvertError.Create('c' + 1) except on E: Exception do "
         "Result := E.ClassName end end;",
         "EVariantTypeCastError"},
        {"begin try Abort except on E: EAbort do Result := E.Message end end;",
         "Operation aborted"},
        {"begin try Boom except on E: Exception do Result := E.ClassName + ': ' + E.Message end "
         "end;",
         "Exception: boom"},
        {"begin try StrToInt('1x') except on E: EConvertError do Result := E.Message end end;",
         "'1x' is not a valid integer value"},
        {"begin try try Fail('inner') except on E: Exception do raise end except "
         "on E: EConvertError do Result := 'again ' + E.Message end end;",
         "again inner"},
        {"begin try try Fail('a') except on A: Exception do try Fail('b') except "
         "on B: Exception do raise A end end except on E: Exception do Result := E.Message end "
         "end;",
         "a"},
        {"begin try Fail('a') except on A: Exception do try Fail('b') except "
         "on B: Exception do Result := A.Message + B.Message end end end;",
         "ab"},
        {"begin Result := ''; try Result := Result + 'body ' finally Result := Result + "
         "'finally' end end;",
         "body finally"},
        {"begin try try Fail('x') finally Result := 'cleaned' end except Result := Result + "
         "' and caught' end end;",
         "cleaned and caught"},
        {"begin try Exit finally Result := 'finally after exit' end; Result := 'not here' end;",
         "finally after exit"},
        {"var i: integer; begin for i := 1 to 3 do try if i = 2 then Break finally Result := i "
         "end end;",
         2},
    });
    ExpectErrors({
        {"begin raise Exception.Create('uncaught') end;", "uncaught"},
        {"begin Abort end;", "Operation aborted"},
        {"begin try Fail('kept') except on EDivByZero do Result := 1 end end;", "kept"},
        {"begin try Fail('x') except on E: Exception do raise Exception.Create('new ' + "
         "E.Message) end end;",
         "new x"},
        {"begin try Fail('x') finally Result := 1 end end;", "x"},
    });

    try {
        Run("begin raise EConvertError.Create('c') end;");
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.ClassName(), "EConvertError");
    }
}

TEST_F(ProgramTest, SyntaxErrorsNameLineAndColumn) {
    ExpectErrors({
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
         "'function' is not supported at line 1, column 1"},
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
    EXPECT_EQ(ErrorOf(lines({"const", "version='1.23;"})),
              "Unterminated string at line 2, column 9");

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
    const QString head = "var A, b, i, n: integer;\r\nbegin\r\n";
    EXPECT_EQ(Run(head + "For i:=0 to 10 do n := n + i; Result := n\r\nend;"), Variant(55));
    EXPECT_EQ(Run(head + "a := 5; b := 1;\r\nwhile a>b do a := a - 1; Result := a\r\nend;"),
              Variant(1));
    EXPECT_EQ(Run(head + "a := 2; b := 1;\r\nrepeat until a>b; Result := 'done'\r\nend;"),
              Variant("done"));
    const QString case_template =
        lines({"case A of ", "    1:", "       Result := 1;", "    2:", "      Result := 3;",
               "    else", "      Result := 5;", "  end;"});
    EXPECT_EQ(Run(head + "A := 2;\r\n" + case_template + "\r\nend;"), Variant(3));
    EXPECT_EQ(Run(head + "A := 7;\r\n" + case_template + "\r\nend;"), Variant(5));
    EXPECT_EQ(Run(head + lines({"try ", "finally", "end;"}) + "\r\nResult := 1 end;"), Variant(1));
    EXPECT_EQ(Run(head + lines({"try ", "except", "end;"}) + "\r\nResult := 1 end;"), Variant(1));
}

TEST_F(ProgramTest, ParseCacheKeepsErrorsAndSwitchesSources) {
    program_.SetSource("1 +");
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
    EXPECT_EQ(Run("GetSFF(0)"), Variant("b"));
    EXPECT_EQ(program_.Result(), Variant("b"));
    EXPECT_EQ(ErrorOf("Fail('x')"), "x");
    EXPECT_EQ(program_.Result(), Variant::Null());
}

TEST_F(ProgramTest, SwitchingSourcesFollowsTheirText) {
    // More sources than the program keeps at hand, in turn, some of them
    // edited between runs: each run must run the text it was given.
    std::vector<QString> sources;
    for (int i = 0; i < 12; ++i)
        sources.push_back(QString::number(i) + " + GetSFF(1)");
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(Run(sources[i]), Variant(double(i + round + 12))) << sources[i].toStdString();
            sources[i].replace(0, sources[i].indexOf(u' '), QString::number(i + round + 1));
        }
    }
    QString edited = "'a' + 'b'";
    EXPECT_EQ(Run(edited), Variant("ab"));
    edited[1] = u'x';
    EXPECT_EQ(Run(edited), Variant("xb"));
    EXPECT_EQ(program_.Source(), "'x' + 'b'");
}

TEST_F(ProgramTest, JoiningTextsLeavesTheirSourcesAsTheyWere) {
    ExpectValues({
        {"var s, t: string; begin s := 'ab'; t := s + 'c'; t := t + 'd'; "
         "Result := s + '|' + t end;",
         "ab|abcd"},
        {"var i: integer; s: string; begin for i := 1 to 3 do s := s + 'x' + s; "
         "Result := s end;",
         "xxxxxxx"},
        {"GetSFF(0) + GetSFF(0) + GetSFF(1)", "abcabc12"},
        {"UpperCase(GetSFF(0)) + '-' + GetSFF(0)", "ABC-abc"},
    });
    EXPECT_EQ(engine_.fields, (QStringList{"abc", "12", ""}));
}

TEST_F(ProgramTest, ChainsOfPlusAddLeftToRight) {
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
    });
    // An operand after a failing step is not evaluated.
    ExpectErrors({
        {"'a' + 'b' + 1 + Fail('late')",
         "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"'a' + Fail('first') + 1", "first"},
    });
}

TEST(ProgramCacheTest, ARunKeepsItsCodeWhileACallbackFillsTheCache) {
    Program program(TestAdapter());
    int floods = 0;
    program.SetOnGetValue([&](const QString& name, std::span<const Variant>, Variant& value) {
        if (name != "Flood")
            return false;
        // Enough new sources to make the program drop its cache.
        for (int i = 0; i < 600; ++i) {
            program.SetSource(QString::number(floods * 1000 + i));
            program.Compile();
        }
        ++floods;
        value = Variant("x");
        return true;
    });
    const QString source = "Flood + UpperCase('y') + Flood + 'z'";
    program.SetSource(source);
    EXPECT_EQ(program.Run(), Variant("xYxz"));
    EXPECT_EQ(program.Source(), "1599");
    program.SetSource(source);
    EXPECT_EQ(program.Run(), Variant("xYxz"));
}

TEST(ProgramBindTest, BoundNamesAreLookedUpOncePerSource) {
    Program program(TestAdapter());
    QStringList bound;
    int runs_of_row = 0;
    QString row = "first";
    program.SetOnBindValue([&](const QString& name, int arg_count) -> Routine {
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

    for (const char* text : {"first", "second"}) {
        row = text;
        EXPECT_EQ(run("row + Twice(UpperCase(row)) + Twice('x')"),
                  Variant(row + row.toUpper().repeated(2) + "xx"));
        EXPECT_EQ(run("Late + Twice(1)"), Variant("late11"));
    }
    // Bound once per source; Late and calls the binder declines go to GetValue on every run.
    EXPECT_EQ(bound, (QStringList{"row/0", "row/0", "Twice/1", "Twice/1", "Late/0", "Twice/1"}));
    EXPECT_EQ(runs_of_row, 4);
    EXPECT_EQ(asked, (QStringList{"Late", "Late"}));
    EXPECT_EQ(ErrorOf(program, "Twice(1, 2)"), "Undeclared Identifier 'Twice'");
    EXPECT_EQ(ErrorOf(program, "Twice"), "Undeclared Identifier 'Twice'");
    EXPECT_EQ(run("var s: string; begin try s := Strict(1); except on E: Exception do "
                  "s := E.ClassName + ':' + E.Message; end; Result := s end;"),
              Variant("EStrict:strict"));

    // A new binder parses the sources again.
    program.SetOnBindValue({});
    bound.clear();
    EXPECT_EQ(ErrorOf(program, "row"), "Undeclared Identifier 'row'");
    EXPECT_TRUE(bound.isEmpty());
}

TEST(AdapterTest, RegistrationRules) {
    Adapter adapter;
    auto one = [](auto) { return Variant(1); };
    EXPECT_THROW(adapter.AddFunction("U", "", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "1abc", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "a b", 0, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "F", -1, one), std::logic_error);
    EXPECT_THROW(adapter.AddFunction("U", "F", 2, {2}, [](auto) { return Variant(); }),
                 std::logic_error);
    adapter.AddFunction("U", "IntegerToString", 1, one);
    adapter.AddFunction("ZUB", "integertostring", 1, one);
    const Function* f = adapter.Find(u"INTEGERTOSTRING");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->unit, "ZUB");
    EXPECT_EQ(adapter.Find(u"Missing"), nullptr);
    EXPECT_TRUE(adapter.IsSealed());
    EXPECT_THROW(adapter.AddFunction("U", "Late", 0, one), std::logic_error);
}

TEST(AdapterTest, ProgramsOnSeveralThreadsShareOneAdapter) {
    const Adapter& adapter = TestAdapter();
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&adapter, &failures, t] {
            Program program(adapter);
            for (int i = 0; i < 500; ++i) {
                program.SetSource(i % 2 ? "UpperCase('x') + GUID" : "Replace('a.b', '.', '-')");
                const Variant expected = i % 2 ? Variant("X{guid}") : Variant("a-b");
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
