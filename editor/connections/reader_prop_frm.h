// TReaderPropPanel: the editor of one source connection, the six pages of
// PageControl1 that the wizard embeds by index (0 source type, 1 connection
// details, 2 source tables, 3 text format, 4 restrictions; 5 "Rejected File"
// is the dialog's own). TReaderPropFrm wraps it into the dialog with OK and
// Cancel, which runs the checks of reader_prop_checks.h.
//
// The kind's layout row (reader_prop_layout.h) decides what is shown; a
// control counts as shown when its kind's flag says so, whatever page is on
// screen. Every read of Connection starts from the record last set or read,
// so fields that no control shows keep their values.
//
// The table, sheet, source and database lists are read off the window's
// thread (TConnectionList) for the connection read from the controls at
// that moment; a failure is said beside its box and the lists keep their
// entries. The other tools fetch metadata through the panel's own TimpDM;
// their errors are shown in a message box.
//
// Precondition: dmTools exists while the panel does (editor frame).
// Threading: main thread only.
#pragma once

#include <QStringList>
#include <initializer_list>
#include <optional>

#include "core/reader_connection.h"
#include "editor/connections/prop_panel_declarations.h"
#include "editor/connections/reader_prop_layout.h"

class QVBoxLayout;

namespace kestrava::shell {
class TTextEditorFrame;
}

namespace kestrava::editor {

class TReaderPropPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TReaderPropPanel(QWidget* parent = nullptr);
    ~TReaderPropPanel() override;

    TReaderConnection Connection();
    void SetConnection(const TReaderConnection& connection);

    // The kind change, run when a kind button becomes selected.
    void cbDataProviderChange();
    // The selected button's kind; none when no button is selected.
    std::optional<TDataSourceType> SelectedKind() const;
    // Selects the button of `kind`, or none for a kind without a button.
    void SelectKind(std::optional<TDataSourceType> kind);
    // Enables or disables the buttons of `kinds`; the selection stays.
    void SetKindsEnabled(std::initializer_list<TDataSourceType> kinds, bool enabled);
    // When the selected button is disabled, selects the first enabled button
    // that shows instead and returns the kind given up.
    std::optional<TDataSourceType> SelectEnabledKind();

    // Refreshes the table, sheet or source list off the window's thread; the
    // list of that kind (TablesList, SpreadsheetList, SlemmaList) says when it
    // is done. XML tags, read from the local file, are listed at once.
    void UpdateTablesList();
    // Whether the fields a listing needs are filled: the file, folder,
    // connection string, server or address of the kind's page.
    bool CanListTables() const;
    void FillServersList();
    void ApplyTablesMask();
    void ApplyIncrementalSearch();

    // Set by a host that embeds the pages without their tabs.
    bool TabsHidden = false;
    bool DescriptionIsMandatory = true;

    // Page 0.
    QTabWidget* PageControl1;
    QWidget* tsGeneral;
    QWidget* tsODBC;
    QWidget* tsSourceData;
    QWidget* tsText;
    QWidget* tsRestrictions;
    QWidget* tsRejected;
    QLineEdit* DescriptionEdt;
    QGroupBox* gbKinds;
    QButtonGroup* KindButtons;  // ids: index in ReaderKindButtons()

