/*
 * Checks the Clarion source through whole reads. Each test writes sample tables into the fixture's
 * folder, builds a connection over them and calls Read, then compares the rows, null flags, log
 * lines and field descriptions that the fixture and its reader hold afterwards. The cases cover
 * layout and values, the record limit, the stop flag, a table that cannot be opened and one
 * without records.
 */
#include <gtest/gtest.h>

#include "reader/formats/testing/clarion_sample.h"
#include "reader/reader_error.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::ClarionSample;
using K = TDataSourceType;

class ClarionSourceTest : public testing::FormatSourceTest {
  protected:
    // The memo file shares the table's base name and holds the sample memo even when the table
    // itself was altered.
    void Table(const QString& name, const testing::ClarionFixture& t) {
        testing::WriteFile(Path(name + ".DAT"), t.Bytes());
        testing::WriteFile(Path(name + ".MEM"), testing::ClarionSampleMemo());
    }

    // `tables` may list several files separated by semicolons, read in the order given.
    TReaderConnection Clarion(const QString& tables) {
        TReaderConnection c = Connection(K::dsClarion);
        c.Directory = dir_.path();
        c.IsTable = true;
        c.Tables = tables;
        return c;
    }
};

TEST_F(ClarionSourceTest, RowsFieldsAndFigures) {
    Table(QStringLiteral("SAMPLE"), ClarionSample());
    ASSERT_TRUE(Read(Clarion(QStringLiteral("SAMPLE.DAT"))));
    // The deleted record is left out.
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[0].mid(0, 4), (QStringList{"1", "2021-03-15", "2.5", "Ann"}));
    EXPECT_EQ(rows_[2][0], QStringLiteral("4"));
    // An empty text is a null, a 0 is not.
    EXPECT_EQ(nulls_[1],
              (QList<bool>{false, false, false, true, false, false, false, false, false, false}));
    // The second field is the date: one without text is null too, not only an empty string.
    EXPECT_EQ(nulls_[2][1], true);
    EXPECT_EQ(FieldNames(),
              (QStringList{"[ID]", "[BIRTHDAT]", "[RATE]", "[NAME]", "[CODE]", "[SMALL]", "[SHORT]",
                           "[AMOUNT]", "[OTH:NAME]", "[NOTES]"}));
    QStringList types;
    for (const TODBCFieldDesc& d : reader_.FieldDescs) {
        types << d.DataType;
    }
    // These are the field class names without the leading T and the word Field, in upper case.
    EXPECT_EQ(types, (QStringList{"INTEGER", "DATE", "FLOAT", "STRING", "STRING", "SMALLINT",
                                  "SMALLINT", "BCD", "STRING", "MEMO"}));
    // A decimal: its precision is the size, its size the scale.
    EXPECT_EQ(reader_.FieldDescs[7].Length, 7);
    EXPECT_EQ(reader_.FieldDescs[7].Scale, 2);
    // A string has no precision, so its length is the defined size.
    EXPECT_EQ(reader_.FieldDescs[3].Length, 10);
    // The progress maximum counts live records only, in line with the three rows.
    EXPECT_EQ(reader_.StatusInfo().Max, 3);
    EXPECT_EQ(positions_, (QList<std::int64_t>{0, 2, 3}));
    EXPECT_TRUE(log_.contains("Information|Data Source has: 3 Record(s)"));

    // The same table again, now with names as the table spells them, without brackets.
    reader_.KeepFieldNames = true;
    Read(Clarion(QStringLiteral("SAMPLE.DAT")));
    EXPECT_EQ(FieldNames().first(), QStringLiteral("ID"));
}

TEST_F(ClarionSourceTest, RecordLimitAppliesToEachTable) {
    Table(QStringLiteral("A"), ClarionSample());
    Table(QStringLiteral("B"), ClarionSample());
    TReaderConnection c = Clarion(QStringLiteral("A.DAT;B.DAT"));
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c);
    // Two records from each of two tables make four rows, so rows_[2] is the first record of B and
    // its ID starts again at 1.
    ASSERT_EQ(rows_.size(), 4);
    EXPECT_EQ(rows_[2][0], QStringLiteral("1"));
    EXPECT_EQ(Lines("Information").filter("Read first 2 records/lines/messages").size(), 2);
}

TEST_F(ClarionSourceTest, StopFlagEndsTheReadAfterTheRecord) {
    Table(QStringLiteral("A"), ClarionSample());
    // The table is listed twice on purpose: a stop that ended only the current table would let the
    // second one add rows.
    stopAfter_ = 1;
    Read(Clarion(QStringLiteral("A.DAT;A.DAT")));
    EXPECT_EQ(rows_.size(), 1);
}

TEST_F(ClarionSourceTest, ATableThatIsNoClarionTableStopsTheRead) {
    testing::ClarionFixture bad = ClarionSample();
    // The altered signature makes Open fail. GOOD comes after it to show that the failure ends the
    // whole read and not just one table.
    bad.signature = 7;
    Table(QStringLiteral("BAD"), bad);
    Table(QStringLiteral("GOOD"), ClarionSample());
    try {
        Read(Clarion(QStringLiteral("BAD.DAT;GOOD.DAT")));
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERR_CT_INVALID_VERSION"));
    }
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(Lines("Error"), QStringList{"Error|ERR_CT_INVALID_VERSION"});
    EXPECT_TRUE(reader_.Cancel());
}

TEST_F(ClarionSourceTest, AnEmptyTableGivesNoRow) {
    testing::ClarionFixture empty = ClarionSample();
    empty.records.clear();
    // The deleted count is cleared along with the records so that the two agree.
    empty.numDels = 0;
    Table(QStringLiteral("EMPTY"), empty);
    Read(Clarion(QStringLiteral("EMPTY.DAT")));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
}

}  // namespace
}  // namespace kestrava
