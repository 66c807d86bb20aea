#include "engine/driver/zub_importer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/rtl/exception.h"
#include "reader/data_reader.h"

namespace kestrava {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The log's messages (third column), one per line.
QStringList LogMessages(const QString& path) {
    QStringList messages;
    for (const QString& line : QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"))) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() >= 3) {
            messages << parts.mid(0, 1).join(QString()) + u'|' + parts.mid(2).join(u'\t');
        }
    }
    return messages;
}

// One field block of the script.
QString Block(const QString& field, const QString& mappedTo, const QString& ifNull = "Ignore",
              const QString& format = QString(), const QString& ifError = "Reject") {
    return QStringLiteral(
               "Field=%1\nMapping=Mapped To\nMappedTo=%2\nCalculated=\nFormat=%3\nDefault=\n"
               "IfNull=%4\nIfError=%5\nKey=False\nNotes=\n\n")
        .arg(field, mappedTo, format, ifNull, ifError);
}

class ImporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        source_ = dir_.filePath("in.csv");
        log_ = dir_.filePath("job.log");
        rejected_ = dir_.filePath("rejected.tab");
    }

    // A script of a delimited text source with the fields `fields` and an
    // Application target; `blocks` are the field blocks.
    QStringList Script(const QString& fields, const QString& blocks,
                       const QString& extraSource = QString()) const {
        QString text = QStringLiteral(
                           "Description=test\nDatasource\n\nDataSourceType=TEXT\nDelimited=True\n"
                           "Delimiter=,\nHeaderLines=1\nSourceFile=%1\nWriteRejected=True\n%2\n"
                           "SourceFields\n\n")
                           .arg(source_, extraSource);
        int pos = 1;
        for (const QString& f : fields.split(u',')) {
            text += QStringLiteral(":%1=[%2,%3]\n").arg(f).arg(pos).arg(pos + 9);
            pos += 10;
        }
        text += QStringLiteral(
                    "\nDataTarget\n\nDataTargetType=APPLICATION\nTargetTable=Host\n"
                    "TransformationType=ADD\nRejectedDelimiter=,\nRejectedQuote=\"\n\n") +
                blocks + QStringLiteral("\nSqlBefore\n\nSqlAfter\n");
        return text.split(u'\n');
    }

    // A driver set up as every caller does it; the target fields are
    // `targetFields` (TAB-separated).
    std::unique_ptr<tZUBImporter> Driver(const QStringList& script, const QString& targetFields) {
        auto d = std::make_unique<tZUBImporter>();
        d->SetWriteLog(true);
        d->SetLogFile(log_);
        d->SetRejectedFile(rejected_);
        d->SetonWriteData([this](const QString& row) { rows_ << row; });
        d->DecodeScript(script);
        d->SetRConnection(d->RConnection());
        d->SetWConnection(d->WConnection());
        if (d->Importer()) {
            d->Importer()->ApplicationTargetFields = targetFields;
        }
        return d;
    }

    QTemporaryDir dir_;
    QString source_;
    QString log_;
    QString rejected_;
    QStringList rows_;
};

TEST_F(ImporterTest, TextFileReachesTheHostAndTheLogHasTheJobsLines) {
    WriteFile(source_, "id,name,city\r\n1,Ann,Oslo\r\n2,Bob,Rome\r\n");
    auto d = Driver(Script("ID,NAME,CITY", Block("Name", "name") + Block("Id", "Id")),
                    "Name\tId\tUnmapped");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    d->WriteStatistics();

    EXPECT_EQ(rows_, QStringList({"Ann\t1\t", "Bob\t2\t"}));
    const QStringList log = LogMessages(log_);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "Information|Starting...");
    EXPECT_TRUE(log.contains("Information|Target Table: Host"));
    EXPECT_TRUE(log.contains("Information|Trasnformation Type:  ADD Records"));
    EXPECT_TRUE(log.contains("Information|Read: 2 Records/Lines/Messages (in total)"));
    EXPECT_TRUE(log.contains("Information|Import is finished"));
    EXPECT_EQ(
        log.mid(log.size() - 4),
        QStringList({"Information|Inserted: 2 Record(s)", "Information|Updated: 0 Record(s)",
                     "Information|Deleted: 0 Record(s)", "Information|Filtered: 0 Record(s)"}));
    EXPECT_EQ(d->Parameters()[tZUBImporter::pSOURCE_FILE_NAME], "in.csv");
    EXPECT_EQ(d->Parameters()[tZUBImporter::pLINENUMBER], "2");

    // A second run appends, starting with its own first line.
    const int before = log.size();
    rows_.clear();
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_.size(), 2);
    const QStringList again = LogMessages(log_);
    ASSERT_GT(again.size(), before);
    EXPECT_EQ(again.mid(0, before), log);
    EXPECT_EQ(again[before], "Information|Starting...");
}

