/*
 * Runs the import that the mapping model describes: in a progress window, silently, row by row for
 * a host, or as a preview. These ways in first call PrepareRun, which encodes the model into its
 * template and checks it, and then give the template, connections and log file to an importer.
 * BeginRun and EndRun count the runs under way, and listeners hear only when the first starts and
 * the last ends. The script check takes a separate path and may deliver its result later, through
 * a signal.
 */
#include "editor/mapping/imp_ed_run.h"

#include <QCheckBox>
#include <QThread>
#include <QWidget>

#include "editor/dialogs/data_preview.h"
#include "editor/mapping/check_script.h"
#include "editor/mapping/log_page.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/rejected_page.h"
#include "editor/mapping/run_files.h"
#include "editor/mapping/run_messages.h"
#include "editor/mapping/source_fields_check.h"
#include "engine/driver/zub_importer.h"
#include "widgets/progress/progress_frm.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

TImpEdRun::TImpEdRun(TMappingModel& model, TLogPage& logPage, TRejectedPage& rejectedPage,
                     QWidget& editor, QObject* parent)
    : QObject(parent),
      model_(model),
      logPage_(logPage),
      rejectedPage_(rejectedPage),
      editor_(editor),
      sourceCheck_(new TSourceFieldsCheck(this)) {
    // The source check can finish after CheckScriptClick has returned; its answer then arrives
    // here.
    connect(sourceCheck_, &TSourceFieldsCheck::Finished, this, &TImpEdRun::ShowCheckResult);
}

TImpEdRun::~TImpEdRun() = default;

// Calls may nest: the signal goes out on the step from 0 to 1, and EndRun sends its own on the
// step from 1 to 0. Each BeginRun therefore needs exactly one EndRun.
void TImpEdRun::BeginRun() {
    if (running_++ == 0)
        emit RunningChanged(true);
}

void TImpEdRun::EndRun() {
    if (--running_ == 0)
        emit RunningChanged(false);
}

// The template must be encoded before the check and before an importer decodes it, or a run would
// use an outdated script. Without active fields it gives up before encoding.
bool TImpEdRun::PrepareRun(bool showErrors) {
    logPage_.StopReading();
    if (!model_.FieldsList().Active())
        return false;
    if (BeforeEncode)
        BeforeEncode();
    model_.EncodeTemplate();
    return CheckScript(model_, showErrors);
}

// The script is decoded first, and the options and connections are set over it, so the editor's
// present values win. With host false, the host's source data, target fields and write callback
// are left out.
void TImpEdRun::SetUpImporter(tZUBImporter& d, bool host) {
    const TImpEdState& state = model_.State();
    d.DecodeScript(model_.Template());
    d.SetLogFile(RunFilePath(logPage_.LogFile()));
    d.SetWriteRejected(state.WriteRejected);
    d.SetAbortOnError(state.AbortOnError);
    d.SetWriteLog(true);
    d.SetRejectedFile(RunFilePath(rejectedPage_.RejectedFile()));
    d.SetRConnection(model_.GetRConnection());
    d.SetWConnection(model_.GetWConnection());
    if (!host)
        return;
    if (ApplicationSourceData)
        d.SetApplicationSourceData(ApplicationSourceData());
    if (TImporterDM* module = d.Importer())
        module->ApplicationTargetFields = model_.ApplicationTargetFields();
    if (!onWriteData)
        return;
    // A shown progress window runs its job on a worker; the host hears of
    // its rows on the editor's thread, in order, while the editor lives.
    d.SetonWriteData([this, write = onWriteData](const QString& data) {
        // On the editor's own thread the call is made directly, so the host has the row before the
        // importer goes on.
        if (QThread::currentThread() == editor_.thread())
            write(data);
        else
            QMetaObject::invokeMethod(&editor_, [write, data] { write(data); },
                                      Qt::QueuedConnection);
    });
}

// A hidden page is not loaded.
void TImpEdRun::ReloadPages() {
    if (rejectedPage_.isVisible())
        rejectedPage_.LoadRejected();
    if (logPage_.isVisible())
        logPage_.LoadLog();
}

void TImpEdRun::CheckScriptClick() {
    if (BeforeEncode)
        BeforeEncode();
    const std::optional<TCheckOutcome> outcome = CheckModel(model_, true);
    if (!outcome)
        return;
    if (!outcome->Mapped) {
        shell::ShowError(msg::kNothingMapped);
        return;
    }
    checkErrors_ = outcome->Errors;
    // Start returns the problems when it can answer at once; otherwise Finished brings them.
    // checkErrors_ keeps the script's own errors until then.
    if (const auto problems =
            sourceCheck_->Start(model_.GetRConnection(), model_.SourceFieldNames()))
        ShowCheckResult(*problems);
}

