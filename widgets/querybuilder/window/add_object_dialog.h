// The "Add Object" window of the query builder: the objects of the metadata
// container as large icons, small icons, a list or a report with the object
// type (the AddObjectStyle option); typing filters it (any part of the name,
// letter case ignored) and picks the first match; Enter or "Add" adds the
// picked objects, a double click adds one.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "widgets/querybuilder/window/query_metadata.h"

class QAbstractItemView;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace kestrava::shell {

class TAddObjectDialog : public QDialog {
    Q_OBJECT
  public:
    enum TStyle { stIcons = 0, stSmallIcons = 1, stList = 2, stReport = 3 };
    // `style` out of range shows the list.
    TAddObjectDialog(const std::vector<TMetadataObject>& objects, int style = stList,
                     QWidget* parent = nullptr);

    // The objects picked when the dialog closed with "Add".
    std::vector<TMetadataObject> Chosen() const;

    QLineEdit* edSearch;
    QListWidget* lbObjects;  // the icon and list styles
    QTreeWidget* tvObjects;  // the report style
    // The one of the two that shows.
    QAbstractItemView* View() const;
    QPushButton* btnAdd;
    QPushButton* btnClose;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Filter(const QString& text);
    // Row `row` of the shown view: hidden, selected, current.
    bool RowHidden(int row) const;
    bool RowSelected(int row) const;
    void SetRowHidden(int row, bool hidden);
    void PickRow(int row);
    std::vector<TMetadataObject> fObjects;
    bool fReport = false;
};

// The display name of an object (its name parts joined by dots).
QString MetadataObjectCaption(const TMetadataObject& object);

}  // namespace kestrava::shell
