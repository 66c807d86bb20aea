// The four test databases as targets of job scripts (from the variables the
// scripts/services.d scripts export), and small pieces of the jobs run
// against them.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "core/writer_connection.h"
#include "platform/db/settings.h"

namespace kestrava::unitest {

enum class Backend { SQLite, PostgreSql, MariaDb, Firebird };

// How a job writes its rows: through the bulk loader or a statement per row.
enum class Path { Loader, Statement };

struct Target {
    QString kind;  // the job script's DataTargetType
    QString server;
    QString port;
    QString database;
    QString user;
    QString password;
    db::ConnectionSettings settings;
};

// The test database of `b`, or nullopt when its server was not started: on
// PostgreSQL and MariaDB the running test's own (testing::OwnDatabase);
// SQLite and Firebird use files in `dir`, private to the test program.
std::optional<Target> TestTarget(Backend b, const QTemporaryDir& dir);

// `t` on the database `name` of the same server (a testing::PrivateDatabase).
Target OnDatabase(Target t, const QString& name);

// The target connection of `t` for a module created without a job script.
TWriterConnection WriterConnection(Backend b, const Target& t);

// An unquoted name as the backend stores it.
QString Folded(Backend b, const QString& name);

// The process id and a random tag drawn once per process, for names of
// tables a test leaves on a shared server: process ids come round again
// within a run (pid_max is often 32768), the tag does not.
QString ProcessTag();

// One field block of a job script.
QString Block(const QString& field, const QString& mapping, const QString& mappedTo,
              const QString& calculated, const QString& format = {},
              const QString& defaultValue = {}, const QString& ifNull = "Ignore", bool key = false,
              const QString& ifError = "Reject");

// The rows of `select` on `t`, one line per row, values separated by "|",
// a null as "<null>".
std::string ReadRows(const Target& t, const QString& select);

// The file as UTF-8; empty when it cannot be read.
QString ReadFile(const QString& path);

// Runs `script` through the job driver, as a host does, with the log in
// `dir`/job.log and rejected rows in `dir`/rejected.txt; true when the
// driver reports success, else `error` says why.
bool RunJob(const QString& script, const QTemporaryDir& dir, QString& error);

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace kestrava::unitest

// Skips the test (fails it when servers are required) when `target` is empty.
#define KESTRAVA_UNI_TARGET_OR_SKIP(target)                                       \
    if (!(target)) {                                                              \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {              \
            FAIL() << "test server variables not set (see scripts/services.d)";   \
        }                                                                         \
        GTEST_SKIP() << "test server variables not set (see scripts/services.d)"; \
    }
