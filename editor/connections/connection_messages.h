// The texts of the connection dialogs and their builders: captions, labels,
// hints and messages.
#pragma once

namespace kestrava::editor::connmsg {

// The ODBC connection-string builder.
inline constexpr char kODBCBuilderCaption[] = "ODBC Connection Builder";
// The ampersand marks the Alt key letter, and the builder makes its driver list the label's buddy,
// so the key moves the focus there. The builder's letters are I, D, C and T; another caption in
// that dialog needs a letter of its own.
inline constexpr char kInstalledDrivers[] = "&Instaled ODBC Drivers:";
// Tool tip of the driver list. The double click opens the keyword grid first; a string reaches the
// memo only when that dialog is accepted.
inline constexpr char kDriversHint[] = "Double click to create a connection string";
inline constexpr char kDataSources[] = "&Data Sources:";
// Tool tip of the data source list. The double click replaces the whole memo text with the name
// picked.
inline constexpr char kDataSourcesHint[] = "Double click to use the data source";
inline constexpr char kConnectionString[] = "&Connection String:";
inline constexpr char kTestConnection[] = "&Test Connection";
// Has no fixed counterpart for a failure: the test then shows the error text of the connect, with
// its passwords masked.
inline constexpr char kTestSucceeded[] = "The connection succeeded.";
inline constexpr char kKeywordsLabel[] = "&Keywords of the connection string:";
// Heads the keyword grid together with kValue. kValue also heads the second column of the BDE
// parameter grid, so a new wording shows in both.
inline constexpr char kKeyword[] = "Keyword";
inline constexpr char kValue[] = "Value";
// Ends in a blank because the path is appended to it. It is looked up in the translation context
// "TODBCDlgFrm", as a free function shows it.
inline constexpr char kCannotOpenOdbcIni[] = "Cannot open the ODBC data source file ";

// The connection page's tool bar and the BDE parameter grid.
inline constexpr char kBuildConnectionString[] = "Build Connection String";
// The tool bar shows text only, so these captions are all that the user sees of an action.
inline constexpr char kODBCAdministrator[] = "ODBC Data Source Administrator";
inline constexpr char kUpdateList[] = "Update Tables/Tags/Sheets List";
inline constexpr char kBrowseData[] = "Browse Data";
inline constexpr char kBDEAdministrator[] = "BDE Administrator";
inline constexpr char kNoBDEAdministrator[] =
    "The BDE Administrator is not available on this platform.";
// Heads the first column of the BDE parameter grid, beside kValue.
inline constexpr char kName[] = "Name";

// The wait for a sign-in in the browser (Google, Slemma "Authorize").
inline constexpr char kAuthorizationCaption[] = "Authorize";
inline constexpr char kWaitingForBrowser[] =
    "Waiting for the sign-in in the web browser. Complete it there, or cancel.";
inline constexpr char kCancellingWait[] = "Cancelling...";
inline constexpr char kCancel[] = "Cancel";
// Shown when the wait ran to its end but the token is empty. The second sentence holds because the
// token box is written only when there is a token.
inline constexpr char kNoAuthorization[] =
    "The sign-in ended without an authorization. Nothing was changed.";

// The OLE DB connection-string editor.
inline constexpr char kOleDbEditorCaption[] = "OLE DB Connection String";
inline constexpr char kOleDbEntries[] = "&Keys and values of the connection string:";
inline constexpr char kAddEntry[] = "&Add";
inline constexpr char kDeleteEntry[] = "&Delete";
// Without a key the entry would read "=value", which names nothing that it could set.
inline constexpr char kOleDbValueWithoutKey[] = "Please provide the key of every value";
// The first "=" ends a key and ";" ends an entry: a key "A=B" with the value 1 would be read back
// as key "A" with the value "B=1".
inline constexpr char kOleDbBadKey[] = "A key cannot hold \"=\" or \";\": ";

// The checks of the source connection dialog, in their order.
inline constexpr char kNoDescription[] = "Please provide the Description";
inline constexpr char kNoSourceTable[] = "Please provide Source table name";
inline constexpr char kNoSelectStatement[] = "Please provide Source Select Statement";
inline constexpr char kNoServer[] = "Please provide Server/Host name";
inline constexpr char kNoDatabase[] = "Please provide Server Database name";
inline constexpr char kNoTnsName[] = "Please provide Oracle TNS name";
inline constexpr char kNoDirectory[] = "Please provide Source Directory name";
inline constexpr char kNoExcelFile[] = "Please provide Source Excel file name";
inline constexpr char kNoAccessFile[] = "Please provide Source Access Database Name";
inline constexpr char kNoQVXFile[] = "Please provide Source QVX File Name";
inline constexpr char kNoQVDFile[] = "Please provide Source QVD File Name";
inline constexpr char kNoUrl[] = "Please provide URL";
inline constexpr char kNoXMLFile[] = "Please provide XML file name";
inline constexpr char kNoRecordTag[] = "Please provide XML record tag";
inline constexpr char kNoTableTag[] = "Please provide XML table tag";
inline constexpr char kNoComputer[] = "Please provide computer name";
inline constexpr char kNoSpreadsheet[] = "Please provide Google Spreadsheet name";
inline constexpr char kNoLogType[] = "Please provide log type";
inline constexpr char kNoConnectionString[] = "Please provide source connection string";
inline constexpr char kNoDsn[] = "Please provide ODBC DSN Name";
inline constexpr char kNoDriver[] = "Please provide Driver Name";
// Unlike the messages above, this one is about too many choices, not about a missing one.
inline constexpr char kJustOneTable[] = "Please select just one table";

// The target connection dialog and its checks, in their order (the first
// check is kNoDescription, as on the source side).
inline constexpr char kWriterPropCaption[] = "Writer Properties";
inline constexpr char kChooseTargetFile[] = "Choose the target file";
inline constexpr char kChooseTargetDirectory[] = "Choose the target directory";
inline constexpr char kTargetDirectory[] = "Directory name:";
inline constexpr char kRefreshDatabases[] = "Refresh";
// Stands in the status label from the start of a listing until its result arrives, which clears
// the label or puts the error in its place.
inline constexpr char kListingDatabases[] = "Listing the databases...";
inline constexpr char kListingTables[] = "Listing the tables...";
// "%1" is the place of the seconds for QString::arg, and a translation has to keep it: a limit of
// 15 reads "within 15 s".
inline constexpr char kNoAnswerWithin[] = "The server gave no answer within %1 s";
inline constexpr char kAuthorize[] = "Authorize";
// These four captions have to make sense alone and before kSqlCaptionSuffix, whose leading blank
// parts the words: "Count" becomes "Count SQL".
inline constexpr char kCountSql[] = "Count";
inline constexpr char kInsertSql[] = "Insert";
inline constexpr char kUpdateSql[] = "Update";
inline constexpr char kDeleteSql[] = "Delete";
// Follows the statement button's caption in the browser's caption.
inline constexpr char kSqlCaptionSuffix[] = " SQL";
// The two literals are joined as they stand, so the blank after "or" has to stay.
inline constexpr char kNoFieldsForStatement[] =
    "The target has no mapped fields, so no statement can be built. Map fields first or "
    "write the statement yourself.";
// The target side has texts of its own even where the source side asks for nearly the same, so a
// change to kNoDatabase leaves kProvideDatabase as it is.
inline constexpr char kProvideTable[] = "Please provide table/sheet name";
inline constexpr char kProvideServer[] = "Please provide Server/Host name/DSN Name";
inline constexpr char kProvideConnectionString[] = "Please provide connection string";
inline constexpr char kProvideDatabase[] = "Please provide Database name";
inline constexpr char kProvideSmsServer[] = "Please provide SMS Server name";
inline constexpr char kProvideTargetDirectory[] = "Please provide Target Directory name";
inline constexpr char kProvideExcelFile[] = "Please provide Target Excel file name";
inline constexpr char kProvideTextFile[] = "Please provide Target text file name";
inline constexpr char kProvideQvxFile[] = "Please provide Target QVX file name";
inline constexpr char kProvideQvdFile[] = "Please provide Target QVD file name";
inline constexpr char kProvideXmlFile[] = "Please provide Target XML file name";
inline constexpr char kProvideTableauFile[] = "Please provide Target Tableau file name";
inline constexpr char kProvideXmlTableTag[] = "Please provide XML Table tag";
inline constexpr char kProvideXmlRecordTag[] = "Please provide Target XML Record tag";
inline constexpr char kProvideAccessDatabase[] = "Please provide Target Access Database Name";

}  // namespace kestrava::editor::connmsg
