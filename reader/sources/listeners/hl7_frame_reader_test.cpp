/*
 * Checks that messages are cut the same however the bytes are divided into writes, that the length
 * limit is exact, and which texts pass as HL7. Frames plays the connection for the first two
 * tests, draining Next after each chunk; the last test calls IsHL7Message directly.
 */
#include "reader/sources/listeners/hl7_frame_reader.h"

#include <gtest/gtest.h>

#include <QList>

namespace kestrava::listeners {
namespace {

// The messages cut from `chunks` fed one after the other.
QList<QByteArray> Frames(const QList<QByteArray>& chunks, bool* overflow = nullptr) {
    THL7FrameReader r;
    QList<QByteArray> out;
    for (const QByteArray& chunk : chunks) {
        r.Feed(chunk);
        // One chunk can complete several messages. An empty message does not end the loop, since
        // the condition asks whether the optional holds a value.
        while (auto m = r.Next()) {
            out << *m;
        }
    }
    if (overflow != nullptr) {
        *overflow = r.Overflow();
    }
    return out;
}

TEST(HL7FrameReaderTest, CutsMessagesOutOfTheStream) {
    // Literals are split after an escape when a hex digit follows, as in "ABC", because \x would
    // otherwise take it in.
    const struct {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> messages;
    } cases[] = {
        {"stray bytes first",
         {"xy\rz\x0b"
          "ABC\x1c\r"},
         {"ABC"}},
        {"two in one segment",
         {"\x0b"
          "A\rB\x1c\r\x0b"
          "C\x1c\r"},
         {"A\rB", "C"}},
        {"split over writes", {"\x0bMS", "H|1\r", "PID\x1c", "\r"}, {"MSH|1\rPID"}},
        {"FS without CR stays text",
         {"\x0b"
          "a\x1c"
          "b\x1c\r"},
         {"a\x1c"
          "b"}},
        {"bytes between frames dropped",
         {"\x0b"
          "a\x1c\rjunk\x0b"
          "b\x1c\r"},
         {"a", "b"}},
        {"empty message", {QByteArray("\x0b\x1c\r", 3)}, {""}},
        {"unfinished frame",
         {"\x0b"
          "abc"},
         {}},
        {"no VT at all", {"abc\x1c\r"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Frames(c.chunks), c.messages) << c.name;
    }
}

TEST(HL7FrameReaderTest, LongestFrameIsAcceptedOneMoreByteEndsTheStream) {
    const QByteArray longest(THL7FrameReader::kMaxFrame, 'x');
    // Starts true so that the check below proves Frames stored false.
    bool overflow = true;
    // The FS arrives in one write and the CR in the next.
    EXPECT_EQ(Frames({"\x0b" + longest + "\x1c", "\r"}, &overflow), QList<QByteArray>{longest});
    EXPECT_FALSE(overflow);

    // The 16385 bytes buffered without an FS already exceed the limit of 16384, so the first Next
    // overflows and Feed ignores the second chunk, complete frame included.
    EXPECT_TRUE(Frames({"\x0b" + longest + "x",
                        "\x1c\r\x0b"
                        "next\x1c\r"},
                       &overflow)
                    .isEmpty());
    EXPECT_TRUE(overflow);
    // Here the FS CR is found, but at 16385, so the position check rejects it instead of the
    // buffered length.
    EXPECT_TRUE(Frames({"\x0b" + longest + "x\x1c\r"}, &overflow).isEmpty());
    EXPECT_TRUE(overflow);
}

TEST(HL7FrameReaderTest, OnlyAHeaderSegmentAndItsSeparatorMakeAMessage) {
    // "MSH" fails for having fewer than four bytes, "MSHA|" and "MSH |" because a letter or blank
    // cannot be the separator.
    const struct {
        QByteArray message;
        bool hl7;
    } cases[] = {
        {"MSH|^~\\&|A|B\rPID|1", true},
        {"MSH#^~\\&", true},
        {"\r\nMSH|", true},
        {"BHS|^~\\&", true},
        {"FHS|^~\\&", true},
        {"", false},
        {"\r", false},
        {"hello world", false},
        {"MSH", false},
        {"MSHA|", false},
        {"MSH |", false},
        {"msh|", false},
        {"PID|1\rMSH|", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHL7Message(c.message), c.hl7) << c.message.toStdString();
    }
}

}  // namespace
}  // namespace kestrava::listeners
