/*
 * Lets the user pick one or more metadata objects from a searchable list, shown either as a plain
 * or icon list or as a two-column report. Both views are always filled, in the order of fObjects,
 * and only one is visible; a row number therefore means the same object in the list, the tree and
 * the vector. Typing in the search box hides the rows that do not match and selects the first that
 * does. Chosen reads the selection back from the visible view.
 */
#include "widgets/querybuilder/window/add_object_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/querybuilder/window/window_messages.h"

namespace kestrava::shell {

namespace msg = querybuilder_window_messages;

// Joins the parts with dots, so parts sch and tbl read sch.tbl. Filter searches this same text,
// which lets the user search by any part or across the dot.
QString MetadataObjectCaption(const TMetadataObject& object) {
    return object.NameParts.join(u'.');
}

namespace {

// Any kind other than View and Procedure counts as a table; KindIcon makes the same choice, so a
// new kind has to be added to both.
QString KindName(TMetadataObject::TKind kind) {
    return kind == TMetadataObject::TKind::View        ? msg::Views()
           : kind == TMetadataObject::TKind::Procedure ? msg::Procedures()
                                                       : msg::Tables();
}

QIcon KindIcon(TMetadataObject::TKind kind) {
    QStyle* style = QApplication::style();
    return style->standardIcon(
        kind == TMetadataObject::TKind::View        ? QStyle::SP_FileDialogContentsView
        : kind == TMetadataObject::TKind::Procedure ? QStyle::SP_CommandLink
                                                    : QStyle::SP_FileDialogDetailedView);
}

}  // namespace

// Builds both views whatever the style, which spares the other methods any checks for a missing
// widget. A style other than stIcons, stSmallIcons and stReport gives a plain list without icons.
TAddObjectDialog::TAddObjectDialog(const std::vector<TMetadataObject>& objects, int style,
                                   QWidget* parent)
    : QDialog(parent), fObjects(objects), fReport(style == stReport) {
    setWindowTitle(msg::AddObjectCaption());
    auto* layout = new QVBoxLayout(this);
    auto* search = new QLabel(QStringLiteral("&Search:"), this);
    edSearch = new QLineEdit(this);
    search->setBuddy(edSearch);
    layout->addWidget(search);
    layout->addWidget(edSearch);
    lbObjects = new QListWidget(this);
    lbObjects->setObjectName(QStringLiteral("lbObjects"));
    lbObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvObjects = new QTreeWidget(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvObjects->setRootIsDecorated(false);
    tvObjects->setColumnCount(2);
    tvObjects->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    tvObjects->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvObjects->header()->setStretchLastSection(false);
    // Adds each object to both views at position k. Neither view may be sorted, or row numbers
    // would no longer index fObjects.
    for (int k = 0; k < int(fObjects.size()); ++k) {
        const TMetadataObject& o = fObjects[k];
        auto* item = new QListWidgetItem(MetadataObjectCaption(o), lbObjects);
        item->setToolTip(KindName(o.Kind));
        auto* row = new QTreeWidgetItem(tvObjects, {MetadataObjectCaption(o), KindName(o.Kind)});
        row->setIcon(0, KindIcon(o.Kind));
        if (style == stIcons || style == stSmallIcons)
            item->setIcon(KindIcon(o.Kind));
    }
    if (style == stIcons || style == stSmallIcons) {
        const int size = style == stIcons ? 32 : 16;
        lbObjects->setViewMode(QListView::IconMode);
        lbObjects->setIconSize(QSize(size, size));
        // Large icons fill rows from left to right, small icons fill columns from top to bottom;
        // wrapping starts the next row or column at the edge of the view.
        lbObjects->setFlow(style == stIcons ? QListView::LeftToRight : QListView::TopToBottom);
        lbObjects->setWrapping(true);
        lbObjects->setResizeMode(QListView::Adjust);
        // Icon mode lets items be dragged about by default; Static pins them in place.
        lbObjects->setMovement(QListView::Static);
        lbObjects->setWordWrap(true);
        if (style == stIcons)
            lbObjects->setGridSize(QSize(110, 64));
    }
    // A hidden widget takes no room in the layout, so the visible view gets all the space although
    // both are added.
    lbObjects->setVisible(!fReport);
    tvObjects->setVisible(fReport);
    layout->addWidget(lbObjects, 1);
    layout->addWidget(tvObjects, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // Enter in the search box presses this button, so typing a name and Enter adds the first
    // match.
    btnAdd->setDefault(true);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A double click adds just that object: PickRow drops any wider selection before the dialog is
    // accepted.
    const auto addOne = [this](int row) {
        PickRow(row);
        accept();
    };
    connect(lbObjects, &QListWidget::itemDoubleClicked, this,
            [this, addOne](QListWidgetItem* item) { addOne(lbObjects->row(item)); });
    // The signal also carries the column, which the slot leaves out, so a double click in either
    // column counts.
    connect(
        tvObjects, &QTreeWidget::itemDoubleClicked, this,
        [this, addOne](QTreeWidgetItem* item) { addOne(tvObjects->indexOfTopLevelItem(item)); });
    connect(edSearch, &QLineEdit::textChanged, this, &TAddObjectDialog::Filter);
    edSearch->installEventFilter(this);
    // Starts with the first object selected, so Add works at once. Without objects there is no
    // item 0 to make current.
    if (!fObjects.empty()) {
        lbObjects->setCurrentRow(0);
        tvObjects->setCurrentItem(tvObjects->topLevelItem(0));
    }
    resize(style == stIcons || style == stReport ? 460 : 320, 420);
}

QAbstractItemView* TAddObjectDialog::View() const {
    return fReport ? static_cast<QAbstractItemView*>(tvObjects) : lbObjects;
}

// The row must lie within fObjects, since the item is used without a null check; the same holds
// for the row methods below.
bool TAddObjectDialog::RowHidden(int row) const {
    return fReport ? tvObjects->topLevelItem(row)->isHidden() : lbObjects->item(row)->isHidden();
}

bool TAddObjectDialog::RowSelected(int row) const {
    return fReport ? tvObjects->topLevelItem(row)->isSelected()
                   : lbObjects->item(row)->isSelected();
}

// Changes both views, not just the visible one, so that they keep the same state.
void TAddObjectDialog::SetRowHidden(int row, bool hidden) {
    lbObjects->item(row)->setHidden(hidden);
    tvObjects->topLevelItem(row)->setHidden(hidden);
}

// Makes the row the only selected one in the visible view. Selecting it explicitly keeps the
// result independent of what a change of the current item does in this selection mode.
void TAddObjectDialog::PickRow(int row) {
    View()->clearSelection();
    if (fReport) {
        tvObjects->setCurrentItem(tvObjects->topLevelItem(row));
        tvObjects->topLevelItem(row)->setSelected(true);
    } else {
        lbObjects->setCurrentRow(row);
        lbObjects->item(row)->setSelected(true);
    }
}

// Shows the rows whose caption contains the text, ignoring case. An empty text is contained in
// every caption, so clearing the box shows all rows again and selects the first. When nothing
// matches, first stays -1 and the selection stays empty, so Chosen returns nothing.
void TAddObjectDialog::Filter(const QString& text) {
    int first = -1;
    for (int row = 0; row < int(fObjects.size()); ++row) {
        const bool match = MetadataObjectCaption(fObjects[row]).contains(text, Qt::CaseInsensitive);
        SetRowHidden(row, !match);
        if (match && first < 0)
            first = row;
    }
    View()->clearSelection();
    if (first >= 0)
        PickRow(first);
}

bool TAddObjectDialog::eventFilter(QObject* watched, QEvent* event) {
    // Up and Down in the search box walk the list, so the keyboard never
    // has to leave the box.
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            // Delivered at once and with its modifiers, so Shift with an arrow extends the
            // selection in the list. Returning true afterwards keeps the box from handling the
            // same key.
            QCoreApplication::sendEvent(View(), event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns the objects in the order of fObjects, not in the order they were clicked, and leaves out
// a hidden row even if it is selected. It reads the selection as it stands and does not look at
// how the dialog was closed, so the caller must check for acceptance first.
std::vector<TMetadataObject> TAddObjectDialog::Chosen() const {
    std::vector<TMetadataObject> chosen;
    for (int row = 0; row < int(fObjects.size()); ++row) {
        if (RowSelected(row) && !RowHidden(row))
            chosen.push_back(fObjects[row]);
    }
    return chosen;
}

}  // namespace kestrava::shell
