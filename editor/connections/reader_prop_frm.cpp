/*
 * Builds the panel on which a source connection is edited, and moves a TReaderConnection into and
 * out of its controls. The checked kind button picks a layout row, and cbDataProviderChange
 * applies it: which rows, tabs and tool-bar actions show, which connection page is current and
 * what the captions say. SetConnection stores the record in FConnection and fills the controls.
 * Connection starts from FConnection, overlays what the controls hold, using the layout row where
 * several controls share a field, and stores the result back. TReaderPropFrm puts the panel in a
 * dialog whose OK checks that record.
 */
#include "editor/connections/reader_prop_frm.h"

#include <Qsci/qsciscintilla.h>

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
#include <utility>

#include "core/tools/system.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/delimited_text.h"
#include "editor/connections/reader_prop_checks.h"
#include "editor/connections/reader_prop_messages.h"
#include "engine/metadata/timp_dm.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {

using C = TReaderControl;
using K = TDataSourceType;

// Suggestions only: the combos that offer these delimiters and quotes are editable, and Connection
// stores whatever text they hold.
const QStringList kDelimiters{",", ";", "/", "\\", "|", "TAB", "SPACE"};
const QStringList kQuotes{"'", "\""};
const QStringList kTerminators{"{CR}", "{CR}+{LF}", "{EOF}", "{LF}", "{LF}+{CR}"};
// showEvent puts this into the list of chosen terminators when that list is empty.
const QString kDefaultTerminator = QStringLiteral("{CR}+{LF}");

// A label with its buddy in one row; the row is what hides for a kind.
QWidget* Row(const QString& caption, QWidget* field, QLabel** label = nullptr) {
    // Made without a parent; the layout the row is added to gives it one. The row in turn becomes
    // the parent of the label and the field, so hiding the row hides both.
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(caption);
    text->setMinimumWidth(120);
    text->setBuddy(field);
    box->addWidget(text);
    box->addWidget(field, 1);
    // Handed out for the few captions that cbDataProviderChange rewrites for the chosen kind.
    if (label)
        *label = text;
    return row;
}

// Stacks the widgets in the order given and becomes their parent, so that a group of rows can be
// shown or hidden with one call.
QWidget* Column(std::initializer_list<QWidget*> widgets, QWidget* parent = nullptr) {
    auto* column = new QWidget(parent);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        box->addWidget(widget);
    return column;
}

QSpinBox* Spin(int minimum, int value) {
    auto* spin = new QSpinBox;
    // The range is set before the value because setValue clamps to the range in force. A caller
    // that needs a lower limit, as for a port, narrows the maximum afterwards.
    spin->setRange(minimum, 999999999);
    spin->setValue(value);
    return spin;
}

QComboBox* Combo(const QStringList& items, bool editable) {
    auto* combo = new QComboBox;
    combo->setEditable(editable);
    combo->addItems(items);
    return combo;
}

QLineEdit* Password() {
    auto* edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// A list as tall as `rows` rows of its font, so a short list never scrolls.
class TAllRowsList : public QListWidget {
  public:
    // The fixed vertical policy makes the layout keep to the height from sizeHint.
    explicit TAllRowsList(int rows) : rows_(rows) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // An empty list has no first row and sizeHintForRow gives -1, so the font height stands in.
    // With rows 18 pixels high, five rows and a frame of 1, the height is 5 * 18 + 2 = 92. The
    // width is capped at 240 so that the list does not spread.
    QSize sizeHint() const override {
        const int row = qMax(sizeHintForRow(0), fontMetrics().height());
        return {qMin(QListWidget::sizeHint().width(), 240), row * rows_ + 2 * frameWidth()};
    }
    // The same height as the hint, so a small window cannot squeeze rows away; only the width may
    // shrink, down to 80.
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

  private:
    int rows_;
};

// ">" of the move lists: the selected entries, unless the current one is
// there already; an entry is never listed twice.
void CopySelected(QListWidget* from, QListWidget* to) {
    // With no current item nothing is copied, even when entries are selected.
    const QListWidgetItem* current = from->currentItem();
    if (!current)
        return;
    const QStringList present = ListItems(to);
    if (present.contains(current->text()))
        return;
    // Walks the source from the top, so entries are appended in list order and not in the order
    // they were selected.
    for (int i = 0; i < from->count(); ++i) {
        const QListWidgetItem* item = from->item(i);
        // The target is read again for each entry. Of two selected rows with the same text, the
        // second therefore finds the first already there.
        if (item->isSelected() && !ListItems(to).contains(item->text()))
            to->addItem(item->text());
    }
}

void DeleteSelected(QListWidget* list) {
    // selectedItems returns a list of its own, so deleting while looping is fine. Deleting a
    // QListWidgetItem also takes it out of its widget.
    for (QListWidgetItem* item : list->selectedItems())
        delete item;
}

}  // namespace

// Builds the pages first, then the tabs, and checks the first kind last. That check runs
// cbDataProviderChange, which touches widgets of several pages and the tabs themselves, so none of
// them may still be missing.
TReaderPropPanel::TReaderPropPanel(QWidget* parent)
    : QWidget(parent), FimpDM(std::make_unique<TimpDM>()) {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(PageControl1);

    tsGeneral = BuildGeneralPage();
    tsODBC = BuildConnectionPage();
    tsSourceData = BuildSourceDataPage();
    tsText = BuildTextPage();
    tsRestrictions = BuildRestrictionsPage();
    tsRejected = BuildRejectedPage();
    // The tab positions are used as numbers elsewhere: kGeneralPage, kConnectionPage and
    // kSourceDataPage are 0 to 2, and cbDataProviderChange shows and hides tabs 1 to 4 by index. A
    // new tab belongs at the end, or those numbers have to change with it.
    PageControl1->addTab(tsGeneral, tr(rpmsg::kGeneralTab));
    // Has no caption yet; cbDataProviderChange sets one that names the chosen kind.
    PageControl1->addTab(tsODBC, QString());
    PageControl1->addTab(tsSourceData, tr(rpmsg::kSourceDataTab));
    PageControl1->addTab(tsText, tr(rpmsg::kTextTab));
    PageControl1->addTab(tsRestrictions, tr(rpmsg::kRestrictionsTab));
    PageControl1->addTab(tsRejected, tr(rpmsg::kRejectedTab));

    // Needs BuildSourceDataPage to have run, which creates SqlEditorFrm, and shell::dmTools to be
    // set before a panel is constructed.
    shell::dmTools->AssignKeywords(SqlEditorFrm->scp);
    ProxyPanel->hide();
    cbBasicAuthentication->hide();
    // Sets off the toggle handler from BuildGeneralPage, so the panel starts with the layout of
    // the first kind applied.
    KindButtons->button(0)->setChecked(true);
}

// Defined in this file because destroying FimpDM needs the complete TimpDM, which the header of
// shared declarations only declares.
TReaderPropPanel::~TReaderPropPanel() = default;

QWidget* TReaderPropPanel::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    DescriptionEdt = new QLineEdit;
    box->addWidget(Row(tr(rpmsg::kDescription), DescriptionEdt));
    gbKinds = new QGroupBox(tr(rpmsg::kDataSourceType));
    new QGridLayout(gbKinds);
    KindButtons = new QButtonGroup(this);
    const std::vector<TReaderKindButton>& buttons = ReaderKindButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Parented before setHidden, or a shown button would flash up as a window of its own.
        auto* button = new QRadioButton(tr(buttons[i].Caption), gbKinds);
        button->setObjectName(QString::fromLatin1(buttons[i].Name));
        button->setHidden(buttons[i].Hidden);
        button->setEnabled(!buttons[i].Disabled);
        // The id of a button is its index in ReaderKindButtons(). SelectedKind, SelectKind and
        // PlaceKindButtons all depend on this.
        KindButtons->addButton(button, int(i));
    }
    PlaceKindButtons();
    // A change of kind fires this twice: the button that gains the check applies the new layout,
    // and the one that loses it drops the listings made for the old kind.
    connect(KindButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            cbDataProviderChange();
        else
            DropListings();
    });
    box->addWidget(gbKinds, 1);
    return page;
}

// Lays out the buttons that are not hidden in three columns, filled from top to bottom. Called
// again when SelectKind reveals a hidden button, so each button is first taken out of the grid.
void TReaderPropPanel::PlaceKindButtons() {
    auto* grid = static_cast<QGridLayout*>(gbKinds->layout());
    QList<QAbstractButton*> shown;
    for (int i = 0; i < int(ReaderKindButtons().size()); ++i) {
        QAbstractButton* button = KindButtons->button(i);
        grid->removeWidget(button);
        // isHidden and not isVisible: before the window is shown no button is visible, while
        // isHidden tells only whether the button itself was hidden.
        if (!button->isHidden())
            shown << button;
    }
    // Rounds up. Seven buttons give (7 + 2) / 3 = 3 rows, and button 4 goes to row 1, column 1.
    // Without any shown button rows is 0, but then the loop does not divide by it.
    const int rows = int(shown.size() + 2) / 3;
    for (int i = 0; i < int(shown.size()); ++i)
        grid->addWidget(shown[i], i % rows, i / rows);
}

