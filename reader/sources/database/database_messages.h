// The texts of the database sources (the UniDAC kinds and the statement
// builders the ODBC source shares).
#pragma once

namespace kestrava::dbsrcmsg {

inline constexpr char kSourceTable[] = "Source Table: ";
inline constexpr char kSourceSelect[] = "Source Select Statement: ";
inline constexpr char kDatabase[] = "Database: ";
inline constexpr char kNoRecordCount[] =
    "Unable to determine number of records in the Data Source: ";
inline constexpr char kNotAbleToRead[] = "Not able to read the data";
inline constexpr char kSqlServerCompactUnavailable[] =
    "SQL Server Compact is not available on this platform";

}  // namespace kestrava::dbsrcmsg
