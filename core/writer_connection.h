// The settings of one target: its kind and the transformation applied, where
// it is, how to log on, the target table or stored procedure, bulk-loading,
// batching and commit options, file layout, statement separator and the
// user-defined statements. One flat record serves every kind.
//
// A plain value with the copy semantics of TReaderConnection; a new record is
// zeroed.
//
// Thread safety: as any value type.
#pragma once

#include <QString>
#include <cstdint>

#include "core/kinds.h"

namespace kestrava {

struct TWriterConnection {
    // Name of the target as shown to the user.
    QString Description;
    // Identifier of the connection in the shared connection repository.
    std::int32_t ConnectionID{0};
    // Kind of the target.
    TDataTargetType ConnectionType{};
    // What is done with each record: add, add new only, add new and update old, update, delete.
    TTransformationType TransformationType{};
    // Server name; for the ODBC kind the data source name or a driver connection text; for the OLE
    // DB kind the complete OLE DB connection string; for Oracle the net service name.
    QString ServerName;
    // Database name; for SQLite, SQL Server Compact and InterBase/Firebird targets the database
    // file.
    QString Database;
    // Logon user name.
    QString UserName;
    // Logon password, held in plain text in memory.
    QString Password;
    // Table or stored procedure that receives the records (see `TableType`).
    QString TargetTable;
    // Oracle: load through the direct path loader instead of array inserts.
    bool USEDpl{false};
    // Commit after every statement or array (true) or once when the import is complete (false).
    bool CommitData{false};
    // SQL Server bulk copy: fire insert triggers.
    bool FireTriggers{false};
    // SQL Server bulk copy: keep the identity values supplied.
    bool KeepIdentity{false};
    // SQL Server bulk copy: keep nulls instead of column defaults.
    bool KeepNulls{false};
    // SQL Server bulk copy: check constraints.
    bool CheckConstraints{false};
    // Records per batch: the bulk-copy batch of SQL Server, the array size of Oracle, the flush
    // interval of a Tableau extract.
    std::int32_t BatchSize{0};
    // Target folder of the dBase and file-system targets.
    QString TargetDirectory;
    // Target file (text, workbook or other file target).
    QString TargetFile;
    // File and workbook targets: write a header line or row with the field names.
    bool CreateHeader{false};
    // Encoding of a text target; the dialog offers "Ansi", "UTF-8", "UTF-16LE " and "UTF-16BE",
    // stored as `ftAsci` to `ftUTF16MSB`.
    TZubFileEncoding FileEncoding{};
    // Text target: delimited (true) or fixed positions (false).
    bool Delimited{false};
    // Delimiter of a text target.
    QString Delimiter;
    // Quote written around values of a text target.
    QString Quote;
    // Text target: write no line end ("No End of Line").
    bool NoEndOfLine{false};
    // File targets: replace an existing file (true) or append to it (false); for workbooks, create
    // a new file.
    bool Overwrite{false};
    // Separator between the statements of `SqlBefore` and `SqlAfter`; the dialog offers "/" and
    // "GO".
    QString SQL_SEPARATOR;
    // Statements run against the target before loading.
    QString SqlBefore;
    // Statements run after loading.
    QString SqlAfter;
    // Use `SqlInsert`, `SqlUpdate`, `SqlDelete` and `SqlCount` instead of generated statements.
    bool UseUserDefinedSQL{false};
    // User-defined insert statement.
    QString SqlInsert;
    // User-defined update statement.
    QString SqlUpdate;
    // User-defined delete statement.
    QString SqlDelete;
    // User-defined statement that counts matching records.
    QString SqlCount;
    // Workbook format of an Excel target.
    TExcelVersion ExcelVersion{};
    // File format of an Access target.
    TAccessVersion AccessVersion{};
    // Server port.
    std::int32_t Port{0};
    // Header text of a file target, written when `AddHeader` is set.
    QString Header;
    // Footer text of a file target, written when `AddFooter` is set.
    QString Footer;
    // Write `Header`.
    bool AddHeader{false};
    // Write `Footer`.
    bool AddFooter{false};
    // Mail target: the mail server requires a logon ("Server Requires to login").
    bool LoginRequired{false};
    // Mail target: send the message as HTML.
    bool SendAsHTML{false};
    // Security of the connection. Mail targets: 0 "No TLS", 1 "Explicit TLS", 2 "Implicit TLS", 3
    // "Require TLS". MySQL and PostgreSQL targets: 1 use SSL, 0 not.
    std::int32_t TLS{0};
    // Workbook target: 0 clear nothing, 1 clear the area first, 2 clear the entire sheet first.
    std::int32_t ClearArea{0};
    // Workbook target: where rows go: 0 from the top, 1 from the cell in `TopCell`, 2 after the
    // last row.
    std::int32_t InsertFrom{0};
    // Workbook target: cell area in the form "A1:D4".
    QString Area;
    // Workbook target: first cell when `InsertFrom` is 1.
    QString TopCell;
    // XML target: element that encloses the records.
    QString XMLTableTag;
    // XML target: element of one record.
    QString XMLRecordTag;
    // XML option kept with the connection.
    bool XMLIgnoreTags{false};
    // Path of the certificate authority's certificate file.
    QString SSLCACert;
    // MySQL and PostgreSQL with SSL: the server's certificate and host name
    // are checked (against SSLCACert, else the system's CAs); false only
    // when the user turned the check off.
    bool SSLVerify{true};
    // Path of the client certificate file.
    QString SSLCert;
    // Path of the client key file.
    QString SSLKey;
    // Ask the database client for Unicode text.
    bool UseUnicode{false};
    // Connection time-out in seconds.
    std::int32_t TimeOut{0};
    // Ask the database client to compress the protocol.
    bool Compress{false};
    // PostgreSQL bulk loading in text mode ("Use Text Mode").
    bool TextMode{false};
    // Oracle logon mode.
    ToraConnectAs OraConnectAs{};
    // Worksheet number of a Google spreadsheet.
    std::int32_t GoogleSpreadSheetNo{0};
    // Web-service client identifier: the Salesforce client id, the SMS service key, the Slemma
    // application id.
    QString Client_id;
    // Web-service secret: the Salesforce client secret, the SMS service secret, the Slemma client
    // secret; held in plain text in memory.
    QString Client_Secret;
    // Salesforce security token, SMS sender name, or Slemma permanent token.
    QString Security_Token;
    // Salesforce logon endpoint chosen in the dialog, or the SMS service name.
    QString Environment;
    // Salesforce target: load through the service's bulk interface.
    bool UseBulkAPI{false};
    // Account e-mail address of a web service.
    QString Email;
    // `TargetTable` names a table (`ttTable`) or a stored procedure (`ttStoredProcedure`).
    TTargetTableType TableType{};
    // BDE driver name.
    QString BDEDriver;
    // BDE connection parameters: name and value pairs joined as one delimited text.
    QString BDEParameters;
    // Web service: use HTTP basic authentication.
    bool BasicAuthentication{false};
    // Proxy port.
    std::int32_t ProxyPort{0};
    // Proxy server.
    QString ProxyServer;
    // Proxy user name.
    QString ProxyUserName;
    // Proxy password, held in plain text in memory.
    QString ProxyPassword;
    // Message-queue target: name of the queue.
    QString QueueName;

    friend bool operator==(const TWriterConnection&, const TWriterConnection&) = default;
};

}  // namespace kestrava
