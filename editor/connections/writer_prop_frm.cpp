/*
 * Builds the tabbed panel that edits a target connection, and the dialog around it. The chosen
 * kind and the table or procedure choice yield a TWriterPropLayout, from which ApplyLayout shows,
 * hides and labels the controls. The connection travels both ways through FConnection:
 * SetConnection stores it and fills the widgets, and Connection reads the widgets back over it, so
 * fields without a widget survive. cbDbTypeChange ties these together when the kind or table type
 * changes, and needs the widgets of all the pages to exist. On OK the dialog reads the panel and
 * runs CheckWriterConnection on the result.
 */
#include "editor/connections/writer_prop_frm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <string_view>
#include <utility>

#include "editor/connections/connection_list.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/odbc_dialog.h"
#include "editor/connections/writer_prop_checks.h"
#include "engine/metadata/timp_dm.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

namespace {

using DT = TDataTargetType;

// These are positions in PC and have to follow the order of the addTab calls in the constructor.
// The first two also have to agree with the Page of a TWriterPropCheckFailure, which OKBtnClick
// passes straight to setCurrentIndex.
constexpr int kConnectionTypePage = 0;
constexpr int kTargetConnectionPage = 1;
constexpr int kTransformationPage = 2;
constexpr int kErrorHandlingPage = 3;

const QStringList kTextDelimiters{",",   ";",     "/",  "\\", "|",    "-",
                                  "TAB", "SPACE", "CR", "LF", "CR+LF"};
const QStringList kRejectedDelimiters{",", ";", "/", "\\", "|", "TAB"};
const QStringList kQuoteChars{"'", "\""};
// The position of an entry is what gets stored: Connection saves the index plus one as
// FileEncoding, so "UTF-8" at index 1 is saved as 2. Reordering the list would change the meaning
// of stored connections.
const QStringList kEncodings{"Ansi", "UTF-8", "UTF-16LE ", "UTF-16BE"};
// The index is stored as TLS without an offset, so "Explicit TLS" is 1. The order therefore
// belongs to the stored format.
const QStringList kEncryptions{"No TLS", "Explicit TLS", "Implicit TLS", "Require TLS"};
const QStringList kSmsProviders{"Twilio", "BulkSMS", "TelAPI", "Essendex"};
const QStringList kEnvironments{"https://login.salesforce.com", "https://test.salesforce.com"};

// A label with its buddy in one row; the row is what hides for a kind.
QWidget* CaptionRow(const QString& caption, QWidget* field, QLabel** label = nullptr) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(caption);
    // A common minimum width lines the fields up in a column. WithStatus indents by the same 130,
    // so the two numbers have to change together.
    text->setMinimumWidth(130);
    // With a buddy set, the mnemonic in the caption moves the focus to the field.
    text->setBuddy(field);
    box->addWidget(text);
    box->addWidget(field, 1);
    if (label)
        *label = text;
    return row;
}

QWidget* PageColumn(std::initializer_list<QWidget*> widgets) {
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    // Flush with the rows around the stacked pages that hold these columns.
    box->setContentsMargins(0, 4, 0, 4);
    for (QWidget* w : widgets)
        box->addWidget(w);
    // The stretch takes up spare height, so the widgets stay together at the top. A column whose
    // content should grow needs a stretch factor of its own, as the one with the BDE grid gets.
    box->addStretch(1);
    return column;
}

QComboBox* ChoiceCombo(const QStringList& items, bool editable) {
    auto* combo = new QComboBox;
    // Adding items to an empty combo selects the first one, so a new box starts on index 0 unless
    // the caller resets it, as is done for cbSqlDelimiter.
    combo->addItems(items);
    combo->setEditable(editable);
    return combo;
}

QSpinBox* RangeSpin(int min, int max, int value) {
    auto* spin = new QSpinBox;
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

QLineEdit* Secret() {
    auto* edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// An editable combo shows a stored text even when it is none of its items.
void SetComboText(QComboBox* combo, const QString& text) {
    // The search is for an exact, case-sensitive match. When a fixed list does not hold the text,
    // neither branch runs and the box keeps its earlier selection.
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->isEditable())
        combo->setEditText(text);
}

void SetIndex(QComboBox* combo, int index) {
    // A stored number outside the list falls back to the first entry: with four entries, both -1
    // and 4 select index 0. A FileEncoding of 0 arrives here as -1 and so shows the first
    // encoding.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

// A stacked area as tall as its current page, not as its tallest one.
void FitToCurrentPage(QStackedWidget* stack) {
    // A stacked layout sizes itself to the largest page hint but counts a page with an Ignored
    // policy as zero. The policies stay on the pages, so this has to run again after each change
    // of the current page, or the new page would still be the ignored one.
    for (int i = 0; i < stack->count(); ++i) {
        const auto policy = i == stack->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        stack->widget(i)->setSizePolicy(policy, policy);
    }
    stack->updateGeometry();
}

// `caption` with its mnemonic on the first of `letters` (in order of
// preference) that it holds.
QString WithMnemonic(QString caption, std::u16string_view letters) {
    // The order of the letters outranks their place in the caption. "Server:" with "rt" finds the
    // r at index 2 and becomes "Se&rver:"; the t is tried only when there is no r. A caption with
    // none of the letters comes back unchanged and has no mnemonic.
    for (const char16_t letter : letters) {
        const qsizetype at = caption.indexOf(QChar(letter), 0, Qt::CaseInsensitive);
        if (at >= 0)
            return caption.insert(at, u'&');
    }
    return caption;
}

// A box with its "..." button beside it.
QWidget* WithButton(QWidget* row, QPushButton* button) {
    auto* both = new QWidget;
    auto* box = new QHBoxLayout(both);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row, 1);
    box->addWidget(button);
    return both;
}

// A box's row with its list's status under the box, past its caption.
QWidget* WithStatus(QWidget* row, QLabel* status) {
    auto* both = new QWidget;
    auto* rows = new QVBoxLayout(both);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(row);
    auto* line = new QHBoxLayout;
    // The indent is the caption's minimum width plus the layout gap, which puts the status roughly
    // under the left edge of the field. It is a fixed amount and does not follow a caption that
    // grows wider than 130.
    line->addSpacing(130 + rows->spacing());
    line->addWidget(status, 1);
    rows->addLayout(line);
    return both;
}

// The target table box: an empty list is refreshed when it opens.
class TTablesCombo : public QComboBox {
  public:
    // False when the list is being read; the box opens once it is.
    std::function<bool()> BeforePopup;

    // With no BeforePopup set, the box opens like an ordinary combo. When the callback returns
    // false the request is dropped here, so whoever set it has to call showPopup again once the
    // entries have arrived.
    void showPopup() override {
        if (!BeforePopup || BeforePopup())
            QComboBox::showPopup();
    }
};

}  // namespace

TWriterPropPanel::TWriterPropPanel(QWidget* parent)
    : QWidget(parent), FimpDM(std::make_unique<TimpDM>()) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    box->addWidget(PC);

    // Building the pages only creates widgets and connections. The second tab gets an empty
    // caption because ApplyLayout sets its text from the kind.
    tsConnectionType = BuildConnectionTypePage();
    tsConnection = BuildConnectionPage();
    tsTransformation = BuildTransformationPage();
    tsErrorHandling = BuildErrorHandlingPage();
    PC->addTab(tsConnectionType, tr("Connection Type"));
    PC->addTab(tsConnection, QString());
    PC->addTab(tsTransformation, tr("Transformation"));
    PC->addTab(tsErrorHandling, tr("Error Handling"));
    PC->setTabVisible(kErrorHandlingPage, false);
    // The transformation list is filled each time its tab is entered, since its entries depend on
    // the kind chosen on another tab. Until the first visit the list is empty, and Connection and
    // ShowConnection test count() for that reason.
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == kTransformationPage)
            FillTransformationList();
    });
    // This comes last because it touches controls from several pages, which would still be unset
    // pointers any earlier. The panel is not visible yet, so the step that copies the widgets into
    // FConnection and back is skipped.
    cbDbTypeChange();
}

