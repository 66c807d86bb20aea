#include "engine/targets/sqlserver/sql_importer_dm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"
#include "dbclients/odbc/testing/recording_bulk_copy.h"
#include "engine/driver/zub_importer.h"
#include "engine/targets/target_modules.h"
#include "engine/targets/testing/scoped_target_module.h"

namespace kestrava {
namespace {

// The SQLite data source of scripts/services.d/50-odbc stands in for the
// server: SQL before and after and the prepared fallback run on it, the bulk
// copy goes to the recording client.
QString SqliteDsn() {
    const QString dsn = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DSN");
    // Without a data source the tests normally skip. When KESTRAVA_REQUIRE_SERVERS is set, even to
    // an empty value, the missing name is recorded as a failure too. ADD_FAILURE does not return,
    // so the empty name still reaches the caller, which then leaves the test.
    if (dsn.isEmpty() && qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
        ADD_FAILURE() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    return dsn;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave only the helper and the test would go on. It also declares the `dsn` that the test
// body uses afterwards, so it belongs at the top of the body, once.
#define REQUIRE_SQLITE()                                                   \
    const QString dsn = SqliteDsn();                                       \
    if (dsn.isEmpty()) {                                                   \
        GTEST_SKIP() << "no SQLite ODBC data source (scripts/services.d)"; \
    }

// The process id keeps test processes that share one data source from using each other's tables.
// The name is constant within a process, so tests that create several tables add their own suffix.
QString BcpTableName() {
    return QStringLiteral("bcp_%1").arg(QCoreApplication::applicationPid());
}

// Every field gets the length 40, which a test must change itself when size matters. `no` counts
// from 1, so the field with number n sits at index n - 1 of the job's list.
TZUBFieldDef Field(int no, const char* name, const char* type, TZubFieldType kind,
                   TFieldMapingType mapping = TFieldMapingType::fmtMappedTo) {
    TZUBFieldDef f;
    f.FieldNo = no;
    f.FieldName = name;
    f.DataType = type;
    f.ValFieldType = kind;
    f.Length = 40;
    f.MappingType = mapping;
    return f;
}

// The callbacks given to the module capture `this`, so a job must stay where it was constructed
// and must not be copied or moved.
struct BcpJob {
    // `c` carries the settings a test cares about; the target table and the separator are
    // overwritten below. The connector's own `c` hides it and is the connection the module passes
    // in.
    explicit BcpJob(const QString& dsn, TWriterConnection c = {}) {
        module = std::make_unique<TSQLImporterDM>(
            client,
            [dsn, this](const TWriterConnection& c, SQLHENV& env, SQLHDBC& dbc, QString& error) {
                // Recorded before the refusal, so a refused attempt also shows what the module
                // asked for.
                connected = c;
                if (refuseConnect) {
                    error = "refused";
                    return false;
                }
                // The data source is opened whatever server the connection names, so tests can put
                // any server and database into it.
                return ODBCConnect(env, dbc, dsn, {}, {}, error);
            });
        c.TargetTable = BcpTableName();
        c.SQL_SEPARATOR = "GO";
        connection = c;
        // Column 6 is unmapped on purpose: it gets no value from Row, yet bulk copy still binds
        // it. Columns 4 and 5 share the kind dftDate and differ only in the type name, which
        // decides whether the text carries a time.
        fields = {
            Field(1, "id", "INT", TZubFieldType::dftInteger),
            Field(2, "name", "NVARCHAR", TZubFieldType::dftWideString),
            Field(3, "amount", "FLOAT", TZubFieldType::dftFloat),
            Field(4, "created", "DATETIME", TZubFieldType::dftDate),
            Field(5, "day", "DATE", TZubFieldType::dftDate),
            Field(6, "note", "VARCHAR", TZubFieldType::dftString, TFieldMapingType::fmtNotMapped),
        };
        // Entries read like "Error: bcp_sendrow failed: ...", so a test can check status and text
        // with one comparison.
        module->SetonWriteToLog(
            [this](const TLogMessage& m) { log << m.Status + ": " + m.MessageText; });
    }

    // Changes to `connection` or `fields` must be made before this call, as the choice between
    // bulk copy and prepared statements follows from both. The list is passed by reference and the
    // module may rewrite it, for example with column sizes read from the table.
    void Prepare(const QString& target = BcpTableName()) {
        module->SetConnection(connection);
        module->SetFieldsList(fields, target);
    }

    bool Start() {
        Prepare();
        return module->StartLoad(options, error);
    }

    // Sets the mapped fields (id, name, amount, created, day) and loads.
    bool Row(int id, const QString& name, const char* amount, TSQLTimeStamp created = {},
             TSQLTimeStamp day = {}) {
        // Incremented before use, so the first row is record 1.
        module->SetSourceRecordNo(++recordNo);
        const QStringList texts = {QString::number(id), name, amount};
        for (int i = 0; i < 3; ++i) {
            fields[i].StrValue = texts[i];
        }
        fields[3].TimeStampValue = created;
        fields[4].TimeStampValue = day;
        // The date fields get a text that is not empty, so a null sent for them can only come from
        // the all-zero timestamp and not from the rule for empty texts.
        fields[3].StrValue = fields[4].StrValue = "x";
        bool ok = true;
        for (TZUBFieldDef& f : fields) {
            if (f.MappingType != TFieldMapingType::fmtNotMapped) {
                // The call stands before `&& ok` so that it is made for each mapped field; the
                // other way round, the first failure would keep the remaining fields from being
                // assigned.
                ok = module->AssignFieldValue(f) && ok;
            }
        }
        // A row with a rejected field is not sent: LoadData runs only when all assignments
        // succeeded.
        return ok && module->LoadData();
    }

    // Declared before `module` and therefore destroyed after it, since the module keeps a
    // reference to the client.
    testing::RecordingBulkCopy client;
    bool refuseConnect = false;
    // What the connector was last given.
    TWriterConnection connected;
    std::unique_ptr<TSQLImporterDM> module;
    std::int64_t recordNo = 0;
    TWriterConnection connection;
    TLoadOptions options;
    TZUBFieldDefs fields;
    QStringList log;
    QString error;
};

// The binds expected at the start, one per field in list order, including the unmapped sixth. The
// first number is the column; the second differs only for column 2, the one wide-string field. The
// 8 matches the length indicator in front of each value.
QStringList Binds() {
    return {"bind 1 2f 8 -10", "bind 2 ef 8 -10", "bind 3 2f 8 -10",
            "bind 4 2f 8 -10", "bind 5 2f 8 -10", "bind 6 2f 8 -10"};
}

TEST(SqlServerTarget, IsTheModuleOfItsKind) {
    auto module = TTargetModules::Create(TDataTargetType::dtSqlServer);
    // A missing module fails here as well, because dynamic_cast of a null pointer gives null.
    EXPECT_NE(dynamic_cast<TSQLImporterDM*>(module.get()), nullptr);
}

// The SQLite data source's own connection, for fixtures.
void ExecOnSqlite(const QString& dsn, const QString& sql) {
    // ASSERT_TRUE returns from this helper only, so a test whose fixture could not connect still
    // runs on. The statement is checked with EXPECT_TRUE instead, so the handles are freed even
    // when it fails.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    ASSERT_TRUE(ODBCConnect(env, dbc, dsn, {}, {}, error)) << error.toStdString();
    EXPECT_TRUE(ODBCExecDirect(dbc, sql, error)) << sql.toStdString() << error.toStdString();
    FreeODBCHandles(env, dbc);
}

TEST(SqlServerTarget, DescribesTheTableOnTheServersConnection) {
    REQUIRE_SQLITE();
    const QString table = BcpTableName() + "_described";
    ExecOnSqlite(dsn,
                 "CREATE TABLE " + table + " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30))");
    TWriterConnection connection;
    connection.ServerName = "sqlhost";
    connection.Database = "Sales";
    BcpJob job(dsn, connection);
    // Only the connection is set: describing a table needs neither a field list nor a started
    // load.
    job.module->SetConnection(job.connection);
    const TZUBFieldDefs fields = job.module->GetFieldsForTable(table);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fields[0].PK);
    EXPECT_EQ(fields[1].FieldName, "name");
    EXPECT_EQ(fields[1].Length, 30);
    EXPECT_FALSE(fields[1].PK);
    // The connector received the module's own connection settings, so the description is read from
    // the server and database of the job.
    EXPECT_EQ(job.connected.ServerName, "sqlhost");
    EXPECT_EQ(job.connected.Database, "Sales");

    // The second description must connect again for the refusal to show. The expected message is
    // built in layers: the table's prefix, the connection's prefix, then the connector's
    // "refused".
    job.refuseConnect = true;
    try {
        job.module->GetFieldsForTable(table);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Cannot get list of fields for table " + table +
                      " Error: Failed to Connect to Sql Server: refused");
    }
    ExecOnSqlite(dsn, "DROP TABLE " + table);
}

TEST(SqlServerTarget, PreparedModeBindsWithTheDescriptionsReadAgain) {
    REQUIRE_SQLITE();
    const QString table = BcpTableName() + "_again";
    ExecOnSqlite(dsn, "CREATE TABLE " + table +
                          " (id INTEGER, name VARCHAR(7), amount REAL, created TEXT, day TEXT, "
                          "note TEXT)");
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "table" : "no table");
        TWriterConnection connection;
        // Add-only jobs never qualify for bulk copy, which forces the prepared statements this
        // test is about.
        connection.TransformationType = TTransformationType::ttADDONLY;
        BcpJob job(dsn, connection);
        job.fields[0].Key = true;
        // With the missing table nothing is reported here yet; the failure is kept and comes out
        // of StartLoad below. Bulk-copy mode would let the start pass over it.
        job.Prepare(exists ? table : table + "_missing");
        ASSERT_FALSE(job.module->BulkCopyMode());
        if (exists) {
            // The list's own 40 gives way to the column's size.
            EXPECT_EQ(job.fields[1].Length, 7);
            // A type was filled in for the parameter, which Field leaves unset, so the description
            // reached the list.
            EXPECT_NE(job.fields[1].ParamType, 0);
            EXPECT_TRUE(job.module->StartLoad({}, job.error)) << job.error.toStdString();
        } else {
            EXPECT_FALSE(job.module->StartLoad({}, job.error));
            EXPECT_TRUE(job.error.startsWith("Cannot get list of fields for table " + table +
                                             "_missing Error: "))
                << job.error.toStdString();
        }
        // Finishing must succeed after a failed start too, as there is no load left to end.
        EXPECT_TRUE(job.module->FinishLoad(job.error)) << job.error.toStdString();
    }
    ExecOnSqlite(dsn, "DROP TABLE " + table);
}

