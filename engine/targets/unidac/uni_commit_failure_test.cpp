// Rows of a job whose commit fails: a database held busy by another
// process, and a disk that fills up (SQLite on a small tmpfs, PostgreSQL with
// a tablespace on one). Every row the job read is either in the table or in
// the rejected-records file, once, and the log's figures match the table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "engine/targets/unidac/testing/small_disk.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

class UniCommitFailure : public ::testing::Test {
  protected:
    void Use(Backend b) {
        backend_ = b;
        target_ = TestTarget(b, dir_);
        table_ = Folded(
            b, QStringLiteral("Lost_%1_%2").arg(QCoreApplication::applicationPid()).arg(++tables_));
    }

    void CreateTable(const QString& tail = {}) {
        auto session = db::Session::open(target_->settings);
        session->execute("CREATE TABLE " + table_ + " (ID INTEGER NOT NULL PRIMARY KEY, " +
                         "TXT VARCHAR(300))" + tail);
    }

    // A job of `rows` rows with 200 characters of text each.
    bool Run(int rows, bool commitData, int batchSize, QString& error,
             const std::function<void(const TLogMessage&)>& onLog = {}) {
        const QString csv = dir_.filePath("rows.csv");
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("ID,TXT\r\n");
        const QByteArray text(200, 'x');
        for (int i = 1; i <= rows; ++i) {
            f.write(QByteArray::number(i) + "," + text + "\r\n");
        }
        f.close();
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        const QString script =
            QStringLiteral(
                "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
                "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
                "WriteRejected=True\n\nSourceFields\n\n:ID=[1,5]\n:TXT=[6,10]\n\n"
                "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=ADD\n"
                "CommitData=%9\nBatchSize=%10\n\n")
                .arg(csv, target_->kind, target_->server,
                     target_->port.isEmpty() ? QStringLiteral("0") : target_->port,
                     target_->database, target_->user, target_->password, table_,
                     commitData ? "True" : "False")
                .arg(batchSize) +
            Block(Folded(backend_, "ID"), "Mapped To", "ID", {}) +
            Block(Folded(backend_, "TXT"), "Mapped To", "TXT", {});
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir_.filePath("job.log"));
        d.SetRejectedFile(dir_.filePath("rejected.txt"));
        d.SetParseConnection(true);
        if (onLog) {
            d.SetonWriteToLog(onLog);
        }
        d.DecodeScript(script.split(u'\n'));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        return d.ImportData(error);
    }

    QString Log() const { return ReadFile(dir_.filePath("job.log")); }

    // The figure of the "<what>: n ..." lines of the log (the reader's and
    // the driver's); -1 when missing, -2 when they differ.
    long long Figure(const QString& what) const {
        const QRegularExpression re("\t" + what + ": ([0-9,]+) ");
        long long figure = -1;
        for (auto it = re.globalMatch(Log()); it.hasNext();) {
            const long long n = it.next().captured(1).remove(u',').toLongLong();
            figure = figure == -1 || figure == n ? n : -2;
        }
        return figure;
    }

    QList<int> TableIds() const {
        QList<int> ids;
        for (const QString& id :
             QString::fromStdString(ReadRows(*target_, "SELECT ID FROM " + table_ + " ORDER BY ID"))
                 .split(u'\n', Qt::SkipEmptyParts)) {
            ids << id.toInt();
        }
        return ids;
    }

    QList<int> RejectedIds() const {
        QList<int> ids;
        for (const QString& line :
             ReadFile(dir_.filePath("rejected.txt")).split("\r\n", Qt::SkipEmptyParts)) {
            // A job script without rejected-file keys writes CSV: "1","text".
            ids << line.section(u',', 0, 0).remove(u'"').toInt();
        }
        return ids;
    }

    // Every row read is in the table or rejected, exactly once, and the
    // figures of the log say so; returns the number of rows read.
    long long ExpectEveryRowOnce() const {
        const QList<int> loaded = TableIds();
        const QList<int> rejected = RejectedIds();
        const long long read = Figure("Read");
        QSet<int> seen;
        for (int id : loaded + rejected) {
            EXPECT_FALSE(seen.contains(id)) << "row " << id << " twice";
            seen.insert(id);
        }
        EXPECT_EQ(seen.size(), read) << Log().toStdString();
        for (int id = 1; id <= read; ++id) {
            EXPECT_TRUE(seen.contains(id)) << "row " << id << " neither loaded nor rejected";
        }
        EXPECT_EQ(Figure("Inserted"), loaded.size()) << Log().toStdString();
        EXPECT_EQ(Figure("Rejected"), rejected.size()) << Log().toStdString();
        return read;
    }

    QTemporaryDir dir_;
    Backend backend_ = Backend::SQLite;
    std::optional<Target> target_;
    QString table_;
    static inline int tables_ = 0;
};

