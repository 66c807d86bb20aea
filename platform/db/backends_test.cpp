// One table of cases run against every real backend: a table of known shape
// filled through prepared statements and through the bulk loader, read back
// through a cursor, with its column metadata and catalogue entries; then bad
// input, and a cursor over a million rows closed early.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/db/private_database.h"
#include "testing/scoped_drop.h"

namespace kestrava::db {
namespace {

using testing::Backend;

// What differs between the backends' SQL and their answers.
struct Dialect {
    Backend backend;
    QString cases;    // name of the cases table as the catalogue stores it
    QStringList ddl;  // (re)creates the cases table
    QString one;      // a query giving one row with 1
    // Total digits expected for the amount column, from the cursor and from the catalogue alike:
    // 18 on Firebird and 20 on the others, matching the declared type in the table's script.
    int amountPrecision;
    QString syntaxWord;     // in the server's syntax error
    QString duplicateWord;  // in the server's unique-key error
    bool passwords;         // the backend checks passwords
    QString dropBad;        // removes the table of the bad-input cases; may be empty
    // Firebird's text uses "recreate", which replaces an existing table by itself; that is why its
    // drop statement can be empty.
    QString createBad;
    QString fillMillion;  // fills kst_million (id, pad) with 1,000,000 rows
    QString slowQuery;    // runs for several seconds; empty: no command time-out
    QString absentWord;   // in the error of a server not running or a file not there
};

// Catalogue objects besides tables, created for the catalogue test.
struct CatalogueObjects {
    QStringList ddl;      // creates a view kst_view and, where there are any, a procedure kst_twice
    bool procedures;      // the backend has stored procedures
    bool upperCaseNames;  // unquoted names are stored upper-cased
};

// Every script can run again on a database that already holds the objects, by dropping first, by
// "create or replace" or by "recreate". The test relies on this, as it removes neither the view
// nor the procedure afterwards.
CatalogueObjects catalogueObjects(Backend b) {
    switch (b) {
        case Backend::SQLite:
            return {{QStringLiteral("drop view if exists kst_view"),
                     QStringLiteral("create view kst_view as select 1 as one")},
                    false,
                    false};
        // The routine here is a function, and the catalogue test still expects procedures() to
        // list it.
        case Backend::PostgreSql:
            return {
                {QStringLiteral("create or replace view kst_view as select 1 as one"),
                 QStringLiteral("create or replace function kst_twice(x integer) returns integer "
                                "language sql as $$ select x * 2 $$")},
                true,
                false};
        case Backend::MariaDb:
            return {{QStringLiteral("create or replace view kst_view as select 1 as one"),
                     QStringLiteral("drop procedure if exists kst_twice"),
                     QStringLiteral("create procedure kst_twice(in x int) select x * 2")},
                    true,
                    false};
        case Backend::Firebird:
            return {
                {QStringLiteral("recreate view kst_view as select 1 as one from rdb$database"),
                 QStringLiteral("recreate procedure kst_twice (x integer) returns (y integer) as "
                                "begin y = x * 2; suspend; end")},
                true,
                true};
    }
    return {};
}

// The order matches the table's script, and the first test checks it by asserting that body comes
// at index 6.
const QString kColumns = QStringLiteral("id, big, amount, on_day, stamp, note, body");

// Builds one entry per backend by position, in the order of Dialect's fields, so a field added or
// moved there has to be added or moved in each entry. The test suite is instantiated from this
// list, which makes a new entry here enough to run every parameterised test against it.
std::vector<Dialect> dialects() {
    // Only three types differ between the backends: %1 is the amount, %2 the stamp and %3 the
    // body. For MariaDB the text becomes "amount decimal(20,6)", "stamp datetime(3)" and "body
    // mediumtext".
    const QString cols = QStringLiteral(
        " (id integer not null primary key, big bigint, amount %1, on_day date, "
        "stamp %2, note varchar(20) default 'none', body %3)");
    // The fill statements must give pads of exactly 100 characters, which the million-row test
    // checks. SQLite gets there by writing 50 zero bytes as hex, two digits each. Its slow query
    // is a recursion without an end, so only a time-out stops it; MariaDB's takes 500 steps of
    // 0.02 seconds, about 10 seconds in all. Firebird's empty slow query makes the time-out test
    // skip.
    return {
        {Backend::SQLite,
         QStringLiteral("kst_cases"),
         {QStringLiteral("drop table if exists kst_cases"),
          QStringLiteral("create table kst_cases") +
              cols.arg("numeric(20,6)", "timestamp", "text")},
         QStringLiteral("select 1"),
         20,
         QStringLiteral("syntax error"),
         QStringLiteral("UNIQUE constraint failed"),
         false,
         QStringLiteral("drop table if exists kst_bad"),
         QStringLiteral("create table kst_bad (id integer primary key)"),
         QStringLiteral(
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
             "insert into kst_million select i, substr(hex(zeroblob(50)), 1, 100) from n"),
         QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) "
                        "select count(*) from n"),
         QStringLiteral("unable to open database file")},
        {Backend::PostgreSql,
         QStringLiteral("kst_cases"),
         {QStringLiteral("drop table if exists kst_cases"),
          QStringLiteral("create table kst_cases") +
              cols.arg("numeric(20,6)", "timestamp(3)", "text")},
         QStringLiteral("select 1"),
         20,
         QStringLiteral("syntax error"),
         QStringLiteral("duplicate key value"),
         true,
         QStringLiteral("drop table if exists kst_bad"),
         QStringLiteral("create table kst_bad (id integer primary key)"),
         QStringLiteral("insert into kst_million select g, repeat('x', 100) from "
                        "generate_series(1, 1000000) g"),
         QStringLiteral("select pg_sleep(10)"),
         QStringLiteral("Connection refused")},
        {Backend::MariaDb,
         QStringLiteral("kst_cases"),
         {QStringLiteral("drop table if exists kst_cases"),
          QStringLiteral("create table kst_cases") +
              cols.arg("decimal(20,6)", "datetime(3)", "mediumtext")},
         QStringLiteral("select 1"),
         20,
         QStringLiteral("error in your SQL syntax"),
         QStringLiteral("Duplicate entry"),
         true,
         QStringLiteral("drop table if exists kst_bad"),
         QStringLiteral("create table kst_bad (id integer primary key) engine=InnoDB"),
         QStringLiteral(
             "insert into kst_million select seq, repeat('x', 100) from seq_1_to_1000000"),
         // A time-out that falls inside one SLEEP() can make it return 1 with
         // no error, so the statement sleeps in short steps.
         QStringLiteral("select seq, sleep(0.02) from seq_1_to_500"),
         QStringLiteral("Can't connect")},
        // Firebird 3 numerics hold at most 18 digits.
        {Backend::Firebird,
         QStringLiteral("KST_CASES"),
         {QStringLiteral("recreate table kst_cases") +
          cols.arg("numeric(18,6)", "timestamp", "blob sub_type text")},
         QStringLiteral("select 1 from rdb$database"),
         18,
         QStringLiteral("Token unknown"),
         QStringLiteral("violation of PRIMARY or UNIQUE KEY"),
         false,
         {},
         QStringLiteral("recreate table kst_bad (id integer primary key)"),
         QStringLiteral(
             "execute block as declare i integer = 1; begin "
             "while (i <= 1000000) do begin "
             "insert into kst_million values (:i, rpad('', 100, 'x')); i = i + 1; end end"),
         {},
         QStringLiteral("none.db")},
    };
}

