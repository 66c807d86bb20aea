// What the editor printer and the grid printer share: margins in
// millimetres, a header and a footer of aligned text lines with the printer
// placeholders ($PAGENUM$, $PAGECOUNT$, $TITLE$, $DATE$, $TIME$), and the
// page loop that lays the document out once (so every page knows the page
// count) and then paints page after page.
//
// A print can be stopped between two pages (Stop(), from a PagePrinted
// handler that lets events run); the pages painted so far stay.
//
// Threading: main thread only.
#pragma once

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "platform/rtl/date_time.h"

class QPainter;
class QPrinter;

namespace kestrava::shell {

enum class TPrintAlign { Left, Center, Right };

// The values of the placeholders on one page.
struct TPrintMacros {
    int page = 1;
    int pageCount = 1;
    QString title;
    rtl::TDateTime when = 0;
    QString Expand(const QString& text) const;
};

class THeaderFooter {
  public:
    // Lines are numbered from 1; items of one line share its height.
    struct Item {
        QString text;
        QFont font;
        TPrintAlign align;
        int line;
    };

    QFont DefaultFont{QStringLiteral("Arial"), 10};
    bool Boxed = false;   // a frame around the whole block
    bool Shaded = false;  // a light background inside it

    void Clear() { items_.clear(); }
    // Precondition: lineNumber >= 1. `font` null: DefaultFont.
    void Add(const QString& text, const QFont* font, TPrintAlign align, int lineNumber);
    const std::vector<Item>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

    // The block's height on the painter's device (0 when empty).
    qreal Height(QPainter& painter) const;
    // Paints the block with its top-left at `area`'s (only the width of
    // `area` counts).
    void Paint(QPainter& painter, const QRectF& area, const TPrintMacros& macros) const;

  private:
    std::vector<Item> items_;
};

// Which pages a print paints: the printer's page range (all when none is
// set), or all of them whatever the range (a preview).
enum class TPrintPages { PrinterRange, All };

// Margins in millimetres from the paper's edges: the body lies inside Left,
// Right, Top and Bottom; the header's top is Header below the paper's top,
// the footer's bottom Footer above the paper's bottom.
struct TPrintMargins {
    double Left = 25;
    double Right = 15;
    double Top = 25;
    double Bottom = 25;
    double Header = 15;
    double Footer = 15;
};

class TPagePrinter : public QObject {
    Q_OBJECT
  public:
    explicit TPagePrinter(QObject* parent = nullptr);
    ~TPagePrinter() override;

    // The printer this component prints on (its own settings: printer,
    // paper, orientation); the print dialogs change it.
    QPrinter& Printer() { return *printer_; }

    QString Title;
    THeaderFooter Header;
    THeaderFooter Footer;
    TPrintMargins Margins;

    // Lays out the document and paints its pages on `printer` (a printer, a
    // PDF file or a preview's printer): the page range chosen in the print
    // dialog, or every page. Returns the number of pages painted. Raises
    // rtl::Exception when the printer cannot be painted on.
    int Print(QPrinter& printer, TPrintPages pages = TPrintPages::PrinterRange);
    // The page count of the last print.
    int PageCount() const { return pageCount_; }

    bool Printing() const { return printing_; }
    // Ends a running print after the page being painted.
    void Stop() { stopped_ = true; }

  signals:
    // A page is done; a handler may let events run and call Stop().
    void PagePrinted(int page, int pageCount);

  protected:
    // Lays the document out for pages whose body is `body` (device units of
    // the painter) and returns the page count (at least 1).
    virtual int Layout(QPainter& painter, const QRectF& body) = 0;
    // Paints page `page` (from 1) of the last layout.
    virtual void PaintPage(QPainter& painter, const QRectF& body, int page) = 0;
    // Raises rtl::Exception "Cannot print: " + `reason` (UTF-8).
    [[noreturn]] static void Fail(const char* reason);
    // Millimetres in device units of the painter.
    static qreal Mm(const QPainter& painter, double mm);

  private:
    std::unique_ptr<QPrinter> printer_;
    int pageCount_ = 0;
    bool printing_ = false;
    bool stopped_ = false;
};

}  // namespace kestrava::shell
