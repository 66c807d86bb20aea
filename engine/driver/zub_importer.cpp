/*
 * Runs an import job: rows come from a reader, are filtered, mapped to target fields by a prepared
 * list of steps, and loaded through a target module, while figures and a log are kept. A start
 * resets the last job, configures target and reader, builds and compiles the steps, then opens the
 * load. The module can report on rows after it took them, so figures counted early are corrected
 * by later reports. The finish flushes, ends the load and writes the counts last. Steps point into
 * the target fields, so that list must stay in place while a job runs.
 */
#include "engine/driver/zub_importer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/tools/date_mask.h"
#include "core/tools/enum_texts.h"
#include "core/tools/system.h"
#include "core/tools/text_buffer.h"
#include "core/tools/text_tools.h"
#include "dbclients/odbc/odbc_driver_manager.h"
#include "engine/driver/engine_startup.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/expressions/compile_check.h"
#include "engine/expressions/expression_messages.h"
#include "engine/expressions/source_names.h"
#include "engine/targets/target_messages.h"
#include "engine/targets/target_modules.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/script/error.h"
#include "reader/data_reader.h"
#include "reader/sources/listeners/response_file.h"

namespace kestrava {

namespace {

// The lines of a SQL text without the blank lines around it.
QStringList TrimmedLines(const QStringList& lines) {
    // Blank lines inside the text are kept: "", "a", "", "b", "" becomes "a", "", "b". A text of
    // blanks must give an empty list, because split would return one empty string and the isEmpty
    // test on SqlBefore would then take it for a statement.
    const QString text = lines.join(u'\n').trimmed();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString RecordLine(std::int64_t recNo) {
    return QStringLiteral("Record/Line:") + QString::number(recNo);
}

QStringList SourceNames(const TFieldMaps& fields) {
    QStringList names;
    for (const TFieldMap& f : fields) {
        names << f.FieldName;
    }
    return names;
}

// The source value a step reads; expression steps read none, and a job may
// have no source field at all.
const QString& StepSource(const TFieldMaps& fields, std::int32_t id, const QString& none) {
    // An id of -1, a field without a source, turns into the largest std::size_t here. One bound
    // check therefore covers both an unmapped step and an id past the last field, and both get
    // `none`.
    const auto i = static_cast<std::size_t>(id);
    return i < fields.size() ? fields[i].Value : none;
}

QString OperationText(TTransformationType type) {
    switch (type) {
        case TTransformationType::ttDELETE:
            return QStringLiteral("Deleting Records");
        case TTransformationType::ttUPDATE:
            return QStringLiteral("Updating Records");
        case TTransformationType::ttADDONLY:
            return QStringLiteral("Inserting New Records");
        case TTransformationType::ttADD:
            return QStringLiteral("Inserting Records");
        case TTransformationType::ttADDUPDATE:
            return QStringLiteral("Inserting/Updating Records");
    }
    return QString();
}

bool IsDateOrTime(TZubFieldType type) {
    return type == TZubFieldType::dftDate || type == TZubFieldType::dftSmallDateTime ||
           type == TZubFieldType::dftTimeStamp || type == TZubFieldType::dftTime;
}

// The mask of a date or time field that has no Format: ISO date and time,
// with an optional fraction; a part the text does not reach stays 0.
QString IsoMask(TZubFieldType type) {
    return type == TZubFieldType::dftTime ? QStringLiteral("HH:NN:SS.FFF")
                                          : QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF");
}

// The current date-time, to the second, as value and as ISO text.
void SetToSysdate(TZUBFieldDef& TF) {
    // The clock is read once, so that the timestamp and the text come from the same moment. The
    // fraction is set to 0 because the text has no place for it.
    const rtl::TDateTime now = rtl::Now();
    const rtl::DateParts d = rtl::DecodeDate(now);
    const rtl::TimeParts t = rtl::DecodeTime(now);
    TF.TimeStampValue = TSQLTimeStamp{static_cast<std::int16_t>(d.year),
                                      static_cast<std::uint16_t>(d.month),
                                      static_cast<std::uint16_t>(d.day),
                                      static_cast<std::uint16_t>(t.hour),
                                      static_cast<std::uint16_t>(t.minute),
                                      static_cast<std::uint16_t>(t.second),
                                      0};
    TF.StrValue = rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), now);
    TF.ValueIsNull = false;
}

}  // namespace

// A host that creates a driver before loading the library's start-up still
// gets the function sets its expressions call, and its reader the table
// lister, which the reader takes when it is created.
std::unique_ptr<TDataReader> tZUBImporter::CreateReader(TRowReaderRegistry& registry) {
    InitializeImportEngine();
    return std::make_unique<TDataReader>(registry);
}

tZUBImporter::tZUBImporter(TRowReaderRegistry& registry)
    : FSourceFields(std::make_shared<TFieldMaps>()), DR(CreateReader(registry)) {
    // SetParameter writes by index without growing the list, so an entry for each parameter has to
    // exist from the start.
    for (int i = 0; i < kParameterCount; ++i) {
        FParameters.append(QString());
    }
    // The driver's own messages and those of the reader and the target module pass through here.
    // The first error is kept apart from the last one: ImportData uses the last as its reason when
    // a read fails without an exception. The host's callback runs after both are stored, so it can
    // already ask for them.
    FLog.SetOnWriteToLog([this](const TLogMessage& m) {
        FCurrentStatus = m.Status;
        FCurrentMessage = m.MessageText;
        if (m.Status == msg::kError) {
            FLastError = m.MessageText;
            if (FFirstError.isEmpty()) {
                FFirstError = m.MessageText;
            }
        }
        if (FWriteToLog) {
            FWriteToLog(m);
        }
    });
    DR->IsLookup = false;
    DR->JobWritesCounts = true;
    DR->CountNumberOfRecords = true;
    DR->SetonWriteToLog([this](const TLogMessage& m) { WriteToLog(m); });
    DR->onProgress = [this](TStatusInfo& value, bool& stop) { ReaderProgress(value, stop); };
    DR->onSourceChanged = [this] { ReaderSourceChanged(); };
    DR->onSetData = [this](const TTrValues& row) { HandleRow(row); };
    // Rows the target module still holds are loaded when the source has no more, and the report is
    // taken at once, so that late refusals enter the figures. FImporter can be empty, as a reader
    // exists before a target is chosen.
    DR->onRowsEnd = [this] {
        if (FImporter) {
            FImporter->FlushRows();
            TakeReport();
            TestJobError();
        }
    };
    // The script program is given the address of the stop flag itself, so a stop can end an
    // expression that is still running; that shows up as RunAborted in FilterRow and
    // AssignExpressionValue. The flag, the source fields and the parameters are handed over by
    // address and must outlive their use by FExpressions.
    FExpressions.Program().SetAbortFlag(&FStopRequested);
    FExpressions.SetSourceFields(FSourceFields.get());
    FExpressions.SetParameters(&FParameters);
    FExpressions.SetOnReadParameters([this] { WriteRowParameters(); });
    FExpressions.SetLog([this](const QString& status, const QString& text) {
        InternalSimpleWriteToLog(status, text);
    });
}

tZUBImporter::~tZUBImporter() {
    try {
        CloseLogFile();
    } catch (const std::exception&) {
        // The buffer could not be written out; nothing is left to report to.
    }
}

// FGoodScript is cleared first, so that a script that throws while it is decoded leaves the driver
// unable to start. The decoded source fields are assigned into the existing object and not put in
// a new one, since FExpressions holds its address.
void tZUBImporter::DecodeScript(const QStringList& Script) {
    FGoodScript = false;
    DecodeJobScript(Script, FParseConnection, FJob);
    *FSourceFields = FJob.SourceFields;
    FGoodScript = true;
}

void tZUBImporter::SetRConnection(const TReaderConnection& Value) {
    FJob.RConnection = Value;
    if (FGetRConnection) {
        FGetRConnection(FJob.RConnection);
    }
}

