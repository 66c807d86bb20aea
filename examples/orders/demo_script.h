// The job that the demo host's "Execute" runs: Orders.csv of the current
// folder into the table Orders of the ODBC data source ODBC_FOXPRO_TARLX.
// The demo host shows it, and the engine's tests run it (and variants of it)
// against real drivers, so both read these lines rather than copies.
//
// Thread-safe: a pure function.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace kestrava::examples {

// The script, one line per element.
inline QStringList DemoScript() {
    QStringList lines{
        "Datasource",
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
        "SourceFile=Orders.csv",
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
        "",
    };
    for (const char* field : {"CUSTOMERID", "ORDERNO", "ORDERDATE", "AMOUNT"}) {
        const QString name = QString::fromLatin1(field);
        lines << "Field=" + name << "Mapping=Mapped To"
              << "MappedTo=[" + name + "]"
              << "Calculated="
              << (name == QLatin1String("ORDERDATE") ? "Format=DD/MM/YYYY" : "Format=")
              << "Default="
              << "IfNull=Ignore"
              << "IfError=Set To Null"
              << "Key=False"
              << "";
    }
    lines << ""
          << "SqlBefore"
          << ""
          << ""
          << "SqlAfter";
    return lines;
}

}  // namespace kestrava::examples
