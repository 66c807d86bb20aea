// The session over the ODBC call layer (dbclients/odbc): OLE DB data sources of
// the ODBC bridge provider and of the SQL Server providers, and the BDE's
// ODBC drivers.
//
// Markers become "?" per use; each run binds every slot from its
// parameter's value, typed by the value (and, for a null, by the
// parameter's type). Values are read whole with SQLGetData, column by
// column, so one row is held at a time.
#include <sql.h>

#include <QDate>
#include <QTime>
#include <array>
#include <limits>
#include <mutex>

#include "dbclients/dbaccess/dbaccess_session.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "dbclients/odbc/odbc_statements.h"
#include "dbclients/odbc/odbc_values.h"
#include "platform/db/backend.h"

namespace kestrava::dbaccess {

namespace {

// Runs SQL over ODBC handles and turns driver failures into db::Error. ODBCSession owns the
// environment and connection handles, so it must outlive the statements it prepares. An
// ODBCStatement prepares once, then binds its parameters and executes on each run; open() gives an
// ODBCCursor that fetches over the same statement handle, so a statement has one live result at a
// time, and the two objects tell each other when one goes away. The handle being executed or
// fetched is published in RunningStatement, which the session shares with its statements and
// cursors so that another thread can cancel.
[[noreturn]] void ThrowODBC(SQLHANDLE handle, SQLSMALLINT type, const QString& description = {}) {
    // Diagnostics belong to the handle and are replaced by the next ordinary ODBC call on it, so
    // they are read before anything else touches it. The first record supplies the state and the
    // native error; without a record these are an empty text and 0.
    const std::vector<ODBCDiagnosticCode> codes = ODBCDiagnosticCodes(handle, type);
    const QString text = (description + ODBCDiagnostics(handle, type)).trimmed();
    throw db::Error(text, codes.empty() ? QString() : codes.front().state,
                    codes.empty() ? 0 : int(codes.front().nativeError));
}

// For helpers that have already collected the message as text; the error then carries no separate
// state or native code.
[[noreturn]] void ThrowText(const QString& error) {
    throw db::Error(error.trimmed());
}

// The class of a result column, as the data-set components give it: exact
// numbers of at most 18 digits and 4 decimal places are BCD fields.
db::FieldClass FieldClassOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_GUID:
            return db::FieldClass::String;
        case SQL_LONGVARCHAR:
            return db::FieldClass::Memo;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            return db::FieldClass::WideString;
        case SQL_WLONGVARCHAR:
            return db::FieldClass::WideMemo;
        case SQL_TINYINT:
        case SQL_SMALLINT:
            return db::FieldClass::SmallInt;
        case SQL_INTEGER:
            return db::FieldClass::Integer;
        case SQL_BIGINT:
            return db::FieldClass::LargeInt;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return db::FieldClass::Float;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            // DECIMAL(18,4) is Bcd, while DECIMAL(19,4) and DECIMAL(18,5) are FmtBcd.
            return size <= 18 && digits <= 4 ? db::FieldClass::Bcd : db::FieldClass::FmtBcd;
        case SQL_BIT:
            return db::FieldClass::Boolean;
        case SQL_TYPE_DATE:
        // The older ODBC 2 code is accepted beside the ODBC 3 one, here and for times and
        // timestamps.
        case SQL_DATE:
            return db::FieldClass::Date;
        case SQL_TYPE_TIME:
        case SQL_TIME:
        case -154:  // SQL Server's time(n)
            return db::FieldClass::Time;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return db::FieldClass::DateTime;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return db::FieldClass::Blob;
        // A type not listed is presented as wide text, and its values are read the same way as
        // those of other non-binary columns.
        default:
            return db::FieldClass::WideString;
    }
}

