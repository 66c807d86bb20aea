// What the JDBC tests share: the drivers of scripts/services.d/60-jdbc and
// the addresses of their test databases.
#pragma once

#include <gtest/gtest.h>

#include <QString>

namespace kestrava::jdbc::testing {

inline constexpr const char* kNoDrivers =
    "KESTRAVA_JDBC_CLASSPATH not set (see scripts/services.d/60-jdbc)";

// Skips the test, or fails it where the servers are required, when the
// driver jars are not on the class path.
#define KESTRAVA_REQUIRE_JDBC_DRIVERS()                                  \
    do {                                                                 \
        if (!qEnvironmentVariableIsSet("KESTRAVA_JDBC_CLASSPATH")) {     \
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) { \
                FAIL() << ::kestrava::jdbc::testing::kNoDrivers;         \
            }                                                            \
            GTEST_SKIP() << ::kestrava::jdbc::testing::kNoDrivers;       \
        }                                                                \
    } while (false)

// An H2 database in memory named `name`, kept while the process runs, that
// holds the table KINDS of testdata/services/jdbc/h2_kinds.sql.
inline QString H2Url(const QString& name) {
    return "jdbc:h2:mem:" + name + ";DB_CLOSE_DELAY=-1;INIT=RUNSCRIPT FROM '" +
           KESTRAVA_TESTDATA_DIR "/services/jdbc/h2_kinds.sql'";
}

inline QString SQLiteUrl(const QString& file) {
    return "jdbc:sqlite:" + file;
}

}  // namespace kestrava::jdbc::testing
