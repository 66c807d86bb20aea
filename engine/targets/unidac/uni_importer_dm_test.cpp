// Whole jobs through the job driver into an SQLite table: a CSV source with
// mapped, calculated and defaulted fields, read back from the table.
#include "engine/targets/unidac/uni_importer_dm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/tools/sql_names.h"
#include "engine/driver/zub_importer.h"
#include "engine/engine_error.h"
#include "engine/targets/target_messages.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/testing/scoped_one_core.h"
#include "engine/targets/testing/scoped_target_module.h"
#include "engine/targets/unidac/testing/counting_proxy.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "testing/scoped_env.h"

namespace kestrava::unitest {
namespace {

// Rows go through the bulk loader or the prepared insert.
class UniTargetJobBase : public ::testing::Test {
  protected:
    virtual Backend backend() const = 0;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(backend(), dir_);
        if (!target_) {
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                FAIL() << "test server variables not set (see scripts/services.d)";
            }
            GTEST_SKIP() << "test server variables not set (see scripts/services.d)";
        }
    }

    // New tables of names of their own (test programs may share a server),
    // and no log yet.
    void Fresh() {
        static int tables = 0;
        const QString suffix =
            QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(++tables);
        people_ = N("People" + suffix);
        audit_ = N("Audit" + suffix);
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        const bool mariadb = backend() == Backend::MariaDb;
        auto session = db::Session::open(target_->settings);
        // A server keeps the tables of earlier runs, whose process numbers
        // come round again.
        for (const QString& table : {people_, audit_}) {
            try {
                session->execute("DROP TABLE " + table);
            } catch (const db::Error&) {
            }
        }
        session->execute("CREATE TABLE " + people_ +
                         " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL, "
                         "LABEL VARCHAR(40), CITY VARCHAR(20), JOINED " +
                         (mariadb ? "DATETIME" : "TIMESTAMP") +
                         ", QTY INTEGER CHECK (QTY >= 0), NOTE VARCHAR(10) DEFAULT 'keep', "
                         "SRC VARCHAR(10), DOC " +
                         (backend() == Backend::Firebird ? "BLOB SUB_TYPE TEXT" : "TEXT") + ")");
        session->execute("CREATE TABLE " + audit_ + " (WHAT VARCHAR(10))");
    }

    QString N(const QString& name) const { return Folded(backend(), name); }

    // SQLite and Firebird load row by row and refuse a row at once, which
    // ends its batch there; COPY and MariaDB's arrays answer for the whole
    // batch at its end.
    bool RefusesAtOnce() const {
        return backend() == Backend::SQLite || backend() == Backend::Firebird;
    }

    QStringList JobScript(const QString& csv, bool commitData, const QString& type) const {
        QString s = QStringLiteral(
                        "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \n"
                        "Quote=\" \nFileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\n"
                        "HeaderLines=1\nFooterLines=0\nSourceFile=%1\nWriteRejected=True\n%11\n"
                        "SourceFields\n\n"
                        ":ID=[1,5]\n:NAME=[6,20]\n:CITY=[21,30]\n:JOINED=[31,40]\n:QTY=[41,45]\n\n"
                        "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\n"
                        "UserName=%6\nPassword=%7\nTargetTable=%8\nTransformationType=%9\n"
                        "CommitData=%10\nSQL_SEPARATOR=\n")
                        .arg(csv, target_->kind, target_->server,
                             target_->port.isEmpty() ? QStringLiteral("0") : target_->port,
                             target_->database, target_->user, target_->password, people_, type,
                             commitData ? "True" : "False", sourceLines_);
        s += targetLines_ + "\n";
        s += Block(N("ID"), "Mapped To", "ID", {}, {}, {}, "Ignore", type != u"ADD");
        s += Block(N("NAME"), "Mapped To", "NAME", {});
        s += Block(N("LABEL"), "Calculated", {}, "NAME + '-' + ID");
        s += Block(N("CITY"), "Mapped To", "CITY", {}, {}, "Nowhere", "Set To Default");
        s += Block(N("JOINED"), "Mapped To", "JOINED", {}, joinedFormat_);
        s += Block(N("QTY"), "Mapped To", "QTY", {});
        s += blocks_;
        const QString before =
            sqlBefore_.isNull() ? "INSERT INTO " + audit_ + " VALUES ('before')" : sqlBefore_;
        s += "\nSqlBefore\n\n" + before + "\n\nSqlAfter\n\n" + "INSERT INTO " + audit_ +
             " VALUES ('after')\n";
        return s.split(u'\n');
    }

    // Runs the job over `csv`; true when the driver reports success.
    bool Run(const QByteArray& csv, bool commitData, QString& error, const QString& type = "ADD") {
        const QString source = dir_.filePath("people.csv");
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        f.close();
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir_.filePath("job.log"));
        d.SetRejectedFile(dir_.filePath("rejected.txt"));
        d.SetParseConnection(true);
        d.DecodeScript(JobScript(source, commitData, type));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        EXPECT_NE(d.Importer(), nullptr);
        d.SetonProgress(progress_);
        d.SetCheckData(checkData_);
        d.SetonPreview(preview_);
        const bool ok = d.ImportData(error);
        d.WriteStatistics();
        firstError_ = d.FirstError();
        const auto* module = dynamic_cast<const TUnImporterDM*>(d.Importer());
        usedLoader_ = module && module->UsesLoader();
        if (module) {
            mode_ = module->LoaderMode();
        }
        return ok;
    }

    std::string Rows(const QString& select) const { return ReadRows(*target_, select); }
    QString Log() const { return ReadFile(dir_.filePath("job.log")); }
    QString Rejected() const { return ReadFile(dir_.filePath("rejected.txt")); }

    QTemporaryDir dir_;
    std::optional<Target> target_;
    QString people_;
    QString audit_;
    // Extra lines of the target section and extra field blocks of the job.
    QString targetLines_;
    // Extra lines of the source section.
    QString sourceLines_;
    QString blocks_;
    // The SQL-before text, when not (null) the one insert of 'before'.
    QString sqlBefore_;
    QString joinedFormat_ = "DD/MM/YYYY";
    TProgresEvent progress_;
    bool checkData_ = false;
    TPreviewEvent preview_;
    bool usedLoader_ = false;
    TLoadPipeline::TMode mode_ = TLoadPipeline::TMode::Threaded;
    QString firstError_;
};

class UniTargetJob : public UniTargetJobBase, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return GetParam(); }
};

// The ADD jobs, on both paths: an SQL-function field keeps a job off the
// loader.
class UniTargetAddJob : public UniTargetJobBase,
                        public ::testing::WithParamInterface<std::tuple<Backend, Path>> {
  protected:
    Backend backend() const override { return std::get<0>(GetParam()); }
    bool loader() const { return std::get<1>(GetParam()) == Path::Loader; }

    void SetUp() override {
        UniTargetJobBase::SetUp();
        if (!loader()) {
            blocks_ = Block(N("SRC"), "Sql Function", {}, "'sql'");
        }
    }
};

TEST_P(UniTargetAddJob, RowsArriveExactlyWithAndWithoutCommitData) {
    for (const bool commitData : {false, true}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        ASSERT_TRUE(
            Run("ID,NAME,CITY,JOINED,QTY\r\n"
                "1,Ann,Oslo,25/08/1997,3\r\n"
                "2,\"Bo, Jr\",,01/02/2024,\r\n"
                "3,Zoë 😀,Köln,29/02/2000,0\r\n",
                commitData, error))
            << error.toStdString() << Log().toStdString();
        EXPECT_EQ(usedLoader_, loader());
        // NOTE is mapped by no field and keeps its default.
        EXPECT_EQ(Rows("SELECT ID, NAME, LABEL, CITY, JOINED, QTY, NOTE FROM " + people_ +
                       " ORDER BY ID"),
                  "1|Ann|Ann-1|Oslo|1997-08-25 00:00:00|3|keep\n"
                  "2|Bo, Jr|Bo, Jr-2|Nowhere|2024-02-01 00:00:00|<null>|keep\n"
                  "3|Zoë 😀|Zoë 😀-3|Köln|2000-02-29 00:00:00|0|keep")
            << Log().toStdString();
        EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_ + " ORDER BY WHAT DESC"), "before\nafter");
        EXPECT_TRUE(Log().contains("Inserted: 3 Record(s)")) << Log().toStdString();
    }
}

// Time stamps have no time zone: a date whose midnight the local zone skips
// (daylight saving began at 00:00 in Sao Paulo on 4 Nov 2018) arrives as read.
TEST_P(UniTargetAddJob, TimeStampsDoNotGoThroughTheLocalTimeZone) {
    const kestrava::testing::ScopedTimeZone zone("America/Sao_Paulo");
    Fresh();
    QString error;
    ASSERT_TRUE(
        Run("ID,NAME,CITY,JOINED,QTY\r\n"
            "1,Ann,Oslo,04/11/2018,3\r\n"
            "2,Bo,Rome,03/11/2018,4\r\n",
            false, error))
        << error.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows("SELECT ID, JOINED FROM " + people_ + " ORDER BY ID"),
              "1|2018-11-04 00:00:00\n"
              "2|2018-11-03 00:00:00")
        << Log().toStdString();
}

