/*
 * Lists the servers, databases, tables or procedures of a data source and tests its connection,
 * choosing the route by the connection type. Sources with a client of their own are handled by the
 * free functions, which open, read and close it; the others go through uc, adc or bdeDB, which are
 * members reused from call to call. DisconnectAtEnd closes those members when a call ends, also by
 * an exception, so calls on one TimpDM must not overlap. Paths are expanded in a copy of the
 * caller's connection, and names from uc are quoted by ListedName or ListedPostgresName before
 * they enter the list.
 */
#include "engine/metadata/timp_dm.h"

#include <QFileInfo>
#include <mutex>

#include "core/connection/connection_strings.h"
#include "core/find_file.h"
#include "core/tools/client_registry.h"
#include "core/tools/paths.h"
#include "core/tools/system.h"
#include "core/uni_connection.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "dbclients/oracle/oracle_session.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/metadata/listed_names.h"
#include "engine/metadata/sql_server_name_cache.h"
#include "platform/workbook/workbook.h"
#include "reader/formats/qvx/qvx_file.h"
#include "reader/sources/mail/imap_client.h"
#include "services/google/google_dm.h"
#include "services/jdbc/jdbc_api.h"
#include "services/odata/odata_api.h"
#include "services/salesforce/salesforce_api.h"
#include "services/slemma/slemma_rest_dm.h"

namespace kestrava {

namespace {

using K = TDataSourceType;

// Disconnects the connection when the call ends, however it ends.
template <typename Connection>
class DisconnectAtEnd {
  public:
    explicit DisconnectAtEnd(Connection& c) : c_(c) {}
    ~DisconnectAtEnd() { c_.disconnect(); }
    // A copy would disconnect the same connection a second time, possibly while the first holder
    // still uses it.
    DisconnectAtEnd(const DisconnectAtEnd&) = delete;
    DisconnectAtEnd& operator=(const DisconnectAtEnd&) = delete;

