/*
 * Prints an editor's text with its lexer's fonts and colours, wrapped to the page and optionally
 * numbered. ReadLines turns the editor's bytes and style numbers into runs of equal style for each
 * text line. Layout measures these runs and breaks them into visual lines, and PaintPage draws the
 * slice of visual lines that belongs to a page. Both work through the style cache behind StyleOf,
 * which Layout empties at its start, so painting uses the fonts that were measured.
 */
#include "widgets/tools/print/syn_edit_print.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

TSynEditPrint::TSynEditPrint(QObject* parent) : TPagePrinter(parent) {}

// Reads a style from the editor on first use and keeps it until the next Layout; styleRead_ tells
// a filled entry from one that only exists because the cache grew past it.
const TSynEditPrint::Style& TSynEditPrint::StyleOf(int style) {
    const size_t i = static_cast<size_t>(style);
    if (i >= styles_.size()) {
        styles_.resize(i + 1);
        styleRead_.resize(i + 1, false);
    }
    if (!styleRead_[i]) {
        Style& s = styles_[i];
        if (QsciLexer* lexer = editor_->lexer()) {
            s.font = lexer->font(style);
            s.color = lexer->color(style);
            const QColor paper = lexer->paper(style);
            // Only a background that differs from the lexer's default is kept. Otherwise the
            // colour stays invalid, which PaintPage takes as nothing to fill.
            if (paper != lexer->defaultPaper())
                s.paper = paper;
        } else {
            s.font = editor_->font();
            s.color = editor_->color();
        }
        // Without colours the text is black on bare paper, but the style's font, such as bold,
        // remains.
        if (!Colors) {
            s.color = Qt::black;
            s.paper = QColor();
        }
        styleRead_[i] = true;
    }
    return styles_[i];
}

std::vector<std::vector<TSynEditPrint::Run>> TSynEditPrint::ReadLines() {
    QsciScintilla& se = *editor_;
    // Scintilla styles text lazily, so the whole document is styled first; otherwise parts not yet
    // shown could come out without their styles.
    se.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    const int length = se.length();
    const QByteArray bytes = se.bytes(0, length);
    const int size = std::min<int>(length, static_cast<int>(bytes.size()));
    const bool utf8 = se.isUtf8();
    // At least 1, because the tab step below divides by it.
    const int tab = std::max(1, TabWidth);

    std::vector<std::vector<Run>> lines(1);
    int column = 0;
    auto append = [&](int style, const QString& text) {
        std::vector<Run>& line = lines.back();
        if (!line.empty() && line.back().style == style)
            line.back().text += text;
        else
            line.push_back({style, text});
    };
    for (int pos = 0; pos < size;) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        int n = 1;
        // The lead byte gives the length of a UTF-8 character: 0xE2 starts one of 3 bytes. The cap
        // keeps a sequence cut off at the end of the text from reading past it.
        if (utf8 && b >= 0xC0)
            n = std::min(b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2, size - pos);
        const int style = static_cast<int>(
            se.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)) &
            0xFF);
        const char* at = bytes.constData() + pos;
        pos += n;
        if (b == '\r' || b == '\n') {
            // A carriage return and line feed pair is one line break, not two.
            if (b == '\r' && pos < size && bytes[pos] == '\n')
                ++pos;
            lines.emplace_back();
            column = 0;
        } else if (b == '\t') {
            // Fills up to the next tab stop: with a width of 8, column 2 gets 6 blanks and column
            // 8 gets 8. Columns count characters, not bytes.
            const int spaces = tab - column % tab;
            append(style, QString(spaces, QLatin1Char(' ')));
            column += spaces;
        } else {
            append(style, utf8 ? QString::fromUtf8(at, n) : QString(QChar(b)));
            ++column;
        }
    }
    // The empty line after a final line break is no line of the text.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