TEST_P(UniTargetAddJob, FailingRowIsLoggedAndCounted) {
    // The rows as the rejected file has them.
    const QString kBob = "\"2\",\"Bob\",\"Rome\",\"01/02/2024\",\"-5\"\r\n";
    const QByteArray csv =
        "ID,NAME,CITY,JOINED,QTY\r\n"
        "1,Ann,Oslo,25/08/1997,3\r\n"
        "2,Bob,Rome,01/02/2024,-5\r\n"
        "3,Cy,Bonn,02/02/2024,7\r\n";
    const struct {
        bool commitData;
        bool succeeds;
        const char* ids;
        const char* audit;
    } cases[] = {
        // Each statement (or batch) commits: what did not fail stays; the
        // loader's batch loses its refused row only.
        {true, true, "1\n3", "before\nafter"},
        // One transaction: a failed row rolls back the whole job, SQL before
        // and after included.
        {false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_EQ(Run(csv, c.commitData, error), c.succeeds) << error.toStdString();
        EXPECT_EQ(Rows("SELECT ID FROM " + people_ + " ORDER BY ID"), c.ids);
        EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_ + " ORDER BY WHAT DESC"), c.audit);
        const QString log = Log();
        EXPECT_EQ(log.count("Transformation was rolled back"), c.commitData ? 0 : 1)
            << log.toStdString();
        // The rejected file holds exactly the refused row. After it
        // PostgreSQL takes nothing more of the job's transaction on the
        // statement path: the job ends there and row 3 is never read; the
        // loader undoes the refused row alone and goes on.
        const bool pgLost = !c.commitData && backend() == Backend::PostgreSql && !loader();
        EXPECT_EQ(Rejected().toStdString(), kBob.toStdString()) << log.toStdString();
        EXPECT_EQ(log.count("The database takes no more statements in the job's transaction"),
                  pgLost ? 1 : 0)
            << log.toStdString();
        // The rows loaded, which a rollback undoes: the reader's figure and
        // the job's say so.
        const int loaded = pgLost ? 1 : 2;
        EXPECT_EQ(log.count(QString("Inserted: %1 Record(s)").arg(c.commitData ? loaded : 0)), 1)
            << log.toStdString();
        EXPECT_EQ(log.count(QString("Rolled back: %1 Record(s)").arg(loaded)), c.commitData ? 0 : 1)
            << log.toStdString();
        EXPECT_EQ(log.count("Record/Line: 2 "), 1) << log.toStdString();
        EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
        if (loader()) {
            EXPECT_FALSE(log.contains("were not loaded")) << log.toStdString();
            continue;
        }
        // Values go into the log as they were bound, one line each.
        QStringList lines;
        for (const QString& l : log.split(u'\n')) {
            lines << l.trimmed().section(u'\t', 2);
        }
        for (const char* line : {"F1=2", "F2=Bob", "F3=Bob-2", "F4=Rome", "F6=-5"}) {
            EXPECT_TRUE(lines.contains(line)) << line << "\n" << log.toStdString();
        }
        EXPECT_EQ(log.count(":F1"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
        if (c.commitData) {
            EXPECT_EQ(log.count("Error\t"), 1) << log.toStdString();
        }
    }
}

// Refused rows at the first and the last row of a batch, side by side and
// apart, in two batches: the loader rejects each of them once, as the rows
// go one by one, with the same rejected-file lines, record numbers and
// figures, and loads every other row once.
TEST_P(UniTargetAddJob, RefusedRowsOfABatchAreRejectedAsRowByRow) {
    if (!loader() && RefusesAtOnce()) {
        GTEST_SKIP() << "row by row these commit every row to disk, a minute for the job; "
                        "their loaders refuse a row as it is put, as a row-by-row insert does";
    }
    constexpr int kRows = 5000;
    const std::set<int> refused = {1, 2, 126, 1999, 2500, 2501, 3000, 3001, 4999, 5000};
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    QString rejected;
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray qty = refused.count(i) ? "-1" : "1";
        csv +=
            QByteArray::number(i) + ",N" + QByteArray::number(i) + ",C,01/02/2024," + qty + "\r\n";
        if (refused.count(i)) {
            rejected += QString("\"%1\",\"N%1\",\"C\",\"01/02/2024\",\"-1\"\r\n").arg(i);
        }
    }
    targetLines_ = "BatchSize=2500";
    Fresh();
    QString error;
    EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
    EXPECT_EQ(usedLoader_, loader());
    const QString log = Log();
    EXPECT_EQ(Rejected(), rejected) << log.toStdString();
    for (const int i : refused) {
        EXPECT_EQ(log.count(QString("Record/Line: %1 ").arg(i)), 1) << i << log.toStdString();
    }
    EXPECT_EQ(log.count(QRegularExpression("^Error\t[^\t]*\tRecord/Line: ",
                                           QRegularExpression::MultilineOption)),
              qsizetype(refused.size()))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString("Inserted: %1 Record(s)").arg(kRows - refused.size())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString("Rejected: %1 Record(s)").arg(refused.size())))
        << log.toStdString();
    long long sum = 0;
    for (int i = 1; i <= kRows; ++i) {
        sum += refused.count(i) ? 0 : i;
    }
    EXPECT_EQ(Rows("SELECT count(*), sum(ID), min(QTY) FROM " + people_),
              QString("%1|%2|1").arg(kRows - refused.size()).arg(sum).toStdString());
}

// A target that refuses every write ends the job at its first failure with
// one line that says so, instead of a failure for each row.
TEST_P(UniTargetAddJob, ReadOnlyTargetEndsTheJobAtTheFirstFailure) {
    const QByteArray csv =
        "ID,NAME,CITY,JOINED,QTY\r\n"
        "1,Ann,Oslo,25/08/1997,3\r\n"
        "2,Bea,Rome,01/02/2024,4\r\n"
        "3,Cy,Bonn,02/02/2024,7\r\n";
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        // MariaDB sets a transaction's access mode before it begins only.
        if (!commitData && backend() == Backend::MariaDb) {
            continue;
        }
        Fresh();
        sqlBefore_ = "";
        // Files that no user may write; the servers' sessions read only.
        const auto fileReadOnly = [this](bool on) {
            if (backend() == Backend::SQLite) {
                // A file format write version above 2 makes the file
                // read-only for every user.
                QFile f(target_->database);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.seek(18));
                ASSERT_EQ(f.write(on ? "\x03" : "\x01", 1), 1);
            } else if (backend() == Backend::Firebird) {
                ASSERT_EQ(QProcess::execute("gfix", {"-mode", on ? "read_only" : "read_write",
                                                     target_->database, "-user", "SYSDBA"}),
                          0);
            }
        };
        if (backend() == Backend::PostgreSql) {
            sqlBefore_ = commitData ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                                    : "SET TRANSACTION READ ONLY";
        } else if (backend() == Backend::MariaDb) {
            sqlBefore_ = "SET SESSION TRANSACTION READ ONLY";
        }
        fileReadOnly(true);
        QString error;
        const bool ok = Run(csv, commitData, error);
        fileReadOnly(false);
        EXPECT_FALSE(ok);
        const QString log = Log();
        // The first row's failure and one line that says the job stopped,
        // or, where the server refuses to prepare the insert (MariaDB), the
        // start's failure; besides them only the finish's outcome.
        QStringList errors;
        for (const QString& line : log.split("\r\n")) {
            if (line.startsWith("Error\t") && !line.endsWith("\tImport has failed")) {
                errors << line.section(u'\t', 2);
            }
        }
        const bool atStart = backend() == Backend::MariaDb && !loader();
        const QString stopped = "The database refuses writes; the job was stopped: ";
        EXPECT_EQ(errors.filter(stopped).size(), atStart ? 0 : 1) << log.toStdString();
        EXPECT_TRUE(error.startsWith(stopped) || atStart) << error.toStdString();
        // The rows the loader thread was handed after the failure are not
        // sent; they come back in one more line, each row counted once.
        const QStringList lost = errors.filter(QRegularExpression("^Records?/Lines?: "));
        const QStringList afterIt = lost.filter(msg::kLoadEnded);
        EXPECT_EQ(lost.size() - afterIt.size(), atStart ? 0 : 1) << log.toStdString();
        EXPECT_LE(afterIt.size(), 1) << log.toStdString();
        EXPECT_LE(errors.size(), atStart ? 1 : 4) << log.toStdString();
        if (!atStart) {
            // The statement path stops reading at the refused row itself.
            const int rejected = loader() ? 3 : 1;
            EXPECT_TRUE(log.contains(QString("Rejected: %1 Record(s)").arg(rejected)))
                << log.toStdString();
            EXPECT_EQ(Rejected().count("\r\n"), rejected) << Rejected().toStdString();
        }
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_), "0");
    }
}

// A batch with a refused row loses that row only; the rest of the batch and
// the batches after it are loaded. Without CommitData the refused row rolls
// the whole job back.
TEST_P(UniTargetJob, ARefusedRowLosesItselfNotItsBatch) {
    targetLines_ = "BatchSize=2\n";
    const QByteArray csv =
        "ID,NAME,CITY,JOINED,QTY\r\n"
        "1,Ann,Oslo,25/08/1997,3\r\n"
        "2,Bea,Rome,01/02/2024,4\r\n"
        "3,Cy,Bonn,02/02/2024,-5\r\n"
        "4,Di,Graz,03/02/2024,6\r\n"
        "5,Ed,Linz,04/02/2024,7\r\n";
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_EQ(Run(csv, commitData, error), commitData) << error.toStdString();
        EXPECT_TRUE(usedLoader_);
        EXPECT_EQ(Rows("SELECT ID FROM " + people_ + " ORDER BY ID"),
                  commitData ? "1\n2\n4\n5" : "");
        const QString log = Log();
        EXPECT_EQ(Rejected().toStdString(), "\"3\",\"Cy\",\"Bonn\",\"02/02/2024\",\"-5\"\r\n") << log.toStdString();
        EXPECT_EQ(log.count("Record/Line: 3 "), 1) << log.toStdString();
        EXPECT_FALSE(log.contains("were not loaded")) << log.toStdString();
        EXPECT_FALSE(log.contains("takes no more statements")) << log.toStdString();
        EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
        // The reader's figures and the job's: after the rollback no row
        // counts as inserted, and the rows it undid are named.
        EXPECT_EQ(log.count(QString("Inserted: %1 Record(s)").arg(commitData ? 4 : 0)), 1)
            << log.toStdString();
        EXPECT_EQ(log.count("Rolled back: "), commitData ? 0 : 1) << log.toStdString();
        EXPECT_EQ(log.count("Rolled back: 4 Record(s)"), commitData ? 0 : 1) << log.toStdString();
    }
}

