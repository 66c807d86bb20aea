#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/dbaccess/bde_database.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "testing/db/private_database.h"

namespace kestrava::dbaccess {
namespace {

// Gives the message of the db::Error that f throws. The fixed text for no error makes a missing
// throw show up as an ordinary mismatch, and an exception of another type passes through to the
// test framework.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(DataAccessConnectionString, ParsesQuotedBracedAndPlainValues) {
    const auto entries = ParseConnectionString(
        R"(Provider=MSDASQL.1; User ID = u ;Password="p;w""x";Data Source='a''b';)"
        R"(Extended Properties={DRIVER=x;Y=}}z})");
    // Asserted, not just expected, because the lines below index the vector.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].name, "User ID");
    EXPECT_EQ(entries[1].value, "u");
    EXPECT_EQ(entries[2].value, "p;w\"x");
    EXPECT_EQ(entries[3].value, "a'b");
    // Within braces ";" and "=" belong to the value, and "}}" becomes one "}".
    EXPECT_EQ(entries[4].value, "DRIVER=x;Y=}z");
    EXPECT_EQ(ConnectionStringValueOf(entries, "data source"), "a'b");
}

TEST(DataAccessConnectionString, JoinedEntriesParseBackUnchanged) {
    // `value` is the entry's value, and `written` is how it must appear in the joined text. For
    // "{x}" that is "{{x}}}": the added opening brace, "{x", the doubled "}" and the added closing
    // brace.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"plain value", "plain value"},
        {"", ""},
        {"a;b", "{a;b}"},
        {"{x}", "{{x}}}"},
        {"a}b", "{a}}b}"},
        {"\"quoted\"", "{\"quoted\"}"},
        {"'single", "{'single}"},
        {"in\"side", "in\"side"},
        {" padded ", "{ padded }"},
        {"k=v", "k=v"},
    };
    for (const auto& c : cases) {
        // The tested value stands between two other entries, so a value that ends too early or
        // runs on would change the entry count or the User ID.
        const std::vector<ConnectionStringEntry> entries{{"Provider", "MSDASQL"},
                                                         {"Extended Properties", c.value},
                                                         {"User ID", "u"}};
        const QString joined = JoinConnectionString(entries);
        EXPECT_EQ(joined, QStringLiteral("Provider=MSDASQL;Extended Properties=") + c.written +
                              QStringLiteral(";User ID=u"));
        const auto back = ParseConnectionString(joined);
        ASSERT_EQ(back.size(), 3u) << c.value;
        EXPECT_EQ(back[1].name, "Extended Properties");
        EXPECT_EQ(back[1].value, c.value);
        EXPECT_EQ(back[2].value, "u");
    }
    EXPECT_EQ(JoinConnectionString({}), "");
}

TEST(DataAccessConnectionString, PartThatDoesNotParseFailsWithItsMaskedText) {
    // `part` is the text expected after the fixed start of the message. An unclosed quote reports
    // everything from its entry to the end, while text after a closing quote is reported up to the
    // next ";".
    const struct {
        const char* text;
        const char* part;
    } cases[] = {
        {"Provider=MSDASQL;garbage;Data Source=x", "garbage"},
        {"Provider=MSDASQL;Password=\"secret", "Password=****"},
        {"Data Source=\"x\"y;User ID=u", "Data Source=\"x\"y"},
        {"=v", "=v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ParseConnectionString(c.text); }),
                  QStringLiteral("The connection string cannot be read at: ") + c.part)
            << c.text;
    }
}

