/*
 * Runs the import and export wizard: it builds the pages, collects a job from them, and executes
 * the job on a worker thread. The source and target pages borrow the panels of two dialogs passed
 * in, moving them from page to page and handing them back when the wizard hides or dies. A job
 * enters through SetScript or the controls and leaves through GetScript. A run goes from
 * StartTimer to Timer1Timer, which starts RunJob; signals bring progress to ShowStatus and the
 * result to EndRun on the window's thread. EndRun joins that thread before releasing the run's
 * objects.
 */
#include "shell/wizard/wizard_frm.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "editor/connections/reader_prop_checks.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_checks.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/connections/writer_prop_layout.h"
#include "editor/dialogs/data_preview.h"
#include "editor/mapping/imp_ed_frm.h"
#include "editor/mapping/source_preview/source_preview.h"
#include "engine/driver/zub_importer.h"
#include "engine/engine_messages.h"
#include "engine/targets/target_modules.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "shell/wizard/export_writer.h"
#include "shell/wizard/wizard_messages.h"
#include "shell/wizard/wizard_summary.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/progress/log_line.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"
#include "widgets/support/tab_bar.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/version/version_info.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::wizard {
namespace {

using K = TDataSourceType;
using shell::TWizardPage;
namespace msg = messages;

// The usual set has no Finish button. The pages that may end the wizard add or name wbFinish
// themselves.
constexpr unsigned kPageButtons =
    shell::wbStart | shell::wbBack | shell::wbNext | shell::wbCancel;
constexpr char kAllFiles[] = "All Files (*.*)|*.*";
constexpr char kTextFiles[] = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
// Source dialog pages.
constexpr int kSourceTypeTab = 0;
// These are tab positions in the source dialog's page control. EmbedSource passes them to
// setTabVisible and setCurrentIndex, so they must follow the order of that dialog's tabs.
constexpr int kSourceConnectionTab = 1;
constexpr int kSourceTablesTab = 2;
constexpr int kSourceFormatTab = 3;
constexpr int kSourceRestrictionsTab = 4;

// Plain int values, because the outcome travels as an int through the RunEnded signal into EndRun.
enum TRunOutcome : int { kRunCompleted, kRunStopped, kRunFailed };

QString Text(const char* text) { return QString::fromUtf8(text); }

// `ranges` is a flat list of inclusive pairs, so its length must be even: the loop reads two
// entries at a time. With {2, 7, 9, 13}, kind 7 matches the first pair, kind 8 falls between the
// pairs and gives false, and kind 9 matches the second.
bool KindIn(K kind, std::initializer_list<int> ranges) {
    const int k = static_cast<int>(kind);
    for (auto it = ranges.begin(); it != ranges.end(); it += 2) {
        if (k >= *it && k <= *(it + 1))
            return true;
    }
    return false;
}

// Kinds whose tables the Source Tables page lists.
bool ChoosesTables(K kind) {
    return KindIn(kind, {2, 7, 9, 13, 16, 16, 18, 18, 29, 33});
}
// Narrower than ChoosesTables: kinds 13 and 29 to 33 get the Source Tables page, but entering it
// does not read their list by itself.
bool RefreshesTables(K kind) { return KindIn(kind, {2, 7, 9, 12, 16, 16, 18, 18}); }

// A kind button's caption without its accelerator mark.
QString KindCaption(TDataTargetType kind) {
    // A kind without a button of its own is shown by its number, so a message about it still has
    // something to name.
    const editor::TTargetKindButton* b = editor::TargetKindButtonFor(kind);
    return b ? QString::fromUtf8(b->caption).remove(u'&') : QString::number(static_cast<int>(kind));
}

// The target kinds of the Data Target Type page that this build can load.
QString LoadableTargetKinds() {
    QStringList kinds;
    // Three conditions must hold for a name to be listed: the button stands for a kind, the button
    // is not hidden, and the kind's module is present. The accelerator mark is taken out because
    // the names end up in running text.
    for (const editor::TTargetKindButton& b : editor::TargetKindButtons()) {
        if (b.kind && b.state != editor::TKindButtonState::Hidden && TTargetModules::Has(*b.kind))
            kinds << QString::fromUtf8(b.caption).remove(u'&');
    }
    return kinds.join(QStringLiteral(", "));
}

// Kinds that read the one file named by SourceFile.
bool ReadsOneFile(K kind) {
    // MissingForRun checks that the file exists for these kinds alone; for others SourceFile need
    // not name a file on disk.
    return kind == K::dsText || kind == K::dsExcel || kind == K::dsAccess || kind == K::dsQVX ||
           kind == K::dsQVD;
}

TLogMessage LogLine(const char* status, const QString& text) {
    TLogMessage m;
    m.Status = QString::fromUtf8(status);
    m.MessageText = text;
    return m;
}

// `w` in the middle of the page.
void CentreOnWizardPage(TWizardPage* p, QWidget* w) {
    // The cast relies on NewPage, which gives each page a QVBoxLayout. Equal stretches above and
    // below keep the widget in the vertical middle as the window grows.
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->addStretch(1);
    l->addWidget(w, 0, Qt::AlignHCenter);
    l->addStretch(1);
}

// The platform suffix brings its own leading blank: one blank, not two.
QString WithCaption(const QString& suffix = {}) {
    return QStringLiteral("Kestrava") + GetPlatformSuffix() + suffix;
}

}  // namespace