  private:
    Connection& c_;
};

// The ODBC layer names a connection string it could not connect with, and
// such a string may hold a password.
void RaiseOnError(bool ok, const QString& error) {
    // Either sign counts as a failure: a false result without a text, or a text left behind by a
    // call that answered true.
    if (!ok || !error.isEmpty()) {
        throw EngineError(dbaccess::MaskPasswords(error));
    }
}

bool WantsProcedures(const TReaderConnection& c) {
    return c.TableType == TTargetTableType::ttStoredProcedure;
}

// A ";"-separated answer as list entries; an empty answer lists nothing.
QStringList DelimitedText(const QString& text) {
    // Splitting an empty text would give one empty entry, which would show as a table without a
    // name; "a;b" gives a and b.
    return text.isEmpty() ? QStringList() : text.split(u';');
}

// Runs `fill`; when it raises, the list is emptied first.
template <typename Fill>
void ClearedOnFailure(QStringList& list, Fill fill) {
    try {
        fill();
    } catch (...) {
        // The list may hold names from an earlier call or a half-done fill. The bare throw passes
        // the same exception on, with its type kept.
        list.clear();
        throw;
    }
}

// Every sheet in workbook order, then sheet.range for each named range of
// a sheet. Only the workbook's global part is read.
void ListWorkbook(const QString& file, QStringList& list) {
    // The workbook is opened before the list is cleared, so a file that cannot be opened leaves
    // the old entries in place.
    const workbook::Workbook book(file);
    list.clear();
    const QStringList& sheets = book.SheetNames();
    list << sheets;
    for (const workbook::NamedRange& range : book.NamedRanges()) {
        // Sheet numbers start at 1, and a range whose number fits no sheet is left out. With the
        // sheets A and B, a range Totals on sheet 2 is listed as B.Totals.
        if (range.sheet >= 1 && range.sheet <= sheets.size()) {
            list << sheets[range.sheet - 1] + u'.' + range.name;
        }
    }
}

// The tables of a folder: its files named *.<extension> in any letter case.
void ListTableFiles(const QString& directory, QLatin1StringView extension, QStringList& list) {
    list.clear();
    if (directory.isEmpty()) {
        return;
    }
    TFindFile finder;
    finder.SetPath(directory);
    // The finder takes all names and the extension is compared below, so that ORDERS.DBF is found
    // for ".dbf" whatever the letter case rules of the file system.
    finder.FileMask = QStringLiteral("*");
    finder.SearchForFiles();
    for (const QString& path : finder) {
        const QString name = QFileInfo(path).fileName();
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            list << name;
        }
    }
}

void ListQvxTable(const QString& file, QStringList& list) {
    TQVXFile qvx;
    qvx.FileName = file;
    qvx.ReadHeader();
    qvx.CloseStreams();
    // A QVX file gives at most one table, whose name is known once ReadHeader has run.
    list = qvx.TableName.isEmpty() ? QStringList() : QStringList{qvx.TableName};
}

QStringList SalesforceObjects(const TReaderConnection& c, const QString& caFile) {
    TSalesForceAPI api;
    api.Username = c.UserName;
    api.Password = c.Password;
    api.Client_id = c.Client_id;
    api.Client_Secret = c.Client_Secret;
    api.Security_Token = c.Security_Token;
    // An empty Environment leaves the value that the API object starts with.
    if (!c.Environment.isEmpty()) {
        api.Environment = c.Environment;
    }
    api.Http().setCaFile(caFile);
    return DelimitedText(api.GetListOfTables());
}

QStringList ODataEntitySets(const TReaderConnection& c, const QString& caFile) {
    TODATAAPI api;
    api.Url = c.SourceFile;
    // The address gets a closing slash when it lacks one, so host/svc becomes host/svc/; an empty
    // address stays empty instead of turning into a lone slash.
    if (!api.Url.isEmpty() && !api.Url.endsWith(u'/')) {
        api.Url += u'/';
    }
    api.Username = c.UserName;
    api.Password = c.Password;
    api.BasicAuthentication = c.BasicAuthentication;
    api.ProxyPort = c.ProxyPort;
    api.ProxyServer = c.ProxyServer;
    api.ProxyUserName = c.ProxyUserName;
    api.ProxyPassword = c.ProxyPassword;
    api.Http().setCaFile(caFile);
    return DelimitedText(api.GetListOfTables());
}

// A bridge to the JDBC address `Server` with the connection's login.
void SetUpJdbc(jdbc::TJDBCApi& api, const TReaderConnection& c) {
    api.Url = c.Server;
    api.userName = c.UserName;
    api.Password = c.Password;
}

// The bridge gives an empty list when it cannot connect; that failure is
// raised with the driver's text rather than shown as a database without
// tables.
QStringList JdbcTables(const TReaderConnection& c) {
    jdbc::TJDBCApi api;
    SetUpJdbc(api, c);
    const QStringList tables = DelimitedText(api.GetListOfTables());
    // The connection is checked only when the list is empty, so a database that connects but has
    // no tables still returns an empty list. LastError is read after that check.
    if (tables.isEmpty() && !api.checkConnection()) {
        throw EngineError(api.LastError());
    }
    return tables;
}

// Appends "title=key" for each spreadsheet of the Google account.
void AppendGoogleSpreadsheets(const TReaderConnection& c, QStringList& list) {
    TGoogleDM& module = GoogleModule();
    // The module is shared, so the lock is held from setting the login until the list has been
    // read; otherwise another thread could put its own account in between.
    const std::lock_guard lock(module.Mutex());
    module.SetClient_ID(c.Client_id);
    module.SetClient_Secret(c.Client_Secret);
    module.SetRefreshToken(c.Security_Token);
    StringArray triples;
    module.GetGoogleSpreadsheetList(triples);
    // The array is flat, three entries per spreadsheet, of which the first and third are used. The
    // bound drops an incomplete group at the end: seven entries give two lines, for i = 0 and i =
    // 3.
    for (qsizetype i = 0; i + 2 < triples.size(); i += 3) {
        list << triples[i] + u'=' + triples[i + 2];
    }
}

// Appends the Slemma account's sources, "name=key" each.
void AppendSlemmaSources(const TReaderConnection& c, QStringList& list) {
    TSlemmaRestDM& module = SlemmaModule();
    // As with the Google module, the login and the request that uses it must stay under one lock.
    const std::lock_guard lock(module.Mutex());
    module.App_ID = c.Client_id;
    module.Client_Secret = c.Client_Secret;
    module.Permanent_Token = c.Security_Token;
    list << module.GetListOfObjects();
}

// The user's tables and views, owner.name each, a name with a blank in
// double quotes. Lines 1 and 4 comment the views out when they are not wanted.
const QStringList kOracleTables = {
    QStringLiteral(R"(select owner||'.'||Decode(INSTRB(table_name,' ', 1, 1),0,table_name,'"'||table_name||'"')  from all_tables where owner=user )"),
    QString(),
    QStringLiteral("union all"),
    QStringLiteral(R"(select owner||'.'||Decode(INSTRB(view_name,' ', 1, 1),0,view_name,'"'||view_name||'"')  from all_views where owner=user )"),
    QString(),
    QString(),
    QStringLiteral("order by 1"),
    QString(),
};

// The user's procedures, and the procedures of its packages as
// owner.package.procedure.
const QStringList kOracleProcedures = {
    QStringLiteral(R"(select owner||'.'||Decode(INSTRB(object_name,' ', 1, 1),0,object_name,'"'||object_name||'"')  from all_procedures where owner=user and procedure_name is null and object_type='PROCEDURE')"),
    QStringLiteral("union all"),
    QStringLiteral(R"(select owner||'.'||Decode(INSTRB(object_name,' ', 1, 1),0,object_name,'"'||object_name||'"')||'.'||Decode(INSTRB(procedure_name,' ', 1, 1),0,procedure_name,'"'||procedure_name||'"')  from all_procedures where owner=user and procedure_name is not null)"),
    QString(),
    QString(),
    QStringLiteral("order by 1"),
};

// A session logged on as the connection's user; the caller logs it off.
std::unique_ptr<TOracleSession> OracleLogOn(const TReaderConnection& c) {
    std::unique_ptr<TOracleSession> os = NewOracleSession();
    os->LogOff();
    os->LogOn(c.OraConnectAs, c.UserName, c.Password, c.Server);
    return os;
}

QStringList OracleObjects(const TReaderConnection& c, bool procedures, bool views) {
    QStringList sql = procedures ? kOracleProcedures : kOracleTables;
    if (!procedures && !views) {
        sql[1] = QStringLiteral("/*");
        sql[4] = QStringLiteral("*/");
    }
    const std::unique_ptr<TOracleSession> os = OracleLogOn(c);
    QStringList list;
    const std::unique_ptr<TOracleCursor> rows = os->Open(sql.join(u'\n'));
    while (rows->Next()) {
        // The query returns one column with the finished name, so nothing is quoted here: a table
        // MY TAB of HR arrives as HR."MY TAB".
        list << rows->Text(0);
    }
    os->LogOff();
    return list;
}

const QStringList kBrightpearlResources = {
    QStringLiteral("brand"),         QStringLiteral("brightpearl-category"),
    QStringLiteral("contact"),       QStringLiteral("order"),
    QStringLiteral("option"),        QStringLiteral("option-value"),
    QStringLiteral("product"),       QStringLiteral("product-type"),
    QStringLiteral("goods-in-note"), QStringLiteral("goods-out-note"),
};

QStringList ImapMailboxes(const TReaderConnection& c) {
    mail::TProtocolLog log;
    mail::TImapClient imap(log);
    imap.Connect(mail::MailAccountOf(c));
    QStringList names;
    // A listing that fails after the connection was made still closes it before the error goes on
    // to the caller.
    try {
        names = imap.List();
    } catch (...) {
        imap.Disconnect();
        throw;
    }
    imap.Disconnect();
    return names;
}

}  // namespace

