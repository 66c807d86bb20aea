/*
 * Pins the name of each field type and the field type chosen for each database column class. The
 * first table walks the whole enumeration in order, and the second sends each class through
 * FieldTypeOfClass and FieldTypeToStr together. Both compare with literal names, so a changed
 * spelling fails here.
 */
#include "core/tools/field_types.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestrava {
namespace {

using F = TFieldType;

// An empty name in the table stands for a type without one; those rows are kept so that the
// positions still match the enumeration.
TEST(FieldTypesTest, EveryFieldTypeHasItsName) {
    // In the enumeration's order, so a type left out or a name on the wrong
    // type shows at its place.
    const std::pair<F, const char*> names[] = {
        {F::ftUnknown, "UNKNOWN"},       {F::ftString, "STRING"},
        {F::ftSmallint, "SMALLINT"},     {F::ftInteger, "INTEGER"},
        {F::ftWord, "WORD"},             {F::ftBoolean, "BOOLEAN"},
        {F::ftFloat, "FLOAT"},           {F::ftCurrency, "CURRENCY"},
        {F::ftBCD, "BCD"},               {F::ftDate, "DATE"},
        {F::ftTime, "TIME"},             {F::ftDateTime, "DATETIME"},
        {F::ftBytes, "BYTES"},           {F::ftVarBytes, "VARBYTES"},
        {F::ftAutoInc, "AUTOINC"},       {F::ftBlob, "BLOB"},
        {F::ftMemo, "MEMO"},             {F::ftGraphic, "GRAPHIC"},
        {F::ftFmtMemo, "MEMO"},          {F::ftParadoxOle, "OLE"},
        {F::ftDBaseOle, "OLE"},          {F::ftTypedBinary, "BINARY"},
        {F::ftCursor, "CURSOR"},         {F::ftFixedChar, "FIXEDCHAR"},
        {F::ftWideString, "WIDESTRING"}, {F::ftLargeint, "LARGEINT"},
        {F::ftADT, "ADT"},               {F::ftArray, "ARRAY"},
        {F::ftReference, ""},            {F::ftDataSet, "DATASET"},
        {F::ftOraBlob, "BLOB"},          {F::ftOraClob, ""},
        {F::ftVariant, "VARIANT"},       {F::ftInterface, "INTERFACE"},
        {F::ftIDispatch, "DISCPATCH"},   {F::ftGuid, "GUID"},
        {F::ftTimeStamp, ""},            {F::ftFMTBcd, "FMTBCD"},
        {F::ftFixedWideChar, "WIDECHAR"}, {F::ftWideMemo, "WIDEMEMO"},
        {F::ftOraTimeStamp, "TIMESTAMP"}, {F::ftOraInterval, "INTERVAL"},
        {F::ftLongWord, ""},             {F::ftShortint, "SHORTINT"},
        {F::ftByte, "BYTE"},             {F::ftExtended, "EXTENDED"},
        {F::ftConnection, "CONNECTION"}, {F::ftParams, ""},
        {F::ftStream, "STREAM"},         {F::ftTimeStampOffset, "TIMESTAMP"},
        {F::ftObject, ""},               {F::ftSingle, "SINGLE"},
    };
    // ftSingle is the last enumerator with value 51, so 52 rows are required. The assertion ends
    // the test before the loop when the count differs. A type added after ftSingle needs this
    // bound moved to it.
    ASSERT_EQ(std::size(names), size_t(F::ftSingle) + 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        // The row number cast to the type must equal the type in the row: row 2 must be
        // ftSmallint. This catches swapped or doubled rows that the count alone would let through.
        EXPECT_EQ(names[i].first, F(i)) << names[i].second;
        EXPECT_EQ(FieldTypeToStr(names[i].first), QLatin1String(names[i].second)) << i;
    }

    // The database layer's column classes keep the names they listed by.
    using C = db::FieldClass;
    // The names in this table all differ, so a class sent to the type of another row shows up as a
    // wrong name.
    const std::pair<C, const char*> classes[] = {
        {C::String, "STRING"},     {C::WideString, "WIDESTRING"}, {C::SmallInt, "SMALLINT"},
        {C::Integer, "INTEGER"},   {C::LargeInt, "LARGEINT"},     {C::Float, "FLOAT"},
        {C::Bcd, "BCD"},           {C::FmtBcd, "FMTBCD"},         {C::Boolean, "BOOLEAN"},
        {C::Date, "DATE"},         {C::Time, "TIME"},             {C::DateTime, "DATETIME"},
        {C::Memo, "MEMO"},         {C::WideMemo, "WIDEMEMO"},     {C::Blob, "BLOB"},
    };
    // For C::SmallInt the path is ftSmallint and then "SMALLINT"; a failure may come from either
    // function, and the first table tells which.
    for (const auto& [c, name] : classes)
        EXPECT_EQ(FieldTypeToStr(FieldTypeOfClass(c)), QLatin1String(name)) << name;
}

}  // namespace
}  // namespace kestrava
