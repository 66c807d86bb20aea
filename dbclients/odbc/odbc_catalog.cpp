/*
 * Reads what ODBC drivers report about data sources, tables, procedures, keys and columns, and
 * turns it into string lists or field descriptions. A typical call opens or borrows a connection
 * through a Session, resolves the typed name by the driver's quoting and case rules, runs a
 * catalogue function or a select, and walks the rows with FetchAll. Overloads that take a login
 * connect first and then share their code with those that take an open connection. Failures return
 * false with the text in the error argument. A Session has room for one statement, so that one is
 * closed before the next is allocated.
 */
#include "dbclients/odbc/odbc_catalog.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/connection/connection_strings.h"
#include "core/tools/sql_names.h"
#include "core/tools/text_tools.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_columns.h"
#include "dbclients/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// The handles of one catalog operation, released however it ends; a
// connection of the caller's stays open.
struct Session {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // Decides whether the destructor frees env and dbc. It is false for a borrowed connection,
    // where env stays null and the caller goes on using dbc.
    bool ownsConnection = true;

    Session() = default;
    explicit Session(SQLHDBC callers) : dbc(callers), ownsConnection(false) {}
    // Not copyable, since two copies would release the same handles twice.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        // The statement goes first because it belongs to the connection freed after it.
        CloseStatement();
        if (ownsConnection) {
            FreeODBCHandles(env, dbc);
        }
    }
    void CloseStatement() {
        if (stmt) {
            ODBC().SQLFreeStmt(stmt, SQL_CLOSE);
        }
        FreeODBCStatement(stmt);
    }
};

// A null pointer tells a catalogue function not to restrict by that part. An empty string would
// instead ask for objects that have no catalogue or schema, so a part the user left out must not
// be sent as "".
SQLWCHAR* OptionalText(const QString& text) {
    return text.isEmpty() ? nullptr : ODBCText(text);
}
// Goes with OptionalText for the same argument: 0 beside the null pointer, otherwise SQL_NTS for
// text that ends at its terminator.
SQLSMALLINT OptionalLength(const QString& text) {
    return text.isEmpty() ? 0 : SQL_NTS;
}

// Column `column` of the current row as text, in pieces when it is long; a
// null gives an empty text.
QString ColumnText(SQLHSTMT stmt, SQLUSMALLINT column) {
    QString text;
    std::vector<SQLWCHAR> piece(256);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN result =
            ODBC().SQLGetData(stmt, column, SQL_C_WCHAR, piece.data(),
                              SQLLEN(piece.size() * sizeof(SQLWCHAR)), &indicator);
        if (!ODBCSucceeded(result) || indicator == SQL_NULL_DATA) {
            return text;
        }
        const qsizetype room = qsizetype(piece.size()) - 1;
        // The indicator holds the bytes that were left before this call, or SQL_NO_TOTAL when the
        // driver cannot tell. SQL_SUCCESS_WITH_INFO alone does not prove truncation, as it may
        // carry some other warning, so the length is checked as well.
        const bool truncated =
            result == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator / 2 > room);
        text += FromODBCText(piece.data(), truncated ? room : indicator / 2);
        if (!truncated) {
            return text;
        }
    }
}

// A null and a failed read both give 0, so callers cannot tell either from a stored zero.
SQLINTEGER ColumnInteger(SQLHSTMT stmt, SQLUSMALLINT column) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    if (!ODBCSucceeded(
            ODBC().SQLGetData(stmt, column, SQL_C_SLONG, &value, sizeof value, &indicator)) ||
        indicator == SQL_NULL_DATA) {
        return 0;
    }
    return value;
}

// Falls back to "." when the driver gives no separator or the query fails; the error text is
// dropped because the fallback serves in both cases.
QString CatalogSeparator(SQLHDBC dbc) {
    QString ignored;
    const QString separator = GetODBCInfoText(dbc, SQL_CATALOG_NAME_SEPARATOR, ignored).trimmed();
    return separator.isEmpty() ? QStringLiteral(".") : separator;
}

