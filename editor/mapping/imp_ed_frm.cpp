/*
 * Builds the import editor's form, a tool bar over tabs for the target mapping, SQL, the script
 * text, the log and the rejected records, all working on one shared model_. What the user types
 * stays in the widgets until StoreEditors moves it into the model, so GetScript, CheckScript and
 * several dialogs call that first, and file work and runs are given it as their BeforeEncode hook.
 * The other way round, SetScript and DecodeTemplate let the model read a script, and ShowDecoded
 * then fills the SQL editors, the target and the source from it. Guarded turns an exception thrown
 * by a command into a message.
 */
#include "editor/mapping/imp_ed_frm.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/connection/settings_line.h"
#include "core/tools/enum_texts.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/reader_prop_layout.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/connections/writer_prop_layout.h"
#include "editor/dialogs/auto_map_dialog.h"
#include "editor/dialogs/expression_editor.h"
#include "editor/mapping/check_script.h"
#include "editor/mapping/frame/fields_grid.h"
#include "editor/mapping/frame/imp_ed_messages.h"
#include "editor/mapping/frame/mapping_panel.h"
#include "editor/mapping/imp_ed_run.h"
#include "editor/mapping/log_page.h"
#include "editor/mapping/mapping_messages.h"
#include "editor/mapping/rejected_page.h"
#include "editor/mapping/script_files.h"
#include "editor/mapping/source_preview/source_preview.h"
#include "platform/rtl/exception.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/prompter.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/themes.h"

namespace kestrava::editor {

namespace {

using K = TDataSourceType;

// Set while a script is read: the SQL editors still show the last job.
class Decoding {
  public:
    // Keeps the earlier value and puts that back rather than false, so a nested guard does not end
    // the outer one: with the flag already true, the inner guard leaves it true. Because the
    // destructor does this, the flag is also restored when reading a script throws.
    explicit Decoding(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Decoding() { flag_ = was_; }
    // A copy would restore the flag a second time, at the wrong moment.
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

  private:
    // Held by reference, so the flag must outlive the guard.
    bool& flag_;
    bool was_;
};

// The categories the expression editor offers for calculations and filters.
TZubFunctionTypes ExpressionCategories() {
    using enum TZubFunctionType;
    return {zuftString,   zuftConversion, zuftNumber,    zuftDatetime,
            zuftMisc,     zuftMath,       zuftTemplates, zuftProcedures};
}

// The source kinds whose table lists the source dialog refreshes.
bool RefreshesSourceTables(K kind) {
    // A kind that is not listed, dsText among them, gives false, and the source dialog then opens
    // without asking for tables. A new kind with tables has to be added here to have its list
    // refreshed.
    switch (kind) {
        case K::dsODBC:
        case K::dsDbf:
        case K::dsAccess:
        case K::dsExcel:
        case K::dsSqlServer:
        case K::dsOracle:
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsOleDb:
        case K::dsSqLite:
        case K::dsSqlServerCE:
            return true;
        default:
            return false;
    }
}

// Selects `text` in a list box, adding it when the list lacks it.
void ChooseText(QComboBox* box, const QString& text) {
    // findText compares the whole text and its case, so "tab" does not match an entry "TAB" and is
    // added as an entry of its own. A stored value that the list does not offer is thus still
    // shown, and comes back unchanged when the dialog is accepted.
    int index = box->findText(text);
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

}  // namespace

// The order of the build steps matters. BuildPages puts the tool bar into the layout,
// BuildFieldsMenu borrows tbRefreshFields and the grid's find action, ConnectSource needs Source,
// and ConnectRuns hands over pmOpen, LogPage and RejectedPage. PrepareForm comes last because it
// fills widgets from all of these steps.
TImpEdFrm::TImpEdFrm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImpEdFrm"));
    BuildToolBar();
    BuildPages();
    BuildFieldsMenu();
    ConnectSource();
    ConnectRuns();