// Drivers can report very large sizes for unbounded columns: 4294967295 becomes 2147483647 instead
// of turning negative.
int Clamp(SQLULEN v) {
    return v > SQLULEN(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
}

// The statement handle the session's thread is inside (running or
// fetching), so that another thread can cancel it; the handle is not freed
// while a cancel holds it.
class RunningStatement {
  public:
    // SQLCancel runs under the lock, so a Scope that ends meanwhile on the session's thread waits
    // in Set until the call has returned. With no handle published the request does nothing, and
    // it is not kept for a later statement.
    void Cancel() {
        std::lock_guard lock(mutex_);
        if (stmt_) {
            ODBC().SQLCancel(stmt_);
        }
    }

    class Scope {
      public:
        // Scopes must not be nested: the end of one clears the handle and does not restore an
        // earlier one.
        Scope(RunningStatement& running, SQLHSTMT stmt) : running_(running) { running_.Set(stmt); }
        ~Scope() { running_.Set(SQL_NULL_HSTMT); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        RunningStatement& running_;
    };

  private:
    void Set(SQLHSTMT stmt) {
        std::lock_guard lock(mutex_);
        stmt_ = stmt;
    }

    std::mutex mutex_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

class ODBCStatement;

// Forward-only reader over the result of one run. The statement handle is borrowed: closing the
// cursor discards the remaining rows but leaves the prepared statement ready for another run.
class ODBCCursor : public db::Cursor {
  public:
    ODBCCursor(SQLHSTMT stmt, ODBCStatement* owner, RunningStatement& running);
    ~ODBCCursor() override;

    bool next() override {
        if (!stmt_) {
            return false;
        }
        // Held for the whole row, so a cancel can also reach the reading of long values after the
        // fetch itself.
        const RunningStatement::Scope inside(running_, stmt_);
        const SQLRETURN r = ODBC().SQLFetch(stmt_);
        if (r == SQL_NO_DATA) {
            // close() clears stmt_, so further calls return false without asking the driver. The
            // values of the last row stay readable.
            close();
            return false;
        }
        if (!ODBCSucceeded(r)) {
            ThrowODBC(stmt_, SQL_HANDLE_STMT);
        }
        // Columns are read from left to right because many drivers let SQLGetData move only
        // forward within a row. ODBC counts columns from 1, the vectors from 0.
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            bool isNull = false;
            if (!ReadLongODBCValue(stmt_, SQLUSMALLINT(i + 1), binary_[i], values_[i], isNull)) {
                ThrowODBC(stmt_, SQL_HANDLE_STMT);
            }
            nulls_[i] = isNull;
        }
        return true;
    }

    bool isNull(int i) const override { return nulls_.at(std::size_t(i)); }
    QString text(int i) const override { return values_.at(std::size_t(i)); }
    // Binary columns keep one byte per character, so Latin-1 gives the bytes back unchanged; UTF-8
    // would make two bytes of 0xE9. Text columns are encoded as UTF-8.
    QByteArray bytes(int i) const override {
        return binary_.at(std::size_t(i)) ? values_[std::size_t(i)].toLatin1()
                                          : values_[std::size_t(i)].toUtf8();
    }
    void close() override;

    // The statement went away first.
    void Orphan() {
        // With both pointers cleared, the cursor's destructor neither touches the freed handle nor
        // calls back into the destroyed statement, and next() returns false.
        stmt_ = SQL_NULL_HSTMT;
        owner_ = nullptr;
    }

  private:
    SQLHSTMT stmt_;
    ODBCStatement* owner_;
    RunningStatement& running_;
    std::vector<bool> binary_;
    std::vector<bool> nulls_;
    std::vector<QString> values_;
};

class ODBCStatement : public Statement {
  public:
    ODBCStatement(SQLHDBC dbc, const QString& sql, RunningStatement& running) : running_(running) {
        text_ = sql;
        const db::detail::ParsedSql parsed =
            db::detail::parseMarkers(sql, db::detail::Placeholder::Question, false);
        for (const QString& name : parsed.names) {
            params_.push_back({name, ParamType::Unknown, db::Value()});
        }
        // Maps each "?" to an index in params_. If both markers of a statement stand for parameter
        // 0, slots_ is {0, 0} and one value is bound twice.
        slots_ = parsed.slotNames;
        QString error;
        if (!ODBCPrepare(dbc, stmt_, parsed.text, error)) {
            ThrowText(error);
        }
    }

    ~ODBCStatement() override {
        // The cursor belongs to the caller and may outlive the statement, so it is cut off before
        // the handle is freed.
        if (cursor_) {
            cursor_->Orphan();
        }
        FreeODBCStatement(stmt_);
    }

    std::unique_ptr<db::Cursor> open() override {
        Run();
        auto cursor = std::make_unique<ODBCCursor>(stmt_, this, running_);
        // A plain pointer, as the caller owns the cursor. It is stored after construction, since
        // the constructor can throw and must not leave a dangling pointer here.
        cursor_ = cursor.get();
        return cursor;
    }

    qint64 execute() override {
        Run();
        // -1 stands for an unknown count, also when the driver cannot give one. The count is read
        // before SQL_CLOSE ends the result it belongs to.
        SQLLEN rows = -1;
        if (!ODBCSucceeded(ODBC().SQLRowCount(stmt_, &rows))) {
            rows = -1;
        }
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }

    void CursorGone(ODBCCursor* c) {
        // An older cursor may be destroyed after a later open() has registered a new one; the
        // comparison keeps it from clearing the newer pointer.
        if (cursor_ == c) {
            cursor_ = nullptr;
        }
    }

  private:
    // The driver is given the addresses of both the data and the indicator and reads them at
    // SQLExecute, so a bound slot must neither move nor change before then.
    struct Slot {
        QByteArray data;
        SQLLEN indicator = 0;
    };

    // Shared path of open() and execute(): end the previous result, set the timeout, bind,
    // execute. The order matters, as a statement with an open result cannot be executed again.
    void Run() {
        // The previous cursor is closed through its own method so that it forgets the handle;
        // otherwise its next() would fetch rows of the new run.
        if (cursor_) {
            cursor_->close();
        }
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
        // Drops the old bindings while the buffers they point to still exist; the assignment to
        // buffers_ below releases those buffers.
        ODBC().SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        // A timeout of 0 means no limit, so a driver that refuses the attribute matters only when
        // a limit was asked for.
        if (!ODBCSucceeded(ODBC().SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                                                  reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)),
                                                  0)) &&
            timeout_ > 0) {
            ThrowODBC(stmt_, SQL_HANDLE_STMT);
        }
        // Sized once before the loop: growing the vector while binding would move slots whose
        // addresses the driver already holds.
        buffers_.assign(slots_.size(), Slot());
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            Bind(SQLUSMALLINT(s + 1), params_[std::size_t(slots_[s])], buffers_[s]);
        }
        // The scope ends with the lambda, so a cancel from another thread no longer reaches the
        // handle while the diagnostics are read below.
        const SQLRETURN r = [&] {
            const RunningStatement::Scope inside(running_, stmt_);
            return ODBC().SQLExecute(stmt_);
        }();
        // SQL_NO_DATA is no failure here: ODBC 3 returns it for an UPDATE or DELETE that matched
        // no rows.
        if (r != SQL_NO_DATA && !ODBCResultPasses(r, stmt_, SQL_HANDLE_STMT, nullptr)) {
            ThrowODBC(stmt_, SQL_HANDLE_STMT);
        }
    }

    // The SQL type a null of `type` is bound as.
    static SQLSMALLINT NullType(ParamType type) {
        // A null has no value to take a type from, so the declared parameter type decides. Types
        // without a case, Unknown among them, go out as SQL_VARCHAR.
        switch (type) {
            case ParamType::Integer:
                return SQL_INTEGER;
            case ParamType::Float:
                return SQL_DOUBLE;
            case ParamType::WideString:
                return SQL_WVARCHAR;
            case ParamType::DateTime:
                return SQL_TYPE_TIMESTAMP;
            case ParamType::Blob:
                return SQL_LONGVARBINARY;
            default:
                return SQL_VARCHAR;
        }
    }

    // Copies a fixed-size value into the slot as raw bytes, so T must be a plain C type or struct
    // whose layout matches the C type named in the binding.
    template <class T>
    static void Put(Slot& slot, const T& v) {
        slot.data = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
        slot.indicator = SQLLEN(sizeof v);
    }

    // Binds one marker. The value's own type picks the C and SQL types; the declared type p.type
    // matters just for nulls and for the choice between narrow and wide text.
    void Bind(SQLUSMALLINT no, const Param& p, Slot& slot) {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = NullType(p.type);
        // At least 1, because drivers may reject a column size of 0 for character and binary
        // types; this also covers nulls and empty values.
        SQLULEN size = 1;
        SQLSMALLINT digits = 0;
        const db::Value& v = p.value;
        switch (v.type()) {
            case db::Value::Type::Null:
                slot.indicator = SQL_NULL_DATA;
                if (sqlType == SQL_TYPE_TIMESTAMP) {
                    // The same size and digits as for a real timestamp below: "yyyy-mm-dd
                    // hh:mm:ss.fff" has 23 characters, 3 of them decimals.
                    size = 23;
                    digits = 3;
                }
                break;
            case db::Value::Type::Integer:
                // The narrower type is used where the value fits: 2147483647 goes as SQL_INTEGER,
                // 2147483648 as SQL_BIGINT.
                if (v.toInteger() >= std::numeric_limits<SQLINTEGER>::min() &&
                    v.toInteger() <= std::numeric_limits<SQLINTEGER>::max()) {
                    cType = SQL_C_SLONG;
                    sqlType = SQL_INTEGER;
                    Put(slot, SQLINTEGER(v.toInteger()));
                } else {
                    cType = SQL_C_SBIGINT;
                    sqlType = SQL_BIGINT;
                    Put(slot, SQLBIGINT(v.toInteger()));
                }
                break;
            case db::Value::Type::Float:
                cType = SQL_C_DOUBLE;
                sqlType = SQL_DOUBLE;
                Put(slot, v.toFloat());
                break;
            case db::Value::Type::Boolean:
                cType = SQL_C_BIT;
                sqlType = SQL_BIT;
                Put(slot, static_cast<unsigned char>(v.toBoolean() ? 1 : 0));
                break;
            case db::Value::Type::Date: {
                const QDate d = v.toDate();
                cType = SQL_C_TYPE_DATE;
                sqlType = SQL_TYPE_DATE;
                size = 10;
                Put(slot, SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()),
                                          SQLUSMALLINT(d.day())});
                break;
            }
            case db::Value::Type::Time: {
                const QTime t = v.toTime();
                cType = SQL_C_TYPE_TIME;
                sqlType = SQL_TYPE_TIME;
                size = 8;
                // The ODBC time structure holds whole seconds, so milliseconds are not sent.
                Put(slot, SQL_TIME_STRUCT{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()),
                                          SQLUSMALLINT(t.second())});
                break;
            }
            case db::Value::Type::DateTime: {
                const QDate d = v.toDate();
                const QTime t = v.toTime();
                cType = SQL_C_TYPE_TIMESTAMP;
                sqlType = SQL_TYPE_TIMESTAMP;
                size = 23;
                digits = 3;
                // The fraction is counted in nanoseconds: 250 ms becomes 250000000. With three
                // digits declared, whole milliseconds fit exactly.
                Put(slot, SQL_TIMESTAMP_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()),
                                               SQLUSMALLINT(d.day()), SQLUSMALLINT(t.hour()),
                                               SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                               SQLUINTEGER(t.msec()) * 1000000u});
                break;
            }
            case db::Value::Type::Bytes:
                cType = SQL_C_BINARY;
                sqlType = SQL_LONGVARBINARY;
                slot.data = v.toBytes();
                slot.indicator = SQLLEN(slot.data.size());
                size = SQLULEN(std::max<qsizetype>(1, slot.data.size()));
                break;
            case db::Value::Type::Text:
            case db::Value::Type::Decimal: {
                const QString text = v.toText();
                // The buffer is measured in bytes and the column size in characters: "abc" gives 6
                // bytes and size 3. The explicit length in the indicator makes a terminator
                // unnecessary.
                slot.data = QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                       text.size() * qsizetype(sizeof(char16_t)));
                slot.indicator = SQLLEN(slot.data.size());
                size = SQLULEN(std::max<qsizetype>(1, text.size()));
                if (v.type() == db::Value::Type::Decimal) {
                    // Decimals travel as text and the database converts them, so no digits are
                    // lost through a binary float.
                    sqlType = SQL_WVARCHAR;
                } else if (p.type == ParamType::String) {
                    // 4000 characters still go as SQL_VARCHAR, 4001 as SQL_LONGVARCHAR. The data
                    // stays UTF-16 in both cases (SQL_C_WCHAR), and the driver converts it to the
                    // narrow type.
                    sqlType = text.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
                } else {
                    sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                }
                break;
            }
        }
        // The indicator is left alone, so an empty text still has length 0 and a null stays
        // SQL_NULL_DATA; the two filler bytes are not part of the value.
        if (slot.data.isEmpty()) {
            // A buffer of its own, also for an empty text or a null.
            slot.data = QByteArray(2, '\0');
        }
        const SQLRETURN r = ODBC().SQLBindParameter(
            stmt_, no, SQL_PARAM_INPUT, cType, sqlType, size, digits, slot.data.data(),
            SQLLEN(slot.data.size()), &slot.indicator);
        if (!ODBCSucceeded(r)) {
            ThrowODBC(stmt_, SQL_HANDLE_STMT, QStringLiteral("SQLBindParameter Failed:"));
        }
    }

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<int> slots_;
    std::vector<Slot> buffers_;
    // The cursor of the latest open(), not owned; null before the first one and after that cursor
    // is destroyed.
    ODBCCursor* cursor_ = nullptr;
    RunningStatement& running_;
};

