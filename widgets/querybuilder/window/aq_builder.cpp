/*
 * Runs a query builder window in which an editor, a diagram, a columns grid and a query tree show
 * one parsed query, fQuery. Typed text becomes the query in ParseEditor, on leaving the editor or
 * before an edit from a pane; such edits go through EditQuery, after which QueryChanged writes the
 * text and redraws. fPlaces holds box positions and must stay as long as fQuery.Parts, with
 * fActivePart valid in both. A text that is not a SELECT can be kept as it is in sleep mode.
 * fLoadingUI marks widget changes made by code, so handlers do not take them for user input.
 */
#include "widgets/querybuilder/window/aq_builder.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "widgets/editors/sql_editor_frm.h"
#include "widgets/grid/pick_list_delegate.h"
#include "widgets/querybuilder/data_page.h"
#include "widgets/querybuilder/options/aqb_options_frm.h"
#include "widgets/querybuilder/options/options_store.h"
#include "widgets/querybuilder/query_parser.h"
#include "widgets/querybuilder/window/add_object_dialog.h"
#include "widgets/querybuilder/window/metadata_editor.h"
#include "widgets/querybuilder/window/query_properties_dialog.h"
#include "widgets/querybuilder/window/window_messages.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::shell {

namespace msg = querybuilder_window_messages;

namespace {

// Item data role that holds an index: into fMetadata.Objects() in the metadata tree, into
// fQuery.Parts in the query tree. Headings, field names and expressions carry no value here, and
// the handlers tell them apart by QVariant::isValid.
constexpr int kObjectRole = Qt::UserRole + 1;

// The order of `items` matters: ShowSyntaxProvider and ApplySyntaxProvider cast between the box
// index and a version enum, so entry 0 must name enum value 0, and so on. The box stays hidden
// until ShowSyntaxProvider finds that it fits the provider.
QComboBox* VersionBox(QWidget* parent, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->hide();
    return box;
}

// The union tab bar in the TabStyle option's look: tabs, raised buttons or
// flat buttons.
void ApplyTabStyle(QTabBar* bar, int style) {
    bar->setDrawBase(style == 0);
    bar->setDocumentMode(style == 2);
    switch (style) {
        case 1:
            bar->setStyleSheet(QStringLiteral(
                "QTabBar::tab { border: 1px solid palette(mid); border-bottom-color: palette(dark);"
                " border-radius: 3px; padding: 3px 12px; margin: 2px; background: palette(button); "
                "}"
                "QTabBar::tab:selected { background: palette(midlight); border-color: "
                "palette(dark); }"));
            break;
        case 2:
            bar->setStyleSheet(
                QStringLiteral("QTabBar::tab { border: none; padding: 3px 12px; margin: 2px; "
                               "background: transparent; }"
                               "QTabBar::tab:selected { background: palette(highlight); color: "
                               "palette(highlighted-text); }"));
            break;
        default:
            // Drops the sheet that style 1 or 2 may have set on this bar before; it would
            // otherwise outlive a change of the option.
            bar->setStyleSheet(QString());
            break;
    }
}

// A part with neither select items nor sources counts as empty, even when it already has a union
// operator, as a part added by AddUnionSubquery does.
bool IsEmptyPart(const TUnionPart& p) {
    return p.Items.empty() && p.From.empty();
}

// The query as the text shows it: parts that are still empty are left out.
TQuery TextQuery(const TQuery& q) {
    TQuery out = q;
    std::erase_if(out.Parts, IsEmptyPart);
    // The first remaining part must not begin with UNION. If part 1 is empty and part 2 reads
    // "UNION SELECT a FROM t", part 2 moves to the front and loses its operator, but in this copy
    // alone; fQuery keeps both parts.
    if (!out.Parts.empty())
        out.Parts.front().UnionOperator.clear();
    return out;
}

}  // namespace

TfmAQBuilder::TfmAQBuilder(QWidget* AOwner, int ADialect,
                           std::unique_ptr<TQueryMetadataProvider> AConnection, const QString&)
    : TDlgFrm(AOwner, QStringLiteral("AQBuilder\\")), fMetadataProvider(std::move(AConnection)) {
    setWindowTitle(msg::Caption());
    setObjectName(QStringLiteral("fmAQBuilder"));
    setSizeGripEnabled(true);
    fs().SetPlacement(StoredPlacement::PositionAndSize);
    // The query starts with one empty part and one matching entry in fPlaces. Code that indexes
    // with fActivePart, 0 at first, relies on there being at least one.
    fQuery.Parts.emplace_back();
    fPlaces.emplace_back();
    fLoadingUI = true;
    BuildQueryPage();
    cbSyntaxProvider->addItems(SyntaxProviderNames());
    cbSyntaxProvider->setCurrentIndex(0);
    fLoadingUI = false;
    // The stored options are needed before metadata or a diagram is shown: the metadata tree
    // filters and groups by them, and the generator options shape the text.
    ApplyStoredQueryBuilderOptions(fBuilderOptions, fOptions);
    SetBuilderOptions(fBuilderOptions);

    if (fMetadataProvider && !fMetadataProvider->Connected()) {
        try {
            fMetadataProvider->Connect();
        } catch (const std::exception&) {
            // Works offline on what the container holds.
        }
    }
    SetDialect(ADialect);
    {
        // Without the blocker, checking the button would fire toggled and run WorkOnline,
        // connecting and refreshing a second time for a state that is merely being displayed.
        const QSignalBlocker block(btnConnect);
        btnConnect->setChecked(Online());
    }
    if (Online())
        RefreshMetadata();
    ShowDiagram();
    ShowQueryTree();
    // Comes after SetBuilderOptions, so that sizes stored from the last session win over the
    // proportions taken from the split options.
    RestoreSplitters();
}

// The page is deleted by hand because Qt deletes child widgets in the QWidget base destructor,
// which runs after the members of this class, the provider among them, are gone.
TfmAQBuilder::~TfmAQBuilder() {
    // The data page stops a running query before the provider goes.
    delete tsData;
    if (fMetadataProvider)
        fMetadataProvider->Disconnect();
}

// Builds the widgets first and connects them last, since the tab order and the Connect methods use
// pointers that the Build methods set. The query page is added before the data page and so becomes
// the current tab, without the run that opening the data page starts.
void TfmAQBuilder::BuildQueryPage() {
    auto* outer = new QVBoxLayout(Panel2);
    outer->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(Panel2);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    outer->addWidget(pcMain);
    tsQuery = new QWidget(pcMain);
    pcMain->addTab(tsQuery, QStringLiteral("Query"));
    auto* layout = new QVBoxLayout(tsQuery);

    layout->addLayout(BuildProviderRow());
    layout->addLayout(BuildCommandButtons());
    layout->addWidget(BuildPanes(), 1);
    BuildDataPage();
    SetQueryPageTabOrder();
    ConnectProviderRow();
    ConnectCommands();
    ConnectPanes();
}

