// The session over the database layer (platform/db): InterBase/Firebird
// databases of the BDE's INTRBASE driver.
#include <algorithm>

#include "core/tools/sql_names.h"
#include "dbclients/dbaccess/dbaccess_session.h"
#include "platform/db/backend.h"

namespace kestrava::dbaccess {

// Opens a database session and fits it to the data-access interface: statements, transactions,
// catalogue lists and procedure signatures go to the db layer, and its answers are reshaped on the
// way back. LayerSession owns the db session and hands out LayerStatement objects, which keep
// parameter values and bind them just before a run. Table and procedure names given for a lookup
// pass through Split first, so that they match the stored spelling. FieldDefOf stands apart and
// turns the description of a result column into a field definition.
FieldDef FieldDefOf(const db::Column& column) {
    FieldDef d;
    d.name = column.name;
    d.fieldClass = column.fieldClass;
    // A column whose nullability is unknown counts as not required.
    d.required = column.nullable == db::Nullability::NotNull;
    switch (column.fieldClass) {
        case db::FieldClass::Bcd:
        case db::FieldClass::FmtBcd:
            // For BCD fields the size holds the decimal places: NUMERIC(15,2) gives size 2 and
            // precision 15.
            d.size = column.scale;
            d.precision = column.precision;
            break;
        case db::FieldClass::String:
        case db::FieldClass::WideString:
        case db::FieldClass::Memo:
        case db::FieldClass::WideMemo:
        case db::FieldClass::Blob:
            d.size = column.size;
            break;
        default:
            break;
    }
    return d;
}

namespace {

// Whole numbers by their width (the layer's own guess counts INTEGER as 64
// bits, as SQLite stores it); the rest as the layer guesses.
db::FieldClass FieldClassOfTypeName(const QString& typeName) {
    if (typeName == QLatin1String("INTEGER") || typeName == QLatin1String("INT")) {
        return db::FieldClass::Integer;
    }
    // The name alone says nothing about the digits; procedureParameters adds scale and precision
    // from the parameter's description.
    if (typeName == QLatin1String("NUMERIC") || typeName == QLatin1String("DECIMAL")) {
        return db::FieldClass::Bcd;
    }
    return db::detail::fieldClassFromTypeName(typeName, false);
}

class LayerStatement : public Statement {
  public:
    LayerStatement(db::Session& session, const QString& sql)
        : stmt_(session.prepare(sql, db::Markers::Named)) {
        text_ = sql;
        // params_ keeps the order of the prepared statement's names, because bind() passes the
        // index in params_ as the parameter number.
        for (const QString& name : stmt_->parameterNames()) {
            params_.push_back({name, ParamType::Unknown, db::Value()});
        }
    }

    std::unique_ptr<db::Cursor> open() override {
        bind();
        return stmt_->open();
    }

    qint64 execute() override {
        bind();
        return stmt_->execute();
    }

  private:
    void bind() {
        stmt_->setCommandTimeout(timeout_);
        // Values are bound anew before each run, so a change made between two runs takes effect. A
        // parameter that was not given a value goes out as the default db::Value.
        for (std::size_t i = 0; i < params_.size(); ++i) {
            stmt_->bind(int(i), params_[i].value);
        }
    }

    std::unique_ptr<db::Statement> stmt_;
};

// "schema.name" as stored, or the name alone.
QString Qualified(const QString& schema, const QString& name) {
    return schema.isEmpty() ? name : schema + u'.' + name;
}

// "schema.name" or "name" as the database stores it: a quoted part as
// written, an unquoted one in upper case (InterBase/Firebird folds them).
std::pair<QString, QString> Split(const QString& name) {
    QList<SqlNamePart> parts = SplitSqlName(name);
    // A name without parts gives an empty pair.
    if (parts.isEmpty()) {
        return {};
    }
    for (SqlNamePart& p : parts) {
        if (!p.quoted) {
            p.text = FoldUpperAscii(p.text);
        }
    }
    // The last part is the object and those before it form the schema: sales."Order" gives {SALES,
    // Order}, and a.b.c gives {A.B, C}.
    const QString last = parts.takeLast().text;
    QStringList schema;
    for (const SqlNamePart& p : parts) {
        schema << p.text;
    }
    return {schema.join(u'.'), last};
}

class LayerSession : public Session {
  public:
    explicit LayerSession(std::unique_ptr<db::Session> session) : session_(std::move(session)) {}

