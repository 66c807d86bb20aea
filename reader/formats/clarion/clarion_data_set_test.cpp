/*
 * Exercises TClarionDataSet on real files in a temporary directory, from opening and reading
 * through creating, editing and locking. Samples come from ClarionFixture bytes or from
 * CreateTable. Most writing tests then close the table and read it again, so that the comparison
 * is with what reached the disk and not with what the data set still holds in memory. One data set
 * serves a whole test, so options such as the password, exclusive use or OEM conversion must be
 * set before the open they are meant for. Record numbers count from 1, field indexes from 0.
 */
#include "reader/formats/clarion/clarion_data_set.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/rtl/format_settings.h"
#include "reader/formats/testing/clarion_sample.h"
#include "reader/reader_error.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::ClarionFixture;
using testing::ClarionSample;
using Mode = TClarionMemoStream::TMode;

// Goes past the data set to the raw bytes on disk, which is how enciphering, code pages and memo
// block layout are checked.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// For a String, size is the length. For a BCD, size counts the digits after the point and
// precision all digits: (2, 5) is stored as 3 before and 2 after.
TClarionFieldDef Def(const char* name, TClarionFieldClass c, int size = 0, int precision = 0) {
    TClarionFieldDef f;
    f.Name = QString::fromLatin1(name);
    f.FieldClass = c;
    f.Size = size;
    f.Precision = precision;
    return f;
}

// Members are destroyed in reverse order, so ds_ goes before dir_ removes the files and before
// settings_ ends.
class ClarionDataSetTest : public ::testing::Test {
  protected:
    // Dates and decimals are compared as text, so the format settings are fixed to keep the
    // machine's locale out of the results.
    ClarionDataSetTest() : settings_(rtl::FormatSettings::Invariant()) {
        ds_.SetBlobToCache(true);
    }

    // The memo file has the table's base name and lies beside it. Both are written anew on each
    // call, so a test starts from known bytes.
    QString Write(const ClarionFixture& t, const QByteArray& memo = testing::ClarionSampleMemo()) {
        testing::WriteFile(dir_.filePath(QStringLiteral("SAMPLE.MEM")), memo);
        const QString path = dir_.filePath(QStringLiteral("SAMPLE.DAT"));
        testing::WriteFile(path, t.Bytes());
        return path;
    }

