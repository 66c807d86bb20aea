/*
 * Checks a shown widget tree for layout problems and returns one sentence for each fault found.
 * Collect first gathers the visible controls and group boxes under the area; LayoutFaults then
 * tests them for cut text, clipping by an ancestor, overlap, and lists that do not show all their
 * rows. Positions are compared in the coordinates of the area. The area must be visible, since
 * hidden children are skipped and would yield no faults.
 */
#include "uitesting/layout_faults.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitterHandle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace kestrava::testing {

namespace {

QString Plain(QString text) {
    // Drops each ampersand not followed by another, so "&File" becomes "File" and "A && B" becomes
    // "A & B", which is how the text is displayed.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.simplified();
}

QString NameOf(const QWidget* w) {
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    // Falls back from the visible text to the object name and then the class name, so a fault can
    // name any widget.
    text = Plain(text);
    if (!text.isEmpty())
        return QLatin1Char('"') + text + QLatin1Char('"');
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

// Controls hold what lies inside them; containers are looked into.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QToolBar*>(w);
}

void Collect(QWidget* parent, QList<QWidget*>& controls, QList<QGroupBox*>& groups) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child widgets that are windows of their own, such as dialogs, are not laid out inside
        // the parent.
        if (!w || !w->isVisible() || w->isWindow() || qobject_cast<QSplitterHandle*>(w))
            continue;
        // A group box is recorded for its title and still descended into, as it is not a control.
        if (auto* g = qobject_cast<QGroupBox*>(w))
            groups << g;
        if (IsControl(w))
            controls << w;
        else
            Collect(w, controls, groups);
    }
}

// The width a control's text needs; 0 when it can take any width.
int NeededWidth(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->wordWrap() || l->text().isEmpty() ? 0 : l->sizeHint().width();
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return w->sizeHint().width();
    // The text width plus a fixed 8 pixels, not the size hint: a text 50 pixels wide needs 58.
    if (const auto* b = qobject_cast<const QPushButton*>(w))
        return b->text().isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(Plain(b->text())) + 8;
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? 0
                                    : g->fontMetrics().horizontalAdvance(Plain(g->title())) + 16;
    return 0;
}

QRect RectIn(const QWidget* w, const QWidget* area) {
    return QRect(w->mapTo(area, QPoint(0, 0)), w->size());
}

// The part of `w` that its ancestors up to `area` leave to be seen.
QRect SeenRect(const QWidget* w, const QWidget* area) {
    // Starts from the full rectangle and cuts it by each ancestor in turn. In an area 200 wide, a
    // widget at x 150 with width 100 keeps 50, which differs from its full rectangle and is
    // reported.
    QRect seen = RectIn(w, area);
    for (const QWidget* p = w->parentWidget(); p && p != area; p = p->parentWidget())
        seen &= RectIn(p, area);
    return seen & area->rect();
}

bool Related(const QWidget* a, const QWidget* b) {
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

}  // namespace

QStringList LayoutFaults(QWidget* area) {
    QList<QWidget*> controls;
    QList<QGroupBox*> groups;
    Collect(area, controls, groups);
    QStringList faults;
    QList<QWidget*> sized = controls;
    for (QGroupBox* g : groups)
        sized << g;
    // Group boxes are tested for width and clipping only; the overlap test leaves them out because
    // they enclose their controls.
    for (QWidget* w : sized) {
        if (const int needed = NeededWidth(w); needed > w->width())
            faults << QStringLiteral("%1 is cut: %2 of %3 pixels wide")
                          .arg(NameOf(w))
                          .arg(w->width())
                          .arg(needed);
        if (SeenRect(w, area) != RectIn(w, area))
            faults << QStringLiteral("%1 reaches past the edge of what holds it").arg(NameOf(w));
    }
    // Starting j after i tests each pair once. Controls that merely touch pass: one at x 0 with
    // width 10 does not intersect one at x 10.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (!Related(a, b) && RectIn(a, area).intersects(RectIn(b, area)))
                faults << QStringLiteral("%1 lies over %2").arg(NameOf(a), NameOf(b));
        }
    }
    for (QWidget* w : controls) {
        const auto* view = qobject_cast<const QAbstractItemView*>(w);
        if (!view || !view->model() || view->model()->columnCount() != 1)
            continue;
        const int rows = view->model()->rowCount();
        for (int row = 0; row < rows; ++row) {
            const QRect item = view->visualRect(view->model()->index(row, 0));
            // The first row not wholly inside the viewport ends the search, and its index equals
            // the number of rows that passed: failing at row 3 of 5 reports "3 of its 5 rows". A
            // row that is too wide fails as well.
            if (!view->viewport()->rect().contains(item)) {
                faults << QStringLiteral("%1 shows %2 of its %3 rows")
                              .arg(NameOf(w))
                              .arg(row)
                              .arg(rows);
                break;
            }
        }
    }
    return faults;
}

}  // namespace kestrava::testing