// One row as the test means it, before any backend has touched it. An absent optional or an
// invalid date stands for null, whereas an empty QString in note or body is an empty text and must
// come back as one.
struct Row {
    int id;
    QString big;
    std::optional<QString> amount;
    QDate day;
    QDateTime stamp;
    std::optional<QString> note;
    QString body;
};

// 50,000 characters, so a fetch that cut long texts at a fixed buffer would show up in the
// comparison of body.
const QString kLongText = QStringLiteral("abcdefghij").repeated(5000);

// The rows differ by backend in one amount only. The tests call this again for writing, loading
// and comparing, so it must give the same rows each time.
std::vector<Row> rows(Backend b) {
    // Firebird's numeric(18,6) cannot hold 14 integer digits.
    const QString bigAmount = b == Backend::Firebird ? QStringLiteral("123456789012.123456")
                                                     : QStringLiteral("12345678901234.123456");
    // The values sit at the edges. 9007199254740993 is 2^53 + 1, which a double cannot hold, and
    // rows 2 and 3 carry the smallest and largest 64-bit integers. Row 1 has an empty note and row
    // 2 a null one, to keep the two apart. The dates reach from 1865 to 9999, and the stamps carry
    // milliseconds.
    return {
        {1, QStringLiteral("9007199254740993"), bigAmount, QDate(2024, 2, 29),
         QDateTime(QDate(2024, 2, 29), QTime(13, 45, 59, 123)), QString(), kLongText},
        {2, QStringLiteral("-9223372036854775808"), QStringLiteral("-0.000001"), QDate(1900, 1, 1),
         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 500)), std::nullopt,
         QStringLiteral("Grüße — 日本語 😀")},
        {3, QStringLiteral("9223372036854775807"), std::nullopt, QDate(),
         QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QStringLiteral("ÄÖÜ ß"), QString()},
        // What a bulk format treats specially, as plain text; a text that
        // reads like the null marker is not null.
        {4, QStringLiteral("0"), QStringLiteral("0.500000"), QDate(1865, 4, 15),
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), QStringLiteral("\\N"),
         QStringLiteral("tab\there\nline\r\nend \\ \\N \\x41\t\\\\")},
    };
}

// The amount as read back: exact digits with the column's scale, except on
// SQLite, whose numeric columns keep such values as doubles.
QString expectedAmount(Backend b, const QString& written) {
    // Going through a double drops trailing zeros: "0.500000" is expected back as "0.5" on SQLite,
    // but unchanged elsewhere.
    if (b == Backend::SQLite)
        return QString::number(written.toDouble(), 'g', QLocale::FloatingPointShortest);
    return written;
}

// The order is that of the table's columns. The insert binds by position in its marker list and
// the loader by position in its column list, so both depend on it. A null becomes a
// default-constructed Value.
std::vector<Value> valuesOf(const Row& r) {
    return {Value::integer(r.id),
            Value::integer(r.big.toLongLong()),
            r.amount ? Value::decimal(*r.amount) : Value(),
            r.day.isValid() ? Value::date(r.day) : Value(),
            Value::dateTime(r.stamp),
            r.note ? Value::text(*r.note) : Value(),
            Value::text(r.body)};
}

// GoogleTest finds this through the argument's namespace and uses it to describe the parameter in
// its output; otherwise it would fall back to dumping the struct's bytes.
void PrintTo(const Dialect& d, std::ostream* os) {
    *os << testing::backendName(d.backend);
}