    // Every record's field texts; `error` gets the failure's message.
    QList<QStringList> ReadAll(const QString& path, QString* error = nullptr) {
        // Tests call this several times on one data set; closing first makes Open read the file
        // afresh, with the options now set.
        ds_.Close();
        ds_.TableName = path;
        // Declared outside the try, so the records read before a failure are still returned. A
        // record that fails halfway is left out, since its values are added only once complete.
        QList<QStringList> rows;
        try {
            ds_.Open();
            for (; !ds_.Eof(); ds_.Next()) {
                QStringList values;
                for (int i = 0; i < ds_.FieldCount(); ++i) {
                    values << ds_.FieldText(i);
                }
                rows << values;
            }
        } catch (const ReaderError& e) {
            // A caller that passes no `error` expects success, so the exception then counts as a
            // test failure.
            if (error) {
                *error = e.Message();
            } else {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
        return rows;
    }

    // Opens the sample for writing.
    void OpenSample(std::optional<std::uint16_t> key = std::nullopt) {
        // Closed before Write replaces the files, so the data set does not hold the old ones open.
        ds_.Close();
        ds_.TableName = Write(ClarionSample(key));
        ds_.Open();
    }

    QString MemoPath() const { return dir_.filePath(QStringLiteral("SAMPLE.MEM")); }

    rtl::ScopedDefaultFormatSettings settings_;
    QTemporaryDir dir_;
    TClarionDataSet ds_;
};

TEST_F(ClarionDataSetTest, ReadsEveryFieldTypeAndMemo) {
    const QList<QStringList> rows = ReadAll(Write(ClarionSample()));
    // Four with the deleted record, since ReadAll does not skip it.
    ASSERT_EQ(rows.size(), 4);
    // The 260 letters take more than one memo block of 252 bytes. The memo is 300 bytes long, and
    // its 40 trailing blanks are not part of the text.
    EXPECT_EQ(rows[0], (QStringList{"1", "2021-03-15", "2.5", "Ann", "AB", "7", "-3", "-123.45",
                                    "xy", QString(260, u'm')}));
    // A date of 1 is the day after the base; blanks and a zero decimal.
    EXPECT_EQ(rows[1],
              (QStringList{"0", "1800-12-29", "0", "", "AB", "0", "0", "0", "xy", "short chain"}));
    // SMALL goes up to 255 and SHORT up to 32767: the one is an unsigned byte, the other a signed
    // 16-bit number.
    EXPECT_EQ(rows[3],
              (QStringList{"4", "", "-1.25", "Dan\u00e9", "AB", "255", "32767", "0.05", "xy", ""}));
    // The group has no field; the second NAME keeps its prefix.
    QStringList names;
    for (const TClarionFieldDef& f : ds_.FieldDefs()) {
        names << f.Name;
    }
    EXPECT_EQ(names, (QStringList{"ID", "BIRTHDAT", "RATE", "NAME", "CODE", "SMALL", "SHORT",
                                  "AMOUNT", "OTH:NAME", "NOTES"}));
    // AMOUNT has seven digits, two of them after the point, which leaves five before it and makes
    // 99999.99 its largest value.
    EXPECT_EQ(ds_.FieldDefs()[7].Precision, 7);
    EXPECT_EQ(ds_.FieldDefs()[7].Size, 2);
    EXPECT_EQ(ds_.FieldDefs()[9].Size, 300);
}

TEST_F(ClarionDataSetTest, DeletedRecordsAreReportedAndMemosEndInZeros) {
    ds_.TableName = Write(ClarionSample());
    ds_.Open();
    EXPECT_EQ(ds_.RecordCount(), 4);
    EXPECT_EQ(ds_.DeletedRecordCount(), 1);
    EXPECT_TRUE(ds_.IsTableHaveMemo());
    ds_.Next();
    const QByteArray memo = ds_.MemoBytes();
    // The memo always has its declared length of 300. Record 2's chain is a single block of 252
    // bytes, so the other 48 are filled with zeros.
    ASSERT_EQ(memo.size(), 300);
    EXPECT_EQ(memo.mid(252), QByteArray(48, '\0'));
    ds_.Next();
    // Record 3 is the deleted one. Its fields can still be read, and the deleted state excludes
    // the old one.
    EXPECT_TRUE(ds_.IsRecordDeleted());
    EXPECT_FALSE(ds_.IsRecordOld());
    EXPECT_EQ(ds_.FieldText(0), QStringLiteral("3"));
}

TEST_F(ClarionDataSetTest, ProtectedTablesNeedTheirPassword) {
    // The key of "secret": the start value and the code units of "sec".
    const std::uint16_t key = TClarionDataSet::kKeyStart + u's' + u'e' + u'c';
    const QString path = Write(ClarionSample(key));
    ds_.Password = QStringLiteral("secret");
    const QList<QStringList> rows = ReadAll(path);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][3], QStringLiteral("Ann"));
    EXPECT_TRUE(ds_.IsTableEncrypted());
    // The first ReadAll left the table open; each further call closes it, so the header is checked
    // again under the new password.
    for (const QString& password : {QStringLiteral("wrong!"), QString()}) {
        ds_.Password = password;
        QString error;
        ReadAll(path, &error);
        EXPECT_EQ(error, QStringLiteral("ERR_CT_STRANGE_ENCRYPT"));
    }
}

