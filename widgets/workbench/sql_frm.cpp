/*
 * Builds the SQL workbench frame and runs statements from its editor or table list. A run holds a
 * TRun while it lasts, gets a connected runner_ (Refresh reuses the old one) and either opens rows
 * into mds or executes without a result. The runs' database calls go through Await, which returns
 * an empty outcome when the frame was destroyed meanwhile; callers must then return without
 * touching a member. A plain select of one table also gets a row store, through which edits are
 * written back. Layout goes to fs, executed statements to history_.
 */
#include "widgets/workbench/sql_frm.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/tools/system.h"
#include "engine/metadata/timp_dm.h"
#include "platform/rtl/exception.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/editors/sql_log_frame.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/grid_settings.h"
#include "widgets/grid/mem_table.h"
#include "widgets/importwizard/dataset_import_wizard.h"
#include "widgets/querybuilder/edit_sql_with_query_builder.h"
#include "widgets/sqlaccess/sql_access.h"
#include "widgets/sqlaccess/sql_result.h"
#include "widgets/sqlaccess/sql_runner.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/export/workbook.h"
#include "widgets/tools/image_lists.h"
#include "widgets/tools/sql_history.h"
#include "widgets/workbench/result_grid_panel.h"
#include "widgets/workbench/sql_select_frm.h"
#include "widgets/workbench/sql_statements.h"
#include "widgets/workbench/table_row_store.h"
#include "widgets/workbench/workbench_messages.h"

namespace kestrava::shell {

namespace {

constexpr int kDefaultRecords = 1000;
constexpr int kLogHeight = 150;
constexpr int kStatusLength = 255;
constexpr char kStoragePath[] = "SQL\\";

QString Msg(const char* text) {
    return QString::fromUtf8(text);
}

// A panel caption with a close button, as the side panels and the log have.
QWidget* CaptionBar(QWidget* parent, QLabel*& label, QToolButton*& close, const QString& text) {
    // The label and the button are handed back through the reference parameters, for the caller to
    // name and connect; the bar owns both.
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 1, 1, 1);
    label = new QLabel(text, bar);
    row->addWidget(label, 1);
    close = new QToolButton(bar);
    close->setText(QStringLiteral("x"));
    close->setToolTip(QObject::tr("Close"));
    close->setAutoRaise(true);
    row->addWidget(close);
    return bar;
}

// A pane that does not exist counts as 0, the value SetSizeAt ignores.
int SizeAt(const QSplitter* s, int index) {
    const QList<int> sizes = s->sizes();
    return index < sizes.size() ? sizes.at(index) : 0;
}

// A size of 0, as saved for a hidden pane, is ignored, so the pane keeps the size it has.
// QSplitter shares its whole length out anew after setSizes, so the pane may end up somewhat
// larger or smaller than asked.
void SetSizeAt(QSplitter* s, int index, int size) {
    QList<int> sizes = s->sizes();
    if (index >= sizes.size() || size <= 0)
        return;
    sizes[index] = size;
    s->setSizes(sizes);
}

}  // namespace