ODBCCursor::ODBCCursor(SQLHSTMT stmt, ODBCStatement* owner, RunningStatement& running)
    : stmt_(stmt), owner_(owner), running_(running) {
    SQLSMALLINT count = 0;
    if (!ODBCSucceeded(ODBC().SQLNumResultCols(stmt, &count))) {
        ThrowODBC(stmt, SQL_HANDLE_STMT);
    }
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // The reported length leaves out the terminator. A name of 255 characters fits at once;
        // one of 300 enlarges the buffer to 301 and is described again.
        for (;;) {
            if (!ODBCSucceeded(ODBC().SQLDescribeColW(stmt, i, name.data(),
                                                      SQLSMALLINT(name.size()), &nameLength,
                                                      &sqlType, &size, &digits, &nullable))) {
                ThrowODBC(stmt, SQL_HANDLE_STMT);
            }
            if (std::size_t(nameLength) < name.size()) {
                break;
            }
            name.resize(std::size_t(nameLength) + 1);
        }
        db::Column c;
        c.name = FromODBCText(name.data());
        c.fieldClass = FieldClassOf(sqlType, size, digits);
        c.size = Clamp(size);
        // The column size of an exact number is its precision; DECIMAL(10,2) gives precision 10
        // and scale 2.
        if (c.fieldClass == db::FieldClass::Bcd || c.fieldClass == db::FieldClass::FmtBcd) {
            c.precision = Clamp(size);
            c.scale = digits;
        }
        c.nullable = nullable == SQL_NO_NULLS     ? db::Nullability::NotNull
                     : nullable == SQL_NULLABLE ? db::Nullability::Nullable
                                                : db::Nullability::Unknown;
        columns_.push_back(c);
        // Decides how next() reads the column and how bytes() turns it back, so it must stay in
        // step with columns_.
        binary_.push_back(c.fieldClass == db::FieldClass::Blob);
    }
    // Until the first next() each column reads as null with an empty text.
    nulls_.assign(columns_.size(), true);
    values_.assign(columns_.size(), QString());
}

