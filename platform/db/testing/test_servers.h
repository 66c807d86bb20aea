// Settings of the test databases that scripts/services.d starts, read from
// the environment it exports. On PostgreSQL and MariaDB the running test's
// own database (testing::OwnDatabase); SQLite and Firebird use files in a
// folder private to the test program.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/db/settings.h"

namespace kestrava::db::testing {

enum class Backend { SQLite, PostgreSql, MariaDb, Firebird };

std::string backendName(Backend b);

// The settings, or nullopt when the backend's variables are not set.
std::optional<ConnectionSettings> settingsFor(Backend b);

// The same on the servers' shared database, for the benchmarks, which run
// outside any test.
std::optional<ConnectionSettings> sharedSettingsFor(Backend b);

// The environment variable, empty when unset.
QString env(const char* name);

// A statement that runs for many minutes on `b` unless cancelled. On
// MariaDB it is a SLEEP(), which a cancel ends with the result 1, not an
// error; on Firebird an EXECUTE BLOCK, the others a SELECT.
QString endlessQuery(Backend b);

// Why a test without its server is skipped (or fails, when
// KESTRAVA_REQUIRE_SERVERS is set).
inline constexpr const char* kNoServer = "test server variables not set (see scripts/services.d)";

}  // namespace kestrava::db::testing

// Declares `var` with the backend's settings, or skips (fails when servers
// are required) when they are missing.
#define KESTRAVA_DB_SETTINGS_OR_SKIP(var, backend)                   \
    auto var##Maybe = ::kestrava::db::testing::settingsFor(backend); \
    if (!var##Maybe) {                                               \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))   \
            FAIL() << ::kestrava::db::testing::kNoServer;            \
        GTEST_SKIP() << ::kestrava::db::testing::kNoServer;          \
    }                                                                \
    ::kestrava::db::ConnectionSettings var = *var##Maybe
