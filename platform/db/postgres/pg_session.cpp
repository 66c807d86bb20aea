// PostgreSQL backend over libpq. Results stream in single-row mode, so a
// cursor holds one row at a time; a cursor closed early on a plain query
// outside a transaction cancels the rest instead of reading it.
#include <libpq-fe.h>

#include <QHash>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <deque>
#include <functional>
#include <optional>

#include "platform/db/backend.h"

namespace kestrava::db::detail {
namespace {

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kTimetz = 1266, kNumeric = 1700;

// Gone, or going: a connection exception (class 08) or the server shutting
// down or restarting (57P01 to 57P03).
bool connectionLost(PGconn* conn, const char* state) {
    return PQstatus(conn) == CONNECTION_BAD ||
           (state && (qstrncmp(state, "08", 2) == 0 || qstrcmp(state, "57P01") == 0 ||
                      qstrcmp(state, "57P02") == 0 || qstrcmp(state, "57P03") == 0));
}

Error resultError(const PGresult* r, PGconn* conn) {
    const char* msg = r ? PQresultErrorMessage(r) : nullptr;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    Error e(QString::fromUtf8(msg && *msg ? msg : PQerrorMessage(conn)),
            state ? QString::fromLatin1(state) : QString());
    e.setDiskFull(state && qstrcmp(state, "53100") == 0);
    e.setRefusesWrites(state && qstrcmp(state, "25006") == 0);
    e.setConnectionLost(connectionLost(conn, state));
    return e;
}

// A failure the connection reports, without a result.
Error connError(PGconn* conn) {
    Error e(QString::fromUtf8(PQerrorMessage(conn)));
    e.setConnectionLost(connectionLost(conn, nullptr));
    return e;
}

void drain(PGconn* conn) {
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
}

// The error of a failed result, and the result freed.
Error takeError(PGresult* r, PGconn* conn) {
    Error e = resultError(r, conn);
    PQclear(r);
    return e;
}

// Throws the error of a failed result after reading what is left of the run.
[[noreturn]] void failAndDrain(PGresult* r, PGconn* conn) {
    Error e = takeError(r, conn);
    drain(conn);
    throw e;
}

bool isError(const PGresult* r) {
    const auto s = PQresultStatus(r);
    return s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR || s == PGRES_FATAL_ERROR;
}

// Queues a text without parameters in pipeline mode; false when it cannot be.
bool sendPlain(PGconn* conn, const char* sql) {
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

// The savepoint that guards each statement sent ahead (executeDeferred).
constexpr const char* kDeferredGuard = "savepoint kx_deferred";
constexpr const char* kDeferredUndo = "rollback to savepoint kx_deferred";
constexpr const char* kDeferredRelease = "release savepoint kx_deferred";

// Pads a time's fraction to three digits, as every backend reports it.
QString normalizeFraction(const QString& t) {
    const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || t.lastIndexOf(QLatin1Char(':')) > dot)
        return t;
    qsizetype end = dot + 1;
    while (end < t.size() && t[end].isDigit())
        ++end;
    const qsizetype digits = end - dot - 1;
    if (digits >= 3)
        return t;
    return t.left(end) + QString(3 - digits, QLatin1Char('0')) + t.mid(end);
}

QByteArray decodeBytea(const char* p, int len) {
    if (len >= 2 && p[0] == '\\' && p[1] == 'x')
        return QByteArray::fromHex(QByteArray(p + 2, len - 2));
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &n);
    QByteArray b(reinterpret_cast<const char*>(raw), qsizetype(n));
    PQfreemem(raw);
    return b;
}

class PgSession;

class PgCursor : public Cursor {
  public:
    PgCursor(PgSession& session, std::vector<Column> cols, std::vector<Oid> types, PGresult* first,
             bool cancelOnClose);
    ~PgCursor() override { close(); }
    bool next() override;
    bool isNull(int i) const override { return PQgetisnull(row_, 0, i); }
    QString text(int i) const override {
        const char* p = PQgetvalue(row_, 0, i);
        const int len = PQgetlength(row_, 0, i);
        switch (types_[i]) {
            case kBool:
                return *p == 't' ? QStringLiteral("True") : QStringLiteral("False");
            case kBytea:
                return bytesAsText(decodeBytea(p, len));
            case kTime:
            case kTimetz:
            case kTimestamp:
            case kTimestamptz:
                return normalizeFraction(QString::fromUtf8(p, len));
            default:
                return QString::fromUtf8(p, len);
        }
    }
    QByteArray bytes(int i) const override {
        if (types_[i] == kBytea)
            return decodeBytea(PQgetvalue(row_, 0, i), PQgetlength(row_, 0, i));
        return text(i).toUtf8();
    }
    void close() override;
    bool isOpen() const { return open_; }