    model_.OnError = [](const QString& text) { shell::ShowError(text); };
    // TargetOptionsPrompt is looked up when the model asks, not now, so replacing it later takes
    // effect and emptying it turns the prompt off.
    model_.OnTargetOptions = [this] {
        if (TargetOptionsPrompt) {
            TargetOptionsPrompt();
        }
    };
    TargetOptionsPrompt = [this] { tbTargetPropertiesClick(); };
    PrepareForm();
}

// The order is fixed by who refers to whom. The run works with LogPage and RejectedPage, so it
// goes before the tabs. PCTarget is deleted by hand because QWidget deletes its children only
// after this class's members are gone, and the grid, the panel and the source preview were given
// the model or its list. The disconnect comes first, since deleting pages can change the current
// tab and would call PageChanged in a half-destroyed form.
TImpEdFrm::~TImpEdFrm() {
    run_.reset();
    files_.reset();
    // The widgets that follow the model go before it.
    PCTarget->disconnect(this);
    delete PCTarget;
    PCTarget = nullptr;
}

void TImpEdFrm::PrepareForm() {
    // A second call does nothing; otherwise it would put the default connection types back over
    // those of a job already loaded.
    if (prepared_) {
        return;
    }
    prepared_ = true;
    // Without shell::dmTools there is no style to ask, and the panel and grid header keep their
    // default colours.
    if (shell::dmTools) {
        const QColor panel = shell::StyleColors(shell::dmTools->aas).panel;
        QPalette p = pMapping->palette();
        p.setColor(QPalette::Window, panel);
        pMapping->setPalette(p);
        pMapping->setAutoFillBackground(true);
        // The border is the panel colour with its brightness divided by 1.25, so a value of 200
        // becomes 160 and the header sections stay distinct from each other.
        gFieldsList->setStyleSheet(
            QStringLiteral("QHeaderView::section { background-color: %1; padding: 2px; "
                           "border: 1px solid %2; }")
                .arg(panel.name(), panel.darker(125).name()));
    }
    // The defaults of an empty job: a text source that is read whole and an ODBC target. They are
    // written into the state before ShowTarget and ShowSource, which display them.
    TImpEdState& s = model_.State();
    s.RConnection.ReadAllTables = true;
    s.RConnection.ReadAllData = true;
    s.RConnection.ConnectionType = K::dsText;
    s.WConnection.ConnectionType = TDataTargetType::dtODBC;
    s.AbortOnError = false;
    updateTablesList_ = false;
    adoConnection_ = nullptr;
    ShowTarget();
    Source->ShowSource();
}

// --- Building -------------------------------------------------------------

void TImpEdFrm::BuildToolBar() {
    // Its buttons wrap onto a further row rather than fold behind a chevron.
    tbTarget = new shell::TWrappingToolBar(this);
    tbTarget->setObjectName(QStringLiteral("tbTarget"));
    auto add = [this](const QString& text, const char* name) {
        QAction* a = tbTarget->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        return a;
    };
    tbTargetProperties = add(msg::kDataTargetOptions, "tbTargetProperties");
    tbOpen = add(msg::kOpen, "tbOpen");
    pmOpen = new QMenu(this);
    tbOpen->setMenu(pmOpen);
    // With MenuButtonPopup the button itself triggers tbOpen and only its arrow opens pmOpen.
    if (auto* button = qobject_cast<QToolButton*>(tbTarget->WidgetForAction(tbOpen))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tbSave = add(msg::kSave, "tbSave");
    tbSaveAs = add(msg::kSaveAs, "tbSaveAs");
    tbSaveToDB = add(msg::kSaveToRepository, "tbSaveToDB");
    tbRefreshFields = add(msg::kRefreshFieldsList, "tbRefreshFields");
    tbClearMapping = add(msg::kClearMapping, "tbClearMapping");
    tbClearMapping->setCheckable(true);
    tbShowMapping = add(msg::kShowMapping, "tbShowMapping");
    tbShowMapping->setCheckable(true);
    // Checked before the toggled handler below is connected. That handler uses pMapping and
    // splitMapping, which do not exist until BuildPages has run.
    tbShowMapping->setChecked(true);
    tbCheckScript = add(msg::kCheckScript, "tbCheckScript");
    tbDataPreview = add(msg::kDataPreview, "tbDataPreview");
    tbRun = add(msg::kImport, "tbRun");
    tbVersionControl = add(msg::kVersionControl, "tbVersionControl");
    tbCheckIn = add(msg::kCheckIn, "tbCheckIn");
    tbRevert = add(msg::kRevert, "tbRevert");
    tbReadOnly = add(msg::kReadOnly, "tbReadOnly");
    for (QAction* a : {tbVersionControl, tbCheckIn, tbRevert, tbReadOnly}) {
        a->setEnabled(false);
    }

    connect(tbTargetProperties, &QAction::triggered, this,
            [this] { Guarded([this] { tbTargetPropertiesClick(); }); });
    connect(tbRefreshFields, &QAction::triggered, this, [this] { tbRefreshFieldsClick(); });
    // Listens to toggled, not triggered, so that unchecking the action from code, as the panel's
    // Closed signal does, hides the panel as well. Hiding pMapping alone would leave its empty
    // scroll area taking up room in the splitter. The index 1 relies on BuildTargetPage adding the
    // scroll area second.
    connect(tbShowMapping, &QAction::toggled, this, [this](bool on) {
        pMapping->setVisible(on);
        splitMapping->widget(1)->setVisible(on);  // the panel's scroll area
    });
}

void TImpEdFrm::BuildPages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbTarget);

    PCTarget = new QTabWidget(this);
    PCTarget->setObjectName(QStringLiteral("PCTarget"));
    // A caption too long for the bar keeps its start and says the rest in
    // its tool tip (FitTargetCaption), so it never shows scrolled to mid-text;
    // the other tabs keep their words whole.
    PCTarget->tabBar()->setElideMode(Qt::ElideNone);
    PCTarget->setUsesScrollButtons(false);
    PCTarget->installEventFilter(this);
    layout->addWidget(PCTarget, 1);

