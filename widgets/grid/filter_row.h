// The filter row of a data grid: one text box per column under the column
// titles, and the proxy model that shows only the rows whose cells contain
// every column's text (letter case ignored). The data set itself is not
// filtered: its records, their order and its current record stay.
//
// Threading: main thread only.
#pragma once

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <functional>
#include <map>

class QLineEdit;

namespace kestrava::shell {

// The rows of its source whose display texts contain the column filters.
class TGridFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TGridFilterModel(QObject* parent = nullptr);

    // An empty text removes the column's filter.
    void SetColumnFilter(int column, const QString& text);
    QString ColumnFilter(int column) const;
    void ClearFilters();
    // Source rows shown whatever the filters say (group rows, a record
    // being inserted). Precondition: set before the source rows are read.
    void SetKeptRows(std::function<bool(int sourceRow)> kept) { kept_ = std::move(kept); }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    std::map<int, QString> filters_;
    std::function<bool(int)> kept_;
};

// A horizontal header with the filter row under its titles. A text applies
// on Enter or when its box loses the focus; Esc clears it; Down returns to
// the grid.
class TFilterHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit TFilterHeader(QWidget* parent = nullptr);

    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const { return visible_; }
    // The box of a section; nullptr while the row is hidden or the section
    // has none.
    QLineEdit* FilterEditor(int section) const;
    // Empties every box without applying.
    void ClearFilterTexts();

    QSize sizeHint() const override;

  signals:
    void FilterChanged(int section, const QString& text);
    // Down in a box.
    void LeaveFilterRow(int section);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int EditorHeight() const;
    void MakeEditors();
    void PlaceEditors();
    void Apply(int section);

    bool visible_ = false;
    std::map<int, QLineEdit*> editors_;
    std::map<int, QString> applied_;
};

}  // namespace kestrava::shell