// The order of the steps matters: BuildResultPanel binds mds, the panels take the splitters as
// their parents, and BuildMenus hangs its menu on lbTablesList, so each step has to follow the one
// that makes what it uses.
TSqlFrm::TSqlFrm(QWidget* parent) : QWidget(parent), fs(QString::fromLatin1(kStoragePath)) {
    setObjectName(QStringLiteral("TSqlFrm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mds = new TMemTable(this);
    BuildTopBar();
    layout->addWidget(adpTop);

    MainSplitter = new QSplitter(Qt::Horizontal, this);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    BuildSidePanel();
    WorkSplitter = new QSplitter(Qt::Vertical, MainSplitter);
    WorkSplitter->setObjectName(QStringLiteral("WorkSplitter"));
    WorkSplitter->setChildrenCollapsible(false);
    BuildSqlPanel();
    BuildResultPanel();
    LogPanel = new TSqlLogFrame(WorkSplitter);
    LogPanel->setObjectName(QStringLiteral("LogPanel"));
    // These calls fix the pane indexes: 0 is the SQL panel, 1 the result, 2 the log. SaveLayout,
    // RestoreLayout, ShowLog and the handle(2) call in BuildTopBar rely on them.
    WorkSplitter->addWidget(SqlPanel);
    WorkSplitter->addWidget(ResultPanel);
    WorkSplitter->addWidget(LogPanel);
    WorkSplitter->setStretchFactor(0, 1);
    WorkSplitter->setStretchFactor(1, 3);
    WorkSplitter->setStretchFactor(2, 0);
    MainSplitter->addWidget(Panel1);
    MainSplitter->addWidget(WorkSplitter);
    // With a stretch of 0 the side panel keeps its width when the frame is resized, and the work
    // area takes the difference.
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    MainSplitter->setSizes({170, 630});
    WorkSplitter->setSizes({160, 300, kLogHeight});
    layout->addWidget(MainSplitter, 1);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setContentsMargins(4, 2, 4, 2);
    StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long error text must not widen the frame.
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(StatusLine);

    BuildMenus();
    ApplyGridSettings(*DBGridEh1);
    ApplyGridSettings(*VG);
    static_assert(!GridFilterInTitle, "the result grid's filter row sits under its titles");
    DBGridEh1->ShowFilterRow(true);
    connect(LogPanel, &TSqlLogFrame::CloseRequested, this,
            [this] { tbShowLog->setChecked(false); });
    // The button got its first state before its toggled signal was connected, so that state is
    // applied by hand here.
    ShowLog();
    ApplyTheme();
    if (dmTools)
        connect(dmTools, &TdmTools::StyleChanged, this, [this] { ApplyTheme(); });
    setTabOrder(se, JvIncSearch);
    setTabOrder(JvIncSearch, lbTablesList);
    setTabOrder(lbTablesList, DBGridEh1);
    AdjustFrameToolBars(this);
    // The run row hides nothing behind an extension button: it sets the
    // frame's narrowest width.
    if (auto* run = findChild<QToolBar*>(QStringLiteral("tbSqlRun")))
        run->setMinimumWidth(run->sizeHint().width());
}

// mds is a child object and is deleted by the QWidget destructor, after the members rowStore_ and
// runner_ are gone. Detaching the store first keeps the table from reaching a dead one.
TSqlFrm::~TSqlFrm() {
    // The store refers to the runner; the table may still post into it.
    mds->SetRowStore(nullptr);
}

void TSqlFrm::BuildTopBar() {
    adpTop = new TToolBarDock(this);
    adpTop->setObjectName(QStringLiteral("adpTop"));
    tbTop = new QToolBar(adpTop);
    tbTop->setObjectName(QStringLiteral("tbTop"));
    tbTop->setToolButtonStyle(Qt::ToolButtonTextOnly);
    adpTop->layout()->addWidget(tbTop);
    tbShowSql = AddButton(tbTop, "tbShowSql", tr("Show Sql Statement"), tr("SQL"), true, true);
    tbShowConnections =
        AddButton(tbTop, "tbShowConnections", tr("Show Connections"), tr("Tables"), true, true);
    tbShowLog = AddButton(tbTop, "tbShowLog", tr("Show Log"), tr("Log"), true);
    tbShowSystemTables =
        AddButton(tbTop, "tbShowSystemTables", tr("Show System Tables"), tr("System Tables"), true);
    tbAutoComplete = AddButton(tbTop, "tbAutoComplete", tr("Enable Auto Complete"),
                               tr("Auto Complete"), true, true);
    tbAddTab = AddButton(tbTop, "tbAddTab", tr("Add Tab"), QString());
    tbTop->addSeparator();
    tbPrevSql = AddButton(tbTop, "tbPrevSql", tr("Previous Sql Statement"), tr("Previous"));
    tbNextSql = AddButton(tbTop, "tbNextSql", tr("Next Sql Statement"), tr("Next"));
    tbSqlHistory = AddButton(tbTop, "tbSqlHistory", tr("Sql History"), tr("History"));
    // Only a host with pages can open another frame.
    tbAddTab->setVisible(false);

    // The handlers use panels that are built later. The buttons get their starting states in
    // AddButton, before these connections, so none of the handlers runs too early.
    connect(tbShowSql, &QAction::toggled, this, [this] { ShowSql(); });
    connect(tbShowConnections, &QAction::toggled, this, [this] { ShowConnections(); });
    connect(tbShowLog, &QAction::toggled, this, [this] { ShowLog(); });
    // triggered, unlike toggled, does not follow setChecked, so the database is asked for the list
    // only on a user's action.
    connect(tbShowSystemTables, &QAction::triggered, this, GuardAction([this] {
                ShowSystemTables();
                WorkSplitter->handle(2)->setVisible(tbShowLog->isChecked());
            }));
    connect(tbAutoComplete, &QAction::toggled, this, [this] { ApplyAutoComplete(); });
    connect(tbAddTab, &QAction::triggered, this, &TSqlFrm::AddTabRequested);
    connect(tbPrevSql, &QAction::triggered, this, [this] { MoveInHistory(false); });
    connect(tbNextSql, &QAction::triggered, this, [this] { MoveInHistory(true); });
    connect(tbSqlHistory, &QAction::triggered, this, GuardAction([this] { ShowHistory(); }));
}

void TSqlFrm::BuildSidePanel() {
    Panel1 = new QWidget(MainSplitter);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* side = new QVBoxLayout(Panel1);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    side->addWidget(CaptionBar(Panel1, ConnectionsCaption, ConnectionsCloseBtn, tr("Connections")));
    ConnectionsCaption->setObjectName(QStringLiteral("ConnectionsCaption"));
    ConnectionsCloseBtn->setObjectName(QStringLiteral("ConnectionsCloseBtn"));

    SidePanelSplitter = new QSplitter(Qt::Vertical, Panel1);
    SidePanelSplitter->setObjectName(QStringLiteral("SidePanelSplitter"));
    ConnectionsGrid = new QWidget(SidePanelSplitter);
    ConnectionsGrid->setObjectName(QStringLiteral("ConnectionsGrid"));
    // The frame is always handed its connection here; there is no list.
    ConnectionsGrid->hide();

    TablesPanel = new QWidget(SidePanelSplitter);
    TablesPanel->setObjectName(QStringLiteral("TablesPanel"));
    auto* tables = new QVBoxLayout(TablesPanel);
    tables->setContentsMargins(0, 0, 0, 0);
    tables->setSpacing(2);
    QLabel* tablesCaption = nullptr;
    QToolButton* tablesClose = nullptr;
    tables->addWidget(
        CaptionBar(TablesPanel, tablesCaption, tablesClose, Msg(messages::kAllTables)));
    tablesClose->setObjectName(QStringLiteral("TablesCloseBtn"));
    JvIncSearch = new QLineEdit(TablesPanel);
    JvIncSearch->setObjectName(QStringLiteral("JvIncSearch"));
    JvIncSearch->setPlaceholderText(tr("Search"));
    JvIncSearch->setClearButtonEnabled(true);
    tables->addWidget(JvIncSearch);
    lbTablesList = new QListWidget(TablesPanel);
    lbTablesList->setObjectName(QStringLiteral("lbTablesList"));
    lbTablesList->setAccessibleName(Msg(messages::kAllTables));
    tables->addWidget(lbTablesList, 1);
    SidePanelSplitter->addWidget(ConnectionsGrid);
    SidePanelSplitter->addWidget(TablesPanel);
    side->addWidget(SidePanelSplitter, 1);

    // Both close buttons release tbShowConnections rather than hide the panel themselves; its
    // toggled handler hides Panel1 as a whole, so button and panel agree.
    connect(ConnectionsCloseBtn, &QToolButton::clicked, this,
            [this] { tbShowConnections->setChecked(false); });
    connect(tablesClose, &QToolButton::clicked, this,
            [this] { tbShowConnections->setChecked(false); });
    connect(JvIncSearch, &QLineEdit::textChanged, this, [this] { FilterTables(); });
    // One click connects and shows the table's rows at once. A double click also puts the select
    // into the editor, but does not run what it puts there.
    connect(lbTablesList, &QListWidget::itemClicked, this,
            GuardAction([this] { lbTablesListClick(); }));
    connect(lbTablesList, &QListWidget::itemDoubleClicked, this,
            [this] { se->setText(SelectTemplate()); });
}

void TSqlFrm::BuildSqlPanel() {
    SqlPanel = new QWidget(WorkSplitter);
    SqlPanel->setObjectName(QStringLiteral("SqlPanel"));
    auto* box = new QVBoxLayout(SqlPanel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    SqlEditor = new TTextEditorFrame(SqlPanel);
    SqlEditor->setObjectName(QStringLiteral("SqlEditor"));
    se = SqlEditor->smEditor;
    se->setObjectName(QStringLiteral("se"));
    // Lets eventFilter see the editor's keys first, which F6 and Esc need to work as shortcuts.
    se->installEventFilter(this);
    box->addWidget(SqlEditor);
    SqlEditor->od.filter = SqlEditor->sd.filter =
        QStringLiteral("All Files [*.*]|*.*|SQL Scripts  [*.sql]|*.sql");
    SqlEditor->od.defaultExt = SqlEditor->sd.defaultExt = QStringLiteral("sql");

    QWidget* tb = SqlEditor->tb;
    auto rename = [](QAction* a, const QString& hint) {
        a->setText(hint);
        a->setToolTip(hint);
    };
    rename(SqlEditor->tbOpen, tr("Open"));
    rename(SqlEditor->tbSave, tr("Save"));
    rename(SqlEditor->tbPrint, tr("Print"));
    // Short captions keep the editor's row within the browser's width.
    SqlEditor->tbPreview->setText(tr("Preview"));
    SqlEditor->tbRepeatSearch->setText(tr("Find Next"));
    SqlEditor->tbFindPrevious->setVisible(false);
    SqlEditor->tbClear->setVisible(false);
    // "Open" starts from an empty editor.
    SqlEditor->tbOpen->disconnect(SqlEditor);
    // An editor that is still empty after the dialog, as when it was cancelled, gets its former
    // text back.
    connect(SqlEditor->tbOpen, &QAction::triggered, this, GuardAction([this] {
                const QString before = se->text();
                se->clear();
                SqlEditor->OpenFileClick();
                if (se->text().isEmpty())
                    se->setText(before);
            }));
    // Prints of the script carry its own title.
    SqlEditor->tbPrint->disconnect(SqlEditor);
    // With the editor frame's own connections dropped, a click is answered by the handlers below
    // alone and not twice.
    SqlEditor->tbPreview->disconnect(SqlEditor);
    connect(SqlEditor->tbPrint, &QAction::triggered, this,
            GuardAction([this] { dmTools->PrintSynEdit(*se, Msg(messages::kSqlScriptTitle)); }));
    connect(SqlEditor->tbPreview, &QAction::triggered, this,
            GuardAction([this] { PreviewSynEdit(*dmTools, *se, Msg(messages::kSqlScriptTitle)); }));

    tbSelectAll = new QAction(tr("Select All"), this);
    tbSelectAll->setObjectName(QStringLiteral("tbSelectAll"));
    tbSelectAll->setToolTip(tbSelectAll->text());
    tb->insertAction(SqlEditor->tbUndo, tbSelectAll);
    connect(tbSelectAll, &QAction::triggered, this, [this] { se->selectAll(true); });

    // The run row sits above the editor's own tool bar.
    QToolBar* run = AddToolBarRow(SqlPanel, box, "tbSqlRun", 0);
    tbRunSql = AddButton(run, "tbRunSql", tr("Run Sql"), QString());
    tbRunSql->setShortcut(QKeySequence(Qt::Key_F6));
    // Adding the action to the frame makes the whole frame the shortcut's scope, so F6 also works
    // from the grid or the table list.
    tbRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(tbRunSql);
    tbRunScript = AddButton(run, "tbRunScript", tr("Run as script"), tr("Run Script"));
    // Stop and Sql Builder join the run buttons below, before this.
    QAction* runOptions = run->addSeparator();
    auto* delimiterLabel = new QLabel(tr("Delimiter "), run);
    run->addWidget(delimiterLabel);
    peSeparator = new QComboBox(run);
    peSeparator->setObjectName(QStringLiteral("peSeparator"));
    peSeparator->setEditable(true);
    peSeparator->addItems({QStringLiteral("GO"), QStringLiteral("/"), QStringLiteral(";")});
    peSeparator->setCurrentIndex(0);
    peSeparator->setToolTip(tr("Sql Statements Delimiter"));
    peSeparator->setMinimumContentsLength(4);
    delimiterLabel->setBuddy(peSeparator);
    run->addWidget(peSeparator);
    auto* recordsLabel = new QLabel(tr(" Records "), run);
    run->addWidget(recordsLabel);
    seRecords = new QSpinBox(run);
    seRecords->setObjectName(QStringLiteral("seRecords"));
    seRecords->setRange(0, 100000000);
    seRecords->setValue(kDefaultRecords);
    seRecords->setToolTip(tr("Records to fetch"));
    seRecords->setAccessibleName(seRecords->toolTip());
    recordsLabel->setBuddy(seRecords);
    run->addWidget(seRecords);
    tbLoadAll = AddButton(run, "tbLoadAll", tr("Load All"), QString(), true);
    run->addSeparator();
    cbAutoClearLog =
        AddButton(run, "cbAutoClearLog", tr("Clear Log Before Run"), tr("Clear Log"), true);
    // The builder's action belongs to the editor frame and is moved here from that frame's tool
    // bar. It goes in before the separator and Stop goes in before it, which gives the order Run
    // Sql, Run Script, Stop, Sql Builder.
    tbSqlBuilder = SqlEditor->tbSqlBuilder;
    SqlEditor->tb->removeAction(tbSqlBuilder);
    run->insertAction(runOptions, tbSqlBuilder);
    tbSqlBuilder->setText(tr("Sql Builder"));
    tbSqlBuilder->setToolTip(tbSqlBuilder->text());
    tbSqlBuilder->setVisible(true);
    connect(tbSqlBuilder, &QAction::triggered, this, GuardAction([this] {
                se->setText(EditSqlWithQueryBuilder(GetConnection(), se->text()));
            }));

    tbStop = InsertButton(run, tbSqlBuilder, "tbStop", tr("Stop"), QString());
    tbStop->setShortcut(QKeySequence(Qt::Key_Escape));
    tbStop->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(tbStop);
    // A disabled action gives up its shortcut, so outside a run Esc stays free for other uses.
    // TRun switches it on and off.
    tbStop->setEnabled(false);
    connect(tbStop, &QAction::triggered, this, [this] { StopRun(); });

    connect(tbRunSql, &QAction::triggered, this, GuardAction([this] { RunSql(); }));
    connect(tbRunScript, &QAction::triggered, this, GuardAction([this] { RunScript(); }));
    // The count only bounds a read while "Load All" is up.
    connect(tbLoadAll, &QAction::toggled, seRecords,
            [this](bool all) { seRecords->setEnabled(!all); });
}

void TSqlFrm::BuildResultPanel() {
    // WithFind is not asked for, so the panel's tbFind is null here. WithGroupping is, and
    // SaveLayout and RestoreLayout count on it: they use tbShowGroupping without a null check.
    ResultPanel = new TResultGridPanel(mds, TResultGridPanel::WithGroupping, WorkSplitter);
    // From here on the frame's members are second names for the panel's widgets and actions; the
    // panel still owns them.
    adpGrid = ResultPanel->adpGrid;
    tbGrid = ResultPanel->tbGrid;
    SearchPanel = ResultPanel->SearchPanel;
    GroupPanel = ResultPanel->GroupPanel;
    GridSplitter = ResultPanel->GridSplitter;
    DBGridEh1 = ResultPanel->Grid;
    VG = ResultPanel->VG;
    tbAdd = ResultPanel->tbAdd;
    tbPost = ResultPanel->tbPost;
    tbDelete = ResultPanel->tbDelete;
    tbClone = ResultPanel->tbClone;
    tbPrint = ResultPanel->tbPrint;
    tbPreview = ResultPanel->tbPreview;
    tbShowGroupping = ResultPanel->tbShowGroupping;
    tbOptimizeWidth = ResultPanel->tbOptimizeWidth;
    tbReadOnly = ResultPanel->tbReadOnly;
    tbIncSearch = ResultPanel->tbIncSearch;
    tbShowVG = ResultPanel->tbShowVG;

    tbRefresh = InsertButton(tbGrid, tbAdd, "tbRefresh", tr("Refresh"), QString());
    tbRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    tbRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the result panel and not to the frame, so F5 refreshes only while the focus is
    // inside the result.
    ResultPanel->addAction(tbRefresh);
    tbExport = AddButton(tbGrid, "tbExport", tr("Export Data"), tr("Export"));
    tbExportExcel = AddButton(tbGrid, "tbExportExcel", tr("Export To Excel"), tr("Excel"));
    tbImport = AddButton(tbGrid, "tbImport", tr("Import Data"), tr("Import"));

    connect(tbRefresh, &QAction::triggered, this, GuardAction([this] { RefreshResult(); }));
    connect(tbExport, &QAction::triggered, this, GuardAction([this] {
                if (mds->Active())
                    dmTools->ExportGrid(*DBGridEh1);
            }));
    connect(tbExportExcel, &QAction::triggered, this, GuardAction([this] { ExportToExcel(); }));
    connect(tbImport, &QAction::triggered, this, GuardAction([this] {
                if (mds->Active())
                    ImportIntoDataset(*mds);
            }));
    // No row store is attached yet, so the result starts out not writable.
    ApplyReadOnly();
}

void TSqlFrm::BuildMenus() {
    auto* menu = new QMenu(lbTablesList);
    menu->setObjectName(QStringLiteral("pmTables"));
    miSelectAll = menu->addAction(tr("Select * from table"));
    miSelectCount = menu->addAction(tr("Select count(*) from table"));
    miDeleteFrom = menu->addAction(tr("Delete from table"));
    miTruncate = menu->addAction(tr("Truncate table"));
    lbTablesList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbTablesList, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) {
                // The menu opens only on a current table, so its actions need not handle an empty
                // name. The position comes in viewport coordinates and is mapped from there.
                if (!SelectedTable().isEmpty())
                    menu->popup(lbTablesList->viewport()->mapToGlobal(at));
            });
    // The four actions only replace the editor's text. Nothing reaches the database until the user
    // presses a run button, which matters most for delete and truncate.
    connect(miSelectAll, &QAction::triggered, this, [this] { se->setText(SelectTemplate()); });
    connect(miSelectCount, &QAction::triggered, this, [this] {
        se->setText(QStringLiteral("select count(*) as rec_count from ") + SelectedTable());
    });
    connect(miDeleteFrom, &QAction::triggered, this,
            [this] { se->setText(QStringLiteral("delete from ") + SelectedTable()); });
    connect(miTruncate, &QAction::triggered, this,
            [this] { se->setText(QStringLiteral("truncate table ") + SelectedTable()); });
}

void TSqlFrm::hideEvent(QHideEvent* event) {
    // A host that closes (the table browser's OK) ends the run rather than
    // waiting behind it.
    if (!event->spontaneous())
        StopRun();
    // A spontaneous hide comes from the window system, for example when the window is minimised;
    // the run goes on through it.
    QWidget::hideEvent(event);
}

bool TSqlFrm::eventFilter(QObject* watched, QEvent* event) {
    // The editor claims plain function keys; F6 runs the statement.
    // The editor claims Esc too; during a run Esc stops it.
    const int key =
        event->type() == QEvent::ShortcutOverride ? static_cast<QKeyEvent*>(event)->key() : 0;
    // Qt first offers a key as ShortcutOverride, and a widget that accepts it takes the key away
    // from the shortcuts. Ignoring the event and returning true keeps the editor from seeing the
    // offer, so the key reaches tbRunSql or tbStop. Outside a run Esc is left to the editor. For
    // other event types key is 0 and matches neither.
    if (watched == se && (key == Qt::Key_F6 || (key == Qt::Key_Escape && running_))) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Stores the connection without opening it; the next ConnectToDatabase uses it. The dialect is set
// first because AssignKeywords is not told the connection.
void TSqlFrm::SetConnection(const TReaderConnection& connection) {
    FConnection = connection;
    if (dmTools) {
        dmTools->SetSQLDialect(FConnection);
        dmTools->AssignKeywords(SqlEditor->scp);
    }
}

void TSqlFrm::SetTheme(int theme) {
    // A negative theme counts as 0. SaveLayout below writes the whole layout, the editor's lines
    // included, not just the theme change.
    FTheme = theme < 0 ? 0 : theme;
    if (dmTools)
        dmTools->SetTheme(FTheme);
    ApplyTheme();
    SaveLayout();
}

void TSqlFrm::ApplyTheme() {
    if (!dmTools)
        return;
    dmTools->ApplyStyle(this);
    const TThemeColors panel = dmTools->APS.Colors();
    DBGridEh1->SetTitleColor(panel.panel, panel.text);
    LogPanel->gLog->SetTitleColor(panel.panel, panel.text);
    QPalette labels = VG->palette();
    labels.setColor(QPalette::Button, panel.panel);
    VG->setPalette(labels);
}

void TSqlFrm::FillListBoxItems(const QStringList& names) {
    tables_ = names;
    lbTablesList->clear();
    const QIcon icon = dmTools ? dmTools->Images.Icon(kImageWorkbenchTable) : QIcon();
    for (const QString& name : names)
        lbTablesList->addItem(new QListWidgetItem(icon, name));
    // New items start out visible, so the search text still in the line is applied to them again.
    FilterTables();
}

// Items are hidden, not removed, so clearing the text brings the list back without asking the
// database. The match is a case-insensitive part of the name: "ord" keeps both Orders and WORDS.
void TSqlFrm::FilterTables() {
    const QString filter = JvIncSearch->text().trimmed();
    for (int i = 0; i < lbTablesList->count(); ++i) {
        QListWidgetItem* item = lbTablesList->item(i);
        item->setHidden(!filter.isEmpty() && !item->text().contains(filter, Qt::CaseInsensitive));
    }
}

// An empty string stands for no current table; the context menu and lbTablesListClick test for it.
QString TSqlFrm::SelectedTable() const {
    const QListWidgetItem* item = lbTablesList->currentItem();
    return item && lbTablesList->currentRow() >= 0 ? item->text() : QString();
}

QString TSqlFrm::SelectTemplate() const {
    // The qualifier picks the free function in the namespace. Without it the name would find this
    // member, which takes no arguments.
    return shell::SelectTemplate(FConnection.ConnectionType, SelectedTable(), seRecords->value(),
                                 tbLoadAll->isChecked());
}

QString TSqlFrm::StatusText() const {
    return StatusLine->text();
}

void TSqlFrm::SetStatus(const QString& text) {
    // An error of 300 characters shows its first 255 here, and StatusText returns that shortened
    // text. LogError hands the log the full message.
    StatusLine->setText(text.left(kStatusLength));
}

// Marks a run for its lifetime: the other run handlers refuse to start,
// Stop is enabled and the grid shows the busy cursor.
struct TSqlFrm::TRun {
    explicit TRun(TSqlFrm* f) : frame(f) {
        // A list left open would cover the results and take the next keys.
        f->SqlEditor->CloseCompletion();
        // TRun does not check running_ itself, so callers test it first. With two at once, the one
        // that ends first would clear the mark of the other.
        f->running_ = true;
        // A stop asked for in the last run must not end this one.
        f->stopRequested_ = false;
        f->UpdateRunActions();
        f->DBGridEh1->setCursor(Qt::BusyCursor);
    }
    ~TRun() {
        // The frame can be destroyed while a run waits for the database. The QPointer is null
        // then, and there is nothing left to reset.
        if (!frame)
            return;
        frame->running_ = false;
        frame->UpdateRunActions();
        frame->DBGridEh1->unsetCursor();
    }
    // The destructor of a copy would end the run early.
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;
    QPointer<TSqlFrm> frame;
};

void TSqlFrm::UpdateRunActions() {
    tbStop->setEnabled(running_);
    tbRunSql->setEnabled(!running_);
    tbRunScript->setEnabled(!running_);
}

// Cancel ends the job in progress, and the flag covers the rest of the run: ConnectToDatabase
// tests it after a connect that succeeded, RunScript after each statement. Outside a run the call
// does nothing.
void TSqlFrm::StopRun() {
    if (!running_)
        return;
    stopRequested_ = true;
    if (runner_)
        runner_->Cancel();
}

// Precondition: runner_ is set. An empty result has one meaning, that the frame was destroyed
// during the wait. Failure and cancellation come back inside the outcome.
std::optional<TSqlOutcome> TSqlFrm::Await(const std::function<void(TSqlRunner::TDone)>& post) {
    const QPointer<TSqlFrm> self(this);
    std::optional<TSqlOutcome> out = AwaitOutcome(*runner_, post);
    // Tested before anything else, because the wait may have ended with this object gone; self is
    // a local and can still be read.
    if (!self)
        return std::nullopt;
    if (!out) {
        // The runner went; only a new connect replaces it, so count it stopped.
        out.emplace();
        out->Cancelled = true;
    }
    return out;
}

void TSqlFrm::LogCancelled() {
    LogPanel->SetMessage(QString::fromLatin1(sqlmsg::kCancelled), TSqlLogFrame::StatusWarning);
    SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
}

bool TSqlFrm::ConnectToDatabase() {
    // The old result goes first, since its row store refers to the runner that is replaced below.
    CloseResult();
    if (runner_) {
        // The access is asked only when the runner is idle; otherwise its thread may be in the
        // middle of using it.
        if (!runner_->Busy() && runner_->Access().Connected())
            SetStatus(Msg(messages::kDisconnected));
        // A statement it still runs ends on its own thread.
        runner_.reset();
    }
    runner_ = std::make_unique<TSqlRunner>(TSqlAccess::Create(FConnection));
    SetStatus(Msg(messages::kConnecting));
    const std::optional<TSqlOutcome> out =
        Await([this](TSqlRunner::TDone done) { runner_->Connect(std::move(done)); });
    if (!out)
        return false;
    if (out->Cancelled) {
        SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
        return false;
    }
    // A failed connect is thrown, whereas a cancelled one returns false. RunSql, RunScript and
    // lbTablesListClick call this outside their try blocks, so the exception passes through them,
    // ends the run by way of TRun and reaches the GuardAction around the button's handler.
    if (!out->Ok()) {
        SetStatus(out->Error);
        throw TSqlAccessError(out->Error);
    }
    // Stop during a connect that went through ends the run here.
    if (stopRequested_) {
        SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
        return false;
    }
    SetStatus(Msg(messages::kConnected));
    return true;
}

void TSqlFrm::CloseResult() {
    // The table lets go of the store before the store is destroyed and before the table is closed,
    // so neither step can reach a dead store.
    mds->SetRowStore(nullptr);
    rowStore_.reset();
    mds->Close();
    mds->ClearFields();
    readOnlyReason_.clear();
    // With no statement kept, Refresh has nothing to repeat until another result opens.
    resultSql_.clear();
    ApplyReadOnly();
}

void TSqlFrm::SetStatement(const QString& sql) {
    LogPanel->SetSQL(sql);
}

// The log gets the message as it is; the status line shows a general error text when the message
// is empty.
void TSqlFrm::LogError(const QString& message) {
    LogPanel->SetMessage(message, TSqlLogFrame::StatusError);
    SetStatus(message.isEmpty() ? Msg(messages::kError) : message);
}

// Returns false when the query was cancelled or the frame is gone, and throws when the database
// reports an error. Callers catch the exception and log it.
bool TSqlFrm::OpenResult(const QString& sql) {
    CloseResult();
    const TRecordLimit limit{seRecords->value(), tbLoadAll->isChecked()};
    std::optional<TSqlOutcome> out =
        Await([&](TSqlRunner::TDone done) { runner_->Query(sql, limit, std::move(done)); });
    if (!out)
        return false;
    if (out->Cancelled) {
        LogCancelled();
        return false;
    }
    if (!out->Ok())
        throw TSqlAccessError(out->Error);
    LoadRows(*mds, std::move(out->Rows));
    // Set once the rows are in, and before BindRowStore, which analyses it to find the table.
    resultSql_ = sql;
    // False means the frame is gone, so the members below must not be touched. A result that is
    // merely read-only returns true.
    if (!BindRowStore())
        return false;
    if (tbOptimizeWidth->isChecked() && dmTools)
        dmTools->OptimizeGrid(*DBGridEh1);
    // A read-only result shows its reason in place of the OK text, so the user learns why the
    // editing buttons are disabled.
    SetStatus(readOnlyReason_.isEmpty() ? Msg(messages::kOK) : readOnlyReason_);
    LogPanel->SetMessage(Msg(messages::kOK), TSqlLogFrame::StatusOK);
    return true;
}

// Decides whether the result just opened can be edited. The statement must be a plain select of
// one table, and ResultKeyFields must find no obstacle in the table's primary key; then a row
// store is attached. Otherwise readOnlyReason_ says why not, and the rows stay on view.
bool TSqlFrm::BindRowStore() {
    const TPlainSelect plain = AnalysePlainSelect(resultSql_);
    if (plain.Table.isEmpty()) {
        readOnlyReason_ = plain.Reason;
        ApplyReadOnly();
        return true;
    }
    // The job may outlive this call when the frame goes during it.
    auto keys = std::make_shared<QStringList>();
    const QString table = plain.Table;
    const std::optional<TSqlOutcome> out = Await([&](TSqlRunner::TDone done) {
        // keys and table are captured by value, since the job runs on the runner's side and must
        // not depend on locals of this call.
        runner_->Run([keys, table](TSqlAccess& access) { *keys = access.PrimaryKeyColumns(table); },
                     std::move(done));
    });
    if (!out)
        return false;
    if (out->Cancelled) {
        // The rows have already arrived, so cancelling the key lookup costs the editing and not
        // the result.
        readOnlyReason_ = QString::fromLatin1(sqlmsg::kCancelled);
    } else if (!out->Ok()) {
        throw TSqlAccessError(out->Error);
    } else {
        // CloseResult left readOnlyReason_ empty, so a text in it after this call comes from
        // ResultKeyFields and means the key fields cannot be used.
        std::vector<int> keyFields = ResultKeyFields(*mds, plain.Table, *keys, readOnlyReason_);
        if (readOnlyReason_.isEmpty()) {
            rowStore_ =
                std::make_unique<TTableRowStore>(*runner_, plain.Table, std::move(keyFields));
            // The table gets a plain pointer and rowStore_ keeps the ownership, which is why
            // CloseResult and the destructor detach it first.
            mds->SetRowStore(rowStore_.get());
        }
    }
    // Has to come last: it reads both the reason and the store set above.
    ApplyReadOnly();
    return true;
}

// Unlike OpenResult, an error is logged here and not thrown. False also covers a cancelled
// statement and a frame that is gone.
bool TSqlFrm::ExecuteStatement(const QString& sql) {
    SetStatus(Msg(messages::kExecuting));
    SetStatement(sql);
    const std::optional<TSqlOutcome> out =
        Await([&](TSqlRunner::TDone done) { runner_->Execute(sql, std::move(done)); });
    if (!out)
        return false;
    if (out->Cancelled) {
        LogCancelled();
        return false;
    }
    if (!out->Ok()) {
        LogError(out->Error);
        return false;
    }
    SetStatus(Msg(messages::kOK));
    LogPanel->SetMessage(Msg(messages::kOK), TSqlLogFrame::StatusOK);
    return true;
}

bool TSqlFrm::RouteStatement(const QString& sql) {
    const QPointer<TSqlFrm> self(this);
    // Turns false only when opening a result raises. A statement that ExecuteStatement logged as
    // failed leaves it true, so a script goes on to the next one.
    bool ok = true;
    if (!OpensResult(sql)) {
        ExecuteStatement(sql);
    } else {
        SetStatement(sql);
        SetStatus(Msg(messages::kExecuting));
        try {
            OpenResult(sql);
        } catch (...) {
            // Only a frame that is still there raises.
            LogError(CurrentExceptionMessage());
            ok = false;
        }
    }
    if (!self)
        return false;
    // Failed and cancelled statements are recorded too, so the user can fetch them back and
    // correct them.
    AddToHistory(sql);
    return ok;
}

void TSqlFrm::AddToHistory(const QString& sql) {
    // -1 covers three cases alike: no history set, a closed one, and one without the statement
    // field.
    const int field = history_ && history_->Active()
                          ? history_->FieldIndex(QString::fromLatin1(kExecutedSqlField))
                          : -1;
    // The statement is compared with the current history record, not with the whole history. While
    // the newest record stays current, running A, A, B, A records A, B, A.
    if (field < 0 || (history_->RecNo() > 0 && history_->FieldValue(field).toString() == sql))
        return;
    Guarded([&] {
        history_->Append();
        history_->SetFieldValue(field, sql);
        history_->Post();
    });
}

void TSqlFrm::MoveInHistory(bool forward) {
    const int field = history_ && history_->Active()
                          ? history_->FieldIndex(QString::fromLatin1(kExecutedSqlField))
                          : -1;
    if (field < 0 || history_->RecordCount() == 0)
        return;
    // A history that cannot move or be read leaves the editor as it is.
    try {
        forward ? history_->Next() : history_->Prior();
        se->setText(history_->FieldValue(field).toString());
    } catch (...) {
    }
}

void TSqlFrm::ShowHistory() {
    // A cancelled dialog or an empty choice leaves the editor as it is.
    TSqlSelectFrm dialog(history_, this);
    if (dialog.exec() == QDialog::Accepted && !dialog.SelectedSql().isEmpty())
        se->setText(dialog.SelectedSql());
}

// Tests and reports in one: after true the user has seen the message, and the caller just returns.
// Callers test running_ first, so no message appears during a run.
bool TSqlFrm::NothingToExecute() const {
    if (!se->text().trimmed().isEmpty())
        return false;
    ShowError(Msg(messages::kNothingToExecute));
    return true;
}

// The editor's own state: the widget's selection flag lags behind text typed
// over a selection, so that the selection it reports is empty.
bool TSqlFrm::HasSelection() const {
    return se->SendScintilla(QsciScintilla::SCI_GETSELECTIONEMPTY) == 0;
}

QString TSqlFrm::ScriptText(bool wholeText) const {
    QStringList lines;
    if (!wholeText && HasSelection()) {
        // These are positions in Scintilla's own count, not character indexes of a QString, and
        // se->text(from, to) expects just those.
        const int from = int(se->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART));
        const int to = int(se->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND));
        lines = se->text(from, to).split(QLatin1Char('\n'));
    } else {
        lines = SqlEditor->Lines();
    }
    // Text with Windows line ends leaves a carriage return on each line after the split at line
    // feeds. Removing it turns "GO\r" into "GO", which can then match the delimiter.
    for (QString& l : lines)
        l.remove(QLatin1Char('\r'));
    return StripLineComments(lines).join(QLatin1Char('\n'));
}