TWizardFrm::TWizardFrm(editor::TReaderPropFrm* source, editor::TWriterPropFrm* target,
                       QWidget* parent)
    : QDialog(parent), source_(source), target_(target) {
    // Order matters in this constructor. BuildPages needs JvWizard1, and SetOperationType at the
    // end reaches into pages and controls that BuildPages creates. The two dialogs are used
    // through plain pointers and again in the destructor, so they must outlive the wizard.
    setObjectName(QStringLiteral("WizardFrm"));
    caption_ = WithCaption();
    setWindowTitle(caption_);
    setSizeGripEnabled(true);
    setMinimumSize(760, 560);
    FDataReader = std::make_unique<TDataReader>();
    JvWizard1 = new shell::TWizard(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(JvWizard1);
    BuildPages();
    Timer1 = new QTimer(this);
    Timer1->setInterval(RunTimerInterval);
    // Single shot: one arming gives one run, and a further run needs StartTimer again.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { shell::Guarded([this] { Timer1Timer(); }); });
    connect(JvWizard1, &shell::TWizard::CancelButtonClick, this, &TWizardFrm::reject);
    // Finish saves only from the Save Configuration page, and only with the box ticked. An empty
    // name or a refused overwrite returns before accept(), and an exception from SaveToFile skips
    // it too, so the wizard stays open and the settings are not lost.
    connect(JvWizard1, &shell::TWizard::FinishButtonClick, this, shell::GuardAction([this] {
                if (JvWizard1->ActivePage() == SaveP && cbSave->isChecked()) {
                    const QString name = feSave->text().trimmed();
                    if (name.isEmpty()) {
                        shell::ShowError(Text(msg::kNameConfigurationFile));
                        return;
                    }
                    // The name may be the file just opened: replacing it is asked.
                    if (QFileInfo::exists(name) &&
                        shell::Confirm(msg::ConfirmOverwrite(name), shell::ConfirmButtons::YesNo) !=
                            shell::ConfirmAnswer::Yes)
                        return;
                    SaveToFile(name);
                }
                accept();
            }));
    connect(JvWizard1, &shell::TWizard::ActivePageChanged, this, [this] {
        // A panel that shows resets its dialog to the first tab.
        if (embedded_.Page && embedded_.Page == JvWizard1->ActivePage()) {
            if (embedded_.Source)
                EmbedSource(embedded_.Page, embedded_.Index);
            else
                EmbedTarget(embedded_.Page, embedded_.Index);
        }
        // Only the Welcome page's subtitle is right-aligned.
        JvWizard1->SubtitleLbl->setAlignment(
            (JvWizard1->ActivePage() == WelcomeP ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
        FocusFirstControl();
    });
    // Both signals are emitted on the run's thread. With `this` as the receiver Qt queues them to
    // the window's thread, where the widgets may be touched, and it keeps their order: all status
    // reports of a run are handled before its RunEnded.
    connect(this, &TWizardFrm::StatusReported, this, &TWizardFrm::ShowStatus);
    connect(this, &TWizardFrm::RunEnded, this, &TWizardFrm::EndRun);
    // Argument 0 is the program itself, so a host's own argument is number 1. When it is set,
    // EndRun closes the wizard after a successful run.
    if (const QStringList args = QCoreApplication::arguments(); args.size() > 1)
        HostArgument = args.at(1);
    SetOperationType(TOperationType::otImport);
    resize(980, 700);
}

// The worker goes first, since it uses members that are about to be destroyed. The panels then go
// back to their dialogs: a panel still parented to a page would be deleted with that page when
// QDialog deletes its children.
TWizardFrm::~TWizardFrm() {
    StopWorker();
    RestorePanels();
}

// Builds an edit with a browse button and returns the box that holds them. `edit` is an output:
// the caller's member receives the new line edit, which the box owns. With `folder` set the button
// asks for a directory and `filter` is not used.
QWidget* TWizardFrm::FileBox(QLineEdit*& edit, const QString& hint, const QString& filter,
                             bool folder) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(box);
    edit->setToolTip(hint);
    edit->setMinimumWidth(380);
    auto* browse = new QPushButton(QStringLiteral("..."), box);
    browse->setFixedWidth(32);
    browse->setAutoDefault(false);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // A label's Alt letter, given the box as its buddy, reaches the name: a
    // buddy that takes no focus is passed over, a proxy is not.
    box->setFocusPolicy(edit->focusPolicy());
    box->setFocusProxy(edit);
    QLineEdit* e = edit;
    // The handler holds the edit's pointer by value, as `edit` is a reference to the caller's
    // member. `this` is the context object, which lets a page drop this handler with
    // browse->disconnect(this) and connect its own.
    connect(browse, &QPushButton::clicked, this, [e, hint, filter, folder] {
        if (folder) {
            if (auto dir = shell::CurrentPrompter().ChooseFolder(hint, e->text()))
                e->setText(*dir);
            return;
        }
        shell::FileRequest request;
        request.caption = hint;
        request.fileName = e->text();
        request.filter = filter;
        if (auto choice = shell::CurrentPrompter().OpenFile(request))
            e->setText(choice->fileName);
    });
    return box;
}

void TWizardFrm::BuildPages() {
    // The calls follow the path of a job through the wizard: source, target, mapping, files, run,
    // results. Handlers may name controls of later pages, as the SQL Before page does with
    // SqlEditorAfter, because they run after all the pages exist.
    AddWelcomePage();
    AddLoadConfigurationPage();
    AddOperationTypePage();
    AddSourceTypePage();
    AddSourceFilePage();
    AddSourceFormatPage();
    AddSourceTablesPage();
    AddRestrictionsPage();
    AddExportFormatPage();
    AddTargetTypePage();
    AddTargetConnectionPage();
    AddTransformationsPage();
    AddErrorHandlingPage();
    AddMappingPage();
    AddDataPreviewPage();
    AddSqlBeforePage();
    AddSqlAfterPage();
    AddExportFilePage();
    AddLoggingPage();
    AddReadyPage();
    AddProgressPage();
    AddLogFilePage();
    AddRejectedRecordsPage();
    AddSaveConfigurationPage();
    // Must stay last: it wraps the Next handlers that the pages have by now, so a handler assigned
    // after it would replace the wrapper and skip the default file names.
    FillDefaultFileNamesOnNext();
}

TWizardPage* TWizardFrm::NewPage(const char* title, const char* subtitle) {
    return NewPage(title, subtitle, kPageButtons);
}

TWizardPage* TWizardFrm::NewPage(const char* title, const char* subtitle, unsigned buttons) {
    TWizardPage* p = JvWizard1->AddPage(Text(title), Text(subtitle));
    p->Buttons = buttons;
    // Other code casts a page's layout to QVBoxLayout (CentreOnWizardPage, EmbedTarget, the
    // Progress page), so the layout type is part of what a page promises.
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(16, 12, 16, 12);
    return p;
}

void TWizardFrm::AddWelcomePage() {
    WelcomeP =
        NewPage("Welcome to Kestrava", "By Varnhold   ", shell::wbNext | shell::wbCancel);
    auto* w = new QWidget(WelcomeP);
    auto* l = new QVBoxLayout(w);
    auto* start = new QLabel(tr("Click next to start working with the wizard"), w);
    QFont f = start->font();
    f.setBold(true);
    start->setFont(f);
    auto* intro = new QLabel(
        tr("This Wizard helps you to load and export data from/into various datasources\n"
           "Text files, MS Excel, MS Access, DBF, XML, ODBC, SQL Server, Oracle, MySQL, "
           "PostgreSQL, Interbase/Firebird, SQLite, OLE DB and web services"),
        w);
    intro->setWordWrap(true);
    // Room for the wrapped lines at the group's fixed width.
    intro->setMinimumHeight(intro->fontMetrics().lineSpacing() * 4);
    auto* productLbl = new QLabel(tr("Product Information:"), w);
    auto* product = new QGroupBox(w);
    auto* pl = new QHBoxLayout(product);
    pl->addWidget(new QLabel(tr("Version:"), product));
    // Left empty here and filled in showEvent, where the host program is looked up.
    lbVersion = new QLabel(product);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    pl->addWidget(lbVersion, 1);
    // The link target is just a word that makes the label clickable. The handler below opens the
    // address held in the messages instead.
    auto* forum = new QLabel(QStringLiteral("<a href=\"forum\">%1</a>").arg(tr("Web Forum")), w);
    auto* mail = new QLabel(QStringLiteral("<a href=\"mail\">%1</a>").arg(tr("Email Support")), w);
    connect(forum, &QLabel::linkActivated, this,
            [] { shell::ShellOpen(Text(msg::kForumAddress)); });
    connect(mail, &QLabel::linkActivated, this,
            [] { shell::ShellOpen(Text(msg::kSupportMail)); });
    l->addWidget(start);
    l->addWidget(intro);
    l->addSpacing(12);
    l->addWidget(productLbl);
    l->addWidget(product);
    l->addWidget(forum);
    l->addWidget(mail);
    w->setFixedWidth(560);
    CentreOnWizardPage(WelcomeP, w);
}

void TWizardFrm::AddLoadConfigurationPage() {
    OpenP = NewPage("Load Configuration", " ");
    auto* g = new QGroupBox(OpenP);
    auto* l = new QVBoxLayout(g);
    // Alt+N is Next's.
    rbNewConfig = new QRadioButton(tr("&Create new configuration"), g);
    rbOpenConfig = new QRadioButton(tr("&Open configuration"), g);
    rbOpenAndRun = new QRadioButton(tr("Open Configuration and &Run"), g);
    rbNewConfig->setChecked(true);
    l->addWidget(rbNewConfig);
    l->addWidget(rbOpenConfig);
    l->addWidget(rbOpenAndRun);
    auto* nameLbl = new QLabel(tr("&File Name:"), g);
    l->addWidget(nameLbl);
    QWidget* box = FileBox(feOpen, tr("Configuration File"), Text(kAllFiles));
    feOpen->setObjectName(QStringLiteral("feOpen"));
    nameLbl->setBuddy(feOpen);
    // The file dialog's choice loads at once.
    auto* browse = box->findChild<QPushButton*>();
    // Removes the plain browse handler that FileBox connected, so that one click opens one dialog.
    // The box holds a single button, which is what findChild returns.
    browse->disconnect(this);
    connect(browse, &QPushButton::clicked, this, shell::GuardAction([this] { ChooseOpenFile(); }));
    l->addWidget(box);
    g->setFixedWidth(540);
    CentreOnWizardPage(OpenP, g);
    // Returning true lets the wizard move on. A new configuration undoes a job only if one was
    // loaded, so settings made by hand or by the host survive. For the other two choices a file
    // name is required, and an exception while loading leaves this handler before it can return
    // true.
    OpenP->OnNextButtonClick = [this] {
        if (rbNewConfig->isChecked()) {
            if (jobLoaded_)
                StartNewConfiguration();
            return true;
        }
        if (feOpen->text().isEmpty()) {
            shell::ShowError(Text(msg::kSelectConfigurationFile));
            return false;
        }
        // A typed name loads as a chosen one does.
        OpenChosenFile(feOpen->text());
        if (rbOpenAndRun->isChecked()) {
            // Put off until control is back in the event loop: StartRun changes the active page,
            // which must not happen inside the Next click that is itself about to change it.
            QTimer::singleShot(0, this, [this] { StartRun(); });
        }
        return true;
    };
}

void TWizardFrm::AddOperationTypePage() {
    OperationTypeP = NewPage("Operation Type", "  Select Operation Type");
    auto* g = new QGroupBox(OperationTypeP);
    auto* l = new QVBoxLayout(g);
    rbImport = new QRadioButton(tr("&Import Data"), g);
    rbExport = new QRadioButton(tr("&Export Data"), g);
    rbImport->setChecked(true);
    l->addWidget(rbImport);
    l->addWidget(rbExport);
    g->setFixedWidth(320);
    CentreOnWizardPage(OperationTypeP, g);
    OperationTypeP->OnNextButtonClick = [this] {
        // The user's own choice goes through ChooseOperationType, which also swaps a source kind
        // that an export cannot read. SetOperationType alone would leave such a kind selected.
        ChooseOperationType(OperationType());
        return true;
    };
}

// The source pages (Data Source Type to Restrictions) show the source
// dialog's tabs.
void TWizardFrm::AddSourceTypePage() {
    DSTypeP = NewPage("Data Source Type", " Select Source Type");
    DSTypeP->OnEnterPage = [this](TWizardPage*) {
        EmbedSource(DSTypeP, kSourceTypeTab);
        source_->Panel->cbDataProviderChange();
        return true;
    };
    // The kind decides which later pages apply: Format is for text files alone, and Source Tables
    // for the kinds of ChoosesTables. This is settled on leaving, when the choice has been made
    // and before those pages can come up.
    DSTypeP->OnExitPage = [this](TWizardPage*) {
        const K kind = SourceKind();
        SourceFileFormatlP->SetPageEnabled(kind == K::dsText);
        SourceIsTableOrSqlP->SetPageEnabled(ChoosesTables(kind));
        return true;
    };
}

void TWizardFrm::AddSourceFilePage() {
    UseMaskP = NewPage("Source File", " Please Select Relevant Parameters");
    UseMaskP->OnEnterPage = [this](TWizardPage*) {
        EmbedSource(UseMaskP, kSourceConnectionTab);
        // The title is taken from the dialog's connection tab after EmbedSource, so it reads as
        // that tab's text followed by the words below.
        UseMaskP->SetTitle(source_->Panel->PageControl1->tabText(kSourceConnectionTab) +
                           QStringLiteral(" Connection Details"));
        return true;
    };
    // Reading the controls commits them as the dialog's connection.
    UseMaskP->OnExitPage = [this](TWizardPage*) {
        (void)source_->Panel->Connection();
        return true;
    };
}

void TWizardFrm::AddSourceFormatPage() {
    SourceFileFormatlP = NewPage("Format", " Please define the source file format");
    SourceFileFormatlP->OnEnterPage = [this](TWizardPage*) {
        EmbedSource(SourceFileFormatlP, kSourceFormatTab);
        return true;
    };
    SourceFileFormatlP->OnExitPage = [this](TWizardPage*) {
        (void)source_->Panel->Connection();
        return true;
    };
}

void TWizardFrm::AddSourceTablesPage() {
    SourceIsTableOrSqlP = NewPage("Source Tables", " Please Select Relevant Parameters");
    SourceIsTableOrSqlP->OnEnterPage = [this](TWizardPage*) {
        EmbedSource(SourceIsTableOrSqlP, kSourceTablesTab);
        // Read off the window's thread once there is somewhere to read it
        // from; a failure is said under the list.
        if (RefreshesTables(SourceKind()) && source_->Panel->CanListTables())
            source_->Panel->UpdateTablesList();
        return true;
    };
}

void TWizardFrm::AddRestrictionsPage() {
    RestrictionsP = NewPage("Restrictions", " Please select relevant options");
    RestrictionsP->OnEnterPage = [this](TWizardPage*) {
        EmbedSource(RestrictionsP, kSourceRestrictionsTab);
        return true;
    };
}

void TWizardFrm::AddExportFormatPage() {
    ExportFormatP = NewPage("Export File Format", " Please select relevant options");
    auto* g = new QGroupBox(ExportFormatP);
    auto* l = new QFormLayout(g);
    cbDataDelimeter = new QComboBox(g);
    cbDataDelimeter->setObjectName(QStringLiteral("cbDataDelimeter"));
    cbDataDelimeter->setEditable(true);
    cbDataDelimeter->addItems({",", ";", "/", "\\", "|", "TAB"});
    cbDataQuote = new QComboBox(g);
    cbDataQuote->setObjectName(QStringLiteral("cbDataQuote"));
    cbDataQuote->setEditable(true);
    cbDataQuote->addItems({"'", "\""});
    l->addRow(tr("&Delimiter:"), cbDataDelimeter);
    l->addRow(tr("Text &Qualifier:"), cbDataQuote);
    g->setFixedWidth(320);
    CentreOnWizardPage(ExportFormatP, g);
}

// The target pages (Data Target Type to Error handling) show the target
// dialog's tabs.
void TWizardFrm::AddTargetTypePage() {
    TargetTypePage = NewPage("Data Target Type", "Please Select Data Target Type");
    // Said as the kind is chosen, before a page needs its module.
    lbTargetKinds = new QLabel(TargetTypePage);
    lbTargetKinds->setObjectName(QStringLiteral("lbTargetKinds"));
    lbTargetKinds->setWordWrap(true);
    TargetTypePage->layout()->addWidget(lbTargetKinds);
    // Switching the kind toggles two buttons, the old one off and the new one on. Reacting to the
    // checked one updates the line once.
    connect(target_->Panel->KindButtons, &QButtonGroup::idToggled, this,
            [this](int, bool checked) {
                if (checked)
                    ShowTargetKinds();
            });
    TargetTypePage->OnEnterPage = [this](TWizardPage*) {
        EmbedTarget(TargetTypePage, 0);
        ShowTargetKinds();
        return true;
    };
    // The SQL pages depend on the target kind as well as on the operation, so they are settled
    // again once a kind has been chosen here.
    TargetTypePage->OnExitPage = [this](TWizardPage*) {
        ApplySqlPages();
        return true;
    };
}

void TWizardFrm::AddTargetConnectionPage() {
    TargetConnectionP = NewPage("Target Connection", "  Enter connection Parameters");
    TargetConnectionP->OnEnterPage = [this](TWizardPage*) {
        EmbedTarget(TargetConnectionP, 1);
        // Read off the window's thread once there is somewhere to read it
        // from; a failure is said under the box.
        if (target_->Panel->CanListTables())
            target_->Panel->UpdateTablesList();
        return true;
    };
}

void TWizardFrm::AddTransformationsPage() {
    TransformationsP = NewPage("Transformations", "  Choose Transformation Type");
    TransformationsP->OnEnterPage = [this](TWizardPage*) {
        EmbedTarget(TransformationsP, 2);
        return true;
    };
}

void TWizardFrm::AddErrorHandlingPage() {
    ErrorHandlingP = NewPage("Error handling", " Please select relevant options");
    gbRejected = new QGroupBox(tr("Rejected Records File:"), ErrorHandlingP);
    auto* l = new QFormLayout(gbRejected);
    QWidget* box = FileBox(feRejected, tr("Rejected Records File"), Text(kAllFiles));
    feRejected->setObjectName(QStringLiteral("feRejected"));
    l->addRow(tr("File Na&me:"), box);
    // The group is added while the page is built, and EmbedTarget later appends the panel at the
    // end of the layout, so the file box stands above the dialog's error options.
    static_cast<QVBoxLayout*>(ErrorHandlingP->layout())->addWidget(gbRejected);
    ErrorHandlingP->OnEnterPage = [this](TWizardPage*) {
        EmbedTarget(ErrorHandlingP, 3);
        return true;
    };
}

// The mapping editor, without the commands the wizard's own pages hold
// (connections, SQL, runs, files, logs).
void TWizardFrm::AddMappingPage() {
    MappingP = NewPage("Mapping", "  Map Source data to target");
    ise = new editor::TImpEdFrm(MappingP);
    ise->setObjectName(QStringLiteral("ise"));
    ise->SqlPageAllowed = false;
    ise->Source->FileBoxAllowed = false;
    // The target table is chosen on the Target Connection page.
    ise->TargetOptionsPrompt = {};
    MappingP->layout()->addWidget(ise);
    // The source preview as tall as the target's grid.
    ise->splitSource->setSizes({1, 1});
    HideMappingCommands();
    // Order matters: UpdateMapping first carries the other pages' settings and connections into
    // the editor, and the field refresh and LoadBuf then work on those. Without it the editor
    // would show the fields of an earlier choice.
    MappingP->OnEnterPage = [this](TWizardPage*) {
        HideMappingCommands();
        UpdateMapping();
        ise->tbRefreshFieldsClick();
        shell::Guarded([this] { ise->LoadBuf(); });
        ise->Source->AutoFormatGrid();
        return true;
    };
    // Fills the preview on Next and not on entering the preview page, so reaching that page by
    // another way does not start a preview run.
    MappingP->OnNextButtonClick = [this] {
        FillDataPreview();
        return true;
    };
}

// The preview dialog's client area.
void TWizardFrm::AddDataPreviewPage() {
    DataPreviewP = NewPage(
        "Data Preview", "  This is how data will look like once it is imported into the database");
    DataPreview = new editor::TDataPreviewFrm(DataPreviewP);
    // Turns the dialog from a window of its own into an ordinary child that the page's layout can
    // hold.
    DataPreview->setWindowFlags(Qt::Widget);
    DataPreview->Panel1->hide();
    // Its own Enter and Esc would close the embedded dialog.
    DataPreview->installEventFilter(this);
    DataPreviewP->layout()->addWidget(DataPreview);
}

// Both SQL pages show the target's connection for an export, else the
// mapping's, and Next on either takes both texts into the mapping.
void TWizardFrm::AddSqlBeforePage() {
    SqlBeforeP = NewPage("SQL Before", "  Enter SQL which will be executed before");
    SqlEditorBefore = new shell::TSqlEditorFrm(SqlBeforeP);
    SqlEditorBefore->setObjectName(QStringLiteral("SqlEditorBefore"));
    SqlBeforeP->layout()->addWidget(SqlEditorBefore);
    // Sets the connection of both editors. The SQL After page has no enter handler of its own and
    // relies on this one.
    SqlBeforeP->OnEnterPage = [this](TWizardPage*) {
        const TWriterConnection c = OperationType() == TOperationType::otExport
                                        ? target_->Panel->Connection()
                                        : ise->seSqlBefore->Connection;
        SqlEditorBefore->Connection = c;
        SqlEditorAfter->Connection = c;
        return true;
    };
    SqlBeforeP->OnNextButtonClick = [this] {
        TakeSqlTexts();
        return true;
    };
}

void TWizardFrm::AddSqlAfterPage() {
    SqlAfterP = NewPage("SQL After", "  Enter SQL which will be executed after");
    SqlEditorAfter = new shell::TSqlEditorFrm(SqlAfterP);
    SqlEditorAfter->setObjectName(QStringLiteral("SqlEditorAfter"));
    SqlAfterP->layout()->addWidget(SqlEditorAfter);
    SqlAfterP->OnNextButtonClick = [this] {
        TakeSqlTexts();
        return true;
    };
}

// Copies both texts at once, so it does not matter which of the two pages was left with Next.
// UpdateMapping does the same before a script is made or a run begins, which covers a user who did
// not press Next here.
void TWizardFrm::TakeSqlTexts() {
    ise->seSqlBefore->SetLines(SqlEditorBefore->Lines());
    ise->seSqlAfter->SetLines(SqlEditorAfter->Lines());
}

void TWizardFrm::AddExportFilePage() {
    TargetFileP = NewPage("Export File", "   Choose export File");
    pcExport = new QTabWidget(TargetFileP);
    auto* dirTab = new QWidget(pcExport);
    auto* dl = new QFormLayout(dirTab);
    dl->addRow(tr("&Directory Name:"), FileBox(deExport, tr("Export Directory"), {}, true));
    deExport->setObjectName(QStringLiteral("deExport"));
    auto* fileTab = new QWidget(pcExport);
    auto* fl = new QFormLayout(fileTab);
    fl->addRow(tr("File Na&me:"), FileBox(feExport, tr("Export File"), Text(kTextFiles)));
    feExport->setObjectName(QStringLiteral("feExport"));
    pcExport->addTab(dirTab, tr("Directory"));
    pcExport->addTab(fileTab, tr("File"));
    // The user does not switch these tabs: entering the page sets the index, 0 for a directory and
    // 1 for a file. MissingForRun and SummaryText read that index to know which of the two names
    // counts.
    shell::SetTabBarShown(pcExport, false);
    pcExport->setFixedSize(600, 120);
    CentreOnWizardPage(TargetFileP, pcExport);
    TargetFileP->OnEnterPage = [this](TWizardPage*) {
        // Runs before SourceReadsTables is asked below, so for these kinds the panel's choice is
        // already made when the page decides between a directory and a file.
        switch (SourceKind()) {
            case K::dsText:
            case K::dsExcel:
            case K::dsRSS:
            case K::dsGoogleSpreadsheet:
            case K::dsQVX:
            case K::dsEventLog:
            case K::dsQVD:
                source_->Panel->rbOdbcStatemet->setChecked(true);
                break;
            default:
                break;
        }
        const bool tables = SourceReadsTables();
        TargetFileP->SetTitle(tables ? tr("Export Directory") : tr("Export File"));
        TargetFileP->Subtitle =
            tables ? tr("   Choose Directory to export data into") : tr("   Choose export File");
        pcExport->setCurrentIndex(tables ? 0 : 1);
        return true;
    };
}

void TWizardFrm::AddLoggingPage() {
    LoggingP = NewPage("Logging", "  Choose logging options");
    auto* g = new QGroupBox(LoggingP);
    auto* l = new QVBoxLayout(g);
    cbCreateLog = new QCheckBox(tr("&Create Log File"), g);
    cbCreateLog->setChecked(true);
    l->addWidget(cbCreateLog);
    auto* row = new QFormLayout;
    row->addRow(tr("File Na&me:"), FileBox(feLog, tr("Log File"), Text(kAllFiles)));
    feLog->setObjectName(QStringLiteral("feLog"));
    l->addLayout(row);
    g->setFixedWidth(600);
    CentreOnWizardPage(LoggingP, g);
    // Earlier Next clicks have filled in default names, so an empty box here means that the user
    // emptied it. The rejected records file is asked for only on an import with that option
    // ticked. The wrapper from FillDefaultFileNamesOnNext fills names only after these checks
    // pass, which is why an emptied name is refused and not quietly replaced.
    LoggingP->OnNextButtonClick = [this] {
        if (cbCreateLog->isChecked() && feLog->text().isEmpty()) {
            shell::ShowError(Text(msg::kSelectLogFile));
            return false;
        }
        if (OperationType() == TOperationType::otImport &&
            target_->Panel->cbWriteRejected->isChecked() && feRejected->text().isEmpty()) {
            shell::ShowError(Text(msg::kSelectRejectedFile));
            return false;
        }
        return true;
    };
}

void TWizardFrm::AddReadyPage() {
    ReadyP = NewPage("Ready", "  Check information below and click next to start processing data");
    mSummary = new QPlainTextEdit(ReadyP);
    mSummary->setObjectName(QStringLiteral("mSummary"));
    mSummary->setReadOnly(true);
    ReadyP->layout()->addWidget(mSummary);
    // The summary is built anew on each entry, so it shows changes made on earlier pages since the
    // last visit, along with the reasons that would stop the run.
    ReadyP->OnEnterPage = [this](TWizardPage*) {
        mSummary->setPlainText(SummaryText());
        return true;
    };
    // Only its Next button starts the run, never a click in the route map.
    ReadyP->RouteMapStop = true;
    // A job that lacks something still runs: the run ends at once and says
    // why, on the page and in the log.
    ReadyP->OnNextButtonClick = [this] {
        // This only arms the timer. The run begins from the event loop, after this handler has
        // returned and the wizard has had its chance to turn to the next page.
        StartTimer();
        return true;
    };
}

void TWizardFrm::AddProgressPage() {
    ProgressP = NewPage("Processing", "  Click Stop to interrupt import process");
    auto* l = static_cast<QVBoxLayout*>(ProgressP->layout());
    pb = new QProgressBar(ProgressP);
    pb->setFormat(QStringLiteral("Progress...[%p%]"));
    pb->setValue(0);
    MStatus = new QPlainTextEdit(ProgressP);
    MStatus->setObjectName(QStringLiteral("MStatus"));
    MStatus->setReadOnly(true);
    btnStop = new QPushButton(tr("S&top"), ProgressP);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, [this] { AskStop(); });
    l->addWidget(pb);
    l->addWidget(MStatus, 1);
    l->addWidget(btnStop, 0, Qt::AlignRight);
    // Leaving the page asks a running job to stop. With no job running AskStop just sets its
    // flags, and Timer1Timer clears them at the next start.
    ProgressP->OnExitPage = [this](TWizardPage*) {
        AskStop();
        return true;
    };
}

void TWizardFrm::AddLogFilePage() {
    LogP = NewPage("Log File", "  Examine the Log File", kPageButtons | shell::wbFinish);
    auto* tools = new QToolBar(LogP);
    lvLog = new QTreeWidget(LogP);
    lvLog->setObjectName(QStringLiteral("lvLog"));
    lvLog->setRootIsDecorated(false);
    lvLog->setUniformRowHeights(true);
    lvLog->setHeaderLabels({tr("Line No"), tr("Status"), tr("Date and Time"), tr("Message")});
    lvLog->setColumnWidth(0, 60);
    lvLog->setColumnWidth(1, 110);
    lvLog->setColumnWidth(2, 170);
    // The toolbar's three actions are also given to the list, which offers them as its context
    // menu, so both places share the same QAction objects.
    lvLog->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* print = tools->addAction(tr("Print"), this, [this] { LogPrint(false); });
    QAction* preview = tools->addAction(tr("Print Preview"), this, [this] { LogPrint(true); });
    QAction* clear = tools->addAction(tr("Clear"), this, [this] { LogClear(); });
    lvLog->addActions({print, preview, clear});
    // This editor stays hidden. It serves as a buffer: LogPrint loads the file into it to print,
    // and LogClear saves it empty over the file.
    logEditor_ = new shell::TTextEditorFrame(LogP);
    logEditor_->hide();
    LogP->layout()->addWidget(tools);
    LogP->layout()->addWidget(lvLog);
    LogP->OnEnterPage = [this](TWizardPage*) {
        LoadLogFile();
        return true;
    };
}

void TWizardFrm::AddRejectedRecordsPage() {
    RejectedP = NewPage("Rejected Records File",
                        "  These are the records rejected during import process",
                        kPageButtons | shell::wbFinish);
    seRejected = new shell::TTextEditorFrame(RejectedP);
    seRejected->setObjectName(QStringLiteral("seRejected"));
    RejectedP->layout()->addWidget(seRejected);
    // Clearing also writes the emptied text to the rejected records file, so the records are gone
    // from disk and not just from view. With no file name only the view is emptied.
    connect(seRejected->tbClear, &QAction::triggered, this, shell::GuardAction([this] {
                seRejected->SetLines({});
                if (!feRejected->text().isEmpty())
                    seRejected->SaveToFile(feRejected->text());
            }));
    RejectedP->OnEnterPage = [this](TWizardPage*) {
        LoadRejectedFile();
        return true;
    };
}

void TWizardFrm::AddSaveConfigurationPage() {
    SaveP = NewPage("Save Configuration", " ",
                    shell::wbStart | shell::wbBack | shell::wbFinish | shell::wbCancel);
    auto* g = new QGroupBox(SaveP);
    auto* l = new QVBoxLayout(g);
    cbSave = new QCheckBox(tr("Save Se&ttings to a file"), g);
    cbSave->setChecked(true);
    l->addWidget(cbSave);
    auto* row = new QFormLayout;
    QWidget* box = FileBox(feSave, tr("Configuration File"), Text(kAllFiles));
    feSave->setObjectName(QStringLiteral("feSave"));
    // Saving asks for a new name.
    auto* browse = box->findChild<QPushButton*>();
    // Replaces FileBox's open dialog with a save dialog, as on the Load Configuration page:
    // without the disconnect one click would bring up both.
    browse->disconnect(this);
    connect(browse, &QPushButton::clicked, this, [this] {
        shell::FileRequest request;
        request.caption = tr("Configuration File");
        request.fileName = feSave->text();
        request.filter = Text(kAllFiles);
        if (auto choice = shell::CurrentPrompter().SaveFile(request))
            feSave->setText(choice->fileName);
    });
    row->addRow(tr("File Na&me:"), box);
    l->addLayout(row);
    g->setFixedWidth(600);
    CentreOnWizardPage(SaveP, g);
}

// Next on every page fills the empty default file names, after the page's
// own checks (an emptied log name on Logging is refused).
void TWizardFrm::FillDefaultFileNamesOnNext() {
    for (int i = 0; i < JvWizard1->PageCount(); ++i) {
        TWizardPage* p = JvWizard1->Page(i);
        // A copy of the page's handler, needed because the next statement overwrites the original.
        // A page without a handler gives an empty function, which the test below treats as
        // agreement. A refusal returns first, so a failed check leaves the file name boxes as they
        // are.
        auto own = p->OnNextButtonClick;
        p->OnNextButtonClick = [this, own] {
            if (own && !own())
                return false;
            SetDefaultFileNames();
            return true;
        };
    }
}

// Shows one tab of the source dialog's panel on `page`. There is one panel for all the source
// pages, so it moves to the page that needs it.
void TWizardFrm::EmbedSource(TWizardPage* page, int index) {
    // Remembered so that showEvent and the page change handler can put the same tab back.
    // RestorePanels leaves this record alone, which is what lets a wizard shown again find its
    // panel.
    embedded_ = {page, true, index};
    editor::TReaderPropPanel* panel = source_->Panel;
    // Adding the panel to the page's layout also makes the page its parent and takes it away from
    // the former one. The test avoids adding it twice to the same layout.
    if (panel->parentWidget() != page)
        page->layout()->addWidget(panel);
    panel->TabsHidden = true;
    shell::SetTabBarShown(panel->PageControl1, false);
    // A tab the kind hides cannot be current; its bar is hidden anyway.
    panel->PageControl1->setTabVisible(index, true);
    panel->PageControl1->setCurrentIndex(index);
    panel->show();
}

void TWizardFrm::EmbedTarget(TWizardPage* page, int index) {
    // The same record as for the source, with the flag false. Only one of the two panels is
    // remembered at a time, the one embedded last.
    embedded_ = {page, false, index};
    editor::TWriterPropPanel* panel = target_->Panel;
    // Above the line on the kinds this build loads.
    if (panel->parentWidget() != page)
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(page == TargetTypePage ? 0 : -1,
                                                                panel);
    panel->TabsHidden = true;
    // The wizard offers no statements of the user's own.
    panel->SetUserDefinedSqlOffered(false);
    shell::SetTabBarShown(panel->PC, false);
    panel->PC->setTabVisible(index, true);
    panel->PC->setCurrentIndex(index);
    panel->show();
}

// Undoes what EmbedSource and EmbedTarget did to the panels, so that the two dialogs work on their
// own again. A panel already at home is skipped, which makes a second call harmless: hiding the
// wizard and then destroying it calls this twice.
void TWizardFrm::RestorePanels() {
    if (source_->Panel->parentWidget() != source_->Panel2) {
        source_->Panel2->layout()->addWidget(source_->Panel);
        source_->Panel->TabsHidden = false;
        shell::SetTabBarShown(source_->Panel->PageControl1, true);
    }
    if (target_->Panel->parentWidget() != target_->Panel2) {
        target_->Panel2->layout()->addWidget(target_->Panel);
        target_->Panel->TabsHidden = false;
        shell::SetTabBarShown(target_->Panel->PC, true);
        target_->Panel->SetUserDefinedSqlOffered(true);
    }
}

// Called when the page is built and again on each entry, so a tab or command that the editor has
// shown in the meantime is hidden again. The current tab is set to the target grid, since one of
// the hidden tabs could have been current.
void TWizardFrm::HideMappingCommands() {
    QTabWidget* pages = ise->PCTarget;
    for (QWidget* w : {ise->tsSql, ise->tsScript, ise->tsLogFile, ise->tsRejected})
        pages->setTabVisible(pages->indexOf(w), false);
    pages->setCurrentWidget(ise->tsDataTarget);
    for (QAction* a : {ise->tbTargetProperties, ise->tbOpen, ise->tbSave, ise->tbSaveAs,
                       ise->tbSaveToDB, ise->tbDataPreview, ise->tbRun, ise->tbVersionControl,
                       ise->tbCheckIn, ise->tbRevert, ise->tbReadOnly,
                       ise->Source->actDataSourceOptions})
        a->setVisible(false);
}

void TWizardFrm::FocusFirstControl() {
    TWizardPage* page = JvWizard1->ActivePage();
    if (!page)
        return;
    // The first control of the page in tab order that takes the keyboard. A
    // dialog's panel moved onto the page sits further on in the window's
    // chain, and a widget takes focus by its focus proxy.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        // The focus chain runs through the whole window as a ring, so widgets outside this page
        // are passed over and the loop ends on coming back to the page. Visibility is asked
        // relative to the page, which works even while the window itself is not yet on screen.
        if (!page->isAncestorOf(w) || !w->isVisibleTo(page) || !w->isEnabled())
            continue;
        const QWidget* target = w;
        while (target->focusProxy())
            target = target->focusProxy();
        if ((target->focusPolicy() & Qt::TabFocus) && target->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Nothing on the page takes the keyboard, so Next gets it and the user can go on with the
    // keyboard alone.
    JvWizard1->NextButton->setFocus();
}

void TWizardFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The host's settings of this showing, unless they are a loaded job's.
    if (!jobLoaded_)
        initial_.reset();
    // Takes a fresh snapshot if the line above dropped the old one. With a loaded job the older
    // snapshot stays, since the controls now hold the job's settings and not the host's.
    TakeInitialJob();
    setWindowTitle(caption_);
    // The version shown is the host program's own when its path holds the expected name in any
    // letter case, and otherwise that of the control library.
    const QString host = shell::HostProgramPath();
    lbVersion->setText(host.toUpper().contains(QStringLiteral("TOLLAM.EXE"))
                           ? shell::GetFileVersionString(host, QStringLiteral("FileVersion"))
                           : shell::GetFileVersionString(QStringLiteral("tollamax.ocx"),
                                                         QStringLiteral("FileVersion")));
    // A wizard shown for the second time keeps the page it was on.
    if (!JvWizard1->ActivePage())
        JvWizard1->SelectFirstPage();
    // The panel went back into its dialog when the wizard was hidden.
    if (embedded_.Page && embedded_.Page == JvWizard1->ActivePage()) {
        if (embedded_.Source)
            EmbedSource(embedded_.Page, embedded_.Index);
        else
            EmbedTarget(embedded_.Page, embedded_.Index);
    }
    FocusFirstControl();
}

void TWizardFrm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised, and the
    // panels stay where they are. Any other hide returns them to their dialogs, which may be
    // opened on their own while the wizard is away.
    if (!event->spontaneous())
        RestorePanels();
}

