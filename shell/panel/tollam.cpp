/*
 * Moves a job's settings between a panel's stored properties and a wizard form, and runs the
 * wizard for the host. Each public action pushes the properties into the wizard, does one thing
 * with it and pulls the state back, so the properties are the lasting copy between calls. The
 * wizard belongs to one panel and is built on first use, while the two connection dialogs it works
 * on are shared by every panel in the process. A push must therefore precede each action, since
 * the dialogs may still hold another panel's values. An exception from the action skips the pull.
 */
#include "shell/panel/tollam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "core/zubfunctions/files.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_frm.h"
#include "platform/rtl/exception.h"
#include "shell/panel/tollam_messages.h"
#include "shell/wizard/wizard_frm.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::shell {
namespace {

// The modules every panel of the process shares, made by the first panel
// and freed with the last.
struct TSharedModules {
    // Number of live panels, raised in the constructor and lowered in the destructor. The dialogs
    // exist only while it is above zero.
    int Panels = 0;
    // Null when a tools module existed before the first panel.
    std::unique_ptr<TdmTools> Tools;
    // Owned here and lent to each wizard as a plain pointer, so these must outlive every wizard
    // form.
    std::unique_ptr<editor::TReaderPropFrm> Source;
    std::unique_ptr<editor::TWriterPropFrm> Target;
};
// Changed without a lock, which holds only because panels are made and destroyed on the GUI
// thread.
TSharedModules shared;

void AcquireSharedModules() {
    // The test sees the count before the increment: the first panel sees 0 and builds the modules,
    // a second sees 1 and returns.
    if (shared.Panels++ > 0)
        return;
    // An existing tools module is used as it is and stays out of shared.Tools, so the last panel
    // does not free something it did not make.
    if (!dmTools)
        shared.Tools = std::make_unique<TdmTools>();
    shared.Target = std::make_unique<editor::TWriterPropFrm>();
    shared.Source = std::make_unique<editor::TReaderPropFrm>();
    shared.Target->Panel->DescriptionIsMandatory = false;
    shared.Source->Panel->DescriptionIsMandatory = false;
}

void ReleaseSharedModules() {
    // The test sees the count after the decrement: with two panels, the first release gives 1 and
    // returns, the second gives 0 and frees.
    if (--shared.Panels > 0)
        return;
    // Reverse order of creation, so both dialogs are gone before the tools module is.
    shared.Source.reset();
    shared.Target.reset();
    shared.Tools.reset();
}

// Inverse of SetEditorText: the lines "a" and "b" become "a\r\nb", and no lines at all become an
// empty string.
QString EditorText(const TSqlEditorFrm& editor) {
    return editor.Lines().join(QStringLiteral("\r\n"));
}
void SetEditorText(TSqlEditorFrm& editor, const QString& text) {
    // Splitting an empty QString would give a list with one empty line, so empty text is mapped to
    // no lines. Only "\r\n" separates lines here; a lone "\n" stays inside its line.
    editor.SetLines(text.isEmpty() ? QStringList{} : text.split(QStringLiteral("\r\n")));
}

}  // namespace

TTollam::TTollam(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* caption = new QLabel(QStringLiteral("TollamX"), this);
    caption->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    resize(20, 20);
    // Paired with the release in the destructor. The dialogs exist from here on, which
    // EnsureWizard relies on when it passes their pointers.
    AcquireSharedModules();
}

TTollam::~TTollam() {
    // The wizard holds the dialogs' panels until it is gone.
    WizardX_.reset();
    ReleaseSharedModules();
}

// The pointer is borrowed and dangles once the last panel is gone, so callers should fetch it
// again and not store it.
editor::TReaderPropFrm* TTollam::ReaderPropFrm() {
    return shared.Source.get();
}
editor::TWriterPropFrm* TTollam::WriterPropFrm() {
    return shared.Target.get();
}

void TTollam::SetWizardImage(const QString& name) {
    properties_.WizardImage = name;
}

void TTollam::EnsureWizard() {
    if (WizardX_)
        return;
    WizardX_ = std::make_unique<wizard::TWizardFrm>(shared.Source.get(), shared.Target.get());
    // This default applies only when the form is created. A host that sets dsNone later has it
    // pushed unchanged.
    if (properties_.SourceType == TDataSourceType::dsNone)
        properties_.SourceType = TDataSourceType::dsText;
}

