/*
 * Turns a connection into a dialect code and a dialect code into a syntax provider, which then
 * decides how names are quoted and how a row limit is written. QueryBuilderProviderFor picks the
 * code, reading the OLE DB string for kinds without a fixed one, and SyntaxProviderOfDialect
 * expands it into a kind and server version. The name lists serve as box items and are indexed by
 * enum value, so each list and its enum must keep the same order. The only shared state is
 * constant tables built on first use.
 */
#include "widgets/querybuilder/syntax_providers.h"

#include <QRegularExpression>
#include <QSet>

namespace kestrava::shell {

namespace {

// Words no dialect accepts as a bare name.
const QSet<QString>& ReservedWords() {
    // Entries must be upper case, because IsPlainIdentifier converts a name to upper case before
    // looking it up.
    static const QSet<QString> words{
        "ALL",   "AND",    "ANY",    "AS",      "ASC",     "BETWEEN", "BY",     "CASE",
        "CHECK", "COLUMN", "CREATE", "CROSS",   "DEFAULT", "DELETE",  "DESC",   "DISTINCT",
        "DROP",  "ELSE",   "END",    "EXISTS",  "FETCH",   "FIRST",   "FOR",    "FROM",
        "FULL",  "GROUP",  "HAVING", "IN",      "INNER",   "INSERT",  "INTO",   "IS",
        "JOIN",  "KEY",    "LEFT",   "LIKE",    "LIMIT",   "NOT",     "NULL",   "ON",
        "OR",    "ORDER",  "OUTER",  "PRIMARY", "RIGHT",   "ROWS",    "SELECT", "SET",
        "TABLE", "THEN",   "TO",     "TOP",     "UNION",   "UNIQUE",  "UPDATE", "USER",
        "USING", "VALUES", "VIEW",   "WHEN",    "WHERE",   "WITH"};
    return words;
}

// Tells whether a name can be written without quotes. Only ASCII letters count, so a name with an
// accented letter gets quoted; $ and digits may follow but not lead. An empty name does not match
// either and comes out of QuoteIdentifier as a bare pair of quotes.
bool IsPlainIdentifier(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch() && !ReservedWords().contains(name.toUpper());
}

}  // namespace

QChar TSyntaxProvider::OpenQuote() const {
    switch (Kind) {
        case TSyntaxProviderKind::spMSSQL:
        case TSyntaxProviderKind::spAccess:
        case TSyntaxProviderKind::spSybase:
            return u'[';
        case TSyntaxProviderKind::spMySQL:
            return u'`';
        default:
            return u'"';
    }
}

// Derived from OpenQuote so that the pair cannot drift apart: only the bracket has a different
// partner, and the other quotes close with themselves.
QChar TSyntaxProvider::CloseQuote() const {
    const QChar open = OpenQuote();
    return open == u'[' ? QChar(u']') : open;
}

TRowLimitStyle TSyntaxProvider::RowLimitStyle() const {
    switch (Kind) {
        case TSyntaxProviderKind::spMSSQL:
        case TSyntaxProviderKind::spAccess:
        case TSyntaxProviderKind::spSybase:
            return TRowLimitStyle::rlTop;
        case TSyntaxProviderKind::spMySQL:
        case TSyntaxProviderKind::spPostgreSQL:
        case TSyntaxProviderKind::spSQLite:
            return TRowLimitStyle::rlLimit;
        case TSyntaxProviderKind::spInterbase:
        case TSyntaxProviderKind::spFirebird:
        case TSyntaxProviderKind::spInformix:
            return TRowLimitStyle::rlFirst;
        // Takes in Universal, the three ANSI kinds, Oracle and DB2. A kind added to the enum lands
        // here too until it gets a case.
        default:
            return TRowLimitStyle::rlFetchFirst;
    }
}

// Expects one part of a name. A dotted name such as sch.tbl fails the plain test because of the
// dot and would be quoted as a single identifier, so the parts must be passed one by one.
QString TSyntaxProvider::QuoteIdentifier(const QString& name, bool quoteAll) const {
    if (!quoteAll && IsPlainIdentifier(name)) {
        return name;
    }
    const QChar close = CloseQuote();
    QString body = name;
    // Only the closing quote needs doubling, since it alone could end the name early: with
    // brackets, a]b becomes a]]b while a[b stays as it is. This must happen before the outer
    // quotes are added, or they would be doubled as well.
    body.replace(close, QString(2, close));
    return OpenQuote() + body + close;
}

bool TSyntaxProvider::SetMySQLVersion(const QString& version) {
    // All three numbers are required, so 5.1 is refused while 5.1.30 is taken.
    static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    const QString text = version.trimmed();
    if (!form.match(text).hasMatch()) {
        return false;
    }
    MySQLVersion = text;
    return true;
}

const QStringList& SyntaxProviderNames() {
    // Must follow the order of TSyntaxProviderKind, because SyntaxProviderName and
    // SyntaxProviderKindAt cast between index and kind.
    static const QStringList names{"Universal",        "ANSI SQL/92",   "Microsoft SQL Server",
                                   "Microsoft Access", "Oracle",        "MySQL",
                                   "PostgreSQL",       "Interbase",     "Firebird",
                                   "Informix",         "SQLite",        "ANSI SQL/89",
                                   "Sybase",           "ANSI SQL/2003", "DB2"};
    return names;
}

// The kind must be a declared value: at() does not accept an index outside the list.
QString SyntaxProviderName(TSyntaxProviderKind kind) {
    return SyntaxProviderNames().at(static_cast<int>(kind));
}

TSyntaxProviderKind SyntaxProviderKindAt(int index) {
    // Guards the cast below, as a box without a selection reports -1.
    if (index < 0 || index >= SyntaxProviderNames().size()) {
        index = 0;
    }
    return static_cast<TSyntaxProviderKind>(index);
}

// Items stand in the order of TMSSQLVersion, so a version cast to int picks its own name; the
// lists below follow their enums in the same way.
const QStringList& MSSQLVersionNames() {
    static const QStringList names{"SQL Server 7", "SQL Server 2000", "SQL Server 2005"};
    return names;
}
const QStringList& OracleVersionNames() {
    static const QStringList names{"Oracle 7", "Oracle 8", "Oracle 9", "Oracle 10"};
    return names;
}
const QStringList& FirebirdVersionNames() {
    static const QStringList names{"Firebird v.1", "Firebird v.1.5", "Firebird v.2.0"};
    return names;
}
const QStringList& InformixVersionNames() {
    static const QStringList names{"Informix 8", "Informix 9", "Informix 10"};
    return names;
}
const QStringList& AccessVersionNames() {
    static const QStringList names{"MS Jet 3", "MS Jet 4"};
    return names;
}
const QStringList& SybaseVersionNames() {
    static const QStringList names{"ASA", "ASE"};
    return names;
}

// Sets the kind and, where the code carries one, the server version; the version fields of other
// kinds keep their defaults. Firebird and DB2 have no code here and are reached by box index
// instead.
TSyntaxProvider SyntaxProviderOfDialect(int dialect) {
    TSyntaxProvider p;
    using K = TSyntaxProviderKind;
    switch (dialect) {
        case 0:
            p.Kind = K::spAnsi92;
            break;
        case 1:
            p.Kind = K::spAnsi89;
            break;
        case 3:
            p.Kind = K::spAnsi2003;
            break;
        case 10:
        case 11:
        case 12:
            p.Kind = K::spMSSQL;
            // The subtraction relies on the enum running in step with the codes: 12 - 10 = 2,
            // which is ms2005. The Oracle and Informix cases work the same way from 50 and 60.
            p.MSVersion = static_cast<TMSSQLVersion>(dialect - 10);
            break;
        case 20:
        case 21:
        case 22:
        case 23:
            p.Kind = K::spMySQL;
            // The offset from 20 is the list index, so 22 gives item 2, 4.1.0.
            p.MySQLVersion = QStringList{"3.0.0", "4.0.0", "4.1.0", "5.0.0"}.at(dialect - 20);
            break;
        case 30:
            p.Kind = K::spPostgreSQL;
            break;
        case 40:
            p.Kind = K::spSQLite;
            break;
        case 50:
        case 51:
        case 52:
        case 53:
            p.Kind = K::spOracle;
            p.OracleVersion = static_cast<TOracleVersion>(dialect - 50);
            break;
        case 60:
        case 61:
        case 62:
            p.Kind = K::spInformix;
            p.InformixVersion = static_cast<TInformixVersion>(dialect - 60);
            break;
        case 70:
        case 72:
            p.Kind = K::spAccess;
            p.AccessVersion = TJetVersion::jet3;
            break;
        case 71:
        case 73:
        case 74:
        case 75:
            p.Kind = K::spAccess;
            p.AccessVersion = TJetVersion::jet4;
            break;
        case 90:
            p.Kind = K::spInterbase;
            break;
        case 100:
        case 101:
            p.Kind = K::spSybase;
            p.SybaseVersion = dialect == 100 ? TSybaseVersion::ASA : TSybaseVersion::ASE;
            break;
        // Also the regular route for 4, the code used when a connection names no known provider.
        default:
            p.Kind = K::spUniversal;
            break;
    }
    return p;
}

// Works in two passes: the provider name gives a first code, then words found anywhere in the
// string may replace it. A Jet provider gives 75, but with Excel in the extended properties the
// result is 0. Everything is compared in upper case, so the spelling of the string does not
// matter.
int DialectOfOleDbConnectionString(const QString& connectionString) {
    const QString upper = connectionString.toUpper();
    QString provider;
    for (const QString& part : upper.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        // The key must be non-empty and match exactly once trimmed. The first provider entry wins,
        // and its value runs from the first equals sign to the next semicolon.
        if (eq > 0 && part.left(eq).trimmed() == QLatin1String("PROVIDER")) {
            provider = part.mid(eq + 1).trimmed();
            break;
        }
    }
    int dialect = 4;
    // Substring tests let version suffixes through, so SQLOLEDB.1 and SQLNCLI10 both give 12.
    if (provider.contains("SQLOLEDB") || provider.contains("SQLNCLI")) {
        dialect = 12;
    } else if (provider.contains("JET")) {
        dialect = 75;
    } else if (provider.contains("ORA")) {
        dialect = 53;
    } else if (provider.contains("MYSQLPROV")) {
        dialect = 23;
    }
    // Runs after the provider tests so that it can override them. Access is tried first, so a
    // string with both words gives 75, not 0.
    if (upper.contains("ACCESS")) {
        dialect = 75;
    } else if (upper.contains("FOXPRO") || upper.contains("EXCEL")) {
        dialect = 0;
    }
    return dialect;
}

TQueryBuilderProviderChoice QueryBuilderProviderFor(TDataSourceType kind,
                                                    const QString& oleDbConnectionString) {
    TQueryBuilderProviderChoice choice;
    using D = TDataSourceType;
    switch (kind) {
        case D::dsOracle:
            choice = {TMetadataProviderKind::mpOracle, 53, false};
            break;
        case D::dsMySql:
            choice = {TMetadataProviderKind::mpPlatformDb, 23, false};
            break;
        case D::dsPostgreSQL:
            choice = {TMetadataProviderKind::mpPlatformDb, 30, false};
            break;
        case D::dsInterbase:
            choice = {TMetadataProviderKind::mpPlatformDb, 90, false};
            break;
        case D::dsSqLite:
        case D::dsSqlServerCE:
            choice = {TMetadataProviderKind::mpPlatformDb, 40, false};
            break;
        case D::dsBDE:
            choice = {TMetadataProviderKind::mpBDE, 4, false};
            break;
        // Kinds without a fixed dialect, such as SQL Server, Access, Excel and ODBC, go through
        // OLE DB and take their code from the string.
        default:
            choice = {TMetadataProviderKind::mpOLEDB,
                      DialectOfOleDbConnectionString(oleDbConnectionString), false};
            break;
    }
    // Must follow the switch, because each branch assigns the whole struct and would reset the
    // flag to false. It is applied to every kind, whichever branch was taken.
    choice.QuoteAllIdentifiers = oleDbConnectionString.toUpper().contains("EXCEL");
    return choice;
}

}  // namespace kestrava::shell