// Each case gives the rows that can be read before the failure and the failure's message. Damage
// to a header yields no rows, while damage further on leaves the records ahead of it readable.
TEST_F(ClarionDataSetTest, DamagedTables) {
    ClarionFixture badSignature = ClarionSample();
    badSignature.signature = 1;
    ClarionFixture outsideRecord = ClarionSample();
    // NAME is made longer than the room its record has left, so the field definitions contradict
    // the record length.
    outsideRecord.fields[3].length = 40;
    ClarionFixture missingRecords = ClarionSample();
    // The header now counts one record more than the file holds: four are read, and the fifth
    // fails.
    missingRecords.extraRecords = 1;
    // In the memo chain case the file has one block, enough for the first record; the second
    // record's pointer lies beyond it, hence one row. The cut header has 40 bytes, fewer than the
    // 85 that precede the field definitions.
    const struct {
        const char* what;
        QByteArray table;
        QByteArray memo;
        qsizetype rows;
        const char* message;
    } cases[] = {
        {"not a Clarion table", badSignature.Bytes(), {}, 0, "ERR_CT_INVALID_VERSION"},
        {"a field outside the record", outsideRecord.Bytes(), {}, 0, "Read error"},
        {"records past the end", missingRecords.Bytes(), testing::ClarionSampleMemo(), 4,
         "Read error"},
        {"bad memo signature", ClarionSample().Bytes(), testing::ClarionMemo({"x"}, 1), 0,
         "ERR_INVALID_MEMO_HEADER"},
        {"memo chain past the file", ClarionSample().Bytes(), testing::ClarionMemo({"x"}), 1,
         "Read error"},
        {"a cut header", ClarionSample().Bytes().left(40), {}, 0, "ERR_CT_INVALID_VERSION"},
    };
    for (const auto& c : cases) {
        testing::WriteFile(dir_.filePath(QStringLiteral("SAMPLE.MEM")), c.memo);
        const QString path = dir_.filePath(QStringLiteral("SAMPLE.DAT"));
        testing::WriteFile(path, c.table);
        QString error;
        EXPECT_EQ(ReadAll(path, &error).size(), c.rows) << c.what;
        EXPECT_EQ(error, QString::fromLatin1(c.message)) << c.what;
    }
}

TEST_F(ClarionDataSetTest, OemTextIsConverted) {
    // Without the conversion the same byte reads as e acute, as ReadsEveryFieldTypeAndMemo
    // expects.
    ds_.OemConvert = true;
    const QList<QStringList> rows = ReadAll(Write(ClarionSample()));
    ASSERT_EQ(rows.size(), 4);
    // 0xE9 is Theta in code page 437.
    EXPECT_EQ(rows[3][3], QStringLiteral("Dan\u0398"));
}

// --- Writing ---

TEST_F(ClarionDataSetTest, CreatedTablesTakeEveryFieldClass) {
    ds_.TableName = dir_.filePath(QStringLiteral("new.dat"));
    const std::vector<TClarionFieldDef> defs = {
        Def("Name", TClarionFieldClass::String, 12),  Def("Small", TClarionFieldClass::SmallInt),
        Def("Count", TClarionFieldClass::Integer),    Def("BirthDate", TClarionFieldClass::Date),
        Def("Rate", TClarionFieldClass::Float),       Def("Price", TClarionFieldClass::Currency),
        Def("Amount", TClarionFieldClass::BCD, 2, 5), Def("Notes", TClarionFieldClass::Memo),
    };
    // Creating needs exclusive access, and the refusal must come before anything else is tried.
    // FAIL also leaves the test at once, since the later steps rely on this one.
    try {
        ds_.CreateTable(defs);
        FAIL() << "created without exclusive access";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERR_NONEXLUSIVE_ACCESS"));
    }
    ds_.SetExclusive(true);
    ds_.CreateTable(defs);
    // CreateTable only writes the files; the caller opens the table itself.
    EXPECT_FALSE(ds_.Active());
    ds_.Open();
    try {
        ds_.CreateTable(defs);
        FAIL() << "created over an open table";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERR_ACTIVE_TABLE"));
    }
    EXPECT_TRUE(ds_.Eof());
    EXPECT_EQ(ds_.RecordCount(), 0);
    // The stored definitions count the memo too, so there are 8 here but only 7 in FieldDefs
    // below.
    EXPECT_EQ(ds_.CDSFieldCount(), 8);
    // The records start behind a header of 85 bytes and 27 bytes per field definition: 85 + 8 * 27
    // = 301.
    EXPECT_EQ(ds_.Header().Offset, 85 + 8 * 27);
    // The prefix comes from the file name, new.dat, in upper case.
    EXPECT_EQ(ds_.Header().FilPrefx, QByteArray("NEW"));
    // Names are stored with the prefix and padded with blanks to 16 characters: 4 for "NEW:", 9
    // for the name and 3 blanks.
    EXPECT_EQ(ds_.GetCDSFieldDefs(3).FldName, QByteArray("NEW:BIRTHDATE   "));
    // Type, length, digits before and after the point.
    const struct {
        int type, length, decSig, decDec;
    } stored[] = {{3, 12, 0, 0}, {6, 2, 0, 0},  {1, 4, 0, 0},  {1, 4, 0, 0},
                  {8, 8, 11, 4}, {8, 8, 13, 2}, {8, 3, 3, 2}, {0, 0, 0, 0}};
    // Field offsets start at 0 and run on without gaps, each being the sum of the lengths before
    // it.
    int offset = 0;
    for (int i = 0; i < 8; ++i) {
        const TFieldRecord& d = ds_.GetCDSFieldDefs(i);
        EXPECT_EQ(d.FldType, stored[i].type) << i;
        EXPECT_EQ(d.Length, stored[i].length) << i;
        EXPECT_EQ(d.DecSig, stored[i].decSig) << i;
        EXPECT_EQ(d.DecDec, stored[i].decDec) << i;
        EXPECT_EQ(d.FOffset, offset) << i;
        offset += d.Length;
    }
    // The lengths add up to 41, so RecLen is 46: a record has 5 bytes of its own besides its
    // fields.
    EXPECT_EQ(ds_.Header().RecLen, offset + 5);
    // A memo has no value in the record: that field is not presented.
    QStringList classes;
    for (const TClarionFieldDef& f : ds_.FieldDefs()) {
        classes << f.Name + u' ' + f.ClassName();
    }
    EXPECT_EQ(classes, (QStringList{"NAME TStringField", "SMALL TSmallintField",
                                    "COUNT TIntegerField", "BIRTHDATE TDateField",
                                    "RATE TBCDField", "PRICE TBCDField", "AMOUNT TBCDField"}));
}

