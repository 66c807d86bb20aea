// MariaDB backend over libmariadb (Connector/C) and its binary protocol.
// Results are fetched unbuffered, one row at a time; the bulk loader sends
// column-wise arrays of up to 2,000 rows per execution, each while it fills
// the next, whole numbers and dates as binary values where the column takes
// them.
#include <mysql.h>
#include <poll.h>

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/db/backend.h"

namespace kestrava::db::detail {
namespace {

// ER_DISK_FULL and ER_RECORD_FILE_FULL ("The table ... is full").
bool isDiskFull(unsigned code) {
    return code == 1021 || code == 1114;
}

// A read-only table, server (read_only) or transaction.
bool refusesWrites(unsigned code) {
    return code == 1036 || code == 1290 || code == 1792;
}

// CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED,
// ER_SERVER_SHUTDOWN, ER_CONNECTION_KILLED.
bool connectionLost(unsigned code) {
    return code == 2006 || code == 2013 || code == 2055 || code == 1053 || code == 1927;
}

Error connError(MYSQL* m) {
    return std::move(Error(QString::fromUtf8(mysql_error(m)),
                           QString::fromLatin1(mysql_sqlstate(m)), int(mysql_errno(m)))
                         .setDiskFull(isDiskFull(mysql_errno(m)))
                         .setRefusesWrites(refusesWrites(mysql_errno(m)))
                         .setConnectionLost(connectionLost(mysql_errno(m))));
}

// A failure of statement `s` on connection `m`. Some failures during a fetch
// (a lost connection, a statement time-out) leave the statement's text empty
// and put theirs on the connection; a failure is never without a text.
Error stmtError(MYSQL_STMT* s, MYSQL* m) {
    if (*mysql_stmt_error(s) != '\0')
        return std::move(Error(QString::fromUtf8(mysql_stmt_error(s)),
                               QString::fromLatin1(mysql_stmt_sqlstate(s)),
                               int(mysql_stmt_errno(s)))
                             .setDiskFull(isDiskFull(mysql_stmt_errno(s)))
                             .setRefusesWrites(refusesWrites(mysql_stmt_errno(s)))
                             .setConnectionLost(connectionLost(mysql_stmt_errno(s))));
    if (*mysql_error(m) != '\0')
        return connError(m);
    const int code = int(mysql_stmt_errno(s) ? mysql_stmt_errno(s) : mysql_errno(m));
    return std::move(
        Error(QStringLiteral("The server ended the statement without giving a reason (error %1)")
                  .arg(code),
              QString::fromLatin1(mysql_stmt_sqlstate(s)), code)
            .setConnectionLost(connectionLost(unsigned(code))));
}

bool isTemporal(enum_field_types t) {
    return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_TIME ||
           t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP;
}

bool isFloating(enum_field_types t) {
    return t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE;
}

bool isBinary(const MYSQL_FIELD& f) {
    return f.charsetnr == 63 && (f.type == MYSQL_TYPE_BLOB || f.type == MYSQL_TYPE_TINY_BLOB ||
                                 f.type == MYSQL_TYPE_MEDIUM_BLOB ||
                                 f.type == MYSQL_TYPE_LONG_BLOB || f.type == MYSQL_TYPE_STRING ||
                                 f.type == MYSQL_TYPE_VAR_STRING || f.type == MYSQL_TYPE_BIT);
}

QString typeName(const MYSQL_FIELD& f) {
    const bool bin = f.charsetnr == 63;
    switch (f.type) {
        case MYSQL_TYPE_TINY:
            return QStringLiteral("TINYINT");
        case MYSQL_TYPE_SHORT:
            return QStringLiteral("SMALLINT");
        case MYSQL_TYPE_INT24:
            return QStringLiteral("MEDIUMINT");
        case MYSQL_TYPE_LONG:
            return QStringLiteral("INT");
        case MYSQL_TYPE_LONGLONG:
            return QStringLiteral("BIGINT");
        case MYSQL_TYPE_FLOAT:
            return QStringLiteral("FLOAT");
        case MYSQL_TYPE_DOUBLE:
            return QStringLiteral("DOUBLE");
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return QStringLiteral("DECIMAL");
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return QStringLiteral("DATE");
        case MYSQL_TYPE_TIME:
            return QStringLiteral("TIME");
        case MYSQL_TYPE_DATETIME:
            return QStringLiteral("DATETIME");
        case MYSQL_TYPE_TIMESTAMP:
            return QStringLiteral("TIMESTAMP");
        case MYSQL_TYPE_YEAR:
            return QStringLiteral("YEAR");
        case MYSQL_TYPE_BIT:
            return QStringLiteral("BIT");
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
            return bin ? QStringLiteral("VARBINARY") : QStringLiteral("VARCHAR");
        case MYSQL_TYPE_STRING:
            return bin ? QStringLiteral("BINARY") : QStringLiteral("CHAR");
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
            return bin ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
        case MYSQL_TYPE_JSON:
            return QStringLiteral("JSON");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

Column describe(const MYSQL_FIELD& f, bool unicode) {
    Column c;
    c.name = QString::fromUtf8(f.name);
    c.typeName = typeName(f);
    c.nullable = (f.flags & NOT_NULL_FLAG) ? Nullability::NotNull : Nullability::Nullable;
    const FieldClass str = unicode ? FieldClass::WideString : FieldClass::String;
    const FieldClass memo = unicode ? FieldClass::WideMemo : FieldClass::Memo;
    // Text lengths come in bytes of the result's utf8mb4.
    const int chars = f.charsetnr == 63 ? int(f.length) : int(f.length / 4);
    switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
            c.fieldClass = FieldClass::SmallInt;
            break;
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_YEAR:
            c.fieldClass = FieldClass::Integer;
            break;
        case MYSQL_TYPE_LONGLONG:
            c.fieldClass = FieldClass::LargeInt;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            c.fieldClass = FieldClass::Float;
            break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            c.fieldClass = FieldClass::FmtBcd;
            c.scale = int(f.decimals);
            c.precision =
                int(f.length) - (f.decimals > 0 ? 1 : 0) - ((f.flags & UNSIGNED_FLAG) ? 0 : 1);
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            c.fieldClass = FieldClass::Date;
            break;
        case MYSQL_TYPE_TIME:
            c.fieldClass = FieldClass::Time;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            c.fieldClass = FieldClass::DateTime;
            break;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
            c.fieldClass = f.charsetnr == 63 ? FieldClass::Blob : memo;
            break;
        default:
            c.fieldClass = isBinary(f) ? FieldClass::Blob : str;
            c.size = chars;
    }
    return c;
}

class MariaDbSession;

// Where one value of a result row lands.
struct OutColumn {
    enum_field_types type;
    QByteArray buffer;
    MYSQL_TIME time{};
    double number = 0;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
    bool binary = false;
};

class MariaDbCursor : public Cursor {
  public:
    MariaDbCursor(MariaDbSession& session, MYSQL_STMT* stmt, bool zeroDateAsNull,
                  bool cancelOnClose);
    ~MariaDbCursor() override { close(); }
    bool next() override;
    bool isNull(int i) const override { return out_[i].isNull || nullDate(out_[i]); }
    QString text(int i) const override;
    QByteArray bytes(int i) const override {
        const OutColumn& o = out_[i];
        if (o.binary)
            return o.buffer.left(qsizetype(o.length));
        return text(i).toUtf8();
    }
    void close() override;
    bool isOpen() const { return stmt_ != nullptr; }

  private:
    bool nullDate(const OutColumn& o) const {
        return zeroDateAsNull_ && isTemporal(o.type) && o.type != MYSQL_TYPE_TIME &&
               o.time.year == 0 && o.time.month == 0 && o.time.day == 0;
    }
    MariaDbSession& session_;
    MYSQL_STMT* stmt_;
    std::vector<OutColumn> out_;
    std::vector<MYSQL_BIND> binds_;
    bool zeroDateAsNull_;
    bool cancelOnClose_;
};

// A connected handle; throws Error with the server's message.
MYSQL* connectMariaDb(const ConnectionSettings& s);

class MariaDbSession : public Session {
  public:
    MariaDbSession(MYSQL* m, const ConnectionSettings& s)
        : m_(m),
          settings_(s),
          unicode_(s.specificOptions.flag(QStringLiteral("MySQL.UseUnicode"))),
          zeroDateAsNull_(s.specificOptions.flag(QStringLiteral("MySQL.ZeroDateAsNull"))) {}
    ~MariaDbSession() override {
        slot_.closeActive();
        mysql_close(m_);
    }
    Provider provider() const override { return Provider::MySql; }
    std::unique_ptr<Statement> prepare(const QString& sql,
                                       Markers markers = Markers::Named) override;
    void begin() override {
        query("start transaction");
        inTransaction_ = true;
    }
    void commit() override {
        inTransaction_ = false;
        query("commit");
    }
    void rollback() override {
        inTransaction_ = false;
        query("rollback");
    }
    // The server ends a transaction by itself on a deadlock.
    bool inTransaction() const override {
        unsigned status = 0;
        if (mariadb_get_infov(m_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
            return inTransaction_;
        return (status & SERVER_STATUS_IN_TRANS) != 0;
    }
    std::vector<TableInfo> tables(const TableQuery& query) override;
    std::vector<ColumnInfo> columns(const QString& schema, const QString& table) override;
    std::vector<ProcedureInfo> procedures(const QString& schema) override;
    ProcedureSignature procedure(const QString& schema, const QString& name) override;
    QStringList databases() override;
    bool takesTransactions(const QString& schema, const QString& table) override;
    std::unique_ptr<BulkLoader> loader(const QString& schema, const QString& table) override;

    void cancel() override { cancelRunningQuery(); }

    MYSQL* handle() const { return m_; }
    bool unicode() const { return unicode_; }
    bool zeroDateAsNull() const { return zeroDateAsNull_; }
    CursorSlot& slot() { return slot_; }

    // Runs a text (several statements allowed) and reads every result;
    // the rows changed by the last one.
    qint64 query(const QByteArray& sql) {
        slot_.closeActive();
        if (mysql_real_query(m_, sql.constData(), sql.size()))
            throw connError(m_);
        qint64 changed = -1;
        int status = 0;
        do {
            if (MYSQL_RES* r = mysql_store_result(m_))
                mysql_free_result(r);
            else if (mysql_field_count(m_) == 0)
                changed = qint64(mysql_affected_rows(m_));
            else
                throw connError(m_);
            status = mysql_next_result(m_);
            if (status > 0)
                throw connError(m_);
        } while (status == 0);
        return changed;
    }
    // The row the server refused of the statement refused last, from 1 (an
    // array's row, from MariaDB 10.7 on), read from its last condition when
    // that is the error: a statement that raised more warnings than the
    // server keeps may have lost it. 0 when the server does not say. The
    // variables it uses are unset again.
    qint64 refusedRow() {
        slot_.closeActive();
        // Older servers and MySQL know no row number, and the batch would
        // stop before its variables are unset.
        if (mysql_get_server_version(m_) < 100700)
            return 0;
        static const QByteArray sql =
            "get diagnostics @kestrava_conditions = number; "
            "get diagnostics condition @kestrava_conditions @kestrava_row = row_number, "
            "@kestrava_state = returned_sqlstate; "
            "select if(left(@kestrava_state, 2) in ('00', '01'), null, @kestrava_row); "
            "set @kestrava_conditions = null, @kestrava_row = null, @kestrava_state = null";
        if (mysql_real_query(m_, sql.constData(), static_cast<unsigned long>(sql.size())))
            return 0;
        qint64 row = 0;
        int status = 0;
        do {
            if (MYSQL_RES* r = mysql_store_result(m_)) {
                if (const MYSQL_ROW v = mysql_fetch_row(r); v && v[0])
                    row = QByteArray(v[0]).toLongLong();
                mysql_free_result(r);
            }
            status = mysql_next_result(m_);
        } while (status == 0);
        return row;
    }
    // Ends the statement the server is running for this session, from a
    // second connection; when that fails the rest is simply read.
    void cancelRunningQuery() {
        try {
            MYSQL* killer = connectMariaDb(settings_);
            const QByteArray sql =
                "kill query " + QByteArray::number(qulonglong(mysql_thread_id(m_)));
            mysql_real_query(killer, sql.constData(), static_cast<unsigned long>(sql.size()));
            mysql_close(killer);
        } catch (const Error&) {
        }
    }
    // Lets the loader run an execution while it makes the next rows.
    void allowNonBlocking() {
        if (nonBlocking_)
            return;
        if (mysql_options(m_, MYSQL_OPT_NONBLOCK, nullptr))
            throw Error(QStringLiteral("Out of memory"));
        nonBlocking_ = true;
    }
    void applyTimeout(int seconds) {
        slot_.closeActive();
        if (seconds == timeout_)
            return;
        query("set max_statement_time = " + QByteArray::number(seconds));
        timeout_ = seconds;
    }

  private:
    MYSQL* m_;
    ConnectionSettings settings_;
    bool unicode_;
    bool zeroDateAsNull_;
    CursorSlot slot_;
    int timeout_ = 0;
    bool nonBlocking_ = false;
};

MariaDbCursor::MariaDbCursor(MariaDbSession& session, MYSQL_STMT* stmt, bool zeroDateAsNull,
                             bool cancelOnClose)
    : session_(session),
      stmt_(stmt),
      zeroDateAsNull_(zeroDateAsNull),
      cancelOnClose_(cancelOnClose) {
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta) {
        stmt_ = nullptr;
        return;
    }
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    out_.resize(n);
    binds_.assign(n, MYSQL_BIND{});
    for (unsigned i = 0; i < n; ++i) {
        columns_.push_back(describe(fields[i], session.unicode()));
        OutColumn& o = out_[i];
        MYSQL_BIND& b = binds_[i];
        o.type = fields[i].type;
        o.binary = isBinary(fields[i]);
        b.is_null = &o.isNull;
        b.error = &o.error;
        b.length = &o.length;
        if (isTemporal(o.type)) {
            b.buffer_type = o.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : o.type;
            b.buffer = &o.time;
            b.buffer_length = sizeof o.time;
        } else if (isFloating(o.type)) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &o.number;
            b.buffer_length = sizeof o.number;
        } else {
            o.buffer.resize(256);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = o.buffer.data();
            b.buffer_length = 256;
        }
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(stmt, binds_.data()))
        throw stmtError(stmt, session.handle());
}

bool MariaDbCursor::next() {
    if (!stmt_)
        return false;
    const int rc = mysql_stmt_fetch(stmt_);
    if (rc == MYSQL_NO_DATA) {
        cancelOnClose_ = false;
        close();
        return false;
    }
    if (rc == 1) {
        Error e = stmtError(stmt_, session_.handle());
        close();
        throw e;
    }
    if (rc == MYSQL_DATA_TRUNCATED) {
        for (unsigned i = 0; i < out_.size(); ++i) {
            OutColumn& o = out_[i];
            if (!o.error || o.buffer.isEmpty())
                continue;
            // A value longer than the buffer: fetch it whole, then keep the
            // bigger buffer for the rows to come.
            o.buffer.resize(qsizetype(o.length));
            MYSQL_BIND& b = binds_[i];
            b.buffer = o.buffer.data();
            b.buffer_length = o.length;
            if (mysql_stmt_fetch_column(stmt_, &b, i, 0))
                throw stmtError(stmt_, session_.handle());
            o.error = 0;
        }
        if (mysql_stmt_bind_result(stmt_, binds_.data()))
            throw stmtError(stmt_, session_.handle());
    }
    return true;
}

QString MariaDbCursor::text(int i) const {
    const OutColumn& o = out_[i];
    if (isNull(i))
        return {};
    if (isTemporal(o.type)) {
        const MYSQL_TIME& t = o.time;
        const QString time =
            formatTimeOfDay(int(t.hour), int(t.minute), int(t.second), int(t.second_part));
        if (o.type == MYSQL_TYPE_TIME)
            return (t.neg ? QStringLiteral("-") : QString()) + time;
        const QString date = formatDate(int(t.year), int(t.month), int(t.day));
        if (o.type == MYSQL_TYPE_DATE || o.type == MYSQL_TYPE_NEWDATE)
            return date;
        return date + QLatin1Char(' ') + time;
    }
    if (isFloating(o.type))
        return QString::number(o.number, 'g', QLocale::FloatingPointShortest);
    const QByteArray raw = o.buffer.left(qsizetype(o.length));
    return o.binary ? bytesAsText(raw) : QString::fromUtf8(raw);
}

void MariaDbCursor::close() {
    if (!stmt_)
        return;
    // Stops the server sending the rest, then reads what is still on its way.
    if (cancelOnClose_)
        session_.cancelRunningQuery();
    mysql_stmt_free_result(stmt_);
    stmt_ = nullptr;
    session_.slot().vacate(this);
}

// The parameters of one execution, kept alive while it runs and reused for
// the next.
struct InBinds {
    std::vector<MYSQL_BIND> binds;
    EncodedValues data;
    std::vector<MYSQL_TIME> times;
    std::vector<qint64> ints;
    std::vector<double> doubles;
    std::vector<char> bools;

    static bool sentAsBytes(const Value& v) {
        const Value::Type t = v.type();
        return t == Value::Type::Text || t == Value::Type::Decimal || t == Value::Type::Bytes;
    }

    void fill(const std::vector<Value>& values, const std::vector<int>& slotIdx) {
        const size_t n = slotIdx.size();
        binds.assign(n, MYSQL_BIND{});
        data.encode(values, sentAsBytes);
        times.assign(n, MYSQL_TIME{});
        ints.assign(n, 0);
        doubles.assign(n, 0);
        bools.assign(n, 0);
        for (size_t k = 0; k < n; ++k) {
            const size_t index = size_t(slotIdx[k]);
            const Value& v = values[index];
            MYSQL_BIND& b = binds[k];
            switch (v.type()) {
                case Value::Type::Null:
                    b.buffer_type = MYSQL_TYPE_NULL;
                    break;
                case Value::Type::Integer:
                    ints[k] = v.toInteger();
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &ints[k];
                    break;
                case Value::Type::Float:
                    doubles[k] = v.toFloat();
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &doubles[k];
                    break;
                case Value::Type::Boolean:
                    bools[k] = v.toBoolean() ? 1 : 0;
                    b.buffer_type = MYSQL_TYPE_TINY;
                    b.buffer = &bools[k];
                    break;
                case Value::Type::Date:
                case Value::Type::Time:
                case Value::Type::DateTime: {
                    MYSQL_TIME& t = times[k];
                    if (v.type() != Value::Type::Time) {
                        int year = 0, month = 0, day = 0;
                        v.toDateParts(&year, &month, &day);
                        t.year = unsigned(year);
                        t.month = unsigned(month);
                        t.day = unsigned(day);
                    }
                    if (v.type() != Value::Type::Date) {
                        const QTime tm = v.toTime();
                        t.hour = unsigned(tm.hour());
                        t.minute = unsigned(tm.minute());
                        t.second = unsigned(tm.second());
                        t.second_part = static_cast<unsigned long>(tm.msec()) * 1000;
                    }
                    b.buffer_type = v.type() == Value::Type::Date   ? MYSQL_TYPE_DATE
                                    : v.type() == Value::Type::Time ? MYSQL_TYPE_TIME
                                                                    : MYSQL_TYPE_DATETIME;
                    t.time_type = v.type() == Value::Type::Date   ? MYSQL_TIMESTAMP_DATE
                                  : v.type() == Value::Type::Time ? MYSQL_TIMESTAMP_TIME
                                                                  : MYSQL_TIMESTAMP_DATETIME;
                    b.buffer = &t;
                    break;
                }
                default:
                    b.buffer_type = v.type() == Value::Type::Bytes     ? MYSQL_TYPE_BLOB
                                    : v.type() == Value::Type::Decimal ? MYSQL_TYPE_NEWDECIMAL
                                                                       : MYSQL_TYPE_STRING;
                    b.buffer = const_cast<char*>(data.data(index));
                    b.buffer_length = static_cast<unsigned long>(data.size(index));
            }
        }
    }
};

class MariaDbStatement : public Statement {
  public:
    MariaDbStatement(MariaDbSession& session, const QString& sql, Markers markers)
        : session_(session), markers_(markers) {
        ParsedSql parsed = statementText(sql, markers, Placeholder::Question, true);
        text_ = parsed.text;
        names_ = parsed.names;
        slots_ = parsed.slotNames;
        values_.resize(names_.size());
        session_.slot().closeActive();
        stmt_ = mysql_stmt_init(session_.handle());
        if (!stmt_)
            throw connError(session_.handle());
        const QByteArray utf8 = text_.toUtf8();
        // A script of several statements cannot be prepared; it runs as text.
        if (mysql_stmt_prepare(stmt_, utf8.constData(), static_cast<unsigned long>(utf8.size()))) {
            if (markers == Markers::None && mysql_stmt_errno(stmt_) == 1295) {
                mysql_stmt_close(stmt_);
                stmt_ = nullptr;
                return;
            }
            Error e = stmtError(stmt_, session_.handle());
            mysql_stmt_close(stmt_);
            throw e;
        }
    }
    ~MariaDbStatement() override {
        session_.slot().closeOwnedBy(this);
        if (stmt_)
            mysql_stmt_close(stmt_);
    }

    std::unique_ptr<Cursor> open() override {
        if (!stmt_)
            throw Error(QStringLiteral("A statement script has no result to read"));
        run();
        auto c = std::make_unique<MariaDbCursor>(session_, stmt_, session_.zeroDateAsNull(),
                                                 !session_.inTransaction() && isPlainQuery(text_));
        if (c->isOpen())
            session_.slot().claim(c.get(), this);
        return c;
    }

    qint64 execute() override {
        if (!stmt_) {
            session_.applyTimeout(timeout_);
            return session_.query(text_.toUtf8());
        }
        run();
        const qint64 changed =
            mysql_stmt_field_count(stmt_) == 0 ? qint64(mysql_stmt_affected_rows(stmt_)) : -1;
        mysql_stmt_free_result(stmt_);
        // A CALL sends the results of its selects and output parameters and
        // a closing status; the session can go on only when all are read.
        while (mysql_stmt_more_results(stmt_)) {
            const int status = mysql_stmt_next_result(stmt_);
            if (status > 0)
                throw stmtError(stmt_, session_.handle());
            if (status < 0)
                break;
            mysql_stmt_free_result(stmt_);
        }
        return changed;
    }

    QString sql() const override { return text_; }

  private:
    void run() {
        session_.applyTimeout(timeout_);
        if (!slots_.empty()) {
            in_.fill(values_, slots_);
            if (mysql_stmt_bind_param(stmt_, in_.binds.data()))
                throw stmtError(stmt_, session_.handle());
        }
        if (mysql_stmt_execute(stmt_))
            throw stmtError(stmt_, session_.handle());
    }

    MariaDbSession& session_;
    Markers markers_;
    QString text_;
    std::vector<int> slots_;
    MYSQL_STMT* stmt_ = nullptr;
    InBinds in_;
};

std::unique_ptr<Statement> MariaDbSession::prepare(const QString& sql, Markers markers) {
    return std::make_unique<MariaDbStatement>(*this, sql, markers);
}

bool isSystemSchema(const QString& s) {
    return s.compare(QLatin1String("information_schema"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("mysql"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("performance_schema"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0;
}

std::vector<TableInfo> MariaDbSession::tables(const TableQuery& query) {
    auto st = prepare(
        QStringLiteral("select table_schema, table_name, table_type from information_schema.tables "
                       "where (:schema = '' or table_schema = :schema) order by 1, 2"));
    st->bind(QStringLiteral("schema"), Value::text(query.schema));
    std::vector<TableInfo> out;
    auto c = st->open();
    while (c->next()) {
        TableInfo t{c->text(0), c->text(1), TableKind::Table};
        const QString type = c->text(2);
        if (type == QLatin1String("VIEW"))
            t.kind = TableKind::View;
        if (type == QLatin1String("SYSTEM VIEW") || isSystemSchema(t.schema))
            t.kind = type.endsWith(QLatin1String("VIEW")) ? TableKind::SystemView
                                                          : TableKind::SystemTable;
        if (tableWanted(t, query))
            out.push_back(t);
    }
    return out;
}

std::vector<ColumnInfo> MariaDbSession::columns(const QString& schema, const QString& table) {
    auto st = prepare(QStringLiteral(
        "select c.column_name, c.ordinal_position, upper(c.data_type), c.character_maximum_length, "
        "c.numeric_precision, c.numeric_scale, c.is_nullable, c.column_default, s.seq_in_index, "
        "c.column_type like '% unsigned%' "
        "from information_schema.columns c left join information_schema.statistics s "
        " on s.table_schema = c.table_schema and s.table_name = c.table_name "
        " and s.column_name = c.column_name and s.index_name = 'PRIMARY' "
        "where c.table_schema = coalesce(nullif(:schema, ''), database()) and c.table_name = "
        ":table "
        "order by c.ordinal_position"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    st->bind(QStringLiteral("table"), Value::text(table));
    std::vector<ColumnInfo> out;
    auto c = st->open();
    while (c->next()) {
        ColumnInfo col = catalogueColumn(*c);
        // The catalogue writes the text NULL for "no default" on nullable columns.
        if (!c->isNull(7) && c->text(7) != QLatin1String("NULL"))
            col.defaultValue = c->text(7);
        col.isUnsigned = c->text(9) == QLatin1String("1");
        out.push_back(col);
    }
    return out;
}

std::vector<ProcedureInfo> MariaDbSession::procedures(const QString& schema) {
    auto st = prepare(
        QStringLiteral("select routine_schema, routine_name from information_schema.routines "
                       "where (:schema = '' or routine_schema = :schema) order by 1, 2"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    std::vector<ProcedureInfo> out = readProcedures(*st);
    for (ProcedureInfo& p : out)
        p.system = isSystemSchema(p.schema);
    return out;
}

ProcedureSignature MariaDbSession::procedure(const QString& schema, const QString& name) {
    // A function's result is the row at position 0 (no mode); a routine
    // without parameters has one row of nulls.
    auto st = prepare(QStringLiteral(
        "select r.routine_schema, r.routine_name, r.routine_type, p.ordinal_position, "
        "p.parameter_name, p.parameter_mode, upper(p.data_type), p.character_maximum_length, "
        "p.numeric_precision, p.numeric_scale "
        "from information_schema.routines r left join information_schema.parameters p "
        " on p.specific_schema = r.routine_schema and p.specific_name = r.routine_name "
        " and p.ordinal_position > 0 "
        "where r.routine_schema = coalesce(nullif(:schema, ''), database()) "
        "and r.routine_name = :name order by p.ordinal_position"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    st->bind(QStringLiteral("name"), Value::text(name));
    ProcedureSignature sig;
    bool found = false;
    auto c = st->open();
    while (c->next()) {
        found = true;
        sig.schema = c->text(0);
        sig.name = c->text(1);
        sig.function = c->text(2) == QLatin1String("FUNCTION");
        if (c->isNull(3))
            continue;
        ParameterInfo a;
        a.position = c->text(3).toInt();
        a.name = c->text(4);
        const QString mode = c->text(5);
        a.mode = mode == QLatin1String("OUT")     ? ParameterMode::Out
                 : mode == QLatin1String("INOUT") ? ParameterMode::InOut
                                                  : ParameterMode::In;
        a.typeName = c->text(6);
        a.length = int(qMin<qint64>(c->text(7).toLongLong(), INT_MAX));
        a.precision = c->text(8).toInt();
        a.scale = c->text(9).toInt();
        sig.parameters.push_back(a);
    }
    if (!found)
        throw Error(QStringLiteral("Stored procedure %1 was not found").arg(name));
    return sig;
}

QStringList MariaDbSession::databases() {
    auto st =
        prepare(QStringLiteral("select schema_name from information_schema.schemata order by 1"));
    return readFirstColumn(*st);
}

bool MariaDbSession::takesTransactions(const QString& schema, const QString& table) {
    auto st =
        prepare(QStringLiteral("select e.transactions from information_schema.tables t "
                               "join information_schema.engines e on e.engine = t.engine "
                               "where t.table_schema = coalesce(nullif(:schema, ''), database()) "
                               "and t.table_name = :table"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    st->bind(QStringLiteral("table"), Value::text(table));
    auto c = st->open();
    return c->next() && c->text(0).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

// The loader sends a piece's rows in arrays, each while the next is filled:
// the server inserts one array as the client makes the next. An array the
// server refuses ends the piece; its error comes at finish(), and the rows
// after it are not sent. The server undoes the refused array alone, so in
// the caller's transaction the arrays before it stay (Error::loadKept), and
// it names the row it refused (Error::loadRow).
class MariaDbLoader : public BulkLoader {
  public:
    MariaDbLoader(MariaDbSession& session, QString qualified, std::vector<Col> cols)
        : session_(session), table_(std::move(qualified)), transaction_(session) {
        columns_ = std::move(cols);
    }
    ~MariaDbLoader() override {
        abandon();
        closeInsert();
    }

    // A loader begun again (the next piece of a load) keeps its prepared
    // insert: preparing is a round trip of its own.
    void begin() override {
        session_.slot().closeActive();
        if (!stmt_)
            prepareInsert();
        transaction_.begin();
        // The columns are fixed once begun, and the arrays keep their room
        // from piece to piece.
        for (Array* a : {&filling_, &sent_}) {
            if (a->columns.empty()) {
                for (const Col& c : columns_)
                    a->columns.emplace_back(c.typeName);
            }
            a->clear();
        }
        refused_.reset();
        executionRefused_ = false;
        keptRows_ = 0;
        refusedRows_ = 0;
        arrayRows_ = kFirstArrayRows;
        begun_ = true;
    }

    qint64 finish() override {
        flushPending();
        send();
        settle();
        if (refused_) {
            Error e = std::move(*refused_);
            if (!transaction_.owned()) {
                e.setLoadKept(keptRows_, refusedRows_);
                // Named, the rows of the array before it need no halving.
                if (const qint64 row = executionRefused_ ? session_.refusedRow() : 0;
                    row > 0 && row <= refusedRows_)
                    e.setLoadRow(keptRows_ + row);
            }
            abandon();
            throw e;
        }
        begun_ = false;
        transaction_.commit();
        return rows_;
    }

  protected:
    void addRow(std::span<const Value> row) override {
        if (!begun_)
            throw Error(QStringLiteral("The load was not begun or has failed"));
        if (refused_)
            return;
        // A column's array has one type: a value of another kind sends the
        // rows before it first.
        kinds_.resize(row.size());
        bool fits = true;
        for (size_t i = 0; i < row.size(); ++i) {
            kinds_[i] = filling_.columns[i].kindOf(row[i]);
            fits = fits && filling_.columns[i].takes(kinds_[i]);
        }
        if (!fits)
            send();
        for (size_t i = 0; i < row.size(); ++i)
            filling_.columns[i].add(row[i], kinds_[i], filling_.rows);
        if (++filling_.rows == arrayRows_)
            send();
    }

  private:
    // How a column's values of a batch reach the server. Whole numbers and
    // dates go as binary values, which the server stores without parsing a
    // text, into columns that take them alike; everything else as its text.
    enum class Kind { Open, Text, Integer, Decimal, Date, DateTime };

    // One column's values of the batch: texts one after the other in
    // `bytes`, or binary values, by the batch's kind.
    struct ColumnBatch {
        bool numeric = false;    // an integer, decimal or floating column
        bool decimal = false;    // DECIMAL, NUMERIC
        bool temporal = false;   // DATE, DATETIME, TIMESTAMP
        Kind kind = Kind::Open;  // Open: only nulls so far
        // Its size is its room, kept from batch to batch: a value is
        // written into it without a resize of its own.
        QByteArray bytes;
        qsizetype used = 0;
        std::vector<qsizetype> ends;
        std::vector<qint64> ints;
        std::vector<MYSQL_TIME> times;
        std::vector<char> nulls;

        explicit ColumnBatch(const QString& typeName) {
            static const QStringList numbers = {"TINYINT", "SMALLINT", "MEDIUMINT", "INT",
                                                "INTEGER", "BIGINT",   "DECIMAL",   "NUMERIC",
                                                "FLOAT",   "DOUBLE",   "REAL"};
            const QString t = typeName.toUpper();
            numeric = numbers.contains(t);
            decimal = t == QLatin1String("DECIMAL") || t == QLatin1String("NUMERIC");
            temporal = t == QLatin1String("DATE") || t == QLatin1String("DATETIME") ||
                       t == QLatin1String("TIMESTAMP");
        }

        Kind kindOf(const Value& v) const {
            switch (v.type()) {
                case Value::Type::Null:
                    return Kind::Open;
                case Value::Type::Integer:
                    return numeric ? Kind::Integer : Kind::Text;
                case Value::Type::Decimal:
                    return decimal ? Kind::Decimal : Kind::Text;
                case Value::Type::Date:
                case Value::Type::DateTime: {
                    int year = 0, month = 0, day = 0;
                    v.toDateParts(&year, &month, &day);
                    // The server's own range; other years go as text, which it refuses.
                    if (!temporal || year < 1 || year > 9999)
                        return Kind::Text;
                    return v.type() == Value::Type::Date ? Kind::Date : Kind::DateTime;
                }
                default:
                    return Kind::Text;
            }
        }
        bool takes(Kind k) const { return k == Kind::Open || kind == Kind::Open || k == kind; }

        // Row `row` of the batch; `k` is kindOf(v), which takes() accepted.
        void add(const Value& v, Kind k, int row) {
            if (kind == Kind::Open && k != Kind::Open) {
                // The nulls before take their place in the kind's array.
                kind = k;
                ends.assign(size_t(row), 0);
                ints.assign(size_t(row), 0);
                times.assign(size_t(row), MYSQL_TIME{});
            }
            nulls.push_back(v.isNull() ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
            switch (kind) {
                case Kind::Open:
                    return;
                case Kind::Integer:
                    ints.push_back(v.isNull() ? 0 : v.toInteger());
                    return;
                case Kind::Date:
                case Kind::DateTime:
                    times.push_back(v.isNull() ? MYSQL_TIME{} : timeOf(v, kind));
                    return;
                default:
                    if (const qsizetype room = used + v.maxBytes(); room > bytes.size())
                        bytes.resize(std::max(room, 2 * bytes.size()));
                    used = v.writeTo(bytes.data() + used) - bytes.constData();
                    ends.push_back(used);
            }
        }

        static MYSQL_TIME timeOf(const Value& v, Kind k) {
            MYSQL_TIME t{};
            int year = 0, month = 0, day = 0;
            v.toDateParts(&year, &month, &day);
            t.year = unsigned(year);
            t.month = unsigned(month);
            t.day = unsigned(day);
            t.time_type = MYSQL_TIMESTAMP_DATE;
            if (k == Kind::DateTime) {
                // One split of the milliseconds, where QTime's parts make four.
                const unsigned ms = unsigned(v.toTime().msecsSinceStartOfDay());
                t.hour = ms / 3600000;
                t.minute = ms / 60000 % 60;
                t.second = ms / 1000 % 60;
                t.second_part = ms % 1000 * 1000UL;
                t.time_type = MYSQL_TIMESTAMP_DATETIME;
            }
            return t;
        }

        void clear() {
            kind = Kind::Open;
            used = 0;
            ends.clear();
            ints.clear();
            times.clear();
            nulls.clear();
        }
    };

    // A batch of rows and what the library reads it through, which stays
    // untouched until the batch's execution has ended.
    struct Array {
        std::vector<ColumnBatch> columns;
        int rows = 0;
        std::vector<MYSQL_BIND> binds;
        // The library takes texts and dates as arrays of pointers.
        std::vector<std::vector<const void*>> ptrs;
        std::vector<std::vector<unsigned long>> lengths;

        void bind() {
            const size_t n = columns.size();
            binds.assign(n, MYSQL_BIND{});
            ptrs.resize(n);
            lengths.resize(n);
            for (size_t i = 0; i < n; ++i) {
                ColumnBatch& b = columns[i];
                MYSQL_BIND& bind = binds[i];
                ptrs[i].clear();
                lengths[i].clear();
                // Without indicators the library reads no byte a value.
                const bool anyNull =
                    std::memchr(b.nulls.data(), STMT_INDICATOR_NULL, b.nulls.size()) != nullptr;
                bind.u.indicator = anyNull ? b.nulls.data() : nullptr;
                switch (b.kind) {
                    case Kind::Integer:
                        bind.buffer_type = MYSQL_TYPE_LONGLONG;
                        bind.buffer = b.ints.data();
                        continue;
                    case Kind::Date:
                    case Kind::DateTime:
                        bind.buffer_type =
                            b.kind == Kind::Date ? MYSQL_TYPE_DATE : MYSQL_TYPE_DATETIME;
                        for (const MYSQL_TIME& t : b.times)
                            ptrs[i].push_back(&t);
                        bind.buffer = ptrs[i].data();
                        continue;
                    case Kind::Open:
                        b.ends.assign(size_t(rows), 0);
                        break;
                    default:
                        break;
                }
                qsizetype from = 0;
                for (const qsizetype end : b.ends) {
                    ptrs[i].push_back(b.bytes.constData() + from);
                    lengths[i].push_back(static_cast<unsigned long>(end - from));
                    from = end;
                }
                bind.buffer_type =
                    b.kind == Kind::Decimal ? MYSQL_TYPE_NEWDECIMAL : MYSQL_TYPE_STRING;
                bind.buffer = ptrs[i].data();
                bind.length = lengths[i].data();
            }
        }
        void clear() {
            for (auto& b : columns)
                b.clear();
            rows = 0;
        }
    };

    // Starts the execution of the filled array once the one before it has
    // ended, and fills the other meanwhile.
    void send() {
        if (filling_.rows == 0)
            return;
        // Bound while the server may still work on the array before: the
        // binds point into the buffers, which a swap does not move.
        filling_.bind();
        settle();
        if (refused_) {
            filling_.clear();
            return;
        }
        std::swap(filling_, sent_);
        filling_.clear();
        arrayRows_ = std::min(2 * arrayRows_, kArrayRows);
        unsigned int size = unsigned(sent_.rows);
        if (mysql_stmt_attr_set(stmt_, STMT_ATTR_ARRAY_SIZE, &size) ||
            mysql_stmt_bind_param(stmt_, sent_.binds.data())) {
            refused_ = stmtError(stmt_, session_.handle());
            refusedRows_ = sent_.rows;
            return;
        }
        int failed = 0;
        waitingFor_ = mysql_stmt_execute_start(&failed, stmt_);
        if (waitingFor_ == 0)
            ended(failed);
    }

    // Waits until the array sent last has been executed.
    void settle() {
        MYSQL* m = session_.handle();
        while (waitingFor_ != 0) {
            pollfd p{mysql_get_socket(m), 0, 0};
            if (waitingFor_ & MYSQL_WAIT_READ)
                p.events |= POLLIN;
            if (waitingFor_ & MYSQL_WAIT_WRITE)
                p.events |= POLLOUT;
            if (waitingFor_ & MYSQL_WAIT_EXCEPT)
                p.events |= POLLPRI;
            const int timeout =
                (waitingFor_ & MYSQL_WAIT_TIMEOUT) ? int(mysql_get_timeout_value_ms(m)) : -1;
            const int ready = poll(&p, 1, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            int event = 0;
            if (ready == 0) {
                event = MYSQL_WAIT_TIMEOUT;
            } else if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                // The library finds out what became of the socket.
                event = waitingFor_ & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
            } else {
                event = ((p.revents & POLLIN) ? MYSQL_WAIT_READ : 0) |
                        ((p.revents & POLLOUT) ? MYSQL_WAIT_WRITE : 0) |
                        ((p.revents & POLLPRI) ? MYSQL_WAIT_EXCEPT : 0);
            }
            int failed = 0;
            waitingFor_ = mysql_stmt_execute_cont(&failed, stmt_, event);
            if (waitingFor_ == 0)
                ended(failed);
        }
    }

    void ended(int failed) {
        if (refused_)
            return;
        if (failed) {
            refused_ = stmtError(stmt_, session_.handle());
            refusedRows_ = sent_.rows;
            executionRefused_ = !refused_->connectionLost();
        } else {
            keptRows_ += sent_.rows;
        }
    }

    void prepareInsert() {
        QStringList names, marks;
        for (const auto& c : columns_) {
            names << session_.quoteIdentifier(c.name);
            marks << QStringLiteral("?");
        }
        session_.allowNonBlocking();
        stmt_ = mysql_stmt_init(session_.handle());
        if (!stmt_)
            throw connError(session_.handle());
        const QByteArray sql =
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table_, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))
                .toUtf8();
        if (mysql_stmt_prepare(stmt_, sql.constData(), static_cast<unsigned long>(sql.size()))) {
            Error e = stmtError(stmt_, session_.handle());
            closeInsert();
            throw e;
        }
    }

    void closeInsert() {
        if (stmt_)
            mysql_stmt_close(std::exchange(stmt_, nullptr));
    }

    // A failed execution leaves the statement's state to the server: the
    // next begin prepares it anew. An array the server refused left it
    // prepared, and preparing is a round trip of its own.
    void abandon() {
        settle();
        if (begun_ && !executionRefused_)
            closeInsert();
        begun_ = false;
        transaction_.abandon();
    }

    MariaDbSession& session_;
    QString table_;
    MYSQL_STMT* stmt_ = nullptr;
    bool begun_ = false;
    // Rows per execution. The server waits while the first array of a piece
    // is made, so that one is small; each next is twice as large, as the
    // server takes longer for a row than the client. Each execution is a
    // wait for the other side, which a busy machine makes long.
    static constexpr int kFirstArrayRows = 125;
    static constexpr int kArrayRows = 2000;
    int arrayRows_ = kFirstArrayRows;  // of the array being filled
    Array filling_;
    Array sent_;
    int waitingFor_ = 0;  // MYSQL_WAIT_* while sent_ is being executed
    std::optional<Error> refused_;
    // The server refused the array (not the library before sending it, nor
    // a lost connection).
    bool executionRefused_ = false;
    // Rows of the arrays executed since begin, and of the one refused.
    qint64 keptRows_ = 0;
    qint64 refusedRows_ = 0;
    std::vector<Kind> kinds_;  // of the row being added
    OwnTransaction transaction_;
};

std::unique_ptr<BulkLoader> MariaDbSession::loader(const QString& schema, const QString& table) {
    return std::make_unique<MariaDbLoader>(*this, qualifiedName(*this, schema, table),
                                           loaderColumns(*this, schema, table));
}

MYSQL* connectMariaDb(const ConnectionSettings& s) {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
    const Options& o = s.specificOptions;
    MYSQL* m = mysql_init(nullptr);
    if (!m)
        throw Error(QStringLiteral("Out of memory"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (const unsigned t = unsigned(o.number(QStringLiteral("MySQL.ConnectionTimeout"))); t > 0)
        mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &t);
    if (o.flag(QStringLiteral("MySQL.Compress")))
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    const bool tls = o.value(QStringLiteral("MySQL.Protocol"))
                         .trimmed()
                         .compare(QLatin1String("mpSSL"), Qt::CaseInsensitive) == 0;
    const bool verify = o.flag(QStringLiteral("MySQL.SSLVerify"), true);
    QByteArray ca = o.value(QStringLiteral("MySQL.SSLCACert")).toUtf8();
    if (ca.isEmpty() && verify)
        ca = systemCaFile().toUtf8();
    const QByteArray cert = o.value(QStringLiteral("MySQL.SSLCert")).toUtf8();
    const QByteArray key = o.value(QStringLiteral("MySQL.SSLKey")).toUtf8();
    my_bool on = 1;
    if (tls) {
        mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on);
        if (!ca.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CA, ca.constData());
        // Said either way: the library's default differs between versions.
        my_bool check = verify ? 1 : 0;
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &check);
        if (!cert.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CERT, cert.constData());
        if (!key.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_KEY, key.constData());
    }
    const QByteArray host = (s.server.isEmpty() ? QStringLiteral("localhost") : s.server).toUtf8();
    const QByteArray user = s.username.toUtf8(), pass = s.password.toUtf8(),
                     db = s.database.toUtf8();
    if (!mysql_real_connect(m, host.constData(), user.constData(), pass.constData(),
                            db.isEmpty() ? nullptr : db.constData(), unsigned(qMax(0, s.port)),
                            nullptr, CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS)) {
        Error e = connError(m);
        mysql_close(m);
        throw e;
    }
    return m;
}

}  // namespace

std::unique_ptr<Session> openMariaDb(const ConnectionSettings& s) {
    return std::make_unique<MariaDbSession>(connectMariaDb(s), s);
}

}  // namespace kestrava::db::detail