// Holds no state: each test opens its own session and gets its dialect from GetParam(), so tests
// share only what they leave in the database.
class BackendTest : public ::testing::TestWithParam<Dialect> {};

// Ignores case because Firebird reports unquoted names in upper case. Gives -1 when no column has
// the name.
int columnIndex(const std::vector<Column>& cols, const char* name) {
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The same four rows go in twice, once through a prepared insert and once through the loader, and
// a single cursor then reads all eight back. Comparing both halves with the same expectations
// shows that the two write paths store the same values.
TEST_P(BackendTest, WritesAndReadsBackEveryKindOfValue) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    for (const QString& sql : d.ddl)
        session->execute(sql);

    auto insert = session->prepare(
        QStringLiteral("insert into kst_cases (id, big, amount, on_day, stamp, note, body) "
                       "values (:id, :big, :amount, :day, :stamp, :note, :body)"));
    // Positions follow the first appearance of each marker, not the table's column names: ":day"
    // fills on_day and is still number 3, counting from 0.
    ASSERT_EQ(insert->parameterNames().size(), 7);
    for (const Row& r : rows(d.backend)) {
        const auto v = valuesOf(r);
        for (size_t i = 0; i < v.size(); ++i)
            insert->bind(int(i), v[i]);
        EXPECT_EQ(insert->execute(), 1);
    }

    // The same rows again through the bulk path, ids shifted by 100.
    auto loader = session->loader({}, d.cases);
    ASSERT_EQ(loader->columns().size(), 7u);
    loader->begin();
    // Counted up before the puts, so rows are numbered from 1 and the seven values of a row share
    // one number.
    qint64 rowNo = 0;
    for (const Row& r : rows(d.backend)) {
        Row shifted = r;
        // The loaded rows get ids 101 to 104. That avoids a clash with the primary keys already
        // stored and makes "order by id" return the prepared rows first and the loaded ones after
        // them.
        shifted.id += 100;
        const auto v = valuesOf(shifted);
        ++rowNo;
        for (size_t i = 0; i < v.size(); ++i)
            loader->put(int(i), rowNo, v[i]);
    }
    EXPECT_EQ(loader->finish(), qint64(rows(d.backend).size()));

    auto select = session->prepare(QStringLiteral("select ") + kColumns +
                                   QStringLiteral(" from kst_cases order by id"));
    auto c = select->open();
    const auto& cols = c->columns();
    ASSERT_EQ(cols.size(), 7u);
    const int id = columnIndex(cols, "id"), big = columnIndex(cols, "big"),
              amount = columnIndex(cols, "amount"), day = columnIndex(cols, "on_day"),
              stamp = columnIndex(cols, "stamp"), note = columnIndex(cols, "note"),
              body = columnIndex(cols, "body");
    ASSERT_EQ(body, 6);
    // This metadata comes from the cursor, before any row is fetched. The catalogue is asked for
    // much the same facts further down, through a separate call.
    EXPECT_EQ(cols[id].nullable, Nullability::NotNull);
    EXPECT_EQ(cols[big].nullable, Nullability::Nullable);
    EXPECT_EQ(cols[big].fieldClass, FieldClass::LargeInt);
    EXPECT_EQ(cols[amount].fieldClass, FieldClass::FmtBcd);
    EXPECT_EQ(cols[amount].precision, d.amountPrecision);
    EXPECT_EQ(cols[amount].scale, 6);
    EXPECT_EQ(cols[day].fieldClass, FieldClass::Date);
    EXPECT_EQ(cols[stamp].fieldClass, FieldClass::DateTime);
    EXPECT_EQ(cols[note].fieldClass, FieldClass::WideString);
    EXPECT_EQ(cols[note].size, 20);
    EXPECT_EQ(cols[body].fieldClass, FieldClass::WideMemo);

    // Pass 0 reads the prepared rows and pass 1 the loaded ones, from the same open cursor. Row 3
    // in pass 1 is therefore expected with id 3 + 100 * 1 = 103.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row& r : rows(d.backend)) {
            SCOPED_TRACE(QStringLiteral("row %1, pass %2").arg(r.id).arg(pass).toStdString());
            ASSERT_TRUE(c->next());
            EXPECT_EQ(c->text(id), QString::number(r.id + 100 * pass));
            EXPECT_EQ(c->text(big), r.big);
            EXPECT_EQ(c->isNull(amount), !r.amount);
            if (r.amount) {
                EXPECT_EQ(c->text(amount), expectedAmount(d.backend, *r.amount));
            }
            EXPECT_EQ(c->isNull(day), !r.day.isValid());
            if (r.day.isValid()) {
                EXPECT_EQ(c->text(day), r.day.toString(Qt::ISODate));
            }
            EXPECT_EQ(c->text(stamp), Value::dateTime(r.stamp).toText());
            // The text alone cannot tell rows 1 and 2 apart, since an empty note and a null one
            // both read as an empty text; the null flag has to be checked as well.
            EXPECT_EQ(c->isNull(note), !r.note);
            EXPECT_EQ(c->text(note), r.note.value_or(QString()));
            EXPECT_FALSE(c->isNull(body));
            EXPECT_EQ(c->text(body), r.body);
        }
    }
    // Nothing may follow the eight rows, so a row written twice by either path would be noticed
    // here.
    EXPECT_FALSE(c->next());

    // The entries are indexed in table order: 0 is id, 1 big, 2 amount, 5 note and 6 body. Key and
    // column positions count from 1, with key position 0 for a column outside the key, so body at
    // index 6 has position 7.
    const auto info = session->columns({}, d.cases);
    ASSERT_EQ(info.size(), 7u);
    EXPECT_EQ(info[0].name.toLower(), QStringLiteral("id"));
    EXPECT_EQ(info[0].keyPosition, 1);
    EXPECT_FALSE(info[0].nullable);
    EXPECT_EQ(info[1].keyPosition, 0);
    EXPECT_TRUE(info[1].nullable);
    EXPECT_EQ(info[2].precision, d.amountPrecision);
    EXPECT_EQ(info[2].scale, 6);
    EXPECT_FALSE(info[2].defaultValue.has_value());
    EXPECT_EQ(info[5].length, 20);
    ASSERT_TRUE(info[5].defaultValue.has_value());
    // Only part of the text is compared, because a server may decorate the default; PostgreSQL
    // adds a cast to the column's type after the literal.
    EXPECT_TRUE(info[5].defaultValue->contains(QLatin1String("'none'")))
        << info[5].defaultValue->toStdString();
    EXPECT_EQ(info[6].position, 7);
    // A text column is not named as a binary one (Firebird's text blobs).
    EXPECT_NE(info[6].typeName, QStringLiteral("BLOB"));

    bool listed = false;
    // The name is compared exactly, which is why the dialect keeps it in the case the catalogue
    // stores, KST_CASES on Firebird.
    for (const auto& t : session->tables({}))
        listed = listed || (t.name == d.cases && t.kind == TableKind::Table);
    EXPECT_TRUE(listed);
}

