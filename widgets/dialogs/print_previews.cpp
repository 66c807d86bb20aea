/*
 * Loads one of the tools module's print objects from its source, then opens a preview window on
 * it. The editor's window lives on the stack for a single modal run, while the grid's is
 * heap-allocated and handed to the module.
 */
#include "widgets/dialogs/print_previews.h"

#include <QApplication>
#include <QPointer>

#include "widgets/dialogs/se_print_preview_frm.h"
#include "widgets/dialogs/zub_preview_form_eh.h"
#include "widgets/support/prompter.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

void PreviewSynEdit(TdmTools& tools, QsciScintilla& se, const QString& title) {
    tools.PrepareSynEditPrint(se, title);
    TSePrintPreviewFrm preview(tools.SynEditPrint, QApplication::activeWindow());
    preview.exec();
}

TzubPreviewFormEh* PrintPreviewGrid(TdmTools& tools, TDataGrid& grid, const QString& title) {
    // Has to come before UpdatePreview, which takes the window caption from the print object's
    // Title.
    tools.PrepareGridPrint(grid, title);
    auto* preview = new TzubPreviewFormEh(tools.PG, QApplication::activeWindow());
    tools.Own(preview);
    preview->SetPrinterSetupHandler([&tools, preview] {
        if (CurrentPrompter().PrinterSetupDialog(tools.PG.Printer()))
            preview->UpdatePreview();
    });
    preview->UpdatePreview();
    return preview;
}

}  // namespace kestrava::shell