void TTollam::LoadWizardImage() {
    const QString& file = properties_.WizardImage;
    QPixmap picture;
    // The format is recognised from the bytes, not from the file's extension. Empty content also
    // fails to decode and ends in the exception.
    if (!picture.loadFromData(zub::ReadWholeFile(file)))
        throw rtl::Exception(tollam_messages::NotAPicture(file));
    WizardX_->JvWizard1->RouteMapSteps->SetPicture(picture);
}

void TTollam::PushToWizard(bool showing) {
    // Must come before the properties are read: it may turn SourceType from dsNone into dsText,
    // and that value has to reach the source connection in this same push.
    EnsureWizard();
    wizard::TWizardFrm& w = *WizardX_;
    const TollamProperties& p = properties_;
    // Done before any setting is copied, so an unreadable picture throws while the wizard still
    // has its earlier settings. An empty name leaves the route map's current picture in place.
    if (showing && !p.WizardImage.isEmpty())
        LoadWizardImage();

    w.ParseConnection = p.ParseConnection;
    w.SourceConnectionEnabled = p.SourceConnectionEnabled;
    w.TargetConnectionEnabled = p.TargetConnectionEnabled;
    w.ImportConnectionEnabled = p.ImportConnectionEnabled;
    w.SetOperationType(p.OperationType);

    // Laid over the dialogs' connections, so settings without a property
    // survive a call.
    TReaderConnection r = w.RConnection();
    r.ConnectionType = p.SourceType;
    r.Server = p.SourceServerName;
    // One property fills both the server and the DSN; the pull reads back only Server.
    r.OdbcDsnName = p.SourceServerName;
    r.DataBase = p.SourceDatabase;
    r.UserName = p.SourceUserName;
    r.Password = p.SourcePassword;
    r.Table = p.SourceTable;
    r.Tables = p.SourceTables;
    r.IsTable = p.SourceIsTable;
    r.SelectStatement = p.SourceSelectStatement;
    r.UseTablesMask = p.SourceUseMask;
    r.TablesMask = p.SourceTablesMask;
    r.ShowSystemTables = p.SourceShowSystemTables;
    r.Port = p.SourcePort;
    r.DisableBulkFetch = p.SourceDisableBulkFetch;
    r.SSLCACert = p.SourceSSLCACert;
    r.SSLCert = p.SourceSSLCert;
    r.SSLKey = p.SourceSSLKey;
    r.TLS = p.SourceTLS;
    r.TimeOut = p.SourceTimeOut;
    r.UseUnicode = p.SourceUseUnicode;
    r.Compress = p.SourceCompress;
    r.OraConnectAs = p.SourceOracleConnectAs;
    r.GoogleSpreadSheetNo = p.SourceGoogleSpreadSheetNo;
    r.ReadAllTables = p.SourceReadAllTables;
    r.ReadAllData = p.SourceReadAllData;
    r.NoOfTablesToRead = p.SourceNoOfTablesToRead;
    r.NoOfRecordsToRead = p.SourceNoOfRecordsToRead;
    r.ExcelVersion = p.SourceExcelVersion;
    r.AccessVersion = p.SourceAccessVersion;
    r.Client_id = p.SourceSalesForceClientId;
    r.Client_Secret = p.SourceSalesForceClientSecret;
    r.Security_Token = p.SourceSalesForceSecurityToken;
    r.Email = p.SourceBrightPearlEmail;
    r.SearchString = p.SourceBrightPearlSearchString;
    r.SourceFile = p.SourceFile;
    r.FileEncoding = p.SourceFileEncoding;
    r.Delimited = p.SourceFileIsDelimited;
    r.Delimiter = p.SourceFileDelimiter;
    r.Quote = p.SourceFileQuote;
    r.HeaderLines = p.SourceFileHeaderLines;
    r.FooterLines = p.SourceFileFooterLines;
    r.CrossTable = p.SourceFileIsCrossTable;
    r.FirstField = p.SourceFileFirstField;
    r.Blocks = p.SourceFileBlocks;
    r.BlockLength = p.SourceFileBlockLength;
    r.UseFilesMask = p.SourceFileUseMask;
    r.FilesMask = p.SourceFileMask;
    r.XMLTableTag = p.SourceXMLTableTag;
    r.XMLRecordTag = p.SourceXMLRecordTag;
    r.XMLTransformationType = p.SourceXMLTransformationType;
    r.XMLTransformation = p.SourceXMLTransformation;
    r.Directory = p.SourceDirectory;
    r.SearchInSubdirectories = p.SourceSearchInSubdirectories;

    // A local copy like the source one: nothing set on it reaches the dialog until SetWConnection
    // near the end of the push.
    TWriterConnection t = w.WConnection();
    t.ConnectionType = p.TargetType;
    t.ServerName = p.TargetServerName;
    t.Database = p.TargetDatabase;
    t.Password = p.TargetPassword;
    t.UserName = p.TargetUserName;
    t.TargetTable = p.TargetTable;
    t.Port = p.TargetPort;
    t.TransformationType = p.TransformationType;
    t.USEDpl = p.TargetUseDirectPathLoading;
    t.CommitData = p.TargetCommitData;
    t.FireTriggers = p.TargetFireTriggers;
    t.KeepIdentity = p.TargetKeepIdentity;
    t.KeepNulls = p.TargetKeepNulls;
    t.CheckConstraints = p.TargetCheckConstraints;
    t.BatchSize = p.TargetBatchSize;
    t.SSLCACert = p.TargetSSLCACert;
    t.SSLCert = p.TargetSSLCert;
    t.SSLKey = p.TargetSSLKey;
    t.TLS = p.TargetTLS;
    t.UseUnicode = p.TargetUseUnicode;
    t.TimeOut = p.TargetTimeOut;
    t.Compress = p.TargetCompress;
    t.OraConnectAs = p.TargetOraConnectAs;

    // The rejected-record settings go both into the source connection and into widgets, some of
    // them on the shared target panel. The pull reads the widgets, so a push that filled only the
    // connection would lose them.
    editor::TWriterPropPanel& target = *shared.Target->Panel;
    r.RejectedFile = p.RejectedRecordsFile;
    r.RDelimiter = p.RejectedRecordsDelimeter;
    r.RQuote = p.RejectedRecordsQualifier;
    target.cbWriteRejected->setChecked(p.RejectedEnabled);
    target.cbAbortImport->setChecked(p.AbortOnError);
    // On a combo box that is not editable, Qt's setCurrentText does nothing when no item matches,
    // and the pull then returns the item that was already selected.
    target.cbRDelimiter->setCurrentText(p.RejectedRecordsDelimeter);
    target.cbRQuote->setCurrentText(p.RejectedRecordsQualifier);
    w.feRejected->setText(p.RejectedRecordsFile);

    r.SqlBefore = p.SqlBefore;
    r.SqlAfter = p.SqlAfter;
    r.SQL_SEPARATOR = p.SqlDelimiter;
    // Both source connections need the values: the pull takes TablesMask from OwnRConnection() and
    // the other source fields from RConnection().
    w.SetOwnRConnection(r);
    w.SetRConnection(r);

    if (p.OperationType == TOperationType::otExport) {
        w.feExport->setText(p.ExportFile);
        w.deExport->setText(p.ExportDirectory);
        w.cbDataDelimeter->setCurrentText(p.ExportFileDelimeter);
        w.cbDataQuote->setCurrentText(p.ExportFileQualifier);
    }
    // Also for export: the pull reads the target's kind, names and port back
    // from the dialog, which would otherwise lose them.
    w.SetWConnection(t);

    w.cbCreateLog->setChecked(p.LoggingEnabled);
    w.feLog->setText(p.LogFile);
    // The SQL texts are also in the source connection, but the pull takes them from these editors.
    SetEditorText(*w.SqlEditorBefore, p.SqlBefore);
    SetEditorText(*w.SqlEditorAfter, p.SqlAfter);

    w.WelcomeP->SetPageEnabled(p.ShowWelcomePage);
    w.OpenP->SetPageEnabled(p.ShowLoadPage);
    w.SaveP->SetPageEnabled(p.ShowSavePage);
    w.SqlBeforeP->SetPageEnabled(p.ShowSqlBeforePage);
    w.SqlAfterP->SetPageEnabled(p.ShowSqlAfterPage);
    w.JvWizard1->RouteMapSteps->setVisible(p.ShowBanner);
    // Comes last because the page switches above decide which page is the first enabled one.
    w.JvWizard1->SelectFirstPage();
}

