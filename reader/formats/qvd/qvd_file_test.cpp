/*
 * Builds small QVD files in a temporary directory, or has the writer produce them, and compares
 * what TQvdFile reads back with fixed row texts, field flags, log lines and error messages.
 * FiveRecords and kFiveRows belong together: one holds the packed codes, the other the texts they
 * must decode to, so a change to either needs the matching change in the other. ReadAll runs the
 * whole reading sequence in either memory mode, from SetFileName to CloseStreams. Tests that need
 * raw records, or must know which call throws, make those calls themselves in the same order.
 */
#include "reader/formats/qvd/qvd_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <limits>

#include "platform/rtl/format_settings.h"
#include "reader/formats/testing/byte_builder.h"
#include "reader/formats/testing/qvd_fixtures.h"
#include "reader/reader_error.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::QvdFixture;
using testing::QvdFixtureField;
using testing::TBitRecord;
using testing::TBytes;

// Five records over the symbol kinds and bit layouts that matter: a 24-bit
// field at bit offset 7 with a large negative bias, a DATE field of integer
// and text symbols, Bias -2 with codes 0, 1 and 2, a field of bit width 0,
// and doubles and duals.
QByteArray FiveRecords(int extraRecords = 0) {
    // Each symbol starts with a kind byte: 1 for a 32-bit integer, 2 for a double, 4 for a
    // zero-ended text, 5 and 6 for an integer or a double followed by its text. The bit ranges
    // adjoin: Amount starts at 35, where Nul ends (33 + 2), because One takes no bits.
    const std::vector<QvdFixtureField> fields = {
        {"Region", 0, 7, 0, "ASCII", 3,
         TBytes().U8(4).Sz("North").U8(4).Sz("South").U8(4).Sz("East").Bytes()},
        {"Wide", 7, 24, -0xABCDEE, "UNKNOWN", 2, TBytes().U8(4).Sz("w0").U8(4).Sz("w1").Bytes()},
        {"Day", 31, 2, 0, "DATE", 3,
         TBytes().U8(1).I32(42000).U8(4).Sz("43831").U8(4).Sz("n/a").Bytes()},
        {"Nul", 33, 2, -2, "UNKNOWN", 1, TBytes().U8(4).Sz("first").Bytes()},
        {"One", 35, 0, 0, "UNKNOWN", 1, TBytes().U8(5).I32(9).Sz("only").Bytes()},
        {"Amount", 35, 5, 0, "REAL", 4,
         TBytes().U8(2).F64(1.5).U8(2).F64(2).U8(6).F64(6).Sz("six").U8(1).I32(-7).Bytes()},
    };
    // These are stored codes, not symbol indexes; the field's bias is added on reading. Wide
    // 0xABCDEF with bias -0xABCDEE gives index 1, "w1", while code 0 gives a negative index and
    // 0xFFFFFF one far past the two symbols, both of which read as empty.
    const struct {
        int region, wide, day, nul, amount;
    } codes[] = {{0, 0xABCDEE, 0, 0, 0},
                 {1, 0xABCDEF, 1, 1, 1},
                 {2, 0, 2, 2, 2},
                 {5, 0xFFFFFF, 3, 3, 3},
                 {0, 0xABCDEE, 0, 2, 31}};
    std::vector<QByteArray> records;
    for (const auto& c : codes) {
        // One gets no Set call: with a width of 0 its code is 0 in every record, which gives
        // symbol 0, "only". The other widths add up to 7 + 24 + 2 + 2 + 5 = 40 bits, exactly the
        // five bytes.
        records.push_back(TBitRecord(5)
                              .Set(0, 7, c.region)
                              .Set(7, 24, c.wide)
                              .Set(31, 2, c.day)
                              .Set(33, 2, c.nul)
                              .Set(35, 5, c.amount)
                              .Bytes());
    }
    return QvdFixture(fields, 5, records, {.extraRecords = extraRecords});
}

