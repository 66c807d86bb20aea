// The SQL dialects the query builder speaks (its syntax providers): the 15
// kinds of the provider box, their server versions, identifier quoting and
// row-limit clause; the dialect codes handed to the window; and the choice of
// metadata provider and dialect from a connection's kind.
//
// Plain values and pure functions; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include "core/kinds.h"

namespace kestrava::shell {

// In the order of the provider box.
enum class TSyntaxProviderKind {
    spUniversal,
    spAnsi92,
    spMSSQL,
    spAccess,
    spOracle,
    spMySQL,
    spPostgreSQL,
    spInterbase,
    spFirebird,
    spInformix,
    spSQLite,
    spAnsi89,
    spSybase,
    spAnsi2003,
    spDB2
};

// How a dialect writes a row limit.
enum class TRowLimitStyle { rlFetchFirst, rlTop, rlLimit, rlFirst };

// Server versions, as the version boxes list them (index 0 is the first item).
enum class TMSSQLVersion { ms7, ms2000, ms2005 };
enum class TOracleVersion { ora7, ora8, ora9, ora10 };
enum class TFirebirdVersion { fb1, fb15, fb20 };
enum class TInformixVersion { ifx8, ifx9, ifx10 };
enum class TJetVersion { jet3, jet4 };
enum class TSybaseVersion { ASA, ASE };

// One syntax provider: its kind and the server version of the kinds that
// have one (the others ignore the version fields).
struct TSyntaxProvider {
    TSyntaxProviderKind Kind = TSyntaxProviderKind::spUniversal;
    TMSSQLVersion MSVersion = TMSSQLVersion::ms2005;
    TOracleVersion OracleVersion = TOracleVersion::ora10;
    TFirebirdVersion FirebirdVersion = TFirebirdVersion::fb20;
    TInformixVersion InformixVersion = TInformixVersion::ifx10;
    TJetVersion AccessVersion = TJetVersion::jet4;
    TSybaseVersion SybaseVersion = TSybaseVersion::ASA;
    QString MySQLVersion = QStringLiteral("4.1.0");

    // The quote pair of identifiers: [ ] for SQL Server, Access and Sybase,
    // back quotes for MySQL, double quotes for the rest.
    QChar OpenQuote() const;
    QChar CloseQuote() const;
    TRowLimitStyle RowLimitStyle() const;

    // `name` quoted when it is not a plain identifier or is a reserved word,
    // or always when `quoteAll`. A quote inside the name is doubled.
    QString QuoteIdentifier(const QString& name, bool quoteAll = false) const;

    // Takes a MySQL version text when it reads as major.minor.release with
    // numbers; returns whether it was taken (MySQLVersion keeps the old one
    // otherwise).
    bool SetMySQLVersion(const QString& version);

    bool operator==(const TSyntaxProvider&) const = default;
};

// The 15 items of the provider box.
const QStringList& SyntaxProviderNames();
// The box item of a kind.
QString SyntaxProviderName(TSyntaxProviderKind kind);
// The kind of a box index; an index outside 0 to 14 counts as 0.
TSyntaxProviderKind SyntaxProviderKindAt(int index);

// The items of the version boxes.
const QStringList& MSSQLVersionNames();
const QStringList& OracleVersionNames();
const QStringList& FirebirdVersionNames();
const QStringList& InformixVersionNames();
const QStringList& AccessVersionNames();
const QStringList& SybaseVersionNames();

// The provider of a dialect code; unknown codes give Universal.
TSyntaxProvider SyntaxProviderOfDialect(int dialect);

// Where the builder reads a connection's metadata from.
enum class TMetadataProviderKind { mpOracle, mpPlatformDb, mpBDE, mpOLEDB };

struct TQueryBuilderProviderChoice {
    TMetadataProviderKind Metadata = TMetadataProviderKind::mpOLEDB;
    int Dialect = 4;
    // Excel connections quote every identifier.
    bool QuoteAllIdentifiers = false;
};

// The metadata provider and dialect code of a connection of `kind`;
// `oleDbConnectionString` is the connection's OLE DB string (used for the
// kinds that go through OLE DB and for the Excel check).
TQueryBuilderProviderChoice QueryBuilderProviderFor(TDataSourceType kind,
                                                    const QString& oleDbConnectionString);

// The dialect code of an OLE DB connection string, from its provider name
// and then from the string itself.
int DialectOfOleDbConnectionString(const QString& connectionString);

}  // namespace kestrava::shell
