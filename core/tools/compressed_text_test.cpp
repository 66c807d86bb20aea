/*
 * Checks that saved texts load unchanged, that content which does not decompress is read as plain
 * text, and that output of the real bzip2 tool is understood. The last part needs that tool on the
 * search path.
 */
#include "core/tools/compressed_text.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "platform/rtl/ansi_code_page.h"

namespace kestrava {
namespace {

// Compresses input with the command-line tool; an empty result means that it did not start or
// reported an error.
QByteArray Bzip2Tool(const QByteArray& input) {
    QProcess p;
    p.start("bzip2", {"-c", "-9"});
    if (!p.waitForStarted(10000))
        return QByteArray();
    p.write(input);
    // bzip2 reads up to the end of its input, so it would not finish while the channel stays open.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

TEST(CompressedTextTest, RoundTripsEveryCharacter) {
    const QString text = QString::fromUtf8(
        "OP=1,-1,\xe2\x82\xac \xe2\x9c\x93 \xf0\x9d\x84\x9e \xc3\xa9\\n\r\nline two\t\x01");
    const QByteArray packed = SaveCompressedText(text);
    // The digit in the header is the block size passed when saving, in units of 100 000 bytes.
    EXPECT_TRUE(packed.startsWith("BZh5"));
    EXPECT_EQ(LoadCompressedText(packed), text);
    EXPECT_EQ(LoadCompressedText(SaveCompressedText(QString())), QString());
    EXPECT_EQ(LoadCompressedText(QByteArray()), QString());
}

TEST(CompressedTextTest, PlainContentReadsAsItIs) {
    EXPECT_EQ(LoadCompressedText("OP=1,0,,caf\xe9"), rtl::AnsiToString("OP=1,0,,caf\xe9"));
    EXPECT_EQ(LoadCompressedText("\xEF\xBB\xBFOP=caf\xc3\xa9"),
              QString::fromUtf8("OP=caf\xc3\xa9"));
    // These bytes begin like a bzip2 header but end before a stream is complete, so they are kept
    // as text.
    EXPECT_EQ(LoadCompressedText("BZh"), "BZh");

    // Damaged compressed data is not an error either.
    QByteArray cut = SaveCompressedText("a longer text that compresses");
    // Without its last 8 bytes the stream never reaches its end mark, and the raw bytes are
    // decoded instead.
    cut.chop(8);
    EXPECT_EQ(LoadCompressedText(cut), rtl::AnsiToString(cut));
}

TEST(CompressedTextTest, ReadsWhatTheBzip2ToolWrites) {
    const QByteArray ansi = "OP=1,-1,caf\xe9";
    const QByteArray one = Bzip2Tool(ansi);
    ASSERT_FALSE(one.isEmpty()) << "the bzip2 tool did not run";
    EXPECT_EQ(LoadCompressedText(one), rtl::AnsiToString(ansi));

    const QByteArray bom = Bzip2Tool(
        "\xEF\xBB\xBF"
        "caf\xc3\xa9 ");
    EXPECT_EQ(LoadCompressedText(bom), QString::fromUtf8("caf\xc3\xa9 "));

    // Concatenated streams, as "bzip2 -c a b" writes them, and trailing bytes.
    EXPECT_EQ(LoadCompressedText(Bzip2Tool("first,") + Bzip2Tool("second")), "first,second");
    // The trailing bytes do not start a stream, so they are left out and the text before them is
    // kept.
    EXPECT_EQ(LoadCompressedText(Bzip2Tool("text") + "junk"), "text");
}

}  // namespace
}  // namespace kestrava