// An index outside the symbol table gives an empty text, not an error. In the Nul column codes 0
// and 1 become -2 and -1 and read as empty, code 2 becomes 0 and reads "first", and code 3 becomes
// 1, past the only symbol. In the Day column the number 42000 and the text "43831" both come out
// as dates, while "n/a" stays as it is.
const QList<QStringList> kFiveRows = {
    {"North", "w0", "2014-12-27 00:00:00.000", "", "only", "1.5"},
    {"South", "w1", "2020-01-01 00:00:00.000", "", "only", "2"},
    {"East", "", "n/a", "first", "only", "six"},
    {"", "", "", "", "only", "-7"},
    {"North", "w0", "2014-12-27 00:00:00.000", "first", "only", ""},
};

// Member order matters here: members are destroyed in reverse, so file_ lets go of its streams
// before dir_ removes the directory.
class QvdFileTest : public ::testing::Test {
  protected:
    // The expected texts hold decimal points and fixed date forms, so the default format settings
    // must not depend on the machine's locale.
    QvdFileTest() : settings_(rtl::FormatSettings::Invariant()) {}

    // The name is the same for every call, so a test has one fixture file at a time and must
    // finish reading it before writing the next.
    QString Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("t.qvd"));
        testing::WriteFile(path, bytes);
        return path;
    }

    // Every record in the mode asked for; `error` gets a failure's message.
    QList<QStringList> ReadAll(const QString& path, bool less, QString* error = nullptr) {
        file_.SetFileName(path);
        QList<QStringList> rows;
        try {
            file_.ReadHeader();
            // ReadPointers returns nothing and ReadValues a bool; the cast to void gives both
            // branches the one type the conditional operator needs.
            less ? file_.ReadPointers() : void(file_.ReadValues());
            // The row can be sized only after ReadHeader has filled Fields. It is reused for all
            // records, so a text left over from the record before would show up as a wrong value.
            TTrValues row(file_.Fields.size());
            // This test keeps a file with NoOfRecords 0 from asking for a record at all; the break
            // below ends the loop after the last record, whose read succeeds but answers false.
            while (file_.CurrentRecordNo() < file_.NoOfRecords) {
                const bool more = less ? file_.ReadRecordLess(row) : file_.ReadRecord(row);
                QStringList values;
                for (const TTrValue& v : row) {
                    values << v.StrValue;
                }
                rows << values;
                if (!more) {
                    break;
                }
            }
        } catch (const ReaderError& e) {
            // A caller that passes `error` expects a failure and still gets the rows read before
            // it. Without it, a ReaderError fails the test.
            if (error) {
                *error = e.Message();
            } else {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
        // Reached after a failure too, so the next ReadAll on the same object starts clean. The
        // header fields outlive this call, and tests inspect them afterwards.
        file_.CloseStreams();
        return rows;
    }

    rtl::ScopedDefaultFormatSettings settings_;
    QTemporaryDir dir_;
    TQvdFile file_;
};

TEST_F(QvdFileTest, BothMemoryModesGiveTheSameRows) {
    const QString path = Write(FiveRecords());
    for (const bool less : {false, true}) {
        EXPECT_EQ(ReadAll(path, less), kFiveRows) << "reduced memory: " << less;
    }
    EXPECT_EQ(file_.Fields[2].FTypeName, QStringLiteral("DATE"));
    EXPECT_TRUE(file_.Fields[2].IsDate);
    EXPECT_EQ(file_.NoOfRecords, 5);
}

// More symbols than the reduced-memory mode keeps at hand, met in an order
// that keeps replacing the texts it holds.
TEST_F(QvdFileTest, BothMemoryModesAgreeOnManySymbols) {
    constexpr int kSymbols = 3000;
    TBytes symbols;
    for (int s = 0; s < kSymbols; ++s) {
        symbols.U8(4).Sz(QStringLiteral("s%1").arg(s));
    }
    std::vector<QByteArray> records;
    QList<QStringList> expected;
    for (int r = 0; r < 5000; ++r) {
        // Steps of 1031 make neighbouring records ask for distant symbols: 0, 1031, 2062, then
        // 3093 % 3005 = 88. Indexes 3000 to 3004 have no symbol and must read as empty; the 12-bit
        // code has room for them, as it reaches 4095.
        const int index = (r * 1031 + r / 7) % (kSymbols + 5);  // some past the table
        records.push_back(TBitRecord(2).Set(0, 12, std::uint64_t(index)).Bytes());
        expected << QStringList{index < kSymbols ? QStringLiteral("s%1").arg(index) : QString()};
    }
    const QString path =
        Write(QvdFixture({{"F", 0, 12, 0, "ASCII", kSymbols, symbols.Bytes()}}, 2, records));
    for (const bool less : {false, true}) {
        EXPECT_EQ(ReadAll(path, less), expected) << "reduced memory: " << less;
    }
}

TEST_F(QvdFileTest, SymbolKindsAreNoted) {
    ReadAll(Write(FiveRecords()), false);
    const TQvdField& amount = file_.Fields[5];
    // The field's kind is that of its first symbol, 1.5, a plain double. The dual and the integer
    // after it make the kind unstable, yet the field still counts as a float one.
    EXPECT_EQ(amount.FFieldType, 2);
    EXPECT_FALSE(amount.FFieldTypeStable);
    EXPECT_TRUE(amount.HasDouble && amount.HasDoublePlusString && amount.Has32bitInteger);
    EXPECT_EQ(amount.ValFieldType, TZubFieldType::dftFloat);
    EXPECT_EQ(file_.Fields[0].ValFieldType, TZubFieldType::dftString);
    // A text among a date field's numbers makes it a text field.
    EXPECT_EQ(file_.Fields[2].ValFieldType, TZubFieldType::dftString);
}

// A header that promises more records than the file holds: the records
// there are read, the next one is a read error.
TEST_F(QvdFileTest, NoRecordBeyondTheFile) {
    QString error;
    // The header claims six records and the file holds five. The surplus passes ReadHeader and
    // shows only when the sixth record is read, so the five good rows come first.
    EXPECT_EQ(ReadAll(Write(FiveRecords(1)), false, &error), kFiveRows);
    EXPECT_EQ(error, QStringLiteral("Read error"));

    // NoOfRecords 0: a ReadRecord call still wants one record's bytes.
    file_.SetFileName(Write(QvdFixture({{"F", 0, 8, 0, "UNKNOWN", 0, {}}}, 1, {})));
    file_.ReadHeader();
    file_.ReadValues();
    TTrValues row(1);
    // Called directly, because the loop in ReadAll would not ask for a record when the header
    // counts none.
    EXPECT_THROW(file_.ReadRecord(row), ReaderError);
}

// The raw record reads hand on the records' bytes as stored.
TEST_F(QvdFileTest, RawRecordReads) {
    const QByteArray bytes = FiveRecords();
    // The record area ends the file, so the last 25 bytes are the five records of five bytes.
    const QByteArray records = bytes.right(5 * 5);
    file_.SetFileName(Write(bytes));
    file_.ReadHeader();
    // Amount is the last field with a bit offset of at least 1, which gives 35 + 5.
    EXPECT_EQ(file_.GetEndOfData(), 40);
    file_.ReadValues();
    std::vector<std::uint8_t> buffer;
    EXPECT_TRUE(file_.ReadBuffer(buffer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size())),
              records.left(5));
    // ReadRecords goes back to the first record, so all five come again although ReadBuffer has
    // already taken one. The record number is not reset but added to: 1 + 5 = 6.
    EXPECT_FALSE(file_.ReadRecords(buffer, 5));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size())),
              records);
    EXPECT_EQ(file_.CurrentRecordNo(), 6);
    // Six records need 30 bytes from the first record on, and only 25 are there.
    EXPECT_THROW(file_.ReadRecords(buffer, 6), ReaderError);
    // The last record is the last one that answers false.
    file_.SetFileName(Write(bytes));
    file_.ReadHeader();
    file_.ReadValues();
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(file_.ReadBuffer(buffer)) << i;
    }
    // False here means that nothing follows, not that the read failed: the fifth record has been
    // delivered. Only the call after it throws.
    EXPECT_FALSE(file_.ReadBuffer(buffer));
    EXPECT_THROW(file_.ReadBuffer(buffer), ReaderError);
}