TEST_P(BackendTest, CatalogueListsViewsProceduresAndSystemTables) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    // The lists hold the test's own objects alone: on a server, those of a
    // database of its own.
    std::optional<kestrava::testing::PrivateDatabase> own;
    if (d.backend == Backend::PostgreSql || d.backend == Backend::MariaDb) {
        own.emplace(d.backend == Backend::PostgreSql ? kestrava::testing::SharedServer::PostgreSql
                                                     : kestrava::testing::SharedServer::MariaDb);
        // Has to happen before the session opens, so that the scripts run in the private database.
        // The check of databases() further down looks for this name too.
        settings.database = own->Name();
    }
    auto session = Session::open(settings);
    const CatalogueObjects objects = catalogueObjects(d.backend);
    for (const QString& sql : objects.ddl)
        session->execute(sql);
    const QString view =
        objects.upperCaseNames ? QStringLiteral("KST_VIEW") : QStringLiteral("kst_view");

    // Gives the kind of the test's view as the query lists it, or nothing when the query leaves it
    // out, so one helper serves both the "listed" and the "not listed" check.
    auto kindOf = [&](const TableQuery& q) -> std::optional<TableKind> {
        for (const auto& t : session->tables(q))
            if (t.name == view)
                return t.kind;
        return std::nullopt;
    };
    EXPECT_EQ(kindOf({}), TableKind::View);
    // The first flag asks for views and the second for system tables; with both off, the view must
    // disappear from the list.
    EXPECT_EQ(kindOf({false, false, {}}), std::nullopt);

    const auto isSystem = [](const TableInfo& t) {
        return t.kind == TableKind::SystemTable || t.kind == TableKind::SystemView;
    };
    bool system = false, userTableAmongSystem = false;
    // One walk answers two questions: whether system objects are listed at all, and whether the
    // test's own view was wrongly classed as one of them.
    for (const auto& t : session->tables({true, true, {}})) {
        system = system || isSystem(t);
        userTableAmongSystem = userTableAmongSystem || (isSystem(t) && t.name == view);
    }
    EXPECT_TRUE(system);
    EXPECT_FALSE(userTableAmongSystem);
    for (const auto& t : session->tables({}))
        EXPECT_FALSE(isSystem(t)) << t.name.toStdString();
    // System views are listed with the system tables, even without views.
    bool systemViewWithoutViews = false;
    for (const auto& t : session->tables({false, true, {}}))
        systemViewWithoutViews = systemViewWithoutViews || t.kind == TableKind::SystemView;
    if (d.backend == Backend::PostgreSql || d.backend == Backend::MariaDb) {
        EXPECT_TRUE(systemViewWithoutViews);
    }

    if (objects.procedures) {
        bool found = false;
        for (const auto& p : session->procedures({}))
            found = found || p.name.compare(QLatin1String("kst_twice"), Qt::CaseInsensitive) == 0;
        EXPECT_TRUE(found);
    }
    // The password flag is true for PostgreSQL and MariaDB alone, the same two that were given a
    // private database above.
    if (d.passwords) {
        EXPECT_TRUE(session->databases().contains(settings.database));
    }
    // An unknown table yields an empty list here, not an error.
    EXPECT_TRUE(session->columns({}, QStringLiteral("kst_no_such_table")).empty());

    // A precision the storage size does not tell (Firebird keeps it as BIGINT).
    if (d.backend == Backend::Firebird) {
        session->execute(QStringLiteral("recreate table kst_prec (p numeric(10,2))"));
    } else {
        session->execute(QStringLiteral("drop table if exists kst_prec"));
        session->execute(QStringLiteral("create table kst_prec (p numeric(10,2))"));
    }
    auto select = session->prepare(QStringLiteral("select p from kst_prec"));
    auto c = select->open();
    EXPECT_EQ(c->columns()[0].precision, 10);
    EXPECT_EQ(c->columns()[0].scale, 2);
    const auto info = session->columns(
        {}, objects.upperCaseNames ? QStringLiteral("KST_PREC") : QStringLiteral("kst_prec"));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].precision, 10);
    EXPECT_EQ(info[0].scale, 2);
}

