/*
 * Tests the file and system routines on real files in a temporary folder, and the spreadsheet
 * reader on stored workbooks. The file tests share a fixture that makes names, writes contents and
 * turns a thrown error into its text, so refusals are compared as messages. WriteWholeFile
 * prepares the regular files, so a fault in it shows in the reading tests too.
 */
#include "core/zubfunctions/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/zubfunctions/checksums.h"
#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace kestrava::zub {
namespace {

using ::testing::StartsWith;

// Gives each test a folder of its own: googletest builds a new fixture object for every test, and
// the folder is deleted with it.
class ZubFilesTest : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Returns the full name, so that a call can sit directly inside the one under test. An
    // existing file of that name is replaced.
    QString Write(const QString& name, const QByteArray& bytes) {
        WriteWholeFile(Path(name), bytes);
        return Path(name);
    }

    // Exceptions outside rtl::Exception pass through and fail the test. The type of a caught error
    // is lost; only its text comes back.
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
    // Three lines that each end in LF have the indexes 0 to 2, and index 3 gives the empty text. A
    // lone CR ends a line as well, so index 2 of a, b, c split by CRs is c. An empty line between
    // two breaks keeps an index of its own.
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
    // The length is given because the text holds a zero byte: 3 + 4 + 2 + 4 + 2 = 15. The leading
    // bytes, the CR LF and the zero must come back unchanged.
    const QByteArray bytes("\xEF\xBB\xBFline\r\nnext\x00\xFF", 15);
    EXPECT_EQ(ReadWholeFile(Write("bytes.bin", bytes)), bytes);
    EXPECT_EQ(ReadWholeFile(""), QByteArray());
    // Writing again empties the file first.
    EXPECT_EQ(ReadWholeFile(Write("bytes.bin", "x")), "x");

    const QString missing = Path("missing.txt");
    // Only the start is compared, since the rest is the system's own reason.
    EXPECT_THAT(ErrorOf([&] { ReadWholeFile(missing); }).toStdString(),
                StartsWith("Cannot open file \"" + missing.toStdString() + "\". "));
    const QString bad = Path("no/such/folder/out.txt");
    EXPECT_THAT(ErrorOf([&] { WriteWholeFile(bad, "x"); }).toStdString(),
                StartsWith("Cannot create file \"" + bad.toStdString() + "\". "));
}

TEST_F(ZubFilesTest, CopyFileHonoursFailIfExists) {
    const QString source = Write("source.txt", "new");
    const QString target = Write("target.txt", "old");
    // The order matters: the refused copy must leave the old contents in place before the next one
    // replaces them.
    EXPECT_FALSE(CopyFile(source, target, true));
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_TRUE(CopyFile(source, target, false));
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_TRUE(CopyFile(source, Path("fresh.txt"), true));
    EXPECT_EQ(ReadWholeFile(Path("fresh.txt")), "new");
    EXPECT_FALSE(CopyFile(Path("missing.txt"), Path("other.txt"), false));
    // Copying a file onto itself must fail without emptying it, or its contents would be lost.
    EXPECT_FALSE(CopyFile(source, source, false));
    EXPECT_EQ(ReadWholeFile(source), "new");
}

// Folders, named pipes and devices are refused at once: reading a pipe
// without a writer, or a device that never ends, would hold the job for ever.
TEST_F(ZubFilesTest, OnlyRegularFilesAreReadOrWritten) {
    const QString fifo = Path("pipe");
    // The owner may read and write the pipe, so a refusal comes from its kind and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir_.path();
    for (const QString& name : {fifo, folder, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(name.toStdString());
        const std::string refused = NotAFileMessage(name).toStdString();
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(name); }).toStdString(), refused);
        EXPECT_EQ(ErrorOf([&] { FileLine(name, 0); }).toStdString(), refused);
        EXPECT_EQ(ErrorOf([&] { FileSize(name); }).toStdString(), refused);
        EXPECT_EQ(ErrorOf([&] { DigestOfFile(DigestKind::kMd5, name); }).toStdString(), refused);
        EXPECT_FALSE(CopyFile(name, Path("copy.txt"), false));
    }
    // A pipe without a reader cannot even be opened for writing; a device is
    // opened but refused.
    EXPECT_THAT(ErrorOf([&] { WriteWholeFile(fifo, "x"); }).toStdString(),
                StartsWith("Cannot create file \"" + fifo.toStdString() + "\". "));
    EXPECT_EQ(ErrorOf([&] { WriteWholeFile("/dev/null", "x"); }), NotAFileMessage("/dev/null"));
    const QString file = Write("plain.txt", "12345");
    // fail_if_exists is false here, so the pipe is refused for what it is, not because it exists.
    EXPECT_FALSE(CopyFile(file, fifo, false));
    EXPECT_EQ(FileSize(file), 5);
    EXPECT_EQ(FileSize(Path("missing.txt")), 0);
    // ErrorOf catches the base class, so checking for InOutError needs a try block of its own.
    try {
        ReadWholeFile(Path("missing.txt"));
        ADD_FAILURE() << "no error";
    } catch (const rtl::InOutError&) {
    }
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

TEST(GetExcelCellValueTest, TheCellsDisplayedText) {
    // The expected texts hold separators, as in 1,234.50, so the default settings are pinned for
    // the length of the test.
    const rtl::ScopedDefaultFormatSettings english(rtl::FormatSettings::Invariant());
    const QString kinds = QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/kinds.xlsx");
    const QString calc = QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/calc.xls");
    const QString plain =
        QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/bad/plain-text.xlsx");
    struct Case {
        QString file;
        QString sheet;
        QString cell;
        QString text;
    };
    // Cell references ignore case and dollar signs ($b$2 reads B2), but sheet names must match
    // exactly, so "values" finds nothing. XFD is column 16384 and 1048576 the last row, so XFE1
    // and A1048577 lie just outside the grid.
    const Case cases[] = {
        {kinds, "Values", "B2", "1,234.50"},
        {kinds, "Values", "$b$2", "1,234.50"},
        {kinds, "Values", "E1", "2024-01-15 10:30"},
        {kinds, "Values", "A7", "1900-02-28"},
        {kinds, "Values", "XFD4", "last column"},
        {kinds, "Values", "C1", "TRUE"},
        {kinds, "Second", "A1", "second sheet"},
        {calc, "Calc", "B1", "42"},
        {calc, "Calc", "G1", "2.625"},
        // A cell the file does not hold, formatted but blank, and past the end.
        {kinds, "Values", "A3", ""},
        {kinds, "Values", "C2", ""},
        {kinds, "Values", "A11", ""},
        // The failing cases.
        {kinds, "", "A1", ""},
        {kinds, "  ", "A1", ""},
        {"", "Values", "A1", ""},
        {kinds + ".missing", "Values", "A1", ""},
        {kinds, "values", "A1", ""},
        {kinds, "Nothing", "A1", ""},
        {kinds, "Values", "", ""},
        {kinds, "Values", "B", ""},
        {kinds, "Values", "2B", ""},
        {kinds, "Values", "B0", ""},
        {kinds, "Values", "XFE1", ""},
        {kinds, "Values", "A1048577", ""},
        {kinds, "Values", "A1:B2", ""},
        {plain, "Values", "A1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.sheet + "!" + c.cell).toStdString());
        EXPECT_EQ(GetExcelCellValue(c.file, c.sheet, c.cell).toStdString(), c.text.toStdString());
    }
}

}  // namespace
}  // namespace kestrava::zub