QWidget* TReaderPropPanel::BuildFilePage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    fe = new QLineEdit;
    feBrowse = new QPushButton(QStringLiteral("..."));
    feBrowse->setToolTip(tr(rpmsg::kChooseFile));
    auto* fileRow = new QWidget;
    auto* fileBox = new QHBoxLayout(fileRow);
    fileBox->setContentsMargins(0, 0, 0, 0);
    fileBox->addWidget(Row(tr(rpmsg::kFileName), fe), 1);
    fileBox->addWidget(feBrowse);
    box->addWidget(fileRow);
    connect(feBrowse, &QPushButton::clicked, this, &TReaderPropPanel::ChooseFile);

    cbFileUseMask = new QCheckBox(tr(rpmsg::kUseFilesMask));
    edFileMask = new QLineEdit;
    // The check box and its edit share one widget, so the layout row shows or hides the mask as a
    // unit.
    fileMaskRow_ = new QWidget;
    auto* maskBox = new QHBoxLayout(fileMaskRow_);
    maskBox->setContentsMargins(0, 0, 0, 0);
    maskBox->addWidget(cbFileUseMask);
    maskBox->addWidget(edFileMask, 1);
    box->addWidget(fileMaskRow_);

    gbAccessVersion = new QGroupBox(tr(rpmsg::kVersion));
    // The index is stored as the TAccessVersion, so the order of the items has to match that
    // enumeration.
    cbAccessVersion = Combo({tr(rpmsg::kAccess2003), tr(rpmsg::kAccess2007)}, false);
    (new QHBoxLayout(gbAccessVersion))->addWidget(cbAccessVersion);
    box->addWidget(gbAccessVersion);

    cbTableTag = Combo({}, true);
    cbRecordTag = Combo({}, true);
    cbTransformXML = new QCheckBox(tr(rpmsg::kTransformXML));
    cbIgnoreTags = new QCheckBox(tr(rpmsg::kIgnoreTags));
    xmlRows_ = Column({Row(tr(rpmsg::kTableTag), cbTableTag), Row(tr(rpmsg::kRecordTag), cbRecordTag),
                       cbTransformXML, cbIgnoreTags});
    box->addWidget(xmlRows_);
    // clicked and not toggled: it fires for the user only, so filling the check box in
    // SetConnection does not run TransformXMLClick.
    connect(cbTransformXML, &QCheckBox::clicked, this, &TReaderPropPanel::TransformXMLClick);

    cbFileSubdirectories = new QCheckBox(tr(rpmsg::kSearchInSubdirectories));
    cbFileUnicode = new QCheckBox(tr(rpmsg::kUseUnicode));
    cbReduceMemory = new QCheckBox(tr(rpmsg::kReduceMemory));
    box->addWidget(cbFileSubdirectories);
    box->addWidget(cbFileUnicode);
    box->addWidget(cbReduceMemory);
    // An empty slot at first. PlaceLinesToSkip moves the "Lines to Skip:" box here for kinds that
    // show it on the connection page.
    linesOnConnection_ = new QVBoxLayout;
    box->addLayout(linesOnConnection_);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildDirectoryPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    de = new QLineEdit;
    deBrowse = new QPushButton(QStringLiteral("..."));
    deBrowse->setToolTip(tr(rpmsg::kChooseDirectory));
    auto* dirRow = new QWidget;
    auto* dirBox = new QHBoxLayout(dirRow);
    dirBox->setContentsMargins(0, 0, 0, 0);
    dirBox->addWidget(Row(tr(rpmsg::kDirectoryName), de), 1);
    dirBox->addWidget(deBrowse);
    box->addWidget(dirRow);
    connect(deBrowse, &QPushButton::clicked, this, &TReaderPropPanel::ChooseDirectory);
    cbDirSubdirectories = new QCheckBox(tr(rpmsg::kSearchInSubdirectories));
    box->addWidget(cbDirSubdirectories);
    cbDirUseMask = new QCheckBox(tr(rpmsg::kUseFilesMask));
    edDirMask = new QLineEdit;
    dirMaskRow_ = new QWidget;
    auto* maskBox = new QHBoxLayout(dirMaskRow_);
    maskBox->setContentsMargins(0, 0, 0, 0);
    maskBox->addWidget(cbDirUseMask);
    maskBox->addWidget(edDirMask, 1);
    box->addWidget(dirMaskRow_);
    cbReadFileContent = new QCheckBox(tr(rpmsg::kReadFileContent));
    box->addWidget(cbReadFileContent);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildServerPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    // Serves the kinds that name a server as well as those that keep something else there;
    // cbDataProviderChange sets its caption through Label9 and its items by kind.
    cbODBC = Combo({}, true);
    serverRow_ = Row(tr(rpmsg::kServer), cbODBC, &Label9);
    box->addWidget(serverRow_);
    DatabaseEd = Combo({}, true);
    sbRefresh = new QPushButton(tr(rpmsg::kRefresh));
    sbRefresh->setToolTip(tr(rpmsg::kRefreshDatabases));
    databaseRow_ = new QWidget;
    auto* dbBox = new QHBoxLayout(databaseRow_);
    dbBox->setContentsMargins(0, 0, 0, 0);
    dbBox->addWidget(Row(tr(rpmsg::kDatabase), DatabaseEd, &DatabaseLbl), 1);
    dbBox->addWidget(sbRefresh);
    box->addWidget(databaseRow_);
    lblDatabaseList = TConnectionList::NewStatusLabel("lblDatabaseList");
    box->addWidget(lblDatabaseList);
    // Given the combo to fill and the label for its status; the panel is its parent and deletes
    // it.
    DatabaseList = new TConnectionList(DatabaseEd, lblDatabaseList, this);
    connect(sbRefresh, &QPushButton::clicked, this, &TReaderPropPanel::RefreshDatabasesClick);
    cbDisableBulkFetch = new QCheckBox(tr(rpmsg::kDisableBulkFetch));
    box->addWidget(cbDisableBulkFetch);
    sePort = Spin(0, 0);
    // Spin allows nine digits, but a TCP port ends at 65535.
    sePort->setMaximum(65535);
    edResponseFile = new QLineEdit;
    responseFileRow_ = Row(tr(rpmsg::kResponseFile), edResponseFile);
    PanelPort = Column({Row(tr(rpmsg::kPort), sePort), responseFileRow_});
    box->addWidget(PanelPort);
    cbServerUnicode = new QCheckBox(tr(rpmsg::kUseUnicode));
    box->addWidget(cbServerUnicode);
    edEmail = new QLineEdit;
    edSearchString = new QLineEdit;
    brightpearlRows_ =
        Column({Row(tr(rpmsg::kEmail), edEmail), Row(tr(rpmsg::kSearchString), edSearchString)});
    box->addWidget(brightpearlRows_);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildGooglePage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    // Its text becomes both Table and Tables of a Google source, so the list on the Source Data
    // page plays no part for that kind.
    cbSpreadsheet = Combo({}, true);
    seSheetNo = Spin(0, 0);
    edGoogleClientId = new QLineEdit;
    edGoogleClientSecret = Password();
    btnGoogleAuthorize = new QPushButton(tr(rpmsg::kAuthorize));
    box->addWidget(Row(tr(rpmsg::kSpreadsheetName), cbSpreadsheet));
    lblSpreadsheetList = TConnectionList::NewStatusLabel("lblSpreadsheetList");
    box->addWidget(lblSpreadsheetList);
    SpreadsheetList = new TConnectionList(cbSpreadsheet, lblSpreadsheetList, this);
    box->addWidget(Row(tr(rpmsg::kSheetNumber), seSheetNo));
    box->addWidget(Row(tr(rpmsg::kClientId), edGoogleClientId));
    box->addWidget(Row(tr(rpmsg::kClientSecret), edGoogleClientSecret));
    box->addWidget(btnGoogleAuthorize, 0, Qt::AlignLeft);
    connect(btnGoogleAuthorize, &QPushButton::clicked, this,
            &TReaderPropPanel::GoogleAuthorizeClick);
    // "Lines to Skip:" joins here for Google sources.
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildSalesforcePage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    edConsumerKey = new QLineEdit;
    edConsumerSecret = Password();
    edSecurityToken = Password();
    // Offers the production and the sandbox login address, and stays editable for another one.
    cbEnvironment = Combo({QStringLiteral("https://login.salesforce.com"),
                           QStringLiteral("https://test.salesforce.com")},
                          true);
    cbUseQueryAll = new QCheckBox(tr(rpmsg::kUseQueryAll));
    box->addWidget(Row(tr(rpmsg::kConsumerKey), edConsumerKey));
    box->addWidget(Row(tr(rpmsg::kConsumerSecret), edConsumerSecret));
    box->addWidget(Row(tr(rpmsg::kSecurityToken), edSecurityToken));
    box->addWidget(Row(tr(rpmsg::kEnvironment), cbEnvironment));
    box->addWidget(cbUseQueryAll);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildSlemmaPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    cbSlemmaSource = Combo({}, true);
    btnSlemmaAuthorize = new QPushButton(tr(rpmsg::kAuthorize));
    edSlemmaAppId = new QLineEdit(page);
    edSlemmaClientSecret = Password();
    // Password() makes the edit without a parent and no layout takes it in here, so the page is
    // made its parent by hand. Otherwise nothing would delete it.
    edSlemmaClientSecret->setParent(page);
    edSlemmaToken = Password();
    edSlemmaToken->setParent(page);
    // The application credentials and the token are kept, not shown.
    edSlemmaAppId->hide();
    // Although hidden, these edits carry data: SetConnection fills them and Connection reads them
    // back for the kinds whose client values come from this page.
    edSlemmaClientSecret->hide();
    edSlemmaToken->hide();
    box->addWidget(Row(tr(rpmsg::kSlemmaDataSource), cbSlemmaSource));
    lblSlemmaList = TConnectionList::NewStatusLabel("lblSlemmaList");
    box->addWidget(lblSlemmaList);
    SlemmaList = new TConnectionList(cbSlemmaSource, lblSlemmaList, this);
    box->addWidget(btnSlemmaAuthorize, 0, Qt::AlignLeft);
    connect(btnSlemmaAuthorize, &QPushButton::clicked, this,
            &TReaderPropPanel::SlemmaAuthorizeClick);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildActiveDirectoryPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    cbADUseMask = new QCheckBox(tr(rpmsg::kUseADMask));
    edADMask = new QLineEdit;
    auto* maskRow = new QWidget;
    auto* maskBox = new QHBoxLayout(maskRow);
    maskBox->setContentsMargins(0, 0, 0, 0);
    maskBox->addWidget(cbADUseMask);
    maskBox->addWidget(edADMask, 1);
    box->addWidget(maskRow);
    auto* group = new QGroupBox(tr(rpmsg::kADSourceIs));
    auto* groupBox = new QVBoxLayout(group);
    rgADSource = new QButtonGroup(this);
    const char* sources[] = {rpmsg::kADUsers, rpmsg::kADGroups, rpmsg::kADComputers,
                             rpmsg::kADUserGroups, rpmsg::kADGroupMembers};
    // The button ids 0 to 4 are the values stored in ADSource, so the order of `sources` is part
    // of the saved data.
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(tr(sources[i]));
        rgADSource->addButton(button, i);
        groupBox->addWidget(button);
    }
    // The default is the third entry, computers. It also stays when a record holds an ADSource
    // that matches no button.
    rgADSource->button(2)->setChecked(true);
    box->addWidget(group);
    box->addStretch();
    // textEdited fires for typing only. A mask that SetConnection fills in does not start
    // ApplyTablesMask.
    connect(edADMask, &QLineEdit::textEdited, this, &TReaderPropPanel::ApplyTablesMask);
    return page;
}

