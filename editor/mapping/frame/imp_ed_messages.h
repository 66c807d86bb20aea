// The texts of the mapping editor frame: page captions, tool-bar buttons,
// menu commands and the dialogs' captions.
//
// Threading: constants.
#pragma once

#include <QString>

namespace kestrava::editor::msg {

// Pages of PCTarget.
inline const QString kTargetTablePage = QStringLiteral("Target Table");
inline const QString kSqlPage = QStringLiteral("SQL");
inline const QString kSqlBeforePage = QStringLiteral("SQL Before");
inline const QString kSqlAfterPage = QStringLiteral("SQL After");
inline const QString kTemplatePage = QStringLiteral("Template");
inline const QString kTransformationLogPage = QStringLiteral("Transformation Log");
inline const QString kRejectedRecordsPage = QStringLiteral("Rejected Records");

// The target tool bar.
inline const QString kDataTargetOptions = QStringLiteral("Data Target Options");
inline const QString kSaveAs = QStringLiteral("Save As");
inline const QString kSaveToRepository = QStringLiteral("Save to the Repository");
inline const QString kRefreshFieldsList = QStringLiteral("Refresh Fields List");
inline const QString kCheckScript = QStringLiteral("Check Script");
inline const QString kSave = QStringLiteral("Save");
inline const QString kOpen = QStringLiteral("Open");
inline const QString kDataPreview = QStringLiteral("Data Preview");
inline const QString kClearMapping = QStringLiteral("Clear Mapping");
inline const QString kShowMapping = QStringLiteral("Show Mapping");
inline const QString kImport = QStringLiteral("Import");
inline const QString kVersionControl = QStringLiteral("Version Control");
inline const QString kCheckIn = QStringLiteral("Check In");
inline const QString kRevert = QStringLiteral("Revert to the Old Version");
inline const QString kReadOnly = QStringLiteral("Read Only");

// The target grid's menu.
inline const QString kSetIfErrorForAll = QStringLiteral("Set If Error for All Fields to");
inline const QString kSetIfNullForAll = QStringLiteral("Set If Null for All Fields  to");
inline const QString kSetDefaultToDBDefault = QStringLiteral("Set Default to Database default");
inline const QString kCorrectCalculations = QStringLiteral("Correct Calculations");
// The search prompt of the target grid is expected to show exactly this caption:
// fields_grid_test.cpp compares it with the literal "Find", so a new wording has to be changed
// there as well.
inline const QString kFind = QStringLiteral("Find");
// Compared literally by the same test, colon included.
inline const QString kTextToFind = QStringLiteral("Text to find:");

// The mapping panel.
inline const QString kMappingGroup = QStringLiteral("Mapping:");
// Serves three times for cbIfError: as the label above the list, as its tooltip and as its
// accessible name, so the colon shows up in each of them.
inline const QString kIfErrorGroup = QStringLiteral("If Error:");
// Used for cbIfNull in the same three places.
inline const QString kIfNullLabel = QStringLiteral("If Null:");
inline const QString kNotesGroup = QStringLiteral("Notes:");
inline const QString kUpdateKey = QStringLiteral("Update Key");
// The mapping type list has no label of its own, so this tooltip and accessible name is what
// identifies it to the user and to a screen reader.
inline const QString kMappingTypeHint = QStringLiteral("Mapping type");
// Also the placeholder of cbVariables, so it is visible in the panel while the field is empty.
inline const QString kSourceFieldHint = QStringLiteral("Source field");
// Shared by the expression line edit (tooltip and placeholder) and the tooltip of its "..."
// button.
inline const QString kCalculationHint = QStringLiteral("Calculation");
inline const QString kDateFormatHint = QStringLiteral("Format for date fields");
// Tooltip and placeholder of dbeDefault; as a placeholder it must not read like a real default
// value.
inline const QString kDefaultHint = QStringLiteral("Default");
// Appears as a tooltip only, since the button's face is a plain "x".
inline const QString kCloseMapping = QStringLiteral("Close");

// Dialog captions.
inline const QString kDataTargetOptionsCaption = QStringLiteral("Data target options");
inline const QString kDataSourceOptionsCaption = QStringLiteral("Data Source Options");

}  // namespace kestrava::editor::msg