// What the writer writes reads back as the texts it was given.
TEST_F(ClarionDataSetTest, AppendedRecordsReadBack) {
    ds_.TableName = dir_.filePath(QStringLiteral("new.dat"));
    ds_.SetExclusive(true);
    ds_.CreateTable({Def("Name", TClarionFieldClass::String, 6),
                     Def("Small", TClarionFieldClass::SmallInt),
                     Def("Count", TClarionFieldClass::Integer),
                     Def("BirthDate", TClarionFieldClass::Date),
                     Def("Amount", TClarionFieldClass::BCD, 2, 5)});
    ds_.Open();
    // The middle row checks that an empty date stays empty instead of becoming a day; the others
    // include the largest values of their types and day 1 of the calendar.
    const QList<QStringList> rows = {
        {"Ann", "-3", "2147483647", "2021-03-15", "-123.45"},
        {"", "0", "0", "", "0"},
        {"Dan\u00e9", "32767", "-7", "1800-12-29", "0.05"},
    };
    for (const QStringList& r : rows) {
        ds_.Append();
        for (int i = 0; i < r.size(); ++i) {
            ds_.SetFieldText(i, r[i]);
        }
        ds_.Post();
        EXPECT_TRUE(ds_.IsRecordNew());
    }
    // Post leaves the appended record current, so after three of them the record number is 3.
    EXPECT_EQ(ds_.RecNo(), 3);
    // Cut to the string's length; decimals rounded to their places.
    ds_.Append();
    ds_.SetFieldText(0, QStringLiteral("Longer than six"));
    ds_.SetFieldText(4, QStringLiteral("99.995"));
    // The 0.75 is a time of day, 18:00. A date field keeps only the day, so 2000-02-29 reads back.
    ds_.SetFieldDateTime(3, rtl::EncodeDate(2000, 2, 29) + 0.75);
    ds_.Post();
    ds_.Close();
    // SMALL and COUNT were never set and read as 0. 99.995 rounded to two places is 100.00, shown
    // without its zeros.
    const QList<QStringList> last = {{"Longer", "0", "0", "2000-02-29", "100"}};
    EXPECT_EQ(ReadAll(ds_.TableName), rows + last);
    EXPECT_EQ(ds_.RecordCount(), 4);
    EXPECT_EQ(ds_.Header().LogEOF, 4);
}

