/*
 * Draws the sources of a query as movable boxes with a check box per field, and the join criteria
 * as lines between them. TDiagramScene::Show rebuilds all items from plain contents and keeps only
 * the box positions and the selected box from one call to the next. Input does not change the
 * contents: boxes report clicks and drops to the scene, which emits queued signals, and the view
 * emits the delete requests. A change becomes visible when the receiver calls Show with new
 * contents. Links take their geometry from the boxes, so they are laid out after the boxes are
 * placed and again on each move.
 */
#include "widgets/querybuilder/window/diagram_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace kestrava::shell {

namespace {

// Sizes in scene units. Painting, hit testing and link ends all derive from them through RowRect
// and CheckRect, so the three stay in step.
constexpr qreal kRowHeight = 20;
constexpr qreal kTitleHeight = 22;
constexpr qreal kCheckSize = 13;
constexpr qreal kPadding = 6;
constexpr qreal kStub = 14;

}  // namespace

// The width taken on each side of a box. Styles other than none and ultraflat get at least 1, so a
// BorderWidth of 0 still shows a frame.
int TDiagramLook::Frame() const {
    switch (BorderStyle) {
        case bsNone:
            return 0;
        case bsUltraflat:
            return 1;
        default:
            return std::max(BorderWidth, 1);
    }
}

QColor TDiagramLook::Background() const {
    switch (BkDarkness) {
        case 1:
            return QColor(0xd4, 0xd4, 0xd4);
        case 2:
            return QColor(0x5a, 0x5a, 0x5a);
        default:
            return QColor(Qt::white);
    }
}

// Title and TitleText have to change together: darkness 1 pairs a mid grey bar with white text,
// the others a light bar with black text.
QColor TDiagramLook::Title() const {
    return BkDarkness == 1 ? QColor(0x80, 0x80, 0x80) : QColor(0xdc, 0xdc, 0xdc);
}

QColor TDiagramLook::TitleText() const {
    return BkDarkness == 1 ? QColor(Qt::white) : QColor(Qt::black);
}

TDiagramBox::TDiagramBox(TDiagramScene* scene, QString reference, QString caption,
                         QStringList fields, QList<bool> checked)
    : fScene(scene),
      fReference(std::move(reference)),
      fCaption(std::move(caption)),
      fFields(std::move(fields)),
      fChecked(std::move(checked)),
      fFrame(scene->Look().Frame()) {
    // ItemSendsGeometryChanges is what makes Qt report moves to itemChange; without it the links
    // would not follow a dragged box.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsGeometryChanges);
    const QFontMetricsF fm(QApplication::font());
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The width is the widest of the bold caption and the rows. A row needs its text, the check
    // box and three paddings: left of the box, between box and text, and at the right end. A text
    // of 150 gives 150 + 13 + 18 = 181, plus the frame on both sides.
    fWidth = QFontMetricsF(bold).horizontalAdvance(fCaption) + 2 * kPadding;
    for (const QString& f : fFields) {
        fWidth = std::max(fWidth, fm.horizontalAdvance(f) + kCheckSize + 3 * kPadding);
    }
    fWidth = std::max<qreal>(std::ceil(fWidth), 120) + 2 * fFrame;
}

// Reserves one row even without fields, so that a link always has a row to end at. Three fields
// and a frame of 1 give 22 + 60 + 2 + 2 = 86 in height.
QRectF TDiagramBox::boundingRect() const {
    return QRectF(
        0, 0, fWidth,
        kTitleHeight + kRowHeight * std::max<qsizetype>(fFields.size(), 1) + 2 * fFrame + 2);
}

QRectF TDiagramBox::RowRect(int row) const {
    return QRectF(fFrame + 1, fFrame + kTitleHeight + row * kRowHeight, fWidth - 2 * fFrame - 2,
                  kRowHeight);
}