TEST(SqlServerTarget, AProcedureIsCalledByItsQuotedNameInTheConnectionsDatabase) {
    REQUIRE_SQLITE();
    struct Case {
        const char* target;
        const char* called;
    };
    // The connection's database wins over the one in the target: "[Sales].dbo.add_order" is called
    // in "Test". A dot inside quotes does not split the name, and a missing schema leaves an empty
    // part, giving "Test".."add_order".
    const std::vector<Case> cases = {
        {"[Sales].dbo.add_order", R"("Test"."dbo"."add_order")"},
        {"[Sales].[dbo].[add_order];2", R"("Test"."dbo"."add_order";2)"},
        {R"(Sales.dbo."odd.name")", R"("Test"."dbo"."odd.name")"},
        {"add_order", R"("Test".."add_order")"},
    };
    for (const Case& c : cases) {
        TWriterConnection connection;
        connection.TableType = TTargetTableType::ttStoredProcedure;
        connection.Database = "Test";
        BcpJob job(dsn, connection);
        job.Prepare(c.target);
        // InsertSQL is complete after SetFieldsList, without a start. It holds five parameters for
        // six fields, since the unmapped one takes no part.
        EXPECT_EQ(job.module->InsertSQL, QStringLiteral("{CALL ") + c.called + "(?,?,?,?,?  )}")
            << c.target;
    }
}

