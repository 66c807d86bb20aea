// SQLite backend over libsqlite3.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>

#include "platform/db/backend.h"

namespace kestrava::db::detail {
namespace {

class SqliteSession;

// The error of the connection's last failed call.
Error lastError(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    return std::move(Error(QString::fromUtf8(sqlite3_errmsg(db)), {}, code)
                         .setDiskFull((code & 0xff) == SQLITE_FULL)
                         .setRefusesWrites((code & 0xff) == SQLITE_READONLY));
}

[[noreturn]] void fail(sqlite3* db, int rc) {
    if (db)
        throw lastError(db);
    throw Error(QString::fromUtf8(sqlite3_errstr(rc)), {}, rc);
}

// The library's memory statistics take a process-wide lock at every
// allocation and free; nothing in the process reads them (no soft heap
// limit, no memory status), so they are off. Set as the program starts,
// before any thread can use the library: later the library refuses it,
// and nothing changes.
[[maybe_unused]] const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// How long a connection waits for another's lock.
constexpr int kBusyTimeoutMs = 5000;

// Cancels a step once the statement's command time-out has passed.
struct Deadline {
    QElapsedTimer timer;
    qint64 limitMs = 0;
};

int checkDeadline(void* p) {
    auto* d = static_cast<Deadline*>(p);
    return d->timer.elapsed() > d->limitMs ? 1 : 0;
}

// Whether a value is bound from its encoded bytes rather than as a number.
bool boundAsBytes(const Value& v) {
    const Value::Type t = v.type();
    return t != Value::Type::Integer && t != Value::Type::Float && t != Value::Type::Boolean;
}

// A value a load writes into its buffer to bind it: neither a number nor
// bytes it holds already.
bool writtenForLoad(const Value& v) {
    return boundAsBytes(v) && v.type() != Value::Type::Bytes && v.heldUtf8().isNull();
}

// Binds parameter `index` (from 1); texts and blobs without a copy, so
// `data` must stay until the statement is reset.
void bindOne(sqlite3* db, sqlite3_stmt* stmt, int index, const Value& v, const char* data,
             sqlite3_uint64 size) {
    int rc = SQLITE_OK;
    switch (v.type()) {
        case Value::Type::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case Value::Type::Integer:
            rc = sqlite3_bind_int64(stmt, index, v.toInteger());
            break;
        case Value::Type::Float:
            rc = sqlite3_bind_double(stmt, index, v.toFloat());
            break;
        case Value::Type::Boolean:
            rc = sqlite3_bind_int(stmt, index, v.toBoolean());
            break;
        case Value::Type::Bytes:
            rc = sqlite3_bind_blob64(stmt, index, data, size, SQLITE_STATIC);
            break;
        default:
            rc = sqlite3_bind_text64(stmt, index, data, size, SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        fail(db, rc);
}

class SqliteSession : public Session {
  public:
    explicit SqliteSession(sqlite3* db, bool unicode) : db_(db), unicode_(unicode) {}
    // sqlite3_interrupt may come from any thread while the handle is open.
    void cancel() override { sqlite3_interrupt(db_); }
    ~SqliteSession() override {
        slot_.closeActive();
        sqlite3_close_v2(db_);
    }
    Provider provider() const override { return Provider::SQLite; }
    std::unique_ptr<Statement> prepare(const QString& sql,
                                       Markers markers = Markers::Named) override;
    void begin() override { run("begin"); }
    void commit() override {
        // The busy handler is not called where waiting could deadlock (a
        // reader that wants to write); such a commit is tried again while
        // the busy time-out lasts.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            slot_.closeActive();
            const int rc = sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                return;
            if ((rc & 0xff) != SQLITE_BUSY || sqlite3_get_autocommit(db_) ||
                waited.elapsed() >= kBusyTimeoutMs)
                fail(db_, rc);
            sqlite3_sleep(10);
        }
    }
    void rollback() override {
        // SQLite may have rolled back by itself (a full disk).
        if (sqlite3_get_autocommit(db_))
            return;
        run("rollback");
    }
    bool inTransaction() const override { return !sqlite3_get_autocommit(db_); }
    std::vector<TableInfo> tables(const TableQuery& query) override;
    std::vector<ColumnInfo> columns(const QString& schema, const QString& table) override;
    std::vector<ProcedureInfo> procedures(const QString&) override { return {}; }
    std::unique_ptr<BulkLoader> loader(const QString& schema, const QString& table) override;

    sqlite3* db() const { return db_; }
    bool unicode() const { return unicode_; }
    CursorSlot& slot() { return slot_; }

    void run(const char* sql) {
        slot_.closeActive();
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(db_, rc);
    }

  private:
    sqlite3* db_;
    bool unicode_;
    CursorSlot slot_;
};

class SqliteStatement;

class SqliteCursor : public Cursor {
  public:
    SqliteCursor(SqliteSession& session, sqlite3_stmt* stmt, int firstRc, Deadline* deadline)
        : session_(session),
          stmt_(stmt),
          pendingFirst_(firstRc == SQLITE_ROW),
          deadline_(deadline) {
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i)
            columns_.push_back(describe(i));
    }
    ~SqliteCursor() override { close(); }

    bool next() override {
        if (!stmt_)
            return false;
        if (pendingFirst_) {
            pendingFirst_ = false;
            return true;
        }
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            close();
            return false;
        }
        Error e = lastError(session_.db());
        close();
        throw e;
    }
    bool isNull(int i) const override { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    QString text(int i) const override {
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_NULL:
                return {};
            case SQLITE_INTEGER:
                return QString::number(sqlite3_column_int64(stmt_, i));
            case SQLITE_FLOAT:
                return QString::number(sqlite3_column_double(stmt_, i), 'g',
                                       QLocale::FloatingPointShortest);
            case SQLITE_BLOB:
                return bytesAsText(bytes(i));
            default: {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
            }
        }
    }
    QByteArray bytes(int i) const override {
        if (sqlite3_column_type(stmt_, i) == SQLITE_BLOB) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            return QByteArray(p, sqlite3_column_bytes(stmt_, i));
        }
        return text(i).toUtf8();
    }
    void close() override {
        if (!stmt_)
            return;
        sqlite3_reset(stmt_);
        sqlite3_progress_handler(session_.db(), 0, nullptr, nullptr);
        stmt_ = nullptr;
        deadline_ = nullptr;
        session_.slot().vacate(this);
    }