QRectF TDiagramBox::CheckRect(int row) const {
    const QRectF r = RowRect(row);
    return QRectF(r.left() + kPadding, r.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
}

// Gives -1 for the title bar, the sides and the space below the last row. With a frame of 1, y =
// 65 gives (65 - 1 - 22) / 20 = 2.1, which is row 2.
int TDiagramBox::RowAt(const QPointF& pos) const {
    if (pos.y() < fFrame + kTitleHeight || pos.x() < 0 || pos.x() > fWidth)
        return -1;
    const int row = int((pos.y() - fFrame - kTitleHeight) / kRowHeight);
    return row < fFields.size() ? row : -1;
}

void TDiagramBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    const TDiagramLook& look = fScene->Look();
    const QRectF outer = boundingRect();
    painter->fillRect(outer, pal.color(QPalette::Base));
    if (fFrame > 0) {
        const QColor light = look.BorderStyle == TDiagramLook::bs3D ? QColor(0xf4, 0xf4, 0xf4)
                                                                    : QColor(0x80, 0x80, 0x80);
        const QColor dark = QColor(0x80, 0x80, 0x80);
        const QColor top = isSelected() ? pal.color(QPalette::Highlight) : light;
        const QColor bottom = isSelected() ? pal.color(QPalette::Highlight) : dark;
        // A raised frame in 3D style: light top and left, dark bottom and right.
        const qreal w = fFrame;
        // Right and bottom are painted after top and left, so they win the corners they share.
        painter->fillRect(QRectF(outer.left(), outer.top(), outer.width(), w), top);
        painter->fillRect(QRectF(outer.left(), outer.top(), w, outer.height()), top);
        painter->fillRect(QRectF(outer.left(), outer.bottom() - w, outer.width(), w), bottom);
        // A frameless box has no border to colour, so its selection shows as a dotted line. The
        // half unit offset puts the thin pen inside the outline.
        painter->fillRect(QRectF(outer.right() - w, outer.top(), w, outer.height()), bottom);
    } else if (isSelected()) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->drawRect(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QRectF title(outer.left() + fFrame, outer.top() + fFrame, outer.width() - 2 * fFrame,
                       kTitleHeight);
    painter->fillRect(title, isSelected() ? pal.color(QPalette::Highlight) : look.Title());
    QFont bold = painter->font();
    bold.setBold(true);
    // The bold font is confined to the title by save and restore; the rows are drawn in the
    // painter's own font, which the width was measured for.
    painter->save();
    painter->setFont(bold);
    painter->setPen(isSelected() ? pal.color(QPalette::HighlightedText) : look.TitleText());
    painter->drawText(title.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      fCaption);
    painter->restore();
    for (int row = 0; row < fFields.size(); ++row) {
        const QRectF rr = RowRect(row);
        // The current row is marked only while the box has the focus, since that is when the keys
        // act on it.
        if (row == fCurrentRow && hasFocus())
            painter->fillRect(rr, pal.color(QPalette::AlternateBase));
        QStyleOptionButton check;
        check.rect = CheckRect(row).toRect();
        check.state =
            QStyle::State_Enabled | (IsChecked(row) ? QStyle::State_On : QStyle::State_Off);
        check.palette = pal;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
        painter->setPen(pal.color(QPalette::Text));
        // The text starts after the check box with a padding on either side of it, 13 + 12 = 25
        // from the row's left edge, matching the width computed in the constructor.
        painter->drawText(rr.adjusted(kCheckSize + 2 * kPadding, 0, -kPadding, 0),
                          Qt::AlignVCenter | Qt::AlignLeft, fFields[row]);
    }
}

QVariant TDiagramBox::itemChange(GraphicsItemChange change, const QVariant& value) {
    // The "HasChanged" notice comes after the move, so pos() is already the new place when
    // BoxMoved reads it.
    if (change == ItemPositionHasChanged)
        fScene->BoxMoved(this);
    return QGraphicsObject::itemChange(change, value);
}

void TDiagramBox::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    const int row = RowAt(event->pos());
    // Presses on the title, and those of other buttons, go to Qt, which selects the box and drags
    // it around. A left press on a row starts a click or a link instead and must not move the box.
    if (row < 0 || event->button() != Qt::LeftButton) {
        QGraphicsObject::mousePressEvent(event);
        return;
    }
    // Qt's own press handling is skipped here, so selection and focus are set by hand.
    scene()->clearSelection();
    setSelected(true);
    setFocus();
    fCurrentRow = row;
    fDragRow = row;
    event->accept();
    update();
}

void TDiagramBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // No row is held, so this is an ordinary move of the box.
    if (fDragRow < 0) {
        QGraphicsObject::mouseMoveEvent(event);
        return;
    }
    const QPointF start = mapToScene(RowRect(fDragRow).center());
    if (!fDragLine) {
        if ((event->scenePos() - start).manhattanLength() < QApplication::startDragDistance())
            return;
        fDragLine = scene()->addLine(QLineF(start, event->scenePos()), QPen(Qt::DashLine));
        // Above the boxes at 0 and the links at -1, so the line stays visible while it crosses
        // them.
        fDragLine->setZValue(10);
    }
    fDragLine->setLine(QLineF(start, event->scenePos()));
}

void TDiagramBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (fDragRow < 0) {
        QGraphicsObject::mouseReleaseEvent(event);
        return;
    }
    const int row = fDragRow;
    fDragRow = -1;
    // Whether a drag line exists tells a drop from a click. The line is deleted before the drop is
    // reported, which also takes it out of the scene.
    if (fDragLine) {
        delete fDragLine;
        fDragLine = nullptr;
        // A click counts only on the check box, with 3 units of slack on each side; elsewhere on
        // the row it just makes the row current.
        fScene->ColumnDropped(this, row, event->scenePos());
    } else if (CheckRect(row).adjusted(-3, -3, 3, 3).contains(event->pos())) {
        fScene->ColumnClicked(this, row);
    }
}

void TDiagramBox::keyPressEvent(QKeyEvent* event) {
    // Without rows there is nothing to step through, and the bounds below would be wrong.
    if (fFields.isEmpty()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            // Both directions stop at the ends instead of wrapping around.
            fCurrentRow = std::max(0, fCurrentRow - 1);
            update();
            return;
        case Qt::Key_Down:
            fCurrentRow = std::min(int(fFields.size()) - 1, fCurrentRow + 1);
            update();
            return;
        case Qt::Key_Space:
            if (fCurrentRow >= 0)
                fScene->ColumnClicked(this, fCurrentRow);
            return;
        default:
            event->ignore();
    }
}

TDiagramLinkItem::TDiagramLinkItem(TDiagramLink link, TDiagramBox* left, TDiagramBox* right)
    : fLink(std::move(link)), fLeft(left), fRight(right) {
    // Links can be selected but not moved, so their own coordinates stay equal to scene
    // coordinates, and Layout can store scene points directly. The negative z value puts them
    // behind the boxes.
    setFlags(ItemIsSelectable);
    setZValue(-1);
}

void TDiagramLinkItem::Layout(TLinkPainter style) {
    // A field the box does not list gives -1, which becomes row 0 below, so the line still has a
    // place to end.
    const int leftRow = int(fLeft->Fields().indexOf(fLink.LeftField));
    const int rightRow = int(fRight->Fields().indexOf(fLink.RightField));
    const QRectF lr = fLeft->mapRectToScene(fLeft->RowRect(std::max(leftRow, 0)));
    const QRectF rr = fRight->mapRectToScene(fRight->RowRect(std::max(rightRow, 0)));
    // Each line leaves from the sides that face each other, judged by the centres of the two rows.
    // When the right field's box stands to the left, a and b swap sides and the stub turns
    // negative.
    const bool leftFirst = lr.center().x() <= rr.center().x();
    const QPointF a(leftFirst ? lr.right() + 1 : lr.left() - 1, lr.center().y());
    const QPointF b(leftFirst ? rr.left() - 1 : rr.right() + 1, rr.center().y());
    const qreal da = leftFirst ? kStub : -kStub;
    QPainterPath path(a);
    switch (style) {
        case TLinkPainter::lpSimple:
            path.lineTo(b);
            break;
        case TLinkPainter::lpMSAccess:
            path.lineTo(a + QPointF(da, 0));
            path.lineTo(b - QPointF(da, 0));
            path.lineTo(b);
            break;
        case TLinkPainter::lpEnterpriseManager: {
            // Three straight pieces: level to the middle, up or down, then level to the other box.
            const qreal midX = (a.x() + b.x()) / 2;
            path.lineTo(midX, a.y());
            path.lineTo(midX, b.y());
            path.lineTo(b);
            break;
        }
    }
    setPath(path);
    // The outer side of a join carries an arrow towards the side whose rows
    // may be missing; Enterprise Manager style marks the other ends with a
    // diamond, the other styles with a square dot. `out` points away from
    // the box.
    const auto mark = [&](const QPointF& p, qreal out, bool arrow) {
        QPolygonF poly;
        if (arrow) {
            // The tip lies on the box edge and the base 8 units out along the line, so the arrow
            // points at the box.
            poly << p << p + QPointF(out * 8, -4) << p + QPointF(out * 8, 4);
        } else if (style == TLinkPainter::lpEnterpriseManager) {
            poly << p << p + QPointF(out * 5, -4) << p + QPointF(out * 10, 0)
                 << p + QPointF(out * 5, 4);
        } else {
            poly << p + QPointF(0, -3) << p + QPointF(out * 4, -3) << p + QPointF(out * 4, 3)
                 << p + QPointF(0, 3);
        }
        return poly;
    };
    // A LEFT join may lack rows of the joined source, a RIGHT join those of the other side, and a
    // FULL join both.
    const bool joinedOptional = fLink.Type == TJoinType::Left || fLink.Type == TJoinType::Full;
    const bool otherOptional = fLink.Type == TJoinType::Right || fLink.Type == TJoinType::Full;
    // The criterion may name the joined source on either side. For "a LEFT JOIN b ON b.id = a.id"
    // the joined reference is b, the left one, so the arrow goes to the left mark.
    const bool joinedIsRight = SameReference(fLink.JoinedReference, fLink.RightReference);
    const qreal out = leftFirst ? 1 : -1;
    fLeftMark = mark(a, out, joinedIsRight ? otherOptional : joinedOptional);
    fRightMark = mark(b, -out, joinedIsRight ? joinedOptional : otherOptional);
}

void TDiagramLinkItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    // Light lines on the dark background.
    const bool dark = static_cast<const TDiagramScene*>(scene())->Look().BkDarkness == 2;
    // Selection takes precedence over the background's darkness, and the selected line is also
    // drawn thicker.
    const QColor color = isSelected() ? pal.color(QPalette::Highlight)
                         : dark       ? QColor(0xe8, 0xe8, 0xe8)
                                      : pal.color(QPalette::WindowText);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, isSelected() ? 2.5 : 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    painter->setBrush(color);
    painter->drawPolygon(fLeftMark);
    painter->drawPolygon(fRightMark);
}

TDiagramScene::TDiagramScene(QObject* parent) : QGraphicsScene(parent) {
    setBackgroundBrush(fLook.Background());
}

void TDiagramScene::SetLook(const TDiagramLook& look) {
    // Boxes read their frame width once, when they are built, so a new look needs new boxes and
    // not just a repaint.
    fLook = look;
    setBackgroundBrush(fLook.Background());
    // Copies: Show() replaces what it draws from.
    const std::vector<TBoxContent> boxes = fContents;
    const std::vector<TDiagramLink> links = fLinkContents;
    Show(boxes, links);
}

void TDiagramScene::Show(const std::vector<TBoxContent>& boxes,
                         const std::vector<TDiagramLink>& links) {
    fContents = boxes;
    fLinkContents = links;
    // Noted before clear(), which deletes the boxes. The reference is kept and not the pointer, so
    // the box built for the same source can be selected again.
    QString focused;
    for (TDiagramBox* b : fBoxes) {
        if (b->hasFocus() || b->isSelected())
            focused = b->Reference();
    }
    clear();
    // clear() has deleted the items these lists point to, so the lists are emptied before anything
    // can walk them.
    fBoxes.clear();
    fLinks.clear();
    // Boxes placed before keep their place; new ones go to the right.
    qreal nextX = 20;
    for (const TBoxContent& content : boxes) {
        const auto it = fPlaces.constFind(content.Reference);
        if (it == fPlaces.constEnd())
            continue;
        auto* box = new TDiagramBox(this, content.Reference, content.Caption, content.Fields,
                                    content.Checked);
        nextX = std::max(nextX, it->x() + box->boundingRect().width() + 60);
        delete box;
    }
    for (const TBoxContent& content : boxes) {
        auto* box = new TDiagramBox(this, content.Reference, content.Caption, content.Fields,
                                    content.Checked);
        // Places are kept by the exact reference text and are not dropped when a box goes. A
        // source that comes back under the same reference returns to its old spot, while one with
        // a new alias counts as new.
        const auto it = fPlaces.constFind(content.Reference);
        QPointF place;
        if (it != fPlaces.constEnd()) {
            place = *it;
        } else {
            place = QPointF(nextX, 20);
            nextX += box->boundingRect().width() + 60;
        }
        addItem(box);
        // The box is listed before setPos, because BoxMoved ignores boxes that are not in fBoxes.
        fBoxes.push_back(box);
        box->setPos(place);
        fPlaces[content.Reference] = place;
        if (content.Reference == focused)
            box->setSelected(true);
    }
    // Links come after all the boxes, as their layout reads the final box positions. A link with
    // an end that has no box is left out.
    for (const TDiagramLink& link : links) {
        TDiagramBox* left = Box(link.LeftReference);
        TDiagramBox* right = Box(link.RightReference);
        if (!left || !right)
            continue;
        auto* item = new TDiagramLinkItem(link, left, right);
        addItem(item);
        item->Layout(fPainter);
        fLinks.push_back(item);
    }
    // Leaves more room at the right and bottom, so boxes can be dragged there, and never shrinks
    // below the 400 by 300 area at the origin.
    setSceneRect(itemsBoundingRect().adjusted(-20, -20, 200, 200).united(QRectF(0, 0, 400, 300)));
}

