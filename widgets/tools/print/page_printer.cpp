/*
 * Runs the page loop and draws the header and footer blocks around each page's body. Print first
 * measures both blocks, because their heights can shrink the body, then lets Layout count the
 * pages for that body, and only then paints. The macros carry the page number and count from the
 * loop into the texts. Each page goes header, body, footer, then the PagePrinted signal.
 */
#include "widgets/tools/print/page_printer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

const QColor kShade(0xE8, 0xE8, 0xE8);

Qt::Alignment AlignOf(TPrintAlign align) {
    switch (align) {
        case TPrintAlign::Left:
            return Qt::AlignLeft;
        case TPrintAlign::Center:
            return Qt::AlignHCenter;
        case TPrintAlign::Right:
            break;
    }
    return Qt::AlignRight;
}

}  // namespace

QString TPrintMacros::Expand(const QString& text) const {
    if (!text.contains(QLatin1Char('$')))
        return text;
    QString out = text;
    out.replace(QLatin1String("$PAGENUM$"), QString::number(page), Qt::CaseInsensitive);
    out.replace(QLatin1String("$PAGECOUNT$"), QString::number(pageCount), Qt::CaseInsensitive);
    out.replace(QLatin1String("$DATE$"), rtl::DateToStr(when), Qt::CaseInsensitive);
    out.replace(QLatin1String("$TIME$"), rtl::TimeToStr(when), Qt::CaseInsensitive);
    // The title last, so a title that holds a placeholder stays as written.
    out.replace(QLatin1String("$TITLE$"), title, Qt::CaseInsensitive);
    return out;
}

// The font is copied here, and a null one takes the DefaultFont of this moment. Changing
// DefaultFont later affects only the blank lines and the padding, not the items already added.
void THeaderFooter::Add(const QString& text, const QFont* font, TPrintAlign align, int lineNumber) {
    Q_ASSERT(lineNumber >= 1);
    items_.push_back({text, font ? *font : DefaultFont, align, lineNumber});
}

namespace {

struct BlockLines {
    std::vector<qreal> heights;  // index 0 is line 1
    qreal padding = 0;
    qreal total = 0;
};

BlockLines MeasureLines(QPainter& painter, const THeaderFooter& block) {
    BlockLines out;
    int lines = 0;
    for (const THeaderFooter::Item& i : block.Items())
        lines = std::max(lines, i.line);
    if (lines == 0)
        return out;
    const qreal empty = QFontMetricsF(block.DefaultFont, painter.device()).height();
    out.heights.assign(static_cast<size_t>(lines), 0);
    for (const THeaderFooter::Item& i : block.Items()) {
        qreal& h = out.heights[static_cast<size_t>(i.line - 1)];
        h = std::max(h, QFontMetricsF(i.font, painter.device()).height());
    }
    for (qreal& h : out.heights) {
        // A line without items still takes up the height of the default font, so gaps in the
        // numbering show as blank lines.
        if (h == 0)
            h = empty;
        out.total += h;
    }
    if (block.Boxed || block.Shaded)
        out.padding = empty / 4;
    out.total += 2 * out.padding;
    return out;
}

}  // namespace

qreal THeaderFooter::Height(QPainter& painter) const {
    return MeasureLines(painter, *this).total;
}

void THeaderFooter::Paint(QPainter& painter, const QRectF& area, const TPrintMacros& macros) const {
    const BlockLines lines = MeasureLines(painter, *this);
    if (lines.heights.empty())
        return;
    const QRectF block(area.left(), area.top(), area.width(), lines.total);
    painter.save();
    if (Shaded)
        painter.fillRect(block, kShade);
    if (Boxed) {
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(block);
    }
    painter.setPen(Qt::black);
    // The texts are set in from the sides by twice the padding used above and below them.
    const qreal inner = lines.padding * 2;
    std::vector<qreal> tops;
    qreal y = block.top() + lines.padding;
    for (qreal h : lines.heights) {
        tops.push_back(y);
        y += h;
    }
    // A left text that would run into the right one of its line is cut
    // short with an ellipsis instead.
    std::vector<qreal> rightWidths(lines.heights.size(), 0);
    // The right texts must be summed before the drawing loop, since a left item may come before
    // the right item of its line. Two average characters are added to each as a gap.
    for (const Item& i : items_) {
        if (i.align == TPrintAlign::Right) {
            const QFontMetricsF m(i.font, painter.device());
            rightWidths[static_cast<size_t>(i.line - 1)] +=
                m.horizontalAdvance(macros.Expand(i.text)) + m.averageCharWidth() * 2;
        }
    }
    for (const Item& i : items_) {
        const size_t line = static_cast<size_t>(i.line - 1);
        const QRectF cell(block.left() + inner, tops[line], block.width() - 2 * inner,
                          lines.heights[line]);
        QString text = macros.Expand(i.text);
        if (i.align == TPrintAlign::Left) {
            text = QFontMetricsF(i.font, painter.device())
                       .elidedText(text, Qt::ElideRight,
                                   std::max<qreal>(0, cell.width() - rightWidths[line]));
        }
        painter.setFont(i.font);
        // Aligning to the bottom lets a small font rest at the foot of a line made taller by a
        // bigger one.
        painter.drawText(cell, AlignOf(i.align) | Qt::AlignBottom | Qt::TextSingleLine, text);
    }
    painter.restore();
}