QHBoxLayout* TfmAQBuilder::BuildProviderRow() {
    auto* top = new QHBoxLayout;
    auto* lbProvider = new QLabel(QStringLiteral("SQL &Syntax Provider:"), tsQuery);
    cbSyntaxProvider = new QComboBox(tsQuery);
    cbSyntaxProvider->setObjectName(QStringLiteral("cbSyntaxProvider"));
    lbProvider->setBuddy(cbSyntaxProvider);
    top->addWidget(lbProvider);
    top->addWidget(cbSyntaxProvider);
    pnlVersion = new QWidget(tsQuery);
    auto* versions = new QHBoxLayout(pnlVersion);
    versions->setContentsMargins(0, 0, 0, 0);
    // ShowSyntaxProvider looks this label up by type, as the QLabel below pnlVersion, to keep it
    // visible and to move its buddy. A second label in the panel would make that lookup ambiguous.
    auto* lbVersion = new QLabel(QStringLiteral("Server &version:"), pnlVersion);
    versions->addWidget(lbVersion);
    edMyVersion = new QLineEdit(QStringLiteral("4.1.0"), pnlVersion);
    edMyVersion->setMaximumWidth(90);
    edMyVersion->hide();
    cbMSVersion = VersionBox(pnlVersion, MSSQLVersionNames());
    cbOracleVersion = VersionBox(pnlVersion, OracleVersionNames());
    cbFirebirdVersion = VersionBox(pnlVersion, FirebirdVersionNames());
    cbInformixVersion = VersionBox(pnlVersion, InformixVersionNames());
    cbAccessVersion = VersionBox(pnlVersion, AccessVersionNames());
    cbSybaseVersion = VersionBox(pnlVersion, SybaseVersionNames());
    for (QWidget* w :
         {static_cast<QWidget*>(edMyVersion), static_cast<QWidget*>(cbMSVersion),
          static_cast<QWidget*>(cbOracleVersion), static_cast<QWidget*>(cbFirebirdVersion),
          static_cast<QWidget*>(cbInformixVersion), static_cast<QWidget*>(cbAccessVersion),
          static_cast<QWidget*>(cbSybaseVersion)}) {
        versions->addWidget(w);
    }
    lbVersion->setBuddy(cbMSVersion);
    top->addWidget(pnlVersion);
    top->addStretch(1);
    return top;
}

QHBoxLayout* TfmAQBuilder::BuildCommandButtons() {
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, tsQuery);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter could press one of these instead of
        // the dialog's own default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAddObject = button(QStringLiteral("Add Object"), "btnAddObject");
    btnAddDerivedTable = button(QStringLiteral("Add Derived Table"), "btnAddDerivedTable");
    btnAddUnionSubquery = button(QStringLiteral("Add Union Subquery"), "btnAddUnionSubquery");
    btnCopyUnionSubquery = button(QStringLiteral("Copy Union Subquery"), "btnCopyUnionSubquery");
    btnQueryProperties = button(QStringLiteral("Query Properties"), "btnQueryProperties");
    btnShowTreePane = button(QStringLiteral("Show Query Tree Pane"), "btnShowTreePane");
    btnShowTreePane->setCheckable(true);
    btnProperties = button(QStringLiteral("Properties"), "btnProperties");
    btnMetadata = button(msg::MetadataEditorButton(), "btnMetadata");
    btnMetadata->setToolTip(msg::MetadataEditorHint());
    buttons->addStretch(1);
    btnConnect = button(QStringLiteral("Connected"), "btnConnect");
    btnConnect->setCheckable(true);
    btnConnect->setToolTip(QStringLiteral("Down: online on the connection; up: offline"));
    return buttons;
}

QSplitter* TfmAQBuilder::BuildPanes() {
    splQuery = new QSplitter(Qt::Vertical, tsQuery);
    splQuery->setObjectName(QStringLiteral("splQuery"));
    splPanes = new QSplitter(Qt::Horizontal, splQuery);
    splPanes->setObjectName(QStringLiteral("splPanes"));
    // The order of creation is the pane order in splPanes: metadata tree 0, diagram and grid 1,
    // query tree 2. The stretch factors, ApplySplitPositions and the stored PanesSplitter sizes
    // count on these positions.
    tvMetadata = new QTreeWidget(splPanes);
    tvMetadata->setObjectName(QStringLiteral("tvMetadata"));
    tvMetadata->setHeaderHidden(true);
    auto* middle = new QWidget(splPanes);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    tbUnions = new QTabBar(middle);
    tbUnions->setObjectName(QStringLiteral("tbUnions"));
    tbUnions->setFocusPolicy(Qt::NoFocus);
    tbUnions->setExpanding(false);
    middleLayout->addWidget(tbUnions);
    lbSleepMode = new QLabel(msg::SleepModeNote(), middle);
    lbSleepMode->setWordWrap(true);
    lbSleepMode->setMargin(6);
    lbSleepMode->hide();
    middleLayout->addWidget(lbSleepMode);
    splDiagram = new QSplitter(Qt::Vertical, middle);
    splDiagram->setObjectName(QStringLiteral("splDiagram"));
    splDiagram->setChildrenCollapsible(false);
    fScene = new TDiagramScene(this);
    gvDiagram = new TDiagramView(fScene, splDiagram);
    gvDiagram->setObjectName(QStringLiteral("gvDiagram"));
    fColumns = new TColumnsModel(this);
    tvColumns = new QTableView(splDiagram);
    tvColumns->setObjectName(QStringLiteral("tvColumns"));
    tvColumns->setModel(fColumns);
    tvColumns->verticalHeader()->hide();
    tvColumns->horizontalHeader()->setSectionResizeMode(TColumnsModel::cExpression,
                                                        QHeaderView::Stretch);
    // Tab leaves the grid for the next pane instead of walking its cells, which matches how
    // eventFilter treats Tab in the editor.
    tvColumns->setTabKeyNavigation(false);
    tvColumns->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    auto* sorts = new TPickListDelegate(tvColumns);
    sorts->SetPickList(SortTypeNames());
    tvColumns->setItemDelegateForColumn(TColumnsModel::cSortType, sorts);
    connect(fColumns, &TColumnsModel::Edited, this, &TfmAQBuilder::EditColumns);
    middleLayout->addWidget(splDiagram, 1);
    tvQuery = new QTreeWidget(splPanes);
    tvQuery->setObjectName(QStringLiteral("tvQuery"));
    tvQuery->setHeaderHidden(true);
    // An explicit hide makes isVisibleTo(this) answer false until the option or the button shows
    // the pane. The window itself is not on screen yet, so isVisible could not tell the two cases
    // apart.
    tvQuery->hide();
    splPanes->setStretchFactor(0, 0);
    splPanes->setStretchFactor(1, 1);
    splPanes->setStretchFactor(2, 0);
    splPanes->setSizes({200, 560, 200});
    editSQL = new TSqlEditorFrm(splQuery);
    editSQL->setObjectName(QStringLiteral("editSQL"));
    splQuery->setStretchFactor(0, 3);
    splQuery->setStretchFactor(1, 2);
    return splQuery;
}

void TfmAQBuilder::BuildDataPage() {
    tsData = new TQueryDataPage(pcMain);
    tsData->setObjectName(QStringLiteral("tsData"));
    pcMain->addTab(tsData, QStringLiteral("Data"));
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int) {
        if (pcMain->currentWidget() != tsData)
            return;
        // Clearing first means that a run that does not start, for instance while offline, leaves
        // an empty page rather than the result of an earlier query.
        SetIsRun(false);
        SetIsRun(true);
    });
}

void TfmAQBuilder::SetQueryPageTabOrder() {
    setTabOrder(cbSyntaxProvider, btnAddObject);
    setTabOrder(btnShowTreePane, btnProperties);
    setTabOrder(btnProperties, btnMetadata);
    setTabOrder(btnMetadata, btnConnect);
    setTabOrder(btnConnect, tvMetadata);
    setTabOrder(tvMetadata, gvDiagram);
    setTabOrder(gvDiagram, tvColumns);
    setTabOrder(tvColumns, tvQuery);
    setTabOrder(tvQuery, editSQL->smEditor);
}

