// Jobs into and out of the PostgreSQL and MariaDB test servers over SSL.
// Their certificates come from throw-away CAs that the system does not
// trust: a job that does not name the CA is refused, one that names it
// runs, and one whose script turns the check off runs with a Warning
// saying so.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

// Runs a one-row job over SSL with no CA named, with the CA named and with the check turned off,
// and compares whether it succeeds, what reaches the table and whether the log warns. One test
// loads into the server, the other reads from it into SQLite. Each case pairs a server with the
// environment variable that names its CA. The tables are made through sessions of the test's own,
// and the receiving one is emptied before each run, so a row found there came from that run.
struct TlsJobCase {
    Backend backend;
    const char* caVariable;
};

class UniTlsJob : public ::testing::TestWithParam<TlsJobCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(GetParam().backend, dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
        ca_ = qEnvironmentVariable(GetParam().caVariable);
        if (ca_.isEmpty()) {
            // An empty optional stands for a target that is not there, so a missing CA is handled
            // like a missing server.
            KESTRAVA_UNI_TARGET_OR_SKIP(std::optional<Target>());
        }
    }

    QTemporaryDir dir_;
    std::optional<Target> target_;
    // Not empty once a test's body runs; otherwise the case that names the CA would be no
    // different from one naming none.
    QString ca_;
};

TEST_P(UniTlsJob, TheServerIsCheckedUnlessTheScriptSaysNot) {
    const Backend b = GetParam().backend;
    const QString table = Folded(b, "Tls_" + ProcessTag());
    // Opened with the target's own settings, not the script's, and kept for the whole test,
    // because Drop needs it at the end.
    auto session = db::Session::open(target_->settings);
    session->execute("CREATE TABLE " + table + " (K INTEGER)");
    // Drops the table on every way out, a failed ASSERT included. It is declared after session and
    // table, so it is destroyed before them and its references still hold.
    struct Drop {
        db::Session& session;
        const QString& table;
        ~Drop() { session.execute("DROP TABLE " + table); }
    } drop{*session, table};
    const QString csv = dir_.filePath("rows.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("K\r\n1\r\n");
    }
    // The lines are added to a script that has USESSL=True in every case, so only the check of the
    // certificate differs. With no lines the job must be refused.
    const struct {
        QString lines;
        bool loads;
        bool warned;
    } cases[] = {
        {"", false, false},
        {"SSLCACert=" + ca_, true, false},
        {"SSLVerify=False", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        // Without this, the row loaded with the CA named would still be there in the
        // SSLVerify=False case, and the table would hold two rows instead of one.
        session->execute("DELETE FROM " + table);
        QFile::remove(dir_.filePath("job.log"));
        const QString script =
            QStringLiteral(
                "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
                "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n\n"
                "SourceFields\n\n:K=[1,5]\n\n"
                "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=ADD\n"
                "CommitData=True\nUSESSL=True\n%9\n\n")
                .arg(csv, target_->kind, target_->server, target_->port, target_->database,
                     target_->user, target_->password, table, c.lines) +
            Block(Folded(b, "K"), "Mapped To", "K", {});
        QString error;
        EXPECT_EQ(RunJob(script, dir_, error), c.loads) << error.toStdString();
        const QString log = ReadFile(dir_.filePath("job.log"));
        // A refused job must leave the table empty as well as report failure.
        EXPECT_EQ(ReadRows(*target_, "SELECT K FROM " + table), c.loads ? "1" : "")
            << log.toStdString();
        if (!c.loads) {
            // Either word is enough, in upper or lower case, as the error's wording may differ
            // between the two servers.
            EXPECT_TRUE(error.contains("certificate", Qt::CaseInsensitive) ||
                        error.contains("SSL", Qt::CaseInsensitive))
                << error.toStdString();
        }
        // Compared both ways: the warning must be there with SSLVerify=False, and must be absent
        // when the CA is named or the job is refused.
        EXPECT_EQ(log.contains("Warning\t") && log.contains("was not checked (SSLVerify=False)"),
                  c.warned)
            << log.toStdString();
    }
}

// The same server as a source, read into an SQLite table.
TEST_P(UniTlsJob, TheSourceServerIsCheckedUnlessTheScriptSaysNot) {
    const Backend b = GetParam().backend;
    const QString table = Folded(b, "TlsSource_" + ProcessTag());
    auto session = db::Session::open(target_->settings);
    session->execute("CREATE TABLE " + table + " (K INTEGER)");
    struct Drop {
        db::Session& session;
        const QString& table;
        ~Drop() { session.execute("DROP TABLE " + table); }
    } drop{*session, table};
    // Inserted once, since the jobs only read this table; what is emptied between runs is the
    // SQLite copy.
    session->execute("INSERT INTO " + table + " VALUES (1)");
    // The SQLite side has no part in the SSL settings, so a failure to read comes from the
    // server's side.
    const Target lite = *TestTarget(Backend::SQLite, dir_);
    auto copy = db::Session::open(lite.settings);
    copy->execute("CREATE TABLE Copy (K INTEGER)");
    const struct {
        QString lines;
        bool reads;
        bool warned;
    } cases[] = {
        {"", false, false},
        {"SSLCACert=" + ca_, true, false},
        {"SSLVerify=False", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        copy->execute("DELETE FROM Copy");
        QFile::remove(dir_.filePath("job.log"));
        // As a source, the server's name goes into OdbcDsnName instead of Server, and the SSL
        // lines stand in the Datasource section, not in DataTarget.
        const QString script =
            QStringLiteral(
                "Datasource\n\nDataSourceType=%1\nOdbcDsnName=%2\nPort=%3\nDatabase=%4\n"
                "UserName=%5\nPassword=%6\nSourceIsTable=True\nSourceTables=%7\n"
                "ReadAllData=True\nReadAllTables=True\nUSESSL=True\n%8\n\n"
                "SourceFields\n\n:K=[0,0]\n\n"
                "DataTarget\n\nDataTargetType=SQLITE\nDatabase=%9\nTargetTable=Copy\n"
                "TransformationType=ADD\nCommitData=True\n\n")
                .arg(target_->kind, target_->server, target_->port, target_->database,
                     target_->user, target_->password, table, c.lines, lite.database) +
            Block("K", "Mapped To", "K", {});
        QString error;
        EXPECT_EQ(RunJob(script, dir_, error), c.reads) << error.toStdString();
        const QString log = ReadFile(dir_.filePath("job.log"));
        // Read from the SQLite copy: it holds the server's single row if the job could read it,
        // and nothing if it was refused.
        EXPECT_EQ(ReadRows(lite, "SELECT K FROM Copy"), c.reads ? "1" : "") << log.toStdString();
        EXPECT_EQ(log.contains("Warning\t") && log.contains("was not checked (SSLVerify=False)"),
                  c.warned)
            << log.toStdString();
    }
}

// Each server has its own CA variable, so one can be skipped for want of a CA while the other
// runs.
INSTANTIATE_TEST_SUITE_P(Servers, UniTlsJob,
                         ::testing::Values(TlsJobCase{Backend::PostgreSql, "KESTRAVA_PG_SSL_CA"},
                                           TlsJobCase{Backend::MariaDb, "KESTRAVA_MARIADB_SSL_CA"}),
                         [](const auto& info) {
                             // Gives the test's name a readable ending, such as
                             // Servers/UniTlsJob.TheServerIsCheckedUnlessTheScriptSaysNot/MariaDb,
                             // where gtest would otherwise put a number.
                             return info.param.backend == Backend::PostgreSql ? "PostgreSql"
                                                                              : "MariaDb";
                         });

}  // namespace
}  // namespace kestrava::unitest
