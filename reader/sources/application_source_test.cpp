/*
 * Runs the application and folder sources through a real TDataReader and compares the rows,
 * position flags and log lines they yield. The fixture's handlers collect these during a read; its
 * Read() sets up the connection and field maps, empties what the last read left and runs the read,
 * so one test can read several times with one reader. ApplicationLines is also tested by itself.
 */
#include "reader/sources/application_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <QTemporaryDir>
#include <memory>

#include "platform/rtl/format_settings.h"
#include "reader/data_reader.h"
#include "reader/testing/as_other_user.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

// Lets the expected rows tell a null value from empty text.
const QString kNullCell = QStringLiteral("<null>");

// Rows and log lines of reads through a real TDataReader.
class HostAndFolderTest : public ::testing::Test {
  protected:
    // Fixes the number and date formats, so the expected texts do not hang on the machine's
    // locale. settings_ is declared ahead of reader_, so it is in force before the reader is built
    // and until it is gone.
    HostAndFolderTest() : settings_(rtl::FormatSettings::Invariant()) {
        reader_.SetonWriteToLog([this](const TLogMessage& m) {
            log_ << m.Status + QStringLiteral("|") + m.MessageText;
        });
        reader_.onSetData = [this](const TTrValues& row) {
            QStringList values;
            for (const TTrValue& v : row) {
                values << (v.ValueIsNull ? kNullCell : v.StrValue);
            }
            rows_ << values;
            last_ << reader_.Connection().LastRecord;
            // Noted row by row inside the handler, because ProcessRecord changes these flags
            // between records.
            const TReaderConnection& c = reader_.Connection();
            flags_ << QStringLiteral("#%1 %2%3 %4%5")
                          .arg(c.RecordNo)
                          .arg(c.FirstRecord)
                          .arg(c.LastRecord)
                          .arg(c.FirstRecordFile)
                          .arg(c.LastRecordFile);
        };
        reader_.onNoData = [this](const TTrValues&) { ++noData_; };
    }

    // `c` is a copy, so the caller's connection stays as it was. The lists are emptied just before
    // ReadData(), which drops anything logged while the connection and fields were set.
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
        flags_.clear();
        noData_ = 0;
        EXPECT_TRUE(reader_.ReadData());
    }

    rtl::ScopedDefaultFormatSettings settings_;
    TDataReader reader_;
    QList<QStringList> rows_;
    QList<int> last_;
    QStringList log_;
    // "#RecordNo FirstRecord LastRecord FirstRecordFile LastRecordFile" per row.
    QStringList flags_;
    int noData_ = 0;
};

TEST(ApplicationLinesTest, LineBreaks) {
    // A break closes the line before it: "\n" gives one empty line, while the empty text gives
    // none.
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
    // fromUtf16 without a length stops at the first NUL, so this case cannot stand in the table
    // and is put together from parts.
    EXPECT_EQ(ApplicationLines(QStringLiteral("a\nb") + QChar(u'\0') + QStringLiteral("\nc")),
              (QStringList{"a", "b"}));
}

TEST_F(HostAndFolderTest, HostTextBecomesRows) {
    TReaderConnection c;
    c.ConnectionType = K::dsApplication;
    c.ReadAllData = true;
    c.Delimiter = QStringLiteral(",");  // the source always splits at TAB
    // Three lines: the first has a TAB inside quotes, which must not split; the second, between
    // the two CRs, is empty and gives null fields; the last loses its outer quotes but keeps the
    // doubled quote inside.
    reader_.ApplicationSourceData = QStringLiteral("\"x\ty\"\tz\r\r1\t\"2\"\"\"\r\n");
    Read(c, 2);
    EXPECT_EQ(rows_, (QList<QStringList>{{"x\ty", "z"}, {kNullCell, kNullCell}, {"1", "2\"\""}}));
    EXPECT_EQ(last_, (QList<int>{0, 0, 1}));
    EXPECT_EQ(reader_.Connection().Delimiter, QStringLiteral("\t"));
    EXPECT_TRUE(reader_.Connection().Delimited);
    EXPECT_EQ(reader_.Splitting().LFQuoteDelimiter, QStringLiteral("\"\t"));
    EXPECT_THAT(log_, ::testing::Contains("Information|Read 3 Line(s)"));
    // Not consumed: a second read gives the same rows.
    Read(c, 2);
    EXPECT_EQ(rows_.size(), 3);

    // No text gives the sample line; its one value fills the first of three fields and the others
    // are null.
    reader_.ApplicationSourceData.clear();
    Read(c, 3);
    EXPECT_EQ(rows_, (QList<QStringList>{{"Sample data...", kNullCell, kNullCell}}));

    // CurRecNo() reaches 2 after the second line, so the loop logs the limit and stops, and the
    // count of lines read follows as the next entry.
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
    // These three bytes are not valid UTF-8; the later read with content gives them back one
    // character per byte.
    const QString hidden = write(QStringLiteral(".secret"), "\xe9\x01z");
    QFile::setPermissions(hidden, QFileDevice::ReadOwner);
    const QString gone = write(QStringLiteral("b.txt"), "");
    TReaderConnection c;
    c.ConnectionType = K::dsFileSystem;
    c.Directory = dir.path();
    c.ReadAllData = true;
    c.ReadFileContent = false;
    // Deletes b.txt when the read turns to it: the file was listed but is gone when its row is
    // made, so the row keeps folder and name and shows "0" in the third column.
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
    EXPECT_THAT(log_, ::testing::Contains("Warning|File " + gone +
                                        " no longer exists; its row holds no size, times or data"));
    EXPECT_EQ(last_, (QList<int>{0, 0, 1}));
    ASSERT_EQ(reader_.FieldDescs.size(), 10u);
    EXPECT_EQ(reader_.FieldDescs[0].Length, 255);
    EXPECT_EQ(reader_.FieldDescs[7].DataType, QStringLiteral("Binary"));
    EXPECT_EQ(reader_.SourceFields()[9].FieldName, QStringLiteral("[Accessed Date]"));

    c.ReadFileContent = true;
    // b.txt is gone before this read starts, hence two rows.
    Read(c, 0);
    ASSERT_EQ(rows_.size(), 2);
    EXPECT_EQ(rows_[0][7], QString::fromUtf16(u"\u00e9\u0001z"));
    EXPECT_EQ(rows_[1][7], QStringLiteral("abc"));
}

