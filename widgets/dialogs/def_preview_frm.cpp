/*
 * Shows pages painted by a page printer in Qt's preview widget and builds the window around it.
 * When the widget asks for its pages, TPreviewBox runs paint_, which a window may replace. The
 * tool buttons lead to virtual handlers of the derived window or straight to preview_, and a
 * change in the preview comes back as PageShown(). The derived window must call SetPreview()
 * before the user can page or zoom, because preview_ is null until then.
 */
#include "widgets/dialogs/def_preview_frm.h"

#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/dialogs/tool_bars.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/print/page_printer.h"

namespace kestrava::shell {

namespace {
// Negative, so the two fitted modes cannot collide with the zoom items, whose tags are positive
// percentages.
constexpr int kWholePageTag = -1;
constexpr int kPageWidthTag = -2;
}  // namespace

TPreviewBox::TPreviewBox(TPagePrinter& pages, QWidget* parent)
    : QPrintPreviewWidget(&pages.Printer(), parent),
      paint_([&pages](QPrinter& p) { pages.Print(p, TPrintPages::All); }) {
    // Reads paint_ at the time of the request, so a function given to SetPaint() later takes
    // effect without a new connection.
    connect(this, &QPrintPreviewWidget::paintRequested, this,
            GuardSlot([this](QPrinter* p) { paint_(*p); }));
    // Mouse presses reach the viewport of the inner graphics view, not this widget, so the filter
    // has to sit there.
    if (auto* view = findChild<QGraphicsView*>())
        view->viewport()->installEventFilter(this);
    fitInView();
}

// With Percent the zoom on screen stays as it is; SetScalePercent() is what changes it.
void TPreviewBox::SetScaleMode(TPreviewScaleMode mode) {
    mode_ = mode;
    if (mode == TPreviewScaleMode::PageWidth)
        fitToWidth();
    else if (mode == TPreviewScaleMode::WholePage)
        fitInView();
}

int TPreviewBox::ScalePercent() const {
    // Rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point and would otherwise
    // read as 28.
    return static_cast<int>(std::lround(zoomFactor() * 100));
}

void TPreviewBox::SetScalePercent(int percent) {
    Q_ASSERT(percent > 0);
    mode_ = TPreviewScaleMode::Percent;
    setZoomMode(CustomZoom);
    setZoomFactor(percent / 100.0);
}

bool TPreviewBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* view = findChild<QGraphicsView*>();
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a click on a page counts, not one on the grey around it.
        if (view && view->itemAt(mouse->position().toPoint())) {
            emit PageClicked(mouse->button());
            // Consumes the press, so the view does not act on it too.
            return true;
        }
    }
    return QPrintPreviewWidget::eventFilter(watched, event);
}

TDefPreviewFrm::TDefPreviewFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Print Preview"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    adpMap = new TToolBarDock(this);
    adpMap->setObjectName(QStringLiteral("adpMap"));
    tbMap = new QToolBar(adpMap);
    tbMap->setObjectName(QStringLiteral("tbMap"));
    tbMap->setToolButtonStyle(Qt::ToolButtonTextOnly);
    adpMap->layout()->addWidget(tbMap);
    layout->addWidget(adpMap);

    tbPrint = AddButton(QStringLiteral("tbPrint"), tr("Print"), tr("Print"));
    tbScale = AddButton(QStringLiteral("tbScale"), tr("Scale"), tr("Scale"));
    tbPrinterSetupDialog =
        AddButton(QStringLiteral("tbPrinterSetupDialog"), tr("Printer setup"), tr("Printer setup"));
    tbPrevPage = AddButton(QStringLiteral("tbPrevPage"), tr("Previous page"), tr("Previous page"));
    tbNextPage = AddButton(QStringLiteral("tbNextPage"), tr("Next page"), tr("Next page"));
    tbStop = AddButton(QStringLiteral("tbStop"), tr("Stop"), tr("Stop"));
    tbClose = AddButton(QStringLiteral("tbClose"), tr("Close"), tr("Close preview"));

    pmnScale = new QMenu(this);
    pmnScale->setObjectName(QStringLiteral("pmnScale"));
    // The percentage travels as the item's data to ScaleClick(); choosing "150%" ends in a zoom
    // factor of 1.5.
    for (int percent : {500, 200, 150, 100, 75, 50, 25, 10})
        pmnScale->addAction(QStringLiteral("%1%").arg(percent))->setData(percent);
    pmnScale->addAction(tr("Page Width"))->setData(kPageWidthTag);
    pmnScale->addAction(tr("Whole Page"))->setData(kWholePageTag);
    connect(pmnScale, &QMenu::triggered, this,
            GuardSlot([this](QAction* a) { ScaleClick(a->data().toInt()); }));
    // The menu drops down at the button's bottom-left corner.
    tbScale->setMenu(pmnScale);
    tbScale->setPopupMode(QToolButton::InstantPopup);

    connect(tbPrint, &QToolButton::clicked, this, [this] { Guarded([this] { PrintClick(); }); });
    connect(tbPrinterSetupDialog, &QToolButton::clicked, this,
            [this] { Guarded([this] { PrinterSetupClick(); }); });
    connect(tbPrevPage, &QToolButton::clicked, this, [this] {
        // The preview widget ignores a number outside 1 to its page count, so on the first page
        // this changes nothing.
        preview_->setCurrentPage(preview_->currentPage() - 1);
        PageShown();
    });
    connect(tbNextPage, &QToolButton::clicked, this, [this] {
        preview_->setCurrentPage(preview_->currentPage() + 1);
        PageShown();
    });
    connect(tbStop, &QToolButton::clicked, this, [this] { Guarded([this] { StopClick(); }); });
    connect(tbClose, &QToolButton::clicked, this, &QWidget::close);

    sp = new QStatusBar(this);
    sp->setObjectName(QStringLiteral("sp"));
    sp->setSizeGripEnabled(false);
    status_ = new QLabel(sp);
    status_->setMinimumWidth(120);
    sp->addWidget(status_);
    layout->addWidget(sp);
    resize(760, 600);
    // The tools module may be absent. With this window as the context, the connection ends when
    // the window is destroyed.
    if (dmTools) {
        dmTools->ApplyStyle(this);
        connect(dmTools, &TdmTools::StyleChanged, this, [this] { dmTools->ApplyStyle(this); });
    }
}

QToolButton* TDefPreviewFrm::AddButton(const QString& name, const QString& caption,
                                       const QString& hint) {
    auto* b = new QToolButton(tbMap);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    tbMap->addWidget(b);
    return b;
}

// Compares the text shown, so a translated caption has to be passed translated.
QAction* TDefPreviewFrm::ScaleItem(const QString& caption) const {
    for (QAction* a : pmnScale->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

void TDefPreviewFrm::SetPreview(TPreviewBox* preview) {
    preview_ = preview;
    // The layout holds the dock at 0 and the status bar at 1; inserting at 1 moves the status bar
    // down, and the stretch gives the preview the spare height.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, preview, 1);
    connect(preview, &QPrintPreviewWidget::previewChanged, this, [this] { PageShown(); });
}

void TDefPreviewFrm::ScaleClick(int tag) {
    if (tag == kWholePageTag)
        preview_->SetScaleMode(TPreviewScaleMode::WholePage);
    else if (tag == kPageWidthTag)
        preview_->SetScaleMode(TPreviewScaleMode::PageWidth);
    else
        preview_->SetScalePercent(tag);
}

void TDefPreviewFrm::showEvent(QShowEvent* event) {
    AdjustFormToolBars(this);
    QDialog::showEvent(event);
}

}  // namespace kestrava::shell
