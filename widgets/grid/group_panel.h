// TGroupPanel: the strip above a data grid that shows the grid's grouping
// fields, outermost first, each with a button that removes it, or a hint
// while there is none. A column title of the grid dropped on the strip adds
// its field at the place of the drop.
//
// Threading: main thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kestrava::shell {

class TDataGrid;

class TGroupPanel : public QFrame {
    Q_OBJECT
  public:
    // Precondition: `grid` outlives the panel and has no panel yet. The
    // panel starts hidden (TDataGrid::ShowGroupPanel shows it).
    explicit TGroupPanel(TDataGrid* grid, QWidget* parent = nullptr);

    // Groups by `field` when `globalPos` lies on the panel; false otherwise.
    bool DropField(int field, const QPoint& globalPos);

    // The remove button of a grouping field; nullptr when it is not grouped.
    QToolButton* RemoveButton(int field) const;

  private:
    void Refresh();

    QPointer<TDataGrid> grid_;
    QHBoxLayout* row_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<QToolButton*> chips_;  // one per grouping field
};

}  // namespace kestrava::shell
