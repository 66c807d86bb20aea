// PrivateDatabase: a database of one test's own on a shared test server
// (the PostgreSQL or MariaDB server that scripts/services.d starts), made
// empty when the object is made and dropped with all it holds when it goes.
// Tests that list, count or compare a catalogue work in it, so that the
// tables other tests make and drop beside them never show. A PostgreSQL
// database rather than a schema: the catalogue lists of a PostgreSQL
// connection span every schema of its database.
//
// The name comes from the running test (TestObjectName), so a leftover of a
// crashed run tells which test left it.
//
// Threading: make and destroy on the test's thread; call OwnDatabase there
// too.
#pragma once

#include <QString>

namespace kestrava::testing {

enum class SharedServer { PostgreSql, MariaDb };

// "kx_" and the running test's suite and name in lower case, other
// characters as "_", and the process id; at most 63 characters (longer
// names are cut and keep a hash of the whole). Only letters, digits and
// "_", so it needs no quotes on any server.
QString TestObjectName();

// The running test's own database on `server`, where the test programs'
// shared helpers (the targets, sources and settings of the test servers)
// put it in place of the server's shared database: made empty when the test
// first asks for it and dropped when the test ends ("kxt_", then as
// TestObjectName). Asked for outside a test (a suite's set-up, a list of
// parameters), the test program's own, dropped when the program ends
// ("kxp_", the program's name and the process id): a suite's set-up and its
// tests do not share one.
// Throws, as PrivateDatabase, when it cannot be made.
QString OwnDatabase(SharedServer server);

class PrivateDatabase {
  public:
    // Precondition: the server's variables are set (the test has skipped
    // otherwise). Throws when the database cannot be made.
    explicit PrivateDatabase(SharedServer server);
    // The same under `name` (letters, digits and "_", at most 63).
    PrivateDatabase(SharedServer server, QString name);
    ~PrivateDatabase();
    PrivateDatabase(const PrivateDatabase&) = delete;
    PrivateDatabase& operator=(const PrivateDatabase&) = delete;

    const QString& Name() const { return name_; }

  private:
    void Drop() const;
    void Run(const QString& sql) const;

    SharedServer server_;
    QString name_;
};

}  // namespace kestrava::testing
