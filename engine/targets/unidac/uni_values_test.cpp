// Binary and long text values from a database source into every target
// database, read back byte for byte; and the key columns each target
// reports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "engine/targets/target_modules.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

// Runs each test once per backend against a real target database. The copying tests build a source
// table and an empty target table, describe the copy in a job script, run it, then check both the
// job log and the rows read back through a session of their own. The key test runs no job and asks
// the target module directly. The fixture's setup has to fill the target and the name suffix
// first, because table names and job scripts are built from them.
class UniTargetValues : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(GetParam(), dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
        // Static, so the count goes on across the tests of one process. With the process id, as in
        // "_4711_3", it keeps apart the tables of tests and of parallel runs that share one
        // server.
        static int n = 0;
        suffix_ = QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    }

    // The suffix goes on before folding, so the whole name gets the backend's spelling and can be
    // used alike in SQL, in the job script and in module calls.
    QString N(const QString& name) const { return Folded(GetParam(), name + suffix_); }

    // A job that copies the table `source` (SRC) of the source `connection`
    // (the Datasource lines that name it) field by field into `table`.
    QString CopyJob(const QString& connection, const QStringList& fields, const QString& table,
                    const QString& source = "SRC") const {
        QString script = "Datasource\n\n" + connection +
                         "\nSourceIsTable=True\nSourceTables=" + source +
                         "\nReadAllData=True\n"
                         "ReadAllTables=True\n\nSourceFields\n\n";
        for (const QString& f : fields) {
            script += ":" + f + "=[0,0]\n";
        }
        // `table` is written as it comes, so callers pass a name already folded by N. An empty
        // port is written as 0, so the Port line never lacks a value.
        script += "\nDataTarget\n\nDataTargetType=" + target_->kind +
                  "\nServer=" + target_->server +
                  "\nPort=" + (target_->port.isEmpty() ? QStringLiteral("0") : target_->port) +
                  "\nDatabase=" + target_->database + "\nUserName=" + target_->user +
                  "\nPassword=" + target_->password + "\nTargetTable=" + table +
                  "\nTransformationType=ADD\nCommitData=True\n\n";
        // Each block pairs the target column, folded for the backend, with the source field as the
        // caller spelled it. The log therefore names a rejected field in its folded form.
        for (const QString& f : fields) {
            script += Block(Folded(GetParam(), f), "Mapped To", f, {});
        }
        return script + "\nSqlBefore\n\nSqlAfter\n";
    }

    // Holds the SQLite source files and the job log; the directory is deleted with the fixture,
    // after the test has read them.
    QTemporaryDir dir_;
    std::optional<Target> target_;
    QString suffix_;
};

// Binary and text column types; MariaDB's TEXT takes up to 65,535 bytes.
std::pair<QString, QString> BinaryAndText(Backend b) {
    switch (b) {
        case Backend::PostgreSql:
            return {"BYTEA", "TEXT"};
        case Backend::MariaDb:
            return {"LONGBLOB", "TEXT"};
        case Backend::Firebird:
            return {"BLOB", "BLOB SUB_TYPE TEXT"};
        // SQLite leaves the switch for the return below, which also gives the function a value on
        // every path. With no default label, a compiler can warn when a new backend has no case
        // here.
        case Backend::SQLite:
            break;
    }
    return {"BLOB", "TEXT"};
}

