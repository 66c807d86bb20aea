/*
 * Checks how a source connection record becomes the settings of a database connection. A table of
 * cases drives one parameterised test, which compares the provider, the complete option list and
 * the address for several kinds of source. Two further tests cover repeated preparation of one
 * connection and a round trip with a real SQLite file. The table and the repetition test both
 * start from the same filled record, so a case states just what differs from it.
 */
#include "core/uni_connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kestrava {
namespace {

using Entries = QList<QPair<QString, QString>>;

// Gives the text fields values that differ from one another, so that two fields swapped during
// preparation show up as a failed comparison. `SSLVerify` is not set here, and the expected lists
// count on its default being true.
TReaderConnection record(TDataSourceType kind) {
    TReaderConnection c;
    c.ConnectionType = kind;
    c.Server = QStringLiteral("DBHOST");
    c.DataBase = QStringLiteral("/data/shop.fdb");
    c.UserName = QStringLiteral("ann");
    c.Password = QStringLiteral("secret");
    c.Port = 5433;
    c.TimeOut = 15;
    c.SSLCACert = QStringLiteral("/tls/ca.pem");
    c.SSLCert = QStringLiteral("/tls/client.pem");
    c.SSLKey = QStringLiteral("/tls/client.key");
    c.UseUnicode = true;
    return c;
}

// One row of the table: `kind`, `tls` and `compress` go into the record, while `provider`,
// `options` and `server` are what must come out. `name` becomes part of the test's name, so it has
// to be unique and free of blanks and punctuation.
struct ConnectionCase {
    const char* name;
    TDataSourceType kind;
    int tls;
    bool compress;
    const char* provider;
    Entries options;
    const char* server;
};

class PrepareUniConnectionTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(PrepareUniConnectionTest, SetsProviderOptionsAndAddress) {
    const ConnectionCase& k = GetParam();
    TReaderConnection c = record(k.kind);
    c.TLS = k.tls;
    c.Compress = k.compress;
    db::Connection uc;
    // The marker tells a kind that leaves the provider alone from one that sets it: the last row
    // of the table expects "KEPT" to survive.
    uc.settings().providerName = QStringLiteral("KEPT");
    PrepareUniConnection(c, uc);
    const db::ConnectionSettings& s = uc.settings();
    EXPECT_EQ(s.providerName, QLatin1String(k.provider));
    // Compares the whole list, order included, so an unexpected option fails the test just as a
    // missing one does.
    EXPECT_EQ(s.specificOptions.entries(), k.options);
    EXPECT_EQ(s.server, QLatin1String(k.server));
    EXPECT_EQ(s.database, c.DataBase);
    EXPECT_EQ(s.username, QStringLiteral("ann"));
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    EXPECT_EQ(s.port, 5433);
    EXPECT_FALSE(s.loginPrompt);
    EXPECT_FALSE(uc.isConnected());
    // Guards against preparing the settings by editing the record: in the InterBase row the server
    // in the settings is empty, yet the record must still hold its own.
    EXPECT_EQ(c.Server, QStringLiteral("DBHOST"));
}

// TLS 1 shows up as the protocol `mpSSL`; the paths, the check of the certificate and the time-out
// do not depend on it.
const Entries kMySqlTls = {
    {"MySQL.SSLCACert", "/tls/ca.pem"},  {"MySQL.SSLCert", "/tls/client.pem"},
    {"MySQL.SSLKey", "/tls/client.key"}, {"MySQL.SSLVerify", "True"},
    {"MySQL.Compress", "True"},          {"MySQL.ConnectionTimeout", "15"},
    {"MySQL.UseUnicode", "True"},        {"MySQL.Protocol", "mpSSL"}};
// Differs from the TLS list in two values, `Compress` and `Protocol`. The certificate paths are
// written even though no SSL is asked for.
const Entries kMySqlPlain = {
    {"MySQL.SSLCACert", "/tls/ca.pem"},  {"MySQL.SSLCert", "/tls/client.pem"},
    {"MySQL.SSLKey", "/tls/client.key"}, {"MySQL.SSLVerify", "True"},
    {"MySQL.Compress", "False"},         {"MySQL.ConnectionTimeout", "15"},
    {"MySQL.UseUnicode", "True"},        {"MySQL.Protocol", "mpDefault"}};
// Has no compression entry although its row asks for compression, and TLS 0 turns into
// `smDisable`. The repetition test below relies on this kind having seven entries.
const Entries kPostgres = {
    {"PostgreSQL.SSLCACert", "/tls/ca.pem"},  {"PostgreSQL.SSLCert", "/tls/client.pem"},
    {"PostgreSQL.SSLKey", "/tls/client.key"}, {"PostgreSQL.SSLVerify", "True"},
    {"PostgreSQL.ConnectionTimeout", "15"},   {"PostgreSQL.UseUnicode", "True"},
    {"PostgreSQL.SSLMode", "smDisable"}};

// Rows with TLS or compression switched on for InterBase, SQLite and SQL Server Compact prove that
// these flags add no options there. The `dsSqlServer` row stands for a kind without a provider of
// its own: it keeps the marker and gets no options, but its address and logon are still copied.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrepareUniConnectionTest,
    ::testing::Values(ConnectionCase{"MySqlTls", TDataSourceType::dsMySql, 1, true, "MYSQL",
                                     kMySqlTls, "DBHOST"},
                      ConnectionCase{"MySqlPlainKeepsPaths", TDataSourceType::dsMySql, 0, false,
                                     "MYSQL", kMySqlPlain, "DBHOST"},
                      ConnectionCase{"PostgresNoTlsNoCompression", TDataSourceType::dsPostgreSQL, 0,
                                     true, "POSTGRESQL", kPostgres, "DBHOST"},
                      ConnectionCase{"InterBaseServerEmptied",
                                     TDataSourceType::dsInterbase,
                                     1,
                                     false,
                                     "INTERBASE",
                                     {{"InterBase.UseUnicode", "True"}},
                                     ""},
                      ConnectionCase{"SqLite",
                                     TDataSourceType::dsSqLite,
                                     1,
                                     true,
                                     "SQLITE",
                                     {{"SQLite.UseUnicode", "True"}},
                                     "DBHOST"},
                      ConnectionCase{"SqlServerCompact",
                                     TDataSourceType::dsSqlServerCE,
                                     1,
                                     true,
                                     "SQL SERVER",
                                     {{"SQL Server.OLEDBProvider", "prCompact"}},
                                     "DBHOST"},
                      ConnectionCase{"OtherKindLeavesProvider",
                                     TDataSourceType::dsSqlServer,
                                     1,
                                     true,
                                     "KEPT",
                                     {},
                                     "DBHOST"}),
    [](const auto& info) { return std::string(info.param.name); });

