// The demo host's sample job: a delimited Orders.csv into the table Orders of
// the data source ODBC_FOXPRO_TARLX, here an SQLite database defined in a
// private odbc.ini.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "reader/odbc/odbc_calls.h"
#include "reader/odbc/odbc_statements.h"

namespace kestrava {
namespace {

QStringList SampleScript(const QString& sourceFile) {
    QStringList s = {"Datasource",
                     "",
                     "DataSourceType=TEXT",
                     "OdbcDsnName=",
                     "UserName=",
                     "Password=",
                     "SourceIsTable=False",
                     "SourceTable=",
                     "SourceTables=",
                     "OdbcUseMask=False",
                     "OdbcMask=",
                     "ShowSystemTables=False",
                     "Delimited=True",
                     "Delimiter=, ",
                     "Quote=\" ",
                     "CrossTable=False",
                     "FirstField=1",
                     "Blocks=1",
                     "BlockLength=1",
                     "HeaderLines=1",
                     "FooterLines=0",
                     "SourceFile=" + sourceFile,
                     "Filter=",
                     "FileUseMask=False",
                     "FileMask=",
                     "ExcelSheet=",
                     "",
                     "SourceFields",
                     "",
                     ":[CUSTOMERID]=[1,11]",
                     ":[ORDERNO]=[12,20]",
                     ":[ORDERDATE]=[21,36]",
                     ":[AMOUNT]=[37,44]",
                     "",
                     "DataTarget",
                     "",
                     "DataTargetType=ODBC",
                     "Server=ODBC_FOXPRO_TARLX",
                     "Database=",
                     "Password=",
                     "UserName=",
                     "TargetTable=Orders",
                     "TransformationType=ADD",
                     "RejectedDelimiter=",
                     "RejectedQuote=",
                     "UseOracleDirectPath=False",
                     "FireTriggers=False",
                     "KeepIdentity=False",
                     "KeepNulls=False",
                     "CheckConstraints=False",
                     "BatchSize=0",
                     "SQL_SEPARATOR=",
                     ""};
    for (const QString name : {"CUSTOMERID", "ORDERNO", "ORDERDATE", "AMOUNT"}) {
        s << "Field=" + name << "Mapping=Mapped To"
          << "MappedTo=[" + name + "]"
          << "Calculated=" << (name == "ORDERDATE" ? "Format=DD/MM/YYYY" : "Format=") << "Default="
          << "IfNull=Ignore"
          << "IfError=Set To Null"
          << "Key=False"
          << "";
    }
    s << ""
      << "SqlBefore"
      << ""
      << ""
      << "SqlAfter";
    return s;
}

class ScopedOdbcIni {
  public:
    explicit ScopedOdbcIni(const QString& path) : old_(qgetenv("ODBCINI")) {
        qputenv("ODBCINI", path.toLocal8Bit());
    }
    ~ScopedOdbcIni() { qputenv("ODBCINI", old_); }

  private:
    QByteArray old_;
};

TEST(ODBCSampleJob, OrdersCsvReachesTheSqliteTable) {
    const QString driver = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DRIVER");
    if (driver.isEmpty()) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "KESTRAVA_ODBC_SQLITE_DRIVER is not set";
        }
        GTEST_SKIP() << "no ODBC test configuration";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("odbc.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[ODBC_FOXPRO_TARLX]\nDriver=" + driver +
                 "\nDatabase=" + dir.filePath("orders.sqlite") + "\n")
                    .toUtf8());
        QFile csv(dir.filePath("Orders.csv"));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(
            "CUSTOMERID,ORDERNO,ORDERDATE,AMOUNT\r\n"
            "ALFKI,10643,25/08/1997,814.50\r\n"
            "\"BONAP, SA\",10730,17/11/1997,484.26\r\n");
    }
    ScopedOdbcIni scoped(ini);
    LoadODBC();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    ASSERT_TRUE(ODBCConnect(env, dbc, "ODBC_FOXPRO_TARLX", {}, {}, error)) << error.toStdString();
    ASSERT_TRUE(ODBCExecDirect(dbc,
                               "CREATE TABLE Orders (CUSTOMERID VARCHAR(10), ORDERNO INTEGER, "
                               "ORDERDATE TIMESTAMP, AMOUNT DECIMAL(10,2))",
                               error))
        << error.toStdString();

    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(dir.filePath("job.log"));
    d.SetRejectedFile(dir.filePath("rejected.txt"));
    // As the demo host's "Execute": the script's connection is used.
    d.SetParseConnection(true);
    d.DecodeScript(SampleScript(dir.filePath("Orders.csv")));
    d.SetRConnection(d.RConnection());
    d.SetWConnection(d.WConnection());
    ASSERT_NE(d.Importer(), nullptr);
    ASSERT_TRUE(d.ImportData(error)) << error.toStdString();

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(AllocODBCStatement(dbc, stmt, error));
    ASSERT_TRUE(ODBCSucceeded(ODBC().SQLExecDirectW(
        stmt,
        ODBCText("SELECT CUSTOMERID || '|' || ORDERNO || '|' || ORDERDATE || '|' || AMOUNT "
                 "FROM Orders ORDER BY ORDERNO"),
        SQL_NTS)));
    QStringList rows;
    while (ODBCSucceeded(ODBC().SQLFetch(stmt))) {
        std::array<SQLWCHAR, 256> buffer{};
        SQLLEN indicator = 0;
        ODBC().SQLGetData(stmt, 1, SQL_C_WCHAR, buffer.data(), sizeof buffer, &indicator);
        rows << FromODBCText(buffer.data());
    }
    FreeODBCStatement(stmt);
    FreeODBCHandles(env, dbc);
    QFile log(dir.filePath("job.log"));
    log.open(QIODevice::ReadOnly);
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_EQ(rows, QStringList({"ALFKI|10643|1997-08-25 00:00:00.000|814.5",
                                 "BONAP, SA|10730|1997-11-17 00:00:00.000|484.26"}))
        << logText.toStdString();
}

}  // namespace
}  // namespace kestrava