void TDiagramScene::SetLinkPainter(TLinkPainter painter) {
    fPainter = painter;
    for (TDiagramLinkItem* link : fLinks)
        link->Layout(fPainter);
}

// Compares as SameReference does, so a link finds its box even when quotes or letter case differ.
TDiagramBox* TDiagramScene::Box(const QString& reference) const {
    for (TDiagramBox* b : fBoxes) {
        if (SameReference(b->Reference(), reference))
            return b;
    }
    return nullptr;
}

void TDiagramScene::BoxMoved(TDiagramBox* box) {
    // Only boxes on show may record a place and move the links.
    if (std::find(fBoxes.begin(), fBoxes.end(), box) == fBoxes.end())
        return;
    fPlaces[box->Reference()] = box->pos();
    for (TDiagramLinkItem* link : fLinks)
        link->Layout(fPainter);
}

// The signals leave the event handler first: their receiver draws the scene
// anew, which deletes the box whose handler is running.
void TDiagramScene::ColumnClicked(TDiagramBox* box, int row) {
    // The wanted state is the opposite of what the box shows at the time of the click. Reference
    // and field are copied into the call, as the box may be gone when it runs; with the scene as
    // context object, the call is dropped if the scene goes first.
    QMetaObject::invokeMethod(
        this,
        [this, ref = box->Reference(), field = box->Fields().value(row),
         checked = !box->IsChecked(row)] { Q_EMIT ColumnToggled(ref, field, checked); },
        Qt::QueuedConnection);
}

void TDiagramScene::ColumnDropped(TDiagramBox* from, int row, const QPointF& scenePos) {
    for (TDiagramBox* to : fBoxes) {
        // The starting box is passed over, so a drop on another row of the same box makes no link.
        if (to == from || !to->sceneBoundingRect().contains(scenePos))
            continue;
        const int target = to->RowAt(to->mapFromScene(scenePos));
        // A drop on the title or below the rows names no column, so it ends without a request.
        if (target < 0)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, a = from->Reference(), af = from->Fields().value(row), b = to->Reference(),
             bf = to->Fields().value(target)] { Q_EMIT LinkRequested(a, af, b, bf); },
            Qt::QueuedConnection);
        return;
    }
}

void TDiagramScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    for (TDiagramLinkItem* link : fLinks) {
        // Works directly on scene points because link items are never moved. The stroked outline
        // catches hits along the line itself, and links are tried before the event reaches any
        // box.
        if (link->shape().contains(event->scenePos()) ||
            QPainterPathStroker().createStroke(link->path()).contains(event->scenePos())) {
            QMetaObject::invokeMethod(
                this, [this, l = link->Link()] { Q_EMIT LinkActivated(l); }, Qt::QueuedConnection);
            return;
        }
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

TDiagramView::TDiagramView(TDiagramScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
    // Keeps a small diagram in the top left corner; Qt would centre a scene smaller than the view.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setDragMode(QGraphicsView::RubberBandDrag);
}

void TDiagramView::keyPressEvent(QKeyEvent* event) {
    auto* diagram = static_cast<TDiagramScene*>(scene());
    if (event->key() == Qt::Key_Delete) {
        // A selected link goes before a selected box, and one key press asks for one removal.
        // Returning right after the signal keeps the loop off items that a redraw by the receiver
        // would delete.
        for (TDiagramLinkItem* link : diagram->Links()) {
            if (link->isSelected()) {
                Q_EMIT DeleteLinkRequested(link->Link());
                return;
            }
        }
        for (QGraphicsItem* item : diagram->selectedItems()) {
            if (auto* box = dynamic_cast<TDiagramBox*>(item)) {
                Q_EMIT DeleteBoxRequested(box->Reference());
                return;
            }
        }
        // Delete is used up here even when nothing is selected.
        return;
    }
    // Without a focused box the arrow keys and Space go to the first box.
    if (!diagram->focusItem() && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        // Ascending order starts at the bottom of the stack, where the links lie, hence the cast
        // to skip them. The key then goes on to the base class, which hands it to the newly
        // focused box.
        for (QGraphicsItem* item : diagram->items(Qt::AscendingOrder)) {
            if (auto* box = dynamic_cast<TDiagramBox*>(item)) {
                box->setSelected(true);
                box->setFocus();
                break;
            }
        }
    }
    QGraphicsView::keyPressEvent(event);
}

bool TDiagramView::focusNextPrevChild(bool next) {
    // Tab leaves the diagram for the next pane instead of walking its boxes.
    return QWidget::focusNextPrevChild(next);
}

}  // namespace kestrava::shell
