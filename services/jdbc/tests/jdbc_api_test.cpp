/*
 * Runs TJDBCApi against H2 databases held in memory, with the Java virtual machine inside the test
 * process. A test sets Url, calls prepareSql and then alternates fetchData with getData, or calls
 * checkConnection and GetListOfTables. Failures to connect or prepare come back as false with the
 * reason in LastError, whereas failures while fetching and a missing virtual machine arrive as
 * JavaError. A named database outlives its connections for the rest of the process, so the tests
 * use different names to stay independent.
 */
#include "services/jdbc/jdbc_api.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QStringList>
#include <thread>

#include "services/jdbc/java_vm.h"
#include "services/jdbc/testing/jdbc_test_env.h"
#include "testing/scoped_env.h"

namespace kestrava::jdbc {
namespace {

using testing::H2Url;

// Every row of the open query, each as its texts.
std::vector<StringArray> Rows(TJDBCApi& api) {
    std::vector<StringArray> rows;
    // getData reads the row that the preceding fetchData moved to, so the two calls must
    // alternate. The loop stops at the first false and leaves finishFetch to the caller.
    while (api.fetchData()) {
        rows.push_back(api.getData());
    }
    return rows;
}

TEST(JDBCBridgeTest, ReadsRowsAndMetadataOfH2) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TJDBCApi api;
    api.Url = H2Url("bridge_rows");
    ASSERT_TRUE(api.prepareSql("SELECT ID, NAME, AMOUNT, NOTE FROM KINDS ORDER BY ID"))
        << api.LastError().toStdString();
    ASSERT_EQ(api.getFieldCount(), 4);
    const StringArray meta = api.getFieldMetaData();
    // The metadata is one flat list with eight texts for each column, so four columns give 32.
    ASSERT_EQ(meta.size(), 32);
    struct Column {
        QString name, type, length, precision, scale, nullable;
    } expected[] = {
        {"ID", "INTEGER", "11", "32", "0", "0"},
        {"NAME", "CHARACTER VARYING", "20", "20", "0", "1"},
        {"AMOUNT", "DECIMAL", "12", "10", "2", "1"},
        {"NOTE", "CHARACTER VARYING", "40", "40", "0", "0"},
    };
    // Column i starts at index 8 * i. For AMOUNT, i is 2: indexes 16 to 20 hold name, type,
    // length, precision and scale, and index 22 holds the nullable flag. The texts at offsets 5
    // and 7 are not compared.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Column& e = expected[i];
        EXPECT_EQ(meta.mid(8 * i, 5),
                  (QStringList{e.name, e.type, e.length, e.precision, e.scale}));
        EXPECT_EQ(meta[8 * i + 6], e.nullable);
    }

    const std::vector<StringArray> rows = Rows(api);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"1", "one", "12.50", "first"}));
    // SQL NULL is null; the empty text is empty but not null.
    EXPECT_TRUE(rows[1][1].isNull());
    EXPECT_TRUE(rows[1][2].isNull());
    EXPECT_FALSE(rows[1][3].isNull());
    EXPECT_TRUE(rows[1][3].isEmpty());
    // A character outside the Basic Multilingual Plane crosses whole.
    EXPECT_EQ(rows[2][1].toStdString(), "Grüße \U0001F600");
    EXPECT_EQ(rows[2][2], "-0.01");
    // Rows has already seen the end, so this asks once more past it: the answer must stay false
    // and not become an exception.
    EXPECT_FALSE(api.fetchData());
    api.finishFetch();
    // A second finishFetch with nothing left to close must do no harm.
    api.finishFetch();
}

TEST(JDBCBridgeTest, TextsOfTheQueryCrossAsUTF16) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TJDBCApi api;
    api.Url = H2Url("bridge_texts");
    // The first character takes two UTF-16 units and the other four take one each, so size() is 6
    // although there are only 5 characters. A bridge that counted or cut by character would give a
    // different N or a damaged T.
    const QString text = QString::fromUtf8("\U0001F600 \u00e9 \u4e2d");
    ASSERT_TRUE(api.prepareSql("SELECT '" + text + "' AS T, LENGTH('" + text + "') AS N"));
    ASSERT_TRUE(api.fetchData());
    // Java counts UTF-16 units, as QString does.
    EXPECT_EQ(api.getData(), (QStringList{text, QString::number(text.size())}));
    api.finishFetch();
}

TEST(JDBCBridgeTest, CredentialsReachTheDriverAsProperties) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    // The first connection creates a database with its user as owner: one
    // by properties, with a password no address could carry, and one by
    // the address's own settings.
    const QString byProperties = "jdbc:h2:mem:bridge_users_p;DB_CLOSE_DELAY=-1";
    const QString byAddress =
        "jdbc:h2:mem:bridge_users_a;DB_CLOSE_DELAY=-1;USER=KX;PASSWORD=secret";
    // The order of the cases matters. The first one creates the database with its user and
    // password, and the later ones connect to that same database, which stays open between
    // connections.
    struct Case {
        QString url, user, password;
        bool connects;
    } cases[] = {
        {byProperties, "KX", "p&w=d;?x", true},
        {byProperties, "KX", "p&w=d;?x", true},
        {byProperties, "KX", "other", false},
        {byProperties, "", "p&w=d;?x", false},
        {byAddress, "", "", true},
        // A blank user name sends no password either.
        {byAddress, "  ", "other", true},
        {byAddress, "KX", "other", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url.toStdString() + " " + k.user.toStdString() + "/" +
                     k.password.toStdString());
        TJDBCApi api;
        api.Url = k.url;
        api.userName = k.user;
        api.Password = k.password;
        EXPECT_EQ(api.checkConnection(), k.connects) << api.LastError().toStdString();
        if (!k.connects) {
            EXPECT_FALSE(api.LastError().isEmpty());
            // The driver's message must not reveal the password. Each failing case has a password
            // that is not empty, because every string contains the empty text and the check would
            // then fail.
            EXPECT_FALSE(api.LastError().contains(k.password));
        }
    }
}