void TWizardFrm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        // Enter moves on, unless an editor takes it for a new line.
        if (JvWizard1->NextButton->isVisible() && JvWizard1->NextButton->isEnabled())
            JvWizard1->NextButton->click();
        else if (JvWizard1->FinishButton->isVisible() && JvWizard1->FinishButton->isEnabled())
            JvWizard1->FinishButton->click();
        // The key is used up even when neither button can be clicked. Passed on, QDialog would
        // press a default button instead.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles the keys that the embedded preview would otherwise use to close itself. Esc cancels the
// wizard and Enter takes the wizard's own path in keyPressEvent. Returning true keeps the preview
// from seeing the event.
bool TWizardFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DataPreview && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TWizardFrm::ConfirmCancelRun() {
    // The question quotes the rows read as of the last import report, so the figure can be a
    // little behind the job, and it is worded by whether the run commits its data.
    return shell::Confirm(msg::ConfirmCancelRun(CountText(lastCounts_.Read), runCommits_),
                          shell::ConfirmButtons::YesNo) == shell::ConfirmAnswer::Yes;
}

// Cancel, Esc and the close path meet here. With a job running this takes two passes: the first
// asks, requests the stop and returns with the wizard still open, and the second comes from
// RunFinished and closes it.
void TWizardFrm::reject() {
    // A run not begun yet must not begin on a closed wizard.
    Timer1->stop();
    // A running job is not ended by a slip of Cancel or Esc.
    if (Running() && !cancelConfirmed_) {
        if (!ConfirmCancelRun())
            return;
        // Kept until the next run begins, so the second pass, or another press of Cancel while the
        // job winds down, does not ask again.
        cancelConfirmed_ = true;
    }
    AskStop();
    // The run's thread owns the job until it has ended.
    if (Running()) {
        // The connection removes itself after one use. Otherwise it would remain and close the
        // wizard at the end of a later run.
        connect(this, &TWizardFrm::RunFinished, this, &TWizardFrm::reject,
                Qt::SingleShotConnection);
        return;
    }
    QDialog::reject();
}