TEST(SqlServerTarget, OnlyPlainTableInsertsUseBulkCopy) {
    REQUIRE_SQLITE();
    struct Case {
        const char* name;
        std::function<void(BcpJob&)> change;
        bool bulk;
    };
    const std::vector<Case> cases = {
        {"plain insert", [](BcpJob&) {}, true},
        {"add only",
         [](BcpJob& j) { j.connection.TransformationType = TTransformationType::ttADDONLY; },
         false},
        {"user SQL", [](BcpJob& j) { j.connection.UseUserDefinedSQL = true; }, false},
        {"procedure",
         [](BcpJob& j) { j.connection.TableType = TTargetTableType::ttStoredProcedure; }, false},
        {"mapped blob", [](BcpJob& j) { j.fields[1].IsBlob = true; }, false},
        {"blob from an expression",
         [](BcpJob& j) {
             // A blob rules out bulk copy only when it is mapped directly; one computed by an
             // expression still goes through it.
             j.fields[1].IsBlob = true;
             j.fields[1].MappingType = TFieldMapingType::fmtCalculation;
         },
         true},
        {"SQL function",
         [](BcpJob& j) {
             // Uses the field that is otherwise unmapped, so the SQL function is the only
             // difference from the plain insert.
             j.fields[5].MappingType = TFieldMapingType::fmtSqlFunction;
             j.fields[5].Expression = "NULL";
         },
         false},
    };
    for (const Case& c : cases) {
        BcpJob job(dsn);
        // The change has to precede Prepare, which is where the module sees the connection and the
        // list.
        c.change(job);
        job.Prepare();
        EXPECT_EQ(job.module->BulkCopyMode(), c.bulk) << c.name;
    }
}