TimpDM::TimpDM() {
    // Every instance has a database name of its own.
    bdeDB.setDatabaseName(QStringLiteral("IMP") + GetNewBDEDatabaseName());
}

TimpDM::~TimpDM() = default;

void TimpDM::GetBDEParameters(const TReaderConnection& C, QStringList& Parameters) {
    Parameters = dbaccess::BDEDriverDefaultParameters(C.BDEDriver);
}

// The list is emptied first, so an unknown target type gives an empty list. The type names are
// compared with letter case.
void TimpDM::GetServersList(const QString& TargetType, QStringList& ServersList) {
    ServersList.clear();
    if (TargetType == QLatin1String("ODBC")) {
        QString error;
        RaiseOnError(GetODBCDataSources(ServersList, error), error);
    } else if (TargetType == QLatin1String("BDE")) {
        ServersList = dbaccess::BDEDriverNames();
    } else if (TargetType == QLatin1String("ORACLE")) {
        // Each name is followed by "=".
        ServersList = GetTnsNamesList().split(u'=', Qt::SkipEmptyParts);
    } else if (TargetType == QLatin1String("SQL SERVER")) {
        // The lambda runs only while the shared cache is empty; a failed browse comes out of Names
        // as an EngineError.
        ServersList = SqlServerNameCache().Names(
            [](QStringList& list, QString& error) { return GetSqlServerList(list, error); });
    }
}

