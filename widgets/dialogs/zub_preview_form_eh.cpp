/*
 * Prints a grid into a preview box or on its printer while the window keeps reacting. Both ways go
 * through RunPrint, which holds printing_ true for the length of the print, and buttons and status
 * text depend on that flag. Events are handled between pages, so Stop, Esc and Close can arrive in
 * the middle of a print. They only ask the print to stop; a close is carried out after RunPrint
 * has ended.
 */
#include "widgets/dialogs/zub_preview_form_eh.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "widgets/support/prompter.h"
#include "widgets/tools/print/grid_print.h"

namespace kestrava::shell {

TzubPreviewFormEh::TzubPreviewFormEh(TGridPrint& print, QWidget* parent)
    : TDefPreviewFrm(parent), print_(print) {
    setWindowTitle(tr("Preview"));
    // The window deletes itself once a close is accepted, so it must be created with new and its
    // pointer not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    PreviewEh1 = new TPreviewBox(print, this);
    PreviewEh1->setObjectName(QStringLiteral("PreviewEh1"));
    PreviewEh1->SetPaint([this](QPrinter& p) {
        // The preview's old pages are gone while it takes new ones: it must
        // not paint until the print ends.
        PreviewEh1->setUpdatesEnabled(false);
        // A destructor turns painting on again, even if the print throws.
        struct Updates {
            QWidget* w;
            ~Updates() { w->setUpdatesEnabled(true); }
        } updates{PreviewEh1};
        RunPrint([&] { print_.Print(p, TPrintPages::All); });
    });
    SetPreview(PreviewEh1);
    connect(&print_, &TPagePrinter::PagePrinted, this,
            [this](int page, int pageCount) { PagePrinted(page, pageCount); });
    EnableButtons();
}

TzubPreviewFormEh::~TzubPreviewFormEh() = default;

void TzubPreviewFormEh::UpdatePreview() {
    setWindowTitle(tr("Preview") + QStringLiteral(" - ") + print_.Title);
    // The first show prints into the preview by itself.
    if (isVisible())
        PreviewEh1->updatePreview();
    else
        show();
    PageShown();
}

void TzubPreviewFormEh::RunPrint(const std::function<void()>& print) {
    // Cleans up in its destructor, so a print that throws also unlocks the window. printing_ is
    // cleared first because both calls after it read the flag: otherwise the buttons would stay
    // locked and PageShown would return at once.
    struct Running {
        TzubPreviewFormEh& w;
        ~Running() {
            w.printing_ = false;
            w.EnableButtons();
            w.PageShown();
            // Deferred to the event loop, so that the print has returned by then; closeEvent finds
            // printing_ false and accepts.
            if (w.closeWhenStopped_)
                QTimer::singleShot(0, &w, &QWidget::close);
        }
    };
    printing_ = true;
    EnableButtons();
    Running running{*this};
    print();
}

void TzubPreviewFormEh::PagePrinted(int page, int pageCount) {
    // The signal belongs to the print object, so pages of a print not run through RunPrint are
    // passed over here.
    if (!printing_)
        return;
    StatusPanel()->setText(tr("Printing page %1 of %2").arg(page).arg(pageCount));
    // Lets Stop, Esc and Close reach the window between two pages.
    QCoreApplication::processEvents();
}

void TzubPreviewFormEh::PageShown() {
    // Leaves the progress text in place during a print.
    if (printing_)
        return;
    StatusPanel()->setText(
        tr("Page %1 of %2").arg(PreviewEh1->currentPage()).arg(PreviewEh1->pageCount()));
}

// Locking the controls matters because PagePrinted handles events: a click on Print could
// otherwise start a second print inside the first.
void TzubPreviewFormEh::EnableButtons() {
    for (QToolButton* b : {tbPrint, tbScale, tbPrinterSetupDialog, tbPrevPage, tbNextPage})
        b->setEnabled(!printing_);
    tbStop->setEnabled(printing_);
}

void TzubPreviewFormEh::PrintClick() {
    if (CurrentPrompter().PrintDialog(print_.Printer()))
        RunPrint([this] { print_.Print(print_.Printer()); });
}

void TzubPreviewFormEh::PrinterSetupClick() {
    if (setupHandler_)
        setupHandler_();
}

void TzubPreviewFormEh::StopClick() {
    print_.Stop();
}

// Esc arrives here. During a print it only stops the print and the window stays open; otherwise it
// closes the window.
void TzubPreviewFormEh::reject() {
    if (printing_)
        print_.Stop();
    else
        close();
}

void TzubPreviewFormEh::closeEvent(QCloseEvent* event) {
    if (printing_) {
        print_.Stop();
        // Remembered for the end of RunPrint, which then repeats the close refused here.
        closeWhenStopped_ = true;
        event->ignore();
        return;
    }
    // Not QDialog's, which would ask reject() again.
    closeWhenStopped_ = false;
    event->accept();
}

}  // namespace kestrava::shell