QString PatternEscape(SQLHDBC dbc) {
    QString ignored;
    return GetODBCInfoText(dbc, SQL_SEARCH_PATTERN_ESCAPE, ignored);
}

// A usage mask of 0 means that no statement accepts a schema. A driver that fails to answer is
// treated the same way.
bool SupportsSchemas(SQLHDBC dbc) {
    SQLUINTEGER usage = 0;
    return ODBCSucceeded(
               ODBC().SQLGetInfoW(dbc, SQL_SCHEMA_USAGE, &usage, sizeof usage, nullptr)) &&
           usage != 0;
}

// Without an answer the database counts as SQL_IC_MIXED: names are then not folded, and a table
// name the driver did not confirm is compared without regard to case.
SQLUSMALLINT IdentifierCase(SQLHDBC dbc) {
    SQLUSMALLINT value = 0;
    return ODBCSucceeded(
               ODBC().SQLGetInfoW(dbc, SQL_IDENTIFIER_CASE, &value, sizeof value, nullptr))
               ? value
               : SQLUSMALLINT(SQL_IC_MIXED);
}

// The quote of identifiers; empty when the driver has none.
QString IdentifierQuote(SQLHDBC dbc) {
    QString ignored;
    return GetODBCInfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR, ignored).trimmed();
}

// A name as written, resolved as the database resolves it in a statement:
// each quoted part exact, each unquoted one folded to the case the driver
// says the database stores unquoted names in. A two-part name means catalog
// and name for drivers without schemas.
ODBCQualifiedName SplitForDriver(SQLHDBC dbc, const QString& name) {
    const SQLUSMALLINT identifierCase = IdentifierCase(dbc);
    // At least one part is expected back, since the last is taken without a check. The parts are
    // used from the right as name, schema and catalogue; further ones on the left are ignored.
    QList<SqlNamePart> parts = SplitSqlName(name, CatalogSeparator(dbc));
    for (SqlNamePart& p : parts) {
        if (!p.quoted && identifierCase == SQL_IC_UPPER) {
            p.text = FoldUpperAscii(p.text);
        } else if (!p.quoted && identifierCase == SQL_IC_LOWER) {
            p.text = FoldLowerAscii(p.text);
        }
    }
    ODBCQualifiedName resolved;
    resolved.name = parts.takeLast().text;
    if (!parts.isEmpty()) {
        resolved.schema = parts.takeLast().text;
    }
    if (!parts.isEmpty()) {
        resolved.catalog = parts.takeLast().text;
    }
    // For a driver without schemas, "shop.orders" first becomes schema shop and name orders, and
    // the swap then makes shop the catalogue. With three parts the catalogue is already set and
    // nothing moves.
    if (resolved.catalog.isEmpty() && !resolved.schema.isEmpty() && !SupportsSchemas(dbc)) {
        std::swap(resolved.catalog, resolved.schema);
    }
    return resolved;
}

// The resolved name as a statement of ours writes it: every part in the
// driver's identifier quote.
QString QuotedForDriver(SQLHDBC dbc, const ODBCQualifiedName& name, const QString& quote) {
    const QString separator = CatalogSeparator(dbc);
    QString text;
    // An empty part is left out together with its separator, so a bare name gets no leading dot.
    // With a double quote and ".", catalogue main and name t give "main"."t".
    for (const QString* part : {&name.catalog, &name.schema}) {
        if (!part->isEmpty()) {
            text += QuoteSqlIdentifier(*part, quote) + separator;
        }
    }
    return text + QuoteSqlIdentifier(name.name, quote);
}

// The catalogue is written only in front of a schema. When the schema is empty the result is the
// name alone, and the separator is not used.
QString QualifiedName(const QString& catalog, const QString& schema, const QString& name,
                      const QString& separator) {
    if (!schema.isEmpty()) {
        const QString tail = QuoteODBCName(schema) + separator + QuoteODBCName(name);
        return catalog.isEmpty() ? tail : QuoteODBCName(catalog) + separator + tail;
    }
    return QuoteODBCName(name);
}