TEST_P(BackendTest, BadInputGivesTheServersMessageAndLeavesTheSessionUsable) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);

    try {
        session->execute(QStringLiteral("selec 1"));
        ADD_FAILURE() << "a syntax error passed";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(d.syntaxWord)) << e.message().toStdString();
    }
    {
        // A full prepare, open and fetch right after the syntax error shows that the failure left
        // the session able to work. The block ends the cursor and its statement before the next
        // part begins.
        auto one = session->prepare(d.one);
        auto c = one->open();
        ASSERT_TRUE(c->next());
        EXPECT_EQ(c->text(0), QStringLiteral("1"));
    }

    if (!d.dropBad.isEmpty())
        session->execute(d.dropBad);
    session->execute(d.createBad);
    auto insert = session->prepare(QStringLiteral("insert into kst_bad (id) values (:id)"));
    // The marker is written ":id" and bound as "ID", so this also requires names to match
    // regardless of case. The value stays bound for both runs below, which makes the second run a
    // duplicate of key 7.
    insert->bind(QStringLiteral("ID"), Value::integer(7));
    // Both inserts run in one explicit transaction. The first succeeds and the second fails, so
    // the rollback has an accepted row to undo.
    session->begin();
    insert->execute();
    try {
        insert->execute();
        ADD_FAILURE() << "a duplicate key passed";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(d.duplicateWord)) << e.message().toStdString();
    }
    // Only PostgreSQL refuses the rest of a transaction after an error.
    EXPECT_EQ(session->transactionFailed(), d.backend == Backend::PostgreSql);
    session->rollback();
    EXPECT_FALSE(session->inTransaction());
    EXPECT_FALSE(session->transactionFailed());
    auto count = session->prepare(QStringLiteral("select count(*) from kst_bad"));
    auto c = count->open();
    ASSERT_TRUE(c->next());
    // Zero rows, not one: the insert that succeeded before the duplicate must be gone as well.
    EXPECT_EQ(c->text(0), QStringLiteral("0"));
}

// A loader begun again after a refused row loads the new rows alone:
// nothing of the refused load stays in the table or in the loader, also
// where the refused row lies in an array sent while the next was filled
// (MariaDB), with arrays before and after it.
TEST_P(BackendTest, ALoaderBegunAgainAfterARefusedRowLoadsOnlyTheNewRows) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    // The process id keeps runs that share a server from using each other's table.
    const QString table = QStringLiteral("kst_again_%1").arg(QCoreApplication::applicationPid());
    const QString columns = QStringLiteral(" (id integer primary key, name varchar(10))");
    if (d.backend == Backend::Firebird) {
        session->execute(QStringLiteral("recreate table ") + table + columns);
    } else {
        session->execute(QStringLiteral("drop table if exists ") + table);
        // InnoDB is named because the test depends on a failed load being rolled back, which
        // MariaDB does only for tables of a transactional engine.
        session->execute(QStringLiteral("create table ") + table + columns +
                         (d.backend == Backend::MariaDb ? QStringLiteral(" engine=InnoDB") : ""));
    }
    // The loader looks the table up in the catalogue, where Firebird has stored the unquoted name
    // in upper case.
    const QString stored = d.backend == Backend::Firebird ? table.toUpper() : table;
    auto loader = session->loader({}, stored);
    ASSERT_EQ(loader->columns().size(), 2u);
    // One full round on the shared loader. A refused row may surface from putRow() or only from
    // finish(), and either way the exception leaves without any clean-up here, so the next begin()
    // must start afresh.
    const auto load = [&loader](const std::vector<int>& ids) {
        loader->begin();
        for (const int id : ids) {
            const Value row[] = {Value::integer(id), Value::text(QStringLiteral("n%1").arg(id))};
            loader->putRow(row);
        }
        loader->finish();
    };
    std::vector<int> many(3000);
    std::iota(many.begin(), many.end(), 1);
    // Index 1499 held id 1500 and now repeats the 10 found at index 9. The clash thus falls in the
    // middle of the 3000 rows, with about 1500 good rows on either side.
    many[1499] = 10;
    // The short load fails within a handful of rows and the long one after many; both use the same
    // loader, so the second also runs on one that has already failed once.
    for (const std::vector<int>& refused : {std::vector<int>{1, 2, 1}, many}) {
        try {
            load(refused);
            ADD_FAILURE() << "a duplicate key passed in " << refused.size() << " rows";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(d.duplicateWord)) << e.message().toStdString();
        }
    }
    // Ids 3, 4 and 5 also occur in the refused long load, so a row left over from it would cause a
    // duplicate key here, and any other leftover would show in the list below. The second load
    // checks that a loader can also begin again after a success.
    load({3, 4});
    load({5});
    auto select =
        session->prepare(QStringLiteral("select id, name from ") + table + " order by id");
    auto c = select->open();
    QStringList kept;
    while (c->next())
        kept << c->text(0) + u'|' + c->text(1);
    EXPECT_EQ(kept, QStringList({"3|n3", "4|n4", "5|n5"}));
    // The cursor goes before the statement that opened it, and both go before the drop, so neither
    // still refers to the table.
    c.reset();
    select.reset();
    session->execute(QStringLiteral("drop table ") + table);
}