// The host's hook runs before the table name, the module and the load type are worked out, so
// these follow what stands in the stored connection after the hook. Each call drops the previous
// module and creates a new one. No module may result; ConfigureTarget then reports it at the
// start.
void tZUBImporter::SetWConnection(const TWriterConnection& Value) {
    TWriterConnection& w = FJob.WConnection;
    w = Value;
    if (FGetWConnection) {
        FGetWConnection(w);
    }
    // A three-part SQL Server name gets the connection's database as its
    // catalog.
    if (w.ConnectionType == TDataTargetType::dtSqlServer && !w.TargetTable.isEmpty()) {
        const qsizetype dot = w.TargetTable.indexOf(u'.');
        if (dot >= 0) {
            w.TargetTable = u'[' + w.Database + u']' + w.TargetTable.mid(dot);
        }
    }
    FImporter.reset();
    FImporter = TTargetModules::Create(w.ConnectionType);
    if (FImporter) {
        FImporter->SetConnection(w);
        FImporter->SetonWriteToLog([this](const TLogMessage& m) { WriteToLog(m); });
        BindWriteData();
    }
    // A stored procedure is called once per row, whatever the transformation
    // type: the module forces ADD and has no other statements.
    FLoadType = w.TableType == TTargetTableType::ttStoredProcedure ? TTransformationType::ttADD
                                                                   : w.TransformationType;
}

void tZUBImporter::SetonWriteData(TWriteData Value) {
    FWriteData = std::move(Value);
    BindWriteData();
}

// Called from both setters, so the host may set its callback before or after the connection. The
// wrapper reads FWriteData when a row is written; without a callback the module gets an empty
// function and not a wrapper around nothing.
void tZUBImporter::BindWriteData() {
    if (!FImporter) {
        return;
    }
    FImporter->SetonWriteData(
        FWriteData ? TWriteData([this](const QString& row) { FWriteData(row); }) : TWriteData());
}

bool tZUBImporter::StartImportData(QString& Error) {
    if (!FGoodScript) {
        return false;
    }
    // A stop requested before the start belongs to the previous job and is dropped here. This has
    // to happen before any step of the start, since the same flag can end a script.
    FStopRequested = false;
    FJobFailed = false;
    FFirstError.clear();
    bool ok = false;
    try {
        // An exception and a false result are treated alike by the caller: both leave a text in
        // Error, set FJobFailed and are logged through LogFailure, which does not throw for a log
        // that cannot be written.
        ok = DoStartImportData(Error);
    } catch (const std::exception& e) {
        Error = rtl::ExceptionMessage(e);
        LogFailure(Error);
    }
    FJobFailed = !ok;
    return ok;
}

bool tZUBImporter::DoStartImportData(QString& Error) {
    ResetJob();
    // The order is fixed and the first failure ends the chain. ConfigureTarget fills the target
    // fields and load options, ConfigureReader adds to those options, BindRowSteps builds steps
    // from the fields, and StartTarget opens the load once nothing is left that could refuse the
    // job.
    const bool started = ConfigureTarget(Error) && ConfigureReader(Error) && BindRowSteps(Error) &&
                         StartTarget(Error);
    if (!started) {
        LogFailure(Error);
    }
    return started;
}

// Puts back what one job leaves behind, so that a driver can run several jobs in turn. FRowsBound
// goes first: until StartTarget sets it again, SetApplicationSourceDataRow refuses rows. FKept is
// cleared with the figures, since TakeRollback subtracts one from the other.
void tZUBImporter::ResetJob() {
    // The last job's steps point into the fields this start replaces.
    FRowsBound = false;
    FPaObjects.clear();
    FFigures = {};
    FKept = {};
    FErrCount = 0;
    FCurRecNo = 0;
    FCurrentBlockNumber = 0;
    FAbandonedRows = 0;
    FRolledBack = false;
    FCountsWritten = false;
    FJobError.clear();
    FTargetRolledBack = false;
    FErrorLogInUse = false;
    FRefusedRecords.clear();
    FCancel = false;
    FLastError.clear();
    FDiscardRow = false;
    FRowStopped = false;
}

bool tZUBImporter::ConfigureTarget(QString& Error) {
    // FImporter is empty in two cases that need different messages: no target type was chosen, or
    // one was chosen that has no module.
    if (!FImporter) {
        Error = FJob.WConnection.ConnectionType == TDataTargetType::dtNone
                    ? msg::kNoTargetType
                    : msg::NoTargetModule(Ord(FJob.WConnection.ConnectionType));
        return false;
    }
    // A job that could map nothing fails before it reaches the target.
    if (FSourceFields->empty() || FJob.FieldBlocks.empty()) {
        Error = FSourceFields->empty() ? msg::kNoSourceFields : msg::kNoFieldBlocks;
        return false;
    }
    const TWriterConnection& w = FJob.WConnection;
    // A copy, because PrepareTargetFields appends to it. Appending to the job's own list would
    // repeat these warnings at the next start of the same script.
    QStringList warnings = FJob.Warnings;
    PrepareTargetFields(warnings);
    FImporter->SetFieldsList(FTargetFields, w.TargetTable);

    // The one start time of the job: it is shown in the status, becomes the system date parameter
    // and is the base of the rate in ReaderProgress.
    FTimeStart = QDateTime::currentDateTime();
    FStatusInfo.Target = w.TargetTable;
    FStatusInfo.Started = rtl::DateTimeToStr(rtl::QDateTimeToDateTime(FTimeStart));
    FStatusInfo.Records = QStringLiteral("0");
    FStatusInfo.RecSec = QStringLiteral("10");
    FStatusInfo.OperationType = OperationText(w.TransformationType);
    InternalSimpleWriteToLog(msg::kInformation, msg::kStarting);
    for (const QString& warning : warnings) {
        InternalSimpleWriteToLog(msg::kWarning, LogValue(warning));
    }

    // Built anew for each start. In a check the two SQL texts simply stay empty, which is how both
    // the module and the later log lines see that there is nothing to run before or after.
    FLoadOptions = {};
    FLoadOptions.ErrorLog = TJobLog::BulkCopyErrorFile(FLog.LogFile());
    FLoadOptions.AbortOnError = FJob.AbortOnError;
    FLoadOptions.CheckOnly = FCheckData;
    if (FCheckData) {
        // A check touches nothing of the target.
        InternalSimpleWriteToLog(msg::kInformation, msg::kCheckingData);
    } else {
        FLoadOptions.SqlBefore = TrimmedLines(FJob.SqlBefore);
        FLoadOptions.SqlAfter = TrimmedLines(FJob.SqlAfter);
    }
    return true;
}

bool tZUBImporter::ConfigureReader(QString& Error) {
    TReaderConnection& r = FJob.RConnection;
    if (r.ConnectionType != TDataSourceType::dsText) {
        r.CrossTable = false;
    }
    // The blocks must fit into the source fields. With 7 fields, FirstField 2, BlockLength 2 and 3
    // blocks, the last field used is 7: 7 + 1 is not less than 3 * 2 + 2, so the job goes on. With
    // 6 fields, 7 is less than 8 and the start fails. The product is taken in 64 bits so that
    // large settings do not wrap round and pass.
    if (r.CrossTable) {
        const auto n = static_cast<std::int64_t>(FSourceFields->size());
        // A first field of 0 would make the first block start before field 1.
        if (r.FirstField < 1 || n < r.FirstField ||
            n + 1 < static_cast<std::int64_t>(r.Blocks) * r.BlockLength + r.FirstField) {
            Error = msg::kWrongPivotParameters;
            return false;
        }
    }
    DR->SetConnection(r);
    DR->Previewing = FCheckData;
    // An HL7 listener that cannot answer must not start: its peers would
    // wait for answers that never come.
    if (r.ConnectionType == TDataSourceType::dsHL7) {
        Error = listeners::ResponseFileProblem(DR->Connection().ResponseFile);
        if (!Error.isEmpty()) {
            return false;
        }
    }
    DR->SetSourceFields(FSourceFields);
    DR->SetStatusInfo(FStatusInfo);
    DR->WriteRejected = FJob.WriteRejected;
    DR->SetRejectedFile(FRejectedFile);
    DR->WriteReaderName = false;
    // The module may refuse a row after the reader has moved on to others. These two functions let
    // it hold the source text of such rows and ask for their lines later; they are set when
    // rejected records are to be written, and otherwise stay empty.
    if (FJob.WriteRejected) {
        FLoadOptions.HoldRejectedRow = [this](TRejectedRows& rows) { DR->HoldRejectedRow(rows); };
        FLoadOptions.RejectedLine = [this](const TRejectedRows& rows, std::size_t row) {
            return DR->RejectedLineOf(rows, row);
        };
    }
    return true;
}