// Fetches the rows of a catalog result; `row` handles each. False with the
// description and diagnostics when a fetch fails.
template <typename Row>
bool FetchAll(SQLHSTMT stmt, const QString& description, QString& error, Row row) {
    for (;;) {
        const SQLRETURN result = ODBC().SQLFetch(stmt);
        if (result == SQL_NO_DATA) {
            return true;
        }
        if (!ODBCSucceeded(result)) {
            SetODBCError(error, description, stmt, SQL_HANDLE_STMT);
            return false;
        }
        if (!row()) {
            return true;
        }
    }
}

// Runs `sql` on a statement of its own and appends the first column of every
// row; failures get `description` + the diagnostics.
bool ListFirstColumn(Session& s, const QString& sql, const QString& description, QStringList& list,
                     QString& error) {
    // The statement is stored in the Session and not closed here, so its result stays open until
    // the Session ends.
    if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
        return false;
    }
    if (!ODBCSucceeded(ODBC().SQLExecDirectW(s.stmt, ODBCText(sql), SQL_NTS))) {
        SetODBCError(error, description, s.stmt, SQL_HANDLE_STMT);
        return false;
    }
    return FetchAll(s.stmt, description, error, [&] {
        list << ColumnText(s.stmt, 1);
        return true;
    });
}

enum class NamedObjects { kTables, kProcedures };

bool ListNamedObjects(NamedObjects what, Session& s, QStringList& list, QString& error,
                      bool includeSystemTables) {
    if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
        return false;
    }
    // Asked for only when a name has a schema: the mdbtools
    // driver's answer has no terminator, which the driver manager reads past.
    std::optional<QString> separator;
    const bool tables = what == NamedObjects::kTables;
    const char* description = tables ? odbcmsg::kTables : odbcmsg::kProcedures;
    // Null arguments put no restriction on catalogue, schema, name or type; the filtering is done
    // row by row below.
    const SQLRETURN result =
        tables ? ODBC().SQLTablesW(s.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)
               : ODBC().SQLProceduresW(s.stmt, nullptr, 0, nullptr, 0, nullptr, 0);
    if (!ODBCSucceeded(result)) {
        SetODBCError(error, description, s.stmt, SQL_HANDLE_STMT);
        return false;
    }
    return FetchAll(s.stmt, description, error, [&] {
        const QString catalog = ColumnText(s.stmt, 1);
        const QString schema = ColumnText(s.stmt, 2);
        const QString name = ColumnText(s.stmt, 3);
        // Names containing "$_" are dropped for tables and procedures alike. The type in column 4
        // is read for tables only, and after columns 1 to 3, because some drivers deliver columns
        // in ascending order only.
        const bool skip = name.contains(QLatin1String("$_")) ||
                          (tables && !includeSystemTables &&
                           ColumnText(s.stmt, 4) == QLatin1String("SYSTEM TABLE"));
        if (!skip) {
            if (!separator && !schema.isEmpty()) {
                separator = CatalogSeparator(s.dbc);
            }
            // The empty fallback is reached only when the schema is empty, and then QualifiedName
            // does not look at the separator.
            list << QualifiedName(catalog, schema, name, separator.value_or(QString()));
        }
        return true;
    });
}

bool GetNamedObjects(NamedObjects what, const QString& dataSource, const QString& userName,
                     const QString& password, QStringList& list, QString& error,
                     bool includeSystemTables) {
    list.clear();
    Session s;
    if (!ODBCConnect(s.env, s.dbc, dataSource, userName, password, error)) {
        // A DRIVER= text may carry its own password; the error is shown and logged.
        error = odbcmsg::kConnectToDsn + dbaccess::MaskPasswords(dataSource);
        return false;
    }
    return ListNamedObjects(what, s, list, error, includeSystemTables);
}

