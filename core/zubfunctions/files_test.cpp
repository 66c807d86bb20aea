#include "core/zubfunctions/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {
namespace {

using ::testing::StartsWith;

class ZubFilesTest : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) {
        WriteWholeFile(Path(name), bytes);
        return Path(name);
    }

    static QString ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const rtl::Exception& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    QTemporaryDir dir_;
};

TEST_F(ZubFilesTest, FileLineCountsFromZero) {
    struct Row {
        QByteArray content;
        int line;
        QByteArray expected;
    };
    const Row rows[] = {
        {"first\nsecond\nthird\n", 0, "first"},
        {"first\nsecond\nthird\n", 2, "third"},
        {"first\nsecond\nthird\n", 3, ""},     // the number of lines
        {"first\nsecond\nthird", 2, "third"},  // no final line break
        {"a\r\nb\r\nc", 1, "b"},
        {"a\rb\rc", 2, "c"},
        {"a\n\nc", 1, ""},
        {"a\n\nc", 2, "c"},
        {"a\nb", -1, ""},
        {"", 0, ""},
    };
    for (const auto& r : rows) {
        const QString file = Write("lines.txt", r.content);
        EXPECT_EQ(FileLine(file, r.line), r.expected) << r.content.toStdString() << " @" << r.line;
    }
    EXPECT_EQ(ErrorOf([&] { FileLine(Path("missing.txt"), 0); }), "File not found");
}

TEST_F(ZubFilesTest, WholeFiles) {
    const QByteArray bytes("\xEF\xBB\xBFline\r\nnext\x00\xFF", 15);
    EXPECT_EQ(ReadWholeFile(Write("bytes.bin", bytes)), bytes);
    EXPECT_EQ(ReadWholeFile(""), QByteArray());
    // Writing again empties the file first.
    EXPECT_EQ(ReadWholeFile(Write("bytes.bin", "x")), "x");

    const QString missing = Path("missing.txt");
    EXPECT_THAT(ErrorOf([&] { ReadWholeFile(missing); }).toStdString(),
                StartsWith("Cannot open file \"" + missing.toStdString() + "\". "));
    const QString bad = Path("no/such/folder/out.txt");
    EXPECT_THAT(ErrorOf([&] { WriteWholeFile(bad, "x"); }).toStdString(),
                StartsWith("Cannot create file \"" + bad.toStdString() + "\". "));
}

TEST_F(ZubFilesTest, CopyFileHonoursFailIfExists) {
    const QString source = Write("source.txt", "new");
    const QString target = Write("target.txt", "old");
    EXPECT_FALSE(CopyFile(source, target, true));
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_TRUE(CopyFile(source, target, false));
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_TRUE(CopyFile(source, Path("fresh.txt"), true));
    EXPECT_EQ(ReadWholeFile(Path("fresh.txt")), "new");
    EXPECT_FALSE(CopyFile(Path("missing.txt"), Path("other.txt"), false));
    EXPECT_FALSE(CopyFile(source, source, false));
    EXPECT_EQ(ReadWholeFile(source), "new");
}

TEST(ZubSystem, CommandLineParameters) {
    EXPECT_EQ(CommandLineParameter(0), QCoreApplication::applicationFilePath());
    EXPECT_EQ(CommandLineParameter(100000), "");
    EXPECT_EQ(CommandLineParameter(-1), "");
}

TEST(ZubSystem, GuidsAreNewAndBraced) {
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    const QString a = NewGuid();
    const QString b = NewGuid();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kestrava::zub