bool tZUBImporter::BindRowSteps(QString& Error) {
    const TWriterConnection& w = FJob.WConnection;
    InternalSimpleWriteToLog(msg::kInformation, msg::TargetTable(w.TargetTable));
    InternalSimpleWriteToLog(msg::kInformation, msg::TransformationTypeLine(
                                                    TransformationTypeToStr(w.TransformationType)));
    SetParameter(pCOMPUTERNAME, ComputerName());
    SetParameter(pOSUSERNAME, OSUserName());
    SetParameter(pDBUSERNAME, w.UserName);
    SetParameter(pBLOCKNUMBER, QStringLiteral("0"));
    SetParameter(pSYSTEM_DATE, FormatLogTime(rtl::QDateTimeToDateTime(FTimeStart)));

    // These steps depend on one another. The calculations must be rewritten before anything is
    // compiled, and BuildMappingProgram must have filled the step list before CheckMapping probes
    // the defaults in it and CompilePrograms stores a program in each expression step.
    PrepareFilter();
    PrepareCalculations();
    BuildMappingProgram();
    if (!CheckMapping(Error) || !CompilePrograms(Error)) {
        return false;
    }
    return true;
}

bool tZUBImporter::StartTarget(QString& Error) {
    const TDataSourceType source = FJob.RConnection.ConnectionType;
    // A listener answers each message: it must know the row is kept first,
    // and many peers share one commit.
    FLoadOptions.GroupCommit =
        (source == TDataSourceType::dsHL7 || source == TDataSourceType::dsHTTP) &&
        FImporter->CanCommitRows() && !FCheckData;
    DR->onCommitRows = nullptr;
    if (FLoadOptions.GroupCommit) {
        DR->onCommitRows = [this] { return CommitGroup(); };
    }
    const bool started = FImporter->StartLoad(FLoadOptions, Error);
    // Taken before the result is looked at, so that what the module reports about a failed start,
    // such as an error log in use, is not lost.
    TakeReport();
    if (!started) {
        return false;
    }
    if (!FLoadOptions.SqlBefore.isEmpty()) {
        InternalSimpleWriteToLog(msg::kInformation,
                                 FLoadOptions.SqlBefore.join(QStringLiteral("\r\n")));
    }
    // Set last, after everything that can fail. From here on SetApplicationSourceDataRow may
    // process rows, which needs the bound steps and an open load.
    FRowsBound = true;
    return true;
}

// Called by the reader to commit the rows of a group. The report is taken before the figures are
// copied to FKept, so that rows refused at the commit are not remembered as kept. A failed commit
// goes through TakeRollback, which returns the figures to the last commit that held. A job error
// or AbortOnError may end the job here, but the outcome still goes back to the reader.
TCommitOutcome tZUBImporter::CommitGroup() {
    QString error;
    TCommitOutcome outcome;
    outcome.kept = FImporter->CommitRows(error);
    // Rows refused at the commit count as rejected, not as rolled back.
    try {
        TakeReport();
    } catch (const std::exception& e) {
        // The rejected-records file could not be written.
        InternalSimpleWriteToLog(msg::kError, rtl::ExceptionMessage(e));
    }
    if (outcome.kept) {
        FKept = FFigures;
    } else {
        InternalSimpleWriteToLog(msg::kError, error);
        TakeRollback();
    }
    // A listener's record numbers are the reader's, one per message.
    outcome.refused = std::exchange(FRefusedRecords, {});
    TestJobError();
    TestAbortOnError();
    return outcome;
}

void tZUBImporter::PrepareTargetFields(QStringList& Warnings) {
    const QString& table = FJob.WConnection.TargetTable;
    FTargetFields = FImporter->GetFieldsForTable(table);
    // A block that names no column of the table is a warning and no failure; its mapping is simply
    // not used, because the loop below goes over the table's columns. Names are compared without
    // regard to case.
    for (const TFieldBlock& block : FJob.FieldBlocks) {
        const bool known = std::any_of(
            FTargetFields.begin(), FTargetFields.end(), [&block](const TZUBFieldDef& f) {
                return f.FieldName.compare(block.FieldName, Qt::CaseInsensitive) == 0;
            });
        if (!known) {
            Warnings << msg::UnknownTargetColumn(table, block.FieldName, block.Line);
        }
    }
    for (TZUBFieldDef& f : FTargetFields) {
        DecodeFieldBlock(FJob, f);
        // The id starts at -1 so that a field without a match reads as null. The loop does not
        // stop at a hit: if two source fields have the same key, the later one wins, for example
        // index 4 over index 1.
        f.MappedToId = -1;
        f.StrValue.clear();
        f.ErrorMessage.clear();
        const QString mappedTo = SourceFieldKey(f.MappedTo);
        for (std::size_t j = 0; j < FSourceFields->size(); ++j) {
            if (SourceFieldKey((*FSourceFields)[j].FieldName) == mappedTo) {
                f.MappedToId = static_cast<std::int32_t>(j);
            }
        }
        if (f.MappingType == TFieldMapingType::fmtMappedTo && f.MappedToId < 0) {
            const auto block = std::find_if(
                FJob.FieldBlocks.begin(), FJob.FieldBlocks.end(), [&f](const TFieldBlock& b) {
                    return b.FieldName.compare(f.FieldName, Qt::CaseInsensitive) == 0;
                });
            Warnings << msg::UnknownSourceField(f.FieldName, f.MappedTo,
                                                block == FJob.FieldBlocks.end() ? 0 : block->Line);
        }
    }
}

// Refuses a job that could run but could not do anything useful: one in which no field is mapped,
// or one with a default that its own Format cannot read. It reads the steps, so
// BuildMappingProgram must have run.
bool tZUBImporter::CheckMapping(QString& Error) const {
    const bool mapped = std::any_of(
        FTargetFields.begin(), FTargetFields.end(),
        [](const TZUBFieldDef& f) { return f.MappingType != TFieldMapingType::fmtNotMapped; });
    if (!mapped) {
        Error = msg::NothingMapped(FJob.WConnection.TargetTable);
        return false;
    }
    // A value that fails its Format takes the Default under Set To Default;
    // a Default that the Format cannot read either would end the job at the
    // first such row.
    for (const TPA& step : FPaObjects) {
        const TZUBFieldDef& f = *step.TF;
        if (step.AssignValueP2 != &tZUBImporter::AssignFormattedValue ||
            f.IfError != TOnErrorType::oeSetToDefault || f.Default.isEmpty()) {
            continue;
        }
        // The default is parsed into a copy, because the parse writes into the field it is given.
        // The real field must not carry a value before the first row.
        TZUBFieldDef probe = f;
        QString text = f.Default;
        try {
            StrToFieldTimeStamp(text, probe);
        } catch (const rtl::Exception& e) {
            Error =
                msg::BadDefault(f.FieldName, LogValue(f.Default), f.Format, LogValue(e.message()));
            return false;
        }
    }
    return true;
}

bool tZUBImporter::CompilePrograms(QString& Error) {
    script::Program& program = FExpressions.Program();
    for (TPA& step : FPaObjects) {
        const TZUBFieldDef& f = *step.TF;
        if (f.MappingType != TFieldMapingType::fmtCalculation &&
            f.MappingType != TFieldMapingType::fmtScript) {
            continue;
        }
        // A calculation keeps its text as written in MappedTo; a script runs as written.
        const QString& written =
            f.MappingType == TFieldMapingType::fmtCalculation ? f.MappedTo : f.Expression;
        // CompileError gets both texts: the rewritten one that will run and the one the user
        // wrote, which is the one to show in a message. It is asked first, so that a faulty text
        // ends the start with a reason that names the field.
        const QString reason = CompileError(program, f.Expression, written);
        if (!reason.isEmpty()) {
            Error = msg::CannotCompileCalculation(f.FieldName, reason);
            return false;
        }
        step.Program = program.Compile(f.Expression);
    }
    // The filter program is emptied even if this job has no filter, so that one from an earlier
    // job does not linger. ProcessRow decides by FFilter whether a filter runs at all.
    FFilterProgram = script::CompiledSource();
    if (!FFilter.isEmpty()) {
        const QString reason = CompileError(program, FFilter, FJob.Filter);
        if (!reason.isEmpty()) {
            Error = msg::CannotCompileFilter(reason);
            return false;
        }
        FFilterProgram = program.Compile(FFilter);
    }
    return true;
}

void tZUBImporter::PrepareFilter() {
    // A filter of blanks counts as no filter. FFilter then stays empty, and ProcessRow does not
    // evaluate anything for it.
    const QString filter = FJob.Filter.trimmed();
    FFilter =
        filter.isEmpty() ? QString() : RewriteSourceNames(FJob.Filter, SourceNames(*FSourceFields));
}

void tZUBImporter::PrepareCalculations() {
    const QStringList names = SourceNames(*FSourceFields);
    for (TZUBFieldDef& f : FTargetFields) {
        if (f.MappingType == TFieldMapingType::fmtCalculation) {
            // MappedTo has no source name to hold for a calculation, so it keeps the user's text
            // for messages while Expression takes the rewritten one. The copy has to come before
            // the rewrite.
            f.MappedTo = f.Expression;
            f.Expression = RewriteSourceNames(f.Expression, names);
        }
    }
}

