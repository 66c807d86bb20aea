// TSourceGrid: the source preview's string grid. It takes drops of a target
// field (kTargetFieldMime) on the first header row of a data column and
// reports clicks on the title rows of a data column.
//
// Threading: main thread only.
#pragma once

#include <QString>

#include "widgets/grid/string_grid.h"

namespace kestrava::editor {

inline constexpr char kTargetFieldMime[] = "application/x-kestrava-target-field";

class TSourceGrid : public shell::TStringGrid {
    Q_OBJECT
  public:
    explicit TSourceGrid(QWidget* parent = nullptr);

    // The data column (from 1) whose first header row lies under the
    // viewport point; -1 elsewhere.
    int DropColumnAt(const QPoint& pos) const;

  signals:
    // The target field `targetField` was dropped on header row 0 of `col`.
    void TargetFieldDropped(int col, const QString& targetField);
    // Header row 0 or 1 of data column `col` was clicked.
    void TitleClicked(int col);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The title cell pressed; a press that resizes a column is no click.
    QPoint pressedTitle_{-1, -1};
    bool resized_ = false;
};

}  // namespace kestrava::editor
