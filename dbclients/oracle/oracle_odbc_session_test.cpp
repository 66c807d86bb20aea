/*
 * Tests the Oracle session code without an Oracle server. The text helpers are checked against
 * fixed tables; the session itself runs on the SQLite and PostgreSQL sources of the ODBC test
 * environment, through an Oracle dialect with a few texts swapped. The tests that need a table
 * create it with ExecODBC outside the session, then log on. Those that write rows read them back
 * through a cursor of the same session, and call Commit or Rollback themselves because the session
 * commits by hand. With no such source configured, the loops over MechanicsSources have no rounds.
 */
#include "dbclients/oracle/oracle_odbc_session.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "dbclients/oracle/oracle_messages.h"

namespace kestrava {
namespace {

using testing::ODBCTestSource;

// The Oracle texts swapped for those of the test databases: the data
// source by name (SQLite) or connection string (PostgreSQL), the character
// size from the bytes of one accented letter.
struct Mechanics {
    ODBCTestSource source;
    TOracleODBCDialect dialect;
};

// Each source starts from a fresh OracleODBCDialect and gets just two entries replaced, so the
// rest of the dialect is tested as Oracle uses it. A source of another name is left out, as there
// are no replacement texts for it.
std::vector<Mechanics> MechanicsSources() {
    std::vector<Mechanics> result;
    for (const ODBCTestSource& s : testing::ODBCTestSources()) {
        TOracleODBCDialect d = OracleODBCDialect();
        if (s.name == "sqlite") {
            d.ConnectionText = [](const QString& db) { return "DSN=" + db; };
            // The letter takes two bytes in UTF-8. SQLite's length counts characters for text but
            // bytes for a blob, so without the cast the answer would be 1 instead of 2.
            d.CharacterSizeQuery = "select length(cast('\u00e9' as blob))";
        } else if (s.name == "pg") {
            // Oracle undoes a failed statement alone; PostgreSQL's driver
            // does so with rollback level 2.
            d.ConnectionText = [](const QString& db) { return db + ";Protocol=7.4-2"; };
            d.CharacterSizeQuery = "select octet_length('\u00e9')";
        } else {
            continue;
        }
        result.push_back({s, d});
    }
    return result;
}

// Uses ocaNormal because this session refuses SYSDBA and SYSOPER. The source's dsn goes in as the
// database argument, the text that ConnectionText is written to take. A failed logon throws, which
// fails the calling test.
std::unique_ptr<TOracleODBCSession> LogOn(const Mechanics& m) {
    auto session = std::make_unique<TOracleODBCSession>(m.dialect);
    session->LogOn(ToraConnectAs::ocaNormal, m.source.userName, m.source.password, m.source.dsn);
    return session;
}

// Gathers the first column in row order. A null becomes the text "<null>", so that a comparison
// can tell it from an empty string. The cursor is gone on return, before the caller runs its next
// statement.
QStringList Column(TOracleSession& s, const QString& sql) {
    QStringList values;
    std::unique_ptr<TOracleCursor> c = s.Open(sql, {}, {});
    while (c->Next()) {
        values << (c->IsNull(0) ? QString("<null>") : c->Text(0));
    }
    return values;
}

// Wraps a plain value without a LOB. V({}) holds an invalid variant, which TOracleValue::IsNull
// counts as null; the tests bind their nulls this way.
TOracleValue V(QVariant v) {
    return {std::move(v), nullptr};
}

// The cases cover the colons that are not variables: in strings, quoted names, both kinds of
// comment and a cast. The third also shows that a line comment ends at the newline, since the :v
// after it is still replaced. A repeated name such as tb is listed twice, because each "?" needs a
// value of its own.
TEST(OracleSessionText, MarkersBecomePositionalOutsideLiteralsAndComments) {
    struct Case {
        QString sql;
        QString positional;
        std::vector<QString> order;
    } cases[] = {
        {"insert into t values (:F1, :F2)", "insert into t values (?, ?)", {"F1", "F2"}},
        {"where a=:tb or b||'.'||c=:tb", "where a=? or b||'.'||c=?", {"tb", "tb"}},
        {"select ':x', \":y\" from t -- :z\n where /* :w */ v = :v",
         "select ':x', \":y\" from t -- :z\n where /* :w */ v = ?",
         {"v"}},
        {"select a::text, 'it''s :no' from t", "select a::text, 'it''s :no' from t", {}},
        {"begin p (:F1,:F3 ) ; end;", "begin p (?,? ) ; end;", {"F1", "F3"}},
    };
    for (const Case& c : cases) {
        const TOracleMarkers m = ParseOracleMarkers(c.sql);
        EXPECT_EQ(m.Positional, c.positional) << c.sql.toStdString();
        EXPECT_EQ(m.Order, c.order) << c.sql.toStdString();
    }
}

// Names that share a code are told apart by the national flag, as VARCHAR2 and NVARCHAR2 are with
// code 1. "number(10,2)" needs both upper-casing and the removal of the brackets; "TIMESTAMP(6)
// WITH TIME ZONE" has its brackets in the middle, so the words after them must survive. A
// PostgreSQL name such as int4 must give 0.
TEST(OracleSessionText, TypeCodesFromTheDriversTypeNames) {
    struct Case {
        const char* name;
        int code;
        bool national;
    } cases[] = {
        {"VARCHAR2", 1, false},
        {"NVARCHAR2", 1, true},
        {"NUMBER", 2, false},
        {"number(10,2)", 2, false},
        {"DATE", 12, false},
        {"LONG RAW", 24, false},
        {"NCLOB", 112, true},
        {"CLOB", 112, false},
        {"TIMESTAMP(6) WITH TIME ZONE", 188, false},
        {"INTERVAL DAY(2) TO SECOND(6)", 190, false},
        {"TIMESTAMP WITH LOCAL TIME ZONE", 232, false},
        {"int4", 0, false},
    };
    for (const Case& c : cases) {
        const TOracleTypeCode t = OracleTypeCodeOf(c.name);
        EXPECT_EQ(t.Code, c.code) << c.name;
        EXPECT_EQ(t.National, c.national) << c.name;
    }
}

// A set driver name wins even when it is not in the list. Otherwise the match ignores case and
// list order decides, so "oracle 19 ODBC driver" is taken before "Oracle in XE".
TEST(OracleSessionText, DriverFromTheSettingElseTheFirstOracleDriver) {
    EXPECT_EQ(ChooseOracleODBCDriver("Mine", {"Oracle in XE"}), "Mine");
    EXPECT_EQ(ChooseOracleODBCDriver("", {"SQLite3", "oracle 19 ODBC driver", "Oracle in XE"}),
              "oracle 19 ODBC driver");
    try {
        ChooseOracleODBCDriver("", {"SQLite3", "PostgreSQL Unicode"});
        // FAIL records a failure and returns from the test, so a call that does not throw cannot
        // pass unnoticed.
        FAIL() << "no driver chosen";
    } catch (const TOracleError& e) {
        EXPECT_EQ(e.Message(), oramsg::kNoDriver);
    }
}

// Uses the unchanged Oracle dialect. The privileged modes must be refused with their own message
// even where no Oracle driver exists, so the mode has to be checked before a driver is chosen.
TEST(OracleODBCSession, PrivilegedLogonsAndMissingDriverFailAtLogOn) {
    TOracleODBCSession session(OracleODBCDialect());
    for (ToraConnectAs mode : {ToraConnectAs::ocaSYSDBA, ToraConnectAs::ocaSYSOPER}) {
        try {
            session.LogOn(mode, "sys", "secret", "XE");
            FAIL() << "logged on";
        } catch (const TOracleError& e) {
            EXPECT_EQ(e.Message(), oramsg::kNoPrivilegedLogon);
        }
    }
    // The test configuration registers no Oracle driver.
    if (!qEnvironmentVariableIsSet("KESTRAVA_ORACLE_ODBC_DRIVER")) {
        try {
            session.LogOn(ToraConnectAs::ocaNormal, "scott", "tiger", "XE");
            FAIL() << "logged on";
        } catch (const TOracleError& e) {
            EXPECT_EQ(e.Message(), oramsg::kNoDriver);
        }
    }
    // One session object went through all the failed logons above; none of them may leave it
    // connected.
    EXPECT_FALSE(session.Connected());
}

TEST(OracleODBCSession, AFailedLogOnNeverShowsThePassword) {
    for (const Mechanics& m : MechanicsSources()) {
        TOracleODBCDialect d = m.dialect;
        // The source name contains the password itself, so a driver message that quotes the name
        // would reveal it. It is then not enough for the session to keep the password out of its
        // own wording.
        d.ConnectionText = [](const QString&) { return QString("DSN=no_such_source_pw4711"); };
        TOracleODBCSession session(d);
        try {
            session.LogOn(ToraConnectAs::ocaNormal, "scott", "pw4711", "x");
            FAIL() << "logged on";
        } catch (const TOracleError& e) {
            EXPECT_FALSE(e.Message().contains("pw4711")) << e.Message().toStdString();
        }
    }
}

TEST(OracleODBCSession, DescribesColumnsWithoutFetchingAndKnowsTheCharacterSize) {
    for (const Mechanics& m : MechanicsSources()) {
        SCOPED_TRACE(m.source.name.toStdString());
        // Declared before the session and therefore destroyed after it. In the reverse order, the
        // table would be dropped while the session could still hold locks on it.
        const auto drop = testing::DropTablesAtEnd(m.source, {"ora_describe"});
        testing::ExecODBC(m.source, {"drop table if exists ora_describe",
                                     "create table ora_describe (id integer not null, "
                                     "name varchar(50), amount numeric(10,2))"});
        auto s = LogOn(m);
        EXPECT_EQ(s->CharacterSize(), 2);
        const std::vector<TOracleColumn> columns = s->Describe("select * from ora_describe");
        ASSERT_EQ(columns.size(), 3u);
        // Drivers differ in how they fold unquoted names, so the case is taken out of the
        // comparison.
        EXPECT_EQ(columns[0].Name.toLower(), "id");
        // Size counts characters, so varchar(50) must give 50 even where a character can take
        // several bytes.
        EXPECT_EQ(columns[1].Size, 50);
        EXPECT_TRUE(columns[1].Nullable);
        if (m.source.name == "pg") {  // SQLite's driver reports no scale nor NOT NULL
            EXPECT_FALSE(columns[0].Nullable);
            EXPECT_EQ(columns[2].Precision, 10);
            EXPECT_EQ(columns[2].Scale, 2);
        }
        try {
            s->Describe("select * from ora_no_such_table");
            FAIL() << "described";
        } catch (const TOracleError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

// Six rows with the keys 1, 2, 3, 4, 2, 6 go into a table that already holds 2. Two of them break
// the primary key and four are added, which makes five rows with the old one. This relies on a
// failed row being undone alone: on PostgreSQL, without the rollback level in the connection text,
// the first failure would abort the transaction and the later rows would be refused too.
TEST(OracleODBCSession, ArrayInsertGivesOneErrorPerFailedRowAndKeepsTheOthers) {
    for (const Mechanics& m : MechanicsSources()) {
        SCOPED_TRACE(m.source.name.toStdString());
        const auto drop = testing::DropTablesAtEnd(m.source, {"ora_array"});
        testing::ExecODBC(m.source,
                          {"drop table if exists ora_array",
                           "create table ora_array (id integer primary key, name varchar(20), "
                           "amount float, born timestamp)",
                           "insert into ora_array (id, name) values (2, 'there')"});
        auto s = LogOn(m);
        // Values are matched to variables by position: values[k] belongs to vars[k] and holds one
        // entry per row, six here.
        const TOracleVariables vars{{"F1", oratype::kInteger},
                                    {"F2", oratype::kString},
                                    {"F3", oratype::kFloat},
                                    {"F4", oratype::kDate}};
        // Rows 1 and 4 repeat the key of the row that is there.
        std::vector<TOracleValues> values(4);
        const QDateTime born(QDate(1999, 12, 31), QTime(23, 59, 58, 250));
        for (int id : {1, 2, 3, 4, 2, 6}) {
            values[0].push_back(V(qint64(id)));
            // The row with id 3 has a null name. The accented letter in the others would come back
            // altered if the text were bound in the wrong encoding.
            values[1].push_back(id == 3 ? V({}) : V(QString("n\u00e9%1").arg(id)));
            values[2].push_back(V(id + 0.5));
            values[3].push_back(V(born));
        }
        const std::vector<TOracleRowError> errors = s->ExecuteArray(
            "insert into ora_array (id, name, amount, born) values (:F1, :F2, :F3, :F4)", vars,
            values, 6);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].Row, 1);
        EXPECT_EQ(errors[1].Row, 4);
        EXPECT_FALSE(errors[0].Message.isEmpty());
        // Row errors are returned, not thrown, so the transaction is still open and its good rows
        // can be committed.
        s->Commit();
        EXPECT_EQ(Column(*s, "select id from ora_array order by id"),
                  QStringList({"1", "2", "3", "4", "6"}));
        EXPECT_EQ(Column(*s, "select name from ora_array where id in (1, 3) order by id"),
                  QStringList({"n\u00e91", "<null>"}));
        const QStringList stamp = Column(*s, "select born from ora_array where id = 6");
        ASSERT_EQ(stamp.size(), 1);
        // Only the start is compared because the number of trailing zeros varies: .25, .250 and
        // .250000 all pass.
        EXPECT_TRUE(stamp[0].startsWith("1999-12-31 23:59:58.25")) << stamp[0].toStdString();
    }
}

TEST(OracleODBCSession, LobsAreWrittenWholeWithPutData) {
    for (const Mechanics& m : MechanicsSources()) {
        SCOPED_TRACE(m.source.name.toStdString());
        const QString binary = m.source.name == "pg" ? "bytea" : "blob";
        const auto drop = testing::DropTablesAtEnd(m.source, {"ora_lob"});
        testing::ExecODBC(m.source,
                          {"drop table if exists ora_lob",
                           "create table ora_lob (id integer, c text, b " + binary + ")"});
        auto s = LogOn(m);
        QString text;
        for (int i = 0; i < 20000; ++i) {
            // Each round adds four characters that are 5 UTF-16 units and 8 UTF-8 bytes, so the
            // whole is 80000 characters, 100000 units or 160000 bytes. A length given in the wrong
            // unit therefore cuts or spoils the text.
            text += QString("z\u00e9\U0001F600%1").arg(i % 10);
        }
        QByteArray bytes;
        for (int i = 0; i < 70000; ++i) {
            // The first byte is 0, and zeros recur every 251 bytes, so a binding that stopped at a
            // zero byte would not store all 70000. The total is also more than a 16-bit length can
            // hold.
            bytes += char(i % 251);
        }
        std::shared_ptr<TOracleLob> clob = s->CreateTemporaryLob(oratype::kClob);
        clob->Text = text;
        std::shared_ptr<TOracleLob> blob = s->CreateTemporaryLob(oratype::kBlob);
        blob->Bytes = bytes;
        // For the LOBs the variant stays empty and only the Lob pointer is set; IsNull looks at
        // that pointer first, so they do not count as null. Their contents must be filled in
        // before this call.
        const qint64 rows =
            s->Execute("insert into ora_lob values (:id, :c, :b)",
                       {{"id", oratype::kInteger}, {"c", oratype::kClob}, {"b", oratype::kBlob}},
                       {V(qint64(1)), {{}, clob}, {{}, blob}});
        EXPECT_EQ(rows, 1);
        s->Commit();
        const QStringList back = Column(*s, "select c from ora_lob");
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0], text);
        // Both functions count bytes: octet_length for a bytea, and SQLite's length when given a
        // blob.
        const QString blobLength = m.source.name == "pg" ? "octet_length(b)" : "length(b)";
        EXPECT_EQ(Column(*s, "select " + blobLength + " from ora_lob"), QStringList({"70000"}));
    }
}

// Ids 0 to 2499 are committed in two batches and read back in order, which crosses the border
// between fetch blocks twice.
TEST(OracleODBCSession, FetchesInBlocksAndCommitsPerBatch) {
    for (const Mechanics& m : MechanicsSources()) {
        SCOPED_TRACE(m.source.name.toStdString());
        const auto drop = testing::DropTablesAtEnd(m.source, {"ora_blocks"});
        testing::ExecODBC(m.source, {"drop table if exists ora_blocks",
                                     "create table ora_blocks (id integer, name varchar(10))"});
        auto s = LogOn(m);
        const TOracleVariables vars{{"id", oratype::kInteger}, {"name", oratype::kString}};
        // Inserts the ids from ... from + count - 1 in one array call and expects no row error.
        // Every id divisible by 7 gets a null name, so nulls are spread over all the fetch blocks.
        auto batch = [&](int from, int count) {
            std::vector<TOracleValues> values(2);
            for (int i = from; i < from + count; ++i) {
                values[0].push_back(V(qint64(i)));
                values[1].push_back(i % 7 == 0 ? V({}) : V(QString::number(i)));
            }
            EXPECT_TRUE(
                s->ExecuteArray("insert into ora_blocks values (:id, :name)", vars, values, count)
                    .empty());
        };
        batch(0, 1200);
        s->Commit();
        batch(1200, 1300);
        s->Commit();
        // The ids 2500 to 2509 are rolled back and must be missing from the count below. They
        // would show up if ExecuteArray committed by itself.
        batch(2500, 10);
        s->Rollback();

        std::unique_ptr<TOracleCursor> c =
            s->Open("select id, name from ora_blocks order by id", {}, {});
        int n = 0;
        bool inOrder = true;
        while (c->Next()) {
            // Ids start at 0 without gaps, so the row counter is also the expected id. The name is
            // read only where it should not be null.
            inOrder = inOrder && c->Text(0) == QString::number(n) && c->IsNull(1) == (n % 7 == 0) &&
                      (n % 7 == 0 || c->Text(1) == QString::number(n));
            ++n;
        }
        EXPECT_EQ(n, 2500);
        EXPECT_TRUE(inOrder);
        // With kReadBuffer at 1000, the 2500 rows come as 1000, 1000 and 500. The last Next, which
        // returns false, must not add a fourth fetch.
        EXPECT_EQ(c->Fetches(), 3);
    }
}

// Loads the ids 4, 5 and 6 into a table that already holds 5. Row 1 comes back as the one error,
// and the old row keeps its null label, which shows that the failed row did not overwrite it.
TEST(OracleODBCSession, DirectPathLoadIsAnArrayInsertWithItsColumnsAndDates) {
    for (const Mechanics& m : MechanicsSources()) {
        SCOPED_TRACE(m.source.name.toStdString());
        const auto drop = testing::DropTablesAtEnd(m.source, {"ora_load"});
        testing::ExecODBC(m.source, {"drop table if exists ora_load",
                                     "create table ora_load (id integer primary key, price float, "
                                     "label varchar(20), stamp timestamp)",
                                     "insert into ora_load (id) values (5)"});
        auto s = LogOn(m);
        std::vector<TDplColumn> columns = s->LoaderColumns("ora_load");
        ASSERT_EQ(columns.size(), 4u);
        EXPECT_EQ(columns[0].Type, TDplType::dpInteger);
        EXPECT_EQ(columns[1].Type, TDplType::dpFloat);
        EXPECT_EQ(columns[2].Type, TDplType::dpString);
        EXPECT_EQ(columns[3].Type, TDplType::dpDate);
        // The date column is given text, so its format has to be set before the load; .FF covers
        // the milliseconds of the values below.
        columns[3].DateFormat = "YYYY-MM-DD HH24:MI:SS.FF";
        std::vector<TOracleValues> values(4);
        for (int id : {4, 5, 6}) {
            values[0].push_back(V(id));
            values[1].push_back(V(id * 1.25));
            values[2].push_back(V(QString("L%1").arg(id)));
            // A null date has nothing to parse and must not be reported as a failed row.
            values[3].push_back(id == 6 ? V({}) : V(QString("2024-02-29 13:14:15.123")));
        }
        const std::vector<TOracleRowError> errors =
            s->LoadDirectPath("ora_load", columns, values, 3);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Row, 1);
        s->Commit();
        EXPECT_EQ(Column(*s, "select label from ora_load order by id"),
                  QStringList({"L4", "<null>", "L6"}));
        const QStringList stamps = Column(*s, "select stamp from ora_load where id = 4");
        ASSERT_EQ(stamps.size(), 1);
        EXPECT_TRUE(stamps[0].startsWith("2024-02-29 13:14:15.123")) << stamps[0].toStdString();
        // An empty note would claim that the load is the same as Oracle's own direct path, which
        // an array insert is not.
        EXPECT_FALSE(s->DirectPathNote().isEmpty());
    }
}

}  // namespace
}  // namespace kestrava
