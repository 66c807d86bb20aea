// A whole job over the text source of the reader, as a host runs it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"

namespace kestrava {
namespace {

// An unreadable file gives an empty list, so the count checks of a test fail on a log that was
// never written. Dropping empty pieces also removes the one after the final line break, so last()
// is the last line with text.
QStringList LogLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}

// The blocks differ in one rule that decides the outcome: Name has IfNull=Reject and City has
// IfNull=Ignore, so a record without a name is rejected. Id is listed as a source field but has no
// block, so it reaches no target field.
QStringList CustomersScript(const QString& sourceFile) {
    return QStringLiteral(
               "Description=Customers\nDatasource\n\nDataSourceType=TEXT\n"
               "Delimited=True\nDelimiter=,\nQuote=\nFileEncoding=2\n"
               "HeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
               "LineTerminator={CR}+{LF}\nWriteRejected=True\n"
               "AbortOnError=False\nReadAllData=True\nReadAllTables=True\n\n"
               "SourceFields\n\n:Id=[1,10]\n:Name=[11,20]\n:City=[21,30]\n\n"
               "DataTarget\n\nDataTargetType=APPLICATION\nTargetTable=Host\n"
               "TransformationType=ADD\nRejectedDelimiter=,\nRejectedQuote=\n\n"
               "Field=Name\nMapping=Mapped To\nMappedTo=Name\nCalculated=\n"
               "Format=\nDefault=\nIfNull=Reject\nIfError=Reject\nKey=False\n"
               "Notes=\n\n"
               "Field=City\nMapping=Mapped To\nMappedTo=City\nCalculated=\n"
               "Format=\nDefault=\nIfNull=Ignore\nIfError=Reject\nKey=False\n"
               "Notes=\n\nSqlBefore\n\nSqlAfter\n")
        .arg(sourceFile)
        .split(u'\n');
}

TEST(ImporterWithTextSource, CsvFileReachesTheHost) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("job.log");
    const QString rejected = dir.filePath("rejected.tab");
    // Both runs use a new importer but the same two files, so the doubled counts below show that a
    // later job appends to the log and the rejected file.
    for (int run = 1; run <= 2; ++run) {
        tZUBImporter d;
        QStringList rows;
        d.SetWriteLog(true);
        d.SetLogFile(log);
        d.SetRejectedFile(rejected);
        d.SetonWriteData([&](const QString& row) { rows << row; });
        d.DecodeScript(
            CustomersScript(QStringLiteral(KESTRAVA_TESTDATA_DIR "/engine/customers.csv")));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        ASSERT_NE(d.Importer(), nullptr);
        // This order, not the script's Name then City, sets the columns of a row: the expected
        // first row is "Oslo\tAnn", city first.
        d.Importer()->ApplicationTargetFields = "City\tName";
        QString error;
        ASSERT_TRUE(d.ImportData(error)) << error.toStdString();
        d.WriteStatistics();
        EXPECT_EQ(rows, QStringList({"Oslo\tAnn", "Bern\tCy"}));
    }

    const QStringList lines = LogLines(log);
    EXPECT_EQ(lines.filter("\tStarting...").size(), 2);
    EXPECT_EQ(lines.filter("\tImport is finished").size(), 2);
    // Per run the job's figures once, after the finish.
    EXPECT_EQ(lines.filter("\tInserted: 2 Record(s)").size(), 2);
    EXPECT_TRUE(lines.last().endsWith("\tImport is finished"));
    EXPECT_EQ(lines.filter("Record/Line:2 Record Rejected: Field: Name can't contain null").size(),
              2);
    QFile r(rejected);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    // A rejected record keeps the source order and its unmapped Id: 2, an empty Name, then Rome,
    // joined by RejectedDelimiter. One such line comes from each run.
    EXPECT_EQ(r.readAll(), "2,,Rome\r\n2,,Rome\r\n");
}

TEST(ImporterWithTextSource, MissingFileFailsTheJob) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("job.log");
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(log);
    // The temporary folder is new and nothing creates this file, so the job has no source to read.
    d.DecodeScript(CustomersScript(dir.filePath("missing.csv")));
    d.SetWConnection(d.WConnection());
    ASSERT_NE(d.Importer(), nullptr);
    d.Importer()->ApplicationTargetFields = "City\tName";
    QString error;
    EXPECT_FALSE(d.ImportData(error));
    EXPECT_EQ(error, "Could not find any File(s) to read");
    const QStringList lines = LogLines(log);
    // The two filters are chained, so one line must carry both the level word and the text.
    EXPECT_EQ(lines.filter("Error\t").filter("\tCould not find any File(s) to read").size(), 1);
    EXPECT_TRUE(lines.last().endsWith("\tImport has failed"));
}

}  // namespace
}  // namespace kestrava
