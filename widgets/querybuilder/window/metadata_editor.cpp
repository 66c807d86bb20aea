/*
 * Shows the container's objects as top-level rows with their fields as child rows, and turns the
 * rows back into objects and field lists. The tree alone holds the edits until Apply: each object
 * row carries its listed name, its first caption and a flag for a known field list as item data on
 * column 0. Expanding a row leads to LoadFields, which fills the children once and sets the flag.
 * Apply uses the flag to tell an empty list from an unread one.
 */
#include "widgets/querybuilder/window/metadata_editor.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "widgets/grid/pick_list_delegate.h"
#include "widgets/querybuilder/window/add_object_dialog.h"
#include "widgets/querybuilder/window/window_messages.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::shell {

namespace msg = querybuilder_window_messages;

namespace {

// On an object's row: whether its field list is known (read or edited), the
// name it was listed under and the caption it came with.
constexpr int kKnownRole = Qt::UserRole + 1;
constexpr int kListedRole = Qt::UserRole + 2;
constexpr int kCaptionRole = Qt::UserRole + 3;

// The order has to follow the values of TKind: AddObjectItem indexes this list with a kind, and
// KindOf casts an index back to one.
QStringList KindNames() {
    return {msg::Tables(), msg::Views(), msg::Procedures()};
}

// A text outside the list gives index -1, which is raised to 0 and so becomes the first kind.
TMetadataObject::TKind KindOf(const QString& name) {
    return TMetadataObject::TKind(std::max<qsizetype>(0, KindNames().indexOf(name)));
}

constexpr Qt::ItemFlags kEditable = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;

}  // namespace