    tsDataTarget = BuildTargetPage();
    PCTarget->addTab(tsDataTarget, msg::kTargetTablePage);

    tsSql = new QWidget(PCTarget);
    tsSql->setObjectName(QStringLiteral("tsSql"));
    auto* sqlLayout = new QVBoxLayout(tsSql);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    pcSQL = new QTabWidget(tsSql);
    pcSQL->setObjectName(QStringLiteral("pcSQL"));
    pcSQL->setTabPosition(QTabWidget::South);
    // The page and the editor are returned through the two references, so one call sets both
    // members.
    auto sqlPage = [this](QWidget*& page, shell::TSqlEditorFrm*& editor, const char* name,
                          const QString& caption) {
        page = new QWidget(pcSQL);
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        editor = new shell::TSqlEditorFrm(page);
        editor->setObjectName(QString::fromLatin1(name));
        box->addWidget(editor);
        pcSQL->addTab(page, caption);
    };
    sqlPage(tsSQLBefore1, seSqlBefore, "seSqlBefore", msg::kSqlBeforePage);
    sqlPage(tsSQLAfter, seSqlAfter, "seSqlAfter", msg::kSqlAfterPage);
    sqlLayout->addWidget(pcSQL);
    PCTarget->addTab(tsSql, msg::kSqlPage);

    tsScript = new QWidget(PCTarget);
    tsScript->setObjectName(QStringLiteral("tsScript"));
    auto* scriptLayout = new QVBoxLayout(tsScript);
    scriptLayout->setContentsMargins(0, 0, 0, 0);
    seScript = new shell::TTextEditorFrame(tsScript);
    seScript->setObjectName(QStringLiteral("seScript"));
    scriptLayout->addWidget(seScript);
    PCTarget->addTab(tsScript, msg::kTemplatePage);

    // The log and rejected pages are created without a parent; adding them to the layout makes the
    // new page their parent, which from then on owns them.
    auto holder = [this](const char* name, const QString& caption, QWidget* content) {
        auto* page = new QWidget(PCTarget);
        page->setObjectName(QString::fromLatin1(name));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(content);
        PCTarget->addTab(page, caption);
        return page;
    };
    LogPage = new TLogPage;
    tsLogFile = holder("tsLogFile", msg::kTransformationLogPage, LogPage);
    RejectedPage = new TRejectedPage;
    tsRejected = holder("tsRejected", msg::kRejectedRecordsPage, RejectedPage);