TEST(SqlServerTarget, BatchesCompleteEveryBatchSizeRows) {
    REQUIRE_SQLITE();
    struct Case {
        std::int32_t batchSize;
        std::vector<int> batchesAfter;
    };
    // With a size of 100, the 250 rows complete batches after rows 100 and 200, and the last 50
    // are left to the final "done". Zero and negative sizes mean no batches at all, only "done".
    for (const Case& c : std::vector<Case>{{0, {}}, {-5, {}}, {100, {100, 200}}}) {
        TWriterConnection connection;
        connection.BatchSize = c.batchSize;
        BcpJob job(dsn, connection);
        job.options.ErrorLog = "/tmp/jobLD.log";
        ASSERT_TRUE(job.Start()) << job.error.toStdString();
        // A log path given in the options is handed to init and reported as in use, which tells
        // the driver to merge that file.
        EXPECT_TRUE(job.module->TakeReport().ErrorLogInUse);
        for (int i = 1; i <= 250; ++i) {
            ASSERT_TRUE(job.Row(i, "n", "1.5"));
        }
        EXPECT_TRUE(job.module->FinishLoad(job.error)) << job.error.toStdString();
        QStringList expected = QStringList{"init " + BcpTableName() + " /tmp/jobLD.log"} + Binds();
        for (int i = 1; i <= 250; ++i) {
            expected << "sendrow";
            // The batch is expected directly after the row that fills it, before the next row is
            // sent.
            if (std::find(c.batchesAfter.begin(), c.batchesAfter.end(), i) !=
                c.batchesAfter.end()) {
                expected << "batch";
            }
        }
        expected << "done";
        EXPECT_EQ(job.client.Calls, expected) << "BatchSize " << c.batchSize;
        EXPECT_EQ(job.module->LoadedRecords(), 250);
    }
}

