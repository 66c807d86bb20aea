// The print previews of the tools module's printers: an editor text shown
// modally, a grid in a modeless window the tools module frees with itself.
// They live here, over the dialogs they open, so that the tools module
// needs none of the windows that use it.
//
// Threading: main thread only.
#pragma once

#include <QString>

class QsciScintilla;

namespace kestrava::shell {

class TDataGrid;
class TdmTools;
class TzubPreviewFormEh;

// Shows the editor's text in the print preview of `tools.SynEditPrint`,
// modally.
void PreviewSynEdit(TdmTools& tools, QsciScintilla& se, const QString& title);
// Prints the grid into a new modeless preview window on `tools.PG` that
// `tools` owns (it frees itself when closed); its Printer setup asks for the
// printer and prints the grid into it again. Returns the window.
TzubPreviewFormEh* PrintPreviewGrid(TdmTools& tools, TDataGrid& grid, const QString& title);

}  // namespace kestrava::shell
