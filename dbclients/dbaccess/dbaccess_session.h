// The session of the data-access stand-ins: what the OLE DB connection
// (ado_connection.h) and the BDE database (bde_database.h) hand to the
// sources, the targets and the metadata module once they are connected.
//
// A session prepares statements whose ":name" markers (":F1", ":F2", ...)
// are typed parameters, runs them, opens forward-only cursors (db::Cursor:
// only the current row is held) and lists the tables, procedures, key
// columns and procedure parameters of its database. Two kinds exist: one
// over the ODBC call layer (dbclients/odbc) and one over the database layer
// (platform/db). Every failure throws db::Error with the driver's or
// server's message.
//
// A statement must outlive the cursors it opens; a session must outlive its
// statements. A statement keeps its parameters' types and values from run
// to run.
//
// Threading: a session and what it hands out belong to one thread at a
// time.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/session.h"

namespace kestrava::dbaccess {

// The data type a parameter is bound as. Unknown lets the driver choose.
enum class ParamType { Unknown, Integer, Float, WideString, String, DateTime, Blob };

// A result field as the data-set components describe it: for an exact
// number (BCD) the size is its number of decimal places and the precision
// its digits; for text and binary data the size is the declared length and
// the precision 0; other classes have neither.
struct FieldDef {
    QString name;
    db::FieldClass fieldClass = db::FieldClass::String;
    int size = 0;
    int precision = 0;
    bool required = false;
};

FieldDef FieldDefOf(const db::Column& column);

// A parameter of a stored procedure that takes a value, in declaration
// order. `dataType` is empty for a type the stand-in does not know.
struct ProcedureParameter {
    QString name;
    int position = 0;  // from 1
    std::optional<db::FieldClass> dataType;
    int size = 0;       // as FieldDef: decimal places for an exact number
    int precision = 0;  // digits of an exact number, else 0
};

class Statement {
  public:
    virtual ~Statement() = default;

    // The command text as it was prepared.
    const QString& text() const { return text_; }
    // Parameters are the distinct marker names, in order of first use.
    int paramCount() const { return int(params_.size()); }
    // Requires 0 <= i < paramCount().
    const QString& paramName(int i) const { return params_.at(std::size_t(i)).name; }
    ParamType paramType(int i) const { return params_.at(std::size_t(i)).type; }
    void setParamType(int i, ParamType type) { params_.at(std::size_t(i)).type = type; }
    const db::Value& value(int i) const { return params_.at(std::size_t(i)).value; }
    void setValue(int i, const db::Value& v) { params_.at(std::size_t(i)).value = v; }
    // Seconds a run may take; 0: none.
    void setCommandTimeout(int seconds) { timeout_ = seconds; }
    int commandTimeout() const { return timeout_; }

    // Runs the statement; its cursor (a statement without result gives one
    // without columns). Opening again closes the cursor of the last run.
    virtual std::unique_ptr<db::Cursor> open() = 0;
    // Runs the statement; the rows it changed, -1 when unknown.
    virtual qint64 execute() = 0;

  protected:
    struct Param {
        QString name;
        ParamType type = ParamType::Unknown;
        db::Value value;
    };
    QString text_;
    std::vector<Param> params_;
    int timeout_ = 0;
};

class Session {
  public:
    virtual ~Session() = default;

    // Prepares `sql` with ":name" markers as parameters.
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
    // Runs a text as it is (a colon is just a colon); `timeoutSeconds` 0:
    // none.
    virtual void executeDirect(const QString& sql, int timeoutSeconds) = 0;

    // Transactions; begin() requires none open.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The character that quotes identifiers in this database's SQL ("\"",
    // "`"); empty when it has none.
    virtual QString identifierQuote() const = 0;

    // Catalogue lists, as the tables lists of the connection dialogs and
    // the metadata module show them: tables and views ("schema.table" where
    // the database has schemas, quoted as the ODBC layer's lists quote
    // them), stored procedures, schemas, the key column names of `table` in
    // key order, and the value parameters of `procedure`.
    virtual QStringList tables() = 0;
    virtual QStringList procedures() = 0;
    // The schemas (owners) of the database, in the driver's order; empty
    // where the database has none.
    virtual QStringList schemas() = 0;
    virtual QStringList keyColumns(const QString& table) = 0;
    virtual std::vector<ProcedureParameter> procedureParameters(const QString& procedure) = 0;
    // The text that calls `procedure` once with `arguments` (markers), one
    // per value parameter, in order.
    virtual QString procedureCall(const QString& procedure, const QStringList& arguments) = 0;

    // Asks the driver or server to end the statement this session's thread
    // is running, which then fails with its text. The one call another
    // thread may make; does nothing when no statement runs.
    virtual void cancel() = 0;
};

// A session over the ODBC call layer, connected with a complete ODBC
// connection string ("DSN=...;UID=...;PWD=..." or "DRIVER=...;...").
// Loads the driver manager.
std::unique_ptr<Session> OpenODBCSession(const QString& connectionString);

// A session over the database layer.
std::unique_ptr<Session> OpenLayerSession(const db::ConnectionSettings& settings);

}  // namespace kestrava::dbaccess