QWidget* TReaderPropPanel::BuildConnectionPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    tbODBC = BuildToolBar(tbODBCTools);
    box->addWidget(tbODBC);

    // The pages are added in the order of TConnectionPage, whose value is used as the stack index.
    // PlaceLinesToSkip also reaches the Google page as widget 4: file 0, directory 1, connection
    // string 2, server 3, Google 4. A page inserted among them would shift both.
    pcConnection = new QStackedWidget;
    pcConnection->addWidget(BuildFilePage());
    pcConnection->addWidget(BuildDirectoryPage());
    {
        auto* memoPage = new QWidget;
        auto* memoBox = new QVBoxLayout(memoPage);
        mOleDbConnection = new QPlainTextEdit;
        mOleDbConnection->setObjectName(QStringLiteral("mOleDbConnection"));
        // A connection string holds no tabs: Tab goes on, as in its siblings.
        mOleDbConnection->setTabChangesFocus(true);
        auto* label = new QLabel(tr(rpmsg::kConnectionString));
        label->setBuddy(mOleDbConnection);
        memoBox->addWidget(label);
        memoBox->addWidget(mOleDbConnection, 1);
        pcConnection->addWidget(memoPage);
    }
    pcConnection->addWidget(BuildServerPage());
    pcConnection->addWidget(BuildGooglePage());
    {
        auto* urlPage = new QWidget;
        auto* urlBox = new QVBoxLayout(urlPage);
        edUrl = new QLineEdit;
        btnOpenUrl = new QPushButton(tr(rpmsg::kOpen));
        auto* row = new QWidget;
        auto* rowBox = new QHBoxLayout(row);
        rowBox->setContentsMargins(0, 0, 0, 0);
        rowBox->addWidget(Row(tr(rpmsg::kSourceUrl), edUrl), 1);
        rowBox->addWidget(btnOpenUrl);
        urlBox->addWidget(row);
        urlBox->addStretch();
        connect(btnOpenUrl, &QPushButton::clicked, this, &TReaderPropPanel::OpenUrlClick);
        pcConnection->addWidget(urlPage);
    }
    pcConnection->addWidget(BuildSalesforcePage());
    {
        auto* bdePage = new QWidget;
        auto* bdeBox = new QVBoxLayout(bdePage);
        cbBDEDriver = Combo({}, true);
        gBDEParameters = NewBDEParameterGrid();
        bdeBox->addWidget(Row(tr(rpmsg::kDriver), cbBDEDriver));
        bdeBox->addWidget(gBDEParameters, 1);
        // Picking a driver runs BDEDriverChange; SetConnection blocks this signal while it fills
        // in a stored driver.
        connect(cbBDEDriver, &QComboBox::currentIndexChanged, this,
                &TReaderPropPanel::BDEDriverChange);
        pcConnection->addWidget(bdePage);
    }
    {
        auto* queuePage = new QWidget;
        auto* queueBox = new QVBoxLayout(queuePage);
        edQueueName = new QLineEdit;
        queueBox->addWidget(Row(tr(rpmsg::kQueueName), edQueueName));
        queueBox->addStretch();
        pcConnection->addWidget(queuePage);
    }
    pcConnection->addWidget(BuildSlemmaPage());
    pcConnection->addWidget(BuildActiveDirectoryPage());
    // The pages' rows line up with the rows below the stack.
    for (int i = 0; i < pcConnection->count(); ++i) {
        if (QLayout* pageBox = pcConnection->widget(i)->layout())
            pageBox->setContentsMargins(0, 0, 0, 0);
    }
    // Kept so that FitConnectionStack can later move the stretch between the page stack and the
    // space below the last row.
    connectionBox_ = box;
    box->addWidget(pcConnection, 1);

    edUserName = new QLineEdit;
    edPassword = Password();
    // The item order is stored: Connection saves the index plus 1 as TLS, so the four entries
    // stand for 1 to 4.
    cbEncryption = Combo({tr(rpmsg::kNoTLS), tr(rpmsg::kExplicitTLS), tr(rpmsg::kImplicitTLS),
                          tr(rpmsg::kRequireTLS)},
                         false);
    userRow_ = Row(tr(rpmsg::kUserName), edUserName, &Label19);
    encryptionRow_ = Row(tr(rpmsg::kEncryption), cbEncryption);
    PasswordPanel =
        Column({userRow_, Row(tr(rpmsg::kPassword), edPassword), encryptionRow_});
    box->addWidget(PasswordPanel);

    cbUseSSL = new QCheckBox(tr(rpmsg::kUseSSL));
    edSSLKey = new QLineEdit;
    edSSLCert = new QLineEdit;
    edSSLCACert = new QLineEdit;
    // The box and the three key and certificate rows are shown or hidden together with the server
    // page's Unicode box.
    sslRows_ = Column({cbUseSSL, Row(tr(rpmsg::kSSLKey), edSSLKey),
                       Row(tr(rpmsg::kSSLCert), edSSLCert), Row(tr(rpmsg::kSSLCACert), edSSLCACert)});
    box->addWidget(sslRows_);
    cbCompression = new QCheckBox(tr(rpmsg::kUseCompression));
    box->addWidget(cbCompression);
    seTimeout = Spin(0, 0);
    timeoutRow_ = Row(tr(rpmsg::kTimeout), seTimeout);
    box->addWidget(timeoutRow_);

    edProxyServer = new QLineEdit;
    seProxyPort = Spin(0, 0);
    seProxyPort->setMaximum(65535);
    edProxyUserName = new QLineEdit;
    edProxyPassword = Password();
    ProxyPanel = Column({Row(tr(rpmsg::kProxyServer), edProxyServer),
                         Row(tr(rpmsg::kPort), seProxyPort),
                         Row(tr(rpmsg::kUserName), edProxyUserName),
                         Row(tr(rpmsg::kProxyPassword), edProxyPassword)});
    box->addWidget(ProxyPanel);
    cbBasicAuthentication = new QCheckBox(tr(rpmsg::kBasicAuthentication));
    box->addWidget(cbBasicAuthentication);
    // Must stay the last item of the layout: FitConnectionStack finds it as count() - 1 and gives
    // it the spare room when the page has no growing widget.
    box->addStretch(0);
    return page;
}