TEST_F(ImporterTest, RejectedRowGoesToTheRejectedFile) {
    WriteFile(source_, "id,name\r\n1,Ann\r\n2,\r\n3,Cy\r\n");
    auto d =
        Driver(Script("ID,NAME", Block("Id", "ID") + Block("Name", "NAME", "Reject")), "Id\tName");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_, QStringList({"1\tAnn", "3\tCy"}));
    EXPECT_EQ(ReadAll(rejected_), "\"2\",\"\"\r\n");
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Record/Line:2 Record Rejected: Field: Name can't contain null"))
        << log.join('\n').toStdString();
    EXPECT_EQ(d->StatusInfo().Records, "2");
}

TEST_F(ImporterTest, AbortOnErrorStopsAfterTheFirstRejectedRow) {
    WriteFile(source_, "id,name\r\n1,\r\n2,Bob\r\n");
    auto d =
        Driver(Script("ID,NAME", Block("Name", "NAME", "Reject"), "AbortOnError=True"), "Name");
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_TRUE(rows_.isEmpty());
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Execution Aborted"));
    EXPECT_TRUE(log.contains("Information|Read: 1 Records/Lines/Messages (in total)"))
        << log.join('\n').toStdString();
}

TEST_F(ImporterTest, MissingSourceFileFailsTheJob) {
    auto d = Driver(Script("ID", Block("Id", "ID")), "Id");
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "Could not find any File(s) to read");
    const QStringList log = LogMessages(log_);
    EXPECT_TRUE(log.contains("Error|Could not find any File(s) to read"));
    EXPECT_EQ(log.last(), "Information|Import is finished");
}

TEST_F(ImporterTest, TargetKindWithoutModuleFailsAtTheStart) {
    QStringList script = Script("ID", Block("Id", "ID"));
    script.replaceInStrings("DataTargetType=APPLICATION", "DataTargetType=ODBC");
    auto d = Driver(script, "Id");
    ASSERT_EQ(d->Importer(), nullptr);
    QString error;
    EXPECT_FALSE(d->StartImportData(error));
    EXPECT_EQ(error, "No target module is available for the target type 2");
    error.clear();
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "No target module is available for the target type 2");
    EXPECT_TRUE(
        LogMessages(log_).contains("Error|No target module is available for the target type 2"));
}

TEST_F(ImporterTest, UndecodedScriptFailsSilently) {
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(log_);
    EXPECT_THROW(d.DecodeScript({"Datasource", "HeaderLines=x"}), rtl::Exception);
    QString error;
    EXPECT_FALSE(d.StartImportData(error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(log_));
}

TEST_F(ImporterTest, StepsThisDriverLacksAreRefused) {
    const struct {
        const char* name;
        QString extraSource;
        QString blocks;
        bool checkMode;
    } cases[] = {
        {"filter", "Filter=GetSFS('ID')<>''", Block("Id", "ID"), false},
        {"calculation", "",
         "Field=Id\nMapping=Calculated\nMappedTo=\nCalculated=1+1\nFormat=\nDefault=\n"
         "IfNull=Ignore\nIfError=Reject\nKey=False\nNotes=\n\n",
         false},
        {"check mode", "", Block("Id", "ID"), true},
    };
    for (const auto& c : cases) {
        auto d = Driver(Script("ID", c.blocks, c.extraSource), "Id");
        d->SetCheckData(c.checkMode);
        QString error;
        EXPECT_FALSE(d->StartImportData(error)) << c.name;
        EXPECT_TRUE(error.endsWith("is not supported by this import engine")) << c.name;
    }
}

TEST_F(ImporterTest, PivotParametersAreChecked) {
    const QString pivot = "CrossTable=True\nFirstField=3\nBlocks=2\nBlockLength=2";
    QString error;
    auto narrow = Driver(Script("A,B,C,D", Block("Id", "A"), pivot), "Id");
    EXPECT_FALSE(narrow->StartImportData(error));
    EXPECT_EQ(error, "Wrong pivot table parameters");
    EXPECT_FALSE(narrow->FinishImportData(error));

    error.clear();
    auto wide = Driver(Script("A,B,C,D,E,F", Block("Id", "A"), pivot), "Id");
    EXPECT_TRUE(wide->StartImportData(error)) << error.toStdString();
    EXPECT_TRUE(wide->FinishImportData(error)) << error.toStdString();
}

TEST_F(ImporterTest, PivotRowsYieldOneRowPerBlock) {
    WriteFile(source_, "k,a1,b1,a2,b2,a3,b3\r\nK,1,x,2,y,3,z\r\n");
    auto d =
        Driver(Script("K,A,B,A2,B2,A3,B3", Block("Key", "K") + Block("A", "A") + Block("B", "B"),
                      "CrossTable=True\nFirstField=2\nBlocks=3\nBlockLength=2"),
               "Key\tA\tB");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_, QStringList({"K\t1\tx", "K\t2\ty", "K\t3\tz"}));
    EXPECT_EQ(d->Parameters()[tZUBImporter::pBLOCKNUMBER], "3");
    EXPECT_EQ(d->Parameters()[tZUBImporter::pLINENUMBER], "3");
}