    // Page 1.
    QStackedWidget* pcConnection;
    // The connection tab's column, which holds pcConnection.
    QVBoxLayout* connectionBox_ = nullptr;
    QToolBar* tbODBC;
    // File page.
    QLineEdit* fe;
    QPushButton* feBrowse;
    QCheckBox* cbFileUseMask;
    QLineEdit* edFileMask;
    QGroupBox* gbAccessVersion;
    QComboBox* cbAccessVersion;
    QComboBox* cbTableTag;
    QComboBox* cbRecordTag;
    QCheckBox* cbFileSubdirectories;
    QCheckBox* cbTransformXML;
    QCheckBox* cbFileUnicode;
    QCheckBox* cbIgnoreTags;
    QCheckBox* cbReduceMemory;
    // Directory page.
    QLineEdit* de;
    QPushButton* deBrowse;
    QCheckBox* cbDirSubdirectories;
    QCheckBox* cbDirUseMask;
    QLineEdit* edDirMask;
    QCheckBox* cbReadFileContent;
    // Connection-string page.
    QPlainTextEdit* mOleDbConnection;
    // Server page.
    QLabel* Label9;
    QComboBox* cbODBC;
    QLabel* DatabaseLbl;
    QComboBox* DatabaseEd;
    QPushButton* sbRefresh;
    QLabel* lblDatabaseList;  // the list's progress or failure, beside the box
    TConnectionList* DatabaseList;
    QCheckBox* cbDisableBulkFetch;
    QWidget* PanelPort;
    QSpinBox* sePort;
    QLineEdit* edResponseFile;
    QCheckBox* cbServerUnicode;
    QLineEdit* edEmail;
    QLineEdit* edSearchString;
    // Google page.
    QComboBox* cbSpreadsheet;
    QLabel* lblSpreadsheetList;
    TConnectionList* SpreadsheetList;
    QSpinBox* seSheetNo;
    QLineEdit* edGoogleClientId;
    QLineEdit* edGoogleClientSecret;
    QPushButton* btnGoogleAuthorize;
    // URL page.
    QLineEdit* edUrl;
    QPushButton* btnOpenUrl;
    // Salesforce page.
    QLineEdit* edConsumerKey;
    QLineEdit* edConsumerSecret;
    QLineEdit* edSecurityToken;
    QComboBox* cbEnvironment;
    QCheckBox* cbUseQueryAll;
    // BDE page.
    QComboBox* cbBDEDriver;
    QTableWidget* gBDEParameters;
    // Queue page.
    QLineEdit* edQueueName;
    // Slemma page.
    QComboBox* cbSlemmaSource;
    QLabel* lblSlemmaList;
    TConnectionList* SlemmaList;
    QPushButton* btnSlemmaAuthorize;
    QLineEdit* edSlemmaAppId;
    QLineEdit* edSlemmaClientSecret;
    QLineEdit* edSlemmaToken;
    // Active Directory page.
    QCheckBox* cbADUseMask;
    QLineEdit* edADMask;
    QButtonGroup* rgADSource;
    // Below the sub-pages.
    QWidget* PasswordPanel;
    QLabel* Label19;
    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QComboBox* cbEncryption;
    QCheckBox* cbUseSSL;
    QLineEdit* edSSLKey;
    QLineEdit* edSSLCert;
    QLineEdit* edSSLCACert;
    QCheckBox* cbCompression;
    QSpinBox* seTimeout;
    QWidget* ProxyPanel;
    QLineEdit* edProxyServer;
    QSpinBox* seProxyPort;
    QLineEdit* edProxyUserName;
    QLineEdit* edProxyPassword;
    QCheckBox* cbBasicAuthentication;

    // Page 2.
    QGroupBox* gbSourceIs;
    QRadioButton* rbOdbcTables;
    QRadioButton* rbOdbcStatemet;
    QStackedWidget* pc;
    QListWidget* lbAlTables;
    QLabel* lblTablesList;        // the table list's progress or failure
    TConnectionList* TablesList;  // fills lb
    QListWidget* lbSourceTables;
    QPushButton* btnAddTable;
    QPushButton* btnRemoveTable;
    QPushButton* btnAddAllTables;
    QPushButton* btnRemoveAllTables;
    QCheckBox* cbShowSystemTables;
    QCheckBox* cbUseTablesMask;
    QLineEdit* edTablesMask;
    QLineEdit* JvIncSearch;
    shell::TTextEditorFrame* SqlEditorFrm;
    QToolBar* atb1;
    QStringList lb;  // the full result of the last table refresh

    // Page 3.
    QRadioButton* rbFixed;
    QRadioButton* rbDelimited;
    QComboBox* cbDataDelimeter;
    QComboBox* cbDataQuote;
    QGroupBox* gbLines;
    QSpinBox* seHeader;
    QSpinBox* seFooter;
    QComboBox* cbFileEncoding;
    QCheckBox* cbCrossTable;
    QSpinBox* seFirstField;
    QSpinBox* seBlocks;
    QSpinBox* seBlockLength;
    QCheckBox* cbTextUseMask;
    QLineEdit* edTextMask;
    QListWidget* lbAllTerminators;
    QListWidget* lbSelTerminators;
    QPushButton* btnAddTerminator;
    QPushButton* btnRemoveTerminator;
    QCheckBox* cbTextSubdirectories;