// Refused rows in batches that span the chunks the loader thread is
// handed, one while the next chunk is being filled, a duplicate key among
// them and the job's last row: each is rejected alone, with its own line
// naming it and the database's reason, in source order; every other row is
// loaded and counts once.
TEST_P(UniTargetJob, RefusedRowsAreRejectedAloneWhileTheNextIsFilled) {
    targetLines_ = "BatchSize=3000\n";
    constexpr int kRows = 7000;
    // Row 4100 repeats the key of row 10.
    const std::set<int> bad = {1, 2500, 4100, 6500, kRows};
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    const auto id = [](int i) { return i == 4100 ? 10 : i; };
    const auto qty = [&bad](int i) { return i == 4100 ? 1 : bad.count(i) ? -1 : 1; };
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(id(i)) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997," +
               QByteArray::number(qty(i)) + "\r\n";
    }
    Fresh();
    QString error;
    EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
    EXPECT_TRUE(usedLoader_);
    const QString log = Log();
    qsizetype at = 0;
    QString rejected;
    for (const int i : bad) {
        const qsizetype found = log.indexOf(QString("\tRecord/Line: %1 ").arg(i), at);
        EXPECT_GT(found, at - 1) << i << "\n" << log.toStdString();
        at = std::max(at, found);
        rejected += QString("\"%1\",\"N%2\",\"Oslo\",\"25/08/1997\",\"%3\"\r\n").arg(id(i)).arg(i).arg(qty(i));
    }
    EXPECT_EQ(log.count("\tRecord/Line: "), qsizetype(bad.size())) << log.toStdString();
    EXPECT_FALSE(log.contains("were not loaded")) << log.toStdString();
    EXPECT_TRUE(Rejected() == rejected) << Rejected().left(300).toStdString();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_), std::to_string(kRows - bad.size()));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_ + " WHERE ID IN (2, 2499, 2501, 4099, 4101)"),
              "5");
    EXPECT_EQ(Rows("SELECT NAME FROM " + people_ + " WHERE ID = 10"), "N10");
    EXPECT_TRUE(log.contains("Rejected: 5 Record(s)")) << log.toStdString();
    EXPECT_EQ(log.count(QString("Inserted: %1 Record(s)").arg(kRows - bad.size())), 1)
        << log.toStdString();
}

// Refused rows wherever they lie in a piece (MariaDB sends a piece of 3,000
// rows in arrays of 125, 250, 500, 1,000 and 1,125 rows): in its first,
// middle and last array, two in one array, side by side, a duplicate key
// among them, and in the batch after it. Each is rejected alone with its
// own line, in source order, and its rejected line; every other
// row is in the table once, and the figures count each row once.
TEST_P(UniTargetJob, RefusedRowsAnywhereInAPieceAreEachRejectedAlone) {
    targetLines_ = "BatchSize=3000\n";
    constexpr int kRows = 3500;
    // A row of `duplicates` repeats the key of row 5.
    struct Case {
        const char* what;
        std::set<int> bad;
        std::set<int> duplicates;
        bool commitData;
    };
    const Case cases[] = {
        {"first array", {1, 60}, {}, true},
        {"middle array", {600, 601}, {870}, true},
        {"last array", {1876, 3000}, {}, true},
        {"every array and the next batch", {1, 125, 126, 600, 1000, 2999, 3000, 3400}, {870},
         true},
        {"one transaction", {1, 600, 3000, 3400}, {870}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<int> refused = c.bad;
        refused.insert(c.duplicates.begin(), c.duplicates.end());
        const auto id = [&c](int i) { return c.duplicates.count(i) ? 5 : i; };
        const auto qty = [&c](int i) { return c.bad.count(i) ? -1 : 1; };
        QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
        QString rejected;
        std::string ids;
        for (int i = 1; i <= kRows; ++i) {
            csv += QByteArray::number(id(i)) + ",N" + QByteArray::number(i) +
                   ",Oslo,25/08/1997," + QByteArray::number(qty(i)) + "\r\n";
            if (refused.count(i)) {
                rejected += QString("\"%1\",\"N%2\",\"Oslo\",\"25/08/1997\",\"%3\"\r\n")
                                .arg(id(i))
                                .arg(i)
                                .arg(qty(i));
            } else {
                ids += (ids.empty() ? "" : "\n") + std::to_string(i);
            }
        }
        Fresh();
        QString error;
        EXPECT_EQ(Run(csv, c.commitData, error), c.commitData) << error.toStdString();
        EXPECT_TRUE(usedLoader_);
        const QString log = Log();
        // Each refused row's line, in source order.
        qsizetype at = 0;
        for (const int i : refused) {
            const qsizetype found = log.indexOf(QString("\tRecord/Line: %1 ").arg(i), at);
            ASSERT_GE(found, at) << i << "\n" << log.toStdString();
            at = found + 1;
        }
        EXPECT_EQ(log.count("\tRecord/Line: "), qsizetype(refused.size())) << log.toStdString();
        EXPECT_FALSE(log.contains("were not loaded")) << log.toStdString();
        EXPECT_EQ(Rejected().toStdString(), rejected.toStdString());
        EXPECT_TRUE(log.contains(QString("Rejected: %1 Record(s)").arg(refused.size())))
            << log.toStdString();
        const qsizetype inserted = c.commitData ? kRows - qsizetype(refused.size()) : 0;
        EXPECT_EQ(log.count(QString("Inserted: %1 Record(s)").arg(inserted)), 1)
            << log.toStdString();
        const std::string table = Rows("SELECT ID FROM " + people_ + " ORDER BY ID");
        EXPECT_TRUE(table == (c.commitData ? ids : std::string()))
            << "rows in the table: " << std::count(table.begin(), table.end(), '\n') + 1;
        if (c.commitData) {
            EXPECT_EQ(Rows("SELECT NAME FROM " + people_ + " WHERE ID = 5"), "N5");
        }
    }
}

// On a job's thread bound to one processor (SQLite then loads inline, with
// no loader thread) a load of refused rows across batches and chunks gives
// the table, the log and the rejected lines of a load free to use every
// processor.
TEST_P(UniTargetJob, OnOneProcessorTheLoadEndsAsOnSeveral) {
    if (TLoadPipeline::ModeForThisThread() == TLoadPipeline::TMode::Inline) {
        GTEST_SKIP() << "this process may run on one processor only";
    }
    targetLines_ = "BatchSize=1200\n";
    constexpr int kRows = 3000;
    // Row 1700 repeats the key of row 10.
    const std::set<int> bad = {1, 600, 1199, 1200, 1700, 2999};
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i == 1700 ? 10 : i) + ",N" + QByteArray::number(i) + "," +
               (i % 7 ? "Oslo" : "") + ",25/08/1997," +
               QByteArray::number(bad.count(i) && i != 1700 ? -1 : i % 5) + "\r\n";
    }
    struct TOutcome {
        bool ok;
        std::string rows;
        QString rejected;
        QStringList log;
        TLoadPipeline::TMode mode;
    };
    const auto load = [&](bool commitData) {
        Fresh();
        QString error;
        TOutcome o;
        o.ok = Run(csv, commitData, error);
        EXPECT_TRUE(usedLoader_);
        o.rows = Rows("SELECT ID, NAME, LABEL, CITY, QTY, NOTE FROM " + people_ + " ORDER BY ID");
        o.rejected = Rejected();
        // Each line's status and message, without its time, the speed, the
        // tables' names or the numbers Firebird gives their constraints.
        // The reader's line at the end of its file comes among the loader's
        // reports where a loader thread happens to be then.
        const QString log = Log();
        EXPECT_EQ(log.count("\tRead 3,000 Line(s)"), 1) << log.toStdString();
        for (const QString& line : log.split(u'\n')) {
            if (line.contains("per second") || line.contains("Time Taken") ||
                line.contains("\tRead 3,000 Line(s)")) {
                continue;
            }
            o.log << line.section(u'\t', 0, 0) + u'\t' +
                         line.section(u'\t', 2)
                             .replace(people_, "T", Qt::CaseInsensitive)
                             .replace(audit_, "A", Qt::CaseInsensitive)
                             .replace(QRegularExpression("\\b(INTEG|CHECK)_\\d+"), "\\1_n");
        }
        o.mode = mode_;
        return o;
    };
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        const TOutcome several = load(commitData);
        TOutcome one;
        {
            testing::ScopedOneCore core;
            ASSERT_TRUE(core.ok());
            one = load(commitData);
        }
        EXPECT_EQ(several.mode, TLoadPipeline::TMode::Threaded);
        EXPECT_EQ(one.mode, backend() == Backend::SQLite ? TLoadPipeline::TMode::Inline
                                                         : TLoadPipeline::TMode::Threaded);
        EXPECT_EQ(one.ok, commitData);
        EXPECT_EQ(one.ok, several.ok);
        EXPECT_EQ(one.rows, several.rows);
        EXPECT_EQ(one.rejected, several.rejected);
        EXPECT_EQ(one.rejected.count(u'\n'), qsizetype(bad.size()));
        EXPECT_EQ(one.log.join(u'\n').toStdString(), several.log.join(u'\n').toStdString());
    }
}