TEST_P(UniTargetValues, BlobsAsBytesAndLongTextAsText) {
    // The length is given because the bytes at index 0 and 3 are zero and would end a C string.
    // The literal is split before "A" because a hex escape takes every hex digit after it, so
    // "\xffA" would be one escape.
    const QByteArray binary(
        "\x00\x01\x80\x00\xff"
        "A",
        6);
    QString longText;
    // 6000 rounds of 10 bytes make 60,000 bytes, which still fits MariaDB's 65,535. Each round is
    // 7 UTF-16 units, as the emoji takes a surrogate pair, so the text has 42,000 units.
    for (int i = 0; i < 6000; ++i) {
        longText += QStringLiteral("Zoë 😀\n");  // 10 bytes of UTF-8
    }
    // The source: an SQLite table; its third row holds text that is no
    // byte string in the blob column.
    const QString sourceFile = dir_.filePath("source.sqlite");
    {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = sourceFile;
        // The file doesn't exist yet in the new temporary directory, so opening has to create it.
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
        auto session = db::Session::open(s);
        session->execute("CREATE TABLE SRC (ID INTEGER, BIN BLOB, DOC TEXT)");
        auto insert = session->prepare("INSERT INTO SRC VALUES (:id, :bin, :doc)");
        // Row 1 holds the real values, row 2 a null and an empty text. Row 3 works because SQLite
        // stores text unchanged in a BLOB column; its Cyrillic letters lie above U+00FF, so none
        // can stand for a single byte.
        const struct {
            int id;
            db::Value bin;
            db::Value doc;
        } rows[] = {{1, db::Value::bytes(binary), db::Value::text(longText)},
                    {2, db::Value(), db::Value::text(QString())},
                    {3, db::Value::text(QStringLiteral("Жук")), db::Value::text("x")}};
        for (const auto& r : rows) {
            insert->bind("id", db::Value::integer(r.id));
            insert->bind("bin", r.bin);
            insert->bind("doc", r.doc);
            insert->execute();
        }
    }
    const auto [binaryType, textType] = BinaryAndText(GetParam());
    const QString table = N("VALS");
    db::Session::open(target_->settings)
        ->execute("CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, BIN " + binaryType +
                  ", DOC " + textType + ")");
    const QString script =
        CopyJob("DataSourceType=SQLITE\nDatabase=" + sourceFile, {"ID", "BIN", "DOC"}, table);
    QString error;
    // A rejected record doesn't make the run fail: true is expected here although row 3 is
    // refused.
    EXPECT_TRUE(RunJob(script, dir_, error)) << error.toStdString();
    const QString log = ReadFile(dir_.filePath("job.log"));
    EXPECT_TRUE(log.contains("Rejected: 1 Record(s)")) << log.toStdString();
    EXPECT_TRUE(log.contains("Record/Line:3 Record Rejected: Field: " + Folded(GetParam(), "BIN") +
                             " Message: the value holds characters that are not bytes"))
        << log.toStdString();

    auto session = db::Session::open(target_->settings);
    auto select = session->prepare("SELECT ID, BIN, DOC FROM " + table + " ORDER BY ID");
    auto c = select->open();
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->text(0), "1");
    // Compared as hex so that a failure prints readable bytes, zeros included.
    EXPECT_EQ(c->bytes(1).toHex(), binary.toHex());
    // The sizes are compared on their own so that a cut text shows as two numbers; the plain truth
    // test after it keeps 42,000 units out of the failure message.
    EXPECT_EQ(c->text(2).size(), longText.size());
    EXPECT_TRUE(c->text(2) == longText);
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->text(0), "2");
    EXPECT_TRUE(c->isNull(1));
    // The mapping passes an empty source value on as null.
    EXPECT_TRUE(c->isNull(2));
    // The rejected third record must not have been written, not even with a null in place of its
    // value.
    EXPECT_FALSE(c->next());
}

// Binary values read through an ODBC driver reach the binary column byte for
// byte, as those of the database sources do.
TEST_P(UniTargetValues, OdbcBinaryAsBytes) {
    const QString driver = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DRIVER");
    if (driver.isEmpty()) {
        // Where the servers are required, a missing driver fails the test instead of skipping it.
        // The variable only has to be set; its value isn't read.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "KESTRAVA_ODBC_SQLITE_DRIVER is not set";
        }
        GTEST_SKIP() << "no ODBC test configuration (scripts/services.d/50-odbc)";
    }
    // Holds a zero byte and bytes from 0x80 up, which a detour through text in some character set
    // could change or cut off.
    const QByteArray binary(
        "\x00\x80\x81\x9f\xff"
        "A",
        6);
    const QString sourceFile = dir_.filePath("odbc-source.sqlite");
    {
        db::ConnectionSettings s;
        s.providerName = "SQLITE";
        s.database = sourceFile;
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
        auto session = db::Session::open(s);
        session->execute("CREATE TABLE SRC (ID INTEGER, BIN BLOB)");
        auto insert = session->prepare("INSERT INTO SRC VALUES (1, :bin)");
        insert->bind("bin", db::Value::bytes(binary));
        insert->execute();
    }
    const auto [binaryType, textType] = BinaryAndText(GetParam());
    const QString table = N("OBIN");
    db::Session::open(target_->settings)
        ->execute("CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, BIN " + binaryType +
                  ")");
    // The DSN entry takes a whole driver connection string here, so no data source has to be
    // registered on the machine.
    const QString script =
        CopyJob("DataSourceType=ODBC\nOdbcDsnName=DRIVER={" + driver + "};Database=" + sourceFile,
                {"ID", "BIN"}, table);
    QString error;
    EXPECT_TRUE(RunJob(script, dir_, error)) << error.toStdString();
    const QString log = ReadFile(dir_.filePath("job.log"));
    EXPECT_TRUE(log.contains("Rejected: 0 Record(s)")) << log.toStdString();

    auto session = db::Session::open(target_->settings);
    auto select = session->prepare("SELECT BIN FROM " + table);
    auto c = select->open();
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->bytes(0).toHex(), binary.toHex());
}