TEST(SqlServerTarget, OptionsAreSetBeforeTheColumnsAreBound) {
    REQUIRE_SQLITE();
    TWriterConnection connection;
    connection.FireTriggers = true;
    connection.CheckConstraints = true;
    connection.KeepIdentity = true;
    connection.KeepNulls = true;
    BcpJob job(dsn, connection);
    ASSERT_TRUE(job.Start()) << job.error.toStdString();
    EXPECT_FALSE(job.module->TakeReport().ErrorLogInUse);
    // The two hints travel in a single control call, while identity and nulls take one each. All
    // of them must come between init and the first bind.
    EXPECT_EQ(job.client.Calls.mid(0, 4),
              (QStringList{"init " + BcpTableName() + " ",
                           "control hints FIRE_TRIGGERS, CHECK_CONSTRAINTS", "control keepidentity",
                           "control keepnulls"}));
    EXPECT_EQ(job.client.Calls.mid(4), Binds());
    EXPECT_TRUE(job.module->FinishLoad(job.error));
}

TEST(SqlServerTarget, RowsSendTheirValuesAsText) {
    REQUIRE_SQLITE();
    BcpJob job(dsn);
    ASSERT_TRUE(job.Start()) << job.error.toStdString();
    // The last member is in milliseconds and is padded to three digits: 45 becomes ".045".
    const TSQLTimeStamp created{2024, 2, 29, 7, 5, 9, 45};
    // The year 999 must come out as "0999", and a DATE column gets no time part although the
    // timestamp has one.
    const TSQLTimeStamp day{999, 1, 2, 0, 0, 0, 0};
    ASSERT_TRUE(
        job.Row(1, QString::fromUtf8("Zo\xc3\xab \xf0\x9f\x98\x80"), "-1.25e3", created, day));
    // An empty text and an all-zero date are null; the unmapped column keeps
    // the null it was bound with.
    ASSERT_TRUE(job.Row(2, "", "", {}, {}));
    ASSERT_TRUE(job.module->FinishLoad(job.error));
    ASSERT_EQ(job.client.SentRows.size(), 2u);
    EXPECT_EQ(job.client.SentRows[0],
              (QStringList{"1", QString::fromUtf8("Zo\xc3\xab \xf0\x9f\x98\x80"), "-1.25e3",
                           "2024-02-29 07:05:09.045", "0999-01-02", "<null>"}));
    EXPECT_EQ(job.client.SentRows[1],
              (QStringList{"2", "<null>", "<null>", "<null>", "<null>", "<null>"}));
}

TEST(SqlServerTarget, AValueLongerThanItsBlockIsBoundAgainInAGrownBlock) {
    REQUIRE_SQLITE();
    BcpJob job(dsn);
    // A column whose size the driver did not report gets the smallest block.
    job.fields[1].Length = 0;
    ASSERT_TRUE(job.Start());
    // Too long for the smallest block, so the first row makes the block grow and the column is
    // bound again at its new address.
    const QString longText(300, u'w');
    ASSERT_TRUE(job.Row(1, longText, "1"));
    ASSERT_TRUE(job.Row(2, "ab", "1"));
    ASSERT_TRUE(job.module->FinishLoad(job.error));
    // One bind at the start and one for the growth. The short second row fits the grown block, so
    // it adds no third bind, and it must arrive as "ab" without leftovers of the long value.
    EXPECT_EQ(job.client.Calls.count("bind 2 ef 8 -10"), 2);
    ASSERT_EQ(job.client.SentRows.size(), 2u);
    EXPECT_EQ(job.client.SentRows[0][1], longText);
    EXPECT_EQ(job.client.SentRows[1][1], "ab");
}

TEST(SqlServerTarget, ARunWithoutRowsAbandonsTheCopyInsteadOfDone) {
    REQUIRE_SQLITE();
    BcpJob job(dsn);
    ASSERT_TRUE(job.Start());
    EXPECT_TRUE(job.module->FinishLoad(job.error));
    // The whole list is compared, so a stray "done", "batch" or "sendrow" would show as well.
    EXPECT_EQ(job.client.Calls,
              QStringList{"init " + BcpTableName() + " "} + Binds() + QStringList{"abandon"});
    // Once only: a second finish has no copy left to end.
    EXPECT_TRUE(job.module->FinishLoad(job.error));
    EXPECT_EQ(job.client.Calls.count("abandon"), 1);
}