void TWizardFrm::ChooseOperationType(TOperationType value) {
    // Must come first: it disables or enables the kinds, and both branches below depend on which
    // kinds can be selected.
    SetOperationType(value);
    // A user who had a kind chosen that an export cannot read gets it back on
    // returning to an import, unless another was chosen since.
    editor::TReaderPropPanel* source = source_->Panel;
    if (value == TOperationType::otExport) {
        // An example: with dsText chosen, a switch to export stores dsText as Chosen and the kind
        // selected instead as InItsPlace. Back on import, dsText returns if that other kind is
        // still selected. If the user has picked a third kind since, that one stays. In either
        // case the record is dropped.
        if (const std::optional<K> given = source->SelectEnabledKind())
            displacedKind_ = TDisplacedKind{*given, source->SelectedKind()};
    } else if (displacedKind_) {
        if (source->SelectedKind() == displacedKind_->InItsPlace)
            source->SelectKind(displacedKind_->Chosen);
        displacedKind_.reset();
    }
}

TOperationType TWizardFrm::OperationType() const {
    return rbExport->isChecked() ? TOperationType::otExport : TOperationType::otImport;
}

void TWizardFrm::SetOperationType(TOperationType value) {
    // The radio buttons are the only store of the operation, and OperationType reads them. They
    // are set before ApplySqlPages runs below, because that method asks OperationType and would
    // otherwise decide by the old value.
    const bool exporting = value == TOperationType::otExport;
    (exporting ? rbExport : rbImport)->setChecked(true);
    ReadyP->Subtitle =
        exporting ? tr("  Check information below and click next to start exporting data")
                  : tr("  Check information below and click next to start processing data");
    ProgressP->Subtitle = exporting ? tr("    Click Stop to interrupt export process")
                                    : tr("    Click Stop to interrupt import process");
    ExportFormatP->SetPageEnabled(exporting);
    // An export cannot read these kinds. A host or script that sets one keeps
    // it; only the user's choice on the page moves it (ChooseOperationType).
    source_->Panel->SetKindsEnabled({K::dsText, K::dsXML, K::dsExcel}, !exporting);
    for (TWizardPage* p : {TargetTypePage, ErrorHandlingP, TargetConnectionP, TransformationsP,
                           MappingP, DataPreviewP, RejectedP})
        p->SetPageEnabled(!exporting);
    gbRejected->setVisible(!exporting);
    ApplySqlPages();
    TargetFileP->SetPageEnabled(exporting);
}