// Dates of the years 1 to 99 read from a PostgreSQL source keep their year
// in every target: the source writes them with four digits.
TEST_P(UniTargetValues, EarlyYearsFromAPostgreSqlSourceKeepTheirYear) {
    // The source is always PostgreSQL, whatever the target, so the test needs that server too.
    // When PostgreSQL is also the target, the names EARLYSRC and EARLY keep the two tables apart.
    const std::optional<Target> pg = TestTarget(Backend::PostgreSql, dir_);
    KESTRAVA_UNI_TARGET_OR_SKIP(pg);
    // Folded for PostgreSQL and not through N, which would fold for the target backend.
    const QString source = Folded(Backend::PostgreSql, "EARLYSRC" + suffix_);
    {
        auto session = db::Session::open(pg->settings);
        session->execute("CREATE TABLE " + source + " (ID INTEGER, D DATE, TS TIMESTAMP)");
        // Years 1 and 99 are the ends of the range in which a year could be taken for a two-digit
        // one; 1999 and the null are the ordinary cases beside them.
        session->execute("INSERT INTO " + source +
                         " VALUES (1, '0001-01-01', '0001-01-01 10:20:30'), "
                         "(2, '0099-12-31', '0099-12-31 23:59:59'), (3, '1999-12-31', NULL)");
    }
    // MariaDB's TIMESTAMP begins in 1970, so it can't hold these years; DATETIME is used there.
    const QString stamp = GetParam() == Backend::MariaDb ? "DATETIME" : "TIMESTAMP";
    const QString table = N("EARLY");
    db::Session::open(target_->settings)
        ->execute("CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, D DATE, TS " +
                  stamp + ")");
    const QString script = CopyJob("DataSourceType=POSTGRESQL\nOdbcDsnName=" + pg->server +
                                       "\nPort=" + pg->port + "\nDatabase=" + pg->database +
                                       "\nUserName=" + pg->user + "\nPassword=" + pg->password,
                                   {"ID", "D", "TS"}, table, source);
    QString error;
    EXPECT_TRUE(RunJob(script, dir_, error)) << error.toStdString();
    const QString log = ReadFile(dir_.filePath("job.log"));
    EXPECT_TRUE(log.contains("Rejected: 0 Record(s)")) << log.toStdString();
    EXPECT_EQ(ReadRows(*target_, "SELECT ID, D, TS FROM " + table + " ORDER BY ID"),
              "1|0001-01-01|0001-01-01 10:20:30\n"
              "2|0099-12-31|0099-12-31 23:59:59\n"
              "3|1999-12-31|<null>")
        << log.toStdString();
    // The temporary directory doesn't cover a table on the server, so it is dropped here. The
    // checks above are EXPECTs, which let the test run on to this line after a mismatch.
    db::Session::open(pg->settings)->execute("DROP TABLE " + source);
}

// Firebird takes its keys from every unique index; elsewhere the primary
// key alone counts.
TEST_P(UniTargetValues, KeyColumns) {
    const QString table = N("KEYS");
    {
        auto session = db::Session::open(target_->settings);
        // CODE is unique through a constraint, A and B together through an index, C has an index
        // that isn't unique and D has none. Only the first three kinds of column may show up as
        // keys.
        session->execute("CREATE TABLE " + table +
                         " (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10) NOT NULL UNIQUE, "
                         "A INTEGER NOT NULL, B INTEGER NOT NULL, C INTEGER, D INTEGER)");
        session->execute("CREATE UNIQUE INDEX " + N("UX") + " ON " + table + " (A, B)");
        session->execute("CREATE INDEX " + N("IX") + " ON " + table + " (C)");
    }
    auto module = TTargetModules::Create(WriterConnection(GetParam(), *target_).ConnectionType);
    ASSERT_NE(module, nullptr);
    // The module is chosen by connection type alone, so it gets the connection itself before it is
    // asked for fields.
    module->SetConnection(WriterConnection(GetParam(), *target_));
    QStringList keys;
    for (const TZUBFieldDef& f : module->GetFieldsForTable(table)) {
        if (f.PK) {
            // Upper-cased so that one expected text serves backends that fold names differently.
            keys << f.FieldName.toUpper();
        }
    }
    // The names are joined in the order the module returns the fields, so this also checks that
    // they follow the table's column order.
    EXPECT_EQ(keys.join(u' '), GetParam() == Backend::Firebird ? "ID CODE A B" : "ID");
}

// Four tests over four backends give 16 cases. A new backend has to be added to this list to be
// tested at all.
INSTANTIATE_TEST_SUITE_P(Databases, UniTargetValues,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         BackendName);

}  // namespace
}  // namespace kestrava::unitest