  private:
    PgSession& session_;
    std::vector<Oid> types_;
    PGresult* row_ = nullptr;  // the current row
    bool firstPending_ = false;
    bool open_ = true;
    bool cancelOnClose_;
};

class PgSession : public Session {
  public:
    PgSession(PGconn* conn, bool unicode)
        : conn_(conn), cancel_(PQgetCancel(conn)), unicode_(unicode) {
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgSession() override {
        slot_.closeActive();
        if (cancel_)
            PQfreeCancel(cancel_);
        PQfinish(conn_);
    }
    void cancel() override {
        // PQcancel is thread-safe; the object it takes is made up front
        // because PQgetCancel reads the connection.
        char buf[256];
        if (cancel_)
            PQcancel(cancel_, buf, sizeof buf);
    }
    Provider provider() const override { return Provider::PostgreSql; }
    std::unique_ptr<Statement> prepare(const QString& sql,
                                       Markers markers = Markers::Named) override;
    void begin() override {
        exec("begin");
        inTransaction_ = true;
    }
    void commit() override {
        settle();
        inTransaction_ = false;
        slot_.closeActive();
        PGresult* r = PQexec(conn_, "commit");
        if (!r || isError(r)) {
            throw takeError(r, conn_);
        }
        // The server answers the commit of a failed transaction with a
        // rollback, not with an error.
        const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        PQclear(r);
        if (rolledBack) {
            throw Error(QStringLiteral("The transaction had failed and was rolled back"));
        }
    }
    void commitAndBegin() override {
        inTransaction_ = false;
        slot_.closeActive();
        if (pipeline_) {
            commitDeferred();
            return;
        }
        // A failed commit skips the begin that follows it.
        if (!PQsendQuery(conn_, "commit; begin"))
            throw connError(conn_);
        PGresult* r = PQgetResult(conn_);
        if (!r || isError(r))
            failAndDrain(r, conn_);
        const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        PQclear(r);
        r = PQgetResult(conn_);
        if (!r || isError(r))
            failAndDrain(r, conn_);
        PQclear(r);
        drain(conn_);
        inTransaction_ = true;
        if (rolledBack)
            throw Error(QStringLiteral("The transaction had failed and was rolled back"));
    }
    bool inTransaction() const override {
        switch (PQtransactionStatus(conn_)) {
            case PQTRANS_INTRANS:
            case PQTRANS_INERROR:
                return true;
            case PQTRANS_ACTIVE:
                // A result is still being read; the state is the one before it.
                return inTransaction_;
            default:
                return false;
        }
    }
    void rollback() override {
        settle();
        inTransaction_ = false;
        // A time-out set inside the transaction is undone with it.
        timeout_ = -1;
        exec("rollback");
    }
    bool transactionFailed() const override {
        return PQtransactionStatus(conn_) == PQTRANS_INERROR;
    }
    std::vector<TableInfo> tables(const TableQuery& query) override;
    std::vector<ColumnInfo> columns(const QString& schema, const QString& table) override;
    std::vector<ProcedureInfo> procedures(const QString& schema) override;
    ProcedureSignature procedure(const QString& schema, const QString& name) override;
    QStringList databases() override;
    std::unique_ptr<BulkLoader> loader(const QString& schema, const QString& table) override;

    PGconn* conn() const { return conn_; }
    bool unicode() const { return unicode_; }
    CursorSlot& slot() { return slot_; }

    // Makes the connection idle: reads what the statements sent ahead still
    // owe, closes the open cursor and drops the statements freed since.
    void idle() {
        settle();
        slot_.closeActive();
        // A failed transaction refuses even deallocate; they wait for the rollback.
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR)
            return;
        for (const QByteArray& name : std::exchange(freed_, {}))
            execQuiet("deallocate " + name);
    }
    // idle(), then the time-out the next run wants.
    void ready(int timeoutSeconds) {
        idle();
        if (timeoutSeconds != timeout_) {
            exec(QByteArray("set statement_timeout = ") +
                 QByteArray::number(qint64(timeoutSeconds) * 1000));
            timeout_ = timeoutSeconds;
        }
    }
    void exec(const QByteArray& sql) {
        settle();
        slot_.closeActive();
        PGresult* r = PQexec(conn_, sql.constData());
        if (!r || isError(r)) {
            throw takeError(r, conn_);
        }
        PQclear(r);
    }
    void execQuiet(const QByteArray& sql) {
        settle();
        PQclear(PQexec(conn_, sql.constData()));
    }
    QByteArray newStatementName() { return "kst" + QByteArray::number(++counter_); }
    void freeStatement(const QByteArray& name) { freed_.push_back(name); }

    // Column descriptions of a described statement or a first result.
    std::vector<Column> describe(const PGresult* r, std::vector<Oid>* types);

    // Statements sent ahead of their outcome (executeDeferred) travel in
    // pipeline mode, each in a segment of its own that ends in a sync, so a
    // failed one does not abort the ones after it. A segment rolls back to
    // the guard savepoint first (which undoes the statement before when it
    // failed and nothing when it ran), runs its statement and sets the
    // savepoint again after it.
    //
    // Sends one segment, with `sendStatement` queueing its statement (false
    // when it could not). Throws Error when the segment cannot be sent.
    void sendDeferred(int timeoutSeconds, const std::function<bool()>& sendStatement);
    std::vector<std::optional<Error>> takeDeferred() override;
    // Waits for the outcomes of the segments sent and leaves pipeline mode,
    // with the transaction as the last statement that ran left it and
    // without the guard savepoint.
    void settle();

  private:
    // Commits with the next BEGIN after the segments sent, in the same
    // exchange.
    void commitDeferred();
    // Reads the results of the segments sent (their outcomes go to
    // outcomes_), then of one more segment that was sent after them: its
    // first error, and each of its commands' status when `statuses` is given.
    std::optional<Error> readSegments(std::vector<QByteArray>* statuses);
    // Reads one segment's results up to its sync: its first error (the
    // commands after it report none).
    std::optional<Error> readSegment(std::vector<QByteArray>* statuses);
    void leavePipeline();

    QString typeName(Oid oid);
    std::optional<bool> notNull(Oid table, int column);

    PGconn* conn_;
    PGcancel* cancel_;
    bool unicode_;
    CursorSlot slot_;
    int timeout_ = 0;
    quint64 counter_ = 0;
    std::vector<QByteArray> freed_;
    QHash<Oid, QString> typeNames_;
    QHash<Oid, QHash<int, bool>> notNull_;
    bool pipeline_ = false;
    // Per segment sent and not yet read: whether its outcome is reported
    // (not when its statement could not be sent, which threw at once).
    std::deque<bool> segments_;
    std::vector<std::optional<Error>> outcomes_;
};

void PgSession::sendDeferred(int timeoutSeconds, const std::function<bool()>& sendStatement) {
    if (pipeline_ && timeoutSeconds != timeout_)
        settle();
    if (!pipeline_) {
        ready(timeoutSeconds);
        if (!PQenterPipelineMode(conn_))
            throw connError(conn_);
        pipeline_ = true;
        if (!sendPlain(conn_, kDeferredGuard)) {
            Error e(QString::fromUtf8(PQerrorMessage(conn_)));
            leavePipeline();
            throw e;
        }
    }
    const bool sent = sendPlain(conn_, kDeferredUndo) && sendStatement() &&
                      sendPlain(conn_, kDeferredRelease) && sendPlain(conn_, kDeferredGuard);
    if (!sent) {
        Error e(QString::fromUtf8(PQerrorMessage(conn_)));
        if (PQpipelineSync(conn_) == 1)
            segments_.push_back(false);
        throw e;
    }
    if (PQpipelineSync(conn_) != 1)
        throw connError(conn_);
    segments_.push_back(true);
}

std::vector<std::optional<Error>> PgSession::takeDeferred() {
    settle();
    return std::exchange(outcomes_, {});
}

void PgSession::settle() {
    if (!pipeline_)
        return;
    const bool sent = sendPlain(conn_, kDeferredUndo) && sendPlain(conn_, kDeferredRelease) &&
                      PQpipelineSync(conn_) == 1;
    if (sent) {
        // A failure of these two (a lost connection, a transaction that had
        // failed before the rows) is met by the next call.
        readSegments(nullptr);
    } else {
        const Error e(QString::fromUtf8(PQerrorMessage(conn_)));
        for (const bool reported : std::exchange(segments_, {}))
            if (reported)
                outcomes_.emplace_back(e);
    }
    leavePipeline();
}

void PgSession::commitDeferred() {
    // A failed commit skips the begin after it.
    const bool sent = sendPlain(conn_, kDeferredUndo) && sendPlain(conn_, "commit") &&
                      sendPlain(conn_, "begin") && PQpipelineSync(conn_) == 1;
    std::optional<Error> failure;
    std::vector<QByteArray> statuses;
    if (sent) {
        failure = readSegments(&statuses);
    } else {
        failure = connError(conn_);
        for (const bool reported : std::exchange(segments_, {}))
            if (reported)
                outcomes_.emplace_back(*failure);
    }
    leavePipeline();
    const auto state = PQtransactionStatus(conn_);
    inTransaction_ = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    if (failure)
        throw *failure;
    // The server answers the commit of a failed transaction with a rollback.
    if (statuses.size() < 2 || statuses[1] == "ROLLBACK")
        throw Error(QStringLiteral("The transaction had failed and was rolled back"));
}

std::optional<Error> PgSession::readSegments(std::vector<QByteArray>* statuses) {
    while (!segments_.empty()) {
        std::optional<Error> failure = readSegment(nullptr);
        if (segments_.front())
            outcomes_.push_back(std::move(failure));
        segments_.pop_front();
    }
    return readSegment(statuses);
}

std::optional<Error> PgSession::readSegment(std::vector<QByteArray>* statuses) {
    std::optional<Error> failure;
    bool ended = false;  // the last call ended a command's results
    for (;;) {
        PGresult* r = PQgetResult(conn_);
        if (!r) {
            // Two ends in a row: nothing more is on its way (the connection
            // is gone).
            if (ended || PQstatus(conn_) == CONNECTION_BAD) {
                if (!failure)
                    failure = connError(conn_);
                return failure;
            }
            ended = true;
            continue;
        }
        ended = false;
        const auto status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            return failure;
        }
        if (isError(r)) {
            if (!failure)
                failure = resultError(r, conn_);
        } else if (status != PGRES_PIPELINE_ABORTED && statuses) {
            statuses->push_back(PQcmdStatus(r));
        }
        PQclear(r);
    }
}

