// A whole job from a PostgreSQL table read through the OLE DB source (the
// ODBC bridge provider) into an SQLite table written through the BDE target
// (a BDE ODBC driver), as a host runs it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "engine/targets/dbaccess/testing/data_set_test_targets.h"
#include "engine/targets/odbc/testing/odbc_test_session.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"

namespace kestrava {
namespace {

// The result is checked twice: the log must hold the expected lines in order, and the target rows
// are read back through an ODBC session of the test's own, apart from the job's modules.
TEST(DataSetJobODBC, PostgreSQLThroughOleDbIntoSQLiteThroughTheBDE) {
    std::optional<testing::ODBCTestSource> pg;
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        if (s.name == "pg") {
            pg = s;
        }
    }
    const testing::ODBCTestSource sqlite = testing::SQLiteTestSource();
    // The skip returns from the test, so it has to come before `pg` is dereferenced below.
    if (!pg || sqlite.dsn.isEmpty()) {
        GTEST_SKIP() << "the PostgreSQL and SQLite data sources are not configured";
    }
    const QString from = dstest::UniqueName("kx_je_src");
    const QString to = dstest::UniqueName("kx_je_dst");
    // Taken before the tables are created and held in named locals, so the tables are still
    // covered when an ASSERT leaves the test early.
    const auto dropFrom = testing::DropTablesAtEnd(*pg, {from});
    const auto dropTo = testing::DropTablesAtEnd(sqlite, {to});
    // Row 1 has a non-ASCII letter and a leap day, row 2 nulls beside its key, and row 3 an empty
    // text, which is not a null here, with a negative fraction.
    testing::ExecODBC(*pg, {"DROP TABLE IF EXISTS " + from,
                            "CREATE TABLE " + from +
                                " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), "
                                "amount NUMERIC(10,2), stamp TIMESTAMP)",
                            "INSERT INTO " + from +
                                " VALUES (1, 'Zoë', 12.50, '2024-02-29 13:45:59'), "
                                "(2, NULL, NULL, NULL), (3, '', -0.25, '1999-12-31 23:59:59')"});
    testing::ExecODBC(sqlite, {"DROP TABLE IF EXISTS " + to,
                               "CREATE TABLE " + to +
                                   " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                                   "AMOUNT DECIMAL(10,2), STAMP DATETIME)"});

    const QString connection = testing::OleDbBridge(*pg);
    QString script = "Datasource\n\nDataSourceType=OLEDB\nOdbcDsnName=" + connection +
                     "\nSourceIsTable=True\nSourceTables=" + from +
                     "\nReadAllData=True\nReadAllTables=True\n\nSourceFields\n\n";
    for (const char* f : {"ID", "NAME", "AMOUNT", "STAMP"}) {
        script += QStringLiteral(":%1=[0,0]\n").arg(f);
    }
    // With CommitData off the three inserts form one transaction, so finding the rows at the end
    // also shows that the finish committed it.
    script += "\nDataTarget\n\nDataTargetType=BDE\nBDEDriver=SQLite3 ODBC\nBDEParameters=\"ODBC DSN=" +
              sqlite.dsn + "\"\nTargetTable=" + to +
              "\nTransformationType=ADD\nCommitData=False\n\n";
    for (const char* f : {"ID", "NAME", "AMOUNT"}) {
        script += unitest::Block(f, "Mapped To", f, {});
    }
    script += unitest::Block("STAMP", "Mapped To", "STAMP", {}, "YYYY-MM-DD HH:NN:SS");
    script += "\nSqlBefore\n\nSqlAfter\n";

    QTemporaryDir dir;
    QString error;
    const bool ok = unitest::RunJob(script, dir, error);
    const QString log = unitest::ReadFile(dir.filePath("job.log"));
    ASSERT_TRUE(ok) << error.toStdString() << "\n" << log.toStdString();
    // The job's lines in their order, without their time stamps.
    QStringList messages;
    for (const QString& line : log.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts)) {
        // Keeps the first tab-separated column and everything from the third on, so a tab inside a
        // message survives. "Information", a time and "Starting..." become
        // "Information|Starting...".
        messages << line.section(u'\t', 0, 0) + u'|' + line.section(u'\t', 2);
    }
    const QStringList expected{"Information|Starting...",
                               "Information|Target Table: " + to,
                               "Information|Connection Type is: OleDB",
                               "Information|Source Table: " + from,
                               "Information|Data Source has: 3 Record(s)",
                               "Information|Rejected: 0 Record(s)",
                               "Information|Inserted: 3 Record(s)",
                               "Information|Import is finished"};
    // Each search starts where the last line was found, so other lines may stand between the
    // expected ones but their order must hold. A missing line gives -1, which indexOf would take
    // as a start at the last element; raising it to 0 lets the next search see the whole log.
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = messages.indexOf(line, at);
        EXPECT_GE(at, 0) << line.toStdString() << "\n" << log.toStdString();
        at = std::max<qsizetype>(at, 0);
    }
    EXPECT_TRUE(messages.filter("Error|").isEmpty()) << log.toStdString();
    // Every string contains the empty string, so without a password the check looks for a control
    // character instead and does not fail by itself.
    EXPECT_FALSE(log.contains(pg->password.isEmpty() ? "\x01" : pg->password));

    // The mapping hands an empty source text over as null.
    testing::ODBCTestSession read(sqlite.dsn, {}, {});
    // 12.50 reads back as 12.5 because SQLite gives a DECIMAL column numeric affinity and keeps no
    // trailing zeros.
    EXPECT_EQ(read.Rows("SELECT ID, NAME, AMOUNT, STAMP FROM " + to + " ORDER BY ID"),
              (QStringList{QString::fromUtf8("1|Zoë|12.5|2024-02-29 13:45:59.000"),
                           "2|<null>|<null>|<null>", "3|<null>|-0.25|1999-12-31 23:59:59.000"}));
}

}  // namespace
}  // namespace kestrava
