// The database access layer: one API over SQLite, PostgreSQL, MariaDB and
// Firebird through their native client libraries.
//
// A Session is one open connection. It prepares Statements (named markers
// such as ":name" or ":F1"), runs them, hands out forward-only Cursors and
// BulkLoaders, and answers metadata questions. Every failure throws Error
// with the server's own message; after an error the session stays usable
// (inside a transaction the caller rolls back first where the server
// demands it, as PostgreSQL does).
//
// One statement runs at a time: preparing or running anything on the session
// closes the cursor that is still open on it, and so does destroying the
// cursor's statement; a closed cursor reports no more rows. A session must
// outlive the statements, cursors and loaders it hands out.
//
// Thread-safety: a session and everything it hands out belong to one thread
// at a time. Separate sessions may be used on separate threads.
//
// Text conversion of values (the same on every backend):
//   whole numbers and decimals  exact digits ("9007199254740993",
//                               "-12.500000"), as the column's scale gives
//   floats                      shortest text that reads back exactly
//   booleans                    "True" / "False"
//   dates                       "YYYY-MM-DD"
//   times, time stamps          "HH:MM:SS" / "YYYY-MM-DD HH:MM:SS", plus a
//                               fraction of at least three digits when not 0
//   binary                      each byte as the character of that code
//                               (bytes() gives the bytes themselves)
//   text                        as stored
// A column type the layer does not know comes as the server's own text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/settings.h"
#include "platform/db/value.h"

namespace kestrava::db {

// The class of a column's values, named as the reader reports it.
enum class FieldClass {
    String,
    WideString,
    SmallInt,
    Integer,
    LargeInt,
    Float,
    Bcd,
    FmtBcd,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,
    WideMemo,
    Blob,
};

enum class Nullability { Unknown, Nullable, NotNull };

// One column of a cursor.
struct Column {
    QString name;
    QString typeName;  // the server's type name, upper case ("NUMERIC", "VARCHAR")
    FieldClass fieldClass = FieldClass::WideString;
    int size = 0;  // declared length in characters (text) or bytes (binary); 0 when none
    int precision = 0;
    int scale = 0;
    Nullability nullable = Nullability::Unknown;
};

// A forward-only cursor over one result. Only the current row is held, so a
// result of any size is read in bounded memory, and closing it early does
// not read the rest.
class Cursor {
  public:
    virtual ~Cursor() = default;
    const std::vector<Column>& columns() const { return columns_; }
    // Moves to the next row; false at the end (and on a closed cursor).
    virtual bool next() = 0;
    // Requires a current row and 0 <= i < columns().size().
    virtual bool isNull(int i) const = 0;
    // The value's text (see the file comment); empty when null.
    virtual QString text(int i) const = 0;
    // The value as bytes: binary columns as stored, others as UTF-8 text.
    virtual QByteArray bytes(int i) const = 0;
    // Ends the result without reading the remaining rows. Idempotent.
    virtual void close() = 0;

  protected:
    std::vector<Column> columns_;
};

// How a statement's text is scanned for markers.
enum class Markers {
    Named,  // ":name" outside quotes and comments is a parameter
    None,   // the text goes to the server unchanged (a colon is just a colon)
};

// A prepared statement. Parameters are the distinct marker names in order of
// first appearance; one name used twice binds the same value twice. Unbound
// parameters are null.
class Statement {
  public:
    virtual ~Statement() = default;
    const QStringList& parameterNames() const { return names_; }
    // Throws Error when the statement has no parameter `name` (without case).
    void bind(const QString& name, const Value& v);
    // Requires 0 <= index < parameterNames().size().
    void bind(int index, const Value& v);
    void clearBindings();
    // Seconds a run may take before the server cancels it; 0: no limit.
    // Honoured by PostgreSQL, MariaDB and SQLite; Firebird 3 has no
    // statement time-out, so it is not applied there.
    void setCommandTimeout(int seconds) { timeout_ = seconds; }
    int commandTimeout() const { return timeout_; }
    // Runs the statement and returns a cursor over its result (a statement
    // without result gives a cursor without columns and rows).
    virtual std::unique_ptr<Cursor> open() = 0;
    // Runs the statement; the number of rows it changed, -1 when unknown.
    virtual qint64 execute() = 0;
    // execute(), such that a failure undoes this statement only and the open
    // transaction goes on taking statements. PostgreSQL, which refuses the
    // rest of a transaction after an error, wraps it in a savepoint sent in
    // the same exchange with the server; the others undo a failed statement
    // by themselves.
    virtual qint64 executeGuarded() { return execute(); }
    // executeGuarded() without waiting for its outcome, where the server
    // takes statements ahead of their results: PostgreSQL sends it inside
    // the open transaction and returns at once, and its outcome comes later
    // from the session's takeDeferred(). False when nothing was sent (the
    // other backends, or no open transaction): the caller runs it as
    // executeGuarded(). Throws Error when it cannot be sent.
    virtual bool executeDeferred() { return false; }
    // The text as the server received it.
    virtual QString sql() const = 0;