QString TSqlFrm::RunSqlStatement() const {
    if (HasSelection()) {
        // Of several selected statements only the first runs; RunScript is the way to run them in
        // a row.
        const QStringList statements = SplitScript(ScriptText(false), peSeparator->currentText());
        return statements.isEmpty() ? QString() : statements.first();
    }
    int line = 0, index = 0;
    se->getCursorPosition(&line, &index);
    QStringList lines = SqlEditor->Lines();
    for (QString& l : lines)
        l.remove(QLatin1Char('\r'));
    // The cursor's line number comes from the unstripped text, so the sum below relies on
    // StripLineComments returning one line for each line it was given.
    lines = StripLineComments(lines);
    qsizetype offset = 0;
    for (int i = 0; i < line && i < lines.size(); ++i)
        offset += lines.at(i).size() + 1;
    // Removing a comment can leave the line shorter than the cursor's index. A line cut from 13 to
    // 9 characters with the cursor at 12 counts 9, so the offset does not run into the next line.
    if (line < lines.size())
        offset += std::min<qsizetype>(index, lines.at(line).size());
    return StatementAt(lines.join(QLatin1Char('\n')), peSeparator->currentText(), offset);
}

void TSqlFrm::RunSql() {
    if (running_ || NothingToExecute())
        return;
    // Taken after the checks and before the connect, so Stop also covers connecting. Its
    // destructor ends the run on each return below and on an exception.
    const TRun run(this);
    if (cbAutoClearLog->isChecked())
        LogPanel->Clear();
    if (!ConnectToDatabase())
        return;
    // A text of one to three characters is too short for a statement and is replaced by a select
    // of the current table; blank text was turned away above. "go" is replaced, "quit" is not.
    if (se->text().size() < 4)
        se->setText(SelectTemplate());
    const QString statement = RunSqlStatement();
    if (statement.isEmpty()) {
        // Only comments: nothing runs, and the status says so.
        SetStatus(Msg(messages::kNothingToExecute));
        ShowError(Msg(messages::kNothingToExecute));
        return;
    }
    RouteStatement(statement);
}

