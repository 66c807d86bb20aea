/*
 * Tests the QVD source through a whole ReadData run, on small files built here and on real ones
 * from the test data folder. Each test writes its files to the fixture's temporary folder, reads
 * them by a connection and compares the recorded rows, positions, names and log lines. The two
 * memory modes are held to the same results.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "reader/formats/testing/byte_builder.h"
#include "reader/formats/testing/qvd_fixtures.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::QvdFixture;
using testing::TBitRecord;
using testing::TBytes;
using K = TDataSourceType;

class QvdSourceTest : public testing::FormatSourceTest {
  protected:
    // `n` records of a region (one of two symbols) and a number whose code
    // is the record's number: the codes past the two symbols are empty.
    QString File(const QString& name, int n) {
        std::vector<QByteArray> records;
        for (int i = 0; i < n; ++i) {
            // The offsets and widths match the two fields below: bit 0 holds the region code, the
            // next 7 bits the number code, which leaves room for codes up to 127. Record 3 gets
            // region code 1 (South) and number code 3, which has no symbol and reads as empty
            // text.
            records.push_back(TBitRecord(1).Set(0, 1, i % 2).Set(1, 7, i).Bytes());
        }
        // Both fields are named Region on purpose, so that the tests see how a repeated name is
        // made unique.
        testing::WriteFile(Path(name),
                           QvdFixture({{"Region", 0, 1, 0, "ASCII", 2,
                                        TBytes().U8(4).Sz("North").U8(4).Sz("South").Bytes()},
                                       {"Region", 1, 7, 0, "INTEGER", 2,
                                        TBytes().U8(1).I32(10).U8(1).I32(20).Bytes()}},
                                      1, records));
        return Path(name);
    }

    TReaderConnection Qvd(const QString& file, bool less = false) {
        TReaderConnection c = Connection(K::dsQVD);
        c.SourceFile = file;
        c.ReduceMemory = less;
        return c;
    }
};

TEST_F(QvdSourceTest, FiveRecordsInBothModes) {
    // The number codes run from 0 to 4 and just 0 and 1 have symbols, hence 10, 20 and three empty
    // texts, while the region alternates.
    const QList<QStringList> expected = {
        {"North", "10"}, {"South", "20"}, {"North", ""}, {"South", ""}, {"North", ""}};
    for (const bool less : {false, true}) {
        ASSERT_TRUE(Read(Qvd(File(QStringLiteral("t.qvd"), 5), less)));
        EXPECT_EQ(rows_, expected);
        // Never null: an index outside the symbols is empty text.
        EXPECT_EQ(nulls_[4], (QList<bool>{false, false}));
        // The row is recorded before the source moves the position past it, so five rows see 0 to
        // 4 and the position ends at 5.
        EXPECT_EQ(positions_, (QList<std::int64_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(reader_.StatusInfo().Position, 5);
        EXPECT_EQ(reader_.StatusInfo().Max, 5);
        EXPECT_EQ(FieldNames(), (QStringList{"[Region]", "[Region_2]"}));
        EXPECT_EQ(reader_.FieldDescs[1].DataType, QStringLiteral("INTEGER"));
    }
    // With KeepFieldNames the header's names are taken as they are, without brackets and with the
    // repeat left in.
    reader_.KeepFieldNames = true;
    Read(Qvd(File(QStringLiteral("t.qvd"), 1)));
    EXPECT_EQ(FieldNames(), (QStringList{"Region", "Region"}));
}

// Files the producing program wrote (a public corpus of another QVD
// reader), read in both memory modes: numbers with their texts, big
// integers, and fields without values.
TEST_F(QvdSourceTest, RealFilesOfTheProducingProgram) {
    const QString dir = QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/qvd/");
    const QStringList doubles = {"1.2", "10.0",      "64", "0", "0", "0",
                                 "1",   "213.95625", "2",  "3", "5", "1000"};
    const QStringList big = {"3213821398129038",
                             "1241264654654",
                             "13213154565465464",
                             "8478784",
                             "37898975865",
                             "999999999",
                             "765765756865865",
                             "54455435435643",
                             "765765775",
                             "4354354343",
                             "240",
                             "64"};
    for (const bool less : {false, true}) {
        ASSERT_TRUE(Read(Qvd(dir + "test_qvd.qvd", less)));
        EXPECT_EQ(FieldNames(),
                  (QStringList{"[TEST.Month]", "[TEST.Quarter]", "[TEST.double]", "[TEST.big]"}));
        ASSERT_EQ(rows_.size(), 12);
        // Row i is month i + 1 in quarter i / 3 + 1: i = 5 gives month 6 and Q2.
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(rows_[i],
                      (QStringList{QString::number(i + 1), "Q" + QString::number(i / 3 + 1),
                                   doubles[i], big[i]}));
        }
        ASSERT_TRUE(Read(Qvd(dir + "test_qvd_null.qvd", less)));
        EXPECT_EQ(FieldNames(), (QStringList{"[Month]", "[Quarter]", "[some_null]", "[all Null]"}));
        ASSERT_EQ(rows_.size(), 12);
        for (int i = 0; i < 12; ++i) {
            // Months 4 to 6 (i from 3 to 5) have no value in the third column, and the last column
            // has none at all. QString() compares equal to an empty text, so this checks the texts
            // and not the null flags.
            const QString some = i >= 3 && i <= 5 ? QString() : doubles[i];
            EXPECT_EQ(rows_[i], (QStringList{QString::number(i + 1),
                                             "Q" + QString::number(i / 3 + 1), some, QString()}));
        }
    }
}

TEST_F(QvdSourceTest, AFileWithoutRecordsFiresNoData) {
    // The header is still read and the read succeeds; the record loop is just not entered.
    ASSERT_TRUE(Read(Qvd(File(QStringLiteral("t.qvd"), 0))));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
}

TEST_F(QvdSourceTest, RecordLimitAppliesToEachFile) {
    File(QStringLiteral("a.qvd"), 10);
    File(QStringLiteral("b.qvd"), 10);
    // The mask takes in both files of the folder, so the limit of 2 has to start again at the
    // second file: four rows in all, two from each.
    TReaderConnection c = Qvd(Path(QStringLiteral("a.qvd")));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.qvd");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"North", "10"}, {"South", "20"}, {"North", "10"}, {"South", "20"}}));
    // The limit is logged once for each file.
    EXPECT_EQ(Lines("Information").filter("Read first 2 records/lines/messages").size(), 2);
}

TEST_F(QvdSourceTest, AVanishedFileIsLoggedAndTheNextOneRead) {
    File(QStringLiteral("a.qvd"), 1);
    File(QStringLiteral("b.qvd"), 2);
    TReaderConnection c = Qvd(Path(QStringLiteral("a.qvd")));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.qvd");
    // Lets the callback delete one file only; without it the second file would be removed as well.
    bool removed = false;
    reader_.onSourceChanged = [&] {
        if (!removed) {
            removed = QFile::remove(reader_.Connection().SourceFile);
        }
    };
    Read(c);
    // File a has one record and b has two, so two rows show that a was the one removed and b was
    // read in full.
    EXPECT_EQ(rows_.size(), 2);
    EXPECT_TRUE(reader_.ErrorSeen());
    EXPECT_EQ(Lines("Error").size(), 1);
}

TEST_F(QvdSourceTest, EstimateIsTheHeadersFieldCount) {
    // The connection is set without a read, so the 2 comes from the header alone.
    reader_.SetConnection(Qvd(File(QStringLiteral("t.qvd"), 1)));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 2);
}

}  // namespace
}  // namespace kestrava