TMetadataEditorDialog::TMetadataEditorDialog(TMetadataContainer& container,
                                             TQueryMetadataProvider* provider, QWidget* parent)
    : QDialog(parent), fContainer(container), fProvider(provider) {
    setWindowTitle(msg::MetadataEditorCaption());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    tvObjects = new QTreeWidget(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->setColumnCount(2);
    tvObjects->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    tvObjects->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvObjects->header()->setStretchLastSection(false);
    tvObjects->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    auto* kinds = new TPickListDelegate(tvObjects);
    kinds->SetPickList(KindNames());
    tvObjects->setItemDelegateForColumn(1, kinds);
    row->addWidget(tvObjects, 1);
    auto* buttons = new QVBoxLayout;
    const auto button = [&](const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAddObject = button(QStringLiteral("Add &Object"));
    btnAddField = button(QStringLiteral("Add &Field"));
    btnDelete = button(QStringLiteral("&Delete"));
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = box->button(QDialogButtonBox::Ok);
    CancelBtn = box->button(QDialogButtonBox::Cancel);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnAddObject, &QPushButton::clicked, this, &TMetadataEditorDialog::AddObjectRow);
    connect(btnAddField, &QPushButton::clicked, this, &TMetadataEditorDialog::AddFieldRow);
    connect(btnDelete, &QPushButton::clicked, this, &TMetadataEditorDialog::DeleteRow);
    connect(tvObjects, &QTreeWidget::itemExpanded, this, &TMetadataEditorDialog::LoadFields);

    for (const TMetadataObject& o : fContainer.Objects())
        AddObjectItem(o, fContainer.LoadedFields(o));
    if (tvObjects->topLevelItemCount() > 0)
        tvObjects->setCurrentItem(tvObjects->topLevelItem(0));
    resize(520, 440);
}

// A null fields pointer means the list was never read, a pointer to an empty list means the object
// is known to have none; only the first leaves the row open to LoadFields.
QTreeWidgetItem* TMetadataEditorDialog::AddObjectItem(const TMetadataObject& object,
                                                      const QStringList* fields) {
    const QString caption = MetadataObjectCaption(object);
    auto* item = new QTreeWidgetItem(tvObjects, {caption, KindNames().at(int(object.Kind))});
    item->setFlags(kEditable);
    item->setData(0, kListedRole, object.ListedName);
    item->setData(0, kCaptionRole, caption);
    item->setData(0, kKnownRole, fields != nullptr);
    if (fields) {
        for (const QString& f : *fields)
            new QTreeWidgetItem(item, {f});
        for (int c = 0; c < item->childCount(); ++c)
            item->child(c)->setFlags(kEditable);
    } else {
        // Without children the row would show no expander, and the user could not trigger the
        // reading.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return item;
}

void TMetadataEditorDialog::LoadFields(QTreeWidgetItem* item) {
    // Field rows and lists already known are left alone, so expanding again neither doubles the
    // fields nor overwrites edits.
    if (!item || item->parent() || item->data(0, kKnownRole).toBool())
        return;
    const QString listed = item->data(0, kListedRole).toString();
    QStringList fields;
    if (!listed.isEmpty() && fProvider && fProvider->Connected()) {
        // Built from the listed name, not from the text in the tree, so a row renamed before it
        // was expanded still reads the object it came from.
        const TMetadataObject o = MetadataObjectNamed(KindOf(item->text(1)), listed);
        try {
            fields = fContainer.Fields(o, fProvider);
        } catch (...) {
            ShowCurrentException();
            return;
        }
    } else if (!listed.isEmpty()) {
        return;  // offline: the list stays unread
    }
    for (const QString& f : fields)
        new QTreeWidgetItem(item, {f});
    for (int c = 0; c < item->childCount(); ++c)
        item->child(c)->setFlags(kEditable);
    item->setData(0, kKnownRole, true);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TMetadataEditorDialog::AddObjectRow() {
    // The empty list marks the fields as known and the empty ListedName marks the row as new, so
    // LoadFields does not ask the provider about it.
    const QStringList none;
    TMetadataObject object;
    object.NameParts = QStringList{QStringLiteral("NewObject")};
    QTreeWidgetItem* item = AddObjectItem(object, &none);
    tvObjects->setCurrentItem(item);
    tvObjects->setFocus();
    tvObjects->editItem(item, 0);
}

void TMetadataEditorDialog::AddFieldRow() {
    QTreeWidgetItem* current = tvObjects->currentItem();
    if (!current)
        return;
    QTreeWidgetItem* object = current->parent() ? current->parent() : current;
    LoadFields(object);
    if (!object->data(0, kKnownRole).toBool()) {
        // Offline and never read: the new field starts the list.
        object->setData(0, kKnownRole, true);
    }
    auto* field = new QTreeWidgetItem(object, {QStringLiteral("NewField")});
    field->setFlags(kEditable);
    // Expanding calls LoadFields again; it returns at once because the flag is set by now.
    object->setExpanded(true);
    tvObjects->setCurrentItem(field);
    tvObjects->setFocus();
    tvObjects->editItem(field, 0);
}

// Deleting an item takes it and its children out of the tree; with no current row the pointer is
// null and nothing happens.
void TMetadataEditorDialog::DeleteRow() {
    delete tvObjects->currentItem();
}

void TMetadataEditorDialog::Apply() const {
    std::vector<TMetadataObject> objects;
    std::map<QString, QStringList> fields;
    for (int i = 0; i < tvObjects->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tvObjects->topLevelItem(i);
        const QString name = item->text(0).trimmed();
        if (name.isEmpty())
            continue;
        const QString listed = item->data(0, kListedRole).toString();
        // A row is kept if its text is still the caption it came with; an added row has no listed
        // name and so never is. The text of an added or renamed row is parsed as a new listed
        // name: typing sales.orders gives the schema sales.
        const bool kept = name == item->data(0, kCaptionRole).toString() && !listed.isEmpty();
        TMetadataObject o = MetadataObjectNamed(KindOf(item->text(1)), kept ? listed : name);
        if (kept) {
            // A listed object keeps what its provider said of it.
            for (const TMetadataObject& before : fContainer.Objects()) {
                if (before.ListedName != listed)
                    continue;
                // MetadataObjectNamed only derives these by position: for a MySQL name shop.orders
                // it puts shop in Schema, where the catalogue put it in Database.
                o.System = before.System;
                o.Database = before.Database;
                o.Schema = before.Schema;
                break;
            }
        }
        if (item->data(0, kKnownRole).toBool()) {
            QStringList list;
            for (int c = 0; c < item->childCount(); ++c) {
                const QString f = item->child(c)->text(0).trimmed();
                if (!f.isEmpty())
                    list << f;
            }
            // Stored even when empty, which records that there are no fields; an object without an
            // entry stays unread, and the container can still ask the provider for it.
            fields[o.ListedName] = list;
        }
        objects.push_back(o);
    }
    // The loop above reads fContainer.Objects(), so the contents are replaced only after it has
    // ended.
    fContainer.SetContents(std::move(objects), std::move(fields));
}

}  // namespace kestrava::shell