// Called without a push before it, this replaces the properties with whatever the shared dialogs
// hold, possibly another panel's settings.
void TTollam::PullFromWizard() {
    EnsureWizard();
    wizard::TWizardFrm& w = *WizardX_;
    TollamProperties& p = properties_;

    const TReaderConnection r = w.RConnection();
    p.SourceType = r.ConnectionType;
    // Read before the export test below, so the branch follows the operation chosen in the wizard.
    // If import was pushed and the user switched to export, the export fields are the ones read.
    p.OperationType = w.OperationType();
    p.SourceServerName = r.Server;
    p.SourceDatabase = r.DataBase;
    p.SourceUserName = r.UserName;
    p.SourcePassword = r.Password;
    p.SourceTable = r.Table;
    p.SourceTables = r.Tables;
    p.SourceIsTable = r.IsTable;
    p.SourceSelectStatement = r.SelectStatement;
    p.SourceUseMask = r.UseTablesMask;
    p.SourceTablesMask = w.OwnRConnection().TablesMask;
    p.SourceShowSystemTables = r.ShowSystemTables;
    p.SourcePort = r.Port;
    p.SourceSSLCACert = r.SSLCACert;
    p.SourceSSLCert = r.SSLCert;
    p.SourceSSLKey = r.SSLKey;
    p.SourceTLS = r.TLS;
    p.SourceTimeOut = r.TimeOut;
    p.SourceUseUnicode = r.UseUnicode;
    p.SourceCompress = r.Compress;
    p.SourceOracleConnectAs = r.OraConnectAs;
    p.SourceReadAllTables = r.ReadAllTables;
    p.SourceReadAllData = r.ReadAllData;
    p.SourceNoOfTablesToRead = r.NoOfTablesToRead;
    p.SourceNoOfRecordsToRead = r.NoOfRecordsToRead;
    p.SourceExcelVersion = r.ExcelVersion;
    p.SourceAccessVersion = r.AccessVersion;
    p.SourceSalesForceClientId = r.Client_id;
    p.SourceSalesForceClientSecret = r.Client_Secret;
    p.SourceSalesForceSecurityToken = r.Security_Token;
    p.SourceBrightPearlEmail = r.Email;
    p.SourceBrightPearlSearchString = r.SearchString;
    p.SourceDisableBulkFetch = r.DisableBulkFetch;
    p.SourceGoogleSpreadSheetNo = r.GoogleSpreadSheetNo;
    p.SourceFile = r.SourceFile;
    p.SourceFileEncoding = r.FileEncoding;
    p.SourceFileIsDelimited = r.Delimited;
    p.SourceFileDelimiter = r.Delimiter;
    p.SourceFileQuote = r.Quote;
    p.SourceFileHeaderLines = r.HeaderLines;
    p.SourceFileFooterLines = r.FooterLines;
    p.SourceFileIsCrossTable = r.CrossTable;
    p.SourceFileFirstField = r.FirstField;
    p.SourceFileBlocks = r.Blocks;
    p.SourceFileBlockLength = r.BlockLength;
    p.SourceFileUseMask = r.UseFilesMask;
    p.SourceFileMask = r.FilesMask;
    p.SourceXMLTableTag = r.XMLTableTag;
    p.SourceXMLRecordTag = r.XMLRecordTag;
    p.SourceXMLTransformationType = r.XMLTransformationType;
    p.SourceXMLTransformation = r.XMLTransformation;
    p.SourceDirectory = r.Directory;
    p.SourceSearchInSubdirectories = r.SearchInSubdirectories;
    p.SqlDelimiter = r.SQL_SEPARATOR;

    const TWriterConnection t = w.WConnection();
    p.TargetType = t.ConnectionType;
    p.TransformationType = t.TransformationType;
    p.TargetServerName = t.ServerName;
    p.TargetDatabase = t.Database;
    p.TargetPassword = t.Password;
    p.TargetUserName = t.UserName;
    p.TargetTable = t.TargetTable;
    p.TargetPort = t.Port;
    // Each branch leaves the other's properties alone: an import keeps the export file settings,
    // and an export keeps the target's load options.
    if (p.OperationType == TOperationType::otExport) {
        p.ExportDirectory = w.deExport->text();
        p.ExportFile = w.feExport->text();
        p.ExportFileDelimeter = w.cbDataDelimeter->currentText();
        p.ExportFileQualifier = w.cbDataQuote->currentText();
    } else {
        p.TargetUseDirectPathLoading = t.USEDpl;
        p.TargetCommitData = t.CommitData;
        p.TargetFireTriggers = t.FireTriggers;
        p.TargetKeepIdentity = t.KeepIdentity;
        p.TargetKeepNulls = t.KeepNulls;
        p.TargetCheckConstraints = t.CheckConstraints;
        p.TargetBatchSize = t.BatchSize;
        p.TargetSSLCACert = t.SSLCACert;
        p.TargetSSLCert = t.SSLCert;
        p.TargetSSLKey = t.SSLKey;
        p.TargetUseUnicode = t.UseUnicode;
        p.TargetTimeOut = t.TimeOut;
        p.TargetCompress = t.Compress;
        p.TargetOraConnectAs = t.OraConnectAs;
    }

    const editor::TWriterPropPanel& target = *shared.Target->Panel;
    p.LoggingEnabled = w.cbCreateLog->isChecked();
    p.LogFile = w.feLog->text();
    p.AbortOnError = target.cbAbortImport->isChecked();
    p.RejectedEnabled = target.cbWriteRejected->isChecked();
    p.RejectedRecordsDelimeter = target.cbRDelimiter->currentText();
    p.RejectedRecordsQualifier = target.cbRQuote->currentText();
    p.RejectedRecordsFile = w.feRejected->text();
    p.SqlBefore = EditorText(*w.SqlEditorBefore);
    p.SqlAfter = EditorText(*w.SqlEditorAfter);
}