TEST(SqlServerTarget, SqlAfterRunsUnlessTheJobWasStopped) {
    REQUIRE_SQLITE();
    for (const bool aborted : {false, true}) {
        BcpJob job(dsn);
        // Run by the start, so the table exists by the time the finish inserts into it. The number
        // of its rows then tells whether SqlAfter ran.
        job.options.SqlBefore = {"CREATE TABLE " + BcpTableName() + "_after (n INTEGER)"};
        job.options.SqlAfter = {"INSERT INTO " + BcpTableName() + "_after VALUES (1)"};
        ASSERT_TRUE(job.Start()) << job.error.toStdString();
        ASSERT_TRUE(job.Row(1, "a", "1"));
        // Set after the row was sent and before the finish, like a user stopping a running job.
        job.module->SetExecutionAborted(aborted);
        EXPECT_EQ(job.module->FinishLoad(job.error), !aborted);
        // A stopped job's finish says why it failed.
        EXPECT_EQ(job.error, aborted ? "Execution has failed" : "");
        // The rows sent stay: the copy is done also in a stopped job.
        EXPECT_EQ(job.client.Calls.last(), "done");

        // Counted on a connection of its own, so the insert must be visible outside the module's
        // connection.
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        QString error;
        ASSERT_TRUE(ODBCConnect(env, dbc, dsn, {}, {}, error));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_TRUE(AllocODBCStatement(dbc, stmt, error));
        ASSERT_TRUE(ODBCSucceeded(ODBC().SQLExecDirectW(
            stmt, ODBCText("SELECT COUNT(*) FROM " + BcpTableName() + "_after"), SQL_NTS)));
        // Starts at -1 so that a read that delivers nothing cannot pass for the zero rows expected
        // of a stopped job.
        SQLBIGINT rows = -1;
        SQLLEN indicator = 0;
        ASSERT_TRUE(ODBCSucceeded(ODBC().SQLFetch(stmt)));
        ODBC().SQLGetData(stmt, 1, SQL_C_SBIGINT, &rows, sizeof rows, &indicator);
        FreeODBCStatement(stmt);
        EXPECT_TRUE(ODBCExecDirect(dbc, "DROP TABLE " + BcpTableName() + "_after", error));
        FreeODBCHandles(env, dbc);
        EXPECT_EQ(rows, aborted ? 0 : 1) << "aborted " << aborted;
    }
}

TEST(SqlServerTarget, StartFailuresNameTheirCall) {
    REQUIRE_SQLITE();
    struct Case {
        const char* failing;
        TWriterConnection connection;
        const char* errorStart;
        // The copy had started and is given up again.
        bool abandoned;
    };
    // Each connection sets one option only, so the failing "control" call belongs to that option
    // and the message must name it.
    TWriterConnection hints;
    hints.FireTriggers = true;
    TWriterConnection identity;
    identity.KeepIdentity = true;
    TWriterConnection nulls;
    nulls.KeepNulls = true;
    const std::vector<Case> cases = {
        {"init", {}, "bcp_init Failed:", false},
        {"control", hints, "SetFireTriggers Failed:", true},
        {"control", identity, "SetKeepIdentity Failed:", true},
        {"control", nulls, "SetKeepNulls Failed:", true},
        {"bind", {}, "bcp_bind Failed. Field:id", true},
        {"connect", {}, "Failed to Connect to Sql Server: refused", false},
        {"load", {}, "libmsodbcsql-18.so: cannot open shared object file", false},
    };
    for (const Case& c : cases) {
        BcpJob job(dsn, c.connection);
        job.client.Failing << c.failing;
        if (QLatin1String(c.failing) == QLatin1String("load")) {
            // As the library client raises when the library is missing.
            job.client.LoadError = c.errorStart;
        }
        // Refused during Prepare already: the table cannot be described, which bulk-copy mode
        // tolerates, so the start must report the failed connection itself and not the missing
        // field list.
        job.refuseConnect = QLatin1String(c.failing) == QLatin1String("connect");
        job.Prepare();
        job.refuseConnect = QLatin1String(c.failing) == QLatin1String("connect");
        EXPECT_FALSE(job.module->StartLoad({}, job.error)) << c.failing;
        EXPECT_TRUE(job.error.startsWith(c.errorStart)) << job.error.toStdString();
        // A failure after init has to end the copy it began, so "abandon" comes last. When init
        // itself, the connection or the library load fails, there is no copy to give up.
        EXPECT_EQ(!job.client.Calls.isEmpty() && job.client.Calls.last() == "abandon", c.abandoned)
            << job.client.Calls.join(", ").toStdString();
        // The finish after a failed start succeeds and must not give the copy up a second time.
        EXPECT_TRUE(job.module->FinishLoad(job.error));
        EXPECT_FALSE(job.client.Calls.contains("done"));
        EXPECT_LE(job.client.Calls.count("abandon"), 1);
    }
}