TEST_F(QvdFileTest, DamagedHeadersAndLayouts) {
    const QvdFixtureField text{"F", 0, 8, 0, "UNKNOWN", 1, TBytes().U8(4).Sz("x").Bytes()};
    const QByteArray record = QByteArray(1, '\0');
    // Wraps one field in a file with a single all-zero record. A record size of 9 gives 72 bits,
    // so a width of 65 fits the record and only the 64-bit window can rule it out.
    const auto with = [&](QvdFixtureField f, int recordSize = 1) {
        return QvdFixture({f}, recordSize, {QByteArray(recordSize, '\0')});
    };
    QvdFixtureField beyondRecord = text;
    beyondRecord.bitOffset = 1;
    QvdFixtureField tooManySymbols = text;
    tooManySymbols.noOfSymbols = 1000;
    QvdFixtureField unterminated = text;
    unterminated.symbols = TBytes().U8(4).Raw("xyz").Bytes();
    QvdFixtureField shortDouble = text;
    shortDouble.symbols = TBytes().U8(2).I32(1).Bytes();
    QvdFixtureField tooWide = text;
    tooWide.bitWidth = 65;
    QvdFixtureField widest = text;
    widest.bitOffset = 7;
    // Offset 7 plus this width exceeds the 32-bit range, so a sum taken in 32 bits would overflow
    // instead of exceeding the record's 72 bits.
    widest.bitWidth = std::numeric_limits<std::int32_t>::max();
    QvdFixtureField negativeWidth = text;
    // A negative width keeps offset plus width below the record's end, so a check of the upper
    // bound alone would let it through.
    negativeWidth.bitWidth = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"bits past the record", with(beyondRecord), "Read error"},
        {"bits wider than the window", with(tooWide, 9), "Read error"},
        {"the largest width", with(widest, 9), "Read error"},
        {"the most negative width", with(negativeWidth, 9), "Read error"},
        {"more symbols than bytes", with(tooManySymbols), "Read error"},
        {"text without its zero", with(unterminated), "Read error"},
        {"double cut short", with(shortDouble), "Read error"},
        {"no build number", QvdFixture({text}, 1, {record}, {.buildNo = false}),
         "Invalid QVD header element QvBuildNo: "},
        {"symbols past the file", with(text).left(with(text).size() - 3), "Read error"},
    };
    for (const auto& c : cases) {
        QString error;
        // No row may come out of a damaged file, and the message must match exactly. ReadAll does
        // not tell whether the header or the symbols were refused.
        EXPECT_TRUE(ReadAll(Write(c.bytes), false, &error).isEmpty()) << c.what;
        EXPECT_EQ(error, QString::fromLatin1(c.message)) << c.what;
    }
    // Without CreateUtcTime the header reads.
    EXPECT_EQ(ReadAll(Write(QvdFixture({text}, 1, {record}, {.createTime = false})), false),
              QList<QStringList>{{"x"}});
}

