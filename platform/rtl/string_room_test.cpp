#include "platform/rtl/string_room.h"

#include <gtest/gtest.h>

namespace kestrava::rtl {
namespace {

TEST(StringRoom, RoomAndReadableUnitsOfEachKindOfString) {
    QString reserved;
    reserved.reserve(40);
    reserved = QStringLiteral("abc");  // a literal: no buffer of its own
    QString own(5, u'x');
    own.reserve(40);
    const QString sharer = own;
    QString behind = QStringLiteral("0123456789").repeated(4);
    behind.remove(0, 3);  // the text starts 3 units into its buffer
    static const char16_t raw[] = u"raw";
    struct Case {
        const char* name;
        QString s;
        bool ownRoom;    // RoomOf gives the room, else 0
        bool ownBuffer;  // ReadableOf gives the buffer behind the start, else 0
    };
    const Case cases[] = {
        {"null", QString(), false, false},
        {"literal", reserved, false, false},
        {"raw data", QString::fromRawData(reinterpret_cast<const QChar*>(raw), 3), false, false},
        {"shared", own, false, true},
        {"offset", behind, true, true},
    };
    for (const Case& c : cases) {
        QString s = c.s;
        const qsizetype behindStart =
            s.capacity() == 0 ? 0 : s.capacity() - s.data_ptr().freeSpaceAtBegin();
        EXPECT_EQ(ReadableOf(s), c.ownBuffer ? behindStart : 0) << c.name;
        if (c.ownRoom) {
            // Only a string alone holds its room; `c.s` shares it here.
            EXPECT_EQ(RoomOf(s), 0) << c.name;
            s.detach();
            EXPECT_EQ(RoomOf(s), s.capacity() - s.data_ptr().freeSpaceAtBegin()) << c.name;
            EXPECT_GE(RoomOf(s), s.size()) << c.name;
        } else {
            EXPECT_EQ(RoomOf(s), 0) << c.name;
        }
    }
    EXPECT_EQ(RoomOf(own), 0);  // shared with `sharer`
    QString alone(5, u'y');
    alone.reserve(40);
    EXPECT_GE(RoomOf(alone), 40);
    EXPECT_EQ(RoomOf(alone), ReadableOf(alone));
    EXPECT_EQ(sharer, QStringLiteral("xxxxx"));
}

}  // namespace
}  // namespace kestrava::rtl
