/*
 * Shows one statement layout in a dialog and writes it back on OK. The constructor builds the
 * controls, wires the WHERE and HAVING boxes and then loads the layout into them; ControlsLayout()
 * makes the way back and OKBtnClick() stores its result through the reference taken at
 * construction. WHERE and HAVING share one set of static helpers, which work on a TConditionBoxes,
 * three pointers to the same widgets that the public members name.
 */
#include "widgets/querybuilder/options/sql_builder_options_frm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "widgets/querybuilder/options/options_messages.h"

namespace kestrava::shell {
namespace {

namespace m = options_messages;

// A spin box clamps what it is given to its range, so a layout with an indent of 50 is shown as
// 40, and OK then stores 40.
constexpr int kMaxIndent = 40;

QSpinBox* IndentBox(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, kMaxIndent);
    return box;
}

}  // namespace

TfmSQLBuilderOptions::TfmSQLBuilderOptions(TStatementLayout& layout, QWidget* parent)
    : TDlgFrm(parent, QStringLiteral("SQLBuilderOptions\\")), layout_(layout) {
    setObjectName(QStringLiteral("fmSQLBuilderOptions"));
    setWindowTitle(m::SQLBuilderOptionsCaption());
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);

    // Qt's focus order follows the order in which widgets are created, so the groups are built in
    // the order Tab should visit them; the grid below only places them.
    auto* statement = new QGroupBox(m::StatementGroup(), Panel2);
    auto* statementRows = new QFormLayout(statement);
    statementRows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cbMainPartNewLine = new QCheckBox(m::StartPartsFromNewLines(), statement);
    cbKeywordsNewLine = new QCheckBox(m::NewLineAfterPartKeywords(), statement);
    sePartIndent = IndentBox(statement);
    seGlobalIndent = IndentBox(statement);
    statementRows->addRow(cbMainPartNewLine);
    statementRows->addRow(cbKeywordsNewLine);
    statementRows->addRow(m::PartIndent(), sePartIndent);
    statementRows->addRow(m::GlobalIndent(), seGlobalIndent);

    auto* selectFrom = new QGroupBox(m::SelectFromGroup(), Panel2);
    auto* selectFromRows = new QVBoxLayout(selectFrom);
    cbSelectItemNewLine = new QCheckBox(m::NewLineAfterSelectItem(), selectFrom);
    cbFromObjectNewLine = new QCheckBox(m::NewLineAfterDataSource(), selectFrom);
    cbFromJoinNewLine = new QCheckBox(m::NewLineAfterJoin(), selectFrom);
    selectFromRows->addWidget(cbSelectItemNewLine);
    selectFromRows->addWidget(cbFromObjectNewLine);
    selectFromRows->addWidget(cbFromJoinNewLine);

    auto* groupOrder = new QGroupBox(m::GroupOrderGroup(), Panel2);
    auto* groupOrderRows = new QVBoxLayout(groupOrder);
    cbGroupItemNewLine = new QCheckBox(m::NewLineAfterGroupItem(), groupOrder);
    cbOrderItemNewLine = new QCheckBox(m::NewLineAfterOrderItem(), groupOrder);
    groupOrderRows->addWidget(cbGroupItemNewLine);
    groupOrderRows->addWidget(cbOrderItemNewLine);

    // Fills the where_ or having_ member it is given by reference, so the pointers are ready for
    // LoadLayout().
    auto conditionGroup = [this](const QString& title, TConditionBoxes& boxes) {
        auto* group = new QGroupBox(title, Panel2);
        auto* rows = new QFormLayout(group);
        rows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        boxes.topMost = new QCheckBox(m::NewLineAfterTopMost(), group);
        boxes.rest = new QCheckBox(m::NewLineAfterRest(), group);
        boxes.indent = IndentBox(group);
        rows->addRow(boxes.topMost);
        rows->addRow(boxes.rest);
        rows->addRow(m::NestedConditionIndent(), boxes.indent);
        // Must come after all three pointers are set: the connections keep a copy of the struct,
        // and an earlier copy would hold null pointers.
        Connect(boxes);
        return group;
    };
    QGroupBox* where = conditionGroup(m::WhereGroup(), where_);
    cbWhereTopMost = where_.topMost;
    cbWhereRest = where_.rest;
    seWhereIndent = where_.indent;
    QGroupBox* having = conditionGroup(m::HavingGroup(), having_);
    cbHavingTopMost = having_.topMost;
    cbHavingRest = having_.rest;
    seHavingIndent = having_.indent;

    // Tab goes down the left column, then down the right one.
    grid->addWidget(statement, 0, 0);
    grid->addWidget(selectFrom, 1, 0);
    grid->addWidget(groupOrder, 2, 0);
    grid->addWidget(where, 0, 1);
    grid->addWidget(having, 1, 1);
    // The empty row takes the spare height, so the groups stay together at the top.
    grid->setRowStretch(3, 1);

    // Comes last because it writes to every control created above.
    LoadLayout(layout_);
}