  protected:
    QStringList names_;
    std::vector<Value> values_;
    int timeout_ = 0;
};

// A system object is a table or view of the server's own catalogue
// (SQLite "sqlite_" objects, PostgreSQL's pg_catalog and information_schema,
// MariaDB's mysql, information_schema, performance_schema and sys, Firebird's
// RDB$ and MON$ relations). Both system kinds are listed only with
// TableQuery::systemTables, whether views are asked for or not.
enum class TableKind { Table, View, SystemTable, SystemView };

struct TableInfo {
    QString schema;  // empty where the backend has no schemas
    QString name;
    TableKind kind = TableKind::Table;
};

struct TableQuery {
    bool views = true;
    bool systemTables = false;
    // Only this schema (MariaDB: database); empty: every user schema.
    QString schema;
};

// One column of a table, from the catalogue.
struct ColumnInfo {
    QString name;
    int position = 0;  // from 1
    QString typeName;  // upper case, without length ("VARCHAR", "NUMERIC", "BIGINT")
    int length = 0;    // declared character or byte length; 0 when none
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    std::optional<QString> defaultValue;  // the default's SQL text as the catalogue gives it
    int keyPosition = 0;                  // position in the primary key from 1; 0: not a key column
    bool isUnsigned = false;              // a MariaDB number without sign
};

struct ProcedureInfo {
    QString schema;
    QString name;
    bool system = false;  // a routine of the server's own schemas
};

enum class ParameterMode { In, Out, InOut };

// One parameter of a stored procedure or function, from the catalogue.
struct ParameterInfo {
    QString name;      // empty for an unnamed PostgreSQL argument
    int position = 0;  // from 1, in the routine's declaration order
    QString typeName;  // upper case, as columns() writes it ("INTEGER", "VARCHAR", "BYTEA")
    int length = 0;    // declared character or byte length; 0 when none (PostgreSQL)
    int precision = 0;
    int scale = 0;
    ParameterMode mode = ParameterMode::In;
    // In and InOut parameters take a value in a call.
    bool takesValue() const { return mode != ParameterMode::Out; }
};

// A stored routine that can be called once per row.
struct ProcedureSignature {
    QString schema;  // as stored; empty where the backend has no schemas
    QString name;    // as stored
    // A function (PostgreSQL, MariaDB), called in a select, not a procedure.
    bool function = false;
    std::vector<ParameterInfo> parameters;  // ordered by position
};

// Loads many rows into one table through the backend's bulk path:
// PostgreSQL COPY FROM STDIN, MariaDB array binding, and prepared inserts
// for SQLite and Firebird. The whole load is one transaction unless the
// session already has one: it loads all rows or, on failure, none.
//
// Use: columns() (read from the table), removeColumn() for the ones not
// loaded, begin(), put() the values, finish(). begin() may follow finish()
// or a failed put or finish: a new load of the same columns, with nothing of
// the failed one left in the loader, and no catalogue read.
class BulkLoader {
  public:
    virtual ~BulkLoader() = default;
    struct Col {
        QString name;
        QString typeName;
    };
    const std::vector<Col>& columns() const { return columns_; }
    // Before begin(); requires 0 <= index < columns().size().
    void removeColumn(int index);
    virtual void begin() = 0;
    // Begins as begin() does after the statements `before` (none of them a
    // query), sent with the load's start in one round trip; false, with
    // nothing done, where the backend cannot: the caller runs them itself.
    virtual bool beginAfter(const QString& before) {
        (void)before;
        return false;
    }
    // Sets column `column` (index into columns()) of row `row` (from 1). Rows
    // go in order; putting into a later row completes the earlier ones. A
    // value left unput is null.
    void put(int column, qint64 row, const Value& v);
    // Hands the row put last to the backend now, not at the next put or
    // finish, and lets go of its values (a text value shares its caller's
    // buffer until then).
    void endRow() { flushPending(); }
    // Hands a whole row (one value per column) to the backend at once,
    // after the row put last; the values are read during the call only.
    // Saves put()'s copy of each value.
    void putRow(std::span<const Value> row);
    // Loads the remaining rows and ends the load; the number of rows loaded.
    // After a failure nothing of this load stays in the table.
    virtual qint64 finish() = 0;