void TfmAQBuilder::ConnectProviderRow() {
    connect(cbSyntaxProvider, &QComboBox::currentIndexChanged, this, [this] {
        if (fLoadingUI)
            return;
        // The order counts: ApplySyntaxProvider reads the boxes into fProvider, and
        // ShowSyntaxProvider then picks the version field for the new kind. Reversed, the second
        // call would set the provider box back to the old kind.
        ApplySyntaxProvider();
        ShowSyntaxProvider();
        if (Online())
            RefreshMetadata();
    });
    for (QComboBox* box : {cbMSVersion, cbOracleVersion, cbFirebirdVersion, cbInformixVersion,
                           cbAccessVersion, cbSybaseVersion}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!fLoadingUI)
                ApplySyntaxProvider();
        });
    }
    connect(edMyVersion, &QLineEdit::editingFinished, this, [this] {
        if (fLoadingUI)
            return;
        // Showing the provider again puts the version that fProvider now holds into the field, in
        // place of what was typed.
        ApplySyntaxProvider();
        ShowSyntaxProvider();
    });
}

void TfmAQBuilder::ConnectCommands() {
    connect(btnAddObject, &QPushButton::clicked, this, &TfmAQBuilder::OpenAddObject);
    connect(btnAddDerivedTable, &QPushButton::clicked, this, &TfmAQBuilder::AddDerivedTable);
    connect(btnAddUnionSubquery, &QPushButton::clicked, this, &TfmAQBuilder::AddUnionSubquery);
    connect(btnCopyUnionSubquery, &QPushButton::clicked, this, &TfmAQBuilder::CopyUnionSubquery);
    connect(btnQueryProperties, &QPushButton::clicked, this, &TfmAQBuilder::OpenQueryProperties);
    connect(btnProperties, &QPushButton::clicked, this, &TfmAQBuilder::OpenProperties);
    connect(btnMetadata, &QPushButton::clicked, this, &TfmAQBuilder::OpenMetadataEditor);
    connect(btnShowTreePane, &QPushButton::toggled, this, [this](bool down) {
        tvQuery->setVisible(down);
        // ShowQueryTree does nothing for a hidden pane, so its content may be out of date and has
        // to be built when the pane opens.
        if (down)
            ShowQueryTree();
    });
    connect(btnConnect, &QPushButton::toggled, this, [this](bool down) {
        if (down)
            WorkOnline();
        else
            WorkOffline();
    });
}

void TfmAQBuilder::ConnectPanes() {
    connect(editSQL->smEditor, &QsciScintilla::textChanged, this, &TfmAQBuilder::EditorTextChanged);
    editSQL->smEditor->installEventFilter(this);
    tvMetadata->installEventFilter(this);
    tvQuery->installEventFilter(this);
    connect(tbUnions, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when it has no tabs. fLoadingUI is set while ShowUnionTabs adds,
        // removes or selects tabs, and those changes must not switch the part again.
        if (!fLoadingUI && index >= 0)
            SetActiveUnionPart(index);
    });
    connect(tvMetadata, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Group headings and field names have no index, so activating them adds nothing.
        const QVariant index = item->data(0, kObjectRole);
        if (index.isValid())
            AddObject(fMetadata.Objects().at(index.toInt()));
    });
    connect(tvMetadata, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const QVariant index = item->data(0, kObjectRole);
        // Fields are read on the first expansion. Existing children mean they are already there;
        // after an error or an empty answer the item still has none, so the next expansion asks
        // again.
        if (!index.isValid() || item->childCount() > 0)
            return;
        try {
            const QStringList fields =
                fMetadata.Fields(fMetadata.Objects().at(index.toInt()),
                                 Online() ? fMetadataProvider.get() : nullptr);
            for (const QString& f : fields)
                new QTreeWidgetItem(item, {f});
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(tvQuery, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QVariant part = item->data(0, kObjectRole);
        if (part.isValid())
            SetActiveUnionPart(part.toInt());
    });
    connect(fScene, &TDiagramScene::ColumnToggled, this, &TfmAQBuilder::ToggleColumn);
    connect(fScene, &TDiagramScene::LinkRequested, this, &TfmAQBuilder::Link);
    connect(fScene, &TDiagramScene::LinkActivated, this, &TfmAQBuilder::ChooseLinkType);
    connect(gvDiagram, &TDiagramView::DeleteBoxRequested, this, &TfmAQBuilder::RemoveObject);
    connect(gvDiagram, &TDiagramView::DeleteLinkRequested, this, &TfmAQBuilder::RemoveLink);
}

void TfmAQBuilder::SetEditorChanged(bool value) {
    fEditorChanged = value;
    // Brings the button in line with the pane. isVisibleTo(this) looks at the pane's own state and
    // not at whether the window is shown, so this also works before the first show.
    btnShowTreePane->setChecked(tvQuery->isVisibleTo(this));
}

QString TfmAQBuilder::EditorText() const {
    return editSQL->smEditor->text();
}

void TfmAQBuilder::SetEditorText(const QString& text) {
    editSQL->smEditor->setText(text);
}

void TfmAQBuilder::EditorTextChanged() {
    if (fLoadingUI)
        return;
    // Marks the text as newer than fQuery. Parsing waits until the editor is left or an edit needs
    // the query, because a half-typed statement would mostly report errors.
    fSQLChanged = true;
    SetEditorChanged(true);
}

bool TfmAQBuilder::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the trees adds or activates their item instead of pressing OK.
    if ((watched == tvMetadata || watched == tvQuery) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* tree = static_cast<QTreeWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tree->currentItem()) {
            Q_EMIT tree->itemActivated(tree->currentItem(), 0);
            return true;
        }
    }
    if (watched == editSQL->smEditor) {
        // Leaving the editor is the moment typed text is parsed. The event is not consumed and
        // still reaches the base class filter.
        if (event->type() == QEvent::FocusOut) {
            EditorExit();
        } else if (event->type() == QEvent::KeyPress) {
            // Tab moves between the panes, also out of the editor.
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt usually delivers Shift+Tab as Key_Backtab, and a Key_Tab with Shift is treated
            // the same: both move the focus back. With Ctrl or Alt the key passes on to the
            // editor. Returning true keeps a plain Tab from being typed into the text.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                   !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
    }
    return TDlgFrm::eventFilter(watched, event);
}

void TfmAQBuilder::EditorExit() {
    if (fSQLChanged)
        ParseEditor();
}

void TfmAQBuilder::SetSQL(const QString& sql) {
    // An equal text is left alone in the editor. The parse below runs in either case; it has to be
    // called directly, because fLoadingUI keeps EditorTextChanged from marking the new text as
    // changed.
    if (EditorText() != sql) {
        fLoadingUI = true;
        SetEditorText(sql);
        fLoadingUI = false;
    }
    ParseEditor();
}