// Sizes and counts a header claims are held against the file's bytes when the
// header is read, before they size a buffer: a record or a symbol table
// larger than the file is a read error at once.
TEST_F(QvdFileTest, HeaderSizesAreCheckedAgainstTheFile) {
    const QvdFixtureField text{"F", 0, 8, 0, "UNKNOWN", 1, TBytes().U8(4).Sz("x").Bytes()};
    QvdFixtureField manySymbols = text;
    manySymbols.noOfSymbols = 2147483647;
    QvdFixtureField fewSymbolBytes = text;
    // The table has three bytes: the kind, "x" and the zero. Even an empty text takes two, its
    // kind and its zero, so two symbols need at least four.
    fewSymbolBytes.noOfSymbols = 2;
    const QByteArray record(1, '\0');
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"record size", QvdFixture({text}, 2147483647, {record})},
        {"record size past the record area", QvdFixture({text}, 3, {record})},
        {"symbol count", QvdFixture({manySymbols}, 1, {record})},
        {"two symbols in three bytes", QvdFixture({fewSymbolBytes}, 1, {record})},
    };
    for (const auto& c : cases) {
        file_.SetFileName(Write(c.bytes));
        try {
            // ReadHeader is called alone so that the error must come from it and not from a later
            // step, as it could in ReadAll.
            file_.ReadHeader();
            ADD_FAILURE() << c.what << ": the header was taken";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Read error")) << c.what;
        }
        file_.CloseStreams();
    }
    // A record size no record needs, since there is none: the header reads.
    file_.SetFileName(Write(QvdFixture({text}, 2147483647, {}, {})));
    EXPECT_NO_THROW(file_.ReadHeader());
    EXPECT_NO_THROW(file_.ReadValues());
    TTrValues row(1);
    EXPECT_THROW(file_.ReadRecord(row), ReaderError);
}