void PgSession::leavePipeline() {
    pipeline_ = false;
    segments_.clear();
    if (!PQexitPipelineMode(conn_)) {
        // Results the counts did not foresee (the connection failed midway).
        while (PGresult* r = PQgetResult(conn_))
            PQclear(r);
        PQexitPipelineMode(conn_);
    }
}

QString PgSession::typeName(Oid oid) {
    auto it = typeNames_.constFind(oid);
    if (it != typeNames_.constEnd())
        return *it;
    const QByteArray oidText = QByteArray::number(oid);
    const char* values[] = {oidText.constData()};
    PGresult* r = PQexecParams(conn_, "select upper(typname) from pg_type where oid = $1::oid", 1,
                               nullptr, values, nullptr, nullptr, 0);
    QString name;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        name = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    typeNames_.insert(oid, name);
    return name;
}

std::optional<bool> PgSession::notNull(Oid table, int column) {
    if (!notNull_.contains(table)) {
        const QByteArray oidText = QByteArray::number(table);
        const char* values[] = {oidText.constData()};
        PGresult* r = PQexecParams(conn_,
                                   "select attnum, attnotnull from pg_attribute "
                                   "where attrelid = $1::oid and attnum > 0",
                                   1, nullptr, values, nullptr, nullptr, 0);
        QHash<int, bool> m;
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i)
                m.insert(atoi(PQgetvalue(r, i, 0)), *PQgetvalue(r, i, 1) == 't');
        PQclear(r);
        notNull_.insert(table, m);
    }
    const auto& m = notNull_[table];
    if (!m.contains(column))
        return std::nullopt;
    return m[column];
}

std::vector<Column> PgSession::describe(const PGresult* r, std::vector<Oid>* types) {
    std::vector<Column> cols;
    types->clear();
    const FieldClass str = unicode_ ? FieldClass::WideString : FieldClass::String;
    const FieldClass memo = unicode_ ? FieldClass::WideMemo : FieldClass::Memo;
    for (int i = 0; i < PQnfields(r); ++i) {
        Column c;
        const Oid t = PQftype(r, i);
        const int mod = PQfmod(r, i);
        types->push_back(t);
        c.name = QString::fromUtf8(PQfname(r, i));
        c.typeName = typeName(t);
        switch (t) {
            case kBool:
                c.fieldClass = FieldClass::Boolean;
                break;
            case kInt2:
                c.fieldClass = FieldClass::SmallInt;
                break;
            case kInt4:
                c.fieldClass = FieldClass::Integer;
                break;
            case kInt8:
                c.fieldClass = FieldClass::LargeInt;
                break;
            case kFloat4:
            case kFloat8:
                c.fieldClass = FieldClass::Float;
                break;
            case kNumeric:
                c.fieldClass = FieldClass::FmtBcd;
                if (mod >= 4) {
                    c.precision = ((mod - 4) >> 16) & 0xffff;
                    c.scale = (mod - 4) & 0xffff;
                }
                break;
            case kBpchar:
            case kVarchar:
                c.fieldClass = str;
                if (mod >= 4)
                    c.size = mod - 4;
                break;
            case kText:
                c.fieldClass = memo;
                break;
            case kBytea:
                c.fieldClass = FieldClass::Blob;
                break;
            case kDate:
                c.fieldClass = FieldClass::Date;
                break;
            case kTime:
            case kTimetz:
                c.fieldClass = FieldClass::Time;
                break;
            case kTimestamp:
            case kTimestamptz:
                c.fieldClass = FieldClass::DateTime;
                break;
            default:
                c.fieldClass = str;
        }
        if (const Oid table = PQftable(r, i); table != InvalidOid) {
            if (const auto nn = notNull(table, PQftablecol(r, i)))
                c.nullable = *nn ? Nullability::NotNull : Nullability::Nullable;
        }
        cols.push_back(c);
    }
    return cols;
}

PgCursor::PgCursor(PgSession& session, std::vector<Column> cols, std::vector<Oid> types,
                   PGresult* first, bool cancelOnClose)
    : session_(session), types_(std::move(types)), row_(first), cancelOnClose_(cancelOnClose) {
    columns_ = std::move(cols);
    if (PQresultStatus(first) == PGRES_SINGLE_TUPLE) {
        firstPending_ = true;
    } else {
        PQclear(row_);
        row_ = nullptr;
        drain(session_.conn());
        open_ = false;
    }
}

bool PgCursor::next() {
    if (firstPending_) {
        firstPending_ = false;
        return true;
    }
    PQclear(row_);
    row_ = nullptr;
    if (!open_)
        return false;
    PGresult* r = PQgetResult(session_.conn());
    if (r && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        row_ = r;
        return true;
    }
    open_ = false;
    session_.slot().vacate(this);
    if (r && isError(r)) {
        failAndDrain(r, session_.conn());
    }
    PQclear(r);
    drain(session_.conn());
    return false;
}