void TSqlFrm::RunScript() {
    if (running_ || NothingToExecute())
        return;
    // Checked before the run starts, so a missing delimiter neither clears the log nor closes the
    // result on view.
    if (peSeparator->currentText().trimmed().isEmpty()) {
        ShowError(Msg(messages::kSelectDelimiter));
        return;
    }
    const TRun run(this);
    if (cbAutoClearLog->isChecked())
        LogPanel->Clear();
    if (!ConnectToDatabase())
        return;
    const QPointer<TSqlFrm> self(this);
    // The script is the editor's whole text, even when part of it is selected. It is split once,
    // before the first statement runs, so typing during the run does not change what follows.
    for (const QString& statement : SplitScript(ScriptText(true), peSeparator->currentText())) {
        const bool ok = RouteStatement(statement);
        // self comes first, because stopRequested_ is a member and may be read only while the
        // frame exists.
        if (!self || stopRequested_)
            return;
        if (!ok) {
            ShowError(StatusText());
            break;
        }
    }
}

void TSqlFrm::lbTablesListClick() {
    if (running_ || SelectedTable().isEmpty())
        return;
    // The select is built before the connect, because the wait still handles events and the
    // current table could change during it. It goes straight to OpenResult, so neither the editor
    // nor the history changes.
    const QString sql = SelectTemplate();
    const TRun run(this);
    if (!ConnectToDatabase())
        return;
    SetStatement(sql);
    SetStatus(Msg(messages::kExecuting));
    try {
        OpenResult(sql);
    } catch (...) {
        LogError(CurrentExceptionMessage());
    }
}