void TWizardFrm::ApplySqlPages() {
    // SQL pages belong to imports, except for one target kind that does without them. The result
    // depends on two choices, so this is called when either of them changes.
    const bool sql = OperationType() == TOperationType::otImport &&
                     target_->Panel->SelectedTargetType() != TDataTargetType::dtSlemma;
    SqlBeforeP->SetPageEnabled(sql);
    SqlAfterP->SetPageEnabled(sql);
}

TReaderConnection TWizardFrm::RConnection() const { return source_->Connection(); }
void TWizardFrm::SetRConnection(const TReaderConnection& value) { source_->SetConnection(value); }
TWriterConnection TWizardFrm::WConnection() const { return target_->Connection(); }
void TWizardFrm::SetWConnection(const TWriterConnection& value) { target_->SetConnection(value); }

TDataSourceType TWizardFrm::SourceKind() const {
    return source_->Panel->SelectedKind().value_or(K::dsNone);
}

bool TWizardFrm::SourceReadsTables() const { return source_->Panel->Connection().IsTable; }

void TWizardFrm::SetDefaultFileNames() {
    TRunFileNames names{cbCreateLog->isChecked(), feLog->text(),
                        target_->Panel->cbWriteRejected->isChecked(), feRejected->text()};
    // The qualified name is needed: inside the class a plain call would find this method and not
    // the free function that fills in the names.
    wizard::SetDefaultFileNames(names);
    // The default names lie in a folder of their own, made when first named.
    auto fill = [](QLineEdit* box, const QString& name) {
        // An unchanged name returns early, so a folder is created only for a name that was filled
        // in here, not for one the user typed. The text is set before the folder is made, and a
        // later call finds the name in place and does nothing.
        if (box->text() == name)
            return;
        box->setText(name);
        QDir().mkpath(QFileInfo(name).absolutePath());
    };
    fill(feLog, names.LogFile);
    fill(feRejected, names.RejectedFile);
}

// Carries the settings of all the other pages into the mapping editor, whose script is what an
// import runs and what is saved. It must run before ise->GetScript(), or the script would hold the
// values of the last visit. Timer1Timer, GetScript and the Mapping page each call it first.
void TWizardFrm::UpdateMapping() {
    editor::TWriterPropPanel* t = target_->Panel;
    ise->SetWriteRejected(t->cbWriteRejected->isChecked());
    ise->SetAbortOnError(t->cbAbortImport->isChecked());
    ise->SetRejectedDelimeter(t->cbRDelimiter->currentText());
    ise->SetRejectedQualifier(t->cbRQuote->currentText());
    ise->SetRejectedFile(feRejected->text());
    ise->SetWConnection(t->Connection());
    // The run writes rejected lines by the source record; the Error handling
    // page shows the target dialog's boxes, so theirs are the ones that count.
    TReaderConnection source = source_->Panel->Connection();
    const QString delimiter = t->cbRDelimiter->currentText();
    // An empty delimiter box becomes the word TAB in the source record, while the editor's own
    // rejected delimiter set above keeps the box's text as it is. A box holding a semicolon gives
    // a semicolon in both places.
    source.RDelimiter = delimiter.isEmpty() ? QStringLiteral("TAB") : delimiter;
    source.RQuote = t->cbRQuote->currentText();
    ise->SetRConnection(source);
    ise->SetLogFile(feLog->text());
    ise->seSqlBefore->SetLines(SqlEditorBefore->Lines());
    ise->seSqlAfter->SetLines(SqlEditorAfter->Lines());
}

