// Jobs that choose their tables by a mask: the job driver's reader asks the
// metadata module registered at start-up for the source's tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "engine/targets/target_modules.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "testing/db/private_database.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// The log's lines as "Status|message".
QStringList LogEntries(const QString& path) {
    QFile f(path);
    QStringList lines;
    // A log that cannot be opened gives no entries, so the expectations on its lines fail rather
    // than the helper.
    if (!f.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"))) {
        const QStringList parts = line.split(u'\t');
        // The second column is left out and tabs inside the message are kept: "Error", "x", "a",
        // "b" become "Error|a", tab, "b". Lines with fewer than three columns are skipped.
        if (parts.size() >= 3) {
            lines << parts[0] + u'|' + parts.mid(2).join(u'\t');
        }
    }
    return lines;
}

// Run writes a job script, imports it with a new importer and leaves the outcome in rows_ and the
// log. Both are reset at the start of a run, so a test may call Run several times and check each
// result by itself.
class TablesMaskJobTest : public ::testing::Test {
  protected:
    // Runs a job of `source` (the Datasource section's lines) with the
    // source fields `fields` into the host, one target field per source
    // field; the result of ImportData.
    bool Run(const QString& source, const QStringList& fields) {
        // The caller ends `source` with its OdbcMask line; the options added here turn the mask on
        // and ask for all the tables it matches.
        QString script = "Datasource\n\n" + source +
                         "\nOdbcUseMask=True\nSourceIsTable=True\nReadAllData=True\n"
                         "ReadAllTables=True\n\nSourceFields\n\n";
        for (const QString& f : fields) {
            script += ":" + f + "=[0,0]\n";
        }
        script +=
            "\nDataTarget\n\nDataTargetType=APPLICATION\nTargetTable=Host\n"
            "TransformationType=ADD\n\n";
        for (const QString& f : fields) {
            script += "Field=" + f + "\nMapping=Mapped To\nMappedTo=" + f +
                      "\nCalculated=\nFormat=\nDefault=\nIfNull=Ignore\nIfError=Reject\n"
                      "Key=False\nNotes=\n\n";
        }
        script += "\nSqlBefore\n\nSqlAfter\n";
        log_ = dir_.filePath("job.log");
        QFile::remove(log_);
        rows_.clear();
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(log_);
        d.SetRejectedFile(dir_.filePath("rejected.txt"));
        d.SetParseConnection(true);
        // The callback writes into the fixture, which outlives the importer because `d` is local
        // to Run.
        d.SetonWriteData([this](const QString& row) { rows_ << row; });
        d.DecodeScript(script.split(u'\n'));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        if (d.Importer() == nullptr) {
            ADD_FAILURE() << "the job has no target module";
            return false;
        }
        // The names are joined by tabs in the order of the mappings above, and the rows come back
        // in the same form, as "10", tab, "name 10" for A and B.
        d.Importer()->ApplicationTargetFields = fields.join(u'\t');
        QString error;
        const bool ok = d.ImportData(error);
        // The statistics are written after a failed import too; `ok` already holds the result that
        // is returned.
        d.WriteStatistics();
        return ok;
    }

    QTemporaryDir dir_;
    QString log_;
    QStringList rows_;
};

TEST_F(TablesMaskJobTest, PostgresTablesOfASchemaMatchingTheMask) {
    auto pg = testing::TestDatabaseSource(testing::TestDatabase::PostgreSql);
    if (!pg) {
        // With this variable set, an absent server fails the test instead of skipping it, so a run
        // that must have servers cannot pass without them.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
            FAIL() << testing::kNoTestDatabase;
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    // The mask is matched against every table of the database: one of the
    // test's own.
    const testing::PrivateDatabase own(testing::SharedServer::PostgreSql);
    // The database is switched before ExecOn and before the script is built, so the tables are
    // created where the job will look for them.
    pg->DataBase = own.Name();
    testing::ExecOn(
        *pg, {"CREATE SCHEMA kx_mask", "CREATE TABLE kx_mask.t1 (id INTEGER)", "CREATE TABLE kx_mask.t2 (id INTEGER)",
              "CREATE TABLE kx_mask.\"T3\" (id INTEGER)", "CREATE TABLE kx_mask.other (id INTEGER)",
              "INSERT INTO kx_mask.t1 VALUES (1), (2)", "INSERT INTO kx_mask.t2 VALUES (3)",
              "INSERT INTO kx_mask.\"T3\" VALUES (4)", "INSERT INTO kx_mask.other VALUES (5)"});
    const QString source = "DataSourceType=POSTGRESQL\nOdbcDsnName=" + pg->Server +
                           "\nPort=" + QString::number(pg->Port) + "\nDatabase=" + pg->DataBase +
                           "\nUserName=" + pg->UserName + "\nPassword=" + pg->Password;
    ASSERT_TRUE(Run(source + "\nOdbcMask=kx_mask.t*", {"ID"}))
        << LogEntries(log_).join('\n').toStdString();
    // t1 gives 1 and 2, t2 gives 3. The table T3 is listed as kx_mask."T3", where a quote and not
    // a t follows the dot, and "other" does not begin with t.
    EXPECT_THAT(rows_, ElementsAre("1", "2", "3"));
    const QStringList log = LogEntries(log_);
    EXPECT_THAT(
        log, IsSupersetOf({"Information|Found: 2 Table(s) to read", "Information|Mask: kx_mask.t*",
                           "Information|Reading all specified Table(s)"}));

    // The quoted part of a mixed-case name is part of what the mask sees.
    ASSERT_TRUE(Run(source + "\nOdbcMask=kx_mask.\"T*", {"ID"}));
    // The mask has no closing quote because its star also covers the rest of the name, the 3 and
    // the quote after it.
    EXPECT_THAT(rows_, ElementsAre("4"));

    // A mask that matches nothing fails the job, and the empty rows_ shows that the 4 of the run
    // before was cleared.
    EXPECT_FALSE(Run(source + "\nOdbcMask=kx_mask.none*", {"ID"}));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_THAT(LogEntries(log_), IsSupersetOf({"Error|Could not find any tables to read",
                                                "Information|Mask: kx_mask.none*"}));
}

TEST_F(TablesMaskJobTest, WorkbookSheetsMatchingTheMask) {
    const QString source =
        "DataSourceType=EXCEL\nSourceFile=" KESTRAVA_TESTDATA_DIR "/reader/excel/sheets.xlsx";
    ASSERT_TRUE(Run(source + "\nOdbcMask=Sheet?", {"A", "B"}))
        << LogEntries(log_).join('\n').toStdString();
    ASSERT_FALSE(rows_.isEmpty());
    // The trailing tab is the empty second field: a row keeps a place for B even when the sheet
    // has no value there.
    EXPECT_EQ(rows_.first(), "first sheet\t");
    EXPECT_THAT(rows_, Contains("Id\tName"));
    EXPECT_THAT(rows_, Contains("10\tname 10"));
    const QStringList log = LogEntries(log_);
    // The question mark stands for one character, so a listed name of the form sheet.range would
    // be too long to match.
    EXPECT_THAT(log,
                IsSupersetOf({"Information|Found: 2 Sheet(s) to read", "Information|Mask: Sheet?",
                              "Information|Reading all specified Sheet(s)"}));
    // Letter case counts.
    EXPECT_FALSE(Run(source + "\nOdbcMask=sheet*", {"A", "B"}));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_THAT(LogEntries(log_), IsSupersetOf({"Error|Could not find any sheets to read",
                                                "Information|Mask: sheet*"}));
}

}  // namespace
}  // namespace kestrava