// Defined here, where the header of TimpDM is included, because a unique_ptr needs the complete
// type to delete what it owns.
TWriterPropPanel::~TWriterPropPanel() = default;

QWidget* TWriterPropPanel::BuildConnectionTypePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsConnectionType"));
    auto* box = new QVBoxLayout(page);
    DescriptionEdt = new QLineEdit;
    DescriptionEdt->setObjectName(QStringLiteral("DescriptionEdt"));
    box->addWidget(CaptionRow(tr("D&escription:"), DescriptionEdt));

    gbKinds = new QGroupBox(tr("Data Target Type:"));
    auto* grid = new QGridLayout(gbKinds);
    // The id of a button is its index in TargetKindButtons(). The toggle handler,
    // SelectedTargetType and ShowConnection all index that table by it, so the ids have to stay
    // equal to the positions.
    KindButtons = new QButtonGroup(this);
    const auto& buttons = TargetKindButtons();
    // Three columns filled top to bottom, counting only the buttons that show.
    int shown = 0;
    for (const TTargetKindButton& b : buttons)
        shown += b.state != TKindButtonState::Hidden;
    // Rounds up so that three columns are enough. With 14 visible buttons this gives 5 rows, and
    // the button with placed == 7 goes to row 2 of column 1. With none visible rows is 0, but then
    // the loop never reaches the division below.
    const int rows = (shown + 2) / 3;
    int placed = 0;
    for (int i = 0; i < int(buttons.size()); ++i) {
        auto* rb = new QRadioButton(tr(buttons[i].caption));
        rb->setObjectName(QString::fromLatin1(buttons[i].name));
        rb->setEnabled(buttons[i].state == TKindButtonState::Enabled && buttons[i].kind);
        KindButtons->addButton(rb, i);
        if (buttons[i].state == TKindButtonState::Hidden) {
            // A hidden button gets no grid cell but stays in the group, so ShowConnection can
            // still check it for a stored connection of that kind and SelectedTargetType can read
            // it back.
            rb->setParent(gbKinds);
            rb->hide();
            continue;
        }
        grid->addWidget(rb, placed % rows, placed / rows);
        ++placed;
    }
    // Checked before the signal is connected. Otherwise the handler would call cbDbTypeChange
    // while the other pages do not exist yet.
    KindButtons->button(0)->setChecked(true);
    // An exclusive group reports one click as two signals: first the old button going off, then
    // the new one coming on. The first call records the kind being left in leftKind_, and the
    // second compares it with the new kind and then forgets it. A change between two kinds clears
    // the file and table names; with nothing recorded they are kept.
    connect(KindButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        const std::optional<TDataTargetType> kind = TargetKindButtons()[size_t(id)].kind;
        if (!checked) {
            leftKind_ = kind;
            return;
        }
        // A file or table name of one kind means something else to another
        // (a database file is no text file to append to): the new kind
        // starts without them.
        if (leftKind_ && kind != leftKind_) {
            fe->clear();
            TablesList->Drop();
            // Cancels an opening of the table box that still waits for a read, since that read was
            // for the kind just left.
            popupWanted_ = false;
            cbtdTables->clear();
            cbtdTables->setEditText(QString());
        }
        leftKind_.reset();
        // A kind the user picks brings its separator; a stored connection's
        // empty one (a blank line ends a statement) stays as it is.
        const TWriterPropLayout l = Layout();
        if (cbSqlDelimiter->currentText().isEmpty() && !l.EmptyDelimiter.isEmpty())
            cbSqlDelimiter->setEditText(l.EmptyDelimiter);
        // Runs after the clearing above, because while the panel is visible it copies the widgets
        // into FConnection. Called earlier, it would store the names of the old kind under the new
        // one.
        cbDbTypeChange();
    });
    box->addWidget(gbKinds, 1);
    return page;
}