// A row refused among many gets the line it gets loaded alone: the
// database's reason for the row, not for its place in a piece.
TEST_P(UniTargetJob, ARefusedRowsReasonIsTheOneItGetsAlone) {
    // Row 2000 breaks QTY's check, row 2500 repeats the key of row 10.
    const auto line = [](int id, int name, int qty) {
        return QByteArray::number(id) + ",N" + QByteArray::number(name) + ",Oslo,25/08/1997," +
               QByteArray::number(qty) + "\r\n";
    };
    const QByteArray header = "ID,NAME,CITY,JOINED,QTY\r\n";
    QByteArray many = header;
    for (int i = 1; i <= 3000; ++i) {
        many += line(i == 2500 ? 10 : i, i, i == 2000 ? -1 : 1);
    }
    const QByteArray alone = header + line(10, 10, 1) + line(2000, 2000, -1) + line(10, 2500, 1);
    const auto reason = [](const QString& log, int record) {
        const auto m =
            QRegularExpression(QString("\tRecord/Line: %1 ([^\r\n]+)").arg(record)).match(log);
        return m.hasMatch() ? m.captured(1).toStdString()
                            : "no line for record " + std::to_string(record);
    };
    // Each run has a table of its own; its name and the numbers Firebird
    // gives its constraints are left out.
    const auto run = [this](const QByteArray& csv) {
        Fresh();
        QString error;
        EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
        return Log()
            .replace(people_, "T", Qt::CaseInsensitive)
            .replace(QRegularExpression("\\b(INTEG|CHECK)_\\d+"), "\\1_n");
    };
    const QString manyLog = run(many);
    // One row a batch: each row is a piece of its own.
    targetLines_ = "BatchSize=1\n";
    const QString aloneLog = run(alone);
    EXPECT_EQ(reason(manyLog, 2000), reason(aloneLog, 2));
    EXPECT_EQ(reason(manyLog, 2500), reason(aloneLog, 3));
    EXPECT_EQ(manyLog.count("\tRecord/Line: "), 2) << manyLog.toStdString();
}

class UniMariaDbJob : public UniTargetJobBase {
  protected:
    Backend backend() const override { return Backend::MariaDb; }
};

// No savepoint undoes what a MyISAM table took, so its rows go one by one:
// a piece retried in halves would insert its rows twice or refuse them as
// duplicates.
TEST_F(UniMariaDbJob, ATableWithoutTransactionsTakesEachGoodRowOnce) {
    constexpr int kRows = 30;
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997," +
               (i == 20 ? "-1" : "1") + "\r\n";
    }
    Fresh();
    db::Session::open(target_->settings)->execute("ALTER TABLE " + people_ + " ENGINE=MyISAM");
    QString error;
    EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
    EXPECT_FALSE(usedLoader_);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT ID), MIN(QTY) FROM " + people_), "29|29|1");
    const QString log = Log();
    EXPECT_EQ(log.count("\tRecord/Line: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("\tRecord/Line: 20 "), 1) << log.toStdString();
    EXPECT_EQ(Rejected().toStdString(), "\"20\",\"N20\",\"Oslo\",\"25/08/1997\",\"-1\"\r\n");
}

// A refused row of a batch sent in pieces gets the line the rejected file
// always had for it: its source fields as read (not as mapped: the empty
// city stays empty), quoted, with the quote doubled and the delimiter kept
// inside the quotes.
TEST_P(UniTargetJob, ARefusedRowsRejectedLineIsItsSourceRowAsRead) {
    targetLines_ = "BatchSize=2500\nRejectedDelimiter=;\nRejectedQuote=\"\n";
    constexpr int kRows = 2600;
    constexpr int kBad = 1203;
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += i == kBad
                   ? QByteArray("1203,\"a;\"\"q\"\" Zo\xc3\xab \xf0\x9f\x98\x80\",,25/08/1997,-1\r\n")
                   : QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997,1\r\n";
    }
    Fresh();
    QString error;
    EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
    EXPECT_TRUE(usedLoader_);
    const QString rejected = QString::fromUtf8(
        "\"1203\";\"a;\"\"q\"\" Zo\xc3\xab \xf0\x9f\x98\x80\";\"\";\"25/08/1997\";\"-1\"\r\n");
    EXPECT_TRUE(Rejected() == rejected) << Rejected().left(400).toStdString();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_), std::to_string(kRows - 1));
}

// A script that sets neither RejectedDelimiter nor RejectedQuote writes its
// rejected rows as CSV: a value holding a blank, a comma, a quote or a line
// break reads back whole.
TEST_P(UniTargetJob, RejectedLinesWithoutTheirKeysAreCsv) {
    Fresh();
    QString error;
    EXPECT_TRUE(Run("ID,NAME,CITY,JOINED,QTY\r\n"
                    "1,Ann,Oslo,25/08/1997,3\r\n"
                    "2,\"B \"\"o\"\",\r\nb\",New York,01/02/2024,-5\r\n",
                    true, error))
        << error.toStdString();
    EXPECT_EQ(Rejected().toStdString(),
              "\"2\",\"B \"\"o\"\",\r\nb\",\"New York\",\"01/02/2024\",\"-5\"\r\n")
        << Log().toStdString();
}

// The job's counts are written once, after the target committed or rolled
// back, and count only rows that are in the table; the last line says
// whether the job succeeded.
TEST_P(UniTargetJob, TheCountsAreWrittenOnceAndOnlyForRowsInTheTable) {
    const QByteArray csv =
        "ID,NAME,CITY,JOINED,QTY\r\n"
        "1,Ann,Oslo,25/08/1997,3\r\n"
        "2,Bea,Rome,01/02/2024,4\r\n"
        "3,Cy,Bonn,02/02/2024,7\r\n";
    const struct {
        bool commitData;
        bool sqlAfterFails;
        const char* inserted;
    } cases[] = {
        {true, false, "3"},
        // SQL after fails at the finish, long after the rows were read.
        {false, true, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sqlAfterFails ? "rolled back" : "committed");
        Fresh();
        if (c.sqlAfterFails) {
            auto session = db::Session::open(target_->settings);
            session->execute("DROP TABLE " + audit_);
            session->execute("CREATE TABLE " + audit_ +
                             " (WHAT VARCHAR(10) CHECK (WHAT <> 'after'))");
        }
        QString error;
        EXPECT_EQ(Run(csv, c.commitData, error), !c.sqlAfterFails) << error.toStdString();
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_), c.inserted);
        QStringList lines;
        for (const QString& l : Log().split("\r\n", Qt::SkipEmptyParts)) {
            lines << l.section(u'\t', 0, 0) + u'\t' + l.section(u'\t', 2);
        }
        const QString log = lines.join(u'\n');
        for (const char* what : {"Inserted", "Updated", "Deleted", "Filtered"}) {
            EXPECT_EQ(lines.filter(QString("\t%1: ").arg(what)).size(), 1) << log.toStdString();
        }
        const qsizetype inserted =
            lines.indexOf(QString("Information\tInserted: %1 Record(s)").arg(c.inserted));
        EXPECT_GE(inserted, 0) << log.toStdString();
        if (c.sqlAfterFails) {
            EXPECT_LT(lines.indexOf("Error\tTransformation was rolled back"), inserted)
                << log.toStdString();
            EXPECT_EQ(lines.filter("Rolled back: 3 Record(s)").size(), 1) << log.toStdString();
        }
        EXPECT_EQ(lines.last(), c.sqlAfterFails ? "Error\tImport has failed"
                                                : "Information\tImport is finished")
            << log.toStdString();
        EXPECT_EQ(lines.filter("Import is finished").size(), c.sqlAfterFails ? 0 : 1)
            << log.toStdString();
    }
}

// A date that does not fit a field without Format is refused without
// naming a Format the script never set.
TEST_P(UniTargetJob, ARefusedDateNamesNoFormatTheScriptDidNotSet) {
    joinedFormat_ = "";
    Fresh();
    QString error;
    EXPECT_TRUE(Run("ID,NAME,CITY,JOINED,QTY\r\n"
                    "1,Ann,Oslo,1997-08-25,3\r\n"
                    "2,Bea,Rome,25/08/1997,4\r\n",
                    true, error))
        << error.toStdString();
    EXPECT_EQ(Rows("SELECT ID FROM " + people_), "1");
    const QString log = Log();
    EXPECT_TRUE(log.contains("Record/Line:2 Record rejected : Not a date or time (the field has "
                             "no Format) for  field "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("Can't apply format")) << log.toStdString();
}

// A stop while the loader thread is sending: every row taken before it is
// loaded and kept with CommitData, rolled back without it, and the figures
// count each row once.
TEST_P(UniTargetJob, StopInTheMiddleOfASend) {
    targetLines_ = "BatchSize=200\n";
    constexpr int kRows = 5000;
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997,1\r\n";
    }
    // By the first report, chunks of 200 rows are on their way.
    progress_ = [](TStatusInfo&, bool& stop) { stop = true; };
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_FALSE(Run(csv, commitData, error));
        EXPECT_TRUE(usedLoader_);
        const QString log = Log();
        const QRegularExpression read("\tRead: ([\\d,]+) Records");
        const auto m = read.match(log);
        ASSERT_TRUE(m.hasMatch()) << log.toStdString();
        const qint64 taken = m.captured(1).remove(',').toLongLong();
        EXPECT_GT(taken, 200);
        EXPECT_LT(taken, kRows) << log.toStdString();
        EXPECT_FALSE(log.contains("were not loaded")) << log.toStdString();
        const std::string kept = Rows("SELECT COUNT(*) FROM " + people_);
        if (commitData) {
            EXPECT_EQ(kept, std::to_string(taken));
            EXPECT_EQ(Rows("SELECT MAX(ID) FROM " + people_), std::to_string(taken));
            EXPECT_TRUE(log.contains(QString("\tInserted: %1 Record(s)").arg(taken)))
                << log.toStdString();
        } else {
            EXPECT_EQ(kept, "0");
            EXPECT_TRUE(log.contains(QString("\tRolled back: %1 Record(s)").arg(taken)))
                << log.toStdString();
        }
    }
}

