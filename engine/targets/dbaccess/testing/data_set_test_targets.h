// The real databases the OLE DB and BDE targets reach in the tests: the
// SQLite, PostgreSQL and MariaDB data sources of scripts/services.d/50-odbc
// through the ODBC bridge provider, and the Firebird database of
// 20-firebird through the INTRBASE driver and the SQLite data source
// through a BDE ODBC driver. Fixtures run, and rows are read back, through
// code of their own (not the stand-ins under test).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "core/writer_connection.h"
#include "testing/scoped_drop.h"

namespace kestrava::dstest {

struct DataSetTarget {
    std::string name;  // "sqlite", "pg", "mariadb", "firebird"
    // ConnectionType with ServerName (OLE DB) or BDEDriver and
    // BDEParameters (BDE); the rest as a new record has it.
    TWriterConnection connection;
    // The DataTarget lines of a job script that reach it.
    QString scriptLines;
    // Column types of a time stamp and a binary value.
    QString stampType;
    QString blobType;
    std::function<void(const QStringList&)> exec;
    // The rows of a select, values joined by "|", null as "<null>", time
    // stamps "YYYY-MM-DD HH:MM:SS" (with milliseconds when not 0), decimals
    // without trailing zeros.
    std::function<QStringList(const QString&)> rows;
    // An SQL literal of the bytes.
    std::function<QString(const QByteArray&)> blobLiteral;
};

// The ODBC data sources through "Provider=MSDASQL.1".
std::vector<DataSetTarget> OleDbTargets();
// Firebird (a copy in `dir`) through INTRBASE, and the SQLite data source
// through "ODBC DSN".
std::vector<DataSetTarget> BDETargets(const QTemporaryDir& dir);

// Drops `tables` (in this order) on `target` when it goes.
testing::ScopedDrop DropTablesAtEnd(const DataSetTarget& target, const QStringList& tables);

// A table name no other test program uses at the same time.
QString UniqueName(const QString& stem);

}  // namespace kestrava::dstest