QWidget* TWriterPropPanel::BuildOptionsArea() {
    // ApplyLayout casts the layout's OptionsPage to an index of this stack. Qt makes radio buttons
    // exclusive among those with the same parent, so each choice here sits in a container of its
    // own or is put into a button group.
    pcAdv = new QStackedWidget;
    pcAdv->setObjectName(QStringLiteral("pcAdv"));
    // The pages are added in TWriterOptionsPage order.

    // Oracle: the loading method and the conventional path's arrays.
    rbDirectPath = new QRadioButton(tr("Use direct path loading"));
    rbConventionalPath = new QRadioButton(tr("Use conventional path"));
    rbConventionalPath->setChecked(true);
    auto* loading = new QGroupBox(tr("Loading Method:"));
    auto* loadingBox = new QHBoxLayout(loading);
    loadingBox->addWidget(rbDirectPath);
    loadingBox->addWidget(rbConventionalPath);
    seArraySize = RangeSpin(1, 10000, 1000);
    cbCommitEveryArray = new QCheckBox(tr("Commit every Array"));
    auto* conventional = new QGroupBox(tr("Convetional path:"));
    auto* convBox = new QHBoxLayout(conventional);
    convBox->addWidget(CaptionRow(tr("Array Size:"), seArraySize));
    convBox->addWidget(cbCommitEveryArray);
    pcAdv->addWidget(PageColumn({loading, conventional}));

    // SQL Server: the bulk copy's batch and flags.
    seBatchSize = RangeSpin(0, 1000000000, 1000);
    cbKeepIdentity = new QCheckBox(tr("Keep Identity"));
    cbCheckConstraints = new QCheckBox(tr("Check Constraints"));
    cbFireTriggers = new QCheckBox(tr("Fire Triggers"));
    cbKeepNulls = new QCheckBox(tr("Keep Nulls"));
    auto* bulk = new QWidget;
    auto* bulkGrid = new QGridLayout(bulk);
    bulkGrid->setContentsMargins(0, 0, 0, 0);
    bulkGrid->addWidget(cbKeepIdentity, 0, 0);
    bulkGrid->addWidget(cbCheckConstraints, 0, 1);
    bulkGrid->addWidget(cbFireTriggers, 1, 0);
    bulkGrid->addWidget(cbKeepNulls, 1, 1);
    pcAdv->addWidget(PageColumn({CaptionRow(tr("Batch Size:"), seBatchSize), bulk}));

    // Text and insert scripts: the file's layout and what an existing file
    // gets.
    rbFixed = new QRadioButton(tr("Fixed"));
    rbDelimited = new QRadioButton(tr("Delimited"));
    rbFixed->setChecked(true);
    auto* fileIs = new QWidget;
    auto* fileIsBox = new QHBoxLayout(fileIs);
    fileIsBox->setContentsMargins(0, 0, 0, 0);
    fileIsBox->addWidget(new QLabel(tr("Target File is:")));
    fileIsBox->addWidget(rbFixed);
    fileIsBox->addWidget(rbDelimited);
    fileIsBox->addStretch(1);
    cbCreateHeader = new QCheckBox(tr("Create Head&er"));
    cbDelimiter = ChoiceCombo(kTextDelimiters, true);
    cbQuote = ChoiceCombo(kQuoteChars, true);
    // These rows are a widget of their own so that ApplyLayout can hide them through TextOptions
    // and leave the overwrite choice and cbNoEndOfLine on the same page.
    textOnlyRows_ = PageColumn({fileIs, cbCreateHeader, CaptionRow(tr("&Delimiter:"), cbDelimiter),
                                CaptionRow(tr("Text &Qualifier:"), cbQuote)});
    textOnlyRows_->layout()->setContentsMargins(0, 0, 0, 0);
    rbOverwrite = new QRadioButton(tr("Overwrite It"));
    rbAppend = new QRadioButton(tr("Append Data"));
    rbOverwrite->setChecked(true);
    overwriteRow_ = new QWidget;
    auto* existsBox = new QHBoxLayout(overwriteRow_);
    existsBox->setContentsMargins(0, 0, 0, 0);
    existsBox->addWidget(new QLabel(tr("If File Exists:")));
    existsBox->addWidget(rbOverwrite);
    existsBox->addWidget(rbAppend);
    existsBox->addStretch(1);
    cbNoEndOfLine = new QCheckBox(tr("No End of Line"));
    pcAdv->addWidget(PageColumn({textOnlyRows_, overwriteRow_, cbNoEndOfLine}));

    // ODBC, OLE DB and SQL Server procedures: when to commit.
    rbEveryStatement = new QRadioButton(tr("every statement"));
    rbOnceCompleted = new QRadioButton(tr("once import is completed"));
    rbEveryStatement->setChecked(true);
    auto* commit = new QGroupBox(tr("Commit:"));
    auto* commitBox = new QHBoxLayout(commit);
    commitBox->addWidget(rbEveryStatement);
    commitBox->addWidget(rbOnceCompleted);
    pcAdv->addWidget(PageColumn({commit}));

    // Excel: which file and sheet, where the data starts; two groups of
    // choices, each its own button group.
    rbCreateNewFile = new QRadioButton(tr("Create New file"));
    rbAddToExisting = new QRadioButton(tr("Add Data Into Existing File"));
    rbCreateNewFile->setChecked(true);
    rbClearSheet = new QRadioButton(tr("And Clear Entire Sheet First"));
    rbLeaveSheet = new QRadioButton(tr("And leave it as it is"));
    rbClearArea = new QRadioButton(tr("And Clear Area First"));
    rbLeaveSheet->setChecked(true);
    edArea = new QLineEdit;
    edArea->setToolTip(tr("Use A1:D4  format"));
    auto* fileChoice = new QButtonGroup(this);
    fileChoice->addButton(rbCreateNewFile);
    fileChoice->addButton(rbAddToExisting);
    // rbClearArea sits in areaRow beside its edit, so it has a different parent from the other two
    // choices and would not be exclusive with them by itself. The explicit group joins the three
    // across containers.
    auto* clearChoice = new QButtonGroup(this);
    clearChoice->addButton(rbClearSheet);
    clearChoice->addButton(rbLeaveSheet);
    clearChoice->addButton(rbClearArea);
    auto* areaRow = new QWidget;
    auto* areaBox = new QHBoxLayout(areaRow);
    areaBox->setContentsMargins(20, 0, 0, 0);
    areaBox->addWidget(rbClearArea);
    areaBox->addWidget(edArea, 1);
    auto* existing = PageColumn({rbClearSheet, rbLeaveSheet, areaRow});
    existing->layout()->setContentsMargins(20, 0, 0, 0);
    rbFromTop = new QRadioButton(tr("The Top"));
    rbFromCell = new QRadioButton(tr("Cell:"));
    rbLastRow = new QRadioButton(tr("Last row"));
    rbFromTop->setChecked(true);
    edTopCell = new QLineEdit;
    auto* startFrom = new QGroupBox(tr("Add Data Starting from:"));
    auto* startBox = new QHBoxLayout(startFrom);
    startBox->addWidget(rbFromTop);
    startBox->addWidget(rbFromCell);
    startBox->addWidget(edTopCell);
    startBox->addWidget(rbLastRow);
    cbExcelCreateHeader = new QCheckBox(tr("Create Header"));
    cbExcelCreateHeader->setChecked(true);
    pcAdv->addWidget(
        PageColumn({rbCreateNewFile, rbAddToExisting, existing, startFrom, cbExcelCreateHeader}));

    // MySQL and PostgreSQL: SSL and the session's flags.
    cbUseSSL = new QCheckBox(tr("Use SSL"));
    edSSLKey = new QLineEdit;
    edSSLCert = new QLineEdit;
    edSSLCACert = new QLineEdit;
    cbTextMode = new QCheckBox(tr("Use Text Mode"));
    cbCompression = new QCheckBox(tr("Use Compression"));
    cbSslUnicode = new QCheckBox(tr("Use Unicode"));
    auto* flags = new QWidget;
    auto* flagsBox = new QHBoxLayout(flags);
    flagsBox->setContentsMargins(0, 0, 0, 0);
    flagsBox->addWidget(cbTextMode);
    flagsBox->addWidget(cbCompression);
    flagsBox->addWidget(cbSslUnicode);
    flagsBox->addStretch(1);
    pcAdv->addWidget(PageColumn({cbUseSSL, CaptionRow(tr("SSL Key:"), edSSLKey),
                                 CaptionRow(tr("SSL Cert:"), edSSLCert),
                                 CaptionRow(tr("SSL CA Cert:"), edSSLCACert), flags}));

    // Tableau: how often the extract is flushed.
    seFlush = RangeSpin(0, 1000000000, 1000);
    auto* flushLabel =
        new QLabel(tr("Flush Data Every N Record:") + QLatin1Char('\n') + tr("(0=Never)"));
    flushLabel->setBuddy(seFlush);
    auto* flush = new QWidget;
    auto* flushBox = new QHBoxLayout(flush);
    flushBox->setContentsMargins(0, 0, 0, 0);
    flushBox->addWidget(flushLabel);
    flushBox->addWidget(seFlush, 1);
    pcAdv->addWidget(PageColumn({flush}));
    return pcAdv;
}

