// The texts of the connection dialogs and their builders: captions, labels,
// hints and messages.
#pragma once

namespace kestrava::editor::connmsg {

// The ODBC connection-string builder.
inline constexpr char kODBCBuilderCaption[] = "ODBC Connection Builder";
inline constexpr char kInstalledDrivers[] = "&Instaled ODBC Drivers:";
inline constexpr char kDriversHint[] = "Double click to create a connection string";
inline constexpr char kDataSources[] = "&Data Sources:";
inline constexpr char kDataSourcesHint[] = "Double click to use the data source";
inline constexpr char kConnectionString[] = "&Connection String:";
inline constexpr char kTestConnection[] = "&Test Connection";
inline constexpr char kTestSucceeded[] = "The connection succeeded.";
inline constexpr char kKeywordsLabel[] = "&Keywords of the connection string:";
inline constexpr char kKeyword[] = "Keyword";
inline constexpr char kValue[] = "Value";
inline constexpr char kCannotOpenOdbcIni[] = "Cannot open the ODBC data source file ";

}  // namespace kestrava::editor::connmsg
