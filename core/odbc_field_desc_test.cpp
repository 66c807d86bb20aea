/*
 * Exercises the value buffer of a column description: no buffer at size 0, zero filling on each
 * allocation, separate storage for copies and a stable address while the list grows.
 */
#include "core/odbc_field_desc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrava {
namespace {

TEST(ODBCFieldDesc, LongColumnHasNoFixedBuffer) {
    TODBCFieldDesc d;
    d.Size = 0;
    d.AllocateValue(static_cast<std::size_t>(d.Size));
    EXPECT_EQ(d.Value(), nullptr);
    EXPECT_EQ(d.ValueCapacity(), 0u);
}

TEST(ODBCFieldDesc, BufferIsZeroFilledAndReplaced) {
    TODBCFieldDesc d;
    d.AllocateValue(8);
    ASSERT_NE(d.Value(), nullptr);
    // Starts at -1, so a 0 afterwards can only have come from the buffer.
    std::int64_t v = -1;
    std::memcpy(&v, d.Value(), sizeof v);
    EXPECT_EQ(v, 0);

    // Dirties the old buffer, so that a first byte of 0 after the next call shows a fresh fill and
    // not leftover content.
    std::memset(d.Value(), 0xAB, 8);
    d.AllocateValue(16);
    EXPECT_EQ(d.ValueCapacity(), 16u);
    EXPECT_EQ(static_cast<const unsigned char*>(d.Value())[0], 0);

    d.ReleaseValue();
    EXPECT_EQ(d.Value(), nullptr);
}

TEST(ODBCFieldDesc, CopyOwnsItsOwnBuffer) {
    TODBCFieldDesc original;
    original.FieldName = QStringLiteral("ID");
    original.AllocateValue(sizeof(std::int32_t));
    const std::int32_t fetched = 7;
    std::memcpy(original.Value(), &fetched, sizeof fetched);

    TODBCFieldDesc copy = original;
    ASSERT_NE(copy.Value(), nullptr);
    EXPECT_NE(copy.Value(), original.Value());
    std::int32_t seen = 0;
    std::memcpy(&seen, copy.Value(), sizeof seen);
    EXPECT_EQ(seen, 7);

    // Writing 99 through the copy must leave the 7 in the original.
    const std::int32_t overwritten = 99;
    std::memcpy(copy.Value(), &overwritten, sizeof overwritten);
    std::memcpy(&seen, original.Value(), sizeof seen);
    EXPECT_EQ(seen, 7);

    copy.ReleaseValue();
    EXPECT_NE(original.Value(), nullptr);
}

// A column bound to the driver keeps its buffer address while the list of
// descriptions grows.
TEST(ODBCFieldDesc, GrowingListKeepsBufferAddresses) {
    TODBCFieldDescs descs(1);
    descs[0].AllocateValue(32);
    const void* bound = descs[0].Value();
    // Growing from 1 to 65 elements makes the list reallocate. The descriptions are then moved,
    // which hands over the buffer's storage; copying them would change the address.
    for (int i = 0; i < 64; ++i) {
        descs.emplace_back();
    }
    EXPECT_EQ(descs[0].Value(), bound);
}

}  // namespace
}  // namespace kestrava