// What the writer writes reads back as the values it was given.
TEST_F(QvdFileTest, WrittenFilesReadBack) {
    // The first and third records share a text, so two records point at one symbol. Its & and <
    // lie in a symbol table, outside the XML header, and must come back unchanged. The last column
    // is empty throughout.
    const QList<QStringList> values = {
        {"caf\u00e9 & <co>", "1.5", "2021-03-15 10:20:30.000", ""},
        {"", "-2", "1999-12-31 00:00:00.000", ""},
        {"caf\u00e9 & <co>", "1E20", "", ""},
    };
    TQvdFile w;
    QStringList log;
    w.WriteToLog = [&](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; };
    w.SetFileName(dir_.filePath(QStringLiteral("w.qvd")));
    w.TableName = QStringLiteral("Sales");
    w.SetNumberOfFields(4);
    const TZubFieldType types[] = {TZubFieldType::dftString, TZubFieldType::dftFloat,
                                   TZubFieldType::dftDate, TZubFieldType::dftString};
    for (int i = 0; i < 4; ++i) {
        w.Fields[size_t(i)].FieldName = QStringLiteral("F%1").arg(i);
        w.Fields[size_t(i)].ValFieldType = types[i];
    }
    // The field names and types are set before this call. Each record then takes one assignment
    // per field before WriteRecord.
    w.StartWriting();
    for (const QStringList& r : values) {
        for (int i = 0; i < 4; ++i) {
            w.AssignFieldValueString(i, r[i]);
        }
        w.WriteRecord();
    }
    // The count is set by the caller, and before FinishWriting, which writes the header.
    w.NoOfRecords = static_cast<std::int32_t>(values.size());
    w.FinishWriting();
    // The whole log is compared, so a conversion message would fail the test too; the empty date
    // in the third record must not cause one.
    EXPECT_EQ(log,
              (QStringList{"Information|Writing list of values", "Information|Generating headers",
                           "Information|Writing data", "Information|Done writing data"}));
    for (const bool less : {false, true}) {
        EXPECT_EQ(ReadAll(w.FileName(), less), values);
    }
    EXPECT_EQ(file_.TableName, QStringLiteral("Sales"));
    // The all-empty field has Bias -2; the last field fills the record to a
    // whole byte.
    EXPECT_EQ(file_.Fields[3].Bias, -2);
    const TQvdField& last = file_.Fields[3];
    EXPECT_EQ((last.BitOffset + last.BitWidth) % 8, 0);
    EXPECT_EQ(file_.RecordByteSize * 8, last.BitOffset + last.BitWidth);
    // A dftDate field is written with the type TIMESTAMP, and its values keep their time of day.
    EXPECT_EQ(file_.Fields[2].FTypeName, QStringLiteral("TIMESTAMP"));
}

TEST_F(QvdFileTest, WriterLogsValuesThatAreNoNumber) {
    TQvdFile w;
    QStringList log;
    w.WriteToLog = [&](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; };
    w.SetFileName(dir_.filePath(QStringLiteral("w.qvd")));
    w.SetNumberOfFields(1);
    w.Fields[0].FieldName = QStringLiteral("N");
    w.Fields[0].ValFieldType = TZubFieldType::dftFloat;
    w.StartWriting();
    w.AssignFieldValueString(0, QStringLiteral("abc"));
    w.WriteRecord();
    w.NoOfRecords = 1;
    w.FinishWriting();
    // The log also holds the progress lines, so the test looks for this one entry only. The bad
    // value does not stop the writer: the record is kept and the field reads back as 0.
    EXPECT_TRUE(log.contains("E|Failed to convert value: abc to number for field: N"));
    EXPECT_EQ(ReadAll(w.FileName(), false), QList<QStringList>{{"0"}});
}

}  // namespace
}  // namespace kestrava
