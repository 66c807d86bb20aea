// Firebird backend over fbclient's ISC interface. A database named by a file
// path without server opens in-process through the embedded engine.
//
// Firebird runs every statement inside a transaction: without an explicit
// one, each statement gets its own, committed when the statement (or its
// cursor) ends.
#include <ibase.h>

#include <QFile>
#include <QHash>
#include <cstring>

#include "platform/db/backend.h"

namespace kestrava::db::detail {
namespace {

// Dialect 3 makes double quotes delimit identifiers and gives DATE and TIME types of their own.
constexpr short kDialect = 3;
constexpr int kUtf8 = 4;  // character set id

// Turns the status vector of a failed call into an Error. fb_interpret moves p on by one message
// per call and returns 0 at the end, so a chain of three messages becomes three lines. A later
// call on the same array overwrites the vector, so callers take the Error before they clean up.
Error fbError(const ISC_STATUS* status) {
    char buf[1024];
    const ISC_STATUS* p = status;
    QStringList parts;
    while (fb_interpret(buf, sizeof buf, &p))
        parts << QString::fromUtf8(buf);
    char state[6] = {};
    fb_sqlstate(state, status);
    const int sqlCode = int(isc_sqlcode(status));
    // An update in a read-only transaction or database.
    return std::move(Error(parts.join(QLatin1Char('\n')), QString::fromLatin1(state, 5), sqlCode)
                         .setRefusesWrites(sqlCode == -817));
}

// A first element of 1 introduces an error code; a code of 0 there means success, possibly with
// warnings.
void check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1])
        throw fbError(status);
}

// An XSQLDA ends in an array whose length is known only at run time, so it lives in a raw byte
// buffer. sqln is the capacity set here, sqld the number of entries the server reports. resize()
// zeroes the content and may move the buffer, so pointers taken from get() before it are no longer
// valid.
struct Sqlda {
    std::vector<char> raw;
    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(raw.data()); }
    void resize(int n) {
        raw.assign(XSQLDA_LENGTH(std::max(n, 1)), 0);
        get()->version = SQLDA_VERSION1;
        get()->sqln = short(std::max(n, 1));
    }
};

// The lowest bit of sqltype says that the value may be null. SQL_VARYING is 448, so 448 and 449
// both give 448.
int baseType(const XSQLVAR& v) {
    return v.sqltype & ~1;
}

// A value of type T from a buffer that need not be aligned for it.
template <class T>
T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Commits; a failed commit is rolled back, so the handle never stays half open.
void commitTransaction(isc_tr_handle* tr) {
    ISC_STATUS_ARRAY st;
    isc_commit_transaction(st, tr);
    if (st[0] == 1 && st[1]) {
        // Taken before the rollback, which reuses st.
        Error e = fbError(st);
        isc_rollback_transaction(st, tr);
        *tr = 0;
        throw e;
    }
}

class FbSession;

// One attachment, with an explicit transaction (tr_) when begin() was called and a slot for the
// open cursor. Running a statement or ending the transaction first closes the cursor in the slot,
// because that cursor may own a transaction or read through tr_. Statements and cursors keep a
// reference to the session, so it must outlive them.
class FbSession : public Session {
  public:
    FbSession(isc_db_handle db, bool unicode) : db_(db), unicode_(unicode) {}
    ~FbSession() override {
        // Order matters: the cursor needs its transaction, and the transaction its attachment. An
        // explicit transaction still open is rolled back.
        slot_.closeActive();
        ISC_STATUS_ARRAY st;
        if (tr_)
            isc_rollback_transaction(st, &tr_);
        isc_detach_database(st, &db_);
    }
    Provider provider() const override { return Provider::InterBase; }
    void cancel() override {
        // Thread-safe by the client's contract; an idle attachment answers
        // "nothing to cancel", which is no failure here.
        ISC_STATUS_ARRAY st;
        fb_cancel_operation(st, &db_, fb_cancel_raise);
    }
    std::unique_ptr<Statement> prepare(const QString& sql,
                                       Markers markers = Markers::Named) override;
    void begin() override {
        slot_.closeActive();
        tr_ = startTransaction();
        inTransaction_ = true;
    }
    void commit() override {
        slot_.closeActive();
        // Cleared before the commit, so a commit that throws also leaves the session outside a
        // transaction; commitTransaction() has then rolled back and zeroed tr_.
        inTransaction_ = false;
        commitTransaction(&tr_);
    }
    void rollback() override {
        slot_.closeActive();
        inTransaction_ = false;
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &tr_);
        // Zeroed before check() can throw, or later statements would run in a stale handle.
        tr_ = 0;
        check(st);
    }
    std::vector<TableInfo> tables(const TableQuery& query) override;
    std::vector<ColumnInfo> columns(const QString& schema, const QString& table) override;
    std::vector<ProcedureInfo> procedures(const QString& schema) override;
    ProcedureSignature procedure(const QString& schema, const QString& name) override;
    std::unique_ptr<BulkLoader> loader(const QString& schema, const QString& table) override;

    isc_db_handle* db() { return &db_; }
    bool unicode() const { return unicode_; }
    CursorSlot& slot() { return slot_; }
    // The explicit transaction, 0 when there is none.
    isc_tr_handle explicitTransaction() const { return tr_; }

    isc_tr_handle startTransaction() {
        // With rec_version a read gets the latest committed version of a row while another
        // transaction is changing it; wait makes a conflicting write wait for that transaction
        // instead of failing at once.
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_wait};
        ISC_STATUS_ARRAY st;
        isc_tr_handle tr = 0;
        isc_start_transaction(st, &tr, 1, &db_, short(sizeof tpb), tpb);
        check(st);
        return tr;
    }
    // Ends a statement's own transaction.
    void endOwn(isc_tr_handle* tr, bool commitIt) {
        // A zero handle means that the statement ran in the explicit transaction or that its own
        // has already ended. execute() relies on this: when its commit throws, the catch block
        // calls here again.
        if (!*tr)
            return;
        if (commitIt) {
            commitTransaction(tr);
        } else {
            ISC_STATUS_ARRAY st;
            isc_rollback_transaction(st, tr);
        }
        *tr = 0;
    }
    // The transaction a statement runs in: the explicit one, else one of
    // its own, started here and left in *own for endOwn().
    isc_tr_handle transactionFor(isc_tr_handle* own) {
        *own = 0;
        if (tr_)
            return tr_;
        return *own = startTransaction();
    }
    // Declared precision of a table column; 0 when unknown.
    int precisionOf(const QString& table, const QString& column);

  private:
    isc_db_handle db_;
    isc_tr_handle tr_ = 0;
    bool unicode_;
    CursorSlot slot_;
    // Precision by table, then column. precisionOf() fills it one table at a time on first need
    // and keeps it for the life of the session.
    QHash<QString, QHash<QString, int>> precisions_;
};