    // Connected after the tabs are added, because adding the first tab already changes the current
    // index and would run PageChanged on an unfinished form.
    connect(PCTarget, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

QWidget* TImpEdFrm::BuildTargetPage() {
    auto* page = new QWidget(PCTarget);
    page->setObjectName(QStringLiteral("tsDataTarget"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    // The panel at the right of both the grid and the source, so that it
    // has the page's whole height for its groups.
    splitMapping = new QSplitter(Qt::Horizontal, page);
    splitMapping->setObjectName(QStringLiteral("splitMapping"));
    splitMapping->setChildrenCollapsible(false);
    splitSource = new QSplitter(Qt::Vertical, splitMapping);
    splitSource->setObjectName(QStringLiteral("splitSource"));
    splitSource->setChildrenCollapsible(false);
    gFieldsList = new TFieldsGrid(model_.FieldsList(), splitSource);
    // The panel scrolls when the page is short.
    auto* panelScroll = new QScrollArea(splitMapping);
    panelScroll->setObjectName(QStringLiteral("pMappingScroll"));
    panelScroll->setFrameShape(QFrame::NoFrame);
    panelScroll->setWidgetResizable(true);
    panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pMapping = new TMappingPanel(model_.FieldsList(), panelScroll);
    // The horizontal scroll bar is off, so anything wider than the scroll area would be cut off.
    // The area's own minimum therefore adds the vertical bar's width: with a bar of 16 pixels it
    // is 216, and the panel keeps its 200 when the bar appears.
    pMapping->setMinimumWidth(200);
    panelScroll->setWidget(pMapping);
    panelScroll->setMinimumWidth(200 + panelScroll->verticalScrollBar()->sizeHint().width());
    Source = new TSourcePreview(model_, splitSource);
    splitSource->addWidget(gFieldsList);
    splitSource->addWidget(Source);
    // The grid and the source share extra height equally, while in splitMapping below extra width
    // goes to the two of them and the mapping panel keeps its own.
    splitSource->setStretchFactor(0, 1);
    splitSource->setStretchFactor(1, 1);
    splitMapping->addWidget(splitSource);
    splitMapping->addWidget(panelScroll);
    splitMapping->setStretchFactor(0, 1);
    splitMapping->setStretchFactor(1, 0);
    layout->addWidget(splitMapping);

    pMapping->OnMappingTypeLeft = [this](const QString& text) {
        return model_.MappingTypeLeft(text);
    };
    // Closed only unchecks the action; the toggled handler then hides the scroll area, so the
    // button and the panel cannot disagree.
    connect(pMapping, &TMappingPanel::Closed, this, [this] { tbShowMapping->setChecked(false); });
    connect(pMapping, &TMappingPanel::ExpressionEditRequested, this,
            [this] { Guarded([this] { EditExpression(); }); });
    connect(gFieldsList, &TFieldsGrid::ExpressionEditRequested, this,
            [this] { Guarded([this] { EditExpression(); }); });
    return page;
}

void TImpEdFrm::BuildFieldsMenu() {
    pmFields = new QMenu(this);
    QMenu* ifError = pmFields->addMenu(msg::kSetIfErrorForAll);
    for (const QString& policy : {msg::kReject, msg::kSetToDefault, msg::kSetToNull}) {
        // The policy is captured by value because the handler runs long after the loop variable is
        // gone. The inner lambda may use a reference, as Guarded calls it before returning.
        connect(ifError->addAction(policy), &QAction::triggered, this,
                [this, policy] { Guarded([&] { model_.SetIfErrorForAll(policy); }); });
    }
    QMenu* ifNull = pmFields->addMenu(msg::kSetIfNullForAll);
    for (const QString& policy : msg::kIfNullItems) {
        connect(ifNull->addAction(policy), &QAction::triggered, this,
                [this, policy] { Guarded([&] { model_.SetIfNullForAll(policy); }); });
    }
    actSetDefaultToDBDefault = pmFields->addAction(msg::kSetDefaultToDBDefault);
    connect(actSetDefaultToDBDefault, &QAction::triggered, this,
            [this] { Guarded([this] { model_.SetDefaultToDBDefault(); }); });
    actCorrectCalculations = pmFields->addAction(msg::kCorrectCalculations);
    connect(actCorrectCalculations, &QAction::triggered, this,
            [this] { Guarded([this] { model_.CorrectCalculations(); }); });
    pmFields->addSeparator();
    // The same action object as on the tool bar, so when ShowRunning disables it the menu entry is
    // disabled too.
    pmFields->addAction(tbRefreshFields);
    pmFields->addAction(gFieldsList->actFind);

    gFieldsList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gFieldsList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scrolling view the signal's position is relative to the viewport, not to the whole
        // widget; mapping it from the grid itself would shift the menu by the headers and frame.
        pmFields->popup(gFieldsList->viewport()->mapToGlobal(pos));
    });
}

void TImpEdFrm::ConnectSource() {
    connect(Source->actDataSourceOptions, &QAction::triggered, this,
            [this] { Guarded([this] { tbSourcePropertiesClick(); }); });
    connect(Source->actAutoMapData, &QAction::triggered, this,
            [this] { Guarded([this] { AutoMapDataClick(); }); });
    connect(Source->actFilter, &QAction::triggered, this,
            [this] { Guarded([this] { EditFilter(); }); });
    connect(Source->actClearAllMappings, &QAction::triggered, this,
            [this] { Guarded([this] { model_.ClearAllMappings(); }); });
    connect(Source, &TSourcePreview::SourceFieldsChanged, this,
            [this](const QStringList& names) { SourceFieldsChanged(names); });
    connect(Source, &TSourcePreview::TargetFieldDropped, this,
            [this](int, const QString& sourceField, const QString&) {
                // A drop that cannot be stored changes nothing.
                try {
                    // A cell still being edited is posted before the row is changed, so that the
                    // mapping is applied to what the user typed. The source field goes to the
                    // list's current row.
                    gFieldsList->PostPendingEdit();
                    model_.MapCurrentRowTo(sourceField);
                } catch (const std::exception&) {
                }
            });
    connect(Source, &TSourcePreview::SourceColumnClicked, this,
            [this](int, const QString& sourceField) {
                // A click on a source column clears its mapping only while tbClearMapping is
                // checked; otherwise it does nothing here.
                if (tbClearMapping->isChecked()) {
                    Guarded([&] { model_.ClearMappingOf(sourceField); });
                }
            });
}

void TImpEdFrm::ConnectRuns() {
    // Both helpers work on the same model and get StoreEditors as BeforeEncode, so that pending
    // cell edits and SQL texts can reach the model before a script is made from it. The files
    // helper also gets SetScript, which shows a script it hands over throughout the form.
    files_ = std::make_unique<TScriptFiles>(model_, *pmOpen);
    files_->BeforeEncode = [this] { StoreEditors(); };
    files_->SetScript = [this](const QStringList& lines) { SetScript(lines); };
    run_ = std::make_unique<TImpEdRun>(model_, *LogPage, *RejectedPage, *this);
    run_->BeforeEncode = [this] { StoreEditors(); };
    run_->ApplicationSourceData = [this] { return ApplicationSourceData(); };
    // The form's own buttons and pages are switched before the signal is passed on, so listeners
    // find them already in their new state.
    connect(run_.get(), &TImpEdRun::RunningChanged, this, [this](bool running) {
        ShowRunning(running);
        emit RunningChanged(running);
    });

    // Each command added here runs inside Guarded, so an exception ends in a message and does not
    // escape into Qt's event loop.
    auto command = [this](QAction* action, auto run) {
        connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
    };
    command(tbCheckScript, [this] { run_->CheckScriptClick(); });
    command(tbRun, [this] { run_->ExecuteScript(); });
    command(tbDataPreview, [this] { run_->DataPreview(); });
    command(tbOpen, [this] { files_->Open(); });
    command(tbSave, [this] { files_->Save(); });
    command(tbSaveAs, [this] { files_->SaveAs(); });
    command(tbSaveToDB, [this] { files_->SaveToRepository(); });
}

void TImpEdFrm::ShowRunning(bool running) {
    // While a run is on, nothing that could change the job may be used: the commands, the Open
    // menu and the three pages that edit the model are disabled. The log and rejected pages are
    // left enabled so that they can be read meanwhile. A new command that changes the model
    // belongs in this list.
    for (QAction* a : {tbTargetProperties, tbOpen, tbSave, tbSaveAs, tbSaveToDB, tbRefreshFields,
                       tbClearMapping, tbCheckScript, tbDataPreview, tbRun}) {
        a->setEnabled(!running);
    }
    pmOpen->setEnabled(!running);
    for (QWidget* page : {tsDataTarget, tsSql, tsScript}) {
        page->setEnabled(!running);
    }
}

// Catches what derives from std::exception; anything else passes through. The action is simply
// abandoned where it threw, so changes it made before that point stay.
void TImpEdFrm::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        shell::ShowError(rtl::ExceptionMessage(e));
    }
}

void TImpEdFrm::SourceFieldsChanged(const QStringList& names) {
    // The grid and the panel each keep a list of source fields to choose from, so both must get
    // the same names.
    gFieldsList->SetSourceFields(names);
    pMapping->SetSourceFields(names);
}

// --- Connections ------------------------------------------------------------

TReaderConnection TImpEdFrm::GetRConnection() {
    return model_.GetRConnection();
}

void TImpEdFrm::SetRConnection(const TReaderConnection& value) {
    model_.SetRConnection(value);
    Source->ShowSource();
}

// Works out the width left for the target tab's text. For example, with a tab widget 800 wide,
// other visible tabs taking 450 and this tab 200 wide with a text of 160, the tab needs 40 besides
// its text, so 800 - 450 - 40 - 8 leaves 302. At a width of 500 only 2 would be left, and the
// width of kTargetTablePage is used instead.
void TImpEdFrm::FitTargetCaption() {
    QTabBar* bar = PCTarget->tabBar();
    const int page = PCTarget->indexOf(tsDataTarget);
    int room = PCTarget->width();
    for (int i = 0; i < bar->count(); ++i) {
        // Hidden tabs take no room; the SQL tab is one that ShowTarget may hide.
        if (i != page && bar->isTabVisible(i)) {
            room -= bar->tabRect(i).width();
        }
    }
    const QFontMetrics metrics = bar->fontMetrics();
    // What the tab needs besides its text: frame, margins, icon.
    room -= bar->tabRect(page).width() - metrics.horizontalAdvance(bar->tabText(page));
    // A few pixels spare for the styles' rounding; never less than the
    // caption's first words.
    room = std::max(room - 8, metrics.horizontalAdvance(msg::kTargetTablePage));
    // Always shortened from the full targetCaption_, never from the text on the tab, so the
    // caption grows back when the window gets wider.
    const QString shown = metrics.elidedText(targetCaption_, Qt::ElideRight, room);
    // An unchanged text is not set again, which spares the tab bar a new layout on each resize.
    if (bar->tabText(page) != shown) {
        bar->setTabText(page, shown);
    }
}

bool TImpEdFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PCTarget && event->type() == QEvent::Resize) {
        FitTargetCaption();
    }
    // The event is only observed; the base class's answer lets the tab widget handle its resize as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void TImpEdFrm::SetWConnection(const TWriterConnection& value) {
    model_.SetWConnection(value);
    ShowTarget();
}

