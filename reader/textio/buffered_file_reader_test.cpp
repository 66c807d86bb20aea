/*
 * Checks the binary reads of TBufferedFileReader on small temporary files: that byte, block, text
 * and stop-byte reads join up across a 16-byte buffer, and that a read with too few bytes left
 * throws.
 */
#include "reader/textio/buffered_file_reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "reader/reader_error.h"

namespace kestrava {
namespace {

class ByteReadsTest : public ::testing::Test {
  protected:
    QString Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("f.bin"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(ByteReadsTest, BytesTextsAndStopsAcrossTheBuffer) {
    // A 16-byte buffer makes every read below cross a refill.
    TBufferedFileReader r(Write(QByteArray("abcdefghijklmnopqrstuvwxyz\xe9\0tail", 33)), 16);
    EXPECT_EQ(r.ReadByte(), 'a');
    char four[4];
    r.ReadFully(four, 4);
    EXPECT_EQ(QByteArray(four, 4), "bcde");
    EXPECT_EQ(r.ReadAnsiString(10), QStringLiteral("fghijklmno"));
    EXPECT_EQ(r.ReadUntil('\0'), QByteArray("pqrstuvwxyz\xe9"));
    // 26 letters, the byte E9 and the consumed zero make 28.
    EXPECT_EQ(r.Position(), 28);
    // The length 33 takes in the literal's closing zero, so this text too ends at a stop byte.
    EXPECT_EQ(r.ReadUntil('\0'), QByteArray("tail"));
    EXPECT_TRUE(r.Eof());
}

TEST_F(ByteReadsTest, ShortReadsAreReadErrors) {
    TBufferedFileReader r(Write("xyz"), 16);
    EXPECT_THROW(r.ReadAnsiString(4), ReaderError);
    EXPECT_THROW(r.ReadAnsiString(-1), ReaderError);
    // A count larger than the file fails without allocating it.
    EXPECT_THROW(r.ReadAnsiString(std::int64_t(1) << 40), ReaderError);
    // The refused counts consumed nothing, so all three bytes are still there to read.
    EXPECT_EQ(r.ReadAnsiString(3), QStringLiteral("xyz"));
    try {
        r.ReadByte();
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read error"));
    }
    char two[2];
    r.SetPosition(2);
    EXPECT_THROW(r.ReadFully(two, 2), ReaderError);
}

}  // namespace
}  // namespace kestrava
