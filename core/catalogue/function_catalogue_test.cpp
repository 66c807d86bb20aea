/*
 * Checks the function catalogue from the outside, through its three lookup functions. The first
 * tests fix its order, category counts, name lists and lookup, then sample texts are compared
 * character by character. The last two compare the texts with broader rules: whether an entry has
 * something to show, and whether its call form agrees with the argument list in the registration
 * table. Exact positions are expected, so inserting an entry shifts the later indexes and needs
 * the numbers here updated.
 */
#include "core/catalogue/function_catalogue.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>

#include "core/zubfunctions/registration.h"

namespace kestrava {
namespace {

using enum TZubFunctionType;

// Pins the order by total, first and last entry, category counts and block boundaries. The size
// assertion ends the test on a mismatch, so the indexing further down, which goes up to 310, stays
// inside the list.
TEST(FunctionCatalogueTest, EntriesInListingOrder) {
    const std::vector<TZubFunction>& entries = ZubFunctions();
    ASSERT_EQ(entries.size(), 318u);
    EXPECT_EQ(entries.front().Name, "LowerCase");
    EXPECT_EQ(entries.back().Name, "False");

    std::map<TZubFunctionType, int> per_category;
    for (const TZubFunction& e : entries) {
        ++per_category[e.FunctionType];
    }
    // The counts add up to 318 and agree with the seams below: strings fill 0 to 57 and 261 to
    // 271, so 58 + 11 = 69. Comparing whole maps also catches an entry in a category not named
    // here.
    const std::map<TZubFunctionType, int> expected = {
        {zuftString, 69},    {zuftConversion, 17}, {zuftFileSystem, 38}, {zuftNumber, 10},
        {zuftDatetime, 29},  {zuftMisc, 15},       {zuftMath, 53},       {zuftVariables, 68},
        {zuftTemplates, 11}, {zuftProcedures, 8}};
    EXPECT_EQ(per_category, expected);

    // The seams between the blocks the editors list one after the other.
    struct Seam {
        // Position of the first entry of a block, except for 57, which is the last entry of the
        // first string block. Several categories occur in two blocks, so a name list by category
        // joins entries that lie far apart.
        int index;
        const char* name;
        TZubFunctionType type;
    };
    for (const Seam& s :
         {Seam{57, "DecodeXMLString", zuftString}, Seam{58, "IntToStr", zuftConversion},
          Seam{70, "FileAge", zuftFileSystem}, Seam{108, "Abs", zuftNumber},
          Seam{117, "EncodeDate", zuftDatetime}, Seam{128, "High", zuftMisc},
          Seam{140, "Sqr", zuftMath}, Seam{193, "<username>", zuftVariables},
          Seam{261, "UpperCase", zuftString}, Seam{272, "Sign", zuftNumber},
          Seam{273, "Year", zuftDatetime}, Seam{291, "StringToNumber", zuftConversion},
          Seam{296, "Iif", zuftMisc}, Seam{299, "Using Variables", zuftTemplates},
          Seam{310, "Break", zuftProcedures}}) {
        EXPECT_EQ(entries[s.index].Name, s.name) << s.index;
        EXPECT_EQ(entries[s.index].FunctionType, s.type) << s.index;
    }
}

TEST(FunctionCatalogueTest, NamesByCategory) {
    // The leftover name shows that the list is cleared: if names were appended instead, the size
    // would be 70 and the front would be "stale".
    QStringList names{"stale"};
    GetFunctionNames(zuftString, names);
    ASSERT_EQ(names.size(), 69);
    EXPECT_EQ(names.front(), "LowerCase");
    EXPECT_EQ(names.back(), "FirstUp");

    GetFunctionNames(zuftAll, names);
    ASSERT_EQ(names.size(), 318);
    // With zuftAll, positions in the name list and in the catalogue coincide, so an index into one
    // can be used for the other.
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], ZubFunctions()[i].Name);
    }

    GetFunctionNames(zuftProcedures, names);
    EXPECT_EQ(names,
              QStringList({"Break", "Continue", "Exit", "Abort", "Beep", "Null", "True", "False"}));
}

TEST(FunctionCatalogueTest, LookupByName) {
    const int first_tan = GetFunctionIndex("tan");
    // The entry before this one is read next, so an index of 0 or -1 has to end the test here.
    ASSERT_GE(first_tan, 1);
    EXPECT_EQ(ZubFunctions()[first_tan - 1].Name, "Cos");
    // If the lookup failed, -1 + 1 would select entry 0, "LowerCase", and the comparison would
    // fail without reading outside the list.
    EXPECT_EQ(ZubFunctions()[GetFunctionIndex("ARCTAN") + 1].Name, "PI");
    EXPECT_EQ(GetFunctionIndex("lowercase"), 0);
    EXPECT_EQ(GetFunctionIndex("RightPad"), -1);
    EXPECT_EQ(GetFunctionIndex(""), -1);
    EXPECT_EQ(GetFunctionIndex("<USERNAME>"), 193);
}