QWidget* TReaderPropPanel::BuildSourceDataPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    atb1 = BuildToolBar(atb1Tools);
    box->addWidget(atb1);
    gbSourceIs = new QGroupBox(tr(rpmsg::kSourceIs));
    auto* sourceBox = new QHBoxLayout(gbSourceIs);
    rbOdbcTables = new QRadioButton(tr(rpmsg::kTables));
    rbOdbcStatemet = new QRadioButton(tr(rpmsg::kSelectStatement));
    // Checked before the toggle is connected, because ApplySourceIs uses `pc`, which is created
    // only further down.
    rbOdbcTables->setChecked(true);
    sourceBox->addWidget(rbOdbcTables);
    sourceBox->addWidget(rbOdbcStatemet);
    sourceBox->addStretch();
    box->addWidget(gbSourceIs);
    // One connection is enough for the pair: the two buttons exclude each other, so this one
    // toggles whenever the choice changes.
    connect(rbOdbcTables, &QRadioButton::toggled, this, [this] { ApplySourceIs(); });

    // Page 0 holds the table lists and page 1 the statement editor; ApplySourceIs switches by
    // these numbers.
    pc = new QStackedWidget;
    auto* lists = new QWidget;
    auto* grid = new QGridLayout(lists);
    grid->setContentsMargins(0, 0, 0, 0);
    JvIncSearch = new QLineEdit;
    tablesSearchRow_ = Row(tr(rpmsg::kSearch), JvIncSearch);
    grid->addWidget(tablesSearchRow_, 0, 0);
    lbAlTables = new QListWidget;
    lbAlTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbSourceTables = new QListWidget;
    lbSourceTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* allLabel = new QLabel(tr(rpmsg::kAllTables));
    allLabel->setBuddy(lbAlTables);
    auto* sourceLabel = new QLabel(tr(rpmsg::kSourceTables));
    sourceLabel->setBuddy(lbSourceTables);
    grid->addWidget(allLabel, 1, 0);
    grid->addWidget(sourceLabel, 1, 2);
    grid->addWidget(lbAlTables, 2, 0);
    grid->addWidget(lbSourceTables, 2, 2);
    btnAddTable = new QPushButton(QStringLiteral(">"));
    btnRemoveTable = new QPushButton(QStringLiteral("<"));
    btnAddAllTables = new QPushButton(QStringLiteral(">>"));
    btnRemoveAllTables = new QPushButton(QStringLiteral("<<"));
    auto* moves = Column({btnAddTable, btnRemoveTable, btnAddAllTables, btnRemoveAllTables});
    grid->addWidget(moves, 2, 1, Qt::AlignVCenter);
    cbShowSystemTables = new QCheckBox(tr(rpmsg::kShowSystemTables));
    grid->addWidget(cbShowSystemTables, 3, 0);
    cbUseTablesMask = new QCheckBox(tr(rpmsg::kUseTablesMask));
    edTablesMask = new QLineEdit;
    auto* maskRow = new QWidget;
    auto* maskBox = new QHBoxLayout(maskRow);
    maskBox->setContentsMargins(0, 0, 0, 0);
    maskBox->addWidget(cbUseTablesMask);
    maskBox->addWidget(edTablesMask, 1);
    grid->addWidget(maskRow, 4, 0, 1, 3);
    pc->addWidget(lists);
    SqlEditorFrm = new shell::TTextEditorFrame;
    SqlEditorFrm->tbSqlBuilder->setVisible(true);
    pc->addWidget(SqlEditorFrm);
    box->addWidget(pc, 1);
    // Under both the lists and the statement: "Browse Data" lists from either.
    lblTablesList = TConnectionList::NewStatusLabel("lblTablesList");
    box->addWidget(lblTablesList);
    // Has no combo to fill. The names arrive through Listed, are kept whole in `lb`, and go on
    // from there to the search and the mask.
    TablesList = new TConnectionList(nullptr, lblTablesList, this);
    connect(TablesList, &TConnectionList::Listed, this, [this](const QStringList& names) {
        lb = names;
        ApplyIncrementalSearch();
        ApplyTablesMask();
    });
    connect(TablesList, &TConnectionList::Finished, this, [this](const QString& error) {
        // exchange clears the wish whatever the outcome, so a failed listing cannot open the
        // browser after a later refresh. The browser opens only if it was asked for and no error
        // is reported.
        if (std::exchange(browseWanted_, false) && error.isEmpty())
            OpenTableBrowser();
    });

    connect(btnAddTable, &QPushButton::clicked, this, &TReaderPropPanel::AddSelectedTables);
    connect(lbAlTables, &QListWidget::itemDoubleClicked, this,
            &TReaderPropPanel::AddSelectedTables);
    connect(btnRemoveTable, &QPushButton::clicked, this, &TReaderPropPanel::RemoveSelectedTables);
    connect(lbSourceTables, &QListWidget::itemDoubleClicked, this,
            &TReaderPropPanel::RemoveSelectedTables);
    // Takes over what lbAlTables holds at the click, whether or not it is selected.
    connect(btnAddAllTables, &QPushButton::clicked, this,
            [this] { SetListItems(lbSourceTables, ListItems(lbAlTables)); });
    connect(btnRemoveAllTables, &QPushButton::clicked, lbSourceTables, &QListWidget::clear);
    connect(JvIncSearch, &QLineEdit::textChanged, this, &TReaderPropPanel::ApplyIncrementalSearch);
    // Like the edit below, the check box reacts to the user only, so loading a record does not
    // apply the mask through these signals.
    connect(cbUseTablesMask, &QCheckBox::clicked, this, &TReaderPropPanel::ApplyTablesMask);
    connect(edTablesMask, &QLineEdit::textEdited, this, &TReaderPropPanel::ApplyTablesMask);
    connect(SqlEditorFrm->tbSqlBuilder, &QAction::triggered, this,
            &TReaderPropPanel::SqlBuilderClick);
    return page;
}

