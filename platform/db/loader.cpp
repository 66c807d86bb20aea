/*
 * Maps declared SQL type names to field classes and loads rows into a table through one prepared
 * insert, executed once per row. Callers look up the columns and the quoted table name first; a
 * StatementLoader then goes through begin, addRow and finish. Its OwnTransaction opens a
 * transaction only when the session has none, so commit and rollback touch nothing the caller
 * started. Any failure while adding a row ends the load, and insert_ being null marks that state.
 */
#include <QRegularExpression>

#include "platform/db/backend.h"

namespace kestrava::db::detail {

// "decimal(10, 2)" gives DECIMAL, 10 and 2; absent numbers come back as 0. Text after the
// parenthesis, as in "int(10) unsigned", defeats the match, and the whole text in upper case
// becomes the name with both numbers 0.
void splitDeclaredType(const QString& declared, QString* name, int* first, int* second) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([^(]*?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = re.match(declared);
    *name = (m.hasMatch() ? m.captured(1) : declared).toUpper();
    *first = m.hasMatch() ? m.captured(2).toInt() : 0;
    *second = m.hasMatch() ? m.captured(3).toInt() : 0;
}

// Tests look for parts of the name, so their order decides: the first hit wins.
FieldClass fieldClassFromTypeName(const QString& declared, bool unicode) {
    QString name;
    int first = 0, second = 0;
    splitDeclaredType(declared, &name, &first, &second);
    const FieldClass str = unicode ? FieldClass::WideString : FieldClass::String;
    const FieldClass memo = unicode ? FieldClass::WideMemo : FieldClass::Memo;
    if (name.contains(QLatin1String("BOOL")))
        return FieldClass::Boolean;
    if (name.contains(QLatin1String("INT"))) {
        // INTEGER counts as 64-bit here while plain INT does not; MEDIUMINT falls through to
        // Integer.
        if (name.contains(QLatin1String("BIG")) || name == QLatin1String("INT8") ||
            name == QLatin1String("INTEGER"))
            return FieldClass::LargeInt;
        if (name.contains(QLatin1String("SMALL")) || name.contains(QLatin1String("TINY")))
            return FieldClass::SmallInt;
        return FieldClass::Integer;
    }
    // VARCHAR(20) and CHAR are strings, but VARCHAR without a length has no known bound and
    // becomes a memo.
    if (name.contains(QLatin1String("CHAR")))
        return first > 0 || !name.contains(QLatin1String("VAR")) ? str : memo;
    if (name.contains(QLatin1String("CLOB")) || name.contains(QLatin1String("TEXT")))
        return memo;
    if (name.contains(QLatin1String("BLOB")) || name.contains(QLatin1String("BINARY")) ||
        name.isEmpty())
        return FieldClass::Blob;
    if (name.contains(QLatin1String("REAL")) || name.contains(QLatin1String("FLOA")) ||
        name.contains(QLatin1String("DOUB")))
        return FieldClass::Float;
    // Must precede the DATE and TIME tests, since DATETIME contains both words and TIMESTAMP
    // contains TIME.
    if (name.contains(QLatin1String("TIMESTAMP")) || name.contains(QLatin1String("DATETIME")))
        return FieldClass::DateTime;
    if (name.contains(QLatin1String("DATE")))
        return FieldClass::Date;
    if (name.contains(QLatin1String("TIME")))
        return FieldClass::Time;
    // DECIMAL and NUMERIC end here, as does any name not recognised above.
    return FieldClass::FmtBcd;
}

std::vector<BulkLoader::Col> loaderColumns(Session& session, const QString& schema,
                                           const QString& table) {
    std::vector<BulkLoader::Col> cols;
    for (const auto& c : session.columns(schema, table))
        cols.push_back({c.name, c.typeName});
    // Stops here rather than let an insert be built with an empty column list.
    if (cols.empty())
        throw Error(QStringLiteral("Table '%1' has no columns").arg(table));
    return cols;
}

QString qualifiedName(const Session& session, const QString& schema, const QString& table) {
    return (schema.isEmpty() ? QString() : session.quoteIdentifier(schema) + QLatin1Char('.')) +
           session.quoteIdentifier(table);
}

void OwnTransaction::begin() {
    if (!session_.inTransaction()) {
        session_.begin();
        // Set only after begin succeeded, so a failed begin leaves nothing to roll back.
        own_ = true;
    }
}

void OwnTransaction::commit() {
    if (!own_) {
        return;
    }
    try {
        session_.commit();
    } catch (const Error&) {
        // Nothing of the load may stay open for the statements after it.
        abandon();
        throw;
    }
    // Cleared only after success: abandon in the handler above needs it still set to roll back.
    own_ = false;
}

void OwnTransaction::abandon() {
    if (own_) {
        // Cleared first, so a repeated call, such as the destructor's after a failed row, does
        // nothing.
        own_ = false;
        try {
            // The server may have ended it by itself (a full disk).
            if (session_.inTransaction()) {
                session_.rollback();
            }
        } catch (const Error&) {
            // The load already failed; its own error is the one reported.
        }
    }
}

StatementLoader::StatementLoader(Session& session, QString qualifiedTable, std::vector<Col> columns)
    : session_(session), table_(std::move(qualifiedTable)), transaction_(session) {
    columns_ = std::move(columns);
}

StatementLoader::~StatementLoader() {
    abandon();
}

void StatementLoader::abandon() {
    // Without insert_, addRow refuses further rows until begin prepares a new one.
    insert_.reset();
    transaction_.abandon();
}

void StatementLoader::begin() {
    QStringList names, markers;
    for (size_t i = 0; i < columns_.size(); ++i) {
        names << session_.quoteIdentifier(columns_[i].name);
        markers << QStringLiteral(":c%1").arg(i);
    }
    // Two columns a and b give "(a, b) values (:c0, :c1)", with the names quoted. The three texts
    // go into one arg call, so a %1 inside an identifier is not replaced in turn.
    insert_ = session_.prepare(
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table_, names.join(QLatin1String(", ")), markers.join(QLatin1String(", "))));
    // Opened after preparing, so an insert that fails to prepare leaves no transaction behind.
    transaction_.begin();
}

void StatementLoader::addRow(std::span<const Value> row) {
    if (!insert_)
        throw Error(QStringLiteral("The load was not begun or has failed"));
    try {
        for (size_t i = 0; i < row.size(); ++i)
            insert_->bind(int(i), row[i]);
        insert_->execute();
        insert_->clearBindings();
    } catch (...) {
        // Rolls back the earlier rows too if the load owns the transaction; in the caller's
        // transaction they stay for the caller to decide.
        abandon();
        throw;
    }
}

qint64 StatementLoader::finish() {
    // Comes while insert_ still exists, because addRow throws without it.
    flushPending();
    insert_.reset();
    transaction_.commit();
    return rows_;
}

}  // namespace kestrava::db::detail
