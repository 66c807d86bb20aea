// The texts of the mapping editor's runs: the mapping check, the log and
// rejected pages, the script files and the recent-files list.
//
// Threading: constants.
#pragma once

#include <QString>

namespace kestrava::editor::msg {

// The mapping check; each problem is one line of the one error box.
inline QString SqlFunctionOnSqlServer(const QString& field) {
    // The name is appended as it comes, neither quoted nor trimmed: for the field Name the text
    // ends in "Target field: Name", for an empty name it stops after the colon and blank.
    return QStringLiteral("Using of Sql Functions is not implemented for Ms Sql Server. "
                          "Target field: ") +
           field;
}
inline QString SqlFunctionOnDirectPath(const QString& field) {
    return QStringLiteral("Sql Functions works only for the conventional path loading. "
                          "Target field: ") +
           field;
}
inline QString MustBeMapped(const QString& field) {
    return QStringLiteral("Target field: ") + field +
           QStringLiteral(" must be mapped to a source field");
}
inline QString SourceFieldNotFound(const QString& source) {
    return QStringLiteral("Source field: ") + source + QStringLiteral(" not found");
}
inline QString MustHaveCalculation(const QString& field) {
    return QStringLiteral("Target field: ") + field +
           QStringLiteral(" must have calculation assigned");
}
inline QString MustNotHaveFormat(const QString& field) {
    return QStringLiteral("Target field: ") + field +
           QStringLiteral(" must not have format assigned");
}
inline QString KeyMustBeMapped(const QString& field) {
    return QStringLiteral("Target field: ") + field +
           QStringLiteral(" which is a part of Update Key must be mapped to a source field");
}
inline QString KeyCannotBeSqlFunction(const QString& field) {
    return QStringLiteral("Target field: ") + field +
           QStringLiteral(" which is a part of Update Key can not be mapped to a SQL FUNCTION");
}
// The type stands in double quotes, so that an empty or blank one still shows: type X on field
// Name ends in: has the unknown mapping type "X".
inline QString UnknownMappingType(const QString& field, const QString& type) {
    return QStringLiteral("Target field: ") + field + QStringLiteral(" has the unknown mapping type \"") +
           type + u'"';
}
// The blank at the end is part of the text, here and in kSpecifyUpdateKey, so an exact comparison
// has to include it.
inline const QString kAllFieldsAreKeys = QStringLiteral("Can't use all fields for Update/Add New ");
inline const QString kSpecifyUpdateKey = QStringLiteral("Please specify update key ");
// Two CR LF pairs split this one message into three lines, so code that counts problems by line
// ends would count it three times.
inline const QString kNothingMapped =
    QStringLiteral("You have not mapped anything.\r\n"
                   "Please map fields of target table to the source file/table.\r\n"
                   "You may use drag and drop or auto map feature.");
inline const QString kNoErrorsFound = QStringLiteral("No errors have been found");
// The source fields check passes an exception's message as the reason and returns this text as its
// single problem, in place of a comparison.
inline QString SourceFieldsNotRead(const QString& reason) {
    return QStringLiteral("The source's fields could not be read: ") + reason;
}
// The number is the whole wait, not the connection's own limit: a limit of 15 is reported as 31,
// from 2 * 15 + 1.
inline QString SourceFieldsNotReadInTime(int seconds) {
    return QStringLiteral("The source's fields could not be read within %1 seconds").arg(seconds);
}

// The log and rejected pages.
inline const QString kLogFileHint = QStringLiteral("Import Log");
// One text with several uses on the rejected page: tool tip and placeholder of the box, tool tip
// of its browse button and caption of the file dialog.
inline const QString kRejectedFileHint = QStringLiteral("File of rejected Records");
inline const QString kDefaultLogFile = QStringLiteral("Tarl.log");
// A bare file name; DefaultRunFile puts the folder in front.
inline const QString kDefaultRejectedFile = QStringLiteral("Rejected Records.tab");
inline const QString kPrintLog = QStringLiteral("Print Log");
inline const QString kPrintPreview = QStringLiteral("Print Preview");
inline const QString kClearLog = QStringLiteral("Clear Log");
inline const QString kEditLogFile = QStringLiteral("Edit Log File");
inline const QString kPrint = QStringLiteral("Print");
inline const QString kClear = QStringLiteral("Clear");
inline const QString kLogColumnLineNo = QStringLiteral("Line No");
inline const QString kLogColumnStatus = QStringLiteral("Status");
inline const QString kLogColumnDateTime = QStringLiteral("Date/Time");
inline const QString kLogColumnMessage = QStringLiteral("Message");
// The script files.
inline const QString kOpenScriptFilter =
    QStringLiteral("All Files [*.*]|*.*|Tarl Scripts  [*.tjs]|*.tjs");
// The entries of kOpenScriptFilter in reverse order, scripts first. Each entry is a label and a
// pattern parted by a bar.
inline const QString kSaveScriptFilter =
    QStringLiteral("Tarl Scripts  [*.tjs]|*.tjs|All Files [*.*]|*.*");
// Held without a dot, as the file request's default extension.
inline const QString kScriptExtension = QStringLiteral("tjs");
inline const QString kEditorStorage = QStringLiteral("ImpEdFrm\\");
inline QString CannotWriteFile(const QString& file) {
    return QStringLiteral("Cannot write the file ") + file;
}
// Also the text of the exception that a script load throws when its file does not open.
inline QString CannotReadFile(const QString& file) {
    return QStringLiteral("Cannot read the file ") + file;
}

}  // namespace kestrava::editor::msg