TPagePrinter::TPagePrinter(QObject* parent)
    : QObject(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

TPagePrinter::~TPagePrinter() = default;

void TPagePrinter::Fail(const char* reason) {
    throw rtl::Exception(QString::fromUtf8(messages::kCannotPrint).arg(QString::fromUtf8(reason)));
}

// An inch is 25.4 mm, so 15 mm at 1200 dpi are about 709 device units.
qreal TPagePrinter::Mm(const QPainter& painter, double mm) {
    return mm * painter.device()->logicalDpiY() / 25.4;
}

int TPagePrinter::Print(QPrinter& printer, TPrintPages pages) {
    Q_ASSERT(!printing_);
    // Full page puts the painter's origin at the paper's corner, from which the margins are
    // counted.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        Fail(messages::kPrinterNotReady);
    // The destructor runs on a normal return and when Layout, PaintPage or Fail throws, so the
    // painter is ended and Printing() turns false either way.
    struct Running {
        TPagePrinter& p;
        QPainter& painter;
        ~Running() {
            p.printing_ = false;
            if (painter.isActive())
                painter.end();
        }
    } running{*this, painter};
    printing_ = true;
    // Cleared here so that a Stop() from before this print does not end it after its first page.
    stopped_ = false;

    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    TPrintMacros macros;
    macros.title = Title;
    // The time is taken once, so each page shows the same date and time.
    macros.when = rtl::Now();
    const qreal headerTop = Mm(painter, Margins.Header);
    const qreal headerHeight = Header.Height(painter);
    const qreal footerHeight = Footer.Height(painter);
    const qreal footerTop = paper.height() - Mm(painter, Margins.Footer) - footerHeight;
    const qreal gap = Mm(painter, 2);
    qreal top = Mm(painter, Margins.Top);
    // The body gives way to a tall header: with Top 25, Header 15 and a header 12 mm high, it
    // starts at 15 + 12 + 2 = 29 mm. The footer pushes the bottom edge up in the same way.
    if (headerHeight > 0)
        top = std::max(top, headerTop + headerHeight + gap);
    qreal bottom = paper.height() - Mm(painter, Margins.Bottom);
    if (footerHeight > 0)
        bottom = std::min(bottom, footerTop - gap);
    const qreal left = Mm(painter, Margins.Left);
    const QRectF body(left, top, paper.width() - left - Mm(painter, Margins.Right), bottom - top);
    if (body.width() <= 0 || body.height() <= 0)
        Fail(messages::kNoRoomOnPage);

    // An empty document still gets one page.
    pageCount_ = std::max(1, Layout(painter, body));
    macros.pageCount = pageCount_;
    int first = 1;
    int last = pageCount_;
    // A first page of 0 means that no range is set. The range is cut at the page count: 2 to 9 of
    // 5 pages paints 2 to 5, and 6 to 9 paints nothing and returns 0. The page count shown in the
    // texts stays that of the whole document.
    if (pages == TPrintPages::PrinterRange && printer.printRange() == QPrinter::PageRange &&
        printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(pageCount_, printer.toPage() > 0 ? printer.toPage() : pageCount_);
    }
    int printed = 0;
    for (int page = first; page <= last; ++page) {
        // The painter starts on an open page, so a new one is asked for only between painted
        // pages; a range that starts at page 2 leaves no blank sheet in front.
        if (printed > 0 && !printer.newPage())
            Fail(messages::kPrinterNotReady);
        macros.page = page;
        Header.Paint(painter, QRectF(body.left(), headerTop, body.width(), headerHeight), macros);
        painter.save();
        PaintPage(painter, body, page);
        painter.restore();
        Footer.Paint(painter, QRectF(body.left(), footerTop, body.width(), footerHeight), macros);
        ++printed;
        emit PagePrinted(page, pageCount_);
        // Checked after the signal and before the next newPage, so a stop from the handler adds no
        // blank page, and the page just painted is counted.
        if (stopped_)
            break;
    }
    return printed;
}

}  // namespace kestrava::shell