// A load keeps an empty text and empty bytes apart from null, whether the
// text is UTF-16 or a view of UTF-8 bytes and whatever the row holds beside
// them, from the load's first row on.
TEST_P(BackendTest, ALoadKeepsEmptyTextsAndBytesApartFromNull) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    const QString table = QStringLiteral("kst_empty_%1").arg(QCoreApplication::applicationPid());
    // On Firebird the table has no bytes column. The inserts, the select and the expected fields
    // all follow this flag and must stay in step.
    const bool bytes = d.backend != Backend::Firebird;
    const QString blob =
        d.backend == Backend::PostgreSql ? QStringLiteral("bytea") : QStringLiteral("blob");
    // Declared after the session and before the loader, statement and cursor. Locals are destroyed
    // in reverse order, so those three are gone when this object is destroyed, while the session
    // its lambda refers to still exists. Firebird 3 has no "drop table if exists", hence the block
    // that looks the upper-case name up in rdb$relations first.
    kestrava::testing::ScopedDrop drop(
        [&session](const QStringList& sql) {
            for (const QString& s : sql)
                session->execute(s);
        },
        {d.backend == Backend::Firebird
             ? QStringLiteral("execute block as begin if (exists(select 1 from rdb$relations "
                              "where rdb$relation_name = '%1')) then execute statement "
                              "'drop table %1'; end")
                   .arg(table.toUpper())
             : QStringLiteral("drop table if exists ") + table});
    session->execute(QStringLiteral("create table ") + table +
                     QStringLiteral(" (id integer primary key, t varchar(10), u varchar(10)") +
                     (bytes ? QStringLiteral(", b ") + blob : QString()) + u')');
    // Four bytes without the terminator: Z, o and two for ë. A view of length 0 into this array is
    // empty but has a non-null pointer, unlike the default view in the second row; both must load
    // as empty text.
    const char utf8[] = "Zoë";
    // The first two rows hold only empty values besides the id, so the very first row already has
    // to mark them as not null. The third is all null, and the last has ordinary contents, to show
    // that lengths are set anew for each row.
    const struct {
        Value t, u, b;
        const char* expected;
    } rows[] = {
        {Value::utf8TextView(QByteArrayView(utf8, 0)), Value::text(QString()),
         Value::bytes(QByteArray()), "||"},
        {Value::utf8TextView(QByteArrayView()), Value::text(QStringLiteral("")),
         Value::bytes(QByteArray("")), "||"},
        {Value(), Value(), Value(), "null|null|null"},
        {Value::utf8TextView(QByteArrayView(utf8, 4)), Value::text(QStringLiteral("Grüße")),
         Value::bytes("x"), "Zoë|Grüße|x"},
    };
    auto loader = session->loader({}, d.backend == Backend::Firebird ? table.toUpper() : table);
    loader->begin();
    int id = 0;
    for (const auto& r : rows) {
        std::vector<Value> row{Value::integer(++id), r.t, r.u};
        if (bytes)
            row.push_back(r.b);
        loader->putRow(row);
    }
    EXPECT_EQ(loader->finish(), qint64(std::size(rows)));
    auto select = session->prepare(
        QStringLiteral("select t, u") + (bytes ? QStringLiteral(", b") : QString()) +
        QStringLiteral(" from ") + table + QStringLiteral(" order by id"));
    auto c = select->open();
    for (const auto& r : rows) {
        ASSERT_TRUE(c->next());
        QStringList got;
        // A null is written as the word "null", so it cannot be confused with an empty field,
        // which adds an empty string.
        for (int i = 0; i < (bytes ? 3 : 2); ++i)
            got << (c->isNull(i) ? QStringLiteral("null") : QString::fromUtf8(c->bytes(i)));
        // Splitting "||" gives three empty fields. On Firebird the last one is dropped, so
        // "Zoë|Grüße|x" is compared as "Zoë" and "Grüße".
        QStringList expected = QString::fromUtf8(r.expected).split(u'|');
        if (!bytes)
            expected.removeLast();
        EXPECT_EQ(got, expected);
    }
    EXPECT_FALSE(c->next());
}

