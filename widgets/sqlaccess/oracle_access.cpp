// The Oracle path: the Oracle session of dbclients/oracle (Oracle's own ODBC
// driver), logged on with the record's connect-as mode, user and password to
// the net service name in Server. The session commits by hand; each
// statement that runs here is committed after it succeeds, as the workbench's
// statements are.
#include <QDateTime>

#include "core/tools/sql_names.h"
#include "dbclients/oracle/oracle_session.h"
#include "widgets/sqlaccess/access_paths.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell::detail {

namespace {

// Numbers keep their exact digits; every other value comes as the driver's
// text.
db::FieldClass FieldClassOf(const TOracleColumn& c) {
    // Only the long text and plain text classes have a wide form, chosen by the column's National
    // flag; numbers ignore it.
    switch (c.TypeCode) {
        case oratype::kNumber:
        case oratype::kInteger:
            return db::FieldClass::FmtBcd;
        case oratype::kFloat:
            return db::FieldClass::Float;
        case oratype::kLong:
        case oratype::kClob:
            return c.National ? db::FieldClass::WideMemo : db::FieldClass::Memo;
        // Dates and raw columns also end up here, as their type codes have no case of their own.
        default:
            return c.National ? db::FieldClass::WideString : db::FieldClass::String;
    }
}

// Presents an Oracle cursor as a db::Cursor. The column descriptions are copied once on
// construction, so they outlive close(), while values are read from the Oracle cursor on demand.
class TOracleRows final : public db::Cursor {
  public:
    explicit TOracleRows(std::unique_ptr<TOracleCursor> cursor) : cursor_(std::move(cursor)) {
        for (const TOracleColumn& oc : cursor_->Columns()) {
            db::Column c;
            c.name = oc.Name;
            c.fieldClass = FieldClassOf(oc);
            c.size = oc.Size;
            c.precision = oc.Precision;
            c.scale = oc.Scale;
            c.nullable = oc.Nullable ? db::Nullability::Nullable : db::Nullability::NotNull;
            columns_.push_back(c);
        }
    }
    // After close() the cursor is null and this returns false. The value readers below make no
    // such test, so they may be called only while the cursor is open.
    bool next() override { return cursor_ && cursor_->Next(); }
    bool isNull(int i) const override { return cursor_->IsNull(i); }
    QString text(int i) const override { return cursor_->Text(i); }
    // The bytes are the UTF-8 form of the driver's text, not the stored bytes: a one-letter text é
    // gives two bytes.
    QByteArray bytes(int i) const override { return cursor_->Text(i).toUtf8(); }
    void close() override { cursor_.reset(); }

  private:
    std::unique_ptr<TOracleCursor> cursor_;
};

// The variables and values of `params`, each typed by its value.
void Bind(const TSqlParams& params, TOracleVariables& variables, TOracleValues& values) {
    // Both lists grow together, so values[i] always belongs to variables[i]. Entries are appended,
    // which is why callers pass in empty lists.
    for (const TSqlParam& p : params) {
        TOracleVariable v;
        v.Name = p.Name;
        TOracleValue value;
        const db::Value& x = p.Value;
        switch (x.type()) {
            // The variable keeps its default type and the value stays unset.
            case db::Value::Type::Null:
                break;
            case db::Value::Type::Integer:
                v.Type = oratype::kInteger;
                value.Value = QVariant::fromValue<qint64>(x.toInteger());
                break;
            case db::Value::Type::Boolean:
                v.Type = oratype::kInteger;
                // Booleans are bound as the integers 1 and 0.
                value.Value = QVariant::fromValue<qint64>(x.toBoolean() ? 1 : 0);
                break;
            case db::Value::Type::Float:
                v.Type = oratype::kFloat;
                value.Value = x.toFloat();
                break;
            case db::Value::Type::Date:
            case db::Value::Type::DateTime:
                v.Type = oratype::kDate;
                // A plain date is given midnight as its time, so that both kinds can be bound as
                // one Oracle date type.
                value.Value = QDateTime(
                    x.toDate(), x.type() == db::Value::Type::Date ? QTime(0, 0) : x.toTime());
                break;
            case db::Value::Type::Bytes:
                v.Type = oratype::kRaw;
                value.Value = x.toBytes();
                break;
            default:  // text, decimals (their exact digits) and times
                // The variable keeps its default type here. A decimal such as 12345678901234567.89
                // goes as text because a double could not hold all its digits.
                value.Value = x.toText();
                break;
        }
        variables.push_back(v);
        values.push_back(value);
    }
}

class TOracleAccess final : public TSqlAccess {
  public:
    explicit TOracleAccess(const TReaderConnection& c) : TSqlAccess(c) {}
    // Logs off explicitly when the object goes while still connected; Disconnect does nothing if
    // there is no session.
    ~TOracleAccess() override { Disconnect(); }

