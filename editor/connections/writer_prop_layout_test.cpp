/*
 * Checks the rules behind the target connection dialog: which pages, labels and controls go with
 * each kind of target, and how the chosen options turn into stored values. Most tests ask
 * WriterPropLayout for the layout of a kind and a table type, then compare single fields or the
 * set of kinds for which a field holds. The small helpers build those sets as enum ordinals,
 * taking the button list as the universe of kinds. The last two tests call the Read functions and
 * TransformationChoices directly with literal inputs. No test needs a window or a database,
 * because the functions take plain values and a predicate.
 */
#include "editor/connections/writer_prop_layout.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>
#include <set>

namespace kestrava::editor {
namespace {

using enum TDataTargetType;
using Page = TWriterConnectionPage;
using Options = TWriterOptionsPage;
// The two table types used throughout. Switching from kTable to kProcedure changes some layouts
// and read values for the kinds that support procedures.
constexpr TTargetTableType kTable = TTargetTableType::ttTable;
constexpr TTargetTableType kProcedure = TTargetTableType::ttStoredProcedure;

// Every kind a button chooses.
std::vector<TDataTargetType> ButtonKinds() {
    // Keeps the order of the buttons. Three of the 31 buttons carry no kind, so 28 entries result.
    std::vector<TDataTargetType> kinds;
    for (const TTargetKindButton& b : TargetKindButtons()) {
        // The kind is optional, so it must be tested before it is dereferenced.
        if (b.kind)
            kinds.push_back(*b.kind);
    }
    return kinds;
}

// Builds the layout of each button kind for one table type and collects the ordinals of those that
// pass the test. A kind without a button, such as dtEntered, is not visited and so cannot show up
// in a result.
std::set<int> KindsWhere(const std::function<bool(const TWriterPropLayout&)>& test,
                         TTargetTableType tableType = kTable) {
    std::set<int> kinds;
    for (TDataTargetType k : ButtonKinds()) {
        if (test(WriterPropLayout(k, tableType)))
            kinds.insert(Ord(k));
    }
    return kinds;
}

// Builds an expected set to compare with KindsWhere. Being a set, it ignores the order in which
// the kinds are written and folds duplicates.
std::set<int> Kinds(std::initializer_list<TDataTargetType> kinds) {
    std::set<int> s;
    for (TDataTargetType k : kinds)
        s.insert(Ord(k));
    return s;
}

// Starts from every button kind and removes the listed ones, so a newly added button kind is
// expected to have the property until it is listed here. AllBut({}) therefore means all button
// kinds.
std::set<int> AllBut(std::initializer_list<TDataTargetType> kinds) {
    std::set<int> s;
    for (TDataTargetType k : ButtonKinds())
        s.insert(Ord(k));
    for (TDataTargetType k : kinds)
        s.erase(Ord(k));
    return s;
}

// Pins the button list itself, since the helpers above derive their universe from it.
TEST(WriterPropLayoutTest, ThirtyOneKindButtonsInOrder) {
    const auto& buttons = TargetKindButtons();
    QStringList captions;
    std::set<int> kinds;
    for (const TTargetKindButton& b : buttons) {
        captions << QString::fromLatin1(b.caption);
        if (b.kind) {
            // The insertion reports false for a kind already seen, so two buttons may not share a
            // kind.
            EXPECT_TRUE(kinds.insert(Ord(*b.kind)).second) << b.name;
        }
        // The kind must be missing exactly for these three buttons. The names are turned into
        // std::string so that the text is compared and not the pointers.
        EXPECT_EQ(b.kind.has_value(), std::string(b.name) != "rbGoogleSpreadsheet" &&
                                          std::string(b.name) != "rbBrightPearl" &&
                                          std::string(b.name) != "rbClarion")
            << b.name;
    }
    // Compares a list and not a set, so moving a button fails the test as well as renaming, adding
    // or dropping one.
    EXPECT_EQ(captions, QStringList({"Text File",
                                     "Excel File",
                                     "ODBC",
                                     "Access Database",
                                     "DBF File",
                                     "Oracle Database",
                                     "MS SQL Server",
                                     "MySql",
                                     "PostgreSQL",
                                     "Interbase/Firebird",
                                     "Ole DB",
                                     "Insert Script",
                                     "File System",
                                     "SMTP",
                                     "SQLite",
                                     "XML",
                                     "MS SQL Server CE",
                                     "QlikView QVX File",
                                     "Tableau File",
                                     "Google Spreadsheet",
                                     "Salesforce",
                                     "SMS",
                                     "MS MQ",
                                     "HL7",
                                     "Brightpearl",
                                     "Clarion",
                                     "QlikView QVD File",
                                     "BDE",
                                     "Application",
                                     "HTTP",
                                     "Slemma"}));
    // Gathers the disabled buttons by name, because three of them have no kind to identify them
    // by.
    std::set<std::string> disabled;
    for (const TTargetKindButton& b : buttons) {
        if (b.state == TKindButtonState::Disabled)
            disabled.insert(b.name);
        // A hidden button is accepted only if it is rbApplication. Its kind still takes part in
        // the layout and selection tests.
        if (b.state == TKindButtonState::Hidden) {
            EXPECT_STREQ(b.name, "rbApplication");
        }
    }
    // rbHTTP is the one disabled button that does have a kind, so a disabled state does not imply
    // a missing kind.
    EXPECT_EQ(disabled, (std::set<std::string>{"rbGoogleSpreadsheet", "rbBrightPearl", "rbClarion",
                                               "rbHTTP"}));
    // The lookup goes by kind, and the button name need not resemble it: dtEmail belongs to rbSMTP
    // and dtTDE to rbTableau.
    EXPECT_EQ(TargetKindButtonFor(dtEmail)->name, std::string("rbSMTP"));
    EXPECT_EQ(TargetKindButtonFor(dtTDE)->name, std::string("rbTableau"));
    // A kind without a button yields a null pointer, so a caller must check the result unless it
    // knows that the kind has a button.
    EXPECT_EQ(TargetKindButtonFor(dtEntered), nullptr);
}

// When several kinds count as checked, the fixed selection order decides, not the order of the
// buttons. Excel stands before DBF among the buttons, yet with both checked the answer is dtDbf.
TEST(WriterPropLayoutTest, SelectedTargetTypeIsTheFirstCheckedInItsOrder) {
    struct Case {
        // The order inside the braces has no influence, as the set sorts its members. With nothing
        // checked the expected answer is dtText, which is the fallback.
        std::set<TDataTargetType> checked;
        TDataTargetType expected;
    } cases[] = {
        {{}, dtText},
        {{dtText}, dtText},
        {{dtText, dtSlemma}, dtSlemma},
        {{dtSlemma, dtOracle}, dtOracle},
        {{dtExcel, dtDbf}, dtDbf},
        {{dtApplication, dtSalesForce}, dtApplication},
        {{dtEmail, dtSqLite}, dtEmail},
        {{dtTDE, dtMQ}, dtMQ},
        {{dtHTTP, dtSMS}, dtHTTP},
    };
    for (const Case& c : cases) {
        // The predicate takes the place of the radio buttons: it answers for each kind asked about
        // whether the case lists it as checked.
        EXPECT_EQ(SelectedTargetType([&](TDataTargetType k) { return c.checked.count(k) > 0; }),
                  c.expected)
            << Ord(c.expected);
    }
    // Every button kind but text takes part once.
    std::set<int> order;
    // A kind repeated in the order would fail here, since its second insertion reports false.
    for (TDataTargetType k : TargetTypeSelectionOrder())
        EXPECT_TRUE(order.insert(Ord(k)).second);
    // Text is left out of the order because it is what remains when no other kind is checked. That
    // is why {dtText, dtSlemma} gives dtSlemma.
    EXPECT_EQ(order, AllBut({dtText}));
}

// Covers all 28 button kinds. SQL Server appears twice because its options page depends on the
// table type: SqlServer for a table, ODBC for a procedure.
TEST(WriterPropLayoutTest, PagesLabelsFiltersAndDelimitersByKind) {
    struct Case {
        TDataTargetType kind;
        TTargetTableType table;
        Page page;
        // Empty braces in a row mean that the kind has no options page.
        std::optional<Options> options;
        const char* serverLabel;
        // True for the kinds labelled "Host Name:", which are MySQL, PostgreSQL, email, HL7 and
        // HTTP.
        bool plainEdit;
        const char* filter;
        // The delimiter expected in EmptyDelimiter: "GO" for several databases, "/" for Oracle and
        // an empty text for the others.
        const char* emptyDelimiter;
    } cases[] = {
        {dtText, kTable, Page::File, Options::Text, "Server:", false, "All files (*.*)|*.*", ""},
        {dtODBC, kTable, Page::Server, Options::ODBC, "Data Source:", false, "", ""},
        {dtAccess,
         kTable,
         Page::File,
         {},
         "Server:",
         false,
         "Access Databases|*.mdb;*.accdb|All files (*.*)|*.*",
         ""},
        {dtExcel, kTable, Page::File, Options::Excel, "Server:", false,
         "Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*", ""},
        {dtDbf, kTable, Page::Directory, {}, "Server:", false, "", ""},
        {dtSqlServer, kTable, Page::Server, Options::SqlServer, "Server Name:", false, "", "GO"},
        {dtSqlServer, kProcedure, Page::Server, Options::ODBC, "Server Name:", false, "", "GO"},
        {dtOracle, kTable, Page::Server, Options::Oracle, "Tns Name:", false, "", "/"},
        {dtMySql, kTable, Page::Server, Options::SSL, "Host Name:", true, "", "GO"},
        {dtPostgreSQL, kProcedure, Page::Server, Options::SSL, "Host Name:", true, "", "GO"},
        {dtInterbase,
         kTable,
         Page::File,
         {},
         "Server:",
         false,
         "Interbase and Firebird Databases|*.gdb;*.ib;*.fdb|All files (*.*)|*.*",
         "GO"},
        {dtOleDb, kTable, Page::ConnectionString, Options::ODBC, "Server:", false, "", ""},
        {dtInsert, kTable, Page::File, Options::Text, "Server:", false, "All files (*.*)|*.*", ""},
        {dtFileSystem, kTable, Page::Directory, {}, "Server:", false, "", ""},
        {dtEmail, kTable, Page::Server, {}, "Host Name:", true, "", ""},
        {dtSqLite, kTable, Page::File, {}, "Server:", false, "All files (*.*)|*.*", "GO"},
        {dtXML, kTable, Page::File, {}, "Server:", false, "All files (*.*)|*.*", ""},
        {dtSqlServerCE, kTable, Page::File, {}, "Server:", false, "All files (*.*)|*.*", ""},
        {dtQVX,
         kTable,
         Page::File,
         {},
         "Server:",
         false,
         "QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*",
         ""},
        {dtQVD,
         kTable,
         Page::File,
         {},
         "Server:",
         false,
         "QlikView QVD files|*.qvd;*.qvd|All files (*.*)|*.*",
         ""},
        {dtTDE, kTable, Page::File, Options::Tableau, "Server:", false, "Tableau files|*.tde;*.tde",
         ""},
        {dtSalesForce, kTable, Page::Salesforce, {}, "Server:", false, "", ""},
        {dtSMS, kTable, Page::SMS, {}, "Server:", false, "", ""},
        {dtMQ, kTable, Page::Queue, {}, "Server:", false, "", ""},
        {dtHL7, kTable, Page::Server, {}, "Host Name:", true, "", ""},
        {dtHTTP, kTable, Page::Server, {}, "Host Name:", true, "", ""},
        {dtBDE, kTable, Page::BDE, {}, "Server:", false, "", ""},
        {dtApplication, kTable, Page::Server, {}, "Server:", false, "", ""},
        {dtSlemma, kTable, Page::Slemma, {}, "Server:", false, "", ""},
    };
    for (const Case& c : cases) {
        const TWriterPropLayout l = WriterPropLayout(c.kind, c.table);
        // Added to each failure message, so that the ordinal tells which row failed.
        const int k = Ord(c.kind);
        EXPECT_EQ(l.ConnectionPage, c.page) << k;
        // Compares optionals, so an unexpected page fails just as a wrong or absent one does.
        EXPECT_EQ(l.OptionsPage, c.options) << k;
        EXPECT_EQ(l.ServerLabel, QString::fromLatin1(c.serverLabel)) << k;
        EXPECT_EQ(l.ServerIsPlainEdit, c.plainEdit) << k;
        EXPECT_EQ(l.FileFilter, QString::fromLatin1(c.filter)) << k;
        EXPECT_EQ(l.EmptyDelimiter, QString::fromLatin1(c.emptyDelimiter)) << k;
        // The tab repeats the caption of the kind's button. The pointer can be dereferenced
        // unchecked because each kind in the table has a button.
        EXPECT_EQ(l.TabCaption, QString::fromLatin1(TargetKindButtonFor(c.kind)->caption)) << k;
    }
    // Fields that differ for only a few kinds are checked apart from the table, with Excel as the
    // richest example.
    const TWriterPropLayout excel = WriterPropLayout(dtExcel, kTable);
    EXPECT_EQ(excel.TargetLabel, QStringLiteral("Sheet Name:"));
    EXPECT_FALSE(excel.TableTypeButtons);
    EXPECT_TRUE(excel.TallOptions);
    EXPECT_EQ(excel.Version, TVersionList::Excel);
    EXPECT_EQ(WriterPropLayout(dtAccess, kTable).Version, TVersionList::Access);
    EXPECT_EQ(WriterPropLayout(dtODBC, kTable).TargetLabel, QStringLiteral("Target is:"));
    // The table above still gives this kind the Server page. The tab flag is separate and keeps
    // the page from being offered.
    EXPECT_FALSE(WriterPropLayout(dtApplication, kTable).ConnectionTab);
    // Together with the two equality checks above, this shows that the remaining kinds have no
    // version list.
    EXPECT_EQ(KindsWhere([](const auto& l) { return l.Version != TVersionList::None; }),
              Kinds({dtExcel, dtAccess}));
    EXPECT_EQ(KindsWhere([](const auto& l) { return !l.ServerListName.isEmpty(); }),
              Kinds({dtODBC, dtOracle, dtSqlServer, dtBDE, dtSMS}));
    EXPECT_EQ(WriterPropLayout(dtSqlServer, kTable).ServerListName, QStringLiteral("SQL SERVER"));
    // The test is true if either field is hidden, so the set alone does not say which one it is.
    EXPECT_EQ(KindsWhere([](const auto& l) { return !l.UserVisible || !l.PasswordVisible; }),
              Kinds({dtSqlServerCE, dtHL7, dtHTTP}));
    // SQL Server CE is in the set above although its password is visible, so it must be the user
    // name that is hidden.
    EXPECT_TRUE(WriterPropLayout(dtSqlServerCE, kTable).PasswordVisible);
}

// Each row ties one control to the full set of kinds that show it, so a control appearing for an
// extra kind fails like one that is missing.
TEST(WriterPropLayoutTest, WhatEachKindShows) {
    using L = TWriterPropLayout;
    struct Case {
        const char* what;
        // Visibility is independent of the page chosen. OLE DB has the ODBC options page in the
        // previous test, yet it is absent from the "options" row here.
        std::function<bool(const L&)> shown;
        std::set<int> kinds;
    } cases[] = {
        {"delimiter", [](const L& l) { return l.DelimiterVisible; },
         AllBut({dtExcel, dtQVX, dtQVD, dtSalesForce, dtSlemma})},
        {"a Procedure", [](const L& l) { return l.ProcedureEnabled; },
         Kinds({dtOleDb, dtMySql, dtPostgreSQL, dtInterbase, dtOracle, dtODBC, dtSqlServer})},
        {"file Use Unicode", [](const L& l) { return l.FileUnicode; },
         Kinds({dtInterbase, dtSqLite})},
        {"SSL Use Unicode", [](const L& l) { return l.SslUnicode; },
         Kinds({dtMySql, dtPostgreSQL})},
        {"options", [](const L& l) { return l.OptionsVisible; },
         Kinds({dtText, dtODBC, dtExcel, dtSqlServer, dtOracle, dtMySql, dtPostgreSQL, dtInsert,
                dtTDE})},
        {"encoding", [](const L& l) { return l.FileEncoding; }, Kinds({dtText, dtInsert})},
        {"database", [](const L& l) { return l.DatabaseVisible; },
         Kinds({dtSqlServer, dtMySql, dtPostgreSQL})},
        {"compression", [](const L& l) { return l.Compression; }, Kinds({dtMySql})},
        {"text mode", [](const L& l) { return l.TextMode; }, Kinds({dtPostgreSQL})},
        {"system tables", [](const L& l) { return l.ShowSystemTables; }, Kinds({dtODBC, dtOleDb})},
        {"build string", [](const L& l) { return l.BuildConnectionString; },
         Kinds({dtODBC, dtOleDb})},
        {"update list", [](const L& l) { return l.UpdateTablesList; },
         AllBut({dtText, dtInsert, dtFileSystem, dtEmail, dtHL7, dtQVX, dtQVD, dtHTTP, dtSMS, dtMQ,
                 dtTDE})},
        {"browse", [](const L& l) { return l.BrowseData; },
         AllBut({dtInsert, dtEmail, dtXML, dtHL7, dtSalesForce, dtHTTP, dtSMS, dtMQ, dtSlemma})},
        {"ODBC administrator", [](const L& l) { return l.OdbcAdministrator; }, Kinds({dtODBC})},
        {"send as HTML", [](const L& l) { return l.SendAsHTML; }, Kinds({dtEmail})},
        {"login", [](const L& l) { return l.LoginRequired; }, Kinds({dtEmail})},
        {"table panel", [](const L& l) { return l.TablePanel; },
         AllBut({dtText, dtFileSystem, dtEmail, dtXML, dtHL7, dtHTTP, dtSMS, dtMQ, dtTDE})},
        {"port", [](const L& l) { return l.PortPanel; },
         Kinds({dtMySql, dtPostgreSQL, dtEmail, dtHL7, dtHTTP})},
        {"password panel", [](const L& l) { return l.PasswordPanel; },
         AllBut({dtText, dtDbf, dtExcel, dtOleDb, dtInsert, dtFileSystem, dtSqLite, dtXML, dtQVX,
                 dtQVD, dtBDE, dtSMS, dtMQ, dtTDE, dtSlemma})},
        {"transformation tab", [](const L& l) { return l.TransformationTab; },
         AllBut({dtText, dtExcel, dtInsert, dtEmail, dtXML, dtHL7, dtQVX, dtQVD, dtApplication,
                 dtHTTP, dtSMS, dtMQ, dtTDE})},
        {"text options", [](const L& l) { return l.TextOptions; }, Kinds({dtText})},
        {"XML tags", [](const L& l) { return l.XmlTags && l.RefreshXmlTags; }, Kinds({dtXML})},
    };
    // Uses the default table type, so these sets hold for a table. The procedure variants follow
    // below.
    for (const Case& c : cases)
        EXPECT_EQ(KindsWhere(c.shown), c.kinds) << c.what;

    // "a Procedure" hides the transformation list and the system tables and
    // fixes the loading method; kinds without procedures stay on a table.
    EXPECT_EQ(KindsWhere([](const L& l) { return !l.TransformationList; }, kProcedure),
              Kinds({dtOleDb, dtMySql, dtPostgreSQL, dtInterbase, dtOracle, dtODBC, dtSqlServer}));
    // The exact complement of the set before: a kind that keeps its transformation list also keeps
    // its loading method when a procedure is asked for.
    EXPECT_EQ(KindsWhere([](const L& l) { return l.LoadingMethodEnabled; }, kProcedure),
              AllBut({dtOleDb, dtMySql, dtPostgreSQL, dtInterbase, dtOracle, dtODBC, dtSqlServer}));
    // On a table, ODBC and OLE DB offer the system tables. With a procedure no kind does.
    EXPECT_TRUE(KindsWhere([](const L& l) { return l.ShowSystemTables; }, kProcedure).empty());
    // On a table, each kind shows the transformation list, so hiding it depends on the procedure
    // choice alone.
    EXPECT_EQ(KindsWhere([](const L& l) { return l.TransformationList; }), AllBut({}));
}

// These fields tell the code that reads the dialog which control supplies a value. Each check
// names the full set of kinds that depart from the usual source.
TEST(WriterPropLayoutTest, HowReadingTakesTheKindsValues) {
    using L = TWriterPropLayout;
    // OLE DB is the only kind on the ConnectionString page, so its server value comes from the
    // memo.
    EXPECT_EQ(KindsWhere([](const L& l) { return l.ServerFromMemo; }), Kinds({dtOleDb}));
    // Not every kind on the File page belongs here: Access uses that page too but is not in the
    // set.
    EXPECT_EQ(KindsWhere([](const L& l) { return l.DatabaseFromFile; }),
              Kinds({dtSqLite, dtSqlServerCE, dtInterbase}));
    EXPECT_EQ(KindsWhere([](const L& l) { return l.KeepsNoEndOfLine; }), Kinds({dtText, dtInsert}));
    EXPECT_EQ(KindsWhere([](const L& l) { return l.TLSFromUseSSL; }),
              Kinds({dtMySql, dtPostgreSQL}));
    EXPECT_EQ(WriterPropLayout(dtSqlServer, kTable).BatchFrom, TWriterBatchFrom::SqlServerBatch);
    EXPECT_EQ(WriterPropLayout(dtOracle, kTable).BatchFrom, TWriterBatchFrom::OracleArray);
    EXPECT_EQ(WriterPropLayout(dtTDE, kTable).BatchFrom, TWriterBatchFrom::TableauFlush);
    // The three checks above fix the special sources. This one makes sure that the other kinds use
    // Stored.
    EXPECT_EQ(KindsWhere([](const L& l) { return l.BatchFrom != TWriterBatchFrom::Stored; }),
              Kinds({dtSqlServer, dtOracle, dtTDE}));
    EXPECT_EQ(WriterPropLayout(dtSalesForce, kTable).CredentialsFrom,
              TWriterCredentialsFrom::Salesforce);
    EXPECT_EQ(WriterPropLayout(dtSMS, kTable).CredentialsFrom, TWriterCredentialsFrom::SMS);
    EXPECT_EQ(WriterPropLayout(dtSlemma, kTable).CredentialsFrom, TWriterCredentialsFrom::Slemma);
    // Same pattern as for the batch: three kinds have their own source of credentials and the rest
    // use Stored.
    EXPECT_EQ(
        KindsWhere([](const L& l) { return l.CredentialsFrom != TWriterCredentialsFrom::Stored; }),
        Kinds({dtSalesForce, dtSMS, dtSlemma}));
}

// The Read functions combine the kind, the table type and the raw control values, so a choice that
// does not apply to the kind cannot reach the result.
TEST(WriterPropLayoutTest, ReadValuesFollowTheChosenOptions) {
    using enum TTransformationType;
    // Position of "Update Records" in the transformation list, counted from 0, which reads as
    // ttUPDATE.
    constexpr int kUpdate = 3;
    // Excel and any procedure read ttADD whatever was chosen.
    EXPECT_EQ(ReadTransformationType(dtExcel, kTable, kUpdate), ttADD);
    // The same index gives ttUPDATE on a table in the next check, so the procedure alone causes
    // the change.
    EXPECT_EQ(ReadTransformationType(dtODBC, kProcedure, kUpdate), ttADD);
    EXPECT_EQ(ReadTransformationType(dtODBC, kTable, kUpdate), ttUPDATE);
    EXPECT_EQ(ReadTransformationType(dtSlemma, kTable, kUpdate), ttUPDATE);
    // An index of -1, as a combo box has with nothing selected, falls back to ttADD.
    EXPECT_EQ(ReadTransformationType(dtODBC, kTable, -1), ttADD);
    // Index 4 is the delete entry, and these kinds still read ttADD. dtEntered is included
    // although it has no button.
    for (TDataTargetType k :
         {dtText, dtEntered, dtInsert, dtEmail, dtXML, dtHL7, dtQVX, dtHTTP, dtMQ, dtTDE})
        EXPECT_EQ(ReadTransformationType(k, kTable, 4), ttADD) << Ord(k);

    EXPECT_TRUE(ReadUSEDpl(true, kTable, ttUPDATE));
    EXPECT_TRUE(ReadUSEDpl(true, kTable, ttADD));
    // The flag survives only on a table with ttUPDATE or ttADD. The other transformations tried
    // here and a procedure clear it, and an unset flag stays unset.
    EXPECT_FALSE(ReadUSEDpl(true, kTable, ttADDONLY));
    EXPECT_FALSE(ReadUSEDpl(true, kTable, ttADDUPDATE));
    EXPECT_FALSE(ReadUSEDpl(true, kProcedure, ttUPDATE));
    EXPECT_FALSE(ReadUSEDpl(false, kTable, ttUPDATE));

    EXPECT_FALSE(ReadCommitData(dtODBC, kTable, true, false, true));  // "once import is completed"
    // Both ODBC checks pass a record value opposite to the expected result, which proves that the
    // choice wins over the record.
    EXPECT_TRUE(ReadCommitData(dtODBC, kTable, false, true, false));
    // A kind without a commit choice keeps the record's value.
    EXPECT_TRUE(ReadCommitData(dtOleDb, kTable, false, false, true));
    // Here both choices are set and the record's false still wins, because SQLite has no commit
    // choice either.
    EXPECT_FALSE(ReadCommitData(dtSqLite, kTable, true, true, false));
    // Oracle follows the first choice where ODBC follows the second: false and true give false
    // here, but true for ODBC above.
    EXPECT_FALSE(ReadCommitData(dtOracle, kTable, false, true, true));
    EXPECT_TRUE(ReadCommitData(dtOracle, kTable, true, false, false));
    // On a table SQL Server gives true even with both choices and the record false.
    EXPECT_TRUE(ReadCommitData(dtSqlServer, kTable, false, false, false));
    // With a procedure SQL Server behaves like ODBC and follows the second choice, which fits its
    // switch to the ODBC options page.
    EXPECT_FALSE(ReadCommitData(dtSqlServer, kProcedure, false, false, true));
    EXPECT_TRUE(ReadCommitData(dtSqlServer, kProcedure, false, true, false));

    // The index unchanged: "No TLS" is 0 on this side.
    EXPECT_EQ(ReadTLS(dtEmail, 0, true), 0);
    EXPECT_EQ(ReadTLS(dtEmail, 3, false), 3);
    // MySQL and PostgreSQL ignore the index and take the SSL flag: index 3 with the flag set gives
    // 1, and index 2 without it gives 0.
    EXPECT_EQ(ReadTLS(dtMySql, 3, true), 1);
    EXPECT_EQ(ReadTLS(dtPostgreSQL, 2, false), 0);
}

// The entries keep five positions for each kind checked in full. Captions and enabled flags vary,
// so an index keeps its meaning across kinds.
TEST(WriterPropLayoutTest, TransformationEntriesByKind) {
    TTransformationChoices c = TransformationChoices(dtODBC, true);
    EXPECT_EQ(c.entries,
              QStringList({"Add All Records", "Add New Records", "Add New And Update Old Records",
                           "Update Records", "Delete Records"}));
    // Runs parallel to the entries: the flag at a position belongs to the caption at the same
    // position.
    EXPECT_EQ(c.enabled, (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_TRUE(c.updateKeyHint);
    EXPECT_TRUE(c.userDefinedSql);
    // The hint depends on the second argument as well as on the kind, since only that argument
    // differs from the call above.
    EXPECT_FALSE(TransformationChoices(dtODBC, false).updateKeyHint);

    c = TransformationChoices(dtFileSystem, true);
    // The captions speak of files, but the positions match the record list: the last one still
    // deletes.
    EXPECT_EQ(c.entries, QStringList({"Overwrite all files", "Skip existing add create new ones",
                                      "Append data to existing files and create new ones",
                                      "Append data to existing files", "Delete Files"}));
    EXPECT_FALSE(c.updateKeyHint);
    EXPECT_FALSE(c.userDefinedSql);

    c = TransformationChoices(dtSlemma, true);
    EXPECT_EQ(c.entries.at(3), QStringLiteral("Replace Records"));
    // Only positions 0 and 3 can be chosen, that is "Add All Records" and the renamed "Replace
    // Records".
    EXPECT_EQ(c.enabled, (std::array<bool, 5>{true, false, false, true, false}));
    EXPECT_FALSE(c.updateKeyHint);
    EXPECT_FALSE(c.userDefinedSql);

    c = TransformationChoices(dtSalesForce, true);
    // The hint and the user-defined SQL are independent: Salesforce has the first without the
    // second, while Slemma has neither.
    EXPECT_TRUE(c.updateKeyHint);
    EXPECT_FALSE(c.userDefinedSql);
}

}  // namespace
}  // namespace kestrava::editor
