// A bulk load whose connection to the server is cut, by a relay between the
// target and the test server, at an event of the load: in the middle of a
// batch's rows, or right after a batch's commit went out and before its
// answer came back. The job fails and says the connection was lost; no row
// is rejected for it; the batches committed are logged as they commit, the
// one whose commit went unanswered is named as of unknown outcome, and the
// figures add up to what is in the table. Row by row, the insert that met
// the cut is of unknown outcome.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/targets/unidac/testing/cutting_proxy.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

class UniLostConnection : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(GetParam(), dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    }

    // The figure of `what` in the log's count lines; 0 when there is none.
    static long long Figure(const QString& log, const QString& what) {
        const QRegularExpression line("\t" + what + ": (\\d+) Record\\(s\\)");
        const QRegularExpressionMatch m = line.match(log);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

    QTemporaryDir dir_;
    std::optional<Target> target_;
};

TEST_P(UniLostConnection, TheJobFailsAndItsFiguresAreWhatTheTableHolds) {
    constexpr int kRows = 5000;
    constexpr int kBatch = 1000;
    const QString csv = dir_.filePath("rows.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "K,T\r\n";
        for (int i = 1; i <= kRows; ++i) {
            text += QByteArray::number(i) + ',' + QByteArray(100, 'a' + char(i % 26)) + "\r\n";
        }
        f.write(text);
    }
    const struct {
        const char* name;
        CuttingProxy::Cut cut;
        // The second batch's commit went out: it is of unknown outcome.
        bool commitUnanswered;
    } cases[] = {
        // About two and a half batches of rows.
        {"in a batch's rows", {250000, {}, 1}, false},
        {"after the second commit", {0, "commit", 2}, true},
    };
    auto session = db::Session::open(target_->settings);
    static int tables = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table =
            Folded(GetParam(), QStringLiteral("Lost_%1_%2").arg(ProcessTag()).arg(++tables));
        session->execute("CREATE TABLE " + table +
                         " (K INTEGER NOT NULL PRIMARY KEY, T VARCHAR(120))");
        struct Drop {
            db::Session& session;
            const QString& table;
            ~Drop() { session.execute("DROP TABLE " + table); }
        } drop{*session, table};
        CuttingProxy proxy(target_->port.toInt(), c.cut);
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        const QString script =
            QStringLiteral(
                "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
                "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
                "WriteRejected=True\n\nSourceFields\n\n:K=[1,5]\n:T=[6,10]\n\n"
                "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=ADD\n"
                "CommitData=True\nBatchSize=%9\n\n")
                .arg(csv, target_->kind, target_->server, QString::number(proxy.port()),
                     target_->database, target_->user, target_->password, table,
                     QString::number(kBatch)) +
            Block(Folded(GetParam(), "K"), "Mapped To", "K", {}) +
            Block(Folded(GetParam(), "T"), "Mapped To", "T", {});
        QString error;
        EXPECT_FALSE(RunJob(script, dir_, error));
        ASSERT_TRUE(proxy.cut());
        const QString log = ReadFile(dir_.filePath("job.log"));
        EXPECT_TRUE(error.startsWith("The connection to the database was lost"))
            << error.toStdString() << log.toStdString();
        EXPECT_TRUE(log.contains("Import has failed")) << log.toStdString();
        EXPECT_EQ(Figure(log, "Rejected"), 0) << log.toStdString();
        EXPECT_EQ(ReadFile(dir_.filePath("rejected.txt")), "");

        const long long inTable = std::stoll(ReadRows(*target_, "SELECT count(*) FROM " + table));
        const long long inserted = Figure(log, "Inserted");
        const long long unknown = Figure(log, "Outcome unknown");
        EXPECT_GT(Figure(log, "Not loaded"), 0) << log.toStdString();
        // Each batch committed is logged as it commits.
        EXPECT_EQ(log.count(QRegularExpression("Information\t[^\t]+\tRecords/Lines: \\d+ to \\d+ "
                                               "\\(1000 row\\(s\\)\\) were committed")) *
                      kBatch,
                  inserted)
            << log.toStdString();
        if (c.commitUnanswered) {
            EXPECT_EQ(inserted, kBatch) << log.toStdString();
            EXPECT_EQ(unknown, kBatch) << log.toStdString();
            EXPECT_TRUE(
                log.contains("Records/Lines: 1001 to 2000 (1000 row(s)): the commit got "
                             "no answer"))
                << log.toStdString();
            // The server had it before the cut, or not.
            EXPECT_TRUE(inTable == inserted || inTable == inserted + unknown) << inTable;
        } else {
            EXPECT_GT(inserted, 0) << log.toStdString();
            EXPECT_EQ(unknown, 0) << log.toStdString();
            EXPECT_EQ(inTable, inserted) << log.toStdString();
        }
    }
}