// Fills element i of `descs` from the current row of a SQLColumns or
// SQLProcedureColumns result; `dataTypeColumn` is the result column of
// DATA_TYPE (5 or 6), which the columns used here follow in the same order.
void FillCatalogDescription(SQLHSTMT stmt, SQLUSMALLINT dataTypeColumn, std::size_t i,
                            TODBCFieldDescs& descs) {
    // The vector grows only when the catalogue has more rows than were described before. Otherwise
    // the existing element is updated, and members not assigned here keep their values.
    if (descs.size() <= i) {
        descs.resize(i + 1);
    }
    TODBCFieldDesc& desc = descs[i];
    const SQLUSMALLINT c = dataTypeColumn;
    desc.FieldNo = std::int32_t(i + 1);
    desc.FieldName = ColumnText(stmt, 4);
    const SQLSMALLINT dataType = SQLSMALLINT(ColumnInteger(stmt, c));
    desc.DataType = ColumnText(stmt, c + 1).toUpper();
    desc.Length = ColumnInteger(stmt, c + 2);
    desc.Size = ColumnInteger(stmt, c + 3);
    desc.Precision = desc.Scale = ColumnInteger(stmt, c + 4);
    // Only an explicit SQL_NULLABLE makes a field optional; an unknown nullability counts as
    // mandatory.
    desc.Mandatory = ColumnInteger(stmt, c + 6) != SQL_NULLABLE;
    desc.Remark = ColumnText(stmt, c + 7);
    desc.Default = ColumnText(stmt, c + 8);
    desc.ODBCDataType = desc.ParamType = desc.ValueType = dataType;
    // Comes last because it works on the description filled in above.
    AdjustODBCParamTypes(dataType, desc);
}

}  // namespace

// Splits without asking a driver. Double quotes protect a separator and are then dropped, as are
// brackets: with "." the text "a.b".[c] gives schema a.b and name c. Case is kept, and an empty
// separator leaves the text in one part.
ODBCQualifiedName SplitODBCName(const QString& qualifiedName, const QString& separator) {
    QStringList parts{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < qualifiedName.size(); ++i) {
        const QChar c = qualifiedName[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && !separator.isEmpty() &&
                   QStringView(qualifiedName).sliced(i).startsWith(separator)) {
            parts << QString();
            // Skips the rest of a longer separator; the loop's own step accounts for its first
            // character.
            i += separator.size() - 1;
        } else if (c != u'[' && c != u']') {
            parts.last() += c;
        }
    }
    ODBCQualifiedName name;
    name.name = parts.takeLast();
    if (!parts.isEmpty()) {
        name.schema = parts.takeLast();
    }
    if (!parts.isEmpty()) {
        name.catalog = parts.takeLast();
    }
    return name;
}

QString EscapeODBCPattern(const QString& name, const QString& escape) {
    if (escape.isEmpty()) {
        return name;
    }
    QString escaped;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView rest = QStringView(name).sliced(i);
        if (name[i] == u'_' || name[i] == u'%' || rest.startsWith(escape)) {
            escaped += escape;
        }
        escaped += name[i];
    }
    return escaped;
}

bool GetODBCDataSources(QStringList& list, QString& error) {
    LoadODBC();
    list.clear();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC none = SQL_NULL_HDBC;
    bool ok = true;
    if (ODBC().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocEnv, env, SQL_HANDLE_ENV);
        // The version has to be declared before the environment is used for anything else, or the
        // driver manager refuses the calls that follow.
        ok = false;
    } else if (ODBC().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kSetOdbcVersion, env, SQL_HANDLE_ENV);
        ok = false;
    } else {
        // The first call starts the listing and later ones continue it, with SQL_NO_DATA as the
        // normal end. Names collected before an error stay in the list although the result is
        // false.
        for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
            std::vector<SQLWCHAR> name(SQL_MAX_DSN_LENGTH * 8 + 1);
            std::vector<SQLWCHAR> description(1024);
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT descriptionLength = 0;
            const SQLRETURN result = ODBC().SQLDataSourcesW(
                env, direction, name.data(), SQLSMALLINT(name.size()), &nameLength,
                description.data(), SQLSMALLINT(description.size()), &descriptionLength);
            if (result == SQL_NO_DATA) {
                break;
            }
            if (!ODBCSucceeded(result)) {
                SetODBCError(error, odbcmsg::kDataSources, env, SQL_HANDLE_ENV);
                ok = false;
                break;
            }
            list << FromODBCText(name.data());
        }
    }
    // The environment is released before UnloadODBC, which answers the LoadODBC at the top; both
    // are reached after a failure too.
    FreeODBCHandles(env, none);
    UnloadODBC();
    return ok;
}