void TSqlFrm::RefreshResult() {
    if (running_ || !runner_ || resultSql_.isEmpty())
        return;
    // The copy is needed: OpenResult takes a reference and begins with CloseResult, which clears
    // resultSql_, so passing the member itself would send an empty query.
    const QString sql = resultSql_;
    const TRun run(this);
    SetStatement(sql);
    try {
        OpenResult(sql);
    } catch (...) {
        LogError(CurrentExceptionMessage());
    }
}

void TSqlFrm::ShowSystemTables() {
    if (running_)
        return;
    const TRun run(this);
    // The runner is needed here only for its thread and its cancelling. The job ignores the access
    // it is given and reads the list through a TimpDM of its own, so no ConnectToDatabase comes
    // first.
    if (!runner_)
        runner_ = std::make_unique<TSqlRunner>(TSqlAccess::Create(FConnection));
    // The table type is changed on a copy, which the job captures, so FConnection keeps its own.
    TReaderConnection c = FConnection;
    c.TableType = TTargetTableType::ttTable;
    const bool system = tbShowSystemTables->isChecked();
    // The job may outlive this call when the frame goes during it.
    auto list = std::make_shared<QStringList>();
    const std::optional<TSqlOutcome> out = Await([&](TSqlRunner::TDone done) {
        runner_->Run(
            [list, c, system](TSqlAccess&) {
                TimpDM imp;
                imp.GetTablesListR(c, *list, system, true);
            },
            std::move(done));
    });
    if (!out)
        return;
    if (out->Cancelled) {
        // A cancelled listing keeps the old names in the list, while a failed one empties it.
        SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
        return;
    }
    if (!out->Ok()) {
        FillListBoxItems({});
        SetStatus(out->Error);
        return;
    }
    FillListBoxItems(*list);
    SetStatus(Msg(messages::kOK));
    SetConnection(FConnection);
}