// The real loader of the module, failing with an exception no database
// gives (as memory running out would) at the `failAt`th row of the job, or,
// with `failAtId`, when the row of that ID is put a second time (a refused
// piece being tried again).
class ThrowingLoader : public db::BulkLoader {
  public:
    ThrowingLoader(std::unique_ptr<db::BulkLoader> real, qint64& rows, qint64 failAt,
                   qint64 failAtId, int& idPuts)
        : real_(std::move(real)),
          rows_(rows),
          failAt_(failAt),
          failAtId_(failAtId),
          idPuts_(idPuts) {
        columns_ = real_->columns();
    }
    void begin() override { real_->begin(); }
    qint64 finish() override {
        flushPending();
        return real_->finish();
    }

  protected:
    void addRow(std::span<const db::Value> row) override {
        const bool again = failAtId_ > 0 && row[0].toInteger() == failAtId_ && ++idPuts_ == 2;
        if (++rows_ == failAt_ || again) {
            throw std::runtime_error("no buffer left");
        }
        real_->putRow(row);
    }

  private:
    std::unique_ptr<db::BulkLoader> real_;
    qint64& rows_;
    const qint64 failAt_;
    const qint64 failAtId_;
    int& idPuts_;
};

class ThrowingLoaderModule : public TUnImporterDM {
  public:
    static constexpr qint64 kFailAt = 4000;
    explicit ThrowingLoaderModule(qint64 failAtId) : failAtId_(failAtId) {}

  protected:
    std::unique_ptr<db::BulkLoader> NewLoader() override {
        return std::make_unique<ThrowingLoader>(TUnImporterDM::NewLoader(), rows_,
                                                failAtId_ > 0 ? 0 : kFailAt, failAtId_, idPuts_);
    }

  private:
    qint64 rows_ = 0;
    const qint64 failAtId_;
    int idPuts_ = 0;
};

// The database-layer kinds make ThrowingLoaderModule while it lives.
struct ThrowingLoaderKinds {
    static constexpr TDataTargetType kKinds[] = {
        TDataTargetType::dtMySql, TDataTargetType::dtPostgreSQL, TDataTargetType::dtInterbase,
        TDataTargetType::dtSqLite};
    explicit ThrowingLoaderKinds(qint64 failAtId = 0) {
        for (const TDataTargetType kind : kKinds) {
            modules.emplace_back(std::make_unique<testing::ScopedTargetModule>(
                kind, [failAtId] { return std::make_unique<ThrowingLoaderModule>(failAtId); }));
        }
    }
    std::vector<std::unique_ptr<testing::ScopedTargetModule>> modules;
};

// An exception on the loader thread that is no database error fails the
// job with its text; the batch it hit and the rows taken after it are
// rejected, the batches before it stay, and every row counts once.
TEST_P(UniTargetJob, ALoaderExceptionFailsTheJobAndCountsEachRowOnce) {
    const ThrowingLoaderKinds kinds;
    targetLines_ = "BatchSize=3000\n";
    constexpr int kRows = 9000;
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997,1\r\n";
    }
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_FALSE(Run(csv, commitData, error));
        EXPECT_TRUE(usedLoader_);
        const QString log = Log();
        EXPECT_TRUE(log.contains("The loader failed; the job was stopped: no buffer left"))
            << log.toStdString();
        const auto figure = [&log](const QString& name) {
            const auto m = QRegularExpression("\t" + name + ": ([\\d,]+) Record").match(log);
            return m.hasMatch() ? m.captured(1).remove(',').toLongLong() : -1;
        };
        const qint64 read = figure("Read");
        // The batch of rows 3001 to 6000 failed at its 1000th row, with the
        // rows of the batch sent before it and those of its piece (on
        // PostgreSQL and MariaDB the whole batch); the rows read after it
        // are not sent.
        EXPECT_GE(read, ThrowingLoaderModule::kFailAt) << log.toStdString();
        const bool wholeBatch =
            backend() == Backend::PostgreSql || backend() == Backend::MariaDb;
        const QString lost =
            wholeBatch ? "3001 to 6000 (3000 row(s))" : "3001 to 4000 (1000 row(s))";
        EXPECT_EQ(log.count("Records/Lines: " + lost + " were not loaded: no buffer left"), 1)
            << log.toStdString();
        EXPECT_EQ(figure("Rejected"), read - 3000) << log.toStdString();
        QString rejected;
        for (qint64 i = 3001; i <= read; ++i) {
            rejected += QString("\"%1\",\"N%1\",\"Oslo\",\"25/08/1997\",\"1\"\r\n").arg(i);
        }
        EXPECT_TRUE(Rejected() == rejected) << Rejected().left(300).toStdString();
        if (commitData) {
            EXPECT_EQ(figure("Inserted"), 3000) << log.toStdString();
            EXPECT_EQ(Rows("SELECT COUNT(*), MAX(ID) FROM " + people_), "3000|3000");
        } else {
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + people_), "0");
            EXPECT_EQ(figure("Rolled back"), 3000) << log.toStdString();
        }
    }
}

// A loader exception in the retry of a refused piece loses the pieces of
// its batch taken before it, whose rejected lines come from the chunk still
// being loaded: each row read is in the table or in the rejected file, once.
TEST_P(UniTargetJob, ABatchLostInTheRetryOfARefusedPieceRejectsEachOfItsRowsOnce) {
    constexpr int kRefused = 3100;
    constexpr int kFailAtId = 5000;
    const ThrowingLoaderKinds kinds(kFailAtId);
    targetLines_ = "BatchSize=3000\n";
    constexpr int kRows = 9000;
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997," +
               (i == kRefused ? "-1" : "1") + "\r\n";
    }
    Fresh();
    QString error;
    const bool ok = Run(csv, true, error);
    const QString log = Log();
    // Only COPY and MariaDB's arrays try the refused row's piece again with
    // row 5000 in it; SQLite and Firebird refuse the row as it is put.
    EXPECT_EQ(ok, RefusesAtOnce()) << log.toStdString();
    if (!RefusesAtOnce()) {
        EXPECT_TRUE(log.contains("no buffer left")) << log.toStdString();
    }
    std::map<int, int> seen;
    const QString ids = QString::fromStdString(Rows("SELECT ID FROM " + people_));
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        ++seen[id.toInt()];
    }
    for (const QString& line : Rejected().split("\r\n", Qt::SkipEmptyParts)) {
        ++seen[line.section(u',', 0, 0).remove(u'"').toInt()];
    }
    EXPECT_EQ(seen[kRefused], 1);
    const auto read = QRegularExpression("\tRead: ([\\d,]+) Record").match(log);
    ASSERT_TRUE(read.hasMatch()) << log.toStdString();
    const int rows = read.captured(1).remove(u',').toInt();
    EXPECT_GE(rows, RefusesAtOnce() ? kRows : 6000) << log.toStdString();
    int wrong = 0;
    for (int i = 1; i <= rows; ++i) {
        wrong += seen[i] != 1;
    }
    EXPECT_EQ(wrong, 0) << log.toStdString();
    EXPECT_EQ(seen.size(), std::size_t(rows));
}

// The job's SQL_SEPARATOR is empty: a blank line ends each statement.
TEST_P(UniTargetJob, EmptySeparatorSplitsTheSqlAtBlankLines) {
    Fresh();
    sqlBefore_ =
        "INSERT INTO " + audit_ + " VALUES ('one')\n\nINSERT INTO " + audit_ + " VALUES ('two')";
    QString error;
    ASSERT_TRUE(Run("ID,NAME,CITY,JOINED,QTY\r\n1,Ann,Oslo,25/08/1997,3\r\n", false, error))
        << error.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_ + " ORDER BY WHAT"), "after\none\ntwo");
}

// Stopped at the first progress report: the rows taken so far are loaded,
// and kept only when each batch commits; the job fails either way.
TEST_P(UniTargetJob, StoppedLoadFails) {
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= 2000; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997,1\r\n";
    }
    progress_ = [](TStatusInfo&, bool& stop) { stop = true; };
    for (const bool commitData : {true, false}) {
        SCOPED_TRACE(commitData ? "CommitData" : "one transaction");
        Fresh();
        QString error;
        EXPECT_FALSE(Run(csv, commitData, error));
        EXPECT_TRUE(usedLoader_);
        const QString log = Log();
        EXPECT_TRUE(
            log.contains(commitData ? "Execution has failed" : "Transformation was rolled back"))
            << log.toStdString();
        const std::string kept = Rows("SELECT COUNT(*) FROM " + people_);
        if (commitData) {
            EXPECT_NE(kept, "0");
            EXPECT_NE(kept, "2000");
            EXPECT_TRUE(log.contains("Inserted: " + QString::fromStdString(kept) + " Record(s)"))
                << kept << "\n"
                << log.toStdString();
        } else {
            EXPECT_EQ(kept, "0");
        }
    }
}