TEST(DataAccessConnectionString, ProvidersMapOntoODBC) {
    // The expected strings are built from the driver the ODBC layer chose, so the test does not
    // depend on which SQL Server client is installed.
    const QString server = SQLServerDriver();
    // An empty `odbc` marks a text that must fail. In the row with UID=v the bridge text's own
    // login wins over User ID, and in the SSPI row the empty login is left out.
    const struct {
        QString text;
        QString odbc;
    } cases[] = {
        {"Provider=MSDASQL.1;Password=pw;User ID=u;Data Source=kx",
         "DSN=kx;UID=u;PWD=pw"},
        {"Data Source=kx", "DSN=kx"},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};Database=/t/a.db\"",
         "DRIVER={SQLite3};Database=/t/a.db"},
        {"Provider=MSDASQL;User ID=u;Extended Properties=\"DSN=kx;UID=v\"", "DSN=kx;UID=v"},
        {"Provider=MSDASQL;Data Source=kx;Extended Properties=\"Port=5\"", "DSN=kx;Port=5"},
        {"Provider=SQLOLEDB.1;Persist Security Info=True;Password=p;User ID=u;"
         "Initial Catalog=db;Data Source=srv",
         server + ";Server=srv;Database=db;Uid=u;Pwd=p"},
        {"Provider=SQLNCLI11;Integrated Security=SSPI;Password=;User ID=;Data Source=srv",
         server + ";Server=srv;Trusted_Connection=Yes"},
        {"Provider=MSOLEDBSQL19;Data Source=a;b;User ID=u;Password=p", ""},
    };
    for (const auto& c : cases) {
        // The row with "Data Source=a;b" lands here: the unquoted value ends at the ";", which
        // leaves "b" as a part without "=".
        if (c.odbc.isEmpty()) {
            EXPECT_NE(ErrorOf([&] { ODBCConnectionStringOf(c.text); }), "<no error>");
            continue;
        }
        EXPECT_EQ(ODBCConnectionStringOf(c.text), c.odbc) << c.text.toStdString();
    }
}