QWidget* TWriterPropPanel::BuildConnectionArea() {
    // As with the options, ApplyLayout turns the layout's ConnectionPage into an index here, so
    // inserting or moving a page without changing the enum shows the wrong controls for the kinds
    // after it.
    pcConnection = new QStackedWidget;
    pcConnection->setObjectName(QStringLiteral("pcConnection"));
    // The pages are added in TWriterConnectionPage order.

    // A target file: its name, version, encoding, XML tags.
    fe = new QLineEdit;
    fe->setObjectName(QStringLiteral("fe"));
    cbAccessVersion = ChoiceCombo({"Access 4.0-2003", "Access 2007"}, false);
    cbExcelVersion = ChoiceCombo({"Excel 3.0-2003", "Excel 2007"}, false);
    // Both version boxes share this row, and ApplyLayout shows the one that fits the kind. The row
    // is built by hand because CaptionRow takes a single field.
    VersionRow = new QWidget;
    auto* versionBox = new QHBoxLayout(VersionRow);
    versionBox->setContentsMargins(0, 0, 0, 0);
    auto* versionLabel = new QLabel(tr("Version:"));
    versionLabel->setMinimumWidth(130);
    versionBox->addWidget(versionLabel);
    versionBox->addWidget(cbAccessVersion, 1);
    versionBox->addWidget(cbExcelVersion, 1);
    cbFileEncoding = ChoiceCombo(kEncodings, false);
    EncodingRow = CaptionRow(tr("File Enc&oding:"), cbFileEncoding);
    cbTableTag = ChoiceCombo({}, true);
    cbRecordTag = ChoiceCombo({}, true);
    XmlRows = PageColumn(
        {CaptionRow(tr("&Table tag:"), cbTableTag), CaptionRow(tr("&Record Tag:"), cbRecordTag)});
    XmlRows->layout()->setContentsMargins(0, 0, 0, 0);
    cbFileUnicode = new QCheckBox(tr("Use Unicode"));
    feBrowse = new QPushButton(QStringLiteral("..."));
    feBrowse->setObjectName(QStringLiteral("feBrowse"));
    feBrowse->setToolTip(tr(connmsg::kChooseTargetFile));
    connect(feBrowse, &QPushButton::clicked, this, shell::GuardAction([this] { ChooseFile(); }));
    pcConnection->addWidget(PageColumn({WithButton(CaptionRow(tr("F&ile name:"), fe), feBrowse),
                                        VersionRow, EncodingRow, XmlRows, cbFileUnicode}));

    // A target folder.
    de = new QLineEdit;
    de->setObjectName(QStringLiteral("de"));
    deBrowse = new QPushButton(QStringLiteral("..."));
    deBrowse->setObjectName(QStringLiteral("deBrowse"));
    deBrowse->setToolTip(tr(connmsg::kChooseTargetDirectory));
    connect(deBrowse, &QPushButton::clicked, this, [this] { ChooseDirectory(); });
    pcConnection->addWidget(
        PageColumn({WithButton(CaptionRow(tr("&Directory name:"), de), deBrowse)}));

    // An OLE DB connection string.
    mConnectionString = new QPlainTextEdit;
    mConnectionString->setObjectName(QStringLiteral("mConnectionString"));
    // Makes the Tab key leave the box instead of putting a tab character into the connection
    // string.
    mConnectionString->setTabChangesFocus(true);
    auto* csLabel = new QLabel(tr("Connect&ion String:"));
    csLabel->setBuddy(mConnectionString);
    pcConnection->addWidget(PageColumn({csLabel, mConnectionString}));

    // A server and its database.
    cbTdServer = ChoiceCombo({}, true);
    cbTdServer->setObjectName(QStringLiteral("cbTdServer"));
    cbDatabase = ChoiceCombo({}, true);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    sbRefreshDatabases = new QPushButton(tr(connmsg::kRefreshDatabases));
    sbRefreshDatabases->setObjectName(QStringLiteral("sbRefreshDatabases"));
    connect(sbRefreshDatabases, &QPushButton::clicked, this, [this] { RefreshDatabasesClick(); });
    lblDatabaseList = TConnectionList::NewStatusLabel("lblDatabaseList");
    DatabaseList = new TConnectionList(cbDatabase, lblDatabaseList, this);
    DatabaseRow = WithStatus(
        WithButton(CaptionRow(tr("&Database:"), cbDatabase), sbRefreshDatabases), lblDatabaseList);
    cbSendAsHTML = new QCheckBox(tr("Send &as HTML"));
    pcConnection->addWidget(
        PageColumn({CaptionRow(tr("Server:"), cbTdServer, &Label17), DatabaseRow, cbSendAsHTML}));

    // A BDE driver and its parameters.
    cbBDEDriver = ChoiceCombo({}, true);
    cbBDEDriver->setObjectName(QStringLiteral("cbBDEDriver"));
    gBDEParameters = NewBDEParameterGrid();
    gBDEParameters->setObjectName(QStringLiteral("gBDEParameters"));
    connect(cbBDEDriver, &QComboBox::currentIndexChanged, this, [this] { BDEDriverChange(); });
    auto* bde = PageColumn({CaptionRow(tr("Dri&ver:"), cbBDEDriver), gBDEParameters});
    static_cast<QVBoxLayout*>(bde->layout())->setStretchFactor(gBDEParameters, 1);
    pcConnection->addWidget(bde);

    // Salesforce's sign-in.
    edConsumerKey = new QLineEdit;
    edConsumerSecret = Secret();
    edSecurityToken = Secret();
    cbEnvironment = ChoiceCombo(kEnvironments, true);
    cbUseBulkAPI = new QCheckBox(tr("Use Bul&k API"));
    pcConnection->addWidget(
        PageColumn({CaptionRow(tr("Consumer Ke&y:"), edConsumerKey),
                    CaptionRow(tr("Consumer S&ecret:"), edConsumerSecret),
                    CaptionRow(tr("Security &Token:"), edSecurityToken),
                    CaptionRow(tr("En&vironment:"), cbEnvironment), cbUseBulkAPI}));

    // HTTP has nothing of its own.
    pcConnection->addWidget(new QWidget);

    // The SMS service: a provider the list does not know is kept as typed.
    cbSmsProvider = ChoiceCombo(kSmsProviders, true);
    edSmsKey = new QLineEdit;
    edSmsSecret = Secret();
    edSmsName = new QLineEdit;
    pcConnection->addWidget(PageColumn(
        {CaptionRow(tr("Service &Provider:"), cbSmsProvider), CaptionRow(tr("&Key:"), edSmsKey),
         CaptionRow(tr("S&ecret:"), edSmsSecret), CaptionRow(tr("N&ame:"), edSmsName)}));

    // A message queue.
    edQueueName = new QLineEdit;
    pcConnection->addWidget(PageColumn({CaptionRow(tr("&Queue Name:"), edQueueName)}));

    // Slemma: its boxes are filled by authorizing, never typed.
    edSlemmaAppId = new QLineEdit;
    edSlemmaClientSecret = Secret();
    edSlemmaToken = Secret();
    btnSlemmaAuthorize = new QPushButton(tr(connmsg::kAuthorize));
    btnSlemmaAuthorize->setObjectName(QStringLiteral("btnSlemmaAuthorize"));
    connect(btnSlemmaAuthorize, &QPushButton::clicked, this, [this] {
        AuthorizeSlemma(this, edSlemmaAppId->text(), edSlemmaClientSecret->text(), edSlemmaToken);
    });
    // The three edits are hidden further down but keep their part in the data flow: ShowConnection
    // writes the stored values into them, the button's handler uses them, and Connection reads
    // them back when the layout takes its credentials from Slemma.
    auto* slemma = PageColumn({edSlemmaAppId, edSlemmaClientSecret, edSlemmaToken});
    static_cast<QVBoxLayout*>(slemma->layout())->insertWidget(0, btnSlemmaAuthorize, 0, Qt::AlignLeft);
    edSlemmaAppId->hide();
    edSlemmaClientSecret->hide();
    edSlemmaToken->hide();
    pcConnection->addWidget(slemma);
    return pcConnection;
}