// Turns the editor text into fQuery or, if allowed, into a sleep mode text, and redraws the panes.
// On an error it reports it, puts the cursor at the position, leaves fQuery as it was and returns
// false. The text itself is not rewritten here, so the user's layout stays until an edit generates
// new SQL.
bool TfmAQBuilder::ParseEditor() {
    // Cleared before parsing, so that a focus change while the error is being reported does not
    // make EditorExit start a second parse.
    fSQLChanged = false;
    const QString text = EditorText();
    const TQueryParseResult r = ParseSelectQuery(text);
    QString error;
    int errorPosition = 0;
    switch (r.Status) {
        case TQueryParseResult::TStatus::Parsed:
        case TQueryParseResult::TStatus::Empty: {
            const QString unknown = UnknownObject(r.Query);
            if (!unknown.isEmpty()) {
                error = msg::UnknownObject(unknown);
                // Finds the place of the name for the cursor: in "SELECT * FROM Ordrs" the unknown
                // name Ordrs gives 14. If the name does not occur in this spelling, indexOf
                // returns -1, which becomes 0, the start of the text.
                errorPosition =
                    std::max<qsizetype>(0, text.indexOf(unknown, 0, Qt::CaseInsensitive));
                break;
            }
            fSleepMode = false;
            fSleepText.clear();
            fQuery = r.Query;
            // An empty text yields a query without parts; one empty part is put in so that
            // fQuery.Parts[fActivePart] stays valid.
            if (fQuery.Parts.empty())
                fQuery.Parts.emplace_back();
            // The live positions are saved under the old index before anything is resized. If part
            // 2 of three was active and the new text has one part, fPlaces shrinks to one entry,
            // fActivePart becomes 0 and the scene gets the positions of part 0.
            fPlaces[fActivePart] = fScene->Places();
            fPlaces.resize(fQuery.Parts.size());
            fActivePart = std::clamp(fActivePart, 0, int(fQuery.Parts.size()) - 1);
            fScene->Places() = fPlaces[fActivePart];
            break;
        }
        case TQueryParseResult::TStatus::NotSelect:
            if (fBuilderOptions.Behavior.AllowSleepMode) {
                // fQuery keeps its former value, but SQL and the panes look at fSleepMode first,
                // so it neither shows nor reaches the text until the mode ends.
                fSleepMode = true;
                fSleepText = text;
            } else {
                error = msg::NotASelect();
            }
            break;
        case TQueryParseResult::TStatus::Error:
            error = r.ErrorText;
            errorPosition = r.ErrorPosition;
            break;
    }
    if (!error.isEmpty()) {
        ShowError(error);
        QsciScintilla* ed = editSQL->smEditor;
        int line = 0;
        int index = 0;
        // Scintilla positions count bytes, whereas ErrorPosition is used here as a count of
        // QString characters. For "SELECT é, x" and position 10, the text before it is 10
        // characters but 11 bytes in UTF-8, and 11 is what is passed.
        ed->lineIndexFromPosition(int(text.left(errorPosition).toUtf8().size()), &line, &index);
        ed->setFocus();
        ed->setCursorPosition(line, index);
        return false;
    }
    ShowUnionTabs();
    ShowDiagram();
    ShowQueryTree();
    return true;
}

// Returns the first source name that the metadata does not hold, or an empty string. Derived
// tables have no name to look up, so the search goes into their inner query instead, to whatever
// depth they nest.
QString TfmAQBuilder::UnknownObject(const TQuery& query) const {
    // Without metadata every name would be unknown.
    if (!fBuilderOptions.Behavior.ParsingErrorOnUnknownObjects || fMetadata.Objects().empty())
        return {};
    for (const TUnionPart& part : query.Parts) {
        for (const TDiagramSource& s : DiagramSources(part)) {
            if (s.Source->Derived) {
                if (const QString inner = UnknownObject(*s.Source->Derived); !inner.isEmpty())
                    return inner;
            } else if (!fMetadata.Find(s.Source->Name)) {
                return s.Source->Name;
            }
        }
    }
    return {};
}

QString TfmAQBuilder::SQL() const {
    // In sleep mode the text comes back exactly as it was loaded, without passing through the
    // generator.
    if (fSleepMode)
        return fSleepText;
    const TQuery q = TextQuery(fQuery);
    if (q.Parts.empty())
        return QString();
    return GenerateSql(q, fProvider, fOptions);
}

// Shorthand for edits that concern the active part alone; the checks and the redraw are those of
// EditQuery.
bool TfmAQBuilder::Edit(const std::function<void(TUnionPart&)>& edit) {
    return EditQuery([&](TQuery& query, int part) { edit(query.Parts[part]); });
}

// The common path for changes from the panes. It first settles what the change applies to, by
// parsing typed text and leaving sleep mode, then runs `edit` and lets QueryChanged write the text
// and redraw. False means that the text did not parse or the user declined, and `edit` was not
// called.
bool TfmAQBuilder::EditQuery(const std::function<void(TQuery&, int)>& edit) {
    if (fSQLChanged && !ParseEditor())
        return false;
    if (fSleepMode) {
        // The loaded text cannot be shown as a diagram, so an edit has to start from a new query
        // and the loaded text is lost; hence the question.
        if (Confirm(msg::ReplaceLoadedSql(), ConfirmButtons::YesNo) != ConfirmAnswer::Yes)
            return false;
        fSleepMode = false;
        fSleepText.clear();
        fQuery = TQuery{};
        fQuery.Parts.emplace_back();
        fPlaces.assign(1, {});
        fActivePart = 0;
        // The scene keeps its own live positions. Left in place, they would be saved into the new
        // first part by the next SwitchPart or ParseEditor.
        fScene->Places().clear();
    }
    // fActivePart is read here and not by the callers, because ParseEditor may have moved it if
    // the typed text has fewer parts than before.
    edit(fQuery, fActivePart);
    QueryChanged();
    return true;
}

// Takes the edited grid rows back into the query. The redraw that follows fills the grid from the
// query again, so the rows shown are those that ColumnRowsOf derives from the result.
void TfmAQBuilder::EditColumns(const std::vector<TColumnRow>& rows) {
    EditQuery([&](TQuery& query, int part) { ApplyColumnRows(query, part, rows); });
}

void TfmAQBuilder::QueryChanged() {
    fLoadingUI = true;
    SetEditorText(SQL());
    fLoadingUI = false;
    // Text and query agree again, so leaving the editor need not parse the SQL that was just
    // generated. fLoadingUI above keeps setText from being taken for typing.
    fSQLChanged = false;
    SetEditorChanged(true);
    ShowUnionTabs();
    ShowDiagram();
    ShowQueryTree();
}

QString TfmAQBuilder::QuotedObjectName(const TMetadataObject& object) const {
    QStringList parts;
    // Name parts are quoted one by one and then joined. Quoting the joined name would turn schema,
    // dot and table into a single identifier.
    for (const QString& p : object.NameParts)
        parts << fProvider.QuoteIdentifier(p, fOptions.QuoteAllIdentifiers);
    return parts.join(u'.');
}

void TfmAQBuilder::AddObject(const TMetadataObject& object) {
    const QString name = QuotedObjectName(object);
    Edit([&](TUnionPart& part) {
        AddDiagramObject(part, name, fProvider, fOptions.QuoteAllIdentifiers);
    });
}

void TfmAQBuilder::AddObjectByName(const QString& name) {
    if (const TMetadataObject* o = fMetadata.Find(name)) {
        AddObject(*o);
        return;
    }
    // A name the metadata does not know is passed on as given, without QuotedObjectName, because
    // its division into parts is not known here.
    Edit([&](TUnionPart& part) {
        AddDiagramObject(part, name, fProvider, fOptions.QuoteAllIdentifiers);
    });
}

void TfmAQBuilder::AddDerivedTable() {
    // Inside the class the plain name means the member, which hides the free function; the
    // qualifier reaches the free one. RemoveLink and SetLinkType do the same.
    Edit([](TUnionPart& part) { shell::AddDerivedTable(part); });
}

void TfmAQBuilder::AddUnionSubquery() {
    // The edit that does nothing is there for its checks: typed text is parsed and sleep mode left
    // before a part is appended. If that fails or is declined, no part is added.
    if (!Edit([](TUnionPart&) {}))
        return;
    TUnionPart part;
    part.UnionOperator = QStringLiteral("UNION");
    fQuery.Parts.push_back(part);
    // Parts and fPlaces grow together, before SwitchPart uses the new index in fPlaces. The new
    // part is still empty, so the generated text does not show it until something is added to it.
    fPlaces.emplace_back();
    SwitchPart(int(fQuery.Parts.size()) - 1);
    QueryChanged();
}