// MariaDB's loader sends whole numbers, decimals and dates of a column as
// binary arrays of one type: values of other kinds in the same column, and
// nulls before the first value, keep what each is.
TEST_P(BackendTest, ALoadKeepsEachValueWhereAColumnMixesKinds) {
    const Dialect& d = GetParam();
    if (d.backend != Backend::MariaDb)
        GTEST_SKIP() << "the kinds of a column's arrays are MariaDB's";
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    const QString table = QStringLiteral("kst_kinds_%1").arg(QCoreApplication::applicationPid());
    session->execute(QStringLiteral("drop table if exists ") + table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, n bigint, d decimal(10,2), day date, "
                     "stamp datetime, t varchar(20)) engine=InnoDB");
    // Read this by column: n holds an integer, a text, a null and an integer again, and day begins
    // with a null. No column after the id keeps one kind of value throughout, so a loader that
    // fixed a column's type from its first value would get a later one wrong.
    const Value rows[][6] = {
        {Value::integer(1), Value::integer(7), Value::decimal("1.25"), Value(),
         Value::dateTime(QDate(2024, 2, 29), QTime(13, 45, 59)), Value::text("a")},
        {Value::integer(2), Value::text("8"), Value::integer(3), Value::date(QDate(2024, 2, 29)),
         Value::date(QDate(2024, 3, 1)), Value::integer(42)},
        {Value::integer(3), Value(), Value::text("2.5"), Value::text("2024-03-02"),
         Value::dateTime(QDate(2024, 3, 4), QTime(10, 0)), Value()},
        {Value::integer(4), Value::integer(-9), Value::decimal("-0.01"),
         Value::date(QDate(2024, 3, 3)), Value(), Value::date(QDate(2024, 1, 1))},
    };
    auto loader = session->loader({}, table);
    loader->begin();
    for (const auto& row : rows)
        loader->putRow(row);
    EXPECT_EQ(loader->finish(), 4);
    auto select = session->prepare(QStringLiteral("select n, d, day, stamp, t from ") + table +
                                   " order by id");
    auto c = select->open();
    QStringList got;
    while (c->next()) {
        QStringList values;
        for (int i = 0; i < 5; ++i)
            values << (c->isNull(i) ? QStringLiteral("null") : c->text(i));
        got << values.join(u'|');
    }
    // The column decides the form that comes back: the integer 3 in decimal(10,2) reads "3.00", a
    // date in the datetime column gains midnight, and the integer 42 in the text column stays
    // "42".
    EXPECT_EQ(got, QStringList({"7|1.25|null|2024-02-29 13:45:59|a",
                                "8|3.00|2024-02-29|2024-03-01 00:00:00|42",
                                "null|2.50|2024-03-02|2024-03-04 10:00:00|null",
                                "-9|-0.01|2024-03-03|null|2024-01-01"}));
    c.reset();
    select.reset();
    session->execute(QStringLiteral("drop table ") + table);
}

TEST_P(BackendTest, ConnectFailuresCarryTheirReason) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    if (d.passwords) {
        // Works on a copy, because the real settings are needed again below.
        ConnectionSettings wrong = settings;
        wrong.password = QStringLiteral("not-the-password");
        try {
            Session::open(wrong);
            ADD_FAILURE() << "a wrong password connected";
        } catch (const Error& e) {
            // The servers word this differently: PostgreSQL speaks of password authentication,
            // MariaDB of access denied.
            EXPECT_TRUE(e.message().contains(QLatin1String("password"), Qt::CaseInsensitive) ||
                        e.message().contains(QLatin1String("Access denied")))
                << e.message().toStdString();
        }
    }
    // Nothing listens on port 1; file databases get a path that does not exist.
    ConnectionSettings absent = settings;
    absent.port = 1;
    absent.database = QStringLiteral("/nonexistent/kestrava/none.db");
    // The servers get their real database name back, so the closed port is the only thing wrong
    // and the error has to be about the connection.
    if (d.backend == Backend::PostgreSql || d.backend == Backend::MariaDb)
        absent.database = settings.database;
    try {
        Session::open(absent);
        ADD_FAILURE() << "connected to nothing";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(d.absentWord)) << e.message().toStdString();
    }
}

TEST_P(BackendTest, CommandTimeOutCancelsALongStatement) {
    const Dialect& d = GetParam();
    if (d.slowQuery.isEmpty())
        GTEST_SKIP() << "Firebird 3 has no statement time-out";
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    auto slow = session->prepare(d.slowQuery, Markers::None);
    // The limit lies well below the running time of each slow query, about 10 seconds on the two
    // servers and endless on SQLite.
    slow->setCommandTimeout(1);
    // Where the time-out strikes depends on the backend: open() may fail, or a later next().
    // Draining the cursor inside the block catches both.
    EXPECT_THROW(
        {
            auto c = slow->open();
            while (c->next()) {
            }
        },
        Error);
    // The cancelled statement must not leave the session blocked or its time-out in force.
    auto one = session->prepare(d.one);
    auto c = one->open();
    EXPECT_TRUE(c->next());
}

// A fetch that fails after rows have come (a statement time-out, the
// connection killed from another session) says why; MariaDB keeps some of
// these texts on the connection rather than on the statement.
TEST(MariaDbBackend, FetchFailuresAfterTheFirstRowsCarryAText) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    struct Case {
        const char* what;
        QString sql;
        int timeout;
        bool kill;
        const char* word;  // in the failure's text
    };
    // Both queries are made to fail midway. The first sends rows in small steps for about 10
    // seconds, so some arrive before the limit. The second has ten million rows, so plenty are
    // still unread when the connection is killed.
    const Case cases[] = {
        {"time-out", QStringLiteral("select seq, sleep(0.02) from seq_1_to_500"), 1, false,
         "max_statement_time"},
        {"killed", QStringLiteral("select seq from seq_1_to_10000000"), 0, true, "Lost connection"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto session = Session::open(settings);
        QString id;
        {
            // The connection's id is read on the session that will be killed, and the block closes
            // this cursor before the long query starts.
            auto who = session->prepare(QStringLiteral("select connection_id()"));
            auto c = who->open();
            ASSERT_TRUE(c->next());
            id = c->text(0);
        }
        auto select = session->prepare(k.sql, Markers::None);
        select->setCommandTimeout(k.timeout);
        int rows = 0;
        QString message;
        try {
            auto c = select->open();
            while (c->next()) {
                // The kill comes from a second session, once, right after the first row has
                // arrived. The fetch loop then goes on until the broken connection shows as an
                // error.
                if (++rows == 1 && k.kill)
                    Session::open(settings)->execute("kill connection " + id);
            }
        } catch (const Error& e) {
            message = e.message();
        }
        // At least one row proves that the failure came from fetching, not from opening. If
        // nothing failed, the message stays empty and the next check catches it.
        EXPECT_GE(rows, 1);
        EXPECT_TRUE(message.contains(QLatin1String(k.word))) << message.toStdString();
    }
}

