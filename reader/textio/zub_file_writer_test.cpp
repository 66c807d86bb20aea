/*
 * Drives TZubFileWriter against real files in a temporary folder and compares the bytes on disk.
 * Several tests end the writer's scope before they read, because its destructor puts out the last
 * buffered bytes. Together they cover the encodings, the opening modes, the lock, the record
 * format and the edges of the buffer.
 */
#include "reader/textio/zub_file_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "reader/reader_error.h"

namespace kestrava {
namespace {

// The marker text lets a comparison tell a file that cannot be opened from an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return f.readAll();
}

// ASSERT_TRUE returns from this helper alone; the calling test goes on after a failure.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString Golden(const char* name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/textio/") + QString::fromLatin1(name);
}

// googletest builds a new fixture for each test, so each has a folder of its own, which goes away
// with dir_.
class WriterTest : public ::testing::Test {
  protected:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

struct GoldenCase {
    TZubFileEncoding encoding;
    const char* golden;
};

class WriterGoldenTest : public WriterTest, public ::testing::WithParamInterface<GoldenCase> {};

// The golden files were made with printf and iconv, not with this writer.
TEST_P(WriterGoldenTest, MatchesGoldenBytes) {
    const QString path = Path("out.txt");
    {
        TZubFileWriter w(path, GetParam().encoding, false);
        w.SetQuote(QStringLiteral("\""));
        w.SetDelimiter(QStringLiteral(";"));
        w.WriteQD(QString::fromUtf8("x\u20ac"));
        w.WriteQLine(QString::fromUtf8("\u00df"));
        // The clef lies beyond the 16-bit range, so this line takes a surrogate pair through every
        // encoding.
        w.WriteToLog(QStringLiteral("Error"), QStringLiteral("01/02/2026 03:04:05"),
                     QStringLiteral("7"), QString::fromUtf8("\U0001D11E clef"));
        w.Write(QStringLiteral("end"));
    }
    EXPECT_EQ(ReadAll(path), ReadAll(Golden(GetParam().golden)));
}

// The last three encodings share one golden file because IsUnicode is false for them, which sends
// them all down the code-page path.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WriterGoldenTest,
    ::testing::Values(GoldenCase{TZubFileEncoding::ftUTF8, "writer_utf8.golden"},
                      GoldenCase{TZubFileEncoding::ftUTF16LSB, "writer_utf16le.golden"},
                      GoldenCase{TZubFileEncoding::ftUTF16MSB, "writer_utf16be.golden"},
                      GoldenCase{TZubFileEncoding::ftAsci, "writer_8bit.golden"},
                      GoldenCase{TZubFileEncoding::ftAuto, "writer_8bit.golden"},
                      GoldenCase{TZubFileEncoding::ftUTF32LSB, "writer_8bit.golden"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // Parameterised test names must be unique and may not hold punctuation; the enum's number
        // meets both rules.
        return "Encoding" + std::to_string(static_cast<int>(info.param.encoding));
    });

// 8-bit files are Windows-1252: accented letters and the euro sign keep
// their bytes; what the page lacks becomes one "?" each, and is counted.
TEST_F(WriterTest, EightBitWritesTheCodePageAndCountsWhatItReplaces) {
    const QString path = Path("ansi.txt");
    const QString text = QString::fromUtf8("\u00e9\u20ac \U0001F600\u2502 ok?");
    for (TZubFileEncoding encoding : {TZubFileEncoding::ftAsci, TZubFileEncoding::ftUTF8}) {
        TZubFileWriter w(path, encoding, false);
        w.Write(text);
        // No quote was set, so WriteQLine adds nothing but the new line.
        w.WriteQLine(text);
        w.Flush();
        if (encoding == TZubFileEncoding::ftAsci) {
            EXPECT_EQ(ReadAll(path), QByteArray("\xe9\x80 ?? ok?\xe9\x80 ?? ok?\r\n"));
            // Each value loses two characters, the emoji and the box line, and is written twice: 2
            // x 2 = 4. The emoji is two code units but counts once.
            EXPECT_EQ(w.ReplacedCharacters(), 4);
        } else {
            EXPECT_EQ(w.ReplacedCharacters(), 0);
        }
    }
}

TEST_F(WriterTest, CreateEmptyOrAppend) {
    struct Case {
        bool exists;
        bool append;
        QByteArray expected;
    };
    const Case cases[] = {
        {false, true, "new"},
        {false, false, "new"},
        {true, false, "new"},
        {true, true, "old\r\nnew"},
    };
    for (const Case& c : cases) {
        const QString path = Path("f.txt");
        // The cases share one file name, so what the previous case left has to go first.
        QFile::remove(path);
        if (c.exists) {
            WriteFile(path, "old\r\n");
        }
        { TZubFileWriter(path, TZubFileEncoding::ftUTF8, c.append).Write(QStringLiteral("new")); }
        EXPECT_EQ(ReadAll(path), c.expected) << "exists " << c.exists << " append " << c.append;
    }
}

TEST_F(WriterTest, SecondWriterOnHeldFileIsRefusedAndFileKept) {
    const QString path = Path("held.log");
    auto first = std::make_unique<TZubFileWriter>(path, TZubFileEncoding::ftUTF8, true);
    // This line stays in the buffer during the refused open below.
    first->WriteLine(QStringLiteral("one"));
    try {
        TZubFileWriter second(path, TZubFileEncoding::ftUTF8, false);
        FAIL() << "second writer opened a held file";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("File Is In Use:") + path);
    }
    // Destroying the first writer flushes "one" and frees the file. The open at the end of the
    // test then succeeds; an exception there would fail the test.
    first.reset();
    EXPECT_EQ(ReadAll(path), QByteArray("one\r\n"));
    TZubFileWriter again(path, TZubFileEncoding::ftUTF8, true);
}