// Collects the export settings from the controls. SetScript also uses it for the starting values
// of a job that it then decodes.
TExportJob TWizardFrm::ExportJob() const {
    TExportJob job;
    job.RConnection = source_->Connection();
    job.Delimiter = cbDataDelimeter->currentText();
    job.Quote = cbDataQuote->currentText();
    job.ExportFile = feExport->text();
    job.ExportDirectory = deExport->text();
    job.SqlBefore = SqlEditorBefore->Lines();
    job.SqlAfter = SqlEditorAfter->Lines();
    return job;
}

void TWizardFrm::ApplyExportJob(const TExportJob& job) {
    // The record is kept in FRConnection besides being handed to the source dialog.
    FRConnection = job.RConnection;
    source_->SetConnection(job.RConnection);
    cbDataDelimeter->setCurrentText(job.Delimiter);
    cbDataQuote->setCurrentText(job.Quote);
    feExport->setText(job.ExportFile);
    deExport->setText(job.ExportDirectory);
    SqlEditorBefore->SetLines(job.SqlBefore);
    SqlEditorAfter->SetLines(job.SqlAfter);
}

QString TWizardFrm::GetScript() {
    if (OperationType() == TOperationType::otExport) {
        // The lines are also left in MScript, which is what SaveToFile writes. The returned text
        // joins them with CR LF for either kind of job.
        MScript = EncodeExport(ExportJob());
        return MScript.join(QStringLiteral("\r\n"));
    }
    UpdateMapping();
    MScript = ise->GetScript();
    return MScript.join(QStringLiteral("\r\n"));
}

void TWizardFrm::SetScript(const QString& text) {
    // The snapshot must be taken before anything below changes the controls, or
    // StartNewConfiguration would bring back parts of this script. The flag is set before
    // decoding, so a script that fails halfway also counts as loaded and can be undone the same
    // way.
    TakeInitialJob();
    jobLoaded_ = true;
    // The CR LF pair stands first in the pattern so that it counts as one break. "a\r\nb" gives
    // two lines; matched one character at a time it would give an empty line between them.
    MScript = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (IsExportScript(MScript)) {
        SetOperationType(TOperationType::otExport);
        // Starts from what the pages hold now and lets the script's values be written over it.
        TExportJob job = ExportJob();
        try {
            DecodeExport(MScript, job, ParseConnection);
        } catch (...) {
            // What was read before the failing line stays applied.
            ApplyExportJob(job);
            throw;
        }
        ApplyExportJob(job);
        return;
    }
    SetOperationType(TOperationType::otImport);
    ise->SetParseConnection(ParseConnection);
    if (!ParseConnection) {
        // The script's connections are not wanted in this case, so the editor is given the
        // dialogs' own before it reads the script, and gets them once more afterwards.
        ise->SetRConnection(source_->Connection());
        ise->SetWConnection(target_->Connection());
    } else {
        // The script brings the whole connection: a key it lacks takes its
        // initial value, not the last job's.
        ise->SetRConnection(TReaderConnection{});
        ise->SetWConnection(TWriterConnection{});
    }
    // Read before the script is applied. Without connection parsing these two are put back into
    // the editor, so the host's connections hold whatever the script said.
    const TReaderConnection hostSource = source_->Connection();
    const TWriterConnection hostTarget = target_->Connection();
    ise->SetScript(MScript);
    if (ParseConnection) {
        source_->SetConnection(ise->GetRConnection());
        target_->SetConnection(ise->GetWConnection());
    } else {
        ise->SetRConnection(hostSource);
        ise->SetWConnection(hostTarget);
    }
    // The target panel and the SQL pages have controls of their own for these settings. They must
    // follow the editor now, because UpdateMapping will later copy them back over it.
    editor::TWriterPropPanel* t = target_->Panel;
    t->cbAbortImport->setChecked(ise->AbortOnError());
    t->cbWriteRejected->setChecked(ise->WriteRejected());
    t->cbRDelimiter->setCurrentText(ise->RejectedDelimeter());
    t->cbRQuote->setCurrentText(ise->RejectedQualifier());
    SqlEditorBefore->SetLines(ise->seSqlBefore->Lines());
    SqlEditorAfter->SetLines(ise->seSqlAfter->Lines());
}

void TWizardFrm::LoadFromFile(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    const TScriptFile file = LoadScriptFile(fileName);
    // Kept so that SaveToFile writes in the encoding the file came in. Reading the file comes
    // before any change here, so if it throws, the caption and the proposed save name still belong
    // to the previous job.
    scriptEncoding_ = file.Encoding;
    feSave->setText(fileName);
    caption_ = WithCaption(QStringLiteral(" [") + fileName + u']');
    setWindowTitle(caption_);
    SetScript(file.Lines.join(u'\n'));
}

void TWizardFrm::OpenChosenFile(const QString& fileName) {
    // A script the user opens brings its own connections, whatever the host
    // set: its database or server is part of what it means.
    const bool hostParses = ParseConnection;
    // The host's setting is replaced for this one load and put back on both ways out, normal and
    // by exception. A flag left on would make the host's later SetScript calls take connections
    // from their scripts.
    ParseConnection = true;
    try {
        LoadFromFile(fileName);
    } catch (...) {
        ParseConnection = hostParses;
        throw;
    }
    ParseConnection = hostParses;
}

void TWizardFrm::SaveToFile(const QString& fileName) {
    // Called for its effect on MScript; the returned text is not needed.
    GetScript();
    SaveScriptFile(fileName, MScript, scriptEncoding_);
}

void TWizardFrm::ChooseOpenFile() {
    shell::FileRequest request;
    request.caption = tr("Configuration File");
    request.fileName = feOpen->text();
    request.filter = Text(kAllFiles);
    const std::optional<shell::FileChoice> choice = shell::CurrentPrompter().OpenFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    // The name is put in the box before loading, so it stays there to be corrected or tried again
    // if the load throws. In that case neither the run nor the change of the radio button below
    // takes place.
    feOpen->setText(choice->fileName);
    OpenChosenFile(choice->fileName);
    if (rbOpenAndRun->isChecked())
        StartRun();
    else
        rbOpenConfig->setChecked(true);
}

// Remembers the settings as they were before a job was loaded. A second call changes nothing while
// a snapshot exists, so loading several files in turn still leads back to the first state.
void TWizardFrm::TakeInitialJob() {
    if (initial_)
        return;
    editor::TWriterPropPanel* t = target_->Panel;
    initial_ = TInitialJob{source_->Panel->Connection(),
                           t->Connection(),
                           t->cbWriteRejected->isChecked(),
                           t->cbAbortImport->isChecked(),
                           t->cbRDelimiter->currentText(),
                           t->cbRQuote->currentText(),
                           feRejected->text(),
                           cbCreateLog->isChecked(),
                           feLog->text(),
                           SqlEditorBefore->Lines(),
                           SqlEditorAfter->Lines()};
}

// The way back from a loaded job: dialogs, panel boxes, file names and SQL texts return to the
// snapshot. The snapshot itself is kept, so another job can be loaded and undone again.
void TWizardFrm::StartNewConfiguration() {
    if (!initial_)
        return;
    const TInitialJob job = *initial_;
    source_->SetConnection(job.Source);
    target_->SetConnection(job.Target);
    editor::TWriterPropPanel* t = target_->Panel;
    t->cbWriteRejected->setChecked(job.WriteRejected);
    t->cbAbortImport->setChecked(job.AbortOnError);
    t->cbRDelimiter->setCurrentText(job.RejectedDelimiter);
    t->cbRQuote->setCurrentText(job.RejectedQuote);
    feRejected->setText(job.RejectedFile);
    cbCreateLog->setChecked(job.CreateLog);
    feLog->setText(job.LogFile);
    SqlEditorBefore->SetLines(job.SqlBefore);
    SqlEditorAfter->SetLines(job.SqlAfter);
    // The mapping editor forgets the loaded job's fields, filter and widths.
    ise->SetParseConnection(false);
    ise->SetRConnection(job.Source);
    ise->SetWConnection(job.Target);
    // An empty script clears the editor. The connections are set before and after it, so the
    // snapshot's values are in place whatever the editor does while it reads. Parsing is off
    // meanwhile and goes back to the host's setting below.
    ise->SetScript({});
    ise->SetRConnection(job.Source);
    ise->SetWConnection(job.Target);
    ise->SetParseConnection(ParseConnection);
    MScript.clear();
    scriptEncoding_ = TScriptFileEncoding::kUnknown;
    feSave->clear();
    caption_ = WithCaption();
    setWindowTitle(caption_);
    // From here the controls hold the host's settings again, so the next showEvent may take a new
    // snapshot.
    jobLoaded_ = false;
}

// Lists what keeps the job from running, and an empty list means that it may start. An export is
// asked only for its destination. An import gives at most one reason for the source and one for
// the target, since each side stops at its first failure. The Ready page shows the list and
// Timer1Timer acts on it.
QStringList TWizardFrm::MissingForRun() {
    if (OperationType() == TOperationType::otExport) {
        const bool toFile = pcExport->currentIndex() == 1;
        if ((toFile ? feExport->text() : deExport->text()).trimmed().isEmpty())
            return {Text(msg::kNoExportFile)};
        return {};
    }
    QStringList missing;
    TReaderConnection r = source_->Panel->Connection();
    r.IsTable = SourceReadsTables();
    editor::TReaderCheckInput input;
    // The description is not demanded for a run from the wizard, and the number of listed tables
    // is passed along because the connection record alone does not bring it to the check.
    input.DescriptionIsMandatory = false;
    input.SelectedTables = source_->Panel->lbSourceTables->count();
    if (const auto failure = editor::CheckReaderConnection(r, input)) {
        missing << failure->Message;
    } else if (r.ConnectionType == K::dsText && !r.UseFilesMask && r.SourceFile.trimmed().isEmpty()) {
        missing << Text(msg::kNoTextSourceFile);
    } else if (ReadsOneFile(r.ConnectionType) && !r.UseFilesMask && !r.SourceFile.isEmpty() &&
               !QFileInfo::exists(r.SourceFile)) {
        missing << msg::SourceFileNotFound(r.SourceFile);
    }
    const TWriterConnection w = target_->Panel->Connection();
    // The module comes first: with a target kind that cannot be loaded, a complaint about its
    // connection settings would not help the user.
    if (!TTargetModules::Has(w.ConnectionType)) {
        missing << msg::TargetKindNotAvailable(KindCaption(w.ConnectionType), LoadableTargetKinds());
    } else if (const auto failure = editor::CheckWriterConnection(w, false)) {
        missing << failure->Message;
    }
    return missing;
}

