/*
 * Shows metadata objects as a list that can be searched, and returns copies of the selected ones.
 * Each list item carries its object's index in the dialog's own copy of the objects, and Chosen
 * goes back through that index. The search box steers the list: new text refilters it and selects
 * the first match, and the arrow and page keys are passed on to it. Chosen looks at the selection
 * only, not at how the dialog was closed, so the caller has to check the result.
 */
#include "shell/common/querybuilder/window/add_object_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/common/querybuilder/window/window_messages.h"

namespace kestrava::shell {

namespace msg = querybuilder_window_messages;

QString MetadataObjectCaption(const TMetadataObject& object) {
    return object.NameParts.join(u'.');
}

TAddObjectDialog::TAddObjectDialog(const std::vector<TMetadataObject>& objects, QWidget* parent)
    : QDialog(parent), fObjects(objects) {
    setWindowTitle(msg::AddObjectCaption());
    auto* layout = new QVBoxLayout(this);
    auto* search = new QLabel(QStringLiteral("&Search:"), this);
    edSearch = new QLineEdit(this);
    // The buddy makes the label's shortcut letter move the focus to the search box.
    search->setBuddy(edSearch);
    layout->addWidget(search);
    layout->addWidget(edSearch);
    lbObjects = new QListWidget(this);
    lbObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int k = 0; k < int(fObjects.size()); ++k) {
        const TMetadataObject& o = fObjects[k];
        const QString kind = o.Kind == TMetadataObject::TKind::View        ? msg::Views()
                             : o.Kind == TMetadataObject::TKind::Procedure ? msg::Procedures()
                                                                           : msg::Tables();
        auto* item = new QListWidgetItem(MetadataObjectCaption(o), lbObjects);
        // The index stays valid because fObjects is neither reordered nor changed after this loop.
        item->setData(Qt::UserRole, k);
        item->setToolTip(kind);
    }
    layout->addWidget(lbObjects, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // As the default button, Add is also what Enter in the search box presses.
    btnAdd->setDefault(true);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbObjects, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The list allows several selected rows; clearing first makes a double click add just the
        // one under the mouse.
        lbObjects->clearSelection();
        item->setSelected(true);
        accept();
    });
    connect(edSearch, &QLineEdit::textChanged, this, &TAddObjectDialog::Filter);
    edSearch->installEventFilter(this);
    if (lbObjects->count() > 0) lbObjects->setCurrentRow(0);
    resize(320, 420);
}

void TAddObjectDialog::Filter(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < lbObjects->count(); ++row) {
        QListWidgetItem* item = lbObjects->item(row);
        // An empty text is contained in every caption, so clearing the search box shows the whole
        // list again.
        const bool match = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !first) first = item;
    }
    // Picks made before the text changed are dropped, so the selection never holds on to a row
    // that has just been hidden. Without a match nothing stays selected.
    lbObjects->clearSelection();
    if (first) {
        lbObjects->setCurrentItem(first);
        first->setSelected(true);
    }
}

bool TAddObjectDialog::eventFilter(QObject* watched, QEvent* event) {
    // Up and Down in the search box walk the list, so the keyboard never
    // has to leave the box.
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The list handles the key itself; returning true keeps the search box from handling
            // it as well.
            QCoreApplication::sendEvent(lbObjects, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::vector<TMetadataObject> TAddObjectDialog::Chosen() const {
    std::vector<TMetadataObject> chosen;
    for (int row = 0; row < lbObjects->count(); ++row) {
        const QListWidgetItem* item = lbObjects->item(row);
        // The result follows the order of the list, not the order in which the rows were picked.
        if (item->isSelected() && !item->isHidden()) chosen.push_back(fObjects[item->data(Qt::UserRole).toInt()]);
    }
    return chosen;
}

}  // namespace kestrava::shell
