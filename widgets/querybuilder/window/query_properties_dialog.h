// "Query Properties" of the active union part: DISTINCT, the union operator
// that joins it to the part before, and the row limit of the query.
//
// Threading: main thread only.
#pragma once

#include <QDialog>

#include "widgets/querybuilder/query_model.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace kestrava::shell {

class TQueryPropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows `part` of `query`; Apply() writes the choices back.
    TQueryPropertiesDialog(const TQuery& query, int part, QWidget* parent = nullptr);
    void Apply(TQuery& query, int part) const;

    QCheckBox* cbDistinct;
    QComboBox* cbUnionOperator;
    QCheckBox* cbRowLimit;
    QSpinBox* seRowLimit;
};

}  // namespace kestrava::shell
