/*
 * Pins the numbers behind the source and target kinds and the bit layout of the function-type set.
 * A single table pairs each source kind with its target kind and number, and the first test sends
 * every row through three conversions: kind to number, source to target and back, and number to
 * kind. The size checks between the tests run at compile time, so a widened enumeration stops the
 * build before any test runs. The last test compares sets with literal bit values, because a
 * comparison with other sets alone would not notice a shifted bit.
 */
#include "core/kinds.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

// The numbers are persisted; each pair must keep its number on both sides.
struct KindCase {
    TDataSourceType source;
    TDataTargetType target;
    // Written out by hand and not computed from the enumerators, so that renumbering either side
    // shows up as a mismatch.
    int number;
};

// The rows run from 0 to 43 without a gap, 44 in all. A new kind needs a row here with the next
// free number; changing the number of an existing row would give stored data another meaning.
constexpr KindCase kKinds[] = {
    {TDataSourceType::dsNone, TDataTargetType::dtNone, 0},
    {TDataSourceType::dsText, TDataTargetType::dtText, 1},
    {TDataSourceType::dsODBC, TDataTargetType::dtODBC, 2},
    {TDataSourceType::dsDbf, TDataTargetType::dtDbf, 3},
    {TDataSourceType::dsAccess, TDataTargetType::dtAccess, 4},
    {TDataSourceType::dsExcel, TDataTargetType::dtExcel, 5},
    {TDataSourceType::dsSqlServer, TDataTargetType::dtSqlServer, 6},
    {TDataSourceType::dsOracle, TDataTargetType::dtOracle, 7},
    {TDataSourceType::dsEntered, TDataTargetType::dtEntered, 8},
    {TDataSourceType::dsMySql, TDataTargetType::dtMySql, 9},
    {TDataSourceType::dsPostgreSQL, TDataTargetType::dtPostgreSQL, 10},
    {TDataSourceType::dsInterbase, TDataTargetType::dtInterbase, 11},
    {TDataSourceType::dsOleDb, TDataTargetType::dtOleDb, 12},
    {TDataSourceType::dssInsert, TDataTargetType::dtInsert, 13},
    {TDataSourceType::dsFileSystem, TDataTargetType::dtFileSystem, 14},
    {TDataSourceType::dsEmail, TDataTargetType::dtEmail, 15},
    {TDataSourceType::dsSqLite, TDataTargetType::dtSqLite, 16},
    {TDataSourceType::dsXML, TDataTargetType::dtXML, 17},
    {TDataSourceType::dsSqlServerCE, TDataTargetType::dtSqlServerCE, 18},
    {TDataSourceType::dsImap, TDataTargetType::dtImap, 19},
    {TDataSourceType::dsHL7, TDataTargetType::dtHL7, 20},
    {TDataSourceType::dsTwitter, TDataTargetType::dtTwitter, 21},
    {TDataSourceType::dsRSS, TDataTargetType::dtRSS, 22},
    {TDataSourceType::dsGoogleSpreadsheet, TDataTargetType::dtGoogleSpreadsheet, 23},
    {TDataSourceType::dsFTP, TDataTargetType::dtFTP, 24},
    {TDataSourceType::dsSMTP, TDataTargetType::dtSMTP, 25},
    {TDataSourceType::dsPOP3, TDataTargetType::dtPOP3, 26},
    {TDataSourceType::dsQVX, TDataTargetType::dtQVX, 27},
    {TDataSourceType::dsEventLog, TDataTargetType::dtEventLog, 28},
    {TDataSourceType::dsSalesForce, TDataTargetType::dtSalesForce, 29},
    {TDataSourceType::dsJDBC, TDataTargetType::dtJDBC, 30},
    {TDataSourceType::dsClarion, TDataTargetType::dtClarion, 31},
    {TDataSourceType::dsBrightPearl, TDataTargetType::dtBrightPearl, 32},
    {TDataSourceType::dsSugarCRM, TDataTargetType::dtSugarCRM, 33},
    {TDataSourceType::dsQVD, TDataTargetType::dtQVD, 34},
    {TDataSourceType::dsBDE, TDataTargetType::dtBDE, 35},
    {TDataSourceType::dsApplication, TDataTargetType::dtApplication, 36},
    {TDataSourceType::dsHTTP, TDataTargetType::dtHTTP, 37},
    {TDataSourceType::dsODATA, TDataTargetType::dtODATA, 38},
    {TDataSourceType::dsSMS, TDataTargetType::dtSMS, 39},
    {TDataSourceType::dsMQ, TDataTargetType::dtMQ, 40},
    {TDataSourceType::dsTDE, TDataTargetType::dtTDE, 41},
    {TDataSourceType::dsSlemma, TDataTargetType::dtSlemma, 42},
    {TDataSourceType::dsActiveDirectory, TDataTargetType::dtActiveDirectory, 43},
};