void TSqlFrm::ShowSql() {
    SqlPanel->setVisible(tbShowSql->isChecked());
}

void TSqlFrm::ShowConnections() {
    Panel1->setVisible(tbShowConnections->isChecked());
}

void TSqlFrm::ShowLog() {
    const bool show = tbShowLog->isChecked();
    LogPanel->setVisible(show);
    // A log pane under half its normal height is opened to the full 150: one left at 60 becomes
    // 150, one at 100 stays.
    if (show && LogPanel->height() < kLogHeight / 2)
        SetSizeAt(WorkSplitter, 2, kLogHeight);
}

void TSqlFrm::ApplyReadOnly() {
    // Writable takes both an attached row store and no reason against it. The panel then adds the
    // state of its Read Only button.
    ResultPanel->SetWritable(readOnlyReason_.isEmpty() && mds->RowStore());
}

void TSqlFrm::ApplyAutoComplete() {
    // The editor frame has its own action for this; the top bar's state is copied onto it, not the
    // other way round.
    SqlEditor->tbAutoComplete->setChecked(tbAutoComplete->isChecked());
}

void TSqlFrm::ExportToExcel() {
    if (!mds->Active() || !dmTools)
        return;
    // The file outlives the frame: the spreadsheet program opens it later.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestrava-sql-XXXXXX"));
    // The XXXXXX in the path is filled in anew for each export, so a file still open in the
    // spreadsheet program is not overwritten. With automatic removal off, the directory stays on
    // disk.
    dir.setAutoRemove(false);
    if (!dir.isValid())
        throw rtl::Exception(dir.errorString());
    const QString file = dir.filePath(Msg(messages::kExcelFileName));
    TWorkbook workbook;
    dmTools->DataSetToXLS(workbook, true, *mds, 1, 1);
    workbook.SaveToFile(file);
    ShellOpen(file);
}