TEST_F(ImporterTest, MappedToResolvesToTheLastSourceFieldOfThatName) {
    WriteFile(source_, "h\r\nfirst,second\r\n");
    // The script's names come back upper-cased, so "code" and "CODE" clash.
    auto d = Driver(Script("code,CODE", Block("Id", "Code")), "Id");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(d->TargetFields()[0].MappedToId, 1);
    EXPECT_EQ(rows_, QStringList({"second"}));
}

TEST_F(ImporterTest, FormattedFieldThatFailsBecomesNullUnderSetToNull) {
    WriteFile(source_, "d\r\n2026-12-15\r\nnot a date\r\n");
    auto d = Driver(
        Script("D", Block("When", "D", "Ignore", "YYYY-MM-DD", "Set To Null") + Block("Raw", "D")),
        "When\tRaw");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_EQ(rows_, QStringList({"2026-12-15\t2026-12-15", "\tnot a date"}));
}

TEST_F(ImporterTest, FormattedFieldThatFailsIsRejectedWithItsValueEscaped) {
    WriteFile(source_, "d\r\nbad\tError\r\n");
    auto d = Driver(Script("D", Block("When", "D", "Ignore", "YYYY-MM-DD", "Reject")), "When");
    QString error;
    ASSERT_TRUE(d->ImportData(error)) << error.toStdString();
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(LogMessages(log_).contains(
        "Error|Record/Line:1 Record rejected : Can't apply format YYYY-MM-DD for  field "
        "When(STRING) value bad\\tError"));
}

TEST_F(ImporterTest, HostRowsRunThroughThePipelineOneByOne) {
    auto d = Driver(Script("A,B", Block("B", "B") + Block("A", "A", "Reject")), "B\tA");
    QString error;
    ASSERT_TRUE(d->StartImportData(error)) << error.toStdString();
    d->SetApplicationSourceDataRow("1\t\"x\ty\"");
    EXPECT_EQ(d->CurrentStatus(), "OK");
    d->SetApplicationSourceDataRow("");
    EXPECT_EQ(d->CurrentStatus(), "Error");
    EXPECT_TRUE(d->CurrentMessage().contains("can't contain null"));
    EXPECT_EQ(rows_, QStringList({"x\ty\t1"}));
    EXPECT_TRUE(d->FinishImportData(error)) << error.toStdString();
}

TEST_F(ImporterTest, HostRowBeforeTheStartIsRefused) {
    auto d = Driver(Script("A", Block("A", "A")), "A");
    d->SetApplicationSourceDataRow("1");
    EXPECT_EQ(d->CurrentStatus(), "Error");
    EXPECT_TRUE(rows_.isEmpty());
}

TEST_F(ImporterTest, ProgressStopEndsTheReading) {
    QByteArray data = "n\r\n";
    for (int i = 0; i < 2000; ++i) {
        data += QByteArray::number(i) + "\r\n";
    }
    WriteFile(source_, data);
    auto d = Driver(Script("N", Block("N", "N")), "N");
    QStringList inserted;
    d->SetonProgress([&](TStatusInfo& info, bool& stop) {
        inserted << info.Inserted;
        stop = true;
    });
    QString error;
    EXPECT_FALSE(d->ImportData(error));
    EXPECT_EQ(error, "Execution Aborted");
    // The report comes as record 600 is counted, before it is loaded; that
    // record is the last one read.
    ASSERT_FALSE(inserted.isEmpty());
    EXPECT_EQ(inserted.first(), "599");
    EXPECT_EQ(rows_.size(), 600);
}

TEST(Importer, SqlServerTableGetsTheConnectionsDatabaseAsCatalog) {
    tZUBImporter d;
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtSqlServer;
    w.Database = "Test";
    w.TargetTable = "[Sales].[dbo].[Orders]";
    d.SetWConnection(w);
    EXPECT_EQ(d.WConnection().TargetTable, "[Test].[dbo].[Orders]");
}

TEST(Importer, ConnectionHooksMayChangeTheRecords) {
    tZUBImporter d;
    d.SetOnGetRConnection([](TReaderConnection& r) { r.SourceFile = "changed"; });
    d.SetOnGetWConnection(
        [](TWriterConnection& w) { w.ConnectionType = TDataTargetType::dtApplication; });
    d.SetRConnection(TReaderConnection{});
    d.SetWConnection(TWriterConnection{});
    EXPECT_EQ(d.RConnection().SourceFile, "changed");
    EXPECT_NE(d.Importer(), nullptr);
}

}  // namespace
}  // namespace kestrava