// Brings what depends on the target connection in line with the model: caption, tool tip, icon,
// keywords, the SQL tab and the SQL editors' connection. Whoever changes the target in the model
// has to call this afterwards, as SetWConnection and ShowDecoded do.
void TImpEdFrm::ShowTarget() {
    const TWriterConnection& w = model_.GetWConnection();
    const int page = PCTarget->indexOf(tsDataTarget);
    targetCaption_ =
        model_.TargetCaption().isEmpty() ? msg::kTargetTablePage : model_.TargetCaption();
    PCTarget->setTabToolTip(page, targetCaption_);
    if (shell::dmTools) {
        // SetSQLDialect takes a reader connection, so the target is first converted into one. The
        // dialect is set before the two editors are given their keywords.
        TReaderConnection dialect;
        WConnectionToRConnection(w, dialect);
        shell::dmTools->SetSQLDialect(dialect);
        shell::dmTools->AssignKeywords(seSqlBefore->scp);
        shell::dmTools->AssignKeywords(seSqlAfter->scp);
        PCTarget->setTabIcon(page, shell::dmTools->ilConnType.Icon(
                                       GetConnectionImageIndex(static_cast<int>(w.ConnectionType))));
    }
    // The SQL page shows only if both the form's SqlPageAllowed and the model agree. This comes
    // before FitTargetCaption, because showing or hiding the tab changes the room left for the
    // caption.
    PCTarget->setTabVisible(PCTarget->indexOf(tsSql), SqlPageAllowed && model_.SqlPageVisible());
    FitTargetCaption();
    seSqlBefore->Connection = w;
    seSqlAfter->Connection = w;
}