// Another process reads the SQLite file in a transaction of its own while
// the job commits its batches. A short hold is waited out; one longer than
// the busy time-out fails the batch that commits then, and only that one:
// the later batches open and commit their own transactions.
TEST_F(UniCommitFailure, BusyDatabaseFailsOnlyTheBatchThatCannotCommit) {
    for (const bool longHold : {false, true}) {
        SCOPED_TRACE(longHold ? "held beyond the busy time-out" : "held briefly");
        Use(Backend::SQLite);
        CreateTable();
        QProcess holder;
        holder.start("sqlite3", {target_->database});
        ASSERT_TRUE(holder.waitForStarted()) << "sqlite3 is not installed";
        holder.write("BEGIN;\nSELECT count(*) FROM " + table_.toUtf8() + ";\n");
        if (!longHold) {
            holder.write(".shell sleep 1\nCOMMIT;\n.quit\n");
        }
        // The count is out: the holder has its read lock.
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        QString error;
        const bool ok = Run(300, true, 100, error, [&](const TLogMessage& m) {
            if (m.MessageText.contains("were not loaded") && holder.state() == QProcess::Running) {
                holder.write("COMMIT;\n.quit\n");
                holder.waitForFinished(10000);
            }
        });
        holder.waitForFinished(10000);
        EXPECT_EQ(ExpectEveryRowOnce(), 300);
        if (longHold) {
            EXPECT_EQ(RejectedIds().size(), 100) << Log().toStdString();
            EXPECT_EQ(Log().count("were not loaded"), 1) << Log().toStdString();
            EXPECT_TRUE(Log().contains("database is locked")) << Log().toStdString();
        } else {
            EXPECT_TRUE(ok) << error.toStdString() << Log().toStdString();
            EXPECT_EQ(TableIds().size(), 300);
            EXPECT_FALSE(Log().contains("Error\t")) << Log().toStdString();
        }
    }
}

class UniFullDisk : public UniCommitFailure, public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        disk_ = std::make_unique<SmallDisk>(384);
        if (!disk_->mounted()) {
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                FAIL() << "cannot mount a tmpfs (run as root)";
            }
            GTEST_SKIP() << "cannot mount a tmpfs (run as root)";
        }
        Use(GetParam());
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
        if (GetParam() == Backend::SQLite) {
            target_->database = target_->settings.database = disk_->path() + "/full.sqlite";
        } else {
            ASSERT_TRUE(disk_->giveTo("postgres"));
            tablespace_ = QStringLiteral("small_%1").arg(QCoreApplication::applicationPid());
            auto session = db::Session::open(target_->settings);
            session->execute("CREATE TABLESPACE " + tablespace_ + " LOCATION '" + disk_->path() +
                             "'");
        }
    }

    void TearDown() override {
        if (!tablespace_.isEmpty()) {
            auto session = db::Session::open(target_->settings);
            session->execute("DROP TABLE IF EXISTS " + table_);
            session->execute("DROP TABLESPACE " + tablespace_);
        }
    }

    void CreateTableOnDisk() {
        CreateTable(tablespace_.isEmpty() ? QString() : " TABLESPACE " + tablespace_);
    }

    std::unique_ptr<SmallDisk> disk_;
    QString tablespace_;
};

// The disk fills up after a few batches: the job stops at once with one
// Error line that says so. With CommitData the batches before stay and the
// failed one is rejected; in one transaction nothing stays, and no row is
// written on its own after the database ended the transaction.
TEST_P(UniFullDisk, FullDiskStopsTheJobAndLosesNoRow) {
    constexpr int kRows = 5000;
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        if (!tablespace_.isEmpty()) {
            auto session = db::Session::open(target_->settings);
            session->execute("DROP TABLE IF EXISTS " + table_);
        } else {
            QFile::remove(target_->database);
        }
        CreateTableOnDisk();
        QString error;
        EXPECT_FALSE(Run(kRows, commitData, 100, error));
        const QString log = Log();
        const long long read = Figure("Read");
        const qsizetype stopped = log.count("The database has no room left; the job was stopped");
        if (commitData) {
            // Stopped at once, with the batch that did not fit.
            EXPECT_EQ(stopped, 1) << log.toStdString();
            EXPECT_TRUE(error.startsWith("The database has no room left")) << error.toStdString();
            EXPECT_GT(read, 0);
            EXPECT_LT(read, kRows);
            EXPECT_EQ(ExpectEveryRowOnce(), read);
            EXPECT_GT(TableIds().size(), 0);
        } else {
            // The rows may fit the database's cache until the commit, which
            // then fails: nothing stays, and never a row on its own.
            EXPECT_LE(stopped, 1) << log.toStdString();
            EXPECT_TRUE(stopped == 1 || error.contains("full")) << error.toStdString();
            EXPECT_EQ(TableIds().size(), 0) << log.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, UniFullDisk,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql), BackendName);

}  // namespace
}  // namespace kestrava::unitest
