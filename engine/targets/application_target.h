// TApplicationImporterDM: the Application target, which hands every row to
// the host as one text: the values of the target fields in field order,
// joined by TAB, without quoting or escaping (a null value is empty). The
// fields are the names the host gives in ApplicationTargetFields.
//
// The host keeps no keys, so only ttADD is supported; a job with another
// transformation fails at its start.
//
// Threading: as TImporterDM.
#pragma once

#include <QString>

#include "engine/targets/importer_dm.h"

namespace kestrava {

class TApplicationImporterDM : public TImporterDM {
  public:
    // One STRING field per name of ApplicationTargetFields; the table name
    // is not used.
    TZUBFieldDefs GetFieldsForTable(const QString& TableName) override;
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // Hands the row text to onWriteData, when one is set; always true.
    bool LoadData() override;
    bool TakesEveryValue(const TZUBFieldDef& F) const override;
    // Not available at this target: each logs an error and returns false.
    bool CheckUpdateKey() override;
    bool UpdateData() override;
    bool DeleteData() override;

  protected:
    // Every value is accepted as it is.
    TValidateField ValidationFor(const TZUBFieldDef& F) override;

  private:
    bool RefuseKeyOperation();

    // The text of the current row.
    QString FRow;
};

}  // namespace kestrava
