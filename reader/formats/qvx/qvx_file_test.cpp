/*
 * Checks TQVXFile against QVX files put together byte by byte in memory, and against files it
 * writes itself. QvxHeader makes the header from a list of QvxField, TBytes appends the records,
 * and ReadAll saves the result to a temporary file and turns it back into rows of texts. The field
 * list and the record bytes must agree in order and width, since a record does not name its
 * fields. One reader object serves a whole test, so a read, even a failed one, has to leave it fit
 * for the next.
 */
#include "reader/formats/qvx/qvx_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "reader/formats/testing/byte_builder.h"
#include "reader/formats/testing/qvx_fixtures.h"
#include "reader/reader_error.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::QvxField;
using testing::QvxHeader;
using testing::TBytes;

// The invariant format settings stay in force for the life of the fixture, so the expected number
// and date texts do not depend on the machine's locale.
class QvxFileTest : public ::testing::Test {
  protected:
    QvxFileTest() : settings_(rtl::FormatSettings::Invariant()) {}

    // Reads every record of `bytes`; `error` gets the message of a failure.
    QList<QStringList> ReadAll(const QByteArray& bytes, QString* error = nullptr) {
        // Each call overwrites the same file. That works because the streams of the call before
        // were closed at its end.
        const QString path = dir_.filePath(QStringLiteral("t.qvx"));
        testing::WriteFile(path, bytes);
        file_.FileName = path;
        QList<QStringList> rows;
        try {
            file_.ReadHeader();
            // The row can be sized only after ReadHeader, which fills Fields. It is then reused
            // for each record, so a null that failed to clear its value would show the text of the
            // record before.
            TTrValues row(file_.Fields.size());
            while (!file_.ReadImportFile()->Eof()) {
                // The row is added before the result is looked at, so a record for which
                // ReadRecord answers false still counts. The Eof test in the loop condition ends
                // files whose records simply stop.
                const bool more = file_.ReadRecord(row);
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
            // A caller that passes no `error` expects a good file, so the exception becomes a test
            // failure. The rows read up to then are returned in both cases.
            if (error) {
                *error = e.Message();
            } else {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
        // Reached after success and failure alike. Closing leaves FileName, Fields, TableName and
        // the record number in place, and tests look at them after this call.
        file_.CloseStreams();
        return rows;
    }

    rtl::ScopedDefaultFormatSettings settings_;
    QTemporaryDir dir_;
    TQVXFile file_;
};

// One table over the field forms: every integer width signed and unsigned,
// both real widths, packed decimals, counted, zero-terminated and fixed texts
// with each null representation (the flag before the length) in UTF-8 and
// the 8-bit page, and every dual flag.
TEST_F(QvxFileTest, ReadsEveryFieldForm) {
    const std::vector<QvxField> fields = {
        {"s1", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 1},
        {"s2", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 2},
        {"s4", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 4},
        {"s8", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 8},
        {"u1", "QVX_UNSIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 1},
        {"u2", "QVX_UNSIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 2},
        {"u4", "QVX_UNSIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 4},
        {"u8", "QVX_UNSIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 8},
        {"r4", "QVX_IEEE_REAL", "QVX_FIX", "QVX_NULL_NEVER", 4},
        {"r8", "QVX_IEEE_REAL", "QVX_FIX", "QVX_NULL_NEVER", 8},
        {"bcd", "QVX_PACKED_BCD", "QVX_FIX", "QVX_NULL_NEVER", 34},
        {"i4n", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_FLAG_SUPPRESS_DATA", 4},
        {"i2u", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_FLAG_WITH_UNDEFINED_DATA", 2},
        {"t1", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_NEVER", 1},
        {"t2", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_ZERO_LENGTH", 2},
        {"t4s", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_FLAG_SUPPRESS_DATA", 4},
        {"t8u", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_FLAG_WITH_UNDEFINED_DATA", 8},
        {"tz", "QVX_TEXT", "QVX_ZERO_TERMINATED", "QVX_NULL_NEVER", 0},
        {"tza", "QVX_TEXT", "QVX_ZERO_TERMINATED", "QVX_NULL_FLAG_SUPPRESS_DATA", 0, "UNKNOWN",
         1252},
        {"tca", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_NEVER", 1, "UNKNOWN", 1252},
        {"tf", "QVX_TEXT", "QVX_FIX", "QVX_NULL_FLAG_WITH_UNDEFINED_DATA", 4},
        {"d", "QVX_QV_DUAL", "QVX_QV_SPECIAL", "QVX_NULL_NEVER", 0},
        {"dd", "QVX_QV_DUAL", "QVX_QV_SPECIAL", "QVX_NULL_NEVER", 0, "DATE"},
    };
    // Builds the 34 bytes of the bcd field: 20, a byte with the sign in its top bit and the
    // decimal places below it, then 32 bytes of digits, two to a byte, filled with zeros on the
    // left. For (true, 2, 01 23 45) the second byte is 0x82 and the digits 012345 with two places
    // read as -123.45.
    const auto bcd = [](bool negative, int places, QByteArray digits) {
        TBytes b;
        b.U8(20).U8(static_cast<std::uint8_t>((negative ? 0x80 : 0) | places));
        return b.Fill(32 - digits.size(), 0).Raw(digits).Bytes();
    };
    TBytes b;
    // From here the bytes follow `fields` strictly in order. In this file 0x1E stands before each
    // record and 0x1C after the last; one byte too many or too few would shift each later field.
    b.Raw(QvxHeader(fields));
    // Record 1: extremes, values and texts.
    b.U8(0x1E).Le<std::int8_t>(-128).I16(-2).I32(-3).I64(INT64_MIN);
    // The largest values of the three narrower widths would come out as -1 if read as signed. The
    // eight-byte value is above the signed maximum and odd, so a detour through a signed integer
    // or a double would show as well.
    b.U8(255).U16(65535).U32(4294967295u).U64(0x8000000000000001ull);
    // 1.1f is not exactly 1.1: widened to a double and printed with 15 significant digits it gives
    // 1.10000002384186.
    b.F32(1.1f).F64(-2.5).Raw(bcd(true, 2, QByteArray("\x01\x23\x45", 3)));
    b.U8(0).I32(7).U8(0).I16(-9);
    // The counts are in bytes: the two bytes c3 a9 make the one character é. The eight-byte count
    // 0x100000001 has 1 in its low half, and the expected text is the single z.
    b.U8(3).Raw("abc").U16(0).U8(0).U32(2).Raw("\xc3\xa9").U8(0).U64(0x100000001ull).Raw("z");
    // The same é is two bytes in the UTF-8 field and the single byte e9 in the two fields with
    // code page 1252. The fixed text fills its four bytes with two zeros, which must not appear in
    // "ab".
    b.Raw("caf\xc3\xa9").U8(0).U8(0).Raw("caf\xe9").U8(0).U8(2).Raw("\xe9t").U8(0).Raw("ab").U16(0);
    b.U8(1).I32(42);       // dual: 4-byte integer
    // The whole part counts days and the fraction is the time of day, so 42000.5 is noon on
    // 2014-12-27. The DATE attribute of `dd` makes it a date; the plain dual before it stays the
    // number 42.
    b.U8(2).F64(42000.5);  // dual date: a double
    // Record 2: nulls, empty texts and the text duals.
    b.U8(0x1E).Le<std::int8_t>(1).I16(2).I32(3).I64(4);
    b.U8(0).U16(0).U32(0).U64(0);
    b.F32(0).F64(1e20).Raw(bcd(false, 0, QByteArray()));
    // After the first flag no data follows. After the second, two bytes do, and they must be
    // skipped though the value is null: the 5 may neither show up nor be taken for the next field.
    b.U8(1).U8(1).I16(5);  // suppressed null; null with its undefined data
    // Two zero counts, a null without count or data, and a null whose count of 2 still has to be
    // obeyed to step over "xx".
    b.U8(0).U16(0).U8(1).U8(1).U64(2).Raw("xx");
    // An empty text, a null flag with no terminator after it, a zero count, and a null whose four
    // fixed bytes are passed over.
    b.U8(0).U8(1).U8(0).U8(1).Raw("wxyz");
    // With both a number and a text present, the text is the value that is shown.
    b.U8(6).F64(3.5).Sz(QStringLiteral("three and a half"));
    // The text also wins over the number in the DATE field, so no date is made of the 1.
    b.U8(5).I32(1).Sz(QStringLiteral("one"));
    // Record 3: the remaining dual flags.
    b.U8(0x1E).Fill(1 + 2 + 4 + 8 + 1 + 2 + 4 + 8, 0).F32(0).F64(0).Raw(bcd(false, 3, "\x10"));
    b.U8(0).I32(0).U8(0).I16(0);
    b.U8(0).U16(0).U8(0).U32(0).U8(0).U64(0);
    // In order: the terminator of `tz`, the flag and terminator of `tza`, the count of `tca`, and
    // the flag of `tf` before its four bytes. The flag is 0 this time, so "wxyz" is a value.
    b.U8(0).U8(0).U8(0).U8(0).U8(0).Raw("wxyz");
    // A dual of flag 0 is null and has nothing after the flag.
    b.U8(0);
    b.U8(4).Sz(QStringLiteral("text"));
    b.U8(0x1C);

    const QList<QStringList> rows = ReadAll(b.Bytes());
    // Stops the test here on a wrong count, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"-128",
                                    "-2",
                                    "-3",
                                    "-9223372036854775808",
                                    "255",
                                    "65535",
                                    "4294967295",
                                    "9223372036854775809",
                                    "1.10000002384186",
                                    "-2.5",
                                    "-123.45",
                                    "7",
                                    "-9",
                                    "abc",
                                    "",
                                    "\u00e9",
                                    "z",
                                    "caf\u00e9",
                                    "caf\u00e9",
                                    "\u00e9t",
                                    "ab",
                                    "42",
                                    "2014-12-27 12:00:00.000"}));
    EXPECT_EQ(rows[1], (QStringList{"1",
                                    "2",
                                    "3",
                                    "4",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "1E20",
                                    "0",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "three and a half",
                                    "one"}));
    EXPECT_EQ(rows[2].mid(10, 1), QStringList{"0.010"});
    // Positions 18 to 20 are `tza`, `tca` and `tf`; 21 and 22 are the duals.
    EXPECT_EQ(rows[2].mid(18, 3), (QStringList{"", "", "wxyz"}));
    EXPECT_EQ(rows[2].mid(21), (QStringList{"", "text"}));
    EXPECT_EQ(file_.CurrentRecordNo(), 3);
}

// A record cut short fails the read: the lengths and widths of the file are
// never trusted beyond its end.
TEST_F(QvxFileTest, ShortReadsAreReadErrors) {
    const QByteArray counted = QvxHeader({{"t", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_NEVER", 4}});
    const QByteArray integer =
        QvxHeader({{"i", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 8}});
    const QByteArray dual =
        QvxHeader({{"d", "QVX_QV_DUAL", "QVX_QV_SPECIAL", "QVX_NULL_NEVER", 0}});
    // Respectively: a count of 0x7FFFFFFF with two bytes behind it, four bytes of an eight-byte
    // integer, none of them, and a dual whose flag 2 calls for eight bytes where four are left.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"length past the end", TBytes().Raw(counted).U8(0x1E).U32(0x7FFFFFFF).Raw("ab").Bytes()},
        {"half an integer", TBytes().Raw(integer).U8(0x1E).I32(1).Bytes()},
        {"separator without a record", TBytes().Raw(integer).U8(0x1E).Bytes()},
        {"dual without its double", TBytes().Raw(dual).U8(0x1E).U8(2).I32(0).Bytes()},
    };
    for (const auto& c : cases) {
        QString error;
        // The same reader takes the four files in turn, so each pass also shows that it recovers
        // from the failed read before.
        ReadAll(c.bytes, &error);
        EXPECT_EQ(error, QStringLiteral("Read error")) << c.what;
    }
}

// A field is refused by type or by width: a blob, a fixed text of width 0, a three-byte integer
// and a two-byte real. The message names the field and its type.
TEST_F(QvxFileTest, UndecodableFieldFormsFailTheFile) {
    const struct {
        QvxField field;
        const char* message;
    } cases[] = {
        {{"Photo", "QVX_BLOB", "QVX_COUNTED", "QVX_NULL_NEVER", 4},
         "Unsupported QVX field form: Photo QVX_BLOB"},
        {{"Code", "QVX_TEXT", "QVX_FIX", "QVX_NULL_NEVER", 0},
         "Unsupported QVX field form: Code QVX_TEXT"},
        {{"Id", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 3},
         "Unsupported QVX field form: Id QVX_SIGNED_INTEGER"},
        {{"Rate", "QVX_IEEE_REAL", "QVX_FIX", "QVX_NULL_NEVER", 2},
         "Unsupported QVX field form: Rate QVX_IEEE_REAL"},
    };
    for (const auto& c : cases) {
        QString error;
        // A body follows the header, and the exact message tells a refused form from a short read,
        // which says "Read error". ReadAll catches failures of the header and of the records
        // alike, so the test leaves open which call refuses.
        ReadAll(TBytes().Raw(QvxHeader({c.field})).U8(0x1E).Fill(8, 1).U8(0x1C).Bytes(), &error);
        EXPECT_EQ(error, QString::fromLatin1(c.message));
    }
}

// Bytes without a table header, or a header without a field, are no table:
// the read fails instead of making rows out of whatever follows.
TEST_F(QvxFileTest, AFileWithoutAReadableHeaderFails) {
    QByteArray noise(200 * 1024, '\0');
    // The fixed start value gives the same noise in each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte of the state, as the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(state >> 24);
    }
    // The text case states its size of 19, 14 characters, a zero and four control bytes, because a
    // bare literal would end at the zero.
    const struct {
        const char* what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"text", QByteArray("not a qvx file\0\x1e\x1e\x1e\x1c", 19),
         "Cannot read the QVX header of %1: no QvxTableHeader"},
        {"noise", noise, "Cannot read the QVX header of %1: no QvxTableHeader"},
        {"no field", TBytes().Raw(QvxHeader({})).U8(0x1E).U8(0x1E).U8(0x1C).Bytes(),
         "The QVX header of %1 declares no field"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_TRUE(ReadAll(c.bytes, &error).isEmpty()) << c.what;
        // The expected message is completed here, since the path is known only once ReadAll has
        // set FileName.
        EXPECT_EQ(error, c.message.arg(file_.FileName)) << c.what;
    }
}

// SetXmlHeader takes the header as a string, so these checks need no file and no records.
TEST_F(QvxFileTest, HeaderElements) {
    const QvxField text{"A &amp; B", "QVX_TEXT", "QVX_COUNTED", "QVX_NULL_NEVER", 1};
    // Without CreateUtcTime and CodePage the header goes on with defaults.
    file_.SetXmlHeader(QString::fromUtf8(QvxHeader({text, text}, true, false)));
    ASSERT_EQ(file_.NumberOfFields(), 2);
    EXPECT_EQ(file_.Fields[0].FieldName, QStringLiteral("A & B"));
    EXPECT_EQ(file_.Fields[1].FTypeName, QStringLiteral("QVX_TEXT"));
    EXPECT_EQ(file_.Fields[1].CodePage, 65001);
    EXPECT_EQ(file_.TableName, QStringLiteral("T"));

    QString header = QString::fromUtf8(QvxHeader({text}));
    // The pattern includes the tag, so only the width changes. If the fixture laid the element out
    // differently, nothing would be replaced and the test would end in FAIL.
    header.replace(QStringLiteral("<ByteWidth>1<"), QStringLiteral("<ByteWidth>one<"));
    try {
        file_.SetXmlHeader(header);
        // FAIL returns from the test instead of throwing, so the handler below does not see it.
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid QVX header element ByteWidth: one"));
    }
    header = QString::fromUtf8(QvxHeader({text}));
    header.replace(QStringLiteral("QVX_COUNTED"), QStringLiteral("QVX_SOMETIMES"));
    EXPECT_THROW(file_.SetXmlHeader(header), ReaderError);
}

TEST_F(QvxFileTest, WithoutSeparatorsTheEndOfTheFileEndsTheRecords) {
    TBytes b;
    // The `false` asks for a header without record separators; the six bytes after it are three
    // records of two bytes each.
    b.Raw(QvxHeader({{"n", "QVX_SIGNED_INTEGER", "QVX_FIX", "QVX_NULL_NEVER", 2}}, false));
    b.I16(1).I16(2).I16(3);
    EXPECT_EQ(ReadAll(b.Bytes()), (QList<QStringList>{{"1"}, {"2"}, {"3"}}));
    TTrValues row(1);
    EXPECT_FALSE(file_.ReadRecord(row));  // nothing is open any more
}

// The fuzz target's seed is a sound file, so that the fuzzer starts from
// records that read, not from a read error.
TEST_F(QvxFileTest, TheFuzzSeedReadsWhole) {
    QFile seed(QStringLiteral(KESTRAVA_TESTDATA_DIR "/fuzz/fuzz_qvx/seed-dual-and-counted"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    // The last column mixes forms: numbers shown as dates in the first and third records, a text
    // in the second.
    EXPECT_EQ(ReadAll(seed.readAll()),
              (QList<QStringList>{{"0", "ab", "zz", "0", "2014-12-27 00:00:00.000"},
                                  {"1", "", "zz", "1.5", "one"},
                                  {"2", "ab", "zz", "3", "2014-12-29 00:00:00.000"}}));
}

// What the writer writes reads back as the values it was given, in file and
// in stream mode.
TEST_F(QvxFileTest, WrittenFilesReadBack) {
    // Shared by both writers. The field count is set before the fields are filled in, and the
    // table and field names hold characters that XML must escape.
    const auto setUp = [](TQVXFile& w) {
        w.TableName = QStringLiteral("Sales <2024>");
        w.SetNumberOfFields(3);
        w.Fields[0].FieldName = QStringLiteral("Name & Co");
        w.Fields[0].ValFieldType = TZubFieldType::dftString;
        w.Fields[1].FieldName = QStringLiteral("Amount");
        w.Fields[1].ValFieldType = TZubFieldType::dftFloat;
        w.Fields[2].FieldName = QStringLiteral("When");
        w.Fields[2].ValFieldType = TZubFieldType::dftDate;
        w.SetDualType(true);
    };
    // The second record is empty throughout, and the third puts texts into the number and date
    // fields; these must come back unchanged. So must the time in the first, without the ".000"
    // that a bare date number gets.
    const QList<QStringList> values = {
        {"caf\u00e9", "1.5", "2021-03-15 10:20:30"}, {"", "", ""}, {"x", "not a number", "never"}};
    const auto writeRecords = [&](TQVXFile& w) {
        w.WriteHeader();
        for (const QStringList& r : values) {
            for (int i = 0; i < 3; ++i) {
                w.AssignFieldValue2(i, r[i]);
            }
            w.WriteRecord();
        }
        // Finishing comes before the result is looked at, in file mode before the file is opened
        // again.
        w.FinishWriting();
    };

    TQVXFile w;
    w.FileName = dir_.filePath(QStringLiteral("w.qvx"));
    setUp(w);
    writeRecords(w);
    QFile f(w.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // ReadAll puts the bytes into a file of its own, so the writer's file is not touched while `w`
    // still exists.
    EXPECT_EQ(ReadAll(written), values);
    EXPECT_EQ(file_.TableName, QStringLiteral("Sales <2024>"));
    EXPECT_EQ(file_.Fields[0].FieldName, QStringLiteral("Name & Co"));
    EXPECT_EQ(file_.Fields[1].FTypeName, QStringLiteral("QVX_QV_DUAL"));

    // Stream mode writes no separators, and its header says so; the header
    // goes out on its own.
    TQVXFile s;
    s.WriteStream = true;
    QList<QByteArray> handed;
    // Set before writeRecords, because the header is the first thing handed over.
    s.onWriteToStream = [&](QIODevice& stream) { handed << stream.readAll(); };
    setUp(s);
    writeRecords(s);
    ASSERT_EQ(handed.size(), 2);
    // The zero byte closes the header. The records come as one second piece, and the two joined
    // are a complete file.
    EXPECT_TRUE(handed[0].endsWith('\0'));
    EXPECT_EQ(ReadAll(handed[0] + handed[1]), values);
}

}  // namespace
}  // namespace kestrava