ODBCCursor::~ODBCCursor() {
    // Closing comes first, while the handle is still valid; then the statement drops its pointer
    // to this cursor. After Orphan() neither step does anything.
    close();
    if (owner_) {
        owner_->CursorGone(this);
    }
}

void ODBCCursor::close() {
    if (stmt_) {
        // SQL_CLOSE ends the result but keeps the handle and its prepared text. Clearing stmt_
        // makes a second close() harmless, so it cannot end the result of a later run.
        ODBC().SQLFreeStmt(stmt_, SQL_CLOSE);
        stmt_ = SQL_NULL_HSTMT;
    }
}

class ODBCSession : public Session {
  public:
    explicit ODBCSession(const QString& connectionString) {
        try {
            LoadODBC();
        } catch (const ODBCLoadError& e) {
            throw db::Error(QString::fromLocal8Bit(e.what()));
        }
        QString error;
        if (!AllocODBCConnection(env_, dbc_, error)) {
            // The destructor does not run when a constructor throws, so the handles are released
            // by hand on both failure paths.
            FreeODBCHandles(env_, dbc_);
            ThrowText(error);
        }
        std::array<SQLWCHAR, 1024> out{};
        SQLSMALLINT outLength = 0;
        // With SQL_DRIVER_NOPROMPT the driver connects from the string alone or fails; it shows no
        // dialog, hence no window handle.
        const SQLRETURN r = ODBC().SQLDriverConnectW(
            dbc_, nullptr, ODBCText(connectionString), SQLSMALLINT(connectionString.size()),
            out.data(), SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
        if (!ODBCSucceeded(r)) {
            // Copied before the handles are freed, because the diagnostics go away with the
            // connection handle.
            const QString diagnostics = ODBCDiagnostics(dbc_, SQL_HANDLE_DBC).trimmed();
            FreeODBCHandles(env_, dbc_);
            throw db::Error(diagnostics);
        }
    }

    ~ODBCSession() override {
        if (inTransaction_) {
            // A connection inside a transaction does not disconnect.
            ODBC().SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        }
        FreeODBCHandles(env_, dbc_);
    }

    std::unique_ptr<Statement> prepare(const QString& sql) override {
        return std::make_unique<ODBCStatement>(dbc_, sql, running_);
    }

    void executeDirect(const QString& sql, int timeoutSeconds) override {
        QString error;
        if (!ODBCExecDirect(dbc_, sql, error, nullptr, timeoutSeconds)) {
            ThrowText(error);
        }
    }

    // ODBC has no call that begins a transaction: with autocommit off, the next statement opens
    // one. The flag is set only after success, as the destructor relies on it.
    void begin() override {
        QString error;
        if (!SetAutoCommitOff(dbc_, error)) {
            ThrowText(error);
        }
        inTransaction_ = true;
    }

    void commit() override { End(true); }
    void rollback() override { End(false); }
    bool inTransaction() const override { return inTransaction_; }

    void cancel() override { running_.Cancel(); }

    QString identifierQuote() const override {
        QString error;
        // A driver without quoted identifiers reports a single blank, which trimming turns into an
        // empty text.
        return GetODBCInfoText(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, error).trimmed();
    }

    // The lists come from this connection: one of their own by the data
    // source and login alone would drop the string's other attributes (the
    // database among them) and could list another database.
    QStringList tables() override {
        QStringList list;
        QString error;
        if (!GetODBCTables(dbc_, list, error, false)) {
            ThrowText(error);
        }
        return list;
    }

    QStringList procedures() override {
        QStringList list;
        QString error;
        if (!GetODBCProcedures(dbc_, list, error)) {
            ThrowText(error);
        }
        return list;
    }

    QStringList schemas() override;

    QStringList keyColumns(const QString& table) override {
        QStringList list;
        QString error;
        if (!GetODBCPrimaryKeys(dbc_, table, list, error)) {
            ThrowText(error);
        }
        return list;
    }

    std::vector<ProcedureParameter> procedureParameters(const QString& procedure) override;

    QString procedureCall(const QString& procedure, const QStringList& arguments) override {
        // The ODBC call escape, which the driver translates to its own syntax: procedure P with
        // two "?" arguments gives {CALL P(?, ?)}, and without arguments {CALL P()}.
        return QStringLiteral("{CALL ") + procedure + u'(' + arguments.join(QStringLiteral(", ")) +
               QStringLiteral(")}");
    }

  private:
    void End(bool commit) {
        QString error;
        const bool ok = commit ? ODBCCommit(dbc_, error) : ODBCRollback(dbc_, error);
        // On failure the transaction still counts as open: the caller can try rollback(), and
        // otherwise the destructor rolls back.
        if (!ok) {
            ThrowText(error);
        }
        inTransaction_ = false;
        // Must come after the commit or rollback has succeeded, since switching autocommit on
        // commits a transaction that is still open.
        ODBC().SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool inTransaction_ = false;
    // Statements and cursors hold references to this object, which is one more reason why the
    // session must outlive them.
    RunningStatement running_;
};

// A statement handle of a catalogue call, freed at the end of its scope.
struct CatalogueStatement {
    explicit CatalogueStatement(SQLHDBC dbc) {
        QString error;
        if (!AllocODBCStatement(dbc, stmt, error)) {
            ThrowText(error);
        }
    }
    ~CatalogueStatement() { FreeODBCStatement(stmt); }
    CatalogueStatement(const CatalogueStatement&) = delete;
    CatalogueStatement& operator=(const CatalogueStatement&) = delete;

    // Runs `row` on each row of the call's result; `description` names the
    // call in a failure.
    template <class F>
    void ForEachRow(const QString& description, F row) {
        // Failures are thrown while the handle is still allocated, so its diagnostics can be read;
        // unwinding then frees it through the destructor.
        for (;;) {
            const SQLRETURN r = ODBC().SQLFetch(stmt);
            if (r == SQL_NO_DATA) {
                return;
            }
            if (!ODBCSucceeded(r)) {
                ThrowODBC(stmt, SQL_HANDLE_STMT, description);
            }
            row();
        }
    }

    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// The null flag is not passed on, so callers work with the text alone: schemas() skips an empty
// one, and toInt() makes 0 of it.
QString ColumnText(SQLHSTMT stmt, SQLUSMALLINT column) {
    QString value;
    bool isNull = false;
    ReadLongODBCValue(stmt, column, false, value, isNull, 256);
    return value;
}

QStringList ODBCSession::schemas() {
    const QString description = QStringLiteral("SQLTables Failed:");
    CatalogueStatement c(dbc_);
    // The catalog call's listing of schemas: "%" as schema, empty catalog
    // and table.
    static const QString all = QStringLiteral("%");
    static const QString none;
    if (!ODBCSucceeded(ODBC().SQLTablesW(c.stmt, ODBCText(none), 0, ODBCText(all), SQL_NTS,
                                         ODBCText(none), 0, nullptr, 0))) {
        ThrowODBC(c.stmt, SQL_HANDLE_STMT, description);
    }
    QStringList list;
    c.ForEachRow(description, [&] {
        const QString schema = ColumnText(c.stmt, 2);
        // Skips rows without a schema name and repeated names, keeping the driver's order.
        if (!schema.isEmpty() && !list.contains(schema)) {
            list << schema;
        }
    });
    return list;
}

std::vector<ProcedureParameter> ODBCSession::procedureParameters(const QString& procedure) {
    QString error;
    const QString separator = [&] {
        const QString s = GetODBCInfoText(dbc_, SQL_CATALOG_NAME_SEPARATOR, error);
        // Falls back to a period when the driver names no separator, so that a qualified name can
        // still be split.
        return s.isEmpty() ? QStringLiteral(".") : s;
    }();
    const QString escape = GetODBCInfoText(dbc_, SQL_SEARCH_PATTERN_ESCAPE, error);
    const ODBCQualifiedName name = SplitODBCName(procedure, separator);
    const QString description = QStringLiteral("SQLProcedureColumns Failed:");
    CatalogueStatement c(dbc_);
    SQLHSTMT stmt = c.stmt;
    // Schema and procedure are search patterns in this call, where "_" matches any one character:
    // unescaped, GET_A would also find GETXA. The catalog is not a pattern and is passed as it is.
    const QString schema = EscapeODBCPattern(name.schema, escape);
    const QString routine = EscapeODBCPattern(name.name, escape);
    // A null pointer leaves the search unrestricted, whereas an empty text would ask for
    // procedures that have no catalog or schema.
    const auto optional = [](const QString& s) { return s.isEmpty() ? nullptr : ODBCText(s); };
    if (!ODBCSucceeded(ODBC().SQLProcedureColumnsW(
            stmt, optional(name.catalog), name.catalog.isEmpty() ? 0 : SQL_NTS, optional(schema),
            schema.isEmpty() ? 0 : SQL_NTS, ODBCText(routine), SQL_NTS, nullptr, 0))) {
        ThrowODBC(stmt, SQL_HANDLE_STMT, description);
    }
    std::vector<ProcedureParameter> list;
    c.ForEachRow(description, [&] {
        // COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS.
        const QString columnName = ColumnText(stmt, 4);
        const int columnType = ColumnText(stmt, 5).toInt();
        // Return values, pure outputs and result columns are left out, as they need no value from
        // the caller.
        if (columnType != SQL_PARAM_INPUT && columnType != SQL_PARAM_INPUT_OUTPUT) {
            return;
        }
        // The fields are read in ascending order, as SQLGetData may require; columns 7 and 9 are
        // passed over.
        const auto sqlType = SQLSMALLINT(ColumnText(stmt, 6).toInt());
        const int size = ColumnText(stmt, 8).toInt();
        const int digits = ColumnText(stmt, 10).toInt();
        ProcedureParameter& p = list.emplace_back();
        // The entry is already in the list, so a nameless first parameter becomes F1.
        p.name = columnName.isEmpty() ? QStringLiteral("F%1").arg(list.size()) : columnName;
        // Counts the listed parameters, not the driver's ordinals: for inputs A and C with an
        // output B between them, C gets position 2.
        p.position = int(list.size());
        p.dataType = FieldClassOf(sqlType, SQLULEN(size), SQLSMALLINT(digits));
        // As with BCD result fields, size holds the decimal places. Types other than these and the
        // two string classes leave size unset here.
        if (p.dataType == db::FieldClass::Bcd || p.dataType == db::FieldClass::FmtBcd) {
            p.size = digits;
            p.precision = size;
        } else if (p.dataType == db::FieldClass::String || p.dataType == db::FieldClass::WideString) {
            p.size = size;
        }
    });
    return list;
}

}  // namespace

// Connects at once, so a missing ODBC library or a refused connection shows up here as a
// db::Error.
std::unique_ptr<Session> OpenODBCSession(const QString& connectionString) {
    return std::make_unique<ODBCSession>(connectionString);
}

}  // namespace kestrava::dbaccess
