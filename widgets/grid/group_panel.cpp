/*
 * Draws the grouping fields of a grid as a row of chips and turns clicks and drops into changes of
 * its TGroupingModel. The panel keeps no grouping of its own: a drop or a chip's click only calls
 * the model, whose GroupsChanged signal runs Refresh to rebuild the chips. So chips_ follows the
 * order of GroupFields(), and code that matches the two by index relies on that.
 */
#include "widgets/grid/group_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "widgets/grid/data_grid.h"
#include "widgets/grid/grid_messages.h"
#include "widgets/grid/grouping_model.h"
#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

TGroupPanel::TGroupPanel(TDataGrid* grid, QWidget* parent) : QFrame(parent), grid_(grid) {
    setObjectName(QStringLiteral("GroupPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(4, 3, 4, 3);
    row_->setSpacing(4);
    hint_ = new QLabel(QString::fromUtf8(messages::kGroupPanelHint), this);
    hint_->setEnabled(false);
    row_->addWidget(hint_);
    row_->addStretch(1);
    grid->groupPanel_ = this;
    connect(&grid->Grouping(), &TGroupingModel::GroupsChanged, this, &TGroupPanel::Refresh);
    hide();
}

bool TGroupPanel::DropField(int field, const QPoint& globalPos) {
    const QPoint at = mapFromGlobal(globalPos);
    if (!grid_ || !isVisible() || !rect().contains(at))
        return false;
    // Before the first chip whose middle lies right of the drop.
    int position = 0;
    const std::vector<int>& fields = grid_->Grouping().GroupFields();
    // The dragged field's own chip isn't counted, because AddGroupField takes the field out before
    // it inserts at position. With chips A, B, C centred at 30, 90 and 150, dropping A at 100
    // counts only B, so position is 1 and the order becomes B, A, C.
    for (size_t i = 0; i < chips_.size(); ++i) {
        if (fields[i] != field && chips_[i]->geometry().center().x() < at.x())
            ++position;
    }
    grid_->Grouping().AddGroupField(field, position);
    return true;
}

QToolButton* TGroupPanel::RemoveButton(int field) const {
    if (!grid_)
        return nullptr;
    const std::vector<int>& fields = grid_->Grouping().GroupFields();
    for (size_t i = 0; i < fields.size() && i < chips_.size(); ++i) {
        if (fields[i] == field)
            return chips_[i];
    }
    return nullptr;
}

void TGroupPanel::Refresh() {
    // A chip may be the sender of the click that got here.
    for (QToolButton* chip : chips_) {
        row_->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    if (!grid_)
        return;
    const TMemTable* table = grid_->DataSet();
    const std::vector<int>& fields = grid_->Grouping().GroupFields();
    hint_->setVisible(fields.empty());
    for (size_t i = 0; i < fields.size(); ++i) {
        const int field = fields[i];
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("GroupField%1").arg(field));
        const QString name = table ? table->DisplayName(field) : QString();
        chip->setText(name + QStringLiteral("  \u00D7"));
        chip->setToolTip(QString::fromUtf8(messages::kRemoveGroup));
        chip->setAccessibleName(QString::fromUtf8(messages::kUngroupColumn).arg(name));
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The hint stays in the layout at index 0 even while hidden, so chip i goes to i + 1 and
        // the stretch stays last.
        row_->insertWidget(int(i) + 1, chip);
        connect(chip, &QToolButton::clicked, this, [this, field] {
            if (grid_)
                grid_->Grouping().RemoveGroupField(field);
        });
        chips_.push_back(chip);
    }
}

}  // namespace kestrava::shell
