// The texts of the mapping editor's source area: hints, commands, input box
// titles and its one error.
//
// Threading: constants.
#pragma once

#include <QString>

namespace kestrava::editor::msg {

// Holds the wording of the source area: constant strings for hints, commands and input boxes, an
// array of row captions, and a function that puts a file name into the not-found error. The
// constants are inline, so the translation units that include them share one object of each.
// Nothing here keeps state that changes while the program runs.
inline const QString kSourceFileHint = QStringLiteral("Source File");
inline const QString kSourceTableHint = QStringLiteral("Source Table");
inline const QString kRecordsToShowHint = QStringLiteral("Records to Show");
inline const QString kSourceDirectoryHint = QStringLiteral("Source Directory");

// What each band row above the records holds, in its fixed cell.
inline const QString kHeaderLineCaption = QStringLiteral("Header");
// Indexed by band row, so the order must follow the grid's header rows and the count must match
// TSourcePreview::kFixedRows, which is 5. Row 3, for example, takes "Length" and holds the field
// lengths.
inline const QString kBandCaptions[] = {QStringLiteral("Target"), QStringLiteral("Source"),
                                        QStringLiteral("Field"), QStringLiteral("Length"),
                                        QStringLiteral("Start")};

inline const QString kDataSourceOptions = QStringLiteral("Data Source Options");
inline const QString kAddNewColumn = QStringLiteral("Add New Column");
inline const QString kDeleteLastColumn = QStringLiteral("Delete Last Column");
inline const QString kAutoMapData = QStringLiteral("Auto Map Data");
inline const QString kFilter = QStringLiteral("Filter");
inline const QString kRefresh = QStringLiteral("Refresh");
inline const QString kOpenFileDirectory = QStringLiteral("Open File/Directory");
inline const QString kClearColumn = QStringLiteral("Clear Column");
inline const QString kClearAllMappings = QStringLiteral("Clear All Mappings");
inline const QString kSetFirstLineAsNames = QStringLiteral("Set First Line As Field's Names");
inline const QString kUseFieldNumbers = QStringLiteral("Use Field Numbers");
inline const QString kAutoFormatGrid = QStringLiteral("Auto Format Grid");
inline const QString kRefreshData = QStringLiteral("Refresh Data");
inline const QString kSetNumberOfFields = QStringLiteral("Set number of fields");

inline const QString kNumberOfFieldsPrompt = QStringLiteral("Number of fields:");
inline const QString kLineWithNamesTitle = QStringLiteral("Line No with field names");
inline const QString kLineWithNamesPrompt = QStringLiteral("Line No:");

// Puts the name in exactly as given. Quotes around a configured path must be removed before the
// call, because the message is expected to show the bare path.
inline QString SourceFileNotFound(const QString& name) {
    return QStringLiteral("Source File: ") + name + QStringLiteral(" not found!");
}

}  // namespace kestrava::editor::msg