void TWizardFrm::ShowTargetKinds() {
    const TDataTargetType kind = target_->Panel->SelectedTargetType();
    const bool loads = TTargetModules::Has(kind);
    lbTargetKinds->setText(loads ? msg::TargetKindsAvailable(LoadableTargetKinds())
                                 : msg::TargetKindNotAvailable(KindCaption(kind),
                                                               LoadableTargetKinds()));
    // Bold marks the case that needs action: the chosen kind cannot be loaded, and the text names
    // the ones that can.
    QFont f = lbTargetKinds->font();
    f.setBold(!loads);
    lbTargetKinds->setFont(f);
}

QString TWizardFrm::SummaryText() {
    TSummaryInput in;
    // The file is named only when a configuration was opened. ChooseOpenFile selects this radio
    // button after loading for that reason among others.
    if (rbOpenConfig->isChecked())
        in.ConfigurationFile = feOpen->text();
    in.Operation = OperationType();
    in.Source = source_->Panel->Connection();
    QStringList tables;
    for (int i = 0; i < source_->Panel->lbSourceTables->count(); ++i)
        tables << source_->Panel->lbSourceTables->item(i)->text();
    in.SourceTables = tables.join(QStringLiteral(", "));
    in.Source.IsTable = SourceReadsTables();
    in.Target = target_->Panel->Connection();
    in.ExportToFile = pcExport->currentIndex() == 1;
    in.ExportFile = feExport->text();
    in.ExportDirectory = deExport->text();
    in.WriteRejected = target_->Panel->cbWriteRejected->isChecked();
    in.RejectedFile = feRejected->text();
    in.CreateLog = cbCreateLog->isChecked();
    in.LogFile = feLog->text();
    if (in.Operation == TOperationType::otImport) {
        const editor::TMappingModel& model = ise->Model();
        in.Filter = model.State().Filter;
        const editor::TFieldsList& fields = model.FieldsList();
        // A row mapped to a source field reads like "NAME = F1". A row of another type shows the
        // type and its expression, like "NAME = type: expression". Rows with no type or marked as
        // not mapped are left out, so the list holds just the fields that will be filled.
        for (int i = 0; i < fields.RecordCount(); ++i) {
            const editor::TFieldRow& row = fields.Row(i);
            if (row.MappingType == MappingTypeToStr(TFieldMapingType::fmtMappedTo))
                in.Mappings << row.Field + QStringLiteral(" = ") + row.MappedTo;
            else if (!row.MappingType.isEmpty() &&
                     row.MappingType != MappingTypeToStr(TFieldMapingType::fmtNotMapped))
                in.Mappings << row.Field + QStringLiteral(" = ") + row.MappingType +
                                   QStringLiteral(": ") + row.Expression;
        }
    }
    in.Missing = MissingForRun();
    return ReadySummary(in);
}

void TWizardFrm::FillDataPreview() {
    // There is nothing to preview without an open field list, and a preview still running must not
    // have its importer changed underneath it.
    if (!ise->Model().FieldsList().Active() || DataPreview->Running())
        return;
    tZUBImporter& d = DataPreview->ZUBImp();
    // The preview only checks data; it is set up to write neither a log nor a rejected records
    // file.
    d.SetCheckData(true);
    d.SetWriteLog(false);
    d.SetWriteRejected(false);
    d.DecodeScript(ise->GetScript());
    // A script's relative file name is the current folder's, as for the run.
    TReaderConnection source = ise->GetRConnection();
    // With the current folder /data, "in.txt" becomes "/data/in.txt". An empty name is left empty:
    // made absolute, it would turn into a folder.
    if (!source.SourceFile.isEmpty() && QFileInfo(source.SourceFile).isRelative())
        source.SourceFile = QFileInfo(source.SourceFile).absoluteFilePath();
    d.SetRConnection(source);
    d.SetWConnection(ise->GetWConnection());
    DataPreview->RunPreview();
}

// Fills the list from the file, one row per line. The old rows go first, so a missing, unnamed or
// unreadable file leaves an empty list and not the previous run's entries.
void TWizardFrm::LoadLogFile() {
    lvLog->clear();
    logEditor_->SetLines({});
    QFile file(feLog->text());
    if (feLog->text().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    int n = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Takes off any mix of line ends, so "text\r\n" loses two characters and the last line of
        // a file without a break loses none.
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        // `n` is still 0 only for the first line, where a byte order mark may stand. Left in place
        // it would become part of the first field.
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        // The counter goes up before it is passed, so the numbers shown start at 1.
        const shell::TLogLine c = shell::SplitLogLine(++n, line);
        auto* item = new QTreeWidgetItem(lvLog, {QString::number(c.No), c.Status, c.DateTime,
                                                 c.Message});
        if (shell::dmTools)
            item->setIcon(1, shell::dmTools->ilLog.Icon(shell::LogStatusImage(c.Status)));
    }
}

void TWizardFrm::LogPrint(bool preview) {
    shell::Guarded([&] {
        // Prints the file as it is on disk at this moment, not the rows of the list, which may be
        // older. The buffer is emptied afterwards.
        logEditor_->LoadFromFile(feLog->text());
        if (preview)
            shell::PreviewSynEdit(*shell::dmTools, *logEditor_->smEditor, tr("Rejected"));
        else
            shell::dmTools->PrintSynEdit(*logEditor_->smEditor, tr("Rejected"));
    });
    logEditor_->SetLines({});
}

void TWizardFrm::LogClear() {
    lvLog->clear();
    logEditor_->SetLines({});
    // Saving the emptied buffer cuts the log file itself to nothing, so this cannot be undone from
    // the wizard. With no file name only the list is cleared.
    if (!feLog->text().isEmpty())
        shell::Guarded([this] { logEditor_->SaveToFile(feLog->text()); });
}

void TWizardFrm::LoadRejectedFile() {
    seRejected->SetLines({});
    if (!feRejected->text().isEmpty() && QFile::exists(feRejected->text())) {
        try {
            seRejected->LoadFromFile(feRejected->text());
        } catch (const std::exception&) {
            // The viewer shows what it can; an unreadable file shows nothing.
        }
    }
}

}  // namespace kestrava::wizard

