// A job from a delimited file into an Oracle table, through the job driver
// and the Oracle target on the recording session.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "dbclients/oracle/testing/recording_oracle_session.h"
#include "engine/driver/zub_importer.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using testing::TRecordingOracleSession;
using Result = TRecordingOracleSession::Result;

// Builds the script that the driver decodes: source, source fields, target, one block per mapped
// field and two empty SQL sections. Only the source path and CommitData vary between jobs.
QStringList Script(const QString& sourceFile, bool commitData) {
    QStringList s = {"Datasource",
                     "",
                     "DataSourceType=TEXT",
                     "SourceIsTable=False",
                     "Delimited=True",
                     "Delimiter=, ",
                     "Quote=\" ",
                     "FirstField=1",
                     "HeaderLines=1",
                     "FooterLines=0",
                     "SourceFile=" + sourceFile,
                     "",
                     "SourceFields",
                     "",
                     ":[ID]=[1,10]",
                     ":[NAME]=[11,30]",
                     "",
                     "DataTarget",
                     "",
                     "DataTargetType=ORACLE",
                     "Server=XE",
                     "UserName=scott",
                     "Password=tiger",
                     "TargetTable=SCOTT.PEOPLE",
                     "TransformationType=ADD",
                     "UseOracleDirectPath=False",
                     "BatchSize=4",
                     QString("CommitData=") + (commitData ? "True" : "False"),
                     "SQL_SEPARATOR=",
                     ""};
    // Source and target columns have the same names, so one name serves for both sides of the
    // mapping.
    for (const QString name : {"ID", "NAME"}) {
        s << "Field=" + name << "Mapping=Mapped To"
          << "MappedTo=[" + name + "]"
          << "Calculated="
          << "Format="
          << "Default="
          << "IfNull=Ignore"
          << "IfError=Reject"
          << "Key=False"
          << "";
    }
    s << ""
      << "SqlBefore"
      << ""
      << ""
      << "SqlAfter"
      << "";
    return s;
}

// Runs whole jobs in a temporary directory. The driver creates its session itself, so the fixture
// can reach it only through the replaced factory, which prepares each session before handing it
// over.
class OracleJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The lambda captures this, so the replacement must not outlive the fixture; TearDown
        // removes it.
        factory_.emplace(&SetOracleSessionFactory, [this] {
            auto s = std::make_unique<TRecordingOracleSession>();
            Result pk{{{"COLUMN_NAME", 1}}, {{QString("ID")}}, {}, 0};
            Result list;
            // Nine columns to match the nine cells of each row below.
            for (int i = 0; i < 9; ++i) {
                list.columns.push_back({QString("C%1").arg(i), 1});
            }
            list.rows = {{QString("PEOPLE"), QString("ID"), QString("NUMBER"), QString("6"),
                          QString("0"), QString("1"), QString("N"), std::nullopt, std::nullopt},
                         {QString("PEOPLE"), QString("NAME"), QString("VARCHAR2"), QString("20"),
                          QString("0"), QString("2"), QString("Y"), std::nullopt, std::nullopt}};
            // Results belong to one session, so each new one has to be given them again.
            s->SetResult("constraint_type='P'", pk);
            s->SetResult("all_Tab_Columns", list);
            // Rows whose name starts with "dup" break the key.
            s->RowFailure = [](const TRecordingOracleSession::Run& run,
                               int row) -> std::optional<TOracleRowError> {
                // Variable 1 is NAME, the second mapped field; the inner index is the row within
                // the array.
                if (run.values[1][std::size_t(row)].Value.toString().startsWith("dup")) {
                    return TOracleRowError{0, 1, "ORA-00001: unique constraint violated"};
                }
                return std::nullopt;
            };
            // Only a borrowed pointer is kept. It dangles once the driver has destroyed the
            // session, so it may be used only while the driver lives.
            sessions_.push_back(s.get());
            return s;
        });
    }
    void TearDown() override { factory_.reset(); }

    // Everything a test may check after the driver is gone, held as copies.
    struct Run {
        bool ok = false;
        QString error;
        QString log;
        QString rejected;
        // The session's calls, taken before the driver frees it.
        QStringList calls;
    };

    // Writes the rows under a header line, runs one job on them and collects its outcome. Both
    // output files are removed at the end, so a second job in the same test starts without the
    // text of the first.
    Run Job(const QByteArray& lines, bool commitData) {
        const QString csv = dir_.filePath("people.csv");
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID,NAME\r\n" + lines);
        f.close();
        Run run;
        {
            // The inner block destroys the driver before its log and rejected file are read.
            tZUBImporter d;
            d.SetWriteLog(true);
            d.SetLogFile(dir_.filePath("job.log"));
            d.SetRejectedFile(dir_.filePath("rejected.txt"));
            d.SetParseConnection(true);
            d.DecodeScript(Script(csv, commitData));
            d.SetWriteRejected(true);
            d.SetRConnection(d.RConnection());
            d.SetWConnection(d.WConnection());
            run.ok = d.ImportData(run.error);
            d.WriteStatistics();
            if (!sessions_.empty()) {
                // If the job made several sessions, only the calls of the latest are kept.
                run.calls = sessions_.back()->Calls;
            }
        }
        run.log = Read(dir_.filePath("job.log"));
        run.rejected = Read(dir_.filePath("rejected.txt"));
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        return run;
    }

    // A file that cannot be opened reads as empty text, so a job that writes no rejected file
    // simply yields an empty string.
    static QString Read(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir_;
    std::vector<TRecordingOracleSession*> sessions_;
    // Optional, so that the replacement can begin in SetUp and end in TearDown instead of
    // following the fixture's construction.
    std::optional<kestrava::testing::ScopedReplacement<TOracleSessionFactory>> factory_;
};