// Output buffers of one statement, and the text of their values.
struct OutRow {
    Sqlda da;
    std::vector<std::vector<char>> data;
    std::vector<short> inds;
    std::vector<QByteArray> blobs;  // blob values of the current row

    // Gives each described column a buffer and an indicator and points its XSQLVAR at them. The
    // descriptor must have its final size, and the vectors must not be resized afterwards, as the
    // client writes through these pointers.
    void allocate() {
        XSQLDA* d = da.get();
        data.assign(size_t(d->sqld), {});
        inds.assign(size_t(d->sqld), 0);
        blobs.assign(size_t(d->sqld), {});
        for (int i = 0; i < d->sqld; ++i) {
            XSQLVAR& v = d->sqlvar[i];
            size_t size = size_t(v.sqllen);
            // A varying value is preceded by its two-byte length, which sqllen leaves out: a
            // VARCHAR(10) in UTF-8 has sqllen 40 and needs 42 bytes.
            if (baseType(v) == SQL_VARYING)
                size += 2;
            data[size_t(i)].assign(std::max<size_t>(size, 1), 0);
            v.sqldata = data[size_t(i)].data();
            v.sqlind = &inds[size_t(i)];
        }
    }
};

// Exact decimals arrive as integers with a negative scale, so scale and subtype are tested before
// an integer name is chosen: SQL_LONG with subtype 0 is NUMERIC at scale -2 and INTEGER at scale
// 0. FbCursor::describe() compares the result with NUMERIC and DECIMAL, so the spelling must match
// there.
QString fbTypeName(const XSQLVAR& v) {
    switch (baseType(v)) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (v.sqlscale < 0 || v.sqlsubtype == 1 || v.sqlsubtype == 2)
                return v.sqlsubtype == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC");
            return baseType(v) == SQL_SHORT  ? QStringLiteral("SMALLINT")
                   : baseType(v) == SQL_LONG ? QStringLiteral("INTEGER")
                                             : QStringLiteral("BIGINT");
        case SQL_FLOAT:
            return QStringLiteral("FLOAT");
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return QStringLiteral("DOUBLE PRECISION");
        case SQL_TEXT:
            return QStringLiteral("CHAR");
        case SQL_VARYING:
            return QStringLiteral("VARCHAR");
        case SQL_TYPE_DATE:
            return QStringLiteral("DATE");
        case SQL_TYPE_TIME:
            return QStringLiteral("TIME");
        case SQL_TIMESTAMP:
            return QStringLiteral("TIMESTAMP");
        case SQL_BLOB:
            return QStringLiteral("BLOB");
        case SQL_BOOLEAN:
            return QStringLiteral("BOOLEAN");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

// Reads the rows of a statement that FbStatement::open() has executed. The statement handle and
// the row buffers belong to the FbStatement, whose destructor closes the cursor before they go.
// The cursor does own ownTr, which is 0 inside an explicit transaction, and ends it on closing.
// With singleRow there is no server cursor: the row is in the buffers before the first next().
class FbCursor : public Cursor {
  public:
    FbCursor(FbSession& session, isc_stmt_handle* stmt, OutRow* row, isc_tr_handle ownTr,
             bool singleRow)
        : session_(session),
          stmt_(stmt),
          row_(row),
          ownTr_(ownTr),
          singleRow_(singleRow),
          open_(true) {
        // The cursor must not be in the session's slot yet: describe() may run a catalogue query
        // through precisionOf(), and preparing that query closes whatever the slot holds.
        XSQLDA* d = row->da.get();
        for (int i = 0; i < d->sqld; ++i)
            columns_.push_back(describe(d->sqlvar[i]));
    }
    ~FbCursor() override { close(); }

    bool next() override {
        if (!open_)
            return false;
        if (singleRow_) {
            // execute2 already filled the one row.
            if (singleDone_) {
                close();
                return false;
            }
            singleDone_ = true;
            readBlobs();
            return true;
        }
        ISC_STATUS_ARRAY st;
        const ISC_STATUS rc = isc_dsql_fetch(st, stmt_, kDialect, row_->da.get());
        // isc_dsql_fetch returns 100 after the last row. Closing here ends the statement's own
        // transaction without waiting for the caller.
        if (rc == 100) {
            close();
            return false;
        }
        if (rc) {
            // The message is copied first; close(false) then rolls back instead of committing.
            Error e = fbError(st);
            close(false);
            throw e;
        }
        readBlobs();
        return true;
    }
    bool isNull(int i) const override {
        const XSQLVAR& v = row_->da.get()->sqlvar[i];
        return (v.sqltype & 1) && *v.sqlind < 0;
    }
    QString text(int i) const override;
    QByteArray bytes(int i) const override {
        const XSQLVAR& v = row_->da.get()->sqlvar[i];
        // Binary blobs are returned as readBlobs() stored them; the rest, text blobs included, is
        // the UTF-8 of text(). Null and empty both come back empty, so only isNull() tells them
        // apart.
        if (baseType(v) == SQL_BLOB && v.sqlsubtype != 1)
            return row_->blobs[size_t(i)];
        return text(i).toUtf8();
    }
    void close() override { close(true); }

    bool isOpen() const { return open_; }

  private:
    // Takes effect once; later calls, the destructor's included, return at the first test.
    // DSQL_close discards the result set but keeps the statement prepared, so it can be opened
    // again. The transaction ends last because the result set lives in it.
    void close(bool commitIt) {
        if (!open_)
            return;
        open_ = false;
        session_.slot().vacate(this);
        ISC_STATUS_ARRAY st;
        if (!singleRow_)
            isc_dsql_free_statement(st, stmt_, DSQL_close);
        try {
            session_.endOwn(&ownTr_, commitIt);
        } catch (const Error&) {
            // A read-only cursor's commit has nothing to lose.
        }
    }

    Column describe(const XSQLVAR& v) {
        Column c;
        c.name = QString::fromUtf8(v.aliasname, v.aliasname_length);
        c.typeName = fbTypeName(v);
        c.nullable = (v.sqltype & 1) ? Nullability::Nullable : Nullability::NotNull;
        // The low byte of sqlsubtype is the character set; the collation above it is masked off.
        const bool utf8 = (v.sqlsubtype & 0xff) == kUtf8;
        const FieldClass str = session_.unicode() ? FieldClass::WideString : FieldClass::String;
        const FieldClass memo = session_.unicode() ? FieldClass::WideMemo : FieldClass::Memo;
        switch (baseType(v)) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // Firebird stores the scale as a negative power of ten: sqlscale -2 becomes scale
                // 2.
                c.scale = -v.sqlscale;
                if (c.typeName == QLatin1String("NUMERIC") ||
                    c.typeName == QLatin1String("DECIMAL")) {
                    c.fieldClass = FieldClass::FmtBcd;
                    c.precision =
                        session_.precisionOf(QString::fromUtf8(v.relname, v.relname_length),
                                             QString::fromUtf8(v.sqlname, v.sqlname_length));
                    // An expression has no table column to look up. The fallback is the number of
                    // digits that fit the storage type whatever they are: 4, 9 or 18.
                    if (c.precision == 0)
                        c.precision = baseType(v) == SQL_SHORT  ? 4
                                      : baseType(v) == SQL_LONG ? 9
                                                                : 18;
                } else {
                    c.fieldClass = baseType(v) == SQL_SHORT  ? FieldClass::SmallInt
                                   : baseType(v) == SQL_LONG ? FieldClass::Integer
                                                             : FieldClass::LargeInt;
                }
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                c.fieldClass = FieldClass::Float;
                break;
            case SQL_TEXT:
            case SQL_VARYING:
                c.fieldClass = (v.sqlsubtype & 0xff) == 1 ? FieldClass::Blob : str;  // OCTETS
                // sqllen counts bytes, and UTF-8 reserves four for a character: VARCHAR(20) has
                // sqllen 80 and size 20.
                c.size = utf8 ? v.sqllen / 4 : v.sqllen;
                break;
            case SQL_TYPE_DATE:
                c.fieldClass = FieldClass::Date;
                break;
            case SQL_TYPE_TIME:
                c.fieldClass = FieldClass::Time;
                break;
            case SQL_TIMESTAMP:
                c.fieldClass = FieldClass::DateTime;
                break;
            case SQL_BLOB:
                c.fieldClass = v.sqlsubtype == 1 ? memo : FieldClass::Blob;
                break;
            case SQL_BOOLEAN:
                c.fieldClass = FieldClass::Boolean;
                break;
            default:
                c.fieldClass = str;
        }
        return c;
    }

    // A row carries just an eight-byte id for a blob. The contents are fetched as soon as the row
    // arrives, so text() and bytes() can answer from memory.
    void readBlobs() {
        XSQLDA* d = row_->da.get();
        for (int i = 0; i < d->sqld; ++i) {
            const XSQLVAR& v = d->sqlvar[i];
            if (baseType(v) != SQL_BLOB)
                continue;
            QByteArray& out = row_->blobs[size_t(i)];
            // Cleared before the null test, or a null would show the previous row's blob.
            out.clear();
            if (isNull(i))
                continue;
            ISC_STATUS_ARRAY st;
            isc_blob_handle blob = 0;
            ISC_QUAD id = load<ISC_QUAD>(v.sqldata);
            // The id is opened in the transaction that read the row: the cursor's own or, when
            // that is 0, the explicit one.
            isc_tr_handle tr = ownTr_ ? ownTr_ : session_.explicitTransaction();
            isc_open_blob2(st, session_.db(), &tr, &blob, &id, 0, nullptr);
            check(st);
            char buf[16384];
            for (;;) {
                unsigned short got = 0;
                const ISC_STATUS rc = isc_get_segment(st, &blob, &got, sizeof buf, buf);
                // isc_segment means that the buffer is full and the segment has more. A 32768-byte
                // segment, the size writeBlob() puts, takes two rounds: 16384 bytes with
                // isc_segment, then 16384 with 0.
                if (rc && rc != isc_segment)
                    break;
                out.append(buf, got);
            }
            isc_close_blob(st, &blob);
        }
    }

    FbSession& session_;
    isc_stmt_handle* stmt_;
    OutRow* row_;
    isc_tr_handle ownTr_;
    bool singleRow_;
    bool singleDone_ = false;
    bool open_;
};