namespace kestrava::wizard {

// Resets the Progress page and arms the timer. Nothing of the job is touched yet, so Cancel can
// still call it off by stopping the timer.
void TWizardFrm::StartTimer() {
    MStatus->clear();
    pb->setValue(0);
    btnStop->setText(tr("S&top"));
    ArmRunTimer();
}

void TWizardFrm::ArmRunTimer() {
    // Starting a QTimer that is already waiting begins its wait anew, so two requests close
    // together lead to one run.
    Timer1->start(RunTimerInterval);
}

// Begins a run without the Ready page, as for Open Configuration and Run. The page is changed only
// if needed, since the run may be started again from the Progress page itself.
void TWizardFrm::StartRun() {
    if (JvWizard1->ActivePage() != ProgressP)
        JvWizard1->SetActivePage(ProgressP);
    StartTimer();
}

// Prepares a run on the window's thread and hands it to the worker. All widgets are read here,
// because the worker may not touch them. The state of the previous run is cleared first, so a late
// question about success or failure cannot get the old answer.
void TWizardFrm::Timer1Timer() {
    Timer1->stop();
    if (Running())
        return;
    Stop = false;
    succeeded_ = false;
    stopped_ = false;
    runFailure_.clear();
    lastStatus_.reset();
    lastCounts_ = {};
    cancelConfirmed_ = false;
    // Repeated here because a run started straight after opening a file has not passed the Next
    // handlers that fill in these names.
    SetDefaultFileNames();
    // Fixed for the whole run. The radio buttons could change while the job works, but ShowStatus,
    // RunJob and EndRun must go on treating it as what it was.
    exporting_ = OperationType() == TOperationType::otExport;
    // Made for an export too, which uses it to write the log.
    importer_ = std::make_unique<tZUBImporter>();
    tZUBImporter& d = *importer_;
    d.SetCheckData(false);
    // The callback adds a stop request to whatever the driver passed in and does not take one
    // back. `d` refers to the object held by importer_, which EndRun releases only after the
    // worker has finished.
    d.SetonProgress([this, &d](TStatusInfo& status, bool& stopLoad) {
        // On the run's thread, where the job's counts may be read.
        emit StatusReported(status, d.Figures());
        stopLoad = stopLoad || stopRequested_.load();
    });
    d.SetAbortOnError(false);
    // Applied twice for an import: now, so that a run refused before its start has a log to write
    // to, and again after DecodeScript, so that the wizard's own boxes have the last word.
    auto files = [this, &d] {
        d.SetLogFile(feLog->text());
        d.SetRejectedFile(feRejected->text());
        d.SetWriteLog(cbCreateLog->isChecked());
        d.SetWriteRejected(target_->Panel->cbWriteRejected->isChecked());
    };
    files();
    if (exporting_) {
        // The export reads this copy on the worker thread while the controls stay with the window.
        runSettings_.Source = source_->Panel->Connection();
        runSettings_.Source.IsTable = SourceReadsTables();
        runSettings_.Tables.clear();
        for (int i = 0; i < source_->Panel->lbSourceTables->count(); ++i)
            runSettings_.Tables << source_->Panel->lbSourceTables->item(i)->text();
        runSettings_.ExportFile = feExport->text();
        runSettings_.ExportDirectory = deExport->text();
        runSettings_.Delimiter = cbDataDelimeter->currentText();
        runSettings_.Quote = cbDataQuote->currentText();
        FExportFile = runSettings_.ExportFile;
        firstExportError_.clear();
        // Passes each entry to the log and keeps the text of the first error. An export reports
        // just its result, so RunJob takes the reason for a failure from here.
        writer_ = std::make_unique<TExportWriter>([this](const TLogMessage& entry) {
            if (firstExportError_.isEmpty() && entry.Status == Text(msg::kError))
                firstExportError_ = entry.MessageText;
            importer_->WriteToLog(entry);
        });
        runCommits_ = true;
    } else {
        // The steps build on each other: the settings are checked, then carried into the editor,
        // then the target's fields are read, then the script is decoded. The later two are skipped
        // once something is missing, so the user sees the first cause and not what follows from
        // it.
        QStringList missing = MissingForRun();
        UpdateMapping();
        if (missing.isEmpty()) {
            if (const std::optional<QString> error = ReadTargetFields())
                missing << *error;
        }
        if (missing.isEmpty()) {
            try {
                d.DecodeScript(ise->GetScript());
            } catch (const std::exception& e) {
                missing << rtl::ExceptionMessage(e);
            }
        }
        if (!missing.isEmpty()) {
            FailRunBeforeStart(missing);
            return;
        }
        // Set after decoding, so the editor's connections replace whatever the script brought. The
        // commit flag below is read from the result.
        d.SetRConnection(ise->GetRConnection());
        d.SetWConnection(ise->GetWConnection());
        runCommits_ = d.WConnection().CommitData;
        files();
        const QString before = d.SqlBefore().join(u'\n').trimmed();
        if (!before.isEmpty())
            MStatus->setPlainText(Text(msg::kExecutingSql) + QStringLiteral("\n\n") + before);
    }
    // Cleared right before the thread starts. A request left over from an earlier run or from
    // leaving the page would otherwise stop this job at its first report.
    stopRequested_ = false;
    btnStop->setText(tr("S&top"));
    // QThread::create gives a thread that ends when RunJob returns. The wizard owns the object;
    // EndRun or StopWorker waits for it and deletes it.
    worker_ = QThread::create([this] { RunJob(); });
    worker_->start();
}

std::optional<QString> TWizardFrm::ReadTargetFields() {
    editor::TMappingModel& model = ise->Model();
    const QString table = model.GetWConnection().TargetTable;
    // No work is needed if no target table is named or the fields are already there. They are
    // missing when a run starts without a visit to the Mapping page, whose entry would have read
    // them.
    if (table.isEmpty() || (model.FieldsList().Active() && model.FieldsList().RecordCount() > 0))
        return std::nullopt;
    // The fields take their mappings from the job's script, as the Mapping
    // page would show them.
    try {
        model.UpdateFieldsList();
    } catch (const std::exception& e) {
        return msg::FailedToGetFields(rtl::ExceptionMessage(e));
    }
    // The read succeeded but gave no fields, which is reported as a table that was not found. An
    // empty optional at the end means that the run may go on.
    if (model.FieldsList().RecordCount() == 0)
        return msg::TargetTableNotFound(table);
    return std::nullopt;
}

// Ends a run that has no worker. Each reason gets a log line of its own, followed by the general
// failure line, and all of this must be written before EndRun, which releases importer_.
void TWizardFrm::FailRunBeforeStart(const QStringList& reasons) {
    for (const QString& reason : reasons)
        importer_->WriteToLog(LogLine(msg::kError, reason));
    importer_->WriteToLog(LogLine(msg::kError, kestrava::msg::kImportFailed));
    EndRun(kRunFailed, reasons.join(u'\n'));
}

void TWizardFrm::RunJob() {
    // Starts as failed, so an exception from either branch leaves the right outcome without
    // setting it.
    int outcome = kRunFailed;
    QString error;
    try {
        if (exporting_) {
            const TExportResult r = RunExport(
                *FDataReader, *writer_, runSettings_, [this](TStatusInfo& status, bool& stopLoad) {
                    // An export's target is the file being written, one per
                    // table of a directory export.
                    TStatusInfo shown = status;
                    shown.Target = writer_->ExportFile();
                    // Exports have no job figures, so empty ones are sent; ShowStatus does not use
                    // them for an export.
                    emit StatusReported(shown, {});
                    stopLoad = stopLoad || stopRequested_.load();
                });
            outcome = r == TExportResult::kCompleted ? kRunCompleted
                      : r == TExportResult::kStopped ? kRunStopped
                                                      : kRunFailed;
            if (outcome == kRunFailed)
                error = firstExportError_;
        } else if (importer_->ImportData(error)) {
            outcome = kRunCompleted;
        } else {
            // ImportData gives the same false for a stop and for a failure. The request flag tells
            // them apart.
            outcome = stopRequested_ ? kRunStopped : kRunFailed;
        }
    } catch (const std::exception& e) {
        // The driver reports by result; this is a fault below it.
        error = QString::fromUtf8(e.what());
    }
    // The closing entry is written here, before RunEnded, because EndRun destroys the importer and
    // its log. A failed run gets no entry at this point.
    if (outcome == kRunCompleted) {
        TLogMessage done;
        done.Status = Text(msg::kInformation);
        done.MessageText = Text(msg::kDone);
        importer_->WriteToLog(done);
    } else if (outcome == kRunStopped && !exporting_) {
        TLogMessage stopped;
        stopped.Status = Text(msg::kWarning);
        stopped.MessageText = msg::StoppedByUser(CountText(importer_->Figures().Read));
        importer_->WriteToLog(stopped);
    }
    // The last act of the thread: EndRun waits for it to finish, so work placed after this line
    // would hold up the window.
    emit RunEnded(outcome, error);
}

void TWizardFrm::ShowStatus(const TStatusInfo& s, const TJobFigures& counts) {
    if (exporting_) {
        // A report without a target keeps the last file name, so the line does not go blank
        // between reports.
        if (!s.Target.isEmpty())
            FExportFile = s.Target;
        MStatus->setPlainText(ExportProgressLines(s, FExportFile).join(u'\n'));
    } else {
        lastStatus_ = s;
        lastCounts_ = counts;
        MStatus->setPlainText(ImportProgressLines(s, counts, Stop).join(u'\n'));
    }
    // The job counts in 64 bits and QProgressBar in int, so a maximum of 3,000,000,000 is cut to
    // 2,147,483,647. The maximum goes first, because QProgressBar ignores a value outside its
    // range.
    pb->setMaximum(static_cast<int>(std::min<std::int64_t>(s.Max, INT_MAX)));
    pb->setValue(static_cast<int>(std::min<std::int64_t>(s.Position, INT_MAX)));
    if (Stop)
        btnStop->setText(Text(msg::kStopped));
}

void TWizardFrm::EndRun(int outcome, const QString& error) {
    // There is no worker when FailRunBeforeStart calls this directly. Otherwise the thread has
    // just sent its last signal, so the wait is short, and after it the importer can be read here
    // without a second user.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    succeeded_ = outcome == kRunCompleted;
    stopped_ = outcome == kRunStopped;
    TJobFigures counts;
    QString firstError;
    if (!exporting_) {
        // Taken now because importer_ is released further down. For an export both stay empty.
        counts = importer_->Figures();
        firstError = importer_->FirstError();
    }
    auto words = [&](TRunEnd end) {
        if (exporting_)
            return QStringList{};
        return RunEndLines(end, counts, error, firstError);
    };
    // The last report came before the end: the job's own counts replace its
    // figures, which a rollback may have undone.
    if (!exporting_ && lastStatus_ && outcome != kRunFailed)
        MStatus->setPlainText(
            ImportProgressLines(*lastStatus_, counts, outcome == kRunStopped).join(u'\n'));
    if (outcome == kRunStopped) {
        MStatus->appendPlainText(QString());
        MStatus->appendPlainText(words(TRunEnd::kStopped).join(u'\n'));
        btnStop->setText(Text(msg::kStopped));
    } else if (outcome == kRunFailed) {
        if (!exporting_) {
            // A failed import drops the status lines and puts the SQL After text and the error in
            // their place, followed by the closing words. A failed export keeps its lines and adds
            // the error below them.
            MStatus->setPlainText(importer_->SqlAfter().join(u'\n').trimmed() + u'\n' + error);
            for (const QString& line : words(TRunEnd::kFailed))
                MStatus->appendPlainText(line);
        } else {
            MStatus->appendPlainText(QString());
            MStatus->appendPlainText(error);
        }
        btnStop->setText(Text(msg::kFinished));
    } else {
        const QString after = exporting_ ? QString() : importer_->SqlAfter().join(u'\n').trimmed();
        if (!after.isEmpty()) {
            MStatus->appendPlainText(QString());
            MStatus->appendPlainText(Text(msg::kExecutingSql));
            MStatus->appendPlainText(QString());
            MStatus->appendPlainText(after);
        }
        // The reader's last report may come before its last rows.
        pb->setMaximum(std::max(pb->maximum(), 1));
        pb->setValue(pb->maximum());
        MStatus->appendPlainText(QString());
        if (exporting_) {
            MStatus->appendPlainText(Text(msg::kExecutionCompleted));
            MStatus->appendPlainText(Text(msg::kCheckLogFile));
        } else {
            MStatus->appendPlainText(words(TRunEnd::kCompleted).join(u'\n'));
        }
        btnStop->setText(Text(msg::kFinished));
    }
    if (!succeeded_) {
        // Builds the reason that stays available after the run. With the error "E", no rejected or
        // rolled back rows and a first error that "E" already holds, the words are just the log
        // hint; that is removed and "E" remains. A stopped export has an empty error, so nothing
        // is left and the short word for a stop is used.
        QStringList why = exporting_ ? QStringList{error}
                          : outcome == kRunStopped
                              ? words(TRunEnd::kStopped)
                              : QStringList{error} + words(TRunEnd::kFailed);
        why.removeAll(Text(msg::kCheckLogFile));
        why.removeAll(QString());
        runFailure_ = why.isEmpty() ? Text(stopped_ ? msg::kStopped : msg::kJobFailed)
                                    : why.join(u'\n');
    }
    // The run's driver and writer are not kept past it, whatever its end.
    writer_.reset();
    importer_.reset();
    // Emitted after the thread and the job are gone, because a waiting reject() is called by it
    // and must find no run in progress.
    emit RunFinished();
    // A host started with an argument runs one job and gets control back.
    if (succeeded_ && !HostArgument.isEmpty())
        QTimer::singleShot(0, this, [this] { QDialog::reject(); });
}

void TWizardFrm::AskStop() {
    // Two flags for two threads: `Stop` tells the window's display to show the stopped state, and
    // stopRequested_ is what the worker polls in its progress callbacks. An import also gets
    // RequestStop, so it need not wait for its next report. This method returns at once; the job
    // ends later through EndRun.
    Stop = true;
    stopRequested_ = true;
    if (Running()) {
        btnStop->setText(Text(msg::kStopped));
        if (!exporting_)
            importer_->RequestStop();
    }
}

// Used by the destructor, where no event loop will deliver RunEnded. It therefore blocks until the
// job has ended instead of waiting for EndRun.
void TWizardFrm::StopWorker() {
    if (!worker_)
        return;
    AskStop();
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

}  // namespace kestrava::wizard