  private:
    Column describe(int i) const {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        const char* decl = sqlite3_column_decltype(stmt_, i);
        const QString declared = decl ? QString::fromUtf8(decl) : QString();
        splitDeclaredType(declared, &c.typeName, &c.precision, &c.scale);
        c.fieldClass = fieldClassFromTypeName(declared, session_.unicode());
        // An expression ("count(*)") declares no type: its first value's
        // storage class tells what it holds.
        if (!decl && pendingFirst_) {
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER:
                    c.fieldClass = FieldClass::LargeInt;
                    break;
                case SQLITE_FLOAT:
                    c.fieldClass = FieldClass::Float;
                    break;
                case SQLITE_TEXT:
                    c.fieldClass = session_.unicode() ? FieldClass::WideString : FieldClass::String;
                    break;
                default:
                    break;
            }
        }
        if (c.fieldClass == FieldClass::String || c.fieldClass == FieldClass::WideString) {
            c.size = c.precision;
            c.precision = 0;
        }
        const char* table = sqlite3_column_table_name(stmt_, i);
        const char* origin = sqlite3_column_origin_name(stmt_, i);
        int notNull = 0;
        if (table && origin &&
            sqlite3_table_column_metadata(session_.db(), sqlite3_column_database_name(stmt_, i),
                                          table, origin, nullptr, nullptr, &notNull, nullptr,
                                          nullptr) == SQLITE_OK)
            c.nullable = notNull ? Nullability::NotNull : Nullability::Nullable;
        return c;
    }

    SqliteSession& session_;
    sqlite3_stmt* stmt_;
    bool pendingFirst_;
    Deadline* deadline_;
};

class SqliteStatement : public Statement {
  public:
    SqliteStatement(SqliteSession& session, const QString& sql, Markers markers)
        : session_(session) {
        ParsedSql parsed = statementText(sql, markers, Placeholder::QuestionNumber, false);
        text_ = parsed.text;
        names_ = parsed.names;
        values_.resize(names_.size());
        session_.slot().closeActive();
        const QByteArray utf8 = text_.toUtf8();
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(session_.db(), utf8.constData(), int(utf8.size()), &stmt_, &tail);
        if (rc != SQLITE_OK)
            fail(session_.db(), rc);
        // Markers::None may carry a script; what follows the first statement
        // runs after it.
        if (markers == Markers::None && tail)
            rest_ = QByteArray(tail).trimmed();
    }
    ~SqliteStatement() override {
        session_.slot().closeOwnedBy(this);
        sqlite3_finalize(stmt_);
    }

    std::unique_ptr<Cursor> open() override {
        const int rc = start();
        auto c = std::make_unique<SqliteCursor>(session_, stmt_, rc, &deadline_);
        if (rc == SQLITE_DONE)
            c->close();
        else
            session_.slot().claim(c.get(), this);
        return c;
    }

