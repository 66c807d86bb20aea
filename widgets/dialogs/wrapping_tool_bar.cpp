/*
 * Keeps one tool button per action and lays the buttons out in lines that break at the right edge.
 * Qt reports added, changed and removed actions to actionEvent, which creates, shows, hides or
 * deletes the button and keeps widgets_ in step. The flow layout holds the buttons in bar order.
 * Its Arrange serves both the height query and the actual placing, so the height promised for a
 * width is the one the buttons then take.
 */
#include "widgets/dialogs/wrapping_tool_bar.h"

#include <QAction>
#include <QActionEvent>
#include <QLayout>
#include <QList>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace kestrava::shell {

// Places its items left to right and starts a new line where the next one
// would pass the right edge; hidden items take no room.
class TFlowLayout : public QLayout {
  public:
    explicit TFlowLayout(QWidget* parent) : QLayout(parent) {}
    // Deletes the layout items only; a QWidgetItem does not own its widget, so the buttons are
    // left to their parent.
    ~TFlowLayout() override {
        while (QLayoutItem* item = TFlowLayout::takeAt(0))
            delete item;
    }

    void InsertWidget(qsizetype index, QWidget* widget) {
        addChildWidget(widget);
        // The index is clamped: with three items, -1 inserts at the front and 9 at the end.
        items_.insert(std::clamp<qsizetype>(index, 0, items_.size()), new QWidgetItem(widget));
        invalidate();
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Null past the end, which is how QLayout's own searches, such as indexOf, know where to stop.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The zero height does no harm, since Arrange reads only the top, left and right edges of the
    // area.
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    // The widest item: narrower than that, nothing fits.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_)
            if (!item->isEmpty())
                size = size.expandedTo(item->sizeHint());
        return Outer(size);
    }
    // Every item on one line.
    QSize sizeHint() const override {
        QSize size;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            size.setWidth(size.width() + (size.width() > 0 ? Gap() : 0) + hint.width());
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return Outer(size);
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }

  private:
    // spacing() may be negative when none is set; counting that as zero keeps buttons from
    // overlapping.
    int Gap() const { return std::max(spacing(), 0); }

    QSize Outer(QSize inner) const {
        const QMargins m = contentsMargins();
        // With no visible item, minimumSize passes in the invalid size -1 by -1. Raising it to
        // zero first leaves exactly the margins, such as 4 by 4 for margins of 2.
        return inner.expandedTo({0, 0}) + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

    // The height the items need at the width of `rect`; `place` puts them.
    int Arrange(const QRect& rect, bool place) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x();
        int y = area.y();
        int lineHeight = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            // QRect::right() is one less than the edge, hence the added 1: in an area 100 wide
            // starting at 0, with no gap, items of 40 and 60 share a line, while 40 and 61 do not.
            // The lineHeight test keeps the first item of a line in place even if it is too wide,
            // as wrapping it would not give it more room.
            if (lineHeight > 0 && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += lineHeight + Gap();
                lineHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + Gap();
            lineHeight = std::max(lineHeight, hint.height());
        }
        // y already includes the top margin. With margins of 2, a gap of 4 and two lines of 20,
        // the result is 2 + 20 + 4 + 20 + 2 = 48.
        return y + lineHeight - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> items_;
};

TWrappingToolBar::TWrappingToolBar(QWidget* parent)
    : QWidget(parent), flow_(new TFlowLayout(this)) {
    const int margin = style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this);
    flow_->setContentsMargins(margin, margin, margin, margin);
    flow_->setSpacing(style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this));
}

void TWrappingToolBar::actionEvent(QActionEvent* event) {
    QAction* action = event->action();
    switch (event->type()) {
        case QEvent::ActionAdded: {
            auto* widget = new QToolButton(this);
            widget->setDefaultAction(action);
            widget->setToolButtonStyle(Qt::ToolButtonTextOnly);
            widget->setAutoRaise(true);
            widget->setFocusPolicy(Qt::NoFocus);
            // before() is null for an action added at the end; the lookup then finds no button and
            // the new one is appended.
            QWidget* before = widgets_.value(event->before());
            flow_->InsertWidget(before ? flow_->indexOf(before) : flow_->count(), widget);
            // An explicitly hidden button makes its layout item empty, so an action that starts
            // out hidden takes no room.
            widget->setVisible(action->isVisible());
            widgets_.insert(action, widget);
            break;
        }
        // Text, tooltip and enabled state reach the button through its default action; only
        // visibility has to be carried over here.
        case QEvent::ActionChanged:
            if (QWidget* widget = widgets_.value(action))
                widget->setVisible(action->isVisible());
            break;
        case QEvent::ActionRemoved:
            // take() also drops the map entry, so no dangling pointer stays behind. The layout
            // notices the removed child and discards its item by itself.
            delete widgets_.take(action);
            break;
        default:
            break;
    }
    QWidget::actionEvent(event);
}

}  // namespace kestrava::shell