TEST_F(WriterTest, MissingFolderNamesTheFile) {
    // Opening a file does not create its folders, so the constructor has to throw.
    const QString path = Path("no/such/folder/x.txt");
    try {
        TZubFileWriter w(path, TZubFileEncoding::ftUTF8, true);
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
}

TEST_F(WriterTest, NewLineBytesFollowEncoding) {
    struct Case {
        TZubFileEncoding encoding;
        QByteArray bytes;
    };
    // The length 4 is given because these texts hold zero bytes, and without it QByteArray would
    // stop at the first one.
    const Case cases[] = {{TZubFileEncoding::ftUTF8, QByteArray("\r\n")},
                          {TZubFileEncoding::ftUTF16LSB, QByteArray("\r\0\n\0", 4)},
                          {TZubFileEncoding::ftUTF16MSB, QByteArray("\0\r\0\n", 4)}};
    for (const Case& c : cases) {
        const QString path = Path("nl.txt");
        { TZubFileWriter(path, c.encoding, false).WriteLine(); }
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}

TEST_F(WriterTest, WriteStringIsUtf16WhateverTheEncoding) {
    const QString path = Path("s.bin");
    {
        TZubFileWriter w(path, TZubFileEncoding::ftUTF8, false);
        w.WriteString(QStringLiteral("ab"));
        w.WriteString(QString());
    }
    // Four bytes of count and four of units for "ab", then four zero bytes for the null string,
    // make 12.
    EXPECT_EQ(ReadAll(path), QByteArray("\x02\0\0\0a\0b\0\0\0\0\0", 12));
}

// Long values and many short lines cross the 64 KiB buffer; multi-byte
// characters must never be cut or lost at a buffer boundary.
TEST_F(WriterTest, LargeOutputSurvivesBufferBoundaries) {
    const QString path = Path("big.txt");
    const QString line = QString::fromUtf8("\u00e9\U0001D11Ex");  // 2 + 4 + 1 bytes in UTF-8
    const QString huge(200000, QChar(u'\u20ac'));
    QByteArray expected;
    {
        TZubFileWriter w(path, TZubFileEncoding::ftUTF8, false);
        // Each line is 7 bytes plus a 2-byte new line, and 65536 is not a multiple of 9, so lines
        // do not end exactly on the buffer's edge. The loop writes 270000 bytes.
        for (int i = 0; i < 30000; ++i) {
            w.WriteLine(line);
            expected += line.toUtf8() + "\r\n";
        }
        // 200000 units are more than one piece of 16384, so Append splits the value into 13
        // pieces, 600000 bytes in all.
        w.Write(huge);
        expected += huge.toUtf8();
    }
    const QByteArray got = ReadAll(path);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST_F(WriterTest, FlushPutsBytesOnDiskWhileWriterLives) {
    const QString path = Path("flush.txt");
    TZubFileWriter w(path, TZubFileEncoding::ftUTF8, false);
    w.WriteLine(QStringLiteral("a"));
    // Three bytes are far from filling the buffer, so the file exists but is still empty.
    EXPECT_EQ(ReadAll(path), QByteArray());
    w.Flush();
    EXPECT_EQ(ReadAll(path), QByteArray("a\r\n"));
    // Writing from the start replaces just the first byte: "a\r\n" becomes "b\r\n".
    w.SetPosition(0);
    w.Write(QStringLiteral("b"));
    w.Flush();
    EXPECT_EQ(ReadAll(path), QByteArray("b\r\n"));
}

}  // namespace
}  // namespace kestrava