// Decodes the buffer of the current row by column type. A null gives a null string. Integers are
// passed on with a positive scale: 123.45 in a NUMERIC(10,2) is stored as 12345 and goes out as
// 12345 with scale 2.
QString FbCursor::text(int i) const {
    if (isNull(i))
        return {};
    const XSQLVAR& v = row_->da.get()->sqlvar[i];
    const char* p = v.sqldata;
    switch (baseType(v)) {
        case SQL_SHORT:
            return scaledIntegerText(load<short>(p), -v.sqlscale);
        case SQL_LONG:
            return scaledIntegerText(load<ISC_LONG>(p), -v.sqlscale);
        case SQL_INT64:
            return scaledIntegerText(load<ISC_INT64>(p), -v.sqlscale);
        case SQL_FLOAT:
            return QString::number(double(load<float>(p)), 'g', QLocale::FloatingPointShortest);
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return QString::number(load<double>(p), 'g', QLocale::FloatingPointShortest);
        case SQL_TEXT: {
            QString s = (v.sqlsubtype & 0xff) == 1 ? bytesAsText(QByteArray(p, v.sqllen))
                                                   : QString::fromUtf8(p, v.sqllen);
            // UTF-8 CHAR(n) comes padded to 4n bytes: keep n characters.
            if ((v.sqlsubtype & 0xff) == kUtf8) {
                qsizetype pos = 0;
                // Counts characters, not UTF-16 units, as a surrogate pair is one character. A
                // CHAR(3) holding "ab" has sqllen 12 and arrives as "ab" and ten spaces; "ab" and
                // one space are kept.
                for (int chars = 0; pos < s.size() && chars < v.sqllen / 4; ++chars)
                    pos += s[pos].isHighSurrogate() ? 2 : 1;
                s.truncate(pos);
            }
            return s;
        }
        case SQL_VARYING: {
            // The buffer starts with the length of this value; bytes beyond it may be left from an
            // earlier row.
            const auto len = load<unsigned short>(p);
            if ((v.sqlsubtype & 0xff) == 1)
                return bytesAsText(QByteArray(p + 2, len));
            return QString::fromUtf8(p + 2, len);
        }
        case SQL_TYPE_DATE: {
            tm t{};
            isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(p), &t);
            return formatDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        }
        case SQL_TYPE_TIME: {
            const auto raw = load<ISC_TIME>(p);
            tm t{};
            isc_decode_sql_time(&raw, &t);
            // ISC_TIME counts units of 1/10000 second and tm stops at whole seconds, so the
            // fraction comes from raw, as microseconds: 12345678 is 1234 seconds and 5678 units,
            // giving 567800.
            return formatTimeOfDay(t.tm_hour, t.tm_min, t.tm_sec, int(raw % 10000) * 100);
        }
        case SQL_TIMESTAMP: {
            const auto raw = load<ISC_TIMESTAMP>(p);
            tm t{};
            isc_decode_timestamp(&raw, &t);
            return formatDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) + QLatin1Char(' ') +
                   formatTimeOfDay(t.tm_hour, t.tm_min, t.tm_sec,
                                   int(raw.timestamp_time % 10000) * 100);
        }
        case SQL_BLOB:
            return v.sqlsubtype == 1 ? QString::fromUtf8(row_->blobs[size_t(i)])
                                     : bytesAsText(row_->blobs[size_t(i)]);
        case SQL_BOOLEAN:
            // FbSession::tables() compares with this exact spelling.
            return *p ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return {};
    }
}