bool TfmSQLBuilderOptions::Execute(TStatementLayout& layout, QWidget* parent) {
    TfmSQLBuilderOptions dialog(layout, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The lambdas capture the struct by value, so they do not depend on the caller's copy. Each
// connection ends when its receiver, the box it acts on, is destroyed.
void TfmSQLBuilderOptions::Connect(const TConditionBoxes& boxes) {
    connect(boxes.topMost, &QCheckBox::toggled, boxes.rest, [boxes](bool on) {
        // Without this a ticked but disabled "rest" would survive, and NewLineValue(), which looks
        // at it first, would still return 3.
        if (!on)
            boxes.rest->setChecked(false);
        // Needed even though clearing "rest" updates the boxes too: when "rest" was already clear,
        // or "top-most" was just ticked, that signal does not come.
        UpdateEnabled(boxes);
    });
    connect(boxes.rest, &QCheckBox::toggled, boxes.indent, [boxes] { UpdateEnabled(boxes); });
}

// A disabled indent keeps its number, and ControlsLayout() still stores it.
void TfmSQLBuilderOptions::UpdateEnabled(const TConditionBoxes& boxes) {
    boxes.rest->setEnabled(boxes.topMost->isChecked());
    boxes.indent->setEnabled(boxes.rest->isChecked());
}

void TfmSQLBuilderOptions::LoadNewLine(const TConditionBoxes& boxes, int newLine, int indent) {
    // 1 and 2 both tick only "top-most". An opened 1 is therefore written back as 2, which the
    // generator treats the same way.
    boxes.topMost->setChecked(newLine >= 1 && newLine <= 3);
    boxes.rest->setChecked(newLine == 3);
    boxes.indent->setValue(indent);
    // The boxes signal only a change. Loading 0 into a new dialog changes neither, so this call
    // alone disables "rest" and the indent.
    UpdateEnabled(boxes);
}

int TfmSQLBuilderOptions::NewLineValue(const TConditionBoxes& boxes) {
    if (boxes.rest->isChecked())
        return 3;
    return boxes.topMost->isChecked() ? 2 : 0;
}

void TfmSQLBuilderOptions::LoadLayout(const TStatementLayout& layout) {
    cbMainPartNewLine->setChecked(layout.MainPartNewLine);
    cbKeywordsNewLine->setChecked(layout.KeywordsNewLine);
    sePartIndent->setValue(layout.PartIndent);
    seGlobalIndent->setValue(layout.GlobalIndent);
    cbSelectItemNewLine->setChecked(layout.SelectItemNewLine);
    cbFromObjectNewLine->setChecked(layout.FromObjectNewLine);
    cbFromJoinNewLine->setChecked(layout.FromJoinNewLine);
    LoadNewLine(where_, layout.WhereNewLine, layout.WhereIndent);
    cbGroupItemNewLine->setChecked(layout.GroupItemNewLine);
    LoadNewLine(having_, layout.HavingNewLine, layout.HavingIndent);
    cbOrderItemNewLine->setChecked(layout.OrderItemNewLine);
}

TStatementLayout TfmSQLBuilderOptions::ControlsLayout() const {
    TStatementLayout layout;
    layout.MainPartNewLine = cbMainPartNewLine->isChecked();
    layout.KeywordsNewLine = cbKeywordsNewLine->isChecked();
    layout.PartIndent = sePartIndent->value();
    layout.GlobalIndent = seGlobalIndent->value();
    layout.SelectItemNewLine = cbSelectItemNewLine->isChecked();
    layout.FromObjectNewLine = cbFromObjectNewLine->isChecked();
    layout.FromJoinNewLine = cbFromJoinNewLine->isChecked();
    layout.WhereNewLine = NewLineValue(where_);
    layout.WhereIndent = where_.indent->value();
    layout.GroupItemNewLine = cbGroupItemNewLine->isChecked();
    layout.HavingNewLine = NewLineValue(having_);
    layout.HavingIndent = having_.indent->value();
    layout.OrderItemNewLine = cbOrderItemNewLine->isChecked();
    return layout;
}

bool TfmSQLBuilderOptions::OKBtnClick() {
    layout_ = ControlsLayout();
    return true;
}

}  // namespace kestrava::shell