int TSynEditPrint::Layout(QPainter& painter, const QRectF& body) {
    if (!editor_)
        Fail(messages::kEditorGone);
    styles_.clear();
    styleRead_.clear();
    lines_.clear();
    const std::vector<std::vector<Run>> logical = ReadLines();
    QPaintDevice* device = painter.device();

    const QFontMetricsF base(StyleOf(0).font, device);
    lineHeight_ = base.lineSpacing();
    ascent_ = base.ascent();
    // The tallest font in the text sets one line height and ascent for the whole document. Each
    // page therefore holds the same number of lines, and PaintPage can work out its first line
    // from the page number alone.
    for (const std::vector<Run>& line : logical) {
        for (const Run& r : line) {
            const QFontMetricsF m(StyleOf(r.style).font, device);
            lineHeight_ = std::max(lineHeight_, m.lineSpacing());
            ascent_ = std::max(ascent_, m.ascent());
        }
    }
    gutter_ = 0;
    if (LineNumbers) {
        // The gutter fits the highest line number written in nines, plus two digits of space: 150
        // lines reserve the width of "999" and "99".
        const QString widest(QString::number(logical.size()).size(), QLatin1Char('9'));
        gutter_ = base.horizontalAdvance(widest) + base.horizontalAdvance(QStringLiteral("99"));
    }
    const qreal width = std::max<qreal>(body.width() - gutter_, base.averageCharWidth());

    // Wrapping measures character by character; a cache keeps long texts cheap.
    QHash<quint64, qreal> advances;
    auto advance = [&](int style, QChar c) {
        // The character takes the low 16 bits and the style the bits above them, so the same
        // letter in two styles has two entries.
        const quint64 key = (static_cast<quint64>(style) << 16) | c.unicode();
        auto it = advances.constFind(key);
        if (it != advances.constEnd())
            return *it;
        const qreal a = QFontMetricsF(StyleOf(style).font, device).horizontalAdvance(c);
        advances.insert(key, a);
        return a;
    };
    struct Cell {
        int style;
        QChar c;
        qreal adv;
    };
    std::vector<Cell> cells;
    int number = 0;
    for (const std::vector<Run>& line : logical) {
        ++number;
        cells.clear();
        for (const Run& r : line) {
            for (QChar c : r.text)
                cells.push_back({r.style, c, advance(r.style, c)});
        }
        // Only the first row of a text line carries its number; wrapped rows get 0, for which
        // PaintPage prints none.
        auto flush = [&](size_t from, size_t to, bool first) {
            VisualLine v{first ? number : 0, {}};
            for (size_t i = from; i < to; ++i) {
                if (!v.runs.empty() && v.runs.back().style == cells[i].style)
                    v.runs.back().text += cells[i].c;
                else
                    v.runs.push_back({cells[i].style, QString(cells[i].c)});
            }
            lines_.push_back(std::move(v));
        };
        size_t start = 0;
        size_t lastBreak = 0;
        qreal x = 0;
        bool first = true;
        for (size_t i = 0; i < cells.size(); ++i) {
            // The second condition puts at least one character on each row, so a character wider
            // than the page cannot hold up the loop.
            if (x + cells[i].adv > width && i > start) {
                // Breaks after the last blank of the row, or inside the word if there is none.
                // With room for 10 equal characters, "select name" overflows at its last letter:
                // "select " is written out, and x is measured again for the 3 letters carried
                // over.
                const size_t at = lastBreak > start ? lastBreak : i;
                flush(start, at, first);
                first = false;
                start = at;
                x = 0;
                for (size_t k = start; k < i; ++k)
                    x += cells[k].adv;
            }
            if (cells[i].c.isSpace())
                lastBreak = i + 1;
            x += cells[i].adv;
        }
        // Writes the rest of the line; an empty text line gets its numbered row here too.
        flush(start, cells.size(), first);
    }
    linesPerPage_ = std::max(1, static_cast<int>(std::floor(body.height() / lineHeight_)));
    // Rounds up: 130 rows at 60 a page give 189 / 60 = 3 pages.
    return static_cast<int>((lines_.size() + static_cast<size_t>(linesPerPage_) - 1) /
                            static_cast<size_t>(linesPerPage_));
}

void TSynEditPrint::PaintPage(QPainter& painter, const QRectF& body, int page) {
    QPaintDevice* device = painter.device();
    const size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(linesPerPage_);
    const size_t to = std::min(lines_.size(), from + static_cast<size_t>(linesPerPage_));
    // The reference stays valid through the loop: Layout has already asked for each style in the
    // text, so the cache does not grow while painting.
    const QFont& numberFont = StyleOf(0).font;
    const QFontMetricsF numbers(numberFont, device);
    const qreal numberPad = numbers.horizontalAdvance(QLatin1Char('9'));
    for (size_t i = from; i < to; ++i) {
        const VisualLine& line = lines_[i];
        const qreal top = body.top() + static_cast<qreal>(i - from) * lineHeight_;
        // All runs of a row share this baseline, so fonts of different sizes line up.
        const qreal baseline = top + ascent_;
        if (LineNumbers && line.number > 0) {
            const QString n = QString::number(line.number);
            painter.setFont(numberFont);
            painter.setPen(Qt::black);
            // Numbers are aligned to the right, one digit's width before the text, so 9 and 10 end
            // at the same place.
            painter.drawText(
                QPointF(body.left() + gutter_ - numberPad - numbers.horizontalAdvance(n), baseline),
                n);
        }
        qreal x = body.left() + gutter_;
        for (const Run& r : line.runs) {
            const Style& s = StyleOf(r.style);
            const qreal w = QFontMetricsF(s.font, device).horizontalAdvance(r.text);
            // Filled before the text is drawn, and over the full line height, so backgrounds of
            // neighbouring rows meet without a gap.
            if (s.paper.isValid())
                painter.fillRect(QRectF(x, top, w, lineHeight_), s.paper);
            painter.setFont(s.font);
            painter.setPen(s.color);
            painter.drawText(QPointF(x, baseline), r.text);
            x += w;
        }
    }
}

}  // namespace kestrava::shell