void TfmAQBuilder::CopyUnionSubquery() {
    if (!Edit([](TUnionPart&) {}))
        return;
    // Copied into a local first, since push_back may move the elements of the vector it reads
    // from.
    TUnionPart part = fQuery.Parts[fActivePart];
    part.UnionOperator = QStringLiteral("UNION");
    fQuery.Parts.push_back(part);
    // The live positions come from the scene, because the entry in fPlaces for the active part is
    // brought up to date only when the part is left or the text is parsed.
    fPlaces.push_back(fScene->Places());
    SwitchPart(int(fQuery.Parts.size()) - 1);
    QueryChanged();
}

void TfmAQBuilder::RemoveObject(const QString& reference) {
    Edit([&](TUnionPart& part) { RemoveDiagramObject(part, reference); });
    // A part left empty goes, unless it is the only one.
    if (fQuery.Parts.size() > 1 && IsEmptyPart(fQuery.Parts[fActivePart])) {
        fQuery.Parts.erase(fQuery.Parts.begin() + fActivePart);
        fPlaces.erase(fPlaces.begin() + fActivePart);
        // When part 0 was removed, the part that moves to the front still has its union operator,
        // which a first part must not have.
        fQuery.Parts.front().UnionOperator.clear();
        fActivePart = std::min(fActivePart, int(fQuery.Parts.size()) - 1);
        // SwitchPart would not do here: it first saves the scene's positions at fActivePart, which
        // now belongs to another part. With parts 0 to 2 and part 2 removed, fActivePart becomes
        // min(2, 1) = 1 and the scene takes over the positions of part 1.
        fScene->Places() = fPlaces[fActivePart];
        QueryChanged();
    }
}

void TfmAQBuilder::ToggleColumn(const QString& reference, const QString& field, bool checked) {
    // Changes the select list and leaves the check mark to ShowDiagram, which works the marks out
    // from the query again.
    Edit([&](TUnionPart& part) {
        SetColumnSelected(part, reference, field, checked, fProvider, fOptions.QuoteAllIdentifiers);
    });
}

void TfmAQBuilder::Link(const QString& leftReference, const QString& leftField,
                        const QString& rightReference, const QString& rightField) {
    Edit([&](TUnionPart& part) {
        LinkColumns(part, leftReference, leftField, rightReference, rightField, fProvider,
                    fOptions.QuoteAllIdentifiers);
    });
}

void TfmAQBuilder::RemoveLink(const TDiagramLink& link) {
    // Edit may parse typed text first, and that rebuilds the scene. The copy keeps the link usable
    // even if the reference points into what the scene held.
    const TDiagramLink copy = link;
    Edit([&](TUnionPart& part) { shell::RemoveLink(part, copy); });
}

void TfmAQBuilder::SetLinkType(const TDiagramLink& link, TJoinType type) {
    const TDiagramLink copy = link;
    Edit([&](TUnionPart& part) { shell::SetLinkType(part, copy, type); });
}

void TfmAQBuilder::ChooseLinkType(const TDiagramLink& link) {
    QMenu menu(this);
    const std::pair<const char*, TJoinType> types[] = {{"INNER JOIN", TJoinType::Inner},
                                                       {"LEFT OUTER JOIN", TJoinType::Left},
                                                       {"RIGHT OUTER JOIN", TJoinType::Right},
                                                       {"FULL OUTER JOIN", TJoinType::Full}};
    for (const auto& [caption, type] : types) {
        QAction* a = menu.addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setChecked(type == link.Type);
        // The join type travels as a number in the action's data and is cast back once the user
        // has chosen.
        a->setData(int(type));
    }
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Remove Link"));
    // menu.exec runs an event loop in which the scene may change, so the link is copied before it.
    // A closed menu gives a null action, and nothing is changed.
    const TDiagramLink copy = link;
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    // Has to be tested first: the remove action carries no data, and toInt would turn that into 0,
    // a join type.
    if (chosen == remove)
        RemoveLink(copy);
    else
        SetLinkType(copy, TJoinType(chosen->data().toInt()));
}