// Texts of every length up to the field's, the rest of which is blanks;
// inner blanks stay, trailing control bytes go.
TEST_F(ClarionDataSetTest, StringsLoseOnlyTheirTrailingBlanks) {
    ds_.TableName = dir_.filePath(QStringLiteral("new.dat"));
    ds_.SetExclusive(true);
    ds_.CreateTable({Def("Text", TClarionFieldClass::String, 20)});
    ds_.Open();
    QList<QStringList> expected;
    // Appends one record and notes the text it should read back as, which differs from the text
    // given where the end is trimmed.
    const auto add = [&](const QString& text, const QString& read) {
        ds_.Append();
        ds_.SetFieldText(0, text);
        ds_.Post();
        expected << QStringList{read};
    };
    // The blank goes in the last place but one, so an x still ends the text: n = 3 gives "x x". At
    // n = 20 the field is full and has no padding at all.
    for (int n = 1; n <= 20; ++n) {
        QString text(n, u'x');
        if (n >= 3) {
            text[n - 2] = u' ';
        }
        add(text, text);
    }
    add(QStringLiteral("ab\u0001\t"), QStringLiteral("ab"));
    // A text of nothing but blanks cannot be told from an empty one once it is padded.
    add(QStringLiteral("   "), QString());
    ds_.Close();
    EXPECT_EQ(ReadAll(ds_.TableName), expected);
}

// Covers text that is no number, fractions in whole-number fields, dates that do not exist or are
// in another order, and values just outside a range: 256 for SMALL, 32768 for SHORT, six digits
// before the point for AMOUNT.
TEST_F(ClarionDataSetTest, ValuesAFieldCannotHoldAreRefused) {
    OpenSample();
    ds_.Edit();
    const struct {
        int field;
        const char* text;
    } cases[] = {{0, "abc"},        {0, "1.5"},        {1, "2021-02-30"}, {1, "15.03.2021"},
                 {2, "x"},          {5, "256"},        {5, "-1"},         {6, "32768"},
                 {7, "100000.00"},  {7, "1e3"},        {7, "-"}};
    for (const auto& c : cases) {
        try {
            ds_.SetFieldText(c.field, QString::fromLatin1(c.text));
            ADD_FAILURE() << c.text << " taken";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid value for field %2")
                                       .arg(QString::fromLatin1(c.text),
                                            ds_.FieldDefs()[size_t(c.field)].Name));
        }
    }
    // Nothing of the record changed.
    ds_.Cancel();
    EXPECT_EQ(ds_.FieldText(7), QStringLiteral("-123.45"));
}

TEST_F(ClarionDataSetTest, EditAndDeleteWriteInPlace) {
    OpenSample();
    ds_.SetRecNo(3);
    ASSERT_TRUE(ds_.IsRecordDeleted());
    ds_.Edit();
    ds_.SetFieldText(3, QStringLiteral("Back"));
    // The new text is visible while still editing, before Post writes it.
    EXPECT_EQ(ds_.FieldText(3), QStringLiteral("Back"));
    ds_.Post();
    // A deleted record that is posted is revised; the count stays as it is.
    EXPECT_TRUE(ds_.IsRecordRevised());
    ds_.SetRecNo(1);
    // The second call finds the record already deleted and must not count it again: the sample's
    // one and this one make 2.
    ds_.Delete();
    ds_.Delete();
    EXPECT_EQ(ds_.DeletedRecordCount(), 2);
    EXPECT_EQ(ds_.State(), TClarionDataSet::TState::Browse);
    // Opening again shows that the count and the record marks were written to the file.
    ds_.Close();
    ds_.Open();
    EXPECT_EQ(ds_.DeletedRecordCount(), 2);
    // Open stands on record 1. Deleting changed only its mark, so the name is still there.
    EXPECT_TRUE(ds_.IsRecordDeleted());
    EXPECT_EQ(ds_.FieldText(3), QStringLiteral("Ann"));
    ds_.SetRecNo(3);
    EXPECT_EQ(ds_.FieldText(3), QStringLiteral("Back"));
    // Only field 3 was set, so the other fields of the posted record keep their values.
    EXPECT_EQ(ds_.FieldText(0), QStringLiteral("3"));
    EXPECT_FALSE(ds_.IsRecordDeleted());
}

