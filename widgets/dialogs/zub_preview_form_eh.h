// TzubPreviewFormEh: the modeless preview of a grid print, created by
// PrintPreviewGrid (print_previews.h) over the tools module's grid printer. The
// caption is "Preview - " and the print title; the status bar shows the
// page and the page count.
//
// Printing into the preview or onto the printer (Print asks through the
// print dialog first) is a running print: it lets events run after each
// page, and Stop or Esc ends it after that page; the other buttons wait for
// it. Esc without a running print closes the window; closing while printing
// stops the print first and closes once it has stopped. Printer setup is
// the handler the creator sets (SetPrinterSetupHandler). The window frees
// itself when closed.
//
// Threading: main thread only.
#pragma once

#include <functional>

#include "widgets/dialogs/def_preview_frm.h"

namespace kestrava::shell {

class TGridPrint;

class TzubPreviewFormEh : public TDefPreviewFrm {
    Q_OBJECT
  public:
    // `print` is bound to its grid; it outlives the window.
    explicit TzubPreviewFormEh(TGridPrint& print, QWidget* parent = nullptr);
    ~TzubPreviewFormEh() override;

    TPreviewBox* PreviewEh1;

    void SetPrinterSetupHandler(std::function<void()> handler) {
        setupHandler_ = std::move(handler);
    }
    // Prints the grid into the preview, showing the window first.
    void UpdatePreview();
    bool Printing() const { return printing_; }

  protected:
    void PrintClick() override;
    void PrinterSetupClick() override;
    void StopClick() override;
    void PageShown() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    // Runs `print` as a running print: buttons wait, events run after each page.
    void RunPrint(const std::function<void()>& print);
    void PagePrinted(int page, int pageCount);
    void EnableButtons();

    TGridPrint& print_;
    std::function<void()> setupHandler_;
    bool printing_ = false;
    bool closeWhenStopped_ = false;
};

}  // namespace kestrava::shell