    qint64 execute() override {
        const int rc = start();
        sqlite3_reset(stmt_);
        sqlite3_progress_handler(session_.db(), 0, nullptr, nullptr);
        (void)rc;
        qint64 changed = sqlite3_changes64(session_.db());
        if (!rest_.isEmpty()) {
            const int r = sqlite3_exec(session_.db(), rest_.constData(), nullptr, nullptr, nullptr);
            if (r != SQLITE_OK)
                fail(session_.db(), r);
            changed = sqlite3_changes64(session_.db());
        }
        return changed;
    }

    QString sql() const override { return text_; }

  private:
    // Binds and takes the first step; SQLITE_ROW or SQLITE_DONE.
    int start() {
        session_.slot().closeActive();
        sqlite3_reset(stmt_);
        bindAll();
        if (timeout_ > 0) {
            deadline_.timer.start();
            deadline_.limitMs = qint64(timeout_) * 1000;
            sqlite3_progress_handler(session_.db(), 1000, checkDeadline, &deadline_);
        }
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Error e = lastError(session_.db());
            sqlite3_reset(stmt_);
            sqlite3_progress_handler(session_.db(), 0, nullptr, nullptr);
            throw e;
        }
        return rc;
    }

    // Every parameter is bound on each run. Texts and blobs are bound without
    // a copy from the statement's buffer, which is only rewritten here, after
    // the reset that ends their use.
    void bindAll() {
        encoded_.encode(values_, boundAsBytes);
        for (size_t i = 0; i < values_.size(); ++i)
            bindOne(session_.db(), stmt_, int(i) + 1, values_[i], encoded_.data(i),
                    sqlite3_uint64(encoded_.size(i)));
    }

    SqliteSession& session_;
    QString text_;
    QByteArray rest_;
    sqlite3_stmt* stmt_ = nullptr;
    Deadline deadline_;
    EncodedValues encoded_;
};

// One insert prepared straight on the connection and run per row, so that a
// refused row fails its own addRow. Each row is bound from the loader's
// reused buffer, without the generic statement's copy of the values.
class SqliteLoader : public BulkLoader {
  public:
    SqliteLoader(SqliteSession& session, QString qualifiedTable, std::vector<Col> columns)
        : session_(session), table_(std::move(qualifiedTable)), transaction_(session) {
        columns_ = std::move(columns);
    }
    ~SqliteLoader() override { abandon(); }

    void begin() override {
        // Prepared once for the pieces of a load: a piece is often a few
        // hundred rows, and preparing costs as much as some of them.
        // A column removed since makes it anew.
        if (insert_ && preparedColumns_ != columns_.size())
            finalize();
        if (!insert_)
            prepareInsert();
        transaction_.begin();
    }

    qint64 finish() override {
        flushPending();
        if (insert_)
            sqlite3_reset(insert_);
        transaction_.commit();
        return rows_;
    }

  protected:
    void addRow(std::span<const Value> row) override {
        if (!insert_)
            throw Error(QStringLiteral("The load was not begun or has failed"));
        session_.slot().closeActive();
        // The UTF-8 a value holds and a blob's bytes are bound from there;
        // the other values that go as bytes are written into the loader's
        // buffer, which has room for all of them first, so that it does not
        // move under the texts bound before.
        qsizetype room = 0;
        for (const Value& v : row) {
            if (writtenForLoad(v))
                room += v.maxBytes();
        }
        if (room > qsizetype(written_.size()))
            written_.resize(std::size_t(room));
        char* out = written_.data();
        for (size_t i = 0; i < row.size(); ++i) {
            const Value& v = row[i];
            const int index = int(i) + 1;
            int rc = SQLITE_OK;
            switch (v.type()) {
                case Value::Type::Null:
                    rc = sqlite3_bind_null(insert_, index);
                    break;
                case Value::Type::Integer:
                    rc = sqlite3_bind_int64(insert_, index, v.toInteger());
                    break;
                case Value::Type::Float:
                    rc = sqlite3_bind_double(insert_, index, v.toFloat());
                    break;
                case Value::Type::Boolean:
                    rc = sqlite3_bind_int(insert_, index, v.toBoolean());
                    break;
                case Value::Type::Bytes: {
                    // Shares the value's bytes, which stay until the step.
                    const QByteArray bytes = v.toBytes();
                    rc = sqlite3_bind_blob64(insert_, index, bytes.constData(),
                                             sqlite3_uint64(bytes.size()), SQLITE_STATIC);
                    break;
                }
                default: {
                    QByteArrayView text = v.heldUtf8();
                    if (text.isNull()) {
                        char* const end = v.writeTo(out);
                        text = QByteArrayView(out, end - out);
                        out = end;
                    }
                    // An empty text is bound as one, never as null.
                    rc = sqlite3_bind_text64(insert_, index, text.data() ? text.data() : "",
                                             sqlite3_uint64(text.size()), SQLITE_STATIC,
                                             SQLITE_UTF8);
                }
            }
            if (rc != SQLITE_OK) {
                Error e = lastError(session_.db());
                abandon();
                throw e;
            }
        }
        const int rc = sqlite3_step(insert_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            Error e = lastError(session_.db());
            abandon();
            throw e;
        }
        sqlite3_reset(insert_);
    }

