/*
 * Collects the rows of a job in a temporary CSV file and hands it to the service in one piece at
 * the end. SetFieldsList picks a conversion for each field, AssignFieldValue runs it on each
 * value, and LoadData joins the results into a line. StartLoad has to open the writer before rows
 * arrive; FinishLoad closes it, uploads or gives up, and removes the file either way.
 * GetFieldsForTable must have run before the finish, because the schema it keeps in FSchema
 * describes the uploaded columns.
 */
#include "engine/targets/slemma/slemma_importer_dm.h"

#include <QDir>

#include "core/tools/enum_texts.h"
#include "engine/engine_messages.h"
#include "engine/targets/slemma/slemma_target_messages.h"
#include "platform/rtl/format_settings.h"
#include "services/slemma/slemma_rest_dm.h"

namespace kestrava {

namespace {

QString CsvValue(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
        !value.contains(u'\n')) {
        return value;
    }
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: Bob "B" becomes "Bob ""B""".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

// The caller must hold Module.Mutex(), since other jobs write the same members.
void TSlemmaImporterDM::PassCredentials(TSlemmaRestDM& Module) const {
    Module.App_ID = FConnection.Client_id;
    Module.Client_Secret = FConnection.Client_Secret;
    Module.Permanent_Token = FConnection.Security_Token;
}

bool TSlemmaImporterDM::AssignFieldValue(TZUBFieldDef& F) {
    if (F.StrValue.isEmpty()) {
        return true;
    }
    // ArrayID must be the field's position in the list given to SetFieldsList, which stores one
    // routine per field in that order; at() throws for an index outside it.
    return (this->*FAssigmentFunctions.at(std::size_t(F.ArrayID)))(F);
}

bool TSlemmaImporterDM::AssignFloat(TZUBFieldDef& F) {
    if (!TImporterDM::AssignFieldValue(F)) {
        return false;
    }
    // The base class has seen the value with the locale's separator still in it; only then is
    // "1,5" turned into "1.5" for the file.
    if (!F.StrValue.isEmpty()) {
        F.StrValue.replace(rtl::DefaultFormatSettings().decimalSeparator, u'.');
    }
    return true;
}

bool TSlemmaImporterDM::AssignTimeStamp(TZUBFieldDef& F) {
    // The text is rebuilt from TimeStampValue, whatever form StrValue had; a zero time stamp
    // becomes an empty value.
    F.StrValue = IsZeroTimeStamp(F.TimeStampValue)
                     ? QString()
                     : QString::fromLatin1(SQLTimeStampToAnsiStr(F.TimeStampValue));
    return true;
}

bool TSlemmaImporterDM::AssignText(TZUBFieldDef&) {
    return true;
}

TZUBFieldDefs TSlemmaImporterDM::GetFieldsForTable(const QString& tablename) {
    TSlemmaRestDM& module = SlemmaModule();
    {
        const std::lock_guard lock(module.Mutex());
        PassCredentials(module);
        module.GetSchemaInfo(tablename);
        // Copied under the lock, because another job may overwrite the module's Fields as soon as
        // it is released.
        FSchema = module.Fields;
    }
    // The type classes and masks go into a copy, so FSchema keeps the fields as the service
    // described them.
    TZUBFieldDefs fields = FSchema;
    for (TZUBFieldDef& f : fields) {
        f.ValFieldType = TypeNameToFieldType(f.DataType);
        f.FieldType = f.ValFieldType;
        if (f.ValFieldType == TZubFieldType::dftTimeStamp) {
            f.Format = QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF");
        }
    }
    return fields;
}

void TSlemmaImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TableName) {
    // The type class first, so that the validators follow it.
    for (TZUBFieldDef& f : FieldsList) {
        f.Mandatory = false;
        f.ValFieldType = TypeNameToFieldType(f.DataType);
    }
    TImporterDM::SetFieldsList(FieldsList, TableName);
    // The list can be set more than once; routines left from an earlier list would shift the
    // positions that ArrayID points to.
    FAssigmentFunctions.clear();
    for (const TZUBFieldDef& f : FieldsList) {
        switch (f.ValFieldType) {
            case TZubFieldType::dftFloat:
                FAssigmentFunctions.push_back(&TSlemmaImporterDM::AssignFloat);
                break;
            case TZubFieldType::dftTimeStamp:
                FAssigmentFunctions.push_back(&TSlemmaImporterDM::AssignTimeStamp);
                break;
            default:
                FAssigmentFunctions.push_back(&TSlemmaImporterDM::AssignText);
                break;
        }
    }
}

void TSlemmaImporterDM::WriteLine(const QStringList& Values) {
    QString line;
    for (qsizetype i = 0; i < Values.size(); ++i) {
        if (i > 0) {
            line += FTargetFile->Delimiter();
        }
        line += CsvValue(Values[i]);
    }
    FTargetFile->WriteLine(line);
}

bool TSlemmaImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    FOptions = Options;
    FReport = {};
    FErrors = 0;
    ExecutionAborted = false;
    if (FConnection.TransformationType == TTransformationType::ttDELETE) {
        Error = msg::kSlemmaCannotDelete;
        return false;
    }
    // Removes what an earlier run of this object may have left.
    DropFile();
    try {
        FConnection.FileEncoding = TZubFileEncoding::ftUTF8;
        FFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/~~XXXXXXXX.csv"));
        if (!FFile->open()) {
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(FFile->fileTemplate(), FFile->errorString()).toStdString());
        }
        // Only the file on disk and its name are wanted here: the writer opens it again by name,
        // and FFile deletes it when destroyed.
        FFile->close();
        FFileName = FFile->fileName();
        FTargetFile = std::make_unique<TZubFileWriter>(FFileName, TZubFileEncoding::ftUTF8, false);
        FTargetFile->SetNewLine(QStringLiteral("\r\n"));
        // CsvValue tests for the comma and the double quote on its own, so these settings must
        // agree with it.
        FConnection.Quote = QStringLiteral("\"");
        FConnection.Delimiter = QStringLiteral(",");
        FTargetFile->SetQuote(FConnection.Quote);
        FTargetFile->SetDelimiter(FConnection.Delimiter);
        QStringList names;
        for (const TZUBFieldDef& f : *FFieldsList) {
            names << f.FieldName;
        }
        WriteLine(names);
    } catch (const std::exception& e) {
        DropFile();
        Error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool TSlemmaImporterDM::LoadData() {
    if (!FTargetFile) {
        return false;
    }
    QStringList values;
    for (const TZUBFieldDef& f : *FFieldsList) {
        // Walks the same list as the header line, so values and names line up; null and empty text
        // look alike in the file.
        values << (f.ValueIsNull ? QString() : f.StrValue);
    }
    try {
        WriteLine(values);
    } catch (const std::exception& e) {
        // The file cannot take more: the job cannot go on.
        FReport.JobError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool TSlemmaImporterDM::FinishLoad(QString& Error) {
    // The start was refused or failed and has already given its error, so the finish adds none.
    if (!FTargetFile) {
        DropFile();
        return true;
    }
    bool ok = true;
    try {
        // The upload reads the file by name, so all buffered text must be on disk and the writer
        // closed first.
        FTargetFile->Flush();
        FTargetFile.reset();
        // Tested before the abort flag, so a check that was stopped still finishes without an
        // error.
        if (FOptions.CheckOnly) {
            // A check leaves the data source as it is.
        } else if (ExecutionAborted) {
            Error = msg::kSlemmaNotUploaded;
            ok = false;
        } else {
            TSlemmaRestDM& module = SlemmaModule();
            const std::lock_guard lock(module.Mutex());
            // Set again because another job may have put its own credentials into the module since
            // the schema was read.
            PassCredentials(module);
            // The reader may have read another source through the module.
            module.Fields = FSchema;
            module.LoadData(FConnection.TargetTable, FFileName,
                            FConnection.TransformationType == TTransformationType::ttADD);
        }
    } catch (const std::exception& e) {
        ++FErrors;
        Error = QString::fromUtf8(e.what());
        ok = false;
    }
    DropFile();
    return ok;
}

void TSlemmaImporterDM::DropFile() {
    // The writer goes first: some platforms refuse to delete a file that is still open.
    FTargetFile.reset();
    FFile.reset();
    FFileName.clear();
}

}  // namespace kestrava