// Through the job driver: the start fails, the log names the library, no row
// is read.
TEST(SqlServerTarget, AMissingBulkCopyLibraryFailsTheJobWithTheLoadersText) {
    REQUIRE_SQLITE();
    const QString table = BcpTableName() + "_load";
    ExecOnSqlite(dsn, "CREATE TABLE " + table + " (id INTEGER, name VARCHAR(30))");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("in.csv");
    const QString log = dir.filePath("job.log");
    QFile csv(source);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,name\r\n1,Ann\r\n");
    csv.close();
    const QString script =
        "Description=test\nDatasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\n"
        "HeaderLines=1\nSourceFile=" +
        source +
        "\n\nSourceFields\n\n:ID=[1,10]\n:NAME=[11,20]\n\nDataTarget\n\n"
        "DataTargetType=APPLICATION\nTargetTable=" +
        table +
        "\nTransformationType=ADD\n\n"
        "Field=id\nMapping=Mapped To\nMappedTo=ID\nIfNull=Ignore\nKey=False\n\n"
        "Field=name\nMapping=Mapped To\nMappedTo=NAME\nIfNull=Ignore\nKey=False\n\n"
        "SqlBefore\n\nSqlAfter\n";

    const char* loadError = "libmsodbcsql-18.so: cannot open shared object file";
    testing::RecordingBulkCopy client;
    client.LoadError = loadError;
    // The Slemma kind's module is replaced for the test.
    const testing::ScopedTargetModule slemma(TDataTargetType::dtSlemma, [&client, dsn] {
        return std::make_unique<TSQLImporterDM>(
            client, [dsn](const TWriterConnection&, SQLHENV& env, SQLHDBC& dbc, QString& error) {
                return ODBCConnect(env, dbc, dsn, {}, {}, error);
            });
    });
    tZUBImporter driver;
    driver.SetWriteLog(true);
    driver.SetLogFile(log);
    driver.DecodeScript(script.split(u'\n'));
    driver.SetRConnection(driver.RConnection());
    TWriterConnection w = driver.WConnection();
    // The script names the target APPLICATION; switching the kind after decoding makes the driver
    // create the replaced module.
    w.ConnectionType = TDataTargetType::dtSlemma;
    driver.SetWConnection(w);
    QString error;
    EXPECT_FALSE(driver.ImportData(error));
    ExecOnSqlite(dsn, "DROP TABLE " + table);

    EXPECT_EQ(error, loadError);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // A log line holds the status, one more column and the message, separated by tabs. The message
    // is escaped because its dots would otherwise match any character.
    EXPECT_TRUE(text.contains(
        QRegularExpression("Error\t[^\t]*\t" + QRegularExpression::escape(loadError) + "\r\n")))
        << text.toStdString();
    EXPECT_FALSE(client.Calls.contains("sendrow"));
    EXPECT_EQ(driver.StatusInfo().Records, "0");
}