QWidget* TWriterPropPanel::BuildConnectionPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsConnection"));
    auto* box = new QVBoxLayout(page);
    tbConnection = NewConnectionToolBar(Tools);
    tbConnection->setObjectName(QStringLiteral("tbConnection"));
    box->addWidget(tbConnection);
    connect(Tools.BuildConnectionString, &QAction::triggered, this,
            [this] { BuildConnectionStringClick(); });
    connect(Tools.ODBCAdministrator, &QAction::triggered, this, [] { RunODBCAdministrator(); });
    connect(Tools.UpdateList, &QAction::triggered, this, [this] {
        // The list itself answers; no box to close after every refresh.
        shell::Guarded([this] { UpdateTablesList(); });
    });
    connect(Tools.BrowseData, &QAction::triggered, this, [this] { BrowseDataClick(); });
    connect(Tools.BDEAdministrator, &QAction::triggered, this, [] { RunBDEAdministratorOrSay(); });

    // Where the data lies first, then who logs in, then the table in it
    // and the options of writing.
    box->addWidget(BuildConnectionArea());

    PasswordPanel = new QWidget;
    auto* pwBox = new QVBoxLayout(PasswordPanel);
    pwBox->setContentsMargins(0, 0, 0, 0);
    edUserName = new QLineEdit;
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = Secret();
    edPassword->setObjectName(QStringLiteral("edPassword"));
    cbEncryption = ChoiceCombo(kEncryptions, false);
    UserRow = CaptionRow(tr("&User Name:"), edUserName);
    PasswordRow = CaptionRow(tr("&Password:"), edPassword);
    EncryptionRow = CaptionRow(tr("Encr&yption:"), cbEncryption);
    pwBox->addWidget(UserRow);
    pwBox->addWidget(PasswordRow);
    pwBox->addWidget(EncryptionRow);
    box->addWidget(PasswordPanel);

    PortPanel = new QWidget;
    auto* portBox = new QHBoxLayout(PortPanel);
    portBox->setContentsMargins(0, 0, 0, 0);
    sePort = RangeSpin(0, 65535, 0);
    sePort->setObjectName(QStringLiteral("sePort"));
    cbLoginRequired = new QCheckBox(tr("Server Re&quires to login"));
    portBox->addWidget(CaptionRow(tr("P&ort:"), sePort), 1);
    portBox->addWidget(cbLoginRequired);
    box->addWidget(PortPanel);

    TablePanel = new QWidget;
    auto* tableBox = new QVBoxLayout(TablePanel);
    tableBox->setContentsMargins(0, 0, 0, 0);
    cbSqlDelimiter = ChoiceCombo({"/", "GO"}, true);
    // Empty until a connection or the kind gives it a value.
    cbSqlDelimiter->setCurrentIndex(-1);
    DelimiterRow = CaptionRow(tr("Sql Statements Deli&miter:"), cbSqlDelimiter);
    tableBox->addWidget(DelimiterRow);
    auto* tables = new TTablesCombo;
    tables->setEditable(true);
    // Returns true, and the box opens at once, when it already has entries, when the kind is
    // dtInsert or when tables cannot be listed. Otherwise it starts a read. If the read is still
    // running afterwards, popupWanted_ is set and the opening is put off to the Finished handler;
    // if it is not running, the box opens with whatever it holds.
    tables->BeforePopup = [this] {
        if (cbtdTables->count() > 0 || SelectedTargetType() == DT::dtInsert || !CanListTables())
            return true;
        shell::Guarded([this] { UpdateTablesList(); });
        popupWanted_ = TablesList->Running();
        return !popupWanted_;
    };
    cbtdTables = tables;
    cbtdTables->setObjectName(QStringLiteral("cbtdTables"));
    lblTablesList = TConnectionList::NewStatusLabel("lblTablesList");
    TablesList = new TConnectionList(cbtdTables, lblTablesList, this);
    // The flag is taken and cleared in one step, so a later refresh does not open the box by
    // surprise. The focus and visibility tests drop the request when the user has moved on in the
    // meantime. showPopup asks BeforePopup again, but count() is above 0 by then, so no second
    // read starts.
    connect(TablesList, &TConnectionList::Finished, this, [this](const QString& error) {
        const bool open = std::exchange(popupWanted_, false);
        if (open && error.isEmpty() && cbtdTables->count() > 0 && cbtdTables->isVisible() &&
            cbtdTables->hasFocus())
            cbtdTables->showPopup();
    });
    tableBox->addWidget(
        WithStatus(CaptionRow(tr("Target is:"), cbtdTables, &TargetLbl), lblTablesList));
    cbShowSystemTables = new QCheckBox(tr("Show System &Tables"));
    rbTable = new QRadioButton(tr("a T&able"));
    rbProcedure = new QRadioButton(tr("a Pro&cedure"));
    // Set before the toggled signal is connected below, because cbDbTypeChange needs pcAdv and
    // other widgets that are built later.
    rbTable->setChecked(true);
    auto* tableType = new QWidget;
    auto* typeBox = new QHBoxLayout(tableType);
    typeBox->setContentsMargins(0, 0, 0, 0);
    typeBox->addWidget(cbShowSystemTables);
    typeBox->addStretch(1);
    typeBox->addWidget(rbTable);
    typeBox->addWidget(rbProcedure);
    tableBox->addWidget(tableType);
    auto* tableTypes = new QButtonGroup(this);
    tableTypes->addButton(rbTable);
    tableTypes->addButton(rbProcedure);
    // Listening to rbTable alone is enough. The two buttons exclude each other, so a change in
    // either direction toggles it once and the layout is worked out once.
    connect(rbTable, &QRadioButton::toggled, this, [this] { cbDbTypeChange(); });
    box->addWidget(TablePanel);
    box->addWidget(BuildOptionsArea());
    box->addStretch(1);
    return page;
}

QWidget* TWriterPropPanel::BuildTransformationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTransformation"));
    auto* box = new QVBoxLayout(page);
    lbUpdateKeyHint = new QLabel(tr("Please do not forget to select an update key"));
    box->addWidget(lbUpdateKeyHint);
    auto* group = new QGroupBox(tr("&Transformation Type"));
    auto* groupBox = new QVBoxLayout(group);
    rgTransformation = new QListWidget;
    rgTransformation->setObjectName(QStringLiteral("rgTransformation"));
    groupBox->addWidget(rgTransformation);
    // Only a transformation that finds existing rows needs a key.
    connect(rgTransformation, &QListWidget::currentRowChanged, this, [this](int row) {
        lbUpdateKeyHint->setVisible(updateKeyHint_ && row > int(TTransformationType::ttADD));
    });
    box->addWidget(group, 1);
    cbUseUserDefinedSQL = new QCheckBox(tr("&Use user defined SQL"));
    box->addWidget(cbUseUserDefinedSQL);
    tbSQL = new QToolBar;
    tbSQL->setObjectName(QStringLiteral("tbSQL"));
    tbSQL->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbCount = tbSQL->addAction(tr(connmsg::kCountSql));
    tbInsert = tbSQL->addAction(tr(connmsg::kInsertSql));
    tbUpdate = tbSQL->addAction(tr(connmsg::kUpdateSql));
    tbDelete = tbSQL->addAction(tr(connmsg::kDeleteSql));
    // The tag tells UserDefinedSqlClick which statement is meant and does not follow the order on
    // the toolbar: the count action is added first but has tag 3.
    for (const auto& [action, tag] : {std::pair{tbInsert, 0}, {tbUpdate, 1}, {tbDelete, 2},
                                      {tbCount, 3}}) {
        action->setData(tag);
        connect(action, &QAction::triggered, this,
                shell::GuardAction([this, tag] { UserDefinedSqlClick(tag); }));
    }
    box->addWidget(tbSQL);
    return page;
}

QWidget* TWriterPropPanel::BuildErrorHandlingPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsErrorHandling"));
    auto* box = new QVBoxLayout(page);
    auto* onError = new QGroupBox(tr("On Error:"));
    auto* onErrorBox = new QVBoxLayout(onError);
    auto* format = new QGroupBox(tr("Rejected Records File Format:"));
    auto* formatBox = new QHBoxLayout(format);
    cbRDelimiter = ChoiceCombo(kRejectedDelimiters, false);
    cbRQuote = ChoiceCombo(kQuoteChars, false);
    formatBox->addWidget(CaptionRow(tr("&Delimiter:"), cbRDelimiter));
    formatBox->addWidget(CaptionRow(tr("Text &Qualifier:"), cbRQuote));
    onErrorBox->addWidget(format);
    cbAbortImport = new QCheckBox(tr("&Abort Import"));
    cbWriteRejected = new QCheckBox(tr("&Write Record to Rejected Records File"));
    onErrorBox->addWidget(cbAbortImport);
    onErrorBox->addWidget(cbWriteRejected);
    box->addWidget(onError);
    box->addStretch(1);
    return page;
}

TDataTargetType TWriterPropPanel::SelectedTargetType() const {
    const auto& buttons = TargetKindButtons();
    // The qualified name is needed because the member of the same name hides the free function.
    // That function is given a callback that looks up the button of a kind and reports whether it
    // is checked; a kind without a button counts as unchecked.
    return editor::SelectedTargetType([&](TDataTargetType kind) {
        for (int i = 0; i < int(buttons.size()); ++i) {
            if (buttons[i].kind == kind)
                return KindButtons->button(i)->isChecked();
        }
        return false;
    });
}

TWriterPropLayout TWriterPropPanel::Layout() const {
    return WriterPropLayout(SelectedTargetType(), rbTable->isChecked()
                                                      ? TTargetTableType::ttTable
                                                      : TTargetTableType::ttStoredProcedure);
}

