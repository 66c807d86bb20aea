/*
 * Runs the text, number and file-name routines on fixed inputs and compares the results with
 * literals. Where one input has several results that must agree, a table row holds them all and a
 * loop sends each row through the routines. The loops stream the row's input into the failure
 * message, which is what tells a failing row from the others. The cases share no state, so they
 * can run in any order.
 */
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace kestrava::rtl {
namespace {

TEST(SysUtilsTest, TrimCutsControlCharactersToo) {
    // The NUL is appended as a QChar because a C string literal passed to fromUtf8 would end at
    // it.
    EXPECT_EQ(Trim(QString::fromUtf8("\t a b \n") + QChar(u'\0')), "a b");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x \r"), "  x");
    // A no-break space is above code 32 and stays.
    EXPECT_EQ(Trim(QString::fromUtf8("\u00a0x")), QString::fromUtf8("\u00a0x"));
}

TEST(SysUtilsTest, Quotes) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("a\"b", u'"'), "\"a\"\"b\"");
    // `rest` is what the call must leave in `source`. In the third row the last two quotes form a
    // doubled pair, so no closing quote is left and the text runs to the end.
    const struct {
        const char* source;
        const char* result;
        const char* rest;
    } cases[] = {
        {"\"ab\"\"c\"de", "ab\"c", "de"},
        {"\"abc", "abc", ""},
        {"\"a\"\"", "a\"", ""},
        {"\"\"", "", ""},
        {"xab", "", "xab"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        QString source = QString::fromUtf8(c.source);
        EXPECT_EQ(AnsiExtractQuotedStr(source, u'"'), QString::fromUtf8(c.result)) << c.source;
        EXPECT_EQ(source, QString::fromUtf8(c.rest)) << c.source;
    }
}

TEST(SysUtilsTest, Numbers) {
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum, so four digits asked still give all eight of a 32-bit -1.
    EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFF");
    // The braced type picks the 64-bit overload; a plain -1 would pick the 32-bit one.
    EXPECT_EQ(IntToHex(std::int64_t{-1}, 4), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(305419896, 2), "12345678");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(10, 20), "0000000000000000000A");
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    // "$" marks hexadecimal, so this is 16 and not the fallback.
    EXPECT_EQ(StrToIntDef("$10", 7), 16);
}

TEST(SysUtilsTest, FileNames) {
    // `changed` is the name after ChangeFileExt with ".txt". For "a." the extension is the lone
    // dot, which is replaced; for ".bashrc" there is none, so ".txt" is appended. A dot in a
    // folder name, as in "dir.x/file", does not count.
    const struct {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
        const char* changed;
    } cases[] = {
        {"/home/u/a.csv", "/home/u/", "/home/u", "a.csv", ".csv", "/home/u/a.txt"},
        {"C:\\data\\a.b.csv", "C:\\data\\", "C:\\data", "a.b.csv", ".csv", "C:\\data\\a.b.txt"},
        {"a", "", "", "a", "", "a.txt"},
        {"a.", "", "", "a.", ".", "a.txt"},
        {".bashrc", "", "", ".bashrc", "", ".bashrc.txt"},
        {"/", "/", "/", "", "", "/.txt"},
        {"/dir/", "/dir/", "/dir", "", "", "/dir/.txt"},
        {"dir.x/file", "dir.x/", "dir.x", "file", "", "dir.x/file.txt"},
        {"C:a.txt", "", "", "C:a.txt", ".txt", "C:a.txt"},
        {"", "", "", "", "", ".txt"},
    };
    for (const auto& c : cases) {
        const QString f = QString::fromUtf8(c.name);
        EXPECT_EQ(ExtractFilePath(f), QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(ExtractFileDir(f), QString::fromUtf8(c.dir)) << c.name;
        EXPECT_EQ(ExtractFileName(f), QString::fromUtf8(c.file)) << c.name;
        EXPECT_EQ(ExtractFileExt(f), QString::fromUtf8(c.ext)) << c.name;
        EXPECT_EQ(ChangeFileExt(f, ".txt"), QString::fromUtf8(c.changed)) << c.name;
    }
    EXPECT_EQ(ExtractFileDrive("\\\\server\\share\\f.txt"), "\\\\server\\share");
    EXPECT_EQ(ExtractFileDrive("//server/share"), "//server/share");
    EXPECT_EQ(ExtractFileDrive("C:\\data"), "");
    EXPECT_EQ(ExtractFileDrive("/home"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
    // An empty path becomes the root, so callers that mean the current folder must test for it
    // first.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    // Unlike ExtractFileDir, this strips the root too.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "");
}

}  // namespace
}  // namespace kestrava::rtl
