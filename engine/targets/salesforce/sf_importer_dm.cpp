/*
 * Writes rows to a Salesforce object with one request per row. The fields assigned for a source
 * record gather in FRowBuffer; LoadData, UpdateData or DeleteData then builds the JSON or the
 * record address from them, sends it through FSFAPI and empties the buffer. CheckUpdateKey only
 * reads the buffer, so the insert or update after it still finds the row. StartLoad has to come
 * first, since it passes the credentials and resets the buffer.
 */
#include "engine/targets/salesforce/sf_importer_dm.h"

#include "engine/engine_messages.h"
#include "engine/targets/salesforce/sf_target_messages.h"
#include "platform/rtl/exception.h"
#include "services/salesforce/salesforce_messages.h"
#include "services/web/json_answer.h"

namespace kestrava {

// Called for the field list as well as for the load, because either may be the first to need the
// service.
void TSFImporterDM::PassCredentials() {
    FSFAPI.Client_id = FConnection.Client_id;
    FSFAPI.Security_Token = FConnection.Security_Token;
    FSFAPI.Client_Secret = FConnection.Client_Secret;
    FSFAPI.Environment = FConnection.Environment;
    FSFAPI.Username = FConnection.UserName;
    FSFAPI.Password = FConnection.Password;
}

// Keeps the buffer while the record number stays the same, so calling it repeatedly within a row
// is harmless. If record 5 is refused at its second field, the first one is still buffered and is
// dropped when record 6 begins.
void TSFImporterDM::StartRowBuffer() {
    if (FBufferRecordNo != SourceRecordNo) {
        FRowBuffer.clear();
        FBufferRecordNo = SourceRecordNo;
    }
}

bool TSFImporterDM::AssignFieldValue(TZUBFieldDef& F) {
    StartRowBuffer();
    // Null and empty values skip the length check but are still buffered, so they are sent as null
    // and "".
    if (!F.ValueIsNull && !F.StrValue.isEmpty() && !TImporterDM::AssignFieldValue(F)) {
        return false;
    }
    FRowBuffer.push_back(F);
    return true;
}

TZUBFieldDefs TSFImporterDM::GetFieldsForTable(const QString& tablename) {
    PassCredentials();
    return FSFAPI.GetFieldsForTable(tablename);
}

bool TSFImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    const bool ok = TImporterDM::StartLoad(Options, Error);
    if (!ok) {
        return false;
    }
    // A record address has room for one key value. Inserts use no address, so they may have
    // several keys marked.
    if (FConnection.TransformationType != TTransformationType::ttADD && FKeyCount > 1) {
        Error = msg::kMoreThanOneUpdateKey;
        return false;
    }
    PassCredentials();
    FRowBuffer.clear();
    // Without this, a new load whose first record number equals the last one of the previous load
    // would not count as a new row.
    FBufferRecordNo = -1;
    return ok;
}

// Takes the first field marked Key. A key Ext__c of type STRING sets FUseUpsert and returns its
// name; a key of type ID, in either case, leaves the name empty.
QString TSFImporterDM::GetRecordAddress(QString& ExternalIdField) {
    FUseUpsert = false;
    ExternalIdField.clear();
    for (const TZUBFieldDef& f : FRowBuffer) {
        if (f.Key) {
            if (f.DataType.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0) {
                FUseUpsert = true;
                ExternalIdField = f.FieldName;
            }
            return f.StrValue;
        }
    }
    return {};
}

QByteArray TSFImporterDM::RowJson() const {
    web::Json row = web::Json::object();
    for (const TZUBFieldDef& f : FRowBuffer) {
        // The key is left out even for an insert.
        if (!f.Key) {
            row[f.FieldName.toStdString()] =
                f.ValueIsNull ? web::Json(nullptr) : web::Json(f.StrValue.toStdString());
        }
    }
    // Invalid UTF-8 is replaced instead of making dump throw.
    return QByteArray::fromStdString(row.dump(-1, ' ', false, web::Json::error_handler_t::replace));
}

bool TSFImporterDM::RowFailed(const QString& Error, const QString& Detail) {
    ++FErrors;
    WriteLog(msg::kError, LogValue(Error));
    WriteLog(msg::kWarning, Detail);
    FRowBuffer.clear();
    return false;
}

bool TSFImporterDM::CheckUpdateKey() {
    StartRowBuffer();
    QString field;
    const QString address = GetRecordAddress(field);
    // Without a key, or with an empty key value, the record counts as absent and no request is
    // made.
    if (address.isEmpty()) {
        return false;
    }
    try {
        return FSFAPI.RecordExists(FConnection.TargetTable, address, field);
    } catch (const rtl::Exception& e) {
        // Unknown is not absent: the row is rejected rather than inserted.
        ++FErrors;
        WriteLog(msg::kError,
                 LogValue(QString::fromLatin1(salesforce::messages::kGetRecordError) + e.message()));
        FReport.KeyCheckFailed = true;
        return false;
    }
}

bool TSFImporterDM::LoadData() {
    StartRowBuffer();
    if (FRowBuffer.empty()) {
        return false;
    }
    const QByteArray json = RowJson();
    QString error;
    if (!FSFAPI.AddRecord(FConnection.TargetTable, json, error)) {
        return RowFailed(error, msg::JsonDetail(QString::fromUtf8(json)));
    }
    FRowBuffer.clear();
    return true;
}

bool TSFImporterDM::UpdateData() {
    StartRowBuffer();
    // One field cannot be both the address and a value to change, so nothing is sent. This is
    // logged as a warning and does not raise FErrors.
    if (FRowBuffer.size() < 2) {
        if (!FRowBuffer.empty()) {
            WriteLog(msg::kWarning, msg::RecordFailed(SourceRecordNo, msg::kOnlyKeyToUpdate));
        }
        FRowBuffer.clear();
        return false;
    }
    const QByteArray json = RowJson();
    QString field;
    const QString address = GetRecordAddress(field);
    QString error;
    if (!FSFAPI.UpdateRecord(FConnection.TargetTable, address, json, error, field)) {
        return RowFailed(error, msg::JsonDetail(QString::fromUtf8(json)));
    }
    FRowBuffer.clear();
    return true;
}

// Needs only the address; buffered fields other than the key are ignored.
bool TSFImporterDM::DeleteData() {
    StartRowBuffer();
    if (FRowBuffer.empty()) {
        return false;
    }
    QString field;
    const QString address = GetRecordAddress(field);
    QString error;
    if (!FSFAPI.DeleteRecord(FConnection.TargetTable, address, error, field)) {
        return RowFailed(error, msg::IdDetail(address));
    }
    FRowBuffer.clear();
    return true;
}

}  // namespace kestrava