void TTollam::ShowWizard() {
    PushToWizard();
    WizardX_->exec();
    // Runs however the window was closed, as the result of exec is ignored; edits made before
    // cancelling also reach the properties.
    PullFromWizard();
}

void TTollam::Execute() {
    PushToWizard();
    wizard::TWizardFrm* w = WizardX_.get();
    // Overrides the first page that the push selected.
    w->JvWizard1->SetActivePage(w->ProgressP);
    // The last run of this showing; the user may run again from Ready.
    bool ran = false;
    // The handler writes to a local of this call while the wizard lives on, so the connection must
    // be cut before returning. The zero timer puts off closing until control is back in the event
    // loop, after the signal has been handled.
    const QMetaObject::Connection ended =
        connect(w, &wizard::TWizardFrm::RunFinished, w, [w, &ran] {
            ran = true;
            // A host started with an argument watches no wizard: a failed
            // run gives control back as a successful one does. A stopped
            // one stays, as its user is there.
            if (!w->Succeeded() && !w->RunStopped() && !w->HostArgument.isEmpty())
                QTimer::singleShot(0, w, [w] { w->close(); });
        });
    // Armed before exec, which blocks until the window closes; the timer can then fire inside the
    // modal event loop.
    w->ArmRunTimer();
    w->exec();
    disconnect(ended);
    // Closed before the timer fired: the run must not start on a hidden wizard.
    w->Timer1->stop();
    // Pulled before the failure is thrown, so the properties are up to date for a caller that
    // catches it.
    PullFromWizard();
    // Closing the window before any run has ended throws nothing. If a first run fails and a
    // second succeeds, Succeeded() reports the later one and the call returns normally.
    if (ran && !w->Succeeded())
        throw rtl::Exception(w->RunFailure());
}