// A check or a preview maps every row and leaves the target as it was: no
// SQL before or after runs, no row is loaded, nothing is committed.
TEST_P(UniTargetJob, CheckModeTouchesNothing) {
    const QByteArray csv =
        "ID,NAME,CITY,JOINED,QTY\r\n"
        "1,Ann,Oslo,25/08/1997,3\r\n"
        "2,Bea,Rome,01/02/2024,4\r\n";
    for (const bool preview : {false, true}) {
        for (const bool commitData : {false, true}) {
            SCOPED_TRACE(std::string(preview ? "preview" : "check") +
                         (commitData ? ", CommitData" : ", one transaction"));
            Fresh();
            {
                auto session = db::Session::open(target_->settings);
                session->execute("INSERT INTO " + people_ + " (ID, NAME) VALUES (9, 'old')");
            }
            sqlBefore_ = "DELETE FROM " + people_;
            checkData_ = true;
            QStringList previewed;
            preview_ = nullptr;
            if (preview) {
                preview_ = [&previewed](const TZUBFieldDefs& data, bool&, bool, std::int64_t,
                                        std::int32_t) { previewed << data[1].StrValue; };
            }
            QString error;
            EXPECT_TRUE(Run(csv, commitData, error)) << error.toStdString() << Log().toStdString();
            EXPECT_EQ(Rows("SELECT ID, NAME FROM " + people_), "9|old") << Log().toStdString();
            EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_), "");
            EXPECT_EQ(Log().count("\tChecking Data...\r\n"), 1) << Log().toStdString();
            EXPECT_EQ(previewed, preview ? QStringList({"Ann", "Bea"}) : QStringList());
        }
    }
}

// A key count that fails when it runs rejects its row: the row is never
// inserted in its place.
TEST_P(UniTargetJob, FailedKeyCountRejectsTheRow) {
    // Each fails at every execution, not at the preparation: a subquery of
    // two rows where one is expected (SQLite takes the first of them, but
    // not a malformed JSON text).
    QString failing = "1 = (SELECT 1 UNION ALL SELECT 1)";
    if (GetParam() == Backend::SQLite) {
        failing = "json('{') IS NOT NULL";
    } else if (GetParam() == Backend::Firebird) {
        // Firebird finds the two rows when it prepares; a name is no number.
        failing = "CAST(:F2 AS INTEGER) > 0";
    }
    for (const char* type : {"ADDONLY", "ADDUPDATE"}) {
        SCOPED_TRACE(type);
        Fresh();
        {
            auto session = db::Session::open(target_->settings);
            session->execute("INSERT INTO " + people_ + " (ID, NAME) VALUES (1, 'old')");
        }
        targetLines_ = "UseUserDefinedSQL=True\nSqlInsert=INSERT INTO " + people_ +
                       " (ID, NAME) VALUES (:F1, :F2)\nSqlCount=SELECT COUNT(*) FROM " + people_ +
                       " WHERE ID = :F1 AND " + failing + "\nSqlUpdate=UPDATE " + people_ +
                       " SET NAME = :F2 WHERE ID = :F1\n";
        QString error;
        EXPECT_TRUE(
            Run("ID,NAME,CITY,JOINED,QTY\r\n"
                "1,Ann,Oslo,25/08/1997,3\r\n"
                "2,Bea,Rome,01/02/2024,4\r\n",
                true, error, type))
            << error.toStdString() << Log().toStdString();
        EXPECT_EQ(Rows("SELECT ID, NAME FROM " + people_ + " ORDER BY ID"), "1|old")
            << Log().toStdString();
        EXPECT_TRUE(Log().contains("Rejected: 2 Record(s)")) << Log().toStdString();
        EXPECT_EQ(Rejected().count("\r\n"), 2) << Rejected().toStdString();
    }
}

// With AbortOnError a failed batch ends the job as failed, also where the
// database answers for a batch only when it is loaded at the end.
TEST_P(UniTargetJob, AbortOnErrorFailsAJobWhoseBatchFailed) {
    sourceLines_ = "AbortOnError=True\n";
    Fresh();
    QString error;
    EXPECT_FALSE(
        Run("ID,NAME,CITY,JOINED,QTY\r\n"
            "1,Ann,Oslo,25/08/1997,3\r\n"
            "2,Bob,Rome,01/02/2024,-5\r\n"
            "3,Cy,Bonn,02/02/2024,7\r\n",
            true, error));
    EXPECT_TRUE(usedLoader_);
    EXPECT_FALSE(error.isEmpty());
    const QString log = Log();
    EXPECT_EQ(log.count("\tExecution Aborted\r\n"), 1) << log.toStdString();
    // The rows before the refused one stay, as they do row by row; nothing
    // after it is loaded and SQL after does not run.
    EXPECT_EQ(Rows("SELECT ID FROM " + people_), "1") << log.toStdString();
    EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_), "before");
}