// Turns the mapped fields into a flat list of steps, so that a row costs no decisions about
// mapping type or Format. AssignValue is what the row loop calls; AssignValueP2 stores the value
// with or without a mask. For a mapped source field the two are the same function, while an
// expression step computes first and then calls AssignValueP2. Fields with no mapping get no step.
void tZUBImporter::BuildMappingProgram() {
    FPaObjects.clear();
    FIsoMaskFields.clear();
    for (TZUBFieldDef& f : FTargetFields) {
        TPA step;
        step.TF = &f;
        if (f.MappingType == TFieldMapingType::fmtMappedTo) {
            // A field mapped to no source field reads no value: it is null,
            // and its IfNull decides.
            step.MappedToId = f.MappedToId;
        } else if (f.MappingType == TFieldMapingType::fmtCalculation ||
                   f.MappingType == TFieldMapingType::fmtScript) {
            step.AssignValue = &tZUBImporter::AssignExpressionValue;
        } else {
            continue;
        }
        // A date or time without a Format is given the ISO mask, and so takes the formatted route.
        // The field is noted in FIsoMaskFields, by address, so that an error message does not
        // speak of a Format the script never set.
        if (f.Format.isEmpty() && IsDateOrTime(f.ValFieldType)) {
            f.Format = IsoMask(f.ValFieldType);
            FIsoMaskFields.push_back(&f);
        }
        step.AssignValueP2 = f.Format.isEmpty() ? &tZUBImporter::AssignPlainValue
                                                : &tZUBImporter::AssignFormattedValue;
        if (!step.AssignValue) {
            step.AssignValue = step.AssignValueP2;
        }
        // Plain marks steps that MapFields may handle in its own loop: a mapped source field
        // without a Format. Checked is off when the module says it takes any value for the field,
        // which spares the call to AssignFieldValue for each row.
        step.Plain = step.AssignValue == &tZUBImporter::AssignPlainValue;
        step.Checked = !FImporter->TakesEveryValue(f);
        FPaObjects.push_back(step);
    }
}

bool tZUBImporter::ImportData(QString& Error) {
    bool ok = StartImportData(Error);
    QString jobError;
    if (ok) {
        try {
            const bool read = DR->ReadData();
            // The reader may see a stop request before any row does; the job
            // was still stopped, not finished.
            if (FStopRequested.load(std::memory_order_relaxed) && !FCancel) {
                StopRow(msg::StoppedBeforeRow(FCurRecNo + 1), false);
            }
            // Two kinds of failure are told apart. If TestJobError already ended the job, its
            // reason is kept aside and restored after the finish; if the read itself failed, the
            // last logged error serves as the reason, with a general text when nothing was logged.
            if (FJobFailed) {
                ok = false;
                jobError = FJobError;
            } else if (!read || DR->ErrorSeen()) {
                ok = false;
                FJobFailed = true;
                Error = FLastError.isEmpty() ? msg::kReadFailed : FLastError;
            }
        } catch (const std::exception& e) {
            ok = false;
            FJobFailed = true;
            Error = rtl::ExceptionMessage(e);
            LogFailure(Error);
        }
    }
    // The finish also runs after a failed start or a read that threw, because it ends the module's
    // load, closes the log and unloads ODBC.
    const bool finished = FinishImportData(Error);
    // What stopped the job, not what its finish made of that.
    if (!jobError.isEmpty()) {
        Error = jobError;
    }
    return ok && finished;
}

bool tZUBImporter::FinishImportData(QString& Error) {
    bool ok = false;
    // The user asked for the stop that ended the job.
    bool userStop = false;
    try {
        if (!FImporter) {
            if (Error.isEmpty()) {
                Error = msg::NoTargetModule(Ord(FJob.WConnection.ConnectionType));
            }
        } else if (FCheckData && FPreviewEvent) {
            // A preview leaves the target as it is: no SQL after, no commit;
            // a transaction it began is rolled back, so it holds no lock
            // that the run would then wait for.
            ok = !FJobFailed && !FCancel;
            if (!ok && Error.isEmpty()) {
                Error = msg::kExecutionAborted;
            }
            FImporter->SetExecutionAborted(true);
            QString previewEnd;
            FImporter->FinishLoad(previewEnd);
            CloseLogFile();
            UnloadODBC();
            return ok;
        } else {
            // What the module still holds is loaded before the job is
            // judged: a batch lost now ends the job under AbortOnError.
            FImporter->FlushRows();
            TakeReport();
            TestJobError();
            TestAbortOnError();
            // Evaluated after the flush and the two tests, since each of them can still turn the
            // job into a failed one. The module must know the answer before FinishLoad, which ends
            // the load accordingly.
            const bool aborted = FCancel || FJobFailed;
            FImporter->SetExecutionAborted(aborted);
            ok = FImporter->FinishLoad(Error);
            // FinishLoad can produce a last report, and that may be the one that says the target
            // rolled back. Only after it has been taken is FTargetRolledBack final, and the
            // figures can be put back.
            TakeReport();
            if (FTargetRolledBack) {
                TakeRollback();
            }
            const QString sqlAfter = FLoadOptions.SqlAfter.join(QStringLiteral("\r\n"));
            if (!sqlAfter.trimmed().isEmpty()) {
                InternalSimpleWriteToLog(msg::kInformation, sqlAfter);
            }
            if (!ok && Error.isEmpty() && aborted) {
                Error = msg::kExecutionAborted;
            }
            // A stop the user asked for was logged where it took effect;
            // the module's "has failed" would misname it.
            userStop = FCancel && FStopRequested.load();
            // The two general texts add nothing to a stop that is already in the log. Any other
            // error is still logged, even if the user asked for the stop, because it tells of
            // something that went wrong besides.
            const bool stopLogged =
                userStop && (Error == msg::kExecutionFailed || Error == msg::kExecutionAborted);
            if (stopLogged) {
                Error = msg::kExecutionAborted;
            } else if (!ok) {
                InternalSimpleWriteToLog(msg::kError, Error);
            }
            // A failed or stopped job is not a successful one, whatever the
            // target kept.
            if (ok && (FJobFailed || FCancel)) {
                ok = false;
                if (Error.isEmpty()) {
                    Error = msg::kExecutionAborted;
                }
            }
            if (FErrorLogInUse) {
                FLog.MergeBulkCopyErrors(FLoadOptions.ErrorLog);
            }
        }
        // The figures once the target has committed or rolled back: only
        // rows that are in the table count as inserted, updated or deleted.
        WriteCounts();
        if (ok) {
            InternalSimpleWriteToLog(msg::kInformation, msg::kImportFinished);
        } else if (userStop) {
            // A stop the user asked for is no failure of the job, also when
            // the target rolled its rows back for it.
            InternalSimpleWriteToLog(msg::kWarning, msg::kImportStopped);
        } else {
            InternalSimpleWriteToLog(msg::kError, msg::kImportFailed);
        }
        CloseLogFile();
    } catch (const std::exception& e) {
        ok = false;
        Error = rtl::ExceptionMessage(e);
    }
    UnloadODBC();
    return ok;
}

// Moves the rows since the last kept commit from the three loaded figures to RolledBack. With
// Inserted 120 and FKept.Inserted 100, RolledBack grows by 20 and Inserted returns to 100. Without
// group commits FKept is zero, so all loaded rows move. A second call in a row adds 0, as the
// differences are gone.
void tZUBImporter::TakeRollback() {
    FRolledBack = true;
    FFigures.RolledBack += (FFigures.Inserted - FKept.Inserted) +
                           (FFigures.Updated - FKept.Updated) + (FFigures.Deleted - FKept.Deleted);
    FFigures.Inserted = FKept.Inserted;
    FFigures.Updated = FKept.Updated;
    FFigures.Deleted = FKept.Deleted;
    FStatusInfo.Inserted = QString::number(FFigures.Inserted);
    FStatusInfo.Updated = QString::number(FFigures.Updated);
    FStatusInfo.Deleted = QString::number(FFigures.Deleted);
}