QString TImpEdFrm::ApplicationSourceFields() const {
    return Source->ApplicationSourceFields();
}

void TImpEdFrm::SetApplicationSourceFields(const QString& value) {
    Source->SetApplicationSourceFields(value);
}

void TImpEdFrm::SetApplicationTargetFields(const QString& value) {
    model_.SetApplicationTargetFields(value);
    ShowTarget();
}

QString TImpEdFrm::ApplicationSourceData() const {
    return Source->ApplicationSourceData();
}

void TImpEdFrm::SetApplicationSourceData(const QString& value) {
    Source->SetApplicationSourceData(value);
}

// --- Script ---------------------------------------------------------------------

void TImpEdFrm::SetScript(const QStringList& lines) {
    {
        // The guard covers only the reading and ends before ShowDecoded fills the editors. If the
        // model throws, the flag is restored and the form is not refreshed.
        Decoding decoding(decoding_);
        model_.SetScript(lines);
    }
    // Leaving the script page decodes what its editor shows, so with that page in front an old
    // text there would later replace the job just set. On other tabs this can wait, as PageChanged
    // fills the editor when the page is opened.
    if (PCTarget->currentWidget() == tsScript) {
        seScript->SetLines(model_.Template());
    }
    ShowDecoded();
}

QStringList TImpEdFrm::GetScript() {
    // Must come first: the script is made from the model, and without this it would lack the cell,
    // panel and SQL texts still being edited.
    StoreEditors();
    const QStringList script = model_.GetScript();
    if (PCTarget->currentWidget() == tsScript) {
        seScript->SetLines(script);
    }
    return script;
}

void TImpEdFrm::DecodeTemplate() {
    // The direction opposite to GetScript: the text of the script page becomes the template, and
    // the model is read from it.
    model_.SetTemplate(seScript->Lines());
    {
        Decoding decoding(decoding_);
        model_.DecodeTemplate();
    }
    ShowDecoded();
}

// Called after the model has read a script, once decoding_ is back to its earlier value. The
// source is shown before its data is loaded, and the load is guarded on its own, so a source that
// cannot be read gives a message while the header is still refreshed and the first row made
// current.
void TImpEdFrm::ShowDecoded() {
    ShowSqlTexts();
    ShowTarget();
    Source->ShowSource();
    Guarded([this] { Source->LoadBuf(); });
    Source->RefreshSourceHeader();
    model_.FieldsList().SetCurrent(0);
}

void TImpEdFrm::ShowSqlTexts() {
    seSqlBefore->SetLines(model_.State().SqlBefore);
    seSqlAfter->SetLines(model_.State().SqlAfter);
}

void TImpEdFrm::StoreEditors() {
    gFieldsList->PostPendingEdit();
    pMapping->PostPendingEdits();
    // While a script is being read, the SQL editors still hold the previous job's texts, and
    // copying them would overwrite those just read. The grid and panel edits are posted either
    // way.
    if (!decoding_) {
        model_.State().SqlBefore = seSqlBefore->Lines();
        model_.State().SqlAfter = seSqlAfter->Lines();
    }
}

void TImpEdFrm::PageChanged(int index) {
    // The signal tells only the new index, so the page being left is remembered in shownPage_.
    // Going from tab 2, the script, to tab 0 decodes the text; going from 0 to 2 writes a fresh
    // script into the editor. Tabs are hidden but not removed here, so the remembered index stays
    // valid.
    QWidget* left = PCTarget->widget(shownPage_);
    shownPage_ = index;
    if (left == tsScript && PCTarget->widget(index) != tsScript) {
        // A script that cannot be decoded gives a message, but the tab change has already happened
        // and is not undone.
        Guarded([this] { DecodeTemplate(); });
    }
    if (PCTarget->widget(index) == tsScript) {
        Guarded([this] { seScript->SetLines(GetScript()); });
    }
}

// --- Commands ---------------------------------------------------------------------

void TImpEdFrm::LoadBuf() {
    Source->LoadBuf();
}

void TImpEdFrm::tbRefreshFieldsClick() {
    StoreEditors();
    // A failure comes back as a value rather than an exception; the target and the source header
    // are refreshed in both cases.
    if (const auto error = model_.RefreshFieldsList()) {
        shell::ShowError(msg::FailedToGetFields(*error));
    }
    ShowTarget();
    Source->RefreshSourceHeader();
}