    TSqlAccessPath Path() const override { return TSqlAccessPath::Oracle; }

    void Connect() override {
        if (Connected()) {
            return;
        }
        Guarded(sqlmsg::CannotConnect(AccessTarget(connection_), QString()), [&] {
            std::unique_ptr<TOracleSession> session = NewOracleSession();
            // The session stays local until the logon succeeds. If LogOn throws, it is destroyed
            // and session_ is left as it was.
            session->LogOn(connection_.OraConnectAs, connection_.UserName, connection_.Password,
                           connection_.Server);
            session_ = std::move(session);
        });
    }

    void Disconnect() override {
        if (session_) {
            session_->LogOff();
            session_.reset();
        }
    }

    // Asks the session as well as the pointer, so a session that reports its connection lost
    // counts as disconnected and the next Connect replaces it.
    bool Connected() const override { return session_ && session_->Connected(); }

    qint64 Execute(const QString& sql, const TSqlParams& params) override {
        Connect();
        return Guarded(QString(), [&] {
            TOracleVariables variables;
            TOracleValues values;
            Bind(params, variables, values);
            try {
                const qint64 rows = session_->Execute(sql, variables, values);
                // Inside the try block on purpose: a commit that fails is rolled back like a
                // failed statement. The row count is taken before it and returned only after the
                // commit succeeds.
                session_->Commit();
                return rows;
            } catch (...) {
                session_->Rollback();
                // Passes the original error on to Guarded once the transaction has been rolled
                // back.
                throw;
            }
        });
    }

    std::unique_ptr<db::Cursor> Open(const QString& sql, const TSqlParams& params) override {
        Connect();
        // The return type is spelled out because make_unique yields a pointer to TOracleRows,
        // while the caller expects one to db::Cursor.
        return Guarded(QString(), [&]() -> std::unique_ptr<db::Cursor> {
            TOracleVariables variables;
            TOracleValues values;
            Bind(params, variables, values);
            return std::make_unique<TOracleRows>(session_->Open(sql, variables, values));
        });
    }

    QStringList PrimaryKeyColumns(const QString& table) override {
        // Unquoted names are stored in upper case; the owner defaults to the
        // user logged on.
        QList<SqlNamePart> parts = SplitSqlName(table);
        if (parts.isEmpty()) {
            return {};
        }
        for (SqlNamePart& p : parts) {
            if (!p.quoted) {
                p.text = FoldUpperAscii(p.text);
            }
        }
        // The last part is the table and the one before it the owner; earlier parts are ignored.
        // scott.emp gives owner SCOTT and table EMP, while scott."Emp" keeps the table as Emp.
        const QString name = parts.takeLast().text;
        const QString owner = parts.isEmpty() ? QString() : parts.last().text;
        // Constraint names are unique only within an owner, so the join compares both. Without an
        // owner in the name, :O is sent as an empty db::Value and nvl falls back to the logged-on
        // user. Sorting by position returns the columns in key order.
        std::unique_ptr<db::Cursor> rows = Open(
            QStringLiteral("select cc.column_name from all_constraints c join all_cons_columns cc"
                           " on cc.owner = c.owner and cc.constraint_name = c.constraint_name"
                           " where c.constraint_type = 'P' and c.table_name = :T"
                           " and c.owner = nvl(:O, user) order by cc.position"),
            {{QStringLiteral("T"), db::Value::text(name)},
             {QStringLiteral("O"), owner.isEmpty() ? db::Value() : db::Value::text(owner)}});
        QStringList keys;
        // Rows are fetched after Open has returned, outside its Guarded call, so each fetch needs
        // one of its own to report errors in the same way.
        while (Guarded(QString(), [&] { return rows->next(); })) {
            keys << rows->text(0);
        }
        return keys;
    }

    QString QuoteIdentifier(const QString& name) const override {
        return QuoteSqlIdentifier(name, QStringLiteral("\""));
    }

  private:
    // Null until the first successful logon and again after Disconnect.
    std::unique_ptr<TOracleSession> session_;
};

}  // namespace

// No logon happens here; the first Execute, Open or key lookup that needs the server connects by
// itself.
std::unique_ptr<TSqlAccess> NewOracleAccess(const TReaderConnection& connection) {
    return std::make_unique<TOracleAccess>(connection);
}

}  // namespace kestrava::shell::detail
