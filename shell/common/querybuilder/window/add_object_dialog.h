// The "Add Object" window of the query builder: the objects of the metadata
// container as a list; typing filters it (any part of the name, letter case
// ignored) and picks the first match; Enter or "Add" adds the picked
// objects, a double click adds one.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "shell/common/querybuilder/window/query_metadata.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestrava::shell {

class TAddObjectDialog : public QDialog {
    Q_OBJECT
  public:
    TAddObjectDialog(const std::vector<TMetadataObject>& objects, QWidget* parent = nullptr);

    // The objects picked when the dialog closed with "Add".
    std::vector<TMetadataObject> Chosen() const;

    QLineEdit* edSearch;
    QListWidget* lbObjects;
    QPushButton* btnAdd;
    QPushButton* btnClose;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Filter(const QString& text);
    std::vector<TMetadataObject> fObjects;
};

// The display name of an object (its name parts joined by dots).
QString MetadataObjectCaption(const TMetadataObject& object);

}  // namespace kestrava::shell
