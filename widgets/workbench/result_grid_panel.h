// TResultGridPanel: a query result on a data grid with the grid tool bar
// that the SQL workbench and the query builder's Data page share. Its rows:
//   tbGrid: "Add" (Insert), "Post", "Delete Selected Records" (Ctrl+Del),
//           "Clone Record", optionally "Find", then "Print" and "Preview";
//   tbView: optionally "Show Groupping", then "Optimize Column Width",
//           "Read Only", "Enable Incremental Search", "Show Vertical Grid";
// below them the search panel, the group panel, and the grid with the
// vertical grid (the current record, one field a row) beside it. Owners add
// their own buttons (Refresh, exports) to the rows.
//
// The table can be edited only while its owner says the result can be
// written back (SetWritable) and "Read Only" is up; "Read Only" also hides
// the editing buttons.
//
// Precondition: dmTools exists while print, preview or fitting runs.
// Threading: main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLineEdit;
class QSplitter;
class QTableWidget;
class QToolBar;

namespace kestrava::shell {

class TDataGrid;
class TGroupPanel;
class TMemTable;
class TToolBarDock;

class TResultGridPanel : public QWidget {
    Q_OBJECT
  public:
    enum TOption { NoOptions = 0, WithFind = 1, WithGroupping = 2 };

    // Precondition: `table` outlives the panel.
    TResultGridPanel(TMemTable* table, int options, QWidget* parent = nullptr);

    TToolBarDock* adpGrid;
    QToolBar* tbGrid;
    QToolBar* tbView;
    QAction* tbAdd;
    QAction* tbPost;
    QAction* tbDelete;
    QAction* tbClone;
    QAction* tbFind;  // nullptr without WithFind
    QAction* tbPrint;
    QAction* tbPreview;
    QAction* tbShowGroupping;  // nullptr without WithGroupping
    QAction* tbOptimizeWidth;
    QAction* tbReadOnly;
    QAction* tbIncSearch;
    QAction* tbShowVG;
    QLineEdit* SearchPanel;   // incremental search of the grid
    TGroupPanel* GroupPanel;  // nullptr without WithGroupping
    QSplitter* GridSplitter;  // Grid | VG
    TDataGrid* Grid;
    QTableWidget* VG;

    // Whether the owner can write edits of the result back.
    void SetWritable(bool writable);
    bool Writable() const { return writable_; }

    // The button states into effect, as after restoring them.
    void ApplyReadOnly();
    void ShowGroupping();
    // A new result is shown: fits the columns when "Optimize Column Width"
    // is down.
    void ResultOpened();

    // "Find": asks for a text and moves to the next record that shows it
    // (round the end of the table); a beep when none does.
    void FindClick();
    // The incremental search: the first record that shows `text`.
    void SearchGrid(const QString& text);

  private:
    void FitColumns();
    void ShowVerticalGrid();
    void ShowIncSearch();
    void UpdateVerticalGrid();

    TMemTable* table_;
    bool writable_ = false;
    QString lastFind_;
};

}  // namespace kestrava::shell
