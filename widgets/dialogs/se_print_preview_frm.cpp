/*
 * Shows an editor's print object in a preview box and turns clicks and buttons into zoom steps,
 * prints and new renderings. The box and PrintClick work on the same print object, so a printer
 * chosen in the setup dialog serves both. shownBefore_ tells the first rendering, which happens
 * without a request, from later ones, which need updatePreview.
 */
#include "widgets/dialogs/se_print_preview_frm.h"

#include <QLabel>
#include <QPrinterInfo>
#include <QToolButton>
#include <algorithm>

#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/print/syn_edit_print.h"

namespace kestrava::shell {

namespace {
constexpr int kMaxClickZoom = 400;
constexpr int kMinClickZoom = 25;
}  // namespace

TSePrintPreviewFrm::TSePrintPreviewFrm(TSynEditPrint& print, QWidget* parent)
    : TDefPreviewFrm(parent), print_(print) {
    SynEditPrintPreview = new TPreviewBox(print, this);
    SynEditPrintPreview->setObjectName(QStringLiteral("SynEditPrintPreview"));
    SetPreview(SynEditPrintPreview);
    // Nothing here runs in the background, so there is nothing to stop.
    tbStop->setEnabled(false);
    connect(SynEditPrintPreview, &TPreviewBox::PageClicked, this,
            GuardSlot([this](Qt::MouseButton b) { PageClick(b); }));
}

void TSePrintPreviewFrm::showEvent(QShowEvent* event) {
    TDefPreviewFrm::showEvent(event);
    // The first show renders by itself; a later one renders the text again.
    if (shownBefore_)
        SynEditPrintPreview->updatePreview();
    shownBefore_ = true;
    // Follows the new rendering, so a window shown again also starts on its first page.
    SynEditPrintPreview->setCurrentPage(1);
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // With no default printer on the system, the button keeps the tips it already has.
    if (!printer.isNull()) {
        const QString name = printer.printerName();
        tbPrint->setToolTip(tr("Print (%1)").arg(name));
        tbPrint->setStatusTip(tr("Print the document on %1").arg(name));
    }
    if (SynEditPrintPreview->ScaleMode() == TPreviewScaleMode::Percent)
        SynEditPrintPreview->SetScalePercent(SynEditPrintPreview->ScalePercent());
    else
        SynEditPrintPreview->SetScaleMode(SynEditPrintPreview->ScaleMode());
    // Fills the status bar once the page is settled; before this call it could not name the page
    // shown.
    PageShown();
}

void TSePrintPreviewFrm::PageShown() {
    StatusPanel()->setText(tr(" Page: %1").arg(SynEditPrintPreview->currentPage()));
}

void TSePrintPreviewFrm::PrintClick() {
    print_.Print(print_.Printer());
}

void TSePrintPreviewFrm::PrinterSetupClick() {
    if (CurrentPrompter().PrinterSetupDialog(print_.Printer()))
        // The first show renders by itself; a later one renders the text again.
        if (shownBefore_)
            SynEditPrintPreview->updatePreview();
    shownBefore_ = true;
}

// Steps are whole percentages: 150 doubles to 300 and then stops at 400 instead of 600, and 75
// halves to 37 and then stops at 25 instead of 18. In page-width mode a left click doubles the
// percentage the box reports.
void TSePrintPreviewFrm::PageClick(Qt::MouseButton button) {
    TPreviewBox& box = *SynEditPrintPreview;
    if (button == Qt::LeftButton) {
        if (box.ScaleMode() == TPreviewScaleMode::WholePage)
            box.SetScalePercent(100);
        else
            box.SetScalePercent(std::min(kMaxClickZoom, box.ScalePercent() * 2));
    } else {
        box.SetScalePercent(std::max(kMinClickZoom, box.ScalePercent() / 2));
    }
}

}  // namespace kestrava::shell