TEST(Kinds, SourceAndTargetShareEveryNumber) {
    // Fatal, and done before the loop: when kCount differs from the 44 rows, the table no longer
    // covers the enumeration and the checks below would prove too little.
    ASSERT_EQ(std::size(kKinds), static_cast<std::size_t>(EnumTraits<TDataSourceType>::kCount));
    for (const KindCase& k : kKinds) {
        // Adds the number to each failure message; without it a failing line in the loop would not
        // tell which row it belongs to.
        SCOPED_TRACE(k.number);
        EXPECT_EQ(Ord(k.source), k.number);
        EXPECT_EQ(Ord(k.target), k.number);
        // Both directions are checked, so two kinds cannot fall together on one side: in row 13
        // dssInsert must give dtInsert, and dtInsert must lead back to dssInsert.
        EXPECT_EQ(ToTargetType(k.source), k.target);
        EXPECT_EQ(ToSourceType(k.target), k.source);
        EXPECT_EQ(EnumFromOrd<TDataSourceType>(k.number), k.source);
        EXPECT_EQ(EnumFromOrd<TDataTargetType>(k.number), k.target);
    }
}

// Records hold every enumeration in one byte.
static_assert(sizeof(TDataSourceType) == 1 && sizeof(TDataTargetType) == 1 &&
              sizeof(TTransformationType) == 1 && sizeof(TZubFileEncoding) == 1 &&
              sizeof(TZubFunctionType) == 1);

TEST(Kinds, FunctionTypeSetsUseOneBitPerCategory) {
    // Eleven categories take bits 0 to 10, so the full set is 2^11 - 1 = 2047. zuftString sits at
    // bit 1 and alone gives 2.
    EXPECT_EQ(TZubFunctionTypes::All().Bits(), 2047);
    EXPECT_EQ(TZubFunctionTypes{TZubFunctionType::zuftString}.Bits(), 2);
    EXPECT_EQ(TZubFunctionTypes{}.Bits(), 0);
    EXPECT_TRUE(TZubFunctionTypes{}.IsEmpty());

    // zuftAll is a member with a bit of its own, bit 0, and no shorthand for the full set:
    // together with zuftProcedures at bit 10 it gives 1 + 1024 = 1025, and zuftMath stays absent.
    TZubFunctionTypes s{TZubFunctionType::zuftAll, TZubFunctionType::zuftProcedures};
    EXPECT_EQ(s.Bits(), 1 + 1024);
    EXPECT_TRUE(s.Contains(TZubFunctionType::zuftProcedures));
    EXPECT_FALSE(s.Contains(TZubFunctionType::zuftMath));
    s.Exclude(TZubFunctionType::zuftAll);
    EXPECT_EQ(s.Bits(), 1024);

    // A stored number with bits beyond the eleven categories keeps only those.
    EXPECT_EQ(TZubFunctionTypes::FromBits(0xFFFF), TZubFunctionTypes::All());
}

}  // namespace
}  // namespace kestrava
