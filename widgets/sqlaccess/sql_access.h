// TSqlAccess: one database connection of a source connection record, as the
// SQL workbench and the query builder's Data page run statements on it. The
// connection kind chooses the access path:
//   dsOracle                       Oracle: the Oracle session of dbclients/oracle
//                                  (Oracle's own ODBC driver)
//   dsMySql, dsPostgreSQL,         PlatformDb: the database layer (platform/db),
//   dsInterbase, dsSqLite,         set up by PrepareUniConnection
//   dsSqlServerCE
//   dsBDE                          BDE: the BDE database stand-in of
//                                  dbclients/dbaccess (BDEDriver, BDEParameters)
//   any other kind                 OLEDB: the OLE DB connection stand-in of
//                                  dbclients/dbaccess with the record's OLE DB
//                                  connection string, which reaches the
//                                  database through the ODBC call layer
//
// Statements name their parameters ":name"; values are always bound, never
// written into the text. A statement without parameters goes to the server
// as written (a colon in it is just a colon).
//
// Every failure throws TSqlAccessError. Its text never holds the
// connection's password: connection-string passwords are masked and the
// password itself is replaced wherever a server's text repeats it.
//
// Threading: an access and its cursors belong to one thread at a time (the
// calls block until the server answers); only Cancel may come from another. TSqlRunner
// (sql_runner.h) runs them off the UI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/reader_connection.h"
#include "platform/db/session.h"
#include "platform/rtl/exception.h"

namespace kestrava::shell {

enum class TSqlAccessPath { Oracle, PlatformDb, BDE, OLEDB };

TSqlAccessPath AccessPathOf(TDataSourceType kind);

class TSqlAccessError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// One bound value of a statement, by its marker's name (without the colon).
struct TSqlParam {
    QString Name;
    db::Value Value;
};
using TSqlParams = std::vector<TSqlParam>;

class TSqlAccess {
  public:
    // The access of `connection`'s kind, not yet connected. Never fails.
    static std::unique_ptr<TSqlAccess> Create(const TReaderConnection& connection);
    virtual ~TSqlAccess() = default;

    const TReaderConnection& Connection() const { return connection_; }
    virtual TSqlAccessPath Path() const = 0;

    // Connects; a no-op when connected. A failure throws one text that names
    // the database and gives the server's reason.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;

    // Runs a statement without result (connecting first); the rows it
    // changed, -1 when the server does not say. Each parameter of `params`
    // binds the marker of its name; a marker without a value is null.
    virtual qint64 Execute(const QString& sql, const TSqlParams& params = {}) = 0;
    // Runs a statement and returns a forward-only cursor over its result
    // (connecting first). Only the current row is held; the cursor must be
    // gone before the next statement runs or the access disconnects.
    virtual std::unique_ptr<db::Cursor> Open(const QString& sql, const TSqlParams& params = {}) = 0;

    // The primary-key columns of `table` ("schema.table" or "table", quoted
    // parts as written) in key order; empty when it has no primary key or
    // there is no such table. The BDE and OLE DB paths give the names upper
    // case, as the ODBC catalogue call does: match them to a result's fields
    // without case.
    virtual QStringList PrimaryKeyColumns(const QString& table) = 0;
    // `name` as a quoted identifier of this database.
    virtual QString QuoteIdentifier(const QString& name) const = 0;

    // Asks the server to end the statement this access is running, which
    // then fails with the server's text. The one call that may come from
    // another thread while the access's own thread is inside a call; the
    // caller keeps the access alive until it returns. Does nothing when no
    // statement runs, and on the Oracle path, whose client has no such
    // request. The BDE and OLE DB paths cancel through their session
    // (SQLCancel on the ODBC call layer).
    virtual void Cancel() {}

  protected:
    explicit TSqlAccess(const TReaderConnection& connection) : connection_(connection) {}
    // `text` with every password of the connection masked.
    QString Masked(const QString& text) const;
    [[noreturn]] void Fail(const QString& text) const;
    // Runs `body`; a db::Error or rtl::Exception it throws becomes a
    // TSqlAccessError with `prefix` before the masked reason.
    template <class F>
    auto Guarded(const QString& prefix, F&& body) const -> decltype(body());

    TReaderConnection connection_;
};

// What a connect failure names: "database on server" for the server kinds,
// the file for file kinds, the BDE driver, the ODBC data source or
// connection text (masked), else the connection's description.
QString AccessTarget(const TReaderConnection& connection);

template <class F>
auto TSqlAccess::Guarded(const QString& prefix, F&& body) const -> decltype(body()) {
    try {
        return body();
    } catch (const TSqlAccessError&) {
        throw;
    } catch (const std::exception& e) {
        // db::Error, rtl::Exception and the Oracle session's error all carry
        // their text as UTF-8.
        Fail(prefix + QString::fromUtf8(e.what()));
    }
}

}  // namespace kestrava::shell
