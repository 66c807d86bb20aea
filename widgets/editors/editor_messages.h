// Texts of the editor frames, the search dialogs and the script log.
// Texts with "%1" take a value through QString::arg.
#pragma once

namespace kestrava::shell::messages {

// Keeps the texts of the search dialogs, the file filters and the script log in one place as char
// arrays, which the frames turn into QString through tr or QString::fromLatin1, so plain ASCII
// reads the same through both.
inline constexpr char kSearchCaption[] = "Search Text";
inline constexpr char kReplaceCaption[] = "Replace text";
inline constexpr char kSearchFor[] = "&Search for:";
inline constexpr char kReplaceWith[] = "&Replace with:";
inline constexpr char kCaseSensitive[] = "C&ase sensitivity";
inline constexpr char kWholeWords[] = "&Whole words only";
inline constexpr char kFromCaret[] = "Search from &caret";
inline constexpr char kSelectedOnly[] = "Se&lected text only";
inline constexpr char kDirection[] = "Direction";
inline constexpr char kForward[] = "&Forward";
inline constexpr char kBackward[] = "&Backward";
inline constexpr char kOptions[] = "Options";

inline constexpr char kTextFilter[] = "Text files (*.txt)|*.txt|All Files [*.*]|*.*";
inline constexpr char kSqlFilter[] = "All Files [*.*]|*.*|SQL Scripts  [*.sql]|*.sql";
inline constexpr char kLogFilter[] = "All files (*.*)|*.*";
inline constexpr char kCannotOpenFile[] = "Cannot open the file \"%1\": %2";
// %1 is the file name and %2 the reason. SaveLog passes both in one arg call, so a "%2" inside a
// file name stays as it is.
inline constexpr char kCannotSaveFile[] = "Cannot save the file \"%1\": %2";

inline constexpr char kLogPrintTitle[] = "Sql Script Error Log";
inline constexpr char kExecutionLog[] = "Execution Log";
inline constexpr char kStatementOK[] = "OK";
inline constexpr char kNoTargetModule[] = "No target module for this kind of target";

}  // namespace kestrava::shell::messages