void TWriterPropPanel::cbDbTypeChange() {
    // This is the kind last stored in FConnection, not the one the buttons show now. Comparing the
    // two tells whether the database text changes its meaning between a file name and a server's
    // database.
    const TDataTargetType before = FConnection.ConnectionType;
    TWriterPropLayout l = Layout();
    // A file name in the database box means nothing to a server kind, nor a
    // server's database name to a file kind.
    if (WriterPropLayout(before, TTargetTableType::ttTable).DatabaseFromFile !=
        WriterPropLayout(SelectedTargetType(), TTargetTableType::ttTable).DatabaseFromFile) {
        cbDatabase->setEditText(QString());
        FConnection.Database.clear();
        DatabaseList->Drop();
    }
    if (!l.ProcedureEnabled && !rbTable->isChecked()) {
        // Unchecking the procedure choice toggles rbTable, which would call this method again from
        // inside itself. The signal is blocked for the switch, and the layout is taken anew
        // because it depends on the table type.
        const QSignalBlocker block(rbTable);
        rbTable->setChecked(true);
        l = Layout();
    }
    rbProcedure->setEnabled(l.ProcedureEnabled);

    QStringList servers;
    // A list that cannot be read (no driver manager, say) is shown once and
    // leaves the box empty; it must not escape the kind button's slot.
    if (!l.ServerListName.isEmpty() &&
        !shell::Guarded([&] { FimpDM->GetServersList(l.ServerListName, servers); }))
        servers.clear();
    SetComboItems(cbTdServer, servers);
    SetComboItems(cbBDEDriver, servers);

    ApplyLayout(l);
    // While the panel is visible, the widgets are read into FConnection under the new kind and
    // shown again, so that values adjusted while reading appear on screen. Before the panel is
    // shown this would overwrite a stored record with the state of the widgets. ShowConnection
    // calls ApplyLayout and not this method, so there is no recursion.
    if (isVisible())
        SetConnection(Connection());
}

// Turns a layout into widget state and does not read or change the connection. Both cbDbTypeChange
// and ShowConnection end up here, so a new control that depends on the kind needs its rule in this
// one place.
void TWriterPropPanel::ApplyLayout(const TWriterPropLayout& l) {
    VersionRow->setVisible(l.Version != TVersionList::None);
    cbAccessVersion->setVisible(l.Version == TVersionList::Access);
    cbExcelVersion->setVisible(l.Version == TVersionList::Excel);
    DelimiterRow->setVisible(l.DelimiterVisible);
    PortPanel->setVisible(l.PortPanel);
    rbTable->setVisible(l.TableTypeButtons);
    rbProcedure->setVisible(l.TableTypeButtons);
    TargetLbl->setText(WithMnemonic(l.TargetLabel, u"gt"));
    cbLoginRequired->setVisible(l.LoginRequired);

    pcConnection->setCurrentIndex(int(l.ConnectionPage));
    // Has to follow setCurrentIndex, because it works from the current page. The same holds for
    // pcAdv below.
    FitToCurrentPage(pcConnection);
    cbFileUnicode->setVisible(l.FileUnicode);
    cbSslUnicode->setVisible(l.SslUnicode);
    pcAdv->setVisible(l.OptionsVisible);
    // A layout without an options page leaves the stack on its earlier page; whether the area is
    // seen at all is decided by OptionsVisible.
    if (l.OptionsPage)
        pcAdv->setCurrentIndex(int(*l.OptionsPage));
    FitToCurrentPage(pcAdv);
    pcAdv->setMinimumHeight(l.TallOptions ? 200 : 0);
    EncodingRow->setVisible(l.FileEncoding);
    DatabaseRow->setVisible(l.DatabaseVisible);
    cbCompression->setVisible(l.Compression);
    cbTextMode->setVisible(l.TextMode);
    cbShowSystemTables->setVisible(l.ShowSystemTables);
    cbSendAsHTML->setVisible(l.SendAsHTML);
    EncryptionRow->setVisible(l.SendAsHTML);
    TablePanel->setVisible(l.TablePanel);
    PasswordPanel->setVisible(l.PasswordPanel);
    UserRow->setVisible(l.UserVisible);
    PasswordRow->setVisible(l.PasswordVisible);
    textOnlyRows_->setVisible(l.TextOptions);
    XmlRows->setVisible(l.XmlTags);
    rbDirectPath->setEnabled(l.LoadingMethodEnabled);
    rbConventionalPath->setEnabled(l.LoadingMethodEnabled);

    Label17->setText(WithMnemonic(l.ServerLabel, u"rt"));

    PC->setTabText(kTargetConnectionPage, l.TabCaption);
    // TabsHidden overrides the layout for both tabs. The transformation tab also needs
    // ButtonsShown.
    PC->setTabVisible(kTargetConnectionPage, !TabsHidden && l.ConnectionTab);
    PC->setTabVisible(kTransformationPage, !TabsHidden && ButtonsShown && l.TransformationTab);
    rgTransformation->setVisible(l.TransformationList);

    Tools.BuildConnectionString->setVisible(l.BuildConnectionString);
    Tools.ODBCAdministrator->setVisible(l.OdbcAdministrator);
    Tools.UpdateList->setVisible(l.UpdateTablesList);
    Tools.BrowseData->setVisible(l.BrowseData);
    Tools.BDEAdministrator->setVisible(SelectedTargetType() == DT::dtBDE);
    tbUpdate->setVisible(l.TransformationList);
    tbDelete->setVisible(l.TransformationList);
    tbCount->setVisible(l.TransformationList);
    // A kind without a filter keeps the one set before instead of replacing it with an empty
    // string.
    if (!l.FileFilter.isEmpty())
        fileFilter_ = l.FileFilter;
}

