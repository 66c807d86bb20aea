/*
 * Answers, as data, what the target connection dialog shows for a data target kind and how its
 * inputs become stored values. WriterPropLayout starts from the struct's defaults, sets flags from
 * a table of kind sets, narrows some by table type, then lays one row of per-kind texts and pages
 * over the result. The Read functions and TransformationChoices are separate calls on the same
 * kind; they repeat some of the tables' kind choices, so a change to one may need its match in the
 * other. The tables are constant and no state changes between calls.
 */
#include "editor/connections/writer_prop_layout.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>

#include "editor/connections/kind_lists.h"

namespace kestrava::editor {

namespace {

using enum TDataTargetType;
using State = TKindButtonState;
using Page = TWriterConnectionPage;
using Options = TWriterOptionsPage;

}  // namespace

const std::array<TTargetKindButton, 31>& TargetKindButtons() {
    // The array size is fixed here and in the header. A row too many fails to compile, while a row
    // too few leaves a last element with null texts and no kind, so change both sizes along with
    // the rows.
    static const std::array<TTargetKindButton, 31> buttons = {{
        {"rbText", "Text File", dtText, State::Enabled},
        {"rbExcel", "Excel File", dtExcel, State::Enabled},
        {"rbOdbc", "ODBC", dtODBC, State::Enabled},
        {"rbAccess", "Access Database", dtAccess, State::Enabled},
        {"rbDBF", "DBF File", dtDbf, State::Enabled},
        {"rbOracle", "Oracle Database", dtOracle, State::Enabled},
        {"rbSqlServer", "MS SQL Server", dtSqlServer, State::Enabled},
        {"rbMySql", "MySql", dtMySql, State::Enabled},
        {"rbPostgreSQL", "PostgreSQL", dtPostgreSQL, State::Enabled},
        {"rbInterbase", "Interbase/Firebird", dtInterbase, State::Enabled},
        {"rbOleDB", "Ole DB", dtOleDb, State::Enabled},
        {"rbInsert", "Insert Script", dtInsert, State::Enabled},
        {"rbFileSystem", "File System", dtFileSystem, State::Enabled},
        {"rbSMTP", "SMTP", dtEmail, State::Enabled},
        {"rbSQLite", "SQLite", dtSqLite, State::Enabled},
        {"rbXML", "XML", dtXML, State::Enabled},
        {"rbSqlServerCE", "MS SQL Server CE", dtSqlServerCE, State::Enabled},
        {"rbQVX", "QlikView QVX File", dtQVX, State::Enabled},
        {"rbTableau", "Tableau File", dtTDE, State::Enabled},
        {"rbGoogleSpreadsheet", "Google Spreadsheet", std::nullopt, State::Disabled},
        {"rbSalesforce", "Salesforce", dtSalesForce, State::Enabled},
        {"rbSMS", "SMS", dtSMS, State::Enabled},
        {"rbMSMQ", "MS MQ", dtMQ, State::Enabled},
        {"rbHL7", "HL7", dtHL7, State::Enabled},
        {"rbBrightPearl", "Brightpearl", std::nullopt, State::Disabled},
        {"rbClarion", "Clarion", std::nullopt, State::Disabled},
        {"rbQVD", "QlikView QVD File", dtQVD, State::Enabled},
        {"rbBDE", "BDE", dtBDE, State::Enabled},
        {"rbApplication", "Application", dtApplication, State::Hidden},
        {"rbHTTP", "HTTP", dtHTTP, State::Disabled},
        {"rbSlemma", "Slemma", dtSlemma, State::Enabled},
    }};
    return buttons;
}

// A linear search that returns the first match. The pointer leads into the static array, so it
// stays valid for the whole run and the caller must not delete it.
const TTargetKindButton* TargetKindButtonFor(TDataTargetType kind) {
    for (const TTargetKindButton& b : TargetKindButtons()) {
        // An empty optional never equals a kind, so buttons without one are passed over here.
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

const std::array<TDataTargetType, 27>& TargetTypeSelectionOrder() {
    // dtText is left out on purpose: SelectedTargetType falls back to it when no button in this
    // order is checked. A new kind that has a button must be added here, or choosing it would read
    // as dtText.
    static constexpr std::array<TDataTargetType, 27> order = {
        dtOracle,     dtSqlServer, dtSqlServerCE, dtDbf,        dtExcel,     dtAccess,
        dtODBC,       dtOleDb,     dtMySql,       dtPostgreSQL, dtInterbase, dtInsert,
        dtFileSystem, dtEmail,     dtSqLite,      dtXML,        dtQVX,       dtQVD,
        dtHL7,        dtBDE,       dtApplication, dtSalesForce, dtHTTP,      dtSMS,
        dtMQ,         dtTDE,       dtSlemma};
    return order;
}

namespace {

// A set of kinds; every kind's value is below 64.
class TWriterKinds {
  public:
    // Sets one bit per listed kind, so listing a kind twice changes nothing. A value of 64 or more
    // would make the shift undefined; in the constexpr table below that stops the build.
    constexpr TWriterKinds(std::initializer_list<TDataTargetType> kinds) {
        for (TDataTargetType k : kinds)
            bits_ |= std::uint64_t{1} << static_cast<unsigned>(k);
    }
    constexpr bool Has(TDataTargetType kind) const {
        // Moves the kind's bit down to position 0 and masks off the rest, which leaves 1 for a
        // member and 0 otherwise.
        return (bits_ >> static_cast<unsigned>(kind)) & 1U;
    }
    // Every kind but these.
    constexpr TWriterKinds operator~() const { return TWriterKinds(~bits_); }

  private:
    // Private, so that only operator~ can build a set from raw bits. The complement also sets the
    // bits of values no list mentions, so a kind added later counts as a member of every ~ set
    // until it is listed there.
    constexpr explicit TWriterKinds(std::uint64_t bits) : bits_(bits) {}
    std::uint64_t bits_ = 0;
};

// A control that shows for some kinds only, and the kinds that show it.
struct TWriterShownFor {
    // A pointer to member, so one loop can assign any bool of the layout. Text and enum fields
    // cannot go through this table.
    bool TWriterPropLayout::*control;
    TWriterKinds kinds;
};

// Each row writes a different member, so the order of the rows is free. The result is assigned for
// every kind, true or false, and so replaces the default in TWriterPropLayout: OdbcAdministrator
// starts as true there, yet ends false for every kind but dtODBC.
std::span<const TWriterShownFor> WriterShownFor() {
    using L = TWriterPropLayout;
    static constexpr TWriterShownFor table[] = {
        // The kind change.
        {&L::DelimiterVisible, ~TWriterKinds{dtExcel, dtQVX, dtQVD, dtSalesForce, dtSlemma}},
        {&L::ProcedureEnabled,
         {dtOleDb, dtMySql, dtPostgreSQL, dtInterbase, dtOracle, dtODBC, dtSqlServer}},
        {&L::TableTypeButtons, ~TWriterKinds{dtExcel}},
        {&L::TallOptions, {dtExcel}},
        {&L::LoginRequired, {dtEmail}},
        // Showing a connection.
        {&L::FileUnicode, {dtInterbase, dtSqLite}},
        {&L::SslUnicode, {dtMySql, dtPostgreSQL}},
        {&L::OptionsVisible,
         {dtText, dtODBC, dtExcel, dtSqlServer, dtOracle, dtMySql, dtPostgreSQL, dtInsert, dtTDE}},
        {&L::FileEncoding, {dtText, dtInsert}},
        {&L::DatabaseVisible, {dtSqlServer, dtMySql, dtPostgreSQL}},
        {&L::Compression, {dtMySql}},
        {&L::TextMode, {dtPostgreSQL}},
        // Only with "a Table" chosen, too.
        {&L::ShowSystemTables, {dtODBC, dtOleDb}},
        {&L::BuildConnectionString, {dtODBC, dtOleDb}},
        {&L::UpdateTablesList, ~TWriterKinds{dtText, dtInsert, dtFileSystem, dtEmail, dtHL7, dtQVX,
                                             dtQVD, dtHTTP, dtSMS, dtMQ, dtTDE}},
        {&L::BrowseData, ~TWriterKinds{dtInsert, dtEmail, dtXML, dtHL7, dtSalesForce, dtHTTP, dtSMS,
                                       dtMQ, dtSlemma}},
        // Only this kind reads its data sources from the ODBC administrator's file.
        {&L::OdbcAdministrator, {dtODBC}},
        {&L::SendAsHTML, {dtEmail}},
        {&L::TablePanel,
         ~TWriterKinds{dtText, dtFileSystem, dtEmail, dtXML, dtHL7, dtHTTP, dtSMS, dtMQ, dtTDE}},
        {&L::PortPanel, {dtMySql, dtPostgreSQL, dtEmail, dtHL7, dtHTTP}},
        {&L::PasswordPanel,
         ~TWriterKinds{dtText, dtDbf, dtExcel, dtOleDb, dtInsert, dtFileSystem, dtSqLite, dtXML,
                       dtQVX, dtQVD, dtBDE, dtSMS, dtMQ, dtTDE, dtSlemma}},
        {&L::TransformationTab,
         ~TWriterKinds{dtText, dtExcel, dtInsert, dtEmail, dtXML, dtHL7, dtQVX, dtQVD,
                       dtApplication, dtHTTP, dtSMS, dtMQ, dtTDE}},
        {&L::TextOptions, {dtText}},
        {&L::XmlTags, {dtXML}},
        {&L::RefreshXmlTags, {dtXML}},
        {&L::ServerIsPlainEdit, {dtMySql, dtPostgreSQL, dtEmail, dtHL7, dtHTTP}},
        {&L::UserVisible, ~TWriterKinds{dtSqlServerCE, dtHL7, dtHTTP}},
        {&L::PasswordVisible, ~TWriterKinds{dtHL7, dtHTTP}},
        {&L::ConnectionTab, ~TWriterKinds{dtApplication}},
        // Reading the connection.
        {&L::ServerFromMemo, {dtOleDb}},
        {&L::DatabaseFromFile, {dtSqLite, dtSqlServerCE, dtInterbase}},
        {&L::KeepsNoEndOfLine, {dtText, dtInsert}},
        {&L::TLSFromUseSSL, {dtMySql, dtPostgreSQL}},
    };
    return table;
}

// Filters are pairs of a label and its patterns, split by "|"; several patterns within one pair
// are split by ";".
constexpr char kAllFiles[] = "All files (*.*)|*.*";

// What a kind shows besides: the connection sub-page, the options page, the
// labels, the file box's filter, what an empty statements delimiter becomes,
// the server list, the version list and where reading takes the kind's
// values from. A kind not listed has the defaults.
struct TWriterKindShows {
    // The search key. Only the first row with a given kind is found, so a second row for it would
    // have no effect.
    TDataTargetType kind;
    TWriterConnectionPage page = Page::Server;
    // SQL Server's is for "a Table"; "a Procedure" shows the ODBC page.
    std::optional<TWriterOptionsPage> options = std::nullopt;
    // For this and the other text fields, null means that the layout keeps the text it already
    // has, for example "Server:" as the server label.
    const char* serverLabel = nullptr;
    const char* targetLabel = nullptr;
    const char* fileFilter = nullptr;
    const char* emptyDelimiter = nullptr;
    const char* serverList = nullptr;
    TVersionList version = TVersionList::None;
    TWriterBatchFrom batch = TWriterBatchFrom::Stored;
    TWriterCredentialsFrom credentials = TWriterCredentialsFrom::Stored;
};
// Designated initializers must follow the order in which the fields are declared, so reordering
// the struct means reordering these rows. An options page given here doesn't show the options area
// by itself; the OptionsVisible row of the other table decides that.
constexpr TWriterKindShows kWriterKindShows[] = {
    {.kind = dtText, .page = Page::File, .options = Options::Text, .fileFilter = kAllFiles},
    {.kind = dtODBC, .options = Options::ODBC, .serverLabel = "Data Source:", .serverList = "ODBC"},
    {.kind = dtDbf, .page = Page::Directory},
    {.kind = dtAccess,
     .page = Page::File,
     .fileFilter = "Access Databases|*.mdb;*.accdb|All files (*.*)|*.*",
     .version = TVersionList::Access},
    {.kind = dtExcel,
     .page = Page::File,
     .options = Options::Excel,
     .targetLabel = "Sheet Name:",
     .fileFilter = "Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*",
     .version = TVersionList::Excel},
    {.kind = dtSqlServer,
     .options = Options::SqlServer,
     .serverLabel = "Server Name:",
     .emptyDelimiter = "GO",
     .serverList = "SQL SERVER",
     .batch = TWriterBatchFrom::SqlServerBatch},
    {.kind = dtOracle,
     .options = Options::Oracle,
     .serverLabel = "Tns Name:",
     .emptyDelimiter = "/",
     .serverList = "ORACLE",
     .batch = TWriterBatchFrom::OracleArray},
    {.kind = dtMySql, .options = Options::SSL, .serverLabel = "Host Name:", .emptyDelimiter = "GO"},
    {.kind = dtPostgreSQL,
     .options = Options::SSL,
     .serverLabel = "Host Name:",
     .emptyDelimiter = "GO"},
    {.kind = dtInterbase,
     .page = Page::File,
     .fileFilter = "Interbase and Firebird Databases|*.gdb;*.ib;*.fdb|All files (*.*)|*.*",
     .emptyDelimiter = "GO"},
    {.kind = dtOleDb, .page = Page::ConnectionString, .options = Options::ODBC},
    {.kind = dtInsert, .page = Page::File, .options = Options::Text, .fileFilter = kAllFiles},
    {.kind = dtFileSystem, .page = Page::Directory},
    {.kind = dtEmail, .serverLabel = "Host Name:"},
    {.kind = dtSqLite, .page = Page::File, .fileFilter = kAllFiles, .emptyDelimiter = "GO"},
    {.kind = dtXML, .page = Page::File, .fileFilter = kAllFiles},
    {.kind = dtSqlServerCE, .page = Page::File, .fileFilter = kAllFiles},
    {.kind = dtHL7, .serverLabel = "Host Name:"},
    {.kind = dtQVX,
     .page = Page::File,
     .fileFilter = "QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*"},
    {.kind = dtSalesForce,
     .page = Page::Salesforce,
     .credentials = TWriterCredentialsFrom::Salesforce},
    {.kind = dtQVD,
     .page = Page::File,
     .fileFilter = "QlikView QVD files|*.qvd;*.qvd|All files (*.*)|*.*"},
    {.kind = dtBDE, .page = Page::BDE, .serverList = "BDE"},
    {.kind = dtHTTP, .serverLabel = "Host Name:"},
    {.kind = dtSMS,
     .page = Page::SMS,
     .serverList = "SMS",
     .credentials = TWriterCredentialsFrom::SMS},
    {.kind = dtMQ, .page = Page::Queue},
    {.kind = dtTDE,
     .page = Page::File,
     .options = Options::Tableau,
     .fileFilter = "Tableau files|*.tde;*.tde",
     .batch = TWriterBatchFrom::TableauFlush},
    {.kind = dtSlemma, .page = Page::Slemma, .credentials = TWriterCredentialsFrom::Slemma},
};

}  // namespace

// The steps build on each other: the flag table must run before the table type is judged, because
// ProcedureEnabled comes from it, and the kind's own row comes last. For dtODBC with a procedure,
// ProcedureEnabled is true, so aTable is false and ShowSystemTables, TransformationList and
// LoadingMethodEnabled all end false. For dtText the same table type is ignored and aTable is
// true.
TWriterPropLayout WriterPropLayout(TDataTargetType kind, TTargetTableType tableType) {
    TWriterPropLayout l;
    // A kind that no button chooses keeps an empty caption.
    if (const TTargetKindButton* b = TargetKindButtonFor(kind))
        l.TabCaption = QString::fromLatin1(b->caption);
    for (const TWriterShownFor& row : WriterShownFor())
        l.*row.control = row.kinds.Has(kind);
    // A kind without procedures always targets a table.
    const bool aTable = !l.ProcedureEnabled || tableType == TTargetTableType::ttTable;
    // The table has already limited this to certain kinds; the table type can only turn it off,
    // never on.
    l.ShowSystemTables = l.ShowSystemTables && aTable;
    l.TransformationList = aTable;
    l.LoadingMethodEnabled = aTable;

    const auto shows = std::find_if(std::begin(kWriterKindShows), std::end(kWriterKindShows),
                                    [kind](const TWriterKindShows& k) { return k.kind == kind; });
    // A kind without a row, such as dtApplication, still leaves with its caption and flags set;
    // only the pages, texts and sources stay at their defaults.
    if (shows == std::end(kWriterKindShows))
        return l;
    // Callers pass the field's current value as the fallback, so a null text leaves the field as
    // it was.
    const auto text = [](const char* t, const QString& otherwise) {
        return t ? QString::fromLatin1(t) : otherwise;
    };
    l.ConnectionPage = shows->page;
    l.OptionsPage = shows->options;
    // Has to come after the row's page is copied, or the copy would put the SqlServer page back.
    // ReadCommitData relies on the same split: for a SQL Server procedure it reads the "every
    // statement" choice of the ODBC page.
    if (kind == dtSqlServer && !aTable)
        l.OptionsPage = Options::ODBC;
    l.ServerLabel = text(shows->serverLabel, l.ServerLabel);
    l.TargetLabel = text(shows->targetLabel, l.TargetLabel);
    l.FileFilter = text(shows->fileFilter, l.FileFilter);
    l.EmptyDelimiter = text(shows->emptyDelimiter, l.EmptyDelimiter);
    l.ServerListName = text(shows->serverList, l.ServerListName);
    l.Version = shows->version;
    l.BatchFrom = shows->batch;
    l.CredentialsFrom = shows->credentials;
    return l;
}

// Turns the list index straight into the enum, which works because TransformationChoices keeps its
// entries in enum order. The index is ignored for the kinds below and for targets other than a
// table: dtText with index 3 still gives ttADD.
TTransformationType ReadTransformationType(TDataTargetType kind, TTargetTableType tableType,
                                           int listIndex) {
    const bool onlyAdds = In(kind, {dtText, dtExcel, dtEntered, dtInsert, dtEmail, dtXML, dtHL7,
                                    dtQVX, dtHTTP, dtMQ, dtTDE});
    if (onlyAdds || tableType != TTargetTableType::ttTable)
        return TTransformationType::ttADD;
    // An index that EnumFromOrd can't turn into a value also ends as ttADD.
    return EnumFromOrd<TTransformationType>(listIndex).value_or(TTransformationType::ttADD);
}

// All conditions must hold: with direct path chosen and a table as target, ttADD gives true, but
// ttADDUPDATE gives false. The kind isn't a parameter, so the result is the same whichever kind
// the caller has.
bool ReadUSEDpl(bool directPath, TTargetTableType tableType, TTransformationType transformation) {
    return directPath && tableType == TTargetTableType::ttTable &&
           transformation != TTransformationType::ttADDONLY &&
           transformation != TTransformationType::ttADDUPDATE;
}

// Each kind listens to one source and ignores the other arguments, so a caller may pass whatever
// the hidden boxes hold.
bool ReadCommitData(TDataTargetType kind, TTargetTableType tableType, bool commitEveryArray,
                    bool everyStatement, bool stored) {
    switch (kind) {
        case dtOracle:
            return commitEveryArray;
        case dtODBC:
            return everyStatement;
        // A table target always commits, whatever the box says; everyStatement counts only for a
        // procedure.
        case dtSqlServer:
            return tableType == TTargetTableType::ttTable || everyStatement;
        default:
            // No control shows it: a script's "CommitData=False" must survive.
            return stored;
    }
}

// The kinds tested here are the same as in the TLSFromUseSSL row of the layout table; keep the two
// in step. For them encryptionIndex is ignored, and for all others useSSL is.
int ReadTLS(TDataTargetType kind, int encryptionIndex, bool useSSL) {
    if (In(kind, {dtMySql, dtPostgreSQL}))
        return useSSL ? 1 : 0;
    return encryptionIndex;
}

// Fills the five entries first and then adjusts them for single kinds. An entry's position is its
// meaning, since ReadTransformationType reads the index back, so unsuitable entries are disabled
// rather than removed.
TTransformationChoices TransformationChoices(TDataTargetType kind, bool listVisible) {
    TTransformationChoices c;
    if (kind == dtFileSystem) {
        c.entries = {QStringLiteral("Overwrite all files"),
                     QStringLiteral("Skip existing add create new ones"),
                     QStringLiteral("Append data to existing files and create new ones"),
                     QStringLiteral("Append data to existing files"),
                     QStringLiteral("Delete Files")};
    } else {
        c.entries = {QStringLiteral("Add All Records"), QStringLiteral("Add New Records"),
                     QStringLiteral("Add New And Update Old Records"),
                     QStringLiteral("Update Records"), QStringLiteral("Delete Records")};
    }
    // Runs after the common entries are filled, because it replaces one of them. Index 3 gets a
    // new text but still reads back as the same enum value as "Update Records"; only indexes 0 and
    // 3 can be chosen.
    if (kind == dtSlemma) {
        c.entries[3] = QStringLiteral("Replace Records");
        c.enabled = {true, false, false, true, false};
    }
    // With the list hidden, as for a procedure target, there is no transformation to pick and so
    // no hint about an update key.
    c.updateKeyHint = listVisible && kind != dtFileSystem && kind != dtSlemma;
    c.userDefinedSql = !In(kind, {dtFileSystem, dtSalesForce, dtSlemma});
    return c;
}

}  // namespace kestrava::editor
