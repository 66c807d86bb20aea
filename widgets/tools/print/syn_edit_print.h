// TSynEditPrint: the editor printer of the tools module. It prints the text
// of a QScintilla editor as the editor highlights it: each style's font and
// colour (Colors), optional line numbers in a gutter, tabs expanded to
// TabWidth columns, and lines longer than the page wrapped after their last
// blank (or, without one, at the page's edge).
//
// The text and its styles are read from the editor when a print starts; an
// editor freed since it was bound makes the print fail with an error.
//
// Threading: main thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <vector>

#include "widgets/tools/print/page_printer.h"

namespace kestrava::shell {

class TSynEditPrint : public TPagePrinter {
    Q_OBJECT
  public:
    explicit TSynEditPrint(QObject* parent = nullptr);

    void SetSynEdit(QsciScintilla* editor) { editor_ = editor; }
    QsciScintilla* SynEdit() const { return editor_; }

    bool LineNumbers = true;
    bool Colors = true;
    int TabWidth = 8;

  protected:
    int Layout(QPainter& painter, const QRectF& body) override;
    void PaintPage(QPainter& painter, const QRectF& body, int page) override;

  private:
    struct Style {
        QFont font;
        QColor color;
        QColor paper;  // invalid: the page's white
    };
    struct Run {
        int style;
        QString text;
    };
    struct VisualLine {
        int number;  // 0 on a wrapped continuation
        std::vector<Run> runs;
    };

    // The editor's lines as (style, text) runs, tabs expanded.
    std::vector<std::vector<Run>> ReadLines();
    const Style& StyleOf(int style);

    QPointer<QsciScintilla> editor_;
    std::vector<Style> styles_;
    std::vector<bool> styleRead_;
    std::vector<VisualLine> lines_;
    qreal lineHeight_ = 0;
    qreal ascent_ = 0;
    qreal gutter_ = 0;
    int linesPerPage_ = 1;
};

}  // namespace kestrava::shell