QWidget* TReaderPropPanel::BuildTextPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* format = new QGroupBox(tr(rpmsg::kSourceFileIs));
    auto* formatBox = new QHBoxLayout(format);
    rbFixed = new QRadioButton(tr(rpmsg::kFixed));
    rbDelimited = new QRadioButton(tr(rpmsg::kDelimited));
    rbFixed->setChecked(true);
    formatBox->addWidget(rbFixed);
    formatBox->addWidget(rbDelimited);
    formatBox->addStretch();
    box->addWidget(format);
    cbDataDelimeter = Combo(kDelimiters, true);
    cbDataQuote = Combo(kQuotes, true);
    // Saved by index as the TZubFileEncoding, so entries must keep their positions.
    cbFileEncoding = Combo({QStringLiteral("Auto"), QStringLiteral("Ansi"), QStringLiteral("UTF-8"),
                            QStringLiteral("UTF-16LE "), QStringLiteral("UTF-16BE")},
                           false);
    box->addWidget(Row(tr(rpmsg::kDelimiter), cbDataDelimeter));
    box->addWidget(Row(tr(rpmsg::kTextQualifier), cbDataQuote));
    box->addWidget(Row(tr(rpmsg::kFileEncoding), cbFileEncoding));

    gbLines = new QGroupBox(tr(rpmsg::kLinesToSkip));
    seHeader = Spin(0, 0);
    seFooter = Spin(0, 0);
    auto* linesBox = new QHBoxLayout(gbLines);
    linesBox->addWidget(Row(tr(rpmsg::kHeader), seHeader));
    linesBox->addWidget(Row(tr(rpmsg::kFooter), seFooter));
    // The usual place of gbLines. The layout stays when the box moves to the connection page, so
    // PlaceLinesToSkip can bring it back to the same spot.
    linesOnText_ = new QVBoxLayout;
    linesOnText_->addWidget(gbLines);
    box->addLayout(linesOnText_);

    auto* pivot = new QGroupBox;
    cbCrossTable = new QCheckBox(tr(rpmsg::kPivotTable));
    // These count from 1, unlike the header and footer lines, where 0 means that nothing is
    // skipped.
    seFirstField = Spin(1, 1);
    seBlocks = Spin(1, 1);
    seBlockLength = Spin(1, 1);
    // The check box above the fields it switches on: beside them its long
    // caption ran into the first one.
    auto* pivotBox = new QVBoxLayout(pivot);
    pivotBox->addWidget(cbCrossTable);
    auto* pivotFields = new QHBoxLayout;
    // The first entry spells out std::pair, which gives the list its element type; the other two
    // are converted to it.
    for (const auto& [caption, spin] : {std::pair{rpmsg::kFirstField, seFirstField},
                                        {rpmsg::kBlocks, seBlocks},
                                        {rpmsg::kBlockLength, seBlockLength}}) {
        auto* label = new QLabel(tr(caption));
        label->setBuddy(spin);
        pivotFields->addWidget(label);
        pivotFields->addWidget(spin, 1);
        pivotFields->addSpacing(12);
    }
    pivotBox->addLayout(pivotFields);
    box->addWidget(pivot);

    cbTextUseMask = new QCheckBox(tr(rpmsg::kUseFilesMask));
    edTextMask = new QLineEdit;
    auto* maskRow = new QWidget;
    auto* maskBox = new QHBoxLayout(maskRow);
    maskBox->setContentsMargins(0, 0, 0, 0);
    maskBox->addWidget(cbTextUseMask);
    maskBox->addWidget(edTextMask, 1);
    box->addWidget(maskRow);

    auto* terminators = new QGroupBox(tr(rpmsg::kLineTerminators));
    auto* termBox = new QHBoxLayout(terminators);
    lbAllTerminators = new TAllRowsList(int(kTerminators.size()));
    lbAllTerminators->addItems(kTerminators);
    lbSelTerminators = new TAllRowsList(int(kTerminators.size()));
    // Starts with the full set chosen. SetConnection replaces it with the terminators of the
    // record.
    lbSelTerminators->addItems(kTerminators);
    btnAddTerminator = new QPushButton(QStringLiteral(">"));
    btnRemoveTerminator = new QPushButton(QStringLiteral("<"));
    termBox->addWidget(lbAllTerminators);
    termBox->addWidget(Column({btnAddTerminator, btnRemoveTerminator}));
    termBox->addWidget(lbSelTerminators);
    termBox->addStretch(1);
    box->addWidget(terminators);
    // The button and a double click do the same on either side. Neither list is sorted, so the
    // chosen terminators are saved in the order shown.
    connect(btnAddTerminator, &QPushButton::clicked, this,
            [this] { CopySelected(lbAllTerminators, lbSelTerminators); });
    connect(lbAllTerminators, &QListWidget::itemDoubleClicked, this,
            [this] { CopySelected(lbAllTerminators, lbSelTerminators); });
    connect(btnRemoveTerminator, &QPushButton::clicked, this,
            [this] { DeleteSelected(lbSelTerminators); });
    connect(lbSelTerminators, &QListWidget::itemDoubleClicked, this,
            [this] { DeleteSelected(lbSelTerminators); });

    cbTextSubdirectories = new QCheckBox(tr(rpmsg::kSearchInSubdirectories));
    box->addWidget(cbTextSubdirectories);
    box->addStretch(1);
    return page;
}

// Limits how many tables and how many records of each are read. The two pairs of radio buttons are
// independent because Qt groups radio buttons by their parent, and the records pair sits in a
// group box of its own.
QWidget* TReaderPropPanel::BuildRestrictionsPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* group = new QGroupBox(tr(rpmsg::kWhenReading));
    auto* groupBox = new QGridLayout(group);
    rbReadAllTables = new QRadioButton(tr(rpmsg::kReadEveryTable));
    rbReadFirstTables = new QRadioButton(tr(rpmsg::kReadFirst));
    seTablesToRead = Spin(1, 1);
    rbReadAllTables->setChecked(true);
    groupBox->addWidget(rbReadAllTables, 0, 0, 1, 3);
    groupBox->addWidget(rbReadFirstTables, 1, 0);
    groupBox->addWidget(seTablesToRead, 1, 1);
    groupBox->addWidget(new QLabel(tr(rpmsg::kTablesFilesMessages)), 1, 2);
    // Nested in the outer group but hidden on its own, for kinds without a limit on records.
    gbRecords = new QGroupBox(tr(rpmsg::kFromEveryTable));
    auto* recordsBox = new QGridLayout(gbRecords);
    rbReadAllData = new QRadioButton(tr(rpmsg::kReadAllData));
    rbReadFirstData = new QRadioButton(tr(rpmsg::kReadFirst));
    seRecordsToRead = Spin(1, 1);
    rbReadAllData->setChecked(true);
    recordsBox->addWidget(rbReadAllData, 0, 0, 1, 3);
    recordsBox->addWidget(rbReadFirstData, 1, 0);
    recordsBox->addWidget(seRecordsToRead, 1, 1);
    recordsBox->addWidget(new QLabel(tr(rpmsg::kRecordsLines)), 1, 2);
    groupBox->addWidget(gbRecords, 2, 0, 1, 3);
    box->addWidget(group);
    box->addStretch();
    return page;
}

QWidget* TReaderPropPanel::BuildRejectedPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    // Separate from the delimiter and quote on the text page: these two are saved as RDelimiter
    // and RQuote.
    cbRDelimeter = Combo(kDelimiters, true);
    cbRQuote = Combo(kQuotes, true);
    cbRIncludeReaderName = new QCheckBox(tr(rpmsg::kIncludeReaderName));
    box->addWidget(Row(tr(rpmsg::kDelimiter), cbRDelimeter));
    box->addWidget(Row(tr(rpmsg::kTextQualifier), cbRQuote));
    box->addWidget(cbRIncludeReaderName);
    box->addStretch();
    return page;
}

// Empty when no button is checked, which happens after SelectKind got a kind without a button, as
// checkedId is then -1.
std::optional<TDataSourceType> TReaderPropPanel::SelectedKind() const {
    const int id = KindButtons->checkedId();
    if (id < 0)
        return std::nullopt;
    return ReaderKindButtons()[std::size_t(id)].Kind;
}

// Checks the button of `kind`, or clears the choice when there is no kind or no button for it.
// Checking a button that was not checked also applies its layout through the toggle handler.
// Clearing only drops the listings; the last layout stays on screen.
void TReaderPropPanel::SelectKind(std::optional<TDataSourceType> kind) {
    const std::optional<int> index = kind ? ReaderKindButtonIndex(*kind) : std::nullopt;
    if (!index) {
        // An exclusive group cannot lose its last checked button otherwise.
        KindButtons->setExclusive(false);
        if (QAbstractButton* checked = KindButtons->checkedButton())
            checked->setChecked(false);
        KindButtons->setExclusive(true);
        return;
    }
    QAbstractButton* button = KindButtons->button(*index);
    button->setChecked(true);
    // A stored connection may be of a kind whose button is normally hidden. The button is then
    // revealed, and the grid is laid out again to make room for it.
    if (button->isHidden()) {
        button->show();
        PlaceKindButtons();
    }
}

// Kinds without a button are passed over. A checked button stays checked when it is disabled;
// SelectEnabledKind moves the choice away from it.
void TReaderPropPanel::SetKindsEnabled(std::initializer_list<TDataSourceType> kinds,
                                       bool enabled) {
    for (const TDataSourceType kind : kinds)
        if (const std::optional<int> index = ReaderKindButtonIndex(kind))
            KindButtons->button(*index)->setEnabled(enabled);
}

// Returns the kind that had to be given up, so the caller can tell whether the choice changed;
// empty means that nothing was done.
std::optional<TDataSourceType> TReaderPropPanel::SelectEnabledKind() {
    const QAbstractButton* checked = KindButtons->checkedButton();
    if (!checked || checked->isEnabled())
        return std::nullopt;
    const std::optional<TDataSourceType> given = SelectedKind();
    // Takes the first button, in the order they were added, that the user could have clicked.
    // Checking it unchecks the disabled one and applies the new layout.
    for (QAbstractButton* button : KindButtons->buttons()) {
        if (button->isEnabled() && !button->isHidden()) {
            button->setChecked(true);
            return given;
        }
    }
    // No usable button is left, so the choice is cleared instead.
    SelectKind(std::nullopt);
    return given;
}

// Without a checked button the row of kReaderKindWithoutButton applies, so that kind needs a row
// of its own: Connection uses the result without testing it for null.
const TReaderKindLayout* TReaderPropPanel::Layout() const {
    return ReaderKindLayout(SelectedKind().value_or(kReaderKindWithoutButton));
}

// A kind that has no layout row shows none of the optional controls.
bool TReaderPropPanel::Shows(TReaderControl control) const {
    const TReaderKindLayout* row = Layout();
    return row && row->Shows(control);
}

