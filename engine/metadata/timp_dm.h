// TimpDM: the connection metadata module. It answers what the connection
// dialogs, the table browser, the wizard and the data reader ask of a source
// connection: which servers, databases and mailboxes exist, which tables,
// views, sheets, objects or procedures it offers, and whether it opens.
//
// Every user holds an instance of its own; nothing is kept between calls but
// the process-wide SQL Server names (SqlServerNameCache). Each call sets up
// the connection it needs from the record it is given and closes it again,
// also when it fails.
//
// Names in the lists are quoted so that the reader can take them back into
// a statement: MySQL back-quoted, SQLite double-quoted, PostgreSQL parts
// with QuoteNameIfNeeded, and a name with a blank or a quote, a dot or a
// reserved word double-quoted. Catalogue look-ups take names as bound
// values.
//
// Failures raise the driver's or the service's text (EngineError for the
// ODBC and SQL Server texts, the layer's own exceptions otherwise).
//
// Threading: one owner and its thread; the calls block until the server or
// service answers.
#pragma once

#include <QString>
#include <QStringList>

#include "core/reader_connection.h"
#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/dbaccess/bde_database.h"
#include "platform/db/session.h"

namespace kestrava {

class TimpDM {
  public:
    TimpDM();
    ~TimpDM();
    TimpDM(const TimpDM&) = delete;
    TimpDM& operator=(const TimpDM&) = delete;

    // The servers of a kind named by text: "ODBC" (data source names),
    // "BDE" (the BDE driver names), "ORACLE" (net service names), "SQL
    // SERVER" (the browsed SQL Servers, once per process); any other text
    // gives an empty list. Raises when the ODBC layer cannot list them.
    void GetServersList(const QString& TargetType, QStringList& ServersList);

    // The databases of a MySQL or PostgreSQL server or a SQL Server, the
    // mailboxes of an IMAP account, or Brightpearl's resources; other kinds
    // leave `aList` as it is. A SQL Server failure goes into `Error`, other
    // failures raise. Always true.
    bool GetListOfDataBasesR(const TReaderConnection& C, QStringList& aList, QString& Error);

    // The tables (with views when `ShowViews`, system tables when
    // `ShowSystemTables`), sheets and ranges, objects, entity sets or files
    // of the source `C` describes, or its procedures when `C.TableType` is
    // ttStoredProcedure. Kinds without a list, and sources that name no
    // file or database, leave the list untouched. Raises when the source
    // cannot be read.
    void GetTablesListR(const TReaderConnection& C, QStringList& TablesList, bool ShowSystemTables,
                        bool ShowViews);

    // Opens the connection `C` describes and closes it again; raises the
    // reason when it does not open.
    void TestRConnection(const TReaderConnection& C);

    // The parameters a database of the BDE driver `C.BDEDriver` starts
    // with; empty for a driver that is not available.
    void GetBDEParameters(const TReaderConnection& C, QStringList& Parameters);

    // CA certificates (PEM) the web-service clients verify their peers
    // with; empty: the system's store.
    QString CaFile;

  private:
    // The branch of the kinds reached through the database layer.
    void ListDatabaseObjects(const TReaderConnection& c, QStringList& list, bool showSystemTables,
                             bool showViews);
    // Disconnects bdeDB, sets it up from `c` and connects.
    void OpenBDE(const TReaderConnection& c);

    // The database layer's connection ("uc"), the OLE DB connection and
    // the BDE database, each set up anew by the call that uses it.
    db::Connection uc;
    dbaccess::AdoConnection adc;
    dbaccess::BdeDatabase bdeDB;
};

}  // namespace kestrava