void PgCursor::close() {
    PQclear(row_);
    row_ = nullptr;
    firstPending_ = false;
    if (!open_)
        return;
    open_ = false;
    session_.slot().vacate(this);
    if (cancelOnClose_) {
        if (PGcancel* c = PQgetCancel(session_.conn())) {
            char buf[256];
            PQcancel(c, buf, sizeof buf);
            PQfreeCancel(c);
        }
    }
    drain(session_.conn());
}

class PgStatement : public Statement {
  public:
    PgStatement(PgSession& session, const QString& sql, Markers markers)
        : session_(session), markers_(markers) {
        ParsedSql parsed = statementText(sql, markers, Placeholder::DollarNumber, false);
        text_ = parsed.text;
        names_ = parsed.names;
        values_.resize(names_.size());
        // Without markers the text may be a script: it is prepared only when opened.
        if (markers == Markers::Named) {
            session_.idle();
            prepareNamed();
        }
    }
    ~PgStatement() override {
        session_.slot().closeOwnedBy(this);
        if (!name_.isEmpty())
            session_.freeStatement(name_);
    }

    std::unique_ptr<Cursor> open() override {
        session_.ready(timeout_);
        if (markers_ == Markers::None && name_.isEmpty())
            prepareNamed();
        send();
        if (!PQsetSingleRowMode(session_.conn()))
            throw connError(session_.conn());
        PGresult* first = PQgetResult(session_.conn());
        if (!first || isError(first)) {
            failAndDrain(first, session_.conn());
        }
        auto c = std::make_unique<PgCursor>(session_, columns_, types_, first,
                                            !session_.inTransaction() && isPlainQuery(text_));
        if (c->isOpen())
            session_.slot().claim(c.get(), this);
        return c;
    }

    qint64 execute() override {
        session_.ready(timeout_);
        PGresult* r = nullptr;
        if (markers_ == Markers::None) {
            r = PQexec(session_.conn(), text_.toUtf8().constData());
        } else {
            send();
            // The first error wins; otherwise the last result counts.
            while (PGresult* next = PQgetResult(session_.conn())) {
                if (r && isError(r)) {
                    PQclear(next);
                    continue;
                }
                PQclear(r);
                r = next;
            }
        }
        if (!r || isError(r)) {
            throw takeError(r, session_.conn());
        }
        const char* n = PQcmdTuples(r);
        const qint64 changed = n && *n ? QByteArray(n).toLongLong() : -1;
        PQclear(r);
        return changed;
    }

    qint64 executeGuarded() override {
        if (markers_ == Markers::None || !session_.inTransaction())
            return execute();
        session_.ready(timeout_);
        PGconn* conn = session_.conn();
        if (!PQenterPipelineMode(conn))
            throw connError(conn);
        bool sent = sendPlain(conn, "savepoint kx_guard");
        if (sent) {
            try {
                send();
            } catch (const Error&) {
                sent = false;
            }
        }
        sent = sent && sendPlain(conn, "release savepoint kx_guard") && PQpipelineSync(conn) == 1;
        std::optional<Error> failure;
        if (!sent)
            failure = connError(conn);
        qint64 changed = -1;
        // Each of the three gives its results and a null; a command after
        // an error gives PGRES_PIPELINE_ABORTED.
        for (int command = 0; sent && command < 3; ++command) {
            while (PGresult* r = PQgetResult(conn)) {
                if (!failure && isError(r)) {
                    failure = resultError(r, conn);
                } else if (command == 1 && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) {
                    const char* n = PQcmdTuples(r);
                    changed = n && *n ? QByteArray(n).toLongLong() : -1;
                }
                PQclear(r);
            }
        }
        if (sent) {
            PGresult* sync = PQgetResult(conn);
            if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC && !failure)
                failure = resultError(sync, conn);
            PQclear(sync);
        }
        PQexitPipelineMode(conn);
        if (failure) {
            if (session_.transactionFailed())
                session_.execQuiet("rollback to savepoint kx_guard; release savepoint kx_guard");
            throw *failure;
        }
        return changed;
    }

    bool executeDeferred() override {
        if (markers_ == Markers::None || !session_.inTransaction())
            return false;
        session_.sendDeferred(timeout_, [this] { return sendPrepared(); });
        return true;
    }

    QString sql() const override { return text_; }

  private:
    void prepareNamed() {
        const QByteArray name = session_.newStatementName();
        PGresult* r = PQprepare(session_.conn(), name.constData(), text_.toUtf8().constData(),
                                int(names_.size()), nullptr);
        if (!r || isError(r)) {
            throw takeError(r, session_.conn());
        }
        PQclear(r);
        name_ = name;
        r = PQdescribePrepared(session_.conn(), name_.constData());
        if (r && !isError(r))
            columns_ = session_.describe(r, &types_);
        PQclear(r);
    }

    void send() {
        if (!sendPrepared())
            throw connError(session_.conn());
    }

    // Queues the run; false when libpq refuses it. Texts go in text format,
    // bytes in binary.
    bool sendPrepared() {
        const size_t n = values_.size();
        encoded_.encode(values_, [](const Value&) { return true; });
        ptrs_.assign(n, nullptr);
        lengths_.assign(n, 0);
        formats_.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const Value& v = values_[i];
            if (!v.isNull()) {
                ptrs_[i] = encoded_.data(i);
                lengths_[i] = int(encoded_.size(i));
                formats_[i] = v.type() == Value::Type::Bytes ? 1 : 0;
            }
        }
        return PQsendQueryPrepared(session_.conn(), name_.constData(), int(n), ptrs_.data(),
                                   lengths_.data(), formats_.data(), 0) == 1;
    }

    PgSession& session_;
    Markers markers_;
    QString text_;
    QByteArray name_;
    std::vector<Column> columns_;
    std::vector<Oid> types_;
    EncodedValues encoded_;
    std::vector<const char*> ptrs_;
    std::vector<int> lengths_, formats_;
};

std::unique_ptr<Statement> PgSession::prepare(const QString& sql, Markers markers) {
    return std::make_unique<PgStatement>(*this, sql, markers);
}

std::vector<TableInfo> PgSession::tables(const TableQuery& query) {
    auto st = prepare(QStringLiteral(
        "select n.nspname, c.relname, c.relkind from pg_class c "
        "join pg_namespace n on n.oid = c.relnamespace "
        "where c.relkind in ('r', 'p', 'f', 'v', 'm') and n.nspname not like 'pg\\_toast%' "
        "and n.nspname not like 'pg\\_temp%' and (:schema = '' or n.nspname = :schema) "
        "order by 1, 2"));
    st->bind(QStringLiteral("schema"), Value::text(query.schema));
    std::vector<TableInfo> out;
    auto c = st->open();
    while (c->next()) {
        TableInfo t{c->text(0), c->text(1), TableKind::Table};
        const QString kind = c->text(2);
        if (kind == QLatin1String("v") || kind == QLatin1String("m"))
            t.kind = TableKind::View;
        if (t.schema == QLatin1String("pg_catalog") ||
            t.schema == QLatin1String("information_schema"))
            t.kind = t.kind == TableKind::View ? TableKind::SystemView : TableKind::SystemTable;
        if (tableWanted(t, query))
            out.push_back(t);
    }
    return out;
}

