#include "core/field_defs.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrava {
namespace {

TEST(FieldDef, NewFieldTakesPartInNoStatementAndMapsToNothing) {
    const TZUBFieldDef f;
    EXPECT_EQ(f.InsertPID, -1);
    EXPECT_EQ(f.UpdatePID, -1);
    EXPECT_EQ(f.DeletePID, -1);
    EXPECT_EQ(f.CountPID, -1);
    EXPECT_EQ(f.MappedToId, -1);
    EXPECT_EQ(f.MappingType, TFieldMapingType::fmtNotMapped);
    EXPECT_EQ(f.IfNull, TIfNull::inIgnore);
    EXPECT_EQ(f.IfError, TOnErrorType::oeReject);
    EXPECT_FALSE(f.ValueIsNull);
    EXPECT_EQ(f.TimeStampValue, TSQLTimeStamp{});
    EXPECT_EQ(f.PValueAs<std::int64_t>(), 0);
    EXPECT_FALSE(f.BindLength32);
    EXPECT_FALSE(f.BindLength64S);
    EXPECT_FALSE(f.VarValue.isValid());
}

// The time stamp is bound as the driver's SQL_TIMESTAMP_STRUCT.
static_assert(sizeof(TSQLTimeStamp) == 16 && offsetof(TSQLTimeStamp, Fractions) == 12);
static_assert(alignof(TZUBFieldDef) >= 8);

// The bulk-copy block belongs to the module that laid out the original list.
// A copy writing through the original's slots would change that module's
// buffer, so the copy starts unbound; moves (list growth) keep the binding.
TEST(FieldDef, BindSlotsAreNotSharedByCopies) {
    std::array<std::int64_t, 4> block{};
    TZUBFieldDef bound;
    bound.BindLength64 = &block[0];
    bound.BindLength64S = reinterpret_cast<char16_t*>(&block[1]);

    TZUBFieldDef copy = bound;
    EXPECT_FALSE(copy.BindLength64);
    EXPECT_FALSE(copy.BindLength64S);
    EXPECT_EQ(bound.BindLength64.get(), &block[0]);

    TZUBFieldDef assigned;
    assigned.BindLength32 = reinterpret_cast<std::int32_t*>(&block[2]);
    assigned = bound;
    EXPECT_FALSE(assigned.BindLength32);
    EXPECT_FALSE(assigned.BindLength64);

    TZUBFieldDef& self = bound;
    bound = self;
    EXPECT_EQ(bound.BindLength64.get(), &block[0]);

    TZUBFieldDef moved = std::move(bound);
    EXPECT_EQ(moved.BindLength64.get(), &block[0]);
    *moved.BindLength64 = -1;
    EXPECT_EQ(block[0], -1);
}

TEST(FieldDef, GrowingListKeepsBindings) {
    std::array<std::int32_t, 2> block{};
    TZUBFieldDefs list(1);
    list[0].BindLength32 = &block[1];
    for (int i = 0; i < 64; ++i) {
        list.emplace_back();
    }
    EXPECT_EQ(list[0].BindLength32.get(), &block[1]);

    const TZUBFieldDefs snapshot = list;
    EXPECT_FALSE(snapshot[0].BindLength32);
}

}  // namespace
}  // namespace kestrava
