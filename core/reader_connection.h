// The settings of one source: its kind, where it is, how to log on, how to
// read it, how far to read and where rejected records go. One flat record
// serves every kind; each kind uses the fields that concern it.
//
// A plain value: copying copies every field, and the holder of a copy may
// change it without affecting the original. A new record is zeroed (texts
// empty, numbers 0, flags false, enumerations at value 0); the settings-line
// reader applies its own defaults on top.
//
// Thread safety: as any value type; texts are implicitly shared QStrings.
#pragma once

#include <QString>
#include <cstdint>

#include "core/kinds.h"

namespace kestrava {

struct TReaderConnection {
    // Name of the source as shown to the user; written as the reader's name in front of log lines
    // and as the first value of rejected lines when `RIncludeReaderName` is set.
    QString Description;
    // Identifier of the connection in the shared connection repository.
    std::int32_t ConnectionID{0};
    // Identifier of the reader instance; not persisted.
    std::int32_t ReaderID{0};
    // Kind of the source.
    TDataSourceType ConnectionType{};
    // Restrict the tables read to those whose names match `TablesMask`.
    bool UseTablesMask{false};
    // Mask of table names.
    QString TablesMask;
    // Read every file that matches `FilesMask` instead of the single `SourceFile`.
    bool UseFilesMask{false};
    // File-name mask (wildcards) for file sources.
    QString FilesMask;
    // Source file: text file, workbook, Access, SQLite or SQL Server Compact database, XML, QVX or
    // QVD file. May contain "<CommonDocumentsDir>" and surrounding double quotes.
    QString SourceFile;
    // Folder of the source: the dBase folder, the folder of a file-system source, the folder
    // searched with `FilesMask`.
    QString Directory;
    // Also search the subfolders of `Directory`.
    bool SearchInSubdirectories{false};
    // File-system source: put each file's content into its record.
    bool ReadFileContent{false};
    // Encoding of a text source.
    TZubFileEncoding FileEncoding{};
    // Text source: values are separated by `Delimiter` (true) or stand at fixed positions (false).
    bool Delimited{false};
    // Delimiter of a text source, either the characters themselves or one of the names "SPACE",
    // "TAB", "CR+LF", "CR", "LF" (decoded by `DecodeDelimiter`).
    QString Delimiter;
    // Line terminator of a text source in token form, for example "{CR}+{LF}".
    QString LineTerminator;
    // Quote string that may enclose values of a text source.
    QString Quote;
    // Number of lines skipped at the start of a text source.
    std::uint32_t HeaderLines{0};
    // Number of lines ignored at its end.
    std::uint32_t FooterLines{0};
    // ODBC data source name as handed over by the control's source-server property. The job script
    // and the connection strings of  carry the data source in `Server`.
    QString OdbcDsnName;
    // Server name; for the ODBC kind the data source name or a driver connection text; for the OLE
    // DB kind the complete OLE DB connection string; for Oracle the net service name.
    QString Server;
    // Database name on the server.
    QString DataBase;
    // Logon user name.
    QString UserName;
    // Logon password, held in plain text in memory.
    QString Password;
    // Read the table(s) named in `Table` or `Tables` (true) or run `SelectStatement` (false).
    bool IsTable{false};
    // Table, sheet or object to read.
    QString Table;
    // Tables, sheets or objects to read when several are selected.
    QString Tables;
    // Query run against the source when `IsTable` is false.
    QString SelectStatement;
    // Include system tables in table lists.
    bool ShowSystemTables{false};
    // ODBC reading fetches column by column instead of in row blocks.
    bool DisableBulkFetch{false};
    // Text source laid out as a cross table.
    bool CrossTable{false};
    // Cross table: first field that repeats.
    std::uint32_t FirstField{0};
    // Cross table: number of repeating blocks.
    std::uint32_t Blocks{0};
    // Cross table: number of fields per block.
    std::uint32_t BlockLength{0};
    // File that receives rejected records.
    QString RejectedFile;
    // Delimiter written between values of a rejected record.
    QString RDelimiter;
    // Quote written around each value of a rejected record.
    QString RQuote;
    // Write `Description` as the first value of each rejected record.
    bool RIncludeReaderName{false};
    // Workbook format of an Excel source.
    TExcelVersion ExcelVersion{};
    // File format of an Access source.
    TAccessVersion AccessVersion{};
    // Separator between the statements of `SqlBefore` and `SqlAfter`.
    QString SQL_SEPARATOR;
    // Statements run against the source before reading.
    QString SqlBefore;
    // Statements run after reading.
    QString SqlAfter;
    // Server port; for the HL7 and HTTP listeners the port listened on.
    std::int32_t Port{0};
    // Data-transfer port setting kept with the connection.
    std::int32_t DataPort{0};
    // Lower end of a data-port range kept with the connection.
    std::int32_t DataPortFrom{0};
    // Upper end of that range.
    std::int32_t DataPortTo{0};
    // Read every selected table or file, or every message of a listener; when false, stop after
    // `NoOfTablesToRead`.
    bool ReadAllTables{false};
    // Read every record; when false, stop after `NoOfRecordsToRead` records.
    bool ReadAllData{false};
    // Limit of tables, files or messages when `ReadAllTables` is false.
    std::uint32_t NoOfTablesToRead{0};
    // Limit of records when `ReadAllData` is false.
    std::uint32_t NoOfRecordsToRead{0};
    // Security of the connection. Mail sources: 0 "No TLS", 1 "Explicit TLS", 2 "Implicit TLS", 3
    // "Require TLS". Database sources: any value other than 0 uses SSL.
    std::int32_t TLS{0};
    // Connection time-out in seconds.
    std::int32_t TimeOut{0};
    // Text and XML sources: the most MiB a line, a quoted value or an
    // element's text may hold; 0 (or less): the reader's own bound.
    std::int32_t MaxValueSize{0};
    // XML source: element that encloses the records.
    QString XMLTableTag;
    // XML source: element of one record.
    QString XMLRecordTag;
    // How `XMLTransformation` is applied before reading.
    TXMLTransformationType XMLTransformationType{};
    // Transformation text (XSLT or XQuery) applied to an XML source.
    QString XMLTransformation;
    // XML option: ignore element tags when reading values.
    bool XMLIgnoreTags{false};
    // File of the certificate authority's certificate for SSL connections.
    QString SSLCACert;
    // MySQL and PostgreSQL with SSL: the server's certificate and host name
    // are checked (against SSLCACert, else the system's CAs); false only
    // when the user turned the check off.
    bool SSLVerify{true};
    // File of the client certificate.
    QString SSLCert;
    // File of the client's private key.
    QString SSLKey;
    // The server requires a logon (mail server logon, copied from a target record).
    bool LoginRequired{false};
    // Transfer option (passive mode) kept with the connection.
    bool Passive{false};
    // Transfer option kept with the connection.
    bool UseHostCommand{false};
    // Log on automatically.
    bool AutoLogin{false};
    // Ask the database client for Unicode text.
    bool UseUnicode{false};
    // Ask the database client to compress the protocol.
    bool Compress{false};
    // Text-mode option of PostgreSQL bulk loading, copied from a target record.
    bool TextMode{false};
    // Set while reading: time stamp of the source file as "YYYY-MM-DD HH:NN:SS.ZZZ"
    // (`UpdateSourceFileInfo`); exposed to expressions as a system variable.
    QString SourceFileCreationDate;
    // Set while reading: size of the source file in bytes.
    std::int32_t SourceFileSize{0};
    // Record position kept by the data reader.
    std::int64_t RecordNo{0};
    // Position bookkeeping of the data reader.
    std::int32_t FirstRecord{0};
    // Position bookkeeping of the data reader.
    std::int32_t LastRecord{0};
    // Position bookkeeping of the data reader per file.
    std::int32_t FirstRecordFile{0};
    // Position bookkeeping of the data reader per file.
    std::int32_t LastRecordFile{0};
    // Oracle logon mode.
    ToraConnectAs OraConnectAs{};
    // Number of the worksheet of a Google spreadsheet source.
    std::int32_t GoogleSpreadSheetNo{0};
    // Client identifier of a web service (OAuth2).
    QString Client_id;
    // Client secret of a web service, held in plain text in memory.
    QString Client_Secret;
    // Security token of a web service account.
    QString Security_Token;
    // Service environment (for example a production or test instance).
    QString Environment;
    // Salesforce source: run the query through the service's query-all call, which also returns
    // deleted records.
    bool UseQueryAll{false};
    // Account e-mail address of a web service.
    QString Email;
    // Search expression of a web-service source.
    QString SearchString;
    // HL7 listener: file whose content answers each message.
    QString ResponseFile;
    // Name of the transformation that runs the reader, supplied by the caller; not persisted.
    QString TransformationName;
    // Name of the package that runs the reader, supplied by the caller; not persisted.
    QString PackageName;
    // Table or stored procedure (copied over from a target record).
    TTargetTableType TableType{};
    // BDE driver name.
    QString BDEDriver;
    // BDE connection parameters.
    QString BDEParameters;
    // Ask the user for the password when connecting.
    bool AskForPassword{false};
    // Web service: use HTTP basic authentication.
    bool BasicAuthentication{false};
    // Proxy port for web services.
    std::int32_t ProxyPort{0};
    // Proxy server.
    QString ProxyServer;
    // Proxy user name.
    QString ProxyUserName;
    // Proxy password, held in plain text in memory.
    QString ProxyPassword;
    // Message-queue source: name of the queue.
    QString QueueName;
    // Active Directory source: which kind of directory object is read.
    std::int32_t ADSource{0};
    // Active Directory source: filter objects by `ADMask`.
    bool ADUseMask{false};
    // Active Directory filter mask.
    QString ADMask;
    // QVD source: read with the method that holds less in memory.
    bool ReduceMemory{false};

    friend bool operator==(const TReaderConnection&, const TReaderConnection&) = default;
};

}  // namespace kestrava
