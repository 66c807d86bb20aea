#include "reader/formats/clarion/clarion_data_set.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/rtl/format_settings.h"
#include "reader/formats/testing/clarion_sample.h"
#include "reader/reader_error.h"
#include "reader/testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::ClarionFixture;
using testing::ClarionSample;

class ClarionDataSetTest : public ::testing::Test {
  protected:
    ClarionDataSetTest() : settings_(rtl::FormatSettings::Invariant()) {}

    QString Write(const ClarionFixture& t, const QByteArray& memo = testing::ClarionSampleMemo()) {
        testing::WriteFile(dir_.filePath(QStringLiteral("SAMPLE.MEM")), memo);
        const QString path = dir_.filePath(QStringLiteral("SAMPLE.DAT"));
        testing::WriteFile(path, t.Bytes());
        return path;
    }

    // Every record's field texts; `error` gets the failure's message.
    QList<QStringList> ReadAll(const QString& path, QString* error = nullptr) {
        ds_.TableName = path;
        ds_.BlobToCache = true;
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
            if (error) {
                *error = e.Message();
            } else {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
        return rows;
    }

    rtl::ScopedDefaultFormatSettings settings_;
    QTemporaryDir dir_;
    TClarionDataSet ds_;
};

TEST_F(ClarionDataSetTest, ReadsEveryFieldTypeAndMemo) {
    const QList<QStringList> rows = ReadAll(Write(ClarionSample()));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (QStringList{"1", "2021-03-15", "2.5", "Ann", "AB", "7", "-3", "-123.45",
                                    "xy", QString(260, u'm')}));
    // A date of 1 is the day after the base; blanks and a zero decimal.
    EXPECT_EQ(rows[1],
              (QStringList{"0", "1800-12-29", "0", "", "AB", "0", "0", "0", "xy", "short chain"}));
    EXPECT_EQ(rows[3],
              (QStringList{"4", "", "-1.25", "Dan\u00e9", "AB", "255", "32767", "0.05", "xy", ""}));
    // The group has no field; the second NAME keeps its prefix.
    QStringList names;
    for (const TClarionFieldDef& f : ds_.FieldDefs()) {
        names << f.Name;
    }
    EXPECT_EQ(names, (QStringList{"ID", "BIRTHDAT", "RATE", "NAME", "CODE", "SMALL", "SHORT",
                                  "AMOUNT", "OTH:NAME", "NOTES"}));
    EXPECT_EQ(ds_.FieldDefs()[7].Precision, 7);
    EXPECT_EQ(ds_.FieldDefs()[7].Size, 2);
    EXPECT_EQ(ds_.FieldDefs()[9].Size, 300);
}

TEST_F(ClarionDataSetTest, DeletedRecordsAreReportedAndMemosEndInZeros) {
    ds_.TableName = Write(ClarionSample());
    ds_.BlobToCache = true;
    ds_.Open();
    EXPECT_EQ(ds_.RecordCount(), 4);
    EXPECT_EQ(ds_.DeletedRecordCount(), 1);
    EXPECT_TRUE(ds_.IsTableHaveMemo());
    ds_.Next();
    const QByteArray memo = ds_.MemoBytes();
    ASSERT_EQ(memo.size(), 300);
    EXPECT_EQ(memo.mid(252), QByteArray(48, '\0'));
    ds_.Next();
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
    for (const QString& password : {QStringLiteral("wrong!"), QString()}) {
        ds_.Password = password;
        QString error;
        ReadAll(path, &error);
        EXPECT_EQ(error, QStringLiteral("ERR_CT_STRANGE_ENCRYPT"));
    }
}

TEST_F(ClarionDataSetTest, DamagedTables) {
    ClarionFixture badSignature = ClarionSample();
    badSignature.signature = 1;
    ClarionFixture outsideRecord = ClarionSample();
    outsideRecord.fields[3].length = 40;
    ClarionFixture missingRecords = ClarionSample();
    missingRecords.extraRecords = 1;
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
    ds_.OemConvert = true;
    const QList<QStringList> rows = ReadAll(Write(ClarionSample()));
    ASSERT_EQ(rows.size(), 4);
    // 0xE9 is Theta in code page 437.
    EXPECT_EQ(rows[3][3], QStringLiteral("Dan\u0398"));
}

}  // namespace
}  // namespace kestrava
