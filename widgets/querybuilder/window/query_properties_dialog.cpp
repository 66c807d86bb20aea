/*
 * Edits the DISTINCT flag and union operator of one union part, and the row limit that belongs to
 * the whole query. The constructor builds the widgets and fills them from the query; Apply copies
 * their state into the query it is given, so the query stays as it was until a caller runs Apply.
 * Both use the part index with at(), so it must name an existing part.
 */
#include "widgets/querybuilder/window/query_properties_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include "widgets/querybuilder/window/window_messages.h"

namespace kestrava::shell {

namespace {
// The combo box shows these entries and Apply stores the chosen text itself, so each must be the
// operator as the query model holds it.
const QStringList& UnionOperators() {
    static const QStringList ops{"UNION", "UNION ALL", "EXCEPT", "INTERSECT"};
    return ops;
}
}  // namespace

TQueryPropertiesDialog::TQueryPropertiesDialog(const TQuery& query, int part, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(querybuilder_window_messages::QueryPropertiesCaption());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbDistinct = new QCheckBox(QStringLiteral("&Distinct rows"), this);
    form->addRow(cbDistinct);
    cbUnionOperator = new QComboBox(this);
    cbUnionOperator->addItems(UnionOperators());
    form->addRow(QStringLiteral("&Union operator:"), cbUnionOperator);
    cbRowLimit = new QCheckBox(QStringLiteral("&Limit rows to"), this);
    seRowLimit = new QSpinBox(this);
    seRowLimit->setRange(0, 1000000000);
    form->addRow(cbRowLimit, seRowLimit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbRowLimit, &QCheckBox::toggled, seRowLimit, &QWidget::setEnabled);

    const TUnionPart& p = query.Parts.at(part);
    cbDistinct->setChecked(p.Distinct);
    // The first part has no operator of its own.
    cbUnionOperator->setEnabled(part > 0);
    // An operator missing from the list gives index -1, which max turns into 0, so the box shows
    // UNION.
    if (part > 0)
        cbUnionOperator->setCurrentIndex(
            std::max<int>(0, UnionOperators().indexOf(p.UnionOperator)));
    cbRowLimit->setChecked(query.RowLimit >= 0);
    // A negative limit means none; the box then offers 100 as a starting value, while 0 is a real
    // limit and is shown as 0.
    seRowLimit->setValue(query.RowLimit >= 0 ? int(query.RowLimit) : 100);
    // setChecked(false) on a fresh check box emits no toggled signal, so the spin box has to be
    // disabled here.
    seRowLimit->setEnabled(query.RowLimit >= 0);
}

void TQueryPropertiesDialog::Apply(TQuery& query, int part) const {
    TUnionPart& p = query.Parts.at(part);
    p.Distinct = cbDistinct->isChecked();
    if (part > 0)
        p.UnionOperator = cbUnionOperator->currentText();
    query.RowLimit = cbRowLimit->isChecked() ? seRowLimit->value() : -1;
}

}  // namespace kestrava::shell
