// Which source kinds the preview treats alike: the controls they show, the
// commands they offer and how their columns come about.
//
// Threading: plain functions.
#pragma once

#include "core/kinds.h"
#include "core/reader_connection.h"

namespace kestrava::editor {

// A text source of fixed-width lines: the columns define the fields.
bool IsFixedWidthText(const TReaderConnection& r);
// The database is a file: DataBase follows the source file.
bool IsDatabaseFile(TDataSourceType kind);
// The source file must exist before the preview is read.
bool NeedsSourceFile(TDataSourceType kind);
// The directory is the stored one, not the folder of the source file.
bool ReadsDirectory(TDataSourceType kind);
// The table list stands at the panel's left edge.
bool IsDatabaseKind(TDataSourceType kind);
// "Add New Column" reloads the preview.
bool ReloadsOnNewColumn(TDataSourceType kind);
// SetSourceFieldsCount reloads the preview.
bool ReloadsOnFieldCount(TDataSourceType kind);
// The reader estimates the number of columns for "Auto Format Grid".
bool EstimatesColumns(TDataSourceType kind);
// The header lines of the source are painted.
bool PaintsHeaderLines(TDataSourceType kind);

// The source controls a kind shows.
struct TSourceControls {
    bool FileBox = false;
    bool DirectoryBox = false;
    bool TableList = false;
    bool OpenButton = false;
    bool ColumnCommands = false;
};
TSourceControls SourceControlsFor(TDataSourceType kind);

// The file box's filter ("|"-joined).
QString SourceFileFilter(TDataSourceType kind);

}  // namespace kestrava::editor