void tZUBImporter::WriteCounts() {
    // The flag is set before the first line is written, so WriteStatistics does not write the
    // counts a second time, even if the log fails halfway through. Rolled back, not loaded and
    // unknown rows get a line when there is something to tell.
    FCountsWritten = true;
    InternalSimpleWriteToLog(msg::kInformation, msg::RecordsLine("Inserted", FFigures.Inserted));
    InternalSimpleWriteToLog(msg::kInformation, msg::RecordsLine("Updated", FFigures.Updated));
    InternalSimpleWriteToLog(msg::kInformation, msg::RecordsLine("Deleted", FFigures.Deleted));
    InternalSimpleWriteToLog(msg::kInformation, msg::RecordsLine("Filtered", FFigures.Filtered));
    if (FRolledBack) {
        InternalSimpleWriteToLog(msg::kInformation,
                                 msg::RecordsLine("Rolled back", FFigures.RolledBack));
    }
    if (FFigures.NotLoaded > 0) {
        InternalSimpleWriteToLog(msg::kInformation,
                                 msg::RecordsLine("Not loaded", FFigures.NotLoaded));
    }
    if (FFigures.UnknownOutcome > 0) {
        InternalSimpleWriteToLog(msg::kInformation,
                                 msg::RecordsLine("Outcome unknown", FFigures.UnknownOutcome));
    }
}

void tZUBImporter::WriteStatistics() {
    try {
        if (!FCountsWritten) {
            WriteCounts();
        }
        CloseLogFile();
    } catch (const std::exception&) {
        // A log that cannot be written failed the job already, with its reason.
    }
}

TJobFigures tZUBImporter::Figures() const {
    TJobFigures figures = FFigures;
    // The reader has counted rows that were then given up without an outcome. If it has read 50
    // and the job was stopped at the last one, 49 are shown as read.
    figures.Read = DR->Records() - FAbandonedRows;
    return figures;
}

std::int64_t tZUBImporter::RowOutcomes() const {
    return FFigures.Inserted + FFigures.Updated + FFigures.Deleted + FFigures.Rejected +
           FFigures.Filtered + FFigures.NotLoaded + FFigures.UnknownOutcome;
}

// Two flags, because two places have to notice. The first is seen by HandleRow before a row and by
// a running script; the second makes the reader leave its loop. FCancel is not set here: the stop
// is recorded, with its place in the log, where it takes effect.
void tZUBImporter::RequestStop() {
    FStopRequested = true;
    DR->AbortExecution = true;
}

const QStringList& tZUBImporter::Parameters() const {
    // The row parameters are written when somebody asks for them, so the getter has to bring them
    // up to date first.
    WriteRowParameters();
    return FParameters;
}

void tZUBImporter::SetParameter(int Index, const QString& Value) {
    // The value set stands until the next row, as the numbers noted would.
    WriteRowParameters();
    FParameters[Index] = Value;
}

void tZUBImporter::SetApplicationSourceData(const QString& Value) {
    FApplicationSourceData = Value;
    DR->ApplicationSourceData = Value;
}

// The way in for a host that hands over rows itself. It does not pass through HandleRow, so FRow
// is null and the steps read the copies in FSourceFields. Missing values at the end become null
// strings, and surplus ones are ignored: "a", "b", "c" for two fields gives "a" and "b".
void tZUBImporter::SetApplicationSourceDataRow(const QString& Value) {
    if (!FRowsBound) {
        FCurrentStatus = msg::kError;
        FCurrentMessage = msg::kNotStarted;
        return;
    }
    const StringArray values = SplitQuotedString(Value, QStringLiteral("\t"), QStringLiteral("\""));
    for (std::size_t n = 0; n < FSourceFields->size(); ++n) {
        (*FSourceFields)[n].Value = n < static_cast<std::size_t>(values.size())
                                        ? values[static_cast<qsizetype>(n)]
                                        : QString();
    }
    FCurrentStatus = QStringLiteral("OK");
    FCurrentMessage.clear();
    ProcessRow();
}

void tZUBImporter::WriteToLog(const TLogMessage& LogMessage) {
    FLog.Write(LogMessage);
}

bool tZUBImporter::ExecSql(const QString& Sql, QString& ErrorMessage) {
    InternalSimpleWriteToLog(msg::kInformation, msg::kExecutingSql);
    // One log line, however many lines the statement has.
    InternalSimpleWriteToLog(msg::kInformation, LogValue(Sql.trimmed()));
    ErrorMessage.clear();
    bool ok = false;
    if (!FImporter) {
        ErrorMessage = msg::kSelectConnectionType;
    } else {
        FImporter->SetScriptTimeOut(ScriptTimeOut);
        ok = FImporter->ExecSql(Sql, ErrorMessage);
    }
    if (ok) {
        InternalSimpleWriteToLog(msg::kInformation, msg::kDone);
    } else {
        InternalSimpleWriteToLog(msg::kError, ErrorMessage);
    }
    return ok;
}

// Returns the number of failed parts, or 1 if the script could not begin at all. If the third of
// five parts fails, StopOnError ends the run there with 1; without it the fourth and fifth still
// run. A failure to disconnect is logged but does not raise the number.
int tZUBImporter::ExecSqlScript(const QString& Sql, const QString& Separator, bool StopOnError) {
    InternalSimpleWriteToLog(msg::kInformation, msg::kExecutingSqlScript);
    if (!FImporter) {
        LogFailure(msg::kSelectConnectionType);
        CloseLogFile();
        return 1;
    }
    QString error;
    if (!FImporter->StartSqlScript(error)) {
        LogFailure(msg::FailedToConnect(error));
        CloseLogFile();
        return 1;
    }
    int failed = 0;
    // The pair comes first in the pattern, so that a Windows line end is one break and not two
    // with an empty line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    for (const QString& part : SqlScriptParts(Sql.split(lineBreak), Separator)) {
        QString partError;
        if (!ExecSql(part, partError)) {
            ++failed;
            if (StopOnError) {
                break;
            }
        }
    }
    error.clear();
    if (!FImporter->EndSqlScript(error)) {
        LogFailure(msg::FailedToDisconnect(error));
    }
    CloseLogFile();
    return failed;
}

void tZUBImporter::InternalSimpleWriteToLog(const QString& Status, const QString& Message) {
    FLog.Write(Status, Message);
}

void tZUBImporter::LogFailure(const QString& Message) {
    // Used where a failure is already being handled. An exception from the log must not replace
    // the reason that is about to be returned.
    try {
        InternalSimpleWriteToLog(msg::kError, Message);
    } catch (const std::exception&) {
        // The log itself failed; `Message` still reaches the caller.
    }
}

void tZUBImporter::ReaderProgress(TStatusInfo& Value, bool& StopLoad) {
    // The rate is cut to two decimals and then shown without any: 1000 records in 3 seconds give
    // 333.33 and the text 333. With no time passed, or a clock that was set back, there is nothing
    // to divide by and a fixed 1 is shown.
    const double seconds = FTimeStart.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    if (seconds > 0) {
        const double rate = std::trunc(static_cast<double>(FCurRecNo) / seconds * 100) * 0.01;
        Value.RecSec = rtl::FormatFloat(QStringLiteral("#,##0"), rate);
    } else {
        Value.RecSec = QStringLiteral("1");
    }
    // Rows of a transaction that will be rolled back are not counted as
    // kept, also in the reader's closing figures.
    const bool undone = FImporter && FImporter->KeepsJobInTransaction() &&
                        (FImporter->Failed() || FCancel || FJobFailed);
    Value.Inserted = QString::number(undone ? 0 : FFigures.Inserted);
    // Rows that were neither rejected nor filtered out. With 10 rows handled, 2 rejected and 1
    // filtered, 7 is shown.
    Value.Records = QString::number(FCurRecNo - FFigures.Rejected - FFigures.Filtered);
    Value.Deleted = QString::number(undone ? 0 : FFigures.Deleted);
    Value.Updated = QString::number(undone ? 0 : FFigures.Updated);
    Value.Filtered = QString::number(FFigures.Filtered);
    Value.Errors = QString::number(FErrCount + (FImporter ? FImporter->Errors() : 0));
    FStatusInfo = Value;
    if (FProgresEvent) {
        // The host stops the load by setting FCancel through this reference. Such a stop does not
        // pass through AbortJob, so the reader has to be told here.
        FProgresEvent(FStatusInfo, FCancel);
    }
    if (FCancel) {
        DR->AbortExecution = true;
        StopLoad = true;
    }
    // Lets the host's window react during a long load. Handlers may run inside this call, so the
    // status and the cancel flag are settled before it.
    QCoreApplication::processEvents();
}

void tZUBImporter::ReaderSourceChanged() {
    const TReaderConnection& c = DR->Connection();
    SetParameter(pSOURCE_FILE_NAME, QFileInfo(c.SourceFile).fileName());
    SetParameter(pSOURCE_TABLE_NAME, c.Table);
    SetParameter(pSOURCE_FILE_CREATION_DATE, c.SourceFileCreationDate);
}