// The second field of statm is the resident size in pages, taken here as 4096 bytes each: 2560
// pages give 10 MiB. Gives 0 when the file cannot be opened or has too few fields.
long residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4096 : 0;
}

TEST_P(BackendTest, CursorOverAMillionRowsStopsEarlyInBoundedMemory) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    // Filled once per database: filling it is the slow part.
    // On MariaDB the catalogue spans every database of the server.
    TableQuery own;
    if (d.backend == Backend::MariaDb)
        own.schema = settings.database;
    bool present = false;
    for (const auto& t : session->tables(own))
        present = present || t.name.compare(QLatin1String("kst_million"), Qt::CaseInsensitive) == 0;
    if (present) {
        // Finding the table is not enough: a fill that was cut short leaves fewer rows, so the
        // count must be exactly 1,000,000 or the table is built again.
        auto count = session->prepare(QStringLiteral("select count(*) from kst_million"));
        auto c = count->open();
        present = c->next() && c->text(0) == QLatin1String("1000000");
    }
    if (!present) {
        if (d.backend == Backend::Firebird) {
            session->execute(QStringLiteral(
                "recreate table kst_million (id integer not null primary key, pad varchar(100))"));
        } else {
            session->execute(QStringLiteral("drop table if exists kst_million"));
            session->execute(QStringLiteral(
                "create table kst_million (id integer not null primary key, pad varchar(100))"));
        }
        session->execute(d.fillMillion);
    }

    // Taken after any filling, so memory used by the fill does not count against the cursor.
    const long before = residentBytes();
    auto select = session->prepare(QStringLiteral("select id, pad from kst_million"));
    auto c = select->open();
    // Ten rows are enough to have the cursor running with nearly the whole result still unread,
    // which is the state the memory check and the early close need.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(c->next());
        EXPECT_EQ(c->text(1).size(), 100);
    }
    // The whole result is over 100 MB; a cursor holding it would show here.
    EXPECT_LT(residentBytes() - before, 32L * 1024 * 1024);
    c->close();
    // A closed cursor reports the end instead of failing.
    EXPECT_FALSE(c->next());

    auto count = session->prepare(QStringLiteral("select count(*) from kst_million"));
    {
        // Another statement runs on the session while the rest of the first result was never read,
        // so close() must have disposed of it.
        auto n = count->open();
        ASSERT_TRUE(n->next());
        EXPECT_EQ(n->text(0), QStringLiteral("1000000"));
    }

    // Inside a transaction an early close must not spoil the transaction.
    session->begin();
    {
        // Opens the same prepared statement a second time and lets the cursor go out of scope
        // after one row, so here the destructor does the closing, not close().
        auto again = select->open();
        ASSERT_TRUE(again->next());
    }
    // If dropping the cursor had broken the transaction, this count or the commit after it would
    // fail.
    auto n = count->open();
    ASSERT_TRUE(n->next());
    EXPECT_EQ(n->text(0), QStringLiteral("1000000"));
    n->close();
    session->commit();
}

// cancel() from another thread ends the statement the session's own thread
// is waiting on, and the session takes the next statement. The request is
// repeated until the statement has ended, because one that arrives before
// the server has started the statement does nothing.
TEST_P(BackendTest, CancelFromAnotherThreadEndsARunningStatement) {
    const Dialect& d = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, d.backend);
    auto session = Session::open(settings);
    // Atomic because the main thread polls it while the runner writes it. The plain variables
    // beside it are safe to read only after join().
    std::atomic_bool ended = false;
    bool failed = false;
    QString message;
    std::thread runner([&] {
        try {
            auto slow = session->prepare(testing::endlessQuery(d.backend), Markers::None);
            auto c = slow->open();
            while (c->next()) {
            }
        } catch (const Error& e) {
            failed = true;
            message = e.message();
        }
        ended = true;
    });
    // At most 600 rounds of 100 ms, about a minute, before the test gives up waiting.
    for (int i = 0; i < 600 && !ended; ++i) {
        session->cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An EXPECT rather than an ASSERT: returning before join() would destroy a joinable thread,
    // which terminates the whole process.
    EXPECT_TRUE(ended);
    runner.join();
    // A cancelled SLEEP() returns 1 on MariaDB, with no error.
    if (d.backend != Backend::MariaDb) {
        EXPECT_TRUE(failed);
        EXPECT_FALSE(message.isEmpty());
    }
    auto one = session->prepare(d.one);
    auto c = one->open();
    EXPECT_TRUE(c->next());
    // Nothing runs: a request now is harmless.
    session->cancel();
    // Also shows that a request made while idle is not kept and applied to the next statement.
    auto again = session->prepare(d.one);
    auto c2 = again->open();
    EXPECT_TRUE(c2->next());
}

// Each test is named after its backend instead of a number, so the names must be unique and use
// only characters that GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, ::testing::ValuesIn(dialects()),
                         [](const auto& info) { return testing::backendName(info.param.backend); });

}  // namespace
}  // namespace kestrava::db
