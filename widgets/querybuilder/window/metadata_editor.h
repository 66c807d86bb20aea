// The metadata container's editor of the query builder: the objects the
// builder knows, each with its type and its field list, as a tree that the
// user edits for offline work: add, rename and delete objects and fields,
// and change an object's type. The field list of an object not read yet is
// read from the provider when the object is expanded while online; an object
// whose fields were never read keeps them unread (the builder reads them
// when it needs them). OK writes the tree into the container; Cancel leaves
// it as it was.
//
// Threading: main thread only; reading a field list blocks until the server
// answers.
#pragma once

#include <QDialog>

#include "widgets/querybuilder/window/query_metadata.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrava::shell {

class TMetadataEditorDialog : public QDialog {
    Q_OBJECT
  public:
    // `provider` may be null or offline.
    TMetadataEditorDialog(TMetadataContainer& container, TQueryMetadataProvider* provider,
                          QWidget* parent = nullptr);

    // Writes the tree into the container (what OK does).
    void Apply() const;

    QTreeWidget* tvObjects;
    QPushButton* btnAddObject;
    QPushButton* btnAddField;
    QPushButton* btnDelete;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

  private:
    QTreeWidgetItem* AddObjectItem(const TMetadataObject& object, const QStringList* fields);
    void LoadFields(QTreeWidgetItem* item);
    void AddObjectRow();
    void AddFieldRow();
    void DeleteRow();

    TMetadataContainer& fContainer;
    TQueryMetadataProvider* fProvider;
};

}  // namespace kestrava::shell
