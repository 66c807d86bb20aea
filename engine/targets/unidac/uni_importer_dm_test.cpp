// Whole jobs through the job driver into an SQLite table: a CSV source with
// mapped, calculated and defaulted fields, read back from the table.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "platform/db/session.h"

namespace kestrava {
namespace {

QString Block(const QString& field, const QString& mapping, const QString& mappedTo,
              const QString& calculated, const QString& format = {},
              const QString& defaultValue = {}, const QString& ifNull = "Ignore") {
    return QStringLiteral(
               "Field=%1\nMapping=%2\nMappedTo=%3\nCalculated=%4\nFormat=%5\nDefault=%6\n"
               "IfNull=%7\nIfError=Reject\nKey=False\n\n")
        .arg(field, mapping, mappedTo, calculated, format, defaultValue, ifNull);
}

QStringList JobScript(const QString& csv, const QString& database, bool commitData) {
    QString s =
        QStringLiteral(
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \n"
            "Quote=\" \nFileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\n"
            "FooterLines=0\nSourceFile=%1\n\nSourceFields\n\n"
            ":ID=[1,5]\n:NAME=[6,20]\n:CITY=[21,30]\n:JOINED=[31,40]\n"
            ":QTY=[41,45]\n\nDataTarget\n\nDataTargetType=SQLITE\nServer=\n"
            "Database=%2\nTargetTable=People\nTransformationType=ADD\n"
            "CommitData=%3\nSQL_SEPARATOR=\n\n")
            .arg(csv, database, commitData ? "True" : "False");
    s += Block("ID", "Mapped To", "ID", {});
    s += Block("NAME", "Mapped To", "NAME", {});
    s += Block("LABEL", "Calculated", {}, "NAME + '-' + ID");
    s += Block("CITY", "Mapped To", "CITY", {}, {}, "Nowhere", "Set To Default");
    s += Block("JOINED", "Mapped To", "JOINED", {}, "DD/MM/YYYY");
    s += Block("QTY", "Mapped To", "QTY", {});
    s += "\nSqlBefore\n\nINSERT INTO Audit VALUES ('before')\n\nSqlAfter\n\n"
         "INSERT INTO Audit VALUES ('after')\n";
    return s.split(u'\n');
}

// One line per row, values separated by "|".
std::string ReadRows(const QString& database, const QString& select) {
    db::ConnectionSettings settings;
    settings.providerName = "SQLITE";
    settings.database = database;
    auto session = db::Session::open(settings);
    auto stmt = session->prepare(select, db::Markers::None);
    auto cursor = stmt->open();
    QStringList rows;
    while (cursor->next()) {
        QStringList values;
        for (int i = 0; i < int(cursor->columns().size()); ++i) {
            values << (cursor->isNull(i) ? QStringLiteral("<null>") : cursor->text(i));
        }
        rows << values.join(u'|');
    }
    return rows.join(u'\n').toStdString();
}

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class UniTargetJob : public ::testing::Test {
  protected:
    // A new database with the tables, and no log or rejected file yet.
    void Fresh() {
        ASSERT_TRUE(dir_.isValid());
        database_ = dir_.filePath(QStringLiteral("people%1.sqlite").arg(++databases_));
        QFile::remove(dir_.filePath("job.log"));
        QFile::remove(dir_.filePath("rejected.txt"));
        db::ConnectionSettings settings;
        settings.providerName = "SQLITE";
        settings.database = database_;
        settings.specificOptions.set("SQLite.CreateIfMissing", "True");
        auto session = db::Session::open(settings);
        session->execute(
            "CREATE TABLE People (ID INTEGER PRIMARY KEY, NAME VARCHAR(20) NOT NULL, "
            "LABEL VARCHAR(40), CITY VARCHAR(20), JOINED TIMESTAMP, "
            "QTY INTEGER CHECK (QTY >= 0), NOTE VARCHAR(10) DEFAULT 'keep')");
        session->execute("CREATE TABLE Audit (WHAT VARCHAR(10))");
    }

    // Runs the job over `csv`; true when the driver reports success.
    bool Run(const QByteArray& csv, bool commitData, QString& error) {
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
        d.DecodeScript(JobScript(source, database_, commitData));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        EXPECT_NE(d.Importer(), nullptr);
        return d.ImportData(error);
    }

    QString Log() const { return ReadFile(dir_.filePath("job.log")); }

    QTemporaryDir dir_;
    QString database_;
    int databases_ = 0;
};

constexpr const char* kSelectPeople =
    "SELECT ID, NAME, LABEL, CITY, JOINED, QTY, NOTE FROM People ORDER BY ID";

TEST_F(UniTargetJob, RowsArriveExactlyWithAndWithoutCommitData) {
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
        EXPECT_EQ(ReadRows(database_, kSelectPeople),
                  "1|Ann|Ann-1|Oslo|1997-08-25 00:00:00|3|keep\n"
                  "2|Bo, Jr|Bo, Jr-2|Nowhere|2024-02-01 00:00:00|<null>|keep\n"
                  "3|Zoë 😀|Zoë 😀-3|Köln|2000-02-29 00:00:00|0|keep")
            << Log().toStdString();
        EXPECT_EQ(ReadRows(database_, "SELECT WHAT FROM Audit"), "before\nafter");
    }
}

TEST_F(UniTargetJob, FailingRowIsLoggedWithItsParametersAndCountedOnce) {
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
        // Each statement commits: the good rows stay.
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
        EXPECT_EQ(ReadRows(database_, "SELECT ID FROM People ORDER BY ID"), c.ids);
        EXPECT_EQ(ReadRows(database_, "SELECT WHAT FROM Audit"), c.audit);
        const QString log = Log();
        EXPECT_EQ(log.count("CHECK constraint failed"), 1) << log.toStdString();
        EXPECT_EQ(log.count(":F1"), 1) << log.toStdString();
        for (const char* line : {"F1=2", "F2=Bob", "F3=Bob-2", "F4=Rome", "F6=-5"}) {
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
        }
        EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
        if (!c.commitData) {
            EXPECT_TRUE(log.contains("Transformation was rolled back")) << log.toStdString();
        }
    }
}

}  // namespace
}  // namespace kestrava