bool TimpDM::GetListOfDataBasesR(const TReaderConnection& C, QStringList& aList, QString& Error) {
    switch (C.ConnectionType) {
        case K::dsMySql:
        case K::dsPostgreSQL: {
            // The guard is set before the connection is prepared, so uc is also closed when
            // preparing it or reading the databases raises.
            const DisconnectAtEnd end(uc);
            PrepareUniConnection(C, uc);
            if (C.ConnectionType == K::dsPostgreSQL) {
                // PostgreSQL needs a database to connect to even for listing them, so its standard
                // one replaces the one in C. This has to follow PrepareUniConnection, which sets
                // uc up from C.
                uc.settings().database = QStringLiteral("postgres");
            }
            aList = uc.session().databases();
            break;
        }
        case K::dsSqlServer:
            GetSqlServerDatabases(C.Server, C.UserName, C.Password, aList, Error, C.TimeOut);
            break;
        case K::dsBrightPearl:
            // These names are fixed, so no connection is made for them.
            aList = kBrightpearlResources;
            break;
        case K::dsImap:
            aList = ImapMailboxes(C);
            break;
        default:
            break;
    }
    return true;
}

void TimpDM::GetTablesListR(const TReaderConnection& C, QStringList& TablesList,
                            bool ShowSystemTables, bool ShowViews) {
    TReaderConnection c = C;
    // Expanding the paths in the copy leaves the caller's connection as it was written.
    c.DataBase = ReplaceCommonDocumentsDir(c.DataBase);
    c.Server = ReplaceCommonDocumentsDir(c.Server);
    // Set before the switch, this guard also covers the early returns and the errors below, and
    // ListDatabaseObjects relies on it to close uc.
    const DisconnectAtEnd end(uc);
    const bool procedures = WantsProcedures(c);
    QString error;
    switch (c.ConnectionType) {
        case K::dsODBC: {
            const bool ok =
                procedures ? GetODBCProcedures(c.Server, c.UserName, c.Password, TablesList, error)
                           : GetODBCTables(c.Server, c.UserName, c.Password, TablesList, error,
                                           ShowSystemTables);
            RaiseOnError(ok, error);
            break;
        }
        case K::dsDbf:
            ListTableFiles(c.Directory, QLatin1StringView(".dbf"), TablesList);
            break;
        case K::dsAccess: {
            // Without a source file there is nothing to ask, and the list keeps what it held; the
            // Excel and QVX branches return in the same way.
            if (c.SourceFile.isEmpty()) {
                return;
            }
            // The whole connection string goes in the place of the server name, so the separate
            // user and password arguments stay empty.
            const QString source = GetODBCConnectionStringR(c, SQLServerDriver());
            RaiseOnError(GetODBCTables(source, {}, {}, TablesList, error, ShowSystemTables), error);
            break;
        }
        case K::dsExcel:
            // This is false for an empty name, a folder and a file that does not exist, so
            // ListWorkbook is not called for them.
            if (!QFileInfo(c.SourceFile).isFile()) {
                return;
            }
            ListWorkbook(c.SourceFile, TablesList);
            break;
        case K::dsSqlServer: {
            // Procedures are read through an ODBC connection string, tables through the SQL Server
            // call, which also takes the time-out and the wish for views.
            if (procedures) {
                const QString source = GetODBCConnectionStringR(c, SQLServerDriver());
                RaiseOnError(GetODBCProcedures(source, {}, {}, TablesList, error), error);
            } else {
                TablesList.clear();
                RaiseOnError(GetSqlServerTables(c.Server, c.DataBase, c.UserName, c.Password,
                                                TablesList, error, ShowViews, c.TimeOut),
                             error);
            }
            break;
        }
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsSqlServerCE:
            ListDatabaseObjects(c, TablesList, ShowSystemTables, ShowViews);
            break;
        case K::dsQVX:
            if (c.SourceFile.isEmpty()) {
                return;
            }
            // Once a file is named, an unreadable one empties the list, so that the tables of an
            // earlier file are not taken for its own.
            ClearedOnFailure(TablesList, [&] { ListQvxTable(c.SourceFile, TablesList); });
            break;
        case K::dsSalesForce:
            ClearedOnFailure(TablesList, [&] { TablesList = SalesforceObjects(c, CaFile); });
            break;
        case K::dsOleDb: {
            const DisconnectAtEnd closeAdc(adc);
            // A connection left from an earlier call is closed before its connection string is
            // replaced.
            adc.disconnect();
            adc.setConnectionString(c.Server);
            dbaccess::Session& session = adc.session();
            TablesList = procedures ? session.procedures() : session.tables();
            break;
        }
        case K::dsClarion:
            ListTableFiles(c.Directory, QLatin1StringView(".dat"), TablesList);
            break;
        case K::dsBDE:
            ClearedOnFailure(TablesList, [&] {
                // The guard is inside the lambda, so on an error bdeDB is closed before
                // ClearedOnFailure empties the list.
                const DisconnectAtEnd closeBde(bdeDB);
                OpenBDE(c);
                TablesList = bdeDB.session().tables();
            });
            break;
        case K::dsODATA:
            ClearedOnFailure(TablesList, [&] { TablesList = ODataEntitySets(c, CaFile); });
            break;
        case K::dsOracle:
            // The Oracle queries read only what the logged-on user owns, so ShowSystemTables plays
            // no part here.
            TablesList = OracleObjects(c, procedures, ShowViews);
            break;
        case K::dsJDBC:
            // The list is assigned only after JdbcTables has returned, so a failed connection
            // leaves the earlier entries in place.
            TablesList = JdbcTables(c);
            break;
        case K::dsGoogleSpreadsheet:
            ClearedOnFailure(TablesList, [&] { AppendGoogleSpreadsheets(c, TablesList); });
            break;
        case K::dsSlemma:
            ClearedOnFailure(TablesList, [&] { AppendSlemmaSources(c, TablesList); });
            break;
        default:
            break;
    }
}