// The first array holds ids 1 to 4, of which 2 and 3 fail; the second holds 5 and 6. That gives 2
// + 2 = 4 inserted and 2 rejected.
TEST_F(OracleJobTest, TwoFailingRowsOfABatchAreRejectedAndTheOthersInserted) {
    const QByteArray lines =
        "1,ann\r\n"
        "2,dup bob\r\n"
        "3,dup cy\r\n"
        "4,dee\r\n"
        "5,eve\r\n"
        "6,fay\r\n";
    const Run run = Job(lines, true);
    EXPECT_TRUE(run.log.contains("Inserted: 4 Record(s)")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("Rejected: 2 Record(s)")) << run.log.toStdString();
    // Each failing row gets its own log line, even when two fail in the same array.
    EXPECT_EQ(run.log.count("1 ORA-00001: unique constraint violated"), 2) << run.log.toStdString();
    EXPECT_TRUE(run.rejected.contains("dup bob")) << run.rejected.toStdString();
    EXPECT_TRUE(run.rejected.contains("dup cy")) << run.rejected.toStdString();
    EXPECT_FALSE(run.rejected.contains("ann")) << run.rejected.toStdString();
    EXPECT_EQ(run.calls.filter("ExecuteArray 4 ").size(), 1);
    EXPECT_EQ(run.calls.filter("ExecuteArray 2 ").size(), 1);
    // The password from the script must not show up in the log.
    EXPECT_FALSE(run.log.contains("tiger"));

    // Without CommitData the failed rows roll the whole job back.
    const Run undone = Job(lines, false);
    EXPECT_FALSE(undone.ok);
    EXPECT_TRUE(undone.log.contains("Transformation was rolled back")) << undone.log.toStdString();
    // The rows that went in before the rollback no longer count as inserted.
    EXPECT_TRUE(undone.log.contains("Inserted: 0 Record(s)")) << undone.log.toStdString();
    EXPECT_TRUE(undone.calls.contains("Rollback"));
}

}  // namespace
}  // namespace kestrava