  private:
    void prepareInsert() {
        QStringList names, markers;
        for (size_t i = 0; i < columns_.size(); ++i) {
            names << session_.quoteIdentifier(columns_[i].name);
            markers << QStringLiteral("?%1").arg(i + 1);
        }
        const QByteArray sql =
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table_, names.join(QLatin1String(", ")), markers.join(QLatin1String(", ")))
                .toUtf8();
        session_.slot().closeActive();
        const int rc =
            sqlite3_prepare_v2(session_.db(), sql.constData(), int(sql.size()), &insert_, nullptr);
        if (rc != SQLITE_OK) {
            Error e = lastError(session_.db());
            finalize();
            throw e;
        }
        preparedColumns_ = columns_.size();
    }
    void finalize() {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
    }
    void abandon() {
        finalize();
        transaction_.abandon();
    }

    SqliteSession& session_;
    QString table_;
    sqlite3_stmt* insert_ = nullptr;
    size_t preparedColumns_ = 0;
    OwnTransaction transaction_;
    std::vector<char> written_;
};

std::unique_ptr<Statement> SqliteSession::prepare(const QString& sql, Markers markers) {
    return std::make_unique<SqliteStatement>(*this, sql, markers);
}

std::vector<TableInfo> SqliteSession::tables(const TableQuery& query) {
    std::vector<TableInfo> out;
    auto st =
        prepare(QStringLiteral("select name, type from sqlite_master "
                               "where type in ('table', 'view') order by name"));
    auto c = st->open();
    while (c->next()) {
        TableInfo t;
        t.name = c->text(0);
        t.kind = c->text(1) == QLatin1String("view") ? TableKind::View : TableKind::Table;
        if (t.name.startsWith(QLatin1String("sqlite_")))
            t.kind = t.kind == TableKind::View ? TableKind::SystemView : TableKind::SystemTable;
        if (tableWanted(t, query))
            out.push_back(t);
    }
    if (query.systemTables)
        out.push_back({{}, QStringLiteral("sqlite_master"), TableKind::SystemTable});
    return out;
}

std::vector<ColumnInfo> SqliteSession::columns(const QString& schema, const QString& table) {
    std::vector<ColumnInfo> out;
    const QString prefix =
        schema.isEmpty() ? QString() : quoteIdentifier(schema) + QLatin1Char('.');
    auto st = prepare(QStringLiteral("pragma %1table_info(%2)").arg(prefix, quoteIdentifier(table)),
                      Markers::None);
    auto c = st->open();
    while (c->next()) {
        ColumnInfo col;
        col.position = c->text(0).toInt() + 1;
        col.name = c->text(1);
        splitDeclaredType(c->text(2), &col.typeName, &col.precision, &col.scale);
        const FieldClass fc = fieldClassFromTypeName(c->text(2), false);
        if (fc == FieldClass::String) {
            col.length = col.precision;
            col.precision = 0;
        }
        col.nullable = c->text(3) == QLatin1String("0");
        if (!c->isNull(4))
            col.defaultValue = c->text(4);
        col.keyPosition = c->text(5).toInt();
        out.push_back(col);
    }
    return out;
}

std::unique_ptr<BulkLoader> SqliteSession::loader(const QString& schema, const QString& table) {
    return std::make_unique<SqliteLoader>(*this, qualifiedName(*this, schema, table),
                                          loaderColumns(*this, schema, table));
}

}  // namespace

std::unique_ptr<Session> openSqlite(const ConnectionSettings& s) {
    const QString path = s.database;
    if (path.isEmpty())
        throw Error(QStringLiteral("No SQLite database file given"));
    // A session belongs to one thread at a time, so the connection needs no
    // lock of its own around every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (s.specificOptions.flag(QStringLiteral("SQLite.CreateIfMissing")))
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error e(QStringLiteral("%1: %2").arg(QString::fromUtf8(sqlite3_errmsg(db)), path), {}, rc);
        sqlite3_close_v2(db);
        throw e;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::make_unique<SqliteSession>(
        db, s.specificOptions.flag(QStringLiteral("SQLite.UseUnicode")));
}

}  // namespace kestrava::db::detail