void tZUBImporter::HandleRow(const TTrValues& Row) {
    // The sum of outcomes is compared before and after, to learn whether a row that threw was
    // already counted. If it was rejected and then the log failed, the sum has grown by 1 and the
    // row still counts as read; if it threw while it was being mapped, the sum is unchanged and
    // the row is taken off again.
    const std::int64_t before = RowOutcomes();
    try {
        if (FStopRequested.load(std::memory_order_relaxed)) {
            StopRow(msg::StoppedBeforeRow(FCurRecNo + 1));
        } else if (FJob.RConnection.CrossTable) {
            HandlePivotRow(Row);
        } else {
            // The steps and the expressions read the reader's row where it
            // is: only the blocks of a pivot row need the fields' own copy.
            struct TRowScope {
                tZUBImporter& importer;
                TRowScope(tZUBImporter& i, const TTrValues& row) : importer(i) {
                    importer.FRow = &row;
                    importer.FExpressions.SetSourceRow(&row);
                }
                // The pointers are cleared on each way out, also by an exception. A pointer left
                // behind would make a later row handed in by the host read the reader's row and
                // not FSourceFields.
                ~TRowScope() {
                    importer.FRow = nullptr;
                    importer.FExpressions.SetSourceRow(nullptr);
                }
            } scope(*this, Row);
            ProcessRow();
        }
    } catch (...) {
        if (RowOutcomes() == before) {
            ++FAbandonedRows;
        }
        throw;
    }
}

// Handles one row, or one block of a pivot row, so FCurRecNo counts blocks there: 10 source rows
// of 3 blocks give 30. The order is filter, then mapping, then load. A filtered row ends here
// without being mapped, and in a check the row goes to CheckRow and is not loaded.
void tZUBImporter::ProcessRow() {
    ++FCurRecNo;
    FImporter->SetSourceRecordNo(FCurRecNo);
    if (!FFilter.isEmpty() && !FilterRow()) {
        return;
    }
    if (FCheckData) {
        CheckRow();
        return;
    }
    const bool failed = MapFields();
    if (FRowStopped) {
        return;
    }
    // Asked before `failed`, because RefuseValue sets both for a field that discards its row. Such
    // a row must count as filtered and not as rejected.
    if (FDiscardRow) {
        ++FFigures.Filtered;
    } else if (failed) {
        RejectRow();
    } else {
        // FLoadType and not the connection's transformation type: the two differ for a stored
        // procedure, where SetWConnection forces ttADD.
        switch (FLoadType) {
            case TTransformationType::ttADD:
                LoadAdd();
                break;
            case TTransformationType::ttADDONLY:
                LoadAddOnly();
                break;
            case TTransformationType::ttADDUPDATE:
                LoadAddUpdate();
                break;
            case TTransformationType::ttUPDATE:
                LoadUpdate();
                break;
            case TTransformationType::ttDELETE:
                LoadDelete();
                break;
        }
        TestJobError();
    }
    TestAbortOnError();
}

void tZUBImporter::HandlePivotRow(const TTrValues& Row) {
    TFieldMaps& fields = *FSourceFields;
    const std::size_t n = std::min(Row.size(), fields.size());
    // The values are copied because the later blocks are moved into the fields of the first one. A
    // null value becomes a null string, which the steps read as no value; without that the
    // previous row's text would stay.
    for (std::size_t i = 0; i < n; ++i) {
        QString& value = fields[i].Value;
        if (!Row[i].ValueIsNull) {
            CopyText(value, Row[i].StrValue);
        } else if (!value.isNull()) {
            value = QString();
        }
    }
    const TReaderConnection& r = FJob.RConnection;
    FCurrentBlockNumber = 1;
    SetParameter(pBLOCKNUMBER, QStringLiteral("1"));
    ProcessRow();
    // Each further block is copied over the first, so the mapping always reads the same fields.
    // With FirstField 2 and BlockLength 2, block 2 copies fields 4 and 5 to 2 and 3, and block 3
    // copies 6 and 7. Fields outside the blocks keep their value for all of them. The loop ends
    // when a block was stopped.
    for (std::uint32_t a = 1; a < r.Blocks && !FRowStopped; ++a) {
        for (std::uint32_t i = r.FirstField; i < r.FirstField + r.BlockLength; ++i) {
            fields[i - 1].Value = fields[i - 1 + a * r.BlockLength].Value;
        }
        FCurrentBlockNumber = static_cast<std::int32_t>(a) + 1;
        SetParameter(pBLOCKNUMBER, QString::number(FCurrentBlockNumber));
        ProcessRow();
    }
}

// Returns false both for a row that is filtered out and for one that was stopped, as neither goes
// on. The figure grows for the first kind alone; StopRow has accounted for the other. Any other
// filter error is thrown on and ends the job, because a filter that cannot run would let rows
// through or drop them by chance.
bool tZUBImporter::FilterRow() {
    // The filter sees the numbers of the row it tests.
    NoteRowNumbers();
    bool passes = false;
    try {
        passes = FExpressions.EvaluateFilter(FFilterProgram);
    } catch (const script::RunAborted&) {
        StopRow(msg::StoppedInFilter(FCurRecNo));
        return false;
    } catch (const FilterError& e) {
        // The rewrite that ran means nothing to the user.
        throw EngineError(msg::CannotExecuteFilterAt(FJob.Filter.trimmed(), FCurRecNo, e.Cause()));
    }
    if (!passes) {
        ++FFigures.Filtered;
    }
    return passes;
}

void tZUBImporter::CheckRow() {
    // A check runs all steps even after one has failed, so that the preview can show the whole row
    // and the log names each field that fails.
    const bool failed = MapAllFields();
    if (FRowStopped) {
        return;
    }
    if (FDiscardRow) {
        ++FFigures.Filtered;
    } else if (failed) {
        RejectRow();
    }
    if (FPreviewEvent) {
        bool stop = false;
        FPreviewEvent(FTargetFields, stop, failed && !FDiscardRow, FCurRecNo, FCurrentBlockNumber);
        // Stops the reader but leaves FCancel alone: closing a preview is not an aborted job, and
        // FinishImportData judges it by FCancel.
        if (stop) {
            DR->AbortExecution = true;
        }
    }
    TestAbortOnError();
}

inline const QString& tZUBImporter::SourceOf(const TPA& Step) const {
    // With the reader's row at hand the value is read from it directly, otherwise from the fields'
    // copies, as for pivot blocks. An id of -1 fails the bound check as in StepSource, so an
    // unmapped step gets FNoValue.
    if (!FRow) {
        return StepSource(*FSourceFields, Step.MappedToId, FNoValue);
    }
    const auto id = static_cast<std::size_t>(Step.MappedToId);
    return id < FRow->size() && !(*FRow)[id].ValueIsNull ? (*FRow)[id].StrValue : FNoValue;
}

// Runs the steps until the first one fails, since the row is lost from then on and further
// messages would add nothing. Returns whether it failed. The two flags are reset here, so that
// ProcessRow reads this row's answers and not the last one's.
bool tZUBImporter::MapFields() {
    NoteRowNumbers();
    FDiscardRow = false;
    FRowStopped = false;
    bool failed = false;
    // Locals: the fields the steps write might be these for all the
    // compiler knows.
    const TPA* const steps = FPaObjects.data();
    const std::size_t count = FPaObjects.size();
    const TTrValue* const row = FRow ? FRow->data() : nullptr;
    const std::size_t rowSize = FRow ? FRow->size() : 0;
    for (std::size_t i = 0; i < count && !failed; ++i) {
        const TPA& step = steps[i];
        const auto id = static_cast<std::size_t>(step.MappedToId);
        const QString& value = !row                                   ? SourceOf(step)
                               : id < rowSize && !row[id].ValueIsNull ? row[id].StrValue
                                                                      : FNoValue;
        // Empty values do not come this way, because the field's IfNull rule has to decide about
        // them and AssignPlainValue holds that rule.
        if (step.Plain && !value.isEmpty()) {
            // AssignPlainValue's usual case, without the call.
            TZUBFieldDef& TF = *step.TF;
            CopyText(TF.StrValue, value);
            TF.ValueIsNull = false;
            if (step.Checked) {
                CheckValue(TF, failed);
            }
        } else {
            (this->*step.AssignValue)(static_cast<int>(i), *step.TF, value, failed);
        }
    }
    return failed;
}