TEST_F(ClarionDataSetTest, ProtectedTablesAreWrittenEnciphered) {
    // The sum is kept in 16 bits, so it wraps at 65536.
    const std::uint16_t key = TClarionDataSet::kKeyStart + u's' + u'e' + u'c';
    ds_.Password = QStringLiteral("secret");
    // The password is set first because OpenSample also opens the table.
    OpenSample(key);
    ds_.Append();
    ds_.SetFieldText(3, QStringLiteral("Eve"));
    ds_.SetFieldText(9, QStringLiteral("a protected memo"));
    ds_.Post();
    ds_.SetRecNo(2);
    ds_.Delete();
    ds_.Close();
    // Neither text may appear in plain form, in the data file or in the memo file.
    EXPECT_FALSE(FileBytes(ds_.TableName).contains("Eve"));
    EXPECT_FALSE(FileBytes(MemoPath()).contains("protected"));
    // The header's sum was written anew, or the table would not open.
    const QList<QStringList> rows = ReadAll(ds_.TableName);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4][3], QStringLiteral("Eve"));
    EXPECT_EQ(rows[4][9], QStringLiteral("a protected memo"));
    // A record that was not touched must still decipher after the header and its neighbours were
    // rewritten.
    EXPECT_EQ(rows[0][3], QStringLiteral("Ann"));
    EXPECT_EQ(ds_.DeletedRecordCount(), 2);
}

TEST_F(ClarionDataSetTest, MemosAreWrittenOverTheirOwnChain) {
    // Record 1's chain is blocks 1 and 3; block 2 is record 2's.
    const auto block = [](std::uint32_t next, const QByteArray& data) {
        return testing::TBytes().U32(next).Raw(ClarionFixture::Padded(data, 252)).Bytes();
    };
    // The memo file has a header of 6 bytes, then blocks of 256: 4 for the number of the next
    // block, 0 ending the chain, and 252 of data. The three blocks start at 6, 262 and 518.
    const QByteArray memo = testing::TBytes()
                                .U16(13133)
                                .U32(0)
                                .Raw(block(3, QByteArray(252, 'a')))
                                .Raw(block(0, "short chain"))
                                .Raw(block(0, QByteArray(48, 'b')))
                                .Bytes();
    ClarionFixture table = ClarionSample();
    // Byte 1 of a record is the low byte of its memo pointer; record 2 is moved to block 2 so that
    // it lies between record 1's two.
    table.records[1][1] = 2;
    ds_.TableName = Write(table, memo);
    ds_.Open();
    ds_.Edit();
    ds_.SetFieldText(9, QString(270, u'z'));
    ds_.Post();
    // Blocks 1 and 3 rewritten, block 2 as it was.
    const QByteArray written = FileBytes(MemoPath());
    // The 270 letters fill block 1 with 252 and leave 18 for block 3, where 234 blanks follow. The
    // two links are taken from the written file here and checked on their own below.
    EXPECT_EQ(written, memo.left(6) + written.mid(6, 4) + QByteArray(252, 'z') +
                           memo.mid(262, 256) + written.mid(518, 4) + QByteArray(18, 'z') +
                           QByteArray(234, ' '));
    EXPECT_EQ(written.mid(6, 4), QByteArray("\3\0\0\0", 4));
    EXPECT_EQ(written.mid(518, 4), QByteArray(4, '\0'));
    // Record 2's one block is too short for a memo of 300: new blocks.
    ds_.Next();
    ds_.Edit();
    ds_.SetFieldText(9, QStringLiteral("now two blocks"));
    ds_.Post();
    // A memo of 300 bytes needs two blocks whatever its text, so the file grows by 2 * 256 = 512
    // bytes.
    EXPECT_EQ(FileBytes(MemoPath()).size(), memo.size() + 2 * 256);
    // A blank memo takes no blocks of a record without one.
    ds_.Next();
    ds_.Edit();
    ds_.SetFieldText(9, QString());
    ds_.Post();
    // The size is the same as before the blank memo was posted, so nothing was added for it.
    EXPECT_EQ(FileBytes(MemoPath()).size(), memo.size() + 2 * 256);
    ds_.Close();
    const QList<QStringList> rows = ReadAll(ds_.TableName);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][9], QString(270, u'z'));
    EXPECT_EQ(rows[1][9], QStringLiteral("now two blocks"));
    EXPECT_EQ(rows[2][9], QString());
}