    // Page 4.
    QRadioButton* rbReadAllTables;
    QRadioButton* rbReadFirstTables;
    QSpinBox* seTablesToRead;
    QGroupBox* gbRecords;
    QRadioButton* rbReadAllData;
    QRadioButton* rbReadFirstData;
    QSpinBox* seRecordsToRead;

    // Page 5.
    QComboBox* cbRDelimeter;
    QComboBox* cbRQuote;
    QCheckBox* cbRIncludeReaderName;

    // Tool-bar actions; each exists on tbODBC and on atb1, the pair runs
    // one handler and follows one visibility.
    using TListTools = TConnectionTools;
    TListTools tbODBCTools{};
    TListTools atb1Tools{};

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* BuildGeneralPage();
    QWidget* BuildConnectionPage();
    QWidget* BuildSourceDataPage();
    QWidget* BuildTextPage();
    QWidget* BuildRestrictionsPage();
    QWidget* BuildRejectedPage();
    QWidget* BuildFilePage();
    QWidget* BuildDirectoryPage();
    QWidget* BuildServerPage();
    QWidget* BuildGooglePage();
    QWidget* BuildSalesforcePage();
    QWidget* BuildSlemmaPage();
    QWidget* BuildActiveDirectoryPage();
    QToolBar* BuildToolBar(TListTools& tools);
    // The buttons that show, in three columns of equal length filled top
    // to bottom; a hidden button leaves no empty place.
    void PlaceKindButtons();

    const TReaderKindLayout* Layout() const;
    bool Shows(TReaderControl control) const;
    void ApplySourceIs();
    void PlaceLinesToSkip(bool onConnectionPage);
    // Sizes the connection stack to the page shown.
    void FitConnectionStack();
    void SetToolsVisible(TReaderControl control, QAction* TListTools::* action);

    void AddSelectedTables();
    void RemoveSelectedTables();
    void BuildConnectionStringClick();
    void BrowseDataClick();
    // The feed's address in the browser; http and https only.
    void OpenUrlClick();
    // "Browse Data" of the database kinds: the table browser on the last
    // refresh's names (refreshed first when there are none: the browser
    // opens when they arrive) and the select statement; OK takes its one
    // table and its SQL text.
    void BrowseTables();
    void OpenTableBrowser();
    TConnectionList* ListOf(TDataSourceType kind) const;
    // A kind change: the lists under way are for the kind left.
    void DropListings();
    void SqlBuilderClick();
    void RefreshDatabasesClick();
    void BDEDriverChange();
    void GoogleAuthorizeClick();
    void SlemmaAuthorizeClick();
    void TransformXMLClick();
    void OpenXMLEditor();
    void ChooseFile();
    void ChooseDirectory();
    void UpdateTagsList();

    std::unique_ptr<TimpDM> FimpDM;
    TReaderConnection FConnection;
    std::int32_t connectionID_ = 0;
    bool browseWanted_ = false;  // the table browser opens once lb arrives
    QVBoxLayout* linesOnConnection_;
    QVBoxLayout* linesOnText_;
    QWidget* encryptionRow_;
    QWidget* responseFileRow_;
    QWidget* timeoutRow_;
    QWidget* userRow_;
    QWidget* serverRow_;
    QWidget* databaseRow_;
    QWidget* brightpearlRows_;
    QWidget* sslRows_;
    QWidget* fileMaskRow_;
    QWidget* xmlRows_;
    QWidget* dirMaskRow_;
    QWidget* tablesSearchRow_;
};

class TReaderPropFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TReaderPropFrm(QWidget* parent = nullptr);

    TReaderPropPanel* Panel;

    TReaderConnection Connection() const;
    void SetConnection(const TReaderConnection& connection);

    // Page 1 first; the first failing check shows its page and message and
    // keeps the dialog open.
    bool OKBtnClick() override;
};

}  // namespace kestrava::editor