// The names written here have to match those RestoreLayout reads, so a renamed one must change in
// both. The editor's lines are kept too, which brings back text never saved to a file.
void TSqlFrm::SaveLayout() const {
    fs.WriteInteger(QStringLiteral("ConnectionsGrid.Height"), ConnectionsGrid->height());
    fs.WriteInteger(QStringLiteral("SqlPanel.Height"), SizeAt(WorkSplitter, 0));
    fs.WriteInteger(QStringLiteral("Panel1.Width"), SizeAt(MainSplitter, 0));
    fs.WriteStrings(QStringLiteral("se.Lines"), SqlEditor->Lines());
    fs.WriteInteger(QStringLiteral("LogPanel.Height"), SizeAt(WorkSplitter, 2));
    fs.WriteBool(QStringLiteral("tbReadOnly.Down"), tbReadOnly->isChecked());
    fs.WriteBool(QStringLiteral("tbOptimizeWidth.Down"), tbOptimizeWidth->isChecked());
    fs.WriteBool(QStringLiteral("tbShowGroupping.Down"), tbShowGroupping->isChecked());
    fs.WriteBool(QStringLiteral("tbShowConnections.Down"), tbShowConnections->isChecked());
    fs.WriteInteger(QStringLiteral("tbShowGroupping.DrawPosition"), 0);
    fs.WriteBool(QStringLiteral("tbShowLog.Down"), tbShowLog->isChecked());
    fs.WriteBool(QStringLiteral("tbShowSql.Down"), tbShowSql->isChecked());
    fs.WriteBool(QStringLiteral("cbAutoClearLog.Down"), cbAutoClearLog->isChecked());
    fs.WriteInteger(QStringLiteral("seRecords.Value"), seRecords->value());
    fs.WriteString(QStringLiteral("peSeparator.Text"), peSeparator->currentText());
    fs.WriteInteger(QStringLiteral("peSeparator.ItemIndex"), peSeparator->currentIndex());
    fs.WriteInteger(QStringLiteral("TablesPanel.Height"), SizeAt(SidePanelSplitter, 1));
    fs.WriteBool(QStringLiteral("tbAutoComplete.Down"), tbAutoComplete->isChecked());
}