bool GetODBCTables(const QString& dataSource, const QString& userName, const QString& password,
                   QStringList& list, QString& error, bool includeSystemTables) {
    return GetNamedObjects(NamedObjects::kTables, dataSource, userName, password, list, error,
                           includeSystemTables);
}

bool GetODBCProcedures(const QString& dataSource, const QString& userName, const QString& password,
                       QStringList& list, QString& error) {
    return GetNamedObjects(NamedObjects::kProcedures, dataSource, userName, password, list, error,
                           false);
}

bool GetODBCTables(SQLHDBC dbc, QStringList& list, QString& error, bool includeSystemTables) {
    list.clear();
    Session s(dbc);
    return ListNamedObjects(NamedObjects::kTables, s, list, error, includeSystemTables);
}

bool GetODBCProcedures(SQLHDBC dbc, QStringList& list, QString& error) {
    list.clear();
    Session s(dbc);
    return ListNamedObjects(NamedObjects::kProcedures, s, list, error, false);
}

bool GetODBCPrimaryKeys(const QString& dataSource, const QString& userName, const QString& password,
                        const QString& table, QStringList& list, QString& error) {
    list.clear();
    Session s;
    // The inner call makes its own Session that borrows this connection and releases just its
    // statement. The connection is freed when s goes out of scope.
    return ODBCConnect(s.env, s.dbc, dataSource, userName, password, error) &&
           GetODBCPrimaryKeys(s.dbc, table, list, error);
}

bool GetODBCPrimaryKeys(SQLHDBC dbc, const QString& table, QStringList& list, QString& error) {
    list.clear();
    Session s(dbc);
    const ODBCQualifiedName name = SplitForDriver(s.dbc, table);
    if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
        return false;
    }
    if (!ODBCSucceeded(
            ODBC().SQLPrimaryKeysW(s.stmt, OptionalText(name.catalog), OptionalLength(name.catalog),
                                   OptionalText(name.schema), OptionalLength(name.schema),
                                   ODBCText(name.name), SQLSMALLINT(name.name.size())))) {
        SetODBCError(error, odbcmsg::kPrimaryKeys, s.stmt, SQL_HANDLE_STMT);
        return false;
    }
    // Not every driver returns the keys in KEY_SEQ order.
    std::vector<std::pair<SQLINTEGER, QString>> keys;
    const bool ok = FetchAll(s.stmt, odbcmsg::kPrimaryKeys, error, [&] {
        // Column 4 is the column name, put in upper case, and column 5 its place in the key. The
        // name is read first to keep the ascending column order.
        const QString column = ColumnText(s.stmt, 4).toUpper();
        keys.emplace_back(ColumnInteger(s.stmt, 5), column);
        return true;
    });
    // Rows (2, b) and (1, a) give the list A, B. The stable sort keeps the driver's order for
    // equal numbers, such as when a driver reports none and they all read as 0.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& key : keys) {
        list << key.second;
    }
    return ok;
}