  protected:
    // Hands one complete row (one value per column) to the backend.
    virtual void addRow(std::span<const Value> row) = 0;
    void flushPending();
    std::vector<Col> columns_;
    std::vector<Value> pending_;
    qint64 pendingRow_ = 0;  // 0: no row started
    qint64 rows_ = 0;
};

class Session {
  public:
    // Connects; throws Error with the server's message when it cannot.
    static std::unique_ptr<Session> open(const ConnectionSettings& settings);
    virtual ~Session() = default;

    virtual Provider provider() const = 0;
    virtual std::unique_ptr<Statement> prepare(const QString& sql,
                                               Markers markers = Markers::Named) = 0;
    // Runs a text without parameters; rows changed, -1 when unknown.
    qint64 execute(const QString& sql);

    // begin() requires no open transaction; commit() and rollback() require
    // one. A commit that finds the database busy is tried again until the
    // busy time-out has passed. After a failed commit inTransaction() tells
    // whether the transaction is still open (then the caller rolls back).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // commit(), then begin(), in one exchange where the server allows it.
    // Throws as commit() does when the commit failed; inTransaction() then
    // tells whether a transaction is open.
    virtual void commitAndBegin() {
        commit();
        begin();
    }
    // The outcome of each statement executeDeferred() sent since the last
    // call, in the order sent: no value when it ran, else its error (it was
    // undone alone). Waits for those still on their way. commit() and
    // commitAndBegin() carry them to the server in the same exchange; any
    // other call on the session first waits for them, so statements run in
    // the order they were given.
    virtual std::vector<std::optional<Error>> takeDeferred() { return {}; }
    // The database's own state, read after every error: a server may end a
    // transaction by itself (SQLite on a full disk, MariaDB on a deadlock),
    // and later statements then commit one by one.
    virtual bool inTransaction() const { return inTransaction_; }
    // True when the open transaction takes no more statements until it is
    // rolled back: PostgreSQL after an error inside it. The others go on
    // after a failed statement.
    virtual bool transactionFailed() const { return false; }

    virtual std::vector<TableInfo> tables(const TableQuery& query) = 0;
    // Columns of `table` in `schema` (empty: the current one), ordered by
    // position; empty when there is no such table.
    virtual std::vector<ColumnInfo> columns(const QString& schema, const QString& table) = 0;
    virtual std::vector<ProcedureInfo> procedures(const QString& schema) = 0;
    // The routine `name` (as stored) in `schema` (empty: the current one).
    // Throws Error when there is none, when the name is overloaded
    // (PostgreSQL), and on SQLite, which has no stored routines.
    virtual ProcedureSignature procedure(const QString& schema, const QString& name);
    // The statement that calls `p` once: `arguments` holds the SQL text
    // (a marker, an expression, NULL) of each parameter that takes a value,
    // in order. Output parameters are filled in as the dialect wants them:
    // PostgreSQL procedures "CALL" with NULL for each, MariaDB procedures
    // "CALL" with a session variable each, functions a select without
    // them, Firebird "EXECUTE PROCEDURE" without them. Requires one
    // argument per such parameter.
    virtual QString procedureCall(const ProcedureSignature& p, const QStringList& arguments) const;
    // Databases on the server (MariaDB, PostgreSQL); empty for file databases.
    virtual QStringList databases() { return {}; }

    // Whether a rollback undoes what was written into `table` (in `schema`,
    // empty: the current one). On MariaDB false for a table whose engine
    // has no transactions (MyISAM, Aria, MEMORY) and for a name that is no
    // base table (a view, whose tables are not known); true elsewhere.
    virtual bool takesTransactions(const QString& schema, const QString& table);

    // A loader whose columns are those of `table` (in `schema`, empty: the
    // current one). Throws Error when the table has no columns.
    virtual std::unique_ptr<BulkLoader> loader(const QString& schema, const QString& table) = 0;

    // `name` as a quoted identifier of this backend's dialect.
    virtual QString quoteIdentifier(const QString& name) const;

    // Asks the server to end the statement this session is running; that
    // statement then fails with the server's own error. The one call that
    // may come from another thread while the session's thread is inside a
    // call; the caller keeps the session alive until it returns. Does
    // nothing when no statement runs (one that starts later runs normally).
    // MariaDB sends the request over a second connection.
    virtual void cancel() = 0;

  protected:
    bool inTransaction_ = false;
};

// A connection in the shape of a connection component: settings that are
// filled first, then connect() on demand. Disconnecting ends the session and
// whatever it handed out must not be used afterwards.
class Connection {
  public:
    ConnectionSettings& settings() { return settings_; }
    const ConnectionSettings& settings() const { return settings_; }
    bool isConnected() const { return session_ != nullptr; }
    // A no-op when connected.
    void connect();
    void disconnect() { session_.reset(); }
    // The session, connecting first when disconnected.
    Session& session();

  private:
    ConnectionSettings settings_;
    std::unique_ptr<Session> session_;
};

}  // namespace kestrava::db
