/*
 * Runs the file routines against real files in a temporary folder that each test gets for itself.
 * Write and Read prepare and inspect contents through QFile, independently of the routines under
 * test. Some tests point the common documents folder at the temporary one, so that quoted names
 * with the placeholder are resolved as well. Locks are taken with flock directly, as another
 * holder would do.
 */
#include "core/tools/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "core/reader_connection.h"
#include "core/tools/paths.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The setting lives outside the fixture, so without this a later test would resolve names into
    // a folder that is already gone.
    void TearDown() override { SetCommonDocumentsDir(QString()); }

    // The QFile closes when the function returns, so the content is written out before a test
    // opens the path.
    QString Write(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // The marker text separates a file that cannot be opened from an empty one, which reads as "".
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
};

TEST_F(FilesTest, SizesOfPresentAndMissingFiles) {
    const QString file = Write("five.txt", "12345");
    EXPECT_EQ(FileSizeByName(file), 5);
    EXPECT_EQ(GetFileLength(file), 5);
    EXPECT_EQ(FileSizeByName(Write("empty.txt", "")), 0);
    EXPECT_EQ(FileSizeByName(dir_.filePath("missing")), 0);
    EXPECT_THROW(GetFileLength(dir_.filePath("missing")), InOutError);

    // Sizes beyond 32 bits are kept.
    const QString big = dir_.filePath("sparse.bin");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 5 << 30 is 5368709120 bytes, more than 32 bits can hold. resize sets the length without
    // writing the data.
    ASSERT_TRUE(f.resize(Q_INT64_C(5) << 30));
    f.close();
    EXPECT_EQ(GetFileLength(big), Q_INT64_C(5) << 30);
}

TEST_F(FilesTest, FileInUseWhileAnotherHolderLocksIt) {
    const QString file = Write("log.txt", "x");
    EXPECT_FALSE(IsFileInUse(dir_.filePath("missing")));
    EXPECT_FALSE(IsFileInUse(file));

    // flock belongs to the open file, not to the process, so this separate open conflicts with the
    // one inside IsFileInUse although both are in the same process.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsFileInUse(file));
    // Fails at the lock on the target, before anything is read or written.
    EXPECT_THROW(AppendFile(file, file), InOutError);
    ::close(fd);
    EXPECT_FALSE(IsFileInUse(file));
}

TEST_F(FilesTest, AppendFileCreatesTheTargetAndAddsTheSource) {
    SetCommonDocumentsDir(dir_.path());
    const QString target = dir_.filePath("target.txt");
    // Quotes and placeholder in both names show that each is unquoted before use. The source does
    // not exist, yet the target has to be created.
    AppendFile("\"<CommonDocumentsDir>\\missing.txt\"", "\"<CommonDocumentsDir>\\target.txt\"");
    EXPECT_EQ(Read(target), "");

    Write("part.txt", "abc\n");
    AppendFile(dir_.filePath("part.txt"), target);
    AppendFile(dir_.filePath("part.txt"), target);
    EXPECT_EQ(Read(target), "abc\nabc\n");

    // The 8 bytes present at the start are copied once, giving 16; the appended part is not read
    // again.
    AppendFile(target, target);
    EXPECT_EQ(Read(target), "abc\nabc\nabc\nabc\n");

    // Opening with O_CREAT creates the file but not the folders above it.
    EXPECT_THROW(AppendFile(dir_.filePath("part.txt"), dir_.filePath("no/such/dir/t.txt")),
                 InOutError);
}

TEST_F(FilesTest, TemporaryNamesAreNewFilesOfTheirOwn) {
    // QDir::tempPath() follows TMPDIR on Unix, so the new files land in the test's folder and go
    // away with it.
    const kestrava::testing::ScopedEnv tmp("TMPDIR", QFile::encodeName(dir_.path()));
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString name = GetTempFileNameExt(".tab");
        EXPECT_TRUE(QFile::exists(name));
        names.insert(name);
    }
    // The set drops duplicates, so 50 entries mean 50 different names.
    EXPECT_EQ(names.size(), 50);
    const QString one = *names.begin();
    EXPECT_TRUE(
        QRegularExpression("^" + QRegularExpression::escape(dir_.path()) + "/~~[0-9a-z]{8}\\.tab$")
            .match(one)
            .hasMatch())
        << one.toStdString();
    EXPECT_EQ(QFileInfo(one).size(), 0);
}

TEST_F(FilesTest, SourceFileInfoForFileKinds) {
    const QString file = Write("in.csv", "12345");
    {
        // The inner block closes the file before its details are read; setFileTime needs it open.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 123)),
                                  QFileDevice::FileModificationTime));
    }
    SetCommonDocumentsDir(dir_.path());
    // The numbers of the nine kinds that the switch in UpdateSourceFileInfo lets through; a kind
    // added there needs its number here.
    const QList<int> fileKinds = {1, 4, 5, 11, 13, 14, 16, 17, 18};
    for (int kind = 0; kind <= 43; ++kind) {
        TReaderConnection c;
        c.ConnectionType = static_cast<TDataSourceType>(kind);
        c.SourceFile = "\"<CommonDocumentsDir>\\in.csv\"";
        // "old" and -1 cannot come from the file, so finding them again proves that the fields
        // were not touched.
        c.SourceFileCreationDate = "old";
        c.SourceFileSize = -1;
        UpdateSourceFileInfo(c);
        if (fileKinds.contains(kind)) {
            EXPECT_EQ(c.SourceFileCreationDate, "2024-02-29 13:05:07.123") << kind;
            EXPECT_EQ(c.SourceFileSize, 5) << kind;
        } else {
            EXPECT_EQ(c.SourceFileCreationDate, "old") << kind;
            EXPECT_EQ(c.SourceFileSize, -1) << kind;
        }
    }
    // dsText is a file kind, so here the missing file alone keeps the fields unchanged.
    TReaderConnection missing;
    missing.ConnectionType = TDataSourceType::dsText;
    missing.SourceFile = dir_.filePath("missing.csv");
    missing.SourceFileSize = 7;
    UpdateSourceFileInfo(missing);
    EXPECT_EQ(missing.SourceFileSize, 7);
    EXPECT_EQ(missing.SourceFileCreationDate, QString());
}

}  // namespace
}  // namespace kestrava