bool GetSqlServerList(QStringList& list, QString& error) {
    list.clear();
    Session s;
    if (!AllocODBCConnection(s.env, s.dbc, error)) {
        return false;
    }
    QByteArray request = SQLServerDriver().toUtf8();
    // The answer's length is reported in an SQLSMALLINT, so this is the largest buffer the call
    // can describe.
    std::vector<SQLCHAR> answer(std::numeric_limits<SQLSMALLINT>::max());
    SQLSMALLINT answerLength = 0;
    const SQLRETURN result =
        ODBC().SQLBrowseConnect(s.dbc, reinterpret_cast<SQLCHAR*>(request.data()), SQL_NTS,
                                answer.data(), SQLSMALLINT(answer.size()), &answerLength);
    // SQL_NEED_DATA is the expected outcome: the driver wants more attributes and lists the
    // possible values in its answer. The connection is not completed, and the Session discards it.
    if (result != SQL_SUCCESS && result != SQL_NEED_DATA) {
        SetODBCError(error, odbcmsg::kBrowseConnect, s.dbc, SQL_HANDLE_DBC);
        return false;
    }
    list =
        SqlServersOfBrowseAnswer(QString::fromUtf8(reinterpret_cast<const char*>(answer.data())));
    return true;
}

// Reads the first brace group. From "Server={a, b,}" the part between the braces is "a, b,", which
// splits into "a", " b" and an empty piece, and gives a and b. An answer without a complete pair
// of braces gives an empty list.
QStringList SqlServersOfBrowseAnswer(const QString& answer) {
    QStringList servers;
    const qsizetype open = answer.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : answer.indexOf(u'}', open);
    if (close < 0) {
        return servers;
    }
    for (const QString& server : answer.mid(open + 1, close - open - 1).split(u',')) {
        if (!server.trimmed().isEmpty()) {
            servers << server.trimmed();
        }
    }
    return servers;
}

bool GetSqlServerDatabases(const QString& server, const QString& userName, const QString& password,
                           QStringList& list, QString& error, int timeLimitSeconds) {
    list.clear();
    QString connectionString = SQLServerDriver() + ";Server=" + ConnectionStringValue(server);
    // A trusted connection is used only when user and password are both blank. A password without
    // a user still sends both keys, so the server judges the login.
    if (!(userName.trimmed() + password.trimmed()).isEmpty()) {
        connectionString +=
            ";UID=" + ConnectionStringValue(userName) + ";PWD=" + ConnectionStringValue(password);
    } else {
        connectionString += ";Trusted_Connection=Yes";
    }
    Session s;
    // The login is already part of the string, so the separate arguments stay empty.
    if (!ODBCConnect(s.env, s.dbc, connectionString, {}, {}, error, timeLimitSeconds)) {
        return false;
    }
    return ListFirstColumn(s, odbcmsg::kSqlServerDatabases,
                           odbcmsg::kExecDirectOpen + QString(odbcmsg::kSqlServerDatabases) +
                               odbcmsg::kExecDirectClose,
                           list, error);
}

bool GetSqlServerTables(const QString& server, const QString& database, const QString& userName,
                        const QString& password, QStringList& list, QString& error,
                        bool includeViews, int timeLimitSeconds) {
    Session s;
    if (!ConnectBulkCopy(userName, password, database, server, s.env, s.dbc, error,
                         timeLimitSeconds)) {
        SetODBCError(error, odbcmsg::kConnectionFailed, s.dbc, SQL_HANDLE_DBC);
        return false;
    }
    const QString sql =
        includeViews ? odbcmsg::kSqlServerTablesAndViews : odbcmsg::kSqlServerTables;
    return ListFirstColumn(s, sql, sql + odbcmsg::kFailedSuffix, list, error);
}

bool GetODBCTableFields(const QString& server, const QString& database, const QString& userName,
                        const QString& password, const QString& table, TODBCFieldDescs& descs,
                        QString& error) {
    Session s;
    if (!OpenODBCStatement(server, database, userName, password, s.env, s.dbc, s.stmt, error)) {
        return false;
    }
    // The statement that came with the connection is not needed, as the overload called next
    // allocates its own.
    s.CloseStatement();
    return GetODBCTableFields(s.dbc, table, descs, error);
}