void TReaderPropPanel::ApplySourceIs() { pc->setCurrentIndex(rbOdbcTables->isChecked() ? 0 : 1); }

// There is a single "Lines to Skip:" box, moved between the pages, so its two spin boxes keep
// their values and Connection reads them from one place.
void TReaderPropPanel::PlaceLinesToSkip(bool onConnectionPage) {
    QVBoxLayout* target = onConnectionPage ? linesOnConnection_ : linesOnText_;
    // Adding a widget to a second layout takes it out of the first. If the box is already in the
    // target it stays where it is.
    if (target->indexOf(gbLines) < 0)
        target->addWidget(gbLines);
    // Google's sub-page has no place of its own: the file page's slot is
    // shown under the sheet controls by moving it there.
    if (onConnectionPage && Layout()->Page == TConnectionPage::Google) {
        auto* googleBox = static_cast<QVBoxLayout*>(pcConnection->widget(4)->layout());
        // count() - 1 is the position of the closing stretch, so the box lands under the last row
        // and not below the empty space.
        googleBox->insertWidget(googleBox->count() - 1, gbLines);
    }
}

// The same actions exist on the tool bars of the connection and the source data page. The member
// pointer names one action and switches it on both, so they cannot differ.
void TReaderPropPanel::SetToolsVisible(TReaderControl control, QAction* TListTools::* action) {
    const bool shown = Shows(control);
    (tbODBCTools.*action)->setVisible(shown);
    (atb1Tools.*action)->setVisible(shown);
}

// Applies the layout row of the checked kind to the panel. Runs when a kind is checked and again
// from showEvent, so it has to give the same result when repeated. It reads the stored server and
// database from FConnection, which SetConnection therefore sets before it selects the kind.
void TReaderPropPanel::cbDataProviderChange() {
    const std::optional<TDataSourceType> kind = SelectedKind();
    if (!kind)
        return;
    // Used without a null test: each kind that has a button needs a row in the layout table.
    const TReaderKindLayout& row = *ReaderKindLayout(*kind);
    auto show = [&row](QWidget* widget, TReaderControl control) {
        widget->setVisible(row.Shows(control));
    };
    // With TabsHidden set this method leaves the visibility of the tabs alone, here and for tabs 1
    // and 2 below.
    if (!TabsHidden) {
        PageControl1->setTabVisible(3, row.Shows(C::TextTab));
        PageControl1->setTabVisible(4, row.Shows(C::RestrictionsTab));
    }
    show(xmlRows_, C::XMLControls);
    show(cbReduceMemory, C::ReduceMemory);
    show(gbLines, C::LinesToSkip);
    show(userRow_, C::UserName);
    show(cbReadFileContent, C::ReadFileContent);
    show(cbFileSubdirectories, C::FileSubdirectories);
    show(cbDirSubdirectories, C::DirectorySubdirectories);
    // An empty label means that the row has no server caption of its own; the previous text then
    // stays.
    if (!row.ServerLabel.isEmpty())
        Label9->setText(row.ServerLabel);
    DatabaseLbl->setText(row.DatabaseLabel);
    Label19->setText(row.UserLabel);

    // A row marked KeepsStoredKind shares its button with other kinds, so the kind already in the
    // record must survive.
    if (!row.KeepsStoredKind)
        FConnection.ConnectionType = *kind;
    PageControl1->setTabText(1, row.Caption);
    // Decides where the proposals for the server box come from. In the fixed and the computer name
    // case the stored server is set again after the items, so that filling the list does not
    // change the entry.
    switch (row.ServerList) {
        case TServerList::Metadata:
            FillServersList();
            break;
        case TServerList::Fixed:
            SetComboItems(cbODBC, row.ServerItems);
            cbODBC->setCurrentText(FConnection.Server);
            break;
        case TServerList::ComputerName:
            SetComboItems(cbODBC, {ComputerName()});
            cbODBC->setCurrentText(FConnection.Server);
            break;
        case TServerList::None:
            // Removes the proposals of the kind before, as the box is used for free text now.
            if (row.ServerIsPlainEdit)
                SetComboItems(cbODBC, {});
            break;
    }
    // For kinds whose database is chosen from a fixed list; the stored choice is set after the
    // items here too.
    if (!row.DatabaseItems.isEmpty()) {
        SetComboItems(DatabaseEd, row.DatabaseItems);
        DatabaseEd->setCurrentText(FConnection.DataBase);
    }

    SqlEditorFrm->tbSqlBuilder->setVisible(row.Shows(C::SqlBuilder));
    show(gbRecords, C::RecordRestrictions);

    show(PanelPort, C::PortPanel);
    show(responseFileRow_, C::ResponseFile);
    show(encryptionRow_, C::Encryption);
    show(cbDisableBulkFetch, C::DisableBulkFetch);
    SetToolsVisible(C::BuildConnectionString, &TListTools::BuildConnectionString);
    // The administrator actions go by the kind itself, not by a flag of the layout row.
    tbODBCTools.ODBCAdministrator->setVisible(*kind == K::dsODBC);
    atb1Tools.ODBCAdministrator->setVisible(*kind == K::dsODBC);
    tbODBCTools.BDEAdministrator->setVisible(*kind == K::dsBDE);
    atb1Tools.BDEAdministrator->setVisible(*kind == K::dsBDE);
    show(timeoutRow_, C::Timeout);
    show(brightpearlRows_, C::BrightpearlFields);
    show(ProxyPanel, C::Proxy);
    show(cbBasicAuthentication, C::Proxy);
    show(PasswordPanel, C::PasswordPanel);
    show(gbAccessVersion, C::AccessVersion);
    show(gbSourceIs, C::SourceIs);
    show(serverRow_, C::Server);
    if (!TabsHidden) {
        PageControl1->setTabVisible(2, row.Shows(C::SourceDataTab));
        PageControl1->setTabVisible(1, row.Shows(C::ConnectionTab));
    }
    show(cbShowSystemTables, C::ShowSystemTables);
    show(databaseRow_, C::Database);
    show(fileMaskRow_, C::FileMask);
    show(dirMaskRow_, C::DirectoryMask);
    show(cbFileUnicode, C::FileUnicode);
    show(cbServerUnicode, C::ServerUnicodeAndSSL);
    show(sslRows_, C::ServerUnicodeAndSSL);
    show(cbCompression, C::Compression);
    SetToolsVisible(C::UpdateList, &TListTools::UpdateList);
    SetToolsVisible(C::BrowseData, &TListTools::BrowseData);

    pcConnection->setCurrentIndex(int(row.Page));
    // The box is placed only after its visibility was set and the page was made current.
    PlaceLinesToSkip(row.LinesToSkipOnConnectionPage);
    // Comes after the rows were shown or hidden and the page was switched, because it judges the
    // current page by the widgets visible on it.
    FitConnectionStack();
    // Returns to the table lists, which also switches the stack through ApplySourceIs.
    if (row.ChoosesTables)
        rbOdbcTables->setChecked(true);
    // Stays on the General tab, where the kind is chosen, even though other tabs have just
    // appeared or gone.
    PageControl1->setCurrentIndex(0);
}