// A prepared statement that can run repeatedly. The constructor prepares and describes it; open()
// and execute() bind the current values and get their transaction from transactionFor(). A
// transaction started for the run ends before execute() returns, while open() leaves it to the
// cursor it hands out, if there is one.
class FbStatement : public Statement {
  public:
    FbStatement(FbSession& session, const QString& sql, Markers markers) : session_(session) {
        ParsedSql parsed = statementText(sql, markers, Placeholder::Question, false);
        text_ = parsed.text;
        names_ = parsed.names;
        // One entry per question mark, holding the index of its value. FbSession::columns() names
        // :t twice: two slots, both 0, and a single value to bind.
        slots_ = parsed.slotNames;
        values_.resize(names_.size());
        // Preparing alone already closes the session's open cursor, even if the new statement is
        // never run.
        session_.slot().closeActive();
        ISC_STATUS_ARRAY st;
        isc_dsql_allocate_statement(st, session_.db(), &stmt_);
        check(st);
        isc_tr_handle own;
        // Firebird prepares inside a transaction, but the prepared statement outlives it, so one
        // started for this ends right away.
        isc_tr_handle tr = session_.transactionFor(&own);
        out_.da.resize(20);
        const QByteArray utf8 = text_.toUtf8();
        isc_dsql_prepare(st, &tr, &stmt_, 0, utf8.constData(), kDialect, out_.da.get());
        if (st[0] == 1 && st[1]) {
            Error e = fbError(st);
            session_.endOwn(&own, false);
            throw e;
        }
        session_.endOwn(&own, true);
        // Room for 20 columns is a first guess. With 25 the server sets sqld to 25 while sqln is
        // 20, and the description is incomplete, so it is asked for again at the right size.
        // Buffers are allocated after this because resize() drops their pointers.
        if (out_.da.get()->sqld > out_.da.get()->sqln) {
            out_.da.resize(out_.da.get()->sqld);
            isc_dsql_describe(st, &stmt_, kDialect, out_.da.get());
            check(st);
        }
        out_.allocate();
        in_.resize(20);
        isc_dsql_describe_bind(st, &stmt_, kDialect, in_.get());
        check(st);
        if (in_.get()->sqld > in_.get()->sqln) {
            in_.resize(in_.get()->sqld);
            isc_dsql_describe_bind(st, &stmt_, kDialect, in_.get());
            check(st);
        }
        // bindAll() pairs the server's parameters with slots_ by position, so the counts must
        // agree.
        if (markers == Markers::Named && in_.get()->sqld != int(slots_.size()))
            throw Error(QStringLiteral("The statement has %1 parameters, the server sees %2")
                            .arg(slots_.size())
                            .arg(in_.get()->sqld));
        paramTypes_.clear();
        // Kept apart because bindAll() overwrites sqltype in the descriptor and needs the server's
        // type again on the next run.
        for (int i = 0; i < in_.get()->sqld; ++i)
            paramTypes_.push_back(baseType(in_.get()->sqlvar[i]));
        char item = isc_info_sql_stmt_type;
        char buf[16] = {};
        isc_dsql_sql_info(st, &stmt_, 1, &item, sizeof buf, buf);
        check(st);
        // The answer is an item byte, a two-byte length and the value, hence the offsets 1 and 3.
        // Without it type_ stays 0, which open() and execute() treat as not a select.
        if (buf[0] == isc_info_sql_stmt_type)
            type_ = int(isc_vax_integer(buf + 3, short(isc_vax_integer(buf + 1, 2))));
    }
    ~FbStatement() override {
        // An open cursor points at stmt_ and out_, so it goes first.
        session_.slot().closeOwnedBy(this);
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &stmt_, DSQL_drop);
    }

    std::unique_ptr<Cursor> open() override {
        session_.slot().closeActive();
        isc_tr_handle own;
        isc_tr_handle tr = session_.transactionFor(&own);
        ISC_STATUS_ARRAY st;
        // Statements other than selects have no server cursor to fetch from: INSERT ... RETURNING
        // or EXECUTE PROCEDURE delivers its one row during execute2, straight into out_.
        const bool single =
            type_ != isc_info_sql_stmt_select && type_ != isc_info_sql_stmt_select_for_upd;
        try {
            bindAll(tr);
            if (single) {
                isc_dsql_execute2(st, &tr, &stmt_, kDialect, in_.get(),
                                  out_.da.get()->sqld ? out_.da.get() : nullptr);
            } else {
                isc_dsql_execute(st, &tr, &stmt_, kDialect, in_.get());
            }
            check(st);
        } catch (...) {
            session_.endOwn(&own, false);
            throw;
        }
        if (single && out_.da.get()->sqld == 0) {
            session_.endOwn(&own, true);
            return std::make_unique<EmptyCursor>();
        }
        // The cursor takes over own. Outside an explicit transaction an INSERT ... RETURNING
        // opened this way is therefore committed when its cursor closes, not before open()
        // returns.
        auto c = std::make_unique<FbCursor>(session_, &stmt_, &out_, own, single);
        session_.slot().claim(c.get(), this);
        return c;
    }

    qint64 execute() override {
        session_.slot().closeActive();
        isc_tr_handle own;
        isc_tr_handle tr = session_.transactionFor(&own);
        ISC_STATUS_ARRAY st;
        // Stays -1 for a select, whose rows are discarded unread.
        qint64 changed = -1;
        try {
            bindAll(tr);
            const bool select =
                type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
            isc_dsql_execute2(st, &tr, &stmt_, kDialect, in_.get(),
                              !select && out_.da.get()->sqld ? out_.da.get() : nullptr);
            check(st);
            if (select)
                isc_dsql_free_statement(st, &stmt_, DSQL_close);
            else
                changed = affectedRows();
            session_.endOwn(&own, true);
        } catch (...) {
            session_.endOwn(&own, false);
            throw;
        }
        return changed;
    }

    QString sql() const override { return text_; }

  private:
    // Adds up inserted, updated and deleted rows. After the item byte and the total length come
    // groups of code, two-byte length and number, up to isc_info_end: an insert group with 2 and
    // an update group with 3, as a MERGE may give, make 5. Other codes, such as the select count,
    // are skipped. When the count cannot be had the result is -1, not an exception, as the
    // statement itself has succeeded.
    qint64 affectedRows() {
        char item = isc_info_sql_records;
        char buf[64] = {};
        ISC_STATUS_ARRAY st;
        isc_dsql_sql_info(st, &stmt_, 1, &item, sizeof buf, buf);
        if (st[0] == 1 && st[1])
            return -1;
        if (buf[0] != isc_info_sql_records)
            return -1;
        qint64 total = 0;
        const char* p = buf + 3;
        while (*p != isc_info_end) {
            const char code = *p++;
            const short len = short(isc_vax_integer(p, 2));
            p += 2;
            if (code == isc_info_req_insert_count || code == isc_info_req_update_count ||
                code == isc_info_req_delete_count)
                total += isc_vax_integer(p, len);
            p += len;
        }
        return total;
    }

    // Every parameter goes as UTF-8 text, converted by the server to the
    // column's type (exact for decimals); blob parameters are written as blobs.
    void bindAll(isc_tr_handle tr) {
        XSQLDA* d = in_.get();
        // Booleans are left out and sent as the words TRUE and FALSE below. encoded_ is a member
        // because the descriptor points into it until the statement has run.
        encoded_.encode(values_, [](const Value& v) { return v.type() != Value::Type::Boolean; });
        // Sized before the loop, because the descriptor keeps pointers to the elements and growing
        // the vector would move them.
        inds_.assign(size_t(d->sqld), 0);
        quads_.assign(size_t(d->sqld), ISC_QUAD{});
        for (int k = 0; k < d->sqld; ++k) {
            XSQLVAR& var = d->sqlvar[k];
            const size_t index = size_t(slots_[size_t(k)]);
            const Value& v = values_[index];
            var.sqlind = &inds_[size_t(k)];
            if (v.isNull()) {
                // A null keeps the server's type, with the nullable bit set so that the indicator
                // counts.
                var.sqltype = short(paramTypes_[size_t(k)] | 1);
                inds_[size_t(k)] = -1;
                var.sqldata = nullData_;
                continue;
            }
            const char* data = encoded_.data(index);
            qsizetype size = encoded_.size(index);
            if (v.type() == Value::Type::Boolean) {
                data = v.toBoolean() ? "TRUE" : "FALSE";
                size = qsizetype(strlen(data));
            }
            if (paramTypes_[size_t(k)] == SQL_BLOB) {
                // The blob is written before the statement runs and in the same transaction; the
                // parameter then carries just its id.
                writeBlob(tr, data, size, &quads_[size_t(k)]);
                var.sqltype = SQL_BLOB | 1;
                var.sqldata = reinterpret_cast<char*>(&quads_[size_t(k)]);
                continue;
            }
            var.sqltype = SQL_TEXT | 1;
            // Character set 1 stands for raw bytes, which are not converted between character
            // sets.
            var.sqlsubtype = v.type() == Value::Type::Bytes ? 1 : kUtf8;
            var.sqllen = short(std::min<qsizetype>(size, 32767));
            // The descriptor may still hold the column's own scale, say -2, which has no meaning
            // for text.
            var.sqlscale = 0;
            // Only read: the client copies input parameters into its message.
            var.sqldata = const_cast<char*>(data);
        }
    }

    // Stores the data as a new blob and returns its id through id. A segment's length is an
    // unsigned short, so the data goes in pieces of at most 32768 bytes: 70000 bytes become 32768,
    // 32768 and 4464. Size 0 skips the loop and still makes a blob, an empty one rather than a
    // null.
    void writeBlob(isc_tr_handle tr, const char* data, qsizetype size, ISC_QUAD* id) {
        ISC_STATUS_ARRAY st;
        isc_blob_handle blob = 0;
        isc_create_blob2(st, session_.db(), &tr, &blob, id, 0, nullptr);
        check(st);
        for (qsizetype pos = 0; pos < size; pos += 32768) {
            const auto len = static_cast<unsigned short>(std::min<qsizetype>(32768, size - pos));
            isc_put_segment(st, &blob, len, data + pos);
            if (st[0] == 1 && st[1]) {
                Error e = fbError(st);
                isc_cancel_blob(st, &blob);
                throw e;
            }
        }
        isc_close_blob(st, &blob);
        check(st);
    }

    FbSession& session_;
    QString text_;
    std::vector<int> slots_;
    isc_stmt_handle stmt_ = 0;
    OutRow out_;
    Sqlda in_;
    std::vector<int> paramTypes_;
    EncodedValues encoded_;
    char nullData_[8] = {};  // what a null parameter points at
    std::vector<short> inds_;
    std::vector<ISC_QUAD> quads_;
    int type_ = 0;
};