void TWriterPropPanel::FillTransformationList() {
    const TTransformationChoices choices =
        TransformationChoices(SelectedTargetType(), Layout().TransformationList);
    rgTransformation->clear();
    for (int i = 0; i < choices.entries.size(); ++i) {
        auto* item = new QListWidgetItem(choices.entries[i], rgTransformation);
        // Unavailable entries are disabled and not left out, because a row number is used directly
        // as a TTransformationType value. Skipping one would shift the meaning of those after it.
        if (!choices.enabled[i])
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // Set before the row is selected, since the handler for a changed row reads it. The explicit
    // setVisible afterwards covers the case where the selection does not change and no signal
    // arrives.
    updateKeyHint_ = choices.updateKeyHint;
    rgTransformation->setCurrentRow(int(FConnection.TransformationType));
    lbUpdateKeyHint->setVisible(updateKeyHint_ &&
                                rgTransformation->currentRow() > int(TTransformationType::ttADD));
    userDefinedSqlKind_ = choices.userDefinedSql;
    ShowUserDefinedSql();
}

void TWriterPropPanel::SetUserDefinedSqlOffered(bool offered) {
    userDefinedSqlOffered_ = offered;
    ShowUserDefinedSql();
}

void TWriterPropPanel::ShowUserDefinedSql() {
    // Two independent sources have to agree: the kind, recorded when the transformation list is
    // filled, and the caller of SetUserDefinedSqlOffered. Either may change first, and both paths
    // end here.
    const bool shown = userDefinedSqlKind_ && userDefinedSqlOffered_;
    cbUseUserDefinedSQL->setVisible(shown);
    tbSQL->setVisible(shown);
}

// This is more than a getter. It overwrites FConnection, may correct widgets on the way and
// returns a copy. Working on the stored record is what keeps values that have no widget, or that
// the current layout marks as Stored.
TWriterConnection TWriterPropPanel::Connection() {
    const TDataTargetType kind = SelectedTargetType();
    const TTargetTableType tableType =
        rbTable->isChecked() ? TTargetTableType::ttTable : TTargetTableType::ttStoredProcedure;
    const TWriterPropLayout l = WriterPropLayout(kind, tableType);
    TWriterConnection& c = FConnection;

    c.ServerName = l.ServerFromMemo ? mConnectionString->toPlainText() : cbTdServer->currentText();
    c.Database = cbDatabase->currentText();
    c.UserName = edUserName->text();
    c.Password = edPassword->text();
    c.TargetTable = cbtdTables->currentText();

    c.ConnectionType = kind;
    // Cleared in the widget first, so the box and the value read from it further down agree for a
    // kind that does not keep this option.
    if (!l.KeepsNoEndOfLine)
        cbNoEndOfLine->setChecked(false);

    // The list holds its entries only once the page has shown; until then the
    // stored choice stands.
    const int listIndex =
        rgTransformation->count() > 0 ? rgTransformation->currentRow() : int(c.TransformationType);
    // The kind and table type may lead to a different transformation from the selected row. The
    // result is then written back to the list, so the screen shows what was stored. USEDpl below
    // is worked out from this value and has to come after it.
    c.TransformationType = ReadTransformationType(kind, tableType, listIndex);
    if (rgTransformation->count() > 0 &&
        rgTransformation->currentRow() != int(c.TransformationType))
        rgTransformation->setCurrentRow(int(c.TransformationType));
    c.AccessVersion = TAccessVersion(cbAccessVersion->currentIndex());
    c.ExcelVersion = TExcelVersion(cbExcelVersion->currentIndex());
    c.TLS = cbEncryption->currentIndex();

    c.USEDpl = ReadUSEDpl(rbDirectPath->isChecked(), tableType, c.TransformationType);
    // The earlier CommitData is passed in along with both controls that can express it, because
    // the array box and the statement choice belong to different kinds.
    c.CommitData = ReadCommitData(kind, tableType, cbCommitEveryArray->isChecked(),
                                  rbEveryStatement->isChecked(), c.CommitData);
    c.FireTriggers = cbFireTriggers->isChecked();
    c.KeepIdentity = cbKeepIdentity->isChecked();
    c.KeepNulls = cbKeepNulls->isChecked();
    c.CheckConstraints = cbCheckConstraints->isChecked();
    // Only the box on the kind's own page counts. For a kind marked Stored the number is left
    // alone, although the three boxes may show other values after clamping.
    switch (l.BatchFrom) {
        case TWriterBatchFrom::SqlServerBatch:
            c.BatchSize = seBatchSize->value();
            break;
        case TWriterBatchFrom::OracleArray:
            c.BatchSize = seArraySize->value();
            break;
        case TWriterBatchFrom::TableauFlush:
            c.BatchSize = seFlush->value();
            break;
        case TWriterBatchFrom::Stored:
            break;
    }

    c.SQL_SEPARATOR = cbSqlDelimiter->currentText();
    c.Description = DescriptionEdt->text();
    c.TargetFile = fe->text();
    c.TargetDirectory = de->text();
    // Replaces the value taken from cbDatabase near the top, so this has to come after that
    // assignment. For such a kind a file box holding "/data/shop.db" ends up in both TargetFile
    // and Database.
    if (l.DatabaseFromFile)
        c.Database = fe->text();

    c.Delimited = rbDelimited->isChecked();
    c.Delimiter = cbDelimiter->currentText();
    c.Quote = cbQuote->currentText();
    // Excel has its own overwrite and header controls on its own page, while the fields are
    // shared. Reading the text page's controls here would store a choice the user of an Excel
    // target cannot see.
    if (kind == DT::dtExcel) {
        c.Overwrite = rbCreateNewFile->isChecked();
        c.CreateHeader = cbExcelCreateHeader->isChecked();
    } else {
        c.Overwrite = rbOverwrite->isChecked();
        c.CreateHeader = cbCreateHeader->isChecked();
    }

    // The id has no widget. It is kept in connectionID_ by ShowConnection and put back here.
    c.ConnectionID = connectionID_;
    // The stored value starts at 1 and the box at 0: "Ansi" at index 0 is saved as 1.
    // ShowConnection subtracts the one again.
    c.FileEncoding = TZubFileEncoding(cbFileEncoding->currentIndex() + 1);
    c.Port = sePort->value();
    c.NoEndOfLine = cbNoEndOfLine->isChecked();
    c.LoginRequired = cbLoginRequired->isChecked();
    c.SendAsHTML = cbSendAsHTML->isChecked();
    c.Area = edArea->text();
    c.TopCell = edTopCell->text();
    // 1 means clear the area, 2 clear the entire sheet, 0 leave it as it is. ShowConnection maps
    // the same numbers back and treats any other value as 0.
    c.ClearArea = rbClearArea->isChecked() ? 1 : rbClearSheet->isChecked() ? 2 : 0;
    c.InsertFrom = rbFromCell->isChecked() ? 1 : rbLastRow->isChecked() ? 2 : 0;

    c.XMLTableTag = cbTableTag->currentText();
    c.XMLRecordTag = cbRecordTag->currentText();
    // The file page and the SSL page have separate boxes for one field. The layout says which
    // applies, and a kind with neither stores false, whatever the hidden boxes hold.
    c.UseUnicode = l.FileUnicode  ? cbFileUnicode->isChecked()
                   : l.SslUnicode ? cbSslUnicode->isChecked()
                                  : false;
    // TLS serves both the encryption list and the SSL box. The list index was stored above and is
    // passed in here, where the kind decides between the two sources.
    c.TLS = ReadTLS(kind, c.TLS, cbUseSSL->isChecked());
    c.Compress = cbCompression->isChecked();
    c.SSLKey = edSSLKey->text();
    c.SSLCert = edSSLCert->text();
    c.SSLCACert = edSSLCACert->text();

    // The services share the same fields with different contents: for SMS, Security_Token holds
    // the name and Environment the provider, which is the value CheckWriterConnection requires for
    // dtSMS. Slemma leaves Environment as stored. Reading boxes that belong to another service
    // would overwrite the credentials of the current one.
    switch (l.CredentialsFrom) {
        case TWriterCredentialsFrom::Salesforce:
            c.Client_id = edConsumerKey->text();
            c.Client_Secret = edConsumerSecret->text();
            c.Security_Token = edSecurityToken->text();
            c.Environment = cbEnvironment->currentText();
            break;
        case TWriterCredentialsFrom::SMS:
            c.Client_id = edSmsKey->text();
            c.Client_Secret = edSmsSecret->text();
            c.Security_Token = edSmsName->text();
            c.Environment = cbSmsProvider->currentText();
            break;
        case TWriterCredentialsFrom::Slemma:
            c.Client_id = edSlemmaAppId->text();
            c.Client_Secret = edSlemmaClientSecret->text();
            c.Security_Token = edSlemmaToken->text();
            break;
        case TWriterCredentialsFrom::Stored:
            break;
    }

    c.UseBulkAPI = cbUseBulkAPI->isChecked();
    c.UseUserDefinedSQL = cbUseUserDefinedSQL->isChecked();
    c.BDEDriver = cbBDEDriver->currentText();
    c.BDEParameters = BDEParameterText(gBDEParameters);
    c.TextMode = cbTextMode->isChecked();
    c.QueueName = edQueueName->text();
    c.TableType = tableType;
    return c;
}

void TWriterPropPanel::SetConnection(const TWriterConnection& connection) {
    FConnection = connection;
    ShowConnection();
}

void TWriterPropPanel::ShowConnection() {
    const TWriterConnection& c = FConnection;
    // Showing sets the kind and table type itself; the kind change runs once
    // at the end, not for every button it touches.
    const QSignalBlocker blockKinds(KindButtons);
    const QSignalBlocker blockTable(rbTable);

    connectionID_ = c.ConnectionID;
    cbTdServer->setEditText(c.ServerName);
    SetComboText(cbSmsProvider, c.Environment);
    // The server name is written to the combo and to the connection string box alike. Connection
    // later reads the one that ServerFromMemo selects.
    mConnectionString->setPlainText(c.ServerName);
    cbDatabase->setEditText(c.Database);
    edUserName->setText(c.UserName);
    edPassword->setText(c.Password);
    cbSqlDelimiter->setEditText(c.SQL_SEPARATOR);
    cbtdTables->setEditText(c.TargetTable);
    // A file database named by Database alone (a host's record, a script
    // without the file) is read back from the file box; show it there.
    const bool databaseInFile =
        c.TargetFile.isEmpty() && WriterPropLayout(c.ConnectionType, c.TableType).DatabaseFromFile;
    // With an empty TargetFile and Database "shop.db", the file box shows "shop.db"; the next
    // Connection call then stores that text in both fields. If TargetFile is set, it wins.
    fe->setText(databaseInFile ? c.Database : c.TargetFile);
    de->setText(c.TargetDirectory);
    if (rgTransformation->count() > 0)
        rgTransformation->setCurrentRow(int(c.TransformationType));

    const auto& buttons = TargetKindButtons();
    bool chosen = false;
    for (int i = 0; i < int(buttons.size()); ++i) {
        if (buttons[i].kind == c.ConnectionType) {
            KindButtons->button(i)->setChecked(true);
            chosen = true;
        }
    }
    if (!chosen) {
        // An exclusive group cannot show no choice; the kind then reads dtText.
        KindButtons->setExclusive(false);
        for (QAbstractButton* b : KindButtons->buttons())
            b->setChecked(false);
        // Exclusivity has to be restored before the user clicks, since the handler expects an old
        // button to go off when a new one comes on.
        KindButtons->setExclusive(true);
    }

    SetIndex(cbEncryption, c.TLS);
    sePort->setValue(c.Port);
    (c.USEDpl ? rbDirectPath : rbConventionalPath)->setChecked(true);
    cbCommitEveryArray->setChecked(c.CommitData);
    (c.CommitData ? rbEveryStatement : rbOnceCompleted)->setChecked(true);
    cbFireTriggers->setChecked(c.FireTriggers);
    cbKeepIdentity->setChecked(c.KeepIdentity);
    cbKeepNulls->setChecked(c.KeepNulls);
    cbCheckConstraints->setChecked(c.CheckConstraints);
    seBatchSize->setValue(c.BatchSize);
    // The spin boxes clamp to their own ranges: a BatchSize of 50000 appears as 10000 here and in
    // full in seBatchSize. Since Connection reads just the box of the kind, a clamped value in one
    // of the others does no harm.
    seArraySize->setValue(c.BatchSize);
    seFlush->setValue(c.BatchSize);
    DescriptionEdt->setText(c.Description);

    cbCreateHeader->setChecked(c.CreateHeader);
    cbExcelCreateHeader->setChecked(c.CreateHeader);
    cbDelimiter->setEditText(c.Delimiter);
    cbQuote->setEditText(c.Quote);
    edArea->setText(c.Area);
    edTopCell->setText(c.TopCell);
    (c.ClearArea == 1   ? rbClearArea
     : c.ClearArea == 2 ? rbClearSheet
                        : rbLeaveSheet)
        ->setChecked(true);
    (c.InsertFrom == 1 ? rbFromCell : c.InsertFrom == 2 ? rbLastRow : rbFromTop)->setChecked(true);
    cbTableTag->setEditText(c.XMLTableTag);
    cbRecordTag->setEditText(c.XMLRecordTag);
    (c.Overwrite ? rbOverwrite : rbAppend)->setChecked(true);
    (c.Overwrite ? rbCreateNewFile : rbAddToExisting)->setChecked(true);
    (c.Delimited ? rbDelimited : rbFixed)->setChecked(true);
    SetIndex(cbAccessVersion, int(c.AccessVersion));
    SetIndex(cbExcelVersion, int(c.ExcelVersion));
    SetIndex(cbFileEncoding, int(c.FileEncoding) - 1);
    cbNoEndOfLine->setChecked(c.NoEndOfLine);

    cbLoginRequired->setChecked(c.LoginRequired);
    cbSendAsHTML->setChecked(c.SendAsHTML);
    cbFileUnicode->setChecked(c.UseUnicode);
    cbSslUnicode->setChecked(c.UseUnicode);
    // The value 1 is also the second entry of the encryption list, so both controls are filled
    // from TLS and the kind decides which of them is visible.
    cbUseSSL->setChecked(c.TLS == 1);
    cbCompression->setChecked(c.Compress);
    cbTextMode->setChecked(c.TextMode);
    edSSLKey->setText(c.SSLKey);
    edSSLCert->setText(c.SSLCert);
    edSSLCACert->setText(c.SSLCACert);
    edConsumerKey->setText(c.Client_id);
    edConsumerSecret->setText(c.Client_Secret);
    edSecurityToken->setText(c.Security_Token);
    edSmsKey->setText(c.Client_id);
    edSmsSecret->setText(c.Client_Secret);
    edSmsName->setText(c.Security_Token);
    SetComboText(cbEnvironment, c.Environment);
    cbUseBulkAPI->setChecked(c.UseBulkAPI);
    cbUseUserDefinedSQL->setChecked(c.UseUserDefinedSQL);
    (c.TableType == TTargetTableType::ttTable ? rbTable : rbProcedure)->setChecked(true);
    {
        // The parameters shown are the record's, not the driver's defaults.
        const QSignalBlocker blockDriver(cbBDEDriver);
        cbBDEDriver->setEditText(c.BDEDriver);
    }
    // Filled after the driver text, with the stored parameters, so the grid ends up with the
    // record's own rows.
    SetBDEParameterRows(gBDEParameters, c.BDEParameters);
    edQueueName->setText(c.QueueName);
    edSlemmaAppId->setText(c.Client_id);
    edSlemmaToken->setText(c.Security_Token);
    edSlemmaClientSecret->setText(c.Client_Secret);

    // Taken after the buttons are set, because Layout reads them. Their signals were blocked
    // above, so the layout has to be applied by hand here.
    const TWriterPropLayout l = Layout();
    rbProcedure->setEnabled(l.ProcedureEnabled);
    ApplyLayout(l);
    // Comes after ApplyLayout, which sets the same two buttons from LoadingMethodEnabled; placed
    // before it, this rule about the table type would be overwritten.
    rbDirectPath->setEnabled(c.TableType == TTargetTableType::ttTable);
    rbConventionalPath->setEnabled(c.TableType == TTargetTableType::ttTable);
    if (l.RefreshXmlTags)
        UpdateTagsList();
}

void TWriterPropPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A panel that is shown again starts on the first tab, whichever one was open when it was
    // hidden.
    PC->setCurrentIndex(kConnectionTypePage);
    // The widget already counts as visible inside its show event. So this call, unlike the one in
    // the constructor, also reads the widgets into FConnection and shows them again, besides
    // loading the server list that ShowConnection does not fetch.
    cbDbTypeChange();
}