// Gives the table name in the form the field query uses. For a driver that stores unquoted names
// in upper case, emp becomes "EMP", while an already quoted "emp" keeps its case. Without an
// identifier quote the text is returned as typed.
QString ODBCStatementTableName(SQLHDBC dbc, const QString& table) {
    const QString quote = IdentifierQuote(dbc);
    return quote.isEmpty() ? table : QuotedForDriver(dbc, SplitForDriver(dbc, table), quote);
}

// Works in two passes. A select describes the columns and tells which table the database took,
// then the catalogue adds what a select cannot report, such as remarks and defaults. If the
// catalogue has no matching row, the descriptions from the select remain.
bool GetODBCTableFields(SQLHDBC dbc, const QString& table, TODBCFieldDescs& descs, QString& error) {
    Session s(dbc);
    // The table's parts go into the select quoted, so the name cannot
    // change the statement; a driver without an identifier quote is asked
    // through its catalogue alone.
    const ODBCQualifiedName resolved = SplitForDriver(s.dbc, table);
    const QString quote = IdentifierQuote(s.dbc);
    ODBCQualifiedName driverName;
    // Stays 0 when the select is skipped, and the catalogue loop then reads to its end instead of
    // stopping at a known number of columns.
    SQLLEN count = 0;
    descs.clear();
    if (!quote.isEmpty()) {
        if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
            return false;
        }
        const QString select =
            "select * from " + QuotedForDriver(s.dbc, resolved, quote) + " where 1=2";
        if (!ODBCSucceeded(ODBC().SQLExecDirectW(s.stmt, ODBCText(select), SQL_NTS))) {
            SetODBCError(error, odbcmsg::kTableFieldsOpen + table + odbcmsg::kTableFieldsClose,
                         s.stmt, SQL_HANDLE_STMT);
            return false;
        }
        if (!ODBCSucceeded(
                ODBC().SQLColAttributeW(s.stmt, 1, SQL_DESC_COUNT, nullptr, 0, nullptr, &count))) {
            SetODBCError(error, odbcmsg::kColAttribute, s.stmt, SQL_HANDLE_STMT);
            return false;
        }
        struct Attribute {
            SQLUSMALLINT id;
            QString* text;
        };
        for (const Attribute& a : {Attribute{SQL_DESC_CATALOG_NAME, &driverName.catalog},
                                   Attribute{SQL_DESC_SCHEMA_NAME, &driverName.schema},
                                   Attribute{SQL_DESC_TABLE_NAME, &driverName.name}}) {
            // Drivers that cannot tell leave the name to be taken from the
            // table text.
            std::vector<SQLWCHAR> buffer(1024);
            SQLSMALLINT bytes = 0;
            if (ODBCSucceeded(ODBC().SQLColAttributeW(s.stmt, 1, a.id, buffer.data(),
                                                      SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)),
                                                      &bytes, nullptr))) {
                *a.text = FromODBCText(buffer.data());
            }
        }
        descs.assign(std::size_t(std::max<SQLLEN>(count, 0)), TODBCFieldDesc());
        for (std::size_t i = 0; i < descs.size(); ++i) {
            if (!DescribeODBCColumn(s.stmt, SQLUSMALLINT(i + 1), descs[i], error)) {
                return false;
            }
        }
        // Frees the Session's place for the catalogue statement allocated below.
        s.CloseStatement();
    }

    // The name the driver reports for the select's columns is the table the
    // database took; without one, the name as resolved, which a database
    // that ignores case (SQL_IC_MIXED) may store in another case.
    const bool reported = !driverName.name.isEmpty();
    const ODBCQualifiedName name = reported ? driverName : resolved;
    const Qt::CaseSensitivity matchCase = !reported && IdentifierCase(s.dbc) == SQL_IC_MIXED
                                              ? Qt::CaseInsensitive
                                              : Qt::CaseSensitive;
    // Schema and table are search patterns for SQLColumns and get escaped; the catalogue argument
    // is not one and goes in as it is.
    const QString escape = PatternEscape(s.dbc);
    const QString schema = EscapeODBCPattern(name.schema, escape);
    const QString tableName = EscapeODBCPattern(name.name, escape);
    if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
        return false;
    }
    if (!ODBCSucceeded(ODBC().SQLColumnsW(
            s.stmt, OptionalText(name.catalog), OptionalLength(name.catalog), OptionalText(schema),
            OptionalLength(schema), ODBCText(tableName), SQL_NTS, nullptr, 0))) {
        SetODBCError(error, odbcmsg::kColumns, s.stmt, SQL_HANDLE_STMT);
        return false;
    }
    // A driver's search may ignore case (MariaDB's lists T4 with t4): only
    // the rows of the table itself are taken.
    // A part one side leaves empty is not compared (the SQLite driver names
    // the catalogue "main" in a result and leaves it empty in its list).
    const auto matches = [&](const QString& found, const QString& wanted) {
        return wanted.isEmpty() || found.isEmpty() || found.compare(wanted, matchCase) == 0;
    };
    std::size_t row = 0;
    return FetchAll(s.stmt, odbcmsg::kColumns, error, [&] {
        // Read in column order: drivers need not give columns in any other.
        const QString rowCatalog = ColumnText(s.stmt, 1);
        const QString rowSchema = ColumnText(s.stmt, 2);
        const QString rowTable = ColumnText(s.stmt, 3);
        if (rowTable.compare(name.name, matchCase) == 0 && matches(rowSchema, name.schema) &&
            matches(rowCatalog, name.catalog)) {
            FillCatalogDescription(s.stmt, 5, row++, descs);
        }
        // Stops once as many matching rows were taken as the select has columns. With count 3, the
        // third match sets row to 3 and ends the loop, so no element is added beyond the described
        // ones.
        return count <= 0 || SQLLEN(row) < count;
    });
}