void TImpEdFrm::SimpleAutoMap(const QString& dateFormat, bool position, bool setUpdateKey) {
    StoreEditors();
    // Prepares the source's field names before mapping: a delimited text takes them from its first
    // line, index 0, and any other text uses field numbers. If a step throws, the rest of this
    // block is skipped after a message, and the mapping below still runs with the fields known by
    // then.
    Guarded([this] {
        Source->LoadBuf();
        const TReaderConnection& r = model_.State().RConnection;
        if (r.ConnectionType == K::dsText) {
            if (r.Delimited) {
                Source->SetFirstLineAsFiedsNames(0);
            } else {
                Source->UseFieldNumbers();
            }
        }
        Source->AutoFormatGrid();
    });
    model_.SimpleAutoMap(dateFormat, position, setUpdateKey);
    ShowTarget();
    Source->RefreshSourceFieldList();
    Source->RefreshSourceHeader();
}

void TImpEdFrm::ConfigureTargetDialog(TWriterPropFrm& dialog) {
    TWriterPropPanel* panel = dialog.Panel;
    panel->DescriptionIsMandatory = false;
    try {
        dialog.SetConnection(model_.GetWConnection());
    } catch (const std::exception&) {
        // The dialog opens with what it could show.
    }
    panel->PC->setTabVisible(panel->PC->indexOf(panel->tsErrorHandling), true);
    dialog.setWindowTitle(msg::kDataTargetOptionsCaption);
    static const QStringList disabled = {
        "rbText", "rbInsert", "rbAccess", "rbExcel", "rbXML",   "rbDBF",   "rbFileSystem", "rbSMTP",
        "rbQVX",  "rbQVD",    "rbHL7",    "rbClarion", "rbMSMQ", "rbSMS", "rbTableau"};
    const auto& buttons = TargetKindButtons();
    // The position in TargetKindButtons serves as the button's id in KindButtons, so the two must
    // keep the same order, or the wrong kinds would be disabled.
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (disabled.contains(QString::fromLatin1(buttons[i].name))) {
            panel->KindButtons->button(i)->setEnabled(false);
        }
    }
    const TImpEdState& s = model_.State();
    panel->cbWriteRejected->setChecked(s.WriteRejected);
    panel->cbAbortImport->setChecked(s.AbortOnError);
    // An empty delimiter is shown as "TAB". If the dialog is accepted, the box's text is stored,
    // so the state then holds "TAB" instead of the empty text.
    ChooseText(panel->cbRDelimiter,
               s.RejectedDelimeter.isEmpty() ? QStringLiteral("TAB") : s.RejectedDelimeter);
    ChooseText(panel->cbRQuote, s.RejectedQualifier);
    // The statements the dialog builds name the target's fields.
    panel->FieldDefs = model_.FieldsList().FieldDefs();
    // Tables are listed only when updateTablesList_ is on and a target kind is chosen; a failure
    // here does not keep the dialog from opening.
    if (updateTablesList_ && s.WConnection.ConnectionType != TDataTargetType::dtNone) {
        try {
            panel->UpdateTablesList();
        } catch (const std::exception&) {
            // The list keeps what it has.
        }
    }
}

void TImpEdFrm::tbTargetPropertiesClick() {
    StoreEditors();
    model_.EncodeTemplate();
    TWriterPropFrm dialog(this);
    ConfigureTargetDialog(dialog);
    // Cancelling leaves the connection and the reject settings as they were, though edits pending
    // in the form have already been stored.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    TImpEdState& s = model_.State();
    s.WriteRejected = dialog.Panel->cbWriteRejected->isChecked();
    s.AbortOnError = dialog.Panel->cbAbortImport->isChecked();
    s.RejectedDelimeter = dialog.Panel->cbRDelimiter->currentText();
    s.RejectedQualifier = dialog.Panel->cbRQuote->currentText();
    // Set before UpdateFieldsList, so that the field list is refreshed with the new target in
    // place. SetWConnection already shows the target, and it is shown again below once the fields
    // have been updated.
    SetWConnection(dialog.Connection());
    try {
        model_.UpdateFieldsList();
    } catch (const rtl::Exception& e) {
        shell::ShowError(msg::FailedToGetFields(e.message()));
    }
    ShowTarget();
    Source->RefreshSourceHeader();
}

