/*
 * Decides whether a source connection is complete enough to accept by running a fixed table of
 * predicates over it and returning the first that fails. CheckReaderConnection builds the table on
 * each call, since most of its lambdas refer to the kind of the connection at hand. The order of
 * the entries is part of the result: it decides which of several gaps the user hears about first,
 * and an entry's position gives its number.
 */
#include "editor/connections/reader_prop_checks.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <initializer_list>

#include "editor/connections/connection_messages.h"
#include "editor/connections/kind_lists.h"

namespace kestrava::editor {

namespace {

using K = TDataSourceType;

// The kinds read from a table list or a select statement.
constexpr std::initializer_list<K> kTableKinds = {
    K::dsODBC,   K::dsDbf,         K::dsAccess,     K::dsExcel,     K::dsSqlServer,
    K::dsOracle, K::dsMySql,       K::dsPostgreSQL, K::dsInterbase, K::dsOleDb,
    K::dsSqLite, K::dsSqlServerCE, K::dsClarion,    K::dsBDE};

// `fails` returns true when the connection is to be refused. `message` is the untranslated text;
// it is translated only when its check fails.
struct Check {
    std::function<bool(const TReaderConnection&, const TReaderCheckInput&)> fails;
    const char* message;
    int page;
};

}  // namespace

std::optional<TReaderCheckFailure> CheckReaderConnection(const TReaderConnection& c,
                                                         const TReaderCheckInput& input) {
    using R = const TReaderConnection&;
    using I = const TReaderCheckInput&;
    const K kind = c.ConnectionType;
    const auto kinds = [kind](std::initializer_list<K> set) { return In(kind, set); };
    // The lambdas that capture by reference use the locals `kind` and `kinds`, so the table must
    // not outlive this call. Inserting an entry renumbers those after it. Only the description is
    // trimmed before the test: a server or file name made of blanks counts as given.
    const Check checks[] = {
        {[](R r, I i) { return i.DescriptionIsMandatory && r.Description.trimmed().isEmpty(); },
         connmsg::kNoDescription, kGeneralPage},
        {[&](R r, I) { return In(kind, kTableKinds) && r.Tables.isEmpty() && r.IsTable; },
         connmsg::kNoSourceTable, kSourceDataPage},
        {[&](R r, I) { return In(kind, kTableKinds) && r.SelectStatement.isEmpty() && !r.IsTable; },
         connmsg::kNoSelectStatement, kSourceDataPage},
        {[&](R r, I) {
             // Other kinds keep a different thing in Server, such as the Oracle TNS name, the ODBC
             // DSN or a connection string. They have entries of their own further down, with a
             // fitting message.
             return kinds({K::dsSqlServer, K::dsMySql, K::dsPostgreSQL, K::dsEmail, K::dsImap}) &&
                    r.Server.isEmpty();
         },
         connmsg::kNoServer, kConnectionPage},
        {[&](R r, I) {
             return kinds({K::dsSqlServer, K::dsMySql, K::dsPostgreSQL, K::dsInterbase, K::dsSqLite,
                           K::dsSqlServerCE}) &&
                    r.DataBase.isEmpty();
         },
         connmsg::kNoDatabase, kConnectionPage},
        {[&](R r, I) { return kind == K::dsOracle && r.Server.isEmpty(); }, connmsg::kNoTnsName,
         kConnectionPage},
        {[&](R r, I) {
             return kinds({K::dsDbf, K::dsFileSystem, K::dsClarion}) && r.Directory.isEmpty();
         },
         connmsg::kNoDirectory, kConnectionPage},
        {[&](R r, I) { return kind == K::dsExcel && r.SourceFile.isEmpty(); },
         connmsg::kNoExcelFile, kConnectionPage},
        {[&](R r, I) { return kind == K::dsAccess && r.SourceFile.isEmpty(); },
         connmsg::kNoAccessFile, kConnectionPage},
        {[&](R r, I) { return kind == K::dsQVX && r.SourceFile.isEmpty(); }, connmsg::kNoQVXFile,
         kConnectionPage},
        {[&](R r, I) { return kind == K::dsQVD && r.SourceFile.isEmpty(); }, connmsg::kNoQVDFile,
         kConnectionPage},
        {[&](R r, I) {
             return kinds({K::dsRSS, K::dsODATA}) && r.SourceFile.isEmpty();
         },
         connmsg::kNoUrl, kConnectionPage},
        {[&](R r, I) { return kind == K::dsXML && r.SourceFile.isEmpty(); }, connmsg::kNoXMLFile,
         kConnectionPage},
        {[&](R r, I) { return kind == K::dsXML && r.XMLRecordTag.isEmpty(); },
         connmsg::kNoRecordTag, kConnectionPage},
        {[&](R r, I) { return kind == K::dsXML && r.XMLTableTag.isEmpty(); }, connmsg::kNoTableTag,
         kConnectionPage},
        {[&](R r, I) { return kind == K::dsEventLog && r.Server.isEmpty(); }, connmsg::kNoComputer,
         kConnectionPage},
        {[&](R r, I) { return kind == K::dsGoogleSpreadsheet && r.Table.isEmpty(); },
         connmsg::kNoSpreadsheet, kConnectionPage},
        {[&](R r, I) { return kind == K::dsEventLog && r.DataBase.isEmpty(); }, connmsg::kNoLogType,
         kConnectionPage},
        {[&](R r, I) {
             return kinds({K::dsOleDb, K::dsJDBC}) && r.Server.isEmpty();
         },
         connmsg::kNoConnectionString, kConnectionPage},
        {[&](R r, I) { return kind == K::dsODBC && r.Server.isEmpty(); }, connmsg::kNoDsn,
         kConnectionPage},
        {[&](R r, I) { return kind == K::dsBDE && r.BDEDriver.isEmpty(); }, connmsg::kNoDriver,
         kConnectionPage},
        {[&](R r, I i) { return i.SelectedTables > 1 && r.IsTable && kind == K::dsSalesForce; },
         connmsg::kJustOneTable, kSourceDataPage},
    };
    // Ties the table to the range 1 to 22 documented for TReaderCheckFailure::Check; a changed
    // count stops the build.
    static_assert(sizeof(checks) / sizeof(checks[0]) == 22);
    // For example, an Oracle record with a description and a statement but no server passes
    // entries 0 to 4, fails at n = 5 and is reported as check 6.
    for (std::size_t n = 0; n < std::size(checks); ++n)
        if (checks[n].fails(c, input))
            return TReaderCheckFailure{
                // The context must be the one under which the translations of these messages are
                // filed.
                int(n) + 1, QCoreApplication::translate("TReaderPropFrm", checks[n].message),
                checks[n].page};
    return std::nullopt;
}

}  // namespace kestrava::editor
