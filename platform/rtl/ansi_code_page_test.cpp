/*
 * Checks the conversions between bytes and text on the three available pages, and how unknown
 * pages and unmappable characters are handled. The page is a process-wide setting, so tests that
 * need another one select it first and the fixture returns to 1252 after each test. The full set
 * of 256 byte values serves as input where a mapping must lose nothing.
 */
#include "platform/rtl/ansi_code_page.h"

#include <gtest/gtest.h>

namespace kestrava::rtl {
namespace {

class AnsiCodePageTest : public ::testing::Test {
  protected:
    // Without this reset the tests that expect 1252 without choosing it would depend on the order
    // of running.
    void TearDown() override { SetAnsiCodePage(1252); }
};

TEST_F(AnsiCodePageTest, EveryByteSurvivesARoundTripOnEveryPage) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    for (int page : {1250, 1251, 1252}) {
        ASSERT_TRUE(SetAnsiCodePage(page));
        const QString text = AnsiToString(all);
        EXPECT_EQ(text.size(), 256);
        EXPECT_EQ(StringToAnsi(text), all) << page;
    }
}

TEST_F(AnsiCodePageTest, TextBytesTakesBytesReadEitherWay) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    for (int page : {1250, 1251, 1252}) {
        ASSERT_TRUE(SetAnsiCodePage(page));
        EXPECT_EQ(TextBytes(AnsiToString(all)), all) << page;
        EXPECT_EQ(TextBytes(QString::fromLatin1(all)), all) << page;
        // Both ways in one text: a page's character and a Latin-1 one.
        EXPECT_EQ(TextBytes(AnsiToString("\x9a") + QChar(0x9a)), QByteArray("\x9a\x9a")) << page;
    }
    ASSERT_TRUE(SetAnsiCodePage(1252));
    // U+0416 lies above U+00FF and is not in 1252, so the whole text yields nullopt although "a"
    // has a byte. An empty text is no failure and gives empty bytes.
    EXPECT_EQ(TextBytes(QString::fromUtf8("aЖ")), std::nullopt);
    EXPECT_EQ(TextBytes(QString()), QByteArray());
}

TEST_F(AnsiCodePageTest, Windows1252IsTheDefault) {
    EXPECT_EQ(AnsiCodePage(), 1252);
    // Byte 0x81 is unassigned in 1252 and so comes out as U+0081.
    EXPECT_EQ(AnsiToString("\x80\xe9\x81"), QString::fromUtf8("€é\u0081"));
    EXPECT_EQ(StringToAnsi(QString::fromUtf8("€ä")), QByteArray("\x80\xe4"));
}

TEST_F(AnsiCodePageTest, CharactersThePageLacksBecomeQuestionMarks) {
    // One mark per character, also for a character beyond 16 bits.
    EXPECT_EQ(StringToAnsi(QString::fromUtf8("a\u0416b\U0001F600c")), QByteArray("a?b?c"));
    ASSERT_TRUE(SetAnsiCodePage(1251));
    EXPECT_EQ(StringToAnsi(QString::fromUtf8("\u0416")), QByteArray("\xc6"));
    EXPECT_EQ(AnsiToString("\xc6"), QString::fromUtf8("\u0416"));
}

TEST_F(AnsiCodePageTest, UnknownPagesAreRefused) {
    EXPECT_FALSE(SetAnsiCodePage(437));
    EXPECT_EQ(AnsiCodePage(), 1252);
}

}  // namespace
}  // namespace kestrava::rtl
