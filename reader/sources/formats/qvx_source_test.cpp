#include <gtest/gtest.h>

#include <QFile>

#include "reader/formats/testing/byte_builder.h"
#include "reader/formats/testing/qvx_fixtures.h"
#include "reader/reader_error.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::QvxHeader;
using testing::TBytes;
using K = TDataSourceType;

class QvxSourceTest : public testing::FormatSourceTest {
  protected:
    // A file of `n` records of an integer and a text, with or without the
    // separator bytes.
    QString File(const QString& name, int n, bool separators = true) {
        TBytes b;
        b.Raw(QvxHeader({{"Amount", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 4},
                         {"Amount", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_NEVER", 1}},
                        separators));
        for (int i = 1; i <= n; ++i) {
            if (separators) {
                b.U8(0x1E);
            }
            const QByteArray text = i % 2 ? QByteArray("odd") : QByteArray();
            b.I32(i).U8(static_cast<std::uint8_t>(text.size())).Raw(text);
        }
        if (separators) {
            b.U8(0x1C);
        }
        testing::WriteFile(Path(name), b.Bytes());
        return Path(name);
    }

    TReaderConnection Qvx(const QString& file) {
        TReaderConnection c = Connection(K::dsQVX);
        c.SourceFile = file;
        return c;
    }
};

TEST_F(QvxSourceTest, RecordsWithAndWithoutSeparatorBytes) {
    for (const bool separators : {true, false}) {
        ASSERT_TRUE(Read(Qvx(File(QStringLiteral("t.qvx"), 3, separators))));
        EXPECT_EQ(rows_, (QList<QStringList>{{"1", "odd"}, {"2", ""}, {"3", "odd"}}));
        // Never null: an empty value is empty text.
        EXPECT_EQ(nulls_[1], (QList<bool>{false, false}));
        // Position: the share of the file read before the record handed on.
        EXPECT_GT(positions_[2], positions_[1]);
        EXPECT_EQ(reader_.StatusInfo().Max, 3);
        EXPECT_EQ(reader_.StatusInfo().Position, 3);
        EXPECT_EQ(FieldNames(), (QStringList{"[Amount]", "[Amount_2]"}));
        EXPECT_EQ(reader_.FieldDescs[1].DataType, QStringLiteral("QVX_TEXT"));
        EXPECT_EQ(reader_.FieldDescs[1].Length, 20);
    }
    reader_.KeepFieldNames = true;
    Read(Qvx(File(QStringLiteral("t.qvx"), 1)));
    EXPECT_EQ(FieldNames(), (QStringList{"Amount", "Amount"}));
}

TEST_F(QvxSourceTest, AFileWithoutRecordsFiresNoData) {
    ASSERT_TRUE(Read(Qvx(File(QStringLiteral("t.qvx"), 0, false))));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
    EXPECT_EQ(reader_.StatusInfo().Max, 0);
    EXPECT_EQ(reader_.StatusInfo().Position, 0);
}

TEST_F(QvxSourceTest, RecordLimitAppliesToEachFile) {
    File(QStringLiteral("a.qvx"), 10);
    File(QStringLiteral("b.qvx"), 10);
    TReaderConnection c = Qvx(Path(QStringLiteral("a.qvx")));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.qvx");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", "odd"}, {"2", ""}, {"1", "odd"}, {"2", ""}}));
    EXPECT_EQ(Lines("Information").filter("Read first 2 records/lines/messages").size(), 2);
}

TEST_F(QvxSourceTest, StopFlagEndsTheReadAfterTheRecord) {
    stopAfter_ = 2;
    Read(Qvx(File(QStringLiteral("t.qvx"), 5)));
    EXPECT_EQ(rows_.size(), 2);
}

// A cut record fails the read; the rows before it were handed on.
TEST_F(QvxSourceTest, ADamagedFileKeepsTheRowsBefore) {
    const QString path = File(QStringLiteral("t.qvx"), 3);
    QFile f(path);
    ASSERT_TRUE(f.resize(f.size() - 4));
    try {
        Read(Qvx(path));
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read error"));
    }
    EXPECT_EQ(rows_.size(), 2);
    // The file was closed: it can be read again once mended.
    File(QStringLiteral("t.qvx"), 3);
    EXPECT_TRUE(Read(Qvx(path)));
    EXPECT_EQ(rows_.size(), 3);
}

// A file with separator bytes that stops before its end-of-data byte keeps
// its whole records and says that it may be cut short.
TEST_F(QvxSourceTest, AFileWithoutItsEndByteIsAWarning) {
    const struct {
        const char* what;
        int records;
        int cut;  // bytes taken off the end
        int rows;
        QStringList warnings;
    } cases[] = {
        {"whole", 3, 0, 3, {}},
        {"no end byte",
         3,
         1,
         3,
         {"Warning|QVX file %1 ends without its end-of-data byte after 3 record(s): it may be "
          "cut short"}},
        {"no record and no end byte",
         0,
         1,
         0,
         {"Warning|QVX file %1 ends without its end-of-data byte after 0 record(s): it may be "
          "cut short"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = File(QStringLiteral("t.qvx"), c.records);
        QFile f(path);
        ASSERT_TRUE(f.resize(f.size() - c.cut));
        ASSERT_TRUE(Read(Qvx(path)));
        EXPECT_EQ(rows_.size(), c.rows);
        QStringList expected;
        for (const QString& w : c.warnings) {
            expected << w.arg(path);
        }
        EXPECT_EQ(Lines("Warning"), expected);
    }
    // A read stopped before the end has not met the end and says nothing.
    stopAfter_ = 2;
    const QString path = File(QStringLiteral("t.qvx"), 2);
    QFile f(path);
    ASSERT_TRUE(f.resize(f.size() - 1));
    Read(Qvx(path));
    EXPECT_EQ(rows_.size(), 2);
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

// A file that went away after the search is an error; the next file is read.
TEST_F(QvxSourceTest, AVanishedFileIsLoggedAndTheNextOneRead) {
    File(QStringLiteral("a.qvx"), 1);
    File(QStringLiteral("b.qvx"), 2);
    TReaderConnection c = Qvx(Path(QStringLiteral("a.qvx")));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.qvx");
    bool removed = false;
    reader_.onSourceChanged = [&] {
        if (!removed) {
            removed = QFile::remove(reader_.Connection().SourceFile);
        }
    };
    Read(c);
    EXPECT_TRUE(removed);
    EXPECT_EQ(rows_.size(), 2);
    EXPECT_TRUE(reader_.ErrorSeen());
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].endsWith("File not found"));
}

TEST_F(QvxSourceTest, EstimateIsTheHeadersFieldCount) {
    reader_.SetConnection(Qvx(File(QStringLiteral("t.qvx"), 1)));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 2);
    reader_.SetConnection(Qvx(Path(QStringLiteral("missing.qvx"))));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 0);
}

}  // namespace
}  // namespace kestrava
