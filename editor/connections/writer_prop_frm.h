// TWriterPropPanel: the editor of one target connection, the four pages of PC
// that the wizard embeds by index (0 target type, 1 connection, 2
// transformation, 3 error handling). TWriterPropFrm wraps it into the dialog
// "Writer Properties" whose OK runs the checks of writer_prop_checks.h.
//
// What a kind shows comes from its layout row (writer_prop_layout.h); a
// control counts as shown when the row says so, whatever page is on screen.
// Every read of Connection starts from the record last set or read, so fields
// that no control shows keep their values.
//
// Lists and tools (writer_prop_tools.cpp) ask the panel's own TimpDM about
// the connection read from the controls at that moment, converted to a
// source connection.
//
// Precondition: a QApplication exists.
// Threading: main thread only.
#pragma once

#include "core/field_defs.h"
#include "core/writer_connection.h"
#include "editor/connections/prop_panel_declarations.h"
#include "editor/connections/writer_prop_layout.h"

namespace kestrava::editor {

class TConnectionList;
class TTableBrowserFrm;

class TWriterPropPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TWriterPropPanel(QWidget* parent = nullptr);
    ~TWriterPropPanel() override;

    TWriterConnection Connection();
    void SetConnection(const TWriterConnection& connection);

    // The kind change: run when a kind button or a table type is chosen.
    void cbDbTypeChange();
    TDataTargetType SelectedTargetType() const;
    // The layout row of the chosen kind and table type.
    TWriterPropLayout Layout() const;

    // Refreshes the XML tag lists at once, or starts reading the target
    // table list (procedures for "a Procedure") off the window's thread,
    // its progress and failure said under the box; nothing for text and
    // insert script targets. The boxes keep their texts.
    void UpdateTablesList();
    // Whether the box that names where the tables are (server, file,
    // folder, connection string) is filled, so that a list can be read.
    bool CanListTables() const;
    // A table browser on the connection, owned by the panel: its list is
    // the target table list as far as it has been read, or for "a
    // Procedure" the connection's tables (an error raises).
    std::unique_ptr<TTableBrowserFrm> CreateTableBrowser();
    // Whether "Use user defined SQL" and its statement buttons are offered
    // where the kind has them (the wizard offers them on no page).
    void SetUserDefinedSqlOffered(bool offered);
    // "Insert" (0), "Update" (1), "Delete" (2), "Count" (3): the statement
    // in the table browser, the stored one or else the one built from
    // FieldDefs; the edit is kept only with "Use user defined SQL".
    void UserDefinedSqlClick(int tag);

    // The target fields the statements are built from (the mapping
    // editor's).
    TZUBFieldDefs FieldDefs;

    // Set by a host that embeds the pages without their tabs.
    bool TabsHidden = false;
    // Whether the "Transformation" tab may show (the dialog's OK and Cancel
    // panel shows); the wizard's own page 2 clears it.
    bool ButtonsShown = true;
    bool DescriptionIsMandatory = true;

    QTabWidget* PC;
    QWidget* tsConnectionType;
    QWidget* tsConnection;
    QWidget* tsTransformation;
    QWidget* tsErrorHandling;

    // Page 0.
    QLineEdit* DescriptionEdt;
    QGroupBox* gbKinds;
    QButtonGroup* KindButtons;  // ids: index in TargetKindButtons()

    // Page 1: the options area.
    QStackedWidget* pcAdv;
    QRadioButton* rbDirectPath;
    QRadioButton* rbConventionalPath;
    QSpinBox* seArraySize;
    QCheckBox* cbCommitEveryArray;
    QSpinBox* seBatchSize;
    QCheckBox* cbKeepIdentity;
    QCheckBox* cbCheckConstraints;
    QCheckBox* cbFireTriggers;
    QCheckBox* cbKeepNulls;
    QRadioButton* rbFixed;
    QRadioButton* rbDelimited;
    QCheckBox* cbCreateHeader;
    QComboBox* cbDelimiter;
    QComboBox* cbQuote;
    QRadioButton* rbOverwrite;
    QRadioButton* rbAppend;
    QCheckBox* cbNoEndOfLine;
    QRadioButton* rbEveryStatement;
    QRadioButton* rbOnceCompleted;
    QRadioButton* rbCreateNewFile;
    QRadioButton* rbAddToExisting;
    QRadioButton* rbClearSheet;
    QRadioButton* rbLeaveSheet;
    QRadioButton* rbClearArea;
    QLineEdit* edArea;
    QRadioButton* rbFromTop;
    QRadioButton* rbFromCell;
    QLineEdit* edTopCell;
    QRadioButton* rbLastRow;
    QCheckBox* cbExcelCreateHeader;
    QCheckBox* cbUseSSL;
    QLineEdit* edSSLKey;
    QLineEdit* edSSLCert;
    QLineEdit* edSSLCACert;
    QCheckBox* cbTextMode;
    QCheckBox* cbCompression;
    QCheckBox* cbSslUnicode;
    QSpinBox* seFlush;