TEST(SqlServerTarget, RowFailuresRejectTheRowAndAreLogged) {
    REQUIRE_SQLITE();
    struct Case {
        const char* failing;
        const char* logged;
    };
    for (const Case& c : std::vector<Case>{{"sendrow", "Error: bcp_sendrow failed: "},
                                           {"batch", "Error: bcp_batch failed: "}}) {
        TWriterConnection connection;
        // With batches of one row the first row completes a batch, so a failing batch shows in the
        // same Row call as a failing send.
        connection.BatchSize = 1;
        BcpJob job(dsn, connection);
        ASSERT_TRUE(job.Start());
        if (QLatin1String(c.failing) == QLatin1String("sendrow")) {
            // Failing rows are picked by number, unlike the other calls, which fail by name.
            job.client.FailRows << 1;
        } else {
            job.client.Failing << "batch";
        }
        EXPECT_FALSE(job.Row(1, "a", "1"));
        ASSERT_FALSE(job.log.isEmpty());
        EXPECT_TRUE(job.log.first().startsWith(c.logged)) << job.log.first().toStdString();
        // A rejected row does not fail the load as a whole.
        EXPECT_TRUE(job.module->FinishLoad(job.error));
    }
}

TEST(SqlServerTarget, AFailedDoneFailsTheFinishAndSkipsSqlAfter) {
    REQUIRE_SQLITE();
    BcpJob job(dsn);
    // Would fail if it were run and add an error of its own; the single log entry expected below
    // shows that it was skipped.
    job.options.SqlAfter = {"this is no statement"};
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(job.Row(1, "a", "1"));
    job.client.Failing << "done";
    EXPECT_FALSE(job.module->FinishLoad(job.error));
    EXPECT_TRUE(job.error.startsWith("bcp_done Failed:")) << job.error.toStdString();
    EXPECT_EQ(job.module->Errors(), 1);
    EXPECT_EQ(job.log, QStringList{"Error: " + job.error});
}

TEST(SqlServerTarget, OtherJobsFallBackToPreparedStatements) {
    REQUIRE_SQLITE();
    {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        QString error;
        ASSERT_TRUE(ODBCConnect(env, dbc, dsn, {}, {}, error));
        ASSERT_TRUE(ODBCExecDirect(dbc,
                                   "CREATE TABLE " + BcpTableName() +
                                       " (id INTEGER, name TEXT, amount REAL, created TEXT, day "
                                       "TEXT, note TEXT)",
                                   error))
            << error.toStdString();
        FreeODBCHandles(env, dbc);
    }
    BcpJob job(dsn);
    // A directly mapped blob is enough to turn down bulk copy; the values themselves stay
    // ordinary, so the table can take them as text.
    job.fields[1].IsBlob = true;
    ASSERT_TRUE(job.Start()) << job.error.toStdString();
    ASSERT_FALSE(job.module->BulkCopyMode());
    EXPECT_TRUE(job.Row(1, "prepared", "2.5", {2024, 1, 2, 3, 4, 5, 6}, {2024, 1, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(job.module->FinishLoad(job.error)) << job.error.toStdString();
    // The client is not touched at all in this mode, not even by an init.
    EXPECT_TRUE(job.client.Calls.isEmpty());

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    // Read back on a fresh connection after the finish, so the row must have been stored for
    // others to see.
    ASSERT_TRUE(ODBCConnect(env, dbc, dsn, {}, {}, error));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(AllocODBCStatement(dbc, stmt, error));
    ASSERT_TRUE(ODBCSucceeded(ODBC().SQLExecDirectW(
        stmt, ODBCText("SELECT name FROM " + BcpTableName() + " WHERE id = 1"), SQL_NTS)));
    std::array<SQLWCHAR, 64> name{};
    SQLLEN indicator = 0;
    ASSERT_TRUE(ODBCSucceeded(ODBC().SQLFetch(stmt)));
    // The size is given in bytes, as SQLGetData expects, not in characters. The 64 units leave
    // ample room for the text and its terminator.
    ODBC().SQLGetData(stmt, 1, SQL_C_WCHAR, name.data(), sizeof name, &indicator);
    FreeODBCStatement(stmt);
    EXPECT_TRUE(ODBCExecDirect(dbc, "DROP TABLE " + BcpTableName(), error));
    FreeODBCHandles(env, dbc);
    EXPECT_EQ(FromODBCText(name.data()), "prepared");
}

}  // namespace
}  // namespace kestrava