// A reading that fails rolls the job back; the job's first error names the
// failure, and no row counts as inserted.
TEST_P(UniTargetJob, TheFirstErrorOfARolledBackJobIsTheReadingsFailure) {
    sourceLines_ = "Filter=StrToInt(QTY) >= 0\n";
    Fresh();
    QString error;
    EXPECT_FALSE(
        Run("ID,NAME,CITY,JOINED,QTY\r\n"
            "1,Ann,Oslo,25/08/1997,3\r\n"
            "2,Bea,Rome,01/02/2024,4\r\n"
            "3,Cy,Bonn,02/02/2024,x\r\n",
            false, error));
    EXPECT_EQ(error, msg::kRolledBack);
    EXPECT_TRUE(firstError_.startsWith("Cannot execute filter ")) << firstError_.toStdString();
    EXPECT_EQ(Rows("SELECT ID FROM " + people_), "");
    const QString log = Log();
    EXPECT_TRUE(log.contains("\tInserted: 0 Record(s)\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("\tInserted: 2 Record(s)\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\tRolled back: 2 Record(s)\r\n")) << log.toStdString();
}

TEST_P(UniTargetJob, LoaderOnlyForPlainAdd) {
    const struct {
        const char* what;
        const char* type;
        QString targetLines;
        QString blocks;
        bool loader;
    } cases[] = {
        {"plain", "ADD", {}, {}, true},
        {"keyed", "ADDONLY", {}, {}, false},
        {"SQL function", "ADD", {}, Block(N("SRC"), "Sql Function", {}, "'sql'"), false},
        // A Firebird text blob is text, which the loader takes.
        {"mapped blob",
         "ADD",
         {},
         Block(N("DOC"), "Mapped To", "NAME", {}),
         backend() == Backend::Firebird},
        // Only a mapped blob needs the statement.
        {"calculated blob", "ADD", {}, Block(N("DOC"), "Calculated", {}, "NAME"), true},
        {"user statement",
         "ADD",
         // The user's markers in an order of their own, some fields left out.
         "UseUserDefinedSQL=True\nSqlInsert=INSERT INTO @TABLE@ (QTY, NAME, ID) VALUES (:F6, "
         ":F2, :F1)\n",
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        targetLines_ = QString(c.targetLines).replace("@TABLE@", people_);
        blocks_ = c.blocks;
        QString error;
        EXPECT_TRUE(
            Run("ID,NAME,CITY,JOINED,QTY\r\n"
                "1,Ann,Oslo,25/08/1997,3\r\n"
                "2,Bea,Rome,01/02/2024,4\r\n",
                false, error, c.type))
            << error.toStdString() << Log().toStdString();
        EXPECT_EQ(usedLoader_, c.loader);
        EXPECT_EQ(Rows("SELECT ID, NAME, NOTE FROM " + people_ + " ORDER BY ID"),
                  "1|Ann|keep\n2|Bea|keep")
            << Log().toStdString();
    }
}

TEST_P(UniTargetJob, KeyedTransformations) {
    // Every column as the job wrote it; the unmapped NOTE keeps its default.
    const std::string ann = "1|Ann|Ann-1|Oslo|1997-08-25 00:00:00|3|keep";
    const std::string bea = "2|Bea|Bea-2|Rome|2024-02-01 00:00:00|4|keep";
    const struct {
        const char* type;
        std::string table;
        const char* rejected;
    } cases[] = {
        {"ADDONLY", "1|old|<null>|<null>|<null>|<null>|keep\n" + bea, "Rejected: 0 Record(s)"},
        {"ADDUPDATE", ann + "\n" + bea, "Rejected: 0 Record(s)"},
        // A key that matches no row is rejected, not counted as updated.
        {"UPDATE", ann, "Rejected: 1 Record(s)"},
        {"DELETE", "", "Rejected: 1 Record(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh();
        {
            auto session = db::Session::open(target_->settings);
            session->execute("INSERT INTO " + people_ + " (ID, NAME) VALUES (1, 'old')");
        }
        QString error;
        EXPECT_TRUE(
            Run("ID,NAME,CITY,JOINED,QTY\r\n"
                "1,Ann,Oslo,25/08/1997,3\r\n"
                "2,Bea,Rome,01/02/2024,4\r\n",
                false, error, c.type))
            << error.toStdString() << Log().toStdString();
        EXPECT_EQ(Rows("SELECT ID, NAME, LABEL, CITY, JOINED, QTY, NOTE FROM " + people_ +
                       " ORDER BY ID"),
                  c.table)
            << Log().toStdString();
        EXPECT_TRUE(Log().contains(c.rejected)) << Log().toStdString();
    }
}

// A table whose quoted name holds a quote and a semicolon, with its only
// column as the key: a row found is left as it is, a new one is added.
TEST_P(UniTargetJob, AddUpdateWithEveryColumnAKey) {
    const bool mariadb = GetParam() == Backend::MariaDb;
    const QString bare = "we" + QString(mariadb ? "`" : "\"") + "ird; t_" +
                         QString::number(QCoreApplication::applicationPid());
    const QString table = mariadb ? "`" + QString(bare).replace("`", "``") + "`"
                                  : "\"" + QString(bare).replace("\"", "\"\"") + "\"";
    const QString key = N("K");
    auto session = db::Session::open(target_->settings);
    try {
        session->execute("DROP TABLE " + table);
    } catch (const db::Error&) {
    }
    session->execute("CREATE TABLE " + table + " (K INTEGER NOT NULL PRIMARY KEY)");
    session->execute("INSERT INTO " + table + " VALUES (1)");
    const QString source = dir_.filePath("keys.csv");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("K\r\n1\r\n2\r\n");
    f.close();
    const QString script =
        QStringLiteral(
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\n"
            "FooterLines=0\nSourceFile=%1\n\nSourceFields\n\n:K=[1,5]\n\n"
            "DataTarget\n\nDataTargetType=%2\nServer=%3\nPort=%4\nDatabase=%5\nUserName=%6\n"
            "Password=%7\nTargetTable=%8\nTransformationType=ADDUPDATE\nCommitData=True\n\n")
            .arg(source, target_->kind, target_->server,
                 target_->port.isEmpty() ? QStringLiteral("0") : target_->port, target_->database,
                 target_->user, target_->password, table) +
        Block(key, "Mapped To", "K", {}, {}, {}, "Ignore", true);
    QFile::remove(dir_.filePath("job.log"));
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(dir_.filePath("job.log"));
    d.SetParseConnection(true);
    d.DecodeScript(script.split(u'\n'));
    d.SetRConnection(d.RConnection());
    d.SetWConnection(d.WConnection());
    QString error;
    EXPECT_TRUE(d.ImportData(error)) << error.toStdString() << Log().toStdString();
    d.WriteStatistics();
    EXPECT_EQ(Rows("SELECT K FROM " + table + " ORDER BY K"), "1\n2") << Log().toStdString();
    for (const char* line : {"Inserted: 1 Record(s)", "Updated: 1 Record(s)",
                             "Rejected: 0 Record(s)"}) {
        EXPECT_TRUE(Log().contains(line)) << line << "\n" << Log().toStdString();
    }
    session->execute("DROP TABLE " + table);
}

// Bare names that are no plain identifiers (a blank, a reserved word, every
// kind of quote) name the same table in the insert, the count, the update
// and the delete as in the description.
TEST_P(UniTargetJob, BareTableNamesAreQuotedInEveryStatement) {
    const QString quote = GetParam() == Backend::MariaDb ? "`" : "\"";
    const struct {
        const char* type;
        const char* rows;
    } cases[] = {
        {"ADDONLY", "1|old\n2|two"},
        {"ADDUPDATE", "1|one\n2|two"},
        {"UPDATE", "1|one"},
        {"DELETE", ""},
    };
    const QString source = dir_.filePath("keys.csv");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("K,V\r\n1,one\r\n2,two\r\n");
    f.close();
    auto session = db::Session::open(target_->settings);
    for (const QString bare : {"Order Details", "order", "q\"u`o'te"}) {
        // As the database stores the bare name.
        const QString table = QuoteSqlIdentifier(N(bare), quote);
        struct Drop {
            db::Session& session;
            const QString& table;
            ~Drop() {
                try {
                    session.execute("DROP TABLE " + table);
                } catch (const db::Error&) {
                }
            }
        } drop{*session, table};
        session->execute("CREATE TABLE " + table +
                         " (K INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
        for (const auto& c : cases) {
            SCOPED_TRACE(bare.toStdString() + " " + c.type);
            session->execute("DELETE FROM " + table);
            session->execute("INSERT INTO " + table + " VALUES (1, 'old')");
            const QString script =
                QStringLiteral(
                    "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \n"
                    "Quote=\" \nFileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\n"
                    "HeaderLines=1\nFooterLines=0\nSourceFile=%1\n\nSourceFields\n\n"
                    ":K=[1,5]\n:V=[6,10]\n\nDataTarget\n\nDataTargetType=%2\nServer=%3\n"
                    "Port=%4\nDatabase=%5\nUserName=%6\nPassword=%7\nTargetTable=%8\n"
                    "TransformationType=%9\nCommitData=True\n\n")
                    .arg(source, target_->kind, target_->server,
                         target_->port.isEmpty() ? QStringLiteral("0") : target_->port,
                         target_->database, target_->user, target_->password, bare, c.type) +
                Block(N("K"), "Mapped To", "K", {}, {}, {}, "Ignore", true) +
                Block(N("V"), "Mapped To", "V", {});
            QFile::remove(dir_.filePath("job.log"));
            QString error;
            EXPECT_TRUE(RunJob(script, dir_, error)) << error.toStdString() << Log().toStdString();
            EXPECT_FALSE(Log().contains("Error\t")) << Log().toStdString();
            EXPECT_EQ(Rows("SELECT K, V FROM " + table + " ORDER BY K"), c.rows)
                << Log().toStdString();
        }
    }
}

// SQL outside a load, as a host runs a script: each part commits on its own,
// so a failing part leaves the others' work in place; StopOnError ends the
// script at the first failure.
TEST_P(UniTargetJob, SqlScriptRunsItsPartsOnTheDatabase) {
    Fresh();
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(dir_.filePath("sql.log"));
    d.SetWConnection(WriterConnection(GetParam(), *target_));
    const QString insert = "INSERT INTO " + audit_ + " (WHAT) VALUES ";
    const QString missing = "INSERT INTO no_such_table_here VALUES (1)";
    EXPECT_EQ(d.ExecSqlScript(insert + "('a')\ngo\n" + missing + "\nGO\n" + insert + "(\n'b')\n",
                              "GO", false),
              1);
    EXPECT_EQ(d.ExecSqlScript(missing + "\nGO\n" + insert + "('c')", "GO", true), 1);
    EXPECT_EQ(Rows("SELECT WHAT FROM " + audit_ + " ORDER BY WHAT"), "a\nb");
    const QString log = ReadFile(dir_.filePath("sql.log"));
    EXPECT_EQ(log.count("\tDone!"), 2) << log.toStdString();
    EXPECT_EQ(log.count("Error\t"), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("has no ODBC connection")) << log.toStdString();

    // After the end of a script nothing runs until the next start.
    QString error;
    EXPECT_FALSE(d.ExecSql(insert + "('d')", error));
    EXPECT_EQ(error, "No connection for running SQL is open");
}

// A name written in the other case, unquoted, names the table the
// database's statements take: folded by PostgreSQL (to lower case) and
// Firebird (to upper case), the same to SQLite, another table to MariaDB;
// the description, the loader and the statements all agree.
TEST_P(UniTargetJob, TargetNamesResolveAsTheDatabaseResolvesThem) {
    const bool found = GetParam() != Backend::MariaDb;
    for (const char* type : {"ADD", "ADDONLY"}) {
        SCOPED_TRACE(type);
        Fresh();
        const QString stored = people_;
        people_ = stored == stored.toUpper() ? stored.toLower() : stored.toUpper();
        QString error;
        const bool ok =
            Run("ID,NAME,CITY,JOINED,QTY\r\n1,Ann,Oslo,25/08/1997,3\r\n2,Bea,Rome,01/02/2024,4\r\n",
                false, error, type);
        people_ = stored;
        EXPECT_EQ(ok, found) << error.toStdString() << Log().toStdString();
        EXPECT_EQ(Rows("SELECT ID FROM " + people_ + " ORDER BY ID"), found ? "1\n2" : "");
        if (!found) {
            EXPECT_TRUE(error.contains("not found")) << error.toStdString();
        }
    }
}

// A table name is a name, never SQL: the job is refused before it touches
// the target, and the other table stays.
TEST_P(UniTargetJob, TableNameCannotInjectSql) {
    Fresh();
    const QString victim = N("Victim_" + QString::number(QCoreApplication::applicationPid()));
    db::Session::open(target_->settings)->execute("CREATE TABLE " + victim + " (ID INTEGER)");
    const QString stored = people_;
    for (const QString& name : {stored + ";DROP/**/TABLE/**/" + victim + ";--",
                                "\"" + stored + "\";DROP TABLE " + victim + ";--",
                                stored + " WHERE 1=0; DROP TABLE " + victim + ";--"}) {
        for (const char* type : {"ADD", "ADDONLY"}) {
            SCOPED_TRACE(name.toStdString() + " " + type);
            people_ = name;
            QString error;
            EXPECT_FALSE(
                Run("ID,NAME,CITY,JOINED,QTY\r\n1,Ann,Oslo,25/08/1997,3\r\n", true, error, type));
            people_ = stored;
            EXPECT_EQ(Rows("SELECT count(*) FROM " + victim), "0");
            EXPECT_EQ(Rows("SELECT count(*) FROM " + people_), "0");
        }
    }
    db::Session::open(target_->settings)->execute("DROP TABLE " + victim);
}

class UniTargetPostgreSqlJob : public UniTargetJobBase {
  protected:
    Backend backend() const override { return Backend::PostgreSql; }
};

// The key count of each row is read to its end: closing it early would send
// a cancel request on a connection of its own for every row (70 times the
// cost of the job), and a late cancel could hit the next statement.
TEST_F(UniTargetPostgreSqlJob, KeyCountsOpenNoConnectionPerRow) {
    Fresh();
    CountingProxy proxy(target_->port.toInt());
    target_->port = QString::number(proxy.port());
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    constexpr int kRows = 40;
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,01/02/2024,1\r\n";
    }
    for (const char* type : {"ADDONLY", "ADDUPDATE"}) {
        SCOPED_TRACE(type);
        const int before = proxy.connections();
        QString error;
        ASSERT_TRUE(Run(csv, true, error, type)) << error.toStdString() << Log().toStdString();
        EXPECT_EQ(Rows("SELECT count(*) FROM " + people_), std::to_string(kRows));
        // The description, the start and nothing per row.
        EXPECT_LT(proxy.connections() - before, 5);
    }
}

// A refused row shortens the pieces until a run of whole batches without
// one: then each batch goes in one statement again. Each statement writes
// in a savepoint of its own, so the transaction ids of the rows count the
// statements that took them.
TEST_F(UniTargetPostgreSqlJob, PiecesGoWholeAgainAfterARunWithoutARefusedRow) {
    Fresh();
    constexpr int kBatch = 6000;
    constexpr int kShortened = int(TUnImporterDM::kWholePiecesAfterRows / kBatch);
    constexpr int kPieces = int((kBatch + TUnImporterDM::kRefusedPieceRows - 1) /
                                TUnImporterDM::kRefusedPieceRows);
    static_assert(kShortened * kBatch == TUnImporterDM::kWholePiecesAfterRows && kPieces > 1);
    QByteArray csv = "ID,NAME,CITY,JOINED,QTY\r\n";
    for (int i = 1; i <= (kShortened + 3) * kBatch; ++i) {
        csv += QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Oslo,25/08/1997," +
               (i == 1500 ? "-1" : "1") + "\r\n";
    }
    targetLines_ = "BatchSize=" + QByteArray::number(kBatch) + "\n";
    QString error;
    EXPECT_TRUE(Run(csv, true, error)) << error.toStdString();
    const QString log = Log();
    EXPECT_EQ(log.count("\tRecord/Line: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("\tRecord/Line: 1500 "), 1) << log.toStdString();
    // Per batch: its rows, and the statements that wrote them (the rows
    // before and after the refused one, then shortened pieces).
    std::string want = "0|" + std::to_string(kBatch - 1) + "|2";
    for (int b = 1; b <= kShortened + 2; ++b) {
        want += "\n" + std::to_string(b) + "|" + std::to_string(kBatch) + "|" +
                std::to_string(b <= kShortened ? kPieces : 1);
    }
    EXPECT_EQ(Rows("SELECT (ID - 1) / " + QString::number(kBatch) +
                   ", count(*), count(DISTINCT xmin::text) FROM " + people_ +
                   " GROUP BY 1 ORDER BY 1"),
              want);
}

// A quoted name is exact, an unquoted one folded, on every path: "Mixed"
// written without quotes is another table for the loader as for the count.
TEST_F(UniTargetPostgreSqlJob, QuotedNamesAreExactOnEveryPath) {
    Fresh();
    const QString mixed = "Mixed_" + people_;
    db::Session::open(target_->settings)
        ->execute("CREATE TABLE \"" + mixed + "\" (LIKE " + people_ + " INCLUDING ALL)");
    const QString stored = people_;
    for (const char* type : {"ADD", "ADDONLY"}) {
        for (const bool quoted : {false, true}) {
            SCOPED_TRACE(std::string(type) + (quoted ? " quoted" : " unquoted"));
            people_ = quoted ? "\"" + mixed + "\"" : mixed;
            QString error;
            EXPECT_EQ(Run("ID,NAME,CITY,JOINED,QTY\r\n" + QByteArray(quoted ? "1" : "2") +
                              ",Ann,Oslo,25/08/1997,3\r\n",
                          false, error, type),
                      quoted)
                << error.toStdString() << Log().toStdString();
            people_ = stored;
        }
        EXPECT_EQ(Rows("SELECT ID FROM \"" + mixed + "\" ORDER BY ID"), "1");
        db::Session::open(target_->settings)->execute("DELETE FROM \"" + mixed + "\"");
    }
}

TEST(UniTarget, SqlServerCompactIsRefusedAtConnect) {
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtSqlServerCE;
    w.Database = "/nonexistent/people.sdf";
    w.TargetTable = "People";
    auto module = TTargetModules::Create(w.ConnectionType);
    ASSERT_NE(module, nullptr);
    module->SetConnection(w);
    try {
        module->GetFieldsForTable("People");
        ADD_FAILURE() << "described a SQL Server Compact table";
    } catch (const EngineError& e) {
        EXPECT_TRUE(
            QString(e.what()).contains("SQL Server Compact is not available on this "
                                       "platform"))
            << e.what();
    }
    TZUBFieldDefs fields(1);
    fields[0].FieldName = "ID";
    fields[0].MappingType = TFieldMapingType::fmtMappedTo;
    module->SetFieldsList(fields, "People");
    QString error;
    EXPECT_FALSE(module->StartLoad({}, error));
    EXPECT_EQ(error, "SQL Server Compact is not available on this platform");
}

// A PostgreSQL table read by the database source and loaded into SQLite,
// through the job driver as a host runs it.
TEST(UniTargetDatabaseJob, PostgreSqlTableIntoSqlite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<Target> pg = TestTarget(Backend::PostgreSql, dir);
    if (!pg) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "test server variables not set (see scripts/services.d)";
        }
        GTEST_SKIP() << "test server variables not set (see scripts/services.d)";
    }
    const Target lite = *TestTarget(Backend::SQLite, dir);
    const QString source = QStringLiteral("orders_%1").arg(QCoreApplication::applicationPid());
    {
        auto session = db::Session::open(pg->settings);
        session->execute("DROP TABLE IF EXISTS " + source);
        session->execute("CREATE TABLE " + source +
                         " (id INTEGER, name VARCHAR(20), joined TIMESTAMP, price NUMERIC(8,2), "
                         "note VARCHAR(20))");
        session->execute("INSERT INTO " + source +
                         " VALUES (1, 'Ann', '1997-08-25 10:11:12', 12.5, NULL), "
                         "(2, 'Zoë 😀', '2000-02-29 00:00:00', -3.25, 'x'), "
                         "(3, 'Bo, Jr', NULL, 0, '')");
    }
    {
        auto session = db::Session::open(lite.settings);
        session->execute(
            "CREATE TABLE People (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), JOINED TIMESTAMP, "
            "PRICE NUMERIC(8,2), NOTE VARCHAR(20), KEEP VARCHAR(10) DEFAULT 'keep')");
    }
    QString script =
        "Datasource\n\nDataSourceType=POSTGRESQL\nOdbcDsnName=" + pg->server +
        "\nPort=" + pg->port + "\nDatabase=" + pg->database + "\nUserName=" + pg->user +
        "\nPassword=" + pg->password + "\nSourceIsTable=True\nSourceTables=" + source +
        "\nReadAllData=True\nReadAllTables=True\n\nSourceFields\n\n"
        ":ID=[0,0]\n:NAME=[0,0]\n:JOINED=[0,0]\n:PRICE=[0,0]\n:NOTE=[0,0]\n\n"
        "DataTarget\n\nDataTargetType=SQLITE\nDatabase=" +
        lite.database + "\nTargetTable=People\nTransformationType=ADD\nCommitData=False\n\n";
    for (const char* f : {"ID", "NAME", "JOINED", "PRICE", "NOTE"}) {
        script += Block(f, "Mapped To", f, {});
    }
    script += "\nSqlBefore\n\nSqlAfter\n";
    const QString log = dir.filePath("job.log");
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(log);
    d.SetRejectedFile(dir.filePath("rejected.txt"));
    d.SetParseConnection(true);
    d.DecodeScript(script.split(u'\n'));
    d.SetRConnection(d.RConnection());
    d.SetWConnection(d.WConnection());
    QString error;
    EXPECT_TRUE(d.ImportData(error)) << error.toStdString() << ReadFile(log).toStdString();
    d.WriteStatistics();
    const auto* module = dynamic_cast<const TUnImporterDM*>(d.Importer());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->UsesLoader());
    {
        auto session = db::Session::open(pg->settings);
        session->execute("DROP TABLE " + source);
    }
    EXPECT_EQ(ReadRows(lite, "SELECT ID, NAME, JOINED, PRICE, NOTE, KEEP FROM People ORDER BY ID"),
              "1|Ann|1997-08-25 10:11:12|12.5|<null>|keep\n"
              "2|Zoë 😀|2000-02-29 00:00:00|-3.25|x|keep\n"
              "3|Bo, Jr|<null>|0|<null>|keep");
    const QString text = ReadFile(log);
    const QStringList expected = {"Information\tStarting...",
                                  "Information\tTarget Table: People",
                                  "Information\tConnection Type is: PostgreSQL",
                                  "Information\tReading all specified Table(s)",
                                  "Information\tSource Table: " + source,
                                  "Information\tData Source has: 3 Record(s)",
                                  "Information\tRead: 3 Records/Lines/Messages (in total)",
                                  "Information\tRejected: 0 Record(s)",
                                  "Information\tInserted: 3 Record(s)",
                                  "Information\tImport is finished"};
    for (const QString& line : expected) {
        // The second column is the time of the entry.
        const QString status = line.section(u'\t', 0, 0);
        const QString message = line.section(u'\t', 1);
        bool found = false;
        for (const QString& l : text.split(u'\n')) {
            found = found ||
                    (l.section(u'\t', 0, 0) == status && l.section(u'\t', 2).trimmed() == message);
        }
        EXPECT_TRUE(found) << line.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains("Error\t")) << text.toStdString();
}

const auto kBackends =
    ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb, Backend::Firebird);

INSTANTIATE_TEST_SUITE_P(Databases, UniTargetJob, kBackends, BackendName);

INSTANTIATE_TEST_SUITE_P(Databases, UniTargetAddJob,
                         ::testing::Combine(kBackends,
                                            ::testing::Values(Path::Loader, Path::Statement)),
                         [](const ::testing::TestParamInfo<std::tuple<Backend, Path>>& info) {
                             return BackendName({std::get<0>(info.param), info.index}) +
                                    (std::get<1>(info.param) == Path::Loader ? "Loader"
                                                                             : "Statement");
                         });

}  // namespace
}  // namespace kestrava::unitest