std::vector<ColumnInfo> PgSession::columns(const QString& schema, const QString& table) {
    auto st = prepare(QStringLiteral(
        "select c.column_name, c.ordinal_position, upper(c.data_type), c.character_maximum_length, "
        "c.numeric_precision, c.numeric_scale, c.is_nullable, c.column_default, k.ordinal_position "
        "from information_schema.columns c "
        "left join (select ku.table_schema, ku.table_name, ku.column_name, ku.ordinal_position "
        "  from information_schema.table_constraints tc "
        "  join information_schema.key_column_usage ku on ku.constraint_schema = "
        "tc.constraint_schema "
        "   and ku.constraint_name = tc.constraint_name "
        "  where tc.constraint_type = 'PRIMARY KEY') k "
        " on k.table_schema = c.table_schema and k.table_name = c.table_name "
        " and k.column_name = c.column_name "
        "where c.table_schema = coalesce(nullif(:schema, ''), current_schema()) "
        "and c.table_name = :table order by c.ordinal_position"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    st->bind(QStringLiteral("table"), Value::text(table));
    std::vector<ColumnInfo> out;
    auto c = st->open();
    while (c->next()) {
        ColumnInfo col = catalogueColumn(*c);
        if (!c->isNull(7))
            col.defaultValue = c->text(7);
        out.push_back(col);
    }
    return out;
}

std::vector<ProcedureInfo> PgSession::procedures(const QString& schema) {
    auto st = prepare(QStringLiteral(
        "select n.nspname, p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where n.nspname not in ('pg_catalog', 'information_schema') and p.prokind in ('f', 'p') "
        "and (:schema = '' or n.nspname = :schema) order by 1, 2"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    return readProcedures(*st);
}

ProcedureSignature PgSession::procedure(const QString& schema, const QString& name) {
    // One row per argument (or one row of nulls for a routine without any);
    // RETURNS TABLE columns count as output parameters.
    auto st = prepare(QStringLiteral(
        "select p.oid, p.prokind, n.nspname, p.proname, a.pos, coalesce(a.name, ''), "
        "coalesce(a.mode, 'i'), upper(format_type(a.type, null)) "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "left join lateral unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]), "
        " p.proargmodes::text[], p.proargnames) with ordinality as a(type, mode, name, pos) "
        " on true "
        "where n.nspname = coalesce(nullif(:schema, ''), current_schema()) "
        "and p.proname = :name and p.prokind in ('f', 'p') order by p.oid, a.pos"));
    st->bind(QStringLiteral("schema"), Value::text(schema));
    st->bind(QStringLiteral("name"), Value::text(name));
    ProcedureSignature sig;
    QString oid;
    auto c = st->open();
    while (c->next()) {
        if (oid.isEmpty()) {
            oid = c->text(0);
            sig.function = c->text(1) == QLatin1String("f");
            sig.schema = c->text(2);
            sig.name = c->text(3);
        } else if (c->text(0) != oid) {
            throw Error(QStringLiteral("There is more than one routine named %1").arg(name));
        }
        if (c->isNull(4))
            continue;
        ParameterInfo a;
        a.position = c->text(4).toInt();
        a.name = c->text(5);
        const QString mode = c->text(6);
        a.mode = mode == QLatin1String("o") || mode == QLatin1String("t") ? ParameterMode::Out
                 : mode == QLatin1String("b")                             ? ParameterMode::InOut
                                                                          : ParameterMode::In;
        a.typeName = c->text(7);
        sig.parameters.push_back(a);
    }
    if (oid.isEmpty())
        throw Error(QStringLiteral("Stored procedure %1 was not found").arg(name));
    return sig;
}

QStringList PgSession::databases() {
    auto st = prepare(
        QStringLiteral("select datname from pg_database where not datistemplate order by 1"));
    return readFirstColumn(*st);
}

// How a column's values go in a binary copy, by the type the catalogue
// names; None for a type the binary copy does not write.
enum class BinaryColumn {
    None,
    Int2,
    Int4,
    Int8,
    Numeric,
    Date,
    Timestamp,
    Text,
    Boolean,
    Float8,
    Bytes
};

BinaryColumn binaryColumn(const QString& type) {
    static const QHash<QString, BinaryColumn> columns = {
        {QStringLiteral("SMALLINT"), BinaryColumn::Int2},
        {QStringLiteral("INTEGER"), BinaryColumn::Int4},
        {QStringLiteral("BIGINT"), BinaryColumn::Int8},
        {QStringLiteral("NUMERIC"), BinaryColumn::Numeric},
        {QStringLiteral("DATE"), BinaryColumn::Date},
        {QStringLiteral("TIMESTAMP WITHOUT TIME ZONE"), BinaryColumn::Timestamp},
        {QStringLiteral("CHARACTER VARYING"), BinaryColumn::Text},
        {QStringLiteral("CHARACTER"), BinaryColumn::Text},
        {QStringLiteral("TEXT"), BinaryColumn::Text},
        {QStringLiteral("BOOLEAN"), BinaryColumn::Boolean},
        {QStringLiteral("DOUBLE PRECISION"), BinaryColumn::Float8},
        {QStringLiteral("BYTEA"), BinaryColumn::Bytes},
    };
    return columns.value(type, BinaryColumn::None);
}

template <class T>
char* putBig(char* p, T v) {
    qToBigEndian(v, p);
    return p + sizeof(T);
}

// Days from 2000-01-01, the server's epoch, to a date of the Gregorian
// calendar; years 1 to 9999 (the others go as text).
qint64 serverDay(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 730425;  // from 0000-03-01
}

// The binary numeric of a plain decimal's text (a sign, digits, at most one
// point) at `p`, which has room for 12 bytes and 2 for every 4 characters:
// base-10000 digits aligned at the point, the scale the text's fraction has.
// Nullptr for a text of more digits than a numeric column takes, which goes
// as text.
char* putNumeric(char* p, const char* text, qsizetype n) {
    qsizetype i = 0;
    const bool negative = n > 0 && text[0] == '-';
    if (n > 0 && (text[0] == '-' || text[0] == '+'))
        i = 1;
    const qsizetype point = std::find(text + i, text + n, '.') - text;
    while (i < point && text[i] == '0')
        ++i;
    const qsizetype whole = point - i;
    const qsizetype fraction = point < n ? n - point - 1 : 0;
    if (whole > 1000 || fraction > 1000)
        return nullptr;
    // The digit at place k (0 the first after the point, -1 the last before it).
    const auto digitAt = [&](qsizetype k) {
        const qsizetype at = k < 0 ? point + k : point + 1 + k;
        return k < -whole || k >= fraction ? 0 : text[at] - '0';
    };
    const qsizetype wholeGroups = (whole + 3) / 4;
    const qsizetype fractionGroups = (fraction + 3) / 4;
    quint16 groups[2 * 1000 / 4 + 2];
    qsizetype count = 0;
    for (qsizetype g = -wholeGroups; g < fractionGroups; ++g) {
        const qsizetype first = g * 4;
        groups[count++] = quint16(digitAt(first) * 1000 + digitAt(first + 1) * 100 +
                                  digitAt(first + 2) * 10 + digitAt(first + 3));
    }
    qint16 weight = qint16(wholeGroups - 1);
    qsizetype from = 0;
    while (from < count && groups[from] == 0) {
        ++from;
        --weight;
    }
    while (count > from && groups[count - 1] == 0)
        --count;
    if (from == count)
        weight = 0;
    p = putBig<quint16>(p, quint16(count - from));
    p = putBig<qint16>(p, weight);
    p = putBig<quint16>(p, negative && from < count ? 0x4000 : 0);
    p = putBig<quint16>(p, quint16(fraction));
    for (qsizetype g = from; g < count; ++g)
        p = putBig<quint16>(p, groups[g]);
    return p;
}

// The most bytes a value takes in a binary row, its length word included.
qsizetype binaryRoom(const Value& v) {
    return 4 + 12 + (v.isNull() ? 0 : v.maxBytes());
}

// Writes `v` for a column of `column` in a binary row at `p` (room for
// binaryRoom()); its end, or nullptr when the value goes in that column only
// as text, for the server to convert.
char* putBinary(char* p, const Value& v, BinaryColumn column) {
    using T = Value::Type;
    const T type = v.type();
    if (type == T::Null)
        return putBig<qint32>(p, -1);
    char* const length = p;
    char* const data = p + 4;
    char* end = nullptr;
    switch (column) {
        case BinaryColumn::Int2:
        case BinaryColumn::Int4:
        case BinaryColumn::Int8:
            if (type == T::Integer) {
                const qint64 n = v.toInteger();
                if (column == BinaryColumn::Int8)
                    end = putBig<qint64>(data, n);
                else if (column == BinaryColumn::Int4 && n == qint32(n))
                    end = putBig<qint32>(data, qint32(n));
                else if (column == BinaryColumn::Int2 && n == qint16(n))
                    end = putBig<qint16>(data, qint16(n));
            }
            break;
        case BinaryColumn::Numeric:
            if (type == T::Integer || type == T::Decimal) {
                const QByteArrayView held = v.heldUtf8();
                char digits[32];
                if (!held.isNull()) {
                    end = putNumeric(data, held.data(), held.size());
                } else if (type == T::Integer) {
                    end = putNumeric(data, digits, v.writeTo(digits) - digits);
                } else {
                    const QByteArray text = v.toBytes();
                    end = putNumeric(data, text.constData(), text.size());
                }
            }
            break;
        case BinaryColumn::Date:
            if (type == T::Date) {
                int year = 0, month = 0, day = 0;
                v.toDateParts(&year, &month, &day);
                if (year >= 1 && year <= 9999)
                    end = putBig<qint32>(data, qint32(serverDay(year, month, day)));
            }
            break;
        case BinaryColumn::Timestamp:
            if (type == T::Date || type == T::DateTime) {
                int year = 0, month = 0, day = 0;
                v.toDateParts(&year, &month, &day);
                const qint64 ms = type == T::DateTime ? v.toTime().msecsSinceStartOfDay() : 0;
                if (year >= 1 && year <= 9999)
                    end =
                        putBig<qint64>(data, (serverDay(year, month, day) * 86400000 + ms) * 1000);
            }
            break;
        case BinaryColumn::Text:
            // The text a text copy would write, unescaped.
            if (type != T::Bytes)
                end = v.writeTo(data);
            break;
        case BinaryColumn::Boolean:
            if (type == T::Boolean) {
                *data = v.toBoolean() ? 1 : 0;
                end = data + 1;
            }
            break;
        case BinaryColumn::Float8:
            if (type == T::Float)
                end = putBig<quint64>(data, std::bit_cast<quint64>(v.toFloat()));
            break;
        case BinaryColumn::Bytes:
            if (type == T::Bytes)
                end = v.writeTo(data);
            break;
        case BinaryColumn::None:
            break;
    }
    if (end)
        putBig<qint32>(length, qint32(end - data));
    return end;
}

// COPY FROM STDIN, sent in blocks of 16 KiB. Inside a transaction, into
// columns whose types it writes, the copy goes in binary, which the server
// takes without parsing texts; a value that only the server can convert to
// its column's type (a text into a number column) ends the binary copy and
// the rest go in a text copy, which the transaction's failure undoes
// with the first. Outside a transaction the one text copy keeps a failed
// load out of the table.
//
// Once a row of a load inside the caller's transaction was refused, each
// copy goes in a savepoint of its own and keeps the bytes it sent: when the
// server refuses a row by its line, the rows before it go again at once as
// they were made, in the same savepoint, and stay (Error::loadKept).
class PgLoader : public BulkLoader {
  public:
    PgLoader(PgSession& session, QString qualified, std::vector<Col> cols)
        : session_(session), table_(std::move(qualified)) {
        columns_ = std::move(cols);
    }
    ~PgLoader() override { abandon(); }
    // The statements go in the copy's own query, ahead of it.
    bool beginAfter(const QString& before) override {
        before_ = before;
        begin();
        return true;
    }
    void begin() override {
        abandon();
        session_.idle();
        binary_.clear();
        for (const auto& c : columns_)
            binary_.push_back(binaryColumn(c.typeName));
        const bool binary = session_.inTransaction() &&
                            std::none_of(binary_.begin(), binary_.end(),
                                         [](BinaryColumn c) { return c == BinaryColumn::None; });
        if (!binary)
            binary_.clear();
        begunBinary_ = binary;
        earlierRows_ = 0;
        copyRows_ = 0;
        keeping_ = keep_ && session_.inTransaction();
        startCopy();
    }
    qint64 finish() override {
        flushPending();
        endCopy();
        return rows_;
    }

  protected:
    void addRow(std::span<const Value> row) override {
        if (!copying_)
            throw Error(QStringLiteral("The load was not begun or has failed"));
        if (!binary_.empty() && !putBinaryRow(row)) {
            // Ends the binary copy; the text copy numbers its rows from 1 again.
            endCopy();
            binary_.clear();
            earlierRows_ += std::exchange(copyRows_, 0);
            startCopy();
        }
        if (binary_.empty())
            putTextRow(row);
        ++copyRows_;
        if (keeping_)
            rowEnds_.push_back(buffer_.size());
        if (buffer_.size() - sent_ >= 16384)
            send();
    }

  private:
    QString copyStatement() const {
        QStringList names;
        for (const auto& c : columns_)
            names << session_.quoteIdentifier(c.name);
        return QStringLiteral("copy %1 (%2) from stdin%3")
            .arg(table_, names.join(QLatin1String(", ")),
                 binary_.empty() ? QString() : QStringLiteral(" (format binary)"));
    }

    // Sends `sql`, which ends in a copy, and waits for the copy to take rows.
    void enterCopy(const QString& sql) {
        // Of several statements, the copy's answer or the first failure.
        PGresult* r = PQexec(session_.conn(), sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            failAndDrain(r, session_.conn());
        }
        PQclear(r);
        copying_ = true;
    }

    void startCopy() {
        QStringList statements;
        if (!before_.isEmpty())
            statements << std::exchange(before_, QString());
        if (keeping_)
            statements << QLatin1String(kCopySavepoint);
        statements << copyStatement();
        buffer_.resize(0);
        sent_ = 0;
        rowEnds_.clear();
        enterCopy(statements.join(QLatin1String("; ")));
        if (!binary_.empty()) {
            // The signature, no flags, no header extension.
            static constexpr char kHeader[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
            buffer_.append(kHeader, sizeof kHeader - 1);
        }
    }

    void putTrailer() {
        if (!binary_.empty()) {
            char trailer[2];
            putBig<qint16>(trailer, -1);
            buffer_.append(trailer, 2);
        }
    }

    // Ends the copy and reads its outcome: its error, or none.
    std::optional<Error> closeCopy() {
        copying_ = false;
        if (PQputCopyEnd(session_.conn(), nullptr) != 1)
            throw connError(session_.conn());
        PGresult* r = PQgetResult(session_.conn());
        std::optional<Error> failure;
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            failure = copyError(r);
        PQclear(r);
        drain(session_.conn());
        return failure;
    }

    void endCopy() {
        putTrailer();
        send();
        std::optional<Error> failure = closeCopy();
        if (!failure)
            return;
        if (!failure->loadRowMessage().isEmpty() && session_.inTransaction())
            keep_ = true;
        const qint64 before = failure->loadRow() - 1;
        if (keeping_ && earlierRows_ == 0 && before > 0 && before <= qint64(rowEnds_.size()) &&
            !failure->loadRowMessage().isEmpty()) {
            if (std::optional<Error> again = copyAgain(before))
                throw *again;
            failure->setLoadKept(before, 1);
        }
        throw *failure;
    }

    // The copy's rows before row `rows + 1` again, as they were sent, after
    // the undo of the copy that refused that row; the error of this copy, or
    // none when they went in.
    std::optional<Error> copyAgain(qint64 rows) {
        const qsizetype end = rowEnds_[std::size_t(rows - 1)];
        keeping_ = false;
        rowEnds_.clear();
        enterCopy(QLatin1String(kUndoCopy) + QStringLiteral("; ") + copyStatement());
        for (qsizetype at = 0; at < end; at += kSendBytes) {
            const int n = int(std::min<qsizetype>(kSendBytes, end - at));
            if (PQputCopyData(session_.conn(), buffer_.constData() + at, n) != 1)
                throw connError(session_.conn());
        }
        buffer_.resize(0);
        sent_ = 0;
        putTrailer();
        send();
        return closeCopy();
    }

    // The error of a failed copy, with the row it names in the whole load.
    Error copyError(const PGresult* r) const {
        Error e = resultError(r, session_.conn());
        const CopyLine line = copyLine(r);
        e.setLoadRow(line.number > 0 ? earlierRows_ + line.number : 0);
        // A binary copy that went on in text names the row in another
        // form than the row alone would: only the row that made the
        // switch goes in text alone too.
        const bool sameForm = !binary_.empty() || !begunBinary_ || line.number == 1;
        const QByteArray state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const bool rowAtFault = state.startsWith("22") || state.startsWith("23");
        if (line.number > 0 && sameForm && rowAtFault && e.message().contains(line.context)) {
            QString alone = e.message();
            alone.replace(
                alone.indexOf(line.context), line.context.size(),
                line.context.left(line.context.size() - QString::number(line.number).size()) +
                    QLatin1Char('1'));
            e.setLoadRowMessage(alone);
        }
        return e;
    }

    // Writes the row in the binary form; false (and nothing written) when a
    // value goes only as text.
    bool putBinaryRow(std::span<const Value> row) {
        qsizetype room = 2;
        for (const Value& v : row)
            room += binaryRoom(v);
        const qsizetype start = buffer_.size();
        buffer_.resize(start + room);
        char* p = putBig<qint16>(buffer_.data() + start, qint16(row.size()));
        for (size_t i = 0; i < row.size(); ++i) {
            p = putBinary(p, row[i], binary_[i]);
            if (!p) {
                buffer_.resize(start);
                return false;
            }
        }
        buffer_.resize(p - buffer_.constData());
        return true;
    }

    void putTextRow(std::span<const Value> row) {
        // The row is written in one pass into room for its worst case: a
        // separator or the line's end after each value, "\\N" for a null,
        // "\\\\x" and two digits a byte for bytes, and for the rest their
        // bytes with every special one escaped, which is never more than
        // maxBytes() (an escaped byte stands for a one-byte character, and a
        // character takes up to 3 bytes).
        qsizetype room = qsizetype(row.size());
        for (const Value& v : row) {
            room += v.isNull()                       ? 2
                    : v.type() == Value::Type::Bytes ? 3 + 2 * v.maxBytes()
                                                     : v.maxBytes();
        }
        const qsizetype start = buffer_.size();
        buffer_.resize(start + room);
        char* p = buffer_.data() + start;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                *p++ = '\t';
            const Value& v = row[i];
            if (v.isNull()) {
                p = std::copy_n("\\N", 2, p);
            } else if (v.type() == Value::Type::Bytes) {
                p = std::copy_n("\\\\x", 3, p);
                p = hex(v.toBytes(), p);
            } else {
                char* const from = p;
                p = escape(from, v.writeTo(from));
            }
        }
        *p++ = '\n';
        buffer_.resize(p - buffer_.constData());
    }

    // The line of the copy a failed one names in its context ("COPY t, line
    // 37", the row of the same number), or 0: none, or another language;
    // and those words of the context, up to the number.
    struct CopyLine {
        qint64 number = 0;
        QString context;
    };
    static CopyLine copyLine(const PGresult* r) {
        const char* context = r ? PQresultErrorField(r, PG_DIAG_CONTEXT) : nullptr;
        if (!context)
            return {};
        static const QRegularExpression line(QStringLiteral("(?:^|\\n)(COPY [^\\n]*?, line (\\d+))"));
        const auto m = line.match(QString::fromUtf8(context));
        if (!m.hasMatch())
            return {};
        return {m.captured(2).toLongLong(), m.captured(1)};
    }

    // Ends a copy that failed while its rows were sent, and forgets them.
    void abandon() {
        if (copying_) {
            copying_ = false;
            PQputCopyEnd(session_.conn(), "load abandoned");
            drain(session_.conn());
        }
        buffer_.resize(0);
        sent_ = 0;
        rowEnds_.clear();
    }
    static char* hex(const QByteArray& bytes, char* p) {
        static constexpr char kDigits[] = "0123456789abcdef";
        for (const char b : bytes) {
            *p++ = kDigits[(uchar(b) >> 4) & 0xF];
            *p++ = kDigits[uchar(b) & 0xF];
        }
        return p;
    }

    // Escapes in place what the text format treats specially in the bytes
    // from `begin` to `end`, which have room after them for one byte more
    // per special byte; the new end. Most values have nothing to escape.
    static char* escape(char* begin, char* end) {
        const auto special = [](char ch) {
            return ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r';
        };
        const qsizetype specials = std::count_if(begin, end, special);
        if (specials == 0)
            return end;
        char* const newEnd = end + specials;
        // From the back, so each byte moves before its place is written.
        for (char *from = end, *to = newEnd; from != begin;) {
            const char ch = *--from;
            if (!special(ch)) {
                *--to = ch;
                continue;
            }
            *--to = ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : '\\';
            *--to = '\\';
        }
        return newEnd;
    }

    void send() {
        if (buffer_.size() == sent_)
            return;
        if (PQputCopyData(session_.conn(), buffer_.constData() + sent_,
                          int(buffer_.size() - sent_)) != 1)
            throw connError(session_.conn());
        if (keeping_ && buffer_.size() <= kKeptBytes) {
            sent_ = buffer_.size();
        } else {
            // Too much to keep: the copy goes on as any other.
            keeping_ = false;
            rowEnds_.clear();
            sent_ = 0;
            buffer_.resize(0);  // keeps the allocation for the next block
        }
    }

    PgSession& session_;
    QString table_;
    // Statements sent with the next copy's start (beginAfter).
    QString before_;
    QByteArray buffer_;
    bool copying_ = false;
    // Per column, how it goes in the binary copy; empty while the copy goes in text.
    std::vector<BinaryColumn> binary_;
    // The load began in binary (a value only the server converts may have
    // moved it to text since).
    bool begunBinary_ = false;
    // Rows sent in the copies of this load before the current one, and in it.
    qint64 earlierRows_ = 0;
    qint64 copyRows_ = 0;
    // A row of this loader's loads was refused, so copies keep what they
    // send (keeping_) while it is at most kKeptBytes: buffer_ up to sent_
    // went to the server, and rowEnds_ has each row's end in it.
    static constexpr const char* kCopySavepoint = "savepoint kx_copy";
    static constexpr const char* kUndoCopy = "rollback to savepoint kx_copy";
    static constexpr qsizetype kKeptBytes = 32 << 20;
    static constexpr qsizetype kSendBytes = 1 << 16;
    bool keep_ = false;
    bool keeping_ = false;
    qsizetype sent_ = 0;
    std::vector<qsizetype> rowEnds_;
};

std::unique_ptr<BulkLoader> PgSession::loader(const QString& schema, const QString& table) {
    return std::make_unique<PgLoader>(*this, qualifiedName(*this, schema, table),
                                      loaderColumns(*this, schema, table));
}

QString sslMode(const Options& o) {
    const QString mode = o.value(QStringLiteral("PostgreSQL.SSLMode")).trimmed().toLower();
    if (mode == QLatin1String("smdisable"))
        return QStringLiteral("disable");
    if (mode == QLatin1String("smallow"))
        return QStringLiteral("allow");
    if (mode == QLatin1String("smrequire"))
        return o.flag(QStringLiteral("PostgreSQL.SSLVerify"), true) ? QStringLiteral("verify-full")
                                                                    : QStringLiteral("require");
    if (mode == QLatin1String("smverifyca"))
        return QStringLiteral("verify-ca");
    if (mode == QLatin1String("smverifyfull"))
        return QStringLiteral("verify-full");
    return QStringLiteral("prefer");
}

}  // namespace

std::unique_ptr<Session> openPostgres(const ConnectionSettings& s) {
    const Options& o = s.specificOptions;
    const QByteArray mode = sslMode(o).toUtf8();
    std::vector<std::pair<QByteArray, QByteArray>> kv = {
        {"host", (s.server.isEmpty() ? QStringLiteral("localhost") : s.server).toUtf8()},
        {"dbname", s.database.toUtf8()},
        {"user", s.username.toUtf8()},
        {"password", s.password.toUtf8()},
        {"client_encoding", "UTF8"},
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1"},
        {"sslmode", mode},
    };
    // Without a CA of its own, libpq would look for one in the user's home.
    if (mode.startsWith("verify") && o.value(QStringLiteral("PostgreSQL.SSLCACert")).isEmpty())
        kv.push_back({"sslrootcert", systemCaFile().toUtf8()});
    if (s.port > 0)
        kv.push_back({"port", QByteArray::number(s.port)});
    if (const int t = o.number(QStringLiteral("PostgreSQL.ConnectionTimeout")); t > 0)
        kv.push_back({"connect_timeout", QByteArray::number(t)});
    const std::pair<const char*, const char*> files[] = {
        {"sslrootcert", "PostgreSQL.SSLCACert"},
        {"sslcert", "PostgreSQL.SSLCert"},
        {"sslkey", "PostgreSQL.SSLKey"},
        {"application_name", "PostgreSQL.ApplicationName"}};
    for (const auto& [key, option] : files) {
        const QString v = o.value(QString::fromLatin1(option));
        if (!v.isEmpty())
            kv.push_back({key, v.toUtf8()});
    }
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : kv) {
        if (v.isEmpty() && k != "password")
            continue;
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        Error e(QString::fromUtf8(PQerrorMessage(conn)));
        PQfinish(conn);
        throw e;
    }
    return std::make_unique<PgSession>(conn, o.flag(QStringLiteral("PostgreSQL.UseUnicode")));
}

}  // namespace kestrava::db::detail