// Lists the field names for a box. A derived table offers the result columns of its inner query,
// an object the fields from the metadata. If reading them fails, the error is reported and the box
// still gets the fields that the query refers to.
QStringList TfmAQBuilder::FieldsOf(const TDiagramSource& source) {
    QStringList fields;
    if (source.Source->Derived) {
        const TQuery& d = *source.Source->Derived;
        if (!d.Parts.empty()) {
            // The first part names the columns of a union. An item appears under its alias, or
            // else under the last part of its expression: o.Total appears as Total. A plain *
            // names no column and is skipped.
            for (const TSelectItem& item : d.Parts.front().Items) {
                if (!item.Alias.isEmpty())
                    fields << SplitQualifiedName(item.Alias).value(0);
                else if (item.Expression != QStringLiteral("*"))
                    fields << SplitQualifiedName(item.Expression).last();
            }
        }
    } else if (const TMetadataObject* o = fMetadata.Find(source.Source->Name)) {
        try {
            fields = fMetadata.Fields(*o, Online() ? fMetadataProvider.get() : nullptr);
        } catch (...) {
            ShowCurrentException();
        }
    }
    // Columns the text names stay visible even when the metadata lacks them.
    for (const QString& f : ReferencedFields(fQuery.Parts[fActivePart], source.Reference)) {
        // Compared without letter case, so that ID in the text does not add a second line beside
        // Id from the metadata.
        if (!fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    }
    return fields;
}

// Rebuilds the diagram and the columns grid from the active part. In sleep mode both are emptied
// and disabled, and the note is shown. While online, FieldsOf may read fields through the
// provider, so this can take time.
void TfmAQBuilder::ShowDiagram() {
    lbSleepMode->setVisible(fSleepMode);
    gvDiagram->setEnabled(!fSleepMode);
    std::vector<TDiagramScene::TBoxContent> boxes;
    std::vector<TDiagramLink> links;
    if (!fSleepMode) {
        const TUnionPart& part = fQuery.Parts[fActivePart];
        for (const TDiagramSource& s : DiagramSources(part)) {
            TDiagramScene::TBoxContent box;
            box.Reference = s.Reference;
            // A derived table is titled by its alias; an object by its name, followed by the alias
            // if it has one: Orders with alias o gives "Orders o".
            box.Caption = s.Source->Derived ? s.Source->Alias
                                            : s.Source->Name + (s.Source->Alias.isEmpty()
                                                                    ? QString()
                                                                    : u' ' + s.Source->Alias);
            box.Fields = FieldsOf(s);
            // Checked runs parallel to Fields, one flag for each name in the same order.
            for (const QString& f : box.Fields)
                box.Checked << IsColumnSelected(part, s.Reference, f);
            boxes.push_back(box);
        }
        links = DiagramLinks(part);
    }
    fScene->Show(boxes, links);
    tvColumns->setEnabled(!fSleepMode);
    fColumns->SetRows(fSleepMode ? std::vector<TColumnRow>() : ColumnRowsOf(fQuery, fActivePart));
}

// Makes another part active and exchanges the scene's box positions. `index` must be valid in
// fQuery.Parts and fPlaces. Nothing is redrawn here; callers follow up with QueryChanged or the
// Show methods.
void TfmAQBuilder::SwitchPart(int index) {
    fPlaces[fActivePart] = fScene->Places();
    fActivePart = index;
    fScene->Places() = fPlaces[fActivePart];
}

// Shows the expressions and sources of the active part and a list of the union parts. A hidden
// pane is skipped and gets filled when the button opens it.
void TfmAQBuilder::ShowQueryTree() {
    if (!tvQuery->isVisibleTo(this))
        return;
    tvQuery->clear();
    if (fSleepMode)
        return;
    const TUnionPart& part = fQuery.Parts[fActivePart];
    const TQueryTreeOptions& o = fBuilderOptions.TreePane;
    if (o.ShowFields) {
        auto* expressions = new QTreeWidgetItem(tvQuery, {o.FieldsCaption});
        for (const TSelectItem& item : part.Items) {
            new QTreeWidgetItem(
                expressions,
                {item.Alias.isEmpty() ? item.Expression
                                      : item.Expression + QStringLiteral(" AS ") + item.Alias});
        }
        expressions->setExpanded(o.ExpandFields);
    }
    if (o.ShowObjects) {
        auto* objects = new QTreeWidgetItem(tvQuery, {o.ObjectsCaption});
        for (const TDiagramSource& s : DiagramSources(part)) {
            auto* item = new QTreeWidgetItem(objects, {s.Reference});
            if (s.Source->Derived) {
                for (const TSelectItem& i : s.Source->Derived->Parts.front().Items)
                    new QTreeWidgetItem(item, {i.Expression});
                item->setExpanded(o.ExpandSubqueries);
            }
        }
        objects->setExpanded(o.ExpandObjects);
    }
    auto* unions = new QTreeWidgetItem(tvQuery, {o.UnionsCaption});
    for (int k = 0; k < int(fQuery.Parts.size()); ++k) {
        auto* item = new QTreeWidgetItem(unions, {msg::UnionPart(k + 1)});
        // Gives the item its part number for the itemActivated handler, which switches to that
        // part. The caption counts from 1, the stored index from 0.
        item->setData(0, kObjectRole, k);
        if (k == fActivePart)
            item->setSelected(true);
    }
    unions->setExpanded(o.ExpandUnions);
}

void TfmAQBuilder::ShowUnionTabs() {
    fLoadingUI = true;
    // Tabs are added and removed at the end, so the numbers in the captions stay 1, 2, 3 whichever
    // part was removed; a tab stands for a position, not for a particular part.
    while (tbUnions->count() > int(fQuery.Parts.size()))
        tbUnions->removeTab(tbUnions->count() - 1);
    while (tbUnions->count() < int(fQuery.Parts.size()))
        tbUnions->addTab(msg::UnionPart(tbUnions->count() + 1));
    tbUnions->setCurrentIndex(fActivePart);
    tbUnions->setVisible(fQuery.Parts.size() > 1);
    // The flag ends as false and not as its former value, so a caller that needs it set must set
    // it again after this call.
    fLoadingUI = false;
}

void TfmAQBuilder::SetActiveUnionPart(int index) {
    // Stops for the part that is already active, and for a tree item or tab whose index no longer
    // fits the query.
    if (index < 0 || index >= int(fQuery.Parts.size()) || index == fActivePart)
        return;
    SwitchPart(index);
    ShowUnionTabs();
    ShowDiagram();
    ShowQueryTree();
}

namespace {

enum class TGroupLevel { Database, Schema, ObjectType };

// The levels of each GroupingType value, outermost first.
std::vector<TGroupLevel> GroupLevels(int groupingType) {
    using L = TGroupLevel;
    switch (groupingType) {
        case 0:
            // No levels: the objects stand directly at the top of the tree.
            return {};
        case 1:
            return {L::Database};
        case 2:
            return {L::ObjectType};
        case 3:
            return {L::Database, L::Schema};
        case 4:
            return {L::Database, L::ObjectType};
        case 5:
            return {L::ObjectType, L::Database};
        case 7:
            return {L::Database, L::ObjectType, L::Schema};
        case 8:
            return {L::ObjectType, L::Database, L::Schema};
        default:
            // Value 6 and numbers outside the list end here, so an unknown stored option still
            // gives a usable grouping.
            return {L::Database, L::Schema, L::ObjectType};
    }
}

QString KindCaption(TMetadataObject::TKind kind) {
    return kind == TMetadataObject::TKind::View        ? msg::Views()
           : kind == TMetadataObject::TKind::Procedure ? msg::Procedures()
                                                       : msg::Tables();
}

// An object's group at `level`; empty where its name has no such part (a
// name without schema or database sits in the group above).
QString GroupKey(const TMetadataObject& o, TGroupLevel level) {
    switch (level) {
        case TGroupLevel::Database:
            return o.Database;
        case TGroupLevel::Schema:
            return o.Schema;
        case TGroupLevel::ObjectType:
            return KindCaption(o.Kind);
    }
    return {};
}

// Whether the tree options show `o`: user and system objects by kind.
bool Shown(const TMetadataObject& o, const TMetadataTreeOptions& shown) {
    switch (o.Kind) {
        case TMetadataObject::TKind::Table:
            return o.System ? shown.ShowSystemTables : shown.ShowUserTables;
        case TMetadataObject::TKind::View:
            return o.System ? shown.ShowSystemViews : shown.ShowUserViews;
        case TMetadataObject::TKind::Procedure:
            return o.System ? shown.ShowSystemProcedures : shown.ShowUserProcedures;
    }
    return false;
}

}  // namespace

// Builds the tree from the metadata held in memory, without asking the provider. For each shown
// object it walks down the grouping levels, reuses or creates the heading at each one, and hangs
// the object below the last.
void TfmAQBuilder::FillMetadataTree() {
    tvMetadata->clear();
    const TMetadataTreeOptions& shown = fBuilderOptions.MetadataTreePane;
    const std::vector<TGroupLevel> levels = GroupLevels(shown.GroupingType);
    const auto& objects = fMetadata.Objects();
    // Tables first, then views, then procedures, each in listed order.
    for (const TMetadataObject::TKind kind :
         {TMetadataObject::TKind::Table, TMetadataObject::TKind::View,
          TMetadataObject::TKind::Procedure}) {
        for (int k = 0; k < int(objects.size()); ++k) {
            const TMetadataObject& o = objects[k];
            if (o.Kind != kind || !Shown(o, shown))
                continue;
            QTreeWidgetItem* parent = nullptr;
            for (TGroupLevel level : levels) {
                const QString key = GroupKey(o, level);
                // A level without a value is skipped. Grouped by database and schema, an object
                // with database Sales and schema dbo goes under Sales, then dbo; one with no
                // schema goes directly under Sales.
                if (key.isEmpty())
                    continue;
                QTreeWidgetItem* group = nullptr;
                const int count = parent ? parent->childCount() : tvMetadata->topLevelItemCount();
                for (int c = 0; c < count && !group; ++c) {
                    QTreeWidgetItem* item = parent ? parent->child(c) : tvMetadata->topLevelItem(c);
                    // Objects and headings can be siblings with the same text. An object item has
                    // an index, so checking for its absence keeps an object from being used as a
                    // heading.
                    if (!item->data(0, kObjectRole).isValid() && item->text(0) == key)
                        group = item;
                }
                if (!group) {
                    group = parent ? new QTreeWidgetItem(parent, {key})
                                   : new QTreeWidgetItem(tvMetadata, {key});
                    group->setExpanded(true);
                }
                parent = group;
            }
            auto* item = parent ? new QTreeWidgetItem(parent, {MetadataObjectCaption(o)})
                                : new QTreeWidgetItem(tvMetadata, {MetadataObjectCaption(o)});
            // The index is valid as long as the list of objects does not change, so the tree has
            // to be filled again whenever fMetadata is refreshed or edited.
            item->setData(0, kObjectRole, k);
            if (kind != TMetadataObject::TKind::Procedure) {
                // Shows the expand arrow although there are no children yet; the itemExpanded
                // handler reads the fields when the arrow is used. Procedures get no arrow.
                item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            }
        }
    }
}

void TfmAQBuilder::RefreshMetadata() {
    if (!Online())
        return;
    try {
        fMetadata.Refresh(*fMetadataProvider);
    } catch (...) {
        ShowCurrentException();
    }
    // Runs after a failed refresh too, so that the tree indexes match whatever objects the
    // container holds now.
    FillMetadataTree();
    ShowDiagram();
}

bool TfmAQBuilder::Online() const {
    return fMetadataProvider && fMetadataProvider->Connected();
}

void TfmAQBuilder::WorkOnline() {
    if (!fMetadataProvider) {
        ShowInformation(msg::NoDatabaseConnection());
        // Puts the button back up without firing toggled, which would run WorkOffline.
        const QSignalBlocker block(btnConnect);
        btnConnect->setChecked(false);
        return;
    }
    try {
        fMetadataProvider->Connect();
    } catch (...) {
        ShowCurrentException();
        const QSignalBlocker block(btnConnect);
        btnConnect->setChecked(false);
        return;
    }
    RefreshMetadata();
}

void TfmAQBuilder::WorkOffline() {
    if (!fMetadataProvider)
        return;
    // The first switch to offline loads the fields of the shown objects while the connection is
    // still there, so that boxes and tree can list them later. Once that has succeeded, later
    // switches just disconnect.
    if (!fOfflineModeReady && fMetadataProvider->Connected()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // Hidden system objects are many; their fields stay unread.
            fMetadata.LoadAllFields(*fMetadataProvider, [this](const TMetadataObject& o) {
                return Shown(o, fBuilderOptions.MetadataTreePane);
            });
        } catch (...) {
            // Override cursors stack in Qt, so the one set above needs a restore on both paths.
            // Here it comes before the error is shown, to spare the user a wait cursor over the
            // message.
            QGuiApplication::restoreOverrideCursor();
            ShowCurrentException();
            const QSignalBlocker block(btnConnect);
            // The load failed before the disconnect, so the button goes back down. The blocker
            // keeps toggled from running WorkOnline.
            btnConnect->setChecked(true);
            return;
        }
        QGuiApplication::restoreOverrideCursor();
        fOfflineModeReady = true;
        fMetadataProvider->Disconnect();
        ShowInformation(msg::OfflineModeOn());
        return;
    }
    fMetadataProvider->Disconnect();
}