bool tZUBImporter::MapAllFields() {
    NoteRowNumbers();
    FDiscardRow = false;
    FRowStopped = false;
    bool anyFailed = false;
    for (std::size_t i = 0; i < FPaObjects.size() && !FRowStopped; ++i) {
        const TPA& step = FPaObjects[i];
        bool failed = false;
        (this->*step.AssignValue)(static_cast<int>(i), *step.TF, SourceOf(step), failed);
        anyFailed = anyFailed || failed;
    }
    return anyFailed;
}

// Notes two numbers and writes no text, so a job whose expressions do not read the parameters
// never pays for formatting them. It must run before the filter and before the steps. The output
// number is the rows so far without rejected and filtered ones: row 10 after 2 rejected and 1
// filtered gives 7.
void tZUBImporter::NoteRowNumbers() {
    FRowRecNo = FCurRecNo;
    FRowOutput = FCurRecNo - FFigures.Rejected - FFigures.Filtered;
}

void tZUBImporter::WriteRowParameters() const {
    // A filtered row has them already when its fields are mapped.
    if (FRowRecNo == FRowParametersRecNo && FRowOutput == FRowParametersOutput) {
        return;
    }
    // Written into the texts' own buffers: this runs for every row.
    CopyNumber(FParameters[pLINENUMBER], FRowRecNo);
    CopyNumber(FParameters[pRECORDNUMBER], FRowRecNo);
    CopyNumber(FParameters[pOUTPUT_RECORDNUMBER], FRowOutput);
    FRowParametersRecNo = FRowRecNo;
    FRowParametersOutput = FRowOutput;
}

void tZUBImporter::RejectRow() {
    DR->SetRejectRecord();
    ++FFigures.Rejected;
}

void tZUBImporter::TestAbortOnError() {
    // Lost rows of a batch raise Rejected without FErrCount, so both are tested. Filtered and
    // discarded rows do not count as errors here.
    if (FJob.AbortOnError && (FErrCount > 0 || FFigures.Rejected > 0)) {
        AbortJob();
    }
}

void tZUBImporter::TestJobError() {
    // The job error comes from a module's report and ends the job whatever AbortOnError says.
    // FJobFailed makes this happen once, though the function runs after each loaded row and again
    // in the finish.
    if (!FJobFailed && !FJobError.isEmpty()) {
        InternalSimpleWriteToLog(msg::kError, FJobError);
        FJobFailed = true;
        DR->AbortExecution = true;
    }
}

// Gives up the row in hand because of a stop. RowRead is false when ImportData notices a stop that
// no row saw; taking one off the read count then would make it too low by one.
void tZUBImporter::StopRow(const QString& Where, bool RowRead) {
    FRowStopped = true;
    if (RowRead) {
        ++FAbandonedRows;
    }
    DR->SetRecordDropped();
    InternalSimpleWriteToLog(msg::kError, Where);
    AbortJob();
}

void tZUBImporter::AbortJob() {
    // Several fields or rows may ask for the end of the job. FCancel lets the first one through,
    // so the log says it once.
    if (!FCancel) {
        InternalSimpleWriteToLog(msg::kError, msg::kExecutionAborted);
        DR->AbortExecution = true;
        FCancel = true;
    }
}

inline void tZUBImporter::ValidateField(int Index, TZUBFieldDef& TF, bool& Failed) {
    if (FPaObjects[static_cast<std::size_t>(Index)].Checked) {
        CheckValue(TF, Failed);
    }
}

void tZUBImporter::AssignExpressionValue(int Index, TZUBFieldDef& TF, const QString&,
                                         bool& Failed) {
    const TPA& step = FPaObjects[static_cast<std::size_t>(Index)];
    // A plain value is written straight into the field's own buffer; one
    // with a Format into a buffer kept from row to row, for the value step
    // to read. That step may reject an empty result without touching the
    // field, so the field takes that one first.
    const bool plain = step.AssignValueP2 == &tZUBImporter::AssignPlainValue;
    QString& value = plain ? TF.StrValue : FCalculatedValue;
    try {
        FExpressions.Evaluate(step.Program, value);
        // An empty result is no value and falls through to the value step at the end, where the
        // field's IfNull decides. A plain result that is not empty is complete already and needs
        // just the check.
        if (value.isEmpty()) {
            TF.StrValue.clear();
        } else if (plain) {
            TF.ValueIsNull = false;
            ValidateField(Index, TF, Failed);
            return;
        }
    } catch (const script::RunAborted&) {
        StopRow(msg::StoppedInField(FCurRecNo, TF.FieldName));
        Failed = true;
        return;
    } catch (const std::exception& e) {
        // The replacement goes through the value step again, so it is formatted and checked like
        // any value. One that is empty, such as after a set to null, therefore meets the IfNull
        // rule there, and a field that rejects nulls still rejects the row.
        switch (TF.IfError) {
            case TOnErrorType::oeSetToNull:
                TF.StrValue.clear();
                TF.ValueIsNull = true;
                break;
            case TOnErrorType::oeSetToDefault:
                TF.StrValue = TF.Default;
                TF.ValueIsNull = false;
                break;
            case TOnErrorType::oeSetToSysdate:
                SetToSysdate(TF);
                break;
            default:
                RefuseValue(TF,
                            RecordLine(FCurRecNo) + QStringLiteral(" Record rejected ") +
                                QStringLiteral(": Can't calculate expression") +
                                LogExcerpt(TF.Expression) + QStringLiteral(" for  field ") +
                                TF.FieldName + u' ' + TF.DataType + u' ' +
                                LogValue(rtl::ExceptionMessage(e)),
                            Failed);
                return;
        }
        // A copy, because the value step writes to TF.StrValue while it reads its argument.
        // Passing the field's own text would let it change under the step.
        const QString kept = TF.StrValue;
        (this->*step.AssignValueP2)(Index, TF, kept, Failed);
        return;
    }
    (this->*step.AssignValueP2)(Index, TF, plain ? FNoValue : value, Failed);
}

// The common end for a value that no policy replaces. A discard is silent: the row is marked for
// the filtered count and nothing is logged. Otherwise the reason is logged first, and an abort
// follows it, so that the log shows the cause before the end of the job.
void tZUBImporter::RefuseValue(const TZUBFieldDef& TF, const QString& Reason, bool& Failed) {
    Failed = true;
    if (TF.IfError == TOnErrorType::oeDiscard) {
        FDiscardRow = true;
        return;
    }
    InternalSimpleWriteToLog(msg::kError, Reason);
    if (TF.IfError == TOnErrorType::oeAbort) {
        AbortJob();
    }
}

// An empty value is the same as null here, and IfNull chooses: the default, a refusal, or null. A
// default goes on to the check like a value from the source; a refused null does not, as the row
// is lost anyway.
void tZUBImporter::AssignPlainValue(int Index, TZUBFieldDef& TF, const QString& Value,
                                    bool& Failed) {
    if (!Value.isEmpty()) {
        CopyText(TF.StrValue, Value);
        TF.ValueIsNull = false;
    } else if (TF.IfNull == TIfNull::inDefault) {
        TF.StrValue = TF.Default;
        TF.ValueIsNull = false;
    } else if (TF.IfNull == TIfNull::inReject || TF.IfNull == TIfNull::inAbort) {
        RejectNull(TF, Failed);
        return;
    } else {
        TF.StrValue.clear();
        TF.ValueIsNull = true;
    }
    ValidateField(Index, TF, Failed);
}

