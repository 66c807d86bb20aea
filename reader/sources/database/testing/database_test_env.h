// Source connections to the test databases that scripts/services.d starts,
// read from the environment it exports: on PostgreSQL and MariaDB the running
// test's own database (OwnDatabase); SQLite and Firebird use files of their
// own in a folder private to the test program.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "core/reader_connection.h"

namespace kestrava::testing {

enum class TestDatabase { SQLite, PostgreSql, MariaDb, Firebird };

std::string TestDatabaseName(TestDatabase d);

// A table source on the test database (IsTable, all tables, all rows), or
// nullopt when its variables are not set.
std::optional<TReaderConnection> TestDatabaseSource(TestDatabase d);

// Runs each statement on the database `c` describes (fixtures).
void ExecOn(const TReaderConnection& c, const QStringList& statements);

inline constexpr const char* kNoTestDatabase =
    "test server variables not set (see scripts/services.d)";

}  // namespace kestrava::testing