TEST(DataAccessConnectionString, OtherProvidersAreNotAvailable) {
    // The provider is refused while the ODBC string is being built, so no driver is involved. The
    // message names the provider with its version and shows nothing of the rest of the string.
    EXPECT_EQ(ErrorOf([] {
                  AdoConnection c;
                  c.setConnectionString(
                      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Password=s");
                  c.connect();
              }),
              "OLE DB provider Microsoft.Jet.OLEDB.4.0 is not available on this platform");
    // A login alone does not tell the bridge where to connect.
    EXPECT_EQ(ErrorOf([] { ODBCConnectionStringOf("Provider=MSDASQL;User ID=u"); }),
              "The OLE DB connection string names neither a data source nor an ODBC "
              "connection string");
}

TEST(DataAccessBDEParameters, ReadsDelimitedText) {
    // A blank and a comma separate alike, and the empty entry between the two commas is dropped.
    // The blanks in the quoted entries are kept.
    EXPECT_EQ(ParseBDEParameters(
                  R"("SERVER NAME=/a b/c.fdb","USER NAME=SYSDBA" PASSWORD=x,,SQLDIALECT=3)"),
              (QStringList{"SERVER NAME=/a b/c.fdb", "USER NAME=SYSDBA", "PASSWORD=x",
                           "SQLDIALECT=3"}));
    // Of the three quotes after "hi", the first two give one quote and the third closes the run.
    // In B the quoted run starts in the middle of the entry and protects both the comma and the
    // blank.
    EXPECT_EQ(ParseBDEParameters(R"("A=say ""hi""",B="x, y")"),
              (QStringList{"A=say \"hi\"", "B=x, y"}));
    EXPECT_EQ(ParseBDEParameters("  "), QStringList());
    EXPECT_EQ(BDEParameterValue({"USER NAME=a", "PASSWORD=b=c"}, "password"), "b=c");
}

TEST(DataAccessBDEParameters, EntryThatDoesNotParseFails) {
    // Unquoted, the blank ends the entry after "SERVER", which has no "=".
    EXPECT_EQ(ErrorOf([] { ParseBDEParameters("SERVER NAME=/x.fdb"); }),
              "The BDE parameter cannot be read: SERVER");
    // The reported text starts at the opening quote of the unclosed entry; "A=1" was read before
    // it and is not shown.
    EXPECT_EQ(ErrorOf([] { ParseBDEParameters("A=1,\"PASSWORD=abc"); }),
              "The BDE parameter cannot be read: \"PASSWORD=****");
}

TEST(DataAccessBDEDatabase, OtherDriversAreNotAvailable) {
    BdeDatabase d;
    d.setDriverName("PARADOX");
    // The list has no "ODBC DSN" entry, which would have sent this driver to the ODBC layer.
    d.setParameterText("PATH=/tmp");
    EXPECT_EQ(ErrorOf([&] { d.connect(); }), "BDE driver PARADOX is not available on this platform");
    // The same object is used again: the failed connect left no session, so the next connect
    // starts afresh with the new driver and parameters.
    d.setDriverName("INTRBASE");
    d.setParameterText("\"USER NAME=SYSDBA\"");
    EXPECT_EQ(ErrorOf([&] { d.connect(); }), "The BDE parameters name no SERVER NAME");
    EXPECT_EQ(BDEDriverDefaultParameters("intrbase"),
              (QStringList{"SERVER NAME=", "USER NAME=", "PASSWORD="}));
    EXPECT_TRUE(BDEDriverDefaultParameters("PARADOX").isEmpty());
}

// A masked value has to end where its notation ends: the braced one runs past ";" and the doubled
// "}", and the one inside a quoted BDE entry stops before the closing quote. "UserPassword" is a
// different name and keeps its value.
TEST(DataAccessMask, HidesEveryPasswordForm) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Provider=MSDASQL;Password=abc;User ID=u", "Provider=MSDASQL;Password=****;User ID=u"},
        {"DSN=x;PWD={a;b}}c};UID=u", "DSN=x;PWD=****;UID=u"},
        {"Password=\"a;b\";x=1", "Password=****;x=1"},
        {"\"USER NAME=u\",\"PASSWORD=a b\",X=1", "\"USER NAME=u\",\"PASSWORD=****\",X=1"},
        {"password = s", "password = ****"},
        {"UserPassword=keep", "UserPassword=keep"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
    }
}

// A session over each ODBC test data source, opened as the bridge provider
// opens it.
class DataAccessODBCSession : public ::testing::Test {};

TEST_F(DataAccessODBCSession, BindsTypedParametersAndNulls) {
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        SCOPED_TRACE(s.name.toStdString());
        // The databases name their binary and time stamp types differently, so the table
        // definition is put together for each source.
        const QString blob = s.name == "pg" ? "BYTEA" : s.name == "mariadb" ? "LONGBLOB" : "BLOB";
        const QString stamp = s.name == "pg" ? "TIMESTAMP" : "DATETIME";
        // Declared before the connection, so it is destroyed after the cursor, the statements and
        // the session of this pass.
        const auto drop = testing::DropTablesAtEnd(s, {"kx_da_types"});
        testing::ExecODBC(s, {"DROP TABLE IF EXISTS kx_da_types",
                              "CREATE TABLE kx_da_types (i INTEGER, f FLOAT, w VARCHAR(20), "
                              "a VARCHAR(20), t " + stamp + ", b " + blob + ")"});
        AdoConnection c;
        c.setConnectionString(testing::OleDbBridge(s));
        Session& session = c.session();
        auto insert = session.prepare("INSERT INTO kx_da_types VALUES (:F1, :F2, :F3, :F4, :F5, :F6)");
        ASSERT_EQ(insert->paramCount(), 6);
        // Indexes count from 0 and names come without the colon, so index 2 is "F3".
        EXPECT_EQ(insert->paramName(2), "F3");
        const ParamType types[] = {ParamType::Integer,  ParamType::Float,    ParamType::WideString,
                                   ParamType::String,   ParamType::DateTime, ParamType::Blob};
        for (int i = 0; i < 6; ++i) {
            insert->setParamType(i, types[i]);
        }
        insert->setValue(0, db::Value::integer(-7));
        insert->setValue(1, db::Value::floating(2.5));
        insert->setValue(2, db::Value::text(QString::fromUtf8("Zürich €")));
        // An empty text, not a null; the checks on column 3 below make sure the two stay apart.
        insert->setValue(3, db::Value::text(""));
        insert->setValue(4, db::Value::dateTime(QDate(2024, 2, 29), QTime(13, 45, 59, 250)));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end. The literal is split so that "a" is not read as another hex digit of "\x80".
        insert->setValue(5, db::Value::bytes(QByteArray("\x00\xff\x80" "a", 4)));
        EXPECT_EQ(insert->execute(), 1);
        for (int i = 0; i < 6; ++i) {
            // Only the values change. The statement keeps the types set above, so the second run
            // binds nulls of those types.
            insert->setValue(i, db::Value());
        }
        EXPECT_EQ(insert->execute(), 1);

        // Databases differ in where they sort nulls. COALESCE makes the null row count as 0, which
        // puts the row with -7 first.
        auto select = session.prepare("SELECT i, f, w, a, t, b FROM kx_da_types ORDER BY COALESCE(i, 0)");
        auto cursor = select->open();
        ASSERT_EQ(cursor->columns().size(), 6u);
        EXPECT_EQ(cursor->columns()[5].fieldClass, db::FieldClass::Blob);
        ASSERT_TRUE(cursor->next());
        EXPECT_EQ(cursor->text(0), "-7");
        EXPECT_EQ(cursor->text(1).toDouble(), 2.5);
        EXPECT_EQ(cursor->text(2), QString::fromUtf8("Zürich €"));
        EXPECT_FALSE(cursor->isNull(3));
        EXPECT_EQ(cursor->text(3), "");
        // Compared only down to the second, so it does not matter how a source returns the 250
        // milliseconds.
        EXPECT_TRUE(cursor->text(4).startsWith("2024-02-29 13:45:59")) << cursor->text(4).toStdString();
        EXPECT_EQ(cursor->bytes(5), QByteArray("\x00\xff\x80" "a", 4));
        ASSERT_TRUE(cursor->next());
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(cursor->isNull(i)) << i;
        }
        EXPECT_FALSE(cursor->next());
    }
}

TEST_F(DataAccessODBCSession, DescribesFieldsAndListsTheCatalogue) {
    // The MariaDB driver lists the tables of every database of the server.
    const QString table = testing::TestObjectName();
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        SCOPED_TRACE(s.name.toStdString());
        const auto drop = testing::DropTablesAtEnd(s, {table});
        testing::ExecODBC(s, {"DROP TABLE IF EXISTS " + table,
                              "CREATE TABLE " + table + " (id INTEGER NOT NULL PRIMARY KEY, "
                              "amount DECIMAL(10,2), name VARCHAR(40))"});
        AdoConnection c;
        c.setConnectionString(testing::OleDbBridge(s));
        Session& session = c.session();
        auto select = session.prepare("SELECT * FROM " + table);
        auto cursor = select->open();
        ASSERT_EQ(cursor->columns().size(), 3u);
        const FieldDef id = FieldDefOf(cursor->columns()[0]);
        const FieldDef amount = FieldDefOf(cursor->columns()[1]);
        const FieldDef name = FieldDefOf(cursor->columns()[2]);
        // The SQLite driver describes a decimal as text and tells no NOT NULL.
        if (s.name != "sqlite") {
            EXPECT_TRUE(id.required);
            // DECIMAL(10,2) is an exact number: precision holds its 10 digits and size its 2
            // decimal places.
            EXPECT_EQ(amount.fieldClass, db::FieldClass::Bcd);
            EXPECT_EQ(amount.precision, 10);
            EXPECT_EQ(amount.size, 2);
        }
        EXPECT_FALSE(amount.required);
        // For text the size is the declared length, VARCHAR(40), and the precision stays 0.
        EXPECT_EQ(name.size, 40);
        EXPECT_EQ(name.precision, 0);
        // Closes the result before the catalogue is queried on the same session.
        cursor.reset();
        // The filter looks for the name anywhere in an entry and without case, so "schema.table"
        // and quoted forms count too. Exactly one entry may match.
        EXPECT_TRUE(session.tables().filter(table, Qt::CaseInsensitive).size() == 1)
            << session.tables().join(",").toStdString();
        // The column was created as "id", but key columns are expected in upper case from every
        // source.
        EXPECT_EQ(session.keyColumns(table), QStringList{"ID"});
        if (s.name == "pg") {
            EXPECT_TRUE(session.schemas().contains("public")) << session.schemas().join(",").toStdString();
        }
    }
}

// A connection by data source name whose string names another database than
// the data source lists that database's tables, the one its reads reach.
TEST_F(DataAccessODBCSession, ListsTheDatabaseItsStringNames) {
    const QString table = testing::TestObjectName();
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        if (s.database.isEmpty()) {
            continue;  // SQLite's data source is its database
        }
        SCOPED_TRACE(s.name.toStdString());
        testing::ExecODBC(s, {"CREATE TABLE " + table + " (id INTEGER)"});
        AdoConnection c;
        // The bridge turns Initial Catalog into a DATABASE attribute after the DSN, and this is
        // what points the connection away from the data source's own database.
        c.setConnectionString("Provider=MSDASQL.1;Data Source=" + s.dataSourceName +
                              ";User ID=" + s.userName + ";Password=" + s.password +
                              ";Initial Catalog=" + s.database);
        Session& session = c.session();
        EXPECT_EQ(session.tables().filter(table, Qt::CaseInsensitive).size(), 1)
            << session.tables().join(",").toStdString();
        // Shows that reads reach the listed table: a failure to open throws and fails the test.
        // The temporary cursor is destroyed before the temporary statement, as the session's
        // lifetime rule requires.
        session.prepare("SELECT id FROM " + table)->open();
    }
}

}  // namespace
}  // namespace kestrava::dbaccess