void tZUBImporter::AssignFormattedValue(int Index, TZUBFieldDef& TF, const QString& Value,
                                        bool& Failed) {
    const auto useDefault = [&TF] {
        // The default is parsed in a copy, so that the setting in the field stays as written for
        // later rows. If the parse throws within the try block, the field's IfError rule takes
        // over.
        QString text = TF.Default;
        // An empty Default is an empty value, which no mask reads.
        if (text.isEmpty()) {
            TF.TimeStampValue = TSQLTimeStamp{};
        } else {
            StrToFieldTimeStamp(text, TF);
        }
        TF.StrValue = text;
        TF.ValueIsNull = false;
    };
    const auto setNull = [&TF] {
        TF.StrValue.clear();
        TF.TimeStampValue = TSQLTimeStamp{};
        TF.ValueIsNull = true;
    };
    try {
        if (!Value.isEmpty()) {
            // Parsed in a buffer of the driver's own: the source's stays
            // unshared, and a value that fails leaves the field as it was.
            CopyText(FFormatText, Value);
            StrToFieldTimeStamp(FFormatText, TF);
            // The two buffers change places, so the field's old one is there for the next row's
            // text. The swap comes after the parse, because a failed parse must not reach the
            // field.
            TF.StrValue.swap(FFormatText);
            TF.ValueIsNull = false;
        } else if (TF.IfNull == TIfNull::inDefault) {
            useDefault();
        } else if (TF.IfNull == TIfNull::inReject || TF.IfNull == TIfNull::inAbort) {
            RejectNull(TF, Failed);
            return;
        } else {
            setNull();
        }
    } catch (const rtl::Exception&) {
        // A field without a Format is read as an ISO date and time, which
        // the message does not name as though the script had set it.
        const bool ownMask =
            std::find(FIsoMaskFields.cbegin(), FIsoMaskFields.cend(), &TF) != FIsoMaskFields.cend();
        const QString refused =
            (ownMask ? QStringLiteral(": Not a date or time (the field has no Format)")
                     : QStringLiteral(": Can't apply format ") + TF.Format) +
            QStringLiteral(" for  field ") + TF.FieldName + u'(' + TF.DataType +
            QStringLiteral(") value ") + LogExcerpt(Value);
        // The value the policy puts in its place is logged with the one
        // refused, so that no value changes unseen.
        const auto replaced = [&](const char* with) {
            InternalSimpleWriteToLog(msg::kWarning, RecordLine(FCurRecNo) + refused +
                                                        QStringLiteral(", ") + QLatin1String(with));
        };
        // This runs inside the handler, so an exception from useDefault would leave the function
        // and end the job. CheckMapping has tried the default of such fields at the start to
        // prevent that.
        switch (TF.IfError) {
            case TOnErrorType::oeSetToNull:
                replaced("set to null");
                setNull();
                break;
            case TOnErrorType::oeSetToDefault:
                replaced("set to its default");
                useDefault();
                break;
            case TOnErrorType::oeSetToSysdate:
                replaced("set to the current date");
                SetToSysdate(TF);
                break;
            default:
                // The field never keeps the previous row's value.
                RefuseValue(TF,
                            RecordLine(FCurRecNo) + QStringLiteral(" Record rejected ") + refused,
                            Failed);
                return;
        }
    }
    ValidateField(Index, TF, Failed);
}

// Lets the module judge the value for its column. A false result and an exception both fail the
// row and do not go further; the second is logged with the value and data type. FErrCount stays as
// it is, since the row is counted as rejected by ProcessRow or CheckRow.
void tZUBImporter::CheckValue(TZUBFieldDef& TF, bool& Failed) {
    try {
        if (!FImporter->AssignFieldValue(TF)) {
            Failed = true;
            if (!TF.ErrorMessage.isEmpty()) {
                InternalSimpleWriteToLog(
                    msg::kError, RecordLine(FCurRecNo) +
                                     QStringLiteral(" Record Rejected: Field: ") + TF.FieldName +
                                     QStringLiteral(" Message: ") + LogValue(TF.ErrorMessage));
            }
        }
    } catch (const std::exception& e) {
        Failed = true;
        InternalSimpleWriteToLog(
            msg::kError, RecordLine(FCurRecNo) + QStringLiteral(" Record Rejected: Field: ") +
                             TF.FieldName + QStringLiteral(" Value: ") + LogExcerpt(TF.StrValue) +
                             QStringLiteral(" Datatype: ") + TF.DataType +
                             QStringLiteral(" Message: ") + LogValue(rtl::ExceptionMessage(e)));
    }
}

void tZUBImporter::RejectNull(TZUBFieldDef& TF, bool& Failed) {
    // A preview shows the row's own (null) value, not the last row's.
    TF.StrValue.clear();
    TF.ValueIsNull = true;
    InternalSimpleWriteToLog(msg::kError, RecordLine(FCurRecNo) +
                                              QStringLiteral(" Record Rejected: Field: ") +
                                              TF.FieldName + QStringLiteral(" can't contain null"));
    Failed = true;
    // Reject loses the row, while abort also ends the job. Both have failed the row already, so it
    // still counts as rejected.
    if (TF.IfNull == TIfNull::inAbort) {
        AbortJob();
    }
}

// A true result means that the module took the row, which may still wait in a batch. It is counted
// as inserted at once, and the report taken here, or a later one, removes it again if the batch
// fails.
void tZUBImporter::LoadAdd() {
    if (FImporter->LoadData()) {
        ++FFigures.Inserted;
    } else {
        CountFailedOperation();
    }
    TakeReport();
}

void tZUBImporter::TakeReport() {
    if (!FImporter->HasReport()) {
        return;
    }
    TLoadReport report = FImporter->TakeReport();
    TakeReport(report);
}

void tZUBImporter::TakeReport(TLoadReport& Report) {
    // The first job error is kept, as later ones are likely to follow from it. The two flags below
    // stay set once a report has raised them.
    if (FJobError.isEmpty()) {
        FJobError = Report.JobError;
    }
    FTargetRolledBack = FTargetRolledBack || Report.RolledBack;
    FErrorLogInUse = FErrorLogInUse || Report.ErrorLogInUse;
    FRefusedRecords.insert(FRefusedRecords.end(), Report.RefusedRecords.begin(),
                           Report.RefusedRecords.end());
    // Takes rows out of Inserted that LoadAdd counted too early. With Inserted 100 and a report of
    // 4 unloaded and 1 unknown row, Inserted becomes 95, NotLoaded grows by 4 and UnknownOutcome
    // by 1.
    FFigures.Inserted -= Report.UnloadedRows + Report.UnknownRows;
    FFigures.NotLoaded += Report.UnloadedRows;
    FFigures.UnknownOutcome += Report.UnknownRows;
    // Lost rows were refused by the target after all: 3 of them turn Inserted 95 into 92 and add 3
    // to Rejected. They can be earlier rows than the one in hand, so the reader gets their number
    // and not a mark on its current record.
    if (Report.LostRows > 0) {
        FFigures.Inserted -= Report.LostRows;
        FFigures.Rejected += Report.LostRows;
        DR->AddRejectedRecords(Report.LostRows);
    }
    // Comes last because writing the lines can throw. The figures are complete by then, and
    // CommitGroup relies on that when it logs the exception and goes on.
    if (!Report.LostRowTexts.empty()) {
        DR->WriteRejectedLines(Report.LostRowTexts);
    }
}

// Returns whether the key could be checked; Exists has a meaning only then. A failed check is
// already counted when this returns false, so callers must not count the row again.
bool tZUBImporter::CountKey(bool& Exists) {
    Exists = FImporter->CheckUpdateKey();
    TLoadReport report = FImporter->TakeReport();
    const bool counted = !report.KeyCheckFailed;
    if (!counted) {
        CountFailedKeyedOperation(report);
    }
    TakeReport(report);
    return counted;
}

// A row whose key is already in the table is left alone and raises none of the figures, so the sum
// of outcomes can be lower than the rows read.
void tZUBImporter::LoadAddOnly() {
    bool exists = false;
    if (CountKey(exists) && !exists) {
        LoadAdd();
    }
}

void tZUBImporter::LoadAddUpdate() {
    bool exists = false;
    if (!CountKey(exists)) {
        return;
    }
    if (exists) {
        LoadUpdate();
    } else {
        LoadAdd();
    }
}

void tZUBImporter::LoadUpdate() {
    const bool updated = FImporter->UpdateData();
    TLoadReport report = FImporter->TakeReport();
    if (updated) {
        ++FFigures.Updated;
    } else {
        // Must come before TakeReport: it sets the unloaded and unknown rows in the report to 0.
        // Otherwise TakeReport would subtract them from Inserted, where a failed update was never
        // added.
        CountFailedKeyedOperation(report);
    }
    TakeReport(report);
}

void tZUBImporter::LoadDelete() {
    const bool deleted = FImporter->DeleteData();
    // The report is taken directly, without asking HasReport, because a failed delete needs it to
    // tell a lost connection from a refused row.
    TLoadReport report = FImporter->TakeReport();
    if (deleted) {
        ++FFigures.Deleted;
    } else {
        CountFailedKeyedOperation(report);
    }
    TakeReport(report);
}

// FErrCount feeds the error figure of the progress display, and RejectRow adds the row to the
// rejected ones and marks it at the reader.
void tZUBImporter::CountFailedOperation() {
    ++FErrCount;
    RejectRow();
}

void tZUBImporter::CountFailedKeyedOperation(TLoadReport& Report) {
    // A row the lost connection kept out is no rejected row; it was never
    // counted as inserted.
    const std::int32_t unloaded = std::exchange(Report.UnloadedRows, 0);
    const std::int32_t unknown = std::exchange(Report.UnknownRows, 0);
    if (unloaded + unknown > 0) {
        FFigures.NotLoaded += unloaded;
        FFigures.UnknownOutcome += unknown;
        return;
    }
    CountFailedOperation();
}

}  // namespace kestrava
