#include "dbclients/odbc/bulk_copy_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "dbclients/odbc/bulk_copy_calls.h"
#include "dbclients/odbc/testing/odbc_test_env.h"

namespace kestrava {
namespace {

// The stand-in library's own log of the calls it answered.
class FakeBcp {
  public:
    // dlopen gives one shared instance per file, so this handle reads the log that calls through
    // TBulkCopyLibrary write. The reset drops what earlier tests logged.
    FakeBcp() : handle_(dlopen(KESTRAVA_FAKE_BCP_LIBRARY, RTLD_NOW | RTLD_LOCAL)) { Reset(); }
    ~FakeBcp() { dlclose(handle_); }
    // `failingCall` names the entry point that is to fail. It keeps failing until the next Reset,
    // and null makes none fail.
    void Reset(const char* failingCall = nullptr) {
        reinterpret_cast<void (*)(const char*)>(dlsym(handle_, "kestrava_fake_bcp_reset"))(
            failingCall);
    }
    // The conversion to QString copies the text, so a result taken earlier survives a later Reset.
    QString Calls() const {
        return reinterpret_cast<const char* (*)()>(dlsym(handle_, "kestrava_fake_bcp_calls"))();
    }

  private:
    void* handle_;
};

TEST(BulkCopyLibrary, ResolvesEveryEntryPointAndCountsItsUses) {
    TBulkCopyLibrary library(KESTRAVA_FAKE_BCP_LIBRARY);
    EXPECT_FALSE(library.IsLoaded());
    library.Load();
    // The second Load only adds a use, so the first Unload below must leave the library loaded.
    library.Load();
    const BulkCopyEntryPoints& api = library.Api();
// Expanded once per entry of the shared list, so an entry point added there is checked here
// without further work, and #name tells which one is null.
#define KESTRAVA_EXPECT_RESOLVED(name, result, params) EXPECT_NE(api.name, nullptr) << #name;
    KESTRAVA_BCP_ENTRY_POINTS(KESTRAVA_EXPECT_RESOLVED)
#undef KESTRAVA_EXPECT_RESOLVED
    EXPECT_EQ(library.UseCount(), 2);
    library.Unload();
    EXPECT_TRUE(library.IsLoaded());
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    // One Unload too many must leave the count at 0. If it went to -1, the next Load would reach 0
    // instead of 1.
    library.Unload();
    EXPECT_EQ(library.UseCount(), 0);
    library.Load();
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.UseCount(), 1);
    library.Unload();
}

TEST(BulkCopyLibrary, MissingLibraryOrEntryPointRaisesAndCountsNoUse) {
    struct Case {
        const char* library;
        const char* messageStart;
    };
    // The messages are compared as prefixes but letter for letter, so a new wording in the loader
    // has to be repeated here.
    const Case cases[] = {
        {"libkestrava-no-such-bcp.so.1", "libkestrava-no-such-bcp.so.1"},
        {KESTRAVA_FAKE_BCP_INCOMPLETE_LIBRARY, "Error Getting adress for bcp_writefmtA\r"},
        {"", "The SQL Server client has no bulk-copy library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        TBulkCopyLibrary library(c.library);
        // The second attempt shows that a failed load leaves nothing behind: it must raise again
        // with the same text instead of counting as loaded.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.Load();
                ADD_FAILURE() << "loaded";
            } catch (const ODBCLoadError& e) {
                EXPECT_TRUE(QString(e.what()).startsWith(c.messageStart)) << e.what();
            }
            EXPECT_FALSE(library.IsLoaded());
            EXPECT_EQ(library.UseCount(), 0);
        }
    }
}

TEST(BulkCopyLibrary, ClientCallsTheLibraryAndHoldsOneUsePerCopy) {
    FakeBcp fake;
    TBulkCopyLibrary library(KESTRAVA_FAKE_BCP_LIBRARY);
    TLibraryBulkCopy client(library);
    QString error;
    ASSERT_TRUE(BcpInit(client, nullptr, "Orders", "jobLD.log", error)) << error.toStdString();
    EXPECT_EQ(library.UseCount(), 1);
    ASSERT_TRUE(SetBulkCopyHints(client, nullptr, true, true, error));
    ASSERT_TRUE(SetKeepIdentity(client, nullptr, error));
    ASSERT_TRUE(SetKeepNulls(client, nullptr, error));
    char block[16] = {};
    // The log line bcp_bind(8,-10,239,3) shows these arguments in order, with kBcpVarLenData as
    // -10 and kBcpSqlNChar as 239.
    ASSERT_TRUE(client.Bind(nullptr, block, 8, kBcpVarLenData, kBcpSqlNChar, 3));
    ASSERT_TRUE(client.SendRow(nullptr));
    EXPECT_EQ(client.Batch(nullptr), 7);
    // Returns the use that BcpInit took, so the count goes from 1 to 0 and the library is
    // unloaded. Only the handle in `fake` still holds it.
    ASSERT_TRUE(BcpDone(client, nullptr, error));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(fake.Calls(),
              "bcp_initA(Orders,null,jobLD.log,1)\n"
              "bcp_control(10,FIRE_TRIGGERS, CHECK_CONSTRAINTS)\n"
              "bcp_control(8,-1)\n"
              "bcp_control(5,-1)\n"
              "bcp_bind(8,-10,239,3)\n"
              "bcp_sendrow()\n"
              "bcp_batch()\n"
              "bcp_done()\n");

    // Without an error file the client is given none.
    fake.Reset();
    ASSERT_TRUE(client.Init(nullptr, "Orders", {}));
    EXPECT_EQ(fake.Calls(), "bcp_initA(Orders,null,null,1)\n");
    EXPECT_EQ(client.Done(nullptr), 250);

    // A copy that sent nothing is abandoned: its use goes back, nothing is
    // called.
    fake.Reset();
    ASSERT_TRUE(client.Init(nullptr, "Orders", {}));
    client.Abandon(nullptr);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(fake.Calls(), "bcp_initA(Orders,null,null,1)\n");
}

