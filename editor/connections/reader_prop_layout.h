// The per-kind layout of the source connection dialog (TReaderPropFrm): the
// 37 kind buttons in their order, and for every kind that has one the
// controls the kind shows, the connection tab's caption, the labels, the
// connection sub-page, the file filter, the server and database lists and
// where the record's fields are read from. The dialog applies a row; the
// rows are plain data, so they are tested without widgets.
//
// "Shown" is the kind's flag; whether a control is on screen also depends on
// the page that holds it and on the dialog hiding its tabs.
//
// Threading: the table is built once and read only; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <bitset>
#include <optional>
#include <vector>

#include "core/kinds.h"

namespace kestrava::editor {

// Controls and control groups whose visibility depends on the kind.
enum class TReaderControl {
    TextTab,          // "Text"
    RestrictionsTab,  // "Data Reading Restrictions"
    SourceDataTab,    // "Source Data"
    ConnectionTab,    // captioned with the kind
    XMLControls,      // "Table tag:", "Record Tag:", their lists, "Transform XML", "Ignore Tags"
    ReduceMemory,
    LinesToSkip,              // group "Lines to Skip:"
    UserName,                 // the user name box and its label
    ReadFileContent,          // directory page
    FileSubdirectories,       // "Search In Subdirectories" of the file page
    DirectorySubdirectories,  // "Search In Subdirectories" of the directory page
    SqlBuilder,               // tbBuildSQL of the select-statement editor
    RecordRestrictions,       // inner group "and from every file or table:"
    PortPanel,
    ResponseFile,  // its "Response File:" row
    Encryption,    // "Encryption:" and its list
    DisableBulkFetch,
    BuildConnectionString,  // both tool bars
    Timeout,
    BrightpearlFields,  // "Email:", "Search String:"
    Proxy,              // proxy panel and "Use Basic Authentication"
    PasswordPanel,
    AccessVersion,  // group "Version:"
    SourceIs,       // group "Source Is:"
    Server,         // server label and box
    ShowSystemTables,
    Database,             // database label and box
    FileMask,             // "Use Mask to find files to load" of the file page
    DirectoryMask,        // the same on the directory page
    FileUnicode,          // "Use Unicode" of the file page
    ServerUnicodeAndSSL,  // "Use Unicode" of the server page, "Use SSL" and the three SSL files
    Compression,          // "Use Compression"
    UpdateList,           // "Update Tables/Tags/Sheets List", both tool bars
    BrowseData,           // "Browse Data", both tool bars
    Count
};
using TReaderControls = std::bitset<static_cast<std::size_t>(TReaderControl::Count)>;

// Sub-pages of pcConnection, by index.
enum class TConnectionPage {
    File = 0,
    Directory = 1,
    ConnectionString = 2,
    Server = 3,
    Google = 4,
    Url = 5,
    Salesforce = 6,
    BDE = 7,
    Queue = 8,
    Slemma = 9,
    ActiveDirectory = 10
};

// Which box a field is read from, for the fields whose box depends on the
// kind. Stored: the record's value is kept; None: the field reads false.
enum class TReadFrom {
    Stored,
    None,
    TextPage,
    FilePage,
    DirectoryPage,
    UrlBox,
    ServerBox,
    ConnectionMemo,
    DatabaseBox,
    SalesforcePage,
    GooglePage,
    SlemmaPage
};

// What fills the server box's list when the kind is chosen.
enum class TServerList { None, Metadata, Fixed, ComputerName };

struct TReaderKindButton {
    const char* Name;                     // "rbText"
    const char* Caption;                  // "Text File(s)"
    std::optional<TDataSourceType> Kind;  // none for the two disabled buttons
    bool Hidden = false;                  // shown only for a connection of its kind
    bool Disabled = false;                // never selected
};

struct TReaderKindLayout {
    TDataSourceType Kind{};
    QString Caption;  // the button's caption, also the connection tab's
    TReaderControls Shown;
    TConnectionPage Page = TConnectionPage::Server;
    QString FileFilter;
    QString ServerLabel;  // empty: the label keeps its text
    QString DatabaseLabel;
    QString UserLabel;
    bool ServerIsPlainEdit = false;  // else a drop-down list with free text
    TServerList ServerList = TServerList::None;
    QString ServerListName;                    // Metadata: the kind name for GetServersList
    QStringList ServerItems;                   // Fixed
    QStringList DatabaseItems;                 // the database box's list, when fixed
    bool LinesToSkipOnConnectionPage = false;  // else on the "Text" page
    bool ChoosesTables = false;                // "Table(s)" is chosen by the kind change
    bool KeepsStoredKind = false;              // "Entered by the User"
    bool RefreshesListsOnShow = false;
    bool TLSFromUseSSL = false;
    TReadFrom FilesMaskFrom = TReadFrom::Stored;
    TReadFrom SubdirectoriesFrom = TReadFrom::None;
    TReadFrom SourceFileFrom = TReadFrom::FilePage;
    TReadFrom ServerFrom = TReadFrom::ServerBox;
    TReadFrom DatabaseFrom = TReadFrom::DatabaseBox;
    TReadFrom ClientFrom = TReadFrom::SalesforcePage;  // Client_id, Client_Secret

    bool Shows(TReaderControl control) const {
        return Shown.test(static_cast<std::size_t>(control));
    }
};

// The 37 buttons of "Data Source Type:", in their order.
const std::vector<TReaderKindButton>& ReaderKindButtons();

// The index of the button of `kind`; nothing for a kind without a button.
std::optional<int> ReaderKindButtonIndex(TDataSourceType kind);

// The row of `kind`; null for a kind without a button.
const TReaderKindLayout* ReaderKindLayout(TDataSourceType kind);

// The kind that reading the connection yields when no button is selected.
inline constexpr TDataSourceType kReaderKindWithoutButton = TDataSourceType::dsODBC;

}  // namespace kestrava::editor
