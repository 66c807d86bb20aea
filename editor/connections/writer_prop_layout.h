// The per-kind layout of the target connection dialog (TWriterPropFrm): its
// 31 kind buttons, the order in which the chosen kind is read from them, for
// every kind what the "Connection" and "Transformation" pages show once the
// kind change has shown the connection again, and how reading the connection
// takes the kind's values. The dialog applies these to its widgets; nothing
// here needs one.
//
// Pure functions over constant tables; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/kinds.h"

namespace kestrava::editor {

// How a kind button starts.
enum class TKindButtonState { Enabled, Disabled, Hidden };

// One radio button of "Data Target Type:", in the dialog's order.
struct TTargetKindButton {
    const char* name;     // rbText ...
    const char* caption;  // "Text File" ...
    // The kind it chooses; none for the two buttons that stand for no kind.
    std::optional<TDataTargetType> kind;
    TKindButtonState state;
};
const std::array<TTargetKindButton, 31>& TargetKindButtons();
// The button of `kind`; null when no button chooses it.
const TTargetKindButton* TargetKindButtonFor(TDataTargetType kind);

// The kinds in the order SelectedTargetType tests their buttons.
const std::array<TDataTargetType, 27>& TargetTypeSelectionOrder();
// The first kind of that order whose button `checked` reports; dtText when
// none is.
template <class Checked>
TDataTargetType SelectedTargetType(Checked checked) {
    for (TDataTargetType kind : TargetTypeSelectionOrder()) {
        if (checked(kind))
            return kind;
    }
    return TDataTargetType::dtText;
}

// The sub-pages of the options area pcAdv, in page order.
enum class TWriterOptionsPage { Oracle, SqlServer, Text, ODBC, Excel, SSL, Tableau };
// The sub-pages of the connection area pcConnection, in page order.
enum class TWriterConnectionPage {
    File,
    Directory,
    ConnectionString,
    Server,
    BDE,
    Salesforce,
    HTTP,
    SMS,
    Queue,
    Slemma
};
// The version list beside "Version:".
enum class TVersionList { None, Access, Excel };

// Which box reading the connection takes BatchSize from; Stored keeps the
// record's value.
enum class TWriterBatchFrom { Stored, SqlServerBatch, OracleArray, TableauFlush };
// Which page reading the connection takes Client_id, Client_Secret,
// Security_Token and Environment from; Stored keeps the record's values
// (Slemma keeps its Environment).
enum class TWriterCredentialsFrom { Stored, Salesforce, SMS, Slemma };

// What the dialog shows for one kind and table type.
struct TWriterPropLayout {
    QString TabCaption;  // the kind button's caption
    bool ConnectionTab = true;
    TWriterConnectionPage ConnectionPage = TWriterConnectionPage::Server;
    bool OptionsVisible = false;  // pcAdv
    std::optional<TWriterOptionsPage> OptionsPage;
    bool TallOptions = false;  // Excel's options need the taller area

    TVersionList Version = TVersionList::None;
    bool DelimiterVisible = true;  // "Sql Statements Delimiter:"
    QString EmptyDelimiter;        // what an empty delimiter becomes ("GO", "/")
    bool TablePanel = true;
    QString TargetLabel = QStringLiteral("Target is:");
    bool TableTypeButtons = true;  // "a Table", "a Procedure"
    bool ProcedureEnabled = false;
    bool ShowSystemTables = false;
    bool LoadingMethodEnabled = true;

    QString ServerLabel = QStringLiteral("Server:");
    bool ServerIsPlainEdit = false;  // else a drop-down with free text
    // The server list's source name for TimpDM::GetServersList ("ODBC",
    // "ORACLE", "SQL SERVER", "BDE", "SMS"); empty: the lists are emptied.
    QString ServerListName;
    bool DatabaseVisible = false;
    bool PasswordPanel = true;
    bool UserVisible = true;
    bool PasswordVisible = true;
    bool PortPanel = false;
    bool LoginRequired = false;  // "Server Requires to login"
    bool SendAsHTML = false;     // with the encryption list
    QString FileFilter;          // empty: the file box keeps its filter
    bool FileEncoding = false;
    bool FileUnicode = false;  // the file page's "Use Unicode"
    bool SslUnicode = false;   // the SSL page's "Use Unicode"
    bool Compression = false;
    bool TextMode = false;
    bool TextOptions =
        false;  // "Create Header", "Delimiter:", "Text Qualifier:", "Target File is:"
    bool XmlTags = false;
    bool RefreshXmlTags = false;

    bool BuildConnectionString = false;
    bool UpdateTablesList = true;
    bool BrowseData = true;
    bool OdbcAdministrator = true;

    // "Transformation" tab (while the OK and Cancel panel shows).
    bool TransformationTab = true;
    // Transformation list, "Update", "Delete", "Count".
    bool TransformationList = true;

    // How reading the connection takes the kind's values.
    bool ServerFromMemo = false;    // ServerName from the connection-string memo
    bool DatabaseFromFile = false;  // Database from the file box too
    bool KeepsNoEndOfLine = false;  // else "No End of Line" is cleared
    bool TLSFromUseSSL = false;     // TLS is 1 with "Use SSL", else 0
    TWriterBatchFrom BatchFrom = TWriterBatchFrom::Stored;
    TWriterCredentialsFrom CredentialsFrom = TWriterCredentialsFrom::Stored;
};

TWriterPropLayout WriterPropLayout(TDataTargetType kind, TTargetTableType tableType);

// The values reading the connection derives from the chosen options.
// `listIndex` is the transformation list's index; kinds that only add, and
// any procedure target, read ttADD.
TTransformationType ReadTransformationType(TDataTargetType kind, TTargetTableType tableType,
                                           int listIndex);
// Direct path loading only for a table and a transformation that needs no
// look-up of existing rows.
bool ReadUSEDpl(bool directPath, TTargetTableType tableType, TTransformationType transformation);
// `commitEveryArray`: Oracle's "Commit every Array"; `everyStatement`: the
// ODBC page's "every statement"; `stored`: the record's value, kept by the
// kinds whose pages show no commit choice.
bool ReadCommitData(TDataTargetType kind, TTargetTableType tableType, bool commitEveryArray,
                    bool everyStatement, bool stored);
// TLS as stored on this side: the encryption list's index unchanged, or for
// MySQL and PostgreSQL 1 with "Use SSL" and 0 without.
int ReadTLS(TDataTargetType kind, int encryptionIndex, bool useSSL);

// The entries of "Transformation Type" and which of them can be chosen.
struct TTransformationChoices {
    QStringList entries;  // five, in TTransformationType order
    std::array<bool, 5> enabled{true, true, true, true, true};
    bool updateKeyHint = true;   // "Please do not forget to select an update key"
    bool userDefinedSql = true;  // the SQL tool bar and "Use user defined SQL"
};
// `listVisible`: whether the transformation list shows (WriterPropLayout).
TTransformationChoices TransformationChoices(TDataTargetType kind, bool listVisible);

}  // namespace kestrava::editor