void TReaderPropPanel::FitConnectionStack() {
    // A stack is as tall as its tallest page: the pages not shown must not
    // count, or a short page leaves a band between its rows and those below.
    QWidget* current = pcConnection->currentWidget();
    bool expands = false;
    for (int i = 0; i < pcConnection->count(); ++i) {
        QWidget* page = pcConnection->widget(i);
        QSizePolicy policy = page->sizePolicy();
        // Ignored makes the layout disregard a page's size hint, while Preferred lets the current
        // page count. The policies are set anew on each call because the current page changes with
        // the kind.
        policy.setVerticalPolicy(page == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    for (QWidget* w : current->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the page did, which also works before
        // the window opens. Rows hidden for the kind are thereby left out.
        if (w->isVisibleTo(current) && (w->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
            expands = true;
            break;
        }
    }
    // A page with a box that grows (a connection string, a grid) takes the
    // room; otherwise the room goes below the last row.
    connectionBox_->setStretchFactor(pcConnection, expands ? 1 : 0);
    // Exactly one of the two gets the spare height: the stack, or the closing stretch at the end
    // of the layout.
    connectionBox_->setStretch(connectionBox_->count() - 1, expands ? 0 : 1);
    pcConnection->updateGeometry();
}

// Reads the controls into a copy of FConnection, so fields without a control keep their stored
// value. Several controls can stand for one field, as a path or mask can be typed on different
// pages; the layout row says which of them counts for the kind. The result also becomes the new
// FConnection, so calling this changes the panel's state.
TReaderConnection TReaderPropPanel::Connection() {
    TReaderConnection c = FConnection;
    const TReaderKindLayout& row = *Layout();

    // The kind (a kind without a button keeps the stored one), the Access
    // version and the table, file and directory masks.
    c.ConnectionType = SelectedKind().value_or(kReaderKindWithoutButton);
    // Undoes the assignment above for buttons that stand for more than one kind.
    if (row.KeepsStoredKind)
        c.ConnectionType = FConnection.ConnectionType;
    c.AccessVersion = TAccessVersion(cbAccessVersion->currentIndex());
    c.UseTablesMask = cbUseTablesMask->isChecked();
    c.TablesMask = edTablesMask->text();
    // Three pages have mask controls for the same two fields. When the row names none of them, the
    // default leaves the stored mask as it is.
    switch (row.FilesMaskFrom) {
        case TReadFrom::TextPage:
            c.UseFilesMask = cbTextUseMask->isChecked();
            c.FilesMask = edTextMask->text();
            break;
        case TReadFrom::FilePage:
            c.UseFilesMask = cbFileUseMask->isChecked();
            c.FilesMask = edFileMask->text();
            break;
        case TReadFrom::DirectoryPage:
            c.UseFilesMask = cbDirUseMask->isChecked();
            c.FilesMask = edDirMask->text();
            break;
        default:
            break;
    }
    c.ADUseMask = cbADUseMask->isChecked();
    c.ADMask = edADMask->text();
    c.ADSource = rgADSource->checkedId();
    c.ReduceMemory = cbReduceMemory->isChecked();

    // How a text file is laid out and encoded.
    c.FileEncoding = TZubFileEncoding(cbFileEncoding->currentIndex());
    c.HeaderLines = std::uint32_t(seHeader->value());
    c.FooterLines = std::uint32_t(seFooter->value());
    c.Delimited = rbDelimited->isChecked();
    c.Delimiter = cbDataDelimeter->currentText();
    // The reverse of the split in SetConnection, which has to use the same separator.
    c.LineTerminator = JoinDelimitedText(ListItems(lbSelTerminators), QLatin1Char(','));
    c.QueueName = edQueueName->text();
    c.Quote = cbDataQuote->currentText();

    // Where the source is and who logs in.
    c.SourceFile = row.SourceFileFrom == TReadFrom::UrlBox ? edUrl->text() : fe->text();
    // Server holds the whole connection string for kinds edited in the memo, and the text of the
    // server box for the others.
    c.Server = row.ServerFrom == TReadFrom::ConnectionMemo ? mOleDbConnection->toPlainText()
                                                           : cbODBC->currentText();
    // For a database that is a file the path edit supplies DataBase.
    c.DataBase = row.DatabaseFrom == TReadFrom::FilePage ? fe->text() : DatabaseEd->currentText();
    c.UserName = edUserName->text();
    c.Password = edPassword->text();

    // The chosen tables; the current one stays current while it is chosen.
    const QStringList selected = ListItems(lbSourceTables);
    c.Tables = JoinDelimitedText(selected, QLatin1Char(';'));
    // These two kinds pick their source in a combo on the connection page, so the list of source
    // tables is not used.
    if (c.ConnectionType == K::dsGoogleSpreadsheet) {
        c.Table = c.Tables = cbSpreadsheet->currentText();
    } else if (c.ConnectionType == K::dsSlemma) {
        c.Table = c.Tables = cbSlemmaSource->currentText();
    } else if (selected.isEmpty()) {
        // FConnection still holds the previous record here. With "b" stored as the current table,
        // choosing a and b keeps "b", choosing a and c makes it "a", and choosing none clears it.
        c.Table.clear();
    } else if (!selected.contains(FConnection.Table)) {
        c.Table = selected.first();
    }

    // The statement, the folder, the cross-table and record-block layout and
    // how much of the source is read.
    c.SelectStatement = SqlEditorFrm->smEditor->text().trimmed();
    c.IsTable = rbOdbcTables->isChecked();
    c.ShowSystemTables = cbShowSystemTables->isChecked();
    c.Directory = de->text();
    c.Description = DescriptionEdt->text();
    c.CrossTable = cbCrossTable->isChecked();
    c.FirstField = std::uint32_t(seFirstField->value());
    c.Blocks = std::uint32_t(seBlocks->value());
    c.BlockLength = std::uint32_t(seBlockLength->value());
    c.RDelimiter = cbRDelimeter->currentText();
    c.RQuote = cbRQuote->currentText();
    c.ConnectionID = connectionID_;
    c.DisableBulkFetch = cbDisableBulkFetch->isChecked();
    c.Port = sePort->value();
    c.TimeOut = seTimeout->value();
    c.ReadAllTables = rbReadAllTables->isChecked();
    c.ReadAllData = rbReadAllData->isChecked();
    c.NoOfTablesToRead = std::uint32_t(seTablesToRead->value());
    c.NoOfRecordsToRead = std::uint32_t(seRecordsToRead->value());

    // Encryption, the XML tags, Unicode and the search in subfolders.
    c.TLS = row.TLSFromUseSSL ? (cbUseSSL->isChecked() ? 1 : 0) : cbEncryption->currentIndex() + 1;
    c.XMLTableTag = cbTableTag->currentText();
    c.XMLRecordTag = cbRecordTag->currentText();
    c.XMLTransformationType =
        cbTransformXML->isChecked() ? TXMLTransformationType::xttXSLT : TXMLTransformationType::xttNone;
    c.XMLIgnoreTags = cbIgnoreTags->isChecked();
    // Two check boxes stand for this field. The one whose control the row shows is read, the file
    // page's first; a kind that shows neither gets false.
    c.UseUnicode = row.Shows(C::FileUnicode)            ? cbFileUnicode->isChecked()
                   : row.Shows(C::ServerUnicodeAndSSL) ? cbServerUnicode->isChecked()
                                                        : false;
    switch (row.SubdirectoriesFrom) {
        case TReadFrom::TextPage:
            c.SearchInSubdirectories = cbTextSubdirectories->isChecked();
            break;
        case TReadFrom::FilePage:
            c.SearchInSubdirectories = cbFileSubdirectories->isChecked();
            break;
        case TReadFrom::DirectoryPage:
            c.SearchInSubdirectories = cbDirSubdirectories->isChecked();
            break;
        // Unlike the masks, the flag is reset when the kind has no such check box, and a stored
        // value is lost.
        default:
            c.SearchInSubdirectories = false;
            break;
    }

    // SSL, the services' sign-in values, mail, BDE, the proxy and the rest.
    c.Compress = cbCompression->isChecked();
    c.SSLKey = edSSLKey->text();
    c.SSLCert = edSSLCert->text();
    c.SSLCACert = edSSLCACert->text();
    c.GoogleSpreadSheetNo = seSheetNo->value();
    // Read for each kind first; the Slemma case below then replaces it with its own token.
    c.Security_Token = edSecurityToken->text();
    // Google, Slemma and the consumer key fields share Client_id and Client_Secret. Reading only
    // the page of the chosen kind keeps text left on the other pages out of the record.
    switch (row.ClientFrom) {
        case TReadFrom::GooglePage:
            c.Client_id = edGoogleClientId->text();
            c.Client_Secret = edGoogleClientSecret->text();
            break;
        case TReadFrom::SlemmaPage:
            c.Client_id = edSlemmaAppId->text();
            c.Security_Token = edSlemmaToken->text();
            c.Client_Secret = edSlemmaClientSecret->text();
            break;
        default:
            c.Client_id = edConsumerKey->text();
            c.Client_Secret = edConsumerSecret->text();
            break;
    }
    c.Environment = cbEnvironment->currentText();
    c.UseQueryAll = cbUseQueryAll->isChecked();
    c.Email = edEmail->text();
    c.SearchString = edSearchString->text();
    c.ResponseFile = edResponseFile->text();
    c.BDEDriver = cbBDEDriver->currentText();
    c.BDEParameters = BDEParameterText(gBDEParameters);
    c.BasicAuthentication = cbBasicAuthentication->isChecked();
    c.ProxyPort = seProxyPort->value();
    c.ProxyServer = edProxyServer->text();
    c.ProxyUserName = edProxyUserName->text();
    c.ProxyPassword = edProxyPassword->text();
    c.RIncludeReaderName = cbRIncludeReaderName->isChecked();
    c.ReadFileContent = cbReadFileContent->isChecked();

    // Later calls build on this record: the current table is compared with it, and
    // cbDataProviderChange takes the server and database from it.
    FConnection = c;
    return c;
}

// Fills the controls from a record. Where several controls share a field, each of them gets the
// value, so the right one is filled whatever the kind, and Connection picks it out again by the
// layout row. Text of an earlier record is overwritten on hidden pages as well.
void TReaderPropPanel::SetConnection(const TReaderConnection& c) {
    // Before SelectKind, whose toggle runs cbDataProviderChange, and that reads the server and the
    // database from FConnection.
    FConnection = c;
    connectionID_ = c.ConnectionID;
    SelectKind(c.ConnectionType);

    // The memo and the server box both take Server; only one of them is read back.
    mOleDbConnection->setPlainText(c.Server);
    cbODBC->setCurrentText(c.Server);
    DatabaseEd->setCurrentText(c.DataBase);
    edUserName->setText(c.UserName);
    edPassword->setText(c.Password);

    SetListItems(lbSourceTables, SplitDelimitedText(c.Tables, QLatin1Char(';')));
    SqlEditorFrm->smEditor->setText(c.SelectStatement);
    (c.IsTable ? rbOdbcTables : rbOdbcStatemet)->setChecked(true);

    cbUseTablesMask->setChecked(c.UseTablesMask);
    edTablesMask->setText(c.TablesMask);
    cbShowSystemTables->setChecked(c.ShowSystemTables);
    cbDisableBulkFetch->setChecked(c.DisableBulkFetch);
    for (QCheckBox* box : {cbTextUseMask, cbFileUseMask, cbDirUseMask})
        box->setChecked(c.UseFilesMask);
    for (QLineEdit* edit : {edTextMask, edFileMask, edDirMask})
        edit->setText(c.FilesMask);
    for (QCheckBox* box : {cbTextSubdirectories, cbFileSubdirectories, cbDirSubdirectories})
        box->setChecked(c.SearchInSubdirectories);
    cbADUseMask->setChecked(c.ADUseMask);
    edADMask->setText(c.ADMask);
    // A value without a button leaves the current choice in place.
    if (QAbstractButton* source = rgADSource->button(c.ADSource))
        source->setChecked(true);
    cbReduceMemory->setChecked(c.ReduceMemory);

    // The spin boxes clamp to their range, so a value outside it comes back changed from
    // Connection.
    seHeader->setValue(int(c.HeaderLines));
    seFooter->setValue(int(c.FooterLines));
    (c.Delimited ? rbDelimited : rbFixed)->setChecked(true);
    cbDataDelimeter->setCurrentText(c.Delimiter);
    cbDataQuote->setCurrentText(c.Quote);
    cbRDelimeter->setCurrentText(c.RDelimiter);
    SetListItems(lbSelTerminators, SplitDelimitedText(c.LineTerminator, QLatin1Char(',')));
    cbRQuote->setCurrentText(c.RQuote);
    fe->setText(c.SourceFile);
    de->setText(c.Directory);
    DescriptionEdt->setText(c.Description);
    cbCrossTable->setChecked(c.CrossTable);
    seFirstField->setValue(int(c.FirstField));
    seBlocks->setValue(int(c.Blocks));
    seBlockLength->setValue(int(c.BlockLength));
    sePort->setValue(c.Port);
    seTimeout->setValue(c.TimeOut);
    cbAccessVersion->setCurrentIndex(int(c.AccessVersion));
    cbFileEncoding->setCurrentIndex(int(c.FileEncoding));

    (c.ReadAllTables ? rbReadAllTables : rbReadFirstTables)->setChecked(true);
    (c.ReadAllData ? rbReadAllData : rbReadFirstData)->setChecked(true);
    seTablesToRead->setValue(int(c.NoOfTablesToRead));
    seRecordsToRead->setValue(int(c.NoOfRecordsToRead));

    // The reverse of the index plus 1 in Connection. A TLS of 0 becomes -1, which selects no entry
    // and is read back as 0.
    cbEncryption->setCurrentIndex(c.TLS - 1);
    cbTransformXML->setChecked(c.XMLTransformationType == TXMLTransformationType::xttXSLT);
    cbIgnoreTags->setChecked(c.XMLIgnoreTags);
    cbTableTag->setCurrentText(c.XMLTableTag);
    cbRecordTag->setCurrentText(c.XMLRecordTag);
    cbFileUnicode->setChecked(c.UseUnicode);
    cbServerUnicode->setChecked(c.UseUnicode);
    // In the coding of the check box 1 means on, while the combo above reads the same 1 as its
    // first entry. Just one of the two is used for a kind.
    cbUseSSL->setChecked(c.TLS == 1);
    cbCompression->setChecked(c.Compress);
    edSSLKey->setText(c.SSLKey);
    edSSLCert->setText(c.SSLCert);
    edSSLCACert->setText(c.SSLCACert);

    // Table fills this combo and the Slemma one below; the layout decides which of them can be
    // seen.
    cbSpreadsheet->setCurrentText(c.Table);
    seSheetNo->setValue(c.GoogleSpreadSheetNo);
    edUrl->setText(c.SourceFile);
    // The client values go to the consumer key, Google and Slemma fields alike.
    edConsumerKey->setText(c.Client_id);
    edConsumerSecret->setText(c.Client_Secret);
    edSecurityToken->setText(c.Security_Token);
    edGoogleClientId->setText(c.Client_id);
    edGoogleClientSecret->setText(c.Client_Secret);
    cbEnvironment->setCurrentText(c.Environment);
    cbUseQueryAll->setChecked(c.UseQueryAll);
    edEmail->setText(c.Email);
    edSearchString->setText(c.SearchString);
    edResponseFile->setText(c.ResponseFile);
    {
        // The parameters shown are the record's, not the driver's defaults.
        const QSignalBlocker blocker(cbBDEDriver);
        cbBDEDriver->setCurrentText(c.BDEDriver);
    }
    SetBDEParameterRows(gBDEParameters, c.BDEParameters);
    cbBasicAuthentication->setChecked(c.BasicAuthentication);
    seProxyPort->setValue(c.ProxyPort);
    edProxyServer->setText(c.ProxyServer);
    edProxyUserName->setText(c.ProxyUserName);
    edProxyPassword->setText(c.ProxyPassword);
    edQueueName->setText(c.QueueName);
    cbRIncludeReaderName->setChecked(c.RIncludeReaderName);
    cbReadFileContent->setChecked(c.ReadFileContent);
    edSlemmaAppId->setText(c.Client_id);
    edSlemmaToken->setText(c.Security_Token);
    edSlemmaClientSecret->setText(c.Client_Secret);
    cbSlemmaSource->setCurrentText(c.Table);

    // Comes last, when the controls hold the new record. Tables are listed right away only for
    // kinds marked for it, and only if CanListTables agrees.
    const TReaderKindLayout* row = ReaderKindLayout(c.ConnectionType);
    if (row && row->RefreshesListsOnShow && CanListTables())
        UpdateTablesList();
}

// Brings the panel into a consistent state each time it appears. SetConnection may have selected a
// kind that was already checked, which toggles nothing, so the layout is applied here once more.
void TReaderPropPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageControl1->setCurrentIndex(0);
    cbDataProviderChange();
    // A record without terminators would leave the list empty, so the default of carriage return
    // and line feed is put in.
    if (lbSelTerminators->count() == 0)
        lbSelTerminators->addItem(kDefaultTerminator);
    // Matches the stack to the radio button even if no toggle fired since the page was built.
    ApplySourceIs();
}

void TReaderPropPanel::AddSelectedTables() { CopySelected(lbAlTables, lbSourceTables); }

// Connected to the "<" button and to a double click in the list of source tables.
void TReaderPropPanel::RemoveSelectedTables() { DeleteSelected(lbSourceTables); }
// The dialog adds only its caption, size and OK handling; the panel holds the state. The string
// passed to the base is unique to this dialog.
TReaderPropFrm::TReaderPropFrm(QWidget* parent)
    : shell::TDlgFrm(parent, QStringLiteral("ReaderPropFrm\\")) {
    setWindowTitle(tr(rpmsg::kCaption));
    Panel = new TReaderPropPanel(Panel2);
    auto* box = new QVBoxLayout(Panel2);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(Panel);
    resize(720, 640);
}

// const for the dialog only: the call goes through a pointer to the panel and updates the panel's
// stored record.
TReaderConnection TReaderPropFrm::Connection() const { return Panel->Connection(); }

void TReaderPropFrm::SetConnection(const TReaderConnection& connection) {
    Panel->SetConnection(connection);
}

// Returns true to accept. On a failed check it turns to the page that holds the gap, shows the
// message and returns false; the entries stay as typed.
bool TReaderPropFrm::OKBtnClick() {
    Panel->PageControl1->setCurrentIndex(kConnectionPage);
    // Reads the controls once, so the checks see one state. The panel keeps this record even when
    // a check then refuses it.
    const TReaderConnection c = Panel->Connection();
    const std::optional<TReaderCheckFailure> failure = CheckReaderConnection(
        c, {Panel->DescriptionIsMandatory, Panel->lbSourceTables->count()});
    if (!failure)
        return true;
    // The page is switched before the message opens, so the user sees the place it speaks of
    // behind it.
    Panel->PageControl1->setCurrentIndex(failure->Page);
    shell::ShowError(failure->Message);
    return false;
}

}  // namespace kestrava::editor
