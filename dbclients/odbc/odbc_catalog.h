// Catalog operations of the ODBC call layer: the lists of data sources,
// tables, procedures, primary keys, SQL Servers and their databases and
// tables the connection dialogs and the metadata module show, and the column and parameter
// descriptions the ODBC target modules bind their statements with.
//
// Each operation opens its own connection, unless it is given one (see
// odbc_calls.h for the data source and connection-string rules and the error
// convention), does its work and releases every handle of its own again, also
// on failure. Lists are cleared first and keep what was added before a
// failure.
//
// Names are read whole, however long. Where a name is passed to a catalog
// call as a search pattern, "_" and "%" in it are escaped, so a look-up of
// order_items never matches orderXitems; a qualified name passes its schema
// (or, for drivers without schemas, its catalog) along.
//
// Threading: no shared state; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include "core/odbc_field_desc.h"
#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava {

// The data source names the driver manager knows (user and system).
bool GetODBCDataSources(QStringList& list, QString& error);

// The tables (and views) of a data source as qualified names: catalog,
// schema and name joined by the driver's catalog separator ("." by default),
// each part quoted by QuoteODBCName, empty parts left out. Names holding "$_"
// are skipped, and system tables unless `includeSystemTables`. A failed
// connect gives "Failed to connect to DSN: " + the data source.
bool GetODBCTables(const QString& dataSource, const QString& userName, const QString& password,
                   QStringList& list, QString& error, bool includeSystemTables);

// The procedures of a data source, qualified as GetODBCTables does.
bool GetODBCProcedures(const QString& dataSource, const QString& userName, const QString& password,
                       QStringList& list, QString& error);

// The same on a connection the caller holds, which reaches the database that
// its connection string named.
bool GetODBCTables(SQLHDBC dbc, QStringList& list, QString& error, bool includeSystemTables);
bool GetODBCProcedures(SQLHDBC dbc, QStringList& list, QString& error);

// The key column names of `table`, upper-cased, in key order. The table may
// be qualified ("schema.table", "catalog.schema.table"), with brackets or
// double quotes around its parts.
bool GetODBCPrimaryKeys(const QString& dataSource, const QString& userName, const QString& password,
                        const QString& table, QStringList& list, QString& error);

// The SQL Servers the chosen SQL Server driver (SQLServerDriver()) offers
// when asked by SQLBrowseConnect, in its order. A driver that lists none
// gives an empty list.
bool GetSqlServerList(QStringList& list, QString& error);

// The server names of a SQLBrowseConnect answer: the list inside the first
// braces, split at commas, blanks around each name dropped; exposed for the
// table of cases in the tests.
QStringList SqlServersOfBrowseAnswer(const QString& answer);

// The databases of `server`, by name, through the chosen SQL Server driver;
// with a trusted connection when user name and password are both blank;
// the login gives up after `timeLimitSeconds` when that is positive.
bool GetSqlServerDatabases(const QString& server, const QString& userName, const QString& password,
                           QStringList& list, QString& error, int timeLimitSeconds = 0);

// Appends the tables of `database` on `server` (and its views when
// `includeViews`), as bracketed three-part names "[catalog].[schema].[name]"
// with any "]" inside a name doubled, in name order. Connects as
// ConnectBulkCopy does, within `timeLimitSeconds` when positive; a failed
// connect gives "Connection Failed:" + the diagnostics.
bool GetSqlServerTables(const QString& server, const QString& database, const QString& userName,
                        const QString& password, QStringList& list, QString& error,
                        bool includeViews, int timeLimitSeconds = 0);

// One description per column of `table` (as written in a select statement),
// in column order, with the catalog's types, sizes, defaults and remarks and
// the parameter types of AdjustODBCParamTypes. `server` is a data source
// name or connection string when `database` is empty, else a SQL Server for
// a bulk-copy connection.
bool GetODBCTableFields(const QString& server, const QString& database, const QString& userName,
                        const QString& password, const QString& table, TODBCFieldDescs& descs,
                        QString& error);

// One description per parameter (and result column) of `procedure`, named
// "F" + its number when the driver gives no name.
bool GetODBCProcedureFields(const QString& server, const QString& database, const QString& userName,
                            const QString& password, const QString& procedure,
                            TODBCFieldDescs& descs, QString& error);

// The same descriptions and keys on an open connection of the caller's,
// which stays open.
bool GetODBCPrimaryKeys(SQLHDBC dbc, const QString& table, QStringList& list, QString& error);
bool GetODBCTableFields(SQLHDBC dbc, const QString& table, TODBCFieldDescs& descs, QString& error);
bool GetODBCProcedureFields(SQLHDBC dbc, const QString& procedure, TODBCFieldDescs& descs,
                            QString& error);

// `table` as a statement of ours names it: each part resolved as the
// database resolves it (an unquoted one folded to the case the driver says
// it stores such names in) and put in the driver's identifier quote, so that
// a blank, a reserved word or a quote in the name stays a name; as written
// for a driver without an identifier quote.
QString ODBCStatementTableName(SQLHDBC dbc, const QString& table);

// The parts of a qualified name split at `separator` outside double quotes,
// quotes and brackets removed: {catalog, schema, name}, missing parts empty.
struct ODBCQualifiedName {
    QString catalog, schema, name;
};
ODBCQualifiedName SplitODBCName(const QString& qualifiedName, const QString& separator);

// `name` with "_", "%" and the escape itself preceded by `escape` (unchanged
// when `escape` is empty), for the pattern arguments of catalog calls.
QString EscapeODBCPattern(const QString& name, const QString& escape);

}  // namespace kestrava
