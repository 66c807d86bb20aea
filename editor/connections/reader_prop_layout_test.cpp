/*
 * Pins the layout table through its public lookups, without creating any widget. Some tests
 * compare complete lists of visible controls, others check chosen controls, labels, pages and
 * filters, and two loop over every kind that has a button so that a flag set for the wrong kind is
 * caught as well. A helper turns the visibility bits into names, which keeps failures readable and
 * ties the expected lists to the enum's order. The expectations are written out separately from
 * the production rules, so an intended change to the layout has to be made in both places.
 */
#include "editor/connections/reader_prop_layout.h"

#include <gtest/gtest.h>

namespace kestrava::editor {
namespace {

using K = TDataSourceType;
using C = TReaderControl;

// Indexed by the numeric value of TReaderControl, so the names must stand in the enum's order and
// not in the order of the rule table.
const char* const kControlNames[] = {"TextTab",
                                     "RestrictionsTab",
                                     "SourceDataTab",
                                     "ConnectionTab",
                                     "XMLControls",
                                     "ReduceMemory",
                                     "LinesToSkip",
                                     "UserName",
                                     "ReadFileContent",
                                     "FileSubdirectories",
                                     "DirectorySubdirectories",
                                     "SqlBuilder",
                                     "RecordRestrictions",
                                     "PortPanel",
                                     "ResponseFile",
                                     "Encryption",
                                     "DisableBulkFetch",
                                     "BuildConnectionString",
                                     "Timeout",
                                     "BrightpearlFields",
                                     "Proxy",
                                     "PasswordPanel",
                                     "AccessVersion",
                                     "SourceIs",
                                     "Server",
                                     "ShowSystemTables",
                                     "Database",
                                     "FileMask",
                                     "DirectoryMask",
                                     "FileUnicode",
                                     "ServerUnicodeAndSSL",
                                     "Compression",
                                     "UpdateList",
                                     "BrowseData"};
// Catches a control added to the enum without a name here. It compares counts only, so two swapped
// names would still compile and would mislabel the results.
static_assert(std::size(kControlNames) == std::size_t(C::Count));

// Lists the names of the visible controls in enum order, which is why the expected lists in the
// tests follow that order too.
QStringList Shown(K kind) {
    const TReaderKindLayout* row = ReaderKindLayout(kind);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a list.
    EXPECT_NE(row, nullptr);
    QStringList names;
    // The test of row inside the condition keeps a missing row from being dereferenced; the
    // failure is already recorded and the result is an empty list.
    for (std::size_t i = 0; row && i < std::size_t(C::Count); ++i)
        if (row->Shown.test(i))
            names << kControlNames[i];
    return names;
}

// Collects the kinds in button order and leaves out the disabled buttons, which have none. The
// loops in later tests use it to cover every row.
std::vector<K> KindsWithButtons() {
    std::vector<K> kinds;
    for (const TReaderKindButton& b : ReaderKindButtons())
        if (b.Kind)
            kinds.push_back(*b.Kind);
    return kinds;
}

// Checks the button table and both lookups together: the count, the ends, the flags, and that
// every kind on a button leads to a row with the same caption.
TEST(ReaderKindLayout, ThirtySevenButtonsAndTheKindsWithout) {
    const std::vector<TReaderKindButton>& buttons = ReaderKindButtons();
    // Must stop the test on failure, since front() and back() below are undefined on an empty
    // vector.
    ASSERT_EQ(buttons.size(), 37u);
    EXPECT_STREQ(buttons.front().Name, "rbText");
    EXPECT_STREQ(buttons.back().Name, "rbSlemma");
    QStringList disabled, hidden;
    for (const TReaderKindButton& b : buttons) {
        if (b.Disabled) {
            disabled << b.Name;
            // A disabled button must not carry a kind, otherwise it would get a row and could be
            // found by index.
            EXPECT_FALSE(b.Kind.has_value()) << b.Name;
        }
        if (b.Hidden)
            hidden << b.Name;
        if (b.Kind) {
            const TReaderKindLayout* row = ReaderKindLayout(*b.Kind);
            // Ends the test before the next line dereferences a null row.
            ASSERT_NE(row, nullptr) << b.Name;
            EXPECT_EQ(row->Caption, b.Caption);
        }
    }
    // The names were gathered while walking the table, so this comparison fixes their relative
    // order as well as which buttons are disabled.
    EXPECT_EQ(disabled, (QStringList{"rbTwitter", "rbSugarCRM"}));
    EXPECT_EQ(hidden, (QStringList{"rbUser", "rbApplication"}));
    // 37 buttons less the two disabled ones; the two hidden buttons do have kinds and are counted.
    EXPECT_EQ(KindsWithButtons().size(), 35u);
    // The first, a middle and the last index are pinned, so an entry inserted or removed before
    // rbPOP3 shows up as a shift from 13.
    EXPECT_EQ(ReaderKindButtonIndex(K::dsText), 0);
    EXPECT_EQ(ReaderKindButtonIndex(K::dsEmail), 13);
    EXPECT_EQ(ReaderKindButtonIndex(K::dsSlemma), 36);
    // Kinds that must have neither index nor row. dsTwitter and dsSugarCRM are among them although
    // buttons with those captions exist, because those buttons hold no kind.
    for (K none : {K::dsNone, K::dsTwitter, K::dsFTP, K::dssInsert, K::dsSugarCRM, K::dsTDE}) {
        EXPECT_FALSE(ReaderKindButtonIndex(none).has_value()) << int(none);
        EXPECT_EQ(ReaderKindLayout(none), nullptr) << int(none);
    }
    EXPECT_EQ(kReaderKindWithoutButton, K::dsODBC);
}

// Compares the full list for five kinds, so a control that wrongly appears fails just like one
// that is missing.
TEST(ReaderKindLayout, ShownControlsOfTheScreenshotKinds) {
    // DirectorySubdirectories is expected although text files use the file page: the flag comes
    // from an AllBut rule and does not consider which page holds the control.
    EXPECT_EQ(Shown(K::dsText),
              (QStringList{"TextTab", "RestrictionsTab", "LinesToSkip", "UserName",
                           "DirectorySubdirectories", "SqlBuilder", "RecordRestrictions",
                           "SourceIs", "Server", "ShowSystemTables"}));
    EXPECT_EQ(Shown(K::dsODBC),
              (QStringList{"RestrictionsTab", "SourceDataTab", "ConnectionTab", "UserName",
                           "FileSubdirectories", "DirectorySubdirectories", "SqlBuilder",
                           "RecordRestrictions", "DisableBulkFetch", "BuildConnectionString",
                           "Timeout", "PasswordPanel", "SourceIs", "Server", "ShowSystemTables",
                           "UpdateList", "BrowseData"}));
    // Against dsODBC this gains PortPanel, Database and ServerUnicodeAndSSL, and loses
    // DisableBulkFetch and BuildConnectionString.
    EXPECT_EQ(Shown(K::dsPostgreSQL),
              (QStringList{"RestrictionsTab", "SourceDataTab", "ConnectionTab", "UserName",
                           "FileSubdirectories", "DirectorySubdirectories", "SqlBuilder",
                           "RecordRestrictions", "PortPanel", "Timeout", "PasswordPanel",
                           "SourceIs", "Server", "ShowSystemTables", "Database",
                           "ServerUnicodeAndSSL", "UpdateList", "BrowseData"}));
    EXPECT_EQ(Shown(K::dsXML),
              (QStringList{"RestrictionsTab", "ConnectionTab", "XMLControls", "UserName",
                           "FileSubdirectories", "DirectorySubdirectories", "SqlBuilder",
                           "RecordRestrictions", "Server", "ShowSystemTables", "FileMask",
                           "UpdateList", "BrowseData"}));
    // BrowseData, ShowSystemTables and SourceIs are absent here, though the ODBC list has all
    // three.
    EXPECT_EQ(
        Shown(K::dsExcel),
        (QStringList{"RestrictionsTab", "SourceDataTab", "ConnectionTab", "LinesToSkip", "UserName",
                     "FileSubdirectories", "DirectorySubdirectories", "SqlBuilder",
                     "RecordRestrictions", "Server", "FileMask", "UpdateList"}));
}

// Spot checks for kinds whose full list is not pinned. A control named in neither column of a case
// is not tested at all.
TEST(ReaderKindLayout, ListenersMailAndServicesShowTheirOwnControls) {
    struct Case {
        K kind;
        std::vector<C> shown, hidden;
    };
    // Several cases are near neighbours that must differ: dsHL7 shows the response file and the
    // server box while dsHTTP shows neither, and dsMySql must not pick up the mail kinds'
    // encryption list.
    const Case cases[] = {
        {K::dsHL7,
         {C::PortPanel, C::ResponseFile, C::Server},
         {C::RecordRestrictions, C::UpdateList}},
        {K::dsHTTP, {C::PortPanel}, {C::ResponseFile, C::Server, C::RecordRestrictions}},
        {K::dsEmail, {C::Encryption, C::PasswordPanel, C::PortPanel}, {C::SourceIs, C::Database}},
        {K::dsImap, {C::Encryption, C::Database}, {C::SourceDataTab}},
        {K::dsMySql, {C::Compression, C::ServerUnicodeAndSSL}, {C::Encryption}},
        {K::dsODATA, {C::Proxy, C::PasswordPanel}, {C::SqlBuilder, C::Timeout}},
        {K::dsBrightPearl, {C::BrightpearlFields, C::Database}, {C::UpdateList, C::SourceDataTab}},
        {K::dsSqlServerCE, {C::Timeout, C::PasswordPanel}, {C::UserName, C::FileSubdirectories}},
        {K::dsQVD, {C::ReduceMemory, C::FileMask}, {C::UserName, C::BrowseData}},
        {K::dsApplication, {}, {C::RestrictionsTab, C::ConnectionTab, C::SourceDataTab}},
        {K::dsFileSystem,
         {C::ReadFileContent, C::DirectoryMask, C::BrowseData},
         {C::RecordRestrictions, C::SourceIs}},
        {K::dsDbf, {C::Timeout}, {C::DirectorySubdirectories}},
        {K::dsSalesForce, {C::PasswordPanel}, {C::SqlBuilder, C::ShowSystemTables}},
        {K::dsInterbase, {C::FileUnicode}, {C::FileSubdirectories, C::ServerUnicodeAndSSL}},
    };
    for (const Case& c : cases) {
        const TReaderKindLayout* row = ReaderKindLayout(c.kind);
        // A missing row ends the whole test here, so the cases after it are not run.
        ASSERT_NE(row, nullptr);
        // Goes through Shows, the accessor for callers, whereas the helper above reads the bits
        // directly. The message gives the kind as a number and the control by name.
        for (C control : c.shown)
            EXPECT_TRUE(row->Shows(control)) << int(c.kind) << " " << kControlNames[int(control)];
        for (C control : c.hidden)
            EXPECT_FALSE(row->Shows(control)) << int(c.kind) << " " << kControlNames[int(control)];
    }
}

TEST(ReaderKindLayout, LabelsListsPagesAndFilters) {
    // The row is dereferenced without a null check, which relies on the kind having a button. The
    // reference stays valid because the rows are static.
    const TReaderKindLayout& bp = *ReaderKindLayout(K::dsBrightPearl);
    EXPECT_EQ(bp.ServerLabel, "Datacentre:");
    EXPECT_EQ(bp.DatabaseLabel, "Service:");
    EXPECT_EQ(bp.UserLabel, "Account:");
    EXPECT_EQ(bp.ServerList, TServerList::Fixed);
    EXPECT_EQ(bp.ServerItems, (QStringList{"eu1", "eu2", "usw", "use"}));
    // Here both boxes have a source: the computer name for the server and a fixed list for the
    // log.
    const TReaderKindLayout& log = *ReaderKindLayout(K::dsEventLog);
    EXPECT_EQ(log.ServerLabel, "Computer:");
    EXPECT_EQ(log.DatabaseLabel, "Log:");
    EXPECT_EQ(log.ServerList, TServerList::ComputerName);
    EXPECT_EQ(log.DatabaseItems, (QStringList{"Application", "Security", "Setup", "System"}));
    EXPECT_EQ(ReaderKindLayout(K::dsImap)->DatabaseLabel, "Folder:");

    // Expected server settings for one kind. An empty label means the dialog keeps its text, and
    // an empty listName means no metadata list.
    struct Server {
        K kind;
        const char* label;
        bool plain;
        const char* listName;
    };
    // The elements name their type because a range-for over a bare braced list has to deduce one
    // common type.
    for (const Server& s :
         {Server{K::dsODBC, "Data Source:", false, "ODBC"},
          Server{K::dsSqlServer, "Server Name:", false, "SQL SERVER"},
          Server{K::dsOracle, "Tns Name:", false, "ORACLE"}, Server{K::dsBDE, "", false, "BDE"},
          Server{K::dsOleDb, "Connection:", false, ""}, Server{K::dsMySql, "Host Name:", true, ""},
          Server{K::dsHL7, "Host Name:", false, ""}, Server{K::dsText, "", false, ""}}) {
        const TReaderKindLayout& row = *ReaderKindLayout(s.kind);
        EXPECT_EQ(row.ServerLabel, s.label) << int(s.kind);
        EXPECT_EQ(row.ServerIsPlainEdit, s.plain) << int(s.kind);
        EXPECT_EQ(row.ServerListName, s.listName) << int(s.kind);
        // The first character is non-zero only for a non-empty name, so "ODBC" requires Metadata
        // and the empty name of dsOleDb requires anything else.
        EXPECT_EQ(row.ServerList == TServerList::Metadata, *s.listName != 0) << int(s.kind);
        // None of these eight kinds may change the user label; only dsBrightPearl, checked above,
        // has its own.
        EXPECT_EQ(row.UserLabel, "User Name:") << int(s.kind);
    }

    using P = TConnectionPage;
    // Every value of TConnectionPage occurs at least once, and dsHTTP, dsODBC and dsEventLog reach
    // the server page through the fallback in PageOf.
    const std::pair<K, P> pages[] = {{K::dsText, P::File},
                                     {K::dsDbf, P::Directory},
                                     {K::dsClarion, P::Directory},
                                     {K::dsOleDb, P::ConnectionString},
                                     {K::dsJDBC, P::ConnectionString},
                                     {K::dsODBC, P::Server},
                                     {K::dsEventLog, P::Server},
                                     {K::dsRSS, P::Url},
                                     {K::dsODATA, P::Url},
                                     {K::dsGoogleSpreadsheet, P::Google},
                                     {K::dsSalesForce, P::Salesforce},
                                     {K::dsBDE, P::BDE},
                                     {K::dsMQ, P::Queue},
                                     {K::dsSlemma, P::Slemma},
                                     {K::dsActiveDirectory, P::ActiveDirectory},
                                     {K::dsSqlServerCE, P::File},
                                     {K::dsHTTP, P::Server}};
    for (const auto& [kind, page] : pages)
        EXPECT_EQ(ReaderKindLayout(kind)->Page, page) << int(kind);

    EXPECT_EQ(ReaderKindLayout(K::dsExcel)->FileFilter,
              "Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*");
    EXPECT_EQ(ReaderKindLayout(K::dsQVX)->FileFilter,
              "QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*");
    EXPECT_EQ(ReaderKindLayout(K::dsInterbase)->FileFilter,
              "Interbase and Firebird Databases|*.gdb;*.ib;*.fdb|All files (*.*)|*.*");
    // SQLite uses the file page but sets no filter of its own, so the default has to survive.
    EXPECT_EQ(ReaderKindLayout(K::dsSqLite)->FileFilter, "All files (*.*)|*.*");

    // Runs over all 35 kinds to prove that the flags are off everywhere else, not just on for the
    // kinds named.
    for (K kind : KindsWithButtons()) {
        const TReaderKindLayout& row = *ReaderKindLayout(kind);
        const bool sheetLike = kind == K::dsExcel || kind == K::dsGoogleSpreadsheet;
        EXPECT_EQ(row.LinesToSkipOnConnectionPage, sheetLike) << int(kind);
        // Clarion chooses tables like the two spreadsheet kinds but has no lines to skip on its
        // connection page, so the two flags cannot be merged.
        EXPECT_EQ(row.ChoosesTables, sheetLike || kind == K::dsClarion) << int(kind);
        EXPECT_EQ(row.KeepsStoredKind, kind == K::dsEntered) << int(kind);
    }
}

// Works out the expected source for every kind by its own chain of tests, then spot-checks the
// remaining sources.
TEST(ReaderKindLayout, MasksSubdirectoriesAndTLSAreReadFromTheKindsBoxes) {
    for (K kind : KindsWithButtons()) {
        const TReaderKindLayout& row = *ReaderKindLayout(kind);
        // Stored is the expectation for any kind that no branch below picks, such as dsDbf, even
        // though its page is the directory page.
        TReadFrom from = TReadFrom::Stored;
        if (kind == K::dsText)
            from = TReadFrom::TextPage;
        else if (kind == K::dsAccess || kind == K::dsExcel || kind == K::dsXML ||
                 kind == K::dsQVX || kind == K::dsQVD)
            from = TReadFrom::FilePage;
        else if (kind == K::dsFileSystem)
            from = TReadFrom::DirectoryPage;
        EXPECT_EQ(row.FilesMaskFrom, from) << int(kind);
        // The two fields agree except in their defaults: where the mask is Stored, the
        // subdirectories are None and so read as false.
        EXPECT_EQ(row.SubdirectoriesFrom, from == TReadFrom::Stored ? TReadFrom::None : from)
            << int(kind);
        EXPECT_EQ(row.TLSFromUseSSL, kind == K::dsMySql || kind == K::dsPostgreSQL) << int(kind);
    }
    EXPECT_EQ(ReaderKindLayout(K::dsRSS)->SourceFileFrom, TReadFrom::UrlBox);
    EXPECT_EQ(ReaderKindLayout(K::dsJDBC)->ServerFrom, TReadFrom::ConnectionMemo);
    EXPECT_EQ(ReaderKindLayout(K::dsSqLite)->DatabaseFrom, TReadFrom::FilePage);
    // Pairs with the SQLite line above: one kind takes the override and the other has to keep the
    // default database box.
    EXPECT_EQ(ReaderKindLayout(K::dsMySql)->DatabaseFrom, TReadFrom::DatabaseBox);
    EXPECT_EQ(ReaderKindLayout(K::dsGoogleSpreadsheet)->ClientFrom, TReadFrom::GooglePage);
    EXPECT_EQ(ReaderKindLayout(K::dsSlemma)->ClientFrom, TReadFrom::SlemmaPage);
    // ODATA is on the URL page, yet it keeps the default client source, since only the Google and
    // Slemma kinds replace it.
    EXPECT_EQ(ReaderKindLayout(K::dsODATA)->ClientFrom, TReadFrom::SalesforcePage);
    // One kind inside the refresh list and one outside it; the other kinds' values of this flag
    // are not pinned by these tests.
    EXPECT_TRUE(ReaderKindLayout(K::dsSlemma)->RefreshesListsOnShow);
    EXPECT_FALSE(ReaderKindLayout(K::dsText)->RefreshesListsOnShow);
}

}  // namespace
}  // namespace kestrava::editor