std::unique_ptr<Statement> FbSession::prepare(const QString& sql, Markers markers) {
    return std::make_unique<FbStatement>(*this, sql, markers);
}

// Finds what an XSQLVAR does not carry: the declared digits of a decimal column. The whole table
// is read at once, so its other columns need no further query. An expression without a table, an
// unknown column and a null precision all give 0.
int FbSession::precisionOf(const QString& table, const QString& column) {
    if (table.isEmpty())
        return 0;
    if (!precisions_.contains(table)) {
        QHash<QString, int> m;
        // Runs on its own statement and transaction; the cursor asking stays open.
        auto st = std::make_unique<FbStatement>(
            *this,
            QStringLiteral(
                "select trim(rf.rdb$field_name), f.rdb$field_precision from rdb$relation_fields rf "
                "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                "where rf.rdb$relation_name = :t"),
            Markers::Named);
        st->bind(0, Value::text(table));
        // The inner open() closes and claims the session's slot, so the current one is set aside.
        // The block ends the inner cursor before the slot is put back; it thus vacates the
        // temporary slot, not the saved one.
        CursorSlot saved = std::exchange(slot_, CursorSlot());
        {
            auto c = st->open();
            while (c->next())
                m.insert(c->text(0), c->text(1).toInt());
        }
        slot_ = saved;
        precisions_.insert(table, m);
    }
    return precisions_[table].value(column);
}

std::vector<TableInfo> FbSession::tables(const TableQuery& query) {
    auto st = prepare(QStringLiteral(
        "select trim(rdb$relation_name), rdb$view_blr is not null, coalesce(rdb$system_flag, 0) "
        "from rdb$relations order by 1"));
    std::vector<TableInfo> out;
    auto c = st->open();
    while (c->next()) {
        TableInfo t{{}, c->text(0), TableKind::Table};
        if (c->text(1) == QLatin1String("True"))
            t.kind = TableKind::View;
        // Tested after the view definition, so a system relation that has one becomes SystemView.
        if (c->text(2) != QLatin1String("0"))
            t.kind = t.kind == TableKind::View ? TableKind::SystemView : TableKind::SystemTable;
        if (tableWanted(t, query))
            out.push_back(t);
    }
    return out;
}

// Counterpart of fbTypeName() for the type numbers stored in rdb$fields, with the same rule for
// decimals: type 8 with subtype 0 is NUMERIC at scale -2 and INTEGER at scale 0. A null subtype
// reads as 0.
QString fbFieldTypeName(int type, int subType, int scale) {
    switch (type) {
        case 7:
        case 8:
        case 16:
            if (scale < 0 || subType == 1 || subType == 2)
                return subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC");
            return type == 7   ? QStringLiteral("SMALLINT")
                   : type == 8 ? QStringLiteral("INTEGER")
                               : QStringLiteral("BIGINT");
        case 10:
            return QStringLiteral("FLOAT");
        case 27:
            return QStringLiteral("DOUBLE PRECISION");
        case 12:
            return QStringLiteral("DATE");
        case 13:
            return QStringLiteral("TIME");
        case 35:
            return QStringLiteral("TIMESTAMP");
        case 14:
            return QStringLiteral("CHAR");
        case 37:
            return QStringLiteral("VARCHAR");
        case 261:
            // Text blobs carry characters, not bytes.
            return subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("BLOB");
        case 23:
            return QStringLiteral("BOOLEAN");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

// Joins each column to its domain, which holds the type, and to its place in the primary key, if
// it has one. The null flag and the default may stand on the column or the domain; the column's
// own is preferred. The schema is ignored.
std::vector<ColumnInfo> FbSession::columns(const QString&, const QString& table) {
    auto st = prepare(QStringLiteral(
        "select trim(rf.rdb$field_name), rf.rdb$field_position, f.rdb$field_type, "
        "f.rdb$field_sub_type, f.rdb$character_length, f.rdb$field_precision, f.rdb$field_scale, "
        "coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0), "
        "coalesce(rf.rdb$default_source, f.rdb$default_source), k.rdb$field_position "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "left join (select s.rdb$field_name, s.rdb$field_position from rdb$relation_constraints rc "
        "  join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
        "  where rc.rdb$relation_name = :t and rc.rdb$constraint_type = 'PRIMARY KEY') k "
        " on k.rdb$field_name = rf.rdb$field_name "
        "where rf.rdb$relation_name = :t order by rf.rdb$field_position"));
    st->bind(0, Value::text(table));
    std::vector<ColumnInfo> out;
    auto c = st->open();
    while (c->next()) {
        ColumnInfo col;
        col.name = c->text(0);
        // The catalogue counts positions from 0, ColumnInfo from 1; the key position below is
        // shifted the same way.
        col.position = c->text(1).toInt() + 1;
        const int scale = c->text(6).toInt();
        col.typeName = fbFieldTypeName(c->text(2).toInt(), c->text(3).toInt(), scale);
        col.length = c->text(4).toInt();
        col.precision = c->text(5).toInt();
        col.scale = -scale;
        col.nullable = c->text(7) == QLatin1String("0");
        if (!c->isNull(8)) {
            QString d = c->text(8).trimmed();
            // The catalogue keeps the source text with its keyword: "DEFAULT 0" becomes "0".
            if (d.startsWith(QLatin1String("DEFAULT"), Qt::CaseInsensitive))
                d = d.mid(7).trimmed();
            col.defaultValue = d;
        }
        if (!c->isNull(9))
            col.keyPosition = c->text(9).toInt() + 1;
        out.push_back(col);
    }
    return out;
}

std::vector<ProcedureInfo> FbSession::procedures(const QString&) {
    auto st =
        prepare(QStringLiteral("select trim(rdb$procedure_name) from rdb$procedures "
                               "where coalesce(rdb$system_flag, 0) = 0 order by 1"));
    std::vector<ProcedureInfo> out;
    auto c = st->open();
    while (c->next())
        out.push_back({{}, c->text(0)});
    return out;
}

ProcedureSignature FbSession::procedure(const QString&, const QString& name) {
    // Inputs first, then outputs, each numbered from 0; a procedure without
    // parameters has one row of nulls.
    auto st = prepare(QStringLiteral(
        "select trim(pr.rdb$procedure_name), pp.rdb$parameter_type, pp.rdb$parameter_number, "
        "trim(pp.rdb$parameter_name), f.rdb$field_type, f.rdb$field_sub_type, "
        "f.rdb$character_length, f.rdb$field_precision, f.rdb$field_scale "
        "from rdb$procedures pr left join rdb$procedure_parameters pp "
        " on pp.rdb$procedure_name = pr.rdb$procedure_name and pp.rdb$package_name is null "
        "left join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
        "where pr.rdb$procedure_name = :name and pr.rdb$package_name is null "
        "order by pp.rdb$parameter_type, pp.rdb$parameter_number"));
    st->bind(0, Value::text(name));
    ProcedureSignature sig;
    bool found = false;
    auto c = st->open();
    while (c->next()) {
        found = true;
        sig.name = c->text(0);
        // The procedure exists but has no parameters: found is already set, and the list stays
        // empty.
        if (c->isNull(1))
            continue;
        ParameterInfo a;
        // Runs on across both kinds, while the catalogue numbers each from 0: two inputs and one
        // output get 1, 2 and 3.
        a.position = int(sig.parameters.size()) + 1;
        a.mode = c->text(1) == QLatin1String("1") ? ParameterMode::Out : ParameterMode::In;
        a.name = c->text(3);
        const int scale = c->text(8).toInt();
        a.typeName = fbFieldTypeName(c->text(4).toInt(), c->text(5).toInt(), scale);
        a.length = c->text(6).toInt();
        a.precision = c->text(7).toInt();
        a.scale = -scale;
        sig.parameters.push_back(a);
    }
    if (!found)
        throw Error(QStringLiteral("Stored procedure %1 was not found").arg(name));
    return sig;
}

std::unique_ptr<BulkLoader> FbSession::loader(const QString& schema, const QString& table) {
    // Firebird has no schemas: the name alone qualifies the table.
    return std::make_unique<StatementLoader>(*this, quoteIdentifier(table),
                                             loaderColumns(*this, schema, table));
}

// Appends one entry as tag, one length byte and value: "UTF8" goes as its tag, 4 and the four
// letters.
void addDpb(QByteArray* dpb, char tag, const QByteArray& value) {
    dpb->append(tag);
    dpb->append(char(value.size()));
    dpb->append(value);
}

}  // namespace

std::unique_ptr<Session> openFirebird(const ConnectionSettings& s) {
    if (s.database.isEmpty())
        throw Error(QStringLiteral("No Firebird database given"));
    QByteArray path = s.database.toUtf8();
    if (!s.server.isEmpty()) {
        QByteArray host = s.server.toUtf8();
        // Server db1, port 3051 and database /data/a.fdb give db1/3051:/data/a.fdb. Without a port
        // the client uses its default.
        if (s.port > 0)
            host += '/' + QByteArray::number(s.port);
        path = host + ':' + path;
    }
    QByteArray dpb(1, char(isc_dpb_version1));
    if (!s.username.isEmpty())
        addDpb(&dpb, isc_dpb_user_name, s.username.toUtf8());
    if (!s.password.isEmpty())
        addDpb(&dpb, isc_dpb_password, s.password.toUtf8());
    // Makes UTF-8 the connection's character set, which the statement text sent by FbStatement and
    // the decoding in FbCursor::text() rely on.
    addDpb(&dpb, isc_dpb_lc_ctype, "UTF8");
    if (const int t = s.specificOptions.number(QStringLiteral("InterBase.ConnectionTimeout"));
        t > 0) {
        // The number follows as four bytes, lowest first: 300 becomes 2c 01 00 00.
        dpb.append(char(isc_dpb_connect_timeout));
        dpb.append(char(4));
        for (int i = 0; i < 4; ++i)
            dpb.append(char((t >> (8 * i)) & 0xff));
    }
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_attach_database(st, short(path.size()), path.constData(), &db, short(dpb.size()),
                        dpb.constData());
    if (st[0] == 1 && st[1])
        throw fbError(st);
    return std::make_unique<FbSession>(
        db, s.specificOptions.flag(QStringLiteral("InterBase.UseUnicode")));
}

}  // namespace kestrava::db::detail