// Only the first record carries the first flags, and each read numbers its
// records from the start; a unit that gave records fires no onNoData.
TEST_F(HostAndFolderTest, PositionFlagsNumberingAndNoData) {
    TReaderConnection host;
    host.ConnectionType = K::dsApplication;
    host.ReadAllData = true;
    reader_.ApplicationSourceData = QStringLiteral("1\n2\n");
    Read(host, 1);
    // RecordNo is set before the count goes up, so the first record has 0. "#1 01 01" is the
    // second record: not the first but the last, both of the read and of its file.
    EXPECT_EQ(flags_, (QStringList{"#0 10 10", "#1 01 01"}));
    EXPECT_EQ(noData_, 0);

    QTemporaryDir dir;
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TReaderConnection folder;
    folder.ConnectionType = K::dsFileSystem;
    folder.Directory = dir.path();
    folder.ReadAllData = true;
    // The second round reuses the reader, so a counter or flag left over from the first would show
    // up in its entries.
    for (int read = 1; read <= 2; ++read) {
        Read(folder, 0);
        EXPECT_EQ(flags_, (QStringList{"#0 10 10", "#1 01 01"})) << "read " << read;
        EXPECT_EQ(noData_, 0);
    }
}

// With ReadFileContent, a file the user may not read and a pipe or socket
// still give their rows, without data, instead of stopping or hanging the
// read.
TEST_F(HostAndFolderTest, FolderContentOnlyFromReadableRegularFiles) {
    QTemporaryDir dir;
    // QTemporaryDir creates its directory for the owner alone; another user needs read and execute
    // permission to list it and reach its files.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // Permission bits do not hold back root, so this case depends on the read running as another
    // user.
    QFile::setPermissions(path("b.txt"), QFileDevice::Permissions());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("c.pipe")).constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockName = QFile::encodeName(path("d.sock"));
    // sun_path is a short fixed array; the strict limit leaves a byte for the NUL, which the
    // zeroed addr supplies.
    ASSERT_LT(sockName.size(), qsizetype(sizeof addr.sun_path));
    std::memcpy(addr.sun_path, sockName.constData(), sockName.size());
    // bind() creates the socket file that the read will list.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    TReaderConnection c;
    c.ConnectionType = K::dsFileSystem;
    c.Directory = dir.path();
    c.ReadAllData = true;
    c.ReadFileContent = true;
    {
        testing::TAsOtherUser other;
        Read(c, 0);
    }
    ::close(sock);
    QStringList names, data;
    for (const QStringList& row : rows_) {
        names << row[1];
        data << row[7];
    }
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt", "c.pipe", "d.sock"}));
    EXPECT_EQ(data, (QStringList{"a.txt", "", "", ""}));
    const QStringList warnings = log_.filter(QStringLiteral("Warning|"));
    ASSERT_EQ(warnings.size(), 3) << warnings.join(u'\n').toStdString();
    // Checked by its start and end; the text between the brackets is left open.
    EXPECT_TRUE(warnings[0].startsWith("Warning|File " + path("b.txt") + " cannot be opened ("))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].endsWith("); its row holds no data"));
    for (int i : {1, 2}) {
        EXPECT_EQ(warnings[i], "Warning|" + path(i == 1 ? "c.pipe" : "d.sock") +
                                   " is not a regular file (a named pipe, socket or device); its "
                                   "row holds no data");
    }
    // A row without data is worth a warning and does not count as an error of the read.
    EXPECT_FALSE(reader_.ErrorSeen());
}

}  // namespace
}  // namespace kestrava