void TImpEdRun::ShowCheckResult(const QStringList& sourceProblems) {
    QString errors = checkErrors_;
    for (const QString& line : sourceProblems)
        errors += line + QStringLiteral("\r\n");
    if (errors.isEmpty())
        shell::ShowInformation(msg::kNoErrorsFound);
    else
        shell::ShowError(errors);
    emit CheckScriptFinished();
}

void TImpEdRun::ExecuteScript() {
    if (Running() || !PrepareRun(true))
        return;
    auto* frm = new shell::TProgresFrm(&editor_);
    frm->RestoreOptions();
    frm->fs().RestorePlacement(*frm);
    if (frm->cbClear->isChecked())
        logPage_.ClearLog();
    // The window has not been shown yet, so it cannot free itself and is deleted by hand.
    if (!shell::Guarded([&] { SetUpImporter(frm->ZUBImp(), true); })) {
        delete frm;
        return;
    }
    lastError_.clear();
    // The outcome is taken while the window still exists, since frm must not be touched after
    // exec().
    connect(frm, &shell::TProgresFrm::Finished, this, [this, frm] {
        lastError_ = frm->Succeeded() ? QString() : frm->Error();
    });
    connect(frm, &QDialog::finished, this, [frm] { frm->fs().SavePlacement(*frm); });
    BeginRun();
    // The window frees itself once it has closed.
    frm->exec();
    EndRun();
    ReloadPages();
}

bool TImpEdRun::ExecuteSilent() {
    if (Running() || !PrepareRun(true))
        return false;
    const std::unique_ptr<shell::TProgresFrm> frm(new shell::TProgresFrm(&editor_));
    if (!shell::Guarded([&] { SetUpImporter(frm->ZUBImp(), true); }))
        return false;
    BeginRun();
    // Called directly in place of exec(), so no modal loop runs. The unique_ptr keeps the window
    // alive for reading the result.
    frm->Timer1Timer();
    EndRun();
    lastError_ = frm->Succeeded() ? QString() : frm->Error();
    return frm->Succeeded();
}

bool TImpEdRun::StartImport() {
    // A host run left open does not block a new one: with hostRun_ set, a count of 1 is its own
    // and is released below, while 2 means another run is active.
    if (running_ > (hostRun_ ? 1 : 0))
        return false;
    if (hostRun_) {
        hostRun_ = false;
        EndRun();
    }
    ownImporter_ = std::make_unique<tZUBImporter>();
    lastError_.clear();
    if (!PrepareRun(true))
        return false;
    try {
        SetUpImporter(*ownImporter_, false);
    } catch (...) {
        // The message is kept for the host instead of being shown.
        lastError_ = shell::CurrentExceptionMessage();
        return false;
    }
    if (!ownImporter_->StartImportData(lastError_))
        return false;
    hostRun_ = true;
    BeginRun();
    return true;
}

void TImpEdRun::SetApplicationSourceDataRow(const QString& row) {
    applicationSourceDataRow_ = row;
    if (!ownImporter_)
        return;
    ownImporter_->SetApplicationSourceDataRow(row);
    // Copied after every row, so both can still be read once FinishImport has destroyed the
    // importer.
    currentStatus_ = ownImporter_->CurrentStatus();
    currentMessage_ = ownImporter_->CurrentMessage();
}

bool TImpEdRun::FinishImport() {
    if (!ownImporter_)
        return false;
    const bool ok = ownImporter_->FinishImportData(lastError_);
    ownImporter_->WriteStatistics();
    ownImporter_.reset();
    // Only a start that reached BeginRun is counted down, which keeps the count balanced.
    if (hostRun_) {
        hostRun_ = false;
        EndRun();
    }
    return ok;
}

void TImpEdRun::DataPreview() {
    if (Running() || !PrepareRun(false))
        return;
    const std::unique_ptr<TDataPreviewFrm> frm(new TDataPreviewFrm(&editor_));
    const bool ready = shell::Guarded([&] {
        tZUBImporter& d = frm->ZUBImp();
        d.DecodeScript(model_.Template());
        TReaderConnection source = model_.GetRConnection();
        // Set on a copy, so the model's own connection keeps its setting.
        source.ReadAllData = true;
        d.SetRConnection(source);
        d.SetWConnection(model_.GetWConnection());
        d.SetLogFile(RunFilePath(logPage_.LogFile()));
        d.SetCheckData(true);
    });
    if (!ready)
        return;
    BeginRun();
    frm->exec();
    EndRun();
}

}  // namespace kestrava::editor