void TImpEdFrm::ConfigureSourceDialog(TReaderPropFrm& dialog) {
    TReaderPropPanel* panel = dialog.Panel;
    panel->DescriptionIsMandatory = false;
    // Hides the edit's whole parent widget, so whatever shares that parent with it disappears too.
    panel->DescriptionEdt->parentWidget()->hide();
    try {
        dialog.SetConnection(model_.GetRConnection());
    } catch (const std::exception&) {
        // The dialog opens with what it could show.
    }
    static const QStringList disabled = {"rbHL7",        "rbHTTP", "rbMSMQ",
                                         "rbFileSystem", "rbPOP3", "rbIMAP"};
    const auto& buttons = ReaderKindButtons();
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (disabled.contains(QString::fromLatin1(buttons[i].Name))) {
            panel->KindButtons->button(i)->setEnabled(false);
        }
    }
    panel->PageControl1->setTabVisible(panel->PageControl1->indexOf(panel->tsRejected), false);
    dialog.setWindowTitle(msg::kDataSourceOptionsCaption);
    if (updateTablesList_ && RefreshesSourceTables(model_.State().RConnection.ConnectionType) &&
        panel->CanListTables())
        panel->UpdateTablesList();
}

void TImpEdFrm::tbSourcePropertiesClick() {
    TReaderPropFrm dialog(this);
    ConfigureSourceDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The new connection has to be in the model before LoadBuf reads the source's data. A
    // cancelled dialog reaches neither step.
    SetRConnection(dialog.Connection());
    Source->LoadBuf();
}

void TImpEdFrm::AutoMapDataClick() {
    TFieldsList& list = model_.FieldsList();
    if (!list.Active()) {
        return;
    }
    // Pending edits are stored before the dialog is given the field definitions, so it starts from
    // what the user sees in the grid.
    StoreEditors();
    TAutoMapFrm dialog(this);
    dialog.cbDeleteAllObjects->hide();
    if (!dialog.AutoMap(list.FieldDefs(), model_.State().SourceFields)) {
        return;
    }
    model_.ApplyAutoMap(dialog.Rows(), dialog.Settings().SetDateFormat);
    Source->RefreshSourceFieldList();
    Source->RefreshSourceHeader();
}

void TImpEdFrm::EditExpression() {
    TFieldsList& list = model_.FieldsList();
    const int current = list.Current();
    if (!list.Active() || current < 0) {
        return;
    }
    // Posted before the expression is read; otherwise the dialog would open with the text from
    // before the edit in progress.
    gFieldsList->PostPendingEdit();
    TExpressionFrm dialog(this);
    dialog.SetFunctionTypes(ExpressionCategories());
    dialog.lbVariables->addItems(model_.SourceFieldNames());
    dialog.ExEdt->setText(list.Row(current).Expression);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The row is copied, only its expression is changed, and PostRow stores it whole, so the row's
    // other values stay as they are. Blanks around the expression are dropped: " a + b " is stored
    // as "a + b".
    TFieldRow row = list.Row(current);
    row.Expression = dialog.ExEdt->text().trimmed();
    list.PostRow(current, row);
}

void TImpEdFrm::EditFilter() {
    TExpressionFrm dialog(this);
    dialog.SetFunctionTypes(ExpressionCategories());
    dialog.lbVariables->addItems(model_.SourceFieldNames());
    dialog.ExEdt->setText(model_.State().Filter);
    if (dialog.exec() == QDialog::Accepted) {
        // The filter belongs to the whole job, not to a row, so it goes straight into the state,
        // and unlike a row's expression it is stored untrimmed.
        model_.State().Filter = dialog.ExEdt->text();
    }
}

// --- Runs ---------------------------------------------------------------------------

QString TImpEdFrm::LogFile() {
    return LogPage->LogFile();
}

void TImpEdFrm::SetLogFile(const QString& name) {
    LogPage->SetLogFile(name);
}

QString TImpEdFrm::RejectedFile() {
    return RejectedPage->RejectedFile();
}

void TImpEdFrm::SetRejectedFile(const QString& name) {
    RejectedPage->SetRejectedFile(name);
}

bool TImpEdFrm::CheckScript(bool showErrors) {
    StoreEditors();
    // The namespace is needed: inside the class the plain name would find this method, not the
    // free function that checks the model.
    return editor::CheckScript(model_, showErrors);
}

void TImpEdFrm::ExecuteScript() {
    // Unlike tbRun, which runs the same call inside Guarded, this lets an exception reach the
    // caller.
    run_->ExecuteScript();
}

bool TImpEdFrm::ExecuteSilent() {
    return run_->ExecuteSilent();
}

bool TImpEdFrm::StartImport() {
    return run_->StartImport();
}

QString TImpEdFrm::ApplicationSourceDataRow() const {
    return run_->ApplicationSourceDataRow();
}

void TImpEdFrm::SetApplicationSourceDataRow(const QString& row) {
    run_->SetApplicationSourceDataRow(row);
}

bool TImpEdFrm::FinishImport() {
    return run_->FinishImport();
}

bool TImpEdFrm::Running() const {
    return run_->Running();
}

QString TImpEdFrm::CurrentStatus() const {
    return run_->CurrentStatus();
}

QString TImpEdFrm::CurrentMessage() const {
    return run_->CurrentMessage();
}

QString TImpEdFrm::TemplateFileName() const {
    return files_->TemplateFileName();
}

void TImpEdFrm::SetTemplateFileName(const QString& name) {
    files_->SetTemplateFileName(name);
}

}  // namespace kestrava::editor
