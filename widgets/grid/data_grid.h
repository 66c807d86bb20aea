// TDataGrid: the data grid over a TMemTable, as the workbench, the query
// builder and the log frames show one. The grid follows the table's current
// record and moves it when the user changes rows (a pending edit is posted
// then); hidden fields are hidden columns. Column titles take the panel
// colour of the theme.
//
// Selection, as the delete and print commands see it: whole rows
// (bookmarks), a rectangle of cells, whole columns, everything, or none (a
// single current cell counts as none).
//
// Grouping: while the group panel is shown, the grid shows the table through
// its TGroupingModel. A column title dragged onto the panel (or "Group By"
// of the grid's context menu) adds a level; a click on a group row, or Left,
// Right, "+", "-" and Space on it, collapses and expands it. Rows of the
// view then differ from the table's records: RecordOfRow and RowOfRecord
// translate.
//
// Filter row: while it is shown (ShowFilterRow), a text box under each
// column title narrows the rows the grid shows to those whose cell contains
// the text; the data set keeps all its records. Up on the first row moves
// into the current column's box, Down in a box back to the grid. Closing
// the data set clears the filters. RecordOfRow and RowOfRecord translate
// here too.
//
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QTableView>
#include <vector>

namespace kestrava::shell {

class TFilterHeader;
class TGridFilterModel;
class TGroupPanel;
class TGroupingModel;
class TMemTable;

enum class TGridSelection { None, Rows, Rectangle, Columns, All };

class TDataGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TDataGrid(QWidget* parent = nullptr);

    void SetDataSet(TMemTable* table);
    TMemTable* DataSet() const { return table_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // Asks before records are deleted.
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    // Title background, and the title text colour when `text` is valid.
    void SetTitleColor(const QColor& color, const QColor& text = QColor());
    // Invalid until set.
    QColor TitleColor() const { return titleColor_; }
    QColor TitleTextColor() const { return titleText_; }

    // The grouping of the rows (its fields stay while the panel is hidden).
    TGroupingModel& Grouping() const { return *grouping_; }
    // The panel made for this grid; nullptr until one is made.
    TGroupPanel* GroupPanel() const { return groupPanel_; }
    // Shows or hides the group panel, and groups the rows while it is shown.
    // Precondition: a group panel was made for this grid.
    void ShowGroupPanel(bool show);
    bool GroupingShown() const { return grouped_; }
    // Shows or hides the filter row; hiding it drops the filters.
    void ShowFilterRow(bool show);
    bool FilterRowShown() const;
    TFilterHeader& FilterHeader() const { return *filterHeader_; }
    // The model behind the filter row: the table, or the grouping while the
    // rows are grouped.
    QAbstractItemModel* SourceModel() const;
    // The 0-based record a view row shows (-1 for a group row), and the row
    // of a record (-1 when a collapsed group or the filter hides it).
    int RecordOfRow(int row) const;
    int RowOfRecord(int record) const;

    TGridSelection SelectionKind() const;
    // The selected records, ascending (Rows and All).
    std::vector<int> SelectedRecords() const;
    // The grid pack's delete-selection: selected rows (or all) are deleted,
    // the cells of a rectangle or of selected columns are cleared (set to
    // null, record by record).
    void DeleteSelection();

    // Fits every visible column to its title and contents.
    void FitColumnsToContents();
    // Column widths in field order (hidden columns report 0).
    int ColumnWidth(int field) const { return columnWidth(field); }

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class TGroupPanel;

    // Makes the row of `record` current; `reveal` expands a collapsed group
    // that hides it.
    void FollowTable(int record, bool reveal = false);
    void ApplyHiddenColumns();
    void UseModel(QAbstractItemModel* model);
    void GroupingReset();
    // The row of the grid's source (table or grouping) a view row shows,
    // and back (-1 when the filter hides it).
    int SourceRow(int row) const;
    int ViewRow(int sourceRow) const;
    void FilterChanged(int field, const QString& text);
    // Toggles the group of a group row; false for any other row.
    bool ToggleGroup(int row, int expand);
    // Header drags: a title dropped on the group panel groups by its field.
    bool HeaderMouse(QMouseEvent* event);

    TMemTable* table_ = nullptr;
    TGroupingModel* grouping_ = nullptr;
    TGroupPanel* groupPanel_ = nullptr;
    TFilterHeader* filterHeader_ = nullptr;
    TGridFilterModel* filter_ = nullptr;
    bool grouped_ = false;
    int dragField_ = -1;
    QPoint dragStart_;
    bool dragging_ = false;
    QColor titleColor_;
    QColor titleText_;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
    bool following_ = false;
};

}  // namespace kestrava::shell