    // Page 1: the tool bar.
    QToolBar* tbConnection;
    TConnectionTools Tools;

    // Page 1: the table panel.
    QWidget* TablePanel;
    QWidget* DelimiterRow;
    QComboBox* cbSqlDelimiter;
    QLabel* TargetLbl;
    QComboBox* cbtdTables;
    QCheckBox* cbShowSystemTables;
    QRadioButton* rbTable;
    QRadioButton* rbProcedure;

    // Page 1: the connection sub-pages.
    QStackedWidget* pcConnection;
    QLineEdit* fe;
    QPushButton* feBrowse;
    QWidget* VersionRow;
    QComboBox* cbAccessVersion;
    QComboBox* cbExcelVersion;
    QWidget* EncodingRow;
    QComboBox* cbFileEncoding;
    QWidget* XmlRows;
    QComboBox* cbTableTag;
    QComboBox* cbRecordTag;
    QCheckBox* cbFileUnicode;
    QLineEdit* de;
    QPushButton* deBrowse;
    QPlainTextEdit* mConnectionString;
    QLabel* Label17;
    QComboBox* cbTdServer;
    QWidget* DatabaseRow;
    QComboBox* cbDatabase;
    QPushButton* sbRefreshDatabases;
    QLabel* lblDatabaseList;  // the list's progress or failure, beside the box
    TConnectionList* DatabaseList;
    QLabel* lblTablesList;  // the target table list's progress or failure
    TConnectionList* TablesList;
    QCheckBox* cbSendAsHTML;
    QComboBox* cbBDEDriver;
    QTableWidget* gBDEParameters;
    QLineEdit* edConsumerKey;
    QLineEdit* edConsumerSecret;
    QLineEdit* edSecurityToken;
    QComboBox* cbEnvironment;
    QCheckBox* cbUseBulkAPI;
    QComboBox* cbSmsProvider;
    QLineEdit* edSmsKey;
    QLineEdit* edSmsSecret;
    QLineEdit* edSmsName;
    QLineEdit* edQueueName;
    QLineEdit* edSlemmaAppId;
    QLineEdit* edSlemmaClientSecret;
    QLineEdit* edSlemmaToken;
    QPushButton* btnSlemmaAuthorize;

    // Page 1: below the sub-pages.
    QWidget* PasswordPanel;
    QWidget* UserRow;
    QLineEdit* edUserName;
    QWidget* PasswordRow;
    QLineEdit* edPassword;
    QWidget* EncryptionRow;
    QComboBox* cbEncryption;
    QWidget* PortPanel;
    QSpinBox* sePort;
    QCheckBox* cbLoginRequired;

    // Page 2.
    QLabel* lbUpdateKeyHint;
    QListWidget* rgTransformation;
    QCheckBox* cbUseUserDefinedSQL;
    // The wizard hides it with the check box on its own page.
    QToolBar* tbSQL;
    QAction* tbCount;
    QAction* tbInsert;
    QAction* tbUpdate;
    QAction* tbDelete;

    // Page 3.
    QComboBox* cbRDelimiter;
    QComboBox* cbRQuote;
    QCheckBox* cbAbortImport;
    QCheckBox* cbWriteRejected;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* BuildConnectionTypePage();
    QWidget* BuildConnectionPage();
    QWidget* BuildTransformationPage();
    QWidget* BuildErrorHandlingPage();
    QWidget* BuildOptionsArea();
    QWidget* BuildConnectionArea();
    void ShowConnection();
    void ApplyLayout(const TWriterPropLayout& layout);
    void FillTransformationList();
    // The kind's list asks for a key when its transformation needs one.
    bool updateKeyHint_ = false;
    bool userDefinedSqlKind_ = false;
    bool userDefinedSqlOffered_ = true;
    void ShowUserDefinedSql();
    // The table box asked to open while its list was being read.
    bool popupWanted_ = false;

    // Lists and tools.
    void UpdateTagsList();
    void BuildConnectionStringClick();
    void BrowseDataClick();
    void RefreshDatabasesClick();
    void BDEDriverChange();
    void ChooseFile();
    void ChooseDirectory();
    // The connection as the metadata module and the browser take it.
    TReaderConnection SourceConnection();

    std::unique_ptr<TimpDM> FimpDM;
    TWriterConnection FConnection;
    std::int32_t connectionID_ = 0;
    QWidget* textOnlyRows_;
    QWidget* overwriteRow_;
    QString fileFilter_;
    // The kind whose button was unchecked by the latest choice of kind.
    std::optional<TDataTargetType> leftKind_;
};

class TWriterPropFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TWriterPropFrm(QWidget* parent = nullptr);

    TWriterPropPanel* Panel;

    TWriterConnection Connection() const;
    void SetConnection(const TWriterConnection& connection);

    // The first failing check shows its page and message and keeps the
    // dialog open.
    bool OKBtnClick() override;
};

}  // namespace kestrava::editor
