/*
 * Holds the default behaviour target modules share: it picks a validation per field, checks that a
 * load has the keys it needs, and gathers errors into the report the driver takes. The connection
 * has to be set before the field list, because the choice of validations reads it, and the field
 * list before StartLoad, which counts its keys. Log entries and row texts go out through callbacks
 * and are dropped when none is set.
 */
#include "engine/targets/importer_dm.h"

#include <iterator>

#include "core/tools/text_tools.h"
#include "engine/engine_messages.h"

namespace kestrava {

// Each entry that is neither warning nor information adds one to FErrors, however many rows it
// covers, and sets FFailed, which makes CommitOrRollBack roll back an open transaction. The row
// count goes to the one figure its fate selects.
void TImporterDM::TakeLoadReports(TLoadReports& Reports) {
    for (TLoadReports::TReport& r : Reports.Take()) {
        if (r.warning || r.information) {
            WriteLog(r.warning ? msg::kWarning : msg::kInformation, r.logLine);
            continue;
        }
        ++FErrors;
        FFailed = true;
        WriteLog(msg::kError, r.logLine);
        switch (r.fate) {
            case TLoadReports::TFate::Rejected:
                FReport.LostRows += std::int32_t(r.rows);
                break;
            case TLoadReports::TFate::NotLoaded:
                FReport.UnloadedRows += std::int32_t(r.rows);
                break;
            case TLoadReports::TFate::Unknown:
                FReport.UnknownRows += std::int32_t(r.rows);
                break;
        }
        for (std::size_t i = 0; i < r.lost.rows(); ++i) {
            QString line = FOptions.RejectedLine(r.lost, i);
            // An empty line adds no text, so LostRowTexts can be shorter than LostRows.
            if (!line.isEmpty()) {
                FReport.LostRowTexts.push_back(std::move(line));
            }
        }
        // An entry without a job error leaves this empty, so a later entry can still supply the
        // first real one.
        if (FReport.JobError.isEmpty()) {
            FReport.JobError = r.jobError;
        }
    }
}

// Quotes and prefix are derived here once; for a BDE table "orders" the prefix is "orders.".
void TImporterDM::SetConnection(const TWriterConnection& Value) {
    FConnection = Value;
    FSQ = GetOpenQuote(FConnection);
    FEQ = GetCloseQuote(FConnection);
    FP = FConnection.ConnectionType == TDataTargetType::dtBDE ? FConnection.TargetTable + u'.'
                                                              : QString();
}

bool TImporterDM::AssignFieldValue(TZUBFieldDef& F) {
    // ArrayID is the index SetFieldsList gave the field; at() throws for one outside the list.
    return FValidationFunctions.at(static_cast<std::size_t>(F.ArrayID))(F);
}

bool TImporterDM::TakesEveryValue(const TZUBFieldDef&) const {
    return false;
}

bool TImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    FOptions = Options;
    FReport = {};
    FErrors = 0;
    FKeyCount = 0;
    // Plain inserts need no key. Otherwise, with two key fields of which one is unmapped,
    // FKeyCount is 1 and the load may start; with both unmapped it is refused.
    if (FConnection.TransformationType != TTransformationType::ttADD) {
        for (const TZUBFieldDef& f : *FFieldsList) {
            // An unmapped key takes no part in the WHERE clause.
            if (f.Key && f.MappingType != TFieldMapingType::fmtNotMapped) {
                ++FKeyCount;
            }
        }
        if (FKeyCount == 0) {
            Error = msg::kNoUpdateKey;
            return false;
        }
    }
    ExecutionAborted = false;
    return true;
}

bool TImporterDM::CheckData(TZUBFieldDefs& Data) {
    bool ok = true;
    for (TZUBFieldDef& f : Data) {
        // The call stands before "&& ok" so that a field is still checked after an earlier one
        // failed.
        ok = AssignFieldValue(f) && ok;
    }
    return ok;
}

bool TImporterDM::FinishLoad(QString&) {
    return true;
}

void TImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString&) {
    // Setting ttADD here also spares a stored procedure the key check in StartLoad.
    if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
        FConnection.TransformationType = TTransformationType::ttADD;
    }
    FValidationFunctions.clear();
    FValidationFunctions.reserve(FieldsList.size());
    for (std::size_t i = 0; i < FieldsList.size(); ++i) {
        TZUBFieldDef& f = FieldsList[i];
        // Position and validation are stored in step, so reordering the list afterwards would pair
        // fields with the wrong checks.
        f.ArrayID = static_cast<std::int32_t>(i);
        f.Format = f.Format.toUpper();
        FValidationFunctions.push_back(ValidationFor(f));
    }
    FFieldsList = &FieldsList;
}

TValidateField TImporterDM::ValidationFor(const TZUBFieldDef& F) {
    return FValidation.Choose(F, CapacityOf(F),
                              FConnection.ConnectionType == TDataTargetType::dtSalesForce);
}

TColumnCapacity TImporterDM::CapacityOf(const TZUBFieldDef& F) const {
    return TFieldValidation::DefaultCapacity(F);
}

void TImporterDM::DoWriteToLog(const TLogMessage& Entry) {
    if (FWriteToLog) {
        FWriteToLog(Entry);
    }
}

void TImporterDM::WriteLog(const QString& Status, const QString& Message) {
    TLogMessage entry;
    entry.Status = Status;
    entry.MessageText = Message;
    DoWriteToLog(entry);
}

// Only a count of exactly 0 is a miss. It is logged as a warning and changes neither FErrors nor
// FFailed here.
bool TImporterDM::KeyMatched(qint64 rows) {
    if (rows == 0) {
        WriteLog(msg::kWarning, msg::RecordFailed(SourceRecordNo, msg::kNoRowMatched));
        return false;
    }
    return true;
}

void TImporterDM::WriteData(const QString& Data) {
    if (FWriteData) {
        FWriteData(Data);
    }
}

}  // namespace kestrava
