// TSFImporterDM: the target module of the Salesforce kind. Each row becomes
// one JSON object of its non-key fields, written to the object TargetTable
// through TSalesForceAPI: insert by POST, update (a key of type id) or upsert
// (a key on an external-id field) by PATCH, delete by DELETE and the
// existence test by GET, each addressing the record through the one field
// marked Key.
//
// Row failures count in Errors and are logged; they never raise.
//
// Threading: as TImporterDM.
#pragma once

#include <QString>

#include "engine/targets/importer_dm.h"
#include "services/salesforce/salesforce_api.h"

namespace kestrava {

class TSFImporterDM : public TImporterDM {
  public:
    // Validates a non-empty value by its field's length and buffers the field.
    bool AssignFieldValue(TZUBFieldDef& F) override;
    TZUBFieldDefs GetFieldsForTable(const QString& tablename) override;
    // Refuses more than one key field unless the transformation is ttADD.
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // True when the keyed record exists; a record the service does not know
    // is absent, any other failure sets KeyCheckFailed.
    bool CheckUpdateKey() override;
    bool LoadData() override;
    bool UpdateData() override;
    bool DeleteData() override;

    // True when the last update addressed its record by an external id.
    bool UseUpsert() const { return FUseUpsert; }
    // The client of the module (its HTTP settings).
    TSalesForceAPI& SFAPI() { return FSFAPI; }

  private:
    void PassCredentials();
    // The key field's value; `ExternalIdField` its name when the key is not
    // of type id (FUseUpsert then set). Empty without a key field.
    QString GetRecordAddress(QString& ExternalIdField);
    // The non-key fields as a JSON object.
    QByteArray RowJson() const;
    // Starts a new row's buffer when the driver has moved on to another row
    // (a row rejected while its fields were assigned is never written).
    void StartRowBuffer();
    bool RowFailed(const QString& Error, const QString& Detail);

    TSalesForceAPI FSFAPI;
    TZUBFieldDefs FRowBuffer;
    std::int64_t FBufferRecordNo = -1;
    bool FUseUpsert = false;
};

}  // namespace kestrava
