// TfmSQLBuilderOptions ("SQL Builder Options"): the line breaks and indents
// of one statement layout of the SQL generator. The dialog shows the layout
// it was opened on; OK writes the controls back into it, Cancel leaves it
// as it was.
//
// WHERE and HAVING each have "top-most" and "rest" boxes: "rest" can only be
// ticked under "top-most", and the indent of nested conditions only counts
// with "rest". Their new-line value is 3 with "rest", 2 with only
// "top-most", 0 with neither.
//
// Threading: main thread only.
#pragma once

#include "widgets/dialogs/dlg_frm.h"
#include "widgets/querybuilder/query_generator.h"

class QCheckBox;
class QSpinBox;

namespace kestrava::shell {

class TfmSQLBuilderOptions : public TDlgFrm {
    Q_OBJECT
  public:
    // `layout` must outlive the dialog.
    explicit TfmSQLBuilderOptions(TStatementLayout& layout, QWidget* parent = nullptr);

    // Runs the dialog modally; true when OK wrote the layout.
    static bool Execute(TStatementLayout& layout, QWidget* parent = nullptr);

    // The controls from a layout, and a layout from the controls.
    void LoadLayout(const TStatementLayout& layout);
    TStatementLayout ControlsLayout() const;

    QCheckBox* cbMainPartNewLine;
    QCheckBox* cbKeywordsNewLine;
    QSpinBox* sePartIndent;
    QSpinBox* seGlobalIndent;
    QCheckBox* cbSelectItemNewLine;
    QCheckBox* cbFromObjectNewLine;
    QCheckBox* cbFromJoinNewLine;
    QCheckBox* cbWhereTopMost;
    QCheckBox* cbWhereRest;
    QSpinBox* seWhereIndent;
    QCheckBox* cbHavingTopMost;
    QCheckBox* cbHavingRest;
    QSpinBox* seHavingIndent;
    QCheckBox* cbGroupItemNewLine;
    QCheckBox* cbOrderItemNewLine;

  protected:
    bool OKBtnClick() override;

  private:
    // The two boxes and the indent of WHERE or HAVING.
    struct TConditionBoxes {
        QCheckBox* topMost;
        QCheckBox* rest;
        QSpinBox* indent;
    };
    static void Connect(const TConditionBoxes& boxes);
    static void UpdateEnabled(const TConditionBoxes& boxes);
    static void LoadNewLine(const TConditionBoxes& boxes, int newLine, int indent);
    static int NewLineValue(const TConditionBoxes& boxes);

    TStatementLayout& layout_;
    TConditionBoxes where_{};
    TConditionBoxes having_{};
};

}  // namespace kestrava::shell
