// TSePrintPreviewFrm: the print preview of an editor text, shown modally by
// PreviewSynEdit (print_previews.h) over the tools module's editor printer. It opens
// on the first page in whole-page mode.
//
// Zoom: the menu's "Whole Page" (tag -1), "Page Width" (tag -2) or a
// percentage; a left click on the page goes from whole page to 100% and
// otherwise doubles the zoom up to 400%; a click with another button halves
// it down to 25%. The status bar reads " Page: " and the page shown. Print
// prints the text on the editor printer's printer; Printer setup changes
// that printer and renders the preview again.
//
// Threading: main thread only.
#pragma once

#include "widgets/dialogs/def_preview_frm.h"

namespace kestrava::shell {

class TSynEditPrint;

class TSePrintPreviewFrm : public TDefPreviewFrm {
    Q_OBJECT
  public:
    // `print` is bound to its editor; it outlives the window.
    explicit TSePrintPreviewFrm(TSynEditPrint& print, QWidget* parent = nullptr);

    TPreviewBox* SynEditPrintPreview;

  protected:
    void PrintClick() override;
    void PrinterSetupClick() override;
    void StopClick() override {}
    void PageShown() override;
    void showEvent(QShowEvent* event) override;

  private:
    void PageClick(Qt::MouseButton button);
    TSynEditPrint& print_;
    bool shownBefore_ = false;
};

}  // namespace kestrava::shell