TWriterPropFrm::TWriterPropFrm(QWidget* parent)
    : shell::TDlgFrm(parent, QStringLiteral("WriterPropFrm\\")) {
    setWindowTitle(tr(connmsg::kWriterPropCaption));
    Panel = new TWriterPropPanel(Panel2);
    auto* box = new QVBoxLayout(Panel2);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(Panel);
}

TWriterConnection TWriterPropFrm::Connection() const {
    // The method is const for the dialog, but the panel it points to is not: the call updates the
    // panel's record and may adjust its widgets.
    return Panel->Connection();
}

void TWriterPropFrm::SetConnection(const TWriterConnection& connection) {
    Panel->SetConnection(connection);
}

bool TWriterPropFrm::OKBtnClick() {
    // Checks the connection as read from the widgets at this moment, not the one passed to
    // SetConnection. The result is true only when no check fails.
    const std::optional<TWriterPropCheckFailure> failure =
        CheckWriterConnection(Panel->Connection(), Panel->DescriptionIsMandatory);
    if (!failure)
        return true;
    // The page is switched before the message appears, so the tab with the missing value is
    // already in front. A blank mandatory description gives page 0, a missing server page 1.
    Panel->PC->setCurrentIndex(failure->Page);
    shell::ShowError(failure->Message);
    return false;
}

}  // namespace kestrava::editor
