/*
 * Runs TzubFileReader over small files written to a temporary directory, and over stored fixture
 * files, and checks what it gives back. A test sets encoding, header, footer and terminators
 * first, then calls StartReading, then reads until Eof, because the positions behind the line
 * flags are computed in StartReading. ReadAllLines and LineEnds are the shared reading loops, one
 * keeping text and flags, the other file positions. The position tests compare the reader with
 * itself: what the scan from the tail finds must match where a forward read stops. Very small or
 * odd buffer sizes are passed on purpose, so that characters and terminator pairs fall across
 * refills.
 */
#include "reader/textio/zub_file_reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader/reader_error.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

struct LineInfo {
    QString text;
    bool header;
    bool footer;
    bool last;
    // Lets a whole vector of lines be compared in one EXPECT_EQ, so a wrong flag fails a test just
    // as wrong text does.
    bool operator==(const LineInfo&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineInfo. The first fixture line prints as "Kopf" h1 f0 l0.
void PrintTo(const LineInfo& l, std::ostream* os) {
    *os << '"' << l.text.toStdString() << "\" h" << l.header << " f" << l.footer << " l" << l.last;
}

// Reads from the current position to the end, so StartReading must have been called. A file
// without text gives an empty vector.
std::vector<LineInfo> ReadAllLines(TzubFileReader& r) {
    std::vector<LineInfo> out;
    QString line;
    while (!r.Eof()) {
        r.ReadLine(line);
        // The flags are derived from the reader's current line and position, so they have to be
        // asked before the next ReadLine moves both.
        out.push_back({line, r.IsHeaderLine(), r.IsFooterLine(), r.IsLastLine()});
    }
    return out;
}

QStringList Texts(const std::vector<LineInfo>& lines) {
    QStringList out;
    for (const LineInfo& l : lines) {
        out << l.text;
    }
    return out;
}

class ReaderTest : public ::testing::Test {
  protected:
    // Writes the bytes to a new file and returns its path. It uses EXPECT because the ASSERT
    // macros need a function returning void.
    QString Write(const QByteArray& bytes) {
        // The counter gives each call its own name, so a test can hold several files at once
        // without one overwriting another.
        const QString path = dir_.filePath(QStringLiteral("f%1.txt").arg(++n_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile is destroyed on return, which flushes and closes it, so the reader opened on
        // this path sees all the bytes.
        return path;
    }
    // Returns only the texts of the lines. The setters come before StartReading because it uses
    // the encoding and terminators to choose the line reader and to scan the tail.
    QStringList Lines(const QByteArray& bytes, const QString& tokens,
                      TZubFileEncoding encoding = TZubFileEncoding::ftAuto) {
        TzubFileReader r(Write(bytes));
        r.SetEncoding(encoding);
        r.SetLineTerminator(tokens);
        r.StartReading();
        return Texts(ReadAllLines(r));
    }
    // Removes the directory with its files when the test object goes. Readers are locals of the
    // test bodies, so they are gone by then.
    QTemporaryDir dir_;
    int n_ = 0;
};

// Every fixture holds the same five lines; the first is a header line and the
// last a footer line.
struct FixtureCase {
    // Not owned: the pointer refers to a string kept by AllFixtures, which has to outlive the
    // parameterized tests.
    const char* file;
    const char* tokens;
    TZubFileEncoding encoding;
};

class ReaderFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReaderFixtureTest, GivesTheFiveLinesWithTheirFlags) {
    TzubFileReader r(QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/textio/lines/") +
                     QString::fromLatin1(GetParam().file));
    r.SetEncoding(GetParam().encoding);
    r.SetHeaderLines(1);
    r.SetFooterLines(1);
    r.SetLineTerminator(QString::fromLatin1(GetParam().tokens));
    r.StartReading();
    // With one footer line, the last flag is already set on "drei", the last line before the
    // footer, and stays set on the footer itself. The euro sign is not in Latin-1, so widening the
    // bytes of the ANSI files one to one would not give this text.
    const std::vector<LineInfo> expected = {
        {QStringLiteral("Kopf"), true, false, false},
        {QString::fromUtf8("\u00e9t\u00e9;\u20ac 5"), false, false, false},
        {QStringLiteral("zwei"), false, false, false},
        {QStringLiteral("drei"), false, false, true},
        {QString::fromUtf8("Fu\u00df"), false, true, true},
    };
    EXPECT_EQ(ReadAllLines(r), expected);
    // Reading to the end counts five lines, so neither a skipped line nor an extra empty one at
    // the end goes unnoticed.
    EXPECT_EQ(r.CurrentLine(), 5);
}

// Builds one case for each pair of encoding and terminator, 7 times 4, with names such as
// "utf16lebom-crlf.txt". The "bom" files ask for ftAuto, so they pass only if the mark is
// detected; the others name their encoding.
std::vector<FixtureCase> AllFixtures() {
    struct Term {
        const char* name;
        const char* tokens;
    };
    const Term terms[] = {
        {"crlf", "{CR}+{LF}"}, {"lf", "{LF}"}, {"cr", "{CR}"}, {"lfcr", "{LF}+{CR}"}};
    struct Enc {
        const char* name;
        TZubFileEncoding encoding;
    };
    const Enc encodings[] = {
        {"ansi", TZubFileEncoding::ftAsci},       {"utf8", TZubFileEncoding::ftUTF8},
        {"utf8bom", TZubFileEncoding::ftAuto},    {"utf16le", TZubFileEncoding::ftUTF16LSB},
        {"utf16lebom", TZubFileEncoding::ftAuto}, {"utf16be", TZubFileEncoding::ftUTF16MSB},
        {"utf16bebom", TZubFileEncoding::ftAuto},
    };
    // Static because the cases keep pointers into these strings after the function returns.
    // Another call clears the list and so invalidates the pointers given out before.
    static std::vector<std::string> names;
    names.clear();
    // Must be at least the number of cases, here 28. If push_back had to reallocate, short strings
    // stored inside their string objects would move and the earlier c_str() pointers would dangle.
    // Raise it when adding an encoding or a terminator.
    names.reserve(28);
    std::vector<FixtureCase> out;
    for (const Enc& e : encodings) {
        for (const Term& t : terms) {
            names.push_back(std::string(e.name) + "-" + t.name + ".txt");
            out.push_back({names.back().c_str(), t.tokens, e.encoding});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndTerminators, ReaderFixtureTest,
                         ::testing::ValuesIn(AllFixtures()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the extension is cut off and hyphens are
                             // replaced: "utf8bom-lf.txt" becomes "utf8bom_lf".
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Pins down which units end a line for a given set, and that the end of the file closes the last
// line even when {EOF} is not in the set. A terminator at the very end does not open another empty
// line.
TEST_F(ReaderTest, TerminatorSets) {
    struct Case {
        QByteArray bytes;
        const char* tokens;
        QStringList lines;
    };
    // A pair counts as one end only if the set names it: with "{CR},{LF}", CR LF ends two lines
    // and leaves an empty one between them. Empty, lower-case or spaced tokens fall back to CR LF,
    // so "{ CR }" does not split at a lone CR. The "\x1a" literals are split because a following
    // "a" would be taken as one more hex digit.
    const Case cases[] = {
        {"a\r\nb\nc", "{CR}+{LF},{LF}", {"a", "b", "c"}},
        {"a\r\nb\nc", "{CR}+{LF}", {"a", "b\nc"}},
        {"a\r\n", "{CR}+{LF}", {"a"}},
        {"a\r\n\r\n", "{CR}+{LF}", {"a", ""}},
        {"a\rb\r", "{CR}+{LF}", {"a\rb\r"}},
        {"a\r\nb", "{CR},{LF}", {"a", "", "b"}},
        {"a\r\nb", "{EOF}", {"a\r\nb"}},
        {"a\n\rb\nc", "{LF}+{CR}", {"a", "b\nc"}},
        {"a\n\rb\nc", "{LF}+{CR},{LF}", {"a", "b", "c"}},
        {"a\n", "{LF}+{CR}", {"a\n"}},
        {"a\n", "{LF}+{CR},{LF}", {"a"}},
        {QByteArray("a\0b\0", 4), "<NUL>", {"a", "b"}},
        {QByteArray("a\0b\r\n", 5), "{CR}+{LF}", {QString::fromLatin1("a\0b", 3)}},
        {"a\r\nb", "", {"a", "b"}},
        {"a\r\nb", "{cr}+{lf}", {"a", "b"}},
        {"a\rb\nc\r\n", "{ CR }", {"a\rb\nc"}},
        {"\x1a"
         "a\r\n",
         "{CR}+{LF}",
         {"\x1a"
          "a"}},
    };
    for (const Case& c : cases) {
        // A NUL would end the C string that holds the tokens, so the table writes <NUL> and the
        // real one-character string is made here.
        const QString tokens =
            qstrcmp(c.tokens, "<NUL>") == 0 ? QString(QChar(0)) : QString::fromLatin1(c.tokens);
        // Percent encoding keeps control bytes readable in a failure message: CR LF appears as
        // %0D%0A.
        EXPECT_EQ(Lines(c.bytes, tokens), c.lines)
            << c.bytes.toPercentEncoding().constData() << " with " << c.tokens;
    }
}

TEST_F(ReaderTest, ByteOrderMarks) {
    struct Case {
        QByteArray bytes;
        TZubFileEncoding detected;
        std::int64_t start;
    };
    // FF FE begins both the UTF-16 and the UTF-32 little-endian mark, so the four-byte form has to
    // win when two zero bytes follow. A cut UTF-8 mark is no mark: the position stays 0 and its
    // bytes are text. Arrays holding zero bytes need an explicit length, or they would end at the
    // first one.
    const Case cases[] = {
        {"ab", TZubFileEncoding::ftAsci, 0},
        {"\xff\xfe", TZubFileEncoding::ftUTF16LSB, 2},
        {"\xfe\xff", TZubFileEncoding::ftUTF16MSB, 2},
        {"\xef\xbb\xbf", TZubFileEncoding::ftUTF8, 3},
        {"\xef\xbb", TZubFileEncoding::ftAsci, 0},
        {QByteArray("\xff\xfe\0\0", 4), TZubFileEncoding::ftUTF32LSB, 4},
        {QByteArray("\0\0\xfe\xff", 4), TZubFileEncoding::ftUTF32MSB, 4},
        {"", TZubFileEncoding::ftAsci, 0},
    };
    for (const Case& c : cases) {
        TzubFileReader r(Write(c.bytes));
        r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        r.StartReading();
        EXPECT_EQ(r.Encoding(), c.detected) << c.bytes.toHex().constData();
        EXPECT_EQ(r.Position(), c.start) << c.bytes.toHex().constData();
    }
}

TEST_F(ReaderTest, AskedEncodingWinsButMarkIsStillSkipped) {
    // Read as 8-bit text, C3 A9 gives two characters, while the three mark bytes in front give
    // none. The second call leaves the choice to the mark and gets the single character.
    EXPECT_EQ(Lines("\xef\xbb\xbf\xc3\xa9", "{CR}+{LF}", TZubFileEncoding::ftAsci),
              QStringList{QString::fromUtf8("\u00c3\u00a9")});
    EXPECT_EQ(Lines("\xef\xbb\xbf\xc3\xa9", "{CR}+{LF}"), QStringList{QString::fromUtf8("\u00e9")});
}

TEST_F(ReaderTest, Utf16Terminators) {
    // LE: "a" LF "b" LF; with {LF} the last LF ends the line and is not part of it.
    EXPECT_EQ(Lines(QByteArray("a\0\n\0b\0\n\0", 8), "{LF}", TZubFileEncoding::ftUTF16LSB),
              (QStringList{"a", "b"}));
    // Codes 11 and 12 always belong to the line; a lone CR with only CR LF too.
    EXPECT_EQ(Lines(QByteArray("\0a\0\x0b\0\x0c\0\r\0b\0\r\0\n", 14), "{CR}+{LF}",
                    TZubFileEncoding::ftUTF16MSB),
              (QStringList{"a\x0b\x0c\rb"}));
    // A character above the BMP survives as its surrogate pair.
    EXPECT_EQ(Lines(QByteArray("\x34\xd8\x1e\xdd", 4), "{LF}", TZubFileEncoding::ftUTF16LSB),
              (QStringList{QString::fromUtf8("\U0001D11E")}));
}

// Three bytes are one whole UTF-16 unit and half of another. StartReading accepts such a file; the
// error comes from the ReadLine that meets the half unit.
TEST_F(ReaderTest, OddUtf16FileIsAReadError) {
    TzubFileReader r(Write(QByteArray("a\0b", 3)));
    r.SetEncoding(TZubFileEncoding::ftUTF16LSB);
    r.SetLineTerminator(QStringLiteral("{LF}"));
    r.StartReading();
    QString line;
    EXPECT_THROW(r.ReadLine(line), ReaderError);
}

// Leaving out SetLineTerminator is not the same as passing an empty string, which means CR LF:
// here the set stays empty, so not even the end of the file may end a line.
TEST_F(ReaderTest, WithoutTerminatorsTheEndOfFileIsAReadError) {
    TzubFileReader r(Write("a"));
    r.StartReading();
    QString line;
    EXPECT_THROW(r.ReadLine(line), ReaderError);
}

TEST_F(ReaderTest, FooterAndLastFlags) {
    struct Case {
        QByteArray bytes;
        int footer;
        std::vector<bool> footerFlags;
        std::vector<bool> lastFlags;
    };
    const Case cases[] = {
        {"1\r\n2\r\n3\r\n4\r\n5", 2, {0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n", 2, {0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}},
        {"1\r\n2", 2, {1, 1}, {1, 1}},
        {"1\r\n2\r\n3", 0, {0, 0, 0}, {0, 0, 1}},
        {"1", 0, {0}, {1}},
    };
    for (const Case& c : cases) {
        TzubFileReader r(Write(c.bytes));
        r.SetFooterLines(c.footer);
        r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        r.StartReading();
        std::vector<bool> footer, last;
        for (const LineInfo& l : ReadAllLines(r)) {
            footer.push_back(l.footer);
            last.push_back(l.last);
        }
        EXPECT_EQ(footer, c.footerFlags) << c.bytes.toPercentEncoding().constData();
        EXPECT_EQ(last, c.lastFlags) << c.bytes.toPercentEncoding().constData();
    }
}

TEST_F(ReaderTest, HeaderLinesCountFromTheStart) {
    TzubFileReader r(Write("h1\nh2\nd\n"));
    r.SetHeaderLines(2);
    r.SetLineTerminator(QStringLiteral("{LF}"));
    r.StartReading();
    std::vector<bool> header;
    for (const LineInfo& l : ReadAllLines(r)) {
        header.push_back(l.header);
    }
    EXPECT_EQ(header, (std::vector<bool>{true, true, false}));
}

// Line numbers and header counts past 2^31 do not wrap.
TEST_F(ReaderTest, LineCountsGoPast2To31) {
    TzubFileReader r(Write("a\nb\nc\n"));
    // The limit is 2^31 + 1 and counting resumes from 2^31 - 1, so the three lines are numbered
    // 2^31, 2^31 + 1 and 2^31 + 2, and only the third lies past the header.
    r.SetHeaderLines((std::int64_t{1} << 31) + 1);
    r.SetLineTerminator(QStringLiteral("{LF}"));
    r.StartReading();
    // Has to follow StartReading, which sets the line counter back to 0.
    r.SetCurrentLine((std::int64_t{1} << 31) - 1);
    std::vector<bool> header;
    for (const LineInfo& l : ReadAllLines(r)) {
        header.push_back(l.header);
    }
    EXPECT_EQ(header, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(r.CurrentLine(), (std::int64_t{1} << 31) + 2);
}

// With nothing to scan, asking for a footer line must still give valid positions, both 0, and Eof
// must hold before any read.
TEST_F(ReaderTest, EmptyFile) {
    TzubFileReader r(Write(""));
    r.SetFooterLines(1);
    r.SetLineTerminator(QStringLiteral("{LF}"));
    r.StartReading();
    EXPECT_TRUE(r.Eof());
    EXPECT_EQ(r.LastLinePosition(), 0);
    EXPECT_EQ(r.FooterPosition(), 0);
}

// The tail scan must grow past a last line longer than its 64 KiB block, and
// lines must come back whole when they cross the read buffer.
TEST_F(ReaderTest, LongLinesAcrossBlocksAndBuffers) {
    const QByteArray longLine(120000, 'x');
    QByteArray bytes;
    for (int i = 0; i < 10; ++i) {
        bytes += QByteArray(7000, char('a' + i)) + "\r\n";
    }
    bytes += longLine;
    ASSERT_EQ(bytes.size(), 190020);
    const QString path = Write(bytes);
    // A buffer of 1000 bytes is shorter than any line here, so each line has to be gathered over
    // several refills. The default buffer holds the whole file.
    for (std::int64_t buffer : {std::int64_t{1000}, TzubFileReader::kDefaultBufferSize}) {
        TzubFileReader r(path, buffer);
        r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        r.StartReading();
        // Ten lines of 7000 bytes plus CR LF put the start of the last line at 70020. That is
        // 120000 bytes before the end, further back than one 64 KiB block reaches.
        EXPECT_EQ(r.LastLinePosition(), 10 * 7002);
        const std::vector<LineInfo> lines = ReadAllLines(r);
        // Stops the test here on a wrong count, as the checks below index the vector directly.
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[3].text, QString(7000, u'd'));
        EXPECT_EQ(lines[10].text, QString::fromLatin1(longLine));
        EXPECT_FALSE(lines[9].last);
        EXPECT_TRUE(lines[10].last);
    }
}

// Where each line of the rest of the file ends, its terminator included.
std::vector<std::int64_t> LineEnds(TzubFileReader& r) {
    std::vector<std::int64_t> ends;
    QString line;
    while (!r.Eof()) {
        r.ReadLine(line);
        ends.push_back(r.Position());
    }
    return ends;
}

// The last-line and footer positions, found walking back from the end, are
// those a read from the start meets: random runs of CR, LF and NUL under every
// terminator set, in 8-bit and UTF-16 text, one file longer than the block the
// walk reads at a time.
TEST_F(ReaderTest, LastLineAndFooterPositionsAgreeWithAReadFromTheStart) {
    // The sets mix pairs with their own single characters on purpose. In a run such as CR LF CR
    // the split depends on where pairing starts, which is hard to tell when walking backwards.
    const QString sets[] = {QStringLiteral("{CR}+{LF}"),
                            QStringLiteral("{LF}"),
                            QStringLiteral("{CR}"),
                            QStringLiteral("{LF}+{CR}"),
                            QStringLiteral("{CR}+{LF},{LF}"),
                            QStringLiteral("{CR},{LF}"),
                            QStringLiteral("{CR}+{LF},{LF}+{CR}"),
                            QStringLiteral("{CR}+{LF},{LF}+{CR},{CR},{LF}"),
                            QStringLiteral("{EOF}"),
                            QString(QChar(0))};
    const struct {
        TZubFileEncoding encoding;
        int width;
        bool bigEndian;
    } encodings[] = {{TZubFileEncoding::ftAsci, 1, false},
                     {TZubFileEncoding::ftUTF16LSB, 2, false},
                     {TZubFileEncoding::ftUTF16MSB, 2, true}};
    // The fixed seed and the plain modulo give the same files on each run, so a failure can be
    // repeated.
    std::mt19937 random(20260515);
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'\0', u'\u00e9'};
    // Makes a file of at least the given number of units. A run adds one to four, so the result
    // may be up to three units longer; a length of 0 gives an empty file.
    const auto file = [&](int units, int width, bool bigEndian) {
        QByteArray bytes;
        while (bytes.size() < units * width) {
            // Runs, so that pairs and chains of terminators occur.
            const char16_t u = alphabet[random() % 5];
            for (int k = int(random() % 4); k >= 0; --k) {
                const char lo = char(u & 0xFF), hi = char(u >> 8);
                if (width == 1) {
                    bytes += lo;
                } else {
                    bytes += bigEndian ? hi : lo;
                    bytes += bigEndian ? lo : hi;
                }
            }
        }
        return bytes;
    };
    for (const auto& e : encodings) {
        for (const QString& set : sets) {
            for (int length : {0, 1, 2, 5, 40, 300, 3000}) {
                for (int footer : {0, 1, 3}) {
                    const QString path = Write(file(length, e.width, e.bigEndian));
                    TzubFileReader r(path);
                    r.SetEncoding(e.encoding);
                    r.SetFooterLines(footer);
                    r.SetLineTerminator(set);
                    r.StartReading();
                    const std::vector<std::int64_t> ends = LineEnds(r);
                    // The start of the n-th line from the end, taken from the forward read: it is
                    // the end of the line before it, or 0 when there are no more than n lines.
                    // With five lines, tail(1) is ends[3], where the fifth line starts. The count
                    // is signed so that the subtraction cannot wrap.
                    const auto tail = [&](int n) -> std::int64_t {
                        const auto count = std::int64_t(ends.size());
                        return count > n ? ends[size_t(count - n - 1)] : 0;
                    };
                    const std::string where =
                        set.toStdString() + " width " + std::to_string(e.width) + " length " +
                        std::to_string(length) + " footer " + std::to_string(footer);
                    // The last line before the footer is line footer + 1 from the end. Without a
                    // footer, the footer position is the file size, which no read position
                    // exceeds.
                    EXPECT_EQ(r.LastLinePosition(), tail(footer + 1)) << where;
                    EXPECT_EQ(r.FooterPosition(), footer < 1 ? r.Size() : tail(footer)) << where;
                }
            }
        }
    }

    // Longer than one block, with footer lines reaching far back.
    for (const auto& e : encodings) {
        const QByteArray bytes = file(1500000, e.width, e.bigEndian);
        // A first reader only counts the lines, because the footer count must be known before the
        // second reader's StartReading.
        TzubFileReader count(Write(bytes));
        count.SetEncoding(e.encoding);
        count.SetLineTerminator(QStringLiteral("{CR}+{LF},{LF}+{CR}"));
        count.StartReading();
        const std::vector<std::int64_t> ends = LineEnds(count);
        // Leaves seven lines in front of the footer, so the walk back covers nearly the whole
        // file. The expected positions come out as ends[5] for the last line and ends[6] for the
        // footer.
        const int footer = int(ends.size()) - 7;
        TzubFileReader r(Write(bytes));
        r.SetEncoding(e.encoding);
        r.SetFooterLines(footer);
        r.SetLineTerminator(QStringLiteral("{CR}+{LF},{LF}+{CR}"));
        r.StartReading();
        EXPECT_EQ(r.LastLinePosition(), ends[ends.size() - size_t(footer) - 2]);
        EXPECT_EQ(r.FooterPosition(), ends[ends.size() - size_t(footer) - 1]);
    }
}

// The bytes this process has read from files so far.
std::int64_t BytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    EXPECT_TRUE(io.open(QIODevice::ReadOnly));
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: ")) {
            return line.mid(7).toLongLong();
        }
    }
    return -1;
}

// A long last line is walked over once, not read again with every larger
// tail of the file.
TEST_F(ReaderTest, LongLastLineIsReadOnceToFindIt) {
    const QByteArray head = "a\r\nb\r\n";
    const QString path = Write(head + QByteArray(16 << 20, 'x'));
    TzubFileReader r(path);
    r.SetFooterLines(1);
    r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
    // Taken after the file is written and opened, so that the difference covers StartReading
    // alone.
    const std::int64_t before = BytesReadSoFar();
    r.StartReading();
    const std::int64_t read = BytesReadSoFar() - before;
    // The file holds "a", "b" and the 16 MiB line. The long line is the footer and starts at 6,
    // which makes "b" at 3 the last line before it.
    EXPECT_EQ(r.LastLinePosition(), 3);
    EXPECT_EQ(r.FooterPosition(), head.size());
    // Once over the file for the last line and the footer together, and the
    // first block.
    EXPECT_LE(read, r.Size() + (4 << 20)) << read;
}

TEST_F(ReaderTest, Utf16UnitsSplitAcrossTheBuffer) {
    // An odd buffer size puts a unit, and a CR LF pair, across every refill.
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        const QString line = QString(i % 7, QChar(u'\u00e9')) + QString::number(i);
        expected << line;
        for (QChar c : line + QStringLiteral("\r\n")) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
    }
    // At 17 bytes, the first refill falls after eight whole units and one byte of the ninth.
    TzubFileReader r(Write(bytes), 17);
    r.SetEncoding(TZubFileEncoding::ftUTF16LSB);
    r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
    r.StartReading();
    EXPECT_EQ(Texts(ReadAllLines(r)), expected);
}

TEST_F(ReaderTest, Utf8LinesAcrossTheBufferKeepTheirTextAndTerminators) {
    // Lines decoded from the buffer and lines gathered across a refill must
    // agree: multi-byte characters, CR LF pairs and lone CRs fall on every
    // buffer edge, and one line holds an invalid byte.
    for (const char* token : {"{CR}+{LF}", "{CR}+{LF},{CR}", "{LF}"}) {
        QByteArray bytes;
        QStringList expected;
        QStringList ends;
        for (int i = 0; i < 60; ++i) {
            QString line = QString(i % 5, QChar(u'\u00e9')) + QString::number(i) +
                           QString::fromUtf8("\xf0\x9f\x98\x80").repeated(i % 3);
            // A lone CR is used only where the set allows it. The next line starts with a digit or
            // an accented letter, never with LF, so the CR cannot turn into a pair by accident.
            const bool lone = QByteArray(token).contains(",{CR}") && i % 4 == 0;
            const QByteArray end = QByteArray(token) == "{LF}" ? "\n" : lone ? "\r" : "\r\n";
            bytes += line.toUtf8();
            // The invalid byte goes into the file after the line was encoded, and only the
            // expected text gets U+FFFD. Appending the character before toUtf8 would write a valid
            // sequence and test nothing.
            if (i == 13) {
                bytes += '\xff';
                line += QChar::ReplacementCharacter;
            }
            bytes += end;
            expected << line;
            ends << QString::fromLatin1(end);
        }
        TzubFileReader r(Write(bytes), 7);
        r.SetEncoding(TZubFileEncoding::ftUTF8);
        r.SetLineTerminator(QString::fromLatin1(token));
        r.StartReading();
        QStringList lines;
        QStringList seenEnds;
        QList<int> invalid;
        QString line;
        while (!r.Eof()) {
            r.ReadLine(line);
            lines << line;
            seenEnds << QString(r.LastLineEnd());
            if (r.LineHadInvalidBytes()) {
                invalid << r.CurrentLine();
            }
        }
        EXPECT_EQ(lines, expected) << token;
        EXPECT_EQ(seenEnds, ends) << token;
        EXPECT_EQ(invalid, QList<int>{14}) << token;
    }
}

// The bytes of a line, in the buffer or gathered across its refills, are
// those ReadLine decodes and ReadLn gathers, and the bytes said to be
// readable behind them are the file's next bytes; for each set of line
// ends, with a buffer so small that ends fall at its edges.
TEST_F(ReaderTest, LineBytesAreTheLinesReadLineDecodes) {
    struct Ends {
        QString tokens;
        QByteArray odd;  // the end of every other line
        QByteArray even;
    };
    const Ends cases[] = {
        {QStringLiteral("{CR}+{LF},{LF}"), "\r\n", "\n"},
        {QStringLiteral("{LF}"), "\n", "\n"},
        {QStringLiteral("{CR}"), "\r", "\r"},
        {QStringLiteral("{LF}+{CR}"), "\n\r", "\n\r"},
        {QString(QChar(0)), QByteArray(1, '\0'), QByteArray(1, '\0')},
    };
    for (const Ends& c : cases) {
        SCOPED_TRACE(c.tokens.toStdString());
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            bytes += QByteArray(i % 9, 'a') + "\xc3\xa9," + QByteArray::number(i) +
                     (i % 7 == 3 ? "\xe2\x82" : "\xf0\x9f\x98\x80") + (i % 2 ? c.odd : c.even);
        }
        const QString path = Write(bytes);
        // Each call opens a reader of its own on the same file, so the three ways of reading
        // advance side by side without sharing a buffer or a position.
        const auto open = [&path, &c] {
            auto r = std::make_unique<TzubFileReader>(path, 11);
            r->SetEncoding(TZubFileEncoding::ftUTF8);
            r->SetLineTerminator(c.tokens);
            r->StartReading();
            return r;
        };
        const auto lines = open();
        const auto raw = open();
        const auto gathered = open();
        QString want;
        QString got;
        while (!lines->Eof()) {
            ASSERT_FALSE(raw->Eof());
            lines->ReadLine(want);
            // Taken before the read, as the offset of the line in the file. There is no byte-order
            // mark, so it indexes the written bytes directly.
            const qint64 start = raw->Position();
            // A view that the next reading or moving call on this reader ends. The loop only
            // queries the reader and decodes the view before coming back here.
            const QByteArrayView line = raw->ReadLineBytes();
            const qsizetype readable = raw->LineBytesReadable();
            ASSERT_GE(readable, line.size());
            EXPECT_EQ(QByteArrayView(line.data(), readable), bytes.mid(start, readable));
            EXPECT_EQ(line, gathered->ReadLn());
            EXPECT_EQ(raw->Position(), lines->Position());
            EXPECT_EQ(raw->Position(), gathered->Position());
            EXPECT_EQ(raw->CurrentLine(), lines->CurrentLine());
            EXPECT_EQ(raw->LastLineEnd(), lines->LastLineEnd());
            EXPECT_EQ(raw->LastLineEnd(), gathered->LastLineEnd());
            // Has to come before the check of LineHadInvalidBytes, which stays false for raw bytes
            // until they are decoded. Lines with the cut sequence E2 82 make that check count.
            raw->DecodeLine(got, line);
            EXPECT_EQ(got, want);
            EXPECT_EQ(raw->LineHadInvalidBytes(), lines->LineHadInvalidBytes());
        }
        EXPECT_TRUE(raw->Eof());
        EXPECT_EQ(raw->CurrentLine(), 40);
    }
}

// Takes Qt's own decoder as the reference, both for the text and for the error flag, so the
// expected number of replacement characters is not written out by hand.
TEST_F(ReaderTest, Utf8LinesDecodeAsTheConverterDecodesThem) {
    // Each piece stands at the start, after a long ASCII run and before one,
    // so it is met by the fast path at every position.
    const QByteArray pieces[] = {
        "plain",
        "\xc3\xa9\xd0\x96",                      // two-byte characters
        "\xe4\xb8\xad\xe2\x82\xac",              // three-byte characters
        "\xf0\x9f\x9a\x9a",                      // outside the 16-bit range
        "\xef\xbb\xbf",                          // byte-order mark, kept as a character
        "\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90",  // non-characters
        "\xf0\x9f\xbf\xbe",                      // non-character outside the 16-bit range
        "\xc0\x80\xc1\xbf",                      // overlong two-byte forms
        "\xe0\x80\x80",                          // overlong three-byte form
        "\xed\xa0\x80\xed\xbf\xbf",              // encoded surrogates
        "\xf4\x90\x80\x80\xf5\x80",              // beyond U+10FFFF
        "\xc3",                                  // cut sequences
        "\xe4\xb8",
        "\xf0\x9f\x9a",
        "\x80\xbf",  // lone continuation bytes
        "\xff\xfe",
    };
    const QByteArray run(20, 'a');
    QByteArray bytes;
    std::vector<QByteArray> lines;
    for (const QByteArray& piece : pieces) {
        // The doubled form puts a cut sequence directly before a new lead byte, a place where a
        // decoder could swallow too much. Sixteen pieces in four forms make 64 lines.
        for (const QByteArray& line :
             {piece, run + piece, piece + run, run + piece + piece + run}) {
            lines.push_back(line);
            bytes += line + '\n';
        }
    }
    TzubFileReader r(Write(bytes));
    r.SetEncoding(TZubFileEncoding::ftUTF8);
    r.SetLineTerminator(QStringLiteral("{LF}"));
    r.StartReading();
    QString line;
    for (const QByteArray& expected : lines) {
        ASSERT_FALSE(r.Eof());
        r.ReadLine(line);
        // A new decoder for each line, so that hasError speaks of this line alone. The flags are
        // those of the reader's own decoder and have to stay equal to them.
        QStringDecoder decoder(
            QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = decoder.decode(expected);
        EXPECT_EQ(line, decoded) << expected.toHex().constData();
        EXPECT_EQ(r.LineHadInvalidBytes(), decoder.hasError()) << expected.toHex().constData();
    }
    EXPECT_TRUE(r.Eof());
}

// ANSI is in force, yet ReadLn returns the two bytes untouched and ReadLnUTF8 makes one character
// of them. Both advance the line counter as ReadLine does.
TEST_F(ReaderTest, RawAndUtf8LinesIgnoreTheEncoding) {
    TzubFileReader r(Write("\xc3\xa9\r\n\xc3\xa9\r\n"));
    r.SetEncoding(TZubFileEncoding::ftAsci);
    r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
    r.StartReading();
    EXPECT_EQ(r.ReadLn(), QByteArray("\xc3\xa9"));
    EXPECT_EQ(r.ReadLnUTF8(), QString::fromUtf8("\u00e9"));
    EXPECT_EQ(r.CurrentLine(), 2);
}

TEST_F(ReaderTest, OpenStripsOneQuoteAtEachEnd) {
    const QString path = Write("x");
    TzubFileReader quoted(QLatin1Char('"') + path + QLatin1Char('"'));
    EXPECT_EQ(quoted.FileName(), path);
    EXPECT_THROW(TzubFileReader(path + QStringLiteral(".missing")), ReaderError);
    try {
        // A directory exists but cannot be opened as a file for reading, so it must end in the
        // same kind of error as a missing file.
        TzubFileReader r(dir_.path());
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("File open error"));
    }
}

}  // namespace
}  // namespace kestrava