TEST(JDBCBridgeTest, ConnectionTestAndTableList) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TJDBCApi api;
    api.Url = H2Url("bridge_tables");
    EXPECT_TRUE(api.checkConnection());
    // The system's own schema is left out; one trailing ";" goes.
    EXPECT_EQ(api.GetListOfTables(), "KINDS");

    // No driver accepts this address, so the failure comes from Java's driver lookup. The same
    // object is used again after its successful calls, and each method must report the failure in
    // its return value without throwing.
    api.Url = "jdbc:kx-no-such-driver:x";
    EXPECT_FALSE(api.checkConnection());
    EXPECT_TRUE(api.LastError().contains("No suitable driver")) << api.LastError().toStdString();
    EXPECT_EQ(api.GetListOfTables(), "");
    EXPECT_FALSE(api.prepareSql("SELECT 1"));
}

TEST(JDBCBridgeTest, StatementsThatGiveNoRowsToFetch) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TJDBCApi api;
    api.Url = H2Url("bridge_bad");
    EXPECT_FALSE(api.prepareSql("SELECT NOPE FROM NOWHERE"));
    EXPECT_TRUE(api.LastError().contains("NOWHERE")) << api.LastError().toStdString();
    // An update prepares no query, and what it did is rolled back.
    EXPECT_FALSE(api.prepareSql("DELETE FROM KINDS"));
    // Without an open query there is nothing to fetch.
    EXPECT_FALSE(api.fetchData());
    // Reading a row without an open query is an error, unlike fetchData above, which only answers
    // false.
    EXPECT_THROW(api.getData(), JavaError);
    ASSERT_TRUE(api.prepareSql("SELECT COUNT(*) FROM KINDS"));
    ASSERT_TRUE(api.fetchData());
    // All three rows of KINDS are there after the DELETE above.
    EXPECT_EQ(api.getData(), QStringList{"3"});
}

TEST(JDBCBridgeTest, FailureWhileFetchingThrowsTheDriversMessage) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TJDBCApi api;
    // H2 then computes rows as they are fetched. Without this setting the whole result would be
    // computed when the query runs, and the division by zero would already fail in prepareSql.
    api.Url = H2Url("bridge_fetch") + ";LAZY_QUERY_EXECUTION=TRUE";
    ASSERT_TRUE(api.prepareSql("SELECT 10 / (X - 3) FROM SYSTEM_RANGE(1, 5)"))
        << api.LastError().toStdString();
    // X = 1 gives 10 / -2 and X = 2 gives 10 / -1, so two rows arrive before X = 3 divides by
    // zero.
    ASSERT_TRUE(api.fetchData());
    ASSERT_TRUE(api.fetchData());
    try {
        api.fetchData();
        FAIL() << "no exception";
    } catch (const JavaError& e) {
        EXPECT_TRUE(e.message().contains("Division by zero")) << e.message().toStdString();
    }
    // The bridge goes on with the next query.
    ASSERT_TRUE(api.prepareSql("SELECT 1"));
    EXPECT_TRUE(api.fetchData());
}

TEST(JDBCBridgeTest, EachThreadHasItsOwnQuery) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    constexpr int kThreads = 4;
    // Sized before the threads start, so the vector never reallocates, and each thread writes only
    // its own element. No lock is needed.
    std::vector<QString> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            // An exception that left the thread's function would end the process. Errors are
            // stored as the result instead, so the comparison below shows their text.
            try {
                TJDBCApi api;
                api.Url = H2Url("bridge_threads");
                if (!api.prepareSql(QString("SELECT X * %1 FROM SYSTEM_RANGE(1, 500)").arg(t))) {
                    results[t] = api.LastError();
                    return;
                }
                qint64 sum = 0;
                while (api.fetchData()) {
                    sum += api.getData().value(0).toLongLong();
                }
                results[t] = QString::number(sum);
            } catch (const JavaError& e) {
                results[t] = e.message();
            }
        });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // The numbers 1 to 500 add up to 500 * 501 / 2 = 125250, and thread t multiplies each by
        // t, so thread 3 expects 375750. Rows from another thread's query would change the sum.
        EXPECT_EQ(results[t], QString::number(125250LL * t));
    }
}

// Needs a process whose virtual machine has not been started, as CTest runs
// each test.
TEST(JDBCBridgeTest, MissingVirtualMachineNamesThePlaceLookedAt) {
    // The symbol is found only when the virtual machine's library is already loaded, and in that
    // case JAVA_HOME would no longer be consulted.
    if (dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs") != nullptr) {
        GTEST_SKIP() << "a virtual machine was loaded by an earlier test of this process";
    }
    const kestrava::testing::ScopedEnv javaHome("JAVA_HOME", QByteArray("/nonexistent/kx-java"));
    try {
        // The constructor alone must throw, so JAVA_HOME has to be replaced before this line.
        TJDBCApi api;
        ADD_FAILURE() << "no exception";
    } catch (const JavaError& e) {
        EXPECT_EQ(e.message(),
                  "Java virtual machine not found: /nonexistent/kx-java/lib/server/libjvm.so");
    }
}

}  // namespace
}  // namespace kestrava::jdbc