bool GetODBCProcedureFields(const QString& server, const QString& database, const QString& userName,
                            const QString& password, const QString& procedure,
                            TODBCFieldDescs& descs, QString& error) {
    Session s;
    if (!OpenODBCStatement(server, database, userName, password, s.env, s.dbc, s.stmt, error)) {
        return false;
    }
    s.CloseStatement();
    return GetODBCProcedureFields(s.dbc, procedure, descs, error);
}

bool GetODBCProcedureFields(SQLHDBC dbc, const QString& procedure, TODBCFieldDescs& descs,
                            QString& error) {
    Session s(dbc);
    if (!AllocODBCStatement(s.dbc, s.stmt, error)) {
        return false;
    }
    descs.clear();
    const ODBCQualifiedName name = SplitForDriver(s.dbc, procedure);
    const QString escape = PatternEscape(s.dbc);
    const QString schema = EscapeODBCPattern(name.schema, escape);
    const QString procedureName = EscapeODBCPattern(name.name, escape);
    // As for tables, schema and procedure name are patterns and the catalogue is a plain name.
    // There is no select to compare with, so the catalogue rows alone make up the result.
    if (!ODBCSucceeded(ODBC().SQLProcedureColumnsW(
            s.stmt, OptionalText(name.catalog), OptionalLength(name.catalog), OptionalText(schema),
            OptionalLength(schema), ODBCText(procedureName), SQL_NTS, nullptr, 0))) {
        SetODBCError(error, odbcmsg::kProcedureColumns, s.stmt, SQL_HANDLE_STMT);
        return false;
    }
    std::size_t row = 0;
    return FetchAll(s.stmt, odbcmsg::kProcedureColumns, error, [&] {
        FillCatalogDescription(s.stmt, 6, row, descs);
        // A parameter may come without a name, as a return value can. It is then named by its
        // position: the first row becomes F1.
        if (descs[row].FieldName.isEmpty()) {
            descs[row].FieldName = "F" + QString::number(row + 1);
        }
        ++row;
        return true;
    });
}

}  // namespace kestrava
