/*
 * Turns a source kind into a complete row of display and reading settings for the connection
 * dialog. The button table is the starting point: each button that carries a kind gets one row,
 * built from the rule table for control visibility, a page choice, default texts, and then the
 * overrides particular to the kind. The rows go into a map built on the first layout lookup and
 * not changed afterwards, so lookups hand out pointers into it. Defaults must be written before
 * the overrides, and the button table must never depend on the rows, because building the rows
 * reads it.
 */
#include "editor/connections/reader_prop_layout.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "editor/connections/kind_lists.h"

namespace kestrava::editor {

namespace {

using K = TDataSourceType;
using C = TReaderControl;

// A control is shown for the kinds listed (Only) or for every kind but those
// (AllBut), as the dialog's rules name them.
enum class Mode { Only, AllBut };
// One visibility rule, covering one control for all kinds. The list owns no elements; its backing
// array lives as long as the rule only because the rules are brace-initialised in place at
// namespace scope.
struct Rule {
    C control;
    Mode mode;
    std::initializer_list<K> kinds;
};

// Each control below Count has exactly one rule here. The order is free because results are stored
// by the control's own index, but a second rule for the same control would overwrite the first,
// and a control without a rule would stay hidden for every kind.
const Rule kRules[] = {
    {C::TextTab, Mode::Only, {K::dsText}},
    {C::RestrictionsTab, Mode::AllBut, {K::dsApplication}},
    {C::XMLControls, Mode::Only, {K::dsXML}},
    {C::ReduceMemory, Mode::Only, {K::dsQVD}},
    {C::LinesToSkip, Mode::Only, {K::dsText, K::dsExcel, K::dsGoogleSpreadsheet}},
    {C::UserName, Mode::AllBut, {K::dsSqlServerCE, K::dsQVX, K::dsQVD}},
    {C::ReadFileContent, Mode::Only, {K::dsFileSystem}},
    {C::FileSubdirectories,
     Mode::AllBut,
     {K::dsSqlServerCE, K::dsInterbase, K::dsSqLite, K::dsText}},
    {C::DirectorySubdirectories, Mode::AllBut, {K::dsDbf, K::dsClarion}},
    {C::SqlBuilder, Mode::AllBut, {K::dsSalesForce, K::dsJDBC, K::dsODATA, K::dsMQ}},
    {C::RecordRestrictions,
     Mode::AllBut,
     {K::dsFileSystem, K::dsEmail, K::dsImap, K::dsHL7, K::dsHTTP, K::dsMQ}},
    {C::PortPanel,
     Mode::Only,
     {K::dsMySql, K::dsPostgreSQL, K::dsEmail, K::dsImap, K::dsHL7, K::dsHTTP}},
    {C::ResponseFile, Mode::Only, {K::dsHL7}},
    {C::Encryption, Mode::Only, {K::dsEmail, K::dsImap}},
    {C::DisableBulkFetch, Mode::Only, {K::dsODBC}},
    {C::BuildConnectionString, Mode::Only, {K::dsODBC, K::dsOleDb}},
    {C::Timeout,
     Mode::Only,
     {K::dsODBC, K::dsDbf, K::dsAccess, K::dsSqlServer, K::dsMySql, K::dsPostgreSQL, K::dsOleDb,
      K::dsSqlServerCE}},
    {C::BrightpearlFields, Mode::Only, {K::dsBrightPearl}},
    {C::Proxy, Mode::Only, {K::dsODATA}},
    {C::PasswordPanel,
     Mode::Only,
     {K::dsODBC, K::dsAccess, K::dsSqlServer, K::dsOracle, K::dsMySql, K::dsInterbase,
      K::dsPostgreSQL, K::dsEmail, K::dsSqlServerCE, K::dsSalesForce, K::dsJDBC, K::dsImap,
      K::dsBrightPearl, K::dsODATA, K::dsActiveDirectory}},
    {C::AccessVersion, Mode::Only, {K::dsAccess}},
    {C::SourceIs,
     Mode::AllBut,
     {K::dsFileSystem, K::dsEmail, K::dsExcel, K::dsXML, K::dsImap, K::dsHL7,
      K::dsGoogleSpreadsheet, K::dsHTTP, K::dsSlemma, K::dsClarion, K::dsActiveDirectory}},
    {C::Server, Mode::AllBut, {K::dsHTTP}},
    {C::SourceDataTab,
     Mode::AllBut,
     {K::dsFileSystem, K::dsEmail, K::dsXML, K::dsImap, K::dsHL7, K::dsText, K::dsQVX, K::dsQVD,
      K::dsGoogleSpreadsheet, K::dsRSS, K::dsEventLog, K::dsBrightPearl, K::dsEntered,
      K::dsApplication, K::dsHTTP, K::dsMQ, K::dsSlemma, K::dsActiveDirectory}},
    {C::ConnectionTab, Mode::AllBut, {K::dsText, K::dsEntered, K::dsApplication}},
    {C::ShowSystemTables, Mode::AllBut, {K::dsExcel, K::dsSalesForce, K::dsJDBC}},
    {C::Database,
     Mode::Only,
     {K::dsSqlServer, K::dsMySql, K::dsPostgreSQL, K::dsEventLog, K::dsImap, K::dsBrightPearl}},
    {C::FileMask,
     Mode::Only,
     {K::dsAccess, K::dsExcel, K::dsFileSystem, K::dsQVX, K::dsQVD, K::dsXML}},
    {C::DirectoryMask, Mode::Only, {K::dsFileSystem}},
    {C::FileUnicode, Mode::Only, {K::dsInterbase, K::dsSqLite}},
    {C::ServerUnicodeAndSSL, Mode::Only, {K::dsMySql, K::dsPostgreSQL}},
    {C::Compression, Mode::Only, {K::dsMySql}},
    {C::UpdateList,
     Mode::AllBut,
     {K::dsFileSystem, K::dsEmail, K::dsImap, K::dsHL7, K::dsText, K::dsQVX, K::dsQVD, K::dsRSS,
      K::dsEventLog, K::dsBrightPearl, K::dsEntered, K::dsApplication, K::dsHTTP, K::dsMQ,
      K::dsActiveDirectory}},
    {C::BrowseData,
     Mode::Only,
     {K::dsODBC, K::dsDbf, K::dsAccess, K::dsSqlServer, K::dsOracle, K::dsMySql, K::dsPostgreSQL,
      K::dsInterbase, K::dsOleDb, K::dsSqLite, K::dsXML, K::dsSqlServerCE, K::dsBDE,
      K::dsFileSystem, K::dsRSS}},
};

// Works out all control flags for a kind in one pass, starting from a bitset with every bit clear.
// A kind named in no list still gets a result: the AllBut controls are on and the Only controls
// are off.
TReaderControls ShownFor(K kind) {
    TReaderControls shown;
    // The comparison covers both modes. For dsText, TextTab is Only and listed, so true == true
    // shows it; ConnectionTab is AllBut and listed, so true == false hides it; Server is AllBut
    // and not listed, so false == false shows it.
    for (const Rule& rule : kRules)
        shown.set(static_cast<std::size_t>(rule.control),
                  In(kind, rule.kinds) == (rule.mode == Mode::Only));
    return shown;
}

// Chooses the sub-page from short lists first and single kinds after. No kind appears in two
// places, so the order of the tests does not affect the result.
TConnectionPage PageOf(K kind) {
    using P = TConnectionPage;
    // Dbf and Clarion share the directory page with dsFileSystem, yet the rules above hide that
    // page's subdirectory box for those two.
    if (In(kind, {K::dsDbf, K::dsFileSystem, K::dsClarion}))
        return P::Directory;
    if (In(kind, {K::dsText, K::dsAccess, K::dsExcel, K::dsInterbase, K::dsSqLite, K::dsXML,
                  K::dsSqlServerCE, K::dsQVX, K::dsQVD}))
        return P::File;
    if (In(kind, {K::dsOleDb, K::dsJDBC}))
        return P::ConnectionString;
    if (In(kind, {K::dsRSS, K::dsODATA}))
        return P::Url;
    // What remains are the pages used by a single kind each.
    switch (kind) {
        case K::dsGoogleSpreadsheet:
            return P::Google;
        case K::dsSalesForce:
            return P::Salesforce;
        case K::dsBDE:
            return P::BDE;
        case K::dsMQ:
            return P::Queue;
        case K::dsSlemma:
            return P::Slemma;
        case K::dsActiveDirectory:
            return P::ActiveDirectory;
        // The server page is the fallback, used for example by dsODBC, dsImap and dsEventLog.
        // dsEntered and dsApplication land here too, although their connection tab is hidden, so a
        // new kind gets this page unless it is listed above.
        default:
            return P::Server;
    }
}

// The kind's own settings of the kind change.
void ApplyKindSettings(TReaderKindLayout& row) {
    // Built once and then shared by the host-based kinds below, so that their label cannot drift
    // apart.
    static const QString kHost = QStringLiteral("Host Name:");
    // Only differences from the defaults set in RowFor are written here. A case that leaves
    // ServerLabel empty, such as the file kinds, makes the dialog keep the label's present text.
    switch (row.Kind) {
        case K::dsExcel:
            row.FileFilter =
                QStringLiteral("Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*");
            break;
        case K::dsAccess:
            row.FileFilter = QStringLiteral("Access Databases|*.mdb;*.accdb|All files (*.*)|*.*");
            break;
        case K::dsODBC:
            row.ServerLabel = QStringLiteral("Data Source:");
            // Metadata and ServerListName go together: in this switch a list name is set exactly
            // where the list comes from metadata, and the tests check that pairing.
            row.ServerList = TServerList::Metadata;
            row.ServerListName = QStringLiteral("ODBC");
            break;
        // Only the label changes. The server value of this kind is read from the connection memo,
        // as ApplyReadRules sets, so no list is needed.
        case K::dsOleDb:
            row.ServerLabel = QStringLiteral("Connection:");
            break;
        case K::dsSqlServer:
            row.ServerLabel = QStringLiteral("Server Name:");
            row.ServerList = TServerList::Metadata;
            row.ServerListName = QStringLiteral("SQL SERVER");
            break;
        case K::dsQVX:
            row.FileFilter = QStringLiteral("QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*");
            break;
        case K::dsQVD:
            row.FileFilter = QStringLiteral("QlikView QVD files|*.qvd;*.qvd|All files (*.*)|*.*");
            break;
        case K::dsOracle:
            row.ServerLabel = QStringLiteral("Tns Name:");
            row.ServerList = TServerList::Metadata;
            row.ServerListName = QStringLiteral("ORACLE");
            break;
        // These four kinds differ in visible controls but share the label and a plain edit box
        // without a drop-down list.
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsEmail:
        case K::dsHTTP:
            row.ServerLabel = kHost;
            row.ServerIsPlainEdit = true;
            break;
        case K::dsInterbase:
            row.FileFilter = QStringLiteral(
                "Interbase and Firebird Databases|*.gdb;*.ib;*.fdb|All files (*.*)|*.*");
            break;
        // The one kind that replaces all three labels, and the one that uses a fixed server list;
        // ServerItems has meaning only with TServerList::Fixed.
        case K::dsBrightPearl:
            row.ServerLabel = QStringLiteral("Datacentre:");
            row.DatabaseLabel = QStringLiteral("Service:");
            row.UserLabel = QStringLiteral("Account:");
            row.ServerList = TServerList::Fixed;
            row.ServerItems = {QStringLiteral("eu1"), QStringLiteral("eu2"), QStringLiteral("usw"),
                               QStringLiteral("use")};
            break;
        case K::dsImap:
            row.ServerLabel = kHost;
            row.DatabaseLabel = QStringLiteral("Folder:");
            row.ServerIsPlainEdit = true;
            break;
        // Shares the host label but leaves ServerIsPlainEdit false, so the box stays a drop-down
        // that accepts free text.
        case K::dsHL7:
            row.ServerLabel = kHost;
            break;
        // Sets a list but no label, so the server label keeps its text.
        case K::dsBDE:
            row.ServerList = TServerList::Metadata;
            row.ServerListName = QStringLiteral("BDE");
            break;
        case K::dsEventLog:
            row.ServerLabel = QStringLiteral("Computer:");
            row.DatabaseLabel = QStringLiteral("Log:");
            // The server list is filled from the computer name, while the log names come from the
            // fixed items below.
            row.ServerList = TServerList::ComputerName;
            row.DatabaseItems = {QStringLiteral("Application"), QStringLiteral("Security"),
                                 QStringLiteral("Setup"), QStringLiteral("System")};
            break;
        // Kinds without a case, such as dsText and dsSqLite, keep the common filter and labels.
        default:
            break;
    }
}

// Where the reading takes the fields whose box depends on the kind.
void ApplyReadRules(TReaderKindLayout& row) {
    // The row's member initialisers already hold the usual sources, so the tests below write only
    // the exceptions. Kind must be set before this runs.
    const K kind = row.Kind;
    // Mask and subdirectories move together. A kind in none of the branches, such as dsMySql,
    // keeps its stored mask but reads the subdirectories as false, because the two defaults
    // differ.
    if (kind == K::dsText)
        row.FilesMaskFrom = row.SubdirectoriesFrom = TReadFrom::TextPage;
    else if (In(kind, {K::dsAccess, K::dsExcel, K::dsXML, K::dsQVX, K::dsQVD}))
        row.FilesMaskFrom = row.SubdirectoriesFrom = TReadFrom::FilePage;
    else if (kind == K::dsFileSystem)
        row.FilesMaskFrom = row.SubdirectoriesFrom = TReadFrom::DirectoryPage;
    if (In(kind, {K::dsRSS, K::dsODATA}))
        row.SourceFileFrom = TReadFrom::UrlBox;
    if (In(kind, {K::dsOleDb, K::dsJDBC}))
        row.ServerFrom = TReadFrom::ConnectionMemo;
    // These file databases use the file page, so their database value is the file chosen there and
    // not the text of the database box.
    if (In(kind, {K::dsSqLite, K::dsInterbase, K::dsSqlServerCE}))
        row.DatabaseFrom = TReadFrom::FilePage;
    // Any other kind keeps SalesforcePage, even one that has no client fields of its own.
    if (kind == K::dsGoogleSpreadsheet)
        row.ClientFrom = TReadFrom::GooglePage;
    else if (kind == K::dsSlemma)
        row.ClientFrom = TReadFrom::SlemmaPage;
    row.TLSFromUseSSL = In(kind, {K::dsMySql, K::dsPostgreSQL});
    row.RefreshesListsOnShow =
        In(kind,
           {K::dsODBC, K::dsDbf, K::dsAccess, K::dsExcel, K::dsSqlServer, K::dsOracle, K::dsMySql,
            K::dsPostgreSQL, K::dsInterbase, K::dsSqLite, K::dsXML, K::dsGoogleSpreadsheet,
            K::dsSalesForce, K::dsJDBC, K::dsClarion, K::dsBDE, K::dsSlemma});
}

// Builds one finished row. The button must have a kind, since the optional is dereferenced
// unchecked; Rows skips the buttons without one.
TReaderKindLayout RowFor(const TReaderKindButton& button) {
    TReaderKindLayout row;
    row.Kind = *button.Kind;
    row.Caption = QString::fromUtf8(button.Caption);
    row.Shown = ShownFor(row.Kind);
    row.Page = PageOf(row.Kind);
    // Common texts come first because ApplyKindSettings overwrites them; set afterwards, they
    // would wipe out the Excel filter or the "Folder:" label.
    row.FileFilter = QStringLiteral("All files (*.*)|*.*");
    row.DatabaseLabel = QStringLiteral("Database:");
    row.UserLabel = QStringLiteral("User Name:");
    ApplyKindSettings(row);
    ApplyReadRules(row);
    row.LinesToSkipOnConnectionPage = In(row.Kind, {K::dsExcel, K::dsGoogleSpreadsheet});
    row.ChoosesTables = In(row.Kind, {K::dsExcel, K::dsGoogleSpreadsheet, K::dsClarion});
    row.KeepsStoredKind = row.Kind == K::dsEntered;
    return row;
}

const std::map<K, TReaderKindLayout>& Rows() {
    // Initialising a function-local static is thread-safe and happens once, on first use. Later
    // calls return the same map.
    static const std::map<K, TReaderKindLayout> rows = [] {
        std::map<K, TReaderKindLayout> built;
        // Two of the 37 buttons have no kind, which leaves 35 rows. If a kind stood on two
        // buttons, emplace would keep the row of the first, matching the search in
        // ReaderKindButtonIndex.
        for (const TReaderKindButton& button : ReaderKindButtons())
            if (button.Kind)
                built.emplace(*button.Kind, RowFor(button));
        return built;
    }();
    return rows;
}

}  // namespace

const std::vector<TReaderKindButton>& ReaderKindButtons() {
    // The position in this list is the index that ReaderKindButtonIndex returns, so inserting an
    // entry shifts all later ones. The trailing flags are Hidden and then Disabled, so a disabled
    // button has to spell out false first.
    static const std::vector<TReaderKindButton> buttons{
        {"rbText", "Text File(s)", K::dsText},
        {"rbExcel", "Excel File(s)", K::dsExcel},
        {"rbOdbc", "ODBC", K::dsODBC},
        {"rbAccess", "Access Database(s)", K::dsAccess},
        {"rbDBF", "DBF File(s)", K::dsDbf},
        {"rbMSSQL", "MS SQL Server", K::dsSqlServer},
        {"rbUser", "Entered by the User", K::dsEntered, true},
        {"rbOracle", "Oracle", K::dsOracle},
        {"rbMySql", "My Sql", K::dsMySql},
        {"rbPostgreSQL", "PostgreSQL", K::dsPostgreSQL},
        {"rbInterbase", "Interbase/Firebird", K::dsInterbase},
        {"rbOleDB", "Ole DB", K::dsOleDb},
        {"rbFileSystem", "File System", K::dsFileSystem},
        {"rbPOP3", "POP3", K::dsEmail},
        {"rbSQLite", "SQLite", K::dsSqLite},
        {"rbXML", "XML File(s)", K::dsXML},
        {"rbMSSQLCE", "MS SQL Server CE", K::dsSqlServerCE},
        {"rbIMAP", "IMAP4", K::dsImap},
        {"rbHL7", "HL7", K::dsHL7},
        {"rbTwitter", "Twitter", std::nullopt, false, true},
        {"rbRSS", "RSS Feed", K::dsRSS},
        {"rbGoogleS", "Google Spreadsheet", K::dsGoogleSpreadsheet},
        {"rbQVX", "QlikView QVX File", K::dsQVX},
        {"rbEventLog", "Windows Event Log", K::dsEventLog},
        {"rbSalesForce", "Salesforce", K::dsSalesForce},
        {"rbODATA", "ODATA", K::dsODATA},
        {"rbMSMQ", "MS MQ", K::dsMQ},
        {"rbActiveDirectory", "Active Directory", K::dsActiveDirectory},
        {"rbHTTP", "HTTP", K::dsHTTP},
        {"rbJDBC", "JDBC", K::dsJDBC},
        {"rbSugarCRM", "Sugar CRM", std::nullopt, false, true},
        {"rbBrightPearl", "Bright Pearl", K::dsBrightPearl},
        {"rbClarion", "Clarion", K::dsClarion},
        {"rbQVD", "QlikView QVD File", K::dsQVD},
        {"rbBDE", "BDE", K::dsBDE},
        {"rbApplication", "Application", K::dsApplication, true},
        {"rbSlemma", "Slemma", K::dsSlemma},
    };
    return buttons;
}

// Searches linearly and returns the first match, for example 0 for dsText and 13 for dsEmail.
std::optional<int> ReaderKindButtonIndex(TDataSourceType kind) {
    const std::vector<TReaderKindButton>& buttons = ReaderKindButtons();
    // An empty optional never equals a kind, so dsTwitter does not find the disabled Twitter
    // button and yields nothing.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Kind == kind)
            return int(i);
    return std::nullopt;
}

// The pointer refers into the static map and stays valid until the program's statics are
// destroyed; callers do not own it and must test it for null.
const TReaderKindLayout* ReaderKindLayout(TDataSourceType kind) {
    const auto& rows = Rows();
    const auto it = rows.find(kind);
    return it == rows.end() ? nullptr : &it->second;
}

}  // namespace kestrava::editor
