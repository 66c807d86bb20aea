// TMappingPanel: the mapping editor's panel pMapping, the controls of the
// target list's current row. Group "Mapping:" (mapping type, source field,
// calculation with the expression editor's ellipsis, date format, the SQL
// function memo), a box of the null policy, default and error policy ("If
// Null:", "If Error:"), "Update Key" and group "Notes:". Which of them show
// follows the row's mapping type (PanelVisibility).
//
// Every change a user makes is stored into the row at once (the memos and
// edits when they are left), so the list copies it into its field
// definitions and the preview's header rows follow. The mapping type and the
// two policies are chosen from their lists, never typed; the source field
// list maps a field without a mouse.
//
// Threading: main thread only. The list must outlive the panel.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "editor/mapping/fields_list.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace kestrava::editor {

class TMappingPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TMappingPanel(TFieldsList& list, QWidget* parent = nullptr);

    // The source field names of cbVariables.
    void SetSourceFields(const QStringList& names);
    // Shows the current row (the scroll reaction).
    void ShowCurrentRow();
    // Stores what the edits and memos hold and was not stored yet.
    void PostPendingEdits();

    // Asked when cbMappingType is left with a text; a message is shown.
    std::function<std::optional<QString>(const QString&)> OnMappingTypeLeft;

    QGroupBox* gbMapping;
    QComboBox* cbMappingType;
    QComboBox* cbVariables;
    QLineEdit* dceExpression;
    QToolButton* dceExpressionButton;
    QComboBox* cbDateFormat;
    QPlainTextEdit* MemoSQLFunction;
    QGroupBox* gbIfError;
    QComboBox* cbIfNull;
    QLineEdit* dbeDefault;
    QComboBox* cbIfError;
    QCheckBox* cbKey;
    QGroupBox* gbNotes;
    QPlainTextEdit* mNotes;
    QToolButton* btClose;

  signals:
    // The ellipsis of dceExpression was pressed.
    void ExpressionEditRequested();
    // The close button hid the panel.
    void Closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Applies `change` to the current row and stores it.
    void Store(const std::function<void(TFieldRow&)>& change);
    void ApplyVisibility(const TFieldRow& row);

    TFieldsList& list_;
    bool showing_ = false;
};

}  // namespace kestrava::editor
