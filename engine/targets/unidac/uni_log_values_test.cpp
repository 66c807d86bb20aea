// Values in log lines: a value holding line breaks and tabs is written
// escaped, in the validation's and in the server's messages, so it cannot
// make a line of its own that looks like another entry.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

class UniTargetLogValues : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(GetParam(), dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    }

    QTemporaryDir dir_;
    std::optional<Target> target_;
};

TEST_P(UniTargetLogValues, ValuesCannotForgeLogLines) {
    const QString forged = QStringLiteral("\r\nError\t01/01/2000 00:00:00\tforged");
    // A new table each run, also when the test runs again in the process.
    static int runs = 0;
    const QString table = Folded(GetParam(), QStringLiteral("LogValues_%1_%2")
                                                 .arg(ProcessTag())
                                                 .arg(++runs));
    {
        auto session = db::Session::open(target_->settings);
        session->execute("CREATE TABLE " + table +
                         " (K VARCHAR(60) NOT NULL PRIMARY KEY, S VARCHAR(5))");
        // The first row's key is taken: the server's message quotes it.
        auto insert = session->prepare("INSERT INTO " + table + " (K) VALUES (:k)");
        insert->bind("k", db::Value::text("a" + forged));
        insert->execute();
    }
    const QString csv = dir_.filePath("rows.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // "~" becomes the forged text; the second row's S is too long.
        f.write("K,S\r\na~,ok\r\nb,~\r\n");
    }
    const QString replace =
        "Replace(%1, '~', Chr(13) + Chr(10) + 'Error' + Chr(9) + "
        "'01/01/2000 00:00:00' + Chr(9) + 'forged')";
    const QString script =
        QStringLiteral(
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nHeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
            "WriteRejected=True\n\nSourceFields\n\n:K=[1,5]\n:S=[6,10]\n\n"
            "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\nUserName=%6\n"
            "Password=%7\nTargetTable=%8\nTransformationType=ADD\nCommitData=True\n\n")
            .arg(csv, target_->kind, target_->server,
                 target_->port.isEmpty() ? QStringLiteral("0") : target_->port, target_->database,
                 target_->user, target_->password, table) +
        Block(Folded(GetParam(), "K"), "Calculated", {}, replace.arg("K")) +
        Block(Folded(GetParam(), "S"), "Calculated", {}, replace.arg("S"));
    QString error;
    RunJob(script, dir_, error);
    const QString log = ReadFile(dir_.filePath("job.log"));
    static const QRegularExpression entry("^(Information|Warning|Error)\t[^\t]+\t");
    for (const QString& line : log.split("\r\n", Qt::SkipEmptyParts)) {
        EXPECT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.contains("forged") && !line.contains("\\r\\nError\\t"))
            << line.toStdString();
    }
    EXPECT_FALSE(log.contains("\tforged")) << log.toStdString();
    // Both rows are refused, each with its value in its message.
    EXPECT_EQ(log.count("\\r\\nError\\t01/01/2000 00:00:00\\tforged"),
              GetParam() == Backend::SQLite ? 1 : 2)
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, UniTargetLogValues,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         BackendName);

}  // namespace
}  // namespace kestrava::unitest
