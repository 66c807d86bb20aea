// TSlemmaImporterDM: the target module of the Slemma kind. Every row of a
// job becomes one line of a temporary CSV file (UTF-8, CR LF, a header line
// of the field names, "," between values, "." as decimal point, time
// stamps as "YYYY-MM-DD HH:NN:SS"); the finish uploads the file into the
// data source TargetTable ("name=schema key") through the process-wide
// TSlemmaRestDM and removes it. A transformation of ttADD adds the rows to
// the source; any other replaces its rows. A value holding ",", a double
// quote or a line break is quoted, the quote doubled.
//
// Nothing is uploaded by a job that was stopped or failed, nor by a check:
// replacing a data source with part of the rows would lose the rest.
// Deleting is refused at the start.
//
// Threading: as TImporterDM; the global Slemma module is locked while it is
// used.
#pragma once

#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <vector>

#include "engine/targets/importer_dm.h"
#include "reader/textio/zub_file_writer.h"

namespace kestrava {

class TSlemmaRestDM;

class TSlemmaImporterDM : public TImporterDM {
  public:
    // An empty value passes as it is; others through the field's routine.
    bool AssignFieldValue(TZUBFieldDef& F) override;
    // The schema of the data source `tablename`, with each field's type
    // class from its type name; time stamps get the mask
    // "YYYY-MM-DD HH:NN:SS.FFF".
    TZUBFieldDefs GetFieldsForTable(const QString& tablename) override;
    // Creates the upload file and writes its header line. Refuses ttDELETE.
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // Rows are never matched: a data source offers no key look-up.
    bool CheckUpdateKey() override { return false; }
    // Writes the row's line.
    bool LoadData() override;
    bool UpdateData() override { return LoadData(); }
    bool DeleteData() override { return false; }
    // Uploads the file and removes it; an upload error adds one to Errors
    // and becomes the text.
    bool FinishLoad(QString& Error) override;
    // Gives each field its type class and assignment routine.
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TableName) override;

    // The upload file while the load runs; empty otherwise.
    QString FileName() const { return FFileName; }

  private:
    using TAssignment = bool (TSlemmaImporterDM::*)(TZUBFieldDef&);

    void PassCredentials(TSlemmaRestDM& Module) const;
    bool AssignFloat(TZUBFieldDef& F);
    bool AssignTimeStamp(TZUBFieldDef& F);
    bool AssignText(TZUBFieldDef& F);
    // `Values` as one line of the file.
    void WriteLine(const QStringList& Values);
    // Closes and removes the upload file.
    void DropFile();

    std::vector<TAssignment> FAssigmentFunctions;
    // The schema of the target, sent with the upload.
    TZUBFieldDefs FSchema;
    std::unique_ptr<QTemporaryFile> FFile;
    QString FFileName;
    std::unique_ptr<TZubFileWriter> FTargetFile;
};

}  // namespace kestrava