// Row by row (an SQL-function field keeps the job off the bulk loader),
// each insert committing at once: the insert that met the cut may or may
// not have been kept, and is no rejected row either.
TEST_P(UniLostConnection, RowByRowTheRowThatMetTheCutIsOfUnknownOutcome) {
    const QString csv = dir_.filePath("rows.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "K\r\n";
        for (int i = 1; i <= 5000; ++i) {
            text += QByteArray::number(i) + "\r\n";
        }
        f.write(text);
    }
    auto session = db::Session::open(target_->settings);
    const QString table = Folded(GetParam(), "LostRows_" + ProcessTag());
    session->execute("CREATE TABLE " + table + " (K INTEGER NOT NULL PRIMARY KEY, S VARCHAR(5))");
    struct Drop {
        db::Session& session;
        const QString& table;
        ~Drop() { session.execute("DROP TABLE " + table); }
    } drop{*session, table};
    // Some hundred rows' statements.
    CuttingProxy proxy(target_->port.toInt(), {40000, {}, 1});
    const QString script =
        QStringLiteral(
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
            "WriteRejected=True\n\nSourceFields\n\n:K=[1,5]\n\n"
            "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
            "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=ADD\n"
            "CommitData=True\n\n")
            .arg(csv, target_->kind, target_->server, QString::number(proxy.port()),
                 target_->database, target_->user, target_->password, table) +
        Block(Folded(GetParam(), "K"), "Mapped To", "K", {}) +
        Block(Folded(GetParam(), "S"), "Sql Function", {}, "'x'");
    QString error;
    EXPECT_FALSE(RunJob(script, dir_, error));
    ASSERT_TRUE(proxy.cut());
    const QString log = ReadFile(dir_.filePath("job.log"));
    EXPECT_TRUE(error.startsWith("The connection to the database was lost"))
        << error.toStdString() << log.toStdString();
    EXPECT_EQ(Figure(log, "Rejected"), 0) << log.toStdString();
    EXPECT_EQ(ReadFile(dir_.filePath("rejected.txt")), "");
    const long long inTable = std::stoll(ReadRows(*target_, "SELECT count(*) FROM " + table));
    const long long inserted = Figure(log, "Inserted");
    EXPECT_GT(inserted, 0) << log.toStdString();
    EXPECT_EQ(Figure(log, "Outcome unknown"), 1) << log.toStdString();
    EXPECT_TRUE(inTable == inserted || inTable == inserted + 1) << inTable << log.toStdString();
}

