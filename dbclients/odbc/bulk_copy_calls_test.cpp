/*
 * Checks the wrappers against a recording client that logs each call as text and fails the calls
 * named in its Failing list. No database is needed, so the connection is null throughout. The
 * tests cover the hint text, the error text of each failing call and the arguments passed on at
 * the start.
 */
#include "dbclients/odbc/bulk_copy_calls.h"

#include <gtest/gtest.h>

#include "dbclients/odbc/testing/recording_bulk_copy.h"

namespace kestrava {
namespace {

using testing::RecordingBulkCopy;

TEST(BulkCopyCalls, HintsAreSentTogetherInOneCall) {
    struct Case {
        bool fireTriggers;
        bool checkConstraints;
        QStringList calls;
    };
    // The first row expects an empty call list: success without hints must not reach the client.
    const Case cases[] = {
        {false, false, {}},
        {true, false, {"control hints FIRE_TRIGGERS"}},
        {false, true, {"control hints CHECK_CONSTRAINTS"}},
        {true, true, {"control hints FIRE_TRIGGERS, CHECK_CONSTRAINTS"}},
    };
    for (const Case& c : cases) {
        RecordingBulkCopy client;
        QString error;
        EXPECT_TRUE(SetBulkCopyHints(client, nullptr, c.fireTriggers, c.checkConstraints, error));
        EXPECT_EQ(client.Calls, c.calls);
    }
}

TEST(BulkCopyCalls, FailuresCarryTheirCallsDescription) {
    struct Case {
        const char* failing;
        // The lambdas capture nothing, so they convert to this plain function pointer and one loop
        // can drive wrappers with different parameters.
        bool (*call)(RecordingBulkCopy&, QString&);
        const char* error;
    };
    const Case cases[] = {
        {"init",
         [](RecordingBulkCopy& c, QString& e) {
             return BcpInit(c, nullptr, "Orders", "jobLD.log", e);
         },
         "bcp_init Failed:"},
        {"control", [](RecordingBulkCopy& c, QString& e) { return SetKeepIdentity(c, nullptr, e); },
         "SetKeepIdentity Failed:"},
        {"control", [](RecordingBulkCopy& c, QString& e) { return SetKeepNulls(c, nullptr, e); },
         "SetKeepNulls Failed:"},
        {"control",
         [](RecordingBulkCopy& c, QString& e) {
             return SetBulkCopyHints(c, nullptr, true, false, e);
         },
         "SetFireTriggers Failed:"},
        {"control",
         [](RecordingBulkCopy& c, QString& e) {
             return SetBulkCopyHints(c, nullptr, false, true, e);
         },
         "SetCheckConstraints Failed:"},
        {"done", [](RecordingBulkCopy& c, QString& e) { return BcpDone(c, nullptr, e); },
         "bcp_done Failed:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RecordingBulkCopy client;
        QString error;
        // The same client succeeds first and fails after Failing is filled, which ties the error
        // to the failure and shows that success leaves the text empty.
        EXPECT_TRUE(c.call(client, error));
        EXPECT_TRUE(error.isEmpty());
        client.Failing << c.failing;
        EXPECT_FALSE(c.call(client, error));
        // The match is exact: with a null connection the description is expected alone, with no
        // diagnostics after it.
        EXPECT_EQ(error, c.error);
    }
}

TEST(BulkCopyCalls, InitPassesTableAndErrorFile) {
    RecordingBulkCopy client;
    QString error;
    ASSERT_TRUE(BcpInit(client, nullptr, "dbo.Orders", "/tmp/jobLD.log", error));
    ASSERT_TRUE(BcpDone(client, nullptr, error));
    // Comparing the whole list also catches extra or reordered calls.
    EXPECT_EQ(client.Calls, QStringList({"init dbo.Orders /tmp/jobLD.log", "done"}));
}

}  // namespace
}  // namespace kestrava