void TimpDM::ListDatabaseObjects(const TReaderConnection& c, QStringList& list,
                                 bool showSystemTables, bool showViews) {
    const K kind = c.ConnectionType;
    const bool fileDatabase =
        kind == K::dsInterbase || kind == K::dsSqLite || kind == K::dsSqlServerCE;
    // For these kinds DataBase is the file to open; while it is empty the method returns without
    // touching the list or uc.
    if (fileDatabase && c.DataBase.isEmpty()) {
        return;
    }
    PrepareUniConnection(c, uc);
    db::Session& session = uc.session();
    // The list is cleared after the connection has been set up, so an error in that step leaves
    // the old entries.
    list.clear();
    // PostgreSQL also gets Plain here, but the value is not used for it, because `name` takes its
    // own branch first.
    const TListedDialect dialect = kind == K::dsMySql    ? TListedDialect::MySql
                                   : kind == K::dsSqLite ? TListedDialect::SQLite
                                                         : TListedDialect::Plain;
    const bool postgres = kind == K::dsPostgreSQL;
    // The PostgreSQL parts are quoted one by one so that the dot between them stays a separator:
    // schema a.b and table t give "a.b".t. Other kinds drop the schema, and a MySQL table t
    // becomes `t`.
    const auto name = [&](const QString& schema, const QString& object) {
        if (postgres) {
            return ListedPostgresName(schema) + u'.' + ListedPostgresName(object);
        }
        return ListedName(object, dialect);
    };
    // MySQL lists the one database of the connection; PostgreSQL every
    // schema but its catalogues.
    const QString schema = kind == K::dsMySql ? c.DataBase : QString();
    // SQLite and SQL Server Compact list their tables only.
    if (WantsProcedures(c) && !(kind == K::dsSqLite || kind == K::dsSqlServerCE)) {
        for (const db::ProcedureInfo& p : session.procedures(schema)) {
            list << name(p.schema, p.name);
        }
        return;
    }
    db::TableQuery query;
    query.schema = schema;
    query.views = showViews;
    // PostgreSQL's catalogues and Firebird's system tables are never listed.
    query.systemTables = showSystemTables && !postgres && kind != K::dsInterbase;
    for (const db::TableInfo& t : session.tables(query)) {
        list << name(t.schema, t.name);
    }
}