// A value missing from the storage leaves the widget as it stands, so a first start keeps the
// defaults set in the constructor.
void TSqlFrm::RestoreLayout() {
    // setChecked raises toggled only on a change, which then runs the button's usual handler.
    auto down = [this](QAction* a, const char* name) {
        if (const std::optional<bool> v = fs.ReadBool(QString::fromLatin1(name)))
            a->setChecked(*v);
    };
    auto size = [this](QSplitter* s, int index, const char* name) {
        if (const std::optional<int> v = fs.ReadInteger(QString::fromLatin1(name)))
            SetSizeAt(s, index, *v);
    };
    size(SidePanelSplitter, 0, "ConnectionsGrid.Height");
    size(WorkSplitter, 0, "SqlPanel.Height");
    size(MainSplitter, 0, "Panel1.Width");
    if (const std::optional<QStringList> lines = fs.ReadStrings(QStringLiteral("se.Lines")))
        SqlEditor->SetLines(*lines);
    size(WorkSplitter, 2, "LogPanel.Height");
    down(tbReadOnly, "tbReadOnly.Down");
    down(tbOptimizeWidth, "tbOptimizeWidth.Down");
    down(tbShowGroupping, "tbShowGroupping.Down");
    down(tbShowConnections, "tbShowConnections.Down");
    down(tbShowLog, "tbShowLog.Down");
    down(tbShowSql, "tbShowSql.Down");
    down(cbAutoClearLog, "cbAutoClearLog.Down");
    if (const std::optional<int> v = fs.ReadInteger(QStringLiteral("seRecords.Value")))
        seRecords->setValue(*v);
    // The index goes before the text, because choosing an entry overwrites the edit line. With
    // index 0 and a typed "$$" saved, the box first shows GO and then "$$". An index outside the
    // list is skipped.
    if (const std::optional<int> v = fs.ReadInteger(QStringLiteral("peSeparator.ItemIndex"));
        v && *v >= 0 && *v < peSeparator->count())
        peSeparator->setCurrentIndex(*v);
    if (const std::optional<QString> v = fs.ReadString(QStringLiteral("peSeparator.Text")))
        peSeparator->setCurrentText(*v);
    size(SidePanelSplitter, 1, "TablesPanel.Height");
    down(tbAutoComplete, "tbAutoComplete.Down");
    // The restored states take effect even where a toggle did not change.
    ShowSql();
    // ShowLog also has to follow the restored sizes, since it enlarges a log pane that came back
    // too low.
    ShowConnections();
    ShowLog();
    ApplyReadOnly();
    ResultPanel->ShowGroupping();
    ApplyAutoComplete();
}

}  // namespace kestrava::shell