// Compares texts exactly, including spaces, punctuation and the CRLF line ends of the templates,
// because users copy the call form as it stands.
TEST(FunctionCatalogueTest, QuotedTexts) {
    struct Text {
        const char* name;
        const char* example;
        // A null pointer leaves the description unchecked, while "" demands an empty one, as for
        // <Script>.
        const char* description;
    };
    for (const Text& t : {
             Text{"CRC16", "CRC16(String,Format)",
                  "Returns CRC16 checksum of a String, Format 0=HEX ,1=Base64"},
             Text{"Whirlpool", "Whirlpool(String,Format)",
                  "Returns Whirlpool checksum of a String, Format 0=HEX ,1=Base64"},
             Text{"FileMD5", "FileMD5(FileName,Format)",
                  "Returns MD5 checksum of a File, Format 0=HEX ,1=Base64"},
             Text{"SecondS", "SecondS(Date,Format):Integer", "SecondS('01012003','DDMMYYYY')"},
             Text{"AnsiStrLIComp", "AnsiStrLIComp (S1,S2,MaxLen)", nullptr},
             Text{"ExpandFileName", "ExpandFileName(FileName);String", nullptr},
             Text{"IntToStr", "IntToStr(String):String", nullptr},
             Text{"DeleteSpaces", "DeleteSpaces(String):String",
                  "\"two  spaces\" -> \"two spaces\""},
             Text{"FormatStrToDate", "FormatStrToDate",
                  "FormatStrToDate(String,Format):Date ,Converts String into date"},
             Text{"Exit", "Exit;", nullptr},
             Text{"<Script>", "", ""},
             Text{"Constant declaration", "const\r\nversion='1.23';",
                  "Constant declaration example"},
             Text{"Using Variables", "begin\r\n  Result :=GetVariable('Variable Name')\r\nend;",
                  "Simple example using variables"},
         }) {
        const int index = GetFunctionIndex(t.name);
        // Stops before -1 could be used as an index; the texts after the missing name are then not
        // checked.
        ASSERT_GE(index, 0) << t.name;
        const TZubFunction& e = ZubFunctions()[index];
        EXPECT_EQ(e.Example, t.example) << t.name;
        if (t.description) {
            EXPECT_EQ(e.Description, t.description) << t.name;
        }
    }
}

// Every function the editors describe has a call form and a description to
// show; only placeholders go without.
TEST(FunctionCatalogueTest, EveryFunctionIsDescribed) {
    for (const TZubFunction& e : ZubFunctions()) {
        if (e.FunctionType == zuftVariables) {
            EXPECT_TRUE(e.Name.startsWith('<') && e.Name.endsWith('>')) << e.Name.toStdString();
            // Placeholders need only the angle brackets; their example and description may be
            // empty, so the checks below are skipped.
            continue;
        }
        EXPECT_FALSE(e.Example.isEmpty()) << e.Name.toStdString();
        EXPECT_FALSE(e.Description.isEmpty()) << e.Name.toStdString();
    }
}

// The call form of each library function shows its arguments as the
// function takes them: the same names, as many, in the same order; and every
// library function but RightPad is in the catalogue.
TEST(FunctionCatalogueTest, CallFormsShowTheArgumentsOfTheRegisteredFunction) {
    // Captures what lies between the first opening parenthesis and the next closing one.
    // "AnsiStrLIComp (S1,S2,MaxLen)" gives "S1,S2,MaxLen"; a result type after the parenthesis is
    // ignored.
    const QRegularExpression arguments(QStringLiteral("\\(([^)]*)\\)"));
    std::map<QString, const TZubFunction*> described;
    for (const TZubFunction& e : ZubFunctions()) {
        // Keys are case-sensitive here, unlike GetFunctionIndex, and emplace keeps the first entry
        // when a name occurs twice. The pointers refer to the catalogue's own entries, which don't
        // change once built.
        described.emplace(e.Name, &e);
    }
    for (const zub::ZubFunction& f : zub::ZubFunctionTable()) {
        const QString name = QString::fromLatin1(f.name);
        const auto entry = described.find(name);
        if (entry == described.end()) {
            EXPECT_EQ(name, "RightPad") << "not in the catalogue";
            continue;
        }
        // An example that is the bare name has its call form in the description.
        const QString example = entry->second->Example == name ? entry->second->Description
                                                               : entry->second->Example;
        // Stays empty when the text has no parentheses or nothing between them, which matches a
        // function registered without parameters.
        QStringList shown;
        if (const auto m = arguments.match(example); m.hasMatch()) {
            for (const QString& a : m.captured(1).split(u',', Qt::SkipEmptyParts)) {
                // Trimming comes first because the pattern is anchored at the start: " var S"
                // becomes "var S" and then "S".
                shown << a.trimmed().remove(QRegularExpression(QStringLiteral("^var ")));
            }
        }
        // These names are not trimmed, so the table has to separate parameters by bare commas; the
        // comparison below is also case-sensitive and depends on order.
        const QStringList taken =
            QString::fromLatin1(f.parameters).split(u',', Qt::SkipEmptyParts);
        // Ties the table's own count to its parameter text, so the two can't drift apart
        // unnoticed.
        EXPECT_EQ(taken.size(), f.arg_count) << f.name;
        EXPECT_EQ(shown, taken) << f.name << ": " << example.toStdString();
    }
}

}  // namespace
}  // namespace kestrava