// Returning normally means that the connection worked; a failure is raised. What was opened for
// the test is closed again on the way out.
void TimpDM::TestRConnection(const TReaderConnection& C) {
    TReaderConnection c = C;
    c.Server = ReplaceCommonDocumentsDir(c.Server);
    c.DataBase = ReplaceCommonDocumentsDir(c.DataBase);
    // The handles start as null because FreeODBCHandles is also called after a connection attempt
    // that failed.
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    QString error;
    switch (c.ConnectionType) {
        case K::dsODBC: {
            const bool ok = ODBCConnect(env, dbc, c.Server, c.UserName, c.Password, error);
            // The handles are freed before RaiseOnError, which may throw and would then skip the
            // release; the SQL Server branch keeps the same order.
            FreeODBCHandles(env, dbc);
            RaiseOnError(ok, error);
            break;
        }
        case K::dsSqlServer: {
            const bool ok =
                ConnectBulkCopy(c.UserName, c.Password, c.DataBase, c.Server, env, dbc, error);
            FreeODBCHandles(env, dbc);
            RaiseOnError(ok, error);
            break;
        }
        // The connection is closed again: a test holds nothing open.
        case K::dsOleDb: {
            const DisconnectAtEnd closeAdc(adc);
            adc.disconnect();
            adc.setConnectionString(c.Server);
            adc.connect();
            break;
        }
        case K::dsBDE: {
            const DisconnectAtEnd closeBde(bdeDB);
            OpenBDE(c);
            break;
        }
        case K::dsOracle:
            // A refused login raises inside OracleLogOn, so LogOff is reached only with an open
            // session.
            OracleLogOn(c)->LogOff();
            break;
        case K::dsJDBC: {
            jdbc::TJDBCApi api;
            SetUpJdbc(api, c);
            // The test reports one fixed text, while JdbcTables raises the text of the driver for
            // the same failure.
            if (!api.checkConnection()) {
                throw EngineError(msg::kFailedToConnectJdbc);
            }
            break;
        }
        // Kinds without a case above, such as MySQL, PostgreSQL and SQLite, are tested by opening
        // uc.
        default: {
            const DisconnectAtEnd end(uc);
            PrepareUniConnection(c, uc);
            uc.connect();
            break;
        }
    }
}

// Closes bdeDB first so that the new driver and parameters apply to a fresh connection. It stays
// open on return, so the caller must hold a DisconnectAtEnd for it.
void TimpDM::OpenBDE(const TReaderConnection& c) {
    bdeDB.disconnect();
    bdeDB.setDriverName(c.BDEDriver);
    bdeDB.setParameterText(c.BDEParameters);
    bdeDB.connect();
}

}  // namespace kestrava