TEST_F(ClarionDataSetTest, MemoStreams) {
    OpenSample();
    TClarionMemoStream read = ds_.CreateBlobStream(9, Mode::Read);
    // The stream covers the memo's full 300 bytes, including padding that the field text leaves
    // out.
    EXPECT_EQ(read.GetBlobSize(), 300);
    char bytes[200];
    EXPECT_EQ(read.Read(bytes, 200), 200);
    // A read past the end returns what is left: 100 of the 200 asked for.
    EXPECT_EQ(read.Read(bytes, 200), 100);
    // The fixture's last block is padded with blanks.
    EXPECT_EQ(QByteArray(bytes, 100), QByteArray(60, 'm') + QByteArray(40, ' '));
    // The offset is added to the end, 300 - 10, and the new position is returned.
    EXPECT_EQ(read.Seek(-10, TClarionMemoStream::TSeekOrigin::End), 290);
    EXPECT_EQ(read.Read(bytes, 200), 10);
    EXPECT_THROW(read.Write("x", 1), ReaderError);
    EXPECT_THROW(ds_.CreateBlobStream(9, Mode::Write), ReaderError);  // not editing
    EXPECT_THROW(ds_.CreateBlobStream(3, Mode::Read), ReaderError);   // not a memo
    // Blocks count from 1 behind the 6-byte header, so block 3 is at 6 + 2 * 256 = 518.
    EXPECT_EQ(TClarionMemoStream::RPtrToOffset(3), 518);
    EXPECT_EQ(TClarionMemoStream::OffsetToRPtr(518), 3u);

    // A stream for reading and writing keeps what it does not overwrite.
    ds_.Edit();
    {
        // The inner scope destroys the stream before Post is called.
        TClarionMemoStream rw = ds_.CreateBlobStream(9, Mode::ReadWrite);
        rw.Seek(2, TClarionMemoStream::TSeekOrigin::Beginning);
        EXPECT_EQ(rw.Write("XY", 2), 2);
        EXPECT_TRUE(rw.Modified());
        rw.Seek(299, TClarionMemoStream::TSeekOrigin::Beginning);
        // Position 299 is the last byte of 300, so one of the three fits. A memo does not grow.
        EXPECT_EQ(rw.Write("123", 3), 1);
    }
    ds_.Post();
    EXPECT_EQ(ds_.MemoBytes().left(5), QByteArray("mmXYm"));
    EXPECT_EQ(ds_.MemoBytes().right(2), QByteArray(" 1"));
}

TEST_F(ClarionDataSetTest, ReadOnlyAndExclusiveOpens) {
    const QString path = Write(ClarionSample());
    ds_.TableName = path;
    // Set before Open, as the mode cannot be changed on an open table.
    ds_.SetReadOnly(true);
    ds_.Open();
    EXPECT_FALSE(ds_.CanModify());
    // Wrapped as functions so that one loop can check that all three ways of changing a table give
    // the same message.
    for (const auto& change : {std::function<void()>([&] { ds_.Edit(); }),
                               std::function<void()>([&] { ds_.Append(); }),
                               std::function<void()>([&] { ds_.Delete(); })}) {
        try {
            change();
            ADD_FAILURE() << "changed a read-only table";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot modify a read-only dataset"));
        }
    }
    EXPECT_THROW(ds_.SetReadOnly(false), ReaderError);  // only while closed
    // Shared users share the table; an exclusive one is kept out, and keeps
    // others out.
    TClarionDataSet other;
    // A second data set in the same process is a real rival, because the file lock belongs to each
    // open of the file and not to the process.
    other.TableName = path;
    other.Open();
    other.Close();
    other.SetExclusive(true);
    try {
        other.Open();
        ADD_FAILURE() << "opened exclusively beside a shared user";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File Is In Use:") + path);
    }
    // Gives up the shared lock, without which the exclusive open that follows would fail as well.
    ds_.Close();
    other.Open();
    // Even a read-only user is refused while the exclusive one has the table.
    EXPECT_THROW(ds_.Open(), ReaderError);
}

TEST_F(ClarionDataSetTest, OemTextIsWrittenInTheOemCodePage) {
    // Set before the open, and used in both directions: for the text written here and for reading
    // it back.
    ds_.OemConvert = true;
    OpenSample();
    ds_.Edit();
    ds_.SetFieldText(3, QStringLiteral("\u0398\u00e9\u20ac"));
    ds_.Post();
    ds_.Close();
    // Theta and e acute are in code page 437, the euro sign is not.
    EXPECT_TRUE(FileBytes(ds_.TableName).contains("\xE9\x82?"));
    // The euro sign was replaced by a question mark on writing and cannot be recovered.
    EXPECT_EQ(ReadAll(ds_.TableName)[0][3], QStringLiteral("\u0398\u00e9?"));
}

}  // namespace
}  // namespace kestrava
