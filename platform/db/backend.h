// Pieces shared by the backends; not part of the layer's API.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/db/session.h"

namespace kestrava::db::detail {

// How markers are written for the server.
enum class Placeholder {
    Question,        // "?" per occurrence (MariaDB, Firebird)
    DollarNumber,    // "$1" per name (PostgreSQL)
    QuestionNumber,  // "?1" per name (SQLite)
};

struct ParsedSql {
    QString text;                // what the server receives
    QStringList names;           // distinct names, first appearance first
    std::vector<int> slotNames;  // Question style: name index of each "?"
};

// Finds ":name" markers (a letter or "_" first, then letters, digits, "_")
// outside string literals, quoted identifiers, comments and, for
// DollarNumber, dollar-quoted strings; "::" is left alone. `backslashEscapes`
// makes a backslash escape the next character inside string literals.
ParsedSql parseMarkers(const QString& sql, Placeholder style, bool backslashEscapes);

// parseMarkers() for Markers::Named; for Markers::None the text as given,
// without names.
ParsedSql statementText(const QString& sql, Markers markers, Placeholder style,
                        bool backslashEscapes);

// Digits of a scaled whole number: 1234567 with scale 3 gives "1234.567".
QString scaledIntegerText(qint64 value, int scale);

// The bytes of a run's parameters: appendTo() of each value, each followed
// by a NUL (libpq reads text parameters up to it), in a buffer that is
// reused from run to run, so that binding allocates nothing once the buffer
// has grown. Pointers into it stay valid until the next encode().
class EncodedValues {
  public:
    // Encodes the values for which `wanted` holds; the others (and nulls)
    // get no bytes.
    void encode(std::span<const Value> values, bool (*wanted)(const Value&));
    // Requires i < values.size() of the last encode().
    const char* data(size_t i) const { return bytes_.constData() + (i ? ends_[i - 1] + 1 : 0); }
    // Without the NUL.
    qsizetype size(size_t i) const { return ends_[i] - (i ? ends_[i - 1] + 1 : 0); }

  private:
    QByteArray bytes_;
    std::vector<qsizetype> ends_;  // where each value's bytes end, at its NUL
};

// Keeps track of the one cursor open on a session, so that running anything
// else closes it first, and destroying its statement closes it too.
class CursorSlot {
  public:
    void claim(Cursor* c, const void* owner) {
        closeActive();
        active_ = c;
        owner_ = owner;
    }
    void vacate(const Cursor* c) {
        if (active_ == c)
            active_ = nullptr;
    }
    void closeActive() {
        if (active_)
            active_->close();
        active_ = nullptr;
    }
    void closeOwnedBy(const void* owner) {
        if (active_ && owner_ == owner)
            closeActive();
    }

  private:
    Cursor* active_ = nullptr;
    const void* owner_ = nullptr;
};

// A cursor that never has rows: the result of a statement without one.
class EmptyCursor : public Cursor {
  public:
    bool next() override { return false; }
    bool isNull(int) const override { return true; }
    QString text(int) const override { return {}; }
    QByteArray bytes(int) const override { return {}; }
    void close() override {}
};

// True for a statement that only reads (select, values, table), so
// cancelling the rest of its result loses nothing.
bool isPlainQuery(const QString& sql);

// Bytes of a binary column as text: each byte becomes the character of
// that code, so they survive a round trip through text.
QString bytesAsText(const QByteArray& b);

std::unique_ptr<Session> openSqlite(const ConnectionSettings& s);
std::unique_ptr<Session> openPostgres(const ConnectionSettings& s);
std::unique_ptr<Session> openMariaDb(const ConnectionSettings& s);
std::unique_ptr<Session> openFirebird(const ConnectionSettings& s);

}  // namespace kestrava::db::detail

namespace kestrava::db::detail {

// The class of a column from its declared type name ("VARCHAR(20)",
// "NUMERIC(20,6)", "TEXT"), for backends that only give type names. Text
// classes are wide when `unicode` is set.
FieldClass fieldClassFromTypeName(const QString& declared, bool unicode);

// Splits "NUMERIC(20,6)" into "NUMERIC", 20 and 6; "VARCHAR(50)" gives 50 as
// the first number and 0 as the second.
void splitDeclaredType(const QString& declared, QString* name, int* first, int* second);

// The columns a loader fills: every column of the table in order. Throws
// when there are none (no such table, or not visible to the user).
std::vector<BulkLoader::Col> loaderColumns(Session& session, const QString& schema,
                                           const QString& table);

// The quoted table name, prefixed by its quoted schema when one is given.
QString qualifiedName(const Session& session, const QString& schema, const QString& table);

// Whether a listed table passes the query's choice of views and system tables.
bool tableWanted(const TableInfo& t, const TableQuery& query);

// Reads a catalogue row of the common column query: name, position, type
// name, length, precision, scale, is_nullable ("YES"/"NO") and key
// position at 0 to 6 and 8. The default (column 7) is left to the caller.
ColumnInfo catalogueColumn(const Cursor& c);

// The (schema, name) rows of a procedure query, or the first column of a
// listing; `st` is bound and not yet open.
std::vector<ProcedureInfo> readProcedures(Statement& st);
QStringList readFirstColumn(Statement& st);

// The transaction a load runs in when the session has none of its own:
// begun by begin(), committed by commit(), rolled back by abandon() (whose
// own failure is swallowed: the load's error is the one reported). A commit
// that fails rolls back what is left open and throws, so the session is
// never left inside the load's transaction.
class OwnTransaction {
  public:
    explicit OwnTransaction(Session& session) : session_(session) {}
    void begin();
    void commit();
    void abandon();
    // The load runs in a transaction of its own, which a failure rolls back.
    bool owned() const { return own_; }

  private:
    Session& session_;
    bool own_ = false;
};

// The loader of backends without a bulk path: one prepared insert, run per
// row, inside one transaction of its own unless the session has one.
class StatementLoader : public BulkLoader {
  public:
    StatementLoader(Session& session, QString qualifiedTable, std::vector<Col> columns);
    ~StatementLoader() override;
    void begin() override;
    qint64 finish() override;

  protected:
    void addRow(std::span<const Value> row) override;

  private:
    void abandon();
    Session& session_;
    QString table_;
    std::unique_ptr<Statement> insert_;
    OwnTransaction transaction_;
};

}  // namespace kestrava::db::detail