void TfmAQBuilder::SetDialect(int ADialect) {
    fProvider = SyntaxProviderOfDialect(ADialect);
    ShowSyntaxProvider();
    // With an empty query QueryChanged would replace the editor text by an empty string, and in
    // sleep mode the text does not depend on the dialect. In both cases the text is left alone.
    if (!fSleepMode && !TextQuery(fQuery).Parts.empty())
        QueryChanged();
}

// Copies fProvider into the widgets and shows the one version field that fits its kind. fLoadingUI
// keeps the index changes from coming back through ApplySyntaxProvider.
void TfmAQBuilder::ShowSyntaxProvider() {
    fLoadingUI = true;
    cbSyntaxProvider->setCurrentIndex(int(fProvider.Kind));
    for (QWidget* w : pnlVersion->findChildren<QWidget*>()) {
        if (w != pnlVersion->findChild<QLabel*>())
            w->hide();
    }
    QWidget* shown = nullptr;
    using K = TSyntaxProviderKind;
    switch (fProvider.Kind) {
        case K::spMSSQL:
            cbMSVersion->setCurrentIndex(int(fProvider.MSVersion));
            shown = cbMSVersion;
            break;
        case K::spAccess:
            cbAccessVersion->setCurrentIndex(int(fProvider.AccessVersion));
            shown = cbAccessVersion;
            break;
        case K::spOracle:
            cbOracleVersion->setCurrentIndex(int(fProvider.OracleVersion));
            shown = cbOracleVersion;
            break;
        case K::spMySQL:
            edMyVersion->setText(fProvider.MySQLVersion);
            shown = edMyVersion;
            break;
        case K::spFirebird:
            cbFirebirdVersion->setCurrentIndex(int(fProvider.FirebirdVersion));
            shown = cbFirebirdVersion;
            break;
        case K::spInformix:
            cbInformixVersion->setCurrentIndex(int(fProvider.InformixVersion));
            shown = cbInformixVersion;
            break;
        case K::spSybase:
            cbSybaseVersion->setCurrentIndex(int(fProvider.SybaseVersion));
            shown = cbSybaseVersion;
            break;
        default:
            break;
    }
    if (shown) {
        shown->show();
        // The buddy moves along, so that the label's Alt shortcut reaches the field now visible.
        pnlVersion->findChild<QLabel*>()->setBuddy(shown);
    }
    // A kind without a version field hides the whole panel, label included.
    pnlVersion->setVisible(shown != nullptr);
    fLoadingUI = false;
}

// The reverse of ShowSyntaxProvider: reads kind and version from the widgets into fProvider, then
// generates the SQL again if there is any.
void TfmAQBuilder::ApplySyntaxProvider() {
    const TSyntaxProviderKind kind = SyntaxProviderKindAt(cbSyntaxProvider->currentIndex());
    if (kind != fProvider.Kind) {
        // Starts from defaults when the kind changes, so versions of the former kind are not
        // carried over. The version for the new kind is then read from its own box, which keeps
        // its selection while hidden.
        fProvider = TSyntaxProvider{};
        fProvider.Kind = kind;
    }
    using K = TSyntaxProviderKind;
    switch (kind) {
        case K::spMSSQL:
            // currentIndex is -1 for a box with no selection; raising it to 0 gives the first
            // version instead of a value outside the enum. The other boxes are read the same way.
            fProvider.MSVersion = TMSSQLVersion(std::max(0, cbMSVersion->currentIndex()));
            break;
        case K::spAccess:
            fProvider.AccessVersion = TJetVersion(std::max(0, cbAccessVersion->currentIndex()));
            break;
        case K::spOracle:
            fProvider.OracleVersion = TOracleVersion(std::max(0, cbOracleVersion->currentIndex()));
            break;
        case K::spMySQL:
            fProvider.SetMySQLVersion(edMyVersion->text().trimmed());
            break;
        case K::spFirebird:
            fProvider.FirebirdVersion =
                TFirebirdVersion(std::max(0, cbFirebirdVersion->currentIndex()));
            break;
        case K::spInformix:
            fProvider.InformixVersion =
                TInformixVersion(std::max(0, cbInformixVersion->currentIndex()));
            break;
        case K::spSybase:
            fProvider.SybaseVersion = TSybaseVersion(std::max(0, cbSybaseVersion->currentIndex()));
            break;
        default:
            break;
    }
    if (!fSleepMode && !TextQuery(fQuery).Parts.empty())
        QueryChanged();
}

void TfmAQBuilder::SetQuoteAllIdentifiers(bool quoteAll) {
    // Stores the option without generating SQL; it takes effect with the next edit or other call
    // of QueryChanged.
    fOptions.QuoteAllIdentifiers = quoteAll;
}

void TfmAQBuilder::SetGeneratorOptions(const TSQLGeneratorOptions& options) {
    fOptions = options;
    if (!fSleepMode && !TextQuery(fQuery).Parts.empty())
        QueryChanged();
}

void TfmAQBuilder::SetLinkPainter(TLinkPainter painter) {
    fScene->SetLinkPainter(painter);
}

