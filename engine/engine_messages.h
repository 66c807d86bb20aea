// The texts of the import engine: log lines of the job driver, its error
// texts and the job script reader's conversion errors. The log words and
// texts are read by users and by tools that scan logs; keep them as they are.
//
// Threading: constants and pure functions.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::msg {

// A row failure of a target module; kNoRowMatched for an update or delete
// whose key matched no row.
inline const QString kNoRowMatched =
    QStringLiteral("No row with the key values was found; record rejected");
inline QString RecordFailed(std::int32_t record, const QString& error) {
    return QStringLiteral("Record/Line: %1 ").arg(record) + error;
}

inline const QString kInformation = QStringLiteral("Information");
inline const QString kWarning = QStringLiteral("Warning");
inline const QString kError = QStringLiteral("Error");

inline const QString kStarting = QStringLiteral("Starting...");
inline const QString kCheckingData = QStringLiteral("Checking Data...");
inline const QString kExecutionAborted = QStringLiteral("Execution Aborted");
inline const QString kImportFinished = QStringLiteral("Import is finished");
inline const QString kWrongPivotParameters = QStringLiteral("Wrong pivot table parameters");
inline const QString kNoUpdateKey = QStringLiteral("No Update Key Field Was specified");
inline const QString kSelectConnectionType =
    QStringLiteral("Please select appropriate connection type");
inline const QString kExecutingSql = QStringLiteral("Executing Sql...");
inline const QString kExecutingSqlScript = QStringLiteral("Executing Sql Script...");
inline const QString kDone = QStringLiteral("Done!");
inline QString FailedToConnect(const QString& error) {
    return QStringLiteral("Failed to connect ") + error;
}
inline QString FailedToDisconnect(const QString& error) {
    return QStringLiteral("Failed to disconnect ") + error;
}
inline QString NoSqlConnection(int kind) {
    return QStringLiteral("The target type %1 has no ODBC connection for running SQL").arg(kind);
}
inline const QString kNoSqlScriptConnection =
    QStringLiteral("No connection for running SQL is open");

inline QString TargetTable(const QString& table) {
    return QStringLiteral("Target Table: ") + table;
}
// The misspelling and the two blanks are part of the log format.
inline QString TransformationTypeLine(const QString& text) {
    return QStringLiteral("Trasnformation Type:  ") + text;
}
inline QString RecordsLine(const char* what, long long n) {
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::number(n) +
           QStringLiteral(" Record(s)");
}

inline const QString kReadFailed = QStringLiteral("Reading the source failed");
inline const QString kNotStarted = QStringLiteral("The import has not been started");

inline QString NoTargetModule(int kind) {
    return QStringLiteral("No target module is available for the target type %1").arg(kind);
}
inline QString ApplicationTargetAddsOnly() {
    return QStringLiteral("The Application target can only add records");
}

inline QString CannotOpenLog(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot access(Create) log file ") + file + QStringLiteral(" ") + cause;
}

inline QString NotAnInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
inline QString NotAValidValue(const QString& text, const QString& key) {
    return QStringLiteral("'%1' is not a valid value of %2").arg(text, key);
}
inline QString BadSourceFieldLine(const QString& line) {
    return QStringLiteral("'%1' is not a valid source field line").arg(line);
}

}  // namespace kestrava::msg