void TTollam::OpenScript() {
    PushToWizard();
    // A file that does not load is reported; the wizard still shows.
    Guarded([this] { WizardX_->ChooseOpenFile(); });
    WizardX_->exec();
    PullFromWizard();
}

void TTollam::SetScript(const QString& script) {
    PushToWizard(false);
    WizardX_->SetScript(script);
    // Until this pull only the wizard side has the script's settings.
    PullFromWizard();
}

// Not a pure read: on a new panel it creates the wizard, which changes SourceType from dsNone to
// dsText, and the pull rewrites the properties.
QString TTollam::GetScript() {
    PushToWizard(false);
    const QString script = WizardX_->GetScript();
    PullFromWizard();
    return script;
}

void TTollam::LoadFromFile(const QString& fileName) {
    PushToWizard(false);
    // If this throws, the pull is skipped and the properties keep the values just pushed; the next
    // push lays them over whatever the load changed.
    WizardX_->LoadFromFile(fileName);
    PullFromWizard();
}

void TTollam::SaveToFile(const QString& fileName) {
    // Makes the file reflect the properties as the host has set them, not what the wizard held
    // after an earlier call.
    PushToWizard(false);
    WizardX_->SaveToFile(fileName);
    PullFromWizard();
}

}  // namespace kestrava::shell
