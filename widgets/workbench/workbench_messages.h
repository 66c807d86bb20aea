// Texts of the SQL workbench frame and the table browser. Texts with "%1"
// take a value through QString::arg.
#pragma once

namespace kestrava::shell::messages {

inline constexpr char kNothingToExecute[] = "Nothing to execute!";
inline constexpr char kSelectDelimiter[] = "Select Sql Statements Delimiter first!";
inline constexpr char kConnecting[] = "Connecting";
inline constexpr char kConnected[] = "Connected!";
inline constexpr char kDisconnected[] = "Disconnected";
inline constexpr char kExecuting[] = "Executing";
inline constexpr char kOK[] = "OK.";
inline constexpr char kError[] = "Error";

inline constexpr char kAllTables[] = "All Tables";
// Carries markup, so it needs a control that renders the tags.
inline constexpr char kTablesCaption[] = "<B>Tables</B>";
inline constexpr char kShowTablesList[] = "Show Tables List";
inline constexpr char kTableBrowserCaption[] = "Table Browser";
inline constexpr char kSqlScriptTitle[] = "Sql Script";
inline constexpr char kExcelFileName[] = "Quorvex.xlsx";

inline constexpr char kNotPlainSelect[] =
    "Read only: the result is not a plain select of the columns of one table";
// %1 is the table's name, filled in by ResultKeyFields when the key list is empty.
inline constexpr char kNoPrimaryKey[] = "Read only: the table %1 has no primary key";
// %1 is the first key column that the result lacks; later missing ones are not reported.
inline constexpr char kKeyNotInResult[] =
    "Read only: the result does not hold the key column %1 of the table";
inline constexpr char kReadOnlyByUser[] = "Read only";
// Raised while the condition is being built, before an update or delete reaches the server. The
// row store reads this text and the next as Latin-1, so keep them to plain ASCII.
inline constexpr char kKeyNotKnown[] =
    "The record's key is not known yet (the server gives it): refresh the result first";
// Raised after the statement ran without an error but reported zero affected rows.
inline constexpr char kRecordNotFound[] =
    "The record was not found in the table: it was changed or deleted by another user";
inline constexpr char kSqlHistoryCaption[] = "Sql Execution History";

}  // namespace kestrava::shell::messages