// Prepares the same connection three times with differing records; the values of the last call
// must win for each option checked.
TEST(PrepareUniConnection, SecondCallReplacesEntriesByName) {
    db::Connection uc;
    TReaderConnection first = record(TDataSourceType::dsPostgreSQL);
    PrepareUniConnection(first, uc);
    TReaderConnection second = first;
    second.TLS = 1;
    second.TimeOut = 0;
    second.SSLCACert.clear();
    // Changed after `second` was copied, so only `first` turns the check off. The last call
    // therefore has to put "True" over a "False" that is already there.
    first.SSLVerify = false;
    PrepareUniConnection(first, uc);
    PrepareUniConnection(second, uc);
    const db::Options& o = uc.settings().specificOptions;
    // Three calls with seven options each would leave 21 entries if they were appended instead of
    // replaced.
    EXPECT_EQ(o.entries().size(), 7);
    EXPECT_EQ(o.value(QStringLiteral("PostgreSQL.SSLVerify")), QStringLiteral("True"));
    EXPECT_EQ(o.value(QStringLiteral("PostgreSQL.SSLMode")), QStringLiteral("smRequire"));
    EXPECT_EQ(o.value(QStringLiteral("PostgreSQL.ConnectionTimeout")), QStringLiteral("0"));
    // An emptied path has to overwrite the earlier one; skipping empty values would leave
    // "/tls/ca.pem" in force.
    EXPECT_EQ(o.value(QStringLiteral("PostgreSQL.SSLCACert")), QString());
}

TEST(PrepareUniConnection, DisconnectsAndThePreparedSettingsConnect) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    {
        // The inner scope destroys the creating connection before the file is opened again below.
        // The file does not exist yet, hence the option to create it.
        db::Connection create;
        create.settings().providerName = QStringLiteral("SQLITE");
        create.settings().database = path;
        create.settings().specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"),
                                              QStringLiteral("True"));
        create.session().execute(QStringLiteral("create table t (a integer)"));
    }
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsSqLite;
    c.DataBase = path;
    db::Connection uc;
    PrepareUniConnection(c, uc);
    uc.connect();
    ASSERT_TRUE(uc.isConnected());
    // Called on an open connection this time, which is what makes the disconnected state below
    // meaningful.
    PrepareUniConnection(c, uc);
    EXPECT_FALSE(uc.isConnected());
    // Nothing reconnects explicitly after the second preparation, so finding the one table also
    // shows that the session can be used from the prepared settings alone.
    EXPECT_EQ(uc.session().tables({}).size(), 1u);
}

}  // namespace
}  // namespace kestrava