void TfmAQBuilder::OpenAddObject() {
    std::vector<TMetadataObject> offered;
    for (const TMetadataObject& o : fMetadata.Objects()) {
        // The dialog offers what the metadata tree shows, so kinds and system objects hidden by
        // the options cannot be picked here either.
        if (Shown(o, fBuilderOptions.MetadataTreePane))
            offered.push_back(o);
    }
    TAddObjectDialog dialog(offered, fBuilderOptions.Common.AddObjectStyle, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const TMetadataObject& o : dialog.Chosen())
        AddObject(o);
}

void TfmAQBuilder::OpenQueryProperties() {
    // The dialog works on fQuery, so typed text has to be parsed first. Sleep mode has no query
    // whose properties could be edited.
    if ((fSQLChanged && !ParseEditor()) || fSleepMode)
        return;
    TQueryPropertiesDialog dialog(fQuery, fActivePart, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.Apply(fQuery, fActivePart);
    QueryChanged();
}

void TfmAQBuilder::SetBuilderOptions(const TQueryBuilderOptions& options) {
    // The first call sets the split positions whatever the values are. The constructor passes in
    // fBuilderOptions itself, so a comparison with it would find no difference.
    const bool first = !fOptionsApplied;
    const bool splits =
        first || options.Common.SplitVertical != fBuilderOptions.Common.SplitVertical ||
        options.Common.SplitHorizontal != fBuilderOptions.Common.SplitHorizontal ||
        options.Common.ShowColumnsPane != fBuilderOptions.Common.ShowColumnsPane ||
        options.Common.ShowMetadataTreePane != fBuilderOptions.Common.ShowMetadataTreePane;
    fOptionsApplied = true;
    fBuilderOptions = options;
    tvMetadata->setVisible(options.Common.ShowMetadataTreePane);
    tvQuery->setVisible(options.Common.ShowTreePane);
    tvColumns->setVisible(options.Common.ShowColumnsPane);
    if (splits)
        ApplySplitPositions();
    TDiagramLook look;
    look.BorderWidth = options.Common.BorderWidth;
    // Stored numbers may lie outside the enum, so they are clamped before the cast; 7 becomes 3
    // and -1 becomes 0. Darkness and link painter are limited in the same way.
    look.BorderStyle = TDiagramLook::TBorderStyle(std::clamp(options.Common.BorderStyle, 0, 3));
    look.BkDarkness = std::clamp(options.Common.BkDarkness, 0, 2);
    fScene->SetLook(look);
    ApplyTabStyle(tbUnions, options.Common.TabStyle);
    {
        // The pane has already been shown or hidden above and is filled at the end, so the toggled
        // handler has nothing left to do.
        const QSignalBlocker block(btnShowTreePane);
        btnShowTreePane->setChecked(options.Common.ShowTreePane);
    }
    fScene->SetLinkPainter(TLinkPainter(std::clamp(options.Common.LinkPainter, 0, 2)));
    FillMetadataTree();
    ShowQueryTree();
}

void TfmAQBuilder::ApplySplitPositions() {
    const int v = std::clamp(fBuilderOptions.Common.SplitVertical, 0, 10);
    const int h = std::clamp(fBuilderOptions.Common.SplitHorizontal, 1, 10);
    // Proportions; the splitters scale them to their size.
    const QList<int> panes = splPanes->sizes();
    // A query tree of size 0 gets no share; otherwise it gets 2 of the 10 parts.
    const int query = panes.value(2) > 0 ? 2 : 0;
    // With SplitVertical 2 and the query tree shown this gives 200, 600 and 200. With 10 and no
    // query tree the middle would get 0, so it is raised to one part: 1000, 100 and 0.
    splPanes->setSizes({v * 100, std::max(10 - v - query, 1) * 100, query * 100});
    // SplitHorizontal 6 gives 600 for the diagram and 400 for the grid. At 10 the grid is asked to
    // take 0, but splDiagram does not let its children collapse, so a visible grid keeps its
    // minimum height.
    splDiagram->setSizes({h * 100, std::max(10 - h, 0) * 100});
}

void TfmAQBuilder::OpenProperties() {
    if (TfmAQBOptions::Execute(fBuilderOptions, fOptions, this)) {
        SetBuilderOptions(fBuilderOptions);
        if (!fSleepMode && !TextQuery(fQuery).Parts.empty())
            QueryChanged();
    }
    // The changed flag keeps its value; the call is made for its other effect, setting the button
    // to match the query tree pane.
    SetEditorChanged(fEditorChanged);
}

void TfmAQBuilder::OpenMetadataEditor() {
    // Offline the dialog gets a null provider and works on the container alone.
    TMetadataEditorDialog dialog(fMetadata, Online() ? fMetadataProvider.get() : nullptr, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.Apply();
    // An edited container may have other objects at other positions, so the indexes in the tree
    // items and the field lists in the boxes are built again.
    FillMetadataTree();
    ShowDiagram();
}

void TfmAQBuilder::SetDataAccess(std::unique_ptr<TSqlAccess> access) {
    tsData->SetAccess(std::move(access));
}

void TfmAQBuilder::SetIsRun(bool value) {
    fRun = value;
    if (!value) {
        tsData->Clear();
        return;
    }
    // While the editor has the focus, EditorExit has not yet taken over the typed text, so it is
    // parsed here. If that fails, the run is dropped and the error has already been reported.
    if (editSQL->smEditor->hasFocus() && fSQLChanged && !ParseEditor())
        return;
    // The page itself refuses a text that is not a SELECT.
    if (fSleepMode) {
        tsData->Run(fSleepText);
        return;
    }
    // Generated SQL is run only with a connection and with data access set on the page; otherwise
    // the page stays as it is.
    if (Online() && tsData->HasAccess())
        tsData->Run(SQL());
}

void TfmAQBuilder::showEvent(QShowEvent* event) {
    const bool first = !fShownOnce;
    fShownOnce = true;
    TDlgFrm::showEvent(event);
    // The first run opens at a working size (the base dialog shrinks a
    // window without a stored size to its size hint).
    if (first && !fs().ReadInteger(QStringLiteral("Width"))) {
        // Has to follow the base call, which would undo the size. The values are minimums: 640 by
        // 800 becomes 980 by 800.
        resize(std::max(width(), 980), std::max(height(), 700));
    }
    btnShowTreePane->setChecked(tvQuery->isVisibleTo(this));
}

void TfmAQBuilder::RestoreSplitters() {
    const auto restore = [this](QSplitter* splitter, const QString& name) {
        const std::optional<QString> stored = fs().ReadString(name);
        if (!stored)
            return;
        // A stored "200,560,200" becomes three sizes and fits the three panes of splPanes. A list
        // of another length, or no entry at all, leaves the sizes from the options in place.
        // splDiagram is not stored; its split comes from SplitHorizontal.
        QList<int> sizes;
        for (const QString& s : stored->split(u','))
            sizes << s.toInt();
        if (sizes.size() == splitter->count())
            splitter->setSizes(sizes);
    };
    restore(splPanes, QStringLiteral("PanesSplitter"));
    restore(splQuery, QStringLiteral("QuerySplitter"));
}

void TfmAQBuilder::SaveSplitters() {
    const auto save = [this](const QSplitter* splitter, const QString& name) {
        QStringList sizes;
        for (int s : splitter->sizes())
            sizes << QString::number(s);
        fs().WriteString(name, sizes.join(u','));
    };
    save(splPanes, QStringLiteral("PanesSplitter"));
    save(splQuery, QStringLiteral("QuerySplitter"));
}

// QDialog's accept and reject both end in done, so the sizes are stored whether the user confirms
// or cancels.
void TfmAQBuilder::done(int result) {
    SaveSplitters();
    TDlgFrm::done(result);
}

}  // namespace kestrava::shell