    std::unique_ptr<Statement> prepare(const QString& sql) override {
        return std::make_unique<LayerStatement>(*session_, sql);
    }

    void executeDirect(const QString& sql, int timeoutSeconds) override {
        // Nothing is bound on this path, so the text is prepared with Markers::None, not with
        // Named as in LayerStatement.
        auto stmt = session_->prepare(sql, db::Markers::None);
        stmt->setCommandTimeout(timeoutSeconds);
        stmt->execute();
    }

    void cancel() override { session_->cancel(); }
    void begin() override { session_->begin(); }
    void commit() override { session_->commit(); }
    void rollback() override { session_->rollback(); }
    bool inTransaction() const override { return session_->inTransaction(); }

    // Quotes an empty name and keeps the first character, which is the opening quote.
    QString identifierQuote() const override { return session_->quoteIdentifier(QString()).left(1); }

    QStringList tables() override {
        QStringList names;
        for (const db::TableInfo& t : session_->tables(db::TableQuery{})) {
            names << Qualified(t.schema, t.name);
        }
        return names;
    }

    QStringList procedures() override {
        QStringList names;
        for (const db::ProcedureInfo& p : session_->procedures(QString())) {
            names << Qualified(p.schema, p.name);
        }
        return names;
    }

    // InterBase/Firebird has no schemas.
    QStringList schemas() override { return {}; }

    QStringList keyColumns(const QString& table) override {
        const auto [schema, name] = Split(table);
        std::vector<db::ColumnInfo> columns = session_->columns(schema, name);
        // Position 0 marks a column outside the key. The rest are sorted by key position, not
        // table order: A at 2, B at 1 and C at 0 give B, A.
        std::erase_if(columns, [](const db::ColumnInfo& c) { return c.keyPosition == 0; });
        std::sort(columns.begin(), columns.end(),
                  [](const auto& a, const auto& b) { return a.keyPosition < b.keyPosition; });
        QStringList names;
        for (const db::ColumnInfo& c : columns) {
            names << c.name;
        }
        return names;
    }

    std::vector<ProcedureParameter> procedureParameters(const QString& procedure) override {
        std::vector<ProcedureParameter> list;
        for (const db::ParameterInfo& p : signature(procedure).parameters) {
            if (!p.takesValue()) {
                continue;
            }
            ProcedureParameter& out = list.emplace_back();
            out.name = p.name;
            // Taken after the append, so positions start at 1 and count just the parameters that
            // take a value.
            out.position = int(list.size());
            const db::FieldClass c = FieldClassOfTypeName(p.typeName);
            out.dataType = c;
            if (c == db::FieldClass::Bcd || c == db::FieldClass::FmtBcd) {
                out.size = p.scale;
                out.precision = p.precision;
            } else {
                out.size = p.length;
            }
        }
        return list;
    }

    QString procedureCall(const QString& procedure, const QStringList& arguments) override {
        return session_->procedureCall(signature(procedure), arguments);
    }

  private:
    // Looks the procedure up again on each call; nothing is cached. procedureParameters and
    // procedureCall both come through here, so they resolve a name alike.
    db::ProcedureSignature signature(const QString& procedure) {
        const auto [schema, name] = Split(procedure);
        return session_->procedure(schema, name);
    }

    std::unique_ptr<db::Session> session_;
};

}  // namespace

std::unique_ptr<Session> OpenLayerSession(const db::ConnectionSettings& settings) {
    return std::make_unique<LayerSession>(db::Session::open(settings));
}

}  // namespace kestrava::dbaccess
