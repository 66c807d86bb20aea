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
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QTableView>
#include <vector>

namespace kestrava::shell {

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
    // Fixed row height (0: the style's height, rows not resizable).
    void SetRowHeight(int height);
    void SetFontSize(int points);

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

  private:
    void FollowTable(int row);
    void ApplyHiddenColumns();

    TMemTable* table_ = nullptr;
    QColor titleColor_;
    QColor titleText_;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
    bool following_ = false;
};

}  // namespace kestrava::shell
