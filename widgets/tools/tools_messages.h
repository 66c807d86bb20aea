// Texts of the tools module: grid export, printing headers and footers, the
// deletion question. Texts with "%1" take a value through QString::arg.
#pragma once

namespace kestrava::shell::messages {

// Label and pattern alternate, separated by a bar, which makes six pairs. The bar ending the first
// literal is needed, because the two literals are joined into one text.
inline constexpr char kExportFilter[] =
    "Comma delimited (*.csv)|*.csv|Tab delimited (*.tab)|*.tab|Microsoft Excel (*.xls)|*.xls|"
    "Microsoft Excel (*.xlsx)|*.xlsx|Rich Text Format|*.rtf|Html (*.html)|*.html";
inline constexpr char kFileSaved[] = "File is saved.";
inline constexpr char kOpenSavedFile[] = "Would you like to open file \"%1\" ?";
// %1 is the file's name and %2 the reason, so the arguments must be given in that order.
inline constexpr char kCannotWriteFile[] = "Cannot write the file \"%1\": %2";
inline constexpr char kCannotReplaceFile[] = "Cannot replace the file \"%1\": %2";
inline constexpr char kNoSheet[] = "The workbook has no sheet %1";
inline constexpr char kXlsTooLarge[] =
    "an Excel 97-2003 sheet holds at most 65536 rows and 256 columns";

// The $...$ marks are not QString::arg places; they have to be replaced by name.
inline constexpr char kHeaderPage[] = "Page: $PAGENUM$ of $PAGECOUNT$";
inline constexpr char kHeaderTitle[] = "$TITLE$";
inline constexpr char kHeaderDate[] = "Print Date: $DATE$. Time: $TIME$";
inline constexpr char kFooterPage[] = "$PAGENUM$/$PAGECOUNT$";
// The space at the end separates the text from the name that follows it.
inline constexpr char kFooterPrintedBy[] = "Printed by ";

inline constexpr char kCannotPrint[] = "Cannot print: %1";
// This and the next texts start in lower case and have no full stop, so they read as a reason
// after the colon of kCannotPrint.
inline constexpr char kPrinterNotReady[] = "the printer cannot be opened";
inline constexpr char kNoRoomOnPage[] = "the margins leave no room on the page";
inline constexpr char kGridGone[] = "the grid is no longer open";
inline constexpr char kEditorGone[] = "the editor is no longer open";

}  // namespace kestrava::shell::messages