TEST(BulkCopyLibrary, FailedInitOrDoneGivesTheUseBack) {
    FakeBcp fake;
    TBulkCopyLibrary library(KESTRAVA_FAKE_BCP_LIBRARY);
    TLibraryBulkCopy client(library);
    QString error;

    fake.Reset("bcp_initA");
    EXPECT_FALSE(BcpInit(client, nullptr, "Orders", {}, error));
    EXPECT_EQ(error, "bcp_init Failed:");
    EXPECT_FALSE(library.IsLoaded());

    // A second copy keeps the library while the first one fails its done.
    fake.Reset("bcp_done");
    ASSERT_TRUE(client.Init(nullptr, "Orders", {}));
    // Two uses are now held. The failing BcpDone gives one back (2 to 1, still loaded) and the
    // failing Done gives back the other (1 to 0).
    ASSERT_TRUE(client.Init(nullptr, "Lines", {}));
    EXPECT_FALSE(BcpDone(client, nullptr, error));
    EXPECT_EQ(error, "bcp_done Failed:");
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(client.Done(nullptr), -1);
    EXPECT_FALSE(library.IsLoaded());

    // Nothing reaches an unloaded library.
    fake.Reset();
    EXPECT_FALSE(client.SendRow(nullptr));
    EXPECT_EQ(client.Done(nullptr), -1);
    EXPECT_EQ(fake.Calls(), "");
}

TEST(BulkCopyLibrary, InitRaisesWhenTheLibraryIsMissing) {
    TBulkCopyLibrary library("libkestrava-no-such-bcp.so.1");
    TLibraryBulkCopy client(library);
    QString error;
    // A load failure arrives as an exception, not as false with an error text, and must leave no
    // use counted.
    EXPECT_THROW(BcpInit(client, nullptr, "Orders", {}, error), ODBCLoadError);
    EXPECT_EQ(library.UseCount(), 0);
}

TEST(BulkCopyLibrary, TheChosenClientDecidesLibraryAndCalls) {
    struct Case {
        std::vector<testing::ODBCDriverEntry> drivers;
        bool freeTDS;
        const char* loadError;  // start of LoadBCP's error, or nullptr
    };
    // The second case has no known SQL Server client installed, so the choice falls back to
    // ODBCBCP.DLL, which cannot be opened here. FreeTDS needs no library at all.
    const Case cases[] = {
        // The driver's own library holds the bulk-copy functions.
        {{{"ODBC Driver 18 for SQL Server", KESTRAVA_FAKE_BCP_LIBRARY}}, false, nullptr},
        {{{"SQLite3", "libsqlite3odbc.so"}}, false, "ODBCBCP.DLL: cannot open shared object file"},
        {{{"FreeTDS", "libtdsodbc.so"}}, true, nullptr},
    };
    for (const Case& c : cases) {
        // DetectedSqlServerClient keeps its first choice for the life of the process, so another
        // driver list in the same process would not change the client.
        testing::ExpectWithDrivers(c.drivers, [&] {
            if (c.freeTDS) {
                return &SqlServerBulkCopy() == &FreeTDSBulkCopy();
            }
            try {
                LoadBCP();
                // Two loads and one unload must leave one use, which `held` records before the
                // second unload returns it.
                LoadBCP();
                UnloadBCP();
                const bool held = BCPLibrary().IsLoaded();
                UnloadBCP();
                FakeBcp fake;
                QString error;
                const bool copied = BcpInit(SqlServerBulkCopy(), nullptr, "Orders", {}, error) &&
                                    BcpDone(SqlServerBulkCopy(), nullptr, error);
                std::fprintf(stderr, "%s", qPrintable(fake.Calls()));
                return !c.loadError && held && !BCPLibrary().IsLoaded() && copied &&
                       fake.Calls() == "bcp_initA(Orders,null,null,1)\nbcp_done()\n";
            } catch (const ODBCLoadError& e) {
                std::fprintf(stderr, "%s", e.what());
                // An exception passes only in a case that expects one, and only when the failed
                // load left no use counted.
                return c.loadError && QString(e.what()).startsWith(c.loadError) &&
                       BCPLibrary().UseCount() == 0;
            }
        });
    }
}

}  // namespace
}  // namespace kestrava
