// Jobs into SQLite whose source lacks the sheet, range, tag or table they
// name: the job fails with an error that names it and lists what the source
// has, instead of ending with no row and no complaint.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

// Each test gets its own folder and SQLite target with an empty table DST. It runs a job through
// Run, then checks the returned log and, where rows matter, the content of DST.
class MissingSourceObjectJob : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(Backend::SQLite, dir_);
        // Has to come before the first dereference of target_, which is an optional.
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
        db::Session::open(target_->settings)->execute("CREATE TABLE DST (A VARCHAR(100))");
    }

    // Runs a job of `source` (Datasource lines) reading the tables `tables`
    // into DST; the job log's text after the run.
    QString Run(const QString& source, const QString& tables, bool expectOk = false) {
        // All but the source lines, the table list and the target's address is fixed: the job adds
        // rows to DST through one mapping, A to A.
        const QString script =
            "Datasource\n\n" + source + "\nSourceIsTable=True\nSourceTables=" + tables +
            "\nReadAllData=True\nReadAllTables=True\n\nSourceFields\n\n:A=[0,0]\n"
            "\nDataTarget\n\nDataTargetType=" + target_->kind + "\nServer=" + target_->server +
            "\nPort=0\nDatabase=" + target_->database + "\nUserName=\nPassword=" +
            "\nTargetTable=DST\nTransformationType=ADD\nCommitData=True\n\n" +
            Block("A", "Mapped To", "A", {}) + "\nSqlBefore\n\nSqlAfter\n";
        // A test may call Run twice; without this, the text returned could come from the earlier
        // job.
        QFile::remove(dir_.filePath("job.log"));
        QString error;
        // EXPECT, not ASSERT: an ASSERT cannot be used in a function that returns a value, and the
        // log is still wanted after a mismatch.
        EXPECT_EQ(RunJob(script, dir_, error), expectOk) << error.toStdString();
        return ReadFile(dir_.filePath("job.log"));
    }

    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(dir_.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile is closed and flushed by its destructor on return, so the bytes are on file
        // before the caller starts a job on it.
        return f.fileName();
    }

    // Declared before target_, so the folder is removed after target_ has been destroyed.
    QTemporaryDir dir_;
    std::optional<Target> target_;
};

TEST_F(MissingSourceObjectJob, ASheetOrRangeTheWorkbookLacks) {
    const QString book = KESTRAVA_TESTDATA_DIR "/platform/workbook/kinds.xlsx";
    // The complete list in this order is expected, so a change to the sheets or ranges of
    // kinds.xlsx has to be repeated here.
    const QString has =
        "; it has: Values, Second, Dot.Sheet, Empty, Values.Range1, Second.Cell1, "
        "Second.Local, Values.Cols, Values.Rows, Dot.Sheet.DotRange";
    QString log = Run("DataSourceType=EXCEL\nSourceFile=" + book, "Nope");
    EXPECT_TRUE(log.contains("The sheet \"Nope\" is not in " + book + has)) << log.toStdString();
    // "Values" is in the list, so here the part after the dot is what is lacking, and the message
    // must say range instead of sheet.
    log = Run("DataSourceType=EXCEL\nSourceFile=" + book, "Values.Nope");
    EXPECT_TRUE(log.contains("The range \"Values.Nope\" is not in " + book + has))
        << log.toStdString();
    // Counted once after both runs: neither may have left a row.
    EXPECT_EQ(ReadRows(*target_, "SELECT COUNT(*) FROM DST"), "0");
}

TEST_F(MissingSourceObjectJob, AnXmlTagTheDocumentLacks) {
    const QString file = Write("orders.xml", "<Orders><Order><A>1</A></Order></Orders>");
    const QString source =
        "DataSourceType=XML\nSourceFile=" + file + "\nXMLIgnoreTags=True\nXMLTableTag=Orders";
    const QString log = Run(source + "\nXMLRecordTag=Row", "");
    EXPECT_TRUE(log.contains("The tag \"Row\" is not in " + file + "; it has: Orders, Order, A"))
        << log.toStdString();
    // The same file and settings with a record tag that exists must succeed, which shows that the
    // tag alone made the first run fail. The document has one Order, hence one row.
    Run(source + "\nXMLRecordTag=Order", "", true);
    EXPECT_EQ(ReadRows(*target_, "SELECT COUNT(*) FROM DST"), "1");
}

TEST_F(MissingSourceObjectJob, ATableTheDatabaseLacks) {
    const QString file = dir_.filePath("source.db");
    // The target's settings with another path give a second SQLite file to serve as the source.
    db::ConnectionSettings s = target_->settings;
    s.database = file;
    db::Session::open(s)->execute("CREATE TABLE SRC (A VARCHAR(10))");
    const QString log = Run("DataSourceType=SQLITE\nDatabase=" + file, "NOPE");
    // Table names are expected in quotes within the list, unlike the sheets and tags above.
    EXPECT_TRUE(log.contains("The table \"NOPE\" is not in " + file + "; it has: \"SRC\""))
        << log.toStdString();
}

}  // namespace
}  // namespace kestrava::unitest