// Key checks, updates and deletes row by row: the statement that met the cut
// kept its row out, or may have been kept (it commits at once), but the row
// is no rejected row; the job fails and says the connection was lost.
TEST_P(UniLostConnection, RowByRowAKeyCheckUpdateOrDeleteThatMetTheCutIsNoRejectedRow) {
    constexpr int kRows = 5000;  // as the cases' counts say
    const QString csv = dir_.filePath("keys.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "K\r\n";
        for (int i = 1; i <= kRows; ++i) {
            text += QByteArray::number(i) + "\r\n";
        }
        f.write(text);
    }
    QString rows;
    for (int i = 1; i <= kRows; ++i) {
        rows += QStringLiteral("%1(%2, 'a')").arg(i == 1 ? "" : ", ").arg(i);
    }
    const struct {
        const char* transformation;
        bool commitData;
        // What became of the row that met the cut: a count sent alone
        // (ADDONLY over keys that exist) wrote nothing; an update or delete
        // in a transaction went with it; one committing at once may be kept.
        // Both -1: the cut met the count or the update, one of the two.
        int notLoaded;
        int unknown;
        // The rows the job changed in the table: the figure's, or one more,
        // the row of unknown outcome.
        const char* changed;
        const char* figure;
    } cases[] = {
        {"UPDATE", true, 0, 1, "count(*) FROM %1 WHERE S = 'x'", "Updated"},
        {"DELETE", true, 0, 1, "5000 - count(*) FROM %1", "Deleted"},
        {"ADDONLY", true, 1, 0, "count(*) FROM %1 WHERE S = 'x'", "Inserted"},
        {"ADDUPDATE", true, -1, -1, "count(*) FROM %1 WHERE S = 'x'", "Updated"},
        // The transaction went with the connection: nothing of the job stays.
        {"UPDATE", false, 1, 0, "count(*) FROM %1 WHERE S = 'x'", "Updated"},
    };
    auto session = db::Session::open(target_->settings);
    static int tables = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transformation) + (c.commitData ? " committing" : ""));
        const QString table =
            Folded(GetParam(), QStringLiteral("LostKeyed_%1_%2").arg(ProcessTag()).arg(++tables));
        session->execute("CREATE TABLE " + table +
                         " (K INTEGER NOT NULL PRIMARY KEY, S VARCHAR(5))");
        struct Drop {
            db::Session& session;
            const QString& table;
            ~Drop() { session.execute("DROP TABLE " + table); }
        } drop{*session, table};
        session->execute("INSERT INTO " + table + " (K, S) VALUES " + rows);
        // Some hundred rows' statements.
        CuttingProxy proxy(target_->port.toInt(), {40000, {}, 1});
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        const QString script =
            QStringLiteral(
                "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
                "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
                "WriteRejected=True\n\nSourceFields\n\n:K=[1,5]\n\n"
                "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=%9\n"
                "CommitData=%10\n\n")
                .arg(csv, target_->kind, target_->server, QString::number(proxy.port()),
                     target_->database, target_->user, target_->password, table, c.transformation)
                .arg(c.commitData ? "True" : "False") +
            Block(Folded(GetParam(), "K"), "Mapped To", "K", {}, {}, {}, "Ignore", true) +
            Block(Folded(GetParam(), "S"), "Sql Function", {}, "'x'");
        QString error;
        EXPECT_FALSE(RunJob(script, dir_, error));
        ASSERT_TRUE(proxy.cut());
        const QString log = ReadFile(dir_.filePath("job.log"));
        EXPECT_TRUE(error.startsWith("The connection to the database was lost"))
            << error.toStdString() << log.toStdString();
        EXPECT_EQ(Figure(log, "Rejected"), 0) << log.toStdString();
        EXPECT_EQ(ReadFile(dir_.filePath("rejected.txt")), "");
        const long long notLoaded = Figure(log, "Not loaded");
        const long long unknown = Figure(log, "Outcome unknown");
        if (c.notLoaded < 0) {
            EXPECT_EQ(notLoaded + unknown, 1) << log.toStdString();
        } else {
            EXPECT_EQ(notLoaded, c.notLoaded) << log.toStdString();
            EXPECT_EQ(unknown, c.unknown) << log.toStdString();
        }
        const long long figure = Figure(log, c.figure);
        if (c.commitData && c.notLoaded == 0) {
            EXPECT_GT(figure, 0) << log.toStdString();
        }
        const long long changed =
            std::stoll(ReadRows(*target_, "SELECT " + QString(c.changed).arg(table)));
        EXPECT_TRUE(changed == figure || changed == figure + unknown)
            << changed << " " << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UniLostConnection,
                         ::testing::Values(Backend::PostgreSql, Backend::MariaDb), BackendName);

}  // namespace
}  // namespace kestrava::unitest
