#include "reader/sources/application_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/rtl/format_settings.h"
#include "reader/data_reader.h"
#include "reader/testing/qt_printers.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

const QString N = QStringLiteral("<null>");

// Rows and log lines of reads through a real TDataReader.
class HostAndFolderTest : public ::testing::Test {
  protected:
    HostAndFolderTest() : settings_(rtl::FormatSettings::Invariant()) {
        reader_.SetonWriteToLog([this](const TLogMessage& m) {
            log_ << m.Status + QStringLiteral("|") + m.MessageText;
        });
        reader_.onSetData = [this](const TTrValues& row) {
            QStringList values;
            for (const TTrValue& v : row) {
                values << (v.ValueIsNull ? N : v.StrValue);
            }
            rows_ << values;
            last_ << reader_.Connection().LastRecord;
        };
    }

    void Read(TReaderConnection c, int fields) {
        c.ReadAllTables = true;
        reader_.SetConnection(c);
        auto list = std::make_shared<TFieldMaps>(static_cast<size_t>(fields));
        for (int i = 0; i < fields; ++i) {
            (*list)[static_cast<size_t>(i)].FieldName = QStringLiteral("F%1").arg(i + 1);
        }
        reader_.SetSourceFields(list);
        rows_.clear();
        last_.clear();
        log_.clear();
        EXPECT_TRUE(reader_.ReadData());
    }

    rtl::ScopedDefaultFormatSettings settings_;
    TDataReader reader_;
    QList<QStringList> rows_;
    QList<int> last_;
    QStringList log_;
};

TEST(ApplicationLinesTest, LineBreaks) {
    const struct {
        const char16_t* text;
        QStringList lines;
    } cases[] = {
        {u"a\r\nb\r\n", {"a", "b"}},
        {u"a\r\rb", {"a", "", "b"}},
        {u"a\n\nb\n", {"a", "", "b"}},
        {u"a\rb", {"a", "b"}},
        {u"\n", {""}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationLines(QString::fromUtf16(c.text)), c.lines);
    }
    EXPECT_EQ(ApplicationLines(QStringLiteral("a\nb") + QChar(u'\0') + QStringLiteral("\nc")),
              (QStringList{"a", "b"}));
}

TEST_F(HostAndFolderTest, HostTextBecomesRows) {
    TReaderConnection c;
    c.ConnectionType = K::dsApplication;
    c.ReadAllData = true;
    c.Delimiter = QStringLiteral(",");  // the source always splits at TAB
    reader_.ApplicationSourceData = QStringLiteral("\"x\ty\"\tz\r\r1\t\"2\"\"\"\r\n");
    Read(c, 2);
    EXPECT_EQ(rows_, (QList<QStringList>{{"x\ty", "z"}, {N, N}, {"1", "2\"\""}}));
    EXPECT_EQ(last_, (QList<int>{0, 0, 1}));
    EXPECT_EQ(reader_.Connection().Delimiter, QStringLiteral("\t"));
    EXPECT_TRUE(reader_.Connection().Delimited);
    EXPECT_EQ(reader_.LFQuoteDelimiter, QStringLiteral("\"\t"));
    EXPECT_THAT(log_, testing::Contains("Information|Read 3 Line(s)"));
    // Not consumed: a second read gives the same rows.
    Read(c, 2);
    EXPECT_EQ(rows_.size(), 3);

    reader_.ApplicationSourceData.clear();
    Read(c, 3);
    EXPECT_EQ(rows_, (QList<QStringList>{{"Sample data...", N, N}}));

    reader_.ApplicationSourceData = QStringLiteral("1\n2\n3\n4\n5");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c, 1);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1"}, {"2"}}));
    const qsizetype at = log_.indexOf("Information|Read first 2 lines");
    ASSERT_GE(at, 0);
    EXPECT_EQ(log_.value(at + 1), QStringLiteral("Information|Read 2 Line(s)"));
}

TEST_F(HostAndFolderTest, FolderGivesOneRowPerFile) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        return dir.filePath(name);
    };
    write(QStringLiteral("a.txt"), "abc");
    const QString hidden = write(QStringLiteral(".secret"), "\xe9\x01z");
    QFile::setPermissions(hidden, QFileDevice::ReadOwner);
    const QString gone = write(QStringLiteral("b.txt"), "");
    TReaderConnection c;
    c.ConnectionType = K::dsFileSystem;
    c.Directory = dir.path();
    c.ReadAllData = true;
    c.ReadFileContent = false;
    reader_.onSourceChanged = [&] {
        if (reader_.Connection().SourceFile == gone) {
            QFile::remove(gone);
        }
    };
    Read(c, 0);
    ASSERT_EQ(rows_.size(), 3);
    const QString folder = dir.path();
    // Names sort without regard to case: ".secret", "a.txt", "b.txt".
    EXPECT_EQ(rows_[0].mid(0, 3), (QStringList{folder, ".secret", "3"}));
    EXPECT_EQ(rows_[0].mid(4, 4), (QStringList{"True", "True", "True", "Binary Data..."}));
    EXPECT_EQ(rows_[1].mid(0, 8), (QStringList{folder, "a.txt", "3", rows_[1][3], "False", "False",
                                               "True", "Binary Data..."}));
    EXPECT_TRUE(
        QDateTime::fromString(rows_[1][8], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid())
        << rows_[1][8].toStdString();
    EXPECT_EQ(rows_[2], (QStringList{folder, "b.txt", "0", "", "False", "False", "False",
                                     "Binary Data...", "", ""}));
    EXPECT_THAT(log_, testing::Contains("Warning|File " + gone +
                                        " no longer exists; its row holds no size, times or data"));
    EXPECT_EQ(last_, (QList<int>{0, 0, 1}));
    EXPECT_EQ(reader_.FieldDescs.size(), 10u);
    EXPECT_EQ(reader_.FieldDescs[0].Length, 255);
    EXPECT_EQ(reader_.FieldDescs[7].DataType, QStringLiteral("Binary"));
    EXPECT_EQ(reader_.SourceFields()[9].FieldName, QStringLiteral("[Accessed Date]"));

    c.ReadFileContent = true;
    Read(c, 0);
    ASSERT_EQ(rows_.size(), 2);
    EXPECT_EQ(rows_[0][7], QString::fromUtf16(u"\u00e9\u0001z"));
    EXPECT_EQ(rows_[1][7], QStringLiteral("abc"));
}

}  // namespace
}  // namespace kestrava
