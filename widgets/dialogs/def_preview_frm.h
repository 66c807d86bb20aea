// The preview windows' common parts.
//
// TPreviewBox shows the pages a TPagePrinter paints, on Qt's print preview
// widget, with the zoom in whole percent of the paper's real size (100 is
// actual size) or fitted to the page's width or to the whole page; a mouse
// click on a page is reported as PageClicked.
//
// TDefPreviewFrm is the base preview window (caption "Print Preview"): the
// tool bar tbMap on the dock adpMap with Print, Scale (the zoom menu pmnScale
// drops down below it), Printer setup, Previous page, Next page, Stop and
// Close, the preview between, and the status bar sp. Close closes the window;
// Previous and Next page move through the preview; the zoom items' tags are
// their percentages, "Page Width" -2 and "Whole Page" -1. Print, Printer
// setup and Stop are the derived windows'. The window takes the tools
// module's style when one exists, and follows its changes.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <QPrintPreviewWidget>
#include <functional>

class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace kestrava::shell {

class TPagePrinter;
class TToolBarDock;

enum class TPreviewScaleMode { Percent, PageWidth, WholePage };

class TPreviewBox : public QPrintPreviewWidget {
    Q_OBJECT
  public:
    // Shows what `pages` paints on its printer; `pages` outlives the box.
    TPreviewBox(TPagePrinter& pages, QWidget* parent);

    // Replaces the default rendering (every page of pages.Print on the
    // preview's printer), for a window that wraps it.
    void SetPaint(std::function<void(QPrinter&)> paint) { paint_ = std::move(paint); }

    TPreviewScaleMode ScaleMode() const { return mode_; }
    void SetScaleMode(TPreviewScaleMode mode);
    // The zoom shown, also when the page is fitted.
    int ScalePercent() const;
    // Switches to the Percent mode. Precondition: percent > 0.
    void SetScalePercent(int percent);

  signals:
    void PageClicked(Qt::MouseButton button);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(QPrinter&)> paint_;
    TPreviewScaleMode mode_ = TPreviewScaleMode::WholePage;
};

class TDefPreviewFrm : public QDialog {
    Q_OBJECT
  public:
    explicit TDefPreviewFrm(QWidget* parent = nullptr);

    TToolBarDock* adpMap;
    QToolBar* tbMap;
    QToolButton* tbPrint;
    QToolButton* tbScale;
    QToolButton* tbPrinterSetupDialog;
    QToolButton* tbPrevPage;
    QToolButton* tbNextPage;
    QToolButton* tbStop;
    QToolButton* tbClose;
    QStatusBar* sp;
    QMenu* pmnScale;

    // The zoom item with this caption ("100%", "Whole Page"); null when none.
    QAction* ScaleItem(const QString& caption) const;
    // The first panel of the status bar.
    QLabel* StatusPanel() const { return status_; }

  protected:
    // Puts the preview between the tool bar and the status bar.
    void SetPreview(TPreviewBox* preview);
    TPreviewBox* Preview() const { return preview_; }
    virtual void PrintClick() = 0;
    virtual void PrinterSetupClick() = 0;
    virtual void StopClick() = 0;
    // The page shown or the page count changed.
    virtual void PageShown() = 0;
    // A zoom item was chosen; `tag` is its tag.
    void ScaleClick(int tag);
    void showEvent(QShowEvent* event) override;

  private:
    TPreviewBox* preview_ = nullptr;
    QToolButton* AddButton(const QString& name, const QString& caption, const QString& hint);
    QLabel* status_;
};

}  // namespace kestrava::shell
